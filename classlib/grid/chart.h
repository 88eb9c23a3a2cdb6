// CChartControl, the class library's grid: column and row headers and cells fed by a data
// handler, with selection, keyboard navigation, an in-place editor, a column menu and
// sorting. Window class "vxChart".
#pragma once
#include <interfaces/treelist.h>

#include "grid/chartdata.h"
#include "objects/arr.h"
#include "windows/wheelscroll.h"

// Style bits of the grid (the low 16 are also the low 16 bits of the window style).
enum : DWORD {
  CHS_NOCOLUMNHEADER = 0x1,
  CHS_NOROWHEADER = 0x2,
  CHS_EDITONCURRENT = 0x4,
  CHS_EDITABLE = 0x8,
  CHS_AUTOWIDTH = 0x10,
  CHS_MULTISELECT = 0x20,
  CHS_THINHEADER = 0x40,
  CHS_ROWNUMBERS = 0x80,
  CHS_NOERASE = 0x100,
  CHS_ROWHEADERWIDTH = 0x200,
  CHS_NOHORZLINES = 0x400,
  CHS_NOVERTLINES = 0x800,
  CHS_DRAGCURRENT = 0x1000,
  CHS_ROWSELECT = 0x2000,
  CHS_WRAP = 0x4000,
  CHS_ROWTITLES = 0x8000,
  CHS_LEAVEATEDGE = 0x10000,
  CHS_UNIFORMROWS = 0x20000,
  CHS_NOCOLUMNSIZING = 0x40000,
  CHS_NOROWSIZING = 0x80000,
  CHS_REFRAME = 0x200000,
  CHS_TABLEAVES = 0x400000,
  CHS_NOINNEREDGES = 0x800000,
  CHS_FLATHEADERS = 0x1000000,
  CHS_LEAVEATEDGE2 = 0x40000000,
};

// Notification codes sent with WM_NOTIFY to the parent.
enum : int {
  CHN_EDITREFUSED = -193,
  CHN_COLUMNCLICK = -194,
  CHN_HEADERMENU = -196,
  CHN_EDITCHANGE = -198,
  CHN_SELCHANGING = -199,
  CHN_SELCHANGED = -200,
};

// The record sent with WM_NOTIFY.
struct NMCHART {
  NMHDR hdr;
  const tagCELL *oldCells;
  int oldCount;
  const tagCELL *newCells;
  int newCount;
  DWORD extra;
};

// Draws a cell text from x in parts of at most 1000 characters, each after the previous
// part's extent, skipping parts left of the paint area and stopping past its right edge;
// the number of parts drawn.
int DrawCellText(HDC dc, int x, int y, const RECT &box, const WCHAR *text, int length, const RECT &paint);

class ccNotify;

class CChartControl : public vScrollWnd, public wndEdged, public wndWheel {
 public:
  using TitleFunction = const WCHAR *(*)(const WCHAR *);

  // The in-place editor: a subclassed EDIT control over the current cell.
  class EdWnd {
   public:
    virtual ~EdWnd();
    virtual LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual int TranslateAccel(MSG *msg);
    void Attach(HWND edit);

    HWND window = nullptr;
    tagCELL cell{-1, -1};
    HACCEL accelerators = nullptr;
    WCHAR lastChar = 0;
    CChartControl *grid = nullptr;
    WNDPROC previous = nullptr;
  };

  enum : DWORD {
    kEditorShown = 0x1,
    kFocus = 0x2,
    kMenuOpen = 0x4,
    kRowHeightChanged = 0x8,
    kOwnAccelerators = 0x80,
    kKeepWidths = 0x400,
    kShowingEditor = 0x800,
    kChangingText = 0x1000,
  };

  // The widest a column is laid out (stored widths come from settings files).
  static constexpr int kMaxColumnWidth = 1 << 20;

  explicit CChartControl(TitleFunction title = nullptr);
  ~CChartControl() override;
  CChartControl(const CChartControl &) = delete;
  CChartControl &operator=(const CChartControl &) = delete;

  // vScrollWnd
  BOOL ScrollContent(HWND window, int dx, int dy, const RECT *scroll, const RECT *clip) override;
  BOOL GetScrollInfo(HWND window, int bar, SCROLLINFO *info) override { return GetBarInfo(window, bar, info); }
  int SetScrollInfo(HWND window, int bar, const SCROLLINFO *info, BOOL redraw) override {
    return SetBarInfo(window, bar, info, redraw);
  }
  virtual int PreTranslateMessage(MSG *msg);
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // wndEdged: the grid's colour table.
  COLORREF HighlightColor() override { return GetColour(COLOR_BTNHIGHLIGHT); }
  COLORREF ShadowColor() override { return GetColour(COLOR_BTNSHADOW); }
  COLORREF FaceColor() override { return GetColour(COLOR_BTNFACE); }

  BOOL Create(DWORD windowStyle, const RECT *rect, HWND parent);
  void SetDataHandler(vChartDataHandler *handler);
  vChartDataHandler *DataHandler() const { return data; }
  // With a handler: it is used (an owned relay goes) and the result is null. With null: the
  // grid's own relay to its parent window (made once) is used and returned.
  vChartNotifyHandler *SetNotifyHandler(vChartNotifyHandler *handler);
  vChartNotifyHandler *NotifyHandler() const { return notify; }
  // The current cell (-1, -1 for none).
  tagCELL GetCurrentCell() const { return current; }
  DWORD SetStyle(DWORD style);
  DWORD Style() const { return style; }
  void SetFonts(HFONT cellFont, HFONT headerFont);
  COLORREF GetColour(int index) const;
  void SetColours(COLORREF face, COLORREF highlight, COLORREF shadow, COLORREF text);

