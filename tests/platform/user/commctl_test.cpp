// Initialisation of the common controls.
#include <gtest/gtest.h>

#include "recorder.h"

namespace {

TEST(CommonControls, InitChecksTheRecordSize) {
  struct Case {
    DWORD size;
    DWORD classes;
    BOOL ok;
  };
  const Case cases[] = {
      {sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES, TRUE},
      {sizeof(INITCOMMONCONTROLSEX), ICC_TREEVIEW_CLASSES | ICC_BAR_CLASSES, TRUE},
      {0, ICC_WIN95_CLASSES, FALSE},
      {sizeof(INITCOMMONCONTROLSEX) + 4, ICC_WIN95_CLASSES, FALSE},
  };
  InitCommonControls();
  for (const Case &c : cases) {
    INITCOMMONCONTROLSEX init{c.size, c.classes};
    SetLastError(0);
    EXPECT_EQ(InitCommonControlsEx(&init), c.ok) << c.size;
    if (!c.ok) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
  }
  EXPECT_FALSE(InitCommonControlsEx(nullptr));
}

}  // namespace
