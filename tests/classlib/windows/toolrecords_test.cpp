// The toolbar's state and tip-text records, and the shortcut texts written into a menu by
// its depth.
#include <gtest/gtest.h>
#include <win32/win32.h>

#include <functional>
#include <string>

#include "windows/cmdui.h"
#include "windows/keynames.h"

namespace {

// One row: apply runs on a record built from before, then its return value is compared with result
// and the state byte with after.
struct StateCase {
  const char *name;
  BYTE before;
  // Takes a vEx reference, so the rows reach the record through that interface instead of the
  // concrete type.
  std::function<int(vEx &)> apply;
  int result;
  BYTE after;
};

class ToolbarState : public ::testing::TestWithParam<StateCase> {};

TEST_P(ToolbarState, SettersChangeTheStateByteAndMarkIt) {
  const StateCase &c = GetParam();
  CToolbarState record(c.before);
  EXPECT_EQ(c.apply(record), c.result);
  EXPECT_EQ(record.state, c.after);
  EXPECT_TRUE(record.changed);
}

// DisableAnswersTheOldBit starts at 4 | 1 = 5; Enable(0) leaves 1 and answers 1, the old enabled
// bit reduced from 4 to 0-or-1 form. The hidden bit works inverted: Show(1) clears it. The name
// field becomes part of the test name, so it must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolbarState,
    ::testing::Values(
        StateCase{"EnableAnswersTheOldBit", 0, [](vEx &r) { return r.Enable(1); }, 0, TBSTATE_ENABLED},
        StateCase{"DisableAnswersTheOldBit", TBSTATE_ENABLED | TBSTATE_CHECKED, [](vEx &r) { return r.Enable(0); },
                  1, TBSTATE_CHECKED},
        StateCase{"ShowClearsHidden", TBSTATE_HIDDEN | TBSTATE_ENABLED, [](vEx &r) { return r.Show(1); }, 1,
                  TBSTATE_ENABLED},
        StateCase{"HideSetsHidden", 0, [](vEx &r) { return r.Show(0); }, 0, TBSTATE_HIDDEN},
        StateCase{"CheckSetsTheCheckedBit", 0, [](vEx &r) { r.SetCheck(1); return r.GetCheck(); }, 1,
                  TBSTATE_CHECKED},
        StateCase{"RadioIsTheCheckedBit", TBSTATE_CHECKED,
                  [](vEx &r) { r.SetRadio(0); return r.GetRadio() + r.GetCheck(); }, 0, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ToolbarState, OtherOperationsChangeNothing) {
  CToolbarState record(TBSTATE_ENABLED);
  record.SetDefault(1);
  record.SetText(u"x");
  record.PutText(u"y");
  record.SetValue(3);
  EXPECT_EQ(record.state, TBSTATE_ENABLED);
  EXPECT_FALSE(record.changed);
}

TEST(TipText, PutReplacesSetFillsOnlyAnEmptyText) {
  CTipText tip;
  // The tip text record has no enabled state to report; the argument comes straight back.
  EXPECT_EQ(tip.Enable(7), 7);
  tip.SetText(u"first");
  tip.SetText(u"second");
  EXPECT_EQ(std::u16string(tip.GetText()), u"first");
  tip.PutText(u"put");
  EXPECT_EQ(std::u16string(tip.GetText()), u"put");
  // A null text empties the record, which is why the next SetText takes effect again.
  tip.PutText(nullptr);
  tip.SetText(u"again");
  EXPECT_EQ(std::u16string(tip.GetText()), u"again");
  // A long text is cut to kRoom - 1 characters, leaving one place for the terminator.
  std::u16string longer(1500, u'a');
  tip.PutText(longer.c_str());
  EXPECT_EQ(std::u16string(tip.GetText()).size(), size_t(CTipText::kRoom - 1));
}

std::u16string Text(HMENU menu, int position) {
  // Zeroed first, so a failed read gives an empty string. Longer texts are cut at 127 characters.
  WCHAR text[128] = {};
  GetMenuStringW(menu, static_cast<UINT>(position), text, 128, MF_BYPOSITION);
  return text;
}

// A bar with "&File" > { Open (Ctrl+Shift+F5), separator, "&Recent" > { Again (Home) } }.
TEST(ApplyAccelTexts, ByDepthFromTheGivenOne) {
  HMENU bar = CreateMenu(), file = CreatePopupMenu(), recent = CreatePopupMenu();
  AppendMenuW(recent, MF_STRING, 11, u"Again\tstale");
  AppendMenuW(file, MF_STRING, 10, u"&Open");
  AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(file, MF_POPUP, reinterpret_cast<UINT_PTR>(recent), u"&Recent");
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), u"&File");
  // Shares command 10 with "&Open", so a walk that ignored depth would give this item a shortcut
  // too.
  AppendMenuW(bar, MF_STRING, 10, u"Top");
  // Command 10 has two entries; the first one, F5, supplies the text and F9 is ignored.
  ACCEL table[] = {{FVIRTKEY | FCONTROL | FSHIFT, VK_F5, 10}, {FVIRTKEY, VK_HOME, 11}, {FVIRTKEY, VK_F9, 10}};
  ApplyAccelTexts(bar, table, 3, 0, nullptr);
  EXPECT_EQ(Text(file, 0), u"&Open\tKey.Shift+Key.Ctrl+F5");
  EXPECT_EQ(Text(recent, 0), u"Again\tKey.Pos1");
  EXPECT_EQ(Text(file, 2), u"&Recent");
  EXPECT_EQ(Text(bar, 1), u"Top");  // depth 0: the bar's own items stay
  ApplyAccelTexts(recent, table, 1, 0, nullptr);
  EXPECT_EQ(Text(recent, 0), u"Again\tKey.Pos1");  // depth 0 again: untouched
  // The count of 1 passes just the entry for command 10, so command 11 has none and loses its text
  // from the tab on.
  ApplyAccelTexts(recent, table, 1, 1, nullptr);
  EXPECT_EQ(Text(recent, 0), u"Again");  // no entry for it: the old key text goes
  // Destroys the attached popups too, so file and recent need no call of their own.
  DestroyMenu(bar);
}

}  // namespace
