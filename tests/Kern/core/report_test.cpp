// The report run in-process: report plug-ins given to the application's plug-in tree, the
// member "CreateReport" and command 202, with answered save dialogs. The run works in the
// test's own folder, so that relative output names land there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <interfaces/report.h>
#include <win32/qvtest.h>
#include <win32/wstring.h>
#include "application.h"
#include "automation/dispcall.h"
#include "cmdstate.h"
#include "objects/unk.h"
#include "plugins.h"
#include "report.h"
#include "support/test_env.h"

namespace {
namespace fs = std::filesystem;

// The last test of class selection spells this value out as a string, so the two must be changed
// together.
QV_DEFINE_GUID(kFakeReportClsid, 0x2D6C1E40, 0x7A31, 0x4F0B, 0x9E, 0x12, 0x5B, 0x44, 0x10, 0xC3, 0x8F, 0x01);

// How a fake report answers.
struct FakeSetup {
  const WCHAR *extension = u"xlsx";  // null: GetFileExtension fails
  // The same code is also the answer of CreateReportEx, so one field steers both ways a plug-in
  // can make its own file.
  HRESULT create = E_NOTIMPL;        // CreateReport
  HRESULT stream = S_OK;             // WriteReport (after writing "report")
  bool extended = false;             // answers IReport2
  bool common = false;               // answers ICommonReportExchange
  const WCHAR *ownFile = u"";        // GetOutputFile after its own CreateReport(Ex)
};

// Stands in for a loaded report module. It answers each call from its setup and appends the call
// to one log string, which the tests compare as a whole, so a missing, extra or reordered call
// shows up at once.
class FakeReport final : public bUnk, public IPlugIn, public IReport2, public ICommonReportExchange, public IPersist {
 public:
  explicit FakeReport(const FakeSetup &setup) : setup(setup) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // IReport2 and ICommonReportExchange are found only when the setup turns them on. With a flag
    // off the request falls through to bUnk, as it does for a plug-in that has no such interface.
    if (IsEqualGuid(riid, IID_IPlugIn)) *ppv = static_cast<IPlugIn *>(this);
    else if (IsEqualGuid(riid, IID_IReport)) *ppv = static_cast<IReport *>(this);
    else if (setup.extended && IsEqualGuid(riid, IID_IReport2)) *ppv = static_cast<IReport2 *>(this);
    else if (setup.common && IsEqualGuid(riid, IID_ICommonReportExchange))
      *ppv = static_cast<ICommonReportExchange *>(this);
    else if (IsEqualGuid(riid, IID_IPersist)) *ppv = static_cast<IPersist *>(this);
    else return bUnk::QueryInterface(riid, ppv);
    // Reached only for the interfaces matched above, because the base's answer has already been
    // returned.
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  HRESULT SetLanguage(LANGID) override { return S_OK; }
  HRESULT GetOrder(LONG *order) override { return *order = 0, S_OK; }
  HRESULT GetClassID(CLSID *clsid) override { return *clsid = kFakeReportClsid, S_OK; }

