// The frame host and the frame's window object.
#include "framehost.h"

#include <interfaces/drawframe.h>
#include <interfaces/profile.h>
#include <win32/uiribbon.h>
#include "automation/dispargs.h"
#include "treelist/treelistview.h"
#include "frame.h"
#include "barparts.h"
#include "displayparts.h"
#include "frameparts.h"
#include "layouttab.h"
#include "objects/guid.h"
#include "startup.h"

namespace {
// The position of an id in this table is its index in `views`, so the two run in step. ViewSlot
// turns an id into that index, and an id that is not listed here can be neither created nor
// placed.
constexpr UINT kViewIds[iFrameHost::kViews] = {VIEW_TABLAYOUT, VIEW_ERRORTABLE, VIEW_SOURCE, VIEW_TARGET,
                                               VIEW_FILTERTREE, VIEW_PLUGINBAR, VIEW_OPTIONSBAR, VIEW_HTML1,
                                               VIEW_HTML2};
// The order is binding: the name's place in this list becomes the index that InvokeEx switches on,
// Visible being 0 and PluginBar 10. A name put in the middle shifts the cases behind it.
constexpr WCHAR kMembers[] =
    u"Visible,Caption,Close,Table,Status,SourceDisplay,TargetDisplay,OptionsBar,PluginToolbar,FilterTree,PluginBar";

// Gives out one more reference together with the pointer. The caller casts to the wanted interface
// first, since with several base interfaces the stored address depends on that cast.
template <class I>
HRESULT Hand(I *object, void **ppv) {
  object->AddRef();
  *ppv = object;
  return S_OK;
}

// Two interface pointers of one object may differ in value. COM promises a stable pointer for
// IID_IUnknown only, so both sides are asked for that one before comparing. A null on either side
// is never a match.
bool SameObject(IUnknown *a, IUnknown *b) {
  if (!a || !b) return false;
  IUnknown *x = nullptr, *y = nullptr;
  bool same = false;
  if (SUCCEEDED(a->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&x))) &&
      SUCCEEDED(b->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&y))))
    same = x == y;
  if (x) x->Release();
  if (y) y->Release();
  return same;
}

// Asks for the window through IOleWindow first and through IWindow when that gives none. The
// handle is passed on unchecked and may belong to a destroyed window, which is why Revive tests it
// with IsWindow.
HWND ViewWindow(IUnknown *view) {
  HWND window = nullptr;
  IOleWindow *ole = nullptr;
  if (SUCCEEDED(view->QueryInterface(IID_IOleWindow, reinterpret_cast<void **>(&ole))) && ole) {
    if (FAILED(ole->GetWindow(&window))) window = nullptr;
    ole->Release();
  }
  if (!window) {
    IWindow *face = nullptr;
    if (SUCCEEDED(view->QueryInterface(IID_IWindow, reinterpret_cast<void **>(&face))) && face) {
      if (FAILED(face->GetWindow(&window))) window = nullptr;
      face->Release();
    }
  }
  return window;
}

// A part made over one of the client area's windows lets it go before the window does.
void LetWindowGo(IUnknown *view) {
  IUnknown *part = nullptr;
  if (SUCCEEDED(view->QueryInterface(IID_biFrameObject2, reinterpret_cast<void **>(&part))) && part) {
    // The double cast undoes the one made when the interface was handed out: the pointer is taken
    // as the object's bUnk base and only then brought down to the class. A direct cast from
    // IUnknown could not pick the right base.
    static_cast<biFrameObject2 *>(static_cast<bUnk *>(part))->LetWindowGo();
    part->Release();
  }
}

// Clears the view's pointer to its host before the host drops the view, because somebody else may
// still hold the view and it would go on calling a host that is gone.
void TellHostGone(IUnknown *view) {
  // The tab layout takes its host directly and answers no IHostDepends: it is told the same
  // way, so that it and its split view let the host go.
  ITabControl *tabs = nullptr;
  if (SUCCEEDED(view->QueryInterface(IID_iLayoutTab, reinterpret_cast<void **>(&tabs))) && tabs) {
    static_cast<iLayoutTab *>(tabs)->SetHost(nullptr);
    tabs->Release();
    return;
  }
  IHostDepends *depends = nullptr;
  if (SUCCEEDED(view->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends))) && depends) {
    depends->SetHost(nullptr);
    depends->Release();
  }
}

