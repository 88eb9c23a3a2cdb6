// The settings tree fill walk over a tree view: which nodes get items, their item data,
// expansion, bold and state image, pages taken over from the previous fill, the empty page
// of the advanced user modes and the single checks a dialog leaves out.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>
#include <interfaces/checkrun.h>
#include <win32/win32.h>
#include "objects/node.h"
#include "objects/unk.h"
#include "settings/settingstree.h"

namespace {

// One object plays node, page, validator, optional element and single check at once. The public
// flags decide which of these roles QueryInterface admits to, so a test shapes a node by setting
// fields before it calls Fill.
class FillNode : public bUnk,
                 public biNode,
                 public IPropertyPage,
                 public IPropertyValidate,
                 public IOptionalElement,
                 public IOptionalElementInfo,
                 public ISingleProcessSegments {
 public:
  explicit FillNode(std::u16string title) : title(std::move(title)) {}

  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The page and its validator come and go together with isPage. IOptionalElementInfo has no
    // flag of its own: storing a first entry in values is enough to make the node answer it.
    if (IsEqualGuid(riid, IID_INode) || IsEqualGuid(riid, IID_INodeEx)) *ppv = static_cast<INodeEx *>(this);
    else if (IsEqualGuid(riid, IID_IPropertyPage) && isPage) *ppv = static_cast<IPropertyPage *>(this);
    else if (IsEqualGuid(riid, IID_IPropertyValidate) && isPage) *ppv = static_cast<IPropertyValidate *>(this);
    else if (IsEqualGuid(riid, IID_IOptionalElement) && optional) *ppv = static_cast<IOptionalElement *>(this);
    else if (IsEqualGuid(riid, IID_IOptionalElementInfo) && !values.empty()) *ppv = static_cast<IOptionalElementInfo *>(this);
    else if (IsEqualGuid(riid, IID_ISingleProcessSegments) && single) *ppv = static_cast<ISingleProcessSegments *>(this);
    else return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)

  HRESULT SetPageSite(IPropertyPageSite *) override { return S_OK; }
  HRESULT Activate(HWND, LPCRECT, BOOL) override {
    // Counted before the result is chosen, so a refused activation counts too.
    ++activations;
    return activates ? S_OK : E_FAIL;
  }
  HRESULT Deactivate() override {
    ++deactivations;
    return S_OK;
  }
  HRESULT GetPageInfo(PROPPAGEINFO *info) override {
    // The extra unit is for the terminator, which the copy below includes: "A" takes 2 units, or 4
    // bytes. The caller owns the memory and frees it with CoTaskMemFree.
    info->pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc((title.size() + 1) * sizeof(WCHAR)));
    std::copy_n(title.c_str(), title.size() + 1, info->pszTitle);
    info->size = pageSize;
    return S_OK;
  }
  HRESULT SetObjects(ULONG, IUnknown **) override { return S_OK; }
  HRESULT Show(UINT) override { return S_OK; }
  HRESULT Move(LPCRECT) override { return S_OK; }
  HRESULT IsPageDirty() override { return S_FALSE; }
  HRESULT Apply() override { return S_OK; }
  HRESULT Help(LPCOLESTR) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG *) override { return S_FALSE; }

  HRESULT Validate() override { return valid ? S_OK : S_FALSE; }
  HRESULT GetHint(WCHAR **) override { return E_NOTIMPL; }
  HRESULT LoadValues() override { return S_OK; }
  HRESULT SaveValues() override { return S_OK; }

  HRESULT GetName(IMalloc *, WCHAR **) override { return E_NOTIMPL; }
  HRESULT GetFileName(IMalloc *, WCHAR **) override { return E_NOTIMPL; }
  HRESULT IsEnabled() override { return S_OK; }
  HRESULT Enable(BOOL) override { return S_OK; }
  // This matters only together with optional: without that flag QueryInterface hides
  // IOptionalElement, and clearing checked has no effect on a caller that asks for the interface.
  HRESULT IsChecked() override { return checked ? S_OK : S_FALSE; }
  HRESULT Check(BOOL on) override {
    checked = on != 0;
    return S_OK;
  }
  HRESULT IsAvailable() override { return S_OK; }
  HRESULT SetAvailable(BOOL) override { return S_OK; }

  HRESULT SetText(int, const WCHAR *, int) override { return E_NOTIMPL; }
  HRESULT GetText(int, WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT SetValue(int, const void *, ULONG) override { return E_NOTIMPL; }
  HRESULT GetValue(int kind, void *data, ULONG *size) override {
    // A kind that was not set fails, which differs from a kind set to 0. The lookup uses find
    // because operator[] would insert the missing kind and turn "not set" into 0.
    auto found = values.find(kind);
    // size works both ways: on entry it must offer at least the 4 bytes of a DWORD, and on success
    // it is set to exactly 4.
    if (found == values.end() || *size < sizeof(DWORD)) return E_INVALIDARG;
    *static_cast<DWORD *>(data) = found->second;
    *size = sizeof(DWORD);
    return S_OK;
  }

  HRESULT GetMode(LONG *mode) override {
    *mode = 1;
    return S_OK;
  }

  // The parent keeps the child alive by itself, so the reference from creation stays with the
  // caller, who still has to release it.
  void Add(FillNode *child) { AddChild(static_cast<INodeEx *>(child)); }
  INode *Node() { return static_cast<INodeEx *>(this); }

  std::u16string title;
  bool isPage = true, valid = true, optional = false, checked = true, single = false, activates = true;
  SIZE pageSize{100, 50};
  std::map<int, DWORD> values;
  int activations = 0, deactivations = 0;
};

