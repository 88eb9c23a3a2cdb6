// The typography checks of one segment: prohibited sequences, spaces at the ends,
// multiple spaces, tabs, capital letter, spaces beside tags, invalid characters, the
// slash check, the dash check and the pair checks of punctuation marks, quotation marks,
// parentheses and apostrophes.
#include <string>
#include <utility>
#include "format/printparam.h"
#include "lang/multilang.h"
#include "objects/words.h"
#include "plugin.h"
#include "texts.h"

namespace {
// Findings carry mapped positions, while the checks count in the filtered text. These helpers are
// used with the target's map too, so "Source" in the called methods does not mean the source
// segment.
int Start(const CFilteredText *map, UINT i) { return static_cast<int>(map->ToSourceStart(i)); }
int End(const CFilteredText *map, UINT i) { return static_cast<int>(map->ToSourceEnd(i)); }

// Bit 0x100 is treated as the digit bit throughout the checks, so a character carrying it is no
// letter here even when 0x4 is set.
bool IsLetterClass(DWORD word) { return (word & 0x4) && !(word & 0x100); }

// The runs of two or more blanks of the text with the given length, up to a position.
UINT CountBlankRuns(const WCHAR *text, UINT n, UINT upTo, UINT length) {
  UINT found = 0;
  for (UINT i = 0; i < n && i < upTo;) {
    if (!IsSpace(text[i])) {
      ++i;
      continue;
    }
    UINT end = i + 1;
    while (end < n && IsSpace(text[end])) ++end;
    // Only runs of exactly this length count, so a run of three is no match for two. The limit
    // upTo applies to where a run begins; the run itself is measured to its full end.
    if (end - i == length) ++found;
    i = end;
  }
  return found;
}

// The source writes quotation marks of a message format as doubled apostrophes
// ("''{0}''"): the pairs of them it holds.
UINT DoubledApostrophePairs(const WCHAR *text, UINT n) {
  UINT marks = 0;
  // The second apostrophe of a mark is skipped, so three in a row give one mark and four give two.
  // "''{0}''" holds two marks and thus one pair; an odd mark is dropped by the division.
  for (UINT i = 0; i + 1 < n; ++i)
    if (text[i] == u'\'' && text[i + 1] == u'\'') ++marks, ++i;
  return marks / 2;
}

// What a character beside a finding's text counts as when its situation is looked for in
// the source: the edge of the text, a letter or a digit of any kind, else the character.
DWORD SituationKind(const WCHAR *text, const DWORD *classes, UINT n, long i) {
  // The three special values lie above 0xFFFF and so cannot be mistaken for a UTF-16 character.
  // Without class words a neighbour is compared as the character itself.
  if (i < 0 || static_cast<UINT>(i) >= n) return 0x10000;
  const DWORD word = classes ? classes[i] : 0;
  if (word & 0x100) return 0x10002;
  if (IsLetterClass(word)) return 0x10001;
  return text[i];
}

// Whether text[a..b) with the kinds of its neighbours stands at position `at`.
bool SituationAt(const WCHAR *text, const DWORD *classes, UINT n, UINT at, const WCHAR *what, UINT length,
                 DWORD before, DWORD after) {
  if (at + length > n) return false;
  for (UINT k = 0; k < length; ++k)
    if (text[at + k] != what[k]) return false;
  // At position 0 the neighbour index is -1, which gives the edge value, so text at the edge
  // matches only text at the same edge.
  return SituationKind(text, classes, n, static_cast<long>(at) - 1) == before &&
         SituationKind(text, classes, n, static_cast<long>(at + length)) == after;
}
}  // namespace

// The one comparison with the source that every finding of the target's typography goes
// through: the target's characters a..b, with what stands on either side of them, stand
// in the source more often than in the target before a. The translation then keeps the
// source's layout there ("/100 , which", a formula's blanks, blanks where a code stood), and
// the source's writer, not the translator, chose it.
bool iQVPlugIn::StandsInSource(const SegmentCheckContext &context, UINT a, UINT b) const {
  const WCHAR *t = context.target, *s = context.source;
  const UINT n = context.targetLength, sn = context.sourceLength;
  // An empty range, one reaching past the target or an empty source gives false, and the caller's
  // finding then stands.
  if (a >= b || b > n || !sn) return false;
  const DWORD before = SituationKind(t, context.targetClasses, n, static_cast<long>(a) - 1);
  const DWORD after = SituationKind(t, context.targetClasses, n, static_cast<long>(b));
  UINT inTarget = 0, inSource = 0;
  // Counts the occurrences before a, so a source occurrence excuses one target occurrence. If the
  // source has the situation once, the first in the target is excused (1 against 0) and the second
  // is reported (1 against 1).
  for (UINT i = 0; i < a; ++i) inTarget += SituationAt(t, context.targetClasses, n, i, t + a, b - a, before, after);
  // Stops as soon as the source is ahead, since more hits would not change the answer.
  for (UINT i = 0; i + (b - a) <= sn && inSource <= inTarget; ++i)
    inSource += SituationAt(s, context.sourceClasses, sn, i, t + a, b - a, before, after);
  return inSource > inTarget;
}

// Findings are reported in the order of these calls. The prohibited sequences have no switch here.
// CheckPairs gets 0 for punctuation, 1 for quotation marks, 2 for parentheses and 3 for
// apostrophes, and refills the shared lists of occurrences and pairs on each call.
void iQVPlugIn::RunChecks(SegmentCheckContext &context) {
  const TYPO_SETTINGS &s = settings;
  ReportProhibited(context);
  if (s.punctuation) CheckPairs(context, 0);
  if (s.spaceAtEnd) CheckSpaceAtEnd(context);
  if (s.spaceAtBeginning) CheckSpaceAtBeginning(context);
  if (s.multipleSpaces) CheckMultipleSpaces(context);
  if (s.slash) CheckSlash(context);
  if (s.dash) CheckDashes(context);
  if (s.parentheses) CheckPairs(context, 2);
  if (s.quotation) CheckPairs(context, 1);
  if (s.apostrophe) CheckPairs(context, 3);
  if (s.tabNumber) CheckTabs(context);
  if (s.capitalization) CheckCapital(context);
  if (s.spaceBeforeTags || s.spaceAfterTags) CheckSpacesBesideTags(context);
  if (s.validChars) CheckInvalidCharacters(context);
}

