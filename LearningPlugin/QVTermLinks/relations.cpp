// The relation tables, the join, the relation trees and the decision.
#include "relations.h"

#include <algorithm>
#include <cstring>
#include <win32/wstring.h>
#include "debugview.h"
#include "format/printparam.h"
#include "objects/alloc.h"
#include "objects/decimaltext.h"

namespace {
// Only the 26 ASCII letters fold, so texts that differ in the case of an accented letter stay
// different keys.
WCHAR FoldAZ(WCHAR c) { return c >= u'A' && c <= u'Z' ? WCHAR(c + (u'a' - u'A')) : c; }

// A null text gives the same key as an empty one. The index and its look-ups both build their keys
// here, so the two always fold alike.
std::u16string Folded(const WCHAR *text, bool fold) {
  std::u16string key(text ? text : u"");
  if (fold)
    for (WCHAR &c : key) c = FoldAZ(c);
  return key;
}

// Frees what a source handed back beside a text, once the text was copied.
void FreeAllocation(IMalloc *heap, void *allocation) {
  if (allocation) heap->Free(allocation);
}

const WCHAR *kEmpty = u"";
// A record set that names more fields is read up to this many: the tables use 11.
constexpr size_t kMaxRecordFields = 1024;
}  // namespace

// Leading blanks, one sign, then digits up to the first other character: " -7" gives -7, "12ab"
// gives 12, and null or a text without digits gives 0.
int32_t RelationNumber(const WCHAR *text) {
  if (!text) return 0;
  while (*text == u' ' || *text == u'\t') ++text;
  bool negative = false;
  if (*text == u'+' || *text == u'-') negative = *text++ == u'-';
  // Unsigned arithmetic wraps instead of overflowing, so "4294967295" comes back as -1. A language
  // written as an unsigned number thus keeps all its 32 bits when it is read as a signed one.
  uint32_t value = 0;
  for (; *text >= u'0' && *text <= u'9'; ++text) value = value * 10u + uint32_t(*text - u'0');
  return static_cast<int32_t>(negative ? 0u - value : value);
}

// Hexadecimal counts only when the text starts exactly with a lower-case "0x": "0x409" gives 1033.
// Anything else is read as decimal, so " 0x409" with a leading blank gives 0.
uint32_t RelationLanguage(const WCHAR *text) {
  if (!text) return 0;
  if (text[0] == u'0' && text[1] == u'x') {
    uint32_t value = 0;
    for (text += 2;; ++text) {
      const WCHAR c = *text;
      if (c >= u'0' && c <= u'9')
        value = value * 16u + uint32_t(c - u'0');
      else if (c >= u'a' && c <= u'f')
        value = value * 16u + uint32_t(c - u'a' + 10);
      else if (c >= u'A' && c <= u'F')
        value = value * 16u + uint32_t(c - u'A' + 10);
      else
        break;
    }
    return value;
  }
  return static_cast<uint32_t>(RelationNumber(text));
}

// ---- CRelationTable ----

CRelationTable::CRelationTable(CRelations *owner) : owner(owner) { pool.Add(kEmpty); }

// The links hold pointers to row lists inside the indexes, so both are dropped together and
// rebuilt on the next look-up. The new stamp tells CRelations::BuildTermTree that its kept trees
// no longer fit the table.
void CRelationTable::Changed() {
  ++stamp;
  linked = false;
  links.clear();
  for (auto &column : indexed) column[0] = column[1] = false;
  for (auto &column : index) column[0].clear(), column[1].clear();
}

// The title row is stored in front of the data rows, hence height + 1: 3 columns and 2 rows take 9
// cells. A size that is too large leaves the table as it was and reports nothing, so callers
// compare width and height afterwards. Cells keep their linear position, so old contents stay in
// place only while the width is unchanged.
void CRelationTable::SetSize(uint32_t newWidth, uint32_t newHeight) {
  const uint64_t n = (uint64_t(newHeight) + 1) * newWidth;
  if (n > cells.max_size() / 2 || n > 0xFFFFFFFFull) return;
  const WCHAR *empty = pool.Add(kEmpty);
  cells.resize(size_t(n), empty);
  width = newWidth;
  height = newHeight;
  Changed();
}

// Trees may still point at texts in this pool. They are detached first, while those texts can
// still be copied.
void CRelationTable::Clear() {
  if (owner) owner->DetachTrees();
  cells.clear();
  cells.shrink_to_fit();
  width = height = 0;
  pool.Clear(false);
  pool.Add(kEmpty);
  Changed();
}

const WCHAR *CRelationTable::Cell(uint32_t row, uint32_t column) const {
  if (column >= width || row >= height) return kEmpty;
  // Rows count from the first data row here, and the added 1 skips the titles: with 3 columns, row
  // 1 and column 2 is cell 8.
  return cells[column + size_t(width) * (size_t(row) + 1)];
}

const WCHAR *CRelationTable::Title(uint32_t column) const { return column < width ? cells[column] : kEmpty; }

// Row 0 is the title row and data row r is r + 1, unlike in Cell. The indexes are not dropped
// here, so cells are written straight after SetSize, before any look-up.
void CRelationTable::SetCell(uint32_t row, uint32_t column, const WCHAR *text) {
  if (column >= width || row > height) return;  // row counts the title row here
  ++stamp;
  cells[column + size_t(width) * row] = pool.Add(text ? text : kEmpty);
}

