// The document walk (segments from units, groups and mrk pairs, languages) and the texts
// of a segment side: plain text with tag attributes, coded text with marks, position
// maps and tag views.
#include <gtest/gtest.h>

#include "support.h"
#include "support/test_names.h"

using namespace xlftest;

namespace {

// One row of the walk test. The body is opened once, and the two strings hold what the filter must
// report, with one entry per segment in both: a segment without a target leaves nothing behind the
// bar, as in "inner|;b|", while its language pair is still given.
struct WalkCase {
  const char *name;
  std::string body;       // inside <body>, or a whole document when it starts with "<?"
  const char *segments;   // "source|target;..."
  const char *languages;  // "src/tgt;..." of every segment
};

// The case name also becomes the file name under the test home, so a new row needs a name that is
// valid in a path and not used by another row.
class Walk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(Walk, GivesTheSegments) {
  const WalkCase &c = GetParam();
  FilterHolder f;
  // rfind with start 0 can match only at the very beginning, so this is a prefix test. Rows that
  // need several file elements or upper case structure bring their whole document, because
  // Document fixes one file element from en to de.
  std::string bytes = c.body.rfind("<?", 0) == 0 ? c.body : Document(c.body);
  ASSERT_EQ(OpenBytes(f, std::string(c.name) + ".xlf", bytes), S_OK);
  EXPECT_EQ(AllSegments(f.Import()), c.segments);
  // AllSegments gives only the texts, so the languages are read from the filter's own segment
  // table, whose language arrays are indexed by segment.
  const CSegmentDataXLF &data = f->Segments();
  std::string languages;
  // The separator goes in front of every entry but the first. Three segments give
  // "en-GB/de;en/de;fr/it" with no semicolon at the end to match.
  for (size_t i = 0; i < data.Count(); ++i)
    languages += (i ? ";" : "") + Narrow(data.sourceLanguages[i]) + "/" + Narrow(data.targetLanguages[i]);
  EXPECT_EQ(languages, c.languages);
}

// The rows fix these rules. Units come in document order at any group depth, and a unit with
// neither side gives no segment. Pieces marked with mrk are paired by mid and follow the source
// order, so a target holding 2 before 1 still gives "One.|Eins.;Two.|Zwei.". Without a target to
// pair with, the unit stays one segment, "A.B.|". An xml:lang replaces the file language for its
// own side only, hence en-GB/de. Element names match in upper case too, except mrk.
INSTANTIATE_TEST_SUITE_P(
    Documents, Walk,
    ::testing::Values(
        WalkCase{"plain_unit", "<trans-unit id='1'><source>Hello</source><target>Hallo</target></trans-unit>",
                 "Hello|Hallo", "en/de"},
        WalkCase{"group_in_group",
                 "<group><group><trans-unit><source>inner</source></trans-unit></group>"
                 "<trans-unit><source>b</source></trans-unit></group>",
                 "inner|;b|", "en/de;en/de"},
        WalkCase{"groups_two_deep_with_units_at_each_level",
                 "<trans-unit><source>0</source></trans-unit><group><trans-unit><source>1a</source></trans-unit>"
                 "<group><trans-unit><source>2a</source><target>2A</target></trans-unit><trans-unit>"
                 "<source>2b</source></trans-unit></group><trans-unit><source>1b</source></trans-unit></group>"
                 "<trans-unit><source>0b</source></trans-unit>",
                 "0|;1a|;2a|2A;2b|;1b|;0b|", "en/de;en/de;en/de;en/de;en/de;en/de"},
        WalkCase{"groups_three_deep_with_units_at_each_level",
                 "<group><trans-unit><source>1</source></trans-unit><group><trans-unit><source>2</source>"
                 "</trans-unit><group><trans-unit><source>3</source><target>drei</target></trans-unit></group>"
                 "<trans-unit><source>2b</source></trans-unit></group></group><group><trans-unit><source>1c</source>"
                 "</trans-unit></group>",
                 "1|;2|;3|drei;2b|;1c|", "en/de;en/de;en/de;en/de;en/de"},
        WalkCase{"nested_group_unit_split_by_mrk",
                 "<group><group><trans-unit><source>A. B.</source><seg-source><mrk mid='1'>A.</mrk> "
                 "<mrk mid='2'>B.</mrk></seg-source><target><mrk mid='1'>X.</mrk> <mrk mid='2'>Y.</mrk></target>"
                 "</trans-unit></group></group>",
                 "A.|X.;B.|Y.", "en/de;en/de"},
        WalkCase{"unit_languages_in_nested_group",
                 "<group><group><trans-unit><source xml:lang='en-GB'>a</source><target xml:lang='de-AT'>b</target>"
                 "</trans-unit></group></group>",
                 "a|b", "en-GB/de-AT"},
        WalkCase{"cdata_on_both_sides",
                 "<trans-unit><source><![CDATA[Tap <b> & go]]></source><target><![CDATA[Tippe <b> & los]]>"
                 "</target></trans-unit>",
                 "Tap <b> & go|Tippe <b> & los", "en/de"},
        WalkCase{"target_only", "<trans-unit><target>t</target></trans-unit>", "|t", "en/de"},
        WalkCase{"no_sides_between_and_last",
                 "<trans-unit><note>x</note></trans-unit><trans-unit><source>a</source></trans-unit>"
                 "<trans-unit/>",
                 "a|", "en/de"},
        WalkCase{"mrk_order_2_1",
                 "<trans-unit><source>One. Two.</source><seg-source><mrk mtype='seg' mid='1'>One.</mrk> "
                 "<mrk mtype='seg' mid='2'>Two.</mrk></seg-source><target><mrk mtype='seg' mid='2'>Zwei.</mrk> "
                 "<mrk mtype='seg' mid='1'>Eins.</mrk></target></trans-unit>",
                 "One.|Eins.;Two.|Zwei.", "en/de;en/de"},
        WalkCase{"seg_source_without_target",
                 "<trans-unit><source>x</source><seg-source><mrk mid='1'>A.</mrk><mrk mid='2'>B.</mrk>"
                 "</seg-source></trans-unit>",
                 "A.B.|", "en/de"},
        WalkCase{"xml_lang_over_file_languages",
                 "<?xml version='1.0'?><xliff><file source-language='en' target-language='de'><body>"
                 "<trans-unit><source xml:lang='en-GB'>a</source><target>b</target></trans-unit>"
                 "<trans-unit><source>c</source></trans-unit></body></file>"
                 "<file source-language='fr' target-language='it'><body><trans-unit><source>d</source>"
                 "</trans-unit></body></file></xliff>",
                 "a|b;c|;d|", "en-GB/de;en/de;fr/it"},
        WalkCase{"upper_case_structure",
                 "<?xml version='1.0'?><XLIFF><FILE source-language='en' target-language='de'><BODY>"
                 "<TRANS-UNIT><SOURCE>up</SOURCE><TARGET>auf</TARGET></TRANS-UNIT></BODY></FILE></XLIFF>",
                 "up|auf", "en/de"},
        WalkCase{"upper_case_mrk_not_collected",
                 "<trans-unit><seg-source><MRK mid='1'>A.</MRK></seg-source><target><MRK mid='1'>B.</MRK>"
                 "</target></trans-unit>",
                 "A.|B.", "en/de"},
        WalkCase{"translate_no_read_in_mode_0",
                 "<trans-unit translate='no'><source>keep</source></trans-unit>", "keep|", "en/de"}),
    qvtest::ByName);

// ---- texts of one side -----------------------------------------------------------------

struct TextCase {
  // Names the test document too, so the rule of WalkCase about file names holds for these rows as
  // well.
  const char *name;
  const char *source;  // the inside of <source>
  const char *plain;
  const char *tagged;  // per plain character: 't' tag code, '.' text
  const char *coded;   // [ ] * for the marks
};

// Each row puts one source text in a unit without a target and reads it in both forms, since the
// two treat tags differently: the plain text keeps the code inside a tag, the coded text puts one
// mark in its place.
class SideTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(SideTexts, PlainAndCoded) {
  const TextCase &c = GetParam();
  FilterHolder f;
  ASSERT_EQ(OpenBytes(f, std::string(c.name) + ".xlf",
                      Document(std::string("<trans-unit><source>") + c.source + "</source></trans-unit>")),
            S_OK);
  Plain p = GetPlain(f.Import(), 0);
  EXPECT_EQ(Narrow(p.source), c.plain);
  std::string tagged;
  // One letter per UTF-16 unit, not per UTF-8 byte: "Grüße €" is 11 bytes once narrowed but has
  // seven units, so seven dots are expected. For "x<br/>y" the five units of the code give
  // ".ttttt.".
  for (size_t i = 0; i < p.source.size(); ++i) tagged += p.sourceWords[i] == kTagAttribute ? 't' : '.';
  EXPECT_EQ(tagged, c.tagged);
  // The word array may run on behind the text. Whatever lies there must be zero, so that no stray
  // tag attribute follows the last character.
  for (size_t i = p.source.size(); i < p.sourceWords.size(); ++i) EXPECT_EQ(p.sourceWords[i], 0u);
  // The coded form comes from the edit interface of the same object, after the plain form was
  // read, so both readings of one segment are checked against one open document.
  Coded coded = GetCoded(f.Edit(), 0);
  EXPECT_EQ(Narrow(coded.source), c.coded);
  // Three arrays run in step here. A mark carries the tag attribute and a tag value of 1, and an
  // ordinary character has 0 in both, so a shift by one position fails at the index that is
  // printed.
  for (size_t i = 0; i < coded.source.size(); ++i) {
    bool mark = coded.source[i] == kMarkOpen || coded.source[i] == kMarkClose || coded.source[i] == kMarkAlone;
    EXPECT_EQ(coded.sourceAttributes[i], mark ? kTagAttribute : 0u) << i;
    EXPECT_EQ(coded.sourceTags[i], mark ? 1u : 0u) << i;
  }
}

// A g gives a pair of marks around its text, ph, x, bpt and ept give one mark each, and mrk gives
// none. An unknown element gives an opening mark without a closing one: its text stays, "a[inb",
// but a child element and what it holds vanish, "a[b". CDATA is taken literally, so "&amp;" inside
// it stays five characters, and it never gives a mark.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SideTexts,
    ::testing::Values(TextCase{"g_between_texts", "A <g id='1'>bold</g> B", "A bold B", "........", "A [bold] B"},
                      TextCase{"ph_of_five", "x<ph id='1'>&lt;br/&gt;</ph>y", "x<br/>y", ".ttttt.", "x*y"},
                      TextCase{"x_standalone", "a<x id='1'/>b", "ab", "..", "a*b"},
                      TextCase{"unknown_element_with_text", "a<foo>in</foo>b", "ainb", "....", "a[inb"},
                      TextCase{"unknown_element_hides_children", "a<foo><g>in</g></foo>b", "ab", "..", "a[b"},
                      TextCase{"bpt_ept", "<bpt id='1'>{b}</bpt>w<ept id='1'>{/b}</ept>", "{b}w{/b}", "ttt.tttt",
                               "*w*"},
                      TextCase{"mrk_transparent", "<mrk mtype='x'>m</mrk>n", "mn", "..", "mn"},
                      TextCase{"cdata_is_text", "a<![CDATA[<b>&amp;]]>c", "a<b>&amp;c", "..........", "a<b>&amp;c"},
                      TextCase{"cdata_between_texts_and_tags", "x <![CDATA[y]]><x id='1'/><![CDATA[z]]>.", "x yz.",
                               ".....", "x y*z."},
                      TextCase{"cdata_in_g", "<g id='1'><![CDATA[in]]></g>", "in", "..", "[in]"},
                      TextCase{"cdata_in_mrk", "<mrk mtype='term'><![CDATA[m<]]></mrk>n", "m<n", "...", "m<n"},
                      TextCase{"cdata_not_ascii", "<![CDATA[Grüße €]]>", "Grüße €", ".......", "Grüße €"},
                      TextCase{"empty_cdata", "a<![CDATA[]]>b", "ab", "..", "ab"},
                      TextCase{"element_named_CDATA_is_unknown", "a<CDATA>in</CDATA>b", "ainb", "....", "a[inb"}),
    qvtest::ByName);

