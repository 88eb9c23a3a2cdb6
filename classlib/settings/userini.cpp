// The user INI file of a module.
#include "settings/userini.h"

#include <vector>
#include "objects/strings.h"

// The in-use flag is cleared first and set again only when the whole path fits, so each early
// return leaves an empty path and no INI file in use. With modulePath "C:\App\tool.dll" and
// subFolder "\cfg\" the result is "C:\App\cfg/tool.ini".
void vUserIni::SetModulePath(const WCHAR *modulePath, const WCHAR *subFolder) {
  flags &= ~DWORD(kInUse);
  path[0] = 0;
  const DWORD n = static_cast<DWORD>(StrLenW(modulePath));
  if (!n) return;
  DWORD name = 0, dot = n;
  for (DWORD i = 0; i < n; ++i) {
    if (modulePath[i] == u'/' || modulePath[i] == u'\\') {
      name = i + 1;
      // A separator resets the end of the name, so a dot in a folder name is not taken for the
      // extension: "a.b/tool" gives "a.b/tool.ini".
      dot = n;
    } else if (modulePath[i] == u'.') {
      dot = i;
    }
  }
  std::vector<WCHAR> out(modulePath, modulePath + name);
  const DWORD sn = static_cast<DWORD>(StrLenW(subFolder));
  DWORD from = 0, to = sn;
  while (from < to && subFolder[from] == u'\\') ++from;
  while (to > from && subFolder[to - 1] == u'\\') --to;
  if (to > from) {
    out.insert(out.end(), subFolder + from, subFolder + to);
    out.push_back(u'/');
  }
  out.insert(out.end(), modulePath + name, modulePath + dot);
  for (const WCHAR *e = u".ini"; *e; ++e) out.push_back(*e);
  if (out.size() >= sizeof path / sizeof path[0]) return;
  for (size_t i = 0; i < out.size(); ++i) path[i] = out[i];
  path[out.size()] = 0;
  flags |= kInUse;
}

int vUserIni::Open(const WCHAR *filePath, BOOL create) {
  flags &= ~DWORD(kInUse);
  path[0] = 0;
  const DWORD n = static_cast<DWORD>(StrLenW(filePath));
  // One element is kept for the closing zero, so 515 characters are the longest path taken.
  if (!n || n >= sizeof path / sizeof path[0]) return 0;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (GetFileAttributesExW(filePath, GetFileExInfoStandard, &data)) {
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return 0;
    const unsigned long long size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    // A file of exactly 0x200000 bytes is still accepted.
    if (size > 0x200000) return 0;
  } else if (!create) {
    return 0;
  }
  // The bound includes n, which copies the closing zero too.
  for (DWORD i = 0; i <= n; ++i) path[i] = filePath[i];
  flags |= kInUse;
  return 1;
}

DWORD vUserIni::GetString(const WCHAR *section, const WCHAR *key, const WCHAR *defaultText, WCHAR *buffer,
                          DWORD size) {
  if (InUse()) {
    if (buffer) {
      if (!size) return 0;
      return GetPrivateProfileStringW(section, key, defaultText ? defaultText : u"", buffer, size, path);
    }
    // The room the value needs, measured with a buffer that grows by 256 characters.
    std::vector<WCHAR> room(256);
    for (;;) {
      DWORD got = GetPrivateProfileStringW(section, key, defaultText ? defaultText : u"", room.data(),
                                           static_cast<DWORD>(room.size()), path);
      // The API answers size - 1 for a cut value and size - 2 for a cut list of names (null key),
      // so a count that reaches this mark may be cut and is read again. A value of 300 characters
      // yields 255 in the first round, then 300 with room for 512, and 301 is returned.
      const DWORD full = key ? static_cast<DWORD>(room.size()) - 1 : static_cast<DWORD>(room.size()) - 2;
      // The second test ends the growth once the room has passed 2^24 characters.
      if (got < full || room.size() > (1u << 24)) return got ? got + (key ? 1 : 2) : 0;
      room.resize(room.size() + 256);
    }
  }
  if (buffer && size) {
    const DWORD n = static_cast<DWORD>(StrLenW(defaultText));
    // size is at least 1 here, so size - 1 cannot wrap; with size 1 only the closing zero is
    // written.
    const DWORD copied = n < size - 1 ? n : size - 1;
    for (DWORD i = 0; i < copied; ++i) buffer[i] = defaultText[i];
    buffer[copied] = 0;
    return copied;
  }
  if (buffer) return static_cast<DWORD>(StrLenW(buffer));
  return 0;
}
