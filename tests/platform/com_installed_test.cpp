// Classes missing from the registry: the modules of bin/ register themselves once per
// process, each probe a process (and often a $QUORVIX_HOME) of its own.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>
#include <win32/win32.h>

#include "support/test_env.h"
#include "test_module.h"

namespace fs = std::filesystem;

namespace {

const std::string kSelfReg = "QV.TestSelfReg";
const std::string kSelfRegClass = "{5C1E7A44-93D0-4B8E-A16F-2D804E117B03}";
const std::string kTestObjectClass = "{5C1E7A42-93D0-4B8E-A16F-2D804E117B03}";  // served by QVTestModule
const std::string kUnregistered = "{0BADC0DE-0000-4000-8000-000000000001}";
const std::string kNoClass = "{00000000-0000-0000-0000-000000000000}";
constexpr const char *kDone = "0x00000000";
constexpr const char *kNoProgId = "0x800401F3";  // CO_E_CLASSSTRING
constexpr const char *kNoServer = "0x80040154";  // REGDB_E_CLASSNOTREG

std::string Line(const std::string &name, const std::string &clsid, const char *hr) {
  return name + " " + clsid + " " + hr + "\n";
}

std::string ReadFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Quoted(const std::string &text) { return "'" + text + "'"; }

// Runs qvcomprobe with `home` as its $QUORVIX_HOME (and `env` set); what it printed.
std::string Probe(const fs::path &home, const std::vector<std::string> &args, const std::string &env = "") {
  std::string command = "QUORVIX_HOME=" + Quoted(home.string()) + " " + env + " " + Quoted(QV_COM_PROBE);
  for (const std::string &arg : args) command += " " + Quoted(arg);
  command += " > " + Quoted((home / "probe.out").string()) + " 2> " + Quoted((home / "probe.err").string());
  int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(home / "probe.err");
  return ReadFile(home / "probe.out");
}

// One "R" for every time QVTestSelfReg was asked to register in that home.
std::string Rounds(const fs::path &home) { return ReadFile(home / QV_TEST_SELFREG_COUNT); }

struct FreshCase {
  const char *name;
  std::vector<std::string> args;
  std::string expected;
};

void PrintTo(const FreshCase &c, std::ostream *out) { *out << c.name; }

class FreshHomeLookups : public ::testing::TestWithParam<FreshCase> {};

// Whatever the first miss is, one round registers the modules and every name after it
// is looked up again in the registry only.
TEST_P(FreshHomeLookups, RegisterTheModulesOnceAndLookAgain) {
  const FreshCase &c = GetParam();
  fs::path home = qvtest::FreshFolder(std::string("fresh-") + c.name);
  EXPECT_EQ(Probe(home, c.args), c.expected);
  EXPECT_EQ(Rounds(home), "R");
}

const FreshCase kFreshCases[] = {
    {"ProgIdFirst",
     {kSelfReg, kSelfRegClass},
     Line(kSelfReg, kSelfRegClass, kDone) + Line(kSelfRegClass, kSelfRegClass, kDone)},
    {"ClassFirst",
     {kSelfRegClass, kSelfReg},
     Line(kSelfRegClass, kSelfRegClass, kDone) + Line(kSelfReg, kSelfRegClass, kDone)},
    {"UnknownNamesStillFail",
     {"QV.NoSuchThing", kUnregistered, "QV.NoSuchThing", kSelfReg},
     Line("QV.NoSuchThing", kNoClass, kNoProgId) + Line(kUnregistered, kUnregistered, kNoServer) +
         Line("QV.NoSuchThing", kNoClass, kNoProgId) + Line(kSelfReg, kSelfRegClass, kDone)},
};

INSTANTIATE_TEST_SUITE_P(Cases, FreshHomeLookups, ::testing::ValuesIn(kFreshCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(InstalledModules, RegisterOnlyInAProcessThatMisses) {
  fs::path home = qvtest::FreshFolder("later-processes");
  EXPECT_EQ(Probe(home, {kSelfReg}), Line(kSelfReg, kSelfRegClass, kDone));
  EXPECT_EQ(Rounds(home), "R");
  // Found in the registry: no round.
  EXPECT_EQ(Probe(home, {kSelfReg, kSelfRegClass}), Line(kSelfReg, kSelfRegClass, kDone) +
                                                        Line(kSelfRegClass, kSelfRegClass, kDone));
  EXPECT_EQ(Rounds(home), "R");
  // A process that misses has a round of its own.
  EXPECT_EQ(Probe(home, {"QV.NoSuchThing"}), Line("QV.NoSuchThing", kNoClass, kNoProgId));
  EXPECT_EQ(Rounds(home), "RR");
}

TEST(InstalledModules, AModuleThatFailsToRegisterIsSkippedAndLogged) {
  fs::path home = qvtest::FreshFolder("failing-module");
  // qvweb.dll comes after QVTestSelfReg.dll in the folder and still registers.
  EXPECT_EQ(Probe(home, {kSelfReg, "key:Shell.Explorer.2\\CLSID"}, QV_TEST_SELFREG_FAIL "=1"),
            Line(kSelfReg, kNoClass, kNoProgId) + "key:Shell.Explorer.2\\CLSID yes\n");
  EXPECT_EQ(Rounds(home), "R");
  EXPECT_NE(ReadFile(home / "logs" / "platform.log").find("QVTestSelfReg.dll answered 0x80040201"), std::string::npos)
      << ReadFile(home / "logs" / "platform.log");
}

void SetClassesText(const std::u16string &key, const std::u16string &value) {
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                           DWORD((value.size() + 1) * sizeof(char16_t))),
            ERROR_SUCCESS);
  RegCloseKey(handle);
}

// What a user or a test wrote stays; the round only fills in what is missing.
TEST(InstalledModules, EntriesAlreadyInTheRegistryStay) {
  fs::path home = qvtest::Home();  // this process's own registry, shared with the probe
  std::u16string selfRegClass = qv::FromUtf8(kSelfRegClass), testObjectClass = qv::FromUtf8(kTestObjectClass);
  RegDeleteTreeW(HKEY_CLASSES_ROOT, (u"CLSID\\" + selfRegClass).c_str());
  SetClassesText(qv::FromUtf8(kSelfReg) + u"\\CLSID", testObjectClass);
  SetClassesText(u"CLSID\\" + testObjectClass + u"\\InprocServer32", u"QVTestModule.dll");
  std::string before = Rounds(home);

  EXPECT_EQ(Probe(home, {"QV.NoSuchThing", kSelfReg, "key:CLSID\\" + kSelfRegClass + "\\InprocServer32"}),
            Line("QV.NoSuchThing", kNoClass, kNoProgId) + Line(kSelfReg, kTestObjectClass, kDone) + "key:CLSID\\" +
                kSelfRegClass + "\\InprocServer32 yes\n");
  EXPECT_EQ(Rounds(home), before + "R");

  RegDeleteTreeW(HKEY_CLASSES_ROOT, qv::FromUtf8(kSelfReg).c_str());
  RegDeleteTreeW(HKEY_CLASSES_ROOT, (u"CLSID\\" + selfRegClass).c_str());
  RegDeleteTreeW(HKEY_CLASSES_ROOT, (u"CLSID\\" + testObjectClass).c_str());
}

// A registration naming a server file that is gone (the build it named was moved or
// removed) is served by the installed module of the same name, and names it afterwards; a
// registered file of another name stays a missing server.
TEST(InstalledModules, AServerFileThatIsGoneIsServedByTheInstalledModuleOfItsName) {
  fs::path home = qvtest::Home();  // this process's own registry, shared with the probe
  const std::u16string key = u"CLSID\\" + qv::FromUtf8(kSelfRegClass) + u"\\InprocServer32";
  const struct {
    const char *name, *registered, *result;
    bool installedAfterwards;
  } cases[] = {
      {"moved build", "/nonexistent/old-build/bin/QVTestSelfReg.dll", kDone, true},
      {"another file name", "/nonexistent/old-build/bin/QVNoSuchModule.dll", "0x800401F8", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    SetClassesText(key, qv::FromUtf8(c.registered));
    EXPECT_EQ(Probe(home, {kSelfRegClass}), Line(kSelfRegClass, kSelfRegClass, c.result));
    WCHAR value[1024] = {};
    DWORD size = sizeof value;
    ASSERT_EQ(RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size),
              ERROR_SUCCESS);
    const std::string now = qv::ToUtf8(value);
    if (c.installedAfterwards)
      EXPECT_EQ(fs::weakly_canonical(now), fs::weakly_canonical(fs::path(QV_BIN_DIR) / "QVTestSelfReg.dll"));
    else
      EXPECT_EQ(now, c.registered);
  }
  RegDeleteTreeW(HKEY_CLASSES_ROOT, (u"CLSID\\" + qv::FromUtf8(kSelfRegClass)).c_str());
}

}  // namespace
