// Dialogs from templates: creation in dialog units, the template's font, the keyboard
// interface of IsDialogMessageW, modal loops, item helpers and control colours.
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

#include "dialog_support.h"
#include "dialogs_rc.h"
#include "recorder.h"

using namespace dialogtest;

namespace {

// The record is reset before creation because WM_INITDIALOG arrives inside CreateDialogParamW and
// already fills initFocus; a later reset would wipe it. The caller destroys the dialog.
HWND Sample(HWND owner = nullptr, DLGPROC proc = RecordingProc) {
  Record() = Seen{};
  HWND dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(IDD_SAMPLE), owner, proc, 0);
  if (dialog) ShowWindow(dialog, SW_SHOW);
  return dialog;
}

// Takes the rectangle by value, so a literal in dialog units can be passed and converted in place
// with this dialog's own base units.
RECT DluRect(HWND dialog, RECT dlu) {
  MapDialogRect(dialog, &dlu);
  return dlu;
}

RECT ChildRect(HWND dialog, int id) {
  RECT r;
  GetWindowRect(GetDlgItem(dialog, id), &r);
  // The RECT is mapped as two points from the screen to the dialog's client area, which makes it
  // comparable with DluRect.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&r), 2);
  return r;
}

// The offset of the point size in a DLGTEMPLATEEX: after the fixed head, menu, class and title.
size_t PointSizeOffset(const std::vector<BYTE> &t) {
  // The fixed head is version and signature (4 bytes), help id, extended style and style (12),
  // item count (2) and four coordinates (8), 26 in all.
  size_t at = 26;
  for (int field = 0; field < 3; ++field) {
    WORD first;
    std::memcpy(&first, t.data() + at, 2);
    // Menu and class may be a 0xFFFF mark followed by an ordinal, 4 bytes together. The title has
    // no such form here and is always walked as a string.
    if (field < 2 && first == 0xFFFF) {
      at += 4;
      continue;
    }
    // Steps over a string including its terminator, so an empty field takes 2 bytes. With empty
    // menu and class and the title "Sample" the result is 26 + 2 + 2 + 14 = 44.
    while (true) {
      WORD c;
      std::memcpy(&c, t.data() + at, 2);
      at += 2;
      if (!c) break;
    }
  }
  return at;
}

TEST(DialogCreate, ControlsInDialogUnitsWithTheTemplateFont) {
  HWND dialog = Sample();
  ASSERT_NE(dialog, nullptr);
  WCHAR cls[16];
  GetClassNameW(dialog, cls, 16);
  EXPECT_EQ(std::u16string(cls), u"#32770");
  GetClassNameW(GetDlgItem(dialog, IDC_CHECK), cls, 16);
  EXPECT_EQ(std::u16string(cls), u"Button");
  GetClassNameW(GetDlgItem(dialog, IDC_LABEL), cls, 16);
  EXPECT_EQ(std::u16string(cls), u"Static");

  RECT client;
  GetClientRect(dialog, &client);
  // The template measures 220 by 140 dialog units, and that size is the client area's, without
  // caption and borders.
  RECT want = DluRect(dialog, {0, 0, 220, 140});
  EXPECT_EQ(client.right, want.right);
  EXPECT_EQ(client.bottom, want.bottom);
  RECT ok = ChildRect(dialog, IDOK);
  RECT okWant = DluRect(dialog, {110, 119, 160, 133});
  EXPECT_EQ(ok.left, okWant.left);
  EXPECT_EQ(ok.top, okWant.top);
  EXPECT_EQ(ok.right, okWant.right);

  HFONT font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
  ASSERT_NE(font, nullptr);
  // The controls get the dialog's own font handle, not a copy of the font.
  EXPECT_EQ(reinterpret_cast<HFONT>(SendDlgItemMessageW(dialog, IDC_CHECK, WM_GETFONT, 0, 0)), font);
  LOGFONTW lf{};
  GetObjectW(font, sizeof lf, &lf);
  EXPECT_EQ(lf.lfHeight, -11);  // 8 points at 96 DPI

  EXPECT_EQ(Record().initFocus, GetDlgItem(dialog, IDC_CHECK));
  EXPECT_EQ(FocusId(), IDC_CHECK);
  // The low word carries the default button's id and the high word the flag that there is one.
  EXPECT_EQ(SendMessageW(dialog, DM_GETDEFID, 0, 0), MAKELONG(IDOK, DC_HASDEFID));
  EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_SMALL), static_cast<UINT>(BST_CHECKED));
  DestroyWindow(dialog);
}

