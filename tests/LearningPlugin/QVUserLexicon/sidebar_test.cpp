// The user book's side bar: which commands show in and outside the editor, the texts the host
// feeds it, "Add term pair", the marking switch and the hand-over to a record form.
#include <interfaces/markup.h>
#include <interfaces/plugin.h>
#include "bookfixture.h"
#include "sidebar.h"

namespace {
using namespace booktest;

// A record form that keeps what the side bar gives it.
class FakeRecordForm final : public IRecordForm {
 public:
  // The interface is handed out without counting, since the form's lifetime is the test's scope
  // and not its references.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    *ppv = IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_IRecordForm) ? this : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }  // lives on the test's stack
  HRESULT SetPlugIn(IUnknown *given) override {
    // Kept as a plain pointer without a reference; the test only compares it.
    plugIn = given;
    return S_OK;
  }
  HRESULT SetSideBar(IUnknown *given) override {
    sideBar = given;
    return S_OK;
  }
  HRESULT Close(DWORD how) override {
    // Each call is recorded, so a test can tell one close from two as well as check the argument.
    closed.push_back(how);
    return S_OK;
  }
  HRESULT SetTerms(const WCHAR *source, const WCHAR *target) override {
    // Joined into a string of its own, so the check after the call does not depend on the side
    // bar's buffers.
    terms = std::u16string(source) + u"/" + target;
    return S_OK;
  }
  HRESULT SetSegments(const WCHAR *source, const WCHAR *target) override {
    segments = std::u16string(source) + u"/" + target;
    return S_OK;
  }
  IUnknown *plugIn = nullptr, *sideBar = nullptr;
  std::u16string terms, segments;
  std::vector<DWORD> closed;
};

// The side bar's host: the editor's markup host and a record form when asked to offer them.
class BarHost final : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    *ppv = nullptr;
    // The markup host is offered as a bare IUnknown: it shows that the editor is there, and no
    // method beyond those of IUnknown may be called through it.
    if (IsEqualGuid(riid, IID_IUnknown) || (editor && IsEqualGuid(riid, IID_IBilingualMarkupHost)))
      *ppv = static_cast<IUnknown *>(this);
    else if (form && IsEqualGuid(riid, IID_IRecordForm))
      *ppv = static_cast<IRecordForm *>(form);
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  // Set this and form before Show, which hands the host to the side bar.
  bool editor = false;
  FakeRecordForm *form = nullptr;
};

// Shows the side bar of a one-pair book in a window of its own. bar comes from book and the tests
// release no reference for it, so it must not be used once book is released. TearDown therefore
// deactivates the page and destroys its window before the base class lets the book go.
class Bar : public Book {
 protected:
  void TearDown() override {
    if (parent) {
      static_cast<IPropertyPage *>(bar)->Deactivate();
      DestroyWindow(parent);
    }
    Book::TearDown();
  }
  // The book open, the side bar with the host and its page shown.
  void Show() {
    BindModuleTexts();
    Open("bar.book-csv", {"Source;Target;CaseSource;CaseTarget", "cat;Katze;;"});
    ISideBar *side = nullptr;
    // The interface query and SideBar must lead to the same object. The reference is given back at
    // once, as side serves only for this comparison.
    ASSERT_EQ(book->QueryInterface(IID_ISideBar, reinterpret_cast<void **>(&side)), S_OK);
    bar = static_cast<iQVUserLexiconSideBar *>(book->SideBar());
    ASSERT_EQ(static_cast<ISideBar *>(bar), side);
    side->Release();
    // The host comes before Activate, so the page is created with the host already known.
    EXPECT_EQ(static_cast<IHostDepends *>(bar)->SetHost(&host), S_OK);
    parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPEDWINDOW, 0, 0, 400, 400, nullptr, nullptr, nullptr, nullptr);
    RECT area{0, 0, 228, 190};
    ASSERT_EQ(static_cast<IPropertyPage *>(bar)->Activate(parent, &area, FALSE), S_OK);
    static_cast<IPropertyPage *>(bar)->Show(SW_SHOW);
    ShowWindow(parent, SW_SHOW);
    qvtest::ui::Pump();
  }
  HWND Item(UINT id) { return GetDlgItem(bar->PageWindow(), int(id)); }
  // Reads the control's own style bit; IsWindowVisible would also depend on whether its parent
  // windows are visible.
  bool Shown(UINT id) { return Item(id) && (GetWindowLongPtrW(Item(id), GWL_STYLE) & WS_VISIBLE); }
  // Also false for a control that does not exist.
  bool Enabled(UINT id) { return Item(id) && IsWindowEnabled(Item(id)); }
  // The length is in bytes without the terminator: "bird" is passed as 4 * 2 = 8.
  HRESULT Feed(DWORD code, const std::u16string &text) {
    return bar->SetValue(code, text.data(), ULONG(text.size() * sizeof(WCHAR)));
  }
  void Press(UINT id) {
    SendMessageW(Item(id), BM_CLICK, 0, 0);
    qvtest::ui::Pump();
  }

  BarHost host;
  iQVUserLexiconSideBar *bar = nullptr;
  HWND parent = nullptr;
};

