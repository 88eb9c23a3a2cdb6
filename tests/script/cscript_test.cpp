// bin/cscript: runs a script file with WScript and answers its Quit code.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "support/test_env.h"
#include "support/test_names.h"

namespace {

// Runs the cscript program through the shell and compares its exit code and both output streams
// with the expected ones. RunHost() writes the script to a file, starts the host in that folder
// with the output sent to files, and reads those back into this structure. The code stays -1 when
// the program did not exit by itself. The folder and file names are the same for each run, so a
// run overwrites the files of the one before.
struct HostRun {
  int code = -1;
  std::string out, err;
};

std::string ReadAll(const std::filesystem::path &path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

HostRun RunHost(const std::string &script, const std::string &args) {
  std::filesystem::path dir = std::filesystem::path(qvtest::Home()) / "cscript";
  std::filesystem::create_directories(dir);
  // The temporary stream is closed at the end of this statement, so the script is complete on disk
  // before the shell starts.
  std::ofstream(dir / "test.js") << script;
  // `args` goes into the command unquoted and the shell splits it: "one /mode:fast three" becomes
  // three arguments.
  std::string command = "cd '" + dir.string() + "' && '" QV_BIN_DIR "/cscript' //nologo test.js " + args +
                        " > out.txt 2> err.txt";
  int status = std::system(command.c_str());
  HostRun run;
  // std::system returns a wait status, which has to be decoded; a host ended by a signal gives -1.
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadAll(dir / "out.txt");
  run.err = ReadAll(dir / "err.txt");
  return run;
}

struct HostCase {
  const char *script;
  const char *args;
  int code;
  const char *out;
  const char *err;
};

class ScriptHost : public ::testing::TestWithParam<HostCase> {};

TEST_P(ScriptHost, RunsTheFile) {
  const HostCase &c = GetParam();
  HostRun run = RunHost(c.script, c.args);
  EXPECT_EQ(run.code, c.code);
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(run.err, c.err);
}

// In the first case the unnamed arguments are "one" and "three", so Unnamed(1).length makes the
// exit code 5. `/v` without a value still counts as a named argument. Quit() ends the script at
// once, so 'after' is never printed. Uncaught errors exit with 1 and go to stderr with line and
// column counted from 1.
INSTANTIATE_TEST_SUITE_P(
    Files, ScriptHost,
    ::testing::Values(
        HostCase{"var a = WScript.Arguments;\n"
                 "WScript.Echo(a.Count(), a.length, a.Item(0), a(2), a.Named('mode'), a.Unnamed.length);\n"
                 "WScript.StdOut.Write(WScript.ScriptName + ';');\n"
                 "WScript.StdErr.WriteLine('to stderr');\n"
                 "WScript.Quit(a.Unnamed(1).length);",
                 "one /mode:fast three", 5, "3 3 one three fast 2\ntest.js;", "to stderr\n"},
        HostCase{"function walk(c) { var out = []; for (var e = new Enumerator(c); !e.atEnd(); e.moveNext()) out.push(e.item()); return out.join(','); }\n"
                 "var a = WScript.Arguments;\n"
                 "WScript.Echo(walk(a), walk(a.Named), walk(a.Unnamed), walk(WScript.Arguments.Unnamed));",
                 "one /mode:fast three /v", 0, "one,/mode:fast,three,/v mode,v one,three one,three\n", ""},
        HostCase{"WScript.Echo(1 == 1, 2 < 1, 'x', 7.5);", "", 0, "true false x 7.5\n", ""},
        HostCase{"WScript.Echo('before'); WScript.Sleep(1); WScript.Quit(); WScript.Echo('after');", "", 0, "before\n", ""},
        HostCase{"var x = 1;\n\nnoSuchFunction(x);", "", 1, "", "test.js(3, 1) error: 'noSuchFunction' is undefined\n"},
        HostCase{"var x = 1;\n  if (x ==) {}", "", 1, "", "test.js(2, 11) error: empty expression not allowed\n"},
        HostCase{"WScript.Echo(ScriptEngine(), typeof new ActiveXObject('No.Such.Class'));", "", 1, "",
                 "test.js(1, 1) error: Automation server can't create object\n"}),
    [](const auto &info) { return qvtest::CaseName(info.param.script, 48); });

}  // namespace
