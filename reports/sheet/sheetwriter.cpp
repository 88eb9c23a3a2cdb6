// The workbook writer: the sheets' blocks as late-bound calls on the application object.
#include "sheetwriter.h"

#include <atomic>
#include <ctime>
#include <string>
#include <string_view>
#include <interfaces/importfilter.h>
#include <interfaces/plugin.h>
#include <interfaces/projectfiles.h>
#include <win32/com.h>
#include <win32/error.h>
#include <win32/file.h>
#include <win32/nls.h>
#include <win32/sysmetrics.h>
#include <win32/systime.h>
#include "automation/automate.h"
#include "automation/comcreator.h"
#include "automation/dispcall.h"
#include "lang/multilang.h"
#include "objects/strings.h"
#include "objects/unk.h"
#include "reports/reportclient.h"
#include "reports/reporttext.h"
#include "sheettexts.h"

namespace {

// Drives Excel by late-bound calls to turn the filled tables into a workbook and save it.
// WriteWorkbook creates the application, keeps it in app while it works, prepares the sheets, then
// selects, formats and fills them in turn before saving and quitting. Cells are addressed through
// app, not through a sheet, so the right sheet must be selected before a block is written. The
// blocks share pos: they start at pos.row and most move it on for the next one, and NewSheet
// resets it. A cell or range that cannot be fetched is passed over, leaving a gap without ending
// the report.
enum : INT {
  kWhite = 2, kYellow = 6, kDarkRed = 9, kGreen = 10, kAlignTop = -4160, kDouble = -4119, kThick = 4,
  kNormalWorkbook = -4143,
};

// A property of an object put as a number or a text; the sub-object's property when sub
// is given ("Font"."Size").
void PutInt(IDispatch *object, const WCHAR *sub, const WCHAR *property, INT value) {
  // Callers pass the result of Cell, Range or Item unchecked, so a null object has to be accepted
  // here and simply does nothing.
  if (!object) return;
  if (!sub) {
    CDispProperty(object, property).PutInt(value);
    return;
  }
  // Two steps are needed because the property belongs to the sub-object: holder stands for "Font"
  // of the object, and target is then bound to "Size" of that font.
  CDispProperty holder(object, sub);
  CDispProperty target;
  holder.GetObject(target, property);
  target.PutInt(value);
}
void PutString(IDispatch *object, const WCHAR *sub, const WCHAR *property, const WCHAR *text) {
  if (!object) return;
  if (!sub) {
    CDispProperty(object, property).PutString(text);
    return;
  }
  CDispProperty holder(object, sub);
  CDispProperty target;
  holder.GetObject(target, property);
  target.PutString(text);
}
// A method of an object's property ("Columns"."AutoFit"()).
void CallSub(IDispatch *object, const WCHAR *sub, const WCHAR *method) {
  if (!object) return;
  CDispProperty holder(object, sub);
  IDispatch *child = holder.GetDispatch();
  if (!child) return;
  CDispCall(child, method).Call();
}
// A numbered item of an object's collection ("Sheets"(k)), with a reference; null when it
// cannot be fetched.
IDispatch *Item(IDispatch *object, const WCHAR *member, INT k) {
  if (!object) return nullptr;
  CDispCall call(object, member);
  call.AddInt(k);
  IDispatch *out = nullptr;
  // Both the call and the conversion of its result must succeed; the end of a collection shows up
  // here as a failed call, which PrepareWorkbook uses to stop its loop.
  if (FAILED(call.CallGet()) || FAILED(VariantGetDispatch(&call.Result(), &out))) return nullptr;
  return out;
}

void Release(IDispatch *object) {
  if (object) object->Release();
}

std::u16string Decimal(long long n) {
  // The longest value, the smallest 64-bit number, takes 20 characters with its sign, so 32 leave
  // room for the terminator.
  WCHAR text[32];
  WcsFormat(text, 32, u"%lld", n);
  return text;
}

}  // namespace

namespace {
// Bit 1: the check was made; bit 0: the application could be created.
std::atomic<int> excelState{0};
}  // namespace

