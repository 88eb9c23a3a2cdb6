// The combined plug-in panels: the pages collected, the panels built with their check box
// ids, the filter switching refused plug-ins off, and the check boxes switching plug-ins.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <win32/win32.h>
#include "coretexts.h"
#include "fakeplugins.h"
#include "settings/combined.h"

namespace {
using qvtest::FakePlugIn;
using qvtest::FakeRoot;
using qvtest::kPlugIn;
using qvtest::kSegments;
using qvtest::kWithPage;

constexpr unsigned kCheck = kPlugIn | kSegments | kWithPage;

// Ties the text table to this executable's module. The static flag makes each call after the first
// a no-op, so every Panels object can call it.
void BindCoreTexts() {
  static bool bound = false;
  if (bound) return;
  CoreTexts().Bind(GetModuleHandleW(nullptr));
  bound = true;
}

// The page under test, made concrete by answering as its own IPropertyPageSite. It is held by
// value in Panels and is never created with new.
class Combined final : public bPageCombinedPlugins {
 public:
  Combined() : bPageCombinedPlugins(GetModuleHandleW(nullptr)) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    // IUnknown and the site interface give the same pointer. No reference is counted, because the
    // lifetime is that of the enclosing Panels.
    if (IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_IPropertyPageSite)) {
      *ppv = static_cast<IPropertyPageSite *>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The two counts are constants, so no balance of calls can ever delete an object that was not
  // allocated by itself.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
};

// Refuses the pages whose title starts with "x".
class RefuseX final : public vShowCombinedPages {
 public:
  // Reads the title through GetPageInfo, which allocates it, so it is freed here after the test of
  // its first letter. A page with a null title is shown. The cast holds only if the caller passes
  // the page's IPropertyPage pointer.
  int ShowPage(IUnknown *page) override {
    PROPPAGEINFO info{};
    info.cb = sizeof info;
    static_cast<IPropertyPage *>(page)->GetPageInfo(&info);
    bool refused = info.pszTitle && info.pszTitle[0] == 'x';
    CoTaskMemFree(info.pszTitle);
    return !refused;
  }
};

struct Panels {
  FakeRoot *root = new FakeRoot;
  std::vector<FakePlugIn *> plugIns;
  Combined combined;
  HWND page = nullptr;

