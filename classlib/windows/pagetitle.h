// A page's title alone. IPropertyPage::GetPageInfo also measures the page's dialog for its
// size (the first call per page creates the whole dialog), which a caller that only names
// the page does not need: the pages of this class library answer IPageTitle besides.
#pragma once
#include <string>
#include <win32/com.h>

QV_DEFINE_GUID(IID_IPageTitle, 0x0635A25E, 0x28B8, 0x4864, 0xA1, 0x21, 0x63, 0x48, 0xD8, 0x5E, 0xB0, 0x0F);

struct IPageTitle : IUnknown {
  // The title GetPageInfo hands out, into the buffer (cut to its capacity).
  virtual HRESULT GetPageTitle(WCHAR *buffer, int capacity) = 0;
};

class vPropertyPage;
// The answer of a property page's QueryInterface for IID_IPageTitle: a small object that asks
// the page's GetTitle and holds a reference to the page while it lives.
HRESULT CreatePageTitle(vPropertyPage *page, void **ppv);

// The title of the object's page: through IPageTitle when the object answers it, otherwise
// through IPropertyPage::GetPageInfo. False when the object has no page.
bool QueryPageTitle(IUnknown *object, std::u16string &title);
