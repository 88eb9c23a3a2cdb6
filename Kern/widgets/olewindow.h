// biOleWindow: the in-place part of the widgets' scriptable controls: IOleInPlaceObject
// (with IOleWindow) and IOleObject, the control's font object and the client site a host
// sets. The window operation and DoVerb are the control's; QueryInterface, AddRef and
// Release are the control's too.
#pragma once
#include <win32/oleinplace.h>

#include "objects/oleobject.h"
#include "toolkit/font.h"

class biOleWindow : public IOleInPlaceObject, public bIOleObject {
 public:
  biOleWindow();
  ~biOleWindow() override;

  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  HRESULT InPlaceDeactivate() override { return E_NOTIMPL; }
  HRESULT UIDeactivate() override { return E_NOTIMPL; }
  HRESULT SetObjectRects(LPCRECT, LPCRECT) override { return E_NOTIMPL; }
  HRESULT ReactivateAndUndo() override { return E_NOTIMPL; }

  // GetClientSite answers E_POINTER for a null out pointer.
  HRESULT GetClientSite(IOleClientSite **site) override;

  iFont *FontObject() const { return fontObject; }

 protected:
  // The font object goes (the control calls it once its window is gone).
  void ReleaseFont();

  iFont *fontObject = nullptr;
};
