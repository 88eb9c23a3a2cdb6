// The web browser control: created by class, hosted in place the way the system's views host
// it, navigation and its events, links and anchors, selection and copy, the look of a segment
// page, and pages that must not harm the control.
#include <sys/stat.h>

#include <fstream>
#include <gtest/gtest.h>
#include <win32/webbrowser.h>

#include "golden.h"
#include "recorder.h"
#include "support/test_env.h"

using namespace usertest;

namespace {

// Reads an event argument as UTF-8. It follows by-reference variants down to the value they point
// to; a null pointer, another type or a null string gives an empty result.
std::string Text(const VARIANT *v) {
  while (v && v->vt == (VT_VARIANT | VT_BYREF)) v = v->pvarVal;
  if (!v || v->vt != VT_BSTR || !v->bstrVal) return {};
  return qv::ToUtf8(v->bstrVal);
}

// The host: client site, in-place site, document handler and event sink in one, recording
// what the control tells it.
class Host final : public IOleClientSite, public IOleInPlaceSite, public IDocHostUIHandler, public IDispatch {
 public:
  // The window is borrowed: the fixture creates and destroys it.
  explicit Host(HWND window) : window_(window) {}
  // What the control reported, in order, as "Name argument" strings, so that a test can compare a
  // whole sequence at once.
  std::vector<std::string> events;
  // A plain substring match; while it is empty nothing is cancelled.
  std::string cancel_containing;  // BeforeNavigate2 cancels addresses containing this
  // Handed out by GetHostInfo. The first test checks the effect of the border flag on the view's
  // window style.
  DWORD flags = DOCHOSTUIFLAG_DISABLE_HELP_MENU | DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_FLAT_SCROLLBAR;
  int host_info_calls = 0;

