// The file dialog with a dialog template of its own: bOFN keeps the system's record and the
// texts it points to; bFileOpen runs the dialog with its extra controls handled by a bDlg,
// and lets the file name's extension follow the file type the user picks.
#pragma once
#include <string>
#include <vector>
#include <win32/commdlg.h>
#include "windows/dlg.h"

class bOFN {
 public:
  // Characters of the file-name buffer; a very large multiple selection gets more.
  static constexpr DWORD kFileRoom = 1040;
  static constexpr DWORD kLargeSelectionRoom = 51600;

  bOFN();
  bOFN(const bOFN &) = delete;
  bOFN &operator=(const bOFN &) = delete;
  ~bOFN() = default;

  // "description|pattern|...": the record's filter; the filter index follows the file name.
  void SetFilter(const WCHAR *text);
  // A URL-like name (a scheme before ':') keeps only its last part before any '?'; '/'
  // becomes '\'. The filter index follows the name's extension.
  void SetFileName(const WCHAR *text);
  void SetInitialFolder(const WCHAR *folder);
  void SetTitle(const WCHAR *text);
  // Keeps the extension as the record's default; the 1-based number of the first filter
  // whose pattern ends with it, 0 when none does.
  DWORD SetDefaultExtension(const WCHAR *extension);
  // The pattern of filter `index` (1-based) after its first '.', the whole pattern without
  // one; its length (0 and an empty text when there is no such filter).
  int GetFilterExtension(DWORD index, WCHAR *buffer, int size) const;
  // Replaces the extension of the path (a buffer of size characters) or appends one; the
  // part after the path's last backslash.
  static WCHAR *ChangeExtension(const WCHAR *extension, WCHAR *path, int size);
  // Name n of the choice as a full path; with a multiple selection the folder joined with
  // the name, the empty text past the last name. Without one only n = 0 gives the buffer.
  const WCHAR *GetFileName(int n);
  // The chosen path cut at its last backslash; its length.
  int GetFolder(WCHAR *buffer, int size) const;
  // The other dialog's record with copies of its texts.
  void CopyFrom(const bOFN &other);

  OPENFILENAMEW &Record() { return ofn; }
  const OPENFILENAMEW &Record() const { return ofn; }

 protected:
  // Sets nFilterIndex to the first filter whose pattern ends with the file name's extension.
  void DeriveFilterIndex();
  // Makes the file-name buffer at least `room` characters, keeping its text.
  void GrowFileBuffer(DWORD room);

  // Points the record at this object's texts.
  void PointIntoBuffers();

  OPENFILENAMEW ofn{};

 private:

  std::vector<WCHAR> filter_;
  std::vector<WCHAR> customFilter_;
  std::vector<WCHAR> file_;
  std::vector<WCHAR> fileTitle_;
  std::u16string initialFolder_;
  std::u16string title_;
  std::u16string defaultExtension_;
  std::u16string joined_;  // GetFileName's joined paths
};

// The dialog itself: its template's controls send their messages to this bDlg, which takes
// the hook child as its window.
class bFileOpen : public bDlg, public bOFN {
 public:
  static constexpr DWORD FOF_LARGESELECTION = 1;  // room for a very large multiple selection

  explicit bFileOpen(bool open = true);

  // GetOpenFileNameW or GetSaveFileNameW with the hook installed (explorer style). The
  // process's current folder stays as it is; the initial folder is handed to the dialog.
  BOOL DoModal();
  bool IsOpen() const { return open_; }
  void SetFileOpenFlags(DWORD flags) { fileOpenFlags = flags; }

  static UINT_PTR CALLBACK HookProc(HWND hook, UINT message, WPARAM wParam, LPARAM lParam);

 protected:
  // The file name's extension follows the newly picked file type.
  void FollowTypeChange(HWND hook);

  DWORD fileOpenFlags = 0;

 private:
  bool open_;
};
