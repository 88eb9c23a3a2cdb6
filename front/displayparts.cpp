// The segment display parts and the HTML view part.
#include "displayparts.h"

#include <interfaces/drawframe.h>
#include "automation/dispargs.h"
#include "display.h"
#include "objects/guid.h"
#include "segdialog.h"
#include "windows/colors.h"
#include "windows/objinfo.h"

namespace {
// Answers a successful QueryInterface: the caller gets its own reference, and the pointer stored
// is the one for the interface the object was cast to. The callers have already checked ppv.
template <class I>
HRESULT Hand(I *object, void **ppv) {
  object->AddRef();
  *ppv = object;
  return S_OK;
}
}  // namespace

// ---- biFrameSegmentDisplay ----

HRESULT biFrameSegmentDisplay::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The id is fixed by the derived class, so the source part answers only to the source display
  // and the target part only to the target display.
  if (IsEqualGuid(riid, displayId)) return Hand(static_cast<IFrameSegmentDisplay *>(this), ppv);
  if (IsEqualGuid(riid, IID_IFrameDisplayEx)) return Hand(static_cast<IFrameDisplayEx *>(this), ppv);
  // The part is not an HTML view itself. It passes the question to the display inside the pane,
  // and refuses when there is no pane or no display yet.
  if (IsEqualGuid(riid, IID_IFrameSegmentHTMLView) || IsEqualGuid(riid, viewId)) {
    bDisplaySourceTarget *display = pane ? pane->Display() : nullptr;
    return display ? display->QueryInterface(riid, ppv) : E_NOINTERFACE;
  }
  return biFrameObject2::QueryInterface(riid, ppv);
}

HRESULT biFrameSegmentDisplay::SetText(const WCHAR *text) {
  // The pane is null after ForgetWindow, so each call that needs it has to check first.
  if (!pane) return E_FAIL;
  pane->SetText(text);
  return S_OK;
}

HRESULT biFrameSegmentDisplay::SetRtf(const char *) {
  if (!pane) return E_FAIL;
  pane->SetRange(0, 0xFFFFFFFF);
  return S_OK;
}

// Fails without a pane before it looks at the pointers, so a null pointer on a forgotten part
// still gives E_FAIL.
HRESULT biFrameSegmentDisplay::GetSelection(LONG *start, LONG *end) {
  if (!pane) return E_FAIL;
  if (!start || !end) return E_POINTER;
  return pane->GetSelection(start, end) ? S_OK : E_FAIL;
}

HRESULT biFrameSegmentDisplay::SetSelection(LONG start, LONG end) {
  if (!pane) return E_FAIL;
  return pane->SetSelection(start, end) ? S_OK : E_FAIL;
}

HRESULT biFrameSegmentDisplay::SetHighlight(const char *, LONG start, LONG end) {
  if (!pane) return E_FAIL;
  // The casts keep the bits: an end of -1 becomes 0xFFFFFFFF, the same end value that SetRtf
  // passes.
  pane->SetRange(static_cast<DWORD>(start), static_cast<DWORD>(end));
  return S_OK;
}

// Gives the pane's window only while it exists. Otherwise the answer is null with S_FALSE, which
// SUCCEEDED accepts, so a caller must look at the handle as well.
HRESULT biFrameSegmentDisplay::GetWindow(HWND *window) {
  if (!window) return E_POINTER;
  *window = pane ? pane->GetHwnd() : nullptr;
  if (*window && IsWindow(*window)) return S_OK;
  *window = nullptr;
  return S_FALSE;
}

// Tells the pane how to draw before its window is created. A parent without frame drawing is no
// error; the pane is then given null. The rectangle is not used.
HRESULT biFrameSegmentDisplay::Create(IUnknown *parent, HWND parentWindow, const RECT *) {
  if (!pane) return E_FAIL;
  // The parent's frame drawing; a split view has none of its own and gives its host's.
  IDrawFrame *frame = nullptr;
  if (FAILED(::QueryHostInterface(parent, IID_IDrawFrame, reinterpret_cast<void **>(&frame)))) frame = nullptr;
  pane->SetDrawFrame(frame);
  // The reference came from the query and belongs to this method, so it is given back once the
  // pane has been told.
  if (frame) frame->Release();
  pane->CreatePane(parentWindow);
  return S_OK;
}

