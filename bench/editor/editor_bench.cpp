// Editor document benchmark: every row of one TTX file read through the document's
// GetSegmentFull (coded texts with document styles, under the document lock) against the
// TTX filter's own GetCodedTarget loop over the same opened file, in the same process,
// alternating, best of the given number of rounds. The document is read twice: each call
// taking the lock on its own, and with the caller holding it around the rows, as the grid's
// layout worker reads. Then the searches: a find-all of a word (event 130, source and
// target of every row) and the segment filter's search of every row's target (the filter
// hits), each against a plain loop of GetSourceText/GetTargetText with the same matching.
//   editor_bench FILE [rounds]
// Prints: mode ms segments, one line per mode, then the ratios.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <win32/module.h>
#include "document/document.h"
#include "document/segfilter.h"
#include "document/segrecord.h"
#include "objects/alloc.h"
#include "support/timing.h"

namespace {
std::u16string Widen(const char *text) {
  std::u16string out;
  for (const char *p = text; *p; ++p) out += static_cast<char16_t>(static_cast<unsigned char>(*p));
  return out;
}

// The folder of this program (where the filter modules are).
std::u16string OwnFolder() {
  WCHAR path[1024] = {};
  DWORD n = GetModuleFileNameW(nullptr, path, 1024);
  std::u16string folder(path, n);
  size_t cut = folder.find_last_of(u"/\\");
  return cut == std::u16string::npos ? u"." : folder.substr(0, cut);
}

size_t FilterLoop(IImportFilterEdit *edit, ULONG count, IMalloc *malloc, size_t *chars) {
  for (ULONG i = 0; i < count; ++i) {
    CODED_SEGMENT coded{};
    if (FAILED(edit->GetCodedTarget(i, malloc, &coded))) continue;
    *chars += coded.sourceLength + coded.targetLength;
    SEGMENT_FULL full{};
    std::memcpy(&full.sourceText, &coded, sizeof(coded));
    FreeSegmentRecord(malloc, &full);
  }
  return count;
}

size_t DocumentLoop(iDocument *doc, UINT rows, IMalloc *malloc, size_t *chars) {
  for (UINT r = 0; r < rows; ++r) {
    SEGMENT_FULL full{};
    if (doc->GetSegmentFull(r, malloc, &full) != S_OK) continue;
    *chars += full.sourceLength + full.targetLength;
    FreeSegmentRecord(malloc, &full);
  }
  return rows;
}
// The word search of both sides: a matcher group (of the segment filter) and the sink of a
// find-all in one, with the plain search that the reference loop uses too.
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
  static int Search(const WCHAR *text, int length, int start, const std::u16string &word) {
    size_t at = std::u16string_view(text, static_cast<size_t>(length)).find(word, static_cast<size_t>(start));
    return at == std::u16string_view::npos ? -1 : static_cast<int>(at);
  }
  HRESULT Reserved() override { return E_NOTIMPL; }
  HRESULT Find(DWORD, const WCHAR *text, int length, int start, int *position, int *found, int *kind) override {
    int at = Search(text, length, start, word);
    if (at < 0) return S_FALSE;
    *position = at;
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

// The document's host: only the segment filter.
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

// Every match of the word in the texts a plain loop reads (targets only or both sides).
size_t PlainSearch(iDocument *doc, UINT rows, IMalloc *malloc, const std::u16string &word, bool sources) {
  size_t hits = 0;
  for (UINT r = 0; r < rows; ++r)
    for (int side = sources ? 0 : 1; side < 2; ++side) {
      WCHAR *text = nullptr;
      int length = 0;
      HRESULT hr = side ? doc->GetTargetText(r, malloc, &text, &length) : doc->GetSourceText(r, malloc, &text, &length);
      if (hr != S_OK || !text) continue;
      for (int at = 0; (at = WordSearch::Search(text, length, at, word)) >= 0; at += static_cast<int>(word.size()))
        ++hits;
      malloc->Free(text);
    }
  return hits;
}

// The searches: find-all against the plain loop over both sides, the filter hits against
// the plain loop over the targets. 0 when the counts agree.
int BenchSearches(iDocument *doc, UINT rows, int rounds) {
  iSegmentFilter *filter = nullptr;
  CreateSegmentFilter(&filter);
  auto *host = new FilterHost(filter);
  doc->SetHost(static_cast<IHostDepends *>(host));
  auto *search = new WordSearch(u"row");
  filter->AddGroup(search);
  iMallocHeap malloc;
  double best[4] = {1e300, 1e300, 1e300, 1e300};
  size_t found[4] = {};
  for (int round = 0; round < rounds; ++round) {
    best[0] = std::min(best[0], qvbench::TimeMs([&] { found[0] = PlainSearch(doc, rows, &malloc, search->word, true); }));
    best[1] = std::min(best[1], qvbench::TimeMs([&] {
      search->hits = 0;
      FINDALL_REQUEST request{static_cast<IFilterMatcher *>(search)};
      doc->OnEvent(nullptr, EDITEVENT_FINDALL, &request);
      found[1] = search->hits;
    }));
    best[2] = std::min(best[2], qvbench::TimeMs([&] { found[2] = PlainSearch(doc, rows, &malloc, search->word, false); }));
    best[3] = std::min(best[3], qvbench::TimeMs([&] {
      FILTER_RECORD record{};
      doc->OnEvent(nullptr, EDITEVENT_FILTERRECORD, &record);
      found[3] = doc->Hits().Count();
    }));
  }
  std::printf("plain both sides %10.1f ms %8zu matches\n", best[0], found[0]);
  std::printf("find-all         %10.1f ms %8zu matches\n", best[1], found[1]);
  std::printf("plain targets    %10.1f ms %8zu matches\n", best[2], found[2]);
  std::printf("filter hits      %10.1f ms %8zu matches\n", best[3], found[3]);
  std::printf("find-all / plain loop: %.2f, filter hits / plain loop: %.2f (goal 2.00 or less)\n", best[1] / best[0],
              best[3] / best[2]);
  doc->SetHost(nullptr);
  filter->RemoveGroup(search);
  search->Release();
  host->Release();
  filter->Release();
  return found[0] == found[1] && found[2] == found[3] ? 0 : 1;
}
}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: editor_bench FILE [rounds]\n");
    return 2;
  }
  std::u16string path = Widen(argv[1]);
  int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  auto *modules = new CFilterModules;
  if (FAILED(AddModule(modules, (OwnFolder() + u"/QVTtxFilter.dll").c_str()))) {
    std::fprintf(stderr, "QVTtxFilter.dll not found beside the program\n");
    return 1;
  }
  IUnknown *filter = nullptr;
  if (FAILED(ChooseImportFilter(modules, path.c_str(), u"", nullptr, IID_IUnknown, reinterpret_cast<void **>(&filter)))) {
    std::fprintf(stderr, "no filter for the file\n");
    return 1;
  }
  iDocument *doc = nullptr;
  CreateDocument(&doc, modules);
  doc->AddFileWithFilter(path.c_str(), u"", nullptr, filter);
  if (doc->OpenFiles() != 0) {
    std::fprintf(stderr, "the file did not open\n");
    return 1;
  }
  doc->Rebuild();
  UINT rows = 0;
  doc->GetSegmentCount(&rows);
  IImportFilterEdit *edit = nullptr;
  filter->QueryInterface(IID_IImportFilterEdit, reinterpret_cast<void **>(&edit));
  iMallocHeap malloc;
  double best[3] = {1e300, 1e300, 1e300};
  size_t chars[3] = {};
  for (int round = 0; round < rounds; ++round) {
    chars[0] = chars[1] = chars[2] = 0;
    best[0] = std::min(best[0], qvbench::TimeMs([&] { FilterLoop(edit, rows, &malloc, &chars[0]); }));
    best[1] = std::min(best[1], qvbench::TimeMs([&] { DocumentLoop(doc, rows, &malloc, &chars[1]); }));
    best[2] = std::min(best[2], qvbench::TimeMs([&] {
      doc->Lock();
      DocumentLoop(doc, rows, &malloc, &chars[2]);
      doc->Unlock();
    }));
  }
  std::printf("filter   %10.1f ms %8u segments %10zu characters\n", best[0], rows, chars[0]);
  std::printf("document %10.1f ms %8u segments %10zu characters (each call locks)\n", best[1], rows, chars[1]);
  std::printf("held     %10.1f ms %8u segments %10zu characters (the lock held around the rows)\n", best[2], rows,
              chars[2]);
  std::printf("GetSegmentFull / GetCodedTarget: %.2f each call locking, %.2f under a held lock (goal 1.30 or less)\n",
              best[1] / best[0], best[2] / best[0]);
  const bool same = chars[0] == chars[1] && chars[0] == chars[2];
  const int searches = BenchSearches(doc, rows, rounds);
  edit->Release();
  doc->Release();
  filter->Release();
  modules->Release();
  return same && searches == 0 ? 0 : 1;
}
