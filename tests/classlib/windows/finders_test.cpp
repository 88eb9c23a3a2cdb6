// Finding nodes: page nodes of a settings tree by position, title and class identifier;
// elements of a settings document by path and by class identifier; menu translation.
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <win32/win32.h>

#include "objects/node.h"
#include "support/testdoc.h"
#include "windows/menuwalk.h"
#include "windows/nodefind.h"
#include "windows/xmlfind.h"

namespace {

// A node of a settings tree that may be a page (title) and may have a class identifier.
class CPageNode : public bUnk, public biNode, public IPropertyPage, public IPersist {
 public:
  // Neither the title text nor a default for it is copied or supplied: the pointer must outlive
  // the node. A null title means the node is no page and a zero idTail means it has no identifier;
  // QueryInterface reads both to decide what to offer.
  CPageNode(const char16_t *title, DWORD idTail) : title(title), idTail(idTail) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    // Both node interfaces are answered with the INodeEx pointer, which is also the one the tests
    // compare a found node with.
    if (IsEqualGuid(riid, IID_INode) || IsEqualGuid(riid, IID_INodeEx)) {
      *ppv = static_cast<INodeEx *>(this);
    } else if (title && IsEqualGuid(riid, IID_IPropertyPage)) {
      *ppv = static_cast<IPropertyPage *>(this);
    } else if (idTail && IsEqualGuid(riid, IID_IPersist)) {
      *ppv = static_cast<IPersist *>(this);
    } else {
      // This returns before the AddRef below, so the base's answer is passed on with no second
      // reference from here.
      return bUnk::QueryInterface(riid, ppv);
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }
  HRESULT GetClassID(CLSID *clsid) override {
    *clsid = Id(idTail);
    return S_OK;
  }
  HRESULT GetPageInfo(PROPPAGEINFO *info) override {
    if (!info || info->cb < sizeof *info) return E_INVALIDARG;
    // The size counts the terminator and is in bytes: "Terms" gives (5 + 1) * 2 = 12. A null title
    // would fail here, but QueryInterface hands out IPropertyPage just for nodes that have one.
    size_t bytes = (std::char_traits<char16_t>::length(title) + 1) * sizeof(WCHAR);
    // The title is task memory, so the caller of GetPageInfo has to free it with CoTaskMemFree.
    // The other fields of the structure are left as they came.
    info->pszTitle = static_cast<WCHAR *>(CoTaskMemAlloc(bytes));
    std::memcpy(info->pszTitle, title, bytes);
    return S_OK;
  }
  HRESULT SetPageSite(IPropertyPageSite *) override { return E_NOTIMPL; }
  HRESULT Activate(HWND, LPCRECT, BOOL) override { return E_NOTIMPL; }
  HRESULT Deactivate() override { return E_NOTIMPL; }
  HRESULT SetObjects(ULONG, IUnknown **) override { return E_NOTIMPL; }
  HRESULT Show(UINT) override { return E_NOTIMPL; }
  HRESULT Move(LPCRECT) override { return E_NOTIMPL; }
  HRESULT IsPageDirty() override { return S_FALSE; }
  HRESULT Apply() override { return E_NOTIMPL; }
  HRESULT Help(LPCOLESTR) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG *) override { return S_FALSE; }

  // The tail is added to the first field, so 3 gives 0x5A5A0003. Id(0) is a valid identifier that
  // no node of the tree reports, because a zero idTail hides IPersist.
  static GUID Id(DWORD tail) { return GUID{0x5A5A0000 + tail, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}}; }

  const char16_t *title;
  DWORD idTail;
};

