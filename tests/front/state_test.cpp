// The frame's saved state in the profile: "show", "layout" and "wpos" as read.
#include <gtest/gtest.h>

#include "fakes.h"
#include "frame.h"

namespace {

// Stores raw bytes in a fake profile and checks what the frame's readers make of them. Show flags
// and layout number are taken only from exactly four bytes; otherwise 79 and 1 come back, and a
// layout of 0, 7 or -1 also becomes 1. A window position needs sixteen bytes and a non-empty
// rectangle, and is then fitted to the monitor's work area.
TEST(SavedState, ShowAndLayoutDefaultsAndBadSizes) {
  const struct {
    const char *name;
    std::vector<BYTE> show, layout;
    DWORD expectedShow;
    int expectedLayout;
  } cases[] = {
      {"missing", {}, {}, 79, 1},
      {"stored", {0x45, 0, 0, 0}, {3, 0, 0, 0}, 0x45, 3},
      {"layout 0", {1, 0, 0, 0}, {0, 0, 0, 0}, 1, 1},
      {"layout 7", {1, 0, 0, 0}, {7, 0, 0, 0}, 1, 1},
      {"negative layout", {1, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF}, 1, 1},
      {"three bytes", {1, 0, 0}, {2, 0, 0}, 79, 1},
      {"five bytes", {1, 0, 0, 0, 0}, {2, 0, 0, 0, 0}, 79, 1},
  };
  for (const auto &c : cases) {
    auto *profile = new FakeProfile;
    // An empty vector stands for a value that is not stored, so "missing" tests absence and not a
    // value of length zero.
    if (!c.show.empty()) profile->values[u"frame/show"] = c.show;
    if (!c.layout.empty()) profile->values[u"frame/layout"] = c.layout;
    EXPECT_EQ(ReadShowFlags(profile), c.expectedShow) << c.name;
    EXPECT_EQ(ReadLayoutNumber(profile), c.expectedLayout) << c.name;
    profile->Release();
  }
  EXPECT_EQ(ReadShowFlags(nullptr), 79u);
  EXPECT_EQ(ReadLayoutNumber(nullptr), 1);
}

TEST(SavedState, WindowPositionOnlyWhenWholeAndOnAMonitor) {
  // One monitor of 1920 by 1080 with its task bar: the work area ends at 1040.
  const struct {
    const char *name;
    std::vector<LONG> ints;
    int extraBytes;
    bool read;
    RECT expected;
  } cases[] = {
      {"stored", {100, 50, 900, 650}, 0, true, {100, 50, 900, 650}},
      {"fifteen bytes", {100, 50, 900, 650}, -1, false, {}},
      {"seventeen bytes", {100, 50, 900, 650}, 1, false, {}},
      {"empty", {100, 50, 100, 650}, 0, false, {}},
      {"inverted", {900, 650, 100, 50}, 0, false, {}},
      {"off to the right", {5000, 100, 5800, 700}, 0, true, {1120, 100, 1920, 700}},
      {"off above and larger than the work area", {10, -3000, 3000, -1000}, 0, true, {0, 0, 1920, 1040}},
  };
  for (const auto &c : cases) {
    auto *profile = new FakeProfile;
    profile->SetInts(u"frame/wpos", c.ints);
    auto &bytes = profile->values[u"frame/wpos"];
    // The four LONGs make sixteen bytes; one byte less or more must be refused whole, not read in
    // part.
    if (c.extraBytes < 0) bytes.pop_back();
    if (c.extraBytes > 0) bytes.push_back(0);
    RECT r{};
    EXPECT_EQ(ReadWindowPosition(profile, &r), c.read) << c.name;
    // A rectangle off the right keeps its width of 800: the right edge goes from 5800 to 1920, so
    // left is 1120. One of 2990 by 2000 is cut to the work area.
    if (c.read) {
      EXPECT_EQ(r.left, c.expected.left) << c.name;
      EXPECT_EQ(r.top, c.expected.top) << c.name;
      EXPECT_EQ(r.right, c.expected.right) << c.name;
      EXPECT_EQ(r.bottom, c.expected.bottom) << c.name;
    }
    profile->Release();
  }
}

}  // namespace