// Runs one of the host's query methods for IDispatch and puts the object into the script's result.
// A missing object is not an error for the script: it gets VT_NULL and S_OK. The query's own
// reference is released once the variant has been set.
HRESULT DispatchOf(HRESULT (iFrameHost::*query)(REFIID, void **), iFrameHost *host, VARIANT *result) {
  IDispatch *object = nullptr;
  if (SUCCEEDED((host->*query)(IID_IDispatch, reinterpret_cast<void **>(&object))) && object) {
    HRESULT hr = VariantSetDispatch(result, object);
    object->Release();
    return hr;
  }
  if (result) result->vt = VT_NULL;
  return S_OK;
}
}  // namespace

// Returns -1 for an unknown id, so callers check the result before they index `views` with it.
int ViewSlot(UINT id) {
  for (int i = 0; i < iFrameHost::kViews; ++i)
    if (kViewIds[i] == id) return i;
  return -1;
}

// ---- iWindow ----

iWindow::iWindow(IUnknown *outer) : outer(outer) {
  if (outer) outer->AddRef();
}

// Answers IWindow and IUnknown itself and passes other requests to the outer object. After
// DropOuter those other requests end in E_NOINTERFACE.
HRESULT iWindow::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IWindow) || IsEqualGuid(riid, IID_IUnknown)) return Hand(static_cast<IWindow *>(this), ppv);
  return outer ? outer->QueryInterface(riid, ppv) : E_NOINTERFACE;
}

HRESULT iWindow::GetWindow(HWND *window) {
  if (!window) return E_POINTER;
  *window = hwnd;
  // The handle is written in both cases, null or stale as it may be. Only S_OK says that the
  // window exists, and S_FALSE still passes a SUCCEEDED test.
  return hwnd && IsWindow(hwnd) ? S_OK : S_FALSE;
}

// Despite its name this asks the window to close. The message is posted, so the closing happens
// after this call has returned to its caller.
HRESULT iWindow::Create() {
  if (!hwnd || !IsWindow(hwnd)) return S_FALSE;
  PostMessageW(hwnd, WM_CLOSE, 0, 0);
  return S_OK;
}

HRESULT iWindow::GetWindowRect(RECT *rect) {
  if (!rect) return E_POINTER;
  if (!hwnd || !IsWindow(hwnd)) return S_FALSE;
  ::GetWindowRect(hwnd, rect);
  return S_OK;
}

HRESULT iWindow::Move(RECT *rect) {
  if (!rect) return E_POINTER;
  if (!hwnd || !IsWindow(hwnd)) return S_FALSE;
  // SetWindowPos wants a size, not the far corner: {10, 20, 110, 70} becomes position 10, 20 and
  // size 100 by 50. SWP_NOSENDCHANGING keeps the window from altering the rectangle through
  // WM_WINDOWPOSCHANGING.
  SetWindowPos(hwnd, nullptr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
               SWP_NOSENDCHANGING | SWP_NOZORDER);
  return S_OK;
}

// Ends the reference taken in the constructor. The pointer is cleared too, so a second call does
// nothing.
void iWindow::DropOuter() {
  if (outer) outer->Release();
  outer = nullptr;
}

// ---- iFrameHost ----

iFrameHost::iFrameHost(CFrame *frame) : frame(frame) {}

// After ReleaseViews the slots are already empty and this loop finds nothing; it serves a host
// that goes away without that call. Each view first lets its window go, then its host, and is
// released last.
iFrameHost::~iFrameHost() {
  for (IUnknown *&view : views) {
    if (!view) continue;
    LetWindowGo(view);
    TellHostGone(view);
    view->Release();
    view = nullptr;
  }
  if (attached) attached->Release();
  attached = nullptr;
  DetachStatus();
  if (translator) translator->Release();
  translator = nullptr;
}

