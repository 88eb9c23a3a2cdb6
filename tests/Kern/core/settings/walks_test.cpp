// The settings walks over a tree of test pages: objects handed to each page, page elements
// made in an empty settings document, validity, switching unchecked nodes off, loading,
// saving and applying.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <win32/win32.h>
#include "objects/guid.h"
#include "objects/node.h"
#include "objects/unk.h"
#include "settings/settingswalks.h"
#include "settings/settingstext.h"

namespace {

// Asks the library's DllGetClassObject for the document itself, with GUID_NULL as class, so
// neither a class factory nor registration is involved. The module handle is static: loaded on the
// first call and kept for the later ones. The caller owns the returned reference; a missing entry
// point or a failed call gives null, which SetUp checks for.
IQVXmlDocument *NewDocument() {
  static HMODULE module = LoadLibraryW(u"QVXmlDom.dll");
  auto get = reinterpret_cast<PFN_DLLGETCLASSOBJECT>(
      reinterpret_cast<void (*)()>(GetProcAddress(module, "DllGetClassObject")));
  IQVXmlDocument *doc = nullptr;
  if (!get || FAILED(get(GUID_NULL, IID_IQVXmlDocument, reinterpret_cast<void **>(&doc)))) return nullptr;
  return doc;
}

IMalloc *Heap() {
  IMalloc *heap = nullptr;
  CoGetMalloc(MEMCTX_TASK, &heap);
  return heap;
}

// Tells an attribute that is there but empty, which gives an empty string, from one that can't be
// read, which gives "(none)". A null node also gives "(none)", so a failed lookup shows up as a
// plain mismatch. The text comes from the task allocator passed in and goes back to it once
// copied.
std::u16string Attribute(IQVXmlNode *node, const WCHAR *name) {
  WCHAR *text = nullptr;
  ULONG length = 0;
  if (!node || FAILED(node->GetAttribute(name, Heap(), &text, &length)) || !text) return u"(none)";
  std::u16string value(text, length);
  Heap()->Free(text);
  return value;
}

std::u16string Clsid(const GUID &id) {
  // Room for the 38 characters of a braced GUID and its terminator.
  WCHAR text[40];
  GuidToString(id, text, 40);
  return text;
}

// A settings page of the tests: its title and class, whether it is optional and checked,
// valid, dirty, shares its parent's element; what it was handed and asked.
class TestPage : public bUnk,
                 public IPropertyPage,
                 public IPropertyValidate,
                 public IPersist,
                 public IHostDepends,
                 public biNode,
                 public IOptionalElement,
                 public IPageSaveTree {
 public:
  // Only the first field of the class differs between pages: n = 1 gives 0x5E771001 and n = 5
  // gives 0x5E771005, so a lookup by class can't confuse two pages.
  TestPage(std::u16string title, DWORD n) : title(std::move(title)), clsid{0x5E771000 + n, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}} {}
  ~TestPage() override { ReleaseObjects(); }