// The field names are read first, because the table can be sized only once both the number of
// fields and the number of records are known. Each way out from here on has to release the heap.
void CRelationTable::LoadFromRecordSet(IRecordSetQV *records) {
  if (!records) return;
  iMallocHeap *heap = new iMallocHeap;
  std::vector<std::u16string> names;
  for (LONG field = 0;; ++field) {
    WCHAR *text = nullptr;
    ULONG length = 0;
    // Past the last field the answer is S_FALSE or an error.
    if (records->GetFieldName(field, heap, &text, &length) != S_OK) {
      if (text) heap->Free(text);
      break;
    }
    // The text is copied by its reported length, so it needs no terminator, and it is freed only
    // after the copy.
    names.emplace_back(text ? std::u16string(text, length) : std::u16string());
    if (text) heap->Free(text);
    if (names.size() >= kMaxRecordFields) break;
  }
  ULONG count = 0;
  if (FAILED(records->GetRecordCount(&count))) {
    heap->Release();
    return;
  }
  SetSize(static_cast<uint32_t>(names.size()), count);
  // SetSize refused the size if either number differs. Filling the table would then write into its
  // old shape.
  if (width != names.size() || height != count) {
    heap->Release();
    return;
  }
  for (uint32_t c = 0; c < width; ++c) SetCell(0, c, names[c].c_str());
  records->MoveTo(0);
  for (uint32_t r = 0; r < height; ++r) {
    IRecordQV *record = nullptr;
    // A record set that ends before its announced count leaves the remaining rows in place with
    // empty cells.
    if (records->GetNextRecord(&record) != S_OK || !record) {
      if (record) record->Release();
      break;
    }
    for (uint32_t c = 0; c < width; ++c) {
      WCHAR *text = nullptr;
      ULONG length = 0;
      if (record->GetValue(LONG(c), heap, &text, &length) == S_OK && text)
        SetCell(r + 1, c, std::u16string(text, length).c_str());
      if (text) heap->Free(text);
    }
    record->Release();
  }
  heap->Release();
}

void CRelationTable::LoadFromTreeData(ITreeListDataW *data) {
  if (!data) return;
  int columns = 0, rows = 0;
  // The sizes are signed here. A negative one must be refused before the casts, which would turn
  // it into a huge number.
  if (FAILED(data->GetSize(&columns, &rows)) || columns < 0 || rows < 0) return;
  SetSize(uint32_t(columns), uint32_t(rows));
  if (width != uint32_t(columns) || height != uint32_t(rows)) return;
  for (uint32_t c = 0; c < width; ++c) {
    const WCHAR *text = nullptr;
    if (SUCCEEDED(data->GetColumnTitle(c, &text)) && text) SetCell(0, c, text);
  }
  for (uint32_t r = 0; r < height; ++r)
    for (uint32_t c = 0; c < width; ++c) {
      const WCHAR *text = nullptr;
      if (SUCCEEDED(data->GetText(c, r, &text)) && text) SetCell(r + 1, c, text);
    }
}

void CRelationTable::LoadFromTextTable(ITableTextSource *table) {
  if (!table) return;
  ULONG columns = 0, rows = 0;
  if (FAILED(table->GetSize(&columns, &rows))) return;
  SetSize(columns, rows);
  // A mismatch means that SetSize kept the old size.
  if (width != columns || height != rows) return;
  iMallocHeap *heap = new iMallocHeap;
  for (uint32_t c = 0; c < width; ++c) {
    const WCHAR *text = nullptr;
    void *allocation = nullptr;
    if (SUCCEEDED(table->GetColumnTitle(c, &text, heap, &allocation)) && text) SetCell(0, c, text);
    // The allocation is freed even when the call failed or gave no text, and only after SetCell,
    // since the text may lie inside it.
    FreeAllocation(heap, allocation);
  }
  for (uint32_t r = 0; r < height; ++r)
    for (uint32_t c = 0; c < width; ++c) {
      const WCHAR *text = nullptr;
      void *allocation = nullptr;
      if (SUCCEEDED(table->GetCellText(c, r, &text, heap, &allocation)) && text) SetCell(r + 1, c, text);
      FreeAllocation(heap, allocation);
    }
  heap->Release();
}

// Bit 0 of the argument asks for case folding and bit 1 picks column 3 instead of column 0, so 3
// means column 3 with case ignored. Each of the four maps is built on its first use and lists the
// rows of a key in ascending order. A table too narrow for the column gets an empty map.
const std::unordered_map<std::u16string, std::vector<uint32_t>> &CRelationTable::Index(int which) const {
  const int column = which >> 1, fold = which & 1;
  auto &map = index[column][fold];
  if (!indexed[column][fold]) {
    const uint32_t c = column ? 3 : 0;
    if (c < width)
      for (uint32_t r = 0; r < height; ++r) map[Folded(Cell(r, c), fold != 0)].push_back(r);
    indexed[column][fold] = true;
  }
  return map;
}

// The text is matched in column 3 through the index, then the hits are narrowed to those whose
// given column holds the language number. The rows come back in table order.
std::vector<uint32_t> CRelationTable::FindRows(const WCHAR *text, bool ignoreCase, uint32_t number,
                                               uint32_t column) const {
  std::vector<uint32_t> rows;
  if (column >= width || width <= 3) return rows;
  const auto &map = Index(2 | (ignoreCase ? 1 : 0));
  auto at = map.find(Folded(text, ignoreCase));
  if (at == map.end()) return rows;
  for (uint32_t r : at->second)
    if (RelationLanguage(Cell(r, column)) == number) rows.push_back(r);
  return rows;
}

// The returned list belongs to the index, so it is valid only until the table next changes size or
// is cleared. Callers that find nothing share one static empty list.
const std::vector<uint32_t> &CRelationTable::FindRowsById(const WCHAR *text, bool ignoreCase) const {
  static const std::vector<uint32_t> none;
  if (width == 0) return none;
  const auto &map = Index(ignoreCase ? 1 : 0);
  auto at = map.find(Folded(text, ignoreCase));
  return at == map.end() ? none : at->second;
}

// Turns a text into the table's own copy, so that GrowTermTree and AddRelatedTerms can compare
// texts by pointer alone. Null means that the table does not hold exactly this text.
const WCHAR *CRelationTable::Pooled(const WCHAR *text) const {
  size_t n = 0;
  if (text)
    while (text[n]) ++n;
  // FindN takes the length as an int, so a longer text cannot be looked up.
  if (n > 0x7FFFFFFF) return nullptr;
  const WCHAR *found = pool.FindN(text, int(n));
  // A text that is not pooled comes back as the (non-empty) text's absence: the empty one.
  if (!found || (n && !*found)) return nullptr;
  return found;
}

