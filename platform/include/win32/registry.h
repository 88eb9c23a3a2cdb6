// The registry: a per-user store of keys and typed values (see docs/platform.md).
#pragma once
#include "types.h"
#include "error.h"
#include "kernel.h"

// Declares the constants and entry points for opening keys, reading, writing and enumerating typed
// values, and deleting keys. Work starts from one of the four root handles or a key opened below
// it; create and open calls hand back an HKEY through their result argument, and that handle goes
// into the later calls and finally to RegCloseKey. Each function reports its outcome as an
// LSTATUS, where zero means success, so testing it like a BOOL reads backwards.
#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#define HKEY_USERS ((HKEY)(ULONG_PTR)((LONG)0x80000003))


// The access rights are bits. KEY_READ is 0x20000 plus query (0x1), enumerate (0x8) and notify
// (0x10); KEY_WRITE is 0x20000 plus set (0x2) and create (0x4). KEY_ALL_ACCESS holds the six
// rights up to 0x20 but neither WOW64 bit.
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_EXECUTE 0x20019
#define KEY_ALL_ACCESS 0xF003F

#define REG_OPTION_NON_VOLATILE 0x0
#define REG_OPTION_VOLATILE 0x1
#define REG_OPTION_CREATE_LINK 0x2
#define REG_OPTION_BACKUP_RESTORE 0x4
#define REG_OPTION_OPEN_LINK 0x8
// These two come back through the disposition argument of RegCreateKeyExW and share numbers with
// the options above, which go in.
#define REG_CREATED_NEW_KEY 0x1
#define REG_OPENED_EXISTING_KEY 0x2

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
// Both names have the value 4, so a switch may list only one of them.
#define REG_DWORD 4
#define REG_DWORD_LITTLE_ENDIAN 4
#define REG_DWORD_BIG_ENDIAN 5
#define REG_LINK 6
#define REG_MULTI_SZ 7
#define REG_RESOURCE_LIST 8
#define REG_QWORD 11
#define REG_QWORD_LITTLE_ENDIAN 11

// These are mask bits, not the REG_* numbers, and no shift converts them all: REG_DWORD (4)
// matches 1 << 4, but REG_MULTI_SZ (7) is 0x20 and REG_QWORD (11) is 0x40.
#define RRF_RT_REG_NONE 0x00000001
#define RRF_RT_REG_SZ 0x00000002
#define RRF_RT_REG_EXPAND_SZ 0x00000004
#define RRF_RT_REG_BINARY 0x00000008
#define RRF_RT_REG_DWORD 0x00000010
#define RRF_RT_REG_MULTI_SZ 0x00000020
#define RRF_RT_REG_QWORD 0x00000040
#define RRF_RT_DWORD (RRF_RT_REG_BINARY | RRF_RT_REG_DWORD)
#define RRF_RT_QWORD (RRF_RT_REG_BINARY | RRF_RT_REG_QWORD)
#define RRF_RT_ANY 0x0000FFFF
// The low 16 bits of the flags are the type mask, so the KEY_WOW64_* values (0x100, 0x200) cannot
// stand in for these.
#define RRF_SUBKEY_WOW6464KEY 0x00010000
#define RRF_SUBKEY_WOW6432KEY 0x00020000
#define RRF_NOEXPAND 0x10000000
#define RRF_ZEROONFAILURE 0x20000000


QV_BEGIN_EXTERN_C
QV_PLATFORM_API LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR className, DWORD options,
                                        REGSAM sam, const SECURITY_ATTRIBUTES *security, PHKEY result,
                                        LPDWORD disposition);
// Has no disposition argument, so a caller who must know whether the key was new needs
// RegCreateKeyExW.
QV_PLATFORM_API LSTATUS RegCreateKeyW(HKEY key, LPCWSTR subKey, PHKEY result);
QV_PLATFORM_API LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM sam, PHKEY result);
QV_PLATFORM_API LSTATUS RegOpenKeyW(HKEY key, LPCWSTR subKey, PHKEY result);
QV_PLATFORM_API LSTATUS RegCloseKey(HKEY key);
QV_PLATFORM_API LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE *data,
                                       DWORD cbData);
QV_PLATFORM_API LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                         LPDWORD cbData);
QV_PLATFORM_API LSTATUS RegGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR valueName, DWORD flags, LPDWORD type,
                                     PVOID data, LPDWORD cbData);
QV_PLATFORM_API LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD cchName, LPDWORD reserved,
                                      LPWSTR className, LPDWORD cchClass, PFILETIME lastWrite);
QV_PLATFORM_API LSTATUS RegEnumKeyW(HKEY key, DWORD index, LPWSTR name, DWORD cchName);
// The two lengths use different units: cchValueName counts characters, cbData bytes.
QV_PLATFORM_API LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD cchValueName,
                                      LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD cbData);
QV_PLATFORM_API LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR className, LPDWORD cchClass, LPDWORD reserved,
                                         LPDWORD subKeys, LPDWORD maxSubKeyLen, LPDWORD maxClassLen, LPDWORD values,
                                         LPDWORD maxValueNameLen, LPDWORD maxValueLen, LPDWORD securityDescriptor,
                                         PFILETIME lastWrite);
QV_PLATFORM_API LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey);
QV_PLATFORM_API LSTATUS RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM sam, DWORD reserved);
QV_PLATFORM_API LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName);
QV_PLATFORM_API LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey);
QV_PLATFORM_API LSTATUS RegFlushKey(HKEY key);
QV_END_EXTERN_C
