// The office speller in-process over Word's stand-in (bin/winword.dll) with Debian's
// dictionaries: the findings of a run, Word's lifetime and documents, the user's custom
// dictionaries, the settings and their page, the plug-in information, the script list,
// the single-result page and the dialog centring.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <win32/user.h>
#include <win32/userinput.h>
#include "automation/dispargs.h"
#include "checktest.h"
#include "centerer.h"
#include "support.h"
#include "support/test_env.h"

using namespace officetest;

namespace {

// Wraps a number as a VT_I4 VARIANT, the form in which a collection's Item takes its index. It
// owns no memory, so no VariantClear is needed.
VARIANT Long(LONG n) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = n;
  return v;
}

// Takes over the BSTR: the text is copied by its stored length and then freed, so the caller must
// not use the pointer again. Null gives an empty string, and SysFreeString accepts null.
std::u16string Take(BSTR b) {
  std::u16string s = b ? std::u16string(b, SysStringLen(b)) : std::u16string();
  SysFreeString(b);
  return s;
}

// Returns -1 when the collection cannot be had, so a Word that no longer answers is not mistaken
// for one with 0 documents.
long DocumentCount(Word::_Application *app) {
  Word::Documents *documents = nullptr;
  long n = -1;
  if (SUCCEEDED(app->get_Documents(&documents)) && documents) {
    documents->get_Count(&n);
    documents->Release();
  }
  return n;
}

// Word's custom dictionaries as "name,name;active".
std::string CustomList(Word::_Application *app) {
  Word::Dictionaries *custom = nullptr;
  std::string out;
  // A text that no real list produces, since a list always contains the semicolon; a failed call
  // therefore shows up in the comparison.
  if (FAILED(app->get_CustomDictionaries(&custom)) || !custom) return "refused";
  long count = 0;
  custom->get_Count(&count);
  // Word's collections count from 1, so the last index is count itself.
  for (long i = 1; i <= count; ++i) {
    VARIANT index = Long(static_cast<LONG>(i));
    Word::Dictionary *d = nullptr;
    if (SUCCEEDED(custom->Item(&index, &d)) && d) {
      BSTR name = nullptr;
      d->get_Name(&name);
      out += (i > 1 ? "," : "") + Narrow(Take(name));
      d->Release();
    }
  }
  Word::Dictionary *active = nullptr;
  // The semicolon is written even when no dictionary is active, so two files without an active one
  // read "a.dic,b.dic;".
  out += ";";
  if (SUCCEEDED(custom->get_ActiveCustomDictionary(&active)) && active) {
    BSTR name = nullptr;
    active->get_Name(&name);
    out += Narrow(Take(name));
    active->Release();
  }
  custom->Release();
  return out;
}

// Starts Word through its ProgID, outside the check, and returns a reference that the caller owns,
// or null when a step fails. COM must be initialised on the thread, which the fixture's SetUp
// does. QuitWord is the counterpart.
Word::_Application *StartWordAsUser() {
  CLSID clsid{};
  if (CLSIDFromProgID(u"Word.Application", &clsid) != S_OK) return nullptr;
  IUnknown *unknown = nullptr;
  if (CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void **>(&unknown)) != S_OK)
    return nullptr;
  // OleRun brings the object into the running state before the application interface is asked for.
  OleRun(unknown);
  Word::_Application *app = nullptr;
  unknown->QueryInterface(IID__Application, reinterpret_cast<void **>(&app));
  unknown->Release();
  return app;
}

// Closes Word and also gives up the caller's reference, so the pointer is dead afterwards. The
// three empty variants stand for Quit's optional arguments.
void QuitWord(Word::_Application *app) {
  VARIANT empty[3];
  for (VARIANT &v : empty) VariantInit(&v);
  app->Quit(&empty[0], &empty[1], &empty[2]);
  app->Release();
}

class OfficeSpeller : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("QUORVIX_OFFICE");
    // S_FALSE, for a thread already initialised the same way, counts as success too, and like S_OK
    // it has to be balanced by the CoUninitialize in TearDown.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    check = NewCheck();
    list = new CList;
  }
  void TearDown() override {
    // The check goes before CoUninitialize because it may still hold COM objects of Word.
    AsPlugIn(check)->Release();
    list->Release();
    CoUninitialize();
    unsetenv("QUORVIX_OFFICE");
  }
  // One file: the run and the file begun, the segments checked, the run ended.
  void Run(std::vector<CSegment *> segments, IParseTable *target = nullptr) {
    IProcessSegments *run = AsCheck(check);
    // A fatal assertion leaves this helper but not the test that called it; the test goes on and
    // then fails on its list comparison as well.
    ASSERT_EQ(run->BeginRun(list, nullptr), S_OK);
    // The file's languages are set before BeginFile. With no target table given, a segment's own
    // language number is all the check has to go by.
    run->SetLanguages(nullptr, target);
    ASSERT_EQ(run->BeginFile(list, nullptr), S_OK);
    for (CSegment *segment : segments) EXPECT_EQ(run->ProcessSegment(&segment->data), S_OK);
    run->EndFile(nullptr);
    run->EndRun(nullptr);
  }
  iQVOfficeSpeller *check = nullptr;
  CList *list = nullptr;
};

// ---- the findings ----

