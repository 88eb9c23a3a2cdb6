// The window part of OLE objects (IOleWindow) and the interfaces built on it: in-place
// objects, their sites, frames and document windows, and the shell's browser window
// (IShellBrowser), in their published slot order and record layout.
#pragma once
#include "com.h"
#include "winmsg.h"

QV_DEFINE_OLEGUID(IID_IOleInPlaceObject, 0x00000113, 0, 0);
QV_DEFINE_OLEGUID(IID_IOleInPlaceUIWindow, 0x00000115, 0, 0);
QV_DEFINE_OLEGUID(IID_IOleInPlaceFrame, 0x00000116, 0, 0);
QV_DEFINE_OLEGUID(IID_IOleInPlaceActiveObject, 0x00000117, 0, 0);
QV_DEFINE_OLEGUID(IID_IOleInPlaceSite, 0x00000119, 0, 0);
QV_DEFINE_OLEGUID(IID_IShellBrowser, 0x000214E2, 0, 0);
QV_DEFINE_OLEGUID(IID_IShellView, 0x000214E3, 0, 0);

typedef HGLOBAL HOLEMENU;
typedef RECT BORDERWIDTHS, *LPBORDERWIDTHS;
typedef const RECT *LPCBORDERWIDTHS;

// Menu items of the frame's groups (file, edit, container, object, window, help).
typedef struct tagOleMenuGroupWidths {
  LONG width[6];
} OLEMENUGROUPWIDTHS, *LPOLEMENUGROUPWIDTHS;

typedef struct tagOIFI {
  UINT cb;
  BOOL fMDIApp;
  HWND hwndFrame;
  HACCEL haccel;
  UINT cAccelEntries;
} OLEINPLACEFRAMEINFO, *LPOLEINPLACEFRAMEINFO;

struct IOleWindow : IUnknown {
  virtual HRESULT GetWindow(HWND *window) = 0;
  virtual HRESULT ContextSensitiveHelp(BOOL enterMode) = 0;
};

struct IOleInPlaceObject : IOleWindow {
  virtual HRESULT InPlaceDeactivate() = 0;
  virtual HRESULT UIDeactivate() = 0;
  virtual HRESULT SetObjectRects(LPCRECT position, LPCRECT clip) = 0;
  virtual HRESULT ReactivateAndUndo() = 0;
};

struct IOleInPlaceUIWindow;

struct IOleInPlaceActiveObject : IOleWindow {
  virtual HRESULT TranslateAccelerator(MSG *msg) = 0;
  virtual HRESULT OnFrameWindowActivate(BOOL activate) = 0;
  virtual HRESULT OnDocWindowActivate(BOOL activate) = 0;
  virtual HRESULT ResizeBorder(LPCRECT border, IOleInPlaceUIWindow *window, BOOL frameWindow) = 0;
  virtual HRESULT EnableModeless(BOOL enable) = 0;
};

struct IOleInPlaceUIWindow : IOleWindow {
  virtual HRESULT GetBorder(LPRECT border) = 0;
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

struct IOleInPlaceSite : IOleWindow {
  virtual HRESULT CanInPlaceActivate() = 0;
  virtual HRESULT OnInPlaceActivate() = 0;
  virtual HRESULT OnUIActivate() = 0;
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
