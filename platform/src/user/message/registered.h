// The reverse of the per-user table of registered message (and clipboard format) names.
#pragma once
#include <string>

#include <win32/types.h>

namespace qv::user {

// The name registered for a number (0xC000-0xFFFF) in upper case; empty when none.
std::u16string RegisteredName(UINT number);

}  // namespace qv::user
