// Command state: vEx and CmdUI for controls, menu items and toolbar buttons, and the walks.
#include "windows/cmdui.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

const WCHAR kEmpty[] = u"";

// Narrows the LRESULT to int, so it suits counts, indexes and check states; an error answer of -1
// stays -1 and callers test for it by sign.
int SendInt(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return static_cast<int>(SendMessageW(window, message, wParam, lParam));
}

bool IsSeparatorAt(HMENU menu, int position) {
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_FTYPE;
  return GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info) && (info.fType & MFT_SEPARATOR);
}

// The comparison covers 16 units including the terminator, so a longer class name that merely
// begins this way does not match. The zeroed buffer makes a failed GetClassNameW answer false.
bool IsToolbar(HWND window) {
  WCHAR name[32] = {};
  GetClassNameW(window, name, 32);
  return std::memcmp(name, u"ToolbarWindow32", sizeof(u"ToolbarWindow32")) == 0;
}

}  // namespace

// The codes are used as bare numbers by the CmdUI methods below: 2 button, 3 list box, 4 combo
// box, 5 edit, 6 up-down, 7 hot key. A null window or a class outside the table gives 0, which the
// callers treat as "some other window", so a new entry changes which default branch a window
// reaches.
int GetControlKind(HWND window) {
  static const struct {
    const WCHAR *name;
    int code;
  } kClasses[] = {{u"#32770", 1},          {u"BUTTON", 2},          {u"LISTBOX", 3}, {u"COMBOBOX", 4},
                  {u"EDIT", 5},            {u"msctls_updown32", 6}, {u"msctls_hotkey32", 7},
                  {u"RichEdit20W", CONTROL_RICHEDIT}};
  WCHAR name[32] = {};
  if (!window || !GetClassNameW(window, name, 32)) return 0;
  for (const auto &entry : kClasses)
    if (lstrcmpiW(name, entry.name) == 0) return entry.code;
  return 0;
}

// ---- vEx: records only ----

UINT vEx::GetId() { return 0; }
// Returns the previous state, whereas SetDefault returns the new one and Show returns 1 whatever
// it did.
int vEx::Enable(int on) {
  int old = (flags & CMDUI_ENABLED) ? 1 : 0;
  flags = on ? flags | CMDUI_ENABLED : flags & ~CMDUI_ENABLED;
  return old;
}
int vEx::SetDefault(int on) {
  flags = on ? flags | CMDUI_DEFAULT : flags & ~CMDUI_DEFAULT;
  return (flags & CMDUI_DEFAULT) ? 1 : 0;
}
int vEx::Show(int on) {
  flags = on ? flags | CMDUI_SHOWN : flags & ~CMDUI_SHOWN;
  return 1;
}
void vEx::PutText(const WCHAR *) {}
const WCHAR *vEx::GetText() { return kEmpty; }
void vEx::SetText(const WCHAR *) {}
int vEx::GetValue() { return 0; }
void vEx::SetValue(int) {}
void vEx::SetRange(int, int) {}
int vEx::GetCheck() { return (flags & CMDUI_CHECKED) ? 1 : 0; }
void vEx::SetCheck(int check) { flags = check ? flags | CMDUI_CHECKED : flags & ~CMDUI_CHECKED; }
int vEx::GetRadio() { return 0; }
void vEx::SetRadio(int) {}
const WCHAR *vEx::Reserved15() { return kEmpty; }
void vEx::SetList(int, const WCHAR *) {}
int vEx::GetCount() { return 0; }
void vEx::Truncate(int) {}

// ---- the toolbar's records ----

int CToolbarState::Enable(int on) {
  int old = (state & TBSTATE_ENABLED) ? 1 : 0;
  state = static_cast<BYTE>(on ? state | TBSTATE_ENABLED : state & ~TBSTATE_ENABLED);
  // Set by the call itself, even when the state byte comes out the same.
  changed = true;
  return old;
}

int CToolbarState::Show(int on) {
  state = static_cast<BYTE>(on ? state & ~TBSTATE_HIDDEN : state | TBSTATE_HIDDEN);
  changed = true;
  return on ? 1 : 0;
}

void CToolbarState::SetCheck(int check) {
  state = static_cast<BYTE>(check ? state | TBSTATE_CHECKED : state & ~TBSTATE_CHECKED);
  changed = true;
}