void iQVPlugIn::ReportProhibited(const SegmentCheckContext &context) {
  if (!context.targetSequences) return;
  for (const CSegementSequence::SASF &item : context.targetSequences->Items()) {
    // Only sequences of this kind are findings. CollectOccurrences, in contrast, passes over
    // characters inside a sequence without looking at its kind.
    if (item.kind != 1) continue;
    if (StandsInSource(context, static_cast<UINT>(item.start), static_cast<UINT>(item.start + item.length))) continue;
    FINDING finding;
    finding.text = IDS_DOUBLE_PUNCT;
    finding.value = u"prohibited";
    finding.targetRange = true;
    finding.targetStart = Start(context.targetMap, static_cast<UINT>(item.start));
    finding.targetEnd = End(context.targetMap, static_cast<UINT>(item.start + item.length));
    Report(context, finding);
  }
}

void iQVPlugIn::CheckSpaceAtEnd(const SegmentCheckContext &context) {
  UINT n = context.targetLength;
  if (!n || !IsWhiteSpace(context.target[n - 1])) return;
  // Widens the range to the whole run of white space at the end, so one finding and one
  // replacement cover it. In a target of nothing but white space the run begins at 0.
  UINT first = n;
  while (first > 0 && IsWhiteSpace(context.target[first - 1])) --first;
  if (StandsInSource(context, first, n)) return;
  FINDING finding;
  finding.text = IDS_SPACE_END;
  finding.code = true;
  finding.checkCode = 1;
  finding.targetRange = true;
  finding.targetStart = Start(context.targetMap, first);
  finding.targetEnd = End(context.targetMap, n);
  Report(context, finding);
  ProposeReplacement(context, finding.targetStart, finding.targetEnd, u"", 0);
}

void iQVPlugIn::CheckSpaceAtBeginning(const SegmentCheckContext &context) {
  // A source that itself begins with white space switches the check off, whatever the target's run
  // looks like.
  if (context.sourceLength && IsWhiteSpace(context.source[0])) return;
  UINT n = context.targetLength;
  if (!n || !IsWhiteSpace(context.target[0])) return;
  UINT i = 0;
  while (i < n && IsWhiteSpace(context.target[i])) ++i;
  FINDING finding;
  finding.text = IDS_SPACE_BEGIN;
  finding.code = true;
  finding.checkCode = 2;
  finding.sourceRange = true;
  finding.sourceStart = Start(context.sourceMap, 0);
  finding.sourceEnd = End(context.sourceMap, 0);
  finding.targetRange = true;
  finding.targetStart = Start(context.targetMap, 0);
  finding.targetEnd = End(context.targetMap, i);
  Report(context, finding);
  // The replacement covers the whole target, not only the leading blanks: it is the text from i to
  // the end. For a target of white space alone that text is empty.
  ProposeReplacement(context, finding.targetStart, End(context.targetMap, n), context.target + i, n - i);
}

void iQVPlugIn::CheckMultipleSpaces(const SegmentCheckContext &context) {
  const WCHAR *t = context.target;
  UINT n = context.targetLength;
  UINT j = 0;
  while (j < n) {
    if (!IsSpace(t[j])) {
      ++j;
      continue;
    }
    UINT l = j + 1;
    while (l < n && IsSpace(t[l])) {
      // With this setting, a blank whose class word has one of these bits ends the run and begins
      // the next one. The first blank of a run is not tested, so each pass moves on by at least
      // one character.
      if (settings.utAsNoSpaces && (context.TargetClass(l) & 0x60000)) break;
      ++l;
    }
    // A run of blanks the source holds as well (as often up to here) is kept from it.
    if (l - j >= 2 && CountBlankRuns(context.source, context.sourceLength, context.sourceLength, l - j) >
                          CountBlankRuns(t, n, j, l - j)) {
      j = l;
      continue;
    }
    if (l - j >= 2 && !StandsInSource(context, j, l)) {
      // Writes the run's length in decimal. The digits come out last first and are then turned
      // round: 12 gives "21", then "12". Sixteen places are enough for a 32-bit number and its
      // terminator.
      WCHAR value[16];
      int length = 0;
      for (UINT v = l - j; v; v /= 10) value[length++] = static_cast<WCHAR>(u'0' + v % 10);
      for (int a = 0, b = length - 1; a < b; ++a, --b) std::swap(value[a], value[b]);
      value[length] = 0;
      FINDING finding;
      finding.text = IDS_MULTIPLE_SPACES;
      finding.value = value;
      finding.code = true;
      finding.checkCode = 3;
      finding.targetRange = true;
      finding.targetStart = Start(context.targetMap, j);
      finding.targetEnd = Start(context.targetMap, l);
      Report(context, finding);
      // The whole run is replaced by one blank.
      ProposeReplacement(context, finding.targetStart, finding.targetEnd, u" ", 1);
    }
    j = l;
  }
}

void iQVPlugIn::CheckTabs(const SegmentCheckContext &context) {
  UINT sourceTabs = 0, targetTabs = 0;
  for (UINT i = 0; i < context.sourceLength; ++i) sourceTabs += context.source[i] == u'\t';
  for (UINT i = 0; i < context.targetLength; ++i) targetTabs += context.target[i] == u'\t';
  // Only the totals are compared, so tabs that moved elsewhere in the text are no finding. As no
  // single tab can be named as the wrong one, the range is the whole target and nothing is
  // proposed.
  if (sourceTabs == targetTabs) return;
  FINDING finding;
  finding.text = IDS_TABS;
  finding.code = true;
  finding.checkCode = 8;
  finding.targetRange = true;
  finding.targetStart = Start(context.targetMap, 0);
  finding.targetEnd = End(context.targetMap, context.targetLength);
  Report(context, finding);
}

void iQVPlugIn::CheckCapital(const SegmentCheckContext &context) {
  UINT i = 0, k = 0;
  while (i < context.sourceLength && IsWhiteSpace(context.source[i])) ++i;
  while (k < context.targetLength && IsWhiteSpace(context.target[k])) ++k;
  // A side that is empty or holds only white space has no first character to compare.
  if (i >= context.sourceLength || k >= context.targetLength) return;
  WCHAR first = context.source[i], found = context.target[k];
  // Reported only for an upper-case source letter against a lower-case target letter. A target
  // beginning with a digit, a quotation mark or a letter without case is left alone.
  if (!IsUpperLetter(first) || !IsLowerLetter(found)) return;
  WCHAR value[2] = {found, 0};
  FINDING finding;
  finding.text = IDS_CAPITAL;
  finding.value = value;
  finding.code = true;
  finding.checkCode = 10;
  finding.probability = 100;
  finding.targetRange = true;
  finding.targetStart = Start(context.targetMap, k);
  finding.targetEnd = End(context.targetMap, k + 1);
  Report(context, finding);
  if (!settings.automaticCorrect) return;
  WCHAR upper[2] = {found, 0};
  // The target language's own conversion comes first. If it is missing or fails, the capital is
  // formed afresh from the found letter, so nothing a failed call left in the buffer is used.
  if (!targetLanguage || FAILED(targetLanguage->ToUpper(upper, 1)))
    upper[0] = ToUpperChar(found);
  ProposeReplacement(context, finding.targetStart, finding.targetEnd, upper, 1);
}