TEST_F(OfficeSpeller, MisspelledTargetWordsAtTheirPlacesInTheFullText) {
  // "<g1>" (4 units) and "</g1>" (5) are inline tags; both misspellings come after them.
  CSegment tagged(u"<g1>Öffnen</g1> Sie die Einstelungen, um fortzufahrn.", {{0, 4}, {10, 15}}, 0x407, 3);
  // The same misspelling twice in a segment must give two findings, each with its own place: 4-11
  // and 20-27.
  CSegment twice(u"Die Strasse und die Strasse.", {}, 0x407, 4);
  CSegment clean(u"Das Haus ist groß.", {}, 0x407, 5);
  CSegment empty(u"", {}, 0x407, 6);
  Run({&tagged, &twice, &clean, &empty});
  // Places count from the start of the full text. Without the 4 + 5 tag units Einstelungen would
  // start at 15; with them it starts at 24 and, having 12 letters, ends at 36. The clean and the
  // empty segment add no line, though Run still expects S_OK for both.
  EXPECT_EQ(list->lines,
            "3 1.12.1.1 Einstelungen 24-36\n"
            "3 1.12.1.1 fortzufahrn 41-52\n"
            "4 1.12.1.1 Strasse 4-11\n"
            "4 1.12.1.1 Strasse 20-27\n");
  ASSERT_FALSE(list->flags.empty());
  // The flags are compared as a whole, so an extra one, such as a source range, fails the test
  // just as a missing one does.
  EXPECT_EQ(list->flags[0], DWORD(ERRINFO_SEGMENT | ERRINFO_TARGETRANGE | ERRINFO_ERRORTYPE | ERRINFO_MESSAGE |
                                  ERRINFO_VALUE | ERRINFO_PLUGIN | ERRINFO_ERRORID));
  EXPECT_EQ(list->messages[0], u"Misspelling in target segment");
}

// A word that stands unchanged in the source (a name, a code kept from it) is no
// misspelling of the target; a compound with a hyphen is checked part by part; a misspelt
// word of the translation beside them still is one.
TEST_F(OfficeSpeller, KeptSourceWordsAndHyphenatedCompounds) {
  // An empty lines text means that no finding is expected. Where one is, the range covers just the
  // misspelt part: in "Die Daten-Feldr" the hyphen is at 9, so Feldr is reported at 10-15 and not
  // the compound from 4.
  const struct {
    const char *name;
    std::u16string source, target;
    const char *lines;
  } cases[] = {
      {"a name kept", u"Contact Fooberg in Osaka.", u"Wenden Sie sich an Fooberg in Osaka.", ""},
      {"a planted misspelling beside a kept name", u"Contact Fooberg.", u"Wenden Sie sich an Fooberg wegen der Dattei.",
       "0 1.12.1.1 Dattei 37-43\n"},
      {"the word only inside a longer source word", u"Contact Foobergs.", u"Fooberg", "0 1.12.1.1 Fooberg 0-7\n"},
      {"a compound of known words", u"", u"Die Daten-Felder", ""},
      {"a compound with a part in capitals", u"", u"Die EOD-Felder", ""},
      {"a compound with a misspelt part", u"", u"Die Daten-Feldr", "0 1.12.1.1 Feldr 10-15\n"},
      {"a compound with a kept part", u"Open the Fooberg file.", u"Die Fooberg-Datei", ""},
      {"a noun kept with a capital first letter", u"Plug in the fooberg.", u"Stecken Sie den Fooberg ein.", ""},
  };
  for (const auto &c : cases) {
    // The list collects over all runs of a test, so it is emptied for each case.
    list->lines.clear();
    CSegment segment(c.target);
    // The segment is built from its target alone, and the source is attached by pointer; c.source
    // lives in the table and so outlasts the run.
    segment.data.source = c.source.c_str();
    segment.data.sourceLength = static_cast<uint32_t>(c.source.size());
    Run({&segment});
    EXPECT_EQ(list->lines, c.lines) << c.name;
  }
}

TEST_F(OfficeSpeller, ARecordWithoutLanguageTakesTheFilesTargetLanguage) {
  checktest::CLanguage german(0x407);
  ASSERT_TRUE(german.language);
  // English words: wrong in German, right in English.
  CSegment unmarked(u"house mouse", {}, 0);
  CSegment english(u"house mouse", {}, 0x409, 1);
  // Both segments have the same text, so the language makes the whole difference: language 0 falls
  // back to the file's German and gives two findings, while 0x409 overrides the file and gives
  // none.
  Run({&unmarked, &english}, german);
  EXPECT_EQ(list->lines, "0 1.12.1.1 house 0-5\n0 1.12.1.1 mouse 6-11\n");
}

