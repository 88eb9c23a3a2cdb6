// Collapsible panels and the group box: toggling, scrolling, stored states, the delegate,
// framed panels and wheel scrolling.
#include <gtest/gtest.h>
#include <win32/qvtest.h>
#include <win32/win32.h>

#include <cstdlib>
#include <cstring>
#include <vector>
#include "settings/xmlprops.h"
#include "support/testdoc.h"
#include "windows/blind.h"
#include "windows/blindgroup.h"
#include "windows/xmlfind.h"

namespace {

class Delegate : public vBlindDelegate {
 public:
  void PaintPanel(HWND) override {}
  void PanelHidden(HWND panel) override { hidden.push_back(panel); }
  void PanelShown(HWND panel, BOOL first) override { shown.push_back({panel, first}); }
  std::vector<HWND> hidden;
  std::vector<std::pair<HWND, BOOL>> shown;
};

template <class Container>
class PanelFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    top = CreateWindowExW(0, u"bWnd", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 400, 400, nullptr, nullptr,
                          nullptr, nullptr);
  }
  void TearDown() override {
    blind.reset();
    DestroyWindow(top);
    qvtest::ui::Pump();
  }
  void Make(int height, std::vector<DWORD> styles, DWORD flag = 0) {
    if (!blind) blind = std::make_unique<Container>();
    RECT r{0, 0, 300, height};
    ASSERT_TRUE(blind->Create(top, &r, 5));
    for (DWORD style : styles) {
      HWND panel = CreateWindowExW(0, u"Static", u"Panel", WS_CHILD | WS_VISIBLE | style, 0, 0, 200, 60, top, nullptr,
                                   nullptr, nullptr);
      panels.push_back(panel);
      blind->AddPanelWindow(panel, flag, FALSE);
    }
  }
  // A press in the middle of the caption band of panel i.
  void ClickCaption(int i) {
    int above = i ? blind->GetPanel(i - 1)->bodyBottom : 0;
    int y = (above + blind->GetPanel(i)->bodyTop) / 2 + blind->Offset().y;
    SendMessageW(blind->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, y));
  }
  HWND top = nullptr;
  std::unique_ptr<Container> blind;
  std::vector<HWND> panels;
};

struct PlainBlind : CBlind {
  PlainBlind() : CBlind(nullptr) {}
};
struct GroupBox : CBlindGroupBox {
  GroupBox() : CBlindGroupBox(nullptr, 12) {}
};

using BlindTest = PanelFixture<PlainBlind>;
using GroupBoxTest = PanelFixture<GroupBox>;

TEST_F(BlindTest, OnlyCollapsiblePanelsToggle) {
  Make(400, {0, WS_MINIMIZEBOX, 0});
  EXPECT_FALSE(blind->GetPanelState(0) & BLIND_COLLAPSIBLE);
  EXPECT_TRUE(blind->GetPanelState(1) & BLIND_COLLAPSIBLE);
  int below = blind->GetPanel(2)->bodyTop;
  ClickCaption(0);
  EXPECT_FALSE(blind->GetPanelState(0) & BLIND_CLOSED);
  ClickCaption(1);
  EXPECT_TRUE(blind->GetPanelState(1) & BLIND_CLOSED);
  EXPECT_FALSE(IsWindowVisible(panels[1]));
  EXPECT_EQ(blind->GetPanel(2)->bodyTop, below - (60 + 2 * blind->Metrics()[1]));
  ClickCaption(1);
  EXPECT_FALSE(blind->GetPanelState(1) & BLIND_CLOSED);
  EXPECT_TRUE(IsWindowVisible(panels[1]));
}

TEST_F(BlindTest, DisabledPanelIgnoresClicks) {
  Make(400, {WS_MINIMIZEBOX});
  blind->EnablePanel(0, FALSE);
  EXPECT_FALSE(IsWindowEnabled(panels[0]));
  ClickCaption(0);
  EXPECT_FALSE(blind->GetPanelState(0) & BLIND_CLOSED);
  UpdateWindow(blind->GetHwnd());
}

