// CResourceReader: a resource of a module read like a file, from the start to its end.
#pragma once
#include <win32/win32.h>

class CResourceReader {
 public:
  // Finds and locks the resource; false when the module has none of that name and type.
  bool Load(HMODULE module, const WCHAR *name, const WCHAR *type);
  DWORD Size() const { return size; }
  // Copies up to capacity bytes from the current position; the bytes copied.
  DWORD Read(void *buffer, DWORD capacity);
  // Origin 0 and 3 from the start, 1 from the current position, 2 back from the end; the
  // position is kept within 0 and the size. The new position.
  DWORD Seek(long long offset, int origin);

 private:
  const BYTE *data = nullptr;
  DWORD size = 0;
  DWORD position = 0;
};