// The same bytes create two dialogs that differ only in the point size, so a difference in their
// sizes can come only from the font.
TEST(DialogCreate, FontWrittenIntoACopiedTemplateScalesTheDialog) {
  std::vector<BYTE> bytes = SampleTemplate();
  ASSERT_GT(bytes.size(), 40u);
  size_t at = PointSizeOffset(bytes);
  WORD points;
  std::memcpy(&points, bytes.data() + at, 2);
  // Checks that the offset really hit the point size before the bytes there are overwritten.
  ASSERT_EQ(points, 8);
  HWND small = CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATE>(bytes.data()), nullptr,
                                          RecordingProc, 0);
  points = 16;
  std::memcpy(bytes.data() + at, &points, 2);
  HWND large = CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATE>(bytes.data()), nullptr,
                                          RecordingProc, 0);
  ASSERT_TRUE(small && large);
  RECT a, b;
  GetClientRect(small, &a);
  GetClientRect(large, &b);
  // Twice the font: about twice the base units, so about twice the size in pixels.
  EXPECT_NEAR(static_cast<double>(b.right) / a.right, 2.0, 0.25);
  // The tolerance is needed because base units are whole pixels taken from font metrics, which do
  // not double exactly.
  EXPECT_NEAR(static_cast<double>(b.bottom) / a.bottom, 2.0, 0.25);
  EXPECT_EQ(b.right, DluRect(large, {0, 0, 220, 140}).right);
  LOGFONTW lf{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(large, WM_GETFONT, 0, 0)), sizeof lf, &lf);
  // 16 points at 96 DPI are 16 * 96 / 72 = 21.33 pixels, rounded to 21; the sign means character
  // height.
  EXPECT_EQ(lf.lfHeight, -21);
  DestroyWindow(small);
  DestroyWindow(large);
}

TEST(DialogCreate, TemplateWithoutFontUsesTheSystemUnits) {
  HWND dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(IDD_PLAIN), nullptr, RecordingProc, 0);
  ASSERT_NE(dialog, nullptr);
  LONG units = GetDialogBaseUnits();
  RECT client;
  GetClientRect(dialog, &client);
  // Horizontal units are quarters of the base width and vertical ones eighths of the base height.
  // With base units of 8 by 16, the 100 by 40 template would give 200 by 80 pixels.
  EXPECT_EQ(client.right, MulDiv(100, LOWORD(units), 4));
  EXPECT_EQ(client.bottom, MulDiv(40, HIWORD(units), 8));
  // Zero means that no font was set, so the dialog draws with the system font.
  EXPECT_EQ(SendMessageW(dialog, WM_GETFONT, 0, 0), 0);
  DestroyWindow(dialog);
}

TEST(DialogCreate, MissingTemplateFails) {
  EXPECT_EQ(CreateDialogParamW(nullptr, MAKEINTRESOURCEW(999), nullptr, RecordingProc, 0), nullptr);
  // The modal call reports failure as -1, where the modeless one returns a null handle.
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(999), nullptr, RecordingProc, 0), -1);
}

// One key press in a sequence. Steps build on each other: each starts from the focus that the step
// before it left.
struct KeyStep {
  WORD key;
  bool shift;
  int focus;  // the control with the focus afterwards
};

