// The web browser control's object: automation (IWebBrowser2 and its bases, by name too), OLE
// hosting (IOleObject, IOleInPlaceObject, IOleInPlaceActiveObject), events through connection
// points, and its window showing one Page.
#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <vector>
#include <win32/win32.h>
#include <win32/webbrowser.h>

#include "page.h"
#include "qvcom/unknown.h"

namespace qv::web {

// Objects and locks alive in the module (DllCanUnloadNow).
extern std::atomic<long> gModuleLocks;

// EventPoint keeps a reference to its Browser, and Browser in turn holds its points by value, so
// this name must be known before either class is complete.
class Browser;

// One connection point: the sinks advised for one event interface.
class EventPoint final : public qv::com::Interfaces<qv::com::Answers<IConnectionPoint, IID_IConnectionPoint>> {
 public:
  EventPoint(Browser &owner, const IID &iid) : owner_(owner), iid_(iid) {}
  ~EventPoint();
  // A point is a plain member of its Browser and can't be deleted by itself, so whoever holds a
  // pointer to it needs the whole Browser to stay alive.
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetConnectionInterface(IID *iid) override;
  HRESULT GetConnectionPointContainer(IConnectionPointContainer **container) override;
  HRESULT Advise(IUnknown *sink, DWORD *cookie) override;
  HRESULT Unadvise(DWORD cookie) override;
  HRESULT EnumConnections(IEnumConnections **connections) override;

  // The sinks in the order they were advised (references added).
  std::vector<IDispatch *> Sinks() const;
  void Clear();