namespace {
// Whether some bracket of text[0..n) (from index 1 on) has a character on the given side
// that is not white space; `last` also skips a bracket in the last position. The search
// for the next bracket goes on two characters behind one found.
template <class F>
void ForEachBracket(const WCHAR *text, UINT n, WCHAR bracket, F &&found) {
  UINT i = 0;
  while (i < n) {
    UINT at = i;
    while (at < n && text[at] != bracket) ++at;
    if (at >= n) return;
    found(at);
    i = at + 2;
  }
}
}  // namespace

void iQVPlugIn::CheckSpacesBesideTags(const SegmentCheckContext &context) {
  const WCHAR *s = context.source, *t = context.target;
  UINT sn = context.sourceLength, tn = context.targetLength;
  if (settings.spaceBeforeTags) {
    bool lacks = false;
    // One opening bracket in the source without white space before it is enough to drop this check
    // for the whole target. A bracket at the very start has no neighbour and does not count.
    ForEachBracket(s, sn, u'<', [&](UINT i) { lacks |= i > 0 && !IsWhiteSpace(s[i - 1]); });
    if (!lacks)
      ForEachBracket(t, tn, u'<', [&](UINT i) {
        // The compared range takes in the character before the bracket, so a place such as "x<" is
        // excused only when the source has that same character there too.
        if (i == 0 || IsWhiteSpace(t[i - 1]) || StandsInSource(context, i - 1, i + 1)) return;
        FINDING finding;
        finding.text = IDS_SPACE_BEFORE_TAG;
        finding.code = true;
        finding.checkCode = 20;
        finding.targetRange = true;
        finding.targetStart = Start(context.targetMap, i);
        finding.targetEnd = End(context.targetMap, i + 1);
        Report(context, finding);
      });
  }
  if (settings.spaceAfterTags) {
    bool lacks = false;
    // The same rule for the closing bracket: one in the last position has nothing behind it and is
    // not counted as lacking a space.
    ForEachBracket(s, sn, u'>', [&](UINT i) { lacks |= i > 0 && i + 1 < sn && !IsWhiteSpace(s[i + 1]); });
    if (!lacks)
      ForEachBracket(t, tn, u'>', [&](UINT i) {
        if (i == 0 || i + 1 >= tn || IsWhiteSpace(t[i + 1]) || StandsInSource(context, i, i + 2)) return;
        FINDING finding;
        finding.text = IDS_SPACE_AFTER_TAG;
        finding.code = true;
        finding.checkCode = 21;
        finding.targetRange = true;
        finding.targetStart = Start(context.targetMap, i);
        finding.targetEnd = End(context.targetMap, i + 1);
        Report(context, finding);
      });
  }
}

bool iQVPlugIn::IsInvalidCharacter(DWORD word) const {
  // A character is invalid when it has one of the 0x1C bits, but none of the 0x1C0 bits, not 0x2
  // and none of the bits in modeWord. With modeWord 0, the word 0x4 is invalid, while 0x104 is not
  // because of 0x100.
  return !(word & modeWord) && (word & 0x1C) && !(word & 0x1C0) && !(word & 0x2);
}

// Tries one locale entry, then a second one if the first fails or is empty, and else leaves an
// empty name. The capacity must be at least 1, because the first and last elements are written
// directly.
void iQVPlugIn::LanguageName(IParseTable *language, WCHAR *buffer, ULONG capacity) const {
  buffer[0] = 0;
  if (!language) return;
  ULONG size = capacity;
  if (FAILED(language->GetLocaleInfo(2, buffer, &size)) || !buffer[0]) {
    // The first call may have changed the size, so it is set again before the second.
    size = capacity;
    if (FAILED(language->GetLocaleInfo(1, buffer, &size))) buffer[0] = 0;
  }
  // Ends the text in the last element, whatever the calls wrote there.
  buffer[capacity - 1] = 0;
}

void iQVPlugIn::CheckInvalidCharacters(const SegmentCheckContext &context) {
  if (!errorList) return;
  for (int side = 0; side < 2; ++side) {
    const WCHAR *text = side ? context.target : context.source;
    UINT n = side ? context.targetLength : context.sourceLength;
    const CFilteredText *map = side ? context.targetMap : context.sourceMap;
    auto word = [&](UINT i) { return side ? context.TargetClass(i) : context.SourceClass(i); };
    WCHAR name[256] = {};
    // The language name is fetched at most once for each side, and only when a run is to be
    // reported.
    bool named = false;
    UINT a = 0;
    while (a < n) {
      if (!IsInvalidCharacter(word(a))) {
        ++a;
        continue;
      }
      UINT b = a + 1;
      while (b < n && IsInvalidCharacter(word(b))) ++b;
      // Only target runs can be excused by the source. An invalid run in the source is reported on
      // its own account.
      if (side && StandsInSource(context, a, b)) {
        a = b;
        continue;
      }
      if (!named) {
        LanguageName(side ? targetLanguage : sourceLanguage, name, 256);
        named = true;
      }
      // The run has no terminator at b, so it is copied to get a string that ends there.
      scratch.assign(text + a, b - a);
      CPrintParam parameters;
      parameters.AddString(scratch.c_str()).AddString(name);
      FINDING finding;
      finding.text = side ? IDS_INVALID_TARGET : IDS_INVALID_SOURCE;
      finding.value = TypoTexts().FormatString(IDS_INVALID_VALUE, parameters);
      finding.code = true;
      if (side) {
        finding.targetRange = true;
        finding.targetStart = Start(map, a);
        finding.targetEnd = End(map, b);
      } else {
        finding.sourceRange = true;
        finding.sourceStart = Start(map, a);
        finding.sourceEnd = End(map, b);
      }
      Report(context, finding);
      a = b;
    }
  }
}

// ---- slashes ----

