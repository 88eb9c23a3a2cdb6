// The look-up plug-in object: bin/QVLookupDb.dll loaded by name in a small plug-in host with
// QVSqlServerSource beside it (identity, provider binding, settings with protected passwords,
// the table editor from QVWidgets), and the object in-process for what only its fields show
// (the panel state of the page's group box, an unreadable stored password, the open sources).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <interfaces/exchange.h>
#include <interfaces/logfile.h>
#include <interfaces/plugin.h>
#include <interfaces/tabledata.h>
#include <interfaces/xmldom.h>
#include <win32/com.h>
#include <win32/dpapi.h>
#include <win32/icon.h>
#include <win32/module.h>
#include <win32/oleauto.h>
#include <win32/proppage.h>
#include <win32/user.h>
#include <win32/winstyle.h>
#include <win32/wstring.h>

#include "connection.h"
#include "lang/multilang.h"
#include "objects/module.h"
#include "objects/unk.h"
#include "plugin.h"
#include "settings/xmlprops.h"
#include "support/fakeprofile.h"
#include "support/test_env.h"
#include "texts.h"
#include "windows/proppage.h"
#include "windows/blindgroup.h"

namespace {

PFN_DLLGETCLASSOBJECT ModuleEntry(const WCHAR *file) {
  HMODULE module = LoadLibraryW(file);  // kept loaded, as the host keeps its plug-in modules
  return module ? ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject")) : nullptr;
}

// A module's plug-in object as the host asks for it.
IPlugIn *MakePlugIn(const WCHAR *file) {
  PFN_DLLGETCLASSOBJECT get = ModuleEntry(file);
  IPlugIn *plugIn = nullptr;
  if (!get || FAILED(get(GUID_NULL, IID_IPlugIn, reinterpret_cast<void **>(&plugIn)))) return nullptr;
  return plugIn;
}

IQVXmlDocument *NewSettingsDocument() {
  PFN_DLLGETCLASSOBJECT get = ModuleEntry(u"QVXmlDom.dll");
  IQVXmlDocument *document = nullptr;
  if (!get || FAILED(get(GUID_NULL, IID_IQVXmlDocument, reinterpret_cast<void **>(&document)))) return nullptr;
  return document;
}

bool SameObject(IUnknown *a, IUnknown *b) {
  IUnknown *ia = nullptr, *ib = nullptr;
  if (a) a->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&ia));
  if (b) b->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&ib));
  const bool same = ia && ia == ib;
  if (ia) ia->Release();
  if (ib) ib->Release();
  return same;
}

// The host's walk over its shared-data plug-ins: Next gives the active ones, NextInactive the
// disabled ones. The items are not owned.
class CPlugInWalk final : public bUnk, public IEnumShareDataInactive {
 public:
  CPlugInWalk(std::vector<IUnknown *> active, std::vector<IUnknown *> inactive)
      : active(std::move(active)), inactive(std::move(inactive)) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && (IsEqualGuid(riid, IID_IEnumShareData) || IsEqualGuid(riid, IID_IEnumShareDataInactive))) {
      *ppv = static_cast<IEnumShareDataInactive *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Next(ULONG, REFIID riid, void **out, ULONG *fetched) override { return Fetch(active, riid, out, fetched); }
  HRESULT NextInactive(ULONG, REFIID riid, void **out, ULONG *fetched) override {
    return Fetch(inactive, riid, out, fetched);
  }
  HRESULT Skip(ULONG) override { return E_NOTIMPL; }
  HRESULT Reset() override {
    at = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumShareData **) override { return E_NOTIMPL; }

 private:
  HRESULT Fetch(const std::vector<IUnknown *> &items, REFIID riid, void **out, ULONG *fetched) {
    *out = nullptr;
    *fetched = 0;
    while (at < items.size())
      if (SUCCEEDED(items[at++]->QueryInterface(riid, out)) && *out) {
        *fetched = 1;
        return S_OK;
      }
    return S_FALSE;
  }
  std::vector<IUnknown *> active, inactive;
  size_t at = 0;
};

