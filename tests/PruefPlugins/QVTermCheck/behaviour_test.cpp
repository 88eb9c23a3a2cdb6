// Book configurations: defaults, the effective minimum word length, storage and the eat
// characters of the user INI file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include "behaviour.h"
#include "checktest.h"

namespace {

TEST(TermBookConfiguration, NewConfigurationDefaults) {
  CBookConfiguration c(4);
  // Both outputs start with values other than the expected defaults, so a getter that returns S_OK
  // without writing would be noticed.
  DWORD flags = 1;
  int min = 0;
  EXPECT_EQ(c.GetSourceFlags(&flags), S_OK);
  EXPECT_EQ(flags, 0u);
  EXPECT_EQ(c.GetTargetMinWordLen(&min), S_OK);
  EXPECT_EQ(min, 3);
  EXPECT_EQ(c.GetSourceMinWordLen(nullptr), E_POINTER);
  // The one code given to the constructor goes to both sides.
  EXPECT_EQ(c.source.code, 4u);
  EXPECT_EQ(c.target.code, 4u);
}

// A configured minimum above 0 counts as it stands, even if the book has shorter words: 4 with a
// shortest word of 2 stays 4. With 0 the shortest word decides, but at least 1; a negative value
// gives 0.
TEST(TermBookConfiguration, EffectiveMinimum) {
  const struct {
    const char *name;
    int configured, shortest, expected;
  } cases[] = {
      {"configured value", 4, 2, 4},
      {"zero: the shortest term word", 0, 2, 2},
      {"negative: no minimum", -1, 5, 0},
      {"shortest 0 counts as 1", 0, 0, 1},
  };
  for (const auto &c : cases) EXPECT_EQ(BookEffectiveMinimum(c.configured, c.shortest), c.expected) << c.name;
  CLangTermBehaviour common;
  // Each call folds in one book: (3, 5) has the effective minimum 3, and (0, 4) takes its shortest
  // word, 4. The finished common value is the smaller one, 3, so that no book loses words which
  // its own minimum admits.
  FoldCommonMinimum(common, 3, 5);
  FoldCommonMinimum(common, 0, 4);
  FinishCommonMinimum(common);
  EXPECT_EQ(common.effectiveMinWordLen, 3);
  CLangTermBehaviour none;
  FinishCommonMinimum(none);
  EXPECT_EQ(none.effectiveMinWordLen, kNoMinWordLen) << "no book processed";
}

TEST(TermBookConfiguration, BookCodes) {
  CBookConfigurations books;
  // With false GetConfig only looks up and gives null for a book without a configuration; with
  // true it creates one.
  EXPECT_EQ(books.GetConfig(3, false), nullptr);
  CBookConfiguration *c = books.GetConfig(3, true);
  ASSERT_NE(c, nullptr);
  // A book's code is the bit at its index: 3 gives 1 << 3 = 8, and 31 gives the top bit
  // 0x80000000. From 32 on no bit is left in a DWORD, so BookCode gives 0 and GetConfig refuses
  // even to create.
  EXPECT_EQ(c->source.code, 8u);
  EXPECT_EQ(books.GetConfigByCode(8, false), c);
  EXPECT_EQ(books.GetConfig(31, true)->source.code, 0x80000000u);
  EXPECT_EQ(books.GetConfig(32, true), nullptr) << "no bit of its own";
  EXPECT_EQ(BookCode(40), 0u);
}

TEST(TermBookConfiguration, SaveLoadRoundTripAndEatCharacters) {
  qvtest::Ptr<IQVXmlDocument> doc;
  qvtest::Ptr<IQVXmlNode> node;
  ASSERT_EQ(checktest::SettingsNode("<s><book/></s>", &doc, &node), S_OK);
  CBookConfiguration saved(2);
  // The minimums 0 and -2 are real settings with their own meaning, so neither storing nor loading
  // may treat them as "not set" and fall back to the default 3.
  saved.source.SetFlags(0x20B);
  saved.source.SetMinWordLen(0);
  saved.target.SetFlags(0x1);
  saved.target.SetMinWordLen(-2);
  // Differs from the "'-" in the INI file below, so the result shows which of the two sources was
  // used.
  saved.source.SetEatChars(u"'");
  ASSERT_EQ(saved.Save(doc, node), S_OK);

  const char *home = std::getenv("QUORVIX_HOME");
  ASSERT_NE(home, nullptr);
  std::string ini = std::string(home) + "/QVTermCheck.ini";
  {
    // The inner block closes the stream, so the text is on disk before Load reads the file.
    std::ofstream f(ini);
    f << "[book_config]\nsource_eatchars='-\ntarget_eatchars=\n";
  }
  // Widened character by character, which gives the right path only as long as it is ASCII.
  std::u16string iniPath(ini.begin(), ini.end());
  CBookConfiguration loaded(2);
  loaded.Load(node, iniPath.c_str());
  EXPECT_EQ(loaded.source.Flags(), 0x20Bu);
  EXPECT_EQ(loaded.source.MinWordLen(), 0);
  EXPECT_EQ(loaded.target.Flags(), 0x1u);
  EXPECT_EQ(loaded.target.MinWordLen(), -2);
  EXPECT_EQ(std::u16string(loaded.source.EatChars()), u"'-") << "the eat characters come from the INI file";
  EXPECT_EQ(std::u16string(loaded.target.EatChars()), u"");

  // Without an INI file they stay; a missing key leaves the value.
  CBookConfiguration kept(2);
  // Set before the load, as an empty result could not tell "left alone" from "cleared".
  kept.source.SetEatChars(u"x");
  qvtest::Ptr<IQVXmlDocument> doc2;
  qvtest::Ptr<IQVXmlNode> empty;
  ASSERT_EQ(checktest::SettingsNode("<s><book/></s>", &doc2, &empty), S_OK);
  kept.Load(empty, u"/nonexistent/QVTermCheck.ini");
  EXPECT_EQ(std::u16string(kept.source.EatChars()), u"x");
  // The node has no stored minimum, so the constructor's 3 remains.
  EXPECT_EQ(kept.source.MinWordLen(), 3);
}

}  // namespace