// The first call links all rows at once. A row's children are the rows whose column 0 equals its
// column 2, ignoring case: in the joined table, the relations whose subject is this row's object.
// The row is not checked, so it must be below the height.
const CRelationTable::LINK &CRelationTable::Link(uint32_t row) const {
  if (!linked) {
    links.resize(height);
    for (uint32_t r = 0; r < height; ++r) {
      // These pointers stay good while the index is filled, because an unordered_map does not move
      // its elements when it grows. Changed drops both sides together.
      links[r].children = &FindRowsById(Cell(r, 2), true);
      links[r].objectLanguage = RelationLanguage(Cell(r, 6));
    }
    linked = true;
  }
  return links[row];
}

// False for a row past the end is what stops the loop in JoinTables. A table with fewer than 11
// columns gives no rows at all.
bool CRelationTable::ReadRelationRow(uint32_t row, RELATION_ROW &out) const {
  if (width < 11 || row >= height) return false;
  // The order of these pointers is the column order of the table, so the two must change together.
  int32_t *fields[11] = {&out.id,         &out.subjectEntry, &out.subjectLanguage, &out.subjectTerm,
                         &out.subjectLevel, &out.definition,  &out.objectEntry,     &out.objectLanguage,
                         &out.objectTerm,  &out.objectLevel, &out.constraints};
  for (uint32_t c = 0; c < 11; ++c) *fields[c] = RelationNumber(Cell(row, c));
  return true;
}

// The texts are not copied: they point into the table's pool and live until it is cleared. Columns
// 7 and 8 are required but not read.
bool CRelationTable::ReadFullRow(uint32_t row, FULL_ROW &out) const {
  if (width < 9 || row >= height) return false;
  out.subjectEntry = Cell(row, 0);
  out.subjectTerm = Cell(row, 1);
  out.objectEntry = Cell(row, 2);
  out.subjectText = Cell(row, 3);
  out.objectText = Cell(row, 4);
  out.subjectLanguage = RelationLanguage(Cell(row, 5));
  out.objectLanguage = RelationLanguage(Cell(row, 6));
  return true;
}

// Grows the table by one row, with all numbers stored as decimal text. Columns 7 and 8 stay empty.
// Nothing is added when the table already has rows of another width or when SetSize refuses the
// new height.
void CRelationTable::AddFullRow(int32_t subjectEntry, int32_t subjectTerm, int32_t objectEntry,
                                const WCHAR *subjectText, const WCHAR *objectText, uint32_t subjectLanguage,
                                uint32_t objectLanguage) {
  const uint32_t row = height;
  if (width != 9 && height != 0) return;  // the width changes only on an empty table
  SetSize(9, height + 1);
  if (height != row + 1) return;
  const std::u16string numbers[5] = {DecimalText(subjectEntry), DecimalText(subjectTerm), DecimalText(objectEntry),
                                     DecimalText(subjectLanguage), DecimalText(objectLanguage)};
  SetCell(row + 1, 0, numbers[0].c_str());
  SetCell(row + 1, 1, numbers[1].c_str());
  SetCell(row + 1, 2, numbers[2].c_str());
  SetCell(row + 1, 3, subjectText);
  SetCell(row + 1, 4, objectText);
  SetCell(row + 1, 5, numbers[3].c_str());
  SetCell(row + 1, 6, numbers[4].c_str());
}

// ---- CRelations ----

CRelations::~CRelations() { DetachTrees(); }

// Detach calls back into RemoveBorrower, which edits the list. The list is therefore moved aside
// before the loop runs over it.
void CRelations::DetachTrees() {
  const std::vector<CRelationTree *> lent = std::move(borrowers);
  borrowers.clear();
  for (CRelationTree *tree : lent) tree->Detach();
}

// BuildTermTree lends on each call, so a tree that is already listed must not be listed again.
void CRelations::AddBorrower(CRelationTree *tree) {
  if (std::find(borrowers.begin(), borrowers.end(), tree) == borrowers.end()) borrowers.push_back(tree);
}

void CRelations::RemoveBorrower(CRelationTree *tree) {
  borrowers.erase(std::remove(borrowers.begin(), borrowers.end(), tree), borrowers.end());
}

// The grown trees point at texts of the full table, so they have to go whenever that table is
// emptied.
void CRelations::Clear() {
  terms.Clear();
  relations.Clear();
  full.Clear();
  grown.clear();
  grownNodes = 0;
}

// Both tables must be loaded before the join. If either source is null, its table stays empty and
// the join adds no rows.
void CRelations::LoadFromRecordSets(IRecordSetQV *termRecords, IRecordSetQV *relationRecords) {
  Clear();
  terms.LoadFromRecordSet(termRecords);
  relations.LoadFromRecordSet(relationRecords);
  JoinTables();
}

void CRelations::LoadFromTextTables(ITableTextSource *termTable, ITableTextSource *relationTable) {
  Clear();
  terms.LoadFromTextTable(termTable);
  relations.LoadFromTextTable(relationTable);
  JoinTables();
}

// The joined table is loaded directly here and the other two stay empty, so BuildTermTree has no
// term rows to fall back on.
void CRelations::LoadFullFromTreeData(ITreeListDataW *data) {
  Clear();
  full.LoadFromTreeData(data);
}

void CRelations::LoadFullFromTextTable(ITableTextSource *table) {
  Clear();
  full.LoadFromTextTable(table);
}

