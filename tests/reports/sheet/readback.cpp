// Reading back a workbook through a second instance of the spreadsheet stand-in.
#include "readback.h"

#include <gtest/gtest.h>

#include <win32/com.h>
#include <win32/wstring.h>
#include "automation/automate.h"
#include "automation/dispcall.h"
#include "objects/strings.h"

namespace stest {

namespace fs = std::filesystem;

namespace {
// Opens a written workbook in a fresh automation server and copies sheet names, cell texts and,
// when asked, formats into a ReadBack. Object takes the dispatch pointer out of a call's result,
// null when there is none; Read releases what it gets this way. COM is initialised before the
// server starts, and the server is told to quit before its last reference goes.
IDispatch *Object(CDispCall &call) {
  IDispatch *out = nullptr;
  VariantGetDispatch(&call.Result(), &out);
  return out;
}
}  // namespace

ReadBack Read(const fs::path &path, int rows, int columns, bool withFormats) {
  ReadBack back;
  CComInitCount com;
  com.Initialize(COINIT_APARTMENTTHREADED);
  IDispatch *app = nullptr;
  EXPECT_EQ(StartAutomationServer(u"Excel.Application", &app), S_OK);
  // EXPECT_EQ does not stop the function, so a failed start returns an empty ReadBack here.
  if (!app) return back;
  CDispCall workbooks(app, u"Workbooks");
  workbooks.CallGet();
  IDispatch *books = Object(workbooks);
  CDispCall open(books, u"Open");
  open.AddString(qv::FromUtf8(path.string()).c_str());
  EXPECT_EQ(open.Call(), S_OK);
  // Sheets count from 1, and the first index that cannot be fetched ends the loop.
  for (int k = 1;; ++k) {
    CDispCall item(app, u"Sheets");
    item.AddInt(k);
    if (FAILED(item.CallGet())) break;
    IDispatch *sheet = Object(item);
    if (!sheet) break;
    String name;
    CDispCall(sheet, u"Name").CallString(name);
    back.names.emplace_back(name.Text());
    // One extra row and column keep index 0 unused, so cells are addressed as in the spreadsheet.
    back.cells.emplace_back(size_t(rows + 1), std::vector<std::u16string>(size_t(columns + 1)));
    back.formats.emplace_back(size_t(rows + 1), std::vector<std::u16string>(size_t(columns + 1)));
    for (int r = 1; r <= rows; ++r)
      for (int c = 1; c <= columns; ++c) {
        IDispatch *cell = nullptr;
        // A cell that cannot be fetched keeps its empty text.
        if (FAILED(GetSheetCells(sheet, r, c, &cell)) || !cell) continue;
        String text;
        if (SUCCEEDED(CDispCall(cell, u"Value").CallString(text))) back.cells.back()[r][c] = text.Text();
        if (withFormats) {
          INT wrap = 0, alignment = 0;
          CDispCall(cell, u"WrapText").CallInt(&wrap);
          CDispCall(cell, u"VerticalAlignment").CallInt(&alignment);
          back.formats.back()[r][c] = (wrap ? u"wrap " : u"") + qv::FromUtf8(std::to_string(alignment));
        }
        cell->Release();
      }
    sheet->Release();
  }
  CDispCall(app, u"Quit").Call();
  if (books) books->Release();
  app->Release();
  return back;
}

}  // namespace stest
