// The editor's application object, its window object and the frame window.
#include "mainwnd/mainwnd.h"

#include <algorithm>

#include <win32/dialog.h>
#include <win32/oleinplace.h>
#include <win32/win32.h>
#include "bars/statusbar.h"
#include "document/document.h"
#include "document/segfilter.h"
#include "grid/editview.h"
#include "helpers.h"
#include "mainwnd/searchpanes.h"
#include "interfaces/comments.h"
#include "interfaces/componentname.h"
#include "interfaces/objectcaps.h"
#include "objects/factory.h"
#include "objects/alloc.h"
#include "objects/guarded.h"
#include "scriptapp.h"
#include "texts.h"
#include "windows/wnd.h"
#include "objects/ask.h"

#ifndef OLE_E_PROMPTSAVECANCELLED
// The value has its top bit set, so FAILED is true for it. CEditorApp::Close relies on that: a
// cancelled save question makes it return before the frame and the documents are let go.
#define OLE_E_PROMPTSAVECANCELLED static_cast<HRESULT>(0x8004000CL)
#endif

namespace {
// Pixel sizes that FitPanes uses to divide the frame's client area. The status bar's height is
// fixed, while the other two are upper limits that shrink in a small frame.
constexpr UINT kStatusHeight = 22;
constexpr LONG kCommentPaneWidth = 300;
constexpr LONG kErrorPanesHeight = 140;
// HandleCommand recognises the command by the window's constant, while the grid has its own. If
// the two numbers drifted apart, the command would miss the window's branch and be handed to the
// grid, so the build stops instead.
static_assert(kCmdShowComments == iEditView::kShowCommentsCommand);

// Data of event 119: what to select (bit 0 the row), the row, the column, two positions.
struct SELECT_REQUEST {
  // The structure travels through Broadcast as a bare void pointer, so the order and width of its
  // fields are a contract with whoever reads event 119. Both senders here set only bit 0 and leave
  // the column and the positions at 0: row 12 goes out as {1, 12, 0, 0, 0}.
  uint32_t flags;
  int32_t row;
  int32_t column;
  int32_t start;
  int32_t end;
};
}  // namespace

// ---- the frame window ----

class CEditorFrame final : public bWnd {
 public:
  // The map is static and starts empty, and GetMessageMap hands it out as it is. Linking it to its
  // entries in the constructor has it ready before Create can bring the first message.
  explicit CEditorFrame(CEditorWindow *owner) : owner(owner) { LinkMessageMap(map_, entries_); }
  const MessageMap *GetMessageMap() override { return &map_; }

  void OnSize(WPARAM *, LPARAM *) { owner->FitPanes(); }
  // Any answer but S_OK (the user cancelled, or the save failed) leaves the window and the edits
  // untouched. Otherwise the window goes first and the documents after it, so no pane window is
  // open while the document is replaced.
  void OnClose(WPARAM *, LPARAM *) {
    if (owner->PrepareClose(OLECLOSE_PROMPTSAVE) != S_OK) return;
    owner->CloseFrame();
    owner->CloseDocuments();
  }
  void OnKeyDown(WPARAM *wParam, LPARAM *lParam) {
    // TranslateKey reads only the message number and the virtual key, so the time and the mouse
    // position can stay zero. Result 0 means that the key was used and 1 that it was not.
    MSG message{hwnd, WM_KEYDOWN, *wParam, *lParam, 0, {}};
    SetResult(owner->TranslateKey(message) == S_OK ? 0 : 1);
  }
  // The low word of wParam is the command id; the high word tells menu, accelerator or control
  // notification and must not take part in the comparison. The null state means "carry it out",
  // not "tell its state".
  void OnCommandId(WPARAM *wParam, LPARAM *) { owner->HandleCommand(LOWORD(*wParam), nullptr); }
  void OnSetFocus(WPARAM *, LPARAM *) { owner->FocusGrid(); }

  CStatusBar status;

 private:
  CEditorWindow *owner;
  static MessageMap map_;
  static MessageMapEntry entries_[5];
};

MessageMap CEditorFrame::map_{};
MessageMapEntry CEditorFrame::entries_[5] = {
    MapEntry(WM_SIZE, &CEditorFrame::OnSize),
    MapEntry(WM_CLOSE, &CEditorFrame::OnClose),
    MapEntry(WM_KEYDOWN, &CEditorFrame::OnKeyDown),
    MapEntry(WM_COMMAND, &CEditorFrame::OnCommandId),
    MapEntry(WM_SETFOCUS, &CEditorFrame::OnSetFocus),
};

// ---- the window object ----

DISP_METHOD_ROW CEditorWindow::methods_[1] = {{u"Create", DispHandler(&CEditorWindow::CreateMember)}};
DISP_PROPERTY_ROW CEditorWindow::properties_[1] = {{u"hwnd", nullptr, DispHandler(&CEditorWindow::GetHwndMember)}};

// The filter gets the window as its host at once, but the document gets one only when SetHost
// brings the core. The error panes' callback captures this window, which is why Shutdown lets go
// of the panes before the window is gone.
CEditorWindow::CEditorWindow() : bTableDispatch(methods_, 1, properties_, 1) {
  undo = new iUndo;
  undo->SetTarget(static_cast<IEditorBroadcast *>(this));
  CreateSegmentFilter(&filter);
  if (filter) filter->SetHost(HostObject());
  CreateDocument(&document);
  errorPanes = new CSegmentErrorPanes([this](int row, int number) { ShowRowFinding(row, number); });
}

// CloseFrame destroys only the window and leaves the CEditorFrame object alive, because it can be
// called from that object's own OnClose. The object is deleted here, or by CreateFrame before it
// makes the next one.
CEditorWindow::~CEditorWindow() {
  Shutdown();
  delete frame;
}

// This may run twice: CEditorApp's destructor calls it, and this class's destructor calls it
// again. Each pointer is therefore checked before use and left null afterwards. Parts that know
// the window (document, filter, undo) are told to forget it before their release, since another
// holder could keep them alive longer than the window.
void CEditorWindow::Shutdown() {
  CloseFrame();
  // The search bar's groups leave the filter while the window still tells its panes.
  if (searchBar) searchBar->Leave();
  // The slots drop their references first; the three releases below then give back the window's
  // own references, kept since MakeSearchPanes created the objects.
  panes.Clear();
  if (filterPane) filterPane->Release();
  if (replaceBar) replaceBar->Release();
  if (searchBar) searchBar->Release();
  filterPane = nullptr;
  replaceBar = nullptr;
  searchBar = nullptr;
  if (commentPage) {
    commentPage->Release();
    commentPage = nullptr;
  }
  if (errorPanes) {
    errorPanes->Release();
    errorPanes = nullptr;
  }
  if (commentPane) {
    // The pane (and through it the comments object) holds the window as its host.
    if (IHostDepends *dependent = Ask<IHostDepends>(commentPane, IID_IHostDepends)) {
      dependent->SetHost(nullptr);
      dependent->Release();
    }
    commentPane->Release();
    commentPane = nullptr;
  }
  if (comments) {
    // Not emptied: the core's object keeps the program's comments until its project is
    // saved, and the editor's own goes with its last reference.
    comments->Release();
    comments = nullptr;
    ownComments = false;
  }
  if (document) {
    document->SetHost(nullptr);
    document->Release();
    document = nullptr;
  }
  if (filter) {
    filter->SetHost(nullptr);
    filter->Release();
    filter = nullptr;
  }
  if (undo) {
    undo->SetTarget(nullptr);
    undo->Clear();
    undo->Release();
    undo = nullptr;
  }
  if (host) host->Release();
  host = nullptr;
  if (hostWindow) hostWindow->Release();
  hostWindow = nullptr;
}

