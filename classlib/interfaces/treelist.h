// The tree-list view and its partners: the view (ITreeListView), its data (tITreeListData),
// the data's drawing hook, the events object and the command filter; and the grid's data
// source (vChartDataHandler) with its cell address and the grid owner's callbacks.
#pragma once
#include <win32/com.h>
#include <win32/types.h>
#include <win32/win32.h>

#include "interfaces/proppage.h"

QV_DEFINE_GUID(IID_ITreeListData, 0x2E8EA772, 0x1993, 0x4630, 0xAE, 0x51, 0x90, 0x23, 0x15, 0xAF, 0x72, 0x88);
QV_DEFINE_GUID(IID_ITreeListView, 0xDFD4A853, 0x043D, 0x4F5A, 0x8B, 0xB4, 0xB0, 0x7E, 0xCB, 0x9C, 0x14, 0xCF);
QV_DEFINE_GUID(IID_ITreeListDataDraw, 0x02FCE72D, 0x8B4B, 0x4A26, 0xAA, 0x38, 0x4F, 0x51, 0xF1, 0x05, 0x3B, 0x9A);
QV_DEFINE_GUID(IID_ITreeListEvents, 0x0D694DFD, 0x1836, 0x4726, 0xB0, 0xDB, 0xA0, 0x54, 0x3B, 0x43, 0x4F, 0xE3);
QV_DEFINE_GUID(IID_ITreeListReflectCommand, 0x72BD6D03, 0xA3EB, 0x4039, 0x87, 0x89, 0x64, 0x8E, 0x2E, 0x09, 0xF4,
               0x0F);

// Style bits of the view.
enum : int {
  TLVS_MULTISELECT = 1,
  TLVS_MEASURE = 2,
  TLVS_EDITONFOCUS = 4,
  TLVS_BORDER = 8,
};

// Cell flags the data answers from GetItemInfo (item 0xFFFFFFFF: the column's).
enum : int {
  TLIF_READONLY = 0x1,
  TLIF_EDITABLE = 0x4,
  TLIF_TREE = 0x20,
  TLIF_COLLAPSED = 0x40,
  TLIF_BOLD = 0x80,
  TLIF_LIGHTITALIC = 0x100,
  TLIF_COLOR = 0x200,
  TLIF_CHECKBOX = 0x400,
  TLIF_CHECKED = 0x800,
  TLIF_MULTILINE = 0x1000,
  TLIF_FILLWIDTH = 0x2000,
  TLIF_FILLHEIGHT = 0x4000,
  TLIF_SORTUP = 0x8000,
  TLIF_SORTDOWN = 0x10000,
  TLIF_OWNERDRAW = 0x10000000,
};

constexpr unsigned kTreeListColumnItem = 0xFFFFFFFFu;  // the item number that asks for the column

// The view's data. Items come in pre-order (a parent before its subtree). Texts handed out
// stay owned by the data and valid until its next call.
template <class G>
struct tITreeListData : IUnknown {
  virtual HRESULT GetSize(int *columns, int *items) = 0;
  virtual HRESULT GetColumnTitle(unsigned column, const G **text) = 0;
  virtual HRESULT GetText(unsigned column, unsigned item, const G **text) = 0;
  virtual HRESULT SetText(unsigned column, unsigned item, const G *text) = 0;
  virtual HRESULT GetItemInfo(unsigned column, unsigned item, int *flags) = 0;
  // S_OK with the parent's index for a child; anything else for a top-level item.
  virtual HRESULT GetParent(unsigned item, unsigned *parent) = 0;
  virtual HRESULT GetTextColor(unsigned column, unsigned item, COLORREF *color) = 0;
  // In: the width and height available; out: the size wanted (S_OK to use it).
  virtual HRESULT GetExtent(unsigned column, unsigned item, int size[2]) = 0;
  virtual HRESULT DrawCell(HDC dc, unsigned column, unsigned item, const RECT *cell) = 0;
};
using ITreeListDataW = tITreeListData<WCHAR>;

// Asked of the data at every paint: lets it colour or decorate cells.
struct ITreeListDataDraw : IUnknown {
  // S_OK: the hook chose text colour and font itself.
  virtual HRESULT PreDrawCell(HDC dc, unsigned column, unsigned item, const RECT *cell) = 0;
  virtual HRESULT PostDrawCell(HDC dc, unsigned column, unsigned item, const RECT *cell) = 0;
};

struct ITreeListView;

