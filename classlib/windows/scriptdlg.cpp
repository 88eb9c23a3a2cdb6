// tbiDlg: the scriptable dialog over bDlg and over the tab dialog: interfaces, scripting members, the map and its
// handlers, placement in the profile and the helpers for derived classes.
#include "windows/scriptdlg.h"

#include "windows/dropdata.h"

#include <climits>
#include <cstdint>
#include <new>
#include "automation/dispargs.h"
#include "interfaces/drawframe.h"
#include "interfaces/frame.h"
#include "interfaces/profile.h"
#include "interfaces/translate.h"
#include "lang/multilang.h"
#include "objects/alloc.h"
#include "windows/colors.h"
#include "windows/keynames.h"
#include "windows/proppage.h"
#include "windows/winhelpers.h"
#include "windows/wndutil.h"

// Builds a scriptable, host-aware dialog on top of two dialog bases, both instantiated at the end.
// Window messages reach the handlers through a static message map, while script calls go from
// InvokeEx through InvokeDialogMember to DoModal or Close. The object given to SetHost is where
// the profile, the frame window and the drawing frame are looked up. Placement is read when the
// dialog is first shown and written when it closes. The flags record whether the dialog may appear
// yet and whether it is just being shown, and the position handlers and IsOwnControl act on them.
HWND HostFrameWindow(IUnknown *host) {
  IUnknown *frame = nullptr;
  if (!host || FAILED(::QueryHostInterface(host, IID_IFrameHost, reinterpret_cast<void **>(&frame))) || !frame)
    return nullptr;
  IWindow *window = nullptr;
  HWND handle = nullptr;
  if (SUCCEEDED(frame->QueryInterface(IID_IWindow, reinterpret_cast<void **>(&window))) && window) {
    // Only error codes clear the handle. S_FALSE counts as success, so whatever handle was written
    // along with it is kept.
    if (FAILED(window->GetWindow(&handle))) handle = nullptr;
    window->Release();
  }
  frame->Release();
  return handle;
}

// The dialog is reached only through its window handle and three callables, so this code does not
// depend on the template parameter.
HRESULT InvokeDialogMember(DISPID id, DISPPARAMS *params, VARIANT *result, HWND window,
                           const std::function<HWND()> &defaultOwner, const std::function<int(HWND)> &doModal,
                           const std::function<void(int)> &close) {
  switch (id) {
    case SDDISPID_DOMODAL: {
      // defaultOwner runs even when the script passes an owner, because it is evaluated as an
      // argument.
      int code = doModal(DispParamToHwnd(params, 0, defaultOwner()));
      return result ? VariantSetInt(result, code) : S_OK;
    }
    case SDDISPID_CLOSE:
      // Without an argument the dialog closes as cancelled. If the window is missing or already
      // destroyed nothing happens, and the call still succeeds.
      if (window && IsWindow(window)) close(GetDispArgInt(0, params, IDCANCEL));
      return S_OK;
    case SDDISPID_VISIBLE:
      if (result) {
        result->vt = VT_BOOL;
        // A VARIANT boolean needs VARIANT_TRUE, which is -1, and not the C++ value 1.
        result->boolVal = window && IsWindow(window) && IsWindowVisible(window) ? VARIANT_TRUE : VARIANT_FALSE;
      }
      return S_OK;
    default:
      return DISP_E_MEMBERNOTFOUND;
  }
}