// The radio group takes part with its checked button only, so Tab goes from IDC_SMALL straight to
// IDC_APPLY. The order wraps from IDCANCEL to IDC_CHECK, and Shift+Tab wraps the other way.
TEST(DialogKeys, TabOrderFollowsTabStopsAndTheCheckedRadio) {
  HWND dialog = Sample();
  ASSERT_EQ(FocusId(), IDC_CHECK);
  const KeyStep steps[] = {
      {VK_TAB, false, IDC_THREE}, {VK_TAB, false, IDC_SMALL}, {VK_TAB, false, IDC_APPLY},
      {VK_TAB, false, IDOK},      {VK_TAB, false, IDCANCEL},  {VK_TAB, false, IDC_CHECK},
      {VK_TAB, true, IDCANCEL},   {VK_TAB, true, IDOK},
  };
  for (const KeyStep &s : steps) {
    qvtest::ui::Press(s.key, s.shift);
    // The focus moves only when IsDialogMessageW handles the key, so the queue is drained before
    // each check.
    PumpDialog(dialog);
    EXPECT_EQ(FocusId(), s.focus) << "after " << (s.shift ? "Shift+" : "") << "key " << s.key;
  }
  DestroyWindow(dialog);
}

TEST(DialogKeys, ArrowsMoveAndChooseWithinTheRadioGroup) {
  HWND dialog = Sample();
  // With TRUE as lParam, wParam is a window handle. Going through the dialog instead of SetFocus
  // also keeps its default button up to date.
  SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, IDC_SMALL)), TRUE);
  const KeyStep steps[] = {
      {VK_DOWN, false, IDC_MEDIUM}, {VK_DOWN, false, IDC_LARGE}, {VK_DOWN, false, IDC_SMALL},
      {VK_UP, false, IDC_LARGE},
  };
  // Down from the last button wraps to the first, and Up from the first wraps to the last. After
  // each step exactly the focused button is checked.
  for (const KeyStep &s : steps) {
    qvtest::ui::Press(s.key);
    PumpDialog(dialog);
    EXPECT_EQ(FocusId(), s.focus);
    for (int id : {IDC_SMALL, IDC_MEDIUM, IDC_LARGE})
      EXPECT_EQ(IsDlgButtonChecked(dialog, id), static_cast<UINT>(id == s.focus ? BST_CHECKED : BST_UNCHECKED));
  }
  // The chosen radio button is the group's tab stop.
  EXPECT_TRUE(GetWindowLongW(GetDlgItem(dialog, IDC_LARGE), GWL_STYLE) & WS_TABSTOP);
  // The tab stop has moved with the choice: IDC_SMALL held it at the start, when it was the
  // checked button.
  EXPECT_FALSE(GetWindowLongW(GetDlgItem(dialog, IDC_SMALL), GWL_STYLE) & WS_TABSTOP);
  DestroyWindow(dialog);
}

struct CommandCase {
  int focus;
  WORD key;
  int command;  // the WM_COMMAND id the dialog gets
};

TEST(DialogKeys, EnterPressesTheDefaultOrFocusedButtonAndEscCancels) {
  const CommandCase cases[] = {
      {IDC_CHECK, VK_RETURN, IDOK},
      {IDC_APPLY, VK_RETURN, IDC_APPLY},
      {IDC_CHECK, VK_ESCAPE, IDCANCEL},
  };
  // Each case needs a dialog of its own, because IDOK and IDCANCEL make RecordingProc end it.
  for (const CommandCase &c : cases) {
    HWND dialog = Sample();
    SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, c.focus)), TRUE);
    // Drops whatever creation and the focus change recorded, so the count below covers the key
    // alone.
    Record().commands.clear();
    qvtest::ui::Press(c.key);
    PumpDialog(dialog);
    // A fatal check, since the next lines index the first command. It also catches a key that is
    // reported twice.
    ASSERT_EQ(Record().commands.size(), 1u) << "focus " << c.focus << " key " << c.key;
    EXPECT_EQ(Record().commands[0].id, c.command);
    EXPECT_EQ(Record().commands[0].code, BN_CLICKED);
    DestroyWindow(dialog);
  }
}

