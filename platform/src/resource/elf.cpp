// ELF section lookup for the resource functions, and the symbols a module file exports.
#include "resource/elf.h"

#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace qv::resource {
namespace {

// Finds sections of 64-bit little-endian ELF files by name and searches their dynamic symbols.
// FindElfSection reads through an ElfReader, so one walk serves both a mapped file and an open
// descriptor; the two wrappers supply only the reader and the size. The walk goes from the ELF
// header to the section table, loads the section names and compares them in turn. FindElfExport
// uses it for .dynsym and .dynstr, then scans the symbols in memory. The limits here cap what
// header fields can make the code loop over or allocate.
constexpr uint64_t kMaxSections = 1u << 20;
constexpr uint64_t kMaxNames = 16u << 20;
constexpr uint64_t kMaxSymbolTable = 64u << 20;

bool ReadSectionHeader(const ElfReader &read, const Elf64_Ehdr &eh, uint64_t index, Elf64_Shdr *sh) {
  return read(eh.e_shoff + index * sizeof(Elf64_Shdr), sh, sizeof *sh);
}

// Takes the lowest PT_LOAD address and rounds it down to a 4 KiB page, so 0x1234 gives 0x1000. The
// result is 0 when the program headers have an unexpected entry size, cannot be read or hold no
// PT_LOAD.
uint64_t MinLoadAddress(const ElfReader &read, const Elf64_Ehdr &eh) {
  uint64_t min = UINT64_MAX;
  if (eh.e_phentsize != sizeof(Elf64_Phdr)) return 0;
  for (uint64_t i = 0; i < eh.e_phnum; ++i) {
    Elf64_Phdr ph;
    if (!read(eh.e_phoff + i * sizeof ph, &ph, sizeof ph)) return 0;
    if (ph.p_type == PT_LOAD && ph.p_vaddr < min) min = ph.p_vaddr;
  }
  return min == UINT64_MAX ? 0 : min & ~uint64_t{0xFFF};
}

// Reads from an open file of `size` bytes; false past its end.
ElfReader FileReader(int fd, uint64_t size) {
  return [fd, size](uint64_t offset, void *dst, size_t n) {
    if (offset > size || n > size - offset) return false;
    auto *out = static_cast<char *>(dst);
    while (n > 0) {
      // pread may deliver less than asked, hence the loop; it also leaves the descriptor's file
      // position alone.
      ssize_t got = pread(fd, out, n, static_cast<off_t>(offset));
      if (got <= 0) return false;
      out += got;
      offset += static_cast<uint64_t>(got);
      n -= static_cast<size_t>(got);
    }
    return true;
  };
}

bool FileSize(int fd, uint64_t *size) {
  struct stat st;
  // Only a regular file has a st_size that can serve as the bound for reads.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *size = static_cast<uint64_t>(st.st_size);
  return true;
}

// The whole content of a section that lies inside the file.
bool ReadSection(const ElfReader &read, const ElfSection &section, std::vector<char> *data) {
  // The size is capped and held against the file before the buffer is allocated; subtracting
  // avoids a sum that could wrap.
  if (section.size > kMaxSymbolTable || section.offset > section.fileSize ||
      section.size > section.fileSize - section.offset) {
    return false;
  }
  data->assign(section.size + 1, '\0');  // the extra zero ends a last name left open
  return read(section.offset, data->data(), section.size);
}

}  // namespace

