// The tag comparison of one segment pair: collecting, pairing, classifying, reporting.
#include <algorithm>
#include <vector>
#include "objects/strings.h"
#include "plugin.h"
#include "texts.h"

namespace {
// Index of the first occurrence of the needle at or after from; -1 when there is none.
long FindText(const WCHAR *text, UINT length, const WCHAR *needle, UINT needleLength, UINT from) {
  // An empty needle would match at every place, so it counts as not found.
  if (!needleLength || needleLength > length) return -1;
  const WCHAR *end = text + length;
  // from may lie behind the text; cutting it to the length leaves an empty range to search, which
  // gives -1.
  const WCHAR *at = std::search(text + std::min(from, length), end, needle, needle + needleLength);
  return at == end ? -1 : static_cast<long>(at - text);
}
}  // namespace

// The pointer returned serves as the tag's identity in FindTagByName, so the texts of both sides
// must come from this one pool. The lock covers each addition to it.
const WCHAR *iQVPlugIn::PoolText(const WCHAR *text, UINT length) {
  std::lock_guard<std::mutex> hold(poolLock);
  return tagTexts.AddN(text, static_cast<int>(length));
}

UINT iQVPlugIn::CollectTags(const WCHAR *text, const DWORD *classes, UINT count, DWORD mask, DWORD value,
                            tArr<_TAG_INFO> &tags) {
  if (!text || !count) return 0;
  const WCHAR *begin = settings.tagBegin, *end = settings.tagEnd;
  UINT beginLength = static_cast<UINT>(StrLenW(begin)), endLength = static_cast<UINT>(StrLenW(end));
  // An empty delimiter would match everywhere: no tags at all.
  if (!beginLength || !endLength) return 0;
  std::vector<WCHAR> filtered;
  std::vector<UINT> map;
  const WCHAR *scan = text;
  UINT length = count;
  // With a mask, only characters of the wanted class are scanned, and map keeps their places in
  // the full text. If characters 0, 1, 5, 6 and 7 qualify, map is 0, 1, 5, 6, 7, and a tag found
  // at filtered place 2 is reported at position 5.
  if (mask && classes) {
    filtered.reserve(count);
    map.reserve(count);
    for (UINT i = 0; i < count; ++i)
      if ((classes[i] & mask) == value) {
        filtered.push_back(text[i]);
        map.push_back(i);
      }
    if (filtered.empty()) return 0;
    scan = filtered.data();
    length = static_cast<UINT>(filtered.size());
  }
  UINT added = 0, pos = 0;
  bool excluding = settings.exclude == 1 && exclusionTable;
  for (;;) {
    long s = FindText(scan, length, begin, beginLength, pos);
    if (s < 0) break;
    long e = FindText(scan, length, end, endLength, static_cast<UINT>(s));
    // An end delimiter at the start delimiter's own place (equal or overlapping
    // delimiters) is looked for again behind the start delimiter, so the scan advances.
    if (e == s) e = FindText(scan, length, end, endLength, static_cast<UINT>(s) + beginLength);
    // Without an end delimiter from here on, no later start could be completed either, so the scan
    // is over.
    if (e < 0) break;
    // e is where the end delimiter begins, so its length is added: "<x/>" with the delimiters "<"
    // and "/>" has s 0 and e 2, giving 2 + 2 = 4.
    UINT tagLength = static_cast<UINT>(e - s) + endLength;
    const WCHAR *pooled = PoolText(scan + s, tagLength);
    const WCHAR *found = nullptr;
    // An excluded tag is left out before pairing, so it can be neither missing nor extra and does
    // not count in the comparison of the numbers of tags.
    if (!(excluding && pooled && exclusionTable->FindRow(pooled, 0, 0, &found) == S_OK) && pooled) {
      UINT position = map.empty() ? static_cast<UINT>(s) : map[static_cast<size_t>(s)];
      tags.Add(_TAG_INFO{pooled, position, tagLength});
      ++added;
    }
    pos = static_cast<UINT>(e);
  }
  return added;
}

// Looks for an unused target tag with the same text from hint to the end, then from the start up
// to hint. Returns 1 and sets index when there is one; otherwise index is left alone.
int iQVPlugIn::FindTagByName(const _TAG_INFO &tag, UINT hint, const _TAG_INFO *target, UINT count, const BYTE *used,
                             UINT *index) {
  // Pooled texts: equal texts are the same pointer.
  for (UINT k = hint; k < count; ++k)
    if (!used[k] && target[k].text == tag.text) return *index = k, 1;
  for (UINT k = 0; k < hint && k < count; ++k)
    if (!used[k] && target[k].text == tag.text) return *index = k, 1;
  return 0;
}

