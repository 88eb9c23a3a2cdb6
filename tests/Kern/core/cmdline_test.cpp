// The command line's grammar, the file types in the registry, and what the application
// does with a command line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <win32/registry.h>
#include <win32/wstring.h>
#include "application.h"
#include "cmdline.h"
#include "cmdstate.h"
#include "coretexts.h"
#include "filetypes.h"
#include "objects/comreg.h"
#include "support/regtree.h"
#include "support/test_env.h"

namespace {
namespace fs = std::filesystem;

// One row of the grammar table: a command line and what CCmdLine must hold after parsing it. The
// name becomes part of the gtest test name, so it has to be unique and made of letters, digits and
// underscores.
struct GrammarCase {
  const char *name;
  const char16_t *text;
  // The result expected of Parse: true once a file or a switch is held. An empty quoted file
  // counts too, so "" gives true while blanks alone give false.
  bool found;
  const char16_t *file;  // null: none
  // Switches after the sort, as "name=value" (the value empty for none).
  std::vector<std::u16string> switches;
};

// White space ends a token outside quotes, and an equals sign hands its value to the switch before
// it. In "-x = word" a blank follows the equals sign, so x gets the empty value and word is left
// over as the file.
const GrammarCase kGrammar[] = {
    {"BlanksOnly", u" \t\r\n ", false, nullptr, {}},
    {"Empty", u"", false, nullptr, {}},
    {"PlainFile", u"a.qvproject", true, u"a.qvproject", {}},
    {"TheSecondPlainTokenIsTheFile", u"one two", true, u"two", {}},
    {"QuotedFileWithBlanks", u"\"my project.qvproject\"", true, u"my project.qvproject", {}},
    {"UnclosedQuoteRunsToTheEnd", u"\"open end", true, u"open end", {}},
    {"QuotesAndEqualsInsideAPlainFile", u"a\"b=c", true, u"a\"b=c", {}},
    {"SwitchAlone", u"-register", true, nullptr, {u"register="}},
    {"SwitchWithQuotedValue", u"-x=\"a b\"", true, nullptr, {u"x=a b"}},
    {"SwitchWithPlainValue", u"-x=value rest", true, u"rest", {u"x=value"}},
    {"ValueAfterWhiteSpace", u"-x =value", true, nullptr, {u"x=value"}},
    {"EqualsThenBlankGivesTheEmptyValue", u"-x = word", true, u"word", {u"x="}},
    {"ValueBeforeAnySwitchIsDropped", u"=lost -y", true, nullptr, {u"y="}},
    {"DashesInsideTheName", u"-new-instance", true, nullptr, {u"new-instance="}},
    {"SwitchesSortByCodeUnits", u"-b -B -a", true, nullptr, {u"B=", u"a=", u"b="}},
    {"SwitchThenQuotedFile", u"-register \"C:\\p\\x.qvproject\"", true, u"C:\\p\\x.qvproject", {u"register="}},
    {"UnclosedQuotedValue", u"-x=\"a b", true, nullptr, {u"x=a b"}},
    {"EmptyQuotedFile", u"\"\"", true, u"", {}},
};

class CommandLineGrammar : public ::testing::TestWithParam<GrammarCase> {};

TEST_P(CommandLineGrammar, Parses) {
  const GrammarCase &c = GetParam();
  CCmdLine line;
  EXPECT_EQ(line.Parse(c.text), c.found);
  // Null and empty differ here: a null file means GetFile must give null, while u"" means it must
  // give a string of length 0.
  if (c.file) {
    ASSERT_NE(line.GetFile(), nullptr);
    EXPECT_EQ(std::u16string(line.GetFile()), c.file);
  } else {
    EXPECT_EQ(line.GetFile(), nullptr);
  }
  // The loop below looks up only the switches the row names, so it is this count that catches an
  // extra one.
  EXPECT_EQ(line.SwitchCount(), c.switches.size());
  for (const std::u16string &entry : c.switches) {
    // Each entry needs its equals sign: "x=a b" splits into x and "a b", "register=" into register
    // and nothing. Without one, find gives npos, npos + 1 wraps to 0, and name and value would
    // both be the whole entry.
    size_t eq = entry.find(u'=');
    std::u16string name = entry.substr(0, eq), value = entry.substr(eq + 1);
    const WCHAR *got = line.GetSwitch(name.c_str());
    // Stops the test before a null pointer is made into a string.
    ASSERT_NE(got, nullptr) << qv::ToUtf8(name);
    EXPECT_EQ(std::u16string(got), value) << qv::ToUtf8(name);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, CommandLineGrammar, ::testing::ValuesIn(kGrammar),
                         [](const ::testing::TestParamInfo<GrammarCase> &info) { return std::string(info.param.name); });

// One object takes several lines in turn, so this covers what a single parse in the table cannot:
// values held from one call to the next, and their end at Clear.
TEST(CommandLine, ALaterParseAddsAndClearEmpties) {
  CCmdLine line;
  EXPECT_TRUE(line.Parse(u"-a=1 first"));
  EXPECT_TRUE(line.Parse(u"  "));  // nothing new, but the earlier ones are held
  EXPECT_TRUE(line.Parse(u"-c -a=2"));
  EXPECT_EQ(std::u16string(line.GetFile()), u"first");
  EXPECT_EQ(std::u16string(line.GetSwitch(u"a")), u"2");  // given twice: the last value counts
  EXPECT_EQ(std::u16string(line.GetSwitch(u"c")), u"");
  EXPECT_EQ(line.GetSwitch(u"A"), nullptr);  // exact names only
  EXPECT_EQ(line.GetSwitch(u"b"), nullptr);
  line.Clear();
  EXPECT_EQ(line.GetFile(), nullptr);
  EXPECT_EQ(line.GetSwitch(u"a"), nullptr);
  EXPECT_FALSE(line.Parse(u""));
  EXPECT_TRUE(line.Parse(u"-d"));  // after Clear a switch still gets the empty value
  ASSERT_NE(line.GetSwitch(u"d"), nullptr);
  EXPECT_EQ(std::u16string(line.GetSwitch(u"d")), u"");
}

// ---- file types ----

std::u16string KeyPath(const char16_t *name) {
  std::u16string path = name;
  // Adds 1024 zero code units as writable room behind the name. The text still ends at the first
  // zero, while size() reports the whole buffer: 1032 for ".langdef".
  path.resize(path.size() + 1024);
  return path;
}

// The result is dropped on purpose, since the fixture also calls this for keys that do not exist.
void DeleteKey(const char16_t *name) {
  std::u16string path = KeyPath(name);
  RegDeleteKeyRecursive(HKEY_CLASSES_ROOT, path.data(), static_cast<int>(path.size()));
}

// Opens the key or creates it, then writes its default value. A failed ASSERT leaves only this
// helper; the calling test goes on.
void SetDefault(const char16_t *name, const char16_t *value) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyW(HKEY_CLASSES_ROOT, name, &key), 0);
  // The null name selects the default value. The size is in bytes and includes the terminator:
  // "Other.Program" has 13 characters, so (13 + 1) * 2 = 28.
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(value),
                 static_cast<DWORD>((std::char_traits<char16_t>::length(value) + 1) * 2));
  RegCloseKey(key);
}