HRESULT CEditorWindow::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  // The caller's reference is counted here, after the dispatch part has filled the pointer. The
  // comma expression only joins that AddRef with the return value.
  if (QueryDispatchInterface(riid, ppv) == S_OK) return AddRef(), S_OK;
  void *face = nullptr;
  // Each interface is a separate base class with its own address inside the object, so the cast to
  // the exact base must happen before the pointer becomes a void pointer. IUnknown is answered
  // through bUnk every time, which gives callers one address to compare when they ask whether two
  // pointers are the same object.
  if (IsEqualGuid(riid, IID_IHostDepends)) face = static_cast<IHostDepends *>(this);
  else if (IsEqualGuid(riid, IID_IOleObject)) face = static_cast<IOleObject *>(this);
  else if (IsEqualGuid(riid, IID_IWindow)) face = static_cast<IWindow *>(this);
  else if (IsEqualGuid(riid, IID_IEditorBroadcast)) face = static_cast<IEditorBroadcast *>(this);
  else if (IsEqualGuid(riid, IID_IEditOptions)) face = static_cast<IEditOptions *>(this);
  else if (IsEqualGuid(riid, IID_IEditFocus)) face = static_cast<IEditFocus *>(this);
  else if (IsEqualGuid(riid, IID_IBilingualMarkupSite)) face = static_cast<IBilingualMarkupSite *>(this);
  else if (IsEqualGuid(riid, IID_IFrameHostWindow)) face = static_cast<IFrameHostWindow *>(this);
  else if (IsEqualGuid(riid, IID_IFrameStatus)) face = static_cast<IFrameStatus *>(this);
  else if (IsEqualGuid(riid, IID_IFrameClient)) face = static_cast<IFrameClient *>(this);
  else if (IsEqualGuid(riid, IID_ICommandStateHandler2)) face = static_cast<ICommandStateHandler2 *>(this);
  else if (IsEqualGuid(riid, IID_ICommentSelection)) face = static_cast<ICommentSelection *>(this);
  else if (IsEqualGuid(riid, IID_IUnknown)) face = static_cast<bUnk *>(this);
  if (!face) return E_NOINTERFACE;
  *ppv = face;
  AddRef();
  return S_OK;
}

// The handle is given as a 64-bit integer so that it fits whole. Without an open frame the value
// is 0 and the call still succeeds; a caller that wants no result gets S_OK as well.
HRESULT CEditorWindow::GetHwndMember(DISPPARAMS *, VARIANT *result) {
  if (!result) return S_OK;
  VariantInit(result);
  result->vt = VT_I8;
  result->llVal = static_cast<LONGLONG>(reinterpret_cast<INT_PTR>(Frame()));
  return S_OK;
}

HRESULT CEditorWindow::InvokeUnknownMethod(DISPID id, DISPPARAMS *params, VARIANT *result) {
  // The id equal to the method count is answered as a read of hwnd, so the handle can also be
  // reached by a call with that number. Other ids go to the base class.
  if (id == static_cast<DISPID>(MethodCount())) return GetHwndMember(params, result);
  return bTableDispatch::InvokeUnknownMethod(id, params, result);
}

HRESULT CEditorWindow::CreateMember(DISPPARAMS *, VARIANT *result) {
  // Without a parent the frame becomes a top-level window. An open frame is returned as it is, so
  // calling Create again gives the same handle and no second window.
  HWND window = CreateFrame(nullptr);
  if (!window) return E_FAIL;
  if (result) {
    VariantInit(result);
    result->vt = VT_I8;
    result->llVal = static_cast<LONGLONG>(reinterpret_cast<INT_PTR>(window));
  }
  return S_OK;
}

// The new host is referenced before the old one is released, so a host kept alive only through the
// old one survives the exchange. The document is given the window's host object and not the core
// itself: its requests then pass QueryHostInterface, where the window's own undo, filter and panes
// are found before the core's services.
HRESULT CEditorWindow::SetHost(IUnknown *given) {
  if (given == host) return S_OK;
  if (given) given->AddRef();
  if (host) host->Release();
  host = given;
  if (document) document->SetHost(given ? HostObject() : nullptr);
  return S_OK;
}

// The service lookup for the window's parts: its own objects are tried first and the core last. A
// missing undo or filter ends the search with E_NOINTERFACE, whereas a missing document, missing
// error panes or a failed comments request fall through to CoreService.
HRESULT CEditorWindow::QueryHostInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  return Guarded([&]() -> HRESULT {
    if (IsEqualGuid(riid, IID_IUndo)) {
      if (!undo) return E_NOINTERFACE;
      return undo->QueryInterface(riid, ppv);
    }
    if (IsEqualGuid(riid, IID_ISegmentFilter)) {
      if (!filter) return E_NOINTERFACE;
      return filter->QueryInterface(riid, ppv);
    }
    if (IsEqualGuid(riid, IID_IEditDocument) && document) return document->QueryInterface(riid, ppv);
    if (IsEqualGuid(riid, IID_IComponentName)) return QueryComponentName(reinterpret_cast<IComponentName **>(ppv));
    if ((IsEqualGuid(riid, IID_ISegmentErrorPane) || IsEqualGuid(riid, IID_ISegmentErrorText)) && errorPanes)
      return errorPanes->QueryInterface(riid, ppv);
    if ((IsEqualGuid(riid, IID_ICommentFiles) || IsEqualGuid(riid, IID_ICommentArray)) &&
        QueryComments(riid, ppv) == S_OK)
      return S_OK;
    // Only the interfaces named here are offered by the window itself as services. A request for
    // another one that it also implements, such as IOleObject, goes on to the core, so a part
    // asking for the host's object does not get the editor window by mistake.
    if (IsEqualGuid(riid, IID_IEditorBroadcast) || IsEqualGuid(riid, IID_IEditOptions) ||
        IsEqualGuid(riid, IID_IEditFocus) || IsEqualGuid(riid, IID_IFrameStatus) ||
        IsEqualGuid(riid, IID_IBilingualMarkupSite) || IsEqualGuid(riid, IID_ICommentSelection))
      return QueryInterface(riid, ppv);
    return CoreService(riid, ppv);
  });
}

