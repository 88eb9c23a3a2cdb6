// iTreeListView: the class library's table control with an optional tree in one column, and
// iTLDdummy, the empty data that stands in when none is attached.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>
#include <win32/win32.h>

#include "interfaces/drawframe.h"
#include "interfaces/treelist.h"
#include "objects/arr.h"
#include "windows/wheelscroll.h"

// The empty data: no columns, no items.
class iTLDdummy final : public ITreeListDataW {
 public:
  iTLDdummy() = default;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override;
  HRESULT GetSize(int *columns, int *items) override;
  HRESULT GetColumnTitle(unsigned column, const WCHAR **text) override;
  HRESULT GetText(unsigned column, unsigned item, const WCHAR **text) override;
  HRESULT SetText(unsigned column, unsigned item, const WCHAR *text) override;
  HRESULT GetItemInfo(unsigned column, unsigned item, int *flags) override;
  HRESULT GetParent(unsigned, unsigned *) override { return S_FALSE; }
  HRESULT GetTextColor(unsigned, unsigned, COLORREF *) override { return S_FALSE; }
  HRESULT GetExtent(unsigned, unsigned, int[2]) override { return S_FALSE; }
  HRESULT DrawCell(HDC, unsigned, unsigned, const RECT *) override { return S_FALSE; }

 private:
  std::atomic<ULONG> refs{1};
};

class iTreeListView : public ITreeListView, public IDropTarget, public bTouch {
 public:
  static constexpr int kIndent = 16;
  static constexpr UINT_PTR kSmoothTimer = 105;
  static constexpr unsigned kMeasureAllLimit = 10000;
  static constexpr int kEditorId = 333;
  // The widest a column is laid out (stored widths come from settings files).
  static constexpr int kMaxColumnWidth = 1 << 20;
  // The accelerator commands.
  enum : unsigned {
    kCmdEnter = 100,
    kCmdDown,
    kCmdUp,
    kCmdTab,
    kCmdBackTab,
    kCmdEscape,
    kCmdSelectAll,
  };
  // Hit-test codes of the client area and of the header.
  enum { kHitNothing = 0, kHitEditable = 1, kHitCell = 2, kHitExpand = 3, kHitCheckBox = 4 };
  enum { kHeaderNothing = 0, kHeaderColumn = 1, kHeaderDivider = 2 };
  // Results of the press-and-hold test.
  enum { kPressClick = 0, kPressEdit = 1, kPressDrag = 2 };

  iTreeListView();
  iTreeListView(const iTreeListView &) = delete;
  iTreeListView &operator=(const iTreeListView &) = delete;

  // ---- IUnknown, IWindow, ITreeListView ----
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override;
  HRESULT GetWindow(HWND *out) override;
  HRESULT Create() override;  // this slot destroys the window
  HRESULT GetWindowRect(RECT *out) override;
  HRESULT Move(RECT *rect) override;
  HRESULT Create(IWindow *parent, const RECT *rect) override;
  HRESULT SetData(IUnknown *data) override;
  HRESULT SetEvents(IUnknown *events) override;
  HRESULT UpdateCell(unsigned column, unsigned item) override;
  HRESULT GetSelectedCount(int *count) override;
  HRESULT GetSelectedItem(unsigned index, int *column, int *item) override;
  HRESULT SetSelection(const int *columns, const unsigned *items, unsigned count) override;
  HRESULT GetStyle(int *out) override;
  HRESULT SetStyle(int value) override;
  HRESULT GetColumnWidths(int *widths, unsigned *count) override;
  HRESULT SetColumnWidths(const int *widths, unsigned count) override;
  HRESULT GetExpandState(unsigned char *bits, unsigned *size) override;
  HRESULT SetExpandState(const unsigned char *bits, unsigned size) override;
  LRESULT WindowProc(unsigned message, WPARAM wParam, LPARAM lParam) override;
  LRESULT VertThumbProc(unsigned message, WPARAM wParam, LPARAM lParam) override;
  LRESULT HorzThumbProc(unsigned message, WPARAM wParam, LPARAM lParam) override;
  LRESULT DefaultWindowProc(unsigned message, WPARAM wParam, LPARAM lParam) override;
  int TranslateAccelerator(MSG *msg) override;
  void OnCreate(HWND) override {}
  void OnDestroy(HWND) override {}

  // ---- IDropTarget: accepts every drag with the copy effect and ignores the drop ----
  HRESULT DragEnter(IDataObject *object, DWORD keys, POINTL point, DWORD *effect) override;
  HRESULT DragOver(DWORD keys, POINTL point, DWORD *effect) override;
  HRESULT DragLeave() override;
  HRESULT Drop(IDataObject *object, DWORD keys, POINTL point, DWORD *effect) override;

