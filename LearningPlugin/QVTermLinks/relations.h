// The relation tables of a term base (terms, relations and the full table that joins them)
// and the relation trees grown out of the full table, with their scoring and the decision
// between candidate translations.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>
#include <interfaces/exchange.h>
#include <interfaces/learning.h>
#include <interfaces/treelist.h>
#include "objects/strpool.h"

// Cell numbers: signed decimal (leading blanks and a sign; no digits give 0), and the
// language form, hexadecimal after "0x", else decimal.
int32_t RelationNumber(const WCHAR *text);
uint32_t RelationLanguage(const WCHAR *text);

// One text table: row 0 holds the column titles, data rows 0.. are cell rows 1.. . Every
// cell is the pool's copy of its text.
class CRelations;

class CRelationTable {
 public:
  explicit CRelationTable(CRelations *owner = nullptr);
  CRelationTable(const CRelationTable &) = delete;
  CRelationTable &operator=(const CRelationTable &) = delete;

  void SetSize(uint32_t width, uint32_t height);
  void Clear();
  void LoadFromRecordSet(IRecordSetQV *records);
  void LoadFromTreeData(ITreeListDataW *data);
  void LoadFromTextTable(ITableTextSource *table);

  uint32_t Width() const { return width; }
  uint32_t Height() const { return height; }
  // Data row, column; the empty text outside the table.
  const WCHAR *Cell(uint32_t row, uint32_t column) const;
  const WCHAR *Title(uint32_t column) const;
  void SetCell(uint32_t row, uint32_t column, const WCHAR *text);
  const WCHAR *Pool(const WCHAR *text) { return pool.Add(text); }

  // Data rows whose column 3 equals text (A-Z folded when asked) and whose given column,
  // in the language form, equals number; in table order.
  std::vector<uint32_t> FindRows(const WCHAR *text, bool ignoreCase, uint32_t number, uint32_t column) const;
  // Data rows whose column 0 equals the text.
  const std::vector<uint32_t> &FindRowsById(const WCHAR *text, bool ignoreCase) const;
  // The pool's copy of the text; null when the table has none.
  const WCHAR *Pooled(const WCHAR *text) const;
  // Of a full-table row: the rows whose column 0 equals its column 2 (A-Z folded) and its
  // object language; made once after a change.
  struct LINK {
    const std::vector<uint32_t> *children;
    uint32_t objectLanguage;
  };
  const LINK &Link(uint32_t row) const;
  // Changes with every change of the table's cells.
  uint64_t Stamp() const { return stamp; }

  struct RELATION_ROW {
    int32_t id, subjectEntry, subjectLanguage, subjectTerm, subjectLevel, definition, objectEntry, objectLanguage,
        objectTerm, objectLevel, constraints;
  };
  struct FULL_ROW {
    const WCHAR *subjectEntry, *subjectTerm, *objectEntry, *subjectText, *objectText;
    uint32_t subjectLanguage, objectLanguage;
  };
  bool ReadRelationRow(uint32_t row, RELATION_ROW &out) const;
  bool ReadFullRow(uint32_t row, FULL_ROW &out) const;
  void AddFullRow(int32_t subjectEntry, int32_t subjectTerm, int32_t objectEntry, const WCHAR *subjectText,
                  const WCHAR *objectText, uint32_t subjectLanguage, uint32_t objectLanguage);

 private:
  // Row lists by the folded text of column 0 or 3, made on first use after a change.
  const std::unordered_map<std::u16string, std::vector<uint32_t>> &Index(int which) const;
  void Changed();
  uint64_t stamp = 1;  // every change of the cells

  CRelations *owner;  // told before the pool's texts go
  tStrPool<WCHAR> pool;
  uint32_t width = 0, height = 0;
  std::vector<const WCHAR *> cells;
  mutable std::unordered_map<std::u16string, std::vector<uint32_t>> index[2][2];  // [column 0/3][exact/folded]
  mutable bool indexed[2][2] = {};
  mutable std::vector<LINK> links;
  mutable bool linked = false;
};

// What visitors see of a node and what score lists hold.
struct _TREE_DATA {
  const WCHAR *text;
  const WCHAR *identifier;
  uint32_t language;
  double weight;
};

// An identifier with its first eight code units packed in order, so that most comparisons
// of two are two integer comparisons; they order as the identifiers' code units do.
struct _IDENTIFIER_KEY {
  uint64_t high, low;
  const WCHAR *identifier;
};

class vVolatile {
 public:
  virtual ~vVolatile() = default;
  virtual void Touch() { ++changes; }
  virtual bool Differs(const vVolatile &other) const { return other.changes != changes; }
  virtual void CopyVersion(vVolatile &other) const { other.changes = changes; }
  uint32_t Changes() const { return changes; }

 private:
  uint32_t changes = 1;
};

class vWalkTree {
 public:
  virtual ~vWalkTree() = default;
  virtual int Enter(uint32_t node, const _TREE_DATA &data) = 0;
  virtual void Leave(uint32_t node, const _TREE_DATA &data) = 0;
};

// A tree of related concepts. Node 0 is the root; the first top-level node is node 1. A tree
// grown out of relation tables points at their texts until the tables are cleared or
// reloaded: then it takes copies of its own, so that it stays valid.
class CRelationTree : public vVolatile {
 public:
  struct _NODE {
    uint32_t child, next;
    _TREE_DATA data;
  };
  static constexpr uint32_t kNone = 0xFFFFFFFFu;  // the parent of a top-level node

  CRelationTree();
  CRelationTree(const CRelationTree &) = delete;
  CRelationTree &operator=(const CRelationTree &) = delete;
  ~CRelationTree() override;

