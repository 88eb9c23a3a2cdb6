// Consistency benchmark: a generated XLIFF file with repeated, re-translated and
// one-word-different sources, read and classified once (outside the figures); then the
// target-language engine's ProcessSegment over every segment plus its evaluation at
// EndRun (whole run, counting error list) timed against a reference that groups the same
// segments by their exact source text in a hash map and counts the groups whose targets
// differ. Best of five alternating rounds (wall and thread processor time), identical
// sources only and with the similar-source pass.
//   uniform_bench FILE [identical]   (identical: without the similar-source pass)
#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>
#include <win32/wstring.h>
#include "both.h"
#include "lang/multilang.h"
#include "objects/alloc.h"
#include "support/countinglist.h"
#include "support/timing.h"
#include "segments.h"
#include "texts.h"

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: uniform_bench FILE\n");
    return 2;
  }
  qvbench::CLanguagePair languages(1033, 1031);
  if (!languages.Ok()) {
    std::fprintf(stderr, "no language module\n");
    return 1;
  }
  IParseTable *english = languages.source, *german = languages.target;
  UniformTexts().Bind(LoadLibraryW(u"QVUniformCheck.dll"));
  auto *heap = new iMallocHeap;
  std::vector<qvbench::Segment> segments;
  if (!qvbench::ReadSegments(qv::FromUtf8(argv[1]), english, german, heap, segments)) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  const double count = static_cast<double>(segments.size());
  std::printf("segments %zu\n", segments.size());

  // One timed pass of the reference: wall and thread processor time in milliseconds.
  size_t referenceGroups = 0;
  auto reference = [&](double &cpu) {
    const double cpuStart = qvbench::ThreadCpuSeconds();
    const double ms = qvbench::TimeMs([&] {
      std::unordered_map<std::u16string, std::pair<const std::u16string *, bool>> groups;
      groups.reserve(segments.size());
      for (const qvbench::Segment &seg : segments) {
        auto [it, fresh] = groups.try_emplace(seg.source, &seg.target, false);
        if (!fresh && *it->second.first != seg.target) it->second.second = true;
      }
      referenceGroups = 0;
      for (const auto &g : groups) referenceGroups += g.second.second;
    });
    cpu = (qvbench::ThreadCpuSeconds() - cpuStart) * 1e3;
    return ms;
  };
  // One timed pass of the engine over every segment plus its evaluation at the end of the
  // run; the collecting part goes to `collect`.
  size_t findings = 0;
  auto engineRun = [&](iQVPlugInNormal *engine, double &cpu, double &collect) {
    auto *list = new qvbench::CCountingList;
    engine->BeginRun(list, nullptr);
    engine->BeginFile(list, nullptr);
    engine->SetLanguages(english, german);
    const double cpuStart = qvbench::ThreadCpuSeconds();
    const double ms = qvbench::TimeMs([&] {
      collect = qvbench::TimeMs([&] {
        for (qvbench::Segment &seg : segments) engine->ProcessSegment(&seg.data);
      });
      engine->EndFile(nullptr);
      engine->EndRun(nullptr);
    });
    cpu = (qvbench::ThreadCpuSeconds() - cpuStart) * 1e3;
    findings = list->count;
    list->Release();
    return ms;
  };

  const bool identicalOnly = argc > 2 && std::string(argv[2]) == "identical";
  for (DWORD partial : {0u, static_cast<DWORD>(UNIOPT_PARTIAL)}) {
    if (partial && identicalOnly) break;
    auto *engine = new iQVPlugInNormal;
    CONSISTENCY_SETTINGS s;
    s.options = UNIOPT_WHOLE_RUN | UNIOPT_CORRECT | partial;
    engine->ApplySettings(s);
    double best = 1e30, bestCpu = 1e30, bestCollect = 1e30, bestReference = 1e30, bestReferenceCpu = 1e30;
    // Alternating rounds, so that both sides meet the same load.
    for (int round = 0; round < 5; ++round) {
      double cpu = 0, collect = 0;
      bestReference = std::min(bestReference, reference(cpu));
      bestReferenceCpu = std::min(bestReferenceCpu, cpu);
      best = std::min(best, engineRun(engine, cpu, collect));
      bestCpu = std::min(bestCpu, cpu);
      bestCollect = std::min(bestCollect, collect);
    }
    if (!partial)
      std::printf("reference %9.2f ms %12.0f segments/s  inconsistent groups %zu  (processor %.2f ms)\n",
                  bestReference, count / (bestReference / 1000), referenceGroups, bestReferenceCpu);
    std::printf(
        "%-9s %9.2f ms %12.0f segments/s  findings %zu  ratio to reference %.1f  (collecting %.2f ms; "
        "processor %.2f ms, ratio %.1f)\n",
        partial ? "similar" : "identical", best, count / (best / 1000), findings, best / bestReference, bestCollect,
        bestCpu, bestCpu / bestReferenceCpu);
    static_cast<IPlugIn *>(engine)->Release();
  }
  heap->Release();
  return 0;
}
