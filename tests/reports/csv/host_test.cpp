// End to end: QVCsvReport loaded by name writes a fixture error list in ANSI, UTF-8 and
// UTF-16 with chosen columns, quote, separator and record end, compared byte for byte
// with golden files; the removal pattern runs on QVLanguage's regular expressions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <interfaces/language.h>
#include <interfaces/xmldom.h>
#include "csvfixture.h"
#include "csvplugin.h"
#include "support/test_env.h"
#include "support/testdoc.h"

namespace {

namespace fs = std::filesystem;
typedef HRESULT (*PFN_GETCLASSOBJECT)(REFCLSID, REFIID, void **);

PFN_GETCLASSOBJECT EntryOf(HMODULE module) {
  return reinterpret_cast<PFN_GETCLASSOBJECT>(reinterpret_cast<void *>(GetProcAddress(module, "DllGetClassObject")));
}

// Gives each test a fresh plug-in, connected to a host that offers the language module's services,
// and a list of the fixture rows. The pointers start as null and TearDown tests them, because it
// also runs when an ASSERT ends SetUp halfway.
class CsvReportHost : public ::testing::Test {
 protected:
  // Loaded once for every suite of the file and kept until the process ends.
  static void SetUpTestSuite() {
    // Both suites derived from this fixture call the function and share the statics, so the second
    // call finds the modules already loaded.
    if (!csv) csv = LoadLibraryW(u"QVCsvReport.dll");
    if (!language) language = LoadLibraryW(u"QVLanguage.dll");
  }
  void SetUp() override {
    ASSERT_NE(csv, nullptr);
    ASSERT_NE(language, nullptr);
    ASSERT_EQ(EntryOf(csv)(GUID_NULL, IID_IPlugIn, reinterpret_cast<void **>(&plugIn)), S_OK);
    ASSERT_EQ(plugIn->QueryInterface(IID_IReport2, reinterpret_cast<void **>(&report)), S_OK);
    ASSERT_EQ(EntryOf(language)(GUID_NULL, IID_IResolveLanguage, reinterpret_cast<void **>(&languages)), S_OK);
    // The host keeps `languages` without a reference of its own, so the fixture's reference has to
    // outlive it.
    host = new ctest::CLanguageHost(languages);
    ASSERT_EQ(plugIn->SetHost(UnkOf(host)), S_OK);
    list = new htest::CRowList(ctest::FixtureRows());
    folder = qvtest::HomeFolder("csv_host");
  }
  void TearDown() override {
    if (report) report->Release();
    if (plugIn) {
      // The plug-in is detached from the host before either is released, and the host goes before
      // the language services it points to.
      plugIn->SetHost(nullptr);
      plugIn->Release();
    }
    if (host) host->Release();
    if (languages) languages->Release();
    if (list) list->Release();
  }

  // The settings go in the way the host hands them over: a settings node.
  void Load(const std::string &values) {
    // `values` is pasted in as markup, so it must be well-formed XML; an empty string gives an
    // element without children.
    ctest::Settings settings("<csvreport>" + values + "</csvreport>");
    ASSERT_NE(settings.element, nullptr);
    IPropertyPage *page = nullptr;
    IPropertyValidate *validate = nullptr;
    ASSERT_EQ(plugIn->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page)), S_OK);
    ASSERT_EQ(plugIn->QueryInterface(IID_IPropertyValidate, reinterpret_cast<void **>(&validate)), S_OK);
    IUnknown *objects[] = {static_cast<IQVXmlDocument *>(settings.doc.doc), settings.element};
    // EXPECT instead of ASSERT here, so that a failure still reaches the SetObjects and Release
    // calls below.
    EXPECT_EQ(page->SetObjects(2, objects), S_OK);
    EXPECT_EQ(validate->LoadValues(), S_OK);
    // The page is told to drop the objects while they still exist: `settings` releases its element
    // when this function returns.
    page->SetObjects(0, nullptr);
    validate->Release();
    page->Release();
  }

  void ExpectGolden(const fs::path &written, const char *golden) {
    std::string bytes = ctest::ReadBytes(written);
    fs::path expectedPath = fs::path(QV_TEST_DATA) / "reports" / "csv" / golden;
    // Any non-empty value, even "0", overwrites the golden file with the bytes just written, so
    // the comparison below no longer tests the report. The stream is a temporary and closes at the
    // semicolon, before the file is read back.
    if (const char *update = std::getenv("QV_UPDATE_GOLDEN"); update && *update)
      std::ofstream(expectedPath, std::ios::binary) << bytes;
    EXPECT_EQ(bytes, ctest::ReadBytes(expectedPath)) << golden;
  }

  static HMODULE csv, language;
  IPlugIn *plugIn = nullptr;
  IReport2 *report = nullptr;
  IResolveLanguage *languages = nullptr;
  ctest::CLanguageHost *host = nullptr;
  htest::CRowList *list = nullptr;
  fs::path folder;
};
HMODULE CsvReportHost::csv = nullptr;
HMODULE CsvReportHost::language = nullptr;

// `name` serves as the test's name, the report's base name and the golden file's name: "utf16_lf"
// stands for utf16_lf.csv in both folders.
struct GoldenCase {
  const char *name;
  std::string settings;
};
void PrintTo(const GoldenCase &c, std::ostream *os) { *os << c.name; }