HRESULT iFrameHost::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_ICommandStateHandler2)) return Hand(static_cast<ICommandStateHandler2 *>(this), ppv);
  if (IsEqualGuid(riid, IID_IFrameHost)) return Hand(static_cast<IFrameHost *>(this), ppv);
  // The class's own id yields the IFrameHost pointer, so whoever asks for it has to cast down from
  // IFrameHost and not from another base.
  if (IsEqualGuid(riid, IID_iFrameHost)) return Hand(static_cast<IFrameHost *>(this), ppv);
  if (IsEqualGuid(riid, IID_IFrameHostWindow)) return Hand(static_cast<IFrameHostWindow *>(this), ppv);
  // The translator, the window object and the drawing module are separate objects that the host
  // only passes on, and each of them may be absent.
  if (IsEqualGuid(riid, IID_ITranslateStringW)) return translator ? Hand(translator, ppv) : E_NOINTERFACE;
  if (IsEqualGuid(riid, IID_IWindow)) {
    IUnknown *window = frame ? frame->WindowObjectUnknown() : nullptr;
    return window ? window->QueryInterface(riid, ppv) : E_NOINTERFACE;
  }
  if (IsEqualGuid(riid, IID_IDrawFrame)) {
    IDrawFrame *draw = frame ? frame->DrawFrame() : nullptr;
    return draw ? Hand(draw, ppv) : E_NOINTERFACE;
  }
  if (IsEqualGuid(riid, IID_IViewHost)) return Hand(static_cast<IViewHost *>(this), ppv);
  if (IsEqualGuid(riid, IID_IHostDepends)) return Hand(static_cast<IHostDepends *>(this), ppv);
  return bDispatch::QueryInterface(riid, ppv);
}

// ---- IFrameHost ----

HRESULT iFrameHost::SetTitle(const WCHAR *text) {
  if (!frame) return S_FALSE;
  std::u16string title = u"Quorvix";
  if (text && *text) title += std::u16string(u" - ") + text;
  frame->SetTitle(title);
  return S_OK;
}

// Calls nest and have to be paired. With on, on, off, off the count runs 1, 2, 1, 0: the cursor is
// saved and replaced at the first call and put back at the last. Saving on an inner call would
// store the wait cursor as the one to restore.
HRESULT iFrameHost::SetBusy(BOOL on) {
  if (on) {
    if (++busy == 1) savedCursor = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  } else {
    if (--busy == 0) SetCursor(savedCursor);
  }
  return S_OK;
}

// Gets an interface of a view that already exists and never creates one. The reference from
// GetView is dropped again, so the caller owns only what QueryInterface gave.
HRESULT iFrameHost::ViewFace(UINT id, REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  IUnknown *view = nullptr;
  if (GetView(id, &view) != S_OK || !view) return E_NOINTERFACE;
  HRESULT hr = view->QueryInterface(riid, ppv);
  view->Release();
  return hr;
}

HRESULT iFrameHost::QueryTableView(REFIID riid, void **ppv) { return ViewFace(VIEW_ERRORTABLE, riid, ppv); }
HRESULT iFrameHost::QuerySourceDisplay(REFIID riid, void **ppv) { return ViewFace(VIEW_SOURCE, riid, ppv); }
HRESULT iFrameHost::QueryTargetDisplay(REFIID riid, void **ppv) { return ViewFace(VIEW_TARGET, riid, ppv); }

HRESULT iFrameHost::GetStatus(REFIID riid, void **ppv) {
  if (!frame) return E_NOINTERFACE;
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The status part is made at the first request and shared by later ones. It receives the address
  // of this field so that it can clear it when it goes.
  if (!status) {
    // Held by this field alone it lets the field go (its back-reference).
    auto *part = new (std::nothrow) iFrameStatus(&status, &frame->Client().StatusBar());
    if (!part) return E_OUTOFMEMORY;
    status = static_cast<IFrameStatus *>(part);
  }
  return status->QueryInterface(riid, ppv);
}

