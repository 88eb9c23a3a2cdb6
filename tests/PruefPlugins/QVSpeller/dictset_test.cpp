// The dictionary side: encoding names both ways, affix paths, folder joins, the list of
// additional dictionaries with its settings format, the dictionary path of a side by
// usage, and the dictionary object over Debian's dictionaries.
#include <gtest/gtest.h>

#include <fstream>
#include "dictset.h"
#include "settings/settingstext.h"
#include "encoding.h"
#include "support.h"
#include "support/com_ptr.h"

using namespace spelltest;

namespace {

// Names are matched with their case: "ISO8859-1" gives 28591, while "iso8859-1" counts as unknown.
// An unknown or empty name still yields a usable code page, 65001, so only the known flag tells a
// real "UTF-8" from the fallback.
TEST(Encoding, NamesToCodePages) {
  const struct {
    const char *name;
    UINT codePage;
    int known;
  } cases[] = {
      {"ISO8859-1", 28591, 1},  {"iso8859-1", 65001, 0}, {"ISO8859-9", 28599, 1},   {"ISO8859-10", 28600, 1},
      {"ISO8859-13", 28603, 1}, {"ISO8859-14", 28604, 1}, {"ISO8859-15", 28605, 1}, {"KOI8-RU", 21866, 1},
      {"KOI8-U", 21866, 1},     {"KOI8-R", 20866, 1},     {"UTF-8", 65001, 1},       {"microsoft-cp1251", 1251, 1},
      {"ISCII-DEVANAGARI", 57002, 1}, {"GBK", 936, 1},    {"", 65001, 0},            {"ISO8859-16", 65001, 0},
  };
  for (const auto &c : cases) {
    // Starts at a value that is neither 0 nor 1, so a call that leaves the flag unwritten fails
    // the comparison below.
    int known = -1;
    EXPECT_EQ(CodePageFromEncoding(c.name, &known), c.codePage) << c.name;
    EXPECT_EQ(known, c.known) << c.name;
  }
  // The length limits what is read: 9 characters of "ISO8859-1x" are "ISO8859-1", hence 28591.
  // Reading on to the zero would meet an unknown name. The third argument is the caller's
  // fallback, which the null name in the next check returns as 7.
  EXPECT_EQ(EncodingToCodePage("ISO8859-1x", 9, 7), 28591u);
  EXPECT_EQ(EncodingToCodePage(nullptr, -1, 7), 7u);
}

// The way back is not an exact inverse. KOI8-RU and KOI8-U both lead to 21866, which comes back as
// KOI8-U, and the two code pages 20936 and 51936 share the name GB2312. A code page without a name
// gives an empty string, not a null pointer; EXPECT_STREQ tells the two apart.
TEST(Encoding, CodePagesToNames) {
  const struct {
    UINT codePage;
    const char *name;
  } cases[] = {{21866, "KOI8-U"}, {20936, "GB2312"}, {51936, "GB2312"}, {28591, "ISO8859-1"}, {28600, "ISO8859-10"},
               {28604, "ISO8859-14"}, {65001, "UTF-8"}, {1251, "microsoft-cp1251"}, {1252, ""}, {0, ""}};
  for (const auto &c : cases) EXPECT_STREQ(CodePageToEncoding(c.codePage), c.name) << c.codePage;
}

TEST(Encoding, ConversionsAppendBehindTheIndexWithAZero) {
  tArr<char> bytes;
  // The result is the index behind the last character written, not counting the closing zero.
  // Passing it to the next call makes that call overwrite the zero, so the pieces join: 5 bytes,
  // then "!" at index 5, ending at 6.
  UINT end = AppendMultiByte(28591, u"Gr\u00F6\u00DFe", 5, bytes, 0);
  EXPECT_EQ(end, 5u);
  end = AppendMultiByte(28591, u"!", 1, bytes, end);
  EXPECT_EQ(end, 6u);
  // The literal is split after \xDF because a hex escape takes in every hex digit that follows,
  // and the "e" would be read as one.
  EXPECT_EQ(std::string(bytes.Items()), "Gr\xF6\xDF" "e!");
  tArr<WCHAR> wide;
  // Lengths count units of the input and the result counts units of the output: 7 UTF-8 bytes, two
  // of the letters taking two bytes each, become 5 wide characters.
  UINT wend = AppendWide(65001, "Gr\xC3\xB6\xC3\x9F" "e", 7, wide, 0);
  EXPECT_EQ(wend, 5u);
  EXPECT_EQ(std::u16string(wide.Items()), u"Gr\u00F6\u00DFe");
  // The same byte 0xA1 stands for U+0104 in 28600 and for U+1E02 in 28604, so mixing up the two
  // tables would show here.
  EXPECT_EQ(WideToMultiByte(28600, u"\u0104", 1), "\xA1");
  EXPECT_EQ(MultiByteToWide(28604, "\xA1", 1), u"\u1E02");
}

// Only an ending of the file name is exchanged. The dot in the folder "dicts.v2" must not be taken
// for one, with either separator, and of "de_DE.x.dic" only the last part goes. A name without an
// ending gets ".aff" appended, which is also what makes an empty path ".aff".
TEST(DictionaryPaths, AffixFileBesideTheWordList) {
  const struct {
    const char16_t *path, *affix;
  } cases[] = {
      {u"/dicts/de_DE.dic", u"/dicts/de_DE.aff"},
      {u"/dicts/de_DE", u"/dicts/de_DE.aff"},
      {u"C:\\dicts\\de_DE.dic", u"C:\\dicts\\de_DE.aff"},
      {u"C:\\dicts.v2\\de_DE", u"C:\\dicts.v2\\de_DE.aff"},
      {u"/home/me/dicts.v2/de_DE", u"/home/me/dicts.v2/de_DE.aff"},
      {u"/home/me/dicts.v2/de_DE.x.dic", u"/home/me/dicts.v2/de_DE.x.aff"},
      {u"de_DE", u"de_DE.aff"},
      {u"", u".aff"},
  };
  for (const auto &c : cases) EXPECT_EQ(MakeAffixPath(c.path), c.affix) << Narrow(c.path);
}

TEST(DictionaryPaths, FolderJoinsAndNamesInsideTheFolder) {
  EXPECT_EQ(JoinFolder(u"/d", u"0407.dic"), u"/d/0407.dic");
  // A separator already at the end of the folder, of either kind, is not doubled. An empty folder
  // adds none, since a leading one would turn the relative name into an absolute path.
  EXPECT_EQ(JoinFolder(u"/d/", u"0407.dic"), u"/d/0407.dic");
  EXPECT_EQ(JoinFolder(u"C:\\d\\", u"0407.dic"), u"C:\\d\\0407.dic");
  EXPECT_EQ(JoinFolder(u"", u"0407.dic"), u"0407.dic");
  // An empty result is the refusal. Both separators count, and "." and ".." are worked out before
  // the decision: "de/../de_DE.dic" ends up inside /d and is accepted, while "de/../../etc/passwd"
  // climbs one level too far. Absolute paths, drive paths and names that leave no file are refused
  // too.
  const struct {
    const char16_t *name, *resolved;
  } cases[] = {
      {u"de/de_DE.dic", u"/d/de/de_DE.dic"},      {u".\\de_DE.dic", u"/d/de_DE.dic"},
      {u"de/../de_DE.dic", u"/d/de_DE.dic"},      {u"..\\de_DE.dic", u""},
      {u"de/../../etc/passwd", u""},              {u"/usr/share/hunspell/de_DE.dic", u""},
      {u"C:\\x\\de_DE.dic", u""},                 {u"", u""},
      {u"..", u""},                               {u".", u""},
  };
  for (const auto &c : cases) EXPECT_EQ(ResolveInsideFolder(u"/d", c.name), c.resolved) << Narrow(c.name);
}

// Each expected string lists the words joined by "|". Digits, blanks and punctuation separate
// words, an underscore belongs to its word, and "^" starts a new word even directly behind letters
// or another "^". Text in braces is left out and also splits what surrounds it, so "s{x}ee" gives
// "s" and "ee".
TEST(Words, CutByTheCharacterClasses) {
  const struct {
    const char16_t *text;
    const char *words;
  } cases[] = {
      {u"", ""},
      {u"abc123def", "abc|def"},
      {u"3D", "D"},
      {u"_under score_", "_under|score_"},
      {u"one, two", "one|two"},
      {u"Gr\u00F6\u00DFe pr\u00FCfen", "Gr\xC3\xB6\xC3\x9F" "e|pr\xC3\xBC" "fen"},
      {u"ab^cd", "ab|^cd"},
      {u"^^a", "^|^a"},
      {u"see{tag}this", "see|this"},
      {u"s{x}ee", "s|ee"},
      // Written without spaces: the dictionary words.
      {u"\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22", "\u0E20\u0E32\u0E29\u0E32|\u0E44\u0E17\u0E22"},
      {u"\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8", "\u65E5\u672C\u8A9E|\u306E|\u30C6\u30AD\u30B9\u30C8"},
      {u"Word\u30C6\u30AD\u30B9\u30C8", "Word|\u30C6\u30AD\u30B9\u30C8"},
  };
  for (const auto &c : cases) {
    std::u16string text = c.text;
    // The classes run parallel to the text, one entry per character, so one index serves both
    // arrays.
    std::vector<DWORD> classes = PictureClasses(text);
    tArr<LENSTR> words;
    UINT n = CutWords(text.c_str(), classes.data(), static_cast<UINT>(text.size()), words);
    std::string out;
    for (UINT i = 0; i < n; ++i) {
      const LENSTR &w = words.Items()[i];
      // A word is a view, not a copy: text and classes point into the caller's arrays at the
      // word's start. Both arrays must therefore outlive the words cut from them.
      EXPECT_EQ(w.text, text.c_str() + w.start);
      EXPECT_EQ(w.end - w.start, w.length);
      EXPECT_EQ(w.classes, classes.data() + w.start);
      // The length is needed because the text runs on behind the word; there is no zero at its
      // end.
      out += (i ? "|" : "") + Narrow(std::u16string(w.text, w.length));
    }
    EXPECT_EQ(out, c.words) << Narrow(text);
  }
}

TEST(Words, TheArrayIsKeptAndGrown) {
  std::u16string text;
  for (int i = 0; i < 100; ++i) text += u"w ";
  std::vector<DWORD> classes = PictureClasses(text);
  tArr<LENSTR> words;
  EXPECT_EQ(CutWords(text.c_str(), classes.data(), static_cast<UINT>(text.size()), words), 100u);
  // Count() is the room in the array, not the number of words found. The later cut of "a b"
  // returns 2 and leaves the room as it is, so callers must go by the returned number; entries
  // beyond it belong to an earlier cut.
  UINT room = words.Count();
  EXPECT_GE(room, 100u);
  // The classes are a temporary that ends with this statement, so only the count is used
  // afterwards, not the entries pointing into it.
  EXPECT_EQ(CutWords(u"a b", PictureClasses(u"a b").data(), 3, words), 2u);
  EXPECT_EQ(words.Count(), room);
  // Without classes nothing can be cut: the result is 0 words, even though the text has a letter.
  EXPECT_EQ(CutWords(u"a", nullptr, 1, words), 0u);
}

// ---- the list of additional dictionaries ----

std::string ListText(const CDictList &list) {
  // Entries appear in list order as key=text with the key in decimal, so the hexadecimal 0407 of
  // the settings shows as 1031 and 20C0A as 134154.
  std::string out;
  for (UINT i = 0; i < list.GetCount(); ++i) {
    DWORD key = 0;
    std::u16string text;
    list.GetAt(i, &key, &text);
    out += (i ? ";" : "") + std::to_string(key) + "=" + Narrow(text);
  }
  return out;
}

// The lang attribute is hexadecimal. A second entry for the same language replaces the first, but
// key 0 may occur many times; a missing or unreadable lang also ends up there. Elements without
// text are skipped, while elements of other names and nested ones are read as well.
TEST(DictList, LoadsTheSettingsNode) {
  const struct {
    const char *xml, *list;
  } cases[] = {
      {"<additionals/>", ""},
      {"<additionals><dict lang=\"0407\">/d/de.dic</dict><dict lang=\"0409\">/d/en.dic</dict></additionals>",
       "1031=/d/de.dic;1033=/d/en.dic"},
      {"<additionals><dict lang=\"0407\">/a</dict><dict lang=\"0407\">/b</dict></additionals>", "1031=/b"},
      {"<additionals><dict lang=\"0\">/a</dict><dict lang=\"zz\">/b</dict><dict>/c</dict></additionals>",
       "0=/a;0=/b;0=/c"},
      {"<additionals><dict lang=\"0407\"></dict><other>/x</other><deep><dict lang=\"20C0A\">/y</dict></deep></additionals>",
       "0=/x;134154=/y"},
  };
  for (const auto &c : cases) {
    qvtest::Ptr<IQVXmlDocument> document;
    qvtest::Ptr<IQVXmlNode> node;
    // The node handed on is the parent of the additionals element, which the list has to find by
    // itself.
    ASSERT_EQ(checktest::SettingsNode(std::string("<r>") + c.xml + "</r>", &document.p, &node.p), S_OK);
    CDictList list;
    // Loading must replace the content rather than add to it; this entry would otherwise turn up
    // in each expected list, even the empty one.
    list.Append(5, u"stale");
    LoadDictList(list, node);
    EXPECT_EQ(ListText(list), c.list) << c.xml;
  }
}

TEST(DictList, SavesOneDictElementPerEntryAndReadsItBack) {
  qvtest::Ptr<IQVXmlDocument> document;
  qvtest::Ptr<IQVXmlNode> node;
  ASSERT_EQ(checktest::SettingsNode("<r><additionals><old/></additionals></r>", &document.p, &node.p), S_OK);
  CDictList list;
  list.Append(0x407, u"/d/de.dic");
  list.Append(0x20C0A, u"/d/es.dic");
  list.Append(0, u"");
  // Setting a key that is already there changes the entry in place: it stays at index 0, and the
  // key of the second entry is still found at index 1.
  list.SetForKey(0x407, u"/d/de2.dic");
  EXPECT_EQ(list.FindKey(0x20C0A), 1u);
  // A key that is not found gives the number of entries, here 3, which is one past the last valid
  // index. Compare the result with GetCount() before using it.
  EXPECT_EQ(list.FindKey(0x999), 3u);
  ASSERT_EQ(list.Save(document, node), S_OK);
  CDictList back;
  LoadDictList(back, node);
  // The entry with key 0 and no text does not survive the round trip, since elements without text
  // are skipped on loading. The list that was saved still has it, as the last check shows.
  EXPECT_EQ(ListText(back), "1031=/d/de2.dic;134154=/d/es.dic");
  EXPECT_EQ(list.RemoveAt(0), 1);
  // An index beyond the end is answered with 0 and changes nothing. The successful removal before
  // it moved the later entries down by one.
  EXPECT_EQ(list.RemoveAt(5), 0);
  EXPECT_EQ(ListText(list), "134154=/d/es.dic;0=");
}

TEST(DictList, TextOfTheListNodeItselfIsNotReadTwiceAfterASave) {
  qvtest::Ptr<IQVXmlDocument> document;
  qvtest::Ptr<IQVXmlNode> node;
  ASSERT_EQ(checktest::SettingsNode("<r><additionals>/loose.dic</additionals></r>",
                                    &document.p, &node.p),
            S_OK);
  // Unlike the tests above, this one hands over the additionals element itself instead of its
  // parent. Its own loose text is then read as an entry with key 0.
  qvtest::Ptr<IQVXmlNode> additionals(FindChildElement(node, nullptr, u"additionals", nullptr, nullptr, nullptr));
  ASSERT_TRUE(additionals.p);
  CDictList list;
  LoadDictList(list, additionals);
  std::string first = ListText(list);
  EXPECT_NE(first.find("0=/loose.dic"), std::string::npos) << first;
  // Entries with key 0 are not merged, so loose text left beside the newly written elements would
  // add another copy with each save and load. The second round shows that the list stays stable
  // and not just right once.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(list.Save(document, additionals), S_OK);
    LoadDictList(list, additionals);
    EXPECT_EQ(ListText(list), first) << "after save " << round + 1;
  }
}