// Pairs equal tags first, in source order, and then deals with the rest. The order of the list
// matters: ClassifyPair compares a pair with the one before it, and pairs with a side of -1 come
// last, behind all those that have both.
UINT iQVPlugIn::PairTags(const _TAG_INFO *source, UINT sourceCount, const _TAG_INFO *target, UINT targetCount,
                         tArr<TAG_PAIR> &pairs) {
  pairs.SetSize(0);
  std::vector<BYTE> sourceUsed(sourceCount + 1, 0), targetUsed(targetCount + 1, 0);
  UINT hint = 0, pairedSource = 0, pairedTarget = 0;
  for (UINT j = 0; j < sourceCount; ++j) {
    UINT k = 0;
    if (!FindTagByName(source[j], hint, target, targetCount, targetUsed.data(), &k)) continue;
    pairs.Add(TAG_PAIR{static_cast<int32_t>(j), static_cast<int32_t>(k), 0, 0, 1});
    sourceUsed[j] = targetUsed[k] = 1;
    ++pairedSource, ++pairedTarget;
    // The next search starts at the last match, which keeps neighbours together. For source b, a
    // and target a, b, a, the b takes target 1 and the a takes target 2; a search from 0 would
    // take the first a and make the order look wrong.
    hint = k;
  }
  // Each match used one tag on either side, so this holds exactly when both sides have the same
  // number of tags. The shifts then stay 0.
  if (sourceCount - pairedSource == targetCount - pairedTarget) {
    // As many unpaired on both sides: paired by position.
    UINT cursor = 0;
    for (UINT j = 0; j < sourceCount; ++j) {
      if (sourceUsed[j]) continue;
      while (cursor < targetCount && targetUsed[cursor]) ++cursor;
      if (cursor >= targetCount) {
        cursor = 0;
        while (cursor < targetCount && targetUsed[cursor]) ++cursor;
      }
      if (cursor >= targetCount) break;
      // Flag 0 marks partners with different texts: a lone "<b>" against a lone "<i>" becomes one
      // pair with a wrong name, not one missing and one extra tag.
      pairs.Add(TAG_PAIR{static_cast<int32_t>(j), static_cast<int32_t>(cursor), 0, 0, 0});
      sourceUsed[j] = targetUsed[cursor] = 1;
    }
    return pairs.Count();
  }
  for (UINT j = 0; j < sourceCount; ++j) {
    if (sourceUsed[j]) continue;
    // Every pair behind an unpaired source tag notes that its source index is one too high for the
    // comparison. For source A, B, C and target B, C, the missing A gives B and C a sourceShift of
    // 1.
    for (UINT p = 0; p < pairs.Count(); ++p)
      if (static_cast<uint32_t>(pairs[p].source) > j) ++pairs[p].sourceShift;
    pairs.Add(TAG_PAIR{static_cast<int32_t>(j), -1, 0, 0, 0});
  }
  for (UINT k = 0; k < targetCount; ++k) {
    if (targetUsed[k]) continue;
    // The same for extra target tags. Here a target of -1 turns into a huge unsigned number and is
    // counted too, which has no effect, since ClassifyPair does not read the shifts of a pair
    // without a target.
    for (UINT p = 0; p < pairs.Count(); ++p)
      if (static_cast<uint32_t>(pairs[p].target) > k) ++pairs[p].targetShift;
    pairs.Add(TAG_PAIR{-1, static_cast<int32_t>(k), 0, 0, 0});
  }
  return pairs.Count();
}

// Decides by position and by the equal flag. The one-sided pairs must be sorted out before the
// order tests, which would take -1 for an index.
int iQVPlugIn::ClassifyPair(UINT index, const TAG_PAIR *pairs) {
  const TAG_PAIR &pair = pairs[index];
  bool equal = pair.flags & 1;
  if (pair.source == -1) return TAGCLASS_EXTRA;
  if (pair.source == pair.target) return equal ? TAGCLASS_MATCH : TAGCLASS_NAME;
  if (pair.target == -1) return TAGCLASS_MISSING;
  bool inOrder = false;
  if (index > 0) {
    const TAG_PAIR &previous = pairs[index - 1];
    // The same distance as in the pair before means that the two moved together, so a moved block
    // is reported at its first tag. For source A, B, C and target C, A, B, the pair of A is out of
    // order, B follows it correctly, and C is out of order again.
    inOrder = int64_t(previous.source) - pair.source == int64_t(previous.target) - pair.target;
  }
  // Otherwise the indices are compared without the unpaired tags before them: B at source 1 with
  // shift 1 and target 0 gives 0 on both sides and is in order.
  if (!inOrder) inOrder = int64_t(pair.source) - pair.sourceShift == int64_t(pair.target) - pair.targetShift;
  if (inOrder) return equal ? TAGCLASS_MATCH : TAGCLASS_NAME;
  return equal ? TAGCLASS_ORDER : TAGCLASS_EXTRA_ORDER;
}

