// The profile's further services: the script members "Path" and "UserLevel" (with the
// installation's key), its hook, the default term source, the help service and its shell
// calls, the file types that follow the options, folder defaults and the program's INI file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <win32/qvtest.h>
#include <win32/win32.h>
#include "filetypes.h"
#include "objects/guid.h"
#include "objects/unk.h"
#include "profilefixture.h"

namespace {
namespace fs = std::filesystem;
using Services = qvtest::ProfileFixture;

// Serves both as the AdminKey line of the .def file and as the argument that scripts pass.
constexpr const char *kKey = "{0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9}";

// Invokes a script member of the profile with the arguments given in order.
HRESULT Invoke(iProfile *profile, const WCHAR *name, WORD flags, std::vector<VARIANT> args, VARIANT *result) {
  DISPID id = DISPID_UNKNOWN;
  BSTR text = SysAllocString(name);
  HRESULT hr = profile->GetDispID(text, 0, &id);
  // Freed before the result is checked, so that an unknown name does not leak the string.
  SysFreeString(text);
  if (FAILED(hr)) return hr;
  // DISPPARAMS holds its arguments last to first: a call with (4, key) has to go out as {key, 4}.
  std::reverse(args.begin(), args.end());
  DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
  hr = profile->InvokeEx(id, 0, flags, &params, result, nullptr, nullptr);
  // The vector is a copy, but its strings are the caller's own. They are freed here, so a caller
  // must not clear its arguments again.
  for (VARIANT &v : args) VariantClear(&v);
  return hr;
}

VARIANT Int(int n) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = n;
  return v;
}

// Allocates a string that somebody has to free; for arguments passed to Invoke, Invoke does it.
VARIANT Text(const std::string &text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(qv::FromUtf8(text).c_str());
  return v;
}

struct LevelCase {
  const char *name;
  // Whether the .def file gets an AdminKey line; without one even the right key opens nothing.
  bool keyInstalled;
  std::vector<std::string> args;  // the first is the mode
  int expected;                   // the mode afterwards (the profile starts at 1)
};

// Each case starts at mode 1 and asks for another. Modes 0 and 2 are set at once, 4, 5 and 99 need
// the key, and 100 is refused even with it. A refused request still returns S_OK; the result is
// then the unchanged mode 1.
TEST_F(Services, UserLevelGuardsTheHigherModesWithTheInstallationsKey) {
  // The same identifier as kKey in lower case: keys have to be compared as identifiers, not as
  // text.
  const std::string lower = "{0a1b2c3d-4e5f-4071-8293-a4b5c6d7e8f9}";
  const LevelCase cases[] = {
      {"a lower mode at once", false, {"2"}, 2},
      {"mode 0", false, {"0"}, 0},
      {"mode 4 alone", true, {"4"}, 1},
      {"mode 4 without an installed key", false, {"4", kKey}, 1},
      {"mode 4 with the key", true, {"4", kKey}, 4},
      {"the key in lower case", true, {"5", lower}, 5},
      {"the key without braces", true, {"99", std::string(kKey).substr(1, 36)}, 99},
      {"another key", true, {"4", "{00000000-0000-0000-0000-000000000000}"}, 1},
      {"no class identifier", true, {"4", "let me in"}, 1},
      {"fixed modes are not set", true, {"100", kKey}, 1},
      {"a negative mode", false, {"-1"}, 1},
  };
  for (const LevelCase &c : cases) {
    // The .def file is written anew for every case, which removes a key left by the case before.
    WriteDef(c.keyInstalled ? std::string("AdminKey=") + kKey + "\n" : "");
    fs::remove(File());
    iProfile *profile = Open();
    // The mode must be stored first, because UserLevel fails on a profile that has none.
    DWORD one = 1;
    profile->SetValue(QVPROF_USERMODE, &one, 4);
    std::vector<VARIANT> args{Int(std::stoi(c.args[0]))};
    if (c.args.size() > 1) args.push_back(Text(c.args[1]));
    VARIANT result;
    VariantInit(&result);
    // Invoke frees the argument strings, so nothing is cleared here.
    EXPECT_EQ(Invoke(profile, u"UserLevel", DISPATCH_METHOD, args, &result), S_OK) << c.name;
    EXPECT_EQ(result.vt, VT_I4) << c.name;
    EXPECT_EQ(result.lVal, c.expected) << c.name;
    profile->Release();
  }
}

TEST_F(Services, UserLevelFailsWithoutAStoredMode) {
  iProfile *profile = Open();
  VARIANT result;
  VariantInit(&result);
  // Without arguments UserLevel only reports the mode, and a new profile has none stored to
  // report.
  EXPECT_EQ(Invoke(profile, u"UserLevel", DISPATCH_METHOD, {}, &result), E_FAIL);
  profile->Release();
}

