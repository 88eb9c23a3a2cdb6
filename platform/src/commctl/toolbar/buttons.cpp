// Toolbar button messages: adding, inserting, moving and deleting buttons, their states,
// texts and button information, the string pool and the image lists.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "commctl/toolbar/toolbar.h"

namespace qv::commctl::toolbar {
namespace {

// Carries out the toolbar's button messages on the State's button list, string pool and image
// lists. Handlers unpack WPARAM and LPARAM, and the helpers behind them find a button by command
// or by index, change it and call Relayout, or just invalidate the button when no position
// changes. hot and pressed are indexes into the button list and ByCommand returns a pointer into
// it, so inserting, moving or deleting buttons affects what they refer to.
Button *ByCommand(State &s, WPARAM command) {
  int i = IndexOfCommand(s, static_cast<int>(command));
  return i < 0 ? nullptr : &s.buttons[size_t(i)];
}

// One button from the caller's array; the text pointer (not a pool index) is copied.
Button FromRecord(const State &s, const BYTE *record) {
  // structSize is what the caller declared, so no more than that is read and the remaining fields
  // stay zero.
  TBBUTTON tb{};
  std::memcpy(&tb, record, std::min<size_t>(s.structSize, sizeof tb));
  Button b;
  b.image = tb.iBitmap;
  b.command = tb.idCommand;
  b.state = tb.fsState;
  b.style = tb.fsStyle;
  // A shorter record may end before these fields, so the button keeps its own defaults for them.
  if (s.structSize >= sizeof(TBBUTTON)) b.data = tb.dwData, b.string = tb.iString;
  // A value that fits in 16 bits, such as 3, is an index into the string pool and stays one; a
  // larger one is a text pointer. -1 has to be ruled out separately, as it would otherwise be read
  // as an address.
  if (b.string != -1 && !IS_INTRESOURCE(b.string)) {
    b.text = reinterpret_cast<LPCWSTR>(b.string);
    b.ownText = true;
  }
  return b;
}

LRESULT Insert(HWND h, State &s, size_t at, size_t count, const BYTE *records) {
  // structSize is also the step from one record to the next. A size that stops short of the fields
  // up to fsStyle, 10 bytes in all, is refused.
  if (!records || s.structSize < offsetof(TBBUTTON, bReserved)) return FALSE;
  at = std::min(at, s.buttons.size());
  std::vector<Button> added;
  for (size_t i = 0; i < count; ++i) added.push_back(FromRecord(s, records + i * s.structSize));
  s.buttons.insert(s.buttons.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
  // The same button stays hot: with hot 3, two buttons inserted at 1 make it 5.
  if (s.hot >= static_cast<int>(at)) s.hot += static_cast<int>(count);
  Relayout(h, s);
  return TRUE;
}

LRESULT Delete(HWND h, State &s, WPARAM index) {
  if (index >= s.buttons.size()) return FALSE;
  if (s.hot == static_cast<int>(index)) s.hot = -1;
  else if (s.hot > static_cast<int>(index)) --s.hot;
  // A press is dropped even when it is on another button, because pressed is an index and the
  // erase can shift what it refers to.
  if (s.pressed >= 0) ReleaseCapture(), s.pressed = -1;
  s.buttons.erase(s.buttons.begin() + static_cast<std::ptrdiff_t>(index));
  Relayout(h, s);
  return TRUE;
}

LRESULT GetButton(const State &s, WPARAM index, TBBUTTON *out) {
  if (index >= s.buttons.size() || !out) return FALSE;
  const Button &b = s.buttons[index];
  *out = TBBUTTON{};
  out->iBitmap = b.image;
  out->idCommand = b.command;
  out->fsState = b.state;
  out->fsStyle = b.style;
  out->dwData = b.data;
  // A button with its own text hands out a pointer into that string, which holds only until the
  // text or the button list changes; otherwise the stored pool index goes back.
  out->iString = b.ownText ? reinterpret_cast<INT_PTR>(b.text.c_str()) : b.string;
  return TRUE;
}

// The buttons of the check group around `index`: neighbours that carry BTNS_GROUP.
void UncheckGroup(HWND h, State &s, int index) {
  // BTNS_CHECKGROUP combines two style bits and both must be set, so a plain check button ends the
  // walk. With a group at 2 to 4, checking 3 clears 2 and 4 and goes no further.
  auto inGroup = [&](int i) { return (s.buttons[size_t(i)].style & BTNS_CHECKGROUP) == BTNS_CHECKGROUP; };
  for (int dir : {-1, 1})
    for (int i = index + dir; i >= 0 && i < static_cast<int>(s.buttons.size()) && inGroup(i); i += dir) {
      if (s.buttons[size_t(i)].state & TBSTATE_CHECKED) {
        s.buttons[size_t(i)].state &= BYTE(~TBSTATE_CHECKED);
        InvalidateButton(h, s, i);
      }
    }
}

}  // namespace

LRESULT SetStateBit(HWND h, State &s, WPARAM command, BYTE bit, bool on) {
  int i = IndexOfCommand(s, static_cast<int>(command));
  if (i < 0) return FALSE;
  Button &b = s.buttons[size_t(i)];
  BYTE old = b.state;
  b.state = on ? BYTE(b.state | bit) : BYTE(b.state & ~bit);
  // This comes before the test for an unchanged state, so checking a button that is already
  // checked still clears its neighbours.
  if (bit == TBSTATE_CHECKED && on && (b.style & BTNS_CHECKGROUP) == BTNS_CHECKGROUP) UncheckGroup(h, s, i);
  // A disabled button cannot finish a press, so the mouse capture is given up with it.
  if (bit == TBSTATE_ENABLED && !on && s.pressed == i) ReleaseCapture(), s.pressed = -1;
  if (old == b.state) return TRUE;
  // Hiding or showing a button moves the others; another bit changes just this button's look.
  if (bit == TBSTATE_HIDDEN) Relayout(h, s);
  else InvalidateButton(h, s, i);
  return TRUE;
}

// Has three answers: -1 for an unknown command, otherwise TRUE or FALSE for the bit.
LRESULT IsState(State &s, WPARAM command, BYTE bit) {
  Button *b = ByCommand(s, command);
  if (!b) return -1;
  return (b->state & bit) ? TRUE : FALSE;
}

namespace {

LRESULT SetState(HWND h, State &s, WPARAM command, LPARAM l) {
  int i = IndexOfCommand(s, static_cast<int>(command));
  if (i < 0) return FALSE;
  Button &b = s.buttons[size_t(i)];
  BYTE old = b.state;
  b.state = static_cast<BYTE>(LOWORD(l));
  // The XOR leaves the bits that changed. Only a change of hidden or wrap moves buttons and needs
  // a new layout.
  if ((old ^ b.state) & (TBSTATE_HIDDEN | TBSTATE_WRAP)) Relayout(h, s);
  else InvalidateButton(h, s, i);
  return TRUE;
}

LRESULT AddStrings(HWND h, State &s, WPARAM w, LPARAM l) {
  // The result is the index of the first new string: with 4 in the pool, three more become 4, 5
  // and 6, and buttons name them by these numbers.
  size_t first = s.strings.size();
  if (w) {
    WCHAR buffer[1024];
    int n = LoadStringW(reinterpret_cast<HINSTANCE>(w), static_cast<UINT>(l), buffer, 1024);
    if (n <= 0) return -1;
    // "/New/Open/Save//": the first character separates the items, two of it end them.
    std::u16string all(buffer, size_t(n));
    // In the example Save ends at position 14 and the next search starts at 15, where it meets a
    // mark at once and stops. Without a closing mark the last item runs to the end of the string.
    char16_t mark = all[0];
    size_t at = 1;
    while (at < all.size()) {
      size_t end = all.find(mark, at);
      if (end == std::u16string::npos) end = all.size();
      if (end == at) break;
      s.strings.push_back(all.substr(at, end - at));
      at = end + 1;
    }
  } else {
    auto text = reinterpret_cast<LPCWSTR>(l);
    if (!text) return -1;
    // The list is a run of terminated strings closed by an empty one; the + 1 steps over each
    // terminator.
    for (; *text; text += std::char_traits<char16_t>::length(text) + 1) s.strings.emplace_back(text);
  }
  Relayout(h, s);
  return static_cast<LRESULT>(first);
}

LRESULT GetText(const State &s, WPARAM command, LPWSTR out) {
  int i = IndexOfCommand(s, static_cast<int>(command));
  if (i < 0) return -1;
  std::u16string text = TextOf(s, s.buttons[size_t(i)]);
  // No buffer size comes with the message: the caller must have room for the text and its
  // terminator, and can pass null first to learn the length.
  if (out) std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  return static_cast<LRESULT>(text.size());
}

int InfoIndex(const State &s, WPARAM w, const TBBUTTONINFOW *info) {
  if (!info || info->cbSize != sizeof(TBBUTTONINFOW)) return -1;
  // With TBIF_BYINDEX w is a position in the list, otherwise a command.
  if (info->dwMask & TBIF_BYINDEX) return w < s.buttons.size() ? static_cast<int>(w) : -1;
  return IndexOfCommand(s, static_cast<int>(w));
}

LRESULT GetInfo(HWND h, State &s, WPARAM w, TBBUTTONINFOW *info) {
  int i = InfoIndex(s, w, info);
  if (i < 0) return -1;
  const Button &b = s.buttons[size_t(i)];
  DWORD mask = info->dwMask;
  if (mask & TBIF_COMMAND) info->idCommand = b.command;
  if (mask & TBIF_IMAGE) info->iImage = b.image;
  if (mask & TBIF_STATE) info->fsState = b.state;
  if (mask & TBIF_STYLE) info->fsStyle = b.style;
  if (mask & TBIF_LPARAM) info->lParam = b.data;
  // This is the width from the layout, while SetInfo stores a requested one, so the two can
  // differ.
  if (mask & TBIF_SIZE) info->cx = static_cast<WORD>(b.rect.right - b.rect.left);
  if ((mask & TBIF_TEXT) && info->pszText && info->cchText > 0) {
    std::u16string text = TextOf(s, b);
    size_t n = std::min(text.size(), size_t(info->cchText - 1));
    std::memcpy(info->pszText, text.data(), n * sizeof(WCHAR));
    info->pszText[n] = 0;
  }
  (void)h;
  return i;
}

LRESULT SetInfo(HWND h, State &s, WPARAM w, const TBBUTTONINFOW *info) {
  int i = InfoIndex(s, w, info);
  if (i < 0) return FALSE;
  Button &b = s.buttons[size_t(i)];
  DWORD mask = info->dwMask;
  if (mask & TBIF_COMMAND) b.command = info->idCommand;
  if (mask & TBIF_IMAGE) b.image = info->iImage;
  if (mask & TBIF_STATE) b.state = info->fsState;
  if (mask & TBIF_STYLE) b.style = info->fsStyle;
  if (mask & TBIF_LPARAM) b.data = info->lParam;
  if (mask & TBIF_SIZE) b.width = info->cx;
  if (mask & TBIF_TEXT) {
    b.text = info->pszText ? std::u16string(info->pszText) : std::u16string();
    // Set even for an empty text, so that GetButton hands out this string and no longer the pool
    // index.
    b.ownText = true;
  }
  Relayout(h, s);
  return TRUE;
}

HIMAGELIST EnsureImages(State &s) {
  if (s.images) return s.images;
  s.images = ImageList_Create(s.bitmap.cx, s.bitmap.cy, ILC_COLOR32 | ILC_MASK, 4, 4);
  // Marks the list as the toolbar's own, which SwapList and DestroyImages must destroy. After a
  // failed creation the flag stays false and the next call tries again.
  s.ownImages = s.images != nullptr;
  return s.images;
}

// Bitmap images given by handle (no module) or by resource; the classic light grey of
// toolbar bitmaps is their background.
LRESULT AddBitmap(HWND h, State &s, const TBADDBITMAP *add) {
  if (!add || add->hInst == HINST_COMMCTRL) return -1;
  HIMAGELIST list = EnsureImages(s);
  if (!list) return -1;
  HBITMAP bitmap = add->hInst ? LoadBitmapW(add->hInst, MAKEINTRESOURCEW(add->nID)) : reinterpret_cast<HBITMAP>(add->nID);
  if (!bitmap) return -1;
  // The count before adding is the index of the first new image: a strip 64 wide added to four
  // images 16 wide yields four more, and the answer is 4.
  int first = ImageList_GetImageCount(list);
  int result = ImageList_AddMasked(list, bitmap, RGB(192, 192, 192));
  // The image list keeps its own copy, so a bitmap loaded here is deleted here; one passed by
  // handle stays the caller's.
  if (add->hInst) DeleteObject(bitmap);
  if (result < 0) return -1;
  Relayout(h, s);
  return first;
}

}  // namespace

LRESULT SwapList(HWND h, State &s, HIMAGELIST *slot, LPARAM l) {
  HIMAGELIST old = *slot;
  // The toolbar's own list is destroyed and null is returned, since its handle is no longer valid.
  // A list the program supplied goes back to it undestroyed.
  if (slot == &s.images && s.ownImages) {
    ImageList_Destroy(old);
    old = nullptr;
    s.ownImages = false;
  }
  *slot = reinterpret_cast<HIMAGELIST>(l);
  int cx = 0, cy = 0;
  // Only the main list decides the image size; the other slots leave it alone.
  if (slot == &s.images && *slot && ImageList_GetIconSize(*slot, &cx, &cy)) s.bitmap = {cx, cy};
  Relayout(h, s);
  return reinterpret_cast<LRESULT>(old);
}

namespace {

LRESULT Move(HWND h, State &s, WPARAM from, LPARAM to) {
  if (from >= s.buttons.size() || static_cast<size_t>(to) >= s.buttons.size()) return FALSE;
  Button moved = s.buttons[from];
  s.buttons.erase(s.buttons.begin() + static_cast<std::ptrdiff_t>(from));
  // to is the position after the removal: moving 0 to 2 in A B C D gives B C A D. A negative to
  // turns into a huge size_t and is refused above.
  s.buttons.insert(s.buttons.begin() + to, moved);
  s.hot = -1;
  Relayout(h, s);
  return TRUE;
}

}  // namespace

void DestroyImages(State &s) {
  // A list supplied by the program is forgotten but not destroyed.
  if (s.ownImages) ImageList_Destroy(s.images);
  s.images = nullptr;
  s.ownImages = false;
}

LRESULT OnButtonStructSize(HWND, State &s, WPARAM w, LPARAM) {
  // Has to be set before buttons are added, because Insert reads the caller's records by this
  // size.
  s.structSize = static_cast<UINT>(w);
  return 0;
}

LRESULT OnAddButtons(HWND h, State &s, WPARAM w, LPARAM l) {
  return Insert(h, s, s.buttons.size(), w, reinterpret_cast<const BYTE *>(l));
}

LRESULT OnInsertButton(HWND h, State &s, WPARAM w, LPARAM l) {
  // A negative position appends; one past the end is cut back to the end by Insert.
  return Insert(h, s, static_cast<int>(w) < 0 ? s.buttons.size() : w, 1, reinterpret_cast<const BYTE *>(l));
}

LRESULT OnDeleteButton(HWND h, State &s, WPARAM w, LPARAM) { return Delete(h, s, w); }
LRESULT OnMoveButton(HWND h, State &s, WPARAM w, LPARAM l) { return Move(h, s, w, l); }
LRESULT OnGetButton(HWND, State &s, WPARAM w, LPARAM l) { return GetButton(s, w, reinterpret_cast<TBBUTTON *>(l)); }
LRESULT OnButtonCount(HWND, State &s, WPARAM, LPARAM) { return static_cast<LRESULT>(s.buttons.size()); }
LRESULT OnCommandToIndex(HWND, State &s, WPARAM w, LPARAM) { return IndexOfCommand(s, static_cast<int>(w)); }

LRESULT OnSetCmdId(HWND, State &s, WPARAM w, LPARAM l) {
  // w is a position here, not a command.
  if (w >= s.buttons.size()) return FALSE;
  s.buttons[w].command = static_cast<int>(l);
  return TRUE;
}

LRESULT OnSetState(HWND h, State &s, WPARAM w, LPARAM l) { return SetState(h, s, w, l); }

LRESULT OnGetState(HWND, State &s, WPARAM w, LPARAM) {
  Button *b = ByCommand(s, w);
  return b ? b->state : -1;
}

LRESULT OnChangeBitmap(HWND h, State &s, WPARAM w, LPARAM l) {
  Button *b = ByCommand(s, w);
  if (b) b->image = static_cast<int>(l), InvalidateRect(h, nullptr, TRUE);
  return b != nullptr;
}

LRESULT OnGetBitmap(HWND, State &s, WPARAM w, LPARAM) {
  Button *b = ByCommand(s, w);
  return b ? b->image : -1;
}

LRESULT OnAddString(HWND h, State &s, WPARAM w, LPARAM l) { return AddStrings(h, s, w, l); }
LRESULT OnGetButtonText(HWND, State &s, WPARAM w, LPARAM l) { return GetText(s, w, reinterpret_cast<LPWSTR>(l)); }

LRESULT OnGetButtonInfo(HWND h, State &s, WPARAM w, LPARAM l) {
  return GetInfo(h, s, w, reinterpret_cast<TBBUTTONINFOW *>(l));
}

LRESULT OnSetButtonInfo(HWND h, State &s, WPARAM w, LPARAM l) {
  return SetInfo(h, s, w, reinterpret_cast<const TBBUTTONINFOW *>(l));
}

LRESULT OnAddBitmap(HWND h, State &s, WPARAM, LPARAM l) {
  return AddBitmap(h, s, reinterpret_cast<const TBADDBITMAP *>(l));
}

}  // namespace qv::commctl::toolbar
