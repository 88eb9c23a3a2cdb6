// The saved error list: findings, corrections, totals, widths and documents written into
// an element of a project document and read back into a fresh list; the decisions
// carried over a new run; the document names handed to the package code.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>
#include <interfaces/checkrun.h>
#include <interfaces/comments.h>
#include <interfaces/logfile.h>
#include <interfaces/plugin.h>
#include <interfaces/proppage.h>
#include <interfaces/xmldom.h>
#include <win32/qvtest.h>
#include <win32/wstring.h>
#include "automation/dispcall.h"
#include "accumulate.h"
#include "coretexts.h"
#include "errlist.h"
#include "objects/unk.h"
#include "progress.h"
#include "project/projsettings.h"
#include "results.h"
#include "scriptcall.h"
#include "support/fakeprofile.h"
#include "support/sharewalk.h"
#include "support/test_env.h"
#include "support/testdoc.h"
#include "testfilter.h"
#include "windows/xmlfind.h"

// The core's built-in texts and dialog templates (entries_test.cpp).
void BindCoreTexts();

namespace {

// Both class ids are made up for these tests. kCheckClass is given to several objects: the
// fixture's checkPlugIn, a second import filter and the filters handed to Drop. So tests that
// compare class ids must not also take equal ids as proof of one object; Same() is there for that.
const GUID kCheckClass = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
const GUID kFilterClass = {0xAAAAAAAA, 0xBBBB, 0xCCCC, {0xDD, 0xDD, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}};

// A plug-in that names its class (or, without one, answers no IPersist); it may be a
// single-check plug-in and may carry an error-list filter that takes every entry.
class CFakePlugIn final : public bUnk, public IPersist, public IErrorListFilter {
 public:
  // A null class id leaves clsid all zero and named false. From then on QueryInterface declines
  // IPersist, which is how a test gets a plug-in whose class cannot be asked.
  explicit CFakePlugIn(const GUID *clsid) : clsid(clsid ? *clsid : GUID{}), named(clsid != nullptr) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The flags named, single and filter are looked at on each query and not fixed at
    // construction. A test can therefore add the plug-in to the host first and set single or
    // filter afterwards, as long as it does so before the list asks.
    if (IsEqualGuid(riid, IID_IPersist) && named)
      *ppv = static_cast<IPersist *>(this);
    else if (IsEqualGuid(riid, IID_ISingleProcessSegments) && single)
      *ppv = static_cast<IPersist *>(this);  // only its IUnknown part is used
    else if (IsEqualGuid(riid, IID_IErrorListFilter) && filter)
      *ppv = static_cast<IErrorListFilter *>(this);
    else
      return bUnk::QueryInterface(riid, ppv);
    // Counts successful queries alone: a plug-in with single unset has already returned through
    // bUnk above. Tests use the number to show that the answer is remembered for each plug-in and
    // not asked for again with each finding.
    if (IsEqualGuid(riid, IID_ISingleProcessSegments)) ++singleQueries;
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetClassID(CLSID *out) override {
    *out = clsid;
    // The counter goes up before the callback runs, so the callback sees 1 for the first query
    // after a reset. The progress test relies on this when it waits for query number probe + 1.
    ++classQueries;
    if (onClassQuery) onClassQuery(classQueries);
    return S_OK;
  }
  // The answer 1 means the filter takes the entry, and Drop then removes it. The opposite answer
  // is 0, which iFilterExcludeSingle gives for findings of single-check plug-ins and which leaves
  // them in the list.
  HRESULT Accept(const ERROR_INFO *, LONG) override {
    ++accepted;
    return 1;
  }
  // Notes segment and state in the order the entries are shown, so a test can check both which
  // entries were offered and their sequence.
  HRESULT Collect(const ERROR_INFO *info, LONG state) override {
    seen.emplace_back(info->segment, state);
    return S_OK;
  }

  GUID clsid;
  bool named;
  bool single = false;
  bool filter = false;
  int singleQueries = 0;
  int accepted = 0;
  int classQueries = 0;
  std::function<void(int)> onClassQuery;  // called with the number of class queries so far
  std::vector<std::pair<int32_t, LONG>> seen;
};

// The application as the list sees it: a plug-in collection, a log, the open project's
// documents and, behind them, the profile.
class CFakeHost final : public bUnk, public IPlugInCollection, public ILogFile, public IHostDepends, public IWindow {
 public:
  CFakeHost() : profile(new qvtest::FakeProfile) {}
  // Gives back the profile and the one reference held for each plug-in created by AddPlugIn.
  // Pointers returned by Add and AddPlugIn are therefore borrowed: a test neither releases them
  // nor uses them after the host has gone.
  ~CFakeHost() override {
    profile->Release();
    for (IUnknown *p : plugIns) p->Release();
  }
  // Interfaces that depend on withCollection or window are declined while their switch is off, and
  // what the host does not answer itself goes on to the profile. IUnknown is always the
  // IPlugInCollection base, even with withCollection off, so the host keeps one COM identity. The
  // AddRef at the end counts the host; an answer from the profile returns earlier and is counted
  // there.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IPlugInCollection) && withCollection)
      *ppv = static_cast<IPlugInCollection *>(this);
    else if (IsEqualGuid(riid, IID_ILogFile))
      *ppv = static_cast<ILogFile *>(this);
    else if (IsEqualGuid(riid, IID_IProjectDocumentHost) || IsEqualGuid(riid, IID_IHostDepends))
      *ppv = static_cast<IHostDepends *>(this);
    else if (IsEqualGuid(riid, IID_IWindow) && window)
      *ppv = static_cast<IWindow *>(this);
    else if (IsEqualGuid(riid, IID_IUnknown))
      *ppv = static_cast<IPlugInCollection *>(this);
    else
      return profile->QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  // IPlugInCollection
  HRESULT LoadPlugIns(const WCHAR *, IUnknown *) override { return E_NOTIMPL; }
  HRESULT RemoveAll() override { return E_NOTIMPL; }
  // Hands out a new walk over the plug-ins on each call, and the caller owns it. This is the way
  // from a class id in the saved text back to a plug-in object, so the order in plugIns is the
  // order in which the plug-ins are met.
  HRESULT EnumShareData(IEnumShareData **out) override {
    *out = new qvtest::CShareDataWalk(plugIns);
    return S_OK;
  }
  HRESULT EnumProcessSegments(IEnumProcessSegments **) override { return E_NOTIMPL; }
  HRESULT AddPlugIn(IUnknown *, IUnknown *) override { return E_NOTIMPL; }
  // ILogFile
  HRESULT Write(DWORD level, const WCHAR *text, LONG count) override {
    // A negative count means the text ends at its null character; otherwise exactly count
    // characters are kept, so the text need not be terminated.
    log.emplace_back(level, count < 0 ? std::u16string(text) : std::u16string(text, static_cast<size_t>(count)));
    return S_OK;
  }
  // IHostDepends: the project's document list is the host itself.
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  // IWindow
  HRESULT GetWindow(HWND *out) override {
    *out = window;
    return S_OK;
  }
  HRESULT Create() override { return E_FAIL; }
  HRESULT GetWindowRect(RECT *) override { return E_NOTIMPL; }
  HRESULT Move(RECT *) override { return E_NOTIMPL; }
  // Each service exists only while a test has set it: the project settings, the comment side files
  // or a non-empty document list. With none set the answer is E_NOINTERFACE, so the plain tests
  // run as if no project were open.
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_IQVProject) && projectSettings) {
      *ppv = projectSettings;  // the project's automation object stands for the service
      projectSettings->AddRef();
      return S_OK;
    }
    if (IsEqualGuid(riid, IID_ICommentFiles) && commentFiles) {
      *ppv = static_cast<ICommentFiles *>(commentFiles);
      commentFiles->AddRef();
      return S_OK;
    }
    // The list object gets its own copy of the paths, so a later change to projectDocuments shows
    // up in the next query and not in an object already handed out. An empty vector means no
    // document list at all, not a list with no entries.
    if (IsEqualGuid(riid, IID_IEnumProjectFiles) && !projectDocuments.empty()) {
      *ppv = static_cast<IEnumProjectFiles *>(new CDocuments(projectDocuments));
      return S_OK;
    }
    return E_NOINTERFACE;
  }

  IUnknown *Add(const GUID *clsid) { return static_cast<IPersist *>(AddPlugIn(clsid)); }
  CFakePlugIn *AddPlugIn(const GUID *clsid) {
    // The reference the object is created with belongs to plugIns and is released in the
    // destructor. The stored pointer is the IPersist base, the same address Add returns.
    auto *p = new CFakePlugIn(clsid);
    plugIns.push_back(static_cast<IPersist *>(p));
    return p;
  }

  std::vector<IUnknown *> plugIns;
  std::vector<std::pair<DWORD, std::u16string>> log;
  std::vector<std::u16string> projectDocuments;
  IDispatch *projectSettings = nullptr;  // not owned
  ICommentFiles *commentFiles = nullptr;  // not owned
  HWND window = nullptr;
  bool withCollection = true;
  qvtest::FakeProfile *profile;

 private:
  class CDocuments final : public bUnk, public IEnumProjectFiles {
   public:
    explicit CDocuments(std::vector<std::u16string> paths) : paths(std::move(paths)) {}
    // The query is left to bUnk, since the host hands out the IEnumProjectFiles pointer directly
    // in QueryHostInterface.
    HRESULT QueryInterface(REFIID riid, void **ppv) override { return bUnk::QueryInterface(riid, ppv); }
    QV_UNK_FORWARD(bUnk)
    HRESULT GetCount(UINT *) override { return E_NOTIMPL; }
    HRESULT GetFile(UINT, IMalloc *, WCHAR **, UINT *) override { return E_NOTIMPL; }
    // Compares the paths character by character, so case and separators matter. A path not in the
    // list sets the index to -1 and fails.
    HRESULT FindFile(const WCHAR *path, ULONG, LONG *index) override {
      for (size_t k = 0; k < paths.size(); ++k)
        if (paths[k] == path) {
          *index = static_cast<LONG>(k);
          return S_OK;
        }
      *index = -1;
      return E_FAIL;
    }

   private:
    std::vector<std::u16string> paths;
  };
};

