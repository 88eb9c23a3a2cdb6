// bBrowserSite: the sites through which a window holds a web browser in place (client
// site, in-place site, document host), as the segment displays and the pages with an
// embedded browser use them. The operations that do no work answer from the holder's
// table, because the holders answer them differently on purpose: the core's displays
// refuse (E_FAIL) what they do not do, the terminology check's pane takes part as a plain
// in-place site (S_OK for every notice), the main program's HTML view answers "not
// implemented". The interfaces' identity and counts, GetWindow, ContextSensitiveHelp,
// GetHostInfo and GetExternal stay with the holder.
#pragma once
#include <win32/oleinplace.h>
#include <win32/webbrowser.h>

struct BROWSER_SITE_ANSWERS {
  // IOleClientSite
  HRESULT saveObject, getMoniker, getContainer, showObject, onShowWindow, requestNewObjectLayout;
  // IOleInPlaceSite
  HRESULT getWindowContext, scroll, onUIDeactivate, onInPlaceDeactivate, discardUndoState, deactivateAndUndo,
      onPosRectChange;
  // IDocHostUIHandler
  HRESULT showContextMenu, hideUI, updateUI, enableModeless, onDocWindowActivate, onFrameWindowActivate,
      resizeBorder, translateAccelerator, getOptionKeyPath, getDropTarget, translateUrl, filterDataObject;

  // The same answer everywhere, for a holder to change where it answers otherwise.
  static constexpr BROWSER_SITE_ANSWERS Every(HRESULT hr) {
    return {hr, hr, hr, hr, hr, hr, hr, hr, hr, hr, hr, hr, hr, hr, hr, hr, hr, hr, hr, hr, hr, hr, hr, hr, hr};
  }
};

class bBrowserSite : public IOleClientSite, public IOleInPlaceSite, public IDocHostUIHandler {
 public:
  // The table lives as long as the site (a holder's constant).
  explicit bBrowserSite(const BROWSER_SITE_ANSWERS &answers) : answers(answers) {}

  // ---- IOleClientSite ----
  HRESULT SaveObject() override { return answers.saveObject; }
  HRESULT GetMoniker(DWORD, DWORD, IMoniker **) override { return answers.getMoniker; }
  HRESULT GetContainer(IOleContainer **) override { return answers.getContainer; }
  HRESULT ShowObject() override { return answers.showObject; }
  HRESULT OnShowWindow(BOOL) override { return answers.onShowWindow; }
  HRESULT RequestNewObjectLayout() override { return answers.requestNewObjectLayout; }
  // ---- IOleInPlaceSite: the browser may always go active in place ----
  HRESULT CanInPlaceActivate() override { return S_OK; }
  HRESULT OnInPlaceActivate() override { return S_OK; }
  HRESULT OnUIActivate() override { return S_OK; }
  HRESULT GetWindowContext(IOleInPlaceFrame **, IOleInPlaceUIWindow **, LPRECT, LPRECT,
                           LPOLEINPLACEFRAMEINFO) override {
    return answers.getWindowContext;
  }
  HRESULT Scroll(SIZE) override { return answers.scroll; }
  HRESULT OnUIDeactivate(BOOL) override { return answers.onUIDeactivate; }
  HRESULT OnInPlaceDeactivate() override { return answers.onInPlaceDeactivate; }
  HRESULT DiscardUndoState() override { return answers.discardUndoState; }
  HRESULT DeactivateAndUndo() override { return answers.deactivateAndUndo; }
  HRESULT OnPosRectChange(LPCRECT) override { return answers.onPosRectChange; }
  // ---- IDocHostUIHandler: the browser's own interface is shown ----
  HRESULT ShowContextMenu(DWORD, POINT *, IUnknown *, IDispatch *) override { return answers.showContextMenu; }
  HRESULT ShowUI(DWORD, IOleInPlaceActiveObject *, IOleCommandTarget *, IOleInPlaceFrame *,
                 IOleInPlaceUIWindow *) override {
    return S_OK;
  }
  HRESULT HideUI() override { return answers.hideUI; }
  HRESULT UpdateUI() override { return answers.updateUI; }
  HRESULT EnableModeless(BOOL) override { return answers.enableModeless; }
  HRESULT OnDocWindowActivate(BOOL) override { return answers.onDocWindowActivate; }
  HRESULT OnFrameWindowActivate(BOOL) override { return answers.onFrameWindowActivate; }
  HRESULT ResizeBorder(LPCRECT, IOleInPlaceUIWindow *, BOOL) override { return answers.resizeBorder; }
  HRESULT TranslateAccelerator(MSG *, const GUID *, DWORD) override { return answers.translateAccelerator; }
  HRESULT GetOptionKeyPath(LPOLESTR *, DWORD) override { return answers.getOptionKeyPath; }
  HRESULT GetDropTarget(IDropTarget *, IDropTarget **) override { return answers.getDropTarget; }
  HRESULT TranslateUrl(DWORD, LPWSTR, LPWSTR *) override { return answers.translateUrl; }
  HRESULT FilterDataObject(IDataObject *, IDataObject **) override { return answers.filterDataObject; }

 private:
  const BROWSER_SITE_ANSWERS &answers;
};
