// The CSV report plug-in in-process: output names, settings, the records it writes over a
// fixture list, the removal pattern and the failures it reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <win32/qvtest.h>
#include "csvfixture.h"
#include "csvplugin.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;

// Fields not named here stay zero from the reset, so seconds are 0. The single-digit values show
// the padding in a dated name: month 3 and day 4 come out as they are, while hour 5 and minute 7
// take two digits, giving [2026-3-4_0507].
void FixedClock(SYSTEMTIME *now) {
  *now = SYSTEMTIME{};
  now->wYear = 2026;
  now->wMonth = 3;
  now->wDay = 4;
  now->wHour = 5;
  now->wMinute = 7;
}

// An empty pathName asks for a name beside the project. An empty expected text means that no name
// can be built from the inputs.
struct NameCase {
  const char *name;
  const char16_t *project;
  const char16_t *pathName;
  bool appendDate;
  const char16_t *expected;
};
// GoogleTest finds this by argument lookup, so it has to stay in the namespace of NameCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const NameCase &c, std::ostream *os) { *os << c.name; }

class CsvOutputName : public ::testing::TestWithParam<NameCase> {};

TEST_P(CsvOutputName, MakeOutputFileName) {
  const NameCase &c = GetParam();
  // The plug-in is reference counted: the reference that comes with new is given back by Release
  // at the end, not by delete.
  iQVCSVSimplePlugIn *report = new iQVCSVSimplePlugIn;
  report->SetPathName(c.pathName);
  // The other cases rely on a new plug-in adding no date by default.
  if (c.appendDate) report->SetFlags(CSVF_APPENDDATE);
  SYSTEMTIME now{};
  FixedClock(&now);
  String out;
  report->MakeOutputFileName(c.project, now, out);
  EXPECT_EQ(std::u16string(out.Text()), std::u16string(c.expected));
  report->Release();
}

// A project path, or a set folder, has to start at a root: "/" or a drive followed by a separator.
// "C:proj.qvp" has a drive but no separator and gives nothing. Only the text from the last dot on
// is replaced, so a.b.qvp becomes a.b.csv, and a leading dot does not count as an extension. A
// separator is added to the folder only where it is missing: "D:\reports" gains one, "/" does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, CsvOutputName,
    ::testing::Values(
        NameCase{"RootedPath", u"/work/p/proj.qvp", u"", false, u"/work/p/proj.csv"},
        NameCase{"DrivePath", u"C:\\work\\proj.qvp", u"", false, u"C:\\work\\proj.csv"},
        NameCase{"RelativePathGivesNothing", u"work/proj.qvp", u"", false, u""},
        NameCase{"BareNameGivesNothing", u"proj.qvp", u"", false, u""},
        NameCase{"DriveWithoutSeparatorGivesNothing", u"C:proj.qvp", u"", false, u""},
        NameCase{"ProjectInTheRoot", u"/proj.qvp", u"", false, u"/proj.csv"},
        NameCase{"ProjectInTheDriveRoot", u"C:\\proj.qvp", u"", false, u"C:\\proj.csv"},
        NameCase{"OnlyTheLastDotEndsTheName", u"/p/a.b.qvp", u"", false, u"/p/a.b.csv"},
        NameCase{"LeadingDotIsPartOfTheName", u"/p/.qvp", u"", false, u"/p/.qvp.csv"},
        NameCase{"NameWithoutExtension", u"/p/proj", u"", false, u"/p/proj.csv"},
        NameCase{"FolderWithoutFileGivesNothing", u"/p/", u"", false, u""},
        NameCase{"PathNameRooted", u"/work/p/proj.qvp", u"/out/reports/", false, u"/out/reports/proj.csv"},
        NameCase{"PathNameDrive", u"C:\\work\\proj.qvp", u"D:\\reports", false, u"D:\\reports\\proj.csv"},
        NameCase{"PathNameRelativeGivesNothing", u"/work/p/proj.qvp", u"reports", false, u""},
        NameCase{"PathNameIsTheRoot", u"/work/p/proj.qvp", u"/", false, u"/proj.csv"},
        NameCase{"AppendDate", u"/work/p/proj.qvp", u"", true, u"/work/p/proj[2026-3-4_0507].csv"}),
    [](const ::testing::TestParamInfo<NameCase> &info) { return std::string(info.param.name); });

