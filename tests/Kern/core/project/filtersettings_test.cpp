// The settings-tree visitor of "Import settings...": the filter's node is found only while
// it or an ancestor is hidden.
#include <gtest/gtest.h>

#include <string>
#include "fakefilters.h"
#include "objects/node.h"
#include "project/filtersettings.h"
#include "support/test_names.h"

namespace {
using qvtest::FakeFilter;
using qvtest::FilterSetup;

// A settings-tree node: switchable, showing the page it is given.
class CPageNode final : public bUnk, public biNode, public biOptional {
 public:
  // Shown maps to the kAvailable flag. The page may be null, and then the node does not answer
  // IPropertyPage.
  CPageNode(IPropertyPage *page, bool shown) : page(page) { SetFlag(kAvailable, shown); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualGuid(riid, IID_INode) || IsEqualGuid(riid, IID_INodeEx)) *ppv = static_cast<INodeEx *>(this);
    else if (IsEqualGuid(riid, IID_IOptionalElement)) *ppv = static_cast<IOptionalElement *>(this);
    else if (IsEqualGuid(riid, IID_IPropertyPage) && page) return page->QueryInterface(riid, ppv);
    else return bUnk::QueryInterface(riid, ppv);
    // Counts only the node's own interfaces. A request for the page has already returned above and
    // raised the count of the filter behind it, which is what the tests check at the end.
    AddRef();
    return S_OK;
  }
  // Several bases declare AddRef and Release; these overrides lead them all to the single count in
  // bUnk.
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }
  HRESULT SetParent(INode *) override { return S_OK; }
  // The nodes keep no parents: each is the root of what stands below it.
  HRESULT GetRoot(INode **root) override {
    *root = static_cast<INodeEx *>(this);
    AddRef();
    return S_OK;
  }

 private:
  // Borrowed without a reference, so the filter must outlive the node. The tests declare filters
  // outside the block that holds the tree.
  IPropertyPage *page;
};

// One tree shape and its expected result. The name becomes part of the test's name, so GoogleTest
// allows only letters and digits there.
struct WalkCase {
  std::string name;
  bool parentShown;
  bool nodeShown;
  bool found;
};

class FilterNode : public ::testing::TestWithParam<WalkCase> {};

// Walks a small tree in which a second filter's node comes first and is always hidden. Returning
// just any hidden node would therefore fail the test.
TEST_P(FilterNode, IsFoundOnlyWhileHidden) {
  const WalkCase &c = GetParam();
  FilterSetup setup;
  setup.title = u"Filter settings";
  // Both filters share title and class ID, so only the object's identity can tell them apart.
  FakeFilter filter(setup), other(setup);
  {
    // root > parent > (other filter's node, filter's node)
    auto *root = new CPageNode(nullptr, true);
    auto *parent = new CPageNode(nullptr, c.parentShown);
    auto *otherNode = new CPageNode(&other, false);
    auto *node = new CPageNode(&filter, c.nodeShown);
    root->AddChild(static_cast<INodeEx *>(parent));
    parent->AddChild(static_cast<INodeEx *>(otherNode));
    parent->AddChild(static_cast<INodeEx *>(node));
    auto *walk = new CWalkFindImportFilter(static_cast<IImportFilter *>(&filter));
    root->Walk(walk);
    // Read before the walker is released. The double cast yields the INode pointer of the same
    // node for the comparison.
    EXPECT_EQ(walk->Found(), c.found ? static_cast<INode *>(static_cast<INodeEx *>(node)) : nullptr);
    walk->Release();
    // Gives back the test's references to the children. The root is left out because
    // ReleaseNodeChain below deals with it.
    for (CPageNode *n : {parent, otherNode, node}) n->Release();
    INode *head = static_cast<INodeEx *>(root);
    ReleaseNodeChain(head);
  }
  // Checked after the tree is gone: a count above 1 would mean that the walk or a node kept a
  // reference to the filter.
  EXPECT_EQ(filter.refs, 1);
  EXPECT_EQ(other.refs, 1);
}

// The second case has the node itself shown under a hidden parent and still expects a find. Only
// when both are shown is null expected.
INSTANTIATE_TEST_SUITE_P(Trees, FilterNode,
                         ::testing::Values(WalkCase{"HiddenNode", true, false, true},
                                           WalkCase{"HiddenParent", false, true, true},
                                           WalkCase{"ShownInTheSettingsDialogs", true, true, false}),
                         [](const ::testing::TestParamInfo<WalkCase> &info) { return info.param.name; });
// A page site whose settings tree is the given node's.
class TreeSite final : public IPropertyPageSite {
 public:
  // Keeps the pointer without a reference. Null makes a site that has no tree.
  explicit TreeSite(INode *node) : node(node) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    // The node answers and counts the reference itself. With a null node the request falls through
    // to E_NOINTERFACE.
    if (IsEqualGuid(riid, IID_INode) && node) return node->QueryInterface(riid, ppv);
    *ppv = IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_IPropertyPageSite) ? this : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  // Fixed counts, since the site lives on the test's stack.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT OnStatusChange(DWORD) override { return S_OK; }
  HRESULT GetLocaleID(LCID *) override { return E_NOTIMPL; }
  HRESULT GetPageContainer(IUnknown **) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG *) override { return S_FALSE; }

 private:
  INode *node;
};

// Covers the lookup from a page site: a tree with a hidden node, a site without a tree, and no
// site at all.
TEST(FilterSettingsNode, IsLookedUpThroughThePageSitesTree) {
  FilterSetup setup;
  setup.title = u"Filter settings";
  FakeFilter filter(setup);
  {
    auto *root = new CPageNode(nullptr, true);
    auto *node = new CPageNode(&filter, false);
    root->AddChild(static_cast<INodeEx *>(node));
    TreeSite site(static_cast<INodeEx *>(root)), bare(nullptr);
    INode *found = FindHiddenFilterNode(static_cast<IImportFilter *>(&filter), &site);
    EXPECT_EQ(found, static_cast<INode *>(static_cast<INodeEx *>(node)));
    // The result carries its own reference, which has to go before the tree is taken down. The
    // check is needed because a failed EXPECT_EQ does not stop the test.
    if (found) found->Release();
    EXPECT_EQ(FindHiddenFilterNode(static_cast<IImportFilter *>(&filter), &bare), nullptr) << "a site without a tree";
    EXPECT_EQ(FindHiddenFilterNode(static_cast<IImportFilter *>(&filter), nullptr), nullptr);
    EXPECT_EQ(FindFilterSettingsElement(static_cast<IImportFilter *>(&filter), nullptr), nullptr);
    node->Release();
    INode *head = static_cast<INodeEx *>(root);
    ReleaseNodeChain(head);
  }
  // All lookups, including those that found nothing, must leave the filter with only the test's
  // reference.
  EXPECT_EQ(filter.refs, 1);
}
}  // namespace
