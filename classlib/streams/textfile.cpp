// Whole text files read into one wide text, and texts cut into lines.
#include "streams/textfile.h"

#include <win32/file.h>
#include <win32/nls.h>
#include "objects/strings.h"

namespace {
// Closes the handle on every path.
struct CFileHandle {
  HANDLE h;
  ~CFileHandle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

}  // namespace

void DecodeText(const BYTE *bytes, size_t n, String &text) {
  if (n >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    size_t units = (n - 2) / 2;
    text.SetSize(static_cast<UINT>(units + 1));
    WCHAR *to = text.Items();
    for (size_t i = 0; i < units; ++i) to[i] = static_cast<WCHAR>(bytes[2 + 2 * i] | (bytes[3 + 2 * i] << 8));
    to[units] = 0;
    return;
  }
  if (n >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    size_t units = (n - 2) / 2;
    text.SetSize(static_cast<UINT>(units + 1));
    WCHAR *to = text.Items();
    for (size_t i = 0; i < units; ++i) to[i] = static_cast<WCHAR>((bytes[2 + 2 * i] << 8) | bytes[3 + 2 * i]);
    to[units] = 0;
    return;
  }
  size_t skip = IsUtf8Bom(bytes, n) ? 3 : 0;
  const char *from = reinterpret_cast<const char *>(bytes + skip);
  int length = static_cast<int>(n - skip);
  UINT codePage = CP_UTF8;
  DWORD flags = MB_ERR_INVALID_CHARS;
  int units = length ? MultiByteToWideChar(codePage, flags, from, length, nullptr, 0) : 0;
  if (length && units <= 0) {
    codePage = CP_ACP;
    flags = 0;
    units = MultiByteToWideChar(codePage, flags, from, length, nullptr, 0);
    if (units < 0) units = 0;
  }
  text.SetSize(static_cast<UINT>(units + 1));
  if (units) MultiByteToWideChar(codePage, flags, from, length, text.Items(), units);
  text[static_cast<UINT>(units)] = 0;
}

int ReadFileBytes(const WCHAR *path, DWORD share, tArr<BYTE> &bytes, size_t *size) {
  *size = 0;
  if (!path || !*path) return 0;
  CFileHandle file{CreateFileW(path, GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (file.h == INVALID_HANDLE_VALUE) return 0;
  LARGE_INTEGER length{};
  if (!GetFileSizeEx(file.h, &length) || length.QuadPart < 0 || length.QuadPart > 0x7FFFFFF0) return 0;
  DWORD n = static_cast<DWORD>(length.QuadPart);
  bytes.SetSize(n + 1);
  DWORD read = 0;
  if (n && (!ReadFile(file.h, bytes.Items(), n, &read, nullptr) || read != n)) return 0;
  *size = n;
  return 1;
}

int ReadTextFile(String &text, const WCHAR *path) {
  tArr<BYTE> bytes;
  size_t n = 0;
  if (!ReadFileBytes(path, FILE_SHARE_READ | FILE_SHARE_WRITE, bytes, &n)) return 0;
  DecodeText(bytes.Items(), n, text);
  return 1;
}

UINT LineBreakAt(const WCHAR *text, UINT at, UINT length, void *) {
  if (text[at] == '\r') return at + 1 < length && text[at + 1] == '\n' ? 2 : 1;
  return text[at] == '\n' ? 1 : 0;
}

UINT SplitTextLines(WCHAR *text, UINT length, tArr<WCHAR *> &lines, PFN_LINE_SEPARATOR separator, void *user) {
  lines.RemoveAll();
  if (!text) return 0;
  UINT start = 0;
  for (UINT i = 0; i < length;) {
    UINT n = separator(text, i, length, user);
    if (!n) {
      ++i;
      continue;
    }
    text[i] = 0;
    lines.Add(text + start);
    i += n;
    start = i;
  }
  lines.Add(text + start);
  return lines.Count();
}