// The extensions, then the type names they refer to. A key that registration writes but this list
// lacks would stay behind for later tests, and the check after removal would miss it.
const char16_t *const kKeys[] = {u".qvproject",   u".langdef",        u".qvconfig",      u".qvpackage",
                                 u"Quorvix.Project", u"Quorvix.Language", u"Quorvix.Config", u"Quorvix.Package"};

// The tests share one registry tree, so the keys are deleted before each test as well as after it.
// A test therefore starts unregistered even if an earlier run broke off.
class FileTypes : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char16_t *key : kKeys) DeleteKey(key);
  }
  void TearDown() override {
    for (const char16_t *key : kKeys) DeleteKey(key);
  }
};

TEST_F(FileTypes, RegisterWritesEveryRowAndRemoveTakesThemAway) {
  EXPECT_FALSE(FileTypesRegistered());
  RegisterFileTypes(TRUE);
  EXPECT_TRUE(FileTypesRegistered());
  // In ReadTree's lines the subkey path stands before the bar and name=value behind it. The
  // default value has no name, hence "|=Quorvix.Package".
  EXPECT_EQ(qvtest::ReadTree(HKEY_CLASSES_ROOT, u".qvpackage"), (std::vector<std::string>{"", "|=Quorvix.Package"}));
  std::vector<std::string> project = qvtest::ReadTree(HKEY_CLASSES_ROOT, u"Quorvix.Project");
  auto has = [&](const std::string &line) { return std::find(project.begin(), project.end(), line) != project.end(); };
  EXPECT_TRUE(has("|=Quorvix Project File"));
  EXPECT_TRUE(has("|NeverShowExt="));
  // The program that runs (the test program here) opens the file.
  WCHAR program[548];
  DWORD n = GetModuleFileNameW(nullptr, program, 548);
  ASSERT_GT(n, 0u);
  // Both the program and %1 are quoted, so a path with blanks stays one argument; the grammar
  // above then reads the file as one quoted token.
  EXPECT_TRUE(has("shell\\open\\command|=\"" + qv::ToUtf8(std::u16string(program, n)) + "\" \"%1\""));
  std::vector<std::string> language = qvtest::ReadTree(HKEY_CLASSES_ROOT, u"Quorvix.Language");
  // rfind with position 0 can match only at the start, so this counts the lines that begin with
  // "shell".
  EXPECT_EQ(std::count_if(language.begin(), language.end(),
                          [](const std::string &line) { return line.rfind("shell", 0) == 0; }),
            0);  // no open command for language definitions
  EXPECT_EQ(qvtest::ReadTree(HKEY_CLASSES_ROOT, u".langdef"),
            (std::vector<std::string>{"", "|=Quorvix.Language", "|Content Type=text/xml"}));

  RegisterFileTypes(FALSE);
  EXPECT_FALSE(FileTypesRegistered());
  for (const char16_t *key : kKeys) EXPECT_FALSE(qvtest::KeyExists(HKEY_CLASSES_ROOT, key)) << qv::ToUtf8(key);
}