// An element that refuses attributes, so that writing a finding fails.
struct CRefusing final : bUnk, IQVXmlNode {
  IQVXmlNode *inner;
  // Takes over the caller's reference without adding one, and the destructor releases it.
  // SaveRefused can therefore pass the result of Element() straight in and has nothing more to
  // release for it.
  explicit CRefusing(IQVXmlNode *n) : inner(n) {}
  ~CRefusing() override { inner->Release(); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    // The node interfaces must be answered by the wrapper itself. If they were passed on to the
    // inner node, code that queries once more before writing would reach the real SetAttribute and
    // the save would succeed.
    if (IsEqualGuid(riid, IID_IQVXmlNode) || IsEqualGuid(riid, IID_INode)) {
      *ppv = static_cast<IQVXmlNode *>(this);
      AddRef();
      return S_OK;
    }
    return inner->QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetRoot(INode **n) override { return inner->GetRoot(n); }
  HRESULT GetParent(INode **n) override { return inner->GetParent(n); }
  HRESULT GetNext(INode **n) override { return inner->GetNext(n); }
  HRESULT GetPrevious(INode **n) override { return inner->GetPrevious(n); }
  HRESULT GetFirstChild(INode **n) override { return inner->GetFirstChild(n); }
  HRESULT RemoveNext(INode **n) override { return inner->RemoveNext(n); }
  HRESULT RemoveChildren(INode **n) override { return inner->RemoveChildren(n); }
  HRESULT AddChild(INode *n) override { return inner->AddChild(n); }
  HRESULT AddNext(INode *n) override { return inner->AddNext(n); }
  HRESULT Walk(INodeWalk *w) override { return inner->Walk(w); }
  HRESULT GetName(WCHAR *b, ULONG *s) override { return inner->GetName(b, s); }
  HRESULT GetText(IMalloc *h, WCHAR **t, ULONG *l) override { return inner->GetText(h, t, l); }
  HRESULT SetText(const WCHAR *t, int l) override { return inner->SetText(t, l); }
  HRESULT GetAttribute(const WCHAR *n, IMalloc *h, WCHAR **v, ULONG *l) override {
    return inner->GetAttribute(n, h, v, l);
  }
  // The single call that behaves differently from the inner node. Nodes handed out by the other
  // methods are the real ones, so attributes are refused on the wrapped element alone and not on
  // its children.
  HRESULT SetAttribute(const WCHAR *, const WCHAR *, int) override { return E_FAIL; }
};

// A document that cannot make elements of one name, as when memory runs out while a part of
// the list is written.
struct CFailingDocument final : bUnk, IQVXmlDocument {
  IQVXmlDocument *inner;
  std::u16string refused;
  // Unlike CRefusing this wrapper adds a reference of its own, because the document stays owned by
  // the fixture's Doc and must survive the wrapper.
  CFailingDocument(IQVXmlDocument *d, std::u16string name) : inner(d), refused(std::move(name)) { inner->AddRef(); }
  ~CFailingDocument() override { inner->Release(); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    // IUnknown is answered here too, so a caller that goes through it and back to IQVXmlDocument
    // still lands on the wrapper and its CreateElement.
    if (IsEqualGuid(riid, IID_IQVXmlDocument) || IsEqualGuid(riid, IID_IUnknown)) {
      *ppv = static_cast<IQVXmlDocument *>(this);
      AddRef();
      return S_OK;
    }
    return inner->QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Clear() override { return inner->Clear(); }
  HRESULT Load(IStream *s, DWORD o) override { return inner->Load(s, o); }
  HRESULT Save(ISequentialStream *s) override { return inner->Save(s); }
  HRESULT GetRoot(IQVXmlNode **r) override { return inner->GetRoot(r); }
  // Refuses by exact element name and clears the out pointer, so the caller has no stale node to
  // release. A null name never matches and is passed on. Elements with other names are really
  // made, so the failure comes part way through the writing.
  HRESULT CreateElement(const WCHAR *name, IQVXmlNode *parent, IQVXmlNode **node) override {
    if (name && refused == name) {
      *node = nullptr;
      return E_OUTOFMEMORY;
    }
    return inner->CreateElement(name, parent, node);
  }
  HRESULT RemoveNode(IQVXmlNode *start, IQVXmlNode *node) override { return inner->RemoveNode(start, node); }
  HRESULT AppendNewNode(IQVXmlNode *parent, IQVXmlNode **node) override { return inner->AppendNewNode(parent, node); }
  HRESULT ConvertText(const WCHAR *t, IMalloc *h, WCHAR **o, ULONG *l) override { return inner->ConvertText(t, h, o, l); }
  HRESULT ConvertText2(const WCHAR *t, IMalloc *h, WCHAR **o, ULONG *l) override {
    return inner->ConvertText2(t, h, o, l);
  }
};

// The usual path through a test is Begin for a document, Add for its findings, Commit, then Save
// into the ErrorList element and Reload into a second list. All lists of a test share one host and
// one XML document, so plug-ins can be compared between the saved list and the loaded one.
class Persist : public ::testing::Test {
 protected:
  void SetUp() override {
    host = new CFakeHost;
    checkPlugIn = host->Add(&kCheckClass);
    filterPlugIn = host->Add(&kFilterClass);
    list = NewList();
  }
  // Each list lets go of the host before it is released, and the host goes after all lists, since
  // it releases the plug-ins the findings refer to. A test that releases a list itself must take
  // it out of lists first, or it is released twice here.
  void TearDown() override {
    for (IErrorListReport *l : lists) {
      ErrorListOf(l)->SetHost(nullptr);
      l->Release();
    }
    host->Release();
    delete doc;
  }
  // The reference from CreateErrorList is kept in lists and released in TearDown; the returned
  // pointer is borrowed. Setting the host here gives the list its access to plug-ins, log, window
  // and project services.
  iErrorList *NewList() {
    ERRORLIST_CREATE create{1, 1};
    IErrorListReport *report = nullptr;
    EXPECT_EQ(CreateErrorList(nullptr, &create, IID_IErrorListReport, reinterpret_cast<void **>(&report)), S_OK);
    lists.push_back(report);
    iErrorList *l = ErrorListOf(report);
    l->SetHost(static_cast<IPlugInCollection *>(host));
    return l;
  }
  // A finding of the current document.
  void Add(iErrorList *l, int32_t segment, const WCHAR *id = u"1.2.1", int32_t state = 0, bool withPlugIn = true,
           IUnknown *plugIn = nullptr) {
    ERROR_INFO info{};
    info.size = sizeof(info);
    // The flags tell the list which fields of the record count. Without withPlugIn the
    // ERRINFO_PLUGIN bit is missing, so the list stores a finding with no plug-in although
    // info.plugIn is still filled in below.
    info.flags = ERRINFO_SEGMENT | ERRINFO_ERRORTYPE | ERRINFO_MESSAGE | ERRINFO_VALUE | ERRINFO_ERRORID |
                 ERRINFO_PARAM | ERRINFO_STATE | (withPlugIn ? uint32_t{ERRINFO_PLUGIN} : 0u);
    info.segment = segment;
    info.errorType = u"Numbers";
    info.message = u"Number missing";
    info.value = u"42";
    info.errorId = id;
    info.param = 7;
    info.state = state;
    info.plugIn = plugIn ? plugIn : checkPlugIn;
    ASSERT_EQ(static_cast<IErrorList *>(l)->AddError(&info), S_OK);
  }
  // Findings added afterwards belong to this document and carry filterPlugIn as their import
  // filter. The languages are set after BeginFile because they belong to the document just begun;
  // a reload has to bring them back for each finding.
  void Begin(iErrorList *l, const WCHAR *source, const WCHAR *target = nullptr) {
    static_cast<IErrorList *>(l)->BeginFile(source, target, filterPlugIn);
    l->SetFileLanguages(1033, 1031);
  }
  IQVXmlNode *Element() {
    // The document is made on first use and kept, so that a Save and a later Reload meet the same
    // element. LoadText and LoadInto replace it by one with their own content.
    if (!doc) doc = new qvtest::Doc("<project><page><ErrorList/></page></project>");
    // The search path takes three entries for each level: the element name and two nulls that set
    // no further condition. Three levels make the 9 passed below. The node found carries a
    // reference that the caller releases.
    const WCHAR *path[] = {u"project", nullptr, nullptr, u"page", nullptr, nullptr, u"ErrorList", nullptr, nullptr};
    IQVXmlNode *element = nullptr;
    EXPECT_EQ(XmlFindNode(doc->doc, nullptr, path, 9, &element, TRUE), S_OK);
    return element;
  }
  HRESULT Save(iErrorList *l, const WCHAR *base = nullptr) {
    IQVXmlNode *e = Element();
    HRESULT hr =
        static_cast<IDataContainer *>(l)->Save(static_cast<IQVXmlDocument *>(doc->doc), e,
                                               static_cast<IPlugInCollection *>(host), base);
    e->Release();
    return hr;
  }
  // A save into an element that refuses attributes.
  HRESULT SaveRefused(iErrorList *l) {
    // The wrapper takes over the reference from Element(), which is why this method releases the
    // wrapper alone while Save and SaveFailing release the element themselves.
    auto *refusing = new CRefusing(Element());
    HRESULT hr = static_cast<IDataContainer *>(l)->Save(static_cast<IQVXmlDocument *>(doc->doc),
                                                        static_cast<IQVXmlNode *>(refusing),
                                                        static_cast<IPlugInCollection *>(host), nullptr);
    refusing->Release();
    return hr;
  }
  // A save through a document that cannot make elements of one name.
  HRESULT SaveFailing(iErrorList *l, const WCHAR *refused) {
    IQVXmlNode *e = Element();
    // The wrapper stands in for the document during this one save. What it lets through is written
    // to the real document, so Saved() afterwards shows whatever a broken save left behind.
    auto *failing = new CFailingDocument(static_cast<IQVXmlDocument *>(doc->doc), refused);
    HRESULT hr = static_cast<IDataContainer *>(l)->Save(static_cast<IQVXmlDocument *>(failing), e,
                                                        static_cast<IPlugInCollection *>(host), nullptr);
    failing->Release();
    e->Release();
    return hr;
  }
  // Loads the current element into a fresh list, which stays owned by the fixture. The result of
  // Load is not checked here; tests judge by the content of the list, also in the case where
  // nothing can be read.
  iErrorList *Reload(const WCHAR *base = nullptr) {
    iErrorList *fresh = NewList();
    IQVXmlNode *e = Element();
    static_cast<IDataContainer *>(fresh)->Load(static_cast<IQVXmlDocument *>(doc->doc), e,
                                               static_cast<IPlugInCollection *>(host), base);
    e->Release();
    return fresh;
  }
  std::string Saved() { return doc->Save(); }
  // Loads an element text of our own into a list that may hold findings already.
  void LoadInto(iErrorList *l, const std::string &element) {
    // The old document is replaced while the list keeps its content. This is the difference from
    // LoadText, which loads into a new list and so cannot show what a list remembers from before.
    delete doc;
    doc = new qvtest::Doc("<project><page>" + element + "</page></project>");
    ASSERT_EQ(doc->loaded, S_OK);
    IQVXmlNode *e = Element();
    EXPECT_EQ(static_cast<IDataContainer *>(l)->Load(static_cast<IQVXmlDocument *>(doc->doc), e,
                                                     static_cast<IPlugInCollection *>(host), nullptr),
              S_OK);
    e->Release();
  }
  // Replaces the saved element by a text of our own.
  iErrorList *LoadText(const std::string &element, const WCHAR *base = nullptr) {
    delete doc;
    doc = new qvtest::Doc("<project><page>" + element + "</page></project>");
    EXPECT_EQ(doc->loaded, S_OK);
    return Reload(base);
  }

