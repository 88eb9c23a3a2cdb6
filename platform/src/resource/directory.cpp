// Bounded reading of resource directories and resource-key arguments.
#include "resource/directory.h"

#include <unicode/uchar.h>

#include <cstring>

namespace qv::resource {

// Turns resource arguments into keys and decodes a resource directory held in memory. Open comes
// first: it sets the bounds and checks the header and the data entries, which DataEntryAt and
// DataOf then rely on without checking again. Lookup decodes one node through ReadDir and yields a
// target, which is the offset of the next node or, at the language level, an index for
// DataEntryAt. A Directory keeps only a pointer to the bytes, so they must outlive it.
std::u16string UpperName(std::u16string_view name) {
  std::u16string out(name);
  for (auto &c : out) {
    // Surrogate units stay as they are, since half of a pair is no character to map.
    if (c < 0xD800 || c > 0xDFFF) c = static_cast<char16_t>(u_toupper(c));
  }
  return out;
}

bool KeyFromArg(LPCWSTR arg, Key *key) {
  if (!arg) return false;
  if (IS_INTRESOURCE(arg)) {
    key->isName = false;
    key->id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(arg));
    return true;
  }
  size_t len = 0;
  while (arg[len] && len < 0x10000) ++len;
  // The scan gives up at 0x10000 units, so the longest name accepted has 0xFFFF, the most a stored
  // u16 length can express.
  if (len >= 0x10000) return false;
  if (arg[0] == u'#') {
    uint32_t value = 0;
    if (len < 2) return false;
    for (size_t i = 1; i < len; ++i) {
      if (arg[i] < u'0' || arg[i] > u'9') return false;
      value = value * 10 + (arg[i] - u'0');
      // Tested after each digit, so the next multiplication cannot overflow: "#65535" gives id
      // 65535, "#65536" fails on its last digit.
      if (value > 0xFFFF) return false;
    }
    key->isName = false;
    key->id = static_cast<WORD>(value);
    return true;
  }
  key->isName = true;
  key->name = UpperName(std::u16string_view(arg, len));
  return true;
}

bool Directory::Read(uint64_t offset, void *dst, size_t n) const {
  // Compares by subtraction because offset + n could wrap; the first test keeps size_ - offset
  // from going below zero.
  if (offset > size_ || n > size_ - offset) return false;
  std::memcpy(dst, data_ + offset, n);
  return true;
}

bool Directory::Open(const uint8_t *data, size_t size) {
  data_ = data;
  size_ = size;
  rsrc::Header h;
  if (!data || !Read(0, &h, sizeof h)) return false;
  if (h.magic != rsrc::kMagic || h.version != rsrc::kVersion) return false;
  if (h.headerSize < sizeof h || h.totalSize > size || h.headerSize > h.totalSize) return false;
  // From here on the directory's own size is the bound, so bytes that follow it in a larger buffer
  // are out of reach.
  size_ = h.totalSize;
  uint64_t tableEnd = uint64_t{h.entries} + uint64_t{h.entryCount} * sizeof(rsrc::DataEntry);
  if (h.root > size_ || tableEnd > size_ || h.entries % 4 != 0) return false;
  for (uint32_t i = 0; i < h.entryCount; ++i) {
    rsrc::DataEntry e;
    Read(h.entries + uint64_t{i} * sizeof e, &e, sizeof e);
    // An empty resource may sit exactly at the end: offset == size_ with size 0 passes.
    if (e.offset > size_ || e.size > size_ - e.offset) return false;
  }
  // Set only after all checks, so a new Directory whose Open failed has no entries and DataEntryAt
  // gives null.
  root_ = h.root;
  entries_ = h.entries;
  entryCount_ = h.entryCount;
  return true;
}

bool Directory::ReadName(uint32_t offset, std::u16string *name) const {
  uint16_t len;
  if (!Read(offset, &len, sizeof len)) return false;
  name->resize(len);
  return Read(uint64_t{offset} + 2, name->data(), size_t{len} * 2);
}

bool Directory::ReadDir(uint32_t offset, std::vector<Entry> *entries) const {
  rsrc::Dir dir;
  if (!Read(offset, &dir, sizeof dir)) return false;
  uint32_t count = uint32_t{dir.named} + dir.ids;
  // Turns down counts the directory could not hold before memory is reserved for them.
  if (uint64_t{count} * sizeof(rsrc::DirEntry) > size_) return false;
  entries->clear();
  entries->reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    rsrc::DirEntry raw;
    if (!Read(uint64_t{offset} + sizeof dir + uint64_t{i} * sizeof raw, &raw, sizeof raw)) return false;
    Entry e;
    e.target = raw.target;
    // Position decides the kind: with named = 2 and ids = 3, entries 0 and 1 are names and 2 to 4
    // are numbers.
    e.key.isName = i < dir.named;
    if (e.key.isName) {
      if (!(raw.name & rsrc::kNameIsString)) return false;
      if (!ReadName(raw.name & ~rsrc::kNameIsString, &e.key.name)) return false;
    } else {
      if (raw.name > 0xFFFF) return false;
      e.key.id = static_cast<WORD>(raw.name);
    }
    entries->push_back(std::move(e));
  }
  return true;
}

bool Directory::Lookup(uint32_t offset, const Key &key, uint32_t *target) const {
  std::vector<Entry> entries;
  if (!ReadDir(offset, &entries)) return false;
  for (const auto &e : entries) {
    if (e.key.isName != key.isName) continue;
    if (key.isName ? e.key.name == key.name : e.key.id == key.id) {
      *target = e.target;
      return true;
    }
  }
  return false;
}

const rsrc::DataEntry *Directory::DataEntryAt(uint32_t index) const {
  if (index >= entryCount_) return nullptr;
  return reinterpret_cast<const rsrc::DataEntry *>(data_ + entries_ + uint64_t{index} * sizeof(rsrc::DataEntry));
}

bool Directory::OwnsDataEntry(const void *p) const {
  auto addr = reinterpret_cast<uintptr_t>(p);
  auto begin = reinterpret_cast<uintptr_t>(data_ + entries_);
  if (addr < begin) return false;
  uintptr_t delta = addr - begin;
  // Only the start of an entry counts: with 8-byte entries, begin + 8 is entry 1 and begin + 12 is
  // none.
  return delta % sizeof(rsrc::DataEntry) == 0 && delta / sizeof(rsrc::DataEntry) < entryCount_;
}

void Directory::DataOf(const rsrc::DataEntry *entry, const uint8_t **bytes, uint32_t *size) const {
  rsrc::DataEntry e;
  std::memcpy(&e, entry, sizeof e);  // checked in Open
  *bytes = data_ + e.offset;
  *size = e.size;
}

}  // namespace qv::resource
