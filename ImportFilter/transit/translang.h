// Transit language extensions: the table of three-letter extensions and their LCIDs, the
// language of a path, partner files of the same base name, and the file-dialog filter.
#pragma once
#include <string>
#include <vector>
#include <win32/com.h>

namespace transit {

struct LANGITEM {
  const WCHAR *extension;  // three upper-case letters
  LCID lcid;
};

// The table, sorted by extension; its row count.
const LANGITEM *TransitLanguageTable(ULONG *count);

// The row of the extension (A to Z compared without case; lower-bound search); null when
// the extension is not in the table.
const LANGITEM *FindExtension(std::u16string_view extension);
// 0 when the path has no extension or one that is not in the table.
LCID LanguageOfPath(const WCHAR *path);
// The first row's extension with that LCID; null when none has it.
const WCHAR *ExtensionOfLanguage(LCID lcid);

// The position of the last '.' of the path, npos when it has none.
size_t LastDot(std::u16string_view path);
// True when the path names an existing file that is no folder.
bool IsExistingFile(const std::u16string &path);
// The path up to and including its last '.' followed by the extension; empty when that
// file does not exist.
std::u16string MakePartnerPath(std::u16string_view path, size_t dot, std::u16string_view extension);

// The files beside the path whose names are the path's base name, a '.' and an extension
// (case of the base name ignored), in name order; folders are left out.
std::vector<std::u16string> ListSameBaseName(std::u16string_view path, size_t dot);

// The partner of Open: the index-th file of the same base name whose extension differs
// from the path's own (compared exactly); empty when there is none.
std::u16string FindPartnerByName(std::u16string_view path, size_t dot, ULONG index);

// The file-dialog filter over the languages: the host's source and target language (0 or
// -1: every row), sorted by LCID, 30 extensions per display text, each "|" a separator.
std::u16string BuildFileFilter(LCID source, LCID target, std::u16string_view title);

}  // namespace transit
