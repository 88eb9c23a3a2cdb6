// The grid's default data and the bridges between data handlers and ITableDataW.
#include "grid/chartdata.h"

#include "objects/guarded.h"
#include "objects/strings.h"

namespace {
// Supplies the grid with text and titles, either from string columns in memory or through two
// adapters between vChartDataHandler and ITableDataW. ccData owns one CStrArray per column and
// keeps them at the same row count. iChartTableData turns a handler's int results into HRESULTs,
// while cTableDataHandler turns failed HRESULTs into 0, an empty size or the empty text. Column
// and row numbers are cast between signed and unsigned on the way, so the column unsigned(-1) that
// the grid passes to GetColumnInfo reaches the interface as -1.
int Signed(unsigned value) { return static_cast<int>(value); }
unsigned Unsigned(int value) { return static_cast<unsigned>(value); }
// Non-zero results collapse into S_OK, so a SetText result of 2 comes back through
// cTableDataHandler as 1.
HRESULT FromInt(int result) { return result ? S_OK : E_FAIL; }
}  // namespace

// ---- ccData ----

ccData::ccData(unsigned columnCount, unsigned rows) { SetSize(columnCount, rows); }

ccData::~ccData() {
  // The array holds plain pointers, so the columns have to be deleted one by one.
  for (UINT i = 0; i < columns.Count(); ++i) {
    columns[i]->SetSize(0);
    delete columns[i];
  }
}

void ccData::GetSize(int *columnCount, int *rows) {
  if (columnCount) *columnCount = Signed(columns.Count());
  // The first column stands for all of them. Without columns the row count is not kept: after
  // SetSize(0, 5) this answers 0 rows.
  if (rows) *rows = columns.Count() ? Signed(columns[0]->Count()) : 0;
}

int ccData::SetSize(unsigned columnCount, unsigned rows) {
  int changed = 0;
  // i is one past the index, so the unsigned counter can reach 0 without wrapping. Shrinking from
  // 5 to 3 deletes columns 4 and 3; their slots keep dead pointers until the SetSize below cuts
  // them off.
  for (UINT i = columns.Count(); i > columnCount; --i) {
    columns[i - 1]->SetSize(0);
    delete columns[i - 1];
    changed = 1;
  }
  if (columns.Count() > columnCount) columns.SetSize(columnCount);
  while (columns.Count() < columnCount) {
    columns.Add(new CStrArray);
    changed = 1;
  }
  // This also gives the columns just added their rows. A column of the right length is left alone,
  // so repeating the same size returns 0.
  for (UINT i = 0; i < columns.Count(); ++i) {
    if (columns[i]->Count() == rows) continue;
    columns[i]->SetSize(rows);
    changed = 1;
  }
  return changed;
}

int ccData::SetText(unsigned column, unsigned row, const WCHAR *text) {
  // Writing does not grow the data; a cell outside the size set by SetSize answers 0.
  if (column >= columns.Count() || row >= columns[column]->Count()) return 0;
  return columns[column]->SetAt(row, text);
}

const WCHAR *ccData::GetText(unsigned column, unsigned row) {
  if (column >= columns.Count()) return g_emptyText;
  return columns[column]->GetString(row);
}

const WCHAR *ccData::Title(unsigned index) {
  WCHAR digits[16];
  int n = 0;
  // The digits come out lowest first and are reversed below: 120 is collected as 0, 2, 1. Testing
  // after the division lets index 0 still give one digit, and a 32-bit value needs at most 10 of
  // the 16 places.
  do {
    digits[n++] = static_cast<WCHAR>(u'0' + index % 10);
    index /= 10;
  } while (index);
  for (int i = 0; i < n; ++i) title[i] = digits[n - 1 - i];
  title[n] = 0;
  // Column and row titles share this buffer, so the next title call overwrites the text; a caller
  // that needs two titles must copy the first.
  return title;
}

const WCHAR *ccData::GetColumnTitle(unsigned column) { return Title(column); }
const WCHAR *ccData::GetRowTitle(unsigned row) { return Title(row); }

// ---- a handler offered as ITableDataW ----

HRESULT iChartTableData::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (!IsEqualGuid(riid, IID_ITableDataW)) return bUnk::QueryInterface(riid, ppv);
  *ppv = static_cast<ITableDataW *>(this);
  // The pointer handed out carries its own reference, which the caller must release.
  AddRef();
  return S_OK;
}