// The pane is not owned, so forgetting it deletes nothing; from here on the part's text and
// selection calls return E_FAIL.
HRESULT biFrameSegmentDisplay::ForgetWindow() {
  pane = nullptr;
  return S_OK;
}

// ---- iFrameHTMLView ----

MessageMap iFrameHTMLView::map_{};
MessageMapEntry iFrameHTMLView::entries_[3] = {
    MapEntry(WM_DESTROY, &iFrameHTMLView::WmDestroy),
    MapEntry(WM_WINDOWPOSCHANGED, &iFrameHTMLView::WmWindowPosChanged),
    MapEntry(kObjectIdentityPlaceholder, &iFrameHTMLView::WmObjectInfo),
};

namespace {
// "Not implemented" for what the view does not do; the browser may take the view's
// activation and leave keys, borders and its data to itself.
constexpr BROWSER_SITE_ANSWERS kHtmlViewSiteAnswers = [] {
  // Every answer is set to E_NOTIMPL first and the exceptions are written over it, so the order
  // matters.
  BROWSER_SITE_ANSWERS answers = BROWSER_SITE_ANSWERS::Every(E_NOTIMPL);
  answers.onDocWindowActivate = answers.onFrameWindowActivate = S_OK;
  answers.enableModeless = answers.resizeBorder = answers.translateAccelerator = S_FALSE;
  answers.getOptionKeyPath = answers.translateUrl = answers.filterDataObject = S_FALSE;
  answers.getDropTarget = E_NOINTERFACE;
  return answers;
}();
}  // namespace

iFrameHTMLView::iFrameHTMLView() : bBrowserSite(kHtmlViewSiteAnswers) { LinkMessageMap(map_, entries_); }

// The browser goes first, while this object can still serve as its site. Destroying the window
// then runs WmDestroy, whose second CloseBrowser finds only null pointers.
iFrameHTMLView::~iFrameHTMLView() {
  CloseBrowser();
  if (hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
}

HRESULT iFrameHTMLView::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IOleInPlaceSite)) return Hand(static_cast<IOleInPlaceSite *>(this), ppv);
  if (IsEqualGuid(riid, IID_IOleClientSite)) return Hand(static_cast<IOleClientSite *>(this), ppv);
  if (IsEqualGuid(riid, IID_IDocHostUIHandler)) return Hand(static_cast<IDocHostUIHandler *>(this), ppv);
  if (IsEqualGuid(riid, IID_IPersist)) return Hand(static_cast<IPersist *>(this), ppv);
  // The browser's own interface is handed out, not one of this object. At most one of web2 and web
  // is set, and a failed try clears ppv before the next.
  if (IsEqualGuid(riid, IID_IWebBrowser)) {
    if (web2 && SUCCEEDED(web2->QueryInterface(riid, ppv)) && *ppv) return S_OK;
    *ppv = nullptr;
    if (web && SUCCEEDED(web->QueryInterface(riid, ppv)) && *ppv) return S_OK;
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // IOleInPlaceSite derives from IOleWindow, so the site pointer serves for both.
  if (IsEqualGuid(riid, IID_IOleWindow)) return Hand(static_cast<IOleInPlaceSite *>(this), ppv);
  return biFrameObject2::QueryInterface(riid, ppv);
}

HRESULT iFrameHTMLView::GetWindow(HWND *window) {
  if (!window) return E_POINTER;
  *window = hwnd;
  if (hwnd && IsWindow(hwnd)) return S_OK;
  *window = nullptr;
  return S_FALSE;
}

