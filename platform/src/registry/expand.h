// %NAME% references in REG_EXPAND_SZ text, filled from the process environment.
#pragma once
#include <string>
#include <string_view>

namespace qv::registry {

// Each %NAME% of a set variable becomes its value (names compare without case when no
// variable has the exact name); unknown references and a lone '%' stay as written.
std::u16string ExpandEnvironment(std::u16string_view text);

}  // namespace qv::registry
