// The learned terminology table.
#include "learntable.h"
#include <cstdlib>
#include <vector>
#include <win32/nls.h>
#include <win32/wstring.h>
#include "objects/unk.h"
#include "settings/xmlwalk.h"
#include "objects/decimaltext.h"

// Keeps learned terms as rows of text cells under named columns, which may stand in any order in
// the underlying table. The map turns the fixed column numbers into actual positions, so Reset or
// BuildColumnMap has to fill it before cells are reached by name. Rows come from embedded XML or
// from a file, and both successful reads end with the map built, the statistics cleared and the
// table marked unchanged. Clicks in the view toggle check cells and are passed on to notify, while
// Sort and Prune work on the rows in place.
const WCHAR *const kLearnColumnNames[LC_COUNT] = {u"word",         u"frequency",   u"dropped",
                                                   u"remove",       u"casesesitive", u"noifsegment",
                                                   u"useregex",     u"prefix",       u"suffix"};

namespace {
const WCHAR *const kTitles[LC_COUNT] = {u"Term",           u"Freq.",     u"Dropped", u"Remove", u"Case sensitive",
                                        u"Not if segment", u"Use regex", u"Prefix",  u"Suffix"};

// A range test, so the check columns must stay next to each other in the column numbering.
bool IsCheckColumn(unsigned column) { return column >= LC_REMOVE && column <= LC_USEREGEX; }

int AllFieldsEmpty(const WCHAR *const *values, UINT count, void *) {
  for (UINT i = 0; i < count; ++i)
    if (values[i] && values[i][0]) return 0;
  return 1;
}

// Keeps the row numbers and the cells of "tr" and "td" elements.
class iWalkDataRows final : public iXMLWalk {
 public:
  explicit iWalkDataRows(iPlugInData &table) : table(table) {}

 protected:
  HRESULT EnterElement(IQVXmlNode *node) override {
    WCHAR name[257] = {};
    // One less than the buffer, which leaves room for the terminator set below.
    ULONG size = 256;
    if (node->GetName(name, &size) != S_OK) return 0;
    name[256] = 0;
    if (name[0] == u't' && name[1] == u'r' && name[2] == 0) {
      table.AddRow();
      // Rows are counted from 0 here, not asked from the table, so the table must be empty when
      // the walk starts; ReadEmbedded resets it first.
      ++row;
      column = -1;
    } else if (name[0] == u't' && name[1] == u'd' && name[2] == 0) {
      ++column;
      // Cells are placed by their order in the row. A cell before the first row, or one beyond the
      // known columns, is skipped and the walk goes on.
      if (row < 0 || column >= static_cast<int>(LC_COUNT)) return 0;
      WCHAR *text = nullptr;
      ULONG length = 0;
      if (node->GetText(&heap, &text, &length) == S_OK && text) {
        table.SetNamed(static_cast<UINT>(row), static_cast<UINT>(column), std::u16string(text, length).c_str());
      }
      // The text was allocated from the heap given to GetText and goes back to it, even when the
      // call failed but set the pointer.
      if (text) heap.Free(text);
    }
    return 0;
  }
  HRESULT LeaveElement(IQVXmlNode *) override { return 0; }

 private:
  iPlugInData &table;
  iMallocHeap heap;
  int row = -1, column = -1;
};
}  // namespace

iPlugInData::iPlugInData() {
  for (int &m : map) m = -1;
}

// Numbers outside the named columns pass through unchanged; a named column not yet mapped gives
// -1.
int iPlugInData::MapColumn(int column) {
  if (column >= 0 && column < static_cast<int>(LC_COUNT)) return map[column];
  return column;
}

HRESULT iPlugInData::GetColumnTitle(unsigned column, const WCHAR **text) {
  if (!text) return E_POINTER;
  if (column < LC_COUNT) {
    *text = kTitles[column];
    return S_OK;
  }
  return iTableData::GetColumnTitle(column, text);
}

HRESULT iPlugInData::GetItemInfo(unsigned column, unsigned, int *flags) {
  if (!flags) return E_POINTER;
  *flags = IsCheckColumn(column) ? TLIF_OWNERDRAW : 0;
  return S_OK;
}

HRESULT iPlugInData::OnSelectionChanged(ITreeListView *, const unsigned *items, unsigned count) {
  // With several rows selected only the first is reported.
  if (notify && items && count) notify->RowChanged(static_cast<int>(items[0]));
  return S_OK;
}

