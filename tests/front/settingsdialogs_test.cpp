// The settings as the program runs them over its frame, headless, in the test's
// $QUORVIX_HOME: the program settings dialog shows its panes whole (the page tree, the
// navigation bar above the page, the OK, Cancel and Help buttons inside the window) and a
// click on OK closes it; the segment text has one readable size in the error table and in the
// panes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <win32/qvtest.h>
#include <interfaces/edithost.h>
#include <interfaces/treelist.h>
#include "display.h"
#include "frame.h"
#include "framehost.h"
#include "fronttexts.h"
#include "lang/multilang.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace {

// Drives the two settings dialogs from inside their own modal loops and then checks what was
// recorded. The fixture copies the sample project and Open brings up a frame on it; each test
// posts a menu command and pumps messages with Drive. While a dialog runs, the test body is stuck
// inside that pump, so thread-timer callbacks find the dialog, look at its controls and click.
// They leave their findings in function-static objects, which a test must reset before it sets its
// timer and reads once the dialog is gone. The last test opens no dialog and compares font heights
// instead.
std::u16string Wide(const std::string &text) { return std::u16string(text.begin(), text.end()); }

// Each round empties the thread's queue through the frame and then sleeps, so the default 20
// rounds give timers and background work at least roughly 100 ms. The result is false once WM_QUIT
// was taken from the queue.
bool Drive(CFrame &frame, int rounds = 20) {
  for (int i = 0; i < rounds; ++i) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return false;
      frame.ProcessMessage(&msg);
    }
    Sleep(5);
  }
  return true;
}

