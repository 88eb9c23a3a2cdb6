// The core's settings-page base: the interfaces it answers, the values kept below a
// settings store, the node of a page that stands alone, its page record and its keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <win32/win32.h>
#include <win32/wstring.h>
#include "objects/guid.h"
#include "objects/unk.h"
#include "project/pageplugins.h"
#include "support/testdoc.h"
#include "windows/xmlfind.h"

namespace {

// {6B3E2B1C-3D0A-4E55-9C41-7A2F0E5D8B11}
const CLSID kStorePageClass = {0x6B3E2B1C, 0x3D0A, 0x4E55, {0x9C, 0x41, 0x7A, 0x2F, 0x0E, 0x5D, 0x8B, 0x11}};
// {0D2C6E7A-91B4-4F0C-8E3D-55A1C2B7E940}
const CLSID kOtherPageClass = {0x0D2C6E7A, 0x91B4, 0x4F0C, {0x8E, 0x3D, 0x55, 0xA1, 0xC2, 0xB7, 0xE9, 0x40}};

// A child dialog of 120 x 60 units without controls.
struct PageTemplate {
  DLGTEMPLATE header;
  // A dialog template in memory goes on after its header with the menu, the window class and the
  // title. A zero word in each place means no menu, the standard dialog class and an empty title.
  WORD menu, windowClass, title;
};
// After the style come the extended style, the number of controls, the position and then the size.
// The zero control count means that no item records follow the title.
const PageTemplate kTemplate = {{WS_CHILD | DS_CONTROL, 0, 0, 0, 0, 120, 60}, 0, 0, 0};

// A page with one value "level" and a key its dialog takes (F5 unless told otherwise).
class StorePage : public bUnk, public biPagePlugins {
 public:
  explicit StorePage(const CLSID &classId = kStorePageClass) : classId(classId) {}
  QV_UNK_FORWARD(bUnk)
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    // The page has several interface bases, so one must be picked to stand for the object.
    // Answering IUnknown here with the IPropertyPage pointer gives a single identity to compare;
    // the rest is left to the base.
    if (ppv && IsEqualGuid(riid, IID_IUnknown)) {
      *ppv = static_cast<IPropertyPage *>(this);
      AddRef();
      return S_OK;
    }
    return biPagePlugins::QueryInterface(riid, ppv);
  }
  // This identifier is what SaveStore writes as the clsid of the page's element and what LoadStore
  // looks for, so two classes keep their values apart below the same node.
  HRESULT GetClassID(CLSID *clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = classId;
    return S_OK;
  }
  bool Create(HWND parent) override {
    DWORD size = 0;
    const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
    return CreatePageWindow(dialogTemplate, size, parent);
  }
  // The size covers the whole PageTemplate, including the three words behind the header, and not
  // just the DLGTEMPLATE that the pointer's type names.
  const DLGTEMPLATE *GetTemplate(DWORD *size) override {
    *size = sizeof kTemplate;
    return &kTemplate.header;
  }
  // Returns the length actually copied. The capacity includes the terminator: 10 gives "Store" and
  // 5, while 3 gives "St" and 2.
  int GetTitle(WCHAR *buffer, int capacity, DWORD *) override { return lstrlenW(lstrcpynW(buffer, u"Store", capacity)); }
  int GetHelpFile(WCHAR *, int) override { return 0; }
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *element) override { ReadInt(element, u"level", &level); }
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override {
    WriteInt(document, element, u"level", level);
  }
  // Filling and reading only count, so a test can tell when the base moves values to and from the
  // dialog.
  void FillControls(HWND) override { ++filled; }
  void ReadControls(HWND) override { ++read; }
  // A non-zero answer means that the dialog used up the key. Only key-down messages count, so
  // releasing the same key is not taken.
  int PreTranslateMessage(MSG *msg) override { return msg->message == WM_KEYDOWN && msg->wParam == dialogKey; }

  LONG level = 0;
  int filled = 0, read = 0;
  WPARAM dialogKey = VK_F5;

 private:
  CLSID classId;
};

// ---- the interfaces, each answered by the page itself ----

struct InterfaceCase {
  const char *name;
  const IID *iid;
  HRESULT answer;
};

class PagePluginsInterfaces : public ::testing::TestWithParam<InterfaceCase> {};

