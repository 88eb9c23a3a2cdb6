// The segment displays and the browser's client site.
#include "display.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <win32/richedit.h>
#include <win32/win32.h>
#include "automation/dispcall.h"
#include "objects/strings.h"
#include "objects/privatefolder.h"
#include "spantext.h"

namespace {

QV_DEFINE_GUID(IID_IOleControlSite, 0xB196B289, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);

// The caller casts to the wanted interface first: with several base classes each one has its own
// address, and the void pointer stored here can't be adjusted later.
template <class T>
HRESULT Hand(T *object, void **ppv) {
  *ppv = object;
  object->AddRef();
  return S_OK;
}

// Progress of one stream-in; `done` carries the offset from one callback to the next.
struct STREAM_TEXT {
  const BYTE *data;
  LONG size;
  LONG done;
};
// The control calls this until it gets no more bytes. With 10 bytes and a buffer of 4 it hands out
// 4, 4, 2 and then 0, which ends the stream; the return value 0 means no error.
DWORD CALLBACK HandOut(DWORD_PTR cookie, LPBYTE buffer, LONG count, LONG *done) {
  auto *text = reinterpret_cast<STREAM_TEXT *>(cookie);
  LONG n = text->size - text->done;
  if (n > count) n = count;
  if (n > 0) std::memcpy(buffer, text->data + text->done, static_cast<size_t>(n));
  text->done += n;
  *done = n;
  return 0;
}

// `size` counts bytes, not characters. The cookie may point to a local because SendMessageW
// returns only after the control has finished reading.
HRESULT StreamIn(HWND window, WPARAM format, const void *data, size_t size) {
  STREAM_TEXT text{static_cast<const BYTE *>(data), static_cast<LONG>(size), 0};
  EDITSTREAM stream{reinterpret_cast<DWORD_PTR>(&text), 0, HandOut};
  SendMessageW(window, EM_STREAMIN, format, reinterpret_cast<LPARAM>(&stream));
  return stream.dwError ? E_FAIL : S_OK;
}

}  // namespace

// ---- the client site -----------------------------------------------------------------------------

HRESULT iClientEventSink::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Answered here before anything else, so the browser gets the sink itself as its site and never
  // the display's own client site through the forwarding below.
  if (IsEqualGuid(riid, IID_IOleClientSite)) return Hand(static_cast<IOleClientSite *>(this), ppv);
  HRESULT hr = bDispatch::QueryInterface(riid, ppv);
  if (SUCCEEDED(hr)) return hr;
  // With no references left nothing more is handed out, neither the event interfaces nor those of
  // the display.
  if (refcount.load() <= 0) return E_NOINTERFACE;
  if (IsEqualGuid(riid, DIID_DWebBrowserEvents) || IsEqualGuid(riid, DIID_DWebBrowserEvents2))
    return Hand(static_cast<IDispatchEx *>(this), ppv);
  // What the sink doesn't know goes to the display, which supplies the in-place site and the UI
  // handler. After Detach there is no owner and the answer is E_NOINTERFACE.
  return owner ? owner->QueryInterface(riid, ppv) : E_NOINTERFACE;
}

HRESULT iClientEventSink::GetDispID(BSTR, DWORD, DISPID *) { return events ? DISP_E_UNKNOWNNAME : E_FAIL; }

HRESULT iClientEventSink::InvokeEx(DISPID id, LCID, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *,
                                   IServiceProvider *) {
  if (!events) return E_FAIL;
  // Exceptions must not cross the COM boundary into the browser, so they end here as a failure
  // code.
  try {
    return events->OnBrowserEvent(id, static_cast<WORD>(flags & 0xFFFF), params, result);
  } catch (...) {
    return E_FAIL;
  }
}

// ---- the display ----------------------------------------------------------------------------------

namespace {
// Every own operation of the client site fails, and so does every in-place and document
// host operation that shows nothing; the browser may go active, with its own menu.
constexpr BROWSER_SITE_ANSWERS kDisplaySiteAnswers = [] {
  BROWSER_SITE_ANSWERS answers = BROWSER_SITE_ANSWERS::Every(E_FAIL);
  answers.showContextMenu = S_FALSE;
  answers.hideUI = S_OK;
  return answers;
}();
}  // namespace

