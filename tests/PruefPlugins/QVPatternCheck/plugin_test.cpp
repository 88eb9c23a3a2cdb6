// Both plug-in objects of the module: their interfaces, identity and plug-in nodes, the
// published error identifiers, the settings of the normal check and the run start of the
// single-file check.
#include <gtest/gtest.h>

#include <interfaces/profile.h>
#include "fakes.h"
#include "plugin.h"
#include "single.h"
#include "support.h"
#include "support/com_ptr.h"
#include "support/fakeprofile.h"

using namespace pattest;
using qvtest::Ptr;

namespace {

// A host serving a profile and a log; counts the profile requests.
class CHost final : public bUnk, public IHostDepends {
 public:
  // The initialisers of `profile` and `log` have already run here. The values are defaults that a
  // test may overwrite before it hands the host to a plug-in.
  CHost() {
    profile->values[1] = 2;  // user level
    profile->values[4] = 0x409;
  }
  ~CHost() override {
    profile->Release();
    log->Release();
  }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    // The cast picks the IHostDepends base, through which the objects then ask for the profile and
    // the log. The caller gets a reference of its own.
    if (ppv && IsEqualGuid(riid, IID_IHostDepends)) {
      *ppv = static_cast<IHostDepends *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  // IHostDepends brings its own IUnknown methods. They are forwarded to bUnk, so both bases share
  // one reference count.
  QV_UNK_FORWARD(bUnk)
  HRESULT SetHost(IUnknown *) override { return E_NOTIMPL; }
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_IProfileW)) {
      // Counted per request, so a test can tell whether a SetHost call looked at the profile
      // again.
      ++profileRequests;
      return profile->QueryInterface(riid, ppv);
    }
    if (IsEqualGuid(riid, IID_ILogFile)) return log->QueryInterface(riid, ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  qvtest::FakeProfile *profile = new qvtest::FakeProfile;
  CLog *log = new CLog;
  int profileRequests = 0;
};

IPlugIn *NewPlugin() {
  // The texts are bound before the plug-in is constructed, so every test that starts here has them
  // in place.
  BindTexts();
  return static_cast<IPlugIn *>(new iQVPlugIn);
}

TEST(Interfaces, WhatEachObjectAnswers) {
  Ptr<IPlugIn> normal(NewPlugin());
  Ptr<INode> next;
  Ptr<INode> node;
  ASSERT_EQ(normal->QueryInterface(IID_INode, reinterpret_cast<void **>(&node)), S_OK);
  // The single-file check is not created by the test: it is reached as the node that follows the
  // normal check.
  ASSERT_EQ(node->GetNext(&next), S_OK);
  Ptr<IPlugIn> single;
  ASSERT_EQ(next->QueryInterface(IID_IPlugIn, reinterpret_cast<void **>(&single)), S_OK);
  const struct {
    const char *name;
    REFIID riid;
    bool normal, single;
  } cases[] = {
      {"IUnknown", IID_IUnknown, true, true},
      {"IPlugIn", IID_IPlugIn, true, true},
      {"INode", IID_INode, true, true},
      {"IProcessSegments", IID_IProcessSegments, true, true},
      {"IPropertyPage", IID_IPropertyPage, true, true},
      {"IPropertyValidate", IID_IPropertyValidate, true, true},
      {"IHostDepends", IID_IHostDepends, true, true},
      {"IExtractIconW", IID_IExtractIconW, true, true},
      {"IPersist", IID_IPersist, true, true},
      {"IPluginInfo", IID_IPluginInfo, true, false},
      {"IPluginInfoEx", IID_IPluginInfoEx, true, false},
      {"ISingleProcessSegments", IID_ISingleProcessSegments, false, true},
      {"IProcessSegmentsInfo", IID_IProcessSegmentsInfo, false, false},
      {"IWindow", IID_IWindow, false, false},
      {"IDispatch", IID_IDispatch, false, false},
  };
  // Each identifier is asked of both objects. The last three rows of the table expect a refusal
  // from both, so an object that answers too much fails as well as one that answers too little.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    IUnknown *out = nullptr;
    EXPECT_EQ(normal->QueryInterface(c.riid, reinterpret_cast<void **>(&out)), c.normal ? S_OK : E_NOINTERFACE);
    // A successful QueryInterface hands over a reference, which is given back at once. `out` is
    // then cleared so that the second check does not release the first one's pointer again.
    if (out) out->Release();
    out = nullptr;
    EXPECT_EQ(single->QueryInterface(c.riid, reinterpret_cast<void **>(&out)), c.single ? S_OK : E_NOINTERFACE);
    if (out) out->Release();
  }
}

