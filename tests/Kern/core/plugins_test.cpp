// The plug-in host in-process: discovery of the test plug-in folder, the tree's script
// members, and the finders and enumerators over it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>
#include <interfaces/checkrun.h>
#include <win32/file.h>
#include <win32/module.h>
#include <win32/proppage.h>
#include <win32/wstring.h>
#include "automation/dispcall.h"
#include "objects/guid.h"
#include "objects/module.h"
#include "plugins.h"
#include "plugins/testplugin.h"
#include "support/test_env.h"
#include "walks.h"

namespace {
// Used by the last test, which expects a user plug-in to refuse this interface.
QV_DEFINE_GUID(kIID_IPropertyPage, 0xB196B28D, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);
const std::u16string kFolder = qv::FromUtf8(QV_TEST_PLUGIN_DIR);

// Loading a module that is already in the process gives the same instance, so this reads the very
// counters the host has changed. The load and free here call no other export and leave the
// counters as they are. The result is -1 if the module does not export its counters.
int Calls(const char16_t *module, TestPluginCall which) {
  HMODULE handle = LoadLibraryW((kFolder + u"/" + module).c_str());
  auto calls = ProcAs<PFN_TESTPLUGINCALLS>(GetProcAddress(handle, "TestPluginCalls"));
  int n = calls ? calls(which) : -1;
  FreeLibrary(handle);
  return n;
}

struct CallCounts {
  int canUnload, cleanUp;
};
CallCounts CountsOf(const char16_t *module) {
  return {Calls(module, kCallCanUnloadNow), Calls(module, kCallCleanUp)};
}

std::string Text(const String &text) { return qv::ToUtf8(text.Text()); }
std::string IdText(REFGUID id) {
  // A GUID in braces has 38 characters, and the terminator makes 39.
  WCHAR text[39];
  return qv::ToUtf8(GuidToString(id, text, 39));
}

// A collection loaded from the test plug-in folder.
class PlugInHost : public ::testing::Test {
 protected:
  // A failed ASSERT ends SetUp, but gtest still runs TearDown, which is why that one checks both
  // pointers for null.
  void SetUp() override {
    ASSERT_EQ(CreatePlugInCollection(nullptr, IID_IPlugInCollection, reinterpret_cast<void **>(&collection)), S_OK);
    ASSERT_EQ(collection->LoadPlugIns(kFolder.c_str(), nullptr), S_OK);
    collection->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&script));
  }
  void TearDown() override {
    if (script) script->Release();
    if (collection) collection->Release();
  }

  // Without a flag the member's own text is returned. With one, the member must give an object,
  // whose TypeOf is then asked: for index 1 of EnumAll, flag 1 gives "Report" and flag 0 the id of
  // that kind as text.
  std::string Member(const WCHAR *member, int index, int flag = -1) {
    CDispCall call(script, member);
    call.AddInt(index);
    String text;
    if (flag < 0) {
      call.CallString(text);
      return Text(text);
    }
    // An index past the end gives no object. The fixed text keeps that apart from an object whose
    // TypeOf is empty.
    if (FAILED(call.CallGet()) || call.Result().vt != VT_DISPATCH) return "(none)";
    CDispCall kind(call.Result().pdispVal, u"TypeOf");
    kind.AddInt(flag);
    kind.CallString(text);
    return Text(text);
  }

  // Returns the node with a reference of its own, which the caller releases, or null past the end.
  // The reference is taken here because the walk's result goes when the method returns.
  INode *Node(UINT index) {
    PlugInWalkResult walk;
    INode *root = nullptr;
    collection->QueryInterface(IID_INode, reinterpret_cast<void **>(&root));
    WalkFindNodes(root, IID_IPlugIn, nullptr, true, walk);
    root->Release();
    if (index >= walk.nodes.Count()) return nullptr;
    walk.nodes[index]->AddRef();
    return walk.nodes[index];
  }

  IPlugInCollection *collection = nullptr;
  IDispatch *script = nullptr;
};