namespace {
const WCHAR *const kTermLabels[] = {u"EntryID     ", u"ID          ", u"LanguageLCID", u"Value       "};
const WCHAR *const kRelationLabels[] = {u"ID            ", u"SubjectEntryID", u"SubjectLCID   ", u"SubjectTermID ",
                                        u"SubjectLevelID", u"RelationDefID ", u"ObjectEntryID ", u"ObjectLCID    ",
                                        u"ObjectTermID  ", u"ObjectLevelID ", u"Constraints   "};
const WCHAR *const kFullLabels[] = {u"lTermID  ", u"lEntryID ", u"rTermID  ", u"lValue   ",
                                    u"rValue   ", u"lLCID    ", u"rLCID    "};

// Does nothing unless a viewer is connected, so the loops over whole tables cost nothing in normal
// use.
void TraceTable(const WCHAR *title, const WCHAR *const *labels, uint32_t labelCount, const CRelationTable &table,
                uint32_t cellsPerRow) {
  CDebugViewer &viewer = DebugViewer();
  if (!viewer.Connected()) return;
  viewer.SetStyle(u"head");
  viewer.WriteLine(u"{1}\r\n", CPrintParam().AddString(title));
  viewer.SetStyle(nullptr);
  viewer.SetArea(u"table");
  viewer.SetStyle(u"thead");
  std::u16string line;
  // Fills each cell with blanks up to 17 characters. A longer text is not cut, so it pushes the
  // rest of its line to the right.
  auto padded = [&line](const WCHAR *text) {
    const size_t start = line.size();
    line += text;
    while (line.size() - start < 17) line += u' ';
  };
  for (uint32_t i = 0; i < labelCount; ++i) padded(labels[i]);
  line += u"\r\n";
  viewer.Write(line.data(), line.size());
  viewer.SetStyle(nullptr);
  for (uint32_t r = 0; r < table.Height(); ++r) {
    line.clear();
    for (uint32_t c = 0; c < cellsPerRow; ++c) padded(table.Cell(r, c));
    line += u"\r\n";
    viewer.Write(line.data(), line.size());
  }
  viewer.SetArea(u"normal");
}

// Two 32-bit numbers in one key; the language in a second.
uint64_t Pair(int32_t high, int32_t low) { return uint64_t(uint32_t(high)) << 32 | uint32_t(low); }
// The standard library has no hash for a pair. Multiplying by an odd number loses no bits of the
// first part, and the language is mixed in afterwards.
struct KeyHash {
  size_t operator()(const std::pair<uint64_t, uint32_t> &k) const {
    return std::hash<uint64_t>()(k.first * 0x9E3779B97F4A7C15ull ^ k.second);
  }
};
}  // namespace

// Each relation row becomes one full row. Its subject is looked up by entry, term and language,
// then by entry and language alone; its object only by entry and language, so the object's term
// number plays no part. If entry 5 has no term 12 in language 1033, the first terms row of entry 5
// in 1033 gives the text. A relation with an unknown subject or object is left out.
void CRelations::JoinTables() {
  TraceTable(u"JoinTables: terms", kTermLabels, 4, terms, 4);
  TraceTable(u"JoinTables: relations", kRelationLabels, 11, relations, 11);
  // The first terms row of (entry, term, language) and of (entry, language).
  std::unordered_map<std::pair<uint64_t, uint32_t>, uint32_t, KeyHash> byTerm, byEntry;
  if (terms.Width() >= 4)
    for (uint32_t r = 0; r < terms.Height(); ++r) {
      const int32_t entry = RelationNumber(terms.Cell(r, 0)), term = RelationNumber(terms.Cell(r, 1));
      const uint32_t language = uint32_t(RelationNumber(terms.Cell(r, 2)));
      // emplace keeps an existing key, so the first terms row wins among duplicates.
      byTerm.emplace(std::make_pair(Pair(entry, term), language), r);
      byEntry.emplace(std::make_pair(Pair(entry, 0), language), r);
    }
  CRelationTable::RELATION_ROW row{};
  for (uint32_t r = 0; relations.ReadRelationRow(r, row); ++r) {
    auto subject = byTerm.find(std::make_pair(Pair(row.subjectEntry, row.subjectTerm), uint32_t(row.subjectLanguage)));
    if (subject == byTerm.end()) {
      subject = byEntry.find(std::make_pair(Pair(row.subjectEntry, 0), uint32_t(row.subjectLanguage)));
      if (subject == byEntry.end()) continue;
    }
    auto object = byEntry.find(std::make_pair(Pair(row.objectEntry, 0), uint32_t(row.objectLanguage)));
    if (object == byEntry.end()) continue;
    // The term number comes from the relation even when the text was found by entry and language
    // alone.
    full.AddFullRow(row.subjectEntry, row.subjectTerm, row.objectEntry, terms.Cell(subject->second, 3),
                    terms.Cell(object->second, 3), uint32_t(row.subjectLanguage), uint32_t(row.objectLanguage));
  }
  TraceTable(u"JoinTables: full", kFullLabels, 7, full, 9);
}

// Replaces the tree's contents with the trees of all given texts, one after the other. With no
// joined rows the tree stays empty, and the terms table is not consulted.
void CRelations::BuildTree(CRelationTree &tree, uint32_t language, const WCHAR *const *termTexts, uint32_t count) {
  tree.Clear();
  tree.Lend(this);
  if (full.Height() == 0 || !termTexts) return;
  for (uint32_t i = 0; i < count; ++i) BuildTermTree(termTexts[i] ? termTexts[i] : kEmpty, language, tree);
}