// The label is made of the last folder and the file name without its ending, for both separators.
// Without a folder only the name remains, and a path that ends in a separator has no file name and
// is returned unchanged.
TEST(DictList, Labels) {
  EXPECT_EQ(FormatDictionaryLabel(u"/x/medical/terms.dic"), u"medical : terms");
  EXPECT_EQ(FormatDictionaryLabel(u"C:\\x\\medical\\terms.dic"), u"medical : terms");
  EXPECT_EQ(FormatDictionaryLabel(u"terms.dic"), u"terms");
  EXPECT_EQ(FormatDictionaryLabel(u"/x/medical/"), u"/x/medical/");
}

// ---- a side's dictionary ----

class CFolder final : public vLanguageSettingsContext {
 public:
  explicit CFolder(std::u16string folder) : folder(std::move(folder)) {}
  std::u16string DictionaryFolder() override { return folder; }
  // Public so that a test can move the folder while a side already holds this context.
  std::u16string folder;
};

TEST(DictLanguage, PathsByUsage) {
  std::filesystem::path dicts = EnglishGermanFolder("speller_paths");
  // The first line of a .dic file is its word count. Here only the file's existence matters,
  // because this test asks for paths and opens nothing.
  std::ofstream(dicts / "20C0A.dic") << "1\nhola\n";
  std::u16string folder = Wide(dicts);
  CFolder context(folder);
  CDictLanguage side;
  side.SetContext(&context);
  side.Reset();
  // Set after Reset, which puts the side back to its defaults; usage 1, checked next, is one of
  // them.
  side.active = 1;
  EXPECT_EQ(side.usage, 1u);
  EXPECT_EQ(side.GetDictionaryPath(0x407), folder + u"/0407.dic");
  // With usage 1 the language number in hexadecimal, at least four digits long, names the file:
  // 0x407 gives 0407.dic and 0x20C0A gives 20C0A.dic. The whole number counts, so 0x0C0A does not
  // find the file of 0x20C0A and gets an empty path.
  EXPECT_EQ(side.GetDictionaryPath(0x20C0A), folder + u"/20C0A.dic");
  EXPECT_EQ(side.GetDictionaryPath(0x0C0A), u"");
  context.folder = folder + u"/";
  EXPECT_EQ(side.GetDictionaryPath(0x407), folder + u"/0407.dic");
  side.usage = 2;
  EXPECT_EQ(side.GetDictionaryPath(0x407), u"");
  // Usage 2 returns the user's path as it stands, whatever the language and without looking for
  // the file; a missing file only shows when the side is opened.
  side.userDictionary = u"/elsewhere/x.dic";
  EXPECT_EQ(side.GetDictionaryPath(0x407), u"/elsewhere/x.dic");
  side.usage = 0;
  EXPECT_EQ(side.GetDictionaryPath(0x407), u"");  // no language object
  // A usage outside the known values gives no path, even though a user dictionary is still set
  // from above.
  side.usage = 7;
  EXPECT_EQ(side.GetDictionaryPath(0x407), u"");
}

