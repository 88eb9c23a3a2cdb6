// The review document in Word.
#include "worddoc.h"

#include <win32/com.h>
#include <win32/nls.h>
#include "automation/dispcall.h"

namespace rtfkit {
namespace {

// Reads the time from the directory entry, so the file need not be opened while Word holds it. On
// failure time is left as it was.
bool WriteTime(const std::u16string &path, FILETIME &time) {
  if (path.empty()) return false;
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileW(path.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  time = data.ftLastWriteTime;
  return true;
}

// Joins the halves so that a plain comparison orders two times: high 1, low 0 gives 4294967296,
// just above high 0, low 0xFFFFFFFF.
uint64_t Ticks(const FILETIME &t) { return static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime; }

// A null object gives E_FAIL, so callers can pass on the result of ObjectOf or ItemOf without
// testing it first.
HRESULT Method(IDispatch *object, const WCHAR *member) {
  if (!object) return E_FAIL;
  CDispCall call(object, member);
  return call.IsValid() ? call.Call() : E_FAIL;
}

// A property read as an object, with a new reference; null on failure.
IDispatch *ObjectOf(IDispatch *object, const WCHAR *member) {
  if (!object) return nullptr;
  CDispProperty property(object, member);
  IDispatch *value = property.GetDispatch();
  // Taken while property is still in scope; the caller has to release it.
  if (value) value->AddRef();
  return value;
}

// A method-or-get with one argument giving an object, with a new reference; null on failure.
IDispatch *ItemOf(IDispatch *object, const WCHAR *member, const WCHAR *text, int number = -1) {
  if (!object) return nullptr;
  CDispCall call(object, member);
  if (!call.IsValid()) return nullptr;
  // A null text selects the number as the argument, as for the pane index in GoToBookmark.
  if (text)
    call.AddString(text);
  else
    call.AddInt(number);
  if (FAILED(call.CallGet()) || call.Result().vt != VT_DISPATCH || !call.Result().pdispVal) return nullptr;
  IDispatch *value = call.Result().pdispVal;
  value->AddRef();
  return value;
}

// Takes null and leaves null behind, so clean-up can run after any step of a chain that failed.
void Release(IDispatch *&object) {
  if (object) object->Release();
  object = nullptr;
}

// WindowState read; put to normal (0) when minimised (2), else put back.
void RestoreWindowState(IDispatch *object) {
  CDispProperty state(object, u"WindowState");
  if (!state.IsBound()) return;
  int value = state.GetInt();
  state.PutInt(value == 2 ? 0 : value);
}

}  // namespace

// With nothing opened, the null pointers and the false comScope turn End's steps into no-ops.
CWordDocument::~CWordDocument() { End(); }

// Compares with the full name that Word itself reports, so a relative path to the same file does
// not match.
bool CWordDocument::IsOpen(const WCHAR *other) const {
  if (!document || !other) return false;
  CDispProperty fullName(document, u"FullName");
  String name;
  if (FAILED(fullName.GetStringTo(name))) return false;
  return CompareStringOrdinal(name.Text(), -1, other, -1, TRUE) == CSTR_EQUAL;
}

// A document that is already open is only brought forward. Otherwise End first saves and closes
// the earlier one and quits its Word, and a new Word is started.
HRESULT CWordDocument::Open(const WCHAR *newPath) {
  if (!newPath || !*newPath) return E_INVALIDARG;
  if (IsOpen(newPath)) return WindowStep();
  End();
  // Taken before Word opens the file, so that later writes count as newer. A zero time makes
  // IsNewer true as soon as the file can be found.
  if (!WriteTime(newPath, opened)) opened = FILETIME{};
  HRESULT co = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // S_FALSE means COM was already initialised on this thread, and it too must be matched by a
  // CoUninitialize. A failed call must not be, so End goes by this flag.
  comScope = co == S_OK || co == S_FALSE;
  CLSID clsid{};
  HRESULT hr = CLSIDFromProgID(u"Word.Application", &clsid);
  if (SUCCEEDED(hr))
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER | CLSCTX_INPROC_SERVER, IID_IDispatch,
                          reinterpret_cast<void **>(&application));
  if (FAILED(hr) || !application) {
    application = nullptr;
    // No Word was started, so End has only the COM scope left to undo.
    End();
    return hr;
  }
  // Macros of the document never run.
  CDispProperty security(application, u"AutomationSecurity");
  if (security.IsBound()) security.PutInt(3);
  IDispatch *documents = ObjectOf(application, u"Documents");
  CDispProperty visible(application, u"Visible");
  if (visible.IsBound()) visible.PutInt(-1);
  if (!documents) return E_FAIL;
  CDispCall open(documents, u"Open");
  hr = E_FAIL;
  if (open.IsValid()) {
    // The arguments are positional and must keep the order of Word's Documents.Open: path, confirm
    // conversions, read-only, add to recent files, and so on to the format.
    open.AddString(newPath).AddInt(0).AddInt(0).AddInt(0).AddString(u"").AddString(u"").AddInt(0).AddString(u"")
        .AddString(u"").AddInt(0);
    hr = open.CallGet();
    if (SUCCEEDED(hr) && open.Result().vt == VT_DISPATCH && open.Result().pdispVal) {
      document = open.Result().pdispVal;
      // The result belongs to the call object, so the document needs its own reference to outlive
      // it.
      document->AddRef();
      path = newPath;
    } else if (SUCCEEDED(hr)) {
      // A call that succeeds without giving a document must not be reported as success.
      hr = E_FAIL;
    }
  }
  documents->Release();
  // After a failed open, Word stays running and held in application; the next Open or End quits
  // it.
  if (!document) return hr;
  return WindowStep();
}

// The common last step of Open, for a new document as well as for one already open.
HRESULT CWordDocument::WindowStep() {
  if (!document) return E_FAIL;
  RestoreWindowState(application);
  return Method(application, u"Activate");
}

HRESULT CWordDocument::ActivateWindow() {
  if (!application || path.empty()) return E_FAIL;
  // Word's Windows collection is looked up by the file name alone: C:\work\a.rtf gives a.rtf, and
  // a path without a separator is used whole.
  size_t slash = path.find_last_of(u"\\/");
  std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
  IDispatch *window = ItemOf(application, u"Windows", name.c_str());
  if (!window) return E_FAIL;
  HRESULT hr = Method(window, u"Activate");
  window->Release();
  if (SUCCEEDED(hr)) {
    IDispatch *app = ObjectOf(application, u"Application");
    if (app) {
      CDispProperty state(app, u"WindowState");
      if (state.IsBound() && state.GetInt() == 2) state.PutInt(0);
      app->Release();
    }
  }
  return hr;
}

// Tries the selection's GoTo first and falls back to selecting the bookmark's range. E_FAIL means
// that the application, the document or the name is missing; after that the result is S_OK
// whichever way was taken.
HRESULT CWordDocument::GoToBookmark(const WCHAR *name) {
  if (!application || !document || !name) return E_FAIL;
  Method(application, u"Activate");
  HRESULT hr = E_FAIL;
  IDispatch *selection = ObjectOf(application, u"Selection");
  if (selection) {
    CDispCall go(selection, u"GoTo");
    if (go.IsValid()) {
      go.AddInt(-1).AddInt(0).AddInt(0).AddString(name);
      hr = go.CallGet();
    }
    selection->Release();
  }
  if (FAILED(hr)) {
    IDispatch *bookmarks = ObjectOf(document, u"Bookmarks");
    IDispatch *bookmark = ItemOf(bookmarks, u"Item", name);
    IDispatch *range = ObjectOf(bookmark, u"Range");
    // A bookmark that is not found leaves bookmark and range null, and the helpers pass that
    // through.
    Method(range, u"Select");
    Release(range);
    Release(bookmark);
    Release(bookmarks);
  } else {
    IDispatch *window = ObjectOf(application, u"ActiveWindow");
    IDispatch *pane = ItemOf(window, u"Panes", nullptr, 1);
    Method(pane, u"Close");
    Release(pane);
    Release(window);
  }
  return S_OK;
}

HRESULT CWordDocument::SaveIfNeeded() {
  if (!document) return S_OK;
  CDispProperty saved(document, u"Saved");
  // Saved is 0 while there are unsaved changes. If the property cannot be bound, nothing is saved
  // and the result is S_OK.
  if (saved.IsBound() && saved.GetInt() == 0) return Method(document, u"Save");
  return S_OK;
}

// False for an equal time or a file that cannot be found. A save from Word also moves the write
// time, so RecordWriteTime has to follow it if only later changes are to count.
bool CWordDocument::IsNewer() const {
  FILETIME now{};
  return WriteTime(path, now) && Ticks(now) > Ticks(opened);
}

void CWordDocument::RecordWriteTime() {
  FILETIME now{};
  // When the file cannot be found, the earlier time stays in force.
  if (WriteTime(path, now)) opened = now;
}

HRESULT CWordDocument::Select(int start, int end) {
  if (!application) return E_FAIL;
  Method(application, u"Activate");
  IDispatch *selection = ObjectOf(application, u"Selection");
  if (!selection) return E_FAIL;
  // Start goes first: Word moves End along when the new Start lies beyond it, and End then gets
  // its own value.
  HRESULT hr = CDispProperty(selection, u"Start").PutInt(start);
  if (SUCCEEDED(hr)) hr = CDispProperty(selection, u"End").PutInt(end);
  if (SUCCEEDED(hr)) {
    IDispatch *range = ObjectOf(selection, u"Range");
    hr = Method(range, u"Select");
    Release(range);
  }
  selection->Release();
  return hr;
}

namespace {
// A property of the document's active window's view (through the pane when asked), put;
// the previous value.
int PutViewProperty(IDispatch *document, bool ofPane, const WCHAR *member, int value) {
  // A missing window or pane gives a null view; then nothing is put and 0 is returned, the same as
  // a previous value of 0.
  IDispatch *window = ObjectOf(document, u"ActiveWindow");
  IDispatch *pane = ofPane ? ObjectOf(window, u"ActivePane") : nullptr;
  IDispatch *view = ObjectOf(ofPane ? pane : window, u"View");
  int previous = 0;
  if (view) {
    CDispProperty property(view, member);
    if (property.IsBound()) {
      previous = property.GetInt();
      property.PutInt(value);
    }
  }
  Release(view);
  Release(pane);
  Release(window);
  return previous;
}
}  // namespace

// The value returned can be passed back in later to restore the view; the same holds for
// SetShowAll.
int CWordDocument::SetViewType(int value) {
  if (!document) return 0;
  return PutViewProperty(document, false, u"Type", value);
}

int CWordDocument::SetShowAll(int value) {
  if (!document) return 0;
  return PutViewProperty(document, true, u"ShowAll", value);
}

HRESULT CWordDocument::GoToSection(int index) {
  if (!application) return E_FAIL;
  Method(application, u"Activate");
  IDispatch *selection = ObjectOf(application, u"Selection");
  if (!selection) return E_FAIL;
  HRESULT hr = E_FAIL;
  CDispCall go(selection, u"GoTo");
  if (go.IsValid()) {
    // Word counts sections from 1, so index 0 goes to section 1.
    go.AddInt(0).AddInt(1).AddInt(index + 1).AddString(u"");
    hr = go.CallGet();
  }
  selection->Release();
  return hr;
}

HRESULT CWordDocument::SelectStyle(const WCHAR *style) {
  if (!application || !style) return E_FAIL;
  IDispatch *selection = ObjectOf(application, u"Selection");
  IDispatch *find = ObjectOf(selection, u"Find");
  HRESULT hr = E_FAIL;
  if (find) {
    // The style is put before Execute because it is what the search looks for; if Word refuses it,
    // no search is run.
    hr = CDispProperty(find, u"Style").PutString(style);
    if (SUCCEEDED(hr)) hr = Method(find, u"Execute");
  }
  Release(find);
  Release(selection);
  return hr;
}

// Can be called repeatedly, since it leaves the pointers null and comScope false. The result is
// S_OK even when a step fails.
HRESULT CWordDocument::End() {
  if (document) {
    CDispProperty saved(document, u"Saved");
    if (saved.IsBound()) {
      if (saved.GetInt() == 0) Method(document, u"Save");
      // Marked as saved whatever Save returned, so that Quit does not stop to ask the user about
      // changes.
      saved.PutInt(-1);
    }
  }
  if (application) Method(application, u"Quit");
  Release(document);
  Release(application);
  path.clear();
  // Must come after both releases, because Word's objects may not be used once COM is left.
  if (comScope) CoUninitialize();
  comScope = false;
  return S_OK;
}

}  // namespace rtfkit
