// The splitter tree: building, limits, clamping, layout, hiding, moving and hit tests.
#include <gtest/gtest.h>
#include <win32/win32.h>

#include "windows/panes.h"
#include "windows/splitter.h"
#include "windows/splitview.h"

namespace {

using wintest::Limits;
using wintest::PaneHost;

// The largest int serves as "no upper limit" in these tests. Adding anything to it would overflow,
// so limit sums have to stop at this value.
constexpr int kMax = 0x7FFFFFFF;

// Each test gets a fresh fixture object and so a fresh, empty root node. The host supplies the
// pane windows and their limits by pane id. Tests build the tree through the root, call Layout
// with an explicit rectangle and read the positions back.
class SplitterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    parent = CreateWindowExW(0, u"bWnd", u"owner", WS_OVERLAPPED, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    host = std::make_unique<PaneHost>(parent);
  }
  void TearDown() override {
    // Taken down in the reverse order of use: the tree goes while the host that made its panes
    // still exists, and the host goes before the window it was given.
    root.reset();
    host.reset();
    DestroyWindow(parent);
  }
  // root: a left/right split of panes 1 and 2 over 200 x 100.
  void TwoSideBySide(Limits first, Limits second) {
    // The limits are stored under the pane ids before the panes are added, so the layout below
    // already works with them. Without limits that interfere, the split lies at half of 200: pane
    // 1 covers 0 to 100, the bar 100 to 106, and pane 2 the rest up to 200.
    host->limits[1] = first;
    host->limits[2] = second;
    root->AddPaneLeft(host.get(), 1);
    root->AddPaneRight(host.get(), 2);
    RECT area{0, 0, 200, 100};
    root->Layout(&area);
  }
  HWND parent = nullptr;
  std::unique_ptr<PaneHost> host;
  std::unique_ptr<CSplitter> root = std::make_unique<CSplitter>();
};

// The root object stays the root when its pane is split: it turns into a top/bottom split and its
// former content, window included, moves into a new first child. Pointers to the root therefore
// stay valid but no longer mean pane 50. With 200 of height the split lies at 100, and the bar of
// 6 puts the lower pane at 106.
TEST_F(SplitterTest, PaneBelowASinglePaneSplitsItInHalf) {
  CSplitter *first = root->AddPaneBelow(host.get(), 50);
  EXPECT_EQ(first, root.get());  // an empty node becomes the pane itself
  HWND window = root->GetView();
  CSplitter *below = root->AddPaneBelow(host.get(), 51);
  ASSERT_NE(below, root.get());
  EXPECT_TRUE(root->IsTopBottom());
  EXPECT_FALSE(root->IsPane());
  // A split carries no pane id, so 0 tells it from a pane; the insert cases below rely on the same
  // answer.
  EXPECT_EQ(root->GetId(), 0u);
  ASSERT_TRUE(root->First() && root->Second());
  EXPECT_EQ(root->First()->GetView(), window);
  EXPECT_EQ(root->First()->GetId(), 50u);
  EXPECT_EQ(root->Second(), below);
  EXPECT_EQ(below->GetId(), 51u);
  RECT area{0, 0, 100, 200};
  EXPECT_GT(root->Layout(&area), 0);
  EXPECT_EQ(root->GetSplitPos(), 100);
  EXPECT_EQ(root->First()->Rect().bottom, 100);
  EXPECT_EQ(below->Rect().top, 106);
}

// When the host makes no window, the call returns the node it was called on and leaves it empty,
// so a caller can't take a non-null result as proof that a pane was added.
TEST_F(SplitterTest, CreatorWithoutWindowAddsNothing) {
  host->refuse = true;
  EXPECT_EQ(root->AddPaneRight(host.get(), 7), root.get());
  EXPECT_FALSE(root->IsPane());
  EXPECT_EQ(root->FindById(7), nullptr);
}

// One starting tree and the side on which a ready-made node goes in, with the ids expected in the
// two child places afterwards.
struct InsertCase {
  const char *name;
  int panes;  // 0 empty node, 1 a pane, 2 a split of two panes, 3 a split with one child
  bool first;
  UINT expectFirst, expectSecond;  // ids of the children afterwards (0: a split)
};

class Insert : public SplitterTest, public ::testing::WithParamInterface<InsertCase> {};

