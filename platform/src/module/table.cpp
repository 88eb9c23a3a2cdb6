// The table of loaded modules: images (dlopen) and data files (read-only mappings), with load counts.
#include "module/table.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <vector>
#include <win32/wstring.h>

#include "module/names.h"

namespace qv::module {
namespace {

// Keeps the process-wide list of modules and finds entries by handle, file, name or address.
// Lookups scan the vector and return raw Entry pointers, which survive vector growth because a
// unique_ptr holds each Entry. FindContaining turns an address into a load base and registers an
// object it has no entry for through AddForeign; FindByFileName falls back on it. Nothing here
// takes the lock, so callers hold LoaderLock() for as long as they use a returned pointer.
struct Table {
  std::recursive_mutex lock;
  std::vector<std::unique_ptr<Entry>> entries;
};

Table &TheTable() {
  static auto *table = new Table;  // lives until exit: modules may be freed during static destruction
  return *table;
}

std::string FileNameOf(const std::string &path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

Entry *FindImageByBase(uintptr_t base) {
  for (auto &entry : TheTable().entries) {
    if (entry->kind == Kind::Image && entry->base == base) return entry.get();
  }
  return nullptr;
}

// An object that the dynamic linker loaded (the program, the platform, system
// libraries): kept as a pinned entry so that queries treat it like any module.
Entry *AddForeign(uintptr_t base, const char *file) {
  auto entry = std::make_unique<Entry>();
  entry->base = base;
  entry->pinned = true;
  entry->ownsDl = false;
  entry->count = 1;
  if (base == ProgramBase()) {
    entry->path = ProgramPath();
    entry->dl = dlopen(nullptr, RTLD_LAZY);
  } else {
    // Entry paths must be absolute, so an object with no name or a bare one gets no entry and the
    // lookup yields null.
    if (!file || file[0] != '/') return nullptr;
    entry->path = file;
    // RTLD_NOLOAD gives a handle to an object already in the process and loads nothing; a null
    // result is kept, and OwnSymbol checks for it.
    entry->dl = dlopen(file, RTLD_LAZY | RTLD_NOLOAD);
  }
  struct stat st {};
  if (stat(entry->path.c_str(), &st) == 0) {
    entry->device = st.st_dev;
    entry->inode = st.st_ino;
  }
  entry->widePath = FromUtf8(entry->path);
  return Add(std::move(entry));
}

struct LoadedObject {
  const void *address;
  std::string file;
};

int CollectObject(dl_phdr_info *info, size_t, void *data) {
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    if (info->dlpi_phdr[i].p_type != PT_LOAD) continue;
    auto *objects = static_cast<std::vector<LoadedObject> *>(data);
    // Load bias plus segment address lies inside the object, so dladdr can resolve it later.
    objects->push_back({reinterpret_cast<const void *>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr),
                        info->dlpi_name ? info->dlpi_name : ""});
    break;
  }
  return 0;
}

}  // namespace

Mapping::~Mapping() { munmap(address_, size_); }

std::recursive_mutex &LoaderLock() { return TheTable().lock; }

Entry *FindByHandle(HMODULE module) {
  uintptr_t value = reinterpret_cast<uintptr_t>(module);
  if (!value) return nullptr;
  // Page-aligned bases leave the low bits free for the tag: 0x7f0000001001 means base
  // 0x7f0000001000 and a data entry, since a nonzero tag rejects images.
  uintptr_t bits = value & 3;
  for (auto &entry : TheTable().entries) {
    if (entry->base != (value & ~uintptr_t(3))) continue;
    if ((bits == 0) == (entry->kind == Kind::Image)) return entry.get();
  }
  return nullptr;
}

Entry *FindByFile(dev_t device, ino_t inode, Kind kind) {
  for (auto &entry : TheTable().entries) {
    // Inode 0 marks an entry whose stat failed; without the last test, two such entries would look
    // like the same file.
    if (entry->kind == kind && entry->inode == inode && entry->device == device && entry->inode) return entry.get();
  }
  return nullptr;
}

Entry *FindByFileName(const std::string &name) {
  Entry *caseless = nullptr;
  for (auto &entry : TheTable().entries) {
    if (entry->kind != Kind::Image) continue;
    std::string file = FileNameOf(entry->path);
    if (file == name) return entry.get();
    // Remembers the first caseless match but keeps scanning, as a later exact match wins.
    if (!caseless && SameNameIgnoringCase(file, name)) caseless = entry.get();
  }
  if (caseless) return caseless;
  std::vector<LoadedObject> objects;
  dl_iterate_phdr(CollectObject, &objects);
  for (const LoadedObject &object : objects) {
    if (!object.file.empty() && SameNameIgnoringCase(FileNameOf(object.file), name)) {
      return FindContaining(object.address);
    }
  }
  return nullptr;
}

Entry *FindContaining(const void *address) {
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_fbase) return nullptr;
  uintptr_t base = reinterpret_cast<uintptr_t>(info.dli_fbase);
  if (Entry *entry = FindImageByBase(base)) return entry;
  return AddForeign(base, info.dli_fname);
}

Entry *Add(std::unique_ptr<Entry> entry) {
  TheTable().entries.push_back(std::move(entry));
  return TheTable().entries.back().get();
}

// Destroys the entry and its mapping, but dl is a raw handle that this does not close.
void Remove(Entry *entry) {
  auto &entries = TheTable().entries;
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it->get() == entry) {
      entries.erase(it);
      return;
    }
  }
}

uintptr_t BaseOf(void *dl) {
  link_map *map = nullptr;
  Dl_info info{};
  // l_ld points at the dynamic section, inside the object, so dladdr on it gives the base.
  if (dlinfo(dl, RTLD_DI_LINKMAP, &map) != 0 || !map || !dladdr(map->l_ld, &info)) return 0;
  return reinterpret_cast<uintptr_t>(info.dli_fbase);
}

void *OwnSymbol(const Entry &entry, const char *name) {
  if (entry.kind != Kind::Image || !entry.dl) return nullptr;
  void *symbol = dlsym(entry.dl, name);
  Dl_info info{};
  // dlsym also searches dependencies; comparing load bases drops symbols found there.
  if (!symbol || !dladdr(symbol, &info)) return nullptr;
  return reinterpret_cast<uintptr_t>(info.dli_fbase) == entry.base ? symbol : nullptr;
}

}  // namespace qv::module
