// What the tests of the application end to end share: QVCore.dll loaded by name as the main
// program loads it, with a profile (user mode and paths) in the roaming folder of the test's
// $QUORVIX_HOME and a plug-in folder of linked modules; finding a dialog's controls.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>
#include <interfaces/frame.h>
#include <interfaces/plugin.h>
#include <win32/module.h>
#include <win32/shfolder.h>
#include <win32/user.h>
#include <win32/wstring.h>
#include "objects/module.h"

namespace coreapp {
namespace fs = std::filesystem;

inline fs::path AppData() {
  WCHAR path[MAX_PATH] = u"";
  SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, path);
  return qv::ToUtf8(path);
}

// The folder made afresh with a link to each module (links left by an earlier case replaced).
inline void LinkModules(const fs::path &folder, const std::vector<fs::path> &modules) {
  fs::create_directories(folder);
  for (const fs::path &module : modules) {
    fs::remove(folder / module.filename());
    fs::create_symlink(module, folder / module.filename());
  }
}

// The profile the core reads: the user mode and the named paths ("Binaries64" the plug-ins).
inline void WriteProfile(DWORD userMode, const std::vector<std::pair<std::string, fs::path>> &paths) {
  fs::create_directories(AppData() / "Quorvix");
  char mode[9] = {};
  for (int i = 0; i < 4; ++i) std::snprintf(mode + 2 * i, 3, "%02X", static_cast<unsigned>((userMode >> (8 * i)) & 0xFF));
  std::ofstream profile(AppData() / "Quorvix" / "QVFront.xml");
  profile << "<config><Common><page Name=\"General\"><UserMode>" << mode << "</UserMode><page Name=\"Paths\">";
  for (const auto &[name, path] : paths) profile << "<Path name=\"" << name << "\">" << path.string() << "</Path>";
  profile << "</page></page></Common></config>";
}

// The core loaded by name and its application as the frame's client and as a script sees it.
struct LoadedCore {
  void Load() {
    module = LoadLibraryW(u"QVCore.dll");
    ASSERT_NE(module, nullptr);
    auto get = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
    ASSERT_NE(get, nullptr);
    ASSERT_EQ(get(GUID_NULL, IID_IFrameClient, reinterpret_cast<void **>(&client)), S_OK);
    ASSERT_EQ(client->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&app)), S_OK);
  }
  // As the main program unloads the core: once it is idle its globals (the profile read from
  // the file among them) go, so that the next test's core reads its own profile.
  void Unload() {
    if (app) app->Release();
    if (client) client->Release();
    if (module) {
      auto idle = ProcAs<PFN_DLLCANUNLOADNOW>(GetProcAddress(module, "DllCanUnloadNow"));
      auto cleanUp = ProcAs<PFN_DLLCLEANUP>(GetProcAddress(module, "DllCleanUp"));
      if (idle && cleanUp && idle() == S_OK) cleanUp();
      FreeLibrary(module);
    }
    app = nullptr;
    client = nullptr;
    module = nullptr;
  }
  HMODULE module = nullptr;
  IFrameClient *client = nullptr;
  IDispatch *app = nullptr;
};

inline BOOL CALLBACK FindById(HWND child, LPARAM found) {
  auto *want = reinterpret_cast<std::pair<int, HWND> *>(found);
  if (GetDlgCtrlID(child) != want->first) return TRUE;
  want->second = child;
  return FALSE;
}
// The first window below the frame (at any depth) with the identifier.
inline HWND ChildById(HWND frame, int id) {
  std::pair<int, HWND> want{id, nullptr};
  EnumChildWindows(frame, FindById, reinterpret_cast<LPARAM>(&want));
  return want.second;
}
inline BOOL CALLBACK FindBar(HWND child, LPARAM found) {
  HWND parent = GetParent(child);
  if (GetDlgCtrlID(child) != IDCANCEL || !GetDlgItem(parent, 106) || !GetDlgItem(parent, 107)) return TRUE;
  *reinterpret_cast<HWND *>(found) = parent;
  return FALSE;
}
// A button of the dialog's bar: the window that holds Cancel, Back (106) and Next (107) (pages
// have controls of the same numbers, a page's own Cancel among them).
inline HWND BarButton(HWND frame, int id) {
  HWND bar = nullptr;
  EnumChildWindows(frame, FindBar, reinterpret_cast<LPARAM>(&bar));
  return bar ? GetDlgItem(bar, id) : nullptr;
}

}  // namespace coreapp
