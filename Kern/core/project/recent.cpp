// RecentFiles: adding, ordering, storing in the profile document and the menu items.
#include "project/recent.h"

#include <algorithm>
#include <new>
#include <numeric>
#include <string>
#include <vector>
#include <interfaces/xmldom.h>
#include <win32/menu.h>
#include "coretexts.h"
#include "format/printparam.h"
#include "objects/alloc.h"
#include "project/title.h"
#include "settings/settingstext.h"
#include "windows/xmlfind.h"

namespace {
// Keeps a list of project paths in two parallel arrays, paths and orders, where a higher order
// number means more recent use. The path texts live in the string pool, so equal paths share one
// pointer and are compared by pointer. Load fills the arrays from the profile's document, Add
// raises or appends an entry, and Save trims the list and rewrites the elements. BuildMenu hands
// out command ids based on storage indexes, and OnCommand turns such an id back into a path.
const WCHAR *const kListPath[] = {u"config", nullptr, nullptr, u"RecentFiles", nullptr, nullptr};

// The profile's settings document, or null.
IQVXmlDocument *ProfileDocument(IProfileW *profile) {
  // The caller owns the returned reference and must release it.
  IQVXmlDocument *document = nullptr;
  if (!profile || FAILED(profile->QueryInterface(IID_IQVXmlDocument, reinterpret_cast<void **>(&document))))
    return nullptr;
  return document;
}

// The order number of an "Order" attribute: decimal digits after optional blanks; 0
// when missing or not a number. Negative numbers count as 0 too.
DWORD ReadOrder(IQVXmlNode *element, IMalloc *heap) {
  WCHAR *text = nullptr;
  ULONG length = 0;
  if (element->GetAttribute(u"Order", heap, &text, &length) != S_OK || !text) return 0;
  LONG value = ParseDecimal(text);
  heap->Free(text);
  return value > 0 ? static_cast<DWORD>(value) : 0;
}
}  // namespace

RecentFiles::RecentFiles() = default;

// Unlike Add, this does not look for duplicates, so a stored list with repeats keeps them until
// Compact. A failed pool allocation throws, which ends the reading loop in Load.
void RecentFiles::Append(const WCHAR *path, DWORD order) {
  const WCHAR *pooled = pool.Add(path);
  if (!pooled) throw std::bad_alloc();
  paths.Add(pooled);
  orders.Add(order);
}

int RecentFiles::Add(const WCHAR *path) {
  if (!path || !*path) return -1;
  const WCHAR *pooled = pool.Add(path);
  if (!pooled) return -1;
  // Renumber leaves the numbers 1 to n, so n + 1 ranks above them: with three entries the added
  // path gets 4.
  DWORD next = paths.Count() + 1;
  for (UINT i = 0; i < paths.Count(); ++i)
    if (paths[i] == pooled) {  // the pool hands out one pointer per text
      orders[i] = next;
      return static_cast<int>(i);
    }
  paths.Add(pooled);
  orders.Add(next);
  return -1;
}

int RecentFiles::AddAndStore(const WCHAR *path, IProfileW *profile) {
  // Loading has to come before adding, because Load clears the list when it finds a stored one.
  if (profile && !(flags & kLoaded)) Load(profile);
  int index = Add(path);
  if (profile) Save(profile);
  return index;
}

void RecentFiles::Clear() {
  // The arrays point into the pool, so they are emptied together with it.
  paths.RemoveAll();
  orders.RemoveAll();
  pool.Clear(false);
  maximum = kDefaultMaximum;
  // With no menu base, OnCommand refuses every id until BuildMenu runs again.
  firstId = -1;
  flags = 0;
}

void RecentFiles::Drop(const Filter &keep) {
  if (!keep) return;
  // Running backwards means a removal shifts only entries that were already tested.
  for (UINT i = paths.Count(); i-- > 0;)
    if (!keep(paths[i])) {
      paths.RemoveAt(i);
      orders.RemoveAt(i);
    }
}

// Turns arbitrary order numbers into 1 to n without moving entries: orders 7, 0, 7 become 3, 1, 2.
void RecentFiles::Renumber() {
  UINT n = paths.Count();
  std::vector<UINT> rank(n);
  std::iota(rank.begin(), rank.end(), 0u);
  // Highest order first; equal numbers keep their storage order.
  std::stable_sort(rank.begin(), rank.end(), [this](UINT a, UINT b) { return orders[a] > orders[b]; });
  for (UINT k = 0; k < n; ++k) orders[rank[k]] = n - k;
}

void RecentFiles::Compact(UINT n) {
  // One entry per path: the first one met keeps its place, the repeats go.
  for (UINT i = 0; i < paths.Count(); ++i)
    for (UINT j = paths.Count(); j-- > i + 1;)
      if (paths[j] == paths[i]) {
        // The surviving entry takes the highest number among its repeats, so it keeps its most
        // recent use.
        if (orders[j] > orders[i]) orders[i] = orders[j];
        paths.RemoveAt(j);
        orders.RemoveAt(j);
      }
  UINT count = paths.Count();
  std::vector<UINT> rank(count);
  std::iota(rank.begin(), rank.end(), 0u);
  std::stable_sort(rank.begin(), rank.end(), [this](UINT a, UINT b) { return orders[a] > orders[b]; });
  UINT kept = std::min(count, n);
  // The paths are copied out first, since writing them back in place would overwrite entries still
  // to be moved.
  std::vector<const WCHAR *> sorted(kept);
  for (UINT k = 0; k < kept; ++k) sorted[k] = paths[rank[k]];
  paths.SetSize(kept);
  orders.SetSize(kept);
  for (UINT k = 0; k < kept; ++k) {
    paths[k] = sorted[k];
    // Storage now runs from most recent to oldest: orders 2, 5, 1 with n = 2 keep the second and
    // first entries, numbered 2 and 1.
    orders[k] = kept - k;
  }
}