// Two ways are tried in turn, and a success code with a null pointer counts as a failure in both.
// The output is reset between them, so the caller sees either S_OK with a pointer or E_NOINTERFACE
// with null.
HRESULT CEditorWindow::CoreService(REFIID riid, void **ppv) {
  // The core's services: through its host chain, else the connector itself.
  *ppv = nullptr;
  if (!host) return E_NOINTERFACE;
  if (IHostDepends *chain = Ask<IHostDepends>(host, IID_IHostDepends)) {
    HRESULT hr = chain->QueryHostInterface(riid, ppv);
    chain->Release();
    if (SUCCEEDED(hr) && *ppv) return S_OK;
    *ppv = nullptr;
  }
  HRESULT hr = host->QueryInterface(riid, ppv);
  if (FAILED(hr) || !*ppv) {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  return S_OK;
}

// An event passes three stations in order: the window's own reaction, the document, then the
// panes. The panes thus see a document that has already taken in the change. The result is that of
// the panes; the document's answer only decides whether its OnAfterEvent follows.
HRESULT CEditorWindow::Broadcast(IUnknown *sender, UINT code, void *data) {
  return Guarded([&]() -> HRESULT {
    AddRef();  // a pane may let the window's last holder go while it runs
    if (code == EDITEVENT_FILTERRECORD && data && filter) {
      const auto &record = *static_cast<const FILTER_RECORD *>(data);
      // The low three bits say that the record carries new filter settings, and bit 0x8 asks for
      // the filter to be applied. With flags 0x9 both happen, and the record has to be stored
      // first so that the document is filtered by the new settings. With 0x8 alone the settings
      // already stored are applied again.
      if (record.flags & 0x7) filter->SetFilterRecord(record);
      if ((record.flags & 0x8) && document) document->SetFilter(static_cast<ISegmentFilter *>(filter));
    } else if (code == EDITEVENT_APPLYFILTER && document && data) {
      // The data holds the filter (or none).
      document->SetFilter(*static_cast<IUnknown *const *>(data));
    } else if (code == EDITEVENT_PROJECTINFO && data) {
      ShowTitle(*static_cast<const EDITEVENT_PROJECT *>(data));
    }
    // The document hears every event first (it answers the search and replacement ones).
    if (document && sender != document->EventsPart()) {
      // A document that sent the event itself is skipped, so it does not answer its own message.
      // The follow-up call is made only if the document accepted the event with S_OK.
      IEditorEvents *events = static_cast<IEditorEvents *>(document);
      if (events->OnEvent(sender, code, data) == S_OK) events->OnAfterEvent(sender, code, data);
    }
    HRESULT hr = panes.Broadcast(sender, code, data);
    Release();
    return hr;
  });
}

HRESULT CEditorWindow::QueryComments(REFIID riid, void **ppv) {
  // The search for a comments object is repeated until it succeeds or a host was there to ask.
  // Without a host and without the module the flag stays false and the next request tries again;
  // with a host and no result it becomes true, and later requests fail at once without loading the
  // module again.
  if (!comments && !commentsTried) {
    // One comments object for the program: the core's, which its error list and reports use
    // and its project save writes, when it has one; only an editor without it loads the
    // module itself. The comments module is optional: without it the window does without
    // comments.
    if (FAILED(CoreService(IID_ICommentFiles, reinterpret_cast<void **>(&comments))) || !comments) {
      comments = nullptr;
      if (SUCCEEDED(CreateObjectFromModule(host, u"QVNotes.dll", IID_ICommentFiles,
                                           reinterpret_cast<void **>(&comments))) &&
          comments)
        ownComments = true;
      else
        comments = nullptr;
    }
    // Asked again once the core is there: the editor's own object would be a second store.
    commentsTried = comments != nullptr || host != nullptr;
  }
  if (!comments) return E_NOINTERFACE;
  // The store can be had without making the pane. Only a request for ICommentArray goes on to
  // create it.
  if (IsEqualGuid(riid, IID_ICommentFiles)) return comments->QueryInterface(riid, ppv);
  if (!commentPane) {
    // The window's comment pane: made once by the comments module, so that the grid's
    // segment changes and the user's picks meet in one pane; it asks the window for the
    // comment-selection service.
    IObjectCapabilites *maker = Ask<IObjectCapabilites>(comments, IID_IObjectCapabilites);
    if (!maker) return E_NOINTERFACE;
    ICommentArray *made = nullptr;
    HRESULT hr = maker->CreateObject(nullptr, IID_ICommentArray, reinterpret_cast<void **>(&made));
    maker->Release();
    if (FAILED(hr) || !made) return E_NOINTERFACE;
    if (IHostDepends *dependent = Ask<IHostDepends>(made, IID_IHostDepends)) {
      // With the window as its host the pane can find ICommentSelection and report the user's
      // picks to OnCommentSelected. The pane then holds the window while the window holds the
      // pane, a circle that Shutdown opens by setting the host to null.
      dependent->SetHost(HostObject());
      dependent->Release();
    }
    commentPane = made;
  }
  return commentPane->QueryInterface(riid, ppv);
}

// Turns a picked comment into a grid row: the comment names a file and a segment, and the document
// looks up the row they have now. No pick (index -1), a comment without a segment and a segment
// the document does not know all end in S_FALSE, with the selection left as it was.
HRESULT CEditorWindow::OnCommentSelected(ICommentArray *pane, ULONG index) {
  if (!pane) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    if (index == static_cast<ULONG>(-1) || !document) return S_FALSE;
    iMallocHeap allocator;
    COMMENT_INFO info{};
    info.size = sizeof(info);
    if (pane->GetComment(index, COMMENTINFO_DOCUMENT | COMMENTINFO_SEGMENT, &allocator, &info) != S_OK)
      return S_FALSE;
    UINT row = 0;
    // The result starts as a failure, so a comment that lacks a path or a segment skips the lookup
    // and still reaches the common cleanup of the path below.
    HRESULT found = E_FAIL;
    if ((info.flags & COMMENTINFO_DOCUMENT) && (info.flags & COMMENTINFO_SEGMENT) && info.documentPath &&
        info.segment >= 0)
      found = document->FindSegment(info.documentPath, static_cast<UINT>(info.segment), &row);
    if (info.documentPath) allocator.Free(info.documentPath);
    if (found != S_OK) return S_FALSE;
    SELECT_REQUEST request{0x1, static_cast<int32_t>(row), 0, 0, 0};
    // The null sender matches no part, so the document hears the request as well as the panes.
    Broadcast(nullptr, 119, &request);
    return S_OK;
  });
}

// A non-null markupHost means that the window has joined, which keeps it from registering twice.
// If the service is not there the pointer stays null, and the next frame tries again.
void CEditorWindow::JoinMarkupHost() {
  if (markupHost) return;
  IUnknown *found = nullptr;
  if (FAILED(QueryHostInterface(IID_IBilingualMarkupHost, reinterpret_cast<void **>(&found))) || !found) return;
  markupHost = found;
  if (IBilingualMarkupHost *markup = Ask<IBilingualMarkupHost>(markupHost, IID_IBilingualMarkupHost)) {
    // The host tells the new site its current finding at once.
    markup->SetSite(static_cast<IBilingualMarkupSite *>(this));
    markup->Release();
  }
}

void CEditorWindow::LeaveMarkupHost() {
  if (!markupHost) return;
  IUnknown *leaving = markupHost;
  // The member is cleared before the host is told. If SetSite(nullptr) leads back here, the second
  // call finds nothing to leave, and the reference is released only once.
  markupHost = nullptr;
  if (IBilingualMarkupHost *markup = Ask<IBilingualMarkupHost>(leaving, IID_IBilingualMarkupHost)) {
    markup->SetSite(nullptr);
    markup->Release();
  }
  leaving->Release();
}

HRESULT CEditorWindow::DoVerb(LONG verb, MSG *, IOleClientSite *, LONG, HWND parent, LPCRECT rect) {
  return Guarded([&]() -> HRESULT {
    if (verb == OLEIVERB_HIDE) {
      if (HWND window = Frame()) ShowWindow(window, SW_HIDE);
      return S_OK;
    }
    if (verb != OLEIVERB_INPLACEACTIVATE && verb != OLEIVERB_SHOW && verb != OLEIVERB_PRIMARY) return E_NOTIMPL;
    // The parent matters only when the frame has to be made; an open frame keeps the parent it
    // has. Without a rectangle the size stays too. The rectangle holds edges, so {10, 20, 310,
    // 220} becomes a window at 10, 20 with width 300 and height 200.
    HWND window = CreateFrame(parent);
    if (!window) return E_FAIL;
    if (rect)
      SetWindowPos(window, nullptr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
                   SWP_NOZORDER);
    ShowWindow(window, SW_SHOW);
    return S_OK;
  });
}

