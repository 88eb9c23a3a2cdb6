/*
 * Builds a split button's popup from two sources and keeps track of which entry is current. Attach
 * copies the template's items into a new popup; AddItem only collects captions and values in a
 * text pool, and AppendItems puts them into the popup above the template's items. To refill the
 * list, call Reset, then AddItem for the entries, then AppendItems, with a popup attached. A
 * choice made in TrackDropDown goes through SelectItem, which updates the default item, the
 * caption and the button. The folder walk at the end feeds one or two such menus through AddItem
 * and leaves Reset and AppendItems to its caller.
 */
#include "splitmenu.h"

#include <win32/controls.h>
#include <win32/file.h>
#include <win32/user.h>
#include "objects/strings.h"

namespace {

// The array's count includes the terminator, so an empty text gives a count of 1.
void SetText(tArr<WCHAR> &out, const WCHAR *text) {
  const UINT n = static_cast<UINT>(StrLenW(text));
  out.SetSize(n + 1);
  for (UINT i = 0; i < n; ++i) out[i] = text[i];
  out[n] = 0;
}

}  // namespace

CSplitButtonMenu::~CSplitButtonMenu() {
  if (popup) DestroyMenu(popup);
  popup = nullptr;
}

void CSplitButtonMenu::Attach(HMENU menuTemplate, HWND button, UINT id) {
  // Load overwrites the handle, so the previous popup must be destroyed first.
  if (popup) DestroyMenu(popup);
  popup = nullptr;
  Load(menuTemplate, id);
  if (current) SelectItem(current, button);
}

void CSplitButtonMenu::Load(HMENU menuTemplate, UINT id) {
  current = 0;
  popup = CreatePopupMenu();
  templateCount = 0;
  appended = 0;
  defaultId = id;
  if (!menuTemplate || !popup) return;
  WCHAR text[1024];
  Walk(menuTemplate, text, 1024);
}

int CSplitButtonMenu::CopyItem(MENUITEMINFOW *item, HMENU, int) {
  if (!item) return 1;
  if (item->wID == defaultId && !current) current = item->wID;
  MENUITEMINFOW copy = *item;
  // DestroyMenu also destroys submenus, so a shared handle would take the template's submenu down
  // with this popup.
  copy.fMask &= ~MIIM_SUBMENU;  // the popup gets the template's items, not its submenus
  copy.hSubMenu = nullptr;
  if (popup && InsertMenuItemW(popup, templateCount, TRUE, &copy)) ++templateCount;
  return 1;
}

void CSplitButtonMenu::SelectItem(UINT id, HWND button) {
  if (!popup) return;
  WCHAR text[512] = {};
  // An id without text in the popup changes nothing: the current entry, caption and button stay as
  // they were.
  if (GetMenuStringW(popup, id, text, 512, MF_BYCOMMAND) <= 0) return;
  current = id;
  SetMenuDefaultItem(popup, id, FALSE);
  SetText(caption, text);
  if (button) SetWindowTextW(button, text);
}

void CSplitButtonMenu::Reset(UINT first) {
  firstId = first;
  // The added items stand at the top of the popup.
  for (; appended && popup; --appended) RemoveMenu(popup, 0, MF_BYPOSITION);
  appended = 0;
  count = 0;
  poolLength = 0;
}

void CSplitButtonMenu::Store(const WCHAR *text) {
  if (!text) text = u"";
  const UINT n = static_cast<UINT>(StrLenW(text)) + 1;
  // Grows with slack to avoid a resize per text: an empty pool taking 10 units becomes 42, and one
  // of 42 with 10 used taking 40 more becomes 10 + 40 + 21 + 32 = 103.
  if (pool.Count() < poolLength + n) pool.SetSize(poolLength + n + pool.Count() / 2 + 32);
  for (UINT i = 0; i < n; ++i) pool[poolLength + i] = text[i];
  poolLength += n;
}

