// FormatMessageW: message texts of the system (Win32 errors and HRESULTs) and message
// strings with inserts.
#pragma once
#include <cstdarg>
#include "heap.h"
#include "langid.h"
#include "types.h"

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF

QV_BEGIN_EXTERN_C
// FORMAT_MESSAGE_ALLOCATE_BUFFER: `buffer` is really an LPWSTR* that receives a block
// to release with LocalFree. `args` is a va_list*, or with FORMAT_MESSAGE_ARGUMENT_ARRAY
// an array of DWORD_PTR values. Returns the length without the terminator, 0 on failure.
QV_PLATFORM_API DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD message_id, DWORD language_id, LPWSTR buffer,
                                     DWORD size, va_list *args);
QV_END_EXTERN_C