#include "termview.h"

namespace {

TEST(TermViewConfig, StoredPairsAndOptions) {
  qvtest::Ptr<IQVXmlDocument> doc;
  qvtest::Ptr<IQVXmlNode> node;
  ASSERT_EQ(checktest::SettingsNode("<info/>", &doc, &node), S_OK);
  CTermViewConfig saved;
  saved.options = CTermViewConfig::kNoReminder;
  saved.AddPair(u"Common properties", u"Note");
  saved.AddPair(u"Source properties", u"Gender");
  // Another pair of the first category after one of a different category: NamesOf has to filter by
  // category and keep the order of adding, here "Note" before "Domain".
  saved.AddPair(u"Common properties", u"Domain");
  ASSERT_EQ(saved.Save(doc, node), S_OK);
  // Both saves use the same node. If the second one appended, the load below would find six pairs
  // and not three.
  ASSERT_EQ(saved.Save(doc, node), S_OK) << "saving again replaces the pairs";
  CTermViewConfig loaded;
  loaded.Load(node);
  EXPECT_EQ(loaded.options, 1u);
  ASSERT_EQ(loaded.PairCount(), 3u);
  tArr<const WCHAR *> names;
  ASSERT_EQ(loaded.NamesOf(u"Common properties", names), 2u);
  EXPECT_EQ(std::u16string(names[0]), u"Note");
  EXPECT_EQ(std::u16string(names[1]), u"Domain");
  CTermViewConfig copy(loaded);
  EXPECT_EQ(copy.PairCount(), 3u);

  qvtest::Ptr<IQVXmlDocument> doc2;
  qvtest::Ptr<IQVXmlNode> partial;
  // The first p has no name and is dropped; the second is taken although its category "x" is none
  // of those used above.
  ASSERT_EQ(checktest::SettingsNode("<info><pairs><p c=\"Common properties\"/><p c=\"x\" n=\"y\"/></pairs></info>",
                                    &doc2, &partial),
            S_OK);
  CTermViewConfig some;
  some.Load(partial);
  EXPECT_EQ(some.options, 0u) << "missing options: 0";
  ASSERT_EQ(some.PairCount(), 1u) << "a p with only c is ignored";
  EXPECT_EQ(std::u16string(some.Name(0)), u"y");
}

}  // namespace

namespace {

// A visibility filter for Sync: control 3008 is shown, every other one counts as hidden. The
// second argument is the context pointer, null in this test.
bool OnlySourceEdit(UINT control, void *) { return control == 3008; }

TEST(TermBookConfiguration, SyncWithTheBookList) {
  CBookConfigurations books;
  int a = 0, c = 0;
  // Sync takes plain pointers, so the addresses of two ints will do as books. The null entry gets
  // no configuration but keeps its place: the third entry is still book 2.
  const void *list[] = {&a, nullptr, &c};
  books.Sync(list, 3);
  EXPECT_NE(books.GetConfig(0, false), nullptr);
  EXPECT_EQ(books.GetConfig(1, false), nullptr);
  ASSERT_NE(books.GetConfig(2, false), nullptr);
  // The books are unchanged, so their configurations stay, and only the filter has an effect: the
  // source minimum keeps 3, while the target's goes from 3 to 0.
  books.Sync(list, 3, &OnlySourceEdit, nullptr);
  EXPECT_EQ(books.GetConfig(2, false)->source.MinWordLen(), 3);
  EXPECT_EQ(books.GetConfig(2, false)->target.MinWordLen(), 0) << "the hidden edit's value is cleared";
  // An empty list leaves no book, so the configurations made above are removed as well.
  books.Sync(nullptr, 0);
  EXPECT_EQ(books.Count(), 0u);
}

}  // namespace

