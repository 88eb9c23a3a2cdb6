// The bar parts: the page list of a property-page shelf, driven by the core.
#include "barparts.h"

#include <new>
#include <vector>

namespace {
// Hands out a counted reference, which the receiver has to release.
template <class I>
HRESULT Hand(I *object, void **ppv) {
  object->AddRef();
  *ppv = object;
  return S_OK;
}

// The result is a reference of its own, or null for an object that is no property page. Callers
// store such a null as an entry of the list.
IPropertyPage *AsPage(IUnknown *object) {
  IPropertyPage *page = nullptr;
  if (!object || FAILED(object->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page)))) return nullptr;
  return page;
}
}  // namespace

biFrameBar::biFrameBar(CDlgErrorOpt_Shelf *window, bool notify) : bar(window), notifying(notify) {
  if (bar && notifying) bar->SetNotify(this);
}

// The sink is cleared only while it is still this bar, since another may have been set on the
// window since.
biFrameBar::~biFrameBar() {
  if (bar && notifying && bar->Notify() == this) bar->SetNotify(nullptr);
}

// The three bar classes differ only in the id they pass as own; each answers it with the same
// IFrameOptionsBar part of the object.
HRESULT biFrameBar::AnswerBar(REFIID riid, REFIID own, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, own)) return Hand(static_cast<IFrameOptionsBar *>(this), ppv);
  return biFrameObject2::QueryInterface(riid, ppv);
}

// Tells the window's current sink, which need not be this bar: a filter-tree bar never registers
// itself but still reports to a sink set by another.
void biFrameBar::PagesChanged() {
  if (bar && bar->Notify()) bar->Notify()->OnPagesChanged();
}

void biFrameBar::OnPagesChanged() {
  ISplitView *split = nullptr;
  if (SUCCEEDED(QueryHostInterface(IID_ISplitView, reinterpret_cast<void **>(&split))) && split) {
    split->Relayout();
    split->Release();
  }
}

// Everything that can run out of memory here happens before the old list is touched. A null array
// means an empty list.
HRESULT biFrameBar::SetPages(IUnknown *const *given, ULONG count) {
  if (!bar) return E_FAIL;
  if (!given) count = 0;
  tArr<IPropertyPage *> &pages = bar->Pages();
  std::vector<IPropertyPage *> next;
  try {
    next.reserve(count);
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  }
  // The new references are taken before the old ones are released, so a page in both lists stays
  // alive throughout.
  for (ULONG i = 0; i < count; ++i) next.push_back(AsPage(given[i]));
  int remembered = bar->ActiveIndex();
  bar->SetActiveIndex(-1);
  for (UINT i = 0; i < pages.Count(); ++i) {
    IPropertyPage *old = pages[i];
    if (!old) continue;
    bool kept = false;
    // A page that is also in the new list is not deactivated; just its old reference goes.
    for (IPropertyPage *page : next) kept = kept || page == old;
    if (!kept) old->Deactivate();
    old->Release();
  }
  pages.SetSize(static_cast<UINT>(next.size()));
  for (UINT i = 0; i < next.size(); ++i) pages[i] = next[i];  // the references from AsPage
  bar->RefreshPages();
  // The same index is activated again if it still exists: with 2 new pages, 1 stays 1 but 2 falls
  // back to 0.
  bar->ActivatePage(remembered >= 0 && static_cast<UINT>(remembered) < pages.Count() ? remembered : 0);
  PagesChanged();
  return S_OK;
}

HRESULT biFrameBar::GetPage(ULONG index, IUnknown **page) {
  if (!bar) return E_FAIL;
  if (index >= bar->Pages().Count()) return E_INVALIDARG;
  if (!page) return E_POINTER;
  *page = nullptr;
  IPropertyPage *entry = bar->Pages()[index];
  if (!entry) return E_NOINTERFACE;
  return Hand(static_cast<IUnknown *>(entry), reinterpret_cast<void **>(page));
}

// The active page is taken out of use while it is still in the list, before its reference is
// released. Removing page 1 while page 3 is active leaves the same page active under index 2.
HRESULT biFrameBar::RemovePage(ULONG index) {
  if (!bar) return E_FAIL;
  tArr<IPropertyPage *> &pages = bar->Pages();
  if (index >= pages.Count()) return E_FAIL;
  int at = static_cast<int>(index);
  int current = bar->ActiveIndex();
  if (at == current) bar->ActivatePage(-1);
  if (pages[index]) pages[index]->Release();
  pages.RemoveAt(index);
  bar->RefreshPages();
  if (at < current) --current;
  if (at == current)
    bar->ActivatePage(current);
  else
    bar->SetActiveIndex(current);
  PagesChanged();
  return S_OK;
}

// An index past the end appends. An object that is no property page still takes a slot, as a null
// entry, and the call succeeds.
HRESULT biFrameBar::InsertPage(ULONG index, IUnknown *page) {
  if (!bar) return E_FAIL;
  if (!page) return E_FAIL;
  tArr<IPropertyPage *> &pages = bar->Pages();
  UINT at = index < pages.Count() ? index : pages.Count();
  pages.InsertAt(at, AsPage(page));
  // With page 1 active, inserting at 0 or 1 moves the active index to 2, inserting at 2 leaves it.
  // An index of -1 never moves.
  if (bar->ActiveIndex() >= static_cast<int>(at)) bar->SetActiveIndex(bar->ActiveIndex() + 1);
  bar->RefreshPages();
  PagesChanged();
  return S_OK;
}

// A handle whose window has been destroyed is reported as null with S_FALSE.
HRESULT biFrameBar::GetWindow(HWND *window) {
  if (!window) return E_POINTER;
  *window = bar && bar->GetHwnd() && IsWindow(bar->GetHwnd()) ? bar->GetHwnd() : nullptr;
  return *window ? S_OK : S_FALSE;
}

HRESULT biFrameBar::Create(IUnknown *parent, HWND parentWindow, const RECT *rect) {
  if (!bar) return E_FAIL;
  RECT r = rect ? *rect : RECT{};
  // The qualified name calls CShelf's own Create, bypassing any override in the derived window
  // class.
  if (!bar->CShelf::Create(parent, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, parentWindow, &r))
    return E_FAIL;
  if (bar->Notify()) bar->Notify()->OnBarCreated(bar->GetHwnd());
  UINT count = bar->Pages().Count();
  if (count) {
    // Pages may have been set before the window existed, so the remembered one is activated anew
    // now that there is a window.
    int old = bar->ActiveIndex();
    bar->SetActiveIndex(-1);
    bar->RefreshPages();
    bar->ActivatePage(old >= 0 && static_cast<UINT>(old) < count ? old : 0);
  }
  PagesChanged();
  return S_OK;
}

// Leaves the page list as it is, unlike LetWindowGo and ClosePart. Afterwards the methods that
// need the window return E_FAIL.
HRESULT biFrameBar::ForgetWindow() {
  if (bar && notifying && bar->Notify() == this) bar->SetNotify(nullptr);
  bar = nullptr;
  return S_OK;
}

void biFrameBar::LetWindowGo() {
  // The sink goes first, so that the change reported by SetPages no longer comes back to this bar.
  if (bar && notifying && bar->Notify() == this) bar->SetNotify(nullptr);
  if (bar) SetPages(nullptr, 0);
  bar = nullptr;
}

HRESULT biFrameBar::ClosePart() {
  if (bar && notifying && bar->Notify() == this) bar->SetNotify(nullptr);
  if (bar) SetPages(nullptr, 0);
  bar = nullptr;
  // May destroy this object, so no member is touched after it.
  Release();
  return S_OK;
}