TEST_F(OfficeSpeller, WithoutWordEverySegmentFailsAndNothingIsReported) {
  for (const char *state : {"word=absent", "word=fail"}) {
    setenv("QUORVIX_OFFICE", state, 1);
    // Each state gets a check of its own, created after the variable is set; the fixture's check
    // stays unused until Word is back.
    iQVOfficeSpeller *other = NewCheck();
    IProcessSegments *run = AsCheck(other);
    EXPECT_NE(run->BeginRun(list, nullptr), S_OK) << state;
    EXPECT_TRUE(other->Status() & iQVOfficeSpeller::kWordUnavailable) << state;
    EXPECT_NE(run->BeginFile(list, nullptr), S_OK) << state;
    CSegment segment(u"Einstelungen");
    // The calls go on after the failed BeginRun on purpose: a segment must fail with E_FAIL when
    // there is no Word, and EndRun must still return S_OK.
    EXPECT_EQ(run->ProcessSegment(&segment.data), E_FAIL) << state;
    IUnknown *page = nullptr;
    EXPECT_EQ(run->CheckSegment(&segment.data, nullptr, &page), E_FAIL) << state;
    if (page) page->Release();
    EXPECT_EQ(run->EndRun(nullptr), S_OK);
    AsPlugIn(other)->Release();
  }
  EXPECT_EQ(list->lines, "");
  // Word back: the next run attaches and clears the flag.
  unsetenv("QUORVIX_OFFICE");
  EXPECT_EQ(AsCheck(check)->BeginRun(list, nullptr), S_OK);
  // The flag belongs to the last attempt to attach and does not stick. This check never saw the
  // failures above, so what is shown here is that a successful BeginRun leaves the flag clear.
  EXPECT_FALSE(check->Status() & iQVOfficeSpeller::kWordUnavailable);
  AsCheck(check)->EndRun(nullptr);
}

TEST_F(OfficeSpeller, RecordsTooSmallOrMissingAreRefusedBeforeWord) {
  CSegment segment(u"Text");
  // A record that states too small a size is E_INVALIDARG, a missing one E_POINTER. No run was
  // begun, and Application() is still null at the end, so the refusal came without Word being
  // started.
  segment.data.size = 84;
  EXPECT_EQ(AsCheck(check)->ProcessSegment(&segment.data), E_INVALIDARG);
  EXPECT_EQ(AsCheck(check)->ProcessSegment(nullptr), E_POINTER);
  EXPECT_EQ(AsCheck(check)->CheckSegment(nullptr, nullptr, nullptr), E_POINTER);
  EXPECT_FALSE(check->Application());
}

// ---- Word's lifetime, its documents and the user's dictionaries ----

TEST_F(OfficeSpeller, KeptWordRunsOnWithoutTheScratchDocuments) {
  // The user mode decides whether the state counts: modes 0, 1 and 100 turn it into 0, so
  // kKeepWord needs a mode such as 5.
  check->SetUserMode(5);
  check->SetCheckState(iQVOfficeSpeller::kKeepWord);
  IProcessSegments *run = AsCheck(check);
  ASSERT_EQ(run->BeginRun(list, nullptr), S_OK);
  Word::_Application *app = check->Application();
  ASSERT_TRUE(app);
  // Application() hands out the check's own pointer without a reference for the caller. This one
  // keeps app usable after EndRun, when the check has let go, and QuitWord gives it back.
  app->AddRef();
  ASSERT_EQ(run->BeginFile(list, nullptr), S_OK);
  // The second BeginFile comes without an EndFile in between, so the scratch document of the first
  // file is still there to be replaced.
  ASSERT_EQ(run->BeginFile(list, nullptr), S_OK);
  // Each file's scratch document replaces the last one.
  EXPECT_EQ(DocumentCount(app), 1);
  run->EndRun(nullptr);
  EXPECT_FALSE(check->Application());
  EXPECT_FALSE(check->Document());
  // Word still answers, and holds none of the check's documents.
  EXPECT_EQ(DocumentCount(app), 0);
  // The next run attaches again.
  ASSERT_EQ(run->BeginRun(list, nullptr), S_OK);
  EXPECT_TRUE(check->Application());
  run->EndRun(nullptr);
  QuitWord(app);
}

TEST_F(OfficeSpeller, TheUsersCustomDictionariesComeBackAfterTheRun) {
  std::filesystem::path folder = qvtest::FreshFolder("office_dictionaries");
  std::u16string mine = (folder / "mine.dic").u16string(), other = (folder / "other.dic").u16string();
  Word::_Application *user = StartWordAsUser();
  ASSERT_TRUE(user);
  {
    Word::Dictionaries *custom = nullptr;
    ASSERT_EQ(user->get_CustomDictionaries(&custom), S_OK);
    custom->ClearAll();
    // mine.dic is added second but made active, so restoring the paths alone is not enough: the
    // order and the active entry have to come back as well.
    for (const std::u16string &path : {other, mine}) {
      BSTR name = SysAllocString(path.c_str());
      Word::Dictionary *d = nullptr;
      ASSERT_EQ(custom->Add(name, &d), S_OK);
      SysFreeString(name);
      if (path == mine) custom->put_ActiveCustomDictionary(d);
      d->Release();
    }
    custom->Release();
  }
  ASSERT_EQ(CustomList(user), "other.dic,mine.dic;mine.dic");
  // The user's Word is closed before the check starts one, so the list has to survive from one
  // Word session to the next.
  QuitWord(user);

  check->AddDictionary((folder / "run1.dic").u16string().c_str());
  check->AddDictionary((folder / "run2.dic").u16string().c_str());
  IProcessSegments *run = AsCheck(check);
  ASSERT_EQ(run->BeginRun(list, nullptr), S_OK);
  ASSERT_EQ(run->BeginFile(list, nullptr), S_OK);
  // During the run the check's dictionaries take the place of the user's, and the first of them is
  // the active one.
  EXPECT_EQ(CustomList(check->Application()), "run1.dic,run2.dic;run1.dic");
  run->EndRun(nullptr);

  // A newly started Word is asked, because the check has dropped its own at EndRun; what it lists
  // is what the user would find.
  user = StartWordAsUser();
  ASSERT_TRUE(user);
  EXPECT_EQ(CustomList(user), "other.dic,mine.dic;mine.dic");
  QuitWord(user);
}