TEST_F(Services, PathGivesTheNamedFoldersAndIgnoresWrites) {
  iProfile *profile = Open();
  VARIANT folders;
  VariantInit(&folders);
  ASSERT_EQ(Invoke(profile, u"Path", DISPATCH_PROPERTYGET, {}, &folders), S_OK);
  ASSERT_EQ(folders.vt, VT_DISPATCH);
  // Borrowed from the variant without a reference of its own, so it may be used only until folders
  // is cleared.
  IDispatch *paths = folders.pdispVal;
  // Reads a folder the way a script does, by looking up the name and then getting the property.
  auto read = [&](const WCHAR *name) {
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    paths->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    DISPPARAMS none{};
    VARIANT value;
    VariantInit(&value);
    paths->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr);
    // "(none)" keeps a result that is no string apart from an empty one, so the check for
    // "Nowhere" proves that an unknown name yields a string.
    std::string text = value.vt == VT_BSTR ? qv::ToUtf8(value.bstrVal) : "(none)";
    VariantClear(&value);
    return text;
  };
  EXPECT_EQ(read(u"Projects"), (base / "profile" / "Projects").string());
  EXPECT_EQ(read(u"Nowhere"), "");
  VariantClear(&folders);
  profile->Release();
}

TEST_F(Services, AFolderThatDoesNotFitIsNotCut) {
  iProfile *profile = Open();
  std::string projects = (base / "profile" / "Projects").string();
  WCHAR buffer[8] = u"keep";
  ULONG size = 4;
  EXPECT_EQ(profile->GetPath(u"Projects", buffer, &size), TYPE_E_BUFFERTOOSMALL);
  // The buffer held "keep" before, so a zero here shows that it was emptied, neither left alone
  // nor filled with the start of the path.
  EXPECT_EQ(buffer[0], 0);
  // On failure the size tells the room needed, in characters with the closing zero. Comparing it
  // with the length of a UTF-8 string works as long as the path is plain ASCII.
  EXPECT_EQ(size, projects.size() + 1);
  profile->Release();
}

