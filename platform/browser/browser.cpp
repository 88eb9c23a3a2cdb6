// The web browser control: navigation, events, OLE hosting and the view window.
#include "browser.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <win32/wstring.h>

namespace qv::web {

// Each Browser holds one count here from its constructor to its destructor.
std::atomic<long> gModuleLocks{0};

namespace {

constexpr const char16_t *kViewClass = u"QVWebBrowserView";
constexpr UINT kRunLink = WM_APP + 0x51;  // a clicked link, navigated outside the mouse message
// Pixels moved by an arrow key or a scroll bar arrow. Paging uses it too, as the strip of the old
// view that stays visible after the jump.
constexpr int kLineStep = 40;
// Menu command numbers start at 1 because TrackPopupMenu with TPM_RETURNCMD answers 0 when the
// menu is dismissed.
constexpr UINT kCopyCommand = 1, kSelectAllCommand = 2;

// Runs the body of a COM method and turns exceptions into result codes, since a C++ exception must
// not cross a COM boundary. Lambdas that return different HRESULT constants need the explicit
// return type to compile.
template <class F>
HRESULT Guard(F &&f) {
  try {
    return f();
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

// The caller owns the result and must free it, directly or through VariantClear. It is null when
// the allocation fails, which the property getters report as E_OUTOFMEMORY.
BSTR Bstr(const std::string &utf8) {
  std::u16string w = qv::FromUtf8(utf8);
  return SysAllocStringLen(w.data(), UINT(w.size()));
}

// The text of an address argument (a BSTR, or a reference to one).
bool UrlOf(const VARIANT *v, std::string *url) {
  while (v && v->vt == (VT_VARIANT | VT_BYREF)) v = v->pvarVal;
  // Tested after the loop, because a reference to a variant may itself hold a null pointer. A null
  // BSTR further down is a valid empty string and still counts as success; other types, such as
  // numbers, are refused and leave *url untouched.
  if (!v) return false;
  if (v->vt == VT_BSTR) {
    *url = qv::ToUtf8(v->bstrVal ? std::u16string_view(v->bstrVal, SysStringLen(v->bstrVal)) : std::u16string_view());
    return true;
  }
  if (v->vt == (VT_BSTR | VT_BYREF) && v->pbstrVal) {
    *url = qv::ToUtf8(*v->pbstrVal ? std::u16string_view(*v->pbstrVal) : std::u16string_view());
    return true;
  }
  return false;
}

// Connects the window to its Browser. The pointer passed to CreateWindowExW arrives with
// WM_NCCREATE and is kept in the window's user data, from where each later message fetches it.
LRESULT CALLBACK ViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto *create = reinterpret_cast<CREATESTRUCTW *>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto *browser = reinterpret_cast<Browser *>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // There is no object for messages that come before WM_NCCREATE, nor for those sent while
  // DestroyViewWindow tears the window down, since that clears the pointer first.
  if (!browser) return DefWindowProcW(window, message, wParam, lParam);
  // An exception must not unwind through the window manager's frames, so a failed message counts
  // as handled.
  try {
    return browser->WindowProc(window, message, wParam, lParam);
  } catch (...) {
    return 0;
  }
}

// The view's window class lives as long as the module: its procedure is in this file, so the
// class goes when the module is unloaded.
class ViewClass {
 public:
  // Registers the class on the first call and remembers the outcome. A failed registration is not
  // tried again: later calls answer false as well.
  bool Register() {
    std::call_once(once_, [this] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof(wc);
      wc.style = CS_DBLCLKS;
      wc.lpfnWndProc = ViewProc;
      wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
      wc.lpszClassName = kViewClass;
      registered_ = RegisterClassExW(&wc) != 0;
    });
    return registered_;
  }
  ~ViewClass() {
    if (registered_) UnregisterClassW(kViewClass, nullptr);
  }

 private:
  std::once_flag once_;
  bool registered_ = false;
};

ViewClass gViewClass;

// "HTML Format" clipboard text: the description header with byte offsets, then the fragment.
std::string HtmlClipboard(const std::string &fragment) {
  const std::string start = "<html><body><!--StartFragment-->", end = "<!--EndFragment--></body></html>";
  char header[200];
  const char *form = "Version:0.9\r\nStartHTML:%010zu\r\nEndHTML:%010zu\r\nStartFragment:%010zu\r\nEndFragment:%010zu\r\n";
  // The header states its own length, so it is formatted twice: first with zeros to measure it,
  // then with the real offsets. Ten-digit padding keeps both lengths equal. The header takes 105
  // bytes and the opening markup 32, so a fragment of 5 bytes runs from 137 to 142, and the whole
  // text ends at 174.
  size_t head = size_t(std::snprintf(header, sizeof header, form, size_t(0), size_t(0), size_t(0), size_t(0)));
  size_t frag = head + start.size(), frag_end = frag + fragment.size(), total = frag_end + end.size();
  std::snprintf(header, sizeof header, form, head, total, frag, frag_end);
  return header + start + fragment + end;
}

// Copies the bytes into movable global memory, the kind SetClipboardData requires. Null means the
// allocation failed, and the caller then leaves that format out.
HGLOBAL GlobalCopy(const void *data, size_t size) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!h) return nullptr;
  std::memcpy(GlobalLock(h), data, size);
  GlobalUnlock(h);
  return h;
}

}  // namespace

// ---- connection points --------------------------------------------------------------------------

EventPoint::~EventPoint() { Clear(); }
// A connection point is part of its Browser and has no count of its own. References to it keep the
// whole control alive, so a host may hold the point after dropping its other pointers.
ULONG EventPoint::AddRef() { return static_cast<IWebBrowser2 *>(&owner_)->AddRef(); }
ULONG EventPoint::Release() { return static_cast<IWebBrowser2 *>(&owner_)->Release(); }
HRESULT EventPoint::GetConnectionInterface(IID *iid) {
  if (!iid) return E_POINTER;
  *iid = iid_;
  return S_OK;
}
HRESULT EventPoint::GetConnectionPointContainer(IConnectionPointContainer **container) {
  if (!container) return E_POINTER;
  *container = &owner_;
  owner_.AddRef();
  return S_OK;
}
// Connects a sink. It is asked for the event interface first and for plain IDispatch second, since
// events are delivered through Invoke alone and many sinks answer only to IDispatch. The reference
// gained from QueryInterface is the one the list keeps.
HRESULT EventPoint::Advise(IUnknown *sink, DWORD *cookie) {
  return Guard([&]() -> HRESULT {
    if (!sink || !cookie) return E_POINTER;
    *cookie = 0;
    IDispatch *dispatch = nullptr;
    if (FAILED(sink->QueryInterface(iid_, reinterpret_cast<void **>(&dispatch))) || !dispatch) {
      if (FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch))) || !dispatch)
        return CONNECT_E_CANNOTCONNECT;
    }
    // The cookie is a running number, not a position in the list, so removing one sink leaves the
    // cookies of the others valid.
    sinks_.emplace_back(next_, dispatch);
    *cookie = next_++;
    return S_OK;
  });
}
HRESULT EventPoint::Unadvise(DWORD cookie) {
  for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
    if (it->first != cookie) continue;
    IDispatch *sink = it->second;
    // The entry leaves the list before the release, because releasing a sink can run its
    // destructor, which may call back into this connection point and change the list.
    sinks_.erase(it);
    sink->Release();
    return S_OK;
  }
  return CONNECT_E_NOCONNECTION;
}
HRESULT EventPoint::EnumConnections(IEnumConnections **connections) {
  if (connections) *connections = nullptr;
  return E_NOTIMPL;
}
// Returns a snapshot in which each sink carries an extra reference that the caller must release.
// Fire walks this copy, so a handler may call Advise or Unadvise during an event without upsetting
// the loop.
std::vector<IDispatch *> EventPoint::Sinks() const {
  std::vector<IDispatch *> out;
  for (const auto &s : sinks_) {
    s.second->AddRef();
    out.push_back(s.second);
  }
  return out;
}
// The list is emptied before the first release, so a sink that calls Unadvise while it is being
// destroyed finds no entry and is not released twice.
void EventPoint::Clear() {
  auto sinks = std::move(sinks_);
  sinks_.clear();
  for (auto &s : sinks) s.second->Release();
}

