// The segment panes: their templates, the display in place of the edit control, the anchors
// when the pane is resized, the range, and a pane window made again.
#include <gtest/gtest.h>

#include <string>
#include <win32/qvtest.h>
#include <win32/webbrowser.h>
#include <win32/win32.h>
#include "display.h"
#include "fronttexts.h"
#include "lang/multilang.h"
#include "objects/unk.h"
#include "segdialog.h"

namespace {

// Gives the rectangle in the dialog's client coordinates, so values taken before and after a
// resize can be compared directly. The two mapped points are the corners of the RECT. A missing
// child yields an all-zero rectangle.
RECT ChildRect(HWND dialog, UINT id) {
  RECT r{};
  HWND child = GetDlgItem(dialog, static_cast<int>(id));
  if (!child) return r;
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&r), 2);
  return r;
}

// "(none)" means there was no display, no browser or no IWebBrowser2 to ask, whereas an empty
// string means the browser had no address to give. SysFreeString accepts null, so the address
// needs no check before it is freed.
std::u16string Location(bDisplaySourceTarget *display) {
  IWebBrowser2 *web = nullptr;
  if (!display || !display->Browser() ||
      FAILED(display->Browser()->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void **>(&web))))
    return u"(none)";
  BSTR url = nullptr;
  web->get_LocationURL(&url);
  std::u16string out = url ? url : u"";
  SysFreeString(url);
  web->Release();
  return out;
}

class SegmentPane : public ::testing::Test {
 protected:
  void SetUp() override {
    // The browser control is a COM object, so COM has to be initialised on this thread before a
    // pane is made and closed only after the windows are gone.
    CoInitialize(nullptr);
    FrontTexts().Bind(GetModuleHandleW(nullptr));
    // The parent is visible on purpose: IsWindowVisible also looks at the ancestors, so under a
    // hidden parent the check for the hidden button would pass for any button.
    parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 600, 400, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
  }
  void TearDown() override {
    DestroyWindow(parent);
    // Handles what the destruction has posted while COM is still available.
    qvtest::ui::Pump();
    CoUninitialize();
  }
  HWND parent = nullptr;
};

struct PaneCase {
  const char *name;
  bool source;
  UINT display, label, button;
  const char16_t *caption;
  const char16_t *page;
  // Makes a failing case print its name instead of the raw bytes of the struct.
  friend void PrintTo(const PaneCase &c, std::ostream *os) { *os << c.name; }
};

class Panes : public SegmentPane, public ::testing::WithParamInterface<PaneCase> {
 protected:
  // The caller owns the pane and deletes it through the base pointer; destroying the window alone
  // does not free the object.
  bDlgSegment *Make() {
    if (GetParam().source) return new CDlgSourceSegment();
    return new CDlgDestSegment();
  }
};

TEST_P(Panes, TheDisplayStandsInPlaceOfTheEditControl) {
  bDlgSegment *pane = Make();
  ASSERT_TRUE(pane->CreatePane(parent));
  HWND dialog = pane->GetHwnd();
  // Initialisation ends with a posted message, so the ready flag below depends on this pump.
  qvtest::ui::Pump();
  // The pane must be a child of its parent, not a popup of its own.
  EXPECT_EQ(GetWindowLongW(dialog, GWL_STYLE) & WS_POPUP, 0);
  WCHAR text[64] = {};
  GetWindowTextW(dialog, text, 64);
  EXPECT_EQ(std::u16string(text), GetParam().caption);
  GetDlgItemTextW(dialog, static_cast<int>(GetParam().label), text, 64);
  EXPECT_EQ(std::u16string(text), GetParam().caption);
  HWND shown = GetDlgItem(dialog, static_cast<int>(GetParam().display));
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown, pane->Display()->Window());  // the browser, not the template's edit control
  EXPECT_TRUE(pane->Display()->BrowserMode());
  HWND button = GetDlgItem(dialog, static_cast<int>(GetParam().button));
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(IsWindowVisible(button));
  EXPECT_TRUE(pane->Flags() & DLGR_READY);  // the posted message finished the initialisation

  pane->SetText(u"a<b");
  qvtest::ui::Pump();
  std::u16string where = Location(pane->Display());
  // Only the page's file name is looked for, because the address holds more than that. The text
  // itself is not compared here.
  EXPECT_NE(where.find(GetParam().page), std::u16string::npos) << std::string(where.begin(), where.end());
  delete pane;
}

