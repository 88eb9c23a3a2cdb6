// The Word/RTF filter's result page: the working copy shown in Word, selections by segment
// characters, the selection read back, the changed state and the cleaning step.
#include "rtfpage.h"

#include <iterator>
#include <new>
#include <interfaces/frame.h>
#include "automation/dispargs.h"
#include "automation/dispcall.h"
#include "dialogs/filedialog.h"
#include "helpers.h"
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "objects/strings.h"
#include "objects/unk.h"
#include "rtfplugin.h"

namespace rtffilter {
namespace {

// The order fixes the numbers: Start is 3, End 4, Segment 5 and IsSource 6, and
// iSelection::InvokeEx indexes its values by number minus 3. A new name must be added in both
// places.
constexpr WCHAR kSelectionMembers[] = u"Start,End,Segment,IsSource";

// A property read as a number; the failure of the call or the conversion.
HRESULT GetInt(IDispatch *object, const WCHAR *name, INT &out) {
  // Null is answered with an error rather than refused as a misuse, so callers can pass on the
  // result of a GetObject that failed. The same holds for PutInt and CallMethod.
  if (!object) return E_POINTER;
  CDispCall call(object, name);
  if (!call.IsValid()) return DISP_E_MEMBERNOTFOUND;
  return call.CallInt(&out);
}

HRESULT PutInt(IDispatch *object, const WCHAR *name, INT value) {
  if (!object) return E_POINTER;
  CDispProperty property(object, name);
  if (!property.IsBound()) return DISP_E_MEMBERNOTFOUND;
  return property.PutInt(value);
}

HRESULT CallMethod(IDispatch *object, const WCHAR *name) {
  if (!object) return E_POINTER;
  CDispCall call(object, name);
  if (!call.IsValid()) return DISP_E_MEMBERNOTFOUND;
  return call.Call();
}

// The source and description of a failure, copied (the other fields stay empty).
void CopyFailure(const EXCEPINFO &from, EXCEPINFO *to) {
  ClearExcepInfo(to);
  // The strings in from belong to the call object and go with it, hence the copies. The caller has
  // to clear the target record with ClearExcepInfo.
  if (from.bstrSource) to->bstrSource = SysAllocString(from.bstrSource);
  if (from.bstrDescription) to->bstrDescription = SysAllocString(from.bstrDescription);
}

// The object a member gives (with arguments), one reference, or null.
IDispatch *GetObject(IDispatch *object, const WCHAR *name, const VARIANT *argument = nullptr, EXCEPINFO *excep = nullptr) {
  // A null object gives null, which lets lookups be chained without a test at each step.
  if (!object) return nullptr;
  CDispCall call(object, name);
  if (!call.IsValid()) return nullptr;
  if (argument) {
    // Only two kinds of argument are supported: a string, or anything else read as a 32-bit number
    // from lVal.
    if (argument->vt == VT_BSTR)
      call.AddString(argument->bstrVal);
    else
      call.AddInt(argument->lVal);
  }
  if (FAILED(call.CallGet())) {
    if (excep) CopyFailure(call.ExceptionInfo(), excep);
    return nullptr;
  }
  const VARIANT &result = call.Result();
  if (result.vt != VT_DISPATCH || !result.pdispVal) return nullptr;
  // The call object owns its result and ends with this function, so the caller needs a reference
  // of its own.
  result.pdispVal->AddRef();
  return result.pdispVal;
}

// Takes over the one reference that GetObject returns, without adding another, and releases it at
// the end of the scope. Copying is ruled out because two holders would release the same reference.
struct Ref {
  explicit Ref(IDispatch *p = nullptr) : p(p) {}
  ~Ref() {
    if (p) p->Release();
  }
  Ref(const Ref &) = delete;
  Ref &operator=(const Ref &) = delete;
  IDispatch *p;
};

VARIANT IntArg(LONG n) {
  VARIANT v{};
  v.vt = VT_I4;
  v.lVal = n;
  return v;
}

}  // namespace

// ---- iSelection -----------------------------------------------------------------------------

HRESULT iSelection::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGuid(riid, IID_ISelection)) {
    *ppv = static_cast<ISelection *>(this);
    AddRef();
    return S_OK;
  }
  return bDispatch::QueryInterface(riid, ppv);
}

HRESULT iSelection::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!id) return E_POINTER;
  return FindDispIDInList(name, grfdex, id, 0, kSelectionMembers);
}