TEST(DictLanguage, FromTheLanguageSettingsOnlyInsideTheFolder) {
  std::filesystem::path dicts = EnglishGermanFolder("speller_langdef");
  CFolder context(Wide(dicts));
  checktest::CLanguage german(0x407);
  // Without a language object usage 0 gives an empty path anyway, as the test above shows, so the
  // checks below would pass without having tested anything.
  ASSERT_TRUE(german.language);
  CDictLanguage side;
  side.SetContext(&context);
  side.Reset();
  side.active = 1;
  side.usage = 0;
  ASSERT_EQ(side.SetParser(german), 0);
  // The language definitions carry no "Hunspell.dictionary": nothing is found.
  EXPECT_EQ(side.GetDictionaryPath(0x407), u"");
  EXPECT_EQ(side.OpenForLanguage(0x407), 0);
  // The side records a language only once its dictionary is open; -1 stands for none, and the
  // failed attempt leaves it so.
  EXPECT_EQ(side.lcid, static_cast<LCID>(-1));
}

TEST(DictLanguage, OpensOnceAndMissingFilesFailForEveryUsage) {
  std::filesystem::path dicts = EnglishGermanFolder("speller_open");
  CFolder context(Wide(dicts));
  CDictLanguage side;
  side.SetContext(&context);
  side.Reset();
  side.active = 1;
  ASSERT_EQ(side.OpenForLanguage(0x407), 1);
  qvtest::Ptr<iDictionary> first(side.Dictionary());
  ASSERT_TRUE(first.p);
  EXPECT_EQ(side.OpenForLanguage(0x407), 1);
  qvtest::Ptr<iDictionary> again(side.Dictionary());
  // The first object is still held here, so a newly made one could not have the same address:
  // equal pointers mean that nothing was opened again.
  EXPECT_EQ(first.p, again.p);
  // No file for French: the side keeps what it had.
  EXPECT_EQ(side.OpenForLanguage(0x40C), 0);
  EXPECT_EQ(side.lcid, 0x407u);
  // A user dictionary that does not exist is not opened (hunspell would reject every word).
  side.usage = 2;
  side.userDictionary = Wide(dicts / "missing.dic");
  // English is asked for because German is already open and might be answered from there. The
  // folder does have an English file, so 0 also shows that usage 2 does not fall back to the
  // folder.
  EXPECT_EQ(side.OpenForLanguage(0x409), 0);
}

