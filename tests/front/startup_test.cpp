// Start-up: the instance's mutex name, the switch for a further instance, the arguments part of
// the command line, where modules are looked for, and the text-buffer operations.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include "startup.h"
#include "support/test_env.h"

namespace {

std::string Narrow(const std::u16string &text) { return std::string(text.begin(), text.end()); }

TEST(InstanceName, UpperCasedWithSlashes) {
  const struct {
    const char16_t *path, *expected;
  } cases[] = {
      {u"C:\\Apps\\Q\\QVFront.exe", u"C:/APPS/Q/QVFRONT.EXE"},
      {u"/opt/quorvix/bin/QVFront", u"/OPT/QUORVIX/BIN/QVFRONT"},
      {u"", u""},
  };
  for (const auto &c : cases) EXPECT_EQ(InstanceMutexName(c.path), c.expected) << Narrow(c.path);
  // Two copies of the program in different folders have different names: they run side by side.
  EXPECT_NE(InstanceMutexName(u"/a/QVFront"), InstanceMutexName(u"/b/QVFront"));
  // A path longer than the buffer is cut to 519 characters.
  std::u16string longPath(700, u'a');
  EXPECT_EQ(InstanceMutexName(longPath.c_str()).size(), 519u);
}

TEST(NewInstanceSwitch, FoundAnywhereWithItsCase) {
  const struct {
    const char16_t *line;
    bool wanted;
  } cases[] = {
      {u"-newinstance", true},
      {u"demo.qvproject -newinstance", true},
      {u"-newinstanceplease", true},
      {u"x-newinstance", true},
      {u"-NewInstance", false},
      {u"demo.qvproject", false},
      {u"", false},
  };
  for (const auto &c : cases) EXPECT_EQ(WantsNewInstance(c.line), c.wanted) << Narrow(c.line);
}

TEST(CommandLineArguments, TheProgramPathIsLeftOut) {
  const struct {
    const char16_t *line, *arguments;
  } cases[] = {
      {u"/opt/q/QVFront demo.qvproject", u"demo.qvproject"},
      {u"\"/opt/my q/QVFront\" -newinstance \"a b.qvproject\"", u"-newinstance \"a b.qvproject\""},
      {u"QVFront", u""},
      {u"  QVFront   -register", u"-register"},
  };
  for (const auto &c : cases) EXPECT_EQ(std::u16string(CommandLineArguments(c.line)), c.arguments) << Narrow(c.line);
}

TEST(ModulePath, BinBelowTheProgramsFolderOrTheBinFolderItself) {
  const struct {
    const char16_t *program, *expected;
  } cases[] = {
      {u"D:\\x\\QVFront.exe", u"D:\\x\\bin\\QVCore.dll"},
      {u"/opt/q/QVFront", u"/opt/q/bin/QVCore.dll"},
      // The build puts the program beside its modules, in bin/.
      {u"/work/build/bin/QVFront", u"/work/build/bin/QVCore.dll"},
      {u"D:\\x\\BIN\\QVFront.exe", u"D:\\x\\BIN\\QVCore.dll"},
      {u"/opt/cabin/QVFront", u"/opt/cabin/bin/QVCore.dll"},
      {u"QVFront", u"bin/QVCore.dll"},
  };
  for (const auto &c : cases) {
    WCHAR buffer[260];
    EXPECT_EQ(std::u16string(ModulePathFor(c.program, u"QVCore.dll", buffer, 260)), c.expected) << Narrow(c.program);
  }
  WCHAR small[12];
  EXPECT_EQ(std::u16string(ModulePathFor(u"/opt/q/QVFront", u"QVCore.dll", small, 12)), u"/opt/q/bin/");
}

TEST(TextBuffers, FormatGrowsUntilTheTextFitsWithRoomToSpare) {
  tArr<WCHAR> buffer;
  // The buffer starts at the format's length + 256 (258 here); a result of exactly
  // size - 8 characters grows it once more.
  std::u16string fill(250, u'x');
  EXPECT_EQ(FormatInto(buffer, u"%s", fill.c_str()), 250);
  EXPECT_EQ(buffer.Count(), 514u);
  EXPECT_EQ(std::u16string(buffer.Items()), fill);
  EXPECT_EQ(FormatInto(buffer, u"%i-%s", 42, u"ok"), 5);
  EXPECT_EQ(std::u16string(buffer.Items()), u"42-ok");
}

TEST(TextBuffers, AppendGrowsToWholeBlocks) {
  tArr<WCHAR> buffer;
  EXPECT_EQ(AppendAt(buffer, 0, u"abc"), 3);
  EXPECT_EQ(buffer.Count(), 256u);
  EXPECT_EQ(AppendAt(buffer, 3, u"def"), 3);
  EXPECT_EQ(std::u16string(buffer.Items()), u"abcdef");
  std::u16string text(300, u'y');
  AppendAt(buffer, 6, text.c_str());
  EXPECT_EQ(buffer.Count(), 512u);
  EXPECT_EQ(std::u16string(buffer.Items()).size(), 306u);
}

}  // namespace