HRESULT CEditorWindow::GetWindow(HWND *window) {
  if (!window) return E_POINTER;
  *window = Frame();
  return *window ? S_OK : E_FAIL;
}

HRESULT CEditorWindow::GetWindowRect(RECT *rect) {
  if (!rect) return E_POINTER;
  HWND window = Frame();
  return window && ::GetWindowRect(window, rect) ? S_OK : E_FAIL;
}

HRESULT CEditorWindow::Move(RECT *rect) {
  if (!rect) return E_POINTER;
  HWND window = Frame();
  if (!window) return E_FAIL;
  // Unlike DoVerb, a move by the host must not activate the frame, or resizing the surrounding
  // window would take the focus from where the user is typing.
  SetWindowPos(window, nullptr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  return S_OK;
}

void CEditorWindow::ShowTitle(const EDITEVENT_PROJECT &project) {
  HWND window = Frame();
  if (!window) return;
  // The editor's name, then the project's title (when the core tells one) and the names of
  // the documents (without folder), else the names the event gives.
  std::u16string text = EditorText(IDS_EDITOR_TITLE), shown;
  // Adds the last part of a path to the list: each separator moves the start of the name behind
  // it, so "C:\work\a.docx" gives "a.docx". Both slash kinds count, and null or empty names add
  // nothing, not even a comma.
  auto addName = [&shown](const WCHAR *name) {
    if (!name || !*name) return;
    for (const WCHAR *p = name; *p; ++p)
      if (*p == u'/' || *p == u'\\') name = p + 1;
    if (!shown.empty()) shown += u", ";
    shown += name;
  };
  const bool titled = project.title && *project.title;
  if (titled && document) {
    for (UINT i = 0; i < document->FileCount() && i < 8; ++i) addName(document->File(i).source.c_str());
  } else {
    for (uint64_t i = 0; i < project.count && i < 8; ++i) addName(project.names ? project.names[i] : nullptr);
  }
  // With the title "Manual" and two files the window shows the editor's name, then "Manual -
  // a.docx, b.docx". Without files the title stands alone, and without either only the editor's
  // name remains. At most eight names are taken, which keeps the caption short.
  if (titled) shown = shown.empty() ? std::u16string(project.title) : std::u16string(project.title) + u" - " + shown;
  if (!shown.empty()) text += (text.empty() ? u"" : u" - ") + shown;
  SetWindowTextW(window, text.c_str());
}

HRESULT CEditorWindow::GetOption(UINT option, int *value) {
  if (!value) return E_POINTER;
  switch (option) {
    case EDITOPTION_BACKUPS: *value = options[0]; return S_OK;
    case EDITOPTION_TAGMODE: *value = options[1]; return S_OK;
    case EDITOPTION_ERRORMARKER: *value = options[2]; return S_OK;
    default: return E_INVALIDARG;
  }
}

// An unknown option is ignored here, while GetOption answers it with E_INVALIDARG. Values are
// stored unchecked; SaveDocuments treats each nonzero backup value as yes.
void CEditorWindow::SetOption(UINT option, int value) {
  if (option == EDITOPTION_BACKUPS) options[0] = value;
  else if (option == EDITOPTION_TAGMODE) options[1] = value;
  else if (option == EDITOPTION_ERRORMARKER) options[2] = value;
}

HRESULT CEditorWindow::GotFocus(IUnknown *pane) {
  focusPane = pane;
  return S_OK;
}

HRESULT CEditorWindow::LostFocus(IUnknown *pane) {
  // When the focus moves between panes, the new pane may report before the old one does. Clearing
  // only on a match keeps a late report of the old pane from erasing the new one.
  if (focusPane == pane) focusPane = nullptr;
  return S_OK;
}

void CEditorWindow::FocusGrid() {
  IUnknown *grid = panes.Pane(kEditorGridPane);
  if (!grid) return;
  if (IWindow *part = Ask<IWindow>(grid, IID_IWindow)) {
    HWND own = nullptr;
    // A hidden grid is left alone, since keys sent to it would be lost from view, and a grid that
    // already has the focus is not given it again.
    if (SUCCEEDED(part->GetWindow(&own)) && own && IsWindowVisible(own) && GetFocus() != own) SetFocus(own);
    part->Release();
  }
  grid->Release();
}

// Files are loaded only into an empty document, where LoadFromHost reports success with 0. They
// are announced also when they were there before, so panes made later learn of them. The answer is
// true only if the document ends up with at least one file.
bool CEditorWindow::LoadProjectFiles() {
  if (!document) return false;
  if (document->FileCount() == 0 && document->LoadFromHost() != 0) return false;
  document->AnnounceFiles();
  return document->FileCount() > 0;
}

// Brings the grid to a finding named by file, segment and number. S_FALSE means that the segment
// is not in the document even after the project's files were loaded.
HRESULT CEditorWindow::ShowFinding(const MARKUP_KEY *key) {
  if (!key || !key->file) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    if (!document) return E_FAIL;
    UINT row = 0;
    HRESULT found = document->FindSegment(key->file, static_cast<UINT>(key->segment), &row);
    if (found != S_OK) {
      // The file is not the document's yet: the project's files, then again.
      if (document->FileCount() == 0) LoadProjectFiles();
      // The second lookup can give a new answer only if files were loaded just now; with files
      // already open it repeats the first result, and the finding is reported as not found.
      found = document->FindSegment(key->file, static_cast<UINT>(key->segment), &row);
    }
    if (found != S_OK) return S_FALSE;
    SELECT_REQUEST request{0x1, static_cast<int32_t>(row), 0, 0, 0};
    Broadcast(nullptr, 119, &request);
    // The grid shows the finding itself: its row, then its range in the target as the markup
    // host locates it (the rows of a document loaded just now are there only from here on).
    if (IUnknown *grid = panes.Pane(kEditorGridPane)) {
      if (IBilingualMarkupSite *shower = Ask<IBilingualMarkupSite>(grid, IID_IBilingualMarkupSite)) {
        shower->ShowFinding(key);
        shower->Release();
      }
      grid->Release();
    }
    // The user goes on typing at the finding: the grid takes the keys from the first one.
    FocusGrid();
    return S_OK;
  });
}

// Taking the new reference first makes setting the same window again harmless: its count goes up
// before it goes down.
HRESULT CEditorWindow::SetHostWindow(IUnknown *window) {
  if (window) window->AddRef();
  if (hostWindow) hostWindow->Release();
  hostWindow = window;
  return S_OK;
}

HRESULT CEditorWindow::TranslateAccelerator(MSG *message) {
  if (!message) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    // The frame host offers this window every key of the program: only the keys of the
    // editor's own frame are its keys (Ctrl+Z in the main window is not an undo here).
    HWND own = Frame();
    if (!own || !message->hwnd || (message->hwnd != own && !IsChild(own, message->hwnd))) return S_FALSE;
    // The window's commands come before those of the panes, so Ctrl+S works from a search field
    // too. Keys that neither side uses return S_FALSE and stay with the host.
    if (TranslateKey(*message) == S_OK) return S_OK;
    return TranslatePaneKey(message);
  });
}

HRESULT CEditorWindow::TranslatePaneKey(MSG *message) {
  if (!message->hwnd) return S_FALSE;
  // The pane whose window (or a control in it) has the key.
  for (UINT slot : {kEditorGridPane, kEditorSearchPane, kEditorReplacePane, kEditorFilterPane})
    if (TranslateKeyOfPane(slot, message) == S_OK) return S_OK;
  return S_FALSE;
}

