// The matching of one segment: every term of the checked text is looked up, its best
// rendering searched in the other text, and the occurrence judged into findings; then the
// repeated words of the text the direction checks. Runs on the check worker thread and
// touches only this object's tables and scratch.
#include <algorithm>
#include "objects/guarded.h"
#include "plugin.h"
#include "texts.h"

namespace {
// Finding ids by slot, copied into TERM_CALL by BuildCall. Both tables must give a slot the same
// role, because the code below picks the slot and never asks for the direction: 1 is a repeated
// word, 5 a term without its rendering, 8 a context-dependent term.
const WCHAR *const kForwardIds[10] = {nullptr,     u"1.1.2.5",  u"1.1.1.6", u"1.1.1.9",  u"1.1.1.10",
                                      u"1.1.1.1",  u"1.1.1.4",  u"1.1.1.7", u"1.1.1.11", u"1.1.1.12"};
const WCHAR *const kInverseIds[10] = {nullptr,      u"1.1.2.5",  u"1.1.2.6", u"1.1.2.9",  u"1.1.2.10",
                                      u"1.10.2.1",  u"1.10.2.2", u"1.1.2.7", u"1.1.2.11", u"1.1.1.12"};

// The behaviours of one side, through the object's configurations.
class CSideBehaviours : public vEnumLangTermBehaviour {
 public:
  CSideBehaviours(vGetConfig &c, bool t) : configs(c), target(t) {}
  // Gives a pointer into the configuration itself, so it is good only as long as that
  // configuration; null when there is none at the index.
  CLangTermBehaviour *At(UINT i) override {
    CBookConfiguration *c = configs.ConfigAt(i);
    return c ? (target ? &c->target : &c->source) : nullptr;
  }

 private:
  vGetConfig &configs;
  bool target;
};

// Counts up to the terminating null entry; a null sequence has length 0, which findBest takes as
// nothing to search.
UINT SeqLength(const PTERMWORD *s) {
  UINT n = 0;
  while (s && s[n]) ++n;
  return n;
}

// Folds A to Z and the Latin-1 capitals 0xC0 to 0xDE, so 0xC4 becomes 0xE4. 0xD7 is left out
// because it is the multiplication sign. Other characters stay as they are, so Greek or Cyrillic
// letters match in their exact case only.
WCHAR Lower(WCHAR c) {
  if (c >= u'A' && c <= u'Z') return static_cast<WCHAR>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<WCHAR>(c + 32);
  return c;
}

// Both texts must hold at least n characters; nothing here looks for a terminator.
bool EqualNoCase(const WCHAR *a, const WCHAR *b, UINT n) {
  for (UINT i = 0; i < n; ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool Equal(const WCHAR *a, const WCHAR *b, UINT n) { return std::equal(a, a + n, b); }

// The first place of the needle in the text, character for character, that is not part
// of a longer word ("edit" does not stand in "editar"); -1 when none.
int FindText(const WCHAR *text, const DWORD *classes, UINT length, const WCHAR *needle, UINT n) {
  if (!n || n > length) return -1;
  auto word = [&](UINT i) { return classes && (classes[i] & QVCLS_WORD) != 0; };
  for (UINT i = 0; i + n <= length; ++i) {
    if (!Equal(text + i, needle, n)) continue;
    // A hit is refused when word characters stand on both sides of one of its edges. Looking for
    // "edit" in "editar edit", the hit at 0 fails because "t" and "a" are both word characters,
    // and 7 is returned. Without classes the first exact hit counts.
    if (classes && ((i > 0 && word(i - 1) && word(i)) || (i + n < length && word(i + n) && word(i + n - 1))))
      continue;
    return static_cast<int>(i);
  }
  return -1;
}

// Marks the word positions of the character range in a table.
void Claim(CTermVarianten &table, UINT start, UINT length) {
  // Turns characters into word positions and marks them. An empty range, or one in which the table
  // finds no word, marks nothing. MatchSegment reads the marks back through IsMarked.
  UINT first = 0, count = 0;
  if (length && table.FindRange(start, length, &first, &count)) table.Mark(first, count, 1, 0);
}

// One side of a direction: the text checked or the text searched.
struct SIDE {
  // Everything here is borrowed from the object for one MatchSegment call.
  CTermWordIndex *index;
  CTermVarianten *A, *B;
  const iQVP_Term3::PREPARED *text;
  bool target;  // the target text of the segment
};

// One term occurrence on its way through the judging. The range and the checked place come from
// the lookup, findBest fills entry, searchPosition, span and skipped, and Span then gives the
// character place. targetStart and targetLength mean the searched text, which is the segment's
// source in the inverse direction.
struct OCCURRENCE {
  _RANGE range;
  UINT position = 0, words = 0;      // in the checked tables
  UINT charStart = 0, charLength = 0;
  int entry = -1;                    // chosen rendering
  int searchPosition = -1;
  UINT span = 0, skipped = 0;
  UINT targetStart = 0, targetLength = 0;
  int group = 0;
  // Set when the rendering was claimed by an earlier occurrence or was left without a place.
  // reportFound then reports missing uniqueness or stays silent.
  bool used = false;
  int contextChoice = -1;  // the row the term-relations partner chose
};
}  // namespace

void iQVP_Term3::BuildCall(TERM_CALL &call) const {
  for (int i = 0; i < 10; ++i) call.ids[i] = inverse ? kInverseIds[i] : kForwardIds[i];
  call.object = const_cast<iQVP_Term3 *>(this);
  call.showAll = (optionFlags & TO_SHOWALLERRORS) != 0;
}

bool iQVP_Term3::PrepareTexts(const SEGMENT_DATA &segment) {
  // Both texts are emptied first, so that a side which is not filled below keeps nothing of the
  // segment before.
  sourceText.SetPrepared(nullptr, nullptr, nullptr, 0);
  targetText.SetPrepared(nullptr, nullptr, nullptr, 0);
  prepared[0] = PREPARED{};
  prepared[1] = PREPARED{};
  bool filled = false;
  bool useSource = false, useTarget = false;
  if (untranslatableMarker) {
    textRecord = SEGMENT_TEXT_RECORD{};
    textRecord.size = sizeof(SEGMENT_TEXT_RECORD);
    // With TO_INCLUDE_UT the marker is asked for the source alone, and the target is normally
    // built from the segment as it stands.
    textRecord.wanted = (optionFlags & TO_INCLUDE_UT) ? SEGTEXT_SOURCE : SEGTEXT_SOURCE | SEGTEXT_TARGET;
    filled = SUCCEEDED(untranslatableMarker->Prepare(static_cast<IPropertyPage *>(this), &segment, &textRecord));
    // The record counts only when it provides every wanted side. If both were wanted and just the
    // source came, both texts are built from the segment. A side also needs its text and its map
    // to be used.
    if (filled && (textRecord.provided & textRecord.wanted) == textRecord.wanted) {
      useSource = (textRecord.provided & SEGTEXT_SOURCE) && textRecord.sourceText && textRecord.sourceMap;
      useTarget = (textRecord.provided & SEGTEXT_TARGET) && textRecord.targetText && textRecord.targetMap;
    }
  }
  if (useSource)
    sourceText.SetPrepared(textRecord.sourceText, textRecord.sourceClasses, textRecord.sourceMap,
                           textRecord.sourceLength);
  else if (segment.source)
    sourceText.Build(segment.source, segment.sourceClasses, segment.sourceLength, nullptr, nullptr);
  if (useTarget)
    targetText.SetPrepared(textRecord.targetText, textRecord.targetClasses, textRecord.targetMap,
                           textRecord.targetLength);
  else if (segment.target)
    targetText.Build(segment.target, segment.targetClasses, segment.targetLength, nullptr, nullptr);
  if (useSource || segment.source) sourceText.Get(&prepared[0].text, &prepared[0].classes, &prepared[0].length);
  if (useTarget || segment.target) targetText.Get(&prepared[1].text, &prepared[1].classes, &prepared[1].length);
  // A side that gave no text is reset as a whole, so no length or classes remain without the text
  // they describe.
  for (PREPARED &p : prepared)
    if (!p.text) p = PREPARED{};
  return filled;
}

void iQVP_Term3::ReleaseTexts(bool filled) {
  // filled tells that Prepare succeeded, even if neither of its texts was used, so each successful
  // Prepare is matched by one release.
  if (filled && untranslatableMarker) untranslatableMarker->ReleaseRecord(static_cast<IPropertyPage *>(this), &textRecord);
}

HRESULT iQVP_Term3::ProcessSegment(SEGMENT_DATA *data) {
  if (!data) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    termContext.Reset(false);
    return RunSegmentChecks(*data);
  });
}

