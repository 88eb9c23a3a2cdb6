// The tree view's item store: insertion, deletion, reading and writing items, walking the
// tree by TVGN_* codes, sorting children.
#include <algorithm>
#include <cstring>

#include <win32/nls.h>

#include "commctl/tree/tree.h"

namespace qv::commctl::tree {
namespace {

// Stores the items as linked nodes below s.root, with s.live as the set of valid item pointers
// against which callers' handles are checked. Insert fills a new item, finds its place, then
// registers and links it; Delete unlinks a subtree and lets Release free it, children first. Text,
// images and the child flag can be left to the parent window, and DispInfo fetches them for
// TextOf, ImageOf, HasChildren and GetItem. Such a request runs parent code that may delete the
// item, so DispInfo checks s.live before touching it again. Edits to the store finish with
// Changed.
constexpr UINT kExMask = TVIF_INTEGRAL | TVIF_STATEEX | TVIF_EXPANDEDIMAGE;

// A null after puts the item first. The item's own next pointer is taken before the neighbours are
// changed: linking X after A in A, B gives X the next B, then sets B's prev and A's next to X.
void Link(Item *parent, Item *after, Item *item) {
  item->parent = parent;
  item->level = parent->level + 1;
  item->prev = after;
  item->next = after ? after->next : parent->first;
  if (item->next) item->next->prev = item; else parent->last = item;
  if (after) after->next = item; else parent->first = item;
}

// Takes the item out of its sibling list but leaves its parent pointer and its own children in
// place, so Release can still walk the subtree.
void Unlink(Item *item) {
  Item *parent = item->parent;
  if (item->prev) item->prev->next = item->next; else parent->first = item->next;
  if (item->next) item->next->prev = item->prev; else parent->last = item->prev;
  item->prev = item->next = nullptr;
}

// The sibling a sorted insert goes after: the last one whose text is not greater.
Item *SortedPlace(HWND h, State &s, Item *parent, const std::u16string &text) {
  Item *after = nullptr;
  for (Item *c = parent->first; c; c = c->next) {
    // Equal texts do not stop the walk, so a new "b" lands after an existing one. The first
    // greater text ends it, which gives a sorted result only if the siblings are already in order.
    if (lstrcmpiW(TextOf(h, s, c).c_str(), text.c_str()) > 0) break;
    after = c;
  }
  return after;
}

void Store(Item *item, const TVITEMEXW &in, bool checkboxes) {
  UINT mask = in.mask;
  if (mask & TVIF_TEXT) {
    // LPSTR_TEXTCALLBACKW is a marker and not a readable pointer, so it is tested before the text
    // is copied. A null pointer stores empty text.
    item->textCallback = in.pszText == LPSTR_TEXTCALLBACKW;
    item->text = item->textCallback || !in.pszText ? std::u16string() : std::u16string(in.pszText);
  }
  if (mask & TVIF_IMAGE) item->image = in.iImage;
  if (mask & TVIF_SELECTEDIMAGE) item->selImage = in.iSelectedImage;
  if (mask & TVIF_CHILDREN) item->children = in.cChildren;
  if (mask & TVIF_PARAM) item->param = in.lParam;
  // Only bits in stateMask change: state 0x20 with a new state of 0x02 and a mask of 0x02 becomes
  // 0x22.
  if (mask & TVIF_STATE) item->state = (item->state & ~in.stateMask) | (in.state & in.stateMask);
  if (mask & TVIF_INTEGRAL) item->integral = std::max(1, in.iIntegral);
  if (mask & TVIF_STATEEX) item->stateEx = in.uStateEx & TVIS_EX_ALL;
  if (mask & TVIF_EXPANDEDIMAGE) item->expandedImage = in.iExpandedImage;
  // With check boxes an item without a state image gets image 1, the unchecked box.
  if (checkboxes && !(item->state & TVIS_STATEIMAGEMASK)) item->state |= INDEXTOSTATEIMAGEMASK(1);
}

// Expects the item to be unlinked already. Each child is unlinked before its own release, so the
// loop always reads a current first child.
void Release(HWND h, State &s, Item *item) {
  while (item->first) {
    Item *child = item->first;
    Unlink(child);
    Release(h, s, child);
  }
  // Sent while the item is still in s.live, so the parent can still use its handle. The state's
  // pointers to it are cleared after this, which also covers those the handler set.
  NotifyTree(h, s, TVN_DELETEITEMW, item, nullptr, 0);
  if (s.caret == item) s.caret = nullptr;
  if (s.drop == item) s.drop = nullptr;
  if (s.hot == item) s.hot = nullptr;
  if (s.pressItem == item) s.pressItem = nullptr;
  if (s.editOnTimer == item) s.editOnTimer = nullptr;
  ForgetTip(h, s, item);
  s.live.erase(item);
  delete item;
}

// Climbs from inner to the top; an item contains itself, and the root contains the items linked
// below it.
bool Contains(const Item *outer, const Item *inner) {
  for (const Item *p = inner; p; p = p->parent)
    if (p == outer) return true;
  return false;
}

}  // namespace

DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)); }