bDisplaySourceTarget::bDisplaySourceTarget() : bBrowserSite(kDisplaySiteAnswers) {}

// After an explicit Close this second run finds no browser, sink, page or folder left to release.
bDisplaySourceTarget::~bDisplaySourceTarget() { Close(); }

HRESULT bDisplaySourceTarget::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (refcount.load() <= 0) return E_NOINTERFACE;
  // The sink forwards the browser's questions here, so these are refused by name before the base
  // class is asked.
  if (IsEqualGuid(riid, IID_IOleInPlaceObject) || IsEqualGuid(riid, IID_IOleCommandTarget) ||
      IsEqualGuid(riid, IID_IOleControlSite))
    return E_NOINTERFACE;
  // A side display also answers to its own identifier with the same interface pointer, so a caller
  // can ask for the source or the target display in particular.
  if (IsEqualGuid(riid, IID_IFrameSegmentDisplay) || IsSideDisplayId(riid))
    return Hand(static_cast<IFrameSegmentDisplay *>(this), ppv);
  if (IsEqualGuid(riid, IID_IFrameSegmentHTMLView) || IsSideHTMLViewId(riid))
    return Hand(static_cast<IFrameSegmentHTMLView *>(this), ppv);
  if (IsEqualGuid(riid, IID_IOleClientSite)) return Hand(static_cast<IOleClientSite *>(this), ppv);
  // IOleInPlaceSite derives from IOleWindow, so one pointer serves both; its GetWindow gives the
  // parent window, not the browser's.
  if (IsEqualGuid(riid, IID_IOleInPlaceSite) || IsEqualGuid(riid, IID_IOleWindow))
    return Hand(static_cast<IOleInPlaceSite *>(this), ppv);
  if (IsEqualGuid(riid, IID_IDocHostUIHandler)) return Hand(static_cast<IDocHostUIHandler *>(this), ppv);
  return bDispatch::QueryInterface(riid, ppv);
}

// Made on first use and kept until Close, which gives up the display's reference. The cast picks
// one of several IUnknown bases. The sink doesn't count the display, since the two would otherwise
// keep each other alive. Null when memory runs out.
iClientEventSink *bDisplaySourceTarget::EventSink() {
  if (!sink) sink = new (std::nothrow) iClientEventSink(this, static_cast<IFrameSegmentDisplay *>(this));
  return sink;
}

HWND bDisplaySourceTarget::GetBrowserWindow() {
  if (!browser) return nullptr;
  IOleWindow *ole = nullptr;
  HWND out = nullptr;
  if (SUCCEEDED(browser->QueryInterface(IID_IOleWindow, reinterpret_cast<void **>(&ole))) && ole) {
    if (FAILED(ole->GetWindow(&out))) out = nullptr;
    ole->Release();
  }
  return out;
}