// Segment 0 reads "x<br/>y" in plain form and "x*y" in coded form, so its positions differ behind
// the tag. Segment 1 exists only to be asked for while segment 0 is the one last read.
class Maps : public ::testing::Test {
 protected:
  // A failed ASSERT in SetUp keeps the test body from running, so the tests can rely on an open
  // document with two segments.
  void SetUp() override {
    ASSERT_EQ(OpenBytes(f, "maps.xlf",
                        Document("<trans-unit><source>x<ph id='1'>&lt;br/&gt;</ph>y</source><target>z</target>"
                                 "</trans-unit><trans-unit><source>q</source></trans-unit>")),
              S_OK);
  }
  // The pointer is borrowed: the holder keeps the one reference, so callers must not release it.
  IImportFilterTransform *Transform() { return static_cast<IImportFilterTransform *>(f.filter); }
  FilterHolder f;
};

TEST_F(Maps, PlainPositionsOfTagCodeGoToTheMark) {
  // The position map belongs to the segment whose coded text was read last, so this call has to
  // come before the mapping. Its result is not needed.
  GetCoded(f.Edit(), 0);
  // The plain text has seven characters: 0 is x, 1 to 5 are the code, 6 is y. Position 7 is the
  // end of the text and must map to the end of the coded text, 3.
  ULONG in[] = {0, 1, 2, 3, 4, 5, 6, 7}, out[8] = {};
  EXPECT_EQ(Transform()->MapSourcePositions(0, in, out, 8), S_OK);
  // x = coded 0, the five code characters the mark at 1 or just behind it, y = coded 2.
  EXPECT_EQ(std::vector<ULONG>(out, out + 8), (std::vector<ULONG>{0, 1, 2, 2, 2, 2, 2, 3}));
}