HRESULT iChartTableData::GetSize(int *columns, int *rows) {
  if (!columns || !rows) return E_POINTER;
  if (!handler) return E_FAIL;
  return Guarded([&] {
    handler->GetSize(columns, rows);
    return S_OK;
  });
}

HRESULT iChartTableData::SetSize(int columns, int rows) {
  if (!handler) return E_FAIL;
  return Guarded([&] { return FromInt(handler->SetSize(Unsigned(columns), Unsigned(rows))); });
}

HRESULT iChartTableData::SetText(int column, int row, const WCHAR *text) {
  if (!handler) return E_FAIL;
  return Guarded([&] { return FromInt(handler->SetText(Unsigned(column), Unsigned(row), text)); });
}

const WCHAR *iChartTableData::GetText(int column, int row) {
  if (!handler) return g_emptyText;
  // A text getter has no HRESULT to report a failure with, so a null text and an exception both
  // become the empty text.
  try {
    const WCHAR *text = handler->GetText(Unsigned(column), Unsigned(row));
    return text ? text : g_emptyText;
  } catch (...) {
    return g_emptyText;
  }
}

HRESULT iChartTableData::PasteCell(int column, int row, IDataObject *data) {
  if (!handler) return E_FAIL;
  return Guarded([&] {
    // The object pointer travels as an integer; cTableDataHandler::Reserved1 casts it back, so the
    // two bridges must keep the same argument order.
    return FromInt(handler->Reserved1(Unsigned(column), Unsigned(row), reinterpret_cast<UINT_PTR>(data)));
  });
}

HRESULT iChartTableData::Reserved2(void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!handler) return E_FAIL;
  return Guarded([&] {
    *out = handler->Reserved2(0, 0, out);
    // The handler also receives out, but its return value is stored over whatever it wrote there,
    // and null counts as failure.
    return *out ? S_OK : E_FAIL;
  });
}

HRESULT iChartTableData::SetCellState(int column, int row, int state) {
  if (!handler) return E_FAIL;
  return Guarded([&] {
    handler->Reserved3(Unsigned(column), Unsigned(row), Unsigned(state));
    return S_OK;
  });
}

HRESULT iChartTableData::GetCellFlags(int column, int row, int *flags) {
  if (!flags) return E_POINTER;
  if (!handler) return E_FAIL;
  return Guarded([&] {
    *flags = handler->GetCellFlags(Unsigned(column), Unsigned(row));
    return S_OK;
  });
}

const WCHAR *iChartTableData::GetColumnTitle(int column) {
  if (!handler) return g_emptyText;
  try {
    const WCHAR *text = handler->GetColumnTitle(Unsigned(column));
    return text ? text : g_emptyText;
  } catch (...) {
    return g_emptyText;
  }
}

const WCHAR *iChartTableData::GetRowTitle(int row) {
  if (!handler) return g_emptyText;
  try {
    const WCHAR *text = handler->GetRowTitle(Unsigned(row));
    return text ? text : g_emptyText;
  } catch (...) {
    return g_emptyText;
  }
}

HRESULT iChartTableData::GetColumnInfo(int column, int kind, int *value) {
  if (!value) return E_POINTER;
  if (!handler) return E_FAIL;
  return Guarded([&] {
    *value = handler->GetColumnInfo(Unsigned(column), kind);
    return S_OK;
  });
}

HRESULT iChartTableData::DrawCell(HDC dc, const RECT *rect, int column, int row, DWORD) {
  if (!handler) return E_FAIL;
  if (!rect) return E_INVALIDARG;
  return Guarded([&] {
    // The handler's method has no state argument, so the caller's value ends here.
    handler->DrawCell(dc, Unsigned(column), Unsigned(row), rect);
    return S_OK;
  });
}

HRESULT iChartTableData::Sort(int column) {
  if (!handler) return E_FAIL;
  // No row list is passed, so the handler must accept null with a count of 0, unlike the call from
  // SortSelection, which passes the selected rows.
  return Guarded([&] { return FromInt(handler->Sort(Unsigned(column), nullptr, 0, 1, 0)); });
}

// Refused without asking the handler, whether or not one is attached.
HRESULT iChartTableData::DeleteRow(int) { return E_FAIL; }

