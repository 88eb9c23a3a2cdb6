// The "ComboBox" window class: creation of its parts, the CB_* messages (most passed on to its
// list as LB_*), its text, font, focus, mouse and keys.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "user/controls/combobox.h"
#include "user/window/msgmap.h"
#include <win32/userinput.h>

namespace qv::user::controls {
namespace {

// Serves the combo box window: ComboBoxProc makes a Combo record at WM_NCCREATE, keeps it in the
// window's extra bytes, sends messages through kHandlers and frees the record at WM_NCDESTROY.
// Items and selection live in the list window, so many handlers only translate CB_* into LB_* by
// way of this call. The text lives in the edit part when there is one, otherwise it is read from
// the selected item. Handlers that change the field's height set fieldHeight first, then call
// FitHeight to size the window and PlaceParts to lay out the children. Handlers that notify the
// parent must expect the combo to be destroyed during the call.
LRESULT ToList(Combo &c, UINT message, WPARAM w, LPARAM l) { return SendMessageW(c.list, message, w, l); }

// LBS_NOTIFY makes the list report its selection changes to the combo. LBS_NOINTEGRALHEIGHT stops
// the list from trimming its own height, because DropRect does that rounding. A popup list starts
// without WS_VISIBLE and stays hidden until OpenDropDown shows it.
DWORD ListStyle(const Combo &c) {
  DWORD s = WS_BORDER | WS_VSCROLL | LBS_COMBOBOX | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
  if (c.style & CBS_SORT) s |= LBS_SORT;
  if (c.style & CBS_OWNERDRAWFIXED) s |= LBS_OWNERDRAWFIXED;
  if (c.style & CBS_OWNERDRAWVARIABLE) s |= LBS_OWNERDRAWVARIABLE;
  if (c.style & CBS_HASSTRINGS) s |= LBS_HASSTRINGS;
  if (c.style & CBS_DISABLENOSCROLL) s |= LBS_DISABLENOSCROLL;
  return s | (Kind(c) == CBS_SIMPLE ? WS_CHILD | WS_VISIBLE : WS_POPUP);
}

// WS_DISABLED is copied so that a combo created disabled gets a disabled edit part; later changes
// arrive through OnEnable.
DWORD EditStyle(const Combo &c) {
  DWORD s = WS_CHILD | WS_VISIBLE | ES_LEFT;
  if (c.style & CBS_AUTOHSCROLL) s |= ES_AUTOHSCROLL;
  if (c.style & CBS_UPPERCASE) s |= ES_UPPERCASE;
  if (c.style & CBS_LOWERCASE) s |= ES_LOWERCASE;
  if (c.style & CBS_OEMCONVERT) s |= ES_OEMCONVERT;
  if (c.style & WS_DISABLED) s |= WS_DISABLED;
  return s;
}

// The selection field's height comes from the font, or from the owner for owner-drawn combos.
void MeasureField(Combo &c) {
  c.fieldHeight = ComboFontHeight(c) + 2;
  if (!(c.style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE))) return;
  // Item -1 stands for the selection field. The height is filled in from the font beforehand, so
  // an owner that doesn't answer keeps that value.
  MEASUREITEMSTRUCT mis{ODT_COMBOBOX, c.id, static_cast<UINT>(-1), 0, static_cast<UINT>(c.fieldHeight), 0};
  SendMessageW(c.parent, WM_MEASUREITEM, c.id, reinterpret_cast<LPARAM>(&mis));
  // Keeps the owner's answer in the range that OnSetItemHeight accepts: 0 becomes 1 and 300
  // becomes 255.
  c.fieldHeight = std::clamp<int>(static_cast<int>(mis.itemHeight), 1, 255);
}

// Drop-down kinds are as tall as their field; the height asked for is the dropped height.
void FitHeight(Combo &c) {
  if (Kind(c) == CBS_SIMPLE) return;
  RECT r;
  GetWindowRect(c.self, &r);
  // The 6 extra pixels surround the field: a field height of 18 gives a window 24 tall.
  int want = c.fieldHeight + 6;
  // Also ends the recursion: SetWindowPos below leads to WM_SIZE, and OnSize calls this function
  // again, which then finds the height already right.
  if (r.bottom - r.top == want) return;
  if (r.bottom - r.top > want) c.droppedHeight = r.bottom - r.top;
  SetWindowPos(c.self, nullptr, 0, 0, r.right - r.left, want, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The style has to be stored first, since Kind, HasEdit and both style builders read it, and
// MeasureField needs the parent and id. Returning -1 makes the window's creation fail; the record
// is then freed by WM_NCDESTROY, not here.
LRESULT OnCreate(HWND, Combo &c, WPARAM, LPARAM l) {
  const CREATESTRUCTW &cs = *reinterpret_cast<CREATESTRUCTW *>(l);
  c.style = static_cast<DWORD>(cs.style);
  c.parent = cs.hwndParent;
  c.id = static_cast<UINT>(reinterpret_cast<UINT_PTR>(cs.hMenu));
  c.droppedHeight = cs.cy;
  MeasureField(c);
  DWORD listEx = Kind(c) == CBS_SIMPLE ? 0 : WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  // For the popup list c.self is the owner, not the parent, and the menu argument must be 0
  // because a window that is not a child takes it as a menu handle. For the child list the same
  // argument is its control id.
  c.list = CreateWindowExW(listEx, u"ComboLBox", u"", ListStyle(c), 0, 0, 0, 0, c.self,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(Kind(c) == CBS_SIMPLE ? kListId : 0)),
                           cs.hInstance, c.self);
  if (!c.list) return -1;
  if (HasEdit(c)) {
    c.edit = CreateWindowExW(0, u"Edit", u"", EditStyle(c), 0, 0, 0, 0, c.self,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditId)), cs.hInstance, nullptr);
    if (!c.edit) return -1;
    // The edit's former procedure is kept because ComboEditProc passes on to it what the combo
    // does not take. Until this assignment editProc is null, which ComboEditProc checks for.
    c.editProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(c.edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ComboEditProc)));
  }
  FitHeight(c);
  PlaceParts(c);
  return 0;
}

