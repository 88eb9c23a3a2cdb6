// XLIFF filter benchmark: one file read as a check run reads it through the XLIFF filter
// (Open, BeginProcessing with reference tags on and a stub error list, GetSegment and
// GetProperty 2, 3 and 12 to 20 for every segment, EndProcessing), or, as the reference,
// loaded plainly by QVXmlDom and walked (name and text of every node), or loaded keeping
// every byte, as the filter loads it, and walked. One mode per process so that peak memory
// is its own. Mode sdl reads the file through the SDL XLIFF filter with its tag check
// (one-error off) and reports the check's time against one walk of the tag definitions.
//   xliff_bench FILE filter|sdl|dom|keep
// Prints: mode ms segments peak_rss_kb base_rss_kb
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <interfaces/errorlist.h>
#include <win32/wstring.h>
#include "objects/alloc.h"
#include "streams/streamfile.h"
#include "support/countinglist.h"
#include "support/timing.h"
#include "sdlfilter.h"
#include "xlifffilter.h"
#include "xmlfile.h"

namespace {
long PeakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}


// Every node's name and text, as a plain reader of the document would take them.
class CReadWalk final : public bUnk, public INodeWalk {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return bUnk::QueryInterface(riid, ppv); }
  QV_UNK_FORWARD(bUnk)
  HRESULT Enter(INode *node) override {
    auto *x = static_cast<IQVXmlNode *>(node);  // every node of the document is one
    ULONG size = 256;
    if (x->GetName(name, &size) == S_OK) chars += size;
    WCHAR *text = nullptr;
    ULONG length = 0;
    if (x->GetText(&heap, &text, &length) == S_OK && text) {
      chars += length;
      heap.Free(text);
    }
    if (name[0] == 't' && std::u16string_view(name) == u"trans-unit") ++units;
    return 0;
  }
  HRESULT Leave(INode *) override { return 0; }
  iMallocHeap heap;
  WCHAR name[256];
  size_t chars = 0, units = 0;
};

size_t RunFilter(const std::u16string &path) {
  auto *filter = new iQVXliffFilter;
  auto *import = static_cast<IImportFilter *>(filter);
  auto *info = static_cast<IImportSegmentInfo *>(filter);
  auto start = qvbench::Clock::now();
  if (import->Open(path.c_str(), nullptr) != S_OK) std::exit(2);
  auto opened = qvbench::Clock::now();
  auto *list = new qvbench::CCountingList;
  filter->SetRefTagSettings(true, true);
  import->BeginProcessing(static_cast<IErrorList *>(list), nullptr);
  auto begun = qvbench::Clock::now();
  double propertyMs = 0;
  iMallocHeap heap;
  size_t segments = 0, chars = 0;
  for (ULONG i = 0;; ++i) {
    WCHAR *s = nullptr, *t = nullptr;
    DWORD *sm = nullptr, *tm = nullptr;
    if (import->GetSegment(i, &heap, &s, &sm, &t, &tm) != S_OK) break;
    chars += std::char_traits<char16_t>::length(s) + std::char_traits<char16_t>::length(t);
    heap.Free(s);
    heap.Free(t);
    heap.Free(sm);
    heap.Free(tm);
    propertyMs += qvbench::TimeMs([&] {
      for (DWORD id : {2u, 3u, 12u, 13u, 14u, 15u, 16u, 17u, 18u, 19u, 20u}) {
        int32_t value = 0;
        ULONG size = 4;
        info->GetProperty(i, id, &value, &size);
      }
    });
    ++segments;
  }
  import->EndProcessing(nullptr);
  auto end = qvbench::Clock::now();
  std::fprintf(stderr, "findings %zu, characters %zu; open %.1f ms, begin %.1f ms, segments %.1f ms (properties %.1f)\n",
               list->count, chars, qvbench::Ms(start, opened), qvbench::Ms(opened, begun),
               qvbench::Ms(begun, end), propertyMs);
  list->Release();
  filter->Release();
  return segments;
}

// The SDL XLIFF filter's check run; stderr: the tag check against the header walks the
// check would take without the definitions kept per open document (one per reference).
size_t RunSdl(const std::u16string &path) {
  auto *filter = new iQVSdlXliffFilter;
  auto *import = static_cast<IImportFilter *>(filter);
  auto start = qvbench::Clock::now();
  if (import->Open(path.c_str(), nullptr) != S_OK) std::exit(2);
  auto opened = qvbench::Clock::now();
  auto *list = new qvbench::CCountingList;
  filter->SetRefTagSettings(true, false);
  import->BeginProcessing(static_cast<IErrorList *>(list), nullptr);
  auto begun = qvbench::Clock::now();
  iMallocHeap heap;
  size_t segments = 0, references = 0;
  for (ULONG i = 0;; ++i) {
    WCHAR *s = nullptr, *t = nullptr;
    DWORD *sm = nullptr, *tm = nullptr;
    if (import->GetSegment(i, &heap, &s, &sm, &t, &tm) != S_OK) break;
    for (void *block : {static_cast<void *>(s), static_cast<void *>(t), static_cast<void *>(sm),
                        static_cast<void *>(tm)})
      heap.Free(block);
    for (IQVXmlNode *side : {filter->Segments().sources[i], filter->Segments().targets[i]})
      references += bXLIFFImportPlugin::CollectReferences(side, &heap).size();
    ++segments;
  }
  import->EndProcessing(nullptr);
  auto end = qvbench::Clock::now();
  CSdlTagDefs once;
  double walkMs = qvbench::TimeMs([&] { once.Build(filter->Document()); });
  std::fprintf(stderr,
               "findings %zu; open %.1f ms, tag check %.1f ms, segments %.1f ms; one walk of the definitions %.2f ms, "
               "%zu references: %.0f ms walking per reference\n",
               list->count, qvbench::Ms(start, opened), qvbench::Ms(opened, begun), qvbench::Ms(begun, end), walkMs,
               references, walkMs * static_cast<double>(references));
  list->Release();
  filter->Release();
  return segments;
}

size_t RunDom(const std::u16string &path, DWORD options) {
  IQVXmlDocument *doc = nullptr;
  if (NewXmlDocument(&doc) != S_OK) std::exit(2);
  auto *in = new iStreamFile(nullptr, false);
  if (in->Open(path.c_str(), GENERIC_READ, FILE_SHARE_READ) != 0) std::exit(2);
  if (doc->Load(in, options) != S_OK) std::exit(3);
  in->Release();
  IQVXmlNode *root = nullptr;
  doc->GetRoot(&root);
  auto *walk = new CReadWalk;
  root->Walk(walk);
  size_t units = walk->units;
  walk->Release();
  root->Release();
  doc->Release();
  return units;
}
}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: xliff_bench FILE filter|sdl|dom|keep\n");
    return 1;
  }
  std::u16string path = qv::FromUtf8(argv[1]);
  bool filter = std::strcmp(argv[2], "filter") == 0;
  bool sdl = std::strcmp(argv[2], "sdl") == 0;
  long base = PeakKb();
  size_t segments = 0;
  double ms = qvbench::TimeMs([&] { segments = filter ? RunFilter(path) : sdl ? RunSdl(path) : RunDom(path, std::strcmp(argv[2], "keep") == 0 ? 0xEA : 0); });
  std::printf("%s %.1f %zu %ld %ld\n", argv[2], ms, segments, PeakKb(), base);
  return 0;
}
