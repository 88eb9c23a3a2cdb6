// The split view object, its bases and its pane items.
#include "splitobject.h"

#include <new>
#include <vector>
#include "automation/dispargs.h"
#include "objects/guid.h"

namespace {
// Stores an interface pointer with a reference for the caller. The cast at the call decides which
// base's pointer is stored; this matters with several interface bases, since writing through void
// ** makes no adjustment of its own.
template <class I>
HRESULT Hand(I *object, void **ppv) {
  object->AddRef();
  *ppv = object;
  return S_OK;
}

// Applies one OLE verb to the view object of every pane.
class CWalkOleVerb final : public vWalkSplitter {
 public:
  CWalkOleVerb(biSplitView *view, LONG verb, HWND window) : view(view), verb(verb), window(window) {}
  // Answers true on every path, so a pane without a view or without IOleObject is treated like any
  // other. The result of DoVerb is dropped, and one pane's refusal is not reported.
  bool Enter(CSplitter *node) override {
    if (!node->IsPane()) return true;
    IUnknown *object = nullptr;
    if (view->GetPaneObject(node->GetId(), &object) != S_OK || !object) return true;
    IOleObject *ole = nullptr;
    if (SUCCEEDED(object->QueryInterface(IID_IOleObject, reinterpret_cast<void **>(&ole))) && ole) {
      ole->DoVerb(verb, nullptr, nullptr, 0, window, nullptr);
      ole->Release();
    }
    object->Release();
    return true;
  }
  void Leave(CSplitter *) override {}

 private:
  // Borrowed without a reference: the walker is a local of biSplitView::DoVerb and ends before
  // that call returns.
  biSplitView *view;
  LONG verb;
  HWND window;
};

// The panes of a tree, in pre-order.
void CollectPanes(CSplitter *node, std::vector<CSplitter *> &panes) {
  // Allows a null root or a missing child. Inner nodes add nothing themselves; the first side's
  // panes come before the second's.
  if (!node) return;
  if (node->IsPane()) {
    panes.push_back(node);
    return;
  }
  CollectPanes(node->First(), panes);
  CollectPanes(node->Second(), panes);
}
}  // namespace

// Asks IOleWindow first and falls back to IWindow when that interface is missing, fails or gives a
// null window. Null means that neither had a window; the handle is not checked with IsWindow.
HWND WindowOfView(IUnknown *object) {
  if (!object) return nullptr;
  HWND window = nullptr;
  IOleWindow *ole = nullptr;
  if (SUCCEEDED(object->QueryInterface(IID_IOleWindow, reinterpret_cast<void **>(&ole))) && ole) {
    if (FAILED(ole->GetWindow(&window))) window = nullptr;
    ole->Release();
  }
  if (window) return window;
  IWindow *face = nullptr;
  if (SUCCEEDED(object->QueryInterface(IID_IWindow, reinterpret_cast<void **>(&face))) && face) {
    if (FAILED(face->GetWindow(&window))) window = nullptr;
    face->Release();
  }
  return window;
}

// ---- bSplitChild ----

bSplitChild::~bSplitChild() { ReleaseAndNull(host); }

HRESULT bSplitChild::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The window and OLE interfaces are answered here before bDispatch is asked, and IHostDepends
  // only after bDispatch has declined.
  if (IsEqualGuid(riid, IID_IOleWindow)) return Hand(static_cast<IOleWindow *>(this), ppv);
  if (IsEqualGuid(riid, IID_IWindow)) return Hand(static_cast<IWindow *>(this), ppv);
  if (IsEqualGuid(riid, IID_IOleObject)) return Hand(static_cast<IOleObject *>(this), ppv);
  if (SUCCEEDED(bDispatch::QueryInterface(riid, ppv))) return S_OK;
  if (IsEqualGuid(riid, IID_IHostDepends)) return Hand(static_cast<IHostDepends *>(this), ppv);
  return E_NOINTERFACE;
}

HRESULT bSplitChild::GetWindow(HWND *window) {
  if (!window) return E_POINTER;
  *window = ChildWindow();
  // Having no window is not an error: the caller gets S_FALSE and a null handle, so SUCCEEDED
  // alone does not prove that there is a window.
  return *window ? S_OK : S_FALSE;
}

HRESULT bSplitChild::GetWindowRect(RECT *rect) {
  if (!rect) return E_POINTER;
  HWND window = ChildWindow();
  if (!window) return S_FALSE;
  return ::GetWindowRect(window, rect) ? S_OK : S_FALSE;
}

