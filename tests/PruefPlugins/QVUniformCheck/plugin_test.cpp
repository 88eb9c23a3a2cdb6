// The main object: identity, order, settings load and store, error identifiers, the
// forwarded run, the settings page's control bindings.
#include <gtest/gtest.h>

#include <win32/user.h>
#include "streams/streammem.h"
#include "support/fakeprofile.h"
#include "support.h"
#include "support/com_ptr.h"
#include "windows/blindgroup.h"
#include "windows/cmdui.h"
#include "xml/xmldocument.h"

using namespace unitest;
using qvtest::Ptr;

namespace {

// A settings document with the given values under "qvkonsistenz"; the root's first child.
struct CSettingsNode {
  // Builds the document through a memory stream, because Load reads from a stream. The text goes
  // in as one element below the root, so the root's first child is the settings node, also when
  // values is empty.
  explicit CSettingsNode(const std::string &values) {
    EXPECT_EQ(NewXmlDocument(&document), S_OK);
    std::string xml = "<qvkonsistenz>" + values + "</qvkonsistenz>";
    IStream *stream = nullptr;
    CreateStreamOnMemory(nullptr, &stream);
    ULONG written = 0;
    stream->Write(xml.data(), static_cast<ULONG>(xml.size()), &written);
    LARGE_INTEGER zero{};
    // Write leaves the stream position behind the last byte. Without going back to the start, Load
    // would find nothing to read.
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    EXPECT_EQ(document->Load(stream, 0), S_OK);
    stream->Release();
    Ptr<IQVXmlNode> root;
    document->GetRoot(&root);
    Ptr<INode> first;
    root->GetFirstChild(&first);
    // The query hands out a reference of its own, which outlives the local holders and is given
    // back in the destructor.
    first->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&node));
  }
  ~CSettingsNode() {
    if (node) node->Release();
    document->Release();
  }
  IQVXmlDocument *document = nullptr;
  IQVXmlNode *node = nullptr;
};

// Key and value go in unescaped, so neither may hold characters that XML reserves.
// Value("options", "18") gives <val Name="options">18</val>.
std::string Value(const std::string &key, const std::string &value) {
  return "<val Name=\"" + key + "\">" + value + "</val>";
}

