// The check run in-process: findings of both sides with the real language objects and
// picture classes, missing dictionaries, the published identifiers and the object's
// identity.
#include <gtest/gtest.h>
#include <initializer_list>

#include <cstdlib>
#include <string>

#include "support.h"
#include "support/com_ptr.h"

using namespace spelltest;
using qvtest::Ptr;

namespace {

std::string SideXml(int active, int usage) {
  return "<val Name=\"active\">" + std::to_string(active) + "</val><val Name=\"usage\">" + std::to_string(usage) +
         "</val>";
}

// The check with the folder and both sides' switches, loaded as the page loads them.
void Load(iQVPlugIn *check, const std::filesystem::path &folder, int source, int target) {
  std::string xml = "<Hunspell><val Name=\"dictionary_path\">" + folder.string() + "</val><source>" +
                    SideXml(source, 1) + "</source><target>" + SideXml(target, 1) + "</target></Hunspell>";
  Ptr<IQVXmlDocument> document;
  Ptr<IQVXmlNode> node;
  ASSERT_EQ(checktest::SettingsNode(xml, &document.p, &node.p), S_OK);
  check->LoadValues(document, node);
}

class SpellRun : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = EnglishGermanFolder("speller_run");
    check = NewCheck();
    list = new CList();
  }
  void TearDown() override {
    check->EndRun(nullptr);
    list->Release();
    AsPlugIn(check)->Release();
  }
  struct Case {
    const char *name;
    const char16_t *source, *target;
    const char *findings;  // "id|word|side:from-to" joined by ';'
  };
  // Each case's segment checked on its own.
  void ExpectFindings(std::initializer_list<Case> cases) {
    for (const Case &c : cases) {
      list->recorder.entries.clear();
      CSegment segment(c.source, c.target);
      check->ProcessSegment(&segment.data);
      EXPECT_EQ(Findings(*list), c.findings) << c.name;
    }
  }
  iQVPlugIn *check = nullptr;
  CList *list = nullptr;
  std::filesystem::path folder;
  checktest::CLanguage english{0x409}, german{0x407}, french{0x40C};
};

TEST_F(SpellRun, RejectedWordsOfBothSidesWithTheirPositions) {
  Load(check, folder, 1, 1);
  ASSERT_EQ(check->SetLanguages(english, german), S_OK);
  ASSERT_EQ(check->BeginFile(list, nullptr), S_OK);
  const struct {
    const char16_t *source, *target;
  } segments[] = {
      {u"Please recieve the file.", u"Bitte empfangen Sie die Datei."},
      {u"teh teh", u"Die Gr\u00F6\u00DFe wird gepr\u00FCft."},
      {u"", u""},
      {u"Open {qxzt} 3D settings", u"Die Strasse{qxzt}ist 1000m lang"},
  };
  uint32_t index = 0;
  for (const auto &s : segments) {
    CSegment segment(s.source, s.target, index++);
    EXPECT_EQ(check->ProcessSegment(&segment.data), S_OK);
  }
  EXPECT_EQ(Findings(*list),
            "1.12.2.1|recieve|s:7-14;1.12.2.1|teh|s:0-3;1.12.2.1|teh|s:4-7;1.12.1.1|Strasse|t:4-11");
  EXPECT_EQ(list->details, (std::vector<int>{1, 1, 1, 2}));
  EXPECT_EQ(Narrow(list->recorder.entries[0].type), "Spell checker");
  EXPECT_EQ(Narrow(list->recorder.entries[0].message), "Misspelling in source segment");
  EXPECT_EQ(Narrow(list->recorder.entries[3].message), "Misspelling in target segment");
}

