// File mappings: memory shared between processes by name, or a file's contents as
// memory.
#pragma once
#include "types.h"

#ifndef PAGE_READONLY
#define PAGE_NOACCESS 0x01u
#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u
#define PAGE_WRITECOPY 0x08u
#define PAGE_EXECUTE 0x10u
#define PAGE_EXECUTE_READ 0x20u
#define PAGE_EXECUTE_READWRITE 0x40u
#define PAGE_EXECUTE_WRITECOPY 0x80u
#endif
#define SEC_IMAGE 0x01000000u
#define SEC_RESERVE 0x04000000u
#define SEC_COMMIT 0x08000000u
#define SEC_NOCACHE 0x10000000u

#define FILE_MAP_COPY 0x0001u
#define FILE_MAP_WRITE 0x0002u
#define FILE_MAP_READ 0x0004u
#define FILE_MAP_EXECUTE 0x0020u
#define FILE_MAP_ALL_ACCESS 0x000F001Fu

QV_BEGIN_EXTERN_C

// file: a file handle (CreateFileW), or INVALID_HANDLE_VALUE for memory backed by no
// file (then the size must be given). A size of 0 takes the file's size; a larger
// size grows a file opened for writing. A name shares the mapping with the user's
// other processes (see CreateEventW for names); a found one is returned as it is,
// with ERROR_ALREADY_EXISTS.
QV_PLATFORM_API HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES attributes, DWORD protect,
                                          DWORD maximumSizeHigh, DWORD maximumSizeLow, LPCWSTR name);
QV_PLATFORM_API HANDLE OpenFileMappingW(DWORD access, BOOL inheritHandle, LPCWSTR name);
// The offset must be a multiple of 64 KiB (ERROR_MAPPED_ALIGNMENT); 0 bytes maps to
// the end. A view keeps its mapping alive after the handle is closed.
QV_PLATFORM_API LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow,
                                     SIZE_T bytes);
QV_PLATFORM_API LPVOID MapViewOfFileEx(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow,
                                       SIZE_T bytes, LPVOID baseAddress);
QV_PLATFORM_API BOOL UnmapViewOfFile(LPCVOID baseAddress);
// 0 bytes: to the end of the view.
QV_PLATFORM_API BOOL FlushViewOfFile(LPCVOID baseAddress, SIZE_T bytes);

QV_END_EXTERN_C
