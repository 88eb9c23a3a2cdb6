// The spreadsheet stand-in's .xls reader (freexl) over arbitrary files.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "files.h"

// Writes the input to a file named after the process id, has the workbook reader open it from that
// path, then deletes it. The reader's result is ignored, so a refused file passes like an accepted
// one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string path = [] {
    const char *tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/office_xls_fuzz." + std::to_string(getpid()) + ".xls";
  }();
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  qv::excel::Workbook book;
  std::u16string error;
  qv::excel::ReadXls(path, &book, &error);
  std::remove(path.c_str());
  return 0;
}