// ---- settings ----

TEST(CsvSettings, StoredAndReadBack) {
  iQVCSVSimplePlugIn *report = new iQVCSVSimplePlugIn;
  report->SetFlags(CSVF_OPEN | CSVF_APPENDDATE);
  report->SetEncoding(CSV_UTF16);
  report->SetPathName(u"/out");
  report->SetOpenWith(u"/usr/bin/viewer");
  report->SetRemovePattern(u"<[^>]*>");
  // Tab, no quote character and a bare line feed all differ from the defaults, so a value that was
  // not stored would show up as a default after reading.
  report->Writer().separator = u'\t';
  report->Writer().quote = 0;
  report->Writer().SetRecordEnd(u"\n");
  // Swapping the first and last positions keeps the order a permutation but makes it differ from
  // the default 0 to 8.
  report->ColumnOrder()[0] = 8;
  report->ColumnOrder()[8] = 0;
  report->ColumnCheck()[8] = 1;
  ctest::Settings out("<csvreport/>");
  ASSERT_NE(out.element, nullptr);
  report->OnSaveValues(out.doc.doc, out.element);
  // Saving leaves the page clean (S_FALSE), whereas loading, further down, leaves it dirty (S_OK).
  EXPECT_EQ(report->IsPageDirty(), S_FALSE);
  std::string saved = out.doc.Save();
  // Each integer is stored as its four bytes in memory order, two hexadecimal digits per byte, so
  // 8 becomes 08000000. Nine integers make 72 digits, and the closing "<" proves that nothing
  // follows them.
  EXPECT_NE(saved.find("\"ColumnOrder\">080000000100000002000000030000000400000005000000060000000700000000000000<"),
            std::string::npos)
      << saved;
  // A zero quote is saved as a present but empty value. Leaving the key out would not do, because
  // a missing key brings back the default quotation mark on loading.
  EXPECT_NE(saved.find("\"csv_quote\"></val>"), std::string::npos) << saved;

  // The second plug-in reads the saved text rather than the live document, so the comparison
  // covers the written form as well.
  iQVCSVSimplePlugIn *again = new iQVCSVSimplePlugIn;
  ctest::Settings reread(saved);
  ASSERT_NE(reread.element, nullptr);
  again->OnLoadValues(reread.doc.doc, reread.element);
  EXPECT_EQ(again->IsPageDirty(), S_OK);
  EXPECT_EQ(again->Flags(), CSVF_OPEN | CSVF_APPENDDATE);
  EXPECT_EQ(again->Encoding(), CSV_UTF16);
  EXPECT_EQ(std::u16string(again->PathName()), u"/out");
  EXPECT_EQ(std::u16string(again->OpenWith()), u"/usr/bin/viewer");
  EXPECT_EQ(std::u16string(again->RemovePattern()), u"<[^>]*>");
  EXPECT_EQ(again->Writer().separator, u'\t');
  EXPECT_EQ(again->Writer().quote, 0);
  EXPECT_EQ(std::u16string(again->Writer().record), u"\n");
  for (int i = 0; i < CSVCOL_COUNT; ++i) {
    EXPECT_EQ(again->ColumnOrder()[i], report->ColumnOrder()[i]) << i;
    EXPECT_EQ(again->ColumnCheck()[i], report->ColumnCheck()[i]) << i;
  }
  again->Release();
  report->Release();
}

