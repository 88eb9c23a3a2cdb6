// The main frame: construction and the modules it loads, the hand-over to the core, the loop,
// the window messages it answers itself, its saved state, closing and teardown.
#include "frame.h"

#include "logo.h"

#include <algorithm>
#include <interfaces/frame.h>
#include <interfaces/logfile.h>
#include "fronttexts.h"
#include "frontids.h"
#include "framehost.h"
#include "lang/multilang.h"
#include "logfile.h"
#include "logo.h"
#include "menujoin.h"
#include "objects/guid.h"
#include "startup.h"
#include "windows/keynames.h"
#include "windows/objinfo.h"

namespace {
// The class id that iFramePersist reports for the frame.
constexpr CLSID kFrameClass = {0x4B2DF133, 0x5AE3, 0x795D, {0xBA, 0x2C, 0x56, 0x6C, 0xED, 0x74, 0x1E, 0xCB}};
// Room in characters, the final zero included, for each path buffer in this file.
constexpr int kPathRoom = 516;

// The frame's IPersist: its class, for the object-information query.
class iFramePersist final : public bUnk, public IPersist {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IPersist) || IsEqualGuid(riid, IID_IUnknown)) {
      *ppv = static_cast<IPersist *>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }
  HRESULT GetClassID(CLSID *clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = kFrameClass;
    return S_OK;
  }
};

// The frame's drop target: every call goes to the frame.
class iFrameDropTarget final : public bUnk, public IDropTarget {
 public:
  // Keeps a plain pointer, not a reference. OLE may hold this object longer than the frame lives,
  // so the frame calls Detach in its destructor and later calls return E_FAIL.
  explicit iFrameDropTarget(CFrame *frame) : frame(frame) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IDropTarget) || IsEqualGuid(riid, IID_IUnknown)) {
      *ppv = static_cast<IDropTarget *>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }
  HRESULT DragEnter(IDataObject *data, DWORD keys, POINTL point, DWORD *effect) override {
    return frame ? frame->DragEnter(data, keys, point, effect) : E_FAIL;
  }
  HRESULT DragOver(DWORD keys, POINTL point, DWORD *effect) override {
    return frame ? frame->DragOver(keys, point, effect) : E_FAIL;
  }
  HRESULT DragLeave() override { return frame ? frame->DragLeave() : E_FAIL; }
  HRESULT Drop(IDataObject *data, DWORD keys, POINTL point, DWORD *effect) override {
    return frame ? frame->Drop(data, keys, point, effect) : E_FAIL;
  }
  void Detach() { frame = nullptr; }

 private:
  CFrame *frame;
};

// Path of the running program. The buffer starts zeroed, so a failed call gives an empty string; a
// path too long for it comes back cut off but terminated.
std::u16string ProgramPath() {
  WCHAR path[kPathRoom] = {};
  DWORD n = GetModuleFileNameW(nullptr, path, kPathRoom);
  if (n >= static_cast<DWORD>(kPathRoom)) path[kPathRoom - 1] = 0;
  return path;
}

// Sets a property by name through late binding. The value is only lent to the call: the variant is
// not cleared, so the caller's reference stays the caller's.
HRESULT PutProperty(IDispatch *object, const WCHAR *name, IUnknown *value) {
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
  if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) return E_FAIL;
  VARIANT arg;
  VariantInit(&arg);
  arg.vt = VT_UNKNOWN;
  arg.punkVal = value;
  // A property put must pass its value as a named argument with this id, or IDispatch
  // implementations refuse it.
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{&arg, &put, 1, 1};
  return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
}
}  // namespace

// The one log object of the process, returned by reference so that callers can replace it or set
// it to null. Whatever is stored here owns a reference.
IUnknown *&FrameLogFile() {
  static IUnknown *log = nullptr;
  return log;
}

UINT CFrame::InstanceMessage() { return InstanceMessageNumber(); }

// ---- saved state ----

DWORD ReadShowFlags(IProfileW *profile) {
  DWORD value = kDefaultShow;
  BYTE data[8] = {};
  ULONG size = sizeof data;
  if (profile && profile->GetBinary(u"frame", u"show", data, &size) == S_OK && size == 4)
    value = static_cast<DWORD>(data[0]) | static_cast<DWORD>(data[1]) << 8 | static_cast<DWORD>(data[2]) << 16 |
            static_cast<DWORD>(data[3]) << 24;
  return value;
}

// Reads the layout number in the same byte order. Only 1 to 5 are accepted; a missing value, 0, 6
// or a negative number all give 1.
int ReadLayoutNumber(IProfileW *profile) {
  BYTE data[8] = {};
  ULONG size = sizeof data;
  if (!profile || profile->GetBinary(u"frame", u"layout", data, &size) != S_OK || size != 4) return 1;
  auto value = static_cast<LONG>(static_cast<DWORD>(data[0]) | static_cast<DWORD>(data[1]) << 8 |
                                 static_cast<DWORD>(data[2]) << 16 | static_cast<DWORD>(data[3]) << 24);
  return value < 1 || value > 5 ? 1 : static_cast<int>(value);
}

