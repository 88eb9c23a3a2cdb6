/*
 * Holds the parts of a profile page that do not depend on its class, so the page template in the
 * header only forwards to them. A page's ProfilePageKind supplies the template, icon, title and
 * help context, while the help address is looked up by the class identifier that the page itself
 * reports.
 */
#include "settings/profilepage.h"

#include <interfaces/helpsystem.h>
#include "corepage.h"
#include "coretexts.h"

int ProfilePageHelpFile(IUnknown *page, IHostDepends *depends, WCHAR *buffer, int capacity) {
  if (!page || !depends || !buffer || capacity <= 0) return 0;
  IHelpSystem *help = nullptr;
  if (FAILED(depends->QueryHostInterface(IID_IHelpSystem, reinterpret_cast<void **>(&help))) || !help) return 0;
  int length = 0;
  IPersist *persist = nullptr;
  CLSID clsid{};
  if (SUCCEEDED(page->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist))) && persist &&
      SUCCEEDED(persist->GetClassID(&clsid))) {
    WCHAR text[48] = {};
    StringFromGUID2(clsid, text, 48);
    // Goes in as the buffer's capacity and comes back as the length.
    ULONG size = static_cast<ULONG>(capacity);
    if (help->GetHelpURL(0, text, buffer, &size) == S_OK) length = static_cast<int>(size);
  }
  if (persist) persist->Release();
  help->Release();
  // On failure the caller finds an empty string, whatever the help system left there.
  if (length == 0) buffer[0] = 0;
  return length;
}

const DLGTEMPLATE *ProfilePageTemplate(const ProfilePageKind &kind, DWORD *size) {
  return CorePageTemplate(kind.templateId, size);
}

bool CreateProfilePageWindow(biPropertyPage &page, HWND parent) { return CreateCorePage(page, parent); }

int ProfilePageTitle(biPropertyPage &page, const ProfilePageKind &kind, WCHAR *buffer, int capacity,
                     DWORD *helpContext) {
  if (helpContext) *helpContext = kind.helpContext;
  const WCHAR *title = page.TranslateString(kind.title, u"kern.profile");
  // The full length is returned even if the copy is cut: a title of five characters with capacity
  // 4 copies three and returns 5.
  int length = lstrlenW(title);
  if (buffer && capacity > 0) lstrcpynW(buffer, title, capacity);
  return length;
}

HRESULT ProfilePageIcons(const ProfilePageKind &kind, HICON *large, HICON *small, UINT iconSize) {
  auto load = [&kind](int size) -> HICON {
    // The resource module goes first, the core's own module is the fallback.
    for (HMODULE module : {CoreTexts().Resources(), CoreTexts().OwnModule()}) {
      if (!module) continue;
      if (auto icon = static_cast<HICON>(
              LoadImageW(module, MAKEINTRESOURCEW(kind.templateId), IMAGE_ICON, size, size, 0)))
        return icon;
    }
    return nullptr;
  };
  if (large) *large = load(LOWORD(iconSize));
  if (small) *small = load(HIWORD(iconSize));
  return S_OK;
}
