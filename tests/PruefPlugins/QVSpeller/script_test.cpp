// The spell check from JScript (bin/jscript.dll): the check is a named item; scripts get
// the sides' dictionaries, make new ones, add Debian's dictionaries to them, spell and
// suggest; the failing calls answer their errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <speller/hunspell.h>
#include <win32/qvtest.h>
#include <win32/user.h>
#include "englishsample.h"

#include "support.h"
#include "support/script_env.h"

using namespace spelltest;

namespace {

// Each test gets its own engine and its own check. A variable one Eval call declares stays known
// to later calls of the same test, so the order of the calls matters.
class SpellScript : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(script.engine, nullptr);
    check = NewCheck();
    script.site->AddItem(u"speller", check->AsDispatch());
    ASSERT_EQ(script.engine->AddNamedItem(u"speller", SCRIPTITEM_ISVISIBLE), S_OK);
  }
  // This gives up only the fixture's reference; the script member, and the engine with it, is
  // destroyed after TearDown.
  void TearDown() override { AsPlugIn(check)->Release(); }
  std::u16string Eval(const std::u16string &code) { return script.EvalText(code); }

  qvtest::Script script;
  iQVPlugIn *check = nullptr;
};

TEST_F(SpellScript, SpellsAndSuggestsWithADebianDictionary) {
  EXPECT_EQ(Eval(u"speller.Version"), u"1.000.000 (hunspell: 1.3.2)");
  EXPECT_EQ(Eval(u"var d = speller.TargetDictionary; d.Add('/usr/share/hunspell/de_DE.dic')"), u"1");
  // Debian's de_DE in UTF-8 or its frami variant in ISO-8859-1.
  const std::u16string encoding = Eval(u"d.Encoding");
  EXPECT_TRUE(encoding == u"UTF-8" || encoding == u"ISO8859-1") << checktest::Narrow(encoding);
  // Truth values reach the script as numbers, so an accepted word reads 1 and a rejected one 0.
  EXPECT_EQ(Eval(u"d.Spell('Stra\u00DFe') + ',' + d.Spell('Strasse')"), u"1,0");
  EXPECT_EQ(Eval(u"var s = d.Suggest('Woerterbuch'); s[0]"), u"W\u00F6rterbuch");
  EXPECT_EQ(Eval(u"s.length > 0 ? 'some' : 'none'"), u"some");
  // hunspell 1.7 suggests also for a correct word; a word without suggestions gives an
  // empty array.
  EXPECT_EQ(Eval(u"d.Suggest('Haus')[0] === undefined ? 'none' : 'some'"), u"some");
  // The bars make empty text visible: "0||" is length 0, then nothing between the two bars.
  EXPECT_EQ(Eval(u"var n = d.Suggest('qqqqqqqqqqqqqqqqqqqq'); n.length + '|' + n.valueOf() + '|'"), u"0||");
  // The script evaluates from left to right, so Spell already sees the word that AddWord put in;
  // the 0 is AddWord's own answer.
  EXPECT_EQ(Eval(u"d.AddWord('Quorvix') + ',' + d.Spell('Quorvix')"), u"0,1");
  // The side keeps the dictionary the script got.
  EXPECT_EQ(Eval(u"speller.TargetDictionary.Spell('Quorvix')"), u"1");
}

TEST_F(SpellScript, NewDictionariesAndArrays) {
  // A dictionary made with new starts with nothing open, and Spell fails instead of answering 0
  // until Add has loaded a file.
  EXPECT_EQ(Eval(u"var e = new speller.SourceDictionary(); e.Spell('house')"), u"failed");
  EXPECT_EQ(Eval(u"e.Add('/usr/share/hunspell/en_US.dic')"), u"1");
  EXPECT_EQ(Eval(u"e.Spell('house') + ',' + e.Spell('hosue')"), u"1,0");
  // The argument of valueOf is the separator between the words; toString joins the same array with
  // commas.
  EXPECT_EQ(Eval(u"var a = e.Suggest('recieve'); a.valueOf(' | ')"), u"receive | relieve | reverie");
  EXPECT_EQ(Eval(u"a.toString()"), u"receive,relieve,reverie");
  EXPECT_EQ(Eval(u"e.Version"), u"");
  EXPECT_EQ(Eval(u"speller.SourceDictionary = e; speller.SourceDictionary.Spell('house')"), u"1");
  EXPECT_EQ(Eval(u"speller.DictionaryPath('/d'); speller.DictionaryPath"), u"/d");
  // A check made by new shares no settings with the named item: its path is empty although the
  // line before set "/d".
  EXPECT_EQ(Eval(u"var other = new speller(); other.DictionaryPath"), u"");
}