// Abbreviations the dictionary lists with their period and compounds it knows only with
// their hyphen are accepted; a rejected compound is one word to a dictionary that counts
// the hyphen into words (as Debian's German ones do) and is reported whole.
TEST_F(SpellRun, AbbreviationsWithTheirPeriodAndHyphenatedCompounds) {
  // German words of the cases; "Sicherungs" and "Stick" are none, "ggf." only with its period.
  folder = EnglishAndGermanWordsFolder("speller_run_compounds",
                                       {"starten", "Sie", "ggf.", "evtl.", "neu", "das", "ist", "Rettungsmedium", "die",
                                        "Sicherungs-Datei", "Arbeits-Speicher-Verwaltung", "E-Mail", "Datei",
                                        "Dienst", "als"});
  Load(check, folder, 1, 1);
  ASSERT_EQ(check->SetLanguages(english, german), S_OK);
  ASSERT_EQ(check->BeginFile(list, nullptr), S_OK);
  const struct {
    const char *name;
    const char16_t *target;
    const char *findings;
  } cases[] = {
      {"abbreviation with its period", u"Starten Sie ggf. neu.", ""},
      {"second abbreviation", u"evtl.", ""},
      {"abbreviation at the start of a sentence", u"Ggf. neu starten", ""},
      {"abbreviation without its period", u"ggf neu", "1.12.1.1|ggf|t:0-3"},
      {"period not directly behind the word", u"ggf .", "1.12.1.1|ggf|t:0-3"},
      {"period behind a misspelt last word", u"Das ist das Rettungsmedim.", "1.12.1.1|Rettungsmedim|t:12-25"},
      {"compound with a linking s", u"Die Sicherungs-Datei", ""},
      {"compound of three", u"Arbeits-Speicher-Verwaltung.", ""},
      {"compound of two words", u"E-Mail", ""},
      {"misspelling inside a compound", u"Die Sicherrungs-Datei", "1.12.1.1|Sicherrungs-Datei|t:4-21"},
      {"compound rejected: reported whole", u"Sicherungs-Dattei", "1.12.1.1|Sicherungs-Dattei|t:0-17"},
      {"hyphen between blanks joins nothing", u"Sicherungs - Datei", "1.12.1.1|Sicherungs|t:0-10"},
      {"hyphen behind an inline code joins nothing", u"Sicherungs{x}-Datei", "1.12.1.1|Sicherungs|t:0-10"},
      // The dictionary has neither "Stick" nor "Cloud", so it rejects these compounds too.
      {"compound with a part the dictionary lacks", u"USB-Stick", "1.12.1.1|USB-Stick|t:0-9"},
      {"second compound with a part the dictionary lacks", u"Cloud-Dienst", "1.12.1.1|Cloud-Dienst|t:0-12"},
      {"words in capitals the dictionary lacks", u"Die TMX-Datei als XLIFF",
       "1.12.1.1|TMX-Datei|t:4-13;1.12.1.1|XLIFF|t:18-23"},
      {"a misspelling with a capital first letter", u"Die Dattei", "1.12.1.1|Dattei|t:4-10"},
      {"capitals with a small letter", u"Die TMXe", "1.12.1.1|TMXe|t:4-8"},
  };
  for (const auto &c : cases) {
    list->recorder.entries.clear();
    CSegment segment(u"", c.target);
    check->ProcessSegment(&segment.data);
    EXPECT_EQ(Findings(*list), c.findings) << c.name;
  }
}

