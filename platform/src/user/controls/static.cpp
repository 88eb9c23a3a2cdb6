// The Static control: text in its alignments with prefixes and ellipses, icons and bitmaps,
// filled and framed rectangles, etched lines, owner drawing, SS_NOTIFY clicks.
#include <algorithm>
#include <string>

#include "user/controls/common.h"
#include "user/window/msgmap.h"
#include <win32/icon.h>

namespace qv::user::controls {
namespace {

// Keeps a State record for a static control and draws the control from its style, text and image.
// Messages reach the handlers in kHandlers through StaticProc, and painting comes down to
// PaintStatic, which picks a painter by the type bits of the style. An image arrives either from
// the resource named by the creation title or by a set message; both ways store it in State and
// then let FitToImage size the window. ownsImage is true only for a bitmap the control loaded
// itself, which is deleted when replaced or at WM_NCDESTROY.
struct State {
  HFONT font = nullptr;
  HANDLE image = nullptr;
  bool ownsImage = false;
};

DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)); }
// The types are numbers within the mask and not separate flags, so compare the masked value as a
// whole.
DWORD TypeOf(HWND h) { return StyleOf(h) & SS_TYPEMASK; }
void Redraw(HWND h) { InvalidateRect(h, nullptr, TRUE); }

// The control takes the image's size unless it centres the image or keeps its own size.
void FitToImage(HWND h) {
  State *s = StateOf<State>(h);
  DWORD style = StyleOf(h);
  if (!s || !s->image || (style & (SS_CENTERIMAGE | SS_REALSIZECONTROL))) return;
  SIZE size = ImageSize(s->image, (style & SS_TYPEMASK) != SS_BITMAP);
  // An image whose size comes back as zero leaves the window as it is.
  if (size.cx > 0 && size.cy > 0)
    SetWindowPos(h, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT SetImage(HWND h, State &s, HANDLE image) {
  // An owned bitmap is deleted on the next line, so its handle must not be returned: the sender
  // gets 0. An image set earlier by message is handed back, since it still belongs to whoever set
  // it.
  HANDLE old = s.ownsImage ? nullptr : s.image;
  if (s.ownsImage && s.image) DeleteObject(s.image);
  s.image = image;
  // The new image belongs to the sender, even if it replaces a bitmap the control owned.
  s.ownsImage = false;
  FitToImage(h);
  Redraw(h);
  return reinterpret_cast<LRESULT>(old);
}

// The resource name a template or CreateWindowExW gave: an ordinal (0xFFFF, id) or a string.
LPCWSTR ResourceName(LPCWSTR title) {
  if (!title || !title[0]) return nullptr;
  // The title {0xFFFF, 101} becomes MAKEINTRESOURCEW(101).
  if (title[0] == 0xFFFF) return MAKEINTRESOURCEW(title[1]);
  return title;
}

void LoadFromTitle(HWND h, State &s, const CREATESTRUCTW *cs) {
  DWORD type = static_cast<DWORD>(cs->style) & SS_TYPEMASK;
  LPCWSTR name = ResourceName(cs->lpszName);
  if (!name || (type != SS_ICON && type != SS_BITMAP)) return;
  if (type == SS_ICON) {
    // LR_SHARED leaves the icon with the system, so ownsImage stays false and the icon is not
    // destroyed here.
    HANDLE icon = LoadImageW(cs->hInstance, name, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED);
    // With no module given, the name is looked up among the system's own icons.
    if (!icon) icon = LoadImageW(nullptr, name, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED);
    s.image = icon;
  } else {
    s.image = LoadImageW(cs->hInstance, name, IMAGE_BITMAP, 0, 0, 0);
    // Loaded without LR_SHARED, the bitmap is the control's to delete.
    s.ownsImage = s.image != nullptr;
  }
  // FitToImage finds the image through the window's State, so it must be stored before this call.
  FitToImage(h);
}

UINT TextFormat(HWND h, DWORD style) {
  UINT format = DT_EXPANDTABS;
  switch (style & SS_TYPEMASK) {
    case SS_CENTER: format |= DT_CENTER | DT_WORDBREAK; break;
    case SS_RIGHT: format |= DT_RIGHT | DT_WORDBREAK; break;
    // Assigns instead of adding, so simple text also loses DT_EXPANDTABS.
    case SS_SIMPLE: format = DT_LEFT | DT_SINGLELINE; break;
    case SS_LEFTNOWORDWRAP: break;
    default: format |= DT_LEFT | DT_WORDBREAK; break;
  }
  if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
  // DT_VCENTER works only on a single line, so word breaking has to go. SS_CENTER with
  // SS_CENTERIMAGE and SS_ENDELLIPSIS thus ends as centred, single-line, vertically centred text
  // with an end ellipsis, and the DT_EDITCONTROL test below does not apply.
  if (style & SS_CENTERIMAGE) format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
  // The ellipsis styles are values of a two-bit field; the word ellipsis has both bits set, so
  // testing single bits would confuse it with the other two.
  switch (style & SS_ELLIPSISMASK) {
    case SS_ENDELLIPSIS: format |= DT_END_ELLIPSIS; break;
    case SS_PATHELLIPSIS: format |= DT_PATH_ELLIPSIS; break;
    case SS_WORDELLIPSIS: format |= DT_WORD_ELLIPSIS; break;
  }
  // In wrapped text this keeps a last line that fits only in part from being drawn.
  if ((format & DT_WORDBREAK) && (style & SS_ELLIPSISMASK)) format |= DT_EDITCONTROL;
  if (HidesAccel(h)) format |= DT_HIDEPREFIX;
  return format;
}

void PaintText(HWND h, HDC dc, const RECT &r, DWORD style) {
  // The parent may set colours in the DC while it supplies the brush, so this comes before the
  // grey text colour below, which must win for a disabled control.
  HBRUSH brush = ParentBrush(h, dc, WM_CTLCOLORSTATIC);
  FillRect(dc, &r, brush);
  int n = GetWindowTextLengthW(h);
  std::u16string text(static_cast<size_t>(std::max(n, 0)) + 1, u'\0');
  // The buffer has one more place for the terminator, and the string is cut to the count really
  // copied: for 5 characters it goes from 6 to 5.
  text.resize(static_cast<size_t>(GetWindowTextW(h, text.data(), n + 1)));
  if (text.empty()) return;
  if (!IsWindowEnabled(h)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  SetBkMode(dc, TRANSPARENT);
  RECT place = r;
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &place, TextFormat(h, style));
}

void PaintImage(HWND h, HDC dc, const RECT &r, DWORD style, const State &s) {
  FillRect(dc, &r, ParentBrush(h, dc, WM_CTLCOLORSTATIC));
  if (!s.image) return;
  DWORD type = style & SS_TYPEMASK;
  SIZE size = ImageSize(s.image, type != SS_BITMAP);
  int x = 0, y = 0;
  if (style & SS_CENTERIMAGE) {
    // The client area starts at 0, so r.right is its width. A 32 wide image in 100 starts at 34;
    // in 20 it starts at -6 and loses 6 on both sides.
    x = (r.right - size.cx) / 2;
    y = (r.bottom - size.cy) / 2;
  }
  if (type == SS_ICON) {
    DrawIconEx(dc, x, y, static_cast<HICON>(s.image), size.cx, size.cy, 0, nullptr, DI_NORMAL);
    return;
  }
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, s.image);
  BitBlt(dc, x, y, size.cx, size.cy, memory, 0, 0, SRCCOPY);
  // The image must be out of the memory DC before the DC goes, as a bitmap can be selected into
  // only one DC at a time.
  SelectObject(memory, old);
  DeleteDC(memory);
}

int ShapeColor(DWORD type) {
  switch (type) {
    case SS_BLACKRECT:
    case SS_BLACKFRAME: return COLOR_3DDKSHADOW;
    case SS_GRAYRECT:
    case SS_GRAYFRAME: return COLOR_3DSHADOW;
  }
  // The white rectangle and the white frame arrive here.
  return COLOR_3DHILIGHT;
}

// No background is filled first: the parent has to draw the whole rectangle in answer to
// WM_DRAWITEM.
void PaintOwnerDrawn(HWND h, HDC dc, const RECT &r) {
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ODT_STATIC;
  dis.CtlID = static_cast<UINT>(GetDlgCtrlID(h));
  dis.itemAction = ODA_DRAWENTIRE;
  dis.itemState = IsWindowEnabled(h) ? 0 : ODS_DISABLED;
  dis.hwndItem = h;
  dis.hDC = dc;
  dis.rcItem = r;
  SendMessageW(GetParent(h), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
}

void PaintStatic(HWND h, HDC dc, const State &s) {
  RECT r;
  GetClientRect(h, &r);
  DWORD style = StyleOf(h), type = style & SS_TYPEMASK;
  // The painters, and the parent through its messages, change font, colours and background mode.
  // Restoring matters most for a DC that the sender of a print message goes on using.
  int saved = SaveDC(dc);
  SelectObject(dc, DrawFont(s.font));
  switch (type) {
    case SS_ICON:
    case SS_BITMAP: PaintImage(h, dc, r, style, s); break;
    case SS_BLACKRECT:
    case SS_GRAYRECT:
    case SS_WHITERECT: FillRect(dc, &r, GetSysColorBrush(ShapeColor(type))); break;
    case SS_BLACKFRAME:
    case SS_GRAYFRAME:
    case SS_WHITEFRAME: FrameRect(dc, &r, GetSysColorBrush(ShapeColor(type))); break;
    case SS_ETCHEDHORZ: DrawEdge(dc, &r, EDGE_ETCHED, BF_TOP); break;
    case SS_ETCHEDVERT: DrawEdge(dc, &r, EDGE_ETCHED, BF_LEFT); break;
    case SS_ETCHEDFRAME: DrawEdge(dc, &r, EDGE_ETCHED, BF_RECT); break;
    case SS_OWNERDRAW: PaintOwnerDrawn(h, dc, r); break;
    // These types draw nothing, not even a background.
    case SS_USERITEM:
    case SS_ENHMETAFILE: break;
    default: PaintText(h, dc, r, style); break;
  }
  RestoreDC(dc, saved);
}

LRESULT Paint(HWND h, const State &s, HDC given) {
  if (given) {
    PaintStatic(h, given, s);
    return 0;
  }
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (dc) PaintStatic(h, dc, s);
  EndPaint(h, &ps);
  return 0;
}

LRESULT OnCreate(HWND h, State &s, WPARAM, LPARAM l) {
  auto *cs = reinterpret_cast<const CREATESTRUCTW *>(l);
  if (cs) LoadFromTitle(h, s, cs);
  return 0;
}

LRESULT OnNcCreate(HWND h, State &, WPARAM w, LPARAM l) {
  auto *cs = reinterpret_cast<const CREATESTRUCTW *>(l);
  // Set before the default processing and before the first WM_NCCALCSIZE, so the frame is allowed
  // for from the start.
  if (cs && (cs->style & SS_SUNKEN)) SetWindowLongW(h, GWL_EXSTYLE, static_cast<LONG>(cs->dwExStyle | WS_EX_STATICEDGE));
  return DefWindowProcW(h, WM_NCCREATE, w, l);
}

LRESULT OnNcDestroy(HWND h, State &s, WPARAM w, LPARAM l) {
  if (s.ownsImage && s.image) DeleteObject(s.image);
  return DefWindowProcW(h, WM_NCDESTROY, w, l);
}

bool Notifies(HWND h) { return StyleOf(h) & SS_NOTIFY; }

// Without SS_NOTIFY the mouse passes through to the window beneath.
LRESULT OnHitTest(HWND h, State &, WPARAM, LPARAM) { return Notifies(h) ? HTCLIENT : HTTRANSPARENT; }

// A click or double click reported to the parent as `code` when the control has SS_NOTIFY.
template <WORD code>
LRESULT OnClick(HWND h, State &, WPARAM, LPARAM) {
  if (Notifies(h)) Notify(h, code);
  return 0;
}

LRESULT OnEnable(HWND h, State &, WPARAM w, LPARAM) {
  Redraw(h);
  if (Notifies(h)) Notify(h, w ? STN_ENABLE : STN_DISABLE);
  return 0;
}

LRESULT OnSetIcon(HWND h, State &s, WPARAM w, LPARAM) {
  return TypeOf(h) == SS_ICON ? SetImage(h, s, reinterpret_cast<HANDLE>(w)) : 0;
}

LRESULT OnGetIcon(HWND h, State &s, WPARAM, LPARAM) {
  return TypeOf(h) == SS_ICON ? reinterpret_cast<LRESULT>(s.image) : 0;
}

LRESULT OnSetImage(HWND h, State &s, WPARAM w, LPARAM l) {
  DWORD type = TypeOf(h);
  // The kind of image must match the control's type; otherwise the answer is 0 and the old image
  // stays. Cursors go with SS_ICON because DrawIconEx draws both.
  bool fits = (w == IMAGE_BITMAP && type == SS_BITMAP) || ((w == IMAGE_ICON || w == IMAGE_CURSOR) && type == SS_ICON);
  return fits ? SetImage(h, s, reinterpret_cast<HANDLE>(l)) : 0;
}

LRESULT OnGetImage(HWND, State &s, WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(s.image); }

// WM_SETTEXT redraws after the default processing, which stores the text that PaintText then reads
// back.
constexpr auto kHandlers = MakeMessageMap<RecordHandler<State>>(kDrawnControlEntries<State, Paint, Redraw>, {
    {WM_NCCREATE, OnNcCreate},
    {WM_NCDESTROY, OnNcDestroy},
    {WM_CREATE, OnCreate},
    {WM_NCHITTEST, OnHitTest},
    {WM_GETDLGCODE, Answer<State, DLGC_STATIC>},
    {WM_LBUTTONDOWN, OnClick<STN_CLICKED>},
    {WM_LBUTTONDBLCLK, OnClick<STN_DBLCLK>},
    {WM_ENABLE, OnEnable},
    {WM_SIZE, RedrawHandler<State, Redraw>},
    {WM_SETTEXT, RedrawAfterDefault<State, WM_SETTEXT, Redraw>},
    {WM_UPDATEUISTATE, RedrawAfterDefault<State, WM_UPDATEUISTATE, Redraw>},
    {STM_SETICON, OnSetIcon},
    {STM_GETICON, OnGetIcon},
    {STM_SETIMAGE, OnSetImage},
    {STM_GETIMAGE, OnGetImage},
});

}  // namespace

LRESULT CALLBACK StaticProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return RecordProc<State, DispatchRecord<State, kHandlers>>(h, m, w, l);
}

}  // namespace qv::user::controls
