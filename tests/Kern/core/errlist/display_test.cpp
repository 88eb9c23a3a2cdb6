// The segment displays: the interfaces they answer, the page states and the page file, the
// fall-back to an empty page, the private page folder, and edit mode over a rich-edit control.
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <win32/qvtest.h>
#include <win32/richedit.h>
#include <win32/win32.h>
#include "display.h"
#include "support/test_env.h"
#include "support/test_names.h"
#include "viewhost.h"

using errtest::FileText;
using errtest::Utf8;

namespace {

// Gives the address the display's browser is on. Without a browser it returns "(none)", so a
// failed comparison shows readable text instead of crashing. The BSTR is copied into the string
// before it is freed, and a null one becomes an empty string.
std::u16string BrowserLocation(bDisplaySourceTarget &display) {
  IWebBrowser2 *web = nullptr;
  if (!display.Browser() ||
      FAILED(display.Browser()->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void **>(&web))))
    return u"(none)";
  BSTR url = nullptr;
  web->get_LocationURL(&url);
  std::u16string out = url ? url : u"";
  SysFreeString(url);
  web->Release();
  return out;
}

// Each test starts with a target-side display that has no window yet; the ones that need the
// browser call Make(). Only the top window is made in SetUp, so edit mode and the windowless state
// can be tested with the same fixture.
class Display : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitialize(nullptr);
    top = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, nullptr,
                          nullptr);
    ASSERT_NE(top, nullptr);
  }
  // Runs also after tests that have closed the display themselves, so Close() has to accept a
  // second call. The display is let go before its parent window is destroyed, and COM ends last,
  // after the remaining messages are handled.
  void TearDown() override {
    // The owner closes the display when its window goes: the browser lets go of its sites.
    display->Close();
    display->Release();
    DestroyWindow(top);
    qvtest::ui::Pump();
    CoUninitialize();
  }
  // Returns null when Create makes no window, which the tests check first. The messages are pumped
  // here so that the work Create has posted is done before the caller goes on.
  HWND Make() {
    RECT r{10, 10, 310, 210};
    HWND w = display->Create(top, 0, r);
    qvtest::ui::Pump();
    return w;
  }
  IFrameSegmentHTMLView *View() { return static_cast<IFrameSegmentHTMLView *>(display); }

  HWND top = nullptr;
  bDisplaySourceTarget *display = new iDstDisplay;
};

// One query: the side to create, the interface to ask for and whether it must be answered. The
// friend PrintTo makes the test framework show the case's name in a failure instead of the raw
// bytes of the struct.
struct IdCase {
  const char *name;
  bool source;
  const IID *iid;
  bool answered;
  friend void PrintTo(const IdCase &c, std::ostream *os) { *os << c.name; }
};
class DisplayIds : public ::testing::TestWithParam<IdCase> {};
// The display is queried without ever getting a window, so its interfaces must not depend on
// Create. A refusal has to leave the out pointer null, and an answer carries a reference of its
// own, released before the display's.
TEST_P(DisplayIds, AnswersItsOwnSide) {
  bDisplaySourceTarget *d = GetParam().source ? static_cast<bDisplaySourceTarget *>(new iSrcDisplay)
                                              : static_cast<bDisplaySourceTarget *>(new iDstDisplay);
  IUnknown *out = nullptr;
  HRESULT hr = static_cast<IFrameSegmentDisplay *>(d)->QueryInterface(*GetParam().iid, reinterpret_cast<void **>(&out));
  EXPECT_EQ(hr, GetParam().answered ? S_OK : E_NOINTERFACE);
  EXPECT_EQ(out != nullptr, GetParam().answered);
  if (out) out->Release();
  d->Release();
}
// The interfaces shared by both sides are asked of the source, and each side must refuse the ones
// that belong to the other. The target also answers as the browser's site, but not as an in-place
// object or a command target, which a site is not.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayIds,
    ::testing::Values(IdCase{"SourceAnyDisplay", true, &IID_IFrameSegmentDisplay, true},
                      IdCase{"SourceOwnDisplay", true, &IID_IFrameSourceDisplay, true},
                      IdCase{"SourceOwnView", true, &IID_IFrameSourceHTMLView, true},
                      IdCase{"SourceAnyView", true, &IID_IFrameSegmentHTMLView, true},
                      IdCase{"SourceNotTargetDisplay", true, &IID_IFrameTargetDisplay, false},
                      IdCase{"SourceNotTargetView", true, &IID_IFrameTargetHTMLView, false},
                      IdCase{"TargetOwnDisplay", false, &IID_IFrameTargetDisplay, true},
                      IdCase{"TargetOwnView", false, &IID_IFrameTargetHTMLView, true},
                      IdCase{"TargetNotSourceView", false, &IID_IFrameSourceHTMLView, false},
                      IdCase{"ClientSite", false, &IID_IOleClientSite, true},
                      IdCase{"InPlaceSite", false, &IID_IOleInPlaceSite, true},
                      IdCase{"OleWindow", false, &IID_IOleWindow, true},
                      IdCase{"DocHostHandler", false, &IID_IDocHostUIHandler, true},
                      IdCase{"Dispatch", false, &IID_IDispatch, true},
                      IdCase{"NoInPlaceObject", false, &IID_IOleInPlaceObject, false},
                      IdCase{"NoCommandTarget", false, &IID_IOleCommandTarget, false}),
    [](const auto &info) { return qvtest::CaseName(info.param.name); });

