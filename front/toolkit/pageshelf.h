// CDlgErrorOpt_Shelf: a shelf whose pages are property pages, one tab per page, and
// CFilterTreeBar, the filter-tree bar built on it. The bar's owner fills the page array
// (holding one reference per page) and then calls RefreshPages and ActivatePage.
#pragma once
#include <win32/proppage.h>
#include "objects/arr.h"
#include "toolkit/shelf.h"

// The sink a bar window tells of its window and of changes of its pages.
class vPluginBarNotify {
 public:
  virtual void OnBarCreated(HWND window) = 0;
  virtual void OnPagesChanged() = 0;

 protected:
  ~vPluginBarNotify() = default;
};

class CDlgErrorOpt_Shelf : public CShelf {
 public:
  CDlgErrorOpt_Shelf();
  ~CDlgErrorOpt_Shelf() override;

  // Activates the page of the current tab; 1.
  LRESULT OnPageChanged() override;
  // Moves the active page to the page rectangle; 1.
  int OnSize(int width, int height) override;
  // Minimum: the widest and tallest page seen so far, + 4 each; 1.
  int GetMinSize(SIZE *least, SIZE *most) override;

  // The content rectangle inset by 2 on every side.
  void GetPageRect(RECT *rect) const;
  // Hides the active page, selects the tab and shows page `index` (none for -1 or an index
  // past the end).
  void ActivatePage(int index);
  // Activates every page in the shelf, takes its title as its tab and its size; one tab per
  // page (a page without page information keeps a tab with an empty title). What
  // UpdateWindow answers.
  BOOL RefreshPages();
  // The active page's accelerators: 1 when the page consumed the message.
  int TranslateKey(MSG *message);

  tArr<IPropertyPage *> &Pages() { return pages; }
  int ActiveIndex() const { return active; }
  // The index taken as active without showing or hiding anything.
  void SetActiveIndex(int index) { active = index; }
  void SetNotify(vPluginBarNotify *value) { sink = value; }
  vPluginBarNotify *Notify() const { return sink; }
  SIZE PageSize() const { return SIZE{pageWidth, pageHeight}; }
  SIZE Largest() const { return SIZE{widest, tallest}; }

 private:
  IPropertyPage *Page(int index) const {
    return index >= 0 && static_cast<UINT>(index) < pages.Count() ? pages[static_cast<UINT>(index)] : nullptr;
  }

  tArr<IPropertyPage *> pages;
  int pageWidth = 0, pageHeight = 0;
  int active = -1;
  int widest = 0, tallest = 0;
  vPluginBarNotify *sink = nullptr;
  bool activating = false;
};

// The filter-tree bar: a visible child shelf of property pages.
class CFilterTreeBar : public CDlgErrorOpt_Shelf {
 public:
  ~CFilterTreeBar() override;
  HWND Create(IUnknown *hostConnector, HWND parent, const RECT *rect);
};
