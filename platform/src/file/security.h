// Security attributes as this platform honours them: the owner-only descriptor.
#pragma once
#include <win32/types.h>

namespace qv::file {
// True when the attributes carry the owner-only descriptor (QvOwnerOnlySecurity).
bool IsOwnerOnly(const SECURITY_ATTRIBUTES *security);
}  // namespace qv::file