HRESULT iPlugInData::OnSelectItem(ITreeListView *view, unsigned item) {
  if (notify) notify->RowActivated(static_cast<int>(item));
  return iTableData::OnSelectItem(view, item);
}

HRESULT iPlugInData::OnMouse(ITreeListView *view, unsigned message, unsigned column, unsigned item) {
  // The row test keeps clicks outside the rows from toggling anything. The base class gets the
  // message in either case.
  if (message == WM_LBUTTONUP && IsCheckColumn(column) && item < RowCount()) {
    SetCheck(item, column, !IsTrue(item, column));
    if (view) view->UpdateCell(column, item);
    if (notify) notify->CheckToggled(static_cast<int>(item));
  }
  return iTableData::OnMouse(view, message, column, item);
}

void iPlugInData::Reset() {
  Clear();
  for (UINT k = 0; k < LC_COUNT; ++k) map[k] = AddColumn(kLearnColumnNames[k]);
  SetUnchanged();
}

void iPlugInData::BuildColumnMap() {
  // Names must match exactly, and the first of two equal names wins. With the columns "frequency",
  // "word" in the table, word maps to 1 and frequency to 0; names not found are added afterwards.
  for (UINT k = 0; k < LC_COUNT; ++k) {
    map[k] = -1;
    for (UINT c = 0; c < ColumnCount(); ++c) {
      const WCHAR *name = Table().Name(c);
      if (name && std::u16string_view(name) == kLearnColumnNames[k]) {
        map[k] = static_cast<int>(c);
        break;
      }
    }
  }
  for (UINT k = 0; k < LC_COUNT; ++k)
    if (map[k] < 0) map[k] = AddColumn(kLearnColumnNames[k]);
}

// Never answers null: a missing column or an unset cell reads as empty text, which the comparing
// and parsing callers rely on.
const WCHAR *iPlugInData::Named(UINT row, UINT named) const {
  const int c = Position(named);
  const WCHAR *cell = c >= 0 ? Cell(row, static_cast<UINT>(c)) : nullptr;
  return cell ? cell : u"";
}

bool iPlugInData::SetNamed(UINT row, UINT named, const WCHAR *text) {
  const int c = Position(named);
  return c >= 0 && SetCell(row, static_cast<UINT>(c), text);
}

// Only these exact spellings count as checked; "TRUE" or "yes" reads as unchecked.
bool iPlugInData::IsTrue(UINT row, UINT named) const {
  const std::u16string_view v = Named(row, named);
  return v == u"true" || v == u"1";
}

long iPlugInData::Number(UINT row, UINT named) const {
  long value = 0;
  // Stops at the first character that is no digit: "12a" gives 12, "-5" gives 0. The limit ends
  // the loop after at most 999999999, which fits a 32-bit long.
  for (const WCHAR *p = Named(row, named); *p >= u'0' && *p <= u'9' && value < 100000000; ++p)
    value = value * 10 + (*p - u'0');
  return value;
}

// An empty cell reads as 0, so the first increment gives 1.
void iPlugInData::Increment(UINT row, UINT named) {
  SetNamed(row, named, DecimalText(static_cast<unsigned long>(Number(row, named)) + 1).c_str());
}

// Does not look whether the term is already there; FindWord answers that.
int iPlugInData::AppendLearned(const WCHAR *term, ULONG count) {
  const int row = AddRow();
  SetNamed(static_cast<UINT>(row), LC_WORD, term);
  SetNamed(static_cast<UINT>(row), LC_FREQUENCY, DecimalText(count).c_str());
  return row;
}

void iPlugInData::ClearStatistics() {
  // Clearing the counts must not turn an unchanged table into an edited one, nor hide an edit made
  // earlier.
  const bool was = IsChanged();
  for (UINT r = 0; r < RowCount(); ++r) {
    SetNamed(r, LC_FREQUENCY, u"");
    SetNamed(r, LC_DROPPED, u"");
  }
  if (!was) SetUnchanged();
}

int iPlugInData::FindWord(const WCHAR *text) const {
  if (!text) return -1;
  for (UINT r = 0; r < RowCount(); ++r)
    if (std::u16string_view(Named(r, LC_WORD)) == text) return static_cast<int>(r);
  return -1;
}

// The first differing column decides, ignoring case. Frequencies are compared as text, so "10"
// comes before "9".
int iPlugInData::CompareRows(UINT a, UINT b) const {
  for (UINT k = 0; k < LC_COUNT; ++k) {
    const int d = _wcsicmp(Named(a, k), Named(b, k));
    if (d) return d < 0 ? -1 : 1;
  }
  return 0;
}