  CFakeHost *host = nullptr;
  IUnknown *checkPlugIn = nullptr;
  IUnknown *filterPlugIn = nullptr;
  iErrorList *list = nullptr;
  std::vector<IErrorListReport *> lists;
  qvtest::Doc *doc = nullptr;
};

// Keeps a null pointer apart from an empty text: null gives "(null)" and an empty string stays
// empty. Tests use this to tell a comment or target that was never set from one that is empty.
std::u16string PathOf(const WCHAR *p) { return p ? std::u16string(p) : u"(null)"; }

// Two interface pointers of one object.
bool Same(IUnknown *a, IUnknown *b) {
  // Null equals null alone, which also keeps the queries below from being called on a null
  // pointer.
  if (!a || !b) return a == b;
  // COM guarantees equal pointers for one object only when both were asked for IUnknown. The
  // pointers stored in a finding may be different bases of one plug-in, with different addresses,
  // so comparing them directly could fail for the same object.
  IUnknown *x = nullptr, *y = nullptr;
  a->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&x));
  b->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&y));
  bool same = x == y;
  x->Release();
  y->Release();
  return same;
}

TEST_F(Persist, EmptyListWritesTheFixedChildrenOnly) {
  ASSERT_EQ(Save(list), S_OK);
  std::string text = Saved();
  EXPECT_NE(text.find("ItemCount=\"0\""), std::string::npos) << text;
  EXPECT_NE(text.find("<Replacements ItemCount=\"0\""), std::string::npos) << text;
  EXPECT_NE(text.find("<Summary"), std::string::npos);
  // 128 digits are 64 bytes at two digits a byte. The width block is written in full even when no
  // width was set.
  EXPECT_NE(text.find("<ColWidth>" + std::string(128, '0') + "</ColWidth>"), std::string::npos) << text;
  EXPECT_EQ(text.find("<File"), std::string::npos);
  // The bracket matters: "ItemCount" stands in the same text as an attribute, and a search for
  // "Item" alone would find it.
  EXPECT_EQ(text.find("<Item"), std::string::npos);
  EXPECT_LT(text.find("<Replacements"), text.find("<Summary"));
}

TEST_F(Persist, RoundTripKeepsFindingsCommentsCorrectionsTotalsAndDocuments) {
  // Three findings in two documents: the first document has no target, the second has one of its
  // own. Two states are decisions and one is 0, so DecidedCount must come back as 2 and not as the
  // number of findings.
  Begin(list, u"/p/a.ttx");
  Add(list, 0, u"1.2.1", ErrorState::IsError);
  Add(list, 1, u"1.2.2", ErrorState::NoError);
  Begin(list, u"/p/b.xlf", u"/p/b.de.xlf");
  Add(list, 3, u"1.5.1");
  list->Commit();
  static_cast<IErrorListReport *>(list)->SetComment(0, u"checked by Anna");
  static_cast<IErrorListReport *>(list)->SetWordCount(120, 1);
  static_cast<IErrorListReport *>(list)->SetWordCount(130, 2);
  // The size tells the list that the record reaches as far as key3. The values of -1 in key1 and
  // key3 check that a negative key survives the text form and does not come back as 0 or as a
  // large unsigned number.
  REPLACEMENT r{};
  r.size = REPLACEMENT_SIZE_KEY3;
  r.kind = REPLACE_TARGET;
  r.segment = 3;
  r.key1 = -1;
  r.key2 = 5;
  r.text = u"fixed";
  r.key3 = -1;
  ASSERT_EQ(static_cast<IErrorList *>(list)->AddReplacement(&r), S_OK);
  ASSERT_EQ(Save(list), S_OK);

  iErrorList *back = Reload();
  auto *report = static_cast<IErrorListReport *>(back);
  ULONG n = 0;
  report->GetErrorCount(&n);
  ASSERT_EQ(n, 3u);
  EXPECT_EQ(back->DecidedCount(), 2u);
  for (ULONG k = 0; k < n; ++k) {
    const ERROR_ITEM *a = list->Entry(k);
    const ERROR_ITEM *b = back->Entry(k);
    SCOPED_TRACE(k);
    EXPECT_EQ(PathOf(a->sourceFile), PathOf(b->sourceFile));
    EXPECT_EQ(PathOf(a->targetFile), PathOf(b->targetFile));
    EXPECT_EQ(a->segment, b->segment);
    EXPECT_EQ(a->state, b->state);
    EXPECT_EQ(PathOf(a->comment), PathOf(b->comment));
    EXPECT_EQ(PathOf(a->errorId), PathOf(b->errorId));
    EXPECT_EQ(PathOf(a->message), PathOf(b->message));
    EXPECT_EQ(a->param, b->param);
    EXPECT_EQ(a->sourceLcid, b->sourceLcid);
    EXPECT_EQ(a->targetLcid, b->targetLcid);
    EXPECT_EQ(a->externalMatch, b->externalMatch);
    EXPECT_EQ(a->errorGroup, b->errorGroup);
    // The saved text cannot hold an object, so Load has to find the plug-in again in the host's
    // collection. Here the host has one plug-in of each class, so the one found must be the very
    // object the finding was added with.
    EXPECT_TRUE(Same(b->plugIn, checkPlugIn));
    EXPECT_TRUE(Same(b->importFilter, filterPlugIn));
  }
  ULONG words = 0;
  report->GetWordCount(&words, 2);
  EXPECT_EQ(words, 130u);
  REPLACEMENT got{};
  got.size = REPLACEMENT_SIZE_KEY3;
  ASSERT_EQ(report->GetReplacement(0, &got), S_OK);
  EXPECT_EQ(got.key1, -1);
  EXPECT_EQ(got.key3, -1);
  EXPECT_EQ(std::u16string(got.text), u"fixed");
  // The same list saved again gives the same text.
  std::string first = Saved();
  // The second save goes into the same element as the first. Equal text therefore also shows that
  // the old children are replaced and not added to, and that loading loses nothing that saving
  // writes.
  ASSERT_EQ(Save(back), S_OK);
  EXPECT_EQ(Saved(), first);
  // "FileTarget" only for the finding with a target of its own.
  size_t at = first.find("FileTarget");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(first.find("FileTarget", at + 1), std::string::npos);
}

// The next project's findings loaded into the same list: what the list knew by finding
// number of the last ones (segment texts read, corrections, the selection) is not theirs.
TEST_F(Persist, LoadingAnotherListForgetsWhatTheLastOneKnewByFindingNumber) {
  // The filter serves texts by segment number, whatever document is opened. The first finding
  // reads segment 0, "A zero", and the loaded one segment 2, "B two". Both have finding number 0,
  // so a text kept from the first would show up at once.
  auto *document = new errtest::CTestFilter;
  document->segments = {{u"A zero", u"a zero"}, {u"A one", u"a one"}, {u"B two", u"b two"}};
  static_cast<IErrorList *>(list)->BeginFile(u"/p/a.ttx", nullptr, document->Unknown());
  Add(list, 0);
  list->Commit();
  REPLACEMENT r{};
  r.size = REPLACEMENT_SIZE_KEY3;
  r.kind = REPLACE_TARGET;
  r.segment = 0;
  r.key1 = -1;
  r.key2 = 1;
  r.text = u"a's fix";
  r.key3 = -1;
  ASSERT_EQ(static_cast<IErrorList *>(list)->AddReplacement(&r), S_OK);
  auto *report = static_cast<IErrorListReport *>(list);
  iMallocHeap *heap = new iMallocHeap;
  auto sourceOf = [&](ULONG entry) {
    WCHAR *text = nullptr;
    // The text is allocated from the heap passed in and must be freed with the same heap. A failed
    // call and a null text both read as "(none)", so a missing text cannot pass for an empty one.
    std::u16string out = report->GetSourceSegment(entry, heap, &text) == S_OK && text ? text : u"(none)";
    if (text) heap->Free(text);
    return out;
  };
  ASSERT_EQ(sourceOf(0), u"A zero");  // read once, then kept for the finding
  // Makes finding 0 the selected one, so that CurrentEntry has something to forget. After the load
  // it must be -1, although a finding with number 0 exists again.
  list->SetSelection(0, 1);

  // The new document is /p/b.ttx and the item names no filter. The text still has to come from the
  // test filter, opened anew on the new path, which the check of openSource confirms.
  LoadInto(list, "<ErrorList><File Index=\"0\" abs=\"1\">/p/b.ttx</File><Item File=\"0\" Seg=\"2\"/></ErrorList>");
  ULONG n = 0;
  report->GetErrorCount(&n);
  ASSERT_EQ(n, 1u);
  EXPECT_EQ(sourceOf(0), u"B two");
  EXPECT_EQ(document->openSource, u"/p/b.ttx");
  // Starts at a value that cannot be right, so a call that leaves the variable untouched does not
  // pass for a count of 0.
  ULONG corrections = 9;
  list->GetReplacementCount(&corrections);
  EXPECT_EQ(corrections, 0u);
  EXPECT_EQ(list->CurrentEntry(), -1);
  list->Clear(0);
  heap->Release();
  document->Release();
}

TEST_F(Persist, FindingWhosePlugInNamesNoClassKeepsTheOthers) {
  // Answers no IPersist, so there is no class id to write for its findings. They are put at
  // positions 1 and 4, between and after good ones, to show that the writing goes on and the
  // positions stay.
  IUnknown *anonymous = host->Add(nullptr);
  Begin(list, u"/p/a.ttx");
  Add(list, 0);
  ERROR_INFO info{};
  info.size = sizeof(info);
  info.flags = ERRINFO_SEGMENT | ERRINFO_PLUGIN | ERRINFO_MESSAGE;
  info.segment = 1;
  info.message = u"odd";
  info.plugIn = anonymous;
  static_cast<IErrorList *>(list)->AddError(&info);
  Add(list, 2);
  Add(list, 3);
  info.segment = 4;
  static_cast<IErrorList *>(list)->AddError(&info);
  list->Commit();
  ASSERT_EQ(Save(list), S_OK);
  iErrorList *back = Reload();
  ULONG n = 0;
  static_cast<IErrorListReport *>(back)->GetErrorCount(&n);
  ASSERT_EQ(n, 5u);
  // The finding itself comes back, without its plug-in. The one after it must still have the right
  // plug-in, so the gap must not shift the assignment.
  EXPECT_EQ(back->Entry(1)->plugIn, nullptr);
  EXPECT_TRUE(Same(back->Entry(2)->plugIn, checkPlugIn));
  // Two findings have the nameless plug-in but one warning is expected, so the log is told once in
  // a save and not once for each finding.
  int warnings = 0;
  for (auto &line : host->log) warnings += line.first == kLogWarning;
  EXPECT_EQ(warnings, 1);
}

struct PATHCASE {
  const char *name;
  const WCHAR *base;
  const WCHAR *path;
  const WCHAR *text;  // null: written in full
};

class RelativePaths : public ::testing::TestWithParam<PATHCASE> {};

TEST_P(RelativePaths, WriteAndReadBack) {
  const PATHCASE &c = GetParam();
  std::u16string text;
  // A false result means that the path cannot be given relative to the base and has to be written
  // in full. Such a case has no relative text, so there is nothing to resolve afterwards and the
  // test ends there.
  bool relative = RelativePath(c.base, c.path, text);
  ASSERT_EQ(relative, c.text != nullptr);
  if (!relative) return;
  EXPECT_EQ(text, std::u16string(c.text));
  std::u16string back;
  // Resolving against the same base must give the exact original path back, otherwise a project
  // would lose its documents with each save and load.
  ResolvePath(c.base, text.c_str(), back);
  EXPECT_EQ(back, std::u16string(c.path));
}