// ---- plug-in information ----

TEST_F(OfficeSpeller, ErrorTextsAndIdentifiersAreCutToTheBuffer) {
  struct Case {
    const char *name;
    ULONG size;
    HRESULT result;
    std::u16string text;
  };
  // The size going in counts the terminating zero; the size coming out is the length without it.
  // The text has 29 characters, so 30 is enough for S_OK, while 29 leaves room for 28 characters
  // and gives S_FALSE.
  const Case cases[] = {
      {"room for all", 64, S_OK, u"Misspelling in target segment"},
      {"exactly the text and its zero", 30, S_OK, u"Misspelling in target segment"},
      {"one short", 29, S_FALSE, u"Misspelling in target segmen"},
      {"one character", 2, S_FALSE, u"M"},
  };
  IPluginInfo *info = check;
  for (const Case &c : cases) {
    WCHAR buffer[64];
    ULONG size = c.size;
    EXPECT_EQ(info->GetErrorText(u"1.12.1.1", buffer, &size), c.result) << c.name;
    EXPECT_EQ(std::u16string(buffer), c.text) << c.name;
    EXPECT_EQ(size, c.text.size()) << c.name;
  }
  WCHAR buffer[64];
  ULONG size = 64;
  EXPECT_EQ(info->GetErrorText(u"1.12.2.1", buffer, &size), S_OK);
  EXPECT_EQ(std::u16string(buffer), u"Misspelling in source segment");
  // size is both input and output, so it is set again before a call that depends on it; after the
  // text above it holds the length of that text, not the room in the buffer.
  size = 16;
  EXPECT_EQ(info->GetErrorText(u"1.12.3.1", buffer, &size), E_FAIL);
  EXPECT_EQ(info->GetErrorText(nullptr, buffer, &size), E_POINTER);
  size = 16;
  EXPECT_EQ(info->GetErrorId(1, buffer, &size), S_OK);
  EXPECT_EQ(std::u16string(buffer), u"1.12.2.1");
  // Five units hold four characters and the zero, so the identifier is cut to "1.12" and S_FALSE
  // says so.
  size = 5;
  EXPECT_EQ(info->GetErrorId(0, buffer, &size), S_FALSE);
  EXPECT_EQ(std::u16string(buffer), u"1.12");
  size = 16;
  // There are two identifiers, with indexes 0 and 1, so 2 is the first index out of range.
  EXPECT_EQ(info->GetErrorId(2, buffer, &size), E_INVALIDARG);
  LONG order = 0;
  EXPECT_EQ(AsPlugIn(check)->GetOrder(&order), S_OK);
  EXPECT_EQ(order, 1000);
  CLSID clsid{};
  EXPECT_EQ(static_cast<IPersist *>(check)->GetClassID(&clsid), S_OK);
  EXPECT_TRUE(IsEqualGuid(clsid, CLSID_QVOfficeSpeller));
}

// ---- settings ----

std::string Saved(iQVOfficeSpeller *check) {
  // Writes the check's settings into an empty node and describes them as "state N stored M path
  // path". The paths are read by a second plug-in that loads the same node, so they show what
  // survives saving and loading and not what the first one holds in memory.
  IQVXmlDocument *document = nullptr;
  IQVXmlNode *node = nullptr;
  EXPECT_EQ(checktest::SettingsNode("<MSOspell/>", &document, &node), S_OK);
  check->SaveValues(document, node);
  std::string out = "state " + std::to_string(check->CheckState());
  // The -1 would remain visible in the text if no CheckState had been stored.
  LONG state = -1;
  check->ReadInt(node, u"CheckState", &state);
  out += " stored " + std::to_string(state);
  iQVOfficeSpeller *other = NewCheck();
  other->SetUserMode(5);
  other->LoadValues(document, node);
  for (const std::u16string &path : other->Dictionaries()) out += " " + Narrow(path);
  AsPlugIn(other)->Release();
  node->Release();
  document->Release();
  return out;
}

TEST_F(OfficeSpeller, TheCheckStateFollowsTheUserMode) {
  struct Case {
    DWORD mode;
    DWORD loaded;
  };
  // The settings hold 7, but two bits are known: modes 2, 4 and 5 load 7 as 3, the others as 0.
  const Case cases[] = {{0, 0}, {1, 0}, {2, 3}, {4, 3}, {5, 3}, {100, 0}};
  for (const Case &c : cases) {
    iQVOfficeSpeller *one = NewCheck();
    one->SetUserMode(c.mode);
    ASSERT_EQ(checktest::LoadThroughPage(AsPlugIn(one), "<MSOspell><val Name=\"CheckState\">7</val></MSOspell>"), S_OK);
    EXPECT_EQ(one->CheckState(), c.loaded) << c.mode;
    // Setting the state directly is no way round the mode: under modes 0, 1 and 100 a 3 still
    // reads as 0 and is saved as 0.
    one->SetCheckState(3);
    EXPECT_EQ(Saved(one), "state " + std::to_string(c.loaded) + " stored " + std::to_string(c.loaded)) << c.mode;
    AsPlugIn(one)->Release();
  }
}

