// Extraction, pairing and reporting of one segment, and the run's emitter.
#include "engine.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <ctime>
#include <functional>
#include <cwchar>
#include <string_view>
#include <win32/nls.h>
#include <interfaces/tabledata.h>
#include "format/printparam.h"
#include "lang/langextra.h"
#include "named.h"
#include "number.h"
#include "texts.h"

namespace {

// Turns the text of a segment into number items, pairs source items with target items and reports
// the result through an emitter. ExtractItems collects overlapping readings; PairItems evaluates
// them and picks pairs by priority, each choice removing the readings that share its characters;
// leftovers become one-sided entries. PairWrittenNumbers can then mark a leftover whose value the
// other side spells out, and ReportPairs sends findings to the emitter. Pairs point into the item
// vectors, so those must stay unchanged while pairs are in use, and FreePairs must release the
// copied results. A finding's number is 16 * pair index + kind, which the single-segment finder
// uses to find it again.
constexpr unsigned kKindPriority[12] = {1000, 10, 20, 40, 50, 30, 60, 70, 80, 90, 9, 25};

// A kind outside the table gets 0, below each table entry, so an unknown kind is chosen last and
// never reads past the array.
unsigned Priority(int kind) { return kind >= 0 && kind < 12 ? kKindPriority[kind] : 0; }

// A phone number written with its area or country code pairs before the plain numbers
// inside it: its kind alone ranks it below them, so its digits paired first as numbers and
// the country code was left over ("+49 30 ..." against "030 ..." gave "Missing number 49").
// Bare digit groups that the phone validator also reads keep the kind's rank.
constexpr int kPhoneType = 210;
// 35 lies between the table's 30 and 40 and equals no entry, so LEVELS gives whole phone numbers a
// level of their own. Giving it the value of an existing entry would merge the two levels.
constexpr unsigned kPhonePriority = 35;
constexpr DWORD kPhoneCodes = 0x20000 | 0x40000;  // country code, area code

// All three tests are needed: the text value kind is shared with other validators, and without a
// country or area code the reading is only a bare digit group.
bool IsWholePhoneNumber(const _RESULT_NUMBER &result, INumValidate *validator) {
  return result.value.kind == NK_TEXTVALUE && (result.formatFlags & kPhoneCodes) && validator &&
         validator->GetTypeId() == kPhoneType;
}

// Two phone readings that are bare subscriber numbers never compare equal (there is no
// area or country to compare them in): they are no pair, or every digit group that the
// phone validator also reads ("192" of "192.168.1.20") paired as "192 ≠ 192".
bool BareSubscriberPair(const _RESULT_NUMBER &s, INumValidate *vs, const _RESULT_NUMBER &t, INumValidate *vt) {
  auto bare = [](const _RESULT_NUMBER &r, INumValidate *v) {
    return r.value.kind == NK_TEXTVALUE && !(r.formatFlags & kPhoneCodes) && v && v->GetTypeId() == kPhoneType;
  };
  return bare(s, vs) && bare(t, vt);
}

// The raised priority needs a whole phone number on both sides. If only one side is one, the
// kind's priority counts, and the source's kind is enough because Candidate has already refused
// items of different kinds.
unsigned CandidatePriority(const _RESULT_NUMBER &s, INumValidate *vs, const _RESULT_NUMBER &t, INumValidate *vt) {
  if (IsWholePhoneNumber(s, vs) && IsWholePhoneNumber(t, vt)) return kPhonePriority;
  return Priority(s.value.kind);
}

// Unlike CandidatePriority, this judges one item alone, so an unpaired whole phone number also
// ranks at 35 and outranks leftovers at 30 or below that share its characters.
unsigned UnpairedPriority(const _RESULT_NUMBER &result, INumValidate *validator) {
  return IsWholePhoneNumber(result, validator) ? kPhonePriority : Priority(result.value.kind);
}

// Ranges are half open: 3 to 5 and 5 to 8 do not overlap, while 3 to 6 and 5 to 8 do. A null item
// overlaps nothing, which lets callers pass the absent side of a one-sided pair.
bool Overlap(const _NUMBER_ITEM *a, const _NUMBER_ITEM *b) {
  return a && b && a->match.start < b->match.End() && b->match.start < a->match.End();
}

// Two absent units are the same, an absent and a present one are not. The comparison is exact, so
// a difference in case counts as a different unit.
bool SameUnit(const WCHAR *a, const WCHAR *b) {
  if (!a || !b) return !a && !b;
  return std::char_traits<char16_t>::length(a) == std::char_traits<char16_t>::length(b) &&
         std::char_traits<char16_t>::compare(a, b, std::char_traits<char16_t>::length(a)) == 0;
}

// The result is 0 for no pair, 2 for a pair with different values, 4 for a match whose format
// flags differ and 5 for a match with the same flags. Choose relies on this order, since a larger
// code wins, and on 2 being the one code that is not marked equal.
int ComparisonCode(const _RESULT_NUMBER &s, const _RESULT_NUMBER &t, INumValidate *vs, INumValidate *vt) {
  if (s.value.kind != t.value.kind) return 0;
  // When both sides carry a unit and the unit texts differ, the code comes from the format flags
  // alone and CompareResults is not called.
  if ((s.formatFlags & NFF_UNIT) && (t.formatFlags & NFF_UNIT) && !SameUnit(s.unitText, t.unitText))
    return s.formatFlags == t.formatFlags ? 5 : 4;
  if (CompareResults(s.value, t.value, vs, vt) != 0) return 2;
  return s.formatFlags == t.formatFlags ? 5 : 4;
}

// The span is shared by the items of one side, so its match is set anew for each. Its text,
// classes and flags must already describe the buffer the items were taken from.
void EvaluateOne(std::vector<_NUMBER_ITEM> &items, NUMBER_SPAN &span, std::vector<_RESULT_NUMBER> &results, size_t i) {
  span.match = items[i].match;
  span.validator = nullptr;
  // Only S_OK counts as evaluated.
  if (items[i].validator->Evaluate(&span, &results[i], &items[i]) != S_OK) {
    // A failed evaluation may have left something in the result, so that is released before the
    // entry is reset. The entry itself stays, because results[i] must keep belonging to items[i].
    ReleaseResultCopy(&results[i]);
    results[i] = kEmptyResult;
    results[i].ev = kValidValue;
  }
}

// Evaluates the items, those marked in later (left empty) unless later is null.
void Evaluate(std::vector<_NUMBER_ITEM> &items, NUMBER_SPAN &span, std::vector<_RESULT_NUMBER> &results,
              const std::vector<char> *later = nullptr) {
  // The old entries are overwritten without being released. When the vector comes from a reused
  // scratch, its results must have been released before, as PairOnce does at its end.
  results.assign(items.size(), kEmptyResult);
  for (size_t i = 0; i < items.size(); ++i)
    if (!later || !(*later)[i]) EvaluateOne(items, span, results, i);
}

// The pair gets its own copies of the results, so PairOnce can release the evaluated ones while
// the pair lives on; FreePairs releases these copies. The items are only pointed to. A null item
// and result mark the missing side, and a missing type name becomes an empty text.
_NUMBER_PAIR Entry(int flags, _NUMBER_ITEM *source, const _RESULT_NUMBER *rs, _NUMBER_ITEM *target,
                   const _RESULT_NUMBER *rt) {
  _NUMBER_PAIR pair;
  pair.flags = flags;
  pair.source = source;
  pair.target = target;
  if (rs) {
    CopyResult(&pair.sourceResult, *rs);
    pair.sourceType = rs->typeName ? rs->typeName : u"";
  }
  if (rt) {
    CopyResult(&pair.targetResult, *rt);
    pair.targetType = rt->typeName ? rt->typeName : u"";
  }
  return pair;
}

// The items no pair took, best priority first, each taking its characters; taken marks
// the items that share characters with a paired one (null: found from the pairs).
void Unpaired(std::vector<_NUMBER_ITEM> &items, const std::vector<_RESULT_NUMBER> &results,
              std::vector<_NUMBER_PAIR> &pairs, size_t pairedCount, bool sourceSide, const std::vector<char> *taken) {
  std::vector<size_t> left;
  for (size_t i = 0; i < items.size(); ++i) {
    bool used = taken && (*taken)[i];
    // Only the first pairedCount entries are real pairs. Entries appended after them by this
    // function, for either side, must not count as having taken characters.
    for (size_t k = 0; !taken && k < pairedCount && !used; ++k) {
      _NUMBER_ITEM *other = sourceSide ? pairs[k].source : pairs[k].target;
      // The pointer comparison is needed for an empty item, which does not overlap itself and
      // would otherwise be listed as unpaired although it is in a pair.
      used = other == &items[i] || Overlap(other, &items[i]);
    }
    if (!used) left.push_back(i);
  }
  while (!left.empty()) {
    size_t best = 0;
    // The strict comparison keeps the first of several items with the same priority, so ties
    // follow the order of extraction.
    for (size_t k = 1; k < left.size(); ++k)
      if (UnpairedPriority(results[left[k]], items[left[k]].validator) >
          UnpairedPriority(results[left[best]], items[left[best]].validator))
        best = k;
    size_t chosen = left[best];
    if (sourceSide)
      pairs.push_back(Entry(0, &items[chosen], &results[chosen], nullptr, nullptr));
    else
      pairs.push_back(Entry(0, nullptr, nullptr, &items[chosen], &results[chosen]));
    // Readings that share characters with the chosen one are dropped, so the same characters are
    // not reported missing twice. The test against chosen removes an empty item too, which Overlap
    // would keep, and so each round shortens the list and the loop ends.
    std::vector<size_t> rest;
    for (size_t k : left)
      if (k != chosen && !Overlap(&items[k], &items[chosen])) rest.push_back(k);
    left.swap(rest);
  }
}

}  // namespace

