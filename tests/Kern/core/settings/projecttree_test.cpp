// The project settings tree over a collection of every kind of plug-in: the branches each
// user mode and the wizard show, where each plug-in hangs, the common report node, the
// unknown page hidden when empty, flags left alone when building for storing; the check of
// recorded plug-in versions.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>
#include <interfaces/checkrun.h>
#include <interfaces/importfilter.h>
#include <interfaces/logfile.h>
#include <interfaces/plugin.h>
#include <interfaces/report.h>
#include <interfaces/tools.h>
#include <win32/wstring.h>
#include "coretexts.h"
#include "lang/multilang.h"
#include "objects/node.h"
#include "objects/unk.h"
#include "plugins.h"
#include "settings/commonreport.h"
#include "settings/listpages.h"
#include "settings/projecttree.h"
#include "support/test_env.h"

namespace {

// Each kind is one bit, so a plug-in can have several. The last bit works the other way round and
// takes the IPlugIn interface away.
enum Kind : unsigned {
  kFilter = 1, kSegments = 2, kSingle = 4, kFile = 8, kImport = 0x10, kReport = 0x20, kCommon = 0x40,
  kLearn = 0x80, kData = 0x100, kTool = 0x200, kNoPlugIn = 0x400,
};

// A plug-in that answers the interfaces of its kinds (all with its IPlugIn part).
class Plug final : public bUnk, public biNode, public biOptional, public IPlugIn, public IPersist {
 public:
  Plug(unsigned kinds, const CLSID &clsid) : kinds(kinds), clsid(clsid) {}
  QV_UNK_FORWARD(bUnk)
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // An interface is answered when the plug-in has at least one bit of its row. A kSingle plug-in
    // thus also answers IProcessSegments, and a kCommon one also answers IReport.
    struct Row {
      const IID *iid;
      unsigned kind;
    };
    static const Row rows[] = {{&IID_IProcessFilter, kFilter},   {&IID_IProcessSegments, kSegments | kSingle},
                               {&IID_ISingleProcessSegments, kSingle}, {&IID_IProcessFile, kFile},
                               {&IID_IImportFilter, kImport},     {&IID_IReport, kReport | kCommon},
                               {&IID_ICommonReportExchange, kCommon}, {&IID_ILearnPlugins, kLearn},
                               {&IID_IExchangeData, kData},       {&IID_IToolPlugin, kTool}};
    for (const Row &row : rows)
      if (IsEqualGuid(riid, *row.iid)) {
        // An interface from the table that the kinds do not cover ends here and is not passed on
        // to bUnk. For the others the returned pointer is the IPlugIn part, so it can be tested
        // for and released, but the methods of the named interface must not be called on it.
        if (!(kinds & row.kind)) return E_NOINTERFACE;
        *ppv = static_cast<IPlugIn *>(this);
        AddRef();
        return S_OK;
      }
    // One INodeEx pointer serves both node interfaces. A plug-in with kNoPlugIn falls through to
    // bUnk when asked for IPlugIn.
    if (IsEqualGuid(riid, IID_INode) || IsEqualGuid(riid, IID_INodeEx)) *ppv = static_cast<INodeEx *>(this);
    else if (IsEqualGuid(riid, IID_IOptionalElement)) *ppv = static_cast<IOptionalElement *>(this);
    else if (IsEqualGuid(riid, IID_IOptionalElementInfo)) *ppv = static_cast<IOptionalElementInfo *>(this);
    else if (IsEqualGuid(riid, IID_IPlugIn) && !(kinds & kNoPlugIn)) *ppv = static_cast<IPlugIn *>(this);
    else if (IsEqualGuid(riid, IID_IPersist)) *ppv = static_cast<IPersist *>(this);
    else return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  HRESULT SetLanguage(LANGID) override { return S_OK; }
  HRESULT GetOrder(LONG *order) override { return order ? (*order = 0, S_OK) : E_POINTER; }
  HRESULT GetClassID(CLSID *out) override { return out ? (*out = clsid, S_OK) : E_POINTER; }