TEST_F(BlindTest, HighContentShowsOnlyTheVerticalBar) {
  Make(100, {WS_MINIMIZEBOX, WS_MINIMIZEBOX, WS_MINIMIZEBOX});
  LONG_PTR style = GetWindowLongPtrW(blind->GetHwnd(), GWL_STYLE);
  EXPECT_TRUE(style & WS_VSCROLL);
  EXPECT_FALSE(style & WS_HSCROLL);
  SCROLLINFO info{sizeof info, SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(blind->GetHwnd(), SB_VERT, &info));
  EXPECT_EQ(info.nMax, blind->Content().cy);
  SendMessageW(blind->GetHwnd(), WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(blind->Offset().y, -int(info.nPage / 8));
  SendMessageW(blind->GetHwnd(), WM_VSCROLL, SB_ENDSCROLL, 0);
  EXPECT_FALSE(blind->Flags() & 1);
  for (int i = 0; i < 3; ++i) ClickCaption(i);  // all closed: everything fits again
  EXPECT_FALSE(GetWindowLongPtrW(blind->GetHwnd(), GWL_STYLE) & WS_VSCROLL);
  EXPECT_EQ(blind->Offset().y, 0);
}

// A block in an exact-size heap buffer, so that reading past it is caught.
ULONG Restore(CBlind *blind, std::vector<DWORD> words, size_t bytes) {
  auto *block = static_cast<BYTE *>(std::malloc(bytes));
  std::memcpy(block, words.data(), bytes);
  ULONG used = blind->SetState(block, ULONG(bytes));
  std::free(block);
  return used;
}

TEST_F(BlindTest, ThreeStoredStatesIntoTwoPanels) {
  Make(400, {WS_MINIMIZEBOX, WS_MINIMIZEBOX});
  EXPECT_EQ(Restore(blind.get(), {3, BLIND_CLOSED, BLIND_CLOSED, BLIND_CLOSED}, 16), 16u);
  EXPECT_TRUE(blind->GetPanelState(0) & BLIND_CLOSED);
  EXPECT_TRUE(blind->GetPanelState(1) & BLIND_CLOSED);
  std::vector<DWORD> saved(3);
  EXPECT_EQ(blind->GetState(nullptr, 0), 12u);
  EXPECT_EQ(blind->GetState(saved.data(), 0), 12u) << "a buffer of no size only counts";
  EXPECT_EQ(saved[0], 0u);
  EXPECT_EQ(blind->GetState(saved.data(), 12), 12u);
  EXPECT_EQ(saved[0], 2u);
}

TEST_F(BlindTest, CountClaimingMoreThanTheBytesHoldReadsOnlyTheBytes) {
  Make(400, {WS_MINIMIZEBOX, WS_MINIMIZEBOX, WS_MINIMIZEBOX});
  EXPECT_EQ(Restore(blind.get(), {100, BLIND_CLOSED, 0}, 8), 8u);
  EXPECT_TRUE(blind->GetPanelState(0) & BLIND_CLOSED);
  EXPECT_FALSE(blind->GetPanelState(1) & BLIND_CLOSED);
  EXPECT_FALSE(blind->GetPanelState(2) & BLIND_CLOSED);
  EXPECT_EQ(Restore(blind.get(), {1}, 3), 3u);  // fewer than 4 bytes: nothing changes
  EXPECT_TRUE(blind->GetPanelState(0) & BLIND_CLOSED);
}

TEST_F(BlindTest, StoredStateCannotCloseAFixedPanelOrTakeOverItsIcon) {
  Make(400, {0, WS_MINIMIZEBOX});
  Restore(blind.get(), {2, BLIND_CLOSED | BLIND_COLLAPSIBLE | BLIND_OWNICON, BLIND_CLOSED}, 12);
  EXPECT_EQ(blind->GetPanelState(0) & (BLIND_CLOSED | BLIND_COLLAPSIBLE | BLIND_OWNICON), 0u);
  EXPECT_TRUE(blind->GetPanelState(1) & BLIND_CLOSED);
}

TEST_F(BlindTest, StartClosedPanelCannotBeOpenedByOpenPanel) {
  Make(400, {});
  HWND panel = CreateWindowExW(0, u"Static", u"x", WS_CHILD | WS_MINIMIZEBOX, 0, 0, 100, 40, top, nullptr, nullptr,
                               nullptr);
  int i = blind->AddPanelWindow(panel, 1, TRUE);
  EXPECT_EQ(blind->GetUserWord(i), 3u);
  blind->OpenPanel(i, TRUE);
  EXPECT_TRUE(blind->GetPanelState(i) & BLIND_CLOSED);
  blind->SetPanelOpen(i, TRUE);
  EXPECT_FALSE(blind->GetPanelState(i) & BLIND_CLOSED);
  blind->OpenPanel(i, FALSE);
  EXPECT_TRUE(blind->GetPanelState(i) & BLIND_CLOSED);
  EXPECT_EQ(blind->AddPanelWindow(reinterpret_cast<HWND>(0x7777), 0, FALSE), -1);
}

TEST_F(BlindTest, DelegateHearsShownAndHidden) {
  Delegate delegate;
  blind = std::make_unique<PlainBlind>();
  blind->SetDelegate(&delegate);
  Make(400, {});
  HWND panel = CreateWindowExW(0, u"Static", u"x", WS_CHILD, 0, 0, 100, 40, top, nullptr, nullptr, nullptr);
  blind->AddPanelWindow(panel, 0, FALSE);
  ASSERT_EQ(delegate.shown.size(), 1u);
  EXPECT_EQ(delegate.shown[0].first, panel);
  EXPECT_TRUE(delegate.shown[0].second);
  ShowWindow(blind->GetHwnd(), SW_HIDE);
  ASSERT_EQ(delegate.hidden.size(), 1u);
  ShowWindow(blind->GetHwnd(), SW_SHOW);
  ASSERT_EQ(delegate.shown.size(), 2u);
  EXPECT_FALSE(delegate.shown[1].second);
}

TEST_F(BlindTest, StateSavedInSettingsOpensANewContainerTheSameWay) {
  qvtest::Doc doc("<settings><page/></settings>");
  ASSERT_EQ(doc.loaded, S_OK);
  const WCHAR *path[] = {u"settings", nullptr, nullptr, u"page", nullptr, nullptr};
  IQVXmlNode *element = nullptr;
  ASSERT_EQ(XmlFindNode(doc.doc, doc.root, path, 6, &element, FALSE), S_OK);
  CXmlProps values;
  Make(400, {WS_MINIMIZEBOX, WS_MINIMIZEBOX, WS_MINIMIZEBOX});
  ClickCaption(1);
  BlindStateRecord record;
  record.version = 0x20;
  EXPECT_EQ(SaveBlindState(blind.get(), &record, &values, doc.doc, element), S_OK);
  EXPECT_NE(doc.Save().find("blind_state"), std::string::npos);

  PlainBlind other;
  RECT r{0, 0, 300, 400};
  other.Create(top, &r, 6);
  for (int i = 0; i < 3; ++i)
    other.AddPanelWindow(CreateWindowExW(0, u"Static", u"p", WS_CHILD | WS_VISIBLE | WS_MINIMIZEBOX, 0, 0, 200, 60,
                                         top, nullptr, nullptr, nullptr),
                         0, FALSE);
  BlindStateRecord wrongVersion;
  wrongVersion.version = 0x21;
  EXPECT_EQ(LoadBlindState(&other, &wrongVersion, &values, element), 0u);
  EXPECT_FALSE(other.GetPanelState(1) & BLIND_CLOSED);
  BlindStateRecord loaded;
  loaded.version = 0x20;
  EXPECT_EQ(LoadBlindState(&other, &loaded, &values, element), 16u);
  EXPECT_FALSE(other.GetPanelState(0) & BLIND_CLOSED);
  EXPECT_TRUE(other.GetPanelState(1) & BLIND_CLOSED);
  EXPECT_FALSE(IsWindowVisible(other.GetPanel(1)->window));
  element->Release();
}

TEST_F(GroupBoxTest, OnlyFramedPanelsAreIndented) {
  Make(400, {WS_MINIMIZEBOX}, 1);
  HWND plain = CreateWindowExW(0, u"Static", u"plain", WS_CHILD | WS_VISIBLE, 0, 0, 200, 60, top, nullptr, nullptr,
                               nullptr);
  blind->AddPanelWindow(plain, 0, FALSE);
  RECT framed{}, unframed{};
  GetWindowRect(panels[0], &framed);
  GetWindowRect(plain, &unframed);
  EXPECT_EQ(framed.left - unframed.left, 12);
  for (DWORD style : {BGB_ETCHED, BGB_FLAT, BGB_CAPTIONBARS}) {
    blind->SetStyle(style);
    ClickCaption(0);
    RedrawWindow(blind->GetHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  }
  CLSID id{};
  EXPECT_EQ(blind->GetClassID(&id), S_OK);
  EXPECT_TRUE(IsEqualGUID(id, CLSID_BlindGroupBox));
}

// The last panel added is placed before it is marked framed: it must move to its indented
// place at once, not at the next layout.
TEST_F(GroupBoxTest, AFramedPanelIsIndentedAsSoonAsItIsAdded) {
  Make(400, {WS_MINIMIZEBOX}, 1);
  RECT placed{};
  GetWindowRect(panels[0], &placed);
  MapWindowPoints(nullptr, blind->GetHwnd(), reinterpret_cast<POINT *>(&placed), 2);
  EXPECT_EQ(placed.left, 4 + blind->Indent()) << "metric 1 and the indent";
}

// What each style paints for an open and a closed framed panel, read back from the
// container's surface: the frame's left edge beside the body, its top line through the
// caption's middle right of the caption text, and the caption's own colour.
TEST_F(GroupBoxTest, EachStyleDrawsItsFrameAndCaption) {
  struct Case {
    const char *name;
    DWORD style;
    bool closed, disabled;
    int leftEdge;     // the frame's left edge beside the body: 0 none, 1 etched, 2 the line colour
    int text;         // the caption: 0 the closed-text colour, 1 the caption colour, 2 grey text
  };
  const Case cases[] = {
      {"etched, open", BGB_ETCHED, false, false, 1, 0},
      {"etched, closed: only the top line", BGB_ETCHED, true, false, 0, 0},
      {"flat, open: rounded outline", BGB_FLAT, false, false, 2, 1},
      {"flat, closed: one line along the top", BGB_FLAT, true, false, 0, 1},
      {"flat, disabled: grey caption", BGB_FLAT, false, true, 2, 2},
  };
  Make(400, {WS_MINIMIZEBOX}, 1);
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_BTNHIGHLIGHT);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    blind->SetStyle(c.style);
    blind->EnablePanel(0, !c.disabled);
    blind->SetPanelOpen(0, !c.closed);
    RedrawWindow(blind->GetHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    const CBlind::Panel *panel = blind->GetPanel(0);
    const int h = blind->GetHeaderHeight(0);
    ASSERT_GT(h, 0);
    RECT client{};
    GetClientRect(blind->GetHwnd(), &client);
    const int frameLeft = 1 + blind->Indent(), frameTop = (h - 1) / 2 + 1;
    HDC dc = GetDC(blind->GetHwnd());
    const COLORREF back = blind->BackColor();
    if (!c.closed) {
      const int y = (panel->bodyTop + panel->bodyBottom) / 2;
      if (c.leftEdge == 1) {
        EXPECT_EQ(GetPixel(dc, frameLeft, y), shadow);
        EXPECT_EQ(GetPixel(dc, frameLeft + 1, y), light);
      } else {
        EXPECT_EQ(GetPixel(dc, frameLeft, y), shadow) << "the line colour is the button shadow";
        EXPECT_EQ(GetPixel(dc, frameLeft + 1, y), back) << "an outline, no fill";
      }
    } else {
      EXPECT_EQ(GetPixel(dc, frameLeft, frameTop + 3), back) << "no side edges when closed";
    }
    EXPECT_EQ(GetPixel(dc, client.right - 40, frameTop), shadow) << "the top line (etched, or the line colour)";
    const COLORREF wanted = c.text == 2   ? GetSysColor(COLOR_GRAYTEXT)
                            : c.text == 1 ? kGroupCaptionColour
                                          : panel->colours[BC_CLOSED_TEXT];
    int near = 0, left = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < client.right / 2; ++x) {
        COLORREF p = GetPixel(dc, x, y);
        if (std::abs(GetRValue(p) - GetRValue(wanted)) + std::abs(GetGValue(p) - GetGValue(wanted)) +
                std::abs(GetBValue(p) - GetBValue(wanted)) <
            60) {
          ++near;
          if (x < 6) ++left;
        }
      }
    ReleaseDC(blind->GetHwnd(), dc);
    EXPECT_GT(near, 0) << "the caption in its colour";
    EXPECT_EQ(left, 0) << "the caption starts at metric 3 + metric 5";
  }
  blind->EnablePanel(0, TRUE);
}

