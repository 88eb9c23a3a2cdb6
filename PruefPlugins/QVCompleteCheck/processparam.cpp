// The completeness check's work record of one segment.
#include "processparam.h"

#include <algorithm>
#include <win32/user.h>
#include "csv/csvscan.h"
#include "objects/strings.h"
#include "plugin.h"
#include "texts.h"

// ---- the count expression ----

void CCountExpression::Reset() {
  if (code) code->Release();
  if (parser) parser->Release();
  code = nullptr;
  parser = nullptr;
  language = nullptr;
}

void CCountExpression::Prepare(IParseTable *forLanguage, const WCHAR *expression) {
  if (forLanguage == language && (code || !forLanguage)) return;
  Reset();
  language = forLanguage;
  if (!forLanguage || !expression) return;
  if (FAILED(forLanguage->QueryInterface(IID_IRegexParser, reinterpret_cast<void **>(&parser))) || !parser) {
    parser = nullptr;
    return;
  }
  REGEX_ERROR error{};
  if (parser->Compile(expression, &code, &error) != S_OK) code = nullptr;
}

UINT CCountExpression::Count(const WCHAR *text, const DWORD *classes, UINT length, tArr<ERROR_MARK> *marks) const {
  if (!parser || !code || !text) return 0;
  UINT found = 0;
  ULONG at = 0;
  while (at <= length) {
    ULONG start = 0, end = 0;
    if (parser->Find(code, text, classes, length, at, &start, &end) != S_OK) break;
    if (marks) {
      if (found >= marks->Count()) marks->SetSize(found + marks->Count() / 2 + 32);
      (*marks)[found] = ERROR_MARK{0, static_cast<int32_t>(start), static_cast<int32_t>(end > start ? end - start : 0)};
    }
    ++found;
    at = end > start ? end : start + 1;
  }
  return found;
}

// ---- preparing and counting ----

void vProcessSegment::Restart(IParseTable *source, IParseTable *target, const WCHAR *forExpression) {
  sourceLanguage = source;
  targetLanguage = target;
  expression = forExpression;
  sourceWords = targetWords = sourceCharacters = targetCharacters = 0;
  sourceLength = targetLength = sourceMatches = targetMatches = 0;
  result = 0;
  state = 1;
  wordsOf = nullptr;
  compared[0].made = compared[1].made = 0;
  listedText = {};
}

ProcessParam &ProcessParam::ForSegment(iQVCompletenessPlugin *owner, IParseTable *source, IParseTable *target,
                                       const WCHAR *expression) {
  thread_local ProcessParam record(nullptr, nullptr, nullptr, nullptr);
  record.Restart(source, target, expression);
  record.owner = owner;
  return record;
}

const SEGMENT_DATA &vProcessSegment::Prepare(const SEGMENT_DATA &segment, bool ignoreTags) {
  if (!ignoreTags) {
    Reset(segment);
    return segment;
  }
  return StripForCount('<', '>', segment, *this);
}

void vProcessSegment::CountCharacters(const SEGMENT_DATA &v, const WCHAR *set, UINT setSize) {
  auto compare = [](WCHAR c, WCHAR element) { return c == element ? 0 : (c < element ? -1 : 1); };
  sourceCharacters = static_cast<int>(CountOutsideSet(v.source, v.sourceLength, set, setSize, compare));
  targetCharacters = static_cast<int>(CountOutsideSet(v.target, v.targetLength, set, setSize, compare));
}

void vProcessSegment::CountWords(const SEGMENT_DATA &v) {
  sourceWords = static_cast<int>(FindWords(v.source, v.sourceClasses, v.sourceLength, sourceSpans));
  targetWords = static_cast<int>(FindWords(v.target, v.targetClasses, v.targetLength, targetSpans));
  wordsOf = &v;
}

UINT vProcessSegment::SourceWords(const SEGMENT_DATA &v) {
  if (wordsOf == &v) return static_cast<UINT>(sourceWords);
  return FindWords(v.source, v.sourceClasses, v.sourceLength, sourceSpans);
}

UINT vProcessSegment::TargetWords(const SEGMENT_DATA &v) {
  if (wordsOf == &v) return static_cast<UINT>(targetWords);
  return FindWords(v.target, v.targetClasses, v.targetLength, targetSpans);
}

