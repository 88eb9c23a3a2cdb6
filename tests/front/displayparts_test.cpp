// The view parts of the segment displays and the HTML views: the identifiers each side
// answers, what reaches the pane, a part whose pane has gone, and the HTML view's sites.
#include <gtest/gtest.h>

#include <string>
#include <win32/qvtest.h>
#include <win32/win32.h>
#include "display.h"
#include "displayparts.h"
#include "fronttexts.h"
#include "lang/multilang.h"
#include "objects/guid.h"
#include "segdialog.h"

namespace {

// Checks the display parts and the HTML view through their COM interfaces, with real windows under
// one parent that the fixture makes for each test. In the display tests a part is built on a pane
// that lives on the test's stack, is driven through interface pointers, and its effect is read
// back from the pane. The part counts references while the pane does not depend on them here, so a
// test releases its part before the pane leaves scope. The last test runs an HTML view through its
// whole life: before it has a window, with a browser inside it, and after the window is destroyed.
class Parts : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitialize(nullptr);
    FrontTexts().Bind(GetModuleHandleW(nullptr));
    bWnd::RegisterWindowClass(GetModuleHandleW(nullptr));
    parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 600, 400, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
  }
  void TearDown() override {
    DestroyWindow(parent);
    // Lets messages left over from the destroyed window run while COM is still initialised.
    qvtest::ui::Pump();
    CoUninitialize();
  }
  HWND parent = nullptr;
};

// One row of the identifier table. The flag sourcePart picks which class is built, and answered
// says whether QueryInterface must succeed for iid.
struct IdCase {
  const char *name;
  bool sourcePart;
  const IID *iid;
  bool answered;
  // GoogleTest finds this by argument lookup and prints the row's name in failures instead of its
  // raw bytes.
  friend void PrintTo(const IdCase &c, std::ostream *os) { *os << c.name; }
};

class PartIds : public Parts, public ::testing::WithParamInterface<IdCase> {};

TEST_P(PartIds, EachSideAnswersItsOwnIdentifiers) {
  CDlgSourceSegment source;
  CDlgDestSegment target;
  // The two classes are different pointer types, so both branches are cast to the shared base to
  // give the conditional one type.
  biFrameSegmentDisplay *part = GetParam().sourcePart ? static_cast<biFrameSegmentDisplay *>(new iFrameSourceDisplay(&source))
                                                      : static_cast<biFrameSegmentDisplay *>(new iFrameDestinDisplay(&target));
  IUnknown *out = nullptr;
  HRESULT hr = part->QueryInterface(*GetParam().iid, reinterpret_cast<void **>(&out));
  EXPECT_EQ(SUCCEEDED(hr), GetParam().answered);
  // Gives back the reference that a successful query added. The check after it only compares the
  // pointer with null, so releasing first does no harm.
  if (out) out->Release();
  EXPECT_EQ(out != nullptr, GetParam().answered);
  part->Release();
}

