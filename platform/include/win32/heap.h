// Local and global memory blocks (LocalAlloc, GlobalAlloc and friends): blocks with a
// size header; moveable blocks never move, so a handle is the block's address.
#pragma once
#include "types.h"

#define LMEM_FIXED 0x0000
#define LMEM_MOVEABLE 0x0002
#define LMEM_NOCOMPACT 0x0010
#define LMEM_NODISCARD 0x0020
#define LMEM_ZEROINIT 0x0040
#define LMEM_MODIFY 0x0080
#define LMEM_DISCARDABLE 0x0F00
#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#define NONZEROLHND LMEM_MOVEABLE
#define NONZEROLPTR LMEM_FIXED

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_NOCOMPACT 0x0010
#define GMEM_NODISCARD 0x0020
#define GMEM_ZEROINIT 0x0040
#define GMEM_MODIFY 0x0080
#define GMEM_DISCARDABLE 0x0100
#define GMEM_SHARE 0x2000
#define GMEM_DDESHARE 0x2000
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

QV_BEGIN_EXTERN_C
QV_PLATFORM_API HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
QV_PLATFORM_API HLOCAL LocalReAlloc(HLOCAL mem, SIZE_T bytes, UINT flags);
// NULL on success; the handle itself (ERROR_INVALID_HANDLE) when it is not a block.
QV_PLATFORM_API HLOCAL LocalFree(HLOCAL mem);
QV_PLATFORM_API SIZE_T LocalSize(HLOCAL mem);
QV_PLATFORM_API LPVOID LocalLock(HLOCAL mem);
QV_PLATFORM_API BOOL LocalUnlock(HLOCAL mem);
QV_PLATFORM_API HLOCAL LocalHandle(LPCVOID mem);

QV_PLATFORM_API HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
QV_PLATFORM_API HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags);
QV_PLATFORM_API HGLOBAL GlobalFree(HGLOBAL mem);
QV_PLATFORM_API SIZE_T GlobalSize(HGLOBAL mem);
QV_PLATFORM_API LPVOID GlobalLock(HGLOBAL mem);
QV_PLATFORM_API BOOL GlobalUnlock(HGLOBAL mem);
QV_PLATFORM_API HGLOBAL GlobalHandle(LPCVOID mem);
QV_END_EXTERN_C