// ---- the hook ----
class TestHook : public bUnk, public IProfileHookW {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    // The cast picks the hook's own base, because the object has several bases and a pointer to
    // another one would have the wrong method table.
    if (ppv && IsEqualGuid(riid, IID_IProfileHookW)) {
      *ppv = static_cast<IProfileHookW *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  // S_OK means that the hook acts and S_FALSE that it is suspended, so the flag is turned round
  // here.
  HRESULT IsSuspended() override { return suspended ? S_FALSE : S_OK; }
  HRESULT Reserved3() override { return E_NOTIMPL; }
  HRESULT AfterGetBinary(const WCHAR *, const WCHAR *, BYTE *, ULONG *) override { return Count(); }
  HRESULT AfterSetBinary(const WCHAR *, const WCHAR *, const BYTE *, ULONG *) override { return Count(); }
  HRESULT AfterGetString(const WCHAR *, const WCHAR *, WCHAR *, ULONG *) override { return Count(); }
  HRESULT AfterSetString(const WCHAR *, const WCHAR *, const WCHAR *) override { return Count(); }
  HRESULT AfterGetBinaryAlloc(IMalloc *, const WCHAR *, const WCHAR *, BYTE **, ULONG *) override { return Count(); }
  HRESULT AfterGetPath(const WCHAR *, WCHAR *, ULONG *) override { return Count(); }
  // Runs after the profile has filled the buffer, so what is written here replaces the answer the
  // caller sees. The check on bytes keeps the write inside a buffer shorter than a DWORD.
  HRESULT AfterGetValue(DWORD id, void *buffer, ULONG bytes) override {
    // The project settings dialog limits the user mode it reads.
    if (id == QVPROF_USERMODE && bytes >= 4) *static_cast<DWORD *>(buffer) = 0;
    return Count();
  }
  HRESULT AfterGetPluginValue(REFCLSID, DWORD, DWORD *, ULONG *) override { return Count(); }
  // Counts the calls of every After method. The E_FAIL must not reach the caller, whose read still
  // returns S_OK.
  HRESULT Count() {
    ++calls;
    return E_FAIL;  // not looked at
  }
  bool suspended = false;
  int calls = 0;
};

TEST_F(Services, TheHookActsOnlyWhileNotSuspended) {
  iProfile *profile = Open();
  DWORD four = 4;
  profile->SetValue(QVPROF_USERMODE, &four, 4);
  profile->SetString(u"S", u"E", u"text");
  // The test keeps the reference from new until the end, so the counter can still be read after
  // the profile has let go of the hook.
  auto *hook = new TestHook;
  IInterfaceHookeable *hookable = nullptr;
  ASSERT_EQ(profile->QueryInterface(IID_IInterfaceHookeable, reinterpret_cast<void **>(&hookable)), S_OK);
  hookable->SetHook(static_cast<IProfileHookW *>(hook));
  // 9 is neither the stored mode 4 nor the hook's 0, so the value afterwards shows who wrote it.
  DWORD mode = 9;
  EXPECT_EQ(profile->GetValue(QVPROF_USERMODE, &mode, 4), S_OK);
  EXPECT_EQ(mode, 0u);  // the hook's answer
  WCHAR text[8];
  ULONG size = 8;
  profile->GetString(u"S", u"E", text, &size);
  // One call for GetValue and one for GetString; the two Set calls came before the hook was in
  // place.
  EXPECT_EQ(hook->calls, 2);
  // Reads that did not succeed with S_OK pass the hook by.
  EXPECT_EQ(profile->GetValue(QVPROF_LOGFILE, text, sizeof(text)), S_FALSE);
  size = 8;
  EXPECT_EQ(profile->GetPath(u"Nowhere", text, &size), S_FALSE);
  EXPECT_EQ(hook->calls, 2);
  hook->suspended = true;
  EXPECT_EQ(profile->GetValue(QVPROF_USERMODE, &mode, 4), S_OK);
  // The stored mode is still 4: the hook had changed the reader's buffer, not the profile.
  EXPECT_EQ(mode, 4u);
  EXPECT_EQ(hook->calls, 2);
  hook->suspended = false;
  hookable->RemoveHook(nullptr);  // whichever object is passed
  EXPECT_EQ(profile->GetValue(QVPROF_USERMODE, &mode, 4), S_OK);
  EXPECT_EQ(mode, 4u);
  EXPECT_EQ(hook->calls, 2);
  // An object that is no hook leaves none.
  hookable->SetHook(static_cast<IProfileHookW *>(hook));
  IUnknown *other = new bUnk;
  // Setting an object without the hook interface also removes the hook set just before, so the
  // next read gives the stored 4 and not 0.
  hookable->SetHook(other);
  other->Release();
  profile->GetValue(QVPROF_USERMODE, &mode, 4);
  EXPECT_EQ(mode, 4u);
  hookable->Release();
  hook->Release();
  profile->Release();
}

// ---- the default term source ----
class TestRecords : public bUnk, public IRecordSetQV {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IRecordSetQV)) {
      *ppv = static_cast<IRecordSetQV *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetFieldName(LONG, IMalloc *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  HRESULT FindRecord(LONG, const WCHAR *, PFN_RECORD_MATCH, void *, IRecordSetQV **) override { return E_NOTIMPL; }
  HRESULT NewRecord(IRecordQV **) override { return E_NOTIMPL; }
  HRESULT UpdateRecord(IRecordQV *) override { return E_NOTIMPL; }
  HRESULT AddRecord(IRecordQV *) override { return E_NOTIMPL; }
  // The one method that answers. The count of 7 lets the test recognise that the record set it got
  // is this one.
  HRESULT GetRecordCount(ULONG *count) override {
    *count = 7;
    return S_OK;
  }
  HRESULT MoveTo(ULONG) override { return E_NOTIMPL; }
  HRESULT GetRecord(IRecordQV **) override { return E_NOTIMPL; }
  HRESULT GetNextRecord(IRecordQV **) override { return E_NOTIMPL; }
};

// A term-source plug-in: opens a record set for any connection text, remembering it.
class TestSource : public bUnk, public IExchangeData, public IPersist {
 public:
  // The class identifier is given per object, so one class can play both the wanted plug-in and
  // the others.
  explicit TestSource(const CLSID &clsid) : clsid(clsid) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualGuid(riid, IID_IExchangeData)) *ppv = static_cast<IExchangeData *>(this);
    else if (IsEqualGuid(riid, IID_IPersist)) *ppv = static_cast<IPersist *>(this);
    else return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT OpenSource(const WCHAR *text, REFIID riid, void **out) override {
    // Noted before the interface is checked, so a request that ends in E_NOINTERFACE counts as an
    // opening too.
    connection = text;
    ++opened;
    if (!IsEqualGuid(riid, IID_IRecordSetQV)) return E_NOINTERFACE;
    auto *records = new TestRecords;
    HRESULT hr = records->QueryInterface(riid, out);
    // QueryInterface has given the caller a reference, and dropping the one from new leaves the
    // caller as the owner. Had the query failed, this would free the object.
    records->Release();
    return hr;
  }
  HRESULT ChooseSource(HWND, IMalloc *, const WCHAR *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetClassID(CLSID *id) override {
    *id = clsid;
    return S_OK;
  }
  CLSID clsid;
  std::u16string connection;
  // Counts the OpenSource calls, which shows both that a source was used and that another was
  // passed by.
  int opened = 0;
};

// The host's plug-ins: one list of active and one of inactive term sources.
class TestPlugIns : public bUnk, public IEnumShareDataActive, public IEnumShareDataInactive {
 public:
  // The lists own their sources: the test adds them straight from new and does not release them
  // itself.
  ~TestPlugIns() override {
    for (auto *list : {&active, &inactive})
      for (TestSource *s : *list) s->Release();
  }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    // A request for the plain enumerator is answered with the active one, so that interface and
    // the active one share a pointer.
    if (IsEqualGuid(riid, IID_IEnumShareData) || IsEqualGuid(riid, IID_IEnumShareDataActive))
      *ppv = static_cast<IEnumShareDataActive *>(this);
    else if (IsEqualGuid(riid, IID_IEnumShareDataInactive)) *ppv = static_cast<IEnumShareDataInactive *>(this);
    else return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Next(ULONG, REFIID, void **, ULONG *) override { return E_NOTIMPL; }
  HRESULT Skip(ULONG) override { return E_NOTIMPL; }
  // Rewinds both lists, whichever interface it is called through.
  HRESULT Reset() override {
    at[0] = at[1] = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumShareData **) override { return E_NOTIMPL; }
  HRESULT NextActive(ULONG, REFIID riid, void **out, ULONG *fetched) override { return Take(active, 0, riid, out, fetched); }
  HRESULT NextInactive(ULONG, REFIID riid, void **out, ULONG *fetched) override {
    return Take(inactive, 1, riid, out, fetched);
  }
  // Hands out one source per call, whatever number was asked for. A list of two gives two sources
  // and then S_FALSE with a fetched count of 0, until Reset.
  HRESULT Take(std::vector<TestSource *> &list, int which, REFIID riid, void **out, ULONG *fetched) {
    *fetched = 0;
    if (at[which] >= list.size()) return S_FALSE;
    *fetched = 1;
    // The position moves on before the query, so a source that refuses the interface is not
    // offered again by the next call.
    return list[at[which]++]->QueryInterface(riid, out);
  }
  std::vector<TestSource *> active, inactive;
  // The next position in each list: 0 for active, 1 for inactive.
  size_t at[2] = {0, 0};
};

struct SourceCase {
  const char *name;
  bool storeValues;
  // Decides which list gets the second source and which class it has; the first active source is
  // of another class in each case.
  int where;  // 0 active, 1 inactive, 2 another class only
  HRESULT expected;
};

// Stores a class and a connection text, then lets the profile find the plug-in of that class
// through the host. The inactive list has to be searched too, and a module found in neither list
// gives E_NOINTERFACE. With nothing stored the result is E_FAIL.
TEST_F(Services, TheDefaultTermSourceOpensFromActiveOrInactivePlugIns) {
  const CLSID wanted = {0x7E57C0DE, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  // Shares its first field with the wanted class, so comparing that field alone would pick the
  // wrong plug-in.
  const CLSID other = {0x7E57C0DE, 9, 9, {9, 9, 9, 9, 9, 9, 9, 9}};
  const SourceCase cases[] = {
      {"the module active", true, 0, S_OK},
      {"the module inactive", true, 1, S_OK},
      {"the module missing", true, 2, E_NOINTERFACE},
      {"no stored source", false, 0, E_FAIL},
  };
  for (const SourceCase &c : cases) {
    fs::remove(File());
    iProfile *profile = Open();
    if (c.storeValues) {
      profile->SetValue(QVPROF_DEFAULTCLSID, &wanted, sizeof(wanted));
      static const WCHAR connection[] = u"Server=terms;User=ann;Password=secret";
      // The array's size takes in the closing zero.
      profile->SetValue(QVPROF_OPENCOMMAND, connection, sizeof(connection));
    }
    auto *plugIns = new TestPlugIns;
    // A source of another class comes first, so the search has to go past it without opening it.
    plugIns->active.push_back(new TestSource(other));
    (c.where == 1 ? plugIns->inactive : plugIns->active).push_back(new TestSource(c.where == 2 ? other : wanted));
    IRecordSetQV *records = nullptr;
    // The object has more than one IUnknown base, and the cast names the one to use.
    IUnknown *host = static_cast<IEnumShareDataActive *>(plugIns);
    EXPECT_EQ(profile->CreateObject(host, PROFILE_OBJECT_TERMSOURCE, IID_IRecordSetQV,
                                    reinterpret_cast<void **>(&records)),
              c.expected)
        << c.name;
    if (c.expected == S_OK) {
      ULONG count = 0;
      ASSERT_NE(records, nullptr);
      records->GetRecordCount(&count);
      EXPECT_EQ(count, 7u);
      // The wanted source is alone in the inactive list, or second in the active one behind the
      // other class.
      TestSource *source = c.where == 1 ? plugIns->inactive[0] : plugIns->active[1];
      EXPECT_EQ(source->connection, u"Server=terms;User=ann;Password=secret");
      EXPECT_EQ(source->opened, 2) << c.name;  // its information first, then the records
      EXPECT_EQ(plugIns->active[0]->opened, 0) << c.name;
      records->Release();
    }
    void *none = nullptr;
    // The two refusals differ: a missing host is an invalid argument, an unknown kind of object is
    // a missing interface.
    EXPECT_EQ(profile->CreateObject(nullptr, PROFILE_OBJECT_TERMSOURCE, IID_IRecordSetQV, &none), E_INVALIDARG);
    EXPECT_EQ(profile->CreateObject(host, 8, IID_IRecordSetQV, &none), E_NOINTERFACE);
    // Frees the sources as well, so the checks on them have to come before this.
    plugIns->Release();
    profile->Release();
  }
}

// ---- help addresses ----
struct HelpCase {
  const char *name;
  const WCHAR *pattern;  // null: none stored
  // Null and empty differ: null leaves the profile's own folder in place, an empty text replaces
  // it with nothing.
  const WCHAR *help;     // the "Help" folder; null: as the profile has it
  std::u16string expected;
  HRESULT hr;
};

// Expands stored patterns and compares the whole address. In "%FOO%CLSID%" the percent sign behind
// FOO closes no known placeholder and can therefore open the next one, which gives "%FOO" and the
// class identifier.
TEST_F(Services, HelpAddressesFromThePattern) {
  const std::u16string clsid = u"{51A109ED-30A2-4D2F-9F70-079A3C3EB67B}";
  const std::u16string help = qv::FromUtf8((base / "Help").string());
  const HelpCase cases[] = {
      {"the class identifier put in", u"x/%CLSID%.htm", nullptr, u"x/" + clsid + u".htm", S_OK},
      {"an unknown placeholder stays", u"a%FOO%b", nullptr, u"a%FOO%b", S_OK},
      {"an unknown one before a known one", u"%FOO%CLSID%", nullptr, u"%FOO" + clsid, S_OK},
      {"a trailing percent sign", u"page.htm%", nullptr, u"page.htm%", S_OK},
      {"the help file", u"%HELPFILE%::/%CLSID%.htm", nullptr, help + u"/Quorvix-Help.chm::/" + clsid + u".htm", S_OK},
      {"an empty help folder inserts nothing", u"%HELPFILE%#x", u"", u"#x", S_OK},
      {"an empty pattern counts as none", u"", nullptr, u"", E_INVALIDARG},
      {"no pattern", nullptr, nullptr, u"", E_INVALIDARG},
  };
  for (const HelpCase &c : cases) {
    fs::remove(File());
    iProfile *profile = Open();
    // A null pattern is not stored at all, while an empty one is stored as a lone closing zero.
    // Both must end in E_INVALIDARG.
    if (c.pattern)
      profile->SetValue(QVPROF_HELPURLFILTER, c.pattern,
                        static_cast<ULONG>((std::char_traits<char16_t>::length(c.pattern) + 1) * 2));
    if (c.help) profile->SetPath(u"Help", c.help);
    WCHAR url[600] = u"";
    ULONG size = 600;
    EXPECT_EQ(profile->GetHelpURL(0, clsid.c_str(), url, &size), c.hr) << c.name;
    if (c.hr == S_OK) {
      EXPECT_EQ(std::u16string(url), c.expected) << c.name;
      // On success the size is the length without the closing zero, although the room offered has
      // to include it.
      EXPECT_EQ(size, c.expected.size()) << c.name;
      // For the expected "#x" this offers 2 characters where 3 are needed.
      size = static_cast<ULONG>(c.expected.size());  // no room for the closing zero
      EXPECT_EQ(profile->GetHelpURL(0, clsid.c_str(), url, &size), TYPE_E_BUFFERTOOSMALL) << c.name;
      size = 600;
      // The first argument has to be 0; with the full room restored, it is the sole reason for the
      // refusal.
      EXPECT_EQ(profile->GetHelpURL(1, clsid.c_str(), url, &size), E_INVALIDARG) << c.name;
    }
    // Checked in the cases without a pattern as well: a null identifier is reported ahead of the
    // missing pattern.
    EXPECT_EQ(profile->GetHelpURL(0, nullptr, url, &size), E_POINTER);
    profile->Release();
  }
}

TEST_F(Services, HelpValuesAreExpandedWhenRead) {
  iProfile *profile = Open();
  // No class is known when a plain value is read, so %CLSID% has to stay as it is while %HELPFILE%
  // is replaced.
  static const WCHAR start[] = u"%HELPFILE%::/start.htm %CLSID%";
  profile->SetValue(QVPROF_STARTPAGE, start, sizeof(start));
  std::u16string expected = qv::FromUtf8((base / "Help").string()) + u"/Quorvix-Help.chm::/start.htm %CLSID%";
  WCHAR text[600];
  EXPECT_EQ(profile->GetValue(QVPROF_STARTPAGE, text, sizeof(text)), S_OK);
  EXPECT_EQ(std::u16string(text), expected);
  // Room for the stored text but not for the expanded one: the stored text stays.
  WCHAR small[40];
  // The stored text takes 30 characters and a zero, which fit into 40. The expanded one takes 37
  // and a zero besides the folder's path, which do not.
  EXPECT_EQ(profile->GetValue(QVPROF_STARTPAGE, small, sizeof(small)), TYPE_E_BUFFERTOOSMALL);
  EXPECT_EQ(std::u16string(small), start);
  profile->Release();
}

TEST_F(Services, CheckingAddresses) {
  fs::create_directories(base / "docs");
  std::ofstream(base / "docs" / "guide.htm") << "<html/>";
  const std::string file = (base / "docs" / "guide.htm").string();
  iProfile *profile = Open();
  HKEY made = nullptr;
  // Registers a handler for the "qvtest" scheme, which has to exist before the addresses are
  // checked.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"PROTOCOLS\\Handler\\qvtest", 0, nullptr, 0, KEY_WRITE, nullptr, &made,
                            nullptr),
            ERROR_SUCCESS);
  RegCloseKey(made);
  // S_OK stands for a scheme with a handler and S_FALSE for an existing local file, so both count
  // as success. A "#part" or "?query" behind the file name is left out when the file is looked up.
  const struct {
    std::string url;
    HRESULT expected;
  } cases[] = {
      {"http://example.org/help", S_OK},  // the handlers every desktop has
      {"https://example.org/help", S_OK},
      {"mailto:someone@example.org", S_OK},
      {"qvtest:topic", S_OK},
      {"nohandler://x", E_INVALIDARG},
      {"PROTOCOLS\\Handler\\qvtest:x", E_INVALIDARG},  // no key path through the scheme
      {":nothing", E_FAIL},
      {"", E_INVALIDARG},
      {file, S_FALSE},
      {file + "#part", S_FALSE},
      {file + "?query", S_FALSE},
      {file + ".missing", E_INVALIDARG},
      {(base / "docs").string(), E_INVALIDARG},  // a folder
      {"C:", E_INVALIDARG},
      {"C:\\nowhere\\guide.htm", E_INVALIDARG},
  };
  for (const auto &c : cases) EXPECT_EQ(profile->CheckURL(qv::FromUtf8(c.url).c_str()), c.expected) << c.url;
  EXPECT_EQ(profile->CheckURL(nullptr), E_POINTER);
  profile->Release();
}

