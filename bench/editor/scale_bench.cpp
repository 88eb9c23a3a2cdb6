// Editor at scale: one TTX file taken through the editor's document as the user works on it,
// each step timed once (the steps change the document, so they are not repeated) with the
// process's peak resident memory after it:
//   load        the file opened through the filter modules and the rows built
//   find-all    a word searched in every source and target (event 130)
//   filter      the segment filter's search of every target (the filter hits)
//   replace     every hit of the word in the targets replaced by a longer word, at once
//   undo, redo  that replacement taken back and made again
//   one edit    one hit replaced, undone and redone (each its own figure)
//   save        the changed file written (no backup)
//   editor_scale_bench FILE [keep]
// FILE is copied beside itself first (FILE.work.ttx), and the copy is opened and saved; with
// "keep" the saved copy stays, for comparing the writing of two builds.
// Prints: step ms peak_MB, one line per step, then the hits found.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <win32/module.h>
#include "document/dochits.h"
#include "document/document.h"
#include "document/segfilter.h"
#include "objects/alloc.h"
#include "support/timing.h"

namespace {
std::u16string Widen(const std::string &text) {
  std::u16string out;
  for (char c : text) out += static_cast<char16_t>(static_cast<unsigned char>(c));
  return out;
}

std::u16string OwnFolder() {
  WCHAR path[1024] = {};
  DWORD n = GetModuleFileNameW(nullptr, path, 1024);
  std::u16string folder(path, n);
  size_t cut = folder.find_last_of(u"/\\");
  return cut == std::u16string::npos ? u"." : folder.substr(0, cut);
}

double PeakMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// A word search: the segment filter's matcher group and a find-all's sink in one.
class WordSearch final : public bUnk, public IFilterGroup, public IFilterMatcher, public IHitSink {
 public:
  explicit WordSearch(std::u16string word) : word(std::move(word)) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualGuid(riid, IID_IFilterGroup))
      *ppv = static_cast<IFilterGroup *>(this);
    else if (IsEqualGuid(riid, IID_IFilterMatcher))
      *ppv = static_cast<IFilterMatcher *>(this);
    else if (IsEqualGuid(riid, IID_IHitSink))
      *ppv = static_cast<IHitSink *>(this);
    else
      return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Reserved() override { return E_NOTIMPL; }
  HRESULT Find(DWORD, const WCHAR *text, int length, int start, int *position, int *found, int *kind) override {
    size_t at = std::u16string_view(text, static_cast<size_t>(length)).find(word, static_cast<size_t>(start));
    if (at == std::u16string_view::npos) return S_FALSE;
    *position = static_cast<int>(at);
    *found = static_cast<int>(word.size());
    *kind = 1;
    return S_OK;
  }
  HRESULT SourceHit(UINT, UINT, UINT, int, int, int) override { return ++hits, S_OK; }
  HRESULT TargetHit(UINT, UINT, UINT, int, int, int) override { return ++hits, S_OK; }
  HRESULT GetTitle(const WCHAR **text, int *length) override { return *text = u"", *length = 0, S_OK; }
  HRESULT GetCount(int *items) override { return *items = 0, S_OK; }
  HRESULT GetItem(int, const WCHAR *const **, int *, int *) override { return E_INVALIDARG; }
  HRESULT SetChecked(int, int, int) override { return E_INVALIDARG; }
  HRESULT TestFile(int, const WCHAR *, int) override { return S_OK; }
  HRESULT TestSegment(UINT, SEGMENT_FULL *, int *) override { return S_OK; }
  HRESULT TestSegmentInfo(UINT, SEGMENT_INFO *, int) override { return S_OK; }
  HRESULT GetKind(int *kinds) override { return *kinds = FILTERKIND_SEGMENT, S_OK; }
  HRESULT EndFilter() override { return S_OK; }
  std::u16string word;
  size_t hits = 0;
};

class FilterHost final : public bUnk, public IHostDepends {
 public:
  explicit FilterHost(iSegmentFilter *filter) : filter(filter) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IHostDepends)) {
      *ppv = static_cast<IHostDepends *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override {
    if (!IsEqualGuid(riid, IID_ISegmentFilter)) return E_NOINTERFACE;
    return filter->QueryInterface(riid, ppv);
  }
  iSegmentFilter *filter;
};