TEST_F(OfficeSpeller, TheDictionaryListKeepsOneEntryPerPathAndItsOrder) {
  check->SetUserMode(5);
  // AddDictionary returns the entry's index. A path already listed, compared without regard to the
  // case of A to Z, returns the index it has, here 0, and the list keeps the first spelling.
  EXPECT_EQ(check->AddDictionary(u"/d/Firma.dic"), 0u);
  EXPECT_EQ(check->AddDictionary(u"/d/b.dic"), 1u);
  EXPECT_EQ(check->AddDictionary(u"/D/FIRMA.DIC"), 0u);
  // Only A to Z fold: these are other files.
  EXPECT_EQ(check->AddDictionary(u"/d/\u00C4.dic"), 2u);
  EXPECT_EQ(check->AddDictionary(u"/d/\u00E4.dic"), 3u);
  // Index 3 takes out the last path added; 9 is past the end and must change nothing.
  check->RemoveDictionary(3);
  check->RemoveDictionary(9);
  // Remove without a list view (no selection) does nothing.
  check->RemoveSelectedDictionary();
  EXPECT_EQ(Saved(check), "state 0 stored 0 /d/Firma.dic /d/b.dic " + Narrow(u"/d/\u00C4.dic"));
  // A second load into the live plug-in adds nothing.
  const std::string xml = "<MSOspell><dictionaries><dict>/d/b.dic</dict><dict>/d/c.dic</dict><dict></dict>"
                          "</dictionaries></MSOspell>";
  // Three paths are left. The load skips b.dic, which is already there, and the empty entry, and
  // appends c.dic at index 3; the second load finds all of them present, so the size stays 4.
  ASSERT_EQ(checktest::LoadThroughPage(AsPlugIn(check), xml), S_OK);
  ASSERT_EQ(checktest::LoadThroughPage(AsPlugIn(check), xml), S_OK);
  ASSERT_EQ(check->Dictionaries().size(), 4u);
  EXPECT_EQ(check->Dictionaries()[3], u"/d/c.dic");
  // The list's data.
  int columns = 0, items = 0;
  EXPECT_EQ(check->GetSize(&columns, &items), S_OK);
  EXPECT_EQ(columns, 1);
  EXPECT_EQ(items, 4);
  const WCHAR *text = nullptr;
  EXPECT_EQ(check->GetColumnTitle(0, &text), S_OK);
  EXPECT_EQ(std::u16string(text), u"Dictionary");
  EXPECT_EQ(check->GetColumnTitle(1, &text), E_FAIL);
  // The column comes first, then the item. With four items the last valid index is 3, so item 4
  // fails below.
  EXPECT_EQ(check->GetText(0, 1, &text), S_OK);
  EXPECT_EQ(std::u16string(text), u"/d/b.dic");
  EXPECT_EQ(check->GetText(0, 4, &text), E_FAIL);
  EXPECT_EQ(check->GetText(0, 0, nullptr), E_POINTER);
}

TEST_F(OfficeSpeller, CreateNewListsOnlyAFileItMade) {
  std::filesystem::path folder = qvtest::FreshFolder("office_create");
  EXPECT_TRUE(check->CreateDictionaryFile((folder / "new.dic").u16string().c_str()));
  EXPECT_TRUE(std::filesystem::exists(folder / "new.dic"));
  // The parent folder does not exist, so no file can be made; the list then still has the one
  // entry from the first call.
  EXPECT_FALSE(check->CreateDictionaryFile((folder / "missing" / "new.dic").u16string().c_str()));
  ASSERT_EQ(check->Dictionaries().size(), 1u);
  EXPECT_EQ(check->Dictionaries()[0], (folder / "new.dic").u16string());
}

// ---- the page ----

struct PAGE_CASE {
  DWORD mode;
  std::vector<UINT> shown, hidden;
};