void CTipText::PutText(const WCHAR *given) { lstrcpynW(text, given ? given : u"", kRoom); }

// Fills the text only while it is empty, so the first non-empty text wins; PutText overwrites in
// any case.
void CTipText::SetText(const WCHAR *given) {
  if (text[0] == 0) PutText(given);
}

// ---- CmdUI ----

CmdUI::CmdUI(int kind, HWND target, HWND owner, DWORD initialFlags) : hwnd(target), owner(owner), kind(kind) {
  // Assigned in the body because flags belongs to the base class and cannot stand in this
  // initializer list.
  flags = initialFlags;
}

// Frees the buffer that GetText hands out, so a pointer from GetText must not outlive the record.
CmdUI::~CmdUI() { std::free(text); }

// Size counts WCHARs, not bytes. The buffer grows but does not shrink, and growing may move it, so
// a pointer from an earlier call is stale after the next one.
WCHAR *CmdUI::Room(UINT size) {
  if (size > capacity) {
    text = static_cast<WCHAR *>(ContainerRealloc(text, size, sizeof(WCHAR)));
    capacity = size;
  }
  return text;
}

// The command message carries 0xFFFF in the high word and the id in the low word: id 0x0101 is
// sent as 0xFFFF0101. An id above 0xFFFF would disturb the high word. SendMessageW returns after
// the window has answered, so callers can read result straight afterwards and may keep the record
// on the stack.
void CmdUI::Query(HWND answering) {
  if (answering) SendMessageW(answering, CmdUIMessage(), 0xFFFF0000u + id, reinterpret_cast<LPARAM>(this));
}

// Must run before the control is disabled or hidden: a window that keeps the focus in that state
// swallows the keyboard input of the dialog. The focus goes to the previous tab stop of the owner,
// or to no window without a live owner.
void CmdUI::MoveFocusAway() {
  if (GetFocus() != hwnd) return;
  SetFocus(owner && IsWindow(owner) ? GetNextDlgTabItem(owner, hwnd, TRUE) : nullptr);
}

UINT CmdUI::GetId() { return id; }

