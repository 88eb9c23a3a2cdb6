// The pattern table as the table view sees it: texts and check-box cells of the shown
// columns, cell editing, and the drawn check boxes.
#include <gtest/gtest.h>

#include <vector>
#include <win32/gdi.h>
#include <win32/sysmetrics.h>
#include "support.h"
#include "tableview.h"

using namespace pattest;

namespace {

// Checks what a table view gets to see of the pattern rows. CExpressionData holds the rows and the
// choice of shown columns, ChartData answers for single cells by position, and TreeData offers the
// same cells through the tree-list interfaces; the tests build them in that order, each on top of
// the one before. A row's flag word decides which check boxes are ticked. The drawing test paints
// into a memory bitmap and compares whole pictures with each other, so it needs no stored image.
void AddRow(CExpressionData &rows, DWORD flag, const char16_t *name = u"Dates") {
  CExpressionEdit edit;
  edit.SetSource(u"\\d+");
  edit.SetTarget(u"\\d+");
  edit.SetName(name);
  edit.SetFlag(flag);
  rows.AddRow(edit);
}

// A null pointer comes back as "(null)", which keeps it apart from the empty text expected for
// cells outside the table.
std::u16string Text(TreeData &data, unsigned column, unsigned row) {
  const WCHAR *text = nullptr;
  EXPECT_EQ(data.GetText(column, row, &text), S_OK);
  return text ? std::u16string(text) : u"(null)";
}

// A memory bitmap to draw cells into, read back pixel by pixel.
class Canvas {
 public:
  Canvas(int width, int height) : width(width), height(height) {
    HDC screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    // Made from the screen's context, because a new memory context holds a monochrome bitmap and
    // would yield a monochrome one.
    bitmap = CreateCompatibleBitmap(screen, width, height);
    old = SelectObject(dc, bitmap);
    ReleaseDC(nullptr, screen);
    Clear();
  }
  ~Canvas() {
    // The first bitmap goes back in before the deletes, since a bitmap cannot be deleted while it
    // is selected into a context.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  void Clear() {
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    RECT all{0, 0, width, height};
    FillRect(dc, &all, white);
    DeleteObject(white);
  }
  // Row by row from the top left, width times height entries, so two vectors are equal exactly
  // when the pictures are.
  std::vector<COLORREF> Pixels() const {
    std::vector<COLORREF> out;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) out.push_back(GetPixel(dc, x, y));
    return out;
  }
  HDC dc;

 private:
  int width, height;
  HBITMAP bitmap;
  HGDIOBJ old;
};

}  // namespace

TEST(TableView, ARowWithFlags345) {
  BindTexts();
  CExpressionData rows;
  // No list of ids selects the full set of columns, eight as the size below shows.
  rows.SetColumns(nullptr, 0);
  // 0x345 has the bits 0x1 and 0x4 set and 0x2 clear, hence the ticks in columns 3 and 5 and none
  // in 4.
  AddRow(rows, 0x345);
  ChartData chart(rows);
  TreeData data(chart);
  int columns = 0, items = 0;
  ASSERT_EQ(data.GetSize(&columns, &items), S_OK);
  EXPECT_EQ(columns, 8);
  EXPECT_EQ(items, 1);
  const struct {
    unsigned column;
    const char16_t *text;
    int style;
    bool checked;
  } cases[] = {
      {0, u"\\d+", 0, false},   {1, u"\\d+", 0, false}, {2, u"Dates", 0, false},
      {3, u"", TLIF_OWNERDRAW, true},   // content match (0x1)
      {4, u"", TLIF_OWNERDRAW, false},  // exclude match (0x2)
      {5, u"", TLIF_OWNERDRAW, true},   // case sensitive (0x4)
      {6, u"", 0, false},       // error condition 0x40 has no direction text
      {7, u"ignore", 0, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.column);
    EXPECT_EQ(Text(data, c.column, 0), c.text);
    // Starts at a value that no case expects, so a call that leaves it unwritten fails the
    // comparison.
    int style = -1;
    EXPECT_EQ(data.GetItemInfo(c.column, 0, &style), S_OK);
    EXPECT_EQ(style, c.style);
    EXPECT_EQ(data.GetItemInfo(c.column, kTreeListColumnItem, &style), S_OK);
    EXPECT_EQ(style, c.style);  // the view asks the column with the column item
    EXPECT_EQ(chart.GetCellFlags(c.column, 0), c.style ? 4 : 0);
    EXPECT_EQ(chart.RowChecked(c.column, 0), c.checked);
    EXPECT_EQ(chart.RowChecked(c.column, 1), false);  // past the rows
  }
  const WCHAR *title = nullptr;
  ASSERT_EQ(data.GetColumnTitle(6, &title), S_OK);
  EXPECT_EQ(Narrow(title), "Direction");
  EXPECT_EQ(chart.GetColumnInfo(0, 8), 32);
  EXPECT_EQ(chart.GetColumnInfo(0, 7), 0);
}

