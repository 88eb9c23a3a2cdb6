// Kernel objects: handles. (Files, waits and named objects add their own headers.)
#pragma once
#include "types.h"

// Standard and generic access rights, shared by files, keys and kernel objects.
#define DELETE 0x00010000L
#define READ_CONTROL 0x00020000L
#define WRITE_DAC 0x00040000L
#define WRITE_OWNER 0x00080000L
#define SYNCHRONIZE 0x00100000L
#define STANDARD_RIGHTS_READ READ_CONTROL
#define STANDARD_RIGHTS_WRITE READ_CONTROL
#define STANDARD_RIGHTS_EXECUTE READ_CONTROL
#define STANDARD_RIGHTS_REQUIRED 0x000F0000L
#define STANDARD_RIGHTS_ALL 0x001F0000L
#define GENERIC_READ 0x80000000L
#define GENERIC_WRITE 0x40000000L
#define GENERIC_EXECUTE 0x20000000L
#define GENERIC_ALL 0x10000000L
#define MAXIMUM_ALLOWED 0x02000000L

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
