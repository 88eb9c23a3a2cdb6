// Typography check benchmark: ProcessSegment over the segments of a generated XLIFF file
// (read and classified outside the figures), against a plain loop over the same segments;
// best of five alternating rounds. Every switch of the check's own checks on, the German
// tables, a slash exclusion file, automatic correction on, a counting error list.
//   typo_bench FILE EXCLUDEFILE
// Prints segments/s of both, the time ratio, the findings and replacements of one round.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>
#include <win32/wstring.h>
#include "lang/multilang.h"
#include "objects/alloc.h"
#include "plugin.h"
#include "segments.h"
#include "support/countinglist.h"
#include "support/timing.h"
#include "texts.h"

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: typo_bench FILE EXCLUDEFILE\n");
    return 2;
  }
  qvbench::CLanguagePair languages(1033, 1031);
  if (!languages.Ok()) {
    std::fprintf(stderr, "no language module\n");
    return 1;
  }
  TypoTexts().Bind(LoadLibraryW(u"QVTypeCheck.dll"));
  auto *heap = new iMallocHeap;
  std::vector<qvbench::Segment> segments;
  if (!qvbench::ReadSegments(qv::FromUtf8(argv[1]), languages.source, languages.target, heap, segments)) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }

  auto *check = new iQVPlugIn;
  TYPO_SETTINGS &s = check->Settings();
  s.spaceAtBeginning = s.spaceAtEnd = s.multipleSpaces = s.utAsNoSpaces = 1;
  s.slash = s.slashNumbers = s.slashCharsBeforeAfter = 1;
  s.slashCharsBefore = 2;
  s.slashExcludeList = qv::FromUtf8(argv[2]);
  s.spaceBeforeTags = s.spaceAfterTags = s.tabNumber = s.capitalization = s.validChars = 1;
  s.automaticCorrect = 1;
  auto *list = new qvbench::CCountingList;
  check->BeginRun(list, nullptr);
  check->SetLanguages(languages.source, languages.target);
  check->BeginFile(list, nullptr);
  std::printf("segments %zu, exclusion entries %zu\n", segments.size(), check->Exclusions().size());

  double bestCheck = 1e30, bestLoop = 1e30;
  size_t findings = 0, replacements = 0;
  unsigned long long sum = 0;
  for (int round = 0; round < 5; ++round) {
    list->count = list->replacements = 0;
    double ms = qvbench::TimeMs([&] {
      for (qvbench::Segment &seg : segments) check->ProcessSegment(&seg.data);
    });
    bestCheck = std::min(bestCheck, ms);
    findings = list->count;
    replacements = list->replacements;
    bestLoop = std::min(bestLoop, qvbench::TimeMs([&] { sum += qvbench::PlainLoop(segments); }));
  }
  double count = static_cast<double>(segments.size());
  std::printf("typo      %9.2f ms %12.0f segments/s  findings %zu, replacements %zu\n", bestCheck,
              count / (bestCheck / 1000), findings, replacements);
  std::printf("loop      %9.2f ms %12.0f segments/s  (%llu)\n", bestLoop, count / (bestLoop / 1000), sum & 0xFF);
  std::printf("ratio check / loop: %.1f\n", bestCheck / bestLoop);
  check->EndFile(nullptr);
  check->EndRun(nullptr);
  check->Release();
  list->Release();
  heap->Release();
  return 0;
}
