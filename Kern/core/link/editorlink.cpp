// The link to the bilingual editor: its automation object made on first need, shown in a
// window of its own or docked as a tab of the main window, and closed before anything
// replaces the documents it works on.
#include <interfaces/frame.h>
#include <interfaces/profile.h>
#include <win32/dialog.h>
#include <win32/message.h>
#include <win32/oleinplace.h>
#include <win32/user.h>
#include "application.h"
#include "automation/comcreator.h"
#include "automation/dispcall.h"
#include "coretexts.h"
#include "errlist/errlist.h"
#include "format/printparam.h"
#include "objects/node.h"
#include "objects/unk.h"
#include "trace/logwrite.h"
#include "windows/waitcursor.h"
#include "objects/ask.h"

namespace {
constexpr UINT kTabView = 228;
constexpr UINT kEditorTab = 24;
constexpr UINT kEditorTabText = 1647;
constexpr UINT kErrorCaption = 1322;

// Support codes of the log: each names one failure of the editor link.
constexpr const WCHAR *kNoEditorObject = u"ED93E595143A99BD78BAB770B08AD538";
constexpr const WCHAR *kNoTabView = u"A2801610960870BC5B9FFC5B5AF4F91B";
constexpr const WCHAR *kNoViewHost = u"88D9604BD4B1C7A1A2993285E8636CE3";
constexpr const WCHAR *kNoDockedEditor = u"8AB3C22812BAD184F89430D4F4BF9AB0";

// The editor creator's release hook: the editor ends its work before it is let go.
void QuitEditor(IUnknown *object) {
  // The method is looked up by name at run time; an object without Quit is passed over silently.
  // CloseEditor also calls this directly.
  CDispCall quit;
  quit.ConstructFromUnknown(object, u"Quit");
  if (quit.IsValid()) quit.Call();
}

// The tab view of the main window: view 228 of the host's IViewHost, as ITabControl.
struct TabView {
  // The values follow the steps of the constructor, so found tells how far the search came and
  // callers can log the step that failed.
  enum Found { kNoViewHost, kNoView, kNoTabs, kTabs };

  explicit TabView(IUnknown *connector) {
    IHostDepends *host = Ask<IHostDepends>(connector, IID_IHostDepends);
    IViewHost *views = nullptr;
    if (host) host->QueryHostInterface(IID_IViewHost, reinterpret_cast<void **>(&views));
    if (host) host->Release();
    if (!views) return;
    found = kNoView;
    IUnknown *view = nullptr;
    if (FAILED(views->GetView(kTabView, &view))) view = nullptr;
    views->Release();
    if (!view) return;
    found = kNoTabs;
    tabs = Ask<ITabControl>(view, IID_ITabControl);
    view->Release();
    if (tabs) found = kTabs;
  }
  // tabs is an owned reference; a copy would release it a second time.
  TabView(const TabView &) = delete;
  TabView &operator=(const TabView &) = delete;
  ~TabView() {
    if (tabs) tabs->Release();
  }

  Found found = kNoViewHost;
  ITabControl *tabs = nullptr;
};

// The editor's window object ("AppWindow"), with a reference; null when it has none.
IDispatch *AppWindow(IDispatch *editor) {
  CDispProperty property(editor, u"AppWindow");
  // The property object ends with this function, so the window gets a reference of its own, which
  // the caller must release.
  IDispatch *window = property.IsBound() ? property.GetDispatch() : nullptr;
  if (window) window->AddRef();
  return window;
}

// A window handle read from a number of any integer width.
HWND AsWindow(const VARIANT &value) {
  LONGLONG n = 0;
  switch (value.vt) {
    // The 64-bit types are read directly, because converting them to VT_I4 fails for values beyond
    // 32 bits. A value that cannot be converted leaves 0, a null handle.
    case VT_I8: n = value.llVal; break;
    case VT_UI8: n = static_cast<LONGLONG>(value.ullVal); break;
    default: {
      VARIANT number;
      VariantInit(&number);
      if (SUCCEEDED(VariantChangeType(&number, const_cast<VARIANT *>(&value), 0, VT_I4))) n = number.lVal;
      VariantClear(&number);
    }
  }
  return reinterpret_cast<HWND>(static_cast<INT_PTR>(n));
}

// "Create"(0) of the editor's window object: the window, or null with the failure in hr.
HWND CreateEditorWindow(IDispatch *editor, HRESULT *hr) {
  IDispatch *window = AppWindow(editor);
  CDispCall create(window, u"Create");
  if (window) window->Release();
  if (!create.IsValid()) return *hr = DISP_E_MEMBERNOTFOUND, nullptr;
  create.AddInt(0);
  *hr = create.CallGet();
  if (FAILED(*hr)) return nullptr;
  // A call that succeeded without giving a live window returns null with a success code in hr, so
  // callers must check the window as well as hr.
  HWND handle = AsWindow(create.Result());
  return handle && IsWindow(handle) ? handle : nullptr;
}
}  // namespace