// The object is asked to place itself first; only if it can't or fails is its window moved
// directly. SetWindowPos takes a size, so a rect from left 10 to right 110 becomes a width of 100.
void bDisplaySourceTarget::SetBrowserRect(IUnknown *object, const RECT &rect) {
  if (!object) return;
  IOleInPlaceObject *inplace = nullptr;
  if (SUCCEEDED(object->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void **>(&inplace))) && inplace) {
    HRESULT hr = inplace->SetObjectRects(&rect, &rect);
    inplace->Release();
    if (SUCCEEDED(hr)) return;
  }
  HWND moved = nullptr;
  IOleWindow *ole = nullptr;
  if (SUCCEEDED(object->QueryInterface(IID_IOleWindow, reinterpret_cast<void **>(&ole))) && ole) {
    if (FAILED(ole->GetWindow(&moved))) moved = nullptr;
    ole->Release();
  }
  if (moved)
    SetWindowPos(moved, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND bDisplaySourceTarget::Create(HWND parentWindow, DWORD style, const RECT &rect) {
  try {
    return CreateOnce(parentWindow, style, rect);
  } catch (...) {
    return nullptr;
  }
}

HWND bDisplaySourceTarget::CreateOnce(HWND parentWindow, DWORD style, const RECT &rect) {
  // A live edit control bound by the owner blocks browser mode; the owner has to call Close first.
  if (!browserMode && window && IsWindow(window)) return nullptr;
  // A browser from an earlier call is used again, so calling Create twice activates the same
  // object anew.
  if (!browser &&
      FAILED(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, IID_IDispatch,
                              reinterpret_cast<void **>(&browser))))
    browser = nullptr;
  if (!browser) return window;
  parent = parentWindow;
  IOleObject *ole = nullptr;
  if (SUCCEEDED(browser->QueryInterface(IID_IOleObject, reinterpret_cast<void **>(&ole))) && ole) {
    IOleClientSite *site = EventSink();
    // The site must be set before the verbs run, because in-place activation asks the site for its
    // window and interfaces.
    ole->SetClientSite(site);
    ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site, 0, parent, &rect);
    ole->DoVerb(OLEIVERB_SHOW, nullptr, site, 0, parent, &rect);
    ole->Release();
  }
  // Set before the window is looked up: from here on `window` belongs to the browser, and Close
  // must not destroy it as if it were an edit control.
  browserMode = true;
  window = GetBrowserWindow();
  if (window && IsWindow(window)) {
    SetBrowserRect(browser, rect);
    return window;
  }
  // Bit 0 of `guard` allows one retry. The first attempt without a window sets it, closes
  // everything and starts again with a new browser; if that fails too, the nested call finds the
  // bit set and returns null instead of recursing further.
  if (guard & 1) return nullptr;
  guard |= 1;
  Close();
  HWND again = CreateOnce(parentWindow, style, rect);
  guard &= ~1u;
  return again;
}

// Leaves edit or browser mode and resets the display so that it can be bound or created again. The
// order matters: the browser lets go of its site before the sink is detached, and the page file
// goes before its folder.
void bDisplaySourceTarget::Close() {
  // Only in edit mode is the window destroyed here; in browser mode it goes with the browser
  // object.
  if (!browserMode && window && IsWindow(window)) DestroyWindow(window);
  browserMode = false;
  window = parent = nullptr;
  if (browser) {
    IOleObject *ole = nullptr;
    if (SUCCEEDED(browser->QueryInterface(IID_IOleObject, reinterpret_cast<void **>(&ole))) && ole) {
      ole->Close(OLECLOSE_NOSAVE);
      ole->SetClientSite(nullptr);
      ole->Release();
    }
    browser->Release();
    browser = nullptr;
  }
  if (sink) {
    // The browser or a script may still hold the sink after this release, so its pointers to the
    // display are cleared first.
    sink->Detach();
    sink->Release();
    sink = nullptr;
  }
  DeletePageFile();
  if (!folder.empty()) {
    // RemoveDirectoryW removes only an empty folder, which is why the page file had to be deleted
    // before.
    RemoveDirectoryW(folder.c_str());
    folder.clear();
  }
  documentState = 0;
}

void bDisplaySourceTarget::DeletePageFile() {
  // The page is opened without sharing, so the handle has to be closed before the file can be
  // deleted.
  if (page != INVALID_HANDLE_VALUE) {
    CloseHandle(page);
    page = INVALID_HANDLE_VALUE;
  }
  if (!pagePath.empty()) DeleteFileW(pagePath.c_str());
  pagePath.clear();
  pageUrl.clear();
}

HRESULT bDisplaySourceTarget::Put(const char *bytes, size_t count) {
  if (page == INVALID_HANDLE_VALUE) return E_FAIL;
  // WriteFile takes a 32-bit count, so large data goes out in pieces of at most 0x10000000 bytes,
  // and a short write continues where it stopped. A write of zero bytes counts as a failure,
  // otherwise the loop would never end.
  while (count) {
    DWORD n = count > 0x10000000 ? 0x10000000 : static_cast<DWORD>(count), written = 0;
    if (!WriteFile(page, bytes, n, &written, nullptr) || written == 0) return E_FAIL;
    bytes += written;
    count -= written;
  }
  return S_OK;
}