// Appends the tree of one term. The shape is grown once per text and language, kept in a map and
// copied from there on later calls; an empty result is kept too. A term without joined rows falls
// back to its rows in the terms table.
void CRelations::BuildTermTree(const WCHAR *term, uint32_t language, CRelationTree &tree) {
  // Kept trees point into the full table, so a changed stamp makes them all useless. The node
  // limit is checked before the look-up, so the total can pass it by the tree grown last.
  if (grownStamp != full.Stamp() || grownNodes > kGrownNodeLimit) {
    grown.clear();
    grownNodes = 0;
    grownStamp = full.Stamp();
  }
  std::u16string &key = grownKey;  // kept, so that a look-up allocates nothing
  // The key is the text, a zero and the two halves of the language: 0x10409 adds 0x0409 and then
  // 0x0001. The case of the text is kept, because the top node shows the term as it was asked for.
  key.assign(term);
  key += u'\0';
  key += WCHAR(language & 0xFFFF);
  key += WCHAR(language >> 16);
  auto at = grown.find(key);
  if (at == grown.end()) {
    GROWN_TREE made;
    GrowTermTree(term, language, made);
    // The extra 1 makes empty results count too, so a long run of unknown terms also reaches the
    // limit.
    grownNodes += made.nodes.size() + 1;
    at = grown.emplace(key, std::move(made)).first;
  }
  const GROWN_TREE &made = at->second;
  if (!made.nodes.empty()) {
    tree.Lend(this);
    const uint32_t base = tree.Count();
    for (const GROWN_NODE &node : made.nodes) {
      // Parents are numbered within the kept tree. With a tree that already counts 4 nodes, the
      // kept node 0 becomes node 4, and its children get parent 4.
      const uint32_t parent = node.parent == CRelationTree::kNone ? node.parent : base + node.parent;
      // Only the top node can lack a text, when the table does not hold the term in exactly this
      // spelling. The caller's term is then copied, as it may not outlive the call.
      if (node.text)
        tree.AddLentNode(parent, node.text, node.language, 1.0, node.identifier);
      else
        tree.AddNode(parent, term, node.language, 1.0, node.identifier);
    }
    if (made.cut) {
      CDebugViewer &viewer = DebugViewer();
      if (viewer.Connected())
        viewer.WriteLine(u"BuildTermTree: {1} cut at {2} nodes\r\n",
                         CPrintParam().AddString(term).AddUInt(kTermTreeNodeLimit));
    }
    return;
  }
  if (terms.Width() >= 4)
    for (uint32_t r : terms.FindRows(term, true, language, 2)) {
      // Reading the number and writing it again gives one spelling, so "007" becomes "7" and
      // compares equal to identifiers made by the join.
      const std::u16string id = DecimalText(RelationNumber(terms.Cell(r, 0)));
      tree.AddNode(CRelationTree::kNone, term, language, 1.0, id.c_str());
    }
}

// Node 0 is the term itself, with the entry of its first matching row. Each matching row adds its
// object as a child, and AddRelatedTerms grows the rest below that child. Nothing is added when no
// row matches.
void CRelations::GrowTermTree(const WCHAR *term, uint32_t language, GROWN_TREE &made) const {
  // The path compares texts by the table's single copies: a text that the table does not
  // hold stands for itself.
  const WCHAR *pooled = full.Pooled(term);
  if (full.Width() <= 3) return;
  const std::vector<uint32_t> rows = full.FindRows(term, true, language, 5);
  CRelationTable::FULL_ROW first{};
  if (rows.empty() || !full.ReadFullRow(rows[0], first)) return;
  uint32_t budget = kTermTreeNodeLimit;
  std::vector<GROWN_NODE> &out = made.nodes;
  out.push_back({CRelationTree::kNone, pooled, first.subjectEntry, language});
  const uint32_t top = 0;
  --budget;
  // When the table lacks the term, its own pointer goes into the path. That pointer equals no
  // cell, so the top node then never stops a branch.
  std::vector<std::pair<const WCHAR *, uint32_t>> path{{pooled ? pooled : term, language}};
  for (uint32_t r : rows) {
    if (!budget) break;
    const CRelationTable::LINK &link = full.Link(r);
    const WCHAR *object = full.Cell(r, 4);
    const uint32_t child = uint32_t(out.size());
    // These direct children are not compared with the path: a row whose object is the term itself
    // still gives a node.
    out.push_back({top, object, full.Cell(r, 2), link.objectLanguage});
    --budget;
    path.emplace_back(object, link.objectLanguage);
    AddRelatedTerms(link.children, child, out, path, budget);
    path.pop_back();
  }
  // Set whenever the budget reached zero, even if the last node just fitted.
  made.cut = !budget;
}

// Grows the tree depth first with its own stack, so a long chain of relations cannot exhaust the
// call stack. A text and language already on the path from the top is skipped, which ends cycles:
// with A to B and B to A, the second A is left out. The same term may still appear on separate
// branches.
void CRelations::AddRelatedTerms(const std::vector<uint32_t> *rows, uint32_t parent, std::vector<GROWN_NODE> &out,
                                 std::vector<std::pair<const WCHAR *, uint32_t>> &path, uint32_t &budget) const {
  // One frame per open node: its rows and the next one to look at. The path of texts grows
  // and shrinks with the frames (the frame's own node text is the path's last item).
  struct Frame {
    const std::vector<uint32_t> *rows;
    size_t next;
    uint32_t node;
  };
  std::vector<Frame> frames{{rows, 0, parent}};
  const size_t base = path.size();
  while (!frames.empty() && budget) {
    Frame &frame = frames.back();
    if (frame.next >= frame.rows->size()) {
      frames.pop_back();
      // The caller's own items at the bottom of the path must stay, so only items added here are
      // removed.
      if (path.size() > base) path.pop_back();
      continue;
    }
    // The position moves on before the child's frame is pushed, so the loop resumes at the next
    // row once the child is done.
    const uint32_t r = (*frame.rows)[frame.next++];
    const CRelationTable::LINK &link = full.Link(r);
    const WCHAR *object = full.Cell(r, 4);
    bool seen = false;
    for (const auto &item : path)
      if (item.first == object && item.second == link.objectLanguage) {
        seen = true;
        break;
      }
    if (seen) continue;
    const uint32_t node = uint32_t(out.size());
    out.push_back({frame.node, object, full.Cell(r, 2), link.objectLanguage});
    --budget;
    path.emplace_back(object, link.objectLanguage);
    // Pushing may move the frames, so the frame reference must not be used after this line.
    frames.push_back({link.children, 0, node});
  }
  // When the budget ran out, frames were still open and their texts are still on the path. The
  // caller gets it back at its old length.
  path.resize(base);
}

// ---- CRelationTree ----

CRelationTree::CRelationTree() { Clear(); }

// Without this, the tables would later detach a tree that no longer exists.
CRelationTree::~CRelationTree() {
  if (lender) lender->RemoveBorrower(this);
}