// A pane gets the key only if it offers both interfaces and its window, or a control inside it, is
// where the key was typed. The pointers start null and are released at the end, so a pane that has
// just one of the interfaces is cleaned up in the same way.
HRESULT CEditorWindow::TranslateKeyOfPane(UINT slot, MSG *message) {
  IUnknown *pane = panes.Pane(slot);
  if (!pane) return S_FALSE;
  HRESULT answer = S_FALSE;
  IWindow *part = nullptr;
  IEditorPane *keys = nullptr;
  if (SUCCEEDED(pane->QueryInterface(IID_IWindow, reinterpret_cast<void **>(&part))) && part &&
      SUCCEEDED(pane->QueryInterface(IID_IEditorPane, reinterpret_cast<void **>(&keys))) && keys) {
    HWND own = nullptr;
    if (SUCCEEDED(part->GetWindow(&own)) && own && (message->hwnd == own || IsChild(own, message->hwnd)) &&
        keys->TranslateAccelerator(message) == S_OK)
      answer = S_OK;
  }
  if (keys) keys->Release();
  if (part) part->Release();
  pane->Release();
  return answer;
}

HRESULT CEditorWindow::TranslateKey(const MSG &message) {
  // A pressed Alt key rules out every command. This also covers AltGr, which Windows reports as
  // Ctrl+Alt: characters typed with it on many keyboards would otherwise start commands.
  if (message.message != WM_KEYDOWN || GetKeyState(VK_MENU) < 0) return S_FALSE;
  const bool control = GetKeyState(VK_CONTROL) < 0;
  UINT command = 0;
  // F3 is the only command key without Ctrl. Ctrl+F3 leaves the command at 0 and ends in the
  // default case below, unused.
  if (message.wParam == VK_F3 && !control)
    command = GetKeyState(VK_SHIFT) < 0 ? kCmdFindPrevious : kCmdFindNext;
  if (!command && !control) return S_FALSE;
  // Ctrl+Shift has a list of its own, so Ctrl+Shift+Z is not taken for an undo. The comparison
  // with capital letters holds in both cases because wParam is a virtual key code and not a typed
  // character.
  if (!command && GetKeyState(VK_SHIFT) < 0) {
    if (message.wParam != 'M' && message.wParam != 'E') return S_FALSE;
    HandleCommand(message.wParam == 'M' ? kCmdComments : kCmdErrorPanes, nullptr);
    return S_OK;
  }
  if (!command) {
    switch (message.wParam) {
      case 'S': command = kCmdSave; break;
      case 'Z': command = kCmdUndo; break;
      case 'Y': command = kCmdRedo; break;
      case 'F': command = kCmdFind; break;
      case 'H': command = kCmdReplace; break;
      case 'D': command = kCmdPassCorrections; break;
      default: return S_FALSE;
    }
  }
  // The command's own result is dropped on purpose of the key rule: a recognised key counts as
  // used even while its command is disabled. Ctrl+Z with nothing to undo therefore does not travel
  // on to a pane or the host.
  HandleCommand(command, nullptr);
  return S_OK;
}

static bool IsSearchCommand(UINT command) {
  return command == kCmdFind || command == kCmdReplace || command == kCmdFindNext || command == kCmdFindPrevious ||
         command == kCmdFilterPane;
}

// The three objects are made with the first frame and outlive it; for a later frame only their
// windows are made again. CreatePaneWindow shows each window it makes, so all three are hidden
// here before the layout is computed.
void CEditorWindow::MakeSearchPanes() {
  if (!searchBar) {
    searchBar = new CSearchBar(filter);
    replaceBar = new CReplaceBar(searchBar);
    filterPane = new CFilterPane(filter);
    SetPane(kEditorSearchPane, static_cast<IWindow *>(searchBar));
    SetPane(kEditorReplacePane, static_cast<IWindow *>(replaceBar));
    SetPane(kEditorFilterPane, static_cast<IWindow *>(filterPane));
  } else {
    CreatePaneWindow(static_cast<IWindow *>(searchBar));
    CreatePaneWindow(static_cast<IWindow *>(replaceBar));
    CreatePaneWindow(static_cast<IWindow *>(filterPane));
  }
  // Shown when the user asks for them.
  searchBar->Show(false);
  replaceBar->Show(false);
  filterPane->Show(false);
  FitPanes();
}

HRESULT CEditorWindow::SearchCommand(UINT command) {
  if (!searchBar || !Frame()) return S_FALSE;
  switch (command) {
    case kCmdFind:
      searchBar->Show(true);
      // The layout runs before the focus is set, so the text field already has its place when the
      // caret appears in it. The other cases keep the same order.
      FitPanes();
      searchBar->FocusText();
      return S_OK;
    case kCmdReplace:
      searchBar->Show(true);
      replaceBar->Show(true);
      FitPanes();
      replaceBar->FocusText();
      return S_OK;
    case kCmdFindNext:
    case kCmdFindPrevious:
      // Without a text yet the bar is shown for one.
      if (searchBar->EditText().empty()) return SearchCommand(kCmdFind);
      // The direction is given as a step of 1 or -1. An empty search text never gets this far,
      // because the line above opens the bar instead.
      searchBar->Step(command == kCmdFindNext ? 1 : -1);
      return S_OK;
    case kCmdFilterPane:
      filterPane->Show(!filterPane->Shown());
      // The filter pane is filled each time it is opened and not when it is closed, so it shows
      // the state at the moment the user asks for it.
      if (filterPane->Shown()) filterPane->Fill();
      FitPanes();
      return S_OK;
    default: return E_NOTIMPL;
  }
}

// More than a menu state: HandleCommand uses the undo object and the document without a check of
// its own once this has said yes. A command added here must include the test for the object it
// needs.
bool CEditorWindow::Enabled(UINT command) {
  if (IsSearchCommand(command)) return searchBar && Frame();
  switch (command) {
    case kCmdSave: return document && (document->EditCount() > 0 || OwnCommentsModified());
    case kCmdUndo: return undo && undo->CanUndo() == S_OK;
    case kCmdRedo: return undo && undo->CanRedo() == S_OK;
    case kCmdComments:
    case kCmdShowComments:
    case kCmdErrorPanes: return Frame() != nullptr;
    default: return false;
  }
}

// One entry for two questions. With a state object the command is only described (enabled,
// checked) and nothing is carried out; without one it runs. Ids that are not the window's go to
// the grid in both cases.
HRESULT CEditorWindow::HandleCommand(UINT command, ICommandState2 *state) {
  if (command != kCmdSave && command != kCmdUndo && command != kCmdRedo && !IsSearchCommand(command) &&
      command != kCmdComments && command != kCmdShowComments && command != kCmdErrorPanes)
    return GridCommand(command, state);
  return Guarded([&]() -> HRESULT {
    const bool enabled = Enabled(command);
    if (state) {
      state->Enable(enabled ? TRUE : FALSE);
      if (command == kCmdFilterPane) state->SetCheck(filterPane && filterPane->Shown() ? TRUE : FALSE);
      if (command == kCmdComments) state->SetCheck(CommentPaneWindow() ? TRUE : FALSE);
      if (command == kCmdErrorPanes) state->SetCheck(ErrorPanesWindow() ? TRUE : FALSE);
      return S_OK;
    }
    if (!enabled) return S_FALSE;
    if (IsSearchCommand(command)) return SearchCommand(command);
    // The comment and error panes are toggled by what is really visible, not by a stored wish, so
    // a pane that has lost its window is opened again by the next command. S_FALSE tells that it
    // could not be shown.
    if (command == kCmdComments) return ShowCommentPane(!CommentPaneWindow()) ? S_OK : S_FALSE;
    if (command == kCmdShowComments) return ShowCommentPane(true) ? S_OK : S_FALSE;
    if (command == kCmdErrorPanes) return ShowErrorPanes(!ErrorPanesWindow()) ? S_OK : S_FALSE;
    if (command == kCmdUndo) return undo->Undo();
    if (command == kCmdRedo) return undo->Redo();
    return SaveDocuments();
  });
}