TEST_F(OfficeSpeller, ThePageShowsItsControlsByUserMode) {
  const PAGE_CASE cases[] = {
      {0, {110, 112, 113, 114}, {100, 101, 102}},
      {1, {110, 112, 113, 114}, {100, 101, 102}},
      {2, {100}, {101, 102, 110, 112, 113, 114}},
      {4, {101, 102, 110, 112, 113, 114}, {100}},
      {5, {101, 102, 110, 112, 113, 114}, {100}},
      {100, {100}, {}},
  };
  for (const PAGE_CASE &c : cases) {
    iQVOfficeSpeller *one = NewCheck();
    one->SetUserMode(c.mode);
    // Modes 4 and 5 start with state 1, so the read-back at the end can tell an unchanged box (1)
    // from the one ticked in mode 5.
    one->SetCheckState(c.mode >= 4 && c.mode < 100 ? 1 : 0);
    HWND parent =
        CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPEDWINDOW, 0, 0, 700, 600, nullptr, nullptr, nullptr, nullptr);
    RECT area{0, 0, 400, 400};
    IPropertyPage *page = one;
    ASSERT_EQ(page->Activate(parent, &area, FALSE), S_OK) << c.mode;
    HWND window = nullptr;
    static_cast<IOleWindow *>(one)->GetWindow(&window);
    ASSERT_TRUE(window);
    // The style bit is read instead of calling IsWindowVisible, which would be false for every
    // control here because the parent window is never shown.
    for (UINT id : c.shown) EXPECT_TRUE(GetWindowLongW(GetDlgItem(window, int(id)), GWL_STYLE) & WS_VISIBLE) << c.mode << " " << id;
    for (UINT id : c.hidden) EXPECT_FALSE(GetWindowLongW(GetDlgItem(window, int(id)), GWL_STYLE) & WS_VISIBLE) << c.mode << " " << id;
    // The list view exists in the modes that show control 110: 0, 1, 4 and 5.
    bool listed = c.mode <= 1 || (c.mode >= 4 && c.mode < 100);
    EXPECT_EQ(one->ListView() != nullptr, listed) << c.mode;
    if (c.mode == 5) {
      EXPECT_EQ(SendMessageW(GetDlgItem(window, 101), BM_GETCHECK, 0, 0), BST_CHECKED);
    }
    // The user's change of a box is read back when the page closes.
    if (c.mode == 5) SendMessageW(GetDlgItem(window, 102), BM_SETCHECK, BST_CHECKED, 0);
    // Deactivate reads the boxes, so it has to run while the page's window exists; destroying the
    // parent destroys its children too. In mode 5 box 102 adds 2 to the 1 set before, giving 3,
    // and mode 4 keeps its 1.
    page->Deactivate();
    DestroyWindow(parent);
    EXPECT_EQ(one->CheckState(), c.mode == 5 ? 3u : c.mode == 4 ? 1u : 0u) << c.mode;
    EXPECT_EQ(one->ListView(), nullptr) << c.mode;
    AsPlugIn(one)->Release();
  }
}

TEST_F(OfficeSpeller, WithoutWordTheDictionaryButtonsAreDisabled) {
  for (bool word : {true, false}) {
    if (!word) setenv("QUORVIX_OFFICE", "word=absent", 1);
    iQVOfficeSpeller *one = NewCheck();
    one->SetUserMode(5);
    one->AddDictionary(u"/d/a.dic");
    // This short run, begun and ended before the page opens, is how the check learns whether Word
    // can be had; the buttons then follow that result.
    AsCheck(one)->BeginRun(nullptr, nullptr);
    AsCheck(one)->EndRun(nullptr);
    HWND parent =
        CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPEDWINDOW, 0, 0, 700, 600, nullptr, nullptr, nullptr, nullptr);
    RECT area{0, 0, 400, 400};
    IPropertyPage *page = one;
    ASSERT_EQ(page->Activate(parent, &area, FALSE), S_OK);
    HWND window = nullptr;
    static_cast<IOleWindow *>(one)->GetWindow(&window);
    EXPECT_EQ(bool(IsWindowEnabled(GetDlgItem(window, 112))), word);
    EXPECT_EQ(bool(IsWindowEnabled(GetDlgItem(window, 114))), word);
    // Remove follows the selection.
    ASSERT_TRUE(one->ListView());
    // Selecting the row from code is followed by an explicit UpdateCmdUI, so that the button's
    // state is brought up to date before it is read. Without Word the button stays disabled even
    // with a row selected.
    const int columns[] = {0};
    const unsigned items[] = {0};
    one->ListView()->SetSelection(columns, items, 1);
    one->UpdateCmdUI(window, CMDUI_WRITE);
    EXPECT_EQ(bool(IsWindowEnabled(GetDlgItem(window, 113))), word);
    if (word) {
      // Sent as the click on the button would arrive. SendMessageW returns after the page has
      // handled it, so the list can be checked at once.
      SendMessageW(window, WM_COMMAND, MAKEWPARAM(113, BN_CLICKED), 0);
      EXPECT_TRUE(one->Dictionaries().empty());
      // No row left to remove.
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, 113)));
    }
    page->Deactivate();
    DestroyWindow(parent);
    AsPlugIn(one)->Release();
    unsetenv("QUORVIX_OFFICE");
  }
}

// ---- the script list ----

