// The table of loaded modules: images (dlopen) and data files (read-only mappings), with load counts.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <win32/module.h>

namespace qv::module {

// A read-only mapping of a whole file.
class Mapping {
 public:
  Mapping(void *address, size_t size) : address_(address), size_(size) {}
  ~Mapping();
  Mapping(const Mapping &) = delete;
  Mapping &operator=(const Mapping &) = delete;
  const void *Address() const { return address_; }
  size_t Size() const { return size_; }

 private:
  void *address_;
  size_t size_;
};

struct Entry {
  Kind kind = Kind::Image;
  uintptr_t base = 0;               // load address, or mapping address for data files
  void *dl = nullptr;               // dlopen handle (images)
  bool ownsDl = true;               // false for objects the platform did not load (never closed)
  std::unique_ptr<Mapping> mapping; // data files
  dev_t device = 0;
  ino_t inode = 0;
  std::string path;                 // UTF-8, absolute
  std::u16string widePath;
  unsigned count = 0;
  bool pinned = false;
  bool detaching = false;           // DllMain(DLL_PROCESS_DETACH) is running
};

// The loader lock: recursive, so that DllMain may load and free modules.
std::recursive_mutex &LoaderLock();

// Lookups; callers hold the loader lock. Image handles are the load address; data-file
// handles are the mapping address with bit 0 (data file) or bit 1 (image resource) set.
Entry *FindByHandle(HMODULE module);
Entry *FindByFile(dev_t device, ino_t inode, Kind kind);
// An image whose file name (without folder) matches `name` ignoring case.
Entry *FindByFileName(const std::string &name);
// The entry of an image anywhere in the process (loaded by the platform or not) that
// contains `address`; objects the platform did not load are added as pinned entries.
Entry *FindContaining(const void *address);
Entry *Add(std::unique_ptr<Entry> entry);
void Remove(Entry *entry);

// The load address of a dlopen handle (0 if unknown).
uintptr_t BaseOf(void *dl);
// `name` from the image's own symbols (not from the libraries it depends on).
void *OwnSymbol(const Entry &entry, const char *name);

}  // namespace qv::module
