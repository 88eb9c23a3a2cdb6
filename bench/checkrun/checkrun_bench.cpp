// Check run benchmark: one document through the driver (XLIFF filter, language objects,
// the segment filter and one trivial check plug-in), or, as the reference, a plain loop
// that opens the same document with the same filter and per segment calls GetSegment,
// ClassifyText on both sides and the same plug-in's ProcessSegment, freeing with a plain
// IMalloc. One mode per process so that peak memory is its own.
//   checkrun_bench FILE run|loop
// Prints: mode ms segments peak_rss_kb findings
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <interfaces/errorlist.h>
#include <interfaces/plugin.h>
#include <win32/module.h>
#include "errlist.h"
#include "objects/alloc.h"
#include "processfiles.h"
#include "procfilter.h"
#include "support/timing.h"

namespace {

// Does the same segment work in one of two ways and prints a single line of figures for the mode
// chosen. main loads the language and filter modules and puts the language object behind the error
// list through CHost. It then either hands the filter, the check and a one-document project to the
// driver, or walks the segments itself. Both branches share the filter, the error list and the
// check object, whose counter supplies the findings figure, so the two modes can be compared.
// Teardown order matters, because CHost and the check keep uncounted pointers.
long PeakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  // Linux gives this in kilobytes, as the high-water mark of the whole process, so module loading
  // before the timed part is included.
  return u.ru_maxrss;
}

// Reads both lengths and reports one finding per ten segments.
class CTrivialCheck final : public bUnk, public IProcessSegments {
 public:
  // The cast picks the IProcessSegments base, since bUnk is a separate base with its own place in
  // the object; the reference added here is the caller's to release.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IProcessSegments)) {
      *ppv = static_cast<IProcessSegments *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetLanguages(IParseTable *, IParseTable *) override { return S_OK; }
  HRESULT ProcessSegment(SEGMENT_DATA *data) override {
    characters += data->sourceLength + data->targetLength;
    // The index counts from 0, so segments 0, 10, 20 and so on report: a file of 25 segments gives
    // 3 findings. Without a list nothing is reported or counted.
    if (list && data->index % 10 == 0) {
      ERROR_INFO info{};
      info.size = sizeof(info);
      info.flags = ERRINFO_SEGMENT | ERRINFO_ERRORTYPE | ERRINFO_MESSAGE;
      info.segment = static_cast<int32_t>(data->index);
      info.errorType = u"Length";
      info.message = u"Every tenth segment";
      list->AddError(&info);
      ++findings;
    }
    return S_OK;
  }
  HRESULT CheckSegment(SEGMENT_DATA *, IUnknown *, IUnknown **) override { return E_NOTIMPL; }
  // Takes the list for the calls that follow; the loop mode calls this and not BeginRun, so both
  // have to store it.
  HRESULT BeginFile(IErrorList *errors, IProgress *) override {
    list = errors;
    return S_OK;
  }
  HRESULT EndFile(IProgress *) override { return S_OK; }
  HRESULT BeginRun(IErrorList *errors, IProgress *) override {
    list = errors;
    return S_OK;
  }
  HRESULT EndRun(IProgress *) override { return S_OK; }
  IErrorList *list = nullptr;  // not counted: the run holds it
  size_t characters = 0;
  size_t findings = 0;
};

