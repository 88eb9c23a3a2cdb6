// LoadStringW: strings from blocks of sixteen in RT_STRING resources.
#include <cstring>

#include <win32/error.h>
#include <win32/resource.h>

namespace {

// The string with an index inside a block; false when the block is too short.
bool StringInBlock(const uint8_t *block, DWORD size, UINT index, const char16_t **text, WORD *length) {
  DWORD pos = 0;
  for (UINT i = 0;; ++i) {
    WORD len;
    if (size - pos < 2) return false;
    std::memcpy(&len, block + pos, 2);
    pos += 2;
    if (DWORD{len} * 2 > size - pos) return false;
    if (i == index) {
      *text = reinterpret_cast<const char16_t *>(block + pos);
      *length = len;
      return true;
    }
    pos += DWORD{len} * 2;
  }
}

}  // namespace

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int size) {
  if (!buffer || size < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (size > 0) buffer[0] = 0;
  UINT blockId = (id >> 4) + 1;
  if (blockId > 0xFFFF) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(blockId), RT_STRING);
  if (!found) return 0;
  auto *block = static_cast<const uint8_t *>(LockResource(LoadResource(instance, found)));
  DWORD blockSize = SizeofResource(instance, found);
  const char16_t *text = nullptr;
  WORD length = 0;
  if (!block || !StringInBlock(block, blockSize, id & 15, &text, &length)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  if (size == 0) {
    // The read-only form: a pointer into the resource, not terminated.
    std::memcpy(buffer, &text, sizeof text);
    return length;
  }
  int copied = length < size ? length : size - 1;
  std::memcpy(buffer, text, static_cast<size_t>(copied) * 2);
  buffer[copied] = 0;
  return copied;
}