void vProcessSegment::CountExpressionMatches(const SEGMENT_DATA &v, const CCountExpression &source,
                                             const CCountExpression &target) {
  sourceMatches = static_cast<int>(source.Count(v.source, v.sourceClasses, v.sourceLength, nullptr));
  targetMatches = static_cast<int>(target.Count(v.target, v.targetClasses, v.targetLength, nullptr));
  if (sourceMatches == 0) {
    sourceMatches = static_cast<int>(v.sourceLength);
    targetMatches = static_cast<int>(v.targetLength);
  }
}

void LowerText(IParseTable *language, WCHAR *text, size_t length) {
  if (!length) return;
  if (language && language->ToLower(text, static_cast<ULONG>(length)) == S_OK) return;
  CharLowerBuffW(text, static_cast<DWORD>(length));
}

namespace {
const WCHAR kSeparators[] = u" ,.;:!?";
constexpr UINT kSeparatorCount = 7;
const WCHAR kNoBreakSpace[] = u"\u00A0";
}  // namespace

const WCHAR *vProcessSegment::Compared(const SEGMENT_DATA &v, bool source, bool caseSensitive) {
  COMPARED &side = compared[source];
  if (side.made & COMPARED::kFolded) return side.text;
  const WCHAR *text = source ? v.source : v.target;
  UINT length = source ? v.sourceLength : v.targetLength;
  if (!text) {
    text = u"";
    length = 0;
  }
  if (!caseSensitive) {
    // Lower-casing maps character to character, so positions stay those of the view.
    if (side.folded.Count() < length + 1) side.folded.SetSize(length + 1);
    WCHAR *to = side.folded.Items();
    std::copy(text, text + length, to);
    to[length] = 0;
    LowerText(source ? sourceLanguage : targetLanguage, to, length);
    text = to;
  }
  side.text = text;
  side.length = length;
  side.made |= COMPARED::kFolded;
  return text;
}

std::u16string_view vProcessSegment::Separated(const SEGMENT_DATA &v, bool source, bool caseSensitive, UINT most) {
  COMPARED &side = compared[source];
  if ((side.made & COMPARED::kSeparated) && most <= side.separatedMost) return side.separatedText;
  const WCHAR *text = Compared(v, source, caseSensitive);
  UINT n = RemoveCharSet(text, side.length, side.separated, kSeparators, kSeparatorCount, u' ', nullptr, most);
  side.separatedText = std::u16string_view(side.separated.Items(), n);
  // A whole text serves any later length.
  side.separatedMost = n <= most ? 0xFFFFFFFFu : most;
  side.made |= COMPARED::kSeparated;
  return side.separatedText;
}

bool vProcessSegment::HasNoBreakSpace(const SEGMENT_DATA &v, bool source, bool caseSensitive) {
  const WCHAR *text = Compared(v, source, caseSensitive);
  const WCHAR *end = text + compared[source].length;
  CCharSet noBreak;
  noBreak.Add(kNoBreakSpace[0]);
  return noBreak.Find(text, end) != end;
}

std::u16string_view vProcessSegment::SeparatedNoBreak(const SEGMENT_DATA &v, bool source, bool caseSensitive) {
  COMPARED &side = compared[source];
  if (side.made & COMPARED::kNoBreak) return side.noBreakText;
  std::u16string_view text = Separated(v, source, caseSensitive);
  side.noBreakText = text;
  // Separating keeps every no-break space, so the compared text tells whether there is one.
  if (HasNoBreakSpace(v, source, caseSensitive)) {
    UINT n = RemoveCharSet(text.data(), static_cast<UINT>(text.size()), side.noBreak, kNoBreakSpace, 1, u' ', nullptr);
    side.noBreakText = std::u16string_view(side.noBreak.Items(), n);
  }
  side.made |= COMPARED::kNoBreak;
  return side.noBreakText;
}

bool vProcessSegment::MaySeparateAlike(const SEGMENT_DATA &v, bool caseSensitive) {
  auto first = [&](bool source) {
    const WCHAR *text = Compared(v, source, caseSensitive);
    const WCHAR *end = text + compared[source].length;
    for (; text < end; ++text) {
      bool separator = *text == kNoBreakSpace[0];
      for (UINT k = 0; k < kSeparatorCount && !separator; ++k) separator = *text == kSeparators[k];
      if (!separator) return static_cast<int>(*text);
    }
    return -1;  // nothing but separators
  };
  return first(true) == first(false);
}