// Turns the rules from one per kind into masks with one bit per kind, indexed by the character
// class. ExtractItems can then refuse many kinds with a few bit operations instead of calling
// ParseAt for each. The rules must be in kind order, NV_COUNT of them.
void MakeStartMasks(const START_RULE *rules, START_MASKS &masks) {
  masks = START_MASKS{};
  // These are the class bits 2, 3, 4 and 8, the ones that the 16 groups can tell apart.
  constexpr DWORD kGroupClasses = 0x11C;
  for (int i = 0; i < NV_COUNT; ++i) {
    const START_RULE &rule = rules[i];
    // A rule that tests a class bit outside the groups cannot be expressed here and is left out
    // whole. Its kind then has no bit in the masks and is asked wherever it is open, which costs
    // time but loses no item.
    if (!rule.Any() || ((rule.before | rule.at | rule.beforeUnlessSign) & ~kGroupClasses)) continue;
    for (unsigned g = 0; g < 16; ++g) {
      // Bits 0 to 2 of the group become class bits 2 to 4 and bit 3 becomes bit 8: group 9 gives
      // 0x4 | 0x100 = 0x104. The group lambda in ExtractItems is the inverse and must change
      // together with this line.
      const DWORD classes = ((g & 7) << 2) | ((g & 8) << 5);
      if (rule.before & classes) (rule.beforeAboveBound ? masks.afterAbove : masks.after)[g] |= 1u << i;
      if (rule.at & classes) masks.atAllowed[g] |= 1u << i;
      if (rule.beforeUnlessSign & classes) masks.afterUnlessSign[g] |= 1u << i;
    }
    // atKinds records that the kind has a requirement at all. Without it, a kind missing from
    // atAllowed could not be told from one that accepts any class.
    if (rule.at) masks.atKinds |= 1u << i;
    if (rule.spaceBefore) masks.spaceKinds |= 1u << i;
    if (rule.afterAsciiDigit) masks.asciiDigitKinds |= 1u << i;
    if (rule.atChar) {
      masks.charKinds |= 1u << i;
      masks.atChar[i] = rule.atChar;
      masks.beforeChar[i] = rule.beforeChar;
    }
    if (rule.atTable) {
      masks.tableKinds |= 1u << i;
      masks.atTable[i] = rule.atTable;
    }
    masks.any = true;
  }
}

// Fills items in two passes: first the validators that search the text themselves, kind by kind,
// then ParseAt at each position where a number may start. Readings of different kinds may overlap;
// PairItems sorts that out later. The items borrow the context's text and classes and the
// validators without taking references, so these must outlive them.
void ExtractItems(const NUMBER_SPAN &context, iNumberFlags *flags, INumValidate *const *validators,
                  INumValidate *const *partners, DWORD executechecks, std::vector<_NUMBER_ITEM> &items,
                  const START_MASKS *masks) {
  items.clear();
  items.reserve(32);
  CLIP_NUMBER clips[NV_COUNT];
  int lastEnd[NV_COUNT] = {};
  for (int i = 0; i < NV_COUNT; ++i) {
    clips[i].text = context.text;
    clips[i].classes = context.classes;
    clips[i].length = context.length;
    // Only kinds up to NV_EXCLUDE get a partner, and partners is not read beyond that index.
    clips[i].partner = partners && i <= NV_EXCLUDE ? partners[i] : nullptr;
    clips[i].numberFlags = flags;
  }
  auto append = [&](int type, const CLIP_NUMBER &clip) {
    _NUMBER_ITEM item;
    item.text = context.text;
    item.classes = context.classes;
    item.textLength = context.length;
    item.typeBit = 1u << type;
    item.validator = validators[type];
    item.match = clip.match;
    items.push_back(item);
  };
  for (int i = 0; i < NV_COUNT; ++i) {
    // A validator whose BeginScan does not return S_OK takes no part in this pass, but it is still
    // asked by position below.
    if (!IsActive(executechecks, i, validators) || validators[i]->BeginScan() != S_OK) continue;
    CLIP_NUMBER &clip = clips[i];
    clip.lowerBound = clip.position = 0;
    while (validators[i]->FindNext(&clip) == S_OK) {
      // An empty match, or one ending at or before the lower bound, would leave the position where
      // it is and repeat for ever, so it ends this kind's search without being added.
      if (clip.match.length <= 0 || clip.match.End() <= clip.lowerBound) break;  // no progress
      append(i, clip);
      clip.lowerBound = clip.position = clip.match.End();
    }
    clip.lowerBound = clip.position = 0;
  }
  // The kinds taking part, one bit each.
  unsigned active = 0;
  for (int i = 0; i < NV_COUNT; ++i)
    if (IsActive(executechecks, i, validators)) active |= 1u << i;
  const WCHAR *text = context.text;
  const DWORD *classWords = context.classes;
  // Packs class bits 2, 3, 4 and 8 into a number from 0 to 15: 0x104 gives 1 from bit 2 and 8 from
  // bit 8, so 9.
  auto group = [](DWORD classes) { return ((classes >> 2) & 7) | ((classes >> 5) & 8); };
  const bool ruled = masks && masks->any;
  // The kinds whose last item ends after p are not asked at p: open holds the others, up
  // to the position nextOpen where one of them may open again; endsHere the kinds whose
  // last item ends at p (whose lower bound is p), endsNext those ending at p + 1.
  unsigned open = active, endsHere = active, endsNext = 0;
  int nextOpen = context.length;
  // Asks one kind for its readings at p. ParseAt may raise readings above its initial 1 to
  // announce alternatives, which are then fetched by number, at most 16. Each accepted reading
  // becomes an item of its own.
  auto tryAt = [&](int i, int p) {
    CLIP_NUMBER &clip = clips[i];
    clip.lowerBound = lastEnd[i];
    clip.position = p;
    unsigned readings = 1;
    for (unsigned r = 0; r < readings && r < 16; ++r) {
      // The first refusal ends the readings at this position; those already added stay.
      if (validators[i]->ParseAt(&clip, r, &readings) != S_OK) {
        clip.match.length = 0;
        break;
      }
      append(i, clip);
      // A later reading may be shorter than an earlier one, so the farthest end is kept. The kind
      // is not asked again inside any of its readings.
      lastEnd[i] = std::max(lastEnd[i], clip.match.End());
    }
    // An item from 4 to 7 closes its kind for positions 5 and 6 and lets nextOpen be 7 at the
    // latest. An item of one character, from 4 to 5, leaves the kind open and is only noted as
    // ending at the next position.
    if (lastEnd[i] > p + 1) {
      open &= ~(1u << i);
      nextOpen = std::min(nextOpen, lastEnd[i]);
    } else if (lastEnd[i] == p + 1) {
      endsNext |= 1u << i;
    }
  };
  for (int p = 0; p < context.length; ++p) {
    // At position 0 endsHere keeps its initial value of all active kinds, since each lower bound
    // is 0 there. From then on it is what the previous position left in endsNext.
    if (p > 0) {
      endsHere = endsNext;
      endsNext = 0;
    }
    // At least one closed kind has ended, so open and nextOpen are worked out afresh from lastEnd.
    // Longer items keep their kinds closed, and the nearest of their ends becomes the next stop.
    // Without this step a kind would stay closed after its first longer item.
    if (p >= nextOpen) {
      open = active;
      nextOpen = context.length;
      for (unsigned k = active; k; k &= k - 1) {
        const int i = std::countr_zero(k);
        if (lastEnd[i] > p) {
          open &= ~(1u << i);
          nextOpen = std::min(nextOpen, lastEnd[i]);
        } else if (lastEnd[i] == p) {
          endsHere |= 1u << i;
        }
      }
    }
    // Classes and flags may each be null and then count as 0. With neither, no position starts a
    // number and the second pass adds nothing.
    DWORD classes = classWords ? classWords[p] : 0;
    DWORD word = flags ? flags->Flags(text[p]) : 0;
    unsigned kinds = 0;
    if ((classes & 0x100) || (word & NF_NUMERIC)) kinds = open;
    else if (word >= NF_START0) kinds = (word >> 21) & open & ((2u << NV_EXCLUDE) - 1);
    if (ruled && kinds) {
      // The kinds whose ParseAt refuses here at its first test are not asked.
      unsigned refused = 0;
      // The first position has no character before it, so the rules about the preceding character
      // do not apply there.
      if (p > 0) {
        if (classWords) {
          const unsigned g = group(classWords[p - 1]);
          // Kinds in afterAbove are refused only when p lies above their lower bound. Where their
          // own previous item ends at p, the character before belongs to that item and does not
          // count against a new one.
          refused |= masks->after[g] | (masks->afterAbove[g] & ~endsHere);
          // A sign before p lifts this refusal. Without flags no character is known to be a sign,
          // so the refusal stands.
          if (masks->afterUnlessSign[g] && !(flags && (flags->Flags(text[p - 1]) & NF_SIGN)))
            refused |= masks->afterUnlessSign[g];
        }
        const WCHAR before = text[p - 1];
        if ((masks->spaceKinds | masks->asciiDigitKinds) && (!flags || !(flags->Flags(before) & NF_SPACE))) {
          // A kind that wants a space before it is also allowed directly after its own previous
          // item.
          refused |= masks->spaceKinds & ~endsHere;
          // A digit counts only if its class word, when there is one, has the digit bit 0x100 too.
          if (before >= u'0' && before <= u'9' && (!classWords || (classWords[p - 1] & 0x100)))
            refused |= masks->asciiDigitKinds;
        }
      }
      // Refuses the kinds that require a class at p and do not accept this one. Without class
      // words nothing can be decided, and the kinds are asked.
      if (classWords) refused |= masks->atKinds & ~masks->atAllowed[group(classes)];
      for (unsigned k = kinds & masks->charKinds & ~refused; k; k &= k - 1) {
        const int i = std::countr_zero(k);
        // The kind passes if p holds its character or if its beforeChar stands just before p; at
        // position 0 only the first is possible.
        if (text[p] != masks->atChar[i] && (p == 0 || text[p - 1] != masks->beforeChar[i])) refused |= 1u << i;
      }
      for (unsigned k = kinds & masks->tableKinds & ~refused; k; k &= k - 1) {
        const int i = std::countr_zero(k);
        // The table is indexed by the low byte, so 0x0131 and 0x0031 share entry 0x31. A set entry
        // therefore only means that ParseAt is worth asking.
        if (!masks->atTable[i][text[p] & 0xFF]) refused |= 1u << i;
      }
      kinds &= ~refused;
    }
    for (; kinds; kinds &= kinds - 1) tryAt(std::countr_zero(kinds), p);  // in kind order
  }
}