TEST(Plugin, IdentityOrderAndNodes) {
  Ptr<IPlugIn> plugin;
  // NewCheck hands over the object's one reference. It is put straight into the holder, so no
  // second reference is added.
  plugin.p = static_cast<IPlugIn *>(NewCheck());
  LONG order = 0;
  EXPECT_EQ(plugin->GetOrder(&order), S_OK);
  EXPECT_EQ(order, 821);
  // The cast takes no reference: both is usable only as long as plugin holds the object.
  iQVPluginBoth *both = static_cast<iQVPluginBoth *>(plugin.p);
  // The class id follows bothOptions. The value 3 gives the same id as 1, so the second id appears
  // only when 2 is set alone.
  const struct {
    DWORD bothOptions;
    GUID id;
  } kIds[] = {{1, {0xBA1395D1, 0xAAC0, 0x44B7, {0xBC, 0xC3, 0xE1, 0x1C, 0x5B, 0xDC, 0xAF, 0xB3}}},
              {2, {0x43A205E2, 0xBC63, 0x45C5, {0xA9, 0xF4, 0x99, 0xE6, 0x01, 0x41, 0xE8, 0xD5}}},
              {3, {0xBA1395D1, 0xAAC0, 0x44B7, {0xBC, 0xC3, 0xE1, 0x1C, 0x5B, 0xDC, 0xAF, 0xB3}}}};
  // The settings are changed in place on one living object, so the id has to be worked out from
  // the current value when it is asked for, not fixed at creation.
  for (const auto &row : kIds) {
    both->Settings().bothOptions = row.bothOptions;
    Ptr<IPersist> persist;
    ASSERT_EQ(plugin->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist)), S_OK);
    CLSID id{};
    EXPECT_EQ(persist->GetClassID(&id), S_OK);
    EXPECT_TRUE(IsEqualGuid(id, row.id)) << row.bothOptions;
  }
  // The listing follows the main object as its next node.
  Ptr<INode> node, next;
  ASSERT_EQ(plugin->QueryInterface(IID_INode, reinterpret_cast<void **>(&node)), S_OK);
  ASSERT_EQ(node->GetNext(&next), S_OK);
  Ptr<IPersist> single;
  ASSERT_EQ(next->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&single)), S_OK);
  CLSID id{};
  single->GetClassID(&id);
  EXPECT_TRUE(IsEqualGuid(id, GUID{0x9062714A, 0xBC7E, 0x4F9C, {0x80, 0x96, 0x44, 0xAC, 0xF6, 0x1A, 0xEF, 0x9E}}));
  Ptr<IPlugIn> singlePlugin;
  ASSERT_EQ(next->QueryInterface(IID_IPlugIn, reinterpret_cast<void **>(&singlePlugin)), S_OK);
  singlePlugin->GetOrder(&order);
  // The variable still holds 821 from the main object, so a call that left it untouched would fail
  // here. The listing's order is the higher of the two.
  EXPECT_EQ(order, 823);
  Ptr<ISingleProcessSegments> mode;
  ASSERT_EQ(next->QueryInterface(IID_ISingleProcessSegments, reinterpret_cast<void **>(&mode)), S_OK);
  LONG value = 0;
  EXPECT_EQ(mode->GetMode(&value), S_OK);
  EXPECT_EQ(value, 1);
  Ptr<IPreferredLayout> layout;
  ASSERT_EQ(next->QueryInterface(IID_IPreferredLayout, reinterpret_cast<void **>(&layout)), S_OK);
  EXPECT_EQ(layout->GetLayout(&value), S_OK);
  EXPECT_EQ(value, 2);
}

// The values text is what CSettingsNode puts into the node; userMode is the mode to load for. The
// other fields are the results expected after validation.
struct LOAD_CASE {
  const char *name;
  std::string values;
  DWORD userMode;
  DWORD options;
  int minDiff, minCount, fuzzyPercent;
  const char16_t *validChars;
};

// The count is raised to at least 2, and the difference is cut to half the count, rounded up: a
// count of 7 allows 4, a count of 2 allows 1. Options 18 is 0x10 | 0x2 and loses 0x10 outside mode
// 4, leaving 2. In the first row the mask changes nothing, since 73 is 0x49. The default
// characters are expected only there; a node without valid_chars gives an empty set.
const LOAD_CASE kLoads[] = {
    {"Defaults", "", 1, 73 & ~0x10u, 1, 4, 100, u"!\"',.:;?"},
    {"CountsClamped", Value("min_count_words", "1") + Value("min_diff_words", "9"), 1, 73, 1, 2, 100, u""},
    {"DiffClampedToHalfTheCount", Value("min_count_words", "7") + Value("min_diff_words", "9"), 1, 73, 4, 7, 100, u""},
    {"ShowMatchesClearedOutsideMode4", Value("options", "18"), 1, 2, 1, 4, 100, u""},
    {"ShowMatchesKeptInMode4", Value("options", "18"), 4, 18, 1, 4, 100, u""},
    {"ValidCharactersSorted", Value("valid_chars", "?!.") + Value("fuzzy_percent", "250"), 1, 73, 1, 4, 250, u"!.?"},
};

class LoadTable : public ::testing::TestWithParam<LOAD_CASE> {};