HRESULT iSelection::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                             IServiceProvider *caller) {
  // The four values are read-only snapshots. The flags are not looked at, so any kind of access to
  // these numbers answers with the value.
  if (id >= 3 && id <= 6) {
    if (!result) return S_OK;
    const LONG values[] = {start, end, segment, isSource};
    return VariantSetInt(result, values[id - 3]);
  }
  return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
}

// Creates a copy with the same four values, independent of this object. There is no AddRef, so the
// result takes the reference the object was created with.
HRESULT iSelection::Construct(DISPPARAMS *, VARIANT *result) {
  if (!result) return E_POINTER;
  auto *copy = new (std::nothrow) iSelection;
  if (!copy) return E_OUTOFMEMORY;
  copy->Init(start, end, segment, isSource);
  result->vt = VT_DISPATCH;
  result->pdispVal = static_cast<IDispatch *>(static_cast<bDispatch *>(copy));
  return S_OK;
}

// ---- CResultPage --------------------------------------------------------------------------

namespace {
// The controls that follow the page's size: the working copy's name and its two buttons.
constexpr bFilterResultPage::ANCHOR kAnchors[] = {{101, 7}, {102, 6}, {109, 6}};
}  // namespace

CResultPage::CResultPage(iQVPlugIn *filter)
    : bFilterResultPage(u"qvtrad2", RtfTexts(), kAnchors, std::size(kAnchors), kMembers), filter(filter) {}

// Ends Word without saving or cleaning, so destroying the page does not bring up the save dialog.
CResultPage::~CResultPage() { CloseWordSession(true); }

const WCHAR *CResultPage::Title() { return RtfText(kTextTitle); }

// The name can be set from another thread, hence the lock, which covers only the assignment and is
// let go before any window is touched.
void CResultPage::SetCurrentFile(const WCHAR *path) {
  {
    std::lock_guard<std::mutex> hold(lock);
    currentFile = path ? path : u"";
  }
  // A shown page follows on its own thread; elsewhere it is filled when shown next.
  if (hwnd && GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId()) FillControls(hwnd);
}

void CResultPage::FillControls(HWND window) {
  if (!window) return;
  SetDlgItemTextW(window, 101, CurrentFile().c_str());
}

// "Open file..." shows the working copy in Word; "Save file..." cleans it under a name the
// user chooses.
void CResultPage::OnCommand(WPARAM *wParam, LPARAM *lParam) {
  const int id = LOWORD(*wParam);
  if ((id == 102 || id == 109) && HIWORD(*wParam) == BN_CLICKED) {
    // An exception must not travel through the window procedure into the system's message
    // dispatch. The click counts as handled even when the action failed.
    try {
      if (id == 102)
        ShowInWord();
      else
        CleanFile(nullptr, true);
    } catch (...) {
    }
    SetResult(0);
    return;
  }
  biPropertyPage::OnCommand(wParam, lParam);
}

HRESULT CResultPage::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                              EXCEPINFO *excep, IServiceProvider *caller) {
  if (id < 3 || id > 6) return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  // A refused or failed action is reported as VARIANT_FALSE with S_OK, so script callers have to
  // look at the returned value.
  return Guarded([&]() -> HRESULT {
    bool answer = false;
    switch (id) {
      case 3:
        answer = ShowInWord();
        break;
      case 4:
        answer = SelectInWord(GetDispArgInt(0, params, 1), GetDispArgInt(1, params, 0), GetDispArgInt(2, params, 0),
                              GetDispArgInt(3, params, 0));
        break;
      case 5: {
        // Cleaning works on the working copy, so edits still held only by Word have to be saved
        // into it first.
        if (document) CallMethod(document, u"Save");
        std::u16string name = CurrentFile();
        answer = CleanFile(name.c_str(), true) != 0;
        break;
      }
      default:
        answer = IsModified();
        break;
    }
    if (result) {
      result->vt = VT_BOOL;
      result->boolVal = answer ? VARIANT_TRUE : VARIANT_FALSE;
    }
    return S_OK;
  });
}

// Drops the references without ending Word; CloseWordSession calls Quit before it comes here. The
// creator goes after the application that was created with it.
void CResultPage::ReleaseWord() {
  ReleaseAndNull(document);
  ReleaseAndNull(application);
  delete creator;
  creator = nullptr;
}

// Asks Word for the document's path instead of relying on the pointer. When the user has closed
// the document, the property cannot be read and the answer is false.
bool CResultPage::IsWordDocumentOpen() {
  if (!document || !filter) return false;
  CDispProperty fullName(document, u"FullName");
  String name;
  if (!fullName.IsBound() || FAILED(fullName.GetStringTo(name))) return false;
  return filter->WorkingCopy().IsTempFile(name.Text());
}