namespace {

// The best remaining candidate, again and again: highest priority, then most format flags
// in common, then the better comparison code, then the nearer position (on a tie the later
// candidate); each choice takes the characters of its two items, and the candidates that
// share them go.
void Choose(std::vector<PAIRED> &candidates, std::vector<_NUMBER_ITEM> &source, std::vector<_RESULT_NUMBER> &rs,
            std::vector<_NUMBER_ITEM> &target, std::vector<_RESULT_NUMBER> &rt, std::vector<char> &sourceTaken,
            std::vector<char> &targetTaken, std::vector<PAIRED> &rest, std::vector<_NUMBER_PAIR> &pairs) {
  // A pair of two empty items overlaps nothing, not even itself, and would stay the best candidate
  // for ever. The limit of one round per initial candidate ends the loop in that case.
  size_t rounds = candidates.size();
  while (!candidates.empty() && rounds-- > 0) {
    size_t best = 0;
    for (size_t k = 1; k < candidates.size(); ++k) {
      const PAIRED &a = candidates[k], &b = candidates[best];
      bool better;
      // Each test counts only when the earlier ones are equal. With equal priority, three common
      // format flags beat two even if the other candidate has the better comparison code.
      if (a.priority != b.priority) better = a.priority > b.priority;
      else if (a.commonFormat != b.commonFormat) better = a.commonFormat > b.commonFormat;
      else if (a.code != b.code) better = a.code > b.code;
      else better = a.distance <= b.distance;  // on a tie the later candidate
      if (better) best = k;
    }
    PAIRED chosen = candidates[best];
    int flags = chosen.code == 2 ? NP_PAIR : NP_PAIR | NP_EQUAL;
    // Only the target's result decides the format flags. 101 and 102 set both of them and 103 only
    // NP_TARGETFORMAT, and ReportPairs turns these into different findings.
    int ev = rt[chosen.target].ev;
    if (ev == 101 || ev == 102) flags |= NP_TARGETFORMAT | NP_TARGETSEPARATORS;
    if (ev == 103) flags |= NP_TARGETFORMAT;
    pairs.push_back(Entry(flags, &source[chosen.source], &rs[chosen.source], &target[chosen.target], &rt[chosen.target]));
    // Marks the chosen items and the readings that share characters with them, so that PairOnce
    // skips them on lower levels and Unpaired does not list them.
    for (size_t i = 0; i < source.size(); ++i)
      if (Overlap(&source[i], &source[chosen.source])) sourceTaken[i] = 1;
    for (size_t j = 0; j < target.size(); ++j)
      if (Overlap(&target[j], &target[chosen.target])) targetTaken[j] = 1;
    rest.clear();
    for (const PAIRED &c : candidates)
      if (!Overlap(&source[c.source], &source[chosen.source]) && !Overlap(&target[c.target], &target[chosen.target]))
        rest.push_back(c);
    candidates.swap(rest);
  }
}

// The candidate of two items, or false when they are no pair.
bool Candidate(unsigned i, unsigned j, std::vector<_NUMBER_ITEM> &source, const std::vector<_RESULT_NUMBER> &rs,
               std::vector<_NUMBER_ITEM> &target, const std::vector<_RESULT_NUMBER> &rt, PAIRED &out) {
  // This test has to come before the comparison: such phone readings have the same kind and would
  // otherwise become a pair with different values.
  if (BareSubscriberPair(rs[i], source[i].validator, rt[j], target[j].validator)) return false;
  int code = ComparisonCode(rs[i], rt[j], source[i].validator, target[j].validator);
  if (!code) return false;
  out = {i, j, code, CandidatePriority(rs[i], source[i].validator, rt[j], target[j].validator),
         static_cast<unsigned>(std::popcount(rs[i].formatFlags & rt[j].formatFlags)), i > j ? i - j : j - i};
  return true;
}

// The priority levels of the candidates, highest first: a candidate's priority is that of
// its value kind, or the whole phone numbers' between two of them.
struct LEVELS {
  // The 12 table entries, the phone priority and 0 make 14 different values, so 16 places suffice.
  // Further priorities beyond two more need larger arrays here and the matching 16 and 17 in
  // ItemsByLevel and PairOnce.
  unsigned priority[16] = {};
  int count = 0;
  int ofKind[12] = {};  // the level of each kind's priority
  int phone = 0, none = 0;  // the levels of whole phone numbers and of kinds without a priority
  LEVELS() {
    std::vector<unsigned> all(std::begin(kKindPriority), std::end(kKindPriority));
    all.push_back(kPhonePriority);
    all.push_back(0);
    // Sorting downwards and removing duplicates gives 1000, 90, 80, 70, 60, 50, 40, 35, 30, 25,
    // 20, 10, 9, 0. Whole phone numbers are thus on level 7 and unknown kinds on level 13.
    std::sort(all.begin(), all.end(), std::greater<unsigned>());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    for (unsigned p : all) priority[count++] = p;
    // Each value looked up was put into the list above, so the search cannot miss.
    auto level = [&](unsigned p) { return static_cast<int>(std::find(priority, priority + count, p) - priority); };
    for (int kind = 0; kind < 12; ++kind) ofKind[kind] = level(kKindPriority[kind]);
    phone = level(kPhonePriority);
    none = level(0);
  }
  int Of(int kind) const { return kind >= 0 && kind < 12 ? ofKind[kind] : none; }
};

// Each level's items in order, the levels one after another (first[level] to
// first[level + 1]): an item is on its kind's level, a whole phone number also on the phone
// numbers' level.
void ItemsByLevel(const std::vector<_NUMBER_ITEM> &items, const std::vector<_RESULT_NUMBER> &results,
                  const LEVELS &levels, std::vector<unsigned> &order, unsigned (&first)[17]) {
  // A counting sort that keeps the item order within a level. Sizes are counted one place up so
  // that the running sum turns them into starts: two items on level 0 and one on level 2 give
  // starts 0, 2, 2 and an end of 3.
  unsigned count[17] = {};
  auto each = [&](auto &&visit) {
    for (unsigned i = 0; i < items.size(); ++i) {
      visit(levels.Of(results[i].value.kind), i);
      // The second visit puts a whole phone number on two levels, so order can be longer than the
      // item list. Both passes must visit alike, or the places written would not match the sizes
      // counted.
      if (IsWholePhoneNumber(results[i], items[i].validator)) visit(levels.phone, i);
    }
  };
  each([&](int level, unsigned) { ++count[level + 1]; });
  for (int level = 0; level < 16; ++level) count[level + 1] += count[level];
  // The starts are saved before the second pass, which uses count as write positions and moves
  // them on.
  std::copy(std::begin(count), std::end(count), std::begin(first));
  order.resize(count[16]);
  each([&](int level, unsigned i) { order[count[level]++] = i; });
}

}  // namespace