// The stored bytes are laid over the default array from its start. 05000000 replaces the first
// integer with 5, and the single byte ff then replaces only the lowest byte of the second, turning
// 1 into 255. Integers that the key does not reach keep their defaults.
TEST(CsvSettings, ShortColumnKeyChangesOnlyTheLeadingIntegers) {
  iQVCSVSimplePlugIn *report = new iQVCSVSimplePlugIn;
  ctest::Settings in(
      "<csvreport><val Name=\"ColumnOrder\">05000000ff</val><val Name=\"ColumnCheck\">0000000001zz</val>"
      "<val Name=\"OverwriteFile\">x</val><val Name=\"WriteFormatID\">2</val></csvreport>");
  ASSERT_NE(in.element, nullptr);
  report->OnLoadValues(in.doc.doc, in.element);
  EXPECT_EQ(report->ColumnOrder()[0], 5);
  EXPECT_EQ(report->ColumnOrder()[1], 0xFF);  // the first byte of the second integer
  for (int i = 2; i < CSVCOL_COUNT; ++i) EXPECT_EQ(report->ColumnOrder()[i], i);
  EXPECT_EQ(report->ColumnCheck()[0], 0);
  EXPECT_EQ(report->ColumnCheck()[1], 1);  // stops at the pair that is not hexadecimal
  EXPECT_EQ(report->ColumnCheck()[2], 1);
  // "x" holds no number and leaves overwriting off, while 2 counts as on, so the format flag is
  // the only one set.
  EXPECT_EQ(report->Flags(), CSVF_FORMATID);
  // The defaults of the record style stay for missing keys.
  EXPECT_EQ(report->Writer().separator, u';');
  EXPECT_EQ(report->Writer().quote, u'"');
  EXPECT_EQ(std::u16string(report->Writer().record), u"\r\n");
  EXPECT_EQ(report->Validate(), S_OK);
  report->Release();
}

// A key that is present but empty sets the separator to 0, unlike a missing key, which keeps the
// semicolon. Loading accepts this and Validate is what reports it. S_FALSE is a success code, so a
// FAILED check on the result would not notice.
TEST(CsvSettings, EmptySeparatorFailsValidation) {
  iQVCSVSimplePlugIn *report = new iQVCSVSimplePlugIn;
  ctest::Settings in("<csvreport><val Name=\"csv_separator\"></val></csvreport>");
  ASSERT_NE(in.element, nullptr);
  report->OnLoadValues(in.doc.doc, in.element);
  EXPECT_EQ(report->Writer().separator, 0);
  EXPECT_EQ(report->Validate(), S_FALSE);
  report->Release();
}

// ---- report runs ----

class CsvReportRun : public ::testing::Test {
 protected:
  // Every test gets its own plug-in and list, each with one reference that TearDown gives back, so
  // changed settings do not carry over to the next test.
  void SetUp() override {
    report = new iQVCSVSimplePlugIn;
    report->SetClock(FixedClock);
    list = new htest::CRowList(ctest::FixtureRows());
    folder = qvtest::HomeFolder("csv_run");
  }
  // The host is detached before the plug-in's Release, since that call may destroy the object. The
  // queued dialog answers live outside the fixture; one left unused could be taken by a later
  // test.
  void TearDown() override {
    list->Release();
    static_cast<IPlugIn *>(report)->SetHost(nullptr);
    report->Release();
    qvtest::ui::ClearCommonDialogAnswers();
    qvtest::ui::ClearMessageBoxAnswers();
  }
  // EXPECT is used because the ASSERT macros need a function returning void. The bytes are read
  // back unconverted, so line ends and encoding are compared exactly.
  std::string Write(const char *name) {
    fs::path path = folder / name;
    EXPECT_EQ(report->WriteCsv(UnkOf(list), path.u16string().c_str()), S_OK);
    return ctest::ReadBytes(path);
  }
  // All columns are switched off first, then the given kinds fill the leading positions in list
  // order. Later positions keep their old kind, which has no effect while their check is 0. The
  // list must not be longer than CSVCOL_COUNT, as the index is not checked here.
  void SwitchOn(std::initializer_list<LONG> kinds) {
    for (int i = 0; i < CSVCOL_COUNT; ++i) report->ColumnCheck()[i] = 0;
    int at = 0;
    for (LONG kind : kinds) {
      report->ColumnOrder()[at] = kind;
      report->ColumnCheck()[at++] = 1;
    }
  }
  iQVCSVSimplePlugIn *report = nullptr;
  htest::CRowList *list = nullptr;
  fs::path folder;
};

