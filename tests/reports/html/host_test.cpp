// End to end: the HTML report over the core's error list of fixture findings, with
// QVReportCommon loaded by name as settings provider, QVLanguage for the differences, a
// change log of earlier targets and a fixed clock; both reports against golden files, the
// names of CreateReport and CreateReportEx, the overwrite question and failed writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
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
#include "testfilter.h"
#include "texts.h"
#include "lang/multilang.h"

namespace {

namespace fs = std::filesystem;
// Signature of the DllGetClassObject export. SetUp calls it with GUID_NULL and the id of the
// wanted interface, so the pointer that comes back is used as the object itself, with no class
// factory in between.
typedef HRESULT (*PFN_GETCLASSOBJECT)(REFCLSID, REFIID, void **);

// The two ids must differ, since the findings in SetUp refer to their check through its plug-in
// object and the list holds findings of both checks side by side.
const GUID kTerms = {0x5A5A5A5A, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
const GUID kNumbers = {0x5A5A5A5A, 0x1, 0x3, {1, 2, 3, 4, 5, 6, 7, 9}};

// Binary mode keeps line ends and bytes above 0x7F as they were written, which the golden
// comparison needs. A file that cannot be opened gives an empty string, not an error, so callers
// see a missing file as a mismatch.
std::string ReadBytes(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

using htest::CChangeLog;
using htest::CListHost;
using htest::CRequest;

// The three modules are loaded once per suite, while the objects made from them are built anew for
// each test. SetUp wires them in order: provider and checks into the host, host into the report,
// change log and languages into the list, and finally list and host into the request that the
// tests hand to the report.
class HtmlReportHost : public ::testing::Test {
 protected:
  // gtest runs this once per suite, so it runs again for UnusableTemplate, which inherits it. A
  // module that did not load is left null here and stops every test at the checks that open SetUp.
  static void SetUpTestSuite() {
    common = LoadLibraryW(u"QVReportCommon.dll");
    html = LoadLibraryW(u"QVHtmlReport.dll");
    language = LoadLibraryW(u"QVLanguage.dll");
    HtmlTexts().Bind(html);
  }
  // HtmlTexts() was bound to html and is not unbound here; html stays loaded.
  static void TearDownTestSuite() {
    FreeLibrary(common);
    FreeLibrary(language);
  }

  // A failed ASSERT returns from here at once and gtest skips the test body, but still runs
  // TearDown. That is why the pointers start as null and TearDown tests each one.
  void SetUp() override {
    ASSERT_NE(common, nullptr);
    ASSERT_NE(html, nullptr);
    ASSERT_NE(language, nullptr);
    auto getCommon = reinterpret_cast<PFN_GETCLASSOBJECT>(reinterpret_cast<void *>(GetProcAddress(common, "DllGetClassObject")));
    auto getLanguage =
        reinterpret_cast<PFN_GETCLASSOBJECT>(reinterpret_cast<void *>(GetProcAddress(language, "DllGetClassObject")));
    // Both calls hand out a reference that the fixture owns and gives back in TearDown.
    ASSERT_EQ(getCommon(GUID_NULL, IID_IPlugIn, reinterpret_cast<void **>(&provider)), S_OK);
    ASSERT_EQ(getLanguage(GUID_NULL, IID_IResolveLanguage, reinterpret_cast<void **>(&languages)), S_OK);
    host = new rtest::CFakeHost;
    host->offerComments = true;
    terms = new rtest::CFakeCheck(kTerms, {u"1.6.1.2", u"1.6.1.8"});
    numbers = new rtest::CFakeCheck(kNumbers, {u"1.3.1.1"});
    // The host holds the checks and the provider together. The same host later goes into the
    // request as its IEnumProcessSegments, so this is the set of plug-ins the report can find.
    host->Add(UnkOf(terms));
    host->Add(UnkOf(numbers));
    host->Add(provider);
    ASSERT_EQ(provider->SetHost(UnkOf(host)), S_OK);
    // A second interface of the provider, with its own reference. What a test sets through it is
    // what the report reads as its settings.
    ASSERT_EQ(provider->QueryInterface(IID_IReportExchange, reinterpret_cast<void **>(&settings)), S_OK);
    settings->SetText(ReportKey::Translator, u"Ann Translator");
    // The angle brackets are deliberate input for the escaping: the file template test expects
    // this name as ACME &lt;Labs&gt;.
    settings->SetText(ReportKey::Customer, u"ACME <Labs>");
    settings->SetText(ReportKey::Tester, u"Rita Reviser");
    // With all five states shown, none of the findings below is filtered out. Overwrite on keeps
    // the question box away when a test writes the same file twice. Consolidate is not set here,
    // so a run gives separate Q and R files unless a test turns it on.
    for (int key : {ReportKey::ShowSource, ReportKey::ShowTarget, ReportKey::ShowErrorName, ReportKey::ShowErrorValue,
                    ReportKey::ShowErrorState, ReportKey::ShowChanges, ReportKey::ShowIsError,
                    ReportKey::ShowKOError, ReportKey::ShowUndefined, ReportKey::ShowNoError, ReportKey::ShowPossibly,
                    ReportKey::Overwrite})
      settings->SetValue(key, 1);

    // The fake environment answers from this map alone, so dates and times in the golden files do
    // not follow the machine's regional settings.
    environment.locale[LOCALE_SSHORTDATE] = u"dd.MM.yyyy";
    environment.locale[LOCALE_STIMEFORMAT] = u"HH:mm:ss";
    report = new iQVPlugIn;
    // The report gets a pointer to a member of the fixture. TearDown releases the report before
    // the fixture's members are destroyed, and that order has to stay.
    report->SetEnvironment(&environment);
    report->SetResourceModule(html);
    ASSERT_EQ(static_cast<IPlugIn *>(report)->SetHost(UnkOf(host)), S_OK);

    changes = new CChangeLog;
    // The key is the segment number. Segment 3 now reads "alpha gamma", so against this earlier
    // "alpha beta" the report has to mark "beta" as deleted and "gamma" as inserted.
    changes->earlier[3] = u"alpha beta";
    // The list reaches the change log and the language resolver by asking this host for their
    // interfaces, so it must be set on the list before the report looks for differences.
    listHost = new CListHost(static_cast<ICommentFiles *>(changes), languages);
    ERRORLIST_CREATE create{1, 1};
    ASSERT_EQ(CreateErrorList(nullptr, &create, IID_IErrorListReport, reinterpret_cast<void **>(&list)), S_OK);
    ErrorListOf(list)->SetHost(UnkOf(listHost));
    filter = new errtest::CTestFilter;
    // One source and target pair per finding, matched by index: plain text, double spaces that
    // must survive, a euro sign outside ASCII, a changed target, and markup that has to come out
    // escaped.
    filter->segments = {{u"Der Vertrag", u"The contract"},
                        {u"Zwei  Leerzeichen", u"Two  spaces"},
                        {u"Preis 5 \u20ac", u"Price 6 \u20ac"},
                        {u"alpha beta", u"alpha gamma"},
                        {u"Skript", u"<script>alert(1)</script>"}};
    fs::path document = qvtest::HomeFolder("html_host") / "p" / "doc.ttx";
    documentPath = document.u16string();
    filter->Open(documentPath.c_str(), nullptr);
    // Findings added from here on belong to this document, until another BeginFile call names a
    // different one.
    list->BeginFile(documentPath.c_str(), nullptr, filter->Unknown());
    // 0x0407 is German and 0x0409 English, the two languages for which CFixedEnvironment has a
    // name.
    ErrorListOf(list)->SetFileLanguages(0x0407, 0x0409);
    // One finding per segment, each with a different state, so a single run covers the whole range
    // of ErrorState values used in these tests.
    struct F {
      int32_t segment;
      const char16_t *id, *type, *message, *value;
      int32_t state;
      IUnknown *plugIn;
    } findings[] = {
        {0, u"1.6.1.2", u"Terminology", u"Term missing", u"contract", ErrorState::IsError, UnkOf(terms)},
        {1, u"1.6.1.8", u"Terminology", u"Double space", u"  ", ErrorState::Potentially, UnkOf(terms)},
        {2, u"1.3.1.1", u"Numbers", u"Number differs", u"5 / 6", ErrorState::KOError, UnkOf(numbers)},
        {3, u"1.6.1.2", u"Terminology", u"Changed term", u"gamma", ErrorState::NoError, UnkOf(terms)},
        {4, u"1.6.1.2", u"Terminology", u"Script <in> target", u"<script>", ErrorState::Undefined, UnkOf(terms)},
    };
    for (const F &f : findings) {
      ERROR_INFO info{};
      info.size = sizeof(info);
      // The flags tell the list which members count. The members not assigned below keep their
      // zero from the initialiser, so the source range is 0 to 0 and the target range 0 to 3.
      info.flags = ERRINFO_SEGMENT | ERRINFO_ERRORTYPE | ERRINFO_MESSAGE | ERRINFO_VALUE | ERRINFO_ERRORID |
                   ERRINFO_PLUGIN | ERRINFO_STATE | ERRINFO_WEIGHT | ERRINFO_SOURCERANGE | ERRINFO_TARGETRANGE;
      info.segment = f.segment;
      info.errorType = f.type;
      info.message = f.message;
      info.value = f.value;
      info.errorId = f.id;
      info.plugIn = f.plugIn;
      info.state = f.state;
      info.weight = 100;
      info.targetEnd = 3;
      ASSERT_EQ(list->AddError(&info), S_OK);
    }
    // Closes the round of AddError calls. A test that adds findings of its own has to commit again
    // before it creates a report.
    ErrorListOf(list)->Commit();
    list->SetWordCount(40, 1);
    list->SetWordCount(42, 2);
    request = new CRequest(list, static_cast<IEnumProcessSegments *>(host));
  }

  // Goes from the users to what they use: the request forwards to the list and the host, and the
  // list was given the filter and listHost, so those two are released after it.
  void TearDown() override {
    if (request) request->Release();
    if (list) {
      // Empties the list while the filter and the list's host, which it was given in SetUp, are
      // still alive.
      ErrorListOf(list)->Clear(0);
      list->Release();
    }
    if (filter) filter->Release();
    if (listHost) listHost->Release();
    if (changes) changes->Release();
    if (report) {
      // Undoes the link from report to host before the host is released further down; the provider
      // gets the same treatment.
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
    // Drops answers a test queued but did not use up, so that they cannot answer a question in the
    // next test.
    qvtest::ui::ClearMessageBoxAnswers();
  }

  // Compares byte for byte. With QV_UPDATE_GOLDEN set to any text that is not empty, even "0", the
  // golden file is replaced by the new output and the comparison then holds by itself, so a
  // changed golden file has to be read before it is kept.
  void ExpectGolden(const fs::path &written, const char *golden) {
    std::string bytes = ReadBytes(written);
    std::string expected = ReadBytes(fs::path(QV_TEST_DATA) / "reports" / "html" / golden);
    if (const char *update = std::getenv("QV_UPDATE_GOLDEN"); update && *update) {
      // The temporary stream is destroyed at the end of this statement, which flushes and closes
      // the file. The other one-line writes in these tests rely on the same thing.
      std::ofstream(fs::path(QV_TEST_DATA) / "reports" / "html" / golden, std::ios::binary) << bytes;
      expected = bytes;
    }
    EXPECT_EQ(bytes, expected) << golden;
  }

  static HMODULE common, html, language;
  IPlugIn *provider = nullptr;
  IResolveLanguage *languages = nullptr;
  IReportExchange *settings = nullptr;
  rtest::CFakeHost *host = nullptr;
  rtest::CFakeCheck *terms = nullptr, *numbers = nullptr;
  htest::CFixedEnvironment environment;
  iQVPlugIn *report = nullptr;
  CChangeLog *changes = nullptr;
  CListHost *listHost = nullptr;
  IErrorListReport *list = nullptr;
  errtest::CTestFilter *filter = nullptr;
  CRequest *request = nullptr;
  std::u16string documentPath;
};
HMODULE HtmlReportHost::common = nullptr;
HMODULE HtmlReportHost::html = nullptr;
HMODULE HtmlReportHost::language = nullptr;

TEST_F(HtmlReportHost, CreateReportExWritesBothReportsFromTheBuiltInTemplate) {
  fs::path out = qvtest::HomeFolder("html_host") / "out";
  fs::create_directories(out);
  // Only the folder of this path decides where the output goes. The names Q.htm and R.htm are
  // fixed, and x.htm itself must not appear, as checked below.
  std::u16string target = (out / "x.htm").u16string();
  ASSERT_EQ(report->CreateReportEx(UnkOf(request), 0, documentPath.c_str(), target.c_str()), S_OK);
  ExpectGolden(out / "Q.htm", "Q.htm");
  ExpectGolden(out / "R.htm", "R.htm");
  std::string error = ReadBytes(out / "R.htm");
  // Both directions are checked: the escaped text has to be present and the raw tag absent, since
  // one occurrence could be escaped and another not.
  EXPECT_NE(error.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_EQ(error.find("<script>alert"), std::string::npos);
  EXPECT_NE(error.find("alpha <span class=\"delete\">beta</span><span class=\"insert\">gamma</span>"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(out / "x.htm"));
  WCHAR path[600];
  ULONG capacity = 600;
  ASSERT_EQ(report->GetOutputFile(path, &capacity), S_OK);
  // After a run that wrote two files, the evaluation report Q is the one reported as the output.
  EXPECT_EQ(std::u16string(path), (out / "Q.htm").u16string());
}

TEST_F(HtmlReportHost, EachRowIsMarkedAgainstItsOwnDocumentsSegment) {
  // Segment 3 of a second document, under the same change-log number, with another target;
  // then one more finding on segment 3 of the first document.
  auto *second = new errtest::CTestFilter;
  second->segments = {{u"a", u"a"}, {u"b", u"b"}, {u"c", u"c"}, {u"alpha beta", u"alpha delta"}};
  std::u16string secondPath = (qvtest::HomeFolder("html_host") / "p" / "second.ttx").u16string();
  second->Open(secondPath.c_str(), nullptr);
  // ASSERT_EQ returns only from the lambda, so a failed AddError marks the test as failed without
  // ending it.
  auto add = [&](int32_t segment) {
    ERROR_INFO info{};
    info.size = sizeof(info);
    info.flags = ERRINFO_SEGMENT | ERRINFO_MESSAGE | ERRINFO_STATE;
    info.segment = segment;
    info.message = u"Changed";
    info.state = ErrorState::NoError;
    ASSERT_EQ(list->AddError(&info), S_OK);
  };
  // The list moves to the second document for one finding and then back to the first, so the rows
  // of the two documents are interleaved and the document begun last is not the right one for all
  // rows.
  ASSERT_EQ(list->BeginFile(secondPath.c_str(), nullptr, second->Unknown()), S_OK);
  add(3);
  ASSERT_EQ(list->BeginFile(documentPath.c_str(), nullptr, filter->Unknown()), S_OK);
  add(3);
  ErrorListOf(list)->Commit();
  fs::path out = qvtest::HomeFolder("html_host") / "marks";
  fs::create_directories(out);
  std::u16string target = (out / "x.htm").u16string();
  ASSERT_EQ(report->CreateReportEx(UnkOf(request), 0, documentPath.c_str(), target.c_str()), S_OK);
  std::string error = ReadBytes(out / "R.htm");
  // Counts occurrences by searching on from one character after each hit.
  auto count = [&](const std::string &text) {
    int n = 0;
    for (size_t at = error.find(text); at != std::string::npos; at = error.find(text, at + 1)) ++n;
    return n;
  };
  // Two rows for the first document, one from SetUp and one added here, and one for the second.
  // Marking each row against the document begun last would give 3 and 0 instead.
  EXPECT_EQ(count("alpha <span class=\"delete\">beta</span><span class=\"insert\">gamma</span>"), 2);
  EXPECT_EQ(count("alpha <span class=\"delete\">beta</span><span class=\"insert\">delta</span>"), 1);
  // The list was given the second filter, so it is emptied before this test lets go of its own
  // reference. TearDown clears the list again.
  ErrorListOf(list)->Clear(0);
  second->Release();
}

TEST_F(HtmlReportHost, AFileTemplateIsUsedAndItsFontsReplaced) {
  fs::path folder = qvtest::HomeFolder("html_host") / "tpl";
  fs::create_directories(folder);
  // Each piece shows one thing: the font placeholder gets replaced, the client name is escaped,
  // the loop prints a row per finding, and the last two conditions print Q and R for the report
  // parts that are on.
  std::ofstream(folder / "mine.htt", std::ios::binary)
      << "<p style=\"font-family:__SOURCE_FONT__\">%$Client%</p><%WhileErrors%>[%SegmentNumber%:%ErrorMessage%]"
         "<%Loop%><%IfShowBewertung%>Q<%EndIf%><%IfShowFehlerbericht%>R<%EndIf%>";
  report->SetTemplatePath((folder / "mine.htt").u16string().c_str());
  // Puts both reports into a single QR.htm in the target's folder, in place of Q.htm and R.htm.
  settings->SetValue(ReportKey::Consolidate, 1);
  std::u16string target = (folder / "any.htm").u16string();
  ASSERT_EQ(report->CreateReportEx(UnkOf(request), 0, documentPath.c_str(), target.c_str()), S_OK);
  std::string combined = ReadBytes(folder / "QR.htm");
  // These are the first 16 characters of the template, so nothing, such as a byte order mark, may
  // be written ahead of it.
  EXPECT_EQ(combined.substr(0, 16), "<p style=\"font-f");
  EXPECT_EQ(combined.find("__SOURCE_FONT__"), std::string::npos);
  // The finding on segment index 0 is printed as number 1. As the row follows the paragraph
  // directly, this also shows that it is the first row.
  EXPECT_NE(combined.find(">ACME &lt;Labs&gt;</p>[1:Term missing]"), std::string::npos) << combined;
  // Both conditions hold in the consolidated report, so the file ends with the letters of both
  // parts.
  EXPECT_EQ(combined.substr(combined.size() - 2), "QR");
  EXPECT_FALSE(fs::exists(folder / "Q.htm"));
  // A template path naming a missing file gives the built-in template.
  report->SetTemplatePath((folder / "missing.htt").u16string().c_str());
  ASSERT_EQ(report->CreateReportEx(UnkOf(request), 0, documentPath.c_str(), target.c_str()), S_OK);
  EXPECT_NE(ReadBytes(folder / "QR.htm").find("<h1>Quality report</h1>"), std::string::npos);
}

// A template the user named that gives nothing to write fails the run; the report of an
// earlier run stays as it was (and is not taken for the new one).
struct UNUSABLE_TEMPLATE_CASE {
  // Serves as the folder name and as the test name, so it may hold only characters that gtest
  // accepts in a name: letters and digits, no spaces or dashes.
  const char *name;
  bool folder;  // a folder takes the template's name; else an empty file
};

// Takes WithParamInterface and not TestWithParam, because the fixture already derives from
// ::testing::Test and a second copy of that base would be ambiguous.
class UnusableTemplate : public HtmlReportHost, public ::testing::WithParamInterface<UNUSABLE_TEMPLATE_CASE> {};

// A template path naming a missing file falls back to the built-in template, but one that exists
// and yields nothing must make the run fail.
TEST_P(UnusableTemplate, FailsTheRunAndKeepsTheOldReport) {
  fs::path folder = qvtest::HomeFolder("html_host") / GetParam().name;
  fs::create_directories(folder);
  fs::path named = folder / "mine.htt";
  if (GetParam().folder)
    fs::create_directories(named / "inside");
  else
    std::ofstream(named, std::ios::binary).flush();
  // This is the name a consolidated run writes to. Overwrite is on from SetUp, so the old text
  // survives only if the run gives up before it touches the file.
  std::ofstream(folder / "QR.htm", std::ios::binary) << "old report";
  report->SetTemplatePath(named.u16string().c_str());
  settings->SetValue(ReportKey::Consolidate, 1);
  std::u16string target = (folder / "any.htm").u16string();
  EXPECT_TRUE(FAILED(report->CreateReportEx(UnkOf(request), 0, documentPath.c_str(), target.c_str())));
  EXPECT_EQ(ReadBytes(folder / "QR.htm"), "old report");
  // Removes the folder or file called mine.htt, so that a repeated run starts from the same state.
  fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnusableTemplate,
                         ::testing::Values(UNUSABLE_TEMPLATE_CASE{"EmptyTemplateFile", false},
                                           UNUSABLE_TEMPLATE_CASE{"TemplateNameTakenByAFolder", true}),
                         [](const auto &info) { return std::string(info.param.name); });

// The name is built from the report letter, the project's file name without extension, and the
// clock: demo at 12:05:09 on 31 January 2024 gives Q_demo_2024-01-31_12-05-09.htm. Dashes stand in
// for the colons, which Windows does not allow in file names.
TEST_F(HtmlReportHost, CreateReportNamesTheFilesByProjectAndTime) {
  fs::path project = qvtest::HomeFolder("html_host") / "p" / "demo.qvproject";
  // A relative folder is taken from the project's own folder, here p/reports, not from the current
  // directory.
  settings->SetText(ReportKey::SaveDir, u"reports");
  ASSERT_EQ(report->CreateReport(UnkOf(request), project.u16string().c_str()), S_OK);
  fs::path folder = project.parent_path() / "reports";
  EXPECT_TRUE(fs::exists(folder / "Q_demo_2024-01-31_12-05-09.htm"));
  EXPECT_TRUE(fs::exists(folder / "R_demo_2024-01-31_12-05-09.htm"));
  std::string evaluation = ReadBytes(folder / "Q_demo_2024-01-31_12-05-09.htm");
  EXPECT_NE(evaluation.find("R_demo_2024-01-31_12-05-09.htm"), std::string::npos);  // the footer's link

  // Overwrite off, an R file exists: No leaves both files and answers S_FALSE.
  settings->SetValue(ReportKey::Overwrite, 0);
  // The clock is fixed, so the next run arrives at these same two names. The short texts make it
  // plain whether a file was touched.
  std::ofstream(folder / "R_demo_2024-01-31_12-05-09.htm", std::ios::binary) << "old R";
  std::ofstream(folder / "Q_demo_2024-01-31_12-05-09.htm", std::ios::binary) << "old Q";
  qvtest::ui::QueueMessageBoxAnswer(IDNO);
  // S_FALSE is a success code, so a test with SUCCEEDED could not tell the declined run from a
  // finished one.
  EXPECT_EQ(report->CreateReport(UnkOf(request), project.u16string().c_str()), S_FALSE);
  EXPECT_EQ(ReadBytes(folder / "R_demo_2024-01-31_12-05-09.htm"), "old R");
  EXPECT_EQ(ReadBytes(folder / "Q_demo_2024-01-31_12-05-09.htm"), "old Q");
  // Yes to both questions overwrites.
  qvtest::ui::QueueMessageBoxAnswer(IDYES);
  qvtest::ui::QueueMessageBoxAnswer(IDYES);
  EXPECT_EQ(report->CreateReport(UnkOf(request), project.u16string().c_str()), S_OK);
  EXPECT_NE(ReadBytes(folder / "R_demo_2024-01-31_12-05-09.htm"), "old R");
}

TEST_F(HtmlReportHost, AFileThatCannotBeWrittenFailsTheRunAndKeepsTheOldFile) {
  fs::path folder = qvtest::HomeFolder("html_host") / "locked";
  fs::create_directories(folder);
  // A folder cannot be opened for writing as a file, so the error report fails on every machine,
  // whatever rights the user has.
  fs::create_directory(folder / "R.htm");  // a folder where the error report should go
  std::u16string target = (folder / "x.htm").u16string();
  HRESULT hr = report->CreateReportEx(UnkOf(request), 0, documentPath.c_str(), target.c_str());
  EXPECT_TRUE(FAILED(hr));
  // The evaluation report written in the same run is left in place; a failure on R does not take Q
  // back.
  EXPECT_TRUE(fs::exists(folder / "Q.htm"));
  EXPECT_TRUE(fs::is_directory(folder / "R.htm"));
  // The failed run opens nothing.
  settings->SetValue(ReportKey::OpenAfterCreate, 1);
  // ShowReport is called directly here, so the report has to fetch the changed OpenAfterCreate
  // setting first. It then returns the failed result it was given, unchanged.
  report->LoadFromProvider();
  EXPECT_EQ(report->ShowReport(hr, target.c_str()), hr);
  fs::remove_all(folder);
}

// The names of the settings come into the report in the ANSI code page: read back with
// the character set the page declares, typographic dashes, quotes and the euro sign of a
// client's name are what was entered.
TEST_F(HtmlReportHost, AClientNameOutsideAsciiReadsBackThroughThePagesCharacterSet) {
  // The c with cedilla has the same byte in ISO 8859-1 and Windows-1252, but the dash, the curly
  // quotes and the euro sign exist only in the latter, at 0x80 to 0x9F. A page that declared ISO
  // 8859-1 would read those back as control characters.
  const std::u16string client = u"Fa\u00e7ade \u2013 \u201cQA\u201d \u20ac";
  settings->SetText(ReportKey::Customer, client.c_str());
  fs::path out = qvtest::HomeFolder("html_host") / "charset";
  fs::create_directories(out);
  ASSERT_EQ(report->CreateReportEx(UnkOf(request), 0, documentPath.c_str(), (out / "x.htm").u16string().c_str()),
            S_OK);
  // python3's HTML parser over the bytes decoded strictly with the declared character set.
  const char *script =
      "import html.parser, re, sys\n"
      "data = open(sys.argv[1], 'rb').read()\n"
      "charset = re.search(rb'charset=([A-Za-z0-9_-]+)', data).group(1).decode()\n"
      "class Cells(html.parser.HTMLParser):\n"
      "    def __init__(self):\n"
      "        super().__init__(convert_charrefs=True)\n"
      "        self.texts, self.open = [], False\n"
      "    def handle_starttag(self, tag, attrs):\n"
      "        if tag in ('th', 'td'):\n"
      "            self.texts.append('')\n"
      "            self.open = True\n"
      "    def handle_endtag(self, tag):\n"
      "        self.open = False\n"
      "    def handle_data(self, text):\n"
      "        if self.open: self.texts[-1] += text\n"
      "cells = Cells()\n"
      "cells.feed(data.decode(charset, 'strict'))\n"
      "open(sys.argv[2], 'w', encoding='utf-8').write(cells.texts[cells.texts.index('Client') + 1])\n";
  // The script takes the report as its first argument and writes the cell after "Client" to the
  // second as UTF-8. A missing character set, a byte that does not decode or a missing cell raises
  // an exception, so python3 exits with a code other than 0.
  std::ofstream(out / "client.py", std::ios::binary) << script;
  std::string command = "python3 '" + (out / "client.py").string() + "' '" + (out / "R.htm").string() + "' '" +
                        (out / "client.txt").string() + "' 2>'" + (out / "python.txt").string() + "'";
  // Needs python3 on the path. The redirected error output is printed if the script fails.
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadBytes(out / "python.txt");
  // The expected text in UTF-8. The literal is split after \xa7 because the letters "ade" are hex
  // digits and would otherwise be read as part of that escape.
  EXPECT_EQ(ReadBytes(out / "client.txt"), "Fa\xc3\xa7" "ade \xe2\x80\x93 \xe2\x80\x9cQA\xe2\x80\x9d \xe2\x82\xac");
}

TEST_F(HtmlReportHost, OutputDirIsAScriptableProperty) {
  IDispatch *dispatch = nullptr;
  ASSERT_EQ(report->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch)), S_OK);
  BSTR name = SysAllocString(u"OutputDir");
  DISPID id = 0;
  ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocString(u"kept/out");
  // Automation requires the new value of a property put to be passed as a named argument with this
  // id, hence the one name in the DISPPARAMS below.
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS put{&value, &named, 1, 1};
  EXPECT_EQ(dispatch->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr), S_OK);
  report->LoadFromProvider();  // the kept mark survives the refresh
  VARIANT result;
  VariantInit(&result);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(dispatch->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
  ASSERT_EQ(result.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(result.bstrVal), u"kept/out");
  // Each VARIANT owns its BSTR: result the copy handed back by Invoke, value the one allocated
  // above, which stays with the caller after the put.
  VariantClear(&result);
  VariantClear(&value);
  SysFreeString(name);
  dispatch->Release();
  CLSID clsid{};
  EXPECT_EQ(report->GetClassID(&clsid), S_OK);
  WCHAR text[40];
  // StringFromGUID2 returns the length with the terminator, 39 for a GUID in braces, so one is
  // taken off to compare 38 characters.
  EXPECT_EQ(std::u16string(text, StringFromGUID2(clsid, text, 40) - 1), u"{98450E73-5365-49A5-AD61-D29557CB2C0A}");
}

}  // namespace