// A word that stands unchanged in the source (a name, a code, a term kept from it) is no
// misspelling of the target; a misspelt word of the translation beside it still is.
TEST_F(SpellRun, WordsKeptFromTheSourceAreNoTargetMisspellings) {
  Load(check, folder, 0, 1);
  ASSERT_EQ(check->SetLanguages(english, german), S_OK);
  ASSERT_EQ(check->BeginFile(list, nullptr), S_OK);
  ExpectFindings({
      {"a name kept", u"Contact Fooberg in Osaka.", u"Wenden Sie sich an Fooberg in Osaka.", ""},
      {"a term kept at the start", u"Overrides apply to all Orders.", u"Overrides gelten f\u00FCr alle Orders.", ""},
      {"a planted misspelling beside a kept name", u"Contact Fooberg.", u"Wenden Sie sich an Fooberg wegen der Dattei.",
       "1.12.1.1|Dattei|t:37-43"},
      {"the word only inside a longer source word", u"Contact Foobergs.", u"Fooberg", "1.12.1.1|Fooberg|t:0-7"},
      {"the source writes it otherwise than in its first letter", u"contact FOOberg", u"Fooberg",
       "1.12.1.1|Fooberg|t:0-7"},
      {"a noun kept with a capital first letter", u"Open the cloud.", u"\u00D6ffnen Sie die Cloud.", ""},
      // A hyphenated compound is one word to Debian's German dictionary: it counts whole.
      {"a hyphenated compound kept whole", u"Open the Fooberg-Dattei.", u"\u00D6ffnen Sie die Fooberg-Dattei.", ""},
      {"a kept noun inside a hyphenated compound", u"Open the cloud service.", u"\u00D6ffnen Sie den Cloud-Dienst.",
       "1.12.1.1|Cloud-Dienst|t:15-27"},
      {"a kept part of a hyphenated compound, the other misspelt", u"Open the Fooberg file.",
       u"\u00D6ffnen Sie die Fooberg-Dattei.", "1.12.1.1|Fooberg-Dattei|t:15-29"},
      // A token of letters glued to digits or signs counts whole.
      {"letters and digits kept", u"Open Sheet2.", u"\u00D6ffnen Sie Sheet2.", ""},
      {"an ordinal kept", u"See the 1st column.", u"Siehe Spalte 1st.", ""},
      {"a letter after digits kept", u"Type 100\u00EB here.", u"Geben Sie 100\u00EB ein.", ""},
      {"letters glued to a sign kept", u"Use #Fooq.", u"Verwenden Sie #Fooq.", ""},
      {"the token changed: its letters are checked", u"Open Sheet2.", u"\u00D6ffnen Sie Sheet3.",
       "1.12.1.1|Sheet|t:11-16"},
  });
}

// Text of software strings that is no prose: a menu text's access key inside a word, file
// extensions and dotted names, a word written right after an escape; a misspelling beside
// them is still found. A word with a capital inside is the dictionary's to judge.
TEST_F(SpellRun, AccessKeysExtensionsAndEscapes) {
  Load(check, folder, 1, 0);
  ASSERT_EQ(check->SetLanguages(english, german), S_OK);
  ASSERT_EQ(check->BeginFile(list, nullptr), S_OK);
  const struct {
    const char *name;
    const char16_t *source;
    const char *findings;
  } cases[] = {
      {"an access key inside a word", u"Adva&nced settings", ""},
      {"an access key in a misspelt word", u"Adva&ncd settings", "1.12.2.1|Adva|s:0-4;1.12.2.1|ncd|s:5-8"},
      {"file extensions and a dotted name", u"Save as *.xlf, file.tmx or java.lang", ""},
      {"a misspelling after a sentence's full stop", u"Saved. Recieve it.", "1.12.2.1|Recieve|s:7-14"},
      {"capitals inside names and codes the dictionary lacks", u"Open the ToolBar in InDesign",
       "1.12.2.1|ToolBar|s:9-16;1.12.2.1|InDesign|s:20-28"},
      {"a code joined to digits", u"Save as utf-8 or utf-16", ""},
      {"a misspelling before a hyphen and a word", u"a utf-file", "1.12.2.1|utf|s:2-5"},
      {"a word after an escape", u"Not found.\\nwrite a new one", ""},
      {"a misspelt word after an escape", u"\\nwrtie", "1.12.2.1|nwrtie|s:1-7"},
  };
  for (const auto &c : cases) {
    list->recorder.entries.clear();
    CSegment segment(c.source, u"");
    check->ProcessSegment(&segment.data);
    EXPECT_EQ(Findings(*list), c.findings) << c.name;
  }
}

// A source word the translation keeps unchanged is a name or a code; a target that is the
// source unchanged keeps nothing.
TEST_F(SpellRun, SourceWordsTheTranslationKeepsAreNoSourceMisspellings) {
  Load(check, folder, 1, 0);
  ASSERT_EQ(check->SetLanguages(english, german), S_OK);
  ASSERT_EQ(check->BeginFile(list, nullptr), S_OK);
  ExpectFindings({
      {"a name the translation keeps", u"Requires xulrunner 2.", u"Erfordert xulrunner 2.", ""},
      {"a misspelling the translation does not keep", u"Recieve xulrunner.", u"Empfangen Sie xulrunner.",
       "1.12.2.1|Recieve|s:0-7"},
      {"a misspelling of an untranslated target", u"Recieve it.", u"Recieve it.", "1.12.2.1|Recieve|s:0-7"},
  });
}

