// CDrawFrameHelper: the dialog's and static controls' colours from the look, and the look's
// dialog font in a template; without a look the dialog's default processing decides.
#include <gtest/gtest.h>
#include <win32/win32.h>

#include "windows/dlgtemplate.h"
#include "windows/drawframehelper.h"
#include "windows/fakedrawframe.h"

namespace {

class DrawFrameHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateCompatibleBitmap(dc, 8, 8);
    old = SelectObject(dc, bitmap);
  }
  void TearDown() override {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
};

TEST_F(DrawFrameHelperTest, DialogAndStaticColoursComeFromTheLook) {
  auto *frame = new wintest::FakeDrawFrame;
  CDrawFrameHelper helper;
  helper.SetDrawFrame(frame);
  EXPECT_EQ(frame, helper.DrawFrame());
  for (UINT message : {UINT(WM_CTLCOLORDLG), UINT(WM_CTLCOLORSTATIC)}) {
    SCOPED_TRACE(message);
    SetTextColor(dc, RGB(1, 2, 3));
    SetBkMode(dc, OPAQUE);
    LRESULT result = 0;
    ASSERT_TRUE(helper.OnCtlColor(message, dc, &result));
    EXPECT_EQ(reinterpret_cast<LRESULT>(frame->brush), result);
    EXPECT_EQ(wintest::kFrameText, GetTextColor(dc)) << "the static controls' text too";
    EXPECT_EQ(TRANSPARENT, GetBkMode(dc));
  }
  LRESULT untouched = 7;
  EXPECT_FALSE(helper.OnCtlColor(WM_CTLCOLOREDIT, dc, &untouched));
  EXPECT_EQ(7, untouched);
  helper.SetDrawFrame(nullptr);
  EXPECT_EQ(nullptr, helper.DrawFrame());
  frame->Release();
}

TEST_F(DrawFrameHelperTest, WithoutALookNothingIsAnsweredAndTheTemplateStays) {
  CDrawFrameHelper helper;
  SetTextColor(dc, RGB(1, 2, 3));
  LRESULT result = 0;
  EXPECT_FALSE(helper.OnCtlColor(WM_CTLCOLORDLG, dc, &result));
  EXPECT_FALSE(helper.OnCtlColor(WM_CTLCOLORSTATIC, dc, &result));
  EXPECT_EQ(RGB(1, 2, 3), GetTextColor(dc));
  // A template with the font "MS Shell Dlg" 8 and no items.
  struct {
    DLGTEMPLATE header;
    WORD menu, windowClass, title, points;
    WCHAR face[13];
  } dialog{};
  dialog.header.style = DS_SETFONT;
  dialog.points = 8;
  for (int i = 0; i < 12; ++i) dialog.face[i] = u"MS Shell Dlg"[i];
  tArr<BYTE> copy;
  EXPECT_EQ(&dialog.header, helper.WithDialogFont(&dialog, sizeof dialog, copy));
  auto *frame = new wintest::FakeDrawFrame;
  helper.SetDrawFrame(frame);
  const DLGTEMPLATE *replaced = helper.WithDialogFont(&dialog, sizeof dialog, copy);
  ASSERT_NE(nullptr, replaced);
  ASSERT_NE(&dialog.header, replaced);
  const auto *words = reinterpret_cast<const WORD *>(replaced + 1);
  EXPECT_EQ(9, words[3]) << "the look's point size";
  EXPECT_EQ(std::u16string(u"Tahoma"), std::u16string(reinterpret_cast<const WCHAR *>(words + 4)));
  EXPECT_EQ(nullptr, helper.WithDialogFont(&dialog, sizeof(DLGTEMPLATE), copy)) << "cut short";
  helper.SetDrawFrame(nullptr);
  frame->Release();
}

}  // namespace