  // Two interfaces depend on flags: IOptionalElement is answered only while optional is set and
  // IPageSaveTree only while shares is set. A page without them looks to the walks like one that
  // never implemented them. INode and INodeEx get the same pointer, and what isn't listed goes to
  // the base, which then does its own counting.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IPropertyPage)) *ppv = static_cast<IPropertyPage *>(this);
    else if (IsEqualGuid(riid, IID_IPropertyValidate)) *ppv = static_cast<IPropertyValidate *>(this);
    else if (IsEqualGuid(riid, IID_IPersist)) *ppv = static_cast<IPersist *>(this);
    else if (IsEqualGuid(riid, IID_IHostDepends)) *ppv = static_cast<IHostDepends *>(this);
    else if (IsEqualGuid(riid, IID_INode) || IsEqualGuid(riid, IID_INodeEx)) *ppv = static_cast<INodeEx *>(this);
    else if (IsEqualGuid(riid, IID_IOptionalElement) && optional) *ppv = static_cast<IOptionalElement *>(this);
    else if (IsEqualGuid(riid, IID_IPageSaveTree) && shares) *ppv = static_cast<IPageSaveTree *>(this);
    else return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)

  // IPropertyPage
  HRESULT SetPageSite(IPropertyPageSite *s) override {
    // Kept without a reference, as is the host in SetHost; neither may be used after its owner
    // lets go of it.
    site = s;
    return S_OK;
  }
  HRESULT Activate(HWND, LPCRECT, BOOL) override { return E_NOTIMPL; }
  HRESULT Deactivate() override { return E_NOTIMPL; }
  HRESULT GetPageInfo(PROPPAGEINFO *info) override {
    // Failing here leaves a page without a title, which is how a test keeps it from getting an
    // element.
    if (infoFails) return E_FAIL;
    // The extra character is the terminator. The block comes from the task allocator because the
    // receiver of the page information has to free it.
    info->pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc((title.size() + 1) * sizeof(WCHAR)));
    std::copy_n(title.c_str(), title.size() + 1, info->pszTitle);
    return S_OK;
  }
  HRESULT SetObjects(ULONG count, IUnknown **list) override {
    // A second attach replaces the first list instead of adding to it, so Element() and the size
    // checks see only the latest walk. The counter still grows with each call.
    ReleaseObjects();
    for (ULONG i = 0; i < count; ++i) {
      list[i]->AddRef();
      objects.push_back(list[i]);
    }
    ++attached;
    return S_OK;
  }
  HRESULT Show(UINT) override { return E_NOTIMPL; }
  HRESULT Move(LPCRECT) override { return E_NOTIMPL; }
  // S_FALSE is a success code too, so the "no" of this and the similar questions shows only in a
  // comparison with S_OK, not with SUCCEEDED.
  HRESULT IsPageDirty() override { return dirty ? S_OK : S_FALSE; }
  HRESULT Apply() override {
    ++applied;
    return S_OK;
  }
  HRESULT Help(LPCOLESTR) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG *) override { return S_FALSE; }
  // IPropertyValidate
  HRESULT Validate() override { return valid ? S_OK : S_FALSE; }
  HRESULT GetHint(WCHAR **) override { return E_NOTIMPL; }
  HRESULT LoadValues() override {
    ++loaded;
    return S_OK;
  }
  HRESULT SaveValues() override {
    ++saved;
    return S_OK;
  }
  // IPersist
  HRESULT GetClassID(CLSID *id) override {
    *id = clsid;
    // The class is written out even when the call fails; a caller must go by the result and ignore
    // the value.
    return hasClass ? S_OK : E_FAIL;
  }
  // IHostDepends
  HRESULT SetHost(IUnknown *h) override {
    host = h;
    return S_OK;
  }
  HRESULT QueryHostInterface(REFIID, void **) override { return E_NOINTERFACE; }
  // IOptionalElement
  HRESULT GetName(IMalloc *, WCHAR **) override { return E_NOTIMPL; }
  HRESULT GetFileName(IMalloc *, WCHAR **) override { return E_NOTIMPL; }
  HRESULT IsEnabled() override { return enabled ? S_OK : S_FALSE; }
  HRESULT Enable(BOOL on) override {
    enabled = on != 0;
    return S_OK;
  }
  HRESULT IsChecked() override { return checked ? S_OK : S_FALSE; }
  HRESULT Check(BOOL on) override {
    checked = on != 0;
    return S_OK;
  }
  HRESULT IsAvailable() override { return S_OK; }
  HRESULT SetAvailable(BOOL) override { return S_OK; }
  // IPageSaveTree
  BOOL UsesParentElement() override { return shares; }

  void Add(TestPage *child) { AddChild(static_cast<INodeEx *>(child)); }
  // Finds the page's element by asking each object it was handed for the XML node interface, and
  // gives null when none has it. The pointer is borrowed: the reference from the query is dropped
  // at once, so it lasts only while the objects list or the document holds the node.
  IQVXmlNode *Element() const {
    for (IUnknown *object : objects) {
      IQVXmlNode *node = nullptr;
      if (SUCCEEDED(object->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&node))) && node) {
        node->Release();
        return node;
      }
    }
    return nullptr;
  }
  void ReleaseObjects() {
    for (IUnknown *object : objects) object->Release();
    // Emptying the list makes a second call harmless; TearDown calls this and the destructor calls
    // it again.
    objects.clear();
  }

  std::u16string title;
  CLSID clsid;
  // The defaults describe a plain page that takes part in everything. While optional is false,
  // checked and enabled can't be reached through QueryInterface, so changing them alone has no
  // effect on a walk.
  bool hasClass = true, infoFails = false, optional = false, checked = true, enabled = true, valid = true, dirty = false, shares = false;
  IUnknown *host = nullptr;
  IPropertyPageSite *site = nullptr;
  std::vector<IUnknown *> objects;
  int attached = 0, loaded = 0, saved = 0, applied = 0;
};