namespace {

// The kinds whose values are text values of the lowest level whenever they are evaluated
// (line numbers and user-defined digit groups): their items are evaluated only when they
// reach that level with no earlier pair taking their characters (most are inside numbers
// paired before). A value of another kind starts the pairing over with every item
// evaluated first.
bool EvaluatedLate(const _NUMBER_ITEM &item) {
  const int type = item.validator->GetTypeId();
  return type == 213 || type == 214;
}

// Checks the assumption behind late evaluation. A result of another kind, or a whole phone number,
// belongs on another level, which may already have been worked through.
bool AsEvaluatedLate(const _RESULT_NUMBER &result, INumValidate *validator) {
  return result.value.kind == NK_TEXTVALUE && !IsWholePhoneNumber(result, validator);
}

// One pairing; false when a value evaluated late was not what it was taken for (the pairs
// made so far are then to be freed and the pairing made again without late evaluation).
bool PairOnce(std::vector<_NUMBER_ITEM> &source, NUMBER_SPAN &sourceSpan, std::vector<_NUMBER_ITEM> &target,
              NUMBER_SPAN &targetSpan, std::vector<_NUMBER_PAIR> &pairs, PAIR_SCRATCH &work, bool late) {
  // The levels depend only on constants, so one table built at the first call serves all pairings.
  static const LEVELS levels;
  std::vector<_RESULT_NUMBER> &rs = work.sourceResults, &rt = work.targetResults;
  std::vector<char> &sourceTaken = work.sourceTaken, &targetTaken = work.targetTaken;
  std::vector<char> &sourceLate = work.sourceLate, &targetLate = work.targetLate;
  sourceTaken.assign(source.size(), 0);
  targetTaken.assign(target.size(), 0);
  std::vector<PAIRED> &candidates = work.candidates, &rest = work.rest;
  candidates.clear();
  // Says whether the taken marks can be relied on. They are made with Overlap, which misses an
  // empty item that was itself chosen, so the branch for empty items leaves this false and
  // Unpaired searches the pairs instead.
  bool takenKnown = false;
  bool ok = true;
  // An empty item shares no characters, not even with itself: a chosen pair of two empty
  // items stays a candidate, so such items are chosen among all candidates at once.
  auto empty = [](const _NUMBER_ITEM &item) { return item.match.length <= 0; };
  if (std::any_of(source.begin(), source.end(), empty) || std::any_of(target.begin(), target.end(), empty)) {
    Evaluate(source, sourceSpan, rs);
    Evaluate(target, targetSpan, rt);
    for (unsigned i = 0; i < source.size(); ++i)
      for (unsigned j = 0; j < target.size(); ++j) {
        PAIRED c;
        if (Candidate(i, j, source, rs, target, rt, c)) candidates.push_back(c);
      }
    Choose(candidates, source, rs, target, rt, sourceTaken, targetTaken, rest, pairs);
  } else {
    // Items of different kinds never pair, and every choice takes the best candidate of
    // the highest priority left: the candidates are made level by level, and only of
    // items whose characters no pair of a higher level took (their candidates would go
    // with that pair). The many digit-run items of the line and user-defined kinds, on
    // the lowest level, are mostly inside numbers paired before.
    sourceLate.assign(source.size(), 0);
    targetLate.assign(target.size(), 0);
    if (late) {
      for (size_t i = 0; i < source.size(); ++i) sourceLate[i] = EvaluatedLate(source[i]);
      for (size_t j = 0; j < target.size(); ++j) targetLate[j] = EvaluatedLate(target[j]);
    }
    Evaluate(source, sourceSpan, rs, &sourceLate);
    Evaluate(target, targetSpan, rt, &targetLate);
    const int lateLevel = levels.Of(NK_TEXTVALUE);
    // A provisional kind, so that ItemsByLevel puts the unevaluated item on the level where its
    // value will be needed. Nothing but the kind may be relied on until then.
    for (size_t i = 0; i < source.size(); ++i)
      if (sourceLate[i]) rs[i].value.kind = NK_TEXTVALUE;  // where the item is sorted in
    for (size_t j = 0; j < target.size(); ++j)
      if (targetLate[j]) rt[j].value.kind = NK_TEXTVALUE;
    std::vector<unsigned> &sourceOrder = work.sourceOrder, &targetOrder = work.targetOrder;
    unsigned sourceFirst[17], targetFirst[17];
    ItemsByLevel(source, rs, levels, sourceOrder, sourceFirst);
    ItemsByLevel(target, rt, levels, targetOrder, targetFirst);
    // The order from the highest level down matters: a pair chosen here takes characters that
    // candidates on lower levels can then no longer use.
    for (int level = 0; level < levels.count && ok; ++level) {
      if (level == lateLevel) {
        // The items evaluated late that no pair took get their values now.
        auto evaluate = [&](std::vector<_NUMBER_ITEM> &items, NUMBER_SPAN &span, std::vector<_RESULT_NUMBER> &results,
                            const std::vector<char> &lateItems, const std::vector<char> &taken) {
          for (size_t i = 0; i < items.size() && ok; ++i) {
            // An item already taken keeps its provisional result. That does no harm, because
            // neither the candidate loops nor Unpaired look at a taken item.
            if (!lateItems[i] || taken[i]) continue;
            results[i] = kEmptyResult;
            EvaluateOne(items, span, results, i);
            // The first wrong guess ends this loop and, since the loop tests ok, also keeps the
            // call for the target side from evaluating anything.
            ok = AsEvaluatedLate(results[i], items[i].validator);
          }
        };
        evaluate(source, sourceSpan, rs, sourceLate, sourceTaken);
        evaluate(target, targetSpan, rt, targetLate, targetTaken);
        if (!ok) break;
      }
      // A pair needs an item from each side, so a level that is empty on one of them can be
      // skipped.
      if (sourceFirst[level] == sourceFirst[level + 1] || targetFirst[level] == targetFirst[level + 1]) continue;
      candidates.clear();
      for (unsigned a = sourceFirst[level]; a < sourceFirst[level + 1]; ++a) {
        const unsigned i = sourceOrder[a];
        if (sourceTaken[i]) continue;
        for (unsigned b = targetFirst[level]; b < targetFirst[level + 1]; ++b) {
          const unsigned j = targetOrder[b];
          PAIRED c;
          // The priority test keeps a pair from being made on the wrong level. Two whole phone
          // numbers meet on level 7 and again on their kind's level, but their priority of 35 fits
          // only the first. A whole phone number and another text value get the kind's priority
          // and fit only the second.
          if (!targetTaken[j] && Candidate(i, j, source, rs, target, rt, c) && c.priority == levels.priority[level])
            candidates.push_back(c);
        }
      }
      Choose(candidates, source, rs, target, rt, sourceTaken, targetTaken, rest, pairs);
    }
    takenKnown = true;
  }
  if (ok) {
    // The number of real pairs is fixed before leftovers are added. The call for the target must
    // not take the source leftovers, just appended, for pairs.
    size_t paired = pairs.size();
    Unpaired(source, rs, pairs, paired, true, takenKnown ? &sourceTaken : nullptr);
    Unpaired(target, rt, pairs, paired, false, takenKnown ? &targetTaken : nullptr);
  }
  // Runs after a failed attempt as well. The pairs hold their own copies, so the evaluated results
  // can go, and the scratch is ready for the next Evaluate.
  for (_RESULT_NUMBER &r : rs) ReleaseResultCopy(&r);
  for (_RESULT_NUMBER &r : rt) ReleaseResultCopy(&r);
  return ok;
}

}  // namespace

void PairItems(std::vector<_NUMBER_ITEM> &source, NUMBER_SPAN &sourceSpan, std::vector<_NUMBER_ITEM> &target,
               NUMBER_SPAN &targetSpan, std::vector<_NUMBER_PAIR> &pairs, PAIR_SCRATCH *scratch) {
  // The entries are dropped without releasing their results, so a caller that reuses the vector
  // has to pass it through FreePairs first.
  pairs.clear();
  PAIR_SCRATCH own;
  PAIR_SCRATCH &work = scratch ? *scratch : own;
  // The first attempt puts off evaluating line numbers and user-defined digit groups. If it fails,
  // the second evaluates everything first; with no late items nothing can set ok to false, so its
  // return value needs no check.
  if (PairOnce(source, sourceSpan, target, targetSpan, pairs, work, true)) return;
  FreePairs(pairs);
  PairOnce(source, sourceSpan, target, targetSpan, pairs, work, false);
}

void FreePairs(std::vector<_NUMBER_PAIR> &pairs) {
  for (_NUMBER_PAIR &pair : pairs) {
    ReleaseResultCopy(&pair.sourceResult);
    ReleaseResultCopy(&pair.targetResult);
  }
  pairs.clear();
}

