// Joining the frame's menu into the core's, the system-menu additions, mnemonics and the key
// names of accelerator texts.
#include "menujoin.h"

#include <algorithm>
#include "fronttexts.h"
#include "lang/multilang.h"

namespace {
// Merges one menu into another, adds items to a system menu, assigns mnemonics and turns key
// tokens into display texts. Joining and mnemonics both run as menu walks whose Enter handles one
// item at a time; the join also keeps a stack of target menus and of their item texts, so that
// Leave can return to the level above. The mnemonic walk writes a submenu's texts when it meets
// the item that opens it, so the top level is done separately before the walk.
constexpr int kTextRoom = 512;

// Returns an empty text for a separator, bitmap or owner-drawn item and for one that cannot be
// read. In the last case `info` is zeroed, so IsStringItem rejects it too. Callers take the text
// from the result and use `info` only for its flags.
std::u16string ItemText(HMENU menu, int position, MENUITEMINFOW *info) {
  WCHAR text[kTextRoom] = {};
  MENUITEMINFOW item{};
  item.cbSize = sizeof item;
  item.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_TYPE | MIIM_DATA;
  item.dwTypeData = text;
  item.cch = kTextRoom;
  if (!GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &item)) {
    if (info) *info = MENUITEMINFOW{};
    return std::u16string();
  }
  if (info) *info = item;
  return IsStringItem(item) ? std::u16string(text) : std::u16string();
}

bool ReadItem(HMENU menu, int position, MENUITEMINFOW *info) {
  *info = MENUITEMINFOW{};
  info->cbSize = sizeof *info;
  info->fMask = MIIM_ID | MIIM_SUBMENU | MIIM_TYPE | MIIM_DATA;
  return GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, info) != FALSE;
}

// Inserts a copy of the item (text, identifier, type and data), with the given submenu.
void InsertCopy(HMENU target, int place, const MENUITEMINFOW &item, HMENU submenu) {
  // State is not copied, so the new item starts enabled and unchecked. A place of -1 or beyond the
  // end appends.
  MENUITEMINFOW copy{};
  copy.cbSize = sizeof copy;
  copy.fMask = MIIM_ID | MIIM_TYPE | MIIM_DATA | (submenu ? MIIM_SUBMENU : 0);
  copy.fType = item.fType;
  copy.wID = item.wID;
  copy.dwItemData = item.dwItemData;
  copy.hSubMenu = submenu;
  copy.dwTypeData = item.dwTypeData;
  int count = GetMenuItemCount(target);
  UINT at = place < 0 || place > count ? static_cast<UINT>(count) : static_cast<UINT>(place);
  InsertMenuItemW(target, at, TRUE, &copy);
}

void Overwrite(HMENU target, int place, const MENUITEMINFOW &item) {
  MENUITEMINFOW copy{};
  copy.cbSize = sizeof copy;
  // Neither MIIM_SUBMENU nor MIIM_STATE is set, so the target item keeps its submenu and its
  // checked or greyed state.
  copy.fMask = MIIM_ID | MIIM_TYPE | MIIM_DATA;
  copy.fType = item.fType;
  copy.wID = item.wID;
  copy.dwItemData = item.dwItemData;
  copy.dwTypeData = item.dwTypeData;
  SetMenuItemInfoW(target, static_cast<UINT>(place), TRUE, &copy);
}

void RemoveTrailingSeparators(HMENU menu) {
  // Runs from the end so that a deletion does not shift the items still to be tested; the first
  // item that is not a separator, or cannot be read, stops it.
  for (int last = GetMenuItemCount(menu) - 1; last >= 0; --last) {
    MENUITEMINFOW item;
    if (!ReadItem(menu, last, &item) || !(item.fType & MFT_SEPARATOR)) break;
    DeleteMenu(menu, static_cast<UINT>(last), MF_BYPOSITION);
  }
}

