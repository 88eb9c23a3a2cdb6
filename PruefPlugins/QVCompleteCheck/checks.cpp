// The completeness check's checks of one segment: the sequence, the length checks, the
// identity and word-list test and the partial-translation test.
#include <algorithm>
#include <cmath>
#include <interfaces/checkrun.h>
#include <interfaces/language.h>
#include <win32/user.h>
#include "plugin.h"
#include "texts.h"

namespace {
const WCHAR kPunctuation[] = u" ,.;:!?";
// Counts the blank and the six marks but not the terminating null, so it has to change together
// with the string.
constexpr UINT kPunctuationCount = 7;

// Case-folded comparison of whole texts.
bool EqualNoCase(const std::u16string &a, std::u16string_view b) {
  // Lower-casing below works in place and keeps the length, so texts of different length can be
  // turned away before anything is copied.
  if (a.size() != b.size()) return false;
  std::u16string x = a, y(b);
  CharLowerBuffW(x.data(), static_cast<DWORD>(x.size()));
  CharLowerBuffW(y.data(), static_cast<DWORD>(y.size()));
  return x == y;
}

// Whether a text holds a character other than white space and hidden characters (inline
// codes, tags, protected text).
bool HasText(const WCHAR *text, const DWORD *classes, UINT length) {
  for (UINT i = 0; i < length; ++i) {
    // Without class data the word is 0, so the next test never skips a character and the plain
    // white-space test after it decides instead.
    const DWORD word = classes ? classes[i] : 0;
    if (word & (DWORD{QVCLS_SPACE} | DWORD{SEGCHAR_UNTRANSLATABLE})) continue;
    if (!classes && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) continue;
    return true;
  }
  // Also the result for an empty text.
  return false;
}

// Whether a source of so many words reads as a label (a heading, a field or column name)
// rather than a sentence: fewer than nine words and no stop right behind its last word (a
// stop behind a blank, where an inline code stood, ends no sentence).
bool IsLabel(const WCHAR *text, const DWORD *classes, UINT length, int words) {
  // The caller passes its own word count, so this limit is tested without splitting the text
  // again.
  if (words >= 9) return false;
  UINT end = length;
  auto blank = [&](UINT i) {
    const WCHAR c = text[i];
    return (classes && (classes[i] & DWORD{QVCLS_SPACE})) || c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0xA0;
  };
  while (end > 0 && blank(end - 1)) --end;
  // An empty text or a single character counts as a label. This test also keeps `end - 2` in the
  // last line within the text.
  if (end < 2) return true;
  const WCHAR last = text[end - 1];
  const bool stop = last == u'.' || last == u'!' || last == u'?' || last == 0x2026;
  // "Save file." has a letter before its stop and is a sentence; "Save file ." has a blank there
  // and stays a label. The ellipsis (0x2026) counts as a stop as well.
  return !stop || blank(end - 2);
}
}  // namespace

const WCHAR *iQVCompletenessPlugin::ModeName(int mode) const {
  switch (mode) {
    case COUNT_CHARACTERS: return RunText(IDS_CHARACTERS);
    case COUNT_WORDS: return RunText(IDS_WORDS);
    case COUNT_SEGMENT: return RunText(IDS_SEGMENTLENGTH);
    case COUNT_USER: return RunText(IDS_USERDEFINED);
    default: return u"";
  }
}

// ---- the sequence ----

int iQVCompletenessPlugin::CountForMode(ProcessParam &param, const SEGMENT_DATA &view, bool source) {
  // Only reads what was counted before: RunChecks must have run the count for the current mode on
  // the same `param`. Any other mode measures the raw length of the prepared view, which needs no
  // counting.
  switch (settings.mode) {
    case COUNT_CHARACTERS: return source ? param.sourceCharacters : param.targetCharacters;
    case COUNT_WORDS: return source ? param.sourceWords : param.targetWords;
    case COUNT_USER: return source ? param.sourceMatches : param.targetMatches;
    default: return static_cast<int>(source ? view.sourceLength : view.targetLength);
  }
}

