// The installed modules: when a class or ProgID is not in the registry, the modules of bin/
// (the platform library's folder) register themselves once per process, as an installer
// would have run their DllRegisterServer, so that a fresh $QUORVIX_HOME finds every class.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <win32/error.h>
#include <win32/module.h>
#include <win32/wstring.h>

#include "com/internal.h"
#include "kernel/fd.h"
#include "kernel/home.h"
#include "module/loader.h"
#include "module/table.h"
#include "registry/writescope.h"
#include "resource/elf.h"

namespace qv::com {
namespace {

enum State { kNotRun, kRunning, kDone };
// Changed only under the loader lock; read without it once done.
std::atomic<int> g_state{kNotRun};

// The platform library's own folder: where the system's modules are installed.
std::string ModuleFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<const void *>(&ModuleFolder), &info) || !info.dli_fname) return {};
  std::string path = info.dli_fname;
  size_t slash = path.rfind('/');
  return slash == std::string::npos || path.front() != '/' ? std::string() : path.substr(0, slash);
}

bool HasDllExtension(const std::string &name) {
  if (name.size() <= 4) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char &c : ext) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return ext == ".dll";
}

// The regular files named *.dll in the folder, in name order.
std::vector<std::string> ModuleFiles(const std::string &folder) {
  std::vector<std::string> files;
  std::unique_ptr<DIR, qv::kernel::DirCloser> dir(opendir(folder.c_str()));
  if (!dir) return files;
  while (const dirent *entry = readdir(dir.get())) {
    std::string name = entry->d_name;
    struct stat st {};
    std::string path = folder + "/" + name;
    if (HasDllExtension(name) && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files.push_back(path);
  }
  std::sort(files.begin(), files.end());
  return files;
}

// False when the file surely has no DllRegisterServer: it is then not loaded at all, so
// that modules which register nothing run none of their code.
bool MayRegister(const std::string &path) {
  kernel::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return true;  // the load will say what is wrong
  return resource::FindElfExport(fd.Get(), "DllRegisterServer") != resource::ElfExport::kNo;
}

std::string HexCode(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", unsigned(hr));
  return text;
}

// Loads one module, runs its DllRegisterServer and lets it go; a failure is logged and
// the module skipped.
void RegisterModule(const std::string &path) {
  if (!MayRegister(path)) return;
  HMODULE module = module::Load(FromUtf8(path).c_str(), 0, nullptr);
  if (!module) {
    platform::LogMessage("com", "not registered: " + path + " does not load (error " +
                                    std::to_string(GetLastError()) + ")");
    return;
  }
  auto reg = reinterpret_cast<PFN_DLLREGISTERSERVER>(
      reinterpret_cast<void (*)()>(GetProcAddress(module, "DllRegisterServer")));
  HRESULT hr = S_OK;
  if (reg) {
    try {
      hr = reg();
    } catch (...) {
      hr = E_UNEXPECTED;
    }
  }
  FreeLibrary(module);
  if (FAILED(hr))
    platform::LogMessage("com", "not registered: DllRegisterServer of " + path + " answered " + HexCode(hr));
}

void RegisterAll() {
  std::string folder = ModuleFolder();
  if (folder.empty()) return;
  // An entry that is already there (written by a user, a test or an earlier version) stays;
  // what the modules write reaches the file once, not in hundreds of saves.
  registry::DeferredWrites batch;
  registry::KeepExistingValues keep;
  for (const std::string &path : ModuleFiles(folder)) RegisterModule(path);
}

}  // namespace

std::u16string InstalledModuleInPlaceOf(const std::u16string &registered) {
  const std::string path = ToUtf8(registered);
  struct stat st {};
  if (path.empty() || path.front() != '/' || stat(path.c_str(), &st) == 0) return {};
  const std::string folder = ModuleFolder();
  const size_t slash = path.rfind('/');
  if (folder.empty() || slash + 1 >= path.size()) return {};
  const std::string installed = folder + path.substr(slash);
  if (installed == path || !HasDllExtension(installed) || stat(installed.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return {};
  return FromUtf8(installed);
}

bool RegisterInstalledModules() {
  if (g_state.load(std::memory_order_acquire) == kDone) return true;
  // The loader lock orders this against loads on other threads, and a DllMain that asks
  // for a class while it holds that lock cannot wait here for another thread's round.
  std::lock_guard loader(module::LoaderLock());
  int state = g_state.load(std::memory_order_acquire);
  if (state == kRunning) return false;  // asked from inside this thread's own round
  if (state == kDone) return true;
  g_state.store(kRunning, std::memory_order_release);
  try {
    RegisterAll();
  } catch (...) {
    // once is once: a round cut short (out of memory) is not run again
  }
  g_state.store(kDone, std::memory_order_release);
  return true;
}

}  // namespace qv::com
