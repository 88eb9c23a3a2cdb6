/*
 * Gives a page's title without building its dialog. CreatePageTitle wraps the page in a small
 * counted object whose GetPageTitle asks the page directly. QueryPageTitle is the reading side: it
 * tries that interface first and turns to the full page information when it is absent or fails.
 */
#include "windows/pagetitle.h"

#include <atomic>
#include <new>
#include "windows/proppage.h"

namespace {

class CPageTitle final : public IPageTitle {
 public:
  // Holds the page through its own interface, so the raw pointer stays valid until the destructor
  // gives the reference back.
  explicit CPageTitle(vPropertyPage *page) : page(page) { Owner()->AddRef(); }
  ~CPageTitle() { Owner()->Release(); }

  // The page's identity: every other interface is the page's own.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualGuid(riid, IID_IPageTitle)) {
      *ppv = static_cast<IPageTitle *>(this);
      AddRef();
      return S_OK;
    }
    return Owner()->QueryInterface(riid, ppv);
  }
  ULONG AddRef() override { return ++references; }
  ULONG Release() override {
    ULONG left = --references;
    if (!left) delete this;
    return left;
  }

  HRESULT GetPageTitle(WCHAR *buffer, int capacity) override {
    if (!buffer || capacity <= 0) return E_POINTER;
    // Emptied first, so a page that writes nothing yields an empty title and S_OK.
    buffer[0] = 0;
    try {
      DWORD helpContext = 0;
      page->GetTitle(buffer, capacity, &helpContext);
    } catch (...) {
      buffer[0] = 0;
      return E_FAIL;
    }
    buffer[capacity - 1] = 0;
    return S_OK;
  }

 private:
  IUnknown *Owner() const { return page->PageInterface(); }

  vPropertyPage *page;
  std::atomic<ULONG> references{1};
};

}  // namespace

HRESULT CreatePageTitle(vPropertyPage *page, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!page) return E_NOINTERFACE;
  CPageTitle *made = new (std::nothrow) CPageTitle(page);
  if (!made) return E_OUTOFMEMORY;
  *ppv = static_cast<IPageTitle *>(made);
  // The count starts at 1, and that reference is the caller's.
  return S_OK;
}

bool QueryPageTitle(IUnknown *object, std::u16string &title) {
  title.clear();
  if (!object) return false;
  // The buffer of GetPageInfo's title.
  constexpr int kRoom = 1028;
  IPageTitle *named = nullptr;
  if (SUCCEEDED(object->QueryInterface(IID_IPageTitle, reinterpret_cast<void **>(&named))) && named) {
    WCHAR text[kRoom] = {};
    HRESULT hr = named->GetPageTitle(text, kRoom);
    named->Release();
    if (SUCCEEDED(hr)) {
      title = text;
      return true;
    }
  }
  IPropertyPage *page = nullptr;
  if (FAILED(object->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page))) || !page) return false;
  PROPPAGEINFO info{};
  info.cb = sizeof info;
  bool found = SUCCEEDED(page->GetPageInfo(&info));
  // Copied before FreePropPageInfo releases the string. A null title still counts as found and
  // leaves the text empty.
  if (found && info.pszTitle) title = info.pszTitle;
  FreePropPageInfo(&info);
  page->Release();
  return found;
}