bool FindElfSection(const ElfReader &read, uint64_t fileSize, const char *name, ElfSection *section) {
  Elf64_Ehdr eh;
  if (!read(0, &eh, sizeof eh)) return false;
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
      eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shoff == 0) {
    return false;
  }
  // Section 0 is read before the count is known, because it may hold the real count and the real
  // index of the names section.
  Elf64_Shdr first;
  if (!ReadSectionHeader(read, eh, 0, &first)) return false;
  // Large counts live in section 0 (the ELF escape for more than 0xff00 sections).
  uint64_t count = eh.e_shnum ? eh.e_shnum : first.sh_size;
  uint64_t namesIndex = eh.e_shstrndx == SHN_XINDEX ? first.sh_link : eh.e_shstrndx;
  if (count > kMaxSections || namesIndex >= count) return false;
  // With count at most 2^20 and 64-byte headers the product stays within 2^26, so it cannot
  // overflow.
  if (eh.e_shoff > fileSize || count * sizeof(Elf64_Shdr) > fileSize - eh.e_shoff) return false;

  Elf64_Shdr namesHeader;
  if (!ReadSectionHeader(read, eh, namesIndex, &namesHeader) || namesHeader.sh_size > kMaxNames) return false;
  // The added zero byte ends a last name left open, so strcmp stops inside the buffer.
  std::vector<char> names(namesHeader.sh_size + 1, '\0');
  if (!read(namesHeader.sh_offset, names.data(), namesHeader.sh_size)) return false;

  // Index 0 is ELF's reserved null section, never a match.
  for (uint64_t i = 1; i < count; ++i) {
    Elf64_Shdr sh;
    if (!ReadSectionHeader(read, eh, i, &sh)) return false;
    // A name offset outside the table skips only that section. The first section with the name
    // wins.
    if (sh.sh_name >= namesHeader.sh_size || std::strcmp(names.data() + sh.sh_name, name) != 0) continue;
    section->addr = sh.sh_addr;
    section->offset = sh.sh_offset;
    section->size = sh.sh_size;
    section->allocated = (sh.sh_flags & SHF_ALLOC) && sh.sh_type != SHT_NOBITS;
    section->executable = eh.e_type == ET_EXEC;
    section->minLoadAddr = MinLoadAddress(read, eh);
    section->fileSize = fileSize;
    return true;
  }
  return false;
}

bool FindElfSectionInMemory(const uint8_t *file, size_t size, const char *name, ElfSection *section) {
  auto read = [file, size](uint64_t offset, void *dst, size_t n) {
    if (offset > size || n > size - offset) return false;
    std::memcpy(dst, file + offset, n);
    return true;
  };
  return FindElfSection(read, size, name, section);
}

bool FindElfSectionInFile(int fd, const char *name, ElfSection *section) {
  uint64_t size = 0;
  return FileSize(fd, &size) && FindElfSection(FileReader(fd, size), size, name, section);
}

ElfExport FindElfExport(int fd, const char *name) {
  uint64_t size = 0;
  if (!FileSize(fd, &size)) return ElfExport::kUnknown;
  ElfReader read = FileReader(fd, size);
  Elf64_Ehdr eh;
  if (!read(0, &eh, sizeof eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
      eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB) {
    return ElfExport::kUnknown;
  }
  ElfSection symbols, names;
  std::vector<char> table, text;
  if (!FindElfSection(read, size, ".dynsym", &symbols) || !FindElfSection(read, size, ".dynstr", &names) ||
      !ReadSection(read, symbols, &table) || !ReadSection(read, names, &text)) {
    return ElfExport::kUnknown;
  }
  // Rounds down, so a cut-off last symbol is ignored: 100 bytes hold four whole 24-byte symbols.
  size_t count = symbols.size / sizeof(Elf64_Sym);
  for (size_t i = 1; i < count; ++i) {
    Elf64_Sym sym;
    // Copied out because a char buffer promises no alignment for Elf64_Sym.
    std::memcpy(&sym, table.data() + i * sizeof sym, sizeof sym);
    unsigned bind = ELF64_ST_BIND(sym.st_info);
    // An undefined symbol is an import, and a local one cannot be bound to from outside, so
    // neither counts as an export.
    if (sym.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
    // Hidden and internal symbols are not visible to other modules, even with global binding.
    if (ELF64_ST_VISIBILITY(sym.st_other) != STV_DEFAULT && ELF64_ST_VISIBILITY(sym.st_other) != STV_PROTECTED)
      continue;
    if (sym.st_name < names.size && std::strcmp(text.data() + sym.st_name, name) == 0) return ElfExport::kYes;
  }
  return ElfExport::kNo;
}

}  // namespace qv::resource
