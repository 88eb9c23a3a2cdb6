// CRegKeyReader: the values of one registry key read by type.
#pragma once
#include <win32/registry.h>
#include "objects/arr.h"

class CRegKeyReader {
 public:
  CRegKeyReader() = default;
  CRegKeyReader(const CRegKeyReader &) = delete;
  CRegKeyReader &operator=(const CRegKeyReader &) = delete;
  ~CRegKeyReader() { Close(); }

  // S_OK, or E_FAIL when the key cannot be opened (no key is open then).
  HRESULT Open(HKEY root, const WCHAR *path);
  void Close();

  // The value as text: text types as they are (not expanded), a DWORD in decimal, any
  // other type, a missing value or no open key the empty text. Answers out's text.
  const WCHAR *GetText(const WCHAR *name, String &out);
  // The same into the reader's own text (valid until the next call).
  const WCHAR *GetText(const WCHAR *name);
  // The bytes of a REG_BINARY value (at most size); 0 for anything else.
  DWORD GetBinary(const WCHAR *name, void *buffer, DWORD size);

  HRESULT Status() const { return status; }
  HKEY Key() const { return key; }
  DWORD SubKeyCount() const { return info[0]; }
  DWORD ValueCount() const { return info[3]; }
  DWORD LongestValueData() const { return info[5]; }

 private:
  HRESULT status = E_FAIL;
  HKEY key = nullptr;
  String value;
  // Subkeys, longest subkey name, longest class, values, longest value name, longest
  // value data, security descriptor size.
  DWORD info[7] = {};
};