TEST_P(PagePluginsInterfaces, AnswerAsTheSameObject) {
  const InterfaceCase &c = GetParam();
  StorePage *page = new StorePage;
  IUnknown *self = nullptr;
  ASSERT_EQ(UnkOf(page)->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&self)), S_OK);
  // The reference is given back at once and self stays in use as a borrowed pointer. The reference
  // from creation keeps the page alive until the last line.
  self->Release();
  // The odd non-null value makes it visible that a refused query sets the pointer to null.
  void *answered = reinterpret_cast<void *>(1);
  EXPECT_EQ(self->QueryInterface(*c.iid, &answered), c.answer);
  if (c.answer == S_OK) {
    ASSERT_NE(answered, nullptr);
    IUnknown *unknown = nullptr;
    // Every COM interface starts with the functions of IUnknown, so an answer of any type can be
    // used through this cast.
    IUnknown *given = static_cast<IUnknown *>(answered);
    ASSERT_EQ(given->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unknown)), S_OK);
    // COM asks that IUnknown, reached through any interface of an object, is always the same
    // pointer. That is how callers tell whether two interfaces belong to one object.
    EXPECT_EQ(unknown, self);
    unknown->Release();
    given->Release();
  } else {
    EXPECT_EQ(answered, nullptr);
  }
  // This gives up the reference from creation. A result of 0 shows that every reference handed out
  // above was returned.
  EXPECT_EQ(self->Release(), 0u);
}

// {5A0C1E6B-8D5E-4C2F-A3B7-000000000001}: nothing answers it.
const IID kUnknownInterface = {0x5A0C1E6B, 0x8D5E, 0x4C2F, {0xA3, 0xB7, 0, 0, 0, 0, 0, 1}};

INSTANTIATE_TEST_SUITE_P(
    Page, PagePluginsInterfaces,
    ::testing::Values(InterfaceCase{"PropertyPage", &IID_IPropertyPage, S_OK},
                      InterfaceCase{"PropertyValidate", &IID_IPropertyValidate, S_OK},
                      InterfaceCase{"PropertyValidateStore", &IID_IPropertyValidateStore, S_OK},
                      InterfaceCase{"Node", &IID_INode, S_OK},
                      InterfaceCase{"ExtractIcon", &IID_IExtractIconW, S_OK},
                      InterfaceCase{"Persist", &IID_IPersist, S_OK},
                      InterfaceCase{"HostDepends", &IID_IHostDepends, S_OK},
                      InterfaceCase{"Window", &IID_IWindow, S_OK},
                      InterfaceCase{"DropTarget", &IID_IDropTarget, S_OK},
                      InterfaceCase{"NodeEx", &IID_INodeEx, E_NOINTERFACE},
                      InterfaceCase{"Unknown", &kUnknownInterface, E_NOINTERFACE}),
    [](const ::testing::TestParamInfo<InterfaceCase> &info) { return std::string(info.param.name); });

// ---- the values below a settings store ----

class PagePluginsStore : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(doc.loaded, S_OK);
    // The path takes three array entries for each of its two levels, settings and then plugins,
    // which makes the 6 passed below.
    const WCHAR *path[] = {u"settings", nullptr, nullptr, u"plugins", nullptr, nullptr};
    ASSERT_EQ(XmlFindNode(doc.doc, doc.root, path, 6, &plugins, FALSE), S_OK);
  }
  void TearDown() override {
    // The found node came with a reference. It is released here, before the document member is
    // destroyed along with the fixture.
    if (plugins) plugins->Release();
  }
  // The search goes on one character after each hit, so overlapping hits count as well: "aa" is
  // found twice in "aaa".
  size_t Count(const std::string &text, const std::string &part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

  qvtest::Doc doc{"<settings><plugins/></settings>"};
  IQVXmlNode *plugins = nullptr;
};

TEST_F(PagePluginsStore, SaveMakesThePageElementOnceAndLoadReadsItBack) {
  StorePage *saver = new StorePage;
  saver->level = 7;
  EXPECT_EQ(saver->SaveStore(doc.doc, plugins, 0), S_OK);
  // The second save uses another value, so the checks below can tell an updated element from an
  // added one: the class must appear once, with 9 as its value.
  saver->level = 9;
  EXPECT_EQ(saver->SaveStore(doc.doc, plugins, 0), S_OK);
  // A GUID in braces takes 38 characters and a terminator, so 40 is enough.
  WCHAR classText[40];
  GuidToString(kStorePageClass, classText, 40);
  std::string saved = doc.Save();
  EXPECT_EQ(Count(saved, "clsid=\"" + qv::ToUtf8(classText) + "\""), 1u) << saved;
  EXPECT_NE(saved.find(">9<"), std::string::npos) << saved;
  UnkOf(saver)->Release();

  StorePage *loader = new StorePage;
  // The page is marked changed first; otherwise the clean state after the load would prove
  // nothing.
  loader->SetDirty(true);
  EXPECT_EQ(loader->LoadStore(doc.doc, plugins, 0), S_OK);
  EXPECT_EQ(loader->level, 9);
  // Loaded values are clean and count as loaded: the page's own save writes them.
  EXPECT_EQ(loader->IsPageDirty(), S_FALSE);
  EXPECT_TRUE(loader->PageFlags() & PPF_LOADED);
  UnkOf(loader)->Release();
}

