// A page run alone in the modal page frame: the settings round trip, growing and
// placement, OK, Cancel and a failing Apply, messages passed on to the page.
#include <algorithm>
#include <functional>
#include <string>
#include <gtest/gtest.h>
#include <win32/win32.h>

#include "interfaces/helpsystem.h"
#include "objects/unk.h"
#include "support/testdoc.h"
#include "windows/pageframe.h"
#include "windows/proppage.h"
#include "windows/testpage.h"
#include "windows/windows_rc.h"
#include "windows/xmlfind.h"

namespace {

using wintest::CTestPage;
// Runs a real page through DoModal and drives it from inside the modal loop. The fixture loads the
// page from a small settings document and gives it a recording site. Each test then sets
// page->script, which runs once the frame is up and posts IDOK or IDCANCEL, because DoModal
// returns only when the frame ends. What the script sees is captured by reference and compared
// after DoModal, together with the page's hook log and the saved document. Tests that lend the
// page a host take it back before the host goes away.
constexpr UINT kAsk = wintest::kPageAsk;

// Collects the flags of each status change as digits without a separator, so two notifications
// with flags 1 read "11".
class CSite : public bUnk, public IPropertyPageSite {
 public:
  // Adds no interface of its own to the answer; the page receives the site as a typed pointer
  // through SetPageSite.
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return bUnk::QueryInterface(riid, ppv); }
  QV_UNK_FORWARD(bUnk)
  HRESULT OnStatusChange(DWORD flags) override {
    statuses += std::to_string(flags);
    return S_OK;
  }
  HRESULT GetLocaleID(LCID *) override { return E_NOTIMPL; }
  HRESULT GetPageContainer(IUnknown **) override { return E_NOTIMPL; }
  // S_FALSE says the site did not take the key, so its handling goes on.
  HRESULT TranslateAccelerator(MSG *) override { return S_FALSE; }
  std::string statuses;
};

// The centre lies near (400, 300), but the placement test measures the real window instead of
// relying on these numbers.
HWND MakeOwner() {
  return CreateWindowExW(0, u"bWnd", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 600, 400, nullptr, nullptr,
                         nullptr, nullptr);
}

// A failing GetWindowRect leaves the rectangle all zero.
RECT WindowRect(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

// The fixture holds one reference each on the page, the site and the element. The document is a
// member, so it outlives the releases in TearDown.
class PageFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(doc.loaded, S_OK);
    // Each level takes three entries, a name and two that stay null here, so the 6 passed below
    // counts entries and not levels.
    const WCHAR *path[] = {u"settings", nullptr, nullptr, u"page", nullptr, nullptr};
    ASSERT_EQ(XmlFindNode(doc.doc, doc.root, path, 6, &element, FALSE), S_OK);
    owner = MakeOwner();
    page = new CTestPage;
    // With edits tracked, typing into a control marks the page dirty. Without this, OK would find
    // a clean page and skip Apply.
    page->trackEdits = true;
    site = new CSite;
    page->SetPageSite(site);
    // The document comes first and the settings element second.
    IUnknown *objects[] = {static_cast<IQVXmlDocument *>(doc.doc), element};
    ASSERT_EQ(page->SetObjects(2, objects), S_OK);
    // The fields are loaded before a window exists; the controls are filled from them when DoModal
    // creates the page.
    ASSERT_EQ(page->LoadValues(), S_OK);
  }
  void TearDown() override {
    static_cast<IPropertyPage *>(page)->Release();
    site->Release();
    element->Release();
    DestroyWindow(owner);
  }

  // Tests compare against these starting values: 42 is shown in the edit and must survive Cancel.
  qvtest::Doc doc{"<settings><page><val Name=\"count\">42</val><val Name=\"check\">1</val></page></settings>"};
  IQVXmlNode *element = nullptr;
  HWND owner = nullptr;
  CTestPage *page = nullptr;
  CSite *site = nullptr;
  wintest::FakeDrawFrame look;
  // Holds the address of look, which is therefore declared before it.
  wintest::FrameHost lookHost{&look};
};