// Each round needs a new book and side bar for its host, so the loop does the work of TearDown
// itself. It leaves parent null and a fresh book, which the next Show or the fixture's TearDown
// then takes over.
TEST_F(Bar, InTheEditorOnlyHilightMatchesOutsideOnlySelectBook) {
  struct Case {
    bool editor;
    bool selectBook, hilight;
  };
  for (const Case c : {Case{true, false, true}, Case{false, true, false}}) {
    SCOPED_TRACE(c.editor ? "in the editor" : "outside");
    host.editor = c.editor;
    Show();
    EXPECT_EQ(bar->InEditor(), c.editor);
    EXPECT_EQ(Shown(106), c.selectBook);
    EXPECT_EQ(Enabled(106), c.selectBook);
    EXPECT_EQ(Shown(107), c.hilight);
    EXPECT_EQ(Enabled(107), c.hilight);
    EXPECT_FALSE(Enabled(108)) << "no record form";
    EXPECT_TRUE(Enabled(102));
    static_cast<IPropertyPage *>(bar)->Deactivate();
    DestroyWindow(parent);
    parent = nullptr;
    book->Release();
    book = new iQVUserLexiconPlugIn;
  }
}

// The context menu over "Select book..." runs the book's page modally over the side bar.
iQVUserLexiconPlugIn *g_book = nullptr;
// Globals, because a timer procedure gets no pointer of the caller's.
bool g_bookPageRan = false;
UINT g_waits = 0;
// Runs from the message loop of the modal page while the test is blocked in SendMessageW. It polls
// until the page has a window, then cancels it. After 200 ticks of 20 ms, about four seconds, the
// next tick without a page stops the timer.
void CALLBACK CancelBookPage(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND page = g_book ? g_book->PageWindow() : nullptr;
  if (!page) {
    if (++g_waits > 200) KillTimer(nullptr, timer);
    return;
  }
  // Stopped first, so that no later tick cancels a second time.
  KillTimer(nullptr, timer);
  g_bookPageRan = true;
  // Posted rather than sent, so this procedure returns before the dialog closes. The command goes
  // to the top-level window around the page, not to the page itself.
  PostMessageW(GetAncestor(page, GA_ROOT), WM_COMMAND, IDCANCEL, 0);
}

TEST_F(Bar, ContextMenuOverSelectBookRunsTheBookPage) {
  Show();
  g_book = book;
  g_bookPageRan = false;
  g_waits = 0;
  // Must start before the message below, which does not return until the modal page has ended.
  // Without a window the timer gets an id of its own, which the procedure receives and uses to
  // stop it.
  SetTimer(nullptr, 0, 20, CancelBookPage);
  SendMessageW(bar->PageWindow(), WM_CONTEXTMENU, WPARAM(Item(106)), MAKELPARAM(10, 10));
  // A tick that still arrives finds no book and leaves the page alone.
  g_book = nullptr;
  EXPECT_TRUE(g_bookPageRan);
  EXPECT_EQ(book->PageWindow(), nullptr);
}

TEST_F(Bar, TextsComeWithTheirByteLength) {
  Show();
  // Segment texts are taken only while segments are realized: before that they go to the
  // plug-in, which refuses them.
  EXPECT_EQ(bar->State() & iQVUserLexiconSideBar::kRealizeBit, 0u);
  EXPECT_EQ(Feed(34, u"The cat sleeps."), E_INVALIDARG);
  EXPECT_EQ(bar->SegmentSource(), u"");
  // There is no terminator, so only the length can end the text: 8 bytes are the four characters
  // of "bird", and "XY" must stay out.
  const WCHAR unterminated[6] = {u'b', u'i', u'r', u'd', u'X', u'Y'};
  EXPECT_EQ(bar->SetValue(5, unterminated, 8), S_OK);
  EXPECT_EQ(bar->SourceTerm(), u"bird");
  // 7 bytes would split a character. ULONG(-2) is even, so it must be refused for another reason
  // than an odd length. Both refusals leave the earlier term in place.
  EXPECT_EQ(bar->SetValue(5, unterminated, 7), E_INVALIDARG);
  EXPECT_EQ(bar->SetValue(5, unterminated, ULONG(-2)), E_INVALIDARG);
  EXPECT_EQ(bar->SourceTerm(), u"bird");
  WCHAR shown[16] = {};
  GetWindowTextW(Item(102), shown, 16);
  EXPECT_EQ(std::u16string(shown), u"bird");
}

