// End to end: QVReportCommon loaded by name serves a frame-based report as its settings
// provider and summary factory.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include "fakes.h"
#include "reports/reportclient.h"
#include "streams/resreader.h"
#include "support/testdoc.h"
#include "windows/xmlfind.h"
#include "errlist.h"
#include "support/fakeprofile.h"
#include <interfaces/proppage.h>

namespace {

using rtest::CFakeCheck;
using rtest::CFakeErrorList;
using rtest::CFakeHost;
using rtest::Finding;

// Loads QVReportCommon.dll by name and uses the provider it hands out. A CLoadedWorld puts that
// provider, a fake check plug-in and a frame report on one host. The report first takes its
// settings from the provider, then builds a summary over an error list, and the tests read the
// summary by identifier. One test uses a fake list, another the core's own list, and the last
// reads a resource of the module. The module is loaded once for the suite, so its objects must be
// released before the suite ends.
const GUID kTerms = {0x5A5A5A5A, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};

// The signature of DllGetClassObject. The tests call it with GUID_NULL and IID_IPlugIn, and it
// returns the provider itself instead of a class factory.
typedef HRESULT (*PFN_GETCLASSOBJECT)(REFCLSID, REFIID, void **);

using rtest::CFrameReport;

// The provider of the loaded module, a check plug-in and a frame report on one host.
struct CLoadedWorld {
  // A constructor cannot use the ASSERT macros, which return from the function. A failed call
  // therefore leaves provider null, later uses here are guarded, and the tests assert it
  // themselves.
  explicit CLoadedWorld(PFN_GETCLASSOBJECT get) {
    EXPECT_EQ(get(GUID_NULL, IID_IPlugIn, reinterpret_cast<void **>(&provider)), S_OK);
    host = new CFakeHost;
    check = new CFakeCheck(kTerms, {u"1.6.1.2", u"1.6.1.8"});
    host->Add(UnkOf(check));
    if (provider) host->Add(provider);
    report = new CFrameReport;
    report->host = UnkOf(host);
    host->Add(UnkOf(report));
    if (provider) {
      // The provider gets its host last, when the check, the provider and the report have all been
      // added to it.
      EXPECT_EQ(provider->SetHost(UnkOf(host)), S_OK);
    }
  }
  // The provider lets go of the host while the host still exists, and is itself released last.
  ~CLoadedWorld() {
    if (provider) provider->SetHost(nullptr);
    report->Release();
    check->Release();
    host->Release();
    if (provider) provider->Release();
  }
  IPlugIn *provider = nullptr;
  CFakeHost *host;
  CFakeCheck *check;
  CFrameReport *report;
};

class ReportCommonModule : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    module = LoadLibraryW(u"QVReportCommon.dll");
    get = reinterpret_cast<PFN_GETCLASSOBJECT>(reinterpret_cast<void *>(GetProcAddress(module, "DllGetClassObject")));
  }
  // Unloading takes the code of the module's objects with it, so no reference to one may outlive
  // the tests.
  static void TearDownTestSuite() { FreeLibrary(module); }
  static HMODULE module;
  static PFN_GETCLASSOBJECT get;
};
HMODULE ReportCommonModule::module = nullptr;
PFN_GETCLASSOBJECT ReportCommonModule::get = nullptr;