TEST(Interfaces, IdentityAndTheNodeWalk) {
  Ptr<IPlugIn> normal(NewPlugin());
  LONG order = 0;
  EXPECT_EQ(normal->GetOrder(&order), S_OK);
  EXPECT_EQ(order, 891);
  EXPECT_EQ(normal->GetOrder(nullptr), E_POINTER);
  Ptr<IPersist> persist;
  ASSERT_EQ(normal->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist)), S_OK);
  CLSID clsid{};
  EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
  EXPECT_TRUE(IsEqualGuid(clsid, CLSID_QVPatternCheck));

  Ptr<INode> node, next, after, none;
  normal->QueryInterface(IID_INode, reinterpret_cast<void **>(&node));
  // The two nodes form a flat chain: there is no parent and no child, and adding one is refused.
  // GetNext is the only way from one to the other.
  EXPECT_EQ(node->GetParent(&none), E_NOINTERFACE);
  EXPECT_EQ(node->GetFirstChild(&none), E_NOINTERFACE);
  EXPECT_EQ(node->AddChild(node), E_NOTIMPL);
  ASSERT_EQ(node->GetNext(&next), S_OK);
  Ptr<IPlugIn> single;
  next->QueryInterface(IID_IPlugIn, reinterpret_cast<void **>(&single));
  EXPECT_EQ(single->GetOrder(&order), S_OK);
  // The numbers 891 and 892 are adjacent, in the same order as the node walk.
  EXPECT_EQ(order, 892);
  Ptr<IPersist> singlePersist;
  single->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&singlePersist));
  EXPECT_EQ(singlePersist->GetClassID(&clsid), S_OK);
  EXPECT_TRUE(IsEqualGuid(clsid, CLSID_QVPatternSingle));
  EXPECT_EQ(singlePersist->GetClassID(nullptr), E_POINTER);
  // The walk ends after two nodes. The result is not S_OK and `after` stays null, so a loop over
  // GetNext may stop on either sign.
  EXPECT_NE(next->GetNext(&after), S_OK);
  EXPECT_EQ(after.p, nullptr);
  Ptr<ISingleProcessSegments> marker;
  single->QueryInterface(IID_ISingleProcessSegments, reinterpret_cast<void **>(&marker));
  LONG mode = 0;
  // The interface is there to be found by QueryInterface, but it does not tell a mode.
  EXPECT_EQ(marker->GetMode(&mode), E_NOTIMPL);
}