// Opens up the parts of bDlgSettings the tests steer. Building the tree is refused, since the
// tests run the walker themselves or set the root by hand; filters is read on each call, so it can
// change between two fills.
class FillDialog : public bDlgSettings {
 public:
  FillDialog() : bDlgSettings(nullptr) {}
  HRESULT BuildSettingsTree(INode **, int) override { return E_NOTIMPL; }
  int FiltersSingleChecks() override { return filters; }
  void SetRoot(INode *node) {
    // The stored pointer gets its own reference, leaving the caller's untouched.
    node->AddRef();
    root = node;
  }
  int filters = 0;
};

// A snapshot of one tree view item. data is the item's lParam, state holds all the state bits, and
// depth counts from 0 at the root.
struct Item {
  std::u16string text;
  LPARAM data;
  UINT state;
  int depth;
};

// A (B (C (D)), E), built fresh for each test.
class TreeFill : public ::testing::Test {
 protected:
  void SetUp() override {
    // The parent is a hidden popup whose handle is not kept, so it is reached later through
    // GetParent(tree).
    tree = CreateWindowExW(0, u"SysTreeView32", u"TreeView", WS_CHILD | TVS_HASBUTTONS, 0, 0, 200, 300,
                           CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr),
                           nullptr, nullptr, nullptr);
    ASSERT_NE(tree, nullptr);
    // N(0) to N(4) are A to E. This is also the order in which a depth-first walk meets them, so
    // when each node gets a page, N(i) matches list[i]. The vector keeps the creation reference of
    // every node.
    for (const char16_t *name : {u"A", u"B", u"C", u"D", u"E"}) nodes.push_back(new FillNode(name));
    N(0)->Add(N(1));
    N(1)->Add(N(2));
    N(2)->Add(N(3));
    N(0)->Add(N(4));
    dialog = new FillDialog;
  }
  void TearDown() override {
    // Both lists go first because their entries point at pages that the nodes themselves
    // implement.
    list.RemoveAll();
    old.RemoveAll();
    N(0)->Node()->Release();
    for (size_t i = 1; i < nodes.size(); ++i) nodes[i]->Release();
    dialog->Release();
    // Destroying the parent destroys the tree view with it.
    DestroyWindow(GetParent(tree));
  }
  FillNode *N(int i) { return nodes[static_cast<size_t>(i)]; }

  // Runs one complete fill and returns how many pages the walker activated. list, old and size are
  // handed over by address and outlast the walker, so a test that fills twice must empty list in
  // between or the second fill adds to the first.
  int Fill(int advanced = 0, IPropertyPage *placeholder = nullptr, int icons = 0) {
    CINWFillSettingsTree::Params p{dialog, tree, GetParent(tree), placeholder, &list, &old, &size, icons, advanced};
    auto *walk = new CINWFillSettingsTree(p);
    N(0)->Node()->Walk(walk);
    walk->Finish();
    int activated = walk->Activated();
    // The image list passes to the caller here. Only the fact that there was one is kept, in
    // hadImages, and the list is destroyed at once.
    HIMAGELIST images = walk->TakeImageList();
    hadImages = images != nullptr;
    if (images) ImageList_Destroy(images);
    walk->Release();
    return activated;
  }

  void Collect(HTREEITEM first, int depth, std::vector<Item> &out) {
    // Siblings are followed in the loop and children by recursion, with the parent stored before
    // its children. For the standard tree the order is A, B, C, D, E.
    for (HTREEITEM item = first; item;
         item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
      WCHAR text[64] = {};
      TVITEMW record{};
      record.mask = TVIF_TEXT | TVIF_PARAM | TVIF_STATE | TVIF_HANDLE;
      record.hItem = item;
      record.pszText = text;
      record.cchTextMax = 64;
      // Asks for all the state bits, because the tests look at expansion, bold and the state image
      // in the same value.
      record.stateMask = 0xFFFF;
      SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&record));
      out.push_back(Item{text, record.lParam, record.state, depth});
      Collect(reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item))),
              depth + 1, out);
    }
  }
  std::vector<Item> Items() {
    std::vector<Item> out;
    Collect(reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)), 0, out);
    return out;
  }
  std::u16string Texts() {
    std::u16string joined;
    // Depth is written as a single digit, which holds up to 9. Each item ends in a space, the last
    // one too, so expected strings need the trailing space: "A@0 B@1 ".
    for (const Item &item : Items()) joined += item.text + u"@" + std::u16string(1, static_cast<char16_t>(u'0' + item.depth)) + u" ";
    return joined;
  }
  const Item *Find(const std::u16string &text) {
    // Static so that the returned pointer stays valid after the call. The next Find replaces the
    // contents, so a result must be used before another call is made.
    static std::vector<Item> items;
    items = Items();
    for (const Item &item : items)
      if (item.text == text) return &item;
    return nullptr;
  }

  HWND tree = nullptr;
  std::vector<FillNode *> nodes;
  FillDialog *dialog = nullptr;
  CPageList list, old;
  SIZE size{};
  bool hadImages = false;
};