// These handles are fixed codes, not item addresses, and must not be followed as pointers.
bool IsSpecial(HTREEITEM h) {
  return h == TVI_ROOT || h == TVI_FIRST || h == TVI_LAST || h == TVI_SORT;
}

Item *ItemOf(const State &s, HTREEITEM h) {
  auto *item = reinterpret_cast<Item *>(h);
  // The pointer is only looked up, not followed, so a handle to a deleted item gives null.
  if (!h || IsSpecial(h) || !s.live.count(item)) return nullptr;
  return item;
}

Item *ParentOf(State &s, HTREEITEM h) {
  // Both a null handle and TVI_ROOT mean the root here, while ItemOf gives null for them.
  if (!h || h == TVI_ROOT) return &s.root;
  return ItemOf(s, h);
}

size_t CountOf(const State &s) { return s.live.size(); }

// The image index sits in bits 12 to 15: a state of 0x2000 gives 2.
UINT StateImage(const Item *item) { return (item->state & TVIS_STATEIMAGEMASK) >> 12; }

LRESULT NotifyTree(HWND h, State &s, UINT code, Item *oldItem, Item *newItem, UINT action, POINT pt) {
  NMTREEVIEWW nm{};
  nm.action = action;
  nm.ptDrag = pt;
  auto fill = [](TVITEMW &out, Item *item) {
    if (!item) return;
    out.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
    out.hItem = HandleOf(item);
    out.state = item->state;
    out.stateMask = 0xFFFF;
    out.lParam = item->param;
  };
  fill(nm.itemOld, oldItem);
  fill(nm.itemNew, newItem);
  return SendNotify(h, s, code, &nm.hdr);
}