bool IsWordBreak(WCHAR c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// The binary search needs `used` sorted, which ChooseMnemonic keeps by inserting at the upper
// bound.
bool Used(const std::vector<WCHAR> &used, WCHAR c) { return std::binary_search(used.begin(), used.end(), c); }

WCHAR Upper(WCHAR c) {
  WCHAR one[2] = {c, 0};
  CharUpperBuffW(one, 1);
  return one[0];
}

struct KeyRow {
  const char16_t *token;
  UINT stored;  // the text number less 1000
};
// Tokens may share a text: Key.Pos1 and Key.Home both use 1007. KeyNameText adds 1000 back, so
// Key.Esc reads text 2001.
constexpr KeyRow kKeys[] = {
    {u"Key.Esc", 1001},      {u"Key.Back", 1005},   {u"Key.Tab", 1009},     {u"Key.PageUp", 1008},
    {u"Key.PageDn", 1013},   {u"Key.End", 1012},    {u"Key.Pos1", 1007},    {u"Key.Home", 1007},
    {u"Key.Left", 1024},     {u"Key.Up", 1022},     {u"Key.Right", 1025},   {u"Key.Down", 1023},
    {u"Key.Print", 1002},    {u"Key.Snapshot", 1002}, {u"Key.Return", 1010}, {u"Key.Insert", 1006},
    {u"Key.Delete", 1011},   {u"Key.Help", 1027},   {u"Key.Win", 1019},     {u"Key.Num*", 1028},
    {u"Key.Num+", 1029},     {u"Key.Num-", 1030},   {u"Key.Num/", 1031},    {u"Key.Ctrl", 1017},
    {u"Key.Alt", 1018},      {u"Key.Shift", 1015},
};
}  // namespace

// MFT_STRING is 0 and cannot be tested as a bit, so a string item is one with none of the other
// kinds set. The mask test rejects a structure whose type was never read.
bool IsStringItem(const MENUITEMINFOW &item) {
  return (item.fType & (MFT_SEPARATOR | MFT_BITMAP | MFT_OWNERDRAW)) == 0 && (item.fMask & MIIM_TYPE);
}

// ---- CWalkJoin ----

CWalkJoin::CWalkJoin(HMENU target) {
  // The bottom entry of both stacks is the top-level target; Leave never pops it.
  targets.push_back(target);
  names.push_back(Names(target));
}

std::vector<std::u16string> CWalkJoin::Names(HMENU menu) {
  std::vector<std::u16string> list;
  int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) list.push_back(ItemText(menu, i, nullptr));
  return list;
}

// With source A, X, B and target A, B, item X finds no match of its own, but B matches at place 1,
// so X is inserted there and the target becomes A, X, B. When no later source item matches either,
// the place stays -1 and the item is appended.
int CWalkJoin::Enter(MENUITEMINFOW *item, HMENU menu, int position) {
  HMENU target = targets.back();
  std::vector<std::u16string> &level = names.back();
  const bool isString = IsStringItem(*item);
  // The place: the first source item from here on whose text the target level has.
  int place = -1;
  bool matched = false;
  int count = GetMenuItemCount(menu);
  for (int p = position; p < count && place < 0; ++p) {
    MENUITEMINFOW info;
    std::u16string text = ItemText(menu, p, &info);
    if (!IsStringItem(info)) continue;
    for (size_t i = 0; i < level.size(); ++i)
      if (level[i] == text) {
        place = static_cast<int>(i);
        // Only a match of the item itself merges or overwrites; a match further on merely gives
        // the insertion point.
        matched = p == position;
        break;
      }
  }
  const std::u16string own = isString && item->dwTypeData ? std::u16string(item->dwTypeData) : std::u16string();
  auto insertName = [&](int at) {
    if (at < 0 || at > static_cast<int>(level.size()))
      level.push_back(own);
    else
      level.insert(level.begin() + at, own);
  };
  HMENU next = target;
  if (isString && item->hSubMenu) {
    HMENU existing = matched ? GetSubMenu(target, place) : nullptr;
    if (existing) {
      // The existing popup is used as it is, and its item keeps its own identifier and data.
      next = existing;
    } else if (matched) {
      // The target's item of that text has no submenu: it takes the source's popup form.
      next = CreatePopupMenu();
      MENUITEMINFOW copy = *item;
      copy.fMask = MIIM_ID | MIIM_TYPE | MIIM_DATA | MIIM_SUBMENU;
      copy.hSubMenu = next;
      SetMenuItemInfoW(target, static_cast<UINT>(place), TRUE, &copy);
    } else {
      next = CreatePopupMenu();
      InsertCopy(target, place, *item, next);
      insertName(place);
    }
    // This comes after insertName because growing `names` may move the list that `level` refers
    // to.
    names.push_back(Names(next));
  } else if (matched) {
    Overwrite(target, place, *item);
  } else {
    InsertCopy(target, place, *item, nullptr);
    insertName(place);
  }
  // Pushed for every item, with the unchanged target when there is no popup, so that Leave can pop
  // once per item.
  targets.push_back(next);
  ++depth;
  return 1;
}