// Node 0 is the root and carries no data of its own, so an index of 0 can mean "none" in all
// links. The lender is kept, and the new version makes Flat rebuild its list.
void CRelationTree::Clear() {
  nodes.clear();
  lastChild.clear();
  texts.Clear(false);
  texts.Add(kEmpty);
  // The root names node 1 as its first child before that node exists. Readers therefore check that
  // the count is above 1 before following it.
  nodes.push_back({1, 0, {kEmpty, kEmpty, 0, 0.0}});
  lastChild.push_back(0);
  lastTop = 0;
  preorder = true;
  depths.assign(1, 0);
  spine.clear();
  ++version;
  Touch();
}

// Asking for the present lender does nothing. A change of lender first copies the texts still
// borrowed from the old one.
void CRelationTree::Lend(CRelations *tables) {
  if (tables == lender) return;
  Detach();
  lender = tables;
  if (lender) lender->AddBorrower(this);
}

// Copies all texts into the tree's own pool, so the nodes outlive the tables. It must run while
// the lender's texts still exist.
void CRelationTree::Detach() {
  if (!lender) return;
  CRelations *old = lender;
  lender = nullptr;
  old->RemoveBorrower(this);
  for (size_t i = 1; i < nodes.size(); ++i) {
    nodes[i].data.text = texts.Add(nodes[i].data.text);
    nodes[i].data.identifier = texts.Add(nodes[i].data.identifier);
  }
  // The flat list still holds the old pointers. This value makes the next call of Flat rebuild it,
  // although no node has changed its meaning.
  flatVersion = ~uint64_t(0);
}

uint32_t CRelationTree::AddNode(uint32_t parent, const WCHAR *text, uint32_t language, double weight,
                                const WCHAR *identifier) {
  return Link(parent, texts.Add(text ? text : kEmpty), language, weight, texts.Add(identifier ? identifier : kEmpty));
}

// The text is kept as a pointer and has to live until the lender detaches this tree. Without a
// lender there would be nobody to give that notice, so the text is copied.
uint32_t CRelationTree::AddLentNode(uint32_t parent, const WCHAR *text, uint32_t language, double weight,
                                    const WCHAR *identifier) {
  if (!lender) return AddNode(parent, text, language, weight, identifier);
  return Link(parent, text ? text : kEmpty, language, weight, identifier ? identifier : kEmpty);
}

// Appends the node and hangs it behind the last child of its parent, so children keep the order in
// which they were added. A parent number that does not exist yet leaves the node unlinked, and
// Walk does not reach it.
uint32_t CRelationTree::Link(uint32_t parent, const WCHAR *text, uint32_t language, double weight,
                             const WCHAR *identifier) {
  const uint32_t made = Count();
  nodes.push_back({0, 0, {text, identifier, language, weight}});
  lastChild.push_back(0);
  // The flag says that array order equals walk order, which holds while each node goes below one
  // on the spine, the path to the last node. After 1, 2 below 1, 3 below 2 and 4 below 1, the
  // spine is 1, 4. A further node below 2 is off the spine and ends the order until Clear.
  if (preorder) {
    if (parent == kNone) {
      spine.assign(1, made);
      depths.push_back(1);
    } else if (parent == 0 || parent >= made) {
      preorder = false;  // below the root itself or nowhere: only the walk knows
    } else {
      while (!spine.empty() && spine.back() != parent) spine.pop_back();
      if (spine.empty()) {
        preorder = false;
      } else {
        spine.push_back(made);
        depths.push_back(depths[parent] + 1);
      }
    }
  }
  if (parent == kNone) {
    if (lastTop) nodes[lastTop].next = made;  // in an empty tree the root's first child names it
    lastTop = made;
  } else if (parent < made) {
    if (lastChild[parent])
      nodes[lastChild[parent]].next = made;
    else
      nodes[parent].child = made;
    lastChild[parent] = made;
  }
  ++version;
  Touch();
  return made;
}

// 0 means that there is no child, and kNone asks for the last top-level node.
uint32_t CRelationTree::LastChild(uint32_t node) const {
  if (node == kNone) return Count() > 1 ? lastTop : 0;
  return node < Count() ? lastChild[node] : 0;
}

// Enter is called before a node's children and Leave after them. When Enter returns 0, the
// children are skipped and Leave is not called for that node.
void CRelationTree::Walk(vWalkTree &visitor) const {
  struct Frame {
    uint32_t node;
    bool entered;
  };
  std::vector<Frame> stack;
  const uint32_t count = Count();
  auto pushSiblings = [&](uint32_t first) {
    // The siblings in reverse, so that the first comes off the stack first.
    const size_t mark = stack.size();
    for (uint32_t i = first; i && i < count; i = nodes[i].next) {
      stack.push_back({i, false});
      // A node linked to itself would otherwise keep this loop running forever.
      if (nodes[i].next == i) break;
    }
    std::reverse(stack.begin() + std::ptrdiff_t(mark), stack.end());
  };
  if (count > 1) pushSiblings(nodes[0].child);
  while (!stack.empty()) {
    Frame &frame = stack.back();
    const uint32_t node = frame.node;
    if (frame.entered) {
      stack.pop_back();
      visitor.Leave(node, nodes[node].data);
      continue;
    }
    if (!visitor.Enter(node, nodes[node].data)) {
      stack.pop_back();
      continue;
    }
    // This must be set before the children are pushed, because the push may move the stack and
    // leave the reference dangling.
    frame.entered = true;
    pushSiblings(nodes[node].child);
  }
}

namespace {
// Collects the nodes in walk order with their weight divided by their depth, top nodes having
// depth 1: a weight of 1.0 on the third level counts as about 0.33. On request it also notes the
// node and depth of each item.
class CFlatten : public vWalkTree {
 public:
  CFlatten(std::vector<_TREE_DATA> &out, std::vector<std::pair<uint32_t, uint32_t>> *sources = nullptr)
      : out(out), sources(sources) {}
  int Enter(uint32_t node, const _TREE_DATA &data) override {
    ++depth;
    _TREE_DATA item = data;
    item.weight = data.weight / depth;
    out.push_back(item);
    if (sources) sources->emplace_back(node, uint32_t(depth));
    return 1;
  }
  void Leave(uint32_t, const _TREE_DATA &) override { --depth; }

