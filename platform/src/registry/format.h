// The file format of a registry store: reading and writing a whole tree.
#pragma once
#include <string>
#include <string_view>
#include "registry/tree.h"

namespace qv::registry {

// Layout (all integers little-endian):
//   header   magic "QVREG\r\n\x1a", u32 version (1), u32 flags (0), u64 next free key id
//   key      u32 name bytes, name (UTF-8), u64 id, u64 last write (FILETIME ticks),
//            u32 class bytes, class (UTF-8), u32 value count, values, u32 sub-key count, sub-keys
//   value    u32 name bytes, name (UTF-8), u32 type, u32 data bytes, data
//   trailer  u64 FNV-1a of every byte before it
// The root key comes right after the header; its name is empty.
std::string Serialize(const Tree &tree);

struct ParseError {
  size_t offset = 0;
  std::string text;
};

// Builds a tree from file bytes; false with what went wrong and where for anything
// damaged (truncation, bad lengths, wrong checksum, bad names, duplicate names).
bool Parse(std::string_view bytes, Tree &tree, ParseError &error);

}  // namespace qv::registry