HRESULT iQVP_Term3::RunSegmentChecks(SEGMENT_DATA &segment) {
  HRESULT hr = S_OK;
  // Bit 2 of the run mode sends the segment through the nested check of the other direction first;
  // bit 1 runs this object's own direction. The nested check prepares its texts itself, so this
  // happens before PrepareTexts here.
  if ((runMode & 2) && inverseCheck) hr = inverseCheck->ProcessSegment(&segment);
  if (!(runMode & 1)) return hr;
  TERM_CALL call;
  BuildCall(call);
  // Both checks below read the prepared texts, and Emit passes on pointers into them, so the
  // release has to stay after the last check.
  const bool filled = PrepareTexts(segment);
  hr = MatchSegment(segment, call);
  if (optionFlags & TO_RECURRING) hr = CheckRecurringWords(segment, call);
  ReleaseTexts(filled);
  return hr;
}

HRESULT iQVP_Term3::CheckSegment(SEGMENT_DATA *data, IUnknown *, IUnknown **result) {
  // Cleared before anything can fail, so the caller does not read an unset pointer.
  if (result) *result = nullptr;
  if (!data) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    // Outside a run the term-relations partner takes no part.
    termContext.Reset(true);
    // The checked text is passed first: the target in the inverse direction, the source otherwise.
    // The last argument tells which of the two it is.
    if (inverse)
      termContext.SetTexts(data->target, data->targetClasses, data->targetLength, data->source, data->sourceClasses,
                           data->sourceLength, true);
    else
      termContext.SetTexts(data->source, data->sourceClasses, data->sourceLength, data->target, data->targetClasses,
                           data->targetLength, false);
    // The pane of the segment's term finding goes back to the editor.
    HRESULT hr = TermViewPageOf(*data, 0, result);
    if (optionFlags & TO_RECURRING) {
      TERM_CALL call;
      BuildCall(call);
      const bool filled = PrepareTexts(*data);
      CheckRecurringWords(*data, call);
      ReleaseTexts(filled);
    }
    return hr;
  });
}

