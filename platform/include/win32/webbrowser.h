// The web browser control: its class, its automation interfaces (IWebBrowser, IWebBrowserApp,
// IWebBrowser2), its event interfaces and member numbers (DWebBrowserEvents, DWebBrowserEvents2),
// the host's document handler (IDocHostUIHandler) and the command target (IOleCommandTarget),
// in their published slot order and record layout. The control is served by bin/qvweb.dll.
#pragma once
#include "com.h"
#include "oleauto.h"
#include "oledrag.h"
#include "oleinplace.h"

// The CLSID picks the class to create, the IIDs are what QueryInterface compares, and the two
// DIIDs name event sets that are reached through Invoke instead of through slots. IID_IWebBrowser
// and DIID_DWebBrowserEvents differ in a single digit (0xEAB22AC1 against 0xEAB22AC2), so a slip
// there asks for the wrong kind of interface.
QV_DEFINE_GUID(CLSID_WebBrowser, 0x8856F961, 0x340A, 0x11D0, 0xA9, 0x6B, 0x00, 0xC0, 0x4F, 0xD7, 0x05, 0xA2);
QV_DEFINE_GUID(IID_IWebBrowser, 0xEAB22AC1, 0x30C1, 0x11CF, 0xA7, 0xEB, 0x00, 0x00, 0xC0, 0x5B, 0xAE, 0x0B);
// This id is of the OLE family that ends in C0 00 00 00 00 00 00 46, so just its first three
// fields are written out.
QV_DEFINE_OLEGUID(IID_IWebBrowserApp, 0x0002DF05, 0, 0);
QV_DEFINE_GUID(IID_IWebBrowser2, 0xD30C1661, 0xCDAF, 0x11D0, 0x8A, 0x3E, 0x00, 0xC0, 0x4F, 0xC9, 0xE2, 0x6E);
QV_DEFINE_GUID(DIID_DWebBrowserEvents, 0xEAB22AC2, 0x30C1, 0x11CF, 0xA7, 0xEB, 0x00, 0x00, 0xC0, 0x5B, 0xAE, 0x0B);
QV_DEFINE_GUID(DIID_DWebBrowserEvents2, 0x34A715A0, 0x6587, 0x11D0, 0x92, 0x4A, 0x00, 0x20, 0xAF, 0xC7, 0xAC, 0x4D);
QV_DEFINE_GUID(IID_IDocHostUIHandler, 0xBD3F23C0, 0xD43E, 0x11CF, 0x89, 0x3B, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x1A);
QV_DEFINE_GUID(IID_IOleCommandTarget, 0xB722BCCB, 0x4E68, 0x101B, 0xA2, 0xBC, 0x00, 0xAA, 0x00, 0x40, 0x47, 0x70);

// As wide as a pointer, so that get_HWND can hand out a window handle whole in a 64-bit build,
// where a LONG would cut it.
typedef LONG_PTR SHANDLE_PTR;

// The values rise as loading goes on, so they can be compared by order; a host that needs the
// finished document waits for READYSTATE_COMPLETE.
typedef enum tagREADYSTATE {
  READYSTATE_UNINITIALIZED = 0,
  READYSTATE_LOADING = 1,
  READYSTATE_LOADED = 2,
  READYSTATE_INTERACTIVE = 3,
  READYSTATE_COMPLETE = 4
} READYSTATE;

// Navigate flags.
#define navOpenInNewWindow 0x1
// The flags are separate bits and travel inside the `flags` VARIANT of Navigate and Navigate2:
// navNoHistory with navNoReadFromCache is 0x2 | 0x4 = 0x6.
#define navNoHistory 0x2
#define navNoReadFromCache 0x4
#define navNoWriteToCache 0x8

// Refresh2 levels.
#define REFRESH_NORMAL 0
// The levels are single choices, not bits, and 2 has no name here. Compare them with ==, since a
// test such as level & REFRESH_IFEXPIRED would match 3 as well.
#define REFRESH_IFEXPIRED 1
#define REFRESH_COMPLETELY 3