TEST_F(Maps, AnotherSegmentIsCopiedWithSFalse) {
  GetCoded(f.Edit(), 0);
  // Both numbers lie behind the one character of segment 1, so finding them unchanged shows a
  // plain copy without any clamping to the text.
  ULONG in[] = {4, 9}, out[2] = {};
  EXPECT_EQ(Transform()->MapSourcePositions(1, in, out, 2), S_FALSE);
  EXPECT_EQ(out[0], 4u);
  EXPECT_EQ(out[1], 9u);
  // Null arrays are accepted with S_OK even though the count is 3.
  EXPECT_EQ(Transform()->MapTargetPositions(0, nullptr, nullptr, 3), S_OK);
}

TEST_F(Maps, TagViewOfMarkAndOfText) {
  // The filter allocates each returned text from the heap passed in, so the test frees it through
  // that same heap before the pointer is used for the next call.
  iMallocHeap heap;
  WCHAR *text = nullptr;
  ULONG length = 0;
  // Position 1 of the coded text "x*y" is the mark, so the view names the element and quotes the
  // code it holds. Positions 0 and 2 are text and give the $Raw form.
  ASSERT_EQ(f.Edit()->GetSourceTag(0, 1, 1, &heap, &text, &length), S_OK);
  // The string is built from the returned length, so the check doesn't depend on a terminator.
  EXPECT_EQ(Narrow(std::u16string(text, length)), "ph \"<br/>\"");
  heap.Free(text);
  ASSERT_EQ(f.Edit()->GetSourceTag(0, 0, 1, &heap, &text, &length), S_OK);
  EXPECT_EQ(Narrow(std::u16string(text, length)), "$Raw \"x\"");
  heap.Free(text);
  ASSERT_EQ(f.Edit()->GetSourceTag(0, 2, 1, &heap, &text, &length), S_OK);
  EXPECT_EQ(Narrow(std::u16string(text, length)), "$Raw \"y\"");
  heap.Free(text);
  // The document has two segments, so index 5 doesn't exist. The answer for that is E_NOTIMPL, and
  // a missing heap gives E_POINTER.
  EXPECT_EQ(f.Edit()->GetSourceTag(5, 0, 1, &heap, &text, &length), E_NOTIMPL);
  EXPECT_EQ(f.Edit()->GetSourceTag(0, 0, 1, nullptr, &text, &length), E_POINTER);
}