  // ---- selection, hit tests and editing ----
  // Mode 0: only the row (none for -1); 1: the row toggled; 2: the rows from the anchor to
  // the row added; 3: only the anchor moves. Without multi-selection bit 0 is cleared.
  void SelectRow(int row, bool update, int mode);
  // In client coordinates; the column and row under the point are set even for code 0.
  int HitTestClient(int x, int y, unsigned *column, unsigned *row);
  // In screen coordinates; column -1 outside the header's columns.
  int HitTestHeader(int x, int y, int *column);
  // The editable cells after, before or from a cell; false when there is none.
  bool FindNextEditable(int column, int row, unsigned *cellColumn, unsigned *cellRow);
  bool FindPreviousEditable(int column, int row, unsigned *cellColumn, unsigned *cellRow);
  bool FindFirstEditable(int column, int row, unsigned *cellColumn, unsigned *cellRow);
  // 1 when the editor opened on the cell, 0 when the cell refuses it.
  int BeginEdit(unsigned column, unsigned row);
  // 1 when an editor was closed (its text committed), 0 when none was open.
  int EndEdit();
  void CommitEdit(HWND edit, int column, int row);
  int PressAndHoldTest(int x, int y, bool editorWasOpen, int flags);
  HWND Editor() const { return editor; }
  int Anchor() const { return anchor; }
  int CurrentColumn() const { return currentColumn; }
  HCURSOR Cursor() const { return cursor; }

  // ---- the scroll interface: the view's own records ----
  void ScrollContent(HWND window, int dx, int dy, SCROLLINFO *horizontal, SCROLLINFO *vertical) override;
  BOOL GetScrollInfo(HWND window, int bar, SCROLLINFO *info) override;
  int SetScrollInfo(HWND window, int bar, const SCROLLINFO *info, BOOL redraw) override;

  // ---- layout and measuring ----
  void Layout();
  // 0: nothing to show, 1: normal, 2: the width replaces the column's.
  int MeasureCell(HDC dc, unsigned column, unsigned item, SIZE *size);
  void MeasureItems(const std::vector<uint32_t> &items, std::vector<int> *widths, std::vector<int> *heights);
  int MeasureRows(HDC dc, unsigned first, unsigned end);
  void MeasureVisibleRows();
  int OptimalColumnWidth(HDC dc, unsigned column, unsigned first, unsigned end);
  int SetColumnWidth(unsigned column, int width);
  void SetColumnWidths(const int *widths, unsigned count, bool forced);
  void ExpandItem(unsigned row, bool repaint);
  void CollapseItem(unsigned row, bool repaint);
  void RemoveRows(unsigned first, unsigned end, bool repaint);
  void RevealItem(unsigned item);
  void ChangeFont(HFONT font, bool redraw);

  // ---- scrolling ----
  POINT UpdateScrollBars(const RECT *extent);
  POINT UpdateScrollBars();  // for the full extent
  bool ScrollBy(int dx, int dy);
  void SmoothScroll(int dx, int dy);
  void SmoothStep();
  void EnsureRowVisible(unsigned row);
  void EnsureCellVisible(unsigned column, unsigned row);
  void EnsureRectVisible(const RECT *rect);

  // ---- geometry ----
  unsigned ColumnCount() const { return unsigned(columnEdges.size()); }
  unsigned RowCount() const { return unsigned(visible.size()); }
  unsigned ItemCount() const { return unsigned(itemFlags.size()); }
  unsigned RowOfItem(unsigned item) const;
  unsigned ItemOfRow(unsigned row) const { return row < visible.size() ? visible[row] : 0xFFFFFFFFu; }
  bool CellRect(unsigned column, unsigned row, RECT *rect) const;
  bool RowRect(unsigned row, RECT *rect) const;
  unsigned RowAt(int y) const;
  unsigned ColumnAt(int x) const;
  int ColumnWidth(unsigned column) const;
  int RowHeight(unsigned row) const;
  int ColumnLeft(unsigned column) const { return column == 0 || column > columnEdges.size() ? 0 : int(columnEdges[column - 1]); }
  int RowTop(unsigned row) const { return row == 0 || row > rowEdges.size() ? 0 : int(rowEdges[row - 1]); }
  int TotalWidth() const { return columnEdges.empty() ? 0 : int(columnEdges.back()); }
  int TotalHeight() const { return rowEdges.empty() ? 0 : int(rowEdges.back()); }
  unsigned Level(unsigned item) const { return item < levels.size() ? levels[item] : 0; }
  bool HasChildren(unsigned item) const { return item < itemFlags.size() && (itemFlags[item] & kHasChildren); }
  bool IsExpanded(unsigned item) const { return item < itemFlags.size() && (itemFlags[item] & kExpanded); }
  int HeaderHeight() const { return headerHeight; }
  POINT Origin() const { return POINT{originX, originY}; }
  const SCROLLINFO &ScrollRecord(int bar) const { return scroll[bar == SB_VERT ? 1 : 0]; }
  int TreeColumn() const { return treeColumn; }
  HWND Window() const { return hwnd; }
  SIZE CheckBoxSize() const { return checkSize; }
  HFONT Font() const { return font; }
  // The parent of an item as the view takes it: only an index below the item's own.
  bool ParentOf(unsigned item, unsigned *parent) const;

  static const WCHAR *ClassName() { return u"iTreeListView"; }

 protected:
  ~iTreeListView();
  // Puts another drawing-frame object in place (the view takes a reference; null: none).
  void ReplaceDrawFrame(IDrawFrame *frame);
  // The window class (again, before a window is made: the module whose registration stood may
  // have unloaded since this view was made).
  static void RegisterClass();

