// Data sources of the tree-list view (tITreeListData) and of the grid (vChartDataHandler).
#pragma once
#include <win32/com.h>
#include <win32/types.h>

QV_DEFINE_GUID(IID_ITreeListData, 0x2E8EA772, 0x1993, 0x4630, 0xAE, 0x51, 0x90, 0x23, 0x15, 0xAF, 0x72, 0x88);

// Cell flags the view reads from GetItemInfo.
enum : DWORD {
  QVTL_TREECOLUMN = 0x20,
  QVTL_BOLD = 0x80,
  QVTL_COLORED = 0x200,
  QVTL_CHECKBOX = 0x400,
  QVTL_CHECKED = 0x800,
  QVTL_OWNERDRAW = 0x10000000,
};

// Texts handed out belong to the source and stay valid until its data changes. A
// read-only source answers E_NOTIMPL to the setting, drawing and colour operations.
template <class G>
struct tITreeListData : IUnknown {
  virtual HRESULT GetSize(int *columns, int *rows) = 0;
  virtual HRESULT GetColumnTitle(int column, const G **text) = 0;
  virtual HRESULT GetCellText(int column, int row, const G **text) = 0;
  virtual HRESULT SetText(int column, int row, const G *text) = 0;
  virtual HRESULT GetItemInfo(int column, int row, DWORD *flags) = 0;
  virtual HRESULT GetTextColor(int column, int row, COLORREF *color) = 0;
  virtual HRESULT GetExtent(int column, int row, SIZE *size) = 0;
  virtual HRESULT DrawCell(HDC dc, int column, int row, const RECT *rect) = 0;
  // S_OK with the parent row places the row as its child.
  virtual HRESULT GetParent(int row, int *parent) = 0;
};
using ITreeListDataW = tITreeListData<WCHAR>;

// The grid's data source: a plain object of the same module, not reference-counted.
class vChartDataHandler {
 public:
  virtual ~vChartDataHandler() = default;
  virtual HRESULT GetSize(int *columns, int *rows) = 0;
  // The empty text (never null) outside the grid.
  virtual const WCHAR *GetText(int column, int row) = 0;
  virtual const WCHAR *GetColumnTitle(int column) = 0;
  virtual const WCHAR *GetRowTitle(int row) = 0;
  // Kind 8: the extra width in pixels added to a column's measured text width.
  virtual int GetColumnInfo(int column, int kind) = 0;
  // Editing, drawing and sorting: a read-only source does nothing.
  virtual HRESULT SetText(int, int, const WCHAR *) { return E_NOTIMPL; }
  virtual HRESULT DrawCell(HDC, const RECT *, int, int) { return E_NOTIMPL; }
  virtual HRESULT Sort(int) { return E_NOTIMPL; }
};