TEST_P(LoadTable, ReadsAndValidates) {
  const LOAD_CASE &c = GetParam();
  Ptr<IPlugIn> plugin;
  plugin.p = static_cast<IPlugIn *>(NewCheck());
  iQVPluginBoth *both = static_cast<iQVPluginBoth *>(plugin.p);
  CSettingsNode settings(c.values);
  // A row without values passes a null node, which is how the defaults are reached. An existing
  // but empty node would be a different case.
  LoadConsistencySettings(*both, settings.document, c.values.empty() ? nullptr : settings.node, true, c.userMode,
                          CONSISTENCY_SETTINGS{}, both->Settings());
  // Loading is a free function here, so handing the settings on is a step of its own. It has to
  // come before the children are read below.
  both->PushSettings();
  const CONSISTENCY_SETTINGS &s = both->Settings();
  EXPECT_EQ(s.options, c.options);
  EXPECT_EQ(s.minDiffWords, c.minDiff);
  EXPECT_EQ(s.minCountWords, c.minCount);
  EXPECT_EQ(s.fuzzyPercent, c.fuzzyPercent);
  // This is an integer division: 250 percent gives a factor of 2, and 100 percent gives 1.
  EXPECT_EQ(s.fuzzyFactor, c.fuzzyPercent / 100);
  EXPECT_EQ(s.validChars, c.validChars);
  // Every child works with what was loaded.
  EXPECT_EQ(both->Normal()->Settings().minCountWords, c.minCount);
  EXPECT_EQ(both->Inverse()->Settings().validChars, c.validChars);
  // No row supplies a trimming value, so 15, the four lowest bits, is expected each time.
  EXPECT_EQ(both->Single()->Trimming(), 15u);
}

// The row's name becomes the end of the test name. GoogleTest needs these to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Consistency, LoadTable, ::testing::ValuesIn(kLoads),
                         [](const ::testing::TestParamInfo<LOAD_CASE> &info) { return std::string(info.param.name); });

TEST(Plugin, SaveWritesValidatedValuesAndSetsTheListings) {
  Ptr<IPlugIn> plugin;
  plugin.p = static_cast<IPlugIn *>(NewCheck());
  iQVPluginBoth *both = static_cast<iQVPluginBoth *>(plugin.p);
  // The node holds no val elements yet, so OnSaveValues has to create what is read back later.
  CSettingsNode settings("");
  CONSISTENCY_SETTINGS &s = both->Settings();
  // These values are out of range or unsorted on purpose. The count 1 becomes 2, the difference 5
  // is cut to half of that, which is 1, and the characters are ordered by code, the comma (0x2C)
  // before the full stop (0x2E).
  s.bothOptions = 2;
  s.minCountWords = 1;
  s.minDiffWords = 5;
  s.validChars = u".,";
  both->OnSaveValues(settings.document, settings.node);
  // Saving also passes the choice of bothOptions on to the listing, without a separate
  // PushSettings call in this test.
  EXPECT_EQ(both->Single()->Listings(), 2u);
  // A second object reads the same document, so the values compared have gone through the XML and
  // not just through the first object's fields.
  auto *reloaded = NewCheck();
  reloaded->OnLoadValues(settings.document, settings.node);
  EXPECT_EQ(reloaded->Settings().bothOptions, 2u);
  EXPECT_EQ(reloaded->Settings().minCountWords, 2);
  EXPECT_EQ(reloaded->Settings().minDiffWords, 1);
  EXPECT_EQ(reloaded->Settings().validChars, u",.");
  // No holder owns this object, so its reference is given back by hand. The EXPECT checks above do
  // not leave the test when they fail, so this line is still reached.
  static_cast<IPlugIn *>(reloaded)->Release();
}