void iQVPlugIn::CheckSlash(const SegmentCheckContext &context) {
  const WCHAR *t = context.target;
  UINT n = context.targetLength;
  const TYPO_SETTINGS &s = settings;
  auto letter = [&](UINT i) { return IsLetterClass(context.TargetClass(i)); };
  auto isNumberChar = [&](WCHAR c) { return numberCharacters.find(c) != std::u16string::npos; };
  for (UINT at = 0; at < n; ++at) {
    if (t[at] != u'/') continue;
    bool before = at > 0 && IsWhiteSpace(t[at - 1]);
    bool after = at + 1 < n && IsWhiteSpace(t[at + 1]);
    bool candidate = false;
    // Type 0 takes a slash with white space on either side, type 1 only one with white space
    // behind it and none before. So "a/ b" qualifies under both and "a /b" only under type 0.
    // Under other types no slash is reported.
    if (s.slashType == 0)
      candidate = before || after;
    else if (s.slashType == 1)
      candidate = !before && after;
    if (!candidate) continue;
    if (s.slashCharsBeforeAfter && at > 0 && at + 1 < n && letter(at - 1) && letter(at + 1) &&
        s.slashCharsBefore > 0 && s.slashCharsAfter > 0) {
      // Walk back over at most the allowed letters; what ends the walk must be white
      // space or the start of the text. The same forward.
      UINT i = at, count = 0;
      while (i > 0 && count < static_cast<UINT>(s.slashCharsBefore) && letter(i - 1)) --i, ++count;
      bool leftOk = i == 0 || IsWhiteSpace(t[i - 1]);
      UINT j = at + 1;
      count = 0;
      while (j < n && count < static_cast<UINT>(s.slashCharsAfter) && letter(j)) ++j, ++count;
      bool rightOk = j >= n || IsWhiteSpace(t[j]);
      if (leftOk && rightOk) continue;
    }
    // The slash is accepted when the piece around it, up to the next white space on both sides,
    // consists of number characters. In "1/ 2" that piece is "1/". The slash must itself be one of
    // these characters, or the piece could never pass.
    if (s.slashNumbers && isNumberChar(u'/')) {
      UINT a = at, b = at + 1;
      while (a > 0 && !IsWhiteSpace(t[a - 1])) --a;
      while (b < n && !IsWhiteSpace(t[b])) ++b;
      bool all = true;
      for (UINT i = a; i < b && all; ++i) all = isNumberChar(t[i]);
      if (all) continue;
    }
    bool excluded = false;
    for (const std::u16string &entry : exclusions) {
      size_t k = entry.find(u'/');
      // An entry is laid over the text so that its first slash falls on this one. For "km /h" that
      // slash has index 3, so with the slash at 10 the comparison starts at 7. A slash nearer to
      // the start than that cannot match.
      if (k == std::u16string::npos || at < k) continue;
      UINT from = at - static_cast<UINT>(k);
      if (n - from >= entry.size() && std::u16string_view(t + from, entry.size()) == entry) {
        excluded = true;
        break;
      }
    }
    // The range is the slash alone, but StandsInSource compares the neighbours too, so the blanks
    // beside it have to agree with the source.
    if (excluded || StandsInSource(context, at, at + 1)) continue;
    FINDING finding;
    finding.text = IDS_SLASH;
    finding.value = u"/";
    finding.code = true;
    finding.checkCode = 11;
    finding.targetRange = true;
    // The marked range takes in one character on each side of the slash where there is one, so the
    // blank is visible in it.
    finding.targetStart = Start(context.targetMap, at ? at - 1 : 0);
    finding.targetEnd = End(context.targetMap, at + 1 < n ? at + 2 : at + 1);
    Report(context, finding);
  }
}

// ---- dashes ----

namespace {
// DashRun returns one of these values or 0, never a combination, which is why CheckDashes can
// compare them for equality.
constexpr unsigned kDashNumber = 1, kDashLetter = 2, kDashWord = 4;

// The context of the run of digits and letters that starts at `from` and goes in `step`
// direction (0 when the run is empty or holds neither).
template <class F>
unsigned DashRun(F &&classOf, long from, long n, int step) {
  bool digits = false, letters = false;
  // The index is signed so that a walk to the left can reach -1 and end there.
  for (long i = from; i >= 0 && i < n; i += step) {
    DWORD word = classOf(static_cast<UINT>(i));
    if (word & 0x100)
      digits = true;
    else if (word & 0x4)
      letters = true;
    else
      break;
  }
  // Digits and letters together make a word: "20" is a number, "ab" letters and "A4" a word.
  if (digits && letters) return kDashWord;
  if (digits) return kDashNumber;
  return letters ? kDashLetter : 0;
}

// Whether a format lets a side have (or lack) its space: format 0 no space, 1 space left,
// 2 space right, 3 both, 4 ignore.
bool DashFormatAllows(int format, bool left, bool spaced) {
  // For format 4 neither a blank nor its absence is allowed here. CheckDashes then finds no
  // fitting form for that run and passes over the dash.
  if (format == 0) return !spaced;
  if (format == 3) return spaced;
  if (format == (left ? 1 : 2)) return spaced;
  return false;
}
}  // namespace