HRESULT iFrameHost::QueryBar(REFIID riid, void **ppv) {
  if (!frame) return E_NOINTERFACE;
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IFrameOptionsBar)) return ViewFace(VIEW_OPTIONSBAR, riid, ppv);
  if (IsEqualGuid(riid, IID_IPluginBar)) return ViewFace(VIEW_PLUGINBAR, riid, ppv);
  if (IsEqualGuid(riid, IID_IFilterTreeBar)) return ViewFace(VIEW_FILTERTREE, riid, ppv);
  return E_NOINTERFACE;
}

// There is no such object to give, so the answer is E_NOINTERFACE with the output cleared. The
// scripting member PluginToolbar therefore yields VT_NULL.
HRESULT iFrameHost::QueryPluginToolbar(REFIID, void **ppv) {
  if (frame) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
  }
  return E_NOINTERFACE;
}

HRESULT iFrameHost::EnableFrame(BOOL enable) {
  if (!frame) return E_NOINTERFACE;
  HWND area = frame->Client().Window();
  if (!area) return S_OK;
  // Disabling the client area does not grey the menu titles, so they are switched one by one by
  // position. The bar is a window of its own and must be invalidated to show the change.
  if (HMENU menu = frame->Client().MenuBar().Menu()) {
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i)
      EnableMenuItem(menu, static_cast<UINT>(i), MF_BYPOSITION | (enable ? MF_ENABLED : MF_GRAYED));
    if (HWND bar = frame->Client().MenuBar().GetHwnd()) InvalidateRect(bar, nullptr, TRUE);
  }
  EnableWindow(area, enable);
  return S_OK;
}

HRESULT iFrameHost::RebuildMenu() {
  if (!frame) return E_NOINTERFACE;
  frame->RebuildMenu();
  return S_OK;
}

HRESULT iFrameHost::UpdateCommands() {
  if (!frame) return E_NOINTERFACE;
  frame->UpdateStates(true);
  return S_OK;
}

HRESULT iFrameHost::SetUILanguage(LANGID language) {
  if (!frame) return E_NOINTERFACE;
  WCHAR folder[516];
  BuildModulePath(u"mls/", folder, 516);
  // Only a result of 1 leads to the refresh. The command states come last because they have to be
  // applied to the menu that was just rebuilt. Other results leave the display as it is and still
  // return S_OK.
  if (frame->SetLanguageFromFolder(language, folder) == 1) {
    frame->RebuildMenu();
    frame->Client().ResetStatus();
    RefreshViews();
    frame->UpdateStates(true);
  }
  return S_OK;
}

// ---- IFrameHostWindow ----

HRESULT iFrameHost::SetHostWindow(IUnknown *window) {
  if (attached) attached->Release();
  attached = nullptr;
  if (window && FAILED(window->QueryInterface(IID_IFrameHostWindow, reinterpret_cast<void **>(&attached))))
    attached = nullptr;
  return S_OK;
}

HRESULT iFrameHost::TranslateAccelerator(MSG *message) {
  return attached ? attached->TranslateAccelerator(message) : S_FALSE;
}

// ---- IViewHost ----