namespace {

// Delivers the source flags and the target minimum only.
class CPartialValues : public vTermBehaviourValues {
 public:
  HRESULT GetSourceFlags(DWORD *out) const override {
    *out = 0x211;
    return S_OK;
  }
  // This getter and the next fail with different codes and leave their output alone. ImportFrom
  // has to treat either failure as "not delivered".
  HRESULT GetTargetFlags(DWORD *) const override { return E_NOTIMPL; }
  HRESULT GetSourceMinWordLen(int *) const override { return E_FAIL; }
  HRESULT GetTargetMinWordLen(int *out) const override {
    *out = 5;
    return S_OK;
  }
};

TEST(TermBookConfiguration, ImportTakesWhatIsDelivered) {
  CBookConfiguration from(2);
  from.source.SetFlags(0x18);
  from.source.SetMinWordLen(4);
  from.target.SetFlags(0x3);
  from.target.SetMinWordLen(6);
  CBookConfiguration all;
  all.ImportFrom(from);
  EXPECT_EQ(all.source.Flags(), 0x18u);
  EXPECT_EQ(all.source.MinWordLen(), 4);
  EXPECT_EQ(all.target.Flags(), 0x3u);
  EXPECT_EQ(all.target.MinWordLen(), 6);
  EXPECT_EQ(all.source.code, 0u) << "the code stays";

  CBookConfiguration partial;
  // A value other than the default 0, so that keeping it can be told from resetting it.
  partial.target.SetFlags(0x8);
  partial.ImportFrom(CPartialValues());
  EXPECT_EQ(partial.source.Flags(), 0x211u);
  EXPECT_EQ(partial.source.MinWordLen(), 3) << "not delivered: kept";
  EXPECT_EQ(partial.target.Flags(), 0x8u);
  EXPECT_EQ(partial.target.MinWordLen(), 5);
}

}  // namespace

namespace {

// A property enumerator that only counts its references.
class CCountedProperties final : public bUnk, public IPropertyENUM {
 public:
  QV_UNK_FORWARD(bUnk)
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return bUnk::QueryInterface(riid, ppv); }
  HRESULT Reset() override { return E_NOTIMPL; }
  HRESULT Next() override { return E_NOTIMPL; }
  HRESULT GetCurrent(IMalloc *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetByName(const WCHAR *, IMalloc *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  // Reads the count directly; the test needs it to see which references a configuration takes and
  // gives back.
  LONG References() const { return refcount; }
};

TEST(TermViewConfig, SourcesKeptWithAReferenceAndFieldNames) {
  auto *common = new CCountedProperties;
  auto *target = new CCountedProperties;
  {
    CTermViewConfig config;
    // One reference comes from new. The common object is passed twice and gets two more, which
    // makes 3; the target object gets one more, which makes 2.
    config.SetSources(static_cast<IPropertyENUM *>(common), common, nullptr, target);
    EXPECT_EQ(common->References(), 3) << "as the source and the common properties";
    EXPECT_EQ(target->References(), 2);
    EXPECT_EQ(config.Properties(1), nullptr);
    // The new set replaces the old one completely: the common object falls from 3 to 1, while the
    // target object, passed again, must end at 2 and not gain a reference with each call.
    config.SetSources(nullptr, nullptr, nullptr, target);
    EXPECT_EQ(common->References(), 1) << "released when replaced";
    EXPECT_EQ(target->References(), 2);
    config.SetFieldNames(u"Term", nullptr);
    EXPECT_EQ(std::u16string(config.SourceField()), u"Term");
    // A null name reads back as an empty string, so callers get a valid pointer.
    EXPECT_EQ(std::u16string(config.TargetField()), u"");
    CTermViewConfig copy(config);
    EXPECT_EQ(copy.Properties(2), nullptr) << "a copy takes the choice only";
    EXPECT_EQ(target->References(), 2);
  }
  // The inner block has destroyed the configuration and its copy. A count of 1 is the test's own
  // reference; a lower one would mean that the copy had released something it never held.
  EXPECT_EQ(target->References(), 1) << "released with the configuration";
  common->Release();
  target->Release();
}

}  // namespace