// A plug-in host: its shared-data plug-ins (or none at all) and a log that keeps its lines.
class CLookupHost final : public bUnk, public IHostDepends, public ILogFile {
 public:
  std::vector<IUnknown *> active, inactive;
  bool offersPlugIns = true;
  std::vector<std::u16string> lines;
  qvtest::FakeProfile *profile = nullptr;  // the user's profile, when the host has one (not owned)

  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IHostDepends))
      *ppv = static_cast<IHostDepends *>(this);
    else if (IsEqualGuid(riid, IID_ILogFile))
      *ppv = static_cast<ILogFile *>(this);
    else
      return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IEnumShareData) && offersPlugIns) {
      auto *walk = new CPlugInWalk(active, inactive);
      HRESULT hr = walk->QueryInterface(riid, ppv);
      walk->Release();
      return hr;
    }
    if (IsEqualGuid(riid, IID_ILogFile)) return QueryInterface(riid, ppv);
    if (IsEqualGuid(riid, IID_IProfileW) && profile) return profile->QueryInterface(riid, ppv);
    return E_NOINTERFACE;
  }
  HRESULT Write(DWORD, const WCHAR *text, LONG count) override {
    lines.emplace_back(text, size_t(count));
    return S_OK;
  }
};

// A scripting member: a get without arguments, a put with one.
HRESULT Member(IUnknown *object, const WCHAR *name, VARIANT *result, const VARIANT *argument = nullptr,
               EXCEPINFO *excep = nullptr) {
  IDispatchEx *script = nullptr;
  if (FAILED(object->QueryInterface(IID_IDispatchEx, reinterpret_cast<void **>(&script)))) return E_NOINTERFACE;
  DISPID id = DISPID_UNKNOWN;
  BSTR bstr = SysAllocString(name);
  HRESULT hr = script->GetDispID(bstr, 0, &id);
  SysFreeString(bstr);
  if (SUCCEEDED(hr)) {
    VARIANT copy = argument ? *argument : VARIANT{};
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{argument ? &copy : nullptr, argument ? &named : nullptr, argument ? 1u : 0u,
                      argument ? 1u : 0u};
    hr = script->InvokeEx(id, 0, argument ? DISPATCH_PROPERTYPUT : DISPATCH_PROPERTYGET, &params, result, excep,
                          nullptr);
  }
  script->Release();
  return hr;
}

std::u16string TextMember(IUnknown *object, const WCHAR *name) {
  VARIANT v{};
  if (Member(object, name, &v) != S_OK || v.vt != VT_BSTR) {
    VariantClear(&v);
    return u"(failed)";
  }
  std::u16string text(v.bstrVal ? v.bstrVal : u"");
  VariantClear(&v);
  return text;
}

HRESULT PutText(IUnknown *object, const WCHAR *name, const WCHAR *text) {
  VARIANT v{};
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(text);
  HRESULT hr = Member(object, name, nullptr, &v);
  VariantClear(&v);
  return hr;
}

// The clear text of a stored protected password: Base64, then the user's data protection.
std::u16string Unprotected(const std::u16string &stored) {
  DWORD bytes = 0;
  if (!CryptStringToBinaryW(stored.c_str(), DWORD(stored.size()), CRYPT_STRING_BASE64, nullptr, &bytes, nullptr,
                            nullptr))
    return u"(no Base64)";
  std::vector<BYTE> blob(bytes);
  if (!CryptStringToBinaryW(stored.c_str(), DWORD(stored.size()), CRYPT_STRING_BASE64, blob.data(), &bytes, nullptr,
                            nullptr))
    return u"(no Base64)";
  DATA_BLOB in{bytes, blob.data()}, out{};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
    return u"(not protected)";
  std::u16string text;
  for (DWORD i = 0; i + 1 < out.cbData; i += 2) text += char16_t(out.pbData[i] | (out.pbData[i + 1] << 8));
  LocalFree(out.pbData);
  return text;
}

