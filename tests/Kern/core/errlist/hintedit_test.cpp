// The hint edits: the minutes edit's hint for its text, and the hint painted over the
// edit's own painting.
#include <gtest/gtest.h>
#include <string>
#include <win32/gdi.h>
#include <win32/qvtest.h>
#include <win32/user.h>
#include "gdi/surface_dc.h"
#include "support/test_env.h"
#include "coretexts.h"
#include "fakeframe.h"
#include "hintedit.h"

namespace {

struct HintCase {
  const char *name;
  const WCHAR *text;
  UINT hint;
};

class MinutesHint : public ::testing::TestWithParam<HintCase> {
 protected:
  void SetUp() override {
    BindCoreTexts();
    edit = CreateWindowExW(0, u"EDIT", u"", WS_POPUP, 0, 0, 200, 24, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
  }
  void TearDown() override { DestroyWindow(edit); }
  HWND edit = nullptr;
};

TEST_P(MinutesHint, NamesTheUnitOrNever) {
  CEdMinuten minutes;
  minutes.Attach(edit);
  SetWindowTextW(edit, GetParam().text);
  EXPECT_EQ(minutes.HintText(), std::u16string(CoreTexts().GetString(GetParam().hint)));
}

const HintCase kHintCases[] = {
    {"ZeroIsNever", u"0", IDS_HINT_NEVER},
    {"EmptyIsNever", u"", IDS_HINT_NEVER},
    {"NoNumberIsNever", u"soon", IDS_HINT_NEVER},
    {"OneIsMinutes", u"1", IDS_HINT_MINUTES},
    {"FifteenIsMinutes", u"15", IDS_HINT_MINUTES},
};

INSTANTIATE_TEST_SUITE_P(Cases, MinutesHint, ::testing::ValuesIn(kHintCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(MinutesHint, TheHintTextsAreTheInterfaceTexts) {
  EXPECT_EQ(std::u16string(CoreTexts().GetString(IDS_HINT_MINUTES)), u"Minutes");
  EXPECT_EQ(std::u16string(CoreTexts().GetString(IDS_HINT_NEVER)), u"(never)");
}

// A hint edit whose hint the test sets.
class FixedHint final : public CEdHint {
 public:
  std::u16string HintText() override { return hint; }
  std::u16string hint;
};

TEST_F(MinutesHint, TheEditGetsItsProcedureBackWhenTheHintEditGoes) {
  const LONG_PTR own = GetWindowLongPtrW(edit, GWLP_WNDPROC);
  {
    FixedHint hinted;
    hinted.Attach(edit);
    EXPECT_NE(GetWindowLongPtrW(edit, GWLP_WNDPROC), own);
    // The edit's own messages still reach it.
    SetWindowTextW(edit, u"12");
    WCHAR text[8] = {};
    GetWindowTextW(edit, text, 8);
    EXPECT_EQ(std::u16string(text), u"12");
  }
  EXPECT_EQ(GetWindowLongPtrW(edit, GWLP_WNDPROC), own);
}

// Keys reach the edit through the hint edit: the caret moves as in a plain edit.
TEST_F(MinutesHint, KeysReachTheEdit) {
  FixedHint hinted;
  hinted.Attach(edit);
  SetWindowTextW(edit, u"1234");
  SendMessageW(edit, EM_SETSEL, 4, 4);
  SendMessageW(edit, WM_KEYDOWN, VK_HOME, 0);
  SendMessageW(edit, WM_KEYUP, VK_HOME, 0);
  DWORD start = 0, end = 0;
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 0u);
}

// Pixels of a capture of the edit: grey ones (the hint's colour) and dark ones (typed text),
// counted in the left and the right half.
struct Ink {
  int greyLeft = 0, greyRight = 0, darkLeft = 0, darkRight = 0;
};

Ink InkOf(HWND window, const std::string &name) {
  Ink ink;
  const std::string shot = qvtest::Home() + "/" + name + ".png";
  if (!qvtest::ui::CaptureWindow(window, shot)) return ink;
  HBITMAP image = qv::gdi::ReadPng(shot);
  if (!image) return ink;
  BITMAP info{};
  GetObjectW(image, sizeof(info), &info);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, image);
  const COLORREF grey = GetSysColor(COLOR_GRAYTEXT);
  const auto near = [](int a, int b) { return a - b < 12 && b - a < 12; };
  for (int y = 0; y < info.bmHeight; ++y)
    for (int x = 0; x < info.bmWidth; ++x) {
      const COLORREF c = GetPixel(dc, x, y);
      const bool right = x >= info.bmWidth / 2;
      if (near(GetRValue(c), GetRValue(grey)) && near(GetGValue(c), GetGValue(grey)) &&
          near(GetBValue(c), GetBValue(grey)))
        ++(right ? ink.greyRight : ink.greyLeft);
      else if (GetRValue(c) < 40 && GetGValue(c) < 40 && GetBValue(c) < 40)
        ++(right ? ink.darkRight : ink.darkLeft);
    }
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(image);
  return ink;
}

TEST_F(MinutesHint, TheHintIsPaintedRightAlignedOverTheTypedText) {
  SetWindowLongPtrW(edit, GWL_STYLE, GetWindowLongPtrW(edit, GWL_STYLE) | WS_VISIBLE);
  ShowWindow(edit, SW_SHOWNOACTIVATE);
  FixedHint hinted;
  hinted.Attach(edit);
  SetWindowTextW(edit, u"12");
  const Ink plain = InkOf(edit, "hint-none");
  EXPECT_GT(plain.darkLeft, 0);  // the edit painted its own text
  EXPECT_EQ(plain.greyRight, 0);  // no hint, nothing grey at the right end
  hinted.hint = u"Minutes";
  const Ink both = InkOf(edit, "hint-shown");
  EXPECT_EQ(both.darkLeft, plain.darkLeft);  // typed text and hint share the field
  EXPECT_GT(both.greyRight, 0);
  EXPECT_EQ(both.greyLeft, plain.greyLeft);
}

}  // namespace
