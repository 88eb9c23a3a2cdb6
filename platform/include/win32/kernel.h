// Kernel objects: handles. (Files, waits and named objects add their own headers.)
#pragma once
#include "types.h"

QV_BEGIN_EXTERN_C
QV_PLATFORM_API BOOL CloseHandle(HANDLE handle);
QV_END_EXTERN_C
