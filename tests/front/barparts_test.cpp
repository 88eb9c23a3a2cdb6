// The bar parts: the page list of a property-page shelf as the core drives it, the notices
// of the options and plug-in bars, and closing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>
#include <win32/win32.h>
#include "barparts.h"
#include "objects/unk.h"

namespace {

// The log is shared by all pages, so it shows the order of calls across them. Being static, it
// also outlives a test and has to be cleared in SetUp.
std::string &Log() {
  static std::string log;
  return log;
}

// A page that writes its deactivations into the log ("-A") and its showing ("+A").
class LoggedPage final : public bUnk, public IPropertyPage {
 public:
  explicit LoggedPage(char name) : name(name) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Both identifiers get the same IPropertyPage pointer, which lets the tests compare pages by
    // address.
    if (IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_IPropertyPage)) {
      *ppv = static_cast<IPropertyPage *>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  // The reference count lives in bUnk, and the interface's calls are forwarded to it so that both
  // bases share one count.
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }
  HRESULT SetPageSite(IPropertyPageSite *) override { return S_OK; }
  HRESULT Activate(HWND, LPCRECT, BOOL) override { return S_OK; }
  HRESULT Deactivate() override {
    Log() += std::string("-") + name;
    return S_OK;
  }
  HRESULT GetPageInfo(PROPPAGEINFO *info) override {
    info->size = SIZE{40, 40};
    return S_OK;
  }
  HRESULT SetObjects(ULONG, IUnknown **) override { return S_OK; }
  HRESULT Show(UINT command) override {
    // Hiding is not logged, so a switch from one page to another leaves only the "+" of the page
    // that comes up.
    if (command != SW_HIDE) Log() += std::string("+") + name;
    return S_OK;
  }
  HRESULT Move(LPCRECT) override { return S_OK; }
  HRESULT IsPageDirty() override { return S_FALSE; }
  HRESULT Apply() override { return S_OK; }
  HRESULT Help(LPCOLESTR) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG *) override { return S_FALSE; }
  char name;
};

// The split view the bar stands in: counts the layouts asked of it.
class Holder final : public bUnk, public ISplitView {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_ISplitView)) {
      *ppv = static_cast<ISplitView *>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }
  HRESULT SetLayout(const BYTE *, ULONG) override { return E_NOTIMPL; }
  HRESULT GetLayout(IMalloc *, ULONG, BYTE **, ULONG *) override { return E_NOTIMPL; }
  HRESULT Clear() override { return E_NOTIMPL; }
  // This is the one operation that succeeds and is counted; the rest of the interface answers
  // E_NOTIMPL.
  HRESULT Relayout() override {
    ++layouts;
    return S_OK;
  }
  HRESULT AddPaneLeft(UINT, IUnknown *, IUnknown **) override { return E_NOTIMPL; }
  HRESULT AddPaneAbove(UINT, IUnknown *, IUnknown **) override { return E_NOTIMPL; }
  HRESULT AddPaneRight(UINT, IUnknown *, IUnknown **) override { return E_NOTIMPL; }
  HRESULT AddPaneBelow(UINT, IUnknown *, IUnknown **) override { return E_NOTIMPL; }
  HRESULT AnchorStart(IUnknown *) override { return E_NOTIMPL; }
  HRESULT AnchorEnd(IUnknown *) override { return E_NOTIMPL; }
  HRESULT ShowPane(IUnknown *, BOOL, BOOL) override { return E_NOTIMPL; }
  HRESULT GetItem(IUnknown *, IUnknown **) override { return E_NOTIMPL; }
  int layouts = 0;
};

// The fixture keeps its own reference to each of the pages A to D until TearDown, so a page taken
// out of a bar stays valid and can be put in again.
class BarParts : public ::testing::Test {
 public:
  void SetUp() override {
    parent = CreateWindowExW(0, u"Static", u"frame", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400, nullptr, nullptr,
                             nullptr, nullptr);
    for (char c : std::string("ABCD")) pages.push_back(new LoggedPage(c));
    Log().clear();
  }
  void TearDown() override {
    for (LoggedPage *page : pages) page->Release();
    DestroyWindow(parent);
  }
  std::string Names(CDlgErrorOpt_Shelf &bar) {
    std::string names;
    // The downcast holds because these tests put nothing but LoggedPage objects into a bar.
    for (UINT i = 0; i < bar.Pages().Count(); ++i) names += static_cast<LoggedPage *>(bar.Pages()[i])->name;
    return names;
  }
  // The letter gives the index, so 'C' is pages[2]. The cast through IPropertyPage picks the same
  // pointer that QueryInterface hands out, which the comparison with GetPage's result relies on.
  IUnknown *Page(char name) { return static_cast<IPropertyPage *>(pages[name - 'A']); }
  void Set(biFrameBar *part, const std::string &names) {
    std::vector<IUnknown *> list;
    for (char c : names) list.push_back(Page(c));
    part->SetPages(list.data(), static_cast<ULONG>(list.size()));
  }
  HWND parent = nullptr;
  std::vector<LoggedPage *> pages;
};

