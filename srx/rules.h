// SRX rules: the items read from a rule file, their compiled form, and splitting text with them.
#pragma once
#include <win32/types.h>

#include <memory>
#include <vector>

#include "srxregex.h"
#include "textpool.h"
#include "xml.h"

namespace srx {

struct RuleItem {
  enum Kind : DWORD { kRule = 0, kLanguageRules = 1, kLanguageRule = 2 };
  Kind kind;
  UINT parent;              // index of the enclosing item in the store
  const WCHAR *name;        // languagerule: "languagerulename"
  const WCHAR *before;      // rule: beforebreak text
  const WCHAR *after;       // rule: afterbreak text
  INT breaks;               // rule: 1 break rule, 0 exception rule
};

class CRuleStore {
 public:
  explicit CRuleStore(CTextPool &pool) : pool(pool) {}

  void Clear() { items.clear(); }
  // Reads the items under `root`, which must be an "srx" element; always succeeds.
  void Load(CXmlDoc &doc, XmlNode &root);
  UINT Count() const { return static_cast<UINT>(items.size()); }
  const RuleItem *Item(UINT index) const { return index < items.size() ? &items[index] : nullptr; }
  // The first languagerules item; false when there is none.
  bool FirstLanguageRules(UINT *index) const;
  // The rule items under an item: all rules of a languagerules item, a languagerule's own, or the rule itself.
  std::vector<const RuleItem *> RulesUnder(UINT index) const;
  CTextPool &Pool() { return pool; }

 private:
  friend class CRuleLoadWalk;
  CTextPool &pool;
  std::vector<RuleItem> items;
};

class CRuleSet {
 public:
  void Clear() {
    breaks.clear();
    exceptions.clear();
  }
  void Compile(const std::vector<const RuleItem *> &rules);
  UINT BreakCount() const { return static_cast<UINT>(breaks.size()); }
  UINT ExceptionCount() const { return static_cast<UINT>(exceptions.size()); }
  // Splits text[0, length) into segments interned in `pool`; false when matching had to give up.
  bool Split(const WCHAR *text, UINT length, CTextPool &pool, std::vector<const WCHAR *> &segments) const;

 private:
  struct CompiledRule {
    std::unique_ptr<CRegex> before;
    std::unique_ptr<CRegex> after;  // null when the rule has none
  };
  struct Triple {
    UINT start, brk, end;
  };
  static bool Scan(const CompiledRule &rule, const WCHAR *text, UINT length, std::vector<Triple> &out);

  std::vector<CompiledRule> breaks;
  std::vector<CompiledRule> exceptions;
};

}  // namespace srx
