// What a compiled pattern's tree tells the matcher: its steps, alternatives' rows, leads and search plan.
#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "chartable.h"
#include "srxregex.h"
#include "regex_node.h"

#include "regex_shared.h"

namespace srx {


// How the matcher steps through `item` of a flat sequence or of a pattern matched in one pass
// (its units' bits noted already).
FlatStep StepOf(const RegexNode &item) {
  FlatStep step;
  step.node = &item;
  step.min = item.min;
  step.max = item.max;
  bool greedy = item.min <= item.max && !(item.lazy && item.min != item.max);
  if (greedy && item.unitWords) {
    step.kind = FlatStep::kSet;
    step.words = item.unitWords;
    step.negated = item.negated;
  } else if (greedy && item.kind == NodeKind::kLiteral) {
    step.kind = FlatStep::kLiteral;
    step.ch = item.ch;
  }
  return step;
}

namespace {

// A set of rows of a table of alternatives (AltRow), a bit each.
using AltRowSet = uint64_t[5];
void MarkRow(AltRowSet rows, UINT r) { rows[r >> 6] |= uint64_t{1} << (r & 63); }
// Every row but the end's.
void MarkUnitRows(AltRowSet rows) { rows[0] = rows[1] = rows[2] = rows[3] = ~uint64_t{0}; }

// Marks the rows holding a unit of `units` (of the units not in it, when `invert`): those below
// 128 are its first two words, and the others its words from there on folded by even and odd
// place (a unit's low seven bits are its place in a word and whether that word's is odd).
void MarkRows(const CUnitBitmap &units, bool invert, AltRowSet rows) {
  const uint64_t *words = units.words.get();
  rows[0] |= invert ? ~words[0] : words[0];
  rows[1] |= invert ? ~words[1] : words[1];
  if (invert) {
    rows[2] = rows[3] = ~uint64_t{0};  // not worked out: some may hold one
    return;
  }
  uint64_t even = 0, odd = 0;
  for (UINT w = 2; w < 1024; w += 2) {
    even |= words[w];
    odd |= words[w + 1];
  }
  rows[2] |= even;
  rows[3] |= odd;
}

// Marks the rows of the units a non-empty match of `node` may begin with (every row but the
// end's where any unit may); returns whether it may match the empty text. As FirstUnits, with
// single units and strings marked at once.
bool MarkFirst(const RegexNode &node, AltRowSet rows) {
  bool nullable = false;
  switch (node.kind) {
    case NodeKind::kLiteral:
      MarkRow(rows, AltRow(node.ch));
      break;
    case NodeKind::kString:
      MarkRow(rows, AltRow(node.str[0]));
      break;
    case NodeKind::kUnitSet:
      MarkRows(*node.set, false, rows);
      break;
    case NodeKind::kClassBits:
      MarkRows(MaskUnits(node.mask), node.negated, rows);
      break;
    case NodeKind::kCategory:
      MarkRows(ClassUnits(0, node.category), node.negated, rows);
      break;
    case NodeKind::kSequence:
      nullable = true;
      for (const auto &item : node.children) {
        if (!MarkFirst(*item, rows)) {
          nullable = false;
          break;
        }
      }
      break;
    case NodeKind::kAlt:
      for (const auto &alternative : node.children) nullable |= MarkFirst(*alternative, rows);
      break;
    default: {
      if (node.ZeroWidth()) return true;
      CUnitBitmap first;
      bool any = false;
      nullable = FirstUnits(node, first, any);
      if (any) MarkUnitRows(rows);
      MarkRows(first, false, rows);
      return nullable;
    }
  }
  return nullable || node.min == 0 || node.min > node.max;
}

// Marks the rows of the units that can be second in a match of `alternative`, when every match
// has at least two; false when that is not known.
bool MarkSecond(const RegexNode &alternative, AltRowSet rows) {
  const RegexNode *const lone[] = {&alternative};
  std::vector<const RegexNode *> items;
  if (alternative.kind == NodeKind::kSequence) {
    if (alternative.min != 1 || alternative.max != 1) return false;
    for (const NodePtr &item : alternative.children) items.push_back(item.get());
  } else {
    items.assign(std::begin(lone), std::end(lone));
  }
  auto item = std::find_if(items.begin(), items.end(), [](const RegexNode *child) { return !child->ZeroWidth(); });
  if (item == items.end()) return false;
  const RegexNode &first = **item;
  if (first.min == 0 || first.min > first.max) return false;
  if (first.kind == NodeKind::kString && first.str.size() >= 2) {
    MarkRow(rows, AltRow(first.str[1]));
    return true;
  }
  if (!first.SingleUnit() && !(first.kind == NodeKind::kString && first.str.size() == 1)) return false;
  // A unit of the same item again, or what the items after it begin with.
  if (first.max > 1) {
    MarkFirst(first, rows);
    if (first.min >= 2) return true;
  }
  for (auto next = item + 1; next != items.end(); ++next)
    if (!MarkFirst(**next, rows)) return true;
  return false;  // the rest may take nothing: the unit after the group is second
}

// The table of the alternatives that may match at a place, by its first two units (see
// RegexNode::altBits): an alternative is in the first unit's row when its matches may begin with
// that unit or it may take nothing, and in the second unit's row when its matches may have that
// unit second or what they have second is not known.
void NoteAltRows(RegexNode &node) {
  const UINT count = static_cast<UINT>(node.children.size());
  const UINT words = (count + 63) / 64;
  // Those in every row are noted once for all rows, at the end (in a row past the others).
  std::vector<uint64_t> firstBits(size_t{kAltRows + 1} * words, 0), secondBits(size_t{kAltRows + 1} * words, 0);
  uint64_t *everyFirst = firstBits.data() + size_t{kAltRows} * words;
  uint64_t *everySecond = secondBits.data() + size_t{kAltRows} * words;
  auto note = [&](const AltRowSet rows, UINT k, std::vector<uint64_t> &bits) {
    const uint64_t bit = uint64_t{1} << (k & 63);
    for (UINT i = 0; i < 5; ++i)
      for (uint64_t left = rows[i]; left; left &= left - 1) {
        const UINT r = i * 64 + static_cast<UINT>(__builtin_ctzll(left));
        if (r < kAltRows) bits[size_t{r} * words + k / 64] |= bit;
      }
  };
  for (UINT k = 0; k < count; ++k) {
    const RegexNode &alternative = *node.children[k];
    AltRowSet first = {}, second = {};
    if (MarkFirst(alternative, first))
      everyFirst[k / 64] |= uint64_t{1} << (k & 63);
    else
      note(first, k, firstBits);
    if (!MarkSecond(alternative, second))
      everySecond[k / 64] |= uint64_t{1} << (k & 63);
    else
      note(second, k, secondBits);
  }
  for (UINT r = 0; r < kAltRows; ++r)
    for (UINT w = 0; w < words; ++w) {
      firstBits[size_t{r} * words + w] |= everyFirst[w];
      secondBits[size_t{r} * words + w] |= everySecond[w];
    }
  // Rows alike are kept once: found by a hash of their words (open addressing, 1 + the row's
  // place in `altBits`; there are at most 2 * kAltRows).
  node.altWords = words;
  node.altBits.clear();
  std::vector<UINT> slots(1024, 0);
  auto rowsOf = [&](const std::vector<uint64_t> &bits, std::vector<uint16_t> &index) {
    index.resize(kAltRows);
    for (UINT r = 0; r < kAltRows; ++r) {
      const uint64_t *row = bits.data() + size_t{r} * words;
      uint64_t hash = 0;
      for (UINT w = 0; w < words; ++w) hash = (hash ^ row[w]) * 0x9E3779B97F4A7C15ull;
      size_t at = (hash >> 40) & 1023;
      while (slots[at] && !std::equal(row, row + words, node.altBits.data() + size_t{slots[at] - 1} * words))
        at = (at + 1) & 1023;
      if (!slots[at]) {
        slots[at] = static_cast<UINT>(node.altBits.size() / words) + 1;
        node.altBits.insert(node.altBits.end(), row, row + words);
      }
      index[r] = static_cast<uint16_t>(slots[at] - 1);
    }
  };
  rowsOf(firstBits, node.firstRows);
  rowsOf(secondBits, node.secondRows);
}

}  // namespace

// Each alternative that must begin with a literal unit, or one of a set, notes it, so that
// the others are passed over at a glance; single units note the bits of their units, and
// sequences whether they are flat.
void NoteLeads(RegexNode &node) {
  for (auto &child : node.children) NoteLeads(*child);
  for (auto &child : node.negChildren) NoteLeads(*child);
  if (node.kind == NodeKind::kUnitSet) node.unitWords = node.set->words.get();
  if (node.kind == NodeKind::kClassBits) node.unitWords = MaskUnits(node.mask).words.get();
  if (node.kind == NodeKind::kCategory) node.unitWords = ClassUnits(0, node.category).words.get();
  if (node.kind == NodeKind::kSequence && !node.children.empty() && node.children.size() <= kFlatItems)
    node.flat = std::all_of(node.children.begin(), node.children.end(), [](const NodePtr &item) {
      return item->ZeroWidth() || item->SingleUnit() || (item->kind == NodeKind::kString && !item->lazy);
    });
  if (node.flat) {
    node.steps.reserve(node.children.size());
    for (const NodePtr &item : node.children) node.steps.push_back(StepOf(*item));
    node.unitSteps = std::all_of(node.steps.begin(), node.steps.end(),
                                 [](const FlatStep &step) { return step.kind != FlatStep::kOther; });
    node.fixedUnits = std::all_of(node.steps.begin(), node.steps.end(), [](const FlatStep &step) {
      return step.min == 1 && step.max == 1 &&
             (step.kind != FlatStep::kOther || (step.node->kind == NodeKind::kString && !step.node->lazy));
    });
  }
  if (node.kind != NodeKind::kAlt) return;
  for (auto &alternative : node.children) {
    if (alternative->kind != NodeKind::kSequence) continue;
    // Assertions take no unit: the first item that does begins the match.
    auto item = std::find_if(alternative->children.begin(), alternative->children.end(),
                             [](const NodePtr &child) { return !child->ZeroWidth(); });
    if (item == alternative->children.end()) continue;
    const RegexNode &first = **item;
    if (first.min == 0 || first.min > first.max) continue;
    if (item == alternative->children.begin()) {
      if (first.kind == NodeKind::kLiteral) alternative->lead = first.ch;
      if (first.kind == NodeKind::kString) alternative->lead = first.str[0];
      alternative->hasLead = first.kind == NodeKind::kLiteral || first.kind == NodeKind::kString;
    }
    // The second unit: the string's, or after a unit taken once, what the next item that
    // takes one begins with.
    if (first.kind == NodeKind::kString && first.str.size() >= 2) {
      alternative->hasNext = true;
      alternative->next = first.str[1];
    } else if ((first.SingleUnit() || (first.kind == NodeKind::kString && first.str.size() == 1)) && first.max == 1) {
      auto second = std::find_if(item + 1, alternative->children.end(), [](const NodePtr &child) { return !child->ZeroWidth(); });
      if (second != alternative->children.end() && (*second)->min >= 1 && (*second)->min <= (*second)->max &&
          ((*second)->kind == NodeKind::kLiteral || (*second)->kind == NodeKind::kString)) {
        alternative->hasNext = true;
        alternative->next = (*second)->kind == NodeKind::kLiteral ? (*second)->ch : (*second)->str[0];
      }
    }
    if (first.kind == NodeKind::kUnitSet)
      alternative->leadUnits = first.set->words.get();
    else if (first.kind == NodeKind::kClassBits && !first.negated)
      alternative->leadUnits = MaskUnits(first.mask).words.get();
    else if (first.kind == NodeKind::kCategory && !first.negated && first.category[0])
      alternative->leadUnits = ClassUnits(0, first.category).words.get();
  }
  constexpr size_t kManyAlternatives = 4;
  if (node.children.size() >= kManyAlternatives && node.children.size() <= 0xFFFF) NoteAltRows(node);
}

// The literal code units that begin every match of a plain sequence (after its zero-width
// items), and whether it begins with "^".
void LeadingLiterals(const RegexNode &root, std::u16string *prefix, bool *anchored) {
  if (root.kind != NodeKind::kSequence || root.min != 1 || root.max != 1) return;
  for (const auto &item : root.children) {
    if (item->kind == NodeKind::kStart && item->min > 0 && prefix->empty()) *anchored = true;
    if (item->ZeroWidth() && prefix->empty()) continue;
    if (item->min != 1 || item->max != 1) return;
    if (item->kind == NodeKind::kLiteral)
      prefix->push_back(item->ch);
    else if (item->kind == NodeKind::kString)
      *prefix += item->str;
    else
      return;
  }
}

namespace {

// The literal texts that every non-empty match begins with, worked out item by item: each text
// is "open" while what follows it may still be added. Assertions are passed over, which only
// lets more places through. A text stops growing at an item it cannot follow exactly.
class CLeads {
 public:
  static constexpr size_t kMaxTexts = 64;
  // More texts are let through when they are not multiplied: the words of an alternation.
  static constexpr size_t kMaxWords = 512;
  static constexpr size_t kMaxLength = 8;

