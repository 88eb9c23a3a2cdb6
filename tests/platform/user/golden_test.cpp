// Dialogs compared with golden captures in tests/data/user/ (QV_UPDATE_GOLDEN=1 rewrites them).
#include <cstdlib>
#include <gtest/gtest.h>

#include "dialog_support.h"
#include "dialogs_rc.h"
#include "gdi/surface_dc.h"
#include "support/test_env.h"

namespace {

// Differences of a few levels in a few pixels pass: anti-aliased text edges may move by a step
// between library versions; anything structural changes far more.
void ExpectMatchesGolden(HWND window, const std::string &name) {
  std::string golden = std::string(QV_TEST_DATA) + "/user/" + name + ".png";
  std::string actual = qvtest::Home() + "/" + name + ".png";
  ASSERT_TRUE(qvtest::ui::CaptureWindow(window, actual));
  if (std::getenv("QV_UPDATE_GOLDEN")) {
    ASSERT_TRUE(qvtest::ui::CaptureWindow(window, golden));
  }
  HBITMAP want = qv::gdi::ReadPng(golden), got = qv::gdi::ReadPng(actual);
  ASSERT_NE(want, nullptr) << "missing " << golden << " (run with QV_UPDATE_GOLDEN=1 to create it)";
  ASSERT_NE(got, nullptr);
  DIBSECTION a{}, b{};
  GetObjectW(want, sizeof a, &a);
  GetObjectW(got, sizeof b, &b);
  ASSERT_EQ(a.dsBm.bmWidth, b.dsBm.bmWidth);
  ASSERT_EQ(a.dsBm.bmHeight, b.dsBm.bmHeight);
  const auto *pa = static_cast<const uint32_t *>(a.dsBm.bmBits), *pb = static_cast<const uint32_t *>(b.dsBm.bmBits);
  int count = a.dsBm.bmWidth * a.dsBm.bmHeight, off = 0;
  for (int i = 0; i < count; ++i)
    for (int s = 0; s < 24; s += 8)
      if (std::abs(int((pa[i] >> s) & 255) - int((pb[i] >> s) & 255)) > 24) {
        ++off;
        break;
      }
  EXPECT_LE(off, count / 200) << name << ": " << off << " pixels differ (see " << actual << ")";
  DeleteObject(want);
  DeleteObject(got);
}

TEST(DialogGolden, SampleDialogWithKeyboardCues) {
  HWND dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(IDD_SAMPLE), nullptr, dialogtest::RecordingProc, 0);
  ASSERT_NE(dialog, nullptr);
  ShowWindow(dialog, SW_SHOW);
  CheckDlgButton(dialog, IDC_CHECK, BST_CHECKED);
  CheckDlgButton(dialog, IDC_THREE, BST_INDETERMINATE);
  EnableWindow(GetDlgItem(dialog, IDC_APPLY), FALSE);
  SendMessageW(dialog, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS | UISF_HIDEACCEL), 0);
  ExpectMatchesGolden(dialog, "dialog");
  DestroyWindow(dialog);
}

}  // namespace