// A settings element of the page's own name, filled with the given values, and the page's
// load or save run over it.
class CSettings {
 public:
  CSettings() {
    document = NewSettingsDocument();
    if (!document) return;
    IQVXmlNode *top = nullptr;
    if (document->GetRoot(&top) == S_OK) {
      document->CreateElement(u"qvlookup", top, &element);
      top->Release();
    }
  }
  ~CSettings() {
    if (element) element->Release();
    if (document) document->Release();
  }
  bool Ready() const { return document && element; }
  void Put(const WCHAR *key, const WCHAR *value) { props.WriteString(document, element, key, value); }
  std::u16string Get(const WCHAR *key) {
    std::u16string value(16384, u'\0');
    if (props.ReadString(element, key, value.data(), ULONG(value.size())) != S_OK) return u"(missing)";
    value.resize(std::char_traits<char16_t>::length(value.c_str()));
    return value;
  }
  // Runs LoadValues (load) or SaveValues through the object's page interfaces.
  HRESULT Run(IUnknown *object, bool load) {
    IPropertyPage *page = nullptr;
    IPropertyValidate *validate = nullptr;
    object->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page));
    object->QueryInterface(IID_IPropertyValidate, reinterpret_cast<void **>(&validate));
    HRESULT hr = E_NOINTERFACE;
    if (page && validate) {
      IUnknown *objects[] = {document, element};
      hr = page->SetObjects(2, objects);
      if (hr == S_OK) hr = load ? validate->LoadValues() : validate->SaveValues();
      page->SetObjects(0, nullptr);
    }
    if (validate) validate->Release();
    if (page) page->Release();
    return hr;
  }

 private:
  IQVXmlDocument *document = nullptr;
  IQVXmlNode *element = nullptr;
  CXmlProps props;
};

class LookupModule : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    lookup = MakePlugIn(u"QVLookupDb.dll");
    ASSERT_NE(lookup, nullptr);
    host = new CLookupHost;
  }
  void TearDown() override {
    if (lookup) lookup->Release();
    if (sqlServer) sqlServer->Release();
    host->Release();
    CoUninitialize();
  }
  IPlugIn *SqlServer() {
    if (!sqlServer) sqlServer = MakePlugIn(u"QVSqlServerSource.dll");
    return sqlServer;
  }
  IPlugIn *lookup = nullptr;
  IPlugIn *sqlServer = nullptr;
  CLookupHost *host = nullptr;
};

TEST_F(LookupModule, Identity) {
  LONG order = 0;
  EXPECT_EQ(lookup->GetOrder(&order), S_OK);
  EXPECT_EQ(order, 1000);
  IPersist *persist = nullptr;
  ASSERT_EQ(lookup->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist)), S_OK);
  CLSID clsid{};
  EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
  EXPECT_TRUE(IsEqualGuid(clsid, CLSID_QVLookupDb));
  EXPECT_EQ(persist->GetClassID(nullptr), E_POINTER);
  persist->Release();
  EXPECT_EQ(TextMember(lookup, u"Version"), u"LookUp (1.003.000)");
  EXPECT_EQ(TextMember(lookup, u"UUID"), u"{12D1BDAF-0EAC-4807-8460-0AAECAFE9815}");

  // The page's title and the module icon at both sizes, from the module's resources.
  IPropertyPage *page = nullptr;
  ASSERT_EQ(lookup->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page)), S_OK);
  PROPPAGEINFO info{};
  info.cb = sizeof info;
  EXPECT_EQ(page->GetPageInfo(&info), S_OK);
  EXPECT_EQ(std::u16string(info.pszTitle ? info.pszTitle : u""), u"Quorvix Lookup");
  FreePropPageInfo(&info);
  IExtractIconW *icons = nullptr;
  ASSERT_EQ(page->QueryInterface(IID_IExtractIconW, reinterpret_cast<void **>(&icons)), S_OK);
  HICON large = nullptr, small = nullptr;
  EXPECT_EQ(icons->Extract(nullptr, 0, &large, &small, MAKELONG(32, 16)), S_OK);
  EXPECT_NE(large, nullptr);
  EXPECT_NE(small, nullptr);
  if (large) DestroyIcon(large);
  if (small) DestroyIcon(small);
  icons->Release();
  page->Release();
}

