// The checks toolbar's plate and size.
#include "checksbar.h"

#include <cstring>
#include <win32/gdi.h>
#include <win32/user.h>
#include "windows/winhelpers.h"

namespace {
// Draws with `pen` and no fill, clipped to `clip`.
void OutlineRound(HDC dc, const RECT &r, int diameter, int width, COLORREF color, const RECT *clip) {
  HRGN region = nullptr;
  if (clip) {
    region = CreateRectRgn(clip->left, clip->top, clip->right, clip->bottom);
    // The DC works with a copy of the region, so the region itself still has to be deleted at the
    // end.
    SelectClipRgn(dc, region);
  }
  HPEN pen = CreatePen(PS_SOLID, width, color);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  RoundRect(dc, r.left, r.top, r.right, r.bottom, diameter, diameter);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  // A pen must be out of the DC before it is deleted, hence the old objects go back first.
  DeleteObject(pen);
  if (region) {
    // Removes clipping altogether; a clip that the caller had selected does not come back.
    SelectClipRgn(dc, nullptr);
    DeleteObject(region);
  }
}
}  // namespace

// The fraction numerator / denominator is the scale for the line width; r must already be in
// scaled units. Any clip on the DC is gone afterwards.
void DrawChecksPlate(HDC dc, const RECT &r, int numerator, int denominator) {
  if (!dc || denominator == 0) return;
  // The line is 1.5 units wide, rounded by MulDiv: scale 3/1 gives 4.5 and so 5, scale 1/1 gives
  // 2.
  const int w = MulDiv(3, numerator, 2 * denominator);
  const int height = r.bottom - r.top;
  const int d = height - w;
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  HRGN round = CreateRoundRectRgn(r.left, r.top, r.right, r.bottom, d, d);
  SelectClipRgn(dc, round);
  // The upper part takes 7/12 of the height, 14 of 24 rows. Both gradients have the shade -25 at
  // this row, so no edge shows where they meet.
  const int split = r.top + MulDiv(height, 7, 12);
  RECT upper{r.left, r.top, r.right, split}, lower{r.left, split, r.right, r.bottom};
  FillVerticalGradientRect(dc, &upper, &upper, ShadeColor(face, 20), ShadeColor(face, -25));
  FillVerticalGradientRect(dc, &lower, &lower, ShadeColor(face, -25), ShadeColor(face, 10));
  SelectClipRgn(dc, nullptr);
  DeleteObject(round);
  const RECT outline{r.left, r.top, r.right - 1, r.bottom - 1};
  const int middle = r.top + height / 2;
  // One and the same outline is drawn twice, each time clipped to one half, which makes it light
  // above and dark below.
  const RECT top{r.left, r.top, r.right, middle}, bottom{r.left, middle, r.right, r.bottom};
  OutlineRound(dc, outline, d, w, GetSysColor(COLOR_BTNHIGHLIGHT), &top);
  OutlineRound(dc, outline, d, w, GetSysColor(COLOR_3DDKSHADOW), &bottom);
  const RECT inner{r.left + 1, r.top + w, r.right - 2, r.bottom - w - 1};
  // The inner ring lies about one line width further in, so its corner diameter shrinks by two
  // line widths to run along with the outer curve.
  OutlineRound(dc, inner, d - 2 * w, w, face, nullptr);
}

void FillChecksBackground(HDC dc, const RECT &area, const RECT &clip, COLORREF top, COLORREF bottom) {
  if (top == bottom) {
    RECT part{};
    if (!IntersectRect(&part, &area, &clip)) return;
    HBRUSH brush = CreateSolidBrush(bottom);
    FillRect(dc, &part, brush);
    DeleteObject(brush);
  } else {
    FillVerticalGradientRect(dc, &area, &clip, top, bottom);
  }
}

