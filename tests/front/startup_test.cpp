// Start-up: the instance's mutex name, the switch for a further instance, the arguments part of
// the command line, where modules are looked for, and the text-buffer operations.
#include <gtest/gtest.h>

#include <string>
#include "startup.h"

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
