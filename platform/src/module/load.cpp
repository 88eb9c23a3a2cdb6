// LoadLibraryW/LoadLibraryExW and FreeLibrary: load counts, DllMain, data-file mappings.
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <new>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win32/error.h>
#include <win32/wstring.h>

#include "kernel/home.h"
#include "module/loader.h"
#include "module/names.h"
#include "module/table.h"

namespace qv::module {
namespace {

constexpr DWORD kDataFlags =
    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE | LOAD_LIBRARY_AS_IMAGE_RESOURCE;

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor &) = delete;
  FileDescriptor &operator=(const FileDescriptor &) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

HMODULE Fail(DWORD error) {
  SetLastError(error);
  return nullptr;
}

HMODULE HandleOf(const Entry &entry, DWORD flags) {
  uintptr_t value = entry.base;
  if (entry.kind == Kind::DataFile) value |= (flags & LOAD_LIBRARY_AS_IMAGE_RESOURCE) ? 2 : 1;
  return reinterpret_cast<HMODULE>(value);
}

bool IsElfFile(const std::string &path) {
  FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  unsigned char magic[SELFMAG] = {};
  return fd.get() >= 0 && read(fd.get(), magic, SELFMAG) == SELFMAG && memcmp(magic, ELFMAG, SELFMAG) == 0;
}

// Calls the module's entry point; a C++ exception out of it counts as failure.
BOOL CallDllMain(const Entry &entry, DWORD reason) {
  auto main = reinterpret_cast<PFN_DLLMAIN>(OwnSymbol(entry, "DllMain"));
  if (!main) return TRUE;
  try {
    return main(reinterpret_cast<HINSTANCE>(entry.base), reason, nullptr);
  } catch (...) {
    return FALSE;
  }
}

HMODULE LoadImage(const std::string &path, const struct stat &st) {
  void *dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!dl) {
    const char *reason = dlerror();
    if (IsElfFile(path)) platform::LogMessage("module", "cannot load " + path + ": " + (reason ? reason : "?"));
    return Fail(ERROR_BAD_EXE_FORMAT);
  }
  uintptr_t base = BaseOf(dl);
  if (Entry *known = FindByHandle(reinterpret_cast<HMODULE>(base))) {
    // Already in the process under another name (e.g. loaded by the dynamic linker).
    dlclose(dl);
    ++known->count;
    return reinterpret_cast<HMODULE>(known->base);
  }
  auto entry = std::make_unique<Entry>();
  entry->dl = dl;
  entry->base = base;
  entry->device = st.st_dev;
  entry->inode = st.st_ino;
  entry->path = path;
  entry->widePath = FromUtf8(path);
  entry->count = 1;
  Entry *added = Add(std::move(entry));
  if (!CallDllMain(*added, DLL_PROCESS_ATTACH)) {
    // As on Windows, a refused attach is followed by the detach before the module goes.
    added->detaching = true;
    CallDllMain(*added, DLL_PROCESS_DETACH);
    dlclose(dl);
    Remove(added);
    return Fail(ERROR_DLL_INIT_FAILED);
  }
  return reinterpret_cast<HMODULE>(added->base);
}

HMODULE LoadDataFile(const std::string &path, DWORD flags) {
  FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (fd.get() < 0 || fstat(fd.get(), &st) != 0) return Fail(ERROR_MOD_NOT_FOUND);
  if (Entry *image = FindByFile(st.st_dev, st.st_ino, Kind::Image); image && !image->detaching) {
    ++image->count;
    return HandleOf(*image, flags);
  }
  if (Entry *data = FindByFile(st.st_dev, st.st_ino, Kind::DataFile)) {
    ++data->count;
    return HandleOf(*data, flags);
  }
  if (!S_ISREG(st.st_mode) || size_t(st.st_size) < sizeof(Elf64_Ehdr)) return Fail(ERROR_BAD_EXE_FORMAT);
  size_t size = size_t(st.st_size);
  void *address = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
  if (address == MAP_FAILED) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  auto mapping = std::make_unique<Mapping>(address, size);
  if (memcmp(address, ELFMAG, SELFMAG) != 0) return Fail(ERROR_BAD_EXE_FORMAT);
  auto entry = std::make_unique<Entry>();
  entry->kind = Kind::DataFile;
  entry->base = reinterpret_cast<uintptr_t>(address);
  entry->mapping = std::move(mapping);
  entry->device = st.st_dev;
  entry->inode = st.st_ino;
  entry->path = path;
  entry->widePath = FromUtf8(path);
  entry->count = 1;
  return HandleOf(*Add(std::move(entry)), flags);
}

