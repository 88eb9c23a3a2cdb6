// Helper routines of the import filters: temporary and numbered copy names, path parts,
// automation objects by ProgID, and the working copy of a document handed to the
// external editor.
#pragma once
#include <string>
#include <vector>
#include <win32/file.h>
#include <win32/systime.h>
#include <win32/oleauto.h>

// A new empty file folder/prefixNNNN.extension ("tmp" when none), created exclusively
// so that no other file is ever handed out; false when none could be made.
bool MakeTempName(const WCHAR *folder, const WCHAR *prefix, const WCHAR *extension, std::u16string &path);
// The part before the last separator (empty without one), the part after it (all of it).
std::u16string FolderOfPath(const WCHAR *path);

// Temporary files of one owner: folder/EXTNNNN.EXT (NNNN 0000 to 03E7, hexadecimal), each
// created exclusively. Before a new name, and at destruction, the files named earlier are
// deleted where they exist and can be (the others stay on the list).
class CTempNames {
 public:
  // The temporary folder when folder is null or empty.
  explicit CTempNames(const WCHAR *folder = nullptr);
  ~CTempNames();
  CTempNames(const CTempNames &) = delete;
  CTempNames &operator=(const CTempNames &) = delete;
  // false when none of the 1,000 names could be created.
  bool MakeTempName(const WCHAR *extension, std::u16string &path);
  size_t Named() const { return named.size(); }

 private:
  void DeleteNamed();
  std::u16string folder;
  std::vector<std::u16string> named;
};

// Renames an existing file to its name with the local date and time (YYYYMMDDhhmmss and a
// dot) inserted after its last dot ("Manual.DEU" becomes "Manual.20261219170000.DEU"); an
// existing file of that name is never replaced. false when the file does not exist or the
// rename failed. now stands in for the clock when given.
bool BackupFile(const WCHAR *path, const SYSTEMTIME *now = nullptr, std::u16string *backup = nullptr);

// The first record of the segment (records sorted by segment number) with the wanted side
// (REPLACEMENT::kind: 1 source, 2 target), copied into out: 1; 0 when there is none.
struct REPLACEMENT;
int FindReplacement(int segment, int side, const REPLACEMENT *records, size_t count, REPLACEMENT *out);
std::u16string FileOfPath(const WCHAR *path);
class CComCreator;
// The object of the class registered for the ProgID; E_NOINTERFACE when it is not. With
// a creator the object is made (or the held one reused) through it.
HRESULT CreateComObjectByProgId(const WCHAR *progId, REFIID riid, void **out, CComCreator *creator = nullptr);
// The top-level window that owns the window (the active window for a non-window).
HWND OwnerWindow(HWND window);

class CWorkingCopy {
 public:
  explicit CWorkingCopy(bool deleteOnReset = false) : deleteOnReset(deleteOnReset) {}
  ~CWorkingCopy() { Reset(); }
  CWorkingCopy(const CWorkingCopy &) = delete;
  CWorkingCopy &operator=(const CWorkingCopy &) = delete;

  // "a.ttx" gets the first free "a.0001.ttx" ... "a.9999.ttx"; false for an empty path
  // or when every numbered name is taken (an existing file is never chosen).
  bool MakeCopyName(const WCHAR *document);
  const WCHAR *CopyPath() const { return copy.c_str(); }
  // The kept document path equals the path, letters A to Z without regard to case.
  bool IsCopyOf(const WCHAR *path) const;
  void SetDeleteOnReset(bool on) { deleteOnReset = on; }
  // Remembers the copy's write time and size; false (nothing kept) when it does not exist.
  bool RecordCopyState();
  // The copy was written since RecordCopyState: a later write time or another size.
  bool CopyChanged() const;
  // Deletes the copy when asked at construction or since; forgets everything.
  void Reset();

 private:
  std::u16string document, copy;
  WIN32_FIND_DATAW recorded{};
  bool hasRecord = false;
  bool deleteOnReset;
};