// The extension and the type name both exist beforehand with foreign values. Whole trees are
// compared, so an added subkey or value would show as well as a changed one.
TEST_F(FileTypes, AnExistingExtensionIsLeftAsItWas) {
  SetDefault(u".qvproject", u"Other.Program");
  SetDefault(u"Quorvix.Project", u"kept description");
  std::vector<std::string> extension = qvtest::ReadTree(HKEY_CLASSES_ROOT, u".qvproject");
  std::vector<std::string> progId = qvtest::ReadTree(HKEY_CLASSES_ROOT, u"Quorvix.Project");
  RegisterFileTypes(TRUE);
  EXPECT_EQ(qvtest::ReadTree(HKEY_CLASSES_ROOT, u".qvproject"), extension);
  EXPECT_EQ(qvtest::ReadTree(HKEY_CLASSES_ROOT, u"Quorvix.Project"), progId);  // no open command added
  EXPECT_TRUE(qvtest::KeyExists(HKEY_CLASSES_ROOT, u"Quorvix.Language"));  // the other rows are written
  EXPECT_TRUE(qvtest::KeyExists(HKEY_CLASSES_ROOT, u"Quorvix.Package"));

  // Removal keeps the other program's extension and takes our type names.
  RegisterFileTypes(FALSE);
  EXPECT_EQ(qvtest::ReadTree(HKEY_CLASSES_ROOT, u".qvproject"), extension);
  EXPECT_FALSE(qvtest::KeyExists(HKEY_CLASSES_ROOT, u"Quorvix.Project"));
  // This extension was written by the registration above, so unlike .qvproject it goes again.
  EXPECT_FALSE(qvtest::KeyExists(HKEY_CLASSES_ROOT, u".langdef"));
}

