// The view parts of the segment displays (views 300 and 400), over the frame's segment panes,
// and of the HTML views (229 and 230), each with its own window and web browser.
#pragma once
#include <interfaces/frame.h>
#include <win32/oleinplace.h>
#include <win32/webbrowser.h>
#include "frameparts.h"
#include "windows/browsersite.h"
#include "windows/wnd.h"

class bDlgSegment;

QV_DEFINE_GUID(CLSID_iFrameHTMLView, 0x509C5B53, 0xBC5A, 0x1BDF, 0x12, 0x9D, 0x2B, 0xBA, 0xCE, 0x92, 0x44, 0xC3);

// A segment display part: the core's text, range and page go to the pane (not owned) and
// through it to its display.
class biFrameSegmentDisplay : public biFrameObject2, public IFrameSegmentDisplay, public IFrameDisplayEx {
 public:
  QV_UNK_FORWARD(biFrameObject2)
  HRESULT QueryInterface(REFIID riid, void **ppv) override;

  // IFrameSegmentDisplay
  HRESULT SetText(const WCHAR *text) override;
  HRESULT SetRtf(const char *rtf) override;
  HRESULT GetSelection(LONG *start, LONG *end) override;
  HRESULT SetSelection(LONG start, LONG end) override;
  // IFrameDisplayEx
  HRESULT SetHighlight(const char *unused, LONG start, LONG end) override;

  // IOleWindow, IWindow
  HRESULT GetWindow(HWND *window) override;
  // IFrameObject
  HRESULT Refresh() override { return S_OK; }
  using biFrameObject2::Create;
  HRESULT Create(IUnknown *parent, HWND parentWindow, const RECT *rect) override;
  HRESULT Activate() override { return S_OK; }
  HRESULT ForgetWindow() override;

  bDlgSegment *Pane() const { return pane; }

 protected:
  biFrameSegmentDisplay(bDlgSegment *window, REFIID displayId, REFIID viewId)
      : pane(window), displayId(displayId), viewId(viewId) {}

 private:
  bDlgSegment *pane;
  const IID &displayId;
  const IID &viewId;
};

class iFrameSourceDisplay final : public biFrameSegmentDisplay {
 public:
  explicit iFrameSourceDisplay(bDlgSegment *window)
      : biFrameSegmentDisplay(window, IID_IFrameSourceDisplay, IID_IFrameSourceHTMLView) {}
};

class iFrameDestinDisplay final : public biFrameSegmentDisplay {
 public:
  explicit iFrameDestinDisplay(bDlgSegment *window)
      : biFrameSegmentDisplay(window, IID_IFrameTargetDisplay, IID_IFrameTargetHTMLView) {}
};

// An HTML view: its own child window with a web browser in place; the browser's sites.
class iFrameHTMLView final : public biFrameObject2,
                             public bBrowserSite,
                             public IPersist,
                             public bWnd {
 public:
  iFrameHTMLView();
  ~iFrameHTMLView() override;
  QV_UNK_FORWARD(biFrameObject2)
  HRESULT QueryInterface(REFIID riid, void **ppv) override;

  // IOleWindow, IWindow, IOleInPlaceSite
  HRESULT GetWindow(HWND *window) override;
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  // IFrameObject
  using biFrameObject2::Create;
  HRESULT Create(IUnknown *parent, HWND parentWindow, const RECT *rect) override;
  HRESULT Activate() override { return S_OK; }
  HRESULT ClosePart() override;

  // IOleClientSite (the rest: bBrowserSite, "not implemented" for most); GetMoniker is the
  // same for the OLE object part.
  HRESULT GetMoniker(DWORD, DWORD, IMoniker **) override { return E_NOTIMPL; }
  // IDocHostUIHandler
  HRESULT GetHostInfo(DOCHOSTUIINFO *info) override;
  HRESULT GetExternal(IDispatch **) override { return E_NOTIMPL; }
  // IPersist
  HRESULT GetClassID(CLSID *clsid) override;

  // Has the browser show the address; E_FAIL without a browser.
  HRESULT Navigate(const WCHAR *url);
  IWebBrowser2 *Browser2() const { return web2; }
  HWND Handle() const { return hwnd; }

  // ---- handlers ----
  void WmDestroy(WPARAM *wParam, LPARAM *lParam);
  void WmWindowPosChanged(WPARAM *wParam, LPARAM *lParam);
  void WmObjectInfo(WPARAM *wParam, LPARAM *lParam);

 private:
  void CloseBrowser();
  IOleClientSite *Site() { return static_cast<IOleClientSite *>(this); }

  IWebBrowser *web = nullptr;
  IWebBrowser2 *web2 = nullptr;
  IOleInPlaceObject *inPlace = nullptr;
  IOleObject *ole = nullptr;

  static MessageMap map_;
  static MessageMapEntry entries_[3];
};
