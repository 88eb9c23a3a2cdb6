// A module resource read like a file.
#include "streams/resreader.h"

#include <cstring>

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
  DWORD n = size - position < capacity ? size - position : capacity;
  if (n) std::memcpy(buffer, data + position, n);
  position += n;
  return n;
}
