// Resources: finding and loading them in modules, string tables, version information,
// the binary layouts the resource compiler writes, and language ids.
#pragma once
// The resource compiler reads this header for its numeric constants only (it defines
// RC_INVOKED); declarations stay out of its way.
#ifndef RC_INVOKED
#include "types.h"
#endif

// ---- language ids (every LANG_*/SUBLANG_* constant and MAKELANGID & co) -------
#include "langid.h"

// ---- version information -----------------------------------------------------
#define VS_VERSION_INFO 1
#define VS_FFI_SIGNATURE 0xFEEF04BDL
#define VS_FFI_STRUCVERSION 0x00010000L
#define VS_FFI_FILEFLAGSMASK 0x0000003FL
#define VS_FF_DEBUG 0x00000001L
#define VS_FF_PRERELEASE 0x00000002L
#define VS_FF_PATCHED 0x00000004L
#define VS_FF_PRIVATEBUILD 0x00000008L
#define VS_FF_INFOINFERRED 0x00000010L
#define VS_FF_SPECIALBUILD 0x00000020L
#define VOS_UNKNOWN 0x00000000L
#define VOS_DOS 0x00010000L
#define VOS_NT 0x00040000L
#define VOS__WINDOWS32 0x00000004L
#define VOS_DOS_WINDOWS32 0x00010004L
#define VOS_NT_WINDOWS32 0x00040004L
#define VFT_UNKNOWN 0x00000000L
#define VFT_APP 0x00000001L
#define VFT_DLL 0x00000002L
#define VFT_DRV 0x00000003L
#define VFT_FONT 0x00000004L
#define VFT_VXD 0x00000005L
#define VFT_STATIC_LIB 0x00000007L
#define VFT2_UNKNOWN 0x00000000L

// ---- accelerator flags ------------------------------------------------------------
#define FVIRTKEY 0x01
#define FNOINVERT 0x02
#define FSHIFT 0x04
#define FCONTROL 0x08
#define FALT 0x10

#ifndef RC_INVOKED

// ---- resource types ----------------------------------------------------------
#define RT_CURSOR MAKEINTRESOURCEW(1)
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_FONTDIR MAKEINTRESOURCEW(7)
#define RT_FONT MAKEINTRESOURCEW(8)
#define RT_ACCELERATOR MAKEINTRESOURCEW(9)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_MESSAGETABLE MAKEINTRESOURCEW(11)
#define RT_GROUP_CURSOR MAKEINTRESOURCEW(12)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)
#define RT_VERSION MAKEINTRESOURCEW(16)
#define RT_DLGINCLUDE MAKEINTRESOURCEW(17)
#define RT_ANICURSOR MAKEINTRESOURCEW(21)
#define RT_ANIICON MAKEINTRESOURCEW(22)
#define RT_HTML MAKEINTRESOURCEW(23)
#define RT_MANIFEST MAKEINTRESOURCEW(24)
#define RT_DLGINIT MAKEINTRESOURCEW(240)
#define RT_TOOLBAR MAKEINTRESOURCEW(241)

// ---- binary layouts (as stored in resources; 2-byte packing as on Windows) -----
#pragma pack(push, 2)
typedef struct {
  DWORD style;
  DWORD dwExtendedStyle;
  WORD cdit;
  short x, y, cx, cy;
  // then: menu, class, title (sz_Or_Ord each), [WORD pointsize, WCHAR typeface[]]
} DLGTEMPLATE, *LPDLGTEMPLATE;
typedef const DLGTEMPLATE *LPCDLGTEMPLATE;
static_assert(sizeof(DLGTEMPLATE) == 18);

typedef struct {
  DWORD style;
  DWORD dwExtendedStyle;
  short x, y, cx, cy;
  WORD id;
  // then: class, title (sz_Or_Ord each), WORD creation-data size, data
} DLGITEMTEMPLATE, *LPDLGITEMTEMPLATE;
static_assert(sizeof(DLGITEMTEMPLATE) == 18);
// The names the wide-character signatures use for the same records.
typedef DLGTEMPLATE *LPDLGTEMPLATEW;
typedef const DLGTEMPLATE *LPCDLGTEMPLATEW;
typedef DLGITEMTEMPLATE *PDLGITEMTEMPLATEW, *LPDLGITEMTEMPLATEW;

// The fixed head of an extended dialog template (dlgVer 1, signature 0xFFFF).
typedef struct {
  WORD dlgVer;
  WORD signature;
  DWORD helpID;
  DWORD exStyle;
  DWORD style;
  WORD cDlgItems;
  short x, y, cx, cy;
  // then: menu, class, title; with DS_SETFONT: WORD pointsize, WORD weight,
  // BYTE italic, BYTE charset, WCHAR typeface[]
} DLGTEMPLATEEX;
static_assert(sizeof(DLGTEMPLATEEX) == 26);

// The fixed head of an extended dialog item (each item starts on a DWORD boundary).
typedef struct {
  DWORD helpID;
  DWORD exStyle;
  DWORD style;
  short x, y, cx, cy;
  DWORD id;
  // then: class, title (sz_Or_Ord each), WORD extra-data size, data
} DLGITEMTEMPLATEEX;
static_assert(sizeof(DLGITEMTEMPLATEEX) == 24);

typedef struct {
  WORD versionNumber;
  WORD offset;
} MENUITEMTEMPLATEHEADER;
typedef struct {
  WORD mtOption;
  WORD mtID;  // absent for MF_POPUP items
  WCHAR mtString[1];
} MENUITEMTEMPLATE;
typedef void MENUTEMPLATEW, *LPMENUTEMPLATEW;