HRESULT iFrameHost::CreateView(UINT id, IUnknown *parent, HWND parentWindow, const RECT *rect, IUnknown **view) {
  int slot = ViewSlot(id);
  if (slot < 0) return E_FAIL;
  if (!view) return E_POINTER;
  *view = nullptr;
  if (IUnknown *existing = views[slot]) return Revive(existing, parent, parentWindow, rect, view);
  IUnknown *made = nullptr;
  switch (id) {
    case VIEW_TABLAYOUT: {
      auto *tab = new (std::nothrow) iLayoutTab();
      if (!tab) return E_OUTOFMEMORY;
      // The host is set before the child is created, so the layout tab already has it while
      // CreateChild runs.
      tab->SetHost(AsFrameHost());
      tab->CreateChild(parent, parentWindow, rect);
      made = static_cast<ITabControl *>(tab);
      break;
    }
    case VIEW_ERRORTABLE: {
      auto *list = new (std::nothrow) iTreeListView();
      if (!list) return E_OUTOFMEMORY;
      IWindow *owner = nullptr;
      if (!parent || FAILED(parent->QueryInterface(IID_IWindow, reinterpret_cast<void **>(&owner)))) owner = nullptr;
      list->Create(owner, rect);
      // The owner was needed for the call only. The list, however, is released here just when the
      // table cannot be made; otherwise the table is built on it.
      if (owner) owner->Release();
      auto *table = new (std::nothrow) iFrameTable(list, true);
      if (!table) {
        list->Release();
        return E_OUTOFMEMORY;
      }
      made = static_cast<IFrameTable *>(table);
      break;
    }
    default: {
      biFrameObject2 *part = MakePart(id);
      // Tells two reasons for a null part apart. With a frame, or for the HTML views that need
      // none, the allocation failed; without a frame, VIEW_SOURCE for example has no pane to stand
      // over and gives E_FAIL.
      if (!part) return frame || id == VIEW_HTML1 || id == VIEW_HTML2 ? E_OUTOFMEMORY : E_FAIL;
      // The bars ask the split view that holds them for a new layout.
      if (parent) part->SetHost(parent);
      static_cast<IFrameObject *>(part)->Create(parent, parentWindow, rect);
      made = static_cast<IFrameObject *>(part);
      break;
    }
  }
  // The reference from creation goes to the slot and the added one to the caller, so either side
  // may let go first.
  views[slot] = made;
  made->AddRef();
  *view = made;
  return S_OK;
}

// Makes the parts that are wrapped around the client area's existing windows. The HTML views are
// made before the frame check because they use none of those windows.
biFrameObject2 *iFrameHost::MakePart(UINT id) {
  if (id == VIEW_HTML1 || id == VIEW_HTML2) return new (std::nothrow) iFrameHTMLView();
  if (!frame) return nullptr;  // the other parts stand over the frame's windows
  CClient &client = frame->Client();
  switch (id) {
    case VIEW_SOURCE: return new (std::nothrow) iFrameSourceDisplay(&client.SourcePane());
    case VIEW_TARGET: return new (std::nothrow) iFrameDestinDisplay(&client.TargetPane());
    case VIEW_FILTERTREE: return new (std::nothrow) iFrameFilterTreeBar(&client.FilterTreeBar());
    case VIEW_PLUGINBAR: return new (std::nothrow) iFramePluginBar(&client.PluginBar());
    case VIEW_OPTIONSBAR: return new (std::nothrow) iFrameOptionsBar(&client.OptionsBar());
    default: return nullptr;
  }
}

// Brings a kept view back into use. A living window only needs Activate; a lost one is created
// again under the new parent, by IFrameObject or, for the error table, by ITreeListView. A view
// that offers neither and has no window fails with E_FAIL, and `*view` keeps the null set by
// CreateView.
HRESULT iFrameHost::Revive(IUnknown *existing, IUnknown *parent, HWND parentWindow, const RECT *rect,
                           IUnknown **view) {
  IFrameObject *part = nullptr;
  if (FAILED(existing->QueryInterface(IID_IFrameObject, reinterpret_cast<void **>(&part)))) part = nullptr;
  HWND window = ViewWindow(existing);
  HRESULT hr = S_OK;
  if (window && IsWindow(window)) {
    if (part) part->Activate();
  } else if (part) {
    part->Create(parent, parentWindow, rect);
    part->Activate();
  } else {
    ITreeListView *list = nullptr;
    if (SUCCEEDED(existing->QueryInterface(IID_ITreeListView, reinterpret_cast<void **>(&list))) && list) {
      IWindow *owner = nullptr;
      if (!parent || FAILED(parent->QueryInterface(IID_IWindow, reinterpret_cast<void **>(&owner)))) owner = nullptr;
      list->Create(owner, rect);
      if (owner) owner->Release();
      list->Release();
    } else {
      hr = E_FAIL;
    }
  }
  if (part) part->Release();
  if (FAILED(hr)) return hr;
  existing->AddRef();
  *view = existing;
  return S_OK;
}

