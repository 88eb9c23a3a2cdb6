// The completeness check's work record of one segment.
#include "processparam.h"

#include "objects/strings.h"
#include "plugin.h"
#include "texts.h"

// ---- the count expression ----

void CCountExpression::Reset() {
  // Clearing the language along with the two references makes the next Prepare compile again, even
  // for the same language object.
  if (code) code->Release();
  if (parser) parser->Release();
  code = nullptr;
  parser = nullptr;
  language = nullptr;
}

// Makes the parser and code for one language object and keeps them until the language changes. The
// expression is not compared, so a new expression for the same language takes effect only after
// Reset. Without a language or expression nothing is compiled, and Count then returns 0.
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
  // A failed compile leaves the language set but no code, so Count gives 0 and the next Prepare
  // tries again.
  if (parser->Compile(expression, &code, &error) != S_OK) code = nullptr;
}

UINT CCountExpression::Count(const WCHAR *text, const DWORD *classes, UINT length, tArr<ERROR_MARK> *marks) const {
  if (!parser || !code || !text) return 0;
  UINT found = 0;
  ULONG at = 0;
  // The end position itself is searched too, so an expression that can match nothing may still
  // match behind the last character.
  while (at <= length) {
    ULONG start = 0, end = 0;
    if (parser->Find(code, text, classes, length, at, &start, &end) != S_OK) break;
    if (marks) {
      if (found >= marks->Count()) marks->SetSize(found + marks->Count() / 2 + 32);
      (*marks)[found] = ERROR_MARK{0, static_cast<int32_t>(start), static_cast<int32_t>(end > start ? end - start : 0)};
    }
    ++found;
    // An empty match moves the search on by one character, or the loop would never end: a match
    // from 2 to 5 continues at 5, an empty one at 5 continues at 6.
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
  // The prepared view lives at the same address for each segment, so a pointer left from the
  // previous segment would pass for the current view and yield its old word count.
  wordsOf = nullptr;
}

ProcessParam &ProcessParam::ForSegment(iQVCompletenessPlugin *owner, IParseTable *source, IParseTable *target,
                                       const WCHAR *expression) {
  // One record per thread, so the returned reference serves a single segment at a time: the next
  // call on the same thread resets the counts and result bits behind it.
  thread_local ProcessParam record(nullptr, nullptr, nullptr, nullptr);
  record.Restart(source, target, expression);
  record.owner = owner;
  return record;
}

namespace {
// Narrows the map to the characters that stay when runs from "<" to the matching ">"
// (nested; an unclosed "<" takes the rest) are removed.
UINT NarrowForMarkup(const WCHAR *text, UINT length, DWORD *map) {
  // The map is narrowed in place, which works because kept never passes i. For "a<b>c" with the
  // map 0,1,2,3,4 the entries 0,4 remain and 2 is returned. A ">" outside markup is kept.
  UINT kept = 0, depth = 0;
  for (UINT i = 0; i < length; ++i) {
    WCHAR c = text[i];
    if (c == '<') {
      ++depth;
      continue;
    }
    if (depth) {
      if (c == '>') --depth;
      continue;
    }
    map[kept++] = map[i];
  }
  return kept;
}
}  // namespace

// Removes in two steps and narrows the maps with each, so view positions still lead to the
// received text. If "@" is flagged in "@a<b>c", the first step leaves "a<b>c" with the map
// 1,2,3,4,5, the second "ac" with 1,5. The result points into this record's buffers and holds
// until the next Prepare.
const SEGMENT_DATA &vProcessSegment::Prepare(const SEGMENT_DATA &segment, bool ignoreTags) {
  Reset(segment);
  // Here the maps stay the one-to-one ones that Reset has just made.
  if (!ignoreTags) return segment;
  const SEGMENT_DATA &first = RemoveFlaggedChars(segment, this);
  UINT n = 0;
  const DWORD *sourceMap = GetSourceMap(&n);
  mapScratch.SetSize(first.sourceLength + first.targetLength + 2);
  DWORD *scratch = mapScratch.Items();
  for (UINT i = 0; i < first.sourceLength && i < n; ++i) scratch[i] = sourceMap[i];
  UINT kept = NarrowForMarkup(first.source, first.sourceLength, scratch);
  // The scratch array is refilled for the target right after this, so the source map has to be
  // handed over first.
  SetSourceMap(scratch, kept);
  const DWORD *targetMap = GetTargetMap(&n);
  for (UINT i = 0; i < first.targetLength && i < n; ++i) scratch[i] = targetMap[i];
  kept = NarrowForMarkup(first.target, first.targetLength, scratch);
  SetTargetMap(scratch, kept);
  view = CollapseMarkup('<', '>', first);
  return view;
}

// The set is searched by halving, so it must be sorted ascending by character value; in an
// unsorted set members can be missed and counted as text.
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
  // Views are told apart by address, not by content, so the text behind a view must not change
  // between CountWords and this call.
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
  // A source without a match, or without a compiled expression, gives no base for a proportion, so
  // both sides fall back to their lengths in characters. With lengths 40 and 50 the counts become
  // 40 and 50, even if the target had matches.
  if (sourceMatches == 0) {
    sourceMatches = static_cast<int>(v.sourceLength);
    targetMatches = static_cast<int>(v.targetLength);
  }
}

