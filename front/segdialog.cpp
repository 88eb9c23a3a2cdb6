// The resizable dialog base and the two segment panes.
#include "segdialog.h"

#include <algorithm>
#include <new>
#include "display.h"
#include "fronttexts.h"
#include "lang/multilang.h"
#include "objects/unk.h"
#include "windows/keynames.h"
#include "windows/objinfo.h"

// ---- bIHostDepends ----

bIHostDepends::~bIHostDepends() { ReleaseAndNull(host); }

HRESULT bIHostDepends::QueryHost(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  return host ? host->QueryInterface(riid, ppv) : E_NOINTERFACE;
}

HRESULT bIHostDepends::SetHost(IUnknown *value) {
  // The new host is referenced before the old one is released, so setting the same host again
  // cannot drop its last reference in between.
  if (value) value->AddRef();
  ReleaseAndNull(host);
  host = value;
  return S_OK;
}

// ---- bDlgResize ----

MessageMap bDlgResize::map_{};
MessageMapEntry bDlgResize::entries_[7] = {
    MapEntry(WM_SIZE, &bDlgResize::WmSize),
    MapEntry(WM_GETMINMAXINFO, &bDlgResize::WmGetMinMaxInfo),
    MapEntry(WM_INITMENUPOPUP, &bDlgResize::WmInitMenuPopup),
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
    MapEntry(WM_WINDOWPOSCHANGING, &bDlgResize::WmWindowPosChanging),
    MapEntry(WM_DESTROY, &bDlgResize::WmDestroy),
    MapEntry(WM_QV_DLGREADY, &bDlgResize::WmReady),
};

bDlgResize::bDlgResize() { LinkMessageMap(map_, entries_); }

bDlgResize::~bDlgResize() = default;

int bDlgResize::PreTranslateMessage(MSG *msg) {
  if (TranslateAccelerator(msg)) return 1;
  return bDlg::PreTranslateMessage(msg);
}

int bDlgResize::TranslateAccelerator(MSG *msg) {
  return accelerators && hwnd && msg && TranslateAcceleratorW(hwnd, accelerators, msg) ? 1 : 0;
}

void bDlgResize::OnInitDialog() {
  // The object can outlive its window, so readiness starts afresh with each one. Until WmReady
  // sets the flag again, WmWindowPosChanging holds back the showing of a non-child dialog.
  flags &= ~DLGR_READY;
  RECT client{};
  GetClientRect(hwnd, &client);
  if (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_SYSMENU)
    if (HICON icon = FrontTexts().LoadIcon(1)) SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  if (HMENU menu = GetMenu(hwnd); menu && accelerators) AddAccelTextsToMenu(accelerators, menu, FALSE, nullptr);
  Init(hwnd, &client);
  bDlg::OnInitDialog();
  UpdateCmdUI(hwnd, CMDUI_WRITE);
  // Posted, not sent: it is handled only after this call and the rest of a derived class's
  // OnInitDialog have returned to a message loop.
  PostMessageW(hwnd, WM_QV_DLGREADY, 0, 0);
}

void bDlgResize::OnDestroy() { flags &= ~DLGR_READY; }

void bDlgResize::Close(int code) {
  // The commands are updated and the OnOK or OnCancel hook runs before bDlg::Close. Every code
  // except IDOK counts as a cancel.
  UpdateCmdUI(hwnd, 0);
  if (code == IDOK)
    OnOK();
  else
    OnCancel();
  bDlg::Close(code);
}

void bDlgResize::WmSize(WPARAM *, LPARAM *lParam) {
  // WM_SIZE packs the client width in the low word and the height in the high word.
  ResizeItems(static_cast<SHORT>(LOWORD(*lParam)), static_cast<SHORT>(HIWORD(*lParam)), 0, 0);
}

void bDlgResize::WmGetMinMaxInfo(WPARAM *, LPARAM *lParam) {
  auto *info = reinterpret_cast<MINMAXINFO *>(*lParam);
  if (!info) return;
  POINT minimum{};
  GetMinTrackSize(&minimum);
  info->ptMinTrackSize = minimum;
}

void bDlgResize::WmInitMenuPopup(WPARAM *wParam, LPARAM *lParam) {
  if (HIWORD(*lParam)) return;  // the window menu
  UpdateMenuCmdUI(hwnd, reinterpret_cast<HMENU>(*wParam), nullptr);
}

void bDlgResize::WmWindowPosChanging(WPARAM *, LPARAM *lParam) {
  auto *pos = reinterpret_cast<WINDOWPOS *>(*lParam);
  // A popup dialog becomes visible only once its initialisation has finished.
  if (pos && !(flags & DLGR_READY) && !(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD)) pos->flags &= ~SWP_SHOWWINDOW;
  // Runs after the flag has been edited, so the default handling sees the changed WINDOWPOS.
  DefaultProcessing();
}

void bDlgResize::WmDestroy(WPARAM *, LPARAM *) { OnDestroy(); }

