// Icons, cursors and images: creation, loading from module resources and files, drawing.
#pragma once
#include "gdi.h"
#include "resource.h"

#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#define IMAGE_ENHMETAFILE 3
// The zero value cannot be tested with a bitwise AND; it stands for the absence of LR_MONOCHROME.
// The other values are separate bits and may be combined.
#define LR_DEFAULTCOLOR 0x00000000
#define LR_MONOCHROME 0x00000001
#define LR_COLOR 0x00000002
#define LR_COPYRETURNORG 0x00000004
#define LR_COPYDELETEORG 0x00000008
#define LR_LOADFROMFILE 0x00000010
#define LR_LOADTRANSPARENT 0x00000020
#define LR_DEFAULTSIZE 0x00000040
#define LR_VGACOLOR 0x00000080
#define LR_LOADMAP3DCOLORS 0x00001000
#define LR_CREATEDIBSECTION 0x00002000
#define LR_COPYFROMRESOURCE 0x00004000
#define LR_SHARED 0x00008000

// DI_NORMAL is DI_MASK | DI_IMAGE (1 | 2 = 3), so a test for a full draw must compare both bits;
// flags & DI_NORMAL is also nonzero for a mask-only draw.
#define DI_MASK 0x0001
#define DI_IMAGE 0x0002
#define DI_NORMAL 0x0003
#define DI_COMPAT 0x0004
#define DI_DEFAULTSIZE 0x0008
#define DI_NOMIRROR 0x0010

// These are integers carried in a string pointer and must not be dereferenced. The numbers overlap
// with the IDC_ group: 32512 is both IDI_APPLICATION and IDC_ARROW, so the choice of LoadIconW or
// LoadCursorW decides which one is meant.
#define IDI_APPLICATION MAKEINTRESOURCEW(32512)
#define IDI_HAND MAKEINTRESOURCEW(32513)
#define IDI_QUESTION MAKEINTRESOURCEW(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCEW(32515)
#define IDI_ASTERISK MAKEINTRESOURCEW(32516)
#define IDI_WINLOGO MAKEINTRESOURCEW(32517)
#define IDI_SHIELD MAKEINTRESOURCEW(32518)
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_ERROR IDI_HAND
#define IDI_INFORMATION IDI_ASTERISK

#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_IBEAM MAKEINTRESOURCEW(32513)
#define IDC_WAIT MAKEINTRESOURCEW(32514)
#define IDC_CROSS MAKEINTRESOURCEW(32515)
#define IDC_UPARROW MAKEINTRESOURCEW(32516)
#define IDC_SIZENWSE MAKEINTRESOURCEW(32642)
#define IDC_SIZENESW MAKEINTRESOURCEW(32643)
#define IDC_SIZEWE MAKEINTRESOURCEW(32644)
#define IDC_SIZENS MAKEINTRESOURCEW(32645)
#define IDC_SIZEALL MAKEINTRESOURCEW(32646)
#define IDC_NO MAKEINTRESOURCEW(32648)
#define IDC_HAND MAKEINTRESOURCEW(32649)
#define IDC_APPSTARTING MAKEINTRESOURCEW(32650)
#define IDC_HELP MAKEINTRESOURCEW(32651)

// fIcon is TRUE for an icon and FALSE for a cursor, and the hotspot matters for cursors. Under the
// Win32 contract a monochrome image has a NULL hbmColor and a double-height hbmMask, with the AND
// half above the XOR half.
typedef struct _ICONINFO {
  BOOL fIcon;
  DWORD xHotspot;
  DWORD yHotspot;
  HBITMAP hbmMask;
  HBITMAP hbmColor;
} ICONINFO, *PICONINFO;

// The on-disk layout of .ico/.cur files (resource groups are in resource.h).
#pragma pack(push, 2)
typedef struct {
  WORD idReserved;
  WORD idType;
  WORD idCount;
} ICONDIR_HEADER;
// Entries follow the 6-byte header directly, so entry i starts at 6 + 16 * i (entry 2 at 38).
// Their DWORDs then fall off 4-byte boundaries, which the packing of 2 allows for. A width or
// height byte of 0 means 256, and in .cur files wPlanes and wBitCount hold the hotspot.
typedef struct {
  BYTE bWidth;
  BYTE bHeight;
  BYTE bColorCount;
  BYTE bReserved;
  WORD wPlanes;
  WORD wBitCount;
  DWORD dwBytesInRes;
  DWORD dwImageOffset;
} ICONDIRENTRY;
#pragma pack(pop)
static_assert(sizeof(ICONDIRENTRY) == 16);

QV_BEGIN_EXTERN_C
QV_PLATFORM_API HICON CreateIconIndirect(PICONINFO info);
QV_PLATFORM_API HICON CreateIcon(HINSTANCE instance, int width, int height, BYTE planes, BYTE bits_per_pixel,
                                 const BYTE *and_bits, const BYTE *xor_bits);
QV_PLATFORM_API HCURSOR CreateCursor(HINSTANCE instance, int hot_x, int hot_y, int width, int height,
                                     const void *and_bits, const void *xor_bits);
// By the Win32 contract the bitmaps returned in info are copies that the caller must delete, or
// each query leaks them.
QV_PLATFORM_API BOOL GetIconInfo(HICON icon, PICONINFO info);
QV_PLATFORM_API HICON CopyIcon(HICON icon);
QV_PLATFORM_API BOOL DestroyIcon(HICON icon);
QV_PLATFORM_API BOOL DestroyCursor(HCURSOR cursor);
QV_PLATFORM_API HICON CreateIconFromResource(PBYTE bits, DWORD size, BOOL icon, DWORD version);
QV_PLATFORM_API HICON CreateIconFromResourceEx(PBYTE bits, DWORD size, BOOL icon, DWORD version, int width,
                                               int height, UINT flags);
// Takes a whole group directory and returns the ID of the best-fitting image. The caller loads
// that resource and hands its bits to CreateIconFromResourceEx.
QV_PLATFORM_API int LookupIconIdFromDirectoryEx(PBYTE dir, BOOL icon, int width, int height, UINT flags);
// type decides which kind of handle comes back, and so which function must release it. With
// LR_LOADFROMFILE, name is a path instead of a resource name.
QV_PLATFORM_API HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int width, int height, UINT flags);
QV_PLATFORM_API HANDLE CopyImage(HANDLE image, UINT type, int width, int height, UINT flags);
QV_PLATFORM_API HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
QV_PLATFORM_API HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
QV_PLATFORM_API HCURSOR LoadCursorFromFileW(LPCWSTR file);
QV_PLATFORM_API HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name);
QV_PLATFORM_API BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT step,
                                HBRUSH flicker_free, UINT flags);
QV_PLATFORM_API BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
QV_END_EXTERN_C
