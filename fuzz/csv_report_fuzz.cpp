// Fuzz target: arbitrary bytes as the CSV report's settings node (loaded through QVXmlDom:
// column keys, separator, quote, record end, encoding, removal pattern on QVLanguage's
// regular expressions), then the report of a two-row list written to a temporary file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <interfaces/language.h>
#include "document.h"
#include "htmlfakes.h"
#include "objects/alloc.h"
#include "csvplugin.h"
#include "streams/streammem.h"

namespace {

typedef HRESULT (*PFN_GETCLASSOBJECT)(REFCLSID, REFIID, void **);

// The folder is made once per process: mkdtemp replaces the X's in name with a unique ending, so
// parallel fuzz processes do not share a file, while every run in one process uses the same path.
// If no folder can be made, the file goes straight into /tmp.
std::u16string OutputPath() {
  static std::u16string path = [] {
    char name[] = "/tmp/qv_csv_report_fuzz_XXXXXX";
    const char *made = mkdtemp(name);
    std::string folder = std::string(made ? made : "/tmp") + "/report.csv";
    return std::u16string(folder.begin(), folder.end());
  }();
  return path;
}

// The language module's services, loaded once.
class CLanguageHost : public bUnk {
 public:
  // Requests for the language service go to the loaded module's object; other interfaces, and
  // every request while languages is null, fall through to bUnk.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (languages && IsEqualGuid(riid, IID_IResolveLanguage)) return languages->QueryInterface(riid, ppv);
    return bUnk::QueryInterface(riid, ppv);
  }
  IResolveLanguage *languages = nullptr;
};

// Built on the first call and kept for the whole process, so the module is loaded once and not for
// each input.
CLanguageHost *Host() {
  static CLanguageHost *host = [] {
    auto *made = new CLanguageHost;
    HMODULE module = LoadLibraryW(u"QVLanguage.dll");
    auto entry = module ? reinterpret_cast<PFN_GETCLASSOBJECT>(
                              reinterpret_cast<void *>(GetProcAddress(module, "DllGetClassObject")))
                        : nullptr;
    if (entry) entry(GUID_NULL, IID_IResolveLanguage, reinterpret_cast<void **>(&made->languages));
    return made;
  }();
  return host;
}

// Returns null when the bytes do not load, having released the document itself; otherwise the
// caller must release it.
iQVXmlDocument *Load(const uint8_t *data, size_t size) {
  iMallocHeap *heap = new iMallocHeap;
  iStreamMem *stream = new iStreamMem(heap, nullptr);
  heap->Release();
  ULONG written = 0;
  if (size) stream->Write(data, static_cast<ULONG>(size), &written);
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  iQVXmlDocument *document = new iQVXmlDocument(nullptr);
  HRESULT hr = document->Load(stream, 0);
  stream->Release();
  if (FAILED(hr)) {
    document->Release();
    return nullptr;
  }
  return document;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  iQVXmlDocument *document = Load(data, size);
  if (!document) return 0;
  IQVXmlNode *root = nullptr;
  if (SUCCEEDED(document->GetRoot(&root)) && root) {
    iQVCSVSimplePlugIn *report = new iQVCSVSimplePlugIn;
    // The host is set before the settings are read, so that the language service can already be
    // reached when a removal pattern is loaded.
    static_cast<IPlugIn *>(report)->SetHost(UnkOf(Host()));
    report->OnLoadValues(document, root);
    std::vector<htest::Row> rows(2);
    // The rows hold quotes, a line break, a semicolon and a tab, which can clash with the chosen
    // separators, and characters outside ASCII for the encodings; U+1F600 takes two UTF-16 units.
    rows[0].source = u"Der \"Vertrag\" 12\r\nzwei";
    rows[0].target = u"The <b>contract</b>; 12";
    rows[0].comment = u"ok";
    rows[0].type = u"Terminology";
    rows[1].source = u"\u00c4rger \u20ac";
    rows[1].target = u"Anger \U0001F600\t\n";
    rows[1].state = 6;
    rows[1].segment = 7;
    auto *list = new htest::CRowList(rows);
    std::u16string path = OutputPath();
    // The result is ignored, since arbitrary settings may make the report fail; only a crash or
    // the comparison below counts as a finding.
    report->WriteCsv(UnkOf(list), path.c_str());
    // Stored again and read back: the record style survives.
    report->OnSaveValues(document, root);
    // A fresh plug-in reads the saved node, so the values compared can only come from what was
    // stored, not from the first report's state.
    iQVCSVSimplePlugIn *again = new iQVCSVSimplePlugIn;
    again->OnLoadValues(document, root);
    if (again->Writer().separator != report->Writer().separator || again->Writer().quote != report->Writer().quote)
      std::abort();
    again->Release();
    list->Release();
    // The shared host outlives each report, so the report is detached from it before its release.
    static_cast<IPlugIn *>(report)->SetHost(nullptr);
    report->Release();
    root->Release();
  }
  document->Release();
  return 0;
}
