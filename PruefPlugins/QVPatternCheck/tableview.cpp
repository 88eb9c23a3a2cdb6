/*
 * Presents a pattern table to two kinds of view, with the column logic kept in one place.
 * ChartData turns a view's column index into a column id and answers from the table; TreeData
 * translates the tree-list interface into calls on the same ChartData. Check-box columns have no
 * editable text here and are drawn from the row's flag bits. Both drawing paths share ChartData's
 * brush, which exists only between the begin and end calls around drawing.
 */
#include "tableview.h"

namespace {

const WCHAR kEmpty[] = u"";

// The caller's cast picks the base subobject, and the pointer stored must be exactly that one. The
// reference added here belongs to the receiver.
template <class I>
HRESULT Hand(I *object, void **ppv) {
  object->AddRef();
  *ppv = object;
  return S_OK;
}

}  // namespace

void DrawCheckCell(HDC dc, HBRUSH brush, const RECT &cell, bool checked) {
  if (!dc) return;
  if (brush) {
    HGDIOBJ old = SelectObject(dc, brush);
    PatBlt(dc, cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top, PATCOPY);
    // The brush is selected out again because EndDraw deletes it, and a brush still selected into
    // a device context must not be deleted.
    SelectObject(dc, old);
  }
  const int height = GetSystemMetrics(SM_CYMENUCHECK);
  RECT box = cell;
  // For a cell from 10 to 30 and a mark 15 high, the offset is (20 - 15) / 2 = 2, so the box runs
  // from 12 to 27. In a cell lower than the mark the box extends beyond it.
  box.top = cell.top + ((cell.bottom - cell.top) - height) / 2;
  box.bottom = box.top + height;
  DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | (checked ? DFCS_CHECKED : 0));
}

// ---- ChartData ----

bool ChartData::RowChecked(unsigned column, unsigned row) const {
  // Column id 4 gives bit 0x2. Other columns give 0 and count as unchecked, and the row is
  // range-checked before it is read.
  const DWORD bit = CheckBit(ColumnId(column));
  return bit && row < table.Count() && (table.Row(row).flag & bit) != 0;
}

void ChartData::GetSize(int *columns, int *rows) {
  if (columns) *columns = static_cast<int>(table.ColumnCount());
  if (rows) *rows = static_cast<int>(table.Count());
}

int ChartData::SetText(unsigned column, unsigned row, const WCHAR *text) {
  const UINT id = ColumnId(column);
  // Only ids 0 to 2 take text; the id ~0u of an unknown column fails the same comparison.
  return id <= 2 && table.SetRowText(row, id, text) ? 1 : 0;
}

const WCHAR *ChartData::GetText(unsigned column, unsigned row) {
  const UINT id = ColumnId(column);
  return id == ~0u ? kEmpty : table.CellText(id, row);
}

int ChartData::GetCellFlags(unsigned column, unsigned) { return IsCheckColumn(column) ? 4 : 0; }

const WCHAR *ChartData::GetColumnTitle(unsigned column) {
  const UINT id = ColumnId(column);
  return id == ~0u ? kEmpty : CExpressionData::ColumnTitle(id);
}

const WCHAR *ChartData::GetRowTitle(unsigned) { return kEmpty; }

void ChartData::DrawCell(HDC dc, unsigned column, unsigned row, const RECT *rect) {
  if (!rect || !IsCheckColumn(column)) return;
  DrawCheckCell(dc, brush, *rect, RowChecked(column, row));
}

void ChartData::BeginDraw(HDC) {
  // An existing brush is kept, so repeated calls create no second one. After EndDraw the next call
  // reads the system colour afresh.
  if (!brush) brush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
}

void ChartData::EndDraw(HDC) {
  if (brush) DeleteObject(brush);
  brush = nullptr;
}

// ---- TreeData ----

HRESULT TreeData::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_ITreeListData)) return Hand(static_cast<ITreeListDataW *>(this), ppv);
  if (IsEqualGuid(riid, IID_ITreeListDataDraw)) return Hand(static_cast<ITreeListDataDraw *>(this), ppv);
  // Several bases derive from IUnknown; going through bUnk every time gives the one identity
  // pointer COM requires.
  if (IsEqualGuid(riid, IID_IUnknown)) return Hand(static_cast<bUnk *>(this), ppv);
  return E_NOINTERFACE;
}

HRESULT TreeData::GetSize(int *columns, int *items) {
  if (!columns || !items) return E_POINTER;
  chart.GetSize(columns, items);
  return S_OK;
}

HRESULT TreeData::GetColumnTitle(unsigned column, const WCHAR **text) {
  if (!text) return E_POINTER;
  *text = chart.GetColumnTitle(column);
  return S_OK;
}

HRESULT TreeData::GetText(unsigned column, unsigned item, const WCHAR **text) {
  if (!text) return E_POINTER;
  *text = chart.GetText(column, item);
  return S_OK;
}

HRESULT TreeData::SetText(unsigned column, unsigned item, const WCHAR *text) {
  if (!text) return E_POINTER;
  return chart.SetText(column, item, text) ? S_OK : E_FAIL;
}

HRESULT TreeData::GetItemInfo(unsigned column, unsigned, int *flags) {
  // The owner-draw flag goes to the same columns that DrawCell handles.
  if (!flags) return E_POINTER;
  *flags = chart.IsCheckColumn(column) ? TLIF_OWNERDRAW : 0;
  return S_OK;
}

HRESULT TreeData::DrawCell(HDC dc, unsigned column, unsigned item, const RECT *cell) {
  if (!cell) return E_POINTER;
  // The brush is the one PreDrawCell made; without it the box is drawn on an unfilled cell.
  if (chart.IsCheckColumn(column)) DrawCheckCell(dc, chart.CellBrush(), *cell, chart.RowChecked(column, item));
  return E_FAIL;  // the cells have no text of their own
}

// The view asks this hook before every cell; S_OK would tell it that the hook chose the
// cell's colour and font, which it does not, so the view keeps its own attributes. The
// brush stays until PostDrawCell or the chart's end.
HRESULT TreeData::PreDrawCell(HDC dc, unsigned, unsigned, const RECT *) {
  chart.BeginDraw(dc);
  return S_FALSE;
}

HRESULT TreeData::PostDrawCell(HDC dc, unsigned, unsigned, const RECT *) {
  chart.EndDraw(dc);
  return S_OK;
}