TEST_F(PagePluginsStore, LoadOfAnotherPageFindsNothingAndMakesNothing) {
  StorePage *saver = new StorePage;
  saver->level = 3;
  ASSERT_EQ(saver->SaveStore(doc.doc, plugins, 0), S_OK);
  UnkOf(saver)->Release();
  std::string before = doc.Save();

  // The store holds an element, but under the other class. The load must fail, leave the level at
  // 5 and not add an element of its own, which the comparison of the whole document's text shows.
  StorePage *other = new StorePage(kOtherPageClass);
  other->level = 5;
  EXPECT_EQ(other->LoadStore(doc.doc, plugins, 0), E_FAIL);
  EXPECT_EQ(other->level, 5);
  EXPECT_EQ(doc.Save(), before);
  UnkOf(other)->Release();
}

TEST_F(PagePluginsStore, RefusesFlagsAndAMissingNode) {
  StorePage *page = new StorePage;
  // Any flag other than 0 is refused as a bad argument, while a missing document or node is a
  // plain failure. Neither may leave an element behind, which the last check looks for.
  EXPECT_EQ(page->SaveStore(doc.doc, plugins, 1), E_INVALIDARG);
  EXPECT_EQ(page->LoadStore(doc.doc, plugins, 2), E_INVALIDARG);
  EXPECT_EQ(page->SaveStore(doc.doc, nullptr, 0), E_FAIL);
  EXPECT_EQ(page->SaveStore(nullptr, plugins, 0), E_FAIL);
  EXPECT_EQ(page->LoadStore(doc.doc, nullptr, 0), E_FAIL);
  EXPECT_EQ(doc.Save().find("page"), std::string::npos);
  UnkOf(page)->Release();
}

TEST_F(PagePluginsStore, ReadsTheControlsBeforeSavingAndFillsThemAfterLoading) {
  HWND top = CreateWindowExW(0, u"Static", u"host", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr, nullptr,
                             nullptr);
  ASSERT_NE(top, nullptr);
  StorePage *page = new StorePage;
  ASSERT_TRUE(page->Create(top));
  // The counts are taken after the window is made, because creation may already fill the controls.
  // The checks then look only at the one step that each call adds.
  int filled = page->filled, read = page->read;
  EXPECT_EQ(page->SaveStore(doc.doc, plugins, 0), S_OK);
  EXPECT_EQ(page->read, read + 1);
  EXPECT_EQ(page->LoadStore(doc.doc, plugins, 0), S_OK);
  EXPECT_EQ(page->filled, filled + 1);
  DestroyWindow(page->GetHwnd());
  UnkOf(page)->Release();
  DestroyWindow(top);
}

// ---- the node of a page that stands alone ----

class CountingWalk : public bUnk, public INodeWalk {
 public:
  // The answer given here is returned from each Enter, so one class serves both the normal walk
  // and the pruned one.
  explicit CountingWalk(HRESULT enterAnswer) : enterAnswer(enterAnswer) {}
  QV_UNK_FORWARD(bUnk)
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_INodeWalk)) return E_NOINTERFACE;
    *ppv = static_cast<INodeWalk *>(this);
    AddRef();
    return S_OK;
  }
  HRESULT Enter(INode *node) override {
    // The nodes are kept as plain pointers without a reference. They serve for comparison only and
    // must not be used after the page has gone.
    entered.push_back(node);
    return enterAnswer;
  }
  HRESULT Leave(INode *node) override {
    left.push_back(node);
    return S_OK;
  }
  HRESULT enterAnswer;
  std::vector<INode *> entered, left;
};