// Reads left, top, right and bottom as four numbers of four bytes, as OnDestroy writes them. On
// false the caller's rectangle is untouched and the window keeps its default place.
bool ReadWindowPosition(IProfileW *profile, RECT *rect) {
  BYTE data[32] = {};
  ULONG size = sizeof data;
  if (!profile || !rect || profile->GetBinary(u"frame", u"wpos", data, &size) != S_OK || size != 16) return false;
  LONG v[4];
  for (int i = 0; i < 4; ++i)
    v[i] = static_cast<LONG>(static_cast<DWORD>(data[i * 4]) | static_cast<DWORD>(data[i * 4 + 1]) << 8 |
                             static_cast<DWORD>(data[i * 4 + 2]) << 16 | static_cast<DWORD>(data[i * 4 + 3]) << 24);
  RECT r{v[0], v[1], v[2], v[3]};
  // An empty or inverted rectangle is no place to open at.
  if (r.right <= r.left || r.bottom <= r.top) return false;
  // One overlapping monitor is enough to leave the rectangle as stored, even if most of it lies
  // outside.
  if (!MonitorFromRect(&r, MONITOR_DEFAULTTONULL)) {
    // Off every monitor (one that was unplugged): moved into the nearest work area.
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST), &info)) return false;
    const RECT &work = info.rcWork;
    // Limiting the size to the work area first keeps the upper bound of each clamp from falling
    // below the lower one. With a work area of (0, 0, 1920, 1040), a stored (2500, 100, 3300, 700)
    // keeps its 800 by 600 and moves to (1120, 100, 1920, 700).
    LONG width = std::min(r.right - r.left, work.right - work.left);
    LONG height = std::min(r.bottom - r.top, work.bottom - work.top);
    LONG left = std::clamp(r.left, work.left, work.right - width);
    LONG top = std::clamp(r.top, work.top, work.bottom - height);
    r = RECT{left, top, left + width, top + height};
  }
  *rect = r;
  return true;
}

// ---- the message map ----

MessageMap CFrame::map_{};
// The table is static and shared by all frames. Each command has two rows under the same id, one
// to carry it out and one to report its state, so both must be added or removed together. The row
// count must match kFrameMapRows.
MessageMapEntry CFrame::entries_[kFrameMapRows] = {
    MapEntry(kCmdUIPlaceholder, &CFrame::OnStateQuery),
    MapEntry(WM_CLOSE, &CFrame::OnClose),
    MapEntry(WM_DESTROY, &CFrame::OnDestroy),
    MapEntry(WM_NCCREATE, &CFrame::OnNcCreate),
    MapEntry(WM_NCDESTROY, &CFrame::OnNcDestroy),
    MapEntry(WM_CREATE, &CFrame::OnCreate),
    MapEntry(WM_SIZE, &CFrame::OnSize),
    MapEntry(WM_ERASEBKGND, &CFrame::OnEraseBackground),
    MapEntry(WM_GETMINMAXINFO, &CFrame::OnGetMinMaxInfo),
    MapEntry(WM_INITMENUPOPUP, &CFrame::OnInitMenuPopup),
    MapEntry(WM_CONTEXTMENU, &CFrame::OnContextMenu),
    MapEntry(WM_SYSCOMMAND, &bWnd::OnSysCommand),
    MapEntry(WM_QV_NOTHING, &bWnd::NoOp),
    MapEntry(WM_ACTIVATE, &CFrame::OnDefault),
    MapEntry(WM_NCACTIVATE, &CFrame::OnDefault),
    MapEntry(WM_ENDSESSION, &CFrame::OnEndSession),
    MapEntry(WM_QV_RELAYOUT, &CFrame::OnRelayout),
    MapEntry(WM_MEASUREITEM, &CFrame::OnMeasureItem),
    MapEntry(WM_DRAWITEM, &CFrame::OnDrawItem),
    MapEntry(kInstancePlaceholder, &CFrame::OnComeForward),
    MapEntry(WM_SETTINGCHANGE, &CFrame::OnSettingChange),
    MapEntry(kObjectIdentityPlaceholder, &CFrame::OnObjectInfo),
#define QV_FRAME_COMMAND(id, command, state)            \
  MapEntry(MessageKey(id, WM_COMMAND), &CFrame::command), \
      MapEntry(MessageKey(id, kCmdUIPlaceholder), &CFrame::state)
    QV_FRAME_COMMAND(CMD_EXIT, CmdExit, StateExit),
    QV_FRAME_COMMAND(CMD_MENUBAR, CmdMenuBar, StateMenuBar),
    QV_FRAME_COMMAND(CMD_TOOLBAR, CmdToolbar, StateToolbar),
    QV_FRAME_COMMAND(CMD_STATUSBAR, CmdStatusBar, StateStatusBar),
    QV_FRAME_COMMAND(CMD_CAPTION, CmdCaption, StateCaption),
    QV_FRAME_COMMAND(CMD_TOPMOST, CmdTopMost, StateTopMost),
    QV_FRAME_COMMAND(CMD_CUSTOMIZE, NoOp, StateCustomize),
    QV_FRAME_COMMAND(CMD_CUSTOMIZE2, NoOp, StateCustomize),
    QV_FRAME_COMMAND(CMD_SPEECH, CmdStatesOnly, StateSpeech),
    QV_FRAME_COMMAND(CMD_CHECKSBAR, CmdChecksBar, StateChecksBar),
    QV_FRAME_COMMAND(CMD_OPTIONSBAR, CmdViewPane, StateViewPane),
    QV_FRAME_COMMAND(CMD_SOURCESEGMENT, CmdViewPane, StateViewPane),
    QV_FRAME_COMMAND(CMD_TARGETSEGMENT, CmdViewPane, StateViewPane),
    QV_FRAME_COMMAND(CMD_PLUGINBAR, CmdViewPane, StateViewPane),
    QV_FRAME_COMMAND(CMD_FILTERTREE, CmdViewPane, StateViewPane),
    QV_FRAME_COMMAND(CMD_SELECTALL, CmdSelectAll, StateEnabled),
    QV_FRAME_COMMAND(CMD_LAYOUTEDIT, CmdLayoutEdit, StateLayoutEdit),
    QV_FRAME_COMMAND(151, CmdLayout, StateLayout),
    QV_FRAME_COMMAND(152, CmdLayout, StateLayout),
    QV_FRAME_COMMAND(153, CmdLayout, StateLayout),
    QV_FRAME_COMMAND(154, CmdLayout, StateLayout),
    QV_FRAME_COMMAND(155, CmdLayout, StateLayout),
    QV_FRAME_COMMAND(CMD_HELP, CmdHelp, StateHelp),
    QV_FRAME_COMMAND(CMD_VERSIONS, CmdVersions, StateVersions),
#undef QV_FRAME_COMMAND
};