// Gives an empty string when nothing is selected or the list reports an error. LB_GETTEXTLEN may
// answer more than the real length, so the buffer gets n + 1 characters and is then cut at the
// first null.
std::u16string SelectionText(Combo &c) {
  LRESULT sel = ToList(c, LB_GETCURSEL, 0, 0);
  LRESULT n = sel < 0 ? LB_ERR : ToList(c, LB_GETTEXTLEN, static_cast<WPARAM>(sel), 0);
  if (n < 0) return {};
  std::u16string text(static_cast<size_t>(n) + 1, u'\0');
  ToList(c, LB_GETTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(text.data()));
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  return text;
}

LRESULT OnSetText(HWND, Combo &c, WPARAM, LPARAM l) {
  if (c.edit) {
    // EditNotified ignores the edit while this flag is set, so text set by the program does not
    // reach the parent as CBN_EDITUPDATE or CBN_EDITCHANGE.
    c.settingText = true;
    LRESULT r = SendMessageW(c.edit, WM_SETTEXT, 0, l);
    c.settingText = false;
    return r;
  }
  // Without an edit part the text can only be that of an item: the whole string must match one,
  // searched from the top by the -1, or the call fails and the selection stays.
  LRESULT found = l ? ToList(c, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), l) : LB_ERR;
  if (found < 0) return CB_ERR;
  ToList(c, LB_SETCURSEL, static_cast<WPARAM>(found), 0);
  ShowSelection(c);
  return TRUE;
}

LRESULT OnGetText(HWND, Combo &c, WPARAM w, LPARAM l) {
  if (c.edit) return SendMessageW(c.edit, WM_GETTEXT, w, l);
  auto *out = reinterpret_cast<LPWSTR>(l);
  // The count w includes the terminator, so zero must be turned away before w - 1 is computed, or
  // it would wrap to a huge size.
  if (!out || !w) return 0;
  std::u16string text = SelectionText(c);
  // A long text is cut to fit: "Apple" with w = 4 copies "App", adds the null and returns 3.
  size_t n = std::min(text.size(), static_cast<size_t>(w - 1));
  std::memcpy(out, text.data(), n * sizeof(WCHAR));
  out[n] = 0;
  return static_cast<LRESULT>(n);
}