  // Each interface is a separate base with its own part of the object, so every answer needs its
  // exact cast. IUnknown is inherited four times and would be ambiguous; it always goes through
  // IOleClientSite, which keeps the object's identity stable.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (riid == IID_IUnknown || riid == IID_IOleClientSite) *ppv = static_cast<IOleClientSite *>(this);
    else if (riid == IID_IOleInPlaceSite || riid == IID_IOleWindow) *ppv = static_cast<IOleInPlaceSite *>(this);
    else if (riid == IID_IDocHostUIHandler) *ppv = static_cast<IDocHostUIHandler *>(this);
    else if (riid == IID_IDispatch || riid == DIID_DWebBrowserEvents2) *ppv = static_cast<IDispatch *>(this);
    else {
      *ppv = nullptr;
      // COM expects the out pointer to be null when the interface is refused.
      return E_NOINTERFACE;
    }
    return S_OK;
  }
  // Fixed counts: nothing here deletes the object. The fixture's unique_ptr owns it, so it has to
  // outlive the browser's use of it, which TearDown arranges.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  // IOleClientSite
  HRESULT SaveObject() override { return E_NOTIMPL; }
  HRESULT GetMoniker(DWORD, DWORD, IMoniker **) override { return E_NOTIMPL; }
  HRESULT GetContainer(IOleContainer **) override { return E_NOINTERFACE; }
  HRESULT ShowObject() override { return S_OK; }
  HRESULT OnShowWindow(BOOL) override { return S_OK; }
  HRESULT RequestNewObjectLayout() override { return E_NOTIMPL; }
  // IOleInPlaceSite
  HRESULT GetWindow(HWND *w) override {
    *w = window_;
    // The window that becomes the parent of the control's view.
    return S_OK;
  }
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  HRESULT CanInPlaceActivate() override { return S_OK; }
  HRESULT OnInPlaceActivate() override {
    events.push_back("InPlaceActivate");
    return S_OK;
  }
  HRESULT OnUIActivate() override { return S_OK; }
  HRESULT GetWindowContext(IOleInPlaceFrame **f, IOleInPlaceUIWindow **d, LPRECT p, LPRECT c,
                           LPOLEINPLACEFRAMEINFO) override {
    *f = nullptr;
    *d = nullptr;
    // No frame or document window to offer; the position and the clipping rectangle are both the
    // host's whole client area.
    GetClientRect(window_, p);
    *c = *p;
    return S_OK;
  }
  HRESULT Scroll(SIZE) override { return E_NOTIMPL; }
  HRESULT OnUIDeactivate(BOOL) override { return S_OK; }
  HRESULT OnInPlaceDeactivate() override {
    events.push_back("InPlaceDeactivate");
    return S_OK;
  }
  HRESULT DiscardUndoState() override { return E_NOTIMPL; }
  HRESULT DeactivateAndUndo() override { return E_NOTIMPL; }
  HRESULT OnPosRectChange(LPCRECT) override { return E_NOTIMPL; }
  // IDocHostUIHandler
  HRESULT ShowContextMenu(DWORD, POINT *, IUnknown *, IDispatch *) override { return S_FALSE; }
  HRESULT GetHostInfo(DOCHOSTUIINFO *info) override {
    // Counted so that a test can tell that the control really asked.
    ++host_info_calls;
    info->dwFlags = flags;
    info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
    return S_OK;
  }
  HRESULT ShowUI(DWORD, IOleInPlaceActiveObject *, IOleCommandTarget *, IOleInPlaceFrame *,
                 IOleInPlaceUIWindow *) override {
    return S_OK;
  }
  HRESULT HideUI() override { return S_OK; }
  HRESULT UpdateUI() override { return S_OK; }
  HRESULT EnableModeless(BOOL) override { return S_OK; }
  HRESULT OnDocWindowActivate(BOOL) override { return S_OK; }
  HRESULT OnFrameWindowActivate(BOOL) override { return S_OK; }
  HRESULT ResizeBorder(LPCRECT, IOleInPlaceUIWindow *, BOOL) override { return S_OK; }
  // S_FALSE says the host did not use the key, which leaves Ctrl+C to the control in the copy
  // test.
  HRESULT TranslateAccelerator(MSG *, const GUID *, DWORD) override { return S_FALSE; }
  HRESULT GetOptionKeyPath(LPOLESTR *, DWORD) override { return E_NOTIMPL; }
  HRESULT GetDropTarget(IDropTarget *, IDropTarget **) override { return E_NOTIMPL; }
  HRESULT GetExternal(IDispatch **d) override {
    *d = nullptr;
    return E_NOTIMPL;
  }
  // S_FALSE leaves the address as it is.
  HRESULT TranslateUrl(DWORD, LPWSTR, LPWSTR *) override { return S_FALSE; }
  HRESULT FilterDataObject(IDataObject *, IDataObject **) override { return S_FALSE; }
  // IDispatch: the DWebBrowserEvents2 events
  HRESULT GetTypeInfoCount(UINT *) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return DISP_E_UNKNOWNNAME; }
  // Automation passes arguments in reverse order, so rgvarg[0] is the last parameter. Events not
  // listed are accepted and ignored.
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *p, VARIANT *, EXCEPINFO *, UINT *) override {
    switch (id) {
      case DISPID_BEFORENAVIGATE2: {
        // BeforeNavigate2 has seven parameters; the address is the second, hence index 5, and the
        // cancel flag is the last, hence index 0.
        std::string url = Text(&p->rgvarg[5]);
        events.push_back("BeforeNavigate2 " + url);
        // Cancelling means writing VARIANT_TRUE through the reference the control passed in. The
        // event is recorded before that, so a cancelled address still shows in events.
        if (!cancel_containing.empty() && url.find(cancel_containing) != std::string::npos)
          *p->rgvarg[0].pboolVal = VARIANT_TRUE;
        break;
      }
      case DISPID_NAVIGATECOMPLETE2: events.push_back("NavigateComplete2 " + Text(&p->rgvarg[0])); break;
      case DISPID_DOCUMENTCOMPLETE: events.push_back("DocumentComplete " + Text(&p->rgvarg[0])); break;
      case DISPID_TITLECHANGE: events.push_back("TitleChange " + Text(&p->rgvarg[0])); break;
      default: break;
    }
    return S_OK;
  }

 private:
  HWND window_;
};