// The first window below `root` (depth first) with the identifier and the class.
HWND FindControl(HWND root, int id, const char16_t *className) {
  for (HWND child = GetWindow(root, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    WCHAR name[64] = {};
    GetClassNameW(child, name, 64);
    // Both have to match, because nested pages may reuse an identifier for a control of another
    // class. The class name is compared without regard to case.
    if (GetDlgCtrlID(child) == id && lstrcmpiW(name, className) == 0) return child;
    if (HWND found = FindControl(child, id, className)) return found;
  }
  return nullptr;
}

// A text longer than 255 characters is cut; a window without text gives an empty string.
std::u16string Caption(HWND window) {
  WCHAR text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

// Touching edges count as inside, but an empty or inverted inner rectangle does not: a control of
// zero width fails even in the middle of the dialog.
bool Inside(const RECT &inner, const RECT &outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom && inner.right > inner.left && inner.bottom > inner.top;
}

// A control seen in the dialog: shown, and wholly inside the dialog's client area.
struct Part {
  bool found = false, shown = false, inside = false;
};
Part Look(HWND dialog, HWND control) {
  Part part;
  part.found = control != nullptr;
  // A missing control leaves all three flags false, so the test reports it by name instead of
  // measuring a null window.
  if (!control) return part;
  // IsWindowVisible also needs the parents to be visible, so a control on a hidden page counts as
  // hidden.
  part.shown = IsWindowVisible(control) != FALSE;
  RECT client{}, r{};
  GetClientRect(dialog, &client);
  // The client rectangle starts at 0,0 of the dialog, while GetWindowRect answers in screen
  // coordinates. Mapping the RECT as two points to the null window brings both into screen
  // coordinates.
  MapWindowPoints(dialog, nullptr, reinterpret_cast<POINT *>(&client), 2);
  GetWindowRect(control, &r);
  part.inside = Inside(r, client);
  return part;
}

// What the program settings dialog showed while it ran modally over the frame, one step per
// tick of a thread timer inside its loop.
struct AppSettingsSeen {
  // Counts the ticks that found the dialog, not the ticks of the timer.
  int step = 0;
  // The handle is kept after the dialog closes; the test asks IsWindow about it to learn that it
  // is gone.
  HWND dialog = nullptr, owner = nullptr;
  SIZE size{};
  Part ok, cancel, help, tree, navigation;
  bool clicked = false;
  std::vector<UINT> commands;  // WM_COMMAND identifiers the dialog received
};
// Hook and timer procedures get no context pointer, so they share their state with the test
// through this static object.
AppSettingsSeen &SeenAppSettings() {
  static AppSettingsSeen seen;
  return seen;
}

// A WH_CALLWNDPROC hook sees messages sent to a window before its procedure runs, which is how a
// button reports its click to the dialog. Nothing is recorded until the timer has stored the
// dialog's handle.
LRESULT CALLBACK WatchDialogCommands(int code, WPARAM w, LPARAM l) {
  auto *call = reinterpret_cast<CWPSTRUCT *>(l);
  AppSettingsSeen &seen = SeenAppSettings();
  if (code == HC_ACTION && call && seen.dialog && call->hwnd == seen.dialog && call->message == WM_COMMAND)
    seen.commands.push_back(LOWORD(call->wParam));
  return CallNextHookEx(nullptr, code, w, l);
}

void CALLBACK LookAtAppSettings(HWND, UINT, UINT_PTR, DWORD) {
  AppSettingsSeen &seen = SeenAppSettings();
  HWND dialog = GetActiveWindow();
  // rfind with position 0 is a test for the beginning, so a caption that goes on after these words
  // passes too. Leaving here does not use up a step; the next tick tries again.
  if (!dialog || Caption(dialog).rfind(u"Program settings", 0) != 0 || !IsWindowVisible(dialog)) return;
  if (seen.dialog && seen.dialog != dialog) return;
  seen.dialog = dialog;
  // One step per tick lets the dialog's loop handle the messages of one step before the next step
  // looks at the result.
  switch (seen.step++) {
    case 0: {
      // The user picks the first page in the tree.
      HWND tree = FindControl(dialog, 101, u"SysTreeView32");
      seen.tree = Look(dialog, tree);
      // Asks for the first root item and makes it the selected one; the rest is looked at on the
      // next tick, after the page has had time to appear.
      if (tree)
        SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
      return;
    }
    case 1: {
      seen.owner = GetWindow(dialog, GW_OWNER);
      RECT r{};
      GetWindowRect(dialog, &r);
      seen.size = SIZE{r.right - r.left, r.bottom - r.top};
      seen.ok = Look(dialog, FindControl(dialog, IDOK, u"Button"));
      seen.cancel = Look(dialog, FindControl(dialog, IDCANCEL, u"Button"));
      seen.help = Look(dialog, FindControl(dialog, 9, u"Button"));
      HWND bar = nullptr;
      // The bar is not a direct child of the dialog: GetDlgItem searches one level only, so each
      // direct child is asked for it until one has it.
      for (HWND child = FindWindowExW(dialog, nullptr, nullptr, nullptr); child && !bar;
           child = FindWindowExW(dialog, child, nullptr, nullptr))
        bar = GetDlgItem(child, 51);
      seen.navigation = Look(dialog, bar);
      return;
    }
    case 2: {
      // OK with the mouse; a dialog that cannot show it is cancelled.
      HWND ok = FindControl(dialog, IDOK, u"Button");
      if (ok && seen.ok.shown && seen.ok.inside) {
        RECT r{};
        GetWindowRect(ok, &r);
        // The click goes to the button's centre in screen coordinates: edges at 100 and 180 give
        // 140.
        qvtest::ui::Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        seen.clicked = true;
      }
      return;
    }
    default:
      // A dialog still open after the click step is told to cancel on each further tick, so that
      // the waiting test comes to an end.
      PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
      return;
  }
}

// The project settings dialog is cancelled as soon as it shows.
HWND &CancelledDialog() {
  static HWND dialog = nullptr;
  return dialog;
}
void CALLBACK CancelProjectSettings(HWND, UINT, UINT_PTR, DWORD) {
  HWND dialog = GetActiveWindow();
  if (!dialog || Caption(dialog).rfind(u"Project settings", 0) != 0 || !IsWindowVisible(dialog)) return;
  // The timer keeps ticking while the dialog closes; one dialog gets one click.
  if (CancelledDialog() == dialog) return;
  CancelledDialog() = dialog;
  HWND cancel = FindControl(dialog, IDCANCEL, u"Button");
  if (cancel) {
    RECT r{};
    GetWindowRect(cancel, &r);
    qvtest::ui::Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  } else {
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  }
}

class SettingsDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    std::error_code ignored;
    // Kept so that TearDown can restore it for the tests that follow in the same process.
    workingFolder = fs::current_path(ignored);
    FrontTexts().Bind(GetModuleHandleW(nullptr));
    folder = qvtest::FreshFolder("settingsdialogs");
    // The tests work on a copy, so the sample in the source tree stays as it is.
    fs::copy(fs::path(QV_SOURCE_DIR) / "examples/demo", folder / "demo", fs::copy_options::recursive);
    project = folder / "demo" / "demo.qvproject";
    qvtest::ui::ClearMessageBoxAnswers();
    // A process-wide switch for the time of the test; TearDown turns it on again.
    qvtest::ui::SetRibbonFrameworkAvailable(false);
  }
  void TearDown() override {
    qvtest::ui::ClearMessageBoxAnswers();
    qvtest::ui::SetRibbonFrameworkAvailable(true);
    std::error_code ignored;
    if (!workingFolder.empty()) fs::current_path(workingFolder, ignored);
  }
  // The frame on the sample project, checked.
  void Open(CFrame &frame) {
    ASSERT_NE(frame.Core(), nullptr) << "the core is not in " << QV_BIN_DIR;
    // The quotes keep a path with spaces together as one argument. Wide copies char by char
    // without decoding, which is right for ASCII paths.
    std::u16string line = u"\"" + Wide(project.string()) + u"\"";
    ASSERT_TRUE(frame.HandOver(line.c_str()));
    ASSERT_TRUE(frame.CreateFrameWindow(SW_SHOWNORMAL));
    ASSERT_EQ(frame.Core()->Start(), S_OK);
    SetForegroundWindow(frame.GetHwnd());
    Drive(frame);
  }
  fs::path folder, project, workingFolder;
};