TEST(PluginInfo, TheSevenPublishedIdentifiers) {
  Ptr<IPlugIn> normal(NewPlugin());
  Ptr<IPluginInfoEx> info;
  ASSERT_EQ(normal->QueryInterface(IID_IPluginInfoEx, reinterpret_cast<void **>(&info)), S_OK);
  const char *ids[] = {"1.11.1.1", "1.11.1.2", "1.11.1.3", "1.11.1.4", "1.11.2.1", "1.11.2.3", "1.11.2.4"};
  const char *texts[] = {"Expression in target not found", "Expression found but no match",
                         "Expression match found", "Expression match found", "Expression in source not found",
                         "Expression match found", "Expression match found"};
  WCHAR buffer[64];
  for (ULONG i = 0; i < 7; ++i) {
    // `size` is passed by address, so it is set to the buffer's capacity again before each call.
    ULONG size = 64;
    ASSERT_EQ(info->GetErrorId(i, buffer, &size), S_OK);
    EXPECT_EQ(Narrow(buffer), ids[i]);
    // The identifier is copied because GetErrorText writes its text into the same buffer.
    const std::u16string id = buffer;
    size = 64;
    ASSERT_EQ(info->GetErrorText(id.c_str(), buffer, &size), S_OK);
    EXPECT_EQ(Narrow(buffer), texts[i]);
    int enabled = 0;
    EXPECT_EQ(info->IsErrorEnabled(id.c_str(), &enabled), S_OK);
    EXPECT_EQ(enabled, 1);
  }
  ULONG size = 64;
  // The valid indexes are 0 to 6, so 7 is the first one refused.
  EXPECT_EQ(info->GetErrorId(7, buffer, &size), E_INVALIDARG);
  EXPECT_EQ(info->GetErrorId(0, nullptr, &size), E_POINTER);
  int enabled = 0;
  // An unknown identifier is refused, and so is "1.11", which is only the beginning of the
  // published ones. GetErrorText reports an unknown identifier differently, with E_FAIL.
  EXPECT_EQ(info->IsErrorEnabled(u"1.11.3", &enabled), E_INVALIDARG);
  EXPECT_EQ(info->IsErrorEnabled(u"1.11", &enabled), E_INVALIDARG);
  EXPECT_EQ(info->IsErrorEnabled(u"1.11.1.1", nullptr), E_POINTER);
  size = 64;
  EXPECT_EQ(info->GetErrorText(u"1.11.3", buffer, &size), E_FAIL);
  EXPECT_EQ(info->GetErrorText(nullptr, buffer, &size), E_POINTER);
}

// ---- settings of the normal check ----

// Loads an empty settings node as the host does, lets `change` edit the object, saves.
template <class F>
std::string SaveSettings(IUnknown *check, F change) {
  IQVXmlDocument *document = nullptr;
  IQVXmlNode *node = nullptr;
  EXPECT_EQ(checktest::SettingsNode("<qvtest/>", &document, &node), S_OK);
  Ptr<IPropertyPage> page;
  check->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page));
  // The order matters: the document comes first, then the node that holds the settings.
  IUnknown *objects[] = {document, node};
  page->SetObjects(2, objects);
  Ptr<IPropertyValidate> validate;
  check->QueryInterface(IID_IPropertyValidate, reinterpret_cast<void **>(&validate));
  EXPECT_EQ(validate->LoadValues(), S_OK);
  // Runs between loading and saving, so what `change` sets is what SaveValues writes and the load
  // cannot replace it.
  change();
  EXPECT_EQ(validate->SaveValues(), S_OK);
  page->SetObjects(0, nullptr);
  IStream *stream = nullptr;
  CreateStreamOnMemory(nullptr, &stream);
  document->Save(stream);
  LARGE_INTEGER zero{};
  ULARGE_INTEGER end{};
  // Seeking to the end gives the length of the document. The stream must then go back to the
  // start, or the read would deliver nothing.
  stream->Seek(zero, STREAM_SEEK_END, &end);
  std::string bytes(static_cast<size_t>(end.QuadPart), '\0');
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  ULONG read = 0;
  stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
  stream->Release();
  node->Release();
  document->Release();
  std::string text;
  // Turns two-byte text into plain bytes: a leading mark of two bytes is skipped and every zero
  // byte dropped, so FF FE 3C 00 becomes "<". This works for ASCII content, which is what the
  // tests search for.
  for (size_t i = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF ? 2 : 0; i < bytes.size(); ++i)
    if (bytes[i]) text += bytes[i];
  return text;
}

