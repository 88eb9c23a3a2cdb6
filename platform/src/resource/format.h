// Layout of the resource directory that the resource compiler writes into a module's
// .qvrsrc section and the resource functions read back.
#pragma once
#include <cstdint>

namespace qv::rsrc {

// Everything is little-endian; offsets count from the start of the directory.
//
//   Header                       at 0
//   type directory               at Header::root
//     Dir { u16 named, u16 ids } then (named + ids) DirEntry, named first
//     DirEntry.target -> name directory (same layout)
//       DirEntry.target -> language directory (ids only: the LANGIDs)
//         DirEntry.target = index into the data-entry table
//   data-entry table             at Header::entries, Header::entryCount DataEntry
//   strings                      u16 length, then that many UTF-16 units (no terminator)
//   resource bytes               each at a multiple of 8
//
// Named entries are sorted by their (upper-case) names in UTF-16 code-unit order,
// numbered entries by number, as Windows orders resource directories.
constexpr uint32_t kMagic = 0x53525651;  // "QVRS"
constexpr uint16_t kVersion = 1;
constexpr const char *kSectionName = ".qvrsrc";
constexpr uint32_t kNameIsString = 0x80000000u;

struct Header {
  uint32_t magic;
  uint16_t version;
  uint16_t headerSize;
  uint32_t totalSize;
  uint32_t root;
  uint32_t entries;
  uint32_t entryCount;
  uint32_t reserved[2];
};
static_assert(sizeof(Header) == 32);

struct Dir {
  uint16_t named;
  uint16_t ids;
};
static_assert(sizeof(Dir) == 4);

struct DirEntry {
  uint32_t name;    // kNameIsString | offset of a string, or a number
  uint32_t target;  // offset of the next directory, or a data-entry index
};
static_assert(sizeof(DirEntry) == 8);

struct DataEntry {
  uint32_t offset;
  uint32_t size;
};
static_assert(sizeof(DataEntry) == 8);

}  // namespace qv::rsrc
