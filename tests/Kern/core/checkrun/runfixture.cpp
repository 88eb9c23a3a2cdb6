/*
 * Supports check-run tests with a late-bound project object, an error list with its host, and
 * loaders for language and filter modules. A caller resolves a project member name to an id
 * through GetIDsOfNames, then Invoke answers from the docs vector that the test has filled.
 * ListHolder ties the list to a host which sends language queries to the given object and the rest
 * to a fake profile. Text read back from the list or the log passes through Narrow, so tests
 * compare plain UTF-8 strings.
 */
#include "runfixture.h"
#include <filesystem>
#include <fstream>
#include <interfaces/plugin.h>
#include <win32/module.h>
#include "coretexts.h"
#include "support/fakeprofile.h"
#include "support/test_env.h"

namespace runtest {

void BindCoreTexts() {
  static bool bound = false;
  if (bound) return;
  std::string path = std::string(QV_BIN_DIR) + "/QVCore.dll";
  std::u16string wide(path.begin(), path.end());
  // Mapped as a data file, the module gives access to its resources without running its entry
  // point.
  HMODULE core = LoadLibraryExW(wide.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  // A failed assertion returns from here with bound still false, so a later call tries the load
  // again.
  ASSERT_NE(core, nullptr);
  CoreTexts().Bind(core);
  bound = true;
}

// Turns UTF-16 units into UTF-8 by range: below 0x80 one byte, below 0x800 two, otherwise three.
// For example ö, 0xF6, gives 0xC0 | 3 = 0xC3 and 0x80 | 0x36 = 0xB6.
std::string Narrow(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// ---- the project ----

namespace {
// The order must match the enum below, because GetIDsOfNames derives an id from the position here:
// "FilePair" at index 1 becomes kFilePair, 2.
const char16_t *const kMembers[] = {u"ImportFiles", u"FilePair", u"SourceLCID", u"TargetLCID", u"ImportPlugin",
                                    u"ImportFlags"};
enum : DISPID { kImportFiles = 1, kFilePair, kSourceLcid, kTargetLcid, kImportPlugin, kImportFlags };

// Finds a document by its source or its pair path; the first match wins and a null path matches
// nothing. Empty pairs are skipped, otherwise an empty path would match a document without a pair
// file. The pointer refers into the vector, so it holds only while docs is unchanged.
const DOC *FindDoc(const std::vector<DOC> &docs, const WCHAR *path) {
  for (const DOC &d : docs)
    if (path && (d.source == path || (!d.pair.empty() && d.pair == path))) return &d;
  return nullptr;
}
}  // namespace

HRESULT CProject::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGuid(riid, IID_IDispatch)) {
    *ppv = static_cast<IDispatch *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT CProject::GetTypeInfoCount(UINT *count) {
  if (count) *count = 0;
  return S_OK;
}

HRESULT CProject::GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *ids) {
  if (count != 1) return DISP_E_UNKNOWNNAME;
  for (DISPID i = 0; i < 6; ++i)
    if (std::u16string_view(names[0]) == kMembers[i]) {
      ids[0] = i + 1;
      return S_OK;
    }
  ids[0] = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

// Answers without looking at the call's flags. A missing or wrongly typed argument becomes index
// -1 or a null path, which the range checks and FindDoc then turn into E_FAIL.
HRESULT CProject::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *result, EXCEPINFO *, UINT *) {
  if (!result) return E_POINTER;
  VariantInit(result);
  UINT n = params ? params->cArgs : 0;
  // Automation passes arguments in reverse, so the first one sits at the end of rgvarg.
  const VARIANT *arg = n ? &params->rgvarg[n - 1] : nullptr;
  auto index = [&]() -> int { return arg && arg->vt == VT_I4 ? arg->lVal : -1; };
  auto text = [&]() -> const WCHAR * { return arg && arg->vt == VT_BSTR ? arg->bstrVal : nullptr; };
  auto setText = [&](const std::u16string &value) {
    result->vt = VT_BSTR;
    // The string is a fresh copy that the caller frees with the result.
    result->bstrVal = SysAllocString(value.c_str());
    return S_OK;
  };
  auto setInt = [&](LONG value) {
    result->vt = VT_I4;
    result->lVal = value;
    return S_OK;
  };
  switch (id) {
    case kImportFiles:
      // Without an argument the member gives the number of documents. With two documents that is
      // 2, indexes 0 and 1 give their source paths, and index 2 fails.
      if (!arg) return countFails ? E_FAIL : setInt(static_cast<LONG>(docs.size()));
      if (index() < 0 || index() >= static_cast<int>(docs.size()) || index() == failingIndex) return E_FAIL;
      return setText(docs[index()].source);
    case kFilePair:
      if (index() < 0 || index() >= static_cast<int>(docs.size())) return E_FAIL;
      return setText(docs[index()].pair);
    case kSourceLcid:
    case kTargetLcid: {
      const DOC *d = FindDoc(docs, text());
      if (!d) return E_FAIL;
      return setInt(id == kSourceLcid ? d->sourceLcid : d->targetLcid);
    }
    case kImportPlugin: {
      const DOC *d = FindDoc(docs, text());
      if (!d || d->filter.empty()) return E_FAIL;
      return setText(d->filter);
    }
    case kImportFlags: {
      const DOC *d = FindDoc(docs, text());
      if (!d) return E_FAIL;
      return setInt(d->flags);
    }
    default:
      return DISP_E_MEMBERNOTFOUND;
  }
}

// ---- the list and its host ----

namespace {
// Languages from the given object, everything else from a profile.
class CRunHost final : public bUnk {
 public:
  // Takes its own reference on the language object, which may be null; the destructor gives it
  // back.
  CRunHost(IUnknown *languages) : languages(languages), profile(new qvtest::FakeProfile) {
    if (languages) languages->AddRef();
  }
  ~CRunHost() override {
    if (languages) languages->Release();
    profile->Release();
  }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    // Both language interfaces go to the given object, and without one the answer is E_NOINTERFACE
    // with a null pointer.
    if (IsEqualGuid(riid, IID_IResolveLanguage) || IsEqualGuid(riid, IID_IInitParser))
      return languages ? languages->QueryInterface(riid, ppv) : (*ppv = nullptr, E_NOINTERFACE);
    // IUnknown is answered by the host itself, so its identity is not that of the profile.
    if (IsEqualGuid(riid, IID_IUnknown)) return bUnk::QueryInterface(riid, ppv);
    return profile->QueryInterface(riid, ppv);
  }

 private:
  IUnknown *languages;
  qvtest::FakeProfile *profile;
};
}  // namespace

ListHolder::ListHolder(IUnknown *languages) {
  ERRORLIST_CREATE create{1, 1};
  EXPECT_EQ(CreateErrorList(nullptr, &create, IID_IErrorListReport, reinterpret_cast<void **>(&report)), S_OK);
  list = ErrorListOf(report);
  host = new CRunHost(languages);
  list->SetHost(host);
}

// Detaches the host from the list before the references to both are dropped. The list pointer was
// obtained from report and gets no release of its own.
ListHolder::~ListHolder() {
  list->Clear(0);
  list->SetHost(nullptr);
  report->Release();
  host->Release();
}

IErrorList *ListHolder::List() const { return report; }

std::vector<std::string> ListHolder::Entries() {
  // Commit comes before the count is read, so the loop runs over the committed entries.
  list->Commit();
  ULONG count = 0;
  report->GetErrorCount(&count);
  std::vector<std::string> out;
  for (ULONG i = 0; i < count; ++i) {
    ERROR_INFO info{};
    info.size = sizeof(info);
    report->GetError(i, &info);
    std::string line = Narrow(info.errorType ? info.errorType : u"") + "|" + Narrow(info.message ? info.message : u"");
    line += "|" + std::to_string(info.segment);
    out.push_back(line);
  }
  return out;
}

// Gives null when the module or its export is not found. The module stays loaded, since the
// returned object's code lives in it.
IUnknown *LanguageModule() {
  HMODULE module = LoadLibraryW(u"QVLanguage.dll");
  if (!module) return nullptr;
  auto get = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void **)>(GetProcAddress(module, "DllGetClassObject"));
  IUnknown *resolver = nullptr;
  if (get) get(GUID_NULL, IID_IResolveLanguage, reinterpret_cast<void **>(&resolver));
  return resolver;
}