TEST(Segments, TagViewOfCDataText) {
  FilterHolder f;
  ASSERT_EQ(OpenBytes(f, "cdata_view.xlf", Document("<trans-unit><source>a<![CDATA[<b>]]></source></trans-unit>")),
            S_OK);
  iMallocHeap heap;
  WCHAR *text = nullptr;
  ULONG length = 0;
  // The coded text is "a<b>", so position 2 is the b in the middle of the section. The view still
  // shows the whole section, and names it CDATA where ordinary text would say $Raw.
  ASSERT_EQ(f.Edit()->GetSourceTag(0, 2, 1, &heap, &text, &length), S_OK);
  EXPECT_EQ(Narrow(std::u16string(text, length)), "CDATA \"<b>\"");
  heap.Free(text);
}

// Groups nested far deeper than any real file: every unit is read, in document order.
TEST(Segments, DeeplyNestedGroupsAreRead) {
  const int depth = 1500;
  std::string body;
  for (int i = 0; i < depth; ++i) body += "<group>";
  body += "<trans-unit><source>deep</source></trans-unit>";
  for (int i = 0; i < depth; ++i) body += "</group>";
  // This unit stands outside all the groups. It is found only if the walk comes back up through
  // all 1500 levels and goes on with the body.
  body += "<trans-unit><source>after</source></trans-unit>";
  FilterHolder f;
  ASSERT_EQ(OpenBytes(f, "deep_groups.xlf", Document(body)), S_OK);
  EXPECT_EQ(AllSegments(f.Import()), "deep|;after|");
}

