// Local memory blocks (LocalAlloc/LocalFree): what functions that hand out
// allocated results, such as CommandLineToArgvW, ask callers to free.
#pragma once
#include "types.h"

#define LMEM_FIXED 0x0000u
#define LMEM_MOVEABLE 0x0002u
#define LMEM_ZEROINIT 0x0040u
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)

QV_BEGIN_EXTERN_C
// Blocks never move: a moveable block's handle is its address, so LocalLock
// returns the handle itself.
QV_PLATFORM_API HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
QV_PLATFORM_API HLOCAL LocalReAlloc(HLOCAL memory, SIZE_T bytes, UINT flags);
// NULL on success, as Windows.
QV_PLATFORM_API HLOCAL LocalFree(HLOCAL memory);
QV_PLATFORM_API SIZE_T LocalSize(HLOCAL memory);
QV_PLATFORM_API LPVOID LocalLock(HLOCAL memory);
QV_PLATFORM_API BOOL LocalUnlock(HLOCAL memory);
QV_END_EXTERN_C
