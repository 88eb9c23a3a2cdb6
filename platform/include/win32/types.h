// Basic Windows types with their Windows sizes, handles, HRESULT codes, GUIDs and geometry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Platform functions are C functions with default visibility; everything else
// in the tree is built with hidden symbols.
#define QV_PLATFORM_API __attribute__((visibility("default")))
#ifdef __cplusplus
#define QV_EXTERN_C extern "C"
#define QV_BEGIN_EXTERN_C extern "C" {
#define QV_END_EXTERN_C }
#else
#define QV_EXTERN_C
#define QV_BEGIN_EXTERN_C
#define QV_END_EXTERN_C
#endif
#define WINAPI
#define WINAPIV
#define CALLBACK
#define APIENTRY
#define STDAPICALLTYPE
#define STDMETHODCALLTYPE
#define __stdcall
#define __cdecl

// ---- integers (our `long` is 64-bit: never used for Windows types) ----------
typedef int32_t BOOL;
typedef uint8_t BYTE;
typedef uint8_t BOOLEAN;
typedef uint16_t WORD;
// Built on a fixed-width type because unsigned long would take 8 bytes here; FILETIME, GUID-sized
// records and the size fields of the Win32 structures all count on 4.
typedef uint32_t DWORD;
// Signed and 32 bits wide, which HRESULT depends on: its top bit has to be the sign bit for the
// tests in SUCCEEDED and FAILED to work.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int32_t INT;
typedef uint32_t UINT;
typedef char CHAR;
typedef unsigned char UCHAR;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef int64_t LONG64;
typedef uint64_t ULONG64;
typedef uint64_t DWORD64;
typedef uint64_t DWORDLONG;
typedef int8_t INT8;
typedef uint8_t UINT8;
typedef int16_t INT16;
typedef uint16_t UINT16;
typedef int32_t INT32;
typedef uint32_t UINT32;
typedef int64_t INT64;
typedef uint64_t UINT64;
// A typedef and not a keyword, so "unsigned __int64" does not compile; ULONGLONG or UINT64 is the
// unsigned counterpart.
typedef int64_t __int64;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
// As wide as a pointer in spite of the DWORD in its name. LOWORD and its relatives cast through
// it, so they accept pointers and handles as well as integers.
typedef uintptr_t DWORD_PTR;
typedef size_t SIZE_T;
typedef intptr_t SSIZE_T;
typedef float FLOAT;
typedef double DOUBLE;
typedef UINT_PTR WPARAM;
// Message parameters and results are pointer-sized, so a structure's address fits in them. Storing
// one in a LONG or DWORD on the way cuts off the upper half in a 64-bit process.
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef LONG HRESULT;
typedef LONG SCODE;
typedef LONG LSTATUS;
typedef DWORD LCID;
typedef WORD LANGID;
typedef DWORD LCTYPE;
typedef WORD ATOM;
typedef DWORD COLORREF;
typedef DWORD ACCESS_MASK;
typedef ACCESS_MASK REGSAM;

typedef BOOL *PBOOL, *LPBOOL;
typedef BYTE *PBYTE, *LPBYTE;
typedef const BYTE *LPCBYTE;
typedef WORD *PWORD, *LPWORD;
typedef DWORD *PDWORD, *LPDWORD;
typedef LONG *PLONG, *LPLONG;
typedef ULONG *PULONG;
typedef INT *PINT, *LPINT;
typedef UINT *PUINT, *LPUINT;
typedef SIZE_T *PSIZE_T;
typedef ULONG_PTR *PULONG_PTR;
typedef DWORD_PTR *PDWORD_PTR;
typedef void VOID;
typedef void *PVOID, *LPVOID;
typedef const void *LPCVOID;
// void(*)() rather than Windows' INT_PTR(*)(): casting it to the real export type is
// the one function-pointer cast compilers accept without a warning.
typedef void (*FARPROC)();
typedef void (*PROC)();