// Reuses an open working copy if Word still has it; otherwise it opens one, starting Word when no
// application is held. In both cases the window is brought to the front at the end.
bool CResultPage::ShowInWord() {
  if (!filter) return false;
  bool result = false;
  if (IsWordDocumentOpen()) {
    result = true;
  } else {
    // When a new working copy is needed, the old session is ended first, with its changes saved
    // and offered for cleaning. This also clears application, so Word is started again below.
    // Otherwise only the stale document reference is dropped and the running Word is kept.
    if (filter->NeedsWorkingCopy())
      CloseWordSession(false);
    else
      ReleaseAndNull(document);
    if (!application) {
      delete creator;
      creator = new CComCreator(nullptr, CLSCTX_LOCAL_SERVER, COINIT_MULTITHREADED);
      if (FAILED(CreateComObjectByProgId(u"Word.Application", IID_IDispatch, reinterpret_cast<void **>(&application),
                                         creator)))
        application = nullptr;
    }
    result = application && OpenWorkingCopy();
    if (!result) return false;
  }
  INT state = 0;
  // 2 is Word's minimized state and 0 the normal one. A minimized window is restored, while a
  // maximized one keeps its state.
  if (SUCCEEDED(GetInt(application, u"WindowState", state))) PutInt(application, u"WindowState", state == 2 ? 0 : state);
  CallMethod(application, u"Activate");
  return result;
}

bool CResultPage::OpenWorkingCopy() {
  if (!filter || !application) return false;
  const std::u16string current = CurrentFile();
  // The document held already shows a copy of the current file, so making Word visible is enough;
  // -1 is True in automation.
  if (document && filter->WorkingCopy().IsConvertedFrom(current.c_str())) {
    PutInt(application, u"Visible", -1);
    return true;
  }
  ReleaseAndNull(document);
  std::u16string copy;
  if (FAILED(filter->BuildWorkingCopy(current.c_str(), copy))) return false;
  PutInt(application, u"Visible", -1);
  // Macros never run in a document opened here.
  PutInt(application, u"AutomationSecurity", 3);
  Ref documents(GetObject(application, u"Documents"));
  if (!documents.p) return false;
  CDispCall open(documents.p, u"Open");
  if (!open.IsValid()) return false;
  // The arguments go by position, so none can be left out: file name, confirm conversions,
  // read-only, add to recent files, two passwords, revert, two write passwords and the format,
  // where 0 lets Word detect it.
  open.AddString(copy.c_str()).AddInt(0).AddInt(0).AddInt(0).AddString(u"").AddString(u"").AddInt(0).AddString(u"")
      .AddString(u"").AddInt(0);
  if (FAILED(open.CallGet()) || open.Result().vt != VT_DISPATCH || !open.Result().pdispVal) return false;
  document = open.Result().pdispVal;
  // The result belongs to the local call object; the page needs its own reference, which
  // ReleaseWord gives back.
  document->AddRef();
  return true;
}

