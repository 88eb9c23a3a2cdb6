// The tab layout.
#include "layouttab.h"

#include <new>
#include <interfaces/drawframe.h>
#include "fronttexts.h"
#include "lang/multilang.h"
#include "objects/guid.h"
#include "windows/objinfo.h"
#include "windows/waitcursor.h"

// Shows one page at a time inside a tab control: the view object bound to the chosen tab id or,
// where none is bound, the shared split view. The list in tabs is the model and Push copies it to
// the control. A click arrives in OnNotify and goes through SelectTab, which switches the page
// with ActivateView, tells the host and ends in LayOut. A null activeView means that the split
// view has the page. The tab control exists only from WM_CREATE to WM_DESTROY, so the methods test
// for it before they send to it.
MessageMap iLayoutTab::map_{};
MessageMapEntry iLayoutTab::entries_[6] = {
    MapEntry(WM_CREATE, &iLayoutTab::WmCreate),
    MapEntry(WM_DESTROY, &iLayoutTab::WmDestroy),
    MapEntry(WM_WINDOWPOSCHANGED, &iLayoutTab::WmWindowPosChanged),
    MapEntry(WM_ERASEBKGND, &iLayoutTab::WmEraseBkgnd),
    MapEntry(WM_PRINTCLIENT, &iLayoutTab::WmPrintClient),
    MapEntry(kObjectIdentityPlaceholder, &iLayoutTab::WmObjectInfo),
};

namespace {
// The static type of the argument decides which interface pointer is stored, so callers cast to
// the exact interface first. The caller owns the reference added here.
template <class I>
HRESULT Hand(I *object, void **ppv) {
  object->AddRef();
  *ppv = object;
  return S_OK;
}

// WS_CLIPCHILDREN matters because the pages are children of the tab control: without it the
// control would paint over them.
constexpr DWORD kTabStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | 0x70;

// Hides in two steps: the object is asked through its OLE verb and loses its client site, then its
// window is hidden directly. The second step also covers an object that has a window but no
// IOleObject.
void HideObject(IUnknown *object, HWND parent) {
  IOleObject *ole = nullptr;
  if (SUCCEEDED(object->QueryInterface(IID_IOleObject, reinterpret_cast<void **>(&ole))) && ole) {
    ole->DoVerb(OLEIVERB_HIDE, nullptr, nullptr, 0, parent, nullptr);
    ole->SetClientSite(nullptr);
    ole->Release();
  }
  if (HWND window = WindowOfView(object))
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
}  // namespace

// Both the split view and the font may be missing when memory is short, which is why the other
// methods test them before use.
iLayoutTab::iLayoutTab() {
  LinkMessageMap(map_, entries_);
  splitView = new (std::nothrow) iSplitView(this);
  iFont::CreateTabFont(&font, this);
}

// The active view is hidden first, while views still holds its reference to it. Only then are the
// bindings released.
iLayoutTab::~iLayoutTab() {
  ActivateView(nullptr);
  for (ViewItem &item : views)
    if (item.object) item.object->Release();
  views.clear();
  if (splitView) {
    // QueryInterface hands the split view out with its own reference, so it can outlive this
    // object. It has to forget its owner before our reference goes.
    splitView->DropOwner();
    splitView->Release();
  }
  splitView = nullptr;
  ReleaseAndNull(activeView);
  if (font) {
    font->RemoveListener(this);
    font->Release();
  }
  font = nullptr;
}

HRESULT iLayoutTab::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IOleWindow)) return Hand(static_cast<IOleWindow *>(this), ppv);
  if (IsEqualGuid(riid, IID_IWindow)) return Hand(static_cast<IWindow *>(this), ppv);
  // The split view is a separate object, not a base of this one, so this answer depends on whether
  // it could be made.
  if (IsEqualGuid(riid, IID_ISplitView)) return splitView ? Hand(static_cast<ISplitView *>(splitView), ppv) : E_NOINTERFACE;
  if (IsEqualGuid(riid, IID_IWindowUI)) return Hand(static_cast<IWindowUI *>(this), ppv);
  // Asking for IID_iLayoutTab yields an ITabControl pointer, so a caller that wants the class must
  // cast back from ITabControl.
  if (IsEqualGuid(riid, IID_ITabControl) || IsEqualGuid(riid, IID_iLayoutTab))
    return Hand(static_cast<ITabControl *>(this), ppv);
  if (IsEqualGuid(riid, IID_IPersist)) return Hand(static_cast<IPersist *>(this), ppv);
  if (IsEqualGuid(riid, IID_IFrameObject)) return Hand(static_cast<IFrameObject *>(this), ppv);
  return bDispatch::QueryInterface(riid, ppv);
}