// ---- the object ---------------------------------------------------------------------------------

Browser::Browser()
    : events2_(*this, DIID_DWebBrowserEvents2), events_(*this, DIID_DWebBrowserEvents), page_(std::make_unique<Page>()) {
  ++gModuleLocks;
  // The handler may capture this because the page belongs to the Browser and does not outlive it.
  page_->SetLinkHandler([this](const Address &a) { OnLink(a); });
  // Gives the page content from the start, so that layout, title and drawing work before the first
  // navigation. It bypasses NavigateTo: no event is fired and no history entry is made.
  page_->Load("", "about:blank");
}

// The window goes first, so that no message reaches the object while the rest is taken down.
// Unlike InPlaceDeactivate, this does not notify the site.
Browser::~Browser() {
  DestroyViewWindow();
  ReleaseSite();
  events2_.Clear();
  events_.Clear();
  --gModuleLocks;
}

// Drops the site and the interfaces obtained from it. The members are cleared before the first
// release, so a call that comes back from the host during a release sees no site, not a stale
// pointer. The site itself is released last.
void Browser::ReleaseSite() {
  IUnknown *held[] = {site_events2_, site_events_, host_ui_, inplace_site_, site_};
  site_events2_ = site_events_ = nullptr;
  host_ui_ = nullptr;
  inplace_site_ = nullptr;
  site_ = nullptr;
  for (IUnknown *u : held)
    if (u) u->Release();
}

// ---- IDispatch ----------------------------------------------------------------------------------

namespace {
struct Member {
  const char16_t *name;
  DISPID id;
};
// The members reachable by name, with the numbers the control's type information gives them.
constexpr Member kMembers[] = {
    {u"GoBack", 100},     {u"GoForward", 101},     {u"GoHome", 102},       {u"Navigate", 104},
    {u"Stop", 106},       {u"Document", 203},      {u"LocationName", 210}, {u"LocationURL", 211},
    {u"Busy", 212},       {u"HWND", -515},         {u"Navigate2", 500},    {u"ExecWB", 502},
    {u"QueryStatusWB", 501}, {u"ReadyState", -525}, {u"Refresh", -550},    {u"Visible", 402},
};
}  // namespace

HRESULT Browser::GetTypeInfoCount(UINT *count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}
HRESULT Browser::GetTypeInfo(UINT, LCID, ITypeInfo **info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}
// Looks names up without regard to case. Only names[0], the member, can be found; further entries
// are argument names and make the call fail, although the member's number is still filled in. The
// whole array is written in either case, with DISPID_UNKNOWN for what was not found.
HRESULT Browser::GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *ids) {
  if (!names || !ids) return E_POINTER;
  HRESULT result = S_OK;
  for (UINT i = 0; i < count; ++i) {
    ids[i] = DISPID_UNKNOWN;
    if (i > 0 || !names[i]) {  // named arguments are not offered
      result = DISP_E_UNKNOWNNAME;
      continue;
    }
    for (const auto &m : kMembers)
      if (_wcsicmp(names[i], m.name) == 0) ids[i] = m.id;
    if (ids[i] == DISPID_UNKNOWN) result = DISP_E_UNKNOWNNAME;
  }
  return result;
}

