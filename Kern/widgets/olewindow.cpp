// The in-place part of the widgets' controls.
#include "olewindow.h"

#include <new>

biOleWindow::biOleWindow() : fontObject(new (std::nothrow) iFont) {}

biOleWindow::~biOleWindow() { ReleaseFont(); }

// Clearing the pointer makes a second call harmless: the destructor calls this again after a
// control has already done so.
void biOleWindow::ReleaseFont() {
  if (fontObject) fontObject->Release();
  fontObject = nullptr;
}

HRESULT biOleWindow::GetClientSite(IOleClientSite **out) {
  if (!out) return E_POINTER;
  return bIOleObject::GetClientSite(out);
}