// ---- text: all system text is UTF-16 ------------------------------------
typedef char16_t WCHAR;
// char16_t is a type of its own, distinct from wchar_t: literals for these pointers are written
// u"..." and not L"...", and the wcs* functions of the C library do not accept them.
typedef WCHAR *PWSTR, *LPWSTR, *PWCHAR;
typedef const WCHAR *PCWSTR, *LPCWSTR;
typedef CHAR *PSTR, *LPSTR;
typedef const CHAR *PCSTR, *LPCSTR;
typedef WCHAR TCHAR;
typedef LPWSTR LPTSTR;
typedef LPCWSTR LPCTSTR;
typedef WCHAR OLECHAR;
typedef OLECHAR *LPOLESTR;
typedef const OLECHAR *LPCOLESTR;
// To the compiler this is the same type as LPWSTR, so an ordinary string passes unnoticed where a
// BSTR is expected. A real BSTR has its length stored in front of the first character and comes
// from the SysAllocString family, which also frees it.
typedef OLECHAR *BSTR;
typedef BSTR *LPBSTR;
typedef short VARIANT_BOOL;
typedef unsigned short VARTYPE;
typedef double DATE;
typedef LONG DISPID;
typedef DISPID MEMBERID;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
// All 16 bits set, so the value is -1 and not 1. Comparing a VARIANT_BOOL with TRUE fails for it;
// compare with VARIANT_FALSE, or with this constant.
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)
#define MAX_PATH 260
#define INFINITE 0xFFFFFFFFu

// The first argument becomes the low byte: MAKEWORD(0x34, 0x12) is 0x1234. Each argument is masked
// to 8 bits first, so larger values lose their upper bits instead of spilling into the other half.
#define MAKEWORD(a, b) ((WORD)(((BYTE)((DWORD_PTR)(a) & 0xff)) | ((WORD)((BYTE)((DWORD_PTR)(b) & 0xff))) << 8))
// The low word comes first: MAKELONG(0x5678, 0x1234) is 0x12345678. The high half is widened to
// DWORD before the shift, because a promoted int would overflow for values from 0x8000 up.
#define MAKELONG(a, b) ((LONG)(((WORD)((DWORD_PTR)(a) & 0xffff)) | ((DWORD)((WORD)((DWORD_PTR)(b) & 0xffff))) << 16))
#define LOWORD(l) ((WORD)((DWORD_PTR)(l) & 0xffff))
// Yields bits 16 to 31 as an unsigned number, even from a 64-bit argument. A signed coordinate has
// to be cast back to SHORT: -5 travels as 0xFFFB and reads as 65531 without the cast.
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
#define LOBYTE(w) ((BYTE)((DWORD_PTR)(w) & 0xff))
#define HIBYTE(w) ((BYTE)((((DWORD_PTR)(w)) >> 8) & 0xff))
// The cast to DWORD stops sign extension when the value widens to 64 bits. MAKEWPARAM(0, 0x8000)
// gives 0x80000000; straight from the negative LONG it would have its upper 32 bits set as well.
// The two macros below rely on the same step.
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#define MAKELRESULT(l, h) ((LRESULT)(DWORD)MAKELONG(l, h))
// Carries a 16-bit number in a pointer. The result must not be read as text: whoever receives such
// a name tests it with IS_INTRESOURCE before following it.
#define MAKEINTRESOURCEW(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEW
// True when nothing is set above the low 16 bits, so 0xFFFF passes as a number and 0x10000 is
// taken for an address. A null pointer also counts as a number.
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)
#define MAKEINTATOM(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
#define UNREFERENCED_PARAMETER(p) (void)(p)
// Works on true arrays only. For a pointer, such as an array parameter, it divides the pointer
// size by the element size: a WCHAR pointer gives 8 / 2 = 4 in a 64-bit process, whatever it
// points to.
#define ARRAYSIZE(a) (sizeof(a) / sizeof((a)[0]))
#define _countof ARRAYSIZE

// ---- handles: distinct pointer types -------------------------------------
typedef void *HANDLE;
typedef HANDLE *PHANDLE, *LPHANDLE;
// Each name gets a pointer to its own dummy structure, so the compiler rejects an HDC where an
// HWND is wanted. The structure only makes the type distinct; a handle is not to be dereferenced.
#define DECLARE_HANDLE(name) \
  struct name##__ {          \
    int unused;              \
  };                         \
  typedef struct name##__ *name