// Asks the parent for the callback fields in `mask`, into `out` (whose text buffer is the
// caller's); TVIF_DI_SETITEM in the answer keeps what it gave.
static void DispInfo(HWND h, State &s, Item *item, UINT mask, TVITEMW *out) {
  NMTVDISPINFOW nm{};
  nm.item.mask = mask;
  nm.item.hItem = HandleOf(item);
  nm.item.state = item->state;
  nm.item.stateMask = 0xFFFF;
  nm.item.lParam = item->param;
  nm.item.pszText = out->pszText;
  nm.item.cchTextMax = out->cchTextMax;
  nm.item.iImage = item->image;
  nm.item.iSelectedImage = item->selImage;
  nm.item.cChildren = item->children;
  SendNotify(h, s, TVN_GETDISPINFOW, &nm.hdr);
  // If the handler deleted the item, out keeps what the caller put there and the item is not
  // touched.
  if (!s.live.count(item)) return;
  if ((mask & TVIF_TEXT) && out->pszText && out->cchTextMax > 0) {
    // The parent may point at its own text rather than fill the buffer.
    if (nm.item.pszText && nm.item.pszText != out->pszText && nm.item.pszText != LPSTR_TEXTCALLBACKW) {
      // Leaves room for the terminator: a buffer of 10 takes at most 9 characters. The move
      // tolerates a source that overlaps the buffer.
      size_t n = std::min<size_t>(std::char_traits<char16_t>::length(nm.item.pszText), size_t(out->cchTextMax - 1));
      std::memmove(out->pszText, nm.item.pszText, n * sizeof(WCHAR));
      out->pszText[n] = 0;
    } else if (!nm.item.pszText) {
      out->pszText[0] = 0;
    } else {
      // The parent may have filled the buffer to its last character, so the end is closed here.
      out->pszText[out->cchTextMax - 1] = 0;
    }
  }
  if (mask & TVIF_IMAGE) out->iImage = nm.item.iImage;
  if (mask & TVIF_SELECTEDIMAGE) out->iSelectedImage = nm.item.iSelectedImage;
  if (mask & TVIF_CHILDREN) out->cChildren = nm.item.cChildren;
  if (!(nm.item.mask & TVIF_DI_SETITEM)) return;
  if (mask & TVIF_TEXT) item->text = out->pszText ? out->pszText : u"", item->textCallback = false;
  if (mask & TVIF_IMAGE) item->image = nm.item.iImage;
  if (mask & TVIF_SELECTEDIMAGE) item->selImage = nm.item.iSelectedImage;
  if (mask & TVIF_CHILDREN) item->children = nm.item.cChildren;
}

std::u16string TextOf(HWND h, State &s, Item *item) {
  if (!item->textCallback) return item->text;
  // Starts zeroed, so the text is empty if the item goes away before an answer is stored.
  WCHAR buffer[kMaxText] = {};
  TVITEMW out{};
  out.pszText = buffer;
  out.cchTextMax = kMaxText;
  DispInfo(h, s, item, TVIF_TEXT, &out);
  return buffer;
}

int ImageOf(HWND h, State &s, Item *item, bool selected) {
  // The expanded image wins over both the normal and the selected one, but only while the item
  // really has a child.
  if ((item->state & TVIS_EXPANDED) && item->expandedImage != I_IMAGENONE && item->first) return item->expandedImage;
  int image = selected ? item->selImage : item->image;
  if (image != I_IMAGECALLBACK) return image;
  TVITEMW out{};
  DispInfo(h, s, item, selected ? TVIF_SELECTEDIMAGE : TVIF_IMAGE, &out);
  return selected ? out.iSelectedImage : out.iImage;
}

bool HasChildren(HWND h, State &s, Item *item) {
  if (item->children == I_CHILDRENAUTO) return item->first != nullptr;
  if (item->children != I_CHILDRENCALLBACK) return item->children != 0;
  // Zeroed, so an item deleted during the request counts as having no children.
  TVITEMW out{};
  DispInfo(h, s, item, TVIF_CHILDREN, &out);
  return out.cChildren != 0;
}

Item *Insert(HWND h, State &s, const TVINSERTSTRUCTW &in) {
  Item *parent = ParentOf(s, in.hParent);
  if (!parent) return nullptr;
  HTREEITEM where = in.hInsertAfter;
  TVITEMEXW fields = in.itemex;
  if (!(fields.mask & kExMask)) fields.iIntegral = 1, fields.uStateEx = 0, fields.iExpandedImage = I_IMAGENONE;
  auto *item = new (std::nothrow) Item;
  if (!item) return nullptr;
  Store(item, fields, StyleOf(h) & TVS_CHECKBOXES);
  Item *after = parent->last;
  if (where == TVI_FIRST) {
    after = nullptr;
  } else if (where == TVI_SORT) {
    after = SortedPlace(h, s, parent, TextOf(h, s, item));
  } else if (where && where != TVI_LAST && where != TVI_ROOT) {
    after = ItemOf(s, where);
    // The item to insert after must be a child of the same parent. The new item is not yet
    // registered or linked here, so a plain delete is enough and no TVN_DELETEITEMW is sent.
    if (!after || after->parent != parent) {
      delete item;
      return nullptr;
    }
  }
  s.live.insert(item);
  Link(parent, after, item);
  Changed(h, s);
  return item;
}