// The samples' segment counts: JMP-11 keeps five of its nine units in groups up to three deep.
TEST(Segments, EverySampleUnitIsASegment) {
  struct Row {
    const char *file;
    ULONG segments;
  };
  const Row rows[] = {{"xliff/JMP-11-Test01.xlf", 9},
                      {"xliff/OnTramTest01.xlf", 88},
                      {"xliff/SF-12-Test01.xlf", 1918},
                      {"xliff/TS09-12-Test01.xlf", 45},
                      {"sdlxliff/DLG_createEstimate.html.sdlxliff", 14},
                      {"sdlxliff/test1.docx.sdlxliff", 6}};
  for (const Row &row : rows) {
    FilterHolder f;
    std::u16string path = Wide(std::string(QV_TEST_DATA "/corpus/") + row.file);
    // The sample is opened in place, not through a copy made by OpenBytes. The test only counts
    // and never saves, so the corpus stays as it is.
    ASSERT_EQ(f.Import()->Open(path.c_str(), nullptr), S_OK) << row.file;
    ULONG count = 0;
    f.Import()->GetSegmentCount(&count);
    EXPECT_EQ(count, row.segments) << row.file;
  }
}

TEST(Segments, MissingSideIsAnEmptyTextWithZeroedWords) {
  FilterHolder f;
  ASSERT_EQ(OpenBytes(f, "missing.xlf", Document("<trans-unit><target>t</target></trans-unit>")), S_OK);
  iMallocHeap heap;
  WCHAR *s = nullptr, *t = nullptr;
  DWORD *sw = nullptr, *tw = nullptr;
  // On S_OK the caller owns four blocks from the heap, two texts and two word arrays, and that
  // includes the side that is missing in the document.
  ASSERT_EQ(f.Import()->GetSegment(0, &heap, &s, &sw, &t, &tw), S_OK);
  ASSERT_NE(sw, nullptr);
  EXPECT_EQ(s[0], 0);
  // Four words must be readable although the text is empty. A filter that sized the array by the
  // text length alone would leave nothing to read here.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(sw[i], 0u);
  for (void *block : {static_cast<void *>(s), static_cast<void *>(t), static_cast<void *>(sw),
                      static_cast<void *>(tw)})
    heap.Free(block);
  // Index 1 equals the segment count. The end is reported as S_FALSE, which SUCCEEDED accepts, so
  // a loop over segments has to compare with S_OK.
  EXPECT_EQ(f.Import()->GetSegment(1, &heap, &s, &sw, &t, &tw), S_FALSE);
}

