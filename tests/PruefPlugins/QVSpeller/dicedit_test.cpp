// The dictionary editor: opening and creating dictionaries with the save prompt (queued
// answers), undo and redo of added words, the dictionary list, the dictionary folder and
// the help address; its window in a modal run (tabs, word list, help).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <speller/hunspell.h>
#include <win32/dialog.h>
#include <win32/module.h>
#include <win32/qvtest.h>
#include <win32/wstring.h>
#include "dicedit.h"
#include "englishsample.h"
#include "lang/multilang.h"
#include "support/test_env.h"
#include "texts.h"

namespace {

namespace fs = std::filesystem;

std::u16string Wide(const fs::path &path) { return qv::FromUtf8(path.string()); }

// Read in binary mode, so that LF and CR LF can be told apart: the tests see from the line ends
// whether the editor has rewritten a file.
std::string ReadFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Gives each test its own folder with two small dictionaries and a fresh editor. The editor is
// reference-counted, so TearDown releases it and does not delete it.
class EditorTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so the texts are bound before any editor is
  // made. The static handle keeps the module from being loaded again.
  static void SetUpTestSuite() {
    static HMODULE module = LoadLibraryW(u"QVSpeller.dll");
    SpellTexts().Bind(module);
  }
  void SetUp() override {
    // The folder carries the name of the running test, so files that one test saves or removes do
    // not reach another.
    folder = qvtest::FreshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Suffix rule A adds an "s". In one.dic only Haus has the flag, so "Hauss" is a valid form and
    // "Mauss" is not, which later checks rely on.
    WriteFile(folder / "one.aff", "SET UTF-8\nSFX A Y 1\nSFX A 0 s .\n");
    WriteFile(folder / "one.dic", "2\nHaus/A\nMaus\n");
    WriteFile(folder / "two.aff", "SET UTF-8\n");
    WriteFile(folder / "two.dic", "1\nBaum\n");
    editor = new iDictionaryEditor(Wide(folder));
  }
  void TearDown() override {
    editor->Release();
    // The queued answers live outside the editor, so one that was not used up would answer a
    // prompt in a later test.
    qvtest::ui::ClearMessageBoxAnswers();
    qvtest::ui::ClearCommonDialogAnswers();
  }
  fs::path folder;
  iDictionaryEditor *editor = nullptr;
};

TEST_F(EditorTest, OpenTheOpenFileAgainAsksNothing) {
  ASSERT_EQ(editor->OpenDictionary(Wide(folder / "one.dic")), 1);
  ASSERT_EQ(editor->AddWord(u"Quorvix"), S_OK);
  // A queued Cancel would keep the dictionary from being opened again: none is asked.
  qvtest::ui::QueueMessageBoxAnswer(IDCANCEL);
  EXPECT_EQ(editor->OpenDictionary(Wide(folder / "one.dic")), 1);
  EXPECT_TRUE(editor->CanUndo());
  // The answer is still there for the next prompt: Cancel keeps the dictionary and its steps.
  EXPECT_EQ(editor->OpenDictionary(Wide(folder / "two.dic")), 0);
  EXPECT_EQ(editor->DictionaryFile(), Wide(folder / "one.dic"));
  EXPECT_TRUE(editor->CanUndo());
  // The two words of the file plus the added one: the cancelled switch has lost nothing.
  EXPECT_EQ(editor->Dictionary()->Words().size(), 3u);
}