// Moves a rectangle stored relative to origin back onto a monitor. With a work area of 0..1920 by
// 0..1040, a stored {10,20,410,320} and origin (1700,100) give left 1710 and right 2110; the right
// edge is pulled in, so the result is {1520,120,1920,420}. An empty or inverted rectangle returns
// false and leaves *placed untouched.
bool PlaceStoredRect(const RECT &stored, POINT origin, RECT *placed) {
  if (stored.right <= stored.left || stored.bottom <= stored.top) return false;
  // The sums are made in 64 bits because stored profile values plus the origin could overflow a
  // LONG.
  int64_t left = int64_t{stored.left} + origin.x, top = int64_t{stored.top} + origin.y;
  int64_t width = int64_t{stored.right} - stored.left, height = int64_t{stored.bottom} - stored.top;
  // The centre selects the monitor, so a window lying across two of them goes to the one that
  // holds its middle.
  int64_t cx = left + width / 2, cy = top + height / 2;
  auto clampInt = [](int64_t v) { return static_cast<int>(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v); };
  RECT work{};
  GetMonitorWorkArea(&work, clampInt(cx), clampInt(cy));
  // Only the position changes, never the size; a rectangle larger than the work area still sticks
  // out on one side.
  if (left < work.left)
    left = work.left;
  else if (left + width > work.right)
    left = work.right - width;
  if (top < work.top)
    top = work.top;
  else if (top + height > work.bottom)
    top = work.bottom - height;
  int64_t right = left + width, bottom = top + height;
  // This test must come before the casts to LONG, which would otherwise cut the values silently.
  if (left < INT_MIN || top < INT_MIN || right > INT_MAX || bottom > INT_MAX) return false;
  *placed = RECT{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right), static_cast<LONG>(bottom)};
  return true;
}

// There is one map for each instantiation, shared by all its dialogs, so it must hold nothing that
// belongs to a single window.
template <class D>
MessageMap tbiDlg<D>::map_{};

// The bound is written out: a further row needs it raised or the code does not compile, and a
// removed row needs it lowered so that no blank entry stays behind.
template <class D>
MessageMapEntry tbiDlg<D>::entries_[15] = {
    MapEntry(WM_SIZE, &tbiDlg<D>::OnSize),
    MapEntry(WM_PAINT, &tbiDlg<D>::OnPaint),
    MapEntry(WM_MOUSEMOVE, &bWnd::NoOp),
    MapEntry(WM_SETCURSOR, &bWnd::NoOp),
    MapEntry(WM_GETMINMAXINFO, &tbiDlg<D>::OnGetMinMaxInfo),
    MapEntry(WM_INITMENUPOPUP, &tbiDlg<D>::OnInitMenuPopup),
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
    MapEntry(WM_QV_SHOWDIALOG, &tbiDlg<D>::OnShowDialog),
    MapEntry(WM_WINDOWPOSCHANGING, &tbiDlg<D>::OnWindowPosChanging),
    MapEntry(WM_WINDOWPOSCHANGED, &tbiDlg<D>::OnWindowPosChanged),
    MapEntry(WM_NCDESTROY, &tbiDlg<D>::OnNcDestroyMessage),
    MapEntry(WM_KEYDOWN, &tbiDlg<D>::OnKeyDown),
    MapEntry(WM_CTLCOLORDLG, &tbiDlg<D>::OnCtlColor),
    MapEntry(WM_CTLCOLORSTATIC, &tbiDlg<D>::OnCtlColor),
    MapEntry(kObjectIdentityPlaceholder, &tbiDlg<D>::OnObjectIdentity),
};

// The constructor is specialised for each base because CTabDialog takes the text module itself,
// while bDlg is built without arguments.
template <>
tbiDlg<bDlg>::tbiDlg(bMultiLangModule *moduleTexts) : texts(moduleTexts) {
  this->LinkMessageMap(map_, entries_);
}

template <>
tbiDlg<CTabDialog>::tbiDlg(bMultiLangModule *moduleTexts) : CTabDialog(moduleTexts), texts(moduleTexts) {
  this->LinkMessageMap(map_, entries_);
}

// The dialog owns one reference each to the translator and the host, as well as the accelerator
// table and its copy of the placement key.
template <class D>
tbiDlg<D>::~tbiDlg() {
  ReleaseAndNull(translator);
  ReleaseAndNull(host);
  if (accelerators) DestroyAcceleratorTable(accelerators);
  delete[] placementKey;
}

// ---- IUnknown ----

template <class D>
HRESULT tbiDlg<D>::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Each interface has its own place inside the object, so the pointer must be cast to the exact
  // interface before it is stored as void.
  if (IsEqualGuid(riid, IID_IHostDepends))
    *ppv = static_cast<IHostDepends *>(this);
  else if (IsEqualGuid(riid, IID_IWindow))
    *ppv = static_cast<IWindow *>(this);
  if (*ppv) {
    AddRef();
    return S_OK;
  }
  // IUnknown is answered by the base as well, so this override adds no second identity for the
  // object.
  return bDispatch::QueryInterface(riid, ppv);
}