// Names of libraries whose content the platform carries itself, with or without ".dll" and folder.
bool IsBuiltinModule(LPCWSTR name) {
  std::u16string_view n(name);
  size_t slash = n.find_last_of(u"\\/");
  if (slash != std::u16string_view::npos) n.remove_prefix(slash + 1);
  std::string narrow;
  for (char16_t c : n) narrow.push_back(c < 0x80 ? static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c) : '?');
  if (narrow.size() > 4 && narrow.compare(narrow.size() - 4, 4, ".DLL") == 0) narrow.resize(narrow.size() - 4);
  return narrow == "RICHED20" || narrow == "RICHED32";
}

// The program itself cannot be opened a second time; Windows hands out its handle.
bool IsProgram(const struct stat &st) {
  struct stat program {};
  return stat(ProgramPath().c_str(), &program) == 0 && program.st_dev == st.st_dev && program.st_ino == st.st_ino;
}

}  // namespace

HMODULE Load(LPCWSTR name, DWORD flags, const void *caller) {
  if (!name) return Fail(ERROR_INVALID_PARAMETER);
  if (IsBuiltinModule(name)) {
    // The rich edit control lives in the platform itself: its module names give the platform.
    std::lock_guard guard(LoaderLock());
    Entry *self = FindContaining(reinterpret_cast<const void *>(&IsBuiltinModule));
    return self ? reinterpret_cast<HMODULE>(self->base) : Fail(ERROR_MOD_NOT_FOUND);
  }
  std::string path;
  if (!ResolveName(name, caller, &path)) return Fail(ERROR_MOD_NOT_FOUND);
  std::lock_guard guard(LoaderLock());
  if (flags & kDataFlags) return LoadDataFile(path, flags);
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return Fail(ERROR_MOD_NOT_FOUND);
  if (IsProgram(st)) return reinterpret_cast<HMODULE>(ProgramBase());
  if (Entry *entry = FindByFile(st.st_dev, st.st_ino, Kind::Image)) {
    // Loading a module again from its own DLL_PROCESS_DETACH cannot bring it back.
    if (entry->detaching) return Fail(ERROR_DLL_INIT_FAILED);
    ++entry->count;
    return reinterpret_cast<HMODULE>(entry->base);
  }
  return LoadImage(path, st);
}

}  // namespace qv::module

using namespace qv::module;

HMODULE LoadLibraryW(LPCWSTR name) {
  try {
    return Load(name, 0, __builtin_return_address(0));
  } catch (const std::bad_alloc &) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

HMODULE LoadLibraryExW(LPCWSTR name, HANDLE file, DWORD flags) {
  if (file) return Fail(ERROR_INVALID_PARAMETER);
  try {
    return Load(name, flags, __builtin_return_address(0));
  } catch (const std::bad_alloc &) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

BOOL FreeLibrary(HMODULE module) {
  std::lock_guard guard(LoaderLock());
  Entry *entry = FindByHandle(module);
  if (!entry) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (entry->pinned || entry->detaching) return TRUE;
  if (--entry->count > 0) return TRUE;
  if (entry->kind == Kind::Image) {
    entry->detaching = true;
    CallDllMain(*entry, DLL_PROCESS_DETACH);
    // The entry stays until the library is closed: the module's static destructors run inside
    // dlclose and may ask about their own module. Without the entry such a question would
    // record the module anew as a foreign, pinned one, and a later load would get the unloaded
    // module back without its DllMain.
    if (entry->ownsDl && entry->dl) dlclose(entry->dl);
    Remove(entry);
    return TRUE;
  }
  Remove(entry);  // unmaps the data file
  return TRUE;
}

void FreeLibraryAndExitThread(HMODULE module, DWORD exitCode) {
  FreeLibrary(module);
  pthread_exit(reinterpret_cast<void *>(uintptr_t(exitCode)));
}