DECLARE_HANDLE(HWND);
DECLARE_HANDLE(HINSTANCE);
DECLARE_HANDLE(HKEY);
DECLARE_HANDLE(HMENU);
DECLARE_HANDLE(HDC);
DECLARE_HANDLE(HICON);
DECLARE_HANDLE(HBRUSH);
DECLARE_HANDLE(HPEN);
DECLARE_HANDLE(HFONT);
DECLARE_HANDLE(HBITMAP);
DECLARE_HANDLE(HRGN);
DECLARE_HANDLE(HPALETTE);
DECLARE_HANDLE(HACCEL);
DECLARE_HANDLE(HRSRC);
DECLARE_HANDLE(HMONITOR);
DECLARE_HANDLE(HHOOK);
DECLARE_HANDLE(HKL);
DECLARE_HANDLE(HDWP);
DECLARE_HANDLE(HGLRC);
DECLARE_HANDLE(HTASK);
DECLARE_HANDLE(HMETAFILE);
DECLARE_HANDLE(HENHMETAFILE);
DECLARE_HANDLE(HWINEVENTHOOK);
// The same type as HINSTANCE, so the two mix without a cast and a function cannot be overloaded on
// them.
typedef HINSTANCE HMODULE;
typedef HICON HCURSOR;
// A void pointer, so pens, brushes, fonts and bitmaps convert to it silently. The way back needs a
// cast in C++, and the compiler cannot check that the cast names the right kind.
typedef HANDLE HGDIOBJ;
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;
typedef HANDLE HDROP;
typedef HKEY *PHKEY;
// Minus one and not null, so a plain null test takes it for a valid handle. CreateFile reports
// failure with this value while many other calls return null; check for the one the call uses.
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)

// ---- HRESULT ---------------------------------------------------------------
#define _HRESULT_TYPEDEF_(x) ((HRESULT)(x))
// Looks at the sign alone, so every nonnegative code is a success, S_FALSE included. Use it
// instead of comparing with S_OK unless the difference matters.
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#define IS_ERROR(hr) ((unsigned long)(hr) >> 31 == 1)
#define HRESULT_CODE(hr) ((hr) & 0xFFFF)
// The mask removes the copies of the sign bit that the right shift of a negative HRESULT brings
// in. For 0x80070005 the shift gives 0xFFFF8007 and the mask leaves 7, FACILITY_WIN32.
#define HRESULT_FACILITY(hr) (((hr) >> 16) & 0x1fff)
#define HRESULT_SEVERITY(hr) (((hr) >> 31) & 0x1)
#define SCODE_CODE(sc) ((sc) & 0xFFFF)
#define SEVERITY_SUCCESS 0
#define SEVERITY_ERROR 1
#define FACILITY_NULL 0
#define FACILITY_RPC 1
#define FACILITY_DISPATCH 2
#define FACILITY_STORAGE 3
#define FACILITY_ITF 4
#define FACILITY_WIN32 7
#define FACILITY_WINDOWS 8
#define FACILITY_CONTROL 10
// The operands are made unsigned so that a severity of 1 can be shifted into bit 31.
// MAKE_HRESULT(1, 4, 0x200) is 0x80040200. The code is not masked: anything above 0xFFFF runs into
// the facility bits.
#define MAKE_HRESULT(sev, fac, code) \
  ((HRESULT)(((uint32_t)(sev) << 31) | ((uint32_t)(fac) << 16) | ((uint32_t)(code))))
#define MAKE_SCODE(sev, fac, code) MAKE_HRESULT(sev, fac, code)
// Zero stays S_OK, and a value with the top bit set is taken for a finished HRESULT and passes
// unchanged, so converting twice does no harm. Other values keep their low 16 bits and gain
// facility 7 and the error bit: 5 becomes 0x80070005, which is E_ACCESSDENIED. Being constexpr, it
// can be used in case labels.
inline constexpr HRESULT HRESULT_FROM_WIN32(uint32_t x) {
  return (HRESULT)x <= 0 ? (HRESULT)x : (HRESULT)((x & 0x0000FFFFu) | (FACILITY_WIN32 << 16) | 0x80000000u);
}