// Finds out by really starting Excel, which is slow, and so keeps the answer in excelState: 0 is
// not yet checked, 2 is checked and absent, 3 is checked and present.
bool IsExcelInstalled() {
  int state = excelState.load();
  if (state == 0) {
    CComCreator creator(nullptr, CLSCTX_LOCAL_SERVER, COINIT_APARTMENTTHREADED);
    CLSID clsid{};
    IDispatch *application = nullptr;
    int found = 0;
    if (SUCCEEDED(CLSIDFromProgID(u"Excel.Application", &clsid)) &&
        SUCCEEDED(creator.Create(clsid, IID_IDispatch, reinterpret_cast<void **>(&application))) && application) {
      // Releasing the reference alone need not end the server process, so it is told to quit
      // first.
      CDispCall(application, u"Quit").Call();
      application->Release();
      found = 1;
    }
    creator.Reset();
    int expected = 0;
    // When two threads check at once, the first to finish stores its result; the other's exchange
    // fails on the nonzero state, and the reload takes over the stored one.
    excelState.compare_exchange_strong(expected, 2 | found);
    state = excelState.load();
  }
  return (state & 1) != 0;
}

// Zero is the unchecked state, so the next IsExcelInstalled call starts Excel again.
void ForgetExcelCheck() { excelState.store(0); }

// The caller owns the returned reference and gives it back with Release, which accepts the null of
// a failed fetch.
IDispatch *CSheetWriter::Cell(int row, int column) {
  IDispatch *cell = nullptr;
  if (FAILED(GetSheetCells(app, row, column, &cell))) return nullptr;
  return cell;
}

// Builds the range from its two corner cells; if either is missing the result is null. The corners
// are needed only for the call and are released here, while the range belongs to the caller.
IDispatch *CSheetWriter::Range(int row1, int column1, int row2, int column2) {
  IDispatch *a = Cell(row1, column1);
  IDispatch *b = Cell(row2, column2);
  IDispatch *range = nullptr;
  if (a && b) {
    CDispCall call(app, u"Range");
    call.AddObject(a).AddObject(b);
    if (FAILED(call.CallGet()) || FAILED(VariantGetDispatch(&call.Result(), &range))) range = nullptr;
  }
  Release(a);
  Release(b);
  return range;
}

// A null text is written as an empty one, which callers rely on for missing values such as the
// original text in DocumentChanges.
void CSheetWriter::SetValue(int row, int column, const WCHAR *text) {
  IDispatch *cell = Cell(row, column);
  PutString(cell, nullptr, u"Value", text ? text : u"");
  Release(cell);
}

void CSheetWriter::SetFont(IDispatch *object, int size, bool bold) {
  PutString(object, u"Font", u"Name", SheetText(IDS_XLS_FONT));
  PutInt(object, u"Font", u"Size", size);
  // Automation's true is -1, not 1.
  PutInt(object, u"Font", u"Bold", bold ? -1 : 0);
}

void CSheetWriter::SetCellFont(int row, int column, int size, bool bold) {
  IDispatch *cell = Cell(row, column);
  SetFont(cell, size, bold);
  Release(cell);
}

void CSheetWriter::SetRangeFont(int row1, int column1, int row2, int column2, int size, bool bold) {
  IDispatch *range = Range(row1, column1, row2, column2);
  SetFont(range, size, bold);
  Release(range);
}

// The bands reach one column past the report table's column count but at least to column 5: 8
// columns give 9, while 3 columns would give 4 and are raised to 5.
void CSheetWriter::NewSheet() {
  pos = SHEET_POS{};
  pos.lastColumn = tables.report.GetColumnCount() + 1;
  if (pos.lastColumn < 5) pos.lastColumn = 5;
}

// Colours the current row from the first to the last column and moves on by one row, so callers
// that still need the old row must keep it beforehand.
void CSheetWriter::Band() {
  IDispatch *range = Range(pos.row, pos.firstColumn, pos.row, pos.lastColumn);
  PutInt(range, u"Interior", u"ColorIndex", kGreen);
  PutInt(range, u"Font", u"ColorIndex", kWhite);
  Release(range);
  ++pos.row;
}

void CSheetWriter::Title(const WCHAR *text) {
  // Kept before Band moves pos.row. Starting at row 1, the green band is row 1, the title row 2,
  // the yellow band row 3, and the next block begins at row 4.
  int r = pos.row;
  Band();
  SetValue(r + 1, 4, text);
  SetCellFont(r + 1, 4, 20, true);
  IDispatch *range = Range(r + 2, pos.firstColumn, r + 2, pos.lastColumn);
  PutInt(range, u"Interior", u"ColorIndex", kYellow);
  Release(range);
  pos.row = r + 3;
}