HRESULT bSplitChild::Move(RECT *rect) {
  if (!rect) return E_POINTER;
  HWND window = ChildWindow();
  if (!window) return S_FALSE;
  // For a child window the rectangle is in the parent's client coordinates. SWP_NOZORDER makes the
  // null insert-after argument irrelevant.
  return SetWindowPos(window, nullptr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
                      SWP_NOSENDCHANGING | SWP_NOOWNERZORDER | SWP_NOACTIVATE | SWP_NOZORDER)
             ? S_OK
             : S_FALSE;
}

HRESULT bSplitChild::SetHost(IUnknown *value) {
  if (value) value->AddRef();
  ReleaseAndNull(host);
  host = value;
  // S_FALSE tells that the host was cleared, not that the call failed.
  return value ? S_OK : S_FALSE;
}

HRESULT bSplitChild::QueryHostInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!host) return E_NOINTERFACE;
  // The search goes up first: if the host has a host chain of its own, that chain is asked before
  // the host itself. With a view in a split view in a frame, an interface that both outer objects
  // offer comes from the frame.
  IHostDepends *chain = nullptr;
  if (SUCCEEDED(host->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&chain))) && chain) {
    HRESULT hr = chain->QueryHostInterface(riid, ppv);
    chain->Release();
    if (SUCCEEDED(hr) && *ppv) return hr;
    *ppv = nullptr;
  }
  return host->QueryInterface(riid, ppv);
}

// ---- iSplitItem ----

HRESULT iSplitItem::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_ISplitItem) || IsEqualGuid(riid, IID_IUnknown)) return Hand(this, ppv);
  return E_NOINTERFACE;
}

ULONG iSplitItem::Release() {
  // The count is kept in a local, because the member can no longer be read once the object is
  // deleted.
  LONG left = --refs;
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

// The downcast holds only while iSplitItem is the one class that answers IID_ISplitItem. On false
// the id is left as it was.
bool iSplitItem::IdOf(IUnknown *item, UINT *id) {
  ISplitItem *face = nullptr;
  if (!item || FAILED(item->QueryInterface(IID_ISplitItem, reinterpret_cast<void **>(&face))) || !face) return false;
  *id = static_cast<iSplitItem *>(face)->PaneId();
  face->Release();
  return true;
}

// ---- biSplitView ----

biSplitView::~biSplitView() {
  // The draw frame and the cached item are given up before the tree. The Clear calls below are
  // qualified, as this class has a Clear of its own that also repaints.
  SetDrawFrame(nullptr);
  if (cachedItem) cachedItem->Release();
  cachedItem = nullptr;
  // The tree and its pane windows go with the split-view part.
  CSplitView::Clear();
  CSplitter::Clear(true);
}

HRESULT biSplitView::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_ISplitView)) return Hand(static_cast<ISplitView *>(this), ppv);
  return bSplitChild::QueryInterface(riid, ppv);
}

// The caller owns the returned reference and must release it. Null means that no host up the chain
// offers IViewHost.
IViewHost *biSplitView::ViewHost() {
  IViewHost *views = nullptr;
  if (FAILED(QueryHostInterface(IID_IViewHost, reinterpret_cast<void **>(&views)))) views = nullptr;
  return views;
}

HRESULT biSplitView::GetPaneObject(UINT paneId, IUnknown **object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  IViewHost *views = ViewHost();
  if (!views) return E_NOINTERFACE;
  // The view host's result is passed on unchanged, so callers here test for S_OK and for a null
  // object as well.
  HRESULT hr = views->GetView(paneId, object);
  views->Release();
  return hr;
}