TEST_F(PlugInHost, ListsThePlugInsInNameOrderWithTheirKinds) {
  UINT count = 0;
  CDispCall all(script, u"EnumAll");
  ASSERT_EQ(all.CallUInt(&count), S_OK);
  // One built-in filter, three plug-ins from QVTestPlugA and one from qvtestplugb make five.
  EXPECT_EQ(count, 5u);  // the built-in segment filter first
  std::vector<std::string> ids, kinds, kindIds;
  // Ids, kind names and kind ids are gathered under the same index, so position i in all three
  // lists is the same plug-in.
  for (int i = 0; i < 5; ++i) {
    ids.push_back(Member(u"EnumIDs", i));
    kinds.push_back(Member(u"EnumAll", i, 1));
    kindIds.push_back(Member(u"EnumAll", i, 0));
  }
  // QVTestPlugA (a main plug-in and its two siblings) before qvtestplugb, whatever the case.
  EXPECT_EQ(ids, (std::vector<std::string>{"{45B82791-A828-483E-A13E-7BD61BBF120C}", IdText(kTestReportClsid),
                                           IdText(kTestImportClsid), IdText(kTestCheckClsid), IdText(kTestFileClsid)}));
  // The filter and the check share one kind name, and the file processor's name is expected with
  // its leading I, unlike the others.
  EXPECT_EQ(kinds,
            (std::vector<std::string>{"ProcessSegments", "Report", "ImportFilter", "ProcessSegments", "IProcessFile"}));
  EXPECT_EQ(kindIds[1], "{1C1D8F52-73DC-46F1-8072-1C1F279E6D99}");
  EXPECT_EQ(Member(u"EnumIDs", 5), "");        // past the end: no text
  EXPECT_EQ(Member(u"EnumAll", 5, 1), "(none)");
}

// Holds the report plug-in while the collection is emptied. Its two settings children hang on the
// plug-in itself and not on the collection's node, so they must still be there.
TEST_F(PlugInHost, ThePlugInsOwnChildrenStayWhenItsNodeGoes) {
  IFindPlugin *find = nullptr;
  collection->QueryInterface(IID_IFindPlugin, reinterpret_cast<void **>(&find));
  // The interfaces form a chain: the object must answer the first, and the last one decides which
  // face of it is handed back.
  const IID *iids[] = {&IID_IPlugIn, &IID_INode};
  IUnknown *found = nullptr;
  ASSERT_EQ(find->Find(iids, 2, &kTestReportClsid, &found), S_OK);  // the plug-in's own tree
  find->Release();
  INode *own = nullptr;
  ASSERT_EQ(found->QueryInterface(IID_INode, reinterpret_cast<void **>(&own)), S_OK);
  // own still keeps the plug-in alive, so neither this release nor RemoveAll destroys it.
  found->Release();
  collection->RemoveAll();
  int children = 0;
  INode *child = nullptr;
  own->GetFirstChild(&child);
  while (child) {
    ++children;
    INode *next = nullptr;
    // The next sibling is fetched before the current child is released. At the end GetNext does
    // not give S_OK, and next is set to null so that the loop stops whatever was left in it.
    if (child->GetNext(&next) != S_OK) next = nullptr;
    child->Release();
    child = next;
  }
  EXPECT_EQ(children, 2);
  own->Release();
}

// Entries 1 to 3 of the list come from QVTestPlugA and entry 4 from qvtestplugb, so the first
// three must give one and the same holder and the fourth another.
TEST_F(PlugInHost, SiblingsShareTheirModuleHolder) {
  IUnknown *holders[4] = {};
  for (UINT i = 0; i < 4; ++i) {
    INode *node = Node(i + 1);  // after the built-in segment filter
    ASSERT_NE(node, nullptr);
    node->QueryInterface(IID_IInstanceHolder, reinterpret_cast<void **>(&holders[i]));
    node->Release();
  }
  // Without this check three null pointers would pass the comparisons below as equal.
  EXPECT_NE(holders[0], nullptr);
  EXPECT_EQ(holders[0], holders[1]);
  EXPECT_EQ(holders[0], holders[2]);
  EXPECT_NE(holders[0], holders[3]);
  for (IUnknown *h : holders)
    if (h) h->Release();
}