// Follows a typed 7 from the control through Apply and StoreValues into the document text, then
// opens the page again to see that the value and the placement were kept.
TEST_F(PageFrame, TypedValuesReachTheSavedDocument) {
  RECT moved{};
  page->script = [&](CTestPage &p) {
    EXPECT_EQ(GetDlgItemInt(p.GetHwnd(), IDC_PAGEEDIT, nullptr, TRUE), 42u);  // shown from the settings
    // Drops the letters logged during creation, so that the log starts with what OK causes.
    p.log.clear();
    SetDlgItemTextW(p.GetHwnd(), IDC_PAGEEDIT, u"7");
    CheckDlgButton(p.GetHwnd(), IDC_PAGECHECK, BST_UNCHECKED);
    EXPECT_EQ(p.IsPageDirty(), S_OK);
    EXPECT_EQ(p.PageFlags() & (PPF_MODAL | PPF_BUILTINFRAME), static_cast<DWORD>(PPF_MODAL | PPF_BUILTINFRAME));
    RECT r = WindowRect(p.Frame());
    // Shifts the frame by 30 and 20 and widens it by 40: edges 200 and 500 become 230 and 570. The
    // height stays, so a mix-up of size and position would show.
    moved = RECT{r.left + 30, r.top + 20, r.right + 30 + 40, r.bottom + 20};
    SetWindowPos(p.Frame(), nullptr, moved.left, moved.top, moved.right - moved.left, moved.bottom - moved.top,
                 SWP_NOZORDER);
    // Posted and not sent, so the script has returned before the frame handles OK.
    PostMessageW(p.Frame(), WM_COMMAND, IDOK, 0);
  };
  EXPECT_EQ(page->DoModal(owner), IDOK);
  EXPECT_FALSE(site->statuses.empty());  // dirty, once per edit notification
  EXPECT_EQ(site->statuses.find_first_not_of('1'), std::string::npos) << site->statuses;
  EXPECT_EQ(page->log.substr(0, 2), "PR");  // Apply stored the dirty page ...
  EXPECT_EQ(page->log.back(), 'S');         // ... and StoreValues ran after it
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);
  // Both flags hold only while the frame runs; they were set inside the script.
  EXPECT_EQ(page->PageFlags() & (PPF_MODAL | PPF_BUILTINFRAME), 0u);
  std::string saved = doc.Save();
  EXPECT_NE(saved.find("<val Name=\"count\">7</val>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<val Name=\"check\">0</val>"), std::string::npos) << saved;
  // The fifth entry holds the flags. 15 sets all four low bits, with which every edge of the
  // stored rectangle is used again.
  EXPECT_EQ(page->FramePlacement()[4], 15);

  // A second showing opens where the user left the first.
  RECT reopened{};
  page->script = [&](CTestPage &p) {
    reopened = WindowRect(p.Frame());
    EXPECT_EQ(GetDlgItemInt(p.GetHwnd(), IDC_PAGEEDIT, nullptr, TRUE), 7u);
    PostMessageW(p.Frame(), WM_COMMAND, IDCANCEL, 0);
  };
  EXPECT_EQ(page->DoModal(owner), IDCANCEL);
  EXPECT_EQ(reopened.left, moved.left);
  EXPECT_EQ(reopened.top, moved.top);
  EXPECT_EQ(reopened.right, moved.right);
  EXPECT_EQ(reopened.bottom, moved.bottom);
}

// On a clean page OK goes straight to reading the controls and storing them: R is followed by S,
// with no P before it.
TEST_F(PageFrame, OkOnACleanPageStoresWithoutApply) {
  page->script = [](CTestPage &p) {
    p.log.clear();
    PostMessageW(p.Frame(), WM_COMMAND, IDOK, 0);
  };
  EXPECT_EQ(page->DoModal(owner), IDOK);
  EXPECT_EQ(page->log.find('P'), std::string::npos);
  EXPECT_NE(page->log.find("RS"), std::string::npos) << page->log;
}

TEST_F(PageFrame, CancelReadsTheControlsOnly) {
  page->script = [](CTestPage &p) {
    SetDlgItemTextW(p.GetHwnd(), IDC_PAGEEDIT, u"9");
    PostMessageW(p.Frame(), WM_COMMAND, IDCANCEL, 0);
  };
  EXPECT_EQ(page->DoModal(owner), IDCANCEL);
  EXPECT_EQ(page->log.find('S'), std::string::npos) << page->log;
  // Reading the controls and storing are separate steps: the field is 9 while the document still
  // holds 42.
  EXPECT_EQ(page->count, 9);  // the fields took the control values
  EXPECT_NE(doc.Save().find("<val Name=\"count\">42</val>"), std::string::npos);
}