 private:
  unsigned kinds;
  // Different for each plug-in in Fixture; the version check writes it into the log line.
  CLSID clsid;
};

// The collection's node of one plug-in: its own option flags, the plug-in as IPlugIn.
class Entry final : public bUnk, public biNode, public biOptional {
 public:
  // Keeps its own reference to the plug-in, returned in the destructor, so the entry may outlive
  // the caller's reference.
  explicit Entry(Plug *plug) : plug(plug) { plug->AddRef(); }
  ~Entry() override { plug->Release(); }
  QV_UNK_FORWARD(bUnk)
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The node and the option flags are the entry's own and separate from those of the plug-in.
    // IPlugIn and ICommonReportExchange come from the plug-in, which counts the reference itself,
    // so those branches return before the AddRef below.
    if (IsEqualGuid(riid, IID_INode) || IsEqualGuid(riid, IID_INodeEx)) *ppv = static_cast<INodeEx *>(this);
    else if (IsEqualGuid(riid, IID_IOptionalElement)) *ppv = static_cast<IOptionalElement *>(this);
    else if (IsEqualGuid(riid, IID_IOptionalElementInfo)) *ppv = static_cast<IOptionalElementInfo *>(this);
    else if (IsEqualGuid(riid, IID_IPlugIn)) return plug->QueryInterface(riid, ppv);
    else if (IsEqualGuid(riid, IID_ICommonReportExchange)) return plug->QueryInterface(riid, ppv);
    else return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  Plug *plug;
};

// The plug-in collection (and the host that offers it).
class Collection final : public bUnk, public biNode, public IPlugInCollection {
 public:
  QV_UNK_FORWARD(bUnk)
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_INode) || IsEqualGuid(riid, IID_INodeEx)) *ppv = static_cast<INodeEx *>(this);
    else if (IsEqualGuid(riid, IID_IPlugInCollection)) *ppv = static_cast<IPlugInCollection *>(this);
    else return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  // Loads nothing and only counts the calls, so a test can see how often the tree builder asks.
  HRESULT LoadPlugIns(const WCHAR *, IUnknown *) override { return ++loads, S_OK; }
  HRESULT RemoveAll() override { return E_NOTIMPL; }
  HRESULT EnumShareData(IEnumShareData **) override { return E_NOTIMPL; }
  HRESULT EnumProcessSegments(IEnumProcessSegments **) override { return E_NOTIMPL; }
  HRESULT AddPlugIn(IUnknown *, IUnknown *) override { return E_NOTIMPL; }
  int loads = 0;
};