// The project: one document, en-US to de-DE.
class COneDocument final : public bUnk, public IDispatch {
 public:
  explicit COneDocument(const std::u16string &path) : path(path) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IDispatch)) {
      *ppv = static_cast<IDispatch *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetTypeInfoCount(UINT *count) override { return *count = 0, S_OK; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  // The id is the name's place in the table plus one, so SourceLCID at index 2 becomes 3. The case
  // numbers in Invoke depend on this order, and the loop bound must match the table's size. Just
  // the first name is looked up.
  HRESULT GetIDsOfNames(REFIID, LPOLESTR *names, UINT, LCID, DISPID *ids) override {
    static const char16_t *const members[] = {u"ImportFiles", u"FilePair", u"SourceLCID", u"TargetLCID",
                                              u"ImportPlugin", u"ImportFlags"};
    for (DISPID i = 0; i < 6; ++i)
      if (std::u16string_view(names[0]) == members[i]) return ids[0] = i + 1, S_OK;
    return DISP_E_UNKNOWNNAME;
  }
  // Each string answer is a fresh BSTR that passes to the caller with the result.
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *result, EXCEPINFO *, UINT *) override {
    VariantInit(result);
    bool noArgs = !params || params->cArgs == 0;
    switch (id) {
      // One member serves two questions: without arguments it gives the number of files, 1, and
      // with an argument the path, whatever index was asked for.
      case 1:
        if (noArgs) return result->vt = VT_I4, result->lVal = 1, S_OK;
        return result->vt = VT_BSTR, result->bstrVal = SysAllocString(path.c_str()), S_OK;
      case 2: return result->vt = VT_BSTR, result->bstrVal = SysAllocString(u""), S_OK;
      // These two language ids must agree with those the loop mode passes to CreateParser and
      // SetLanguages, or the modes would measure different work.
      case 3: return result->vt = VT_I4, result->lVal = 0x409, S_OK;
      case 4: return result->vt = VT_I4, result->lVal = 0x407, S_OK;
      case 6: return result->vt = VT_I4, result->lVal = 0, S_OK;
      default: return E_FAIL;
    }
  }
  std::u16string path;
};

// The error list's host: the language module for the run's language objects.
class CHost final : public bUnk {
 public:
  explicit CHost(IUnknown *languages) : languages(languages) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    // The language object answers for itself here, so the reference taken is on it and not on this
    // host.
    if (IsEqualGuid(riid, IID_IResolveLanguage) || IsEqualGuid(riid, IID_IInitParser))
      return languages->QueryInterface(riid, ppv);
    return bUnk::QueryInterface(riid, ppv);
  }
  IUnknown *languages;
};