#define S_OK _HRESULT_TYPEDEF_(0x00000000L)
// A success code that is not zero: SUCCEEDED accepts it, a comparison with S_OK does not, and code
// that tests an HRESULT as a truth value reads it the wrong way round.
#define S_FALSE _HRESULT_TYPEDEF_(0x00000001L)
#define NOERROR 0
// With a 64-bit long this literal is a positive number. The cast in _HRESULT_TYPEDEF_ turns it
// into the negative 32-bit value that functions return; without it a comparison with an HRESULT
// would not match.
#define E_UNEXPECTED _HRESULT_TYPEDEF_(0x8000FFFFL)
#define E_NOTIMPL _HRESULT_TYPEDEF_(0x80004001L)
#define E_NOINTERFACE _HRESULT_TYPEDEF_(0x80004002L)
#define E_POINTER _HRESULT_TYPEDEF_(0x80004003L)
#define E_ABORT _HRESULT_TYPEDEF_(0x80004004L)
#define E_FAIL _HRESULT_TYPEDEF_(0x80004005L)
#define E_PENDING _HRESULT_TYPEDEF_(0x8000000AL)
#define E_BOUNDS _HRESULT_TYPEDEF_(0x8000000BL)
#define E_ILLEGAL_METHOD_CALL _HRESULT_TYPEDEF_(0x8000000EL)
// From here to E_NOT_SET the codes are Win32 errors in HRESULT form, equal to what
// HRESULT_FROM_WIN32 makes of 5, 6, 14, 87, 122 and 1168.
#define E_ACCESSDENIED _HRESULT_TYPEDEF_(0x80070005L)
#define E_HANDLE _HRESULT_TYPEDEF_(0x80070006L)
#define E_OUTOFMEMORY _HRESULT_TYPEDEF_(0x8007000EL)
#define E_INVALIDARG _HRESULT_TYPEDEF_(0x80070057L)
#define E_NOT_SUFFICIENT_BUFFER _HRESULT_TYPEDEF_(0x8007007AL)
#define E_NOT_SET _HRESULT_TYPEDEF_(0x80070490L)

#define CLASS_E_NOAGGREGATION _HRESULT_TYPEDEF_(0x80040110L)
#define CLASS_E_CLASSNOTAVAILABLE _HRESULT_TYPEDEF_(0x80040111L)
#define CLASS_E_NOTLICENSED _HRESULT_TYPEDEF_(0x80040112L)
#define REGDB_E_READREGDB _HRESULT_TYPEDEF_(0x80040150L)
#define REGDB_E_WRITEREGDB _HRESULT_TYPEDEF_(0x80040151L)
#define REGDB_E_KEYMISSING _HRESULT_TYPEDEF_(0x80040152L)
#define REGDB_E_INVALIDVALUE _HRESULT_TYPEDEF_(0x80040153L)
#define REGDB_E_CLASSNOTREG _HRESULT_TYPEDEF_(0x80040154L)
#define REGDB_E_IIDNOTREG _HRESULT_TYPEDEF_(0x80040155L)
#define SELFREG_E_TYPELIB _HRESULT_TYPEDEF_(0x80040200L)
#define SELFREG_E_CLASS _HRESULT_TYPEDEF_(0x80040201L)
#define OLE_E_BLANK _HRESULT_TYPEDEF_(0x80040007L)
#define MK_E_UNAVAILABLE _HRESULT_TYPEDEF_(0x800401E3L)
#define MK_E_SYNTAX _HRESULT_TYPEDEF_(0x800401E4L)
#define CO_E_NOTINITIALIZED _HRESULT_TYPEDEF_(0x800401F0L)
#define CO_E_ALREADYINITIALIZED _HRESULT_TYPEDEF_(0x800401F1L)
#define CO_E_CLASSSTRING _HRESULT_TYPEDEF_(0x800401F3L)
#define CO_E_IIDSTRING _HRESULT_TYPEDEF_(0x800401F4L)
#define CO_E_APPNOTFOUND _HRESULT_TYPEDEF_(0x800401F5L)
#define CO_E_DLLNOTFOUND _HRESULT_TYPEDEF_(0x800401F8L)
#define CO_E_ERRORINDLL _HRESULT_TYPEDEF_(0x800401F9L)
#define CO_E_OBJNOTREG _HRESULT_TYPEDEF_(0x800401FBL)
#define CO_E_SERVER_EXEC_FAILURE _HRESULT_TYPEDEF_(0x80080005L)
#define RPC_E_CHANGED_MODE _HRESULT_TYPEDEF_(0x80010106L)
#define RPC_E_DISCONNECTED _HRESULT_TYPEDEF_(0x80010108L)
#define RPC_E_INVALID_OBJECT _HRESULT_TYPEDEF_(0x80010114L)
#define CO_E_OBJISREG _HRESULT_TYPEDEF_(0x800401FCL)
#define OLE_E_NOCONNECTION _HRESULT_TYPEDEF_(0x80040004L)
#define RPC_E_WRONG_THREAD _HRESULT_TYPEDEF_(0x8001010EL)