IImportFilter *XliffFilter() { return ImportFilterOf(u"QVXliffFilter.dll"); }

IImportFilter *ImportFilterOf(const WCHAR *name) {
  HMODULE module = LoadLibraryW(name);
  if (!module) return nullptr;
  auto get = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void **)>(GetProcAddress(module, "DllGetClassObject"));
  IUnknown *plugin = nullptr;
  if (!get || FAILED(get(GUID_NULL, IID_IPlugIn, reinterpret_cast<void **>(&plugin))) || !plugin) return nullptr;
  IImportFilter *filter = nullptr;
  // The filter carries its own reference from this query, so the plug-in's can go right after. If
  // the query fails, the null set above is returned.
  plugin->QueryInterface(IID_IImportFilter, reinterpret_cast<void **>(&filter));
  plugin->Release();
  return filter;
}

std::u16string WriteXliff(const std::string &name, int count) {
  std::string body;
  for (int i = 0; i < count; ++i) {
    std::string n = std::to_string(i);
    body += "<trans-unit id=\"" + n + "\"><source>Source " + n + " words</source><target>Ziel " + n +
            " W\xC3\xB6rter</target></trans-unit>";
  }
  std::string doc =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><xliff version=\"1.2\"><file original=\"a.txt\" "
      "source-language=\"en-US\" target-language=\"de-DE\" datatype=\"plaintext\"><body>" +
      body + "</body></file></xliff>";
  std::filesystem::path p = qvtest::HomeFolder("checkrun") / name;
  // The temporary stream closes at the end of this statement, so the file is complete before its
  // path is returned. Binary mode keeps the bytes as built.
  std::ofstream(p, std::ios::binary) << doc;
  std::string s = p.string();
  return std::u16string(s.begin(), s.end());
}

HRESULT CLogRecorder::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGuid(riid, IID_ILogFile)) {
    *ppv = static_cast<ILogFile *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT CLogRecorder::Write(DWORD level, const WCHAR *text, LONG count) {
  // The length comes from count, so the text needs no terminator, but count must not be negative.
  // Level 2 with "abc" and count 3 is stored as "2 abc".
  lines.push_back(std::to_string(level) + " " + Narrow(std::u16string_view(text, static_cast<size_t>(count))));
  return S_OK;
}

}  // namespace runtest