namespace {
// Decimal digits only, at least one.
bool WholeNumber(const WCHAR *text, double *value) {
  *value = 0;
  // An empty text would pass the loop and count as 0, so it is refused here.
  if (!*text) return false;
  for (; *text; ++text) {
    // On a refusal the digits read so far remain in value: "12a" leaves 12. The result may be used
    // only after true.
    if (*text < u'0' || *text > u'9') return false;
    *value = *value * 10 + (*text - u'0');
  }
  return true;
}
}  // namespace

// Collects the number words of a language from two places, its number word table and the
// "Numbers.article words" text. Without a language the result is empty, and PairWrittenNumbers
// then skips that side.
NUMBER_WORDS ReadNumberWords(IParseTable *language) {
  NUMBER_WORDS out;
  if (!language) return out;
  auto add = [&](std::u16string word, double value) {
    if (word.empty()) return;
    // The word is put into lower case just as PairWrittenNumbers does with the words of the text.
    // Both must use the same conversion, or words would not be found.
    CharLowerBuffW(word.data(), static_cast<DWORD>(word.size()));
    out.emplace(std::move(word), value);
  };
  ITableDataW *table = nullptr;
  if (SUCCEEDED(language->QueryTable(iNVnamed::kNumberWords, IID_ITableDataW, reinterpret_cast<void **>(&table))) &&
      table) {
    int columns = 0, count = 0;
    // Column 0 holds the word and column 1 its value, so a table with fewer than two columns is
    // not read. Rows without a word or with a value that is not all digits are passed over.
    if (SUCCEEDED(table->GetSize(&columns, &count)) && columns >= 2)
      for (int row = 0; row < count; ++row) {
        const WCHAR *word = table->GetText(0, row), *value = table->GetText(1, row);
        double number = 0;
        if (word && value && WholeNumber(value, &number)) add(word, number);
      }
    table->Release();
  }
  // "word=value" pairs separated by blanks.
  for (const std::u16string &entry : BlankSeparatedWords(LanguageExtraText(language, u"Numbers.article words"))) {
    const size_t equals = entry.find(u'=');
    double value = 0;
    // "one=1" has its equals sign at 3 and adds "one" with 1. An entry without the sign, "=1"
    // without a word and "one=" without digits are ignored.
    if (equals != std::u16string::npos && equals > 0 && WholeNumber(entry.c_str() + equals + 1, &value))
      add(entry.substr(0, equals), value);
  }
  return out;
}

// Looks for the value of each one-sided number among the written words of the other side. Index 0
// of spans, items and words is the source and 1 the target. A hit only sets NP_WRITTEN; the entry
// stays one-sided, and ReportPairs passes over it, so this must run before the report.
void PairWrittenNumbers(std::vector<_NUMBER_PAIR> &pairs, const NUMBER_SPAN *spans,
                        const std::vector<_NUMBER_ITEM> *const *items, const NUMBER_WORDS *words) {
  // Starts of the words already used, per side. One "two" in the text can thus account for only
  // one missing 2, and a second one needs another word.
  std::vector<int> used[2];
  for (_NUMBER_PAIR &pair : pairs) {
    // Skips entries that have both sides or neither.
    if ((pair.source != nullptr) == (pair.target != nullptr)) continue;
    const int side = pair.source ? 0 : 1, other = 1 - side;
    const _NUMBER_ITEM &item = side ? *pair.target : *pair.source;
    const _RESULT_NUMBER &result = side ? pair.targetResult : pair.sourceResult;
    if (words[other].empty() || !item.validator || item.validator->GetTypeId() != iNVnumber::kTypeId) continue;
    double value;
    if (result.value.kind == NK_INTEGER) value = result.value.integer;
    else if (result.value.kind == NK_REAL) value = result.value.real;
    else continue;
    // Only whole values from 0 to below 1e9 are looked up: 3.5 becomes 3 in the cast, differs and
    // is skipped. The range is tested first so that the cast cannot overflow, and NaN fails it as
    // well.
    if (!(value >= 0 && value < 1e9) || value != static_cast<double>(static_cast<long long>(value))) continue;
    const NUMBER_SPAN &span = spans[other];
    // The text is cut into runs of letters, so "twenty-one" is looked up as "twenty" and "one",
    // never as a whole. The index moves past a word before it is tested, so each continue goes on
    // with the next one.
    for (int i = 0; i < span.length;) {
      if (!IsCharAlphaW(span.text[i])) {
        ++i;
        continue;
      }
      int end = i;
      while (end < span.length && IsCharAlphaW(span.text[end])) ++end;
      const int start = i;
      i = end;
      if (std::find(used[other].begin(), used[other].end(), start) != used[other].end()) continue;
      // A word inside a number of its own side is that number's.
      bool inside = false;
      for (const _NUMBER_ITEM &own : *items[other])
        if (own.match.start < end && start < own.match.End()) inside = true;
      if (inside) continue;
      std::u16string key(span.text + start, static_cast<size_t>(end - start));
      CharLowerBuffW(key.data(), static_cast<DWORD>(key.size()));
      const auto found = words[other].find(key);
      if (found == words[other].end() || found->second != value) continue;
      // The first free word with the right value is enough; it is marked as used and the search
      // for this entry ends.
      used[other].push_back(start);
      pair.flags |= NP_WRITTEN;
      break;
    }
  }
}

namespace {
// A dotted version number the target keeps as the source writes it, after the same name
// ("xulrunner 1.8", "OpenOffice 2.0"): no decimal number of either language.
bool KeptVersion(const _NUMBER_PAIR &pair) {
  // Both items must be present, which ReportPairs has checked. The shortest form is three
  // characters, such as "1.8". The ends are checked against the text lengths before any character
  // is read.
  const _NUMBER_ITEM &s = *pair.source, &t = *pair.target;
  const int n = s.match.length;
  if (!s.text || !t.text || n < 3 || n != t.match.length || s.match.End() > s.textLength ||
      t.match.End() > t.textLength)
    return false;
  if (std::char_traits<char16_t>::compare(s.text + s.match.start, t.text + t.match.start, static_cast<size_t>(n)))
    return false;
  bool dotted = false;
  for (int i = s.match.start; i < s.match.End(); ++i) {
    const WCHAR c = s.text[i];
    if (c == u'.') dotted = true;
    else if (c < u'0' || c > u'9') return false;
  }
  auto name = [](const _NUMBER_ITEM &item) {
    // Expects one blank directly before the number and a name directly before that. In "xulrunner
    // 1.8" the number starts at 10, the blank is at 9 and the name runs from 0 to 9. A name that
    // does not begin with a letter counts as none.
    int end = item.match.start - 1;
    if (end < 1 || item.text[end] != u' ') return std::u16string_view();
    int begin = end;
    while (begin > 0 && IsCharAlphaNumericW(item.text[begin - 1])) --begin;
    return begin < end && IsCharAlphaW(item.text[begin]) ? std::u16string_view(item.text + begin, static_cast<size_t>(end - begin))
                                                         : std::u16string_view();
  };
  const std::u16string_view before = name(s);
  // Two missing names would compare equal, so an empty one is ruled out first. The names must
  // match exactly, including case.
  return dotted && !before.empty() && before == name(t);
}
}  // namespace

void ReportPairs(const SEGMENT_DATA &segment, const std::vector<_NUMBER_PAIR> &pairs, bool tooMany, DWORD options,
                 vEmitError &emitter) {
  // The emitter gets the limit state and the pairs before the first finding, since it may change
  // what the findings say.
  emitter.SetTooMany(tooMany, pairs.data(), static_cast<unsigned>(pairs.size()));
  // Without option 0x20 the report ends after the first finding. Entries skipped as written and
  // matches shown under 0x02 do not end it.
  const bool all = options & 0x20;
  for (size_t k = 0; k < pairs.size(); ++k) {
    const _NUMBER_PAIR &pair = pairs[k];
    // The index is the place in the whole list, skipped entries included, because findings are
    // numbered by it. Counting only the reported ones would break finding them again.
    const int index = static_cast<int>(k);
    bool reported = false;
    if (pair.flags & NP_WRITTEN) continue;
    if (pair.source && pair.target) {
      if (!(pair.flags & NP_EQUAL)) {
        if (pair.flags & NP_TARGETSEPARATORS)
          emitter.ReportMismatchAndFormat(index, segment, pair);
        else
          emitter.ReportMismatch(index, segment, pair);
        reported = true;
      } else if ((pair.flags & (NP_TARGETSEPARATORS | NP_TARGETFORMAT)) && KeptVersion(pair)) {
        // equal as written: no finding
      } else if (pair.flags & NP_TARGETSEPARATORS) {
        emitter.ReportTargetFormat(index, segment, pair);
        reported = true;
      } else if (pair.flags & NP_TARGETFORMAT) {
        emitter.ReportTargetFormatNote(index, segment, pair);
        reported = true;
      }
      if (reported && !all) return;
      if ((options & 0x02) && !reported) emitter.ReportMatch(index, segment, pair);
    } else if (pair.source) {
      emitter.ReportTargetMissing(index, segment, pair);
      if (!all) return;
    } else if (pair.target) {
      emitter.ReportSourceMissing(index, segment, pair);
      if (!all) return;
    }
  }
}