// ---- construction ----

CFrame::CFrame(HINSTANCE instance) : instance(instance), client(instance) {
  Construct();
  LoadModules();
}

// Runs on a core made elsewhere. No module is loaded here, so there is no profile and no frame
// drawing, and the code that uses them has to cope with null. The reference taken is given back in
// ReleaseModules.
CFrame::CFrame(HINSTANCE instance, IFrameClient *given) : instance(instance), client(instance) {
  Construct();
  givenCore = true;
  core = given;
  if (core) {
    core->AddRef();
    core->SetFrameHost(host->AsFrameHost());
  }
}

void CFrame::Construct() {
  RegisterWindowClass(instance);
  // The instance message has a number known only at run time, so its placeholder row is rewritten.
  // This happens once, before the shared table is first linked.
  if (!map_.base) MessageMap::PatchMessageId(entries_, kFrameMapRows, sizeof(MessageMapEntry), kInstancePlaceholder,
                                             InstanceMessageNumber());
  LinkMessageMap(map_, entries_);
  // The interface texts as bound now: the program's own resources, which hold no table 1.
  accelFirst = LoadAcceleratorsW(FrontTexts().Resources(), MAKEINTRESOURCEW(IDA_FRAME));
  accelSecond = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDA_PROGRAM));
  persist = static_cast<IPersist *>(new iFramePersist);
  dropTarget = static_cast<IDropTarget *>(new iFrameDropTarget(this));
  frameIcon = MakeIconFromBitmaps(FrontTexts(), IDB_FRAMEICON, IDB_FRAMEMASK, nullptr);
  // The window object is built from the host, so the host has to exist first.
  host = new iFrameHost(this);
  host->SetTranslator(nullptr);
  windowObject = new iWindow(host->AsFrameHost());
}

