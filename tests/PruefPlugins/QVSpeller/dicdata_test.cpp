// The dictionary editor's dictionary: the affix and word-list readers and writers, the
// files on disk, round trips of Debian's dictionaries through libhunspell, and the undo
// steps of added words.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <speller/hunspell.h>
#include <win32/wstring.h>
#include "dicdata.h"
#include "dicundo.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;

// The path's narrow bytes are read as UTF-8 and converted, since the dictionary calls here take
// their paths as UTF-16 strings.
std::u16string Wide(const fs::path &path) { return qv::FromUtf8(path.string()); }

// Binary mode keeps CR LF pairs as they are on disk, and the tests compare those bytes. A file
// that cannot be opened gives an empty string, not an error.
std::string ReadFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Binary mode writes "\n" as a single LF, so a file made here differs from one the dictionary has
// saved, whose lines end in CR LF. An existing file is overwritten.
void WriteFile(const fs::path &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Owns the one reference that `new` gives and hands it back with Release, also when an ASSERT
// leaves the test early. Keep it a plain local and pass `data` on: a copy of the struct would
// release the same reference twice.
struct Dictionary {
  iDictionaryData *data = new iDictionaryData();
  ~Dictionary() { data->Release(); }
  iDictionaryData *operator->() const { return data; }
};

// ---- readers and writers ----

TEST(DictionaryFiles, ReadAndWrittenBack) {
  // Each row holds the two input texts, the exact bytes expected from the writers and the expected
  // code page. Inputs use LF and outputs CR LF, and an affix item gets a space after its
  // condition. The count line is worked out anew: "2\nc\nb\na\n" comes back as
  // "3\r\na\r\nb\r\nc\r\n".
  const struct {
    const char *name;
    const char *affix;
    const char *words;
    const char *affixOut;
    const char *wordsOut;
    UINT codePage;
  } cases[] = {
      {"suffix head and item", "SET UTF-8\nSFX A Y 1\nSFX A 0 s .\n", "1\nHaus/A\n",
       "SET UTF-8\r\n\r\nSFX A Y 1\r\nSFX A 0 s . \r\n", "1\r\nHaus/A\r\n", 65001},
      {"morphological field and comment", "SET UTF-8\nSFX A Y 2\nSFX A 0 s . po:pl #comment\nSFX A y ies [^aeiou]y #plural\n",
       "0\n", "SET UTF-8\r\n\r\nSFX A Y 2\r\nSFX A 0 s . po:pl #comment\r\nSFX A y ies [^aeiou]y  #plural\r\n", "0\r\n",
       65001},
      {"a lone hash drops the rest of an item", "SET UTF-8\nSFX A Y 1\nSFX A 0 s . # comment\n", "0\n",
       "SET UTF-8\r\n\r\nSFX A Y 1\r\nSFX A 0 s . \r\n", "0\r\n", 65001},
      {"long flags", "SET UTF-8\nFLAG long\nSFX Aa Y 1\nSFX Aa 0 s .\n", "1\nHaus/AaBb\n",
       "SET UTF-8\r\nFLAG long\r\n\r\nSFX Aa Y 1\r\nSFX Aa 0 s . \r\n", "1\r\nHaus/AaBb\r\n", 65001},
      {"numeric flags", "SET UTF-8\nFLAG num\nSFX 101 Y 1\nSFX 101 0 s .\n", "1\nHaus/101,102\n",
       "SET UTF-8\r\nFLAG num\r\n\r\nSFX 101 Y 1\r\nSFX 101 0 s . \r\n", "1\r\nHaus/101,102\r\n", 65001},
      {"option line", "SET UTF-8\nNOSUGGEST !\n", "0\n", "SET UTF-8\r\n\r\nNOSUGGEST !\r\n", "0\r\n", 65001},
      {"TRY, REP and comments kept in their place", "# head\nSET UTF-8\nTRY esian\nREP 1\nREP f ph\nPFX B Y 1\nPFX B 0 re .\nWORDCHARS 0123\n",
       "0\n", "# head\r\nSET UTF-8\r\nTRY esian\r\nREP 1\r\nREP f ph\r\n\r\nPFX B Y 1\r\nPFX B 0 re . \r\nWORDCHARS 0123\r\n",
       "0\r\n", 65001},
      {"alias lines and alias numbers kept", "SET UTF-8\nAF 2\nAF AB\nAF C # 2\n", "2\nHaus/2\nMaus/3\n",
       "SET UTF-8\r\nAF 2\r\nAF AB\r\nAF C # 2\r\n", "2\r\nHaus/2\r\nMaus/3\r\n", 65001},
      {"no SET line is ISO8859-1 and stays without one", "SFX A Y 1\nSFX A 0 s .\n", "1\nHaus/A\n",
       "\r\nSFX A Y 1\r\nSFX A 0 s . \r\n", "1\r\nHaus/A\r\n", 28591},
      {"unknown encoding name", "SET utf-8\n", "0\n", "SET utf-8\r\n", "0\r\n", 65001},
      {"three word lines under a count of 2", "SET UTF-8\n", "2\nc\nb\na\n", "SET UTF-8\r\n", "3\r\na\r\nb\r\nc\r\n", 65001},
      {"fields after the flags kept", "SET UTF-8\n", "1\n  Haus/AB po:noun\nMaus\tst:Maus\n", "SET UTF-8\r\n",
       "2\r\nHaus/AB po:noun\r\nMaus\tst:Maus\r\n", 65001},
      {"words sorted regardless of ASCII case", "SET UTF-8\n", "3\nbeta\nAlpha\nGamma\n", "SET UTF-8\r\n",
       "3\r\nAlpha\r\nbeta\r\nGamma\r\n", 65001},
      {"flag bytes above 127 written as read", "SFX \xE9 Y 1\nSFX \xE9 0 s .\n", "1\nHaus/\xE9\xFC\n",
       "\r\nSFX \xE9 Y 1\r\nSFX \xE9 0 s . \r\n", "1\r\nHaus/\xE9\xFC\r\n", 28591},
      {"comment lines of the word list dropped", "SET UTF-8\n", "2\n# note\nHaus\n", "SET UTF-8\r\n", "1\r\nHaus\r\n", 65001},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Dictionary d;
    // The affix text goes in before the word list because its SET, FLAG and AF lines decide how
    // the bytes and flags of the words are to be understood. The lengths come from strlen, so a
    // row's text cannot contain a NUL byte.
    d->ParseAffix(c.affix, std::strlen(c.affix));
    d->ParseWords(c.words, std::strlen(c.words));
    EXPECT_EQ(d->WriteAffix(), c.affixOut);
    EXPECT_EQ(d->WriteWords(), c.wordsOut);
    // These are Windows code page numbers: 65001 is UTF-8 and 28591 is ISO 8859-1, the result for
    // the rows without a SET line.
    EXPECT_EQ(d->CodePage(), c.codePage);
  }
}

// Looks at the parsed model itself instead of the written text, first with two-character flags and
// then with alias numbers, using a separate dictionary for each.
TEST(DictionaryFiles, ModelOfHeadsFlagsAndAliases) {
  Dictionary d;
  const std::string affix = "FLAG long\nSFX Aa Y 1\nSFX Aa 0 s .\nNEEDAFFIX Xy\n";
  d->ParseAffix(affix.data(), affix.size());
  // An option that carries a flag, here NEEDAFFIX, is a head of its own beside the suffix head.
  // The item line belongs to the suffix head and does not count, so the four affix lines give two
  // heads.
  ASSERT_EQ(d->Heads().size(), 2u);
  EXPECT_EQ(d->Heads()[0].kind, iDictionaryData::kSuffix);
  EXPECT_EQ(d->Heads()[0].flag, "Aa");
  EXPECT_EQ(d->Heads()[0].cross, 'Y');
  ASSERT_EQ(d->Heads()[0].items.size(), 1u);
  EXPECT_EQ(d->Heads()[0].items[0].strip, "0");
  EXPECT_EQ(d->Heads()[0].items[0].affix, "s");
  EXPECT_EQ(d->Heads()[0].items[0].condition, ".");
  EXPECT_EQ(d->Heads()[1].kind, iDictionaryData::kNeedAffix);
  EXPECT_EQ(d->Heads()[1].flag, "Xy");
  const std::string words = "1\nHaus/AaBb\n";
  d->ParseWords(words.data(), words.size());
  CFlagList flags = d->GetWordFlags(0);
  EXPECT_EQ(flags.format, 1);
  // A long flag is packed into one number with its first character in the high byte: "Aa" is 0x41
  // << 8 | 0x61 = 0x4161, or 16737. The order of the flags in the word line is kept.
  EXPECT_EQ(flags.values, (std::vector<uint32_t>{('A' << 8) | 'a', ('B' << 8) | 'b'}));

  // Alias numbers stand for the aliases' flags; 0 and numbers past the list add nothing.
  Dictionary a;
  // The first AF line only gives the count, so "AB" is alias 1 and "C" is alias 2. Haus/1,3
  // therefore yields A and B, as there is no alias 3, and Maus/0,2 yields just C.
  const std::string aliases = "AF 2\nAF AB\nAF C\n";
  a->ParseAffix(aliases.data(), aliases.size());
  const std::string aliased = "2\nHaus/1,3\nMaus/0,2\n";
  a->ParseWords(aliased.data(), aliased.size());
  EXPECT_EQ(a->AliasCount(), 2u);
  // The word lines now hold alias numbers, so their format is 3 and not that of the flags behind
  // them. GetWordFlags looks the numbers up and returns the flags themselves.
  EXPECT_EQ(a->WordFlagFormat(), 3);
  EXPECT_EQ(a->GetWordFlags(0).values, (std::vector<uint32_t>{'A', 'B'}));
  EXPECT_EQ(a->GetWordFlags(1).values, (std::vector<uint32_t>{'C'}));
}

// Reading the output again and writing it again gives the same bytes.
TEST(DictionaryFiles, WrittenTextsAreStable) {
  // Mostly malformed input: a count that is no number or far too large, empty flags between
  // commas, a three-character entry under FLAG long, an item line away from its head. What the
  // first writing makes of these is left open; only its stability is tested.
  const char *texts[][2] = {
      {"SFX A Y 1\nSFX A 0 s .\n# c\nSFX A 0\nPFX B Y 1\nPFX B 0 re .\nSFX A 0 es .\n", "1\n  #x\n//a\n/\nHaus/ x\n"},
      {"FLAG num\nSFX a Y 1\nSFX a 0 s .\nKEEPCASE\n", "x\nHaus/a,,2, q\n"},
      {"FLAG long\nAF 0\nAF 1\nAF ABC\n", "9999999999999\nHaus/ABC\r\n\r\nMaus/1\n"},
  };
  for (const auto &t : texts) {
    // The second dictionary starts empty, so it can reproduce the bytes only from the written text
    // and not from something left over from the first parse.
    Dictionary first, second;
    first->ParseAffix(t[0], std::strlen(t[0]));
    first->ParseWords(t[1], std::strlen(t[1]));
    std::string affix = first->WriteAffix(), words = first->WriteWords();
    second->ParseAffix(affix.data(), affix.size());
    second->ParseWords(words.data(), words.size());
    EXPECT_EQ(second->WriteAffix(), affix) << t[0];
    EXPECT_EQ(second->WriteWords(), words) << t[1];
  }
}

// ---- files ----

TEST(DictionaryData, AffixPathAndMissingFiles) {
  fs::path folder = qvtest::FreshFolder("dicdata_paths");
  Dictionary d;
  // Only the last extension is exchanged, so the ".old" in the middle of the name stays.
  d->SetPaths(Wide(folder / "dict.old.dic"));
  EXPECT_EQ(d->AffixPath(), Wide(folder / "dict.old.aff"));

  WriteFile(folder / "words.dic", "2\nHaus\nMaus\n");
  WriteFile(folder / "affix.aff", "SET UTF-8\nSFX A Y 1\nSFX A 0 s .\n");
  // Load succeeds when at least one file of the pair exists. words.dic has no affix file and
  // affix.dic itself is missing, yet both load, with the absent half left empty. It fails when
  // both are absent.
  Dictionary onlyWords, onlyAffix, neither;
  EXPECT_EQ(onlyWords->Load(Wide(folder / "words.dic")), S_OK);
  EXPECT_EQ(onlyWords->Words().size(), 2u);
  EXPECT_TRUE(onlyWords->Heads().empty());
  EXPECT_EQ(onlyAffix->Load(Wide(folder / "affix.dic")), S_OK);
  EXPECT_TRUE(onlyAffix->Words().empty());
  EXPECT_EQ(onlyAffix->Heads().size(), 1u);
  EXPECT_EQ(neither->Load(Wide(folder / "none.dic")), E_FAIL);
  // Starting at -1 shows that GetSize sets both values, even after the failed load: one column
  // remains and there are no rows.
  int columns = -1, rows = -1;
  EXPECT_EQ(neither->GetSize(&columns, &rows), S_OK);
  EXPECT_EQ(columns, 1);
  EXPECT_EQ(rows, 0);
}

TEST(DictionaryData, AddedWordsAppendAndSaveWholeFilesOnly) {
  fs::path folder = qvtest::FreshFolder("dicdata_save");
  WriteFile(folder / "de.aff", "SET UTF-8\nTRY ab\n");
  // The words are deliberately out of order. Loading sorts them to Affe, Zebra, so the first added
  // word gets index 2.
  WriteFile(folder / "de.dic", "2\nZebra\nAffe\n");
  Dictionary d;
  ASSERT_EQ(d->Load(Wide(folder / "de.dic")), S_OK);
  int first = -1, second = -1;
  EXPECT_EQ(d->AddWord(u"Haus", &first), S_OK);
  // A duplicate is not refused: it gets a row of its own and counts as a second change.
  EXPECT_EQ(d->AddWord(u"Haus", &second), S_OK);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(second, 3);
  EXPECT_EQ(d->ChangeCount(), 2);
  const WCHAR *text = nullptr;
  ASSERT_EQ(d->GetText(0, 2, &text), S_OK);
  EXPECT_EQ(std::u16string(text), u"Haus");
  // GetText takes the column first and then the row. With four words the rows run from 0 to 3, so
  // row 4 is the first one out of range, and column 0 is the only column.
  EXPECT_EQ(d->GetText(0, 4, &text), E_INVALIDARG);
  EXPECT_EQ(d->GetText(1, 0, &text), E_INVALIDARG);

  // A folder that cannot take the files: the old files stay, the changes stay unsaved.
  fs::path blocked = folder / "blocked";
  fs::create_directories(blocked / "x.aff");  // a folder where the affix file would go
  std::u16string blockedPath = Wide(blocked / "x.dic");
  EXPECT_EQ(d->Save(&blockedPath), E_FAIL);
  EXPECT_EQ(d->ChangeCount(), 2);
  // The word list's own place was free, so its absence shows that a failure on the affix file
  // holds back the word list too.
  EXPECT_FALSE(fs::exists(blocked / "x.dic"));

  std::u16string path = Wide(folder / "de.dic");
  EXPECT_EQ(d->Save(&path), S_OK);
  EXPECT_EQ(d->ChangeCount(), 0);
  // Sorting happens on reading, not on saving: the loaded words come out in order and the added
  // ones follow at the end, with the count raised from 2 to 4.
  EXPECT_EQ(ReadFile(folder / "de.dic"), "4\r\nAffe\r\nZebra\r\nHaus\r\nHaus\r\n");
  EXPECT_EQ(ReadFile(folder / "de.aff"), "SET UTF-8\r\nTRY ab\r\n");
  // No temporary file is left beside them.
  int files = 0;
  for (const auto &entry : fs::directory_iterator(folder))
    if (entry.is_regular_file()) ++files;
  // The count covers de.aff and de.dic. The "blocked" entry is a folder, so is_regular_file leaves
  // it out, and its contents are not visited.
  EXPECT_EQ(files, 2);
}

// The two files are one dictionary: when either cannot be replaced, neither is, and the
// changes stay unsaved.
TEST(DictionaryData, ASaveThatCannotReplaceBothFilesReplacesNeither) {
  // Each file is blocked in turn, so whichever of the two is replaced first, one of the cases has
  // the obstacle at the second.
  const struct {
    const char *name;
    const char *blocked;  // the file made read-only
  } cases[] = {{"the word list read-only", "de.dic"}, {"the affix file read-only", "de.aff"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    fs::path folder = qvtest::FreshFolder("dicdata_pair");
    // The LF line ends matter: the added word does not alter the affix text, but a rewritten affix
    // file would have CR LF and so fail the comparison below.
    const std::string affix = "SET UTF-8\nTRY ab\n", words = "1\nZebra\n";
    WriteFile(folder / "de.aff", affix);
    WriteFile(folder / "de.dic", words);
    Dictionary d;
    ASSERT_EQ(d->Load(Wide(folder / "de.dic")), S_OK);
    int index = -1;
    ASSERT_EQ(d->AddWord(u"Haus", &index), S_OK);
    // With no option given, the permissions are replaced, which takes the write bits away. On
    // POSIX a rename onto a read-only file needs only a writable folder, so the failure expected
    // here cannot be left to the rename.
    fs::permissions(folder / c.blocked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(d->Save(), E_FAIL);
    EXPECT_EQ(d->ChangeCount(), 1);
    EXPECT_EQ(ReadFile(folder / "de.aff"), affix);
    EXPECT_EQ(ReadFile(folder / "de.dic"), words);
    int files = 0;
    for (const auto &entry : fs::directory_iterator(folder))
      if (entry.is_regular_file()) ++files;
    EXPECT_EQ(files, 2) << "no temporary file is left";
    // The add option gives the owner's write bit back without dropping the read bits.
    fs::permissions(folder / c.blocked, fs::perms::owner_write, fs::perm_options::add);
  }
}

// Without a SET line the files are ISO8859-1, as hunspell reads them: an added word is
// written in that code page and no SET line is added.
TEST(DictionaryData, Latin1WithoutSetLine) {
  fs::path folder = qvtest::FreshFolder("dicdata_latin1");
  WriteFile(folder / "l.aff", "TRY e\n");
  WriteFile(folder / "l.dic", "1\nHaus\n");
  Dictionary d;
  ASSERT_EQ(d->Load(Wide(folder / "l.dic")), S_OK);
  EXPECT_EQ(d->CodePage(), 28591u);
  int index = -1;
  // In ISO 8859-1 the two non-ASCII letters are the single bytes FC and DF; in UTF-8 each would
  // take two bytes, which is what the comparison of the saved file would show.
  ASSERT_EQ(d->AddWord(u"Gr\u00FC\u00DFe", &index), S_OK);
  const WCHAR *text = nullptr;
  ASSERT_EQ(d->GetText(0, 1, &text), S_OK);
  EXPECT_EQ(std::u16string(text), u"Gr\u00FC\u00DFe");
  ASSERT_EQ(d->Save(), S_OK);
  EXPECT_EQ(ReadFile(folder / "l.aff"), "TRY e\r\n");
  // The literal is split after \xDF because a hex escape takes every hex digit that follows, and
  // the "e" would otherwise become part of it.
  EXPECT_EQ(ReadFile(folder / "l.dic"), "2\r\nHaus\r\nGr\xFC\xDF" "e\r\n");
  auto speller = qvspell::Hunspell::Open(Wide(folder / "l.aff").c_str(), Wide(folder / "l.dic").c_str());
  ASSERT_TRUE(speller);
  // Spell gets the word in the dictionary's own encoding, here Latin-1 bytes, and not in UTF-8.
  EXPECT_TRUE(speller->Spell("Gr\xFC\xDF" "e"));
}

TEST(DictionaryData, NewDictionaryOpensInHunspell) {
  fs::path folder = qvtest::FreshFolder("dicdata_new");
  Dictionary d;
  ASSERT_EQ(d->Create(Wide(folder / "new.dic")), S_OK);
  // Create puts both files on disk at once, with no Save needed. The affix file names UTF-8
  // explicitly, since without a SET line it would count as ISO 8859-1.
  EXPECT_EQ(ReadFile(folder / "new.aff"), "SET UTF-8\r\n");
  EXPECT_EQ(ReadFile(folder / "new.dic"), "0\r\n");
  auto speller = qvspell::Hunspell::Open(Wide(folder / "new.aff").c_str(), Wide(folder / "new.dic").c_str());
  ASSERT_TRUE(speller);
  EXPECT_FALSE(speller->Spell("Quorvix"));
}

// ---- round trips through libhunspell ----

// Words of the list (one in `step`), their inflected and capitalised forms, ordinals and
// misspellings.
std::vector<std::string> WordSample(const fs::path &dic, size_t step, size_t limit) {
  std::ifstream in(dic, std::ios::binary);
  std::string line;
  // The first line is the word count and is skipped, so n = 0 is the first line after it.
  std::getline(in, line);
  std::vector<std::string> sample;
  // The limit is tested once per line, so the sample can pass it. One word adds up to 9 entries
  // and the ordinals 18 more: with a limit of 700 the result can reach 699 + 9 + 18 = 726.
  for (size_t n = 0; std::getline(in, line) && sample.size() < limit; ++n) {
    // A comment line ("#\tVersion: ...", as the frami variant of Debian's German begins)
    // holds no word of the list.
    if (n % step || line.empty() || line[0] == '#') continue;
    // The word ends where its flags or further fields begin. Without any of these, find_first_of
    // gives npos and substr takes the whole line.
    size_t end = line.find_first_of("/\t ");
    std::string word = line.substr(0, end);
    if (word.empty()) continue;
    sample.push_back(word);
    for (const char *ending : {"s", "ed", "ing", "er", "e", "en"}) sample.push_back(word + ending);
    std::string upper = word;
    // Only ASCII letters are raised, "h" (104) to "H" (72). The first byte of a multi-byte UTF-8
    // letter lies outside a to z and stays as it is.
    if (upper[0] >= 'a' && upper[0] <= 'z') upper[0] = static_cast<char>(upper[0] - 32);
    sample.push_back(upper);
    // Swaps the second and third byte to make a likely misspelling, "Haus" to "Huas". It works on
    // bytes, not letters; both spellers are given the same bytes, so their answers can still be
    // compared.
    if (word.size() > 3) sample.push_back(word.substr(0, 1) + word.substr(2, 1) + word.substr(1, 1) + word.substr(3));
  }
  // Correct and wrong ordinals side by side, so that compound rules lost in the round trip would
  // show as changed answers in either direction.
  for (const char *ordinal : {"1st", "2nd", "3rd", "4th", "11th", "12th", "13th", "21st", "22nd", "23rd", "101st",
                              "111th", "1th", "2th", "3th", "21th", "11st", "12nd"})
    sample.push_back(ordinal);
  return sample;
}

// Loads a copy of an installed dictionary, saves it without an edit and asks libhunspell the same
// words on both versions. Any difference then comes from reading and writing alone.
void ExpectSameAnswers(const std::string &name, size_t step, size_t limit) {
  fs::path debian = fs::path("/usr/share/hunspell");
  // GTEST_SKIP returns from this function only, not from the test that called it, so the call has
  // to be the last thing in the test.
  if (!fs::exists(debian / (name + ".dic"))) GTEST_SKIP() << name << " is not installed (scripts/setup)";
  fs::path folder = qvtest::FreshFolder("roundtrip_" + name);
  fs::copy_file(debian / (name + ".aff"), folder / (name + ".aff"));
  fs::copy_file(debian / (name + ".dic"), folder / (name + ".dic"));
  Dictionary d;
  ASSERT_EQ(d->Load(Wide(folder / (name + ".dic"))), S_OK);
  ASSERT_EQ(d->Save(), S_OK);
  auto original = qvspell::Hunspell::Open(Wide(debian / (name + ".aff")).c_str(), Wide(debian / (name + ".dic")).c_str());
  auto saved = qvspell::Hunspell::Open(Wide(folder / (name + ".aff")).c_str(), Wide(folder / (name + ".dic")).c_str());
  ASSERT_TRUE(original);
  ASSERT_TRUE(saved);
  std::vector<std::string> sample = WordSample(debian / (name + ".dic"), step, limit);
  size_t accepted = 0, differing = 0;
  for (const std::string &word : sample) {
    bool want = original->Spell(word);
    accepted += want;
    // The count goes up only when the answers differ, since the && stops before it otherwise. The
    // first ten words are printed and the rest are still counted.
    if (saved->Spell(word) != want && ++differing <= 10) ADD_FAILURE() << name << ": " << word << " " << want;
  }
  EXPECT_EQ(differing, 0u);
  // Two spellers that refuse everything would agree as well. More than a tenth of the sample must
  // therefore be accepted for the agreement to mean something.
  EXPECT_GT(accepted, sample.size() / 10);
}

TEST(DictionaryRoundTrip, EnglishWithCompoundOrdinals) { ExpectSameAnswers("en_US", 150, 700); }
TEST(DictionaryRoundTrip, German) { ExpectSameAnswers("de_DE", 300, 400); }
TEST(DictionaryRoundTrip, DanishNumericFlags) { ExpectSameAnswers("da_DK", 300, 400); }
TEST(DictionaryRoundTrip, HungarianAliases) { ExpectSameAnswers("hu_HU", 200, 400); }

// ---- undo ----

// Records the view blocks and fills them like the editor (tab, row).
struct RecordingTarget : vUndoHostTarget {
  int tab = 0, row = -1, before = 0, after = 0;
  std::vector<std::pair<int, int>> restored;
  // A block that does not yet have its 8 bytes is new and takes the current tab and row. On undo
  // and redo it comes back filled and is left alone, so it keeps the view from before the first
  // application.
  HRESULT BeforeChange(int, std::vector<uint8_t> &block) override {
    ++before;
    if (block.size() != 8) {
      block.resize(8);
      std::memcpy(block.data(), &tab, 4);
      std::memcpy(block.data() + 4, &row, 4);
    }
    return S_OK;
  }
  // Reads the tab from bytes 0 to 3 and the row from bytes 4 to 7, so BeforeChange must have
  // filled the block first.
  HRESULT AfterChange(int, std::vector<uint8_t> &block) override {
    ++after;
    int t = 0, r = 0;
    std::memcpy(&t, block.data(), 4);
    std::memcpy(&r, block.data() + 4, 4);
    restored.emplace_back(t, r);
    return S_OK;
  }
};

// Decodes the stored bytes as UTF-8. The words used with it are plain ASCII, so the result does
// not depend on the dictionary's code page.
std::vector<std::u16string> WordTexts(iDictionaryData *d) {
  std::vector<std::u16string> out;
  for (const auto &w : d->Words()) out.push_back(qv::FromUtf8(w.text));
  return out;
}

TEST(DictionaryUndo, AddUndoRedoAndDroppedRedo) {
  Dictionary d;
  const std::string words = "1\nX\n";
  d->ParseWords(words.data(), words.size());
  iUndo *undo = new iUndo();
  RecordingTarget target;
  iUndoHost *host = new iUndoHost(&target);
  undo->SetTarget(host);

  // The row is set before each addition because that is the moment the step's block records it: 0
  // for A and 1 for B.
  target.row = 0;
  EXPECT_EQ(AddWordWithUndo(d.data, undo, u"A"), S_OK);
  target.row = 1;
  EXPECT_EQ(AddWordWithUndo(d.data, undo, u"B"), S_OK);
  EXPECT_EQ(WordTexts(d.data), (std::vector<std::u16string>{u"X", u"A", u"B"}));
  // A row that neither step has recorded. If an undo filled its block again, a 2 would turn up in
  // the restored entries below.
  target.row = 2;
  EXPECT_EQ(undo->Undo(), S_OK);
  EXPECT_EQ(undo->Undo(), S_OK);
  EXPECT_EQ(WordTexts(d.data), (std::vector<std::u16string>{u"X"}));
  // S_FALSE is a success code in COM, so the answer has to be compared with the exact value and
  // not tested with SUCCEEDED.
  EXPECT_EQ(undo->CanUndo(), S_FALSE);
  EXPECT_EQ(undo->Redo(), S_OK);
  EXPECT_EQ(WordTexts(d.data), (std::vector<std::u16string>{u"X", u"A"}));
  // A new step after an undo discards the steps that could be redone, here B.
  EXPECT_EQ(AddWordWithUndo(d.data, undo, u"C"), S_OK);
  EXPECT_EQ(undo->CanRedo(), S_FALSE);
  EXPECT_EQ(WordTexts(d.data), (std::vector<std::u16string>{u"X", u"A", u"C"}));
  // Every application is a change: 2 adds, 2 undos, a redo and an add.
  EXPECT_EQ(d->ChangeCount(), 6);

  // The block of A was filled at its first application only.
  ASSERT_EQ(target.restored.size(), 6u);
  // The entries are in order of application: add A, add B, undo B, undo A, redo A, add C.
  EXPECT_EQ(target.restored[0], std::make_pair(0, 0));  // add A
  EXPECT_EQ(target.restored[3], std::make_pair(0, 0));  // undo A
  EXPECT_EQ(target.restored[4], std::make_pair(0, 0));  // redo A
  EXPECT_EQ(target.restored[2], std::make_pair(0, 1));  // undo B

  // The target is a local of this test, so the host lets go of it, and the undo object of the
  // host, before the references are given back.
  host->SetTarget(nullptr);
  undo->SetTarget(nullptr);
  undo->Release();
  host->Release();
}

TEST(DictionaryUndo, UndoneSavedAdditionIsAChange) {
  fs::path folder = qvtest::FreshFolder("dicundo_saved");
  WriteFile(folder / "u.aff", "SET UTF-8\n");
  WriteFile(folder / "u.dic", "0\n");
  Dictionary d;
  ASSERT_EQ(d->Load(Wide(folder / "u.dic")), S_OK);
  iUndo *undo = new iUndo();
  ASSERT_EQ(AddWordWithUndo(d.data, undo, u"Quorvix"), S_OK);
  // Saving sets the change count to 0 but keeps the undo steps, so the addition can still be taken
  // back afterwards.
  ASSERT_EQ(d->Save(), S_OK);
  EXPECT_EQ(d->ChangeCount(), 0);
  ASSERT_EQ(undo->Undo(), S_OK);
  EXPECT_TRUE(d->Words().empty());
  EXPECT_GT(d->ChangeCount(), 0);  // closing asks to save again
  // Undo alters only the words in memory. The file keeps the word until the next save, which is
  // why the undo has to count as a change.
  EXPECT_EQ(ReadFile(folder / "u.dic"), "1\r\nQuorvix\r\n");
  undo->Release();
}

TEST(DictionaryUndo, FailedRemovalLeavesTheStep) {
  Dictionary d;
  iUndo *undo = new iUndo();
  ASSERT_EQ(AddWordWithUndo(d.data, undo, u"A"), S_OK);
  std::u16string removed;
  // Removing the word directly on the dictionary leaves the undo step behind with nothing to
  // remove.
  ASSERT_EQ(d->RemoveWord(0, &removed), S_OK);  // the word went another way
  EXPECT_EQ(undo->Undo(), E_FAIL);
  EXPECT_EQ(undo->CanUndo(), S_OK);  // the position stayed
  EXPECT_EQ(undo->Undo(), E_FAIL);
  // Without an undo object the call is refused, not carried out as an addition that could not be
  // undone.
  EXPECT_EQ(AddWordWithUndo(d.data, nullptr, u"B"), E_FAIL);
  undo->Release();
}

}  // namespace