// Style 3 draws CBlind's caption bars: the band filled from the open caption colours.
TEST_F(GroupBoxTest, CaptionBarStyleFillsTheCaptionBand) {
  Make(400, {WS_MINIMIZEBOX}, 1);
  blind->SetStyle(BGB_CAPTIONBARS);
  RedrawWindow(blind->GetHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  const CBlind::Panel *panel = blind->GetPanel(0);
  RECT client{};
  GetClientRect(blind->GetHwnd(), &client);
  HDC dc = GetDC(blind->GetHwnd());
  // The band's left and right pixel columns are the two colours of the gradient.
  EXPECT_EQ(GetPixel(dc, 2, 3), panel->colours[BC_OPEN_A]);
  EXPECT_EQ(GetPixel(dc, client.right - 3, 3), panel->colours[BC_OPEN_B]);
  EXPECT_NE(GetPixel(dc, 2, 3), blind->BackColor());
  // No group frame: the container's background beside the body.
  EXPECT_EQ(GetPixel(dc, 1 + blind->Indent(), (panel->bodyTop + panel->bodyBottom) / 2), blind->BackColor());
  ReleaseDC(blind->GetHwnd(), dc);
}

TEST_F(GroupBoxTest, ColoursFromTheLook) {
  Make(400, {WS_MINIMIZEBOX}, 1);
  // Without a host the system-derived colours stay.
  blind->QueryDrawFrame(nullptr);
  EXPECT_EQ(blind->CaptionColour(), kGroupCaptionColour);
  EXPECT_EQ(blind->BackColor(), GetSysColor(COLOR_BTNFACE));
}

TEST_F(GroupBoxTest, WheelScrollsByTheWheelStep) {
  Make(100, {WS_MINIMIZEBOX, WS_MINIMIZEBOX, WS_MINIMIZEBOX}, 1);
  SCROLLINFO info{sizeof info, SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(blind->GetHwnd(), SB_VERT, &info));
  SendMessageW(blind->GetHwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(short(-120))), 0);
  EXPECT_EQ(blind->Offset().y, -int(info.nPage / 16));
  SendMessageW(blind->GetHwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
  EXPECT_EQ(blind->Offset().y, 0);
}

}  // namespace
