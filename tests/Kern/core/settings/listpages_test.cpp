// The plug-in list pages: columns and images by user mode, the wizard's large icons, a click
// on a row's icon, page information and titles, the report list without disabled reports,
// and the combined panels of user mode 0; the list and the panel form as golden captures.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <win32/qvtest.h>
#include <win32/win32.h>
#include "coretexts.h"
#include "fakeplugins.h"
#include "settings/listpages.h"
#include "support/fakeprofile.h"
#include "user/golden.h"

namespace {
using qvtest::FakePlugIn;
using qvtest::FakeProfile;
using qvtest::kPlugIn;
using qvtest::kSegments;
using qvtest::kWithPage;

// Opens the concrete plug-in list pages over fake plug-ins and checks what they display and
// change. The tests that need a window build a Pages object, which holds the root node, a profile
// with the user mode and a host window; plug-ins are added first, then the page is opened over
// them. Results are read back through list-view messages, the page's accessors and golden
// captures. The tests deactivate and release a page before Pages goes out of scope and destroys
// the host window.
constexpr unsigned kCheck = kPlugIn | kSegments | kWithPage;
// In user mode 0 the page builds panels for the plug-ins with this class id and with kNumbers.
const CLSID kTypography = {0x4A8C8536, 0xA98F, 0x4D45, {0x96, 0x3C, 0x56, 0x4B, 0x57, 0x31, 0x45, 0xC6}};
const CLSID kNumbers = {0xD5E4203D, 0xB84F, 0x4FA7, {0x91, 0x0A, 0xF1, 0x70, 0xE5, 0x97, 0xA6, 0x80}};
// A check that is not built in: in user mode 0 it gets no panel.
const CLSID kOwn = {0x7C2E0009, 0x5A1B, 0x4C3D, {0x9E, 0x8F, 0x10, 0x20, 0x30, 0x40, 0x50, 0x69}};

// Binds once for the whole test program. PageInfoAndTitles calls it directly, since it creates no
// Pages object.
void BindCoreTexts() {
  static bool bound = false;
  if (bound) return;
  CoreTexts().Bind(GetModuleHandleW(nullptr));
  bound = true;
}

struct Pages {
  FakePlugIn *root = new FakePlugIn(u"Checks", u"", nullptr, 0);  // a node, not a plug-in
  FakeProfile *profile = new FakeProfile;
  std::vector<FakePlugIn *> plugIns;
  HWND top = nullptr;