  Panels() {
    BindCoreTexts();
    page = CreateWindowExW(0, u"Static", u"page", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 500, nullptr, nullptr,
                           nullptr, nullptr);
  }
  ~Panels() {
    // The page lets go of its panels while the window and the plug-ins still exist. After that the
    // window goes, then the test's references, and the root last.
    combined.Clear();
    DestroyWindow(page);
    for (FakePlugIn *p : plugIns) p->Release();
    root->Release();
  }
  // The creating reference stays in plugIns until the destructor, so the returned pointer can be
  // used throughout a test. The title serves as both plug-in name and page title.
  FakePlugIn *Add(const char16_t *title, unsigned kinds = kCheck) {
    auto *p = new FakePlugIn(title, u"C:\\bin\\x.dll", nullptr, kinds);
    p->pageTitle = title;
    plugIns.push_back(p);
    root->AddChild(p->AsNode());
    return p;
  }
  // SetRoot collects the pages and BuildPanels makes panels of them, so the order matters. A null
  // filter shows every page.
  void Build(vShowCombinedPages *filter) {
    combined.Attach(page);
    combined.SetRoot(root->AsNode());
    combined.BuildPanels(filter);
  }
};

// A and Parent count. NoPage lacks the page flag, and Child has a page but sits one level down,
// which gives 2.
TEST(CombinedPanels, CollectsOnlyPlugInsWithAPageAndNotTheirChildren) {
  Panels p;
  p.Add(u"A");
  p.Add(u"NoPage", kPlugIn | kSegments);
  FakePlugIn *parent = p.Add(u"Parent");
  auto *child = new FakePlugIn(u"Child", u"C:\\bin\\c.dll", nullptr, kCheck);
  parent->AddChild(child->AsNode());
  child->Release();
  p.combined.SetRoot(p.root->AsNode());
  EXPECT_EQ(p.combined.PageCount(), 2);
}

// A check box id is (index + 1) * 1000 + 101, so indexes 0, 1 and 2 give 1101, 2101 and 3101.
// Refusing index 1 must leave a gap and not move "C" down to 2101.
TEST(CombinedPanels, EntryIdsStayTiedToTheirIndexWhenAMiddleEntryIsRefused) {
  Panels p;
  p.Add(u"A");
  FakePlugIn *refused = p.Add(u"x refused");
  FakePlugIn *third = p.Add(u"C");
  RefuseX filter;
  p.Build(&filter);
  EXPECT_TRUE(refused->Checked());  // a refused plug-in keeps its state: it has no box
  EXPECT_NE(p.combined.Box().FindPanelItem(1101), nullptr);
  EXPECT_EQ(p.combined.Box().FindPanelItem(2101), nullptr);
  HWND box = p.combined.Box().FindPanelItem(3101);
  ASSERT_NE(box, nullptr);
  WCHAR text[32] = {};
  GetWindowTextW(box, text, 32);
  EXPECT_EQ(std::u16string(text), u"C");
  // The refused page stays in the list with panel -1, which is what keeps the later indexes in
  // place.
  EXPECT_EQ(p.combined.Page(1).panel, -1);
  // The third box switches the third plug-in.
  SendMessageW(box, BM_SETCHECK, BST_UNCHECKED, 0);
  // BM_SETCHECK changes the box without notifying the parent, so the command is delivered by hand.
  p.combined.OnCommand(3101);
  EXPECT_FALSE(third->Checked());
  EXPECT_EQ(third->shown, static_cast<UINT>(SW_HIDE));
  SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
  p.combined.OnCommand(3101);
  EXPECT_TRUE(third->Checked());
  EXPECT_EQ(third->shown, static_cast<UINT>(SW_SHOW));
  // Ids of no entry are ignored.
  p.combined.OnCommand(4101);
  // 4101 would be index 3, one past the three entries, and 1102 has entry 0's thousand but not the
  // ending 101.
  p.combined.OnCommand(1102);
}

TEST(CombinedPanels, ALowPageStartsClosedAndStaysClosedWhenChecked) {
  Panels p;
  FakePlugIn *low = p.Add(u"Low");
  // Only the height of 4 is unusual here. It closes the panel, while the plug-in itself stays
  // checked.
  low->pageSize = SIZE{100, 4};
  FakePlugIn *high = p.Add(u"High");
  p.Build(nullptr);
  const int lowPanel = p.combined.Page(0).panel;
  const int highPanel = p.combined.Page(1).panel;
  ASSERT_GE(lowPanel, 0);
  ASSERT_GE(highPanel, 0);
  EXPECT_TRUE(p.combined.Box().GetPanelState(lowPanel) & BLIND_CLOSED);
  EXPECT_FALSE(p.combined.Box().GetPanelState(highPanel) & BLIND_CLOSED);
  EXPECT_TRUE(p.combined.IsCheckBoxChecked(1101));
  EXPECT_EQ(high->activations, 1);
}

TEST(CombinedPanels, ADisabledPlugInsBoxIsGreyed) {
  Panels p;
  p.Add(u"A");
  FakePlugIn *fixed = p.Add(u"Fixed");
  // Checked but not enabled, so box 2101 exists and is grey.
  fixed->Set(true, false);
  FakePlugIn *failing = p.Add(u"Failing");
  // Activate will fail for this page. Its panel is still made, so that box 3101 can show the
  // unchecked state.
  failing->activateResult = E_FAIL;
  failing->Set(false);
  p.Build(nullptr);
  EXPECT_TRUE(IsWindowEnabled(p.combined.Box().FindPanelItem(1101)));
  EXPECT_FALSE(IsWindowEnabled(p.combined.Box().FindPanelItem(2101)));
  // A page that cannot be shown keeps its panel closed and its box tells the state.
  EXPECT_TRUE(p.combined.Box().GetPanelState(p.combined.Page(2).panel) & BLIND_CLOSED);
  EXPECT_FALSE(p.combined.IsCheckBoxChecked(3101));
}

// Command ids travel in 16 bits, at most 65535. Index 64 gives 65 * 1000 + 101 = 65101, which
// fits, and index 65 gives 66101, which does not. Hence 66 plug-ins are needed to reach the limit.
TEST(CombinedPanels, AnEntryPastTheCommandIdRangeGetsNoPanel) {
  Panels p;
  for (int i = 0; i < 66; ++i) p.Add(u"P");
  p.Build(nullptr);
  EXPECT_TRUE(bPageCombinedPlugins::FitsCommandId(64));   // 65101
  EXPECT_FALSE(bPageCombinedPlugins::FitsCommandId(65));  // 66101
  EXPECT_GE(p.combined.Page(64).panel, 0);
  EXPECT_EQ(p.combined.Page(65).panel, -1);
  EXPECT_EQ(p.combined.Box().FindPanelItem(65101) != nullptr, true);
  // No control carries the truncated id of the last entry.
  EXPECT_EQ(p.combined.Box().FindPanelItem(66101 & 0xFFFF), nullptr);
}

TEST(CombinedPanels, EmptyRootGivesAnEmptyBox) {
  Panels p;
  p.Build(nullptr);
  EXPECT_EQ(p.combined.PageCount(), 0);
  EXPECT_EQ(p.combined.Box().PanelCount(), 0);
  EXPECT_EQ(p.combined.OnCommand(1101), 0);
}

// Each filter accepts pages by the plug-in's class identifier. An unlisted class or no class at
// all is refused.
TEST(CombinedPanels, Filters) {
  const CLSID typography = {0x4A8C8536, 0xA98F, 0x4D45, {0x96, 0x3C, 0x56, 0x4B, 0x57, 0x31, 0x45, 0xC6}};
  const CLSID html = {0x98450E73, 0x5365, 0x49A5, {0xAD, 0x61, 0xD2, 0x95, 0x57, 0xCB, 0x2C, 0x0A}};
  const CLSID other = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
  FakePlugIn *check = new FakePlugIn(u"T", u"x", &typography, kCheck);
  FakePlugIn *report = new FakePlugIn(u"H", u"x", &html, kCheck);
  FakePlugIn *unknown = new FakePlugIn(u"U", u"x", &other, kCheck);
  FakePlugIn *noClass = new FakePlugIn(u"N", u"x", nullptr, kCheck);
  CCombinePageCheckPlugins checks;
  CCombinePageReportPlugins reports;
  EXPECT_TRUE(checks.ShowPage(static_cast<IPropertyPage *>(check)));
  EXPECT_FALSE(checks.ShowPage(static_cast<IPropertyPage *>(report)));
  EXPECT_FALSE(checks.ShowPage(static_cast<IPropertyPage *>(unknown)));
  EXPECT_FALSE(checks.ShowPage(static_cast<IPropertyPage *>(noClass)));
  EXPECT_TRUE(reports.ShowPage(static_cast<IPropertyPage *>(report)));
  EXPECT_FALSE(reports.ShowPage(static_cast<IPropertyPage *>(check)));
  EXPECT_FALSE(reports.ShowPage(static_cast<IPropertyPage *>(noClass)));
  // These plug-ins were never given to a root, so the creating reference is the only one this test
  // has to drop.
  for (FakePlugIn *f : {check, report, unknown, noClass}) f->Release();
}

}  // namespace
