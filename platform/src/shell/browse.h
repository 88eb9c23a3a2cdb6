// The folder picker's state and its folder tree, shared by the dialog and the tree code.
#pragma once
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <win32/commctrl.h>
#include <win32/shellapi.h>

namespace qv::shell {

struct Picker {
  BROWSEINFOW *info = nullptr;
  std::u16string top;       // the root: nothing above it is shown
  std::u16string home;      // a second top item when the root is the whole file system
  std::u16string selected;  // the chosen folder
  std::deque<std::u16string> paths;  // tree items' lParam point here; a deque keeps them in place
  std::set<HTREEITEM> filled;        // items whose subfolders are in the tree
  HTREEITEM renaming = nullptr;      // the folder "Make New Folder" made, while its name is edited
  bool initialized = false;
  bool changedDuringInit = false;
  bool quiet = false;  // selection changes the picker makes before the callback starts
  std::optional<std::u16string> answer;
  bool automatic = false;  // the headless run's Cancel, not a queued answer
  SIZE minimum{};          // the first frame size, the smallest the user may make it
};

bool Within(const Picker &p, const std::u16string &path);
std::u16string Join(const std::u16string &folder, const std::u16string &name);

// The top items: the root, or "/" and the home folder.
void FillTop(HWND tree, Picker &p);
// TVN_ITEMEXPANDINGW and TVN_GETDISPINFOW (cChildren) of the picker's tree.
void OnExpanding(HWND tree, Picker &p, HTREEITEM item);
void OnDispInfo(NMTVDISPINFOW &info);
// The folder an item stands for; null for no item.
const std::u16string *ItemPath(HWND tree, HTREEITEM item);
// Opens the tree down to the folder (adding it when the listing left it out, as with names
// starting with '.'); null when the folder is outside the root.
HTREEITEM Reveal(HWND tree, Picker &p, const std::u16string &path);

}  // namespace qv::shell

namespace qv::shell {

// The picker's dialog template for the BIF_ flags, and its layout for the client size.
std::vector<BYTE> PickerTemplate(UINT flags);
void Layout(HWND dialog);

}  // namespace qv::shell