// Takes the columns first and then the rows, unlike Range, which takes row and column pairs. The
// width is fitted to the cells of the given rows only, so long texts elsewhere in the column do
// not count.
void CSheetWriter::Fit(int columnA, int columnB, int rowA, int rowB) {
  IDispatch *range = Range(rowA, columnA, rowB, columnB);
  PutInt(range, nullptr, u"ColumnWidth", 100);
  CallSub(range, u"Columns", u"AutoFit");
  Release(range);
}

// Makes the whole selected sheet text cells. It has to run after SelectSheet and before the first
// value, since Excel converts values as they are entered: "007" would lose its zeros and "=1+1"
// would become a formula.
void CSheetWriter::TextFormat() {
  CallSub(app, u"Cells", u"Select");
  PutString(app, u"Selection", u"NumberFormat", u"@");
}

// Leaves pos.row where it is, so it has to be the last block of a sheet.
void CSheetWriter::Footer() {
  WCHAR text[256];
  WcsPutText(text, 256, 0, SheetText(IDS_XLS_FOOTER), -1);
  SetValue(pos.row, pos.firstColumn, text);
  IDispatch *cell = Cell(pos.row, pos.firstColumn);
  PutInt(cell, u"Font", u"Italic", 1);
  Release(cell);
}

// Sheets count from 1. If the sheet cannot be fetched, the one selected before stays active and
// receives what follows.
void CSheetWriter::SelectSheet(int k) {
  IDispatch *sheet = Item(app, u"Sheets", k);
  if (sheet) CDispCall(sheet, u"Select").Call();
  Release(sheet);
}

HRESULT CSheetWriter::PrepareWorkbook(bool changesSheet) {
  CallSub(app, u"Workbooks", u"Add");
  // How many sheets a new workbook has depends on the user's Excel settings. Four more on top of
  // at least one ensure enough for the three that may be named; the surplus is deleted below.
  for (int i = 0; i < 4; ++i) CallSub(app, u"Sheets", u"Add");
  const UINT names[] = {IDS_XLS_EVALSHEET, IDS_XLS_ERRORSHEET, IDS_XLS_CHANGESSHEET};
  int named = 0;
  for (int k = 1; k <= (changesSheet ? 3 : 2); ++k) {
    IDispatch *sheet = Item(app, u"Sheets", k);
    if (!sheet) continue;
    PutString(sheet, nullptr, u"Name", SheetText(names[k - 1]));
    sheet->Release();
    named = k;
  }
  // With alerts on, Excel would ask for confirmation at the deletions below and wait for an
  // answer.
  PutInt(app, nullptr, u"DisplayAlerts", 0);
  for (;;) {
    // The index stays the same because the following sheets move up after a deletion. With five
    // sheets and two named, sheet 3 is deleted three times, and then fetching it fails and ends
    // the loop.
    IDispatch *sheet = Item(app, u"Sheets", named + 1);
    if (!sheet) break;
    HRESULT hr = CDispCall(sheet, u"Delete").Call();
    sheet->Release();
    if (FAILED(hr)) break;  // a sheet that stays would be fetched again for ever
  }
  PutInt(app, nullptr, u"DisplayAlerts", 1);
  return S_OK;
}