TEST(DialogKeys, FocusOnAPushButtonMakesItTheDefaultLook) {
  HWND dialog = Sample();
  HWND ok = GetDlgItem(dialog, IDOK), apply = GetDlgItem(dialog, IDC_APPLY);
  // The mask isolates the button kind from the other style bits; the default look is itself a kind
  // of button.
  EXPECT_EQ(GetWindowLongW(ok, GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(apply), TRUE);
  EXPECT_EQ(GetWindowLongW(apply, GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  EXPECT_EQ(GetWindowLongW(ok, GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
  // A check box cannot be the default button, so moving there hands the look back to IDOK, which
  // is still the default id.
  SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, IDC_CHECK)), TRUE);
  EXPECT_EQ(GetWindowLongW(ok, GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  EXPECT_EQ(GetWindowLongW(apply, GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
  // Changing the default id must change the looks as well: IDCANCEL gains the default style and
  // IDOK loses it.
  SendMessageW(dialog, DM_SETDEFID, IDCANCEL, 0);
  EXPECT_EQ(SendMessageW(dialog, DM_GETDEFID, 0, 0), MAKELONG(IDCANCEL, DC_HASDEFID));
  EXPECT_EQ(GetWindowLongW(GetDlgItem(dialog, IDCANCEL), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  EXPECT_EQ(GetWindowLongW(ok, GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
  DestroyWindow(dialog);
}

// One mnemonic pressed in a fresh dialog, with the focus and check state it must lead to.
struct MnemonicCase {
  char16_t ch;
  bool alt;
  int focus;    // afterwards
  int checked;  // a control that must be checked afterwards (0: none changes)
};

TEST(DialogKeys, MnemonicsWithAndWithoutAlt) {
  const MnemonicCase cases[] = {
      {u'c', true, IDC_CHECK, IDC_CHECK},    // a check box is clicked
      {u'c', false, IDC_CHECK, IDC_CHECK},   // without Alt when the focus takes no characters
      {u'n', true, IDC_CHECK, 0},            // a label focuses what follows it
      {u's', true, IDC_SMALL, 0},            // so does a group box
      {u'l', true, IDC_LARGE, IDC_LARGE},    // a radio button is chosen
  };
  for (const MnemonicCase &c : cases) {
    HWND dialog = Sample();
    // IDC_APPLY is a push button, which wants no characters, so the case without Alt can work. It
    // is also no case's expected focus, so a mnemonic that did nothing would show.
    SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, IDC_APPLY)), TRUE);
    // Press takes a virtual key, and letter keys have the codes of the capitals: 'c' becomes 'C'.
    qvtest::ui::Press(static_cast<WORD>(c.ch - u'a' + 'A'), false, false, c.alt);
    PumpDialog(dialog);
    EXPECT_EQ(FocusId(), c.focus) << "mnemonic " << static_cast<char>(c.ch);
    // Where nothing should be checked, IDC_CHECK is watched and must stay clear. For 'n' this
    // tells focusing the check box from clicking it.
    int watched = c.checked ? c.checked : IDC_CHECK;
    EXPECT_EQ(IsDlgButtonChecked(dialog, watched), static_cast<UINT>(c.checked ? BST_CHECKED : BST_UNCHECKED));
    DestroyWindow(dialog);
  }
}

// The cues come in two stages, so the order of the keys matters: Tab reveals the focus rectangle
// only, then Alt reveals the underlined letters too.
TEST(DialogKeys, KeyboardUseShowsTheCues) {
  HWND dialog = Sample();
  HWND check = GetDlgItem(dialog, IDC_CHECK);
  EXPECT_EQ(SendMessageW(check, WM_QUERYUISTATE, 0, 0), UISF_HIDEFOCUS | UISF_HIDEACCEL);
  qvtest::ui::Press(VK_TAB);
  PumpDialog(dialog);
  EXPECT_EQ(SendMessageW(check, WM_QUERYUISTATE, 0, 0), UISF_HIDEACCEL);
  qvtest::ui::Press(VK_MENU);
  PumpDialog(dialog);
  EXPECT_EQ(SendMessageW(dialog, WM_QUERYUISTATE, 0, 0), 0);
  DestroyWindow(dialog);
}

// Taps the owner's messages during the modal loop. WM_ENTERIDLE reaches the owner when the
// dialog's queue runs empty, with the dialog's handle in lParam; other messages pass with handled
// left untouched.
LRESULT CountIdle(HWND h, UINT m, WPARAM w, LPARAM l, bool *handled) {
  if (m != WM_ENTERIDLE) return 0;
  *handled = true;
  ++Record().idles;
  // The owner's state must be taken here, inside the loop, because it is enabled again by the time
  // DialogBoxParamW returns.
  Record().ownerEnabledInLoop = IsWindowEnabled(h);
  EXPECT_EQ(w, static_cast<WPARAM>(MSGF_DIALOGBOX));
  // The test's input comes once the dialog waits: Tab, Space on the three-state box, Enter.
  if (Record().idles == 1) {
    HWND dialog = reinterpret_cast<HWND>(l);
    EXPECT_TRUE(IsWindowVisible(dialog));
    // Sent on the first idle only, or every later wait would type the keys again. Tab goes from
    // IDC_CHECK to IDC_THREE, Space clicks it, and Enter presses the default IDOK, which ends the
    // dialog.
    qvtest::ui::Press(VK_TAB);
    qvtest::ui::Press(VK_SPACE);
    qvtest::ui::Press(VK_RETURN);
  }
  return 0;
}

TEST(DialogModal, RunsUntilEndDialogWithTheOwnerDisabled) {
  HWND owner = usertest::MakeTop(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  // The tap has to be in place before DialogBoxParamW, which does not return until the dialog has
  // ended.
  usertest::SetTap(CountIdle);
  Record() = Seen{};
  INT_PTR r = DialogBoxParamW(nullptr, MAKEINTRESOURCEW(IDD_SAMPLE), owner, RecordingProc, 0);
  usertest::SetTap(nullptr);
  EXPECT_EQ(r, IDOK);
  EXPECT_GE(Record().idles, 1);
  // The field starts as true in Seen, so false proves that an idle message saw the owner disabled.
  EXPECT_FALSE(Record().ownerEnabledInLoop);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(GetActiveWindow(), owner);
  // One command from Space on the three-state box and one from Enter; Tab adds none.
  ASSERT_EQ(Record().commands.size(), 2u);
  EXPECT_EQ(Record().commands[0].id, IDC_THREE);
  EXPECT_EQ(Record().commands[1].id, IDOK);
  // No window with the dialog's class and title is left, so the modal call has destroyed it and
  // not just hidden it.
  EXPECT_EQ(FindWindowW(u"#32770", u"Sample"), nullptr);
  DestroyWindow(owner);
}

// Ends the dialog with its own creation parameter, so the caller can follow the value from
// DialogBoxParamW's last argument to its result.
INT_PTR CALLBACK EndAtOnce(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_INITDIALOG) EndDialog(dialog, lParam);
  return FALSE;
}

TEST(DialogModal, EndDialogDuringInitReturnsAtOnce) {
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(IDD_PLAIN), nullptr, EndAtOnce, 42), 42);
  // A null handle is refused with FALSE.
  EXPECT_FALSE(EndDialog(nullptr, 1));
}

// A handler that runs a loop of its own (a progress wait, a check run) dispatches the dialog's
// end there; the modal loop still ends when the handler returns.
constexpr UINT kRunInner = WM_USER + 30, kEndInside = WM_USER + 31;
// The timer callback gets no pointer to the dialog, so the procedure leaves the handle here at
// WM_INITDIALOG.
HWND g_innerDialog = nullptr;
// A watchdog: if the modal loop misses the end, this ends the dialog with -5, and the test fails
// on the value instead of hanging. Killing the timer first makes it fire once.
void CALLBACK EndHanging(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  if (g_innerDialog) EndDialog(g_innerDialog, -5);
}
INT_PTR CALLBACK EndInsideAnInnerLoop(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) {
    g_innerDialog = dialog;
    // Posted, not sent, so that the handler runs from the modal loop after initialisation is over.
    PostMessageW(dialog, kRunInner, 0, 0);
  } else if (message == kRunInner) {
    PostMessageW(dialog, kEndInside, 0, 0);
    MSG msg{};
    // The inner loop takes kEndInside off the queue, so EndDialog runs two levels below the modal
    // loop, which never sees that message itself. It stops on an empty queue or after 100
    // messages.
    for (int i = 0; i < 100 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) DispatchMessageW(&msg);
    return TRUE;
  } else if (message == kEndInside) {
    EndDialog(dialog, 7);
    return TRUE;
  }
  return FALSE;
}

TEST(DialogModal, EndDialogInsideALoopOfAHandlerEndsTheDialog) {
  UINT_PTR watch = SetTimer(nullptr, 0, 2000, &EndHanging);
  // 7 comes from the inner EndDialog, while -5 would mean that the watchdog had to step in.
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(IDD_PLAIN), nullptr, EndInsideAnInnerLoop, 0), 7);
  KillTimer(nullptr, watch);
  g_innerDialog = nullptr;
}

// A text with what GetDlgItemInt must make of it: the success flag and the value, which is 0 on
// failure.
struct IntCase {
  const char16_t *text;
  BOOL isSigned;
  BOOL translated;
  UINT value;
};

// Blanks around a number are accepted, but trailing letters, an empty text or a minus sign in an
// unsigned read fail as a whole. The large values sit at the limits: 4294967295 is the last
// unsigned one, and 2147483648 is one past the last signed one.
TEST(DialogItems, TextNumbersAndChecks) {
  HWND dialog = Sample();
  const IntCase cases[] = {
      {u"42", FALSE, TRUE, 42},          {u"  -7 ", TRUE, TRUE, static_cast<UINT>(-7)},
      {u"-7", FALSE, FALSE, 0},          {u"12abc", TRUE, FALSE, 0},
      {u"", TRUE, FALSE, 0},             {u"4294967295", FALSE, TRUE, 4294967295u},
      {u"4294967296", FALSE, FALSE, 0},  {u"2147483648", TRUE, FALSE, 0},
  };
  for (const IntCase &c : cases) {
    SetDlgItemTextW(dialog, IDC_LABEL, c.text);
    // 2 is neither TRUE nor FALSE, so a call that leaves the flag unwritten fails the comparison.
    BOOL ok = 2;
    EXPECT_EQ(GetDlgItemInt(dialog, IDC_LABEL, &ok, c.isSigned), c.value);
    EXPECT_EQ(ok, c.translated);
  }
  SetDlgItemInt(dialog, IDC_LABEL, static_cast<UINT>(-15), TRUE);
  WCHAR text[16];
  // The count leaves out the terminator: "-15" gives 3.
  EXPECT_EQ(GetDlgItemTextW(dialog, IDC_LABEL, text, 16), 3u);
  EXPECT_EQ(std::u16string(text), u"-15");
  // Checks one button and clears the others in the id range, here IDC_SMALL, which RecordingProc
  // had checked.
  CheckRadioButton(dialog, IDC_SMALL, IDC_LARGE, IDC_MEDIUM);
  EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_SMALL), static_cast<UINT>(BST_UNCHECKED));
  EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_MEDIUM), static_cast<UINT>(BST_CHECKED));
  CheckDlgButton(dialog, IDC_THREE, BST_INDETERMINATE);
  EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_THREE), static_cast<UINT>(BST_INDETERMINATE));
  CheckDlgButton(dialog, IDC_CHECK, BST_INDETERMINATE);  // a two-state box takes it as checked
  EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_CHECK), static_cast<UINT>(BST_CHECKED));
  DestroyWindow(dialog);
}