// The plate reaches halfway into the margins. Content 100 x 20 with margins of 10 at the sides and
// 6 above and below gives, at scale 3, the rectangle 15, 9, 345, 87. Halving comes before scaling,
// so odd margins round alike at every scale.
RECT ChecksPlateRect(SIZE content, const RECT &m, int scale) {
  const int width = content.cx + m.left + m.right, height = content.cy + m.top + m.bottom;
  return RECT{scale * (m.left / 2), scale * (m.top / 2), scale * (width - m.right / 2),
              scale * (height - m.bottom / 2)};
}

// Draws the plate at three times its size and shrinks it, which smooths the round edges. The old
// picture is freed first and the new one swapped in last, so after false the plate is empty, never
// half done.
bool MakeChecksPlate(CDib &plate, SIZE content, const RECT &margins, COLORREF top, COLORREF bottom) {
  plate.Free();
  const int width = content.cx + margins.left + margins.right, height = content.cy + margins.top + margins.bottom;
  if (width <= 0 || height <= 0) return false;
  CDib big;
  if (!big.Create(3 * width, 3 * height, 24)) return false;
  // Drawn into a section of the same layout, then taken over row for row.
  BITMAPINFO info{};
  // Taking the header from big gives both bitmaps the same row order and padding; the plain memory
  // copy below depends on that.
  info.bmiHeader = *big.Header();
  void *bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP section = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (screen) ReleaseDC(nullptr, screen);
  if (!section || !bits) {
    if (section) DeleteObject(section);
    DeleteDC(dc);
    return false;
  }
  HGDIOBJ old = SelectObject(dc, section);
  const RECT all{0, 0, 3 * width, 3 * height};
  FillChecksBackground(dc, all, all, top, bottom);
  DrawChecksPlate(dc, ChecksPlateRect(content, margins, 3), 3, 1);
  // GDI may still hold drawing calls back in a batch; they must be carried out before the bits are
  // read directly.
  GdiFlush();
  memcpy(big.GetBits(), bits, big.ImageSize());
  // The section has to leave the DC before it can be deleted.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(section);
  // Down to a third with smoothing: every target pixel the average of its 3 x 3 box.
  if (!big.Resize(width, height)) return false;
  plate.Swap(big);
  return true;
}

// Content 100 x 20 with 12 at the sides and 10 above and below gives 128 x 39.
SIZE ChecksTrackSize(SIZE content, const RECT &b) {
  return SIZE{content.cx + b.left + b.right + 4, content.cy + b.top + b.bottom - 1};
}

// ---- the checks toolbar ----

MessageMap CToolBarEx::map_{};
// The table and its map are static, shared by all toolbars of this class, and linked in the
// constructor. The array size has to follow the number of entries.
MessageMapEntry CToolBarEx::entries_[4] = {
    MapEntry(WM_CREATE, &CToolBarEx::OnCreate),
    MapEntry(WM_GETMINMAXINFO, &CToolBarEx::OnMinMaxInfo),
    MapEntry(WM_ERASEBKGND, &CToolBarEx::OnEraseBkgnd),
    MapEntry(kCmdUIPlaceholder, &CToolBarEx::OnStateQuery),
};

CToolBarEx::CToolBarEx() : top(GetSysColor(COLOR_BTNFACE)), bottom(GetSysColor(COLOR_BTNFACE)) {
  CmdUIMessage();
  LinkMessageMap(map_, entries_);
  // The toolbars sit on the plate, inside its margins.
  margins = plateMargins;
}

CToolBarEx::~CToolBarEx() {
  SetCommandTarget(nullptr);
  plate.Free();
}

const MessageMap *CToolBarEx::GetMessageMap() { return &map_; }

// The new target is referenced before the old one is released, so passing the current target again
// cannot drop its last reference. Null just lets go, as the destructor does.
void CToolBarEx::SetCommandTarget(IChecksTarget *given) {
  if (given) given->AddRef();
  if (target) target->Release();
  target = given;
}

void CToolBarEx::OnCommand(WPARAM *wParam, LPARAM *lParam) {
  if (target) target->OnCommand(UINT(LOWORD(*wParam)), *wParam, *lParam);
}