TEST(TableView, PositionsMapToTheShownColumns) {
  BindTexts();
  CExpressionData rows;
  // Calls take positions, not ids: position 0 shows column 2 (the name) and position 1 column 5
  // (case sensitive, ticked by flag 0x4). Read as an id, 1 would be the target text, which has no
  // check box.
  const UINT ids[] = {2, 5};
  rows.SetColumns(ids, 2);
  AddRow(rows, 0x4, u"Units");
  ChartData chart(rows);
  TreeData data(chart);
  EXPECT_EQ(Text(data, 0, 0), u"Units");
  int style = 0;
  data.GetItemInfo(1, 0, &style);
  EXPECT_EQ(style, TLIF_OWNERDRAW);
  EXPECT_TRUE(chart.RowChecked(1, 0));
  // Past the shown columns: no id, no text, no title, no check box.
  EXPECT_EQ(Text(data, 2, 0), u"");
  const WCHAR *title = nullptr;
  ASSERT_EQ(data.GetColumnTitle(2, &title), S_OK);
  EXPECT_EQ(std::u16string(title), u"");
  // The variable still holds TLIF_OWNERDRAW from above, so the 0 shows that it is written for an
  // unknown position too.
  data.GetItemInfo(2, 0, &style);
  EXPECT_EQ(style, 0);
  EXPECT_EQ(Text(data, 0, 3), u"");  // past the rows
}

TEST(TableView, OnlyTheTextColumnsOfExistingRowsTakeEdits) {
  BindTexts();
  CExpressionData rows;
  rows.SetColumns(nullptr, 0);
  AddRow(rows, 0x345);
  ChartData chart(rows);
  TreeData data(chart);
  const struct {
    const char *name;
    unsigned column, row;
    HRESULT result;
  } cases[] = {
      {"name cell", 2, 0, S_OK},          {"source cell", 0, 0, S_OK},      {"target cell", 1, 0, S_OK},
      {"check-box cell", 3, 0, E_FAIL},   {"direction cell", 6, 0, E_FAIL}, {"match type cell", 7, 0, E_FAIL},
      {"name past the rows", 2, 1, E_FAIL}, {"past the columns", 8, 0, E_FAIL},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Taken before each edit, as neither an accepted nor a refused one may touch the flags.
    const DWORD flag = rows.Row(0).flag;
    EXPECT_EQ(data.SetText(c.column, c.row, u"Edited"), c.result);
    EXPECT_EQ(rows.Row(0).flag, flag);
    if (c.result == S_OK) {
      EXPECT_EQ(Text(data, c.column, 0), u"Edited");
      const _EXPRESSION_DATA &r = rows.Row(0);
      const WCHAR *field = c.column == 0 ? r.src : c.column == 1 ? r.dst : r.name;
      // Compares addresses, not characters: the row must point at the text stored in the pool and
      // not at the caller's string. The 6 is the length of "Edited".
      EXPECT_EQ(field, rows.Pool().FindN(u"Edited", 6)) << "the pool's copy";
    }
  }
  EXPECT_EQ(Text(data, 6, 0), u"");
  EXPECT_EQ(Text(data, 7, 0), u"ignore");
  // ChartData answers 1 or 0 where TreeData answers S_OK or E_FAIL.
  EXPECT_EQ(chart.SetText(3, 0, u"1"), 0);
  EXPECT_EQ(chart.SetText(2, 0, u"Named"), 1);
  EXPECT_EQ(std::u16string(rows.Row(0).name), u"Named");
}