LRESULT OnGetTextLength(HWND, Combo &c, WPARAM, LPARAM) {
  if (c.edit) return SendMessageW(c.edit, WM_GETTEXTLENGTH, 0, 0);
  return static_cast<LRESULT>(SelectionText(c).size());
}

LRESULT OnSetFont(HWND, Combo &c, WPARAM w, LPARAM l) {
  c.font = reinterpret_cast<HFONT>(w);
  if (c.edit) SendMessageW(c.edit, WM_SETFONT, w, l);
  SendMessageW(c.list, WM_SETFONT, w, l);
  // Owner-drawn combos keep the heights their owner chose. For the others a font height of 16
  // gives list rows of 16, a field of 18 and a window 24 tall.
  if (!(c.style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE))) {
    c.fieldHeight = ComboFontHeight(c) + 2;
    int itemHeight = ComboFontHeight(c);
    SendMessageW(c.list, LB_SETITEMHEIGHT, 0, MAKELPARAM(itemHeight, 0));
  }
  FitHeight(c);
  PlaceParts(c);
  InvalidateRect(c.self, nullptr, TRUE);
  return 0;
}

LRESULT OnSetCurSel(HWND, Combo &c, WPARAM w, LPARAM) {
  LRESULT r = ToList(c, LB_SETCURSEL, w, 0);
  // The selection is read back rather than taken from w, which may be -1 or out of range.
  // Recording it as notified keeps CloseDropDown from reporting the program's own change as
  // CBN_SELCHANGE.
  c.notified = static_cast<int>(ToList(c, LB_GETCURSEL, 0, 0));
  ShowSelection(c);
  return r;
}

// When no item matches, the shown text and the notified index are left as they were.
LRESULT OnSelectString(HWND, Combo &c, WPARAM w, LPARAM l) {
  LRESULT r = ToList(c, LB_SELECTSTRING, w, l);
  if (r >= 0) c.notified = static_cast<int>(r);
  if (r >= 0) ShowSelection(c);
  return r;
}

LRESULT OnResetContent(HWND, Combo &c, WPARAM, LPARAM) {
  ToList(c, LB_RESETCONTENT, 0, 0);
  if (c.edit) {
    // Emptying the edit here is not a user edit, so its notifications are held back as in
    // OnSetText.
    c.settingText = true;
    SetWindowTextW(c.edit, u"");
    c.settingText = false;
  }
  InvalidateRect(c.self, nullptr, TRUE);
  return CB_OKAY;
}

LRESULT OnSetItemHeight(HWND, Combo &c, WPARAM w, LPARAM l) {
  // Narrowing the index to int lets both a 32-bit 0xFFFFFFFF and a 64-bit -1 mean the selection
  // field. Other indexes go to the list.
  int height = static_cast<int>(l), index = static_cast<int>(static_cast<INT_PTR>(w));
  if (height <= 0 || height > 255) return CB_ERR;
  if (index != -1) return ToList(c, LB_SETITEMHEIGHT, w, MAKELPARAM(height, 0));
  c.fieldHeight = height;
  FitHeight(c);
  PlaceParts(c);
  InvalidateRect(c.self, nullptr, TRUE);
  return CB_OKAY;
}

LRESULT OnGetItemHeight(HWND, Combo &c, WPARAM w, LPARAM) {
  if (static_cast<int>(static_cast<INT_PTR>(w)) == -1) return c.fieldHeight;
  return ToList(c, LB_GETITEMHEIGHT, w, 0);
}

LRESULT OnGetEditSel(HWND, Combo &c, WPARAM w, LPARAM l) {
  return c.edit ? SendMessageW(c.edit, kEmGetSel, w, l) : CB_ERR;
}

LRESULT OnLimitText(HWND, Combo &c, WPARAM w, LPARAM) {
  if (!c.edit) return CB_ERR;
  SendMessageW(c.edit, kEmLimitText, w, 0);
  return TRUE;
}

