// The file open and save dialogs of the class library: filters given as one text with
// '|' separators, the default extension following the chosen filter, the folder last
// used remembered per owner, and multiple selections split into full paths.
#pragma once
#include <string>
#include <vector>
#include <win32/commdlg.h>
#include "dialogs/recentpath.h"

class bFileOpenSave {
 public:
  bFileOpenSave();
  bFileOpenSave(const bFileOpenSave &) = delete;
  bFileOpenSave &operator=(const bFileOpenSave &) = delete;
  virtual ~bFileOpenSave() = default;

  virtual void SetInitialFolder(const WCHAR *folder);
  // The chosen path without its last part (and without the separator before it).
  virtual ULONG GetFolder(std::u16string &folder) const;
  virtual ULONG GetFolderInto(WCHAR *buffer, ULONG size) const;
  // The folder part becomes the initial folder unless one is set; the name is proposed.
  virtual void SetInitialPath(const WCHAR *path);
  // "description|pattern|...": patterns' extensions are numbered in filter order; "||"
  // ends the list. A text without '|' gives no filter.
  virtual void SetFilter(const WCHAR *text);
  virtual void SetTitle(const WCHAR *text);
  // Registers the extension and opens on the filter of that number.
  virtual void SetDefaultExtension(const WCHAR *extension);
  virtual void SetFilterIndex(int extensionNumber);
  virtual void SetFilterIndexRaw(DWORD index);
  virtual DWORD GetFilterIndex() const { return ofn.nFilterIndex; }
  // Points the record into this object's buffers before the dialog runs.
  virtual void Prepare();
  // After the dialog: -1 for a dialog error, else its result (1 OK, 0 cancelled).
  virtual int Finish(BOOL result);

  void SetMultiSelect(bool on);
  void SetOwner(HWND owner) { ofn.hwndOwner = owner; }
  // The number of an extension (registered when new), compared without case.
  int RegisterExtension(const WCHAR *extension, size_t length);
  // Extension `number`, null when there is none.
  const WCHAR *Extension(int number) const;
  int ExtensionCount() const { return static_cast<int>(extensions.size()); }
  // The filter as the dialog takes it: NUL-separated fields ending in two NULs.
  const std::vector<WCHAR> &FilterBuffer() const { return filter; }
  // The file-name buffer: the proposed name before the dialog, the choice after it.
  const WCHAR *FileName() const { return fileName.data(); }
  OPENFILENAMEW &Record() { return ofn; }

 protected:
  // The folder a save or open remembers: the chosen path's.
  virtual void RememberFolder() {}
  void SetFileName(const std::u16string &name);

  OPENFILENAMEW ofn{};
  std::vector<WCHAR> fileName;
  std::vector<WCHAR> filter;
  std::u16string initialFolder;
  std::u16string title;
  std::u16string scratch;
  std::vector<std::u16string> extensions;
};

class CFileOpen : public bFileOpenSave, public bRecentPath {
 public:
  explicit CFileOpen(IUnknown *owner);
  explicit CFileOpen(IProfileW *profile);

  // Prepare, the system's open dialog, Finish.
  int DoModal();
  ULONG GetFolder(std::u16string &folder) const override;
  int Finish(BOOL result) override;
  // The number of chosen files (at least 1) and each as a full path; the empty text for
  // n at or beyond the count.
  int GetCount() const { return selected.empty() ? 1 : static_cast<int>(selected.size()); }
  std::u16string GetSelectedFile(int n) const;

 protected:
  void RememberFolder() override;

 private:
  void LoadRecentFolder();
  // True when the buffer holds a folder and NUL-separated names.
  bool IsMultiple() const;
  void SplitSelection();

  std::vector<const WCHAR *> selected;
};

class CFileSave : public bFileOpenSave, public bRecentPath {
 public:
  explicit CFileSave(IUnknown *owner);
  explicit CFileSave(IProfileW *profile);

  int DoModal();
  void Prepare() override;
  // The recent folder (no global fallback) when remembering is on, else the profile's
  // named folder.
  void SetInitialFolderFromProfile(const WCHAR *name);
  void SetSaveOptions(DWORD options) { saveOptions = options; }

 protected:
  void RememberFolder() override;

 private:
  void LoadRecentFolder();

  DWORD saveOptions = OFN_OVERWRITEPROMPT | OFN_NOREADONLYRETURN;
};
