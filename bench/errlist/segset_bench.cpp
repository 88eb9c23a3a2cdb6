// Segment set benchmark: the segments of one error group (one document) added to the set
// the error list's segment views draw, as selecting a finding of a large group does.
//   segset_bench SEGMENTS
// Prints: segments add_ms items peak_rss_kb
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include "objects/alloc.h"
#include "segarray.h"
#include "support/timing.h"

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s SEGMENTS\n", argv[0]);
    return 1;
  }
  const UINT segments = static_cast<UINT>(std::atol(argv[1]));
  iMallocHeap *heap = new iMallocHeap;
  UINT items = 0;
  double ms = 0;
  {
    CSegmentArray set(heap);
    set.SetComputeDifferences(false);
    ms = qvbench::TimeMs([&] {
      for (UINT i = 0; i < segments; ++i) {
        SEGMENT_DATA data{};
        data.size = sizeof(data);
        data.index = i;
        data.source = u"the the source words";
        data.sourceLength = 20;
        data.target = u"die die Zielwörter";
        data.targetLength = 18;
        ERROR_INFO info{};
        info.size = sizeof(info);
        info.flags = ERRINFO_SOURCEFILE;
        info.sourceFile = u"/jobs/document.xlf";
        set.AddSegment(&data, &info);
      }
    });
    items = set.Count();
  }
  heap->Release();
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  std::printf("%u %.1f %u %ld\n", segments, ms, items, u.ru_maxrss);
  return items == segments ? 0 : 1;
}