TEST(PagePluginsNode, StandsAloneAsItsOwnRoot) {
  StorePage *page = new StorePage;
  INode *node = nullptr;
  ASSERT_EQ(UnkOf(page)->QueryInterface(IID_INode, reinterpret_cast<void **>(&node)), S_OK);

  INode *root = nullptr;
  EXPECT_EQ(node->GetRoot(&root), S_OK);
  // A page without a tree is its own root, and the root comes with a reference that must be
  // released like any other.
  EXPECT_EQ(root, node);
  if (root) root->Release();
  using Getter = HRESULT (INode::*)(INode **);
  // The four getters share one signature, so one loop can check them. Each starts with a non-null
  // pointer, which must be null after the failure.
  for (Getter get : {&INode::GetParent, &INode::GetNext, &INode::GetPrevious, &INode::GetFirstChild}) {
    INode *other = node;
    EXPECT_EQ((node->*get)(&other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ((node->*get)(nullptr), E_POINTER);
  }
  // The tree cannot be changed through the page.
  INode *removed = node;
  EXPECT_EQ(node->RemoveNext(&removed), E_NOTIMPL);
  EXPECT_EQ(removed, nullptr);
  EXPECT_EQ(node->RemoveChildren(&removed), E_NOTIMPL);
  EXPECT_EQ(node->AddChild(node), E_NOTIMPL);
  EXPECT_EQ(node->AddNext(node), E_NOTIMPL);
  // The null check comes before the refusal: a null child gives E_POINTER, a real one E_NOTIMPL.
  EXPECT_EQ(node->AddChild(nullptr), E_POINTER);

  // A walk enters the page alone and leaves it unless the walker prunes it.
  CountingWalk *walk = new CountingWalk(S_OK);
  EXPECT_EQ(node->Walk(walk), S_OK);
  EXPECT_EQ(walk->entered, std::vector<INode *>{node});
  EXPECT_EQ(walk->left, std::vector<INode *>{node});
  walk->Release();
  CountingWalk *pruning = new CountingWalk(S_FALSE);
  // S_FALSE from Enter prunes the node: Leave is not called for it, yet the walk as a whole still
  // succeeds.
  EXPECT_EQ(node->Walk(pruning), S_OK);
  EXPECT_EQ(pruning->entered.size(), 1u);
  EXPECT_TRUE(pruning->left.empty());
  pruning->Release();
  EXPECT_EQ(node->Walk(nullptr), E_POINTER);

  // The reference from the query goes first, then the one from creation, which must bring the
  // count to 0.
  node->Release();
  EXPECT_EQ(UnkOf(page)->Release(), 0u);
}

// ---- the page record and the keys ----

TEST(PagePluginsInfo, RefusesARecordBelow48Bytes) {
  StorePage *page = new StorePage;
  PROPPAGEINFO info{};
  // The caller states the record's size in cb. 48 bytes is the full PROPPAGEINFO with 64-bit
  // pointers, so one byte less must be refused before anything is written; the title is still null
  // afterwards.
  info.cb = 47;
  EXPECT_EQ(page->GetPageInfo(&info), E_INVALIDARG);
  EXPECT_EQ(info.pszTitle, nullptr);
  info.cb = 48;
  ASSERT_EQ(page->GetPageInfo(&info), S_OK);
  EXPECT_EQ(std::u16string(info.pszTitle), u"Store");
  // The strings in a filled record belong to the caller, who has to free them.
  FreePropPageInfo(&info);
  EXPECT_EQ(page->GetPageInfo(nullptr), E_POINTER);
  UnkOf(page)->Release();
}

struct KeyCase {
  const char *name;
  UINT message;
  WPARAM key;
  HRESULT answer;
};

class PagePluginsKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(PagePluginsKeys, AnswerOkOnlyWhenTheDialogTookTheKey) {
  const KeyCase &c = GetParam();
  HWND top = CreateWindowExW(0, u"Static", u"host", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr, nullptr,
                             nullptr);
  ASSERT_NE(top, nullptr);
  StorePage *page = new StorePage;
  // The dialog would take Return and Escape too: they stay with the frame even so.
  page->dialogKey = c.key == VK_RETURN || c.key == VK_ESCAPE ? c.key : VK_F5;
  ASSERT_TRUE(page->Create(top));
  MSG msg{};
  msg.hwnd = page->GetHwnd();
  msg.message = c.message;
  msg.wParam = c.key;
  // S_OK tells the frame that the key is used up; S_FALSE leaves it to the frame.
  EXPECT_EQ(page->TranslateAccelerator(&msg), c.answer);
  DestroyWindow(page->GetHwnd());
  UnkOf(page)->Release();
  DestroyWindow(top);
}

INSTANTIATE_TEST_SUITE_P(Page, PagePluginsKeys,
                         ::testing::Values(KeyCase{"DialogKey", WM_KEYDOWN, VK_F5, S_OK},
                                           KeyCase{"OtherKey", WM_KEYDOWN, 'A', S_FALSE},
                                           KeyCase{"KeyUp", WM_KEYUP, VK_F5, S_FALSE},
                                           KeyCase{"ReturnStaysWithTheFrame", WM_KEYDOWN, VK_RETURN, S_FALSE},
                                           KeyCase{"EscapeStaysWithTheFrame", WM_KEYDOWN, VK_ESCAPE, S_FALSE}),
                         [](const ::testing::TestParamInfo<KeyCase> &info) { return std::string(info.param.name); });

// F5 is the key this page would take, so the refusal comes from the missing window and not from
// the key.
TEST(PagePluginsKeysWithoutWindow, AnswerFalse) {
  StorePage *page = new StorePage;
  MSG msg{};
  msg.message = WM_KEYDOWN;
  msg.wParam = VK_F5;
  EXPECT_EQ(page->TranslateAccelerator(&msg), S_FALSE);
  EXPECT_EQ(page->TranslateAccelerator(nullptr), E_POINTER);
  UnkOf(page)->Release();
}

// A page site that offers one host service (the settings dialog's), counted by the test.
class ServiceSite final : public bUnk, public IPropertyPageSite, public IHostDepends {
 public:
  // The service is borrowed without a reference, so it has to outlive the site. A reference is
  // added only when the service is handed out.
  explicit ServiceSite(IUnknown *service) : service(service) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Only the two interfaces named here reach the AddRef below; the last branch returns at once,
    // since the base does its own counting. With offersServices off, the site looks like one that
    // has no host services at all.
    if (IsEqualGuid(riid, IID_IPropertyPageSite)) *ppv = static_cast<IPropertyPageSite *>(this);
    else if (IsEqualGuid(riid, IID_IHostDepends) && offersServices) *ppv = static_cast<IHostDepends *>(this);
    else return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT OnStatusChange(DWORD) override { return S_OK; }
  HRESULT GetLocaleID(LCID *) override { return E_NOTIMPL; }
  HRESULT GetPageContainer(IUnknown **) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG *) override { return S_FALSE; }
  HRESULT SetHost(IUnknown *) override { return E_NOTIMPL; }
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override {
    *ppv = nullptr;
    // One service is known, under IID_IPersist. Other requests fail with the pointer already
    // cleared.
    if (!IsEqualGuid(riid, IID_IPersist)) return E_NOINTERFACE;
    service->AddRef();
    *ppv = service;
    return S_OK;
  }
  IUnknown *service;
  bool offersServices = true;
};

TEST(PagePluginsBase, HostServicesComeFromThePageSite) {
  auto *page = new StorePage;
  auto *service = new StorePage(kOtherPageClass);
  // The pointer goes through IPropertyPage because the page has several bases that lead to
  // IUnknown. The same pointer is compared with the answer later.
  IUnknown *serviceObject = static_cast<IPropertyPage *>(service);
  auto *site = new ServiceSite(serviceObject);
  void *out = reinterpret_cast<void *>(1);
  EXPECT_EQ(page->QueryHostService(IID_IPersist, nullptr), E_POINTER);
  EXPECT_EQ(page->QueryHostService(IID_IPersist, &out), E_NOINTERFACE);  // no page site
  EXPECT_EQ(out, nullptr);
  ASSERT_EQ(page->SetPageSite(site), S_OK);
  ASSERT_EQ(page->QueryHostService(IID_IPersist, &out), S_OK);
  EXPECT_EQ(out, static_cast<void *>(serviceObject));
  // Returns the reference that the site added when it handed out the service.
  static_cast<IUnknown *>(out)->Release();
  out = reinterpret_cast<void *>(1);
  EXPECT_EQ(page->QueryHostService(IID_IDispatch, &out), E_NOINTERFACE);  // a service the dialog lacks
  EXPECT_EQ(out, nullptr);
  // The site is already set when this changes, so the failure that follows shows that the page
  // asks its site again for each request and does not keep an earlier answer.
  site->offersServices = false;
  EXPECT_EQ(page->QueryHostService(IID_IPersist, &out), E_NOINTERFACE);  // a site without host services
  // The page lets go of the site before the test gives up its own reference, and the site goes
  // before the service it borrows.
  page->SetPageSite(nullptr);
  site->Release();
  service->Release();
  page->Release();
}

}  // namespace
