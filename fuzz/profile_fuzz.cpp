// Fuzz target: arbitrary bytes as the user profile file; every typed value, named folder
// and entry is read and written, the profile saved (or the file put aside) and loaded again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <win32/module.h>
#include <win32/wstring.h>
#include "objects/alloc.h"
#include "profile.h"

namespace {
namespace fs = std::filesystem;
std::u16string g_file;
fs::path g_folder;

const WCHAR *const kFolders[] = {u"Binaries",  u"Binaries64", u"Configuration", u"Projects", u"Documents",
                                 u"ProjectTemplates", u"WordLists", u"LanguageSettings", u"AutoStart", u"Help",
                                 u"External", u"External64", u"Other"};
const WCHAR *const kSections[] = {u"Window", u"RecentPath", u"", u"UserPlugins"};
const WCHAR *const kEntries[] = {u"Place", u"Path", u"", u"x"};

void Exercise(iProfile *profile) {
  BYTE buffer[3200];
  for (DWORD id = 0; id <= 18; ++id) {
    for (ULONG bytes : {0u, 1u, 4u, 16u, 92u, 3080u}) profile->GetValue(id, buffer, bytes);
    static const WCHAR text[] = u"C:\\logs\\q.log";
    profile->SetValue(id, text, sizeof(text));
    profile->GetValue(id, buffer, sizeof(buffer));
  }
  for (const WCHAR *name : kFolders) {
    WCHAR path[516];
    ULONG size = 516;
    profile->GetPath(name, path, &size);
    size = 2;
    profile->GetPath(name, path, &size);
  }
  profile->SetPath(u"LanguageSettings", u"/tmp/languages");
  profile->SetPath(u"Extra", u"");
  iMallocHeap *heap = new iMallocHeap;
  for (const WCHAR *section : kSections) {
    for (const WCHAR *entry : kEntries) {
      WCHAR text[64];
      ULONG size = 64;
      profile->GetString(section, entry, text, &size);
      size = sizeof(buffer);
      profile->GetBinary(section, entry, buffer, &size);
      BYTE *block = nullptr;
      if (SUCCEEDED(profile->GetBinaryAlloc(heap, section, entry, &block, &size)) && block) heap->Free(block);
      profile->SetString(section, entry, u"value");
      ULONG n = 4;
      profile->SetBinary(section, entry, buffer, &n);
    }
  }
  heap->Release();
  CLSID id = {1, 0, 0, {}};
  DWORD value = 0;
  ULONG size = 4;
  profile->GetPluginValue(id, 0, &value, &size);
  profile->GetPluginValue(id, 1, &value, &size);
  profile->Reload(nullptr, nullptr);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  std::string pattern = (fs::temp_directory_path() / "qvfuzz-profile-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  setenv("QUORVIX_HOME", pattern.c_str(), 1);
  g_folder = fs::path(pattern) / "profile";
  fs::create_directories(g_folder);
  g_file = qv::FromUtf8((g_folder / "QVFront.xml").string());
  // The document module stays loaded for the whole run: its coverage counters must not
  // go away when one profile lets the module go.
  if (!LoadLibraryW(u"QVXmlDom.dll")) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::error_code ec;
  for (const auto &entry : fs::directory_iterator(g_folder, ec)) fs::remove_all(entry.path(), ec);
  std::ofstream(g_folder / "QVFront.xml", std::ios::binary).write(reinterpret_cast<const char *>(data), size);
  iProfile *profile = new iProfile;
  profile->SetProfileFile(g_file.c_str());
  Exercise(profile);
  profile->Close();
  // What was saved reads back as a profile.
  profile->SetProfileFile(g_file.c_str());
  if (!profile->SetAside().empty()) std::abort();
  Exercise(profile);
  profile->Release();
  return 0;
}