// Judges one segment in one direction. It looks up the words of the checked text, handles the
// terms inside tagged items, hands the terms to the term-relations partner and then walks the text
// from left to right. For each term findBest seeks the rendering, and the result ends in a
// finding, in silence or in a replacement. Words dealt with are claimed along the way.
HRESULT iQVP_Term3::MatchSegment(SEGMENT_DATA &segment, const TERM_CALL &call) {
  // The checked side: the source for this direction, the target for the nested check,
  // each broken with its own language's behaviours.
  CSideBehaviours sourceBehaviours(*this, false), targetBehaviours(*this, true);
  // sourceA and sourceB serve the checked side and targetA and targetB the searched side in either
  // direction. In the inverse check the target text therefore stands in sourceA and sourceB.
  SIDE checked{inverse ? &targetIndex : &sourceIndex, &sourceA, &sourceB, &prepared[inverse ? 1 : 0], inverse};
  SIDE searched{inverse ? &sourceIndex : &targetIndex, &targetA, &targetB, &prepared[inverse ? 0 : 1], !inverse};
  vEnumLangTermBehaviour &checkedB = inverse ? static_cast<vEnumLangTermBehaviour &>(targetBehaviours)
                                             : static_cast<vEnumLangTermBehaviour &>(sourceBehaviours);
  vEnumLangTermBehaviour &searchedB = inverse ? static_cast<vEnumLangTermBehaviour &>(sourceBehaviours)
                                              : static_cast<vEnumLangTermBehaviour &>(targetBehaviours);
  // The searched tables are only emptied here. They are filled by the first step that needs them;
  // searchedFilled keeps that to one lookup, and d stays 0 until then.
  targetA.Reset();
  targetB.Reset();
  if (!dataSources.RowCount()) return S_OK;
  // An untranslated segment is the completeness check's finding, not one per term.
  bool blank = true;
  // An empty searched text counts as blank because the loop does not run. Without classes only the
  // space character is blank, so a tab makes the text count as translated.
  for (UINT i = 0; i < searched.text->length && blank; ++i)
    blank = searched.text->classes ? (searched.text->classes[i] & (QVCLS_SPACE | QVCLS_END)) != 0
                                   : searched.text->text[i] == u' ';
  if (blank) return S_OK;
  const UINT c = checked.index->LookupSegment(checked.text->text, checked.text->length, checked.text->classes,
                                              *checked.A, *checked.B, checkedB);
  if (!c) return S_OK;
  const DWORD examine = optionFlags & TO_EXAMINE_TAGGED;

  CBookConfiguration *config = ConfigAt(0);
  // The first book's match mode for the checked side decides for the whole segment: 0x300 makes
  // the walks below use LookupAll, any other value or a missing configuration LookupLongest.
  const bool all = config && ((checked.target ? config->target.Flags() : config->source.Flags()) & TB_MATCHMODE) ==
                                 0x300;
  const bool sourceColumn = !inverse;
  const UINT skipAllowance = (optionFlags & TO_DROPCOMPARE) ? 1 : 0;
  bool searchedFilled = false;
  UINT d = 0;
  tArr<_RANGE> ranges;
  tArr<CTermVarianten::MATCHPOS_ITEM> matches;
  tArr<CDataSources::ADJACENT_ITEM> candidates;
  // The renderings as good as the best one: row, position in the searched tables (-1:
  // none found), span in words.
  struct BETTER_VALUE {
    // position holds -1 as an unsigned value, so it has to be cast back to int before it is
    // compared.
    UINT entry, position, span;
  };
  std::vector<BETTER_VALUE> better;

  // These helpers and watchFlag hide the direction: the checked text is the term's column, the
  // other text its rendering. The code below them can then be written once for both directions.
  auto renderingOf = [&](UINT row) { return inverse ? dataSources.SourceWords(row) : dataSources.TargetWords(row); };
  auto checkedText = [&](UINT row) { return inverse ? dataSources.TargetText(row) : dataSources.SourceText(row); };
  auto otherText = [&](UINT row) { return inverse ? dataSources.SourceText(row) : dataSources.TargetText(row); };
  const DWORD watchFlag = inverse ? TF_SOURCE_PROHIBITED : TF_TARGET_PROHIBITED;

  // Best rendering of the range's rows in the searched tables: the score, 0 for none. The
  // renderings as good as the best one are listed in better, the best one first.
  auto findBest = [&](const _RANGE &range, OCCURRENCE &o) -> int {
    // Cleared on each call, so better describes only the occurrence judged last. Its rows are
    // needed by the tagged items, which may prefer an equal rendering standing in a better place.
    better.clear();
    UINT bestKind = 0, bestSpan = 0, bestSkipped = 0, bestPos = 0;
    int bestEntry = -1, kind2B = -1, kind2A = -1;
    for (UINT i = range.first; i < range.end && i < dataSources.RowCount(); ++i) {
      const PTERMWORD *tw = renderingOf(i);
      const UINT m = SeqLength(tw);
      // A rendering without words, or with more words than the searched text has, cannot be found.
      if (!m || m > d) continue;
      for (int t = 0; t < 2; ++t) {
        CTermVarianten &table = t == 0 ? *searched.B : *searched.A;
        const UINT s = skipAllowance ? (t == 0 ? skipAllowance : 1) : 0;
        UINT n = s ? table.FindSequenceWithGaps(tw, m, matches, s) : table.FindSequence(tw, m, matches);
        for (UINT k = 0; k < n; ++k) {
          const CTermVarianten::MATCHPOS_ITEM &mi = matches[k];
          if (mi.kind == 2) {
            // A kind 2 hit does not compete with the others. The first row is remembered for each
            // table and used only if no hit of kind 1 or 3 turns up in the whole range.
            int &slot = t == 0 ? kind2B : kind2A;
            if (slot < 0) slot = static_cast<int>(i);
            continue;
          }
          const UINT w = bestKind, v = bestSpan, u = bestSkipped, C = mi.skipped;
          bool take = false;
          // A kind 1 hit replaces a kind 1 best of at most its own length, so a three-word
          // rendering displaces a two-word one found earlier. A kind 3 hit replaces a kind 1 best
          // only when it has more words of its own than that one spans.
          if (mi.kind == 1)
            take = w == 0 || w == 2 || (w == 1 && v <= m) || (w == 3 && m < v);
          else if (mi.kind == 3)
            take = w == 0 || w == 2 || (w == 1 && v < m) || (w == 3 && ((v < m && u >= C) || (v == m && u > C)));
          if (!take) continue;
          // An equally good hit joins the list without displacing the best. Two renderings of two
          // words each, both kind 1 with nothing skipped, leave the earlier row in o.entry and put
          // both rows in better.
          if (mi.kind == w && m + C == v && C == u) {
            better.push_back(BETTER_VALUE{i, mi.position, m + C});
            continue;
          }
          better.clear();
          bestKind = mi.kind;
          bestSpan = m + C;
          bestSkipped = C;
          bestPos = mi.position;
          bestEntry = static_cast<int>(i);
          better.push_back(BETTER_VALUE{i, mi.position, m + C});
        }
      }
    }
    if (bestKind == 1 || bestKind == 3) {
      o.entry = bestEntry;
      o.searchPosition = static_cast<int>(bestPos);
      o.span = bestSpan;
      o.skipped = bestSkipped;
      // Skipped words lower the score: three words with one skipped span four, and 3 * 99 / 4 is
      // 74, plus 1 gives 75. The added 1 keeps a found rendering above 0, which the callers take
      // as not found.
      return bestKind == 1 ? 100 : static_cast<int>((bestSpan - bestSkipped) * 99 / bestSpan) + 1;
    }
    // Just the row of a kind 2 hit was kept, so its place is searched again, this time without
    // gaps. If nothing is found the position is -1 and only the row is known. Either way the
    // occurrence counts as used.
    for (int t = 0; t < 2; ++t) {
      const int e = t == 0 ? kind2A : kind2B;
      if (e < 0) continue;
      CTermVarianten &table = t == 0 ? *searched.A : *searched.B;
      const PTERMWORD *tw = renderingOf(static_cast<UINT>(e));
      const UINT m = SeqLength(tw);
      UINT n = table.FindSequence(tw, m, matches);
      o.entry = e;
      o.searchPosition = n ? static_cast<int>(matches[0].position) : -1;
      o.span = m;
      o.used = true;
      better.push_back(BETTER_VALUE{static_cast<UINT>(e), static_cast<UINT>(o.searchPosition), m});
      return 100;
    }
    return 0;
  };

  const WCHAR *const ct = checked.text->text;
  const UINT cl = checked.text->length;
  const WCHAR *const st = searched.text->text;
  const UINT sl = searched.text->length;

  // Translates checked and searched into the source and target fields of the finding. A rendering
  // without a length sets no range, even if it was asked for.
  auto fillRanges = [&](FINDING &f, const OCCURRENCE &o, bool withChecked, bool withSearched) {
    UINT *cs = checked.target ? &f.targetStart : &f.sourceStart;
    UINT *cn = checked.target ? &f.targetLength : &f.sourceLength;
    UINT *ss = searched.target ? &f.targetStart : &f.sourceStart;
    UINT *sn = searched.target ? &f.targetLength : &f.sourceLength;
    if (withChecked) {
      *cs = o.charStart;
      *cn = o.charLength;
      (checked.target ? f.targetRange : f.sourceRange) = true;
    }
    if (withSearched && o.targetLength) {
      *ss = o.targetStart;
      *sn = o.targetLength;
      (searched.target ? f.targetRange : f.sourceRange) = true;
    }
  };
  auto termWithDict = [&](UINT row) {
    // With showDict the book's name follows in parentheses, so that equal renderings from
    // different books can be told apart.
    std::u16string t = otherText(row) ? otherText(row) : u"";
    if (recurring.showDict) {
      const WCHAR *name = dataSources.EntryName(row, u"");
      t += u" (";
      t += name ? name : u"";
      t += u")";
    }
    return t;
  };
  // The context entry of the range: the first row flagged 0x10 when it is the current one,
  // else the last flagged, else the current.
  auto contextEntry = [&](const _RANGE &r, UINT current) {
    // With rows 4 to 6 of which 4 and 6 are flagged, current 4 gives 4 and current 5 gives 6.
    // Without a flagged row current comes back.
    int kept = -1;
    for (UINT i = r.first; i < r.end; ++i)
      if (dataSources.Flags(i) & TF_PREFERRED) {
        if (kept < 0 && i == current) return current;
        kept = static_cast<int>(i);
      }
    return kept < 0 ? current : static_cast<UINT>(kept);
  };
  // With TO_TERMTEXT the value shows the book's wording, or the given text in place of the term.
  // Otherwise it quotes the segment, and falls back to the book's rendering when no place for it
  // was found.
  auto findingValue = [&](const OCCURRENCE &o, UINT current, const std::u16string &given, UINT format) {
    std::u16string a, b;
    const UINT ctx = contextEntry(o.range, current);
    if (optionFlags & TO_TERMTEXT) {
      a = !given.empty() ? given : std::u16string(checkedText(current) ? checkedText(current) : u"");
      b = termWithDict(ctx);
    } else {
      a.assign(ct + o.charStart, o.charLength);
      if (o.entry >= 0 && o.targetLength)
        b.assign(st + o.targetStart, o.targetLength);
      else
        b = termWithDict(ctx);
    }
    return Format(format, a, b);
  };
  auto foundValue = [&](const OCCURRENCE &o, UINT current) {
    std::u16string a, b;
    if (optionFlags & TO_TERMTEXT) {
      a = checkedText(current) ? checkedText(current) : u"";
      const UINT ctx = contextEntry(o.range, current);
      b = otherText(ctx) ? otherText(ctx) : u"";
    } else {
      a.assign(ct + o.charStart, o.charLength);
      b.assign(st + o.targetStart, o.targetLength);
    }
    return Format(320, a, u"\u2192", b);
  };
  // Both tables of a side are marked because findBest searches both. Without the rendering only
  // the checked words are claimed, and the words of the other text stay free for another term.
  auto claimAll = [&](const OCCURRENCE &o, bool withRendering) {
    Claim(*checked.A, o.charStart, o.charLength);
    Claim(*checked.B, o.charStart, o.charLength);
    if (withRendering && o.targetLength) {
      Claim(*searched.A, o.targetStart, o.targetLength);
      Claim(*searched.B, o.targetStart, o.targetLength);
    }
  };
  const UINT typeText = inverse ? 312 : 301;
  // Reporting a term as found: uniqueness, watch-list word, "Term found".
  auto reportFound = [&](OCCURRENCE &o, UINT current, UINT chosen) {
    bool report = true;
    if (optionFlags & TO_FIND_UNIQUE) {
      if (o.used) {
        report = false;
        FINDING f;
        f.type = typeText;
        f.value = findingValue(o, current, u"", 315);
        f.group = o.group;
        f.probability = 100;
        // If the checked term itself stands in the searched text, that place is shown as well,
        // under slot 3. Otherwise slot 2 is used and only the checked place is marked.
        const int at = FindText(st, searched.text->classes, sl, ct + o.charStart, o.charLength);
        if (at >= 0) {
          f.id = call.ids[3];
          f.message = 332;
          // A copy is changed because o must keep the rendering's own place: the main walk claims
          // it after the report.
          OCCURRENCE copy = o;
          copy.targetStart = static_cast<UINT>(at);
          copy.targetLength = o.charLength;
          fillRanges(f, copy, true, true);
        } else {
          f.id = call.ids[2];
          f.message = 327;
          fillRanges(f, o, true, false);
        }
        Emit(segment, f);
      }
    }
    // A used rendering reaches this point only without TO_FIND_UNIQUE, and it is then passed over
    // in silence.
    if (report && !o.used) {
      // The kind for the learned list is 6 when the occurrence is exactly the term and fills the
      // whole text, 4 when it is exact within a longer text, and 3 otherwise. Accept also counts
      // the text as seen, so it has to come after the flag test, or terms that are not prohibited
      // would be counted too.
      const WCHAR *watched = checkedText(chosen);
      if ((dataSources.Flags(chosen) & watchFlag) && watched &&
          !learnedTerms.Accept(watched, (std::u16string_view(watched) ==
                                         std::u16string_view(ct + o.charStart, o.charLength))
                                            ? (o.charStart == 0 && o.charLength == cl ? 6 : 4)
                                            : 3)) {
        // The learned list refuses the watch-list word.
      } else if (dataSources.Flags(chosen) & watchFlag) {
        FINDING f;
        f.id = u"1.1";
        f.type = typeText;
        f.message = 330;
        f.value = foundValue(o, chosen);
        f.extra = checkedText(chosen) ? checkedText(chosen) : u"";
        f.hasExtra = true;
        f.group = o.group;
        f.probability = 1;
        // Keeps Emit from asking the learning emitters, one of which could otherwise hold the
        // finding back as known.
        f.learningTest = false;
        f.state = 1;
        fillRanges(f, o, true, true);
        Emit(segment, f);
      } else if ((optionFlags & TO_TERMMATCH) && (optionFlags & TO_SHOW_FOUND)) {
        FINDING f;
        f.id = u"1.1";
        f.type = typeText;
        f.message = 321;
        f.value = foundValue(o, chosen);
        f.extra = checkedText(chosen) ? checkedText(chosen) : u"";
        f.hasExtra = true;
        f.group = o.group;
        f.probability = 1;
        // Emit shows a found term to the learning emitters but does not let them refuse it.
        f.found = true;
        f.learningTest = false;
        // Under 329 Emit builds the message from text 321 and the term in extra.
        if (optionFlags & TO_MATCHSHOWFIELD) f.message = 329;
        fillRanges(f, o, true, true);
        Emit(segment, f);
      }
    }
  };
  // "context-dependent term": the row's rendering was expected.
  auto emitContextDependent = [&](OCCURRENCE &o, UINT row) {
    FINDING f;
    f.id = call.ids[8];
    f.type = typeText;
    f.message = 336;
    o.range.first2 = row;
    f.value = findingValue(o, row, u"", 338);
    f.group = o.group;
    f.probability = 100;
    fillRanges(f, o, true, true);
    Emit(segment, f);
  };

  // ---- terms inside tagged items ----
  if (examine) {
    FindTaggedItems(ct, checked.text->classes, cl, checked.target, sourceItems);
    FindTaggedItems(st, searched.text->classes, sl, searched.target, targetItems);
    if (!sourceItems.empty() || !targetItems.empty()) {
      // Needed even if just one side has items: the renderings are searched in the whole other
      // text, not only inside its items.
      if (!searchedFilled) {
        d = searched.index->LookupSegment(st, sl, searched.text->classes, *searched.A, *searched.B, searchedB);
        searchedFilled = true;
      }
      struct ITEM {
        // The item's place in words. count 0 stands for an item without words, which the steps
        // below pass over. state stays 0 when no term covers the item exactly.
        UINT first = 0, count = 0, pattern = 0;
        int state = 0;  // 1 found, 2 not found
        bool used = false;
      };
      auto wordRange = [](CTermVarianten &b, CTermVarianten &a, const TAGGED_RANGE &r, ITEM &item) {
        CTermVarianten &table = b.EntryCount() ? b : a;
        item.pattern = r.pattern;
        if (!r.length || !table.FindRange(r.start, r.length, &item.first, &item.count)) item.count = 0;
      };
      std::vector<ITEM> si(sourceItems.size()), ti(targetItems.size());
      for (size_t k = 0; k < si.size(); ++k) wordRange(*checked.B, *checked.A, sourceItems[k], si[k]);
      for (size_t k = 0; k < ti.size(); ++k) wordRange(*searched.B, *searched.A, targetItems[k], ti[k]);
      auto openOf = [&](UINT pattern) {
        return pattern < taggedItems.size() ? taggedItems[pattern].open : std::u16string();
      };
      auto taggedFindingValue = [&](const OCCURRENCE &o, UINT current) {
        const UINT ctx = contextEntry(o.range, current);
        std::u16string a = checkedText(current) ? checkedText(current) : u"";
        if (!(optionFlags & TO_TERMTEXT)) a.assign(ct + o.charStart, o.charLength);
        return Format(315, a, termWithDict(ctx));
      };
      auto taggedFoundValue = [&](const OCCURRENCE &o, UINT current) {
        const UINT ctx = contextEntry(o.range, current);
        std::u16string a = checkedText(current) ? checkedText(current) : u"";
        if (!(optionFlags & TO_TERMTEXT)) a.assign(ct + o.charStart, o.charLength);
        return Format(320, a, u"\u2192", otherText(ctx) ? otherText(ctx) : u"");
      };
      for (ITEM &item : si) {
        if (!item.count || item.first >= c) continue;
        ranges.RemoveAll();
        UINT n = 0, words = 0;
        const UINT q =
            dataSources.LookupLongest(sourceColumn, item.first, *checked.A, *checked.B, c, ranges, &n, &words);
        // Only a term that starts at the item's first word and covers all its words counts. For
        // the item "save file" a book holding just "save" gives one word instead of two, and the
        // item is left to the walk over the whole text.
        if (!n || !words || q != item.first || words != item.count) continue;
        OCCURRENCE o;
        o.range = ranges[0];
        o.position = q;
        o.words = words;
        o.group = static_cast<int>(q);
        checked.A->Span(q, words, &o.charStart, &o.charLength);
        const UINT current = o.range.first;
        // The words are not claimed yet. The item gets state 2, and the closing loop below looks
        // for a replacement first and claims them afterwards.
        if (findBest(o.range, o) <= 0) {
          item.state = 2;
          FINDING f;
          f.id = call.ids[6];
          f.type = typeText;
          f.message = 305;
          f.extra = checkedText(current) ? checkedText(current) : u"";
          f.hasExtra = true;
          f.value = taggedFindingValue(o, current);
          f.group = o.group;
          f.probability = 100;
          fillRanges(f, o, true, false);
          Emit(segment, f);
          continue;
        }
        item.state = 1;
        // Without a position the character range stays empty, and fillRanges then leaves the
        // searched side out.
        if (o.searchPosition >= 0)
          searched.A->Span(static_cast<UINT>(o.searchPosition), o.span, &o.targetStart, &o.targetLength);
        // The rendering exists but the other text has no tagged item at all. Only the checked
        // words are claimed, so another term may still use the rendering.
        if (ti.empty()) {
          FINDING f;
          f.id = call.ids[7];
          f.type = typeText;
          f.message = 328;
          f.hasExtra = true;
          f.value = taggedFoundValue(o, current);
          f.group = 301;
          f.probability = 50;
          fillRanges(f, o, true, false);
          Emit(segment, f);
          claimAll(o, false);
          continue;
        }
        // The target item each equally good rendering stands in: the highest overlap, the
        // later item on a tie; the first rendering stands unless a later one overlaps more.
        int overlap = -1;
        size_t target = 0, rendering = 0;
        for (size_t b = 0; b < better.size(); ++b) {
          const int P = static_cast<int>(better[b].position);
          const int m = static_cast<int>(better[b].span);
          int own = -1;
          size_t ownTarget = 0;
          for (size_t k = 0; k < ti.size(); ++k) {
            const int first = static_cast<int>(ti[k].first), count = static_cast<int>(ti[k].count);
            int v = 0;
            if (P >= 0 && ti[k].count) {
              // For an item at words 5 to 7, a rendering of three words at 5 scores 2 and one word
              // at 6 scores 1. Two words at 3 end before the item and score 0.
              if (P == first && m == count)
                v = 2;
              else if ((P < first && P + m > first) || (P > first && P < first + count))
                v = 1;
            }
            if (v >= own) {
              own = v;
              ownTarget = k;
            }
          }
          if (own > overlap) {
            overlap = own;
            target = ownTarget;
            rendering = b;
          }
        }
        // Index 0 is the rendering findBest already put into o. For a later one the row and
        // position are replaced, and the old character range is cleared before it is computed
        // anew.
        if (rendering < better.size() && rendering > 0) {
          const BETTER_VALUE &r = better[rendering];
          o.entry = static_cast<int>(r.entry);
          o.searchPosition = static_cast<int>(r.position);
          o.span = r.span;
          o.targetStart = o.targetLength = 0;
          if (o.searchPosition >= 0)
            searched.A->Span(static_cast<UINT>(o.searchPosition), o.span, &o.targetStart, &o.targetLength);
        }
        const UINT chosen = static_cast<UINT>(o.entry);
        o.range.first2 = chosen;
        FINDING f;
        f.type = typeText;
        f.extra = checkedText(chosen) ? checkedText(chosen) : u"";
        f.hasExtra = true;
        f.probability = 100;
        fillRanges(f, o, true, true);
        bool emit = true;
        // The overlap decides the finding: 0 means the rendering stands outside the tagged items,
        // 1 that it only partly covers one, 2 that it fills one. In the last case the pattern is
        // compared as well, unless TO_IGNOREGROUPS is set.
        if (overlap == 0) {
          f.id = call.ids[7];
          f.message = 328;
          f.value = taggedFindingValue(o, chosen);
          f.group = o.group;
          f.probability = 50;
        } else if (overlap == 1) {
          ti[target].used = true;
          f.id = call.ids[5];
          f.message = 305;
          f.value = taggedFindingValue(o, chosen);
          f.group = 301;
        } else if (ti[target].pattern != item.pattern && !(optionFlags & TO_IGNOREGROUPS)) {
          ti[target].used = true;
          f.id = call.ids[5];
          f.message = 322;
          // Names the two patterns by their opening texts, the one found first and the expected
          // one second.
          f.value = Format(323, openOf(ti[target].pattern), openOf(item.pattern));
          f.group = 301;
        } else {
          ti[target].used = true;
          if (dataSources.Flags(chosen) & watchFlag) {
            f.id = inverse ? u"1.10.2.8" : u"1.1.1.8";
            f.message = 330;
            f.value = taggedFoundValue(o, chosen);
            f.group = o.group;
            f.learningTest = false;
            f.state = 1;
            // The one allowed rendering of the same term replaces the forbidden one.
            if (!inverse) {
              // A replacement needs exactly one row of the range that is not prohibited; with two
              // the choice would be open. The offsets are mapped from the filtered text back to
              // the segment's target.
              int allowed = -1, count = 0;
              for (UINT i = o.range.first; i < o.range.end; ++i)
                if (!(dataSources.Flags(i) & watchFlag)) allowed = static_cast<int>(i), ++count;
              if (count == 1 && o.targetLength)
                RecordReplacement(segment, targetText.ToSourceStart(o.targetStart),
                                  targetText.ToSourceEnd(o.targetStart + o.targetLength),
                                  otherText(static_cast<UINT>(allowed)));
            }
          } else if ((optionFlags & TO_TERMMATCH) && (optionFlags & TO_SHOW_FOUND)) {
            f.id = u"1.1";
            f.message = 321;
            f.value = taggedFoundValue(o, chosen);
            f.group = o.group;
            f.found = true;
            f.learningTest = false;
          } else {
            // The term is right and found terms are not to be shown. Its words are claimed all the
            // same.
            emit = false;
          }
        }
        if (emit) Emit(segment, f);
        claimAll(o, true);
      }
      // Terms without a rendering: the one unused target item of the same pattern may take
      // the term's rendering when the item's text is exactly the term.
      for (size_t k = 0; k < si.size(); ++k) {
        ITEM &item = si[k];
        if (item.state != 2) continue;
        // Two unused items of the same pattern give count 2, and nothing is replaced because it is
        // not clear which one belongs to the term. Items that took a rendering in the loop above
        // are marked used and do not count.
        int only = -1, count = 0;
        for (size_t j = 0; j < ti.size(); ++j)
          if (!ti[j].used && ti[j].pattern == item.pattern) only = static_cast<int>(j), ++count;
        UINT start = 0, length = 0;
        checked.A->Span(item.first, item.count, &start, &length);
        if (count == 1 && !inverse && ti[static_cast<size_t>(only)].count) {
          ranges.RemoveAll();
          UINT n = 0, words = 0;
          // The range was not kept by the first loop, so the term is looked up again. The
          // comparison below is exact: a term that differs in case yields no replacement, and the
          // search ends at the first row that matches.
          dataSources.LookupLongest(sourceColumn, item.first, *checked.A, *checked.B, c, ranges, &n, &words);
          if (n) {
            for (UINT i = ranges[0].first; i < ranges[0].end; ++i) {
              const WCHAR *term = checkedText(i);
              if (term && std::u16string_view(term) == std::u16string_view(ct + start, length)) {
                UINT ts = 0, tl = 0;
                const ITEM &t = ti[static_cast<size_t>(only)];
                searched.A->Span(t.first, t.count, &ts, &tl);
                if (tl && otherText(i))
                  RecordReplacement(segment, targetText.ToSourceStart(ts), targetText.ToSourceEnd(ts + tl),
                                    otherText(i));
                break;
              }
            }
          }
        }
        // Claimed last, after the checked tables were read again for the replacement.
        Claim(*checked.A, start, length);
        Claim(*checked.B, start, length);
      }
    }
    // Also ends here when neither text has a tagged item.
    if (examine == 2) return S_OK;  // tagged terminology only
  }

  // The source terms of the segment go to the term-relations partner before any rendering
  // is judged.
  if (termContext.IsActive()) {
    // Takes the same steps through the text as the walk below, with the same lookups, but judges
    // nothing. The partner thus knows the segment's terms before it is asked to choose.
    for (UINT p = 0; p < c;) {
      ranges.RemoveAll();
      UINT n = 0, words = 0;
      const UINT q = all ? dataSources.LookupAll(sourceColumn, p, *checked.A, *checked.B, c, ranges, &n, &words)
                         : dataSources.LookupLongest(sourceColumn, p, *checked.A, *checked.B, c, ranges, &n, &words);
      if (!words || !n) break;
      for (UINT k = 0; k < n && (k == 0 || call.showAll); ++k) {
        const _RANGE &r = ranges[k];
        const UINT current = r.first2 >= r.first && r.first2 < r.end ? r.first2 : r.first;
        termContext.AddFound(checkedText(current));
      }
      // With showAll the search goes on one word further, so terms inside a longer one are met
      // too. Otherwise it jumps behind the term: three words at 4 continue at 7. The minimum of 1
      // keeps the loop from standing still.
      p = call.showAll ? q + 1 : q + std::max<UINT>(ranges[0].wordCount, 1);
    }
    termContext.SendFound();
  }

  // The main walk: p is the first word not yet looked at and q the place where the next term was
  // found. The walk ends as soon as the lookup finds no further term.
  for (UINT p = 0; p < c;) {
    ranges.RemoveAll();
    UINT n = 0, words = 0;
    const UINT q = all ? dataSources.LookupAll(sourceColumn, p, *checked.A, *checked.B, c, ranges, &n, &words)
                       : dataSources.LookupLongest(sourceColumn, p, *checked.A, *checked.B, c, ranges, &n, &words);
    if (!words || !n) break;
    UINT lastWords = words;
    for (UINT k = 0; k < n && (k == 0 || call.showAll); ++k) {
      OCCURRENCE o;
      o.range = ranges[k];
      o.position = q;
      o.words = o.range.wordCount;
      // Set before anything in the loop can continue, because the step to the next term depends on
      // it.
      lastWords = o.words;
      // With ten words, a term at word 3 gets group 13, and the next range at the same place gets
      // 23. Starting at c keeps these groups apart from the tagged terms above that use their word
      // position as group.
      o.group = static_cast<int>(q + (k + 1) * c);
      checked.A->Span(q, o.words, &o.charStart, &o.charLength);
      // Filled at the first term, so a text without book terms does not cost a lookup of the other
      // text. It has to happen before findBest, which searches these tables and compares with d.
      if (!searchedFilled) {
        d = searched.index->LookupSegment(st, sl, searched.text->classes, *searched.A, *searched.B, searchedB);
        searchedFilled = true;
      }
      // The row proposed by the lookup counts only if it lies inside the range; otherwise the
      // range's first row does.
      const UINT current =
          o.range.first2 >= o.range.first && o.range.first2 < o.range.end ? o.range.first2 : o.range.first;
      if (marker) CollectMarker(current, o.group);
      if (findBest(o.range, o) > 0) {
        // Found.
        if (o.searchPosition >= 0) {
          searched.A->Span(static_cast<UINT>(o.searchPosition), o.span, &o.targetStart, &o.targetLength);
          // A rendering whose first word is marked was claimed by an earlier term, so this
          // occurrence has none of its own.
          if (!o.used && !call.showAll) o.used = searched.A->IsMarked(static_cast<UINT>(o.searchPosition)) != 0;
        } else {
          o.used = true;
        }
        // With showAll overlapping terms are reported side by side and may share a rendering, so
        // being used does not count against them.
        if (call.showAll) o.used = false;
        const UINT chosen = static_cast<UINT>(o.entry);
        // The renderings of the current entry's term are the partner's candidates.
        termContext.ClearCandidates();
        if (termContext.IsActive()) {
          const UINT n2 = inverse ? dataSources.AdjacentSourcesOfTarget(current, candidates, 0, 0, false, nullptr, nullptr)
                                  : dataSources.AdjacentTargetsOfSource(current, candidates, 0, 0, false, nullptr, nullptr);
          for (UINT i = 0; i < n2; ++i) termContext.AddCandidate(candidates[i].text, candidates[i].row);
        }
        // Context entries (preferred renderings): the chosen one, or another one expected.
        int other = -1;
        bool chosenFlagged = false;
        for (UINT i = o.range.first; i < o.range.end; ++i)
          if (dataSources.Flags(i) & TF_PREFERRED) {
            if (other < 0 && !chosenFlagged && i == chosen) {
              chosenFlagged = true;
              break;
            }
            other = static_cast<int>(i);
          }
        // The book's preferred rows decide first. The partner is asked only when no row of the
        // range carries TF_PREFERRED, and a disabled partner leads to a context-dependent finding.
        if (other >= 0 && !chosenFlagged) {
          emitContextDependent(o, static_cast<UINT>(other));
          termContext.Taken(static_cast<UINT>(other));
        } else if (chosenFlagged) {
          reportFound(o, current, chosen);
          termContext.Taken(chosen);
        } else if (termContext.IsDisabled()) {
          emitContextDependent(o, current);
        } else {
          // A partner without a decision (S_FALSE over several candidates: no relation of
          // its data bears on them) has no opinion, and the term is judged as if none were
          // attached.
          ULONG g = 0;
          const HRESULT answer = termContext.Choose(&g);
          if (answer == S_OK) {
            // The answer is an index into the candidates and has to be translated into a row
            // before it can be compared with the chosen one.
            const UINT row = termContext.CandidateRow(g);
            o.contextChoice = static_cast<int>(row);
            if (row == chosen)
              reportFound(o, current, chosen);
            else
              emitContextDependent(o, row);
          } else {
            reportFound(o, current, chosen);
            termContext.Taken(chosen);
          }
        }
        claimAll(o, true);
      } else {
        // Not found: how surely the text holds the term.
        int best = -1;
        UINT bestEntry = current;
        const bool whole = o.charStart == 0 && o.charLength == cl;
        // Each row gets a class: 6 and 5 for a term that fills the whole text, exact or apart from
        // case, 4 and 3 for the same within a longer text, 2 and 1 when just the common length
        // agrees. The best row names the term in the finding, and 6 ends the search since nothing
        // ranks higher.
        for (UINT i = o.range.first; i < o.range.end && best < 6; ++i) {
          const WCHAR *term = checkedText(i);
          if (!term) continue;
          const UINT tl = static_cast<UINT>(std::char_traits<char16_t>::length(term));
          const WCHAR *occ = ct + o.charStart;
          int cls = 0;
          if (tl == o.charLength) {
            if (Equal(term, occ, tl))
              cls = whole ? 6 : 4;
            else if (EqualNoCase(term, occ, tl))
              cls = whole ? 5 : 3;
          } else {
            const UINT m = std::min(tl, o.charLength);
            if (Equal(term, occ, m))
              cls = 2;
            else if (EqualNoCase(term, occ, m))
              cls = 1;
          }
          if (cls > best) {
            best = cls;
            bestEntry = i;
          }
        }
        // Indexed by the class. "Motors" in the book against "motor" in the text agrees over five
        // characters apart from case, which is class 1 and gives 60. If no row has a text, 50 is
        // used.
        static const int kProbability[] = {50, 60, 70, 75, 80, 90, 100};
        const int pr = kProbability[best < 0 ? 0 : best];
        o.entry = -1;
        const WCHAR *learnedTerm = checkedText(bestEntry);
        // Only classes 3 to 6 are put to the learned list, and since Accept also counts the text,
        // weaker matches are not counted. A dropped term is still claimed.
        if (best >= 3 && learnedTerm && !learnedTerms.Accept(learnedTerm, best)) {
          claimAll(o, false);
          continue;
        }
        // The term stands untranslated in the other text. This is the surer finding, so the
        // probability moves halfway to 100: 80 becomes 90.
        const int at = FindText(st, searched.text->classes, sl, ct + o.charStart, o.charLength);
        if (at >= 0) {
          FINDING f;
          f.id = call.ids[4];
          f.type = typeText;
          f.message = 333;
          f.value = findingValue(o, bestEntry, u"", 315);
          f.group = o.group;
          f.probability = (pr + 100) / 2;
          OCCURRENCE copy = o;
          copy.targetStart = static_cast<UINT>(at);
          copy.targetLength = o.charLength;
          fillRanges(f, copy, true, true);
          Emit(segment, f);
        } else if (!(dataSources.Flags(bestEntry) & watchFlag)) {
          // Reached only when the best row is not prohibited: the absence of a prohibited
          // rendering is nothing to report.
          FINDING f;
          f.id = call.ids[5];
          f.type = typeText;
          f.message = 302;
          f.value = findingValue(o, bestEntry, std::u16string(ct + o.charStart, o.charLength), 315);
          f.group = o.group;
          f.probability = pr;
          fillRanges(f, o, true, false);
          Emit(segment, f);
        }
        // The whole text is exactly the term: its one rendering replaces the whole target.
        if (best == 6 && !inverse && (optionFlags & TO_AUTO_CORRECT) && errorList && sl) {
          // Counts the different allowed renderings. Two rows in succession with the same text
          // count once, while two different texts give 2 and leave the target as it is.
          UINT renderings = 0;
          const WCHAR *rendering = nullptr;
          for (UINT i = o.range.first; i < o.range.end; ++i)
            if (!(dataSources.Flags(i) & watchFlag) && otherText(i) &&
                (!rendering || std::u16string_view(rendering) != otherText(i))) {
              rendering = otherText(i);
              ++renderings;
            }
          if (renderings == 1)
            RecordReplacement(segment, targetText.ToSourceStart(0), targetText.ToSourceEnd(sl), rendering);
        }
        // The searched side is left free, since no rendering was taken from it.
        claimAll(o, false);
      }
    }
    p = call.showAll ? q + 1 : q + std::max<UINT>(lastWords, 1);
  }
  return S_OK;
}