HRESULT CEditorWindow::GridCommand(UINT command, ICommandState2 *state) {
  // The grid's commands (Pass corrections and the others) from the program's ribbon and
  // menus: the grid carries them out.
  IUnknown *grid = panes.Pane(kEditorGridPane);
  if (!grid) return E_NOTIMPL;
  HRESULT hr = E_NOTIMPL;
  if (ICommandStateHandler2 *handler = Ask<ICommandStateHandler2>(grid, IID_ICommandStateHandler2)) {
    hr = Guarded([&] { return handler->HandleCommand(command, state); });
    handler->Release();
  }
  grid->Release();
  // A grid that does not know the command says E_INVALIDARG. The caller gets E_NOTIMPL instead,
  // the same answer as with no grid at all, so "not a command of this window" has one code.
  return hr == E_INVALIDARG ? E_NOTIMPL : hr;
}

// Comments kept by the core never count here, since they are saved with its project. Only a store
// that the editor loaded itself can enable Save or bring up the question on closing.
bool CEditorWindow::OwnCommentsModified() {
  if (!ownComments || !comments) return false;
  ICommentFiles *files = Ask<ICommentFiles>(comments, IID_ICommentFiles);
  if (!files) return false;
  const bool modified = files->IsModified() == S_OK;
  files->Release();
  return modified;
}

// The document must exist: Enabled and PrepareClose both test for it before they come here.
// Documents are written first, then the editor's own comments, and S_OK means that both went well.
HRESULT CEditorWindow::SaveDocuments() {
  document->SetMakesBackups(options[0] != 0);
  // The files with edits: a file the user did not change is not written over.
  std::vector<UINT> edited;
  for (UINT file = 0; file < document->FileCount(); ++file)
    if (document->FileEditCount(file) > 0) edited.push_back(file);
  HRESULT saved = edited.empty() ? S_OK : document->Save(edited.data(), static_cast<UINT>(edited.size()));
  // The comments of an editor without the core are saved with its documents (the core's
  // are saved with its project).
  if (OwnCommentsModified()) {
    if (ICommentFiles *files = Ask<ICommentFiles>(comments, IID_ICommentFiles)) {
      const HRESULT written = files->SaveModified();
      files->Release();
      // The first failure wins: a comments error is reported only if the documents were saved, and
      // it never hides the document's error code.
      if (FAILED(written) && saved == S_OK) saved = written;
    }
  }
  // A save that did not write every file leaves the edits counted; the user learns of it.
  if (saved != S_OK) {
    MessageBoxW(Frame(), EditorText(IDS_SAVE_FAILED), EditorText(IDS_EDITOR_TITLE), MB_OK | MB_ICONERROR);
    return saved;
  }
  // A save that went well says so, naming the files it wrote (every file of the document).
  std::u16string names;
  for (UINT i = 0; i < document->FileCount(); ++i) {
    const std::u16string &path = document->File(i).source;
    // The search takes both slash kinds. A path without a folder gives npos and is used whole;
    // otherwise the name starts one character after the cut.
    const size_t cut = path.find_last_of(u"\\/");
    if (!names.empty()) names += u", ";
    names += cut == std::u16string::npos ? path : path.substr(cut + 1);
  }
  std::u16string text = EditorText(IDS_SAVED_FILES);
  if (text.empty()) text = u"Saved: {1}";
  const size_t at = text.find(u"{1}");
  // The 3 is the length of the placeholder. In "Saved: {1}" it is found at position 7, giving
  // "Saved: a.docx, b.docx". A translated text without the placeholder is shown unchanged, without
  // names.
  if (at != std::u16string::npos) text.replace(at, 3, names);
  SetText(0, text.c_str());
  return saved;
}

HRESULT CEditorWindow::OnCommand(IUnknown *, UINT id) { return HandleCommand(id, nullptr); }

HRESULT CEditorWindow::GetCommandState(IUnknown *, UINT id, ICommandState2 *state) {
  if (!state) return E_POINTER;
  return HandleCommand(id, state);
}

// PrepareClose answers a cancel with an error code, which is turned into S_FALSE here: a refusal
// by the user and not a failure of the call. Nothing is closed yet.
HRESULT CEditorWindow::QueryClose() { return PrepareClose(OLECLOSE_PROMPTSAVE) == S_OK ? S_OK : S_FALSE; }

HRESULT CEditorWindow::SetPaneText(const WCHAR *pane, const WCHAR *text) {
  (void)pane;
  return SetText(0, text);
}

// The two numbers are not shown. A null text leaves the current message standing, while SetText
// itself would clear it.
HRESULT CEditorWindow::SetProgress(DWORD, DWORD, const WCHAR *text) { return text ? SetText(0, text) : S_OK; }

HRESULT CEditorWindow::SetText(int column, const WCHAR *text) {
  if (column != 0) return E_INVALIDARG;
  // The text is kept even when no frame is open, and CreateFrame puts it into the new status bar.
  statusText = text ? text : u"";
  if (frame && frame->status.GetHwnd()) {
    frame->status.SetText(0, statusText.c_str(), 0, 0);
    // The bar's window text is its current message too (for readers of window texts).
    SetWindowTextW(frame->status.GetHwnd(), statusText.c_str());
  }
  return S_OK;
}

// The frame object can outlast its window, so having the object proves nothing. Callers rely on
// this check: a handle they get from here belongs to a window that exists at that moment, and null
// means that no frame is open.
HWND CEditorWindow::Frame() const {
  HWND window = frame ? frame->GetHwnd() : nullptr;
  return window && IsWindow(window) ? window : nullptr;
}

HWND CEditorWindow::CreateFrame(HWND parent) {
  if (HWND open = Frame()) return open;
  // What is left here is at most the object of a frame already closed. It could not be deleted in
  // CloseFrame, which may run inside one of its own message handlers.
  delete frame;
  frame = new CEditorFrame(this);
  const DWORD style = parent ? WS_CHILD | WS_CLIPCHILDREN : WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  if (!frame->Create(style, parent, 0, EditorText(IDS_EDITOR_TITLE), CW_USEDEFAULT, CW_USEDEFAULT, 760, 520, 0,
                     nullptr))
    return nullptr;
  // The status bar is made before the panes, so that the first layout already leaves room for it
  // and messages from the panes have a place to appear.
  frame->status.Create(HostObject(), frame->GetHwnd(), EditorText(IDS_EDITOR_TITLE));
  if (!statusText.empty()) frame->status.SetText(0, statusText.c_str(), 0, 0);
  // Slot 10100: the segment grid, made with the first frame.
  IUnknown *grid = panes.Pane(kEditorGridPane);
  if (!grid) {
    auto *view = new iEditView;
    SetPane(kEditorGridPane, static_cast<IWindow *>(view));
    // The slot holds its own reference, so the one from creation is given back here and the grid
    // lives as long as its slot does.
    view->Release();
  } else {
    CreatePaneWindow(grid);
    grid->Release();
  }
  MakeSearchPanes();
  FitPanes();
  // Joining comes last because the markup host reports its current finding at once: ShowFinding
  // then needs the frame, the grid and its layout in place.
  JoinMarkupHost();
  return Frame();
}

