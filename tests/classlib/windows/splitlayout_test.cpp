// The splitter's stored bar position (unset, from the far edge) and its layout bytes: writing,
// reading back into the same tree, and reading bytes that are short, nested without end or
// name panes nobody knows.
#include <gtest/gtest.h>
#include <win32/win32.h>

#include <cstring>
#include <functional>

#include "windows/panes.h"
#include "windows/splitter.h"

namespace {

using wintest::Limits;
using wintest::PaneHost;

class SplitLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    parent = CreateWindowExW(0, u"bWnd", u"owner", WS_OVERLAPPED, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    host = std::make_unique<PaneHost>(parent);
  }
  void TearDown() override {
    root.reset();
    host.reset();
    DestroyWindow(parent);
  }
  HWND parent = nullptr;
  std::unique_ptr<PaneHost> host;
  std::unique_ptr<CSplitter> root = std::make_unique<CSplitter>();
};

void Put32(std::vector<uint8_t> &out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
uint32_t Get32(const std::vector<uint8_t> &in, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(in[at + size_t(i)]) << (8 * i);
  return v;
}

// A pane record and a split record as the layout bytes hold them.
void Pane(std::vector<uint8_t> &out, uint32_t id, uint32_t extra = 0) {
  Put32(out, SPLIT_PANE | extra);
  Put32(out, id);
}
void Split(std::vector<uint8_t> &out, uint32_t kind, int32_t pos, uint8_t mask) {
  Put32(out, kind);
  Put32(out, uint32_t(pos));
  out.push_back(mask);
}

// The tree as text: panes by id (h: hidden, -: no window), splits as [kind pos a b].
std::string Shape(CSplitter *node) {
  if (!node) return "_";
  if (node->IsPane())
    return std::to_string(node->GetId()) + (node->IsVisible() ? "" : "h") + (node->GetView() ? "" : "-");
  return std::string("[") + (node->IsTopBottom() ? "tb " : "lr ") + std::to_string(node->WantedPos()) + " " +
         Shape(node->First()) + " " + Shape(node->Second()) + "]";
}

// ---- the stored position ----

TEST_F(SplitLayoutTest, AnUnsetPositionPutsTheBarInTheMiddleAndStaysUnset) {
  root->AddPaneAbove(host.get(), 1);
  root->AddPaneBelow(host.get(), 2);
  RECT area{0, 0, 100, 300};
  root->Layout(&area);
  EXPECT_EQ(root->GetSplitPos(), 150);
  EXPECT_EQ(root->WantedPos(), -1);
  area.bottom = 200;
  root->Layout(&area);
  EXPECT_EQ(root->GetSplitPos(), 100);  // still the middle of the new area
  root->SetExtent(40);
  EXPECT_EQ(root->WantedPos(), 40);
}

TEST_F(SplitLayoutTest, TheFirstChildsMinimumWinsOverTheSecondsMinimum) {
  host->limits[1] = Limits{0, kSplitterUnlimited, 250, kSplitterUnlimited};
  host->limits[2] = Limits{0, kSplitterUnlimited, 100, kSplitterUnlimited};
  root->AddPaneAbove(host.get(), 1);
  root->AddPaneBelow(host.get(), 2);
  RECT area{0, 0, 100, 300};
  root->Layout(&area);
  EXPECT_EQ(root->GetSplitPos(), 250);
  EXPECT_EQ(root->Second()->Rect().top, 256);  // the second child is cut
}

// An area smaller than a bar leaves the split beside it no room: its bar stays at 0, and a
// pane whose minimum is the largest width still gives edges within range.
TEST_F(SplitLayoutTest, AnAreaNarrowerThanTheBarGivesTheSplitBesideItNoRoom) {
  host->limits[4] = Limits{kSplitterUnlimited, kSplitterUnlimited, 0, kSplitterUnlimited};
  root->AddPaneLeft(host.get(), 1);
  CSplitter *right = root->AddPaneRight(host.get(), 2);
  right->AddPaneRight(host.get(), 3);
  CSplitter *inner = root->Second();
  ASSERT_FALSE(inner->IsPane());
  RECT area{0, 0, 3, 100};
  root->Layout(&area);
  EXPECT_EQ(inner->GetSplitPos(), 0);
  inner->First()->AddPaneBelow(host.get(), 4);
  root->Layout(&area);
  EXPECT_LE(inner->First()->Rect().right, kSplitterUnlimited);
}

struct FarEdgeCase {
  const char *name;
  bool topBottom;
  int size, pos, newSize;  // extent of the area along the split, bar position, then the new extent
};

class FarEdge : public SplitLayoutTest, public ::testing::WithParamInterface<FarEdgeCase> {};

TEST_P(FarEdge, ResizingKeepsTheDistanceFromTheFarEdge) {
  const FarEdgeCase &c = GetParam();
  if (c.topBottom) {
    root->AddPaneAbove(host.get(), 1);
    root->AddPaneBelow(host.get(), 2);
  } else {
    root->AddPaneLeft(host.get(), 1);
    root->AddPaneRight(host.get(), 2);
  }
  RECT area = c.topBottom ? RECT{0, 0, 100, c.size} : RECT{0, 0, c.size, 100};
  root->Layout(&area);
  root->SetExtent(c.pos);
  root->Layout(&area);
  ASSERT_EQ(root->GetSplitPos(), c.pos);
  root->SetPositionFromEnd();
  EXPECT_TRUE(root->Flags() & SPLIT_FROMEND);
  EXPECT_EQ(root->WantedPos(), c.size - 6 - c.pos);
  root->Layout(&area);
  EXPECT_EQ(root->GetSplitPos(), c.pos);  // the bar stays where it was
  (c.topBottom ? area.bottom : area.right) = c.newSize;
  root->Layout(&area);
  EXPECT_EQ(root->GetSplitPos(), c.newSize - (c.size - c.pos));
  // A drag sets the position from the near edge; it is kept as a distance again.
  root->SetExtent(c.newSize - 100);
  EXPECT_EQ(root->WantedPos(), 100 - 6);
  root->SetPositionFromStart();
  EXPECT_FALSE(root->Flags() & SPLIT_FROMEND);
  EXPECT_EQ(root->WantedPos(), c.newSize - 100);
  root->SetPositionFromStart();  // no change when already from the start
  EXPECT_EQ(root->WantedPos(), c.newSize - 100);
}

INSTANTIATE_TEST_SUITE_P(Cases, FarEdge,
                         ::testing::Values(FarEdgeCase{"Bottom", true, 300, 200, 500},
                                           FarEdgeCase{"Right", false, 400, 300, 250},
                                           FarEdgeCase{"BottomShrinking", true, 300, 250, 200}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- writing ----

TEST_F(SplitLayoutTest, OnePaneIsEightBytesBehindTheOwnersHeader) {
  root->AddPaneAbove(host.get(), 42);
  std::vector<uint8_t> bytes{0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
  EXPECT_EQ(root->SaveLayout(bytes, 4), 12u);
  ASSERT_EQ(bytes.size(), 12u);
  EXPECT_EQ(bytes[0], 0xAA);  // the header stays; what lay behind it is overwritten
  EXPECT_EQ(bytes[3], 0xDD);
  EXPECT_EQ(Get32(bytes, 4) & SPLIT_PANE, uint32_t(SPLIT_PANE));
  EXPECT_EQ(Get32(bytes, 8), 42u);
}

TEST_F(SplitLayoutTest, ASplitWritesItsStoredPositionAndPartMask) {
  root->AddPaneLeft(host.get(), 1);
  root->AddPaneRight(host.get(), 2);
  RECT area{0, 0, 200, 100};
  root->Layout(&area);
  std::vector<uint8_t> bytes;
  EXPECT_EQ(root->SaveLayout(bytes, 0), 4u + 4 + 1 + 8 + 8);
  EXPECT_EQ(Get32(bytes, 4), 0xFFFFFFFFu);  // unset: the layout's middle is not stored
  EXPECT_EQ(bytes[8], 3);
  EXPECT_EQ(Get32(bytes, 13), 1u);
  EXPECT_EQ(Get32(bytes, 21), 2u);
}

TEST_F(SplitLayoutTest, WhatTheLastLayoutChangedIsNotWritten) {
  root->AddPaneLeft(host.get(), 1);
  root->AddPaneRight(host.get(), 2);
  root->SetExtent(30);
  std::vector<uint8_t> before, after;
  root->SaveLayout(before, 0);
  RECT area{0, 0, 200, 100};
  root->Layout(&area);  // marks sizes and positions as changed until the panes are moved
  ASSERT_TRUE(root->Flags() & (SPLIT_SIZECHANGED | SPLIT_POSCHANGED));
  root->SaveLayout(after, 0);
  EXPECT_EQ(after, before);
}

// ---- reading ----

struct LoadCase {
  const char *name;
  std::function<void(std::vector<uint8_t> &)> bytes;
  std::string shape;
};

class Load : public SplitLayoutTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(Load, RebuildsTheTreeAndWritesTheSameBytes) {
  std::vector<uint8_t> bytes;
  GetParam().bytes(bytes);
  EXPECT_EQ(root->LoadLayout(host.get(), bytes.data(), bytes.size()), bytes.size());
  EXPECT_EQ(Shape(root.get()), GetParam().shape);
  // Moving the panes clears the bits the layouts of the load left, as a view does.
  HDWP batch = BeginDeferWindowPos(4);
  batch = root->DeferPositions(batch, 0);
  EndDeferWindowPos(batch);
  std::vector<uint8_t> again;
  root->SaveLayout(again, 0);
  EXPECT_EQ(again, bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Load,
    ::testing::Values(LoadCase{"OnePane", [](auto &b) { Pane(b, 7); }, "7"},
                      LoadCase{"TwoPanes",
                               [](auto &b) {
                                 Split(b, SPLIT_LEFTRIGHT, 120, 3);
                                 Pane(b, 1);
                                 Pane(b, 2);
                               },
                               "[lr 120 1 2]"},
                      LoadCase{"Nested",
                               [](auto &b) {
                                 Split(b, SPLIT_TOPBOTTOM, -1, 3);
                                 Split(b, SPLIT_LEFTRIGHT | SPLIT_FROMEND, 30, 3);
                                 Pane(b, 1);
                                 Pane(b, 2);
                                 Pane(b, 3);
                               },
                               "[tb -1 [lr 30 1 2] 3]"},
                      LoadCase{"HiddenPane",
                               [](auto &b) {
                                 Split(b, SPLIT_LEFTRIGHT, 50, 3);
                                 Pane(b, 1, SPLIT_HIDDEN);
                                 Pane(b, 2);
                               },
                               "[lr 50 1h 2]"},
                      LoadCase{"OnlyASecondPart",
                               [](auto &b) {
                                 Split(b, SPLIT_LEFTRIGHT, 50, 2);
                                 Pane(b, 2);
                               },
                               "[lr 50 _ 2]"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SplitLayoutTest, HiddenPanesShowAsHiddenWindowsAndHideTheirSplit) {
  std::vector<uint8_t> bytes;
  Split(bytes, SPLIT_LEFTRIGHT, 50, 3);
  Pane(bytes, 1, SPLIT_HIDDEN);
  Pane(bytes, 2, SPLIT_HIDDEN);
  root->LoadLayout(host.get(), bytes.data(), bytes.size());
  EXPECT_FALSE(IsWindowVisible(host->windows[1]->GetHwnd()));
  EXPECT_FALSE(root->IsVisible());
}

// Whether a split is hidden follows its parts, not the bytes nor the order of the panes.
TEST_F(SplitLayoutTest, ASplitWhosePartsAreAllHiddenIsHidden) {
  std::vector<uint8_t> bytes;
  Split(bytes, SPLIT_LEFTRIGHT, 50, 3);
  Pane(bytes, 1, SPLIT_HIDDEN);
  Split(bytes, SPLIT_TOPBOTTOM | SPLIT_HIDDEN, 20, 3);
  Pane(bytes, 2, SPLIT_HIDDEN);
  Pane(bytes, 3, SPLIT_HIDDEN);
  root->LoadLayout(host.get(), bytes.data(), bytes.size());
  EXPECT_FALSE(root->IsVisible());
  bytes.clear();
  Split(bytes, SPLIT_LEFTRIGHT | SPLIT_HIDDEN, 50, 3);
  Pane(bytes, 1);
  Pane(bytes, 2);
  CSplitter other;
  other.LoadLayout(host.get(), bytes.data(), bytes.size());
  EXPECT_TRUE(other.IsVisible());
}

TEST_F(SplitLayoutTest, APartMissingFromTheMaskIsDeletedFromTheTree) {
  root->AddPaneLeft(host.get(), 1);
  root->AddPaneRight(host.get(), 2);
  HWND second = root->Second()->GetView();
  std::vector<uint8_t> bytes;
  Split(bytes, SPLIT_LEFTRIGHT, 80, 1);
  Pane(bytes, 5);
  root->LoadLayout(host.get(), bytes.data(), bytes.size());
  EXPECT_EQ(Shape(root.get()), "[lr 80 5 _]");
  EXPECT_FALSE(IsWindow(second));  // the deleted pane's window went with it
}

TEST_F(SplitLayoutTest, AnUnknownPaneIdGivesAnEmptyPane) {
  host->refuse = true;
  std::vector<uint8_t> bytes;
  Split(bytes, SPLIT_TOPBOTTOM, 10, 3);
  Pane(bytes, 1);
  Pane(bytes, 99);
  EXPECT_EQ(root->LoadLayout(host.get(), bytes.data(), bytes.size()), bytes.size());
  EXPECT_EQ(Shape(root.get()), "[tb 10 1- 99-]");
  EXPECT_EQ(root->LoadLayout(nullptr, bytes.data(), bytes.size()), bytes.size());  // no creator: no windows
  EXPECT_EQ(Shape(root.get()), "[tb 10 1- 99-]");
}

TEST_F(SplitLayoutTest, APaneNamedASecondTimeGetsNoWindowOfItsOwn) {
  // Stored bytes may name one pane twice; its view is made for the first place only, so
  // that no window is held by two panes of one tree.
  std::vector<uint8_t> bytes;
  Split(bytes, SPLIT_TOPBOTTOM, 10, 3);
  Pane(bytes, 1);
  Split(bytes, SPLIT_LEFTRIGHT, 20, 3);
  Pane(bytes, 2);
  Pane(bytes, 1);
  EXPECT_EQ(root->LoadLayout(host.get(), bytes.data(), bytes.size()), bytes.size());
  EXPECT_EQ(Shape(root.get()), "[tb 10 1 [lr 20 2 1-]]");
  std::vector<uint8_t> again;
  root->SaveLayout(again, 0);
  EXPECT_EQ(again, bytes);
}

// Every cut of a valid layout is read without passing its end (the address sanitizer
// watches the exact-size copies).
TEST_F(SplitLayoutTest, ShortBytesAreNeverReadPastTheirEnd) {
  std::vector<uint8_t> bytes;
  Split(bytes, SPLIT_TOPBOTTOM, 60, 3);
  Split(bytes, SPLIT_LEFTRIGHT, 30, 3);
  Pane(bytes, 1);
  Pane(bytes, 2);
  Pane(bytes, 3);
  for (size_t n = 0; n <= bytes.size(); ++n) {
    std::unique_ptr<uint8_t[]> cut(new uint8_t[n ? n : 1]);
    std::memcpy(cut.get(), bytes.data(), n);
    CSplitter fresh;
    EXPECT_EQ(fresh.LoadLayout(host.get(), cut.get(), n), n) << n;
  }
}

TEST_F(SplitLayoutTest, DeepNestingStopsAtTheDepthBound) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 5000; ++i) Split(bytes, SPLIT_LEFTRIGHT, 1, 1);
  Pane(bytes, 1);
  size_t used = root->LoadLayout(host.get(), bytes.data(), bytes.size());
  EXPECT_LT(used, bytes.size());
  int depth = 0;
  for (CSplitter *n = root.get(); n; n = n->First()) ++depth;
  EXPECT_EQ(depth, CSplitter::kMaxLayoutDepth);
}

TEST_F(SplitLayoutTest, ManyNodesStopAtTheNodeBound) {
  // A balanced tree of depth 10: 2047 nodes, all within the depth bound.
  std::function<void(std::vector<uint8_t> &, int)> tree = [&](std::vector<uint8_t> &b, int level) {
    if (level == 0) return Pane(b, 0);
    Split(b, SPLIT_TOPBOTTOM, -1, 3);
    tree(b, level - 1);
    tree(b, level - 1);
  };
  std::vector<uint8_t> bytes;
  tree(bytes, 10);
  host->refuse = true;  // no windows for 1024 panes
  root->LoadLayout(host.get(), bytes.data(), bytes.size());
  std::function<int(CSplitter *)> count = [&](CSplitter *n) {
    return n ? 1 + count(n->First()) + count(n->Second()) : 0;
  };
  EXPECT_EQ(count(root.get()), CSplitter::kMaxLayoutNodes);
  std::vector<uint8_t> saved;
  root->SaveLayout(saved, 0);
  CSplitter again;
  EXPECT_EQ(again.LoadLayout(host.get(), saved.data(), saved.size()), saved.size());  // the bytes it wrote
}

}  // namespace
