// UTF-8 texts for drivers without wide entry points (the platform's conversions, kept apart
// from odbc.cpp, whose driver-manager headers clash with the platform's Windows-like types).
#pragma once
#include <string>
#include <string_view>

namespace qv::odbc {
std::string Utf8(std::u16string_view text);
std::u16string Utf16(std::string_view text);
}  // namespace qv::odbc