// Works with differences: the counters are read, the folder is loaded, and they are read again.
// This needs the counters to outlast the host's letting go of a module, since a fresh copy would
// start at zero.
TEST(PlugInDiscovery, RefusingModulesAreCleanedUpOnlyWhenIdle) {
  CallCounts idle = CountsOf(u"QVTestRefuseIdle.dll"), busy = CountsOf(u"QVTestRefuseBusy.dll");
  WCHAR before[1024], after[1024];
  GetCurrentDirectoryW(1024, before);
  IPlugInCollection *collection = nullptr;
  ASSERT_EQ(CreatePlugInCollection(nullptr, IID_IPlugInCollection, reinterpret_cast<void **>(&collection)), S_OK);
  // The folder is given with a closing slash here and without one in the fixture; both forms must
  // load.
  ASSERT_EQ(collection->LoadPlugIns((kFolder + u"/").c_str(), nullptr), S_OK);
  GetCurrentDirectoryW(1024, after);
  EXPECT_EQ(std::u16string(before), std::u16string(after));  // loading never changes the current folder

  CallCounts idleNow = CountsOf(u"QVTestRefuseIdle.dll"), busyNow = CountsOf(u"QVTestRefuseBusy.dll");
  // Idle: asked right after loading, and again when let go; then it cleans up.
  EXPECT_EQ(idleNow.canUnload - idle.canUnload, 2);
  EXPECT_EQ(idleNow.cleanUp - idle.cleanUp, 1);
  // Busy when let go (it kept an object alive): asked, but never made to clean up.
  EXPECT_GE(busyNow.canUnload - busy.canUnload, 1);
  // The busy module raised its count of live objects and never lowers it, so DllCanUnloadNow
  // answers S_FALSE and DllCleanUp must not follow.
  EXPECT_EQ(busyNow.cleanUp - busy.cleanUp, 0);
  // Without DllCanUnloadNow a module is kept as it is.
  EXPECT_EQ(Calls(u"QVTestRefuseKeep.dll", kCallCleanUp), 0);

  // Read after loading and before emptying, so the differences below cover the letting go alone.
  CallCounts main = CountsOf(u"QVTestPlugA.dll");
  EXPECT_EQ(collection->RemoveAll(), S_OK);  // the plug-ins go: their module is idle now
  CallCounts mainNow = CountsOf(u"QVTestPlugA.dll");
  EXPECT_EQ(mainNow.canUnload - main.canUnload, 1);
  // Removing the plug-ins runs their destructors and brings the live count to zero. The module
  // then answers S_OK and is cleaned up once, though three plug-ins came from it.
  EXPECT_EQ(mainNow.cleanUp - main.cleanUp, 1);
  collection->Release();
}

TEST_F(PlugInHost, LoadsOnceUntilEmptied) {
  // The counter belongs to the module and may already have been raised by other tests in the
  // process, so only its change is compared.
  int hosts = Calls(u"qvtestplugb.dll", kCallSetHost);
  // A second load of a filled collection succeeds without doing anything: had it made the plug-ins
  // again, SetHost would have been counted once more.
  EXPECT_EQ(collection->LoadPlugIns(kFolder.c_str(), nullptr), S_OK);
  EXPECT_EQ(Calls(u"qvtestplugb.dll", kCallSetHost), hosts);
  collection->RemoveAll();
  EXPECT_EQ(collection->LoadPlugIns(kFolder.c_str(), nullptr), S_OK);
  // Emptying lifts that block, and the new load hands the host to the plug-in exactly once.
  EXPECT_EQ(Calls(u"qvtestplugb.dll", kCallSetHost), hosts + 1);
  UINT count = 0;
  CDispCall all(script, u"EnumAll");
  all.CallUInt(&count);
  EXPECT_EQ(count, 5u);
}

// ---- finders and enumerators, one table ----
std::vector<std::string> ClassesOf(IUnknown *found) {
  // Turns any answer into a flat list of short class ids. Null gives an empty list, and an object
  // that is neither a list nor IPersist gives "?". The caller keeps its reference to found.
  std::vector<std::string> out;
  if (!found) return out;
  IEnumPlugin *list = nullptr;
  IPersist *persist = nullptr;
  // The list interface is tried first, and each item goes through this function again, so a
  // look-up with several hits and one with a single hit are compared in the same form.
  if (SUCCEEDED(found->QueryInterface(IID_IEnumPlugin, reinterpret_cast<void **>(&list)))) {
    ULONG n = 0;
    list->GetCount(&n);
    for (ULONG i = 0; i < n; ++i) {
      IUnknown *item = nullptr;
      list->GetItem(i, &item);
      auto part = ClassesOf(item);
      out.insert(out.end(), part.begin(), part.end());
      item->Release();
    }
    list->Release();
  } else if (SUCCEEDED(found->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist)))) {
    CLSID id;
    persist->GetClassID(&id);
    // Skips the opening brace and takes the first group of eight digits, for example "6B1A0001".
    // The test ids differ in that group, so it is enough to tell them apart.
    out.push_back(IdText(id).substr(1, 8));
    persist->Release();
  } else {
    out.push_back("?");
  }
  return out;
}