TEST(TableView, MissingOutArgumentsAnswerEPointer) {
  // The table has no rows, so cell (0, 0) does not exist; E_POINTER all the same means that the
  // missing argument is noticed before the cell is looked up.
  CExpressionData rows;
  ChartData chart(rows);
  TreeData data(chart);
  int n = 0;
  const WCHAR *text = nullptr;
  EXPECT_EQ(data.GetSize(nullptr, &n), E_POINTER);
  EXPECT_EQ(data.GetSize(&n, nullptr), E_POINTER);
  EXPECT_EQ(data.GetColumnTitle(0, nullptr), E_POINTER);
  EXPECT_EQ(data.GetText(0, 0, nullptr), E_POINTER);
  EXPECT_EQ(data.SetText(0, 0, nullptr), E_POINTER);
  EXPECT_EQ(data.GetItemInfo(0, 0, nullptr), E_POINTER);
  EXPECT_EQ(data.DrawCell(nullptr, 3, 0, nullptr), E_POINTER);
  EXPECT_EQ(data.GetParent(0, nullptr), E_POINTER);
  (void)text;
}

TEST(TableView, InterfacesOfTheData) {
  CExpressionData rows;
  ChartData chart(rows);
  // Created with new because its lifetime hangs on the reference count. Each successful query adds
  // a reference that is released at once, the refused one adds none, and the last Release gives up
  // the one from creation.
  auto *data = new TreeData(chart);
  void *out = nullptr;
  ASSERT_EQ(data->QueryInterface(IID_ITreeListData, &out), S_OK);
  static_cast<IUnknown *>(out)->Release();
  ASSERT_EQ(data->QueryInterface(IID_ITreeListDataDraw, &out), S_OK);
  static_cast<IUnknown *>(out)->Release();
  EXPECT_EQ(data->QueryInterface(IID_ITreeListView, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  data->Release();
}

TEST(TableView, CheckBoxCellsAreDrawn) {
  CExpressionData rows;
  rows.SetColumns(nullptr, 0);
  AddRow(rows, 0x345);
  ChartData chart(rows);
  TreeData data(chart);
  const int box = GetSystemMetrics(SM_CYMENUCHECK);
  // Ten pixels more than the box leave five above and five below it when centred, so the points in
  // rows 1 and height - 2 hit plain cell background.
  const int width = 40, height = box + 10;
  const RECT cell{0, 0, width, height};
  Canvas canvas(width, height);
  // The cell brush exists from the view's first hook call on.
  EXPECT_EQ(data.PreDrawCell(canvas.dc, 3, 0, &cell), S_FALSE);
  ASSERT_NE(chart.CellBrush(), nullptr);

  // E_FAIL comes back even though the cell has been painted, and also for a text column that
  // paints nothing, so the result does not tell whether anything was drawn; the pixels do.
  EXPECT_EQ(data.DrawCell(canvas.dc, 3, 0, &cell), E_FAIL);  // content match: checked
  const std::vector<COLORREF> checked = canvas.Pixels();
  EXPECT_EQ(GetPixel(canvas.dc, 1, 1), GetSysColor(COLOR_BTNFACE)) << "filled with the cell brush";
  EXPECT_EQ(GetPixel(canvas.dc, 1, height - 2), GetSysColor(COLOR_BTNFACE)) << "box centred, cell below it";

  canvas.Clear();
  EXPECT_EQ(data.DrawCell(canvas.dc, 4, 0, &cell), E_FAIL);  // exclude match: unchecked
  const std::vector<COLORREF> unchecked = canvas.Pixels();
  EXPECT_NE(checked, unchecked);

  canvas.Clear();
  // Row 5 does not exist; its box has to look exactly like the unticked one.
  data.DrawCell(canvas.dc, 3, 5, &cell);  // past the rows: unchecked
  EXPECT_EQ(canvas.Pixels(), unchecked);

  canvas.Clear();
  chart.DrawCell(canvas.dc, 5, 0, &cell);  // case sensitive: checked, through the grid's side
  EXPECT_EQ(canvas.Pixels(), checked);

  canvas.Clear();
  // Taken after clearing, as the picture that the two text columns have to leave unchanged.
  const std::vector<COLORREF> blank = canvas.Pixels();
  EXPECT_EQ(data.DrawCell(canvas.dc, 2, 0, &cell), E_FAIL);  // a text column draws nothing
  chart.DrawCell(canvas.dc, 6, 0, &cell);
  EXPECT_EQ(canvas.Pixels(), blank);

  // Ends what PreDrawCell began: the brush is gone afterwards, so cells have to be drawn between
  // the two calls.
  EXPECT_EQ(data.PostDrawCell(canvas.dc, 3, 0, &cell), S_OK);
  EXPECT_EQ(chart.CellBrush(), nullptr);
}
