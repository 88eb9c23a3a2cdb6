// Message boxes: a dialog built in memory from the dialog manager's own template, laid out
// in pixels when it starts, answered by input, by a queued test answer or, in a headless
// run, by its default button.
#include <algorithm>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/home.h"
#include "user/backend/backend.h"
#include "user/dialog/state.h"
#include "user/window/msgmap.h"
#include <win32/controls.h>
#include <win32/icon.h>
#include <win32/qvtest.h>
#include <win32/error.h>
#include <win32/process.h>
#include <win32/sync.h>
#include <win32/sysmetrics.h>

namespace qv::user::dialog {
namespace {

// Ids that the template gives the icon and the text, and by which Arrange finds them again.
constexpr int kIconId = 0x14, kTextId = 0xFFFF;

// Allocated once and never freed, so the lock stays usable while other static objects are
// destroyed at exit. The same holds for the queue below.
std::mutex &AnswerLock() {
  static auto *m = new std::mutex;
  return *m;
}
// The caller must hold AnswerLock for as long as it uses the reference.
std::deque<int> &Answers() {
  static auto *a = new std::deque<int>;
  return *a;
}

// Answers are used up in the order they were queued, one for each box.
bool TakeAnswer(int &answer) {
  std::lock_guard lock(AnswerLock());
  if (Answers().empty()) return false;
  answer = Answers().front();
  Answers().pop_front();
  return true;
}

struct Button {
  int id;
  const char16_t *label;
};

// Everything one message box needs while it is open. Run keeps it on its stack and the dialog
// holds only a pointer to it, so it must outlive the modal loop.
struct Box {
  std::u16string text, caption;
  UINT style = 0;
  HWND owner = nullptr;
  HICON icon = nullptr;
  std::vector<Button> buttons;
  // An index into `buttons`, not an id. BoxOf keeps it in range, and ButtonsOf returns at least
  // one button, so indexing with it needs no further check.
  int defaultIndex = 0;
  DWORD_PTR helpId = 0;
  MSGBOXCALLBACK callback = nullptr;
};

// The order here is the order on screen from left to right, and also the numbering that the
// MB_DEFBUTTON flags refer to. An unknown type gets a single OK button.
std::vector<Button> ButtonsOf(UINT type) {
  static const Button kOk{IDOK, u"OK"}, kCancel{IDCANCEL, u"Cancel"}, kAbort{IDABORT, u"&Abort"},
      kRetry{IDRETRY, u"&Retry"}, kIgnore{IDIGNORE, u"&Ignore"}, kYes{IDYES, u"&Yes"}, kNo{IDNO, u"&No"},
      kTryAgain{IDTRYAGAIN, u"&Try Again"}, kContinue{IDCONTINUE, u"&Continue"}, kHelp{IDHELP, u"Help"};
  std::vector<Button> b;
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: b = {kOk, kCancel}; break;
    case MB_ABORTRETRYIGNORE: b = {kAbort, kRetry, kIgnore}; break;
    case MB_YESNOCANCEL: b = {kYes, kNo, kCancel}; break;
    case MB_YESNO: b = {kYes, kNo}; break;
    case MB_RETRYCANCEL: b = {kRetry, kCancel}; break;
    case MB_CANCELTRYCONTINUE: b = {kCancel, kTryAgain, kContinue}; break;
    default: b = {kOk}; break;
  }
  // Added last, so that it does not shift the index of the other buttons.
  if (type & MB_HELP) b.push_back(kHelp);
  return b;
}

// Builds a dialog template byte by byte, low byte first, so the result does not depend on struct
// packing: U16(0x1234) appends 34 and then 12.
class Writer {
 public:
  void U8(BYTE v) { bytes_.push_back(v); }
  void U16(WORD v) { U8(static_cast<BYTE>(v)), U8(static_cast<BYTE>(v >> 8)); }
  void U32(DWORD v) { U16(static_cast<WORD>(v)), U16(static_cast<WORD>(v >> 16)); }
  void Sz(const std::u16string &s) {
    for (char16_t c : s) U16(c);
    U16(0);
  }
  // Each item record of a template must start on a DWORD boundary, counted from the start of the
  // buffer. At 30 bytes, two zeros are added.
  void Align4() {
    while (bytes_.size() % 4) U8(0);
  }
  void Item(DWORD style, DWORD id, WORD atom, const std::u16string &title) {
    Align4();
    U32(0);
    U32(0);
    U32(style | WS_CHILD | WS_VISIBLE);
    // Position and size stay zero, as Arrange sets them in pixels once the font is known.
    for (int i = 0; i < 4; ++i) U16(0);
    U32(id);
    // 0xFFFF announces that the class follows as an ordinal instead of a name.
    U16(0xFFFF);
    U16(atom);
    Sz(title);
    // Length of the creation data: none.
    U16(0);
  }
  std::vector<BYTE> Take() { return std::move(bytes_); }

