// Reading TMX files: which paths the filter takes, the rows of translation units, their
// languages, the texts with the characters of inline tags marked, and the documents it
// refuses.
#include <gtest/gtest.h>

#include <interfaces/language.h>
#include "objects/unk.h"
#include "support.h"

using namespace tmxtest;

namespace {

std::u16string Corpus(const char *name) { return Wide(std::string(QV_TEST_DATA "/corpus/tmx/") + name); }

// A resolver that knows a few codes, ignoring case.
class FakeResolver final : public bUnk, public IResolveLanguage {
 public:
  // The cast picks the IResolveLanguage base, whose address can differ from that of the bUnk base.
  // Other interfaces are left to bUnk.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IResolveLanguage)) {
      *ppv = static_cast<IResolveLanguage *>(this);
      // The pointer handed out counts as a new reference, which the receiver has to release.
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT ResolveLanguage(const WCHAR *name, LCID *lcid) override {
    // Codes are lowered before the comparison, so "EN" and "en" forms meet the same entry. The
    // cast to unsigned char is needed because tolower is undefined for negative char values.
    std::string code = Narrow(name);
    for (auto &c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    *lcid = code == "en-us" ? 1033 : code == "de-de" ? 1031 : code == "fr-fr" ? 1036 : 0;
    // An unknown code gives S_FALSE with a zero LCID, not an error code. UnknownCodeFails relies
    // on this with "xx-YY".
    return *lcid ? S_OK : S_FALSE;
  }
};

struct PathCase {
  const char *path;
  bool scores;
};
void PrintTo(const PathCase &c, std::ostream *os) { *os << c.path; }

class Paths : public testing::TestWithParam<PathCase> {};

TEST_P(Paths, OnlyTheTmxExtensionScores) {
  FilterHolder f;
  // The start value 7 is no score the test expects from the filter, so finding it again shows that
  // a refused path leaves the output untouched.
  LONG score = 7;
  HRESULT hr = f.Import()->CanOpen(Wide(GetParam().path).c_str(), &score);
  EXPECT_EQ(hr, GetParam().scores ? S_OK : S_FALSE);
  EXPECT_EQ(score, GetParam().scores ? 1 : 7);
}

// The expectations fit a comparison, ignoring case, of what follows the last dot, or of the whole
// path when it has no dot. So the bare "tmx" scores and "/data/tmx" does not, and
// "/data/a.tmx/file" fails because "tmx/file" follows its dot.
INSTANTIATE_TEST_SUITE_P(CanOpen, Paths,
                         testing::Values(PathCase{"/data/memory.tmx", true}, PathCase{"/data/MEMORY.TMX", true},
                                         PathCase{"/data/a.b.Tmx", true}, PathCase{"/data/memory.tmx.bak", false},
                                         PathCase{"/data/memory.xml", false}, PathCase{"/data/a.tmx/file", false},
                                         PathCase{"tmx", true}, PathCase{"/data/tmx", false},
                                         PathCase{"/data/memory.tmxx", false}));

TEST(Corpus, HtmlTestGivesElevenRowsWithTagTextMarked) {
  FilterHolder f;
  ASSERT_EQ(f.Import()->Open(Corpus("html_test.tmx").c_str(), nullptr), S_OK);
  ULONG count = 0;
  ASSERT_EQ(f.Import()->GetSegmentCount(&count), S_OK);
  EXPECT_EQ(count, 11u);
  EXPECT_EQ(f->DataType(), u"rtf");
  // The new object starts with the reference that the test itself gives up by Release after the
  // call.
  auto *resolver = new FakeResolver;
  LCID source = 0, target = 0;
  EXPECT_EQ(f.Import()->GetLanguages(static_cast<IResolveLanguage *>(resolver), &source, &target), S_OK);
  resolver->Release();
  EXPECT_EQ(source, 1033u);
  EXPECT_EQ(target, 1036u);
  // Every character that stands inside an inline element carries the tag bit, and the
  // characters outside carry none; a row with tags has some of each.
  bool sawTag = false, sawText = false;
  for (ULONG i = 0; i < count; ++i) {
    Plain p = GetPlain(f.Import(), i);
    for (size_t k = 0; k < p.source.size(); ++k) {
      (p.sourceWords[k] & 0x20000 ? sawTag : sawText) = true;
      // With the tag bit masked out nothing may remain, so a word is either 0 or 0x20000.
      EXPECT_EQ(p.sourceWords[k] & ~0x20000u, 0u);
    }
    // The words have one entry more than the text has characters: the one beside the terminator,
    // which must be 0.
    EXPECT_EQ(p.sourceWords[p.source.size()], 0u);
  }
  EXPECT_TRUE(sawTag);
  EXPECT_TRUE(sawText);
}

TEST(Corpus, ParagraphTmGivesSevenRowsAndKeepsPlaceholderBraces) {
  FilterHolder f;
  ASSERT_EQ(f.Import()->Open(Corpus("Paragraph_TM.tmx").c_str(), nullptr), S_OK);
  ULONG count = 0;
  f.Import()->GetSegmentCount(&count);
  EXPECT_EQ(count, 7u);
  auto *resolver = new FakeResolver;
  LCID source = 0, target = 0;
  EXPECT_EQ(f.Import()->GetLanguages(static_cast<IResolveLanguage *>(resolver), &source, &target), S_OK);
  resolver->Release();
  EXPECT_EQ(source, 1033u);
  EXPECT_EQ(target, 1031u);
  Plain first = GetPlain(f.Import(), 0);
  // Not RTF: the ph codes keep their backslashes.
  EXPECT_EQ(Narrow(first.source).substr(0, 18), "#![PG 0 1]1.\\tConf");
  // "#![PG 0 1]" fills the indexes 0 to 9 and is tag text. Index 10 is the "1" of the plain "1.",
  // and index 12 is the backslash that opens the next code, so the three checks cover both changes
  // between tag and text.
  EXPECT_EQ(first.sourceWords[0], 0x20000u);
  EXPECT_EQ(first.sourceWords[10], 0u);
  EXPECT_EQ(first.sourceWords[12], 0x20000u);
  // The ut element's text is tag text too.
  Plain second = GetPlain(f.Import(), 1);
  EXPECT_EQ(Narrow(second.source), "Touch Retry to  ut content enresume the procedure.");
  // Index 15 is the second of the two spaces after "to", where the text of the ut element begins.
  EXPECT_EQ(second.sourceWords[15], 0x20000u);
}

struct RowCase {
  const char *name;
  std::string document;
  const char *rows;  // "source|target" per row, ";" between rows
  const char *sourceLanguage, *targetLanguage;
};
void PrintTo(const RowCase &c, std::ostream *os) { *os << c.name; }

class Rows : public testing::TestWithParam<RowCase> {};

// No project languages are set before the file is opened, so the expected rows follow the order of
// the tuv elements in the document.
TEST_P(Rows, FromTheTranslationUnits) {
  FilterHolder f;
  ASSERT_EQ(OpenBytes(f, std::string(GetParam().name) + ".tmx", GetParam().document), S_OK);
  EXPECT_EQ(AllSegments(f.Import()), GetParam().rows);
  // The languages of the first row, as the result page shows them after GetLanguages.
  auto *resolver = new FakeResolver;
  LCID source = 0, target = 0;
  f.Import()->GetLanguages(static_cast<IResolveLanguage *>(resolver), &source, &target);
  resolver->Release();
  IQVXmlNode *seg = nullptr;
  // The reference is given back at once. Afterwards the pointer is only compared with null and
  // must not be used.
  if (static_cast<IImportSegmentInfo2 *>(f.filter)->GetNode(1, 0, IID_IQVXmlNode, reinterpret_cast<void **>(&seg)) ==
      S_OK)
    seg->Release();
  EXPECT_NE(seg, nullptr);
}

// A row takes the first two usable tuv of a unit: ThreeVariants drops "un", and SingleSeg leaves
// its target empty, as in "alone|". The last two cases differ in the data type. As plain text
// "{0}" and backslashes stay as they are; as RTF the braces vanish, \par becomes a line break of
// two characters, and \'e9 becomes one accented letter, which is two bytes in the UTF-8 used for
// comparing.
const RowCase kRowCases[] = {
    {"GermanFirst", Tmx(Unit("Hallo", "Hello", "de-DE", "en-US")), "Hallo|Hello", "de-DE", "en-US"},
    {"ThreeVariants",
     Tmx("<tu><tuv xml:lang=\"en\"><seg>one</seg></tuv><tuv xml:lang=\"de\"><seg>eins</seg></tuv>"
         "<tuv xml:lang=\"fr\"><seg>un</seg></tuv></tu>" +
         Unit("two", "zwei")),
     "one|eins;two|zwei", "en", "de"},
    {"SingleSeg", Tmx("<tu><tuv xml:lang=\"en\"><seg>alone</seg></tuv></tu>" + Unit("a", "b")), "alone|;a|b", "en",
     ""},
    {"CapitalNames",
     Tmx("<TU><TUV xml:lang=\"en\"><SEG>up</SEG></TUV><TUV xml:lang=\"de\"><SEG>hoch</SEG></TUV></TU>"), "up|hoch",
     "en", "de"},
    {"LangBeforeXmlLang",
     Tmx("<tu><tuv Lang=\"EN\" xml:lang=\"x\"><seg>a</seg></tuv><tuv lang=\"DE\"><seg>b</seg></tuv></tu>"), "a|b",
     "EN", ""},
    {"SegOutsideTuvIgnored", Tmx("<tu><seg>stray</seg>" + std::string("<tuv><seg>a</seg></tuv></tu>")), "a|", "",
     ""},
    {"PlainTextKeepsBracesAndBackslashes", Tmx(Unit("Copy {0} to C:\\temp", "x")), "Copy {0} to C:\\temp|x", "en-US",
     "de-DE"},
    {"RtfTextIsConverted", Tmx(Unit("a {0} b\\par c \\'e9", "x"), "rtf"), "a 0 b\r\nc \xC3\xA9|x", "en-US", "de-DE"},
};
INSTANTIATE_TEST_SUITE_P(Fixtures, Rows, testing::ValuesIn(kRowCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The project's languages choose the tuv of each side, whatever the order of the tuv.
struct PairCase {
  const char *name;
  std::string document;
  LCID source, target;
  const char *rows;
};
void PrintTo(const PairCase &c, std::ostream *os) { *os << c.name; }

class Pairs : public testing::TestWithParam<PairCase> {};

// The languages are set before Open here; OtherLanguagesAfterTheOpenPairTheRowsAnew covers the
// opposite order.
TEST_P(Pairs, ByTheProjectsLanguages) {
  FilterHolder f;
  f.Import()->SetLanguages(GetParam().source, GetParam().target);
  ASSERT_EQ(OpenBytes(f, std::string(GetParam().name) + ".tmx", GetParam().document), S_OK);
  EXPECT_EQ(AllSegments(f.Import()), GetParam().rows);
}

// The text goes into the markup unescaped, so callers must pass characters that need no escaping
// in XML.
std::string Variant(const std::string &lang, const std::string &text) {
  return "<tuv xml:lang=\"" + lang + "\"><seg>" + text + "</seg></tuv>";
}

// The cases fix an order of preference for each side: the exact code, then the same primary
// language, then a tuv that the other side has not taken. In ExactMatchBeforePrimary, 1033 (en-US)
// skips the earlier en-GB and gives "us". In SourceLanguageMissingTakesTheFirstOtherTuv, de-DE
// goes to the target 1031, and the source gets "ja", the first one left. Case and the separator do
// not matter, as "en_us" shows. With 0 for both languages the document order stays.
const PairCase kPairCases[] = {
    {"TargetListedFirst", Tmx(Unit("Hallo", "Hello", "de-DE", "en-US") + Unit("a", "b")), 1033, 1031,
     "Hello|Hallo;a|b"},
    {"Multilingual",
     Tmx("<tu>" + Variant("ja-JP", "ja") + Variant("en-US", "en") + Variant("fr-FR", "fr") + "</tu>"), 1033, 1036,
     "en|fr"},
    {"CodesInOtherCase", Tmx("<tu>" + Variant("DE-de", "de") + Variant("en_us", "en") + "</tu>"), 1033, 1031,
     "en|de"},
    {"PrimaryLanguageWithoutExactMatch", Tmx("<tu>" + Variant("de", "de") + Variant("EN-GB", "en") + "</tu>"), 1033,
     1031, "en|de"},
    {"ExactMatchBeforePrimary",
     Tmx("<tu>" + Variant("en-GB", "gb") + Variant("de-DE", "de") + Variant("en-US", "us") + "</tu>"), 1033, 1031,
     "us|de"},
    {"SameLanguageFamilyBothSides", Tmx("<tu>" + Variant("en-GB", "gb") + Variant("en-US", "us") + "</tu>"), 1033, 2057,
     "us|gb"},
    {"TargetLanguageMissingTakesTheOtherTuv",
     Tmx("<tu>" + Variant("fr-FR", "fr") + Variant("en-US", "en") + "</tu>"), 1033, 1031, "en|fr"},
    {"SourceLanguageMissingTakesTheFirstOtherTuv",
     Tmx("<tu>" + Variant("ja-JP", "ja") + Variant("fr-FR", "fr") + Variant("de-DE", "de") + "</tu>"), 1033, 1031,
     "ja|de"},
    {"NoTuvOfEitherLanguageKeepsDocumentOrder",
     Tmx("<tu>" + Variant("x-one", "1") + Variant("x-two", "2") + "</tu>"), 1033, 1031, "1|2"},
    {"NoLanguagesKeepDocumentOrder", Tmx(Unit("Hallo", "Hello", "de-DE", "en-US")), 0, 0, "Hallo|Hello"},
};
INSTANTIATE_TEST_SUITE_P(Units, Pairs, testing::ValuesIn(kPairCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A change of languages must reach the rows of a document that is already open, and edits must
// follow it. After the swap the target of row 0 is the de-DE element, although it stands first in
// the file, and the saved text shows "Servus" there.
TEST(Pairs, OtherLanguagesAfterTheOpenPairTheRowsAnew) {
  FilterHolder f;
  ASSERT_EQ(OpenBytes(f, "repair.tmx", Tmx(Unit("Hallo", "Hello", "de-DE", "en-US"))), S_OK);
  EXPECT_EQ(AllSegments(f.Import()), "Hallo|Hello");
  f.Import()->SetLanguages(1033, 1031);
  EXPECT_EQ(AllSegments(f.Import()), "Hello|Hallo");
  // One word per character is needed, so ten are enough for the six of "Servus". Zeros mark all of
  // them as plain text.
  std::vector<DWORD> marks(10, 0);
  ASSERT_EQ(f.Edit()->SetTarget(0, u"Servus", marks.data(), 6), S_OK);
  EXPECT_NE(Saved(f.filter).find("<tuv xml:lang=\"de-DE\"><seg>Servus</seg>"), std::string::npos);
}

// The document says en-US and de-DE while the project is set the other way round. Without a
// resolver the call fails, but the outputs still hold the project's languages, 1031 and 1033, so a
// caller can find values there despite E_FAIL.
TEST(Languages, FirstRowCodesWithoutResolverFail) {
  FilterHolder f;
  ASSERT_EQ(OpenBytes(f, "langs.tmx", Tmx(Unit("a", "b"))), S_OK);
  f.Import()->SetLanguages(1031, 1033);
  LCID source = 0, target = 0;
  EXPECT_EQ(f.Import()->GetLanguages(nullptr, &source, &target), E_FAIL);
  EXPECT_EQ(source, 1031u);
  EXPECT_EQ(target, 1033u);
}

TEST(Languages, UnknownCodeFails) {
  FilterHolder f;
  ASSERT_EQ(OpenBytes(f, "unknown.tmx", Tmx(Unit("a", "b", "en-US", "xx-YY"))), S_OK);
  auto *resolver = new FakeResolver;
  LCID source = 0, target = 0;
  EXPECT_EQ(f.Import()->GetLanguages(static_cast<IResolveLanguage *>(resolver), &source, &target), E_FAIL);
  resolver->Release();
  // Only the target code is unknown. The source was resolved and is delivered although the call as
  // a whole fails.
  EXPECT_EQ(source, 1033u);
}

// ---- documents that are refused ------------------------------------------------------------

std::string Description(iQVPlugInTMX *filter) {
  IErrorInfo *info = nullptr;
  if (filter->QueryInterface(IID_IErrorInfo, reinterpret_cast<void **>(&info)) != S_OK || !info) return "<none>";
  BSTR text = nullptr;
  // The tests expect the reason in the source field of the error object, not in its description.
  info->GetSource(&text);
  std::string out = text ? Narrow(text) : "";
  // The string belongs to the caller. SysFreeString accepts null, so an empty answer needs no
  // branch.
  SysFreeString(text);
  info->Release();
  return out;
}

struct RefusalCase {
  const char *name;
  std::string bytes;
  const char *reason;
};
void PrintTo(const RefusalCase &c, std::ostream *os) { *os << c.name; }

// Dividing by 4 before doubling keeps the length even, so a file with two-byte characters is not
// cut inside one of them. A file of 1003 bytes gives 250 * 2 = 500.
std::string HalfOf(const char *corpus) {
  std::string whole = ReadBytes(std::string(QV_TEST_DATA "/corpus/tmx/") + corpus);
  return whole.substr(0, whole.size() / 4 * 2);
}

class Refused : public testing::TestWithParam<RefusalCase> {};

// A refused document must leave nothing behind. The count starts at 9, so the 0 has to be written
// by the filter, and saving has to fail because there is no document.
TEST_P(Refused, WithTheReasonAndNothingOpen) {
  FilterHolder f;
  EXPECT_EQ(OpenBytes(f, std::string(GetParam().name) + ".tmx", GetParam().bytes), E_FAIL);
  EXPECT_EQ(Description(f.filter), GetParam().reason);
  ULONG count = 9;
  f.Import()->GetSegmentCount(&count);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(Saved(f.filter), "<save failed>");
}

// Three kinds of refusal have their own reason: a document that ends too early, one that is
// complete but has another root element, and a file without any content.
INSTANTIATE_TEST_SUITE_P(
    Open, Refused,
    testing::Values(RefusalCase{"HtmlTestCutInHalf", HalfOf("html_test.tmx"), "The document is incomplete"},
                    RefusalCase{"ParagraphCutInHalf", HalfOf("Paragraph_TM.tmx"), "The document is incomplete"},
                    RefusalCase{"XliffRoot", "<xliff version=\"1.2\"><file/></xliff>", "Wrong root element"},
                    RefusalCase{"Empty", "", "The file holds no XML document"}),
    [](const auto &info) { return std::string(info.param.name); });

// The path must not be remembered after the failed Open, or IsOpenFile would claim that it is
// open.
TEST(Refused, MissingFileCannotBeOpened) {
  FilterHolder f;
  EXPECT_EQ(f.Import()->Open(u"/nonexistent/folder/none.tmx", nullptr), E_FAIL);
  EXPECT_EQ(f.Import()->IsOpenFile(u"/nonexistent/folder/none.tmx"), S_FALSE);
}

// Opening the path that is already open succeeds and keeps the same document object, so it is not
// read into a new one. Only Close ends this, after which IsOpenFile answers S_FALSE for the path.
TEST(Open, SamePathStaysOpen) {
  FilterHolder f;
  auto path = PathText(WriteFile("same.tmx", Tmx(Unit("a", "b"))));
  ASSERT_EQ(f.Import()->Open(path.c_str(), nullptr), S_OK);
  IQVXmlDocument *first = f->Document();
  EXPECT_EQ(f.Import()->IsOpenFile(path.c_str()), S_OK);
  EXPECT_EQ(f.Import()->Open(path.c_str(), nullptr), S_OK);
  EXPECT_EQ(f->Document(), first);
  f.Import()->Close();
  EXPECT_EQ(f.Import()->IsOpenFile(path.c_str()), S_FALSE);
}

}  // namespace