TEST(DictLanguage, AdditionalDictionariesGoIntoTheSameSpeller) {
  std::filesystem::path dicts = EnglishGermanFolder("speller_additional");
  std::ofstream(dicts / "product.dic") << "2\nQuorvix\nQVSpeller\n";
  CFolder context(Wide(dicts));
  CDictLanguage side;
  side.SetContext(&context);
  side.Reset();
  side.active = 1;
  side.additionals.Append(0, Wide(dicts / "product.dic"));
  // An additional dictionary that cannot be used must not fail the whole side. This one neither
  // changes the result of the opening nor appears among the opened paths.
  side.additionals.Append(0x407, Wide(dicts / "missing.dic"));
  ASSERT_EQ(side.OpenForLanguage(0x409), 1);
  qvtest::Ptr<iDictionary> dictionary(side.Dictionary());
  EXPECT_EQ(dictionary->Spell(u"Quorvix", 7), 1);
  // A near miss of the added word is still rejected, so the extra file has added its words and not
  // switched the checking off.
  EXPECT_EQ(dictionary->Spell(u"Quorvixx", 8), 0);
  std::vector<std::u16string> opened = dictionary->OpenedPaths();
  // The main dictionary comes first and the additional one behind it. The entry has key 0 and is
  // opened although the side is set to English.
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1], Wide(dicts / "product.dic"));
}

