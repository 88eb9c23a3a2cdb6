// Command state: the state record (vEx, CmdUI) that a window's state handlers receive
// through the registered "CmdUI" message, and the walks that send it over a menu, a
// toolbar, a dialog's children or the windows of one command.
//
// A state handler is bound under MessageKey(id, kCmdUIPlaceholder) and takes the record
// from lParam; a class that answers queries binds the bare placeholder to
// bWnd::DispatchById. The same record carries data both ways: with CMDUI_WRITE set the
// handler writes its values into the controls, without it reads them back.
#pragma once
#include "objects/arr.h"
#include "windows/wnd.h"

// vEx flag word.
constexpr DWORD CMDUI_WRITE = 0x1;
constexpr DWORD CMDUI_ENABLED = 0x2;
constexpr DWORD CMDUI_CHECKED = 0x4;
constexpr DWORD CMDUI_DEFAULT = 0x8;
constexpr DWORD CMDUI_SHOWN = 0x10;

// CmdUI result bits.
constexpr DWORD CMDUI_ANYENABLED = 0x1;
constexpr DWORD CMDUI_HANDLED = 0x2;
constexpr DWORD CMDUI_DELETED = 0x4;

// CmdUI kinds.
constexpr int CMDUI_CONTROL = 1;
constexpr int CMDUI_MENUITEM = 2;
constexpr int CMDUI_TOOLBUTTON = 3;

// The class code of a control: 1 dialog, 2 button, 3 list box, 4 combo box, 5 edit,
// 6 up-down, 7 hot key, 8 rich edit, 0 anything else. Only the text read knows rich edits;
// every other operation treats them as an unknown class.
constexpr int CONTROL_RICHEDIT = 8;
int GetControlKind(HWND window);

// The abstract state record: one flag word; its operations only record what they were told.
class vEx {
 public:
  virtual ~vEx() = default;
  virtual UINT GetId();
  virtual int Enable(int on);
  virtual int SetDefault(int on);
  virtual int Show(int on);
  virtual void PutText(const WCHAR *text);
  virtual const WCHAR *GetText();
  virtual void SetText(const WCHAR *text);
  virtual int GetValue();
  virtual void SetValue(int value);
  virtual void SetRange(int minimum, int maximum);
  virtual int GetCheck();
  virtual void SetCheck(int check);
  virtual int GetRadio();
  virtual void SetRadio(int on);
  virtual const WCHAR *Reserved15();
  virtual void SetList(int index, const WCHAR *text);
  virtual int GetCount();
  virtual void Truncate(int count);

  DWORD flags = 0;
};

// The record for one target: a dialog control, a menu item or a toolbar button.
class CmdUI : public vEx {
 public:
  CmdUI(int kind, HWND target, HWND owner, DWORD flags);
  ~CmdUI() override;

  UINT GetId() override;
  int Enable(int on) override;
  int SetDefault(int on) override;
  int Show(int on) override;
  const WCHAR *GetText() override;
  void SetText(const WCHAR *text) override;
  int GetValue() override;
  void SetValue(int value) override;
  void SetRange(int minimum, int maximum) override;
  int GetCheck() override;
  void SetCheck(int check) override;
  int GetRadio() override;
  void SetRadio(int on) override;
  void SetList(int index, const WCHAR *text) override;
  int GetCount() override;
  void Truncate(int count) override;
  virtual void ExchangeValue(int *value);
  virtual int GetSelection();
  virtual void SetSelection(int selection);
  virtual int Reserved22();
  virtual void SetFontOrDefault(HFONT font);

  // Writes the array's text into the target (CMDUI_WRITE) or reads the target's into it.
  void ExchangeText(tArr<WCHAR> &text);

  // Queries every button of the toolbar; true when some button is enabled.
  static bool UpdateToolbar(HWND answering, HWND toolbar, DWORD direction);
  // Sends the state query for this record's id to the answering window (nothing when null).
  void Query(HWND answering);
  // The rich edit's streaming callback (the cookie is the record): appends the bytes as
  // UTF-16 characters behind the streamed text and keeps it terminated.
  static DWORD CALLBACK AppendStreamText(DWORD_PTR cookie, LPBYTE bytes, LONG count, LONG *done);

  HWND hwnd;
  HWND owner;
  int kind;
  WCHAR *text = nullptr;
  UINT capacity = 0;
  UINT menuState = 0;
  DWORD result = 0;
  UINT id = 0;
  UINT stored = 0;  // streamed text: its length + 1, 0 when empty