void CSheetWriter::ProjectInformation(IErrorListReport *list) {
  int r = pos.row;
  SetValue(r, pos.firstColumn, SheetText(IDS_XLS_PROJECTINFO));
  SetCellFont(r, pos.firstColumn, 14, true);
  LCID source = 0, target = 0;
  ULONG count = 0;
  // The languages are taken from entry 0 of the list, so an empty list is not asked and both stay
  // 0.
  if (list && SUCCEEDED(list->GetErrorCount(&count)) && count) {
    if (FAILED(list->GetFileLanguages(0, &source, &target))) source = target = 0;
  }
  WCHAR customer[256] = {}, translator[256] = {}, tester[256] = {}, date[256] = {}, sourceName[256] = {},
        targetName[256] = {};
  if (settings) {
    // A failed call may leave part of a text behind, so the buffer is emptied and the line shows
    // no value.
    if (FAILED(settings->GetText(ReportKey::Customer, customer, 256))) customer[0] = 0;
    if (FAILED(settings->GetText(ReportKey::Translator, translator, 256))) translator[0] = 0;
    if (FAILED(settings->GetText(ReportKey::Tester, tester, 256))) tester[0] = 0;
  }
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char narrow[128] = {};
  std::strftime(narrow, sizeof narrow, "%x %X", &local);
  // Widens the formatted date byte by byte; the zeroed buffer and the limit of 255 keep it
  // terminated.
  for (int i = 0; narrow[i] && i < 255; ++i) date[i] = static_cast<unsigned char>(narrow[i]);
  SheetTexts().GetLocaleInfo(source, LOCALE_SLANGUAGE, sourceName, 256, u"");
  SheetTexts().GetLocaleInfo(target, LOCALE_SLANGUAGE, targetName, 256, u"");
  const struct {
    UINT label;
    const WCHAR *value;
  } lines[] = {{IDS_XLS_CLIENT, customer},  {IDS_XLS_TRANSLATOR, translator}, {IDS_XLS_REVISER, tester},
               {IDS_XLS_DATE, date},        {IDS_XLS_SOURCELANG, sourceName}, {IDS_XLS_TARGETLANG, targetName}};
  int row = r + 1;
  for (const auto &line : lines) {
    SetValue(row, pos.firstColumn, SheetText(line.label));
    SetCellFont(row, pos.firstColumn, 10, true);
    SetValue(row, 2, line.value);
    ++row;
  }
  Fit(2, 2, pos.firstRow, r + 6);
  // The heading is in row r and the six lines fill r + 1 to r + 6, so this leaves row r + 7 blank.
  pos.row = r + 8;
}

// Leaves pos.row one past the last row written, or unchanged for an empty table. The callers work
// out their last row from that as pos.row - 1.
void CSheetWriter::TableRows(const CReportTable &table, int firstSheetColumn) {
  for (int j = 0; j < table.GetRowCount(); ++j) {
    for (int c = 0; c < table.GetColumnCount(); ++c) SetValue(pos.row, firstSheetColumn + c, table.GetCell(j, c));
    ++pos.row;
  }
}

void CSheetWriter::QualityBlock() {
  int r = pos.row;
  SetValue(r, pos.firstColumn, SheetText(IDS_XLS_QUALITY));
  SetCellFont(r, pos.firstColumn, 20, true);
  int n = tables.quality.GetColumnCount();
  for (int i = 0; i < n; ++i) SetValue(r + 1, pos.firstColumn + i, tables.quality.GetColumnTitle(i));
  SetRangeFont(r + 1, pos.firstColumn, r + 1, pos.firstColumn + n - 1, 14, true);
  // Row r holds the heading and r + 1 the column titles, so the data starts at r + 2.
  pos.row = r + 2;
  TableRows(tables.quality, pos.firstColumn);
  Fit(pos.firstColumn, pos.firstColumn + n - 1, pos.firstRow, pos.row - 1);
}

void CSheetWriter::SummaryBlock() {
  int r = pos.row;
  SetValue(r, pos.firstColumn, SheetText(IDS_XLS_SUMMARY));
  SetCellFont(r, pos.firstColumn, 20, true);
  pos.row = r + 1;
  TableRows(tables.summary, 1);
  // With r = 20 and 9 table rows, first is 21, pos.row ends at 30, last is 29 and written is 9. An
  // empty table gives last = 20 and written = 0, which skips the formatting.
  int first = r + 1, last = pos.row - 1, written = last - first + 1;
  if (written > 0) SetRangeFont(first, 1, last, 1, 10, true);
  // The last three rows are set off as a block over columns 1 and 2, rows 27 to 29 in the example
  // above. With three rows or fewer nothing would stand before that block, so it is left out.
  if (written > 3) {
    IDispatch *range = Range(last - 2, 1, last, 2);
    PutInt(range, u"Font", u"Size", 12);
    PutInt(range, u"Interior", u"ColorIndex", kDarkRed);
    PutInt(range, u"Font", u"ColorIndex", kWhite);
    for (INT edge : {7, 10, 8, 9}) {
      IDispatch *border = Item(range, u"Borders", edge);
      if (!border) continue;
      PutInt(border, nullptr, u"LineStyle", kDouble);
      PutInt(border, nullptr, u"Weight", kThick);
      PutInt(border, nullptr, u"ColorIndex", kWhite);
      border->Release();
    }
    Release(range);
  }
  if (written > 0) Fit(1, 1, first, last);
  // One blank row is kept after the block, also when the table was empty.
  pos.row = last + 2;
}