// CB_SETEDITSEL packs both ends into one value, while the edit wants them apart. Going through
// short keeps the sign: a high word of 0xFFFF becomes -1, which the edit reads as the end of the
// text, instead of position 65535.
LRESULT OnSetEditSel(HWND, Combo &c, WPARAM, LPARAM l) {
  if (!c.edit) return CB_ERR;
  SendMessageW(c.edit, kEmSetSel, static_cast<WPARAM>(static_cast<short>(LOWORD(l))),
               static_cast<LPARAM>(static_cast<short>(HIWORD(l))));
  return TRUE;
}

LRESULT OnDroppedRect(HWND, Combo &c, WPARAM, LPARAM l) {
  auto *out = reinterpret_cast<RECT *>(l);
  if (!out) return CB_ERR;
  GetWindowRect(c.self, out);
  // The dropped height counts from the top of the combo, field included: a top of 100 and a
  // dropped height of 200 give a bottom of 300. The simple kind already shows its list inside its
  // own window.
  if (Kind(c) != CBS_SIMPLE) out->bottom = out->top + std::max<int>(c.droppedHeight, out->bottom - out->top);
  return TRUE;
}

LRESULT OnComboInfo(HWND, Combo &c, WPARAM, LPARAM l) {
  auto *info = reinterpret_cast<COMBOBOXINFO *>(l);
  // The caller must fill in cbSize first; a null pointer or another size gives FALSE, which
  // GetComboBoxInfo returns to its caller.
  if (!info || info->cbSize != sizeof(COMBOBOXINFO)) return FALSE;
  ComboLayout layout = LayoutCombo(c);
  info->rcItem = c.edit ? layout.edit : layout.field;
  info->rcButton = layout.button;
  info->stateButton = Kind(c) == CBS_SIMPLE ? STATE_SYSTEM_INVISIBLE : c.buttonDown ? STATE_SYSTEM_PRESSED : 0;
  info->hwndCombo = c.self;
  info->hwndItem = c.edit ? c.edit : c.self;
  info->hwndList = c.list;
  return TRUE;
}

LRESULT OnButtonDown(HWND, Combo &c, WPARAM, LPARAM l) {
  HWND focus = GetFocus();
  // Focus moves only if neither the combo nor its edit has it, so a click inside the control sends
  // no needless focus messages.
  if (focus != c.self && focus != c.edit) SetFocus(c.edit ? c.edit : c.self);
  if (Kind(c) == CBS_SIMPLE) return 0;
  POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
  ComboLayout layout = LayoutCombo(c);
  // With an edit part only the button opens the list. The drop-down list kind opens from a click
  // anywhere on it.
  if (Kind(c) == CBS_DROPDOWN && !PtInRect(&layout.button, p)) return 0;
  if (c.dropped) {
    CloseDropDown(c.self, false);
    return 0;
  }
  // Set before opening so that the repaint OpenDropDown asks for finds the button pressed. The
  // record is not touched after that call, since the parent may have destroyed the combo during
  // it.
  c.buttonDown = true;
  OpenDropDown(c);
  return 0;
}

template <bool gained>
LRESULT OnFocus(HWND, Combo &c, WPARAM, LPARAM) {
  // A combo with an edit hands the focus on, and EditSetFocus and EditKillFocus send the parent's
  // notifications instead of this handler.
  if (c.edit) {
    if (gained) SetFocus(c.edit);
    return 0;
  }
  // The handle is copied because closing the list notifies the parent, which may destroy the combo
  // and free the record; after that only the copy may be used for the check.
  HWND self = c.self;
  if (!gained && c.dropped) CloseDropDown(self, false);
  if (!IsWindow(self)) return 0;
  c.focused = gained;
  InvalidateRect(c.self, nullptr, TRUE);
  NotifyParent(c, gained ? CBN_SETFOCUS : CBN_KILLFOCUS);
  return 0;
}