  HRESULT GetFileExtension(WCHAR *buffer, ULONG *capacity) override {
    Log("GetFileExtension");
    // A null extension makes Copy fail with E_FAIL, and the call is in the log even then.
    return Copy(setup.extension, buffer, capacity);
  }
  HRESULT GetOutputFile(WCHAR *buffer, ULONG *capacity) override {
    Log("GetOutputFile");
    return Copy(setup.ownFile, buffer, capacity);
  }
  // The text is written only if the host answers IErrorListReport. A file holding "report"
  // therefore proves both that the stream reached the disk and that the right host was passed in.
  HRESULT WriteReport(IUnknown *host, IStream *stream) override {
    Log("WriteReport");
    IUnknown *list = nullptr;
    // The application hands over the findings of its error list.
    if (host && SUCCEEDED(host->QueryInterface(IID_IErrorListReport, reinterpret_cast<void **>(&list))) && list) {
      // The pointer serves only as proof that the interface is there, so it is given back without
      // a call on it.
      list->Release();
      ULONG written = 0;
      stream->Write("report", 6, &written);
    }
    // The setup's code comes back after the bytes are written. A failing case therefore leaves a
    // stream that already has content, which the run must not turn into the report file.
    return setup.stream;
  }
  HRESULT CreateReport(IUnknown *, const WCHAR *) override {
    Log("CreateReport");
    return setup.create;
  }
  // Only S_OK is logged as "ok"; S_FALSE counts as "failed" although it is a success code in COM
  // terms.
  HRESULT ShowReport(HRESULT result, const WCHAR *path) override {
    std::ostringstream line;
    // The file's name without its folder: the test's folder differs from run to run.
    std::string file = qv::ToUtf8(path ? path : u"");
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is kept.
    // "/tmp/x/out.xlsx" is cut to "out.xlsx", and a null path gives an empty name.
    line << "ShowReport(" << (result == S_OK ? "ok" : "failed") << "," << file.substr(file.find_last_of('/') + 1) << ")";
    Log(line.str());
    return result;
  }
  // Flags and output name go into the log. The table expects 3 for a silent run and 0 for one that
  // may show something.
  HRESULT CreateReportEx(IUnknown *, DWORD flags, const WCHAR *, const WCHAR *output) override {
    Log("CreateReportEx(" + std::to_string(flags) + "," + qv::ToUtf8(output ? output : u"") + ")");
    return setup.create;
  }
  // The common settings' operations are never asked by the run.
  HRESULT GetValue(int, LONG *) override { return E_NOTIMPL; }
  HRESULT SetValue(int, LONG) override { return E_NOTIMPL; }
  HRESULT GetText(int, WCHAR *, ULONG) override { return E_NOTIMPL; }
  HRESULT SetText(int, const WCHAR *) override { return E_NOTIMPL; }
  HRESULT GetWeightId(ULONG, GUID *) override { return E_NOTIMPL; }
  HRESULT GetWeight(REFGUID, LONG *) override { return E_NOTIMPL; }
  HRESULT SetWeight(REFGUID, LONG) override { return E_NOTIMPL; }

  // Grows over all runs within one test and is never cleared, so a test with two runs compares the
  // calls of both joined together.
  std::string calls;

