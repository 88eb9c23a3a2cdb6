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
  // Splitting takes the plain path: each rule searched on its own with the general matcher
  // (to compare the paths in tests).
  void SetReference(bool on) { reference = on; }

 private:
  struct CompiledRule {
    std::unique_ptr<CRegex> before;
    std::unique_ptr<CRegex> after;  // null when the rule has none
    std::u16string beforeText;      // as written, to find rules that share it
  };
  struct Match {
    UINT brk, end;  // the break position and where the afterbreak match ends
  };
  static constexpr USHORT kUnknownSize = 0xFFFF;
  static USHORT Size(UINT size) { return size < kUnknownSize ? static_cast<USHORT>(size) : kUnknownSize; }
  // A place where a rule's beforebreak prefix occurs, with what matching there gave while the
  // text was gathered (a match past the start of the searched text does not depend on where
  // that text begins, so it holds for every search but one beginning right there).
  struct Start {
    UINT pos;
    USHORT before;  // length of the beforebreak match at pos (0: none), or kUnknownSize
    USHORT after;   // length of the afterbreak match where that one ends (0: none), or kUnknownSize
  };
  // The starts of the rules' prefixes (breaks first, then exceptions), for those gathered.
  struct Starts {
    std::vector<std::vector<Start>> lists;
    std::vector<bool> gathered;
    // A list of every match instead of every prefix: a start not listed matches only when
    // a search begins right there.
    std::vector<bool> matchesOnly;
    bool MatchesOnly(size_t rule) const { return rule < matchesOnly.size() && matchesOnly[rule]; }
    const std::vector<Start> *Of(size_t rule) const {
      return rule < gathered.size() && gathered[rule] ? &lists[rule] : nullptr;
    }
  };
  class CScanCursor;
  enum class OnePass { kDone, kFailed, kListed };  // kListed: an exception rule gave up, list the matches
  OnePass SplitInOnePass(const WCHAR *text, UINT length, const Starts &starts, CTextPool &pool,
                         std::vector<const WCHAR *> &segments) const;
  void Gather(const WCHAR *text, UINT length, Starts &starts) const;
  // `starts`: the only places where the beforebreak pattern may match; null: anywhere.
  bool Scan(const CompiledRule &rule, const WCHAR *text, UINT length, const std::vector<Start> *starts,
            bool matchesOnly, std::vector<Match> &out) const;
  static SearchResult Listed(const CompiledRule &rule, const WCHAR *sub, UINT n, UINT p, UINT from,
                             const std::vector<Start> &starts, bool matchesOnly, size_t &next, CMatchContext &context,
                             UINT *s, UINT *f, const Start **used);
  void GatherShared(const WCHAR *text, UINT length, const std::vector<const CompiledRule *> &rules, Starts &starts) const;
  bool Breaks(const WCHAR *text, UINT length, const Starts &starts, std::vector<Match> &triples) const;
  bool Cancel(const WCHAR *text, UINT length, const Starts &starts, const std::vector<Match> &triples,
              std::vector<bool> &removed) const;
  bool CancelInTurn(const WCHAR *text, UINT length, const Starts &starts, const std::vector<Match> &triples,
                    std::vector<bool> &removed) const;

  std::vector<CompiledRule> breaks;
  std::vector<CompiledRule> exceptions;
  bool reference = false;
};

}  // namespace srx