#define DISP_E_UNKNOWNINTERFACE _HRESULT_TYPEDEF_(0x80020001L)
#define DISP_E_MEMBERNOTFOUND _HRESULT_TYPEDEF_(0x80020003L)
#define DISP_E_PARAMNOTFOUND _HRESULT_TYPEDEF_(0x80020004L)
#define DISP_E_TYPEMISMATCH _HRESULT_TYPEDEF_(0x80020005L)
#define DISP_E_UNKNOWNNAME _HRESULT_TYPEDEF_(0x80020006L)
#define DISP_E_NONAMEDARGS _HRESULT_TYPEDEF_(0x80020007L)
#define DISP_E_BADVARTYPE _HRESULT_TYPEDEF_(0x80020008L)
#define DISP_E_EXCEPTION _HRESULT_TYPEDEF_(0x80020009L)
#define DISP_E_OVERFLOW _HRESULT_TYPEDEF_(0x8002000AL)
#define DISP_E_BADINDEX _HRESULT_TYPEDEF_(0x8002000BL)
#define DISP_E_UNKNOWNLCID _HRESULT_TYPEDEF_(0x8002000CL)
#define DISP_E_ARRAYISLOCKED _HRESULT_TYPEDEF_(0x8002000DL)
#define DISP_E_BADPARAMCOUNT _HRESULT_TYPEDEF_(0x8002000EL)
#define DISP_E_PARAMNOTOPTIONAL _HRESULT_TYPEDEF_(0x8002000FL)
#define DISP_E_BADCALLEE _HRESULT_TYPEDEF_(0x80020010L)
#define DISP_E_NOTACOLLECTION _HRESULT_TYPEDEF_(0x80020011L)
#define DISP_E_DIVBYZERO _HRESULT_TYPEDEF_(0x80020012L)
#define TYPE_E_LIBNOTREGISTERED _HRESULT_TYPEDEF_(0x8002801DL)
#define TYPE_E_ELEMENTNOTFOUND _HRESULT_TYPEDEF_(0x8002802BL)
#define TYPE_E_BUFFERTOOSMALL _HRESULT_TYPEDEF_(0x8002802CL)
#define TYPE_E_TYPEMISMATCH _HRESULT_TYPEDEF_(0x80028CA0L)
#define TYPE_E_OUTOFBOUNDS _HRESULT_TYPEDEF_(0x80028CA1L)
#define TYPE_E_CANTLOADLIBRARY _HRESULT_TYPEDEF_(0x80029C4AL)

// Storage errors have facility 3, so they differ from general codes with the same low word:
// STG_E_ACCESSDENIED is 0x80030005 and E_ACCESSDENIED 0x80070005. A caller that can meet both has
// to test for both.
#define STG_E_INVALIDFUNCTION _HRESULT_TYPEDEF_(0x80030001L)
#define STG_E_FILENOTFOUND _HRESULT_TYPEDEF_(0x80030002L)
#define STG_E_PATHNOTFOUND _HRESULT_TYPEDEF_(0x80030003L)
#define STG_E_TOOMANYOPENFILES _HRESULT_TYPEDEF_(0x80030004L)
#define STG_E_ACCESSDENIED _HRESULT_TYPEDEF_(0x80030005L)
#define STG_E_INVALIDHANDLE _HRESULT_TYPEDEF_(0x80030006L)
#define STG_E_INSUFFICIENTMEMORY _HRESULT_TYPEDEF_(0x80030008L)
#define STG_E_INVALIDPOINTER _HRESULT_TYPEDEF_(0x80030009L)
#define STG_E_NOMOREFILES _HRESULT_TYPEDEF_(0x80030012L)
#define STG_E_SEEKERROR _HRESULT_TYPEDEF_(0x80030019L)
#define STG_E_WRITEFAULT _HRESULT_TYPEDEF_(0x8003001DL)
#define STG_E_READFAULT _HRESULT_TYPEDEF_(0x8003001EL)
#define STG_E_SHAREVIOLATION _HRESULT_TYPEDEF_(0x80030020L)
#define STG_E_LOCKVIOLATION _HRESULT_TYPEDEF_(0x80030021L)
#define STG_E_FILEALREADYEXISTS _HRESULT_TYPEDEF_(0x80030050L)
#define STG_E_INVALIDPARAMETER _HRESULT_TYPEDEF_(0x80030057L)
#define STG_E_MEDIUMFULL _HRESULT_TYPEDEF_(0x80030070L)
#define STG_E_INVALIDFLAG _HRESULT_TYPEDEF_(0x800300FFL)
#define STG_E_REVERTED _HRESULT_TYPEDEF_(0x80030102L)
#define STG_E_CANTSAVE _HRESULT_TYPEDEF_(0x80030103L)