// In the editor, as the host feeds the terms.
TEST_F(Bar, AddTermPairNeedsBothTermsAndAddsOnce) {
  host.editor = true;
  Show();
  EXPECT_TRUE(Shown(107));
  EXPECT_FALSE(Shown(106));
  EXPECT_EQ(Feed(5, u"bird"), S_OK);
  // An empty text is accepted as a value but does not count as a term, so the button stays
  // disabled.
  EXPECT_EQ(Feed(6, u""), S_OK);
  EXPECT_FALSE(Enabled(105));
  EXPECT_EQ(Feed(6, u"Vogel"), S_OK);
  ASSERT_TRUE(Enabled(105));
  Press(105);
  // Show wrote one pair, cat/Katze, as row 0; the new pair makes two and is row 1.
  EXPECT_EQ(Words(), 2u);
  EXPECT_EQ(Word(1), u"bird/Vogel");
  Press(105);
  EXPECT_EQ(Words(), 2u) << "the pair is there";
}

TEST_F(Bar, MarkMatchesOffTurnsTheBooksMarkingOff) {
  Show();
  VARIANT argument, result;
  VariantInit(&result);
  VariantSetInt(&argument, 0);
  DISPID id = 0;
  BSTR name = SysAllocString(u"MarkMatches");
  ASSERT_EQ(bar->GetDispID(name, 0, &id), S_OK);
  SysFreeString(name);
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{&argument, &named, 1, 1};
  ASSERT_EQ(bar->InvokeEx(id, 0, DISPATCH_PROPERTYPUT, &params, &result, nullptr, nullptr), S_OK);
  EXPECT_FALSE(book->MarkMatches());
  MARKUP_KEY key{u"file", 7, 0};
  MARKUP_TEXT_INFO info{};
  info.flags = MARKUP_TEXT_GIVEN;
  // The text contains the book's term "cat", so S_FALSE cannot come from a lack of matches.
  info.text = u"a cat";
  info.length = 5;
  EXPECT_EQ(book->GetSourceInfo(&key, reinterpret_cast<MARKUP_SOURCE_INFO *>(&info)), S_FALSE);
}

TEST_F(Bar, RecordFormGetsTermsSegmentsPlugInAndSideBar) {
  FakeRecordForm form;
  // Offered before Show, so the side bar finds the form when it gets its host.
  host.form = &form;
  Show();
  ASSERT_TRUE(bar->HasRecordForm());
  // With a form the segments are realized, so codes 34 and 35 are accepted here, unlike in the
  // test without one.
  EXPECT_NE(bar->State() & iQVUserLexiconSideBar::kRealizeBit, 0u);
  ASSERT_TRUE(Enabled(108));
  EXPECT_EQ(Feed(5, u"cat"), S_OK);
  EXPECT_EQ(Feed(6, u"Katze"), S_OK);
  EXPECT_EQ(Feed(34, u"The cat."), S_OK);
  EXPECT_EQ(Feed(35, u"Die Katze."), S_OK);
  Press(108);
  EXPECT_EQ(form.terms, u"cat/Katze");
  EXPECT_EQ(form.segments, u"The cat./Die Katze.");
  // The object has several IUnknown bases, and the cast through IPlugIn names the one whose
  // address the form must have received.
  EXPECT_EQ(form.plugIn, static_cast<IUnknown *>(static_cast<IPlugIn *>(book)));
  EXPECT_EQ(form.sideBar, static_cast<IUnknown *>(static_cast<ISideBar *>(bar)));
  // Done here and not left to TearDown, because form is a local of this test and is gone by then.
  // Deactivating must close the form exactly once, with 0, and let go of it.
  static_cast<IPropertyPage *>(bar)->Deactivate();
  DestroyWindow(parent);
  parent = nullptr;
  EXPECT_EQ(form.closed, std::vector<DWORD>{0});
  EXPECT_FALSE(bar->HasRecordForm());
}
}  // namespace