// Without a target every queried command is disabled. The result 1 marks the query as answered; a
// null state returns before it is set.
void CToolBarEx::OnStateQuery(WPARAM *, LPARAM *lParam) {
  auto *state = reinterpret_cast<vEx *>(*lParam);
  if (!state) return;
  if (target)
    target->OnCommandState(state->GetId(), state);
  else
    state->Enable(0);
  SetResult(1);
}

void CToolBarEx::UpdateCmdUI(DWORD direction) {
  if (hwnd) vUIwnd::UpdateCmdUI(hwnd, direction);
}

// The plate is sized from the content, so it is redrawn after the base class has laid the content
// out.
void CToolBarEx::Relayout() {
  CToolBar::Relayout();
  DrawPlate();
}

void CToolBarEx::SetColors(COLORREF topColor, COLORREF bottomColor) {
  top = topColor;
  bottom = bottomColor;
  // Before the window exists the colours are only kept; OnCreate draws the plate with them.
  if (!hwnd) return;
  DrawPlate();
  InvalidateRect(hwnd, nullptr, TRUE);
}

// On failure the plate stays empty, which OnEraseBkgnd takes as the sign to draw directly.
void CToolBarEx::DrawPlate() {
  if (!MakeChecksPlate(plate, ContentSize(), plateMargins, top, bottom)) plate.Free();
}

// Adds the window frame on each side to the margin there: a window at 100 whose client area starts
// at 108, with a margin of 6, gives 14 on the left. The client origin is turned into screen units
// because the window rectangle is in them.
RECT CToolBarEx::BorderAndMargins() const {
  RECT window{}, client{};
  GetWindowRect(hwnd, &window);
  GetClientRect(hwnd, &client);
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  return RECT{origin.x - window.left + margins.left, origin.y - window.top + margins.top,
              window.right - (origin.x + client.right) + margins.right,
              window.bottom - (origin.y + client.bottom) + margins.bottom};
}

void CToolBarEx::OnCreate(WPARAM *, LPARAM *) {
  DrawPlate();
  // Without this style, dialog keyboard navigation does not step into the toolbar's children.
  SetWindowLongPtrW(hwnd, GWL_EXSTYLE, GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & ~LONG_PTR(WS_EX_CONTROLPARENT));
  DefaultProcessing();
}

void CToolBarEx::OnMinMaxInfo(WPARAM *, LPARAM *lParam) {
  auto *info = reinterpret_cast<MINMAXINFO *>(*lParam);
  if (!info || !hwnd) return;
  const SIZE size = ChecksTrackSize(ContentSize(), BorderAndMargins());
  // Equal smallest and largest sizes keep the user from resizing the toolbar by its frame.
  info->ptMinTrackSize = info->ptMaxTrackSize = POINT{size.cx, size.cy};
  SetResult(0);
}

void CToolBarEx::OnEraseBkgnd(WPARAM *wParam, LPARAM *) {
  // Set before the early return, so the background counts as erased even when nothing is painted
  // while the bar is being built.
  SetResult(1);
  HDC dc = reinterpret_cast<HDC>(*wParam);
  if ((flags & kBuilding) || !dc) return;
  RECT client{}, clip{};
  GetClientRect(hwnd, &client);
  // If the clip box cannot be read, the whole client area is painted.
  if (GetClipBox(dc, &clip) == ERROR) clip = client;
  FillChecksBackground(dc, client, clip, top, bottom);
  if (!plate.IsEmpty()) {
    SetDIBitsToDevice(dc, 0, 0, DWORD(plate.Width()), DWORD(plate.Height()), 0, 0, 0, UINT(plate.Height()),
                      plate.GetBits(), reinterpret_cast<const BITMAPINFO *>(plate.Header()), DIB_RGB_COLORS);
  } else {
    // The same plate at scale 1, drawn straight onto the filled background without smoothing.
    DrawChecksPlate(dc, ChecksPlateRect(ContentSize(), plateMargins, 1), 1, 1);
  }
}
