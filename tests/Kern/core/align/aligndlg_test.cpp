// The alignment dialog: control states, language codes and charsets, the aligner's argument
// vector, and its launch with a stand-in aligner that records what it was given.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>
#include <win32/qvtest.h>
#include <win32/win32.h>
#include <win32/wstring.h>
#include "align/aligndlg.h"
#include "coretexts.h"
#include "lang/multilang.h"
#include "project/fakefilters.h"
#include "support/fakeprofile.h"
#include "support/test_env.h"
#include "alignsandbox.h"

namespace {
namespace fs = std::filesystem;

using aligntest::BindCoreTexts;
using aligntest::Touch;
using aligntest::U16;
// Narrows to UTF-8, both for std::filesystem calls and for readable failure messages, since the
// dialog hands out its paths as UTF-16.
std::string U8(const std::u16string &text) { return qv::ToUtf8(text); }

// ---- the modal loop driven step by step ----

// A step runs whenever the dialog's loop has nothing to do; it answers true when done, false
// to be asked again after the next message (the aligner's timer comes every second).
using Step = std::function<bool(CDlgAlignment &)>;
// StepThenGet is installed as a plain function without a context argument, so the script and the
// dialog it drives are kept in these two globals. Run fills them, and steps are taken from the
// front.
std::deque<Step> g_steps;
CDlgAlignment *g_dialog = nullptr;

// Stands in for the modal loop's message fetch. With the queue empty it runs the front step; a
// finished step usually has posted a message, so the next peek finds it and the following step
// waits until the dialog has handled it. PM_NOREMOVE leaves that message for GetMessageW. Steps
// are held back until the dialog has a window.
BOOL StepThenGet(MSG *msg, HWND window, UINT first, UINT last) {
  while (!g_steps.empty() && g_dialog && g_dialog->GetHwnd() && !PeekMessageW(msg, nullptr, 0, 0, PM_NOREMOVE)) {
    // A step that answers false stays at the front, and the loop goes on to wait in GetMessageW
    // instead of spinning. The same step is asked again once that message has been dispatched.
    if (!g_steps.front()(*g_dialog)) break;
    g_steps.pop_front();
  }
  return GetMessageW(msg, window, first, last);
}

// Posted, not sent: the step returns first and the command is then handled from the dialog's own
// loop. Sending IDOK or IDCANCEL would run the handler while the step is still on the stack.
void Press(CDlgAlignment &dialog, int id) { PostMessageW(dialog.GetHwnd(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

// Gives an empty string when there is no text, which the waiting steps read as "no failure shown
// yet". Text beyond 511 characters is cut.
std::u16string ErrorText(CDlgAlignment &dialog) {
  WCHAR text[512] = {};
  GetDlgItemTextW(dialog.GetHwnd(), CDlgAlignment::kErrorText, text, 512);
  return text;
}

// Shared ground of the dialog tests: a sandbox with files and a profile, a fake host, and the
// step-driven message source. The parameterized suites below derive from it too.
class AlignmentDialog : public ::testing::Test {
 protected:
  // The message source has to be in place before DoModal starts its loop, otherwise no step would
  // run and the dialog would wait for input that never comes.
  void SetUp() override {
    host.profile = profile;
    bDlg::SetModalMessageSource(&StepThenGet);
  }
  // Steps left over capture locals of the finished test by reference, so they are dropped here
  // before another dialog could run them.
  void TearDown() override {
    bDlg::SetModalMessageSource(nullptr);
    g_steps.clear();
    g_dialog = nullptr;
    host.profile = nullptr;
  }
  // The dialog as the documents page makes it: the host as owner, the profile and languages set.
  int Run(CDlgAlignment &dialog, std::vector<Step> steps) {
    // The profile is set before the window exists, so entries a test has put into it beforehand
    // apply to this run.
    dialog.SetProfile(profile);
    g_dialog = &dialog;
    // Replaces the whole script, so steps an earlier run did not reach cannot leak into this one.
    g_steps.assign(steps.begin(), steps.end());
    int result = dialog.DoModal(nullptr);
    // The dialog is usually a local of the test; the global must not outlive the call.
    g_dialog = nullptr;
    return result;
  }
  // Creates both files under docs and keeps their full paths in source and target. Tests that need
  // existing files call this first, because OK stays disabled when either file is missing.
  std::u16string Pair(const std::string &sourceName, const std::string &targetName) {
    Touch(root / "docs" / sourceName, "english text");
    Touch(root / "docs" / targetName, "deutscher Text");
    source = U16(root / "docs" / sourceName);
    target = U16(root / "docs" / targetName);
    return source;
  }

  // The order matters: profile, root and record below are initialized from the sandbox, and
  // members are initialized in the order of their declaration.
  aligntest::Sandbox sandbox{"align"};
  qvtest::FakeHost host;
  qvtest::FakeProfile *profile = sandbox.profile;
  const fs::path &root = sandbox.root;
  const fs::path &record = sandbox.record;
  std::u16string source, target;
};

// ---- control states ----

struct StateCase {
  // One row: the data given to the dialog, then the state its controls must show. The name becomes
  // the test's name, so it has to be unique and made of letters and digits.
  const char *name;
  DWORD userMode;
  // A bit set. Bit 8 is the pause option: 15 comes back as 7 when hiding the window clears it,
  // while 9 stays 9.
  DWORD flags;
  bool sourceExists;
  bool targetExists;
  bool okEnabled;
  // One value for all four boxes, since they are shown or hidden together.
  bool boxesShown;
  // Enabled is separate from visible: with user mode 100 and flags 0 the pause box is hidden yet
  // enabled.
  bool pauseEnabled;
  DWORD flagsAfter;  // as read back from the controls
};

// WithParamInterface adds just the parameter. TestWithParam is itself a Test and would give the
// class a second Test base.
class AlignmentStates : public AlignmentDialog, public ::testing::WithParamInterface<StateCase> {};

TEST_P(AlignmentStates, FollowTheData) {
  const StateCase &c = GetParam();
  Pair("s.txt", "t.txt");
  CDlgAlignment dialog(static_cast<IHostDepends *>(&host));
  *dialog.UserMode() = c.userMode;
  dialog.SetFlags(c.flags);
  // A "missing" path lies in the same sandbox but is never created, so the file's existence is the
  // one thing that differs from the normal case.
  dialog.SetFiles(c.sourceExists ? source : U16(root / "missing-s.txt"),
                  c.targetExists ? target : U16(root / "missing-t.txt"));
  bool ok = false, shown[4] = {}, pauseEnabled = false;
  int result = Run(dialog, {[&](CDlgAlignment &d) {
                              HWND w = d.GetHwnd();
                              ok = IsWindowEnabled(GetDlgItem(w, IDOK)) != FALSE;
                              const UINT boxes[4] = {CDlgAlignment::kCreateBatchBox, CDlgAlignment::kHideBox,
                                                     CDlgAlignment::kDeleteBatchBox, CDlgAlignment::kPauseBox};
                              // IsWindowVisible is true only if the parent is visible as well, so
                              // the rows with shown boxes also depend on the dialog being on
                              // screen when the step runs.
                              for (int i = 0; i < 4; ++i) shown[i] = IsWindowVisible(GetDlgItem(w, boxes[i])) != FALSE;
                              pauseEnabled = IsWindowEnabled(GetDlgItem(w, CDlgAlignment::kPauseBox)) != FALSE;
                              // Called while the controls still exist; Flags() is checked after
                              // DoModal has returned and the window is gone.
                              d.UpdateControls(0);
                              Press(d, IDCANCEL);
                              return true;
                            }});
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(ok, c.okEnabled);
  for (bool s : shown) EXPECT_EQ(s, c.boxesShown);
  EXPECT_EQ(pauseEnabled, c.pauseEnabled);
  EXPECT_EQ(dialog.Flags(), c.flagsAfter);
  EXPECT_FALSE(fs::exists(record)) << "nothing ran";
}

// Rows 1 to 3 vary the files, the others the user mode and flags. Example:
// "UserMode1HidesTheBoxes" starts with 15, hide is among the bits, so pause is dropped and 7 is
// read back, although the boxes cannot be seen.
const StateCase kStateCases[] = {
    {"BothFilesOkEnabled", 1, 6, true, true, true, false, false, 6},
    {"SourceMissingOkDisabled", 1, 6, false, true, false, false, false, 6},
    {"TargetMissingOkDisabled", 1, 6, true, false, false, false, false, 6},
    {"UserMode1HidesTheBoxes", 1, 15, true, true, true, false, false, 7},
    {"UserMode2ShowsTheBoxes", 2, 1, true, true, true, true, true, 1},
    {"PauseKeptWithoutHide", 2, 9, true, true, true, true, true, 9},
    {"HideClearsAndDisablesPause", 2, 15, true, true, true, true, false, 7},
    {"UserMode100HidesTheBoxes", 100, 0, true, true, true, false, true, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, AlignmentStates, ::testing::ValuesIn(kStateCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(AlignmentDialog, ClickOnHideClearsPauseAtOnce) {
  Pair("s.txt", "t.txt");
  CDlgAlignment dialog(static_cast<IHostDepends *>(&host));
  *dialog.UserMode() = 2;
  dialog.SetFlags(CDlgAlignment::kPause);
  // Each start value is the opposite of what is expected, so a step that never ran fails the test
  // instead of passing unnoticed.
  bool pauseBefore = false, pauseAfter = true, checkedAfter = true;
  Run(dialog, {[&](CDlgAlignment &d) {
                 pauseBefore = IsWindowEnabled(GetDlgItem(d.GetHwnd(), CDlgAlignment::kPauseBox)) != FALSE;
                 // BM_CLICK behaves like a user's click and notifies the dialog, whereas
                 // BM_SETCHECK would change the mark without telling it. Hide starts unchecked, so
                 // one click turns it on.
                 SendDlgItemMessageW(d.GetHwnd(), CDlgAlignment::kHideBox, BM_CLICK, 0, 0);
                 return true;
               },
               [&](CDlgAlignment &d) {
                 pauseAfter = IsWindowEnabled(GetDlgItem(d.GetHwnd(), CDlgAlignment::kPauseBox)) != FALSE;
                 checkedAfter = SendDlgItemMessageW(d.GetHwnd(), CDlgAlignment::kPauseBox, BM_GETCHECK, 0, 0) != 0;
                 Press(d, IDCANCEL);
                 return true;
               }});
  EXPECT_TRUE(pauseBefore);
  EXPECT_FALSE(pauseAfter);
  EXPECT_FALSE(checkedAfter);
  // Exactly the hide bit: the pause bit set at the start is gone, even though the dialog was
  // cancelled and the test made no UpdateControls call of its own.
  EXPECT_EQ(dialog.Flags(), static_cast<DWORD>(CDlgAlignment::kHideWindow));
}

TEST_F(AlignmentDialog, OkIsDisabledWhileTheAlignerRuns) {
  Pair("s.txt", "t.txt");
  fs::path gate = root / "gate";
  // Set before the launch, because a child process gets its environment when it starts. The gate
  // file is touched only after the button has been read, so the aligner is still running at that
  // moment.
  setenv("QV_STANDIN_WAIT", gate.string().c_str(), 1);
  CDlgAlignment dialog(static_cast<IHostDepends *>(&host));
  dialog.SetFiles(source, target);
  bool okBefore = false, okWhileRunning = true;
  int result = Run(dialog, {[&](CDlgAlignment &d) {
                              okBefore = IsWindowEnabled(GetDlgItem(d.GetHwnd(), IDOK)) != FALSE;
                              Press(d, IDOK);
                              return true;
                            },
                            [&](CDlgAlignment &d) {
                              // The posted OK may not have led to a running aligner yet; false
                              // asks again after the next message.
                              if (!d.IsRunning()) return false;
                              okWhileRunning = IsWindowEnabled(GetDlgItem(d.GetHwnd(), IDOK)) != FALSE;
                              // A second OK while it runs starts nothing.
                              SendMessageW(d.GetHwnd(), WM_COMMAND, IDOK, 0);
                              // No button is pressed after this. Once the aligner ends with its
                              // output in place, the dialog closes by itself with IDOK.
                              Touch(gate);
                              return true;
                            }});
  EXPECT_TRUE(okBefore);
  EXPECT_FALSE(okWhileRunning);
  EXPECT_EQ(result, IDOK);
  EXPECT_TRUE(fs::exists(U8(dialog.OutputPath())));
}

// ---- language codes and charsets ----

// Interface texts whose module names code pages.
class NamingTexts : public bMultiLangModule {
 public:
  // Fills the base class's function pointer, which is why Name is static. A plain bMultiLangModule
  // serves as the counterpart that names no code page.
  NamingTexts() { qvCodePageInfo = &Name; }
  // Returns the length without the terminator, and 0 for a code page it does not know.
  // "windows-1252" takes 12 characters plus the terminator, so the demanded room of 16 is enough;
  // the loop runs to i == size to write that terminator.
  static int Name(DWORD codePage, DWORD kind, WCHAR *buffer, int capacity) {
    if (kind != 1 || capacity < 16) return 0;
    std::u16string name = codePage == 1252 ? u"windows-1252" : codePage == 1251 ? u"windows-1251" : u"";
    for (size_t i = 0; i <= name.size(); ++i) buffer[i] = i < name.size() ? name[i] : 0;
    return static_cast<int>(name.size());
  }
};

struct CodeCase {
  const char *name;
  LCID lcid;
  const char16_t *code;
};

class AlignerLanguageCodes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(AlignerLanguageCodes, TwoLettersEachSide) {
  EXPECT_EQ(AlignerLanguageCode(GetParam().lcid, CoreTexts()), GetParam().code);
}

// The low ten bits of an LCID are the language and the bits above them the region: 0x0409 and
// 0x0809 share language 9 and differ in region 1 and 2, giving EN-US and EN-GB. Identifiers
// without a usable locale give an empty code, not an error.
const CodeCase kCodeCases[] = {
    {"EnglishUs", 0x0409, u"EN-US"}, {"EnglishUk", 0x0809, u"EN-GB"}, {"German", 0x0407, u"DE-DE"},
    {"SwissGerman", 0x0807, u"DE-CH"}, {"French", 0x040C, u"FR-FR"},  {"NoSuchLocale", 0x7C1F, u""},
    {"NoneChosen", 0, u""},           {"Automatic", 0xFFFFFFFF, u""},
};

INSTANTIATE_TEST_SUITE_P(Cases, AlignerLanguageCodes, ::testing::ValuesIn(kCodeCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct CharsetCase {
  const char *name;
  const char16_t *path;
  LCID lcid;
  // Chooses between NamingTexts and the plain module, and so between a charset name and a bare
  // number.
  bool namingModule;
  const char16_t *charset;
};

class AlignerCharsets : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(AlignerCharsets, WordIsUtf8OthersTheAnsiCodePage) {
  const CharsetCase &c = GetParam();
  NamingTexts naming;
  bMultiLangModule plain;
  EXPECT_EQ(AlignerCharset(c.path, c.lcid, c.namingModule ? static_cast<bMultiLangModule &>(naming) : plain),
            c.charset);
}

// Word extensions win over the language and ignore case. Otherwise the language's ANSI code page
// counts: 0x0419 gives 1251, shown as "windows-1251" if the module names it. For 0x0411 the page
// is 932, Name returns 0, and the number itself is used. A dot in a folder name, with either kind
// of slash, must not be taken for the file's extension.
const CharsetCase kCharsetCases[] = {
    {"DocIsUtf8", u"/d/a.doc", 0x0409, false, u"UTF-8"},
    {"DocxAnyCaseIsUtf8", u"C:\\d\\a.DocX", 0x0419, true, u"UTF-8"},
    {"TxtNumberWithoutNames", u"/d/a.txt", 0x0409, false, u"1252"},
    {"TxtNamedByTheTextModule", u"/d/a.txt", 0x0409, true, u"windows-1252"},
    {"RussianTxtNamed", u"/d/a.TXT", 0x0419, true, u"windows-1251"},
    {"RtfTakesTheCodePage", u"/d/a.rtf", 0x0419, false, u"1251"},
    {"FolderExtensionIsNotTheFiles", u"/d/x.docx/file", 0x0409, false, u"1252"},
    {"BackslashFolderExtensionIsNotTheFiles", u"C:\\x.doc\\file", 0x0409, false, u"1252"},
    {"UnnamedCodePageGivesItsNumber", u"/d/a.txt", 0x0411, true, u"932"},
};

INSTANTIATE_TEST_SUITE_P(Cases, AlignerCharsets, ::testing::ValuesIn(kCharsetCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- settings and arguments ----

TEST(AlignerSettingsRead, ProfileEntriesReplaceTheDefaults) {
  AlignerSettings defaults;
  // Reading without a profile is allowed and leaves the built-in values.
  defaults.Read(nullptr);
  EXPECT_EQ(defaults.program, u"java");
  EXPECT_FALSE(defaults.classPath.empty());
  EXPECT_FALSE(defaults.mainClass.empty());
  // Reference counted, hence the Release at the end and no delete.
  auto *profile = new qvtest::FakeProfile();
  profile->strings[{u"Alignment", u"Program"}] = u"/opt/jre/bin/java";
  profile->strings[{u"Alignment", u"MainClass"}] = u"my.Main";
  profile->strings[{u"Alignment", u"ClassPath"}] = u"";
  AlignerSettings read;
  read.Read(profile);
  EXPECT_EQ(read.program, u"/opt/jre/bin/java");
  EXPECT_EQ(read.mainClass, u"my.Main");
  EXPECT_EQ(read.classPath, defaults.classPath) << "an empty entry keeps the default";
  profile->Release();
}

// Needs no window, no host and no existing files: the arguments are put together from the paths
// and languages alone. Quotes and blanks stay as they are, because each argument is an element of
// its own and not part of a command line.
TEST_F(AlignmentDialog, ArgumentsInTheAlignersOrder) {
  BindCoreTexts();
  CDlgAlignment dialog(nullptr);
  dialog.SetFiles(u"/w/a b \"c\".docx", u"C:\\w\\t.txt");
  dialog.SetLanguages(0x0409, 0x0407);
  const AlignerSettings &s = dialog.Settings();
  std::vector<std::u16string> expected = {u"-cp",          s.classPath,
                                          u"-Djava.library.path=lib", u"-Xmx500M",
                                          s.mainClass,     u"-sourcefile",
                                          u"/w/a b \"c\".docx", u"-targetfile",
                                          u"C:\\w\\t.txt", u"-outputfile",
                                          u"/w/a b \"c\".docx.TMX", u"-sourcelang",
                                          u"EN-US",        u"-targetlang",
                                          u"DE-DE",        u"-sourcecharset",
                                          u"UTF-8",        u"-targetcharset",
                                          dialog.TargetCharset()};
  EXPECT_EQ(dialog.BuildArguments(), expected);
  // The expected list takes this value from the dialog itself, so it is pinned here separately.
  // The .docx source has UTF-8, the German .txt target the code page 1252.
  EXPECT_EQ(dialog.TargetCharset(), u"1252");
}

// ---- the launch ----

TEST_F(AlignmentDialog, TheAlignerGetsEveryArgumentUnchangedInItsFolder) {
  // These names hold blanks, quotes and characters a command shell would expand or split at. They
  // arrive unchanged only if no shell or batch file is involved.
  Pair("a b \"c\" & $(x) %PATH%.txt", "t 'q' ; `y`.docx");
  char before[4096] = {};
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  CDlgAlignment dialog(static_cast<IHostDepends *>(&host));
  dialog.SetFiles(source, target);
  dialog.SetLanguages(0x0409, 0x0407);
  std::vector<std::u16string> arguments;
  int result = Run(dialog, {[&](CDlgAlignment &d) {
                     // Taken in the running dialog right before OK, with the profile already set,
                     // so it is the same list the launch builds.
                     arguments = d.BuildArguments();
                     Press(d, IDOK);
                     return true;
                   }});
  EXPECT_EQ(result, IDOK);
  auto parts = sandbox.Record();
  // The record holds the working folder first and then one part per argument. This is an ASSERT
  // because the loop below indexes by the length of arguments.
  ASSERT_EQ(parts.size(), arguments.size() + 1);
  EXPECT_EQ(fs::path(parts[0]), root / "external" / "Alignment") << "runs in the aligner folder";
  for (size_t i = 0; i < arguments.size(); ++i) EXPECT_EQ(parts[i + 1], U8(arguments[i])) << i;
  // Part 7 is argument 6, shifted by the folder in part 0: the value after "-sourcefile".
  EXPECT_EQ(parts[7], U8(source));
  EXPECT_EQ(dialog.OutputPath(), source + u".TMX");
  EXPECT_TRUE(fs::exists(U8(dialog.OutputPath())));
  char after[4096] = {};
  ASSERT_NE(getcwd(after, sizeof after), nullptr);
  // The current folder belongs to the whole process, so the aligner's folder must be set for the
  // child alone.
  EXPECT_EQ(std::string(after), std::string(before)) << "the process's own folder is unchanged";
  EXPECT_TRUE(fs::is_empty(root / "external" / "Alignment")) << "no batch file";
}

struct FailureCase {
  const char *name;
  const char *exitCode;  // QV_STANDIN_EXIT, null for none
  bool noOutput;
  bool staleOutput;      // an output file older than the start is there before
  // A part of the expected message, not all of it.
  const char16_t *message;
};

class AlignerFailures : public AlignmentDialog, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(AlignerFailures, ShowInText111AndKeepTheDialogOpen) {
  const FailureCase &c = GetParam();
  Pair("s.txt", "t.txt");
  if (c.exitCode) setenv("QV_STANDIN_EXIT", c.exitCode, 1);
  if (c.noOutput) setenv("QV_STANDIN_NO_OUTPUT", "1", 1);
  fs::path output = root / "docs" / "s.txt.TMX";
  if (c.staleOutput) {
    Touch(output, "old");
    // Two hours back makes the file clearly older than the start, so its mere presence must not
    // pass for a result.
    fs::last_write_time(output, fs::file_time_type::clock::now() - std::chrono::hours(2));
  }
  // Read back rather than computed, since a file system may round the time it stores.
  auto staleTime = c.staleOutput ? fs::last_write_time(output) : fs::file_time_type{};
  CDlgAlignment dialog(static_cast<IHostDepends *>(&host));
  dialog.SetFiles(source, target);
  std::u16string shown;
  bool okAfter = false;
  int result = Run(dialog, {[&](CDlgAlignment &d) {
                              Press(d, IDOK);
                              return true;
                            },
                            [&](CDlgAlignment &d) {
                              if (d.IsRunning() || !fs::exists(record)) return false;
                              shown = ErrorText(d);
                              // The process can be gone before the dialog has noticed it, so the
                              // step waits until the text appears.
                              if (shown.empty()) return false;
                              okAfter = IsWindowEnabled(GetDlgItem(d.GetHwnd(), IDOK)) != FALSE;
                              Press(d, IDCANCEL);
                              return true;
                            }});
  EXPECT_EQ(result, IDCANCEL) << "the dialog stayed open until cancelled";
  EXPECT_NE(shown.find(c.message), std::u16string::npos) << U8(shown);
  EXPECT_TRUE(okAfter) << "another try is possible";
  // A failed run must leave an older output alone, and must not leave a new one behind.
  if (c.staleOutput) {
    EXPECT_EQ(fs::last_write_time(output), staleTime);
  } else {
    EXPECT_FALSE(fs::exists(output));
  }
}

// The last row has both faults, a bad exit code and an old output: the exit code is the one
// reported.
const FailureCase kFailureCases[] = {
    {"ExitCode1WritesNothing", "1", false, false, u"exit code 1"},
    {"ExitCode0WithoutOutput", nullptr, true, false, u"no new output file"},
    {"StaleOutputOlderThanTheStart", nullptr, true, true, u"no new output file"},
    {"ExitCode1WithStaleOutput", "1", false, true, u"exit code 1"},
};

INSTANTIATE_TEST_SUITE_P(Cases, AlignerFailures, ::testing::ValuesIn(kFailureCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(AlignmentDialog, AProgramThatCannotStartIsShownAndNothingRuns) {
  Pair("s.txt", "t.txt");
  // Set before Run, which passes the profile to the dialog. The path points into the sandbox,
  // where nothing of that name is created.
  profile->strings[{u"Alignment", u"Program"}] = U16(root / "no-such-java");
  CDlgAlignment dialog(static_cast<IHostDepends *>(&host));
  dialog.SetFiles(source, target);
  std::u16string shown;
  int result = Run(dialog, {[&](CDlgAlignment &d) {
                              Press(d, IDOK);
                              return true;
                            },
                            [&](CDlgAlignment &d) {
                              // Waits for the text alone: without a start there is no record file
                              // to look for, unlike in AlignerFailures.
                              shown = ErrorText(d);
                              if (shown.empty()) return false;
                              Press(d, IDCANCEL);
                              return true;
                            }});
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_NE(shown.find(u"cannot be started"), std::u16string::npos) << U8(shown);
  EXPECT_FALSE(dialog.IsRunning());
}

// ---- choosing a file ----

TEST_F(AlignmentDialog, OpenTakesTheFileAndGuessesItsLanguage) {
  Pair("s.txt", "t.txt");
  Touch(root / "docs" / "english.txt", "this is en text");
  // Queued before the button is pressed, because the file dialog takes its answer as soon as it
  // opens.
  qvtest::ui::QueueFileDialogAnswer(qv::FromUtf8((root / "docs" / "english.txt").string()));
  CDlgAlignment dialog(static_cast<IHostDepends *>(&host));
  // Both sides start as German, so a source of 0x0409 afterwards can only come from the guess, and
  // an unchanged target shows that just one side was touched.
  dialog.SetLanguages(0x0407, 0x0407);
  std::u16string edit;
  LPARAM selected = 0;
  int result = Run(dialog, {[&](CDlgAlignment &d) {
                              Press(d, CDlgAlignment::kSourceOpen);
                              return true;
                            },
                            [&](CDlgAlignment &d) {
                              WCHAR text[512] = {};
                              GetDlgItemTextW(d.GetHwnd(), CDlgAlignment::kSourceEdit, text, 512);
                              edit = text;
                              // The combo's selection is read as well as the dialog's data, so
                              // that a guess stored without updating the control would be noticed.
                              selected = GetComboSelDataSafe(GetDlgItem(d.GetHwnd(), CDlgAlignment::kSourceCombo));
                              Press(d, IDCANCEL);
                              return true;
                            }});
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(dialog.SourcePath(), U16(root / "docs" / "english.txt"));
  EXPECT_EQ(edit, dialog.SourcePath());
  EXPECT_EQ(dialog.SourceLanguage(), 0x0409u);
  EXPECT_EQ(selected, 0x0409);
  EXPECT_EQ(dialog.TargetLanguage(), 0x0407u);
}

TEST_F(AlignmentDialog, LanguageCombosListTheLocalesWithTheirIdentifiers) {
  CDlgAlignment dialog(static_cast<IHostDepends *>(&host));
  dialog.SetLanguages(0x0409, 0x040C);
  // These hide the fixture's path members of the same names.
  LPARAM source = 0, target = 0;
  LRESULT count = 0;
  Run(dialog, {[&](CDlgAlignment &d) {
        source = GetComboSelDataSafe(GetDlgItem(d.GetHwnd(), CDlgAlignment::kSourceCombo));
        target = GetComboSelDataSafe(GetDlgItem(d.GetHwnd(), CDlgAlignment::kTargetCombo));
        count = SendDlgItemMessageW(d.GetHwnd(), CDlgAlignment::kSourceCombo, CB_GETCOUNT, 0, 0);
        Press(d, IDCANCEL);
        return true;
      }});
  EXPECT_EQ(source, 0x0409);
  EXPECT_EQ(target, 0x040C);
  // A lower bound, as the exact number of locales depends on the platform.
  EXPECT_GT(count, 50);
  // A null window gives 0, the same value as "no language chosen".
  EXPECT_EQ(GetComboSelDataSafe(nullptr), 0);
}

}  // namespace