HWND biSplitView::CreateView(UINT paneId, const RECT *rect) {
  IViewHost *views = ViewHost();
  if (!views) return nullptr;
  // A local copy, because the view host and Move take a pointer they may write through. The final
  // SetWindowPos uses whatever the copy holds by then.
  RECT r = rect ? *rect : RECT{};
  IUnknown *object = nullptr;
  HRESULT hr = views->CreateView(paneId, static_cast<IWindow *>(this), hwnd, &r, &object);
  views->Release();
  if (FAILED(hr) || !object) return nullptr;
  HWND window = nullptr;
  IOleWindow *ole = nullptr;
  if (SUCCEEDED(object->QueryInterface(IID_IOleWindow, reinterpret_cast<void **>(&ole))) && ole) {
    if (FAILED(ole->GetWindow(&window))) window = nullptr;
    ole->Release();
  }
  // The same order of interfaces as in WindowOfView, except that a window found through IWindow is
  // also moved into the rectangle at once.
  if (!window) {
    IWindow *face = nullptr;
    if (SUCCEEDED(object->QueryInterface(IID_IWindow, reinterpret_cast<void **>(&face))) && face) {
      if (FAILED(face->GetWindow(&window))) window = nullptr;
      if (window) face->Move(&r);
      face->Release();
    }
  }
  // Makes this split view the host of the new view, so the view's own QueryHostInterface calls
  // continue up through it.
  IHostDepends *depends = nullptr;
  if (SUCCEEDED(object->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends))) && depends) {
    depends->SetHost(static_cast<IWindow *>(this));
    depends->Release();
  }
  // Only the window handle is used from here on; this method keeps no reference to the view, and
  // GetPaneObject asks the view host for it again when needed.
  object->Release();
  if (!window || !IsWindow(window)) return nullptr;
  LONG style = GetWindowLongW(window, GWL_STYLE);
  // Read before the style is changed, since afterwards WS_CHILD is set in every case.
  bool wasChild = (style & WS_CHILD) != 0;
  // SetParent does not alter WS_CHILD itself, so the style is made right before the window is
  // moved under this one. Caption and sizing border go, as the splitter now decides the size.
  SetWindowLongW(window, GWL_STYLE, (style & ~(WS_CAPTION | WS_THICKFRAME)) | WS_CHILD);
  SetWindowLongPtrW(window, GWLP_ID, static_cast<LONG_PTR>(paneId));
  if (!wasChild || ::GetParent(window) != hwnd) SetParent(window, hwnd);
  // SWP_FRAMECHANGED makes the changed frame styles take effect. SWP_ASYNCWINDOWPOS posts the
  // request if another thread owns the window, so this thread does not wait for it.
  SetWindowPos(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_SHOWWINDOW | SWP_ASYNCWINDOWPOS);
  return window;
}

void biSplitView::LayoutChanged(HWND) {
  // Told after the view's own layout passes: laid out again without enlarging (a call while
  // a pass runs returns at once).
  if (hwnd) RecalcLayout(0);
}

void biSplitView::OnLayoutChanged() {
  // A stored arrangement taken up again (a tab chosen) fits the window as it is.
  if (hwnd) RecalcLayout(kFitLimits);
}

HRESULT biSplitView::SetLayout(const BYTE *bytes, ULONG count) {
  // The old tree goes before the new bytes are read. Empty or unusable bytes therefore leave an
  // empty view and S_FALSE, not the former arrangement.
  CSplitView::Clear();
  CSplitter::Clear(true);
  size_t used = bytes && count ? LoadLayout(this, bytes, count) : 0;
  OnLayoutChanged();
  if (used == 0) return S_FALSE;
  ShowPanes(SW_SHOW);
  return S_OK;
}