  // The first kMaxLength units of a text: what is past them adds nothing to a lead.
  struct Units16 {
    WCHAR unit[kMaxLength] = {};
    UINT count = 0;
    Units16() = default;
    explicit Units16(std::u16string_view text) { Append(text.data(), text.size()); }
    void Append(const WCHAR *units, size_t size) {
      for (size_t k = 0; k < size && count < kMaxLength; ++k) unit[count++] = units[k];
    }
    bool empty() const { return count == 0; }
    size_t size() const { return count; }
  };
  struct Text {
    Units16 units;
    bool open;
  };
  // `t` followed by `o`, cut to kMaxLength units.
  static Units16 Joined(const Units16 &t, const Units16 &o) {
    Units16 joined = t;
    joined.Append(o.unit, o.count);
    return joined;
  }

  // Follows one item (a whole pattern too) from `texts`.
  static void Item(const RegexNode &item, std::vector<Text> &texts);
  // Whether each match of one repetition of `node` is one of a few texts, none of which begins
  // another: where one of them occurs, no other can.
  static bool Distinct(const RegexNode &node) {
    std::vector<Text> texts;
    if (!Once(node, texts)) return false;
    std::vector<std::u16string> words;
    for (const Text &t : texts) {
      if (!t.open || t.units.size() >= kMaxLength) return false;
      words.emplace_back(t.units.unit, t.units.count);
    }
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    for (size_t k = 1; k < words.size(); ++k)
      if (words[k].compare(0, words[k - 1].size(), words[k - 1]) == 0) return false;
    return true;
  }