// A page of its own in the tree: a node that answers IPropertyPage through a list page.
struct Fixture {
  // Builds one plug-in of each sort, puts an entry for each into the collection, and notes a short
  // name for every object that may turn up in a rendered tree.
  Fixture(bool withUnknown) {
    static const char *const names[] = {"filter", "check", "single", "file", "import", "report", "common",
                                        "learn",  "data",  "tool",   "other", "none"};
    // Runs parallel to the names above: the same index gives the name and the kinds of one
    // plug-in.
    const unsigned kinds[] = {kFilter | kSegments, kSegments, kSingle, kFile, kImport, kReport, kCommon,
                              kLearn, kData, kTool, 0, kNoPlugIn};
    for (unsigned i = 0; i < 12; ++i) {
      // "other" has no kind at all and is the one plug-in that lands on the unknown page. Without
      // it that page is empty.
      if (!withUnknown && std::string(names[i]) == "other") continue;
      // The index goes into the first field, which makes every class ID different.
      CLSID clsid = {0x7A000000u + i, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
      auto *plug = new Plug(kinds[i], clsid);
      auto *entry = new Entry(plug);
      collection->AddChild(static_cast<INodeEx *>(entry));
      // The entry now belongs to the collection. The plug-in's first reference stays with the
      // fixture until its destructor.
      entry->Release();
      // The key is the IPlugIn pointer, the same one Entry hands out when it is asked for that
      // interface.
      label[static_cast<IPlugIn *>(plug)] = names[i];
      plugs.push_back(plug);
    }
    pages.documents = static_cast<IPropertyPage *>(documents);
    pages.check = check;
    pages.import = import;
    pages.data = data;
    pages.report = report;
    pages.learning = learning;
    pages.unknown = unknown;
    // The pages are noted under their IUnknown pointer, because the same object has a different
    // address for each of its interfaces.
    label[Identity(static_cast<IPropertyPage *>(documents))] = "docs";
    for (auto [page, name] : std::vector<std::pair<biPluginListPage *, const char *>>{
             {check, "Checks"}, {import, "Import"}, {data, "Data"}, {report, "Reports"}, {learning, "Learning"},
             {unknown, "Unknown"}})
      label[Identity(static_cast<IPropertyPage *>(page))] = name;
  }
  // The list pages first lose the root the tree builder gave them, then their reference; the
  // plug-ins and the collection follow.
  ~Fixture() {
    for (biPluginListPage *page : std::vector<biPluginListPage *>{check, import, data, report, learning, unknown}) {
      page->SetPluginRoot(nullptr);
      page->Release();
    }
    documents->Release();
    for (Plug *plug : plugs) plug->Release();
    collection->Release();
  }
  // COM promises the same IUnknown pointer for an object whichever interface is asked, so it can
  // serve as a key. The reference is given back at once, so the pointer is good only while
  // something else keeps the object alive.
  static IUnknown *Identity(IUnknown *object) {
    IUnknown *id = nullptr;
    object->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&id));
    id->Release();
    return id;
  }
  // A settings node is first unwrapped to the object it stands for. The name is then looked up by
  // that pointer and after that by its identity. What is still unknown is told by its class ID:
  // "builtin" for the core's common report page, "?" for the rest, so that an unexpected node
  // shows up in the text.
  std::string Name(INode *node) {
    auto *settingsNode = dynamic_cast<iPlugInsNode *>(static_cast<IUnknown *>(node));
    IUnknown *object = settingsNode ? settingsNode->Object() : node;
    auto found = label.find(object);
    if (found == label.end()) found = label.find(Identity(object));
    if (found != label.end()) return found->second;
    IPersist *persist = nullptr;
    CLSID clsid = GUID_NULL;
    if (SUCCEEDED(object->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist))) && persist) {
      persist->GetClassID(&clsid);
      persist->Release();
    }
    return IsEqualGuid(clsid, CLSID_PageCommonReport) ? "builtin" : "?";
  }
  // The tree as text: a name, "!" when not available, "-" when not checked, children in
  // parentheses.
  std::string Render(INode *node) {
    // Works down the tree by recursion. A checks page with two available but unchecked plug-ins
    // comes out as "Checks(check- file-)". A node without IOptionalElement gets no marks.
    std::string out = Name(node);
    IOptionalElement *element = nullptr;
    if (SUCCEEDED(node->QueryInterface(IID_IOptionalElement, reinterpret_cast<void **>(&element))) && element) {
      if (element->IsAvailable() != S_OK) out += "!";
      if (element->IsChecked() != S_OK) out += "-";
      element->Release();
    }
    INode *child = nullptr;
    if (node->GetFirstChild(&child) == S_OK && child) {
      out += "(";
      bool first = true;
      while (child) {
        if (!first) out += " ";
        first = false;
        out += Render(child);
        // The next node is fetched while the current one is still held. Any answer but S_OK ends
        // the loop, whatever was left in the pointer.
        INode *next = nullptr;
        if (child->GetNext(&next) != S_OK) next = nullptr;
        child->Release();
        child = next;
      }
      out += ")";
    }
    return out;
  }

  Collection *collection = new Collection;
  iPageCheckPlugins *check = new iPageCheckPlugins;
  iPageImportPlugins *import = new iPageImportPlugins;
  iPageDataPlugins *data = new iPageDataPlugins;
  iPageReportPlugins *report = new iPageReportPlugins;
  iPageLearnPlugins *learning = new iPageLearnPlugins;
  iPageUnknownPlugins *unknown = new iPageUnknownPlugins;
  iPageUnknownPlugins *documents = new iPageUnknownPlugins;  // stands in for the documents page
  // The set of pages handed to the tree builder. A test can copy it and leave one out.
  ProjectTreePages pages;
  // Holds one reference to each plug-in, returned in the destructor.
  std::vector<Plug *> plugs;
  std::map<IUnknown *, std::string> label;
};