// QVSqlServerSource among the active plug-ins, among the disabled ones, not there, and a host
// without shared-data plug-ins: the provider the plug-in binds, and what OpenSource answers.
TEST_F(LookupModule, ProviderBinding) {
  ASSERT_NE(SqlServer(), nullptr);
  const struct {
    const char *name;
    bool offers, active, inactive;
    bool bound;
    HRESULT open;
  } kCases[] = {
      {"enabled", true, true, false, true, S_OK},
      {"disabled", true, false, true, true, S_OK},
      {"absent", true, false, false, false, E_NOINTERFACE},
      {"no shared-data plug-ins", false, false, false, false, E_NOINTERFACE},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    IPlugIn *plugIn = MakePlugIn(u"QVLookupDb.dll");
    ASSERT_NE(plugIn, nullptr);
    auto *caseHost = new CLookupHost;
    caseHost->offersPlugIns = c.offers;
    caseHost->active.push_back(plugIn);  // its own IExchangeData is passed over
    if (c.active) caseHost->active.push_back(SqlServer());
    if (c.inactive) caseHost->inactive.push_back(SqlServer());
    EXPECT_EQ(plugIn->SetHost(static_cast<IHostDepends *>(caseHost)), S_OK);
    VARIANT provider{};
    EXPECT_EQ(Member(plugIn, u"DataBaseProvider", &provider), S_OK);
    if (c.bound) {
      EXPECT_EQ(provider.vt, VT_UNKNOWN);
      EXPECT_TRUE(provider.vt == VT_UNKNOWN && SameObject(provider.punkVal, SqlServer()));
    } else {
      EXPECT_EQ(provider.vt, VT_NULL);
    }
    VariantClear(&provider);
    IExchangeData *exchange = nullptr;
    ASSERT_EQ(plugIn->QueryInterface(IID_IExchangeData, reinterpret_cast<void **>(&exchange)), S_OK);
    IUnknown *source = nullptr;
    EXPECT_EQ(exchange->OpenSource(u"srv,12", IID_IUnknown, reinterpret_cast<void **>(&source)), c.open);
    EXPECT_EQ(source != nullptr, c.open == S_OK);
    if (source) source->Release();
    exchange->Release();
    plugIn->SetHost(nullptr);
    plugIn->Release();
    caseHost->Release();
  }
}

TEST_F(LookupModule, NoSharedDataPlugInsIsTheLastError) {
  host->offersPlugIns = false;
  lookup->SetHost(static_cast<IHostDepends *>(host));
  VARIANT object{};
  EXCEPINFO excep{};
  EXPECT_EQ(Member(lookup, u"DataObject", &object, nullptr, &excep), DISP_E_EXCEPTION);
  EXPECT_EQ(excep.scode, E_NOINTERFACE);
  EXPECT_EQ(std::u16string(excep.bstrDescription ? excep.bstrDescription : u""),
            u"no MSSQL host interface available (DataBaseProvider)");
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrSource);
  SysFreeString(excep.bstrHelpFile);
  lookup->SetHost(nullptr);
}