TEST(Dictionary, SpellsSuggestsAndAddsOverDebiansGerman) {
  iDictionary *dictionary = new iDictionary();
  // Before a file is open every word counts as wrong and suggesting fails. The missing result
  // pointer is reported first, as E_POINTER, even while nothing is open.
  EXPECT_EQ(dictionary->Spell(u"Haus", 4), 0);
  iDispatchArray *array = nullptr;
  EXPECT_EQ(dictionary->Suggest(u"Haus", 4, &array), E_FAIL);
  EXPECT_EQ(dictionary->Suggest(u"Haus", 4, nullptr), E_POINTER);
  EXPECT_EQ(dictionary->Open(u"/nonexistent/de_DE.dic"), 0);
  EXPECT_FALSE(dictionary->IsOpen());
  // '\' separators and a name differing in case reach the file as every file function finds it.
  ASSERT_EQ(dictionary->Open(u"\\usr\\share\\hunspell\\DE_de.dic"), 1);
  // Debian's de_DE is written in UTF-8, its frami variant (which takes its name when
  // installed) in ISO-8859-1: either is read with its own code page.
  const std::u16string encoding = dictionary->GetEncoding();
  EXPECT_TRUE(encoding == u"UTF-8" || encoding == u"ISO8859-1") << Narrow(encoding);
  EXPECT_EQ(dictionary->CodePage(), encoding == u"UTF-8" ? 65001u : 28591u);
  EXPECT_TRUE(dictionary->EncodingKnown());
  for (const char16_t *good : {u"Gr\u00F6\u00DFe", u"gepr\u00FCft", u"Stra\u00DFe", u"Datei"})
    EXPECT_EQ(dictionary->Spell(good, static_cast<int>(std::char_traits<char16_t>::length(good))), 1) << Narrow(good);
  for (const char16_t *bad : {u"Strasse", u"Fehlr", u"Woerterbuch"})
    EXPECT_EQ(dictionary->Spell(bad, static_cast<int>(std::char_traits<char16_t>::length(bad))), 0) << Narrow(bad);
  std::vector<std::u16string> suggestions = dictionary->SuggestTexts(u"Woerterbuch", 11);
  ASSERT_FALSE(suggestions.empty());
  // The misspelling writes the umlaut as "oe"; the right form has to come first, not merely
  // somewhere in the list.
  EXPECT_EQ(suggestions[0], u"W\u00F6rterbuch");
  // Mind the differing results: AddWord returns 0 on success, while Open and Spell return 1 for
  // it.
  EXPECT_EQ(dictionary->AddWord(u"Quorvix", 7), 0);
  EXPECT_EQ(dictionary->Spell(u"Quorvix", 7), 1);
  dictionary->Release();
}