// Selects the segment's bookmark first and then narrows the selection to the characters start to
// end, counted from the bookmark's beginning. It needs a document already opened by ShowInWord.
bool CResultPage::SelectInWord(int side, int segment, int start, int end) {
  if (!filter || !document || !application) return false;
  if (segment < 0 || static_cast<UINT>(segment) >= filter->Reader().SegmentCount()) return false;
  WCHAR name[256];
  // Side 2 of segment 7 becomes QV_ZS_0007 and any other side QV_AS_0007. GetWordSelection reads
  // the side and number back from these names, so both must change together.
  WcsFormat(name, 256, side == 2 ? u"QV_ZS_%04i" : u"QV_AS_%04i", segment);
  CallMethod(application, u"Activate");
  bool found = false;
  {
    Ref selection(GetObject(application, u"Selection"));
    if (selection.p) {
      CDispCall go(selection.p, u"GoTo");
      if (go.IsValid()) {
        // -1 stands for a bookmark as the kind of target; the name in the fourth place then
        // decides where to go.
        go.AddInt(-1).AddInt(0).AddInt(0).AddString(name);
        found = SUCCEEDED(go.Call());
      }
    }
  }
  if (found) {
    Ref window(GetObject(application, u"ActiveWindow"));
    VARIANT one = IntArg(1);
    Ref pane(GetObject(window.p, u"Panes", &one));
    if (pane.p) CallMethod(pane.p, u"Close");
  } else {
    // The second way, used when GoTo fails: the bookmark is looked up in the document and its
    // range selected. Every step leaves its failure in excep, so the status text can tell what
    // went wrong.
    EXCEPINFO excep{};
    Ref bookmarks(GetObject(document, u"Bookmarks", nullptr, &excep));
    VARIANT named{};
    named.vt = VT_BSTR;
    named.bstrVal = SysAllocString(name);
    Ref bookmark(bookmarks.p ? GetObject(bookmarks.p, u"Item", &named, &excep) : nullptr);
    // Frees the name's string, which is needed only for the lookup.
    VariantClear(&named);
    Ref range(bookmark.p ? GetObject(bookmark.p, u"Range", nullptr, &excep) : nullptr);
    bool selected = false;
    if (range.p) {
      CDispCall select(range.p, u"Select");
      selected = select.IsValid() && SUCCEEDED(select.Call());
      if (!selected) CopyFailure(select.ExceptionInfo(), &excep);
    }
    if (!selected) {
      std::u16string text = excep.bstrSource ? excep.bstrSource : u"";
      text += u": ";
      text += excep.bstrDescription ? excep.bstrDescription : u"";
      ClearExcepInfo(&excep);
      ShowStatusText(text);
      return false;
    }
    ClearExcepInfo(&excep);
  }
  // After either way the selection covers the bookmark, so its start is the base for the character
  // positions. With the bookmark at 1200, start 3 and end 8 select 1203 to 1208.
  INT p = 0;
  {
    Ref selection(GetObject(application, u"Selection"));
    Ref range(GetObject(selection.p, u"Range"));
    GetInt(range.p, u"Start", p);
  }
  Ref active(GetObject(application, u"ActiveDocument"));
  if (active.p) {
    CDispCall rangeCall(active.p, u"Range");
    if (rangeCall.IsValid()) {
      rangeCall.AddInt(p + start).AddInt(p + end);
      if (SUCCEEDED(rangeCall.CallGet()) && rangeCall.Result().vt == VT_DISPATCH && rangeCall.Result().pdispVal)
        CallMethod(rangeCall.Result().pdispVal, u"Select");
    }
  }
  // The bookmark is selected by now, so the answer is true even if the narrower range could not
  // be.
  return true;
}

// The reverse of SelectInWord: turns Word's selection into a segment, a side and positions
// relative to the bookmark. The outputs are written only when the answer is true.
bool CResultPage::GetWordSelection(LONG &start, LONG &end, LONG &segment, LONG &isSource) {
  if (!filter || !document || !application) return false;
  Ref selection(GetObject(application, u"Selection"));
  if (!selection.p) return false;
  INT s = 0, e = 0;
  if (FAILED(GetInt(selection.p, u"Start", s)) || FAILED(GetInt(selection.p, u"End", e))) return false;
  // Word counts collections from 1. The first bookmark touching the selection decides the segment.
  VARIANT one = IntArg(1);
  Ref bookmarks(GetObject(selection.p, u"Bookmarks"));
  Ref first(bookmarks.p ? GetObject(bookmarks.p, u"Item", &one) : nullptr);
  if (!first.p) return false;
  String nameText;
  {
    CDispProperty name(first.p, u"Name");
    if (!name.IsBound() || FAILED(name.GetStringTo(nameText))) return false;
  }
  std::u16string name = nameText.Text();
  // If the bookmark's range cannot be read, the selection's own start is the base, which gives
  // start 0 and the selection's length as end.
  INT m = s;
  Ref active(GetObject(application, u"ActiveDocument"));
  {
    VARIANT named{};
    named.vt = VT_BSTR;
    named.bstrVal = SysAllocString(name.c_str());
    Ref marks(GetObject(active.p, u"Bookmarks"));
    Ref mark(marks.p ? GetObject(marks.p, u"Item", &named) : nullptr);
    VariantClear(&named);
    Ref range(GetObject(mark.p, u"Range"));
    if (!range.p || FAILED(GetInt(range.p, u"Start", m))) m = s;
  }
  if (name.compare(0, 6, u"QV_AS_") == 0) {
    segment = WcsToInt(name.c_str() + 6);
    isSource = 1;
  } else if (name.compare(0, 6, u"QV_ZS_") == 0) {
    segment = WcsToInt(name.c_str() + 6);
    isSource = 0;
  } else {
    // A bookmark with another name belongs to no segment; the call still succeeds and the caller
    // sees -1.
    segment = -1;
    isSource = 0;
  }
  INT id = 0;
  if (SUCCEEDED(GetInt(selection.p, u"BookmarkID", id)) && id > 0) {
    VARIANT number = IntArg(id);
    Ref marks(GetObject(active.p, u"Bookmarks"));
    Ref mark(marks.p ? GetObject(marks.p, u"Item", &number) : nullptr);
    if (mark.p) CallMethod(mark.p, u"Select");
  }
  // Selecting the bookmark above replaced the user's selection, so the positions read at the
  // beginning are put back.
  PutInt(selection.p, u"Start", s);
  PutInt(selection.p, u"End", e);
  // With the bookmark at 1200, a selection from 1203 to 1208 gives 3 and 8, the values
  // SelectInWord takes.
  start = s - m;
  end = e - m;
  return true;
}