int CWalkJoin::Leave(MENUITEMINFOW *item, HMENU, int) {
  --depth;
  // Enter adds a list of names only for a string item with a submenu, so the same test decides
  // whether one is popped.
  if (IsStringItem(*item) && item->hSubMenu && names.size() > 1) names.pop_back();
  if (targets.size() > 1) targets.pop_back();
  RemoveTrailingSeparators(targets.back());
  return 1;
}

HMENU JoinMenus(HMENU target, HMENU source) {
  if (!target || !source) return target;
  CWalkJoin join(target);
  WCHAR text[kTextRoom];
  join.Walk(source, text, kTextRoom);
  return target;
}

// If the identifier is at position 2 and the popup has two items, they go to 2 and 3, the
// separator to 4, and the found item ends up at 5.
HMENU JoinIntoSystemMenu(HMENU menu, UINT id, HMENU popup) {
  if (!menu || !popup) return menu;
  int count = GetMenuItemCount(menu);
  int position = count;
  bool found = false;
  for (int i = 0; i < count; ++i) {
    if (GetMenuItemID(menu, i) == id) {
      position = i;
      found = true;
      break;
    }
  }
  int items = GetMenuItemCount(popup);
  for (int i = 0; i < items; ++i) {
    WCHAR text[256] = {};
    MENUITEMINFOW item{};
    item.cbSize = sizeof item;
    // State is read as well, so checked or greyed items stay so in the copy.
    item.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_TYPE | MIIM_STATE;
    item.dwTypeData = text;
    item.cch = 256;
    if (!GetMenuItemInfoW(popup, static_cast<UINT>(i), TRUE, &item)) continue;
    if (!(item.fType & (MFT_SEPARATOR | MFT_BITMAP | MFT_OWNERDRAW))) item.dwTypeData = text;
    InsertMenuItemW(menu, static_cast<UINT>(position++), TRUE, &item);
  }
  if (found) InsertMenuW(menu, static_cast<UINT>(position), MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
  return menu;
}

// ---- mnemonics ----

std::u16string StripMnemonics(const std::u16string &text, std::vector<bool> *literal) {
  std::u16string out;
  if (literal) literal->clear();
  // "S&ave && E&xit" becomes "Save & Exit", with only the ampersand flagged in `literal`. A single
  // marker at the end of the text is dropped.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        out += u'&';
        if (literal) literal->push_back(true);
        ++i;
      }
      continue;
    }
    out += text[i];
    if (literal) literal->push_back(false);
  }
  return out;
}

// Three passes, from best to worst: a capital, the start of a word, then any character but an
// ampersand. With S already used, "Save As" gives position 5 in the first pass, "Save as" gives 5
// in the second, and "Save" gives 1 in the third. Choices are stored in upper case, so case does
// not separate them.
int ChooseMnemonic(const std::u16string &text, std::vector<WCHAR> &used) {
  // An ampersand of the text is written back doubled, so it never carries the mnemonic.
  auto take = [&](size_t i, WCHAR c) {
    used.insert(std::upper_bound(used.begin(), used.end(), c), c);
    return static_cast<int>(i);
  };
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] != '&' && IsCharUpperW(text[i]) && !Used(used, text[i])) return take(i, text[i]);
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsWordBreak(text[i]) || text[i] == '&') continue;
    if (i > 0 && !IsWordBreak(text[i - 1])) continue;
    WCHAR c = Upper(text[i]);
    if (!Used(used, c)) return take(i, c);
  }
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') continue;
    WCHAR c = Upper(text[i]);
    if (!Used(used, c)) return take(i, c);
  }
  return -1;
}