// The window is destroyed first, because OnDestroy still writes to the profile and releases the
// client. After Run this has mostly been done already, and the null and released checks skip it.
CFrame::~CFrame() {
  if (hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
  DestroyRibbon();
  DropRibbonApp();
  // The first table is destroyed only when bit 1 of flags is set; the second one unconditionally.
  if ((flags & 1) && accelFirst) DestroyAcceleratorTable(accelFirst);
  if (accelSecond) DestroyAcceleratorTable(accelSecond);
  accelFirst = accelSecond = nullptr;
  ReleaseModules();
  if (persist) persist->Release();
  persist = nullptr;
  if (dropTarget) {
    // Someone else may still hold the drop target, so it is cut off from the frame before this
    // reference goes.
    static_cast<iFrameDropTarget *>(dropTarget)->Detach();
    dropTarget->Release();
  }
  dropTarget = nullptr;
  if (frameIcon) DestroyIcon(frameIcon);
  frameIcon = nullptr;
  // Released only after the modules, so that the log outlasts the core's shutdown.
  if (IUnknown *&log = FrameLogFile()) {
    log->Release();
    log = nullptr;
  }
}

// Loads the look module, then the core, and from the core the profile. Language and log are set up
// before the core is asked for its frame client, so both are in place when it gets its host. A
// failed step leaves its pointer null and nothing is thrown.
void CFrame::LoadModules() {
  WCHAR path[kPathRoom];
  BuildModulePath(u"QVLook.dll", path, kPathRoom);
  if (lookHolder.Load(path, IID_IDrawFrame) == 0 &&
      FAILED(lookHolder.QueryObject(IID_IDrawFrame, reinterpret_cast<void **>(&drawFrame))))
    drawFrame = nullptr;
  BuildModulePath(u"QVCore.dll", path, kPathRoom);
  // Without the core there is neither profile nor client, and Run ends with 1. The look module
  // stays loaded until ReleaseModules.
  if (coreHolder.Load(path, IID_IDispatchEx) != 0) return;
  if (coreHolder.CreateObject(IID_IProfileW, reinterpret_cast<void **>(&profile)) != 0) profile = nullptr;
  if (profile) {
    DWORD language = 0;
    if (profile->GetValue(QVPROF_APPLANGUAGE, &language, 4) == S_OK) {
      WCHAR folder[kPathRoom];
      BuildModulePath(u"mls", folder, kPathRoom);
      FrontTexts().SetLanguage(folder, language);
    }
    IDispatch *application = nullptr;
    if (SUCCEEDED(coreHolder.QueryObject(IID_IDispatch, reinterpret_cast<void **>(&application))) && application) {
      LONG level = 0;
      WCHAR logPath[kPathRoom] = {};
      // Logging needs both a level above 0 and a path that is not empty; if either is missing, no
      // log object is made.
      if (profile->GetValue(QVPROF_LOGLEVEL, &level, 4) == S_OK && level > 0 &&
          profile->GetValue(QVPROF_LOGFILE, logPath, sizeof logPath) == S_OK && logPath[0]) {
        logPath[kPathRoom - 1] = 0;
        auto *log = new iLogFile;
        if (log->Open(logPath) == S_OK && SUCCEEDED(log->SetLevel(static_cast<DWORD>(level))) &&
            SUCCEEDED(PutProperty(application, u"LogFile", log))) {
          IUnknown *&kept = FrameLogFile();
          if (kept) kept->Release();
          // The reference from creation passes to the process-wide slot; on failure it is dropped
          // instead.
          kept = log;
        } else {
          log->Release();
        }
      }
      application->Release();
    }
  }
  if (FAILED(coreHolder.QueryObject(IID_IFrameClient, reinterpret_cast<void **>(&core)))) core = nullptr;
  if (core) core->SetFrameHost(host->AsFrameHost());
}

// Called from EndRun and again from the destructor, so the flag makes the second call do nothing.
// Every object from a module must be released before that module is unloaded, since its code lives
// there: the core, profile and views before coreHolder, the drawing before lookHolder.
void CFrame::ReleaseModules() {
  if (released) return;
  released = true;
  if (core) {
    // The core lets go of the host before the host itself is released below.
    core->SetFrameHost(nullptr);
    core->Release();
  }
  core = nullptr;
  if (profile) profile->Release();
  profile = nullptr;
  if (host) {
    host->SetTranslator(nullptr);
    host->ReleaseViews();
    host->Release();
  }
  host = nullptr;
  if (windowObject) {
    // Others may still hold the window object, so it loses its handle and its outer object before
    // the frame's reference goes.
    windowObject->SetHandle(nullptr);
    windowObject->DropOuter();
    windowObject->Release();
  }
  windowObject = nullptr;
  coreHolder.ForceUnload();
  if (drawFrame) drawFrame->Release();
  drawFrame = nullptr;
  lookHolder.ForceUnload();
}

IUnknown *CFrame::WindowObjectUnknown() const { return windowObject ? static_cast<IWindow *>(windowObject) : nullptr; }

// Lets the core deal with the command line; null counts as empty. Only S_OK means it was taken, so
// S_FALSE gives false just like an error.
bool CFrame::HandOver(const WCHAR *commandLine) {
  if (!core) return false;
  std::u16string copy = commandLine ? commandLine : u"";
  return core->ProcessCommandLine(copy.c_str()) == S_OK;
}

// Creates the window hidden, gives the client its menu and only then shows it. OnCreate runs
// inside Create, so the client exists by the time SetMenu is called on it.
bool CFrame::CreateFrameWindow(int show) {
  if (!CoreReady()) return false;
  HMENU menu = BuildMenu(2);
  const WCHAR *caption = title.empty() ? u"Quorvix" : title.c_str();
  if (!Create(WS_OVERLAPPEDWINDOW, nullptr, WS_EX_APPWINDOW, caption, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
              CW_USEDEFAULT, 0, nullptr)) {
    // No window took the menu over, so it has to be destroyed here.
    if (menu) DestroyMenu(menu);
    return false;
  }
  ::SetMenu(hwnd, nullptr);
  BuildMnemonics(menu);
  if (accelFirst) AddAccelTextsToMenu(accelFirst, menu, FALSE, KeyNameCallback);
  // The menu goes to the client, which shows it in its own bar; the window's standard menu was
  // removed above.
  client.SetMenu(hwnd, menu);
  ShowWindow(hwnd, show);
  return true;
}

// Creates the window, starts the core, then pumps messages until WM_QUIT. All paths past the first
// check end in EndRun. GetMessageW returns -1 on an error, which also leaves the loop but gives 1.
int CFrame::Run(int show) {
  // The result is the program's exit status: 0 after the user ended the program, 1 when it
  // could not run (no core, no window, the core refused to start).
  if (!CoreReady()) return 1;
  bool created = CreateFrameWindow(show);
  if (created && core && core->Start() != S_OK) {
    // The core refused to start: no loop.
    EndRun();
    return 1;
  }
  int result = 1;
  if (created) {
    MSG msg{};
    int got;
    while ((got = GetMessageW(&msg, nullptr, 0, 0)) > 0) ProcessMessage(&msg);
    // WM_QUIT carries the code the program ended with (0 for Exit and the window's close box).
    result = got == 0 ? static_cast<int>(msg.wParam) : 1;
  }
  EndRun();
  return result;
}

// The window goes first, so that its last messages still find the modules loaded. The table view
// then drops its data and event pointers before the core behind them is released.
void CFrame::EndRun() {
  if (hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
  if (host) {
    IFrameTable *table = nullptr;
    if (SUCCEEDED(host->QueryTableView(IID_IFrameTable, reinterpret_cast<void **>(&table))) && table) {
      table->SetData(nullptr);
      table->SetEvents(nullptr);
      table->Release();
    }
    host->SetTranslator(nullptr);
  }
  ReleaseModules();
}

// Offers a message in turn to the host's translator, the client's menu keys and the two
// accelerator tables; the first taker ends the search. A return of 1 means the message is used up,
// 0 that it still has to be dispatched.
int CFrame::PreTranslateMessage(MSG *msg) {
  if (host && host->TranslateAccelerator(msg) == S_OK) return 1;
  if (client.PreTranslateKey(msg)) return 1;
  if (hwnd && ((accelFirst && TranslateAcceleratorW(hwnd, accelFirst, msg)) ||
               (accelSecond && TranslateAcceleratorW(hwnd, accelSecond, msg)))) {
    DispatchMessageW(msg);
    return 1;
  }
  TranslateMessage(msg);
  return 0;
}

// The client area without the ribbon, which lies at its top. With a height of 600 and a ribbon of
// 150 the area starts at 150; with a height of only 100 it starts at 100 and is empty, never
// inverted. Without a window the rectangle is all zero.
void CFrame::GetClientArea(RECT *rect) {
  if (!rect) return;
  *rect = RECT{};
  if (hwnd) GetClientRect(hwnd, rect);
  if (ribbonApp && GetRibbon()) rect->top = std::min<LONG>(rect->bottom, rect->top + LONG(ribbonApp->Height()));
}

// Keeps the text even without a window; CreateFrameWindow and OnCreate use it later.
void CFrame::SetTitle(const std::u16string &text) {
  title = text;
  if (hwnd) SetWindowTextW(hwnd, title.c_str());
}

int CFrame::SetLanguageFromFolder(LANGID language, const WCHAR *folder) {
  return FrontTexts().SetLanguage(folder, language);
}

// ---- window messages ----

void CFrame::OnDefault(WPARAM *, LPARAM *) { DefaultProcessing(); }

// The window object carries the handle from the window's first message to its last, OnNcDestroy,
// so that nobody gets a dead one from it.
void CFrame::OnNcCreate(WPARAM *, LPARAM *) {
  if (windowObject) windowObject->SetHandle(hwnd);
  DefaultProcessing();
}

void CFrame::OnNcDestroy(WPARAM *, LPARAM *) {
  if (windowObject) windowObject->SetHandle(nullptr);
  DefaultProcessing();
}

// The checks bar is left out of the frame's own controls; everything else is decided by the base
// class.
bool CFrame::IsOwnControl(HWND window, DWORD direction) {
  if (window && window == client.ChecksBar().GetHwnd()) return false;
  return vUIwnd::IsOwnControl(window, direction);
}

// The menu item gets the size of the frame icon's bitmap. The bitmap is loaded just to be measured
// and is freed again; if it cannot be loaded, the size stays as it came.
void CFrame::OnMeasureItem(WPARAM *, LPARAM *lParam) {
  auto *item = reinterpret_cast<MEASUREITEMSTRUCT *>(*lParam);
  if (item) {
    BITMAP info{};
    if (HBITMAP bitmap = FrontTexts().LoadBitmap(IDB_FRAMEICON)) {
      if (GetObjectW(bitmap, sizeof info, &info)) {
        item->itemWidth = UINT(info.bmWidth);
        item->itemHeight = UINT(info.bmHeight);
      }
      DeleteObject(bitmap);
    }
  }
  SetResult(1);
}

void CFrame::OnDrawItem(WPARAM *, LPARAM *lParam) {
  auto *item = reinterpret_cast<DRAWITEMSTRUCT *>(*lParam);
  if (item && item->hDC && frameIcon) {
    // The colours belong to the menu's device context, so the old ones are put back after drawing.
    COLORREF oldText = ::SetTextColor(item->hDC, 0x0000FF), oldBack = SetBkColor(item->hDC, 0x00FF00);
    DrawIconEx(item->hDC, item->rcItem.left, item->rcItem.top, frameIcon, item->rcItem.right - item->rcItem.left,
               item->rcItem.bottom - item->rcItem.top, 0, nullptr, DI_NORMAL);
    ::SetTextColor(item->hDC, oldText);
    SetBkColor(item->hDC, oldBack);
  }
  SetResult(1);
}

// Sets up everything inside the new window. The place and the ribbon come before RestoreState,
// which measures the client area and asks whether the ribbon is active. The states are updated
// after the panes exist.
void CFrame::OnCreate(WPARAM *, LPARAM *) {
  if (profile) {
    RECT place;
    if (ReadWindowPosition(profile, &place)) {
      WINDOWPLACEMENT wp{};
      wp.length = sizeof wp;
      // Sets the place without showing the window; CreateFrameWindow shows it when all is built.
      wp.showCmd = SW_HIDE;
      wp.rcNormalPosition = place;
      SetWindowPlacement(hwnd, &wp);
    }
    CreateFrameRibbon();
  }
  if (HICON icon = FrontTexts().LoadIcon(IDI_FRAME)) SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  // TRUE puts the standard system menu back, so the additions are never joined in twice. The
  // second call then gets the copy that may be changed.
  GetSystemMenu(hwnd, TRUE);
  if (HMENU system = GetSystemMenu(hwnd, FALSE)) {
    if (HMENU popups = FrontTexts().LoadMenu(IDM_FRAMEPOPUPS)) {
      if (HMENU additions = SubMenuAt(popups, 1)) {
        BuildLevelMnemonics(additions);
        JoinIntoSystemMenu(system, SC_CLOSE, additions);
      }
      DestroyMenu(popups);
    }
  }
  RegisterDragDrop(hwnd, dropTarget);
  RestoreState();
  client.Relayout();
  if (host) host->RelayoutPanes();
  if (!title.empty()) SetWindowTextW(hwnd, title.c_str());
  UpdateStates(true);
  // Takes away the startup link that OnEndSession left, since the program is running again.
  CStartupLink(ProgramPath().c_str(), nullptr).Remove(hwnd);
  UpdateWindow(hwnd);
  SetResult(0);
}

// Creates the client and its panes. Without a profile that is layout 1 and no stored bars; with
// one, the stored layout comes first, then the bars, then the ribbon state. storedShow is kept
// because CurrentShowFlags needs it when saving.
void CFrame::RestoreState() {
  RECT area;
  GetClientArea(&area);
  IUnknown *views = host ? static_cast<IViewHost *>(host) : nullptr;
  if (!profile) {
    client.Init(views, drawFrame, hwnd, &area, 1);
    UpdateWindow(hwnd);
  } else {
    storedShow = ReadShowFlags(profile);
    int layout = ReadLayoutNumber(profile);
    client.Init(views, drawFrame, hwnd, &area, 0);
    client.Init(views, drawFrame, hwnd, &area, layout);
    ShowFlags(storedShow);
    UpdateWindow(hwnd);
    LoadRibbonState();
  }
  currentTab = -1;
  AddLayoutTabs();
  // Selects the first of the tabs just added.
  SwitchTab(23);
}

// Adds the two tabs of the layout view. Without a host or that view it quietly does nothing, and
// both references are released on the way out.
void CFrame::AddLayoutTabs() {
  IUnknown *view = nullptr;
  if (!host || host->GetView(VIEW_TABLAYOUT, &view) != S_OK || !view) return;
  ITabControl *tabs = nullptr;
  if (SUCCEEDED(view->QueryInterface(IID_ITabControl, reinterpret_cast<void **>(&tabs))) && tabs) {
    tabs->BeginUpdate();
    TAB_ITEM list{TABITEM_ID | TABITEM_STATE | TABITEM_TEXTID, 0, 23, 0, nullptr, 1040};
    tabs->AddTab(&list);
    TAB_ITEM report{TABITEM_ID | TABITEM_STATE | TABITEM_TEXTID, 0, 25, 0, nullptr, 1041};
    tabs->AddTab(&report);
    tabs->EndUpdate();
    tabs->Release();
  }
  view->Release();
}

// Applies the stored bits to the bars, the caption and the top-most state. While the ribbon is
// active, the menu bar, toolbar, checks bar and options bar stay hidden whatever their bits say.
// The states are updated once here, not by each call.
void CFrame::ShowFlags(DWORD show) {
  client.ShowMenuBar((show & SHOW_MENUBAR) && !RibbonActive(), false);
  client.ShowToolbar((show & SHOW_TOOLBAR) && !RibbonActive(), false);
  client.ShowChecksToolbar((show & SHOW_CHECKSBAR) && !RibbonActive(), false);
  UpdateStates(true);
  if (host) host->ShowViewPane(VIEW_OPTIONSBAR, (show & SHOW_OPTIONSBAR) && !RibbonActive(), false);
  client.ShowStatusBar((show & SHOW_STATUSBAR) != 0, false, RibbonActive());
  ApplyCaption((show & SHOW_CAPTION) != 0, false);
  ApplyTopMost((show & SHOW_TOPMOST) != 0, false);
}

// Collects the bits to save, the counterpart of ShowFlags. Caption and top-most are read from the
// window's styles, so the window must still exist.
DWORD CFrame::CurrentShowFlags() {
  DWORD show = 0;
  // A pane the program cannot make yet keeps the bit it was read with.
  auto bit = [&](UINT pane, DWORD mask) {
    if (client.PaneWindow(pane))
      show |= client.PaneVisible(pane) ? mask : 0;
    else
      show |= storedShow & mask;
  };
  bit(PANE_MENUBAR, SHOW_MENUBAR);
  bit(PANE_TOOLBAR, SHOW_TOOLBAR);
  bit(PANE_CHECKSBAR, SHOW_CHECKSBAR);
  bit(PANE_STATUSBAR, SHOW_STATUSBAR);
  if (hwnd && (GetWindowLongW(hwnd, GWL_STYLE) & WS_CAPTION) == WS_CAPTION) show |= SHOW_CAPTION;
  if (hwnd && (GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST)) show |= SHOW_TOPMOST;
  if (flags & 2) show |= SHOW_SPEECH;
  return show;
}

void CFrame::ApplyCaption(bool on, bool update) {
  if (!hwnd) return;
  LONG style = GetWindowLongW(hwnd, GWL_STYLE);
  // WS_CAPTION is made of two bits, so both must be set; a window with only a border does not
  // count.
  bool has = (style & WS_CAPTION) == WS_CAPTION;
  if (has == on) return;
  RECT r;
  GetWindowRect(hwnd, &r);
  int caption = GetSystemMetrics(SM_CYCAPTION), border = GetSystemMetrics(SM_CYBORDER);
  int side = GetSystemMetrics(SM_CXBORDER);
  // The outer rectangle grows by what the caption and borders take, so the contents stay in place.
  // With a caption of 23 and borders of 1, a window at top 100 moves to 76, and each other side
  // moves out by 1. Switching off does the reverse.
  if (on) {
    style |= WS_CAPTION;
    r.top -= caption + border;
    r.left -= side;
    r.right += side;
    r.bottom += border;
  } else {
    // Clears the caption bits, and the minimized and maximized bits with them.
    style &= static_cast<LONG>(0xDE3FFFFF);
    r.top += caption + border;
    r.left += side;
    r.right -= side;
    r.bottom -= border;
  }
  SetWindowLongW(hwnd, GWL_STYLE, style);
  // Windows applies a changed frame style only with SWP_FRAMECHANGED.
  SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOSENDCHANGING | SWP_NOACTIVATE);
  if (update) UpdateStates(true);
}

// Moves the window between the bands only when the state differs, but updates the command states
// whenever update is set.
void CFrame::ApplyTopMost(bool on, bool update) {
  if (!hwnd) return;
  bool is = (GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  if (is != on)
    SetWindowPos(hwnd, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  if (update) UpdateStates(true);
}

// The client's window fills the area below the ribbon; it arranges its own panes.
void CFrame::OnSize(WPARAM *, LPARAM *) {
  if (HWND area = client.Window()) {
    RECT r;
    GetClientArea(&r);
    SetWindowPos(area, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  SetResult(0);
}

void CFrame::OnEraseBackground(WPARAM *, LPARAM *) {
  // The client's window covers the area, so reporting the background as erased avoids flicker.
  // Before it exists, Windows paints as usual.
  if (client.Window())
    SetResult(1);
  else
    DefaultProcessing();
}

// The smallest frame is the client's smallest size plus what surrounds it: borders, caption and
// ribbon. If the client needs 400 by 300, and the window is 816 by 639 around an area of 800 by
// 580, the minimum is 416 by 359.
void CFrame::OnGetMinMaxInfo(WPARAM *, LPARAM *lParam) {
  DefaultProcessing();
  auto *info = reinterpret_cast<MINMAXINFO *>(*lParam);
  HWND area = client.Window();
  if (!info || !area) return;
  MINMAXINFO inner{};
  inner.ptMaxTrackSize = POINT{0x7FFF, 0x7FFF};
  inner.ptMaxSize = POINT{0x7FFF, 0x7FFF};
  SendMessageW(area, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&inner));
  RECT window, clientArea;
  GetWindowRect(hwnd, &window);
  GetClientArea(&clientArea);
  info->ptMinTrackSize.x =
      inner.ptMinTrackSize.x + (window.right - window.left) - (clientArea.right - clientArea.left);
  info->ptMinTrackSize.y =
      inner.ptMinTrackSize.y + (window.bottom - window.top) - (clientArea.bottom - clientArea.top);
}

// Brings the items up to date just before the menu is shown.
void CFrame::OnInitMenuPopup(WPARAM *wParam, LPARAM *) {
  UpdateMenuCmdUI(hwnd, reinterpret_cast<HMENU>(*wParam), nullptr);
  SetResult(0);
}

void CFrame::OnContextMenu(WPARAM *, LPARAM *lParam) {
  // The coordinates are signed: on a monitor left of or above the main one they are negative, and
  // without the cast to short they would become large positive numbers.
  POINT point{static_cast<short>(LOWORD(*lParam)), static_cast<short>(HIWORD(*lParam))};
  HWND area = client.Window();
  if (!area) return;
  POINT inside = point;
  ScreenToClient(area, &inside);
  HWND child = ChildWindowFromPoint(area, inside);
  if (!child || child == area) return;
  int id = GetDlgCtrlID(child);
  // Only the toolbar and the checks bar have this menu.
  if (id != PANE_TOOLBAR && id != PANE_CHECKSBAR) return;
  HMENU popups = FrontTexts().LoadMenu(IDM_FRAMEPOPUPS);
  if (!popups) return;
  if (HMENU menu = SubMenuAt(popups, 0)) {
    UpdateMenuCmdUI(hwnd, menu, nullptr);
    BuildLevelMnemonics(menu);
    if (accelFirst) AddAccelTextsToMenu(accelFirst, menu, TRUE, KeyNameCallback);
    TrackPopupMenu(menu, TPM_NONOTIFY, point.x, point.y, 0, hwnd, nullptr);
  }
  // Destroys the submenu shown above as well, so it is freed only after tracking has ended.
  DestroyMenu(popups);
}

// The system's own commands start at 0xF000, such as SC_CLOSE at 0xF060, and go to Windows. Lower
// ids are the items OnCreate joined into the system menu and run like ordinary menu commands.
void CFrame::OnSysCommand(WPARAM *wParam, LPARAM *lParam) {
  UINT id = LOWORD(*wParam);
  if (id >= 0xF000) {
    DefaultProcessing();
    return;
  }
  WPARAM command = MAKEWPARAM(id, 0);
  LPARAM none = 0;
  OnCommand(&command, &none);
  (void)lParam;
}

void CFrame::OnEndSession(WPARAM *wParam, LPARAM *) {
  // When the session really ends, a startup link is left behind; OnCreate removes it on the next
  // start. A cancelled shutdown comes with wParam 0 and leaves none.
  if (*wParam) CStartupLink(ProgramPath().c_str(), nullptr).Create(hwnd, nullptr);
  SetResult(0);
}

void CFrame::OnRelayout(WPARAM *, LPARAM *) { client.Relayout(); }

// Handles the registered instance message by restoring a minimized window and bringing it to the
// front.
void CFrame::OnComeForward(WPARAM *, LPARAM *) {
  if (!hwnd) return;
  if (IsIconic(hwnd)) ShowWindow(hwnd, SW_RESTORE);
  SetForegroundWindow(hwnd);
  HWND front = GetForegroundWindow();
  if (front && front != hwnd && GetWindowThreadProcessId(front, nullptr) != GetCurrentThreadId()) {
    // Another thread's window is in front: up through the top-most band and back.
    DWORD other = GetWindowThreadProcessId(front, nullptr);
    // Windows lets a thread take the foreground more readily while it shares the input state of
    // the thread that has it. The two must be parted again below, or their input would stay tied
    // together.
    AttachThreadInput(GetCurrentThreadId(), other, TRUE);
    bool topmost = (GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    // A window that is top-most by the user's choice skips this, since the second call would take
    // that state away.
    if (!topmost) {
      SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
      SetWindowPos(hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    SetForegroundWindow(hwnd);
    AttachThreadInput(GetCurrentThreadId(), other, FALSE);
  }
  SetResult(0);
}

void CFrame::OnSettingChange(WPARAM *, LPARAM *) {
  if (drawFrame) drawFrame->Initialize();
  DefaultProcessing();
}

void CFrame::OnObjectInfo(WPARAM *wParam, LPARAM *lParam) {
  // The answer refuses a query from another process itself.
  SetResult(WritePersistID(persist, hwnd, wParam, lParam));
}

void CFrame::OnClose(WPARAM *, LPARAM *) {
  // Both answers must be S_OK to close. IsBusy is asked only after QueryClose has agreed, and any
  // other answer keeps the window open.
  if (core && (core->QueryClose() != S_OK || core->IsBusy() != S_OK)) {
    SetResult(0);
    return;
  }
  // Has to happen before the window is destroyed, because the flags are read from its styles and
  // panes, and OnDestroy releases the client.
  SaveState();
  DestroyWindow(hwnd);
  SetResult(0);
}

// Stores the bar flags, the layout and the ribbon state; the window's place is stored in
// OnDestroy. Numbers are written lowest byte first, as the read functions above expect.
void CFrame::SaveState() {
  if (!profile) return;
  DWORD show = CurrentShowFlags();
  ULONG size = 4;
  BYTE bytes[4] = {static_cast<BYTE>(show), static_cast<BYTE>(show >> 8), static_cast<BYTE>(show >> 16),
                   static_cast<BYTE>(show >> 24)};
  profile->SetBinary(u"frame", u"show", bytes, &size);
  // Layout 0 means none is set and is stored as 1.
  DWORD layout = static_cast<DWORD>(client.Layout() ? client.Layout() : 1);
  BYTE layoutBytes[4] = {static_cast<BYTE>(layout), static_cast<BYTE>(layout >> 8), static_cast<BYTE>(layout >> 16),
                         static_cast<BYTE>(layout >> 24)};
  // The size is passed by pointer and may have been changed by the call before, so it is set
  // again.
  size = 4;
  profile->SetBinary(u"frame", u"layout", layoutBytes, &size);
  SaveRibbonState();
}

void CFrame::OnDestroy(WPARAM *, LPARAM *) {
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  if (profile && GetWindowPlacement(hwnd, &wp)) {
    UINT shown = wp.showCmd;
    if (shown != SW_HIDE && shown != SW_SHOWMAXIMIZED && shown != SW_MINIMIZE && shown != SW_SHOWMINNOACTIVE &&
        shown != SW_FORCEMINIMIZE) {
      // This is the place of the window in its normal state, whatever its state is now.
      const RECT &r = wp.rcNormalPosition;
      LONG v[4] = {r.left, r.top, r.right, r.bottom};
      BYTE bytes[16];
      // Each number goes out lowest byte first. The cast to DWORD keeps negative values right: -8
      // becomes F8 FF FF FF.
      for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<BYTE>(static_cast<DWORD>(v[i]) >> (8 * b));
      ULONG size = 16;
      profile->SetBinary(u"frame", u"wpos", bytes, &size);
    }
  }
  DestroyRibbon();
  DropRibbonApp();
  // Must come while the window handle is still valid; it also makes OLE give up its reference to
  // the drop target.
  RevokeDragDrop(hwnd);
  // The arrangement is saved before the client that holds the panes is released.
  SaveArrangement(nullptr);
  client.Release();
  // Ends the loop in Run, with 0 as the program's exit status.
  PostQuitMessage(0);
  SetResult(0);
}

// ---- drag and drop ----

HWND CFrame::FindDragWindow(POINTL &point) {
  dragWindow = nullptr;
  if (!hwnd) return nullptr;
  POINT at{point.x, point.y};
  ScreenToClient(hwnd, &at);
  dragWindow = ChildWindowFromPoint(hwnd, at);
  if (dragWindow) {
    POINT inside{point.x, point.y};
    ScreenToClient(dragWindow, &inside);
    point = POINTL{inside.x, inside.y};
  }
  return dragWindow;
}

// Asks the core afresh for each call, so no pointer to it is kept. The caller must release the
// result, which is null when the core takes no drops.
IDropTarget *CFrame::CoreDropTarget() {
  IDropTarget *target = nullptr;
  if (!core || FAILED(core->QueryInterface(IID_IDropTarget, reinterpret_cast<void **>(&target)))) return nullptr;
  return target;
}

// Only a pointer outside the client area reaches the core's target. Refusal is reported as no
// effect with S_OK, not as an error.
HRESULT CFrame::DragEnter(IDataObject *data, DWORD keys, POINTL point, DWORD *effect) {
  if (!data || !effect) return E_POINTER;
  if (FindDragWindow(point)) {
    // Over the client area and its panes nothing is dropped yet.
    *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  IDropTarget *target = CoreDropTarget();
  if (!target) {
    *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  HRESULT hr = target->DragEnter(data, keys, point, effect);
  target->Release();
  return hr;
}

HRESULT CFrame::DragOver(DWORD keys, POINTL point, DWORD *effect) {
  if (!effect) return E_POINTER;
  if (FindDragWindow(point)) {
    *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  IDropTarget *target = CoreDropTarget();
  if (!target) {
    *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  HRESULT hr = target->DragOver(keys, point, effect);
  target->Release();
  return hr;
}

HRESULT CFrame::DragLeave() {
  HWND was = dragWindow;
  dragWindow = nullptr;
  // The last window was one of the frame's own, where the core was not asked, so it has nothing to
  // leave.
  if (was) return 0;
  IDropTarget *target = CoreDropTarget();
  if (!target) return S_OK;
  HRESULT hr = target->DragLeave();
  target->Release();
  return hr;
}

HRESULT CFrame::Drop(IDataObject *data, DWORD keys, POINTL point, DWORD *effect) {
  if (!data || !effect) return E_POINTER;
  HRESULT hr = S_OK;
  if (FindDragWindow(point)) {
    *effect = DROPEFFECT_NONE;
  } else if (IDropTarget *target = CoreDropTarget()) {
    hr = target->Drop(data, keys, point, effect);
    target->Release();
    // A drop may have changed what the commands can do.
    UpdateStates(true);
  } else {
    *effect = DROPEFFECT_NONE;
  }
  DragLeave();
  return hr;
}