TEST_P(Panes, ResizingStretchesTheDisplayAndKeepsTheButtonAtTheRight) {
  bDlgSegment *pane = Make();
  ASSERT_TRUE(pane->CreatePane(parent));
  HWND dialog = pane->GetHwnd();
  qvtest::ui::Pump();
  RECT client{};
  GetClientRect(dialog, &client);
  // These are the positions before the resize; the checks below compare against them and so do not
  // depend on font or dialog units.
  RECT display0 = ChildRect(dialog, GetParam().display), label0 = ChildRect(dialog, GetParam().label),
       button0 = ChildRect(dialog, GetParam().button);
  RECT frame{};
  GetWindowRect(dialog, &frame);
  // The outer size grows by 100 by 50. The borders keep their size, so the client area and the
  // anchored edges move by the same amounts.
  SetWindowPos(dialog, nullptr, 0, 0, frame.right - frame.left + 100, frame.bottom - frame.top + 50,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  qvtest::ui::Pump();
  RECT display1 = ChildRect(dialog, GetParam().display), label1 = ChildRect(dialog, GetParam().label),
       button1 = ChildRect(dialog, GetParam().button);
  // The display: all four edges follow.
  EXPECT_EQ(display1.left, display0.left);
  EXPECT_EQ(display1.top, display0.top);
  EXPECT_EQ(display1.right, display0.right + 100);
  EXPECT_EQ(display1.bottom, display0.bottom + 50);
  // The label stretches horizontally only.
  EXPECT_EQ(label1.left, label0.left);
  EXPECT_EQ(label1.right, label0.right + 100);
  EXPECT_EQ(label1.bottom, label0.bottom);
  // The button moves with the right edge.
  EXPECT_EQ(button1.left, button0.left + 100);
  EXPECT_EQ(button1.right, button0.right + 100);
  EXPECT_EQ(button1.top, button0.top);
  // The browser's own window follows its pane.
  RECT inner{};
  GetClientRect(pane->Display()->Window(), &inner);
  // A client rectangle starts at 0, so its right edge is the width, which must equal the width of
  // the control as placed in the pane.
  EXPECT_EQ(inner.right, display1.right - display1.left);
  delete pane;
}

TEST_P(Panes, AWindowMadeAgainHostsANewDisplayWindow) {
  bDlgSegment *pane = Make();
  ASSERT_TRUE(pane->CreatePane(parent));
  qvtest::ui::Pump();
  HWND first = pane->Display()->Window();
  ASSERT_NE(first, nullptr);
  // Only the window goes; the pane object lives on and must drop its display window and its ready
  // flag, so that CreatePane() can be called on it again.
  DestroyWindow(pane->GetHwnd());
  qvtest::ui::Pump();
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(pane->Display()->Window(), nullptr);
  EXPECT_FALSE(pane->Flags() & DLGR_READY);
  ASSERT_TRUE(pane->CreatePane(parent));
  qvtest::ui::Pump();
  HWND second = GetDlgItem(pane->GetHwnd(), static_cast<int>(GetParam().display));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second, pane->Display()->Window());
  EXPECT_TRUE(pane->Display()->BrowserMode());
  // One anchor each for the display, the label and the button. If those of the first window had
  // been kept, the count would be 6.
  EXPECT_EQ(pane->Count(), 3u);  // the anchors of the new window only
  delete pane;
}