  // Follows a sequence's items from `texts`.
  static void Sequence(const std::vector<std::unique_ptr<RegexNode>> &items, std::vector<Text> &texts) {
    for (const auto &item : items) {
      if (!std::any_of(texts.begin(), texts.end(), [](const Text &t) { return t.open; })) return;
      Item(*item, texts);
    }
  }

 private:
  static void Close(std::vector<Text> &texts) {
    for (Text &t : texts) t.open = false;
  }

  // Whether following an item would make `count` texts too many, `open` of them each
  // going on in `ways` ways.
  static bool TooMany(size_t count, size_t open, size_t ways) {
    return count > kMaxTexts && (count > kMaxWords || (open > 1 && ways > 1));
  }

  // One text for each unit of `set`; false when they are too many.
  static bool Units(const CUnitBitmap &set, std::vector<Text> &out) {
    if (t_bracketUnits) {
      auto known = t_bracketUnits->find(&set);
      if (known != t_bracketUnits->end()) {
        if (known->second.size() > kMaxTexts) return false;
        for (WCHAR unit : known->second) out.push_back({Units16(std::u16string_view(&unit, 1)), true});
        return !out.empty();
      }
    }
    for (UINT w = 0; w < 1024; w += 8) {
      // Most sets are a few units: empty stretches are passed over eight words at a time.
      uint64_t any = 0;
      for (UINT k = 0; k < 8; ++k) any |= set.words[w + k];
      if (!any) continue;
      for (UINT k = w; k < w + 8; ++k) {
        for (uint64_t bits = set.words[k]; bits; bits &= bits - 1) {
          if (out.size() == kMaxTexts) return false;
          WCHAR unit = static_cast<WCHAR>(k * 64 + __builtin_ctzll(bits));
          out.push_back({Units16(std::u16string_view(&unit, 1)), true});
        }
      }
    }
    return !out.empty();
  }