HRESULT iChartTableData::BeginEdit(int column, int row, const RECT *rect) {
  if (!handler) return E_FAIL;
  if (!rect) return E_INVALIDARG;
  return Guarded([&] { return FromInt(handler->BeginEdit(Unsigned(column), Unsigned(row), rect)); });
}

// ---- an ITableDataW shown in a grid ----

cTableDataHandler::cTableDataHandler(ITableDataW *data) : data(data) {
  // Balanced by the Release in the destructor. Null data is allowed, and the methods below test
  // for it.
  if (data) data->AddRef();
}

cTableDataHandler::~cTableDataHandler() {
  if (data) data->Release();
}

void cTableDataHandler::GetSize(int *columns, int *rows) {
  int c = 0, r = 0;
  // A failed call may have written one of the two values, so both are reset together; -1 columns
  // with 5 rows also becomes 0 by 0. Reading into locals lets the caller pass null for either
  // output.
  if (!data || FAILED(data->GetSize(&c, &r)) || c < 0 || r < 0) c = r = 0;
  if (columns) *columns = c;
  if (rows) *rows = r;
}

int cTableDataHandler::SetSize(unsigned columns, unsigned rows) {
  return data && SUCCEEDED(data->SetSize(Signed(columns), Signed(rows)));
}

int cTableDataHandler::SetText(unsigned column, unsigned row, const WCHAR *text) {
  return data && SUCCEEDED(data->SetText(Signed(column), Signed(row), text));
}

const WCHAR *cTableDataHandler::GetText(unsigned column, unsigned row) {
  const WCHAR *text = data ? data->GetText(Signed(column), Signed(row)) : nullptr;
  return text ? text : g_emptyText;
}

int cTableDataHandler::Reserved1(UINT_PTR a, UINT_PTR b, UINT_PTR c) {
  return data && SUCCEEDED(data->PasteCell(static_cast<int>(a), static_cast<int>(b), reinterpret_cast<IDataObject *>(c)));
}

void *cTableDataHandler::Reserved2(UINT_PTR, UINT_PTR, void **out) {
  void *result = nullptr;
  // Whatever a failed call left in result is dropped.
  if (!data || FAILED(data->Reserved2(&result))) result = nullptr;
  if (out) *out = result;
  return result;
}

void cTableDataHandler::Reserved3(UINT_PTR a, UINT_PTR b, UINT_PTR c) {
  if (data) data->SetCellState(static_cast<int>(a), static_cast<int>(b), static_cast<int>(c));
}

int cTableDataHandler::GetCellFlags(unsigned column, unsigned row) {
  int flags = 0;
  // 0 has none of the CCF bits set, so after a failure the grid sees a cell without a drop button
  // that is neither read-only nor closed to editing.
  if (!data || FAILED(data->GetCellFlags(Signed(column), Signed(row), &flags))) return 0;
  return flags;
}

const WCHAR *cTableDataHandler::GetColumnTitle(unsigned column) {
  const WCHAR *text = data ? data->GetColumnTitle(Signed(column)) : nullptr;
  return text ? text : g_emptyText;
}

const WCHAR *cTableDataHandler::GetRowTitle(unsigned row) {
  const WCHAR *text = data ? data->GetRowTitle(Signed(row)) : nullptr;
  return text ? text : g_emptyText;
}

int cTableDataHandler::GetColumnInfo(unsigned index, int kind) {
  int value = 0;
  // For the grid, 0 means no header menu under CCI_HEADERMENU and no action under
  // CCI_ENTERCOMMAND.
  if (!data || FAILED(data->GetColumnInfo(Signed(index), kind, &value))) return 0;
  return value;
}

void cTableDataHandler::DrawCell(HDC dc, unsigned column, unsigned row, const RECT *rect) {
  if (data) data->DrawCell(dc, rect, Signed(column), Signed(row), 0);
}

int cTableDataHandler::Sort(unsigned column, unsigned *, unsigned, int, int) {
  // The row list is not rewritten, so SortSelection reads back the numbers it sent and the
  // selection stays at the same positions.
  return data && SUCCEEDED(data->Sort(Signed(column)));
}

int cTableDataHandler::BeginEdit(unsigned column, unsigned row, const RECT *rect) {
  return data && SUCCEEDED(data->BeginEdit(Signed(column), Signed(row), rect));
}