// The conditions for building one tree and its expected text in the notation of Render.
struct TreeCase {
  const char *name;
  DWORD userMode;
  bool wizard;
  // 0 builds the tree for storing, and the plug-ins' option flags are then left as they are.
  int forDisplay;
  bool withUnknown;
  const char *tree;
};

// Mode 0 shows no segment filter. Mode 1 adds it and makes Import and Learning available, mode 2
// adds Data, and mode 3 Unknown. The filter also has the segments kind but hangs below the
// documents page and not under Checks. The plug-ins "single", "tool" and "none" appear in no tree.
const TreeCase kTrees[] = {
    {"Default", 0, false, 1, true,
     "docs(Checks(check- file-) Import!(import) Data!(data) Learning!(learn) Reports(common report-) Unknown!(other))"},
    {"Standard", 1, false, 1, true,
     "docs(filter- Checks(check- file-) Import(import) Data!(data) Learning(learn) Reports(common report-) "
     "Unknown!(other))"},
    {"Extended", 2, false, 1, true,
     "docs(filter- Checks(check- file-) Import(import) Data(data) Learning(learn) Reports(common report-) "
     "Unknown!(other))"},
    {"Expert", 3, false, 1, true,
     "docs(filter- Checks(check- file-) Import(import) Data(data) Learning(learn) Reports(common report-) "
     "Unknown(other))"},
    {"Fixed100HidesImportAndTheCommonNode", 100, false, 1, true,
     "docs(filter- Checks(check- file-) Import!(import) Data(data) Learning(learn) Reports(report-) Unknown(other))"},
    {"WizardKeepsChecksAndReports", 3, true, 1, true,
     "docs(filter- Checks(check!- file!-) Import!(import!) Data!(data!) Learning!(learn) Reports(common report-) "
     "Unknown!(other!))"},
    {"UnknownPageHiddenWhenEmpty", 3, false, 1, false,
     "docs(filter- Checks(check- file-) Import(import) Data(data) Learning(learn) Reports(common report-) Unknown!)"},
    {"ForStoringLeavesThePlugInsFlags", 3, false, 0, true,
     "docs(filter- Checks(check file) Import(import) Data(data) Learning(learn) Reports(common report) "
     "Unknown(other))"},
};

class ProjectTree : public ::testing::TestWithParam<TreeCase> {};

// Compares the whole tree as one text, so a plug-in that is missing, doubled or in the wrong place
// fails the row.
TEST_P(ProjectTree, BranchesAndPlugInsByUserModeAndWizard) {
  const TreeCase &c = GetParam();
  CoreTexts().Bind(GetModuleHandleW(nullptr));
  Fixture f(c.withUnknown);
  INode *root = nullptr;
  ASSERT_EQ(BuildProjectSettingsTree(f.pages, static_cast<IPlugInCollection *>(f.collection), c.userMode, c.wizard,
                                     c.forDisplay, &root),
            S_OK);
  EXPECT_EQ(f.Render(root), c.tree);
  // The builder loads the plug-ins itself, and must do so exactly once for each tree.
  EXPECT_EQ(f.collection->loads, 1);
  EXPECT_EQ((f.check->Flags() & iPageCheckPlugins::kWizard) != 0, c.wizard);
  // Building also links the check page to its own node in the tree. The pointer is only looked at
  // and not released here.
  INode *checksRoot = f.check->PluginRoot();
  ASSERT_NE(checksRoot, nullptr);
  EXPECT_EQ(f.Name(checksRoot), "Checks");
  root->Release();
}