TEST(Plugin, ErrorIdentifiersAndTheirSwitches) {
  Ptr<IPlugIn> plugin;
  plugin.p = static_cast<IPlugIn *>(NewCheck());
  iQVPluginBoth *both = static_cast<iQVPluginBoth *>(plugin.p);
  Ptr<IPluginInfoEx> info;
  ASSERT_EQ(plugin->QueryInterface(IID_IPluginInfoEx, reinterpret_cast<void **>(&info)), S_OK);
  WCHAR buffer[64];
  std::string ids;
  // Six identifiers are numbered from 0, the three of 1.5.1 before the three of 1.5.2. The size
  // goes in by address and is set afresh for each call.
  for (ULONG i = 0; i < 6; ++i) {
    ULONG size = 64;
    ASSERT_EQ(info->GetErrorId(i, buffer, &size), S_OK);
    ids += Narrow(buffer) + " ";
  }
  EXPECT_EQ(ids, "1.5.1.1 1.5.1.2 1.5.1.3 1.5.2.1 1.5.2.2 1.5.2.3 ");
  ULONG size = 64;
  // Index 6 is the first one past the end. An unknown identifier text, tried further down, gives
  // E_FAIL instead.
  EXPECT_EQ(info->GetErrorId(6, buffer, &size), E_INVALIDARG);
  EXPECT_EQ(info->GetErrorId(0, nullptr, &size), E_POINTER);
  size = 64;
  ASSERT_EQ(info->GetErrorText(u"1.5.2.3", buffer, &size), S_OK);
  EXPECT_EQ(Narrow(buffer), "Fuzzy consistency in source language");
  size = 64;
  EXPECT_EQ(info->GetErrorText(u"1.5.3.1", buffer, &size), E_FAIL);

  // Bit 1 of bothOptions switches the 1.5.1 identifiers and bit 2 the 1.5.2 ones; those ending in
  // .3 also need option 0x2. So {1, 0} enables only the first, and {2, 0x2} gives "0101".
  const struct {
    DWORD bothOptions, options;
    const char *enabled;  // 1.5.1.1 1.5.2.1 1.5.1.3 1.5.2.3
  } kSwitches[] = {{0, 0x2, "0000"}, {1, 0, "1000"}, {1, 0x2, "1010"}, {3, 0x2, "1111"}, {2, 0x2, "0101"}};
  for (const auto &row : kSwitches) {
    both->Settings().bothOptions = row.bothOptions;
    both->Settings().options = row.options;
    std::string got;
    // The order of these identifiers has to match the digits in the enabled strings of the table.
    for (const WCHAR *id : {u"1.5.1.1", u"1.5.2.1", u"1.5.1.3", u"1.5.2.3"}) {
      // Starting at -1 makes a call that writes nothing visible, as "-1" would land in the string
      // instead of a 0 or 1.
      int enabled = -1;
      EXPECT_EQ(info->IsErrorEnabled(id, &enabled), S_OK);
      got += std::to_string(enabled);
    }
    EXPECT_EQ(got, row.enabled) << row.bothOptions << " " << row.options;
  }
  int enabled = 0;
  // GetErrorId lists this identifier, yet it has no switch here and is refused as an invalid
  // argument.
  EXPECT_EQ(info->IsErrorEnabled(u"1.5.1.2", &enabled), E_INVALIDARG);
  EXPECT_EQ(info->IsErrorEnabled(u"1.5.1.1", nullptr), E_POINTER);
}

TEST(Plugin, HeldBackSegmentsAreAskedForUnlessApproved) {
  Ptr<IPlugIn> plugin;
  plugin.p = static_cast<IPlugIn *>(NewCheck());
  iQVPluginBoth *both = static_cast<iQVPluginBoth *>(plugin.p);
  Ptr<IProcessSegmentsInfo> info;
  ASSERT_EQ(plugin->QueryInterface(IID_IProcessSegmentsInfo, reinterpret_cast<void **>(&info)), S_OK);
  // Neither expected result is -1, so the first check proves that GetFlags wrote the value.
  LONG flags = -1;
  both->Settings().options = 0;
  EXPECT_EQ(info->GetFlags(1, &flags), S_OK);
  EXPECT_EQ(flags, 1);
  both->Settings().options = UNIOPT_APPROVE_FILTER;
  EXPECT_EQ(info->GetFlags(1, &flags), S_OK);
  EXPECT_EQ(flags, 0);
  EXPECT_EQ(info->GetFlags(1, nullptr), E_POINTER);
  // A null info is accepted for a first argument of 1; the value 2 is refused.
  EXPECT_EQ(info->SetSegmentInfo(1, nullptr), S_OK);
  EXPECT_EQ(info->SetSegmentInfo(2, nullptr), E_INVALIDARG);
}