// Reads one entry at a time to the end: mode 0 uses Next, mode 1 NextActive, and any other mode
// NextInactive.
std::vector<std::string> Drain(IEnumShareDataActive *e, int mode) {
  std::vector<std::string> out;
  for (;;) {
    IUnknown *item = nullptr;
    ULONG fetched = 0;
    // In the last mode e must really be an IEnumShareDataInactive pointer passed under the other
    // type. reinterpret_cast does not adjust the address, so an active pointer would lead to the
    // wrong methods.
    HRESULT hr = mode == 0   ? e->Next(1, IID_IUnknown, reinterpret_cast<void **>(&item), &fetched)
                 : mode == 1 ? e->NextActive(1, IID_IUnknown, reinterpret_cast<void **>(&item), &fetched)
                             : reinterpret_cast<IEnumShareDataInactive *>(e)->NextInactive(
                                   1, IID_IUnknown, reinterpret_cast<void **>(&item), &fetched);
    // The end may come as S_FALSE, which FAILED does not catch, so the fetched count is checked as
    // well.
    if (FAILED(hr) || fetched == 0) break;
    auto part = ClassesOf(item);
    out.insert(out.end(), part.begin(), part.end());
    item->Release();
  }
  return out;
}

// These strings must stand above the tables that copy them, because globals in one source file are
// initialised from top to bottom.
const std::string R = "6B1A0001", I = "6B1A0002", C = "6B1A0003", F = "6B1A0004";
const std::string P = "45B82791";  // the built-in segment filter

struct LookupCase {
  const char *name;
  std::function<std::vector<std::string>(IPlugInCollection *)> run;
  std::vector<std::string> expected;
};

// gtest finds this by its name and prints the case's name instead of the bytes of the struct.
void PrintTo(const LookupCase &c, std::ostream *os) { *os << c.name; }

// With a null clsid every match counts, otherwise only that class. The chain in iids is followed
// from first to last.
std::vector<std::string> Find(IPlugInCollection *c, std::vector<const IID *> iids, const CLSID *clsid, bool active) {
  IFindPlugin *find = nullptr;
  c->QueryInterface(IID_IFindPlugin, reinterpret_cast<void **>(&find));
  IUnknown *found = nullptr;
  HRESULT hr = active ? find->FindActive(iids.data(), static_cast<ULONG>(iids.size()), clsid, &found)
                      : find->Find(iids.data(), static_cast<ULONG>(iids.size()), clsid, &found);
  find->Release();
  // "none" keeps a refused look-up apart from one that succeeds with an empty list.
  if (hr == E_NOINTERFACE) return {"none"};
  auto out = ClassesOf(found);
  found->Release();
  return out;
}

// Switches off the one import filter through its node in the tree. It needs a loaded collection,
// as it takes the first hit unchecked. The fixture makes a new collection for each test, so the
// change does not carry over.
void UncheckImport(IPlugInCollection *c) {
  INode *root = nullptr;
  c->QueryInterface(IID_INode, reinterpret_cast<void **>(&root));
  PlugInWalkResult walk;
  WalkFindNodes(root, IID_IImportFilter, nullptr, true, walk);
  root->Release();
  IOptionalElement *element = nullptr;
  walk.nodes[0]->QueryInterface(IID_IOptionalElement, reinterpret_cast<void **>(&element));
  element->Check(FALSE);
  element->Release();
}

// Returns the active face of a new enumerator. The first reference is dropped once the second is
// held, and the caller releases the result.
IEnumShareDataActive *ShareData(IPlugInCollection *c) {
  IEnumShareData *e = nullptr;
  c->EnumShareData(&e);
  IEnumShareDataActive *active = nullptr;
  e->QueryInterface(IID_IEnumShareDataActive, reinterpret_cast<void **>(&active));
  e->Release();
  return active;
}