 private:
  std::vector<BYTE> bytes_;
};

// Writes an extended dialog template: the header, the font, the icon, the text and the buttons.
// The fields have no names in the data, so their order and widths must stay exactly as the format
// lays them down. WS_VISIBLE is left out, because OnInitDialog shows the box after arranging it.
std::vector<BYTE> Template(const Box &box) {
  Writer w;
  DWORD exStyle = (box.style & (MB_SYSTEMMODAL | MB_TOPMOST)) ? WS_EX_TOPMOST : 0;
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_3DLOOK;
  w.U16(1);
  // After the version number, 0xFFFF marks the template as an extended one.
  w.U16(0xFFFF);
  w.U32(0);
  w.U32(exStyle);
  w.U32(style);
  // Must equal the number of Item calls below: the icon, the text and one for each button. Yes,
  // No, Cancel and Help make 6.
  w.U16(static_cast<WORD>(2 + box.buttons.size()));
  for (int i = 0; i < 4; ++i) w.U16(0);
  // These two zeros mean no menu and the standard dialog class.
  w.U16(0);
  w.U16(0);
  w.Sz(box.caption);
  // The font fields are present because the style has DS_SETFONT; without that flag they would be
  // read as the first item.
  w.U16(8);
  w.U16(FW_NORMAL);
  w.U8(0);
  w.U8(DEFAULT_CHARSET);
  w.Sz(u"MS Shell Dlg");
  // Written even for a box without an icon, which keeps the count simple; Arrange hides it.
  w.Item(SS_ICON, kIconId, 0x82, u"");
  // SS_NOPREFIX shows an '&' in the message as it is and keeps it from acting as a mnemonic.
  w.Item(SS_LEFT | SS_NOPREFIX, kTextId, 0x82, box.text);
  for (size_t i = 0; i < box.buttons.size(); ++i) {
    // Only the first button opens a group, so the arrow keys move among all the buttons.
    DWORD s = WS_TABSTOP | (i == 0 ? WS_GROUP : 0) |
              (static_cast<int>(i) == box.defaultIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    w.Item(s, static_cast<DWORD>(box.buttons[i].id), 0x80, box.buttons[i].label);
  }
  return w.Take();
}

struct Layout {
  SIZE text{};
  int buttonWidth = 0, buttonHeight = 0;
};

constexpr int kMargin = 12, kGap = 6, kIconSize = 32;

// Measures with the font the dialog really uses, so the window must exist and have received
// WM_SETFONT.
Layout Measure(HWND dialog, const Box &box) {
  Layout l;
  HDC dc = GetDC(dialog);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(dialog, WM_GETFONT, 0, 0)));
  MONITORINFO mi{sizeof mi, {}, {}, 0};
  GetMonitorInfoW(MonitorFromWindow(dialog, MONITOR_DEFAULTTOPRIMARY), &mi);
  // Text wraps at half the width of the work area, for example at 960 pixels on one 1920 wide.
  // DT_CALCRECT then narrows or extends the rectangle to what the text needs.
  RECT r{0, 0, (mi.rcWork.right - mi.rcWork.left) / 2, 0};
  DrawTextW(dc, box.text.c_str(), static_cast<int>(box.text.size()), &r,
            DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
  l.text = {r.right - r.left, r.bottom - r.top};
  l.buttonWidth = 75;
  for (const Button &b : box.buttons) {
    RECT t{0, 0, 0, 0};
    DrawTextW(dc, b.label, -1, &t, DT_CALCRECT | DT_SINGLELINE);
    // All buttons share the width of the widest label plus 16, with 75 as the minimum: a label of
    // 70 pixels makes them all 86 wide.
    l.buttonWidth = std::max<int>(l.buttonWidth, t.right - t.left + 16);
  }
  l.buttonHeight = 23;
  // The old font goes back before the device context is released.
  SelectObject(dc, old);
  ReleaseDC(dialog, dc);
  return l;
}

// Lays the box out in pixels: icon and text in one row, the buttons centred below. Without an
// icon, a text of 200 by 16 and two buttons of 75 give a button row of 156, a client width of 200
// + 24 = 224 and a height of 12 + 16 + 12 + 23 + 12 = 75. The buttons start at x = 34 and x = 115,
// with y = 40.
void Arrange(HWND dialog, const Box &box) {
  Layout l = Measure(dialog, box);
  int iconSpace = box.icon ? kIconSize + kMargin : 0;
  int top = std::max(box.icon ? kIconSize : 0, static_cast<int>(l.text.cy));
  int count = static_cast<int>(box.buttons.size());
  int buttonsWidth = count * l.buttonWidth + (count - 1) * kGap;
  int width = std::max<int>(iconSpace + l.text.cx, buttonsWidth) + 2 * kMargin;
  int height = kMargin + top + kMargin + l.buttonHeight + kMargin;
  HWND icon = GetDlgItem(dialog, kIconId);
  SetWindowPos(icon, nullptr, kMargin, kMargin, kIconSize, kIconSize, SWP_NOZORDER | SWP_NOACTIVATE);
  if (box.icon) SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(box.icon), 0);
  ShowWindow(icon, box.icon ? SW_SHOWNA : SW_HIDE);
  // Centres a text that is lower than the icon: at 16 pixels beside an icon of 32 it starts at 12
  // + 8 = 20. A taller text starts at the margin.
  int textTop = kMargin + (top - l.text.cy) / 2;
  SetWindowPos(GetDlgItem(dialog, kTextId), nullptr, kMargin + iconSpace, textTop, l.text.cx, l.text.cy,
               SWP_NOZORDER | SWP_NOACTIVATE);
  int x = (width - buttonsWidth) / 2, y = kMargin + top + kMargin;
  for (const Button &b : box.buttons) {
    SetWindowPos(GetDlgItem(dialog, b.id), nullptr, x, y, l.buttonWidth, l.buttonHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    x += l.buttonWidth + kGap;
  }
  RECT frame{0, 0, width, height};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(dialog, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongW(dialog, GWL_EXSTYLE)));
  SetWindowPos(dialog, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Has to follow the resize, since centring uses the window's current size. The monitor check
  // comes last, because an owner near the edge can pull the box off the screen.
  CenterWindow(dialog, box.owner);
  KeepOnMonitor(dialog);
}

bool HasButton(const Box &box, int id) {
  return std::any_of(box.buttons.begin(), box.buttons.end(), [&](const Button &b) { return b.id == id; });
}

std::string Describe(const Box &box, int answer) {
  return "message box \"" + qv::ToUtf8(box.caption) + "\": \"" + qv::ToUtf8(box.text) + "\" took its default answer " +
         std::to_string(answer) + " (no answer queued in a headless run)";
}

// The answer that ends the box without input: a queued one, else in a headless run the default.
bool ScriptedAnswer(const Box &box, int &answer) {
  int defaultId = box.buttons[static_cast<size_t>(box.defaultIndex)].id;
  // The queue is consulted before the backend, so a queued answer also ends a box on a real
  // display.
  if (TakeAnswer(answer)) {
    if (HasButton(box, answer)) return true;
    qv::platform::LogMessage("user", "message box \"" + qv::ToUtf8(box.caption) + "\" has no button for the queued answer " +
                                         std::to_string(answer) + "; its default answer is taken");
    // The queued answer is already used up, so the box still ends, with its default button.
    answer = defaultId;
    return true;
  }
  if (std::string(backend::Current().Name()) != "headless") return false;
  answer = defaultId;
  qv::platform::LogMessage("user", Describe(box, answer));
  return true;
}

// Asking for help leaves the box open. The callback takes precedence over the owner, and with
// neither nothing happens. `info` lives on the stack, so it is valid only during the call.
void Help(HWND dialog, const Box &box) {
  HELPINFO info{sizeof info, HELPINFO_WINDOW, IDHELP, dialog, box.helpId, {0, 0}};
  GetCursorPos(&info.MousePos);
  if (box.callback)
    box.callback(&info);
  else if (box.owner)
    SendMessageW(box.owner, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
}

INT_PTR OnCommand(HWND dialog, const Box &box, int id) {
  if (id == IDHELP) {
    Help(dialog, box);
    return TRUE;
  }
  // Esc and the close box answer Cancel, or OK for a box with nothing else.
  if (id == IDCANCEL && !HasButton(box, IDCANCEL)) {
    if (box.buttons.size() == 1 && box.buttons[0].id == IDOK) EndDialog(dialog, IDOK);
    // Without a Cancel button, Esc does nothing in a box such as Yes/No: the user has to choose.
    return TRUE;
  }
  // The button's id becomes the result of the modal loop. Commands from other ids are ignored.
  if (HasButton(box, id)) EndDialog(dialog, id);
  return TRUE;
}

INT_PTR OnInitDialog(HWND dialog, const Box &box, WPARAM, LPARAM lParam) {
  // Stored first, because the calls below send messages whose handling needs the box.
  SetWindowLongPtrW(dialog, DWLP_USER, lParam);
  Arrange(dialog, box);
  HWND chosen = GetDlgItem(dialog, box.buttons[static_cast<size_t>(box.defaultIndex)].id);
  // Updates the recorded default to the chosen button, so that Enter and the button's look agree.
  SendMessageW(dialog, DM_SETDEFID, static_cast<WPARAM>(GetDlgCtrlID(chosen)), 0);
  ShowWindow(dialog, SW_SHOWNORMAL);
  if (!(box.style & MB_NOFOCUS)) SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(chosen), TRUE);
  MessageBeep(box.style & MB_ICONMASK);
  int answer;
  // The answer is posted, not sent, so WM_INITDIALOG finishes and the modal loop starts before it
  // arrives. It then takes the same path through OnCommand as a real click.
  if (ScriptedAnswer(box, answer))
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, answer)));
  // FALSE tells CreateFromTemplate to leave the focus as it was set here, or unset under
  // MB_NOFOCUS.
  return FALSE;
}

