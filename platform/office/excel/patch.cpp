// Saving over a workbook read from a file: only the changed cells are patched in.
#include "files.h"

namespace qv::excel {

bool PatchXlsx(const Workbook &, const std::string &, std::u16string *error) {
  *error = u"Saving a workbook read from a file is not offered yet.";
  return false;
}

}  // namespace qv::excel
