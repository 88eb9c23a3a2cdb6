// The property-page shelf: one tab per page, the page shown in the content area, the
// minimum size that never shrinks, and the filter-tree bar.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <win32/com.h>
#include <win32/win32.h>
#include "objects/strings.h"
#include "objects/unk.h"
#include "toolkit/pageshelf.h"

namespace {

// A page that records what the shelf does with it.
class FakePage final : public bUnk, public IPropertyPage {
 public:
  // With answers false, GetPageInfo fails and the title and size given here stay unknown to the
  // shelf.
  FakePage(const char16_t *title, SIZE size, bool answers = true) : title(title), size(size), answers(answers) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Only IUnknown is answered; a query for IPropertyPage itself fails, so the shelf has to work
    // with the pointer it was given.
    if (IsEqualGuid(riid, IID_IUnknown)) {
      *ppv = static_cast<IPropertyPage *>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  // Both bases declare the reference methods; forwarding them to bUnk keeps one count whichever
  // pointer is used.
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }
  HRESULT SetPageSite(IPropertyPageSite *) override { return S_OK; }
  HRESULT Activate(HWND parent, LPCRECT, BOOL) override {
    activatedIn = parent;
    return S_OK;
  }
  HRESULT Deactivate() override { return S_OK; }
  HRESULT GetPageInfo(PROPPAGEINFO *info) override {
    if (!answers) return E_FAIL;
    // Bytes, with the closing zero: "Tree" needs (4 + 1) * 2 = 10.
    size_t n = (title.size() + 1) * sizeof(WCHAR);
    // By the COM rule the caller frees the title, so it gets a copy from the task allocator and
    // not a pointer into this page.
    info->pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc(n));
    std::memcpy(info->pszTitle, title.c_str(), n);
    info->size = size;
    return S_OK;
  }
  HRESULT SetObjects(ULONG, IUnknown **) override { return S_OK; }
  HRESULT Show(UINT command) override {
    shown = command != SW_HIDE;
    return S_OK;
  }
  HRESULT Move(LPCRECT rect) override {
    placed = *rect;
    return S_OK;
  }
  HRESULT IsPageDirty() override { return S_FALSE; }
  HRESULT Apply() override { return S_OK; }
  HRESULT Help(LPCOLESTR) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG *message) override {
    // Claims key-down messages only, so a test can tell a message the page took from one it
    // refused.
    return message && message->message == WM_KEYDOWN ? S_OK : S_FALSE;
  }
  std::u16string title;
  SIZE size;
  bool answers;
  HWND activatedIn = nullptr;
  bool shown = false;
  RECT placed{};
};

