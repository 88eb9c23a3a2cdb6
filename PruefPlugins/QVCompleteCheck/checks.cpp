// The completeness check's checks of one segment: the sequence, the length checks, the
// identity and word-list test and the partial-translation test.
#include <algorithm>
#include <cmath>
#include <win32/user.h>
#include "plugin.h"
#include "texts.h"

namespace {
const WCHAR kPunctuation[] = u" ,.;:!?";
constexpr UINT kPunctuationCount = 7;
const WCHAR kNoBreakSpace[] = u"\u00A0";

// The text without runs of the set's characters, each run left as one space; in place
// when text is the buffer's own.
UINT Collapse(const WCHAR *text, size_t length, const WCHAR *set, UINT setSize, tArr<WCHAR> &out) {
  return RemoveCharSet(text, static_cast<UINT>(length), out, set, setSize, u' ', nullptr);
}

// The text copied into the buffer, closed by a zero.
WCHAR *CopyInto(tArr<WCHAR> &buffer, const WCHAR *text, UINT length) {
  if (buffer.Count() < length + 1) buffer.SetSize(length + 1);
  WCHAR *to = buffer.Items();
  std::copy(text, text + length, to);
  to[length] = 0;
  return to;
}

// Case-folded comparison of whole texts.
bool EqualNoCase(const std::u16string &a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  std::u16string x = a, y(b);
  CharLowerBuffW(x.data(), static_cast<DWORD>(x.size()));
  CharLowerBuffW(y.data(), static_cast<DWORD>(y.size()));
  return x == y;
}

int WordCompare(const WCHAR *a, const WCHAR *b, UINT length) {
  for (UINT i = 0; i < length; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}
}  // namespace

void iQVCompletenessPlugin::LowerCase(IParseTable *language, std::u16string &text) const {
  LowerCase(language, text.data(), text.size());
}

void iQVCompletenessPlugin::LowerCase(IParseTable *language, WCHAR *text, size_t length) const {
  if (!length) return;
  if (language && language->ToLower(text, static_cast<ULONG>(length)) == S_OK) return;
  CharLowerBuffW(text, static_cast<DWORD>(length));
}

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
  switch (settings.mode) {
    case COUNT_CHARACTERS: return source ? param.sourceCharacters : param.targetCharacters;
    case COUNT_WORDS: return source ? param.sourceWords : param.targetWords;
    case COUNT_USER: return source ? param.sourceMatches : param.targetMatches;
    default: return static_cast<int>(source ? view.sourceLength : view.targetLength);
  }
}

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
      sourceExpression.Prepare(sourceLanguage, settings.userExpression.c_str());
      targetExpression.Prepare(targetLanguage, settings.userExpression.c_str());
      param.CountExpressionMatches(view, sourceExpression, targetExpression);
      break;
    default:
      break;
  }
  int sourceCount = CountForMode(param, view, true);
  int targetCount = CountForMode(param, view, false);
  if (sourceCount > minLength)
    param.state |= 1;
  else
    param.state &= ~1u;
  CheckLengths(view, param, sourceCount, targetCount);
  if (settings.checkPartial && !(param.result & PP_STOP)) CheckPartialTranslation(view, param);
  if (settings.checkSourceEqualTarget && !(param.result & PP_STOP)) CheckIdentity(view, param);
}

void iQVCompletenessPlugin::CheckLengths(const SEGMENT_DATA &view, ProcessParam &param, int sourceCount,
                                         int targetCount) {
  if (settings.checkEmptyTarget && view.targetLength == 0) {
    param.ReportEmptyTarget(view);
    param.result |= PP_STOP;
    return;
  }
  if (settings.mode < COUNT_CHARACTERS || settings.mode > COUNT_USER) return;
  if (sourceCount <= minLength) return;
  if (settings.checkTargetLength && !(param.result & PP_STOP) && targetCount > targetLimit) {
    param.ReportTargetTooLong(view, targetCount, targetLimit, settings.mode);
    param.result |= PP_STOP | PP_TOOLONG;
  }
  int percent = sourceCount > 0 ? static_cast<int>(std::trunc(targetCount * 100.0 / sourceCount)) : 0;
  if (settings.minExpansion && !(param.result & PP_TOOLONG) && percent < minFactor && percent > 0)
    param.ReportIncomplete(view, percent, sourceCount, targetCount);
  if (settings.maxExpansion && !(param.result & PP_TOOLONG) && percent > maxFactor)
    param.ReportTooLong(view, percent, sourceCount, targetCount);
}

// ---- missing translations ----

bool iQVCompletenessPlugin::IsUntranslatableWord(const WCHAR *text, size_t length, bool caseSensitive) const {
  if (!settings.useUntranslatables || !length) return false;
  const std::vector<std::u16string> &list = caseSensitive ? untranslatables : untranslatablesLower;
  std::u16string_view word(text, length);
  auto at = std::lower_bound(list.begin(), list.end(), word,
                             [](const std::u16string &entry, std::u16string_view w) { return entry < w; });
  return at != list.end() && *at == word;
}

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