// Without a frame nothing happens. The whole client area serves as a first rectangle only;
// FitPanes gives the pane its real place afterwards.
void CEditorWindow::CreatePaneWindow(IUnknown *pane) {
  HWND window = Frame();
  if (!window) return;
  if (IEditorPane *editorPane = Ask<IEditorPane>(pane, IID_IEditorPane)) {
    RECT client{};
    GetClientRect(window, &client);
    Guarded([&] { return editorPane->CreatePane(window, &client); });
    editorPane->Release();
  }
  // A pane's window is made hidden or shown; it is shown once it is in its slot.
  if (IWindow *part = Ask<IWindow>(pane, IID_IWindow)) {
    HWND made = nullptr;
    if (part->GetWindow(&made) == S_OK && made) ShowWindow(made, SW_SHOW);
    part->Release();
  }
}

HRESULT CEditorWindow::SetPane(UINT slot, IUnknown *pane) {
  if (!pane) {
    panes.Remove(slot);
    return S_OK;
  }
  HRESULT hr = panes.Add(slot, pane);
  if (FAILED(hr)) return hr;
  if (IHostDepends *dependent = Ask<IHostDepends>(pane, IID_IHostDepends)) {
    // The host is set before the window is made, so the pane can already reach the document, the
    // filter and the other services while it builds its window. With no frame open the pane is
    // stored and hosted but has no window yet.
    dependent->SetHost(HostObject());
    dependent->Release();
  }
  CreatePaneWindow(pane);
  FitPanes();
  return S_OK;
}

// Each visible part cuts its strip from the remaining slot, and the grid gets the rest, so the
// order decides who spans what. In a 1000 by 600 client area with the filter, comment and error
// panes open, the status bar leaves 578 in height, the filter takes 0 to 240, the comments 700 to
// 1000 and the errors 438 to 578. The grid keeps 240 to 700 across and 0 to 438 down.
void CEditorWindow::FitPanes() {
  HWND window = Frame();
  if (!window) return;
  RECT client{};
  GetClientRect(window, &client);
  RECT slot = client;
  if (HWND bar = frame->status.GetHwnd()) {
    // In a client area no higher than the bar the slot ends at 0 and the bar takes all the height
    // there is, so no negative height arises.
    slot.bottom = client.bottom > static_cast<LONG>(kStatusHeight) ? client.bottom - kStatusHeight : 0;
    SetWindowPos(bar, nullptr, 0, slot.bottom, client.right, client.bottom - slot.bottom, SWP_NOZORDER);
  }
  // The bars above the grid, the filter pane at its left, each while it is shown.
  auto place = [](bControlPane *pane, RECT rect) {
    if (IWindow *part = Ask<IWindow>(static_cast<IWindow *>(pane), IID_IWindow)) {
      part->Move(&rect);
      part->Release();
    }
  };
  for (bControlPane *bar : {static_cast<bControlPane *>(searchBar), static_cast<bControlPane *>(replaceBar)}) {
    if (!bar || !bar->Shown()) continue;
    // The bar's bottom is limited to what is left of the slot, so in a very low frame the slot
    // shrinks to nothing but never turns over.
    RECT rect{slot.left, slot.top, slot.right, std::min<LONG>(slot.top + bar->BarHeight(), slot.bottom)};
    place(bar, rect);
    slot.top = rect.bottom;
  }
  if (filterPane && filterPane->Shown()) {
    RECT rect{slot.left, slot.top, std::min<LONG>(slot.left + 240, slot.right), slot.bottom};
    place(filterPane, rect);
    slot.left = rect.right;
    }
  if (commentPage && commentsShown) {
    // The comment pane takes the right strip, at most half the width.
    RECT strip = slot;
    // The larger left edge wins. With 1000 free pixels it is 700, a strip of 300; with 400 it is
    // the middle, 200, and not 100.
    strip.left = std::max(slot.left + (slot.right - slot.left) / 2, slot.right - kCommentPaneWidth);
    commentPage->Move(&strip);
    slot.right = strip.left;
  }
  if (errorPanes && errorPanesShown && errorPanes->Window()) {
    // The error panes take a strip under the grid, at most a third of the height.
    RECT strip = slot;
    // The same rule for the height: with 600 free pixels the strip starts at 460 and is 140 high,
    // with 300 it starts at 200 and is 100 high.
    strip.top = std::max(slot.bottom - kErrorPanesHeight, slot.top + (slot.bottom - slot.top) * 2 / 3);
    errorPanes->Move(strip);
    slot.bottom = strip.top;
  }
  if (IUnknown *grid = panes.Pane(kEditorGridPane)) {
    if (IWindow *part = Ask<IWindow>(grid, IID_IWindow)) {
      part->Move(&slot);
      part->Release();
    }
    grid->Release();
  }
}

// Decides whether closing may go on, and saves if needed, but discards nothing itself: after a No
// the edits are still there until CloseDocuments replaces the document.
HRESULT CEditorWindow::PrepareClose(DWORD option) {
  return Guarded([&]() -> HRESULT {
    if (!document || option == OLECLOSE_NOSAVE) return S_OK;
    if (document->EditCount() == 0 && !OwnCommentsModified()) return S_OK;
    // Yes is the preset answer, so an option other than "prompt" or "no save" saves changed work
    // without a question.
    int answer = IDYES;
    if (option == OLECLOSE_PROMPTSAVE)
      answer = MessageBoxW(Frame(), EditorText(IDS_SAVE_QUESTION), EditorText(IDS_EDITOR_TITLE),
                           MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDNO) return S_OK;
    if (answer != IDYES) return OLE_E_PROMPTSAVECANCELLED;
    // A failed save keeps the window and its edits.
    return SaveDocuments() == S_OK ? S_OK : OLE_E_PROMPTSAVECANCELLED;
  });
}

bool CEditorWindow::ShowCommentPane(bool show) {
  if (!show) {
    // Hiding keeps the page and its window, so the next showing is quick and finds the pane as it
    // was. Without a page there is nothing to hide, which counts as done.
    if (!commentPage) return true;
    commentsShown = false;
    commentPage->Show(SW_HIDE);
    FitPanes();
    return true;
  }
  HWND window = Frame();
  if (!window) return false;
  if (!commentPage) {
    ICommentArray *pane = nullptr;
    // The request goes through the window's own service lookup, so the page is the same pane that
    // the grid receives from there and not a second one.
    if (QueryHostInterface(IID_ICommentArray, reinterpret_cast<void **>(&pane)) != S_OK || !pane) return false;
    IPropertyPage *page = Ask<IPropertyPage>(pane, IID_IPropertyPage);
    pane->Release();
    if (!page) return false;
    RECT client{};
    GetClientRect(window, &client);
    // The page is stored only after it has been activated. If that fails the member stays null,
    // and the next command starts from the beginning.
    if (FAILED(page->Activate(window, &client, FALSE))) {
      page->Release();
      return false;
    }
    commentPage = page;
  }
  commentsShown = true;
  commentPage->Show(SW_SHOW);
  FitPanes();
  return true;
}