TEST(Plugin, RunGoesToTheSelectedEngines) {
  Ptr<IPlugIn> plugin;
  plugin.p = static_cast<IPlugIn *>(NewCheck());
  iQVPluginBoth *both = static_cast<iQVPluginBoth *>(plugin.p);
  for (DWORD selected : {0u, 1u, 2u, 3u}) {
    both->Settings().bothOptions = selected;
    both->Settings().options = 0;
    // The engines keep settings of their own, so the changed values have to be pushed before each
    // run.
    both->PushSettings();
    std::vector<CSegment> segments{{u"Open it", u"t1", 0}, {u"Open it", u"t2", 1}, {u"Load it", u"t2", 2}};
    // Each pass gets a new list, as findings would otherwise add up over the four selections.
    auto *list = new CList;
    RunCheck(static_cast<IProcessSegments *>(both), list, segments);
    std::string ids;
    for (const CList::Entry &e : list->entries) ids += Narrow(e.id) + " ";
    const char *expected[] = {"", "1.5.1.1 1.5.1.1 ", "1.5.2.1 1.5.2.1 ", "1.5.1.1 1.5.1.1 1.5.2.1 1.5.2.1 "};
    EXPECT_EQ(ids, expected[selected]) << selected;
    list->Release();
  }
}

// A control of the page as the command state walk hands it over.
class CFakeUI : public CmdUI {
 public:
  // No windows are passed to the base, so the exchange can be tested without a dialog. With flags
  // of 0 it reads the control into the settings, as the fuzzy case below shows.
  CFakeUI(UINT id, DWORD flags) : CmdUI(CMDUI_CONTROL, nullptr, nullptr, flags), id(id) {}
  UINT GetId() override { return id; }
  // The comma expression stores the argument and then returns 0 in all cases.
  int Enable(int on) override { return enabled = on, 0; }
  int Show(int on) override { return shown = on, 0; }
  int GetValue() override { return value; }
  void SetValue(int v) override { value = v; }
  int GetCheck() override { return check; }
  void SetCheck(int c) override { check = c; }
  void SetRange(int, int) override {}
  UINT id;
  // The -1 means that Enable or Show was not called, which keeps it apart from a 0 for disabled or
  // hidden.
  int enabled = -1, shown = -1, value = 0, check = 0;
};

TEST(Page, NumbersAreEnabledByPartialOrNoGroups) {
  CONSISTENCY_SETTINGS s;
  // Either bit alone enables all three number controls; with neither set they are disabled.
  for (DWORD options : {0u, 0x2u, 0x4u}) {
    s.options = options;
    for (UINT id : {kUniDiff, kUniCount, kUniFuzzy}) {
      CFakeUI ui(id, CMDUI_WRITE);
      EXPECT_TRUE(ExchangeConsistencyControl(&ui, s, 1, true));
      EXPECT_EQ(ui.enabled, options ? 1 : 0) << options << " " << id;
    }
  }
  // The options still hold 0x4 from the last pass of the loop. That enables the numbers, but not
  // this control.
  CFakeUI matches(kUniShowMatches, CMDUI_WRITE);
  ExchangeConsistencyControl(&matches, s, 1, true);
  EXPECT_EQ(matches.enabled, 0);
  CFakeUI fuzzy(kUniFuzzy, 0);
  // The control counts in whole hundreds: a value of 2 is stored as 200 percent.
  fuzzy.value = 2;
  ExchangeConsistencyControl(&fuzzy, s, 1, true);
  EXPECT_EQ(s.fuzzyPercent, 200);
  CFakeUI target(kUniTarget, 0);
  EXPECT_FALSE(ExchangeConsistencyControl(&target, s, 1, false));
}

}  // namespace