TEST_F(CsvReportRun, DefaultColumnsQuoteEveryField) {
  std::string bytes = Write("default.csv");
  // The header is quoted like the data. \x80, \xfc and \xdf are the single Windows-1252 bytes of
  // the euro sign, u umlaut and sharp s. The literal is split after \xdf because "e" is a
  // hexadecimal digit and would otherwise join the escape.
  EXPECT_EQ(bytes,
            "\"Segment number\";\"Source\";\"Target\"\r\n"
            "\"1\";\"Der Vertrag 12\";\"The \"\"deal\"\" 12\"\r\n"
            "\"5\";\"Preis 5 \x80\nzweite Zeile\";\"Price 6 \x80\nsecond line\"\r\n"
            "\"10\";\"Zwei  Leerzeichen\";\"Two  spaces\"\r\n"
            "\"11\";\"Gr\xfc\xdf" "e\";\"Greetings\"\r\n");
}

// The header is followed by one line for each of the four fixture rows. The second row is the one
// without a known state, and it still gets a text, so its record is not left empty.
TEST_F(CsvReportRun, StatesOutsideTheKnownOnesAreUndefined) {
  SwitchOn({CSVCOL_STATE});
  report->Writer().quote = 0;
  std::string bytes = Write("states.csv");
  EXPECT_EQ(bytes, "State\r\nIs error\r\nUndefined\r\nNo error\r\nKO error\r\n");
}

// Five record ends are the header and four rows: with no column there is neither a separator nor a
// quote, but the records remain.
TEST_F(CsvReportRun, NoColumnSwitchedOnGivesRecordEndsOnly) {
  SwitchOn({});
  EXPECT_EQ(Write("none.csv"), "\r\n\r\n\r\n\r\n\r\n");
}

// Kinds come from stored settings and can be any integer, so values above and below the table must
// not be used as an index. Such a column keeps its place: four columns still give three
// separators.
TEST_F(CsvReportRun, KindsOutsideTheTableGiveEmptyFields) {
  SwitchOn({CSVCOL_SEGMENT, 1000, -7, 0x7FFFFFFF});
  report->Writer().quote = 0;
  std::string bytes = Write("kinds.csv");
  EXPECT_EQ(bytes.substr(0, bytes.find("\r\n")), "Segment number;;;");
  // Six characters cover the whole first data record: the number, three separators and the two
  // characters of the record end.
  EXPECT_EQ(bytes.substr(bytes.find("\r\n") + 2, 6), "1;;;\r\n");
}

// Write also expects S_OK here, so a style that cannot be used is not reported as a failure: the
// file is created and stays empty, without even a header.
TEST_F(CsvReportRun, EmptySeparatorWritesAnEmptyFile) {
  report->Writer().separator = 0;
  EXPECT_EQ(Write("empty.csv"), "");
}

// 3 matches no known encoding. As with the empty separator, the run succeeds and the file has no
// bytes.
TEST_F(CsvReportRun, UnknownEncodingWritesAnEmptyFile) {
  report->SetEncoding(3);
  EXPECT_EQ(Write("unknown.csv"), "");
}

// The object is checked before the file is created, so a failed run leaves no empty file behind.
TEST_F(CsvReportRun, HostObjectWithoutErrorListFails) {
  htest::CTreeSummary *other = new htest::CTreeSummary;
  fs::path path = folder / "nolist.csv";
  EXPECT_EQ(report->WriteCsv(UnkOf(other), path.u16string().c_str()), E_FAIL);
  EXPECT_FALSE(fs::exists(path));
  other->Release();
}

