// The module's window class for the menu-bar and scriptable-dialog tests, as a module's
// DllMain registers it.
#include <gtest/gtest.h>

#include "windows/wnd.h"

namespace {

class WindowClassEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_NE(bWnd::RegisterWindowClass(GetModuleHandleW(nullptr)), 0); }
  void TearDown() override { bWnd::UnregisterWindowClass(); }
};

const auto *g_environment = ::testing::AddGlobalTestEnvironment(new WindowClassEnvironment);

}  // namespace