void bDisplaySourceTarget::Navigate(const WCHAR *url) {
  if (!browser) return;
  CDispCall call(browser, u"Navigate2");
  if (call.IsValid()) call.AddString(url).Call();
}

// ---- IFrameSegmentDisplay ----------------------------------------------------------------------

HRESULT bDisplaySourceTarget::SetText(const WCHAR *text) {
  // In edit mode the text is streamed into the control. In browser mode a whole page is written,
  // which takes documentState from 0 through 1, 2 and 1 back to 0.
  try {
    if (!text) text = u"";
    if (!browserMode) {
      if (!window || !IsWindow(window)) return E_FAIL;
      // Unicode text, without the closing zero.
      return StreamIn(window, SF_TEXT | SF_UNICODE, text, StrLenW(text) * sizeof(WCHAR));
    }
    if (!Live()) return E_FAIL;
    // S_FALSE also counts as failure here: it means a page is already being written through the
    // HTML view, and this call must not mix its text into it.
    if (BeginDocument() != S_OK) {
      Navigate(u"about:blank");
      return E_FAIL;
    }
    BeginBody();
    WriteText(text, static_cast<int>(StrLenW(text)));
    EndBody();
    return EndDocument();
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT bDisplaySourceTarget::SetRtf(const char *rtf) {
  try {
    if (browserMode || !window || !IsWindow(window)) return E_FAIL;
    if (!rtf) rtf = "";
    return StreamIn(window, SF_RTF, rtf, std::strlen(rtf));
  } catch (...) {
    return E_FAIL;
  }
}

// ---- IFrameSegmentHTMLView ---------------------------------------------------------------------

HRESULT bDisplaySourceTarget::BeginDocument() {
  try {
    if (!Live()) return E_FAIL;
    // A page in progress is left as it is; the caller has to end it before starting another.
    if (documentState != 0) return S_FALSE;
    // The page shown last stays on disk until here or Close. It has to go now because the new one
    // gets the same name and CREATE_NEW fails on an existing file.
    DeletePageFile();
    const WCHAR *name = DocumentName();
    if (!name) return E_FAIL;
    // The folder is made for the first page and made again if it has vanished since.
    if (folder.empty() || GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) folder = MakePrivateFolder();
    if (folder.empty()) return E_FAIL;
    std::u16string path = folder + u"/" + name + u".html";
    // Made new: a file or link of that name is never followed or replaced.
    page = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (page == INVALID_HANDLE_VALUE) return E_FAIL;
    pagePath = path;
    // 25 is the byte count of the literal: 15 and 6 for the tags plus two line ends of 2. If it
    // can't be written the file is removed and the state stays 0, so a later call can try again.
    if (FAILED(Put("<!DOCTYPE HTML>\r\n<html>\r\n", 25))) {
      DeletePageFile();
      return E_FAIL;
    }
    // The states are 0 for no page, 1 for a page outside its body and 2 inside the body; the write
    // methods check them to keep the order of the markup.
    documentState = 1;
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT bDisplaySourceTarget::EndDocument() {
  try {
    if (!Live()) return E_FAIL;
    // An open body (state 2) is refused as well, so EndBody has to come first.
    if (documentState != 1) return S_FALSE;
    HRESULT hr = Put("</html>\r\n", 9);
    // Reset before the results are checked, so that a failed page doesn't block the next
    // BeginDocument.
    documentState = 0;
    // Closed before navigating, because the browser couldn't read a file that is still open
    // without sharing. `pagePath` stays set so the file can be deleted later.
    if (!CloseHandle(page)) hr = E_FAIL;
    page = INVALID_HANDLE_VALUE;
    if (FAILED(hr)) return hr;
    pageUrl = u"file:///" + pagePath;
    CDispCall call(browser, u"Navigate2");
    if (!call.IsValid()) return E_FAIL;
    return call.AddString(pageUrl.c_str()).Call();
  } catch (...) {
    return E_FAIL;
  }
}

// Accepted only outside the body. The text is written as markup, without the escaping WriteText
// applies; null gives an empty style block.
HRESULT bDisplaySourceTarget::WriteStyle(const WCHAR *text) {
  try {
    if (!Live()) return E_FAIL;
    if (documentState != 1) return S_FALSE;
    std::string bytes = "<style>\r\n";
    if (text) AppendMarkupBytes(text, static_cast<int>(StrLenW(text)), bytes);
    bytes += "\r\n</style>\r\n";
    return Put(bytes);
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT bDisplaySourceTarget::BeginBody() {
  if (!Live()) return E_FAIL;
  if (documentState != 1) return S_FALSE;
  HRESULT hr = Put("<body>\r\n", 8);
  // The state moves only after the tag was written, so after a failure WriteText still refuses.
  if (SUCCEEDED(hr)) documentState = 2;
  return hr;
}

HRESULT bDisplaySourceTarget::EndBody() {
  if (!Live()) return E_FAIL;
  if (documentState != 2) return S_FALSE;
  HRESULT hr = Put("</body>\r\n", 9);
  if (SUCCEEDED(hr)) documentState = 1;
  return hr;
}

HRESULT bDisplaySourceTarget::WriteText(const WCHAR *text, int count) {
  try {
    if (!Live()) return E_FAIL;
    if (documentState != 2) return S_FALSE;
    // Null is an error only when characters were promised; with a zero or negative count nothing
    // is written. A negative count with a text means that it is zero-terminated.
    if (!text) return count > 0 ? E_POINTER : S_OK;
    if (count < 0) count = static_cast<int>(StrLenW(text));
    std::string bytes;
    AppendEscapedHtml(text, count, bytes);
    return Put(bytes);
  } catch (...) {
    return E_FAIL;
  }
}

// Needs an open page file but not a certain state, so raw bytes can go into the head or the body.
// The caller answers for the encoding and markup.
HRESULT bDisplaySourceTarget::WriteBytes(const BYTE *bytes, int count) {
  if (!Live()) return E_FAIL;
  if (page == INVALID_HANDLE_VALUE) return S_FALSE;
  if (count <= 0) return S_OK;
  if (!bytes) return E_POINTER;
  return Put(reinterpret_cast<const char *>(bytes), static_cast<size_t>(count));
}

// Like WriteBytes this works in the head and in the body. The count is read as in WriteText, but
// the text goes out as markup instead of being escaped.
HRESULT bDisplaySourceTarget::WriteMarkup(const WCHAR *text, int count) {
  try {
    if (!Live()) return E_FAIL;
    if (page == INVALID_HANDLE_VALUE) return S_FALSE;
    if (!text) return count > 0 ? E_POINTER : S_OK;
    if (count < 0) count = static_cast<int>(StrLenW(text));
    std::string bytes;
    AppendMarkupBytes(text, count, bytes);
    return Put(bytes);
  } catch (...) {
    return E_FAIL;
  }
}

// ---- the sites --------------------------------------------------------------------------------------

HRESULT bDisplaySourceTarget::GetWindow(HWND *out) {
  if (!out) return E_POINTER;
  *out = parent;
  return parent ? S_OK : S_FALSE;
}

HRESULT bDisplaySourceTarget::GetHostInfo(DOCHOSTUIINFO *info) {
  if (!info) return E_POINTER;
  info->dwFlags = DOCHOSTUIFLAG_DISABLE_HELP_MENU | DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_FLAT_SCROLLBAR;
  info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
  return S_OK;
}

// The sink's dispatch interface is what page scripts reach as window.external. The reference added
// here belongs to the caller; once Close has dropped the sink there is nothing to give.
HRESULT bDisplaySourceTarget::GetExternal(IDispatch **external) {
  if (!external) return E_POINTER;
  *external = nullptr;
  if (!sink) return E_NOINTERFACE;
  *external = sink->AsDispatch();
  (*external)->AddRef();
  return S_OK;
}
