// The numbers check's settings page shown headless: its layout by user mode, the kind
// choice with its panels, the options panel, and Apply writing the settings.
#include <gtest/gtest.h>

#include <set>

#include <win32/qvtest.h>
#include <win32/icon.h>
#include <win32/user.h>
#include "gdi/surface_dc.h"
#include "currency.h"
#include "digits.h"
#include "exclude.h"
#include "number.h"
#include "hexip.h"
#include "roman.h"
#include "datetime.h"
#include "phone.h"
#include "plugin.h"
#include "support.h"
#include "support/fakeprofile.h"
#include "support/test_env.h"

using namespace numtest;
using qvtest::Ptr;

namespace {

// The check with a host of the user mode and its page shown in a parent window.
struct CShown {
  // The plug-in and the profile are reference counted, so they live on the heap and the destructor
  // gives them back with Release instead of delete.
  iQVFiguresPlugIn *plugin = new iQVFiguresPlugIn;
  qvtest::FakeProfile *profile = new qvtest::FakeProfile;
  HWND parent = nullptr, window = nullptr;
  Ptr<IQVXmlDocument> document;
  Ptr<IQVXmlNode> node;
  // Brings the page up in the order the tests rely on: host and user mode first, then the settings
  // document and node, then LoadValues, and Activate last, so that the window is created with the
  // mode and the settings already in place. Failures are reported with EXPECT because gtest's
  // ASSERT macros cannot be used in a constructor.
  CShown(DWORD userMode, const std::string &xml) {
    profile->values[QVPROF_USERMODE] = userMode;
    static_cast<IHostDepends *>(plugin)->SetHost(profile);
    plugin->SetUserModeForTest(userMode);
    EXPECT_EQ(checktest::SettingsNode(xml, &document, &node), S_OK);
    IUnknown *objects[] = {document.p, node.p};
    IPropertyPage *page = plugin;
    EXPECT_EQ(page->SetObjects(2, objects), S_OK);
    EXPECT_EQ(static_cast<IPropertyValidate *>(plugin)->LoadValues(), S_OK);
    parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPEDWINDOW, 0, 0, 700, 600, nullptr, nullptr, nullptr, nullptr);
    RECT area{0, 0, 620, 520};
    // If Activate fails, window keeps its null value, which is why tests check it before touching
    // controls.
    if (page->Activate(parent, &area, FALSE) == S_OK) static_cast<IOleWindow *>(plugin)->GetWindow(&window);
  }
  // Undoes the constructor in reverse: the page is deactivated while its parent still exists, then
  // the settings objects and the host are detached, and the two references are dropped at the end.
  // The profile goes last because the plug-in was using it as its host.
  ~CShown() {
    IPropertyPage *page = plugin;
    page->Deactivate();
    page->SetObjects(0, nullptr);
    DestroyWindow(parent);
    static_cast<IHostDepends *>(plugin)->SetHost(nullptr);
    plugin->Release();
    profile->Release();
  }
  // GetDlgItem finds direct children only, and controls inside a panel sit deeper, so the panels
  // are searched second. The result is null when the id is in neither place, or when the layout
  // has no panels at all.
  HWND Item(UINT id) const {
    if (HWND control = GetDlgItem(window, static_cast<int>(id))) return control;
    return plugin->Panels() ? plugin->Panels()->FindPanelItem(id) : nullptr;
  }
  // Reads the control's own WS_VISIBLE bit. IsWindowVisible would also ask the ancestors, and the
  // parent window is created hidden, so it would report false for every control here.
  bool Visible(UINT id) const { return Item(id) && (GetWindowLongPtrW(Item(id), GWL_STYLE) & WS_VISIBLE); }
  // BM_CLICK makes the button notify its parent as a user's click does, so the page's own handling
  // runs. Setting the state with BM_SETCHECK sends no such notification, a difference that the
  // test of control 1006 depends on.
  void Click(UINT id) {
    SendMessageW(Item(id), BM_CLICK, 0, 0);
  }
};