// Two cases mark the limits. /home and /tmp share nothing but the root, so the path is written in
// full. /home/u/proj is a text prefix of /home/u/project but not its parent folder, so the
// comparison has to go by whole components and gives ../project/a.ttx.
INSTANTIATE_TEST_SUITE_P(
    Table, RelativePaths,
    ::testing::Values(PATHCASE{"WinSame", u"C:\\proj", u"C:\\proj\\a.ttx", u"a.ttx"},
                      PATHCASE{"WinBelow", u"C:\\proj", u"C:\\proj\\sub\\b.ttx", u"sub\\b.ttx"},
                      PATHCASE{"WinBeside", u"C:\\proj", u"C:\\x\\c.ttx", u"..\\x\\c.ttx"},
                      PATHCASE{"WinOtherDrive", u"C:\\proj", u"D:\\d.ttx", nullptr},
                      PATHCASE{"UnixSame", u"/home/u/proj", u"/home/u/proj/a.ttx", u"a.ttx"},
                      PATHCASE{"UnixBelow", u"/home/u/proj", u"/home/u/proj/sub/b.ttx", u"sub/b.ttx"},
                      PATHCASE{"UnixBeside", u"/home/u/proj", u"/home/u/x/c.ttx", u"../x/c.ttx"},
                      PATHCASE{"UnixOnlyRoot", u"/home", u"/tmp/d.ttx", nullptr},
                      PATHCASE{"PrefixIsNoFolder", u"/home/u/proj", u"/home/u/project/a.ttx", u"../project/a.ttx"}),
    [](const ::testing::TestParamInfo<PATHCASE> &info) { return std::string(info.param.name); });

struct RESOLVECASE {
  const char *name;
  const WCHAR *text;
  const WCHAR *path;
};
class ResolvedTexts : public ::testing::TestWithParam<RESOLVECASE> {};
TEST_P(ResolvedTexts, AgainstUnixBase) {
  std::u16string out;
  // The base is a Unix folder throughout while the texts may come from Windows, as when a project
  // saved on one system is opened on the other.
  ResolvePath(u"/w/proj", GetParam().text, out);
  EXPECT_EQ(out, std::u16string(GetParam().path));
}
// In a relative text both separators count: ..\x\c.ttx goes up from /w/proj to /w and then to
// /w/x/c.ttx, written with slashes. A text starting with a slash, a drive or two backslashes is
// full already; the base is ignored and the text stays as it is, backslashes included.
INSTANTIATE_TEST_SUITE_P(Table, ResolvedTexts,
                         ::testing::Values(RESOLVECASE{"WindowsSeparators", u"sub\\b.ttx", u"/w/proj/sub/b.ttx"},
                                           RESOLVECASE{"WindowsUp", u"..\\x\\c.ttx", u"/w/x/c.ttx"},
                                           RESOLVECASE{"Dot", u"./a.ttx", u"/w/proj/a.ttx"},
                                           RESOLVECASE{"FullUnix", u"/etc/a.ttx", u"/etc/a.ttx"},
                                           RESOLVECASE{"FullDrive", u"C:\\a.ttx", u"C:\\a.ttx"},
                                           RESOLVECASE{"FullServer", u"\\\\srv\\a.ttx", u"\\\\srv\\a.ttx"}),
                         [](const ::testing::TestParamInfo<RESOLVECASE> &info) { return std::string(info.param.name); });

TEST_F(Persist, DocumentsInsideTheBaseFolderAreWrittenRelative) {
  std::filesystem::path base = qvtest::HomeFolder("proj");
  // Makes the folder sub but no file in it. Of the three documents only a.ttx exists on disk,
  // holding a single byte, and the finding's path is enough for the other two.
  std::filesystem::create_directories(base / "sub");
  std::ofstream(base / "a.ttx") << "x";
  std::u16string b = qv::FromUtf8(base.string());
  std::u16string a = b + u"/a.ttx", sub = b + u"/sub/b.ttx", gone = b + u"/gone.ttx";
  Begin(list, a.c_str());
  Add(list, 0);
  Begin(list, sub.c_str());
  Add(list, 0);
  Begin(list, gone.c_str());
  Add(list, 0);
  list->Commit();
  ASSERT_EQ(Save(list, b.c_str()), S_OK);
  std::string text = Saved();
  EXPECT_NE(text.find(">a.ttx</File>"), std::string::npos) << text;
  EXPECT_NE(text.find(">sub/b.ttx</File>"), std::string::npos) << text;
  // The existing document has time and size, the one gone has neither.
  EXPECT_NE(text.find("FileSize=\"00000001:00000000\""), std::string::npos) << text;
  // The search starts at the text of the second document and runs to the end, so it covers the
  // elements written after that point. The size of a.ttx comes earlier and does not disturb it.
  EXPECT_EQ(text.find("FileSize", text.find("sub/b.ttx")), std::string::npos);
  iErrorList *back = Reload(b.c_str());
  EXPECT_EQ(PathOf(back->Entry(0)->sourceFile), a);
  EXPECT_EQ(PathOf(back->Entry(1)->sourceFile), sub);
  // Without a base folder the relative texts stand as they are.
  iErrorList *plain = Reload();
  EXPECT_EQ(PathOf(plain->Entry(1)->sourceFile), u"sub/b.ttx");
}

TEST_F(Persist, UntrustedNumbersAreBoundedAndDefaultsAreNone) {
  // The counts promise far more than the element holds: 99999999 findings where there are two, and
  // 2000000000 corrections where there is one. What is loaded must follow the elements really
  // present. The same large number stands as a document index, where a table sized by it could not
  // be allocated.
  iErrorList *l = LoadText(
      "<ErrorList ItemCount=\"99999999\"><Replacements ItemCount=\"2000000000\"><Item source=\"2\">t</Item>"
      "</Replacements><File Index=\"2000000000\" abs=\"1\">/big</File><File Index=\"0\" abs=\"1\">/a</File>"
      "<Item File=\"0\" Seg=\"2\"/><Item File=\"2000000000\" FileTarget=\"-7\"/></ErrorList>");
  ULONG n = 0;
  static_cast<IErrorListReport *>(l)->GetErrorCount(&n);
  ASSERT_EQ(n, 2u);
  // The huge index is skipped; the table holds "/a" and the empty path of the second finding.
  EXPECT_LE(l->Files().Count(), 2u);
  EXPECT_EQ(PathOf(l->Entry(0)->sourceFile), u"/a");
  // The second finding points at the skipped index. It stays in the list with an empty path, not a
  // null one, so code reading the path always gets a text.
  EXPECT_EQ(PathOf(l->Entry(1)->sourceFile), u"");
  // An attribute missing from the item must read as -1, meaning none, because 0 would be a valid
  // value for both fields.
  EXPECT_EQ(l->Entry(0)->externalMatch, -1);
  EXPECT_EQ(l->Entry(0)->errorGroup, -1);
  ULONG corrections = 0;
  static_cast<IReplacementEnum *>(l)->GetCount(&corrections);
  EXPECT_EQ(corrections, 1u);
}

TEST_F(Persist, SevenDigitWidthsSetFourBytes) {
  // Seven digits make three full pairs and a lone last digit: 01, 02, 03 and 0. The last one still
  // counts as a byte, so four bytes are set; written back they are 01020300, and the remaining 60
  // bytes are 120 zeros.
  iErrorList *l = LoadText("<ErrorList><ColWidth>0102030</ColWidth></ErrorList>");
  ASSERT_EQ(Save(l), S_OK);
  EXPECT_NE(Saved().find("<ColWidth>01020300" + std::string(120, '0')), std::string::npos) << Saved();
}

TEST_F(Persist, LanguagesComeFromOtherFindingsOfTheDocument) {
  // The second item has no languages of its own but the same File index as the first. It takes
  // 1033 and 1031 from there, since the languages belong to the document and not to the single
  // finding.
  iErrorList *l = LoadText(
      "<ErrorList><File Index=\"0\" abs=\"1\">/a</File><Item File=\"0\" sLCID=\"1033\" tLCID=\"1031\"/>"
      "<Item File=\"0\" Seg=\"1\"/></ErrorList>");
  EXPECT_EQ(l->Entry(1)->sourceLcid, 1033);
  EXPECT_EQ(l->Entry(1)->targetLcid, 1031);
}

TEST_F(Persist, WithoutCollectionNothingIsRead) {
  host->withCollection = false;
  iErrorList *l = LoadText("<ErrorList><File Index=\"0\" abs=\"1\">/a</File><Item File=\"0\"/></ErrorList>");
  // Begins at 9 so that the 0 must really have been written by the call.
  ULONG n = 9;
  static_cast<IErrorListReport *>(l)->GetErrorCount(&n);
  EXPECT_EQ(n, 0u);
}

// A save that fails part way leaves the element with the findings of the last save, so
// that the project written after it does not lose them, and tells the log.
struct FAILED_SAVE_CASE {
  const char *name;
  const char16_t *refused;  // the element name the document cannot make; null: the element refuses attributes
};

// Derives from the fixture and adds the parameter, so the parameterized tests can use the same
// Begin, Add and Save helpers as the plain ones.
class FailedSave : public Persist, public ::testing::WithParamInterface<FAILED_SAVE_CASE> {};

TEST_P(FailedSave, KeepsTheElementAndLogsWithoutUserInterface) {
  Begin(list, u"/p/a.ttx");
  Add(list, 0);
  Add(list, 1);
  list->Commit();
  ASSERT_EQ(Save(list), S_OK);
  // This text, with two findings, is the measure for the failed save below. The third finding is
  // added afterwards, so a partly written element would differ from it in either direction: by a
  // finding too many or by one lost.
  const std::string before = Saved();
  Add(list, 2);
  list->Commit();
  // With the flag set the failure must go to the log. Without it the save would open a message
  // box, and the test would stop there waiting for an answer.
  list->SetNoUI(true);
  const FAILED_SAVE_CASE &c = GetParam();
  // Whatever the document answered, even E_OUTOFMEMORY from CreateElement, the save reports plain
  // E_FAIL. A null name in the case selects the element that refuses attributes.
  EXPECT_EQ(c.refused ? SaveFailing(list, c.refused) : SaveRefused(list), E_FAIL);
  ASSERT_FALSE(host->log.empty());
  EXPECT_EQ(host->log.back().first, kLogError);
  EXPECT_EQ(host->log.back().second, std::u16string(CoreTexts().GetString(1366)));
  EXPECT_EQ(Saved(), before);
  // The next save that works writes all three.
  ASSERT_EQ(Save(list), S_OK);
  iErrorList *back = Reload();
  ULONG n = 0;
  static_cast<IErrorListReport *>(back)->GetErrorCount(&n);
  EXPECT_EQ(n, 3u);
}