void iQVPlugIn::CheckDashes(const SegmentCheckContext &context) {
  const WCHAR *t = context.target;
  UINT n = context.targetLength;
  const TYPO_SETTINGS &s = settings;
  const int formats[3] = {s.dashSpacesNumber, s.dashSpacesLetter, s.dashSpacesWord};
  const unsigned kinds[3] = {kDashNumber, kDashLetter, kDashWord};
  auto classOf = [&](UINT i) { return context.TargetClass(i); };
  // The run beside the dash selects which of the three formats applies; formats and kinds must
  // keep the same order. A run of 0 fits no kind, so a dash next to other punctuation or at the
  // edge is left alone.
  auto qualifies = [&](unsigned run, bool left, bool spaced) {
    for (int c = 0; c < 3; ++c)
      if (run == kinds[c] && DashFormatAllows(formats[c], left, spaced)) return true;
    return false;
  };
  // For any other dash type this is 0, which equals neither dash.
  const WCHAR selected = s.dashType == 0 ? u'-' : s.dashType == 1 ? u'\u2013' : 0;
  // The text is walked once for each character, so findings for hyphens come before those for en
  // dashes.
  for (WCHAR dash : {u'-', u'\u2013'}) {
    for (UINT x = 0; x < n; ++x) {
      if (t[x] != dash) continue;
      bool sb = x > 0 && IsSpace(t[x - 1]);
      bool sa = x + 1 < n && IsSpace(t[x + 1]);
      if (s.dashIfSpaces && !sb && !sa) continue;
      // The range takes in one blank on each side, and the runs begin beyond it. In "10 - 20" the
      // dash is at 3, the range is 2 to 5, the left run starts at 1 and the right run at 5.
      UINT from = sb ? x - 1 : x, to = sa ? x + 2 : x + 1;
      unsigned leftRun = DashRun(classOf, static_cast<long>(from) - 1, n, -1);
      unsigned rightRun = DashRun(classOf, to, n, 1);
      bool leftSpace, rightSpace;
      int result;
      // Each side is tried as it stands and then with its blank switched. leftSpace and rightSpace
      // hold the spacing that fits. The result is 0 when both sides are right, 2 when one is wrong
      // and 3 when both are; if a side fits neither way, the dash is skipped.
      if (qualifies(leftRun, true, sb)) {
        leftSpace = sb;
        if (qualifies(rightRun, false, sa))
          rightSpace = sa, result = 0;
        else if (qualifies(rightRun, false, !sa))
          rightSpace = !sa, result = 2;
        else
          continue;
      } else if (qualifies(leftRun, true, !sb)) {
        leftSpace = !sb;
        if (qualifies(rightRun, false, sa))
          rightSpace = sa, result = 2;
        else if (qualifies(rightRun, false, !sa))
          rightSpace = !sa, result = 3;
        else
          continue;
      } else {
        continue;
      }
      // If the chosen dash character is itself an error, right spacing becomes 1 and wrong spacing
      // 4. Results 1 to 4 are the indexes into kTexts.
      if (s.dashIsError && dash == selected) result = result == 0 ? 1 : 4;
      // A dash without a fault is not compared with the source, since it is at most listed as
      // found.
      if (result != 0 && StandsInSource(context, from, to)) continue;
      std::u16string_view range(t + from, to - from);
      std::u16string expected;
      if (leftSpace) expected += u' ';
      expected += dash;
      if (rightSpace) expected += u' ';
      FINDING finding;
      finding.targetRange = true;
      finding.targetStart = Start(context.targetMap, from);
      finding.targetEnd = End(context.targetMap, to);
      std::u16string value;
      if (result == 0) {
        // Dashes without a fault are listed under the same switch that lists matching pairs in
        // CheckPairs, and with the same state 2.
        if (!s.parenthesesShowFound) continue;
        value.assign(range);
        finding.text = IDS_DASH_FOUND;
        finding.state = 2;
        finding.value = value.c_str();
        Report(context, finding);
        continue;
      }
      static constexpr UINT kTexts[] = {0, IDS_DASH_CHARACTER, IDS_DASH_FORMAT, IDS_DASH_FORMAT_BOTH,
                                        IDS_DASH_FORMAT_CHARACTER};
      finding.text = kTexts[result];
      value.append(u"'").append(range).append(u"' \u2192 '").append(expected).append(u"'");
      finding.value = value.c_str();
      Report(context, finding);
      ProposeReplacement(context, finding.targetStart, finding.targetEnd, expected.c_str(),
                         static_cast<UINT>(expected.size()));
    }
  }
}

// ---- punctuation marks, quotation marks, parentheses, apostrophes ----

namespace {
// A character with a row of type ignore beside rows of other types (’: an apostrophe and
// a closing quotation mark) is the ignore row alone where it cannot be the other: between
// two letters ("don’t", "l’homme"), and as a closing mark whose opening partner does not
// stand before it in the text ("the users’ files"). Elsewhere its other rows count.
class CApostrophes {
 public:
  CApostrophes(const WCHAR *text, const DWORD *classes, UINT n) : text(text), classes(classes), n(n) {}

  // Only a character with both an ignore row and some other row can be decided here; with one sort
  // of row alone the answer is false and its rows count as they are.
  bool IsApostropheAt(UINT j, const CCharTable &table) {
    bool ignore = false, other = false, closing = false, partnerBefore = false;
    for (UINT r = 0; const CHAR_TYPE_SPACE *row = table.Find(text[j], r); ++r) {
      if (row->type == CT_IGNORE) {
        ignore = true;
        continue;
      }
      other = true;
      if (row->type != CT_RIGHT) continue;
      closing = true;
      partnerBefore |= row->partner[0] && FirstIndexOf(row->partner[0]) < j;
    }
    if (!ignore || !other) return false;
    if (j > 0 && j + 1 < n && IsLetterAt(j - 1) && IsLetterAt(j + 1)) return true;
    return closing && !partnerBefore;
  }

 private:
  bool IsLetterAt(UINT i) const { return classes && IsLetterClass(classes[i]); }
  // The first index of the character in the text (n when it has none), each character
  // searched once.
  UINT FirstIndexOf(WCHAR c) {
    // The remembered indexes belong to this text alone, so an object must not be used for another
    // one. A character that is absent is remembered as n, which is never before j.
    for (const auto &[character, index] : firsts)
      if (character == c) return index;
    UINT i = 0;
    while (i < n && text[i] != c) ++i;
    firsts.emplace_back(c, i);
    return i;
  }