void CSheetWriter::CheckCounts() {
  int r = pos.row;
  String text;
  // The number in the sentence is the report table's row count, not the sum of the counts listed
  // below it.
  ReplaceAllText(SheetText(IDS_XLS_FOUND), u"{1}", Decimal(tables.report.GetRowCount()).c_str(), text);
  SetValue(r, pos.firstColumn, text.Text());
  SetCellFont(r, pos.firstColumn, 14, true);
  pos.row = r + 1;
  TableRows(tables.checks, 1);
  int first = r + 1, last = pos.row - 1;
  // An empty checks table leaves last at r, one before first, and a range over the two would take
  // in the heading.
  if (last >= first) {
    SetRangeFont(first, 1, last, 1, 10, true);
    Fit(1, 1, first, last);
  }
  pos.row = last + 2;
}

void CSheetWriter::StatusBlock() {
  int r = pos.row;
  SetValue(r, 1, SheetText(IDS_XLS_RESULTS));
  SetCellFont(r, 1, 14, true);
  pos.row = r + 1;
  TableRows(tables.status, 1);
  pos.row += 1;
}

void CSheetWriter::ErrorList(IProgress *progress) {
  const CReportTable &report = tables.report;
  int r = pos.row;
  SetValue(r, pos.firstColumn, SheetText(IDS_XLS_ERRORLIST));
  SetCellFont(r, pos.firstColumn, 14, true);
  // The report's columns with the file name moved to the end.
  std::vector<int> order;
  // Holds -1 when the report has no file name column; no column is then skipped or appended. With
  // four columns and the file name at 1, the order becomes 0, 2, 3, 1.
  int fileName = tables.Columns().fileName;
  for (int c = 0; c < report.GetColumnCount(); ++c)
    if (c != fileName) order.push_back(c);
  if (fileName >= 0 && fileName < report.GetColumnCount()) order.push_back(fileName);
  int n = static_cast<int>(order.size());
  for (int i = 0; i < n; ++i) SetValue(r + 1, pos.firstColumn + i, report.GetColumnTitle(order[i]));
  SetRangeFont(r + 1, pos.firstColumn, r + 1, pos.firstColumn + n - 1, 14, true);
  // Only the title row counts for the widths, so long segment texts do not stretch the columns.
  Fit(pos.firstColumn, pos.firstColumn + n - 1, r + 1, r + 1);
  IDispatch *header = Range(r + 1, pos.firstColumn, r + 1, pos.firstColumn + n - 1);
  CallSub(header, u"Columns", u"AutoFilter");
  Release(header);
  pos.row = r + 2;
  // Sheet column k takes its cell from table column order[k], the same mapping as the titles; both
  // must use order or the texts land under the wrong titles.
  auto writeRow = [&](int j) {
    for (int k = 0; k < n; ++k) SetValue(pos.row, pos.firstColumn + k, report.GetCell(j, order[k]));
    ++pos.row;
  };
  const CGroupTable &groups = tables.groups;
  // With groups, a line with the group's text and size comes before its rows, and progress counts
  // groups. Without them the rows follow in table order and progress counts rows.
  if (groups.GetGroupCount()) {
    for (int i = 0; i < groups.GetGroupCount(); ++i) {
      if (progress) progress->SetPosition(static_cast<DWORD>(i), static_cast<DWORD>(groups.GetGroupCount()));
      SetValue(pos.row, pos.firstColumn, groups.GetGroupText(i));
      SetCellFont(pos.row, pos.firstColumn, 10, true);
      SetValue(pos.row, pos.firstColumn + 1, Decimal(groups.GetGroupSize(i)).c_str());
      ++pos.row;
      for (int j = 0; j < groups.GetGroupSize(i); ++j) {
        int row = groups.GetGroupRow(i, j);
        // A group holds row numbers into the report table, so one outside the table is skipped.
        // The size shown in the group's line still counts it.
        if (row >= 0 && row < report.GetRowCount()) writeRow(row);
      }
    }
  } else {
    for (int j = 0; j < report.GetRowCount(); ++j) {
      if (progress) progress->SetPosition(static_cast<DWORD>(j), static_cast<DWORD>(report.GetRowCount()));
      writeRow(j);
    }
  }
  pos.row += 1;
}

// Expects sheet 1 to be selected and formatted as text. The blocks take their place from pos.row,
// so their order here is their order on the sheet.
void CSheetWriter::WriteEvaluationSheet(IErrorListReport *list) {
  NewSheet();
  Title(SheetText(IDS_XLS_EVALSHEET));
  ProjectInformation(list);
  Band();
  QualityBlock();
  Band();
  SummaryBlock();
  Band();
  Footer();
}