LRESULT OnGetDlgCode(HWND, Combo &c, WPARAM, LPARAM l) {
  LRESULT code = DLGC_WANTCHARS | DLGC_WANTARROWS;
  auto *msg = reinterpret_cast<const MSG *>(l);
  // While the list is open Enter and Escape must close it, so they are claimed before a dialog
  // uses them for its default or cancel button. The message pointer is null when the question is
  // not about a particular message.
  if (c.dropped && msg && msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
    code |= DLGC_WANTMESSAGE;
  return code;
}

LRESULT OnChar(HWND, Combo &c, WPARAM ch, LPARAM) {
  if (c.edit || ch < 0x20) return 0;
  WCHAR text[2] = {static_cast<WCHAR>(ch), 0};
  LRESULT sel = ToList(c, LB_GETCURSEL, 0, 0);
  // The search starts after the current item and wraps round, so repeating a key cycles: with
  // Apple, Avocado and Banana, "a" goes from 0 to 1 and then back to 0.
  LRESULT found = ToList(c, LB_FINDSTRING, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(text));
  if (found >= 0) SelectByKey(c, static_cast<int>(found));
  return 0;
}

LRESULT OnCommand(HWND, Combo &c, WPARAM w, LPARAM l) {
  auto from = reinterpret_cast<HWND>(l);
  // The null test matters because menu commands carry no window, and c.list or c.edit may itself
  // be null.
  if (from && from == c.list) ListNotified(c, HIWORD(w));
  else if (from && from == c.edit) EditNotified(c, HIWORD(w));
  return 0;
}

LRESULT OnDestroy(HWND, Combo &c, WPARAM, LPARAM) {
  if (c.dropped) CloseDropDown(c.self, false);
  // A popup list is owned rather than a child, so it is destroyed here; the simple kind's list
  // goes with the other children.
  if (c.list && Kind(c) != CBS_SIMPLE) DestroyWindow(c.list);
  c.list = nullptr;
  return 0;
}

LRESULT OnSize(HWND, Combo &c, WPARAM, LPARAM) {
  FitHeight(c);
  PlaceParts(c);
  return 0;
}

LRESULT OnPaint(HWND, Combo &c, WPARAM, LPARAM) {
  PAINTSTRUCT ps;
  if (HDC dc = BeginPaint(c.self, &ps)) PaintCombo(c, dc);
  EndPaint(c.self, &ps);
  return 0;
}

LRESULT OnPrintClient(HWND, Combo &c, WPARAM w, LPARAM) {
  if (w) PaintCombo(c, reinterpret_cast<HDC>(w));
  return 0;
}

LRESULT OnEnable(HWND, Combo &c, WPARAM w, LPARAM) {
  if (c.edit) EnableWindow(c.edit, static_cast<BOOL>(w));
  if (!w && c.dropped) CloseDropDown(c.self, false);
  InvalidateRect(c.self, nullptr, TRUE);
  return 0;
}

LRESULT OnKeyDown(HWND, Combo &c, WPARAM w, LPARAM) { return ComboKeyDown(c, w, false); }

// Keys other than Alt+Up and Alt+Down go to the default procedure, which keeps system keys such as
// Alt+F4 working.
LRESULT OnSysKeyDown(HWND h, Combo &c, WPARAM w, LPARAM l) {
  if (w == VK_UP || w == VK_DOWN) return ComboKeyDown(c, w, true);
  return DefWindowProcW(h, WM_SYSKEYDOWN, w, l);
}

// With the list closed the wheel goes to the default procedure, which offers it to the parent, so
// the selection doesn't change by scrolling over the combo.
LRESULT OnMouseWheel(HWND h, Combo &c, WPARAM w, LPARAM l) {
  return c.dropped ? ToList(c, WM_MOUSEWHEEL, w, l) : DefWindowProcW(h, WM_MOUSEWHEEL, w, l);
}

// The edit and the list ask the combo for their colours; the combo's parent chooses them.
template <UINT message>
LRESULT OnCtlColor(HWND h, Combo &c, WPARAM w, LPARAM l) {
  if (HWND parent = GetParent(c.self)) return SendMessageW(parent, message, w, l);
  return DefWindowProcW(h, message, w, l);
}

LRESULT OnDeleteString(HWND, Combo &c, WPARAM w, LPARAM l) {
  // The deleted item may be the one shown. Invalidating first is fine, as the painting itself
  // comes later, when the item is gone.
  InvalidateRect(c.self, nullptr, TRUE);
  return ToList(c, LB_DELETESTRING, w, l);
}

LRESULT OnSetTopIndex(HWND, Combo &c, WPARAM w, LPARAM l) {
  return ToList(c, LB_SETTOPINDEX, w, l) < 0 ? CB_ERR : CB_OKAY;
}

LRESULT OnShowDropDown(HWND, Combo &c, WPARAM w, LPARAM) {
  if (w && !c.dropped) OpenDropDown(c);
  else if (!w && c.dropped) CloseDropDown(c.self, false);
  return TRUE;
}

LRESULT OnSetExtendedUi(HWND, Combo &c, WPARAM w, LPARAM) {
  c.extendedUi = w != 0;
  return CB_OKAY;
}

// The list is at least as wide as the combo.
LRESULT OnGetDroppedWidth(HWND, Combo &c, WPARAM, LPARAM) {
  RECT r;
  GetWindowRect(c.self, &r);
  return std::max<LRESULT>(c.droppedWidth, r.right - r.left);
}

LRESULT OnSetDroppedWidth(HWND h, Combo &c, WPARAM w, LPARAM l) {
  // Negative widths become 0, and the answer is the width in effect: asking for 80 on a combo 120
  // wide stores 80 and returns 120.
  c.droppedWidth = std::max(0, static_cast<int>(w));
  return OnGetDroppedWidth(h, c, w, l);
}

// CB_* messages that the list answers as the LB_* message `listMessage`.
template <UINT listMessage>
LRESULT ToListAs(HWND, Combo &c, WPARAM w, LPARAM l) {
  return ToList(c, listMessage, w, l);
}

// WM_NCCREATE and WM_NCDESTROY are absent because ComboBoxProc handles them while the record is
// being made or freed. A double click counts as a press, so quick clicks still toggle the list.
// WM_ERASEBKGND answers 1 to prevent a separate erase before painting, and CB_DIR is refused with
// CB_ERR.
constexpr auto kHandlers = MakeMessageMap<RecordHandler<Combo>>({
    {WM_CREATE, OnCreate},
    {WM_DESTROY, OnDestroy},
    {WM_SIZE, OnSize},
    {WM_PAINT, OnPaint},
    {WM_PRINTCLIENT, OnPrintClient},
    {WM_ERASEBKGND, Answer<Combo, 1>},
    {WM_SETTEXT, OnSetText},
    {WM_GETTEXT, OnGetText},
    {WM_GETTEXTLENGTH, OnGetTextLength},
    {WM_SETFONT, OnSetFont},
    {WM_GETFONT, [](HWND, Combo &c, WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(c.font); }},
    {WM_SETFOCUS, OnFocus<true>},
    {WM_KILLFOCUS, OnFocus<false>},
    {WM_ENABLE, OnEnable},
    {WM_GETDLGCODE, OnGetDlgCode},
    {WM_KEYDOWN, OnKeyDown},
    {WM_SYSKEYDOWN, OnSysKeyDown},
    {WM_CHAR, OnChar},
    {WM_LBUTTONDOWN, OnButtonDown},
    {WM_LBUTTONDBLCLK, OnButtonDown},
    {WM_MOUSEWHEEL, OnMouseWheel},
    {WM_COMMAND, OnCommand},
    {WM_CTLCOLOREDIT, OnCtlColor<WM_CTLCOLOREDIT>},
    {WM_CTLCOLORSTATIC, OnCtlColor<WM_CTLCOLORSTATIC>},
    {WM_CTLCOLORLISTBOX, OnCtlColor<WM_CTLCOLORLISTBOX>},
    {CB_ADDSTRING, ToListAs<LB_ADDSTRING>},
    {CB_INSERTSTRING, ToListAs<LB_INSERTSTRING>},
    {CB_DELETESTRING, OnDeleteString},
    {CB_RESETCONTENT, OnResetContent},
    {CB_GETCOUNT, ToListAs<LB_GETCOUNT>},
    {CB_GETLBTEXT, ToListAs<LB_GETTEXT>},
    {CB_GETLBTEXTLEN, ToListAs<LB_GETTEXTLEN>},
    {CB_SETCURSEL, OnSetCurSel},
    {CB_GETCURSEL, ToListAs<LB_GETCURSEL>},
    {CB_GETITEMDATA, ToListAs<LB_GETITEMDATA>},
    {CB_SETITEMDATA, ToListAs<LB_SETITEMDATA>},
    {CB_FINDSTRING, ToListAs<LB_FINDSTRING>},
    {CB_FINDSTRINGEXACT, ToListAs<LB_FINDSTRINGEXACT>},
    {CB_SELECTSTRING, OnSelectString},
    {CB_GETTOPINDEX, ToListAs<LB_GETTOPINDEX>},
    {CB_SETTOPINDEX, OnSetTopIndex},
    {CB_GETHORIZONTALEXTENT, ToListAs<LB_GETHORIZONTALEXTENT>},
    {CB_SETHORIZONTALEXTENT, ToListAs<LB_SETHORIZONTALEXTENT>},
    {CB_INITSTORAGE, ToListAs<LB_INITSTORAGE>},
    {CB_SETLOCALE, ToListAs<LB_SETLOCALE>},
    {CB_GETLOCALE, ToListAs<LB_GETLOCALE>},
    {CB_DIR, Answer<Combo, CB_ERR>},
    {CB_SHOWDROPDOWN, OnShowDropDown},
    {CB_GETDROPPEDSTATE, [](HWND, Combo &c, WPARAM, LPARAM) -> LRESULT { return c.dropped ? TRUE : FALSE; }},
    {CB_GETDROPPEDCONTROLRECT, OnDroppedRect},
    {CB_SETEDITSEL, OnSetEditSel},
    {CB_GETEDITSEL, OnGetEditSel},
    {CB_LIMITTEXT, OnLimitText},
    {CB_SETITEMHEIGHT, OnSetItemHeight},
    {CB_GETITEMHEIGHT, OnGetItemHeight},
    {CB_SETEXTENDEDUI, OnSetExtendedUi},
    {CB_GETEXTENDEDUI, [](HWND, Combo &c, WPARAM, LPARAM) -> LRESULT { return c.extendedUi ? TRUE : FALSE; }},
    {CB_SETDROPPEDWIDTH, OnSetDroppedWidth},
    {CB_GETDROPPEDWIDTH, OnGetDroppedWidth},
    {CB_GETCOMBOBOXINFO, OnComboInfo},
});

}  // namespace

