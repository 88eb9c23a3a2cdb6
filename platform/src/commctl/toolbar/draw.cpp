// Toolbar painting in the classic look: raised or flat buttons, checked and pressed faces,
// images (grey embossed when disabled without a disabled list), texts, drop-down arrows and
// NM_CUSTOMDRAW with NMTBCUSTOMDRAW.
#include <algorithm>
#include <mutex>

#include "commctl/imagelist/list.h"
#include "commctl/toolbar/toolbar.h"

namespace qv::commctl::toolbar {
namespace {

// Averages each channel with integer division: 255 and 192 give 223.
COLORREF Mix(COLORREF a, COLORREF b) {
  return RGB((GetRValue(a) + GetRValue(b)) / 2, (GetGValue(a) + GetGValue(b)) / 2, (GetBValue(a) + GetBValue(b)) / 2);
}

void Fill(HDC dc, const RECT &r, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// The image's opaque, not nearly white pixels, embossed: highlight one pixel down-right under
// the shadow, as classic toolbars grey their images.
void DrawGrayed(HIMAGELIST handle, int index, HDC dc, int x, int y) {
  // Filled while the image list lock is held and drawn after its release, so no GDI call runs
  // under the lock.
  std::vector<bool> ink;
  int cx = 0, cy = 0;
  {
    std::lock_guard guard(imagelist::Lock());
    _IMAGELIST *list = imagelist::Lookup(handle);
    if (!list || index < 0 || index >= list->count) return;
    cx = list->cx, cy = list->cy;
    // Images lie one after another in the pixel array: with an Area() of 256, image 2 starts at
    // entry 512.
    size_t base = size_t(index) * list->Area();
    ink.resize(list->Area());
    for (size_t i = 0; i < list->Area(); ++i) {
      uint32_t p = list->pixels[base + i];
      // Only an alpha from 1 to 127 counts as transparent. A pixel with alpha 0 is judged by the
      // mask and its brightness alone.
      bool transparent = (list->HasMask() && list->masks[base + i]) || (list->KeepsAlpha() && (p >> 24) < 128 && (p >> 24));
      // The weights add up to 100, so the result stays within 0 to 255. Pure red gives 255 * 30 /
      // 100 = 76 and becomes ink; the grey 0xC0C0C0 gives exactly 192 and does not.
      int lum = int(((p >> 16) & 255) * 30 + ((p >> 8) & 255) * 59 + (p & 255) * 11) / 100;
      ink[i] = !transparent && lum < 0xC0;
    }
  }
  for (auto [offset, color] : {std::pair{1, GetSysColor(COLOR_3DHIGHLIGHT)}, std::pair{0, GetSysColor(COLOR_3DSHADOW)}})
    for (int row = 0; row < cy; ++row)
      for (int col = 0; col < cx; ++col)
        if (ink[size_t(row) * size_t(cx) + size_t(col)]) SetPixelV(dc, x + col + offset, y + row + offset, color);
}

void DrawArrow(HDC dc, int cx, int cy, COLORREF color) {
  // Three bars of one pixel height, each shorter by a pixel at both ends: for cx 10 they span 8 to
  // 13, 9 to 12 and 10 to 11, a triangle pointing down.
  for (int i = 0; i < 3; ++i) Fill(dc, {cx - 2 + i, cy - 1 + i, cx + 3 - i, cy + i}, color);
}

// A button's condition, worked out once in DrawItem so that its edges, image, text and custom draw
// state agree.
struct Look {
  bool enabled, pressed, checked, hot, flat;
};

// Marked and indeterminate are read from the button because Look does not carry them.
UINT ItemState(const Button &b, const Look &look) {
  UINT state = 0;
  if (look.pressed) state |= CDIS_SELECTED;
  if (look.checked) state |= CDIS_CHECKED;
  if (!look.enabled) state |= CDIS_DISABLED;
  if (look.hot) state |= CDIS_HOT;
  if (b.state & TBSTATE_MARKED) state |= CDIS_MARKED;
  if (b.state & TBSTATE_INDETERMINATE) state |= CDIS_INDETERMINATE;
  return state;
}

void DrawEdges(HDC dc, RECT r, const Look &look) {
  bool sunken = look.pressed || look.checked;
  // A flat button has an edge only while sunken or hot, and sunken wins when both hold.
  if (look.flat) {
    if (sunken) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
    else if (look.hot) DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
    return;
  }
  DrawEdge(dc, &r, sunken ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
}

void DrawImage(HWND h, const State &s, const Button &b, const Look &look, HDC dc, int x, int y) {
  if (b.image < 0 || !s.images) return;
  // An indeterminate button is greyed even when it is enabled or a disabled list exists.
  bool gray = (!look.enabled && !s.disabledImages) || (b.state & TBSTATE_INDETERMINATE);
  if (gray) {
    DrawGrayed(s.images, b.image, dc, x, y);
    return;
  }
  // A disabled button without a disabled list was greyed above, so the list chosen here is never
  // null.
  HIMAGELIST list = !look.enabled ? s.disabledImages : (look.hot && s.hotImages) ? s.hotImages : s.images;
  ImageList_Draw(list, b.image, dc, x, y, ILD_TRANSPARENT);
  (void)h;
}

// Asks the parent first, then paints in layers: face, edges, image, text, arrow. The parent's
// answer can skip the item or switch off single layers, so a new layer belongs after the
// notification.
void DrawItem(HWND h, State &s, int index, HDC dc, LRESULT prepaint) {
  Button &b = s.buttons[size_t(index)];
  RECT r = b.rect;
  bool flat = StyleOf(h) & TBSTYLE_FLAT;
  if (IsSeparator(b)) {
    if (!flat) return;
    // For a separator from 40 to 48, mid is 43 and the etched line fills columns 43 and 44.
    int mid = (r.left + r.right) / 2 - 1;
    RECT line{mid, r.top + 2, mid + 2, r.bottom - 2};
    DrawEdge(dc, &line, EDGE_ETCHED, BF_LEFT);
    return;
  }
  // Pressed is either the state bit or a mouse press in progress, which counts only while the
  // pointer is over the button. A disabled button never looks hot.
  Look look{(b.state & TBSTATE_ENABLED) != 0,
            (b.state & TBSTATE_PRESSED) || (s.pressed == index && s.pressedIn), (b.state & TBSTATE_CHECKED) != 0,
            s.hot == index && (b.state & TBSTATE_ENABLED), flat};
  NMTBCUSTOMDRAW cd{};
  cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
  cd.nmcd.hdc = dc;
  cd.nmcd.rc = r;
  cd.nmcd.dwItemSpec = static_cast<DWORD_PTR>(b.command);
  cd.nmcd.uItemState = ItemState(b, look);
  cd.nmcd.lItemlParam = static_cast<LPARAM>(b.data);
  cd.clrText = GetSysColor(COLOR_BTNTEXT);
  cd.clrMark = GetSysColor(COLOR_HIGHLIGHT);
  cd.clrTextHighlight = GetSysColor(COLOR_HIGHLIGHTTEXT);
  cd.clrBtnFace = GetSysColor(COLOR_3DFACE);
  cd.clrBtnHighlight = GetSysColor(COLOR_3DHIGHLIGHT);
  cd.clrHighlightHotTrack = GetSysColor(COLOR_HIGHLIGHT);
  cd.nStringBkMode = TRANSPARENT;
  cd.nHLStringBkMode = OPAQUE;
  // Items are announced only when the parent asked for it in its answer to CDDS_PREPAINT; 0 stands
  // for default drawing.
  LRESULT answer = (prepaint & CDRF_NOTIFYITEMDRAW) ? SendNotify(h, s, NM_CUSTOMDRAW, &cd.nmcd.hdr) : 0;
  if (answer & CDRF_SKIPDEFAULT) return;
  bool cdColors = answer & TBCDRF_USECDCOLORS;
  // A separate arrow part is cut off the face and drawn on its own at the end. A whole drop-down
  // keeps its arrow inside the face, so there only the content area shrinks.
  RECT face = r;
  bool arrowPart = HasArrowPart(h, s, b);
  if (arrowPart) face.right -= kArrowWidth;
  // The first match wins: the mark hides the checked tint, and the parent's face colour is used
  // only when neither applies.
  if ((b.state & TBSTATE_MARKED) && !(answer & TBCDRF_NOMARK)) Fill(dc, face, Mix(cd.clrBtnFace, cd.clrMark));
  else if (look.checked && !look.pressed && look.enabled) Fill(dc, face, Mix(cd.clrBtnFace, cd.clrBtnHighlight));
  else if (cdColors) Fill(dc, face, cd.clrBtnFace);
  // Comes after the fills above because it covers whichever of them ran.
  if (look.hot && (answer & TBCDRF_HILITEHOTTRACK)) Fill(dc, face, cd.clrHighlightHotTrack);
  if (!(answer & TBCDRF_NOEDGES)) DrawEdges(dc, face, look);
  int shift = (look.pressed || look.checked) && !(answer & TBCDRF_NOOFFSET) ? 1 : 0;
  bool list = StyleOf(h) & TBSTYLE_LIST;
  int contentRight = face.right - ((b.style & BTNS_WHOLEDROPDOWN) ? kArrowWidth : 0);
  // List style puts the image at the left, centred in height; otherwise it is centred in width
  // near the top. A face from 0 to 24 with a 16 pixel bitmap gives (0 + 24 - 16) / 2 = 4.
  int ix = list ? face.left + s.padding.cx / 2 : (face.left + contentRight - s.bitmap.cx) / 2;
  int iy = list ? (face.top + face.bottom - s.bitmap.cy) / 2 : face.top + s.padding.cy / 2;
  DrawImage(h, s, b, look, dc, ix + shift, iy + shift);
  if (ShowsText(h, s, b)) {
    std::u16string text = TextOf(s, b);
    RECT tr = list ? RECT{ix + s.bitmap.cx + 3, face.top, contentRight - 2, face.bottom}
                   : RECT{face.left + 2, iy + s.bitmap.cy + 1, contentRight - 2, face.bottom - 2};
    OffsetRect(&tr, shift, shift);
    // DT_VCENTER works only together with DT_SINGLELINE, so text wraps only below an image and
    // never in list style.
    UINT format = (list ? DT_LEFT | DT_VCENTER : DT_CENTER | DT_TOP) | DT_END_ELLIPSIS |
                  (s.textRows > 1 && !list ? DT_WORDBREAK : DT_SINGLELINE) | ((b.style & BTNS_NOPREFIX) ? DT_NOPREFIX : 0);
    SetTextColor(dc, cdColors ? cd.clrText : GetSysColor(COLOR_BTNTEXT));
    if (look.enabled) DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &tr, format);
    else user::controls::DrawDisabledText(dc, text.c_str(), static_cast<int>(text.size()), &tr, format);
  }
  COLORREF glyph = GetSysColor(look.enabled ? COLOR_BTNTEXT : COLOR_3DSHADOW);
  if (b.style & BTNS_WHOLEDROPDOWN) DrawArrow(dc, contentRight + kArrowWidth / 2 - 2 + shift, (face.top + face.bottom) / 2 + shift, glyph);
  if (arrowPart) {
    RECT ar{face.right, r.top, r.right, r.bottom};
    // The arrow part sinks with a press but not with a check, hence the false.
    if (!(answer & TBCDRF_NOEDGES)) DrawEdges(dc, ar, {look.enabled, look.pressed, false, look.hot, flat});
    DrawArrow(dc, (ar.left + ar.right) / 2, (ar.top + ar.bottom) / 2, glyph);
  }
  if (answer & CDRF_NOTIFYPOSTPAINT) {
    // The same structure goes out again, so the parent still finds the values it changed in the
    // first notification.
    cd.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
    SendNotify(h, s, NM_CUSTOMDRAW, &cd.nmcd.hdr);
  }
}

// A transparent toolbar shows its parent's background: the parent erases into our DC moved
// to its coordinates.
void Background(HWND h, HDC dc, const RECT &client) {
  HWND parent = GetParent(h);
  if ((StyleOf(h) & TBSTYLE_TRANSPARENT) && parent) {
    POINT origin{0, 0};
    // For a toolbar at (0, 28) in its parent, origin becomes (0, 28) and the DC moves by (0, -28),
    // so the parent's row 28 lands on the toolbar's top row.
    MapWindowPoints(h, parent, &origin, 1);
    POINT old;
    OffsetViewportOrgEx(dc, -origin.x, -origin.y, &old);
    SendMessageW(parent, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    // The buttons are drawn into the same DC next, in the toolbar's own coordinates.
    SetViewportOrgEx(dc, old.x, old.y, nullptr);
    return;
  }
  FillRect(dc, &client, GetSysColorBrush(COLOR_3DFACE));
  // The line takes the two pixels that TopOf in layout.cpp keeps free above the first row.
  if (!(StyleOf(h) & CCS_NODIVIDER)) {
    RECT line{client.left, client.top, client.right, client.top + 2};
    DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
  }
}

}  // namespace

// With a given DC there is no BeginPaint and no update rectangle, so all visible buttons are
// drawn. The button rectangles must be current, as nothing is laid out here.
void Paint(HWND h, State &s, HDC given) {
  PAINTSTRUCT ps{};
  HDC dc = given ? given : BeginPaint(h, &ps);
  RECT client;
  GetClientRect(h, &client);
  NMTBCUSTOMDRAW cd{};
  cd.nmcd.dwDrawStage = CDDS_PREPAINT;
  cd.nmcd.hdc = dc;
  cd.nmcd.rc = client;
  LRESULT answer = SendNotify(h, s, NM_CUSTOMDRAW, &cd.nmcd.hdr);
  // Skipping the default at this stage drops the background as well as the buttons.
  if (!(answer & CDRF_SKIPDEFAULT)) {
    Background(h, dc, client);
    // DrawItem draws its texts with the font and background mode set here.
    HGDIOBJ oldFont = SelectObject(dc, user::controls::DrawFont(s.font));
    SetBkMode(dc, TRANSPARENT);
    RECT meet;
    for (size_t i = 0; i < s.buttons.size(); ++i) {
      const Button &b = s.buttons[i];
      if (!Visible(b) || (!given && !IntersectRect(&meet, &b.rect, &ps.rcPaint))) continue;
      DrawItem(h, s, static_cast<int>(i), dc, answer);
    }
    SelectObject(dc, oldFont);
  }
  if (answer & CDRF_NOTIFYPOSTPAINT) {
    cd.nmcd.dwDrawStage = CDDS_POSTPAINT;
    SendNotify(h, s, NM_CUSTOMDRAW, &cd.nmcd.hdr);
  }
  if (!given) EndPaint(h, &ps);
}

}  // namespace qv::commctl::toolbar
