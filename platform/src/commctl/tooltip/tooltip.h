// The tooltip's record, its tools, and the functions its message handlers share.
#pragma once
#include <string>
#include <vector>

#include "commctl/common.h"

namespace qv::commctl::tooltip {

struct Tool {
  UINT flags = 0;
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  RECT rect{};
  HINSTANCE hinst = nullptr;
  LPWSTR given = nullptr;  // LPSTR_TEXTCALLBACKW or a resource id, else null
  std::u16string text;
  LPARAM lParam = 0;
};

struct State {
  std::vector<Tool> tools;
  bool active = true;
  UINT initial = 500, autopop = 5000, reshow = 100;
  int current = -1;  // the tool under the mouse
  int shown = -1;    // the tool whose tip is up
  bool tracking = false;
  POINT trackAt{0, 0};
  int maxWidth = -1;
  RECT margin{0, 0, 0, 0};
  COLORREF back = CLR_DEFAULT, textColor = CLR_DEFAULT;
  HFONT font = nullptr;
  std::u16string showing;  // text of the tip that is up
  bool refused = false;    // a button went down: no tip until the mouse leaves the tool
  unsigned long long poppedAt = 0;
  bool poppedRecently = false;
};

constexpr UINT_PTR kShowTimer = 1, kPopTimer = 2, kLeaveTimer = 3;
constexpr UINT kLeavePoll = 100;
constexpr int kBorder = 1, kPadX = 3, kPadY = 2;

// The tool matching a TOOLINFO's window and id; -1 when none.
int Find(const State &s, const TTTOOLINFOW *ti);
// The tool that covers a point of window `w` (client coordinates); -1 when none.
int ToolAt(const State &s, HWND w, POINT p);
// The tool's fields into a TOOLINFO; its own text is copied into the caller's lpszText buffer.
void FillInfo(const Tool &t, TTTOOLINFOW *ti);
// The handlers of the tool-list messages (add, delete, rectangles, texts, enumeration), listed
// in the tooltip's message map.
LRESULT OnAddTool(HWND h, State &s, WPARAM w, LPARAM l);
LRESULT OnDelTool(HWND h, State &s, WPARAM w, LPARAM l);
LRESULT OnNewToolRect(HWND h, State &s, WPARAM w, LPARAM l);
LRESULT OnGetToolInfo(HWND h, State &s, WPARAM w, LPARAM l);
LRESULT OnSetToolInfo(HWND h, State &s, WPARAM w, LPARAM l);
LRESULT OnUpdateTipText(HWND h, State &s, WPARAM w, LPARAM l);
LRESULT OnGetText(HWND h, State &s, WPARAM w, LPARAM l);
LRESULT OnGetToolCount(HWND h, State &s, WPARAM w, LPARAM l);
LRESULT OnEnumTools(HWND h, State &s, WPARAM w, LPARAM l);
LRESULT OnGetCurrentTool(HWND h, State &s, WPARAM w, LPARAM l);
LRESULT OnHitTest(HWND h, State &s, WPARAM w, LPARAM l);
// Removes the relay of a TTF_SUBCLASS tool's window when no other tool needs it.
void Unsubclass(HWND h, const State &s, const Tool &t);
void UnsubclassAll(HWND h, const State &s);

// The text a tool shows now: its own, a resource string, or the owner's TTN_GETDISPINFOW answer.
std::u16string TextFor(HWND h, State &s, int index);
// Shows tool `index` at its place (tracked point, below the cursor or centred below the tool).
void Show(HWND h, State &s, int index);
void Pop(HWND h, State &s);
// The mouse message of window `w` as the tooltip hears it (relayed or through TTF_SUBCLASS).
void Relay(HWND h, State &s, const MSG &msg);

// The tip's size for a text (margins, border and wrapping at the maximum width included).
SIZE TipSize(HWND h, const State &s, const std::u16string &text);
void Paint(HWND h, const State &s, HDC given);
UINT TextFormat(HWND h, const State &s);
// The notification sent to the tool's window, from the tooltip with the tool's id.
LRESULT Notify(HWND h, const Tool &t, UINT code, NMHDR *hdr);

}  // namespace qv::commctl::tooltip