  explicit Pages(DWORD userMode) {
    BindCoreTexts();
    // The page learns its user mode from this profile, so the value is in place before Open hands
    // the profile over.
    profile->values[1] = userMode;
    top = CreateWindowExW(0, u"Static", u"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr,
                          nullptr, nullptr);
  }
  // The host window goes first, then the references that the creating `new` left with this object.
  ~Pages() {
    DestroyWindow(top);
    for (FakePlugIn *p : plugIns) p->Release();
    root->Release();
    profile->Release();
  }
  // The title serves three purposes: node name, module name and page title. "OwnCheck" becomes
  // C:\Quorvix\bin\OwnCheck.dll, which the module column shows as OwnCheck.dll.
  FakePlugIn *Add(const char16_t *title, const CLSID *clsid, unsigned kinds = kCheck) {
    auto *p = new FakePlugIn(title, std::u16string(u"C:\\Quorvix\\bin\\") + title + u".dll", clsid, kinds);
    p->pageTitle = title;
    p->pageSize = SIZE{300, 30};
    plugIns.push_back(p);
    root->AddChild(p->AsNode());
    return p;
  }
  // The page over the root, shown in the host window.
  HWND Open(biPluginListPage *page) {
    // Host and root must be set before Activate, because columns and rows are built from them
    // while the page opens.
    page->SetHost(profile);
    page->SetPluginRoot(root->AsNode());
    RECT rect{0, 0, 520, 300};
    EXPECT_EQ(page->Activate(top, &rect, FALSE), S_OK);
    HWND window = nullptr;
    page->GetWindow(&window);
    return window;
  }
};

std::vector<std::u16string> Headers(HWND list) {
  std::vector<std::u16string> headers;
  // There is no column count to ask for here; the first index past the last column makes
  // LVM_GETCOLUMNW fail and ends the loop.
  for (int column = 0;; ++column) {
    WCHAR text[64] = {};
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT;
    c.pszText = text;
    c.cchTextMax = 64;
    if (!SendMessageW(list, LVM_GETCOLUMNW, column, reinterpret_cast<LPARAM>(&c))) break;
    headers.push_back(text);
  }
  return headers;
}

std::u16string Cell(HWND list, int row, int column) {
  WCHAR text[64] = {};
  LVITEMW item{};
  // For this message the row travels in wParam and the column in iSubItem. The zeroed buffer makes
  // a cell without text come back empty.
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = 64;
  SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
  return text;
}

int ImageOf(HWND list, int row) {
  LVITEMW item{};
  item.mask = LVIF_IMAGE;
  // Unlike the text message above, LVM_GETITEMW takes the row from iItem and wants wParam to be
  // zero.
  item.iItem = row;
  SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  return item.iImage;
}

struct ModeCase {
  DWORD mode;
  std::vector<std::u16string> headers;
  // Where "Status" stands in headers: 1 normally, 3 in mode 2, where the module and version
  // columns come before it.
  int statusColumn;
};

TEST(PluginListPages, CheckPageColumnsByUserMode) {
  const ModeCase cases[] = {
      {1, {u"Plugins", u"Status"}, 1},
      {2, {u"Plugins", u"Modul", u"Version", u"Status"}, 3},
      {100, {u"Plugins", u"Status"}, 1},
  };
  for (const ModeCase &c : cases) {
    Pages p(c.mode);
    p.Add(u"TermCheck", &kNumbers);
    p.Add(u"OwnCheck", &kOwn);
    p.profile->SetPluginValue(kOwn, 1, 1);  // "check" 1: mandatory
    auto *page = new iPageCheckPlugins;
    HWND window = p.Open(page);
    ASSERT_NE(window, nullptr) << c.mode;
    EXPECT_EQ(page->TemplateId(), 11002u);
    HWND list = GetDlgItem(window, biPageCheckPlugins::kList);
    EXPECT_EQ(Headers(list), c.headers) << c.mode;
    EXPECT_EQ(Cell(list, 0, 0), u"TermCheck");
    // Rows follow the order of Add, so row 1 is OwnCheck. Its stored setting gives it the status
    // text and image 1, while TermCheck has an empty cell and image 0.
    EXPECT_EQ(Cell(list, 1, c.statusColumn), u"Mandatory checks");
    EXPECT_EQ(Cell(list, 0, c.statusColumn), u"");
    EXPECT_EQ(ImageOf(list, 0), 0);
    EXPECT_EQ(ImageOf(list, 1), 1);
    if (c.mode == 2) {
      EXPECT_EQ(Cell(list, 1, 1), u"OwnCheck.dll");
    }
    int cx = 0, cy = 0;
    ASSERT_NE(page->Images(), nullptr);
    ImageList_GetIconSize(page->Images(), &cx, &cy);
    EXPECT_EQ(cx, 18);
    // One capture is enough. The page must be shown and its messages handled before the picture is
    // taken.
    if (c.mode == 1) {
      page->Show(SW_SHOWNORMAL);
      qvtest::ui::Pump();
      usertest::ExpectMatchesGolden(window, "plugin_list_checks");
    }
    page->Deactivate();
    page->Release();
  }
}

TEST(PluginListPages, TheWizardGetsLargeIcons) {
  Pages p(1);
  p.Add(u"TermCheck", &kNumbers);
  auto *page = new iPageCheckPlugins;
  // The flag is set before the page opens, since the icon size is settled when the image list and
  // columns are made.
  page->SetFlags(iPageCheckPlugins::kWizard);
  HWND window = p.Open(page);
  int cx = 0, cy = 0;
  ImageList_GetIconSize(page->Images(), &cx, &cy);
  EXPECT_EQ(cx, 36);
  EXPECT_EQ(cy, 36);
  HWND list = GetDlgItem(window, biPageCheckPlugins::kList);
  // Read now, because the list does not outlast Deactivate; the same page is then opened again
  // without the flag.
  int wide = static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0));
  page->Deactivate();
  page->SetFlags(0);
  window = p.Open(page);
  list = GetDlgItem(window, biPageCheckPlugins::kList);
  // The first column grows by exactly the difference in icon width: 36 - 18 = 18 pixels.
  EXPECT_EQ(wide - static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0)), 36 - 18);
  page->Deactivate();
  page->Release();
}

TEST(PluginListPages, AClickOnTheIconTogglesTheCheck) {
  Pages p(1);
  FakePlugIn *check = p.Add(u"TermCheck", &kNumbers);
  auto *page = new iPageCheckPlugins;
  HWND window = p.Open(page);
  HWND list = GetDlgItem(window, biPageCheckPlugins::kList);
  RECT icon{};
  // The message reads the wanted part from rect.left and then overwrites the rectangle with that
  // part's bounds.
  icon.left = LVIR_ICON;
  ASSERT_TRUE(SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&icon)));
  POINT at{(icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2};
  // The notification built below leaves its own point at zero, so the cursor is placed on the
  // middle of the icon. SetCursorPos wants screen coordinates.
  ClientToScreen(list, &at);
  SetCursorPos(at.x, at.y);
  NMITEMACTIVATE click{};
  // NM_CLICK is negative, and the braces would reject the narrowing without the cast.
  click.hdr = NMHDR{list, biPageCheckPlugins::kList, static_cast<UINT>(NM_CLICK)};
  click.iItem = 0;
  // A new fake starts out checked, so the first click switches it off.
  ASSERT_TRUE(check->Checked());
  SendMessageW(window, WM_NOTIFY, biPageCheckPlugins::kList, reinterpret_cast<LPARAM>(&click));
  EXPECT_FALSE(check->Checked());
  EXPECT_EQ(page->IsPageDirty(), S_OK);
  SendMessageW(window, WM_NOTIFY, biPageCheckPlugins::kList, reinterpret_cast<LPARAM>(&click));
  EXPECT_TRUE(check->Checked());
  page->Deactivate();
  page->Release();
}