 private:
  std::vector<_TREE_DATA> &out;
  std::vector<std::pair<uint32_t, uint32_t>> *sources;
  int depth = 0;
};

// Code-unit order of the identifiers.
int CompareUnits(const WCHAR *a, const WCHAR *b) {
  // Pooled texts often share one pointer, which settles the comparison at once.
  if (a == b) return 0;
  for (;; ++a, ++b) {
    // The order is that of texts, not numbers: "10" comes before "9", and "12" before "123",
    // because the terminator is the smallest unit.
    if (*a != *b) return *a < *b ? -1 : 1;
    if (!*a) return 0;
  }
}
// A function object, so that the sorts and searches call it inline.
struct CIdentifierLess {
  bool operator()(const _TREE_DATA &a, const _TREE_DATA &b) const {
    return CompareUnits(a.identifier, b.identifier) < 0;
  }
};
constexpr CIdentifierLess IdentifierLess{};

// Packs the first eight units into two 64-bit numbers, the first unit highest, so comparing the
// numbers gives the order of CompareUnits. "12" gives 0x0031003200000000 and 0.
_IDENTIFIER_KEY IdentifierKey(const WCHAR *identifier) {
  _IDENTIFIER_KEY key{0, 0, identifier};
  const WCHAR *at = identifier;
  for (int i = 0; i < 8; ++i) {
    const uint64_t unit = *at;
    // The pointer stays on the terminator, so a short identifier is filled up with zeros and
    // nothing behind its end is read.
    if (unit) ++at;
    (i < 4 ? key.high : key.low) |= unit << (16 * (3 - (i & 3)));
  }
  return key;
}

// As CompareUnits of the two identifiers.
int CompareKeys(const _IDENTIFIER_KEY &a, const _IDENTIFIER_KEY &b) {
  if (a.high != b.high) return a.high < b.high ? -1 : 1;
  if (a.low != b.low) return a.low < b.low ? -1 : 1;
  // Equal in their first eight units: equal when they end there, else the rest decides.
  if (!(a.low & 0xFFFF)) return 0;
  // The eighth unit is not zero here, so both identifiers have at least eight units and the
  // pointers stay inside them.
  return CompareUnits(a.identifier + 8, b.identifier + 8);
}
bool KeyLess(const _IDENTIFIER_KEY &a, const _IDENTIFIER_KEY &b) { return CompareKeys(a, b) < 0; }

// Gives one result per top-level node: the sum of the context's weights for the nodes below it.
// The top-level node's own identifier adds nothing, so a term without related terms scores 0.
class CScore : public vWalkTree {
 public:
  CScore(const std::vector<_TREE_DATA> &flat, const std::vector<_IDENTIFIER_KEY> &keys, std::vector<_TREE_DATA> &out)
      : flat(flat), keys(keys), out(out) {}
  int Enter(uint32_t, const _TREE_DATA &data) override {
    if (depth++ == 0) {
      out.push_back({data.text, data.identifier, data.language, 0.0});
    } else if (!out.empty()) {
      Add(data);
    }
    return 1;
  }
  // A node below the last top-level one: the context's weight of its identifier.
  void Add(const _TREE_DATA &data) {
    const _IDENTIFIER_KEY key = IdentifierKey(data.identifier);
    auto at = std::lower_bound(keys.begin(), keys.end(), key, KeyLess);
    // Only the first of several context items with the same identifier is counted; their weights
    // are not added up.
    if (at != keys.end() && CompareKeys(*at, key) == 0) out.back().weight += flat[size_t(at - keys.begin())].weight;
  }
  void Leave(uint32_t, const _TREE_DATA &) override { --depth; }

 private:
  const std::vector<_TREE_DATA> &flat;
  const std::vector<_IDENTIFIER_KEY> &keys;
  std::vector<_TREE_DATA> &out;
  int depth = 0;
};
}  // namespace

// Identifiers that occur more than once stay as separate items, next to each other after the sort.
uint32_t CRelationTree::Flatten(std::vector<_TREE_DATA> &out) const {
  out.clear();
  CFlatten flatten(out);
  Walk(flatten);
  std::sort(out.begin(), out.end(), IdentifierLess);
  return static_cast<uint32_t>(out.size());
}

// Returns the list that Flatten would give, but keeps it until the version changes. The reference
// is good only until the tree is next changed and flattened.
const std::vector<_TREE_DATA> &CRelationTree::Flat() const {
  if (flatVersion != version) {
    // Flatten with the node and depth of each item kept beside it, sorted alike: the
    // comparison looks at the identifiers only (as CompareKeys), so the items move as
    // Flatten's do.
    std::vector<_TREE_DATA> &items = walkItems;
    std::vector<std::pair<uint32_t, uint32_t>> &sources = walkSources;
    items.clear();
    sources.clear();
    // In this state the array already has the walk's order and the depths are known, so the walk
    // can be skipped.
    if (preorder) {
      for (uint32_t i = 1; i < Count(); ++i) {
        _TREE_DATA item = nodes[i].data;
        item.weight = item.weight / double(depths[i]);
        items.push_back(item);
        sources.emplace_back(i, depths[i]);
      }
    } else {
      CFlatten flatten(items, &sources);
      Walk(flatten);
    }
    // Small records of key and position are sorted instead of the larger items, and most
    // comparisons then need no look at the texts.
    std::vector<FLAT_ORDER> &sorted = walkOrder;
    sorted.resize(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
      const _IDENTIFIER_KEY key = IdentifierKey(items[i].identifier);
      sorted[i] = {key.high, key.low, uint32_t(i)};
    }
    std::sort(sorted.begin(), sorted.end(), [&items](const FLAT_ORDER &a, const FLAT_ORDER &b) {
      if (a.high != b.high) return a.high < b.high;
      if (a.low != b.low) return a.low < b.low;
      return (a.low & 0xFFFF) && CompareUnits(items[a.item].identifier + 8, items[b.item].identifier + 8) < 0;
    });
    flat.resize(sorted.size());
    flatSource.resize(sorted.size());
    flatKeys.resize(sorted.size());
    // The three arrays run in parallel: position i names the same node in the list, in its source
    // and in its key. WeightsChanged and Score rely on that.
    for (size_t i = 0; i < sorted.size(); ++i) {
      const uint32_t item = sorted[i].item;
      flat[i] = items[item];
      flatSource[i] = sources[item];
      flatKeys[i] = {sorted[i].high, sorted[i].low, items[item].identifier};
    }
    flatVersion = version;
  }
  return flat;
}