// Each case stops the writing at a different kind of child, so a different part of the new content
// exists when the failure comes. The element must be unchanged in all of them, which rules out
// writing straight into it and stopping at the error.
INSTANTIATE_TEST_SUITE_P(Persist, FailedSave,
                         ::testing::Values(FAILED_SAVE_CASE{"ElementRefusesAttributes", nullptr},
                                           FAILED_SAVE_CASE{"NoRoomForAFinding", u"Item"},
                                           FAILED_SAVE_CASE{"NoRoomForTheTotals", u"Summary"},
                                           FAILED_SAVE_CASE{"NoRoomForADocument", u"File"},
                                           FAILED_SAVE_CASE{"NoRoomForACorrection", u"Replacements"}),
                         [](const ::testing::TestParamInfo<FAILED_SAVE_CASE> &info) { return info.param.name; });

// The documents' comment side files, saving with the answer the test sets.
class CSideFiles final : public bUnk, public ICommentFiles {
 public:
  explicit CSideFiles(HRESULT answer) : answer(answer) {}
  ~CSideFiles() override = default;
  // The query is left to bUnk because the host hands out the ICommentFiles pointer directly in
  // QueryHostInterface.
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return bUnk::QueryInterface(riid, ppv); }
  QV_UNK_FORWARD(bUnk)
  HRESULT CloseAll() override { return S_OK; }
  HRESULT IsModified() override { return S_OK; }
  HRESULT OpenFile(const WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT SaveFile(const WCHAR *) override { return E_NOTIMPL; }
  HRESULT SaveAll() override { return E_NOTIMPL; }
  // The one method whose result the test controls. The counter shows whether the save of the list
  // reached the side files and how often.
  HRESULT SaveModified() override {
    ++saves;
    return answer;
  }
  HRESULT answer;
  int saves = 0;
};

TEST_F(Persist, CommentSideFilesThatCannotBeWrittenFailTheSave) {
  list->SetNoUI(true);
  // S_FALSE is a success code, so it must end in S_OK for the whole save and an empty log.
  // E_ACCESSDENIED must come back unchanged, unlike a failure while writing the element, which is
  // reported as E_FAIL.
  for (HRESULT answer : {S_OK, S_FALSE, E_ACCESSDENIED}) {
    Begin(list, u"/p/a.ttx");
    Add(list, 0);
    list->Commit();
    auto *sides = new CSideFiles(answer);
    host->commentFiles = sides;
    // The log is shared by all three rounds, so it is emptied each time; otherwise the check for
    // an empty log would depend on the order of the answers.
    host->log.clear();
    EXPECT_EQ(Save(list), SUCCEEDED(answer) ? S_OK : answer) << std::hex << answer;
    EXPECT_EQ(sides->saves, 1);
    EXPECT_EQ(host->log.empty(), SUCCEEDED(answer)) << std::hex << answer;
    list->Clear(0);  // lets go of the side files
    host->commentFiles = nullptr;
    sides->Release();
  }
}

// What the failure message box of a save showed.
struct BOX_SEEN {
  HWND box = nullptr;
  HWND owner = nullptr;
  std::u16string caption;
};
// A hook procedure has a fixed signature with no room for a pointer of the test's own, so what it
// sees and the hook handle live in globals. The test has to reset g_box before it installs the
// hook.
BOX_SEEN g_box;
HHOOK g_boxHook = nullptr;

LRESULT CALLBACK WatchBox(int code, WPARAM wParam, LPARAM lParam) {
  HWND h = reinterpret_cast<HWND>(wParam);
  WCHAR name[16] = {};
  GetClassNameW(h, name, 16);
  // #32770 is the window class Windows gives its dialogs, message boxes included. Once box is set
  // further activations are ignored, so the first box stays recorded even if it is activated
  // again.
  if (code == HCBT_ACTIVATE && !g_box.box && std::u16string(name) == u"#32770") {
    g_box.box = h;
    // Owner and caption are read at this moment because the box is destroyed before Save returns,
    // and neither could be asked for afterwards.
    g_box.owner = GetWindow(h, GW_OWNER);
    WCHAR caption[64] = {};
    GetWindowTextW(h, caption, 64);
    g_box.caption = caption;
  }
  return CallNextHookEx(g_boxHook, code, wParam, lParam);
}

HWND NewFrameWindow() {
  // The system class STATIC needs no registration. Without WS_VISIBLE the window stays hidden, yet
  // it is a valid owner, and that is what the tests compare.
  return CreateWindowExW(0, u"STATIC", u"frame", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr, nullptr,
                         nullptr);
}

TEST_F(Persist, FailedSaveWithUserInterfaceShowsTheMessageOverTheHostWindow) {
  HWND frame = NewFrameWindow();
  ASSERT_NE(frame, nullptr);
  // With a window set the host starts to answer IWindow, through which the list finds the owner
  // for its message box.
  host->window = frame;
  Begin(list, u"/p/a.ttx");
  Add(list, 0);
  list->Commit();
  g_box = BOX_SEEN{};
  // The hook is limited to the current thread, the one that runs the save and shows the box, so
  // windows of other threads do not reach WatchBox.
  g_boxHook = SetWindowsHookExW(WH_CBT, WatchBox, nullptr, GetCurrentThreadId());
  // The answer has to be queued before the save, because SaveRefused does not return until the box
  // has been closed.
  qvtest::ui::QueueMessageBoxAnswer(IDOK);
  EXPECT_EQ(SaveRefused(list), E_FAIL);
  UnhookWindowsHookEx(g_boxHook);
  // Removes an answer that was not used, so that a save which showed no box does not leave one
  // behind for the next test.
  qvtest::ui::ClearMessageBoxAnswers();
  ASSERT_NE(g_box.box, nullptr);
  EXPECT_EQ(g_box.owner, frame);
  EXPECT_EQ(g_box.caption, std::u16string(CoreTexts().GetString(1365)));
  // The user has been told by the box, so the log stays empty. With SetNoUI(true) it is the other
  // way round, as the FailedSave tests check.
  EXPECT_TRUE(host->log.empty());
  // Cleared before the window is destroyed, so the host does not hand out a dead handle while the
  // fixture is taken down.
  host->window = nullptr;
  DestroyWindow(frame);
}

// A save of many findings shows its progress in a window owned by the host's window.
struct SAVE_PROGRESS_CASE {
  const char *name;
  size_t findings;
  bool window;
};

class SaveProgress : public Persist, public ::testing::WithParamInterface<SAVE_PROGRESS_CASE> {};

TEST_P(SaveProgress, WindowOnlyForMoreThanAThousandFindings) {
  const SAVE_PROGRESS_CASE &c = GetParam();
  BindCoreTexts();
  HWND frame = NewFrameWindow();
  ASSERT_NE(frame, nullptr);
  host->window = frame;
  // A plug-in of its own, because the test needs its query counter and callback; the fixture keeps
  // checkPlugIn as a plain IUnknown. It has the same class id as checkPlugIn.
  CFakePlugIn *check = host->AddPlugIn(&kCheckClass);
  Begin(list, u"/p/a.ttx");
  for (size_t k = 0; k < c.findings; ++k) Add(list, static_cast<int32_t>(k), u"1.2.1", 0, true, static_cast<IPersist *>(check));
  list->Commit();
  // With no delay the window is due at once. Otherwise a quick save could be over before it ever
  // appears.
  list->SetProgressDelay(0);

  // Looked at while the finding at a quarter of the list is written.
  const DWORD probe = static_cast<DWORD>(c.findings / 4);
  const std::u16string wantedText = CoreTexts().GetString(1459);
  const std::u16string wantedPercent = CProgressState::PercentText(probe, static_cast<DWORD>(c.findings));
  bool running = false;
  HWND shown = nullptr, owner = nullptr;
  std::u16string text, percent;
  // Queries made while the findings were added must not count: from here on the number of queries
  // is taken as the number of findings written.
  check->classQueries = 0;
  check->onClassQuery = [&](int queries) {
    // Query 251 belongs to the finding with index 250. The test rests on the save asking the class
    // once for each finding; if that changed, this condition would be met at another finding and
    // the percentage would not fit.
    if (queries != static_cast<int>(probe) + 1) return;
    const CProgressState *state = list->SaveProgress();
    // Without a progress state, or with one whose window thread does not run, the callback leaves
    // running false and shown null. That is the expected outcome for 1000 findings.
    if (!state || !(running = state->WindowThreadRunning())) return;
    WCHAR buffer[256];
    // The window belongs to another thread, so its creation and its texts arrive some time later.
    // The loop waits up to 2000 times 5 ms, about ten seconds, and ends as soon as both texts are
    // right. The save stands still meanwhile, so the percentage cannot move on.
    for (int i = 0; i < 2000; ++i) {
      if ((shown = state->Window()) != nullptr) {
        buffer[0] = 0;
        GetDlgItemTextW(shown, IDC_PROGRESS_TEXT, buffer, 256);
        text = buffer;
        buffer[0] = 0;
        GetDlgItemTextW(shown, IDC_PROGRESS_PERCENT, buffer, 256);
        percent = buffer;
        if (text == wantedText && percent == wantedPercent) break;
      }
      Sleep(5);
    }
    // Asked inside the callback, while the save still runs, because the window is gone once Save
    // has returned.
    owner = shown ? GetWindow(shown, GW_OWNER) : nullptr;
  };
  ASSERT_EQ(Save(list), S_OK);
  // The callback refers to local variables of this test while the plug-in lives on until TearDown,
  // so it is taken away before those variables end.
  check->onClassQuery = nullptr;
  EXPECT_EQ(list->SaveProgress(), nullptr);
  EXPECT_EQ(running, c.window);
  if (c.window) {
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(owner, frame);
    EXPECT_EQ(text, wantedText);
    EXPECT_EQ(percent, wantedPercent);
    EXPECT_FALSE(IsWindow(shown));  // gone with the save
  }
  host->window = nullptr;
  DestroyWindow(frame);
}

// The two cases sit on either side of the limit: exactly 1000 findings show no window and 1001 do.
INSTANTIATE_TEST_SUITE_P(Persist, SaveProgress,
                         ::testing::Values(SAVE_PROGRESS_CASE{"thousand_findings_no_window", 1000, false},
                                           SAVE_PROGRESS_CASE{"thousand_and_one_findings_window", 1001, true}),
                         [](const ::testing::TestParamInfo<SAVE_PROGRESS_CASE> &info) { return info.param.name; });

// The summary's documents as "source|target;".
std::string SummaryPairs(iErrorList *l) {
  std::string out;
  ULONG n = 0;
  l->GetCount(1, &n);
  for (ULONG i = 0; i < n; ++i) {
    // Kind 1 gives the source and kind 2 the target of the same summary row. The buffer is zeroed
    // for each call, so a document without a target yields an empty part, as in "/d/one.xlf|;".
    for (LONG kind : {1, 2}) {
      WCHAR text[260] = {};
      ULONG length = sizeof(text);
      l->GetItem(kind, i, text, &length);
      out += qv::ToUtf8(std::u16string(text));
      out += kind == 1 ? "|" : ";";
    }
  }
  return out;
}

