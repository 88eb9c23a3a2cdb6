// A module resource read like a file.
#include "streams/resreader.h"

#include <cstring>

// Serves a module resource in place as a byte range: Load points at the locked resource without a
// copy, and Read and Seek keep the position between 0 and its size.
bool CResourceReader::Load(HMODULE module, const WCHAR *name, const WCHAR *type) {
  data = nullptr;
  size = position = 0;
  HRSRC resource = FindResourceW(module, name, type);
  if (!resource) return false;
  HGLOBAL loaded = LoadResource(module, resource);
  const void *bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) return false;
  data = static_cast<const BYTE *>(bytes);
  size = SizeofResource(module, resource);
  return true;
}

DWORD CResourceReader::Read(void *buffer, DWORD capacity) {
  if (!data || !buffer) return 0;
  // The subtraction cannot wrap, because position never passes size.
  DWORD n = size - position < capacity ? size - position : capacity;
  if (n) std::memcpy(buffer, data + position, n);
  position += n;
  return n;
}

DWORD CResourceReader::Seek(long long offset, int origin) {
  long long base = 0;
  if (origin == 1) base = position;
  else if (origin == 2) {
    base = size;
    // Offsets count backwards here: with size 100, an offset of 10 lands at 90.
    offset = -offset;
  }
  long long at = base + offset;
  if (at < 0) at = 0;
  if (at > static_cast<long long>(size)) at = size;
  position = static_cast<DWORD>(at);
  return position;
}