// Global so that RedProc can reach it. It has to exist before the dialog paints and outlive its
// window.
HBRUSH g_red = nullptr;

// Answers the colour messages with the brush itself as the return value, which the dialog manager
// passes on for these messages. Everything else is recorded as usual.
INT_PTR CALLBACK RedProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CTLCOLORDLG || message == WM_CTLCOLORSTATIC) return reinterpret_cast<INT_PTR>(g_red);
  return RecordingProc(dialog, message, wParam, lParam);
}

COLORREF ClientPixel(HWND window, int x, int y) {
  HDC dc = GetDC(window);
  COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(window, dc);
  return c;
}

TEST(DialogPaint, BackgroundsComeFromTheDialogProcedure) {
  HWND plain = Sample();
  // Paints at once; otherwise the pixel could be read before the pending WM_PAINT had drawn it.
  UpdateWindow(plain);
  EXPECT_EQ(ClientPixel(plain, 2, 2), GetSysColor(COLOR_3DFACE));
  DestroyWindow(plain);
  g_red = CreateSolidBrush(RGB(255, 0, 0));
  HWND red = Sample(nullptr, RedProc);
  UpdateWindow(red);
  EXPECT_EQ(ClientPixel(red, 2, 2), RGB(255, 0, 0));
  // A check box asks for its background through WM_CTLCOLORSTATIC, so RedProc colours it too. The
  // pixel lies just inside the box's top right corner.
  RECT label = ChildRect(red, IDC_THREE);
  EXPECT_EQ(ClientPixel(red, label.right - 2, label.top + 1), RGB(255, 0, 0));  // a check box's own background
  DestroyWindow(red);
  DeleteObject(g_red);
}

}  // namespace

