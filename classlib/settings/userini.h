// vUserIni: a module's user INI file, beside the module file (or in a sub-folder of its
// folder) with the module's name and the extension "ini".
#pragma once
#include <win32/win32.h>

class vUserIni {
 public:
  enum : DWORD { kInUse = 1 };
  virtual ~vUserIni() = default;
  // The INI path of the module file (its extension replaced by "ini"); a sub-folder name
  // (leading and trailing backslashes dropped) goes before the file name. Without a
  // module path no INI file is used.
  void SetModulePath(const WCHAR *modulePath, const WCHAR *subFolder = nullptr);
  // Uses the file at path: 1 when it exists, is no folder and holds at most 2 MiB; a
  // missing file fails unless create is set (then it is used once written). On 0 no INI
  // file is in use.
  int Open(const WCHAR *filePath, BOOL create);
  const WCHAR *Path() const { return path; }
  bool InUse() const { return (flags & kInUse) != 0; }

  // With an INI file: the value into the buffer (its length; 0 for an empty value); without
  // a buffer, the room the value needs (its length + 1, + 1 more without a key). Without an
  // INI file: the default cut to size - 1 into the buffer (its length; an empty buffer and
  // 0 without a default); with a buffer and size 0 the length of the text already in it.
  virtual DWORD GetString(const WCHAR *section, const WCHAR *key, const WCHAR *defaultText, WCHAR *buffer,
                          DWORD size);

 private:
  DWORD flags = 0;
  WCHAR path[516] = {};
};
