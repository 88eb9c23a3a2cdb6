// Modules kept loaded for a fuzz target's whole run. libFuzzer reads the coverage counters
// of every instrumented module before and after each input: a module that an input lets go
// of (its last reference released, so the loader unmaps it) takes its counters with it, and
// the fuzzer crashes on the next read, whatever the input did. A target pins, once before
// its first input, the modules its inputs may load and free again.
#pragma once
#include <algorithm>
#include <climits>
#include <dirent.h>
#include <dlfcn.h>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <win32/module.h>
#include <win32/wstring.h>

namespace qvfuzz {

// Loads a module (a bare name from the bin/ folder beside the target) and pins it, so that
// no FreeLibrary unloads it again. False when it does not load.
inline bool PinModule(const WCHAR *name) {
  HMODULE module = LoadLibraryW(name);
  HMODULE pinned = nullptr;
  return module && GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                      reinterpret_cast<LPCWSTR>(module), &pinned);
}

// Pins every module of the folder the platform library lies in (bin/): the modules COM
// loads and frees one after another when it is asked for a class or ProgID it does not
// know and lets the installed modules register themselves. The modules pinned.
inline int PinInstalledModules() {
  std::string folder;
  if (void *platform = dlopen("libqvplatform.so", RTLD_LAZY | RTLD_NOLOAD)) {
    char origin[PATH_MAX] = {};
    if (dlinfo(platform, RTLD_DI_ORIGIN, origin) == 0) folder = origin;
    dlclose(platform);
  }
  std::vector<std::string> files;
  if (DIR *dir = folder.empty() ? nullptr : opendir(folder.c_str())) {
    while (const dirent *entry = readdir(dir)) {
      std::string name = entry->d_name;
      std::string ext = name.size() > 4 ? name.substr(name.size() - 4) : std::string();
      for (char &c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      struct stat st {};
      const std::string path = folder + "/" + name;
      if (ext == ".dll" && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files.push_back(path);
    }
    closedir(dir);
  }
  std::sort(files.begin(), files.end());
  int pinned = 0;
  for (const std::string &path : files)
    if (PinModule(qv::FromUtf8(path).c_str())) ++pinned;
  return pinned;
}

}  // namespace qvfuzz
