// Fuzz target: arbitrary bytes as the user profile file; every typed value, named folder
// and entry is read and written, help addresses built, checked and shown (shell calls kept,
// nothing started), folders read as the script member does, the profile saved (or the file
// put aside) and loaded again. The folder defaults create nothing outside the profile folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <win32/module.h>
#include <win32/qvtest.h>
#include <win32/wstring.h>
#include "objects/alloc.h"
#include "profile.h"

namespace {
namespace fs = std::filesystem;
std::u16string g_file;
fs::path g_folder;
fs::path g_base;

const WCHAR *const kFolders[] = {u"Binaries",  u"Binaries64", u"Configuration", u"Projects", u"Documents",
                                 u"ProjectTemplates", u"WordLists", u"LanguageSettings", u"AutoStart", u"Help",
                                 u"External", u"External64", u"Other"};
const WCHAR *const kSections[] = {u"Window", u"RecentPath", u"", u"UserPlugins"};
const WCHAR *const kEntries[] = {u"Place", u"Path", u"", u"x"};

void ExerciseHelp(iProfile *profile);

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
  ExerciseHelp(profile);
  profile->Reload(nullptr, nullptr);
}

// The help values as stored and after setting patterns of their own.
void ExerciseHelp(iProfile *profile) {
  const WCHAR *const clsids[] = {u"{51A109ED-30A2-4D2F-9F70-079A3C3EB67B}", u"", u"%HELPFILE%"};
  for (int round = 0; round < 2; ++round) {
    for (const WCHAR *clsid : clsids) {
      for (ULONG room : {0u, 1u, 8u, 600u}) {
        WCHAR url[600];
        ULONG size = room;
        if (profile->GetHelpURL(0, clsid, url, &size) == S_OK && size >= room) std::abort();
        if (profile->GetHelpURL(0, clsid, url, &size) == S_OK) {
          profile->CheckURL(url);
          profile->ShowURL(nullptr, url);
        }
      }
    }
    for (DWORD id : {13u, 14u}) {
      for (ULONG bytes : {2u, 6u, 40u, 2048u}) {
        WCHAR text[1024];
        profile->GetValue(id, text, bytes);
      }
    }
    WCHAR start[1024];
    if (profile->GetValue(14, start, sizeof(start)) == S_OK) profile->ShowURL(nullptr, start);
    for (const WCHAR *name : kFolders) {
      tArr<WCHAR> text;
      int n = profile->DispatchPropRead(0, name, text);
      if (n < 0 || static_cast<UINT>(n) > text.Count()) std::abort();
    }
    static const WCHAR pattern[] = u"%HELPFILE%#%CLSID%%FOO%%";
    static const WCHAR page[] = u"%HELPFILE";
    profile->SetValue(13, pattern, sizeof(pattern));
    profile->SetValue(14, page, sizeof(page));
    DWORD use = 2;
    profile->SetValue(17, &use, 4);
    static const WCHAR browser[] = u"browser \"quoted\"";
    profile->SetValue(15, browser, sizeof(browser));
  }
  qvtest::ui::TakeShellCalls();
}

// Nothing but the profile folder and the home folder beside it.
void CheckNothingOutside() {
  std::error_code ec;
  for (const auto &entry : fs::directory_iterator(g_base, ec)) {
    std::string name = entry.path().filename().string();
    if (name != "profile" && name != "home") std::abort();
  }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  std::string pattern = (fs::temp_directory_path() / "qvfuzz-profile-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  g_base = pattern;
  setenv("QUORVIX_HOME", (g_base / "home").c_str(), 1);
  fs::create_directories(g_base / "home");
  qvtest::ui::RecordShellCalls(true);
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
  CheckNothingOutside();
  return 0;
}