// ---- command target -----------------------------------------------------------------------------
typedef enum OLECMDID {
  // These numbers belong to the standard group, which a null `group` selects in QueryStatus and
  // Exec. Under another group's GUID the same number is a different command.
  OLECMDID_OPEN = 1,
  OLECMDID_NEW = 2,
  OLECMDID_SAVE = 3,
  OLECMDID_SAVEAS = 4,
  OLECMDID_SAVECOPYAS = 5,
  OLECMDID_PRINT = 6,
  OLECMDID_PRINTPREVIEW = 7,
  OLECMDID_PAGESETUP = 8,
  OLECMDID_SPELL = 9,
  OLECMDID_PROPERTIES = 10,
  OLECMDID_CUT = 11,
  OLECMDID_COPY = 12,
  OLECMDID_PASTE = 13,
  OLECMDID_PASTESPECIAL = 14,
  OLECMDID_UNDO = 15,
  OLECMDID_REDO = 16,
  OLECMDID_SELECTALL = 17,
  OLECMDID_CLEARSELECTION = 18,
  OLECMDID_ZOOM = 19,
  OLECMDID_GETZOOMRANGE = 20,
  OLECMDID_UPDATECOMMANDS = 21,
  OLECMDID_REFRESH = 22,
  OLECMDID_STOP = 23,
} OLECMDID;

// QueryStatus ORs these bits into OLECMD::cmdf. A command that can be run now shows 0x1 | 0x2 =
// 0x3, the same command with a check mark 0x7, and 0 means that the target does not know it.
typedef enum OLECMDF {
  OLECMDF_SUPPORTED = 0x1,
  OLECMDF_ENABLED = 0x2,
  OLECMDF_LATCHED = 0x4,
  OLECMDF_NINCHED = 0x8,
  OLECMDF_INVISIBLE = 0x10,
  OLECMDF_DEFHIDEONCTXTMENU = 0x20
} OLECMDF;

// Single choices, not bits. ExecWB takes them as this enum, IOleCommandTarget::Exec as a plain
// DWORD.
typedef enum OLECMDEXECOPT {
  OLECMDEXECOPT_DODEFAULT = 0,
  OLECMDEXECOPT_PROMPTUSER = 1,
  OLECMDEXECOPT_DONTPROMPTUSER = 2,
  OLECMDEXECOPT_SHOWHELP = 3
} OLECMDEXECOPT;

// One entry of the array given to QueryStatus: the caller fills in cmdID and the target answers in
// cmdf, so one call can ask about several commands.
typedef struct _tagOLECMD {
  ULONG cmdID;
  DWORD cmdf;
} OLECMD;

// A header followed by text of variable length: the caller sets cwBuf to the room in rgwz, and the
// target reports in cwActual. The one declared unit is counted in sizeof, so a buffer for 80 units
// needs at least sizeof(OLECMDTEXT) + 79 * sizeof(WCHAR) bytes.
typedef struct _tagOLECMDTEXT {
  DWORD cmdtextf;
  ULONG cwActual;
  ULONG cwBuf;
  WCHAR rgwz[1];
} OLECMDTEXT;

// Codes that start with 0x8004 take their meaning from the interface that returned them:
// 0x80040100 from a drag-and-drop call means an unregistered drop target. Read these three just as
// answers of a command target.
#define OLECMDERR_E_NOTSUPPORTED ((HRESULT)0x80040100L)
#define OLECMDERR_E_DISABLED ((HRESULT)0x80040101L)
#define OLECMDERR_E_UNKNOWNGROUP ((HRESULT)0x80040104L)

// Callers reach a method by its position in the table, so the order of declaration is a binary
// contract here and in the interfaces below.
struct IOleCommandTarget : IUnknown {
  virtual HRESULT QueryStatus(const GUID *group, ULONG count, OLECMD *commands, OLECMDTEXT *text) = 0;
  virtual HRESULT Exec(const GUID *group, DWORD id, DWORD option, VARIANT *in, VARIANT *out) = 0;
};