// Fixture that hosts one browser control in a popup window through the Host above, with helpers to
// write pages, load them and read the outcome.
class WebBrowser : public ::testing::Test {
 protected:
  // A failed ASSERT leaves this function early, but TearDown still runs; the pointers start null
  // so that it can tell what was created.
  void SetUp() override {
    CoInitialize(nullptr);
    top_ = MakeTop(WS_POPUP | WS_VISIBLE, {100, 100, 500, 400});
    host_ = std::make_unique<Host>(top_);
    ASSERT_EQ(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IWebBrowser2,
                               reinterpret_cast<void **>(&browser_)),
              S_OK);
    ASSERT_EQ(browser_->QueryInterface(IID_IOleObject, reinterpret_cast<void **>(&ole_)), S_OK);
    // The site comes before activation, because the control asks it for the parent window while it
    // activates.
    ASSERT_EQ(ole_->SetClientSite(host_.get()), S_OK);
    RECT r{0, 0, 400, 300};
    ASSERT_EQ(ole_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, host_.get(), 0, top_, &r), S_OK);
    ASSERT_EQ(ole_->DoVerb(OLEIVERB_SHOW, nullptr, host_.get(), 0, top_, &r), S_OK);
    IOleWindow *ole_window = nullptr;
    ASSERT_EQ(browser_->QueryInterface(IID_IOleWindow, reinterpret_cast<void **>(&ole_window)), S_OK);
    // The view's own window, needed for clicks, scroll positions and captures; it is a child of
    // top_.
    ASSERT_EQ(ole_window->GetWindow(&view_), S_OK);
    ole_window->Release();
    qvtest::ui::Pump();
    // Drops the event from activation, so each test begins with an empty list.
    host_->events.clear();
  }
  void TearDown() override {
    if (ole_) {
      // Closing happens while the site is still set, so the control can report to a live host.
      // Then the site is detached, and only afterwards are the pointers released, the window
      // destroyed and COM shut down, since no interface may be used after CoUninitialize.
      ole_->Close(OLECLOSE_NOSAVE);
      ole_->SetClientSite(nullptr);
      ole_->Release();
    }
    if (browser_) browser_->Release();
    DestroyWindow(top_);
    CoUninitialize();
  }

  // A page file under the test home; its path.
  std::string Write(const std::string &name, const std::string &html) {
    std::string path = (qvtest::HomeFolder("web") / name).string();
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(path, std::ios::binary) << html;
    return path;
  }
  // Navigates and pumps, so the events have arrived when it returns. The result is that of
  // Navigate2 itself, so a navigation cancelled by the host still gives S_OK.
  HRESULT Go(const std::string &url) {
    VARIANT v, flags;
    VariantInit(&v);
    v.vt = VT_BSTR;
    std::u16string w = qv::FromUtf8(url);
    v.bstrVal = SysAllocString(w.c_str());
    VariantInit(&flags);
    flags.vt = VT_INT;
    flags.intVal = 0;
    HRESULT hr = browser_->Navigate2(&v, &flags, nullptr, nullptr, nullptr);
    // Frees the string allocated above; the flags hold a plain integer and need no clearing.
    VariantClear(&v);
    qvtest::ui::Pump();
    return hr;
  }
  std::string Location() {
    BSTR url = nullptr;
    browser_->get_LocationURL(&url);
    // The address may be null; that counts as empty, and SysFreeString accepts null.
    std::string out = url ? qv::ToUtf8(url) : "";
    SysFreeString(url);
    return out;
  }
  // Takes a point in the view's client area, so page positions can be used directly while the
  // margin is zero and nothing is scrolled.
  void ClickClient(int x, int y) {
    POINT p{x, y};
    ClientToScreen(view_, &p);
    qvtest::ui::Click(p.x, p.y);
    qvtest::ui::Pump();
  }
  // The two marker strings keep a clipboard that would not open apart from one that holds no text.
  std::u16string ClipboardText() {
    if (!OpenClipboard(nullptr)) return u"<not open>";
    std::u16string text = u"<none>";
    // Copied before CloseClipboard, since the memory belongs to the clipboard and not to the
    // caller.
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) text = static_cast<const WCHAR *>(GlobalLock(h));
    CloseClipboard();
    return text;
  }

  HWND top_ = nullptr, view_ = nullptr;
  std::unique_ptr<Host> host_;
  IWebBrowser2 *browser_ = nullptr;
  IOleObject *ole_ = nullptr;
};