// Each part accepts its own display and page identifiers and refuses the other side's, so a caller
// can tell the sides apart by asking. The common display identifier is refused too, although the
// common page identifier is answered. The row names become test name suffixes, so they must be
// unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Sides, PartIds,
    ::testing::Values(IdCase{"SourceOwnDisplay", true, &IID_IFrameSourceDisplay, true},
                      IdCase{"SourceRefusesTheTargetsDisplay", true, &IID_IFrameTargetDisplay, false},
                      IdCase{"SourceRefusesTheAnyDisplayId", true, &IID_IFrameSegmentDisplay, false},
                      IdCase{"SourceDisplayEx", true, &IID_IFrameDisplayEx, true},
                      IdCase{"SourcePageThroughTheDisplay", true, &IID_IFrameSegmentHTMLView, true},
                      IdCase{"SourceOwnPage", true, &IID_IFrameSourceHTMLView, true},
                      IdCase{"SourceRefusesTheTargetsPage", true, &IID_IFrameTargetHTMLView, false},
                      IdCase{"SourceFrameObject", true, &IID_IFrameObject, true},
                      IdCase{"TargetOwnDisplay", false, &IID_IFrameTargetDisplay, true},
                      IdCase{"TargetRefusesTheSourcesDisplay", false, &IID_IFrameSourceDisplay, false},
                      IdCase{"TargetOwnPage", false, &IID_IFrameTargetHTMLView, true},
                      IdCase{"TargetRefusesTheSourcesPage", false, &IID_IFrameSourceHTMLView, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Parts, ThePageInterfacesAreTheDisplaysOwn) {
  CDlgSourceSegment pane;
  auto *part = new iFrameSourceDisplay(&pane);
  IFrameSegmentHTMLView *view = nullptr;
  ASSERT_EQ(part->QueryInterface(IID_IFrameSourceHTMLView, reinterpret_cast<void **>(&view)), S_OK);
  // The page pointer obtained from the part must be the very interface of the pane's own display
  // object, not of a second view. Both sides have the same interface type, so comparing addresses
  // is meaningful.
  EXPECT_EQ(view, static_cast<IFrameSegmentHTMLView *>(pane.Display()));
  view->Release();
  part->Release();
}

TEST_F(Parts, RangeAndSelectionGoToThePane) {
  CDlgSourceSegment pane;
  auto *part = new iFrameSourceDisplay(&pane);
  IFrameDisplayEx *ex = nullptr;
  ASSERT_EQ(part->QueryInterface(IID_IFrameDisplayEx, reinterpret_cast<void **>(&ex)), S_OK);
  // The ends are given in reverse on purpose: 9 and 4 must be stored as start 4 and end 9.
  EXPECT_EQ(ex->SetHighlight(nullptr, 9, 4), S_OK);
  EXPECT_EQ(pane.RangeStart(), 4u);
  EXPECT_EQ(pane.RangeEnd(), 9u);
  EXPECT_EQ(part->SetRtf("{\\rtf1}"), S_OK);  // resets the range
  EXPECT_EQ(pane.RangeStart(), 0u);
  EXPECT_EQ(pane.RangeEnd(), 0xFFFFFFFFu);
  LONG start = 0, end = 0;
  // The null argument is reported ahead of the missing selection, which would give E_FAIL as on
  // the next line.
  EXPECT_EQ(part->GetSelection(nullptr, &end), E_POINTER);
  EXPECT_EQ(part->GetSelection(&start, &end), E_FAIL);  // the panes have no edit selection
  // Setting a selection succeeds even though reading one back fails, so callers get no error from
  // it.
  EXPECT_EQ(part->SetSelection(1, 2), S_OK);
  ex->Release();
  part->Release();
}

TEST_F(Parts, CreateMakesThePaneWindowInTheParent) {
  CDlgDestSegment pane;
  auto *part = new iFrameDestinDisplay(&pane);
  // Starts as a non-null value so that the null seen afterwards proves GetWindow wrote it.
  HWND window = reinterpret_cast<HWND>(1);
  // S_FALSE is a success code, so a caller using only SUCCEEDED would miss that there is no window
  // yet.
  EXPECT_EQ(part->GetWindow(&window), S_FALSE);
  EXPECT_EQ(window, nullptr);
  RECT r{0, 0, 300, 100};
  EXPECT_EQ(part->Create(nullptr, parent, &r), S_OK);
  ASSERT_EQ(part->GetWindow(&window), S_OK);
  EXPECT_EQ(window, pane.GetHwnd());
  EXPECT_EQ(GetParent(window), parent);
  EXPECT_EQ(part->SetText(u"x"), S_OK);
  part->Release();
}

TEST_F(Parts, APartWhosePaneHasGoneFailsEveryOperation) {
  CDlgSourceSegment pane;
  auto *part = new iFrameSourceDisplay(&pane);
  // Cuts the part off from its pane while the test still holds a reference, so every later call
  // must cope without a pane.
  part->ForgetWindow();
  LONG start = 0, end = 0;
  EXPECT_EQ(part->SetText(u"x"), E_FAIL);
  EXPECT_EQ(part->SetRtf(nullptr), E_FAIL);
  EXPECT_EQ(part->GetSelection(&start, &end), E_FAIL);
  EXPECT_EQ(part->SetSelection(0, 0), E_FAIL);
  EXPECT_EQ(part->SetHighlight(nullptr, 0, 1), E_FAIL);
  IUnknown *out = nullptr;
  // The same identifier is answered while the pane is there, because the page interface belongs to
  // the pane's display.
  EXPECT_EQ(part->QueryInterface(IID_IFrameSegmentHTMLView, reinterpret_cast<void **>(&out)), E_NOINTERFACE);
  HWND window = nullptr;
  EXPECT_EQ(part->GetWindow(&window), S_FALSE);
  part->Release();
}

TEST_F(Parts, TheHtmlViewAnswersItsSitesAndShowsAnEmptyPage) {
  auto *view = new iFrameHTMLView();
  DOCHOSTUIINFO info{};
  info.cbSize = sizeof info;
  IDocHostUIHandler *handler = nullptr;
  ASSERT_EQ(view->QueryInterface(IID_IDocHostUIHandler, reinterpret_cast<void **>(&handler)), S_OK);
  EXPECT_EQ(handler->GetHostInfo(nullptr), E_POINTER);
  EXPECT_EQ(handler->GetHostInfo(&info), S_OK);
  EXPECT_EQ(info.dwFlags, 0x86u);
  EXPECT_EQ(info.dwDoubleClick, 0u);
  EXPECT_EQ(handler->EnableModeless(TRUE), S_FALSE);
  EXPECT_EQ(handler->GetDropTarget(nullptr, nullptr), E_NOINTERFACE);
  handler->Release();
  IPersist *persist = nullptr;
  ASSERT_EQ(view->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist)), S_OK);
  CLSID id{};
  EXPECT_EQ(persist->GetClassID(&id), S_OK);
  WCHAR text[40] = {};
  // Text makes a mismatch readable; the braced form takes 38 characters and a terminator, which
  // fits in 40.
  GuidToString(id, text, 40);
  EXPECT_EQ(std::u16string(text), u"{509C5B53-BC5A-1BDF-129D-2BBACE9244C3}");
  persist->Release();
  IOleClientSite *site = nullptr;
  ASSERT_EQ(view->QueryInterface(IID_IOleClientSite, reinterpret_cast<void **>(&site)), S_OK);
  EXPECT_EQ(site->SaveObject(), E_NOTIMPL);
  site->Release();
  IUnknown *browser = nullptr;
  // The browser interface is refused until Create has run; the same query succeeds further down.
  EXPECT_EQ(view->QueryInterface(IID_IWebBrowser, reinterpret_cast<void **>(&browser)), E_NOINTERFACE);
  EXPECT_EQ(view->Navigate(u"about:blank"), E_FAIL);  // no browser yet

  // Edges, not a size: this gives a view 300 wide and 200 high, so the later 400 by 250 can only
  // come from the resize.
  RECT r{10, 10, 310, 210};
  ASSERT_EQ(view->Create(nullptr, parent, &r), S_OK);
  qvtest::ui::Pump();
  HWND window = nullptr;
  ASSERT_EQ(view->GetWindow(&window), S_OK);
  EXPECT_EQ(GetParent(window), parent);
  ASSERT_EQ(view->QueryInterface(IID_IWebBrowser, reinterpret_cast<void **>(&browser)), S_OK);
  browser->Release();
  BSTR url = nullptr;
  ASSERT_NE(view->Browser2(), nullptr);
  view->Browser2()->get_LocationURL(&url);
  // A null BSTR stands for an empty string, but constructing a std::u16string from null is
  // undefined, hence the substitute.
  EXPECT_EQ(std::u16string(url ? url : u""), u"about:blank");
  SysFreeString(url);
  // The browser's window follows the view's size.
  SetWindowPos(window, nullptr, 0, 0, 400, 250, SWP_NOMOVE | SWP_NOZORDER);
  qvtest::ui::Pump();
  HWND inner = GetWindow(window, GW_CHILD);
  ASSERT_NE(inner, nullptr);
  RECT innerRect{};
  GetClientRect(inner, &innerRect);
  EXPECT_EQ(innerRect.right, 400);
  EXPECT_EQ(innerRect.bottom, 250);
  // Its window going closes the browser.
  DestroyWindow(window);
  // DestroyWindow delivers its destroy messages before it returns, so no pumping is needed first.
  // The view object itself lives on until its last reference is released.
  EXPECT_EQ(view->Browser2(), nullptr);
  view->Release();
}

}  // namespace