TEST(Segments, GetNodePastTheEndNullsTheOutPointer) {
  FilterHolder f;
  ASSERT_EQ(OpenBytes(f, "node.xlf", Document("<trans-unit><source>s</source></trans-unit>")), S_OK);
  auto *info = static_cast<IImportSegmentInfo2 *>(f.filter);
  // The pointer starts as a value that is not null, so finding null afterwards means that the call
  // wrote it.
  void *out = reinterpret_cast<void *>(0x1);
  // 1413 is a positive HRESULT and so passes SUCCEEDED. Callers have to compare with S_OK before
  // they use the node.
  EXPECT_EQ(info->GetNode(0, 1, IID_IQVXmlNode, &out), 1413);
  EXPECT_EQ(out, nullptr);
  // Kind 2 is the target node, and this unit has only a source, so the answer differs from the one
  // for kind 3, which isn't accepted at all.
  EXPECT_EQ(info->GetNode(2, 0, IID_IQVXmlNode, &out), E_NOINTERFACE);
  EXPECT_EQ(info->GetNode(3, 0, IID_IQVXmlNode, &out), E_INVALIDARG);
  ASSERT_EQ(info->GetNode(1, 0, IID_IQVXmlNode, &out), S_OK);
  // The node comes with a reference of its own, which the caller has to give back.
  static_cast<IQVXmlNode *>(out)->Release();
}

// One walker serves the sides read one after another: what a side reads does not depend on
// the sides read before it (nested tags, a side too long to keep the walker's room, CDATA).
TEST(Segments, ASideReadsTheSameAfterAnyOther) {
  const std::string huge(70000, 'h');
  const std::string body =
      "<trans-unit><source>a<g id='1'>b<g id='2'>c<ph id='3'>{p}</ph></g></g>d</source>"
      "<target><bpt id='1'>&lt;b&gt;</bpt>x<ept id='1'>&lt;/b&gt;</ept></target></trans-unit>"
      "<trans-unit><source>" + huge + "</source><target>kurz</target></trans-unit>"
      "<trans-unit><source><![CDATA[<c>]]></source><target>plain</target></trans-unit>"
      "<trans-unit><source>last</source></trans-unit>";
  // Despite its name this is the filter that gets reused: it stays open through all the reading
  // orders below. The reference texts come from the short-lived filters in the loop.
  FilterHolder fresh;
  ASSERT_EQ(OpenBytes(fresh, "sides.xlf", Document(body)), S_OK);
  ULONG count = 0;
  fresh.Import()->GetSegmentCount(&count);
  ASSERT_EQ(count, 4u);
  std::vector<Plain> alone;
  for (ULONG i = 0; i < count; ++i) {
    FilterHolder f;  // each side read by a filter of its own first
    ASSERT_EQ(OpenBytes(f, "sides.xlf", Document(body)), S_OK);
    alone.push_back(GetPlain(f.Import(), i));
  }
  // Anchors the reference texts themselves, since the comparisons below would also pass if both
  // readings were wrong in the same way.
  EXPECT_EQ(Narrow(alone[0].source), "abc{p}d");
  EXPECT_EQ(alone[1].source.size(), huge.size());
  // Forward, backward, and an order that starts with the 70000 character side and reads segments 0
  // and 1 twice, so each kind of side is also read after a longer one. The first list names its
  // type and the others convert to it.
  for (const std::vector<ULONG> &order : {std::vector<ULONG>{0, 1, 2, 3}, {3, 2, 1, 0}, {1, 0, 1, 2, 0, 3}}) {
    for (ULONG i : order) {
      Plain p = GetPlain(fresh.Import(), i);
      EXPECT_EQ(p.source, alone[i].source) << i;
      EXPECT_EQ(p.target, alone[i].target) << i;
      // The words are compared as well as the texts, because a tag attribute left over from an
      // earlier side would not show in the characters.
      EXPECT_EQ(p.sourceWords, alone[i].sourceWords) << i;
      EXPECT_EQ(p.targetWords, alone[i].targetWords) << i;
    }
  }
}

TEST(Segments, DocumentThatDoesNotLoadLeavesNothingToSave) {
  FilterHolder f;
  EXPECT_EQ(OpenBytes(f, "broken.xlf", "no markup at all"), E_FAIL);
  // Starts at a value other than 0, so the check shows that the count was written even though the
  // open failed.
  ULONG count = 7;
  f.Import()->GetSegmentCount(&count);
  EXPECT_EQ(count, 0u);
  iMallocHeap heap;
  // The new stream has one reference, held by the test and given back at the end. The save must
  // fail with E_FAIL instead of leaving an empty document in the stream.
  auto *stream = new iStreamMem(&heap, nullptr);
  EXPECT_EQ(static_cast<IImportSave *>(f.filter)->SaveTo(stream, 0, 0), E_FAIL);
  stream->Release();
}

}  // namespace