void CSheetWriter::WriteErrorSheet(IProgress *progress) {
  NewSheet();
  Title(SheetText(IDS_XLS_ERRORSHEET));
  CheckCounts();
  Band();
  StatusBlock();
  Band();
  ErrorList(progress);
  Band();
  Footer();
}

void CSheetWriter::Spread(int columnA, int columnB, int rowA, int rowB) {
  // Besides having nothing to spread, a range ending one column before its start would make the
  // divisor below zero.
  if (columnB < columnA) return;
  IDispatch *range = Range(rowA, columnA, rowB, columnB);
  PutInt(range, nullptr, u"ColumnWidth", MulDiv(GetSystemMetrics(SM_CXSCREEN), 1, columnB - columnA + 1));
  PutInt(range, u"Columns", u"WrapText", 1);
  PutInt(range, u"Columns", u"VerticalAlignment", kAlignTop);
  Release(range);
}

bool CSheetWriter::HasChangesSheet(IErrorListReport *list) const {
  LONG on = 0;
  // Only a setting that was read and is 0 turns the sheet off; missing settings or a failed read
  // leave it on.
  if (settings && SUCCEEDED(settings->GetValue(ReportKey::ShowChanges, &on)) && on == 0) return false;
  ICommentFiles *comments = nullptr;
  if (FAILED(QueryInterfaceOrHost(list, IID_ICommentFiles, reinterpret_cast<void **>(&comments))) || !comments)
    return false;
  // The interface is asked for only to see whether it exists; ChangeRows fetches its own reference
  // later.
  comments->Release();
  return true;
}

// The changes sheet: its title and header, then a row for each comment of each of the
// project's documents.
void CSheetWriter::WriteChangesSheet(IErrorListReport *list) {
  NewSheet();
  Title(SheetText(IDS_XLS_CHANGESSHEET));
  // Skips one row, so a blank line separates the title from the header.
  int r = pos.row + 1;
  const UINT titles[] = {IDS_XLS_SEGMENTNO, IDS_XLS_SOURCE, IDS_XLS_TARGET, IDS_XLS_CHANGED};
  for (int i = 0; i < 4; ++i) SetValue(r, pos.firstColumn + i, SheetText(titles[i]));
  SetRangeFont(r, pos.firstColumn, r, pos.firstColumn + 3, 14, true);
  Fit(pos.firstColumn, pos.firstColumn + 3, r, r);
  pos.row = r + 1;
  ChangeRows(list);
}

namespace {
// An interface pointer released when it goes out of scope (also when a step throws).
template <class I>
struct Held {
  Held() = default;
  // A copy would release the same pointer a second time.
  Held(const Held &) = delete;
  Held &operator=(const Held &) = delete;
  ~Held() {
    if (p) p->Release();
  }
  // The pointer must still be null when this is used, because the callee overwrites it without
  // releasing an earlier one.
  void **Out() { return reinterpret_cast<void **>(&p); }
  I *p = nullptr;
};
// A block from the allocator, freed when it goes out of scope.
struct HeapBlock {
  HeapBlock(IMalloc *heap) : heap(heap) {}
  HeapBlock(const HeapBlock &) = delete;
  HeapBlock &operator=(const HeapBlock &) = delete;
  ~HeapBlock() {
    // The allocator is not owned here and must outlive the block; in ChangeRows it is declared
    // before the loop and so goes last.
    if (p) heap->Free(p);
  }
  IMalloc *heap;
  void *p = nullptr;
};
}  // namespace