bool Delete(HWND h, State &s, Item *item) {
  // Cancels an edit anywhere in the subtree first; otherwise s.editing would point at a freed
  // item.
  if (s.editing && Contains(item, s.editing)) EndEdit(h, s, true);
  if (item == &s.root) {
    // While set, a nested Delete from a handler does not select an heir in a tree that is being
    // emptied.
    s.deleting = true;
    while (s.root.first) {
      Item *child = s.root.first;
      Unlink(child);
      Release(h, s, child);
    }
    s.deleting = false;
    s.top = 0;
    s.scrollX = 0;
    Changed(h, s);
    return true;
  }
  // Worked out before Release, which clears s.caret and frees the item.
  bool hadCaret = s.caret && Contains(item, s.caret);
  // Next sibling, else previous, else parent: in A, B, C deleting B selects C and deleting C
  // selects B. The last top-level item has no heir, and the parent is told of an empty selection
  // instead.
  Item *heir = item->next ? item->next : item->prev ? item->prev : item->parent == &s.root ? nullptr : item->parent;
  Unlink(item);
  Release(h, s, item);
  Changed(h, s);
  if (hadCaret && heir && !s.deleting) Select(h, s, heir, TVGN_CARET, TVC_UNKNOWN);
  else if (hadCaret) NotifyTree(h, s, TVN_SELCHANGEDW, nullptr, nullptr, TVC_UNKNOWN);
  return true;
}

bool GetItem(HWND h, State &s, TVITEMEXW *out) {
  Item *item = ItemOf(s, out->hItem);
  if (!item) return false;
  // Fields held by the item are copied directly; those left to the parent are gathered here and
  // fetched with one notification at the end.
  UINT mask = out->mask, callbacks = 0;
  if (mask & TVIF_TEXT) {
    if (item->textCallback) {
      callbacks |= TVIF_TEXT;
    } else if (out->pszText && out->cchTextMax > 0) {
      size_t n = std::min(item->text.size(), size_t(out->cchTextMax - 1));
      std::memcpy(out->pszText, item->text.data(), n * sizeof(WCHAR));
      out->pszText[n] = 0;
    }
  }
  if (mask & TVIF_IMAGE) {
    out->iImage = item->image;
    if (item->image == I_IMAGECALLBACK) callbacks |= TVIF_IMAGE;
  }
  if (mask & TVIF_SELECTEDIMAGE) {
    out->iSelectedImage = item->selImage;
    if (item->selImage == I_IMAGECALLBACK) callbacks |= TVIF_SELECTEDIMAGE;
  }
  if (mask & TVIF_CHILDREN) {
    if (item->children == I_CHILDRENCALLBACK) callbacks |= TVIF_CHILDREN;
    else out->cChildren = item->children == I_CHILDRENAUTO ? (item->first ? 1 : 0) : item->children;
  }
  if (mask & TVIF_PARAM) out->lParam = item->param;
  if (mask & TVIF_STATE) out->state = item->state & out->stateMask;
  if (mask & TVIF_INTEGRAL) out->iIntegral = item->integral;
  if (mask & TVIF_STATEEX) out->uStateEx = item->stateEx;
  if (mask & TVIF_EXPANDEDIMAGE) out->iExpandedImage = item->expandedImage;
  // TVITEMEXW begins with the same fields as TVITEMW, so the answer lands directly in the caller's
  // structure.
  if (callbacks) DispInfo(h, s, item, callbacks, reinterpret_cast<TVITEMW *>(out));
  return true;
}