// A (B shares A's element, C optional and unchecked, D (E)).
class Walks : public ::testing::Test {
 protected:
  // Builds the tree and keeps the pages in the order A to E, so index 0 is A and index 4 is E; the
  // validity cases address pages by these indexes.
  void SetUp() override {
    for (auto [name, n] : {std::pair{u"A", 1}, {u"B", 2}, {u"C", 3}, {u"D", 4}, {u"E", 5}})
      pages.push_back(new TestPage(name, static_cast<DWORD>(n)));
    A()->Add(B());
    A()->Add(C());
    A()->Add(D());
    D()->Add(E());
    B()->shares = true;
    C()->optional = true;
    C()->checked = false;
    document = NewDocument();
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->GetRoot(&root), S_OK);
    host = new bUnk;
  }
  // The pages give up their elements, document and host before those are released. A's own
  // reference goes through RootNode(), which is why the loop over the others starts at 1; starting
  // at 0 would release A twice.
  void TearDown() override {
    for (TestPage *page : pages) page->ReleaseObjects();
    RootNode()->Release();
    for (size_t i = 1; i < pages.size(); ++i) pages[i]->Release();
    root->Release();
    document->Release();
    host->Release();
  }
  TestPage *A() { return pages[0]; }
  TestPage *B() { return pages[1]; }
  TestPage *C() { return pages[2]; }
  TestPage *D() { return pages[3]; }
  TestPage *E() { return pages[4]; }
  INode *RootNode() { return static_cast<INodeEx *>(A()); }
  // Hands objects to the whole tree with a null site. Tests call it twice to see what a second
  // walk finds in the elements the first one left in the document.
  void Attach() {
    auto *walk = new CxApplyObjectsAndXML(document, root, host, nullptr);
    RootNode()->Walk(walk);
    walk->Release();
  }

  std::vector<TestPage *> pages;
  IQVXmlDocument *document = nullptr;
  IQVXmlNode *root = nullptr;
  IUnknown *host = nullptr;
};

TEST_F(Walks, PagesGetNestedElementsWithNameAndClass) {
  Attach();
  IQVXmlNode *a = A()->Element();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(Attribute(a, u"Name"), u"A");
  EXPECT_EQ(Attribute(a, u"clsid"), Clsid(A()->clsid));
  struct Expected {
    TestPage *page;
    IQVXmlNode *parent;
  };
  // B is left out because it has no element of its own. E is looked up below D's element, which
  // shows that elements nest as the pages do.
  for (auto [page, parent] : {Expected{C(), a}, Expected{D(), a}, Expected{E(), D()->Element()}}) {
    IQVXmlNode *element = page->Element();
    ASSERT_NE(element, nullptr) << qv::ToUtf8(page->title);
    EXPECT_EQ(Attribute(element, u"Name"), page->title);
    EXPECT_EQ(Attribute(element, u"clsid"), Clsid(page->clsid));
    IQVXmlNode *found = FindChildElement(parent, nullptr, u"page", u"clsid", Clsid(page->clsid).c_str(), Heap());
    EXPECT_EQ(found, element) << qv::ToUtf8(page->title);
    if (found) found->Release();
  }
  // The page that shares its parent's element got exactly what its parent got.
  EXPECT_EQ(B()->objects, A()->objects);
  EXPECT_EQ(FindDescendantElement(root, u"page", u"Name", u"B", Heap()), nullptr);
  // {host, document, own element}: no site was given.
  ASSERT_EQ(E()->objects.size(), 3u);
  EXPECT_EQ(E()->objects[0], host);
  EXPECT_EQ(E()->host, host);
  IQVXmlNode *e = nullptr;
  // The search starts at the root although E's element lies three levels down, below those of A
  // and D, so it has to descend.
  EXPECT_EQ(FindPageNode(&E()->clsid, root, &e), S_OK);
  EXPECT_EQ(e, E()->Element());
  if (e) e->Release();
}