// The node with id 9 is built by hand and then inserted at the root. A root that had content keeps
// it as the other child: in "SplitFirst" pane 9 becomes the first child, and the former split of 1
// and 2 becomes the second, which reports id 0.
TEST_P(Insert, PlacesTheNodeAndKeepsTheContent) {
  const InsertCase &c = GetParam();
  HWND w = host->CreateView(9, nullptr);
  if (c.panes >= 1) root->AddPaneLeft(host.get(), 1);
  if (c.panes >= 2) root->AddPaneRight(host.get(), 2);
  if (c.panes == 3) {
    CSplitter *second = root->Second();
    root->MoveTo(nullptr, 0);  // refused: no target
    ASSERT_TRUE(second);
    // Cut one child by moving pane 2 beside pane 1 inside a fresh node: build it by hand.
    root->Clear(false);
    root->AddPaneLeft(host.get(), 1);
    root->AddPaneRight(host.get(), 2);
    root->Second()->Show(FALSE);  // still a child, hidden
  }
  auto *pane = new CSplitter;
  pane->AddPaneFirst(w, 9, 0, 0);
  CSplitter *placed = c.first ? root->InsertFirst(pane, 0x02, 0x01) : root->InsertSecond(pane, 0x02, 0x01);
  // An empty root takes over the content and returns itself. The passed node does not join the
  // tree, so it still belongs to the test and has to be deleted here. In the other cases the node
  // itself is returned as a child of the root, and deleting it here would leave the tree with a
  // dangling child.
  if (c.panes == 0) {
    EXPECT_EQ(placed, root.get());
    delete pane;
    return;
  }
  EXPECT_EQ(placed, pane);
  EXPECT_EQ(pane->GetParent(), root.get());
  EXPECT_TRUE(root->IsTopBottom());
  // The insert discards any earlier wanted position; -1 means none is set, so the next layout
  // chooses one afresh.
  EXPECT_EQ(root->WantedPos(), -1);
  ASSERT_TRUE(root->First() && root->Second());
  EXPECT_EQ(root->First()->GetId(), c.expectFirst);
  EXPECT_EQ(root->Second()->GetId(), c.expectSecond);
  // Both parent links are checked because the old content also changed its parent when it moved
  // down one level.
  EXPECT_EQ(root->First()->GetParent(), root.get());
  EXPECT_EQ(root->Second()->GetParent(), root.get());
}

INSTANTIATE_TEST_SUITE_P(Cases, Insert,
                         ::testing::Values(InsertCase{"EmptyNode", 0, true, 0, 0},
                                           InsertCase{"PaneFirst", 1, true, 9, 1},
                                           InsertCase{"PaneSecond", 1, false, 1, 9},
                                           InsertCase{"SplitFirst", 2, true, 9, 0},
                                           InsertCase{"SplitSecond", 2, false, 0, 9}),
                         [](const auto &info) { return std::string(info.param.name); });

// Along the split direction the limits add up with the bar: 30 + 40 + 6 = 76 at least and 80 + 100
// + 6 = 186 at most. Across it both panes share one height, so the larger minimum (20) and the
// smaller maximum (70) count.
TEST_F(SplitterTest, SubtreeLimitsSumAlongAndMeetAcross) {
  TwoSideBySide(Limits{30, 80, 10, 90}, Limits{40, 100, 20, 70});
  int a, b, c, d;
  root->GetMinMax(&a, &b, &c, &d);
  EXPECT_EQ(a, 30 + 40 + 6);
  EXPECT_EQ(b, 80 + 100 + 6);
  EXPECT_EQ(c, 20);
  EXPECT_EQ(d, 70);
  EXPECT_EQ(root->MinWidth(), 76);
  EXPECT_EQ(root->MaxHeight(), 70);
  EXPECT_EQ(host->windows[1]->lastWParam, 23u);  // lies in a left/right split
}

// The maxima kMax - 3 and kMax plus the bar would wrap to a negative int. The sum stays at kMax
// instead, so a practically unlimited pane keeps the whole split unlimited.
TEST_F(SplitterTest, SumsSaturate) {
  TwoSideBySide(Limits{0, kMax - 3, 0, kMax}, Limits{0, kMax, 0, kMax});
  int a, b, c, d;
  root->GetMinMax(&a, &b, &c, &d);
  EXPECT_EQ(b, kMax);
  EXPECT_EQ(root->MaxWidth(), kMax);
}

// Equal minimum and maximum heights fix pane 1 at 50, so there is nothing to drag and the bar
// shrinks to 0. The point at y 50, where a bar would start, then belongs to a pane and gives
// HTCLIENT.
TEST_F(SplitterTest, FixedHeightChildLeavesNoBar) {
  host->limits[1] = Limits{0, kMax, 50, 50};
  root->AddPaneAbove(host.get(), 2);
  root->AddPaneAbove(host.get(), 1);
  RECT area{0, 0, 100, 200};
  root->Layout(&area);
  EXPECT_TRUE(root->First()->Flags() & SPLIT_FIXEDHEIGHT);
  EXPECT_EQ(root->EffectiveBarWidth(), 0);
  int code = 0;
  EXPECT_NE(root->HitTest(50, 50, &code), root.get());
  EXPECT_EQ(code, HTCLIENT);
  EXPECT_EQ(root->GetSplitPos(), 50);  // half of 200, but the first part is 50 high at most
  EXPECT_EQ(root->SetExtent(20), 50);  // cannot be dragged off its fixed height
}

