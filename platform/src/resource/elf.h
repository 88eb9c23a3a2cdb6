// Locating a named section of an ELF file, from a mapping of the file or by reading
// its headers from disk, and the symbols a file exports; every header field is checked
// before use.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace qv::resource {

struct ElfSection {
  uint64_t addr = 0;        // sh_addr
  uint64_t offset = 0;      // sh_offset in the file
  uint64_t size = 0;
  bool allocated = false;   // SHF_ALLOC and not SHT_NOBITS: mapped with the image
  bool executable = false;  // ET_EXEC: addresses are absolute
  uint64_t minLoadAddr = 0; // lowest PT_LOAD address (page-aligned)
  uint64_t fileSize = 0;
};

// Reads n bytes at an offset of the file; false past its end.
using ElfReader = std::function<bool(uint64_t offset, void *dst, size_t n)>;

// Finds a section by name in a 64-bit little-endian ELF file; false when the file is
// not one, is damaged or has no such section.
bool FindElfSection(const ElfReader &read, uint64_t fileSize, const char *name, ElfSection *section);

bool FindElfSectionInMemory(const uint8_t *file, size_t size, const char *name, ElfSection *section);
// fd: an open descriptor of the file.
bool FindElfSectionInFile(int fd, const char *name, ElfSection *section);

// Whether the dynamic symbol table of an ELF file (fd: an open descriptor) defines a
// global symbol of this name: kNo only when the table was read whole and has none;
// kUnknown when the file is not a 64-bit ELF file or its table cannot be read.
enum class ElfExport { kYes, kNo, kUnknown };
ElfExport FindElfExport(int fd, const char *name);

}  // namespace qv::resource