// Prepares the view, counts in the unit of the current mode and then runs the checks in a fixed
// order. They communicate through `param.result`: CheckLengths may set PP_STOP, which holds back
// both later checks, and CheckPartialTranslation may set PP_ALLMATCHED, which CheckIdentity reads.
// Partial therefore has to come before identity.
void iQVCompletenessPlugin::RunChecks(const SEGMENT_DATA &segment, ProcessParam &param) {
  const SEGMENT_DATA &view = param.Prepare(segment, settings.ignoreTags == 1);
  switch (settings.mode) {
    case COUNT_CHARACTERS:
      param.CountCharacters(view, ignoreSet.data(), static_cast<UINT>(ignoreSet.size()));
      break;
    case COUNT_WORDS:
      param.CountWords(view);
      break;
    case COUNT_USER:
      // Each side gets its own expression, since the same user text is prepared with that side's
      // language table.
      sourceExpression.Prepare(sourceLanguage, settings.userExpression.c_str());
      targetExpression.Prepare(targetLanguage, settings.userExpression.c_str());
      param.CountExpressionMatches(view, sourceExpression, targetExpression);
      break;
    default:
      break;
  }
  int sourceCount = CountForMode(param, view, true);
  int targetCount = CountForMode(param, view, false);
  // Bit 1 notes that the source is longer than the minimum length; CheckIdentity reports nothing
  // without it. A source of exactly `minLength` does not reach it.
  if (sourceCount > minLength)
    param.state |= 1;
  else
    param.state &= ~1u;
  CheckLengths(view, param, sourceCount, targetCount);
  if (settings.checkPartial && !(param.result & PP_STOP)) CheckPartialTranslation(view, param);
  if (settings.checkSourceEqualTarget && !(param.result & PP_STOP)) CheckIdentity(view, param);
}

// Tests the target in three stages: empty, over the absolute limit, then the ratio of the two
// counts. PP_STOP and PP_TOOLONG carry the outcome of one stage to the next, so a target over the
// absolute limit gets no percentage finding on top.
void iQVCompletenessPlugin::CheckLengths(const SEGMENT_DATA &view, ProcessParam &param, int sourceCount,
                                         int targetCount) {
  if (settings.checkEmptyTarget && view.targetLength == 0) {
    // A source without text (inline codes and blanks only) has nothing to translate.
    if (HasText(view.source, view.sourceClasses, view.sourceLength)) param.ReportEmptyTarget(view);
    // Set even when the source has no text and nothing was reported, because the later checks have
    // no target to compare.
    param.result |= PP_STOP;
    return;
  }
  // Relies on the order of the mode constants: a mode outside this range gets no length check. The
  // empty-target test above does not depend on the mode.
  if (settings.mode < COUNT_CHARACTERS || settings.mode > COUNT_USER) return;
  if (sourceCount <= minLength) return;
  if (settings.checkTargetLength && !(param.result & PP_STOP) && targetCount > targetLimit) {
    param.ReportTargetTooLong(view, targetCount, targetLimit, settings.mode);
    param.result |= PP_STOP | PP_TOOLONG;
  }
  // Truncated, not rounded: 2 target words for 3 source words give 66. The guard prevents a
  // division by zero, which a negative `minLength` would otherwise let through.
  int percent = sourceCount > 0 ? static_cast<int>(std::trunc(targetCount * 100.0 / sourceCount)) : 0;
  // A label's translation compounds or drops its function words more than a sentence's
  // ("End of day value" -> "Tagesendwert"): measured in words, its minimum is six sevenths
  // of the setting (60% at the default 70%).
  const bool label =
      settings.mode == COUNT_WORDS && IsLabel(view.source, view.sourceClasses, view.sourceLength, sourceCount);
  // Multiplying before dividing keeps the integer result close: 80 becomes 480 / 7 = 68. With a
  // setting of 70, a label of 3 words translated by 2 (66%) passes its minimum of 60, while a
  // sentence with the same counts would be reported.
  const int minimum = label ? minFactor * 6 / 7 : minFactor;
  // A percentage of 0 is not reported here. That covers a target count of 0 and also tiny ratios
  // such as 1 to 200, which truncate to 0.
  if (settings.minExpansion && !(param.result & PP_TOOLONG) && percent < minimum && percent > 0)
    param.ReportIncomplete(view, percent, sourceCount, targetCount);
  if (settings.maxExpansion && !(param.result & PP_TOOLONG) && percent > maxFactor)
    param.ReportTooLong(view, percent, sourceCount, targetCount);
}

// ---- missing translations ----

bool iQVCompletenessPlugin::IsUntranslatableWord(const WCHAR *text, size_t length, bool caseSensitive) const {
  // The flag picks the set, so the text must have been prepared with the same flag. The callers do
  // this by handing it to `Separated` or `Compared` first.
  if (!settings.useUntranslatables || !length) return false;
  return (caseSensitive ? untranslatableSet : untranslatableLowerSet).Has(text, length);
}