namespace {

std::vector<BYTE> g_probeData;

// Keeps a copy of the creation data, size word included, because the pointer is only looked at
// during WM_CREATE.
LRESULT CALLBACK ProbeProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_CREATE) {
    auto *data = static_cast<const BYTE *>(reinterpret_cast<CREATESTRUCTW *>(l)->lpCreateParams);
    // The creation data comes after its size word, which does not count itself.
    WORD size = 0;
    if (data) std::memcpy(&size, data, 2);
    // Without data both ends are null and the copy is empty. With a size word of 4 the range
    // covers 2 + 4 = 6 bytes.
    g_probeData.assign(data, data ? data + 2 + size : data);
  }
  return DefWindowProcW(h, m, w, l);
}

TEST(DialogNested, ControlParentChildrenJoinTheTabOrderAndMnemonics) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = ProbeProc;
  wc.lpszClassName = u"DataProbe";
  // The class must be registered before the page is created, since the page's template creates a
  // control of it.
  RegisterClassW(&wc);
  HWND dialog = Sample();
  HWND page = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(IDD_PAGE), dialog, RecordingProc, 0);
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(GetWindowLongW(page, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
  EXPECT_FALSE(GetWindowLongW(page, GWL_STYLE) & WS_CAPTION);
  // The bytes are little-endian words: the size 4, then 0x1234 and 0x5678.
  EXPECT_EQ(g_probeData, (std::vector<BYTE>{4, 0, 0x34, 0x12, 0x78, 0x56}));

  // Starts at the outer dialog's last tab stop. The next Tab enters the page, two more pass
  // through it and wrap to IDC_CHECK, and Shift+Tab goes back in at the page's last control.
  SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, IDCANCEL)), TRUE);
  const KeyStep steps[] = {{VK_TAB, false, IDC_INNER}, {VK_TAB, false, IDC_INSIDE}, {VK_TAB, false, IDC_CHECK},
                           {VK_TAB, true, IDC_INSIDE}};
  for (const KeyStep &s : steps) {
    qvtest::ui::Press(s.key, s.shift);
    PumpDialog(dialog);
    EXPECT_EQ(FocusId(), s.focus);
  }
  qvtest::ui::Press('I', false, false, true);
  // The message goes through the outer dialog only, so its search for a mnemonic has to descend
  // into the page.
  PumpDialog(dialog);
  EXPECT_EQ(FocusId(), IDC_INNER);
  EXPECT_EQ(IsDlgButtonChecked(page, IDC_INNER), static_cast<UINT>(BST_CHECKED));
  DestroyWindow(dialog);
}

}  // namespace