// ---- scripting ----

template <class D>
HRESULT tbiDlg<D>::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!id) return E_POINTER;
  // The dialog's own names are searched first and therefore win over equal names in the base; a
  // null name goes straight to the base.
  if (name && FindDispIDInList(name, grfdex, id, 0, kDialogMembers) == S_OK) return S_OK;
  return bDispatch::GetDispID(name, grfdex, id);
}

// No C++ exception may cross the COM boundary, so whatever DoModal, Close or the base throws
// becomes an HRESULT here.
template <class D>
HRESULT tbiDlg<D>::InvokeEx(DISPID id, LCID lcid, WORD wFlags, DISPPARAMS *params, VARIANT *result,
                            EXCEPINFO *excep, IServiceProvider *caller) {
  try {
    // The test relies on the dialog's ids forming one range from SDDISPID_DOMODAL to
    // SDDISPID_VISIBLE. A new member outside it would go to the base and never reach
    // InvokeDialogMember.
    if (id < SDDISPID_DOMODAL || id > SDDISPID_VISIBLE)
      return bDispatch::InvokeEx(id, lcid, wFlags, params, result, excep, caller);
    return InvokeDialogMember(
        id, params, result, hwnd, [this] { return GetFrameWindow(); }, [this](HWND owner) { return DoModal(owner); },
        [this](int code) { Close(code); });
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

// ---- IHostDepends ----

template <class D>
HRESULT tbiDlg<D>::SetHost(IUnknown *newHost) {
  // The new host is referenced before the old one is released, so setting the same host again
  // cannot destroy it in between. Null detaches the dialog.
  if (newHost) newHost->AddRef();
  ReleaseAndNull(host);
  host = newHost;
  return S_OK;
}

template <class D>
HRESULT tbiDlg<D>::QueryHostInterface(REFIID riid, void **ppv) {
  return ::QueryHostInterface(host, riid, ppv);
}

// ---- IWindow ----

template <class D>
HRESULT tbiDlg<D>::GetWindow(HWND *window) {
  if (!window) return E_POINTER;
  *window = hwnd;
  // The handle is written in both cases. S_FALSE is a success code, so a caller testing only with
  // FAILED must check the handle too.
  return hwnd && IsWindow(hwnd) ? S_OK : S_FALSE;
}

// The rectangle is in screen coordinates and stays untouched when there is no window.
template <class D>
HRESULT tbiDlg<D>::GetWindowRect(RECT *rect) {
  if (!rect) return E_POINTER;
  if (!hwnd || !IsWindow(hwnd)) return S_FALSE;
  return ::GetWindowRect(hwnd, rect) ? S_OK : S_FALSE;
}

// ---- IDropTarget ----

template <class D>
HRESULT tbiDlg<D>::DragEnter(IDataObject *data, DWORD keyState, POINTL point, DWORD *effect) {
  if (!data || !effect) return E_POINTER;
  POINT local{};
  // The child under the pointer is remembered because DragLeave brings no position of its own.
  dropChild = ChildWindowAtPoint(hwnd, point, &local);
  return OnDragEnter(dropChild, data, keyState, local, effect);
}

template <class D>
HRESULT tbiDlg<D>::DragOver(DWORD keyState, POINTL point, DWORD *effect) {
  if (!effect) return E_POINTER;
  POINT local{};
  // The child is looked up again on each move. Passing from one child to another calls neither
  // OnDragLeave nor OnDragEnter, so an override must notice the changed window itself.
  dropChild = ChildWindowAtPoint(hwnd, point, &local);
  return OnDragOver(dropChild, keyState, local, effect);
}

template <class D>
HRESULT tbiDlg<D>::DragLeave() {
  HRESULT hr = OnDragLeave(dropChild);
  dropChild = nullptr;
  return hr;
}

template <class D>
HRESULT tbiDlg<D>::Drop(IDataObject *data, DWORD keyState, POINTL point, DWORD *effect) {
  if (!data || !effect) return E_POINTER;
  POINT local{};
  dropChild = ChildWindowAtPoint(hwnd, point, &local);
  HRESULT hr = OnDrop(dropChild, data, keyState, local, effect);
  // OLE sends no DragLeave after a drop, so it is called here to let the hook clean up and to
  // clear dropChild. The caller still gets the result of OnDrop.
  DragLeave();
  return hr;
}

// The four default hooks answer S_FALSE and leave the effect as the caller set it; a derived class
// overrides those it needs.
template <class D>
HRESULT tbiDlg<D>::OnDragEnter(HWND, IDataObject *, DWORD, POINT, DWORD *) {
  return S_FALSE;
}
template <class D>
HRESULT tbiDlg<D>::OnDragOver(HWND, DWORD, POINT, DWORD *) {
  return S_FALSE;
}
template <class D>
HRESULT tbiDlg<D>::OnDragLeave(HWND) {
  return S_FALSE;
}
template <class D>
HRESULT tbiDlg<D>::OnDrop(HWND, IDataObject *, DWORD, POINT, DWORD *) {
  return S_FALSE;
}

// ---- virtual operations ----

template <class D>
int tbiDlg<D>::DoModal(HWND) {
  // This default shows nothing, so a script calling the member gets 0 unless a derived class
  // overrides it.
  return 0;
}

template <class D>
HWND tbiDlg<D>::Create(HWND) {
  return nullptr;
}

template <class D>
int tbiDlg<D>::TranslateAccelerator(MSG *msg) {
  if (!accelerators || !hwnd || !msg) return 0;
  return TranslateAcceleratorW(hwnd, accelerators, msg) ? 1 : 0;
}

template <class D>
void tbiDlg<D>::UpdateControls(DWORD direction) {
  if (hwnd && IsWindow(hwnd)) this->UpdateCmdUI(hwnd, direction);
}

// Reverses SavePlacement. A window at {300,200,700,500} with its parent at (100,50) is stored as
// {200,150,600,450}; with the parent now at (400,50) it returns to {600,200,1000,500}, if that
// fits the work area.
template <class D>
void tbiDlg<D>::RestorePlacement(const WCHAR *section) {
  RECT stored{};
  // Anything but exactly the 16 bytes of a RECT is ignored, and the window stays where it is.
  if (ReadProfileBinary(section, kPlacementValue, &stored, sizeof stored) != static_cast<int>(sizeof stored)) return;
  POINT origin{};
  HWND parent = hwnd ? GetParent(hwnd) : nullptr;
  RECT parentRect{};
  // For a popup dialog GetParent returns the owner. Without one the origin stays (0,0) and the
  // stored values are screen coordinates.
  if (parent && ::GetWindowRect(parent, &parentRect)) origin = POINT{parentRect.left, parentRect.top};
  RECT placed{};
  if (!PlaceStoredRect(stored, origin, &placed)) return;
  // A dialog without a sizing border gets only its position back; its size stays as created.
  bool sizable = (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_THICKFRAME) != 0;
  SetWindowPos(hwnd, nullptr, placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top,
               SWP_NOZORDER | SWP_NOACTIVATE | (sizable ? 0 : SWP_NOSIZE));
}

template <class D>
void tbiDlg<D>::SavePlacement(const WCHAR *section) {
  if (!hwnd || !IsWindow(hwnd)) return;
  RECT rect{};
  // For a maximized or minimized window the restored rectangle is saved, so that the next dialog
  // does not open at full-screen or icon size.
  if (IsZoomed(hwnd) || IsIconic(hwnd)) {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (!GetWindowPlacement(hwnd, &placement)) return;
    rect = placement.rcNormalPosition;
  } else {
    ::GetWindowRect(hwnd, &rect);
  }
  RECT parentRect{};
  if (HWND parent = GetParent(hwnd); parent && ::GetWindowRect(parent, &parentRect))
    OffsetRect(&rect, -parentRect.left, -parentRect.top);
  // Four 32-bit values match the size that RestorePlacement insists on.
  int32_t stored[4] = {rect.left, rect.top, rect.right, rect.bottom};
  WriteProfileBinary(section, kPlacementValue, stored, sizeof stored);
}

// ---- the dialog part ----

template <class D>
int tbiDlg<D>::PreTranslateMessage(MSG *msg) {
  // Accelerators come first because IsDialogMessageW would otherwise consume keys such as Enter,
  // Escape and the arrows.
  if (TranslateAccelerator(msg)) return 1;
  return hwnd && IsDialogMessageW(hwnd, msg) ? 1 : 0;
}

template <class D>
void tbiDlg<D>::OnInitDialog() {
  // With the flag clear, OnWindowPosChanging holds back attempts to show the window during set-up.
  flags &= ~SDF_SHOWN;
  if ((GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_SYSMENU) && texts)
    if (HICON icon = texts->LoadIcon(1)) SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  // Handles a table loaded before the window existed; LoadAccelerators adds the texts itself when
  // the window is already there.
  if (HMENU menu = GetMenu(hwnd); menu && accelerators) AddAccelTextsToMenu(accelerators, menu, FALSE, nullptr);
  RECT client{};
  GetClientRect(hwnd, &client);
  this->Init(hwnd, &client);
  D::OnInitDialog();
  UpdateControls(CMDUI_WRITE);
  // The registration keeps a reference to this object until OnNcDestroyMessage revokes it. It
  // works only on a thread that has called OleInitialize.
  RegisterDragDrop(hwnd, static_cast<IDropTarget *>(this));
  // Posted, not sent, so that the dialog is placed and shown only after initialisation has
  // returned and messages are being fetched.
  if (dialogFlags & DLGF_MODAL) PostMessageW(hwnd, WM_QV_SHOWDIALOG, 0, 0);
}

// Every code except IDOK runs OnCancel, but the original code is passed on to the base.
template <class D>
void tbiDlg<D>::Close(int code) {
  UpdateControls(0);
  if (code == IDOK)
    OnOK();
  else
    OnCancel();
  // The placement must be saved before the base closes the dialog, since SavePlacement needs a
  // living window.
  if (placementKey && *placementKey) SavePlacement(placementKey);
  D::Close(code);
}

template <class D>
bool tbiDlg<D>::IsOwnControl(HWND window, DWORD direction) {
  // While OnWindowPosChanged updates a dialog being shown, any window except null counts as its
  // own; at other times the base decides.
  if (flags & SDF_SHOWING) return window != nullptr;
  return vUIwnd::IsOwnControl(window, direction);
}

// ---- helpers ----

template <class D>
HMODULE tbiDlg<D>::TextResources() const {
  if (!texts) return nullptr;
  // The resource module is preferred, with the module's own resources as the fallback.
  return texts->Resources() ? texts->Resources() : texts->OwnModule();
}

template <class D>
HACCEL tbiDlg<D>::LoadAccelerators(UINT id) {
  HACCEL table = nullptr;
  if (texts && texts->Resources()) table = LoadAcceleratorsW(texts->Resources(), MAKEINTRESOURCEW(id));
  if (!table && texts && texts->OwnModule()) table = LoadAcceleratorsW(texts->OwnModule(), MAKEINTRESOURCEW(id));
  // A failed load returns here, so the previous table stays in use.
  if (!table) return nullptr;
  // Loading the same resource again can return the same handle, which must not be destroyed just
  // before it is stored.
  if (accelerators && accelerators != table) DestroyAcceleratorTable(accelerators);
  accelerators = table;
  if (hwnd && IsWindow(hwnd))
    if (HMENU menu = GetMenu(hwnd)) AddAccelTextsToMenu(table, menu, FALSE, nullptr);
  return table;
}

template <class D>
int tbiDlg<D>::MessageBox(const WCHAR *text, const WCHAR *caption, UINT style, UINT iconId) {
  MSGBOXPARAMSW params{};
  params.cbSize = sizeof params;
  params.hwndOwner = hwnd;
  params.hInstance = TextResources();
  params.lpszText = text;
  params.lpszCaption = caption;
  // Without an icon id the icon bits in the caller's style stay in force. With one, the icon is
  // loaded from the module in hInstance.
  params.dwStyle = style | (iconId ? MB_USERICON : 0);
  if (iconId) params.lpszIcon = MAKEINTRESOURCEW(iconId);
  return MessageBoxIndirectW(&params);
}

template <class D>
HWND tbiDlg<D>::GetFrameWindow() {
  return HostFrameWindow(host);
}

// Finds a window that can own a popup. A button on a child page inside a visible popup dialog
// gives that dialog; for one inside an ordinary overlapped window the walk ends there and the root
// is returned.
template <class D>
HWND tbiDlg<D>::GetOwnerWindow(HWND window) {
  if (!window || !IsWindow(window)) return GetFrameWindow();
  // GA_PARENT follows real parents only, whereas GetParent would step from a popup to its owner.
  for (HWND w = window; w; w = GetAncestor(w, GA_PARENT)) {
    LONG_PTR style = GetWindowLongPtrW(w, GWL_STYLE);
    if ((style & WS_POPUP) && (style & WS_VISIBLE) && !(style & WS_CHILD)) return w;
    if (!(style & WS_CHILD)) break;
  }
  return GetAncestor(window, GA_ROOT);
}

template <class D>
HRESULT tbiDlg<D>::GetTranslator(ITranslateStringW **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!translator) return E_NOINTERFACE;
  // The caller receives a reference and must release it.
  return translator->QueryInterface(IID_ITranslateStringW, reinterpret_cast<void **>(out));
}

// Falls back to the given text when there is no translator, no translation or an error, so callers
// can use the result unchecked. They must not free it.
template <class D>
const WCHAR *tbiDlg<D>::TranslateText(const WCHAR *text, const WCHAR *group) {
  ITranslateStringW *strings = nullptr;
  if (FAILED(GetTranslator(&strings)) || !strings) return text;
  const WCHAR *translation = nullptr;
  if (strings->Translate(text, group, &translation) != S_OK || !translation) translation = text;
  strings->Release();
  return translation;
}

template <class D>
void tbiDlg<D>::TranslateControls(HWND window, const WCHAR *group) {
  ITranslateStringW *strings = nullptr;
  if (FAILED(GetTranslator(&strings)) || !strings) return;
  WalkDialogControls(window, group, strings);
  strings->Release();
}

// Looked up anew on each call, so a changed host takes effect at once. The caller must release the
// result.
template <class D>
IProfileW *tbiDlg<D>::Profile() {
  IProfileW *profile = nullptr;
  if (FAILED(QueryHostInterface(IID_IProfileW, reinterpret_cast<void **>(&profile)))) return nullptr;
  return profile;
}

template <class D>
int tbiDlg<D>::ReadProfileBinary(const WCHAR *section, const WCHAR *name, void *buffer, int size) {
  IProfileW *profile = Profile();
  if (!profile) return 0;
  // The count goes in as the room in the buffer and comes back as the bytes read.
  ULONG read = size > 0 ? static_cast<ULONG>(size) : 0;
  HRESULT hr = profile->GetBinary(section, name, static_cast<BYTE *>(buffer), &read);
  profile->Release();
  // Other success codes and a count larger than the buffer are treated as nothing read, so 0
  // stands for both failure and an empty value.
  return hr == S_OK && read <= static_cast<ULONG>(size) ? static_cast<int>(read) : 0;
}

template <class D>
int tbiDlg<D>::WriteProfileBinary(const WCHAR *section, const WCHAR *name, const void *data, int size) {
  IProfileW *profile = Profile();
  if (!profile) return 0;
  ULONG written = size > 0 ? static_cast<ULONG>(size) : 0;
  HRESULT hr = profile->SetBinary(section, name, static_cast<const BYTE *>(data), &written);
  profile->Release();
  return hr == S_OK ? static_cast<int>(written) : 0;
}

template <class D>
int tbiDlg<D>::ReadProfileText(const WCHAR *section, const WCHAR *name, tArr<WCHAR> &text) {
  IProfileW *profile = Profile();
  // Set up before the profile is checked, so the caller gets a valid empty string even without a
  // profile.
  text.SetSize(1);
  text[0] = 0;
  if (!profile) return 0;
  int length = 0;
  // A result that fills the room may have been cut off, so the read is repeated with 256 more. A
  // text of 300 characters fills the first 256, then fits into 512 and ends the loop. The extra
  // element is for the closing zero.
  for (UINT room = 256;; room += 256) {
    text.SetSize(room + 1);
    ULONG got = room;
    if (FAILED(profile->GetString(section, name, text.Items(), &got))) {
      got = 0;
    } else if (got >= room) {
      continue;
    }
    text[got] = 0;
    // Measured again because the reported count may include a closing zero; the length ends at the
    // first zero.
    length = lstrlenW(text.Items());
    break;
  }
  profile->Release();
  return length;
}

template <class D>
int tbiDlg<D>::WriteProfileText(const WCHAR *section, const WCHAR *name, const WCHAR *text) {
  IProfileW *profile = Profile();
  if (!profile) return 0;
  HRESULT hr = profile->SetString(section, name, text);
  profile->Release();
  return hr == S_OK ? 1 : 0;
}

template <class D>
int tbiDlg<D>::ReadProfileBlob(const WCHAR *section, const WCHAR *name, tArr<BYTE> &bytes) {
  bytes.SetSize(0);
  IProfileW *profile = Profile();
  if (!profile) return 0;
  // The profile allocates the block from this heap, so the size need not be known beforehand.
  auto *heap = new iMallocHeap;
  BYTE *block = nullptr;
  ULONG size = 0;
  if (SUCCEEDED(profile->GetBinaryAlloc(heap, section, name, &block, &size)) && block) {
    bytes.SetSize(size);
    if (size) std::memcpy(bytes.Items(), block, size);
  } else {
    size = 0;
  }
  // The block must go back to the heap that supplied it, before that heap is released.
  if (block) heap->Free(block);
  heap->Release();
  profile->Release();
  return static_cast<int>(size);
}

template <class D>
void tbiDlg<D>::SetPlacementKey(const WCHAR *section) {
  delete[] placementKey;
  placementKey = nullptr;
  // A null or empty section leaves no key, which turns off both saving and restoring.
  if (!section || !*section) return;
  int n = lstrlenW(section);
  placementKey = new WCHAR[static_cast<size_t>(n) + 1];
  // The limit of lstrcpynW includes the closing zero, hence n + 1.
  lstrcpynW(placementKey, section, n + 1);
}

// ---- handlers ----

template <class D>
void tbiDlg<D>::OnSize(WPARAM *, LPARAM *lParam) {
  this->ResizeItems(LOWORD(*lParam), HIWORD(*lParam), 0, 0);
}

template <class D>
void tbiDlg<D>::OnPaint(WPARAM *, LPARAM *) {
  // Nothing is drawn, but the pair must stay: BeginPaint validates the update region, and without
  // it WM_PAINT would keep coming.
  PAINTSTRUCT ps;
  BeginPaint(hwnd, &ps);
  EndPaint(hwnd, &ps);
}

template <class D>
void tbiDlg<D>::OnGetMinMaxInfo(WPARAM *, LPARAM *lParam) {
  auto *info = reinterpret_cast<MINMAXINFO *>(*lParam);
  if (!info) return;
  POINT minimum{};
  this->GetMinTrackSize(&minimum);
  // A negative minimum leaves the system's limits as they are.
  if (minimum.x < 0 || minimum.y < 0) return;
  info->ptMinTrackSize = minimum;
  // A maximum equal to the minimum fixes that direction. With a minimum of 300 by 200 and
  // SDF_FIXEDWIDTH, the width stays 300 while the height can still grow.
  if (flags & SDF_FIXEDWIDTH) info->ptMaxTrackSize.x = minimum.x;
  if (flags & SDF_FIXEDHEIGHT) info->ptMaxTrackSize.y = minimum.y;
}

template <class D>
void tbiDlg<D>::OnInitMenuPopup(WPARAM *wParam, LPARAM *lParam) {
  if (HIWORD(*lParam)) return;  // the window menu
  this->UpdateMenuCmdUI(hwnd, reinterpret_cast<HMENU>(*wParam), nullptr);
}

template <class D>
void tbiDlg<D>::OnShowDialog(WPARAM *, LPARAM *) {
  // Placed while still hidden, so the window does not appear in one spot and then jump.
  if (placementKey && *placementKey) RestorePlacement(placementKey);
  // Must be set before ShowWindow, or OnWindowPosChanging would strip the request to show.
  flags |= SDF_SHOWN;
  ShowWindow(hwnd, SW_SHOW);
  ForceForeground(hwnd);
  TABSTOPS stops;
  FindTabStops(hwnd, &stops);
  if (stops.first) {
    HWND parent = GetParent(stops.first);
    if (parent && !(GetWindowLongPtrW(parent, GWL_STYLE) & WS_CHILD)) SetActiveWindow(parent);
    SetFocus(stops.first);
  }
  // UIS_INITIALIZE lets the system show or hide focus and accelerator cues according to whether
  // the last input came from the keyboard or the mouse.
  SendMessageW(GetTopLevelWindow(hwnd), WM_CHANGEUISTATE, MAKEWPARAM(UIS_INITIALIZE, 0), 0);
}

template <class D>
void tbiDlg<D>::OnWindowPosChanging(WPARAM *, LPARAM *lParam) {
  auto *pos = reinterpret_cast<WINDOWPOS *>(*lParam);
  // Until OnShowDialog has set SDF_SHOWN, requests to show the window or change its z-order are
  // removed. Default processing must follow, so that it sees the changed flags.
  if (pos && !(flags & SDF_SHOWN)) {
    pos->flags &= ~SWP_SHOWWINDOW;
    pos->flags |= SWP_NOZORDER;
  }
  DefaultProcessing();
}

template <class D>
void tbiDlg<D>::OnWindowPosChanged(WPARAM *, LPARAM *lParam) {
  auto *pos = reinterpret_cast<WINDOWPOS *>(*lParam);
  if (!pos) return;
  if (pos->flags & SWP_SHOWWINDOW) {
    // The flag is set only around this update, because it makes IsOwnControl accept every window.
    flags |= SDF_SHOWING;
    UpdateControls(CMDUI_WRITE);
    flags &= ~SDF_SHOWING;
  } else if (pos->flags & SWP_HIDEWINDOW) {
    UpdateControls(0);
  }
}

template <class D>
void tbiDlg<D>::OnNcDestroyMessage(WPARAM *, LPARAM *) {
  // Revoked while the handle is still valid; this drops the reference taken by RegisterDragDrop.
  RevokeDragDrop(hwnd);
  DefaultProcessing();
}

template <class D>
void tbiDlg<D>::OnKeyDown(WPARAM *wParam, LPARAM *lParam) {
  // The handler gets only the parameters, so a message is rebuilt for the accelerator table. Its
  // time and pointer position stay zero.
  MSG msg{};
  msg.hwnd = hwnd;
  msg.message = WM_KEYDOWN;
  msg.wParam = *wParam;
  msg.lParam = *lParam;
  TranslateAccelerator(&msg);
}

template <class D>
void tbiDlg<D>::OnCtlColor(WPARAM *wParam, LPARAM *) {
  IDrawFrame *frame = nullptr;
  // Without a drawing frame the dialog keeps the system colours.
  if (FAILED(QueryHostInterface(IID_IDrawFrame, reinterpret_cast<void **>(&frame))) || !frame) {
    DefaultProcessing();
    return;
  }
  HDC dc = reinterpret_cast<HDC>(*wParam);
  DWORD key = 1;
  COLORREF text = 0;
  if (frame->GetFrameMetrics(DFM_FILLCOLOR, &key, &text, sizeof text) == S_OK) SetTextColor(dc, text);
  // Text is drawn without its own background, so the brush returned below shows through.
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ background = nullptr;
  if (FAILED(frame->GetFont(DFF_BACKGROUND, &background))) background = nullptr;
  frame->Release();
  // Windows paints with the returned brush but does not delete it. The frame has been released by
  // now, so the brush must not depend on that reference.
  current.result = reinterpret_cast<LRESULT>(background);
}

template <class D>
void tbiDlg<D>::OnObjectIdentity(WPARAM *wParam, LPARAM *lParam) {
  current.result = this->WritePersistIDEntry(hwnd, wParam, lParam);
}

// The member definitions are in this source file, so other sources can link only against these two
// instantiations. A further base needs its own line here and its own constructor.
template class tbiDlg<bDlg>;
template class tbiDlg<CTabDialog>;