// Can be called again: a live window is kept where it is, while the browser is closed and made
// anew. A null rect gives a view of zero size.
HRESULT iFrameHTMLView::Create(IUnknown *, HWND parentWindow, const RECT *rect) {
  RECT r = rect ? *rect : RECT{};
  if (!hwnd || !IsWindow(hwnd))
    bWnd::Create(WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, parentWindow, 0, u"", r.left, r.top, r.right - r.left,
                 r.bottom - r.top, 0, nullptr);
  CloseBrowser();
  if (FAILED(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IWebBrowser2,
                              reinterpret_cast<void **>(&web2))))
    web2 = nullptr;
  // The older interface is tried only when the newer one failed, so Navigate has one browser to
  // choose.
  if (!web2 && FAILED(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IWebBrowser,
                                       reinterpret_cast<void **>(&web))))
    web = nullptr;
  IUnknown *browser = web2 ? static_cast<IUnknown *>(web2) : static_cast<IUnknown *>(web);
  if (browser) {
    if (FAILED(browser->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void **>(&inPlace)))) inPlace = nullptr;
    if (FAILED(browser->QueryInterface(IID_IOleObject, reinterpret_cast<void **>(&ole)))) ole = nullptr;
  }
  // The browser's window lies over the whole view.
  RECT inner{0, 0, r.right - r.left, r.bottom - r.top};
  // The browser must know its site before it is activated, because activation asks the site for
  // its window and place. A rect of (10, 20, 310, 220) gives an inner rectangle of (0, 0, 300,
  // 200), relative to this window.
  if (ole) {
    ole->SetClientSite(Site());
    ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, Site(), 0, hwnd, &inner);
  }
  if (inPlace) inPlace->SetObjectRects(&inner, &inner);
  Navigate(u"about:blank");
  // Success depends on the in-place object alone; the result of the first navigation is not looked
  // at.
  return inPlace ? S_OK : E_FAIL;
}

HRESULT iFrameHTMLView::Navigate(const WCHAR *url) {
  if (web2) {
    VARIANT address, flags;
    VariantInit(&address);
    address.vt = VT_BSTR;
    address.bstrVal = SysAllocString(url);
    VariantInit(&flags);
    flags.vt = VT_INT;
    flags.intVal = 0;
    HRESULT hr = web2->Navigate2(&address, &flags, nullptr, nullptr, nullptr);
    // Frees the string with the variant; flags holds a plain number and needs no clearing.
    VariantClear(&address);
    return hr;
  }
  if (web) {
    BSTR address = SysAllocString(url);
    HRESULT hr = web->Navigate(address, nullptr, nullptr, nullptr, nullptr);
    SysFreeString(address);
    return hr;
  }
  return E_FAIL;
}

// This may be the last reference, so no member may be touched after it.
HRESULT iFrameHTMLView::ClosePart() {
  Release();
  return S_OK;
}

HRESULT iFrameHTMLView::GetHostInfo(DOCHOSTUIINFO *info) {
  if (!info) return E_POINTER;
  info->dwFlags = 0x86;  // no help menu, no 3-D border, flat scroll bars
  info->dwDoubleClick = 0;
  return S_OK;
}

HRESULT iFrameHTMLView::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_iFrameHTMLView;
  return S_OK;
}

// Closes without saving, takes the site away, then releases. The pointers end up null, which lets
// Create, WmDestroy and the destructor all call it in any order.
void iFrameHTMLView::CloseBrowser() {
  if (ole) {
    ole->Close(OLECLOSE_NOSAVE);
    ole->SetClientSite(nullptr);
    ReleaseAndNull(ole);
  }
  ReleaseAndNull(web);
  ReleaseAndNull(web2);
  ReleaseAndNull(inPlace);
}

void iFrameHTMLView::WmDestroy(WPARAM *, LPARAM *) { CloseBrowser(); }

void iFrameHTMLView::WmWindowPosChanged(WPARAM *, LPARAM *lParam) {
  auto *pos = reinterpret_cast<WINDOWPOS *>(*lParam);
  // A pure move needs nothing, as the browser's window moves with its parent. The view has no
  // border, so its new outer size is also the size of its client area.
  if (pos && !(pos->flags & SWP_NOSIZE) && inPlace) {
    HWND inner = nullptr;
    if (SUCCEEDED(inPlace->GetWindow(&inner)) && inner)
      SetWindowPos(inner, nullptr, 0, 0, pos->cx, pos->cy, SWP_ASYNCWINDOWPOS | SWP_NOZORDER);
  }
  DefaultProcessing();
}

void iFrameHTMLView::WmObjectInfo(WPARAM *wParam, LPARAM *lParam) {
  SetResult(WritePersistID(static_cast<IPersist *>(this), hwnd, wParam, lParam));
}
