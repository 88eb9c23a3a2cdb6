// The options and plug-in bars' window class.
#include "pluginbar.h"

// Releases the property pages the bar still holds when it is destroyed, and creates the bar's
// child window, reporting it to the notify object only once creation has succeeded.
CPluginBar::~CPluginBar() {
  tArr<IPropertyPage *> &slots = Pages();
  for (UINT i = 0; i < slots.Count(); ++i) {
    if (slots[i]) slots[i]->Release();
    slots[i] = nullptr;
  }
}

HWND CPluginBar::Create(IUnknown *parentObject, HWND parent, const RECT *rect) {
  RECT r = rect ? *rect : RECT{};
  if (!CShelf::Create(parentObject, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, parent, &r))
    return nullptr;
  if (Notify()) Notify()->OnBarCreated(GetHwnd());
  return GetHwnd();
}