// ---- automation interfaces ----------------------------------------------------------------------
struct IWebBrowser : IDispatch {
  // Slot 7 counting from 0, after the three of IUnknown and the four of IDispatch. The derived
  // interfaces append to this list, so a method added, dropped or moved here shifts their slots
  // too.
  virtual HRESULT GoBack() = 0;
  virtual HRESULT GoForward() = 0;
  virtual HRESULT GoHome() = 0;
  virtual HRESULT GoSearch() = 0;
  // The url is a real BSTR with its length prefix, so a bare string literal will not do. The other
  // four can be left out by the caller, which is why they come as VARIANT pointers.
  virtual HRESULT Navigate(BSTR url, VARIANT *flags, VARIANT *targetFrame, VARIANT *postData, VARIANT *headers) = 0;
  virtual HRESULT Refresh() = 0;
  virtual HRESULT Refresh2(VARIANT *level) = 0;
  virtual HRESULT Stop() = 0;
  // The object getters follow the COM rule for out pointers: the reference handed out is counted,
  // and the caller releases it.
  virtual HRESULT get_Application(IDispatch **application) = 0;
  virtual HRESULT get_Parent(IDispatch **parent) = 0;
  virtual HRESULT get_Container(IDispatch **container) = 0;
  virtual HRESULT get_Document(IDispatch **document) = 0;
  // VARIANT_BOOL is 16 bits wide and its true value is -1, so compare with VARIANT_FALSE and not
  // with 1.
  virtual HRESULT get_TopLevelContainer(VARIANT_BOOL *topLevel) = 0;
  virtual HRESULT get_Type(BSTR *type) = 0;
  virtual HRESULT get_Left(LONG *left) = 0;
  virtual HRESULT put_Left(LONG left) = 0;
  virtual HRESULT get_Top(LONG *top) = 0;
  virtual HRESULT put_Top(LONG top) = 0;
  virtual HRESULT get_Width(LONG *width) = 0;
  virtual HRESULT put_Width(LONG width) = 0;
  virtual HRESULT get_Height(LONG *height) = 0;
  virtual HRESULT put_Height(LONG height) = 0;
  virtual HRESULT get_LocationName(BSTR *name) = 0;
  virtual HRESULT get_LocationURL(BSTR *url) = 0;
  virtual HRESULT get_Busy(VARIANT_BOOL *busy) = 0;
};

// IWebBrowser adds 25 methods to the 7 slots of IDispatch, so Quit is slot 32.
struct IWebBrowserApp : IWebBrowser {
  virtual HRESULT Quit() = 0;
  virtual HRESULT ClientToWindow(int *cx, int *cy) = 0;
  // The VARIANT goes in by value, yet what it holds still belongs to the caller, who clears it
  // after the call.
  virtual HRESULT PutProperty(BSTR name, VARIANT value) = 0;
  virtual HRESULT GetProperty(BSTR name, VARIANT *value) = 0;
  virtual HRESULT get_Name(BSTR *name) = 0;
  virtual HRESULT get_HWND(SHANDLE_PTR *window) = 0;
  virtual HRESULT get_FullName(BSTR *fullName) = 0;
  virtual HRESULT get_Path(BSTR *path) = 0;
  virtual HRESULT get_Visible(VARIANT_BOOL *visible) = 0;
  virtual HRESULT put_Visible(VARIANT_BOOL visible) = 0;
  virtual HRESULT get_StatusBar(VARIANT_BOOL *statusBar) = 0;
  virtual HRESULT put_StatusBar(VARIANT_BOOL statusBar) = 0;
  virtual HRESULT get_StatusText(BSTR *text) = 0;
  virtual HRESULT put_StatusText(BSTR text) = 0;
  // An int, unlike the VARIANT_BOOL properties around it: the getter writes four bytes, so a
  // two-byte variable behind the pointer would be overrun.
  virtual HRESULT get_ToolBar(int *toolBar) = 0;
  virtual HRESULT put_ToolBar(int toolBar) = 0;
  virtual HRESULT get_MenuBar(VARIANT_BOOL *menuBar) = 0;
  virtual HRESULT put_MenuBar(VARIANT_BOOL menuBar) = 0;
  virtual HRESULT get_FullScreen(VARIANT_BOOL *fullScreen) = 0;
  virtual HRESULT put_FullScreen(VARIANT_BOOL fullScreen) = 0;
};