// Words made of a prefix and a word the dictionary knows are the dictionary's to judge:
// what it does not list is reported.
TEST_F(SpellRun, WordsMadeOfAPrefixAndAKnownWord) {
  folder = EnglishAndGermanWordsFolder("speller_run_prefixes", {"das", "System", "kann", "Set", "nicht", "f\u00FCllen",
                                                                "die", "F\u00FCllung", "dauert", "ist",
                                                                "Wiederherstellung", "Herstellung"});
  Load(check, folder, 1, 1);
  ASSERT_EQ(check->SetLanguages(english, german), S_OK);
  ASSERT_EQ(check->BeginFile(list, nullptr), S_OK);
  ExpectFindings({
      {"English prefixes", u"Open the submenu to unapprove preformatted text.", u"",
       "1.12.2.1|submenu|s:9-16;1.12.2.1|unapprove|s:20-29;1.12.2.1|preformatted|s:30-42"},
      {"a prefix at the start of a sentence", u"Unapproving it resets it.", u"", "1.12.2.1|Unapproving|s:0-11"},
      {"a German separable prefix", u"", u"Das System kann das Set nicht vorf\u00FCllen.",
       "1.12.1.1|vorf\xC3\xBCllen|t:30-39"},
      {"a German noun after a prefix", u"", u"Die Vorf\u00FCllung dauert.", "1.12.1.1|Vorf\xC3\xBCllung|t:4-14"},
      {"a misspelling that looks like a prefix and a word", u"Wait untill noon.", u"", "1.12.2.1|untill|s:5-11"},
      {"a misspelt word after a prefix", u"Open the submneu.", u"", "1.12.2.1|submneu|s:9-16"},
      {"a known part too short to count", u"", u"Das ist abst.", "1.12.1.1|abst|t:8-12"},
      {"a prefix of the other language", u"Vorsave it.", u"", "1.12.2.1|Vorsave|s:0-7"},
      {"a planted German misspelling after a prefix", u"", u"Die Wiederherstelung", "1.12.1.1|Wiederherstelung|t:4-20"},
  });
}

// With Debian's German dictionary the target's findings are the words it rejects (as
// `hunspell -l` gives them with the same dictionary: words joined by hyphens are one word)
// less the words and whole tokens that stand in the source. Words in capitals, words with
// a capital inside, words made of a prefix and a known word and compounds with a part
// from the source are reported when the dictionary rejects them.
TEST_F(SpellRun, TargetFindingsAreTheDictionarysVerdictLessTheSourcesWords) {
  Load(check, folder, 0, 1);
  ASSERT_EQ(check->SetLanguages(english, german), S_OK);
  ASSERT_EQ(check->BeginFile(list, nullptr), S_OK);
  ExpectFindings({
      {"compounds with an abbreviation", u"Confirm that the AC line is in the AC fluid detector.",
       u"Sicherstellen, dass sich der AK-Schlauch im AK-Fl\u00FCssigkeitsdetektor befindet.",
       "1.12.1.1|AK-Schlauch|t:29-40;1.12.1.1|AK-Fl\xC3\xBCssigkeitsdetektor|t:44-67"},
      {"a compound after a slash", u"If the inlet:AC ratio is too high",
       u"Wenn das Blut/AK-Verh\u00E4ltnis zu hoch ist", "1.12.1.1|AK-Verh\xC3\xA4ltnis|t:14-27"},
      {"a compound with a part in capitals", u"Touch Disable to disable the AIM system.",
       u"'Deaktivieren' dr\u00FCcken, um das ASM-System zu deaktivieren.", "1.12.1.1|ASM-System|t:31-41"},
      {"a compound with a capital inside", u"Consider starting a saline drip.",
       u"Ggf. NaCl-Infusion starten", "1.12.1.1|NaCl-Infusion|t:5-18"},
      {"a prefix and a known word", u"The system cannot prime a set.",
       u"Das System kann ein solches Set nicht vorf\u00FCllen.", "1.12.1.1|vorf\xC3\xBCllen|t:38-47"},
      {"a compound the dictionary knows", u"Priming takes a while.", u"Die Vorf\u00FCllung dauert.", ""},
      {"a compound whose first part stands in the source", u"Insert a USB stick.",
       u"Stecken Sie einen USB-Stick ein.", "1.12.1.1|USB-Stick|t:18-27"},
      {"a word in capitals the source has", u"Save as XLIFF.", u"Als XLIFF speichern.", ""},
      {"a word in capitals the source lacks", u"Save it.", u"Als XLIFF speichern.", "1.12.1.1|XLIFF|t:4-9"},
      {"a compound of a source word", u"Open the XLIFF file.", u"Die XLIFF-Datei \u00F6ffnen.",
       "1.12.1.1|XLIFF-Datei|t:4-15"},
      {"a name with a capital inside the source has", u"Open the ToolBar.", u"Die ToolBar \u00F6ffnen.", ""},
      {"a name with a capital inside the source lacks", u"Open the toolbar.", u"Die ToolBar \u00F6ffnen.",
       "1.12.1.1|ToolBar|t:4-11"},
  });
}

