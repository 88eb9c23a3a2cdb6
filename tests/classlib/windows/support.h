// Shared pieces of the window-base tests: the fake look and the test program's templates.
#pragma once
#include <win32/win32.h>

#include "windows/fakedrawframe.h"

namespace wintest {

// A dialog template of the test program and its size.
const void *TestTemplate(UINT id, DWORD *size = nullptr);

}  // namespace wintest
