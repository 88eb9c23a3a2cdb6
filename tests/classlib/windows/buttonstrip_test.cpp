// The button strip's list: image size and strip size from the descriptors, texts copied
// into the strip's block, and a list too large for the block leaving the strip empty.
#include <gtest/gtest.h>
#include <win32/toolbar.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>
#include "bars/toolbar2.h"

namespace {

TOOLBUTTON2 StripButton(int command, BYTE state = 0, BYTE style = 0, const WCHAR *text = nullptr) {
  TOOLBUTTON2 button{};
  button.image = command;
  button.command = command;
  button.state = state;
  button.style = style;
  button.text = text;
  return button;
}

TEST(ButtonStrip, SizesFromTheDescriptors) {
  const struct {
    const char *name;
    std::vector<TOOLBUTTON2> buttons;
    LONG width;
    int visible;
  } cases[] = {
      {"three-plain", {StripButton(1), StripButton(2), StripButton(3)}, 4 + 20 + 2 + 20 + 2 + 20, 3},
      {"separator", {StripButton(1), StripButton(0, 0, TOOLBUTTON2_SEPARATOR), StripButton(2)}, 4 + 20 + 2 + 4 + 2 + 20,
       3},
      {"hidden-counts-in-width", {StripButton(1), StripButton(2, TBSTATE_HIDDEN)}, 4 + 20 + 2 + 20, 1},
      {"none", {}, 4, 0},
  };
  for (const auto &c : cases) {
    CButtonStrip strip;
    strip.SetButtons(c.buttons.data(), int(c.buttons.size()), nullptr, 0, false);
    EXPECT_EQ(strip.cell.cx, 16) << c.name;
    EXPECT_EQ(strip.cell.cy, 16) << c.name;
    EXPECT_EQ(strip.minimum.cy, 24) << c.name;
    EXPECT_EQ(strip.minimum.cx, c.width) << c.name;
    EXPECT_EQ(strip.VisibleCount(), c.visible) << c.name;
  }
}

TEST(ButtonStrip, TextsAreCopiedByPointerOrOffset) {
  // Two records followed by a text that the second names by its offset.
  struct {
    TOOLBUTTON2 buttons[2];
    WCHAR text[8];
  } block{};
  const WCHAR own[] = u"Cut";
  block.buttons[0] = StripButton(1, 0, 0, own);
  block.buttons[1] = StripButton(2, 0, 0, reinterpret_cast<const WCHAR *>(uintptr_t(offsetof(decltype(block), text))));
  std::u16string copy = u"Copy";
  std::copy(copy.begin(), copy.end(), block.text);
  CButtonStrip strip;
  EXPECT_EQ(strip.SetButtonsAndRepaint(block.buttons, 2, nullptr, 0, false), 1);
  ASSERT_EQ(strip.VisibleCount(), 2);
  EXPECT_EQ(strip.ButtonText(strip.VisibleButton(0)), u"Cut");
  EXPECT_EQ(strip.ButtonText(strip.VisibleButton(1)), u"Copy");
}

TEST(ButtonStrip, AListTooLargeForItsBlockLeavesTheStripEmpty) {
  // The count claims more records than a 32-bit block holds: nothing past the three real
  // records is read and the strip is empty.
  std::vector<TOOLBUTTON2> three = {StripButton(1), StripButton(2), StripButton(3)};
  CButtonStrip strip;
  strip.SetButtons(three.data(), 3, nullptr, 0, false);
  ASSERT_EQ(strip.VisibleCount(), 3);
  strip.SetButtons(three.data(), 0x08000000, nullptr, 0, false);
  EXPECT_EQ(strip.VisibleCount(), 0);
  EXPECT_TRUE(strip.buttons.empty());
  EXPECT_EQ(strip.minimum.cx, 0);
}

}  // namespace
