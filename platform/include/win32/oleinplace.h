// OLE embedded objects and their client sites (IOleObject, IOleClientSite), the window part of
// OLE objects (IOleWindow) and the interfaces built on it: in-place objects, their sites, frames
// and document windows, and the shell's browser window (IShellBrowser), in their published slot
// order and record layout.
#pragma once
#include "com.h"
#include "winmsg.h"

// Declares the binary contracts for embedding an object in a container: IIDs, small records and
// abstract interfaces, with no behaviour of its own. A container passes its IOleClientSite to
// IOleObject::SetClientSite and starts activation with DoVerb. The object then queries that site
// for IOleInPlaceSite, whose GetWindowContext supplies the frame and document interfaces it
// negotiates borders and menus with. Calls go through vtable slots, so reordering, inserting or
// removing a virtual breaks callers built against the published order.
QV_DEFINE_OLEGUID(IID_IOleObject, 0x00000112, 0, 0);
QV_DEFINE_OLEGUID(IID_IOleInPlaceObject, 0x00000113, 0, 0);
QV_DEFINE_OLEGUID(IID_IOleInPlaceUIWindow, 0x00000115, 0, 0);
QV_DEFINE_OLEGUID(IID_IOleInPlaceFrame, 0x00000116, 0, 0);
QV_DEFINE_OLEGUID(IID_IOleInPlaceActiveObject, 0x00000117, 0, 0);
QV_DEFINE_OLEGUID(IID_IOleClientSite, 0x00000118, 0, 0);
QV_DEFINE_OLEGUID(IID_IOleInPlaceSite, 0x00000119, 0, 0);
QV_DEFINE_OLEGUID(IID_IShellBrowser, 0x000214E2, 0, 0);
QV_DEFINE_OLEGUID(IID_IShellView, 0x000214E3, 0, 0);

typedef HGLOBAL HOLEMENU;
// Four thicknesses stored in a RECT, not a rectangle: left = 30 means 30 pixels taken from the
// left edge.
typedef RECT BORDERWIDTHS, *LPBORDERWIDTHS;
typedef const RECT *LPCBORDERWIDTHS;

// Menu items of the frame's groups (file, edit, container, object, window, help).
typedef struct tagOleMenuGroupWidths {
  // The container fills entries 0, 2 and 4, the object 1, 3 and 5. Their running sum gives insert
  // positions: with width[0] = 2, the object's first group starts at menu position 2.
  LONG width[6];
} OLEMENUGROUPWIDTHS, *LPOLEMENUGROUPWIDTHS;

typedef struct tagOIFI {
  // The caller sets this to the record's size before GetWindowContext; with 8-byte handles that is
  // 32, including 4 bytes of tail padding.
  UINT cb;
  BOOL fMDIApp;
  HWND hwndFrame;
  HACCEL haccel;
  UINT cAccelEntries;
} OLEINPLACEFRAMEINFO, *LPOLEINPLACEFRAMEINFO;

// IUnknown takes slots 0 to 2 and this base takes 3 and 4, so the first method of each directly
// derived interface lands in slot 5.
struct IOleWindow : IUnknown {
  virtual HRESULT GetWindow(HWND *window) = 0;
  virtual HRESULT ContextSensitiveHelp(BOOL enterMode) = 0;
};

struct IOleInPlaceObject : IOleWindow {
  virtual HRESULT InPlaceDeactivate() = 0;
  virtual HRESULT UIDeactivate() = 0;
  // Both rectangles are in the parent window's client coordinates, and the object shows only their
  // intersection: a position 200 wide with a clip 150 wide from the same left edge shows 150.
  virtual HRESULT SetObjectRects(LPCRECT position, LPCRECT clip) = 0;
  virtual HRESULT ReactivateAndUndo() = 0;
};

// Needed ahead of its definition because ResizeBorder takes this type, while its own
// SetActiveObject takes IOleInPlaceActiveObject.
struct IOleInPlaceUIWindow;

struct IOleInPlaceActiveObject : IOleWindow {
  // S_OK means the key was consumed and S_FALSE that it was not; SUCCEEDED accepts both, so
  // compare with S_OK.
  virtual HRESULT TranslateAccelerator(MSG *msg) = 0;
  virtual HRESULT OnFrameWindowActivate(BOOL activate) = 0;
  virtual HRESULT OnDocWindowActivate(BOOL activate) = 0;
  virtual HRESULT ResizeBorder(LPCRECT border, IOleInPlaceUIWindow *window, BOOL frameWindow) = 0;
  virtual HRESULT EnableModeless(BOOL enable) = 0;
};

