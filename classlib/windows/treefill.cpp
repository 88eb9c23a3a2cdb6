// The tree-view refill cursor.
#include "windows/treefill.h"

namespace {

constexpr UINT kFetchedBits = TVIF_TEXT | TVIF_IMAGE | TVIF_PARAM | TVIF_STATE | TVIF_HANDLE | TVIF_SELECTEDIMAGE;
// The state bits a fetch reads and a put writes back: what the user or the caller chose.
constexpr UINT kKeptState = TVIS_EXPANDED | TVIS_BOLD | TVIS_STATEIMAGEMASK | TVIS_OVERLAYMASK;

}  // namespace

bool IsRealTreeItem(HTREEITEM item) {
  return item && item != TVI_ROOT && item != TVI_FIRST && item != TVI_LAST && item != TVI_SORT;
}

void DeleteTreeItemsAfter(HWND tree, HTREEITEM parent, HTREEITEM after) {
  HTREEITEM first = nullptr;
  if (IsRealTreeItem(after))
    first = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(after)));
  else if (IsRealTreeItem(parent))
    first = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(parent)));
  while (first) {
    HTREEITEM next =
        reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(first)));
    SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(first));
    first = next;
  }
}

CTreeFillCursor::CTreeFillCursor(HWND tree) : tree(tree) {
  item.pszText = text;
  item.cchTextMax = kTextRoom;
  if (!tree) return;
  parent = TVI_ROOT;
  after = nullptr;
  parents.Push(TVI_ROOT);
  item.mask = 0;
  item.lParam = 0;
  Fetch(Next(nullptr, TVGN_ROOT));
}

HTREEITEM CTreeFillCursor::Next(HTREEITEM from, UINT how) const {
  if (!tree) return nullptr;
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(from)));
}

void CTreeFillCursor::Fetch(HTREEITEM at) {
  item.hItem = at;
  item.mask |= kFetchedBits;
  item.pszText = text;
  item.cchTextMax = kTextRoom;
  item.stateMask = kKeptState;
  if (tree && IsRealTreeItem(at) && SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) {
    item.stateMask = kKeptState;
    return;
  }
  item.mask &= ~kFetchedBits;
  text[0] = 0;
}

void CTreeFillCursor::SetText(const WCHAR *value) {
  item.mask |= TVIF_TEXT;
  WcsCopyLimit(text, value ? value : g_emptyText, kTextRoom);
  text[kTextRoom - 1] = 0;
  item.pszText = text;
  item.cchTextMax = kTextRoom;
}

void CTreeFillCursor::SetParam(LONG value) {
  item.mask |= TVIF_PARAM;
  item.lParam = static_cast<LPARAM>(value);
}

void CTreeFillCursor::SetImages(int image, int selectedImage) {
  if (image) {
    item.mask |= TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    item.iImage = image;
    item.iSelectedImage = selectedImage ? selectedImage : image;
  } else {
    item.mask &= ~static_cast<UINT>(TVIF_IMAGE | TVIF_SELECTEDIMAGE);
    item.iImage = 0;
    item.iSelectedImage = 0;
  }
}

void CTreeFillCursor::SetStateBit(UINT bit, bool flag) {
  if (item.mask & TVIF_STATE) {
    item.stateMask |= bit;
    if (flag) item.state |= bit;
  } else {
    item.mask |= TVIF_STATE;
    item.stateMask = bit;
    item.state = flag ? bit : 0;
  }
}

void CTreeFillCursor::SetStateImage(UINT index) {
  if (!(item.mask & TVIF_STATE)) {
    item.mask |= TVIF_STATE;
    item.stateMask = TVIS_STATEIMAGEMASK;
    item.state = 0;
  } else {
    item.stateMask |= TVIS_STATEIMAGEMASK;
  }
  item.state = (item.state & ~static_cast<UINT>(TVIS_STATEIMAGEMASK)) | INDEXTOSTATEIMAGEMASK(index & 0xF);
}

void CTreeFillCursor::Put() {
  if (!tree) return;
  HTREEITEM put = nullptr;
  if (IsRealTreeItem(item.hItem)) {
    item.mask |= TVIF_HANDLE;
    if (SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item))) put = item.hItem;
  }
  if (!put) {
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = after ? after : TVI_FIRST;
    insert.item = item;
    insert.item.mask &= ~static_cast<UINT>(TVIF_HANDLE);
    insert.item.hItem = nullptr;
    put = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
    item.hItem = put;
  }
  if (put) after = put;
  if ((item.mask & TVIF_STATE) && (item.state & item.stateMask & TVIS_EXPANDED) && IsRealTreeItem(parent))
    SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(parent));
  // The next position is read like the first of a level, so that no item takes over the
  // state bits of the one put before it.
  Fetch(put ? Next(put, TVGN_NEXT) : nullptr);
}

void CTreeFillCursor::Down() {
  if (!tree) return;
  parents.Push(parent);
  parent = after;
  after = TVI_FIRST;
  Fetch(IsRealTreeItem(parent) ? Next(parent, TVGN_CHILD) : nullptr);
}

void CTreeFillCursor::Up() {
  if (!tree) return;
  DeleteTreeItemsAfter(tree, parent, after);
  after = parent;
  HTREEITEM popped = nullptr;
  parent = parents.Pop(&popped) ? popped : outerParent;
  Fetch(IsRealTreeItem(after) ? Next(after, TVGN_NEXT) : nullptr);
}