struct ShowCase {
  const char *name;
  int useBrowser;  // -1: not stored
  const char *browserApp;
  const char *browserParam;
  // Chooses between the file with "#topic" behind it and the web address.
  bool local;
  // Empty when the other browser is started as a program; "open" when the address or file goes to
  // its default opener.
  std::u16string verb;
  std::string file;  // "<url>", "<path>", "<bin>/..." or a program
  // The arguments in order, each as one whole string after the placeholders are filled in.
  std::vector<std::string> arguments;
};

TEST_F(Services, ShowingAddressesReachesTheShellWithOneArgumentEach) {
  fs::create_directories(base / "docs" / "with blank");
  fs::create_directories(base / "bin");
  // The blanks and quotation marks would break the path into several arguments if the command line
  // were put together and split again as text.
  const std::string path = (base / "docs" / "with blank" / "say \"hi\".qvhelp").string();
  std::ofstream(path) << "help";
  // Lies in the folder of the core, so the plain name "mybrowser" has to become a full path, while
  // "otherbrowser", which is not there, stays as given.
  std::ofstream(base / "bin" / "mybrowser") << "#!/bin/sh\n";
  const std::string local = path + "#topic";
  const std::string web = "https://example.org/help?a=1&b=\"2\"";
  HKEY key = nullptr;
  RegCreateKeyExW(HKEY_CLASSES_ROOT, u".qvhelp", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
  // 24 bytes are the 11 characters of the class name and its closing zero.
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(u"QVTest.Help"), 24);
  RegCloseKey(key);
  // The open command is found in two steps: the extension names the class, and the class holds the
  // command.
  RegCreateKeyExW(HKEY_CLASSES_ROOT, u"QVTest.Help\\shell\\open\\command", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                  nullptr);
  // %1 stands once in quotes and once without, and both have to become one argument with the whole
  // path.
  static const WCHAR command[] = u"\"/usr/bin/helpviewer\" --page \"%1\" --again %1";
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(command), sizeof(command));
  RegCloseKey(key);
  const ShowCase cases[] = {
      {"no choice stored: the default opener", -1, nullptr, nullptr, false, u"open", "<url>", {}},
      {"the help viewer is the default opener here", 0, nullptr, nullptr, false, u"open", "<url>", {}},
      {"the default browser", 1, nullptr, nullptr, false, u"open", "<url>", {}},
      {"the other browser", 2, "otherbrowser", "-new-tab", false, u"", "otherbrowser", {"-new-tab", "<url>"}},
      {"the other browser beside the program", 2, "mybrowser", "", false, u"", "<bin>/mybrowser", {"<url>"}},
      {"no other browser named", 2, nullptr, nullptr, false, u"open", "<url>", {}},
      {"a local file with its open command", 1, nullptr, nullptr, true, u"open", "/usr/bin/helpviewer",
       {"--page", "<path>", "--again", "<path>"}},
      {"a local file for the other browser too", 2, "otherbrowser", nullptr, true, u"open", "/usr/bin/helpviewer",
       {"--page", "<path>", "--again", "<path>"}},
  };
  // From here on the shell calls are recorded for the test; the last line switches this off again
  // for the tests that follow.
  qvtest::ui::RecordShellCalls(true);
  for (const ShowCase &c : cases) {
    fs::remove(File());
    iProfile *profile = Open();
    if (c.useBrowser >= 0) {
      DWORD use = static_cast<DWORD>(c.useBrowser);
      profile->SetValue(QVPROF_USEBROWSER, &use, 4);
    }
    // A null text stores nothing, while an empty one is stored as its closing zero, so the cases
    // can tell a missing value from an empty one.
    auto setText = [&](DWORD id, const char *text) {
      if (!text) return;
      std::u16string wide = qv::FromUtf8(text);
      profile->SetValue(id, wide.c_str(), static_cast<ULONG>((wide.size() + 1) * 2));
    };
    setText(QVPROF_BROWSERAPP, c.browserApp);
    setText(QVPROF_BROWSERPARAM, c.browserParam);
    const std::string url = c.local ? local : web;
    EXPECT_EQ(profile->ShowURL(nullptr, qv::FromUtf8(url).c_str()), S_OK) << c.name;
    // Taking the calls also empties the list; otherwise the count of 1 would fail from the second
    // case on.
    auto calls = qvtest::ui::TakeShellCalls();
    ASSERT_EQ(calls.size(), 1u) << c.name;
    // Fills in the paths known only while the test runs. A search from position 0 matches "<bin>"
    // at the start alone, and substr(5) drops those five characters.
    auto expand = [&](const std::string &text) {
      if (text == "<url>") return url;
      // The path goes without "#topic": an open command gets the file, not the place in it.
      if (text == "<path>") return path;
      if (text.rfind("<bin>", 0) == 0) return (base / "bin").string() + text.substr(5);
      return text;
    };
    EXPECT_EQ(calls[0].verb, c.verb) << c.name;
    EXPECT_EQ(qv::ToUtf8(calls[0].file), expand(c.file)) << c.name;
    std::vector<std::string> got;
    for (const auto &arg : calls[0].arguments) got.push_back(qv::ToUtf8(arg));
    std::vector<std::string> wanted;
    for (const auto &arg : c.arguments) wanted.push_back(expand(arg));
    // Whole lists are compared, so an argument that was split, joined or left over shows up.
    EXPECT_EQ(got, wanted) << c.name;
    profile->Release();
  }
  // An address that does not check out reaches nobody.
  iProfile *profile = Open();
  // The address fails the check with E_FAIL, and ShowURL passes that result on without calling the
  // shell.
  EXPECT_EQ(profile->ShowURL(nullptr, u":nothing"), E_FAIL);
  EXPECT_TRUE(qvtest::ui::TakeShellCalls().empty());
  profile->Release();
  qvtest::ui::RecordShellCalls(false);
}