void bDlgResize::WmReady(WPARAM *, LPARAM *) {
  // The flag must be set before ShowWindow, which itself sends WM_WINDOWPOSCHANGING; with the flag
  // still clear, that handler would strip the show request and the dialog would stay hidden. A
  // modal dialog is activated as it appears, a modeless one is shown without taking the
  // activation.
  flags |= DLGR_READY;
  if (!(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD)) ShowWindow(hwnd, (dialogFlags & DLGF_MODAL) ? SW_SHOW : SW_SHOWNA);
}

// ---- bDlgSegment ----

namespace {
constexpr DWORD kDisplayStyle = 0x50210904;  // child, visible, vertical scroll, tab stop; read-only edit styles
}  // namespace

MessageMap bDlgSegment::map_{};
MessageMapEntry bDlgSegment::entries_[3] = {
    MapEntry(WM_CTLCOLORDLG, &bDlgSegment::WmCtlColor),
    MapEntry(WM_CTLCOLORSTATIC, &bDlgSegment::WmCtlColor),
    MapEntry(kObjectIdentityPlaceholder, &bDlgSegment::WmObjectInfo),
};

bDlgSegment::bDlgSegment(bDisplaySourceTarget *shown) : display(shown) {
  LinkMessageMap(map_, entries_);
  // A positive height asks for the character cell height, internal leading included, in logical
  // units. The fields not set here stay zero, which leaves them to the font mapper's defaults.
  logFont.lfHeight = 20;
  logFont.lfQuality = PROOF_QUALITY;
  logFont.lfPitchAndFamily = FF_SWISS;
  lstrcpynW(logFont.lfFaceName, u"Arial", LF_FACESIZE);
  font = CreateFontIndirectW(&logFont);
  ownsFont = font != nullptr;
}

bDlgSegment::~bDlgSegment() {
  ReleaseAndNull(drawFrame);
  // The window goes first: its display window and the browser's sites with it.
  if (hwnd && IsWindow(hwnd)) {
    // The slot is cleared before DestroyWindow, so messages sent during the destruction find no
    // value there. The display is therefore closed explicitly below and not left to OnDestroy.
    SetWindowLongPtrW(hwnd, DWLP_USER, 0);
    DestroyWindow(hwnd);
    hwnd = nullptr;
  }
  if (display) {
    display->Close();
    display->Release();
    display = nullptr;
  }
  // Deleted last, when the control that was given this font by WM_SETFONT has gone with the
  // window.
  if (font && ownsFont) DeleteObject(font);
  font = nullptr;
}

void bDlgSegment::SetDrawFrame(IDrawFrame *frame) {
  if (frame) frame->AddRef();
  ReleaseAndNull(drawFrame);
  drawFrame = frame;
}

bool bDlgSegment::CreatePane(HWND parent) {
  // Calling again while the window lives changes nothing and succeeds. After the window is
  // destroyed, a call builds a new one around the same display object.
  if (hwnd && IsWindow(hwnd)) return true;
  DWORD size = 0;
  auto *dialogTemplate = static_cast<const DLGTEMPLATE *>(FrontTexts().LoadDialogTemplate(TemplateNumber(), &size));
  return dialogTemplate && CreateIndirect(dialogTemplate, parent);
}

void bDlgSegment::OnInitDialog() {
  // The base part comes first: it hands the client rectangle to Init before the AddItem calls
  // below register the controls.
  bDlgResize::OnInitDialog();
  SetWindowLongPtrW(hwnd, GWL_STYLE, GetWindowLongPtrW(hwnd, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_POPUP));
  HWND control = GetDlgItem(hwnd, static_cast<int>(GetDisplayId()));
  // Without a display, or when its window cannot be made, the template's own control stays and
  // receives the font and the anchoring instead.
  if (display && control) {
    // An empty rectangle is enough, since ReplaceControl gives the new window the place and size
    // of the old control.
    RECT none{};
    if (HWND shown = display->Create(hwnd, kDisplayStyle, none)) {
      ReplaceControl(control, shown);
      control = shown;
    }
  }
  if (control) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  // The display is tied to all four edges, the label to all but the bottom, and the button to the
  // top right corner.
  AddItem(control, RESIZE_LEFT | RESIZE_TOP | RESIZE_RIGHT | RESIZE_BOTTOM);
  AddItem(GetDlgItem(hwnd, static_cast<int>(GetLabelId())), RESIZE_LEFT | RESIZE_TOP | RESIZE_RIGHT);
  AddItem(GetDlgItem(hwnd, static_cast<int>(GetButtonId())), RESIZE_TOP | RESIZE_RIGHT);
}

void bDlgSegment::OnDestroy() {
  // Reached through WM_DESTROY. The draw frame is given up here, so SetDrawFrame has to be called
  // again for the next window, while the display is only closed and its reference kept until the
  // destructor.
  bDlgResize::OnDestroy();
  ReleaseAndNull(drawFrame);
  // The display window goes with this one; the display makes a new one next time.
  if (display) display->Close();
  // The anchoring starts afresh with the next window.
  while (Count()) RemoveItem(Item(Count() - 1).window);
}