// ---- findings ----

std::u16string iQVP_Term3::Format(UINT number, const std::u16string &a, const std::u16string &b,
                                  const std::u16string &c) {
  // Only the pattern is scanned, not the inserted values, so a term that itself contains "{2}"
  // appears as written. Other braces are copied unchanged, and a missing text gives an empty
  // result.
  const WCHAR *t = TermText(number);
  std::u16string out;
  for (const WCHAR *s = t ? t : u""; *s; ++s) {
    if (s[0] == u'{' && s[1] >= u'1' && s[1] <= u'3' && s[2] == u'}') {
      out += s[1] == u'1' ? a : s[1] == u'2' ? b : c;
      s += 2;
      continue;
    }
    out.push_back(*s);
  }
  return out;
}

std::u16string iQVP_Term3::LimitValue(const std::u16string &value) const {
  // A value of 80 units keeps its first 59 and gets three dots, 62 in all. It has 61 when the cut
  // would split a surrogate pair.
  if (!(optionFlags & TO_LIMITMESSAGE) || value.size() < 59) return value;
  size_t keep = 59;
  // Never half a surrogate pair.
  if (value[keep - 1] >= 0xD800 && value[keep - 1] <= 0xDBFF) --keep;
  return value.substr(0, keep) + u"...";
}