// ---- the emitter of a run ----

namespace {

std::u16string Ascii(const char *text) {
  std::u16string out;
  // Going through unsigned char keeps a byte of 0x80 or above from being sign-extended: 0xE9
  // becomes U+00E9 and not U+FFE9.
  for (; *text; ++text) out += static_cast<char16_t>(static_cast<unsigned char>(*text));
  return out;
}

std::u16string Text(const WCHAR *text) { return text ? std::u16string(text) : std::u16string(); }

// "%s ≠ %s [%s]" and its relatives, with the texts in order.
std::u16string Compose(std::initializer_list<std::u16string> parts) {
  std::u16string out;
  for (const std::u16string &p : parts) out += p;
  return out;
}

// The date check of a value text: the first field out of range, else empty.
std::u16string DateFault(const WORD *d) {
  // The fields are year, month, day of week, day, hour, minute and second, at 0 to 6; the day of
  // week is not checked. The order of the list decides which fault is named: day 32 in month 13
  // gives "wrong day of month 32".
  struct {
    int value;
    int low, high;
    const char *text;
  } fields[] = {{d[3], 1, 31, "wrong day of month %i"}, {d[1], 1, 12, "wrong month %i"},
                {d[0], 1900, 4900, "wrong year %i"},     {d[6], 0, 60, "wrong seconds %i"},
                {d[5], 0, 60, "wrong minutes %i"},      {d[4], 0, 23, "wrong hours %i"}};
  for (const auto &f : fields) {
    if (f.value >= f.low && f.value <= f.high) continue;
    char temp[64];
    std::snprintf(temp, sizeof temp, f.text, f.value);
    return Ascii(temp);
  }
  return std::u16string();
}

// A date or time in the strftime form of an interface text.
std::u16string DateText(const WORD *d, UINT format) {
  // The range check comes first because strftime must not be given fields out of range. It covers
  // date and time alike, so a value shown only as a time also needs a valid day, month and year.
  std::u16string fault = DateFault(d);
  if (!fault.empty()) return fault;
  std::tm when{};
  // The tm structure counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
  when.tm_year = d[0] - 1900;
  when.tm_mon = d[1] - 1;
  when.tm_wday = d[2] % 7;
  when.tm_mday = d[3];
  when.tm_hour = d[4];
  when.tm_min = d[5];
  when.tm_sec = d[6];
  std::string pattern;
  for (const WCHAR *p = NumberText(format); *p; ++p) pattern += *p < 128 ? static_cast<char>(*p) : '?';
  char temp[128];
  // A result that does not fit into the buffer makes strftime return 0, and the text is then empty
  // like that of an empty pattern.
  size_t n = pattern.empty() ? 0 : std::strftime(temp, sizeof temp, pattern.c_str(), &when);
  temp[n] = 0;
  return Ascii(temp);
}

std::u16string Formatted(UINT format, const CPrintParam &parameters) {
  String text;
  int n = text.FormatParams(NumberText(format), parameters);
  // A negative count from FormatParams is treated as 0 and gives an empty text.
  return std::u16string(text.Text(), static_cast<size_t>(std::max(0, n)));
}

}  // namespace

// The text of a value whose validator has none to give; ValueText falls back on it. An unknown
// kind gives an empty text. Kinds that carry a text prefer it and show their number only when it
// is missing or empty.
std::u16string DefaultValueText(const NUMBER_VALUE &value) {
  CPrintParam parameters;
  char temp[32];
  switch (value.kind) {
    case NK_REAL:
      return Formatted(IDS_NUM_REALFMT, parameters.AddDouble(value.real));
    case NK_INTEGER:
      return Formatted(IDS_NUM_INTFMT, parameters.AddInt(value.integer));
    case NK_DATE:
      return DateText(value.date, IDS_NUM_DATEFMT);
    case NK_TIME:
      return DateText(value.date, IDS_NUM_TIMEFMT);
    case NK_DATETIME:
      return DateText(value.date, IDS_NUM_DATETIMEFMT);
    case NK_IP4:
      for (BYTE b : value.ip4) parameters.AddUInt(b);
      return Formatted(IDS_NUM_IP4FMT, parameters);
    case NK_IP6:
      for (WORD w : value.ip6) parameters.AddUInt(w);
      return Formatted(IDS_NUM_IP6FMT, parameters);
    case NK_TEXT:
      return Text(value.text);
    case NK_PAIR:
      if (value.tv.text && *value.tv.text) return Text(value.tv.text);
      std::snprintf(temp, sizeof temp, "%i", value.tv.second);
      return Ascii(temp);
    case NK_TEXTVALUE:
      if (value.tv.text && *value.tv.text) return Text(value.tv.text);
      std::snprintf(temp, sizeof temp, "%i", value.tv.first);
      return Ascii(temp);
    case NK_TEXTVALUE2:
      return Text(value.tv.text);
    default:
      return std::u16string();
  }
}

// Takes a reference on each validator and flags object, which the destructor gives back. Slots
// beyond the given counts become null, so later loops can run to NV_COUNT. If the host offers no
// error list, Emit and Correct do nothing.
CEmitErrorProcess::CEmitErrorProcess(IUnknown *plugIn, IUnknown *host, INumValidate *const *sources,
                                     unsigned sourceCount, iNumberFlags *sourceFlags, INumValidate *const *targets,
                                     unsigned targetCount, iNumberFlags *targetFlags, bool corrections)
    : plugIn(plugIn), sourceFlags(sourceFlags), targetFlags(targetFlags), corrections(corrections) {
  if (host) host->QueryInterface(IID_IErrorList, reinterpret_cast<void **>(&list));
  for (unsigned i = 0; i < NV_COUNT; ++i) {
    sourceValidators[i] = i < sourceCount ? sources[i] : nullptr;
    targetValidators[i] = i < targetCount ? targets[i] : nullptr;
    if (sourceValidators[i]) sourceValidators[i]->AddRef();
    if (targetValidators[i]) targetValidators[i]->AddRef();
  }
  if (sourceFlags) sourceFlags->AddRef();
  if (targetFlags) targetFlags->AddRef();
}

CEmitErrorProcess::~CEmitErrorProcess() {
  for (unsigned i = 0; i < NV_COUNT; ++i) {
    if (sourceValidators[i]) sourceValidators[i]->Release();
    if (targetValidators[i]) targetValidators[i]->Release();
  }
  if (sourceFlags) sourceFlags->Release();
  if (targetFlags) targetFlags->Release();
  if (list) list->Release();
}

// The maps are borrowed and must live until the last finding of the segment is out. With a null
// map, positions are reported as they stand in the checked text.
int CEmitErrorProcess::SetPositionMaps(const CFilteredText *source, const CFilteredText *target) {
  sourceMap = source;
  targetMap = target;
  return 1;
}

std::u16string CEmitErrorProcess::ValueText(INumValidate *validator, _RESULT_NUMBER result) const {
  WCHAR buffer[256];
  int length = 256;
  // length goes in as the size of the buffer and comes back as the number of characters. If there
  // is no validator or it fails, the general form of the value is used.
  if (validator && validator->FormatValue(&result, buffer, &length) == S_OK && length >= 0)
    return std::u16string(buffer, static_cast<size_t>(length));
  return DefaultValueText(result.value);
}

std::u16string CEmitErrorProcess::PairValue(const _NUMBER_PAIR &pair, std::u16string *sourceText) const {
  std::u16string s = ValueText(pair.source ? pair.source->validator : nullptr, pair.sourceResult);
  std::u16string t = ValueText(pair.target ? pair.target->validator : nullptr, pair.targetResult);
  if (sourceText) *sourceText = s;
  // Two items that form a pair share one type name, so it is given once; otherwise both are named,
  // joined by "to".
  if (pair.flags & NP_PAIR) return Compose({s, u" \u2260 ", t, u" [", Text(pair.sourceType), u"]"});
  return Compose({s, u" \u2260 ", t, u" [", Text(pair.sourceType), u"] to [", Text(pair.targetType), u"]"});
}

INumValidate *CEmitErrorProcess::TargetValidatorOfType(int typeId) const {
  for (INumValidate *v : targetValidators)
    if (v && v->GetTypeId() == typeId) return v;
  return nullptr;
}