TEST_F(OfficeSpeller, TheScriptListCopiesRecordsOfAnySize) {
  auto *errors = new iScriptErrorList;
  // The extra 108 bytes make the record 300 bytes long behind an ERROR_INFO of 192, so the largest
  // size announced below is really there to be read.
  struct BIG {
    ERROR_INFO info;
    BYTE more[108];
  } big{};
  for (uint32_t size : {96u, 192u, 300u}) {
    big.info.size = size;
    big.info.flags = ERRINFO_MESSAGE | ERRINFO_VALUE | ERRINFO_PLUGIN | ERRINFO_ERRORID;
    big.info.message = u"Misspelling in target segment";
    big.info.value = size == 96 ? u"one" : u"two";
    big.info.plugIn = reinterpret_cast<IUnknown *>(check);
    // Past 96 bytes (the identifier at 112) a short record has nothing.
    big.info.errorId = u"1.12.1.1";
    EXPECT_EQ(errors->AddError(&big.info), S_OK);
  }
  EXPECT_EQ(errors->AddError(nullptr), E_POINTER);
  ASSERT_EQ(errors->Count(), 3u);
  EXPECT_EQ(errors->Record(0).errorId, nullptr);
  EXPECT_EQ(std::u16string(errors->Record(1).errorId), u"1.12.1.1");
  // The list keeps no pointer to the plug-in: both the field and its flag are cleared in the copy.
  // Short and long records alike end up as 192 bytes.
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(errors->Record(i).plugIn, nullptr);
    EXPECT_FALSE(errors->Record(i).flags & ERRINFO_PLUGIN);
    EXPECT_EQ(errors->Record(i).size, 192u);
  }
  EXPECT_EQ(errors->Text(), u"Misspelling in target segment (one)\r\nMisspelling in target segment (two)\r\n"
                            u"Misspelling in target segment (two)\r\n");
  // length, and items by number.
  DISPID id = 0;
  // Scripts reach the list by name: GetDispID turns the name into a number, and InvokeEx reads the
  // property with that number.
  BSTR name = SysAllocString(u"length");
  ASSERT_EQ(errors->GetDispID(name, 0, &id), S_OK);
  SysFreeString(name);
  VARIANT result;
  VariantInit(&result);
  DISPPARAMS none{};
  ASSERT_EQ(errors->InvokeEx(id, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.vt, VT_UI4);
  EXPECT_EQ(result.ulVal, 3u);
  // A name made of digits gets a number even past the end; with three records "3" is found by
  // name, and it is the read that fails.
  for (const WCHAR *item : {u"0", u"2", u"3"}) {
    name = SysAllocString(item);
    ASSERT_EQ(errors->GetDispID(name, 0, &id), S_OK);
    SysFreeString(name);
    VariantInit(&result);
    HRESULT hr = errors->InvokeEx(id, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
    if (item[0] == u'3') {
      EXPECT_NE(hr, S_OK);
    } else {
      EXPECT_EQ(hr, S_OK);
      EXPECT_EQ(result.vt, VT_I4);
      EXPECT_EQ(result.lVal, 0);
    }
    VariantClear(&result);
  }
  errors->Release();
  auto *empty = new iScriptErrorList;
  EXPECT_EQ(empty->Text(), u"");
  empty->Release();
}

// ---- the single-result page ----

TEST_F(OfficeSpeller, TheSingleResultPageIsReboundOnlyWhileTheCheckAloneHoldsIt) {
  IProcessSegments *run = AsCheck(check);
  ASSERT_EQ(run->BeginRun(list, nullptr), S_OK);
  CSegment first(u"Erste", {}, 0x407), second(u"Zweite", {}, 0);
  IUnknown *page = nullptr;
  // The caller gets a reference of its own in page, besides the one the check holds.
  // HeldOptionsPage takes none, so held stays valid just as long as one of the two remains.
  ASSERT_EQ(run->CheckSegment(&first.data, nullptr, &page), S_OK);
  ASSERT_TRUE(page);
  iOptionsPage *held = check->HeldOptionsPage();
  EXPECT_EQ(held->TargetText(), u"Erste");
  EXPECT_EQ(held->Language(), 0x407u);
  // Still held by the caller: a new page, the old one detached.
  IUnknown *next = nullptr;
  ASSERT_EQ(run->CheckSegment(&second.data, nullptr, &next), S_OK);
  EXPECT_NE(check->HeldOptionsPage(), held);
  // The old page is still alive through the caller's reference, which is why it can be examined
  // here. It has lost its owner and its text, so it can no longer act on the check.
  EXPECT_EQ(held->Owner(), nullptr);
  EXPECT_EQ(held->TargetText(), u"");
  page->Release();
  iOptionsPage *current = check->HeldOptionsPage();
  EXPECT_EQ(current->TargetText(), u"Zweite");
  EXPECT_EQ(current->Language(), 0u);
  // With this release the caller's last reference to the current page is gone, which is the
  // condition for using the page again.
  next->Release();
  // Only the check holds it now: the same page shows the next segment.
  ASSERT_EQ(run->CheckSegment(&first.data, nullptr, &next), S_OK);
  EXPECT_EQ(check->HeldOptionsPage(), current);
  EXPECT_EQ(current->TargetText(), u"Erste");
  EXPECT_EQ(current->Owner(), check);
  next->Release();
  run->EndRun(nullptr);
}

// ---- Word's spelling dialog ----

TEST_F(OfficeSpeller, TheSpellingDialogRunsOverTheSegmentAndWordQuitsAfterIt) {
  // Kept Word or not, the dialog ends with Word closed; the headless stand-in closes its
  // dialog by itself after a few seconds.
  check->SetUserMode(5);
  check->SetCheckState(iQVOfficeSpeller::kKeepWord);
  IProcessSegments *run = AsCheck(check);
  // The tag ranges are "<b>" at 0-3 and "</b>" at 19-23, around the 16 characters of "Die
  // Einstelungen".
  CSegment segment(u"<b>Die Einstelungen</b>", {{0, 3}, {19, 23}}, 0x407);
  IUnknown *page = nullptr;
  ASSERT_EQ(run->BeginRun(list, nullptr), S_OK);
  ASSERT_EQ(run->CheckSegment(&segment.data, nullptr, &page), S_OK);
  ASSERT_TRUE(page);
  iOptionsPage *options = check->HeldOptionsPage();
  // The page keeps the full text, tags included.
  EXPECT_EQ(options->TargetText(), u"<b>Die Einstelungen</b>");
  auto started = std::chrono::steady_clock::now();
  // The parameters are those of a WM_COMMAND for a click on control 201, handed straight to the
  // handler, which does not return before the dialog has closed.
  WPARAM command = MAKEWPARAM(201, BN_CLICKED);
  LPARAM none = 0;
  options->OnSpellButton(&command, &none);
  // Modal until the dialog went (so it was shown), then back.
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, std::chrono::seconds(2));
  EXPECT_LT(took, std::chrono::seconds(30));
  // The state asks for Word to be kept, yet the check must have let go of both Word and its
  // document once the dialog is over.
  EXPECT_FALSE(check->Application());
  EXPECT_FALSE(check->Document());
  page->Release();
  run->EndRun(nullptr);
}