// What the view tells its user; results are ignored unless a member says otherwise.
struct ITreeListEvents : IUnknown {
  virtual HRESULT OnUnselect(ITreeListView *view, unsigned item) = 0;
  virtual HRESULT OnSelectItem(ITreeListView *view, unsigned item) = 0;
  virtual HRESULT OnSelectionChanged(ITreeListView *view, const unsigned *items, unsigned count) = 0;
  // For WM_LBUTTONDBLCLK, S_OK means handled (otherwise the view toggles the row).
  virtual HRESULT OnMouse(ITreeListView *view, unsigned message, unsigned column, unsigned item) = 0;
  virtual HRESULT OnCollapsed(ITreeListView *view, unsigned item) = 0;
  virtual HRESULT OnExpanded(ITreeListView *view, unsigned item) = 0;
  virtual HRESULT CellEvent(ITreeListView *view, unsigned column, unsigned item) = 0;
  virtual HRESULT OnHeaderClick(ITreeListView *view, unsigned column) = 0;
  virtual HRESULT OnCreated(HWND window) = 0;
  virtual HRESULT OnDestroyed(HWND window) = 0;
  virtual HRESULT OnBeforeLayout(ITreeListView *view, ITreeListDataW *data) = 0;
  virtual HRESULT OnAfterLayout(ITreeListView *view, ITreeListDataW *data) = 0;
};

// Asked of the events object for every command: S_OK lets the view carry it out.
struct ITreeListReflectCommand : IUnknown {
  virtual HRESULT IsReflected(unsigned command) = 0;
};

// The view. The window operation in IWindow's second slot destroys the view's window.
struct ITreeListView : IWindow {
  using IWindow::Create;
  virtual HRESULT Create(IWindow *parent, const RECT *rect) = 0;
  virtual HRESULT SetData(IUnknown *data) = 0;
  virtual HRESULT SetEvents(IUnknown *events) = 0;
  virtual HRESULT UpdateCell(unsigned column, unsigned item) = 0;
  virtual HRESULT GetSelectedCount(int *count) = 0;
  virtual HRESULT GetSelectedItem(unsigned index, int *column, int *item) = 0;
  virtual HRESULT SetSelection(const int *columns, const unsigned *items, unsigned count) = 0;
  virtual HRESULT GetStyle(int *style) = 0;
  virtual HRESULT SetStyle(int style) = 0;
  virtual HRESULT GetColumnWidths(int *widths, unsigned *count) = 0;
  virtual HRESULT SetColumnWidths(const int *widths, unsigned count) = 0;
  virtual HRESULT GetExpandState(unsigned char *bits, unsigned *size) = 0;
  virtual HRESULT SetExpandState(const unsigned char *bits, unsigned size) = 0;
  virtual LRESULT WindowProc(unsigned message, WPARAM wParam, LPARAM lParam) = 0;
  virtual LRESULT VertThumbProc(unsigned message, WPARAM wParam, LPARAM lParam) = 0;
  virtual LRESULT HorzThumbProc(unsigned message, WPARAM wParam, LPARAM lParam) = 0;
  virtual LRESULT DefaultWindowProc(unsigned message, WPARAM wParam, LPARAM lParam) = 0;
  virtual int TranslateAccelerator(MSG *msg) = 0;
  virtual void OnCreate(HWND window) = 0;
  virtual void OnDestroy(HWND window) = 0;
};

// A grid cell: column first, then row; -1 in either field means none (a whole row or column).
struct tagCELL {
  int column;
  int row;
};
static_assert(sizeof(tagCELL) == 8);

// Cell flags of vChartDataHandler::GetCellFlags.
enum : int {
  CCF_READONLY = 0x1,
  CCF_HATCHED = 0x2,
  CCF_OWNERDRAW = 0x4,
  CCF_NOEDIT = 0x8,
  CCF_DRAGSOURCE = 0x10,
  CCF_DROPBUTTON = 0x20,
};

// Information kinds of vChartDataHandler::GetColumnInfo.
enum : int {
  CCI_ROWHEIGHT = 2,
  CCI_WIDTH = 3,
  CCI_ROWHEADERWIDTH = 5,
  CCI_HEADERMENU = 7,
  CCI_EXTRAWIDTH = 8,
  CCI_FILLWIDTH = 9,
  CCI_MARKERSPACE = 10,
  CCI_ROWMARKER = 11,
  CCI_ENTERCOMMAND = 12,
  CCI_ROWCOLOR = 13,
  CCI_TEXTMARGIN = 14,
  CCI_ROWEXTRA = 15,
  CCI_ALIGN = 16,
  CCI_SELECTIONFRAME = 17,
  CCI_DEFAULTWIDTH = 18,
};