bool iFrameHost::PlaceView(UINT id, IUnknown *view) {
  int slot = ViewSlot(id);
  if (slot < 0 || !view) return false;
  // The new reference is taken before the old one is dropped; otherwise placing the object that is
  // already in the slot could destroy it.
  view->AddRef();
  if (views[slot]) views[slot]->Release();
  views[slot] = view;
  return true;
}

// Finds the slot by object identity, as the caller may hold another interface of the same view. An
// unknown view or null is accepted silently with S_OK.
HRESULT iFrameHost::RemoveView(IUnknown *view) {
  if (!view) return S_OK;
  for (IUnknown *&slot : views) {
    if (!slot || !SameObject(slot, view)) continue;
    IUnknown *held = slot;
    // The slot is emptied before the view is told and released, so a call back into the host
    // during that time no longer finds it.
    slot = nullptr;
    TellHostGone(held);
    held->Release();
    break;
  }
  return S_OK;
}

// The caller gets its own reference and must release it. An empty slot and an unknown id give the
// same E_NOINTERFACE.
HRESULT iFrameHost::GetView(UINT id, IUnknown **view) {
  if (!view) return E_POINTER;
  *view = nullptr;
  int slot = ViewSlot(id);
  if (slot < 0 || !views[slot]) return E_NOINTERFACE;
  return Hand(views[slot], reinterpret_cast<void **>(view));
}

HRESULT iFrameHost::SetLayout(UINT layout) {
  if (!frame) return E_FAIL;
  frame->SwitchTab(static_cast<int>(layout));
  return S_OK;
}

// ---- IHostDepends ----

HRESULT iFrameHost::SetHost(IUnknown *) { return E_NOTIMPL; }

// Looks an interface up in a fixed order: what the frame itself holds, then the core's own
// IHostDepends, then the core object. The first four ids never reach the core, even when the frame
// has nothing to give for them.
HRESULT iFrameHost::QueryHostInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!frame) return E_NOINTERFACE;
  if (IsEqualGuid(riid, IID_IDrawFrame)) {
    IDrawFrame *draw = frame->DrawFrame();
    return draw ? draw->QueryInterface(riid, ppv) : E_NOINTERFACE;
  }
  if (IsEqualGuid(riid, IID_IProfileW)) {
    IProfileW *profile = frame->Profile();
    return profile ? profile->QueryInterface(riid, ppv) : E_NOINTERFACE;
  }
  if (IsEqualGuid(riid, IID_IUIApplication)) {
    iFrameRibbonApp *app = frame->RibbonApp();
    return app ? app->QueryInterface(riid, ppv) : E_NOINTERFACE;
  }
  if (IsEqualGuid(riid, IID_ITranslateStringW)) return translator ? Hand(translator, ppv) : E_NOINTERFACE;
  IFrameClient *core = frame->Core();
  if (!core) return E_NOINTERFACE;
  IHostDepends *depends = nullptr;
  if (SUCCEEDED(core->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends))) && depends) {
    HRESULT hr = depends->QueryHostInterface(riid, ppv);
    depends->Release();
    // Success with a null pointer does not count as an answer. The output is cleared and the core
    // is asked directly.
    if (SUCCEEDED(hr) && *ppv) return hr;
    *ppv = nullptr;
  }
  return core->QueryInterface(riid, ppv);
}

// ---- ICommandStateHandler2 ----

HRESULT iFrameHost::HandleCommand(UINT command, ICommandState2 *state) {
  if (!frame) return E_FAIL;
  if (!frame->Core()) return S_FALSE;
  return frame->Core()->GetCommandState(frame->WindowObjectUnknown(), command, state);
}

// ---- what the frame calls ----

HRESULT iFrameHost::RouteCommand(IUnknown *window, UINT id) {
  if (!attached) return E_FAIL;
  IFrameClient *client = nullptr;
  if (FAILED(attached->QueryInterface(IID_IFrameClient, reinterpret_cast<void **>(&client))) || !client) return E_FAIL;
  HRESULT hr = client->OnCommand(window, id);
  client->Release();
  return hr;
}