// ---- options, folders, files ----
TEST_F(Services, TheFileTypesFollowTheOption) {
  iProfile *profile = Open();
  // Starts from a known state, so that the registration seen later comes from SetValue.
  RegisterFileTypes(FALSE);
  ASSERT_FALSE(FileTypesRegistered());
  // The other bit stays set throughout, so the types must follow their own bit and not merely a
  // value other than 0.
  DWORD options = QVOPT_REGISTERFILETYPES | 1;
  EXPECT_EQ(profile->SetValue(QVPROF_APPOPTIONS, &options, 4), S_OK);
  EXPECT_TRUE(FileTypesRegistered());
  options = 1;
  profile->SetValue(QVPROF_APPOPTIONS, &options, 4);
  EXPECT_FALSE(FileTypesRegistered());
  WORD two = QVOPT_REGISTERFILETYPES;
  // The value holds the right bit, but in two bytes instead of four, so it must not register
  // anything.
  profile->SetValue(QVPROF_APPOPTIONS, &two, 2);  // too short to be the options
  EXPECT_FALSE(FileTypesRegistered());
  profile->Release();
}

TEST_F(Services, DefaultFoldersAreMadeOnlyRightInsideTheProfileFolder) {
  // Written before the profile is opened, so that opening finds entries without a folder and has
  // to choose a default for each.
  std::ofstream(File()) << "<config><Common><page Name=\"General\"><page Name=\"Paths\">"
                           "<Path name=\"../escaped\"/><Path name=\"a/b\"/><Path name=\"..\"/><Path name=\".\"/>"
                           "<Path name=\"x\\y\"/><Path name=\"Glossaries\"/></page></page></Common></config>";
  iProfile *profile = Open();
  EXPECT_EQ(Path(profile, u"Glossaries"), (base / "profile" / "Glossaries").string());
  // Names with a separator, and the two dot names, get no folder: "../escaped" would lie beside
  // the profile folder and "a/b" two levels below it.
  for (const WCHAR *name : {u"../escaped", u"a/b", u"..", u".", u"x\\y"}) EXPECT_EQ(Path(profile, name), "");
  EXPECT_FALSE(fs::exists(base / "escaped"));
  EXPECT_FALSE(fs::exists(base / "profile" / "a"));
  // Looks through the whole parent folder, so a folder made there under some other name is noticed
  // too.
  for (const auto &entry : fs::directory_iterator(base)) {
    std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "prog" || name == "profile") << name;
  }
  profile->Release();
}