bool SetItem(HWND h, State &s, const TVITEMEXW &in) {
  Item *item = ItemOf(s, in.hItem);
  if (!item) return false;
  // Callers without the extended fields pass the shorter TVITEMW.
  TVITEMEXW fields{};
  // Copying the long size from a short structure would read past its end; fields not copied stay
  // zero.
  std::memcpy(&fields, &in, (in.mask & kExMask) ? sizeof(TVITEMEXW) : sizeof(TVITEMW));
  bool wasSelected = item->state & TVIS_SELECTED;
  // No default check-box image here, so a caller can set state image 0 to remove an item's box.
  Store(item, fields, false);
  if (in.mask & TVIF_STATE) {
    // The caret and the drop target follow their state bits.
    if ((in.stateMask & TVIS_SELECTED) && !(item->state & TVIS_SELECTED) && wasSelected && s.caret == item)
      s.caret = nullptr;
    // The expanded bit decides which items have rows, so the row list must be built again.
    if ((in.stateMask & TVIS_EXPANDED)) s.rowsStale = true;
  }
  Changed(h, s);
  return true;
}

Item *NextItem(HWND h, State &s, UINT code, HTREEITEM from) {
  Item *item = ItemOf(s, from);
  const std::vector<Item *> &rows = Rows(s);
  switch (code) {
    case TVGN_ROOT: return s.root.first;
    case TVGN_CARET: return s.caret;
    case TVGN_DROPHILITE: return s.drop;
    case TVGN_FIRSTVISIBLE: return s.top < static_cast<int>(rows.size()) ? rows[size_t(s.top)] : nullptr;
    case TVGN_LASTVISIBLE: return rows.empty() ? nullptr : rows.back();
    case TVGN_CHILD: {
      Item *parent = ParentOf(s, from);
      return parent ? parent->first : nullptr;
    }
    case TVGN_NEXTSELECTED: {
      // One item is selected at most: the caret, found after `from` in tree order.
      if (!s.caret) return nullptr;
      if (!from || from == TVI_ROOT) return s.caret;
      return nullptr;
    }
  }
  // The codes above work without a valid item; those below start from one.
  if (!item) return nullptr;
  switch (code) {
    case TVGN_NEXT: return item->next;
    case TVGN_PREVIOUS: return item->prev;
    case TVGN_PARENT: return item->parent == &s.root ? nullptr : item->parent;
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE: {
      int row = RowOf(s, item);
      // An item without a row, such as one under a collapsed parent, has no visible neighbour.
      if (row < 0) return nullptr;
      row += code == TVGN_NEXTVISIBLE ? 1 : -1;
      return row >= 0 && row < static_cast<int>(rows.size()) ? rows[size_t(row)] : nullptr;
    }
  }
  (void)h;
  return nullptr;
}

bool SortChildren(HWND h, State &s, Item *parent, bool recurse, const TVSORTCB *cb) {
  std::vector<Item *> kids;
  for (Item *c = parent->first; c; c = c->next) kids.push_back(c);
  if (cb) {
    // Fails before any link has been changed.
    if (!cb->lpfnCompare) return false;
    MergeSort(kids, [cb](Item *a, Item *b) { return cb->lpfnCompare(a->param, b->param, cb->lParam) < 0; });
  } else {
    std::vector<std::u16string> texts;
    // Each text is fetched once before sorting, so comparisons do not ask the parent for callback
    // text again and again.
    for (Item *c : kids) c->level = static_cast<int>(texts.size()), texts.push_back(TextOf(h, s, c));
    // The level field holds each child's index into `texts` while sorting.
    MergeSort(kids, [&texts](Item *a, Item *b) {
      return lstrcmpiW(texts[size_t(a->level)].c_str(), texts[size_t(b->level)].c_str()) < 0;
    });
    for (Item *c : kids) c->level = parent->level + 1;
  }
  // The list is emptied and rebuilt in sorted order; Link appends after parent->last, so that must
  // start out null.
  parent->first = parent->last = nullptr;
  for (Item *c : kids) c->next = c->prev = nullptr, Link(parent, parent->last, c);
  // Walks the copied list, so each child's own children are sorted with the same comparison.
  if (recurse)
    for (Item *c : kids) SortChildren(h, s, c, true, cb);
  Changed(h, s);
  return true;
}

}  // namespace qv::commctl::tree
