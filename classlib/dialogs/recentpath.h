// bRecentPath: the folder a file dialog last used, remembered per owner in the user
// profile (section "RecentPath") while the profile's option word asks for it.
#pragma once
#include <string>
#include <interfaces/profile.h>

class bRecentPath {
 public:
  // Texts of this length or longer are not taken from the profile.
  static constexpr ULONG kRoom = 2048;

  // The owner's profile (its host chain first, then the owner itself) and option word;
  // the key is the owner's class identifier in braces, "Path" when it has none.
  explicit bRecentPath(IUnknown *owner);
  // A profile given directly: remembering stays off.
  explicit bRecentPath(IProfileW *profile);
  bRecentPath(const bRecentPath &) = delete;
  bRecentPath &operator=(const bRecentPath &) = delete;
  virtual ~bRecentPath();

  bool IsEnabled() const { return profile && (options & QVOPT_REMEMBERFOLDERS); }
  // The owner's last folder, else with `fallBack` the last folder of any dialog; the
  // length (0 when nothing was found or remembering is off).
  ULONG Load(std::u16string &folder, bool fallBack) const;
  void Save(const WCHAR *folder);
  void SaveFolderOf(const WCHAR *path);

  IProfileW *Profile() const { return profile; }

 private:
  ULONG ReadEntry(const WCHAR *entry, std::u16string &folder) const;

  IProfileW *profile = nullptr;
  DWORD options = 0;
  std::u16string key;
};