// ---- geometry ----

RECT iLayoutTab::TabRect() {
  RECT r{};
  if (hwnd) GetClientRect(hwnd, &r);
  r.left += static_cast<int>(outer[0] * scale);
  r.top += static_cast<int>(outer[1] * scale);
  r.right -= static_cast<int>(outer[2] * scale);
  r.bottom -= static_cast<int>(outer[3] * scale);
  return r;
}

// The page's place in the tab control's own coordinates, hence the start at 0,0. TCM_ADJUSTRECT
// with FALSE turns the control's full area into the part below or beside the tabs, and the inner
// margins come off that.
RECT iLayoutTab::PageRect() {
  RECT tab = TabRect();
  RECT page{0, 0, tab.right - tab.left, tab.bottom - tab.top};
  if (tabControl) SendMessageW(tabControl, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&page));
  page.left += static_cast<int>(inner[0] * scale);
  page.top += static_cast<int>(inner[1] * scale);
  page.right -= static_cast<int>(inner[2] * scale);
  page.bottom -= static_cast<int>(inner[3] * scale);
  return page;
}

// The tab control is sized before PageRect is asked, since the page is derived from the control's
// layout. Then only the page in use is placed; the hidden one gets its place when it is activated.
void iLayoutTab::LayOut() {
  if (!hwnd || !tabControl) return;
  RECT tab = TabRect();
  SetWindowPos(tabControl, nullptr, tab.left, tab.top, tab.right - tab.left, tab.bottom - tab.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  RECT page = PageRect();
  if (!activeView) {
    if (splitView) splitView->Move(&page);
  } else if (HWND window = WindowOfView(activeView)) {
    SetWindowPos(window, nullptr, page.left, page.top, page.right - page.left, page.bottom - page.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void iLayoutTab::Push() {
  if (tabControl) tabs.PushToControl(tabControl);
}

// ---- the host chain ----

void iLayoutTab::TellHostWindow(IUnknown *object) {
  IFrameHostWindow *chain = nullptr;
  if (SUCCEEDED(QueryHostInterface(IID_IFrameHostWindow, reinterpret_cast<void **>(&chain))) && chain) {
    chain->SetHostWindow(object);
    chain->Release();
  }
}

void iLayoutTab::TellViewHost(UINT id) {
  IViewHost *views = nullptr;
  if (SUCCEEDED(QueryHostInterface(IID_IViewHost, reinterpret_cast<void **>(&views))) && views) {
    views->SetLayout(id);
    views->Release();
  }
}

// Switches the page: hides what is shown, takes a reference of its own to the new object,
// activates it in the page area and names it to the host. Null leaves no view active and the split
// view hidden if it was the page; showing it again is left to SelectTab.
void iLayoutTab::ActivateView(IUnknown *object) {
  if (activeView) {
    HideObject(activeView, tabControl);
    ReleaseAndNull(activeView);
  } else if (splitView) {
    HideObject(static_cast<ISplitView *>(splitView), tabControl);
  }
  if (object) object->AddRef();
  activeView = object;
  if (!object) {
    TellHostWindow(nullptr);
    return;
  }
  if (splitView && splitView->GetHwnd()) ShowWindow(splitView->GetHwnd(), SW_HIDE);
  RECT page = PageRect();
  IOleObject *ole = nullptr;
  if (SUCCEEDED(object->QueryInterface(IID_IOleObject, reinterpret_cast<void **>(&ole))) && ole) {
    ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, tabControl, &page);
    // The verb was run without a client site, and none is left set afterwards.
    ole->SetClientSite(nullptr);
    ole->Release();
  }
  // The window is placed and shown even if the object has no IOleObject or its verb failed, and it
  // takes the focus.
  if (HWND window = WindowOfView(object)) {
    SetWindowPos(window, nullptr, page.left, page.top, page.right - page.left, page.bottom - page.top,
                 SWP_NOZORDER | SWP_SHOWWINDOW);
    SetFocus(window);
  }
  TellHostWindow(object);
}

iLayoutTab::ViewItem *iLayoutTab::FindView(uint64_t id) {
  for (ViewItem &item : views)
    if (item.id == id) return &item;
  return nullptr;
}

// ---- ITabControl ----

HRESULT iLayoutTab::RemoveAll() {
  // The view must be hidden before its binding is released and the tab list emptied.
  ActivateView(nullptr);
  for (ViewItem &item : views)
    if (item.object) item.object->Release();
  views.clear();
  tabs.Clear();
  return S_OK;
}

// The mark is a single bit, not a count: after two BeginUpdate calls, one EndUpdate ends the
// update.
HRESULT iLayoutTab::BeginUpdate() {
  updateFlags |= 2;
  return S_OK;
}

HRESULT iLayoutTab::EndUpdate() {
  if (hwnd) Push();
  updateFlags &= ~2u;
  return S_OK;
}

// Adds the tab if its id is new, else changes only the fields named in the mask. An item without
// TABITEM_ID is ignored with S_OK. The position counts only for a new tab; an existing one is not
// moved.
HRESULT iLayoutTab::SetTab(const TAB_ITEM *item) {
  if (!item) return E_POINTER;
  if (!(item->mask & TABITEM_ID)) return S_OK;
  size_t at;
  if (!tabs.Find(item->id, &at)) {
    TCITEMW entry{};
    entry.mask = TCIF_PARAM | TCIF_TEXT;
    entry.lParam = static_cast<LPARAM>(item->id);
    // A given text wins over a text number, and with neither the tab starts with an empty text.
    if ((item->mask & TABITEM_TEXT) && item->text)
      entry.pszText = const_cast<LPWSTR>(item->text);
    else if ((item->mask & TABITEM_TEXTID) && item->textId)
      entry.pszText = const_cast<LPWSTR>(FrontTexts().GetString(item->textId));
    else
      entry.pszText = const_cast<LPWSTR>(u"");
    // A negative position means the end: with 3 tabs, -1 inserts at 3.
    if (item->mask & TABITEM_POSITION)
      tabs.Insert(item->position < 0 ? tabs.Count() : static_cast<size_t>(item->position), entry);
    else
      tabs.Add(entry);
  }
  if (item->mask & TABITEM_STATE) SetTabHidden(item->id, item->state);
  if (item->mask & TABITEM_TEXTID) tabs.SetTextNumber(item->id, item->textId);
  if (item->mask & TABITEM_TEXT) tabs.SetText(item->id, item->text);
  if (!Updating()) Push();
  return S_OK;
}

HRESULT iLayoutTab::AddTab(const TAB_ITEM *item) {
  if (!item) return E_POINTER;
  TAB_ITEM appended = *item;
  // Without the position bit SetTab appends a new tab; a tab whose id is already there is still
  // just updated.
  appended.mask &= ~static_cast<UINT>(TABITEM_POSITION);
  return SetTab(&appended);
}

HRESULT iLayoutTab::RemoveTab(UINT id) {
  int removed = tabs.Remove(id);
  if (!Updating()) Push();
  // After a removal the control's first tab is selected, whichever tab was taken out. With no tabs
  // left TCM_GETITEMW fails and the page stays as it is.
  if (removed && tabControl) {
    TCITEMW first{};
    first.mask = TCIF_PARAM;
    if (SendMessageW(tabControl, TCM_GETITEMW, 0, reinterpret_cast<LPARAM>(&first)))
      SelectTab(static_cast<UINT>(first.lParam));
  }
  return S_OK;
}

HRESULT iLayoutTab::SetTabHidden(UINT id, DWORD state) {
  // Only the lowest bit counts: states 1 and 3 hide, 0 and 2 show. Nothing is pushed here, so the
  // control follows at the next Push.
  tabs.SetShown(id, !(state & 1));
  return S_OK;
}

HRESULT iLayoutTab::IsTabHidden(UINT id, int *hidden) {
  if (!hidden) return E_POINTER;
  *hidden = tabs.IsShown(id) ? 0 : 1;
  return S_OK;
}

// Binds an object to a tab id, with a reference held by views. The tab need not exist yet, and a
// new binding shows only once SelectTab is called. A null object gives the tab back to the split
// view.
HRESULT iLayoutTab::SetView(UINT id, IUnknown *object) {
  ViewItem *item = FindView(id);
  if (!item) {
    if (object) object->AddRef();
    try {
      views.push_back(ViewItem{id, object});
    } catch (...) {
      // If the list cannot grow, the reference taken above is returned.
      if (object) object->Release();
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }
  if (item->object == object) return S_OK;
  bool wasActive = item->object && item->object == activeView;
  // A view on show is taken down before its binding is released, and the new object is activated
  // only after it has been stored.
  if (wasActive) ActivateView(nullptr);
  if (object) object->AddRef();
  if (item->object) item->object->Release();
  item->object = object;
  if (wasActive) ActivateView(object);
  return S_OK;
}

HRESULT iLayoutTab::Reserved(UINT, IUnknown **view) {
  if (!view) return E_POINTER;
  *view = nullptr;
  return E_FAIL;
}

HRESULT iLayoutTab::SelectTab(UINT id) {
  size_t at;
  // An id without a tab skips the control but still switches the page below.
  if (tabs.Find(id, &at) && tabControl) {
    int count = static_cast<int>(SendMessageW(tabControl, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      TCITEMW entry{};
      entry.mask = TCIF_PARAM;
      if (SendMessageW(tabControl, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&entry)) &&
          static_cast<UINT>(entry.lParam) == id) {
        // TCM_SETCURSEL sends no TCN_SELCHANGE, so this does not come back through OnNotify.
        SendMessageW(tabControl, TCM_SETCURSEL, static_cast<WPARAM>(i), 0);
        break;
      }
    }
  }
  ViewItem *bound = FindView(id);
  if (bound && bound->object) {
    // The host learns the id before the page is activated, in this branch and in the split view's
    // below.
    TellViewHost(id);
    // Centred on the layout's window, or at the cursor while there is none.
    CWaitCursorC wait(hwnd);
    ActivateView(bound->object);
    if (splitView) static_cast<ISplitView *>(splitView)->Clear();
  } else {
    // This can hide the split view when it already was the page, so it is shown again right after.
    ActivateView(nullptr);
    if (splitView && splitView->GetHwnd()) ShowWindow(splitView->GetHwnd(), SW_SHOWNA);
    TellViewHost(id);
    if (splitView) {
      RECT page = PageRect();
      splitView->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, tabControl, &page);
    }
  }
  LayOut();
  return S_OK;
}

// ---- IWindowUI ----

HRESULT iLayoutTab::Update(DWORD flags, IUnknown *) {
  if (!hwnd || !tabControl) return S_FALSE;
  // With both bits set (6), the control is read first and then written from what was read.
  if (flags & 2) tabs.ReadFromControl(tabControl);
  if (flags & 4) tabs.PushToControl(tabControl);
  return S_OK;
}

// ---- IFrameObject ----

HRESULT iLayoutTab::Refresh() {
  // During an update the tabs are left for EndUpdate to push, but the panes are made anew either
  // way.
  if (!Updating()) {
    if (tabControl) SendMessageW(tabControl, TCM_DELETEALLITEMS, 0, 0);
    tabs.ReadTexts();
    Push();
  }
  if (splitView) splitView->RecreatePanes();
  return S_OK;
}

HRESULT iLayoutTab::Create(IUnknown *parent, HWND parentWindow, const RECT *rect) {
  return CreateChild(parent, parentWindow, rect);
}

HRESULT iLayoutTab::CreateChild(IUnknown *parent, HWND parentWindow, const RECT *rect) {
  // A missing or dead parent window is replaced by the one the parent object reports through
  // IOleWindow. With neither there is no window to be a child of, and the answer is E_FAIL.
  if (!parentWindow || !IsWindow(parentWindow)) {
    parentWindow = nullptr;
    IOleWindow *ole = nullptr;
    if (parent && SUCCEEDED(parent->QueryInterface(IID_IOleWindow, reinterpret_cast<void **>(&ole))) && ole) {
      if (FAILED(ole->GetWindow(&parentWindow))) parentWindow = nullptr;
      ole->Release();
    }
  }
  RECT r = rect ? *rect : RECT{};
  bWnd::Create(WS_CHILD | WS_CLIPCHILDREN, parentWindow, 0, u"", r.left, r.top, r.right - r.left, r.bottom - r.top, 0,
               nullptr);
  return hwnd ? S_OK : E_FAIL;
}

HRESULT iLayoutTab::GetWindow(HWND *window) {
  if (!window) return E_POINTER;
  *window = hwnd;
  return hwnd ? S_OK : S_FALSE;
}

// Passes the host to the split view, then reads zoom, colour and font from the frame, looked for
// along the host chain first and on the host itself second. A zoom that fails or is not positive
// becomes 1.0, while a failed colour or font keeps the old value. The new scale shows at the next
// LayOut.
HRESULT iLayoutTab::SetHost(IUnknown *value) {
  if (splitView) splitView->SetHost(value);
  IDrawFrame *frame = nullptr;
  IHostDepends *chain = nullptr;
  if (value && SUCCEEDED(value->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&chain))) && chain) {
    if (FAILED(chain->QueryHostInterface(IID_IDrawFrame, reinterpret_cast<void **>(&frame)))) frame = nullptr;
    chain->Release();
  }
  if (!frame && value && FAILED(value->QueryInterface(IID_IDrawFrame, reinterpret_cast<void **>(&frame))))
    frame = nullptr;
  if (frame) {
    DWORD key = 1;
    double zoom = 1.0;
    scale = frame->GetFrameMetrics(DFM_ZOOM, &key, &zoom, sizeof zoom) == S_OK && zoom > 0 ? zoom : 1.0;
    key = 18;
    COLORREF colour = 0;
    if (frame->GetFrameMetrics(DFM_FILLCOLOR, &key, &colour, sizeof colour) == S_OK) background = colour;
    LOGFONTW description{};
    key = 0;
    if (font && frame->GetFrameMetrics(DFM_INTERFACEFONT, &key, &description, sizeof description) == S_OK)
      font->SetDescription(description);
    frame->Release();
  }
  return bSplitChild::SetHost(value);
}

// ---- the font ----

void iLayoutTab::OnFontChanged(iFont *, HFONT hfont) {
  if (tabControl) SendMessageW(tabControl, WM_SETFONT, reinterpret_cast<WPARAM>(hfont), FALSE);
  // Another font changes the height of the tabs and with it the page area.
  LayOut();
}

// ---- messages ----

void iLayoutTab::WmCreate(WPARAM *, LPARAM *) {
  RECT tab = TabRect();
  // Each window starts with an empty list, so tabs are to be added after this point; the bindings
  // in views are kept.
  tabs.Clear();
  tabControl = CreateWindowExW(0, u"SysTabControl32", u"", kTabStyle, tab.left, tab.top, tab.right - tab.left,
                               tab.bottom - tab.top, hwnd, nullptr, Instance(), nullptr);
  if (splitView) splitView->CreateChild(static_cast<ITabControl *>(this), tabControl, &tab);
  if (tabControl && font) SendMessageW(tabControl, WM_SETFONT, reinterpret_cast<WPARAM>(font->GetHFont()), FALSE);
  SetResult(0);
}

void iLayoutTab::WmDestroy(WPARAM *, LPARAM *) {
  if (font) font->DeleteHFont();
  tabs.Clear();
  // This runs while tabControl is still set, as hiding a view passes it as the parent. A parent
  // gets WM_DESTROY before its children go, so the control still exists here.
  ActivateView(nullptr);
  tabControl = nullptr;
  DefaultProcessing();
}

void iLayoutTab::WmWindowPosChanged(WPARAM *, LPARAM *lParam) {
  auto *pos = reinterpret_cast<WINDOWPOS *>(*lParam);
  // A pure move needs no layout, as the children move along. Showing does, even without a new
  // size: SWP_NOSIZE alone is skipped, but with SWP_SHOWWINDOW it lays out.
  bool onlyMoved = pos && (pos->flags & SWP_NOSIZE) && !(pos->flags & SWP_SHOWWINDOW);
  if (!onlyMoved) LayOut();
  DefaultProcessing();
}

void iLayoutTab::WmEraseBkgnd(WPARAM *wParam, LPARAM *) {
  HDC dc = reinterpret_cast<HDC>(*wParam);
  RECT clip{};
  GetClipBox(dc, &clip);
  HBRUSH brush = CreateSolidBrush(background);
  FillRect(dc, &clip, brush);
  DeleteObject(brush);
  // A result of 1 tells Windows that the background is done.
  SetResult(1);
}

void iLayoutTab::WmPrintClient(WPARAM *wParam, LPARAM *lParam) {
  if (!(*lParam & PRF_CLIENT)) {
    DefaultProcessing();
    return;
  }
  // WM_PRINTCLIENT carries its device context in wParam just as WM_ERASEBKGND does, so the same
  // painting serves both.
  WmEraseBkgnd(wParam, lParam);
}

void iLayoutTab::WmObjectInfo(WPARAM *wParam, LPARAM *lParam) {
  // The answer refuses a query from another process itself.
  SetResult(WritePersistID(static_cast<IPersist *>(this), hwnd, wParam, lParam));
}

HRESULT iLayoutTab::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_iLayoutTab;
  return S_OK;
}

void iLayoutTab::OnNotify(WPARAM *wParam, LPARAM *lParam) {
  auto *header = reinterpret_cast<NMHDR *>(*lParam);
  if (header && header->hwndFrom == tabControl && tabControl && header->code == static_cast<UINT>(TCN_SELCHANGE)) {
    int selected = static_cast<int>(SendMessageW(tabControl, TCM_GETCURSEL, 0, 0));
    TCITEMW entry{};
    entry.mask = TCIF_PARAM;
    // The selection is -1 when no tab is chosen. The item's lParam is the tab id that SetTab
    // stored.
    if (selected >= 0 &&
        SendMessageW(tabControl, TCM_GETITEMW, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(&entry)))
      SelectTab(static_cast<UINT>(entry.lParam));
    SetResult(0);
    return;
  }
  bWnd::OnNotify(wParam, lParam);
}