// Fills one error record and hands it to the list. The record points to texts owned by this call
// and by the finding, so they have to stay alive until AddError returns.
void CEmitErrorProcess::Emit(const SEGMENT_DATA &segment, const _NUMBER_PAIR &pair, const FINDING &f) {
  if (!list) return;
  ERROR_INFO info{};
  info.size = sizeof(ERROR_INFO);
  info.flags = ERRINFO_SEGMENT | ERRINFO_ERRORTYPE | ERRINFO_MESSAGE | ERRINFO_VALUE | ERRINFO_PARAM | ERRINFO_PLUGIN;
  info.segment = static_cast<int32_t>(segment.index);
  info.errorType = NumberText(IDS_NUM_GROUP);
  std::u16string message = f.messageText ? Text(f.messageText) : Text(NumberText(f.message));
  // A common message set for the run replaces the finding's own, except for information findings
  // and those that bring their own text.
  if (!f.information && !oneMessage.empty() && !f.messageText) message = oneMessage;
  const WCHAR *errorId = f.errorId;
  // Once truncated is set, each finding carries this id and message instead of its own,
  // information included. That is why this comes after the choices above.
  if (truncated) {
    errorId = u"1.2.1.11";
    message = Text(NumberText(128));
  }
  info.message = message.c_str();
  info.value = f.value.c_str();
  info.param = f.link;
  info.plugIn = plugIn;
  if (errorId) {
    info.flags |= ERRINFO_ERRORID;
    info.errorId = errorId;
  }
  auto range = [](const CFilteredText *map, const _NUMBER_ITEM *item, int32_t *start, int32_t *end) {
    UINT s = static_cast<UINT>(item->match.start), e = static_cast<UINT>(item->match.End());
    *start = static_cast<int32_t>(map ? map->ToSourceStart(s) : s);
    *end = static_cast<int32_t>(map ? map->ToSourceEnd(e) : e);
  };
  // A missing item has no range, and an information finding also leaves out that of an empty item.
  if (f.sourceRange && pair.source && (!f.information || pair.source->match.length > 0)) {
    info.flags |= ERRINFO_SOURCERANGE;
    range(sourceMap, pair.source, &info.sourceStart, &info.sourceEnd);
  }
  if (f.targetRange && pair.target && (!f.information || pair.target->match.length > 0)) {
    info.flags |= ERRINFO_TARGETRANGE;
    range(targetMap, pair.target, &info.targetStart, &info.targetEnd);
  }
  info.flags |= ERRINFO_WEIGHT;
  info.weight = f.information ? 0 : f.weight;
  if (f.information) {
    info.flags |= ERRINFO_STATE;
    info.state = 2;
  }
  if (!f.information && !f.display.empty()) {
    info.flags |= ERRINFO_DISPLAYVALUE;
    info.displayValue = f.display.c_str();
  }
  list->AddError(&info);
}

// Offers a replacement for the target's characters. With ownFormat the target's value is written
// again by its own validator; otherwise the source's value is written by the target validator of
// the same type. Nothing is offered if there is no target, no such validator or no text.
void CEmitErrorProcess::Correct(const SEGMENT_DATA &segment, const _NUMBER_PAIR &pair, int link, bool ownFormat) {
  if (!corrections || !list || !pair.target || (!ownFormat && !pair.source)) return;
  const _NUMBER_ITEM &item = ownFormat ? *pair.target : *pair.source;
  INumValidate *writer = ownFormat ? item.validator : TargetValidatorOfType(item.validator->GetTypeId());
  if (!writer) return;
  NUMBER_SPAN span;
  span.text = item.text;
  // The classes are passed on only when the item's text length covers the match, so that the
  // validator does not read past them.
  span.classes = item.textLength >= item.match.End() ? item.classes : nullptr;
  // The text ends with the match, so the validator sees nothing that follows the number.
  span.length = item.match.End();
  span.numberFlags = ownFormat ? targetFlags : sourceFlags;
  span.match = item.match;
  _RESULT_NUMBER value;
  HRESULT hr = item.validator->Evaluate(&span, &value, const_cast<_NUMBER_ITEM *>(&item));
  std::u16string text;
  if (hr == S_OK) {
    WCHAR buffer[256];
    int length = 256;
    if (writer->FormatValue(&value, buffer, &length) == S_OK && length > 0) text.assign(buffer, static_cast<size_t>(length));
  }
  // Needed after a failure too, since Evaluate may have filled part of the result; this comes
  // before the early return for that reason.
  ReleaseResultCopy(&value);
  if (text.empty()) return;
  REPLACEMENT replacement{};
  replacement.size = sizeof(REPLACEMENT);
  replacement.kind = 2;
  replacement.segment = static_cast<int32_t>(segment.index);
  // The range is the target's even when the value comes from the source, because the target is
  // what gets replaced.
  UINT s = static_cast<UINT>(pair.target->match.start), e = static_cast<UINT>(pair.target->match.End());
  replacement.key1 = static_cast<int32_t>(targetMap ? targetMap->ToSourceStart(s) : s);
  replacement.key2 = static_cast<int32_t>(targetMap ? targetMap->ToSourceEnd(e) : e);
  replacement.text = text.c_str();
  // The same number as the finding's param, which ties the replacement to its finding.
  replacement.key3 = link;
  replacement.keyId = CLSID_QVNumbers;
  list->AddReplacement(&replacement);
}

namespace {
// What tells the findings of one pair apart; the rest they report alike.
enum class PairShown {
  kBoth,          // the pair's value, the source's value displayed; both ranges
  kSource,        // "[type] value" of the source, its value displayed; the source's range
  kTarget,        // the same of the target
  kSourceAlone,   // only the source's value displayed; the source's range
};
enum : int { kNoCorrection = -1, kSourceFormat = 0, kOwnFormat = 1 };
}  // namespace

// One row of the table behind ReportPair. A new kind of finding needs a link below 16, or its
// number would run into those of the next pair, and a matching case in
// CEmitErrorProcessSegment::Look.
struct PAIR_FINDING {
  const WCHAR *errorId;
  UINT message;
  int link;  // the finding's number within the pair's 16
  int weight;
  PairShown shown;
  int correction;  // in the source's format, the target's own, or none
};

namespace {
// The rows for a mismatch and for a target format share link 3. ReportPairs sends at most one of
// them for a pair, so the number still points to one finding.
const PAIR_FINDING kMismatch{u"1.2.1.1", 113, 3, 100, PairShown::kBoth, kSourceFormat};
const PAIR_FINDING kTargetFormat{u"1.2.1.9", 115, 3, 100, PairShown::kBoth, kSourceFormat};
const PAIR_FINDING kMismatchAndFormat{u"1.2.1.10", 126, 10, 100, PairShown::kBoth, kSourceFormat};
const PAIR_FINDING kSourceFormatNote{u"1.2.2.4", 114, 4, 50, PairShown::kSourceAlone, kNoCorrection};
const PAIR_FINDING kTargetFormatNote{u"1.2.1.9", 115, 5, 100, PairShown::kTarget, kOwnFormat};
const PAIR_FINDING kSourceMissing{u"1.2.2.3", 111, 6, 80, PairShown::kTarget, kNoCorrection};
const PAIR_FINDING kTargetMissing{u"1.2.1.2", 112, 7, 100, PairShown::kSource, kNoCorrection};
}  // namespace

int CEmitErrorProcess::ReportComparison(int index, const SEGMENT_DATA &segment, const _NUMBER_PAIR &pair, bool exact) {
  FINDING f;
  WCHAR name[128];
  int length = 128;
  std::u16string nameText = pair.source && pair.source->validator->GetName(name, &length) == S_OK
                                ? std::u16string(name, static_cast<size_t>(length))
                                : std::u16string(u"(unk)");
  // Points into nameText, which therefore has to live until Emit has returned.
  f.messageText = nameText.c_str();
  std::u16string s = ValueText(pair.source ? pair.source->validator : nullptr, pair.sourceResult);
  std::u16string t = ValueText(pair.target ? pair.target->validator : nullptr, pair.targetResult);
  // An equal value names its type once; a value near the source's names both types.
  f.value = exact ? Compose({s, u" \u2261 ", t, u" [", Text(pair.sourceType), u"]"})
                  : Compose({s, u" \u2248 ", t, u" [", Text(pair.sourceType), u"] to [", Text(pair.targetType), u"]"});
  // For pair 2 an exact match gets 33 and a near one 34. Look takes 1 and 2 for these kinds.
  f.link = 16 * index + (exact ? 1 : 2);
  f.information = true;
  f.sourceRange = f.targetRange = true;
  Emit(segment, pair, f);
  if (!exact) Correct(segment, pair, f.link, false);
  return 1;
}

// Builds the finding that a table row describes, sends it and then offers the correction, if the
// row has one, under the same number. The finding goes first so that the replacement refers to one
// already listed.
int CEmitErrorProcess::ReportPair(int index, const SEGMENT_DATA &segment, const _NUMBER_PAIR &pair,
                                  const PAIR_FINDING &row) {
  FINDING f;
  f.errorId = row.errorId;
  f.message = row.message;
  switch (row.shown) {
    case PairShown::kBoth:
      f.value = PairValue(pair, &f.display);
      f.sourceRange = f.targetRange = true;
      break;
    case PairShown::kSource:
    case PairShown::kTarget: {
      const bool source = row.shown == PairShown::kSource;
      const _NUMBER_ITEM *item = source ? pair.source : pair.target;
      std::u16string v = ValueText(item ? item->validator : nullptr, source ? pair.sourceResult : pair.targetResult);
      f.value = Compose({u"[", Text(source ? pair.sourceType : pair.targetType), u"] ", v});
      f.display = v;
      (source ? f.sourceRange : f.targetRange) = true;
      break;
    }
    case PairShown::kSourceAlone:
      f.display = ValueText(pair.source ? pair.source->validator : nullptr, pair.sourceResult);
      f.sourceRange = true;
      break;
  }
  // Pair 2 with link 7 gives 39; dividing by 16 gives back the pair and the kind.
  f.link = 16 * index + row.link;
  f.weight = row.weight;
  Emit(segment, pair, f);
  if (row.correction != kNoCorrection) Correct(segment, pair, f.link, row.correction == kOwnFormat);
  return 1;
}