// Two dictionaries over the same file (the run's and a script's, or the office speller's
// beside it) share hunspell's speller until one takes a word or a further file: what one
// takes, the other does not learn, and both answer as before for everything else.
TEST(Dictionary, WhatOneTakesTheOtherOverTheSameFileDoesNotLearn) {
  qvtest::Ptr<iDictionary> first(new iDictionary());
  qvtest::Ptr<iDictionary> second(new iDictionary());
  ASSERT_EQ(first->Open(u"/usr/share/hunspell/de_DE.dic"), 1);
  ASSERT_EQ(second->Open(u"/usr/share/hunspell/de_DE.dic"), 1);
  // Equal pointers prove the sharing that the rest of the test is about; with two separate
  // spellers the later checks would hold trivially.
  EXPECT_EQ(first->Speller(), second->Speller());
  EXPECT_EQ(first->Spell(u"Quorvix", 7), 0);
  EXPECT_EQ(first->AddWord(u"Quorvix", 7), 0);
  EXPECT_EQ(first->Spell(u"Quorvix", 7), 1);
  // Adding the word made the first dictionary part from the shared speller, so the second still
  // rejects it.
  EXPECT_EQ(second->Spell(u"Quorvix", 7), 0);
  EXPECT_EQ(first->Spell(u"Datei", 5), 1);
  EXPECT_EQ(second->Spell(u"Datei", 5), 1);
  std::filesystem::path folder = qvtest::FreshFolder("shared speller");
  std::ofstream(folder / "product.dic") << "1\nHarborx\n";
  // Opening a further file adds to the one already open instead of replacing it, which is why two
  // paths are listed at the end. It also parts this dictionary from the shared speller, so the
  // first does not learn "Harborx".
  ASSERT_EQ(second->Open(Wide(folder / "product.dic")), 1);
  EXPECT_EQ(second->Spell(u"Harborx", 7), 1);
  EXPECT_EQ(first->Spell(u"Harborx", 7), 0);
  EXPECT_EQ(second->Spell(u"Quorvix", 7), 0);
  EXPECT_EQ(second->OpenedPaths().size(), 2u);
}

}  // namespace