// A failed Apply must stop OK before anything is stored, and the same frame must go on working
// afterwards.
TEST_F(PageFrame, FailingApplyKeepsTheFrameOpen) {
  int round = 0;
  page->failApply = true;
  page->script = [&](CTestPage &p) {
    ++round;
    // The edit makes the page dirty. On a clean page OK would not call Apply and the failure would
    // never happen.
    SetDlgItemTextW(p.GetHwnd(), IDC_PAGEEDIT, u"8");
    // Sent, so OK has been handled in full when the next line looks at the frame.
    SendMessageW(p.Frame(), WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(IsWindow(p.Frame()));  // still open, nothing stored
    EXPECT_EQ(p.log.find('S'), std::string::npos);
    EXPECT_EQ(SendMessageW(p.Frame(), kAsk, 5, 0), 1005);  // passed on to the page with its answer
    PostMessageW(p.Frame(), WM_COMMAND, IDCANCEL, 0);
  };
  EXPECT_EQ(page->DoModal(owner), IDCANCEL);
  // The script ran once; the refused OK did not start the page again.
  EXPECT_EQ(round, 1);
}

TEST_F(PageFrame, GrowsByTheDifferenceAndNeverShrinks) {
  // The built-in frame alone, as a plain dialog: its size and where its buttons lie.
  DWORD size = 0;
  HWND base = CreateDialogIndirectParamW(nullptr, dlgPropertyModalFrame::BuiltInTemplate(&size), owner,
                                         [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return 0; }, 0);
  ASSERT_NE(base, nullptr);
  RECT baseRect = WindowRect(base), ok = WindowRect(GetDlgItem(base, IDOK));
  // Converts both corners of the rectangle from screen to client coordinates of the dialog, hence
  // 2 points.
  MapWindowPoints(nullptr, base, reinterpret_cast<POINT *>(&ok), 2);
  DestroyWindow(base);
  // With the OK button at 200 the area is 176 high. A page 226 high makes the frame 50 taller,
  // while one 100 high gives max(0, -76) and changes nothing.
  int areaHeight = ok.top - 24;  // above the buttons, 8 pixels in
  page->script = [&](CTestPage &p) {
    RECT frame = WindowRect(p.Frame());
    SIZE design = p.DesignSize();
    EXPECT_EQ(frame.right - frame.left, baseRect.right - baseRect.left);  // page narrower: width kept
    EXPECT_EQ(frame.bottom - frame.top, baseRect.bottom - baseRect.top + std::max<LONG>(0, design.cy - areaHeight));
    PostMessageW(p.Frame(), WM_COMMAND, IDCANCEL, 0);
  };
  EXPECT_EQ(page->DoModal(owner), IDCANCEL);
}

// Each low bit decides about one edge of the stored rectangle; without any bit the rectangle is
// ignored and the frame is centred on its owner.
TEST_F(PageFrame, PlacementFlags) {
  const struct {
    int flags;
    bool centred;
  } cases[] = {{0, true}, {1, false}, {15, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.flags);
    // Left, top, right, bottom, then the flags.
    int placement[5] = {40, 50, 900, 700, c.flags};
    page->SetFramePlacement(placement);
    RECT seen{};
    page->script = [&](CTestPage &p) {
      seen = WindowRect(p.Frame());
      PostMessageW(p.Frame(), WM_COMMAND, IDCANCEL, 0);
    };
    EXPECT_EQ(page->DoModal(owner), IDCANCEL);
    RECT o = WindowRect(owner);
    int centreX = (o.left + o.right) / 2, seenCentreX = (seen.left + seen.right) / 2;
    if (c.centred) {
      // One pixel of tolerance, since halving an odd sum drops the remainder.
      EXPECT_NEAR(seenCentreX, centreX, 1);
    } else if (c.flags == 1) {
      // Only the left edge is taken; the stored top of 50 has no effect.
      EXPECT_EQ(seen.left, 40);
      EXPECT_NEAR((seen.top + seen.bottom) / 2, (o.top + o.bottom) / 2, 1);  // vertical stays centred
    } else {
      EXPECT_EQ(seen.left, 40);
      EXPECT_EQ(seen.top, 50);
      EXPECT_EQ(seen.right, 900);
      EXPECT_EQ(seen.bottom, 700);
    }
  }
}

// ---- help, keys and colours ----

// The profile's help service: shows one accepted topic.
class CHelpHost : public bUnk, public IHelpSystem {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IHelpSystem)) {
      *ppv = static_cast<IHelpSystem *>(this);
      // The pointer handed out carries its own reference, which the caller releases.
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT GetHelpURL(DWORD, const WCHAR *, WCHAR *, ULONG *) override { return E_INVALIDARG; }
  // Accepts exactly one topic. -1 is negative and so a failing HRESULT.
  HRESULT CheckURL(const WCHAR *topic) override { return std::u16string(topic) == u"guide.chm" ? 0 : -1; }
  HRESULT ShowURL(HWND, const WCHAR *topic) override {
    // Appended and not assigned, so showing the topic twice would not match the expected text.
    shown += std::u16string(topic);
    return S_OK;
  }
  std::u16string shown;
};