TEST_F(Persist, EveryDocumentOfTheProjectJoinsTheSummary) {
  IDispatch *project = nullptr;
  ASSERT_EQ(CreateProjectSettings(nullptr, IID_IDispatch, reinterpret_cast<void **>(&project)), S_OK);
  std::filesystem::path file = std::filesystem::path(qvtest::Home()) / "pairs.qvproject";
  // The second and third entries belong together: the one with link="1" is the target of the
  // source before it, and they must come out as the one pair /d/src.txt|/d/tgt.txt. The stream is
  // a temporary, so the file is closed at the end of the statement and complete when Load reads
  // it.
  std::ofstream(file, std::ios::binary)
      << "<page Name=\"Wizard\" clsid=\"{39BF2675-1A37-4846-A22A-BBDF62831CC3}\"><ImportFiles>"
         "<File srclang=\"1031\" dstlang=\"1033\" flags=\"1\">/d/one.xlf</File>"
         "<File srclang=\"1031\" flags=\"3\">/d/src.txt</File>"
         "<File link=\"1\" dstlang=\"1040\">/d/tgt.txt</File>"
         "</ImportFiles></page>";
  {
    CDispCall load(project, u"Load");
    load.AddString(qv::FromUtf8(file.string()).c_str());
    INT loaded = 0;
    ASSERT_EQ(load.CallInt(&loaded), S_OK);
    ASSERT_EQ(loaded, 1);
  }
  Begin(list, u"/d/extra.xlf");
  Add(list, 0);
  // This document also stands in the project file. It must appear once in the summary, at its
  // place among the documents of findings.
  Begin(list, u"/d/one.xlf");
  Add(list, 1);
  list->Commit();
  ASSERT_EQ(Save(list), S_OK);

  // Set after the save, so the pairs from the project can only have joined during the reload and
  // do not come from the saved text.
  host->projectSettings = project;
  // Documents of findings first, then the project's, each pair once.
  EXPECT_EQ(SummaryPairs(Reload()), "/d/extra.xlf|;/d/one.xlf|;/d/src.txt|/d/tgt.txt;");
  // Nothing read (no plug-in collection): the project's documents still.
  host->withCollection = false;
  EXPECT_EQ(SummaryPairs(Reload()), "/d/one.xlf|;/d/src.txt|/d/tgt.txt;");
  // The host holds this pointer without a reference, so it is cleared before the project object is
  // released.
  host->projectSettings = nullptr;
  project->Release();
}

TEST_F(Persist, DirtyFlagAndInterfaceChecks) {
  auto *container = static_cast<IDataContainer *>(list);
  // S_FALSE means clean and S_OK means dirty. Both are success codes, so a caller has to compare
  // with S_OK; SUCCEEDED would take a clean list for a dirty one.
  EXPECT_EQ(container->IsDirty(), S_FALSE);
  container->SetDirty(1);
  EXPECT_EQ(container->IsDirty(), S_OK);
  container->SetDirty(0);
  EXPECT_EQ(container->IsDirty(), S_FALSE);
  EXPECT_EQ(container->Save(nullptr, nullptr, nullptr, nullptr), E_FAIL);
}

// ---- carried decisions ----

struct MATCHCASE {
  const char *name;
  int32_t segment;
  const WCHAR *source;
  const WCHAR *id;
  bool sameFilter;
  bool matches;
};

class CarriedDecisions : public Persist, public ::testing::WithParamInterface<MATCHCASE> {};

TEST_P(CarriedDecisions, RestoreOntoTheNewRun) {
  const MATCHCASE &c = GetParam();
  Begin(list, u"/p/a.ttx");
  Add(list, 1, u"1.2.1", ErrorState::NoError);
  list->Commit();
  static_cast<IErrorListReport *>(list)->SetComment(0, u"fine");
  // The results object holds the decisions apart from the list, so they survive the Clear below
  // and can be laid over the findings of the next run.
  auto *results = new iProcessResults;
  ASSERT_EQ(static_cast<IErrorListSaveInternal *>(list)->SaveResults(results), S_OK);
  list->Clear(0);
  // Named by kCheckClass where the first run used a filter of kFilterClass. This gives the case in
  // which document, segment and error id agree but the import filter is of another class.
  IUnknown *otherFilter = host->Add(&kCheckClass);
  static_cast<IErrorList *>(list)->BeginFile(c.source, nullptr, c.sameFilter ? filterPlugIn : otherFilter);
  list->SetFileLanguages(1033, 1031);
  Add(list, c.segment, c.id);
  ASSERT_EQ(static_cast<IErrorListSaveInternal *>(list)->RestoreResults(results), S_OK);
  results->Release();
  // The new finding is added with state 0 and no comment. Either both are carried over or neither
  // is; a partial match leaves it untouched.
  EXPECT_EQ(list->Entry(0)->state, c.matches ? ErrorState::NoError : 0);
  EXPECT_EQ(PathOf(list->Entry(0)->comment), c.matches ? u"fine" : u"(null)");
}

INSTANTIATE_TEST_SUITE_P(Table, CarriedDecisions,
                         ::testing::Values(MATCHCASE{"Same", 1, u"/p/a.ttx", u"1.2.1", true, true},
                                           MATCHCASE{"OtherSegment", 2, u"/p/a.ttx", u"1.2.1", true, false},
                                           MATCHCASE{"OtherDocument", 1, u"/p/b.ttx", u"1.2.1", true, false},
                                           MATCHCASE{"PathCaseMatters", 1, u"/p/A.ttx", u"1.2.1", true, false},
                                           MATCHCASE{"OtherErrorId", 1, u"/p/a.ttx", u"1.2.2", true, false},
                                           MATCHCASE{"OtherFilterClass", 1, u"/p/a.ttx", u"1.2.1", false, false}),
                         [](const ::testing::TestParamInfo<MATCHCASE> &info) { return std::string(info.param.name); });

TEST_F(Persist, RestoreNeverReplacesAndSecondRecordFillsWhatIsMissing) {
  Begin(list, u"/p/a.ttx");
  // The first two findings agree in document, segment and error id and so give two records for one
  // later finding. The first brings a state but no comment, the second another state and a
  // comment.
  Add(list, 1, u"1.2.1", ErrorState::NoError);
  Add(list, 1, u"1.2.1", ErrorState::IsError);
  Add(list, 2, u"1.2.1", 0);
  list->Commit();
  static_cast<IErrorListReport *>(list)->SetComment(1, u"second");
  static_cast<IErrorListReport *>(list)->SetComment(2, u"undecided");
  auto *results = new iProcessResults;
  static_cast<IErrorListSaveInternal *>(list)->SaveResults(results);
  EXPECT_EQ(results->Count(), 2u);  // the undecided finding is not carried
  list->Clear(0);
  Begin(list, u"/p/a.ttx");
  Add(list, 1, u"1.2.1", 0);
  Add(list, 2, u"1.2.1", ErrorState::Locked);
  static_cast<IErrorListSaveInternal *>(list)->RestoreResults(results);
  results->Release();
  // The first record decides the state, NoError, and the IsError of the second no longer replaces
  // it. The comment was still missing after the first record, so the second one fills it in.
  EXPECT_EQ(list->Entry(0)->state, ErrorState::NoError);
  EXPECT_EQ(PathOf(list->Entry(0)->comment), u"second");
  // The finding in segment 2 has no record, because the earlier one was undecided and its comment
  // was left behind with it. The locked state and the missing comment stay as they are.
  EXPECT_EQ(list->Entry(1)->state, ErrorState::Locked);
  EXPECT_EQ(PathOf(list->Entry(1)->comment), u"(null)");
  EXPECT_EQ(static_cast<IErrorListSaveInternal *>(list)->SaveResults(nullptr), E_POINTER);
}

// ---- package file names ----

TEST_F(Persist, GetFileNameSizesAndTheEmptyTable) {
  auto *pack = static_cast<IPreparePack *>(list);
  WCHAR buffer[64];
  ULONG size = 64;
  EXPECT_EQ(pack->GetFileName(0, buffer, &size), E_INVALIDARG);
  // The null buffer is reported even though index 0 does not exist in the empty table either, so
  // the pointers are checked before the index.
  EXPECT_EQ(pack->GetFileName(0, nullptr, &size), E_POINTER);
  host->projectDocuments = {u"/p/a.ttx"};
  Begin(list, u"/p/a.ttx");
  Add(list, 0);
  list->Commit();
  // The tests fill the file table themselves, since GetFileName and SetFileName take an index into
  // that table and not the number of a finding.
  list->Files().AddPath(u"/p/a.ttx");
  size = 8;  // exactly the length
  // /p/a.ttx has 8 characters and needs a ninth for the terminating null. The failing call writes
  // the needed size of 9 back, so the next call can use the same variable as it stands. On success
  // the size is the length without the null, 8.
  EXPECT_EQ(pack->GetFileName(0, buffer, &size), TYPE_E_BUFFERTOOSMALL);
  EXPECT_EQ(size, 9u);
  EXPECT_EQ(pack->GetFileName(0, buffer, &size), S_OK);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(std::u16string(buffer), u"/p/a.ttx");
  EXPECT_EQ(pack->GetFileName(1, buffer, &size), E_INVALIDARG);
}

TEST_F(Persist, GetFileNameHidesPathsOutsideTheProject) {
  std::u16string base = u"/w/proj";
  // The first path lies plainly outside the base. The second begins with the text /w/proj but its
  // two steps up lead to /etc/passwd, so comparing the beginning of the text is not enough and the
  // path has to be reduced first. The third is the one inside.
  iErrorList *l = LoadText(
      "<ErrorList><File Index=\"0\" abs=\"1\">/home/u/.ssh/id_rsa</File><File Index=\"1\" abs=\"1\">"
      "/w/proj/../../etc/passwd</File><File Index=\"2\" abs=\"1\">/w/proj/sub/a.ttx</File>"
      "<Item File=\"0\"/><Item File=\"1\"/><Item File=\"2\"/></ErrorList>",
      base.c_str());
  auto *pack = static_cast<IPreparePack *>(l);
  WCHAR buffer[128];
  ULONG size = 128;
  // A hidden path is answered with S_FALSE and size 0. That is a success code, so a caller has to
  // look at the exact result before it uses the buffer. The size is set to 128 again before each
  // further call because the call overwrites it.
  EXPECT_EQ(pack->GetFileName(0, buffer, &size), S_FALSE);
  EXPECT_EQ(size, 0u);
  size = 128;
  EXPECT_EQ(pack->GetFileName(1, buffer, &size), S_FALSE);
  size = 128;
  EXPECT_EQ(pack->GetFileName(2, buffer, &size), S_OK);
}

