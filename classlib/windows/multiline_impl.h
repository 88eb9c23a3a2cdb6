// bDlgMultiLine's operations: rows, matching identifiers to rows, scrolling and messages.
// Included by windows/multiline.h only.
#pragma once

// The row's extent is the vertical union of its controls: spans of 10 to 30 and 12 to 40 give top
// 10, bottom 40 and height 30.
template <class B, class K>
bool bDlgMultiLine<B, K>::MeasureTemplateRow(bool hide) {
  HWND dialog = this->GetHwnd();
  bool any = false;
  int top = 0, bottom = 0;
  UINT largest = 0;
  for (UINT id : templateIds_) {
    // This comes before the check for a missing control, so the stride also covers identifiers
    // whose control does not exist.
    largest = std::max(largest, id);
    HWND control = dialog ? GetDlgItem(dialog, static_cast<int>(id)) : nullptr;
    if (!control) continue;
    RECT r{};
    ::GetWindowRect(control, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&r), 2);
    // Client coordinates shift with scrolling. Adding the scroll position makes the measurement
    // independent of the current view.
    OffsetRect(&r, position_.x, position_.y);  // content coordinates
    top = any ? std::min(top, static_cast<int>(r.top)) : static_cast<int>(r.top);
    bottom = any ? std::max(bottom, static_cast<int>(r.bottom)) : static_cast<int>(r.bottom);
    any = true;
    if (hide) ShowWindow(control, SW_HIDE);
  }
  // Template identifiers 100, 101 and 105 give stride 106, so row 1 uses 206, 207 and 211. Two
  // template identifiers always differ by less than the stride, which keeps the rows' identifiers
  // apart.
  stride_ = largest + 1;
  if (!any) return false;
  templateTop_ = top;
  templateBottom_ = bottom;
  rowHeight_ = bottom - top;
  measured_ = true;
  return true;
}

template <class B, class K>
HWND bDlgMultiLine<B, K>::CopyControl(HWND prototype, UINT id, int dy, HWND after) {
  HWND dialog = this->GetHwnd();
  WCHAR className[64] = {};
  if (!GetClassNameW(prototype, className, 64)) return nullptr;
  // The extra character holds the terminator that GetWindowTextW writes, and the size passed to it
  // includes that character.
  std::u16string text(static_cast<size_t>(std::max(0, GetWindowTextLengthW(prototype))) + 1, u'\0');
  GetWindowTextW(prototype, text.data(), static_cast<int>(text.size()));
  // Without WS_VISIBLE the copy stays hidden until AddRow has passed it to the sink.
  DWORD style = (static_cast<DWORD>(GetWindowLongW(prototype, GWL_STYLE)) & ~WS_VISIBLE) | WS_CHILD;
  DWORD exStyle = static_cast<DWORD>(GetWindowLongW(prototype, GWL_EXSTYLE));
  RECT r{};
  ::GetWindowRect(prototype, &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&r), 2);
  int height = r.bottom - r.top;
  // A combo box's window rectangle covers only the closed control, while the height given at
  // creation includes the drop-down list. The addition makes room for that list.
  if (lstrcmpiW(className, u"ComboBox") == 0) {
    height += 128;
    style |= WS_VSCROLL;
  }
  HWND copy = CreateWindowExW(exStyle, className, text.c_str(), style, r.left, r.top + dy, r.right - r.left, height,
                              dialog, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), bWnd::Instance(), nullptr);
  if (!copy) return nullptr;
  // A newly created control starts with the system font, so the template's font is handed over
  // explicitly.
  SendMessageW(copy, WM_SETFONT, static_cast<WPARAM>(SendMessageW(prototype, WM_GETFONT, 0, 0)), FALSE);
  // Tab order follows the z-order of the siblings, so placing the copy behind the previous control
  // sets its tab position.
  if (after) SetWindowPos(copy, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return copy;
}