// The 20 methods of IWebBrowserApp fill slots 32 to 51, which puts Navigate2 at slot 52.
struct IWebBrowser2 : IWebBrowserApp {
  virtual HRESULT Navigate2(VARIANT *url, VARIANT *flags, VARIANT *targetFrame, VARIANT *postData,
                            VARIANT *headers) = 0;
  // Asks about one command without a group or an array; `status` receives the OLECMDF bits that
  // QueryStatus would put in cmdf.
  virtual HRESULT QueryStatusWB(OLECMDID command, OLECMDF *status) = 0;
  virtual HRESULT ExecWB(OLECMDID command, OLECMDEXECOPT option, VARIANT *in, VARIANT *out) = 0;
  virtual HRESULT ShowBrowserBar(VARIANT *clsid, VARIANT *show, VARIANT *size) = 0;
  virtual HRESULT get_ReadyState(READYSTATE *state) = 0;
  virtual HRESULT get_Offline(VARIANT_BOOL *offline) = 0;
  virtual HRESULT put_Offline(VARIANT_BOOL offline) = 0;
  virtual HRESULT get_Silent(VARIANT_BOOL *silent) = 0;
  virtual HRESULT put_Silent(VARIANT_BOOL silent) = 0;
  virtual HRESULT get_RegisterAsBrowser(VARIANT_BOOL *registered) = 0;
  virtual HRESULT put_RegisterAsBrowser(VARIANT_BOOL registered) = 0;
  virtual HRESULT get_RegisterAsDropTarget(VARIANT_BOOL *registered) = 0;
  virtual HRESULT put_RegisterAsDropTarget(VARIANT_BOOL registered) = 0;
  virtual HRESULT get_TheaterMode(VARIANT_BOOL *theater) = 0;
  virtual HRESULT put_TheaterMode(VARIANT_BOOL theater) = 0;
  virtual HRESULT get_AddressBar(VARIANT_BOOL *addressBar) = 0;
  virtual HRESULT put_AddressBar(VARIANT_BOOL addressBar) = 0;
  virtual HRESULT get_Resizable(VARIANT_BOOL *resizable) = 0;
  virtual HRESULT put_Resizable(VARIANT_BOOL resizable) = 0;
};

// ---- events (dispatch interfaces: member numbers and their arguments) ---------------------------
// DWebBrowserEvents2, arguments in call order (DISPPARAMS holds them last first):
//   BeforeNavigate2(IDispatch *browser, VARIANT *url, VARIANT *flags, VARIANT *targetFrame,
//                   VARIANT *postData, VARIANT *headers, VARIANT_BOOL *cancel)
//   NavigateComplete2(IDispatch *browser, VARIANT *url)
//   DocumentComplete(IDispatch *browser, VARIANT *url)
//   TitleChange(BSTR text)
// DWebBrowserEvents:
//   BeforeNavigate(BSTR url, LONG flags, BSTR targetFrame, VARIANT *postData, BSTR headers,
//                  VARIANT_BOOL *cancel)
//   NavigateComplete(BSTR url)
#define DISPID_BEFORENAVIGATE 100
#define DISPID_NAVIGATECOMPLETE 101
// An event sink's Invoke tells events apart by these numbers. They say nothing about order in
// time: DOWNLOADCOMPLETE (104) is lower than DOWNLOADBEGIN (106).
#define DISPID_STATUSTEXTCHANGE 102
#define DISPID_DOWNLOADBEGIN 106
#define DISPID_DOWNLOADCOMPLETE 104
#define DISPID_TITLECHANGE 113
// With seven arguments stored last first, the sink finds `cancel` in rgvarg[0], `url` in rgvarg[5]
// and `browser` in rgvarg[6].
#define DISPID_BEFORENAVIGATE2 250
#define DISPID_NEWWINDOW2 251
#define DISPID_NAVIGATECOMPLETE2 252
#define DISPID_DOCUMENTCOMPLETE 259
#define DISPID_NAVIGATEERROR 271