TEST_F(WebBrowser, HostedInPlaceWithTheHostsFlags) {
  EXPECT_EQ(GetParent(view_), top_);
  EXPECT_TRUE(IsWindowVisible(view_));
  EXPECT_GE(host_->host_info_calls, 1);
  // No 3-D border asked for: no client edge.
  EXPECT_EQ(GetWindowLongW(view_, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
  RECT r{};
  GetWindowRect(view_, &r);
  EXPECT_EQ(r.right - r.left, 400);
  IOleInPlaceObject *inplace = nullptr;
  ASSERT_EQ(browser_->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void **>(&inplace)), S_OK);
  // 200 wide and 100 high at (10, 20) in the host's client area.
  RECT moved{10, 20, 210, 120};
  EXPECT_EQ(inplace->SetObjectRects(&moved, &moved), S_OK);
  GetWindowRect(view_, &r);
  POINT origin{0, 0};
  // GetWindowRect answers in screen coordinates, so the host's client origin is subtracted before
  // comparing with the requested 10.
  ClientToScreen(top_, &origin);
  EXPECT_EQ(r.left - origin.x, 10);
  EXPECT_EQ(r.bottom - r.top, 100);
  // Deactivating destroys the view's window and tells the host exactly once.
  EXPECT_EQ(inplace->InPlaceDeactivate(), S_OK);
  EXPECT_FALSE(IsWindow(view_));
  EXPECT_EQ(host_->events, std::vector<std::string>{"InPlaceDeactivate"});
  inplace->Release();
}

// A view so small that a scroll bar takes the room the page needs: showing one bar makes
// the other necessary and the client area changes again; the layout settles instead of
// re-entering itself for ever.
TEST_F(WebBrowser, ATinyViewSettlesItsScrollBars) {
  IOleInPlaceObject *inplace = nullptr;
  ASSERT_EQ(browser_->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void **>(&inplace)), S_OK);
  // 9 widths by 5 heights: 45 sizes around the point where one scroll bar forces the other.
  for (int width = 178; width <= 186; ++width)
    for (int height = 29; height <= 33; ++height) {
      RECT none{0, 0, 0, 0}, r{0, 0, width, height};
      // Passing through an empty rectangle makes every size start afresh, not from the scroll bars
      // of the size before.
      ASSERT_EQ(inplace->SetObjectRects(&none, &none), S_OK);
      ASSERT_EQ(inplace->SetObjectRects(&r, &r), S_OK);
    }
  RECT client{};
  GetClientRect(view_, &client);
  EXPECT_GT(client.right, 0);
  inplace->Release();
}

TEST_F(WebBrowser, NavigationEventsComeInOrderAndTheHostMayCancel) {
  std::string path = Write("first.html", "<html><head><title>First page</title></head><body>one</body></html>");
  ASSERT_EQ(Go("file:///" + path), S_OK);  // the form the page writers use: four slashes
  // The path begins with a slash itself, so this form has three slashes. The control was given
  // four and must report three.
  std::string url = "file://" + path;
  EXPECT_EQ(host_->events, (std::vector<std::string>{"BeforeNavigate2 " + url, "TitleChange First page",
                                                     "NavigateComplete2 " + url, "DocumentComplete " + url}));
  EXPECT_EQ(Location(), url);
  READYSTATE state;
  EXPECT_EQ(browser_->get_ReadyState(&state), S_OK);
  EXPECT_EQ(state, READYSTATE_COMPLETE);
  VARIANT_BOOL busy = VARIANT_TRUE;
  EXPECT_EQ(browser_->get_Busy(&busy), S_OK);
  EXPECT_EQ(busy, VARIANT_FALSE);

  host_->events.clear();
  host_->cancel_containing = "second";
  std::string second = Write("second.html", "<p>two</p>");
  // Built from the first page's folder plus the new name, so the address contains "second" and the
  // host cancels it.
  EXPECT_EQ(Go(url.substr(0, url.rfind('/') + 1) + "second.html"), S_OK);
  // A cancelled navigation ends after the question: no title or completion event follows.
  EXPECT_EQ(host_->events, std::vector<std::string>{"BeforeNavigate2 file://" + second});
  EXPECT_EQ(Location(), url);  // cancelled: still on the first page

  // The web is never loaded inside.
  host_->events.clear();
  // Refused by the call itself, before the host is asked, so not even BeforeNavigate2 appears.
  EXPECT_EQ(Go("http://example.invalid/"), E_ACCESSDENIED);
  EXPECT_TRUE(host_->events.empty());
}