INT_PTR OnCommandMessage(HWND dialog, const Box &box, WPARAM wParam, LPARAM) {
  return OnCommand(dialog, box, LOWORD(wParam));
}

constexpr auto kHandlers = MakeMessageMap<DialogHandler<const Box>>({
    {WM_INITDIALOG, OnInitDialog},
    {WM_COMMAND, OnCommandMessage},
});

// The box comes with WM_INITDIALOG and is kept in DWLP_USER.
INT_PTR CALLBACK MessageBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto *box = reinterpret_cast<const Box *>(message == WM_INITDIALOG ? lParam : GetWindowLongPtrW(dialog, DWLP_USER));
  // Messages such as WM_SETFONT arrive before WM_INITDIALOG, when no box is stored yet, and are
  // left to the default handling.
  if (!box) return FALSE;
  return DispatchDialog<const Box, kHandlers>(dialog, *box, message, wParam, lParam);
}

HICON IconOf(const MSGBOXPARAMSW &p) {
  switch (p.dwStyle & MB_ICONMASK) {
    case MB_ICONHAND: return LoadIconW(nullptr, IDI_HAND);
    case MB_ICONQUESTION: return LoadIconW(nullptr, IDI_QUESTION);
    case MB_ICONEXCLAMATION: return LoadIconW(nullptr, IDI_EXCLAMATION);
    case MB_ICONASTERISK: return LoadIconW(nullptr, IDI_ASTERISK);
    case MB_USERICON: return p.lpszIcon ? LoadIconW(p.hInstance, p.lpszIcon) : nullptr;
  }
  return nullptr;
}

