// German from the shipped data on the numbers, language and date and time pages: the
// numbers page alone in the modal frame over QVLook's frame-drawing object, typed into and
// confirmed; a font chosen on the language page; "Reset all" on the date and time page.
#include <functional>
#include <string>
#include <gtest/gtest.h>
#include <win32/nls.h>
#include <win32/qvtest.h>

#include "broker.h"
#include "pagetest.h"

namespace {

using pagetest::PageFixture;

// One step per timer tick inside the modal loop: input given in one step is taken before
// the next looks at it.
std::function<bool()> g_step;
void CALLBACK StepTimer(HWND, UINT, UINT_PTR id, DWORD) {
  if (g_step && !g_step()) {
    KillTimer(nullptr, id);
    g_step = nullptr;
  }
}

POINT CentreOf(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

using EndToEnd = PageFixture;

TEST_F(EndToEnd, NumbersPageTypedAndConfirmed) {
  IDrawFrame *look = nullptr;
  ASSERT_EQ(S_OK, ModuleQueryInterface(IID_IDrawFrame, reinterpret_cast<void **>(&look)));
  pagetest::CPageHost host(look);
  iParseTable *german = German();
  auto *page = new iParseTable_PageNumbers(german);
  page->SetHost(static_cast<IHostDepends *>(&host));
  int step = 0;
  std::u16string separator;
  bool separatorEnabled = true;
  g_step = [&]() {
    HWND window = page->GetHwnd();
    if (!window) return true;
    HWND edit = GetDlgItem(window, iParseTable_PageNumbers::kThousand);
    switch (step++) {
      case 0:
        SetFocus(edit);
        SendMessageW(edit, EM_SETSEL, 0, -1);
        qvtest::ui::Type(u"'");
        return true;
      case 1: {
        POINT box = CentreOf(GetDlgItem(window, iParseTable_PageNumbers::kSpace));
        qvtest::ui::Click(box.x, box.y);
        return true;
      }
      default: {
        WCHAR text[8] = {};
        GetWindowTextW(edit, text, 8);
        separator = text;
        separatorEnabled = IsWindowEnabled(edit) != FALSE;
        PostMessageW(GetDlgItem(GetParent(window), IDOK), BM_CLICK, 0, 0);
        return false;
      }
    }
  };
  UINT_PTR timer = SetTimer(nullptr, 0, 20, StepTimer);
  EXPECT_EQ(page->DoModal(parent), IDOK);
  KillTimer(nullptr, timer);
  g_step = nullptr;
  EXPECT_EQ(separator, u"'");
  EXPECT_FALSE(separatorEnabled) << "a checked \"Space\" disables the separator";
  page->SetHost(nullptr);
  static_cast<IPropertyPage *>(page)->Release();
  look->Release();

  std::string saved = SavedSettings(german);
  EXPECT_NE(saved.find("LCType=\"0x0000000F\""), std::string::npos);
  EXPECT_NE(saved.find("LCType=\"0x0001000F\""), std::string::npos);
  std::u16string text;
  ASSERT_TRUE(ElementText(german, LOCALE_STHOUSAND, &text));
  EXPECT_EQ(text, u"'");
  ASSERT_TRUE(ElementText(german, QVLT_SPACEISTHOUSAND, &text));
  EXPECT_EQ(text, u"1");
  german->BuildCharTable();
  EXPECT_TRUE(german->CharTable().ClassOf(u'\'') & 0x200) << "the separator is a number separator";
}

TEST_F(EndToEnd, LanguagePageTakesAChosenFont) {
  iParseTable *german = German();
  auto *page = Make<iParseTable_PageCommon>(german, static_cast<IHostDepends *>(&plainHost));
  LOGFONTW chosen{};
  chosen.lfHeight = -19;
  chosen.lfWeight = FW_BOLD;
  lstrcpynW(chosen.lfFaceName, u"DejaVu Sans Mono", LF_FACESIZE);
  qvtest::ui::QueueFontDialogAnswer(chosen);
  Click(page, iParseTable_PageCommon::kFontButton);
  LOGFONTW shown{};
  HWND valid = GetDlgItem(page->GetHwnd(), iParseTable_PageCommon::kValidChars);
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(valid, WM_GETFONT, 0, 0)), sizeof shown, &shown);
  EXPECT_EQ(std::u16string(shown.lfFaceName), u"DejaVu Sans Mono") << "the valid characters show in the font";
  SetText(page, iParseTable_PageCommon::kShortcut, u"");
  ASSERT_EQ(page->SaveSettings(german), S_OK);
  std::u16string text;
  ASSERT_TRUE(ElementText(german, QVLT_FONT, &text));
  EXPECT_EQ(text.size(), 184u);
  EXPECT_EQ(text.find_first_not_of(u"0123456789ABCDEF"), std::u16string::npos);
  // No short name: the code from the language's abbreviations.
  WCHAR code[16] = {};
  EXPECT_EQ(german->GetShortCode(code, 16), 5);
  EXPECT_EQ(std::u16string(code), u"DE-DE");
}

TEST_F(EndToEnd, ResetAllShowsThePlatformsDatesWithoutStoring) {
  iParseTable *german = German();
  german->SetValueText(LOCALE_SDATE, u"/", 1);
  auto *page = Make<iParseTable_PageTimeDate>(german);
  EXPECT_EQ(Text(page, iParseTable_PageTimeDate::kDateSeparator), u"/");
  std::string before = SavedSettings(german);
  Click(page, iParseTable_PageTimeDate::kReset);
  const struct {
    int control;
    LCTYPE type;
  } shown[] = {{iParseTable_PageTimeDate::kDateSeparator, LOCALE_SDATE},
               {iParseTable_PageTimeDate::kTimeSeparator, LOCALE_STIME},
               {iParseTable_PageTimeDate::kShortDate, LOCALE_SSHORTDATE},
               {iParseTable_PageTimeDate::kLongDate, LOCALE_SLONGDATE}};
  for (const auto &s : shown) {
    WCHAR platform[128] = {};
    GetLocaleInfoW(1031, s.type, platform, 128);
    EXPECT_EQ(Text(page, s.control), platform) << s.control;
  }
  EXPECT_EQ(SavedSettings(german), before) << "nothing stored";
}

}  // namespace