template <class F>
std::vector<std::string> WithShareData(IPlugInCollection *c, F body) {
  // The enumerator lives only while body runs, so body must return plain values and no pointer
  // into it.
  IEnumShareDataActive *e = ShareData(c);
  auto out = body(e);
  e->Release();
  return out;
}

const LookupCase kLookups[] = {
    {"FindOneByClass", [](IPlugInCollection *c) { return Find(c, {&IID_IPlugIn}, &kTestImportClsid, false); }, {I}},
    {"FindAllPlugIns", [](IPlugInCollection *c) { return Find(c, {&IID_IPlugIn}, nullptr, false); },
     {P, R, I, C, F}},
    {"FindThroughAChain",
     [](IPlugInCollection *c) { return Find(c, {&IID_IPlugIn, &IID_IProcessSegments}, nullptr, false); }, {P, C}},
    {"FindNothing", [](IPlugInCollection *c) { return Find(c, {&IID_IPlugIn, &IID_ILearnPlugins}, nullptr, false); },
     {"none"}},
    {"FindActiveSkipsUnchecked",
     [](IPlugInCollection *c) {
       UncheckImport(c);
       return Find(c, {&IID_IPlugIn}, nullptr, true);
     },
     {P, R, C, F}},
    {"ProcessSegmentsTakesChecksAndFileProcessors",
     [](IPlugInCollection *c) {
       // Asks for six entries where three are expected. The spare room would show an entry too
       // many, and fetched tells how many to release.
       IEnumProcessSegments *e = nullptr;
       c->EnumProcessSegments(&e);
       IUnknown *items[6] = {};
       ULONG fetched = 0;
       e->Next(6, IID_IUnknown, reinterpret_cast<void **>(items), &fetched);
       std::vector<std::string> out;
       for (ULONG i = 0; i < fetched; ++i) {
         auto part = ClassesOf(items[i]);
         out.insert(out.end(), part.begin(), part.end());
         items[i]->Release();
       }
       e->Release();
       return out;
     },
     {P, C, F}},
    {"ShareDataNextIsActiveOnly",
     [](IPlugInCollection *c) {
       UncheckImport(c);
       return WithShareData(c, [](IEnumShareDataActive *e) { return Drain(e, 0); });
     },
     {P, R, C, F}},
    {"ShareDataNextInactive",
     [](IPlugInCollection *c) {
       UncheckImport(c);
       return WithShareData(c, [](IEnumShareDataActive *e) {
         IEnumShareDataInactive *inactive = nullptr;
         e->QueryInterface(IID_IEnumShareDataInactive, reinterpret_cast<void **>(&inactive));
         // The pointer comes from QueryInterface for the inactive interface and is only dressed as
         // the active one; mode 2 makes Drain turn it back before the call.
         std::vector<std::string> out = Drain(reinterpret_cast<IEnumShareDataActive *>(inactive), 2);
         inactive->Release();
         return out;
       });
     },
     {I}},
    {"SkipPastTheEndThenReset",
     [](IPlugInCollection *c) {
       return WithShareData(c, [](IEnumShareDataActive *e) {
         std::vector<std::string> out{e->Skip(9) == S_FALSE ? "false" : "ok"};
         out.push_back(Drain(e, 1).empty() ? "empty" : "left");
         e->Reset();
         e->Skip(3);
         auto rest = Drain(e, 1);
         out.insert(out.end(), rest.begin(), rest.end());
         return out;
       });
     },
     {"false", "empty", C, F}},
    {"CloneCountsEveryEntryBothWays",
     [](IPlugInCollection *c) {
       UncheckImport(c);
       return WithShareData(c, [](IEnumShareDataActive *e) {
         IEnumShareData *copy = nullptr;
         e->Clone(&copy);
         IEnumShareDataActive *active = nullptr;
         copy->QueryInterface(IID_IEnumShareDataActive, reinterpret_cast<void **>(&active));
         // The import filter is unchecked, yet the copy's NextActive gives it too: a clone does
         // not keep the split into active and inactive entries.
         auto out = Drain(active, 1);
         active->Release();
         copy->Release();
         return out;
       });
     },
     {P, R, I, C, F}},
    // The root answers for the segment filter, so a list beginning with one of the filter's
    // interfaces finds it twice (the root's answer and the filter's node), one beginning
    // with IPlugIn once.
    {"FindSegmentFilterAtTheRootAndItsNode",
     [](IPlugInCollection *c) { return Find(c, {&IID_IProcessFilter}, nullptr, false); }, {P, P}},
    {"FindFilterOptionsAtTheRootAndItsNode",
     [](IPlugInCollection *c) { return Find(c, {&IID_IProcessFilterOptions}, nullptr, true); }, {P, P}},
    {"FindProcessSegmentsAtTheRootToo",
     [](IPlugInCollection *c) { return Find(c, {&IID_IProcessSegments}, nullptr, false); }, {P, P, C}},
    {"FindThroughIPlugInNeverAtTheRoot",
     [](IPlugInCollection *c) { return Find(c, {&IID_IPlugIn, &IID_IProcessFilter}, nullptr, false); }, {P}},
    {"RunsTakeTheSegmentFilterOnce",
     [](IPlugInCollection *c) {
       std::vector<std::string> out;
       // Asks once per interface and joins the answers: P for the filter interface, then P and C
       // for the segments. Find gives the filter twice for each of these, whereas PlugInsAnswering
       // gives it once.
       for (const IID *iid : {&IID_IProcessFilter, &IID_IProcessSegments}) {
         std::vector<IUnknown *> found = PlugInsAnswering(c, *iid);
         for (IUnknown *item : found) {
           auto part = ClassesOf(item);
           out.insert(out.end(), part.begin(), part.end());
         }
         ReleaseAll(found);
       }
       return out;
     },
     {P, P, C}},
    {"FindByClassIdFallsBackToTheNode",
     [](IPlugInCollection *c) {
       return WithShareData(c, [](IEnumShareDataActive *e) {
         IEnumShareOptions *options = nullptr;
         e->QueryInterface(IID_IEnumShareOptions, reinterpret_cast<void **>(&options));
         IUnknown *holder = nullptr;
         // The plug-in object itself does not answer IInstanceHolder; its node in the tree does.
         // S_OK therefore shows that the look-up went on from the object to the node.
         HRESULT hr = options->FindByClassId(kTestFileClsid, IID_IInstanceHolder, reinterpret_cast<void **>(&holder));
         options->Release();
         if (holder) holder->Release();
         return std::vector<std::string>{hr == S_OK ? "node" : "none"};
       });
     },
     {"node"}},
};