TEST_F(CsvReportRun, UnwritableFileIsAFailureAndKeepsTheOldFile) {
  // Missing parent folders are not created by the run; the failure reaches the caller.
  fs::path missing = folder / "no" / "such" / "folder" / "x.csv";
  EXPECT_TRUE(FAILED(report->WriteCsv(UnkOf(list), missing.u16string().c_str())));
  // A folder in the file's place: the old entry stays.
  fs::path blocked = folder / "blocked.csv";
  fs::create_directories(blocked);
  // The name is passed without its extension, and .csv is added to it, which hits the folder made
  // above. Flag 1 permits replacing, so the failure comes from the folder and not from the rule
  // that keeps existing files.
  EXPECT_TRUE(FAILED(report->CreateReportEx(UnkOf(list), 1, nullptr, (folder / "blocked").u16string().c_str())));
  EXPECT_TRUE(fs::is_directory(blocked));
}

TEST_F(CsvReportRun, CreateReportWritesBesideTheProject) {
  fs::path project = folder / "create" / "proj.qvp";
  fs::create_directories(project.parent_path());
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the report run starts.
  std::ofstream(project) << "project";
  ASSERT_EQ(report->CreateReport(UnkOf(list), project.u16string().c_str()), S_OK);
  fs::path written = folder / "create" / "proj.csv";
  EXPECT_TRUE(fs::exists(written));
  EXPECT_EQ(ctest::ReadBytes(project), "project");
  WCHAR buffer[600];
  // The size goes in as the capacity and comes back as the length without the terminator, which is
  // why it can bound the string below.
  ULONG size = 600;
  ASSERT_EQ(report->GetOutputFile(buffer, &size), S_OK);
  EXPECT_EQ(std::u16string(buffer, size), written.u16string());
  // A capacity equal to the length is one short, because the terminator needs a place too.
  size = static_cast<ULONG>(written.u16string().size());
  EXPECT_EQ(report->GetOutputFile(buffer, &size), TYPE_E_BUFFERTOOSMALL);
}

TEST_F(CsvReportRun, ExistingFileAsksAndADeclinedDialogWritesNothing) {
  fs::path project = folder / "ask" / "proj.qvp";
  fs::create_directories(project.parent_path());
  std::ofstream(folder / "ask" / "proj.csv") << "old";
  // The answer has to be queued before the run, as the dialog is raised inside CreateReport.
  // Cancelling it counts as success, not as an error.
  qvtest::ui::QueueFileDialogAnswer(u"", IDCANCEL);
  EXPECT_EQ(report->CreateReport(UnkOf(list), project.u16string().c_str()), S_OK);
  EXPECT_EQ(ctest::ReadBytes(folder / "ask" / "proj.csv"), "old");
  // Silent runs keep the file without asking; flag bit 0 replaces it.
  EXPECT_EQ(report->CreateReportEx(UnkOf(list), 2, nullptr, (folder / "ask" / "proj").u16string().c_str()), S_OK);
  EXPECT_EQ(ctest::ReadBytes(folder / "ask" / "proj.csv"), "old");
  // Unlike flag 2 just before, flag 1 replaces the file, so the same call now changes its content.
  EXPECT_EQ(report->CreateReportEx(UnkOf(list), 1, nullptr, (folder / "ask" / "proj").u16string().c_str()), S_OK);
  EXPECT_NE(ctest::ReadBytes(folder / "ask" / "proj.csv"), "old");
}

// Replacing the extension of list.csv gives list.csv again, so the report would land on the
// project itself. The overwrite setting would normally replace without a question; here the dialog
// still comes up, and cancelling it leaves the project as it was.
TEST_F(CsvReportRun, ProjectNamedLikeItsReportIsNeverOverwritten) {
  fs::path project = folder / "same" / "list.csv";
  fs::create_directories(project.parent_path());
  std::ofstream(project) << "project";
  report->SetFlags(CSVF_OVERWRITE);
  qvtest::ui::QueueFileDialogAnswer(u"", IDCANCEL);
  EXPECT_EQ(report->CreateReport(UnkOf(list), project.u16string().c_str()), S_OK);
  EXPECT_EQ(ctest::ReadBytes(project), "project");
}