HRESULT biSplitView::GetLayout(IMalloc *allocator, ULONG reserved, BYTE **bytes, ULONG *count) {
  if (!allocator || !bytes || !count) return E_POINTER;
  *bytes = nullptr;
  *count = 0;
  // Keeps an exception from the vector or the saving from crossing the COM boundary; it becomes
  // E_OUTOFMEMORY.
  try {
    std::vector<uint8_t> out;
    SaveLayout(out, reserved);
    // The block comes from the caller's allocator, and the caller frees it with the same one. The
    // outputs are filled only after the copy, so on failure they stay null and zero.
    auto *block = static_cast<BYTE *>(allocator->Alloc(out.size()));
    if (!block) return E_OUTOFMEMORY;
    std::copy(out.begin(), out.end(), block);
    *bytes = block;
    *count = static_cast<ULONG>(out.size());
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT biSplitView::Clear() {
  CSplitView::Clear();
  CSplitter::Clear(true);
  if (hwnd) InvalidateRect(hwnd, nullptr, TRUE);
  return S_OK;
}

HRESULT biSplitView::Relayout() {
  // Pages that come and go in a pane (a finding's result page, the editor's tab) never
  // enlarge the main window: it keeps the size the user gave it.
  if (hwnd && RecalcLayout(kFitLimits) > 0) InvalidateRect(hwnd, nullptr, TRUE);
  return S_OK;
}

// A null item, an object that is no split item, or an id no longer in the tree all lead to this
// object, which is itself the root node. An add without a relative thus applies to the whole view.
CSplitter *biSplitView::NodeOf(IUnknown *relative) {
  UINT paneId = 0;
  if (relative && iSplitItem::IdOf(relative, &paneId))
    if (CSplitter *node = FindById(paneId)) return node;
  return this;
}

HRESULT biSplitView::HandItem(UINT paneId, IUnknown **item) {
  // The cached item may be given a new id only while the cache holds the sole reference. If pane
  // 300's item was released by its caller, the count is 1 and the same object is handed out for
  // pane 400; if it is still held, the count is 2, and relabelling would turn the caller's item
  // into pane 400, so a new one is made.
  if (cachedItem && cachedItem->Refs() != 1) {
    cachedItem->Release();
    cachedItem = nullptr;
  }
  if (!cachedItem) cachedItem = new (std::nothrow) iSplitItem(paneId);
  if (!cachedItem) return E_OUTOFMEMORY;
  cachedItem->SetPaneId(paneId);
  cachedItem->AddRef();
  *item = cachedItem;
  return S_OK;
}

HRESULT biSplitView::AddPane(AddOperation add, UINT paneId, IUnknown *relative, IUnknown **item) {
  if (item) *item = nullptr;
  CSplitter *node = NodeOf(relative);
  // The member pointer selects the side, which lets the four public methods share this body. The
  // pane is added before its item is made, so E_OUTOFMEMORY from HandItem leaves the pane in the
  // tree.
  if (!(node->*add)(this, paneId)) return E_FAIL;
  return item ? HandItem(paneId, item) : S_OK;
}

HRESULT biSplitView::AddPaneLeft(UINT paneId, IUnknown *relative, IUnknown **item) {
  return AddPane(&CSplitter::AddPaneLeft, paneId, relative, item);
}
HRESULT biSplitView::AddPaneAbove(UINT paneId, IUnknown *relative, IUnknown **item) {
  return AddPane(&CSplitter::AddPaneAbove, paneId, relative, item);
}
HRESULT biSplitView::AddPaneRight(UINT paneId, IUnknown *relative, IUnknown **item) {
  return AddPane(&CSplitter::AddPaneRight, paneId, relative, item);
}
HRESULT biSplitView::AddPaneBelow(UINT paneId, IUnknown *relative, IUnknown **item) {
  return AddPane(&CSplitter::AddPaneBelow, paneId, relative, item);
}

HRESULT biSplitView::AnchorStart(IUnknown *relative) {
  // The relative is resolved as for the adds: a null or unknown item anchors the root.
  NodeOf(relative)->SetPositionFromStart();
  return S_OK;
}

HRESULT biSplitView::AnchorEnd(IUnknown *relative) {
  NodeOf(relative)->SetPositionFromEnd();
  return S_OK;
}

HRESULT biSplitView::ShowPane(IUnknown *object, BOOL show, BOOL update) {
  HWND window = WindowOfView(object);
  CSplitter *node = window ? FindByWindow(window) : nullptr;
  // A view without a window or outside this tree is passed over as a success, unlike in GetItem,
  // which fails with E_FAIL.
  if (!node) return S_OK;
  node->Show(show ? TRUE : FALSE);
  // With update off, several panes can be shown or hidden before one layout is run. The repaint
  // follows only when RecalcLayout returns more than zero.
  if (update && hwnd && RecalcLayout(0) > 0) InvalidateRect(hwnd, nullptr, TRUE);
  return S_OK;
}

HRESULT biSplitView::GetItem(IUnknown *object, IUnknown **item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  HWND window = WindowOfView(object);
  CSplitter *node = window ? FindByWindow(window) : nullptr;
  if (!node) return E_FAIL;
  return HandItem(node->GetId(), item);
}

HRESULT biSplitView::GetWindow(HWND *window) {
  if (!window) return E_POINTER;
  *window = nullptr;
  // The handle is refused once the count is no longer positive, as while the object is being
  // destroyed.
  if (refcount.load() <= 0) return E_FAIL;
  *window = hwnd;
  return hwnd ? S_OK : S_FALSE;
}

HRESULT biSplitView::Move(RECT *rect) {
  if (!rect) return E_POINTER;
  if (!hwnd) return S_FALSE;
  if (!SetWindowPos(hwnd, nullptr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
                    SWP_NOSENDCHANGING | SWP_NOOWNERZORDER | SWP_NOACTIVATE | SWP_NOZORDER))
    return S_FALSE;
  RecalcLayout(0);
  return S_OK;
}

HRESULT biSplitView::SetHost(IUnknown *value) {
  IDrawFrame *frame = nullptr;
  // The base must store the new host first, because QueryHostInterface searches from it. Clearing
  // the host leaves the frame null, which clears the draw frame as well.
  HRESULT hr = bSplitChild::SetHost(value);
  if (value && FAILED(QueryHostInterface(IID_IDrawFrame, reinterpret_cast<void **>(&frame)))) frame = nullptr;
  SetDrawFrame(frame);
  if (frame) frame->Release();
  return hr;
}

HRESULT biSplitView::DoVerb(LONG verb, MSG *, IOleClientSite *, LONG, HWND, LPCRECT) {
  // Only these three verbs reach the panes. They are given this view's window, not the site or
  // window passed by the caller, and the answer is S_OK whatever the panes return.
  if (verb != OLEIVERB_INPLACEACTIVATE && verb != OLEIVERB_HIDE && verb != OLEIVERB_SHOW) return E_FAIL;
  CWalkOleVerb walk(this, verb, hwnd);
  Walk(&walk);
  return S_OK;
}

HRESULT biSplitView::CreateChild(IUnknown *parent, HWND parentWindow, const RECT *rect) {
  // A valid window handle wins; otherwise the parent object is asked for its window through
  // IOleWindow. If that fails too, CreateWindowAt receives null.
  if (!parentWindow || !IsWindow(parentWindow)) {
    parentWindow = nullptr;
    IOleWindow *ole = nullptr;
    if (parent && SUCCEEDED(parent->QueryInterface(IID_IOleWindow, reinterpret_cast<void **>(&ole))) && ole) {
      if (FAILED(ole->GetWindow(&parentWindow))) parentWindow = nullptr;
      ole->Release();
    }
  }
  return CreateWindowAt(parentWindow, rect, this) ? S_OK : E_FAIL;
}

void biSplitView::RecreatePanes() {
  // The panes are listed before any is replaced, so the loop does not walk the tree while views
  // are being destroyed and created.
  std::vector<CSplitter *> panes;
  CollectPanes(this, panes);
  for (CSplitter *pane : panes) {
    IUnknown *object = nullptr;
    if (GetPaneObject(pane->GetId(), &object) != S_OK || !object) continue;
    HWND window = WindowOfView(object);
    object->Release();
    CSplitter *node = window ? FindByWindow(window) : nullptr;
    if (!node) continue;
    // The rectangle is copied before the window is destroyed and given to the new view. A pane
    // whose view has no window in this tree is left alone, and one layout at the end serves them
    // all.
    RECT r = node->Rect();
    if (IsWindow(window)) DestroyWindow(window);
    node->SetView(CreateView(node->GetId(), &r));
  }
  OnLayoutChanged();
}

// ---- iSplitView ----

namespace {
// The position in this list is the member's index: Name is index 0, which InvokeEx tests for.
constexpr WCHAR kSplitMembers[] = u"Name";
}

HRESULT iSplitView::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Answered by the host side, not by this object, so a view that asks the split view for the draw
  // frame gets the one from further up.
  if (IsEqualGuid(riid, IID_IDrawFrame)) return QueryHostInterface(riid, ppv);
  return biSplitView::QueryInterface(riid, ppv);
}

HRESULT iSplitView::QueryHostInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  // The host chain has precedence and the owner is asked only when it gives nothing. This override
  // also serves the base's lookups, so the view host and the draw frame may come from the owner.
  HRESULT hr = biSplitView::QueryHostInterface(riid, ppv);
  if (SUCCEEDED(hr) && *ppv) return hr;
  return OwnerService(riid, ppv);
}

HRESULT iSplitView::OwnerService(REFIID riid, void **ppv) {
  *ppv = nullptr;
  return owner ? owner->QueryHostInterface(riid, ppv) : E_NOINTERFACE;
}

HRESULT iSplitView::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  return FindDispIDInList(name, grfdex, id, 0, kSplitMembers);
}

HRESULT iSplitView::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                             IServiceProvider *caller) {
  try {
    // Name is answered here whatever the flags; all other ids go on to bDispatch.
    if (IndexFromDispId(id) == 0) {
      if (result) VariantInit(result);
      return VariantSetString(result, u"iSplitView");
    }
    return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}