HWND CEditorWindow::CommentPaneWindow() const {
  if (!commentPage || !commentsShown) return nullptr;
  HWND shown = nullptr;
  if (IOleWindow *part = Ask<IOleWindow>(commentPage, IID_IOleWindow)) {
    part->GetWindow(&shown);
    part->Release();
  }
  // IsWindowVisible looks at the parents too, so the pane counts as not shown while the frame
  // itself is hidden.
  return shown && IsWindow(shown) && IsWindowVisible(shown) ? shown : nullptr;
}

bool CEditorWindow::ShowErrorPanes(bool show) {
  if (!errorPanes) return false;
  if (!show) {
    errorPanesShown = false;
    if (HWND shown = errorPanes->Window()) ShowWindow(shown, SW_HIDE);
    FitPanes();
    return true;
  }
  HWND window = Frame();
  if (!window || !errorPanes->Create(window)) return false;
  // The flag has to be set before FitPanes, which gives the panes a strip only while it is true.
  // Hiding clears it in the same order, and the grid takes the space back.
  errorPanesShown = true;
  ShowWindow(errorPanes->Window(), SW_SHOW);
  FitPanes();
  return true;
}

HWND CEditorWindow::ErrorPanesWindow() const {
  HWND shown = errorPanes && errorPanesShown ? errorPanes->Window() : nullptr;
  return shown && IsWindowVisible(shown) ? shown : nullptr;
}

// The list knows a finding by grid row and number, while ShowFinding wants file, segment and
// number; the document translates between them. A negative row means that no row is filled in.
void CEditorWindow::ShowRowFinding(int row, int number) {
  if (!document || row < 0) return;
  iMallocHeap allocator;
  SEGMENT_INFO info{};
  info.size = sizeof info;
  info.flags = SEGMENTINFO_FILENAME;
  if (SUCCEEDED(document->GetSegmentInfo(static_cast<UINT>(row), &allocator, &info)) && info.fileName &&
      info.fileName[0]) {
    // The key borrows the file name from the segment information and does not copy it, so the
    // strings may be freed only after ShowFinding has returned.
    MARKUP_KEY key{info.fileName, static_cast<int32_t>(info.indexInFile), number};
    ShowFinding(&key);
  }
  if (info.fileName) allocator.Free(info.fileName);
  if (info.comments) allocator.Free(info.comments);
}

// The markup host is left first, so no finding arrives while the panes are being taken down. The
// parts with windows inside the frame are closed before DestroyWindow takes the children with it.
// Without an open frame the call does no harm, and Shutdown makes use of that.
void CEditorWindow::CloseFrame() {
  LeaveMarkupHost();
  if (errorPanes) errorPanes->Destroy();
  errorPanesShown = false;
  if (commentPage) {
    // The page's window goes with the frame; a later frame activates it anew.
    commentPage->Deactivate();
    commentPage->Release();
    commentPage = nullptr;
    commentsShown = false;
  }
  if (HWND window = Frame()) DestroyWindow(window);
  // The panes' windows went with the frame; the panes stay for a later window.
}

void CEditorWindow::CloseDocuments() {
  // The undo steps belong to the document that is about to go, so they are cleared before it is
  // released.
  if (undo) undo->Clear();
  // The editor's own comments were saved or discarded with the documents; the core's stay
  // with its project.
  if (ownComments && comments) {
    if (ICommentFiles *files = Ask<ICommentFiles>(comments, IID_ICommentFiles)) {
      files->CloseAll();
      files->Release();
    }
  }
  if (!document) return;
  // What was saved or discarded goes with the old document; a later window loads anew.
  iDocument *fresh = nullptr;
  // The new document takes over the filter modules of the old one, which must therefore still be
  // alive at this point. If none can be made, the member becomes null, a case the other methods
  // test for.
  CreateDocument(&fresh, document->Modules());
  document->SetHost(nullptr);
  document->Release();
  document = fresh;
  if (document && host) document->SetHost(HostObject());
}

// ---- the application object ----

DISP_METHOD_ROW CEditorApp::methods_[2] = {{u"CanOpen", DispHandler(&CEditorApp::CanOpenMember)},
                                           {u"Quit", DispHandler(&CEditorApp::QuitMember)}};
DISP_PROPERTY_ROW CEditorApp::properties_[1] = {
    {u"AppWindow", nullptr, DispHandler(&CEditorApp::GetAppWindowMember)}};

CEditorApp::CEditorApp() : bTableDispatch(methods_, 2, properties_, 1), window(new CEditorWindow) {}

CEditorApp::~CEditorApp() {
  // Releasing alone might not end the window, since AppWindow hands out references and the panes
  // can hold it as their host. The explicit call closes the frame and undoes these ties in any
  // case.
  window->Shutdown();
  window->Release();
}

HRESULT CEditorApp::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (QueryDispatchInterface(riid, ppv) == S_OK) return AddRef(), S_OK;
  void *face = nullptr;
  if (IsEqualGuid(riid, IID_IOleObject)) face = static_cast<IOleObject *>(this);
  else if (IsEqualGuid(riid, IID_IHostDepends)) face = static_cast<IHostDepends *>(this);
  else if (IsEqualGuid(riid, IID_IUnknown)) face = static_cast<bUnk *>(this);
  if (!face) return E_NOINTERFACE;
  *ppv = face;
  AddRef();
  return S_OK;
}

// Asks the document's filter modules one after another and stops at the first that succeeds with a
// score above 0. The result is 1 or 0, not the score; an empty path or a missing document gives 0.
int CEditorApp::CanOpen(const WCHAR *path) {
  iDocument *document = window->Document();
  CFilterModules *modules = document ? document->Modules() : nullptr;
  if (!modules || !path || !*path) return 0;
  for (UINT i = 0; i < modules->Count(); ++i) {
    LONG score = 0;
    if (SUCCEEDED(modules->Entry(i).filter->CanOpen(path, &score)) && score > 0) return 1;
  }
  return 0;
}

HRESULT CEditorApp::CanOpenMember(DISPPARAMS *params, VARIANT *result) {
  String path;
  ReadDispArgText(params, 0, path, u"");
  const int answer = CanOpen(path.Text());
  if (result) {
    VariantInit(result);
    result->vt = VT_I4;
    result->lVal = answer;
  }
  return S_OK;
}

// Closes the frame without a question and leaves the document with its edits in place. The way
// that asks, saves and then drops the document is Close.
void CEditorApp::Quit() { window->CloseFrame(); }

HRESULT CEditorApp::QuitMember(DISPPARAMS *, VARIANT *) {
  Quit();
  return S_OK;
}

HRESULT CEditorApp::GetAppWindowMember(DISPPARAMS *, VARIANT *result) {
  if (!result) return S_OK;
  VariantInit(result);
  result->vt = VT_DISPATCH;
  result->pdispVal = static_cast<IDispatch *>(static_cast<bTableDispatch *>(window));
  // The variant carries a reference of its own, which the caller gives back when clearing it.
  window->AddRef();
  return S_OK;
}

HRESULT CEditorApp::Close(DWORD option) {
  HRESULT hr = window->PrepareClose(option);
  // A cancelled question or a failed save comes back as an error code, and the caller learns that
  // the editor is still open. Only after this point may the frame and the documents go.
  if (FAILED(hr)) return hr;
  window->CloseFrame();
  window->CloseDocuments();
  return S_OK;
}

// The application object keeps no host of its own: both host calls go to the window, so there is
// one place where the core is held and asked.
HRESULT CEditorApp::SetHost(IUnknown *host) { return window->SetHost(host); }

HRESULT CEditorApp::QueryHostInterface(REFIID riid, void **ppv) { return window->QueryHostInterface(riid, ppv); }
