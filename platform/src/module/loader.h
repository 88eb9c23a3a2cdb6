// The module loader as the platform's other areas use it (COM activation loads servers through it).
#pragma once
#include <win32/module.h>

namespace qv::module {

// LoadLibraryExW with the search folders of the module that contains `caller`.
HMODULE Load(LPCWSTR name, DWORD flags, const void *caller);

}  // namespace qv::module