  // The texts of one repetition of `node`; false when it cannot be written as a few texts.
  static bool Once(const RegexNode &node, std::vector<Text> &out) {
    switch (node.kind) {
      case NodeKind::kLiteral:
        out.push_back({Units16(std::u16string_view(&node.ch, 1)), true});
        return true;
      case NodeKind::kString:
        out.push_back({Units16(node.str), true});
        return true;
      case NodeKind::kUnitSet:
        return Units(*node.set, out);
      case NodeKind::kClassBits:
        // White space is four units; the other classes are too many to spell out.
        return !node.negated && node.mask == kClassSpace && Units(MaskUnits(kClassSpace), out);
      case NodeKind::kSequence:
        if (node.children.empty()) return false;
        out.push_back({Units16(), true});
        Sequence(node.children, out);
        return true;
      case NodeKind::kAlt:
        for (const auto &alternative : node.children) {
          std::vector<Text> texts{{Units16(), true}};
          Sequence(alternative->children, texts);
          out.insert(out.end(), texts.begin(), texts.end());
          if (out.size() > kMaxWords) return false;
        }
        return true;
      default:
        return false;
    }
  }
};

void CLeads::Item(const RegexNode &item, std::vector<Text> &texts) {
  if (item.ZeroWidth()) return;
  std::vector<Text> once;
  if (item.min > item.max || !Once(item, once)) return Close(texts);
  // Every text of a repetition must add something: an empty one would stand for any start.
  for (const Text &t : once)
    if (t.units.empty()) return Close(texts);
  if (item.min == 0) {
    // Each open text goes on as it is, and with one repetition: after it the texts end
    // unless that was all the item may take.
    size_t openCount = 0;
    for (const Text &t : texts) openCount += t.open;
    if (TooMany(texts.size() + openCount * once.size(), openCount, once.size() + 1)) return Close(texts);
    std::vector<Text> next;
    for (const Text &t : texts) {
      next.push_back(t);
      if (!t.open) continue;
      for (const Text &o : once) {
        Units16 units = Joined(t.units, o.units);
        next.push_back({units, o.open && item.max == 1 && units.size() < kMaxLength});
      }
    }
    texts = std::move(next);
    return;
  }
  // A fixed count of repetitions is followed through; after a varying one the texts end.
  UINT times = item.min == item.max ? std::min<UINT>(item.min, kMaxLength) : 1;
  for (UINT time = 1; time <= times; ++time) {
    size_t openCount = 0;
    for (const Text &t : texts) openCount += t.open;
    if (TooMany(texts.size() - openCount + openCount * once.size(), openCount, once.size())) return Close(texts);
    std::vector<Text> next;
    for (const Text &t : texts) {
      if (!t.open) {
        next.push_back(t);
        continue;
      }
      for (const Text &o : once) {
        Units16 units = Joined(t.units, o.units);
        next.push_back({units, o.open && (time < times || item.max == times) && units.size() < kMaxLength});
      }
    }
    texts = std::move(next);
  }
}

// Whether `node` holds no assertion; *distinct: each group in it offers one match at most
// where it is tried (a group keeps its first match, so where alternatives one of which begins
// another both occur, the order of the alternatives decides).
bool WithoutAssertions(const RegexNode &node, bool group, bool *distinct) {
  if (node.ZeroWidth()) return false;
  if (group && *distinct && (node.kind == NodeKind::kSequence || node.kind == NodeKind::kAlt) &&
      !CLeads::Distinct(node))
    *distinct = false;
  for (const auto &child : node.children)
    if (!WithoutAssertions(*child, true, distinct)) return false;
  for (const auto &child : node.negChildren)
    if (!WithoutAssertions(*child, true, distinct)) return false;
  return true;
}

// The distinct leads of a pattern, none of them shorter than two units; empty when a match may
// begin otherwise (or at 0 only). *whole: the pattern is its leads after the assertions it
// begins with, none of them beginning another (each text followed to its end, no assertion
// after the first items); *distinct: besides, no group of it has alternatives beginning one
// another.
std::vector<std::u16string> LeadsOf(const RegexNode &root, bool anchored, bool *whole, bool *distinct) {
  *whole = *distinct = false;
  std::vector<std::u16string> leads;
  if (anchored) return leads;
  std::vector<CLeads::Text> texts{{CLeads::Units16(), true}};
  CLeads::Item(root, texts);
  bool ended = true;
  for (const CLeads::Text &t : texts) {
    if (t.units.size() < 2) return {};
    ended = ended && t.open;
    leads.emplace_back(t.units.unit, t.units.count);
  }
  std::sort(leads.begin(), leads.end());
  leads.erase(std::unique(leads.begin(), leads.end()), leads.end());
  // A lead that begins with another adds nothing: the shorter one is found there too.
  std::vector<std::u16string> kept;
  for (const std::u16string &lead : leads) {
    if (kept.empty() || lead.compare(0, kept.back().size(), kept.back()) != 0)
      kept.push_back(lead);
    else
      ended = false;
  }
  if (ended && root.min == 1 && root.max == 1) {
    *distinct = true;
    if (root.kind == NodeKind::kSequence) {
      size_t k = 0;
      while (k < root.children.size() && root.children[k]->ZeroWidth()) ++k;
      *whole = std::all_of(root.children.begin() + static_cast<std::ptrdiff_t>(k), root.children.end(),
                           [&](const auto &item) { return WithoutAssertions(*item, true, distinct); });
    } else {
      *whole = WithoutAssertions(root, false, distinct);
    }
    *distinct = *distinct && *whole;
  }
  return kept;
}

// For a pattern that is not wholly its leads (LeadsOf, without *whole), by lead: with the
// pattern taken once, a sequence of items with no assertion past those it begins with, the
// lead is a text the pattern spells out to its end (open), and no other text it spells out
// begins it or is begun by it, nor stands for a match going on past it. Where such a lead
// occurs and the assertions hold, a match there can then only be the lead itself: any longer
// match would spell out a text the lead begins, any shorter one a text beginning the lead.
// (Worked out when a lead of the pattern is first found in a text: most patterns of a large
// rule file never are.)
std::vector<bool> LeadsAloneOf(const RegexNode &root, const std::vector<std::u16string> &leads) {
  std::vector<bool> alone(leads.size(), false);
  if (leads.empty() || root.min != 1 || root.max != 1) return alone;
  bool groupsDistinct = false;  // (not asked here: false spares the groups' comparisons)
  if (root.kind == NodeKind::kSequence) {
    size_t k = 0;
    while (k < root.children.size() && root.children[k]->ZeroWidth()) ++k;
    for (; k < root.children.size(); ++k)
      if (!WithoutAssertions(*root.children[k], true, &groupsDistinct)) return alone;
  } else if (!WithoutAssertions(root, false, &groupsDistinct)) {
    return alone;
  }
  std::vector<CLeads::Text> texts{{CLeads::Units16(), true}};
  CLeads::Item(root, texts);
  // Each text against the others, in order of their units: a text's prefixes among them come
  // before it and begin every text between; `related` marks a text that begins another or is
  // begun by one, or that also stands for a match going on past it. (The order is that of its
  // units packed into two words, first unit highest, and then of its length: a text's units
  // padded with zeros order as the text does among those it is no prefix of, and the length
  // puts a prefix first.)
  auto view = [&](size_t k) { return std::u16string_view(texts[k].units.unit, texts[k].units.count); };
  struct Key {
    uint64_t high, low;
    UINT count;
    bool open;
    UINT text;
    bool operator<(const Key &o) const {
      if (high != o.high) return high < o.high;
      if (low != o.low) return low < o.low;
      return count != o.count ? count < o.count : open < o.open;
    }
  };
  static_assert(CLeads::kMaxLength == 8);
  std::vector<Key> keys(texts.size());
  for (size_t k = 0; k < texts.size(); ++k) {
    const CLeads::Units16 &units = texts[k].units;
    uint64_t word[2] = {0, 0};
    for (UINT u = 0; u < units.count; ++u) word[u / 4] |= uint64_t{units.unit[u]} << (48 - 16 * (u % 4));
    keys[k] = {word[0], word[1], units.count, texts[k].open, static_cast<UINT>(k)};
  }
  std::sort(keys.begin(), keys.end());
  std::vector<UINT> order(texts.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = keys[k].text;
  std::vector<bool> related(texts.size(), false);
  std::vector<UINT> prefixes;  // of the current text, shortest first
  for (UINT i : order) {
    std::u16string_view units = view(i);
    while (!prefixes.empty() && !units.starts_with(view(prefixes.back()))) prefixes.pop_back();
    for (UINT j : prefixes) {
      if (view(j) == units && texts[j].open && texts[i].open) continue;  // the same match
      related[j] = related[i] = true;
    }
    prefixes.push_back(i);
  }
  // The leads in order (they are sorted), against the texts in order.
  size_t at = 0;
  for (size_t k = 0; k < leads.size(); ++k) {
    std::u16string_view lead = leads[k];
    while (at < order.size() && view(order[at]) < lead) ++at;
    bool lone = at < order.size() && view(order[at]) == lead;
    for (size_t e = at; lone && e < order.size() && view(order[e]) == lead; ++e)
      lone = texts[order[e]].open && !related[order[e]];
    alone[k] = lone;
  }
  return alone;
}

// Whether `item` can be matched by a forward pass alone: an assertion, a string or group taken
// once, or a single-unit item that, when greedy, takes as many units as it may.
bool LinearItem(const RegexNode &item) {
  if (item.ZeroWidth()) return true;
  // A group or bracket with groups taken once keeps its first match: it never steps back.
  if (item.kind == NodeKind::kSequence || item.kind == NodeKind::kAlt || item.kind == NodeKind::kClass)
    return item.min == 1 && item.max == 1;
  if (item.kind == NodeKind::kString) return item.min == 1 && item.max == 1;
  bool single = item.kind == NodeKind::kLiteral || item.kind == NodeKind::kAny || item.kind == NodeKind::kClassBits ||
                item.kind == NodeKind::kCategory || item.kind == NodeKind::kUnitSet;
  return single && (!item.lazy || item.min == item.max);
}

}  // namespace

// The items of a root sequence that never needs to step back: a repetition could only give
// units back to what follows when what follows can fail after it yet begin with one of its
// units or match nothing.
bool LinearItems(const RegexNode &root, std::vector<const RegexNode *> *out) {
  if (root.kind != NodeKind::kSequence || root.min != 1 || root.max != 1 || root.groupId) return false;
  const auto &items = root.children;
  for (const auto &item : items)
    if (!LinearItem(*item)) return false;
  for (size_t k = 0; k < items.size(); ++k) {
    const RegexNode &item = *items[k];
    if (item.ZeroWidth() || item.min >= item.max) continue;
    bool restAlways = true;  // every later item may take nothing and cannot fail
    for (size_t j = k + 1; j < items.size(); ++j) restAlways &= items[j]->min == 0;
    if (restAlways) continue;
    CUnitBitmap mine, rest;
    bool anyMine = false, anyRest = false, restNullable = true;
    FirstUnits(item, mine, anyMine);
    for (size_t j = k + 1; j < items.size() && restNullable; ++j) restNullable = FirstUnits(*items[j], rest, anyRest);
    if (restNullable || anyMine || anyRest) return false;
    for (UINT w = 0; w < 1024; ++w)
      if (mine.words[w] & rest.words[w]) return false;
  }
  for (const auto &item : items) out->push_back(item.get());
  return true;
}


void CRegex::MakeLeads() const {
  std::call_once(leadsMade, [this] { leads = LeadsOf(*root, anchored, &leadsWhole, &leadsDistinct); });
}

bool CRegex::LeadAlone(std::u16string_view lead) const {
  MakeLeads();
  std::call_once(aloneMade, [this] { leadsAlone = LeadsAloneOf(*root, leads); });
  auto at = std::lower_bound(leads.begin(), leads.end(), lead);
  return at != leads.end() && *at == lead && leadsAlone[static_cast<size_t>(at - leads.begin())];
}

// The units a match can begin with and the search plan, worked out when a search first needs
// them: most patterns of a large rule file are only ever tried at the places their leads were
// found.
void CRegex::PrepareSearch() const {
  if (!anchored) plan = PlanOf(*root);
  CUnitBitmap units;
  bool any = false;
  FirstUnits(*root, units, any);
  if (!any) first.Use(ShareUnits(std::move(units)));
  // White space is the commonest unit of text: matches that may begin with it are looked for
  // by the unit after it, when every alternative's checks tell that it is one of a few others.
  if (plan && !plan->branches.empty()) {
    CUnitBitmap next;
    bool known = true, any = false;
    for (const CSearchPlan::Branch &branch : plan->branches) {
      const CSearchPlan::Chain &chain = branch.chain;
      CSearchPlan::Step::Kind lead = chain.empty() ? CSearchPlan::Step::kSkip : chain[0].kind;
      if (chain.size() < 2 || (lead != CSearchPlan::Step::kUnit && lead != CSearchPlan::Step::kLiteral)) {
        known = false;
        break;
      }
      const CSearchPlan::Step &step = chain[1];
      if (step.kind == CSearchPlan::Step::kLiteral) {
        next.Add(step.ch);
      } else if (step.kind == CSearchPlan::Step::kUnit) {
        FirstUnits(*step.node, next, any);
      } else if ((step.kind == CSearchPlan::Step::kFirst || step.kind == CSearchPlan::Step::kSet) && step.first.Words()) {
        for (UINT w = 0; w < 1024; ++w) next.words[w] |= step.first.Words()[w];
      } else {
        known = false;
        break;
      }
    }
    if (known && !any) {
      nextUnits = ShareUnits(std::move(next));
      nextWords = nextUnits->words.get();
    }
  }
  if (!plan || plan->branches.empty() || (first.Words() && !first.Has(u' '))) return;
  CUnitBitmap after;
  for (const CSearchPlan::Branch &branch : plan->branches) {
    const CSearchPlan::Chain &chain = branch.chain;
    // (A run of white space first is left to the plan's own search: over a long run the plain
    // matcher runs out of steps, and a search by what follows the run would answer instead.)
    if (chain.size() < 2 || chain[0].kind == CSearchPlan::Step::kFirst || chain[0].kind == CSearchPlan::Step::kOnce ||
        chain[0].kind == CSearchPlan::Step::kSkip)
      return;
    // The units the step at `k` may take first (false: any).
    auto takeFirst = [&](size_t k) {
      const CSearchPlan::Step &step = chain[k];
      if (step.kind == CSearchPlan::Step::kLiteral) {
        after.Add(step.ch);
        return true;
      }
      if (step.kind == CSearchPlan::Step::kUnit) {
        bool anyUnit = false;
        FirstUnits(*step.node, after, anyUnit);
        return !anyUnit;
      }
      const uint64_t *words = step.first.Words();
      if (!words) return false;
      for (UINT w = 0; w < 1024; ++w) after.words[w] |= words[w];
      return true;
    };
    if (!takeFirst(1)) return;
    // A run that may be empty: the unit after the start begins what follows the run as well.
    if (chain[1].kind == CSearchPlan::Step::kSkip && !chain[1].least &&
        (chain.size() < 3 || chain[2].kind == CSearchPlan::Step::kSkip || !takeFirst(2)))
      return;
  }
  if (after.Has(u' ')) return;
  CUnitFinder few;
  few.Use(ShareUnits(std::move(after)));
  if (few.Few()) second = std::move(few);
}

}  // namespace srx