// Offsets are kept instead of pointers because the pool may move when it grows. In an empty pool,
// caption "ab" lies at 0 and a four-unit value at 3, leaving poolLength at 8.
void CSplitButtonMenu::AddItem(const WCHAR *value, const WCHAR *text) {
  ITEM *item = items.Append(count);
  item->caption = poolLength;
  Store(text);
  item->value = poolLength;
  Store(value);
}

const WCHAR *CSplitButtonMenu::PoolText(UINT offset) const {
  return offset < poolLength ? pool.Items() + offset : u"";
}

void CSplitButtonMenu::AppendItems() {
  if (!popup) return;
  for (UINT i = 0; i < count; ++i) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING | MIIM_ID;
    // The id follows the order of adding, not the place in the menu: with firstId 100, three items
    // read 102, 101, 100 from the top. GetItemValue relies on this.
    info.wID = firstId + i;
    info.dwTypeData = const_cast<WCHAR *>(PoolText(items[i].caption));
    if (InsertMenuItemW(popup, 0, TRUE, &info)) ++appended;
  }
}

tArr<WCHAR> &CSplitButtonMenu::GetItemValue(UINT id, tArr<WCHAR> &out) const {
  if (id < firstId) {
    SetText(out, u"");
    return out;
  }
  // With firstId 100 and 3 items, 102 finds the last and 103 falls to `empty`. That is recognised
  // by its address, since offset 0 is also valid for a real item.
  const ITEM &item = id - firstId < count ? items[id - firstId] : empty;
  SetText(out, &item == &empty ? u"" : PoolText(item.value));
  return out;
}

UINT CSplitButtonMenu::TrackDropDown(HWND owner, HWND button) {
  if (!popup) return 0;
  RECT rect{};
  if (button) GetWindowRect(button, &rect);
  const UINT id = static_cast<UINT>(
      TrackPopupMenu(popup, TPM_RETURNCMD | TPM_RIGHTALIGN, rect.right, rect.bottom, 0, owner, nullptr));
  if (id && id != current) SelectItem(id, button);
  return id;
}

void CSplitButtonMenu::OnDropDown(HWND owner, const tagNMHDR *header) {
  if (!header || header->code != BCN_DROPDOWN) return;
  const UINT id = TrackDropDown(owner, header->hwndFrom);
  // The message looks like a plain click on the button, so the owner can run the action in
  // CurrentId. It is posted even when the entry chosen was already current.
  if (id && current) PostMessageW(owner, WM_COMMAND, MAKEWPARAM(header->idFrom, 0), 0);
}

// ---- CWalkFillRegex ----

bool CWalkFillRegex::ListedName(const WCHAR *name, std::u16string *caption) {
  if (!name) return false;
  const std::u16string text(name);
  static const std::u16string kExtension = u".regex";
  // "date.regex" gives "date"; a bare ".regex" fails the length test, and "date.REGEX" fails the
  // case-sensitive comparison.
  if (text.size() <= kExtension.size() || text.compare(text.size() - kExtension.size(), kExtension.size(), kExtension))
    return false;
  if (caption) *caption = text.substr(0, text.size() - kExtension.size());
  return true;
}

UINT CWalkFillRegex::WalkPath(const WCHAR *folder) {
  if (!folder || !*folder) return 0;
  std::u16string base(folder);
  if (base.back() != u'\\' && base.back() != u'/') base += u'\\';
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((base + u"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  UINT listed = 0;
  do {
    // In a do-while loop, continue still evaluates the condition, so the search moves on. The test
    // also drops the "." and ".." entries.
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::u16string caption;
    if (!ListedName(found.cFileName, &caption)) continue;
    const std::u16string path = base + found.cFileName;
    if (first) first->AddItem(path.c_str(), caption.c_str());
    if (second) second->AddItem(path.c_str(), caption.c_str());
    ++listed;
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return listed;
}