// PlugInHost already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in Test a second time.
class PlugInLookups : public PlugInHost, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(PlugInLookups, Answer) { EXPECT_EQ(GetParam().run(collection), GetParam().expected); }

// The names become part of the test names, so each must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Tree, PlugInLookups, ::testing::ValuesIn(kLookups),
                         [](const auto &info) { return std::string(info.param.name); });

// The collection hands its segment filter's interfaces to the filter; the filter's node
// comes first, holds no module, cannot be switched off and is not visible.
TEST_F(PlugInHost, TheBuiltInSegmentFilterComesFirstAndStaysOn) {
  for (const IID *iid : {&IID_IProcessSegments, &IID_IProcessFilter, &IID_IProcessFilterOptions}) {
    IUnknown *answer = nullptr;
    ASSERT_EQ(collection->QueryInterface(*iid, reinterpret_cast<void **>(&answer)), S_OK);
    EXPECT_EQ(ClassesOf(answer), std::vector<std::string>{P});
    answer->Release();
  }
  IUnknown *none = nullptr;
  // The collection passes on the filter's working interfaces but not its identity. This is why a
  // look-up beginning with IPlugIn meets the filter only at its node.
  EXPECT_EQ(collection->QueryInterface(IID_IPlugIn, reinterpret_cast<void **>(&none)), E_NOINTERFACE);
  EXPECT_EQ(collection->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&none)), E_NOINTERFACE);

  INode *node = Node(0);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(ClassesOf(node), std::vector<std::string>{P});
  IUnknown *holder = nullptr;
  EXPECT_EQ(node->QueryInterface(IID_IInstanceHolder, reinterpret_cast<void **>(&holder)), E_NOINTERFACE);
  IOptionalElement *element = nullptr;
  ASSERT_EQ(node->QueryInterface(IID_IOptionalElement, reinterpret_cast<void **>(&element)), S_OK);
  // Both calls report success and change nothing, so a caller that switches off every node in turn
  // meets no error here.
  EXPECT_EQ(element->Check(FALSE), S_OK);
  EXPECT_EQ(element->Enable(FALSE), S_OK);
  EXPECT_EQ(element->IsChecked(), S_OK);
  EXPECT_EQ(element->IsEnabled(), S_OK);
  element->Release();
  // The filter's own tree face and icon face have nothing to give.
  INode *own = nullptr;
  // own is used for QueryInterface and Release only, which have the same place in every COM
  // interface, so its declared type does not matter.
  ASSERT_EQ(collection->QueryInterface(IID_IProcessFilter, reinterpret_cast<void **>(&own)), S_OK);
  INode *filterNode = nullptr;
  ASSERT_EQ(own->QueryInterface(IID_INode, reinterpret_cast<void **>(&filterNode)), S_OK);
  INode *child = nullptr;
  EXPECT_EQ(filterNode->GetFirstChild(&child), E_NOTIMPL);
  EXPECT_EQ(filterNode->GetNext(&child), E_NOTIMPL);
  filterNode->Release();
  IExtractIconW *icon = nullptr;
  ASSERT_EQ(own->QueryInterface(IID_IExtractIconW, reinterpret_cast<void **>(&icon)), S_OK);
  HICON small = nullptr;
  EXPECT_EQ(icon->Extract(nullptr, 0, nullptr, &small, 16), E_NOTIMPL);
  icon->Release();
  own->Release();
  // The node's script member "Visible" is 0.
  IDispatch *nodeScript = nullptr;
  ASSERT_EQ(node->QueryInterface(IID_IPlugInNodeScript, reinterpret_cast<void **>(&nodeScript)), S_OK);
  // Starts at a value other than 0, so the 0 expected below must come from the call.
  INT visible = 7;
  CDispCall(nodeScript, u"Visible").CallInt(&visible);
  EXPECT_EQ(visible, 0);
  nodeScript->Release();
  node->Release();

  // Emptied and loaded again: the filter is first again.
  collection->RemoveAll();
  ASSERT_EQ(collection->LoadPlugIns(kFolder.c_str(), nullptr), S_OK);
  // The filter is not lost for good with RemoveAll: the next load puts it back at index 0, before
  // the modules' plug-ins.
  EXPECT_EQ(Member(u"EnumIDs", 0), "{45B82791-A828-483E-A13E-7BD61BBF120C}");
}

