// A .xls file's structure checked before the library reads it, and what the check learnt that
// the library's answers are held against.
#pragma once
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qv::excel {

struct XlsFacts {
  std::vector<std::u16string> sheetNames;  // in the workbook's order
  std::set<size_t> sharedLengths;          // lengths of the shared texts
  std::set<size_t> labelLengths;           // lengths of the texts stored in cells
  size_t sharedTexts = 0;
  size_t longestText = 0;
};

// True when the compound file, the workbook stream and every record and text the reader
// converts hold together (BIFF8, not protected); else false with the reason.
bool CheckXls(std::string_view file, XlsFacts *facts, std::u16string *error);

}  // namespace qv::excel