// The class wins over the title: the second walk finds the same element under the new title, and
// the stored Name stays as first written.
TEST_F(Walks, ARenamedPageFindsItsElementByClass) {
  Attach();
  IQVXmlNode *before = D()->Element();
  D()->title = u"D renamed";
  Attach();
  EXPECT_EQ(D()->Element(), before);
  EXPECT_EQ(Attribute(before, u"Name"), u"D");
}

// With no class stored yet, the title is the fallback. The walk then writes the class into the
// element, so the later change of title no longer matters.
TEST_F(Walks, AnElementFoundByTitleIsClaimedByTheClass) {
  IQVXmlNode *old = nullptr;
  ASSERT_EQ(document->CreateElement(u"page", root, &old), S_OK);
  old->SetAttribute(u"Name", u"A", -1);
  Attach();
  EXPECT_EQ(A()->Element(), old);
  EXPECT_EQ(Attribute(old, u"clsid"), Clsid(A()->clsid));
  A()->title = u"Other";
  Attach();
  EXPECT_EQ(A()->Element(), old);
  old->Release();
}

// Without a class the title is the only key: C's element is made first and D, with the same title,
// finds it. The clsid reads as empty rather than "(none)".
TEST_F(Walks, PagesOfOneTitleWithoutClassShareTheFirstElement) {
  for (TestPage *page : {C(), D()}) {
    page->title = u"Same";
    page->hasClass = false;
  }
  Attach();
  ASSERT_NE(C()->Element(), nullptr);
  EXPECT_EQ(D()->Element(), C()->Element());
  EXPECT_EQ(Attribute(C()->Element(), u"clsid"), u"");
}

TEST_F(Walks, APageWithoutInformationLetsItsChildrenSearchBelowTheElementAbove) {
  D()->infoFails = true;
  Attach();
  EXPECT_EQ(D()->Element(), nullptr);
  EXPECT_EQ(D()->objects.size(), 2u);  // host and document
  IQVXmlNode *e = FindChildElement(A()->Element(), nullptr, u"page", u"Name", u"E", Heap());
  EXPECT_NE(e, nullptr);
  EXPECT_EQ(e, E()->Element());
  if (e) e->Release();
}

// C at index 2 is the only optional page and starts unchecked, so its invalid state doesn't count.
// E at index 4 and B at index 1 do count, B even though it shares an element.
TEST_F(Walks, ValidityIgnoresUncheckedBranches) {
  struct ValidCase {
    const char *name;
    int invalid;  // page index, -1 for none
    int expected;
  };
  const ValidCase cases[] = {
      {"all valid", -1, 1}, {"the unchecked page", 2, 1}, {"a page two levels down", 4, 0}, {"the shared page", 1, 0}};
  for (const ValidCase &c : cases) {
    // Resets the page the previous case made invalid, so each case has at most one.
    for (TestPage *page : pages) page->valid = true;
    if (c.invalid >= 0) pages[static_cast<size_t>(c.invalid)]->valid = false;
    EXPECT_EQ(AreSettingsValid(RootNode()), c.expected) << c.name;
  }
  for (TestPage *page : pages) page->valid = true;
  C()->checked = true;
  C()->valid = false;
  EXPECT_EQ(AreSettingsValid(RootNode()), 0);
  C()->enabled = false;  // checked but disabled: skipped as well
  EXPECT_EQ(AreSettingsValid(RootNode()), 1);
}