// Sorts row numbers and leaves the table alone: index[0] is the row that belongs first.
void iPlugInData::SortedRows(tArr<UINT> &index) const {
  const UINT rows = RowCount();
  index.SetSize(rows);
  for (UINT r = 0; r < rows; ++r) index[r] = r;
  if (rows < 2) return;
  std::vector<UINT> work(rows);
  MergeSortRowNumbers(index.Items(), rows, work.data(), [&](UINT x, UINT y) { return CompareRows(x, y); });
}

bool iPlugInData::Sort() {
  tArr<UINT> order;
  SortedRows(order);
  bool moved = false;
  // A table already in order is left alone and not counted as changed.
  for (UINT r = 0; r < order.Count() && !moved; ++r) moved = order[r] != r;
  if (!moved) return false;
  const UINT rows = RowCount();
  std::vector<const WCHAR *> copy(rows);
  for (UINT c = 0; c < ColumnCount(); ++c) {
    CCsvColumn *column = Table().Column(c);
    // Only the cell pointers move, and through a copy, since writing in place would overwrite
    // pointers still needed. With order {2, 0, 1} the new row 0 takes old row 2. All columns are
    // moved, so rows stay whole.
    for (UINT r = 0; r < rows; ++r) copy[r] = (*column)[order[r]];
    for (UINT r = 0; r < rows; ++r) (*column)[r] = copy[r];
  }
  // The pointers were written past SetCell, so the change has to be counted here.
  CountChange();
  return true;
}

// Keeps the rows marked for removal or as a regular expression. The callback sees raw cells and no
// row number, so the positions travel in the context and the test of IsTrue is repeated.
void iPlugInData::Prune() {
  struct CONTEXT {
    int remove, regex;
  } context{Position(LC_REMOVE), Position(LC_USEREGEX)};
  RemoveRows(
      [](const WCHAR *const *texts, UINT columns, void *user) -> int {
        const CONTEXT &c = *static_cast<const CONTEXT *>(user);
        auto on = [&](int position) {
          if (position < 0 || static_cast<UINT>(position) >= columns) return false;
          const std::u16string_view v = texts[position] ? texts[position] : u"";
          return v == u"true" || v == u"1";
        };
        return !on(c.remove) && !on(c.regex);
      },
      &context);
  Sort();
}

HRESULT iPlugInData::ReadEmbedded(IQVXmlNode *element) {
  Reset();
  if (element) {
    // The walker is reference counted, so it is given up with Release and not deleted.
    auto *walker = new iWalkDataRows(*this);
    element->Walk(walker);
    walker->Release();
  }
  BuildColumnMap();
  ClearStatistics();
  SetUnchanged();
  return S_OK;
}

HRESULT iPlugInData::WriteEmbedded(IQVXmlDocument *document, IQVXmlNode *element) {
  if (!document || !element) return E_POINTER;
  for (UINT r = 0; r < RowCount(); ++r) {
    IQVXmlNode *tr = nullptr;
    if (document->CreateElement(u"tr", element, &tr) != S_OK || !tr) return E_FAIL;
    // Every column is written, empty ones too, because iWalkDataRows places cells by their order
    // alone.
    for (UINT k = 0; k < LC_COUNT; ++k) {
      IQVXmlNode *td = nullptr;
      if (document->CreateElement(u"td", tr, &td) == S_OK && td) {
        td->SetText(Named(r, k), -1);
        td->Release();
      }
    }
    tr->Release();
  }
  return S_OK;
}

HRESULT iPlugInData::ReadFile(const WCHAR *path) {
  if (!path || !*path) return E_FAIL;
  Clear();
  // The old positions belonged to the columns just cleared, and a failed load leaves the map at
  // -1.
  for (int &m : map) m = -1;
  const HRESULT hr = LoadFile(path);
  if (FAILED(hr)) {
    Clear();
    return hr;
  }
  BuildColumnMap();
  ClearStatistics();
  SetUnchanged();
  return S_OK;
}

HRESULT iPlugInData::WriteFile(const WCHAR *path) {
  if (!path || !*path) return E_FAIL;
  Table().SetSeparator(';');
  // Whatever failure code the save gives, the caller sees E_FAIL, as for an empty path.
  if (FAILED(Table().SaveFile(path, 0, u"\r\n", &AllFieldsEmpty, nullptr))) return E_FAIL;
  SetReadWhole();  // that file now holds the table as it is
  return S_OK;
}