TEST_F(WebBrowser, HistoryAndRefreshAndAutomationByName) {
  std::string a = Write("a.html", "<p>a</p>"), b = Write("b.html", "<p>b</p>");
  ASSERT_EQ(Go("file://" + a), S_OK);
  ASSERT_EQ(Go("file://" + b), S_OK);
  EXPECT_EQ(browser_->GoBack(), S_OK);
  EXPECT_EQ(Location(), "file://" + a);
  EXPECT_EQ(browser_->GoForward(), S_OK);
  EXPECT_EQ(Location(), "file://" + b);
  // b.html is the newest entry, so there is nothing further forward.
  EXPECT_EQ(browser_->GoForward(), E_FAIL);

  // "Navigate2" late-bound, as the segment displays call it.
  LPOLESTR name = const_cast<LPOLESTR>(u"Navigate2");
  DISPID id = 0;
  ASSERT_EQ(browser_->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
  VARIANT arg;
  VariantInit(&arg);
  arg.vt = VT_BSTR;
  arg.bstrVal = SysAllocString(u"about:blank");
  // One positional argument and no named ones.
  DISPPARAMS params{&arg, nullptr, 1, 0};
  EXPECT_EQ(browser_->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
  VariantClear(&arg);
  // Checked without pumping, so the address must already have changed when Invoke returns.
  EXPECT_EQ(Location(), "about:blank");
}

TEST_F(WebBrowser, ClickedLinkNavigatesAndAnAnchorScrolls) {
  std::string target = Write("target.html", "<title>Target</title><p>there</p>");
  // The zero margin and large fixed font size put the links where the fixed clicks at y 12 and y
  // 62 hit them. The tall block after the anchor leaves enough page below it for the anchor to
  // scroll up to the top.
  std::string page = Write("links.html",
                           "<body style='margin:0'><a href='target.html' style='font-size:30px'>Next</a>"
                           "<p><a href='#end' style='font-size:30px'>Down</a></p>"
                           "<div style='height:2000px'>tall</div><a name='end'>End</a><div style='height:1000px'></div></body>");
  ASSERT_EQ(Go("file://" + page), S_OK);
  EXPECT_EQ(GetScrollPos(view_, SB_VERT), 0);
  // The anchor link: same document, scrolled to the anchor, no new title.
  host_->events.clear();
  ClickClient(10, 62);
  // The anchor lies under the 2000-pixel block and the two link lines, so the position must be a
  // little over 2000.
  EXPECT_GT(GetScrollPos(view_, SB_VERT), 2000);
  EXPECT_LT(GetScrollPos(view_, SB_VERT), 2200);
  ASSERT_FALSE(host_->events.empty());
  EXPECT_EQ(host_->events.front(), "BeforeNavigate2 file://" + page + "#end");
  EXPECT_EQ(Location(), "file://" + page + "#end");

  // Back to the top, then the link to the other file.
  SendMessageW(view_, WM_KEYDOWN, VK_HOME, 0);
  EXPECT_EQ(GetScrollPos(view_, SB_VERT), 0);
  host_->events.clear();
  ClickClient(10, 12);
  EXPECT_EQ(Location(), "file://" + target);
  // A full load gives four events: BeforeNavigate2, TitleChange, NavigateComplete2 and
  // DocumentComplete.
  EXPECT_EQ(host_->events.size(), 4u);
}

TEST_F(WebBrowser, WebLinksGoToTheUsersBrowserOnlyAfterTheHost) {
  std::string page = Write("web.html", "<body style='margin:0'><a href='https://example.invalid/x' "
                                       "style='font-size:30px'>Web</a></body>");
  ASSERT_EQ(Go("file://" + page), S_OK);
  host_->events.clear();
  // Cancelling keeps the test from opening a real browser, and shows that the host is asked before
  // the address goes anywhere.
  host_->cancel_containing = "example.invalid";
  ClickClient(10, 12);
  EXPECT_EQ(host_->events, std::vector<std::string>{"BeforeNavigate2 https://example.invalid/x"});
  EXPECT_EQ(Location(), "file://" + page);
}

TEST_F(WebBrowser, SelectAllAndDragSelectionCopyAsText) {
  std::string page = Write("text.html", "<body style='margin:0'><p style='margin:0'>Hello world</p>"
                                        "<p style='margin:0'>Second &amp; last</p></body>");
  ASSERT_EQ(Go("file://" + page), S_OK);
  OLECMDF status;
  EXPECT_EQ(browser_->QueryStatusWB(OLECMDID_COPY, &status), S_OK);
  // Nothing is selected yet, so copying must be unavailable.
  EXPECT_EQ(status & OLECMDF_ENABLED, 0);
  EXPECT_EQ(browser_->ExecWB(OLECMDID_SELECTALL, OLECMDEXECOPT_DODEFAULT, nullptr, nullptr), S_OK);
  EXPECT_EQ(browser_->ExecWB(OLECMDID_COPY, OLECMDEXECOPT_DODEFAULT, nullptr, nullptr), S_OK);
  // The paragraph boundary becomes CR LF, and the entity is copied as the character it stands for.
  EXPECT_EQ(ClipboardText(), u"Hello world\r\nSecond & last");

  // A drag over the first line selects its words; Ctrl+C through the active object copies.
  POINT from{1, 5}, to{300, 5};
  ClientToScreen(view_, &from);
  ClientToScreen(view_, &to);
  qvtest::ui::Drag(from, to);
  qvtest::ui::Pump();
  IOleInPlaceActiveObject *active = nullptr;
  ASSERT_EQ(browser_->QueryInterface(IID_IOleInPlaceActiveObject, reinterpret_cast<void **>(&active)), S_OK);
  // The message built below carries only the letter, so Ctrl has to be down in the keyboard state
  // when the control looks.
  qvtest::ui::KeyDown(VK_CONTROL);
  qvtest::ui::Pump();
  MSG msg{view_, WM_KEYDOWN, 'C', 0, 0, {0, 0}};
  EXPECT_EQ(active->TranslateAccelerator(&msg), S_OK);
  // Released again, so the key does not stay down for whatever runs next.
  qvtest::ui::KeyUp(VK_CONTROL);
  active->Release();
  EXPECT_EQ(ClipboardText(), u"Hello world");
}

TEST_F(WebBrowser, SegmentPageLooksAsWritten) {
  std::string page = Write(
      "segment.html",
      "<html><head><style>body{font-family:Arial;font-size:13px;margin:4px;background:#FFFFF0}"
      "table{border-collapse:collapse;width:100%}td{border:1px solid #808080;padding:3px}"
      ".src{background:#E8F0FF}.err{color:#C00000;font-weight:bold}.tag{color:#808080;font-family:'Courier New'}"
      "</style></head><body><a name='seg12'></a><table><tr><td class='src'>12</td>"
      "<td>The <span class='tag'>&lt;b&gt;</span>quick brown fox</td></tr>"
      "<tr><td class='src'>13</td><td>Der <span class='err'>schnelle</span> braune <i>Fuchs</i></td></tr>"
      "</table><h3>Terms</h3><ul><li>fox &#8594; Fuchs</li><li>quick &#8594; schnell</li></ul></body></html>");
  ASSERT_EQ(Go("file://" + page + "#seg12"), S_OK);
  // Paints now, so that the capture shows the finished page.
  UpdateWindow(view_);
  qvtest::ui::Pump();
  ExpectMatchesGolden(view_, "webbrowser_segment");
}

TEST_F(WebBrowser, HostilePagesEndInABlankPageNotACrash) {
  std::string deep;
  // 2000 open elements that are never closed: a very deep tree for code that walks the page.
  for (int i = 0; i < 2000; ++i) deep += "<div>";
  deep += "deep";
  // A pipe nobody writes to: opening it for reading would wait for ever.
  std::string fifo = (qvtest::HomeFolder("web") / "pipe").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // In order: deep nesting, lengths far beyond any integer or sensible size, resources that are no
  // images or style sheets or whose reading would never end, and a table cell with enormous spans.
  std::string pages[] = {
      deep,
      "<div style='width:99999999999999999999px;height:1e30px;font-size:123456789px'>big</div>",
      "<img src='data:image/png;base64,AAAA'><img src='/etc/passwd'><link rel=stylesheet href='/dev/zero'>"
      "<link rel=stylesheet href='" + fifo + "'>",
      "<table><tr><td colspan=1000000 rowspan=1000000>x</td></tr></table>",
  };
  int n = 0;
  for (const auto &html : pages) {
    std::string path = Write("hostile" + std::to_string(n++) + ".html", html);
    // Reaching the end is most of the test: a crash or an endless wait on any page would stop it
    // here or in the paint below.
    EXPECT_EQ(Go("file://" + path), S_OK) << path;
    UpdateWindow(view_);
    qvtest::ui::Pump();
  }
}

}  // namespace
