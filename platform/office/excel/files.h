// Reading and writing workbook files.
#pragma once
#include <string>
#include <string_view>

#include "model.h"

namespace qv::excel {

// A workbook read whole from OOXML bytes (a zip archive); false with the reason otherwise.
bool ReadXlsx(std::string_view bytes, Workbook *book, std::u16string *error);
// A workbook read from a .xls file (BIFF, through freexl); values only.
bool ReadXls(const std::string &path, Workbook *book, std::u16string *error);
// A new workbook written whole as OOXML to `path` (libxlsxwriter).
bool WriteXlsx(const Workbook &book, const std::string &path, std::u16string *error);
// The workbook read from `book.source` with its changed cells patched in, written to `path`.
bool PatchXlsx(const Workbook &book, const std::string &path, std::u16string *error);

// OLE2 compound files start with these bytes, zip archives with "PK\3\4".
bool LooksLikeZip(std::string_view bytes);
bool LooksLikeOle2(std::string_view bytes);

}  // namespace qv::excel
