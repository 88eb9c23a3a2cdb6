// Network resource enumeration: no network to browse, every call answers ERROR_NO_NETWORK.
#include <win32/winnetwk.h>

DWORD WNetOpenEnumW(DWORD, DWORD, DWORD, LPNETRESOURCEW, HANDLE *handle) {
  if (handle) *handle = nullptr;
  return ERROR_NO_NETWORK;
}

DWORD WNetEnumResourceW(HANDLE, LPDWORD count, LPVOID, LPDWORD) {
  if (count) *count = 0;
  return ERROR_NO_NETWORK;
}

DWORD WNetCloseEnum(HANDLE) { return ERROR_NO_NETWORK; }
