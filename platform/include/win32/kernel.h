// Kernel objects: handles. (Files, waits and named objects add their own headers.)
#pragma once
#include "types.h"

#define DUPLICATE_CLOSE_SOURCE 0x00000001
#define DUPLICATE_SAME_ACCESS 0x00000002

QV_BEGIN_EXTERN_C
QV_PLATFORM_API BOOL CloseHandle(HANDLE handle);
// The pseudo-handle of this process, (HANDLE)-1; the only process DuplicateHandle accepts.
QV_PLATFORM_API HANDLE GetCurrentProcess(void);
// A new handle to the same object (a duplicated file handle shares the file position).
QV_PLATFORM_API BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target,
                                     DWORD access, BOOL inherit, DWORD options);
QV_END_EXTERN_C