namespace {

// A language object with one extra text, answering as the language module's does: asked
// without a buffer it gives the length (with the closing zero) and TYPE_E_BUFFERTOOSMALL.
class CExtraLanguage final : public bUnk, public IParseTable, public IParseTableExtraData {
 public:
  explicit CExtraLanguage(std::u16string dictionary) : dictionary(std::move(dictionary)) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualGuid(riid, IID_IParseTable)) *ppv = static_cast<IParseTable *>(this);
    else if (IsEqualGuid(riid, IID_IParseTableExtraData)) *ppv = static_cast<IParseTableExtraData *>(this);
    else return bUnk::QueryInterface(riid, ppv);
    // By the COM rules a pointer handed out carries its own reference, which the caller releases.
    // The base class takes care of that for the interfaces it answers itself.
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT ClassifyText(const WCHAR *, int, IMalloc *, DWORD **, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetLocaleInfo(DWORD, WCHAR *, ULONG *) override { return E_NOTIMPL; }
  // Answers 0x407 to every question, whatever is asked; the comma expression stores the number and
  // returns S_OK.
  HRESULT GetLocaleInt(DWORD, DWORD *value) override { return *value = 0x407, S_OK; }
  HRESULT GetTableBlob(DWORD, BYTE *, ULONG *) override { return E_FAIL; }
  HRESULT QueryTable(DWORD, REFIID, void **) override { return E_NOTIMPL; }
  HRESULT ToUpper(WCHAR *, ULONG) override { return E_NOTIMPL; }
  HRESULT ToLower(WCHAR *, ULONG) override { return E_NOTIMPL; }
  HRESULT GetWordCount(ULONG *) override { return E_NOTIMPL; }
  HRESULT GetExtraText(const WCHAR *name, WCHAR *buffer, ULONG *size) override {
    if (!size) return E_POINTER;
    // A language without a named dictionary is represented by the empty string and fails just like
    // an unknown name, which is what the last case of the test below relies on.
    if (std::u16string(name) != u"Hunspell.dictionary" || dictionary.empty()) return E_FAIL;
    if (!buffer) {
      // Worked out before *size is overwritten. For "de/de_DE.dic", 12 characters, a size of 0
      // comes back as 13 with TYPE_E_BUFFERTOOSMALL, while a size of 13 has room for the zero and
      // gives S_OK.
      bool fits = dictionary.size() < *size;
      *size = static_cast<ULONG>(dictionary.size() + 1);
      return fits ? S_OK : TYPE_E_BUFFERTOOSMALL;
    }
    ULONG n = std::min<ULONG>(*size, static_cast<ULONG>(dictionary.size()));
    std::copy_n(dictionary.begin(), n, buffer);
    // The zero is written only if there is room: 13 places take the 12 characters and the zero,
    // and the size comes back as 12. A smaller buffer gets the text cut off, without a zero, and
    // still S_OK.
    if (n < *size) buffer[n] = 0;
    *size = n;
    return S_OK;
  }
  HRESULT GetExtraData(const WCHAR *, BYTE *, ULONG *) override { return E_FAIL; }
  std::u16string dictionary;
};

TEST(DictLanguage, TheLanguageDefinitionsDictionaryOnlyInsideTheFolder) {
  std::filesystem::path dicts = EnglishGermanFolder("speller_extra");
  std::filesystem::create_directories(dicts / "de");
  std::filesystem::create_symlink("/usr/share/hunspell/de_DE.dic", dicts / "de" / "de_DE.dic");
  // The affix file is linked too, because its path is derived from that of the .dic file beside
  // it.
  std::filesystem::create_symlink("/usr/share/hunspell/de_DE.aff", dicts / "de" / "de_DE.aff");
  CFolder context(Wide(dicts));
  // The path is judged by the name the language gives. The links' targets lie elsewhere and the
  // path through them still counts as inside, while a name that starts by going up is refused,
  // even if it then names a folder speller_extra again.
  const struct {
    const char16_t *named;
    const char16_t *path;  // relative to the folder; empty: none
  } cases[] = {
      {u"de/de_DE.dic", u"/de/de_DE.dic"},
      {u".\\de\\de_DE.dic", u"/de/de_DE.dic"},
      {u"..\\speller_extra\\de\\de_DE.dic", u""},
      {u"/usr/share/hunspell/de_DE.dic", u""},
      {u"", u""},
  };
  for (const auto &c : cases) {
    auto *language = new CExtraLanguage(c.named);
    CDictLanguage side;
    side.SetContext(&context);
    side.Reset();
    side.active = 1;
    // Usage 0 takes the name from the language object, so SetParser has to come before the path is
    // asked for.
    side.usage = 0;
    ASSERT_EQ(side.SetParser(language), 0);
    std::u16string expected = *c.path ? Wide(dicts) + c.path : u"";
    EXPECT_EQ(side.GetDictionaryPath(0x407), expected) << Narrow(c.named);
    EXPECT_EQ(side.OpenForLanguage(0x407), *c.path ? 1 : 0) << Narrow(c.named);
    language->Release();
  }
}

}  // namespace