Box BoxOf(const MSGBOXPARAMSW &p) {
  Box box;
  box.text = p.lpszText ? p.lpszText : u"";
  box.caption = p.lpszCaption ? p.lpszCaption : u"Error";
  box.style = p.dwStyle;
  // A task-modal box has no owner; Run disables the thread's windows instead.
  box.owner = (p.dwStyle & MB_TASKMODAL) ? nullptr : p.hwndOwner;
  box.icon = IconOf(p);
  box.buttons = ButtonsOf(p.dwStyle);
  // The flag's position becomes an index: MB_DEFBUTTON3 (0x200) gives 2. A Yes/No box has only
  // indexes 0 and 1, so there the first button is the default.
  int wanted = static_cast<int>((p.dwStyle & MB_DEFMASK) >> 8);
  box.defaultIndex = wanted < static_cast<int>(box.buttons.size()) ? wanted : 0;
  box.helpId = p.dwContextHelpId;
  box.callback = p.lpfnMsgBoxCallback;
  return box;
}

// A task-modal box disables every top-level window of the thread while it runs.
std::vector<HWND> DisableThreadWindows() {
  std::vector<HWND> disabled;
  EnumThreadWindows(GetCurrentThreadId(), [](HWND h, LPARAM l) -> BOOL {
    // Windows that are already disabled are left out, so Run does not enable them afterwards.
    if (IsWindowVisible(h) && IsWindowEnabled(h)) reinterpret_cast<std::vector<HWND> *>(l)->push_back(h);
    return TRUE;
  }, reinterpret_cast<LPARAM>(&disabled));
  for (HWND h : disabled) EnableWindow(h, FALSE);
  return disabled;
}