// The one way from a finding to the error list. It builds the learning record, lets the emitters
// watch or refuse the finding, and then fills the entry with offsets of the original segment.
// false means that nothing was added.
bool iQVP_Term3::Emit(const SEGMENT_DATA &segment, FINDING &f) {
  if (!errorList) return false;
  // The learning record: the side on which the term was found first, the other second.
  LEARN_ERROR learn{};
  learn.size = sizeof(LEARN_ERROR);
  learn.parts = LEARN_PART_WORD;
  DWORD file = static_cast<DWORD>(fileCount > 0 ? fileCount - 1 : 0), reversed = 0;
  // Mirrors the file number so that it grows down from the top bit while the segment index grows
  // up from the bottom. File 1 becomes 0x80000000, and segment 5 in it gives 0x80000005; file 2
  // becomes 0x40000000.
  for (int i = 0; i < 32; ++i) reversed |= ((file >> i) & 1u) << (31 - i);
  learn.word = segment.index | reversed;
  const int foundSide = inverse ? 1 : 0;
  for (int block = 0; block < 2; ++block) {
    const int side = block == 0 ? foundSide : 1 - foundSide;
    // A side without a range leaves its block zeroed and its part bit unset.
    if (!(side == 0 ? f.sourceRange : f.targetRange)) continue;
    const PREPARED &text = prepared[side];
    LEARN_ERROR_SIDE &out = learn.side[block];
    out.textLength = text.length;
    // Points into the prepared text, which is why findings must be emitted before ReleaseTexts.
    out.text = text.text;
    out.classes = text.classes;
    out.termStart = side == 0 ? f.sourceStart : f.targetStart;
    out.termLength = static_cast<int32_t>(side == 0 ? f.sourceLength : f.targetLength);
    out.language = (side == 0 ? sourceIndex : targetIndex).Parser();
    out.flags = (out.text ? LEARN_SIDE_TEXT : 0u) | (out.classes ? LEARN_SIDE_CLASSES : 0u) |
                (out.termLength ? LEARN_SIDE_TERMLENGTH : 0u) | (out.language ? LEARN_SIDE_LANGUAGE : 0u);
    learn.parts |= block == 0 ? LEARN_PART_FIRST : LEARN_PART_SECOND;
  }
  UINT message = f.message;
  int state = f.state;
  if (f.found) {
    for (UINT i = 0; i < learnEmitters.Count(); ++i) learnEmitters[i]->Observe(CLSID_QVTermCheck, &learn);
  } else if (f.learningTest) {
    bool known = false;
    // The first emitter that answers S_FALSE settles it, and the remaining ones are not asked.
    for (UINT i = 0; i < learnEmitters.Count() && !known; ++i)
      known = learnEmitters[i]->Emit(CLSID_QVTermCheck, &learn) == S_FALSE;
    if (known) {
      // A known finding is dropped unless both options are set; it is then listed with message 335
      // and state 2.
      if (!((optionFlags & TO_TERMMATCH) && (optionFlags & TO_TUTORA_REFUSED))) return false;
      message = 335;
      state = 2;
    }
  }
  // value and messageText are locals because the entry holds only pointers to them, so they must
  // live until AddError returns.
  const std::u16string value = LimitValue(f.value);
  std::u16string messageText = message == 329 ? Format(329, TermText(321), f.extra) : TermText(message);
  ERROR_INFO info{};
  info.size = sizeof(ERROR_INFO);
  info.flags = ERRINFO_SEGMENT | ERRINFO_ERRORTYPE | ERRINFO_MESSAGE | ERRINFO_VALUE | ERRINFO_WEIGHT |
               ERRINFO_ERRORID | ERRINFO_PLUGIN;
  // Only a finding of a term's group is marked grouped: the error list shows the others
  // alone.
  if (f.group != -1) info.flags |= ERRINFO_GROUP;
  info.segment = static_cast<int32_t>(segment.index);
  info.errorType = TermText(f.type);
  info.message = messageText.c_str();
  info.value = value.c_str();
  info.weight = f.probability;
  info.errorGroup = f.group;
  info.errorId = f.id;
  info.plugIn = static_cast<IPlugIn *>(this);
  // The finding's offsets refer to the filtered text. Start and end are mapped one by one because
  // the stretch in the segment can be longer when something in between was filtered out.
  if (f.sourceRange && f.sourceLength) {
    info.flags |= ERRINFO_SOURCERANGE;
    info.sourceStart = static_cast<int32_t>(sourceText.ToSourceStart(f.sourceStart));
    info.sourceEnd = static_cast<int32_t>(sourceText.ToSourceEnd(f.sourceStart + f.sourceLength));
  }
  if (f.targetRange && f.targetLength) {
    info.flags |= ERRINFO_TARGETRANGE;
    info.targetStart = static_cast<int32_t>(targetText.ToSourceStart(f.targetStart));
    info.targetEnd = static_cast<int32_t>(targetText.ToSourceEnd(f.targetStart + f.targetLength));
  }
  if (f.hasExtra) {
    info.flags |= ERRINFO_DISPLAYVALUE;
    info.displayValue = f.extra.c_str();
  }
  // A negative state means that the finding sets none, and the flag stays off.
  if (state >= 0) {
    info.flags |= ERRINFO_STATE;
    info.state = state;
  }
  errorList->AddError(&info);
  return true;
}