TEST_F(SpellRun, ASideSwitchedOffIsSkipped) {
  Load(check, folder, 0, 1);
  ASSERT_EQ(check->SetLanguages(english, german), S_OK);
  EXPECT_EQ(check->RunFlags(), DWORD(iQVPlugIn::kTargetReady | iQVPlugIn::kLanguagesSet));
  ASSERT_EQ(check->BeginFile(list, nullptr), S_OK);
  CSegment segment(u"recieve", u"Fehlr");
  check->ProcessSegment(&segment.data);
  EXPECT_EQ(Findings(*list), "1.12.1.1|Fehlr|t:0-5");
}

TEST_F(SpellRun, AMissingDictionaryIsReportedOncePerFileIntoThatFilesList) {
  Load(check, folder, 1, 1);
  CList *second = new CList();
  for (CList *file : {list, second}) {
    EXPECT_EQ(check->SetLanguages(english, french), E_FAIL);
    EXPECT_EQ(check->BeginFile(file, nullptr), E_FAIL);
    CSegment segment(u"recieve", u"fichier");
    check->ProcessSegment(&segment.data);
    check->EndFile(nullptr);
  }
  for (CList *file : {list, second}) {
    EXPECT_EQ(Findings(*file), "1.12.1.2|French (France) 1036 (040C);1.12.2.1|recieve|s:0-7");
    EXPECT_EQ(file->details, (std::vector<int>{3, 1}));
    EXPECT_EQ(file->recorder.entries[0].segment, -2);
    EXPECT_EQ(Narrow(file->recorder.entries[0].message), "No wordbook for target language");
  }
  // A file begun without new languages reports nothing (the languages flag is clear).
  CList *third = new CList();
  EXPECT_EQ(check->BeginFile(third, nullptr), S_OK);
  EXPECT_EQ(Findings(*third), "");
  third->Release();
  second->Release();
}

// An environment variable set for one test and put back after it.
class CEnvironment {
 public:
  CEnvironment(const char *name, const std::string &value) : name_(name) {
    const char *old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~CEnvironment() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }
  CEnvironment(const CEnvironment &) = delete;
  CEnvironment &operator=(const CEnvironment &) = delete;

 private:
  const char *name_;
  bool had_ = false;
  std::string old_;
};

// Without a folder of the settings, a language the profile's folder has no dictionary for
// is looked up in the system's folders by its locale name: hunspell/ of the user's data
// folder and of the data folders, then Debian's /usr/share/hunspell. A folder the settings
// name is the only one looked in.
TEST_F(SpellRun, WithoutAFolderOfItsOwnTheSystemsDictionaryFoldersAreLookedIn) {
  const std::filesystem::path data = qvtest::FreshFolder("speller_xdg_data");
  std::filesystem::create_directories(data / "hunspell");
  for (const char *extension : {".dic", ".aff"})  // a French dictionary no system folder has
    std::filesystem::create_symlink(std::string(kDebianDictionaries) + "/de_DE" + extension,
                                    data / "hunspell" / (std::string("fr_FR") + extension));
  CEnvironment home("XDG_DATA_HOME", data.string());
  CEnvironment dirs("XDG_DATA_DIRS", (data / "none").string());
  iQVPlugIn *fresh = NewCheck();  // no settings loaded: no folder of its own
  EXPECT_EQ(fresh->SetLanguages(english, french), S_OK);
  EXPECT_EQ(fresh->RunFlags() & iQVPlugIn::kTargetReady, DWORD(iQVPlugIn::kTargetReady));
  EXPECT_EQ(fresh->SetLanguages(english, german), S_OK) << "Debian's folder";
  EXPECT_EQ(fresh->RunFlags() & iQVPlugIn::kTargetReady, DWORD(iQVPlugIn::kTargetReady));
  fresh->EndRun(nullptr);
  AsPlugIn(fresh)->Release();

  const std::filesystem::path empty = qvtest::FreshFolder("speller_named_folder");
  Load(check, empty, 0, 1);
  EXPECT_EQ(check->SetLanguages(english, german), E_FAIL) << "only the named folder";
  EXPECT_EQ(check->RunFlags() & iQVPlugIn::kTargetReady, 0u);
}