INSTANTIATE_TEST_SUITE_P(SegmentPanes, Panes,
                         ::testing::Values(PaneCase{"Source", true, 301, 302, 303, u"Source segment", u"source.html"},
                                           PaneCase{"Target", false, 401, 402, 403, u"Target segment", u"target.html"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SegmentPane, TheRangeKeepsTheSmallerAsStartAndThereIsNoEditSelection) {
  CDlgSourceSegment pane;
  // Given in reverse, 10 and 3 are stored as 3 to 10.
  pane.SetRange(10, 3);
  EXPECT_EQ(pane.RangeStart(), 3u);
  EXPECT_EQ(pane.RangeEnd(), 10u);
  // The comparison has to be unsigned: read as signed, 0xFFFFFFFF would be -1 and the two ends
  // would be swapped.
  pane.SetRange(0, 0xFFFFFFFF);
  EXPECT_EQ(pane.RangeStart(), 0u);
  EXPECT_EQ(pane.RangeEnd(), 0xFFFFFFFFu);
  // The start values 7 and 8 show that GetSelection() leaves its out parameters untouched when it
  // returns 0.
  LONG start = 7, end = 8;
  EXPECT_EQ(pane.GetSelection(&start, &end), 0);
  EXPECT_EQ(start, 7);
  EXPECT_EQ(end, 8);
  EXPECT_EQ(pane.SetSelection(1, 2), 1);
}

// The asking tool: an active object of this process that takes the answer as its
// property "PersistID".
QV_DEFINE_GUID(kPaneAskerClass, 0x7B31D0A2, 0x44C5, 0x4E18, 0x9D, 0x62, 0x13, 0xA7, 0x5E, 0x80, 0xC9, 0x3B);
class Asker final : public bUnk, public IDispatch {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGuid(riid, IID_IDispatch) && !IsEqualGuid(riid, IID_IUnknown)) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch *>(this);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetTypeInfoCount(UINT *count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  // No name is refused: "PersistID" becomes 1 and anything else 2, which Invoke() then accepts and
  // ignores.
  HRESULT GetIDsOfNames(REFIID, LPOLESTR *names, UINT, LCID, DISPID *ids) override {
    *ids = std::u16string(names[0]) == u"PersistID" ? 1 : 2;
    return S_OK;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *, EXCEPINFO *, UINT *) override {
    // Arguments of a dispatch call are stored last to first, so rgvarg[0] is the second of the
    // two. A null BSTR is a legal empty string but must not reach the std::u16string assignment.
    if (id == 1 && params->cArgs == 2 && params->rgvarg[0].vt == VT_BSTR && params->rgvarg[0].bstrVal)
      persistId = params->rgvarg[0].bstrVal;
    return S_OK;
  }
  std::u16string persistId;
};

// The asker is found by its class: it is registered as an active object, its class id is written
// as a string into a global atom, and the atom goes to the pane in lParam. The pane answers by
// setting the property while SendMessageW is still running, so the result can be read straight
// after.
TEST_P(Panes, ThePaneNamesItsClassWhenAsked) {
  bDlgSegment *pane = Make();
  ASSERT_TRUE(pane->CreatePane(parent));
  auto *asker = new Asker;
  DWORD cookie = 0;
  ASSERT_EQ(RegisterActiveObject(static_cast<IDispatch *>(asker), kPaneAskerClass, ACTIVEOBJECT_STRONG, &cookie), S_OK);
  WCHAR name[40] = {};
  // A GUID in this form takes 38 characters and a terminator, which fits in 40.
  StringFromGUID2(kPaneAskerClass, name, 40);
  ATOM atom = GlobalAddAtomW(name);
  SendMessageW(pane->GetHwnd(), ObjectIdentityMessage(), 0, atom);
  EXPECT_EQ(asker->persistId, GetParam().source ? u"{3AE044EF-C24D-A523-B4D0-1144B3D460C8}"
                                                : u"{E2B751FD-6E64-BA60-8970-E785B8A9DC17}");
  // Global atoms are not freed when the process ends, so this one has to be deleted explicitly.
  GlobalDeleteAtom(atom);
  // The strong registration holds its own reference to the asker, so Release() alone would not
  // free it.
  RevokeActiveObject(cookie, nullptr);
  asker->Release();
  delete pane;
}

}  // namespace