void iQVP_Term3::RecordReplacement(const SEGMENT_DATA &segment, UINT start, UINT end, const WCHAR *text) {
  // Tests the option here, so callers may record a replacement without asking for it first.
  if (!errorList || !(optionFlags & TO_AUTO_CORRECT)) return;
  REPLACEMENT r{};
  r.size = sizeof(REPLACEMENT);
  r.kind = 2;
  r.segment = static_cast<int32_t>(segment.index);
  // The two keys are offsets in the segment's own text, already mapped back by the caller.
  r.key1 = static_cast<int32_t>(start);
  r.key2 = static_cast<int32_t>(end);
  r.text = text;
  r.keyId = CLSID_QVTermCheck;
  errorList->AddReplacement(&r);
}

// ---- repeated words ----

UINT iQVP_Term3::SplitWords(const WCHAR *text, const DWORD *classes, UINT length, const RECURRING_OPTIONS &o,
                            std::vector<STR_WORD> &words) {
  words.clear();
  // Word limits come from the classes alone, so a text without them has no words. The words point
  // into the text and are good only as long as it is.
  if (!text || !classes) return 0;
  words.reserve(length / 4 + 1);
  UINT separated = 0;
  for (UINT i = 0; i < length;) {
    const DWORD c = classes[i];
    if (!(c & o.wordChars)) {
      // A separator is remembered until the next word, which carries the mark. CheckRecurringWords
      // ends a run at such a word, so the same word before and after the separator is no
      // repetition.
      if (o.separators.find(text[i]) != std::u16string::npos) separated = 1;
      ++i;
      continue;
    }
    // A skipped character ends the word but sets no mark, so the words around it still count as
    // neighbours.
    if (c & o.skipped) {
      ++i;
      continue;
    }
    const UINT start = i;
    DWORD acc = c;
    ++i;
    // A character with class bit 0x40000 ends the word before it and starts one of its own. The
    // classes of all characters are collected, so the later tests see the whole word.
    while (i < length && (classes[i] & o.wordChars) && !(classes[i] & o.skipped) && !(classes[i] & 0x40000))
      acc |= classes[i++];
    words.push_back(STR_WORD{text + start, i - start, acc, separated});
    separated = 0;
  }
  return static_cast<UINT>(words.size());
}

