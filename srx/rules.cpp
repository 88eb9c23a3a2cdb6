// Reading SRX rule items from a document, compiling them, and splitting text with them.
#include "rules.h"

#include <algorithm>

namespace srx {

namespace {

// The comparison is exact: letter case and surrounding blanks count, so "Yes" or " yes" gives 0.
INT BreakFlag(const std::u16string &value) {
  for (const char16_t *yes : {u"yes", u"true", u"1"})
    if (value == yes) return 1;
  return 0;  // "no", "false", "0", anything else, or missing
}

}  // namespace

// The loader: srx / body / languagerules / languagerule / rule / (beforebreak | afterbreak).
class CRuleLoadWalk final : public vXmlWalk {
 public:
  CRuleLoadWalk(CRuleStore &store, CXmlDoc &doc) : store(store), doc(doc) {}

  // Pushes one state for each node offered, refused ones included, so each Enter needs its
  // matching Leave. Refusing a node also keeps the walk out of what lies below it.
  bool Enter(XmlNode &node) override {
    State next = Accepts(node);
    // Passed-over nodes keep the state, so that leaving them changes nothing.
    states.push_back(next == kNone ? state : next);
    if (next == kNone) return false;
    state = next;
    Act(node);
    return true;
  }
  void Leave(XmlNode &) override {
    states.pop_back();
    // The new top is the parent's state: with kSrx and kBody stacked, leaving body brings back
    // kSrx.
    state = states.empty() ? kStart : states.back();
  }

 private:
  enum State { kNone, kStart, kSrx, kBody, kLanguageRules, kLanguageRule, kRule, kBefore, kAfter };

  // Matches on the enclosing state as well as the name, so a rule placed directly under body is
  // refused.
  State Accepts(const XmlNode &node) const {
    if (node.type != XmlNodeType::kElement) return kNone;
    static const struct {
      State from;
      const char16_t *name;
      State to;
    } kTable[] = {{kStart, u"srx", kSrx},
                  {kSrx, u"body", kBody},
                  {kBody, u"languagerules", kLanguageRules},
                  {kLanguageRules, u"languagerule", kLanguageRule},
                  {kLanguageRule, u"rule", kRule},
                  {kRule, u"beforebreak", kBefore},
                  {kRule, u"afterbreak", kAfter}};
    for (const auto &entry : kTable)
      if (entry.from == state && node.name == entry.name) return entry.to;
    return kNone;
  }

  // Runs after `state` has moved to the node's own state, so each case handles the element just
  // entered.
  void Act(XmlNode &node) {
    CTextPool &pool = store.pool;
    auto intern = [&](const std::u16string &s) { return pool.Intern(s.c_str(), static_cast<UINT>(s.size())); };
    std::u16string value;
    switch (state) {
      case kLanguageRules:
        Append(RuleItem::kLanguageRules, 0);
        current[0] = Last();
        break;
      case kLanguageRule:
        Append(RuleItem::kLanguageRule, current[0]);
        if (doc.Attribute(node, u"languagerulename", &value)) store.items.back().name = intern(value);
        current[1] = Last();
        break;
      case kRule:
        Append(RuleItem::kRule, current[1]);
        if (doc.Attribute(node, u"break", &value)) store.items.back().breaks = BreakFlag(value);
        current[2] = Last();
        break;
      case kBefore:
        // A second beforebreak in the same rule replaces the first one's text.
        store.items[current[2]].before = intern(doc.Text(node));
        break;
      case kAfter:
        store.items[current[2]].after = intern(doc.Text(node));
        break;
      default:
        break;
    }
  }

  void Append(RuleItem::Kind kind, UINT parent) {
    const WCHAR *empty = store.pool.Empty();
    store.items.push_back({kind, parent, empty, empty, empty, 0});
  }
  // Needs a non-empty store; the callers append first.
  UINT Last() const { return static_cast<UINT>(store.items.size() - 1); }

  CRuleStore &store;
  CXmlDoc &doc;
  State state = kStart;
  std::vector<State> states;
  // Indices rather than pointers, because push_back may move the items. The table's nesting
  // ensures each slot is set before a descendant reads it.
  UINT current[3] = {0, 0, 0};  // the languagerules, languagerule and rule being read
};

void CRuleStore::Load(CXmlDoc &doc, XmlNode &root) {
  // Loading replaces the earlier items, so pointers got from Item or RulesUnder must not be used
  // afterwards.
  Clear();
  CRuleLoadWalk walk(*this, doc);
  WalkXml(root, walk);
}

// Leaves *index untouched when it returns false.
bool CRuleStore::FirstLanguageRules(UINT *index) const {
  for (UINT k = 0; k < items.size(); ++k) {
    if (items[k].kind == RuleItem::kLanguageRules) {
      *index = k;
      return true;
    }
  }
  return false;
}

// The pointers refer into `items` and hold until the store is next loaded or cleared. An index out
// of range gives an empty list.
std::vector<const RuleItem *> CRuleStore::RulesUnder(UINT index) const {
  std::vector<const RuleItem *> rules;
  if (index >= items.size()) return rules;
  if (items[index].kind == RuleItem::kRule) {
    rules.push_back(&items[index]);
    return rules;
  }
  // Items are stored depth first, so the rules below follow their ancestor in order.
  for (UINT k = index + 1; k < items.size(); ++k) {
    const RuleItem &item = items[k];
    if (item.kind != RuleItem::kRule) continue;
    // With languagerules 0, languagerule 1, rule 2, languagerule 3 and rule 4, index 0 takes rules
    // 2 and 4 through their grandparent, and index 3 takes rule 4 through its parent.
    if (item.parent == index || items[item.parent].parent == index) rules.push_back(&item);
  }
  return rules;
}

}  // namespace srx
