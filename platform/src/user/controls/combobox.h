// The combo box: its record, its parts (edit or selection field, button, list) and the drop-down.
#pragma once
#include "user/controls/listbox.h"

namespace qv::user::controls {

// Private messages between a combo box and its list.
constexpr UINT kRecaptureMessage = WM_USER + 0x3F0;  // the dropped list takes the mouse back

// The Edit control's messages and notifications a combo box uses on its edit part.
constexpr UINT kEmGetSel = 0x00B0;
constexpr UINT kEmSetSel = 0x00B1;
constexpr UINT kEmLimitText = 0x00C5;
constexpr WORD kEnSetFocus = 0x0100;
constexpr WORD kEnKillFocus = 0x0200;
constexpr WORD kEnChange = 0x0300;
constexpr WORD kEnUpdate = 0x0400;
constexpr int kEditId = 1001;
constexpr int kListId = 1000;

struct Combo {
  HWND self = nullptr;
  HWND parent = nullptr;
  HWND edit = nullptr;  // simple and drop-down kinds
  HWND list = nullptr;  // a "ComboLBox": a child for the simple kind, else a popup
  WNDPROC editProc = nullptr;  // the edit part's own procedure (we subclass it for keys)
  DWORD style = 0;
  UINT id = 0;
  HFONT font = nullptr;
  int fieldHeight = 0;    // the selection field's item height (CB_GETITEMHEIGHT -1)
  int droppedHeight = 0;  // the height asked for at creation, field included
  int droppedWidth = 0;
  bool focused = false, dropped = false, buttonDown = false, extendedUi = false;
  bool settingText = false;  // our own edit updates are not user edits
  int selectionAtDrop = -1;  // restored when the drop-down is cancelled
  int notified = -1;         // the selection the parent last heard of (CBN_SELCHANGE)
};

inline UINT Kind(const Combo &c) { return c.style & 3; }
inline bool HasEdit(const Combo &c) { return Kind(c) == CBS_SIMPLE || Kind(c) == CBS_DROPDOWN; }
Combo *ComboOf(HWND hwnd);

// ---- combobox_drop.cpp -----------------------------------------------------------------------
void OpenDropDown(Combo &c);
// A selection made with the keyboard: the edit part follows, the parent hears of it at once.
void SelectByKey(Combo &c, int index);
// The list's button-up ends the pressed look of the drop-down button.
void ComboButtonUp(HWND combo);
// Closes the dropped list: `ok` keeps the list's selection (CBN_SELENDOK), else it is restored
// (CBN_SELENDCANCEL); then CBN_CLOSEUP and, if the selection changed, CBN_SELCHANGE.
void CloseDropDown(HWND combo, bool ok);
// A notification from the list (LBN_*), from the edit part (EN_*).
void ListNotified(Combo &c, WORD code);
void EditNotified(Combo &c, WORD code);
LRESULT ComboKeyDown(Combo &c, WPARAM key, bool alt);
LRESULT CALLBACK ComboEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// ---- combobox_paint.cpp ------------------------------------------------------------------------
struct ComboLayout {
  RECT field{}, button{}, edit{}, list{};
};
ComboLayout LayoutCombo(const Combo &c);
void PlaceParts(Combo &c);
void PaintCombo(Combo &c, HDC dc);
int ComboFontHeight(const Combo &c);
// Copies the current item's text into the edit part and redraws the field.
void ShowSelection(Combo &c);
// WM_COMMAND from the combo box to its parent.
void NotifyParent(Combo &c, int code);

}  // namespace qv::user::controls