// root(no page) -> [General(1) -> [Terms(2), Numbers(3)], Options(4), Options(5), Plain(no id)]
class PageTree : public ::testing::Test {
 protected:
  // The order of the calls fixes the walk positions the cases rely on, parents before their
  // children: root 0, General 1, Terms 2, Numbers 3, the two Options 4 and 5, Plain 6.
  void SetUp() override {
    root = Add(nullptr, nullptr, 0);
    general = Add(root, u"General", 1);
    Add(general, u"Terms", 2);
    Add(general, u"Numbers", 3);
    Add(root, u"Options", 4);
    secondOptions = Add(root, u"Options", 5);
    Add(root, u"Plain", 0);
  }
  // Only the root is released, since Add has already given up the references to the other nodes
  // and the tree holds them.
  void TearDown() override { root->Release(); }
  // With a parent, the creator's reference is dropped once AddChild has taken the node, so the
  // pointer returned is borrowed from the tree. Without a parent the caller owns it, which is the
  // root's case.
  CPageNode *Add(CPageNode *parent, const char16_t *title, DWORD tail) {
    CPageNode *node = new CPageNode(title, tail);
    if (parent) {
      parent->AddChild(static_cast<INodeEx *>(node));
      node->Release();
    }
    return node;
  }
  CPageNode *root = nullptr, *general = nullptr, *secondOptions = nullptr;
};

// Reads the reference count by taking a reference and giving it back: Release returns what is
// left, which is the count from before the call.
ULONG Count(IUnknown *unknown) {
  unknown->AddRef();
  return unknown->Release();
}