TEST(Settings, OptionsRowsAndPanelStates) {
  const struct {
    const char *name;
    DWORD userLevel;
    std::string xml;
    DWORD options;
    UINT rows;
    // The length includes the tag: the 16 hex digits 6500000001020304 are 8 bytes, of which the
    // first four are the tag. With 66 in front the whole block is dropped and 0 remains.
    UINT panelBytes;
  } cases[] = {
      {"nothing stored", 2, "<qvtest/>", 6, 0, 0},
      {"options 15 below user mode 4: show found cleared", 2, "<qvtest><val Name=\"options\">15</val></qvtest>", 14, 0,
       0},
      {"options 15 at user mode 4", 4, "<qvtest><val Name=\"options\">15</val></qvtest>", 15, 0, 0},
      {"rows and a panel state with its tag",
       2,
       "<qvtest><table name=\"data\" version=\"1\"><tr><td name=\"src\">a</td></tr><tr><td name=\"src\">b</td></tr>"
       "</table><val Name=\"blind_state\">6500000001020304</val></qvtest>",
       6, 2, 8},
      {"a panel state without the tag is dropped", 2,
       "<qvtest><val Name=\"blind_state\">6600000001020304</val></qvtest>", 6, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Ptr<IPlugIn> plugin(NewPlugin());
    auto *host = new CHost;
    host->profile->values[1] = c.userLevel;
    // The host comes before the load, because the options depend on its user level: 15 stays 15 at
    // level 4, but at level 2 the lowest bit is cleared and 14 remains.
    plugin->SetHost(static_cast<IHostDepends *>(host));
    ASSERT_EQ(checktest::LoadThroughPage(plugin, c.xml), S_OK);
    auto *object = static_cast<iQVPlugIn *>(plugin.p);
    EXPECT_EQ(object->Options(), c.options);
    EXPECT_EQ(object->Rows().Count(), c.rows);
    EXPECT_EQ(object->PanelState().Count(), c.panelBytes);
    // The plug-in lets go of the host before the test gives up its own reference.
    plugin->SetHost(nullptr);
    host->Release();
  }
}

TEST(Settings, SavedValuesReadBack) {
  Ptr<IPlugIn> plugin(NewPlugin());
  auto *object = static_cast<iQVPlugIn *>(plugin.p);
  const std::string saved = SaveSettings(plugin, [&] {
    object->SetOptions(10);
    // The source contains a "<", which has to be escaped in the XML and must come back as the same
    // character.
    AddRow(object->Rows(), ROW{u"x<y", u"z", u"N", u"", 0x121, 4, 1});
    // Two bytes without a tag. Saving puts the tag 65000000 in front, so the stored value is
    // 650000000908, and reading it back gives 4 + 2 = 6 bytes.
    const BYTE state[] = {9, 8};
    object->SetPanelState(state, 2);
  });
  EXPECT_NE(saved.find("<val Name=\"options\">10</val>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<table name=\"data\" version=\"1\">"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<val Name=\"blind_state\">650000000908</val>"), std::string::npos) << saved;
  // A second plug-in reads the saved text, so nothing can survive merely because the first object
  // still holds it.
  Ptr<IPlugIn> other(NewPlugin());
  ASSERT_EQ(checktest::LoadThroughPage(other, saved), S_OK);
  auto *back = static_cast<iQVPlugIn *>(other.p);
  EXPECT_EQ(back->Options(), 10u);
  ASSERT_EQ(back->Rows().Count(), 1u);
  EXPECT_EQ(Narrow(back->Rows().Row(0).src), "x<y");
  EXPECT_EQ(back->Rows().Row(0).flag, 0x121u);
  EXPECT_EQ(back->PanelState().Count(), 6u);
}

TEST(Host, SameHostTwiceAndTheLogOfEachObject) {
  Ptr<IPlugIn> plugin(NewPlugin());
  auto *host = new CHost;
  EXPECT_EQ(plugin->SetHost(static_cast<IHostDepends *>(host)), S_OK);
  const int requests = host->profileRequests;
  EXPECT_GT(requests, 0);
  // Setting the same host again reports S_FALSE and leaves the request count alone, so the profile
  // is not read a second time.
  EXPECT_EQ(plugin->SetHost(static_cast<IHostDepends *>(host)), S_FALSE);
  EXPECT_EQ(host->profileRequests, requests);
  // The normal check has no host services, so no log.
  auto *object = static_cast<iQVPlugIn *>(plugin.p);
  EXPECT_EQ(object->Log(), nullptr);
  void *out = nullptr;
  EXPECT_EQ(object->QueryHostService(IID_ILogFile, &out), E_NOINTERFACE);
  // The single-file check reaches the host's log when its run starts.
  iSinglePlugin *single = object->Single();
  // The single-file check is given the host by a call of its own. Its log is still null afterwards
  // and appears with BeginRun.
  EXPECT_EQ(static_cast<IPlugIn *>(single)->SetHost(static_cast<IHostDepends *>(host)), S_OK);
  EXPECT_EQ(single->Log(), nullptr);
  single->BeginRun(nullptr, nullptr);
  EXPECT_NE(single->Log(), nullptr);
  single->EndRun(nullptr);
  ASSERT_GE(host->log->lines.size(), 2u);
  EXPECT_EQ(host->log->lines[0], "30 Customized checks - Info: BeginProject");
  EXPECT_EQ(single->QueryHostService(IID_ILogFile, nullptr), E_POINTER);
  static_cast<IPlugIn *>(single)->SetHost(nullptr);
  // The log is given back before the host's last reference goes, after the single-file check has
  // already been detached from the host.
  single->ReleaseLog();
  plugin->SetHost(nullptr);
  host->Release();
}

TEST(SingleFile, TheEditRowIsTheCheckInASimpleMode) {
  const struct {
    const char *name;
    int mode;
    UINT rowsBefore;
    UINT rowsAfter;
  } cases[] = {{"simple mode, empty table", 2, 0, 1}, {"simple mode, rows present", 1, 2, 2},
               {"multiple mode, empty table", 5, 0, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Ptr<IPlugIn> plugin(NewPlugin());
    iSinglePlugin *single = static_cast<iQVPlugIn *>(plugin.p)->Single();
    // Modes 1 and 2 count as simple here and mode 5 as multiple. The edit row becomes a table row
    // only in a simple mode with an empty table: 0 rows become 1, while 2 rows stay 2.
    single->SetDisplayMode(c.mode);
    for (UINT i = 0; i < c.rowsBefore; ++i) AddRow(single->Rows(), ROW{u"r", u"", u"", u"", 0, 1, 1});
    // The edit row's "ab" differs from the "r" of the prepared rows, so the check below can tell
    // that the new row came from the edit row.
    single->EditRow().SetSource(u"ab");
    single->EditRow().SetSourceFlags(0);
    single->BeginRun(nullptr, nullptr);
    EXPECT_EQ(single->Rows().Count(), c.rowsAfter);
    if (c.rowsAfter == 1 && c.rowsBefore == 0) {
      EXPECT_EQ(Narrow(single->Rows().Row(0).src), "ab");
    }
    single->EndRun(nullptr);
  }
}

TEST(SingleFile, LoadEditRowCopiesTheCurrentRowOnce) {
  Ptr<IPlugIn> plugin(NewPlugin());
  iSinglePlugin *single = static_cast<iQVPlugIn *>(plugin.p)->Single();
  AddRow(single->Rows(), ROW{u"first", u"", u"", u"", 0, 1, 1});
  single->SetCurrentRow(0);
  // The table has a single row, so 5 cannot be the row to load: the row comes from SetCurrentRow.
  single->LoadEditRow(5);
  EXPECT_EQ(Narrow(single->EditRow().Data().src), "first");
  single->EditRow().SetSource(u"edited");
  single->LoadEditRow(0);  // the same row again: the edit row stays
  EXPECT_EQ(Narrow(single->EditRow().Data().src), "edited");
  single->SetCurrentRow(-1);
  // With -1 there is no current row. That counts as a change from row 0, so the edited text is
  // replaced by an empty edit row.
  single->LoadEditRow(0);
  EXPECT_EQ(Narrow(single->EditRow().Data().src), "");
}

}  // namespace