// ---- the host's document handler ----------------------------------------------------------------
#define DOCHOSTUIFLAG_DIALOG 0x00000001
// Bits that the host ORs together in DOCHOSTUIINFO::dwFlags when GetHostInfo is called.
#define DOCHOSTUIFLAG_DISABLE_HELP_MENU 0x00000002
#define DOCHOSTUIFLAG_NO3DBORDER 0x00000004
#define DOCHOSTUIFLAG_SCROLL_NO 0x00000008
#define DOCHOSTUIFLAG_DISABLE_SCRIPT_INACTIVE 0x00000010
#define DOCHOSTUIFLAG_OPENNEWWIN 0x00000020
#define DOCHOSTUIFLAG_DISABLE_OFFSCREEN 0x00000040
#define DOCHOSTUIFLAG_FLAT_SCROLLBAR 0x00000080
#define DOCHOSTUIFLAG_DIV_BLOCKDEFAULT 0x00000100
#define DOCHOSTUIFLAG_ACTIVATE_CLIENTHIT_ONLY 0x00000200
// A second name for bit 0x2, so setting both names changes nothing.
#define DOCHOSTUIFLAG_DIALOG_NOHELPMENU DOCHOSTUIFLAG_DISABLE_HELP_MENU
// Themed and unthemed have a bit apiece, so a host can also set neither and state no wish.
#define DOCHOSTUIFLAG_THEME 0x00040000
#define DOCHOSTUIFLAG_NOTHEME 0x00080000
#define DOCHOSTUIFLAG_NO3DOUTERBORDER 0x00200000
#define DOCHOSTUIFLAG_ENABLE_REDIRECT_NOTIFICATION 0x04000000
#define DOCHOSTUIFLAG_DPI_AWARE 0x40000000

// Single choices for DOCHOSTUIINFO::dwDoubleClick, not bits to combine.
#define DOCHOSTUIDBLCLK_DEFAULT 0
#define DOCHOSTUIDBLCLK_SHOWPROPERTIES 1
#define DOCHOSTUIDBLCLK_SHOWCODE 2

// Context-menu kinds handed to ShowContextMenu.
#define CONTEXT_MENU_DEFAULT 0
// The kinds are consecutive numbers; code that wants a set of them has to shift, as in 1 <<
// CONTEXT_MENU_ANCHOR = 0x20.
#define CONTEXT_MENU_IMAGE 1
#define CONTEXT_MENU_CONTROL 2
#define CONTEXT_MENU_TABLE 3
#define CONTEXT_MENU_TEXTSELECT 4
#define CONTEXT_MENU_ANCHOR 5

// cbSize states the record's size in bytes. In a 64-bit build the three 32-bit fields are followed
// by 4 bytes of padding, so pchHostCss sits at offset 16 and the size is 32. The host allocates
// both strings with the COM task allocator, because the control frees them.
typedef struct _DOCHOSTUIINFO {
  ULONG cbSize;
  DWORD dwFlags;
  DWORD dwDoubleClick;
  OLECHAR *pchHostCss;
  OLECHAR *pchHostNS;
} DOCHOSTUIINFO;

// The host implements this one and the control calls it, having asked the host's client site for
// it.
struct IDocHostUIHandler : IUnknown {
  // S_OK says that the host has dealt with the menu; S_FALSE lets the control show its own.
  virtual HRESULT ShowContextMenu(DWORD id, POINT *point, IUnknown *commandTarget, IDispatch *object) = 0;
  virtual HRESULT GetHostInfo(DOCHOSTUIINFO *info) = 0;
  virtual HRESULT ShowUI(DWORD id, IOleInPlaceActiveObject *active, IOleCommandTarget *commands,
                         IOleInPlaceFrame *frame, IOleInPlaceUIWindow *document) = 0;
  virtual HRESULT HideUI() = 0;
  virtual HRESULT UpdateUI() = 0;
  virtual HRESULT EnableModeless(BOOL enable) = 0;
  virtual HRESULT OnDocWindowActivate(BOOL activate) = 0;
  virtual HRESULT OnFrameWindowActivate(BOOL activate) = 0;
  virtual HRESULT ResizeBorder(LPCRECT border, IOleInPlaceUIWindow *window, BOOL frameWindow) = 0;
  // S_OK swallows the key, S_FALSE leaves it to the control; a host that answers S_OK to
  // everything disables the control's shortcuts.
  virtual HRESULT TranslateAccelerator(MSG *msg, const GUID *group, DWORD command) = 0;
  virtual HRESULT GetOptionKeyPath(LPOLESTR *key, DWORD reserved) = 0;
  virtual HRESULT GetDropTarget(IDropTarget *target, IDropTarget **replacement) = 0;
  virtual HRESULT GetExternal(IDispatch **external) = 0;
  virtual HRESULT TranslateUrl(DWORD translate, LPWSTR url, LPWSTR *translated) = 0;
  virtual HRESULT FilterDataObject(IDataObject *data, IDataObject **filtered) = 0;
};