HRESULT iFrameHost::RouteCommandState(IUnknown *window, UINT id, ICommandState2 *state) {
  if (!attached || !state) return E_FAIL;
  IFrameClient *client = nullptr;
  if (SUCCEEDED(attached->QueryInterface(IID_IFrameClient, reinterpret_cast<void **>(&client))) && client) {
    HRESULT hr = client->GetCommandState(window, id, state);
    client->Release();
    return hr;
  }
  // Tried only when the attached object has no IFrameClient. If it has one, that answer is final,
  // even a failing one.
  ICommandStateHandler2 *handler = nullptr;
  if (SUCCEEDED(attached->QueryInterface(IID_ICommandStateHandler2, reinterpret_cast<void **>(&handler))) &&
      handler) {
    HRESULT hr = handler->HandleCommand(id, state);
    handler->Release();
    return hr;
  }
  return E_FAIL;
}

// Returns a reference that the caller must release, or null while there is no tab layout. The
// index needs no check because VIEW_TABLAYOUT is in the table.
ISplitView *iFrameHost::SplitView() {
  IUnknown *tab = views[ViewSlot(VIEW_TABLAYOUT)];
  ISplitView *split = nullptr;
  if (!tab || FAILED(tab->QueryInterface(IID_ISplitView, reinterpret_cast<void **>(&split)))) return nullptr;
  return split;
}

// A view may exist without being placed in the split view, so a filled slot is not enough: the
// split view itself is asked for the item.
bool iFrameHost::IsViewPane(UINT id) {
  int slot = ViewSlot(id);
  if (slot < 0 || !views[slot]) return false;
  ISplitView *split = SplitView();
  if (!split) return false;
  IUnknown *item = nullptr;
  bool pane = split->GetItem(views[slot], &item) == S_OK && item;
  if (item) item->Release();
  split->Release();
  return pane;
}

bool iFrameHost::IsViewVisible(UINT id) {
  int slot = ViewSlot(id);
  if (slot < 0 || !views[slot]) return false;
  HWND window = ViewWindow(views[slot]);
  // IsWindowVisible also looks at the parents, so a view inside a hidden parent counts as not
  // visible.
  return window && IsWindowVisible(window);
}

// True means that the request reached the split view; the outcome of ShowPane is not reported.
bool iFrameHost::ShowViewPane(UINT id, bool show, bool update) {
  int slot = ViewSlot(id);
  if (slot < 0 || !views[slot]) return false;
  ISplitView *split = SplitView();
  if (!split) return false;
  split->ShowPane(views[slot], show, update);
  split->Release();
  return true;
}

bool iFrameHost::RelayoutPanes() {
  ISplitView *split = SplitView();
  if (!split) return false;
  split->Relayout();
  split->Release();
  return true;
}

void iFrameHost::DetachStatus() {
  if (!status) return;
  // The field holds the part's IFrameStatus; detaching clears the field and drops its
  // reference (outside holders keep the part, without a back-reference).
  static_cast<iFrameStatus *>(static_cast<IFrameStatus *>(status))->Detach();
  status = nullptr;
}

void iFrameHost::SetTranslator(ITranslateStringW *value) {
  // Taking the new reference first keeps the object alive when the same translator is set again.
  if (value) value->AddRef();
  if (translator) translator->Release();
  translator = value;
}

// Views that do not answer IFrameObject are passed over.
void iFrameHost::RefreshViews() {
  for (IUnknown *view : views) {
    IFrameObject *part = nullptr;
    if (!view || FAILED(view->QueryInterface(IID_IFrameObject, reinterpret_cast<void **>(&part))) || !part) continue;
    part->Refresh();
    part->Release();
  }
}

// Cuts the host off from the frame while others may still hold the host. Each slot is cleared
// before its view is released, so calls coming back find it empty. The frame pointer goes last,
// and from then on methods that need the frame return their failure codes.
void iFrameHost::ReleaseViews() {
  for (IUnknown *&view : views) {
    if (!view) continue;
    IUnknown *held = view;
    view = nullptr;
    LetWindowGo(held);
    TellHostGone(held);
    held->Release();
  }
  DetachStatus();
  frame = nullptr;
}

// ---- scripting ----

