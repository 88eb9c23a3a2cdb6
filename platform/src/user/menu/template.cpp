// MENU and MENUEX templates into menus: LoadMenuW, LoadMenuIndirectW.
#include <cstring>
#include <limits>

#include "user/menu/menu.h"
#include <win32/error.h>

using namespace qv::user;

namespace {

// Builds a live menu from the bytes of a menu template. Both entry points end in Load, which
// checks the header and picks one of two recursive item readers by its version. They share one
// Reader whose position only their reads move, so fields must be read in template order. A submenu
// is filled before it is attached to its parent, and until then the level that created it must
// destroy it on failure.
constexpr int kMaxDepth = 32;
constexpr WORD kExPopup = 0x01, kExLast = 0x80;

// Reads a template whose bytes are [base, base + size); every read is checked.
class Reader {
 public:
  Reader(const BYTE *base, size_t size) : base_(base), size_(size) {}
  bool Word(WORD &v) { return Raw(&v, sizeof v); }
  bool Dword(DWORD &v) { return Raw(&v, sizeof v); }
  bool Text(std::u16string &out) {
    out.clear();
    for (;;) {
      WORD c;
      if (!Word(c)) return false;
      if (!c) return true;
      out.push_back(static_cast<char16_t>(c));
    }
  }
  // Rounds the position up to a multiple of 4 counted from the template's start: 26 becomes 28, 28
  // stays.
  bool Align4() {
    size_t to = (at_ + 3) & ~size_t{3};
    if (to > size_) return false;
    at_ = to;
    return true;
  }
  bool Seek(size_t to) {
    if (to > size_) return false;
    at_ = to;
    return true;
  }

 private:
  // Since at_ never exceeds size_, the subtraction cannot wrap, as at_ + n could. A failed read
  // leaves the position unchanged.
  bool Raw(void *out, size_t n) {
    if (n > size_ - at_) return false;
    std::memcpy(out, base_ + at_, n);
    at_ += n;
    return true;
  }
  const BYTE *base_;
  size_t size_, at_ = 0;
};

// Items of a MENU template level, up to the one with MF_END.
bool ReadItems(Reader &r, HMENU into, int depth) {
  // Nesting comes from the template, so this bounds the recursion: depths 0 to 32 pass.
  if (depth > kMaxDepth) return false;
  for (;;) {
    WORD option = 0, id = 0;
    std::u16string text;
    if (!r.Word(option)) return false;
    bool popup = option & MF_POPUP;
    // A popup entry has no id word; reading one would swallow the start of its text.
    if (!popup && !r.Word(id)) return false;
    if (!r.Text(text)) return false;
    // MF_END has the same value as MF_HILITE, so leaving it in would highlight the last item.
    UINT flags = option & ~(MF_END | MF_POPUP);
    UINT_PTR item = id;
    if (popup) {
      HMENU sub = CreatePopupMenu();
      if (!sub) return false;
      if (!ReadItems(r, sub, depth + 1) || !AppendMenuW(into, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), text.c_str())) {
        DestroyMenu(sub);
        return false;
      }
    } else {
      // rc writes MENUITEM SEPARATOR as an empty item without a command.
      if (text.empty() && !id) flags |= MF_SEPARATOR;
      if (!AppendMenuW(into, flags, item, (flags & MF_SEPARATOR) ? nullptr : text.c_str())) return false;
    }
    if (option & MF_END) return true;
  }
}

// Items of a MENUEX level, each on a DWORD boundary, up to the one flagged last.
bool ReadItemsEx(Reader &r, HMENU into, int depth) {
  if (depth > kMaxDepth) return false;
  for (;;) {
    DWORD type = 0, state = 0, id = 0, helpId = 0;
    WORD info = 0;
    std::u16string text;
    // Texts vary in length, so each item realigns first: one starting at 8 with a one-letter text
    // takes 14 + 4 bytes, ends at 26, and the next starts at 28.
    if (!r.Align4() || !r.Dword(type) || !r.Dword(state) || !r.Dword(id) || !r.Word(info) || !r.Text(text))
      return false;
    MENUITEMINFOW mii{};
    mii.cbSize = sizeof mii;
    mii.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID;
    mii.fType = type;
    mii.fState = state;
    mii.wID = id;
    if (!text.empty() && !(type & (MFT_SEPARATOR | MFT_BITMAP | MFT_OWNERDRAW))) {
      mii.fMask |= MIIM_STRING;
      mii.dwTypeData = text.data();
    }
    HMENU sub = nullptr;
    if (info & kExPopup) {
      // Only popups carry a help id, aligned again after the text.
      if (!r.Align4() || !r.Dword(helpId) || !(sub = CreatePopupMenu())) return false;
      MENUINFO mi{sizeof mi, MIM_HELPID, 0, 0, nullptr, helpId, 0};
      SetMenuInfo(sub, &mi);
      mii.fMask |= MIIM_SUBMENU;
      mii.hSubMenu = sub;
      if (!ReadItemsEx(r, sub, depth + 1)) {
        DestroyMenu(sub);
        return false;
      }
    }
    // Position -1 appends. The item's text points into this pass's local string, so the insertion
    // must happen before the pass ends.
    if (!InsertMenuItemW(into, static_cast<UINT>(-1), TRUE, &mii)) {
      if (sub) DestroyMenu(sub);
      return false;
    }
    if (info & kExLast) return true;
  }
}

HMENU Load(const BYTE *bytes, size_t size) {
  Reader r(bytes, size);
  WORD version = 0, offset = 0;
  // The offset counts from the end of the 4-byte header: 4 puts the first item at byte 8.
  if (!r.Word(version) || !r.Word(offset) || version > 1 || !r.Seek(4 + size_t{offset})) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  HMENU m = CreateMenu();
  if (!m) return nullptr;
  bool ok = version == 0 ? ReadItems(r, m, 0) : ReadItemsEx(r, m, 0);
  if (!ok) {
    DestroyMenu(m);
    // Set after DestroyMenu, so the cleanup cannot replace the error.
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return m;
}

}  // namespace

HMENU LoadMenuIndirectW(const MENUTEMPLATEW *menuTemplate) {
  if (!menuTemplate) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Memory templates come without a size: the caller vouches for their ends.
  return Load(static_cast<const BYTE *>(menuTemplate), std::numeric_limits<size_t>::max() / 2);
}

HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name) {
  HRSRC found = FindResourceW(instance, name, RT_MENU);
  if (!found) return nullptr;
  HGLOBAL data = LoadResource(instance, found);
  const void *bytes = data ? LockResource(data) : nullptr;
  if (!bytes) return nullptr;
  // The resource's own size bounds the reader, so a truncated template fails to load.
  return Load(static_cast<const BYTE *>(bytes), SizeofResource(instance, found));
}
