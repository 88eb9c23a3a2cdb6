// Fuzz target: arbitrary bytes as the user profile document from which the recent-projects
// list is read; the list is stored back, read again and must come back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <win32/module.h>
#include <win32/menu.h>
#include <win32/wstring.h>
#include "profile.h"
#include "project/recent.h"

namespace {
namespace fs = std::filesystem;
std::u16string g_file;
fs::path g_folder;

void RecentRoundTrip(iProfile *profile) {
  RecentFiles list;
  list.Load(profile);
  if (list.Count() && list.GetFirst().empty()) std::abort();
  for (UINT i = 0; i < list.Count(); ++i) RecentFiles::MenuText(list.GetAt(i).c_str());
  HMENU menu = list.BuildMenu(nullptr, 0, 150, true);
  if (menu) DestroyMenu(menu);
  list.Add(u"/p/new.qvproject");
  list.Save(profile);
  if (list.Count() > RecentFiles::kDefaultMaximum) std::abort();
  RecentFiles again;
  again.Load(profile);
  if (again.Count() != list.Count()) std::abort();
  for (UINT i = 0; i < list.Count(); ++i)
    if (again.GetAt(i) != list.GetAt(i) || again.OrderAt(i) != list.OrderAt(i)) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  std::string pattern = (fs::temp_directory_path() / "qvfuzz-project-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  setenv("QUORVIX_HOME", pattern.c_str(), 1);
  g_folder = fs::path(pattern) / "profile";
  fs::create_directories(g_folder);
  g_file = qv::FromUtf8((g_folder / "QVFront.xml").string());
  if (!LoadLibraryW(u"QVXmlDom.dll")) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::error_code ec;
  for (const auto &entry : fs::directory_iterator(g_folder, ec)) fs::remove_all(entry.path(), ec);
  std::ofstream(g_folder / "QVFront.xml", std::ios::binary).write(reinterpret_cast<const char *>(data), size);
  iProfile *profile = new iProfile;
  profile->SetProfileFile(g_file.c_str());
  RecentRoundTrip(profile);
  profile->Release();
  return 0;
}