template <class B, class K>
bool bDlgMultiLine<B, K>::AddRow(int row, int gap) {
  HWND dialog = this->GetHwnd();
  if (!dialog || !IsWindow(dialog) || row != RowCount() || templateIds_.empty()) return false;
  // OnInitDialog normally measures and hides the template row. This measurement serves a template
  // whose controls did not exist then.
  if (!measured_ && !MeasureTemplateRow(false)) return false;
  for (UINT id : templateIds_) {
    // The sum is formed in 64 bits so that it cannot wrap. With stride 106 and identifier 105, row
    // 617 ends at 65507 and is accepted, while row 618 would need 65613 and is refused. This
    // happens before any copy is made, so a refusal leaves nothing to undo.
    if (static_cast<unsigned long long>(id) + static_cast<unsigned long long>(row) * stride_ > kLastControlId)
      return false;
    if (!GetDlgItem(dialog, static_cast<int>(id))) return false;
  }
  // Rows are placed and registered at scroll position 0; the view goes back afterwards.
  POINT kept = position_;
  if (kept.x || kept.y) ScrollTo(0, 0);
  std::vector<HWND> made;
  std::vector<HWND> placed;
  HWND after = nullptr;
  if (row > 0) {
    // The last registered control of the previous row is the anchor, so the new row continues the
    // tab order there.
    UINT lastId = templateIds_.back() + static_cast<UINT>(row - 1) * stride_;
    after = GetDlgItem(dialog, static_cast<int>(lastId));
  }
  for (UINT id : templateIds_) {
    HWND prototype = GetDlgItem(dialog, static_cast<int>(id));
    HWND control = prototype;
    if (row > 0) {
      control = CopyControl(prototype, id + static_cast<UINT>(row) * stride_, contentHeight_, after);
      if (!control) {
        // The row is not registered yet, so destroying its copies is enough to undo it, and the
        // same row number can be tried again.
        for (HWND copy : made) DestroyWindow(copy);
        if (kept.x || kept.y) ScrollTo(kept.x, kept.y);
        return false;
      }
      made.push_back(control);
    }
    placed.push_back(control);
    after = control;
  }
  // A row's top lies half a gap above its controls. With template top 10, height 20 and gap 6, row
  // 0 starts at 7. Row 1 starts at 33 and its controls are moved down by 26, to 36. The row is
  // registered before the sink is called, so RowOfControl already knows its identifiers during
  // OnRowControl.
  rowTops_.push_back(templateTop_ + contentHeight_ - gap / 2);
  for (size_t i = 0; i < placed.size(); ++i) {
    if (notify_) notify_->OnRowControl(this, row, templateIds_[i], placed[i]);
    ShowWindow(placed[i], SW_SHOWNA);
  }
  contentHeight_ += rowHeight_ + gap;
  // The template's top offset is repeated as space below the last row: two rows of 26 with top 10
  // make 62.
  content_.cy = contentHeight_ + templateTop_;
  UpdateScrollRanges();
  if (kept.x || kept.y) ScrollTo(kept.x, kept.y);
  return true;
}

// Tries each template identifier until the distance is a whole number of strides. With templates
// 100, 101 and 105 and stride 106, identifier 211 leaves remainders for the first two, then
// matches 105 at row 1. Rows not added yet are rejected, so a control whose number would fit a
// later row is not claimed.
template <class B, class K>
bool bDlgMultiLine<B, K>::RowOfControl(UINT id, int *row, UINT *templateId) const {
  for (UINT t : templateIds_) {
    if (id < t) continue;
    UINT distance = id - t;
    int r = 0;
    if (distance) {
      if (!stride_ || distance % stride_) continue;
      r = static_cast<int>(distance / stride_);
    }
    if (r >= RowCount()) continue;
    if (row) *row = r;
    if (templateId) *templateId = t;
    return true;
  }
  return false;
}

template <class B, class K>
void bDlgMultiLine<B, K>::ScrollRowIntoView(int row) {
  HWND dialog = this->GetHwnd();
  if (!dialog || row < 0 || row >= RowCount()) return;
  // Row 0 scrolls to the very top, so that whatever lies above the first row shows too. The last
  // row has no successor and ends at the content's height.
  int top = row == 0 ? 0 : rowTops_[static_cast<size_t>(row)];
  int next = row + 1 < RowCount() ? rowTops_[static_cast<size_t>(row) + 1] : static_cast<int>(content_.cy);
  RECT client{};
  ::GetClientRect(dialog, &client);
  int height = client.bottom - client.top;
  if (top < position_.y)
    ScrollTo(position_.x, top);
  else if (next > position_.y + height)
    ScrollTo(position_.x, next - height);
}

// One exchange object goes to every call, so what the sink stores in it is still there for the
// next control.
template <class B, class K>
int bDlgMultiLine<B, K>::ForEachRowControl(int first, int last, RowExchange *exchange) {
  if (!notify_) return 0;
  HWND dialog = this->GetHwnd();
  first = std::max(first, 0);
  last = std::min(last, RowCount() - 1);
  for (int r = first; dialog && r <= last; ++r)
    for (UINT t : templateIds_) {
      HWND control = GetDlgItem(dialog, static_cast<int>(t + static_cast<UINT>(r) * stride_));
      if (control) notify_->OnExchange(this, r, t, control, exchange);
    }
  return 1;
}