TEST_F(SettingsDialogs, TheProgramSettingsShowTheirButtonsAndOkIsClicked) {
  CFrame frame(GetModuleHandleW(nullptr));
  Open(frame);
  HWND window = frame.GetHwnd();
  SeenAppSettings() = AppSettingsSeen{};
  HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, WatchDialogCommands, nullptr, GetCurrentThreadId());
  // A timer without a window belongs to the thread, so its callback runs from whichever message
  // loop is active, the dialog's modal loop included.
  UINT_PTR timer = SetTimer(nullptr, 0, 40, &LookAtAppSettings);
  // Settings > Program settings... (the core's command 301).
  PostMessageW(window, WM_COMMAND, 1301, 0);
  // Waits until the dialog has been seen and its window no longer exists. The dialog's whole run
  // can fall into a single round; if it never shows, the 200 rounds of 5 ms end the wait.
  for (int i = 0; i < 200 && (!SeenAppSettings().dialog || IsWindow(SeenAppSettings().dialog)); ++i) Drive(frame, 1);
  // Timer and hook go before the assertions, since a failed ASSERT leaves the test at once.
  KillTimer(nullptr, timer);
  UnhookWindowsHookEx(hook);
  const AppSettingsSeen &seen = SeenAppSettings();
  ASSERT_NE(seen.dialog, nullptr) << "the program settings dialog did not show";
  EXPECT_FALSE(IsWindow(seen.dialog));
  EXPECT_EQ(seen.owner, window);
  for (const auto &[name, part] : {std::pair<const char *, Part>{"OK", seen.ok}, {"Cancel", seen.cancel},
                                   {"Help", seen.help}, {"page tree", seen.tree},
                                   {"navigation bar", seen.navigation}}) {
    EXPECT_TRUE(part.found) << name;
    EXPECT_TRUE(part.shown) << name << " is hidden";
    EXPECT_TRUE(part.inside) << name << " lies outside the dialog (" << seen.size.cx << "x" << seen.size.cy << ")";
  }
  EXPECT_TRUE(seen.clicked);
  EXPECT_EQ(std::count(seen.commands.begin(), seen.commands.end(), UINT(IDOK)), 1) << "OK did not reach the dialog";
  EXPECT_EQ(std::count(seen.commands.begin(), seen.commands.end(), UINT(IDCANCEL)), 0);
  // OK without a change keeps the table's font: the fonts page stored the font the window shows.
  LOGFONTW stored{};
  ASSERT_NE(frame.Profile(), nullptr);
  ASSERT_EQ(frame.Profile()->GetValue(2, &stored, sizeof stored), S_OK);
  HGDIOBJ normal = nullptr;
  ASSERT_NE(frame.DrawFrame(), nullptr);
  ASSERT_EQ(frame.DrawFrame()->GetFont(1, &normal), S_OK);
  LOGFONTW shown{};
  // GetObjectW returns the number of bytes it stored, so anything but the full size means the
  // structure was not filled as a LOGFONTW.
  ASSERT_EQ(GetObjectW(normal, sizeof shown, &shown), static_cast<int>(sizeof shown));
  EXPECT_EQ(stored.lfHeight, shown.lfHeight);
  EXPECT_EQ(std::u16string(stored.lfFaceName), std::u16string(shown.lfFaceName));
  frame.EndRun();
}