// ---- reports ----

namespace {
void MapBoth(const bCharPosition &maps, const SEGMENT_DATA &view, iQVCompletenessPlugin::FINDING &finding) {
  maps.MapSourceRange(0, view.sourceLength, &finding.sourceStart, &finding.sourceEnd);
  maps.MapTargetRange(0, view.targetLength, &finding.targetStart, &finding.targetEnd);
  finding.sourceRange = finding.targetRange = true;
}

// "percent% (a:b)"
void PutRatio(iQVCompletenessPlugin::CValue &value, int percent, int a, int b) {
  value.Append(percent).Append(u"% (").Append(a).Append(u":").Append(b).Append(u")");
}

// "count:limit mode"
void PutLimit(iQVCompletenessPlugin::CValue &value, int count, int limit, const WCHAR *mode) {
  value.Append(count).Append(u":").Append(limit).Append(u" ").Append(mode).Cut(255);
}
}  // namespace

void ProcessParam::ReportEmptyTarget(const SEGMENT_DATA &view) {
  iQVCompletenessPlugin::FINDING finding{u"1.6.1.2", IDS_EMPTY};
  finding.value.Short(view.source, view.sourceLength);
  MapBoth(*this, view, finding);
  owner->AddFinding(static_cast<int>(view.index), finding);
}

void ProcessParam::ReportIncomplete(const SEGMENT_DATA &view, int percent, int sourceCount, int targetCount) {
  iQVCompletenessPlugin::FINDING finding{u"1.6.1.3", IDS_INCOMPLETE};
  PutRatio(finding.value, percent, sourceCount, targetCount);
  finding.display = true;
  if (owner->Settings().mode != COUNT_USER) MapBoth(*this, view, finding);
  owner->AddFinding(static_cast<int>(view.index), finding);
}

void ProcessParam::ReportTooLong(const SEGMENT_DATA &view, int percent, int sourceCount, int targetCount) {
  iQVCompletenessPlugin::FINDING finding{u"1.6.1.4", IDS_TOOLONG};
  PutRatio(finding.value, percent, sourceCount, targetCount);
  finding.display = true;
  if (owner->Settings().mode != COUNT_USER) MapBoth(*this, view, finding);
  owner->AddFinding(static_cast<int>(view.index), finding);
}

void ProcessParam::ReportTargetTooLong(const SEGMENT_DATA &view, int targetCount, int limit, int mode) {
  iQVCompletenessPlugin::FINDING finding{u"1.6.1.5", IDS_TARGETTOOLONG};
  PutLimit(finding.value, targetCount, limit, owner->ModeName(mode));
  MapTargetRange(0, view.targetLength, &finding.targetStart, &finding.targetEnd);
  finding.targetRange = true;
  owner->AddFinding(static_cast<int>(view.index), finding);
}

void ProcessParam::ReportTooShort(const SEGMENT_DATA &view, int targetCount, int limit, int mode) {
  iQVCompletenessPlugin::FINDING finding{u"1.6.1.6", IDS_TOOSHORT};
  PutLimit(finding.value, targetCount, limit, owner->ModeName(mode));
  MapTargetRange(0, view.targetLength, &finding.targetStart, &finding.targetEnd);
  finding.targetRange = true;
  owner->AddFinding(static_cast<int>(view.index), finding);
}

void ProcessParam::ReportPartial(const SEGMENT_DATA &view, int percent, int untranslated, int targetCount) {
  iQVCompletenessPlugin::FINDING finding{u"1.6.1.7", IDS_PARTIAL};
  PutRatio(finding.value, percent, untranslated, targetCount);
  MapBoth(*this, view, finding);
  owner->AddFinding(static_cast<int>(view.index), finding);
}

void ProcessParam::ReportUntranslatableTranslated(const SEGMENT_DATA &view) {
  iQVCompletenessPlugin::FINDING finding{u"1.6.1.9", IDS_UNTRANSLATABLE};
  finding.value.Append(std::u16string_view(view.source, view.sourceLength))
      .Append(u" - ")
      .Append(std::u16string_view(view.target, view.targetLength))
      .Cut(255);
  MapBoth(*this, view, finding);
  owner->AddFinding(static_cast<int>(view.index), finding);
}