// Walks the page through its order: document, styles, body, end of body, end of document. A call
// out of order gives S_FALSE, which SUCCEEDED() counts as success, so the exact codes are
// compared. E_FAIL is kept for a display that cannot write a page at all.
TEST_F(Display, WritesThePageInItsStatesAndShowsIt) {
  // Nothing in edit mode.
  EXPECT_EQ(View()->BeginDocument(), E_FAIL);
  ASSERT_NE(Make(), nullptr);
  EXPECT_TRUE(display->BrowserMode());
  EXPECT_EQ(GetParent(display->Window()), top);
  // The window exists but no document is open, so this is a call out of order (S_FALSE) and not a
  // failure as before Make().
  EXPECT_EQ(View()->BeginBody(), S_FALSE);
  EXPECT_EQ(View()->WriteStyle(u"p{}"), S_FALSE);
  ASSERT_EQ(View()->BeginDocument(), S_OK);
  EXPECT_EQ(View()->BeginDocument(), S_FALSE);  // the second writes nothing
  EXPECT_EQ(View()->WriteText(u"early", 5), S_FALSE);
  EXPECT_EQ(View()->EndBody(), S_FALSE);
  EXPECT_EQ(View()->WriteStyle(u"p { color:red; }"), S_OK);
  EXPECT_EQ(View()->BeginBody(), S_OK);
  // The length -1 means up to the closing zero. Text is escaped: "<" and "&" become entities, and
  // characters outside ASCII become decimal references. The surrogate pair must come out as one
  // code point, U+1F600 = 128512, not as two halves.
  EXPECT_EQ(View()->WriteText(u"a<b & \u00e9\U0001F600", -1), S_OK);
  EXPECT_EQ(View()->WriteMarkup(u"<br>", 4), S_OK);
  // Bytes and markup go to the page unescaped. The 8 is the exact number of bytes in "<i>x</i>",
  // without the closing zero.
  EXPECT_EQ(View()->WriteBytes(reinterpret_cast<const BYTE *>("<i>x</i>"), 8), S_OK);
  EXPECT_EQ(View()->EndDocument(), S_FALSE);  // still in the body
  EXPECT_EQ(View()->EndBody(), S_OK);
  EXPECT_EQ(View()->EndDocument(), S_OK);
  EXPECT_EQ(display->DocumentState(), 0);
  qvtest::ui::Pump();
  // Read after the document has ended and the messages are pumped, so the file is complete and the
  // browser has had its chance to navigate.
  const std::u16string path = display->PagePath();
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(path.ends_with(u"/target.html"));
  // The whole file is compared, so this also proves that the refused calls wrote nothing: there is
  // no second DOCTYPE, no "p{}" and no "early".
  EXPECT_EQ(FileText(path),
            "<!DOCTYPE HTML>\r\n<html>\r\n<style>\r\np { color:red; }\r\n</style>\r\n<body>\r\n"
            "a&lt;b &amp; &#233;&#128512;<br><i>x</i></body>\r\n</html>\r\n");
  // The path begins with a slash, so the address ends up with three of them after "file:".
  EXPECT_EQ(BrowserLocation(*display), u"file://" + path);
}