// Every row runs one search from the root and compares the flags, which carry the request in and
// the answer out. A failed search must leave them 0 and give no node.
TEST_F(PageTree, FindsByPositionTitleAndClassIdentifier) {
  const struct {
    const char *name;
    // The mode says what to search by and wanted goes into flags as the request; position, title
    // and idTail supply the key.
    DWORD mode, wanted, position;
    const char16_t *title;
    DWORD idTail;
    HRESULT hr;
    // foundFlags decides which results are compared. The class identifier row gets no identifier
    // back, so its foundTail of 0 is not looked at.
    DWORD foundFlags, foundPosition, foundTail;
  } cases[] = {
      {"position 0 is the start node", 1, 3, 0, nullptr, 0, S_OK, 3, 0, 0},
      {"position 3 in walk order", 1, 11, 3, nullptr, 0, S_OK, 11, 3, 3},
      {"position past the end", 1, 3, 9, nullptr, 0, E_FAIL, 0, 0, 0},
      {"only the identifier of a node without one", 1, 8, 6, nullptr, 0, E_FAIL, 0, 0, 0},
      {"title inside a subtree", 4, 11, 0, u"Numbers", 0, S_OK, 11, 3, 3},
      {"a shared title gives the second sibling", 4, 11, 0, u"Options", 0, S_OK, 11, 5, 5},
      {"title compared exactly", 4, 3, 0, u"options", 0, E_FAIL, 0, 0, 0},
      {"class identifier", 8, 3, 0, nullptr, 2, S_OK, 3, 2, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh, zeroed structure for each row keeps the flags and node written by one search out of
    // the next.
    NODE_SEARCH search{};
    search.mode = c.mode;
    search.flags = c.wanted;
    search.position = c.position;
    search.title = c.title;
    // Rows that do not search by class put Id(0) here, which no node reports, so an identifier
    // checked below must have been written by the search.
    search.clsid = CPageNode::Id(c.idTail);
    EXPECT_EQ(FindNodeByName(static_cast<INodeEx *>(root), &search), c.hr);
    EXPECT_EQ(search.flags, c.foundFlags);
    if (c.foundFlags & NODE_SEARCH_POSITION) {
      EXPECT_EQ(search.position, c.foundPosition);
    }
    if (c.foundFlags & NODE_SEARCH_CLSID) {
      EXPECT_TRUE(IsEqualGuid(search.clsid, CPageNode::Id(c.foundTail)));
    }
    if (c.foundFlags & NODE_SEARCH_NODE) {
      ASSERT_NE(search.node, nullptr);
      // The start node must come back as itself. The class has several IUnknown bases at different
      // addresses, so the cast goes through INodeEx, the pointer QueryInterface gives out.
      if (c.mode == NODE_SEARCH_POSITION && c.position == 0) {
        EXPECT_EQ(search.node, static_cast<IUnknown *>(static_cast<INodeEx *>(root)));
      }
      // The search hands over a reference with the node; keeping it would leave the node alive
      // after TearDown releases the root.
      search.node->Release();
    } else {
      EXPECT_EQ(search.node, nullptr);
    }
  }
}

TEST_F(PageTree, LeavesOneReferenceOnTheNodeFound) {
  // Counting through IPersist works because AddRef and Release forward to the one count in bUnk,
  // whichever interface is used.
  ULONG before = Count(static_cast<IPersist *>(secondOptions));
  NODE_SEARCH search{};
  search.mode = NODE_SEARCH_TITLE;
  search.flags = NODE_SEARCH_NODE;
  search.title = u"Options";
  ASSERT_EQ(FindNodeByName(static_cast<INodeEx *>(root), &search), S_OK);
  // Two siblings share the title "Options"; the one added last, at position 5, is expected.
  EXPECT_EQ(search.node, static_cast<IUnknown *>(static_cast<INodeEx *>(secondOptions)));
  EXPECT_EQ(Count(static_cast<IPersist *>(secondOptions)), before + 1);
  search.node->Release();
  EXPECT_EQ(FindNodeByName(nullptr, &search), E_POINTER);
}

// ---- elements by path -----------------------------------------------------------

const char kSettings[] =
    "<settings><config><Common><page Name=\"a\"><val Name=\"x\">1</val></page>"
    "<page Name=\"b\"><deep><page Name=\"b\"/></deep></page></Common></config>"
    "<plugins><plugin clsid=\"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}\"/>"
    "<group><plugin clsid=\"{11111111-2222-3333-4444-555555555555}\"/></group></plugins></settings>";

std::string Attribute(IQVXmlNode *node, const WCHAR *name) {
  iMallocHeap *heap = new iMallocHeap;
  WCHAR *value = nullptr;
  ULONG length = 0;
  std::string out = "<none>";
  if (SUCCEEDED(node->GetAttribute(name, heap, &value, &length)) && value) out = qv::ToUtf8(value);
  // The value came from this heap, so it is freed there before the heap itself is released.
  if (value) heap->Free(value);
  heap->Release();
  return out;
}

std::string Name(IQVXmlNode *node) {
  WCHAR name[256];
  ULONG size = 256;
  return SUCCEEDED(node->GetName(name, &size)) ? qv::ToUtf8(name) : "<none>";
}

// A path is a flat array of triples: element name, attribute name, attribute value, one triple for
// each level down. The count passed is the number of strings, so the three levels config, Common,
// page make 9.
TEST(XmlFindNode, MatchesOneLevelPerTriple) {
  qvtest::Doc d(kSettings);
  ASSERT_EQ(d.loaded, S_OK);
  IQVXmlNode *settings = nullptr;
  // With a null start node the search begins at the document, so the first triple names the root
  // element itself.
  const WCHAR *top[] = {u"settings", nullptr, nullptr};
  ASSERT_EQ(XmlFindNode(d.doc, nullptr, top, 3, &settings, FALSE), S_OK);
  const struct {
    const char *name;
    std::vector<const WCHAR *> path;
    HRESULT hr;
    const char *attribute;  // "Name" of the element found
  } cases[] = {
      {"a path picks by attribute", {u"config", 0, 0, u"Common", 0, 0, u"page", u"Name", u"b"}, S_OK, "b"},
      {"without attribute the first", {u"config", 0, 0, u"Common", 0, 0, u"page", 0, 0}, S_OK, "a"},
      {"name only, value null", {u"config", 0, 0, u"Common", 0, 0, u"page", u"Name", 0}, S_OK, "a"},
      {"wrong case of a value", {u"config", 0, 0, u"Common", 0, 0, u"page", u"Name", u"B"}, E_NOINTERFACE, ""},
      {"wrong case of a name", {u"Config", 0, 0}, E_NOINTERFACE, ""},
      {"a direct child only", {u"Common", 0, 0}, E_NOINTERFACE, ""},
      {"never deeper than one level", {u"config", 0, 0, u"page", 0, 0}, E_NOINTERFACE, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // A non-null marker goes in, so the check for nullptr below proves that a failed search clears
    // the output.
    IQVXmlNode *found = reinterpret_cast<IQVXmlNode *>(1);
    EXPECT_EQ(XmlFindNode(d.doc, settings, c.path.data(), static_cast<int>(c.path.size()), &found, FALSE), c.hr);
    if (c.hr == S_OK) {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(Name(found), "page");
      // With a null value, having the attribute is enough, so that row gets page "a", the first
      // one, just as the row without an attribute does.
      EXPECT_EQ(Attribute(found, u"Name"), c.attribute);
      found->Release();
    } else {
      EXPECT_EQ(found, nullptr);
    }
  }
  // One row looked for "Config" with creation off. The comparison is case-sensitive, so the
  // "config" that is in the document does not count.
  EXPECT_EQ(d.Save().find("Config"), std::string::npos);  // nothing created
  IQVXmlNode *out = nullptr;
  EXPECT_EQ(XmlFindNode(nullptr, settings, top, 3, &out, FALSE), E_INVALIDARG);
  EXPECT_EQ(XmlFindNode(d.doc, settings, top, 3, nullptr, FALSE), E_POINTER);
  settings->Release();
}

// The levels that already match are kept and the rest are added below them, with the attribute of
// the triple set. In the last row page "a" does not match "b", so a second page is added beside
// it.
TEST(XmlFindNode, CreatesTheMissingPart) {
  const struct {
    const char *name;
    const char *xml;
    std::vector<const WCHAR *> path;
    const char *saved;
  } cases[] = {
      {"all missing", "<s/>", {u"config", 0, 0, u"Common", 0, 0}, "<s><config><Common/></config></s>"},
      {"below the deepest match",
       "<s><config/></s>",
       {u"config", 0, 0, u"Common", 0, 0, u"page", u"Name", u"n"},
       "<s><config><Common><page Name=\"n\"/></Common></config></s>"},
      {"a different attribute value",
       "<s><page Name=\"a\"/></s>",
       {u"page", u"Name", u"b"},
       "<s><page Name=\"a\"/><page Name=\"b\"/></s>"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Each row parses its own document, because a successful call changes it.
    qvtest::Doc d(c.xml);
    ASSERT_EQ(d.loaded, S_OK);
    IQVXmlNode *start = nullptr;
    const WCHAR *top[] = {u"s", nullptr, nullptr};
    ASSERT_EQ(XmlFindNode(d.doc, nullptr, top, 3, &start, FALSE), S_OK);
    IQVXmlNode *found = nullptr;
    int n = static_cast<int>(c.path.size());
    ASSERT_EQ(XmlFindNode(d.doc, start, c.path.data(), n, &found, TRUE), S_OK);
    // The last triple starts at n - 3: for the path config, Common n is 6 and index 3 holds
    // "Common".
    EXPECT_EQ(qv::ToUtf8(c.path[n - 3]), Name(found));
    std::string saved = d.Save();
    // Searching for the fragment lets Save put other text around it.
    EXPECT_NE(saved.find(c.saved), std::string::npos) << saved;
    IQVXmlNode *again = nullptr;  // found now without creating
    EXPECT_EQ(XmlFindNode(d.doc, start, c.path.data(), n, &again, FALSE), S_OK);
    // The same pointer shows that the second call found the element just made and did not add
    // another. Both calls gave a reference, so both are released.
    EXPECT_EQ(again, found);
    again->Release();
    found->Release();
    start->Release();
  }
}

TEST(XmlFindNode, ByClassIdentifierGivesElementAndParent) {
  qvtest::Doc d(kSettings);
  ASSERT_EQ(d.loaded, S_OK);
  const struct {
    const char16_t *clsid;
    const char *parent;
  } cases[] = {
      {u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}", "plugins"},
      {u"{11111111-2222-3333-4444-555555555555}", "group"},
      {u"{99999999-2222-3333-4444-555555555555}", nullptr},
  };
  for (const auto &c : cases) {
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromString(c.clsid, &clsid), S_OK);
    // The walk keeps what it found, so Result and Parent are read before it is released; the
    // pointers they give are borrowed and are not released here.
    xwFindNodeByCLSID *walk = new xwFindNodeByCLSID(&clsid);
    d.root->Walk(walk);
    // A null parent marks the row whose identifier is not in the document: the walk must then have
    // neither element nor parent.
    if (c.parent) {
      ASSERT_NE(walk->Result(), nullptr);
      EXPECT_EQ(Attribute(walk->Result(), u"clsid"), qv::ToUtf8(c.clsid));
      ASSERT_NE(walk->Parent(), nullptr);
      EXPECT_EQ(Name(walk->Parent()), c.parent);
    } else {
      EXPECT_EQ(walk->Result(), nullptr);
      EXPECT_EQ(walk->Parent(), nullptr);
    }
    walk->Release();
  }
}

// ---- menu translation --------------------------------------------------------------

class CTranslator : public bUnk, public ITranslateStringW {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return bUnk::QueryInterface(riid, ppv); }
  QV_UNK_FORWARD(bUnk)
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  // The text is recorded before the lookup, so strings without a translation show up in seen as
  // well. For those S_FALSE is returned and out stays untouched; otherwise it points into words
  // and is valid while that map keeps the entry.
  HRESULT Translate(const WCHAR *text, const WCHAR *group, const WCHAR **out) override {
    seen.push_back(qv::ToUtf8(group) + ":" + qv::ToUtf8(text));
    auto found = words.find(text);
    if (found == words.end()) return S_FALSE;
    *out = found->second.c_str();
    return S_OK;
  }
  std::map<std::u16string, std::u16string> words{{u"&Open", u"&Oeffnen"}, {u"&File", u"&Datei"},
                                                  {u"Recent", u"Zuletzt"}};
  std::vector<std::string> seen;
};

// The buffer starts zeroed, so an item without text reads as an empty string.
std::u16string ItemText(HMENU menu, int position) {
  WCHAR text[128] = {};
  GetMenuStringW(menu, static_cast<UINT>(position), text, 128, MF_BYPOSITION);
  return text;
}

// Only the part before the tab is looked up: "&Open\tCtrl+O" asks for "&Open", gets "&Oeffnen" and
// becomes "&Oeffnen\tCtrl+O".
TEST(TranslateMenu, KeepsTheKeyTextAfterTheTab) {
  HMENU bar = CreateMenu(), file = CreatePopupMenu(), recent = CreatePopupMenu();
  AppendMenuW(recent, MF_STRING, 12, u"Unknown\tCtrl+U");
  AppendMenuW(file, MF_STRING, 10, u"&Open\tCtrl+O");
  AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(file, MF_POPUP, reinterpret_cast<UINT_PTR>(recent), u"Recent");
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), u"&File");
  CTranslator translator;
  EXPECT_EQ(TranslateMenu(&translator, u"kern.menu", bar), bar);
  EXPECT_EQ(ItemText(bar, 0), u"&Datei");
  EXPECT_EQ(ItemText(file, 0), u"&Oeffnen\tCtrl+O");
  // The separator takes position 1, so the submenu item is at 2.
  EXPECT_EQ(ItemText(file, 2), u"Zuletzt");
  EXPECT_EQ(ItemText(recent, 0), u"Unknown\tCtrl+U");  // no translation: unchanged
  // The order is part of the check: an item is asked for before the contents of its submenu, and
  // the separator causes no request.
  EXPECT_EQ(translator.seen, (std::vector<std::string>{"kern.menu:&File", "kern.menu:&Open", "kern.menu:Recent",
                                                      "kern.menu:Unknown"}));
  EXPECT_EQ(TranslateMenu(nullptr, u"kern.menu", bar), bar);
  // Destroying the bar destroys the attached submenus too, so file and recent need no call of
  // their own.
  DestroyMenu(bar);
}

}  // namespace