class PageShelf : public ::testing::Test {
 protected:
  void SetUp() override {
    parent = CreateWindowExW(0, u"Static", u"frame", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
  }
  void TearDown() override { DestroyWindow(parent); }
  FakePage *Add(CDlgErrorOpt_Shelf &shelf, const char16_t *title, SIZE size, bool answers = true) {
    // The pointer returned to the test is borrowed: it is good only while the shelf keeps its
    // reference.
    auto *page = new FakePage(title, size, answers);
    shelf.Pages().Add(page);  // the shelf holds this reference
    return page;
  }
  std::vector<std::u16string> Tabs(CShelf &shelf) {
    std::vector<std::u16string> names;
    for (int i = 0; i < shelf.GetPageCount(); ++i) names.emplace_back(shelf.PageName(i));
    return names;
  }
  // Takes every waiting layout request of the frame off the queue, so each call answers only for
  // the time since the one before.
  bool LayoutAsked() {
    MSG message{};
    bool asked = false;
    while (PeekMessageW(&message, parent, WM_APP + 3, WM_APP + 3, PM_REMOVE)) asked = true;
    return asked;
  }
  HWND parent = nullptr;
};

TEST_F(PageShelf, OneTabPerPageAndTheSizeThatNeverShrinks) {
  CFilterTreeBar bar;
  RECT area{0, 0, 300, 200};
  ASSERT_NE(bar.Create(nullptr, parent, &area), nullptr);
  EXPECT_TRUE(GetWindowLongW(bar.GetHwnd(), GWL_STYLE) & WS_VISIBLE);
  FakePage *first = Add(bar, u"Filter", SIZE{120, 80});
  // Its 500 x 500 would be the largest size by far, so it would show in the results if a failed
  // answer were counted.
  FakePage *silent = Add(bar, u"never read", SIZE{500, 500}, false);
  FakePage *third = Add(bar, u"Tree", SIZE{90, 150});
  // Discards requests left from creating the bar and adding pages, so that the next answer belongs
  // to RefreshPages.
  LayoutAsked();
  bar.RefreshPages();
  EXPECT_EQ(first->activatedIn, bar.GetHwnd());
  // A page without page information keeps its place with an empty title.
  EXPECT_EQ(Tabs(bar), (std::vector<std::u16string>{u"Filter", u"", u"Tree"}));
  EXPECT_EQ(bar.PageValue(2), 2);
  // Width and height are taken separately: 120 comes from the first page (120 and 90), 150 from
  // the third (80 and 150).
  EXPECT_EQ(bar.PageSize().cx, 120);
  EXPECT_EQ(bar.PageSize().cy, 150);
  EXPECT_TRUE(LayoutAsked());
  bar.RefreshPages();
  EXPECT_FALSE(LayoutAsked());  // the same size: no new layout of the frame
  // Pages that shrink leave the minimum where it was.
  first->size = SIZE{20, 20};
  third->size = SIZE{20, 20};
  bar.RefreshPages();
  // The changed page sizes ask for a layout even though the minimum below does not move.
  EXPECT_TRUE(LayoutAsked());
  // The maximum starts at -1 and must come back as -1: the shelf sets no upper limit.
  SIZE least{}, most{-1, -1};
  bar.GetMinSize(&least, &most);
  // The largest page seen so far plus 2 on each side: 120 + 4 = 124, and 150 + 4 = 154 for the
  // height.
  EXPECT_EQ(least.cx, 124);
  EXPECT_EQ(least.cy, 154);
  EXPECT_EQ(most.cx, -1);
  // Fewer pages: surplus tabs go.
  bar.Pages()[2]->Release();
  // The page's reference was released by hand just before; its entry has to go before the next
  // refresh, which would otherwise reach a page the shelf no longer holds.
  bar.Pages().RemoveAt(2);
  bar.RefreshPages();
  EXPECT_EQ(Tabs(bar), (std::vector<std::u16string>{u"Filter", u""}));
  (void)silent;
}

TEST_F(PageShelf, TheActivePageStandsInTheContentArea) {
  CDlgErrorOpt_Shelf shelf;
  RECT area{0, 0, 300, 200};
  ASSERT_TRUE(shelf.Create(nullptr, WS_CHILD, 0, parent, &area));
  FakePage *first = Add(shelf, u"one", SIZE{50, 50});
  FakePage *second = Add(shelf, u"two", SIZE{50, 50});
  // The tabs are made from the page list here, so this comes before a page is activated by its
  // index.
  shelf.RefreshPages();
  shelf.ActivatePage(1);
  EXPECT_EQ(shelf.ActiveIndex(), 1);
  EXPECT_EQ(shelf.GetCurrent(), 1);
  EXPECT_FALSE(first->shown);
  EXPECT_TRUE(second->shown);
  RECT page{};
  shelf.GetPageRect(&page);
  RECT content = shelf.GetContentRect();
  // The page stands 2 inside the content area on each side, the same border that GetMinSize adds.
  EXPECT_EQ(page.left, content.left + 2);
  EXPECT_EQ(page.bottom, content.bottom - 2);
  EXPECT_EQ(second->placed.left, page.left);
  // A click on the left-hand tab activates its page.
  SendMessageW(shelf.GetHwnd(), WM_LBUTTONDOWN, 0, MAKELPARAM(1, 10));
  EXPECT_EQ(shelf.ActiveIndex(), 0);
  EXPECT_TRUE(first->shown);
  EXPECT_FALSE(second->shown);
  MSG key{shelf.GetHwnd(), WM_KEYDOWN, VK_TAB, 0, 0, {}};
  MSG other{shelf.GetHwnd(), WM_CHAR, 'a', 0, 0, {}};
  // The shelf offers the message to its active page and turns the page's S_OK into 1 and S_FALSE
  // into 0.
  EXPECT_EQ(shelf.TranslateKey(&key), 1);
  EXPECT_EQ(shelf.TranslateKey(&other), 0);
  // An index of -1 hides the current page and leaves none active; the key taken before is then
  // refused, as no page is there to take it.
  shelf.ActivatePage(-1);
  EXPECT_EQ(shelf.ActiveIndex(), -1);
  EXPECT_FALSE(first->shown);
  EXPECT_EQ(shelf.TranslateKey(&key), 0);
  // Destroyed while the shelf object still exists; TearDown destroys the parent only after the
  // object has gone out of scope.
  DestroyWindow(shelf.GetHwnd());
}

}  // namespace