struct HelpCase {
  const char *name;
  const WCHAR *helpFile;
  bool helpSystem;
  bool enabled;     // the Help button
  int helpAsked;    // WM_HELP the page got
};

class FrameHelp : public PageFrame, public ::testing::WithParamInterface<HelpCase> {};

// The Help command first tries the host's help system. If there is none, or it refuses the topic,
// the page gets WM_HELP and its answer comes back through the frame.
TEST_P(FrameHelp, ButtonAndFallback) {
  const HelpCase &c = GetParam();
  CHelpHost *help = new CHelpHost;
  // The help object exists in each case, so its record can be checked even when the page has no
  // host.
  if (c.helpSystem) page->SetHost(static_cast<IHelpSystem *>(help));
  page->frameTemplate = IDD_FRAMEHELP;
  page->helpFile = c.helpFile;
  bool enabled = false;
  // Neither of the expected answers, 55 and 0, so a script that never ran cannot pass.
  LRESULT answer = -1;
  page->script = [&](CTestPage &p) {
    HWND button = GetDlgItem(p.Frame(), IDHELP);
    ASSERT_NE(button, nullptr);
    enabled = IsWindowEnabled(button);
    // Sent directly to the frame, so it is handled even when the button is disabled, as in the
    // case without a help file.
    answer = SendMessageW(p.Frame(), WM_COMMAND, IDHELP, 0);
    EXPECT_TRUE(IsWindow(p.Frame()));  // Help never ends the frame
    PostMessageW(p.Frame(), WM_COMMAND, IDCANCEL, 0);
  };
  EXPECT_EQ(page->DoModal(owner), IDCANCEL);
  EXPECT_EQ(enabled, c.enabled);
  EXPECT_EQ(page->helpAsked, c.helpAsked);
  EXPECT_EQ(answer, c.helpAsked ? 55 : 0);  // the page's answer to WM_HELP
  EXPECT_EQ(help->shown, c.helpAsked ? u"" : u"guide.chm");
  // The page lets go of the host before the test gives up its reference.
  page->SetHost(nullptr);
  help->Release();
}

const HelpCase kHelpCases[] = {
    {"NoHelpFile", nullptr, true, false, 1},
    {"HelpFileWithoutHelpSystem", u"guide.chm", false, true, 1},
    {"TopicRefused", u"other.chm", true, true, 1},
    {"ShownByTheHelpSystem", u"guide.chm", true, true, 0},
};
INSTANTIATE_TEST_SUITE_P(Page, FrameHelp, ::testing::ValuesIn(kHelpCases),
                         [](const ::testing::TestParamInfo<HelpCase> &info) { return std::string(info.param.name); });

// A global, because a window procedure cannot capture the previous procedure.
WNDPROC g_checkProc = nullptr;
// Claims all keys when the dialog code is asked for and leaves every other message to the
// control's former procedure.
LRESULT CALLBACK WantsAllKeys(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_GETDLGCODE) return DLGC_WANTALLKEYS;
  return CallWindowProcW(g_checkProc, window, message, wParam, lParam);
}

