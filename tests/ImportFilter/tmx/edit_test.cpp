// Editing and writing TMX documents: the edit text of a seg with a placeholder per inline
// element, edited targets written back so that the elements stay where they were, saving
// (byte for byte when nothing changed) and new documents from another filter's segments.
#include <gtest/gtest.h>

#include <interfaces/language.h>
#include "objects/module.h"
#include "support.h"

using namespace tmxtest;

namespace {

// The tests open a TMX document, from the corpus or built in memory, change it through the edit
// interface or copy it into an empty filter, and then look at the saved bytes. The edit text shows
// each inline element as a single placeholder, spelled [ for bpt, ] for ept and * for the others,
// and the elements' own code stays in the document. The copy tests mostly go one step further:
// they save, reopen in a third filter and compare all segments, so reader and writer are checked
// against each other.
std::u16string Corpus(const char *name) { return Wide(std::string(QV_TEST_DATA "/corpus/tmx/") + name); }
std::string CorpusBytes(const char *name) { return ReadBytes(std::string(QV_TEST_DATA "/corpus/tmx/") + name); }

// The parameter is a file name in the corpus folder, and each test of the suite runs once for
// every name.
class CorpusFile : public testing::TestWithParam<const char *> {};

TEST_P(CorpusFile, SavesAsItWasRead) {
  FilterHolder f;
  ASSERT_EQ(f.Import()->Open(Corpus(GetParam()).c_str(), nullptr), S_OK);
  EXPECT_EQ(Saved(f.filter), CorpusBytes(GetParam()));
}

TEST_P(CorpusFile, UnchangedTargetsWrittenBackSaveAsItWasRead) {
  FilterHolder f;
  ASSERT_EQ(f.Import()->Open(Corpus(GetParam()).c_str(), nullptr), S_OK);
  ULONG count = 0;
  f.Import()->GetSegmentCount(&count);
  // Without this check an empty document would pass, because the loop below would write nothing.
  ASSERT_GT(count, 0u);
  for (ULONG i = 0; i < count; ++i) {
    // Every target goes back exactly as it was handed out, so the writer has to notice equal text
    // and leave the seg's own spelling, such as its entities, alone.
    Coded c = GetCoded(f.Edit(), i);
    ASSERT_EQ(RewriteTarget(f.filter, i, c.target, c.targetAttributes), S_OK) << i;
  }
  EXPECT_EQ(Saved(f.filter), CorpusBytes(GetParam()));
}

TEST_P(CorpusFile, OneChangedTargetChangesOnlyItsSeg) {
  FilterHolder f;
  ASSERT_EQ(f.Import()->Open(Corpus(GetParam()).c_str(), nullptr), S_OK);
  std::string before = Saved(f.filter);
  // The neighbouring segment is kept to show that a change to segment 0 does not reach it.
  Plain plainBefore = GetPlain(f.Import(), 1);
  Coded c = GetCoded(f.Edit(), 0);
  std::u16string text = c.target;
  std::vector<DWORD> attributes = c.targetAttributes;
  // Append a word at the end of the text.
  text += u" QVX";
  // The four zeros stand for the space and the three letters. They go in at the text's length and
  // not at the vector's end, so that an entry behind the last character stays behind it.
  attributes.insert(attributes.begin() + static_cast<long>(c.target.size()), {0, 0, 0, 0});
  ASSERT_EQ(RewriteTarget(f.filter, 0, text, attributes), S_OK);
  Coded after = GetCoded(f.Edit(), 0);
  EXPECT_EQ(Narrow(after.target), Narrow(text));
  EXPECT_EQ(GetPlain(f.Import(), 1).target, plainBefore.target);
  std::string saved = Saved(f.filter);
  EXPECT_NE(saved, before);
  // Only the four characters are inserted: the rest of the file keeps its bytes.
  size_t width = saved.size() > 2 && static_cast<unsigned char>(saved[0]) == 0xFF ? 2 : 1;
  // Four characters are 4 bytes, or 8 in UTF-16. The check has to be fatal, since the loop below
  // indexes the saved bytes by the old length.
  ASSERT_EQ(saved.size(), before.size() + 4 * width);
  size_t common = 0;
  while (common < before.size() && saved[common] == before[common]) ++common;
  // Behind the common start the saved file must skip exactly the inserted bytes and then match.
  // This also holds when the common part runs on into the insertion because the bytes happen to be
  // equal.
  EXPECT_EQ(saved.substr(common + 4 * width), before.substr(common));
}

INSTANTIATE_TEST_SUITE_P(Tmx, CorpusFile, testing::Values("html_test.tmx", "Paragraph_TM.tmx"),
                         [](const auto &info) {
                           // A test name may hold letters, digits and underscores but no dot, so
                           // html_test.tmx becomes html_test.
                           std::string n = info.param;
                           return n.substr(0, n.find('.'));
                         });

// ---- edit texts and their writing ----------------------------------------------------------

const std::string kBold = "a<bpt i=\"1\">&lt;b&gt;</bpt>b<ept i=\"1\">&lt;/b&gt;</ept>";

TEST(Texts, RawAndEditOfBptEpt) {
  FilterHolder f;
  ASSERT_EQ(OpenBytes(f, "bold.tmx", Tmx(Unit(kBold, kBold))), S_OK);
  Plain p = GetPlain(f.Import(), 0);
  EXPECT_EQ(Narrow(p.source), "a<b>b</b>");
  // One word for each of the nine characters of "a<b>b</b>": three tag words for the opening code,
  // four for the closing one. The tenth is the zero behind the text.
  std::vector<DWORD> expected = {0, 0x20000, 0x20000, 0x20000, 0, 0x20000, 0x20000, 0x20000, 0x20000, 0};
  EXPECT_EQ(std::vector<DWORD>(p.sourceWords.begin(), p.sourceWords.begin() + 10), expected);
  Coded c = GetCoded(f.Edit(), 0);
  EXPECT_EQ(Narrow(c.target), "a[b]");
  // The placeholder's attribute contains the 0x20000 bit that marks tag text in the plain words,
  // and 0x80000 with it.
  EXPECT_EQ(c.targetAttributes[1], 0xA0000u);
  EXPECT_EQ(c.targetTags[1], 1u);
  EXPECT_EQ(c.targetTags[0], 0u);
}

TEST(Texts, EmptyPhIsAMarkOnlyAndHiIsTagTextOnly) {
  FilterHolder f;
  ASSERT_EQ(OpenBytes(f, "ph.tmx", Tmx(Unit("x<ph x=\"1\"/>y<hi>z</hi>", "t"))), S_OK);
  Plain p = GetPlain(f.Import(), 0);
  EXPECT_EQ(Narrow(p.source), "xyz");
  // The empty ph adds no character to the plain text, so index 2 is the z of the hi element, which
  // counts as tag text.
  EXPECT_EQ(p.sourceWords[2], 0x20000u);
  // The hi element is one placeholder, so that the texts around it keep their places.
  EXPECT_EQ(Narrow(GetCoded(f.Edit(), 0).source), "x*y*");
}

// Each inline element is one placeholder, whole: nothing inside it (a sub's text, the code
// around it) becomes edit text.
TEST(Texts, EditTextHasOnePlaceholderPerInlineElement) {
  // The third case nests a ph in a hi and still gives one placeholder for the outer element. In
  // the fourth the comment leaves no trace, so the texts on both sides of it join to "ab".
  const struct {
    const char *seg, *edit;
  } cases[] = {
      {"a<ph x=\"1\">{<sub>x</sub>}</ph>b", "a*b"},
      {"a<bpt i=\"1\">&lt;a title='<sub>t</sub>'&gt;</bpt>b<ept i=\"1\">&lt;/a&gt;</ept>", "a[b]"},
      {"<hi>x<ph x=\"1\"/>y</hi>z<ut>u</ut>", "*z*"},
      {"a<!-- note -->b<it pos=\"begin\">c</it>", "ab*"},
  };
  for (const auto &c : cases) {
    FilterHolder f;
    ASSERT_EQ(OpenBytes(f, "inline.tmx", Tmx(Unit("s", c.seg))), S_OK) << c.seg;
    EXPECT_EQ(Narrow(GetCoded(f.Edit(), 0).target), c.edit) << c.seg;
  }
}

// A CDATA section holds text like a text node: the check and the editor see its content
// (as tag text inside an inline element), none of it is left out.
TEST(Texts, CDataSectionIsText) {
  // Markup inside a section is literal text: the <b> in the first case gets no placeholder. In the
  // last case the section belongs to the ph, so it shows in the plain text but disappears into the
  // placeholder.
  const struct {
    const char *seg, *plain, *edit;
  } cases[] = {
      {"<![CDATA[Click <b>OK</b>]]>", "Click <b>OK</b>", "Click <b>OK</b>"},
      {"a<![CDATA[b<c]]>d", "ab<cd", "ab<cd"},
      {"<ph x=\"1\"><![CDATA[{0}]]></ph>x", "{0}x", "*x"},
  };
  for (const auto &c : cases) {
    FilterHolder f;
    ASSERT_EQ(OpenBytes(f, "cdata.tmx", Tmx(Unit("s", c.seg))), S_OK) << c.seg;
    EXPECT_EQ(Narrow(GetPlain(f.Import(), 0).target), c.plain) << c.seg;
    EXPECT_EQ(Narrow(GetCoded(f.Edit(), 0).target), c.edit) << c.seg;
  }
}

struct ApplyCase {
  const char *name;
  std::string target;  // the seg's content
  const char *edited;  // spelled with [ ] *
  const char *saved;   // the seg as saved
};
// GoogleTest finds this function by the argument's type and prints the case's name on a failure
// instead of the bytes of the struct.
void PrintTo(const ApplyCase &c, std::ostream *os) { *os << c.name; }

class Apply : public testing::TestWithParam<ApplyCase> {};

TEST_P(Apply, WritesTheSeg) {
  FilterHolder f;
  ASSERT_EQ(OpenBytes(f, std::string(GetParam().name) + ".tmx", Tmx(Unit("s", GetParam().target))), S_OK);
  std::u16string text;
  std::vector<DWORD> attributes;
  // Spell turns the brackets and stars of the spelling into placeholders with their attributes,
  // the form that RewriteTarget takes.
  Spell(GetParam().edited, text, attributes);
  ASSERT_EQ(RewriteTarget(f.filter, 0, text, attributes), S_OK);
  std::string saved = Saved(f.filter);
  // The source seg comes first in the unit, so the last seg in the file is the target. The 6 added
  // below is the length of the closing tag, which is part of the expected text.
  size_t start = saved.rfind("<seg>");
  size_t end = saved.rfind("</seg>");
  ASSERT_NE(start, std::string::npos);
  EXPECT_EQ(saved.substr(start, end + 6 - start), GetParam().saved);
}

// The elements come from the document, and the edited text only fills the gaps between them. A
// placeholder moves on to the next element of its kind: in "A*B]D" the missing [ leaves the gap
// behind bpt empty, and D still lands behind ept. One that finds no element is passed over, so
// "A**B" puts B behind the only ph. With no placeholder at all the whole text goes into the first
// gap and the later ones are emptied, as "ab" before the ph shows.
const ApplyCase kApplyCases[] = {
    {"TextsAroundBptEpt", kBold, "x[y]z",
     "<seg>x<bpt i=\"1\">&lt;b&gt;</bpt>y<ept i=\"1\">&lt;/b&gt;</ept>z</seg>"},
    {"NoPlaceholderEmptiesLaterTextKeepsBptEpt", kBold, "only",
     "<seg>only<bpt i=\"1\">&lt;b&gt;</bpt><ept i=\"1\">&lt;/b&gt;</ept></seg>"},
    {"TextOnlySeg", "plain", "new text", "<seg>new text</seg>"},
    {"MissingPhPlaceholderKeepsItsCode", "a<ph x=\"1\">{0}</ph>b", "ab", "<seg>ab<ph x=\"1\">{0}</ph></seg>"},
    {"PhKeptInPlace", "a<ph x=\"1\">{0}</ph>b", "c*d", "<seg>c<ph x=\"1\">{0}</ph>d</seg>"},
    {"HiDoesNotShiftLaterKinds", "<hi>h</hi>a<ph x=\"1\">{0}</ph>b", "*A*B",
     "<seg><hi>h</hi>A<ph x=\"1\">{0}</ph>B</seg>"},
    // Text before, between and after each kind of inline element stays where it was.
    {"TextAroundHi", "Siehe <hi>dies</hi>.", "Sieh *!", "<seg>Sieh <hi>dies</hi>!</seg>"},
    {"TextAroundTwoHi", "a<hi>x</hi>b<hi>y</hi>c", "A*B*C", "<seg>A<hi>x</hi>B<hi>y</hi>C</seg>"},
    {"TextAroundPh", "a<ph x=\"1\">{0}</ph>b<ph x=\"2\"/>c", "A*B*C",
     "<seg>A<ph x=\"1\">{0}</ph>B<ph x=\"2\"/>C</seg>"},
    {"TextAroundIt", "a<it pos=\"begin\">&lt;b&gt;</it>b<it pos=\"end\">&lt;/b&gt;</it>c", "A*B*C",
     "<seg>A<it pos=\"begin\">&lt;b&gt;</it>B<it pos=\"end\">&lt;/b&gt;</it>C</seg>"},
    {"TextAroundBptEptPair", "a" + kBold + "c", "A[B]C",
     "<seg>A<bpt i=\"1\">&lt;b&gt;</bpt>B<ept i=\"1\">&lt;/b&gt;</ept>C</seg>"},
    {"TextAroundUt", "a<ut>{\\b }</ut>b<ut>{\\b0 }</ut>c", "A*B*C", "<seg>A<ut>{\\b }</ut>B<ut>{\\b0 }</ut>C</seg>"},
    {"TextAroundCodesHoldingSub",
     "a<ph x=\"1\">{<sub>note</sub>}</ph>b<bpt i=\"1\">&lt;a title='<sub>t</sub>'&gt;</bpt>c<ept i=\"1\">&lt;/a&gt;</ept>d",
     "A*B[C]D",
     "<seg>A<ph x=\"1\">{<sub>note</sub>}</ph>B<bpt i=\"1\">&lt;a title='<sub>t</sub>'&gt;</bpt>C<ept "
     "i=\"1\">&lt;/a&gt;</ept>D</seg>"},
    {"TextIntoEmptyGaps", "<ph x=\"1\"/><hi>h</hi>", "A*B*C", "<seg>A<ph x=\"1\"/>B<hi>h</hi>C</seg>"},
    {"MissingPlaceholderKeepsLaterTextsInPlace", "a<ph x=\"1\"/>b<bpt i=\"1\">x</bpt>c<ept i=\"1\">y</ept>d",
     "A*B]D", "<seg>A<ph x=\"1\"/>B<bpt i=\"1\">x</bpt><ept i=\"1\">y</ept>D</seg>"},
    {"SurplusPlaceholderIsPassedOver", "a<ph x=\"1\"/>b", "A**B", "<seg>A<ph x=\"1\"/>B</seg>"},
    {"UnchangedTextKeepsItsEntities", "a &amp; b<ph x=\"1\"/>c", "a & b*c", "<seg>a &amp; b<ph x=\"1\"/>c</seg>"},
    // A changed text that a CDATA section held replaces the section; an unchanged one stays.
    {"ChangedCDataBecomesText", "<![CDATA[old <b>]]>", "new <i> & co", "<seg>new &lt;i&gt; &amp; co</seg>"},
    {"ChangedTextAroundCDataReplacesItWhole", "a<![CDATA[b<c]]>d", "x", "<seg>x</seg>"},
    {"CDataAfterAnElementChanged", "<ph x=\"1\"/><![CDATA[b<c]]>", "*B", "<seg><ph x=\"1\"/>B</seg>"},
    {"UnchangedCDataStays", "a<![CDATA[b<c]]>d<ph x=\"1\"/>e", "ab<cd*E",
     "<seg>a<![CDATA[b<c]]>d<ph x=\"1\"/>E</seg>"},
};
// The case's name becomes the end of the test's name, so a new case needs a name of its own made
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(Target, Apply, testing::ValuesIn(kApplyCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The way corrections and the editor write back: the coded target as handed out, its last
// character replaced. The text after each kind of inline element stays behind it.
TEST(SetTarget, EditedCodedTargetKeepsTheTextAfterEachElement) {
  const struct {
    std::string seg;
    const char *saved;
  } cases[] = {
      {"Siehe <hi>dies</hi>.", "<seg>Siehe <hi>dies</hi>!</seg>"},
      {"a<ph x=\"1\">{<sub>x</sub>}</ph>.", "<seg>a<ph x=\"1\">{<sub>x</sub>}</ph>!</seg>"},
      {"a<ut>{\\i }</ut>.", "<seg>a<ut>{\\i }</ut>!</seg>"},
      {"a<it pos=\"begin\">c</it>.", "<seg>a<it pos=\"begin\">c</it>!</seg>"},
      {"a" + kBold + ".", "<seg>aa<bpt i=\"1\">&lt;b&gt;</bpt>b<ept i=\"1\">&lt;/b&gt;</ept>!</seg>"},
  };
  for (const auto &c : cases) {
    FilterHolder f;
    ASSERT_EQ(OpenBytes(f, "coded.tmx", Tmx(Unit("s", c.seg))), S_OK) << c.seg;
    Coded coded = GetCoded(f.Edit(), 0);
    ASSERT_FALSE(coded.target.empty()) << c.seg;
    // Makes sure that the last character is text and not a placeholder before it is replaced.
    ASSERT_EQ(coded.target.back(), u'.') << c.seg;
    // The length stays the same, so the attributes handed out with the text still fit character by
    // character.
    coded.target.back() = u'!';
    ASSERT_EQ(RewriteTarget(f.filter, 0, coded.target, coded.targetAttributes), S_OK) << c.seg;
    std::string saved = Saved(f.filter);
    size_t start = saved.rfind("<seg>"), end = saved.rfind("</seg>");
    ASSERT_NE(start, std::string::npos) << c.seg;
    EXPECT_EQ(saved.substr(start, end + 6 - start), c.saved) << c.seg;
  }
}

TEST(SetTarget, RefusesMissingArgumentsAndRowsPastTheEnd) {
  FilterHolder f;
  // Two rows result: row 0 with both sides and row 1 with a source only. Row 2 is therefore the
  // first past the end and fails with E_FAIL, where the row without a target gives E_POINTER.
  ASSERT_EQ(OpenBytes(f, "args.tmx", Tmx(Unit("a", "b") + "<tu><tuv><seg>alone</seg></tuv></tu>")), S_OK);
  DWORD marks[2] = {};
  EXPECT_EQ(f.Edit()->SetTarget(0, nullptr, marks, 1), E_POINTER);
  EXPECT_EQ(f.Edit()->SetTarget(0, u"x", nullptr, 1), E_POINTER);
  EXPECT_EQ(f.Edit()->SetTarget(2, u"x", marks, 1), E_FAIL);
  EXPECT_EQ(f.Edit()->SetTarget(1, u"x", marks, 1), E_POINTER);  // the row has no target seg
}

// ---- new documents -------------------------------------------------------------------------

// A saved document as UTF-8 (new documents are written in UTF-16).
std::string SavedText(iQVPlugInTMX *filter) {
  std::string bytes = Saved(filter);
  // Bytes without the FF FE mark are returned as they are, so the helper also serves documents
  // that keep an 8-bit encoding.
  if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF || static_cast<unsigned char>(bytes[1]) != 0xFE)
    return bytes;
  std::u16string wide;
  // Starts behind the mark and puts the low byte first. The casts to unsigned char keep a byte
  // from 0x80 up from filling the high bits with ones.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2)
    wide += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
  return Narrow(wide);
}

TEST(CopyFrom, AnotherFiltersSegmentsReopenWithTheSameTexts) {
  FilterHolder from;
  ASSERT_EQ(from.Import()->Open(Corpus("Paragraph_TM.tmx").c_str(), nullptr), S_OK);
  FilterHolder to;
  // The record holds its size, the flags, first and end row, and the two language codes. Without
  // COPY_FIRST and COPY_END the zeros for the range mean nothing and all rows are copied. 1031
  // comes out below as srclang de-DE and 2057 as adminlang en-GB.
  COPY_OPTIONS options{sizeof(COPY_OPTIONS), COPY_SOURCELANG | COPY_TARGETLANG, 0, 0, 1031, 2057, 0};
  ASSERT_EQ(static_cast<IImportSave *>(to.filter)->CopyFrom(from.Import(), &options), S_OK);
  // A copied document has not been opened from a path, so the filter does not claim this one.
  EXPECT_EQ(to.Import()->IsOpenFile(u"/x.tmx"), S_FALSE);
  std::string saved = Saved(to.filter);
  std::string text = SavedText(to.filter);
  EXPECT_NE(text.find("srclang=\"de-DE\""), std::string::npos);
  EXPECT_NE(text.find("adminlang=\"en-GB\""), std::string::npos);
  EXPECT_NE(text.find("creationtool=\"Quorvix\" creationtoolversion=\"4.0\""), std::string::npos);
  EXPECT_NE(text.find("datatype=\"plaintext\""), std::string::npos);
  auto path = WriteFile("copied.tmx", saved);
  FilterHolder reopened;
  ASSERT_EQ(reopened.Import()->Open(PathText(path).c_str(), nullptr), S_OK);
  EXPECT_EQ(AllSegments(reopened.Import()), AllSegments(from.Import()));
}

// Characters XML 1.0 cannot hold, not even as references, stand in ph elements as their
// codes: the file stays well-formed for other tools and the characters are not lost.
TEST(CopyFrom, ControlCharactersBecomePlaceholdersWithTheirCodes) {
  FilterHolder from;
  ASSERT_EQ(OpenBytes(from, "controls.tmx", Tmx(Unit("a&#x1;b&#x1F;&#x1F;c", "tab&#x9;x&#xD;y"))), S_OK);
  // Checks first that the reader really delivers the control characters, or the copy would have
  // nothing to replace. The literals are split because the b and c that follow would count as hex
  // digits.
  ASSERT_EQ(AllSegments(from.Import()), "a\x01" "b\x1F\x1F" "c|tab\tx\ry");
  FilterHolder to;
  COPY_OPTIONS options{sizeof(COPY_OPTIONS), COPY_SOURCELANG | COPY_TARGETLANG, 0, 0, 1033, 1031, 0};
  ASSERT_EQ(static_cast<IImportSave *>(to.filter)->CopyFrom(from.Import(), &options), S_OK);
  std::string text = SavedText(to.filter);
  // The ampersand is escaped, so the ph holds the reference as readable text and not as a
  // reference. Two control characters in a row get an element each.
  EXPECT_NE(text.find("<seg>a<ph type=\"x-control\">&amp;#x1;</ph>b<ph type=\"x-control\">&amp;#x1F;</ph><ph "
                      "type=\"x-control\">&amp;#x1F;</ph>c</seg>"),
            std::string::npos)
      << text;
  // Tab and carriage return are allowed in XML and stay in the text. As references they survive
  // reading, where a bare carriage return would be normalised to a line feed.
  EXPECT_NE(text.find("<seg>tab&#x09;x&#x0D;y</seg>"), std::string::npos) << text;
  for (const char *forbidden : {"&#x01;", "&#x1F;", "&#x1;"}) {
    size_t at = text.find(forbidden);
    EXPECT_TRUE(at == std::string::npos || text.compare(at - 4, 4, "&amp") == 0) << forbidden;
  }
  auto path = WriteFile("controls-copied.tmx", Saved(to.filter));
  FilterHolder reopened;
  ASSERT_EQ(reopened.Import()->Open(PathText(path).c_str(), nullptr), S_OK);
  // The round trip is not the same for both kinds: the control characters come back as the text of
  // their codes, tab and carriage return as themselves.
  EXPECT_EQ(AllSegments(reopened.Import()), "a&#x1;b&#x1F;&#x1F;c|tab\tx\ry");
}

// The TTX filter's module loaded by name, as the check driver loads it.
IImportFilter *TtxFilter() {
  HMODULE module = LoadLibraryW(u"QVTtxFilter.dll");
  auto get = module ? ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject")) : nullptr;
  IUnknown *plugin = nullptr;
  // A module that does not load, a missing export and a failed creation all end in null, which the
  // test checks before it uses the filter.
  if (!get || FAILED(get(GUID_NULL, IID_IPlugIn, reinterpret_cast<void **>(&plugin))) || !plugin) return nullptr;
  IImportFilter *filter = nullptr;
  plugin->QueryInterface(IID_IImportFilter, reinterpret_cast<void **>(&filter));
  // The filter pointer holds a reference of its own, so the first one can go. The caller has to
  // release what it gets, and gets null if the interface is not offered.
  plugin->Release();
  return filter;
}

TEST(CopyFrom, AnOpenTtxDocumentSavesAndReopensWithTheSameTexts) {
  IImportFilter *ttx = TtxFilter();
  ASSERT_NE(ttx, nullptr);
  std::u16string sample = Wide(QV_TEST_DATA "/corpus/ttx/Test01.html.ttx");
  ASSERT_EQ(ttx->Open(sample.c_str(), nullptr), S_OK);
  ULONG rows = 0;
  ASSERT_EQ(ttx->GetSegmentCount(&rows), S_OK);
  ASSERT_GT(rows, 0u);
  FilterHolder to;
  COPY_OPTIONS options{sizeof(COPY_OPTIONS), COPY_SOURCELANG | COPY_TARGETLANG, 0, 0, 1033, 1031, 0};
  ASSERT_EQ(static_cast<IImportSave *>(to.filter)->CopyFrom(ttx, &options), S_OK);
  ULONG copied = 0;
  to.Import()->GetSegmentCount(&copied);
  EXPECT_EQ(copied, rows);
  auto path = WriteFile("fromttx.tmx", Saved(to.filter));
  FilterHolder reopened;
  ASSERT_EQ(reopened.Import()->Open(PathText(path).c_str(), nullptr), S_OK);
  std::string texts = AllSegments(reopened.Import());
  EXPECT_EQ(texts, AllSegments(ttx));
  // Compares the reopened file with the copy in memory as well, so that a difference can be put
  // down to copying or to saving.
  EXPECT_EQ(texts, AllSegments(to.Import()));
  RecordProperty("rows", static_cast<int>(rows));
  // This filter comes without a holder, so the test closes and releases it itself, after the last
  // comparison that reads from it.
  ttx->Close();
  ttx->Release();
}

TEST(CopyFrom, ShortRecordCopiesAllWithEmptyCodesAndFirstPastTheCountCopiesNone) {
  FilterHolder from;
  ASSERT_EQ(OpenBytes(from, "few.tmx", Tmx(Unit("a", "b") + Unit("c", "d"))), S_OK);
  FilterHolder to;
  // The size is one less than the 32 that the range test passes, so nothing in the record counts:
  // the range 1 to 1 does not limit the rows and srclang stays empty although its flag is set.
  COPY_OPTIONS shortRecord{31, COPY_SOURCELANG, 1, 1, 1031, 0, 0};
  ASSERT_EQ(static_cast<IImportSave *>(to.filter)->CopyFrom(from.Import(), &shortRecord), S_OK);
  ULONG count = 0;
  to.Import()->GetSegmentCount(&count);
  EXPECT_EQ(count, 2u);
  EXPECT_NE(SavedText(to.filter).find("srclang=\"\""), std::string::npos);
  // First is 5 with only two rows there, so no row is copied, yet the call succeeds and the
  // language is still written. The earlier two rows are gone as well.
  COPY_OPTIONS past{sizeof(COPY_OPTIONS), COPY_FIRST | COPY_SOURCELANG, 5, 0, 1031, 0, 0};
  ASSERT_EQ(static_cast<IImportSave *>(to.filter)->CopyFrom(from.Import(), &past), S_OK);
  to.Import()->GetSegmentCount(&count);
  EXPECT_EQ(count, 0u);
  std::string text = SavedText(to.filter);
  EXPECT_NE(text.find("srclang=\"de-DE\""), std::string::npos);
  EXPECT_NE(text.find("adminlang=\"\""), std::string::npos);
  // The space in the pattern keeps it from matching the start of a tuv.
  EXPECT_EQ(text.find("<tu "), std::string::npos);
  EXPECT_EQ(static_cast<IImportSave *>(to.filter)->CopyFrom(nullptr, &past), E_POINTER);
}

// The range flags: first and end only when their flags say so, end cut to the count.
TEST(CopyFrom, RangeAndLanguageFlags) {
  FilterHolder from;
  ASSERT_EQ(OpenBytes(from, "range.tmx", Tmx(Unit("a", "b") + Unit("c", "d") + Unit("e", "f"))), S_OK);
  // In the first case the range 2 to 1 is ignored because neither range flag is set. The second
  // shows that rows count from 0 and that end is the row behind the last one: 1 to 2 copies only
  // "c|d". It also leaves srclang empty, because only the target flag is set. In the third the end
  // of 9 is cut to 3.
  struct Case {
    const char *name;
    COPY_OPTIONS options;
    const char *rows, *srclang, *adminlang;
  } cases[] = {
      {"SourceLanguageOnly", {32, COPY_SOURCELANG, 2, 1, 1031, 2057, 0}, "a|b;c|d;e|f", "de-DE", ""},
      {"FirstAndEnd", {32, COPY_FIRST | COPY_END | COPY_TARGETLANG, 1, 2, 1031, 2057, 0}, "c|d", "", "en-GB"},
      {"EndPastTheCount", {32, COPY_END, 0, 9, 0, 0, 0}, "a|b;c|d;e|f", "", ""},
  };
  for (const Case &c : cases) {
    FilterHolder to;
    ASSERT_EQ(static_cast<IImportSave *>(to.filter)->CopyFrom(from.Import(), &c.options), S_OK) << c.name;
    EXPECT_EQ(AllSegments(to.Import()), c.rows) << c.name;
    std::string text = SavedText(to.filter);
    EXPECT_NE(text.find("srclang=\"" + std::string(c.srclang) + "\""), std::string::npos) << c.name;
    EXPECT_NE(text.find("adminlang=\"" + std::string(c.adminlang) + "\""), std::string::npos) << c.name;
  }
}


// Knows the codes of the copies below.
class CopyResolver final : public bUnk, public IResolveLanguage {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IResolveLanguage)) {
      *ppv = static_cast<IResolveLanguage *>(this);
      // A pointer handed out by QueryInterface carries a reference that the caller releases.
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT ResolveLanguage(const WCHAR *name, LCID *lcid) override {
    std::string code = Narrow(name);
    *lcid = code == "en-US" ? 1033 : code == "de-DE" ? 1031 : code == "fr-FR" ? 1036 : code == "en-GB" ? 2057 : 0;
    // A name that is not in the list gives the code 0 and S_FALSE, which is not a failure code.
    return *lcid ? S_OK : S_FALSE;
  }
};

// A second copy into the same filter leaves nothing of the first: rows, texts, languages,
// segs and edits all come from the second source.
TEST(CopyFrom, SecondCopyReplacesTheFirst) {
  FilterHolder first, second;
  ASSERT_EQ(OpenBytes(first, "first.tmx", Tmx(Unit("a", "b") + Unit("c", "d") + Unit("e", "f"))), S_OK);
  ASSERT_EQ(OpenBytes(second, "second.tmx", Tmx(Unit("x", "y"))), S_OK);
  FilterHolder to;
  auto *save = static_cast<IImportSave *>(to.filter);
  COPY_OPTIONS english{sizeof(COPY_OPTIONS), COPY_SOURCELANG | COPY_TARGETLANG, 0, 0, 1033, 1031, 0};
  ASSERT_EQ(save->CopyFrom(first.Import(), &english), S_OK);
  ASSERT_EQ(AllSegments(to.Import()), "a|b;c|d;e|f");
  DWORD marks[2] = {};
  // Row 2 exists only in the first copy, so an edit that outlived the second copy would show up as
  // an F in the saved text.
  ASSERT_EQ(to.Edit()->SetTarget(2, u"F", marks, 1), S_OK);
  // Languages set by hand have to give way to the second copy too, which is why its codes differ
  // from these.
  to.Import()->SetLanguages(1033, 1031);

  COPY_OPTIONS french{sizeof(COPY_OPTIONS), COPY_SOURCELANG | COPY_TARGETLANG, 0, 0, 1036, 2057, 0};
  ASSERT_EQ(save->CopyFrom(second.Import(), &french), S_OK);
  ULONG count = 0;
  ASSERT_EQ(to.Import()->GetSegmentCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(AllSegments(to.Import()), "x|y");
  auto *resolver = new CopyResolver;
  // Seven is none of the expected codes, so an output that was never written would be noticed.
  LCID source = 7, target = 7;
  EXPECT_EQ(to.Import()->GetLanguages(static_cast<IResolveLanguage *>(resolver), &source, &target), S_OK);
  resolver->Release();
  EXPECT_EQ(source, 1036u);
  EXPECT_EQ(target, 2057u);
  std::string text = SavedText(to.filter);
  EXPECT_NE(text.find("srclang=\"fr-FR\""), std::string::npos);
  EXPECT_NE(text.find("adminlang=\"en-GB\""), std::string::npos);
  EXPECT_EQ(text.find("en-US"), std::string::npos);
  EXPECT_EQ(text.find("de-DE"), std::string::npos);
  // The first and the last match are the same place, so there is no second unit left over from the
  // first copy.
  EXPECT_EQ(text.find("<tu "), text.rfind("<tu "));
  EXPECT_EQ(text.find(">F<"), std::string::npos);
  IUnknown *node = nullptr;
  auto *info = static_cast<IImportSegmentInfo2 *>(to.filter);
  // The row's node must be gone together with its text, and an edit to the same row fails in the
  // same way.
  EXPECT_EQ(info->GetNode(2, 1, IID_IQVXmlNode, reinterpret_cast<void **>(&node)), E_FAIL);
  EXPECT_EQ(to.Edit()->SetTarget(2, u"F", marks, 1), E_FAIL);
  // Row 0 of the new copy still accepts an edit, and the edit reaches both the segment list and
  // the saved file.
  ASSERT_EQ(to.Edit()->SetTarget(0, u"z", marks, 1), S_OK);
  EXPECT_EQ(AllSegments(to.Import()), "x|z");
  EXPECT_NE(SavedText(to.filter).find("<seg>z</seg>"), std::string::npos);
  EXPECT_EQ(AllSegments(first.Import()), "a|b;c|d;e|f");  // the sources are untouched
}

}  // namespace