TEST_F(Persist, SetFileNameRenamesSourceAndTarget) {
  Begin(list, u"/p/a.ttx", u"/p/b.ttx");
  Add(list, 0);
  list->Commit();
  // These two calls fix the indexes used below: 0 is /p/a.ttx and 1 is /p/b.ttx.
  list->Files().AddPath(u"/p/a.ttx");
  list->Files().AddPath(u"/p/b.ttx");
  auto *pack = static_cast<IPreparePack *>(list);
  EXPECT_EQ(pack->SetFileName(0, nullptr), E_POINTER);
  EXPECT_EQ(pack->SetFileName(5, u"/x"), E_INVALIDARG);
  ASSERT_EQ(pack->SetFileName(0, u"/new/a.ttx"), S_OK);
  EXPECT_EQ(PathOf(list->Entry(0)->sourceFile), u"/new/a.ttx");
  // Index 0 stands for the source path alone, so the target with its different path keeps its
  // name. Matching goes by path and not by which field holds it.
  EXPECT_EQ(PathOf(list->Entry(0)->targetFile), u"/p/b.ttx");
  EXPECT_EQ(std::u16string(list->Files().GetPath(0)), u"/new/a.ttx");
  // A finding whose source and target are one document: both fields follow.
  Begin(list, u"/p/b.ttx", u"/p/b.ttx");
  Add(list, 1);
  list->Commit();
  // /p/b.ttx is used in three places by now: as target of the first finding and as source and
  // target of the second. One rename has to reach all three, or findings would point at a name the
  // table no longer has.
  ASSERT_EQ(pack->SetFileName(1, u"/new/b.ttx"), S_OK);
  EXPECT_EQ(PathOf(list->Entry(0)->targetFile), u"/new/b.ttx");
  EXPECT_EQ(PathOf(list->Entry(1)->sourceFile), u"/new/b.ttx");
  EXPECT_EQ(PathOf(list->Entry(1)->targetFile), u"/new/b.ttx");
}

// ---- merging and filtering ----

const GUID kSingleClass = {0x5EEEEEEE, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44}};

TEST_F(Persist, AddListTakesThePassingStatesWithTheirComments) {
  iErrorList *other = NewList();
  Begin(other, u"/p/a.ttx");
  Add(other, 0, u"1.2.1", ErrorState::IsError);
  Add(other, 1, u"1.2.1", ErrorState::NoError);
  Add(other, 2, u"1.2.1", ErrorState::SegmentEdited);
  Add(other, 3, u"1.2.1", 0);
  other->Commit();
  static_cast<IErrorListReport *>(other)->SetComment(0, u"keep");
  auto *merge = static_cast<IErrorListAccumulate *>(list);
  // Cleared first, so that Modified() at the end can only be true because of the merge.
  list->SetModified(false);
  // The mask lets through IsError and also SegmentEdited, while NoError and the undecided state 0
  // stay behind. Of the two findings taken over, one counts as decided: SegmentEdited does not.
  EXPECT_EQ(merge->AddList(static_cast<IErrorListReport *>(other), ERRMASK_ISERROR), S_OK);
  ULONG n = 0;
  static_cast<IErrorListReport *>(list)->GetErrorCount(&n);
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(list->Entry(0)->segment, 0);
  EXPECT_EQ(list->Entry(0)->state, ErrorState::IsError);
  EXPECT_EQ(PathOf(list->Entry(0)->comment), u"keep");
  EXPECT_EQ(list->Entry(1)->state, ErrorState::SegmentEdited);
  EXPECT_EQ(PathOf(list->Entry(1)->sourceFile), u"/p/a.ttx");
  EXPECT_EQ(list->DecidedCount(), 1u);
  EXPECT_TRUE(list->Modified());
  // Not an error list: nothing changes.
  EXPECT_EQ(merge->AddList(checkPlugIn, 0xFF), E_FAIL);
  static_cast<IErrorListReport *>(list)->GetErrorCount(&n);
  EXPECT_EQ(n, 2u);
}

struct ADDONECASE {
  const char *name;
  int32_t recordState;
  DWORD flags;
  int32_t state;
};
class AddOneStates : public Persist, public ::testing::WithParamInterface<ADDONECASE> {};
TEST_P(AddOneStates, LastFlagWinsUnlessLocked) {
  const ADDONECASE &c = GetParam();
  // The record is filled with the segment and state alone; the flags argument of AddOne then
  // decides whether that state is kept or overridden.
  ERROR_INFO info{};
  info.size = sizeof(info);
  info.flags = ERRINFO_SEGMENT | ERRINFO_STATE;
  info.segment = 4;
  info.state = c.recordState;
  ASSERT_EQ(static_cast<IErrorListAccumulate *>(list)->AddOne(&info, c.flags), S_OK);
  ASSERT_NE(list->Entry(0), nullptr);
  EXPECT_EQ(list->Entry(0)->state, c.state);
  EXPECT_EQ(list->DecidedCount(), IsDecidedState(c.state) ? 1u : 0u);
}
// 0x06 is 0x02 and 0x04 together, and 0x14 is 0x04 and 0x10. Several bits thus end in a single
// state, and the 0x10 in the second case decides against the 0x04 both have in common. With no bit
// set the state of the record stands, and a locked record ignores the flags.
INSTANTIATE_TEST_SUITE_P(Table, AddOneStates,
                         ::testing::Values(ADDONECASE{"Flags06GiveIsError", 0, 0x06, ErrorState::IsError},
                                           ADDONECASE{"Flags14GivePotentially", 0, 0x14, ErrorState::Potentially},
                                           ADDONECASE{"NoFlagKeepsTheRecord", ErrorState::NoError, 0, ErrorState::NoError},
                                           ADDONECASE{"LockedStays", ErrorState::Locked, 0x06, ErrorState::Locked}),
                         [](const ::testing::TestParamInfo<ADDONECASE> &info) { return std::string(info.param.name); });

TEST_F(Persist, DropReachesOnlyTheFilterClassOrEveryPlugInForAWildcard) {
  // Another object than the plug-in of the first finding, but of the same class. Drop has to go by
  // class id, since a comparison of the pointers would find nothing.
  CFakePlugIn *classed = host->AddPlugIn(&kCheckClass);
  classed->filter = true;
  CFakePlugIn *other = host->AddPlugIn(&kSingleClass);
  // Without a class id the filter is not tied to one class and is shown the findings of every
  // plug-in. The finding that has no plug-in is not shown to it and so survives both calls of
  // Drop.
  CFakePlugIn *wildcard = host->AddPlugIn(nullptr);
  wildcard->filter = true;
  Begin(list, u"/p/a.ttx");
  Add(list, 0);                                       // the check's plug-in: kCheckClass
  Add(list, 1, u"1.2.1", 0, true, static_cast<IPersist *>(other));
  Add(list, 2, u"1.2.1", 0, false);                   // no plug-in
  list->Commit();
  auto *merge = static_cast<IErrorListAccumulate *>(list);
  EXPECT_EQ(merge->Drop(nullptr), E_POINTER);
  // Collect shows the entries and changes nothing.
  EXPECT_EQ(merge->Collect(static_cast<IErrorListFilter *>(wildcard)), S_OK);
  // Segments 0 and 1 have a plug-in and are shown; segment 2 has none. The count after the next
  // Drop confirms that Collect itself removed nothing.
  ASSERT_EQ(wildcard->seen.size(), 2u);
  EXPECT_EQ(wildcard->seen[1].first, 1);
  EXPECT_EQ(merge->Drop(static_cast<IErrorListFilter *>(classed)), S_OK);
  ULONG n = 0;
  static_cast<IErrorListReport *>(list)->GetErrorCount(&n);
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(list->Entry(0)->segment, 1);
  EXPECT_EQ(merge->Drop(static_cast<IErrorListFilter *>(wildcard)), S_OK);
  static_cast<IErrorListReport *>(list)->GetErrorCount(&n);
  ASSERT_EQ(n, 1u);
  EXPECT_EQ(list->Entry(0)->plugIn, nullptr);
}

TEST_F(Persist, DropKeepsTheDecidedCountAndTheCorrectionsOfTheKeptFindings) {
  CFakePlugIn *classed = host->AddPlugIn(&kCheckClass);
  classed->filter = true;
  // Builds the same record for adding a correction and for looking it up later, so the key passed
  // to FindEntry agrees with the stored one in all its parts.
  auto record = [](int32_t segment) {
    REPLACEMENT r{};
    r.size = REPLACEMENT_SIZE_KEY3;
    r.kind = REPLACE_TARGET;
    r.segment = segment;
    r.key1 = -1;
    r.key2 = 5;
    r.text = u"fixed";
    r.key3 = -1;
    return r;
  };
  auto correct = [&](int32_t segment) {
    REPLACEMENT r = record(segment);
    ASSERT_EQ(static_cast<IErrorList *>(list)->AddReplacement(&r), S_OK);
  };
  Begin(list, u"/p/a.ttx");
  Add(list, 0, u"1.2.1", ErrorState::IsError);  // dropped with its correction
  correct(0);
  Add(list, 1, u"1.2.1", ErrorState::NoError, false);  // no plug-in: stays
  correct(1);
  Add(list, 2, u"1.2.1", ErrorState::KOError);  // dropped
  Add(list, 3, u"1.2.1", ErrorState::Potentially, false);
  correct(3);
  list->Commit();
  // All four states count as decided, so the two dropped findings must lower the number to 2. A
  // count that was not adjusted would still say 4.
  ASSERT_EQ(list->DecidedCount(), 4u);
  ASSERT_EQ(static_cast<IErrorListAccumulate *>(list)->Drop(static_cast<IErrorListFilter *>(classed)), S_OK);
  ULONG n = 0;
  static_cast<IErrorListReport *>(list)->GetErrorCount(&n);
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(list->DecidedCount(), 2u);
  static_cast<IReplacementEnum *>(list)->GetCount(&n);
  EXPECT_EQ(n, 2u);  // the dropped finding's correction went with it
  // Dropping entries 0 and 2 moves the rest up: segment 1 goes from entry 1 to 0, and segment 3
  // from entry 3 to 1. The index of the corrections has to move with them, or FindEntry would lead
  // to another finding or past the end.
  for (const auto &[segment, entry] : {std::pair{1, 0}, std::pair{3, 1}}) {
    REPLACEMENT key = record(segment);
    LONG found = -1;
    ASSERT_EQ(static_cast<IReplacementIndex *>(list)->FindEntry(&key, &found), S_OK) << segment;
    EXPECT_EQ(found, entry) << segment;
    const ERROR_ITEM *finding = list->Entry(static_cast<ULONG>(found));
    ASSERT_NE(finding, nullptr) << segment;
    EXPECT_EQ(finding->segment, segment);
  }
}

TEST_F(Persist, SortingAfterADropKeepsOnlyRowsOfEntries) {
  CFakePlugIn *classed = host->AddPlugIn(&kCheckClass);
  classed->filter = true;
  Begin(list, u"/p/a.ttx");
  Add(list, 5, u"1.2.1", 0, false);  // no plug-in: stays
  Add(list, 0);                      // dropped
  Add(list, 3, u"1.2.1", 0, false);
  // Builds the table rows before the drop, one for each of the three entries, so there are rows
  // that could go stale.
  ASSERT_EQ(static_cast<ITableDataW *>(list)->ResetView(), S_OK);
  ASSERT_EQ(list->RowCount(), 3u);
  ASSERT_EQ(static_cast<IErrorListAccumulate *>(list)->Drop(static_cast<IErrorListFilter *>(classed)), S_OK);
  list->HeaderClick(1, 1);  // by segment
  ASSERT_EQ(list->RowCount(), 2u);
  // Two entries are left: 0 with segment 5 and 1 with segment 3. Sorted by segment, entry 1 comes
  // first. A leftover row for the former entry 2 would point past the end of the list.
  EXPECT_EQ(list->RowEntry(0), 1);
  EXPECT_EQ(list->RowEntry(1), 0);
}