namespace {

TEST(Help, WithoutTheHelpModuleNothingIsShownAndNothingIsAvailable) {
  // The outside help module is not part of the system's build.
  EXPECT_FALSE(IsHelpAvailable(u""));
  EXPECT_FALSE(IsHelpAvailable(u"index.htm"));
  EXPECT_EQ(ShowHelp(nullptr, u"index.htm"), 1);
  EXPECT_EQ(ReleaseHelp(), 1);
  EXPECT_EQ(ReleaseHelp(), 1);
}

}  // namespace

namespace {

// bin/QVFront started as a user starts it, with the environment's display variables as given
// (null: unset) in a home of its own; how it ended and what it wrote on standard error. A run
// that does not end on its own within the bound is ended and reported as running.
struct ProgramEnd {
  bool ended = false;
  int code = -1;
  std::string errors;
};
ProgramEnd StartProgram(const char *display, const char *headless) {
  ProgramEnd end;
  std::string home = qvtest::FreshFolder("nodisplay").string();
  std::string program = std::string(QV_BIN_DIR) + "/QVFront";
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return end;
  pid_t child = fork();
  if (child < 0) return end;
  if (child == 0) {
    dup2(fds[1], 2);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    setenv("QUORVIX_HOME", home.c_str(), 1);
    if (display) setenv("DISPLAY", display, 1); else unsetenv("DISPLAY");
    if (headless) setenv("QUORVIX_HEADLESS", headless, 1); else unsetenv("QUORVIX_HEADLESS");
    execl(program.c_str(), "QVFront", static_cast<char *>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  int status = 0;
  for (int round = 0; round < 1200 && !end.ended; ++round) {
    pollfd p{fds[0], POLLIN, 0};
    const int ready = poll(&p, 1, 50);
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) end.errors.append(buffer, size_t(n));
    end.ended = waitpid(child, &status, WNOHANG) == child;
    // Output closed but the program not ended yet (its exit handlers run): poll answers at once
    // from now on, so the round waits by itself.
    if (!end.ended && ready > 0 && !(p.revents & POLLIN)) usleep(50000);
  }
  if (!end.ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  } else {
    end.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) end.errors.append(buffer, size_t(n));
  }
  close(fds[0]);
  return end;
}

TEST(Program, StartedWithoutADisplaySaysSoAndEndsWith1) {
  for (const char *display : {static_cast<const char *>(nullptr), ""}) {
    ProgramEnd end = StartProgram(display, nullptr);
    ASSERT_TRUE(end.ended) << "the program waits without a display (DISPLAY " << (display ? "empty" : "unset") << ")";
    EXPECT_EQ(end.code, 1);
    EXPECT_NE(end.errors.find("no X display"), std::string::npos) << end.errors;
  }
}

TEST(DisplayCheck, ADisplayOrARunWithoutOneAskedFor) {
  const char *display = std::getenv("DISPLAY");
  const char *headless = std::getenv("QUORVIX_HEADLESS");
  std::string keptDisplay = display ? display : "", keptHeadless = headless ? headless : "";
  const struct {
    const char *display, *headless;
    bool expected;
  } cases[] = {
      {nullptr, nullptr, false}, {"", nullptr, false}, {":57", nullptr, true}, {nullptr, "1", true}, {"", "1", true},
  };
  for (const auto &c : cases) {
    if (c.display) setenv("DISPLAY", c.display, 1); else unsetenv("DISPLAY");
    if (c.headless) setenv("QUORVIX_HEADLESS", c.headless, 1); else unsetenv("QUORVIX_HEADLESS");
    EXPECT_EQ(DisplayOrHeadlessRequested(), c.expected) << (c.display ? c.display : "(unset)") << " "
                                                        << (c.headless ? c.headless : "(unset)");
  }
  if (display) setenv("DISPLAY", keptDisplay.c_str(), 1); else unsetenv("DISPLAY");
  if (headless) setenv("QUORVIX_HEADLESS", keptHeadless.c_str(), 1); else unsetenv("QUORVIX_HEADLESS");
}

}  // namespace