struct IOleInPlaceUIWindow : IOleWindow {
  virtual HRESULT GetBorder(LPRECT border) = 0;
  // Only asks whether the space is available; SetBorderSpace is the call that claims it.
  virtual HRESULT RequestBorderSpace(LPCBORDERWIDTHS widths) = 0;
  virtual HRESULT SetBorderSpace(LPCBORDERWIDTHS widths) = 0;
  virtual HRESULT SetActiveObject(IOleInPlaceActiveObject *object, LPCOLESTR name) = 0;
};

struct IOleInPlaceFrame : IOleInPlaceUIWindow {
  virtual HRESULT InsertMenus(HMENU shared, LPOLEMENUGROUPWIDTHS widths) = 0;
  virtual HRESULT SetMenu(HMENU shared, HOLEMENU descriptor, HWND activeObject) = 0;
  virtual HRESULT RemoveMenus(HMENU shared) = 0;
  virtual HRESULT SetStatusText(LPCOLESTR text) = 0;
  virtual HRESULT EnableModeless(BOOL enable) = 0;
  virtual HRESULT TranslateAccelerator(MSG *msg, WORD id) = 0;
};

// Activation runs CanInPlaceActivate, OnInPlaceActivate, then OnUIActivate; leaving runs in
// reverse, OnUIDeactivate before OnInPlaceDeactivate.
struct IOleInPlaceSite : IOleWindow {
  virtual HRESULT CanInPlaceActivate() = 0;
  virtual HRESULT OnInPlaceActivate() = 0;
  virtual HRESULT OnUIActivate() = 0;
  // The caller must release the returned interfaces; *document is null when the document window is
  // the frame itself.
  virtual HRESULT GetWindowContext(IOleInPlaceFrame **frame, IOleInPlaceUIWindow **document, LPRECT position,
                                   LPRECT clip, LPOLEINPLACEFRAMEINFO info) = 0;
  virtual HRESULT Scroll(SIZE extent) = 0;
  virtual HRESULT OnUIDeactivate(BOOL undoable) = 0;
  virtual HRESULT OnInPlaceDeactivate() = 0;
  virtual HRESULT DiscardUndoState() = 0;
  virtual HRESULT DeactivateAndUndo() = 0;
  virtual HRESULT OnPosRectChange(LPCRECT position) = 0;
};

// ---- the shell's browser window ----------------------------------------------------------------
struct IShellView;
struct _ITEMIDLIST;
struct _TBBUTTON;

// Resembles IOleInPlaceFrame but derives straight from IOleWindow, without the four border slots,
// so a pointer to one must not be cast to the other.
struct IShellBrowser : IOleWindow {
  virtual HRESULT InsertMenusSB(HMENU shared, LPOLEMENUGROUPWIDTHS widths) = 0;
  virtual HRESULT SetMenuSB(HMENU shared, HOLEMENU descriptor, HWND activeObject) = 0;
  virtual HRESULT RemoveMenusSB(HMENU shared) = 0;
  virtual HRESULT SetStatusTextSB(LPCWSTR text) = 0;
  virtual HRESULT EnableModelessSB(BOOL enable) = 0;
  virtual HRESULT TranslateAcceleratorSB(MSG *msg, WORD id) = 0;
  virtual HRESULT BrowseObject(const _ITEMIDLIST *item, UINT flags) = 0;
  virtual HRESULT GetViewStateStream(DWORD mode, IStream **stream) = 0;
  virtual HRESULT GetControlWindow(UINT id, HWND *window) = 0;
  virtual HRESULT SendControlMsg(UINT id, UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) = 0;
  virtual HRESULT QueryActiveShellView(IShellView **view) = 0;
  virtual HRESULT OnViewWindowActive(IShellView *view) = 0;
  virtual HRESULT SetToolbarItems(_TBBUTTON *buttons, UINT count, UINT flags) = 0;
};

// ---- embedded objects and their client sites --------------------------------------------------
struct IMoniker;
struct IOleContainer;
struct IDataObject;
struct IEnumOLEVERB;
struct IAdviseSink;
struct IEnumSTATDATA;
struct tagLOGPALETTE;