// The grid's data source: a plain object of the same module, not reference-counted and
// owned by whoever gave it to the grid. Columns and rows count from 0; the index -1 of
// GetColumnInfo asks for the grid-wide value.
class vChartDataHandler {
 public:
  virtual void GetSize(int *columns, int *rows) = 0;
  // Non-zero when the new size was taken.
  virtual int SetSize(unsigned columns, unsigned rows) = 0;
  // 0 nothing changed, 1 this cell changed, 2 the whole row changed.
  virtual int SetText(unsigned column, unsigned row, const WCHAR *text) = 0;
  // Never null; read only until the next call.
  virtual const WCHAR *GetText(unsigned column, unsigned row) = 0;
  virtual int Reserved1(UINT_PTR a, UINT_PTR b, UINT_PTR c) = 0;
  virtual void *Reserved2(UINT_PTR a, UINT_PTR b, void **out) = 0;
  virtual void Reserved3(UINT_PTR a, UINT_PTR b, UINT_PTR c) = 0;
  virtual int GetCellFlags(unsigned column, unsigned row) = 0;
  // Title values go through the grid's title function before they are drawn.
  virtual const WCHAR *GetColumnTitle(unsigned column) = 0;
  virtual const WCHAR *GetRowTitle(unsigned row) = 0;
  virtual int GetColumnInfo(unsigned index, int kind) = 0;
  // Cells with CCF_OWNERDRAW, after all cell texts.
  virtual void DrawCell(HDC dc, unsigned column, unsigned row, const RECT *rect) = 0;
  // rows: the rows of the selected cells; the handler writes each one's new row number.
  virtual int Sort(unsigned column, unsigned *rows, unsigned count, int one, int command) = 0;
  // The handler edits the cell its own way; rect in screen coordinates.
  virtual int BeginEdit(unsigned column, unsigned row, const RECT *rect) = 0;
  virtual void BeginDraw(HDC) {}
  virtual void EndDraw(HDC) {}
  // Grid column indexes, not data columns.
  virtual void PreDrawCell(HDC, unsigned, unsigned, const RECT *) {}
  virtual void PostDrawCell(HDC, unsigned, unsigned, const RECT *) {}
  virtual ~vChartDataHandler() = default;
};

// The plain answers of a read-only handler: no size change, no text change, no flags,
// no information, no drawing, sorting or editing of its own.
class vChartDataDefaults : public vChartDataHandler {
 public:
  int SetSize(unsigned, unsigned) override { return 0; }
  int SetText(unsigned, unsigned, const WCHAR *) override { return 0; }
  int Reserved1(UINT_PTR, UINT_PTR, UINT_PTR) override { return 0; }
  void *Reserved2(UINT_PTR, UINT_PTR, void **) override { return nullptr; }
  void Reserved3(UINT_PTR, UINT_PTR, UINT_PTR) override {}
  int GetCellFlags(unsigned, unsigned) override { return 0; }
  int GetColumnInfo(unsigned, int) override { return 0; }
  void DrawCell(HDC, unsigned, unsigned, const RECT *) override {}
  int Sort(unsigned, unsigned *, unsigned, int, int) override { return 0; }
  int BeginEdit(unsigned, unsigned, const RECT *) override { return 0; }
};

// The grid owner's optional callbacks.
class vChartNotifyHandler {
 public:
  virtual void OnFocus(int focused) = 0;
  // WM_LBUTTONDOWN or WM_LBUTTONUP in cells and headers.
  virtual void OnMouse(const tagCELL cell, UINT message) = 0;
  virtual void OnDblClick(const tagCELL cell) = 0;
  // Either list may be null with count 0.
  virtual void OnSelChange(const tagCELL *cells, int count, const tagCELL *old, int oldCount) = 0;
  // Non-zero when the owner handled it.
  virtual int OnContextMenu(const tagCELL cell, int reserved) = 0;
  virtual void OnCellChanged(const tagCELL cell, const WCHAR *text) = 0;
  // Replacement text for the editor, or null.
  virtual const WCHAR *Complete(const tagCELL cell, const WCHAR *typed, int *start, int *end) = 0;
  virtual void OnCreate(HWND window) = 0;
  virtual void OnDestroy(HWND window) = 0;
  virtual void OnChar(WCHAR character) = 0;

 protected:
  ~vChartNotifyHandler() = default;
};