// The host of the single-result page: its window is the dialog's owner.
class CWindowHost final : public bUnk, public IWindow {
 public:
  // The window is borrowed: the test that creates it also destroys it, after the check has given
  // up this host.
  explicit CWindowHost(HWND window) : window(window) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualGuid(riid, IID_IWindow)) {
      *ppv = static_cast<IWindow *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetWindow(HWND *out) override {
    *out = window;
    return S_OK;
  }
  HRESULT Create() override { return E_NOTIMPL; }
  HRESULT GetWindowRect(RECT *) override { return E_NOTIMPL; }
  HRESULT Move(RECT *) override { return E_NOTIMPL; }
  HWND window;
};

TEST_F(OfficeSpeller, WordsSpellingDialogIsCentredOverTheHostsWindow) {
  HWND owner = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 300, 200, 600, 400, nullptr, nullptr, nullptr,
                               nullptr);
  ASSERT_TRUE(owner);
  auto *host = new CWindowHost(owner);
  AsPlugIn(check)->SetHost(static_cast<IWindow *>(host));
  // The windows present before the dialog are noted after the owner was created, so the watcher
  // does not take the owner for the dialog.
  std::vector<HWND> before = CDialogCenterer::CandidateWindows();
  // A watcher records where the word processor's dialog stands while it is open.
  std::atomic<bool> done{false};
  RECT seen{};
  // SpellDialog blocks this thread until the dialog closes, so the position has to be sampled from
  // another one. Once the dialog is gone it is no longer among the candidates, and seen keeps its
  // last position.
  std::thread watcher([&] {
    while (!done) {
      for (HWND window : CDialogCenterer::CandidateWindows()) {
        if (std::find(before.begin(), before.end(), window) != before.end()) continue;
        GetWindowRect(window, &seen);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  // The length is that of the text: 3 + 1 + 12 = 16 characters.
  check->SpellDialog(u"Die Einstelungen", 16, 0x407);
  done = true;
  // seen is an ordinary variable written by the watcher, so it is read after the join. Had no
  // dialog appeared, it would still be all zero and the checks below would fail.
  watcher.join();
  // The dialog's centre is the owner's (600, 400), give or take a pixel of rounding.
  EXPECT_NEAR((seen.left + seen.right) / 2, 600, 1);
  EXPECT_NEAR((seen.top + seen.bottom) / 2, 400, 1);
  EXPECT_FALSE(check->Application());
  AsPlugIn(check)->SetHost(nullptr);
  host->Release();
  DestroyWindow(owner);
}

// ---- the dialog centring ----

TEST(DialogCenterer, MovesTheNewPopupOverTheOwnerAndRestoresTheCursor) {
  HWND owner = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, nullptr, nullptr, nullptr,
                               nullptr);
  ASSERT_TRUE(owner);
  // A known cursor is set first and the earlier one kept, so the test can see the arrow come back
  // after Stop and still leave the cursor as it found it.
  HCURSOR before = SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  HCURSOR arrow = GetCursor();
  CDialogCenterer centerer;
  centerer.Start(owner);
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_WAIT));
  // The popup is created after Start, so it is new to the centerer, and at 0,0, so that any other
  // left edge shows it has been moved.
  HWND dialog = CreateWindowExW(0, u"STATIC", u"dialog", WS_POPUP | WS_VISIBLE | WS_CAPTION, 0, 0, 100, 80, nullptr,
                                nullptr, nullptr, nullptr);
  ASSERT_TRUE(dialog);
  RECT r{};
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Messages are dispatched while waiting, so work that reaches this thread as messages can run.
  // The wait ends at the first move or after five seconds, when the position checks fail.
  while (std::chrono::steady_clock::now() < until) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    GetWindowRect(dialog, &r);
    if (r.left != 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The owner's centre (300, 250); the dialog's box keeps its size.
  EXPECT_EQ(r.left, 250);
  // Half the dialog's size is taken from the centre: 300 - 100 / 2 = 250 and 250 - 80 / 2 = 210.
  EXPECT_EQ(r.top, 210);
  EXPECT_EQ(r.right - r.left, 100);
  centerer.Stop();
  EXPECT_FALSE(centerer.Running());
  EXPECT_EQ(GetCursor(), arrow);
  SetCursor(before);
  DestroyWindow(dialog);
  DestroyWindow(owner);
}

}  // namespace
