// Language guessing: words of a text, scores of the shipped languages on short texts,
// and TextToLCID's candidates, ties, errors and memory of the caller's array.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <win32/wstring.h>
#include "langdb.h"
#include "objects/alloc.h"
#include "support.h"
#include "support/test_env.h"
#include "textlang.h"

using langtest::Ptr;

namespace {
namespace fs = std::filesystem;

// A folder of its own per test; with no list given, every shipped language.
std::string Folder(const std::string &list = {}) {
  // The counter lives as long as the process, so every call gets a new folder, also when one test
  // calls twice.
  static int n = 0;
  std::string folder = qvtest::Home() + "/guess" + std::to_string(++n);
  fs::create_directories(folder);
  if (list.empty()) {
    for (const auto &entry : fs::directory_iterator(QV_SOURCE_DIR "/language/data"))
      fs::copy_file(entry.path(), folder + "/" + entry.path().filename().string());
  } else {
    // Only the list is written here; a test with its own list must add the definition files it
    // names.
    langtest::WriteFile(folder + "/languages.csv", list);
  }
  return folder;
}

iLangDB *Database(const std::string &folder) {
  auto *db = new iLangDB(nullptr);
  // A function that returns a value cannot use ASSERT, so a failed load is recorded and the
  // database is returned all the same.
  EXPECT_EQ(S_OK, db->List().LoadFile(qv::FromUtf8(folder + "/languages.csv").c_str()));
  return db;
}

std::string Definition(LCID lcid, const char *words) {
  // The language goes in as a decimal number, and words is a comma-separated list that is inserted
  // without escaping.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<iParseTable LCID=\"" + std::to_string(lcid) +
         "\">\n  <Locale LCType=\"0x0001001F\">" + words + "</Locale>\n</iParseTable>\n";
}

// Counts frees, to see that the caller's array is given back; may refuse to grow.
struct CountingHeap : iMallocHeap {
  int frees = 0;
  bool refuseRealloc = false;
  void Free(void *block) override {
    // Freeing null is allowed and not counted, so the number stands for blocks really given back.
    if (block) ++frees;
    iMallocHeap::Free(block);
  }
  void *Realloc(void *block, SIZE_T size) override {
    // As with any failed reallocation, the old block stays allocated, and the code under test
    // still has to free it.
    return refuseRealloc ? nullptr : iMallocHeap::Realloc(block, size);
  }
};

struct Guess {
  HRESULT hr;
  std::vector<LCID> lcids;
};

// The candidates are copied into heap memory because TextToLCID may free or regrow the array it is
// handed. Both lcids and count go in as the candidates and come out as the answer; with no
// candidates they start as null and 0.
Guess TextToLCID(ITextLanguage *db, const std::u16string &text, std::vector<LCID> candidates = {}) {
  iMallocHeap heap;
  LCID *lcids = nullptr;
  if (!candidates.empty()) {
    lcids = static_cast<LCID *>(heap.Alloc(candidates.size() * sizeof(LCID)));
    std::copy(candidates.begin(), candidates.end(), lcids);
  }
  ULONG count = static_cast<ULONG>(candidates.size());
  Guess g{db->TextToLCID(text.data(), static_cast<ULONG>(text.size()), &heap, &lcids, &count), {}};
  if (lcids) g.lcids.assign(lcids, lcids + count);
  // An array must come back exactly when the call succeeds, so the failure tests need only look at
  // the result code.
  EXPECT_EQ(g.hr == S_OK, lcids != nullptr);
  heap.Free(lcids);
  return g;
}

TEST(TextLanguage, WordsOfAText) {
  CCharTable classes;
  const struct {
    std::u16string text;
    std::vector<std::u16string> words;
  } cases[] = {
      {u"Hello, World 42x", {u"hello", u"world", u"x"}},  // digits belong to no word
      {u"Straße ÜBER", {u"straße", u"über"}},
      {u"12.5 % -- ...", {}},
      {u"日本語テキスト", {u"日", u"本", u"語", u"テ", u"キ", u"ス", u"ト"}},  // an ideograph a word
      {u"abc日本 日本", {u"abc日本", u"日", u"本"}},  // a letter word runs on over ideographs
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.words, textlang::SplitWords(classes, c.text.data(), c.text.size())) << langtest::Utf8(c.text);
}

// The guess runs against the shipped word lists, so editing those lists can change the expected
// scores. The best language must come first, and its score is then computed again on its own.
TEST(TextLanguage, ShortTextsOfFiveLanguages) {
  Ptr<iLangDB> db(Database(Folder()));
  CCharTable classes;
  const struct {
    std::u16string text;
    LCID best;
    ULONG score;
  } cases[] = {
      {u"This is the report of the review and it is not ready.", 1033, 7},
      {u"Die Übersetzung ist nicht fertig und der Text hat Fehler.", 1031, 5},
      {u"Le texte de la traduction est prêt pour la révision.", 1036, 5},
      {u"El texto de la traducción no está listo para la revisión.", 3082, 5},
      {u"Перевод готов, но это не окончательный текст.", 1049, 3},
      {u"これは日本語のテキストです。", 1041, 6},
      {u"这是我的文件。", 2052, 4},
  };
  for (const auto &c : cases) {
    Guess g = TextToLCID(db, c.text);
    ASSERT_EQ(S_OK, g.hr) << langtest::Utf8(c.text);
    EXPECT_EQ(c.best, g.lcids.front()) << langtest::Utf8(c.text);
    auto words = textlang::SplitWords(classes, c.text.data(), c.text.size());
    // The words are sorted and made unique before scoring, so a repeated word counts once. The
    // English text has 12 words, but "the" and "is" occur twice, which leaves 10, and the expected
    // score is 7.
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    EXPECT_EQ(c.score, textlang::ScoreLanguage(db, c.best, classes, words)) << langtest::Utf8(c.text);
  }
  // Languages sharing a word list tie and keep the order of the list.
  Guess english = TextToLCID(db, u"This is the report of the review and it is not ready.");
  // Stops the test when candidates are lacking, before the exact order is compared.
  ASSERT_GE(english.lcids.size(), 3u);
  EXPECT_EQ((std::vector<LCID>{1033, 2057, 1043}), english.lcids);  // "is" is Dutch too
}

struct CustomLanguages : ::testing::Test {
  void SetUp() override {
    // Languages 1 and 2 share alpha, beta and gamma, so they can tie or differ by one, while 3
    // shares no word with them. The tests below depend on these overlaps.
    folder = Folder("LCID;ShortLang;Language;AltLang;Filename\r\n1;aa;First;;1.langdef\r\n"
                    "2;bb;Second;;2.langdef\r\n3;cc;Third;;3.langdef\r\n");
    langtest::WriteFile(folder + "/1.langdef", Definition(1, "alpha,beta,gamma,delta"));
    langtest::WriteFile(folder + "/2.langdef", Definition(2, "alpha,beta,gamma,beta"));
    langtest::WriteFile(folder + "/3.langdef", Definition(3, "omega"));
    // The files must exist before a guess needs the word lists, so the database is made last.
    db.p = Database(folder);
  }
  std::string folder;
  Ptr<iLangDB> db;
};

TEST_F(CustomLanguages, ScoresCountListedWordsInAnyCase) {
  CCharTable classes;
  std::vector<std::u16string> words = {u"alpha", u"beta", u"gamma", u"one", u"two"};
  // Words are handed over in sorted order, as in the test of the shipped languages.
  std::sort(words.begin(), words.end());
  // alpha, beta and gamma are listed and "one" and "two" are not, which gives 3; delta adds
  // nothing because the text lacks it.
  EXPECT_EQ(3u, textlang::ScoreLanguage(db, 1, classes, words));
  EXPECT_EQ(4u, textlang::ScoreLanguage(db, 2, classes, words));  // "beta" listed twice
  EXPECT_EQ(0u, textlang::ScoreLanguage(db, 3, classes, words));
  // Language 2 leads with 4 against 3, and language 3 is left out because it scored 0. The second
  // "beta" in the text does not raise a score.
  EXPECT_EQ((std::vector<LCID>{2, 1}), TextToLCID(db, u"ALPHA Beta gamma one two beta").lcids);
}

TEST_F(CustomLanguages, CandidatesTiesAndFailures) {
  EXPECT_EQ((std::vector<LCID>{1, 2}), TextToLCID(db, u"alpha").lcids);  // a tie keeps the list order
  EXPECT_EQ((std::vector<LCID>{2, 1}), TextToLCID(db, u"alpha", {2, 99, 1}).lcids);  // 99 is no language
  // Given candidates limit the search: "alpha" would also fit 1 and 2, but neither was offered.
  EXPECT_EQ((std::vector<LCID>{3}), TextToLCID(db, u"Omega alpha", {3}).lcids);
  // A text without words, an empty text and a text whose words no language lists all end in the
  // same error.
  Guess none = TextToLCID(db, u"123, 456 -- !");
  EXPECT_EQ(E_FAIL, none.hr);
  EXPECT_EQ(E_FAIL, TextToLCID(db, u"").hr);
  EXPECT_EQ(E_FAIL, TextToLCID(db, u"nothing here").hr);

  // Candidates that all score nothing: the caller's array is freed and set to null.
  CountingHeap heap;
  // The array must come from the same heap that is passed in, since the call frees it there.
  // Language 3 lists only omega and 99 is unknown, so "beta" scores for neither.
  auto *lcids = static_cast<LCID *>(heap.Alloc(2 * sizeof(LCID)));
  lcids[0] = 3;
  lcids[1] = 99;
  ULONG count = 2;
  EXPECT_EQ(E_FAIL, db->TextToLCID(u"beta", 4, &heap, &lcids, &count));
  EXPECT_EQ(nullptr, lcids);
  EXPECT_EQ(0u, count);
  EXPECT_EQ(1, heap.frees);

  // The result array cannot be made: the caller's array is not left behind.
  heap.refuseRealloc = true;
  // Language 1 does list beta, so this call gets past the scoring and fails on memory instead. The
  // count of frees goes from 1 to 2, which shows that the old array was released.
  lcids = static_cast<LCID *>(heap.Alloc(sizeof(LCID)));
  lcids[0] = 1;
  count = 1;
  EXPECT_EQ(E_OUTOFMEMORY, db->TextToLCID(u"beta", 4, &heap, &lcids, &count));
  EXPECT_EQ(nullptr, lcids);
  EXPECT_EQ(2, heap.frees);

  // Each pointer is null in turn while the others are valid; a null text is refused even with
  // length 0.
  EXPECT_EQ(E_POINTER, db->TextToLCID(nullptr, 0, &heap, &lcids, &count));
  EXPECT_EQ(E_POINTER, db->TextToLCID(u"a", 1, nullptr, &lcids, &count));
  EXPECT_EQ(E_POINTER, db->TextToLCID(u"a", 1, &heap, nullptr, &count));
  EXPECT_EQ(E_POINTER, db->TextToLCID(u"a", 1, &heap, &lcids, nullptr));
}

TEST_F(CustomLanguages, AnsweredThroughQueryInterface) {
  // The helper takes the interface, so the guess runs through the pointer that QueryInterface gave
  // out.
  Ptr<ITextLanguage> guess;
  ASSERT_EQ(S_OK, db->QueryInterface(IID_ITextLanguage, reinterpret_cast<void **>(&guess)));
  EXPECT_EQ((std::vector<LCID>{3}), TextToLCID(guess, u"omega").lcids);
}

}  // namespace