// Verbs of IOleObject::DoVerb.
#define OLEIVERB_PRIMARY 0
// Predefined verbs below zero leave the positive numbers for verbs an object defines itself, which
// is why DoVerb takes a signed LONG.
#define OLEIVERB_SHOW (-1)
#define OLEIVERB_OPEN (-2)
#define OLEIVERB_HIDE (-3)
#define OLEIVERB_UIACTIVATE (-4)
#define OLEIVERB_INPLACEACTIVATE (-5)
#define OLEIVERB_DISCARDUNDOSTATE (-6)

// IOleObject::Close.
#define OLECLOSE_SAVEIFDIRTY 0
#define OLECLOSE_NOSAVE 1
#define OLECLOSE_PROMPTSAVE 2

// Answers of the object's verbs when it cannot do them.
#define OLEOBJ_E_NOVERBS ((HRESULT)0x80040180L)
// The top bit is clear, so this is a success code: SUCCEEDED passes it, and only an exact
// comparison detects it.
#define OLEOBJ_S_INVALIDVERB ((HRESULT)0x00040180L)
#define OLE_E_NOT_INPLACEACTIVE ((HRESULT)0x80040010L)

// What IOleObject::GetMiscStatus reports of the object.
#define OLEMISC_RECOMPOSEONRESIZE 0x00000001
#define OLEMISC_INSIDEOUT 0x00000080
#define OLEMISC_ACTIVATEWHENVISIBLE 0x00000100
#define OLEMISC_SETCLIENTSITEFIRST 0x00020000

struct IOleClientSite : IUnknown {
  virtual HRESULT SaveObject() = 0;
  virtual HRESULT GetMoniker(DWORD assign, DWORD whichMoniker, IMoniker **moniker) = 0;
  virtual HRESULT GetContainer(IOleContainer **container) = 0;
  virtual HRESULT ShowObject() = 0;
  virtual HRESULT OnShowWindow(BOOL show) = 0;
  virtual HRESULT RequestNewObjectLayout() = 0;
};

struct IOleObject : IUnknown {
  // The object holds a reference to the site; passing null makes it let go, which breaks the
  // reference cycle between container and object.
  virtual HRESULT SetClientSite(IOleClientSite *site) = 0;
  virtual HRESULT GetClientSite(IOleClientSite **site) = 0;
  virtual HRESULT SetHostNames(LPCOLESTR containerApp, LPCOLESTR containerObject) = 0;
  virtual HRESULT Close(DWORD saveOption) = 0;
  virtual HRESULT SetMoniker(DWORD whichMoniker, IMoniker *moniker) = 0;
  virtual HRESULT GetMoniker(DWORD assign, DWORD whichMoniker, IMoniker **moniker) = 0;
  virtual HRESULT InitFromData(IDataObject *data, BOOL creation, DWORD reserved) = 0;
  virtual HRESULT GetClipboardData(DWORD reserved, IDataObject **data) = 0;
  virtual HRESULT DoVerb(LONG verb, MSG *msg, IOleClientSite *site, LONG index, HWND parent, LPCRECT position) = 0;
  virtual HRESULT EnumVerbs(IEnumOLEVERB **verbs) = 0;
  virtual HRESULT Update() = 0;
  virtual HRESULT IsUpToDate() = 0;
  virtual HRESULT GetUserClassID(CLSID *clsid) = 0;
  virtual HRESULT GetUserType(DWORD form, LPOLESTR *userType) = 0;
  // Extents for both calls are in HIMETRIC units of 0.01 mm, not pixels: 2540 is one inch, or 96
  // pixels at 96 DPI.
  virtual HRESULT SetExtent(DWORD drawAspect, SIZE *size) = 0;
  virtual HRESULT GetExtent(DWORD drawAspect, SIZE *size) = 0;
  virtual HRESULT Advise(IAdviseSink *sink, DWORD *connection) = 0;
  virtual HRESULT Unadvise(DWORD connection) = 0;
  virtual HRESULT EnumAdvise(IEnumSTATDATA **advise) = 0;
  virtual HRESULT GetMiscStatus(DWORD aspect, DWORD *status) = 0;
  virtual HRESULT SetColorScheme(tagLOGPALETTE *palette) = 0;
};