TEST_F(TreeFill, EveryPageGetsAnItemWithItsListIndex) {
  EXPECT_EQ(Fill(), 5);
  EXPECT_EQ(Texts(), u"A@0 B@1 C@2 D@3 E@1 ");
  ASSERT_EQ(list.Count(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(list[static_cast<UINT>(i)].page, static_cast<IPropertyPage *>(N(i)));
  // Item data is the list index plus one: E is at index 4 and carries 5. That leaves 0 free to
  // mean "no page".
  EXPECT_EQ(Find(u"E")->data, 5);
  EXPECT_EQ(size.cx, 100);
  EXPECT_EQ(size.cy, 50);
}

TEST_F(TreeFill, APageOfTheOldListIsTakenOverWithoutActivation) {
  Fill();
  // Move the list out as the previous fill, as a rebuild does.
  for (UINT i = 0; i < 5; ++i) {
    // The entry moves rather than being copied: clearing it in list leaves old as the only holder,
    // so the RemoveAll below no longer touches the pages.
    old.Add(list[i]);
    list[i] = PP_SHOW{nullptr, nullptr};
  }
  list.RemoveAll();
  EXPECT_EQ(Fill(), 0);
  // The single activation of B dates from the first fill. Had the second one activated it again,
  // this would be 2.
  EXPECT_EQ(N(1)->activations, 1);
  EXPECT_EQ(N(1)->deactivations, 1);
  // Taking a page over empties its slot in old, so the page is not held by both lists.
  EXPECT_EQ(old[1].page, nullptr);
  EXPECT_EQ(list.Count(), 5u);
}

TEST_F(TreeFill, OptionValueTwoHidesTheChildren) {
  // Value 2 on B removes what is below it, C and D, while B itself keeps its item.
  N(1)->values[2] = 1;
  Fill();
  EXPECT_EQ(Texts(), u"A@0 B@1 E@1 ");
}

TEST_F(TreeFill, ValueThreeAndTheThirdLevelStartCollapsed) {
  // Here the value 0 is what matters, and it has to be present: E is at depth 1, where B without
  // such a value starts expanded.
  N(4)->values[3] = 0;
  auto *f = new FillNode(u"F");
  N(4)->Add(f);
  // F is not in nodes, so TearDown will not release it. From here on only E keeps it alive. E
  // needs this child because an item without children has nothing to expand or collapse.
  f->Release();
  Fill();
  EXPECT_TRUE(Find(u"A")->state & TVIS_EXPANDED);
  EXPECT_TRUE(Find(u"B")->state & TVIS_EXPANDED);
  // C has a child as well, but it sits at depth 2, the third level, and starts collapsed without
  // any value set.
  EXPECT_FALSE(Find(u"C")->state & TVIS_EXPANDED);
  EXPECT_FALSE(Find(u"E")->state & TVIS_EXPANDED);
}

TEST_F(TreeFill, TheStateImageComesFromValueFiveAndBoldFromValidity) {
  N(4)->optional = true;
  // The state image field of a tree view item is four bits wide, mask 0xF000. Of 0x21 only the low
  // digit 1 shows up there, as 0x1000.
  N(4)->values[5] = 0x21;
  // An invalid page is the one shown in bold; A stays valid as the counterexample.
  N(1)->valid = false;
  Fill();
  EXPECT_EQ(Find(u"E")->state & TVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(1));
  EXPECT_TRUE(Find(u"B")->state & TVIS_BOLD);
  EXPECT_FALSE(Find(u"A")->state & TVIS_BOLD);
}

TEST_F(TreeFill, AnUncheckedOptionalNodeIsLeftOutWithItsChildren) {
  N(1)->optional = true;
  // Both fields are needed, since the unchecked state can only be asked through the interface that
  // optional switches on. C and D are checked and still disappear with B.
  N(1)->checked = false;
  Fill();
  EXPECT_EQ(Texts(), u"A@0 E@1 ");
}

TEST_F(TreeFill, ANodeWithoutAPageHasItemDataZero) {
  N(4)->isPage = false;
  Fill();
  // The title comes from the page, so without one the item still exists but its text is empty, and
  // that is how it is found.
  ASSERT_NE(Find(u""), nullptr);
  EXPECT_EQ(Find(u"")->data, 0);
  EXPECT_EQ(list.Count(), 4u);
}

TEST_F(TreeFill, SingleChecksAreLeftOutOnlyWhenTheDialogFiltersThem) {
  N(4)->single = true;
  Fill();
  EXPECT_EQ(Texts(), u"A@0 B@1 C@2 D@3 E@1 ");
  list.RemoveAll();
  // The same node E is single in both fills; only the dialog's answer changes, which shows that
  // being a single check is not enough to be left out.
  dialog->filters = 1;
  Fill();
  EXPECT_EQ(Texts(), u"A@0 B@1 C@2 D@3 ");
}

TEST_F(TreeFill, APageThatFailsToActivateNeedsTheAdvancedModes) {
  N(4)->activates = false;
  auto *placeholder = new FillNode(u"empty");
  // The placeholder is supplied in this fill too, so the missing item for E is due to the mode and
  // not to the lack of an empty page.
  Fill(0, placeholder);
  EXPECT_EQ(Texts(), u"A@0 B@1 C@2 D@3 ");
  list.RemoveAll();
  EXPECT_EQ(Fill(1, placeholder), 4);  // the empty page does not count
  // The item keeps the title of E, not "empty": the placeholder replaces what is shown, not what
  // the node is called.
  EXPECT_EQ(Texts(), u"A@0 B@1 C@2 D@3 E@1 ");
  ASSERT_EQ(list.Count(), 5u);
  EXPECT_EQ(list[4].placeholder, static_cast<IPropertyPage *>(placeholder));
  EXPECT_EQ(list[4].Shown(), static_cast<IPropertyPage *>(placeholder));
  // The last entry refers to the placeholder, so the list is emptied before the placeholder's
  // creation reference is released.
  list.RemoveAll();
  placeholder->Node()->Release();
}

TEST_F(TreeFill, IconsMakeAnImageList) {
  Fill(0, nullptr, 0);
  EXPECT_FALSE(hadImages);
  list.RemoveAll();
  Fill(0, nullptr, 1);
  EXPECT_TRUE(hadImages);
}

}  // namespace

namespace {

// One menu entry as read back from the menu. radio is taken from the checked state, and popup says
// whether the entry opens a submenu.
struct MenuLine {
  std::u16string text;
  UINT id;
  bool radio, popup, separator;
};

std::vector<MenuLine> Lines(HMENU menu) {
  std::vector<MenuLine> out;
  int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    WCHAR text[64] = {};
    // Built anew for each entry because GetMenuItemInfoW overwrites cch with the length of the
    // text it found; a reused record would offer too small a buffer to the next entry.
    MENUITEMINFOW item{};
    item.cbSize = sizeof item;
    item.fMask = MIIM_ID | MIIM_STRING | MIIM_STATE | MIIM_FTYPE | MIIM_SUBMENU;
    item.dwTypeData = text;
    item.cch = 64;
    // TRUE makes i a position instead of a command id, which is what lets separators and submenu
    // entries be read as well.
    GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &item);
    out.push_back(MenuLine{text, item.wID, (item.fState & MFS_CHECKED) != 0, item.hSubMenu != nullptr,
                           (item.fType & MFT_SEPARATOR) != 0});
  }
  return out;
}

