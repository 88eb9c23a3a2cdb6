// The application's script host: reached through the host look-up, it runs texts against
// the application's members and describes the last failing run.
#include <gtest/gtest.h>

#include <string>
#include <interfaces/scriptapp.h>
#include <win32/wstring.h>
#include "application.h"
#include "support/test_env.h"

namespace {

// Holds the application and the script host that it hands out. Each is a separate reference, which
// lets one test release the application early and go on using the host.
class AppScriptHost : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CreateApplication(nullptr, IID_IFrameClient, reinterpret_cast<void **>(&client)), S_OK);
    ASSERT_EQ(app()->QueryHostInterface(IID_IScriptApp01, reinterpret_cast<void **>(&script)), S_OK);
    ASSERT_NE(script, nullptr);
  }
  void TearDown() override {
    // The null checks cover a SetUp that stopped halfway and the test that has already released
    // the application.
    if (script) script->Release();
    if (client) client->Release();
  }
  iApplication *app() { return static_cast<iApplication *>(client); }
  HRESULT Run(const std::u16string &text) { return script->Run(text.c_str(), static_cast<ULONG>(text.size())); }

  IFrameClient *client = nullptr;
  IScriptApp01 *script = nullptr;
};

struct ReachCase {
  const char *name;
  const char16_t *text;
};

class ScriptReach : public AppScriptHost, public ::testing::WithParamInterface<ReachCase> {};

// The file count going from 0 to 1 shows that the script changed this very application and not
// some other object of the same name.
TEST_P(ScriptReach, TheApplicationsMember) {
  ASSERT_EQ(app()->ImportFilesCount(), 0);
  EXPECT_EQ(Run(GetParam().text), S_OK);
  EXPECT_EQ(app()->ImportFilesCount(), 1);
}

// The same call in four spellings: the bare name and the three prefixes must all end at the
// application's member.
const ReachCase kReach[] = {
    {"Unqualified", u"DlgProjectSettings.AddFile(\"a.xlf\", 1031, 1033);"},
    {"This", u"this.DlgProjectSettings.AddFile(\"a.xlf\", 1031, 1033);"},
    {"Global", u"global.DlgProjectSettings.AddFile(\"a.xlf\", 1031, 1033);"},
    {"Local", u"local.DlgProjectSettings.AddFile(\"a.xlf\", 1031, 1033);"},
};
INSTANTIATE_TEST_SUITE_P(Names, ScriptReach, ::testing::ValuesIn(kReach),
                         [](const ::testing::TestParamInfo<ReachCase> &info) { return std::string(info.param.name); });

TEST_F(AppScriptHost, ASecondRequestGivesTheSameHost) {
  IScriptApp01 *again = nullptr;
  ASSERT_EQ(app()->QueryHostInterface(IID_IScriptApp01, reinterpret_cast<void **>(&again)), S_OK);
  // The pointers are equal, yet the second request counted a reference of its own, which is
  // released below.
  EXPECT_EQ(again, script);
  again->Release();
  // The host itself hands the service out only through the application.
  IUnknown *asked = nullptr;
  EXPECT_EQ(script->QueryInterface(IID_IScriptApp01, reinterpret_cast<void **>(&asked)), E_NOINTERFACE);
}

TEST_F(AppScriptHost, ASyntaxErrorNamesItsLine) {
  // The third line is the broken one. The expected message ends with a colon, that line's text and
  // a line break.
  std::u16string text = u"var a = 1;\nvar b = 2;\nvar c = ;\nvar d = 4;\n";
  EXPECT_TRUE(FAILED(Run(text)));
  WCHAR buffer[512];
  ULONG size = 512;
  ASSERT_EQ(script->GetErrorText(buffer, &size), S_OK);
  // On return the size is the text's length without its terminator, so the string is built from
  // exactly that many characters.
  std::u16string message(buffer, size);
  const std::u16string tail = u": var c = ;\n";
  ASSERT_GE(message.size(), tail.size()) << qv::ToUtf8(message);
  EXPECT_EQ(message.substr(message.size() - tail.size()), tail) << qv::ToUtf8(message);
  EXPECT_GT(message.size(), tail.size());  // the engine's own description comes first
  // A short buffer takes what fits, closed.
  WCHAR small[8];
  size = 8;
  ASSERT_EQ(script->GetErrorText(small, &size), S_OK);
  // Room for 8 characters holds 7 and the terminator. The shortened text is still a success, and
  // the size tells what was copied.
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(std::u16string(small), message.substr(0, 7));
}

// A successful run clears the error of the one before. S_FALSE then means there is nothing to
// tell, and both the buffer and the size stay untouched.
TEST_F(AppScriptHost, NoErrorTextAfterASuccessfulRun) {
  EXPECT_TRUE(FAILED(Run(u"var x = ;")));
  EXPECT_EQ(Run(u"var y = 2;"), S_OK);
  WCHAR buffer[16] = u"untouched";
  ULONG size = 16;
  EXPECT_EQ(script->GetErrorText(buffer, &size), S_FALSE);
  EXPECT_EQ(std::u16string(buffer), u"untouched");
  EXPECT_EQ(size, 16u);
}

// The function defined by the first run can be called by the second, so the engine and its global
// names live as long as the host. Two calls add two files.
TEST_F(AppScriptHost, RunsKeepTheirCodeInOneEngine) {
  EXPECT_EQ(Run(u"function add(name) { DlgProjectSettings.AddFile(name, 1031, 1033); }"), S_OK);
  EXPECT_EQ(Run(u"add(\"b.xlf\"); add(\"c.xlf\");"), S_OK);
  EXPECT_EQ(app()->ImportFilesCount(), 2);
}

TEST_F(AppScriptHost, AHostKeptPastTheApplicationRefusesToRun) {
  client->Release();
  // Cleared so that TearDown does not release the application a second time.
  client = nullptr;
  EXPECT_EQ(Run(u"var z = 1;"), E_FAIL);
  // The missing application is noticed before the null text: the answer is E_FAIL here, but
  // E_INVALIDARG in the next test, where the application is alive.
  EXPECT_EQ(script->Run(nullptr, 0), E_FAIL);
}

TEST_F(AppScriptHost, ANullTextIsRefused) { EXPECT_EQ(script->Run(nullptr, 0), E_INVALIDARG); }
}  // namespace