 private:
  friend class TreeListPainter;
  enum : uint8_t { kHasChildren = 1, kExpanded = 2, kMeasured = 4 };
  enum Variant { kBold, kThinItalic, kBoldItalic };

  static LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // At the module's unload: the class goes when this module's registration is the one standing.
  static void UnregisterClass();
  int ItemFlags(unsigned column, unsigned item) const;
  HFONT VariantFont(Variant variant);
  void DropVariants();
  HDC MeasureDC(HGDIOBJ *old);
  int TextHeightOfX();
  void ComputeLevels();
  void ApplyStartStates();
  void AfterData();
  void RaiseExpanded(unsigned item);
  void RaiseCollapsed(unsigned item);
  void InvalidateFrom(int y);
  RECT Client() const;
  void KeepOriginInContent();
  void FrameChanged();  // the borders changed: recalculate and repaint the frame
  void RedrawFrame();
  LRESULT OnCreateMessage();
  void OnSize();
  void OnScroll(int bar, WPARAM wParam);
  void OnWheel(WPARAM wParam, bool horizontal);
  bool CloseEditor(bool commit);
  void CloseEditorIfOutside();
  HFONT CellFont(int flags);
  RECT EditorRect(unsigned column, unsigned row, int flags) const;
  void PlaceEditor();
  void KeepCaretVisible();
  static LRESULT CALLBACK EditorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  // Input (treelistinput.cpp).
  void RepaintSelection();
  void ToggleRow(unsigned row);
  void MoveTo(int row, bool shift);
  void OpenEditorAt(unsigned column, int row);
  void OnButtonDown(WPARAM keys, LPARAM lParam);
  void OnDoubleClick(LPARAM lParam);
  void OnOtherButton(unsigned message, LPARAM lParam);
  void OnKeyDown(WPARAM key);
  bool OnCommand(WPARAM wParam, LPARAM lParam);
  void OnSetFocus();
  void OnKillFocus(HWND next);
  void OnNcMouseMove(LPARAM lParam);
  void OnHeaderButton(LPARAM lParam, bool doubleClick);
  void DragDivider(unsigned column, int startX);
  // Dispatches a message of a modal loop; WM_QUIT is posted again for the program's loop.
  bool PumpModal(MSG *msg);

  // Painting and the frame (treelistpaint.cpp, treelistframe.cpp).
  void OnPaint();
  LRESULT OnNcCalcSize(WPARAM wParam, LPARAM lParam);
  LRESULT OnNcHitTest(LPARAM lParam);
  void OnNcPaint();
  void OnNcButtonDown(WPARAM hit, LPARAM lParam);
  void OnNcButtonUp();
  void OnScrollTimer(UINT_PTR id);
  void ClearPressed();
  LRESULT ThumbDrag(int bar, unsigned message, WPARAM wParam, LPARAM lParam);
  void MeasureAfterLayout();

 public:
  // The scroll-bar part under a position along a bar whose track runs from start to end.
  int ScrollBarPart(int position, int bar, int start, int end) const;
  void PressScrollBar(int bar, int part);
  void DrawHeader(HDC dc, const RECT *band, const RECT *clip);
  void PaintScrollBar(HDC dc, const RECT *rect, int bar);
  bool Selected(unsigned row) const;

 private:
  std::atomic<ULONG> refs{1};
  HWND hwnd = nullptr;
  int style = TLVS_MULTISELECT;
  ITreeListDataW *data;
  ITreeListEvents *events = nullptr;
  IDrawFrame *drawFrame = nullptr;

  std::vector<uint32_t> columnEdges, rowEdges, visible, levels;
  std::vector<uint8_t> itemFlags;
  uint32_t highestLevel = 0;
  int treeColumn = -1;
  int headerHeight = 0;
  int originX = 0, originY = 0;
  RECT borders{};
  SCROLLINFO scroll[2];
  bool updatingBars = false;
  bool layoutKept = false;
  bool focused = false;

  tArr<uint32_t> selection;  // sorted rows
  bool cancelMark = false;
  bool resizing = false;
  HCURSOR cursor = nullptr;
  int anchor = -1;
  int currentColumn = -1, currentRow = -1;
  HWND editor = nullptr;
  int editorFlags = 0;

  HFONT font = nullptr;
  bool ownsFont = true;
  HFONT variants[3] = {};
  HFONT symbolFont = nullptr;
  SIZE checkSize{12, 12};
  HACCEL accelerators[2] = {};
  HBITMAP checkImages[2] = {};

  int smoothRemain[2] = {}, smoothStep[2] = {};
  int pressedBar = -1, pressedPart = -1;
  POINT thumbCursor{};
  SCROLLINFO thumbInfo{};
};

// The arrow button of the view's own scroll bars: direction in bits 0-7 (0 up, 1 down, 2 left,
// 3 right); 0x100 grey, 0x200 pressed, 0x4000 no raised border, 0x10000 face gradient turned.
void DrawTreeListArrowButton(HDC dc, const RECT *rect, UINT flags);