TEST(PluginListPages, PageInfoAndTitles) {
  struct TitleCase {
    biPluginListPage *page;
    const char16_t *title;
    DWORD help;
  };
  BindCoreTexts();
  const TitleCase cases[] = {
      {new iPageCheckPlugins, u"Checks", 1404},         {new iPageImportPlugins, u"Import filter", 1406},
      {new iPageDataPlugins, u"Data exchange", 1405},   {new iPageReportPlugins, u"Reports", 1407},
      {new iPageLearnPlugins, u"Learning functions", 1367}, {new iPageUnknownPlugins, u"Unknown", 1442},
  };
  for (const TitleCase &c : cases) {
    PROPPAGEINFO info{};
    // 48 bytes is the size of PROPPAGEINFO with 64-bit pointers; 47 is one too few and must be
    // refused.
    info.cb = 47;
    EXPECT_EQ(c.page->GetPageInfo(&info), E_INVALIDARG);
    EXPECT_EQ(c.page->GetPageInfo(nullptr), E_POINTER);
    info.cb = 48;
    ASSERT_EQ(c.page->GetPageInfo(&info), S_OK);
    EXPECT_EQ(std::u16string(info.pszTitle), c.title);
    EXPECT_EQ(info.dwHelpContext, c.help);
    // The title belongs to the caller. The comparison above works on a copy, so it can be freed
    // here.
    CoTaskMemFree(info.pszTitle);
    EXPECT_EQ(c.page->GetClassID(nullptr), E_POINTER);
    c.page->Release();
  }
}

TEST(PluginListPages, TheReportListLeavesOutDisabledReports) {
  Pages p(1);
  p.Add(u"HtmlReport", &kOwn);
  FakePlugIn *off = p.Add(u"SheetReport", &kNumbers);
  // Done before Open, since the list is filled while the page is activated.
  off->Set(false, false);
  auto *page = new iPageReportPlugins;
  HWND window = p.Open(page);
  HWND list = GetDlgItem(window, biPageCheckPlugins::kList);
  ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 1);
  EXPECT_EQ(Cell(list, 0, 0), u"HtmlReport");
  page->Deactivate();
  page->Release();
}

TEST(PluginListPages, UserModeZeroShowsOnlyTheBuiltInChecksAsPanels) {
  Pages p(0);
  FakePlugIn *typography = p.Add(u"Typography", &kTypography);
  FakePlugIn *numbers = p.Add(u"Numbers", &kNumbers);
  FakePlugIn *own = p.Add(u"OwnCheck", &kOwn);
  // Off but still enabled, so that its box can be checked further down.
  numbers->Set(false);
  auto *page = new iPageCheckPlugins;
  HWND window = p.Open(page);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(page->TemplateId(), 13002u);
  EXPECT_EQ(page->PageCount(), 3);
  EXPECT_EQ(page->Box().PanelCount(), 4);  // a header and a body for each of the two
  EXPECT_TRUE(own->Checked());              // the other check keeps its state: it has no box
  EXPECT_TRUE(typography->Checked());
  // 1101 is the box of Typography and 2101 that of Numbers; each starts with the state of its
  // plug-in.
  EXPECT_TRUE(page->IsCheckBoxChecked(1101));
  EXPECT_FALSE(page->IsCheckBoxChecked(2101));
  // The node's children stay out of the settings tree.
  LONG hidden = 0;
  ULONG size = 4;
  ASSERT_EQ(p.root->GetValue(2, &hidden, &size), S_OK);
  EXPECT_NE(hidden, 0);
  // The page's command reaches the panels: checking the numbers box switches the check on.
  HWND box = page->Box().FindPanelItem(2101);
  ASSERT_NE(box, nullptr);
  // BM_SETCHECK changes the box without notifying anyone, so the click's WM_COMMAND is sent by
  // hand with the box as its sender.
  SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(2101, BN_CLICKED), reinterpret_cast<LPARAM>(box));
  EXPECT_TRUE(numbers->Checked());
  page->Show(SW_SHOWNORMAL);
  qvtest::ui::Pump();
  usertest::ExpectMatchesGolden(window, "plugin_panels_checks");
  page->Deactivate();
  page->Release();
}

}  // namespace