// Settings with a clear "Password" and login password come back as Base64 of protected bytes
// that unprotect to the clear values; scripts read the password as the empty text.
TEST_F(LookupModule, SettingsComeBackProtected) {
  CSettings settings;
  ASSERT_TRUE(settings.Ready());
  settings.Put(u"HostName", u"tcp:terms,1433");
  settings.Put(u"Database", u"12");
  settings.Put(u"UserName", u"reviewer");
  settings.Put(u"Password", u"s3cret");  // as earlier versions wrote it
  settings.Put(u"LoginPassword", u"db-login");
  ASSERT_EQ(settings.Run(lookup, true), S_OK);
  EXPECT_EQ(TextMember(lookup, u"Host"), u"tcp:terms,1433");
  EXPECT_EQ(TextMember(lookup, u"DataBaseID"), u"12");
  EXPECT_EQ(TextMember(lookup, u"User"), u"reviewer");
  EXPECT_EQ(TextMember(lookup, u"Password"), u"");
  ASSERT_EQ(settings.Run(lookup, false), S_OK);
  const std::u16string password = settings.Get(u"Password"), login = settings.Get(u"LoginPassword");
  EXPECT_EQ(password.find(u"s3cret"), std::u16string::npos);
  EXPECT_EQ(login.find(u"db-login"), std::u16string::npos);
  EXPECT_EQ(Unprotected(password), u"s3cret");
  EXPECT_EQ(Unprotected(login), u"db-login");
  EXPECT_EQ(settings.Get(u"HostName"), u"tcp:terms,1433");
  EXPECT_EQ(settings.Get(u"blindstate"), u"-1");

  // A password put by a script is kept (and saved protected), never read back.
  EXPECT_EQ(PutText(lookup, u"Password", u"n3w"), S_OK);
  EXPECT_EQ(TextMember(lookup, u"Password"), u"");
  ASSERT_EQ(settings.Run(lookup, false), S_OK);
  EXPECT_EQ(Unprotected(settings.Get(u"Password")), u"n3w");
}

TEST_F(LookupModule, ExecuteReleasesTheConnectionObjectOnly) {
  IExchangeDataCommand *command = nullptr;
  ASSERT_EQ(lookup->QueryInterface(IID_IExchangeDataCommand, reinterpret_cast<void **>(&command)), S_OK);
  EXPECT_EQ(command->Execute(2, 0, 0), S_OK);
  EXPECT_EQ(command->Execute(1, 0, 0), E_INVALIDARG);
  EXPECT_EQ(command->GetValue(2, nullptr, nullptr), E_NOTIMPL);
  command->Release();
}

TEST_F(LookupModule, TableEditorComesFromTheWidgetsModule) {
  PFN_DLLGETCLASSOBJECT get = ModuleEntry(u"QVLookupDb.dll");
  ASSERT_NE(get, nullptr);
  ITableEdit *table = nullptr;
  ASSERT_EQ(get(GUID_NULL, IID_ITableEdit, reinterpret_cast<void **>(&table)), S_OK);
  ASSERT_NE(table, nullptr);
  table->Release();
}

// ---- the object in-process, its page made from the module's own resources ----

class LookupObject : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static HMODULE resources = LoadLibraryW(u"QVLookupDb.dll");
    LookupTexts().Bind(resources);
  }
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    plugIn = new iQVLookupPlugin;
    host = new CLookupHost;
  }
  void TearDown() override {
    plugIn->SetHost(nullptr);
    plugIn->Release();
    host->Release();
    CoUninitialize();
  }
  iQVLookupPlugin *plugIn = nullptr;
  CLookupHost *host = nullptr;
};