void CSheetWriter::ChangeRows(IErrorListReport *list) {
  Held<ICommentFiles> comments;
  // This and the following early returns leave the sheet with just its title and header; the rest
  // of the workbook is still written.
  if (FAILED(QueryInterfaceOrHost(list, IID_ICommentFiles, comments.Out())) || !comments.p) return;
  Held<IUnknown> project;
  Held<IEnumProjectFiles> documents;
  if (!services || FAILED(services->QueryHostInterface(IID_IPluginSettings, project.Out())) || !project.p ||
      FAILED(QueryInterfaceOrHost(project.p, IID_IEnumProjectFiles, documents.Out())) || !documents.p)
    return;
  Held<IMalloc> heap;
  if (FAILED(CoGetMalloc(1, &heap.p)) || !heap.p) return;
  Held<IFactoryImport> opener;
  // The loop still runs without an opener, but DocumentChanges then returns before writing a row.
  if (FAILED(services->QueryHostInterface(IID_IFactoryImport, opener.Out()))) opener.p = nullptr;
  UINT count = 0;
  if (FAILED(documents.p->GetCount(&count))) count = 0;
  for (UINT i = 0; i < count; ++i) {
    HeapBlock name(heap.p);
    WCHAR *text = nullptr;
    UINT length = 0;
    HRESULT hr = documents.p->GetFile(i, heap.p, &text, &length);
    // Taken over before the result is tested, so a text handed out together with a failure is
    // freed too.
    name.p = text;
    if (FAILED(hr) || !text) continue;
    DocumentChanges(comments.p, opener.p, text, heap.p);
  }
}

// The rows of one document: its comments with the segment's texts from its import filter;
// nothing when the comments, their array or the filter cannot be had.
void CSheetWriter::DocumentChanges(ICommentFiles *comments, IFactoryImport *opener, const WCHAR *document,
                                   IMalloc *heap) {
  ULONG file = 0;
  if (FAILED(comments->OpenFile(document, &file))) return;
  Held<IObjectCapabilites> maker;
  Held<ICommentArray> array;
  if (FAILED(comments->QueryInterface(IID_IObjectCapabilites, maker.Out())) || !maker.p ||
      FAILED(maker.p->CreateObject(nullptr, IID_ICommentArray, array.Out())) || !array.p)
    return;
  // Both references are held: the object from OpenImport and the filter interface asked from it.
  // The filter, declared last, is released first.
  Held<IImportFilter> opened, filter;
  if (!opener || FAILED(opener->OpenImport(document, nullptr, &opened.p)) || !opened.p ||
      FAILED(opened.p->QueryInterface(IID_IImportFilter, filter.Out())) || !filter.p)
    return;
  ULONG count = 0;
  if (FAILED(array.p->GetCount(&count))) count = 0;
  for (ULONG j = 0; j < count; ++j) {
    COMMENT_INFO info{};
    info.size = sizeof(info);
    info.flags = 0;
    if (FAILED(array.p->GetComment(j, COMMENTINFO_SEGMENT | COMMENTINFO_ORIGINAL, heap, &info))) continue;
    // The segment number is cast to unsigned below, where -1 would become a huge index.
    if (info.segment < 0) continue;
    HeapBlock source(heap), sourceMarks(heap), target(heap), targetMarks(heap);
    WCHAR *sourceText = nullptr, *targetText = nullptr;
    DWORD *sourceBits = nullptr, *targetBits = nullptr;
    HRESULT hr = filter.p->GetSegment(static_cast<ULONG>(info.segment), heap, &sourceText, &sourceBits, &targetText,
                                      &targetBits);
    // The four blocks are taken over before hr is tested, so the continue below frees them as
    // well.
    source.p = sourceText, sourceMarks.p = sourceBits, target.p = targetText, targetMarks.p = targetBits;
    // Stricter than FAILED: a success code other than S_OK also skips the comment.
    if (hr != S_OK) continue;
    WCHAR number[16];
    // Segments count from 0 internally and from 1 on the sheet, so segment 0 is shown as "1".
    WcsFormat(number, 16, u"%i", info.segment + 1);
    SetValue(pos.row, pos.firstColumn, number);
    SetValue(pos.row, pos.firstColumn + 1, sourceText);
    // The "target" column shows the text kept with the comment, and the "changed" column the
    // segment's present target from the filter. Without the flag the original was not delivered,
    // and null makes the cell empty.
    SetValue(pos.row, pos.firstColumn + 2, (info.flags & COMMENTINFO_ORIGINAL) ? info.original : nullptr);
    SetValue(pos.row, pos.firstColumn + 3, targetText);
    Spread(pos.firstColumn + 1, pos.firstColumn + 3, pos.row, pos.row);
    ++pos.row;
  }
}

