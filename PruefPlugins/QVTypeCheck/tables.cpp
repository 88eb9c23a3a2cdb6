// Loading and searching the typography check's language tables.
#include "tables.h"

#include <algorithm>
#include "objects/unk.h"

namespace {
// The table a language object delivers, or null.
ITableDataW *QueryTable(IParseTable *language, DWORD tableId) {
  if (!language) return nullptr;
  ITableDataW *table = nullptr;
  // A table that comes back carries a reference of its own, which the two Load methods give up
  // with Release after reading the rows.
  if (FAILED(language->QueryTable(tableId, IID_ITableDataW, reinterpret_cast<void **>(&table)))) return nullptr;
  return table;
}

// A null cell equals nothing, not even an empty text, so whatever GetText returns may be handed in
// as a; b must not be null. The loop stops at the first difference, so "left" against "leftx" ends
// on 0 against x and is unequal.
bool Equal(const WCHAR *a, const WCHAR *b) {
  if (!a) return false;
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

// The index in kTypes is the CT_ value itself ("segleft" stands at 4, as CT_SEGLEFT does), so the
// list must keep the order of the enum. A null or unknown cell counts as CT_BOTH.
int TypeOf(const WCHAR *cell) {
  static const WCHAR *const kTypes[] = {u"both", u"left", u"right", u"ignore", u"segleft", u"segright"};
  for (int i = 0; i < 6; ++i)
    if (Equal(cell, kTypes[i])) return i;
  return CT_BOTH;
}

int SpacingOf(const WCHAR *cell) {
  static const WCHAR *const kSpacings[] = {u"none", u"left", u"right", u"both", u"ignore"};
  for (int i = 0; i < 5; ++i)
    if (Equal(cell, kSpacings[i])) return i;
  return SPACING_NONE;
}

WCHAR FirstOf(const WCHAR *cell) { return cell ? cell[0] : 0; }
}  // namespace

// ---- character tables ----

void CCharTable::Reset() {
  lcid = 0;
  takenFrom = 0;
  rows.clear();
}

void CCharTable::Load(IParseTable *language, DWORD tableId, LCID newLcid) {
  ITableDataW *table = QueryTable(language, tableId);
  if (!table) return;
  // A language of 0 stands for nothing loaded yet, so with it the rows are read again on each
  // call.
  if (lcid != newLcid || !lcid) {
    lcid = newLcid;
    ReadRows(table);
  }
  table->Release();
}

void CCharTable::ReadRows(ITableDataW *table) {
  rows.clear();
  int columns = 0, count = 0;
  if (FAILED(table->GetSize(&columns, &count)) || count <= 0) return;
  int c = -1, t = -1, s = -1, o = -1;
  for (int column = 0; column < std::min(columns, 4); ++column) {
    const WCHAR *title = table->GetColumnTitle(column);
    if (Equal(title, u"C")) c = column;
    else if (Equal(title, u"T")) t = column;
    else if (Equal(title, u"S")) s = column;
    else if (Equal(title, u"O")) o = column;
  }
  rows.reserve(static_cast<size_t>(count));
  for (int row = 0; row < count; ++row) {
    CHAR_TYPE_SPACE entry{};
    entry.character[0] = c >= 0 ? FirstOf(table->GetText(c, row)) : 0;
    entry.partner[0] = o >= 0 ? FirstOf(table->GetText(o, row)) : 0;
    entry.type = t >= 0 ? TypeOf(table->GetText(t, row)) : CT_BOTH;
    entry.spacing = s >= 0 ? SpacingOf(table->GetText(s, row)) : SPACING_NONE;
    rows.push_back(entry);
  }
  Sort();
}

void CCharTable::Sort() {
  std::sort(rows.begin(), rows.end(),
            [](const CHAR_TYPE_SPACE &a, const CHAR_TYPE_SPACE &b) { return a.character[0] < b.character[0]; });
  for (uint64_t &word : holds) word = 0;
  // The low byte picks one of 256 bits: its top two bits the word, its lower six the bit. U+201C
  // has the low byte 0x1C and sets bit 28 of holds[0].
  for (const CHAR_TYPE_SPACE &row : rows) holds[(row.character[0] & 0xFF) >> 6] |= uint64_t{1} << (row.character[0] & 63);
}

const CHAR_TYPE_SPACE *CCharTable::Find(WCHAR c, UINT n) const {
  // A clear bit proves that no row has c; a set one may come from another character with the same
  // low byte, so the search still has to confirm it.
  if (!((holds[(c & 0xFF) >> 6] >> (c & 63)) & 1)) return nullptr;
  auto it = std::lower_bound(rows.begin(), rows.end(), c,
                             [](const CHAR_TYPE_SPACE &row, WCHAR key) { return row.character[0] < key; });
  // The step to the n-th row is cut at the end of the rows; past the last row of c the test below
  // sees another character and answers null.
  it += std::min<ptrdiff_t>(n, rows.end() - it);
  if (it == rows.end() || it->character[0] != c) return nullptr;
  return &*it;
}

// Searches row by row, since BuildUser asks while the rows are still unsorted and holds is out of
// date.
CHAR_TYPE_SPACE *CCharTable::FindMutable(WCHAR c) {
  for (CHAR_TYPE_SPACE &row : rows)
    if (row.character[0] == c) return &row;
  return nullptr;
}

void CCharTable::TakeOver(const CCharTable &source) {
  if (takenFrom == source.lcid) return;
  takenFrom = source.lcid;
  size_t own = rows.size();
  for (const CHAR_TYPE_SPACE &row : source.rows) {
    bool present = false;
    // rows grows during the outer loop, so of several source rows with one character just the
    // first is taken.
    for (size_t i = 0; i < rows.size() && !present; ++i) present = rows[i].character[0] == row.character[0];
    if (!present) rows.push_back(row);
  }
  if (rows.size() != own) Sort();
}

void CCharTable::BuildUser(const WCHAR *left, const WCHAR *right) {
  rows.clear();
  auto add = [&](const WCHAR *text, int type, int other) {
    for (; text && *text; ++text) {
      if (IsWhiteSpace(*text)) continue;
      if (CHAR_TYPE_SPACE *row = FindMutable(*text)) {
        // A character in both lists ends as CT_BOTH: left "(|" and right ")|" give ( left, ) right
        // and | both. A repeat within one list already has that list's type and changes nothing.
        if (row->type == other) row->type = CT_BOTH;
        continue;
      }
      rows.push_back(CHAR_TYPE_SPACE{{*text, 0}, {0, 0}, type, SPACING_IGNORE});
    }
  };
  add(left, CT_LEFT, CT_RIGHT);
  add(right, CT_RIGHT, CT_LEFT);
  Sort();
}

// ---- sequences ----

void CSegementSequence::Sort() {
  // Stable, so of two items with one start the allowed one stays in front. At walks backwards and
  // therefore meets the prohibited one first.
  std::stable_sort(items.begin(), items.end(), [](const SASF &a, const SASF &b) { return a.start < b.start; });
}

void CSegementSequence::DropCoveredProhibited() {
  size_t firstProhibited = 0;
  while (firstProhibited < items.size() && items[firstProhibited].kind == 0) ++firstProhibited;
  size_t allowed = 0, kept = firstProhibited;
  for (size_t i = firstProhibited; i < items.size(); ++i) {
    const SASF item = items[i];
    // Allowed sequences do not overlap and come by start, so the one that may cover this
    // item is the first that does not end before it.
    while (allowed < firstProhibited && items[allowed].start + items[allowed].length <= item.start) ++allowed;
    const bool covered = allowed < firstProhibited && items[allowed].start <= item.start &&
                         item.start + item.length <= items[allowed].start + items[allowed].length;
    // kept never runs ahead of i, so writing in place overwrites no item still to be read. With an
    // allowed item at 4 of length 3, a prohibited one at 4 of length 2 ends at 6 and goes, one at
    // 6 of length 2 ends at 8 and stays.
    if (!covered) items[kept++] = item;
  }
  items.resize(kept);
}

void FindSequences(const CSequenceList &allowed, const CSequenceList &prohibited, const WCHAR *text, UINT n,
                   CSegementSequence &found) {
  found.Clear();
  allowed.FindIn(text, n, 0, found);
  prohibited.FindIn(text, n, 1, found);
  // Must come before Sort, which mixes the two kinds and so breaks the split that
  // DropCoveredProhibited looks for.
  found.DropCoveredProhibited();
  found.Sort();
}

const CSegementSequence::SASF *CSegementSequence::At(int position) const {
  auto it = std::upper_bound(items.begin(), items.end(), position,
                             [](int key, const SASF &item) { return key < item.start; });
  // it: the first sequence starting behind the position; walk back over the earlier ones.
  while (it != items.begin()) {
    --it;
    // A miss does not end the walk, as an earlier but longer item may still reach over the
    // position.
    if (position < it->start + it->length) return &*it;
  }
  return nullptr;
}

void CSequenceList::Reset() {
  lcid = 0;
  pool.clear();
  entries.clear();
  for (uint64_t &word : firsts) word = 0;
}

void CSequenceList::Load(IParseTable *language, DWORD tableId, LCID newLcid) {
  ITableDataW *table = QueryTable(language, tableId);
  if (!table) return;
  if (lcid != newLcid) {
    lcid = newLcid;
    ReadRows(table);
  }
  table->Release();
}

void CSequenceList::ReadRows(ITableDataW *table) {
  int columns = 0, count = 0;
  if (FAILED(table->GetSize(&columns, &count)) || count <= 0) return;
  int q = -1;
  for (int column = 0; column < columns && q < 0; ++column)
    if (Equal(table->GetColumnTitle(column), u"Q")) q = column;
  if (q < 0) return;
  for (int row = 0; row < count; ++row) {
    const WCHAR *cell = table->GetText(q, row);
    if (!cell || !*cell) continue;  // an empty sequence would never let the search advance
    UINT length = 0;
    while (cell[length]) ++length;
    // Offsets and not pointers, because a growing pool may move its characters.
    entries.push_back(ENTRY{static_cast<UINT>(pool.size()), length});
    pool.append(cell, length);
  }
  Sort();
}

void CSequenceList::Add(const WCHAR *text, UINT length) {
  if (!text || !length) return;
  entries.push_back(ENTRY{static_cast<UINT>(pool.size()), length});
  pool.append(text, length);
  Sort();
}

void CSequenceList::Sort() {
  const std::u16string &p = pool;
  std::sort(entries.begin(), entries.end(), [&p](const ENTRY &a, const ENTRY &b) {
    // Compares by code units, with a prefix before its extensions (".." before "..."), so
    // sequences with one first character stand together for the search in FindIn.
    return std::u16string_view(p).substr(a.start, a.length) < std::u16string_view(p).substr(b.start, b.length);
  });
  for (uint64_t &word : firsts) word = 0;
  for (const ENTRY &entry : entries) MarkFirst(p[entry.start]);
}

void CSequenceList::FindIn(const WCHAR *text, UINT n, int kind, CSegementSequence &found) const {
  if (entries.empty() || !text) return;
  const WCHAR *data = pool.data();
  UINT i = 0;
  while (i < n) {
    // The sequences beginning with this character, in sort order: the first that the text
    // continues with wins, so a shorter sequence goes before its extensions.
    WCHAR c = text[i];
    if (!MayStart(c)) {
      ++i;
      continue;
    }
    auto it = std::lower_bound(entries.begin(), entries.end(), c,
                               [data](const ENTRY &entry, WCHAR key) { return data[entry.start] < key; });
    UINT matched = 0;
    for (; it != entries.end() && data[it->start] == c; ++it) {
      // Only n - i characters are left; a longer sequence is skipped so that compare never reads
      // behind the text.
      if (it->length > n - i) continue;
      if (std::char_traits<char16_t>::compare(data + it->start, text + i, it->length) == 0) {
        matched = it->length;
        break;
      }
    }
    if (matched) {
      found.Add(static_cast<int>(i), static_cast<int>(matched), kind);
      // Going on behind the match keeps the items of one kind from overlapping, which
      // DropCoveredProhibited relies on.
      i += matched;
    } else {
      ++i;
    }
  }
}