// ---- GUID -----------------------------------------------------------------
typedef struct _GUID {
  // The first three fields are integers in the machine's byte order. On a little-endian machine
  // their bytes in memory are therefore reversed against the printed form, while Data4 keeps its
  // order.
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
} GUID;
// 4 + 2 + 2 + 8 bytes leave no room for padding. IsEqualGUID needs that, because it compares raw
// memory and padding bytes could differ between equal values.
static_assert(sizeof(GUID) == 16);
// These names are aliases of one type, so the compiler does not notice an IID passed where a CLSID
// belongs.
typedef GUID IID;
typedef GUID CLSID;
typedef GUID FMTID;
typedef GUID *LPGUID, *LPIID, *LPCLSID;
typedef const GUID *LPCGUID;
typedef const GUID &REFGUID;
typedef const IID &REFIID;
typedef const CLSID &REFCLSID;
typedef const FMTID &REFFMTID;

inline bool IsEqualGUID(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
#define IsEqualIID IsEqualGUID
#define IsEqualCLSID IsEqualGUID
// Since IID, CLSID and FMTID are the same type, this operator and the next serve them too. Both go
// through IsEqualGUID, so there is one definition of equality to keep right.
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
inline bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }

// Defines a GUID constant in a header: one object per module, no separate definition file.
#define QV_DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
  inline constexpr GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}
#define DEFINE_GUID QV_DEFINE_GUID

QV_DEFINE_GUID(GUID_NULL, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
#define IID_NULL GUID_NULL
#define CLSID_NULL GUID_NULL

// ---- geometry and time ----------------------------------------------------
typedef struct tagPOINT {
  LONG x, y;
} POINT, *PPOINT, *LPPOINT;
// The 16-bit form of a point, as packed into message parameters. Its fields are signed, so
// positions left of or above the origin survive: 0xFFFB reads as -5.
typedef struct tagPOINTS {
  SHORT x, y;
} POINTS;
// By Win32 convention right and bottom lie just outside the rectangle, so the width is right -
// left with no 1 added.
typedef struct tagRECT {
  LONG left, top, right, bottom;
} RECT, *PRECT, *LPRECT;
typedef const RECT *LPCRECT;
typedef struct tagSIZE {
  LONG cx, cy;
} SIZE, *PSIZE, *LPSIZE;

// Two 4-byte halves, aligned for DWORD only. Copy them into a ULARGE_INTEGER for arithmetic
// instead of casting the address to a 64-bit pointer, which may be misaligned.
typedef struct _FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME, *PFILETIME, *LPFILETIME;
// The day of the week sits between month and day, which is easy to miss in a positional
// initializer: the fourth value is the day of the month.
typedef struct _SYSTEMTIME {
  WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
} SYSTEMTIME, *PSYSTEMTIME, *LPSYSTEMTIME;

// LowPart comes first, which matches QuadPart on little-endian machines. HighPart is signed and
// carries the sign: a QuadPart of -1 reads as LowPart 0xFFFFFFFF and HighPart -1. The unnamed
// structure and u overlay the same bytes.
typedef union _LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  };
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;
// The unsigned twin, for sizes and for joining FILETIME halves: HighPart 1 and LowPart 2 give a
// QuadPart of 4294967298.
typedef union _ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  };
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  ULONGLONG QuadPart;
} ULARGE_INTEGER, *PULARGE_INTEGER;
static_assert(sizeof(LARGE_INTEGER) == 8 && sizeof(ULARGE_INTEGER) == 8);

// nLength holds the structure's size, set by the caller. Use sizeof: with 8-byte pointers the
// padding makes it 24, more than the 16 bytes its fields add up to.
typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;