class CsvGolden : public CsvReportHost, public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(CsvGolden, BytesEqualTheGoldenFile) {
  const GoldenCase &c = GetParam();
  Load(c.settings);
  std::string name = std::string(c.name) + ".csv";
  // Passed without an extension; the test then reads the same path with .csv, so CreateReportEx
  // has to add it.
  fs::path base = folder / c.name;
  ASSERT_EQ(report->CreateReportEx(UnkOf(list), 1, nullptr, base.u16string().c_str()), S_OK);
  ExpectGolden(folder / name, name.c_str());
}

// Column positions: state, segment number, source, target, error, message, value, comment,
// file name; the last one switched off.
const std::string kAllColumns =
    "<val Name=\"ColumnOrder\">080000000000000001000000020000000400000005000000060000000700000003000000</val>"
    "<val Name=\"ColumnCheck\">010000000100000001000000010000000100000001000000010000000100000000000000</val>";

// GoogleTest takes only letters, digits and underscores in the generated names, and each must be
// unique. &#9; and &#10; stand for a tab and a line feed once the XML is parsed.
INSTANTIATE_TEST_SUITE_P(
    Encodings, CsvGolden,
    ::testing::Values(
        GoldenCase{"ansi_default", ""},
        GoldenCase{"ansi_columns", kAllColumns + "<val Name=\"csv_separator\">,</val><val Name=\"csv_quote\"></val>"},
        GoldenCase{"utf8_bom_tab", kAllColumns +
                                       "<val Name=\"CSVFormat\">1</val><val Name=\"WriteFormatID\">1</val>"
                                       "<val Name=\"csv_separator\">&#9;</val><val Name=\"csv_quote\">'</val>"},
        GoldenCase{"utf16_lf", kAllColumns +
                                   "<val Name=\"CSVFormat\">2</val><val Name=\"WriteFormatID\">1</val>"
                                   "<val Name=\"csv_record\">&#10;</val>"},
        GoldenCase{"utf16_nobom_pattern", "<val Name=\"CSVFormat\">2</val><val Name=\"RemoveRegEx\">[0-9]+</val>"}),
    [](const ::testing::TestParamInfo<GoldenCase> &info) { return std::string(info.param.name); });

struct PatternCase {
  const char *name;
  const char16_t *pattern;
  const char16_t *text;
  const char16_t *expected;
};
void PrintTo(const PatternCase &c, std::ostream *os) { *os << c.name; }

class CsvRemoval : public CsvReportHost, public ::testing::WithParamInterface<PatternCase> {};

// Calls RemoveMatches directly with a compiled pattern, so no settings, encoding or file take
// part.
TEST_P(CsvRemoval, RemoveMatches) {
  const PatternCase &c = GetParam();
  // The plug-in in-process, with the language module's services from the same host.
  iQVCSVSimplePlugIn *self = new iQVCSVSimplePlugIn;
  ASSERT_EQ(static_cast<IPlugIn *>(self)->SetHost(UnkOf(host)), S_OK);
  IRegexParser *regex = nullptr;
  IInitParser *init = nullptr;
  IParseTable *table = nullptr;
  ASSERT_EQ(languages->QueryInterface(IID_IInitParser, reinterpret_cast<void **>(&init)), S_OK);
  // The regex compiler is reached in steps: the language service gives the IInitParser, that
  // creates a table, and the table is queried for IRegexParser.
  ASSERT_EQ(init->CreateParser(0, nullptr, &table), S_OK);
  ASSERT_EQ(table->QueryInterface(IID_IRegexParser, reinterpret_cast<void **>(&regex)), S_OK);
  IRegexCode *code = nullptr;
  REGEX_ERROR error{};
  ASSERT_EQ(regex->Compile(c.pattern, &code, &error), S_OK);
  String out;
  self->RemoveMatches(code, c.text, out);
  EXPECT_EQ(std::u16string(out.Text()), std::u16string(c.expected));
  code->Release();
  regex->Release();
  table->Release();
  init->Release();
  static_cast<IPlugIn *>(self)->SetHost(nullptr);
  self->Release();
}

// In "axxbx", x* also matches emptily before a and b; those matches remove nothing, while "xx" and
// "x" go, leaving "ab". The search has to step on after an empty match, or z? would never get
// through "abc".
INSTANTIATE_TEST_SUITE_P(
    Patterns, CsvRemoval,
    ::testing::Values(PatternCase{"EveryMatchRemoved", u"<[^>]*>", u"<b>bold</b> and <i>x</i>", u"bold and x"},
                      PatternCase{"Digits", u"[0-9]+", u"a1b22c333", u"abc"},
                      PatternCase{"NoMatchKeepsText", u"q+", u"abc", u"abc"},
                      PatternCase{"EmptyMatchesKeepTheText", u"x*", u"axxbx", u"ab"},
                      PatternCase{"OnlyEmptyMatches", u"z?", u"abc", u"abc"},
                      PatternCase{"WholeText", u".*", u"abc", u""}),
    [](const ::testing::TestParamInfo<PatternCase> &info) { return std::string(info.param.name); });

}  // namespace
