// The folder picker's tree: top items, subfolders added when an item first opens, and the
// walk down to a folder the caller names.
#include <algorithm>

#include <win32/file.h>
#include <win32/user.h>
#include <win32/winmsg.h>

#include "shell/browse.h"
#include "shell/idlist.h"

namespace qv::shell {
namespace {

// Leaves out "." and "..", which would make the tree endless, along with other names that start
// with a dot; Reveal can still add those by path.
bool Shown(const char16_t *name) { return name[0] && name[0] != u'.'; }

// Calls `each` for the folder's subfolders shown in the tree until it answers false.
template <typename F>
void ForSubfolders(const std::u16string &folder, F each) {
  WIN32_FIND_DATAW fd;
  HANDLE find = FindFirstFileW(Join(folder, u"*").c_str(), &fd);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && Shown(fd.cFileName) && !each(fd.cFileName)) break;
  } while (FindNextFileW(find, &fd));
  FindClose(find);
}

std::vector<std::u16string> Subfolders(const std::u16string &folder) {
  std::vector<std::u16string> names;
  ForSubfolders(folder, [&](const char16_t *name) {
    names.emplace_back(name);
    return true;
  });
  std::sort(names.begin(), names.end());
  return names;
}

bool HasSubfolders(const std::u16string &folder) {
  bool any = false;
  ForSubfolders(folder, [&](const char16_t *) { return !(any = true); });
  return any;
}

HTREEITEM Next(HWND tree, UINT how, HTREEITEM item) {
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
}

HTREEITEM Insert(HWND tree, Picker &p, HTREEITEM parent, HTREEITEM after, const std::u16string &path,
                 const std::u16string &label) {
  // The path goes into the deque first because lParam takes the address of that stored copy;
  // removing entries from p.paths would leave tree items with dangling pointers.
  p.paths.push_back(path);
  TVINSERTSTRUCTW ins{};
  ins.hParent = parent;
  ins.hInsertAfter = after;
  ins.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN;
  ins.item.pszText = const_cast<LPWSTR>(label.c_str());
  // Whether an item gets an expand button is decided when the tree asks, through OnDispInfo, which
  // spares a disk search for each item at insertion.
  ins.item.cChildren = I_CHILDRENCALLBACK;
  ins.item.lParam = reinterpret_cast<LPARAM>(&p.paths.back());
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
}

void Fill(HWND tree, Picker &p, HTREEITEM item) {
  const std::u16string *path = ItemPath(tree, item);
  // insert reports false for an item already in the set, so repeated calls from OnExpanding,
  // FillTop and Reveal list a folder just once and add no duplicates.
  if (!path || !p.filled.insert(item).second) return;
  std::u16string folder = *path;  // the deque may grow below
  for (const std::u16string &name : Subfolders(folder)) Insert(tree, p, item, TVI_LAST, Join(folder, name), name);
}

HTREEITEM ChildNamed(HWND tree, HTREEITEM parent, const std::u16string &path) {
  for (HTREEITEM c = Next(tree, TVGN_CHILD, parent); c; c = Next(tree, TVGN_NEXT, c)) {
    const std::u16string *p = ItemPath(tree, c);
    if (p && *p == path) return c;
  }
  return nullptr;
}

// A child the listing did not give: added in order, and its parent now has children.
HTREEITEM AddChild(HWND tree, Picker &p, HTREEITEM parent, const std::u16string &path) {
  HTREEITEM item = Insert(tree, p, parent, TVI_SORT, path, LastName(path));
  TVITEMW set{};
  set.mask = TVIF_HANDLE | TVIF_CHILDREN;
  set.hItem = parent;
  // OnDispInfo may have stored 0 for a parent whose only subfolders are dotted ones; without the 1
  // it would have no button to open it.
  set.cChildren = 1;
  SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&set));
  return item;
}

}  // namespace

bool Within(const Picker &p, const std::u16string &path) {
  if (p.top == u"/") return true;
  // The slash check keeps siblings out: with top "/data", "/data/x" passes, but "/database" has
  // 'b' at index 5 and fails.
  return path == p.top || (path.size() > p.top.size() && path.compare(0, p.top.size(), p.top) == 0 &&
                           path[p.top.size()] == u'/');
}

std::u16string Join(const std::u16string &folder, const std::u16string &name) {
  return folder == u"/" ? u"/" + name : folder + u"/" + name;
}

void FillTop(HWND tree, Picker &p) {
  // The root goes in before home, since Reveal takes the first top item for the root and the one
  // after it for home.
  HTREEITEM top = Insert(tree, p, TVI_ROOT, TVI_LAST, p.top, LastName(p.top));
  if (!p.home.empty()) Insert(tree, p, TVI_ROOT, TVI_LAST, p.home, LastName(p.home));
  Fill(tree, p, top);
  SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(top));
}

void OnExpanding(HWND tree, Picker &p, HTREEITEM item) { Fill(tree, p, item); }

void OnDispInfo(NMTVDISPINFOW &info) {
  if (!(info.item.mask & TVIF_CHILDREN)) return;
  const auto *path = reinterpret_cast<const std::u16string *>(info.item.lParam);
  info.item.cChildren = path && HasSubfolders(*path) ? 1 : 0;
  // Makes the tree keep the answer, so it does not ask again for this item and the disk is not
  // searched again.
  info.item.mask |= TVIF_DI_SETITEM;
}

const std::u16string *ItemPath(HWND tree, HTREEITEM item) {
  if (!item) return nullptr;
  TVITEMW get{};
  get.mask = TVIF_HANDLE | TVIF_PARAM;
  get.hItem = item;
  if (!SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&get))) return nullptr;
  return reinterpret_cast<const std::u16string *>(get.lParam);
}

HTREEITEM Reveal(HWND tree, Picker &p, const std::u16string &path) {
  if (!Within(p, path)) return nullptr;
  HTREEITEM item = Next(tree, TVGN_ROOT, nullptr);
  std::u16string at = p.top;
  // Folders in the home folder are reached through its own top item.
  if (!p.home.empty() && (path == p.home || path.compare(0, p.home.size() + 1, p.home + u"/") == 0)) {
    item = Next(tree, TVGN_NEXT, item);
    at = p.home;
  }
  std::vector<std::u16string> below = Components(path);
  // Starts past the parts the top item already covers. For home "/home/u" and path
  // "/home/u/docs/a", i runs from 2 to 3 and at becomes "/home/u/docs", then "/home/u/docs/a". A
  // path equal to the top item skips the loop and gives that item.
  for (size_t i = Components(at).size(); item && i < below.size(); ++i) {
    // Filling has to come before the lookup, or ChildNamed would miss listed folders and AddChild
    // would insert them, to be listed a second time by a later Fill.
    Fill(tree, p, item);
    SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
    at = Join(at, below[i]);
    HTREEITEM child = ChildNamed(tree, item, at);
    item = child ? child : AddChild(tree, p, item, at);
  }
  return item;
}

}  // namespace qv::shell