// Calls the module's exported DllGetClassObject directly with a null class id. Null comes back
// when the module or the export is missing, or when the call leaves the pointer unset. The module
// stays loaded, as its code must outlive the object returned.
template <class T>
T *ModuleObject(const char16_t *name, REFIID riid) {
  HMODULE module = LoadLibraryW(name);
  auto get = module ? reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void **)>(GetProcAddress(module, "DllGetClassObject"))
                    : nullptr;
  T *out = nullptr;
  if (get) get(GUID_NULL, riid, reinterpret_cast<void **>(&out));
  return out;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: checkrun_bench FILE run|loop\n");
    return 2;
  }
  std::string narrow = argv[1];
  std::u16string path(narrow.begin(), narrow.end());
  const bool run = std::strcmp(argv[2], "run") == 0;
  IUnknown *languages = ModuleObject<IUnknown>(u"QVLanguage.dll", IID_IResolveLanguage);
  IUnknown *plugin = ModuleObject<IUnknown>(u"QVXliffFilter.dll", IID_IPlugIn);
  IImportFilter *filter = nullptr;
  // The tests run left to right, so the filter interface is asked for only once both objects
  // exist.
  if (!languages || !plugin || FAILED(plugin->QueryInterface(IID_IImportFilter, reinterpret_cast<void **>(&filter)))) {
    std::fprintf(stderr, "modules missing\n");
    return 1;
  }
  auto *check = new CTrivialCheck;
  auto *host = new CHost(languages);
  ERRORLIST_CREATE create{1, 1};
  IErrorList *list = nullptr;
  CreateErrorList(nullptr, &create, IID_IErrorList, reinterpret_cast<void **>(&list));
  ErrorListOf(list)->SetHost(host);
  ULONG segments = 0;
  double ms = 0;

  if (run) {
    auto *project = new COneDocument(path);
    auto *segmentFilter = new iProcessFilter;
    CProcessFiles files;
    files.SetFlags(CProcessFiles::kNoUserInterface);
    // The figure takes in handing over the plug-ins as well as the run itself; creating the
    // project and the segment filter stays outside it.
    ms = qvbench::TimeMs([&] {
      files.SetImportFilters(&filter, 1);
      IProcessSegments *checks[] = {check};
      files.SetCheckPlugins(checks, 1);
      IProcessFilter *filters[] = {segmentFilter};
      files.SetSegmentFilters(filters, 1);
      files.StartProgress(nullptr, FALSE, nullptr);
      files.Run(project, list, FALSE);
      files.StopProgress();
    });
    // Asked after the clock has stopped, so that counting adds nothing to the time.
    filter->GetSegmentCount(&segments);
    segmentFilter->Release();
    project->Release();
  } else {
    // Creating the parsers and opening the document are inside the timing, so the reference
    // carries setup cost as well as the per-segment calls.
    ms = qvbench::TimeMs([&] {
      IInitParser *init = nullptr;
      languages->QueryInterface(IID_IInitParser, reinterpret_cast<void **>(&init));
      IParseTable *source = nullptr, *target = nullptr;
      init->CreateParser(0x409, list, &source);
      init->CreateParser(0x407, list, &target);
      init->Release();
      filter->SetLanguages(0x409, 0x407);
      filter->Open(path.c_str(), nullptr);
      filter->SetParsers(source, target);
      filter->BeginProcessing(list, nullptr);
      check->BeginFile(list, nullptr);
      auto *heap = new iMallocHeap;
      // One record serves all segments. Its text and class pointers are valid only during
      // ProcessSegment, because the blocks are freed right after it.
      SEGMENT_DATA data{};
      data.size = sizeof(data);
      data.filter = filter;
      for (ULONG i = 0;; ++i) {
        WCHAR *s = nullptr, *t = nullptr;
        DWORD *sm = nullptr, *tm = nullptr;
        // The loop has no upper bound of its own: it ends at the first index where the filter
        // returns anything but S_OK, S_FALSE included, or leaves either text null.
        if (filter->GetSegment(i, heap, &s, &sm, &t, &tm) != S_OK || !s || !t) break;
        DWORD *sc = nullptr, *tc = nullptr;
        ULONG sl = 0, tl = 0;
        source->ClassifyText(s, -1, heap, &sc, &sl);
        target->ClassifyText(t, -1, heap, &tc, &tl);
        data.index = i;
        data.source = s;
        data.target = t;
        data.sourceClasses = sc;
        data.targetClasses = tc;
        data.sourceLength = sl;
        data.targetLength = tl;
        check->ProcessSegment(&data);
        // Freeing within each round keeps texts and class words from piling up, which would
        // otherwise raise the peak memory figure with the length of the document.
        heap->Free(s);
        heap->Free(t);
        heap->Free(sm);
        heap->Free(tm);
        heap->Free(sc);
        heap->Free(tc);
        // Holds the count of segments completed: after index 0 it is 1, and a document without
        // segments leaves it at 0.
        segments = i + 1;
      }
      filter->EndProcessing(nullptr);
      check->EndFile(nullptr);
      heap->Release();
      source->Release();
      target->Release();
    });
  }
  // Must come before the check is released, since its findings are read here.
  std::printf("%s %.1f %lu %ld %zu\n", run ? "run" : "loop", ms, static_cast<unsigned long>(segments), PeakKb(),
              check->findings);
  check->Release();
  ErrorListOf(list)->Clear(0);
  // Detaches the host before its release below; the host in turn goes before the language object,
  // to which it holds an uncounted pointer.
  ErrorListOf(list)->SetHost(nullptr);
  list->Release();
  host->Release();
  filter->Release();
  plugin->Release();
  languages->Release();
  return 0;
}