namespace {

// What the probe control answers to WM_GETDLGCODE. A test sets it before moving the focus, as the
// dialog manager may ask at any key or focus change.
LRESULT g_probeCode = 0;
std::vector<UINT> g_probeSaw;

// Stands in for a control with a chosen dialog code, and logs the key and selection messages that
// get past the dialog manager.
LRESULT CALLBACK KeyProbeProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_GETDLGCODE) return g_probeCode;
  if (m == WM_KEYDOWN || m == WM_CHAR || m == 0x00B1 /* EM_SETSEL */) g_probeSaw.push_back(m);
  return DefWindowProcW(h, m, w, l);
}

struct CodeCase {
  LRESULT code;
  WORD key;
  bool probeGetsKey;  // the control saw WM_KEYDOWN (or WM_CHAR for letters)
  bool keepsFocus;
  int command;        // a WM_COMMAND the dialog got (0: none)
};

// The cases come mostly in pairs: with code 0 the dialog acts on the key, and with the matching
// DLGC flag the probe receives it, keeps the focus and no command is raised.
TEST(DialogKeys, DialogCodesDecideWhoGetsTheKeys) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = KeyProbeProc;
  wc.lpszClassName = u"KeyProbe";
  RegisterClassW(&wc);
  const CodeCase cases[] = {
      {0, VK_TAB, false, false, 0},
      {DLGC_WANTTAB, VK_TAB, true, true, 0},
      {0, VK_DOWN, false, false, 0},
      {DLGC_WANTARROWS, VK_DOWN, true, true, 0},
      {0, VK_RETURN, false, false, IDOK},  // the dialog ends and hides
      {DLGC_WANTALLKEYS, VK_RETURN, true, true, 0},
      {DLGC_WANTALLKEYS, VK_ESCAPE, true, true, 0},
      {0, VK_ESCAPE, false, false, IDCANCEL},
      {DLGC_WANTCHARS, 'C', true, true, 0},
      {0, 'C', false, false, IDC_CHECK},  // the check box's mnemonic
  };
  for (const CodeCase &c : cases) {
    HWND dialog = Sample();
    // The probe has no text and so no mnemonic of its own. As the newest child it is last in the
    // tab order, so Tab wraps away from it.
    HWND probe = CreateWindowExW(0, u"KeyProbe", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 20, 20, dialog,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(99)), nullptr, nullptr);
    g_probeCode = c.code;
    SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(probe), TRUE);
    // Cleared after the focus change, so that only messages caused by the key count.
    g_probeSaw.clear();
    Record().commands.clear();
    qvtest::ui::Press(c.key);
    PumpDialog(dialog);
    // For a letter WM_CHAR is the telling message, as the mnemonic search works on characters; the
    // other keys are judged by WM_KEYDOWN.
    UINT wanted = c.key == 'C' ? WM_CHAR : WM_KEYDOWN;
    bool got = std::find(g_probeSaw.begin(), g_probeSaw.end(), wanted) != g_probeSaw.end();
    EXPECT_EQ(got, c.probeGetsKey) << "code " << c.code << " key " << c.key;
    EXPECT_EQ(GetFocus() == probe, c.keepsFocus) << "code " << c.code << " key " << c.key;
    // The last command is compared, and 0 stands for none.
    int command = Record().commands.empty() ? 0 : Record().commands.back().id;
    EXPECT_EQ(command, c.command) << "code " << c.code << " key " << c.key;
    DestroyWindow(dialog);
  }
  // A control that takes selections has its text selected when the dialog moves onto it.
  HWND dialog = Sample();
  HWND probe = CreateWindowExW(0, u"KeyProbe", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 20, 20, dialog,
                               nullptr, nullptr, nullptr);
  g_probeCode = DLGC_HASSETSEL | DLGC_WANTCHARS;
  g_probeSaw.clear();
  SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(probe), TRUE);
  // Exactly one logged message: the focus change selects the text once and produces no key
  // messages.
  EXPECT_EQ(g_probeSaw, std::vector<UINT>{0x00B1});
  DestroyWindow(dialog);
}

}  // namespace