namespace {

// A host with a profile of the user mode.
class CHost final : public bUnk {
 public:
  // The profile is created here with the host holding its reference, and the user mode is stored
  // before anybody can ask for it.
  explicit CHost(DWORD userMode) : profile(new qvtest::FakeProfile) { profile->values[QVPROF_USERMODE] = userMode; }
  ~CHost() override { profile->Release(); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    // Requests for the profile interface are answered by the held profile object, the others by
    // the base class.
    if (ppv && IsEqualGuid(riid, IID_IProfileW)) return profile->QueryInterface(riid, ppv);
    return bUnk::QueryInterface(riid, ppv);
  }
  qvtest::FakeProfile *profile;
};

// The main object's page shown in a parent window.
struct CShownPage {
  // The host is set before Activate, so that the user mode is available when the page chooses its
  // dialog. If activation fails, window stays null, which the tests check first.
  CShownPage(iQVPluginBoth *check, DWORD userMode) : check(check), host(new CHost(userMode)) {
    static_cast<IPlugIn *>(check)->SetHost(host);
    parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 700, 700, nullptr, nullptr, nullptr, nullptr);
    RECT area{0, 0, 600, 600};
    if (check->Activate(parent, &area, FALSE) == S_OK) check->GetWindow(&window);
  }
  // The page is closed while its parent still exists, and the check lets go of the host before the
  // host's reference is released.
  ~CShownPage() {
    check->Deactivate();
    DestroyWindow(parent);
    static_cast<IPlugIn *>(check)->SetHost(nullptr);
    host->Release();
  }
  iQVPluginBoth *check;
  CHost *host;
  HWND parent = nullptr, window = nullptr;
};

TEST(Page, BasicModeShowsOnlyCaseSensitivity) {
  Ptr<IPlugIn> plugin;
  plugin.p = static_cast<IPlugIn *>(NewCheck());
  // Declared after plugin and therefore destroyed before it, so the check is still alive while the
  // page closes.
  CShownPage shown(static_cast<iQVPluginBoth *>(plugin.p), 0);
  ASSERT_TRUE(shown.window);
  EXPECT_EQ(shown.check->DialogId(), 110u);
  EXPECT_TRUE(GetDlgItem(shown.window, kUniCase));
  EXPECT_FALSE(GetDlgItem(shown.window, kUniPartial));
}

TEST(Page, WordCountsFollowPartialAndAreCorrectedWhenEdited) {
  Ptr<IPlugIn> plugin;
  plugin.p = static_cast<IPlugIn *>(NewCheck());
  iQVPluginBoth *both = static_cast<iQVPluginBoth *>(plugin.p);
  // The partial bit is cleared before the page opens, so the word counts start out disabled.
  both->Settings().options = 0;
  CShownPage shown(both, 1);
  ASSERT_TRUE(shown.window);
  EXPECT_EQ(both->DialogId(), 103u);
  HWND diff = GetDlgItem(shown.window, kUniDiff);
  ASSERT_TRUE(diff);
  EXPECT_FALSE(IsWindowEnabled(diff));
  // A click on "Partial consistency check" enables the word counts.
  SendMessageW(GetDlgItem(shown.window, kUniPartial), BM_SETCHECK, BST_CHECKED, 0);
  // BM_SETCHECK changes the button without notifying its parent, so the click message is sent by
  // hand.
  SendMessageW(shown.window, WM_COMMAND, MAKEWPARAM(kUniPartial, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(shown.window, kUniPartial)));
  EXPECT_TRUE(both->Settings().options & UNIOPT_PARTIAL);
  EXPECT_TRUE(IsWindowEnabled(diff));
  WCHAR text[16] = {};
  GetWindowTextW(GetDlgItem(shown.window, kUniCount), text, 16);
  EXPECT_EQ(std::u16string(text), u"4");
  EXPECT_EQ(both->Settings().minCountWords, 4);
  // Nine differing words of at least four: corrected to two at once.
  SetWindowTextW(diff, u"9");
  // The limit is the one used when loading: half the count of 4 is 2. No message loop runs in
  // between, so the correction must happen inside the call that sets the text.
  GetWindowTextW(diff, text, 16);
  EXPECT_EQ(std::u16string(text), u"2");
  EXPECT_EQ(both->Settings().minDiffWords, 2);
}

// An engine's own page holding the whole-text listing's page in its group box.
struct INNER_CASE {
  const char *name;
  DWORD userMode;
  bool shown;  // the listing's page inside the group box
};