  void Clear();
  // The texts are copied.
  uint32_t AddNode(uint32_t parent, const WCHAR *text, uint32_t language, double weight, const WCHAR *identifier);
  // Texts of the tables the tree is lent to (Lend), taken as they are.
  uint32_t AddLentNode(uint32_t parent, const WCHAR *text, uint32_t language, double weight, const WCHAR *identifier);
  // Points the tree at the tables' texts (copying what it points at elsewhere first); null
  // or Detach: the tree's own copies.
  void Lend(CRelations *tables);
  void Detach();
  uint32_t LastChild(uint32_t node) const;
  uint32_t Count() const { return static_cast<uint32_t>(nodes.size()); }
  const _NODE &Node(uint32_t i) const { return nodes[i]; }
  // Depth first, without recursion.
  void Walk(vWalkTree &visitor) const;
  uint32_t Flatten(std::vector<_TREE_DATA> &out) const;
  // The flattened list, kept until the tree or a weight changes.
  const std::vector<_TREE_DATA> &Flat() const;
  uint32_t Score(const CRelationTree &context, std::vector<_TREE_DATA> &out) const;
  void Merge(const CRelationTree &sourceContext, const _TREE_DATA &entry);
  void Decay();
  void Print(const WCHAR *title) const;

 private:
  uint32_t Link(uint32_t parent, const WCHAR *text, uint32_t language, double weight, const WCHAR *identifier);

  tStrPool<WCHAR> texts;
  CRelations *lender = nullptr;
  std::vector<_NODE> nodes;
  // Weights changed in place: a kept flattened list takes the new weights in its own order
  // (the order depends on the identifiers only), else it is made again.
  void WeightsChanged();

  uint64_t version = 0;  // every change, weights too
  mutable uint64_t flatVersion = ~uint64_t(0);
  mutable std::vector<_TREE_DATA> flat;
  mutable std::vector<std::pair<uint32_t, uint32_t>> flatSource;  // per item: node and depth
  mutable std::vector<_IDENTIFIER_KEY> flatKeys;                   // per item
  // Room the flattening reuses: the items in walk order, their nodes and depths, the order.
  struct FLAT_ORDER {
    uint64_t high, low;
    uint32_t item;
  };
  mutable std::vector<_TREE_DATA> walkItems;
  mutable std::vector<std::pair<uint32_t, uint32_t>> walkSources;
  mutable std::vector<FLAT_ORDER> walkOrder;
  std::vector<uint32_t> lastChild;  // per node, and lastTop for the top level
  uint32_t lastTop = 0;
  // While every node was added below the last one or one of its ancestors (as the tables
  // grow trees), the nodes' order is the walk's: flattening and scoring go through them in
  // order, with each node's depth (the root's 0).
  bool preorder = true;
  std::vector<uint32_t> depths;
  std::vector<uint32_t> spine;  // the last node and its ancestors, top first
};

// The unique best positive score's candidate: its index, or false.
bool Decide(const std::vector<_TREE_DATA> &list, const WCHAR *const *candidates, uint32_t count, uint32_t *index);

class CRelations {
 public:
  CRelations() : terms(this), relations(this), full(this) {}
  CRelations(const CRelations &) = delete;
  CRelations &operator=(const CRelations &) = delete;
  ~CRelations();
  // Every tree lent these tables' texts takes copies of its own.
  void DetachTrees();
  void AddBorrower(CRelationTree *tree);
  void RemoveBorrower(CRelationTree *tree);

  // The most nodes one term's tree grows to; the rest of a densely related term base is cut.
  static constexpr uint32_t kTermTreeNodeLimit = 4096;

  void Clear();
  void LoadFromRecordSets(IRecordSetQV *terms, IRecordSetQV *relations);
  void LoadFromTextTables(ITableTextSource *terms, ITableTextSource *relations);
  void LoadFullFromTreeData(ITreeListDataW *data);
  void LoadFullFromTextTable(ITableTextSource *table);
  void JoinTables();

  void BuildTree(CRelationTree &tree, uint32_t language, const WCHAR *const *terms, uint32_t count);
  void BuildTermTree(const WCHAR *term, uint32_t language, CRelationTree &tree);

  CRelationTable &Terms() { return terms; }
  CRelationTable &RelationRows() { return relations; }
  CRelationTable &Full() { return full; }

 private:
  // A term's tree out of the full table as nodes to append: parents are indexes of the list
  // (kNone for the top), texts the full table's (a null text: the term itself, copied).
  struct GROWN_NODE {
    uint32_t parent;
    const WCHAR *text, *identifier;
    uint32_t language;
  };
  struct GROWN_TREE {
    std::vector<GROWN_NODE> nodes;  // empty: the full table does not hold the term
    bool cut = false;
  };
  void GrowTermTree(const WCHAR *term, uint32_t language, GROWN_TREE &grown) const;
  // Below the parent node: the objects of the identifier's relations and theirs in turn,
  // never repeating a text and language of the path; at most budget nodes.
  void AddRelatedTerms(const std::vector<uint32_t> *rows, uint32_t parent, std::vector<GROWN_NODE> &out,
                       std::vector<std::pair<const WCHAR *, uint32_t>> &path, uint32_t &budget) const;

  CRelationTable terms, relations, full;
  // The grown trees by term and language while the full table stays as it is; dropped as a
  // whole when they hold too many nodes.
  static constexpr size_t kGrownNodeLimit = size_t(1) << 20;
  std::unordered_map<std::u16string, GROWN_TREE> grown;
  size_t grownNodes = 0;
  std::u16string grownKey;
  uint64_t grownStamp = 0;
  std::vector<CRelationTree *> borrowers;
};
