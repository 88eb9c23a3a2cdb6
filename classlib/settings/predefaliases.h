// PredefinedAliases: the user's named term-source connections (module class identifier,
// connection text, alias name), kept in the profile as one byte string of records back to
// back: the class identifier (16 bytes), the connection text and the name (UTF-16LE, each
// ending with a zero character).
#pragma once
#include <vector>
#include <win32/com.h>

class PredefinedAliases {
 public:
  struct ALIAS {
    GUID clsid;
    size_t connection;  // positions in the text buffer
    size_t name;
  };

  // Empties the list, then appends every whole record of the bytes. Reading stops when
  // fewer than 16 bytes remain or at a record whose texts do not end within the bytes.
  void Read(const BYTE *bytes, size_t length);
  // The stored form of every alias; its length.
  size_t Write(std::vector<BYTE> &out);
  int Find(const WCHAR *name) const;
  int FindMatch(REFCLSID clsid, const WCHAR *connection) const;
  int Add(const WCHAR *name, REFCLSID clsid, const WCHAR *connection);
  // 0 when both already equal, else 1 with the new values.
  int Update(int position, REFCLSID clsid, const WCHAR *connection);
  void Remove(int position);
  // 0 for an invalid position.
  int Get(int position, GUID *clsid, const WCHAR **connection, const WCHAR **name) const;
  int Count() const { return static_cast<int>(aliases.size()); }
  int Changes() const { return changes; }

 private:
  size_t Append(const WCHAR *text);
  std::vector<ALIAS> aliases;
  std::vector<WCHAR> texts;
  int changes = 0;
};
