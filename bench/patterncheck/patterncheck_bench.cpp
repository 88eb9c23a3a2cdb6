// Pattern-check benchmark: the check run's generated XLIFF file read and classified once
// (outside the figures); then the pattern check's ProcessSegment over every segment with
// a 30-row table (20 expressions of the regular-expression benchmark as pairing rows on
// both sides, 10 plain case-insensitive words-only rows) into a counting error list,
// timed against a reference that only finds every match of the same rows: the compiled
// expressions through IRegexParser::Find, the plain words by a search on copies of the
// texts upper-cased once per segment. Best of five alternating rounds.
//   patterncheck_bench FILE
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>
#include <win32/nls.h>
#include <win32/wstring.h>
#include "engine.h"
#include "lang/multilang.h"
#include "objects/alloc.h"
#include "segments.h"
#include "support/countinglist.h"
#include "support/timing.h"
#include "texts.h"

namespace {

// Each expression becomes one row with the same pattern on the source and target side, and the
// reference compiles the same list once per language, so both runs look for the same things.
const char16_t *const kExpressions[] = {
    u"\\d+",
    u"\\d{1,3}(?:,\\d{3})+(?:\\.\\d+)?",
    u"\\d{1,3}(?:\\.\\d{3})+(?:,\\d+)?",
    u"\\d+[.,]\\d+",
    u"\\d+\\s?%",
    u"\\b(\\w+)\\s+\\1\\b",
    u"\\s+[.,;:!?]",
    u"[,;:](?=\\w)",
    u"\\x20{2,}",
    u"<[^>]+>",
    u"<\\/?b>",
    u"<ph\\s+id=\"\\d+\"\\s*\\/>",
    u"\\{\\d+\\}",
    u"%[sd]",
    u"https?:\\/\\/[\\w.-]+(?:\\/[\\w.\\/%-]*)?",
    u"www\\.[\\w-]+\\.[a-z]{2,}",
    u"[\\w.+-]+@[\\w-]+\\.[\\w.-]+",
    u"\\d{1,2}\\.\\d{1,2}\\.\\d{4}",
    u"\\d{4}-\\d{2}-\\d{2}",
    u"\\b[Ff]iles?\\b",
};
// Column 0 is the source word and column 1 the target word. The reference picks the column by its
// side index (0 source, 1 target), so this order has to stay.
const char16_t *const kWords[][2] = {
    {u"file", u"Datei"},   {u"check", u"Prüfung"}, {u"segment", u"Segment"}, {u"text", u"Text"},
    {u"user", u"Benutzer"}, {u"value", u"Wert"},    {u"error", u"Fehler"},     {u"list", u"Liste"},
    {u"this", u"diese"},    {u"with", u"mit"},
};

// Gives the plug-in base fixed answers for the IUnknown methods. The object lives on main's stack,
// so the counts are constants and Release never deletes anything.
class CEngine final : public bRegexPlugin {
 public:
  // The comma expression clears the out pointer first and then yields E_NOINTERFACE. A caller
  // never sees a stale pointer, but ppv must not be null.
  HRESULT QueryInterface(REFIID, void **ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
};

// Both sides of a row get the same flags, so a row is either an expression on both sides or a
// plain word on both.
void AddRow(CExpressionData &rows, const char16_t *src, const char16_t *dst, DWORD sideFlags) {
  CExpressionEdit edit;
  edit.SetSource(src);
  edit.SetTarget(dst);
  edit.SetName(u"row");
  edit.SetSourceFlags(sideFlags);
  edit.SetTargetFlags(sideFlags);
  rows.AddRow(edit);
}

// True as soon as one of the two bits is set; the other class bits play no part.
bool IsWordClass(DWORD w) { return (w & (0x4 | 0x40000)) != 0; }

// Whole-word occurrences of the upper-cased word in the upper-cased text.
size_t CountWords(const std::u16string &upper, const DWORD *classes, const std::u16string &word) {
  // The class words belong to the text before upper-casing, so the indexes only fit because
  // upper-casing keeps the length. In "TEXT TEXTS" the word TEXT is found at 0 and at 5: the first
  // ends before a blank and counts, the second ends before the S and does not.
  size_t n = 0;
  for (size_t at = upper.find(word); at != std::u16string::npos; at = upper.find(word, at + 1)) {
    const size_t end = at + word.size();
    // The range tests come first, so classes is not read before the start or past the end of the
    // text. A text edge counts as a word boundary.
    if ((at == 0 || !IsWordClass(classes[at - 1])) && (end >= upper.size() || !IsWordClass(classes[end]))) ++n;
  }
  return n;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: patterncheck_bench FILE\n");
    return 2;
  }
  qvbench::CLanguagePair languages(1033, 1031);
  if (!languages.Ok()) {
    std::fprintf(stderr, "no language module\n");
    return 1;
  }
  IParseTable *english = languages.source, *german = languages.target;
  PatternTexts().Bind(LoadLibraryW(u"QVPatternCheck.dll"));
  auto *heap = new iMallocHeap;
  std::vector<qvbench::Segment> segments;
  if (!qvbench::ReadSegments(qv::FromUtf8(argv[1]), english, german, heap, segments)) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  // Kept as a double so that the rates below are not cut to whole numbers.
  const double count = static_cast<double>(segments.size());
  std::printf("segments %zu, rows %zu expressions + %zu words\n", segments.size(), std::size(kExpressions),
              std::size(kWords));

