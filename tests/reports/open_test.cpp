// Opening finished reports: the parameters as arguments, and a program from the settings
// started only once the user confirmed it, else the default handler.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <win32/qvtest.h>
#include "reports/reportopen.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;

// Checks how the argument text for a report program is built and which program then opens the
// report. The parameterised cases compare the built text alone and start nothing. The ReportOpen
// tests start real shell scripts instead: one stands for the default handler, found through a
// changed PATH, the other for a configured viewer, and each logs the arguments it got. Message box
// answers are queued before a call that is to ask, and the logs are waited for because the scripts
// run on their own.
struct ParamCase {
  const char *name;
  std::u16string parameters;
  std::u16string path;
  std::u16string line;
};
class ReportOpenParameters : public ::testing::TestWithParam<ParamCase> {};

TEST_P(ReportOpenParameters, KeepThePathOneArgument) {
  String out;
  BuildOpenParameters(GetParam().parameters.c_str(), GetParam().path.c_str(), out);
  EXPECT_EQ(std::u16string(out.Text()), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportOpenParameters,
    ::testing::Values(ParamCase{"EmptyGivesQuotedPath", u"", u"/r/a b.htm", u"\"/r/a b.htm\""},
                      ParamCase{"PathWithBlanks", u"-view %1", u"/r/a b.htm", u"\"-view\" \"/r/a b.htm\""},
                      ParamCase{"QuotedPlaceholder", u"\"%1\" --new", u"/r/a b.htm", u"\"/r/a b.htm\" \"--new\""},
                      ParamCase{"InsideAnArgument", u"--file=%1", u"/r/x.htm", u"\"--file=/r/x.htm\""},
                      ParamCase{"QuoteInPath", u"%1", u"/r/say \"hi\".htm", u"\"/r/say \\\"hi\\\".htm\""},
                      ParamCase{"BackslashBeforeEnd", u"%1", u"C:\\r\\", u"\"C:\\r\\\\\""},
                      ParamCase{"PathCannotAddArguments", u"%1", u"/r/a\" --evil \"b", u"\"/r/a\\\" --evil \\\"b\""}),
    [](const ::testing::TestParamInfo<ParamCase> &info) { return std::string(info.param.name); });

// Waits up to 400 x 25 ms, ten seconds, for the file to exist, then up to 40 x 25 ms, one second,
// for text that ends in a newline. On a timeout it returns an empty string, so the caller's
// comparison fails and the test does not hang.
std::string WaitForFile(const fs::path &path) {
  for (int i = 0; i < 400 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  for (int i = 0; i < 40; ++i) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    if (!text.str().empty() && text.str().back() == '\n') return text.str();
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return "";
}

class ReportOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    bin = qvtest::HomeFolder("open_bin") / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(bin);
    oldPath = std::getenv("PATH");
    // The test's folder comes first, so its xdg-open is found before an installed one. The system
    // folders stay in the list because the scripts call mv.
    setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
    viewerLog = bin / "viewer.txt";
    openerLog = bin / "opener.txt";
    Script(bin / "xdg-open", openerLog);
    viewer = bin / "viewer";
    Script(viewer, viewerLog);
    // The blank in the name shows whether the path reaches the program as one argument.
    report = bin / "my report.htm";
    std::ofstream(report) << "<html></html>";
  }
  void TearDown() override {
    setenv("PATH", oldPath.c_str(), 1);
    qvtest::ui::ClearMessageBoxAnswers();
  }
  // The script puts each argument in brackets, so -v and "a b.htm" give [-v][a b.htm]. It writes
  // to a .tmp file and renames that at the end, so the log appears under its own name only when it
  // is complete.
  static void Script(const fs::path &path, const fs::path &log) {
    std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > '" << log.string()
                        << ".tmp'\necho >> '" << log.string() << ".tmp'\nmv '" << log.string() << ".tmp' '"
                        << log.string() << "'\n";
    fs::permissions(path, fs::perms::owner_all);
  }
  HRESULT Open(const char16_t *parameters) {
    REPORT_OPEN_TEXTS texts{u"Open report", u"Start {1}?"};
    return OpenReportFile(nullptr, report.u16string().c_str(), viewer.u16string().c_str(), parameters, texts);
  }

  fs::path bin, viewer, viewerLog, openerLog, report;
  std::string oldPath;
};

TEST_F(ReportOpen, AProgramIsStartedOnlyAfterTheUserConfirmedIt) {
  std::u16string program = viewer.u16string();
  EXPECT_FALSE(IsOpenerConfirmed(program.c_str(), u"-v %1"));
  // Declined: the default handler opens the report, nothing is remembered.
  qvtest::ui::QueueMessageBoxAnswer(IDNO);
  EXPECT_EQ(Open(u"-v %1"), S_OK);
  EXPECT_EQ(WaitForFile(openerLog), "[" + report.string() + "]\n");
  EXPECT_FALSE(fs::exists(viewerLog));
  EXPECT_FALSE(IsOpenerConfirmed(program.c_str(), u"-v %1"));
  // Confirmed: the program gets the path as one argument, and the answer is kept.
  qvtest::ui::QueueMessageBoxAnswer(IDYES);
  EXPECT_EQ(Open(u"-v %1"), S_OK);
  EXPECT_EQ(WaitForFile(viewerLog), "[-v][" + report.string() + "]\n");
  EXPECT_TRUE(IsOpenerConfirmed(program.c_str(), u"-v %1"));
  // Asked no more (an unanswered question would decline).
  fs::remove(viewerLog);
  EXPECT_EQ(Open(u"-v %1"), S_OK);
  // The earlier log was removed, so this text can only come from the new start.
  EXPECT_EQ(WaitForFile(viewerLog), "[-v][" + report.string() + "]\n");
  // Other parameters are another confirmation.
  EXPECT_FALSE(IsOpenerConfirmed(program.c_str(), u"%1 -x"));
}

TEST_F(ReportOpen, WithoutAProgramTheDefaultHandlerOpens) {
  REPORT_OPEN_TEXTS texts{u"Open report", u"Start {1}?"};
  EXPECT_EQ(OpenReportFile(nullptr, report.u16string().c_str(), u"", u"-v %1", texts), S_OK);
  // The parameters belong to the missing program: -v does not reach the default handler, which
  // gets the path alone.
  EXPECT_EQ(WaitForFile(openerLog), "[" + report.string() + "]\n");
  EXPECT_EQ(OpenReportFile(nullptr, u"", nullptr, nullptr, texts), E_INVALIDARG);
}

}  // namespace
