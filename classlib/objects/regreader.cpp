// CRegKeyReader: the values of one registry key read by type.
#include "objects/regreader.h"

#include <cstring>
#include <vector>
#include "automation/dispargs.h"
#include "objects/strings.h"

// Opens one registry key and reads its values as text or raw bytes. Open closes the key held
// before, then fills key, status and the size figures in info; GetText takes its first buffer size
// from those figures. Close puts all three back to the unopened state.
HRESULT CRegKeyReader::Open(HKEY root, const WCHAR *path) {
  Close();
  HKEY opened = nullptr;
  if (RegOpenKeyW(root, path, &opened) != ERROR_SUCCESS || !opened) {
    status = E_FAIL;
    return E_FAIL;
  }
  key = opened;
  status = S_OK;
  // Failing to get the figures does not fail Open: with zeros in info, GetText starts at 32 bytes
  // and grows from there.
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &info[0], &info[1], &info[2], &info[3], &info[4], &info[5],
                       &info[6], nullptr) != ERROR_SUCCESS) {
    for (DWORD &v : info) v = 0;
  }
  return S_OK;
}

void CRegKeyReader::Close() {
  if (key) RegCloseKey(key);
  key = nullptr;
  status = E_FAIL;
  for (DWORD &v : info) v = 0;
}

const WCHAR *CRegKeyReader::GetText(const WCHAR *name, String &out) {
  SetStringText(out, u"", 0);
  if (!key) return out.Text();
  // The room of the longest value and a margin; a value that grew since Open is read
  // again with the size the registry reports.
  DWORD size = info[5] + 32;
  std::vector<BYTE> data;
  DWORD type = 0;
  LSTATUS rc = ERROR_MORE_DATA;
  for (int tries = 0; tries < 3 && rc == ERROR_MORE_DATA; ++tries) {
    // The extra zero character lies beyond the size told to the registry. With a longest value of
    // 100 bytes the first try offers 132; if the value has since grown to 200, the next offers
    // 232.
    data.assign(size + sizeof(WCHAR), 0);
    DWORD got = size;
    rc = RegQueryValueExW(key, name, nullptr, &type, data.data(), &got);
    if (rc == ERROR_MORE_DATA) size = got + 32;
    else size = got;
  }
  if (rc != ERROR_SUCCESS) return out.Text();
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
    case REG_MULTI_SZ: {
      // Stored "abc" with its zero is 8 bytes, so n goes from 4 to 3. REG_MULTI_SZ keeps its zeros
      // because they separate its strings.
      int n = static_cast<int>(size / sizeof(WCHAR));
      const WCHAR *text = reinterpret_cast<const WCHAR *>(data.data());
      while (n > 0 && text[n - 1] == 0 && type != REG_MULTI_SZ) --n;  // the closing zero
      SetStringText(out, text, static_cast<UINT>(n));
      break;
    }
    case REG_DWORD: {
      DWORD number = 0;
      if (size >= sizeof number) std::memcpy(&number, data.data(), sizeof number);
      WCHAR text[16];
      // The number is printed as signed: 0xFFFFFFFF gives "-1".
      WcsFormat(text, 16, u"%i", static_cast<int>(number));
      SetStringText(out, text, static_cast<UINT>(StrLenW(text)));
      break;
    }
    default:
      break;
  }
  return out.Text();
}

const WCHAR *CRegKeyReader::GetText(const WCHAR *name) {
  String copy;
  // The name is copied first because it may point into value, which the other overload empties
  // before it reads the name.
  SetStringText(copy, name ? name : u"", static_cast<UINT>(StrLenW(name)));
  return GetText(copy.Text(), value);
}

DWORD CRegKeyReader::GetBinary(const WCHAR *name, void *buffer, DWORD size) {
  if (!key || !buffer) return 0;
  DWORD type = 0;
  DWORD got = size;
  // A value larger than the buffer fails the query and answers 0, not a shortened part.
  if (RegQueryValueExW(key, name, nullptr, &type, static_cast<BYTE *>(buffer), &got) != ERROR_SUCCESS) return 0;
  return type == REG_BINARY ? got : 0;
}