 private:
  // Puts one space between calls and none before the first, which is the form the expected strings
  // in the table use.
  void Log(const std::string &call) { calls += (calls.empty() ? "" : " ") + call; }
  // On entry the capacity counts characters including the terminator; on success it is set to the
  // length without it. An empty text is a success with length 0, while a null text is a failure.
  static HRESULT Copy(const WCHAR *text, WCHAR *buffer, ULONG *capacity) {
    if (!text) return E_FAIL;
    ULONG n = static_cast<ULONG>(std::char_traits<char16_t>::length(text));
    // "xlsx" has n = 4 and needs room for 5 characters. A capacity of 4 is refused, and the buffer
    // and capacity stay as they were.
    if (n + 1 > *capacity) return TYPE_E_BUFFERTOOSMALL;
    std::char_traits<char16_t>::copy(buffer, text, n + 1);
    *capacity = n;
    return S_OK;
  }
  FakeSetup setup;
};

// Gives each test a fresh application and an empty working folder of its own. Tests add fake
// reports to the plug-in tree, start the run through the automation member or the command, then
// look at the answer, the files and the log.
class ReportRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // A table test's name contains a slash, as in "NameTheFileAndCallThePlugIn/ExtensionAppended",
    // so the folder can be nested and create_directories has to make both levels.
    base = fs::path(qvtest::Home()) / ("report-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // TearDown leaves the folder in place, so files from an earlier run of the same test are
    // removed here; otherwise the file counts would be wrong.
    fs::remove_all(base);
    fs::create_directories(base);
    // Has to be read before the change of folder on the next line, since TearDown goes back to it.
    previous = fs::current_path();
    fs::current_path(base);
    ASSERT_EQ(CreateApplication(nullptr, IID_IFrameClient, reinterpret_cast<void **>(&client)), S_OK);
    // The queue of dialog answers is shared by the whole process. An answer that an earlier test
    // did not use would be taken by this test's first dialog.
    qvtest::ui::ClearCommonDialogAnswers();
  }
  void TearDown() override {
    // Gives back the reference each report was created with. Holding it until here lets a test
    // read the log after its run.
    for (FakeReport *report : reports) report->Release();
    client->Release();
    qvtest::ui::ClearCommonDialogAnswers();
    fs::current_path(previous);
  }
  // The downcast relies on CreateApplication making an iApplication behind the interface it hands
  // out.
  iApplication *app() { return static_cast<iApplication *>(client); }
  FakeReport *Add(const FakeSetup &setup) {
    // A ticked node at the top of the application's plug-in tree, as a loaded module gets.
    auto *report = new FakeReport(setup);
    auto *node = new iPlugInNode;
    node->SetObject(nullptr, static_cast<IPlugIn *>(report));
    // The run takes ticked reports only, so an unticked node would leave the log empty.
    node->Check(TRUE);
    INode *root = nullptr;
    IPlugInCollection *collection = nullptr;
    EXPECT_EQ(app()->QueryInterface(IID_IPlugInCollection, reinterpret_cast<void **>(&collection)), S_OK);
    EXPECT_EQ(collection->QueryInterface(IID_INode, reinterpret_cast<void **>(&root)), S_OK);
    // The node goes directly under the root that the application's own collection answers for, so
    // the run finds it as part of that tree.
    EXPECT_EQ(root->AddChild(node->AsNode()), S_OK);
    root->Release();
    collection->Release();
    // The test gives up its node here and from then on reaches the plug-in only through the report
    // pointer.
    node->Release();
    reports.push_back(report);
    return report;
  }
  // "CreateReport" with the given arguments (null: left out, from the end).
  std::u16string Run(const WCHAR *name, int silent, const WCHAR *clsid = nullptr) {
    CDispCall call(static_cast<IDispatch *>(static_cast<IDispatchEx *>(app())), u"CreateReport");
    // With a null name nothing is added, so the values of silent and clsid are ignored as well.
    if (name) {
      call.AddString(name);
      call.AddInt(silent);
      // Arguments go by position, which is why a class can be given only after a name and the
      // silent flag.
      if (clsid) call.AddString(clsid);
    }
    String out;
    // The member succeeds even when no report was made; an empty string is its way of saying so.
    EXPECT_EQ(call.CallString(out), S_OK);
    return out.Text();
  }
  // A file that cannot be opened gives "(none)", while an existing empty file gives an empty
  // string, so the two cases stay apart in a failure message.
  std::string Content(const char *name) {
    std::ifstream in(base / name);
    std::stringstream text;
    text << in.rdbuf();
    return in ? text.str() : std::string("(none)");
  }

  fs::path base, previous;
  IFrameClient *client = nullptr;
  std::vector<FakeReport *> reports;
};

// One row of the table: how the plug-in behaves, what the caller asks for, how the user answers
// the dialog, and the three outcomes compared afterwards.
struct RunCase {
  const char *name;
  FakeSetup setup;
  const WCHAR *requested;    // null: no arguments at all
  int silent;
  const WCHAR *dialog;       // null: no answer queued; "": the dialog is cancelled
  const WCHAR *result;       // the member's answer
  const char *file;          // the file written in the folder ("" none)
  const char *calls;         // the plug-in's calls in order
};

// GoogleTest finds this overload by its name and prints the case's name instead of the raw bytes
// of the struct.
void PrintTo(const RunCase &c, std::ostream *os) { *os << c.name; }