TEST_F(SpellRun, TheSourceSideIsReportedFirstAndASwitchedOffSideNever) {
  Load(check, folder, 1, 1);
  EXPECT_EQ(check->SetLanguages(french, french), E_FAIL);
  EXPECT_EQ(check->BeginFile(list, nullptr), E_FAIL);
  EXPECT_EQ(Findings(*list), "1.12.2.2|French (France) 1036 (040C)");
  EXPECT_EQ(list->details, (std::vector<int>{4}));
  check->EndRun(nullptr);
  Load(check, folder, 0, 1);
  EXPECT_EQ(check->SetLanguages(french, german), S_OK);
  CList *other = new CList();
  EXPECT_EQ(check->BeginFile(other, nullptr), S_OK);
  EXPECT_EQ(Findings(*other), "");
  other->Release();
}

TEST_F(SpellRun, WithoutAnErrorListNothingIsReported) {
  Load(check, folder, 1, 1);
  ASSERT_EQ(check->SetLanguages(english, german), S_OK);
  CSegment segment(u"recieve", u"Fehlr");
  EXPECT_EQ(check->ProcessSegment(&segment.data), S_OK);
  EXPECT_EQ(check->BeginFile(nullptr, nullptr), E_FAIL);
  EXPECT_EQ(check->ProcessSegment(nullptr), S_OK);
}

TEST_F(SpellRun, AScriptReplacingADictionaryDoesNotFreeTheOneTheRunReads) {
  Load(check, folder, 1, 1);
  ASSERT_EQ(check->SetLanguages(english, german), S_OK);
  ASSERT_EQ(check->BeginFile(list, nullptr), S_OK);
  // The script's dictionary replaces the side's; the side's old one is released there.
  iDictionary *replacement = new iDictionary();
  DISPID id = 0;
  BSTR name = SysAllocString(u"targetdictionary");
  ASSERT_EQ(check->GetDispID(name, 0, &id), S_OK);
  SysFreeString(name);
  VARIANT argument;
  argument.vt = VT_DISPATCH;
  argument.pdispVal = replacement->AsDispatch();
  DISPPARAMS params{&argument, nullptr, 1, 0};
  ASSERT_EQ(check->InvokeEx(id, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr), S_OK);
  replacement->Release();
  // The run still reads the dictionary of its SetLanguages.
  CSegment segment(u"file", u"Fehlr Datei");
  check->ProcessSegment(&segment.data);
  EXPECT_EQ(Findings(*list), "1.12.1.1|Fehlr|t:0-5");
  // The next SetLanguages takes the side's dictionary: the script's, empty, so the side is
  // not ready and its language counts as lacking a dictionary; the language stays the same.
  EXPECT_EQ(check->SetLanguages(english, german), E_FAIL);
  EXPECT_EQ(check->RunFlags() & iQVPlugIn::kTargetReady, 0u);
}