// Items choose in menu order, so earlier ones get the better characters. Markers already in the
// texts are stripped first and do not influence the choice.
void BuildLevelMnemonics(HMENU menu) {
  struct Entry {
    int position;
    std::u16string text;
    std::vector<bool> literal;
  };
  std::vector<Entry> entries;
  int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    MENUITEMINFOW info;
    std::u16string text = ItemText(menu, i, &info);
    if (!IsStringItem(info)) continue;
    Entry entry{i, {}, {}};
    entry.text = StripMnemonics(text, &entry.literal);
    entries.push_back(std::move(entry));
  }
  std::vector<WCHAR> used;
  for (Entry &entry : entries) {
    // With -1 no index matches below, and the text is written without a marker.
    int chosen = ChooseMnemonic(entry.text, used);
    std::u16string written;
    for (size_t i = 0; i < entry.text.size(); ++i) {
      // A character with its marker (or a literal ampersand, doubled) goes in whole or not at
      // all, so that a text cut to the room never ends in half a pair.
      size_t need = 1 + (static_cast<int>(i) == chosen) + (entry.text[i] == '&');
      if (written.size() + need > kTextRoom - 1) break;
      if (static_cast<int>(i) == chosen) written += u'&';
      written += entry.text[i];
      if (entry.text[i] == '&') written += u'&';  // a literal ampersand stays one
    }
    MENUITEMINFOW update{};
    update.cbSize = sizeof update;
    // Only the string is replaced; identifier, submenu and state stay.
    update.fMask = MIIM_STRING;
    update.dwTypeData = written.data();
    SetMenuItemInfoW(menu, static_cast<UINT>(entry.position), TRUE, &update);
  }
}

int CWalkMenuBuildHotkeys::Enter(MENUITEMINFOW *item, HMENU, int) {
  if (!IsStringItem(*item) || !item->hSubMenu) return 0;
  BuildLevelMnemonics(item->hSubMenu);
  return 1;
}

HMENU BuildMnemonics(HMENU menu) {
  if (!menu) return menu;
  BuildLevelMnemonics(menu);
  CWalkMenuBuildHotkeys walk;
  WCHAR text[kTextRoom];
  walk.Walk(menu, text, kTextRoom);
  return menu;
}

// ---- key names ----

std::u16string KeyNameText(const WCHAR *token, bMultiLangModule *texts) {
  if (!token) return std::u16string();
  std::u16string key = token;
  for (const KeyRow &row : kKeys)
    if (key == row.token) return texts ? std::u16string(texts->GetString(row.stored + 1000, token)) : key;
  return key;
}

void KeyNameCallback(const WCHAR *token, WCHAR *out, int size) {
  if (!out || size <= 0) return;
  std::u16string text = KeyNameText(token, &FrontTexts());
  // Leaves room for the terminator: a size of 4 takes at most three characters, and a size of 1
  // gives an empty string.
  int n = std::min<int>(static_cast<int>(text.size()), size - 1);
  for (int i = 0; i < n; ++i) out[i] = text[static_cast<size_t>(i)];
  out[n] = 0;
}

HMENU SubMenuAt(HMENU menu, int position) { return menu ? GetSubMenu(menu, position) : nullptr; }

// An item that opens a submenu keeps its own identifier and only its contents are raised. With an
// offset of 1000, identifier 5 becomes 1005; a second call would raise it again.
void RaiseMenuIds(HMENU menu, UINT offset) {
  int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    MENUITEMINFOW item;
    if (!ReadItem(menu, i, &item)) continue;
    if (item.hSubMenu) {
      RaiseMenuIds(item.hSubMenu, offset);
      continue;
    }
    MENUITEMINFOW update{};
    update.cbSize = sizeof update;
    update.fMask = MIIM_ID;
    update.wID = item.wID + offset;
    SetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &update);
  }
}