class ReportCases : public ReportRun, public ::testing::WithParamInterface<RunCase> {};

TEST_P(ReportCases, NameTheFileAndCallThePlugIn) {
  const RunCase &c = GetParam();
  FakeReport *report = Add(c.setup);
  // An empty but non-null text queues a cancelled dialog. Other texts are queued as a full path
  // inside the test's folder, as a real dialog would return one.
  if (c.dialog) qvtest::ui::QueueFileDialogAnswer(*c.dialog ? qv::FromUtf8((base / qv::ToUtf8(c.dialog)).string()) : u"",
                                                  *c.dialog ? IDOK : IDCANCEL);
  std::u16string result = Run(c.requested, c.silent);
  std::u16string expected = c.result;
  // A name chosen in the dialog is absolute, so "chosen.xlsx" is expected with the folder in
  // front. Names given as an argument come back relative, just as they were passed.
  if (c.dialog && *c.dialog && !expected.empty()) expected = qv::FromUtf8((base / qv::ToUtf8(c.result)).string());
  EXPECT_EQ(qv::ToUtf8(result), qv::ToUtf8(expected));
  EXPECT_EQ(report->calls, c.calls);
  if (*c.file) {
    EXPECT_EQ(Content(c.file), "report");
  }
  // Counting the regular files also catches output under an unexpected name, which the content
  // check above would miss.
  size_t files = 0;
  for (const auto &entry : fs::directory_iterator(base)) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, *c.file ? 1u : 0u);  // nothing else, no temporary left behind
}

// A plain report without IReport2. By default it cannot create a file itself, so the output has to
// come from WriteReport.
FakeSetup With(const WCHAR *extension, HRESULT create = E_NOTIMPL, HRESULT stream = S_OK) {
  FakeSetup setup;
  setup.extension = extension;
  setup.create = create;
  setup.stream = stream;
  return setup;
}
// The extension stays at its default of "xlsx", but the rows using this setup expect it not to be
// asked for.
FakeSetup Extended(HRESULT create, const WCHAR *ownFile) {
  FakeSetup setup;
  setup.extended = true;
  setup.create = create;
  setup.ownFile = ownFile;
  return setup;
}
FakeSetup Common() {
  FakeSetup setup;
  setup.common = true;
  return setup;
}