HRESULT iQVP_Term3::CheckRecurringWords(SEGMENT_DATA &segment, const TERM_CALL &call) {
  // Repetitions are looked for in the translation: the target in the forward direction, the source
  // in the inverse one.
  const int side = inverse ? 0 : 1;
  const PREPARED &t = prepared[side];
  CFilteredText &map = side ? targetText : sourceText;
  if (SplitWords(t.text, t.classes, t.length, recurring, words) < 2) return S_OK;
  const bool exact = (optionFlags & TO_RECURRING_CASE) != 0;
  auto same = [&](const STR_WORD &a, const STR_WORD &b) {
    return exact ? Equal(a.text, b.text, a.length) : EqualNoCase(a.text, b.text, a.length);
  };
  auto hiddenBetween = [&](UINT from, UINT to) {
    // The ranges come in pairs of start and end and count in the segment's text, so both places
    // are mapped first. A hidden range counts when it starts between the two words.
    const UINT a = map.ToSourceStart(from), b = map.ToSourceStart(to);
    const std::vector<UINT> &r = map.Ranges();
    for (size_t i = 0; i + 1 < r.size(); i += 2)
      if (r[i] >= a && r[i] < b) return true;
    return false;
  };
  for (size_t i = 0; i < words.size();) {
    const STR_WORD &w = words[i];
    size_t j = i + 1;
    while (j < words.size()) {
      const STR_WORD &x = words[j];
      // The length is compared first because same reads the length of one word from both texts.
      if (x.length != w.length || static_cast<int>(w.length) < recurring.minLength || x.separated) break;
      if ((x.classes & recurring.excluded) || !(x.classes & recurring.required)) break;
      // The first word has to pass the same class tests, or a run could start with an excluded
      // word.
      if ((w.classes & recurring.excluded) || !(w.classes & recurring.required)) break;
      if ((optionFlags & TO_RECURRING_UTSEPARATE) &&
          hiddenBetween(static_cast<UINT>(w.text - t.text), static_cast<UINT>(x.text - t.text)))
        break;
      if (!same(w, x)) break;
      ++j;
    }
    const size_t n = j - i;
    if (n >= 2) {
      FINDING f;
      f.id = call.ids[1];
      f.type = inverse ? 312 : 301;
      f.message = 324;
      f.extra.assign(w.text, w.length);
      f.hasExtra = true;
      const UINT start = static_cast<UINT>(w.text - t.text);
      const STR_WORD &last = words[j - 1];
      const UINT end = static_cast<UINT>(last.text - t.text) + last.length;
      f.value.assign(t.text + start, end - start);
      // Rises with the length of the run: 50 for two equal words, 67 for three, 75 for four.
      // Adding half of n rounds the quotient.
      f.probability = 100 - static_cast<int>((100 + n / 2) / n);
      if (side) {
        f.targetRange = true;
        f.targetStart = start;
        f.targetLength = end - start;
      } else {
        f.sourceRange = true;
        f.sourceStart = start;
        f.sourceLength = end - start;
      }
      Emit(segment, f);
      // Goes on behind the run, so three equal words give one finding instead of two.
      i = j;
    } else {
      ++i;
    }
  }
  return S_OK;
}