void iQVCompletenessPlugin::CheckIdentity(const SEGMENT_DATA &view, ProcessParam &param) {
  tArr<WCHAR> &sourceText = param.sourceScratch, &targetText = param.targetScratch;
  UINT sourceLength = Collapse(view.source, view.sourceLength, kPunctuation, kPunctuationCount, sourceText);
  UINT targetLength = Collapse(view.target, view.targetLength, kPunctuation, kPunctuationCount, targetText);
  if (IsLearnedSegment(std::u16string_view(sourceText.Items(), sourceLength))) return;
  sourceLength = Collapse(sourceText.Items(), sourceLength, kNoBreakSpace, 1, sourceText);
  targetLength = Collapse(targetText.Items(), targetLength, kNoBreakSpace, 1, targetText);
  bool caseSensitive = settings.caseSensitive != 0;
  if (!caseSensitive) {
    LowerCase(sourceLanguage, sourceText.Items(), sourceLength);
    LowerCase(targetLanguage, targetText.Items(), targetLength);
  }
  std::u16string_view source(sourceText.Items(), sourceLength), target(targetText.Items(), targetLength);
  if (settings.useUntranslatables && !(param.result & PP_ALLMATCHED) &&
      IsUntranslatableWord(source.data(), source.size(), caseSensitive)) {
    // A word of the list that stands unchanged in the target was not translated.
    if (source != target) param.ReportUntranslatableTranslated(view);
    return;
  }
  bool candidate = view.sourceLength && view.targetLength && source == target;
  if (!candidate) return;
  if (settings.excludeAcronyms && acronyms) {
    std::u16string text(view.source, view.sourceLength);
    if (acronyms->IsAcronym(text.c_str()) == S_OK) return;
  }
  if (settings.ignoreShort && static_cast<long long>(target.size()) <= shortLimit) return;
  if (!(param.state & 1) || (param.result & PP_STOP)) return;
  FINDING finding{u"1.6.1.1", IDS_IDENTICAL, ShortValue(view.source, view.sourceLength)};
  finding.sourceRange = finding.targetRange = true;
  finding.sourceEnd = view.sourceLength;
  finding.targetEnd = view.targetLength;
  AddFinding(static_cast<int>(view.index), finding);
  RememberOmitted(static_cast<int>(view.index), view.source, view.sourceLength);
}

void iQVCompletenessPlugin::CheckPartialTranslation(const SEGMENT_DATA &view, ProcessParam &param) {
  if (settings.ignoreShort && static_cast<long long>(view.sourceLength) < shortLimit) return;
  if (param.result & PP_STOP) return;
  bool caseSensitive = settings.caseSensitive != 0;
  WCHAR *source = CopyInto(param.sourceScratch, view.source, view.sourceLength);
  WCHAR *target = CopyInto(param.targetScratch, view.target, view.targetLength);
  if (!caseSensitive) {
    LowerCase(sourceLanguage, source, view.sourceLength);
    LowerCase(targetLanguage, target, view.targetLength);
  }
  if (settings.useUntranslatables && view.sourceLength) {
    UINT n = Collapse(source, view.sourceLength, kPunctuation, kPunctuationCount, param.wordScratch);
    if (IsUntranslatableWord(param.wordScratch.Items(), n, caseSensitive)) return;
  }
  tArr<bSplitWords::_SAS> &sourceWords = param.sourceSpans, &targetWords = param.targetSpans;
  UINT a = param.SourceWords(view), b = param.TargetWords(view);
  tArr<UINT> &sourcePairs = param.sourcePairs, &targetPairs = param.targetPairs;
  UINT m = param.MatchWords(source, sourceWords, a, target, targetWords, b, WordCompare, sourcePairs, targetPairs);
  if (m > 0 && m == a && m == b) param.result |= PP_ALLMATCHED;
  UINT a2 = a, b2 = b, removed = 0;
  if (settings.ignoreDigitWords) {
    a2 = vProcessSegment::RemoveWordsWithDigits(view.source, view.sourceClasses, view.sourceLength, sourceWords, a);
    b2 = vProcessSegment::RemoveWordsWithDigits(view.target, view.targetClasses, view.targetLength, targetWords, b);
    removed = (a - a2) + (b - b2);
    m = param.MatchWords(source, sourceWords, a2, target, targetWords, b2, WordCompare, sourcePairs, targetPairs);
  }
  UINT n = m;
  for (UINT k = 0; k < m; ++k) {
    const bSplitWords::_SAS &word = sourceWords[sourcePairs[k]];
    if (IsUntranslatableWord(source + word.start, word.length, caseSensitive)) --n;
  }
  int q = b2 ? static_cast<int>((100LL * n + b2 / 2) / b2) : 0;
  bool allMatched = n == a2 && n == b2 && removed == 0;
  if (allMatched || q <= 0 || q < partialPercentage || (param.result & PP_PARTIAL)) return;
  param.ReportPartial(view, q, static_cast<int>(n), static_cast<int>(b2));
  param.result |= PP_PARTIAL;
}