bool CResultPage::IsModified() {
  if (!filter) return false;
  if (document) {
    // Preset to True, so a property that cannot be read does not count as a change. Edits that
    // Word has already saved are found by the comparison of the working copy below.
    INT saved = -1;
    if (SUCCEEDED(GetInt(document, u"Saved", saved)) && saved == 0) return true;
  }
  return filter->WorkingCopy().HasChanged();
}

// With noSave false, changes are saved and the cleaning dialog is shown first. Its outcome is not
// looked at: Word is ended even when the user cancels, and the result is 1 in every case.
int CResultPage::CloseWordSession(bool noSave) {
  if (!noSave && IsModified()) {
    if (document) CallMethod(document, u"Save");
    std::u16string name = CurrentFile();
    CleanFile(name.c_str(), true);
  }
  if (application) CallMethod(application, u"Quit");
  ReleaseWord();
  return 1;
}

// Writes the cleaned form of the working copy to a file and returns 1 on success, 0 otherwise.
// Without a working copy one is built from name; if there is no name or the build fails, the user
// is told that cleaning is not necessary.
int CResultPage::CleanFile(const WCHAR *name, bool ask) {
  if (!filter) return 0;
  if (!filter->HasWorkingCopy()) {
    std::u16string built;
    if (!name || !*name || FAILED(filter->BuildWorkingCopy(name, built))) {
      MessageBoxW(OwnerWindow(nullptr), RtfText(kTextNotNecessary), RtfText(kTextError), MB_OK | MB_ICONINFORMATION);
      return 0;
    }
  }
  std::u16string target = name ? name : u"";
  if (ask) {
    CFileSave dialog(filter->Host());
    dialog.SetOwner(OwnerWindow(nullptr));
    std::u16string filterText = RtfText(kTextSaveFilter);
    // The built-in English texts stand in when the string table has none for the current language.
    if (filterText.empty()) filterText = u"Rich text format|*.rtf|Word document|*.doc;*.docx||";
    dialog.SetFilter(filterText.c_str());
    dialog.SetDefaultExtension(u"RTF");
    dialog.SetInitialPath(target.c_str());
    std::u16string title = RtfText(kTextSaveTitle);
    if (title.empty()) title = u"Save cleaned file as...";
    dialog.SetTitle(title.c_str());
    if (dialog.DoModal() != 1) return 0;
    target = dialog.FileName();
  }
  // Tested again because messages are still handled while the dialog is open, and the working copy
  // may be gone by the time it closes.
  if (!filter->HasWorkingCopy()) return 0;
  HRESULT hr = filter->WriteCleanedFile(target.c_str());
  // Only S_OK counts; other success codes are reported as 0 as well.
  return hr == S_OK ? 1 : 0;
}

void CResultPage::ShowStatusText(const std::u16string &text) {
  // Kept in a member, cut to 1023 characters, so the text is recorded even without a host and
  // stays valid after the call.
  lastStatus = text.substr(0, 1023);
  if (!filter || !filter->Host()) return;
  IHostDepends *depends = nullptr;
  // The status line is reached through three interfaces in turn. Each one obtained is released on
  // the way back, and a host lacking one of them simply shows nothing.
  if (FAILED(filter->Host()->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends))) || !depends) return;
  IFrameHost *frame = nullptr;
  if (SUCCEEDED(depends->QueryHostInterface(IID_IFrameHost, reinterpret_cast<void **>(&frame))) && frame) {
    IFrameStatus *status = nullptr;
    if (SUCCEEDED(frame->GetStatus(IID_IFrameStatus, reinterpret_cast<void **>(&status))) && status) {
      status->SetPaneText(u"", lastStatus.c_str());
      status->Release();
    }
    frame->Release();
  }
  depends->Release();
}

}  // namespace rtffilter