// The cases run in order on a single bar, and each starts from the pages and the current index
// that the one before left, so they cannot be reordered or dropped alone.
TEST_F(BarParts, PageOperations) {
  CDlgErrorOpt_Shelf window;
  auto *part = new iFrameFilterTreeBar(&window);
  RECT area{0, 0, 300, 200};
  ASSERT_EQ(part->Create(nullptr, parent, &area), S_OK);
  // The style bit is tested rather than IsWindowVisible, which would give false here because the
  // parent is never shown.
  EXPECT_TRUE(GetWindowLongW(window.GetHwnd(), GWL_STYLE) & WS_VISIBLE);
  // The current index follows the page, not the position. With "ACD" and index 1 the current page
  // is C; inserting B at 0 gives "BACD", where C stands at 2, and nothing is logged because the
  // shown page has not changed.
  const struct {
    const char *name;
    std::function<HRESULT(BarParts *, biFrameBar *)> step;
    HRESULT result;
    std::string pages;
    int current;
    std::string log;
  } cases[] = {
      // The first tab selects its page as it comes, then page 0 is activated.
      {"three pages, the first shown", [](BarParts *t, biFrameBar *p) { t->Set(p, "ABC"); return S_OK; }, S_OK, "ABC", 0,
       "+A+A"},
      {"the same pages: none deactivated, the current one stays",
       [](BarParts *t, biFrameBar *p) {
         // Moving to page 2 first tells a kept index from one reset to 0. The log is then cleared,
         // so the expected "+C" comes from setting the pages again and not from this activation.
         p->Bar()->ActivatePage(2);
         Log().clear();
         t->Set(p, "ABC");
         return S_OK;
       },
       S_OK, "ABC", 2, "+C"},
      {"removing a page before the current keeps it current",
       [](BarParts *, biFrameBar *p) { return p->RemovePage(0); }, S_OK, "BC", 1, ""},
      {"removing the current page shows the one now at its place",
       [](BarParts *t, biFrameBar *p) {
         // The case before left "BC", so the list is set afresh with B current at 1. Removing B
         // leaves "AC", and C, now at index 1, is shown.
         t->Set(p, "ABC");
         p->Bar()->ActivatePage(1);
         Log().clear();
         return p->RemovePage(1);
       },
       S_OK, "AC", 1, "+C"},
      {"removing past the end", [](BarParts *, biFrameBar *p) { return p->RemovePage(5); }, E_FAIL, "AC", 1, ""},
      {"inserting past the end appends",
       [](BarParts *t, biFrameBar *p) { return p->InsertPage(10, t->Page('D')); }, S_OK, "ACD", 1, ""},
      {"inserting before the current moves it up",
       [](BarParts *t, biFrameBar *p) { return p->InsertPage(0, t->Page('B')); }, S_OK, "BACD", 2, ""},
      {"inserting no page", [](BarParts *, biFrameBar *p) { return p->InsertPage(0, nullptr); }, E_FAIL, "BACD", 2,
       ""},
      {"no pages deactivate every page",
       [](BarParts *, biFrameBar *p) { return p->SetPages(nullptr, 0); }, S_OK, "", 0, "-B-A-C-D"},
  };
  for (const auto &c : cases) {
    Log().clear();
    EXPECT_EQ(c.step(this, part), c.result) << c.name;
    EXPECT_EQ(Names(window), c.pages) << c.name;
    // An empty bar has no current page, so the 0 in the last case is not compared.
    if (!c.pages.empty()) {
      EXPECT_EQ(window.ActiveIndex(), c.current) << c.name;
    }
    EXPECT_EQ(Log(), c.log) << c.name;
    EXPECT_EQ(window.GetPageCount(), static_cast<int>(c.pages.size())) << c.name;  // one tab per page
  }
  Set(part, "AB");
  IUnknown *out = nullptr;
  // With two pages set, 2 is the first index past the end.
  EXPECT_EQ(part->GetPage(2, &out), E_INVALIDARG);
  EXPECT_EQ(part->GetPage(0, nullptr), E_POINTER);
  ASSERT_EQ(part->GetPage(1, &out), S_OK);
  EXPECT_EQ(out, Page('B'));
  // GetPage hands out a reference of its own, which the caller has to give back.
  out->Release();
  HWND handle = nullptr;
  EXPECT_EQ(part->GetWindow(&handle), S_OK);
  EXPECT_EQ(handle, window.GetHwnd());
  IFilterTreeBar *face = nullptr;
  EXPECT_EQ(part->QueryInterface(IID_IFilterTreeBar, reinterpret_cast<void **>(&face)), S_OK);
  face->Release();
  EXPECT_EQ(part->QueryInterface(IID_IPluginBar, reinterpret_cast<void **>(&face)), E_NOINTERFACE);
  // The part must not be used after this call. The window object is a local of the test and
  // remains, so the emptied list is read through it.
  EXPECT_EQ(part->ClosePart(), S_OK);  // empties the list and releases the part
  EXPECT_EQ(window.Pages().Count(), 0u);
  DestroyWindow(window.GetHwnd());
}