typedef struct {
  WORD wVersion;
  WORD wOffset;
  DWORD dwHelpId;
} MENUEX_TEMPLATE_HEADER;
typedef struct {
  DWORD dwType;
  DWORD dwState;
  DWORD dwID;
  WORD wFlags;  // 0x01 popup (a DWORD help id follows the text), 0x80 last item
  WCHAR szText[1];
} MENUEX_TEMPLATE_ITEM;

// An accelerator as the table functions hand it out, and as stored in resources.
typedef struct tagACCEL {
  BYTE fVirt;
  WORD key;
  WORD cmd;
} ACCEL, *LPACCEL;
typedef struct {
  WORD fFlags;  // F* flags, 0x80 on the last entry
  WORD wAnsi;
  WORD wId;
  WORD padding;
} ACCELTABLEENTRY;
static_assert(sizeof(ACCELTABLEENTRY) == 8);

typedef struct {
  BYTE bWidth;
  BYTE bHeight;
  BYTE bColorCount;
  BYTE bReserved;
  WORD wPlanes;
  WORD wBitCount;
  DWORD dwBytesInRes;
  WORD nId;  // RT_ICON id of the image
} GRPICONDIRENTRY;
static_assert(sizeof(GRPICONDIRENTRY) == 14);
typedef struct {
  WORD idReserved;
  WORD idType;  // 1 icons, 2 cursors
  WORD idCount;
  GRPICONDIRENTRY idEntries[1];
} GRPICONDIR;

// RT_GROUP_CURSOR entries; each RT_CURSOR image starts with WORD xHotspot, yHotspot.
typedef struct {
  WORD wWidth;
  WORD wHeight;  // twice the image height for DIB images (XOR and AND masks)
  WORD wPlanes;
  WORD wBitCount;
  DWORD dwBytesInRes;
  WORD nId;
} GRPCURSORDIRENTRY;
static_assert(sizeof(GRPCURSORDIRENTRY) == 14);
#pragma pack(pop)

typedef struct tagVS_FIXEDFILEINFO {
  DWORD dwSignature;
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
} VS_FIXEDFILEINFO;
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

typedef BOOL(CALLBACK *ENUMRESTYPEPROCW)(HMODULE module, LPWSTR type, LONG_PTR param);
typedef BOOL(CALLBACK *ENUMRESNAMEPROCW)(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param);
typedef BOOL(CALLBACK *ENUMRESLANGPROCW)(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language,
                                         LONG_PTR param);

QV_BEGIN_EXTERN_C
// A null module is the program. Names and types are MAKEINTRESOURCEW numbers or
// strings; "#123" means 123, other strings compare without case.
// FindResourceW looks for the neutral language and falls back as FindResourceExW does:
// the language asked for, its primary language with SUBLANG_NEUTRAL, LANG_NEUTRAL, the
// thread's UI language, that language's primary language with SUBLANG_DEFAULT,
// English (US), then the first language present.
QV_PLATFORM_API HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
QV_PLATFORM_API HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language);
// The resource's bytes, read-only, valid while the module stays loaded.
QV_PLATFORM_API HGLOBAL LoadResource(HMODULE module, HRSRC resource);
QV_PLATFORM_API LPVOID LockResource(HGLOBAL data);
QV_PLATFORM_API DWORD SizeofResource(HMODULE module, HRSRC resource);
QV_PLATFORM_API BOOL FreeResource(HGLOBAL data);  // nothing to free: TRUE
// Callbacks get string names as terminated copies valid during the call. A callback
// returning FALSE stops the walk: FALSE with ERROR_RESOURCE_ENUM_USER_STOP.
QV_PLATFORM_API BOOL EnumResourceTypesW(HMODULE module, ENUMRESTYPEPROCW proc, LONG_PTR param);
QV_PLATFORM_API BOOL EnumResourceNamesW(HMODULE module, LPCWSTR type, ENUMRESNAMEPROCW proc, LONG_PTR param);
QV_PLATFORM_API BOOL EnumResourceLanguagesW(HMODULE module, LPCWSTR type, LPCWSTR name, ENUMRESLANGPROCW proc,
                                           LONG_PTR param);
// Copies at most size-1 units and terminates; returns the units copied, 0 for a
// missing or empty string. With size 0, *(LPCWSTR*)buffer receives a read-only
// pointer to the string in the resource (not terminated) and the result is its length.
QV_PLATFORM_API int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int size);

// Version information of a module file, read from the file without loading it.
QV_PLATFORM_API DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, LPDWORD handle);
QV_PLATFORM_API BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD handle, DWORD size, LPVOID data);
// "\\" gives the VS_FIXEDFILEINFO, "\\VarFileInfo\\Translation" the DWORD language and
// code-page pairs (length in bytes), "\\StringFileInfo\\040904b0\\Key" the string
// (length in characters, terminator included). Keys compare without case.
QV_PLATFORM_API BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID *buffer, PUINT length);

// The language resources fall back to (see FindResourceExW). Without a language set
// for the thread, it follows $LANGUAGE / $LC_ALL / $LC_MESSAGES / $LANG, else English (US).
QV_PLATFORM_API LANGID GetThreadUILanguage(void);
QV_PLATFORM_API LANGID SetThreadUILanguage(LANGID language);
QV_END_EXTERN_C

#endif  // RC_INVOKED