TEST_F(Services, ANewProfileFileIsTheOwnersAlone) {
  iProfile *profile = Open();
  profile->Release();
  struct stat st {};
  ASSERT_EQ(stat(File().c_str(), &st), 0);
  // The mask leaves the permission bits alone: reading and writing for the owner, nothing for the
  // group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Services, AProgramWithoutExtensionReadsItsOwnDefFile) {
  fs::create_directories(base / "elsewhere");
  // Differs from the fixture's QVFront.def in case alone, so the two are separate files only where
  // file names are case-sensitive. The folder named in it shows which of them was read.
  std::ofstream(base / "prog" / "qvfront.def") << "[qvfront]\nConfigPath=" << (base / "elsewhere").string() << "\n";
  iProfile *profile = Open("qvfront");
  // The profile's file name stays QVFront.xml whatever the program is called; just the folder
  // changes.
  EXPECT_EQ(qv::ToUtf8(profile->File()), (base / "elsewhere" / "QVFront.xml").string());
  profile->Release();
}

TEST_F(Services, ThePageTreeHoldsTheBuiltPagesMadeOnce) {
  iProfile *profile = Open();
  INode *tree = nullptr;
  ASSERT_EQ(profile->QueryInterface(IID_INode, reinterpret_cast<void **>(&tree)), S_OK);
  EXPECT_EQ(tree->Walk(nullptr), E_POINTER);
  class Counter : public bUnk, public INodeWalk {
   public:
    HRESULT QueryInterface(REFIID riid, void **ppv) override { return bUnk::QueryInterface(riid, ppv); }
    QV_UNK_FORWARD(bUnk)
    HRESULT Enter(INode *node) override {
      ++entered;
      // Kept without a reference, for comparing addresses while the tree is still held.
      nodes.push_back(node);
      return S_OK;
    }
    HRESULT Leave(INode *) override { return S_OK; }
    int entered = 0;
    std::vector<INode *> nodes;
  } counter, again;
  // The general page and the pages below it: folders, fonts, table,
  // plug-in settings, replacements, logging, terminology, editors, help system and extra tools.
  EXPECT_EQ(tree->Walk(&counter), S_OK);
  // The general page and the ten pages below it.
  EXPECT_EQ(counter.entered, 11);
  EXPECT_EQ(tree->Walk(&again), S_OK);
  // The same addresses in the same order: the second walk meets the pages already made instead of
  // building new ones.
  EXPECT_EQ(again.nodes, counter.nodes);
  tree->Release();
  IUnknown *tools = nullptr;
  ASSERT_EQ(profile->QueryInterface(IID_IToolCommands, reinterpret_cast<void **>(&tools)), S_OK);
  tools->Release();
  IHelpSystem *help = nullptr;
  ASSERT_EQ(profile->QueryInterface(IID_IHelpSystem, reinterpret_cast<void **>(&help)), S_OK);
  EXPECT_EQ(help->Reserved1(), E_NOTIMPL);
  help->Release();
  EXPECT_EQ(profile->Reload(nullptr, nullptr), S_OK);
  profile->Release();
}

}  // namespace
