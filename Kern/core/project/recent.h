// RecentFiles: the project files opened last, kept in the user's profile document and
// shown as the items of the main menu's recent-projects popup.
#pragma once
#include <functional>
#include <string>
#include <interfaces/profile.h>
#include <interfaces/tools.h>
#include "objects/arr.h"
#include "objects/strpool.h"

// Opens a project the user picked from the menu (the application implements it).
class vRecentFileOpen {
 public:
  virtual HRESULT Open(IUnknown *window, const WCHAR *path) = 0;

 protected:
  ~vRecentFileOpen() = default;
};

class RecentFiles {
 public:
  using Filter = std::function<bool(const WCHAR *path)>;
  static constexpr UINT kDefaultMaximum = 10;
  static constexpr int kMenuTextRoom = 256;
  enum : DWORD { kLoaded = 1, kSaved = 2 };

  RecentFiles();
  RecentFiles(const RecentFiles &) = delete;
  RecentFiles &operator=(const RecentFiles &) = delete;

  // The index of the entry when the path was listed already (it becomes the most
  // recent one), else -1 (appended as the most recent one). An empty path: -1, no change.
  int Add(const WCHAR *path);
  // Loads first when the list was not loaded yet, adds, and stores (with a profile).
  int AddAndStore(const WCHAR *path, IProfileW *profile);
  // A profile without the document or without the elements leaves the list as it was.
  void Load(IProfileW *profile, const Filter &keep = nullptr);
  void Save(IProfileW *profile, const Filter &keep = nullptr);

  // Without a menu a popup is made (from position 0); with replace, every item of the
  // menu goes first. Items are most recent first; ids are firstId + storage index.
  HMENU BuildMenu(HMENU menu, UINT position, UINT firstId, bool replace);
  // E_FAIL for ids outside the menu built last; with a state the command is described,
  // else the opener opens the path.
  HRESULT OnCommand(IUnknown *window, UINT id, ICommandState2 *state, vRecentFileOpen *opener);

  std::u16string GetFirst() const { return GetAt(0); }
  std::u16string GetAt(UINT index) const;
  UINT Count() const { return paths.Count(); }
  DWORD OrderAt(UINT index) const { return index < orders.Count() ? orders[index] : 0; }
  DWORD Flags() const { return flags; }
  void Clear();

  // "file (folder)"; the drive stands for the folder of a file directly on it.
  static std::u16string MenuText(const WCHAR *path);

 private:
  void Append(const WCHAR *path, DWORD order);
  void Drop(const Filter &keep);
  void Compact(UINT n);
  void Renumber();

  tStrPool<WCHAR> pool;
  tArr<const WCHAR *> paths;
  tArr<DWORD> orders;
  UINT maximum = kDefaultMaximum;
  int firstId = -1;
  DWORD flags = 0;
};