TEST_F(SettingsDialogs, CancelInTheProjectSettingsKeepsTheReportTab) {
  CFrame frame(GetModuleHandleW(nullptr));
  Open(frame);
  HWND window = frame.GetHwnd();
  // Check > Check..., then the report tab is there.
  PostMessageW(window, WM_COMMAND, 1201, 0);
  Drive(frame);
  for (int i = 0; i < 400 && frame.Core()->IsBusy() != S_OK; ++i) Drive(frame, 1);
  Drive(frame);
  IUnknown *tabView = nullptr;
  ASSERT_EQ(frame.Host()->GetView(228, &tabView), S_OK);
  ITabControl *tabs = nullptr;
  ASSERT_EQ(tabView->QueryInterface(IID_ITabControl, reinterpret_cast<void **>(&tabs)), S_OK);
  int hidden = 1;
  // The flag starts as hidden and the loop wants both S_OK and a zero, so a failing query counts
  // as not there yet.
  for (int i = 0; i < 100 && (tabs->IsTabHidden(25, &hidden) != S_OK || hidden); ++i) Drive(frame, 1);
  EXPECT_EQ(hidden, 0) << "no report tab after the check";

  // Project > Project settings..., cancelled.
  CancelledDialog() = nullptr;
  UINT_PTR timer = SetTimer(nullptr, 0, 40, &CancelProjectSettings);
  PostMessageW(window, WM_COMMAND, 1102, 0);
  for (int i = 0; i < 200 && (!CancelledDialog() || IsWindow(CancelledDialog())); ++i) Drive(frame, 1);
  KillTimer(nullptr, timer);
  Drive(frame);
  ASSERT_NE(CancelledDialog(), nullptr) << "the project settings dialog did not show";
  EXPECT_FALSE(IsWindow(CancelledDialog()));
  // Set back to hidden first, so that a query that writes nothing cannot pass on the earlier
  // answer.
  hidden = 1;
  EXPECT_EQ(tabs->IsTabHidden(25, &hidden), S_OK);
  EXPECT_EQ(hidden, 0) << "the report tab went with the cancelled dialog";
  // GetView and QueryInterface each handed out a reference; both are given back before the frame
  // ends its run.
  tabs->Release();
  tabView->Release();
  frame.EndRun();
}

// The height of a font's characters (without the room above them), in pixels.
int CharacterHeight(HFONT font) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  // The old font goes back into the context before its release; the measured font still belongs to
  // the caller.
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // With a tmHeight of 16 and an internal leading of 3 the result is 13.
  return metrics.tmHeight - metrics.tmInternalLeading;
}

TEST_F(SettingsDialogs, TheSegmentTextHasOneReadableSizeInTheTableAndThePanes) {
  CFrame frame(GetModuleHandleW(nullptr));
  Open(frame);
  PostMessageW(frame.GetHwnd(), WM_COMMAND, 1201, 0);
  Drive(frame);
  for (int i = 0; i < 400 && frame.Core()->IsBusy() != S_OK; ++i) Drive(frame, 1);
  Drive(frame);
  IUnknown *tableView = nullptr;
  ASSERT_EQ(frame.Host()->GetView(224, &tableView), S_OK);
  ITreeListView *table = nullptr;
  ASSERT_EQ(tableView->QueryInterface(IID_ITreeListView, reinterpret_cast<void **>(&table)), S_OK);
  int column = 0;
  unsigned first = 0;
  table->SetSelection(&column, &first, 1);
  Drive(frame);
  HWND tableWindow = nullptr;
  ASSERT_EQ(table->GetWindow(&tableWindow), S_OK);
  // WM_GETFONT answers null for a control that was never given a font, which the assertion below
  // rules out.
  auto tableFont = reinterpret_cast<HFONT>(SendMessageW(tableWindow, WM_GETFONT, 0, 0));
  ASSERT_NE(tableFont, nullptr);
  // The rest of the window: the look's normal font.
  HGDIOBJ normal = nullptr;
  ASSERT_NE(frame.DrawFrame(), nullptr);
  ASSERT_EQ(frame.DrawFrame()->GetFont(1, &normal), S_OK);
  const int windowText = CharacterHeight(static_cast<HFONT>(normal));
  const int tableText = CharacterHeight(tableFont);
  EXPECT_NEAR(tableText, windowText, 3) << "the table's text is not as large as the window's";
  // The panes' pages name their size in points.
  for (bDlgSegment *pane : {static_cast<bDlgSegment *>(&frame.Client().SourcePane()),
                            static_cast<bDlgSegment *>(&frame.Client().TargetPane())}) {
    ASSERT_NE(pane->Display(), nullptr);
    // The page path is narrowed char by char, the reverse of Wide, so it too has to be ASCII.
    std::ifstream in(fs::path(std::string(pane->Display()->PagePath().begin(), pane->Display()->PagePath().end())));
    std::stringstream page;
    page << in.rdbuf();
    const std::string text = page.str();
    const size_t at = text.find("font-size:");
    ASSERT_NE(at, std::string::npos) << text;
    // The 10 is the length of "font-size:". atoi skips blanks and stops at the unit, so
    // "font-size: 9pt" gives 9.
    const int points = std::atoi(text.c_str() + at + 10);
    // Points to pixels at 96 dpi, rounded down: 9 pt gives 12 and 10 pt gives 13. The lower limit
    // of 9 pixels below thus admits 7 pt (9 pixels) but not 6 pt (8 pixels).
    const int pixels = points * 96 / 72;
    EXPECT_GE(pixels, 9) << points << "pt is too small to read";
    EXPECT_NEAR(pixels, tableText, 4) << "the pane's text (" << points << "pt) is not as large as the table's";
  }
  table->Release();
  tableView->Release();
  frame.EndRun();
}

}  // namespace
