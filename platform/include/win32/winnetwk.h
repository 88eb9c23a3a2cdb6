// Network resource enumeration. There is no network neighbourhood to browse here: opening an
// enumeration answers ERROR_NO_NETWORK, and callers go on without one (a user types the name).
#pragma once
#include "types.h"

#define RESOURCE_CONNECTED 0x00000001
#define RESOURCE_GLOBALNET 0x00000002
#define RESOURCE_REMEMBERED 0x00000003
#define RESOURCE_CONTEXT 0x00000005
#define RESOURCETYPE_ANY 0x00000000
#define RESOURCETYPE_DISK 0x00000001
#define RESOURCEUSAGE_CONTAINER 0x00000002
#define ERROR_NO_NETWORK 1222L

typedef struct _NETRESOURCEW {
  DWORD dwScope;
  DWORD dwType;
  DWORD dwDisplayType;
  DWORD dwUsage;
  LPWSTR lpLocalName;
  LPWSTR lpRemoteName;
  LPWSTR lpComment;
  LPWSTR lpProvider;
} NETRESOURCEW, *LPNETRESOURCEW;

QV_BEGIN_EXTERN_C

// ERROR_NO_NETWORK; the handle is set to null.
QV_PLATFORM_API DWORD WNetOpenEnumW(DWORD scope, DWORD type, DWORD usage, LPNETRESOURCEW container, HANDLE *handle);
// ERROR_NO_NETWORK (no entries: the count is set to 0).
QV_PLATFORM_API DWORD WNetEnumResourceW(HANDLE handle, LPDWORD count, LPVOID buffer, LPDWORD size);
QV_PLATFORM_API DWORD WNetCloseEnum(HANDLE handle);

QV_END_EXTERN_C