// Late-bound entry: checks the kind of call and the arguments, then hands over to the same methods
// the interface offers. Methods need DISPATCH_METHOD; properties need DISPATCH_PROPERTYGET and a
// place for the result, and cannot be set here.
HRESULT Browser::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *,
                        UINT *argErr) {
  return Guard([&]() -> HRESULT {
    if (argErr) *argErr = 0;
    UINT argc = params ? params->cArgs : 0;
    // Automation passes arguments last to first. With two arguments, arg(0) is rgvarg[1] and
    // arg(1) is rgvarg[0]; an index past the end gives null, which UrlOf refuses.
    auto arg = [&](UINT i) -> VARIANT * { return i < argc ? &params->rgvarg[argc - 1 - i] : nullptr; };
    bool get = (flags & DISPATCH_PROPERTYGET) != 0, call = (flags & DISPATCH_METHOD) != 0;
    if (result) VariantInit(result);
    switch (id) {
      case 100: return call ? GoBack() : DISP_E_MEMBERNOTFOUND;
      case 101: return call ? GoForward() : DISP_E_MEMBERNOTFOUND;
      case 102: return call ? GoHome() : DISP_E_MEMBERNOTFOUND;
      case 106: return call ? Stop() : DISP_E_MEMBERNOTFOUND;
      case -550: return call ? Refresh() : DISP_E_MEMBERNOTFOUND;
      case 104:
      case 500: {
        if (!call) return DISP_E_MEMBERNOTFOUND;
        if (argc < 1) return DISP_E_BADPARAMCOUNT;
        std::string url;
        if (!UrlOf(arg(0), &url)) return DISP_E_TYPEMISMATCH;
        return NavigateTo(url, Move::kNew);
      }
      case 502: {
        if (!call) return DISP_E_MEMBERNOTFOUND;
        // Script callers may pass the command as another numeric type or as text, so it is
        // converted to a 32-bit integer first. An integer variant owns nothing and needs no
        // clearing.
        VARIANT converted;
        VariantInit(&converted);
        if (argc < 1 || FAILED(VariantChangeType(&converted, arg(0), 0, VT_I4))) return DISP_E_TYPEMISMATCH;
        return ExecWB(OLECMDID(converted.lVal), OLECMDEXECOPT_DODEFAULT, nullptr, nullptr);
      }
      case 210:
      case 211:
        if (!get || !result) return DISP_E_MEMBERNOTFOUND;
        // The type is set before the getter runs. If the getter cannot allocate, the result holds
        // a null BSTR, which the caller can still clear.
        result->vt = VT_BSTR;
        return id == 211 ? get_LocationURL(&result->bstrVal) : get_LocationName(&result->bstrVal);
      case 212:
        if (!get || !result) return DISP_E_MEMBERNOTFOUND;
        result->vt = VT_BOOL;
        return get_Busy(&result->boolVal);
      case 402:
        if (!get || !result) return DISP_E_MEMBERNOTFOUND;
        result->vt = VT_BOOL;
        return get_Visible(&result->boolVal);
      case -525: {
        if (!get || !result) return DISP_E_MEMBERNOTFOUND;
        READYSTATE state;
        get_ReadyState(&state);
        result->vt = VT_I4;
        result->lVal = state;
        return S_OK;
      }
      case -515:
        if (!get || !result) return DISP_E_MEMBERNOTFOUND;
        // A handle is as wide as a pointer, hence the 64-bit integer. It is zero while no view
        // window exists.
        result->vt = VT_I8;
        result->llVal = reinterpret_cast<LONG_PTR>(window_);
        return S_OK;
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
  });
}

// ---- navigation ---------------------------------------------------------------------------------

HRESULT Browser::Navigate(BSTR url, VARIANT *, VARIANT *, VARIANT *, VARIANT *) {
  return Guard([&] { return NavigateTo(qv::ToUtf8(url ? std::u16string_view(url) : std::u16string_view()), Move::kNew); });
}

// Shares UrlOf with Invoke, but an argument that is not text gives E_INVALIDARG here and
// DISP_E_TYPEMISMATCH there.
HRESULT Browser::Navigate2(VARIANT *url, VARIANT *, VARIANT *, VARIANT *, VARIANT *) {
  return Guard([&]() -> HRESULT {
    std::string text;
    if (!UrlOf(url, &text)) return E_INVALIDARG;
    return NavigateTo(text, Move::kNew);
  });
}

// The common path of all navigation: resolve, ask the host, load, lay out, record in the history,
// then report. It runs to the end before it returns. The url argument may refer to url_ itself, as
// it does from Refresh, so it must not be read once url_ has been assigned.
HRESULT Browser::NavigateTo(const std::string &url, Move move) {
  Address a = Resolve(url, url_);
  // The web is never loaded inside the control: links to it go to the user's browser.
  if (a.kind == Address::Kind::kWeb || a.kind == Address::Kind::kOther) return E_ACCESSDENIED;
  // The host is asked before any state changes, so a refusal leaves page, address and history as
  // they were. A refusal also returns S_OK; GoBack and GoForward therefore compare url_ to find
  // out whether the move took place.
  if (!FireBeforeNavigate(a.fragment.empty() ? a.url : a.url + "#" + a.fragment)) return S_OK;
  ++navigating_;
  // Takes the count back on each way out, including an exception from loading or layout.
  struct Leave {
    int &n;
    ~Leave() { --n; }
  } leave{navigating_};

  std::string full = a.fragment.empty() ? a.url : a.url + "#" + a.fragment;
  // A new address that differs from the current one only in its fragment needs no loading: from
  // page P to P#notes the view just scrolls. Reloads and history moves are excluded by the test on
  // move, so they read the resource again.
  Address current = Resolve(url_, std::string());
  bool same_document = move == Move::kNew && !a.fragment.empty() && a.kind == current.kind && a.url == current.url &&
                       a.kind != Address::Kind::kBlank;
  if (!same_document) {
    ready_ = READYSTATE_LOADING;
    std::string bytes, html;
    if (a.kind == Address::Kind::kBlank) {
      html.clear();
    } else if (ReadResource(a, &bytes)) {
      html = DecodePage(bytes);
    } else {
      // An unreadable resource is not a failure of the navigation. This page is shown under the
      // requested address, and the history entry and the completion events follow as usual.
      html = "<html><head><title>Page not found</title></head><body><p>The page cannot be shown.</p></body></html>";
    }
    page_->Load(html, a.url);
    // Reset before Relayout, so the new page starts at its top left corner and not at the old
    // page's offset.
    scroll_x_ = scroll_y_ = 0;
    Relayout();
  }
  url_ = full;
  if (move == Move::kNew) {
    // A new address cuts off the entries ahead of the current one: with A, B, C and the position
    // on B, going to D leaves A, B, D with the position on D. Navigating to the current entry
    // again adds nothing, so neighbouring entries always differ. GoBack and GoForward rely on that
    // to notice a refusal.
    if (history_.empty() || history_[history_at_] != full) {
      if (!history_.empty()) history_.resize(history_at_ + 1);
      history_.push_back(full);
      history_at_ = history_.size() - 1;
    }
  }
  // The anchor's position is known only after layout, so this must come after Relayout.
  if (!a.fragment.empty()) ScrollToAnchor(a.fragment);
  if (window_) InvalidateRect(window_, nullptr, FALSE);
  // Set before the events below, so a handler that reads ReadyState or Busy finds the page
  // complete.
  ready_ = READYSTATE_COMPLETE;
  if (!same_document) FireTitle();
  FireNavigated(full);
  return S_OK;
}

HRESULT Browser::GoBack() {
  return Guard([&]() -> HRESULT {
    if (history_at_ == 0 || history_.empty()) return E_FAIL;
    // A copy, not a reference: event handlers run during NavigateTo and may start a navigation
    // that changes the history vector.
    std::string target = history_[history_at_ - 1];
    --history_at_;
    HRESULT hr = NavigateTo(target, Move::kHistory);
    if (hr != S_OK || url_ != target) ++history_at_;  // cancelled: stay where we were
    return hr;
  });
}

// The mirror image of GoBack: the position moves first, Move::kHistory keeps NavigateTo from
// touching the list, and the position is moved back if the page did not change to the target.
HRESULT Browser::GoForward() {
  return Guard([&]() -> HRESULT {
    if (history_.empty() || history_at_ + 1 >= history_.size()) return E_FAIL;
    std::string target = history_[history_at_ + 1];
    ++history_at_;
    HRESULT hr = NavigateTo(target, Move::kHistory);
    if (hr != S_OK || url_ != target) --history_at_;
    return hr;
  });
}

HRESULT Browser::GoHome() { return Guard([&] { return NavigateTo("about:blank", Move::kNew); }); }
HRESULT Browser::GoSearch() { return E_NOTIMPL; }
HRESULT Browser::Refresh() { return Guard([&] { return NavigateTo(url_, Move::kReload); }); }
HRESULT Browser::Refresh2(VARIANT *) { return Refresh(); }
// Loading runs to its end inside Navigate: there is never a navigation to stop.
HRESULT Browser::Stop() { return S_OK; }

// Asks the listeners of both event interfaces whether the navigation may go on. They share one
// cancel flag, passed by reference, and a value other than VARIANT_FALSE stops the navigation.
// Also used for web links, before they are handed to the user's browser.
bool Browser::FireBeforeNavigate(const std::string &url) {
  VARIANT_BOOL cancel = VARIANT_FALSE;
  {
    VARIANT v_url, v_flags, v_target, v_post, v_headers, args[7];
    VariantInit(&v_url);
    v_url.vt = VT_BSTR;
    v_url.bstrVal = Bstr(url);
    VariantInit(&v_flags);
    v_flags.vt = VT_I4;
    v_flags.lVal = 0;
    VariantInit(&v_target);
    v_target.vt = VT_BSTR;
    v_target.bstrVal = nullptr;
    VariantInit(&v_post);
    VariantInit(&v_headers);
    v_headers.vt = VT_BSTR;
    v_headers.bstrVal = nullptr;
    // Listed last parameter first, as DISPPARAMS wants it: args[0] is the cancel flag, args[1] the
    // headers, and so on up to args[5], the address, and args[6], the control.
    VARIANT *refs[] = {&v_headers, &v_post, &v_target, &v_flags, &v_url};
    for (auto &a : args) VariantInit(&a);
    args[0].vt = VT_BOOL | VT_BYREF;
    args[0].pboolVal = &cancel;
    for (int i = 0; i < 5; ++i) {
      args[i + 1].vt = VT_VARIANT | VT_BYREF;
      args[i + 1].pvarVal = refs[i];
    }
    args[6].vt = VT_DISPATCH;
    // Lent without an added reference, as the arguments live only for this call. For that reason
    // args must not be passed to VariantClear, which would release the control; only the variants
    // that own strings are cleared.
    args[6].pdispVal = static_cast<IWebBrowser2 *>(this);
    DISPPARAMS params{args, nullptr, 7, 0};
    Fire(DISPID_BEFORENAVIGATE2, params, true);
    VariantClear(&v_url);
    VariantClear(&v_target);
    VariantClear(&v_headers);
  }
  // The older interface is asked only if the newer one raised no objection. Its event takes plain
  // values instead of references to variants and does not pass the control.
  if (cancel == VARIANT_FALSE) {
    VARIANT args[6];
    for (auto &a : args) VariantInit(&a);
    VARIANT post;
    VariantInit(&post);
    args[0].vt = VT_BOOL | VT_BYREF;
    args[0].pboolVal = &cancel;
    args[1].vt = VT_BSTR;  // headers
    args[2].vt = VT_VARIANT | VT_BYREF;
    args[2].pvarVal = &post;
    args[3].vt = VT_BSTR;  // target frame
    args[4].vt = VT_I4;
    args[5].vt = VT_BSTR;
    args[5].bstrVal = Bstr(url);
    DISPPARAMS params{args, nullptr, 6, 0};
    Fire(DISPID_BEFORENAVIGATE, params, false);
    VariantClear(&args[5]);
  }
  return cancel == VARIANT_FALSE;
}

// Reports a finished navigation in a fixed order: NavigateComplete2, then the older
// NavigateComplete, then DocumentComplete, which goes to the newer interface only.
void Browser::FireNavigated(const std::string &url) {
  for (DISPID id : {DISPID_NAVIGATECOMPLETE2, DISPID_DOCUMENTCOMPLETE}) {
    VARIANT v_url, args[2];
    VariantInit(&v_url);
    v_url.vt = VT_BSTR;
    v_url.bstrVal = Bstr(url);
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    args[0].vt = VT_VARIANT | VT_BYREF;
    args[0].pvarVal = &v_url;
    args[1].vt = VT_DISPATCH;
    args[1].pdispVal = static_cast<IWebBrowser2 *>(this);
    DISPPARAMS params{args, nullptr, 2, 0};
    Fire(id, params, true);
    VariantClear(&v_url);
    if (id == DISPID_NAVIGATECOMPLETE2) {
      VARIANT arg;
      VariantInit(&arg);
      arg.vt = VT_BSTR;
      arg.bstrVal = Bstr(url);
      DISPPARAMS old{&arg, nullptr, 1, 0};
      Fire(DISPID_NAVIGATECOMPLETE, old, false);
      VariantClear(&arg);
    }
  }
}

// A page without a title is announced by its address, the same rule get_LocationName follows. Both
// interfaces take the same single argument, so one parameter block serves both calls.
void Browser::FireTitle() {
  std::u16string title = page_->Title();
  if (title.empty()) title = qv::FromUtf8(url_);
  VARIANT arg;
  VariantInit(&arg);
  arg.vt = VT_BSTR;
  arg.bstrVal = SysAllocStringLen(title.data(), UINT(title.size()));
  DISPPARAMS params{&arg, nullptr, 1, 0};
  Fire(DISPID_TITLECHANGE, params, true);
  Fire(DISPID_TITLECHANGE, params, false);
  VariantClear(&arg);
}

// Sends one event to the sinks of one interface: those advised at the connection point and the
// client site when it answers the interface itself.
void Browser::Fire(DISPID id, DISPPARAMS &params, bool second) {
  std::vector<IDispatch *> sinks = (second ? events2_ : events_).Sinks();
  // The site gets a reference of its own, like those Sinks() added, so the loop can release each
  // entry alike and the site survives a handler that replaces it.
  if (IDispatch *site = second ? site_events2_ : site_events_) {
    site->AddRef();
    sinks.push_back(site);
  }
  AddRef();  // a handler may release the control
  for (IDispatch *sink : sinks) {
    VARIANT result;
    VariantInit(&result);
    // An exception from one handler is dropped so that the remaining sinks still get the event and
    // their references are released.
    try {
      sink->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
    } catch (...) {
    }
    VariantClear(&result);
    sink->Release();
  }
  // This may be the last reference, so no member may be used after it.
  Release();
}

void Browser::OnLink(const Address &address) {
  // Called from inside the page's mouse handling: the page must stay as it is until that ends.
  pending_link_ = address;
  // Only the latest link is kept. If two arrive before the posted message is handled, the first
  // message runs the second link and clears the flag, and the second message does nothing.
  link_pending_ = true;
  if (window_) PostMessageW(window_, kRunLink, 0, 0);
}

// ---- properties ---------------------------------------------------------------------------------

HRESULT Browser::get_Application(IDispatch **application) {
  // An interface pointer handed out carries a reference that the caller must release. get_Parent
  // goes the same way, so the control names itself as its own parent.
  if (!application) return E_POINTER;
  *application = static_cast<IWebBrowser2 *>(this);
  AddRef();
  return S_OK;
}
HRESULT Browser::get_Parent(IDispatch **parent) { return get_Application(parent); }
HRESULT Browser::get_Container(IDispatch **container) {
  if (!container) return E_POINTER;
  *container = nullptr;
  return S_OK;
}
// No document object model is offered.
HRESULT Browser::get_Document(IDispatch **document) {
  if (document) *document = nullptr;
  return E_NOTIMPL;
}
HRESULT Browser::get_TopLevelContainer(VARIANT_BOOL *topLevel) {
  if (!topLevel) return E_POINTER;
  *topLevel = VARIANT_FALSE;
  return S_OK;
}
HRESULT Browser::get_Type(BSTR *type) {
  if (!type) return E_POINTER;
  *type = Bstr("HTML Document");
  return *type ? S_OK : E_OUTOFMEMORY;
}
HRESULT Browser::get_Left(LONG *left) {
  if (!left) return E_POINTER;
  *left = position_.left;
  return S_OK;
}
HRESULT Browser::get_Top(LONG *top) {
  if (!top) return E_POINTER;
  *top = position_.top;
  return S_OK;
}
HRESULT Browser::get_Width(LONG *width) {
  if (!width) return E_POINTER;
  *width = position_.right - position_.left;
  return S_OK;
}
HRESULT Browser::get_Height(LONG *height) {
  if (!height) return E_POINTER;
  *height = position_.bottom - position_.top;
  return S_OK;
}
// Moves the rectangle without resizing it. With left 10 and right 110, put_Left(30) shifts both
// edges by 20, to 30 and 130. The new rectangle goes through SetObjectRects, which also moves the
// window if there is one.
HRESULT Browser::put_Left(LONG left) {
  RECT r = position_;
  OffsetRect(&r, left - r.left, 0);
  return SetObjectRects(&r, &r);
}
HRESULT Browser::put_Top(LONG top) {
  RECT r = position_;
  OffsetRect(&r, 0, top - r.top);
  return SetObjectRects(&r, &r);
}
HRESULT Browser::put_Width(LONG width) {
  RECT r = position_;
  // A negative width counts as zero, so the right edge never lies left of the left one. put_Height
  // does the same for the bottom edge.
  r.right = r.left + std::max(width, LONG(0));
  return SetObjectRects(&r, &r);
}
HRESULT Browser::put_Height(LONG height) {
  RECT r = position_;
  r.bottom = r.top + std::max(height, LONG(0));
  return SetObjectRects(&r, &r);
}
HRESULT Browser::get_LocationName(BSTR *name) {
  if (!name) return E_POINTER;
  std::u16string title = page_->Title();
  if (title.empty()) title = qv::FromUtf8(url_);
  *name = SysAllocStringLen(title.data(), UINT(title.size()));
  return *name ? S_OK : E_OUTOFMEMORY;
}
HRESULT Browser::get_LocationURL(BSTR *url) {
  if (!url) return E_POINTER;
  *url = Bstr(url_);
  return *url ? S_OK : E_OUTOFMEMORY;
}
HRESULT Browser::get_Busy(VARIANT_BOOL *busy) {
  if (!busy) return E_POINTER;
  *busy = ready_ == READYSTATE_LOADING ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
HRESULT Browser::get_ReadyState(READYSTATE *state) {
  if (!state) return E_POINTER;
  *state = ready_;
  return S_OK;
}

// The members of a top-level browser window: a control inside its host has none of them.
HRESULT Browser::Quit() { return E_NOTIMPL; }
HRESULT Browser::ClientToWindow(int *, int *) { return E_NOTIMPL; }
HRESULT Browser::PutProperty(BSTR, VARIANT) { return E_NOTIMPL; }
HRESULT Browser::GetProperty(BSTR, VARIANT *value) {
  if (value) VariantInit(value);
  return E_NOTIMPL;
}
HRESULT Browser::get_Name(BSTR *name) {
  if (!name) return E_POINTER;
  *name = Bstr("Web Browser Control");
  return *name ? S_OK : E_OUTOFMEMORY;
}
HRESULT Browser::get_HWND(SHANDLE_PTR *window) {
  if (!window) return E_POINTER;
  *window = 0;
  return E_FAIL;  // a control has no top-level window
}
HRESULT Browser::get_FullName(BSTR *fullName) {
  if (fullName) *fullName = nullptr;
  return E_NOTIMPL;
}
HRESULT Browser::get_Path(BSTR *path) {
  if (path) *path = nullptr;
  return E_NOTIMPL;
}
// Asks the window itself, not a stored flag, so the answer is also false while a parent window is
// hidden.
HRESULT Browser::get_Visible(VARIANT_BOOL *visible) {
  if (!visible) return E_POINTER;
  *visible = window_ && IsWindowVisible(window_) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
HRESULT Browser::put_Visible(VARIANT_BOOL visible) {
  if (!window_) return E_FAIL;
  ShowWindow(window_, visible ? SW_SHOW : SW_HIDE);
  return S_OK;
}
HRESULT Browser::get_StatusBar(VARIANT_BOOL *) { return E_NOTIMPL; }
HRESULT Browser::put_StatusBar(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Browser::get_StatusText(BSTR *text) {
  if (text) *text = nullptr;
  return E_NOTIMPL;
}
HRESULT Browser::put_StatusText(BSTR) { return E_NOTIMPL; }
HRESULT Browser::get_ToolBar(int *) { return E_NOTIMPL; }
HRESULT Browser::put_ToolBar(int) { return E_NOTIMPL; }
HRESULT Browser::get_MenuBar(VARIANT_BOOL *) { return E_NOTIMPL; }
HRESULT Browser::put_MenuBar(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Browser::get_FullScreen(VARIANT_BOOL *) { return E_NOTIMPL; }
HRESULT Browser::put_FullScreen(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Browser::ShowBrowserBar(VARIANT *, VARIANT *, VARIANT *) { return E_NOTIMPL; }
HRESULT Browser::get_Offline(VARIANT_BOOL *offline) {
  if (!offline) return E_POINTER;
  *offline = VARIANT_TRUE;  // nothing is ever fetched from the network
  return S_OK;
}
HRESULT Browser::put_Offline(VARIANT_BOOL) { return S_OK; }
HRESULT Browser::get_Silent(VARIANT_BOOL *silent) {
  if (!silent) return E_POINTER;
  *silent = VARIANT_TRUE;
  return S_OK;
}
HRESULT Browser::put_Silent(VARIANT_BOOL) { return S_OK; }
HRESULT Browser::get_RegisterAsBrowser(VARIANT_BOOL *) { return E_NOTIMPL; }
HRESULT Browser::put_RegisterAsBrowser(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Browser::get_RegisterAsDropTarget(VARIANT_BOOL *) { return E_NOTIMPL; }
HRESULT Browser::put_RegisterAsDropTarget(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Browser::get_TheaterMode(VARIANT_BOOL *) { return E_NOTIMPL; }
HRESULT Browser::put_TheaterMode(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Browser::get_AddressBar(VARIANT_BOOL *) { return E_NOTIMPL; }
HRESULT Browser::put_AddressBar(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT Browser::get_Resizable(VARIANT_BOOL *) { return E_NOTIMPL; }
HRESULT Browser::put_Resizable(VARIANT_BOOL) { return E_NOTIMPL; }

// Must agree with ExecWB on the supported commands. Copy is always supported but enabled only with
// a selection, matching the OLECMDERR_E_DISABLED that ExecWB returns without one.
HRESULT Browser::QueryStatusWB(OLECMDID command, OLECMDF *status) {
  if (!status) return E_POINTER;
  switch (command) {
    case OLECMDID_COPY:
      *status = OLECMDF(OLECMDF_SUPPORTED | (page_->HasSelection() ? OLECMDF_ENABLED : 0));
      return S_OK;
    case OLECMDID_SELECTALL:
    case OLECMDID_CLEARSELECTION:
    case OLECMDID_REFRESH:
    case OLECMDID_STOP:
      *status = OLECMDF(OLECMDF_SUPPORTED | OLECMDF_ENABLED);
      return S_OK;
    default:
      *status = OLECMDF(0);
      return OLECMDERR_E_NOTSUPPORTED;
  }
}

// The one place where commands are carried out, for the host, the context menu and the keyboard.
// Commands that change the selection break out of the switch to reach the repaint at the end; the
// others return directly.
HRESULT Browser::ExecWB(OLECMDID command, OLECMDEXECOPT, VARIANT *, VARIANT *) {
  return Guard([&]() -> HRESULT {
    switch (command) {
      case OLECMDID_COPY:
        if (!page_->HasSelection()) return OLECMDERR_E_DISABLED;
        Copy();
        return S_OK;
      case OLECMDID_SELECTALL:
        page_->SelectAll();
        break;
      case OLECMDID_CLEARSELECTION:
        page_->ClearSelection();
        break;
      case OLECMDID_REFRESH:
        return Refresh();
      case OLECMDID_STOP:
        return Stop();
      default:
        return OLECMDERR_E_NOTSUPPORTED;
    }
    if (window_) InvalidateRect(window_, nullptr, FALSE);
    return S_OK;
  });
}

// ---- OLE hosting --------------------------------------------------------------------------------

HRESULT Browser::SetClientSite(IOleClientSite *site) {
  return Guard([&]() -> HRESULT {
    // The new site is referenced before the old one is released, so that setting the same site
    // again cannot destroy it in between.
    if (site) site->AddRef();
    ReleaseSite();
    site_ = site;
    host_flags_ = 0;
    if (!site) return S_OK;
    // The optional interfaces of the site. Where the host does not offer one, the pointer stays
    // null, and each use tests for that.
    site->QueryInterface(IID_IDocHostUIHandler, reinterpret_cast<void **>(&host_ui_));
    site->QueryInterface(DIID_DWebBrowserEvents2, reinterpret_cast<void **>(&site_events2_));
    site->QueryInterface(DIID_DWebBrowserEvents, reinterpret_cast<void **>(&site_events_));
    if (host_ui_) {
      // The host's flags decide on the border and the scroll bars when the view window is created,
      // so the site must be set before activation; GetMiscStatus asks hosts for this order. The
      // two strings were allocated for the caller and are freed here unused.
      DOCHOSTUIINFO info{};
      info.cbSize = sizeof(info);
      if (host_ui_->GetHostInfo(&info) == S_OK) host_flags_ = info.dwFlags;
      if (info.pchHostCss) CoTaskMemFree(info.pchHostCss);
      if (info.pchHostNS) CoTaskMemFree(info.pchHostNS);
    }
    return S_OK;
  });
}

HRESULT Browser::GetClientSite(IOleClientSite **site) {
  if (!site) return E_POINTER;
  *site = site_;
  if (site_) site_->AddRef();
  return S_OK;
}
HRESULT Browser::SetHostNames(LPCOLESTR, LPCOLESTR) { return S_OK; }

// The save option has no meaning here, as the control holds nothing to save. Closing removes the
// window but keeps the client site, which is let go by SetClientSite or the destructor.
HRESULT Browser::Close(DWORD) {
  return Guard([&]() -> HRESULT {
    return InPlaceDeactivate();
  });
}

HRESULT Browser::SetMoniker(DWORD, IMoniker *) { return E_NOTIMPL; }
HRESULT Browser::GetMoniker(DWORD, DWORD, IMoniker **moniker) {
  if (moniker) *moniker = nullptr;
  return E_NOTIMPL;
}
HRESULT Browser::InitFromData(IDataObject *, BOOL, DWORD) { return E_NOTIMPL; }
HRESULT Browser::GetClipboardData(DWORD, IDataObject **data) {
  if (data) *data = nullptr;
  return E_NOTIMPL;
}

// Activation by the host. Showing verbs create the window on first use and make it visible;
// OLEIVERB_PRIMARY and OLEIVERB_UIACTIVATE also give it the focus and the active user interface.
// Repeating a verb on an active control creates nothing twice.
HRESULT Browser::DoVerb(LONG verb, MSG *, IOleClientSite *site, LONG, HWND parent, LPCRECT position) {
  return Guard([&]() -> HRESULT {
    if (site && site != site_) SetClientSite(site);
    switch (verb) {
      case OLEIVERB_HIDE:
        if (window_) ShowWindow(window_, SW_HIDE);
        return S_OK;
      case OLEIVERB_PRIMARY:
      case OLEIVERB_SHOW:
      case OLEIVERB_OPEN:
      case OLEIVERB_INPLACEACTIVATE:
      case OLEIVERB_UIACTIVATE:
        break;
      default:
        // By OLE's convention positive verbs belong to the object and negative ones are
        // predefined, so an unknown positive verb gets its own status code.
        return verb > 0 ? OLEOBJ_S_INVALIDVERB : E_NOTIMPL;
    }
    if (!window_) {
      // Fetched only now because InPlaceDeactivate gives this interface back; the next activation
      // has to ask for it again.
      if (!inplace_site_ && site_) site_->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void **>(&inplace_site_));
      if (inplace_site_ && inplace_site_->CanInPlaceActivate() == S_FALSE) return E_FAIL;
      // The parent window given by the caller wins; otherwise the site's window is used. Without
      // either there is nothing to create a child window in.
      HWND host = parent;
      if (!host && inplace_site_) inplace_site_->GetWindow(&host);
      if (!host) return E_INVALIDARG;
      RECT r{0, 0, 0, 0};
      if (position) {
        r = *position;
      } else if (inplace_site_) {
        // With no rectangle from the caller, the site supplies one. Its frame and document windows
        // come along with references of their own, which are released at once because only the
        // rectangle is needed.
        IOleInPlaceFrame *frame = nullptr;
        IOleInPlaceUIWindow *doc = nullptr;
        RECT clip{};
        OLEINPLACEFRAMEINFO info{};
        info.cb = sizeof(info);
        inplace_site_->GetWindowContext(&frame, &doc, &r, &clip, &info);
        if (frame) frame->Release();
        if (doc) doc->Release();
      }
      HRESULT hr = CreateViewWindow(host, r);
      if (FAILED(hr)) return hr;
      if (inplace_site_) inplace_site_->OnInPlaceActivate();
      active_ = true;
    }
    if (verb != OLEIVERB_HIDE) ShowWindow(window_, SW_SHOWNA);
    if (verb == OLEIVERB_UIACTIVATE || verb == OLEIVERB_PRIMARY) {
      if (!ui_active_) {
        // Set before the host is called, so that a nested activation from within OnUIActivate or
        // ShowUI does not announce it again.
        ui_active_ = true;
        if (inplace_site_) inplace_site_->OnUIActivate();
        if (host_ui_)
          host_ui_->ShowUI(0, static_cast<IOleInPlaceActiveObject *>(this), nullptr, nullptr, nullptr);
      }
      SetFocus(window_);
    }
    return S_OK;
  });
}

HRESULT Browser::EnumVerbs(IEnumOLEVERB **verbs) {
  if (verbs) *verbs = nullptr;
  return OLEOBJ_E_NOVERBS;
}
HRESULT Browser::Update() { return S_OK; }
HRESULT Browser::IsUpToDate() { return S_OK; }
HRESULT Browser::GetUserClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_WebBrowser;
  return S_OK;
}
HRESULT Browser::GetUserType(DWORD, LPOLESTR *userType) {
  if (userType) *userType = nullptr;
  return E_NOTIMPL;
}
// Extents in HIMETRIC (0.01 mm) at 96 pixels per inch.
HRESULT Browser::SetExtent(DWORD, SIZE *size) {
  if (!size) return E_POINTER;
  RECT r = position_;
  // An inch is 2540 units or 96 pixels, so 5080 units become 192 pixels. MulDiv rounds to the
  // nearest pixel, so values need not survive a round trip: 100 units become 4 pixels, which
  // GetExtent reports as 106.
  r.right = r.left + MulDiv(size->cx, 96, 2540);
  r.bottom = r.top + MulDiv(size->cy, 96, 2540);
  position_ = r;
  if (window_) SetWindowPos(window_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return S_OK;
}
HRESULT Browser::GetExtent(DWORD, SIZE *size) {
  if (!size) return E_POINTER;
  size->cx = MulDiv(position_.right - position_.left, 2540, 96);
  size->cy = MulDiv(position_.bottom - position_.top, 2540, 96);
  return S_OK;
}
HRESULT Browser::Advise(IAdviseSink *, DWORD *connection) {
  if (connection) *connection = 0;
  return E_NOTIMPL;
}
HRESULT Browser::Unadvise(DWORD) { return E_NOTIMPL; }
HRESULT Browser::EnumAdvise(IEnumSTATDATA **advise) {
  if (advise) *advise = nullptr;
  return E_NOTIMPL;
}
HRESULT Browser::GetMiscStatus(DWORD, DWORD *status) {
  if (!status) return E_POINTER;
  *status = OLEMISC_RECOMPOSEONRESIZE | OLEMISC_INSIDEOUT | OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST;
  return S_OK;
}
HRESULT Browser::SetColorScheme(tagLOGPALETTE *) { return E_NOTIMPL; }

HRESULT Browser::GetWindow(HWND *window) {
  if (!window) return E_POINTER;
  *window = window_;
  return window_ ? S_OK : E_FAIL;
}
HRESULT Browser::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

// Takes activation back in reverse order: user interface, window, then the notice to the site. It
// does nothing on an inactive control, so Close may be called at any time. DoVerb can activate the
// control again afterwards.
HRESULT Browser::InPlaceDeactivate() {
  return Guard([&]() -> HRESULT {
    if (!active_ && !window_) return S_OK;
    UIDeactivate();
    DestroyViewWindow();
    active_ = false;
    if (inplace_site_) {
      // The member is cleared before the host is notified, so a nested deactivation finds nothing
      // left to do. The local pointer keeps the reference until the notice has been given.
      IOleInPlaceSite *site = inplace_site_;
      inplace_site_ = nullptr;
      site->OnInPlaceDeactivate();
      site->Release();
    }
    return S_OK;
  });
}

HRESULT Browser::UIDeactivate() {
  if (!ui_active_) return S_OK;
  // Cleared first, so a host that deactivates again from within HideUI gets an immediate S_OK.
  ui_active_ = false;
  if (host_ui_) host_ui_->HideUI();
  if (inplace_site_) inplace_site_->OnUIDeactivate(FALSE);
  return S_OK;
}

HRESULT Browser::SetObjectRects(LPCRECT position, LPCRECT) {
  if (!position) return E_POINTER;
  // Stored even without a window: layout then uses this size, and the position properties and
  // GetExtent answer from it. With a window, a change of size comes back as WM_SIZE and lays out
  // the page there, so only the branch without one calls Relayout.
  position_ = *position;
  if (window_)
    SetWindowPos(window_, nullptr, position->left, position->top, position->right - position->left,
                 position->bottom - position->top, SWP_NOZORDER | SWP_NOACTIVATE);
  else
    Relayout();
  return S_OK;
}
HRESULT Browser::ReactivateAndUndo() { return E_NOTIMPL; }

// Offers the host's message to the control's keys. S_FALSE tells the host to process it itself,
// which is the answer for messages other than WM_KEYDOWN, for windows outside the view and for
// keys HandleKey does not use.
HRESULT Browser::TranslateAccelerator(MSG *msg) {
  if (!msg) return E_INVALIDARG;
  if (!window_ || msg->message != WM_KEYDOWN) return S_FALSE;
  if (msg->hwnd != window_ && !IsChild(window_, msg->hwnd)) return S_FALSE;
  return Guard([&] { return HandleKey(msg->wParam) ? S_OK : S_FALSE; });
}
HRESULT Browser::OnFrameWindowActivate(BOOL) { return S_OK; }
HRESULT Browser::OnDocWindowActivate(BOOL) { return S_OK; }
HRESULT Browser::ResizeBorder(LPCRECT, IOleInPlaceUIWindow *, BOOL) { return S_OK; }
HRESULT Browser::EnableModeless(BOOL) { return S_OK; }

HRESULT Browser::EnumConnectionPoints(IEnumConnectionPoints **points) {
  if (points) *points = nullptr;
  return E_NOTIMPL;
}
// Only the two browser event interfaces have a connection point. The reference added to the result
// is counted on the Browser, as EventPoint forwards it.
HRESULT Browser::FindConnectionPoint(REFIID riid, IConnectionPoint **point) {
  if (!point) return E_POINTER;
  *point = nullptr;
  if (riid == DIID_DWebBrowserEvents2) *point = &events2_;
  else if (riid == DIID_DWebBrowserEvents) *point = &events_;
  else return CONNECT_E_NOCONNECTION;
  (*point)->AddRef();
  return S_OK;
}

// ---- the window ---------------------------------------------------------------------------------

HRESULT Browser::CreateViewWindow(HWND parent, const RECT &r) {
  if (!gViewClass.Register()) return E_FAIL;
  // The window is created without WS_VISIBLE; DoVerb shows it once activation has succeeded.
  DWORD style = WS_CHILD | WS_CLIPCHILDREN | WS_TABSTOP;
  if (!(host_flags_ & DOCHOSTUIFLAG_SCROLL_NO)) style |= WS_VSCROLL | WS_HSCROLL;
  DWORD ex = (host_flags_ & DOCHOSTUIFLAG_NO3DBORDER) ? 0 : WS_EX_CLIENTEDGE;
  position_ = r;
  // Passing this lets ViewProc find the object at WM_NCCREATE. Until the call returns window_ is
  // still null, so the WM_SIZE handler ignores sizes sent during creation, and the explicit
  // Relayout below does the first layout.
  window_ = CreateWindowExW(ex, kViewClass, u"", style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                            nullptr, nullptr, this);
  if (!window_) return E_FAIL;
  Relayout();
  return S_OK;
}

void Browser::DestroyViewWindow() {
  if (!window_) return;
  HWND w = window_;
  // Both links are cut before DestroyWindow: messages sent during destruction go to the default
  // procedure, and a nested call finds window_ null and returns.
  window_ = nullptr;
  SetWindowLongPtrW(w, GWLP_USERDATA, 0);
  DestroyWindow(w);
}

void Browser::Relayout() {
  // Showing a scroll bar resizes the client area, which lays the page out again; where one
  // bar makes the other necessary and that one the first superfluous, this would not end.
  // The passes are bounded: the last one leaves the bars as they stand.
  if (in_relayout_) {
    // Reached when UpdateScrollBars shows or hides a bar and the resulting WM_SIZE calls back in
    // here. The request is only noted, and the outer loop makes another pass with the new client
    // size.
    relayout_again_ = true;
    return;
  }
  in_relayout_ = true;
  for (int pass = 0; pass < 4; ++pass) {
    relayout_again_ = false;
    int width = position_.right - position_.left, height = position_.bottom - position_.top;
    if (window_) {
      RECT client{};
      GetClientRect(window_, &client);
      width = client.right;
      height = client.bottom;
    }
    // Without a window the stored rectangle gives the size. At least one pixel each way is passed
    // on, so the page never has to lay out into an empty or negative area.
    page_->Layout(std::max(width, 1), std::max(height, 1));
    UpdateScrollBars();
    if (!relayout_again_) break;
  }
  in_relayout_ = false;
}

// Limits the scroll offsets to the page and brings the bars up to date. The offsets are limited
// even when the host wants no scroll bars, since keys, wheel and anchors still scroll then.
void Browser::UpdateScrollBars() {
  if (!window_) return;
  RECT client{};
  GetClientRect(window_, &client);
  int max_y = std::max(0, page_->Height() - int(client.bottom));
  int max_x = std::max(0, page_->Width() - int(client.right));
  scroll_y_ = std::clamp(scroll_y_, 0, max_y);
  scroll_x_ = std::clamp(scroll_x_, 0, max_x);
  if (host_flags_ & DOCHOSTUIFLAG_SCROLL_NO) return;
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  si.fMask = SIF_ALL;
  // The range is inclusive, hence the minus one. For a page 1000 high in a view of 400, nMax is
  // 999 and nPage 400, so the thumb stops at 999 - 400 + 1 = 600, the same limit as max_y. A page
  // that fits leaves no room to scroll, and the bar is hidden.
  si.nMax = std::max(page_->Height() - 1, 0);
  si.nPage = UINT(client.bottom);
  si.nPos = scroll_y_;
  SetScrollInfo(window_, SB_VERT, &si, TRUE);
  si.nMax = std::max(page_->Width() - 1, 0);
  si.nPage = UINT(client.right);
  si.nPos = scroll_x_;
  SetScrollInfo(window_, SB_HORZ, &si, TRUE);
}

// Callers may pass offsets beyond the page, since UpdateScrollBars limits them; End simply passes
// the page height. The repaint test compares the limited values, so scrolling on at the edge draws
// nothing. Without a window the offsets stay as given until one is created.
void Browser::ScrollTo(int x, int y) {
  int old_x = scroll_x_, old_y = scroll_y_;
  scroll_x_ = x;
  scroll_y_ = y;
  UpdateScrollBars();
  if (window_ && (old_x != scroll_x_ || old_y != scroll_y_)) InvalidateRect(window_, nullptr, FALSE);
}

void Browser::ScrollToAnchor(const std::string &name) {
  int top = page_->AnchorTop(name);
  // A negative answer leaves the view where it is.
  if (top >= 0) ScrollTo(scroll_x_, top);
}

// Turns a mouse position in the window into one on the page: at a vertical offset of 200, a click
// at 50 is at 250. The macros keep the sign, which matters while the captured mouse is dragged
// above or left of the view.
POINT Browser::DocumentPoint(LPARAM lParam) const {
  return {GET_X_LPARAM(lParam) + scroll_x_, GET_Y_LPARAM(lParam) + scroll_y_};
}

void Browser::Copy() {
  // Both texts are built before the clipboard is opened, so running out of memory here cannot
  // leave it open and blocked for other programs.
  std::u16string text = page_->SelectedText();
  std::string html = HtmlClipboard(page_->SelectedHtml());
  if (!OpenClipboard(window_)) return;
  EmptyClipboard();
  // The sizes include the terminating zero. After SetClipboardData succeeds the memory belongs to
  // the system and must not be freed here. The plain text goes in first and is offered even if the
  // HTML format cannot be added.
  if (HGLOBAL h = GlobalCopy(text.c_str(), (text.size() + 1) * sizeof(char16_t))) SetClipboardData(CF_UNICODETEXT, h);
  UINT format = RegisterClipboardFormatW(u"HTML Format");
  if (format)
    if (HGLOBAL h = GlobalCopy(html.c_str(), html.size() + 1)) SetClipboardData(format, h);
  CloseClipboard();
}

// The host may show a menu of its own; an answer other than S_OK brings up the built-in one. The
// chosen command is run through ExecWB only after the menu has been destroyed.
void Browser::ShowMenu(POINT screen) {
  if (host_ui_) {
    HRESULT hr = host_ui_->ShowContextMenu(page_->HasSelection() ? CONTEXT_MENU_TEXTSELECT : CONTEXT_MENU_DEFAULT,
                                           &screen, nullptr, nullptr);
    if (hr == S_OK) return;  // the host showed its own
  }
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  AppendMenuW(menu, MF_STRING | (page_->HasSelection() ? 0 : MF_GRAYED), kCopyCommand, u"&Copy");
  AppendMenuW(menu, MF_STRING, kSelectAllCommand, u"Select &all");
  UINT command = UINT(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, 0, window_, nullptr));
  DestroyMenu(menu);
  if (command == kCopyCommand) ExecWB(OLECMDID_COPY, OLECMDEXECOPT_DODEFAULT, nullptr, nullptr);
  else if (command == kSelectAllCommand) ExecWB(OLECMDID_SELECTALL, OLECMDEXECOPT_DODEFAULT, nullptr, nullptr);
}

// Handles a key for both WM_KEYDOWN and TranslateAccelerator; true means the key is used up and
// must not be passed on.
bool Browser::HandleKey(WPARAM key) {
  bool control = GetKeyState(VK_CONTROL) < 0;
  RECT client{};
  if (window_) GetClientRect(window_, &client);
  // A page is the view's height less one line step, but never under one step: a view of 400 moves
  // by 360, one of 60 by 40.
  int page = std::max(int(client.bottom) - kLineStep, kLineStep);
  if (control && key == 'A') return ExecWB(OLECMDID_SELECTALL, OLECMDEXECOPT_DODEFAULT, nullptr, nullptr) == S_OK;
  if (control && (key == 'C' || key == VK_INSERT)) {
    // The result is ignored: with nothing selected the shortcut does nothing, yet it still counts
    // as handled.
    ExecWB(OLECMDID_COPY, OLECMDEXECOPT_DODEFAULT, nullptr, nullptr);
    return true;
  }
  switch (key) {
    case VK_UP: ScrollTo(scroll_x_, scroll_y_ - kLineStep); return true;
    case VK_DOWN: ScrollTo(scroll_x_, scroll_y_ + kLineStep); return true;
    case VK_LEFT: ScrollTo(scroll_x_ - kLineStep, scroll_y_); return true;
    case VK_RIGHT: ScrollTo(scroll_x_ + kLineStep, scroll_y_); return true;
    case VK_PRIOR: ScrollTo(scroll_x_, scroll_y_ - page); return true;
    case VK_NEXT:
    case VK_SPACE: ScrollTo(scroll_x_, scroll_y_ + page); return true;
    case VK_HOME: ScrollTo(scroll_x_, 0); return true;
    case VK_END: ScrollTo(scroll_x_, page_->Height()); return true;
    default: return false;
  }
}

LRESULT Browser::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      if (window == window_) Relayout();
      return 0;
    case WM_ERASEBKGND:
      // Claims the background is erased, because WM_PAINT covers the whole client area; erasing
      // first would only flicker.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      RECT client{};
      GetClientRect(window, &client);
      // The page is drawn into a bitmap and copied to the screen in one step. The bitmap is at
      // least one pixel in each direction, since a view can be resized to nothing.
      HDC memory = CreateCompatibleDC(dc);
      HBITMAP bitmap = CreateCompatibleBitmap(dc, std::max(int(client.right), 1), std::max(int(client.bottom), 1));
      HGDIOBJ old = SelectObject(memory, bitmap);
      HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
      FillRect(memory, &client, white);
      DeleteObject(white);
      page_->Draw(memory, scroll_x_, scroll_y_, client);
      BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
      // A bitmap cannot be deleted while it is selected into a device context, so the old one is
      // put back first.
      SelectObject(memory, old);
      DeleteObject(bitmap);
      DeleteDC(memory);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_VSCROLL:
    case WM_HSCROLL: {
      bool vertical = message == WM_VSCROLL;
      SCROLLINFO si{};
      si.cbSize = sizeof(si);
      si.fMask = SIF_ALL;
      GetScrollInfo(window, vertical ? SB_VERT : SB_HORZ, &si);
      // Paging by the scroll bar keeps the same overlap as the Page Up and Page Down keys. The
      // horizontal codes have the same values as the vertical ones, so one switch serves both
      // bars.
      int pos = si.nPos, step = int(si.nPage) > kLineStep ? int(si.nPage) - kLineStep : kLineStep;
      switch (LOWORD(wParam)) {
        case SB_LINEUP: pos -= kLineStep; break;
        case SB_LINEDOWN: pos += kLineStep; break;
        case SB_PAGEUP: pos -= step; break;
        case SB_PAGEDOWN: pos += step; break;
        case SB_THUMBTRACK:
        // The thumb position is read from the scroll information because wParam carries only 16
        // bits of it, too few for a long page.
        case SB_THUMBPOSITION: pos = si.nTrackPos; break;
        case SB_TOP: pos = 0; break;
        case SB_BOTTOM: pos = si.nMax; break;
        default: break;
      }
      if (vertical) ScrollTo(scroll_x_, pos);
      else ScrollTo(pos, scroll_y_);
      return 0;
    }
    case WM_MOUSEWHEEL: {
      int delta = GET_WHEEL_DELTA_WPARAM(wParam);
      // One notch of the wheel is WHEEL_DELTA, 120, and moves the page by 120 * 3 * 40 / 240 = 60
      // pixels. Turning the wheel away from the user gives a positive delta and so a smaller
      // offset.
      ScrollTo(scroll_x_, scroll_y_ - delta * 3 * kLineStep / (2 * WHEEL_DELTA));
      return 0;
    }
    case WM_GETDLGCODE:
      // Inside a dialog the arrow keys would otherwise move the focus between controls. Tab is not
      // claimed, so it still leaves the view.
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
      if (HandleKey(wParam)) return 0;
      break;
    case WM_LBUTTONDOWN: {
      SetFocus(window);
      // Capture keeps mouse messages coming while a selection is dragged outside the window;
      // WM_LBUTTONUP gives it back.
      SetCapture(window);
      pressed_ = true;
      dragging_ = false;
      // Kept in page coordinates, so the start of a selection stays on its text if the page is
      // scrolled during the drag.
      press_ = DocumentPoint(lParam);
      bool repaint = page_->HasSelection();
      page_->ClearSelection();
      // Combined with |= and not ||, so the page is told of the press even when clearing the
      // selection already calls for a repaint.
      repaint |= page_->MouseDown(press_.x, press_.y, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      if (repaint) InvalidateRect(window, nullptr, FALSE);
      return 0;
    }
    case WM_MOUSEMOVE: {
      POINT p = DocumentPoint(lParam);
      // A press becomes a drag after more than 3 pixels either way: from 100, moving to 103 is
      // still a click, 104 is a drag. Once dragging_ is set, coming back near the start keeps
      // selecting.
      if (pressed_ && (dragging_ || std::abs(p.x - press_.x) > 3 || std::abs(p.y - press_.y) > 3)) {
        dragging_ = true;
        page_->SelectBetween(press_, p);
        InvalidateRect(window, nullptr, FALSE);
      } else if (page_->MouseMove(p.x, p.y, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))) {
        InvalidateRect(window, nullptr, FALSE);
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      // A release without a press seen by this window is ignored.
      if (!pressed_) return 0;
      pressed_ = false;
      ReleaseCapture();
      POINT p = DocumentPoint(lParam);
      // The release that ends a drag is not passed to the page, so finishing a selection does not
      // count as a click.
      if (!dragging_ && page_->MouseUp(p.x, p.y, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)))
        InvalidateRect(window, nullptr, FALSE);
      dragging_ = false;
      return 0;
    }
    case WM_SETCURSOR:
      // Only the client area takes the page's cursor; the scroll bars and the border get theirs
      // from the default procedure.
      if (LOWORD(lParam) == HTCLIENT) {
        SetCursor(LoadCursorW(nullptr, page_->Cursor() == "pointer" ? IDC_HAND : IDC_ARROW));
        return TRUE;
      }
      break;
    case WM_CONTEXTMENU: {
      POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // Both coordinates are -1 when the menu was asked for from the keyboard; it then opens at
      // the view's top left corner.
      if (screen.x == -1 && screen.y == -1) {
        screen = {0, 0};
        ClientToScreen(window, &screen);
      }
      ShowMenu(screen);
      return 0;
    }
    case kRunLink: {
      if (!link_pending_) return 0;
      // The flag is cleared and the link copied before events are fired, since a handler may pump
      // messages or cause another link to be stored.
      link_pending_ = false;
      Address a = pending_link_;
      if (a.kind == Address::Kind::kWeb) {
        // Handed to the user's browser, after the host had its say.
        if (FireBeforeNavigate(a.url)) ShellExecuteW(window, u"open", qv::FromUtf8(a.url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
      } else if (a.kind == Address::Kind::kFile || a.kind == Address::Kind::kBlank) {
        // A handler may release the control, and NavigateTo goes on using its members between
        // events. No COM caller holds a reference for a window message, so one is taken here.
        AddRef();
        NavigateTo(a.fragment.empty() ? a.url : a.url + "#" + a.fragment, Move::kNew);
        Release();
      }
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace qv::web