// GoogleTest finds this by argument lookup and prints the row's name in its messages instead of
// the raw bytes.
void PrintTo(const INNER_CASE &c, std::ostream *os) { *os << c.name; }

class EngineInnerPage : public ::testing::TestWithParam<INNER_CASE> {};

TEST_P(EngineInnerPage, IsShownInTheGroupBoxInBasicModeAndAppliedOnClose) {
  const INNER_CASE &c = GetParam();
  Ptr<IPlugIn> plugin;
  plugin.p = static_cast<IPlugIn *>(NewCheck());
  auto *both = static_cast<iQVPluginBoth *>(plugin.p);
  biQVPlugIn *engine = both->Normal();
  iSinglePlugin *listing = both->Single();
  // The inner page is attached before Activate, which is the point at which it is shown or left
  // out.
  engine->SetInnerPage(static_cast<IPropertyPage *>(listing));
  listing->SetErrorName(u"before");
  CHost *host = new CHost(c.userMode);
  static_cast<IPlugIn *>(engine)->SetHost(host);
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 700, 700, nullptr, nullptr, nullptr, nullptr);
  RECT area{0, 0, 600, 600};
  ASSERT_EQ(static_cast<IPropertyPage *>(engine)->Activate(parent, &area, FALSE), S_OK);
  HWND page = nullptr;
  static_cast<IOleWindow *>(engine)->GetWindow(&page);
  ASSERT_TRUE(page);
  // The group box stands over the hidden frame control in every mode.
  ASSERT_TRUE(engine->Container());
  HWND box = engine->Container()->GetHwnd();
  EXPECT_EQ(GetParent(box), page);
  EXPECT_EQ(engine->InnerPageShown(), c.shown);
  // Stays null if the listing has no window to give, so the checks below test the handle before
  // using it.
  HWND inner = nullptr;
  static_cast<IOleWindow *>(listing)->GetWindow(&inner);
  if (!c.shown) {
    EXPECT_FALSE(inner && IsWindow(inner));
    EXPECT_EQ(engine->Container()->PanelCount(), 0);
  } else {
    ASSERT_TRUE(inner && IsWindow(inner));
    EXPECT_EQ(GetParent(inner), box);
    EXPECT_TRUE(GetWindowLongPtrW(inner, GWL_STYLE) & WS_VISIBLE);
    EXPECT_EQ(engine->Container()->PanelCount(), 1);
    // An edit on the inner page, which is then changed and not yet applied.
    HWND name = GetDlgItem(inner, iSinglePlugin::kName);
    ASSERT_TRUE(name);
    SetWindowTextW(name, u"after");
    // The text was set by code, so the page is marked as changed explicitly to give closing
    // something to apply.
    listing->SetDirty(true);
  }
  // Closing the engine's page applies and closes the inner one.
  static_cast<IPropertyPage *>(engine)->Deactivate();
  EXPECT_FALSE(engine->InnerPageShown());
  // Holds for both kinds of row: the inner window was either not created or is destroyed by now.
  EXPECT_FALSE(inner && IsWindow(inner));
  EXPECT_EQ(listing->IsPageDirty(), S_FALSE);
  // The edited name arrives only if the inner page was shown. Otherwise the name set at the start
  // is kept.
  EXPECT_EQ(listing->ErrorName(), c.shown ? u"after" : u"before");
  DestroyWindow(parent);
  static_cast<IPlugIn *>(engine)->SetHost(nullptr);
  host->Release();
}

// Of these modes only 0 shows the inner page. In the other two the group box exists but holds no
// panel.
const INNER_CASE kInnerCases[] = {
    {"BasicMode", 0, true},
    {"FullMode", 1, false},
    {"UserModeFour", 4, false},
};
INSTANTIATE_TEST_SUITE_P(Consistency, EngineInnerPage, ::testing::ValuesIn(kInnerCases),
                         [](const ::testing::TestParamInfo<INNER_CASE> &info) { return std::string(info.param.name); });

}  // namespace
