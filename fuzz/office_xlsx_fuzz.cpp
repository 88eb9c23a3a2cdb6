// The spreadsheet stand-in's OOXML reader, and saving over a workbook it read: one cell put
// and patched in, and the patched file read again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using namespace qv::excel;
  static const std::string out = [] {
    const char *tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/office_xlsx_fuzz." + std::to_string(getpid()) + ".xlsx";
  }();
  Workbook book;
  std::u16string error;
  std::string bytes(reinterpret_cast<const char *>(data), size);
  if (!ReadXlsx(bytes, &book, &error)) return 0;
  book.source = bytes;
  book.opened = true;
  Sheet &sheet = *book.sheets.front();
  // The first cell (or A1) gets a text that could pass for a number.
  uint64_t key = sheet.cells.empty() ? CellKey(1, 1) : sheet.cells.begin()->first;
  Cell &cell = sheet.cells[key];
  cell.kind = Kind::Text;
  cell.text = u"0012 & <x>";
  cell.changed = true;
  if (PatchXlsx(book, out, &error)) {
    FILE *f = std::fopen(out.c_str(), "rb");
    std::string patched;
    if (f) {
      char buffer[65536];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) patched.append(buffer, n);
      std::fclose(f);
    }
    Workbook again;
    // What was read once and patched reads again, with the text in its cell.
    if (!ReadXlsx(patched, &again, &error)) std::abort();
    const auto &cells = again.sheets.front()->cells;
    auto found = cells.find(key);
    if (found == cells.end() || found->second.text != u"0012 & <x>") std::abort();
  }
  std::remove(out.c_str());
  return 0;
}
