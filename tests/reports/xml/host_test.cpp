// End to end: the XML report over the core's error list of fixture findings, with
// QVReportCommon loaded by name as settings provider, QVLanguage for the differences, a
// change log of earlier targets, a fixed clock and GUID; the report in each output format
// against golden files, read back by QVXmlDom, by xmllint and through the default style
// sheet by xsltproc; the names of CreateReport and failed writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <interfaces/comments.h>
#include <interfaces/language.h>
#include <win32/qvtest.h>
#include "errlist.h"
#include "fakes.h"
#include "htmlfakes.h"
#include "plugin.h"
#include "support/test_env.h"
#include "support/testdoc.h"
#include "testfilter.h"

namespace {

namespace fs = std::filesystem;
// Signature of the export by which the loaded modules hand out their objects.
typedef HRESULT (*PFN_GETCLASSOBJECT)(REFCLSID, REFIID, void **);

// Identities for the two fake checks. They differ in two places and need only be distinct from
// each other.
const GUID kTerms = {0x5A5A5A5A, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
const GUID kNumbers = {0x5A5A5A5A, 0x1, 0x3, {1, 2, 3, 4, 5, 6, 7, 9}};

// Binary mode keeps CR LF and UTF-16 bytes as they are on disk. A file that cannot be opened gives
// an empty string, so a missing golden file shows up as a difference.
std::string ReadBytes(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// For the shell commands below: blanks in a path survive. The path itself must not contain a
// single quote.
std::string Quoted(const fs::path &path) { return "'" + path.string() + "'"; }

class CFixedEnvironment : public CXmlEnvironment {
 public:
  void Now(SYSTEMTIME *time) override { *time = SYSTEMTIME{2024, 1, 3, 31, 12, 5, 9, 0}; }
  // A constant GUID makes the file name in the CreateReport test predictable.
  HRESULT NewGuid(GUID *guid) override {
    *guid = GUID{0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
    return S_OK;
  }
};

class XmlReportHost : public ::testing::Test {
 protected:
  // Runs once per suite and not per test; the handles are static for that reason, and SetUp checks
  // them before use.
  static void SetUpTestSuite() {
    common = LoadLibraryW(u"QVReportCommon.dll");
    xml = LoadLibraryW(u"QVXmlReport.dll");
    language = LoadLibraryW(u"QVLanguage.dll");
  }
  // Runs after the last TearDown, when the objects that came from these two modules have been
  // released; their code must stay loaded until then.
  static void TearDownTestSuite() {
    FreeLibrary(common);
    FreeLibrary(language);
  }

  // A failed ASSERT leaves SetUp at once, but TearDown still runs. Every pointer released there
  // therefore starts as null and is tested first.
  void SetUp() override {
    ASSERT_NE(common, nullptr);
    ASSERT_NE(xml, nullptr);
    ASSERT_NE(language, nullptr);
    auto getCommon = reinterpret_cast<PFN_GETCLASSOBJECT>(reinterpret_cast<void *>(GetProcAddress(common, "DllGetClassObject")));
    auto getLanguage =
        reinterpret_cast<PFN_GETCLASSOBJECT>(reinterpret_cast<void *>(GetProcAddress(language, "DllGetClassObject")));
    // The export returns the wanted interface directly, so there is no class factory step in
    // between.
    ASSERT_EQ(getCommon(GUID_NULL, IID_IPlugIn, reinterpret_cast<void **>(&provider)), S_OK);
    ASSERT_EQ(getLanguage(GUID_NULL, IID_IResolveLanguage, reinterpret_cast<void **>(&languages)), S_OK);
    host = new rtest::CFakeHost;
    host->offerComments = true;
    // The finding ids further down are taken from these lists, so each finding belongs to a check
    // the host knows.
    terms = new rtest::CFakeCheck(kTerms, {u"1.6.1.2", u"1.6.1.8"});
    numbers = new rtest::CFakeCheck(kNumbers, {u"1.3.1.1"});
    host->Add(UnkOf(terms));
    host->Add(UnkOf(numbers));
    host->Add(provider);
    // Host and provider now know each other; TearDown takes this link back before it releases
    // them.
    ASSERT_EQ(provider->SetHost(UnkOf(host)), S_OK);
    // A second interface of the same provider, not a separate store, so it needs its own Release.
    ASSERT_EQ(provider->QueryInterface(IID_IReportExchange, reinterpret_cast<void **>(&settings)), S_OK);
    settings->SetText(ReportKey::Translator, u"Ann Translator");
    // Holds <, > and & on purpose: the HTML check at the end looks for them in escaped form.
    settings->SetText(ReportKey::Customer, u"ACME <Labs> & Sons");
    settings->SetText(ReportKey::Tester, u"Rita Reviser");
    // Turns on the five state switches, so that the state filter does not drop the fixture
    // findings.
    for (int key : {ReportKey::ShowChanges, ReportKey::ShowIsError, ReportKey::ShowKOError, ReportKey::ShowUndefined,
                    ReportKey::ShowNoError})
      settings->SetValue(key, 1);

    report = new iQVPlugIn;
    // The report gets the address of a fixture member, which outlives it because TearDown releases
    // the report first.
    report->SetEnvironment(&environment);
    report->SetResourceModule(xml);
    ASSERT_EQ(static_cast<IPlugIn *>(report)->SetHost(UnkOf(host)), S_OK);
    // Uses the built-in style sheet with a relative link; the test for file names replaces these
    // options.
    report->SetOptions(XMLOPT_LUMORA | XMLOPT_DEFAULTXSL | XMLOPT_RELATIVEXSL);

    changes = new htest::CChangeLog;
    // An earlier target for segment 4. Against the present text with its script tags, the
    // difference is exactly the markup, which must come out escaped.
    changes->earlier[4] = u"alert(1)";
    listHost = new htest::CListHost(static_cast<ICommentFiles *>(changes), languages);
    ERRORLIST_CREATE create{1, 1};
    ASSERT_EQ(CreateErrorList(nullptr, &create, IID_IErrorListReport, reinterpret_cast<void **>(&list)), S_OK);
    ErrorListOf(list)->SetHost(UnkOf(listHost));
    filter = new errtest::CTestFilter;
    // Each text brings its own difficulty: plain words, a double blank, a euro sign, an emoji that
    // takes two UTF-16 units next to U+0001, which XML 1.0 does not allow, and a script element as
    // plain text.
    filter->segments = {{u"Der Vertrag", u"The contract"},
                        {u"Zwei  Leerzeichen", u"Two  spaces"},
                        {u"Preis 5 \u20ac", u"Price 6 \u20ac"},
                        {u"L\u00e4cheln \U0001F600\x01", u"Smile \U0001F600"},
                        {u"Skript", u"<script>alert(1)</script>"}};
    fs::path document = qvtest::HomeFolder("xml_host") / "p" / "doc.ttx";
    documentPath = document.u16string();
    filter->Open(documentPath.c_str(), nullptr);
    // The file is begun before its languages and findings are set, since these belong to the file
    // that is open.
    list->BeginFile(documentPath.c_str(), nullptr, filter->Unknown());
    ErrorListOf(list)->SetFileLanguages(0x0407, 0x0409);
    struct F {
      int32_t segment;
      const char16_t *id, *type, *message, *value;
      int32_t state;
      IUnknown *plugIn;
      // Half-open ranges in UTF-16 units of the source: 4 to 11 is "Vertrag", 4 to 6 the two
      // blanks, 6 to 7 the digit 5. The last two findings have the empty range 0 to 0.
      int32_t sourceStart, sourceEnd;
    } findings[] = {
        {0, u"1.6.1.2", u"Terminology", u"Term missing", u"contract", ErrorState::IsError, UnkOf(terms), 4, 11},
        {1, u"1.6.1.8", u"Terminology", u"Double space", u"  ", ErrorState::Potentially, UnkOf(terms), 4, 6},
        {2, u"1.3.1.1", u"Numbers", u"Number differs", u"5 / 6", ErrorState::KOError, UnkOf(numbers), 6, 7},
        {3, u"1.6.1.2", u"Terminology", u"Emoji \U0001F600 \"quoted\"", u"\U0001F600", ErrorState::Potentially,
         UnkOf(terms), 0, 0},
        {4, u"1.6.1.2", u"Terminology", u"Script <in> target", u"<script>", ErrorState::IsError, UnkOf(terms), 0,
         0},
    };
    for (const F &f : findings) {
      ERROR_INFO info{};
      info.size = sizeof(info);
      // The target range is flagged although its ends are not filled in below; they stay 0 and
      // give an empty range.
      info.flags = ERRINFO_SEGMENT | ERRINFO_ERRORTYPE | ERRINFO_MESSAGE | ERRINFO_VALUE | ERRINFO_ERRORID |
                   ERRINFO_PLUGIN | ERRINFO_STATE | ERRINFO_WEIGHT | ERRINFO_SOURCERANGE | ERRINFO_TARGETRANGE |
                   ERRINFO_DISPLAYVALUE;
      info.segment = f.segment;
      info.errorType = f.type;
      info.message = f.message;
      info.value = f.value;
      info.displayValue = f.value;
      info.errorId = f.id;
      info.plugIn = f.plugIn;
      info.state = f.state;
      info.weight = 100;
      info.sourceStart = f.sourceStart;
      info.sourceEnd = f.sourceEnd;
      // The strings come from a table local to SetUp, so their pointers are certain to be good
      // during this call.
      ASSERT_EQ(list->AddError(&info), S_OK);
    }
    // Ends the batch once all findings are in; the request is made from the list after that.
    ErrorListOf(list)->Commit();
    list->SetWordCount(40, 1);
    list->SetWordCount(42, 2);
    request = new htest::CRequest(list, static_cast<IEnumProcessSegments *>(host));
  }

  // Starts with the request, which was built on list and host, and ends with what the others
  // depend on.
  void TearDown() override {
    if (request) request->Release();
    if (list) {
      ErrorListOf(list)->Clear(0);
      list->Release();
    }
    if (filter) filter->Release();
    if (listHost) listHost->Release();
    if (changes) changes->Release();
    if (report) {
      // The host is taken away before the release, so report and host cannot keep each other
      // alive; the provider is treated alike.
      static_cast<IPlugIn *>(report)->SetHost(nullptr);
      report->Release();
    }
    if (settings) settings->Release();
    if (provider) {
      provider->SetHost(nullptr);
      provider->Release();
    }
    if (terms) terms->Release();
    if (numbers) numbers->Release();
    if (host) host->Release();
    if (languages) languages->Release();
  }

  // The report with the test's home folder replaced by "$HOME", in the file's encoding.
  void ExpectGolden(const fs::path &written, const std::string &golden, bool wide) {
    std::string bytes = ReadBytes(written);
    // The home path differs from machine to machine and would otherwise end up in the golden file.
    std::string home = qvtest::HomeFolder("xml_host").parent_path().string(), stand = "$HOME";
    if (wide) {
      // Puts a zero byte after each character, which is UTF-16 little endian for ASCII. The search
      // then works on the raw bytes of the wide report; the path must be plain ASCII for it.
      auto widen = [](const std::string &narrow) {
        std::string out;
        for (char c : narrow) out += std::string{c, '\0'};
        return out;
      };
      home = widen(home);
      stand = widen(stand);
    }
    // The search goes on behind the inserted text, so a replacement is not scanned again.
    for (size_t at = bytes.find(home); at != std::string::npos; at = bytes.find(home, at + stand.size()))
      bytes.replace(at, home.size(), stand);
    fs::path stored = fs::path(QV_TEST_DATA) / "reports" / "xml" / golden;
    // With the variable set and not empty, the golden file is rewritten first and the comparison
    // then passes by construction. The temporary stream closes at the end of its statement, before
    // the file is read back.
    if (const char *update = std::getenv("QV_UPDATE_GOLDEN"); update && *update) {
      fs::create_directories(stored.parent_path());
      std::ofstream(stored, std::ios::binary) << bytes;
    }
    EXPECT_EQ(bytes, ReadBytes(stored)) << golden;
  }

  static HMODULE common, xml, language;
  IPlugIn *provider = nullptr;
  IResolveLanguage *languages = nullptr;
  IReportExchange *settings = nullptr;
  rtest::CFakeHost *host = nullptr;
  rtest::CFakeCheck *terms = nullptr, *numbers = nullptr;
  CFixedEnvironment environment;
  iQVPlugIn *report = nullptr;
  htest::CChangeLog *changes = nullptr;
  htest::CListHost *listHost = nullptr;
  IErrorListReport *list = nullptr;
  errtest::CTestFilter *filter = nullptr;
  htest::CRequest *request = nullptr;
  std::u16string documentPath;
};
HMODULE XmlReportHost::common = nullptr;
HMODULE XmlReportHost::xml = nullptr;
HMODULE XmlReportHost::language = nullptr;

struct FormatCase {
  const char *name;
  int format;
};
// Adds a parameter to the same fixture, so the three formats run on the same findings as the plain
// tests.
class XmlReportFormats : public XmlReportHost, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(XmlReportFormats, CreateReportExWritesTheReportAndItsStyleSheet) {
  // A folder for each format, so no run finds the report or style sheet of another.
  fs::path out = qvtest::HomeFolder("xml_host") / GetParam().name / "out";
  fs::create_directories(out);
  report->SetFormat(GetParam().format);
  // Passed without an extension; the report is expected to add ".xml".
  std::u16string target = (out / "report").u16string();
  ASSERT_EQ(report->CreateReportEx(UnkOf(request), 0, u"Demo project", target.c_str()), S_OK);
  ASSERT_TRUE(fs::exists(out / "report.xml"));
  ASSERT_TRUE(fs::exists(out / "default.xsl"));
  ExpectGolden(out / "report.xml", std::string("report-") + GetParam().name + ".xml",
               GetParam().format == XMLFORMAT_UTF16);
  EXPECT_EQ(report->OutputPath(), (out / "report.xml").u16string());

  std::string bytes = ReadBytes(out / "report.xml");
  qvtest::Doc doc(bytes);
  EXPECT_EQ(doc.loaded, S_OK);
  std::string style = ReadBytes(out / "default.xsl");
  // The placeholder must have been filled in when the style sheet was written out.
  EXPECT_EQ(style.find("__SOURCE_FONT__"), std::string::npos);
  // With output escaping switched off, segment text could reach the HTML as live markup.
  EXPECT_EQ(style.find("disable-output-escaping"), std::string::npos);

  // Standard error goes to a file, whose text is shown if the exit code is not 0.
  std::string lint = "xmllint --noout " + Quoted(out / "report.xml") + " 2>" + Quoted(out / "lint.txt");
  EXPECT_EQ(std::system(lint.c_str()), 0) << ReadBytes(out / "lint.txt");
  std::string transform = "xsltproc -o " + Quoted(out / "report.html") + " " + Quoted(out / "default.xsl") + " " +
                          Quoted(out / "report.xml") + " 2>" + Quoted(out / "xslt.txt");
  // Fatal, because the checks below read the HTML that this command writes.
  ASSERT_EQ(std::system(transform.c_str()), 0) << ReadBytes(out / "xslt.txt");
  std::string html = ReadBytes(out / "report.html");
  EXPECT_NE(html.find("&lt;script&gt;"), std::string::npos);
  // Searches the whole page, so neither segment 4 nor the difference view may leave a real script
  // tag.
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_NE(html.find("ACME &lt;Labs&gt; &amp; Sons"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Formats, XmlReportFormats,
                         ::testing::Values(FormatCase{"utf16", XMLFORMAT_UTF16}, FormatCase{"utf8", XMLFORMAT_UTF8},
                                           FormatCase{"ansi", XMLFORMAT_ANSI}),
                         [](const ::testing::TestParamInfo<FormatCase> &info) { return std::string(info.param.name); });

TEST_F(XmlReportHost, CreateReportNamesTheFileByProjectTimeAndGuid) {
  fs::path project = qvtest::HomeFolder("xml_host") / "p" / "demo.qvproject";
  // A relative folder, resolved against the folder of the project file, as the expected path
  // shows.
  settings->SetText(ReportKey::SaveDir, u"reports");
  // Drops the default style sheet option, so that the path set next is the one linked.
  report->SetOptions(XMLOPT_LUMORA);
  report->SetStyleSheet(u"/styles/mine.xsl");
  ASSERT_EQ(report->CreateReport(UnkOf(request), project.u16string().c_str()), S_OK);
  // Project name without extension, then date, hour and minute, and the GUID without braces.
  fs::path written = project.parent_path() / "reports" / "demo_2024-01-31_1205_01234567-89AB-CDEF-0123-456789ABCDEF.xml";
  ASSERT_TRUE(fs::exists(written));
  std::string bytes = ReadBytes(written);
  // The 14 characters href="/styles/ as UTF-16, 28 bytes. The length is given because the string
  // would otherwise end at the first zero byte.
  EXPECT_NE(bytes.find(std::string("h\0r\0e\0f\0=\0\"\0/\0s\0t\0y\0l\0e\0s\0/\0", 28)), std::string::npos);
  EXPECT_TRUE(report->ProjectName().empty());
}

TEST_F(XmlReportHost, AReportThatCannotBeWrittenFailsAndKeepsTheOldState) {
  fs::path folder = qvtest::HomeFolder("xml_host") / "locked";
  fs::create_directories(folder / "report.xml");  // a folder where the report should go
  std::u16string target = (folder / "report").u16string();
  HRESULT hr = report->CreateReportEx(UnkOf(request), 0, documentPath.c_str(), target.c_str());
  EXPECT_TRUE(FAILED(hr));
  // The failed write must not have removed or replaced what stood in its place.
  EXPECT_TRUE(fs::is_directory(folder / "report.xml"));
  settings->SetValue(ReportKey::OpenAfterCreate, 1);
  // Makes the report take up the setting just changed.
  report->LoadFromProvider();
  // Opening is switched on, yet a failed result comes back unchanged.
  EXPECT_EQ(report->ShowReport(hr, target.c_str()), hr);
  // A host without the plug-in enumeration gives no summary: no file, a failure.
  auto *bare = new htest::CRequest(list, static_cast<ICommentFiles *>(changes));
  fs::path other = qvtest::HomeFolder("xml_host") / "bare";
  fs::create_directories(other);
  EXPECT_TRUE(FAILED(report->CreateReportEx(UnkOf(bare), 0, u"", (other / "r").u16string().c_str())));
  // The failure must leave no empty or partial report behind.
  EXPECT_FALSE(fs::exists(other / "r.xml"));
  bare->Release();
  // Removes the folder that blocks the file name, so it is not left for later runs.
  fs::remove_all(folder);
}

}  // namespace