// ---- tagged items ----

UINT iQVP_Term3::FindTaggedItems(const WCHAR *text, const DWORD *classes, UINT length, bool targetSide,
                                 std::vector<TAGGED_RANGE> &items) {
  // Items are listed pattern by pattern, not in the order of the text.
  items.clear();
  if (!text) return 0;
  const std::u16string_view all(text, length);
  for (UINT k = 0; k < taggedItems.size(); ++k) {
    const TAGED_ITEM &t = taggedItems[k];
    if (!(t.flags & 1)) {
      size_t from = 0;
      while (from <= length) {
        const size_t open = all.find(t.open, from);
        if (open == std::u16string_view::npos) break;
        // The range of a literal pattern excludes both marks. For "<" and ">" in "a <b> c" the
        // opening stands at 2, and the item starts at 3 with length 1.
        const size_t start = open + t.open.size();
        const size_t close = all.find(t.close, start);
        if (close == std::u16string_view::npos) break;
        items.push_back(TAGGED_RANGE{static_cast<UINT>(start), static_cast<UINT>(close - start), k});
        // An empty opening or closing text must not find the same place again.
        from = std::max(close + t.close.size(), open + 1);
      }
      continue;
    }
    IRegexParser *parser = regex[targetSide ? 1 : 0];
    // Without a parser for this side, or with one of the two expressions missing, the pattern
    // finds nothing.
    if (!parser || !t.openExpression || !t.closeExpression) continue;
    ULONG from = 0;
    while (from <= length) {
      ULONG os = 0, oe = 0, cs = 0, ce = 0;
      if (parser->Find(t.openExpression, text, classes, length, from, &os, &oe) != S_OK) break;
      if (parser->Find(t.closeExpression, text, classes, length, os, &cs, &ce) != S_OK) break;
      bool seen = false;
      // The same stretch is listed once, even if another expression pattern finds it again. The
      // first pattern in the list keeps it.
      for (const TAGGED_RANGE &r : items) seen = seen || (r.start == os && r.start + r.length == ce);
      if (!seen && ce >= os) items.push_back(TAGGED_RANGE{os, ce - os, k});
      // Empty matches move the search on by one character.
      from = std::max<ULONG>(cs, from + 1);
    }
  }
  return static_cast<UINT>(items.size());
}

HRESULT iQVP_Term3::CheckTaggedCounts(SEGMENT_DATA &segment) {
  // Prepares the texts itself, since the count is made apart from the matching of the segment.
  const bool filled = PrepareTexts(segment);
  CountTaggedItems(segment);
  ReleaseTexts(filled);
  return S_OK;
}

void iQVP_Term3::CountTaggedItems(SEGMENT_DATA &segment) {
  const UINT ns = FindTaggedItems(prepared[0].text, prepared[0].classes, prepared[0].length, false, sourceItems);
  const UINT nt = FindTaggedItems(prepared[1].text, prepared[1].classes, prepared[1].length, true, targetItems);
  // Equal counts are no finding, whatever the items contain.
  if (ns == nt || (!ns && !nt)) return;
  FINDING f;
  // The same ids as slot 6 of the tables at the top, written out because no TERM_CALL is built
  // here; they have to be kept in step.
  f.id = inverse ? u"1.10.2.2" : u"1.1.1.4";
  f.type = 305;
  f.probability = 100;
  if (ns && !nt) {
    f.message = 306;
    // When one side has no items, the first item of the other one is quoted and marked.
    f.value.assign(prepared[0].text + sourceItems[0].start, sourceItems[0].length);
    f.sourceRange = true;
    f.sourceStart = sourceItems[0].start;
    f.sourceLength = sourceItems[0].length;
  } else if (nt && !ns) {
    f.message = 304;
    f.value.assign(prepared[1].text + targetItems[0].start, targetItems[0].length);
    f.targetRange = true;
    f.targetStart = targetItems[0].start;
    f.targetLength = targetItems[0].length;
  } else {
    f.message = 307;
    // Both sides have items but not equally many. Three against two puts both numbers into the
    // value, and the first source item is marked.
    f.value = Format(308, DecimalText(ns), DecimalText(nt));
    f.sourceRange = true;
    f.sourceStart = sourceItems[0].start;
    f.sourceLength = sourceItems[0].length;
  }
  Emit(segment, f);
}