int CmdUI::Enable(int on) {
  Handled();
  // Not taken back by a later Enable(0): the walks use one record for many items and read this bit
  // at the end as "at least one was enabled".
  if (on) result |= CMDUI_ANYENABLED;
  int old = vEx::Enable(on);
  switch (kind) {
    case CMDUI_CONTROL:
      if (!on) MoveFocusAway();
      EnableWindow(hwnd, on ? TRUE : FALSE);
      break;
    case CMDUI_MENUITEM:
      // Keeps the record's copy in step with the real item; UpdateMenuItems compares it with the
      // state read before the query to count changes and to see whether the item is greyed.
      menuState = on ? menuState & ~MFS_GRAYED : menuState | MFS_GRAYED;
      EnableMenuItem(Menu(), id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
      break;
    case CMDUI_TOOLBUTTON:
      SendMessageW(hwnd, TB_ENABLEBUTTON, id, MAKELONG(on ? 1 : 0, 0));
      break;
  }
  return old;
}

int CmdUI::SetDefault(int on) {
  Handled();
  switch (kind) {
    case CMDUI_CONTROL: {
      if (GetControlKind(hwnd) != 2) return 0;
      vEx::SetDefault(on);
      if (on) {
        // Two steps are needed: the dialog must learn which id the Enter key presses, and the
        // button must be drawn as the default one. Clearing the default on a control changes only
        // the record's flag.
        SendMessageW(GetParent(hwnd), DM_SETDEFID, id, 0);
        LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
        // The button type is a number in the low style bits, not a set of flags, so the old type
        // has to be masked out before the new one is put in.
        SendMessageW(hwnd, BM_SETSTYLE, static_cast<WPARAM>((style & ~BS_TYPEMASK) | BS_DEFPUSHBUTTON), TRUE);
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
      }
      return (flags & CMDUI_DEFAULT) ? 1 : 0;
    }
    case CMDUI_MENUITEM:
      vEx::SetDefault(on);
      return on ? SetMenuDefaultItem(Menu(), id, FALSE) : 0;
    default:
      return 0;
  }
}

// Hiding a control is reversible, but hiding a menu item or toolbar button deletes it, and a later
// Show(1) does not bring it back. The control branch does not mark the command as handled.
int CmdUI::Show(int on) {
  switch (kind) {
    case CMDUI_CONTROL:
      if (!on) MoveFocusAway();
      ShowWindow(hwnd, on ? SW_SHOWNA : SW_HIDE);
      return 1;
    case CMDUI_MENUITEM:
      Handled();
      if (!on) DeleteMenuItem();
      return 1;
    case CMDUI_TOOLBUTTON:
      Handled();
      if (!on) {
        TBBUTTONINFOW info{};
        info.cbSize = sizeof info;
        // With an empty mask nothing is filled in; the call serves only to turn the command id
        // into the index that TB_DELETEBUTTON wants, negative when there is no such button.
        int index = SendInt(hwnd, TB_GETBUTTONINFOW, id, reinterpret_cast<LPARAM>(&info));
        if (index >= 0) SendMessageW(hwnd, TB_DELETEBUTTON, static_cast<WPARAM>(index), 0);
      }
      return 1;
    default:
      Handled();
      return 0;
  }
}

// The item goes with a neighbouring separator, so that no two separators meet and none
// is left at the end.
void CmdUI::DeleteMenuItem() {
  HMENU menu = Menu();
  int count = GetMenuItemCount(menu), position = -1;
  for (int i = 0; i < count; ++i)
    if (GetMenuItemID(menu, i) == id) {
      position = i;
      break;
    }
  if (position >= 0) {
    bool previousSeparator = position > 0 && IsSeparatorAt(menu, position - 1);
    if (position + 1 < count && IsSeparatorAt(menu, position + 1)) {
      // In "A, sep, item, sep, B" the second separator goes, leaving "A, sep, B"; in "item, sep,
      // A" the separator would otherwise become the first entry.
      if (position == 0 || previousSeparator) DeleteMenu(menu, static_cast<UINT>(position + 1), MF_BYPOSITION);
    } else if (position + 1 == count && previousSeparator) {
      DeleteMenu(menu, static_cast<UINT>(position - 1), MF_BYPOSITION);
    }
  }
  // Deleted by id because removing the separator before it has already moved the item down by one
  // position.
  DeleteMenu(menu, id, MF_BYCOMMAND);
  result |= CMDUI_DELETED;
}

// The result for a control, menu item or button with text lies in the record's own buffer and is
// overwritten by the next GetText, so copy it to keep it.
const WCHAR *CmdUI::GetText() {
  switch (kind) {
    case CMDUI_CONTROL: {
      if (GetControlKind(hwnd) == CONTROL_RICHEDIT) return StreamRichText();
      // A result close to the buffer size may be a cut text, so the read is repeated with more
      // room: 251 characters are accepted at size 256, 252 lead to a second read at size 512.
      for (UINT size = 256;; size += 256) {
        int length = GetWindowTextW(hwnd, Room(size), static_cast<int>(size));
        if (length < 0) length = 0;
        if (UINT(length) < size - 4) {
          text[length] = 0;
          return text;
        }
      }
    }
    case CMDUI_MENUITEM: {
      Handled();
      for (UINT size = 256;; size += 256) {
        // A length of size - 1 cannot be told from a cut string, so 255 characters at size 256 are
        // read again at 512.
        int length = GetMenuStringW(Menu(), id, Room(size), static_cast<int>(size), MF_BYCOMMAND);
        if (length <= 0) {
          text[0] = 0;
          return text;
        }
        if (UINT(length) < size - 1) return text;
      }
    }
    case CMDUI_TOOLBUTTON: {
      Handled();
      // The message has no parameter for the buffer size, so the length is asked first and the
      // room made large enough before the text is fetched. A length of 255 already takes 512
      // units, leaving space for the terminator.
      int length = SendInt(hwnd, TB_GETBUTTONTEXTW, id, 0);
      if (length < 0) {
        Room(256)[0] = 0;
        return text;
      }
      UINT size = 256;
      while (UINT(length) >= size - 1) size += 256;
      WCHAR *room = Room(size);
      room[0] = 0;
      if (SendInt(hwnd, TB_GETBUTTONTEXTW, id, reinterpret_cast<LPARAM>(room)) < 0) room[0] = 0;
      room[size - 1] = 0;
      return room;
    }
    default:
      Handled();
      return kEmpty;
  }
}

void CmdUI::SetText(const WCHAR *newText) {
  Handled();
  if (!newText) newText = kEmpty;
  if (kind == CMDUI_CONTROL) {
    // Writing an unchanged text would redraw the control and can send EN_CHANGE, which may start
    // another update. GetText refills the record's buffer here, so newText must not point into it.
    if (std::u16string_view(GetText()) == std::u16string_view(newText)) return;
    int control = GetControlKind(hwnd);
    // Setting the text resets the selection and would throw the caret back while the user types.
    // Windows that are not plain edits are recognised by their dialog code as understanding
    // EM_SETSEL.
    bool keepSelection = control == 5 || (SendInt(hwnd, WM_GETDLGCODE) & DLGC_HASSETSEL);
    DWORD start = 0, end = 0;
    if (keepSelection) SendMessageW(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    SetWindowTextW(hwnd, newText);
    if (keepSelection) SendMessageW(hwnd, EM_SETSEL, start, end);
    if (control == 4) {
      // Setting the text does not choose a list entry, so the matching one is selected separately;
      // the start index -1 searches the whole list. Without a match the selection is left alone.
      int index = SendInt(hwnd, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(newText));
      if (index >= 0) SendMessageW(hwnd, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
  } else if (kind == CMDUI_MENUITEM) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE;
    if (!GetMenuItemInfoW(Menu(), id, FALSE, &info)) return;
    if (info.fType & (MFT_SEPARATOR | MFT_OWNERDRAW | MFT_BITMAP)) return;
    // The mask is narrowed to the string so that the item's type, state and id are not written.
    info.fMask = MIIM_STRING;
    info.dwTypeData = const_cast<WCHAR *>(newText);
    SetMenuItemInfoW(Menu(), id, FALSE, &info);
  }
}

int CmdUI::GetValue() {
  Handled();
  if (kind != CMDUI_CONTROL) return 0;
  switch (GetControlKind(hwnd)) {
    case 2: return SendInt(hwnd, BM_GETCHECK);
    case 3: return SendInt(hwnd, LB_GETCURSEL);
    case 4: return SendInt(hwnd, CB_GETCURSEL);
    case 7: return SendInt(hwnd, HKM_GETHOTKEY);
    // Other controls hold the number as text: "12 pt" reads as 12, and an empty or non-numeric
    // text as 0.
    default: {
      WCHAR digits[32] = {};
      GetWindowTextW(hwnd, digits, 32);
      return static_cast<int>(wcstol(digits, nullptr, 10));
    }
  }
}

void CmdUI::SetValue(int value) {
  Handled();
  if (kind == CMDUI_TOOLBUTTON) {
    SetCheck(value);
    return;
  }
  if (kind != CMDUI_CONTROL) return;
  switch (GetControlKind(hwnd)) {
    case 2: SendMessageW(hwnd, BM_SETCHECK, static_cast<WPARAM>(value), 0); break;
    case 3: SendMessageW(hwnd, LB_SETCURSEL, static_cast<WPARAM>(value), 0); break;
    case 4: SendMessageW(hwnd, CB_SETCURSEL, static_cast<WPARAM>(value), 0); break;
    case 7: SendMessageW(hwnd, HKM_SETHOTKEY, static_cast<WPARAM>(value), 0); break;
    default: {
      WCHAR digits[16];
      // The longest int, -2147483648, takes 11 characters and the terminator, so 16 units suffice.
      // Going through SetText keeps the selection and skips an unchanged number.
      swprintf(digits, 16, u"%d", value);
      SetText(digits);
    }
  }
}

// Does nothing when the record reads from the controls, since a range is only ever written.
void CmdUI::SetRange(int minimum, int maximum) {
  Handled();
  if (kind != CMDUI_CONTROL || !(flags & CMDUI_WRITE)) return;
  int control = GetControlKind(hwnd);
  if (control == 5) {
    // An edit's range belongs to its up-down control, which has to follow it directly in the
    // sibling order. A missing sibling gives kind 0 and nothing is sent.
    HWND next = GetWindow(hwnd, GW_HWNDNEXT);
    if (GetControlKind(next) == 6) SendMessageW(next, UDM_SETRANGE32, static_cast<WPARAM>(minimum), maximum);
    return;
  }
  if (control == 6) {
    SendMessageW(hwnd, UDM_SETRANGE32, static_cast<WPARAM>(minimum), maximum);
    return;
  }
  // Buttons, lists and hot keys have no range. What remains is treated as a scroll bar: the
  // window's own vertical or horizontal one by its style, else the window itself as the bar.
  if (control >= 2 && control <= 7) return;
  LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
  int bar = (style & WS_VSCROLL) ? SB_VERT : (style & WS_HSCROLL) ? SB_HORZ : SB_CTL;
  SetScrollRange(hwnd, bar, minimum, maximum, TRUE);
}

// Reading a control's check leaves the handled bit alone, so looking at the state does not by
// itself claim the command.
int CmdUI::GetCheck() {
  switch (kind) {
    case CMDUI_CONTROL: return SendInt(hwnd, BM_GETCHECK);
    case CMDUI_TOOLBUTTON: Handled(); return SendInt(hwnd, TB_ISBUTTONCHECKED, id);
    default: Handled(); return 0;
  }
}

void CmdUI::SetCheck(int check) {
  Handled();
  vEx::SetCheck(check);
  switch (kind) {
    case CMDUI_CONTROL:
      // The value is passed on as given, so 2 reaches a three-state button as the third state;
      // menu items and toolbar buttons know only on and off.
      SendMessageW(hwnd, BM_SETCHECK, static_cast<WPARAM>(check), 0);
      break;
    case CMDUI_MENUITEM:
      // Null bitmaps bring back the system's own check mark, in case the item had pictures of its
      // own.
      SetMenuItemBitmaps(Menu(), id, MF_BYCOMMAND, nullptr, nullptr);
      CheckMenuItem(Menu(), id, MF_BYCOMMAND | (check ? MF_CHECKED : MF_UNCHECKED));
      menuState = check ? menuState | MFS_CHECKED : menuState & ~MFS_CHECKED;
      break;
    case CMDUI_TOOLBUTTON:
      SendMessageW(hwnd, TB_CHECKBUTTON, id, MAKELONG(check ? 1 : 0, 0));
      break;
  }
}

int CmdUI::GetRadio() {
  if (kind == CMDUI_CONTROL) return SendInt(hwnd, BM_GETCHECK);
  Handled();
  return 0;
}

void CmdUI::SetRadio(int on) {
  Handled();
  switch (kind) {
    case CMDUI_CONTROL:
      SendMessageW(hwnd, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
      break;
    case CMDUI_MENUITEM:
      // The range is the single item id. To switch it off, id + 1 is named as the chosen one: for
      // id 100 the range is 100 to 100 and the choice 101, so no item in the range gets the
      // bullet.
      CheckMenuRadioItem(Menu(), id, id, on ? id : id + 1, MF_BYCOMMAND);
      menuState = 0;
      break;
    case CMDUI_TOOLBUTTON:
      SendMessageW(hwnd, TB_CHECKBUTTON, id, MAKELONG(on ? 1 : 0, 0));
      break;
  }
}

// Replaces the entry at index, or pads the list with empty entries up to it. Index 3 in a list of
// one appends two empty entries and then inserts at 3; index 1 in a list of three deletes entry 1
// and inserts the new one there, keeping the count.
void CmdUI::SetList(int index, const WCHAR *item) {
  if (kind != CMDUI_CONTROL || index < 0) return;
  int control = GetControlKind(hwnd);
  if (control != 3 && control != 4) return;
  UINT insert = control == 3 ? LB_INSERTSTRING : CB_INSERTSTRING;
  UINT remove = control == 3 ? LB_DELETESTRING : CB_DELETESTRING;
  int count = GetCount();
  while (count >= 0 && count < index) {
    SendMessageW(hwnd, insert, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(kEmpty));
    int grown = GetCount();
    // Without this check a box that refuses the insertion would keep the loop running for ever.
    if (grown <= count) return;  // the box takes no more items
    count = grown;
  }
  if (count > index) SendMessageW(hwnd, remove, static_cast<WPARAM>(index), 0);
  SendMessageW(hwnd, insert, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item ? item : kEmpty));
}

int CmdUI::GetCount() {
  if (kind != CMDUI_CONTROL) return 0;
  switch (GetControlKind(hwnd)) {
    case 3: return SendInt(hwnd, LB_GETCOUNT);
    case 4: return SendInt(hwnd, CB_GETCOUNT);
    default: return 0;
  }
}

void CmdUI::Truncate(int count) {
  if (kind != CMDUI_CONTROL || count < 0) return;
  int control = GetControlKind(hwnd);
  if (control != 3 && control != 4) return;
  UINT remove = control == 3 ? LB_DELETESTRING : CB_DELETESTRING;
  // The delete message answers with the number of entries left. For count 2 and five entries it
  // answers 4, 3, 2 and the loop ends; with two or fewer entries the index is missing and the
  // error -1 ends it at once.
  while (SendInt(hwnd, remove, static_cast<WPARAM>(count)) > count) {
  }
}

void CmdUI::ExchangeValue(int *value) {
  if (!value) return;
  if (flags & CMDUI_WRITE)
    SetValue(*value);
  else
    *value = GetValue();
}

int CmdUI::GetSelection() {
  if (kind != CMDUI_CONTROL) return 0;
  int control = GetControlKind(hwnd);
  if (control >= 2 && control <= 4) {
    // GetValue marks the command as handled; the saved bit is put back so that asking for the
    // selection has no such effect.
    DWORD keep = result & CMDUI_HANDLED;
    int value = GetValue();
    result = (result & ~CMDUI_HANDLED) | keep;
    return value;
  }
  if (control == 5) {
    DWORD start = 0, end = 0;
    SendMessageW(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // Start in the low word, end in the high word: 3 to 7 gives 0x00070003. SetSelection unpacks
    // the same form, and positions above 65535 do not fit.
    return static_cast<int>(MAKELONG(start, end));
  }
  return 0;
}

void CmdUI::SetSelection(int selection) {
  Handled();
  if (kind == CMDUI_TOOLBUTTON) {
    SendMessageW(hwnd, TB_CHECKBUTTON, id, MAKELONG(selection ? 1 : 0, 0));
    return;
  }
  if (kind != CMDUI_CONTROL) return;
  int control = GetControlKind(hwnd);
  if (control == 5)
    SendMessageW(hwnd, EM_SETSEL, LOWORD(selection), HIWORD(selection));
  else if (control >= 2 && control <= 4)
    SetValue(selection);
}

int CmdUI::Reserved22() { return 0; }

void CmdUI::SetFontOrDefault(HFONT font) {
  Handled();
  if (kind == CMDUI_CONTROL) {
    // A null font means the owner's font, so the control matches the window it sits in.
    if (!font && owner && IsWindow(owner)) font = reinterpret_cast<HFONT>(SendMessageW(owner, WM_GETFONT, 0, 0));
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  } else if (kind == CMDUI_MENUITEM) {
    // For a menu item the font is not used: the item becomes the menu's default item, which the
    // system shows in bold.
    SetMenuDefaultItem(Menu(), id, FALSE);
  }
}

// The array holds the terminator as an element, so an empty text is read as one element. When
// writing, a filled array must end in a terminator, while an array without elements stands for the
// empty text.
void CmdUI::ExchangeText(tArr<WCHAR> &value) {
  if (flags & CMDUI_WRITE) {
    SetText(value.Count() ? value.Items() : kEmpty);
    return;
  }
  const WCHAR *current = GetText();
  size_t length = std::u16string_view(current).size();
  value.SetSize(static_cast<UINT>(length + 1));
  std::memcpy(value.Items(), current, (length + 1) * sizeof(WCHAR));
}

// ---- walks ----

bool CmdUI::UpdateToolbar(HWND answering, HWND toolbar, DWORD direction) {
  // One record serves the whole toolbar: the "any enabled" bit gathers over the buttons, while the
  // handled bit is cleared before each of them.
  CmdUI record(CMDUI_TOOLBUTTON, toolbar, toolbar, direction & CMDUI_WRITE);
  int count = SendInt(toolbar, TB_BUTTONCOUNT);
  for (int i = 0; i < count; ++i) {
    TBBUTTON button{};
    if (!SendMessageW(toolbar, TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&button))) continue;
    record.result &= ~CMDUI_HANDLED;
    if (button.idCommand) {
      record.id = static_cast<UINT>(button.idCommand);
      record.Query(answering);
    }
    // A button that nobody answered for counts with the state it already has.
    if (!(record.result & CMDUI_HANDLED) && (button.fsState & TBSTATE_ENABLED)) record.result |= CMDUI_ANYENABLED;
  }
  return (record.result & CMDUI_ANYENABLED) != 0;
}

bool UpdateMenuItems(HWND answering, HMENU menu, int *changed) {
  // The menu handle travels in the record's window field. The owner is the answering window.
  CmdUI record(CMDUI_MENUITEM, reinterpret_cast<HWND>(menu), answering, CMDUI_WRITE | CMDUI_SHOWN);
  int count = GetMenuItemCount(menu);
  if (count <= 0) return false;
  for (int position = 0; position < count; ++position) {
    WCHAR name[256];
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_TYPE | MIIM_DATA;
    info.dwTypeData = name;
    info.cch = 256;
    if (!GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info)) continue;
    if (info.fType & (MFT_SEPARATOR | MFT_OWNERDRAW | MFT_BITMAP)) continue;
    record.result &= ~CMDUI_HANDLED;
    record.id = info.wID;
    record.menuState = info.fState;
    if (info.hSubMenu) {
      bool enabled = UpdateMenuItems(answering, info.hSubMenu, changed);
      if (GetMenuItemCount(info.hSubMenu) <= 0) {
        // An emptied submenu goes as a whole. Stepping back makes the loop's increment land on the
        // entry that moved into its place: after deleting position 2, the next round looks at 2
        // again.
        DeleteMenu(menu, static_cast<UINT>(position), MF_BYPOSITION);
        --position;
        --count;
        continue;
      }
      if (enabled) record.result |= CMDUI_ANYENABLED;
      EnableMenuItem(menu, static_cast<UINT>(position), MF_BYPOSITION | (enabled ? MF_ENABLED : MF_GRAYED));
      record.menuState = enabled ? record.menuState & ~MFS_GRAYED : record.menuState | MFS_GRAYED;
    } else {
      // The answer may delete or insert items, so position and count follow the difference. In "A,
      // sep, X" at position 2, hiding X also removes the separator: the difference is -2 and the
      // walk ends with A. Two items added at position 1 move it on to 3, so the new ones are not
      // asked about.
      int before = GetMenuItemCount(menu);
      record.Query(answering);
      int moved = GetMenuItemCount(menu) - before;
      position += moved;
      count += moved;
    }
    if (!(record.menuState & MFS_GRAYED)) record.result |= CMDUI_ANYENABLED;
    // Counts items whose state differs from the one read before the query, summed over all
    // submenus through the shared counter.
    if (changed && record.menuState != info.fState) ++*changed;
  }
  return (record.result & CMDUI_ANYENABLED) != 0;
}

// A pre-visit that answers false skips the window's children and its post-visit, not its siblings.
// The next sibling is read after the visit, so a callback must not destroy the window it is given.
void WalkWindowTreeCallbacks(HWND root, PFN_WINDOWVISIT pre, PFN_WINDOWVISIT post, void *data) {
  if (!root) return;
  if (pre && !pre(root, data)) return;
  for (HWND child = GetWindow(root, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    WalkWindowTreeCallbacks(child, pre, post, data);
  if (post) post(root, data);
}

namespace {

struct CommandWalk {
  CmdUI *record;
  HWND root;
  DWORD direction;
};

bool VisitCommandWindow(HWND window, void *data) {
  auto *walk = static_cast<CommandWalk *>(data);
  if (window == walk->root) return true;
  // Compares the full id, and the walk goes on after a match, so several controls with the same id
  // are each asked about.
  if (static_cast<UINT>(GetDlgCtrlID(window)) == walk->record->id) {
    walk->record->hwnd = window;
    walk->record->owner = GetParent(window);
    walk->record->Query(walk->root);
  }
  // A toolbar's buttons are no windows and cannot match above; all its commands are updated, not
  // just the wanted id.
  if (IsToolbar(window)) CmdUI::UpdateToolbar(walk->root, window, walk->direction);
  return true;
}

}  // namespace

bool UpdateCommandCmdUI(HWND root, UINT id, DWORD direction) {
  if (!root || !id) return false;
  CmdUI record(CMDUI_CONTROL, nullptr, root, direction & CMDUI_WRITE);
  record.id = id;
  CommandWalk walk{&record, root, direction};
  WalkWindowTreeCallbacks(root, &VisitCommandWindow, nullptr, &walk);
  // The handled bit is not cleared between matches, so one answered control is enough. Toolbar
  // answers do not count, as UpdateToolbar uses a record of its own.
  return (record.result & CMDUI_HANDLED) != 0;
}

// ---- vUIwnd ----

bool vUIwnd::IsOwnControl(HWND window, DWORD) {
  if (!window || IsExcludedFromCmdUI(window)) return false;
  // A window made without an instance names no other module: the module's own helpers
  // (in-place editors, toolbars) are made that way.
  auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE));
  return !instance || instance == bWnd::Instance();
}

int vUIwnd::UpdateMenuCmdUI(HWND answering, HMENU menu, int *changed) {
  // Bit 0 marks a running update and is shared with both UpdateCmdUI methods. A handler that asks
  // for an update while being queried returns at once instead of recursing; the bit must be
  // cleared again on every way out.
  if (uiFlags & 1) return 0;
  uiFlags |= 1;
  int any = UpdateMenuItems(answering, menu, changed) ? 1 : 0;
  uiFlags &= ~1u;
  return any;
}

void vUIwnd::UpdateCmdUIChildren(HWND answering, HWND parent, DWORD direction) {
  UpdateCmdUIChildren(answering, parent, nullptr, direction);
}

void vUIwnd::UpdateCmdUIChildren(HWND answering, HWND parent, HWND skip, DWORD direction) {
  if (!IsOwnControl(parent, direction)) return;
  CmdUI record(CMDUI_CONTROL, nullptr, parent, direction & CMDUI_WRITE);
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    // Another module's window is neither asked about nor walked: its controls are its own.
    if (child == skip || !IsOwnControl(child, direction)) continue;
    // Only the low word is kept, to fit the command message: a static's id of -1 becomes 0xFFFF
    // and is still asked about, while id 0 is not.
    UINT id = static_cast<UINT>(GetDlgCtrlID(child)) & 0xFFFF;
    if (id) {
      record.hwnd = child;
      record.id = id;
      record.result &= ~CMDUI_HANDLED;
      record.Query(answering);
    }
    // Children are walked even when the window itself has no id. Each level makes its own record,
    // whose owner is that level's parent, while the answering window stays the same.
    UpdateCmdUIChildren(answering, child, skip, direction);
    if (IsToolbar(child)) CmdUI::UpdateToolbar(answering, child, direction);
  }
}

// A request is remembered in the flag and, unless it names a window, carried out at once. A call
// without a request refreshes only if one was made before, and answers 0 otherwise.
int vUIwnd::CommandUpdate(HWND dialog, bool request, HWND named) {
  if (request) {
    uiFlags |= kUpdateAsked;
    if (!named && dialog) RefreshCommands(dialog);
    return 1;
  }
  if (!(uiFlags & kUpdateAsked)) return 0;
  if (dialog) RefreshCommands(dialog);
  return 1;
}

void vUIwnd::UpdateCmdUI(HWND dialog, DWORD direction) {
  if (uiFlags & 1) return;
  uiFlags |= 1;
  UpdateCmdUIChildren(dialog, dialog, direction);
  uiFlags &= ~1u;
}

void vUIwnd::UpdateCmdUI(HWND dialog, HWND extra, DWORD direction) {
  if (uiFlags & 1) return;
  uiFlags |= 1;
  UpdateCmdUIChildren(dialog, dialog, direction);
  // The dialog answers for the extra window too. It is passed as the window to skip, so a dialog
  // lying inside the extra window is not updated twice.
  if (extra && extra != dialog) UpdateCmdUIChildren(dialog, extra, dialog, direction);
  uiFlags &= ~1u;
}

// Updates this one control without its children, and neither tests nor sets the running-update
// bit.
void vUIwnd::UpdateCommand(HWND answering, HWND control, DWORD direction) {
  if (!control || !IsOwnControl(control, direction)) return;
  UINT id = static_cast<UINT>(GetDlgCtrlID(control)) & 0xFFFF;
  if (!id) return;
  CmdUI record(CMDUI_CONTROL, control, GetParent(control), direction & CMDUI_WRITE);
  record.id = id;
  record.Query(answering);
}