INSTANTIATE_TEST_SUITE_P(Modes, ProjectTree, ::testing::ValuesIn(kTrees),
                         [](const auto &info) { return std::string(info.param.name); });

// Over the core's own collection (loaded from a folder without modules, so only its
// built-in nodes stand): the segment filter hangs straight below the documents page in
// every user mode but 0, and nowhere else.
struct FilterCase {
  const char *name;
  DWORD userMode;
  // Whether the filter is expected in the tree at all.
  bool listed;
};
class SegmentFilterInTheTree : public ::testing::TestWithParam<FilterCase> {};

TEST_P(SegmentFilterInTheTree, BelowTheDocumentsPageOutsideModeZero) {
  const FilterCase &c = GetParam();
  CoreTexts().Bind(GetModuleHandleW(nullptr));
  // Only the pages and the name table of this fixture are used; the collection that goes into the
  // tree is the core's own, created below.
  Fixture f(false);
  IPlugInCollection *collection = nullptr;
  ASSERT_EQ(CreatePlugInCollection(nullptr, IID_IPlugInCollection, reinterpret_cast<void **>(&collection)), S_OK);
  const std::u16string empty = qv::FromUtf8(qvtest::Home()) + u"/no-plug-ins";
  ASSERT_EQ(collection->LoadPlugIns(empty.c_str(), nullptr), S_OK);
  IUnknown *filter = nullptr;
  // The collection itself answers for its built-in filter. Its identity is noted under a name so
  // that Render can recognise it.
  ASSERT_EQ(collection->QueryInterface(IID_IProcessFilter, reinterpret_cast<void **>(&filter)), S_OK);
  f.label[Fixture::Identity(filter)] = "segfilter";
  filter->Release();
  INode *root = nullptr;
  ASSERT_EQ(BuildProjectSettingsTree(f.pages, collection, c.userMode, false, 1, &root), S_OK);
  const std::string tree = f.Render(root);
  // Checked and available: the filter's own element is fixed on.
  EXPECT_EQ(tree.rfind("docs(segfilter ", 0) == 0, c.listed) << tree;
  // The first and the last place of the name are equal when it occurs once, and also when it does
  // not occur, as both searches then give npos.
  EXPECT_EQ(tree.find("segfilter") == tree.rfind("segfilter"), true) << "at most once: " << tree;
  EXPECT_EQ(tree.find("segfilter") != std::string::npos, c.listed) << tree;
  root->Release();
  collection->Release();
}