// A plug-in added to the collection, before or after the loading, is seen once by the
// share-data list, the active look-ups a run makes and the walks over the tree.
QV_DEFINE_GUID(kUserClsid, 0x6B1A00EE, 0x0000, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01);
// Differs from the id above in the first group, the only part that ClassesOf keeps.
QV_DEFINE_GUID(kOtherUserClsid, 0x6B1A00EF, 0x0000, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01);
const std::string U = "6B1A00EE", V = "6B1A00EF";

enum class Step { Load, AddUser, AddOtherUser, AddNothing };

struct AddCase {
  const char *name;
  std::vector<Step> steps;
  std::vector<std::string> shareData;  // in the list's order
};

// SetUp makes the collection but does not load it, because the order of loading and adding is what
// the cases vary.
class AddedPlugIns : public ::testing::TestWithParam<AddCase> {
 protected:
  void SetUp() override {
    ASSERT_EQ(CreatePlugInCollection(nullptr, IID_IPlugInCollection, reinterpret_cast<void **>(&collection)), S_OK);
  }
  void TearDown() override {
    if (collection) collection->Release();
  }
  // The collection keeps its own reference, so the local one is released at once. A failed ASSERT
  // leaves only this helper; the test itself would go on.
  void Add(const WCHAR *name, const CLSID &clsid) {
    iPlugInUser *user = new iPlugInUser;
    ASSERT_EQ(user->Init(name, &clsid), S_OK);
    EXPECT_EQ(collection->AddPlugIn(static_cast<IPlugIn *>(user), nullptr), S_OK);
    user->Release();
  }
  IPlugInCollection *collection = nullptr;
};