  const WCHAR *text;
  const DWORD *classes;
  UINT n;
  std::vector<std::pair<WCHAR, UINT>> firsts;
};

// The occurrences of the table's characters in a prepared text: every row of a character
// at its position; characters inside a sequence of the text and segment-edge marks that
// do not stand at the segment's edge are passed over.
void CollectOccurrences(const WCHAR *text, const DWORD *classes, UINT n, const CCharTable &table,
                        const CSegementSequence *sequences, std::vector<POSFOUND> &out) {
  out.clear();
  // White space at the ends is left out, so a mark behind leading blanks still counts as standing
  // at the segment's edge.
  UINT first = 0, last = n;  // first non-white character; one past the last
  while (first < n && IsWhiteSpace(text[first])) ++first;
  while (last > first && IsWhiteSpace(text[last - 1])) --last;
  CApostrophes apostrophes(text, classes, n);
  for (UINT j = 0; j < n; ++j) {
    const CHAR_TYPE_SPACE *row = table.Find(text[j]);
    if (!row) continue;
    if (row->type == CT_SEGLEFT && j > first) continue;
    if (row->type == CT_SEGRIGHT && j + 1 < last) continue;
    if (sequences) {
      const CSegementSequence::SASF *sequence = sequences->At(static_cast<int>(j));
      if (sequence && static_cast<int>(j) >= sequence->start && static_cast<int>(j) < sequence->start + sequence->length) {
        // Goes to the sequence's last character; the loop's own step then leaves the sequence.
        j = static_cast<UINT>(sequence->start + sequence->length - 1);
        continue;
      }
    }
    const bool apostrophe = apostrophes.IsApostropheAt(j, table);
    // A character with several rows gives several entries at one position, in the order of the
    // rows. An apostrophe keeps only its ignore rows. As j ascends, the list is sorted by
    // position, which the search for doubled marks relies on.
    for (UINT r = 0; (row = table.Find(text[j], r)); ++r)
      if (!apostrophe || row->type == CT_IGNORE) out.push_back(POSFOUND{static_cast<int>(j), row, 0, 0, 0});
  }
}

WCHAR CharOf(const POSFOUND &found) { return found.row->character[0]; }

// Whether a mark with a blank before it (e) or after it (f) breaks its row's spacing g
// under the check's format.
bool SpacingFault(int format, int g, DWORD before, DWORD after) {
  // Bit 0x800 stands for a blank and 0x104 for a digit or letter. A missing blank is a fault only
  // next to a digit or letter, so a mark beside a bracket may go without. The format says which
  // sides are looked at: a row wanting no blank, with one before the mark, fails under the left or
  // both format, not under the right one.
  const bool e = before & 0x800, f = after & 0x800;
  const bool h = (g == SPACING_LEFT || g == SPACING_BOTH) && (before & 0x104);
  const bool m = (g == SPACING_RIGHT || g == SPACING_BOTH) && (after & 0x104);
  const bool left = (format == SPACING_LEFT || format == SPACING_BOTH) &&
                    ((e && (g == SPACING_NONE || g == SPACING_RIGHT)) || (!e && h));
  const bool right = (format == SPACING_RIGHT || format == SPACING_BOTH) &&
                     ((f && (g == SPACING_NONE || g == SPACING_LEFT)) || (!f && m));
  return left || right;
}

// How often before `upTo` the mark stands in a text with the same blanks beside it and
// breaks the spacing of its own language's row there.
// Whether the semicolon at x ends a character reference: "&name;" (two letters or more,
// then letters or digits), "&#digits;" or "&#xhex;".
bool ClosesCharacterReference(const WCHAR *text, UINT x) {
  auto letter = [](WCHAR c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
  auto digit = [](WCHAR c) { return c >= u'0' && c <= u'9'; };
  auto hex = [&](WCHAR c) { return digit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); };
  // Walks back over the letters and digits before the semicolon, at most 32 of them, so that a
  // long word is not searched through.
  UINT i = x;
  while (i > 0 && x - i < 32 && (letter(text[i - 1]) || digit(text[i - 1]))) --i;
  if (i == x || i == 0) return false;
  // For "&lt;" the two characters "lt" lie between, which is just enough. A single letter, as in
  // "&a;", is not taken for a reference.
  if (text[i - 1] == u'&') return x - i >= 2 && letter(text[i]) && letter(text[i + 1]);
  if (i < 2 || text[i - 1] != u'#' || text[i - 2] != u'&') return false;
  // In "&#xA0;" the walk stops behind the number sign, so the x is the first character and the
  // digits begin one later. "&#x;" has none and is refused.
  const bool hexadecimal = text[i] == u'x' || text[i] == u'X';
  const UINT first = hexadecimal ? i + 1 : i;
  if (first == x) return false;
  for (UINT k = first; k < x; ++k)
    if (hexadecimal ? !hex(text[k]) : !digit(text[k])) return false;
  return true;
}

// Works on the occurrences of one side, each with its own row, so the source is judged by the
// source table. CheckPairs calls it for the whole source and for the target before the mark, and
// drops a spacing fault when the source has more. With faultsOnly false, correctly spaced marks
// count as well.
UINT SituationsOf(const WCHAR *text, const DWORD *classes, UINT n, const std::vector<POSFOUND> &found, WCHAR mark,
                  bool blankBefore, bool blankAfter, int format, UINT upTo, bool faultsOnly = true) {
  UINT count = 0;
  for (const POSFOUND &at : found) {
    const UINT x = static_cast<UINT>(at.position);
    // The same entries are left out as in the spacing loop of CheckPairs, or the two counts would
    // not be comparable.
    if (x >= upTo || x >= n || text[x] != mark || at.reversed || at.discarded) continue;
    const DWORD before = x > 0 && classes ? classes[x - 1] : 0, after = x + 1 < n && classes ? classes[x + 1] : 0;
    if ((before & 0x100) && (after & 0x100)) continue;
    // Both sides must have the same blanks as the mark in question: one with a blank only before
    // it does not count for one with blanks on both sides.
    if (bool(before & 0x800) != blankBefore || bool(after & 0x800) != blankAfter) continue;
    if (!faultsOnly || SpacingFault(format, at.row->spacing, before, after)) ++count;
  }
  return count;
}
}  // namespace