// Shows the page once per user mode. Mode 0 gets dialog 200 without panels; modes 2 to 5 get
// dialog 100 with them. Control 112 appears from mode 3, and 1002 and 1010 from mode 4, while 1001
// is there in all modes that have panels.
TEST(NumbersPage, LayoutByUserMode) {
  BindTexts();
  struct {
    DWORD mode;
    UINT dialog;
    bool container, userDefined, showMatches, admin;
  } cases[] = {
      {0, 200, false, false, false, false},
      {2, 100, true, false, false, false},
      {3, 100, true, true, false, false},
      {4, 100, true, true, true, true},
      {5, 100, true, true, true, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.mode);
    CShown shown(c.mode, "<figures/>");
    ASSERT_NE(shown.window, nullptr);
    EXPECT_EQ(shown.plugin->TemplateChoice(), c.dialog);
    EXPECT_EQ(shown.plugin->Panels() != nullptr, c.container);
    if (!c.container) {
      EXPECT_EQ(GetDlgItem(shown.window, 101), nullptr);
      // The remaining checks concern controls of the panel layout, so the row for mode 0 ends
      // here.
      continue;
    }
    EXPECT_EQ(shown.Visible(112), c.userDefined);
    EXPECT_EQ(shown.Visible(1002), c.showMatches);
    EXPECT_EQ(shown.Visible(1010), c.admin);
    EXPECT_TRUE(shown.Visible(1001));
  }
}