// The cases build on each other: the first assigns f before its Spell call fails, so the following
// ones can use f, still without an open file.
TEST_F(SpellScript, FailingCalls) {
  const struct {
    const char16_t *code;
  } cases[] = {
      {u"var f = new speller.SourceDictionary(); f.Spell('x')"},  // nothing open
      {u"f.Suggest('x')"},                                         // nothing open
      {u"f.Add()"},                                                // no path
      {u"f.AddWord()"},                                            // no word
      {u"f.Spell"},                                                // not a method call
      {u"speller.SourceDictionary = 5"},                           // not a dictionary
  };
  for (const auto &c : cases) EXPECT_EQ(Eval(c.code), u"failed") << Narrow(c.code);
  // A file that cannot be loaded is no script error: Add answers 0, while a call without a path
  // fails.
  EXPECT_EQ(Eval(u"f.Add('/nonexistent.dic')"), u"0");
  EXPECT_EQ(Eval(u"speller.PathBinaries('/tmp'); 1"), u"1");
}

}  // namespace

// ---- the dictionary editor from a script, in a modal run driven step by step ----

namespace {

namespace fs = std::filesystem;

// The steps run in order, one per timer tick. The index next is also the number of steps started
// so far, which the tests compare with the number they planned.
struct EditorRun {
  std::vector<std::function<void(HWND)>> steps;
  size_t next = 0;
};
// A timer callback gets no pointer of the caller's, so the current run is passed through this
// global. It is set only while RunModal evaluates its script.
EditorRun *g_editorRun = nullptr;

HWND EditorFrame() { return FindWindowW(nullptr, u"Dictionary editor"); }

// The control with the id anywhere below the window (the tab's page lies inside the page).
HWND FindControl(HWND root, int id) {
  // Depth first: a child is compared before its own children are searched, and the first match
  // wins if an id occurs twice.
  for (HWND child = GetWindow(root, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (GetDlgCtrlID(child) == id) return child;
    if (HWND found = FindControl(child, id)) return found;
  }
  return nullptr;
}

void CALLBACK EditorTick(HWND, UINT, UINT_PTR, DWORD) {
  EditorRun *run = g_editorRun;
  HWND frame = EditorFrame();
  // Ticks that come before the editor is visible or after the last step do nothing.
  if (!run || !frame || !IsWindowVisible(frame) || run->next >= run->steps.size()) return;
  // The index moves on before the step is called, so a tick arriving while the step still handles
  // messages cannot start the same step again.
  run->steps[run->next++](frame);
}

// Clicks a button of the editor as the user does.
void Press(HWND frame, int id) {
  // A failed assertion here leaves only Press, and the calling step goes on. SendMessageW returns
  // after the click has been handled, so a step can press several buttons in a row.
  HWND button = FindControl(frame, id);
  ASSERT_TRUE(button) << id;
  ASSERT_TRUE(IsWindowEnabled(button)) << id;
  SendMessageW(button, BM_CLICK, 0, 0);
}

int ListCount(HWND frame) { return int(SendMessageW(FindControl(frame, 101), CB_GETCOUNT, 0, 0)); }

// The editor works on a copy of the en_US files in a folder named after the test, so saving leaves
// the system's dictionary as it was and it can serve for comparison.
class EditorScript : public SpellScript {
 protected:
  void SetUp() override {
    SpellScript::SetUp();
    folder = qvtest::FreshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::copy_file(debian / "en_US.aff", folder / "en_US.aff");
    fs::copy_file(debian / "en_US.dic", folder / "en_US.dic");
  }
  void TearDown() override {
    // Queued answers live outside the fixture; one left over from a step that did not run would
    // otherwise answer a dialog of the next test.
    qvtest::ui::ClearMessageBoxAnswers();
    qvtest::ui::ClearCommonDialogAnswers();
    SpellScript::TearDown();
  }
  // Runs the script while a timer plays the steps into the editor's window.
  std::u16string RunModal(const std::u16string &code, std::vector<std::function<void(HWND)>> steps, size_t *done) {
    // The run lives on this stack frame, so the timer is stopped and the global cleared before
    // returning. The timer has no window and is served by the editor's own message loop while Eval
    // waits. The last step must therefore close the editor, or Eval does not return.
    EditorRun run{std::move(steps)};
    g_editorRun = &run;
    UINT_PTR timer = SetTimer(nullptr, 0, 30, EditorTick);
    std::u16string result = Eval(code);
    KillTimer(nullptr, timer);
    g_editorRun = nullptr;
    *done = run.next;
    return result;
  }
  // The paths go into single-quoted script text as they are, so they must contain neither a quote
  // nor a backslash.
  std::u16string Prelude() {
    return u"var ed = speller.DictionaryEditor; ed.DictionaryPath = '" + Wide(folder) + u"'; ed.DictionaryFile = '" +
           Wide(folder / "en_US.dic") + u"'; ";
  }
  const fs::path debian = "/usr/share/hunspell";
  fs::path folder;
};

TEST_F(EditorScript, AdditionSavedUndoneAndClosedWithTheSavePrompt) {
  size_t done = 0;
  std::vector<std::function<void(HWND)>> steps = {
      [](HWND frame) {
        // The list holds the folder's dictionary, selected, and the new-dictionary entry.
        EXPECT_EQ(ListCount(frame), 2);
        EXPECT_EQ(SendMessageW(FindControl(frame, 101), CB_GETCURSEL, 0, 0), 0);
        EXPECT_FALSE(IsWindowEnabled(FindControl(frame, 304)));  // no new word yet
        EXPECT_FALSE(IsWindowEnabled(FindControl(frame, 302)));
        // The word list has taken its placeholder's place.
        HWND words = FindControl(frame, 201);
        ASSERT_TRUE(words);
        WCHAR name[64] = {};
        GetClassNameW(words, name, 64);
        EXPECT_NE(std::u16string(name), u"Static");
        EXPECT_NE(std::u16string(name), u"STATIC");
        SetWindowTextW(FindControl(frame, 301), u"Quorvixian");
      },
      [](HWND frame) { Press(frame, 304); },
      [](HWND frame) {
        EXPECT_TRUE(IsWindowEnabled(FindControl(frame, 302)));
        // The word is saved here, before the undo of the next step. That undo is never saved,
        // which is why the file read at the end still holds the word.
        Press(frame, 306);
      },
      [](HWND frame) { Press(frame, 302); },
      [](HWND frame) {
        EXPECT_TRUE(IsWindowEnabled(FindControl(frame, 303)));
        // Cancel in the prompt keeps the editor open.
        qvtest::ui::QueueMessageBoxAnswer(IDCANCEL);
        Press(frame, IDOK);
      },
      [](HWND frame) {
        // Answering No drops the undo and lets the editor close, unlike the Cancel before it.
        qvtest::ui::QueueMessageBoxAnswer(IDNO);
        Press(frame, IDOK);
      },
  };
  EXPECT_EQ(RunModal(Prelude() + u"ed.DoModal()", std::move(steps), &done), u"1");
  // Six means that no step was left over when the editor closed.
  EXPECT_EQ(done, 6u);
  EXPECT_EQ(EditorFrame(), nullptr);

  auto original = qvspell::Hunspell::Open(Wide(debian / "en_US.aff").c_str(), Wide(debian / "en_US.dic").c_str());
  auto saved = qvspell::Hunspell::Open(Wide(folder / "en_US.aff").c_str(), Wide(folder / "en_US.dic").c_str());
  ASSERT_TRUE(original && saved);
  EXPECT_FALSE(original->Spell("Quorvixian"));
  EXPECT_TRUE(saved->Spell("Quorvixian"));
  std::vector<std::string> sample = EnglishSample(debian / "en_US.dic");
  ASSERT_EQ(sample.size(), 5000u);
  size_t differing = 0;
  // Saving must change nothing but the added word. Every differing word is counted, but only the
  // first ten are named: the eleventh raises the count without a message.
  for (const std::string &word : sample)
    if (saved->Spell(word) != original->Spell(word) && ++differing <= 10) ADD_FAILURE() << word;
  EXPECT_EQ(differing, 0u);
}

TEST_F(EditorScript, NewDictionaryFromTheListMakesTwoFilesHunspellOpens) {
  size_t done = 0;
  const fs::path made = folder / "made.dic";
  std::vector<std::function<void(HWND)>> steps = {
      [made](HWND frame) {
        // The answer has to be queued first, because the file dialog opens while the notification
        // below is being handled.
        qvtest::ui::QueueFileDialogAnswer(Wide(made));
        HWND list = FindControl(frame, 101);
        // The entry for a new dictionary is the last one: with two entries its index is 1.
        SendMessageW(list, CB_SETCURSEL, WPARAM(ListCount(frame) - 1), 0);
        // CB_SETCURSEL does not notify the parent, so the message a user's choice would cause is
        // sent by hand.
        SendMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(101, CBN_SELENDOK), reinterpret_cast<LPARAM>(list));
      },
      [](HWND frame) {
        // The new dictionary is listed and chosen.
        EXPECT_EQ(ListCount(frame), 3);
        SetWindowTextW(FindControl(frame, 301), u"Quorvix");
        Press(frame, 304);
        Press(frame, 306);
        Press(frame, IDOK);
      },
  };
  // The script reads DictionaryFile after the window has closed and gets the file chosen there,
  // not the one Prelude set.
  EXPECT_EQ(RunModal(Prelude() + u"ed.DoModal(); ed.DictionaryFile", std::move(steps), &done), Wide(made));
  EXPECT_EQ(done, 2u);
  // Only the .dic name was given in the dialog; the .aff file beside it comes from the editor.
  auto speller = qvspell::Hunspell::Open(Wide(folder / "made.aff").c_str(), Wide(made).c_str());
  ASSERT_TRUE(speller);
  EXPECT_TRUE(speller->Spell("Quorvix"));
}

TEST_F(EditorScript, MembersBeforeTheWindow) {
  EXPECT_EQ(Eval(Prelude() + u"ed.DictionaryFile"), Wide(folder / "en_US.dic"));
  EXPECT_EQ(Eval(u"ed.DictionaryPath"), Wide(folder));
  EXPECT_EQ(Eval(u"ed.DictionaryPath = ''; ed.DictionaryPath != '' ? 'set' : 'empty'"), u"set");
  // The middle part is the value of the assignment itself, so the text shows -1 before, 20 from
  // assigning and 20 when read again.
  EXPECT_EQ(Eval(u"ed.Left + ',' + (ed.Left = 20) + ',' + ed.Left"), u"-1,20,20");
  EXPECT_EQ(Eval(u"ed.FromHunspell + ',' + ed.FromHunspell(1) + ',' + ed.FromHunspell(0)"), u"0,1,0");
  EXPECT_EQ(Eval(u"ed.HelpURL = 'https://example.org/help'; ed.HelpURL"), u"https://example.org/help");
  EXPECT_EQ(Eval(u"ed.SelectTab"), u"0");
  // An editor made by new does not take over the file set on ed.
  EXPECT_EQ(Eval(u"var other = new ed(); other.DictionaryFile"), u"");
}

}  // namespace