// Writes a menu as one line: "- " for a separator, "*" after a checked entry, and a space after
// every entry. "A - B* E " is A, a separator, B checked, then E.
std::u16string Describe(HMENU menu) {
  std::u16string out;
  for (const MenuLine &line : Lines(menu)) {
    if (line.separator) {
      out += u"- ";
      continue;
    }
    out += line.text + (line.radio ? u"*" : u"") + u" ";
  }
  return out;
}

// A (B (C (D)), E, F unchecked, G without size); the current page is C.
TEST_F(TreeFill, TheNavigationMenuHasOneLevelPerStepOfThePath) {
  // F and G become N(5) and N(6). Each is spoiled in one way below, F by being unchecked and G by
  // a page width of 0, and neither may appear in the submenu of A.
  for (const char16_t *name : {u"F", u"G"}) {
    nodes.push_back(new FillNode(name));
    N(0)->Add(nodes.back());
  }
  N(5)->optional = true;
  N(5)->checked = false;
  N(6)->pageSize = SIZE{0, 40};
  dialog->SetRoot(N(0)->Node());
  for (FillNode *node : nodes) {
    // The entry added to the page list gets a reference of its own, separate from the creation
    // reference that TearDown releases.
    static_cast<IPropertyPage *>(node)->AddRef();
    dialog->Pages().Add(PP_SHOW{node, nullptr});
  }
  // Index 2 is C, so the path is A, B, C and the menu gets three top entries.
  dialog->SelectPage(2, 0);
  HMENU menu = dialog->NaviMenu();
  ASSERT_NE(menu, nullptr);
  std::vector<MenuLine> top = Lines(menu);
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(Describe(menu), u"A B C ");
  // Each submenu opens with its own node, then a separator, then the children. The star marks the
  // child that lies on the path; D has none because the path ends at C.
  EXPECT_EQ(Describe(GetSubMenu(menu, 0)), u"A - B* E ");
  EXPECT_EQ(Describe(GetSubMenu(menu, 1)), u"B - C* ");
  EXPECT_EQ(Describe(GetSubMenu(menu, 2)), u"C - D ");
  // The command of D selects D; a command no item has selects nothing.
  UINT commandOfD = Lines(GetSubMenu(menu, 2))[2].id;
  // D is at position 2 in the third submenu, after C and the separator, and its command leads back
  // to page index 3.
  EXPECT_EQ(dialog->MenuItemToPage(commandOfD), 3);
  EXPECT_EQ(dialog->MenuItemToPage(commandOfD + 100), -1);
  WPARAM command = commandOfD;
  LPARAM none = 0;
  // The same command sent through OnCommand, which takes its parameters by pointer, must really
  // move the selection from C to D.
  dialog->OnCommand(&command, &none);
  EXPECT_EQ(dialog->CurrentIndex(), 3);
  // The page list is cleared while the nodes still exist, as TearDown releases them next.
  dialog->ClearPages();
}

}  // namespace