namespace {

HRESULT SaveBookAs(IDispatch *book, const WCHAR *path) {
  CDispCall save(book, u"SaveAs");
  // The arguments go by position: the file name first, then the file format.
  save.AddString(path).AddInt(kNormalWorkbook);
  return save.Call();
}

// The file name's extension with its dot ("" for none): the application chooses the file
// format by it.
std::u16string ExtensionOf(const WCHAR *path) {
  std::u16string_view name(path);
  size_t slash = name.find_last_of(u"/\\");
  size_t dot = name.find_last_of(u'.');
  // A dot before the last slash belongs to a folder: "out.v2/report" has no extension, while
  // "out.v2/report.xls" gives ".xls".
  if (dot == std::u16string_view::npos || (slash != std::u16string_view::npos && dot < slash)) return {};
  return std::u16string(name.substr(dot));
}

// Carries the arguments through the void pointer of the save callback. Both pointers are borrowed
// and must stay valid until the save returns.
struct SaveAsJob {
  IDispatch *book;
  const WCHAR *outputPath;
};

// Fills the durable save's temporary file: the workbook saved under that name with the report's
// extension, then moved onto it.
HRESULT SaveIntoTemp(LPCWSTR temp, void *context) {
  auto *job = static_cast<SaveAsJob *>(context);
  // For a temporary name "a.tmp" and a report "list.xls" the workbook is saved as "a.tmp.xls".
  std::u16string named = std::u16string(temp) + ExtensionOf(job->outputPath);
  HRESULT hr = SaveBookAs(job->book, named.c_str());
  if (SUCCEEDED(hr) && !MoveFileExW(named.c_str(), temp, MOVEFILE_REPLACE_EXISTING))
    hr = HRESULT_FROM_WIN32(GetLastError());
  // Removes what a failed save or move left under the extended name; the error was already read
  // into hr, so the deletion cannot change it.
  if (FAILED(hr)) DeleteFileW(named.c_str());
  return hr;
}

}  // namespace

HRESULT CSheetWriter::SaveWorkbook(const WCHAR *outputPath) {
  if (!outputPath || !outputPath[0]) return E_INVALIDARG;
  CDispProperty active(app, u"ActiveWorkbook");
  IDispatch *book = active.GetDispatch();
  if (!book) return E_FAIL;
  LONG overwrite = 0;
  // Replacing needs an S_OK read and a nonzero value; in any other case an existing report is not
  // treated as replaceable.
  bool replace = settings && settings->GetValue(ReportKey::Overwrite, &overwrite) == S_OK && overwrite;
  // A report that is there is left to the application unless it may be replaced.
  if (!replace && GetFileAttributesW(outputPath) != INVALID_FILE_ATTRIBUTES) return SaveBookAs(book, outputPath);
  // The old report is replaced in one step once the new one is written whole; a failed save
  // leaves it as it was.
  SaveAsJob job{book, outputPath};
  return QvSaveFileSafely(outputPath, SaveIntoTemp, &job);
}

HRESULT CSheetWriter::WriteWorkbook(IErrorListReport *list, IProgress *progress, const WCHAR *outputPath) {
  CComCreator creator(nullptr, CLSCTX_LOCAL_SERVER, COINIT_APARTMENTTHREADED);
  if (progress) progress->SetText(SheetText(IDS_XLS_REPORT));
  CLSID clsid{};
  IDispatch *application = nullptr;
  if (FAILED(CLSIDFromProgID(u"Excel.Application", &clsid)) ||
      FAILED(creator.Create(clsid, IID_IDispatch, reinterpret_cast<void **>(&application))) || !application)
    return E_FAIL;
  app = application;
  HRESULT result = E_FAIL;
  try {
    // Asked once, so that the number of sheets prepared and the sheets written agree.
    bool changesSheet = HasChangesSheet(list);
    PrepareWorkbook(changesSheet);
    SelectSheet(1);
    TextFormat();
    WriteEvaluationSheet(list);
    SelectSheet(2);
    TextFormat();
    WriteErrorSheet(progress);
    if (changesSheet) {
      SelectSheet(3);
      TextFormat();
      WriteChangesSheet(list);
    }
    // The sheet selected at saving is the one shown when the workbook is opened.
    SelectSheet(1);
    HRESULT saved = SaveWorkbook(outputPath);
    HRESULT quit = CDispCall(app, u"Quit").Call();
    // Excel is told to quit even after a failed save, and the save's error is the one reported.
    result = FAILED(saved) ? saved : quit;
  } catch (...) {
    result = E_FAIL;
  }
  // The member is only a borrowed copy of application and is cleared before the reference goes;
  // the creator is reset last, after the object it created.
  app = nullptr;
  application->Release();
  creator.Reset();
  return result;
}
