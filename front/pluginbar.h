// CPluginBar: the window class of the options bar and the plug-in bar, a property-page shelf
// that tells an optional listener of its new window.
#pragma once
#include "toolkit/pageshelf.h"

class CPluginBar : public CDlgErrorOpt_Shelf {
 public:
  CPluginBar() = default;
  // Every page reference is let go (each slot cleared) before the shelf goes.
  ~CPluginBar() override;

  // The shelf window as a visible child that clips its siblings and children; the listener
  // is told of it. The window handle, null when it could not be made.
  HWND Create(IUnknown *parentObject, HWND parent, const RECT *rect);
};