template <class B, class K>
void bDlgMultiLine<B, K>::ScrollTo(int x, int y) {
  HWND dialog = this->GetHwnd();
  if (!dialog) return;
  RECT client{};
  ::GetClientRect(dialog, &client);
  // The upper limit is applied first and zero last, so content smaller than the client gives 0.
  // With content 300 and client 100, a request for 250 becomes 200.
  x = std::max(0, std::min(x, static_cast<int>(content_.cx) - static_cast<int>(client.right)));
  y = std::max(0, std::min(y, static_cast<int>(content_.cy) - static_cast<int>(client.bottom)));
  // Old minus new is the distance the content moves: scrolling from 0 down to 30 gives -30, which
  // is upwards.
  int dx = position_.x - x, dy = position_.y - y;
  position_ = POINT{x, y};
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_POS;
  info.nPos = x;
  SetScrollInfo(dialog, SB_HORZ, &info, TRUE);
  info.nPos = y;
  SetScrollInfo(dialog, SB_VERT, &info, TRUE);
  if (dx || dy) ScrollContent(dialog, dx, dy, nullptr, nullptr);
}

template <class B, class K>
void bDlgMultiLine<B, K>::UpdateScrollRanges() {
  HWND dialog = this->GetHwnd();
  // Changing the frame below can send WM_SIZE, which leads back here through RouteMessage. The
  // flag stops that nested call.
  if (!dialog || laying_) return;
  laying_ = true;
  RECT client{};
  ::GetClientRect(dialog, &client);
  // A bar takes room from the other direction, so the need is decided twice.
  for (int pass = 0; pass < 2; ++pass) {
    // With content 300 by 200 in a client of 300 by 150, the first pass adds only the vertical
    // bar. That bar narrows the client below 300, so the second pass adds the horizontal one.
    LONG_PTR style = GetWindowLongPtrW(dialog, GWL_STYLE), wanted = style & ~LONG_PTR(WS_VSCROLL | WS_HSCROLL);
    if (content_.cy > client.bottom) wanted |= WS_VSCROLL;
    if (content_.cx > client.right) wanted |= WS_HSCROLL;
    if (wanted == style) break;
    SetWindowLongPtrW(dialog, GWL_STYLE, wanted);
    SetWindowPos(dialog, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::GetClientRect(dialog, &client);
  }
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_PAGE;
  // The range includes its end, hence the minus one. Content 300 with page 100 gives a maximum of
  // 299 and a last position of 200, the same limit that ScrollTo applies.
  info.nMax = std::max(0, static_cast<int>(content_.cx) - 1);
  info.nPage = static_cast<UINT>(std::max(0, static_cast<int>(client.right)));
  SetScrollInfo(dialog, SB_HORZ, &info, TRUE);
  info.nMax = std::max(0, static_cast<int>(content_.cy) - 1);
  info.nPage = static_cast<UINT>(std::max(0, static_cast<int>(client.bottom)));
  SetScrollInfo(dialog, SB_VERT, &info, TRUE);
  // Scrolling to the current position applies the limits again, because a larger client can leave
  // the old position past the end.
  ScrollTo(position_.x, position_.y);
  ResizeItems(std::max(static_cast<int>(client.right), static_cast<int>(content_.cx)),
              std::max(static_cast<int>(client.bottom), static_cast<int>(content_.cy)), -position_.x, -position_.y);
  laying_ = false;
}

template <class B, class K>
void bDlgMultiLine<B, K>::OnScroll(int bar, WPARAM wParam) {
  HWND dialog = this->GetHwnd();
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  GetScrollInfo(dialog, bar, &info);
  int now = bar == SB_VERT ? position_.y : position_.x;
  // A vertical line step is one row's height. Horizontal scrolling, or a row not measured yet,
  // uses 16 pixels.
  int line = bar == SB_VERT && rowHeight_ > 0 ? rowHeight_ : 16;
  int page = std::max(1, static_cast<int>(info.nPage));
  int to = now;
  switch (LOWORD(wParam)) {
    case SB_LINEUP: to = now - line; break;
    case SB_LINEDOWN: to = now + line; break;
    case SB_PAGEUP: to = now - page; break;
    case SB_PAGEDOWN: to = now + page; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: to = static_cast<int>(static_cast<short>(HIWORD(wParam))); break;
    case SB_TOP: to = 0; break;
    // This and the relative steps may pass the valid range, since ScrollTo limits the target.
    case SB_BOTTOM: to = info.nMax; break;
    default: return;
  }
  if (bar == SB_VERT)
    ScrollTo(position_.x, to);
  else
    ScrollTo(to, position_.y);
}

template <class B, class K>
void bDlgMultiLine<B, K>::OnCommand(WPARAM *wParam, LPARAM *lParam) {
  int row = 0;
  UINT templateId = 0;
  // A row's command stops here even without a sink. The sink gets the template identifier, while
  // wParam still carries the control's own one.
  if (RowOfControl(LOWORD(*wParam), &row, &templateId)) {
    if (notify_) notify_->OnRowCommand(row, templateId, *wParam, *lParam);
    return;
  }
  B::OnCommand(wParam, lParam);
}

template <class B, class K>
void bDlgMultiLine<B, K>::OnFocusChanged(HWND window) {
  HWND dialog = this->GetHwnd();
  if (!dialog || !window) return;
  // The focus may sit in a nested window, such as the edit inside a combo box. The walk climbs to
  // the dialog's direct child, whose identifier names the row. A window outside the dialog ends in
  // null.
  HWND child = window;
  while (child && GetAncestor(child, GA_PARENT) != dialog) child = GetAncestor(child, GA_PARENT);
  if (!child) return;
  int row = 0;
  if (RowOfControl(static_cast<UINT>(GetDlgCtrlID(child)), &row, nullptr)) ScrollRowIntoView(row);
}

template <class B, class K>
void bDlgMultiLine<B, K>::OnInitDialog() {
  B::OnInitDialog();
  HWND dialog = this->GetHwnd();
  // The edge painter takes the frame from now on.
  SetWindowPos(dialog, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  position_ = POINT{};
  RECT client{};
  ::GetClientRect(dialog, &client);
  initialClient_ = content_ = SIZE{client.right, client.bottom};
  dlgResize::Init(dialog, &client);
  ResetLayout();
  // Measuring follows ResetLayout because it adds the scroll position, which must be zero here.
  // The template controls then stay hidden until AddRow shows row 0.
  measured_ = false;
  MeasureTemplateRow(true);
  hook_.reset();
  hook_ = std::make_unique<CCatchFocus>(this);
}

template <class B, class K>
void bDlgMultiLine<B, K>::RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) {
  HWND dialog = this->GetHwnd();
  LRESULT edged = 0;
  // The edge painter sees each message first. One that it handles reaches neither the base class
  // nor the cases below.
  if (dialog && HandleNcMessage(dialog, message, *wParam, *lParam, &edged)) {
    this->SetResult(edged);
    return;
  }
  B::RouteMessage(message, wParam, lParam);
  // The handle is read again because the base class's processing may have ended the window.
  dialog = this->GetHwnd();
  if (!dialog) return;
  switch (message) {
    case WM_DESTROY:
      DeleteBrush();
      OnDestroy();
      break;
    case WM_SIZE:
      UpdateScrollRanges();
      break;
    case WM_GETMINMAXINFO:
      if (auto *info = reinterpret_cast<MINMAXINFO *>(*lParam)) {
        info->ptMinTrackSize = POINT{initialClient_.cx, initialClient_.cy};
        info->ptMaxTrackSize = POINT{content_.cx, content_.cy};
        this->SetResult(static_cast<LRESULT>(0));
      }
      break;
    case WM_WINDOWPOSCHANGED:
      if (auto *pos = reinterpret_cast<WINDOWPOS *>(*lParam)) {
        if ((pos->flags & SWP_SHOWWINDOW) && !hook_) hook_ = std::make_unique<CCatchFocus>(this);
        if (pos->flags & SWP_HIDEWINDOW) hook_.reset();
      }
      break;
    case WM_HSCROLL:
      OnScroll(SB_HORZ, *wParam);
      break;
    case WM_VSCROLL:
      OnScroll(SB_VERT, *wParam);
      break;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      if (background_ != CLR_INVALID) {
        // The brush is created on first use and kept, since Windows paints with it after this
        // message returns. SetBackgroundColor drops it, so a new colour gets a new brush.
        if (!brush_) brush_ = CreateSolidBrush(background_);
        SetBkColor(reinterpret_cast<HDC>(*wParam), background_);
        this->SetResult(reinterpret_cast<LRESULT>(brush_));
      }
      break;
    default:
      break;
  }
}