int CEmitErrorProcess::ReportMatch(int index, const SEGMENT_DATA &segment, const _NUMBER_PAIR &pair) {
  return ReportComparison(index, segment, pair, true);
}
int CEmitErrorProcess::ReportApproximate(int index, const SEGMENT_DATA &segment, const _NUMBER_PAIR &pair) {
  return ReportComparison(index, segment, pair, false);
}
int CEmitErrorProcess::ReportMismatch(int index, const SEGMENT_DATA &segment, const _NUMBER_PAIR &pair) {
  return ReportPair(index, segment, pair, kMismatch);
}
int CEmitErrorProcess::ReportTargetFormat(int index, const SEGMENT_DATA &segment, const _NUMBER_PAIR &pair) {
  return ReportPair(index, segment, pair, kTargetFormat);
}
int CEmitErrorProcess::ReportMismatchAndFormat(int index, const SEGMENT_DATA &segment, const _NUMBER_PAIR &pair) {
  return ReportPair(index, segment, pair, kMismatchAndFormat);
}
int CEmitErrorProcess::ReportSourceFormat(int index, const SEGMENT_DATA &segment, const _NUMBER_PAIR &pair) {
  return ReportPair(index, segment, pair, kSourceFormatNote);
}
int CEmitErrorProcess::ReportTargetFormatNote(int index, const SEGMENT_DATA &segment, const _NUMBER_PAIR &pair) {
  return ReportPair(index, segment, pair, kTargetFormatNote);
}
int CEmitErrorProcess::ReportSourceMissing(int index, const SEGMENT_DATA &segment, const _NUMBER_PAIR &pair) {
  return ReportPair(index, segment, pair, kSourceMissing);
}
int CEmitErrorProcess::ReportTargetMissing(int index, const SEGMENT_DATA &segment, const _NUMBER_PAIR &pair) {
  return ReportPair(index, segment, pair, kTargetMissing);
}

int CEmitErrorProcess::ReportExpectedFormat(int index, const SEGMENT_DATA &segment, const _NUMBER_PAIR &pair) {
  FINDING f;
  f.errorId = u"1.2.1.9";
  f.message = 115;
  const _NUMBER_ITEM *item = pair.target ? pair.target : pair.source;
  const _RESULT_NUMBER &r = pair.target ? pair.targetResult : pair.sourceResult;
  std::u16string v = ValueText(item ? item->validator : nullptr, r);
  f.value = Compose({u"[", Text(r.typeName), u"] ", v});
  f.display = v;
  f.link = 16 * index + 9;
  f.weight = 100;
  // A pair made only for Emit, with the item on the source side, so that its range goes through
  // the source map into the source range of the record.
  _NUMBER_PAIR asSource;
  asSource.source = const_cast<_NUMBER_ITEM *>(item);
  f.sourceRange = true;
  Emit(segment, asSource, f);
  return 1;
}

// ---- the finder of a single-segment check ----

CEmitErrorProcessSegment::CEmitErrorProcessSegment(ERROR_INFO *lookedFor) : record(lookedFor) {
  // param may be read only if the record has its full size and the flag says that it is set.
  // Otherwise wanted keeps its initial value.
  if (record && record->size >= ERRINFO_SIZE_FULL && (record->flags & ERRINFO_PARAM)) wanted = record->param;
}

CEmitErrorProcessSegment::~CEmitErrorProcessSegment() {
  ReleaseItem(0);
  ReleaseItem(1);
}

int CEmitErrorProcessSegment::SetPositionMaps(const CFilteredText *source, const CFilteredText *target) {
  sourceMap = source;
  targetMap = target;
  return 1;
}

// Empties one side: gives back the validator reference taken by Keep, clears the item before the
// buffers it points into and releases the copied result. It may be called on a side that is
// already empty.
void CEmitErrorProcessSegment::ReleaseItem(int side) {
  if (items[side].validator) items[side].validator->Release();
  items[side] = _NUMBER_ITEM{};
  texts[side].clear();
  classes[side].clear();
  ReleaseResultCopy(&results[side]);
  results[side] = kEmptyResult;
}

// Makes one side independent of the segment: the result is copied, text and classes get their own
// buffers and the validator gets a reference. Without an item only the result is kept.
void CEmitErrorProcessSegment::Keep(int side, const _NUMBER_ITEM *item, const _RESULT_NUMBER *result) {
  ReleaseItem(side);
  if (result) CopyResult(&results[side], *result);
  if (!item) return;
  // Copies the pointers as well, so text and classes still refer to the segment's buffers until
  // the lines below replace them.
  items[side] = *item;
  // The item's own copy of its text and classes: the segment's buffers go with the segment.
  const size_t length = item->text ? static_cast<size_t>(std::max(0, item->textLength)) : 0;
  texts[side].assign(item->text ? item->text : u"", length);
  items[side].text = texts[side].c_str();
  if (item->classes && length) {
    classes[side].assign(item->classes, item->classes + length);
    items[side].classes = classes[side].data();
  } else {
    items[side].classes = nullptr;
  }
  if (items[side].validator) items[side].validator->AddRef();
}

int CEmitErrorProcessSegment::Look(int index, int kind, const _NUMBER_PAIR &pair) {
  // Compares the number exactly as the emitter builds it: 39 is found at index 2 with kind 7. A
  // negative wanted means that nothing is looked for.
  if (wanted < 0 || 16 * index + kind != wanted) return 1;
  found = kind;
  switch (kind) {
    case 1:
    case 2:
    case 3:
    case 10:
      Keep(0, pair.source, &pair.sourceResult);
      Keep(1, pair.target, &pair.targetResult);
      break;
    case 5:
      // Kind 5 concerns the target's own format, so the source item is kept without its result.
      Keep(0, pair.source, nullptr);
      Keep(1, pair.target, &pair.targetResult);
      break;
    case 4:
    case 7:
      Keep(0, pair.source, &pair.sourceResult);
      ReleaseItem(1);
      break;
    default:  // 6 and 9: the target side
      ReleaseItem(0);
      // Without a target the source item takes its place, as ReportExpectedFormat does for kind 9.
      Keep(1, pair.target ? pair.target : pair.source, pair.target ? &pair.targetResult : &pair.sourceResult);
      break;
  }
  return 1;
}

// Writes the positions of the items into the caller's record, in arrays from the record's own
// allocator. The size is tested first because a smaller record does not have the later fields.
int CEmitErrorProcessSegment::ItemsFound(const _NUMBER_ITEM *source, unsigned sourceCount, const _NUMBER_ITEM *target,
                                         unsigned targetCount) {
  if (!record || record->size < ERRINFO_SIZE_FULL || !(record->flags & ERRINFO_ALLOCATOR) || !record->allocator)
    return 1;
  auto write = [&](const _NUMBER_ITEM *items, unsigned count, const CFilteredText *map, ERROR_MARK **marks,
                   uint32_t *markCount, uint32_t flag, ERROR_MARK *&written) {
    // Only the arrays this finder wrote are its to free; the record's earlier ones are the caller's.
    if (written && *marks == written) record->allocator->Free(written);
    written = nullptr;
    *marks = nullptr;
    *markCount = 0;
    // Pointer, count and flag are reset before anything new is allocated. If there are no items or
    // the allocation fails, the record thus says plainly that it has no marks.
    record->flags &= ~flag;
    if (!items || !count) return;
    auto *out = static_cast<ERROR_MARK *>(record->allocator->Alloc(sizeof(ERROR_MARK) * count));
    if (!out) return;
    for (unsigned i = 0; i < count; ++i) {
      UINT s = static_cast<UINT>(items[i].match.start), e = static_cast<UINT>(items[i].match.End());
      UINT start = map ? map->ToSourceStart(s) : s, end = map ? map->ToSourceEnd(e) : e;
      // A mark holds a start and a length: 5 to 9 gives 5 and 4. Should mapping put the end before
      // the start, the length becomes 0 instead of wrapping round.
      out[i] = {0, static_cast<int32_t>(start), static_cast<int32_t>(end >= start ? end - start : 0)};
    }
    *marks = written = out;
    *markCount = count;
    record->flags |= flag;
  };
  write(source, sourceCount, sourceMap, &record->sourceMarks, &record->sourceMarkCount, ERRINFO_SOURCEMARKS,
        writtenMarks[0]);
  write(target, targetCount, targetMap, &record->targetMarks, &record->targetMarkCount, ERRINFO_TARGETMARKS,
        writtenMarks[1]);
  return 1;
}