// Tries the three answers to the prompt that comes when another dictionary is opened over unsaved
// changes. The return value is 1 when the other one was opened and 0 when the switch was called
// off.
TEST_F(EditorTest, SavePromptAnswers) {
  const struct {
    const char *name;
    int answer;
    int opened;
    const char *fileAfter;
  } cases[] = {
      {"yes saves and opens the other", IDYES, 1, "3\r\nHaus/A\r\nMaus\r\nQuorvix\r\n"},
      {"no opens the other unsaved", IDNO, 1, "2\nHaus/A\nMaus\n"},
      {"cancel keeps the dictionary", IDCANCEL, 0, "2\nHaus/A\nMaus\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The "yes" case saves into this file, so it is put back before each case. Its LF line ends
    // also show in the other two cases that nothing was written.
    WriteFile(folder / "one.dic", "2\nHaus/A\nMaus\n");
    // Every case gets its own editor, so that no undo step or open dictionary is carried over from
    // the one before.
    iDictionaryEditor *e = new iDictionaryEditor(Wide(folder));
    ASSERT_EQ(e->OpenDictionary(Wide(folder / "one.dic")), 1);
    ASSERT_EQ(e->AddWord(u"Quorvix"), S_OK);
    qvtest::ui::QueueMessageBoxAnswer(c.answer);
    EXPECT_EQ(e->OpenDictionary(Wide(folder / "two.dic")), c.opened);
    EXPECT_EQ(ReadFile(folder / "one.dic"), c.fileAfter);
    EXPECT_EQ(e->CanUndo(), c.opened == 0);  // steps go with the dictionary
    e->Release();
    // Had no prompt come up, the answer would still be queued and would be taken by the next case.
    qvtest::ui::ClearMessageBoxAnswers();
  }
}

TEST_F(EditorTest, FailedSaveAfterYesCountsAsCancel) {
  ASSERT_EQ(editor->OpenDictionary(Wide(folder / "one.dic")), 1);
  ASSERT_EQ(editor->AddWord(u"Quorvix"), S_OK);
  // The word-list file's place is taken by a folder: the save fails.
  fs::remove(folder / "one.dic");
  // With a folder of the same name in the way, the word list cannot be put in place, whatever the
  // user's rights are.
  fs::create_directories(folder / "one.dic");
  qvtest::ui::QueueMessageBoxAnswer(IDYES);
  EXPECT_EQ(editor->Apply(), E_FAIL);
  // After the failed save the dictionary is still open and still counts as changed, so the added
  // word is not lost and the save can be tried again.
  EXPECT_TRUE(editor->IsDirty());
  EXPECT_EQ(editor->DictionaryFile(), Wide(folder / "one.dic"));
}

TEST_F(EditorTest, UndoOfASavedAdditionAsksBeforeClosing) {
  ASSERT_EQ(editor->OpenDictionary(Wide(folder / "one.dic")), 1);
  ASSERT_EQ(editor->AddWord(u"Quorvix"), S_OK);
  // The save clears the dirty state but not the undo steps. The undo that follows makes the words
  // in memory differ from the file, and the editor is dirty again.
  ASSERT_EQ(editor->SaveDictionary(), S_OK);
  EXPECT_FALSE(editor->IsDirty());
  ASSERT_EQ(editor->Undo(), S_OK);
  EXPECT_TRUE(editor->IsDirty());
  // Answers the prompt that Apply brings up. No means the file stays as last saved, that is, with
  // the word in it.
  qvtest::ui::QueueMessageBoxAnswer(IDNO);
  EXPECT_EQ(editor->Apply(), S_OK);
  // The file still holds the word, and libhunspell accepts it there.
  auto speller = qvspell::Hunspell::Open(Wide(folder / "one.aff").c_str(), Wide(folder / "one.dic").c_str());
  ASSERT_TRUE(speller);
  EXPECT_TRUE(speller->Spell("Quorvix"));
  // Haus has flag A, so its form with "s" is accepted; Maus has no flag, so the same ending is
  // refused. The affix rule has therefore survived the save.
  EXPECT_TRUE(speller->Spell("Hauss"));
  EXPECT_FALSE(speller->Spell("Mauss"));
}

// Debian's en_US copied: a new word added and saved, its addition undone and the editor
// closed without saving again. libhunspell on the saved files accepts the word and answers
// the original files' way for a sample of 5,000 words.
TEST_F(EditorTest, EnglishAdditionSavedAndSameAnswers) {
  const fs::path debian = "/usr/share/hunspell";
  // copy_file throws when its source is missing, so this test needs the en_US dictionary to be
  // installed. The editor works on the copies, and the originals stay as the reference.
  fs::copy_file(debian / "en_US.aff", folder / "en_US.aff");
  fs::copy_file(debian / "en_US.dic", folder / "en_US.dic");
  ASSERT_EQ(editor->OpenDictionary(Wide(folder / "en_US.dic")), 1);
  ASSERT_EQ(editor->AddWord(u"Quorvixian"), S_OK);
  ASSERT_EQ(editor->SaveDictionary(), S_OK);
  ASSERT_EQ(editor->Undo(), S_OK);
  qvtest::ui::QueueMessageBoxAnswer(IDNO);
  ASSERT_EQ(editor->Apply(), S_OK);

  auto original = qvspell::Hunspell::Open(Wide(debian / "en_US.aff").c_str(), Wide(debian / "en_US.dic").c_str());
  auto saved = qvspell::Hunspell::Open(Wide(folder / "en_US.aff").c_str(), Wide(folder / "en_US.dic").c_str());
  ASSERT_TRUE(original && saved);
  // Shows that the word is unknown to the original dictionary; otherwise its acceptance by the
  // saved one would prove nothing.
  EXPECT_FALSE(original->Spell("Quorvixian"));
  EXPECT_TRUE(saved->Spell("Quorvixian"));

  std::vector<std::string> sample = spelltest::EnglishSample(debian / "en_US.dic");
  EXPECT_EQ(sample.size(), 5000u);
  size_t differing = 0, accepted = 0;
  for (const std::string &word : sample) {
    bool want = original->Spell(word);
    accepted += want;
    // The && lets the count rise only for differing answers. At most ten words are printed, while
    // the total is checked below.
    if (saved->Spell(word) != want && ++differing <= 10) ADD_FAILURE() << word;
  }
  EXPECT_EQ(differing, 0u);
  // More than a fifth of the 5,000 words must be accepted, as two dictionaries that refuse
  // everything would also agree.
  EXPECT_GT(accepted, 1000u);
  // Ordinals are built by the affix file's compound rules, so this pair checks that those lines
  // were kept.
  EXPECT_TRUE(saved->Spell("21st"));
  EXPECT_FALSE(saved->Spell("1th"));
}

TEST_F(EditorTest, UndoRedoAndTheViewOfTheFirstAddition) {
  ASSERT_EQ(editor->OpenDictionary(Wide(folder / "two.dic")), 1);
  // The view, tab first and then row, is set before each addition, so that the step can record
  // where the user was at that time.
  editor->SetViewState(0, 0);
  ASSERT_EQ(editor->AddWord(u"A"), S_OK);
  editor->SetViewState(0, 1);
  ASSERT_EQ(editor->AddWord(u"B"), S_OK);
  editor->SetViewState(0, 2);
  EXPECT_EQ(editor->Undo(), S_OK);  // B: back to row 1
  EXPECT_EQ(editor->Undo(), S_OK);  // A: back to row 0
  EXPECT_EQ(editor->Undo(), S_FALSE);  // nothing left
  EXPECT_EQ(editor->Redo(), S_OK);
  ASSERT_EQ(editor->Dictionary()->Words().size(), 2u);
  // Index 0 is Baum from the file; the redone word follows it, as additions go to the end.
  EXPECT_EQ(editor->Dictionary()->Words()[1].text, "A");
  EXPECT_EQ(editor->AddWord(u"C"), S_OK);
  EXPECT_FALSE(editor->CanRedo());
  EXPECT_EQ(editor->Redo(), S_FALSE);
  // An empty word gives S_FALSE, which is not an error code, so a caller that needs to know
  // whether a word was added must compare with S_OK.
  EXPECT_EQ(editor->AddWord(u""), S_FALSE);
}

TEST_F(EditorTest, MissingFileIsRememberedAndNewDictionaryOpensInHunspell) {
  // The open fails with 0 but the path is kept, while Dictionary() is null. Having a file name
  // thus does not mean that a dictionary is loaded.
  EXPECT_EQ(editor->OpenDictionary(Wide(folder / "none.dic")), 0);
  EXPECT_EQ(editor->DictionaryFile(), Wide(folder / "none.dic"));
  EXPECT_EQ(editor->Dictionary(), nullptr);
  // No answer is queued because no dictionary is open yet and there is nothing to save.
  ASSERT_EQ(editor->NewDictionary(Wide(folder / "made.dic")), 1);
  ASSERT_EQ(editor->AddWord(u"Quorvix"), S_OK);
  ASSERT_EQ(editor->SaveDictionary(), S_OK);
  auto speller = qvspell::Hunspell::Open(Wide(folder / "made.aff").c_str(), Wide(folder / "made.dic").c_str());
  ASSERT_TRUE(speller);
  EXPECT_TRUE(speller->Spell("Quorvix"));
}

TEST_F(EditorTest, DictionaryListAndFolders) {
  int selected = -2;
  auto entries = editor->DictionaryList(Wide(folder / "two.dic"), &selected);
  // The entries are the two .dic files and, at the end, the one for a new dictionary. The .aff
  // files in the folder are not listed.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries.back().text, u"New dictionary...");
  EXPECT_EQ(entries.back().data, iDictionaryEditor::kNewDictionaryEntry);
  ASSERT_GE(selected, 0);
  // The entry is looked up through the returned index, so the test does not depend on the order of
  // the files.
  EXPECT_EQ(entries[static_cast<size_t>(selected)].text, u"two.dic");
  // A path of two characters or less lists only the new-dictionary entry.
  EXPECT_EQ(editor->DictionaryList(u"C:", &selected).size(), 1u);

  // The path is cut at its last separator, be it a slash or a backslash. In the mixed path
  // "C:\d/x\de.dic" that is the second backslash, which leaves "C:\d/x".
  EXPECT_EQ(FolderOfPath(u"C:\\d\\de_DE.dic"), u"C:\\d");
  EXPECT_EQ(FolderOfPath(u"/home/d/de_DE.dic"), u"/home/d");
  EXPECT_EQ(FolderOfPath(u"C:\\d/x\\de.dic"), u"C:\\d/x");
  ASSERT_EQ(editor->OpenDictionary(Wide(folder / "one.dic")), 1);
  EXPECT_EQ(editor->GetDictionaryFolder(), Wide(folder));

  // No folder gives the program's folder.
  editor->SetDictionaryFolder(u"");
  WCHAR program[1024] = {};
  // A null module stands for the running program. The returned length does not include the
  // terminator, so it can be used directly to build the string.
  DWORD n = GetModuleFileNameW(nullptr, program, 1024);
  EXPECT_EQ(editor->GetDictionaryFolder(), FolderOfPath(std::u16string(program, n)));
}

TEST_F(EditorTest, HelpOpensOnlyHelpAddresses) {
  const struct {
    const char16_t *url;
    bool opened;
  } cases[] = {
      {u"https://example.org/help", true}, {u"http://example.org/", true}, {u"file:///usr/share/doc/x.html", true},
      {u"res://QVSpeller.dll/help.htm", true}, {u"", false}, {u"/bin/sh", false}, {u"C:\\Windows\\calc.exe", false},
      {u"javascript:alert(1)", false}, {u"https://", false},
  };
  qvtest::ui::RecordShellCalls(true);
  for (const auto &c : cases) {
    editor->SetHelpURL(c.url);
    EXPECT_EQ(editor->OpenHelp(nullptr), c.opened ? S_OK : S_FALSE) << qv::ToUtf8(c.url);
    // Taking the calls also empties the record, so each address is judged by its own calls alone.
    auto calls = qvtest::ui::TakeShellCalls();
    ASSERT_EQ(calls.size(), c.opened ? 1u : 0u) << qv::ToUtf8(c.url);
    if (c.opened) {
      EXPECT_EQ(calls[0].file, c.url);
      EXPECT_TRUE(calls[0].verb.empty());
    }
  }
  qvtest::ui::RecordShellCalls(false);
}

// ---- the window, driven step by step on a timer during its modal run ----

struct WindowRun {
  iDictionaryEditor *editor;
  std::vector<std::function<void(HWND)>> steps;
  size_t next = 0;
};
// A timer callback has no parameter for data of one's own, so the current run is passed through
// this global. It is null outside RunWindow.
WindowRun *g_run = nullptr;

// Runs one step per tick, and only once the page exists and its parent window is visible; earlier
// ticks do nothing. Ticks after the last step do nothing either, until the window has closed.
void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
  WindowRun *run = g_run;
  HWND page = run ? run->editor->GetHwnd() : nullptr;
  if (!page || !IsWindowVisible(GetParent(page)) || run->next >= run->steps.size()) return;
  // The index moves on before the step runs. If a step handles messages itself and a tick comes in
  // meanwhile, the same step is not started a second time.
  run->steps[run->next++](page);
}