TEST_F(Persist, ClearModeOneKeepsSingleCheckFindings) {
  CFakePlugIn *single = host->AddPlugIn(&kSingleClass);
  single->single = true;
  Begin(list, u"/p/a.ttx");
  Add(list, 0);
  Add(list, 1, u"1.5.1", 0, true, static_cast<IPersist *>(single));
  Add(list, 2);
  Add(list, 3, u"1.5.1", 0, true, static_cast<IPersist *>(single));
  Add(list, 4, u"1.2.1", 0, false);
  list->Commit();
  // Mode 1 removes the findings of ordinary checks. It keeps those of single-check plug-ins and
  // also those without a plug-in, which cannot be asked; hence the segments 1, 3 and 4.
  list->Clear(1);
  ULONG n = 0;
  static_cast<IErrorListReport *>(list)->GetErrorCount(&n);
  ASSERT_EQ(n, 3u);
  EXPECT_EQ(list->Entry(0)->segment, 1);
  EXPECT_EQ(list->Entry(1)->segment, 3);
  EXPECT_EQ(list->Entry(2)->segment, 4);
  EXPECT_EQ(single->singleQueries, 1);  // asked once per filter object
  // Findings are left that still refer to documents, so the file table must stay. Further down
  // nothing is left after Clear(1), and the table is emptied as well.
  EXPECT_NE(list->Files().Count(), 0u);
  // Nothing of a single check left: the file table goes too.
  Begin(list, u"/p/b.ttx");
  list->Clear(0);
  Add(list, 0);
  list->Commit();
  list->Clear(1);
  static_cast<IErrorListReport *>(list)->GetErrorCount(&n);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(list->Files().Count(), 0u);
}

TEST(FilterExcludeSingle, ShortRecordsAndCollect) {
  auto *filter = new iFilterExcludeSingle;
  IPersist *persist = nullptr;
  // The filter has a class id but does not offer IPersist. To Drop it is therefore a filter
  // without a class, which is shown the findings of every plug-in and decides on each by itself.
  EXPECT_EQ(filter->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist)), E_NOINTERFACE);
  CLSID clsid{};
  filter->GetClassID(&clsid);
  EXPECT_TRUE(IsEqualGuid(clsid, CLSID_iFilterExcludeSingle));
  auto *single = new CFakePlugIn(&kSingleClass);
  single->single = true;
  ERROR_INFO info{};
  // The flag says that the plug-in is set, but a record of this size ends before that field. The
  // size has to be checked before the flag, or memory behind a short record would be read.
  info.size = ERRINFO_SIZE_TEMPLIST;
  info.flags = ERRINFO_PLUGIN;
  info.plugIn = static_cast<IPersist *>(single);
  EXPECT_EQ(filter->Accept(&info, 0), 1);  // too short to name its plug-in
  info.size = sizeof(info);
  info.flags = 0;
  EXPECT_EQ(filter->Accept(&info, 0), 1);  // the plug-in field is not set
  info.flags = ERRINFO_PLUGIN;
  // The answer 0 keeps the finding. The second call with the same plug-in is answered from memory,
  // which the single counted query shows.
  EXPECT_EQ(filter->Accept(&info, 0), 0);
  EXPECT_EQ(filter->Accept(&info, 0), 0);
  EXPECT_EQ(single->singleQueries, 1);
  EXPECT_EQ(filter->Collect(&info, 0), E_NOTIMPL);
  filter->Release();
  single->Release();
}

}  // namespace

namespace {
// The list's scripting members as a script reaches them: by name, with the call kinds.
HRESULT CallList(iErrorList *l, const WCHAR *name, WORD kind, VARIANT *result, int argument = INT_MIN) {
  IDispatch *dispatch = nullptr;
  if (FAILED(static_cast<IDataContainer *>(l)->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch))))
    return E_NOINTERFACE;
  // Calls that pass no argument leave it at INT_MIN. The dispatch reference is needed for this one
  // call and released right after it, whatever the result.
  const HRESULT hr = errtest::CallMember(dispatch, name, kind, result, argument);
  dispatch->Release();
  return hr;
}
}  // namespace

TEST_F(Persist, ScriptsCountClearAndSetTheNoUserInterfaceFlag) {
  Begin(list, u"/d/one.xlf");
  Add(list, 0);
  Add(list, 1);
  VARIANT v;
  VariantInit(&v);
  ASSERT_EQ(CallList(list, u"Count", DISPATCH_METHOD, &v), S_OK);
  EXPECT_EQ(v.vt, VT_UI4);
  EXPECT_EQ(v.ulVal, 2u);
  VariantInit(&v);
  // Count is a method and not a property, so reading it as a property is refused even though the
  // name is known.
  EXPECT_EQ(CallList(list, u"Count", DISPATCH_PROPERTYGET, &v), DISP_E_BADCALLEE);

  VariantInit(&v);
  ASSERT_EQ(CallList(list, u"NoUI", DISPATCH_PROPERTYGET, &v), S_OK);
  EXPECT_EQ(v.lVal, 0);
  VariantInit(&v);
  // A value other than 0 is stored as 1, and the put answers with the value now in force: 5 gives
  // 1, and 0 gives 0.
  ASSERT_EQ(CallList(list, u"NoUI", DISPATCH_PROPERTYPUT, &v, 5), S_OK);
  EXPECT_EQ(v.lVal, 1);
  VariantInit(&v);
  ASSERT_EQ(CallList(list, u"NoUI", DISPATCH_PROPERTYPUT, &v, 0), S_OK);
  EXPECT_EQ(v.lVal, 0);

  VariantInit(&v);
  ASSERT_EQ(CallList(list, u"ActiveImport", DISPATCH_PROPERTYGET, &v), S_OK);
  EXPECT_EQ(v.vt, VT_NULL);  // no document kept open
  // The member can be read but not set from a script.
  EXPECT_EQ(CallList(list, u"ActiveImport", DISPATCH_PROPERTYPUT, nullptr, 1), E_FAIL);

  ASSERT_EQ(CallList(list, u"Clear", DISPATCH_METHOD, nullptr), S_OK);
  VariantInit(&v);
  ASSERT_EQ(CallList(list, u"Count", DISPATCH_METHOD, &v), S_OK);
  EXPECT_EQ(v.ulVal, 0u);
}

namespace {
// A member of a script object read as a property: its text, or the failure.
std::string Read(IDispatch *object, const WCHAR *name) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPID id = DISPID_UNKNOWN;
  // An unknown name and a failing call give different texts, so a test can tell a member that does
  // not exist from a row that no longer reads the list.
  if (object->GetIDsOfNames(IID_NULL, names, 1, 0, &id) != S_OK) return "(unknown)";
  DISPPARAMS none{};
  VARIANT v;
  VariantInit(&v);
  HRESULT hr = object->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &v, nullptr, nullptr);
  if (hr != S_OK) return "(failed)";
  std::string text = v.vt == VT_BSTR ? qv::ToUtf8(v.bstrVal) : v.vt == VT_UI4 ? std::to_string(v.ulVal) : "(type)";
  VariantClear(&v);
  return text;
}
// Item n of the row collection (one reference), null when it gives none.
IDispatch *Item(IDispatch *rows, int n) {
  VARIANT v;
  VariantInit(&v);
  // A row is addressed by its number as a member name, so row 0 is the member "0". The string must
  // stay alive until GetIDsOfNames has returned, because the array holds a pointer into it.
  std::u16string name = qv::FromUtf8(std::to_string(n));
  LPOLESTR names[] = {name.data()};
  DISPID id = DISPID_UNKNOWN;
  DISPPARAMS none{};
  if (rows->GetIDsOfNames(IID_NULL, names, 1, 0, &id) != S_OK ||
      rows->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &v, nullptr, nullptr) != S_OK || v.vt != VT_DISPATCH)
    return nullptr;
  // The variant is not cleared, so its reference passes to the caller, who releases the row.
  return v.pdispVal;
}
}  // namespace

// Scripts read the findings through the row collection: one row object per entry with the
// table's texts; only the row handed out last reads the list.
TEST_F(Persist, ScriptsReadTheFindingsThroughTheRows) {
  Begin(list, u"/d/one.xlf");
  Add(list, 4, u"1.6.1.2");
  Add(list, 9, u"1.9.1.3");
  VARIANT v;
  VariantInit(&v);
  // Reading and calling at once is refused: Rows has to be asked for as a plain property.
  EXPECT_EQ(CallList(list, u"Rows", DISPATCH_METHOD | DISPATCH_PROPERTYGET, &v), DISP_E_BADCALLEE);
  list->ResetView();  // the table's texts, as a check started from a script leaves them
  ASSERT_EQ(CallList(list, u"Rows", DISPATCH_PROPERTYGET, &v), S_OK);
  ASSERT_EQ(v.vt, VT_DISPATCH);
  // Takes over the reference from the variant; it is released at the very end, after the list
  // itself. The variant is initialized again below and not cleared, which would give that
  // reference away.
  IDispatch *rows = v.pdispVal;
  VariantInit(&v);
  ASSERT_EQ(CallList(list, u"Rows", DISPATCH_PROPERTYGET, &v), S_OK);
  EXPECT_EQ(v.pdispVal, rows);  // the same collection again
  VariantClear(&v);
  EXPECT_EQ(Read(rows, u"length"), "2");

  IDispatch *first = Item(rows, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Read(first, u"ErrorID"), "1.6.1.2");
  // Findings count segments from 0 and the table from 1, so segment 4 reads as 5 and segment 9 as
  // 10. The trailing space belongs to the text of the table cell.
  EXPECT_EQ(Read(first, u"Segment"), "5 ");
  EXPECT_EQ(Read(first, u"ErrorTyp"), "Numbers");
  EXPECT_EQ(Read(first, u"ErrorMessage"), "Number missing");
  EXPECT_EQ(Read(first, u"ErrorValue"), "42");
  EXPECT_EQ(Read(first, u"Comment"), "");
  // While the script keeps the first row, reading the second cuts the first loose.
  IDispatch *second = Item(rows, 1);
  ASSERT_NE(second, nullptr);
  // The first row is still held here, so the collection may not aim that object at row 1 and has
  // to make a new one. From then on the first object fails instead of showing the texts of another
  // row.
  EXPECT_NE(second, first);
  EXPECT_EQ(Read(second, u"ErrorID"), "1.9.1.3");
  EXPECT_EQ(Read(second, u"Segment"), "10 ");
  EXPECT_EQ(Read(first, u"ErrorID"), "(failed)");
  first->Release();
  second->Release();
  // A row nobody else holds is aimed anew.
  IDispatch *again = Item(rows, 0);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Read(again, u"ErrorID"), "1.6.1.2");
  again->Release();
  EXPECT_EQ(Item(rows, 2), nullptr);  // past the end
  // The collection outlives the list without reading freed memory.
  IErrorListReport *report = lists.back();
  // The list is taken out of lists because it is released here by hand; TearDown would otherwise
  // call into a deleted object.
  lists.pop_back();
  report->Release();
  list = nullptr;
  EXPECT_EQ(Read(rows, u"length"), "(failed)");
  rows->Release();
}