// Runs one segment through the steps: collect the tags of both sides, pair them, then classify and
// report each pair. The result is 1 as soon as either side has a tag, even if all of them match.
int iQVPlugIn::CompareTags(const SEGMENT_DATA &segment) {
  tArr<_TAG_INFO> source, target;
  // The mask also serves as the wanted value, so a character must have all its bits set. A mask of
  // 0 turns the filter off and the whole text is scanned.
  DWORD mask = settings.utOnly ? kTagMarkupClass : 0;
  CollectTags(segment.source, segment.sourceClasses, segment.source ? segment.sourceLength : 0, mask, mask, source);
  CollectTags(segment.target, segment.targetClasses, segment.target ? segment.targetLength : 0, mask, mask, target);
  tArr<TAG_PAIR> pairs;
  UINT count = PairTags(source.Items(), source.Count(), target.Items(), target.Count(), pairs);
  for (UINT i = 0; i < count; ++i) {
    const TAG_PAIR &pair = pairs[i];
    // An index of -1 becomes a null pointer, and Report relies on the class to know which side it
    // may read.
    Report(segment, ClassifyPair(i, pairs.Items()), pair.source >= 0 ? &source[UINT(pair.source)] : nullptr,
           pair.target >= 0 ? &target[UINT(pair.target)] : nullptr);
  }
  return count ? 1 : 0;
}

void iQVPlugIn::Report(const SEGMENT_DATA &segment, int cls, const _TAG_INFO *source, const _TAG_INFO *target) {
  switch (cls) {
    case TAGCLASS_MATCH:
      if (settings.options & TAGOPT_SHOW_MATCHES)
        AddFinding(segment, u"1.8", IDS_TAG_MATCHED, 0, source, target, source->text);
      return;
    case TAGCLASS_ORDER:
      if (settings.checkOrder) AddFinding(segment, u"1.8.1.2", IDS_TAG_ORDER, 1, source, target, source->text);
      return;
    case TAGCLASS_EXTRA:
      if (settings.checkMatch) AddFinding(segment, u"1.8.1.1", IDS_TAG_NOMATCH, 2, nullptr, target, target->text);
      return;
    case TAGCLASS_MISSING:
      if (settings.checkMissing) AddFinding(segment, u"1.8.1.3", IDS_TAG_MISSING, 3, source, nullptr, source->text);
      return;
    case TAGCLASS_NAME:
      if (settings.checkNames) AddFinding(segment, u"1.8.1.4", IDS_TAG_NAMES, 4, source, target, source->text);
      return;
    // Both tags exist but differ in text and place, so up to two findings are made, each with its
    // own setting: the target tag as unmatched and the source tag as out of order.
    case TAGCLASS_EXTRA_ORDER:
      if (settings.checkMatch) AddFinding(segment, u"1.8.1.1", IDS_TAG_NOMATCH, 2, nullptr, target, target->text);
      if (settings.checkOrder) AddFinding(segment, u"1.8.1.2", IDS_TAG_ORDER, 1, source, nullptr, source->text);
      return;
    default: return;
  }
}

void iQVPlugIn::AddFinding(const SEGMENT_DATA &segment, const WCHAR *id, UINT message, int code,
                           const _TAG_INFO *source, const _TAG_INFO *target, const WCHAR *value) {
  if (!errorList) return;
  ERROR_INFO info{};
  info.size = sizeof(ERROR_INFO);
  info.flags = ERRINFO_SEGMENT | ERRINFO_ERRORTYPE | ERRINFO_MESSAGE | ERRINFO_VALUE | ERRINFO_PARAM |
               ERRINFO_PLUGIN | ERRINFO_ERRORID;
  info.segment = static_cast<int32_t>(segment.index);
  // A side passed as null gets no range and no flag, so the receiver can tell a missing range from
  // one at position 0.
  if (source) {
    info.flags |= ERRINFO_SOURCERANGE;
    info.sourceStart = static_cast<int32_t>(source->position);
    info.sourceEnd = static_cast<int32_t>(source->position + source->length);
  }
  if (target) {
    info.flags |= ERRINFO_TARGETRANGE;
    info.targetStart = static_cast<int32_t>(target->position);
    info.targetEnd = static_cast<int32_t>(target->position + target->length);
  }
  info.errorType = MarkupText(IDS_TAG_GROUP);
  info.message = MarkupText(message);
  info.value = value;
  info.param = code;
  info.weight = 0;
  info.plugIn = static_cast<IPlugIn *>(this);
  info.errorId = id;
  errorList->AddError(&info);
}
