// The toolbar's record, and the functions its message handlers share: buttons, layout, drawing.
#pragma once
#include <string>
#include <vector>

#include "commctl/common.h"

namespace qv::commctl::toolbar {

struct Button {
  int image = 0;
  int command = 0;
  BYTE state = 0;
  BYTE style = 0;
  DWORD_PTR data = 0;
  INT_PTR string = -1;  // as given: an index into the string pool or -1; the text itself below
  std::u16string text;  // a text given by pointer or TB_SETBUTTONINFOW
  bool ownText = false;
  int width = 0;  // TBIF_SIZE width, 0 when computed
  RECT rect{};    // client rectangle from the last layout; empty when hidden
};

struct State : Base {
  std::vector<Button> buttons;
  std::vector<std::u16string> strings;  // TB_ADDSTRINGW pool
  HIMAGELIST images = nullptr, disabledImages = nullptr, hotImages = nullptr;
  bool ownImages = false;  // `images` made by TB_ADDBITMAP
  SIZE bitmap{16, 15};
  SIZE given{0, 0};  // TB_SETBUTTONSIZE
  int minWidth = 0, maxWidth = 0;
  int textRows = 1;
  int indent = 0;
  SIZE padding{8, 7};
  DWORD exStyle = 0;
  UINT structSize = sizeof(TBBUTTON);
  HWND tips = nullptr;
  bool ownTips = false;
  int hot = -1;
  int pressed = -1;       // button held by the mouse
  bool pressedIn = false;  // the mouse is over the held button
  bool leaveTracked = false;
  HFONT font = nullptr;
  int rows = 1;
  bool sizing = false;     // inside our own WM_SIZE
  std::u16string tipText;  // the last tip answered to the tooltip
};

constexpr int kSeparatorWidth = 8;
constexpr int kArrowWidth = 14;  // drop-down arrow part beside a button

DWORD StyleOf(HWND h);
bool Visible(const Button &b);
bool IsSeparator(const Button &b);
// The button's text as shown (from the pool or its own); empty when none.
std::u16string TextOf(const State &s, const Button &b);
// Whether the text is drawn on the button (not only offered as a tip).
bool ShowsText(HWND h, const State &s, const Button &b);
int IndexOfCommand(const State &s, int command);
// Buttons of every row, at the common button size; WRAPABLE rows break at the client width.
void Layout(HWND h, State &s);
// Layout, tips, repaint: after anything that changes sizes or the set of buttons.
void Relayout(HWND h, State &s);
SIZE ButtonSize(HWND h, const State &s);
SIZE MaxSize(const State &s);
// The index of the button under a client point, -1 when none (separators count as none here).
int ButtonAt(const State &s, POINT p);
// Whether a client point lies on the drop-down arrow part of button `index`.
bool OnArrow(HWND h, const State &s, int index, POINT p);
bool HasArrowPart(HWND h, const State &s, const Button &b);
// Resizes the toolbar to its parent's width (CCS_* placement) and its rows' height.
void AutoSize(HWND h, State &s);
// Adds, moves and removes the tooltip's tools so there is one per visible button.
void SyncTips(HWND h, State &s);

void Paint(HWND h, State &s, HDC given);
void InvalidateButton(HWND h, const State &s, int index);

// The handlers of the button messages (adding, states, texts, bitmaps; buttons.cpp) and of the
// mouse (mouse.cpp), listed in the toolbar's message map.
LRESULT OnButtonStructSize(HWND h, State &s, WPARAM w, LPARAM l);
LRESULT OnAddButtons(HWND h, State &s, WPARAM w, LPARAM l);
LRESULT OnInsertButton(HWND h, State &s, WPARAM w, LPARAM l);
LRESULT OnDeleteButton(HWND h, State &s, WPARAM w, LPARAM l);
LRESULT OnMoveButton(HWND h, State &s, WPARAM w, LPARAM l);
LRESULT OnGetButton(HWND h, State &s, WPARAM w, LPARAM l);
LRESULT OnButtonCount(HWND h, State &s, WPARAM w, LPARAM l);
LRESULT OnCommandToIndex(HWND h, State &s, WPARAM w, LPARAM l);
LRESULT OnSetCmdId(HWND h, State &s, WPARAM w, LPARAM l);
LRESULT OnSetState(HWND h, State &s, WPARAM w, LPARAM l);
LRESULT OnGetState(HWND h, State &s, WPARAM w, LPARAM l);
LRESULT OnChangeBitmap(HWND h, State &s, WPARAM w, LPARAM l);
LRESULT OnGetBitmap(HWND h, State &s, WPARAM w, LPARAM l);
LRESULT OnAddString(HWND h, State &s, WPARAM w, LPARAM l);
LRESULT OnGetButtonText(HWND h, State &s, WPARAM w, LPARAM l);
LRESULT OnGetButtonInfo(HWND h, State &s, WPARAM w, LPARAM l);
LRESULT OnSetButtonInfo(HWND h, State &s, WPARAM w, LPARAM l);
LRESULT OnAddBitmap(HWND h, State &s, WPARAM w, LPARAM l);
LRESULT OnMouseMove(HWND h, State &s, WPARAM w, LPARAM l);
// WM_LBUTTONDOWN and WM_LBUTTONDBLCLK.
template <UINT message>
LRESULT OnLButtonDown(HWND h, State &s, WPARAM w, LPARAM l);
LRESULT OnLButtonUp(HWND h, State &s, WPARAM w, LPARAM l);
// The mouse messages the tooltip hears and the toolbar does not act on.
template <UINT message>
LRESULT OnRelayOnly(HWND h, State &s, WPARAM w, LPARAM l);
LRESULT OnRButtonUp(HWND h, State &s, WPARAM w, LPARAM l);
LRESULT OnMouseLeave(HWND h, State &s, WPARAM w, LPARAM l);
LRESULT OnCaptureChanged(HWND h, State &s, WPARAM w, LPARAM l);

// Sets or clears state `bit` of the button with `command` (check groups, capture and layout
// follow); FALSE when there is no such button.
LRESULT SetStateBit(HWND h, State &s, WPARAM command, BYTE bit, bool on);
// Whether the button with `command` has state `bit`; -1 when there is no such button.
LRESULT IsState(State &s, WPARAM command, BYTE bit);
// Puts the image list of lParam into `slot`; the list it held.
LRESULT SwapList(HWND h, State &s, HIMAGELIST *slot, LPARAM l);

// TB_ENABLEBUTTON, TB_CHECKBUTTON, ...: state `bit` on or off as LOWORD(lParam) says.
template <BYTE bit>
LRESULT OnSetStateBit(HWND h, State &s, WPARAM w, LPARAM l) {
  return SetStateBit(h, s, w, bit, LOWORD(l) != 0);
}
// TB_ISBUTTONENABLED, TB_ISBUTTONCHECKED, ...
template <BYTE bit>
LRESULT OnIsState(HWND, State &s, WPARAM w, LPARAM) {
  return IsState(s, w, bit);
}
// TB_SETIMAGELIST, TB_SETDISABLEDIMAGELIST, TB_SETHOTIMAGELIST and their getters.
template <HIMAGELIST State::*slot>
LRESULT OnSetImageList(HWND h, State &s, WPARAM, LPARAM l) {
  return SwapList(h, s, &(s.*slot), l);
}
template <HIMAGELIST State::*slot>
LRESULT OnGetImageList(HWND, State &s, WPARAM, LPARAM) {
  return reinterpret_cast<LRESULT>(s.*slot);
}
// Makes button `index` hot (-1: none), telling the parent with TBN_HOTITEMCHANGE; false when
// the parent refused.
bool SetHot(HWND h, State &s, int index, DWORD flags);
// Answers the tooltip's TTN_GETDISPINFOW for a button: TBN_GETINFOTIPW, then the parent's
// own TTN_GETDISPINFOW, then the button's text when it is not shown.
LRESULT TipText(HWND h, State &s, NMTTDISPINFOW *info);
void DestroyImages(State &s);

}  // namespace qv::commctl::toolbar
