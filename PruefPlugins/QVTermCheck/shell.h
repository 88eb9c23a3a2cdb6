// The module's own shell pieces: the HTML templates of the term information view.
#pragma once
#include <vector>
#include <win32/win32.h>

// Template number: the file "term_<number>.htt" in the folder first (its bytes), else the
// module's RT_HTML resource of that number with a 0 byte appended; empty when neither.
std::vector<BYTE> LoadHtmlTemplate(HMODULE module, const WCHAR *folder, int number);
// The same beside the module file.
std::vector<BYTE> LoadHtmlTemplate(HMODULE module, int number);
