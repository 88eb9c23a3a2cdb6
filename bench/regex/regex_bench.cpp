// Benchmark: 40 typical QA patterns, each finding every match in 100,000 generated segments
// through a language object's IRegexParser, against PCRE2 (16-bit, Unicode classes, no JIT)
// running the same patterns over the same texts in the same run; best of three rounds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
// Has to stand before pcre2.h is included: the header uses it to map the generic names, such as
// pcre2_match, to their 16-bit functions.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>
#include "objects/alloc.h"
#include "parsetable.h"
#include "../language/german_parser.h"

namespace {

using qvbench::GermanParser;
using qvbench::TimeMs;

// Both engines read these alike: no case-insensitive mode (the letters are bracketed),
// slashes escaped (a doubled slash starts a comment in the engine's syntax).
const char16_t *const kPatterns[] = {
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
    u"\\d{1,2}\\/\\d{1,2}\\/\\d{2,4}",
    u"\\b(?:Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)[a-z]*\\.? \\d{1,2}",
    u"\\b[Ff]iles?\\b",
    u"\\b[Ss][Ee][Tt][Tt][Ii][Nn][Gg][Ss]\\b",
    u"\\b[\\x{dc}\\x{fc}]bersetzung(?:en)?\\b",
    u"\\b[Qq]ualit(?:y|\\x{e4}t)\\b",
    u"\\b[A-Z]{2,}\\b",
    u"\\b\\p{Lu}\\w*",
    u"[[:upper:]][[:lower:]]+",
    u"\\w+ing\\b",
    u"\\b\\w{12,}\\b",
    u"[^\\x00-\\x7F]+",
    u"\\s$",
    u"^\\s",
    u"\\.{3}|\\x{2026}",
    u"[\"\\x{201e}\\x{201c}\\x{201d}]",
    u"\\(\\s|\\s\\)",
    u"\\d\\s*(?:EUR|USD|\\x{20ac}|\\$)",
    u"(?<=\\d)\\s(?=%)",
    u"\\b(?:the|a|an) (?:the|a|an)\\b",
    u"[A-Za-z]+\\d+[A-Za-z\\d]*",
};

// The engine writes \x{..} as \u....; everything else is the same text.
std::u16string EngineForm(const std::u16string &pattern) {
  std::u16string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern.compare(i, 3, u"\\x{") == 0) {
      size_t close = pattern.find(u'}', i);
      std::u16string digits = pattern.substr(i + 3, close - i - 3);
      out += u"\\u" + std::u16string(4 - digits.size(), u'0') + digits;
      // Set to the closing brace; the loop's own step then goes past it.
      i = close;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

// Deterministic segments, so that runs compare.
std::vector<std::u16string> MakeSegments(size_t count) {
  static const char16_t *const kWords[] = {
      u"Einstellungen", u"configuration", u"Übersetzung", u"quality", u"the", u"file", u"Files", u"settings",
      u"Settings", u"Prüfung", u"naïve", u"straße", u"loading", u"Qualität", u"and", u"a", u"an", u"Datei",
      u"Internationalisation", u"UI", u"XML", u"Verarbeitung", u"running", u"segment", u"translation",
      u"Zeichenkette", u"Mar", u"Dec", u"ABC123", u"v2", u"of", u"to", u"in", u"is", u"for"};
  // Numbers, dates, tags, addresses and quotes that give the patterns something to find:
  // 12.03.2024, for example, is there for the date pattern with dots.
  static const char16_t *const kInserts[] = {
      u"1,234,567.89", u"1.234.567,89", u"12,5", u"3.14", u"42", u"17 %", u"12.03.2024", u"2024-03-12",
      u"03/12/2024", u"<b>", u"</b>", u"<ph id=\"7\"/>", u"{1}", u"%s", u"http://example.org/docs/a.html",
      u"https://www.example.com", u"www.quorvix-test.de", u"info@example.com", u"a.b+c@mail-host.org",
      u"99 EUR", u"12 €", u"…", u"...", u"„quoted“", u"\"x\"", u"( x )"};
  // The blank is listed four times, so it is picked in about four of ten cases. The blank before a
  // comma and the double blank feed the patterns for misplaced and repeated spaces.
  static const char16_t *const kGlue[] = {u" ", u" ", u" ", u" ", u", ", u". ", u" , ", u"  ", u": ", u"; "};
  // A fixed start value and unsigned arithmetic, which wraps in a defined way, give the same texts
  // on each run and platform.
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    // Takes bits 16 to 30, a value from 0 to 32767, because the low bits of such a generator
    // repeat after short periods.
    return (seed >> 16) & 0x7FFF;
  };
  std::vector<std::u16string> segments;
  segments.reserve(count);
  for (size_t s = 0; s < count; ++s) {
    std::u16string text;
    // About one segment in 20 starts with a blank, for the pattern ^\s.
    if (next() % 20 == 0) text += u" ";
    // Gives 5 to 18 words.
    size_t words = 5 + next() % 14;
    for (size_t w = 0; w < words; ++w) {
      unsigned pick = next() % 10;
      // Picks 0 and 1 of ten choose an insert, so about a fifth of the words are numbers, tags and
      // the like. Only the chosen branch draws from the generator.
      const char16_t *word = pick < 2 ? kInserts[next() % std::size(kInserts)] : kWords[next() % std::size(kWords)];
      text += word;
      if (next() % 40 == 0) (text += u" ") += word;  // a doubled word
      if (w + 1 < words) text += kGlue[next() % std::size(kGlue)];
    }
    // A quarter of the segments end in a full stop. A tenth of the others, about 7.5% of all, end
    // in a full stop and a blank, which \s$ can find; the rest end without a mark.
    text += next() % 4 == 0 ? u"." : next() % 10 == 0 ? u". " : u"";
    segments.push_back(std::move(text));
  }
  return segments;
}


// The two vectors run in parallel: words[i] classifies segments[i], so they must be filled in the
// same order.
struct Texts {
  std::vector<std::u16string> segments;
  std::vector<std::vector<DWORD>> words;  // class words of each segment
};

// Finds non-overlapping matches from left to right. The start may equal the length, so that a
// match at the very end is tried too, and an empty match advances by one unit so that the loop
// ends.
size_t EngineFindAll(IRegexParser *regex, IRegexCode *code, const Texts &texts) {
  size_t found = 0;
  for (size_t i = 0; i < texts.segments.size(); ++i) {
    const std::u16string &s = texts.segments[i];
    ULONG n = static_cast<ULONG>(s.size()), start = 0, ms = 0, me = 0;
    while (start <= n && regex->Find(code, s.c_str(), texts.words[i].data(), n, start, &ms, &me) == S_OK) {
      ++found;
      start = me > ms ? me : ms + 1;
    }
  }
  return found;
}

// Steps exactly as EngineFindAll does, so the counts can be compared. The whole text is passed
// with a start offset rather than a shortened one, so that \b, ^ and lookbehinds still see what
// comes before.
size_t PcreFindAll(const pcre2_code *code, pcre2_match_data *match, const Texts &texts) {
  size_t found = 0;
  for (const std::u16string &s : texts.segments) {
    auto subject = reinterpret_cast<PCRE2_SPTR>(s.c_str());
    PCRE2_SIZE n = s.size(), start = 0;
    // PCRE2_NO_UTF_CHECK leaves out the validity test that would otherwise be made on each call;
    // it requires well-formed UTF-16. A positive result is a match, a negative one means no match
    // or an error.
    while (start <= n && pcre2_match(code, subject, n, start, PCRE2_NO_UTF_CHECK, match, nullptr) > 0) {
      ++found;
      PCRE2_SIZE *at = pcre2_get_ovector_pointer(match);
      start = at[1] > at[0] ? at[1] : at[0] + 1;
    }
  }
  return found;
}

// The start value 1e300 also marks a pattern that was not run; the printing loop skips such rows.
struct Row {
  double engine = 1e300, pcre = 1e300;
  size_t engineFound = 0, pcreFound = 0;
};

}  // namespace