// Limits of the two panes, the position asked for, and the position that has to come back for an
// area 200 wide.
struct ClampCase {
  const char *name;
  Limits first, second;
  int wanted, expected;
};

class Clamp : public SplitterTest, public ::testing::WithParamInterface<ClampCase> {};

TEST_P(Clamp, KeepsBothPartsInTheirLimits) {
  const ClampCase &c = GetParam();
  TwoSideBySide(c.first, c.second);
  RECT area{0, 0, 200, 100};
  EXPECT_EQ(root->ClampSplitPos(&area, c.wanted), c.expected);
}

// The clamping in numbers, with 200 of width and a bar of 6. A second maximum of 50 pushes the
// split to 200 - 50 - 6 = 144. Minima of 120 and 120 do not fit together, and the first keeps its
// 120. A second minimum of 250 would give -56, which is held at 0. With a second maximum of kMax
// the same subtraction is far below zero and must not move the wanted 100.
INSTANTIATE_TEST_SUITE_P(
    Cases, Clamp,
    ::testing::Values(ClampCase{"Free", {}, {}, 70, 70}, ClampCase{"BeyondTheArea", {10}, {30}, 500, 200 - 30 - 6},
                      ClampCase{"BothMinimaFirstWins", {120}, {120}, 100, 120},
                      ClampCase{"SecondMaximumPushesRight", {}, {0, 50}, 10, 144},
                      ClampCase{"FirstMaximum", {0, 40}, {}, 100, 40},
                      ClampCase{"SecondMinimumFillsTheArea", {}, {250}, 100, 0},
                      ClampCase{"SaturatedSecondMaximum", {}, {0, kMax}, 100, 100}),
    [](const auto &info) { return std::string(info.param.name); });

// A hidden child takes its bar along: the other one covers 0 to 200, not 206 less, and the minimum
// width is 0 without the 6 for a bar. The split counts as visible as long as one child is.
TEST_F(SplitterTest, HidingOneChildGivesTheOtherTheWholeArea) {
  TwoSideBySide({}, {});
  CSplitter *second = root->Second();
  EXPECT_TRUE(root->First()->Show(FALSE));
  EXPECT_TRUE(root->IsVisible());
  EXPECT_EQ(second->Rect().left, 0);
  EXPECT_EQ(second->Rect().right, 200);
  EXPECT_FALSE(IsWindowVisible(root->First()->GetView()));
  EXPECT_EQ(root->MinWidth(), 0);
}

TEST_F(SplitterTest, HidingBothChildrenHidesTheSplit) {
  host->limits[3] = Limits{};
  root->AddPaneLeft(host.get(), 3);
  CSplitter *inner = root->AddPaneRight(host.get(), 1);
  inner->GetParent();
  CSplitter *leaf = root->FindById(1);
  // The node found for pane 1 has to become a split in place, so the tree is pane 3 on the left
  // and a top/bottom split of 1 and 2 on the right.
  leaf->AddPaneBelow(host.get(), 2);  // pane 1 becomes a split of panes 1 and 2
  RECT area{0, 0, 300, 100};
  root->Layout(&area);
  CSplitter *split = root->FindById(2)->GetParent();
  ASSERT_FALSE(split->IsPane());
  split->First()->Show(FALSE);
  EXPECT_TRUE(split->IsVisible());
  // With its second child gone too, the split has nothing to show and hides itself. That has to
  // reach the root without another Layout call from here: pane 3 then gets the full 300.
  split->Second()->Show(FALSE);
  EXPECT_FALSE(split->IsVisible());
  EXPECT_EQ(root->First()->Rect().right, 300);  // the parent laid out again
}

// Sides are numbered 0 left, 1 top, 2 right, 3 bottom. MoveTo answers 0 and leaves the tree alone
// when the node already lies on that side of its sibling, when it is its own target, or when it is
// the root.
TEST_F(SplitterTest, MovingOntoItsOwnSiblingWhereItLiesChangesNothing) {
  TwoSideBySide({}, {});
  CSplitter *one = root->First(), *two = root->Second();
  EXPECT_EQ(one->MoveTo(two, 0), 0);  // already left of it
  EXPECT_EQ(two->MoveTo(one, 2), 0);  // already right of it
  EXPECT_EQ(one->MoveTo(one, 2), 0);
  EXPECT_EQ(root->MoveTo(one, 2), 0);  // the root has no parent
  EXPECT_EQ(root->First(), one);
}

