// Helper routines of the import filters: temporary and numbered copy names, path parts,
// automation objects by ProgID, and the working copy of a document handed to the
// external editor.
#pragma once
#include <string>
#include <win32/file.h>
#include <win32/oleauto.h>

// A new empty file folder/prefixNNNN.extension ("tmp" when none), created exclusively
// so that no other file is ever handed out; false when none could be made.
bool MakeTempName(const WCHAR *folder, const WCHAR *prefix, const WCHAR *extension, std::u16string &path);
// The part before the last separator (empty without one), the part after it (all of it).
std::u16string FolderOfPath(const WCHAR *path);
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