void bDlgSegment::ReplaceControl(HWND old, HWND replacement) {
  if (!old || !replacement) return;
  HWND parent = GetParent(old);
  RECT r{};
  GetWindowRect(old, &r);
  // Converts screen coordinates to the parent's client coordinates; the count of 2 treats the
  // rectangle as its two corner points.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&r), 2);
  // The z-order of a dialog's controls is also their tab order, so the new window is inserted
  // behind the old one's predecessor. No predecessor means the old control was on top.
  HWND before = GetWindow(old, GW_HWNDPREV);
  if (GetParent(replacement) != parent) SetParent(replacement, parent);
  SetWindowLongPtrW(replacement, GWLP_ID, GetWindowLongPtrW(old, GWLP_ID));
  SetWindowPos(replacement, before ? before : HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOACTIVATE);
  // Last, because the parent, id, rectangle and z-order are all read from the old window.
  DestroyWindow(old);
}

void bDlgSegment::SetText(const WCHAR *text) {
  if (display) static_cast<IFrameSegmentDisplay *>(display)->SetText(text);
}

void bDlgSegment::SetRange(DWORD a, DWORD b) {
  // Callers may pass the ends in either order: SetRange(9, 4) stores 4 as the start and 9 as the
  // end.
  rangeStart = std::min(a, b);
  rangeEnd = std::max(a, b);
}

int bDlgSegment::GetSelection(LONG *, LONG *) { return 0; }

int bDlgSegment::SetSelection(LONG, LONG) { return 1; }

void bDlgSegment::WmCtlColor(WPARAM *wParam, LPARAM *) {
  if (!drawFrame) return;  // the system's colours
  HDC dc = reinterpret_cast<HDC>(*wParam);
  HGDIOBJ background = nullptr;
  // A failed request yields a null brush, which is then what the message answers.
  if (FAILED(drawFrame->GetFont(DFF_BACKGROUND, &background))) background = nullptr;
  SetBkMode(dc, TRANSPARENT);
  DWORD index = COLOR_BTNTEXT;
  COLORREF text = 0;
  // Only an exact S_OK changes the text colour; another success code leaves the one already in the
  // device context.
  if (drawFrame->GetFrameMetrics(DFM_TEXTCOLOR, &index, &text, sizeof text) == S_OK) SetTextColor(dc, text);
  current.result = reinterpret_cast<LRESULT>(background);
}

void bDlgSegment::WmObjectInfo(WPARAM *wParam, LPARAM *lParam) {
  // The answer refuses a query from another process itself.
  SetResult(WritePersistID(Identity(), hwnd, wParam, lParam));
}

// ---- biObjectInfoStatic ----

HRESULT biObjectInfoStatic::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // No reference is taken for the caller, because the count is fixed at 1 and the object lives
  // inside its pane. A pointer obtained here must not be used after the pane is gone.
  if (!IsEqualGuid(riid, IID_IPersist) && !IsEqualGuid(riid, IID_IUnknown)) return E_NOINTERFACE;
  *ppv = static_cast<IPersist *>(this);
  return S_OK;
}

HRESULT biObjectInfoStatic::GetClassID(CLSID *out) {
  if (!out) return E_POINTER;
  *out = clsid;
  return S_OK;
}

// ---- the two panes ----

MessageMap CDlgSourceSegment::map_{};
// Keys 303 and 301 are this pane's button and display ids, so they must change together with
// GetButtonId and GetDisplayId.
MessageMapEntry CDlgSourceSegment::entries_[5] = {
    MapEntry(WM_DRAWITEM, &bWnd::NoOp),
    MapEntry(MessageKey(303, WM_COMMAND), &bWnd::NoOp),
    MapEntry(MessageKey(303, kCmdUIPlaceholder), &bWnd::NoOp),
    MapEntry(MessageKey(301, WM_NOTIFY), &bWnd::NoOp),
    MapEntry(WM_APP + 3, &bWnd::NoOp),
};

// A failed allocation passes null to the base, which then works as a pane without a display.
CDlgSourceSegment::CDlgSourceSegment() : bDlgSegment(new (std::nothrow) iSrcDisplay()) { LinkMessageMap(map_, entries_); }
CDlgSourceSegment::~CDlgSourceSegment() = default;

MessageMap CDlgDestSegment::map_{};
// The same arrangement as in the source pane, with this pane's button id 403 and display id 401.
MessageMapEntry CDlgDestSegment::entries_[5] = {
    MapEntry(WM_DRAWITEM, &bWnd::NoOp),
    MapEntry(MessageKey(403, WM_COMMAND), &bWnd::NoOp),
    MapEntry(MessageKey(403, kCmdUIPlaceholder), &bWnd::NoOp),
    MapEntry(MessageKey(401, WM_NOTIFY), &bWnd::NoOp),
    MapEntry(WM_APP + 3, &bWnd::NoOp),
};

CDlgDestSegment::CDlgDestSegment() : bDlgSegment(new (std::nothrow) iDstDisplay()) { LinkMessageMap(map_, entries_); }
CDlgDestSegment::~CDlgDestSegment() = default;