// A missing "blindstate" opens every collapsible panel; 5 opens panels 0 and 2; the open panels
// are read back as the state.
TEST_F(LookupObject, PanelStateOpensThePanels) {
  HWND parent = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(parent, nullptr);
  ASSERT_TRUE(plugIn->Create(parent));
  HWND page = plugIn->PageWindow();
  ASSERT_NE(page, nullptr);
  plugIn->FillControls(page);
  CBlindGroupBox *box = plugIn->GroupBox();
  ASSERT_NE(box, nullptr);
  ASSERT_NE(box->GetHwnd(), nullptr);
  EXPECT_EQ(GetDlgItem(page, IDC_LOOKUP_GROUP), box->GetHwnd()) << "the group box took the placeholder's place";
  for (int i = 0; i < 3; ++i) {
    HWND panel = CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_MINIMIZEBOX, 0, 0, 100, 40, box->GetHwnd(), nullptr,
                                 nullptr, nullptr);
    ASSERT_EQ(box->AddPanelWindow(panel, 1, i == 1), i);
  }
  auto open = [&] {
    std::string out;
    for (int i = 0; i < box->PanelCount(); ++i) out += (box->GetPanelState(i) & BLIND_CLOSED) ? '-' : 'o';
    return out;
  };
  box->OpenPanel(0, FALSE);
  CSettings missing;
  ASSERT_TRUE(missing.Ready());
  ASSERT_EQ(missing.Run(plugIn->AsDispatch(), true), S_OK);
  EXPECT_EQ(plugIn->PanelState(), -1);
  EXPECT_EQ(open(), "o-o") << "a panel that started closed stays so";

  CSettings five;
  five.Put(u"blindstate", u"5");
  ASSERT_EQ(five.Run(plugIn->AsDispatch(), true), S_OK);
  EXPECT_EQ(plugIn->PanelState(), 5);
  EXPECT_EQ(open(), "o-o");
  box->OpenPanel(2, FALSE);
  plugIn->ReadControls(page);
  EXPECT_EQ(plugIn->PanelState(), 1);
  DestroyWindow(parent);
}

// A protected value that does not unprotect (another user's key) is no password: the password
// stays empty, one warning line without the stored text, and the value is saved back as it was.
TEST_F(LookupObject, UnreadableStoredPasswordIsNoPassword) {
  plugIn->SetHost(static_cast<IHostDepends *>(host));
  const std::u16string blob = ProtectLookUpPassword(u"other-users");
  ASSERT_FALSE(blob.empty());
  std::filesystem::remove(std::filesystem::path(qvtest::Home()) / "crypt" / "protect.key");
  CSettings settings;
  ASSERT_TRUE(settings.Ready());
  settings.Put(u"Password", blob.c_str());
  ASSERT_EQ(settings.Run(plugIn->AsDispatch(), true), S_OK);
  EXPECT_EQ(plugIn->Password(), u"");
  ASSERT_EQ(host->lines.size(), 1u);
  EXPECT_EQ(host->lines[0].find(blob.substr(0, 16)), std::u16string::npos);
  EXPECT_EQ(host->lines[0].find(u"LookUp - Warning: "), 0u);
  ASSERT_EQ(settings.Run(plugIn->AsDispatch(), false), S_OK);
  EXPECT_EQ(settings.Get(u"Password"), blob);

  // A clear value of an earlier version is the password, and is saved protected.
  CSettings earlier;
  earlier.Put(u"Password", u"QUJD");  // also reads as Base64, but is no protected blob
  ASSERT_EQ(earlier.Run(plugIn->AsDispatch(), true), S_OK);
  EXPECT_EQ(plugIn->Password(), u"QUJD");
  ASSERT_EQ(earlier.Run(plugIn->AsDispatch(), false), S_OK);
  EXPECT_EQ(Unprotected(earlier.Get(u"Password")), u"QUJD");
  EXPECT_EQ(host->lines.size(), 1u);
}