void RecentFiles::Load(IProfileW *profile, const Filter &keep) {
  IQVXmlDocument *document = ProfileDocument(profile);
  IQVXmlNode *list = nullptr;
  if (document && XmlFindNode(document, nullptr, kListPath, 6, &list, FALSE) == S_OK && list) {
    IMalloc *heap = new (std::nothrow) iMallocHeap;
    if (heap) {
      Clear();
      try {
        IQVXmlNode *element = FindChildElement(list, nullptr, u"File", nullptr, nullptr, heap);
        while (element) {
          WCHAR *text = nullptr;
          ULONG length = 0;
          if (element->GetText(heap, &text, &length) == S_OK && text) {
            if (*text) Append(text, ReadOrder(element, heap));
            heap->Free(text);
          }
          // The search continues after the current element, so that element is released only
          // afterwards.
          IQVXmlNode *next = FindChildElement(list, element, u"File", nullptr, nullptr, heap);
          element->Release();
          element = next;
        }
      } catch (const std::bad_alloc &) {
        // What was read so far stays.
      }
      heap->Release();
      Drop(keep);
    }
  }
  if (list) list->Release();
  if (document) document->Release();
  Renumber();
  // Set even when no stored list was found, so AddAndStore does not try to load again.
  flags |= kLoaded;
}

void RecentFiles::Save(IProfileW *profile, const Filter &keep) {
  Renumber();
  IQVXmlDocument *document = ProfileDocument(profile);
  if (!document) return;
  IQVXmlNode *list = nullptr;
  if (XmlFindNode(document, nullptr, kListPath, 6, &list, TRUE) == S_OK && list) {
    INode *removed = nullptr;
    // The detached children come back as a reference that has to be released here.
    if (SUCCEEDED(list->RemoveChildren(&removed)) && removed) removed->Release();
    Drop(keep);
    // Compact may reorder storage, so ids from a menu built earlier can then stand for other
    // paths; rebuild the menu after saving.
    Compact(maximum);
    bool written = true;
    for (UINT i = 0; i < paths.Count(); ++i) {
      IQVXmlNode *element = nullptr;
      if (FAILED(document->CreateElement(u"File", list, &element)) || !element) {
        written = false;
        break;
      }
      std::string digits = std::to_string(orders[i]);
      std::u16string order(digits.begin(), digits.end());
      element->SetAttribute(u"Order", order.c_str(), -1);
      element->SetText(paths[i], -1);
      element->Release();
    }
    // Set only when every element could be created; a failed creation ends the loop early.
    if (written) flags |= kSaved;
    list->Release();
  }
  document->Release();
}

HMENU RecentFiles::BuildMenu(HMENU menu, UINT position, UINT first, bool replace) {
  if (!menu) {
    menu = CreatePopupMenu();
    position = 0;
    if (!menu) return nullptr;
  } else if (replace) {
    // Deleting position 0 each time works because the remaining items move up.
    for (int n = GetMenuItemCount(menu); n > 0; --n) DeleteMenu(menu, 0, MF_BYPOSITION);
    position = 0;
  }
  // Only the indexes are sorted; the arrays stay put, so each id still leads to its entry.
  std::vector<UINT> rank(paths.Count());
  std::iota(rank.begin(), rank.end(), 0u);
  std::stable_sort(rank.begin(), rank.end(), [this](UINT a, UINT b) { return orders[a] > orders[b]; });
  for (UINT index : rank) {
    std::u16string text = MenuText(paths[index]);
    InsertMenuW(menu, position++, MF_BYPOSITION | MF_STRING, first + index, text.c_str());
  }
  firstId = static_cast<int>(first);
  return menu;
}

HRESULT RecentFiles::OnCommand(IUnknown *, UINT id, ICommandState2 *state, vRecentFileOpen *opener) {
  // The lower bound is tested before the unsigned subtraction, which would otherwise wrap. With
  // firstId 100 and three entries, ids 100 to 102 pass.
  if (firstId < 0 || id < static_cast<UINT>(firstId) || id - static_cast<UINT>(firstId) >= paths.Count())
    return E_FAIL;
  const WCHAR *path = paths[id - static_cast<UINT>(firstId)];
  if (state) {
    state->Enable(TRUE);
    CPrintParam params;
    params.AddString(path);
    state->SetText(CoreTexts().FormatString(IDS_OPEN_RECENT_PROJECT, params));
  } else if (opener) {
    opener->Open(nullptr, path);
  }
  return S_OK;
}

std::u16string RecentFiles::GetAt(UINT index) const {
  return index < paths.Count() ? std::u16string(paths[index]) : std::u16string();
}

std::u16string RecentFiles::MenuText(const WCHAR *path) {
  std::u16string text = FileTitleOf(path);
  std::u16string folder = HoldingFolderName(path);
  if (!folder.empty()) text += u" (" + folder + u")";
  // Cuts to 255 characters, leaving one of the 256 places for the terminator.
  if (text.size() > static_cast<size_t>(kMenuTextRoom - 1)) text.resize(kMenuTextRoom - 1);
  return text;
}
