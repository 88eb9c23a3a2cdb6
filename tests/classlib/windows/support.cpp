// Shared pieces of the window-base tests; the window class "bWnd" registered once.
#include "windows/support.h"

#include <gtest/gtest.h>

#include "windows/wnd.h"

namespace wintest {

const void *TestTemplate(UINT id, DWORD *size) {
  HMODULE self = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(id), RT_DIALOG);
  if (!found) return nullptr;
  if (size) *size = SizeofResource(self, found);
  return LockResource(LoadResource(self, found));
}

namespace {

// The module's window class, as a module's DllMain registers it.
class WindowClassEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_NE(bWnd::RegisterWindowClass(GetModuleHandleW(nullptr)), 0); }
  void TearDown() override { bWnd::UnregisterWindowClass(); }
};

const auto *g_environment = ::testing::AddGlobalTestEnvironment(new WindowClassEnvironment);

}  // namespace

}  // namespace wintest
