// A read-only view of a resource directory (format.h) that checks every read against
// the directory's bounds, so a damaged section yields failures, never stray reads.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include <win32/types.h>
#include "resource/format.h"

namespace qv::resource {

// A resource type, name or language: a number or an upper-case name.
struct Key {
  bool isName = false;
  WORD id = 0;
  std::u16string name;
};

// Reads a type or name argument as the resource functions take it: MAKEINTRESOURCEW
// numbers, "#123", or names (upper-cased). False for a null or malformed argument.
bool KeyFromArg(LPCWSTR arg, Key *key);

// Upper-cases a name as the resource compiler stores it.
std::u16string UpperName(std::u16string_view name);

class Directory {
 public:
  struct Entry {
    Key key;
    uint32_t target = 0;
  };

  // Checks the header and the data-entry table; false for anything damaged.
  bool Open(const uint8_t *data, size_t size);

  uint32_t Root() const { return root_; }
  // The entries of the directory node at an offset, named ones first.
  bool ReadDir(uint32_t offset, std::vector<Entry> *entries) const;
  // The target of the entry matching a key, or false.
  bool Lookup(uint32_t offset, const Key &key, uint32_t *target) const;

  // The data entry with an index (its address is what HRSRC holds), or null.
  const rsrc::DataEntry *DataEntryAt(uint32_t index) const;
  // True when a pointer is the address of one of this directory's data entries.
  bool OwnsDataEntry(const void *p) const;
  // The bytes a data entry describes.
  void DataOf(const rsrc::DataEntry *entry, const uint8_t **bytes, uint32_t *size) const;

  const uint8_t *Begin() const { return data_; }
  size_t Size() const { return size_; }

 private:
  bool ReadName(uint32_t offset, std::u16string *name) const;
  bool Read(uint64_t offset, void *dst, size_t n) const;

  const uint8_t *data_ = nullptr;
  size_t size_ = 0;
  uint32_t root_ = 0;
  uint32_t entries_ = 0;
  uint32_t entryCount_ = 0;
};

}  // namespace qv::resource
