// CTreeFillCursor: rebuilds a tree-view in place. The caller walks its data depth-first and
// hands the cursor each item's values; the cursor overwrites the item that stands at that
// position, inserts one where none is, and deletes what is left over at the end of each
// level, so that handles, scroll position and the user's expansion survive a refill.
#pragma once
#include <win32/win32.h>

#include "objects/arr.h"

// False for null, TVI_ROOT, TVI_FIRST, TVI_LAST and TVI_SORT.
bool IsRealTreeItem(HTREEITEM item);

// After a real item: every sibling following it is deleted; otherwise, below a real
// parent, all its children; otherwise nothing (the top level is never cleared wholesale).
void DeleteTreeItemsAfter(HWND tree, HTREEITEM parent, HTREEITEM after);

class CTreeFillCursor {
 public:
  static constexpr int kTextRoom = 512;

  explicit CTreeFillCursor(HWND tree);
  CTreeFillCursor(const CTreeFillCursor &) = delete;
  CTreeFillCursor &operator=(const CTreeFillCursor &) = delete;

  // Reads the item's current values into the record (nothing to read: a new item follows).
  void Fetch(HTREEITEM item);

  void SetText(const WCHAR *text);
  void SetParam(LONG value);
  // Image 0 keeps the item's images.
  void SetImages(int image, int selectedImage);
  void SetExpanded(bool flag) { SetStateBit(TVIS_EXPANDED, flag); }
  void SetBold(bool flag) { SetStateBit(TVIS_BOLD, flag); }
  void SetStateImage(UINT index);

  void Put();
  void Down();
  void Up();
  UINT GetDepth() const { return parents.Count(); }

  const TVITEMW &Record() const { return item; }
  HTREEITEM Parent() const { return parent; }
  HTREEITEM After() const { return after; }

 private:
  void SetStateBit(UINT bit, bool flag);
  HTREEITEM Next(HTREEITEM from, UINT how) const;

  HTREEITEM parent = nullptr;
  HTREEITEM after = nullptr;
  TVITEMW item{};
  HWND tree;
  tStack<HTREEITEM> parents;
  HTREEITEM outerParent = nullptr;
  WCHAR text[kTextRoom]{};
};