// A file that cannot be opened yields an empty string, so the failure shows where the caller
// checks its parsed document. Binary mode keeps the bytes unchanged.
std::string Fixture(const char *name) {
  std::ifstream in(std::string(QV_TEST_DATA) + "/reports/" + name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Group and message are the same for all findings, so they differ in identifier, state and plug-in
// alone.
Finding F(const char16_t *id, LONG state, IUnknown *plugIn) {
  Finding f;
  f.id = id;
  f.state = state;
  f.plugIn = plugIn;
  f.group = u"Terminology";
  f.message = u"Term missing";
  return f;
}

TEST_F(ReportCommonModule, ServesAFrameReportAsProviderAndSummaryFactory) {
  ASSERT_NE(module, nullptr);
  ASSERT_NE(get, nullptr);
  CLoadedWorld world(get);
  ASSERT_NE(world.provider, nullptr);
  IPlugIn *provider = world.provider;
  CFakeHost *host = world.host;
  CFakeCheck *check = world.check;
  CFrameReport *report = world.report;
  // Starts at -1 so that a call which leaves the value untouched cannot pass for order 0.
  LONG order = -1;
  EXPECT_EQ(provider->GetOrder(&order), S_OK);
  EXPECT_EQ(order, 0);

  qvtest::Doc doc(Fixture("commonsettings.xml"));
  ASSERT_EQ(doc.loaded, S_OK);
  const WCHAR *path[] = {u"settings", nullptr, nullptr};
  IQVXmlNode *settings = nullptr;
  ASSERT_EQ(XmlFindNode(doc.doc, nullptr, path, 3, &settings, FALSE), S_OK);
  IPropertyValidateStore *store = nullptr;
  ASSERT_EQ(provider->QueryInterface(IID_IPropertyValidateStore, reinterpret_cast<void **>(&store)), S_OK);
  ASSERT_EQ(store->LoadStore(doc.doc, settings, 0), S_OK);

  // The report takes the provider's values; a save folder set with the kept mark survives.
  report->Record().SetTextMarked(ReportKey::SaveDir, u"script/out", 1);
  EXPECT_EQ(report->LoadFromProvider(), 1);
  WCHAR text[256];
  report->GetText(ReportKey::Translator, text, 256);
  EXPECT_EQ(std::u16string(text), u"Ann Translator");
  report->GetText(ReportKey::SaveDir, text, 256);
  EXPECT_EQ(std::u16string(text), u"script/out");
  report->GetText(ReportKey::LevelAccept, text, 256);
  EXPECT_EQ(std::u16string(text), u"9");

  // The summary of fixture findings through the loaded module's factory.
  CFakeErrorList *list = new CFakeErrorList({F(u"1.6.1.2", ErrorState::Undefined, UnkOf(check)),
                                             F(u"1.6.1.2", ErrorState::IsError, UnkOf(check)),
                                             F(u"1.6.1.8", ErrorState::KOError, UnkOf(check)),
                                             F(u"1.6.1.8", ErrorState::NoError, UnkOf(check)),
                                             F(u"", ErrorState::IsError, nullptr)});
  IReportSummary *summary = nullptr;
  ASSERT_EQ(report->BuildSummary(UnkOf(host), UnkOf(list), &summary), S_OK);
  ASSERT_NE(summary, nullptr);
  auto info = [&](const char16_t *id) {
    SUMMARY_ENTRY entry{};
    // The size has to be filled in before the call. EXPECT is used because the lambda returns a
    // value, and after a failed call the entry is still returned.
    entry.size = sizeof(entry);
    EXPECT_EQ(summary->GetInfo(0, id, &entry), S_OK) << std::string(id, id + std::u16string(id).size());
    return entry;
  };
  // Extended items match every finding (weight 1, type from the state).
  SUMMARY_ENTRY two = info(u"1.6.1.2");
  // Both findings count, but only the one marked as an error brings a point; the undefined one
  // brings none.
  EXPECT_EQ(two.count, 2u);
  EXPECT_EQ(two.errorPoints, 1);
  EXPECT_EQ(two.listedErrors, 1u);  // "Display 'Is error'" is on by default
  SUMMARY_ENTRY eight = info(u"1.6.1.8");
  // The list has two findings with this identifier. The NoError one is left out, which leaves the
  // KO error.
  EXPECT_EQ(eight.count, 1u);
  EXPECT_EQ(eight.koCount, 1u);
  SUMMARY_ENTRY root = info(u"");
  EXPECT_EQ(root.count, 4u);  // three with identifiers rolled up, one without
  EXPECT_EQ(root.koCount, 1u);
  // The finding without identifier or plug-in matches no item and no weight row: weight 0.
  EXPECT_EQ(root.errorPoints, 2);
  EXPECT_EQ(info(u"1.6").count, 3u);
  EXPECT_TRUE(info(u"1.6").flags & SENTRY_ACTIVE);
  summary->Release();
  list->Release();

  store->Release();
  settings->Release();
}

// The same report over the core's error list holding fixture findings.
TEST_F(ReportCommonModule, SummarisesTheCoresErrorList) {
  CLoadedWorld world(get);
  ASSERT_NE(world.provider, nullptr);
  IPlugIn *provider = world.provider;
  CFakeHost *host = world.host;
  CFakeCheck *check = world.check;
  CFrameReport *report = world.report;
  IReportExchange *settings = nullptr;
  ASSERT_EQ(provider->QueryInterface(IID_IReportExchange, reinterpret_cast<void **>(&settings)), S_OK);
  // Has to be set in the provider before LoadFromProvider, since that call is when the report
  // takes the values over.
  settings->SetValue(ReportKey::AdvancedWeight, 1);  // advanced weighting: weights from the items only
  report->LoadFromProvider();

  ERRORLIST_CREATE create{1, 1};
  IErrorListReport *list = nullptr;
  ASSERT_EQ(CreateErrorList(nullptr, &create, IID_IErrorListReport, reinterpret_cast<void **>(&list)), S_OK);
  qvtest::FakeProfile *profile = new qvtest::FakeProfile;
  ErrorListOf(list)->SetHost(profile);
  ASSERT_EQ(list->BeginFile(u"/work/doc.ttx", nullptr, nullptr), S_OK);
  const struct {
    const char16_t *id;
    int32_t state;
  } findings[] = {{u"1.6.1.2", ErrorState::IsError}, {u"1.6.1.2", ErrorState::Potentially},
                  {u"1.6.1.8", ErrorState::Undefined}, {u"1.6.1.300", ErrorState::KOError}};
  int32_t segment = 0;
  for (const auto &f : findings) {
    ERROR_INFO info{};
    info.size = sizeof(info);
    // The flags name the fields that are filled in below. A field added there needs its flag here
    // as well.
    info.flags = ERRINFO_SEGMENT | ERRINFO_ERRORTYPE | ERRINFO_MESSAGE | ERRINFO_ERRORID | ERRINFO_PLUGIN |
                 ERRINFO_STATE;
    info.segment = segment++;
    info.errorType = u"Terminology";
    info.message = u"Term missing";
    info.errorId = f.id;
    info.plugIn = UnkOf(check);
    info.state = f.state;
    ASSERT_EQ(list->AddError(&info), S_OK);
  }
  ErrorListOf(list)->Commit();
  ULONG count = 0;
  list->GetErrorCount(&count);
  // Makes sure that the summary starts from four stored rows, so a wrong count further down is not
  // the list's doing.
  ASSERT_EQ(count, 4u);

  IReportSummary *summary = nullptr;
  ASSERT_EQ(report->BuildSummary(UnkOf(host), list, &summary), S_OK);
  auto info = [&](const char16_t *id) {
    SUMMARY_ENTRY entry{};
    entry.size = sizeof(entry);
    EXPECT_EQ(summary->GetInfo(0, id, &entry), S_OK);
    return entry;
  };
  SUMMARY_ENTRY two = info(u"1.6.1.2");
  EXPECT_EQ(two.count, 2u);
  EXPECT_EQ(two.errorPoints, 1);
  EXPECT_EQ(two.warningPoints, 1);
  EXPECT_EQ(two.type, -1);  // an error and a warning
  EXPECT_EQ(info(u"1.6.1.8").type, 0);  // undefined keeps the item's type under advanced weighting
  // The finding was added as 1.6.1.300. The last part is kept as a byte, and 300 - 256 = 44, so it
  // is found under 1.6.1.44.
  EXPECT_EQ(info(u"1.6.1.44").koCount, 1u);
  SUMMARY_ENTRY root = info(u"");
  EXPECT_EQ(root.count, 4u);
  EXPECT_EQ(root.errorPoints, 2);
  EXPECT_EQ(root.warningPoints, 1);
  EXPECT_STREQ(reinterpret_cast<const char *>(std::u16string(info(u"1.6").name).c_str()),
               reinterpret_cast<const char *>(std::u16string(u"Terminology").c_str()));
  summary->Release();

  ErrorListOf(list)->Clear(0);
  list->Release();
  profile->Release();
  settings->Release();
}

TEST_F(ReportCommonModule, ResourceReaderReadsTheVersionBlock) {
  CResourceReader reader;
  ASSERT_TRUE(reader.Load(module, MAKEINTRESOURCEW(1), RT_VERSION));
  ASSERT_GT(reader.Size(), 40u);
  std::string bytes(reader.Size() + 10, '\0');
  DWORD first = reader.Read(bytes.data(), 16);
  // Asks for the full size although 16 bytes are already read, so the reader has to stop at the
  // end of the resource. With 100 bytes the reads would give 16 and 84, and the next one 0.
  DWORD rest = reader.Read(bytes.data() + 16, reader.Size());
  EXPECT_EQ(first + rest, reader.Size());
  EXPECT_EQ(reader.Read(bytes.data(), 8), 0u);
  CResourceReader missing;
  EXPECT_FALSE(missing.Load(module, MAKEINTRESOURCEW(77), RT_VERSION));
}

}  // namespace
