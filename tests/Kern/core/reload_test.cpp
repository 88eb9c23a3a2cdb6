// QVCore.dll unloaded and loaded again in one process, as a script host does that releases the
// core and makes it again: the tree-list view's window class, shared by every module's build of
// the view, goes with the module whose registration stood, so that a view made after the
// reload runs the code of the core loaded now and not that of the unloaded one.
#include <gtest/gtest.h>

#include <string>
#include <interfaces/plugin.h>
#include <win32/proppage.h>
#include <win32/user.h>
#include "coreapp.h"
#include "support/test_env.h"

namespace {
const WCHAR kViewClass[] = u"iTreeListView";

BOOL CALLBACK FindView(HWND child, LPARAM found) {
  WCHAR name[32] = {};
  GetClassNameW(child, name, 32);
  if (std::u16string(name) != kViewClass) return TRUE;
  *reinterpret_cast<HWND *>(found) = child;
  return FALSE;
}

bool ViewClassRegistered() {
  WNDCLASSW info{};
  return GetClassInfoW(GetModuleHandleW(nullptr), kViewClass, &info) != 0;
}

// The core's page of its user plug-ins (made with the first user plug-in) shown in a window of
// the test: its table is a tree-list view. Whether the view's window came up; the page and the
// window are gone again afterwards.
bool CoreShowsAView(const coreapp::LoadedCore &core) {
  IApplicationSelf *self = nullptr;
  if (FAILED(core.client->QueryInterface(IID_IApplicationSelf, reinterpret_cast<void **>(&self))) || !self) return false;
  const CLSID id = {0x51C0FFEE, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};
  IUnknown *user = nullptr;
  HRESULT made = self->GetUserPlugIn(u"Reloaded", id, &user);
  self->Release();
  if (FAILED(made) || !user) return false;
  user->Release();
  IUnknown *plugIns = nullptr;
  IUserPlugInsCollection *users = nullptr;
  IPropertyPage *page = nullptr;
  if (SUCCEEDED(core.app->QueryInterface(IID_IPlugInCollection, reinterpret_cast<void **>(&plugIns))) && plugIns) {
    if (SUCCEEDED(plugIns->QueryInterface(IID_IUserPlugInsCollection, reinterpret_cast<void **>(&users))) && users) {
      if (FAILED(users->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page)))) page = nullptr;
      users->Release();
    }
    plugIns->Release();
  }
  if (!page) return false;
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
  RECT rect{0, 0, 400, 300};
  HWND view = nullptr;
  if (parent && page->Activate(parent, &rect, FALSE) == S_OK && page->Show(SW_SHOW) == S_OK)
    EnumChildWindows(parent, FindView, reinterpret_cast<LPARAM>(&view));
  const bool shown = view && IsWindow(view);
  page->Deactivate();
  page->Release();
  if (parent) DestroyWindow(parent);
  return shown;
}

TEST(CoreLoadedAgain, MakesTreeListViewsWithTheCodeOfTheCoreLoadedNow) {
  // A plug-in folder of its own and empty: the core loads no other module that could keep it.
  const coreapp::fs::path plugins = coreapp::fs::path(qvtest::Home()) / "reload-plugins";
  coreapp::LinkModules(plugins, {});
  coreapp::WriteProfile(0, {{"Binaries64", plugins}});
  ASSERT_FALSE(ViewClassRegistered()) << "nothing in the test program registers the view's class";
  for (int load = 1; load <= 2; ++load) {
    SCOPED_TRACE("load " + std::to_string(load));
    coreapp::LoadedCore core;
    core.Load();
    ASSERT_NE(core.client, nullptr);
    EXPECT_TRUE(CoreShowsAView(core));
    core.Unload();
    // A class left behind would send the windows of the next view into the unloaded code.
    ASSERT_FALSE(ViewClassRegistered()) << "the class outlived the core that registered it";
  }
}

}  // namespace
