// Anchoring of dialog controls and dialog colours from the draw frame.
#include <string>
#include <gtest/gtest.h>
#include <win32/win32.h>

#include "windows/colors.h"
#include "windows/dlg.h"
#include "windows/resize.h"
#include "windows/support.h"
#include "windows/windows_rc.h"

namespace {

// Each test starts from a freshly created dialog and a dlgResize bound to it with no controls
// registered. A test records where a control stands, registers it with an anchor value, lays out
// for a new size and compares the two places.
class ResizeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes gtest skip the test body, so the tests can rely on the dialog's
    // window.
    ASSERT_TRUE(dialog.CreateIndirect(static_cast<const DLGTEMPLATE *>(wintest::TestTemplate(IDD_RESIZE)), nullptr));
    // A client rectangle starts at 0,0, so design.right and design.bottom are the width and height
    // that later sizes are measured against.
    GetClientRect(dialog.GetHwnd(), &design);
    resize.Init(dialog.GetHwnd(), &design);
  }
  RECT Place(int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(dialog.GetHwnd(), id), &r);
    // Passing 2 treats the RECT as two points and converts both corners from screen to client
    // coordinates, the system the layout works in.
    MapWindowPoints(nullptr, dialog.GetHwnd(), reinterpret_cast<POINT *>(&r), 2);
    return r;
  }
  // Grows the dialog's frame and lays the controls out for its new client area.
  void Grow(int dx, int dy) {
    RECT frame{};
    GetWindowRect(dialog.GetHwnd(), &frame);
    // Borders and caption keep their size, so a frame wider by dx gives a client area wider by dx.
    // SWP_NOMOVE makes the two zeros for the position irrelevant.
    SetWindowPos(dialog.GetHwnd(), nullptr, 0, 0, frame.right - frame.left + dx, frame.bottom - frame.top + dy,
                 SWP_NOMOVE | SWP_NOZORDER);
    RECT client{};
    GetClientRect(dialog.GetHwnd(), &client);
    resize.ResizeItems(client.right, client.bottom, 0, 0);
  }

  bDlg dialog;
  dlgResize resize;
  RECT design{};
};

// With 12 the control shifts by the full growth and keeps its size: a left edge at 100 goes to 140
// when the dialog widens by 40.
TEST_F(ResizeTest, RightBottomMovesWithTheCorner) {
  RECT before = Place(IDC_ANCHORED);
  ASSERT_EQ(resize.AddItem(GetDlgItem(dialog.GetHwnd(), IDC_ANCHORED), 12), 0);
  Grow(40, 20);
  RECT after = Place(IDC_ANCHORED);
  EXPECT_EQ(after.left - before.left, 40);
  EXPECT_EQ(after.top - before.top, 20);
  EXPECT_EQ(after.right - after.left, before.right - before.left);
  EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
}

// With 15 the left and top edges stay put while the right and bottom edges follow the growth, so
// the control becomes 40 wider and 20 taller.
TEST_F(ResizeTest, AllFourEdgesStretch) {
  RECT before = Place(IDC_GROWS);
  resize.AddItem(GetDlgItem(dialog.GetHwnd(), IDC_GROWS), 15);
  Grow(40, 20);
  RECT after = Place(IDC_GROWS);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.right - before.right, 40);
  EXPECT_EQ(after.bottom - before.bottom, 20);
}

TEST_F(ResizeTest, ScaledRightEdgeDoublesWithTheWidth) {
  RECT before = Place(IDC_SCALES);
  resize.AddItem(GetDlgItem(dialog.GetHwnd(), IDC_SCALES), 0x43);
  // The layout works from the size passed in, so the dialog itself need not be resized.
  resize.ResizeItems(design.right * 2, design.bottom, 0, 0);
  RECT after = Place(IDC_SCALES);
  EXPECT_EQ(after.left, before.left);
  // The edge is scaled, not the width: a control from 10 to 60 ends up from 10 to 120, its width
  // going from 50 to 110.
  EXPECT_EQ(after.right, before.right * 2);
  EXPECT_EQ(after.top, before.top);
}