void iApplication::LogEditorFailure(const WCHAR *code) {
  LogWriteError(logObject, CoreTexts().GetString(IDS_LOG_ERROR), code, CPrintParam());
}

bool iApplication::MakeEditor() {
  if (editor) return true;
  // The creator is made once and kept, since it carries the release hook. A failed creation leaves
  // editor null, so the next call tries again.
  if (!editorCreator) editorCreator = std::make_unique<CComCreator>(&QuitEditor, CLSCTX_INPROC_SERVER, COINIT_MULTITHREADED);
  if (FAILED(editorCreator->Create(CLSID_QVEditor, IID_IDispatch, reinterpret_cast<void **>(&editor))) || !editor) {
    editor = nullptr;
    LogEditorFailure(kNoEditorObject);
    return false;
  }
  return true;
}

void iApplication::ShutDownEditor() {
  // The frame is told first, while the editor is still held; this object's own reference goes next
  // and the creator last.
  AttachEditorWindow(false);
  ReleaseInterface(editor);
  editorCreator.reset();  // its hook lets a still held editor quit
}

int iApplication::EditorPlacement() {
  IProfileW *profile = NewProfile();
  DWORD placement = 0;
  // Only S_OK counts: a missing profile, a failure or another success code gives placement 0.
  if (!profile || profile->GetValue(QVPROF_ENUMEDITOR, &placement, 4) != S_OK) placement = 0;
  if (profile) profile->Release();
  return static_cast<int>(placement);
}

int iApplication::GiveEditorHost(IUnknown *object) {
  if (IHostDepends *dependent = Ask<IHostDepends>(object, IID_IHostDepends)) {
    dependent->SetHost(connector);
    dependent->Release();
  }
  return 1;
}

int iApplication::CanEditorOpen(const WCHAR *path) {
  if (!MakeEditor()) return 0;
  GiveEditorHost(editor);
  CDispCall canOpen(editor, u"CanOpen");
  if (!canOpen.IsValid()) return 0;
  canOpen.AddString(path ? path : u"");
  INT answer = 0;
  return SUCCEEDED(canOpen.CallInt(&answer)) ? answer : 0;
}

int iApplication::ShowEditorDocked() {
  TabView view(connector);
  if (view.found == TabView::kNoViewHost) LogEditorFailure(kNoViewHost);
  else if (view.found == TabView::kNoView) LogEditorFailure(kNoTabView);
  if (view.tabs) {
    TAB_ITEM item{};
    item.mask = TABITEM_POSITION | TABITEM_ID | TABITEM_STATE | TABITEM_TEXT;
    item.position = 1;
    item.id = kEditorTab;
    item.state = 0;
    item.text = CoreTexts().GetString(kEditorTabText);
    // The tab is set before the editor is made, so the page is there when SetView puts the window
    // on it, and it is not taken back when no editor can be made.
    view.tabs->SetTab(&item);
    if (MakeEditor()) {
      IDispatch *window = AppWindow(editor);
      GiveEditorHost(editor);
      if (view.tabs->SetView(kEditorTab, window) == S_OK) {
        view.tabs->SelectTab(kEditorTab);
        editorDocked = true;
      }
      if (window) window->Release();
    } else {
      LogEditorFailure(kNoDockedEditor);
    }
  }
  // This tells only that an editor object exists; whether the tab took its window is in
  // editorDocked, which ReopenDockedEditor checks.
  return editor ? 1 : 0;
}

int iApplication::IsEditorWindowOpen() {
  if (!editor) return 0;
  // The editor object can be held without a window, so the handle is read afresh on each call and
  // tested with IsWindow.
  IDispatch *window = AppWindow(editor);
  CDispCall handle(window, u"hwnd");
  if (window) window->Release();
  if (!handle.IsValid() || FAILED(handle.CallGet())) return 0;
  HWND hwnd = AsWindow(handle.Result());
  return hwnd && IsWindow(hwnd) ? 1 : 0;
}

int iApplication::ShowEditorWindow() {
  if (!MakeEditor()) return 0;
  auto wait = WaitIndicator();
  if (IsEditorWindowOpen()) return 1;
  GiveEditorHost(editor);
  HRESULT hr = S_OK;
  HWND window = CreateEditorWindow(editor, &hr);
  if (FAILED(hr)) {
    CloseEditor();
    WCHAR text[256];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(hr), 0, text, 256, nullptr);
    // The wait indicator ends before the message box, which stays up until the user answers it.
    wait.reset();
    if (n && !noUI) MessageBoxW(MainWindow(), text, CoreTexts().GetString(kErrorCaption), MB_OK | MB_ICONERROR);
    return 0;
  }
  // Creation reported success but gave no live window: there is no error code to show, so the
  // editor is closed without a message.
  if (!window) {
    CloseEditor();
    return 0;
  }
  ShowWindow(window, SW_SHOW);
  AttachEditorWindow(true);
  return 1;
}