// Compares the same check box before and after it claims all keys: first Tab moves the focus, then
// neither Tab nor an arrow may be translated or move it.
TEST_F(PageFrame, ControlWantingAllKeysKeepsTabAndArrows) {
  page->script = [](CTestPage &p) {
    HWND check = GetDlgItem(p.GetHwnd(), IDC_PAGECHECK);
    SetFocus(check);
    MSG tab{check, WM_KEYDOWN, VK_TAB, 0, 0, {}};
    EXPECT_TRUE(PreTranslatePageKey(p.Frame(), &tab));
    EXPECT_NE(GetFocus(), check);  // a plain check box lets Tab move on
    // The call returns the former procedure. It must be stored before SetFocus, whose messages are
    // already forwarded through it.
    g_checkProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(check, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WantsAllKeys)));
    SetFocus(check);
    for (WPARAM key : {VK_TAB, VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN}) {
      MSG msg{check, WM_KEYDOWN, key, 0, 0, {}};
      EXPECT_FALSE(PreTranslatePageKey(p.Frame(), &msg)) << key;
      EXPECT_EQ(GetFocus(), check) << key;
    }
    // The control gets its own procedure back before the frame is closed.
    SetWindowLongPtrW(check, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_checkProc));
    PostMessageW(p.Frame(), WM_COMMAND, IDCANCEL, 0);
  };
  EXPECT_EQ(page->DoModal(owner), IDCANCEL);
}

TEST_F(PageFrame, EnterInTheEditReachesOk) {
  int round = 0;
  page->script = [&round](CTestPage &p) {
    // The first run posts Enter and then a step message that runs the script again. Posted
    // messages keep their order, so Enter is fetched first.
    if (++round == 1) {
      HWND edit = GetDlgItem(p.GetHwnd(), IDC_PAGEEDIT);
      SetFocus(edit);
      PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
      PostMessageW(p.GetHwnd(), wintest::kPageStep, 0, 0);  // looks again afterwards
      return;
    }
    // Without this Cancel a lost Enter would leave DoModal waiting forever instead of failing the
    // test.
    if (!p.okSeen) {
      ADD_FAILURE() << "Enter did not reach OK";
      PostMessageW(p.Frame(), WM_COMMAND, IDCANCEL, 0);
    }
  };
  EXPECT_EQ(page->DoModal(owner), IDOK);
  EXPECT_EQ(page->okSeen, 1);
}

TEST_F(PageFrame, FrameBackgroundComesFromTheLook) {
  page->SetHost(&lookHost);
  LRESULT brush = 0;
  COLORREF text = 0;
  page->script = [&](CTestPage &p) {
    HDC dc = GetDC(p.Frame());
    brush = SendMessageW(p.Frame(), WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(p.Frame()));
    // The frame sets the text colour in the device context, so it is read before the context is
    // released.
    text = GetTextColor(dc);
    ReleaseDC(p.Frame(), dc);
    PostMessageW(p.Frame(), WM_COMMAND, IDCANCEL, 0);
  };
  EXPECT_EQ(page->DoModal(owner), IDCANCEL);
  EXPECT_EQ(brush, reinterpret_cast<LRESULT>(look.brush));
  EXPECT_EQ(text, wintest::kFrameText);
  page->SetHost(nullptr);
}

// A host that answers the look itself, without a service look-up, still colours the frame.
TEST_F(PageFrame, FrameLookFromAHostWithoutServices) {
  // Passes the look itself as the host, where the test above passes lookHost in front of it.
  page->SetHost(&look);
  LRESULT brush = 0;
  page->script = [&](CTestPage &p) {
    HDC dc = GetDC(p.Frame());
    brush = SendMessageW(p.Frame(), WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(p.Frame()));
    ReleaseDC(p.Frame(), dc);
    PostMessageW(p.Frame(), WM_COMMAND, IDCANCEL, 0);
  };
  EXPECT_EQ(page->DoModal(owner), IDCANCEL);
  EXPECT_EQ(brush, reinterpret_cast<LRESULT>(look.brush));
  page->SetHost(nullptr);
}

}  // namespace