 private:
  // Not a counted reference: the owner contains this point, so a count held here would keep the
  // Browser alive through its own member.
  Browser &owner_;
  IID iid_;
  // Each sink is paired with the cookie that Unadvise takes. Sinks() returns a separate vector, so
  // a handler that advises or unadvises during an event changes this list and not the one being
  // walked.
  std::vector<std::pair<DWORD, IDispatch *>> sinks_;
  // Starts at 1, since clients commonly keep 0 to mean that they have no connection.
  DWORD next_ = 1;
};

// IOleInPlaceObject and IOleInPlaceActiveObject both derive from IOleWindow, so that interface is
// answered through the first alone. Likewise IDispatch and the two older browser interfaces are
// answered through IWebBrowser2, their most derived form.
class Browser final
    : public qv::com::Object<qv::com::Answers<IWebBrowser2, IID_IDispatch, IID_IWebBrowser, IID_IWebBrowserApp,
                                              IID_IWebBrowser2>,
                             qv::com::Answers<IOleObject, IID_IOleObject>,
                             qv::com::Answers<IOleInPlaceObject, IID_IOleWindow, IID_IOleInPlaceObject>,
                             qv::com::Answers<IOleInPlaceActiveObject, IID_IOleInPlaceActiveObject>,
                             qv::com::Answers<IConnectionPointContainer, IID_IConnectionPointContainer>> {
 public:
  Browser();

  // IDispatch: the automation members by name ("Navigate2", "LocationURL", ...).
  HRESULT GetTypeInfoCount(UINT *count) override;
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **) override;
  HRESULT GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *ids) override;
  // Positional arguments arrive in reverse order in DISPPARAMS: for Navigate2(url, flags),
  // rgvarg[0] holds the flags and rgvarg[1] the url.
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *,
                 UINT *argErr) override;

  // IWebBrowser
  HRESULT GoBack() override;
  HRESULT GoForward() override;
  HRESULT GoHome() override;
  HRESULT GoSearch() override;
  HRESULT Navigate(BSTR url, VARIANT *flags, VARIANT *target, VARIANT *post, VARIANT *headers) override;
  HRESULT Refresh() override;
  HRESULT Refresh2(VARIANT *level) override;
  HRESULT Stop() override;
  HRESULT get_Application(IDispatch **application) override;
  HRESULT get_Parent(IDispatch **parent) override;
  HRESULT get_Container(IDispatch **container) override;
  HRESULT get_Document(IDispatch **document) override;
  // VARIANT_TRUE is -1, not 1, so a C++ bool has to be converted and not merely assigned, here and
  // in the other VARIANT_BOOL properties.
  HRESULT get_TopLevelContainer(VARIANT_BOOL *topLevel) override;
  HRESULT get_Type(BSTR *type) override;
  HRESULT get_Left(LONG *left) override;
  HRESULT put_Left(LONG left) override;
  HRESULT get_Top(LONG *top) override;
  HRESULT put_Top(LONG top) override;
  HRESULT get_Width(LONG *width) override;
  HRESULT put_Width(LONG width) override;
  HRESULT get_Height(LONG *height) override;
  HRESULT put_Height(LONG height) override;
  HRESULT get_LocationName(BSTR *name) override;
  HRESULT get_LocationURL(BSTR *url) override;
  HRESULT get_Busy(VARIANT_BOOL *busy) override;
  // IWebBrowserApp
  HRESULT Quit() override;
  HRESULT ClientToWindow(int *cx, int *cy) override;
  HRESULT PutProperty(BSTR name, VARIANT value) override;
  HRESULT GetProperty(BSTR name, VARIANT *value) override;
  HRESULT get_Name(BSTR *name) override;
  // SHANDLE_PTR is an integer as wide as a pointer, so the window handle needs a cast on its way
  // out.
  HRESULT get_HWND(SHANDLE_PTR *window) override;
  HRESULT get_FullName(BSTR *fullName) override;
  HRESULT get_Path(BSTR *path) override;
  HRESULT get_Visible(VARIANT_BOOL *visible) override;
  HRESULT put_Visible(VARIANT_BOOL visible) override;
  HRESULT get_StatusBar(VARIANT_BOOL *statusBar) override;
  HRESULT put_StatusBar(VARIANT_BOOL statusBar) override;
  HRESULT get_StatusText(BSTR *text) override;
  HRESULT put_StatusText(BSTR text) override;
  HRESULT get_ToolBar(int *toolBar) override;
  HRESULT put_ToolBar(int toolBar) override;
  HRESULT get_MenuBar(VARIANT_BOOL *menuBar) override;
  HRESULT put_MenuBar(VARIANT_BOOL menuBar) override;
  HRESULT get_FullScreen(VARIANT_BOOL *fullScreen) override;
  HRESULT put_FullScreen(VARIANT_BOOL fullScreen) override;
  // IWebBrowser2
  HRESULT Navigate2(VARIANT *url, VARIANT *flags, VARIANT *target, VARIANT *post, VARIANT *headers) override;
  HRESULT QueryStatusWB(OLECMDID command, OLECMDF *status) override;
  HRESULT ExecWB(OLECMDID command, OLECMDEXECOPT option, VARIANT *in, VARIANT *out) override;
  HRESULT ShowBrowserBar(VARIANT *clsid, VARIANT *show, VARIANT *size) override;
  HRESULT get_ReadyState(READYSTATE *state) override;
  HRESULT get_Offline(VARIANT_BOOL *offline) override;
  HRESULT put_Offline(VARIANT_BOOL offline) override;
  HRESULT get_Silent(VARIANT_BOOL *silent) override;
  HRESULT put_Silent(VARIANT_BOOL silent) override;
  HRESULT get_RegisterAsBrowser(VARIANT_BOOL *registered) override;
  HRESULT put_RegisterAsBrowser(VARIANT_BOOL registered) override;
  HRESULT get_RegisterAsDropTarget(VARIANT_BOOL *registered) override;
  HRESULT put_RegisterAsDropTarget(VARIANT_BOOL registered) override;
  HRESULT get_TheaterMode(VARIANT_BOOL *theater) override;
  HRESULT put_TheaterMode(VARIANT_BOOL theater) override;
  HRESULT get_AddressBar(VARIANT_BOOL *addressBar) override;
  HRESULT put_AddressBar(VARIANT_BOOL addressBar) override;
  HRESULT get_Resizable(VARIANT_BOOL *resizable) override;
  HRESULT put_Resizable(VARIANT_BOOL resizable) override;

  // IOleObject
  HRESULT SetClientSite(IOleClientSite *site) override;
  HRESULT GetClientSite(IOleClientSite **site) override;
  HRESULT SetHostNames(LPCOLESTR, LPCOLESTR) override;
  HRESULT Close(DWORD saveOption) override;
  HRESULT SetMoniker(DWORD, IMoniker *) override;
  HRESULT GetMoniker(DWORD, DWORD, IMoniker **moniker) override;
  HRESULT InitFromData(IDataObject *, BOOL, DWORD) override;
  HRESULT GetClipboardData(DWORD, IDataObject **data) override;
  HRESULT DoVerb(LONG verb, MSG *msg, IOleClientSite *site, LONG index, HWND parent, LPCRECT position) override;
  HRESULT EnumVerbs(IEnumOLEVERB **verbs) override;
  HRESULT Update() override;
  HRESULT IsUpToDate() override;
  HRESULT GetUserClassID(CLSID *clsid) override;
  HRESULT GetUserType(DWORD, LPOLESTR *userType) override;
  // OLE passes extents in HIMETRIC units, 2540 to the inch, and not in pixels. At 96 dots per
  // inch, 96 pixels are 2540 units.
  HRESULT SetExtent(DWORD, SIZE *size) override;
  HRESULT GetExtent(DWORD, SIZE *size) override;
  // This takes OLE advise sinks, not event sinks; those reach EventPoint::Advise by way of
  // FindConnectionPoint.
  HRESULT Advise(IAdviseSink *, DWORD *connection) override;
  HRESULT Unadvise(DWORD) override;
  HRESULT EnumAdvise(IEnumSTATDATA **advise) override;
  HRESULT GetMiscStatus(DWORD, DWORD *status) override;
  HRESULT SetColorScheme(tagLOGPALETTE *) override;

  // IOleWindow, IOleInPlaceObject, IOleInPlaceActiveObject
  HRESULT GetWindow(HWND *window) override;
  HRESULT ContextSensitiveHelp(BOOL) override;
  HRESULT InPlaceDeactivate() override;
  HRESULT UIDeactivate() override;
  HRESULT SetObjectRects(LPCRECT position, LPCRECT clip) override;
  HRESULT ReactivateAndUndo() override;
  // By the OLE contract S_OK means that the key was used up, and S_FALSE leaves it to the host.
  HRESULT TranslateAccelerator(MSG *msg) override;
  HRESULT OnFrameWindowActivate(BOOL) override;
  HRESULT OnDocWindowActivate(BOOL) override;
  HRESULT ResizeBorder(LPCRECT, IOleInPlaceUIWindow *, BOOL) override;
  HRESULT EnableModeless(BOOL) override;

  // IConnectionPointContainer
  HRESULT EnumConnectionPoints(IEnumConnectionPoints **points) override;
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint **point) override;

  // For the window procedure.
  LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  // Private, so that outside code can neither delete a Browser nor put one on the stack; its life
  // is governed by the reference count.
  ~Browser() override;
  // The same address can be visited anew, loaded again or reached by walking the history, and the
  // address alone doesn't tell these apart.
  enum class Move { kNew, kReload, kHistory };
  HRESULT NavigateTo(const std::string &url, Move move);
  // Handlers of this event can cancel the navigation through a by-reference argument, hence a
  // result here, where FireNavigated has none.
  bool FireBeforeNavigate(const std::string &url);
  void FireNavigated(const std::string &url);
  void FireTitle();
  void Fire(DISPID id, DISPPARAMS &params, bool second);
  // A scroll bar that appears narrows the client area, for example from 600 to 583 pixels; the
  // text then wraps differently and its height changes, so one pass may not settle the layout.
  void Relayout();
  void UpdateScrollBars();
  void ScrollTo(int x, int y);
  void ScrollToAnchor(const std::string &name);
  // Mouse messages pack two signed 16-bit window coordinates, while places in the page also count
  // the scroll offset: with scroll_y_ at 300, a click at (10, 20) falls on (10, 320).
  POINT DocumentPoint(LPARAM lParam) const;
  void Copy();
  void ShowMenu(POINT screen);
  bool HandleKey(WPARAM key);
  void OnLink(const Address &address);
  HRESULT CreateViewWindow(HWND parent, const RECT &position);
  void DestroyViewWindow();
  void ReleaseSite();

  friend class EventPoint;
  // Both points bind to this Browser while it is still being constructed, so their constructor may
  // store the reference but must not call through it.
  EventPoint events2_, events_;
  // The host usually holds the control while the control holds this site, a cycle of references
  // that ends only when one side lets go.
  IOleClientSite *site_ = nullptr;
  IOleInPlaceSite *inplace_site_ = nullptr;
  IDocHostUIHandler *host_ui_ = nullptr;
  IDispatch *site_events2_ = nullptr;  // the client site itself, when it answers the event interfaces
  IDispatch *site_events_ = nullptr;
  DWORD host_flags_ = 0;
  HWND window_ = nullptr;
  // Holds edges, not a size: {10, 20, 410, 320} is 400 wide and 300 high, so moving the left edge
  // alone would also change the width.
  RECT position_{0, 0, 0, 0};
  bool active_ = false, ui_active_ = false;
  std::unique_ptr<Page> page_;
  std::string url_ = "about:blank";
  READYSTATE ready_ = READYSTATE_UNINITIALIZED;
  std::vector<std::string> history_;
  // Zero means both the first entry and an empty history, so check history_ before indexing. The
  // type is unsigned: subtracting 1 at 0 wraps to a huge index.
  size_t history_at_ = 0;
  int scroll_x_ = 0, scroll_y_ = 0;
  // A layout is running; a size change during it (a scroll bar shown or hidden) asks for one more.
  bool in_relayout_ = false, relayout_again_ = false;
  bool dragging_ = false, pressed_ = false;
  POINT press_{0, 0};
  // Kept by value, so it doesn't hang on the life of page_; meaningful only while link_pending_ is
  // set.
  Address pending_link_;
  bool link_pending_ = false;
  // A count and not a flag: when an inner navigation ends, it drops from 2 to 1 and the outer one
  // still shows as running.
  int navigating_ = 0;  // nesting of navigations run from event handlers
};

}  // namespace qv::web
