// bDlgMultiLine: a scrolling dialog that repeats one row of controls (a label, an edit, a
// button and the like) below each other and tells its owner about each row's controls.
//
// The owner registers the identifiers of the template row's controls, then adds rows: row 0
// moves the template controls themselves, later rows are copies whose identifiers are the
// template identifier + row x stride (stride = the largest template identifier + 1). Rows
// whose identifiers would pass the 16-bit control identifier are refused, so a row never
// takes another control's identifier. While the dialog is shown a focus hook scrolls the
// row that takes the focus into view.
#pragma once
#include <algorithm>
#include <memory>
#include <string>
#include <vector>
#include <win32/win32.h>

#include "windows/dlg.h"
#include "windows/pickers.h"
#include "windows/resize.h"
#include "windows/wheelscroll.h"

// What the owner exchanges with one row control; the kinds (0 to 3) are the owner's.
struct RowExchange {
  int kind = 0;
  std::u16string text;  // the growable text
  int length = 0;       // its length as last read
  void *data = nullptr;
};

// Control identifiers are 16-bit.
constexpr UINT kLastControlId = 0xFFFF;

template <class B, class K>
class bDlgMultiLine : public B, public dlgResize, public vScrollWnd, public wndEdged {
 public:
  // The owner's row sink.
  class vNotify {
   public:
    virtual void OnRowControl(bDlgMultiLine *dialog, int row, UINT templateId, HWND window) = 0;
    virtual void OnExchange(bDlgMultiLine *dialog, int row, UINT templateId, HWND window, RowExchange *exchange) = 0;
    virtual void OnRowCommand(int row, UINT templateId, WPARAM wParam, LPARAM lParam) = 0;

   protected:
    virtual ~vNotify() = default;
  };

  // Passes the window that received the focus to the dialog.
  class CCatchFocus : public hkCatchWnd {
   public:
    explicit CCatchFocus(bDlgMultiLine *dialog) : hkCatchWnd(WM_SETFOCUS), dialog_(dialog) {}
    LRESULT OnWindow(const CAUGHT &caught) override {
      dialog_->OnFocusChanged(caught.window);
      return 0;
    }

   private:
    bDlgMultiLine *dialog_;
  };

  explicit bDlgMultiLine(K key) : B(key) {}
  ~bDlgMultiLine() override {
    hook_.reset();
    DeleteBrush();
  }

  // ---- the shared operations ----
  void SetNotify(vNotify *sink) { notify_ = sink; }
  vNotify *Notify() const { return notify_; }
  // Registers a template control identifier; false for 0, one past 16 bits or a repeat.
  bool AddTemplateId(UINT id) {
    if (id == 0 || id > kLastControlId) return false;
    if (std::find(templateIds_.begin(), templateIds_.end(), id) != templateIds_.end()) return false;
    templateIds_.push_back(id);
    return true;
  }
  // Adds the next row (row must be the row count) with the gap below it; false when the row
  // is not the next one, the window or a template control is missing, or an identifier of
  // the row would pass 16 bits.
  bool AddRow(int row, int gap);
  // The row and template identifier of a control identifier; false when it belongs to no row.
  bool RowOfControl(UINT id, int *row, UINT *templateId) const;
  // Scrolls vertically by the least amount that shows the row (its top to the next row's top).
  void ScrollRowIntoView(int row);
  // Hands every existing control of the rows first to last (bounded by the rows there are)
  // to the sink's OnExchange; 0 without a sink, else 1.
  int ForEachRowControl(int first, int last, RowExchange *exchange);
  // The background colour of the dialog and its static controls; -1 for none.
  void SetBackgroundColor(COLORREF color) {
    DeleteBrush();
    background_ = color;
  }

  // ---- state ----
  int RowCount() const { return static_cast<int>(rowTops_.size()); }
  int RowTop(int row) const { return row >= 0 && row < RowCount() ? rowTops_[static_cast<size_t>(row)] : -1; }
  int RowHeight() const { return rowHeight_; }
  UINT Stride() const { return stride_; }
  int ContentHeight() const { return contentHeight_; }
  SIZE ContentSize() const { return content_; }
  SIZE InitialClientSize() const { return initialClient_; }
  POINT ScrollPosition() const { return position_; }
  COLORREF BackgroundColor() const { return background_; }
  bool HasFocusHook() const { return hook_ != nullptr; }
  const std::vector<UINT> &TemplateIds() const { return templateIds_; }

  // ---- virtual operations ----
  void OnCommand(WPARAM *wParam, LPARAM *lParam) override;
  void RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) override;
  void OnInitDialog() override;
  virtual void OnDestroy() { hook_.reset(); }
  virtual void OnFocusChanged(HWND window);

  // Own scroll bars: the edge painter keeps and draws them.
  BOOL GetScrollInfo(HWND window, int bar, SCROLLINFO *info) override { return GetBarInfo(window, bar, info); }
  int SetScrollInfo(HWND window, int bar, const SCROLLINFO *info, BOOL redraw) override {
    return SetBarInfo(window, bar, info, redraw);
  }
  LONG_PTR GetStyle(HWND window) override { return GetWindowLongPtrW(window, GWL_STYLE); }

 protected:
  // The template row's top, bottom and height and the stride from the template controls as
  // they are now; with `hide` they are hidden. False when no template control exists.
  bool MeasureTemplateRow(bool hide);
  // A copy of the template control with the identifier, moved down by dy, after `after` in
  // the tab order; hidden.
  HWND CopyControl(HWND prototype, UINT id, int dy, HWND after);
  void ScrollTo(int x, int y);
  void UpdateScrollRanges();
  void OnScroll(int bar, WPARAM wParam);
  void DeleteBrush() {
    if (brush_) DeleteObject(brush_);
    brush_ = nullptr;
  }
  void ResetLayout() {
    rowTops_.clear();
    contentHeight_ = 0;
    position_ = POINT{};
  }

  std::vector<int> rowTops_;
  std::vector<UINT> templateIds_;
  int templateTop_ = 0, templateBottom_ = 0, rowHeight_ = 0;
  bool measured_ = false;
  UINT stride_ = 0;
  int contentHeight_ = 0;
  SIZE content_{};
  SIZE initialClient_{};
  POINT position_{};
  vNotify *notify_ = nullptr;
  COLORREF background_ = CLR_INVALID;
  HBRUSH brush_ = nullptr;
  std::unique_ptr<CCatchFocus> hook_;
  bool laying_ = false;
};

#include "windows/multiline_impl.h"