// Both kinds of bar go through the same steps, and the holder's running total shows which of them
// reached the split view.
TEST_F(BarParts, OptionsAndPluginBarsHaveTheirSplitViewLaidOut) {
  for (bool plugin : {false, true}) {
    CDlgErrorOpt_Shelf window;
    biFrameBar *part = plugin ? static_cast<biFrameBar *>(new iFramePluginBar(&window))
                              : static_cast<biFrameBar *>(new iFrameOptionsBar(&window));
    // Constructing the part already makes it the window's notify sink, before there is a host or a
    // window handle.
    EXPECT_EQ(window.Notify(), static_cast<vPluginBarNotify *>(part));
    auto *holder = new Holder;
    part->SetHost(static_cast<ISplitView *>(holder));
    EXPECT_EQ(part->SetPages(nullptr, 0), S_OK);
    // Setting an empty list on an empty bar still asks for one layout.
    EXPECT_EQ(holder->layouts, 1) << plugin;
    Set(part, "A");
    ASSERT_EQ(part->Create(nullptr, parent, nullptr), S_OK);
    EXPECT_EQ(window.ActiveIndex(), 0);
    // Setting page A and creating the window add two layouts between them, from 1 to 3.
    EXPECT_EQ(holder->layouts, 3) << plugin;
    part->InsertPage(0, Page('B'));
    part->RemovePage(0);
    // Inserting B and removing it again add one more each, from 3 to 5, although the list ends as
    // it began.
    EXPECT_EQ(holder->layouts, 5) << plugin;
    part->ClosePart();
    EXPECT_EQ(window.Notify(), nullptr);
    EXPECT_EQ(holder->layouts, 5) << plugin;  // no longer its sink
    // This drops the test's own reference from new; the total had to be read before it.
    holder->Release();
    DestroyWindow(window.GetHwnd());
  }
  // The filter-tree bar tells nobody.
  CDlgErrorOpt_Shelf window;
  auto *part = new iFrameFilterTreeBar(&window);
  EXPECT_EQ(window.Notify(), nullptr);
  auto *holder = new Holder;
  part->SetHost(static_cast<ISplitView *>(holder));
  Set(part, "A");
  // A host is set and a page is added, yet the count stays 0 because this bar registers no sink
  // with its window.
  EXPECT_EQ(holder->layouts, 0);
  part->ClosePart();
  holder->Release();
}

TEST_F(BarParts, WithoutAWindowEveryOperationFails) {
  auto *part = new iFrameOptionsBar(nullptr);
  IUnknown *out = nullptr;
  EXPECT_EQ(part->SetPages(nullptr, 0), E_FAIL);
  EXPECT_EQ(part->GetPage(0, &out), E_FAIL);
  EXPECT_EQ(part->RemovePage(0), E_FAIL);
  EXPECT_EQ(part->InsertPage(0, Page('A')), E_FAIL);
  // The handle starts as a non-null value so that the check for null proves that GetWindow wrote
  // to it. S_FALSE counts as success under SUCCEEDED, so a caller has to look at the handle as
  // well.
  HWND handle = reinterpret_cast<HWND>(1);
  EXPECT_EQ(part->GetWindow(&handle), S_FALSE);
  EXPECT_EQ(handle, nullptr);
  // ClosePart is not called here, so the reference from new is released directly.
  part->Release();
}

}  // namespace