TEST_F(Walks, UncheckedNodesAreSwitchedOff) {
  // Four of the five pages stay on, which matches the result; C is the one switched off.
  EXPECT_EQ(DisableUnchecked(RootNode()), 4);
  EXPECT_FALSE(C()->enabled);
  for (TestPage *page : {A(), B(), D(), E()}) EXPECT_TRUE(page->enabled);
}

// Loading and saving reach each page once, while applying needs a page that is both checked and
// dirty: D is both, C only dirty, A neither dirty nor optional.
TEST_F(Walks, LoadSaveAndApply) {
  D()->dirty = true;
  C()->dirty = true;
  EXPECT_EQ(LoadSettings(RootNode()), S_OK);
  EXPECT_EQ(SaveSettings(RootNode()), S_OK);
  EXPECT_EQ(ApplyPageSettings(RootNode()), S_OK);
  for (TestPage *page : pages) {
    EXPECT_EQ(page->loaded, 1) << qv::ToUtf8(page->title);
    EXPECT_EQ(page->saved, 1) << qv::ToUtf8(page->title);  // unchecked pages are stored too
  }
  EXPECT_EQ(D()->applied, 1);
  EXPECT_EQ(C()->applied, 0);  // dirty but unchecked
  EXPECT_EQ(A()->applied, 0);  // checked but not dirty
  EXPECT_EQ(SavePluginSettings(RootNode()), S_OK);
  for (TestPage *page : pages) EXPECT_EQ(page->saved, 1);  // none is a plug-in
}

TEST_F(Walks, ARootThatIsNoneDoesNothing) {
  // The 1 is S_FALSE, still a success code, so a caller that tests with SUCCEEDED won't notice
  // that nothing was done.
  EXPECT_EQ(LoadSettings(nullptr), 1);
  EXPECT_EQ(SaveSettings(nullptr), 1);
  EXPECT_EQ(SavePluginSettings(nullptr), 1);
  EXPECT_EQ(ApplyPageSettings(nullptr), 1);
  EXPECT_EQ(AreSettingsValid(nullptr), 0);
  EXPECT_EQ(DisableUnchecked(nullptr), 0);
  IQVXmlNode *out = nullptr;
  EXPECT_EQ(FindPageNode(&A()->clsid, nullptr, &out), E_POINTER);
  // Nothing was attached in this test, so the root holds no page elements and a valid search ends
  // in E_NOINTERFACE, unlike the E_POINTER for a null parent.
  EXPECT_EQ(FindPageNode(&A()->clsid, root, &out), E_NOINTERFACE);
  EXPECT_EQ(MatchPageNode(nullptr, u"A", u"", &out), E_POINTER);
}

// The root alone isn't enough to make elements. With document and site both null, the host is the
// only object left to hand over.
TEST_F(Walks, WithoutADocumentNoElementIsMade) {
  auto *walk = new CxApplyObjectsAndXML(nullptr, root, host, nullptr);
  RootNode()->Walk(walk);
  walk->Release();
  for (TestPage *page : pages) EXPECT_EQ(page->Element(), nullptr) << qv::ToUtf8(page->title);
  EXPECT_EQ(A()->objects.size(), 1u);  // the host alone
}

// The list limits who is handed objects, not which pages are walked: E isn't listed and stays
// unattached, yet its element is in the document afterwards.
TEST_F(Walks, TheListFormAttachesOnlyListedPages) {
  IPropertyPage *listed[] = {static_cast<IPropertyPage *>(D())};
  auto *walk = new CxApplyObjectsAndXMLArray(document, root, host, nullptr, listed, 1);
  RootNode()->Walk(walk);
  walk->Release();
  EXPECT_EQ(D()->attached, 1);
  EXPECT_EQ(A()->attached, 0);
  EXPECT_EQ(E()->attached, 0);
  IQVXmlNode *e = FindDescendantElement(root, u"page", u"Name", u"E", Heap());
  EXPECT_NE(e, nullptr);  // made all the same
  if (e) e->Release();
}

}  // namespace