TEST_F(ResizeTest, ControlRegisteredAfterAResizeIsNormalised) {
  HWND button = GetDlgItem(dialog.GetHwnd(), IDC_ANCHORED);
  RECT before = Place(IDC_ANCHORED);
  Grow(40, 20);  // nothing registered yet: the button stays; the caller puts it where it belongs
  SetWindowPos(button, nullptr, before.left + 40, before.top + 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  resize.AddItem(button, 12);
  // The stored rectangle is in terms of the design size. A button designed at 100 stands at 140
  // when it is added but is recorded as 100; otherwise the return to the design size below would
  // leave it 40 off.
  EXPECT_EQ(resize.Item(0).rect.left, before.left);
  EXPECT_EQ(resize.Item(0).rect.top, before.top);
  resize.ResizeItems(design.right, design.bottom, 0, 0);
  EXPECT_EQ(Place(IDC_ANCHORED).left, before.left);
  EXPECT_EQ(Place(IDC_ANCHORED).top, before.top);
}

TEST_F(ResizeTest, RegistrationAndBinding) {
  HWND list = GetDlgItem(dialog.GetHwnd(), IDC_GROWS);
  EXPECT_EQ(resize.AddItem(list, 15), 0);
  EXPECT_EQ(resize.AddItem(list, 12), 0);  // the first index, nothing added
  EXPECT_EQ(resize.Count(), 1u);
  EXPECT_EQ(resize.AddItem(nullptr, 15), -1);
  resize.Init(dialog.GetHwnd(), &design);  // same dialog: kept
  EXPECT_EQ(resize.Count(), 1u);
  POINT minimum{};
  // The dialog still has the size it was created with, so its present frame width is the expected
  // minimum.
  resize.GetMinTrackSize(&minimum);
  RECT frame{};
  GetWindowRect(dialog.GetHwnd(), &frame);
  EXPECT_EQ(minimum.x, frame.right - frame.left);
  resize.RemoveItem(list);
  EXPECT_EQ(resize.Count(), 0u);
  // Added again so that the next Init has an entry to drop.
  resize.AddItem(list, 15);
  resize.Init(nullptr, nullptr);  // another dialog: emptied
  EXPECT_EQ(resize.Count(), 0u);
  resize.GetMinTrackSize(&minimum);
  // The variable still held the frame width from the first call, so -1 shows that the unbound
  // object writes a value.
  EXPECT_EQ(minimum.x, -1);
}

// ---- colours ----

class ColorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dc = CreateCompatibleDC(nullptr);
    HDC screen = GetDC(nullptr);
    // Made from the screen DC because a new memory DC holds a monochrome bitmap, and a bitmap
    // compatible with that would lose the colours read back by GetPixel.
    bitmap = CreateCompatibleBitmap(screen, 8, 8);
    ReleaseDC(nullptr, screen);
    old = SelectObject(dc, bitmap);
    // A marker colour. Black is a new DC's default and also an expected result, so it could not
    // tell an untouched colour from one that was set.
    SetTextColor(dc, RGB(1, 2, 3));
  }
  void TearDown() override {
    // A bitmap cannot be deleted while it is selected into a DC, so the original one goes back
    // first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
};

TEST_F(ColorTest, DrawFrameGivesBrushAndTextColour) {
  auto *frame = new wintest::FakeDrawFrame;
  wintest::FrameHost host(frame);
  bColoredDialog colors;
  colors.QueryDrawFrame(&host);
  ASSERT_EQ(colors.DrawFrame(), frame);
  LRESULT result = 0;
  EXPECT_TRUE(colors.HandleMessage(nullptr, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc), 0, &result));
  EXPECT_EQ(result, reinterpret_cast<LRESULT>(frame->brush));
  EXPECT_EQ(GetTextColor(dc), wintest::kFrameText);
  EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
  // Static controls take the brush; their text colour is left alone.
  SetTextColor(dc, RGB(1, 2, 3));
  EXPECT_TRUE(colors.HandleMessage(nullptr, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), 0, &result));
  EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));
  // WM_PRINTCLIENT carries the DC in wParam, so the background can be painted into the test bitmap
  // without a window.
  EXPECT_TRUE(colors.HandleMessage(nullptr, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT, &result));
  EXPECT_EQ(GetPixel(dc, 3, 3), wintest::kFrameBack);
  EXPECT_FALSE(colors.HandleMessage(nullptr, WM_INITDIALOG, 0, 0, &result));
  colors.Reset();
  EXPECT_EQ(colors.DrawFrame(), nullptr);
  // Gives up the reference from new, after Reset has made colors let go of the frame.
  frame->Release();
}