TEST_F(Display, PagesLiveInAPrivateFolderThatCloseRemoves) {
  ASSERT_NE(Make(), nullptr);
  ASSERT_EQ(display->SetText(u"one"), S_OK);
  const std::u16string first = display->PagePath();
  // Cutting at the last slash leaves the folder without a closing one; that is why a slash is
  // added below before the comparison with the temporary path, which ends in one.
  const std::string folder = Utf8(first.substr(0, first.rfind(u'/')));
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permissions: 0700 lets only the owner list,
  // enter or change the folder.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  WCHAR temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  EXPECT_NE(folder + "/", Utf8(temp));  // not the shared temporary folder itself
  // The next page replaces the file in the same folder.
  ASSERT_EQ(display->SetText(u"two"), S_OK);
  EXPECT_EQ(display->PagePath(), first);
  EXPECT_NE(FileText(first).find("two"), std::string::npos);
  // A second display of the same side writes beside it, not over it.
  auto *other = new iDstDisplay;
  RECT r{0, 0, 100, 100};
  ASSERT_NE(other->Create(top, 0, r), nullptr);
  ASSERT_EQ(other->SetText(u"other"), S_OK);
  // Both displays are target sides and use the same file name, so only a folder of its own for
  // each keeps their pages apart.
  EXPECT_NE(other->PagePath(), first);
  EXPECT_NE(FileText(first).find("two"), std::string::npos);
  other->Close();
  other->Release();
  display->Close();
  // A stat that fails now, after succeeding above, shows that the page file is gone; the folder is
  // checked the same way.
  EXPECT_NE(stat(Utf8(first).c_str(), &st), 0);
  EXPECT_NE(stat(folder.c_str(), &st), 0);
}

TEST_F(Display, SetTextWhileAPageIsOpenShowsAnEmptyPage) {
  ASSERT_NE(Make(), nullptr);
  ASSERT_EQ(View()->BeginDocument(), S_OK);
  ASSERT_EQ(View()->BeginBody(), S_OK);
  // SetText needs a page of its own, so with one already open it fails, sends the browser to an
  // empty page and leaves the open page's state alone.
  EXPECT_EQ(display->SetText(u"ignored"), E_FAIL);
  qvtest::ui::Pump();
  EXPECT_EQ(BrowserLocation(*display), u"about:blank");
  // State 2 is the open body, reached by BeginDocument and BeginBody; after EndDocument the state
  // is back to 0.
  EXPECT_EQ(display->DocumentState(), 2);  // the open page is left as it was
  EXPECT_EQ(View()->WriteText(u"more", 4), S_OK);
  EXPECT_EQ(View()->EndBody(), S_OK);
  EXPECT_EQ(View()->EndDocument(), S_OK);
  EXPECT_EQ(FileText(display->PagePath()).find("ignored"), std::string::npos);
}