int Run(const MSGBOXPARAMSW &p) {
  Box box = BoxOf(p);
  std::vector<BYTE> bytes = Template(box);
  std::vector<HWND> disabled;
  // Happens before the dialog exists, so the box itself is not among the disabled windows.
  if (p.dwStyle & MB_TASKMODAL) disabled = DisableThreadWindows();
  // The call returns only when the box has closed, so `box` and `bytes` stay valid for as long as
  // the dialog uses them.
  INT_PTR r = DialogBoxIndirectParamW(p.hInstance, reinterpret_cast<LPCDLGTEMPLATE>(bytes.data()), box.owner,
                                      MessageBoxProc, reinterpret_cast<LPARAM>(&box));
  for (HWND h : disabled)
    if (IsWindow(h)) EnableWindow(h, TRUE);
  // A failed dialog gives -1, while a message box reports failure as 0.
  return r < 0 ? 0 : static_cast<int>(r);
}

}  // namespace
}  // namespace qv::user::dialog

int MessageBoxIndirectW(LPCMSGBOXPARAMSW params) {
  // The size field must match exactly, which rejects a structure that was not filled in.
  if (!params || params->cbSize != sizeof(MSGBOXPARAMSW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  try {
    return qv::user::dialog::Run(*params);
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}

int MessageBoxExW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type, WORD languageId) {
  MSGBOXPARAMSW p{};
  p.cbSize = sizeof p;
  p.hwndOwner = owner;
  p.lpszText = text;
  p.lpszCaption = caption;
  p.dwStyle = type;
  p.dwLanguageId = languageId;
  return MessageBoxIndirectW(&p);
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  return MessageBoxExW(owner, text, caption, type, 0);
}

namespace qvtest::ui {

// The answer goes to the next box that opens, on whatever thread, so it has to be queued before
// the call that shows the box.
void QueueMessageBoxAnswer(int answer) {
  std::lock_guard lock(qv::user::dialog::AnswerLock());
  qv::user::dialog::Answers().push_back(answer);
}

// Drops the answers that no box has used, so they cannot end a later one.
void ClearMessageBoxAnswers() {
  std::lock_guard lock(qv::user::dialog::AnswerLock());
  qv::user::dialog::Answers().clear();
}

}  // namespace qvtest::ui