// Moving pane 1 from the left of pane 2 to below it changes both the direction and the order of
// the children. The window handle is compared because the pane has to keep its window and not get
// a new one. The nodes are read again through the root after the move.
TEST_F(SplitterTest, MovingASideOfItsSiblingReDocksIt) {
  TwoSideBySide({}, {});
  HWND w1 = root->First()->GetView();
  CSplitter *one = root->First();
  EXPECT_EQ(one->MoveTo(root->Second(), 3), 1);  // below pane 2
  EXPECT_TRUE(root->IsTopBottom());
  EXPECT_EQ(root->First()->GetId(), 2u);
  EXPECT_EQ(root->Second()->GetId(), 1u);
  EXPECT_EQ(root->Second()->GetView(), w1);
}

// The code tells the direction of the bar that was hit: HTLEFT for a left/right split, HTTOP for a
// top/bottom one. In the first layout x 102 lies on the bar at 100 to 106; in the second, 100
// high, y 52 lies on the bar that starts at 50. A point outside the area finds no node.
TEST_F(SplitterTest, HitTestCodes) {
  TwoSideBySide({}, {});
  int code = 0;
  EXPECT_EQ(root->HitTest(10, 10, &code), root->First());
  EXPECT_EQ(code, HTCLIENT);
  EXPECT_EQ(root->HitTest(102, 50, &code), root.get());
  EXPECT_EQ(code, HTLEFT);
  EXPECT_EQ(root->HitTest(150, 50, &code), root->Second());
  EXPECT_EQ(root->HitTest(250, 50, &code), nullptr);
  root->Clear(true);
  root->AddPaneAbove(host.get(), 1);
  root->AddPaneBelow(host.get(), 2);
  RECT area{0, 0, 100, 100};
  root->Layout(&area);
  EXPECT_EQ(root->HitTest(50, 52, &code), root.get());
  EXPECT_EQ(code, HTTOP);
}

// SetState takes the new bits and a mask and returns the bits that changed. 0x05 under mask 0x0F
// turns two bits on; 0x01 under mask 0x04 then clears only bit 0x04, so the state goes from 0x05
// to 0x01 and 0x04 is returned.
TEST_F(SplitterTest, StateBitsAndSiblingIds) {
  TwoSideBySide({}, {});
  EXPECT_EQ(root->First()->SetState(0x05, 0x0F), 0x05u);
  EXPECT_EQ(root->First()->GetState(), 0x05u);
  EXPECT_EQ(root->First()->SetState(0x01, 0x04), 0x01u ^ 0x05u);
  EXPECT_EQ(root->First()->GetState(), 0x01u);
  EXPECT_EQ(root->First()->GetSiblingId(), 2u);
  EXPECT_EQ(root->FindByWindow(root->Second()->GetView()), root->Second());
  EXPECT_EQ(root->FindByWindow(nullptr), nullptr);
}

// A point in a 100 x 100 rectangle and the side number it should give, in the same numbering that
// MoveTo takes.
struct SideCase {
  const char *name;
  int x, y, side;
};

class Drop : public ::testing::TestWithParam<SideCase> {};

TEST_P(Drop, TriangleOfTheRectangle) {
  RECT r{0, 0, 100, 100};
  EXPECT_EQ(SideOfRect(POINT{GetParam().x, GetParam().y}, &r), GetParam().side);
}

// The two diagonals cut the rectangle into four triangles, and points on a diagonal need one fixed
// owner. Here x >= y with x + y < 100 is the top, x < y with a smaller sum the left; from a sum of
// 100 on it is the right or the bottom. So (30, 30) is the top, (30, 70) the bottom, and the
// centre the right.
INSTANTIATE_TEST_SUITE_P(Cases, Drop,
                         ::testing::Values(SideCase{"Left", 10, 50, 0}, SideCase{"Top", 50, 10, 1},
                                           SideCase{"Right", 90, 50, 2}, SideCase{"Bottom", 50, 90, 3},
                                           SideCase{"MainDiagonal", 30, 30, 1}, SideCase{"OtherDiagonal", 30, 70, 3},
                                           SideCase{"Centre", 50, 50, 2}, SideCase{"TopLeftCorner", 0, 0, 1},
                                           SideCase{"BottomEdge", 50, 100, 3}, SideCase{"LeftEdge", 0, 50, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