HRESULT iFrameHost::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  return FindDispIDInList(name, grfdex, id, 0, kMembers);
}

HRESULT iFrameHost::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                             IServiceProvider *caller) {
  // The strings below can throw, and no exception may cross a COM call, so it is turned into an
  // error code here.
  try {
    if (result) VariantInit(result);
    HWND window = frame ? frame->GetHwnd() : nullptr;
    UINT args = params ? params->cArgs : 0;
    switch (IndexFromDispId(id)) {
      case 0: {  // Visible
        if (args > 0 && window) {
          VARIANT v;
          VariantInit(&v);
          // DISPPARAMS holds the arguments in reverse, so the first one is the last element: index
          // 1 of 2. With an argument the member sets the state, and in either case it returns the
          // state after that.
          if (SUCCEEDED(VariantChangeType(&v, &params->rgvarg[args - 1], 0, VT_I4)))
            ShowWindow(window, v.lVal ? SW_SHOWDEFAULT : SW_HIDE);
          VariantClear(&v);
        }
        return VariantSetInt(result, window && IsWindowVisible(window) ? 1 : 0);
      }
      case 1: {  // Caption
        if (args > 0 && frame) {
          VARIANT v;
          VariantInit(&v);
          std::u16string text;
          if (SUCCEEDED(VariantChangeType(&v, &params->rgvarg[args - 1], 0, VT_BSTR)) && v.bstrVal) text = v.bstrVal;
          VariantClear(&v);
          // Scripts set the whole caption; the program's name is not put in front as the host's
          // SetTitle does.
          frame->SetTitle(text);
        }
        std::u16string current;
        if (window) {
          std::u16string buffer(256, u'\0');
          int n = GetWindowTextW(window, buffer.data(), static_cast<int>(buffer.size()));
          // GetWindowTextW cuts long text without an error, so a nearly full buffer is taken as
          // cut. With 256 characters a length of 251 is accepted (255 < 256), while 252 grows the
          // buffer to 512 and reads again.
          while (n + 4 >= static_cast<int>(buffer.size())) {
            buffer.resize(buffer.size() + 256);
            n = GetWindowTextW(window, buffer.data(), static_cast<int>(buffer.size()));
          }
          current.assign(buffer.data(), static_cast<size_t>(n));
        }
        return VariantSetString(result, current.c_str());
      }
      case 2:  // Close
        // Posted, so the script's call returns before the window starts to close.
        if (window) PostMessageW(window, WM_CLOSE, 0, 0);
        return S_OK;
      case 3: return DispatchOf(&iFrameHost::QueryTableView, this, result);
      case 4: return DispatchOf(&iFrameHost::GetStatus, this, result);
      case 5: return DispatchOf(&iFrameHost::QuerySourceDisplay, this, result);
      case 6: return DispatchOf(&iFrameHost::QueryTargetDisplay, this, result);
      case 7: {  // OptionsBar: handed out as the filter tree and the plug-in bar are
        IDispatch *bar = nullptr;
        if (ViewFace(VIEW_OPTIONSBAR, IID_IDispatch, reinterpret_cast<void **>(&bar)) == S_OK && bar) {
          HRESULT hr = VariantSetDispatch(result, bar);
          bar->Release();
          return hr;
        }
        if (result) result->vt = VT_NULL;
        return S_OK;
      }
      case 8: return DispatchOf(&iFrameHost::QueryPluginToolbar, this, result);
      case 9:
      case 10: {
        IDispatch *bar = nullptr;
        // Both members share this code; index 9 is FilterTree and 10 is PluginBar. A bar that has
        // not been created yet yields VT_NULL.
        UINT view = IndexFromDispId(id) == 9 ? VIEW_FILTERTREE : VIEW_PLUGINBAR;
        if (ViewFace(view, IID_IDispatch, reinterpret_cast<void **>(&bar)) == S_OK && bar) {
          HRESULT hr = VariantSetDispatch(result, bar);
          bar->Release();
          return hr;
        }
        if (result) result->vt = VT_NULL;
        return S_OK;
      }
      default: return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
    }
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}