// Compacts the list in place without resizing it, so only the first entries up to the returned
// number are valid afterwards. Of "Typ A4 neu" the words "Typ" and "neu" remain and 2 is returned.
UINT vProcessSegment::RemoveWordsWithDigits(const WCHAR *, const DWORD *classes, UINT length, tArr<_SAS> &list,
                                            UINT count) {
  UINT kept = 0;
  for (UINT w = 0; w < count; ++w) {
    const _SAS word = list[w];
    bool digit = false;
    for (UINT i = word.start; i < word.start + word.length && i < length && !digit; ++i) digit = classes[i] & 0x100;
    if (!digit) list[kept++] = word;
  }
  return kept;
}

// ---- reports ----

namespace {
// Marks the whole view on both sides, translated through the record's maps, which must still
// belong to this view.
void MapBoth(const bCharPosition &maps, const SEGMENT_DATA &view, iQVCompletenessPlugin::FINDING &finding) {
  maps.MapSourceRange(0, view.sourceLength, &finding.sourceStart, &finding.sourceEnd);
  maps.MapTargetRange(0, view.targetLength, &finding.targetStart, &finding.targetEnd);
  finding.sourceRange = finding.targetRange = true;
}

// The text is formatted in full first and then cut to the given length; a formatting error gives
// an empty value.
std::u16string Printed(size_t most, const WCHAR *format, ...) {
  WCHAR buffer[1024];
  va_list args;
  va_start(args, format);
  int n = FormatWithArgs(buffer, 1024, format, args);
  va_end(args);
  return n < 0 ? std::u16string() : iQVCompletenessPlugin::CutText(buffer, static_cast<size_t>(n), most);
}
}  // namespace

// The value quotes the source, as the target has nothing to show.
void ProcessParam::ReportEmptyTarget(const SEGMENT_DATA &view) {
  iQVCompletenessPlugin::FINDING finding{u"1.6.1.2", IDS_EMPTY,
                                         iQVCompletenessPlugin::ShortValue(view.source, view.sourceLength)};
  MapBoth(*this, view, finding);
  owner->AddFinding(static_cast<int>(view.index), finding);
}

void ProcessParam::ReportIncomplete(const SEGMENT_DATA &view, int percent, int sourceCount, int targetCount) {
  iQVCompletenessPlugin::FINDING finding{u"1.6.1.3", IDS_INCOMPLETE,
                                         Printed(63, u"%i%% (%i:%i)", percent, sourceCount, targetCount)};
  finding.display = true;
  // With the user-defined unit no range is set, so the finding carries no marked positions.
  if (owner->Settings().mode != COUNT_USER) MapBoth(*this, view, finding);
  owner->AddFinding(static_cast<int>(view.index), finding);
}

void ProcessParam::ReportTooLong(const SEGMENT_DATA &view, int percent, int sourceCount, int targetCount) {
  iQVCompletenessPlugin::FINDING finding{u"1.6.1.4", IDS_TOOLONG,
                                         Printed(63, u"%i%% (%i:%i)", percent, sourceCount, targetCount)};
  finding.display = true;
  if (owner->Settings().mode != COUNT_USER) MapBoth(*this, view, finding);
  owner->AddFinding(static_cast<int>(view.index), finding);
}

// The value sets the count against the limit, followed by the unit's name: 120 against 100 begins
// "120:100". Only the target is marked, since the source plays no part in this limit.
void ProcessParam::ReportTargetTooLong(const SEGMENT_DATA &view, int targetCount, int limit, int mode) {
  iQVCompletenessPlugin::FINDING finding{u"1.6.1.5", IDS_TARGETTOOLONG,
                                         Printed(255, u"%i:%i %s", targetCount, limit, owner->ModeName(mode))};
  MapTargetRange(0, view.targetLength, &finding.targetStart, &finding.targetEnd);
  finding.targetRange = true;
  owner->AddFinding(static_cast<int>(view.index), finding);
}

void ProcessParam::ReportTooShort(const SEGMENT_DATA &view, int targetCount, int limit, int mode) {
  iQVCompletenessPlugin::FINDING finding{u"1.6.1.6", IDS_TOOSHORT,
                                         Printed(255, u"%i:%i %s", targetCount, limit, owner->ModeName(mode))};
  MapTargetRange(0, view.targetLength, &finding.targetStart, &finding.targetEnd);
  finding.targetRange = true;
  owner->AddFinding(static_cast<int>(view.index), finding);
}

// The pair in brackets is untranslated words to target count, not source to target as in the
// length findings.
void ProcessParam::ReportPartial(const SEGMENT_DATA &view, int percent, int untranslated, int targetCount) {
  iQVCompletenessPlugin::FINDING finding{u"1.6.1.7", IDS_PARTIAL,
                                         Printed(255, u"%i%% (%i:%i)", percent, untranslated, targetCount)};
  MapBoth(*this, view, finding);
  owner->AddFinding(static_cast<int>(view.index), finding);
}

void ProcessParam::ReportUntranslatableTranslated(const SEGMENT_DATA &view) {
  // Source and target are joined before the cut, so a long source can push the target out of the
  // 255 characters.
  std::u16string value = std::u16string(view.source, view.sourceLength) + u" - " +
                         std::u16string(view.target, view.targetLength);
  iQVCompletenessPlugin::FINDING finding{u"1.6.1.9", IDS_UNTRANSLATABLE,
                                         iQVCompletenessPlugin::CutText(value.data(), value.size(), 255)};
  MapBoth(*this, view, finding);
  owner->AddFinding(static_cast<int>(view.index), finding);
}