// Looks a whole text up in the learned lists. The two NoTerm lists are searched in either mode,
// folded when case is ignored; the two Case lists count only when case matters, and then only as
// exact matches.
bool iQVCompletenessPlugin::IsLearnedSegment(std::u16string_view text) const {
  if (learnedPath.empty()) return false;
  bool exact = settings.caseSensitive != 0;
  for (CLearningData::List list : {CLearningData::ProjectNoTerm, CLearningData::GlobalNoTerm})
    for (const std::u16string &entry : learned.Entries(list))
      if (exact ? entry == text : EqualNoCase(entry, text)) return true;
  if (!exact) return false;
  for (CLearningData::List list : {CLearningData::ProjectCase, CLearningData::GlobalCase})
    for (const std::u16string &entry : learned.Entries(list))
      if (entry == text) return true;
  return false;
}

// Lets CheckIdentity skip stripping the punctuation when there is no entry to compare with. It
// asks all four lists, whatever the case setting.
bool iQVCompletenessPlugin::HasLearnedSegments() const {
  if (learnedPath.empty()) return false;
  for (CLearningData::List list : {CLearningData::ProjectNoTerm, CLearningData::GlobalNoTerm, CLearningData::ProjectCase,
                                   CLearningData::GlobalCase})
    if (!learned.Entries(list).empty()) return true;
  return false;
}

// Tells whether the whole source, with its separators treated by `param`, is one entry of the
// untranslatables list. `noBreak` additionally tries the form in which no-break spaces are handled
// too.
bool iQVCompletenessPlugin::IsListedSource(ProcessParam &param, const SEGMENT_DATA &view, bool noBreak) const {
  if (!settings.useUntranslatables) return false;
  bool caseSensitive = settings.caseSensitive != 0;
  // The length of the longest entry bounds the search: a longer text cannot be in the set and is
  // turned away without a lookup.
  UINT longest = static_cast<UINT>((caseSensitive ? untranslatableSet : untranslatableLowerSet).Longest());
  std::u16string_view text = param.Separated(view, true, caseSensitive, longest);
  // Collapsing runs of no-break spaces can only shorten a text that has one.
  if (noBreak && (text.size() <= longest || param.HasNoBreakSpace(view, true, caseSensitive)))
    text = param.SeparatedNoBreak(view, true, caseSensitive);
  if (text.size() > longest) return false;
  // CheckPartialTranslation and CheckIdentity may both ask about one segment. When the text is the
  // same buffer with the same length, the stored answer is returned instead of searching again.
  if (param.listedText.data() == text.data() && param.listedText.size() == text.size()) return param.listed;
  param.listedText = text;
  param.listed = IsUntranslatableWord(text.data(), text.size(), caseSensitive);
  return param.listed;
}

// Reports a target that equals its source once separators and, if set, case are disregarded.
// Learned segments, list entries, acronyms and short texts leave first; what remains is reported
// and remembered for the learning service.
void iQVCompletenessPlugin::CheckIdentity(const SEGMENT_DATA &view, ProcessParam &param) {
  if (HasLearnedSegments()) {
    // Learned segments are compared as written, without the separators.
    UINT n = RemoveCharSet(view.source, view.sourceLength, param.wordScratch, kPunctuation, kPunctuationCount, u' ',
                           nullptr);
    if (IsLearnedSegment(std::u16string_view(param.wordScratch.Items(), n))) return;
  }
  bool caseSensitive = settings.caseSensitive != 0;
  // PP_ALLMATCHED is set only by CheckPartialTranslation, when its first matching pairs every word
  // on both sides. The list branch is then skipped and the general comparison below decides.
  if (!(param.result & PP_ALLMATCHED) && IsListedSource(param, view, true)) {
    // A word of the list that stands unchanged in the target was not translated.
    if (param.SeparatedNoBreak(view, true, caseSensitive) != param.SeparatedNoBreak(view, false, caseSensitive))
      param.ReportUntranslatableTranslated(view);
    // A listed source is meant to stay as it is, so an unchanged target must not go on to the
    // identity finding.
    return;
  }
  // The operands run from cheap to costly: the separated texts are built and compared only if
  // `MaySeparateAlike` does not rule the pair out.
  bool candidate = view.sourceLength && view.targetLength && param.MaySeparateAlike(view, caseSensitive) &&
                   param.SeparatedNoBreak(view, true, caseSensitive) ==
                       param.SeparatedNoBreak(view, false, caseSensitive);
  if (!candidate) return;
  if (settings.excludeAcronyms && acronyms) {
    // The view gives a pointer and a length, whereas `IsAcronym` takes a null-terminated string,
    // hence the copy.
    std::u16string text(view.source, view.sourceLength);
    if (acronyms->IsAcronym(text.c_str()) == S_OK) return;
  }
  std::u16string_view target = param.SeparatedNoBreak(view, false, caseSensitive);
  // Measures the separated target and includes the limit, unlike CheckPartialTranslation, which
  // measures the source and excludes it. With a limit of 3, a text of three characters is skipped
  // here but still examined there.
  if (settings.ignoreShort && static_cast<long long>(target.size()) <= shortLimit) return;
  if (!(param.state & 1) || (param.result & PP_STOP)) return;
  FINDING finding{u"1.6.1.1", IDS_IDENTICAL};
  finding.value.Short(view.source, view.sourceLength);
  finding.sourceRange = finding.targetRange = true;
  finding.sourceEnd = view.sourceLength;
  finding.targetEnd = view.targetLength;
  AddFinding(static_cast<int>(view.index), finding);
  // EndFile passes these sources on to the learning service.
  RememberOmitted(static_cast<int>(view.index), view.source, view.sourceLength);
}

