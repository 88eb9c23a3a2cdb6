// Message boxes: a dialog of the dialog manager, seen by WH_CBT hooks, centred on its owner,
// answered by a queued answer or, headless without one, by its default button and the log.
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "recorder.h"
#include "support/test_env.h"

namespace {

// Checks message boxes from the inside, since MessageBoxW returns only when its dialog is gone. A
// CBT hook copies the box's window, rectangle, caption and visible buttons into one shared record
// while the box is up, and the tests compare that record after the call. An answer has to be
// queued before the call that it ends. The fixture empties the record and sets the hook before
// each test, then removes the hook and drops leftover answers.
struct BoxSeen {
  HWND created = nullptr, activated = nullptr;
  RECT rect{};
  std::u16string caption;
  std::vector<int> buttons;
};
BoxSeen g_seen;
HHOOK g_hook = nullptr;

BOOL CALLBACK CollectButton(HWND child, LPARAM) {
  WCHAR cls[16];
  GetClassNameW(child, cls, 16);
  // Hidden buttons are left out, and the ids keep the enumeration order, which the tests compare
  // exactly.
  if (std::u16string(cls) == u"Button" && IsWindowVisible(child)) g_seen.buttons.push_back(GetDlgCtrlID(child));
  return TRUE;
}

LRESULT CALLBACK Cbt(int code, WPARAM wParam, LPARAM lParam) {
  HWND h = reinterpret_cast<HWND>(wParam);
  WCHAR cls[16] = {};
  GetClassNameW(h, cls, 16);
  if (code == HCBT_CREATEWND && std::u16string(cls) == u"#32770") g_seen.created = h;
  // At HCBT_CREATEWND the box has no children yet, so its contents are read at activation. Only
  // the first activation counts; a second one would append the buttons again.
  if (code == HCBT_ACTIVATE && h == g_seen.created && !g_seen.activated) {
    g_seen.activated = h;
    GetWindowRect(h, &g_seen.rect);
    WCHAR text[64];
    GetWindowTextW(h, text, 64);
    g_seen.caption = text;
    EnumChildWindows(h, CollectButton, 0);
  }
  return CallNextHookEx(g_hook, code, wParam, lParam);
}

class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen = BoxSeen{};
    g_hook = SetWindowsHookExW(WH_CBT, Cbt, nullptr, GetCurrentThreadId());
  }
  void TearDown() override {
    UnhookWindowsHookEx(g_hook);
    // An answer no box took would otherwise end a box in a later test.
    qvtest::ui::ClearMessageBoxAnswers();
  }
};

struct ButtonsCase {
  UINT type;
  std::vector<int> buttons;
};

TEST_F(MessageBoxTest, QueuedAnswerEndsARealDialogCentredOnItsOwner) {
  HWND owner = usertest::MakeTop(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {200, 150, 800, 650});
  qvtest::ui::QueueMessageBoxAnswer(IDNO);
  EXPECT_EQ(MessageBoxW(owner, u"Save the changes?", u"Question", MB_YESNOCANCEL | MB_ICONQUESTION), IDNO);
  ASSERT_NE(g_seen.activated, nullptr);
  EXPECT_EQ(g_seen.caption, u"Question");
  EXPECT_EQ(g_seen.buttons, (std::vector<int>{IDYES, IDNO, IDCANCEL}));
  // The owner spans 200 to 800 and 150 to 650, so its centre is (500, 400); the tolerance of 1
  // absorbs the halving of odd sums.
  EXPECT_NEAR((g_seen.rect.left + g_seen.rect.right) / 2, 500, 1);
  EXPECT_NEAR((g_seen.rect.top + g_seen.rect.bottom) / 2, 400, 1);
  EXPECT_FALSE(IsWindow(g_seen.created));
  EXPECT_TRUE(IsWindowEnabled(owner));
  DestroyWindow(owner);
}

TEST_F(MessageBoxTest, EveryButtonSet) {
  const ButtonsCase cases[] = {
      {MB_OK, {IDOK}},
      {MB_OKCANCEL, {IDOK, IDCANCEL}},
      {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}},
      {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}},
      {MB_YESNO, {IDYES, IDNO}},
      {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}},
      {MB_CANCELTRYCONTINUE, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}},
      {MB_OK | MB_HELP, {IDOK, IDHELP}},
  };
  for (const ButtonsCase &c : cases) {
    // Without this reset `activated` would still hold the previous box, and the hook could skip
    // the next one.
    g_seen = BoxSeen{};
    qvtest::ui::QueueMessageBoxAnswer(c.buttons.front());
    EXPECT_EQ(MessageBoxW(nullptr, u"Text", nullptr, c.type), c.buttons.front());
    EXPECT_EQ(g_seen.buttons, c.buttons) << "type " << c.type;
    EXPECT_EQ(g_seen.caption, u"Error");
  }
}

std::string LogText() {
  std::ifstream in(qvtest::Home() + "/logs/platform.log");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(MessageBoxTest, HeadlessWithoutAnAnswerTakesTheDefaultButtonAndLogsIt) {
  EXPECT_EQ(MessageBoxW(nullptr, u"Disk full", u"Saving", MB_RETRYCANCEL | MB_DEFBUTTON2 | MB_ICONERROR), IDCANCEL);
  // The 2 is IDCANCEL, the second button of Retry and Cancel, chosen by MB_DEFBUTTON2.
  EXPECT_NE(LogText().find("\"Saving\": \"Disk full\" took its default answer 2"), std::string::npos) << LogText();
  MSGBOXPARAMSW p{};
  p.cbSize = sizeof p;
  p.lpszText = u"Continue?";
  p.dwStyle = MB_YESNO | MB_DEFBUTTON2;
  EXPECT_EQ(MessageBoxIndirectW(&p), IDNO);
  // A wrong structure size is refused with 0, which is no button's id.
  p.cbSize = 0;
  EXPECT_EQ(MessageBoxIndirectW(&p), 0);
}

TEST_F(MessageBoxTest, AnAnswerWithoutItsButtonFallsBackToTheDefault) {
  qvtest::ui::QueueMessageBoxAnswer(IDRETRY);
  EXPECT_EQ(MessageBoxW(nullptr, u"Done", u"Info", MB_OK), IDOK);
}

}  // namespace