// DoModal blocks until the window closes, so the last step has to close it or the call does not
// return. The result is the number of steps started, which shows the caller whether the run
// reached the end.
size_t RunWindow(iDictionaryEditor *editor, std::vector<std::function<void(HWND)>> steps) {
  WindowRun run{editor, std::move(steps)};
  g_run = &run;
  // Without a window the given id is ignored and SetTimer returns a new one, which KillTimer
  // needs. The ticks arrive through the message loop of the modal run.
  UINT_PTR timer = SetTimer(nullptr, 0, 30, Tick);
  editor->DoModal(nullptr);
  // The timer is stopped before `run` goes out of scope, because Tick works on it through the
  // global pointer.
  KillTimer(nullptr, timer);
  g_run = nullptr;
  return run.next;
}

TEST_F(EditorTest, WindowSelectTabPastTheTabAndHelp) {
  ASSERT_EQ(editor->OpenDictionary(Wide(folder / "one.dic")), 1);
  // An ASSERT inside a step leaves only that step, so the later ones still run and the window is
  // still closed. The closing command is posted, not sent, so the last step returns before the
  // window handles it.
  std::vector<std::function<void(HWND)>> steps = {
      [this](HWND) {
        ASSERT_TRUE(editor->PageContainer());
        EXPECT_EQ(editor->CurrentPage(), 305u);
        EXPECT_TRUE(editor->WordList());
        EXPECT_GT(editor->SelectionReports(), 0);
        // Taken before the tab is selected, because the container is replaced then. The old handle
        // must be dead afterwards and the new one alive, which tells a rebuilt page from one that
        // was merely kept.
        HWND before = editor->PageContainer()->GetHwnd();
        editor->SelectTab(5);  // no such tab: the current tab's page is built again
        EXPECT_EQ(editor->CurrentTab(), 0);
        EXPECT_EQ(editor->CurrentPage(), 305u);
        ASSERT_TRUE(editor->PageContainer());
        EXPECT_FALSE(IsWindow(before));
        EXPECT_TRUE(IsWindow(editor->PageContainer()->GetHwnd()));
        EXPECT_TRUE(editor->WordList());
      },
      [this](HWND page) {
        qvtest::ui::RecordShellCalls(true);
        // SendMessageW returns only after the message is handled, so each of the three requests
        // sees the address set just before it. Only the last may leave a recorded call.
        SendMessageW(page, WM_HELP, 0, 0);  // no help address: nothing opens
        editor->SetHelpURL(u"/bin/sh");
        SendMessageW(page, WM_HELP, 0, 0);  // a program: nothing opens
        editor->SetHelpURL(u"https://example.org/dictionaries");
        SendMessageW(page, WM_HELP, 0, 0);
        std::vector<qvtest::ui::ShellCall> calls = qvtest::ui::TakeShellCalls();
        qvtest::ui::RecordShellCalls(false);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].file, u"https://example.org/dictionaries");
        EXPECT_TRUE(calls[0].verb.empty());
      },
      [](HWND page) { PostMessageW(GetParent(page), WM_COMMAND, IDCANCEL, 0); },
  };
  EXPECT_EQ(RunWindow(editor, std::move(steps)), 3u);
  // The window, the page and the word list go with the modal run, so pointers to them must not be
  // kept past it.
  EXPECT_EQ(editor->GetHwnd(), nullptr);
  EXPECT_EQ(editor->PageContainer(), nullptr);
  EXPECT_EQ(editor->WordList(), nullptr);
}