void Print(const char *step, double ms) { std::printf("%-10s %10.1f %10.1f\n", step, ms, PeakMb()); }
}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: editor_scale_bench FILE\n");
    return 2;
  }
  const std::string copy = std::string(argv[1]) + ".work.ttx";
  std::error_code failed;
  std::filesystem::copy_file(argv[1], copy, std::filesystem::copy_options::overwrite_existing, failed);
  if (failed) {
    std::fprintf(stderr, "the file could not be copied\n");
    return 1;
  }
  const std::u16string path = Widen(copy);
  auto *modules = new CFilterModules;
  iDocument *doc = nullptr;
  IUnknown *filter = nullptr;
  const double loadMs = qvbench::TimeMs([&] {
    if (FAILED(AddModule(modules, (OwnFolder() + u"/QVTtxFilter.dll").c_str()))) return;
    if (FAILED(ChooseImportFilter(modules, path.c_str(), u"", nullptr, IID_IUnknown, reinterpret_cast<void **>(&filter))))
      return;
    CreateDocument(&doc, modules);
    doc->SetMakesBackups(false);
    doc->AddFileWithFilter(path.c_str(), u"", nullptr, filter);
    if (doc->OpenFiles() != 0) return;
    doc->Rebuild();
  });
  UINT rows = 0;
  if (!doc || !filter || doc->GetSegmentCount(&rows) != S_OK || !rows) {
    std::fprintf(stderr, "the file did not open\n");
    return 1;
  }
  std::printf("%-10s %10s %10s   (%u segments)\n", "step", "ms", "peak MB", rows);
  Print("load", loadMs);

  iSegmentFilter *segmentFilter = nullptr;
  CreateSegmentFilter(&segmentFilter);
  auto *host = new FilterHost(segmentFilter);
  doc->SetHost(static_cast<IHostDepends *>(host));
  // The targets are the sources' words in capitals: the word is found in the targets only.
  auto *search = new WordSearch(u"ROW");
  segmentFilter->AddGroup(search);
  Print("find-all", qvbench::TimeMs([&] {
          FINDALL_REQUEST request{static_cast<IFilterMatcher *>(search)};
          doc->OnEvent(nullptr, EDITEVENT_FINDALL, &request);
        }));
  const size_t found = search->hits;
  UINT filtered = 0;
  Print("filter", qvbench::TimeMs([&] {
          FILTER_RECORD record{};
          doc->OnEvent(nullptr, EDITEVENT_FILTERRECORD, &record);
          filtered = doc->Hits().Count();
        }));

  // Every replaceable hit at once, as the find dialog's replace-all gives them.
  const std::u16string longer = u"REIHE";
  std::vector<REPLACE_ENTRY> entries;
  CHitList &hits = doc->Hits();
  for (UINT i = 0; i < hits.Count(); ++i) {
    const HIT_RECORD &hit = hits.At(i);
    if ((hit.flags & (HIT_REPLACED | HIT_REPLACEABLE)) != HIT_REPLACEABLE) continue;
    entries.push_back(REPLACE_ENTRY{hit.file, hit.indexInFile, hit.position, hit.column, hit.start, hit.length, 1,
                                    longer.c_str()});
  }
  if (entries.empty()) {
    std::fprintf(stderr, "no hit to replace\n");
    return 1;
  }
  iDo_Replace *all = CreateReplacement(doc, entries.data(), static_cast<UINT>(entries.size()));
  iDo_Replace *one = CreateReplacement(doc, &entries[entries.size() / 2], 1);
  if (!all || !one) return 3;
  // One hit first, on the document as the user found it.
  Print("one edit", qvbench::TimeMs([&] { one->Execute(nullptr); }));
  Print("one undo", qvbench::TimeMs([&] { one->Execute(nullptr); }));
  Print("one redo", qvbench::TimeMs([&] { one->Execute(nullptr); }));
  Print("one undo", qvbench::TimeMs([&] { one->Execute(nullptr); }));
  Print("replace", qvbench::TimeMs([&] { all->Execute(nullptr); }));
  Print("undo", qvbench::TimeMs([&] { all->Execute(nullptr); }));
  Print("redo", qvbench::TimeMs([&] { all->Execute(nullptr); }));
  HRESULT saved = E_FAIL;
  Print("save", qvbench::TimeMs([&] { saved = doc->SaveAll(); }));
  std::printf("hits: find-all %zu, filter %u, replaced %u; save %s\n", found, filtered, all->Count(),
              saved == S_OK ? "done" : "FAILED");
  one->Release();
  all->Release();
  doc->SetHost(nullptr);
  segmentFilter->RemoveGroup(search);
  search->Release();
  host->Release();
  segmentFilter->Release();
  doc->Release();
  filter->Release();
  modules->Release();
  if (argc < 3 || std::string(argv[2]) != "keep") std::remove(copy.c_str());
  return saved == S_OK && found == filtered ? 0 : 1;
}