// Null before WM_NCCREATE has stored the record and again once WM_NCDESTROY has cleared it, so
// callers must check.
Combo *ComboOf(HWND hwnd) {
  return reinterpret_cast<Combo *>(GetWindowLongPtrW(hwnd, 0));
}

void NotifyParent(Combo &c, int code) {
  // The parent is looked up anew, so a combo moved to another parent notifies the current one. The
  // send is synchronous: the combo may be gone when it returns, and callers that go on must test
  // IsWindow first.
  HWND parent = GetParent(c.self);
  if (!parent) return;
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(c.id, static_cast<WORD>(code)), reinterpret_cast<LPARAM>(c.self));
}

LRESULT CALLBACK ComboBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    if (message == WM_NCCREATE) {
      auto *c = new Combo;
      c->self = hwnd;
      SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(c));
      return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    Combo *c = ComboOf(hwnd);
    // Some messages, such as WM_GETMINMAXINFO, arrive before WM_NCCREATE, when there is no record
    // yet.
    if (!c) return DefWindowProcW(hwnd, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
      // The slot is cleared before the delete so that a later message finds null, not a freed
      // record.
      SetWindowLongPtrW(hwnd, 0, 0);
      delete c;
      return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    return DispatchRecord<Combo, kHandlers>(hwnd, *c, message, wParam, lParam);
  } catch (const std::bad_alloc &) {
    // Exceptions must not leave a window procedure. Running out of memory at WM_NCCREATE finds no
    // record to notify with and returns 0, which makes creation fail; a CB_* message answers
    // CB_ERRSPACE.
    if (Combo *c = ComboOf(hwnd)) NotifyParent(*c, CBN_ERRSPACE);
    return message >= CB_GETEDITSEL && message <= CB_GETCOMBOBOXINFO ? CB_ERRSPACE : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace qv::user::controls

using namespace qv::user::controls;

BOOL GetComboBoxInfo(HWND combo, PCOMBOBOXINFO info) {
  return SendMessageW(combo, CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(info)) ? TRUE : FALSE;
}