  int SetColumnWidth(int column, int width, BOOL repaint);
  int SetRowHeight(int row, int height, BOOL repaint);
  int GetColumnWidths(int *widths, int first, int last) const;
  int OptimalWidth(int column, int minimum);
  int RowHeight(int row, int minimum);
  void UpdateExtent();
  // Non-zero when the cell's rectangle meets the client rectangle.
  BOOL GetCellRect(int column, int row, RECT *out, const RECT *client = nullptr) const;
  void GetPartRect(RECT *out, int kind, const RECT *client = nullptr) const;
  int HitTest(POINT point, tagCELL *cell) const;
  void EnsureVisible(int column, int row);
  void UpdateCells(int firstColumn, int lastColumn, int firstRow, int lastRow);
  void ReloadSize(int firstColumn, int firstRow);
  int AppendRow(unsigned columns, unsigned rows);

  void SetCurrentCell(int column, int row, DWORD mode);
  void SetSelection(const tagCELL *cells, int count);
  int MoveCursor(int dx, int dy, BOOL wrap, DWORD mode);
  tagCELL Current() const { return current; }
  int SelectionCount() const { return int(selection.Count()); }
  const tagCELL *Selection() const { return selection.Items(); }

  void ShowEditor(BOOL show, BOOL reload);
  void UpdateEditor(BOOL setText, BOOL selectAll);
  void CommitEdit(int column, int row);
  void OnDropButton(int column, int row);
  int OnCommand(UINT code, UINT id, HWND control, LRESULT *result);
  void OnRButtonDown(WPARAM keys, POINT point);
  void SortSelection(int column, int command);
  // The column menu's choice; the test driver replaces the tracked popup.
  virtual UINT TrackColumnMenu(HMENU menu, POINT screen);

  HWND Window() const { return hwnd; }
  HWND EditWindow() const { return editor.window; }
  DWORD State() const { return state; }
  int ColumnCount() const { return int(columns.Count()); }
  int RowCount() const { return int(rows.Count()); }
  int RowHeaderWidth() const { return (style & CHS_NOROWHEADER) ? 0 : rowHeaderWidth; }
  int ColumnHeaderHeight() const { return (style & CHS_NOCOLUMNHEADER) ? 0 : columnHeaderHeight; }
  POINT Origin() const { return origin; }

  static LRESULT CALLBACK ClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 protected:
  struct Edge {
    int edge;
    int align;
  };
  // The given client rectangle, else the window's, else 0, 0, 100, 100 without a window.
  RECT ClientOr(const RECT *client) const;
  int ColumnLeft(int c) const { return c > 0 ? columns[UINT(c - 1)].edge : 0; }
  int RowTop(int r) const { return r > 0 ? rows[UINT(r - 1)].edge : 0; }
  unsigned DataColumn(int column) const { return unsigned(column + ((style & CHS_ROWTITLES) ? 1 : 0)); }
  void DataSize(int *columnCount, int *rowCount) const;
  const WCHAR *Title(const WCHAR *value) const { return titleFunction ? titleFunction(value) : value; }
  const WCHAR *RowTitle(int row);
  int NewRowHeight(int row, bool uniformRows);
  LRESULT SendNotify(int code, const tagCELL *oldCells, int oldCount, const tagCELL *newCells, int newCount,
                     DWORD extra = 0);
  void Invalidate(const RECT *r) { if (hwnd) InvalidateRect(hwnd, r, TRUE); }
  void PaintBackground(HDC dc, const RECT &clip);
  void Paint(HDC dc, const RECT &clip);
  void OnSize(int width, int height);
  void OnScroll(int bar, WPARAM wParam);
  void OnLButtonDown(WPARAM keys, POINT point);
  void OnLButtonDblClk(WPARAM keys, POINT point);
  void DragSelect(int code);
  void HeaderDrag(int code, tagCELL cell, DWORD mode);
  void BorderDrag(int code, tagCELL cell, POINT point);
  void OnFocus(bool gained, HWND other);
  void LeaveGrid(bool forward);
  void BuildAccelerators();
  void OnEditChange();
  UINT DlgCode() const;
  bool MayJoin(int column, int row) const;
  void RepaintRange(int firstColumn, int lastColumn, int firstRow, int lastRow);

 public:
  HWND hwnd = nullptr;
  POINT origin{};
  vChartDataHandler *data = nullptr;
  vChartNotifyHandler *notify = nullptr;
  ccNotify *ownNotify = nullptr;  // the relay the grid made; also notify when set
  TitleFunction titleFunction = nullptr;
  DWORD style = 0;
  ccData *ownData = nullptr;
  int lastWidth = 0, lastHeight = 0;
  tArr<Edge> columns;
  tArr<Edge> rows;
  int rowHeaderWidth = 0, columnHeaderHeight = 0;
  int totalWidth = 0, totalHeight = 0;
  SIZE cellExtent{}, headerExtent{};
  int uniformHeight = 10;
  int markerWidth = 8, markerHeight = 8;
  tagCELL current{-1, -1};
  tArr<tagCELL> selection;
  EdWnd editor;
  tArr<WCHAR> text;
  HFONT headerFont = nullptr, cellFont = nullptr;
  DWORD state = 0;
  HACCEL accelerators = nullptr;
  COLORREF colours[6] = {};
  IUnknown *dropTarget = nullptr;
  int lineHeight = 0;
};