TEST_F(Display, BrowserModeRefusesRtfAndTheSitesAnswerAsAHost) {
  ASSERT_NE(Make(), nullptr);
  // Rich text needs the edit control, so a display in browser mode refuses it.
  EXPECT_EQ(display->SetRtf("{\\rtf1 x}"), E_FAIL);
  HWND parent = nullptr;
  EXPECT_EQ(static_cast<IOleInPlaceSite *>(display)->GetWindow(&parent), S_OK);
  // The site names the window passed to Create as the parent, not the display's own window.
  EXPECT_EQ(parent, top);
  EXPECT_EQ(static_cast<IOleInPlaceSite *>(display)->GetWindow(nullptr), E_POINTER);
  DOCHOSTUIINFO info{};
  info.cbSize = sizeof(info);
  // A value other than zero, so that the check below proves GetHostInfo writes this field and does
  // not just leave it.
  info.dwDoubleClick = 7;
  EXPECT_EQ(display->GetHostInfo(&info), S_OK);
  EXPECT_EQ(info.dwFlags, 0x86u);
  EXPECT_EQ(info.dwDoubleClick, 0u);
  // In this interface S_FALSE tells the browser that the host has shown no menu, so the browser
  // may show its own.
  EXPECT_EQ(display->ShowContextMenu(0, nullptr, nullptr, nullptr), S_FALSE);
  IDispatch *external = nullptr;
  ASSERT_EQ(display->GetExternal(&external), S_OK);
  DISPID id = 0;
  BSTR name = SysAllocString(u"anything");
  // The external object offers no members to scripts: every name asked here is unknown, and
  // invoking an id fails as well.
  EXPECT_EQ(static_cast<IDispatchEx *>(external)->GetDispID(name, 0, &id), DISP_E_UNKNOWNNAME);
  SysFreeString(name);
  EXPECT_EQ(static_cast<IDispatchEx *>(external)->InvokeEx(1, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr),
            E_FAIL);
  IUnknown *events = nullptr;
  EXPECT_EQ(external->QueryInterface(DIID_DWebBrowserEvents2, reinterpret_cast<void **>(&events)), S_OK);
  if (events) events->Release();
  IUnknown *site = nullptr;  // asked of the client site, answered by the display
  EXPECT_EQ(external->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void **>(&site)), S_OK);
  // The display has several COM bases, whose pointers can differ in address. Both sides are
  // therefore taken through IOleInPlaceSite before they are compared.
  EXPECT_EQ(site, static_cast<IUnknown *>(static_cast<IOleInPlaceSite *>(display)));
  if (site) site->Release();
  external->Release();
}

TEST_F(Display, EditModeStreamsUnicodeAndKeepsTheControlOnCreate) {
  // Loading this library registers the rich-edit window class; without it CreateWindowExW would
  // not find the class.
  LoadLibraryW(u"RICHED20.DLL");
  HWND edit = CreateWindowExW(0, RICHEDIT_CLASSW, u"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 200, 100, top,
                              nullptr, nullptr, nullptr);
  ASSERT_NE(edit, nullptr);
  display->BindEditWindow(edit);
  RECT r{0, 0, 10, 10};
  // Once an edit control is bound, Create makes no window and returns null, and the bound control
  // stays the display's window.
  EXPECT_EQ(display->Create(top, 0, r), nullptr);
  EXPECT_EQ(display->Window(), edit);
  EXPECT_FALSE(display->BrowserMode());
  // Greek, Chinese, a surrogate pair and a Latin letter with macron do not fit together in one
  // ANSI code page, so a detour through narrow text would lose some of them.
  const std::u16string text = u"\u03a9 \u4e2d \U0001F600 \u0101";
  EXPECT_EQ(display->SetText(text.c_str()), S_OK);
  WCHAR back[64] = {};
  GetWindowTextW(edit, back, 64);
  EXPECT_EQ(std::u16string(back), text);
  EXPECT_EQ(display->SetRtf("{\\rtf1\\ansi plain}"), S_OK);
  GetWindowTextW(edit, back, 64);
  // Only "plain" is left: the control words were read as formatting, and the earlier text was
  // replaced, not added to.
  EXPECT_EQ(std::u16string(back), u"plain");
  EXPECT_EQ(View()->BeginDocument(), E_FAIL);
  display->Close();  // the edit-mode window goes with the display
  EXPECT_FALSE(IsWindow(edit));
}

TEST_F(Display, WithoutAWindowEverythingFails) {
  EXPECT_EQ(display->SetText(u"x"), E_FAIL);
  EXPECT_EQ(display->SetRtf("{\\rtf1 x}"), E_FAIL);
  EXPECT_EQ(View()->WriteBytes(reinterpret_cast<const BYTE *>("x"), 1), E_FAIL);
  // Set to a real window beforehand, so the null below shows that GetWindow clears the pointer
  // even when it has no parent to give.
  HWND parent = top;
  EXPECT_EQ(static_cast<IOleInPlaceSite *>(display)->GetWindow(&parent), S_FALSE);
  EXPECT_EQ(parent, nullptr);
}

}  // namespace