// Collects the marks of both sides, pairs them within each side and aligns the pairs across the
// sides. It then reports differing and additional pairs, missing ones, wrong spacing and, for
// punctuation, a difference in number. The steps share the occurrence lists: entries marked as
// reported by the pair steps are left out of the final count.
void iQVPlugIn::CheckPairs(const SegmentCheckContext &context, int kind) {
  const TYPO_SETTINGS &s = settings;
  const CCharTable *tables = kind == 0 ? punctuation : kind == 1 ? quotation : kind == 2 ? parentheses : apostrophe;
  const int format = kind == 0   ? s.punctuationFormat
                     : kind == 1 ? s.quotationSpacing
                     : kind == 2 ? s.parenthesesFormat
                                 : s.apostropheSpacing;
  // Each kind has two tables, index 0 for the source and 1 for the target.
  CollectOccurrences(context.source, context.sourceClasses, context.sourceLength, tables[0], context.sourceSequences,
                     sourceFound);
  CollectOccurrences(context.target, context.targetClasses, context.targetLength, tables[1], context.targetSequences,
                     targetFound);
  if (sourceFound.empty() && targetFound.empty()) return;
  const CFilteredText *sm = context.sourceMap, *tm = context.targetMap;

  if (kind == 0 && s.doublePunct) {
    // Runs of one character at consecutive positions are reduced to their last occurrence;
    // in the target each run is a finding.
    for (int side = 0; side < 2; ++side) {
      std::vector<POSFOUND> &list = side ? targetFound : sourceFound;
      size_t kept = 0;
      for (size_t i = 0; i < list.size();) {
        size_t run = 1;
        while (i + run < list.size() && list[i + run].position == list[i + run - 1].position + 1 &&
               CharOf(list[i + run]) == CharOf(list[i]))
          ++run;
        const UINT p = static_cast<UINT>(list[i].position);
        if (side && run >= 2 && !StandsInSource(context, p, p + static_cast<UINT>(run))) {
          WCHAR value[2] = {CharOf(list[i]), 0};
          FINDING finding;
          finding.text = IDS_DOUBLE_PUNCT;
          finding.value = value;
          finding.code = true;
          finding.checkCode = 17;
          finding.targetRange = true;
          finding.targetStart = Start(tm, p);
          finding.targetEnd = End(tm, p + static_cast<UINT>(run));
          Report(context, finding);
          ProposeReplacement(context, finding.targetStart, finding.targetEnd, value, 1);
        }
        // Only the last mark of a run is kept, on both sides and even when the run is not
        // reported, so the pairing sees one mark. For ",," at 4 and 5 the range is 4 to 6, the
        // replacement "," and the kept entry the one at 5.
        list[kept++] = list[i + run - 1];
        i += run;
      }
      list.resize(kept);
    }
  }

  // The finder is a member and keeps these types from call to call, so the other kinds must set
  // the empty list.
  if (kind == 0)
    pairFinder.SetSingleTypes({CT_BOTH, CT_SEGLEFT, CT_SEGRIGHT});
  else
    pairFinder.SetSingleTypes({});
  pairFinder.Find(sourceFound, kind != 0, sourcePairs);
  CPairFinder::DropDuplicates(sourceFound, sourcePairs);
  pairFinder.Find(targetFound, kind != 0, targetPairs);
  CPairFinder::DropDuplicates(targetFound, targetPairs);
  // alignment has an entry for each target pair, read by the same index below, and unmatchedPairs
  // holds indexes into sourcePairs. The pair lists must therefore not be changed or reordered
  // after this.
  AlignPairs(sourceFound, sourcePairs, targetFound, targetPairs, alignment, unmatchedPairs, sourcePairUse);
  MarkReversed(targetFound, targetPairs, pairSeen);

  auto firstPos = [](const std::vector<POSFOUND> &list, const CTS_PAIR &pair) {
    return static_cast<UINT>(list[pair.first].position);
  };
  auto secondPos = [](const std::vector<POSFOUND> &list, const CTS_PAIR &pair) {
    // A single mark has no second index, so its range begins and ends with the first.
    return static_cast<UINT>(list[pair.second >= 0 ? pair.second : pair.first].position);
  };
  auto markReported = [](std::vector<POSFOUND> &list, const CTS_PAIR &pair) {
    ++list[pair.first].reported;
    // A pair whose two indexes are equal is counted once.
    if (pair.second >= 0 && pair.second != pair.first) ++list[pair.second].reported;
  };

  // The number of target quotation pairs that may stand without a source pair. A source with
  // "''{0}''" excuses one; a second additional pair is reported.
  UINT messageQuotes = kind == 1 ? DoubledApostrophePairs(context.source, context.sourceLength) : 0;
  for (size_t ti = 0; ti < targetPairs.size(); ++ti) {
    const CTS_PAIR &t = targetPairs[ti];
    const PAIR_ALIGN &a = alignment[ti];
    FINDING finding;
    finding.value = u"";
    finding.valueAlways = true;
    finding.targetRange = true;
    finding.targetStart = Start(tm, firstPos(targetFound, t));
    finding.targetEnd = End(tm, secondPos(targetFound, t) + 1);
    if (a.sourcePair >= 0) {
      const CTS_PAIR &sp = sourcePairs[static_cast<size_t>(a.sourcePair)];
      finding.sourceRange = true;
      finding.sourceStart = Start(sm, firstPos(sourceFound, sp));
      finding.sourceEnd = End(sm, secondPos(sourceFound, sp) + 1);
      // Smaller results are no finding. From 2 on, the text is chosen by the target pair's status,
      // and both pairs are marked so that the final count leaves their marks out.
      if (PairMismatch(a.sourceStatus, a.sourceType, a.targetStatus, a.targetType) >= 2) {
        static constexpr UINT kMismatch[] = {61, 62, 63, 64};
        finding.text = kMismatch[t.status & 3];
        markReported(targetFound, t);
        markReported(sourceFound, sp);
        Report(context, finding);
      } else if (t.status == PAIR_FORWARD && s.parenthesesShowFound) {
        finding.text = IDS_PAIR_FOUND;
        finding.state = 2;
        Report(context, finding);
      }
      continue;
    }
    // Marks the pair even where no text is found for it below, so it is out of the final count in
    // any case.
    markReported(targetFound, t);
    // A quotation pair for one the source writes with doubled apostrophes ("''{0}''").
    if (kind == 1 && t.status != PAIR_SINGLE && messageQuotes > 0) {
      --messageQuotes;
      continue;
    }
    // A text of 0 means that there is nothing to report for this pair.
    UINT text = 0;
    if (t.status == PAIR_SINGLE) {
      const int type = targetFound[static_cast<size_t>(t.first)].row->type;
      const bool opening = type == CT_BOTH || type == CT_LEFT;
      if (kind == 0)
        text = type == CT_IGNORE ? 0 : 14;
      else if (opening || type == CT_RIGHT) {
        // Indexed by the kind; place 0 is unused because punctuation is handled above. A single
        // opening parenthesis gives 23, a closing one 22.
        static constexpr UINT kOpen[] = {0, 45, 23, 47}, kClose[] = {0, 46, 22, 48};
        text = opening ? kOpen[kind] : kClose[kind];
      }
    } else {
      // The row is the kind and the column the pair's status. A pair whose place holds 0 is not
      // reported.
      static constexpr UINT kAdditional[4][4] = {{49, 49, 0, 55}, {50, 54, 0, 54}, {51, 53, 0, 53}, {52, 56, 0, 56}};
      text = kAdditional[kind][t.status & 3];
    }
    if (!text) continue;
    finding.text = text;
    Report(context, finding);
  }

  // Source pairs without a partner in the target. The finding has only a source range, as there is
  // no place in the target to mark.
  if (s.parenthesesShowMissing) {
    static constexpr UINT kMissing[] = {13, 58, 57, 59};
    for (int index : unmatchedPairs) {
      const CTS_PAIR &sp = sourcePairs[static_cast<size_t>(index)];
      markReported(sourceFound, sp);
      FINDING finding;
      finding.text = kMissing[kind];
      finding.sourceRange = true;
      finding.sourceStart = Start(sm, firstPos(sourceFound, sp));
      finding.sourceEnd = End(sm, secondPos(sourceFound, sp) + 1);
      Report(context, finding);
    }
  }

  if (format != SPACING_IGNORE) {
    const WCHAR *t = context.target;
    const UINT n = context.targetLength;
    for (const POSFOUND &found : targetFound) {
      if (found.reversed || found.discarded) continue;
      const UINT x = static_cast<UINT>(found.position);
      // The semicolon closing a character reference written out in the text ("&lt;",
      // "&#160;", "&#xA0;") is part of it, no punctuation.
      if (kind == 0 && t[x] == u';' && ClosesCharacterReference(t, x)) continue;
      // At the edge of the text the neighbour's word is 0, which is neither blank, letter nor
      // digit, so nothing is found missing or surplus there.
      const DWORD before = x > 0 ? context.TargetClass(x - 1) : 0, after = x + 1 < n ? context.TargetClass(x + 1) : 0;
      // A mark between two digits belongs to a number ("3,5", "10:30", "1.000"): the
      // spacing rules are those of marks beside words.
      if ((before & 0x100) && (after & 0x100)) continue;
      // The same test as SpacingFault, with its parts kept because the value and the choice of
      // text below need them. The two must agree, or the comparison with the source counts by
      // another rule than the one reported.
      const bool e = before & 0x800, f = after & 0x800;
      const int g = found.row->spacing;
      const bool h = (g == SPACING_LEFT || g == SPACING_BOTH) && (before & 0x104);
      const bool m = (g == SPACING_RIGHT || g == SPACING_BOTH) && (after & 0x104);
      const bool leftFault = (format == SPACING_LEFT || format == SPACING_BOTH) &&
                             ((e && (g == SPACING_NONE || g == SPACING_RIGHT)) || (!e && h));
      const bool rightFault = (format == SPACING_RIGHT || format == SPACING_BOTH) &&
                              ((f && (g == SPACING_NONE || g == SPACING_LEFT)) || (!f && m));
      if (!leftFault && !rightFault) continue;
      // The source has the same mark with the same blanks as often up to here: the
      // translation keeps the source's layout. A punctuation mark counts so where it breaks
      // the source language's own rules too ("is ." where an inline code was left out); a
      // quotation mark, parenthesis or apostrophe the source spaces alike is quoted text
      // kept from it ("'[' and ']'").
      if (SituationsOf(context.source, context.sourceClasses, context.sourceLength, sourceFound, t[x], e, f, format,
                       context.sourceLength, kind == 0) >
          SituationsOf(t, context.targetClasses, n, targetFound, t[x], e, f, format, x))
        continue;
      const WCHAR c = t[x];
      pairValue.assign(u"'");
      if (e) pairValue += t[x - 1];
      pairValue += c;
      if (f) pairValue += t[x + 1];
      pairValue += u"' \u2192 '";
      if (g == SPACING_LEFT || g == SPACING_BOTH) {
        // A blank is shown only where one already stands or a letter or digit touches the mark.
        if (h || e) pairValue += u' ';
      }
      if (g != SPACING_IGNORE) pairValue += c;
      if ((g == SPACING_RIGHT || g == SPACING_BOTH) && (f || m)) pairValue += u' ';
      pairValue += u'\'';
      // Packs the case into one number: 8 for a blank missing after, 4 for one missing before, 2
      // and 1 for a blank present after and before. "a,b" with a row wanting a blank on the right
      // gives 8 and text 8. For punctuation everything but 4 and 8 takes text 60; the other kinds
      // have one text for 4, 8 and 12.
      const int b = 8 * m + 4 * h + 2 * f + e;
      UINT text = 60;
      if (kind == 0)
        text = b == 4 ? 7 : b == 8 ? 8 : 60;
      else if (b == 4 || b == 8 || b == 12)
        text = kind == 1 ? 19 : kind == 2 ? 33 : 20;
      FINDING finding;
      finding.text = text;
      finding.value = pairValue.c_str();
      finding.targetRange = true;
      finding.targetStart = Start(tm, x);
      finding.targetEnd = End(tm, x + 1);
      Report(context, finding);
    }
  }

  // Last step for punctuation: compares how many marks are left on each side. Entries already
  // reported with a pair are out, so they do not cause a second finding here, and so are those
  // with an ignore row.
  if (kind == 0) {
    std::u16string &sourceChars = countCharacters[0], &targetChars = countCharacters[1];
    std::vector<UINT> &sourcePositions = countPositions[0], &targetPositions = countPositions[1];
    for (int side = 0; side < 2; ++side) countCharacters[side].clear(), countPositions[side].clear();
    for (const POSFOUND &found : sourceFound)
      if (!found.reported && found.row->type != CT_IGNORE)
        sourceChars += CharOf(found), sourcePositions.push_back(static_cast<UINT>(found.position));
    for (const POSFOUND &found : targetFound)
      if (!found.reported && found.row->type != CT_IGNORE)
        targetChars += CharOf(found), targetPositions.push_back(static_cast<UINT>(found.position));
    const size_t ns = sourcePositions.size(), nt = targetPositions.size();
    // Only the numbers decide; with equal numbers, different characters are no finding here.
    if (ns == nt) return;
    // Lists the characters around both numbers: a source with ",." against a target with "," gives
    // ",. 2:1 ,".
    pairValue.assign(sourceChars).append(u" ");
    for (char c : std::to_string(ns)) pairValue += static_cast<WCHAR>(c);
    pairValue += u':';
    for (char c : std::to_string(nt)) pairValue += static_cast<WCHAR>(c);
    pairValue.append(u" ").append(targetChars);
    FINDING finding;
    finding.value = pairValue.c_str();
    finding.code = true;
    finding.sourceRange = finding.targetRange = true;
    if (ns < nt) {
      // Taken in order of position, the first mark beyond the other side's number is the one
      // marked: with 2 in the source and 3 in the target, index 2 is the third target mark. The
      // source range is set to the start of the text.
      const UINT p = targetPositions[ns];
      finding.text = 14;
      finding.checkCode = 18;
      finding.sourceStart = Start(sm, 0);
      finding.sourceEnd = End(sm, 0);
      finding.targetStart = Start(tm, p);
      finding.targetEnd = Start(tm, p + 1);
    } else {
      // The mirrored case: the first source mark beyond the target's number is marked, and the
      // target range is set to the start.
      const UINT p = sourcePositions[nt];
      finding.text = 13;
      finding.checkCode = 19;
      finding.targetStart = Start(tm, 0);
      finding.targetEnd = End(tm, 0);
      finding.sourceStart = Start(sm, p);
      finding.sourceEnd = Start(sm, p + 1);
    }
    Report(context, finding);
  }
}