const FilterCase kFilterCases[] = {
    {"Default", 0, false}, {"Standard", 1, true}, {"Extended", 2, true}, {"Mode3", 3, true}, {"Mode100", 100, true},
};
INSTANTIATE_TEST_SUITE_P(Modes, SegmentFilterInTheTree, ::testing::ValuesIn(kFilterCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Two kinds of missing input: without a documents page building fails, while without a collection
// it succeeds with empty list pages.
TEST(ProjectTree, WithoutADocumentsPageThereIsNoRootAndWithoutPlugInsTheListsStand) {
  CoreTexts().Bind(GetModuleHandleW(nullptr));
  Fixture f(true);
  ProjectTreePages none = f.pages;
  none.documents = nullptr;
  // Starts as a pointer that is not null, to prove that the failing call clears it.
  INode *root = reinterpret_cast<INode *>(1);
  EXPECT_EQ(BuildProjectSettingsTree(none, nullptr, 3, false, 1, &root), E_NOINTERFACE);
  EXPECT_EQ(root, nullptr);
  ASSERT_EQ(BuildProjectSettingsTree(f.pages, nullptr, 3, false, 1, &root), S_OK);
  // Without a plug-in that offers them, the common settings are the core's own page (not
  // available while no report takes them).
  EXPECT_EQ(f.Render(root), "docs(Checks Import Data Learning Reports(builtin!) Unknown!)");
  root->Release();
  COMMON_NODES nodes;
  EXPECT_EQ(InsertSettingsTreeCommonPages(nullptr, nullptr, nodes, f.pages, 3), E_POINTER);
}

// Keeps each written line as its level, a blank and the text, so a test can check both together.
class Log final : public bUnk, public ILogFile {
 public:
  QV_UNK_FORWARD(bUnk)
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_ILogFile)) {
      *ppv = static_cast<ILogFile *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  // Takes exactly count characters, so the text need not end in a zero, but the count must not be
  // negative.
  HRESULT Write(DWORD level, const WCHAR *text, LONG count) override {
    lines.push_back(std::to_string(level) + " " + qv::ToUtf8(std::u16string(text, static_cast<size_t>(count))));
    return S_OK;
  }
  std::vector<std::string> lines;
};

// Text 1 holds the recorded version and text 4 the present one. The first plug-in has 1.1 against
// 1.2 and is reported, the second has equal versions, and the third has no recorded version to
// compare with.
TEST(ProjectTree, AChangedPlugInVersionIsLoggedOnceAndMarked) {
  CoreTexts().Bind(GetModuleHandleW(nullptr));
  // The bytes are chosen so that every group of the printed ID is different and a mistake in their
  // order would show.
  CLSID clsid = {0x12345678, 0x9ABC, 0xDEF0, {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE}};
  auto *changed = new Plug(kSegments, clsid);
  auto *same = new Plug(kSegments, clsid);
  auto *unrecorded = new Plug(kSegments, clsid);
  changed->SetText(1, u"1.1", -1);
  changed->SetText(4, u"1.2", -1);
  same->SetText(1, u"2.0", -1);
  same->SetText(4, u"2.0", -1);
  unrecorded->SetText(4, u"3.0", -1);
  INode *root = nullptr;
  ASSERT_EQ(CreatePlugInsNode(nullptr, nullptr, &root), S_OK);
  for (Plug *plug : {changed, same, unrecorded}) {
    INode *node = nullptr;
    ASSERT_EQ(CreatePlugInsNode(static_cast<IPlugIn *>(plug), static_cast<IPlugIn *>(plug), &node), S_OK);
    root->AddChild(node);
    node->Release();
  }
  auto *log = new Log;
  // The result is the number of changed plug-ins. Without a tree it is 0, as the later call shows.
  EXPECT_EQ(CheckPluginVersions(root, static_cast<ILogFile *>(log)), 1);
  ASSERT_EQ(log->lines.size(), 1u);
  EXPECT_NE(log->lines[0].find("version( {12345678-9ABC-DEF0-1032-547698BADCFE} ) 1.1 -> 1.2"), std::string::npos)
      << log->lines[0];
  // The level comes first in the stored line, so this checks that the change was logged at level
  // 30.
  EXPECT_EQ(log->lines[0].rfind("30 ", 0), 0u);
  LONG value = 0;
  ULONG size = 4;
  // Value 5 is the mark of a changed version. For the plug-in with equal versions it must be
  // missing, which GetValue reports as S_FALSE.
  EXPECT_EQ(changed->GetValue(5, &value, &size), S_OK);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(same->GetValue(5, &value, &size), S_FALSE);
  EXPECT_EQ(CheckPluginVersions(nullptr, static_cast<ILogFile *>(log)), 0);
  root->Release();
  log->Release();
  // The references from the three new calls are returned last, after the tree that held nodes for
  // these plug-ins.
  for (Plug *plug : {changed, same, unrecorded}) plug->Release();
}
}  // namespace