// The rows fix the order of attempts. A name of two or more characters goes to the stream first,
// with CreateReport as the fallback. With no name or a single character CreateReport is asked
// first and the stream follows if it fails, unless a silent run has no name to write to. A report
// with IReport2 gets CreateReportEx alone, even if that fails.
const RunCase kRunCases[] = {
    {"ExtensionAppended", With(u"xlsx"), u"out", 1, nullptr, u"out.xlsx", "out.xlsx", "GetFileExtension WriteReport"},
    {"DottedExtensionAppendedAsItIs", With(u".xlsx"), u"out", 1, nullptr, u"out.xlsx", "out.xlsx",
     "GetFileExtension WriteReport"},
    {"NameEndingInTheExtensionInAnyCaseKept", With(u"xlsx"), u"OUT.XLSX", 1, nullptr, u"OUT.XLSX", "OUT.XLSX",
     "GetFileExtension WriteReport"},
    {"NameShorterThanTheExtensionGetsIt", With(u"xlsx"), u"ab", 1, nullptr, u"ab.xlsx", "ab.xlsx",
     "GetFileExtension WriteReport"},
    {"NoExtensionKeepsTheName", With(nullptr), u"out", 1, nullptr, u"out", "out", "GetFileExtension WriteReport"},
    {"ShownUnlessSilent", With(u"xlsx"), u"out", 0, nullptr, u"out.xlsx", "out.xlsx",
     "GetFileExtension WriteReport ShowReport(ok,out.xlsx)"},
    {"OneCharacterNameAsksThePlugInFirst", Extended(S_OK, u"/elsewhere/own.htm"), u"o", 1, nullptr,
     u"/elsewhere/own.htm", "", "CreateReportEx(3,o) GetOutputFile"},
    {"OneCharacterNameWithoutExtendedReport", [] {
       // With() leaves the plug-in's own file empty, so the row fills it in here. IReport2 stays
       // off, which is why CreateReport is expected and not CreateReportEx.
       FakeSetup s = With(u"csv", S_OK);
       s.ownFile = u"/elsewhere/own.csv";
       return s;
     }(), u"o", 1, nullptr, u"/elsewhere/own.csv", "", "CreateReport GetOutputFile"},
    {"OneCharacterNameStreamedWhenThePlugInCannot", With(u"csv"), u"o", 1, nullptr, u"o.csv", "o.csv",
     "CreateReport GetFileExtension WriteReport"},
    {"ExtendedReportNamesItsFile", Extended(S_OK, u"/elsewhere/Q.htm"), u"out", 0, nullptr, u"/elsewhere/Q.htm", "",
     "CreateReportEx(0,out) ShowReport(ok,) GetOutputFile"},
    {"ExtendedReportFailingIsDone", Extended(E_FAIL, u""), u"out", 1, nullptr, u"", "", "CreateReportEx(3,out)"},
    {"CommonReportSkipped", Common(), u"out", 0, nullptr, u"", "", ""},
    {"SilentWithoutNameWritesNothing", With(u"xlsx"), u"", 1, nullptr, u"", "", "CreateReport"},
    {"DialogChoosesTheFile", With(u"xlsx"), nullptr, 0, u"chosen", u"chosen.xlsx", "chosen.xlsx",
     "CreateReport GetFileExtension WriteReport ShowReport(ok,chosen.xlsx)"},
    {"CancelledDialogSkipsThePlugIn", With(u"xlsx"), nullptr, 0, u"", u"", "", "CreateReport GetFileExtension"},
    {"FailedStreamFallsBackAndNamesNothing", With(u"xlsx", E_FAIL, E_FAIL), u"out", 1, nullptr, u"", "",
     "GetFileExtension WriteReport CreateReport"},
    {"RefusedStreamIsAFailureToo", With(u"xlsx", E_FAIL, S_FALSE), u"out", 0, nullptr, u"", "",
     "GetFileExtension WriteReport ShowReport(failed,out.xlsx) CreateReport ShowReport(failed,)"},
};
// The row's name becomes part of the test's name, so it must be unique in the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, ReportCases, ::testing::ValuesIn(kRunCases),
                         [](const ::testing::TestParamInfo<RunCase> &info) { return std::string(info.param.name); });

// The plug-in writes "report" to the stream and then fails, and its fallback fails too. The old
// content must survive, so the target may be replaced only after a successful write.
TEST_F(ReportRun, AFailedWriteLeavesThePreviousFile) {
  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before the run starts.
  std::ofstream(base / "out.xlsx") << "previous";
  Add(With(u"xlsx", E_FAIL, E_FAIL));
  EXPECT_EQ(Run(u"out", 1), u"");
  EXPECT_EQ(Content("out.xlsx"), "previous");
  size_t files = 0;
  for (const auto &entry : fs::directory_iterator(base)) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1u);
}

// Both reports run in one call, in the order they were added, and take the queued dialog answers
// in that same order.
TEST_F(ReportRun, TwoDialogsAndTheSecondFileIsTheAnswer) {
  FakeReport *first = Add(With(u"html"));
  FakeReport *second = Add(With(nullptr));
  // The first dialog's default extension completes the typed name; the second has none.
  qvtest::ui::QueueFileDialogAnswer(qv::FromUtf8((base / "first").string()));
  qvtest::ui::QueueFileDialogAnswer(qv::FromUtf8((base / "second").string()));
  // Two files are written but the member can return one name, and that is the last one.
  EXPECT_EQ(qv::ToUtf8(Run(nullptr, 0)), (base / "second").string());
  EXPECT_EQ(Content("first.html"), "report");
  EXPECT_EQ(Content("second"), "report");
  EXPECT_EQ(first->calls, "CreateReport GetFileExtension WriteReport ShowReport(ok,first.html)");
  EXPECT_EQ(second->calls, "CreateReport GetFileExtension WriteReport ShowReport(ok,second)");
}