TEST_F(EditorTest, WindowOpenButtonAndTheListChoice) {
  ASSERT_EQ(editor->OpenDictionary(Wide(folder / "one.dic")), 1);
  // Finds a button that is either a direct child of the page or one level deeper, inside a child
  // window, and clicks it. It must return void because ASSERT_TRUE is used in it.
  auto press = [](HWND page, UINT id) {
    HWND control = nullptr;
    for (HWND child = GetWindow(page, GW_CHILD); child && !control; child = GetWindow(child, GW_HWNDNEXT))
      control = GetDlgCtrlID(child) == int(id) ? child : GetDlgItem(child, int(id));
    ASSERT_TRUE(control) << id;
    SendMessageW(control, BM_CLICK, 0, 0);
  };
  auto selectedText = [](HWND page) {
    HWND list = GetDlgItem(page, 101);
    WCHAR text[128] = {};
    // CB_GETLBTEXT is not told the size of the buffer, so the 128 characters must hold the longest
    // entry with its terminator.
    SendMessageW(list, CB_GETLBTEXT, WPARAM(SendMessageW(list, CB_GETCURSEL, 0, 0)), reinterpret_cast<LPARAM>(text));
    return std::u16string(text);
  };
  // The steps capture the local helpers by reference. That works because RunWindow finishes before
  // this test returns.
  std::vector<std::function<void(HWND)>> steps = {
      [&](HWND page) {
        EXPECT_EQ(SendMessageW(GetDlgItem(page, 101), CB_GETCOUNT, 0, 0), 3);  // one, two, new
        EXPECT_EQ(selectedText(page), u"one.dic");
        // The answer has to be queued before the click: BM_CLICK is sent, so the file dialog has
        // come and gone by the time `press` returns.
        qvtest::ui::QueueFileDialogAnswer(Wide(folder / "two.dic"));
        press(page, 102);  // "open..."
        EXPECT_EQ(editor->DictionaryFile(), Wide(folder / "two.dic"));
        EXPECT_EQ(selectedText(page), u"two.dic");
        ASSERT_TRUE(editor->Dictionary());
        EXPECT_EQ(editor->Dictionary()->Words().size(), 1u);
      },
      [&](HWND page) {
        // Choosing the other entry opens it; the new-dictionary entry with the dialog
        // cancelled keeps it and rebuilds the list.
        HWND list = GetDlgItem(page, 101);
        // Starting the search at -1 covers the whole list. CB_SETCURSEL does not notify the parent
        // window, so the CBN_SELENDOK a user's choice would cause is sent by hand on the next
        // line.
        SendMessageW(list, CB_SETCURSEL, WPARAM(SendMessageW(list, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(u"one.dic"))), 0);
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(101, CBN_SELENDOK), reinterpret_cast<LPARAM>(list));
        EXPECT_EQ(editor->DictionaryFile(), Wide(folder / "one.dic"));
        qvtest::ui::QueueFileDialogAnswer(u"", IDCANCEL);
        // The new-dictionary entry is the last one in the list, so its index is the count less
        // one.
        SendMessageW(list, CB_SETCURSEL, WPARAM(SendMessageW(list, CB_GETCOUNT, 0, 0) - 1), 0);
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(101, CBN_SELENDOK), reinterpret_cast<LPARAM>(list));
        EXPECT_EQ(editor->DictionaryFile(), Wide(folder / "one.dic"));
        // The selection had been moved to the last entry, so this shows that the list again points
        // to the dictionary that is open.
        EXPECT_EQ(selectedText(page), u"one.dic");
      },
      [](HWND page) { PostMessageW(GetParent(page), WM_COMMAND, IDCANCEL, 0); },
  };
  EXPECT_EQ(RunWindow(editor, std::move(steps)), 3u);
}

}  // namespace