 private:
  HMENU Menu() const { return reinterpret_cast<HMENU>(hwnd); }
  // A rich edit's whole text, streamed out as Unicode plain text.
  const WCHAR *StreamRichText();
  void Handled() { result |= CMDUI_HANDLED; }
  WCHAR *Room(UINT size);
  void MoveFocusAway();
  void DeleteMenuItem();
};

// The state record of one toolbar button: the button's state byte (TBSTATE_ bits) and a
// mark that any setter ran.
class CToolbarState : public vEx {
 public:
  explicit CToolbarState(BYTE state) : state(state) {}
  // Sets or clears TBSTATE_ENABLED; the previous bit.
  int Enable(int on) override;
  // Clears TBSTATE_HIDDEN (1) or sets it (0).
  int Show(int on) override;
  int SetDefault(int) override { return 0; }
  void SetCheck(int check) override;
  int GetCheck() override { return (state & TBSTATE_CHECKED) ? 1 : 0; }
  void SetRadio(int on) override { SetCheck(on); }
  int GetRadio() override { return GetCheck(); }

  BYTE state;
  bool changed = false;
};

// The record that collects a toolbar button's tip: PutText replaces the text, SetText only
// fills an empty one; nothing else changes.
class CTipText : public vEx {
 public:
  static constexpr int kRoom = 1024;
  CTipText() { text[0] = 0; }
  int Enable(int on) override { return on; }
  int SetDefault(int) override { return 0; }
  int Show(int) override { return 1; }
  void SetCheck(int) override {}
  void PutText(const WCHAR *given) override;
  void SetText(const WCHAR *given) override;
  const WCHAR *GetText() override { return text; }

  WCHAR text[kRoom];
};

// The menu walk; true when the menu has items and one of them is enabled. The counter,
// when given, counts the items whose state changed.
bool UpdateMenuItems(HWND answering, HMENU menu, int *changed);
// Queries the windows of one command below root (and toolbar buttons); true when a
// handler answered.
bool UpdateCommandCmdUI(HWND root, UINT id, DWORD direction);

// A depth-first walk: pre-visit, the children, post-visit; a false pre-visit skips the subtree.
typedef bool (*PFN_WINDOWVISIT)(HWND window, void *data);
void WalkWindowTreeCallbacks(HWND root, PFN_WINDOWVISIT pre, PFN_WINDOWVISIT post, void *data);

// The mixin of windows that take part in the walks.
class vUIwnd {
 public:
  virtual ~vUIwnd() = default;
  // A window of this module (not null, not excluded; made with this module's instance or
  // none): the walk asks about it and its controls, and skips any other with its children.
  virtual bool IsOwnControl(HWND window, DWORD direction);
  static bool IsExcludedFromCmdUI(HWND window) { return window == nullptr; }

  int UpdateMenuCmdUI(HWND answering, HMENU menu, int *changed);
  void UpdateCmdUIChildren(HWND answering, HWND parent, DWORD direction);
  void UpdateCmdUI(HWND dialog, DWORD direction);
  // The walk over the dialog's controls, then over a second window's (a page's frame)
  // outside the dialog; the dialog answers for both. A null extra window walks the dialog only.
  void UpdateCmdUI(HWND dialog, HWND extra, DWORD direction);
  // The state query for one control, answered by `answering`.
  void UpdateCommand(HWND answering, HWND control, DWORD direction);

  // The command-update hook any page can use, for the commands of `dialog`. A request that
  // names a window is only remembered (1); a request without one is remembered and the
  // commands are refreshed at once (1); a call that is no request refreshes them only when a
  // request has been remembered (1), else answers 0. The request stays remembered until
  // ForgetCommandUpdate (the window's end).
  virtual int CommandUpdate(HWND dialog, bool request, HWND named);
  bool CommandUpdateAsked() const { return (uiFlags & kUpdateAsked) != 0; }
  void ForgetCommandUpdate() { uiFlags &= ~kUpdateAsked; }

 protected:
  static constexpr DWORD kUpdateAsked = 0x4;
  // The hook's refresh: the walk over the dialog's controls in the read direction.
  virtual void RefreshCommands(HWND dialog) { UpdateCmdUI(dialog, 0); }

  DWORD uiFlags = 0;  // bit 0: a walk is running; bit 2: a command update was asked for

 private:
  void UpdateCmdUIChildren(HWND answering, HWND parent, HWND skip, DWORD direction);
};
