// Typography check benchmark: ProcessSegment over the segments of a generated XLIFF file
// (read and classified outside the figures), against a plain loop over the same segments;
// best of five alternating rounds, in two configurations: the checks of spaces, tabs,
// capitals, tags, characters and slashes with the German tables, and every switch (pair
// checks, dash check) with the French tables. A slash exclusion file, automatic
// correction on, a counting error list.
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

  // One configuration: its settings, the language pair whose tables it reads and the
  // segments read with that pair; five alternating rounds against the plain loop.
  auto run = [&](const char *name, LCID targetLcid, void (*setup)(TYPO_SETTINGS &)) {
    qvbench::CLanguagePair pair(1033, targetLcid);
    std::vector<qvbench::Segment> own;
    if (!qvbench::ReadSegments(qv::FromUtf8(argv[1]), pair.source, pair.target, heap, own)) {
      std::fprintf(stderr, "cannot open %s\n", argv[1]);
      return;
    }
    auto *check = new iQVPlugIn;
    TYPO_SETTINGS &s = check->Settings();
    s.spaceAtBeginning = s.spaceAtEnd = s.multipleSpaces = s.utAsNoSpaces = 1;
    s.slash = s.slashNumbers = s.slashCharsBeforeAfter = 1;
    s.slashCharsBefore = 2;
    s.slashExcludeList = qv::FromUtf8(argv[2]);
    s.spaceBeforeTags = s.spaceAfterTags = s.tabNumber = s.capitalization = s.validChars = 1;
    s.automaticCorrect = 1;
    setup(s);
    auto *list = new qvbench::CCountingList;
    check->BeginRun(list, nullptr);
    check->SetLanguages(pair.source, pair.target);
    check->BeginFile(list, nullptr);
    std::printf("%s: segments %zu, exclusion entries %zu\n", name, own.size(), check->Exclusions().size());
    double bestCheck = 1e30, bestLoop = 1e30;
    size_t findings = 0, replacements = 0;
    unsigned long long sum = 0;
    for (int round = 0; round < 5; ++round) {
      list->count = list->replacements = 0;
      double ms = qvbench::TimeMs([&] {
        for (qvbench::Segment &seg : own) check->ProcessSegment(&seg.data);
      });
      bestCheck = std::min(bestCheck, ms);
      findings = list->count;
      replacements = list->replacements;
      bestLoop = std::min(bestLoop, qvbench::TimeMs([&] { sum += qvbench::PlainLoop(own); }));
    }
    double count = static_cast<double>(own.size());
    std::printf("typo      %9.2f ms %12.0f segments/s  findings %zu, replacements %zu\n", bestCheck,
                count / (bestCheck / 1000), findings, replacements);
    std::printf("loop      %9.2f ms %12.0f segments/s  (%llu)\n", bestLoop, count / (bestLoop / 1000), sum & 0xFF);
    std::printf("ratio check / loop: %.1f\n", bestCheck / bestLoop);
    check->EndFile(nullptr);
    check->EndRun(nullptr);
    check->Release();
    list->Release();
  };
  // The checks of spaces, tabs, capitals, tags, characters and slashes alone, German tables.
  run("own checks, de-DE", 1031, [](TYPO_SETTINGS &s) {
    s.punctuation = s.quotation = s.parentheses = s.apostrophe = s.dash = 0;
  });
  // Every switch: the pair checks with spacing format 3, show found and show missing, and
  // the dash check; French tables.
  run("every switch, fr-FR", 1036, [](TYPO_SETTINGS &s) {
    s.punctuation = s.quotation = s.parentheses = s.apostrophe = s.dash = s.doublePunct = 1;
    s.punctuationFormat = s.parenthesesFormat = s.quotationSpacing = s.apostropheSpacing = 3;
    s.parenthesesShowFound = s.parenthesesShowMissing = 1;
  });
  heap->Release();
  return 0;
}
