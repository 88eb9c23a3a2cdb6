// Comment store benchmark: one comment per segment of one side file, inserted, saved,
// loaded into a new store, and every segment looked up as the reports and the error list
// ask (the segment enumerator's selection and the segment's last comment), and every
// segment's comment count asked of a comment pane, as the segment grid asks for each row it
// draws.
//   notes_bench SEGMENTS SIDEFILE
// Prints: segments insert_ms save_ms load_ms lookup_ms count_ms peak_rss_kb
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <win32/wstring.h>
#include "enumsegment.h"
#include "notes.h"
#include "objects/alloc.h"
#include "store.h"
#include "support/timing.h"

namespace {
long PeakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}
}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s SEGMENTS SIDEFILE\n", argv[0]);
    return 1;
  }
  const long segments = std::atol(argv[1]);
  const std::u16string side = qv::FromUtf8(argv[2]);
  std::remove(argv[2]);
  auto t0 = qvbench::Clock::now();
  ULONG file = 0;
  {
    CCommentStore store;
    if (store.Open(side.c_str(), u"document.ttx", &file) != S_OK) return 2;
    for (long s = 0; s < segments; ++s) {
      ICommentAutoInsert::PARAM p{COMMENT_HAS_SEGMENT | COMMENT_HAS_TEXT | COMMENT_HAS_ORIGINAL, static_cast<LONG>(s),
                                  nullptr, u"Check the term here", u"the original text"};
      if (store.Insert(file, &p, nullptr) != S_OK) return 3;
    }
    auto t1 = qvbench::Clock::now();
    if (store.Save(file) != S_OK) return 4;
    auto t2 = qvbench::Clock::now();
    CCommentStore loaded;
    if (loaded.Open(side.c_str(), u"document.ttx", &file) != S_OK) return 5;
    auto t3 = qvbench::Clock::now();
    auto *owner = new bUnk;
    auto *enumerator = new iQVCommentEnumSegment(owner, &loaded);
    iMallocHeap *heap = new iMallocHeap;
    size_t found = 0;
    for (long s = 0; s < segments; ++s) {
      if (enumerator->Select(file, static_cast<ULONG>(s)) == S_OK) ++found;
      ICommentAutoInsert::PARAM p{COMMENT_HAS_TEXT, 0, nullptr, nullptr, nullptr};
      void *block = nullptr;
      if (loaded.EnumLast(file, static_cast<LONG>(s), 0, heap, &block, &p) == S_OK) ++found;
      if (block) heap->Free(block);
    }
    auto t4 = qvbench::Clock::now();
    heap->Release();
    enumerator->Release();
    owner->Release();
    if (found != static_cast<size_t>(segments) * 2) return 6;
    // The pane's count per segment, over a store of the comments module that read the file.
    auto *module = new iQVComment;
    if (module->Open(side.c_str(), u"document.ttx", &file) != S_OK) return 7;
    void *made = nullptr;
    if (module->CreateObject(nullptr, IID_ICommentArray, &made) != S_OK || !made) return 8;
    auto *pane = static_cast<ICommentArray *>(made);
    size_t counted = 0;
    auto t5 = qvbench::Clock::now();
    for (long s = 0; s < segments; ++s) {
      ULONG count = 0;
      if (pane->GetSegmentCommentCount(file, static_cast<ULONG>(s), &count) == S_OK) counted += count;
    }
    auto t6 = qvbench::Clock::now();
    pane->Release();
    module->Release();
    if (counted != static_cast<size_t>(segments)) return 9;
    std::printf("%ld %.1f %.1f %.1f %.1f %.1f %ld\n", segments, qvbench::Ms(t0, t1), qvbench::Ms(t1, t2),
                qvbench::Ms(t2, t3), qvbench::Ms(t3, t4), qvbench::Ms(t5, t6), PeakKb());
  }
  return 0;
}