TEST_F(ReportRun, NoUserInterfaceRunsSilently) {
  FakeReport *report = Add(With(u"xlsx"));
  CDispProperty noUI(static_cast<IDispatch *>(static_cast<IDispatchEx *>(app())), u"NoUI");
  // An assertion, because without the property the next run would ask for a dialog that has no
  // answer queued.
  ASSERT_EQ(noUI.PutInt(1), S_OK);
  EXPECT_EQ(Run(nullptr, 0), u"");  // no dialog: none was answered
  EXPECT_EQ(Run(u"out", 0), u"out.xlsx");
  // The log covers both runs: the one without a name stops after "CreateReport", the named one
  // adds the other two calls. ShowReport is missing although silent was 0, because NoUI overrides
  // it.
  EXPECT_EQ(report->calls, "CreateReport GetFileExtension WriteReport");
}

TEST_F(ReportRun, AClassSelectsItsPlugInOnly) {
  FakeReport *report = Add(With(u"xlsx"));
  // A well-formed class that no plug-in has gives an empty answer, and the empty log shows that
  // the report was not asked for anything it records.
  EXPECT_EQ(Run(u"out", 1, u"{00000000-0000-0000-0000-000000000001}"), u"");
  EXPECT_EQ(report->calls, "");
  // This is the text form of the GUID that the fake gives out through GetClassID.
  EXPECT_EQ(Run(u"out", 1, u"{2D6C1E40-7A31-4F0B-9E12-5B4410C38F01}"), u"out.xlsx");
  // An unparsable class runs every ticked report.
  EXPECT_EQ(Run(u"again", 1, u"not a class"), u"again.xlsx");
}

TEST_F(ReportRun, WithoutReportsNothingRunsAndTheCommandIsDisabled) {
  EXPECT_EQ(Run(u"out", 1), u"");
  // One state object serves both queries, so the second must really set the enabled flag that the
  // first left off.
  iCmdStateHere *state = new iCmdStateHere;
  client->GetCommandState(nullptr, 202, state);
  EXPECT_FALSE(state->Flags() & iCmdStateHere::kEnabled);
  Add(With(u"xlsx"));
  client->GetCommandState(nullptr, 202, state);
  EXPECT_TRUE(state->Flags() & iCmdStateHere::kEnabled);
  state->Release();
}

TEST_F(ReportRun, TheCommandRunsTheMemberWithoutArguments) {
  FakeReport *report = Add(With(u"xlsx"));
  // A cancelled dialog ends the run before anything is written. The command still answers S_OK,
  // and the log equals that of the cancelled row in the table.
  qvtest::ui::QueueFileDialogAnswer(u"", IDCANCEL);
  EXPECT_EQ(client->OnCommand(nullptr, 202), S_OK);
  EXPECT_EQ(report->calls, "CreateReport GetFileExtension");
}

// Tests the naming function directly, without an application. An empty extension adds nothing at
// all, not even a dot.
TEST(ReportExtension, Rules) {
  EXPECT_EQ(WithReportExtension(u"out", u"xlsx"), u"out.xlsx");
  EXPECT_EQ(WithReportExtension(u"out", u".xlsx"), u"out.xlsx");
  EXPECT_EQ(WithReportExtension(u"OUT.XLSX", u"xlsx"), u"OUT.XLSX");
  EXPECT_EQ(WithReportExtension(u"x", u"xlsx"), u"x.xlsx");
  EXPECT_EQ(WithReportExtension(u"out", u""), u"out");
}
}  // namespace