void iApplication::AttachEditorWindow(bool attach) {
  // The frame hands its keys and commands to the window of the open editor.
  if (attach == editorWindowAttached) return;
  IDispatch *object = attach && editor ? AppWindow(editor) : nullptr;
  // Without a window object the flag stays false, so a later call can still attach. The flag also
  // keeps Notify from sending the same state twice in a row.
  if (attach && !object) return;
  Notify(attach ? 2 : 3, object);
  if (object) object->Release();
  editorWindowAttached = attach;
}

HRESULT iApplication::ToggleEditorWindow(bool open) {
  // Works only on an editor already made and does not create one; a window that fails to open
  // still gives S_OK.
  if (!editor) return E_FAIL;
  auto wait = WaitIndicator();
  if (open) {
    GiveEditorHost(editor);
    HRESULT hr = S_OK;
    HWND window = CreateEditorWindow(editor, &hr);
    if (window) {
      ShowWindow(window, SW_SHOW);
      AttachEditorWindow(true);
    } else {
      CloseEditor();
    }
  } else {
    CloseEditor();
  }
  return S_OK;
}

int iApplication::EnsureEditor(int placement) {
  if (placement != 1) return 0;
  return MakeEditor() ? 1 : 0;
}

int iApplication::CloseEditor() {
  if (!editor) return 1;
  // The save question comes first because the user may cancel it: nothing has been taken apart by
  // then, and the answer 0 says the editor is still open. An editor without IOleObject, or one
  // that answers E_NOTIMPL, counts as agreeing.
  if (IOleObject *ole = Ask<IOleObject>(editor, IID_IOleObject)) {
    HRESULT hr = ole->Close(OLECLOSE_PROMPTSAVE);
    ole->Release();
    // The editor keeps its documents open (the user cancelled its save question).
    if (FAILED(hr) && hr != E_NOTIMPL) return 0;
  }
  if (IHostDepends *dependent = Ask<IHostDepends>(editor, IID_IHostDepends)) {
    dependent->SetHost(nullptr);
    dependent->Release();
  }
  {
    TabView view(connector);
    if (view.found == TabView::kNoView) LogEditorFailure(kNoTabView);
    if (view.tabs) view.tabs->RemoveTab(kEditorTab);
  }
  AttachEditorWindow(false);
  // Quit follows once the host, the tab and the frame have let go. The editor pointer stays set;
  // ShutDownEditor releases it.
  QuitEditor(editor);
  editorDocked = false;
  return 1;
}

void iApplication::RememberDockedEditor() {
  reopenEditor = false;
  if (!editor || !editorDocked) return;
  reopenEditor = true;
  reopenFile.clear();
  reopenSegment = -1;
  const iErrorList *list = ErrorListOf(errorList);
  // Path and segment are kept instead of the entry index, because ReopenDockedEditor searches the
  // list again and an index may by then mean another finding. Without an opened entry the segment
  // stays -1 and only the tab is reopened.
  const ERROR_ITEM *e = list && list->OpenedEntry() >= 0 ? list->Entry(static_cast<ULONG>(list->OpenedEntry())) : nullptr;
  if (e && e->sourceFile) {
    reopenFile = e->sourceFile;
    reopenSegment = e->segment;
  }
}

void iApplication::ReopenDockedEditor() {
  if (!reopenEditor) return;
  // Cleared first, so one RememberDockedEditor leads to one reopening at most.
  reopenEditor = false;
  iErrorList *list = ErrorListOf(errorList);
  if (list && reopenSegment >= 0)
    for (ULONG k = 0; const ERROR_ITEM *e = list->Entry(k); ++k)
      if (e->segment == reopenSegment && e->sourceFile && reopenFile == e->sourceFile) {
        list->OpenFinding(static_cast<LONG>(k));
        if (editorDocked) return;
        break;
      }
  // No finding left there (or it opens elsewhere): the tab page as it was opened.
  if (!editorDocked) ShowEditorDocked();
}

HRESULT iApplication::EditorService(REFIID riid, void **ppv) {
  if (!editor) return E_NOINTERFACE;
  // The editor itself is asked first, then the host behind its IHostDepends, whose result is
  // passed on unchanged.
  if (SUCCEEDED(editor->QueryInterface(riid, ppv))) return S_OK;
  IHostDepends *dependent = Ask<IHostDepends>(editor, IID_IHostDepends);
  if (!dependent) return E_NOINTERFACE;
  HRESULT hr = dependent->QueryHostInterface(riid, ppv);
  dependent->Release();
  return hr;
}
