// Finding the resource section of loaded modules (from the section headers of the
// file, once per module) and of modules mapped as data files.
#include "resource/modules.h"

#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>

#include <win32/error.h>
#include <win32/module.h>
#include <win32/wstring.h>
#include "resource/elf.h"

#include "kernel/fd.h"

namespace qv::resource {
namespace {

constexpr uint64_t kMaxSection = 256u << 20;

struct Cached {
  const void *base = nullptr;
  std::u16string path;
  DWORD error = ERROR_SUCCESS;
  Directory dir;
};

std::mutex g_lock;
std::map<HMODULE, Cached> &Cache() {
  static auto *cache = new std::map<HMODULE, Cached>;  // lives to the end of the process
  return *cache;
}

struct RangeQuery {
  uintptr_t begin, end;
  bool found;
};

int FindRange(dl_phdr_info *info, size_t, void *data) {
  auto *q = static_cast<RangeQuery *>(data);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto &ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    uintptr_t begin = info->dlpi_addr + ph.p_vaddr;
    if (q->begin >= begin && q->end <= begin + ph.p_memsz) {
      q->found = true;
      return 1;
    }
  }
  return 0;
}

// The file on disk may have been replaced since it was loaded: only trust a range the
// loader really mapped.
bool RangeMapped(uintptr_t begin, uint64_t size) {
  RangeQuery q{begin, begin + size, false};
  if (q.end < q.begin) return false;
  dl_iterate_phdr(FindRange, &q);
  return q.found;
}

DWORD LocateImage(const module::Info &info, Directory *dir) {
  kernel::UniqueFd fd(open(qv::ToUtf8(info.path).c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) return ERROR_RESOURCE_DATA_NOT_FOUND;
  ElfSection s;
  if (!FindElfSectionInFile(fd.Get(), rsrc::kSectionName, &s) || !s.allocated) return ERROR_RESOURCE_DATA_NOT_FOUND;
  uintptr_t addr = s.executable ? s.addr : reinterpret_cast<uintptr_t>(info.base) + s.addr - s.minLoadAddr;
  if (s.size > kMaxSection || !RangeMapped(addr, s.size)) return ERROR_BAD_FORMAT;
  return dir->Open(reinterpret_cast<const uint8_t *>(addr), s.size) ? ERROR_SUCCESS : ERROR_BAD_FORMAT;
}

DWORD LocateDataFile(const module::Info &info, Directory *dir) {
  auto *file = static_cast<const uint8_t *>(info.base);
  ElfSection s;
  if (!FindElfSectionInMemory(file, info.size, rsrc::kSectionName, &s)) return ERROR_RESOURCE_DATA_NOT_FOUND;
  if (s.offset > info.size || s.size > info.size - s.offset) return ERROR_BAD_FORMAT;
  return dir->Open(file + s.offset, s.size) ? ERROR_SUCCESS : ERROR_BAD_FORMAT;
}

// The directory of a module: data files are read from their mapping on every call
// (a freed mapping's address may come back holding another file); images are found
// once and kept while the handle names the same file at the same address.
// Called with g_lock held; false when the handle names no module.
bool Resolve(HMODULE module, Directory *dir, DWORD *error) {
  module::Info info;
  if (!module::Query(module, &info)) {
    Cache().erase(module);
    return false;
  }
  if (info.kind == module::Kind::DataFile) {
    *error = LocateDataFile(info, dir);
    return true;
  }
  auto &cache = Cache();
  auto it = cache.find(module);
  if (it == cache.end() || it->second.base != info.base || it->second.path != info.path) {
    Cached entry;
    entry.base = info.base;
    entry.path = info.path ? info.path : u"";
    entry.error = LocateImage(info, &entry.dir);
    it = cache.insert_or_assign(module, std::move(entry)).first;
  }
  *dir = it->second.dir;
  *error = it->second.error;
  return true;
}

}  // namespace

bool DirectoryOf(HMODULE module, Directory *dir) {
  std::lock_guard lock(g_lock);
  DWORD error = ERROR_SUCCESS;
  if (!Resolve(module, dir, &error)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return false;
  }
  return true;
}

bool DirectoryOwning(HMODULE module, const void *resource, Directory *dir) {
  std::lock_guard lock(g_lock);
  std::vector<HMODULE> candidates{module};
  if (!module) {
    for (const auto &[handle, entry] : Cache()) candidates.push_back(handle);
  }
  for (HMODULE candidate : candidates) {
    DWORD error = ERROR_SUCCESS;
    if (Resolve(candidate, dir, &error) && error == ERROR_SUCCESS && dir->OwnsDataEntry(resource)) return true;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return false;
}

bool ReadResourceSection(const char16_t *path, std::vector<uint8_t> *bytes) {
  kernel::UniqueFd fd(open(qv::ToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  ElfSection s;
  if (!FindElfSectionInFile(fd.Get(), rsrc::kSectionName, &s)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return false;
  }
  if (s.size > kMaxSection || s.offset > s.fileSize || s.size > s.fileSize - s.offset) {
    SetLastError(ERROR_BAD_FORMAT);
    return false;
  }
  bytes->resize(s.size);
  size_t done = 0;
  while (done < s.size) {
    ssize_t got = pread(fd.Get(), bytes->data() + done, s.size - done, static_cast<off_t>(s.offset + done));
    if (got <= 0) {
      SetLastError(ERROR_READ_FAULT);
      return false;
    }
    done += static_cast<size_t>(got);
  }
  return true;
}

}  // namespace qv::resource