TEST(SpellInfo, PublishedIdentifiersAndTexts) {
  iQVPlugIn *check = NewCheck();
  IPluginInfoEx *info = check;
  const char *ids[] = {"1.12.1.1", "1.12.1.2", "1.12.2.1", "1.12.2.2"};
  for (ULONG i = 0; i < 4; ++i) {
    WCHAR buffer[32] = {};
    ULONG size = 32;
    ASSERT_EQ(info->GetErrorId(i, buffer, &size), S_OK);
    EXPECT_EQ(Narrow(buffer), ids[i]);
    EXPECT_EQ(size, 8u);
  }
  WCHAR buffer[64] = {};
  ULONG size = 64;
  EXPECT_EQ(info->GetErrorId(4, buffer, &size), E_INVALIDARG);
  EXPECT_EQ(info->GetErrorId(0, nullptr, &size), E_POINTER);
  size = 0;
  EXPECT_EQ(info->GetErrorId(0, buffer, &size), S_OK);
  size = 64;
  ASSERT_EQ(info->GetErrorText(u"1.12.1.2", buffer, &size), S_OK);
  EXPECT_EQ(Narrow(buffer), "No wordbook for target language");
  size = 64;
  EXPECT_EQ(info->GetErrorText(u"1.12", buffer, &size), E_INVALIDARG);
  size = 64;
  EXPECT_EQ(info->GetErrorText(u"1.12.3.1", buffer, &size), E_INVALIDARG);
  size = 0;
  EXPECT_EQ(info->GetErrorText(u"1.12.1.1", buffer, &size), E_POINTER);
  size = 6;
  ASSERT_EQ(info->GetErrorText(u"1.12.2.1", buffer, &size), S_OK);
  EXPECT_EQ(Narrow(buffer), "Missp");
  EXPECT_EQ(size, 5u);
  // Defaults: the source check off, the target check on.
  const struct {
    const WCHAR *id;
    HRESULT hr;
    int enabled;
  } cases[] = {{u"1.12.2.1", S_OK, 0}, {u"1.12.2.2", S_OK, 0}, {u"1.12.1.1", S_OK, 1}, {u"1.12.1.2", S_OK, 1},
               {u"1.12", E_INVALIDARG, -1}};
  for (const auto &c : cases) {
    int enabled = -1;
    EXPECT_EQ(info->IsErrorEnabled(c.id, &enabled), c.hr) << Narrow(c.id);
    EXPECT_EQ(enabled, c.enabled) << Narrow(c.id);
  }
  EXPECT_EQ(info->IsErrorEnabled(u"1.12.1.1", nullptr), E_POINTER);
  AsPlugIn(check)->Release();
}

TEST(SpellInfo, IdentityAndModule) {
  Ptr<IPlugIn> plugin;
  ASSERT_EQ(checktest::FromModule(u"QVSpeller.dll", IID_IPlugIn, &plugin.p), S_OK);
  void *info = nullptr, *infoEx = nullptr;
  ASSERT_EQ(plugin->QueryInterface(IID_IPluginInfo, &info), S_OK);
  ASSERT_EQ(plugin->QueryInterface(IID_IPluginInfoEx, &infoEx), S_OK);
  EXPECT_EQ(info, infoEx);
  static_cast<IUnknown *>(info)->Release();
  static_cast<IUnknown *>(infoEx)->Release();
  LONG order = 0;
  EXPECT_EQ(plugin->GetOrder(&order), S_OK);
  EXPECT_EQ(order, 882);
  Ptr<IPersist> persist;
  ASSERT_EQ(plugin->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist.p)), S_OK);
  CLSID clsid{};
  EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
  EXPECT_TRUE(IsEqualGuid(clsid, CLSID_QVSpeller));
  EXPECT_EQ(persist->GetClassID(nullptr), E_POINTER);
  for (REFIID riid : {IID_IProcessSegments, IID_IPropertyPage, IID_IPropertyValidate, IID_IExtractIconW,
                      IID_IDispatch, IID_IDispatchEx}) {
    IUnknown *part = nullptr;
    EXPECT_EQ(plugin->QueryInterface(riid, reinterpret_cast<void **>(&part)), S_OK);
    if (part) part->Release();
  }
  auto get = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(SpellerModule(), "DllGetClassObject"));
  ASSERT_TRUE(get);
  Ptr<IClassFactory> factory;
  ASSERT_EQ(get(CLSID_QVSpeller, IID_IClassFactory, reinterpret_cast<void **>(&factory.p)), S_OK);
  IUnknown *made = nullptr;
  EXPECT_EQ(factory->CreateInstance(plugin, IID_IPlugIn, reinterpret_cast<void **>(&made)), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(made, nullptr);
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatchEx, reinterpret_cast<void **>(&made)), S_OK);
  made->Release();
}

}  // namespace