TEST_P(AddedPlugIns, AreSeenByRunsAndWalks) {
  for (Step step : GetParam().steps) {
    switch (step) {
      case Step::Load: ASSERT_EQ(collection->LoadPlugIns(kFolder.c_str(), nullptr), S_OK); break;
      case Step::AddUser: Add(u"Terms", kUserClsid); break;
      case Step::AddOtherUser: Add(u"Names", kOtherUserClsid); break;
      case Step::AddNothing: EXPECT_EQ(collection->AddPlugIn(nullptr, nullptr), S_OK); break;
    }
  }
  EXPECT_EQ(WithShareData(collection, [](IEnumShareDataActive *e) { return Drain(e, 0); }), GetParam().shareData);
  // Each case adds this plug-in once, so an exact single hit is right for the whole table. A
  // second node for it would show up as a second U.
  EXPECT_EQ(Find(collection, {&IID_IPlugIn}, &kUserClsid, true), std::vector<std::string>{U});
  std::vector<IUnknown *> users = PlugInsAnswering(collection, IID_IUserDefinedError, true);
  std::vector<std::string> found;
  for (IUnknown *user : users) {
    auto part = ClassesOf(user);
    found.insert(found.end(), part.begin(), part.end());
    user->Release();
  }
  std::vector<std::string> expected;
  // The expected users are filtered out of the case's own list, which keeps their order: P, V, U,
  // R, I, C, F leaves V, U.
  for (const std::string &id : GetParam().shareData)
    if (id == U || id == V) expected.push_back(id);
  EXPECT_EQ(found, expected);
}

// User plug-ins stand together where the first AddPlugIn put their container. With one added
// before and one after loading, both come before R, as V, U. Adding null makes the container as
// well, so a plug-in added after the loading still lands before R.
const AddCase kAddCases[] = {
    {"AddedAfterLoading", {Step::Load, Step::AddUser}, {P, R, I, C, F, U}},
    {"AddedBeforeLoading", {Step::AddUser, Step::Load}, {P, U, R, I, C, F}},
    {"TwoAddedAfterLoading", {Step::Load, Step::AddUser, Step::AddOtherUser}, {P, R, I, C, F, U, V}},
    {"OneBeforeOneAfterLoading", {Step::AddOtherUser, Step::Load, Step::AddUser}, {P, V, U, R, I, C, F}},
    {"EmptyContainerLoadedThenFilled", {Step::AddNothing, Step::Load, Step::AddUser}, {P, U, R, I, C, F}},
};

INSTANTIATE_TEST_SUITE_P(Orders, AddedPlugIns, ::testing::ValuesIn(kAddCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(UserPlugIns, AddingAnythingMakesTheContainer) {
  IPlugInCollection *collection = nullptr;
  CreatePlugInCollection(nullptr, IID_IPlugInCollection, reinterpret_cast<void **>(&collection));
  IUnknown *users = nullptr;
  EXPECT_EQ(collection->QueryInterface(IID_IUserPlugInsCollection, reinterpret_cast<void **>(&users)), E_NOINTERFACE);
  // The pointer is null: even an addition that brings no object succeeds and makes the container,
  // which the query below then finds.
  IPersist *notAPlugIn = nullptr;
  EXPECT_EQ(collection->AddPlugIn(notAPlugIn, nullptr), S_OK);
  EXPECT_EQ(collection->QueryInterface(IID_IUserPlugInsCollection, reinterpret_cast<void **>(&users)), S_OK);
  users->Release();

  iPlugInUser *user = new iPlugInUser;
  CLSID id = kTestFileClsid;
  user->Init(u"Terms", &id);
  EXPECT_EQ(user->IsNamed(u"terms"), S_FALSE);  // capitals count
  EXPECT_EQ(user->IsNamed(u"Terms"), S_OK);
  IMalloc *heap = nullptr;
  // GetText allocates from the heap it is handed, so the text must be freed through that same
  // heap, and before the heap is released.
  CoGetMalloc(1, &heap);
  WCHAR *text = nullptr;
  ULONG length = 0;
  ASSERT_EQ(user->GetText(1, heap, &text, &length), S_OK);
  EXPECT_EQ(std::u16string(text), u"1");  // the default weight
  heap->Free(text);
  heap->Release();
  void *page = nullptr;
  EXPECT_EQ(user->QueryInterface(kIID_IPropertyPage, &page), E_NOINTERFACE);
  user->Release();
  collection->Release();
}
}  // namespace