TEST(NumbersPage, TheOptionsPanelAndTheKindsOfExecutechecks25) {
  BindTexts();
  // 25 is 0x01 + 0x08 + 0x10, which matches the boxes 101, 104 and 105 expected checked below. 56
  // is 0x08 + 0x10 + 0x20; bit 0x01 is missing, so box 1001 starts unchecked.
  CShown shown(4, "<figures><val Name=\"executechecks\">25</val><val Name=\"options\">56</val></figures>");
  ASSERT_NE(shown.plugin->Panels(), nullptr);
  // The options panel first, open (bshowexecpage -1); then, in kind order, a panel for every
  // kind whose validator has a page: the chosen numbers and dates open, the others closed
  // and disabled. The amounts' validator makes no page window (its page has no controls),
  // so the chosen amounts get no panel. Last the common exclusions, closed.
  CBlindGroupBox *panels = shown.plugin->Panels();
  // One options panel, nine kinds and the common exclusions make 11, so the last index is 10.
  EXPECT_EQ(panels->PanelCount(), 11);
  // -1 has two meanings here: as an argument it asks for the options panel, as a result it says
  // that a kind has no panel, as for NV_CURRENCY in the table below.
  EXPECT_EQ(shown.plugin->PanelIndex(-1), 0);
  EXPECT_EQ(panels->GetPanelState(0) & (BLIND_CLOSED | BLIND_DISABLED), 0u);
  const DWORD closed = BLIND_CLOSED | BLIND_DISABLED;
  struct {
    int type, index;
    DWORD state;
  } kinds[] = {
      {NV_NUMBER, 1, 0}, {NV_ROMAN, 2, closed}, {NV_DATETIME, 3, 0}, {NV_CURRENCY, -1, 0},
      {NV_PHYSICAL, 4, closed}, {NV_IPADDRESS, 5, closed}, {NV_NUMERATION, 6, closed}, {NV_HEX, 7, closed},
      {NV_PHONE, 8, closed}, {NV_EXCLUDE, 9, closed},
  };
  for (const auto &k : kinds) {
    SCOPED_TRACE(k.type);
    EXPECT_EQ(shown.plugin->PanelIndex(k.type), k.index);
    // A kind without a panel has no state to ask for, so its row checks the index alone.
    if (k.index >= 0) {
      EXPECT_EQ(panels->GetPanelState(k.index) & closed, k.state);
    }
  }
  // The plain numbers' page shows their options (19 by default), without the digit-block box.
  struct {
    UINT id;
    LRESULT check;
  } boxes[] = {{1101, BST_CHECKED}, {1102, BST_CHECKED}, {1103, BST_UNCHECKED}, {1104, BST_UNCHECKED},
               {1105, BST_CHECKED}};
  // 19 is 0x01 + 0x02 + 0x10, which gives checks in 1101, 1102 and 1105 and leaves 1103 (0x04) and
  // 1104 (0x08) empty.
  for (const auto &b : boxes) EXPECT_EQ(SendMessageW(shown.Item(b.id), BM_GETCHECK, 0, 0), b.check) << b.id;
  ASSERT_NE(shown.Item(1106), nullptr);
  // The box exists in the dialog but is hidden, so both its presence and its missing visible bit
  // are checked.
  EXPECT_FALSE(shown.Visible(1106));
  // The date validator's page shows its settings.
  EXPECT_EQ(SendMessageW(shown.Item(1407), BM_GETCHECK, 0, 0), BST_CHECKED);
  WCHAR text[16] = {};
  GetWindowTextW(shown.Item(1408), text, 16);
  EXPECT_EQ(std::u16string(text), u"1950");
  EXPECT_EQ(SendMessageW(shown.Item(101), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(shown.Item(104), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(shown.Item(105), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(shown.Item(102), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageW(shown.Item(1004), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(shown.Item(1001), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  // IsWindowVisible is true only if all ancestors are visible as well, so the parent has to be
  // shown before the panel checks below can mean anything. SW_SHOWNOACTIVATE does so without
  // taking the focus.
  ShowWindow(shown.parent, SW_SHOWNOACTIVATE);
  static_cast<IPropertyPage *>(shown.plugin)->Show(SW_SHOW);
  UpdateWindow(shown.parent);
  // The closed panel's page stays hidden once the page is on screen; the open ones show.
  EXPECT_TRUE(IsWindowVisible(panels->GetPanel(1)->window));
  EXPECT_FALSE(IsWindowVisible(panels->GetPanel(2)->window));
  EXPECT_TRUE(IsWindowVisible(panels->GetPanel(3)->window));
  EXPECT_FALSE(IsWindowVisible(panels->GetPanel(10)->window));
  const std::string shot = qvtest::Home() + "/numbers_page.png";
  ASSERT_TRUE(qvtest::ui::CaptureWindow(shown.window, shot));
  // The page is painted: its pixels are not all of one colour.
  HBITMAP image = qv::gdi::ReadPng(shot);
  ASSERT_NE(image, nullptr);
  BITMAP bm{};
  GetObjectW(image, sizeof bm, &bm);
  HDC dc = CreateCompatibleDC(nullptr);
  // The bitmap has to be selected into a memory DC before GetPixel can read it. The old object is
  // put back afterwards, since a bitmap cannot be deleted while it is selected.
  HGDIOBJ old = SelectObject(dc, image);
  std::set<COLORREF> colours;
  // Every third pixel in both directions is enough to tell a painted page from a blank one and
  // saves most of the slow GetPixel calls.
  for (int y = 0; y < bm.bmHeight; y += 3)
    for (int x = 0; x < bm.bmWidth; x += 3) colours.insert(GetPixel(dc, x, y));
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(image);
  // At least three colours are required, so a plain background with a single border colour would
  // not pass.
  EXPECT_GT(colours.size(), 2u);
}

TEST(NumbersPage, TheCommonExclusionsGetAPanelFromTheFirstUserModeLevel) {
  BindTexts();
  struct {
    DWORD mode;
    // Tells whether the common exclusions have a panel in this mode. Without it the count is 1 + 9
    // = 10, with it 11.
    bool common;
  } cases[] = {{2, false}, {3, false}, {4, true}, {5, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.mode);
    CShown shown(c.mode, "<figures><val Name=\"executechecks\">1</val></figures>");
    CBlindGroupBox *panels = shown.plugin->Panels();
    ASSERT_NE(panels, nullptr);
    // The options and the nine kinds with a page; then the common list, closed.
    ASSERT_EQ(panels->PanelCount(), c.common ? 11 : 10);
    if (!c.common) continue;
    const CBlind::Panel *last = panels->GetPanel(10);
    // Fatal, because the lines after it dereference the panel and read the title of its window.
    ASSERT_TRUE(last && last->window);
    // The panel holds the window of the exclusion validator's own page, so both must name the same
    // handle.
    EXPECT_EQ(last->window, static_cast<iNumValidate *>(shown.plugin->CommonExclusions())->PageWindow());
    WCHAR text[64] = {};
    GetWindowTextW(last->window, text, 64);
    EXPECT_EQ(std::u16string(text), u"Common exclude numbers");
    EXPECT_EQ(panels->GetPanelState(10) & BLIND_CLOSED, DWORD(BLIND_CLOSED));
  }
}

TEST(NumbersPage, ThePlainNumbersPanelIsAppliedAndSavedWithThePage) {
  BindTexts();
  CShown shown(4, "<figures><val Name=\"executechecks\">1</val></figures>");
  ASSERT_NE(shown.window, nullptr);
  // The validator is fetched from the plug-in and belongs to it, so the test does not release it.
  // Its options are read directly to see what the page wrote into it.
  auto *number = static_cast<iNVnumber *>(shown.plugin->SourceValidator(NV_NUMBER));
  ASSERT_GE(shown.plugin->PanelIndex(NV_NUMBER), 0);
  EXPECT_EQ(number->Options(), 19u);
  // A click toggles, so the outcome depends on the starting value 19: it contains 0x01, which this
  // click removes, but not 0x08, which the next one adds.
  shown.Click(1101);  // group separators no longer checked
  shown.Click(1104);  // alternative separators accepted
  ASSERT_EQ(static_cast<IPropertyValidate *>(shown.plugin)->SaveValues(), S_OK);
  // 19 - 1 + 8 = 26, the 0x1A expected again from the reloaded settings below.
  EXPECT_EQ(number->Options(), 19u - 0x01u + 0x08u);
  // Both sides carry the stored options after a load.
  auto *again = new iQVFiguresPlugIn;
  // A second plug-in reads the same document, which proves that the values reached the node and
  // not merely the first plug-in's memory.
  again->LoadSettings(shown.document, shown.node);
  EXPECT_EQ(static_cast<iNVnumber *>(again->SourceValidator(NV_NUMBER))->Options(), 0x1Au);
  EXPECT_EQ(static_cast<iNVnumber *>(again->TargetValidator(NV_NUMBER))->Options(), 0x1Au);
  again->Release();
}

// Box 113 and box 101 exclude each other in effect. Clicking 113 clears bit 0x01 of the checks,
// disables 102 to 112 and 1005, and enables 1009; clicking 101 sets the bit again and enables the
// kinds.
TEST(NumbersPage, SimpleDigitsOnlySwitchesTheControls) {
  BindTexts();
  CShown shown(4, "<figures/>");
  ASSERT_NE(shown.window, nullptr);
  EXPECT_TRUE(IsWindowEnabled(shown.Item(102)));
  // 1009 starts disabled, so finding it enabled later is an effect of the click on 113.
  EXPECT_FALSE(IsWindowEnabled(shown.Item(1009)));
  shown.Click(113);
  EXPECT_EQ(shown.plugin->ExecuteChecks() & 1, 0u);
  for (UINT id = 102; id <= 112; ++id) EXPECT_FALSE(IsWindowEnabled(shown.Item(id))) << id;
  EXPECT_FALSE(IsWindowEnabled(shown.Item(1005)));
  EXPECT_TRUE(IsWindowEnabled(shown.Item(1009)));
  shown.Click(101);
  EXPECT_EQ(shown.plugin->ExecuteChecks() & 1, 1u);
  EXPECT_TRUE(IsWindowEnabled(shown.Item(110)));
}

TEST(NumbersPage, TickingAKindAddsItToTheOpenPanels) {
  BindTexts();
  // Starting bshowexecpage at 0 leaves no bit set, so the 0x200 found in it later can only come
  // from the click.
  CShown shown(4, "<figures><val Name=\"bshowexecpage\">0</val></figures>");
  ASSERT_NE(shown.window, nullptr);
  EXPECT_EQ(shown.plugin->ShowExecPage(), 0);
  CBlindGroupBox *panels = shown.plugin->Panels();
  ASSERT_NE(panels, nullptr);
  const int phone = shown.plugin->PanelIndex(NV_PHONE);
  ASSERT_GE(phone, 0);
  EXPECT_EQ(panels->GetPanelState(phone) & (BLIND_CLOSED | BLIND_DISABLED), DWORD(BLIND_CLOSED | BLIND_DISABLED));
  // Box 110 stands for bit 0x200 in both words: the checks to execute and the panels to keep open.
  shown.Click(110);  // phone numbers
  EXPECT_EQ(shown.plugin->ExecuteChecks() & 0x200, 0x200u);
  // The newly chosen kind's panel is opened and enabled, and kept open.
  EXPECT_EQ(panels->GetPanelState(phone) & (BLIND_CLOSED | BLIND_DISABLED), 0u);
  // ShowExecPage is signed and can hold -1, hence the cast before its bits are masked.
  EXPECT_EQ(static_cast<DWORD>(shown.plugin->ShowExecPage()) & 0x200, 0x200u);
  shown.Click(110);
  EXPECT_EQ(shown.plugin->ExecuteChecks() & 0x200, 0u);
  // The second click takes everything back: the bit is cleared and the panel is closed and
  // disabled as it was at the start.
  EXPECT_EQ(panels->GetPanelState(phone) & (BLIND_CLOSED | BLIND_DISABLED), DWORD(BLIND_CLOSED | BLIND_DISABLED));
}

TEST(NumbersPage, ShowAllErrorsReadsAndWritesEveryControl) {
  BindTexts();
  CShown shown(4, "<figures/>");
  ASSERT_NE(shown.window, nullptr);
  // Changed without a command: only read when 1006 is clicked.
  SendMessageW(shown.Item(1001), BM_SETCHECK, BST_CHECKED, 0);
  SetWindowTextW(shown.Item(1009), u";");
  // The box is already checked on screen, but the plug-in still holds the old word, because
  // BM_SETCHECK told it nothing.
  EXPECT_EQ(shown.plugin->Options() & 0x01, 0u);
  shown.Click(1006);
  // The mask 0x21 covers 1001 (0x01) and 1006 (0x20). The default 56 holds 0x20 and not 0x01;
  // after the click it is the other way round.
  EXPECT_EQ(shown.plugin->Options() & 0x21, 0x01u);  // 1006 was on: now off
  EXPECT_EQ(shown.plugin->LineSeparators(), u";");
}

TEST(NumbersPage, ApplyAndSaveStoreTheWords) {
  BindTexts();
  // Apply and SaveValues are separate ways to store the page and must lead to the same words. The
  // expected values are the defaults plus the two clicks: 1001 adds 0x01 to the options, giving
  // 57, and 110 adds 0x200 to the checks.
  struct {
    const char *name;
    bool apply;
    DWORD checks, options;
  } cases[] = {
      // A kind ticked marks the page changed: Apply stores every word.
      {"Apply after a kind was ticked", true, iQVFiguresPlugIn::kDefaultChecks | 0x200, 56 | 0x01},
      // Saving reads every control back.
      {"Save", false, iQVFiguresPlugIn::kDefaultChecks | 0x200, 56 | 0x01},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    CShown shown(4, "<figures/>");
    ASSERT_NE(shown.window, nullptr);
    shown.Click(1001);
    shown.Click(110);
    if (c.apply)
      ASSERT_EQ(static_cast<IPropertyPage *>(shown.plugin)->Apply(), S_OK);
    else
      ASSERT_EQ(static_cast<IPropertyValidate *>(shown.plugin)->SaveValues(), S_OK);
    auto *again = new iQVFiguresPlugIn;
    again->SetUserModeForTest(4);
    again->LoadSettings(shown.document, shown.node);
    EXPECT_EQ(again->ExecuteChecks(), c.checks);
    EXPECT_EQ(again->Options(), c.options);
    // Compared with the live page instead of a constant, since ticking a kind also changes which
    // panels are kept open.
    EXPECT_EQ(again->ShowExecPage(), shown.plugin->ShowExecPage());
    again->Release();
  }
}

TEST(NumbersValidatorPages, ShownFilledAndAppliedBack) {
  BindTexts();
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr);
  RECT area{0, 0, 500, 300};
  auto *date = new iNVdateandtime;
  auto *phone = new iNVphone;
  auto *amount = new iNVcurrency;
  auto *number = new iNVnumber;
  for (INumValidate *v : std::initializer_list<INumValidate *>{date, phone, amount, number}) {
    // The pointer lives for one pass of the loop, so the reference from QueryInterface is returned
    // before the next validator is tried.
    Ptr<IPropertyPage> page;
    ASSERT_EQ(v->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page.p)), S_OK);
    EXPECT_EQ(page->Activate(parent, &area, TRUE), E_FAIL);  // never modal
  }
  Ptr<IPropertyPage> amountPage;
  amount->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&amountPage.p));
  EXPECT_EQ(amountPage->Activate(parent, &area, FALSE), S_FALSE);  // no controls: no window
  // Starts as a value that is not null, so that the check below proves GetWindow clears the handle
  // even though it returns S_FALSE.
  HWND none = reinterpret_cast<HWND>(1);
  EXPECT_EQ(static_cast<IOleWindow *>(amount)->GetWindow(&none), S_FALSE);
  EXPECT_EQ(none, nullptr);

  // Plain numbers: the five options; the digit-block box stays hidden.
  number->SetOptions(0x04 | 0x08);
  ASSERT_EQ(static_cast<IPropertyPage *>(number)->Activate(parent, &area, FALSE), S_OK);
  HWND numberPage = number->PageWindow();
  ASSERT_NE(numberPage, nullptr);
  const UINT boxes[] = {1101, 1102, 1103, 1104, 1105};
  const DWORD bits[] = {0x01, 0x02, 0x04, 0x08, 0x10};
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(IsDlgButtonChecked(numberPage, static_cast<int>(boxes[i])),
              (0x0Cu & bits[i]) ? UINT(BST_CHECKED) : UINT(BST_UNCHECKED))
        << boxes[i];
  ASSERT_NE(GetDlgItem(numberPage, 1106), nullptr);
  EXPECT_FALSE(GetWindowLongPtrW(GetDlgItem(numberPage, 1106), GWL_STYLE) & WS_VISIBLE);
  CheckDlgButton(numberPage, 1103, BST_UNCHECKED);
  CheckDlgButton(numberPage, 1105, BST_CHECKED);
  ASSERT_EQ(static_cast<IPropertyPage *>(number)->Apply(), S_OK);
  // Clearing 1103 takes 0x04 away and checking 1105 adds 0x10: 0x0C becomes 0x18.
  EXPECT_EQ(number->Options(), 0x08u | 0x10u);

  // Dates: the options, the year range and the century, written and read back.
  ASSERT_EQ(static_cast<IPropertyPage *>(date)->Activate(parent, &area, FALSE), S_OK);
  HWND datePage = nullptr;
  ASSERT_EQ(static_cast<IOleWindow *>(date)->GetWindow(&datePage), S_OK);
  EXPECT_EQ(IsDlgButtonChecked(datePage, 1401), BST_CHECKED);   // time zone, on by default
  EXPECT_EQ(IsDlgButtonChecked(datePage, 1402), BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(datePage, 1406), BST_CHECKED);   // option 4 of the default 5
  CheckDlgButton(datePage, 1402, BST_CHECKED);
  CheckDlgButton(datePage, 1407, BST_UNCHECKED);  // two-digit years kept
  SetDlgItemTextW(datePage, 1404, u"1800");
  SetDlgItemTextW(datePage, 1408, u"1970");
  ASSERT_EQ(static_cast<IPropertyPage *>(date)->Apply(), S_OK);
  // Box 1402 adds 0x2. Box 1407 works the other way round, so clearing it adds 0x8, and 5 + 2 + 8
  // gives 15.
  EXPECT_EQ(date->Options(), 5u | 0x2u | 0x8u);
  EXPECT_EQ(date->LowYear(), 1800);
  // The upper year was not edited, so Apply must read it back unchanged.
  EXPECT_EQ(date->HighYear(), 2999);
  EXPECT_EQ(date->ApproxYear(), 1970);

  // Phone numbers: fences, separators, repetitions and spaces.
  ASSERT_EQ(static_cast<IPropertyPage *>(phone)->Activate(parent, &area, FALSE), S_OK);
  HWND phonePage = nullptr;
  static_cast<IOleWindow *>(phone)->GetWindow(&phonePage);
  ASSERT_NE(phonePage, nullptr);
  WCHAR text[16] = {};
  GetDlgItemTextW(phonePage, 2005, text, 16);
  EXPECT_EQ(std::u16string(text), u"-");
  SetDlgItemTextW(phonePage, 2005, u"-/");
  SetDlgItemTextW(phonePage, 2006, u"2");
  ASSERT_EQ(static_cast<IPropertyPage *>(phone)->Apply(), S_OK);
  EXPECT_EQ(phone->Separators(), u"-/");
  EXPECT_EQ(phone->SeparatorsRepeat(), 2);
  EXPECT_EQ(phone->AllowSpaces(), 2);  // on: as often as the separators
  CheckDlgButton(phonePage, 2008, BST_UNCHECKED);
  static_cast<IPropertyPage *>(phone)->Apply();
  EXPECT_EQ(phone->AllowSpaces(), 0);
  static_cast<IPropertyPage *>(phone)->Deactivate();
  // Deactivate destroys the page window, so the handle taken earlier is no longer valid.
  EXPECT_FALSE(IsWindow(phonePage));

  // Hexadecimal numbers: the prefix and the case.
  auto *hex = new iNVhexnumber;
  ASSERT_EQ(static_cast<IPropertyPage *>(hex)->Activate(parent, &area, FALSE), S_OK);
  HWND hexPage = hex->PageWindow();
  GetDlgItemTextW(hexPage, 1901, text, 16);
  EXPECT_EQ(std::u16string(text), u"0x");
  EXPECT_EQ(IsDlgButtonChecked(hexPage, 1902), BST_CHECKED);  // case sensitive: ignore-case 0
  SetDlgItemTextW(hexPage, 1901, u"&H");
  CheckDlgButton(hexPage, 1902, BST_UNCHECKED);
  static_cast<IPropertyPage *>(hex)->Apply();
  EXPECT_EQ(std::u16string(hex->Prefix()), u"&H");
  EXPECT_EQ(hex->IgnoreCase(), 1);

  // IP addresses: the group separator and the stored option.
  auto *ip = new iNVipaddress;
  ASSERT_EQ(static_cast<IPropertyPage *>(ip)->Activate(parent, &area, FALSE), S_OK);
  HWND ipPage = ip->PageWindow();
  GetDlgItemTextW(ipPage, 1702, text, 16);
  EXPECT_EQ(std::u16string(text), u".");
  SetDlgItemTextW(ipPage, 1702, u":");
  CheckDlgButton(ipPage, 1701, BST_CHECKED);
  static_cast<IPropertyPage *>(ip)->Apply();
  EXPECT_EQ(ip->Separator(), u':');
  EXPECT_EQ(ip->Options(), 1u);

  // Roman numerals: the two options and the minimum count (1 when empty).
  auto *roman = new iNVroman;
  ASSERT_EQ(static_cast<IPropertyPage *>(roman)->Activate(parent, &area, FALSE), S_OK);
  HWND romanPage = roman->PageWindow();
  EXPECT_EQ(IsDlgButtonChecked(romanPage, 1201), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(romanPage, 1202), BST_CHECKED);
  GetDlgItemTextW(romanPage, 1203, text, 16);
  EXPECT_EQ(std::u16string(text), u"2");
  CheckDlgButton(romanPage, 1202, BST_UNCHECKED);
  SetDlgItemTextW(romanPage, 1203, u"3");
  static_cast<IPropertyPage *>(roman)->Apply();
  EXPECT_EQ(roman->Options(), 1u);
  EXPECT_EQ(roman->MinimumCount(), 3);
  SetDlgItemTextW(romanPage, 1203, u"");
  static_cast<IPropertyPage *>(roman)->Apply();
  EXPECT_EQ(roman->MinimumCount(), 1);

  // The validators are released before the parent window of their pages is destroyed.
  for (INumValidate *v : std::initializer_list<INumValidate *>{date, phone, amount, number, hex, ip, roman})
    v->Release();
  DestroyWindow(parent);
}

TEST(NumbersIcons, EachKindWithAPageGivesItsIcon) {
  BindTexts();
  struct {
    const char *name;
    // Each row owns the one reference that new created; the loop returns it at the end of its
    // pass.
    INumValidate *validator;
    HRESULT hr;
  } cases[] = {
      {"plain numbers", new iNVnumber, S_OK},  {"Roman numerals", new iNVroman, S_OK},
      {"dates", new iNVdateandtime, S_OK},     {"amounts", new iNVcurrency, S_OK},
      {"IP addresses", new iNVipaddress, S_OK}, {"hexadecimal", new iNVhexnumber, S_OK},
      {"phone numbers", new iNVphone, S_OK},   {"exclusions", new iNVexclude, S_OK},
      {"digit strings: no icon", new iNVdigitsonly, E_NOTIMPL},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Ptr<IExtractIconW> icons;
    ASSERT_EQ(c.validator->QueryInterface(IID_IExtractIconW, reinterpret_cast<void **>(&icons.p)), S_OK);
    HICON large = nullptr, small = nullptr;
    EXPECT_EQ(icons->Extract(nullptr, 0, &large, &small, (32u << 16) | 16u), c.hr);
    EXPECT_EQ(large != nullptr, c.hr == S_OK);
    EXPECT_EQ(small != nullptr, c.hr == S_OK);
    // Extract hands the icons over to the caller, who has to destroy them.
    if (large) DestroyIcon(large);
    if (small) DestroyIcon(small);
    c.validator->Release();
  }
  // The check's own icon: the large one with the low word of the sizes.
  auto *plugin = new iQVFiguresPlugIn;
  HICON large = nullptr;
  IExtractIconW *icons = plugin;
  // With neither icon requested there is nothing to return, so the call fails. The next call shows
  // that a null pointer for the small icon alone is accepted.
  EXPECT_EQ(icons->Extract(nullptr, 0, nullptr, nullptr, 32), E_POINTER);
  EXPECT_EQ(icons->Extract(nullptr, 0, &large, nullptr, 32), S_OK);
  EXPECT_NE(large, nullptr);
  if (large) DestroyIcon(large);
  plugin->Release();
}

}  // namespace