int main(int argc, char **argv) {
  size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
  int only = argc > 2 ? std::atoi(argv[2]) : -1;  // one pattern, numbered from 1
  Texts texts;
  texts.segments = MakeSegments(count);
  iParseTable *parser = GermanParser();
  iMallocHeap *heap = new iMallocHeap;
  size_t units = 0;
  // Both engines share the texts, but only the language engine needs class words. They are made
  // once here and their time is shown apart from the comparison.
  double classify = TimeMs([&] {
    for (const auto &s : texts.segments) {
      std::vector<DWORD> words(s.size() + 2);  // ClassifyText adds the end and the union word
      DWORD *out = words.data();
      ULONG n = 0;
      parser->ClassifyText(s.c_str(), static_cast<int>(s.size()), heap, &out, &n);
      texts.words.push_back(std::move(words));
      units += s.size();
    }
  });
  IRegexParser *regex = nullptr;
  parser->QueryInterface(IID_IRegexParser, reinterpret_cast<void **>(&regex));

  size_t patternCount = std::size(kPatterns);
  std::vector<IRegexCode *> codes(patternCount, nullptr);
  std::vector<pcre2_code *> pcres(patternCount, nullptr);
  for (size_t p = 0; p < patternCount; ++p) {
    std::u16string ours = EngineForm(kPatterns[p]);
    // A pattern that fails on either side is reported and keeps a null entry. The timing loop then
    // leaves it out for both engines, so the totals compare the same patterns.
    if (regex->Compile(ours.c_str(), &codes[p], nullptr) != S_OK) std::fprintf(stderr, "pattern %zu: no code\n", p + 1);
    int error = 0;
    PCRE2_SIZE offset = 0;
    // PCRE2_UCP makes \w, \d and \b follow Unicode properties instead of ASCII.
    // PCRE2_DOLLAR_ENDONLY lets $ match only at the very end, not before a final newline.
    pcres[p] = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kPatterns[p]), PCRE2_ZERO_TERMINATED,
                             PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY, &error, &offset, nullptr);
    if (!pcres[p]) std::fprintf(stderr, "pattern %zu: PCRE2 error %d at %zu\n", p + 1, error, static_cast<size_t>(offset));
  }
  // One block with room for 32 offset pairs, the whole match and up to 31 groups, serves all
  // patterns.
  pcre2_match_data *match = pcre2_match_data_create(32, nullptr);

  std::vector<Row> rows(patternCount);
  // The rounds are the outer loop, so the three timings of a pattern lie apart and a short
  // disturbance does not hit them all.
  for (int round = 0; round < 3; ++round) {
    for (size_t p = 0; p < patternCount; ++p) {
      // With 3 as the second argument only index 2 runs. Zero or a negative number runs all
      // patterns.
      if ((only > 0 && p + 1 != static_cast<size_t>(only)) || !codes[p] || !pcres[p]) continue;
      Row &row = rows[p];
      row.engine = std::min(row.engine, TimeMs([&] { row.engineFound = EngineFindAll(regex, codes[p], texts); }));
      row.pcre = std::min(row.pcre, TimeMs([&] { row.pcreFound = PcreFindAll(pcres[p], match, texts); }));
    }
  }

  std::printf("segments %zu, code units %zu, class words %.1f ms (once, not in the figures)\n", count, units,
              classify);
  std::printf("%3s %-44s %10s %10s %6s %9s %9s\n", "#", "pattern", "engine ms", "PCRE2 ms", "ratio", "found",
              "PCRE2");
  double engineTotal = 0, pcreTotal = 0;
  for (size_t p = 0; p < patternCount; ++p) {
    const Row &row = rows[p];
    if (row.engine >= 1e300) continue;
    engineTotal += row.engine;
    pcreTotal += row.pcre;
    // Each unit is narrowed to a char, which is right only while the patterns are plain ASCII;
    // other letters are therefore written as \x{..}.
    std::u16string name(kPatterns[p]);
    std::string shown(name.begin(), name.end());
    // 41 characters and three dots fill the column of 44.
    if (shown.size() > 44) shown = shown.substr(0, 41) + "...";
    std::printf("%3zu %-44s %10.1f %10.1f %6.2f %9zu %9zu%s\n", p + 1, shown.c_str(), row.engine, row.pcre,
                row.engine / row.pcre, row.engineFound, row.pcreFound, row.engineFound != row.pcreFound ? " *" : "");
  }
  // This is the ratio of the sums, not the mean of the row ratios, so slow patterns weigh more.
  std::printf("total: engine %.1f ms, PCRE2 %.1f ms, ratio %.2f (goal: at most 2)\n", engineTotal, pcreTotal,
              engineTotal / pcreTotal);
  std::printf("* the match counts differ where the language's class words and Unicode's classes disagree\n");

  pcre2_match_data_free(match);
  for (pcre2_code *code : pcres) pcre2_code_free(code);
  for (IRegexCode *code : codes)
    if (code) code->Release();
  regex->Release();
  heap->Release();
  parser->Release();
  return 0;
}