// Without a rooted path there is no output name. That is not an error: the run returns S_OK and
// the reported output file has length 0.
TEST_F(CsvReportRun, RelativeProjectWritesNothing) {
  EXPECT_EQ(report->CreateReport(UnkOf(list), u"proj.qvp"), S_OK);
  WCHAR buffer[8];
  ULONG size = 8;
  ASSERT_EQ(report->GetOutputFile(buffer, &size), S_OK);
  EXPECT_EQ(size, 0u);
}

TEST_F(CsvReportRun, ShowReportOpensNothingUnlessAskedAndSuccessful) {
  // (Opening itself is the shared report opener's: the path one argument, a configured
  // program confirmed once.) A program that would leave a mark when started:
  fs::path mark = folder / "opened.txt";
  fs::path viewer = folder / "viewer.sh";
  // The script writes its arguments to the mark file, so the existence of that file shows whether
  // the program was started.
  std::ofstream(viewer) << "#!/bin/sh\necho \"$@\" > '" << mark.string() << "'\n";
  // The owner needs the execute permission; without it the script could not start and the test
  // would pass for the wrong reason.
  fs::permissions(viewer, fs::perms::owner_all);
  report->SetOpenWith(viewer.u16string().c_str());
  fs::path written = folder / "shown.csv";
  ASSERT_EQ(report->WriteCsv(UnkOf(list), written.u16string().c_str()), S_OK);
  EXPECT_EQ(report->ShowReport(S_OK, written.u16string().c_str()), S_OK);  // OpenAfterCreation off
  report->SetFlags(CSVF_OPEN);
  // ShowReport hands the given result back unchanged. S_FALSE opens nothing either, although it is
  // a success code: only S_OK counts as a finished report.
  EXPECT_EQ(report->ShowReport(E_FAIL, written.u16string().c_str()), E_FAIL);
  EXPECT_EQ(report->ShowReport(S_FALSE, written.u16string().c_str()), S_FALSE);
  EXPECT_FALSE(fs::exists(mark));
}

TEST(CsvReport, FileExtensionAndIdentity) {
  iQVCSVSimplePlugIn *report = new iQVCSVSimplePlugIn;
  WCHAR buffer[8];
  // The size is the buffer's capacity on entry and the length without the terminator on return: 8
  // becomes 3. A capacity of 0 is an invalid argument, and null pointers have an error code of
  // their own.
  ULONG size = 8;
  ASSERT_EQ(report->GetFileExtension(buffer, &size), S_OK);
  EXPECT_EQ(std::u16string(buffer), u"csv");
  EXPECT_EQ(size, 3u);
  size = 0;
  EXPECT_EQ(report->GetFileExtension(buffer, &size), E_INVALIDARG);
  EXPECT_EQ(report->GetFileExtension(nullptr, nullptr), E_POINTER);
  CLSID clsid{};
  ASSERT_EQ(report->GetClassID(&clsid), S_OK);
  // The identifier is written out again instead of taken from a header, so an accidental change is
  // noticed. COM clients find a class by this value, so it has to stay fixed.
  const CLSID expected = {0xCC4A6AB0, 0x4BF5, 0x4C52, {0x8A, 0x67, 0x83, 0xF3, 0xCB, 0xE9, 0xA7, 0x31}};
  EXPECT_TRUE(IsEqualGuid(clsid, expected));
  LONG order = 0;
  ASSERT_EQ(report->GetOrder(&order), S_OK);
  EXPECT_EQ(order, 1000);
  EXPECT_EQ(report->WriteReport(nullptr, nullptr), E_FAIL);
  IUnknown *part = nullptr;
  // Each successful query hands out a counted reference, which is given back at once. The pointer
  // is cleared each round so that a failing query cannot release the previous interface a second
  // time.
  for (const IID *iid : {&IID_IReport, &IID_IReport2, &IID_IPlugIn, &IID_IPropertyPage, &IID_IPersist,
                         &IID_IPropertyValidate, &IID_IHostDepends, &IID_IExtractIconW}) {
    EXPECT_EQ(report->QueryInterface(*iid, reinterpret_cast<void **>(&part)), S_OK);
    if (part) part->Release();
    part = nullptr;
  }
  report->Release();
}

}  // namespace
