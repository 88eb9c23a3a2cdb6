/*
 * Forwards both conversions to the platform's own, keeping their header out of callers.
 */
#include "db/odbc_text.h"

#include <win32/wstring.h>

namespace qv::odbc {
std::string Utf8(std::u16string_view text) { return qv::ToUtf8(text); }
std::u16string Utf16(std::string_view text) { return qv::FromUtf8(text); }
}  // namespace qv::odbc
