// The header control's messages: items and their order, layout in the parent, hit tests.
#include <algorithm>
#include <cstring>
#include <utility>

#include "commctl/header/header.h"

namespace qv::commctl::header {
namespace {

void Redraw(HWND h) { InvalidateRect(h, nullptr, TRUE); }

bool Valid(const State &s, int index) { return index >= 0 && index < Count(s); }

// A pointer of -1 stands for a text callback, not a buffer, so nothing is written there. One place
// of room is kept for the terminator: "Width" with room 4 leaves "Wid" and a zero.
void CopyOut(const std::u16string &text, LPWSTR out, int room) {
  if (!out || out == reinterpret_cast<LPWSTR>(-1LL) || room <= 0) return;
  size_t n = std::min(text.size(), static_cast<size_t>(room - 1));
  std::memcpy(out, text.data(), n * sizeof(WCHAR));
  out[n] = 0;
}

// Applies the masked fields of `in` to `item`.
void Apply(Item &item, const HDITEMW &in) {
  // A negative width is stored as 0. HDI_ORDER is not applied here, since the order belongs to the
  // State; Insert and Set hand it to MoveToOrder.
  if (in.mask & HDI_WIDTH) item.width = std::max(0, in.cxy);
  if (in.mask & HDI_TEXT) {
    // With the callback pointer the stored text is emptied and Get asks the notify window on
    // demand; a null pointer gives an empty text.
    item.textCallback = in.pszText == reinterpret_cast<LPWSTR>(-1LL);
    item.text = in.pszText && !item.textCallback ? std::u16string(in.pszText) : std::u16string();
  }
  if (in.mask & HDI_FORMAT) item.format = in.fmt;
  if (in.mask & HDI_LPARAM) item.param = in.lParam;
  if (in.mask & HDI_BITMAP) item.bitmap = in.hbm;
  if (in.mask & HDI_IMAGE) item.image = in.iImage;
  if (in.mask & HDI_STATE) item.state = in.state;
}

void Fill(const Item &item, int order, HDITEMW &out) {
  if (out.mask & HDI_WIDTH) out.cxy = item.width;
  if (out.mask & HDI_TEXT) CopyOut(item.text, out.pszText, out.cchTextMax);
  if (out.mask & HDI_FORMAT) out.fmt = item.format;
  if (out.mask & HDI_LPARAM) out.lParam = item.param;
  if (out.mask & HDI_BITMAP) out.hbm = item.bitmap;
  if (out.mask & HDI_IMAGE) out.iImage = item.image;
  if (out.mask & HDI_ORDER) out.iOrder = order;
  if (out.mask & HDI_STATE) out.state = item.state;
}

// s.order maps a display position to an item index and holds each index once; this is the way
// back, by a linear search.
int OrderOf(const State &s, int index) {
  auto it = std::find(s.order.begin(), s.order.end(), index);
  return it == s.order.end() ? -1 : static_cast<int>(it - s.order.begin());
}

// The position counts after the item is taken out: in {0, 1, 2}, moving item 0 to 2 first leaves
// {1, 2}, then gives {1, 2, 0}. An order out of range is clamped to the nearer end.
void MoveToOrder(State &s, int index, int order) {
  auto it = std::find(s.order.begin(), s.order.end(), index);
  if (it != s.order.end()) s.order.erase(it);
  order = std::clamp(order, 0, static_cast<int>(s.order.size()));
  s.order.insert(s.order.begin() + order, index);
}

LRESULT Insert(HWND h, State &s, int index, const HDITEMW *in) {
  if (!in || index < 0) return -1;
  index = std::min(index, Count(s));
  Item item;
  Apply(item, *in);
  s.items.insert(s.items.begin() + index, std::move(item));
  // Indices from the insertion point up move by one before the new one joins: inserting at 1 with
  // order {2, 0, 1} gives {3, 0, 2}, then {3, 0, 2, 1}. Pushing first would renumber the new entry
  // as well.
  for (int &o : s.order)
    if (o >= index) ++o;
  s.order.push_back(index);
  if (in->mask & HDI_ORDER) MoveToOrder(s, index, in->iOrder);
  Redraw(h);
  return index;
}

LRESULT Delete(HWND h, State &s, int index) {
  if (!Valid(s, index)) return FALSE;
  s.items.erase(s.items.begin() + index);
  // find cannot miss, as order holds each valid index once. The entry goes before the rest are
  // renumbered: deleting 1 from {3, 0, 2, 1} leaves {3, 0, 2}, then {2, 0, 1}.
  s.order.erase(std::find(s.order.begin(), s.order.end(), index));
  for (int &o : s.order)
    if (o > index) --o;
  Redraw(h);
  return TRUE;
}

LRESULT Set(HWND h, State &s, int index, const HDITEMW *in) {
  if (!in || !Valid(s, index)) return FALSE;
  NMHEADERW nm{};
  nm.iItem = index;
  nm.pitem = const_cast<HDITEMW *>(in);
  // A nonzero answer vetoes the change. The handler gets the caller's own struct, so what it edits
  // there is what Apply then reads.
  if (SendNotify(h, s, HDN_ITEMCHANGINGW, &nm.hdr)) return FALSE;
  // The handler may have deleted items while it ran, so the index is checked again.
  if (!Valid(s, index)) return FALSE;
  Apply(s.items[size_t(index)], *in);
  if (in->mask & HDI_ORDER) MoveToOrder(s, index, in->iOrder);
  nm = {};
  nm.iItem = index;
  nm.pitem = const_cast<HDITEMW *>(in);
  SendNotify(h, s, HDN_ITEMCHANGEDW, &nm.hdr);
  Redraw(h);
  return TRUE;
}

LRESULT Get(HWND h, State &s, int index, HDITEMW *out) {
  if (!out || !Valid(s, index)) return FALSE;
  const Item &item = s.items[size_t(index)];
  if ((out->mask & HDI_TEXT) && item.textCallback) {
    HDITEMW ask{};
    ask.mask = HDI_TEXT;
    ask.pszText = out->pszText;
    ask.cchTextMax = out->cchTextMax;
    NMHEADERW nm{};
    nm.iItem = index;
    nm.pitem = &ask;
    SendNotify(h, s, HDN_GETDISPINFOW, &nm.hdr);
    // The handler may fill the buffer offered or put its own pointer in pszText; in the second
    // case the text is copied to the caller's buffer.
    if (ask.pszText && ask.pszText != out->pszText) CopyOut(ask.pszText, out->pszText, out->cchTextMax);
    HDITEMW rest = *out;
    // Without the text bit Fill leaves the text just fetched alone; the caller's mask is put back
    // before the copy.
    rest.mask &= ~static_cast<UINT>(HDI_TEXT);
    Fill(item, OrderOf(s, index), rest);
    rest.mask = out->mask;
    rest.pszText = out->pszText;
    *out = rest;
    return TRUE;
  }
  Fill(item, OrderOf(s, index), *out);
  return TRUE;
}

// Takes the header's strip from the top of the caller's rectangle: with {0, 0, 300, 200} and a
// height of 20, the header goes to 0, 0 with size 300 by 20 and the rectangle's top becomes 20. A
// hidden header takes no height.
LRESULT Layout(HWND h, const State &s, HDLAYOUT *layout) {
  if (!layout || !layout->prc || !layout->pwpos) return FALSE;
  int height = (StyleOf(h) & HDS_HIDDEN) ? 0 : PreferredHeight(h, s);
  RECT &r = *layout->prc;
  *layout->pwpos = {};
  layout->pwpos->hwnd = h;
  layout->pwpos->x = r.left;
  layout->pwpos->y = r.top;
  layout->pwpos->cx = r.right - r.left;
  layout->pwpos->cy = height;
  layout->pwpos->flags = SWP_NOZORDER | SWP_NOACTIVATE;
  r.top += height;
  return TRUE;
}

LRESULT SetOrder(HWND h, State &s, WPARAM count, const int *order) {
  if (!order || count != s.items.size()) return FALSE;
  std::vector<int> next(order, order + count);
  std::vector<int> sorted = next;
  std::sort(sorted.begin(), sorted.end());
  // Sorted, a valid order reads 0, 1, 2 and so on: {2, 0, 1} passes, {0, 0, 2} fails at the second
  // place. Delete and OrderOf rely on this.
  for (size_t i = 0; i < sorted.size(); ++i)
    if (sorted[i] != static_cast<int>(i)) return FALSE;
  s.order = std::move(next);
  Redraw(h);
  return TRUE;
}

LRESULT HotDivider(HWND h, State &s, WPARAM byPoint, LPARAM value) {
  int divider = static_cast<int>(value);
  if (byPoint) {
    POINT p{GET_X_LPARAM(value), GET_Y_LPARAM(value)};
    divider = 0;
    RECT r;
    for (int pos = 0; pos < Count(s); ++pos) {
      ItemRect(h, s, s.order[size_t(pos)], &r);
      // The divider moves past an item once the point reaches its middle: for items spanning 0 to
      // 100 and 100 to 200, x = 120 gives 1 and x = 160 gives 2.
      if (p.x >= (r.left + r.right) / 2) divider = pos + 1;
    }
  }
  s.hotDivider = divider;
  Redraw(h);
  return divider;
}

int IndexOf(WPARAM w) { return static_cast<int>(w); }
POINT PointOf(LPARAM l) { return {GET_X_LPARAM(l), GET_Y_LPARAM(l)}; }

LRESULT OnGetCount(HWND, State &s, WPARAM, LPARAM) { return Count(s); }
LRESULT OnInsert(HWND h, State &s, WPARAM w, LPARAM l) {
  return Insert(h, s, IndexOf(w), reinterpret_cast<const HDITEMW *>(l));
}
LRESULT OnDelete(HWND h, State &s, WPARAM w, LPARAM) { return Delete(h, s, IndexOf(w)); }
LRESULT OnSet(HWND h, State &s, WPARAM w, LPARAM l) { return Set(h, s, IndexOf(w), reinterpret_cast<const HDITEMW *>(l)); }
LRESULT OnGet(HWND h, State &s, WPARAM w, LPARAM l) { return Get(h, s, IndexOf(w), reinterpret_cast<HDITEMW *>(l)); }
LRESULT OnLayout(HWND h, State &s, WPARAM, LPARAM l) { return Layout(h, s, reinterpret_cast<HDLAYOUT *>(l)); }

LRESULT OnHitTest(HWND h, State &s, WPARAM, LPARAM l) {
  auto *info = reinterpret_cast<HDHITTESTINFO *>(l);
  if (!info) return -1;
  info->flags = HitTest(h, s, info->pt, &info->iItem);
  return info->iItem;
}

LRESULT OnGetItemRect(HWND h, State &s, WPARAM w, LPARAM l) {
  return l && ItemRect(h, s, IndexOf(w), reinterpret_cast<RECT *>(l));
}

LRESULT OnSetImageList(HWND h, State &s, WPARAM, LPARAM l) {
  HIMAGELIST old = s.images;
  s.images = reinterpret_cast<HIMAGELIST>(l);
  Redraw(h);
  return reinterpret_cast<LRESULT>(old);
}

LRESULT OnGetImageList(HWND, State &s, WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(s.images); }
LRESULT OnOrderToIndex(HWND, State &s, WPARAM w, LPARAM) {
  // An order out of range comes back as it was given.
  return w < s.order.size() ? s.order[w] : static_cast<LRESULT>(w);
}

LRESULT OnGetOrderArray(HWND, State &s, WPARAM w, LPARAM l) {
  auto *out = reinterpret_cast<int *>(l);
  // The count has to match exactly, as that many entries are written to the caller's array.
  if (!out || w != s.order.size()) return FALSE;
  std::copy(s.order.begin(), s.order.end(), out);
  return TRUE;
}

LRESULT OnSetOrderArray(HWND h, State &s, WPARAM w, LPARAM l) {
  return SetOrder(h, s, w, reinterpret_cast<const int *>(l));
}

LRESULT OnSetBitmapMargin(HWND, State &s, WPARAM w, LPARAM) {
  return std::exchange(s.bitmapMargin, static_cast<int>(w));
}

template <bool dbl>
LRESULT OnButtonDown(HWND h, State &s, WPARAM, LPARAM l) {
  return ButtonDown(h, s, PointOf(l), dbl);
}
LRESULT OnMouseMove(HWND h, State &s, WPARAM, LPARAM l) { return MouseMove(h, s, PointOf(l)); }
LRESULT OnButtonUp(HWND h, State &s, WPARAM, LPARAM l) { return ButtonUp(h, s, PointOf(l)); }
LRESULT OnRButtonUp(HWND h, State &s, WPARAM, LPARAM) { return SendSimpleNotify(h, s, NM_RCLICK); }

LRESULT OnCaptureChanged(HWND h, State &s, WPARAM, LPARAM l) {
  // lParam names the window that gains the capture; unless that is the header itself, a press or
  // tracking under way is given up.
  if (reinterpret_cast<HWND>(l) != h) s.pressed = s.tracking = -1;
  Redraw(h);
  return 0;
}

constexpr auto kHandlers = MakeMessageMap<RecordHandler<State>>(kDrawnControlEntries<State, Paint, Redraw>, {
    {WM_CREATE, CreateHandler<State>},
    {HDM_GETITEMCOUNT, OnGetCount},
    {HDM_INSERTITEMW, OnInsert},
    {HDM_DELETEITEM, OnDelete},
    {HDM_SETITEMW, OnSet},
    {HDM_GETITEMW, OnGet},
    {HDM_LAYOUT, OnLayout},
    {HDM_HITTEST, OnHitTest},
    {HDM_GETITEMRECT, OnGetItemRect},
    {HDM_SETIMAGELIST, OnSetImageList},
    {HDM_GETIMAGELIST, OnGetImageList},
    {HDM_ORDERTOINDEX, OnOrderToIndex},
    {HDM_GETORDERARRAY, OnGetOrderArray},
    {HDM_SETORDERARRAY, OnSetOrderArray},
    {HDM_SETHOTDIVIDER, HotDivider},
    {HDM_SETBITMAPMARGIN, OnSetBitmapMargin},
    {HDM_GETBITMAPMARGIN, FieldValue<&State::bitmapMargin>},
    {WM_LBUTTONDOWN, OnButtonDown<false>},
    {WM_LBUTTONDBLCLK, OnButtonDown<true>},
    {WM_MOUSEMOVE, OnMouseMove},
    {WM_LBUTTONUP, OnButtonUp},
    {WM_RBUTTONUP, OnRButtonUp},
    {WM_CAPTURECHANGED, OnCaptureChanged},
});

}  // namespace

DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)); }
int Count(const State &s) { return static_cast<int>(s.items.size()); }

LRESULT NotifyItem(HWND h, State &s, UINT code, int index, UINT mask, int button) {
  HDITEMW item{};
  item.mask = mask;
  if (index >= 0 && index < Count(s)) {
    // The local item has no text buffer, so the text bit is dropped rather than sent with a null
    // pszText.
    item.mask &= ~static_cast<UINT>(HDI_TEXT);
    Fill(s.items[size_t(index)], OrderOf(s, index), item);
  }
  NMHEADERW nm{};
  nm.iItem = index;
  nm.iButton = button;
  // With a mask of 0 the notification carries no item.
  nm.pitem = mask ? &item : nullptr;
  return SendNotify(h, s, code, &nm.hdr);
}

}  // namespace qv::commctl::header

namespace qv::commctl {

LRESULT CALLBACK HeaderProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return ControlProc<header::State, header::kHandlers>(h, m, w, l);
}

}  // namespace qv::commctl
