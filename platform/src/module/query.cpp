// Questions about loaded modules: handles by name or address, exports, file names, Query.
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <win32/error.h>
#include <win32/wstring.h>

#include "module/names.h"
#include "module/table.h"

namespace qv::module {
namespace {

// Answers questions about modules without loading any. The lookups take the loader lock, find an
// Entry by name, address or handle, and read what they need before letting the lock go;
// GetModuleHandleExW can also raise an entry's count or pin it. In lookups by name or handle, null
// stands for the program. SetDllDirectoryW stands apart: it only prepares a folder for later name
// searches.
constexpr DWORD kHandleExFlags = GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT |
                                 GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;

Entry *ProgramEntry() { return FindContaining(reinterpret_cast<const void *>(ProgramBase())); }

// A loaded image by name, without loading anything. Bare names match the file name of
// a loaded module; names with a folder are found on disk and matched by file identity.
Entry *FindLoaded(LPCWSTR name, const void *caller) {
  if (!name) return ProgramEntry();
  std::string path = ApplyNameRules(name);
  if (path.find('/') == std::string::npos) return FindByFileName(path);
  std::string found;
  struct stat st {};
  if (!ResolveName(name, caller, &found) || stat(found.c_str(), &st) != 0) return nullptr;
  if (Entry *entry = FindByFile(st.st_dev, st.st_ino, Kind::Image)) return entry;
  struct stat program {};
  if (stat(ProgramPath().c_str(), &program) == 0 && program.st_dev == st.st_dev && program.st_ino == st.st_ino) {
    return ProgramEntry();
  }
  return nullptr;
}

// Image entries only: data-file handles name no code.
Entry *ImageByHandle(HMODULE module) {
  if (!module) return ProgramEntry();
  Entry *entry = FindByHandle(module);
  // Data-file handles carry 1 or 2 in their low bits, set by HandleOf, so only untagged values are
  // looked up as addresses.
  if (!entry && (reinterpret_cast<uintptr_t>(module) & 3) == 0) entry = FindContaining(module);
  // FindContaining accepts an address within an image, but a handle must be the exact base: base +
  // 0x1000 is refused.
  if (!entry || entry->kind != Kind::Image || entry->base != reinterpret_cast<uintptr_t>(module)) return nullptr;
  return entry;
}

BOOL FailBool(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace
}  // namespace qv::module

using namespace qv::module;

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  // A null name also falls in this range and gets the same error.
  if (reinterpret_cast<uintptr_t>(name) < 0x10000) {
    SetLastError(ERROR_PROC_NOT_FOUND);  // ordinals: modules export by name only
    return nullptr;
  }
  try {
    std::lock_guard guard(LoaderLock());
    Entry *entry = ImageByHandle(module);
    if (!entry) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
    void *symbol = OwnSymbol(*entry, name);
    if (!symbol) SetLastError(ERROR_PROC_NOT_FOUND);
    return reinterpret_cast<FARPROC>(symbol);
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

HMODULE GetModuleHandleW(LPCWSTR name) {
  try {
    std::lock_guard guard(LoaderLock());
    // The return address must be taken here, in the exported function: inside FindLoaded it would
    // point into the platform instead of the caller whose folder is searched.
    Entry *entry = FindLoaded(name, __builtin_return_address(0));
    if (!entry) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
    return reinterpret_cast<HMODULE>(entry->base);
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

BOOL GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE *module) {
  if (!module) return FailBool(ERROR_INVALID_PARAMETER);
  *module = nullptr;
  // Pinning and leaving the count alone exclude each other. The output is already null by now, so
  // a failed call leaves no stale handle behind.
  if ((flags & ~kHandleExFlags) ||
      (flags & GET_MODULE_HANDLE_EX_FLAG_PIN && flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT)) {
    return FailBool(ERROR_INVALID_PARAMETER);
  }
  try {
    std::lock_guard guard(LoaderLock());
    Entry *entry = flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS
                       ? FindContaining(name)
                       : FindLoaded(name, __builtin_return_address(0));
    if (!entry) return FailBool(ERROR_MOD_NOT_FOUND);
    // FreeLibrary returns early for a pinned entry, so its count no longer matters; otherwise the
    // count added here has to be given back by one FreeLibrary.
    if (flags & GET_MODULE_HANDLE_EX_FLAG_PIN) {
      entry->pinned = true;
    } else if (!(flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT)) {
      ++entry->count;
    }
    *module = reinterpret_cast<HMODULE>(entry->base);
    return TRUE;
  } catch (const std::bad_alloc &) {
    return FailBool(ERROR_NOT_ENOUGH_MEMORY);
  }
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
  std::u16string path;
  try {
    std::lock_guard guard(LoaderLock());
    Entry *entry = ImageByHandle(module);
    if (!entry) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    // Copied while locked, since FreeLibrary may remove the entry once the lock is gone.
    path = entry->widePath;
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  if (!fileName || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Strictly less leaves room for the terminator. A 10-unit path needs a size of 11; with 10, 9
  // units are copied and 10 is returned, which tells the caller of the cut.
  if (path.size() < size) {
    std::char_traits<char16_t>::copy(fileName, path.data(), path.size());
    fileName[path.size()] = 0;
    return DWORD(path.size());
  }
  // Truncated: as many units as fit, still terminated.
  std::char_traits<char16_t>::copy(fileName, path.data(), size - 1);
  fileName[size - 1] = 0;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

BOOL SetDllDirectoryW(LPCWSTR path) {
  try {
    if (!path || !*path) {
      SetExtraFolder("");
      return TRUE;
    }
    std::string folder = qv::ToUtf8(path);
    for (char &c : folder) {
      if (c == '\\') c = '/';
    }
    // Made absolute now, so a later change of the current directory does not move the search
    // folder.
    if (folder.front() != '/') {
      char cwd[4096];
      if (!getcwd(cwd, sizeof cwd)) return FailBool(ERROR_INVALID_PARAMETER);
      folder = std::string(cwd) + "/" + folder;
    }
    SetExtraFolder(std::move(folder));
    return TRUE;
  } catch (const std::bad_alloc &) {
    return FailBool(ERROR_NOT_ENOUGH_MEMORY);
  }
}

BOOL DisableThreadLibraryCalls(HMODULE) { return TRUE; }  // no thread notifications are sent anyway

namespace qv::module {

bool Query(HMODULE module, Info *info) {
  if (!info) return false;
  try {
    std::lock_guard guard(LoaderLock());
    // FindByHandle comes first because ImageByHandle refuses data files; a null module goes
    // straight to the second lookup, which gives the program.
    Entry *entry = module ? FindByHandle(module) : nullptr;
    if (!entry) entry = ImageByHandle(module);
    if (!entry) return false;
    info->kind = entry->kind;
    info->base = reinterpret_cast<const void *>(entry->base);
    // LoadImage gives its entries no mapping, so an image's size is reported as 0.
    info->size = entry->mapping ? entry->mapping->Size() : 0;
    info->path = entry->widePath.c_str();
    return true;
  } catch (const std::bad_alloc &) {
    return false;
  }
}

}  // namespace qv::module
