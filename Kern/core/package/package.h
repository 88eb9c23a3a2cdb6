// Project packages: one file that carries a project file and every file its components
// need. CProjectPackage writes, reads and unpacks the container; CompressStore and
// DecompressStore run bzip2 over the class library's stores.
//
// File layout (all integers unsigned 32-bit little-endian):
//   header, 40 bytes: "QV40", 1, block size, 16 zero bytes, 1, method (0 stored, 2 bzip2), n
//   directory: n entries of 12 bytes (name offset, data offset, data size)
//   names: n UTF-16LE strings, each with its closing zero, back to back
//   data: the entries' data back to back from the block size on
#pragma once
#include <string>
#include <vector>
#include "objects/strpool.h"
#include "streams/jamprogress.h"
#include "streams/lightstream.h"

// Compresses the rest of source into one bzip2 stream (block size 9, work factor 30) on
// destination, in pieces of 2048 bytes. S_OK, or a failure when bzip2 or the destination
// failed (the sink is told as well) or the sink stopped the loop.
HRESULT CompressStore(vStore &source, vStore &destination, vJamProgress *sink);
// Reads one bzip2 stream from the source's position, taking at most inputLimit bytes of
// it, and writes what it holds into destination. A stream that is damaged, does not end
// within inputLimit or holds more than outputLimit bytes fails (what was written stays).
// With wholeInput the stream must also take exactly inputLimit bytes: one that ends
// sooner fails the same way.
HRESULT DecompressStore(vStore &source, vStore &destination, vJamProgress *sink, ULONGLONG inputLimit = ~0ull,
                        ULONGLONG outputLimit = 0xFFFFFFFFull, bool wholeInput = false);

// True when a file (not a folder) exists at the path.
bool IsPlainFile(const WCHAR *path);

// One line of a package message: "Error: " (in the user's language), what, the path in
// brackets and a line break.
std::u16string PackageMessageLine(const WCHAR *what, const WCHAR *path);

class CProjectPackage {
 public:
  static constexpr ULONG kHeaderSize = 40;
  static constexpr ULONG kEntrySize = 12;
  static constexpr DWORD kStored = 0, kCompressed = 2;

  CProjectPackage();
  ~CProjectPackage();
  CProjectPackage(const CProjectPackage &) = delete;
  CProjectPackage &operator=(const CProjectPackage &) = delete;

  // ---- building: Create, AddFile for each file (the first is entry 0), Write, Close ----
  // Forgets everything and keeps the path the package will be written to; 1 when given one.
  int Create(const WCHAR *path);
  int AddFile(const WCHAR *path);
  // Writes the package under a temporary name and moves it over the path. 0 when a
  // file cannot be read, a write falls short, bzip2 fails or the package would pass
  // 4 GiB; the old file then stays and GetMessage tells why.
  int Write(DWORD method);

  // ---- reading: Open, ExtractAll into a folder, MapName, Close ----
  // 1 when the file passed every check of its header, directory and names.
  int Open(const WCHAR *path);
  int ReadDirectory();
  // Unpacks every entry flat into folder, each file under a temporary name that is then
  // moved to its place. Refuses the whole package (0, nothing written) when a target
  // exists already or a name has no usable file name; an entry that cannot be unpacked
  // fails the call and removes what this call wrote. The reasons are in GetMessage.
  int ExtractAll(const WCHAR *folder);
  // Index in the sorted name table, or -1.
  int FindName(const WCHAR *name) const;
  // Where ExtractAll put the entry of that name; the name itself when there is none.
  const WCHAR *MapName(const WCHAR *name) const;
  // The first entry (directory order) whose name ends in '.' and the extension (case
  // ignored) and is longer than that; the empty string when none.
  const WCHAR *FindByExtension(const WCHAR *extension) const;
  // The lines of what was refused; answers their number.
  UINT GetMessage(std::u16string &text) const;
  // The folder, the folder's separator and the file name part of the packed name (after
  // its last '\' or '/'); the name unchanged when the folder is empty.
  const WCHAR *MakeTargetPath(const WCHAR *folder, const WCHAR *name);
  void Reset();
  void Close();

  // The largest size one unpacked entry may have (4 GiB - 1 unless lowered).
  void SetEntryLimit(ULONGLONG bytes) { entryLimit = bytes; }
  // Names in directory order (while building: the added paths).
  UINT EntryCount() const { return static_cast<UINT>(entries.size()); }
  const WCHAR *EntryName(UINT i) const { return i < entries.size() ? entries[i].name : nullptr; }
  DWORD Method() const { return method; }

 private:
  struct Entry {
    const WCHAR *name;
    ULONG nameOffset;
    ULONG dataOffset;
    ULONG dataSize;
  };
  friend struct PackageWriter;

  // "Error:  <what> (<path>)" and a line break; counted.
  void AppendMessage(const WCHAR *what, const WCHAR *path);
  void BuildDirectory(DWORD storage);
  HRESULT WriteBody(vStore &out);
  bool StoreEntry(vStore &out, Entry &entry, ULONGLONG &position);
  bool ExtractEntry(const Entry &entry, const WCHAR *target);
  bool PlanTargets(const WCHAR *folder, std::vector<const WCHAR *> &targets);

  std::vector<BYTE> block;
  tStrPool<WCHAR> pool;
  std::vector<Entry> entries;            // directory order
  std::vector<const WCHAR *> sorted;     // names in pool order (duplicates stay)
  std::vector<const WCHAR *> extracted;  // per sorted slot: where it went ("" when nowhere)
  const WCHAR *packagePath;
  tStore<vIStream> stream;           // the open package (reading)
  tStore<vIStream> *file = nullptr;  // &stream while a package is open
  ULONGLONG fileSize = 0;
  DWORD method = kStored;
  ULONGLONG entryLimit = 0xFFFFFFFFull;
  UINT conflicts = 0;
  std::u16string message;
};
