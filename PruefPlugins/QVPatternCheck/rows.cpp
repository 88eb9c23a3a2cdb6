// The row table and the edit row.
#include "rows.h"

#include "texts.h"

namespace {
// Stores pattern rows as plain records of text pointers and flags, and edits them one at a time
// through a separate edit row. The table's texts lie in its string pool, while the edit row owns
// its strings and points its record at them. AddRow and UpdateRow copy the edit row's texts into
// the pool; GetRow copies them back out. The array may hold more slots than count, and the slots
// from count on are kept as default rows. The Locked helpers rely on their caller holding the
// lock.
const WCHAR kEmpty[] = u"";

// A null text equals only another null, not an empty text. Comparing "ab" with "abc" stops at the
// zero against c and gives false.
bool SameText(const WCHAR *a, const WCHAR *b) {
  if (a == b) return true;
  if (!a || !b) return false;
  for (; *a && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}
}  // namespace

void ResetRow(_EXPRESSION_DATA *rows, UINT n) {
  for (UINT i = 0; rows && i < n; ++i) rows[i] = _EXPRESSION_DATA{kEmpty, kEmpty, kEmpty, kEmpty, 0, 1, 1};
}

void CopyRow(_EXPRESSION_DATA *to, const _EXPRESSION_DATA *from) {
  if (to && from && to != from) *to = *from;
}

// 0xC1 becomes 0x301: the bits 0xC0 move up two places to 0x300 and their old places are cleared.
// Run it once only, since 0x40 belongs to the direction in the current layout.
DWORD ConvertVersion0Flags(DWORD v) { return (v | ((v & 0xC0) << 2)) & ~DWORD(0xC0); }

// ---- CExpressionData ----

CExpressionData::CExpressionData() : pool(false, nullptr, nullptr) {}

CExpressionData::~CExpressionData() {
  Clear();
  columns.RemoveAll();
}

void CExpressionData::Reserve(UINT n) {
  std::lock_guard<std::recursive_mutex> held(lock);
  ReserveLocked(n);
}

void CExpressionData::ReserveLocked(UINT n) {
  const UINT room = rows.Count();
  // Grows before the slots are used up: one row in an empty table gives 34 slots, and asking for
  // 34 then gives 100. Just the new slots are reset, so existing rows stay.
  if (n >= room) {
    rows.SetSize(2 * n + 32);
    ResetRow(rows.Items() + room, rows.Count() - room);
  } else if (n == 0) {
    rows.RemoveAll();
  }
}

void CExpressionData::Clear() {
  std::lock_guard<std::recursive_mutex> held(lock);
  ClearLocked();
}

void CExpressionData::ClearLocked() {
  count = 0;
  ReserveLocked(0);
  // The rows go before the pool, as their texts point into it.
  pool.Clear(false);
}

UINT CExpressionData::AddRow(const CExpressionEdit &edit) {
  std::lock_guard<std::recursive_mutex> held(lock);
  ReserveLocked(count + 1);
  ResetRow(&rows[count]);
  edit.StoreRow(rows[count], pool);
  return count++;
}

UINT CExpressionData::UpdateRow(UINT i, const CExpressionEdit &edit) {
  std::lock_guard<std::recursive_mutex> held(lock);
  if (i < count) edit.StoreRow(rows[i], pool);
  return i;
}

UINT CExpressionData::GetRow(UINT i, CExpressionEdit &edit) const {
  if (i < count)
    edit.LoadRow(rows[i]);
  else
    edit.Reset();
  return i;
}

int CExpressionData::DeleteRow(UINT i) {
  std::lock_guard<std::recursive_mutex> held(lock);
  if (i >= count) return -1;
  for (UINT k = i; k + 1 < count; ++k) rows[k] = rows[k + 1];
  --count;
  ResetRow(&rows[count]);
  // The result is the row to select next: of three rows, deleting row 1 gives 1, deleting row 2
  // gives 1, and deleting a lone row gives -1.
  if (i < count) return static_cast<int>(i);
  return static_cast<int>(count) - 1;
}

int CExpressionData::FindRow(const WCHAR *source, const WCHAR *target) const {
  if (!target || !source) return -1;
  for (UINT i = 0; i < count; ++i)
    if (SameText(rows[i].dst, target) && SameText(rows[i].src, source)) return static_cast<int>(i);
  return -1;
}

UINT CExpressionData::FilterRows(vExDataFilter &filter, void *argument) {
  std::lock_guard<std::recursive_mutex> held(lock);
  UINT write = 0;
  for (UINT i = 0; i < count; ++i) {
    // Accepted rows slide down over rejected ones: if row 1 of rows 0 to 3 is refused, rows 2 and
    // 3 move to 1 and 2 and slot 3 is reset. AcceptRow sees the row before Adjust changes it.
    if (!filter.AcceptRow(rows[i], argument)) continue;
    filter.Adjust(rows[i]);
    if (write != i) rows[write] = rows[i];
    ++write;
  }
  for (UINT i = write; i < count; ++i) ResetRow(&rows[i]);
  count = write;
  return count;
}

void CExpressionData::SetColumns(const UINT *ids, UINT n) {
  if (!ids || !n) {
    static const UINT kDefault[] = {0, 1, 2, 3, 4, 5, 6, 7};
    ids = kDefault;
    n = 8;
  }
  columns.SetSize(n);
  for (UINT i = 0; i < n; ++i) columns[i] = ids[i];
}

// A row with any bit of mask is left out whole: flags 1, 3 and 5 with mask 4 give 3.
DWORD CExpressionData::SourceFlagsUnion(DWORD mask) const {
  DWORD all = 0;
  for (UINT i = 0; i < count; ++i)
    if (!(rows[i].srcflg & mask)) all |= rows[i].srcflg;
  return all;
}

DWORD CExpressionData::TargetFlagsUnion(DWORD mask) const {
  DWORD all = 0;
  for (UINT i = 0; i < count; ++i)
    if (!(rows[i].dstflg & mask)) all |= rows[i].dstflg;
  return all;
}

const WCHAR *CExpressionData::CellText(UINT id, UINT i) const {
  if (i >= count) return kEmpty;
  const _EXPRESSION_DATA &r = rows[i];
  switch (id) {
    case 0: return r.src;
    case 1: return r.dst;
    case 2: return r.name;
    case 10: return r.exclude;
    case 6:
      switch (r.flag & REXROW_DIRECTION) {
        case REXDIR_SOURCE: return u"LTR";
        case REXDIR_TARGET: return u"RTL";
        case REXDIR_EITHER: return u"both";
        case REXDIR_NONE: return u"none";
        default: return kEmpty;
      }
    case 7:
      switch (r.flag & REXROW_MATCHTYPE) {
        case REXMATCH_PAIRING: return u"pairing";
        case REXMATCH_SINGLE: return u"single";
        case REXMATCH_NOMATCH: return u"exclude";
        case REXMATCH_IGNORE: return u"ignore";
        default: return kEmpty;
      }
    default: return kEmpty;
  }
}

const WCHAR *CExpressionData::ColumnTitle(UINT id) {
  static const UINT kTitles[] = {IDS_PAT_COL_SOURCE, IDS_PAT_COL_TARGET,    IDS_PAT_COL_NAME, IDS_PAT_COL_CONTENT,
                                 IDS_PAT_COL_EXCLUDE, IDS_PAT_COL_CASE, IDS_PAT_COL_DIRECTION, IDS_PAT_COL_TYPE};
  return id < 8 ? PatternText(kTitles[id]) : kEmpty;
}

void CExpressionData::TakeRows(const _EXPRESSION_DATA *taken, UINT n) {
  std::lock_guard<std::recursive_mutex> held(lock);
  count = 0;
  // The pool is not cleared here, since the taken texts already lie in it. The taken rows must not
  // be this table's own array, which is emptied first.
  ReserveLocked(0);
  if (!n) return;
  ReserveLocked(n);
  for (UINT i = 0; i < n; ++i) rows[i] = taken[i];
  count = n;
}

bool CExpressionData::SetRowText(UINT i, UINT field, const WCHAR *text) {
  std::lock_guard<std::recursive_mutex> held(lock);
  if (i >= count || field > 2) return false;
  const WCHAR *pooled = pool.Add(text ? text : kEmpty);
  (field == 0 ? rows[i].src : field == 1 ? rows[i].dst : rows[i].name) = pooled;
  return true;
}

void CExpressionData::VisitRows(const std::function<void(const _EXPRESSION_DATA &)> &visit) const {
  std::lock_guard<std::recursive_mutex> held(lock);
  // The callback runs with the lock held, so it should not wait for a thread that needs the table.
  for (UINT i = 0; i < count; ++i) visit(rows[i]);
}

// ---- CExpressionEdit ----

void CExpressionEdit::Repoint() {
  // A string may move its characters when it changes, so the record's pointers must be renewed
  // afterwards.
  row.src = source.c_str();
  row.dst = target.c_str();
  row.name = name.c_str();
  row.exclude = exclude.c_str();
}

void CExpressionEdit::Reset() {
  source.clear();
  target.clear();
  name.clear();
  exclude.clear();
  row.flag = 0;
  row.srcflg = 1;
  row.dstflg = 1;
  Repoint();
}

void CExpressionEdit::LoadRow(const _EXPRESSION_DATA &from) {
  source = from.src ? from.src : kEmpty;
  target = from.dst ? from.dst : kEmpty;
  name = from.name ? from.name : kEmpty;
  exclude = from.exclude ? from.exclude : kEmpty;
  row.flag = from.flag;
  row.srcflg = from.srcflg;
  row.dstflg = from.dstflg;
  Repoint();
}

void CExpressionEdit::StoreRow(_EXPRESSION_DATA &to, tStrPool<WCHAR> &pool) const {
  ResetRow(&to);
  to.src = pool.Add(source.c_str());
  to.dst = pool.Add(target.c_str());
  to.name = pool.Add(name.c_str());
  to.exclude = pool.Add(exclude.c_str());
  to.flag = row.flag;
  to.srcflg = row.srcflg;
  to.dstflg = row.dstflg;
}

int CExpressionEdit::SetText(std::u16string &buffer, const WCHAR *text, const WCHAR *&pointer) {
  if (!text) text = kEmpty;
  if (buffer == text) return 0;
  buffer = text;
  pointer = buffer.c_str();
  return 1;
}

int CExpressionEdit::SetFlag(DWORD value) {
  if (row.flag == value) return 0;
  row.flag = value;
  return 1;
}

void CExpressionEdit::ApplyFilter(vExDataFilter &filter, void *argument) {
  // A refused row becomes the default row, and Adjust runs on that as well.
  if (!filter.AcceptRow(row, argument)) Reset();
  filter.Adjust(row);
  // The filter may only change flags; the texts stay the buffers'.
  Repoint();
}