// Matches the words of both sides and reports when matched words make up at least
// `partialPercentage` of the target. A complete match is not reported here but left to
// CheckIdentity.
void iQVCompletenessPlugin::CheckPartialTranslation(const SEGMENT_DATA &view, ProcessParam &param) {
  if (settings.ignoreShort && static_cast<long long>(view.sourceLength) < shortLimit) return;
  if (param.result & PP_STOP) return;
  bool caseSensitive = settings.caseSensitive != 0;
  // A source that is one word of the list as a whole is left alone.
  if (view.sourceLength && IsListedSource(param, view, false)) return;
  const WCHAR *source = param.Compared(view, true, caseSensitive);
  const WCHAR *target = param.Compared(view, false, caseSensitive);
  // The spans and pair lists are references to arrays in `param`, so each matching overwrites the
  // results of the one before.
  tArr<bSplitWords::_SAS> &sourceWords = param.sourceSpans, &targetWords = param.targetSpans;
  UINT a = param.SourceWords(view), b = param.TargetWords(view);
  tArr<UINT> &sourcePairs = param.sourcePairs, &targetPairs = param.targetPairs;
  UINT m = param.MatchWords(source, sourceWords, a, target, targetWords, b, sourcePairs, targetPairs);
  // Recorded before digit words and list words are taken out, so it speaks of the full word lists
  // and not of the reduced counts below.
  if (m > 0 && m == a && m == b) param.result |= PP_ALLMATCHED;
  UINT a2 = a, b2 = b, removed = 0;
  if (settings.ignoreDigitWords) {
    // The spans are shortened in place and the new count comes back. The old pairs would then
    // index the wrong words, which is why MatchWords runs again as soon as anything was removed.
    a2 = bSplitWords::RemoveWordsWith(view.sourceClasses, view.sourceLength, sourceWords, a, QVCLS_DIGIT);
    b2 = bSplitWords::RemoveWordsWith(view.targetClasses, view.targetLength, targetWords, b, QVCLS_DIGIT);
    removed = (a - a2) + (b - b2);
    if (removed) m = param.MatchWords(source, sourceWords, a2, target, targetWords, b2, sourcePairs, targetPairs);
  }
  UINT n = m;
  for (UINT k = 0; k < m; ++k) {
    const bSplitWords::_SAS &word = sourceWords[sourcePairs[k]];
    // A matched word from the list is rightly unchanged, so it does not count as untranslated. It
    // stays in the target's word count, though, and so lowers the percentage.
    if (IsUntranslatableWord(source + word.start, word.length, caseSensitive)) --n;
  }
  // Rounded to the nearest whole number by adding half the divisor. Of 6 target words with 5
  // matched and one of them listed, n is 4 and q is (400 + 3) / 6 = 67. With no target words left
  // q is 0, which ends the check below.
  int q = b2 ? static_cast<int>((100LL * n + b2 / 2) / b2) : 0;
  // Once digit words were removed, even a full match of the rest is not treated as complete and
  // can be reported as partial.
  bool allMatched = n == a2 && n == b2 && removed == 0;
  if (allMatched || q <= 0 || q < partialPercentage || (param.result & PP_PARTIAL)) return;
  param.ReportPartial(view, q, static_cast<int>(n), static_cast<int>(b2));
  param.result |= PP_PARTIAL;
}