// A provider that opens nothing.
class CClosedProvider final : public bUnk, public IExchangeData {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_IExchangeData)) return E_NOINTERFACE;
    *ppv = static_cast<IExchangeData *>(this);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT OpenSource(const WCHAR *, REFIID, void **out) override {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT ChooseSource(HWND, IMalloc *, const WCHAR *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
};

// One record set object per connection string: the second call finds the first one's item.
TEST_F(LookupObject, OneOpenSourcePerConnectionString) {
  auto *closed = new CClosedProvider;
  VARIANT provider{};
  provider.vt = VT_UNKNOWN;
  provider.punkVal = static_cast<IExchangeData *>(closed);
  ASSERT_EQ(Member(plugIn->AsDispatch(), u"DataBaseProvider", nullptr, &provider), S_OK);
  ASSERT_NE(plugIn->Provider(), nullptr);
  IUnknown *sources[2] = {nullptr, nullptr};
  for (IUnknown *&source : sources)
    EXPECT_EQ(plugIn->OpenSource(u"srv,12", IID_IUnknown, reinterpret_cast<void **>(&source)), S_OK);
  EXPECT_NE(sources[0], nullptr);
  EXPECT_EQ(sources[0], sources[1]);
  EXPECT_EQ(plugIn->OpenSources().size(), 1u);
  for (IUnknown *source : sources)
    if (source) source->Release();
  VARIANT none{};
  none.vt = VT_NULL;
  Member(plugIn->AsDispatch(), u"DataBaseProvider", nullptr, &none);
  EXPECT_EQ(plugIn->Provider(), nullptr);
  closed->Release();
}

// The connection text an object reports as its own, or "(none)".
std::u16string ConnectionOf(IUnknown *object) {
  IExchangeDataInfo *info = nullptr;
  if (!object || FAILED(object->QueryInterface(IID_IExchangeDataInfo, reinterpret_cast<void **>(&info))) || !info)
    return u"(none)";
  iMallocHeap *heap = new iMallocHeap;
  WCHAR *text = nullptr;
  ULONG length = 0;
  std::u16string out = u"(none)";
  if (info->GetConnection(heap, &text, &length) == S_OK && text) out.assign(text, length);
  if (text) heap->Free(text);
  heap->Release();
  info->Release();
  return out;
}

std::u16string ConnectionText(const WCHAR *host, const WCHAR *termBase, int32_t source, int32_t target) {
  CLookUpConnection c;
  c.SetText(CLookUpConnection::kHost, host);
  c.SetText(CLookUpConnection::kTermBaseId, termBase);
  c.SetInt(CLookUpConnection::kSourceLcid, source);
  c.SetInt(CLookUpConnection::kTargetLcid, target);
  return c.Format();
}

class LookupObjectWithProvider : public LookupObject {
 protected:
  void SetUp() override {
    LookupObject::SetUp();
    profile = new qvtest::FakeProfile;
    host->profile = profile;
    plugIn->SetHost(static_cast<IHostDepends *>(host));
    closed = new CClosedProvider;
    VARIANT provider{};
    provider.vt = VT_UNKNOWN;
    provider.punkVal = static_cast<IExchangeData *>(closed);
    ASSERT_EQ(Member(plugIn->AsDispatch(), u"DataBaseProvider", nullptr, &provider), S_OK);
    ASSERT_EQ(PutText(plugIn->AsDispatch(), u"Host", u"pluginhost"), S_OK);
    ASSERT_EQ(PutText(plugIn->AsDispatch(), u"DataBaseID", u"3"), S_OK);
  }
  void TearDown() override {
    VARIANT none{};
    none.vt = VT_NULL;
    Member(plugIn->AsDispatch(), u"DataBaseProvider", nullptr, &none);
    LookupObject::TearDown();
    closed->Release();
    profile->Release();
  }
  void SetDefault(const CLSID *clsid, const std::u16string &text) {
    profile->records.erase(QVPROF_DEFAULTCLSID);
    profile->records.erase(QVPROF_OPENCOMMAND);
    if (clsid) {
      const BYTE *bytes = reinterpret_cast<const BYTE *>(clsid);
      profile->records[QVPROF_DEFAULTCLSID].assign(bytes, bytes + sizeof(CLSID));
    }
    if (!text.empty()) {
      const BYTE *bytes = reinterpret_cast<const BYTE *>(text.c_str());
      profile->records[QVPROF_OPENCOMMAND].assign(bytes, bytes + (text.size() + 1) * sizeof(WCHAR));
    }
  }
  // The connection-info object's host, term base and languages, as "host/base/source/target".
  std::u16string InfoConnection(IUnknown **object) {
    *object = nullptr;
    if (plugIn->OpenSource(u"", IID_IUnknown, reinterpret_cast<void **>(object)) != S_OK) return u"(failed)";
    CLookUpConnection c;
    c.Parse(ConnectionOf(*object));
    return c.Text(CLookUpConnection::kHost) + u"/" + c.Text(CLookUpConnection::kTermBaseId) + u"/" +
           qv::FromUtf8(std::to_string(c.Int(CLookUpConnection::kSourceLcid))) + u"/" +
           qv::FromUtf8(std::to_string(c.Int(CLookUpConnection::kTargetLcid)));
  }
  qvtest::FakeProfile *profile = nullptr;
  CClosedProvider *closed = nullptr;
};

// The connection-info object starts from the user's default term source when that is a look-up
// source, without its languages; any other default, or none, leaves the plug-in's own values.
TEST_F(LookupObjectWithProvider, TheConnectionObjectStartsFromTheDefaultLookUpSource) {
  const CLSID other = CLSID_QVSqlServerSource;
  const std::u16string profileText = ConnectionText(u"profilehost", u"7", 1033, 1031);
  struct Case {
    const char *name;
    const CLSID *clsid;
    std::u16string text;
    const char16_t *expected;
  } cases[] = {
      {"the look-up module's default", &CLSID_QVLookupDb, profileText, u"profilehost/7/0/0"},
      {"another module's default", &other, profileText, u"pluginhost/3/0/0"},
      {"no default text", &CLSID_QVLookupDb, u"", u"pluginhost/3/0/0"},
      {"no default at all", nullptr, u"", u"pluginhost/3/0/0"},
  };
  IExchangeDataCommand *command = nullptr;
  ASSERT_EQ(plugIn->QueryInterface(IID_IExchangeDataCommand, reinterpret_cast<void **>(&command)), S_OK);
  IUnknown *previous = nullptr;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SetDefault(c.clsid, c.text);
    // Each case's object is a new one: the command lets the last one go.
    ASSERT_EQ(command->Execute(2, 0, 0), S_OK);
    IUnknown *object = nullptr;
    EXPECT_EQ(InfoConnection(&object), c.expected);
    EXPECT_NE(object, previous);
    // The same object until the next command, whatever the profile says meanwhile.
    SetDefault(&CLSID_QVLookupDb, ConnectionText(u"later", u"9", 0, 0));
    IUnknown *again = nullptr;
    EXPECT_EQ(InfoConnection(&again), c.expected);
    EXPECT_EQ(again, object);
    if (again) again->Release();
    if (previous) previous->Release();
    previous = object;
  }
  if (previous) previous->Release();
  command->Release();
}