// The order depends on identifiers only, so a list that was up to date can take the new weights in
// place: 0.5 at depth 2 becomes 0.25. Whether it was up to date has to be noted before the version
// moves on.
void CRelationTree::WeightsChanged() {
  const bool kept = flatVersion == version;
  ++version;
  if (!kept) return;
  for (size_t i = 0; i < flat.size(); ++i)
    flat[i].weight = nodes[flatSource[i].first].data.weight / double(flatSource[i].second);
  flatVersion = version;
}

// An empty context gives an empty result rather than zero scores, so Decide has nothing to choose
// from. Otherwise there is one item per top-level node of this tree, in tree order.
uint32_t CRelationTree::Score(const CRelationTree &context, std::vector<_TREE_DATA> &out) const {
  out.clear();
  // Flat must run before the keys are used, since it is what fills them.
  const std::vector<_TREE_DATA> &flat = context.Flat();
  if (flat.empty()) return 0;
  CScore score(flat, context.flatKeys, out);
  if (!preorder) {
    Walk(score);
    return static_cast<uint32_t>(out.size());
  }
  for (uint32_t i = 1; i < Count(); ++i) {
    if (depths[i] == 1)
      out.push_back({nodes[i].data.text, nodes[i].data.identifier, nodes[i].data.language, 0.0});
    else if (!out.empty())
      score.Add(nodes[i].data);
  }
  return static_cast<uint32_t>(out.size());
}

// Renews an entry in this tree: each node with its identifier goes back to weight 1.0. If there is
// none, the matching top-level nodes of the source are added with weight 1.0, without their
// children. An entry found in neither tree changes nothing.
void CRelationTree::Merge(const CRelationTree &sourceContext, const _TREE_DATA &entry) {
  const WCHAR *id = entry.identifier ? entry.identifier : kEmpty;
  bool found = false;
  for (uint32_t i = 1; i < Count(); ++i)
    if (CompareUnits(nodes[i].data.identifier, id) == 0) {
      nodes[i].data.weight = 1.0;
      found = true;
    }
  if (found) {
    WeightsChanged();
    return;
  }
  // A copy first: appending may move this tree's nodes, and the source may be this tree.
  std::vector<_TREE_DATA> add;
  for (uint32_t i = sourceContext.Count() > 1 ? sourceContext.nodes[0].child : 0; i && i < sourceContext.Count();
       i = sourceContext.nodes[i].next) {
    if (CompareUnits(sourceContext.nodes[i].data.identifier, id) == 0) add.push_back(sourceContext.nodes[i].data);
    if (sourceContext.nodes[i].next == i) break;
  }
  std::vector<std::u16string> keep;
  for (const auto &item : add) {
    keep.assign({item.text, item.identifier});
    AddNode(kNone, keep[0].c_str(), item.language, 1.0, keep[1].c_str());
  }
}

// Halves each weight, so an entry that is not renewed by Merge falls from 1.0 to 0.5, then 0.25.
// It fades but is not removed.
void CRelationTree::Decay() {
  for (uint32_t i = 1; i < Count(); ++i) nodes[i].data.weight *= 0.5;
  WeightsChanged();
}

void CRelationTree::Print(const WCHAR *title) const {
  CDebugViewer &viewer = DebugViewer();
  if (!viewer.Connected()) return;
  viewer.SetStyle(u"head");
  viewer.WriteLine(u"{1}\r\n", CPrintParam().AddString(title));
  viewer.SetStyle(nullptr);
  // Writes each node indented by two blanks per level. The depth balances because Enter always
  // returns 1, so each Enter gets its Leave.
  class CPrint : public vWalkTree {
   public:
    explicit CPrint(CDebugViewer &viewer) : viewer(viewer) {}
    int Enter(uint32_t, const _TREE_DATA &data) override {
      ++depth;
      std::u16string indent(size_t(depth) * 2, u' '), text(data.text);
      while (text.size() < 16) text += u' ';
      viewer.WriteLine(u"{1}{2} = {3:g}\r\n",
                       CPrintParam().AddString(indent.c_str()).AddString(text.c_str()).AddDouble(data.weight));
      return 1;
    }
    void Leave(uint32_t, const _TREE_DATA &) override { --depth; }

   private:
    CDebugViewer &viewer;
    int depth = 0;
  } print(viewer);
  Walk(print);
}

// Picks a candidate only when one item has the highest weight alone and that weight is above 0.
// Weights of 0.2, 0.5 and 0.5 give two best items and thus no decision. On false the index is left
// untouched.
bool Decide(const std::vector<_TREE_DATA> &list, const WCHAR *const *candidates, uint32_t count, uint32_t *index) {
  if (list.empty() || !candidates) return false;
  size_t best = 0;
  uint32_t ties = 1;
  for (size_t i = 1; i < list.size(); ++i) {
    if (list[i].weight > list[best].weight) {
      best = i;
      // A new best ends the ties of the old one: 0.2, 0.2 and 0.5 is a clear result.
      ties = 1;
    } else if (list[i].weight == list[best].weight) {
      ++ties;
    }
  }
  if (ties != 1 || !(list[best].weight > 0.0)) return false;
  // The texts must match exactly, including case, and the first matching candidate wins. Null
  // candidates are passed over but still count in the index.
  for (uint32_t i = 0; i < count; ++i)
    if (candidates[i] && wcscmp(candidates[i], list[best].text) == 0) {
      if (index) *index = i;
      return true;
    }
  return false;
}