TEST_F(ColorTest, WithoutDrawFrameOrColourNothingIsHandledButTheTextTurnsBlack) {
  bColoredDialog colors;
  LRESULT result = 0;
  // FALSE does not mean the DC is untouched: the text colour has gone from the marker to black,
  // though no brush is supplied.
  EXPECT_FALSE(colors.HandleMessage(nullptr, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc), 0, &result));
  EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
  EXPECT_FALSE(colors.HandleMessage(nullptr, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), 0, &result));
  EXPECT_FALSE(colors.HandleMessage(nullptr, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT, &result));
}

TEST_F(ColorTest, BackgroundColourWithoutDrawFrame) {
  bColoredDialog colors;
  colors.SetBackgroundColor(RGB(200, 10, 10));
  HBRUSH first = nullptr, second = nullptr;
  EXPECT_TRUE(colors.PrepareCtlColor(dc, &first));
  EXPECT_TRUE(colors.StaticCtlColor(dc, &second));
  EXPECT_EQ(first, second);  // made once and kept
  LRESULT result = 0;
  // Painting depends on the PRF_CLIENT flag; a request for the frame area alone is left to the
  // caller.
  EXPECT_FALSE(colors.HandleMessage(nullptr, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_NONCLIENT, &result));
  EXPECT_TRUE(colors.HandleMessage(nullptr, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT, &result));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(200, 10, 10));
}

TEST_F(ColorTest, HostWithoutDrawFrameFallsBack) {
  wintest::FrameHost host(nullptr);
  bColoredDialog colors;
  colors.QueryDrawFrame(&host);
  EXPECT_EQ(colors.DrawFrame(), nullptr);
  IDrawFrame *frame = nullptr;
  EXPECT_EQ(QueryHostInterface(nullptr, IID_IDrawFrame, reinterpret_cast<void **>(&frame)), E_NOINTERFACE);
  // The object's own QueryInterface decides when its host has nothing.
  auto *own = new wintest::FakeDrawFrame;
  EXPECT_EQ(QueryHostInterface(own, IID_IDrawFrame, reinterpret_cast<void **>(&frame)), S_OK);
  EXPECT_EQ(frame, own);
  // A successful QueryInterface adds a reference, so the object needs this Release as well as the
  // one for new.
  frame->Release();
  own->Release();
}

TEST_F(ColorTest, ColouredControlsSetTheirOwnTextColour) {
  bDlg dialog;
  ASSERT_TRUE(dialog.CreateIndirect(static_cast<const DLGTEMPLATE *>(wintest::TestTemplate(IDD_RESIZE)), nullptr));
  bColoredControls table;
  table.controls.Add({IDC_SCALES, RGB(9, 8, 7)});
  // A colour of 0 means that none is set, as the unchanged marker below shows. RGB(0, 0, 0) is
  // also 0, so black cannot be asked for through this table.
  table.controls.Add({IDC_GROWS, 0});
  EXPECT_EQ(table.Find(IDC_GROWS), 1u);
  // An id that is not found gives the number of entries, here 2, so a caller must compare with the
  // count before indexing.
  EXPECT_EQ(table.Find(4711), 2u);
  LRESULT result = 5;
  EXPECT_FALSE(table.CtlColor(dc, GetDlgItem(dialog.GetHwnd(), IDC_GROWS), &result));
  EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));
  // The text colour is set, yet the return is FALSE and the result goes from 5 to 0, so no brush
  // is claimed.
  EXPECT_FALSE(table.CtlColor(dc, GetDlgItem(dialog.GetHwnd(), IDC_SCALES), &result));
  EXPECT_EQ(GetTextColor(dc), RGB(9, 8, 7));
  EXPECT_EQ(result, 0);
}

}  // namespace

namespace {

TEST(DrawFrameInterface, Identifier) {
  WCHAR text[40] = {};
  // The returned length counts the terminator: 38 characters with braces and hyphens, plus one.
  ASSERT_EQ(StringFromGUID2(IID_IDrawFrame, text, 40), 39);
  EXPECT_EQ(std::u16string(text), u"{8063034F-59CF-40CF-82F3-769CAB150094}");
}

}  // namespace