// An open source whose connection changed takes the new text as its key: that text finds it,
// the old one makes a new source.
TEST_F(LookupObjectWithProvider, AnOpenSourceIsReKeyedByItsNewConnection) {
  const std::u16string first = ConnectionText(u"srv", u"12", 1033, 1031);
  IUnknown *source = nullptr;
  ASSERT_EQ(plugIn->OpenSource(first.c_str(), IID_IUnknown, reinterpret_cast<void **>(&source)), S_OK);
  IExchangeDataInfo *info = nullptr;
  ASSERT_EQ(source->QueryInterface(IID_IExchangeDataInfo, reinterpret_cast<void **>(&info)), S_OK);
  // The provider opens nothing, so the call fails to load; the connection is taken all the same.
  info->SetConnection(ConnectionText(u"srv", u"13", 1033, 1031).c_str());
  info->Release();
  const std::u16string now = ConnectionOf(source);
  ASSERT_NE(now, first);
  IUnknown *found = nullptr;
  ASSERT_EQ(plugIn->OpenSource(now.c_str(), IID_IUnknown, reinterpret_cast<void **>(&found)), S_OK);
  EXPECT_EQ(found, source);
  ASSERT_EQ(plugIn->OpenSources().size(), 1u);
  EXPECT_EQ(plugIn->OpenSources()[0].connection, now);
  IUnknown *fresh = nullptr;
  ASSERT_EQ(plugIn->OpenSource(first.c_str(), IID_IUnknown, reinterpret_cast<void **>(&fresh)), S_OK);
  EXPECT_NE(fresh, source);
  EXPECT_EQ(plugIn->OpenSources().size(), 2u);
  for (IUnknown *u : {source, found, fresh})
    if (u) u->Release();
}

}  // namespace
