// iExchangeXLS: the table, its two connections, loading, saving and the table's growth.
#include "source.h"

#include <algorithm>
#include <new>
#include <type_traits>
#include <win32/com.h>
#include <win32/file.h>
#include <win32/sync.h>
#include "automation/dispcall.h"
#include "grid/chart.h"
#include "objects/guarded.h"
#include "objects/paths.h"
#include "records.h"
#include "../QVCsvSource/filters.h"
#include "view.h"
#include "texts.h"

namespace {

// One reference to an automation object, released at the end of its scope.
class CObj {
 public:
  // Copying is ruled out because two holders of one pointer would release the same reference
  // twice.
  CObj() = default;
  CObj(const CObj &) = delete;
  CObj &operator=(const CObj &) = delete;
  ~CObj() { Reset(); }
  void Reset() {
    if (p) p->Release();
    p = nullptr;
  }
  IDispatch **Out() {
    // The old object is released and the pointer set to null before its address is handed out. One
    // CObj can thus be filled again, as Load does on its second start, and a failed call leaves
    // null instead of an old pointer.
    Reset();
    return &p;
  }
  IDispatch *Get() const { return p; }
  explicit operator bool() const { return p != nullptr; }

 private:
  IDispatch *p = nullptr;
};

// A call's object result into `out`; E_FAIL when the call gives no object.
HRESULT TakeObject(CDispCall &call, HRESULT hr, CObj &out) {
  if (FAILED(hr)) return hr;
  return VariantGetDispatch(&call.Result(), out.Out());
}

HRESULT GetObjectOf(IDispatch *object, DISPID member, CObj &out) {
  CDispCall call(object, member);
  return TakeObject(call, call.CallGet(), out);
}

HRESULT GetObjectOf(IDispatch *object, const WCHAR *member, CObj &out) {
  CDispCall call(object, member);
  return TakeObject(call, call.CallGet(), out);
}

// Sheets.Item(index), by the member's number or by its name.
HRESULT GetItem(CDispCall &call, INT index, CObj &out) {
  // Excel counts collection items from 1, so callers pass their zero-based sheet number plus one.
  call.AddInt(index);
  return TakeObject(call, call.CallGet(), out);
}

HRESULT GetItem(IDispatch *sheets, DISPID member, INT index, CObj &out) {
  CDispCall call(sheets, member);
  return GetItem(call, index, out);
}

HRESULT GetItem(IDispatch *sheets, const WCHAR *member, INT index, CObj &out) {
  CDispCall call(sheets, member);
  return GetItem(call, index, out);
}

HRESULT PutBool(IDispatch *object, DISPID member, bool value) {
  CDispCall call(object, member);
  call.AddBool(value);
  return call.Put();
}

// Workbooks.Open(Filename, UpdateLinks, ReadOnly, ten more): left-out arguments missing.
HRESULT OpenWorkbook(IDispatch *workbooks, const WCHAR *path, bool readOnly) {
  CDispCall open(workbooks, XLDISP_WORKBOOKS_OPEN);
  open.AddString(path).AddMissing();
  if (readOnly) {
    VARIANT flag;
    VariantInit(&flag);
    flag.vt = VT_BOOL;
    flag.boolVal = 1;  // the value 1, as the call has always passed it
    open.AddVariant(flag);
  } else {
    open.AddMissing();
  }
  for (int k = 3; k < 13; ++k) open.AddMissing();
  return open.Call();
}

bool FileExists(const WCHAR *path) {
  DWORD attributes = GetFileAttributesW(path);
  // A folder with a workbook's name does not count as a file.
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsOpenXmlName(const WCHAR *path) {
  String extension;
  CopyExtension(path, extension);
  const WCHAR *a = extension.Text();
  const WCHAR *b = XlsText(IDS_XLS_EXTENSION_X);
  auto lower = [](WCHAR c) { return c >= u'A' && c <= u'Z' ? WCHAR(c - u'A' + u'a') : c; };
  // The loop ends at the first text that runs out, so the final comparison is true only when both
  // end together. Case is ignored for A to Z alone. Save takes the row limit and WriteSheet the
  // file format from this answer, so the two agree.
  for (; *a && *b; ++a, ++b)
    if (lower(*a) != lower(*b)) return false;
  return *a == *b;
}

void QuitApplication(IDispatch *application) {
  if (!application) return;
  CDispCall quit(application, XLDISP_QUIT);
  quit.Call();
}

HRESULT StartExcel(IDispatch **application) { return StartAutomationServer(u"Excel.Application", application); }

PFN_START_SPREADSHEET g_starter = &StartExcel;

HRESULT StartSpreadsheet(IDispatch **application) {
  HRESULT hr = g_starter(application);
  // A starter may fail and still leave an object behind. It is released here, so callers find null
  // after every failure.
  if (FAILED(hr) && *application) {
    (*application)->Release();
    *application = nullptr;
  }
  return hr;
}

}  // namespace

// Null puts the normal Excel start back.
void SetSpreadsheetStarter(PFN_START_SPREADSHEET starter) { g_starter = starter ? starter : &StartExcel; }

MessageMap iExchangeXLS::map_{};
MessageMapEntry iExchangeXLS::entries_[1] = {
    MapEntry(iExchangeXLS::kUpdatePageMessage, &iExchangeXLS::OnUpdatePage),
};

iExchangeXLS::iExchangeXLS() : biPropertyPage(u"exxls") {
  LinkMessageMap(map_, entries_);
  // The mutex starts unowned. If it cannot be created, Lock and Unlock do nothing.
  mutex = CreateMutexW(nullptr, FALSE, nullptr);
}

iExchangeXLS::~iExchangeXLS() {
  // Unsaved changes are written first, because ClearTable below empties the rows and both
  // connections that the save needs.
  if (!IsUnchanged()) SaveLoaded();
  FullStop();
  // A grid window that lives on would read a table that is gone.
  if (grid) {
    if (grid->hwnd && IsWindow(grid->hwnd)) DestroyWindow(grid->hwnd);
    grid->SetDataHandler(nullptr);
    delete grid;
    grid = nullptr;
  }
  ClearTable();
  if (view) {
    // Others may still hold the view after this Release, so it is detached from the source before
    // the source goes away.
    view->Detach();
    view->Release();
    view = nullptr;
  }
  // Scripts that still hold a side object read empty texts from now on.
  if (rowObject) {
    rowObject->Forget();
    rowObject->Release();
    rowObject = nullptr;
  }
  if (factory) factory->Release();
  factory = nullptr;
  if (mutex) CloseHandle(mutex);
  mutex = nullptr;
}

void iExchangeXLS::Lock() const {
  // A Win32 mutex lets the thread that owns it wait again without blocking. Methods here depend on
  // that: Load holds the lock while it calls ClearTable, which takes it once more. Each wait needs
  // its own ReleaseMutex.
  if (mutex) WaitForSingleObject(mutex, INFINITE);
}

void iExchangeXLS::Unlock() const {
  if (mutex) ReleaseMutex(mutex);
}

// This only raises a flag and leaves the table alone. The reload happens later in ReloadIfStale,
// under the lock, for example when FindRows starts.
void iExchangeXLS::OnFileChanged(const std::u16string &) { stale = true; }

// A connection edited but not yet loaded counts as a change too, even when no cell was touched.
bool iExchangeXLS::IsUnchanged() const { return edited.Equals(loaded) && !(flags & kModified); }

void iExchangeXLS::SetModified(bool on) {
  if (on) flags |= kModified;
  else flags &= ~kModified;
}

const WCHAR *iExchangeXLS::Cell(UINT column, UINT row) const {
  // A place outside the table reads as empty text, so callers need no range check and no null
  // test.
  if (column >= columns.size() || row >= columns[column].size()) return u"";
  return columns[column][row];
}

HRESULT iExchangeXLS::SetCell(UINT column, UINT row, const WCHAR *text) {
  if (!text) return E_POINTER;
  CLock lock(this);
  if (column >= columns.size() || row >= columns[column].size()) return E_INVALIDARG;
  // Writing the same text again changes nothing: the row is not flagged for the next save, and
  // S_FALSE tells the caller so.
  if (std::u16string_view(columns[column][row]) == std::u16string_view(text)) return S_FALSE;
  const WCHAR *pooled = pool.Add(text);
  if (!pooled) return E_OUTOFMEMORY;
  // The cell gets a new pointer and the old text is not altered in place, because other cells may
  // point to the same pooled text, as the rows copied by SplitTerms do.
  columns[column][row] = pooled;
  if (row < rowFlags.size()) rowFlags[row] |= kRowChanged;
  SetModified(true);
  return S_OK;
}

// Cells, sheet names and pending rows are pointers to pooled texts, so they all go before the pool
// is cleared. A new member that keeps pooled pointers has to be emptied here as well.
void iExchangeXLS::FreeTable() {
  sortIndex.clear();
  sortColumn = -1;
  columns.clear();
  rowFlags.clear();
  sheetNames.clear();
  pending.clear();
  pool.Clear(false);
  empty = pool.Add(u"");  // the pool forgets its empty text when cleared
}

HRESULT iExchangeXLS::ClearTable() {
  CLock lock(this);
  // The file watch ends together with the table. Load starts it again only after a complete read.
  FullStop();
  FreeTable();
  edited.Clear();
  loaded.Clear();
  SetModified(false);
  stale = false;
  return S_OK;
}

HRESULT iExchangeXLS::Load(const WCHAR *text) {
  CConnectXLS connection;
  connection.Parse(text ? text : u"");
  return Load(connection);
}

HRESULT iExchangeXLS::Load(CConnectURI &connection) {
  CLock lock(this);
  // The loaded flag falls before the first check. A load that fails early thus keeps the old
  // cells, but ReloadIfStale no longer acts on them.
  flags &= ~kLoaded;
  const WCHAR *path = connection.GetMainText();
  if (!IsWorkbookName(path)) return E_FAIL;
  if (!FileExists(path)) {
    SetError(XlsText(IDS_XLS_FILE_NOT_FOUND));
    return E_FAIL;
  }
  CObj application;
  HRESULT hr = StartSpreadsheet(application.Out());
  // This thread has not initialized COM yet. It is initialized once and the start tried a second
  // time; any other failure is final.
  if (hr == CO_E_NOTINITIALIZED) {
    initCount.Initialize(COINIT_MULTITHREADED);
    hr = StartSpreadsheet(application.Out());
  }
  if (FAILED(hr) || !application) {
    SetError(u"Cannot instantiate excel application");
    return E_FAIL;
  }
  // The path goes through the copies: `connection` may be one of the two cleared here.
  CConnectXLS copy(connection);
  // From here on the old table is gone. If the read below fails, the new connection stays in both
  // copies, but the table is not marked as loaded.
  ClearTable();
  loaded.Copy(copy);
  edited.Copy(copy);
  bool complete = false;
  hr = ReadSheet(application.Get(), &complete);
  // Excel is told to quit even after a failed read, or its process could stay behind. The workbook
  // and sheet references were local to ReadSheet and are already released.
  QuitApplication(application.Get());
  application.Reset();
  if (FAILED(hr) || !complete) return E_FAIL;
  const WCHAR *separator = loaded.Separator();
  if (separator[0]) {
    // The header row and the rows above the first record hold no terms: they keep their texts.
    SplitTerms(separator, loaded.SourceColumn(), FirstRow(), loaded.GetHeaderRow());
    // This second pass also sees the rows the first one appended. With separator ";" and different
    // columns, a row "a;b" / "x;y" first becomes a / "x;y" and b / "x;y", then a / x, b / x, a / y
    // and b / y.
    SplitTerms(separator, loaded.TargetColumn(), FirstRow(), loaded.GetHeaderRow());
  }
  RefreshView();
  RefreshGrid();
  flags |= kLoaded;
  Watch(loaded.GetMainText(), 30);
  return S_OK;
}

HRESULT iExchangeXLS::ReloadIfStale() {
  CLock lock(this);
  // A table with unsaved changes is not replaced by the file's new content. The stale flag stays
  // up in that case, so the question comes back on a later call.
  if (!stale.load() || (flags & kModified) || !(flags & kLoaded)) return S_FALSE;
  stale = false;
  // Load clears `loaded` on its way, so it is given a copy.
  CConnectXLS connection(static_cast<CConnectURI &>(loaded));
  return Load(connection);
}

HRESULT iExchangeXLS::ReadSheet(IDispatch *application, bool *complete) {
  *complete = false;
  HRESULT hr = PutBool(application, XLDISP_DISPLAY_ALERTS, false);
  if (FAILED(hr)) return hr;
  CObj workbooks;
  if (FAILED(hr = GetObjectOf(application, XLDISP_WORKBOOKS, workbooks))) return hr;
  if (FAILED(hr = OpenWorkbook(workbooks.Get(), loaded.GetMainText(), true))) return hr;

  // The sheet names, by name.
  CObj workbook, sheets;
  if (FAILED(hr = GetObjectOf(application, u"ActiveWorkbook", workbook))) return hr;
  if (FAILED(hr = GetObjectOf(workbook.Get(), u"Sheets", sheets))) return hr;
  INT count = 0;
  {
    CDispCall countCall(sheets.Get(), u"Count");
    if (FAILED(hr = countCall.CallInt(&count))) return hr;
  }
  if (count < 0) count = 0;
  // Every sheet gets an entry first, so a sheet whose name cannot be read keeps an empty text and
  // the later names stay at their own index.
  sheetNames.assign(size_t(count), Empty());
  for (INT i = 0; i < count; ++i) {
    CObj item;
    if (FAILED(GetItem(sheets.Get(), u"Item", i + 1, item))) continue;
    CDispCall name(item.Get(), u"Name");
    String text;
    if (SUCCEEDED(name.CallString(text))) sheetNames[size_t(i)] = pool.Add(text.Text());
  }

  // The sheet: by its index when there is such a sheet, else the active one.
  CObj active, sheet;
  if (FAILED(hr = GetObjectOf(application, XLDISP_ACTIVE_WORKBOOK, active))) return hr;
  int s = loaded.GetSheet();
  if (s >= 0 && s < count) {
    CObj chosen;
    if (FAILED(hr = GetObjectOf(active.Get(), XLDISP_SHEETS, chosen))) return hr;
    if (FAILED(hr = GetItem(chosen.Get(), XLDISP_SHEETS_ITEM, s + 1, sheet))) return hr;
  } else if (FAILED(hr = GetObjectOf(active.Get(), XLDISP_ACTIVE_SHEET, sheet))) {
    return hr;
  }

  CObj range;
  if (FAILED(hr = GetObjectOf(sheet.Get(), XLDISP_USED_RANGE, range))) return hr;
  // Where the range starts: changed cells are written back there.
  originRow = originColumn = 1;
  {
    CDispCall row(range.Get(), u"Row"), column(range.Get(), u"Column");
    INT r = 1, c = 1;
    // The used range need not start at A1. If it starts at B3, originRow is 3 and originColumn is
    // 2, and WriteSheet puts the table's cell (0, 0) back at row 3, column 2. A failed call keeps
    // 1.
    if (SUCCEEDED(row.CallInt(&r)) && r >= 1) originRow = r;
    if (SUCCEEDED(column.CallInt(&c)) && c >= 1) originColumn = c;
  }
  CDispCall value(range.Get(), XLDISP_VALUE);
  if (FAILED(hr = value.CallGet())) return hr;
  const VARIANT &cells = value.Result();
  // Any value other than a two-dimensional array of variants leaves the table without columns, and
  // the read still counts as complete.
  if (cells.vt == (VT_ARRAY | VT_VARIANT) && cells.parray && SafeArrayGetDim(cells.parray) == 2) {
    SAFEARRAY *array = cells.parray;
    LONG rowLow = 0, rowHigh = -1, columnLow = 0, columnHigh = -1;
    SafeArrayGetLBound(array, 1, &rowLow);
    SafeArrayGetUBound(array, 1, &rowHigh);
    SafeArrayGetLBound(array, 2, &columnLow);
    SafeArrayGetUBound(array, 2, &columnHigh);
    // Both bounds are inclusive: 1 to 3 makes 3 rows. The starting values 0 and -1 give 0, so a
    // bound that cannot be read leads to no table. The wider type keeps the subtraction from
    // overflowing.
    LONGLONG rows = LONGLONG(rowHigh) - rowLow + 1, cols = LONGLONG(columnHigh) - columnLow + 1;
    if (rows > 0 && cols > 0) {
      columns.assign(size_t(cols), std::vector<const WCHAR *>(size_t(rows), Empty()));
      rowFlags.assign(size_t(rows), 0);
      for (LONGLONG c = 0; c < cols; ++c) {
        for (LONGLONG r = 0; r < rows; ++r) {
          // Dimension 1 of the array is the row and dimension 2 the column, while the table is
          // stored column by column.
          LONG indices[2] = {LONG(rowLow + r), LONG(columnLow + c)};
          VARIANT element, text;
          VariantInit(&element);
          VariantInit(&text);
          // An element that cannot be read or turned into text keeps the empty text it was given
          // above; one bad cell does not end the load.
          if (SUCCEEDED(SafeArrayGetElement(array, indices, &element)) &&
              SUCCEEDED(VariantChangeType(&text, &element, VARIANT_NOVALUEPROP, VT_BSTR)) && text.vt == VT_BSTR) {
            const WCHAR *pooled = pool.AddN(text.bstrVal, int(SysStringLen(text.bstrVal)));
            if (pooled) columns[size_t(c)][size_t(r)] = pooled;
          }
          VariantClear(&text);
          VariantClear(&element);
        }
      }
    }
  }
  // This drops the modified and new-workbook flags of the former table. Load sets kLoaded
  // afterwards, once the terms are split.
  flags = 0;
  // With Saved set, Excel has no reason to ask about changes when it is told to quit. The result
  // does not matter to the read.
  PutBool(active.Get(), XLDISP_SAVED, true);
  *complete = true;
  return S_OK;
}

HRESULT iExchangeXLS::Save() { return Guarded([&] { return SaveLoaded(); }); }

HRESULT iExchangeXLS::SaveLoaded() {
  // A copy is passed so that the save does not work on the member itself.
  CConnectXLS connection(static_cast<CConnectURI &>(loaded));
  return Save(connection);
}

HRESULT iExchangeXLS::Save(CConnectXLS &connection) {
  CLock lock(this);
  // A nonzero saveMode also ends here, with S_OK and nothing written.
  if (IsUnchanged() || saveMode != 0) return S_OK;
  // The watch is stopped for the time of the write. Each return below starts it again if it was
  // running, and a new early return has to do the same.
  bool watching = Running();
  FullStop();
  // Pending rows must be in the table before the row check and the write, because both look only
  // at rowFlags.
  CommitPending();
  std::u16string path = connection.GetMainText();
  // The sheet of the workbook's format holds the changed rows, or nothing is written.
  const ULONG sheetRows = IsOpenXmlName(path.c_str()) ? kSheetRowsXlsx : kSheetRowsXls;
  const LONG rowBase = (flags & kNewWorkbook) ? 1 : originRow;
  // The search runs from the last row upwards and stops at the first changed one, since no other
  // changed row can lie lower in the sheet. Row index 9 with rowBase 3 is sheet row 12.
  for (size_t r = rowFlags.size(); r-- > 0;) {
    if (!(rowFlags[r] & kRowChanged)) continue;
    if (ULONGLONG(r) + ULONGLONG(rowBase) > sheetRows) {
      SetError(u"The changed rows reach past the last row of the workbook's sheet");
      if (watching) Watch(path.c_str(), 30);
      return E_FAIL;
    }
    break;
  }
  CObj application;
  if (FAILED(StartSpreadsheet(application.Out())) || !application) {
    if (watching) Watch(path.c_str(), 30);
    return E_FAIL;
  }
  HRESULT hr = WriteSheet(application.Get(), connection);
  QuitApplication(application.Get());
  application.Reset();
  if (FAILED(hr)) {
    if (watching) Watch(path.c_str(), 30);
    return E_FAIL;
  }
  // Only a written workbook loses the changed and new bits of its rows.
  for (BYTE &flag : rowFlags) flag &= BYTE(~(kRowChanged | kRowNew));
  // The workbook exists now: a later save opens it instead of making another one.
  flags &= ~kNewWorkbook;
  SetModified(false);
  if (watching) Watch(path.c_str(), 30);
  return S_OK;
}

HRESULT iExchangeXLS::WriteSheet(IDispatch *application, CConnectXLS &connection) {
  // With alerts off, Excel replaces an existing file at SaveAs without asking, and no dialog can
  // hold up the call.
  HRESULT hr = PutBool(application, XLDISP_DISPLAY_ALERTS, false);
  if (FAILED(hr)) return hr;
  CObj workbooks;
  if (FAILED(hr = GetObjectOf(application, XLDISP_WORKBOOKS, workbooks))) return hr;
  const WCHAR *path = connection.GetMainText();
  if (flags & kNewWorkbook) {
    CDispCall add(workbooks.Get(), XLDISP_WORKBOOKS_ADD);
    add.AddMissing();
    if (FAILED(hr = add.Call())) return hr;
  } else if (FAILED(hr = OpenWorkbook(workbooks.Get(), path, false))) {
    return hr;
  }
  CObj workbook, sheets, sheet;
  if (FAILED(hr = GetObjectOf(application, XLDISP_ACTIVE_WORKBOOK, workbook))) return hr;
  if (FAILED(hr = GetObjectOf(workbook.Get(), XLDISP_SHEETS, sheets))) return hr;
  INT count = 0;
  {
    CDispCall countCall(sheets.Get(), XLDISP_SHEETS_COUNT);
    if (FAILED(hr = countCall.CallInt(&count))) return hr;
  }
  int s = connection.GetSheet();
  if (s >= 0 && s < count) {
    if (FAILED(hr = GetItem(sheets.Get(), XLDISP_SHEETS_ITEM, s + 1, sheet))) return hr;
  } else if (FAILED(hr = GetObjectOf(workbook.Get(), XLDISP_ACTIVE_SHEET, sheet))) {
    return hr;
  }
  // A new workbook is filled from A1; an opened one from the place where its used range began when
  // it was read.
  LONG rowBase = (flags & kNewWorkbook) ? 1 : originRow, columnBase = (flags & kNewWorkbook) ? 1 : originColumn;
  for (size_t c = 0; c < columns.size(); ++c) {
    for (size_t r = 0; r < columns[c].size(); ++r) {
      // The flag belongs to the whole row, so one changed cell has all cells of its row written
      // again, as text. Unchanged rows are left as they are in the workbook.
      if (r >= rowFlags.size() || !(rowFlags[r] & kRowChanged)) continue;
      CObj cell;
      if (FAILED(hr = GetSheetCells(sheet.Get(), INT(LONG(r) + rowBase), INT(LONG(c) + columnBase), cell.Out()))) return hr;
      CDispCall value(cell.Get(), u"Value");
      value.AddString(columns[c][r]);
      if (FAILED(hr = value.Put())) return hr;
    }
  }
  CDispCall saveAs(workbook.Get(), u"SaveAs");
  saveAs.AddString(path).AddInt(IsOpenXmlName(path) ? XLFORMAT_OPENXML_WORKBOOK : XLFORMAT_WORKBOOK_NORMAL);
  return saveAs.Call();
}

HRESULT iExchangeXLS::PrepareNewWorkbook(const WCHAR *text) {
  if (!text || !text[0]) return E_FAIL;
  CLock lock(this);
  edited.Parse(text);
  const WCHAR *path = edited.GetMainText();
  // Only a path with a workbook name and no file behind it starts a new workbook. In the other
  // case just the edited connection has changed.
  if (!FileExists(path) && IsWorkbookName(path)) {
    edited.SetHeaderRow(0);
    edited.SetFirstRow(1);
    loaded.Copy(edited);
    flags &= ~kLoaded;
    // Nothing is written yet. The modified flag makes Save go on, and kNewWorkbook makes
    // WriteSheet add a workbook instead of opening one.
    flags |= kModified | kNewWorkbook;
    originRow = originColumn = 1;
    RefreshGrid();
  }
  TellSiteChanged();
  return S_OK;
}

// Splits each cell of the column at its first separator: the head stays and the tail goes into a
// copy of the row at the table's end. With ";" the cell "a;b;c" becomes "a" and a new row with
// "b;c".
void iExchangeXLS::SplitTerms(const WCHAR *separator, int column, size_t firstRow, int headerRow) {
  if (!separator || !separator[0] || column < 0 || size_t(column) >= columns.size()) return;
  std::u16string_view sep(separator);
  // The count is taken before anything is appended, so this pass does not split its own new rows.
  size_t rows = RowCount();
  std::vector<std::vector<const WCHAR *>> side;  // appended rows, row by row
  std::vector<const WCHAR *> &target = columns[size_t(column)];
  for (size_t i = firstRow; i < rows; ++i) {
    if (headerRow >= 0 && size_t(headerRow) == i) continue;
    std::u16string_view cell(target[i]);
    size_t at = cell.find(sep);
    if (at == std::u16string_view::npos) continue;
    std::u16string_view headText = cell.substr(0, at), tailText = cell.substr(at + sep.size());
    const WCHAR *head = pool.AddN(headText.data(), int(headText.size()));
    const WCHAR *tail = pool.AddN(tailText.data(), int(tailText.size()));
    if (!head || !tail) continue;
    if (!headText.empty() && !tailText.empty()) {
      std::vector<const WCHAR *> copy(columns.size());
      for (size_t c = 0; c < columns.size(); ++c) copy[c] = columns[c][i];
      copy[size_t(column)] = tail;
      side.push_back(std::move(copy));
      // Only when both sides hold text does a row get added. "a;" just becomes "a" and ";b"
      // becomes "b", while a cell with nothing but the separator stays as it is.
      target[i] = head;
    } else if (!headText.empty()) {
      target[i] = head;
    } else if (!tailText.empty()) {
      target[i] = tail;
    }
  }
  for (auto &row : side) {
    for (size_t c = 0; c < columns.size(); ++c) columns[c].push_back(row[c]);
    // Rows made by splitting start without the changed flag, so loading alone gives Save nothing
    // to write.
    rowFlags.push_back(0);
  }
}

UINT iExchangeXLS::SetRowCount(UINT n) {
  if (n == RowCount() && rowFlags.size() == n) return n;
  for (auto &column : columns) column.resize(n, Empty());
  size_t old = rowFlags.size();
  rowFlags.resize(n, 0);
  // Added rows are flagged as changed, which is what makes WriteSheet write them. Rows that were
  // there before keep their flags.
  for (size_t r = old; r < n; ++r) rowFlags[r] = kRowChanged | kRowNew;
  return n;
}

UINT iExchangeXLS::SetColumnCount(UINT n) {
  if (n == columns.size()) return n;
  if (n < columns.size()) columns.resize(n);
  else columns.resize(n, std::vector<const WCHAR *>(rowFlags.size(), Empty()));
  return n;
}

// The fallback title is built in the shared label buffer, so the next fallback overwrites it.
// Callers that need it longer must copy it.
const WCHAR *iExchangeXLS::ColumnTitle(UINT column, int headerRow) {
  if (column < columns.size() && headerRow >= 0 && size_t(headerRow) < columns[column].size()) {
    const WCHAR *text = columns[column][size_t(headerRow)];
    if (text && text[0]) return text;
  }
  UINT i = column, k = 0;
  do {
    label[k++] = WCHAR(u'A' + i % 26);
    i /= 26;
  } while (i && k + 1 < sizeof(label) / sizeof(label[0]));
  label[k] = 0;
  return label;
}

const WCHAR *iExchangeXLS::GetColumnTitle(UINT column) { return ColumnTitle(column, loaded.GetHeaderRow()); }
const WCHAR *iExchangeXLS::GetEditedColumnTitle(UINT column) { return ColumnTitle(column, edited.GetHeaderRow()); }

// Moves the pending rows to the table's end in their order: with 10 rows and 2 pending, they
// become rows 10 and 11. The callers here hold the lock already.
void iExchangeXLS::CommitPending() {
  if (pending.empty()) return;
  size_t r = RowCount(), e = pending.size();
  SetRowCount(UINT(r + e));
  for (size_t i = 0; i < e; ++i)
    for (size_t c = 0; c < columns.size() && c < pending[i].size(); ++c) columns[c][r + i] = pending[i][c];
  pending.clear();
  sortColumn = -1;
  SetModified(true);
  RefreshGrid();
}

void iExchangeXLS::AppendPending(const WCHAR *const *values, UINT n) {
  CLock lock(this);
  // The entry has one text for each column: missing or null values become empty, and values past
  // the last column are dropped.
  std::vector<const WCHAR *> entry(columns.size(), Empty());
  for (UINT k = 0; k < n && k < entry.size(); ++k) {
    const WCHAR *pooled = values && values[k] ? pool.Add(values[k]) : Empty();
    entry[k] = pooled ? pooled : Empty();
  }
  pending.push_back(std::move(entry));
  // With no valid sort column the next FindRows has to sort, and SortByColumn commits the pending
  // rows first. That is how a record just appended can be found.
  sortColumn = -1;
  SetModified(true);
}

// Positions count from the first data row. With FirstRow 1 and sortIndex {0, 3, 1, 2}, position 0
// is entry 1 and so table row 3. An index whose length no longer fits is ignored and the table's
// own order holds.
UINT iExchangeXLS::TableRowOf(UINT column, UINT position) const {
  UINT row = position + FirstRow();
  if (column < columns.size() && sortIndex.size() == columns[column].size() && row < sortIndex.size())
    return sortIndex[row];
  return row;
}

HRESULT iExchangeXLS::GetSize(int *columnCount, int *rows) {
  if (!columnCount || !rows) return E_POINTER;
  CLock lock(this);
  *columnCount = int(ColumnCount());
  *rows = int(DataRowCount());
  return S_OK;
}

const WCHAR *iExchangeXLS::GetText(int column, int position) {
  if (column < 0 || position < 0) return u"";
  CLock lock(this);
  return Cell(UINT(column), TableRowOf(UINT(column), UINT(position)));
}

HRESULT iExchangeXLS::SetText(int column, int position, const WCHAR *text) {
  if (!text) return E_POINTER;
  CLock lock(this);
  if (column < 0 || position < 0 || size_t(column) >= columns.size() ||
      size_t(position) + FirstRow() >= columns[size_t(column)].size())
    return E_INVALIDARG;
  return SetCell(UINT(column), TableRowOf(UINT(column), UINT(position)), text);
}

void iExchangeXLS::SortByColumn(int column) {
  CLock lock(this);
  // The commit has to come before the test below, because it resets sortColumn when rows were
  // added, and an old sort must not pass as current.
  CommitPending();
  if (column == sortColumn && column >= 0) return;
  if (column < 0 || size_t(column) >= columns.size()) {
    sortColumn = -1;
    return;
  }
  const std::vector<const WCHAR *> &cells = columns[size_t(column)];
  sortIndex.resize(cells.size());
  // The index starts as the table's order, and the entries above the first data row keep it, since
  // sorting begins after them.
  for (UINT k = 0; k < sortIndex.size(); ++k) sortIndex[k] = k;
  size_t from = std::min<size_t>(FirstRow(), cells.size());
  // Texts are compared by character code, not by language or number: "B" comes before "a" and "10"
  // before "9". The stable sort keeps equal texts in table order.
  std::stable_sort(sortIndex.begin() + std::ptrdiff_t(from), sortIndex.end(), [&](UINT a, UINT b) {
    return std::u16string_view(cells[a]) < std::u16string_view(cells[b]);
  });
  sortColumn = column;
}

HRESULT iExchangeXLS::FindRows(int column, const WCHAR *text, int (*match)(const WCHAR *, const WCHAR *, void *),
                               void *user, std::vector<UINT> &rows) {
  rows.clear();
  CLock lock(this);
  ReloadIfStale();
  if (column < 0 || size_t(column) >= columns.size()) return E_INVALIDARG;
  const std::vector<const WCHAR *> &cells = columns[size_t(column)];
  if (column != sortColumn || sortIndex.size() != cells.size()) {
    sortColumn = -1;  // rows came or went since the sort
    SortByColumn(column);
  }
  if (sortIndex.size() != cells.size()) return S_FALSE;
  std::u16string_view wanted(text ? text : u"");
  auto from = sortIndex.begin() + std::ptrdiff_t(std::min<size_t>(FirstRow(), cells.size()));
  // The binary search is right only with the same order as in SortByColumn; change both together.
  // It compares a row with the text and the text with a row, so the lambda looks at the type to
  // see which side is the row number.
  auto range = std::equal_range(from, sortIndex.end(), wanted, [&](const auto &a, const auto &b) {
    if constexpr (std::is_same_v<std::decay_t<decltype(a)>, UINT>) return std::u16string_view(cells[a]) < b;
    else return a < std::u16string_view(cells[b]);
  });
  for (auto it = range.first; it != range.second; ++it) {
    // The callback can only shorten the run of equal texts: its first nonzero answer ends the
    // search, and the rows after it are not asked about.
    if (match && match(cells[*it], text ? text : u"", user)) break;
    rows.push_back(*it);
  }
  return rows.empty() ? S_FALSE : S_OK;
}

// Works only on a new workbook. A column that already has this title is returned instead of a
// second one.
HRESULT iExchangeXLS::AddColumn(const WCHAR *name, LONG *index) {
  CLock lock(this);
  if (index) *index = -1;
  CommitPending();
  if (!(flags & kNewWorkbook) || !name) return E_FAIL;
  UINT first = UINT(std::max(0, loaded.GetFirstRow()));
  // The rows above the first record must exist before the title can be stored. After
  // PrepareNewWorkbook the first row is 1, so row 0 is made and takes the titles.
  SetRowCount(std::max(RowCount(), first));
  for (UINT c = 0; c < ColumnCount(); ++c) {
    if (std::u16string_view(GetColumnTitle(c)) == std::u16string_view(name)) {
      if (index) *index = LONG(c);
      return S_OK;
    }
  }
  UINT added = SetColumnCount(ColumnCount() + 1) - 1;
  if (RowCount() == 0 || rowFlags.empty()) SetRowCount(first);
  int header = loaded.GetHeaderRow();
  if (header >= 0 && size_t(header) < columns[added].size()) {
    const WCHAR *pooled = pool.Add(name);
    if (!pooled) return E_OUTOFMEMORY;
    columns[added][size_t(header)] = pooled;
    if (size_t(header) < rowFlags.size()) rowFlags[size_t(header)] |= kRowChanged;
    if (index) *index = LONG(added);
    return S_OK;
  }
  return E_FAIL;
}

HRESULT iExchangeXLS::SetRecordCount(ULONG n) {
  CLock lock(this);
  // The count covers records only, so the rows above them are added: 5 records with first row 1
  // make 6 table rows.
  SetRowCount(UINT(n + ULONG(std::max(0, loaded.GetFirstRow()))));
  return S_OK;
}

HRESULT iExchangeXLS::FindRecord(LONG column, const WCHAR *text, PFN_RECORD_MATCH match, void *user,
                                 IRecordSetQV **records) {
  if (!records) return E_POINTER;
  *records = nullptr;
  std::vector<UINT> rows;
  HRESULT hr = FindRows(int(column), text, match, user, rows);
  // Without a match the answer is S_FALSE and the set stays null, so callers must test for S_OK
  // and not just for success.
  if (hr != S_OK) return hr;
  auto *set = new (std::nothrow) iRecordSetXLS(this, std::move(rows));
  if (!set) return E_OUTOFMEMORY;
  *records = set;
  return S_OK;
}

HRESULT iExchangeXLS::NewRecord(IRecordQV **record) {
  if (!record) return E_POINTER;
  *record = nullptr;
  auto *made = new (std::nothrow) iRecordXLS;
  if (!made) return E_OUTOFMEMORY;
  // Row -1 is no table row: the record gets one empty value for each column, ready to be filled
  // and passed to UpdateRecord.
  made->Bind(this, -1);
  *record = made;
  return S_OK;
}

HRESULT iExchangeXLS::UpdateRecord(IRecordQV *record) {
  iRecordXLS *own = iRecordXLS::Own(record);
  if (!own) return E_INVALIDARG;
  CLock lock(this);
  std::vector<const WCHAR *> values(own->ValueCount());
  for (UINT k = 0; k < values.size(); ++k) values[k] = own->Value(k);
  // The values are always added as a new row, even if the record was read from an existing one.
  // AppendPending pools its own copies, so the record may change or go away afterwards.
  AppendPending(values.data(), UINT(values.size()));
  return S_OK;  // the record was appended
}