  // The reference: every match of the same rows.
  IRegexParser *parsers[2] = {nullptr, nullptr};
  english->QueryInterface(IID_IRegexParser, reinterpret_cast<void **>(&parsers[0]));
  german->QueryInterface(IID_IRegexParser, reinterpret_cast<void **>(&parsers[1]));
  std::vector<IRegexCode *> codes[2];
  for (int side = 0; side < 2; ++side)
    for (const char16_t *e : kExpressions) {
      // An expression that does not compile leaves code null. The null is stored all the same, and
      // both the search and the clean-up test for it.
      IRegexCode *code = nullptr;
      REGEX_ERROR error{};
      parsers[side]->Compile(e, &code, &error);
      codes[side].push_back(code);
    }
  std::vector<std::u16string> upperWords[2];
  for (const auto &w : kWords)
    for (int side = 0; side < 2; ++side) {
      // The words are upper-cased once, before the clock runs. Only the upper-casing of the texts
      // is part of the reference's time.
      std::u16string u = w[side];
      CharUpperBuffW(u.data(), static_cast<DWORD>(u.size()));
      upperWords[side].push_back(u);
    }
  size_t referenceMatches = 0;
  auto reference = [&]() {
    return qvbench::TimeMs([&] {
      // Reset in each round, so the printed count is that of one round and not the sum of five.
      referenceMatches = 0;
      std::u16string upper;
      for (const qvbench::Segment &seg : segments) {
        for (int side = 0; side < 2; ++side) {
          const WCHAR *text = side ? seg.data.target : seg.data.source;
          const DWORD *classes = side ? seg.data.targetClasses : seg.data.sourceClasses;
          const ULONG length = side ? seg.data.targetLength : seg.data.sourceLength;
          for (IRegexCode *code : codes[side]) {
            if (!code) continue;
            ULONG from = 0, ms = 0, me = 0;
            // For \d+ in "12 7" the matches are 0-2 and 3-4, and the search resumes at 2 and then
            // at 4, the length, where nothing is left. An empty match moves on by one unit;
            // without that the loop would stay in place.
            while (from <= length && parsers[side]->Find(code, text, classes, length, from, &ms, &me) == S_OK) {
              ++referenceMatches;
              from = me > ms ? me : ms + 1;
            }
          }
          // The one string is reused for all texts, which saves an allocation per segment once it
          // has grown to the longest.
          upper.assign(text, length);
          if (length) CharUpperBuffW(upper.data(), length);
          for (const std::u16string &w : upperWords[side]) referenceMatches += CountWords(upper, classes, w);
        }
      }
    });
  };

  CEngine engine;
  // The table is filled once and serves all rounds; filling it is not timed.
  for (const char16_t *e : kExpressions) AddRow(engine.Rows(), e, e, REXSIDE_REGEX);
  for (const auto &w : kWords) AddRow(engine.Rows(), w[0], w[1], REXSIDE_WORDS);
  size_t findings = 0;
  auto engineRun = [&]() {
    // A new list per round starts its count at zero. The count has to be read before Release.
    auto *list = new qvbench::CCountingList;
    engine.BeginRun(list, nullptr);
    engine.SetLanguages(english, german);
    engine.BeginFile(list, nullptr);
    // Only the loop over the segments is timed. The calls that open and close the run and the file
    // stay outside the figure.
    const double ms = qvbench::TimeMs([&] {
      for (qvbench::Segment &seg : segments) engine.ProcessSegment(&seg.data);
    });
    engine.EndFile(nullptr);
    engine.EndRun(nullptr);
    findings = list->count;
    list->Release();
    return ms;
  };

  // Starts above any real time, so the first round always replaces it.
  double best = 1e30, bestReference = 1e30;
  for (int round = 0; round < 5; ++round) {
    bestReference = std::min(bestReference, reference());
    best = std::min(best, engineRun());
  }
  // The times are in milliseconds: 20,000 segments in 500 ms print as 40,000 segments/s.
  std::printf("reference %9.2f ms %12.0f segments/s  matches %zu\n", bestReference, count / (bestReference / 1000),
              referenceMatches);
  std::printf("check     %9.2f ms %12.0f segments/s  findings %zu  ratio to reference %.2f\n", best,
              count / (best / 1000), findings, best / bestReference);
  // Gives back the codes, null entries skipped, and then the parser reference that QueryInterface
  // handed out for that side.
  for (int side = 0; side < 2; ++side) {
    for (IRegexCode *code : codes[side])
      if (code) code->Release();
    parsers[side]->Release();
  }
  heap->Release();
  return 0;
}