TEST(ProjectFiles, OnlyAnExistingFileWithTheExtensionIsAProject) {
  fs::path base = fs::path(qvtest::Home()) / "projectfiles";
  fs::create_directories(base / "folder.qvproject");
  fs::create_directories(base / "dir.qvproject.d");
  // The mixed case is deliberate: the extension must match whatever its case. The temporary stream
  // closes at the end of the statement, so the file is complete before it is tested.
  std::ofstream(base / "a.QVProject") << "x";
  std::ofstream(base / "dir.qvproject.d" / "plain") << "x";
  std::ofstream(base / "b.qvprojectx") << "x";
  auto is = [&](const fs::path &p) { return IsProjectFile(qv::FromUtf8(p.string()).c_str()); };
  EXPECT_TRUE(is(base / "a.QVProject"));
  EXPECT_FALSE(is(base / "folder.qvproject"));        // a folder
  EXPECT_FALSE(is(base / "dir.qvproject.d" / "plain"));  // the extension only in a folder name
  EXPECT_FALSE(is(base / "b.qvprojectx"));
  EXPECT_FALSE(is(base / "missing.qvproject"));
  EXPECT_FALSE(IsProjectFile(nullptr));
}

// ---- the application with a command line ----

class AppCommandLine : public FileTypes {
 protected:
  // The keys are cleared first, so the application is created with no file types registered.
  void SetUp() override {
    FileTypes::SetUp();
    ASSERT_EQ(CreateApplication(nullptr, IID_IFrameClient, reinterpret_cast<void **>(&client)), S_OK);
  }
  // Reverse order of SetUp: the application is released before the keys are deleted.
  void TearDown() override {
    client->Release();
    FileTypes::TearDown();
  }
  IFrameClient *client = nullptr;
};

// S_FALSE from ProcessCommandLine tells the caller to end, S_OK to go on. A null or empty line
// goes on; a line of blanks has text but parses to nothing, so it ends.
TEST_F(AppCommandLine, RegisterWithAFileRegistersAndEndsWithoutOpening) {
  EXPECT_EQ(client->ProcessCommandLine(nullptr), S_OK);
  EXPECT_EQ(client->ProcessCommandLine(u""), S_OK);
  EXPECT_EQ(client->ProcessCommandLine(u"  \t "), S_FALSE);  // neither a file nor a switch
  // The file is still parsed and can be read back below, but the switch decides the result.
  EXPECT_EQ(client->ProcessCommandLine(u"one.qvproject -register"), S_FALSE);
  EXPECT_TRUE(FileTypesRegistered());
  auto *app = static_cast<iApplication *>(client);
  EXPECT_EQ(std::u16string(app->CommandLine().GetFile()), u"one.qvproject");
  EXPECT_TRUE(app->ProjectName().empty());  // nothing was opened
}

TEST_F(AppCommandLine, UnregisterRemovesTheTypes) {
  RegisterFileTypes(TRUE);
  EXPECT_EQ(client->ProcessCommandLine(u"-unregister"), S_FALSE);
  EXPECT_FALSE(FileTypesRegistered());
  // S_OK here also shows that -unregister from the call before does not act again, although
  // CCmdLine::Parse by itself keeps earlier switches.
  EXPECT_EQ(client->ProcessCommandLine(u"-other=1"), S_OK);
}
TEST_F(AppCommandLine, TheMenuCommandTurnsRegistrationOnAndOff) {
  // Asks with a new state object each time, so no flag is left from the query before. The text
  // must be the same whether the command is checked or not.
  auto checked = [&] {
    iCmdStateHere *state = new iCmdStateHere;
    client->GetCommandState(nullptr, 104, state);
    EXPECT_TRUE(state->Has(iCmdStateHere::kEnabled));
    EXPECT_EQ(state->Text(), std::u16string(CoreTexts().GetString(1531)));
    // Read before Release, which may destroy the state object.
    bool on = state->Has(iCmdStateHere::kChecked);
    state->Release();
    return on;
  };
  EXPECT_FALSE(checked());
  // The same command works both ways: it registers when the types are missing and, at the second
  // call below, removes them.
  EXPECT_EQ(client->OnCommand(nullptr, 104), S_OK);
  EXPECT_TRUE(FileTypesRegistered());
  EXPECT_TRUE(checked());
  EXPECT_EQ(client->OnCommand(nullptr, 104), S_OK);
  EXPECT_FALSE(FileTypesRegistered());
  EXPECT_FALSE(checked());
}
}  // namespace
