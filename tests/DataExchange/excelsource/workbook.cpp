// Workbooks written and read back through the office stand-in.
#include "workbook.h"

#include <gtest/gtest.h>

#include <win32/com.h>
#include <win32/registry.h>
#include <win32/wstring.h>
#include "automation/automate.h"
#include "automation/dispcall.h"

namespace xlstest {

namespace fs = std::filesystem;

std::u16string U16(const fs::path &path) { return qv::FromUtf8(path.string()); }

// The tests do not depend on a converter the machine may have.
void NoConverter() {
  // The key is created when it is missing, so this works on an account where nothing was ever set.
  // If it cannot be opened for writing, the function returns silently and the setting stays as it
  // was.
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvix\\Office", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return;
  // RegSetValueExW takes the size in bytes, and for REG_SZ that size takes in the terminating
  // null, so it must change together with the text.
  RegSetValueExW(key, u"Converter", 0, REG_SZ, reinterpret_cast<const BYTE *>(u""), 2);
  RegCloseKey(key);
}

// The pointer starts as null, so that is what the caller gets when nothing is written to it. The
// callers release what they get, also after the call object is gone.
IDispatch *Object(CDispCall &call) {
  IDispatch *out = nullptr;
  VariantGetDispatch(&call.Result(), &out);
  return out;
}

IDispatch *Get(IDispatch *object, const char16_t *member) {
  // A failed get is reported but does not stop the test, so the caller may receive null.
  CDispCall call(object, member);
  EXPECT_EQ(call.CallGet(), S_OK) << qv::ToUtf8(member);
  return Object(call);
}

// A workbook written through the stand-in: sheets of cells, the first sheet's cell grid at
// (row0, column0) 1-based; the active sheet is the last one given.
void WriteWorkbook(const fs::path &path, const std::vector<Grid> &sheets, int row0, int column0) {
  IDispatch *app = nullptr;
  ASSERT_EQ(StartAutomationServer(u"Excel.Application", &app), S_OK);
  {
    CDispCall alerts(app, u"DisplayAlerts");  // replaces an existing file
    alerts.AddBool(false);
    EXPECT_EQ(alerts.Put(), S_OK);
  }
  IDispatch *workbooks = Get(app, u"Workbooks");
  {
    CDispCall add(workbooks, u"Add");
    ASSERT_EQ(add.Call(), S_OK);
  }
  IDispatch *book = Get(app, u"ActiveWorkbook");
  IDispatch *all = Get(book, u"Sheets");
  // No sheet is added here. The workbook that Add makes must already hold at least sheets.size()
  // sheets, or the Item call fails the test.
  for (size_t s = 0; s < sheets.size(); ++s) {
    CDispCall item(all, u"Item");
    item.AddInt(int(s + 1));
    ASSERT_EQ(item.CallGet(), S_OK);
    IDispatch *sheet = Object(item);
    for (size_t r = 0; r < sheets[s].size(); ++r)
      for (size_t c = 0; c < sheets[s][r].size(); ++c) {
        // Cells for empty strings are never touched, so empty cells at the edge of a grid do not
        // widen the sheet's used range.
        if (sheets[s][r][c].empty()) continue;
        IDispatch *cell = nullptr;
        // The offset applies to each sheet. With row0 = 3 and column0 = 2, the string at [0][0]
        // lands in row 3, column 2.
        ASSERT_EQ(GetSheetCells(sheet, int(r) + row0, int(c) + column0, &cell), S_OK);
        CDispCall value(cell, u"Value");
        value.AddString(sheets[s][r][c].c_str());
        EXPECT_EQ(value.Put(), S_OK);
        cell->Release();
      }
    if (s + 1 == sheets.size()) {
      CDispCall activate(sheet, u"Activate");
      activate.Call();
    }
    sheet->Release();
  }
  CDispCall saveAs(book, u"SaveAs");
  saveAs.AddString(U16(path).c_str()).AddInt(51);
  EXPECT_EQ(saveAs.Call(), S_OK);
  // Quit goes out while the application object is still held; the references are dropped
  // afterwards, the application last.
  CDispCall quit(app, u"Quit");
  quit.Call();
  all->Release();
  book->Release();
  workbooks->Release();
  app->Release();
}

// The first sheet's used range read back through the stand-in.
Grid ReadWorkbook(const fs::path &path) {
  Grid grid;
  IDispatch *app = nullptr;
  // ASSERT_EQ needs a function returning void, so here the failure is only recorded and the null
  // check below ends the read with an empty grid.
  EXPECT_EQ(StartAutomationServer(u"Excel.Application", &app), S_OK);
  if (!app) return grid;
  IDispatch *workbooks = Get(app, u"Workbooks");
  CDispCall open(workbooks, u"Open");
  open.AddString(U16(path).c_str());
  EXPECT_EQ(open.Call(), S_OK);
  IDispatch *book = Get(app, u"ActiveWorkbook");
  IDispatch *sheets = Get(book, u"Sheets");
  CDispCall item(sheets, u"Item");
  item.AddInt(1);
  item.CallGet();
  IDispatch *sheet = Object(item);
  IDispatch *range = Get(sheet, u"UsedRange");
  CDispCall value(range, u"Value");
  EXPECT_EQ(value.CallGet(), S_OK);
  const VARIANT &v = value.Result();
  // Only an array is copied. A used range whose Value comes back as a single value leaves the grid
  // empty.
  if (v.vt == (VT_ARRAY | VT_VARIANT)) {
    LONG rows = 0, columns = 0;
    // The upper bounds serve as counts because the array is indexed from 1, as the loops below
    // are; the grid is indexed from 0.
    SafeArrayGetUBound(v.parray, 1, &rows);
    SafeArrayGetUBound(v.parray, 2, &columns);
    grid.assign(size_t(rows), std::vector<std::u16string>(size_t(columns)));
    for (LONG r = 1; r <= rows; ++r)
      for (LONG c = 1; c <= columns; ++c) {
        LONG at[2] = {r, c};
        VARIANT element, text;
        VariantInit(&element);
        VariantInit(&text);
        SafeArrayGetElement(v.parray, at, &element);
        // Numbers and other types are compared as text. An element that cannot be converted leaves
        // its grid cell empty.
        if (SUCCEEDED(VariantChangeType(&text, &element, 0, VT_BSTR))) grid[size_t(r - 1)][size_t(c - 1)] = text.bstrVal;
        VariantClear(&text);
        VariantClear(&element);
      }
  }
  CDispCall quit(app, u"Quit");
  quit.Call();
  // A failed Get leaves null in this list, hence the check.
  for (IDispatch *d : {range, sheet, sheets, book, workbooks, app})
    if (d) d->Release();
  return grid;
}

}  // namespace xlstest
