// Creating dialogs from templates: the font and its dialog units, the window, its controls,
// WM_INITDIALOG and the first focus.
#include <win32/module.h>
#include <win32/resource.h>

#include "user/dialog/create.h"
#include "user/dialog/navigate.h"
#include "user/dialog/state.h"
#include <win32/controls.h>
#include <win32/error.h>
#include <win32/userinput.h>

namespace qv::user::dialog {
namespace {

constexpr WORD kNoFont = 0x7FFF;  // a point size that means "the system font"

// Holds the pixel size of the dialog base unit: a horizontal template unit is a quarter of `x`, a
// vertical one an eighth of `y`. MulDiv rounds to the nearest pixel, so with y = 13 a height of 14
// units gives 182 / 8 = 22.75, stored as 23.
struct Units {
  int x, y;
  int X(int dlu) const { return MulDiv(dlu, x, 4); }
  int Y(int dlu) const { return MulDiv(dlu, y, 8); }
};

HWND CreateItem(HWND dialog, HINSTANCE instance, const Item &item, Units u, HFONT font) {
  LPCWSTR cls = item.cls.isOrdinal ? StandardClass(item.cls.ordinal) : item.cls.name.c_str();
  if (!cls) cls = item.cls.AsClass();
  // A title given by ordinal reaches the control as the template stores it (an icon's id).
  WCHAR ordinal[3] = {0xFFFF, item.title.ordinal, 0};
  LPCWSTR title = item.title.isOrdinal ? ordinal : item.title.name.c_str();
  // WS_EX_NOPARENTNOTIFY keeps the control from sending WM_PARENTNOTIFY to the dialog when it is
  // created or destroyed. The item's creation data goes along as the creation parameter, null when
  // the template has none.
  HWND control = CreateWindowExW(item.exStyle | WS_EX_NOPARENTNOTIFY, cls, title, item.style | WS_CHILD,
                                 u.X(item.x), u.Y(item.y), u.X(item.cx), u.Y(item.cy), dialog,
                                 reinterpret_cast<HMENU>(static_cast<UINT_PTR>(item.id)), instance,
                                 item.data.empty() ? nullptr : const_cast<BYTE *>(item.data.data()));
  if (control && font) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return control;
}

// Gives the outer window rectangle in the coordinates CreateWindowExW expects. Position and size
// are converted separately, so the size does not depend on where rounding puts the corner: with x
// = 6, one unit at offset one ends at 2 + 2 = 4, while X(2) would be 3.
void Place(const Template &t, DWORD style, DWORD exStyle, Units u, HWND parent, RECT &r) {
  r = {u.X(t.x), u.Y(t.y), u.X(t.x) + u.X(t.cx), u.Y(t.y) + u.Y(t.cy)};
  // The template's size is that of the client area; this grows it by the frame and caption.
  AdjustWindowRectEx(&r, style, FALSE, exStyle);
  // A child is already relative to its parent, and DS_ABSALIGN means screen coordinates. Other
  // dialogs are offset from the parent's client corner.
  if ((style & WS_CHILD) || (style & DS_ABSALIGN) || !parent) return;
  POINT origin{0, 0};
  ClientToScreen(parent, &origin);
  OffsetRect(&r, origin.x, origin.y);
}

int FirstDefault(HWND dialog) {
  for (HWND item : DialogItems(dialog))
    if (SendMessageW(item, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) return GetDlgCtrlID(item);
  return 0;
}

// Stops at the first control that fails, unless DS_NOFAILCREATE lets the dialog live without it.
bool CreateItems(HWND dialog, HINSTANCE instance, const Template &t, Units u, HFONT font) {
  for (const Item &item : t.items) {
    if (CreateItem(dialog, instance, item, u, font)) continue;
    if (!(t.style & DS_NOFAILCREATE)) return false;
  }
  return true;
}

}  // namespace

HWND CreateFromTemplate(HINSTANCE instance, const Template &t, HWND parent, DLGPROC proc, LPARAM param, bool modal) {
  HFONT font = nullptr;
  if (t.hasFont && t.pointSize != kNoFont)
    font = CreateTemplateFont(t.face, t.pointSize, t.weight, t.italic, t.charset);
  SIZE base = BaseUnits(font);
  Units u{base.cx, base.cy};
  DWORD style = t.style, exStyle = t.exStyle;
  if (style & DS_CONTROL) {
    style &= ~(WS_CAPTION | WS_SYSMENU);
    exStyle |= WS_EX_CONTROLPARENT;
  }
  if (style & DS_MODALFRAME) exStyle |= WS_EX_DLGMODALFRAME;
  RECT r;
  Place(t, style, exStyle, u, parent, r);
  LPCWSTR cls = t.cls.present ? t.cls.AsClass() : WC_DIALOG;
  // WS_VISIBLE is held back so that the window does not appear before its controls exist and
  // WM_INITDIALOG has run.
  HWND dialog = CreateWindowExW(exStyle, cls, t.title.c_str(), style & ~WS_VISIBLE, r.left, r.top,
                                r.right - r.left, r.bottom - r.top, parent, nullptr, instance, nullptr);
  if (!dialog) {
    // No dialog state owns the font yet, so it is deleted here. Once `ownsFont` is recorded below,
    // the failure paths leave it to that state.
    if (font) DeleteObject(font);
    return nullptr;
  }
  ChangeInfo(dialog, [&](Info &i) {
    i.font = font;
    i.ownsFont = font != nullptr;
    i.unitX = u.x;
    i.unitY = u.y;
    i.modal = modal;
  }, true);
  // Set only after the window exists, so the messages sent during CreateWindowExW do not reach
  // `proc`, while the WM_SETFONT below does.
  SetWindowLongPtrW(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  if (font) SendMessageW(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  if (!(style & WS_CHILD)) {
    if (style & DS_CENTER) CenterWindow(dialog, nullptr);
    KeepOnMonitor(dialog);
  }
  // Focus rectangles and mnemonic underlines start hidden; ShowCues reveals them at the first
  // keyboard use.
  SendMessageW(dialog, WM_CHANGEUISTATE, MAKEWPARAM(UIS_INITIALIZE, UISF_HIDEFOCUS | UISF_HIDEACCEL), 0);
  if (!CreateItems(dialog, instance, t, u, font)) {
    // Destroying comes first because it runs window procedures that could replace the last error.
    DestroyWindow(dialog);
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  // Recorded before WM_INITDIALOG, so the procedure can already query the default button or change
  // it with DM_SETDEFID.
  int defId = FirstDefault(dialog);
  ChangeInfo(dialog, [&](Info &i) { i.defId = defId; });
  HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
  LRESULT focusFirst = SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
  // The dialog procedure may have destroyed the window while handling WM_INITDIALOG.
  if (!IsWindow(dialog)) return nullptr;
  if (focusFirst) {
    // Looked up again because WM_INITDIALOG may have enabled, hidden or created controls. A zero
    // answer means the procedure settled the focus itself, and this block is skipped.
    first = GetNextDlgTabItem(dialog, nullptr, FALSE);
    if (first && (modal || (style & WS_VISIBLE)))
      FocusControl(dialog, first, true);
    else
      ChangeInfo(dialog, [&](Info &i) { i.savedFocus = first; });
  }
  // A modal dialog is left to RunModal, which shows it once the queue is empty.
  if ((style & WS_VISIBLE) && !modal && !IsWindowVisible(dialog)) {
    ShowWindow(dialog, SW_SHOWNORMAL);
    UpdateWindow(dialog);
  }
  return dialog;
}

bool LoadTemplate(HINSTANCE instance, LPCWSTR name, Template &t) {
  HRSRC found = FindResourceW(instance, name, RT_DIALOG);
  if (!found) return false;
  HGLOBAL loaded = LoadResource(instance, found);
  const void *bytes = loaded ? LockResource(loaded) : nullptr;
  // The resource size bounds the parsing. A resource that cannot be loaded or parsed gives one
  // error code, while a missing one keeps the error left by FindResourceW.
  if (!bytes || !Parse(bytes, SizeofResource(instance, found), t)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return false;
  }
  return true;
}

}  // namespace qv::user::dialog

using namespace qv::user::dialog;

HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATE dialogTemplate, HWND parent, DLGPROC proc,
                                LPARAM param) {
  try {
    Template t;
    // A template in memory comes without a length, hence SIZE_MAX: the caller must pass a complete
    // one.
    if (!Parse(dialogTemplate, SIZE_MAX, t)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    return CreateFromTemplate(instance, t, parent, proc, param, false);
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param) {
  try {
    Template t;
    if (!LoadTemplate(instance, name, t)) return nullptr;
    return CreateFromTemplate(instance, t, parent, proc, param, false);
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}
