// Writing edited coded targets back: the cases of one target, and the round trips over
// the XLIFF and SDL XLIFF samples (unchanged bytes, unchanged targets, one new target).
#include <gtest/gtest.h>

#include <filesystem>
#include "support.h"
#include "support/test_names.h"

using namespace xlftest;

namespace {

// The first target element of the saved document, or the text after the first source
// when the unit had none.
std::string TargetMarkup(const std::string &saved) {
  // The open bracket in the search keeps the target-language attribute of the file element from
  // matching. Each write case has a single unit, so the first target is the one that was written.
  size_t from = saved.find("<target");
  // Stands for a document without any target element, so such a case fails with a readable word
  // instead of an empty string.
  if (from == std::string::npos) return "<none>";
  size_t to = saved.find("</target>", from);
  // Without an end tag the element can only be an empty one, such as "<target/>", and is cut
  // behind its "/>". The 2 and the 9 are the lengths of "/>" and "</target>", so the end is
  // included in the result.
  if (to == std::string::npos) {
    to = saved.find("/>", from);
    return to == std::string::npos ? "<cut>" : saved.substr(from, to + 2 - from);
  }
  return saved.substr(from, to + 9 - from);
}

// One edit of one unit. The result code and the saved markup are checked separately, because an
// edit can leave the markup unchanged and still answer S_OK.
struct WriteCase {
  const char *name;
  const char *unit;     // the inside of <trans-unit>
  const char *written;  // spelled with [ ] * as marks
  HRESULT result;
  const char *target;   // the saved target element
};

// The case name is used for the file under the test home as well, so it has to stay unique among
// these rows.
class WriteTarget : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteTarget, KeepsTheTagsAndPlacesTheText) {
  const WriteCase &c = GetParam();
  FilterHolder f;
  ASSERT_EQ(OpenBytes(f, std::string(c.name) + ".xlf",
                      Document(std::string("<trans-unit id='1'>") + c.unit + "</trans-unit>")),
            S_OK);
  std::u16string text;
  std::vector<DWORD> attributes;
  // Turns the spelled text into the real mark characters and fills the attributes to go with them,
  // which is the form that SetTarget takes.
  Spell(c.written, text, attributes);
  EXPECT_EQ(RewriteTarget(f.filter, 0, text, attributes), c.result);
  std::string saved = Saved(f.filter);
  // The whole element is compared, so a lost attribute, a moved tag or a wrongly escaped character
  // fails the case along with wrong text.
  EXPECT_EQ(TargetMarkup(saved), c.target);
  // No tag mark reaches the file as text.
  EXPECT_EQ(saved.find("\xE2\x96\xBA"), std::string::npos);
  EXPECT_EQ(saved.find("\xE2\x97\x84"), std::string::npos);
  EXPECT_EQ(saved.find("\xE2\x99\xA6"), std::string::npos);
}

// Marks in the new text stand for the tags in their order, and the text between them goes between
// those tags. Marks beyond the last tag are dropped: "A[B]C*" over a target without tags gives
// "ABC". A missing target takes its tags from the source. A CDATA section survives only while its
// text is unchanged, otherwise it becomes escaped text. S_FALSE is for a target that has no text
// and gets none, while emptying a section is a change and gives S_OK.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteTarget,
    ::testing::Values(
        WriteCase{"one_text_node", "<source>s</source><target>old</target>", "new", S_OK, "<target>new</target>"},
        WriteCase{"missing_target_copies_source_tags", "<source>a<ph id=\"1\">&lt;b&gt;</ph>b</source>", "x*y", S_OK,
                  "<target>x<ph id=\"1\">&lt;b&gt;</ph>y</target>"},
        WriteCase{"text_before_first_tag", "<source>s</source><target><x id=\"1\"/>tail</target>", "pre*tail", S_OK,
                  "<target>pre<x id=\"1\"/>tail</target>"},
        WriteCase{"longer_tail", "<source>s</source><target>a<x id=\"1\"/></target>", "a*bcd", S_OK,
                  "<target>a<x id=\"1\"/>bcd</target>"},
        WriteCase{"unchanged_runs", "<source>s</source><target>a<x id=\"1\"/>b</target>", "a*b", S_OK,
                  "<target>a<x id=\"1\"/>b</target>"},
        WriteCase{"empty_text_without_text_nodes", "<source>s</source><target><x id=\"1\"/></target>", "*", S_FALSE,
                  "<target><x id=\"1\"/></target>"},
        WriteCase{"first_text_of_mixed_target_keeps_the_rest",
                  "<source>s</source><target>Hello <g id=\"1\">x</g> tail</target>", "Hi [x] tail", S_OK,
                  "<target>Hi <g id=\"1\">x</g> tail</target>"},
        WriteCase{"own_text_of_g_keeps_its_text_children",
                  "<source>s</source><target><g id=\"1\"><x id=\"2\"/>tail</g></target>", "[abc*tail]", S_OK,
                  "<target><g id=\"1\">abc<x id=\"2\"/>tail</g></target>"},
        WriteCase{"marks_beyond_the_tags_are_dropped", "<source>s</source><target>old</target>", "A[B]C*", S_OK,
                  "<target>ABC</target>"},
        WriteCase{"g_holding_only_a_tag_gets_its_text", "<source>s</source><target><g id=\"1\"><x id=\"2\"/></g></target>",
                  "[abc*]", S_OK, "<target><g id=\"1\">abc<x id=\"2\"/></g></target>"},
        WriteCase{"changed_cdata_becomes_escaped_text", "<source>s</source><target><![CDATA[old <b>]]></target>",
                  "new <i> & co", S_OK, "<target>new &lt;i&gt; &amp; co</target>"},
        WriteCase{"unchanged_cdata_stays", "<source>s</source><target><![CDATA[a<b]]></target>", "a<b", S_OK,
                  "<target><![CDATA[a<b]]></target>"},
        WriteCase{"cdata_between_texts", "<source>s</source><target>A <![CDATA[B]]> C</target>", "A X C", S_OK,
                  "<target>A X C</target>"},
        WriteCase{"emptied_cdata", "<source>s</source><target><![CDATA[x]]><x id=\"1\"/></target>", "*", S_OK,
                  "<target><x id=\"1\"/></target>"},
        WriteCase{"tail_after_cdata", "<source>s</source><target><![CDATA[a]]></target>", "a*b", S_OK,
                  "<target><![CDATA[a]]>b</target>"},
        WriteCase{"cdata_before_a_tag_keeps_the_tag",
                  "<source>s</source><target><![CDATA[a]]><x id=\"1\"/>b</target>", "c*b", S_OK,
                  "<target>c<x id=\"1\"/>b</target>"},
        WriteCase{"missing_target_from_a_source_with_cdata", "<source>a<![CDATA[<b>]]><x id=\"1\"/>c</source>",
                  "x*z", S_OK, "<target>x<x id=\"1\"/>z</target>"}),
    qvtest::ByName);

// A corrected target of a unit in a nested group, and one whose text was a CDATA section,
// saved and read again: the change is where it belongs and every other segment as it was.
struct SaveCase {
  // Used for two files, the first document and, with "_saved" added, the one read again.
  const char *name;
  std::string body;
  // Zero-based index in document order, counted across groups: in the first row 1 is the unit
  // inside both groups.
  ULONG changed;
  const char *written;
  const char *before;  // every segment, "source|target;..."
  const char *after;
};

// Covers what WriteTarget cannot with its single unit: an edit must land in the right segment and
// leave its neighbours alone.
class SaveAndReread : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SaveAndReread, KeepsEverySegment) {
  const SaveCase &c = GetParam();
  FilterHolder f;
  ASSERT_EQ(OpenBytes(f, std::string(c.name) + ".xlf", Document(c.body)), S_OK);
  // Checks the starting point first, so that a walk error isn't mistaken for a write error further
  // down.
  EXPECT_EQ(AllSegments(f.Import()), c.before);
  std::u16string text;
  std::vector<DWORD> attributes;
  Spell(c.written, text, attributes);
  EXPECT_EQ(RewriteTarget(f.filter, c.changed, text, attributes), S_OK);
  // The open filter must already show the new text, before anything is saved.
  EXPECT_EQ(AllSegments(f.Import()), c.after);
  std::string saved = Saved(f.filter);
  // A second filter knows the document only from the saved bytes, so nothing held in the memory of
  // the first one can hide a fault in the file.
  FilterHolder reread;
  // A name of its own keeps the document opened by the first filter from being overwritten.
  ASSERT_EQ(OpenBytes(reread, std::string(c.name) + "_saved.xlf", saved), S_OK);
  EXPECT_EQ(AllSegments(reread.Import()), c.after) << saved;
}

// In the second row the unit has no target, so the mark in "neu *" brings the ph over from the
// source and the plain target reads "neu {1}". In the third row the new text holds < and &, which
// are escaped in the file and must read back as the same characters.
INSTANTIATE_TEST_SUITE_P(
    Units, SaveAndReread,
    ::testing::Values(
        SaveCase{"nested_group_unit",
                 "<trans-unit><source>a</source><target>A</target></trans-unit><group><group><trans-unit>"
                 "<source>b</source><target>B</target></trans-unit></group><trans-unit><source>c</source>"
                 "<target>C</target></trans-unit></group>",
                 1, "Neu", "a|A;b|B;c|C", "a|A;b|Neu;c|C"},
        SaveCase{"nested_group_unit_without_target",
                 "<group><group><group><trans-unit><source>x <ph id='1'>{1}</ph></source></trans-unit></group>"
                 "</group></group><trans-unit><source>y</source><target>Y</target></trans-unit>",
                 0, "neu *", "x {1}|;y|Y", "x {1}|neu {1};y|Y"},
        SaveCase{"cdata_unit",
                 "<trans-unit><source><![CDATA[Save <file>]]></source><target><![CDATA[Speichern <Datei>]]>"
                 "</target></trans-unit><trans-unit><source>z</source><target>Z</target></trans-unit>",
                 0, "Sichern <Datei> & Ende", "Save <file>|Speichern <Datei>;z|Z",
                 "Save <file>|Sichern <Datei> & Ende;z|Z"}),
    qvtest::ByName);

// A correction that spells the end of a CDATA section, written where a section was.
TEST(SaveAndReread, TheEndOfACDataSectionInTheNewTextStaysText) {
  FilterHolder f;
  ASSERT_EQ(OpenBytes(f, "cdata_end.xlf",
                      Document("<trans-unit><source>a</source><target><![CDATA[<old>]]></target></trans-unit>")),
            S_OK);
  // Given directly and not through Spell, which would take the two closing brackets for tag marks.
  std::u16string text = u"x]]>y<z/>";
  // One word per character, all zero, so the whole text counts as ordinary text.
  std::vector<DWORD> attributes(text.size(), 0);
  ASSERT_EQ(RewriteTarget(f.filter, 0, text, attributes), S_OK);
  std::string saved = Saved(f.filter);
  // XML doesn't allow "]]>" in ordinary character data, so the > has to be written as "&gt;". Left
  // as it is, it would make the saved document malformed; left inside a CDATA section, it would
  // end the section after the x.
  EXPECT_NE(saved.find("<target>x]]&gt;y&lt;z/&gt;</target>"), std::string::npos) << saved;
  FilterHolder reread;
  ASSERT_EQ(OpenBytes(reread, "cdata_end_saved.xlf", saved), S_OK);
  EXPECT_EQ(AllSegments(reread.Import()), "a|x]]>y<z/>");
}

TEST(WriteTarget, NullArgumentsAndBadIndex) {
  FilterHolder f;
  ASSERT_EQ(OpenBytes(f, "args.xlf", Document("<trans-unit><source>s</source></trans-unit>")), S_OK);
  // Gives SetTarget a valid pointer, so that each call has exactly one wrong argument.
  DWORD word = 0;
  // A null text or attribute pointer is refused even at length 0, where nothing would be read from
  // it.
  EXPECT_EQ(f.Edit()->SetTarget(0, nullptr, &word, 0), E_POINTER);
  EXPECT_EQ(f.Edit()->SetTarget(0, u"", nullptr, 0), E_POINTER);
  // The document has one segment, so index 1 is the first one past the end.
  EXPECT_EQ(f.Edit()->SetTarget(1, u"", &word, 0), E_FAIL);
}

// A document cut short is refused whole: nothing of it stays that a save could write over
// its file with end tags made up for the cut.
TEST(WriteTarget, ADocumentCutShortLeavesNothingToSave) {
  const std::string whole = ReadBytes(QV_SOURCE_DIR "/examples/demo/manual.xlf");
  FilterHolder f;
  // Half of the bytes leave elements open. The open has to report that as a failure and not hand
  // out the units read up to the cut.
  ASSERT_EQ(OpenBytes(f, "cut.xlf", whole.substr(0, whole.size() / 2)), E_FAIL);
  ULONG count = 9;
  // Asking for the count still succeeds after a failed open and gives 0. The variable starts at 9
  // so that the 0 must come from the call.
  EXPECT_EQ(f.Import()->GetSegmentCount(&count), S_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(Saved(f.filter), "<save failed>");
}

// ---- round trips over the samples ---------------------------------------------------------

class RoundTrip : public ::testing::TestWithParam<const char *> {
 protected:
  // Opens a copy of the sample written under the test home and keeps the original bytes for
  // comparison. The copy is named by the file name alone, so two samples in different folders must
  // not share one.
  void SetUp() override {
    std::filesystem::path source = std::filesystem::path(QV_TEST_DATA "/corpus") / GetParam();
    original = ReadBytes(source);
    ASSERT_FALSE(original.empty());
    ASSERT_EQ(OpenBytes(f, source.filename().string(), original), S_OK);
    f.Import()->GetSegmentCount(&count);
    // With no segments the loops in the tests would run zero times and pass without checking
    // anything.
    ASSERT_GT(count, 0u);
  }
  // Tells whether segment i has a target element by asking for its node. It compares with S_OK
  // because GetNode can also answer with a positive code that SUCCEEDED would accept.
  bool HasTarget(ULONG i) {
    void *node = nullptr;
    if (static_cast<IImportSegmentInfo2 *>(f.filter)->GetNode(2, i, IID_IQVXmlNode, &node) != S_OK) return false;
    // Only the existence of the node matters, so its reference is given back at once.
    static_cast<IQVXmlNode *>(node)->Release();
    return true;
  }
  FilterHolder f;
  std::string original;
  ULONG count = 0;
};

// Compares inside EXPECT_TRUE, so a failure reports false and doesn't print two whole documents.
TEST_P(RoundTrip, SavesTheSameBytes) { EXPECT_TRUE(Saved(f.filter) == original); }

TEST_P(RoundTrip, UnchangedTargetsGiveTheSameBytes) {
  for (ULONG i = 0; i < count; ++i) {
    // Writing to a segment without a target would create one from the source, and the bytes could
    // no longer be the same.
    if (!HasTarget(i)) continue;
    Coded coded = GetCoded(f.Edit(), i);
    // Writes back exactly what was read. S_FALSE is allowed because a target with tags but no text
    // answers that way.
    HRESULT hr = RewriteTarget(f.filter, i, coded.target, coded.targetAttributes);
    EXPECT_TRUE(hr == S_OK || hr == S_FALSE) << i << " " << std::hex << hr;
  }
  std::string saved = Saved(f.filter);
  // Checked apart from the bytes because it prints both sizes when it fails, which the comparison
  // below doesn't.
  EXPECT_EQ(saved.size(), original.size());
  EXPECT_TRUE(saved == original);
}

TEST_P(RoundTrip, NewTextChangesOnlyThatTarget) {
  // The value count means that no target was found. The loop stops at the first segment that has
  // one.
  ULONG changed = count;
  for (ULONG i = 0; i < count && changed == count; ++i)
    if (HasTarget(i)) changed = i;
  if (changed == count) GTEST_SKIP() << "no segment with a target";
  std::vector<Plain> before;
  // Has to be read before the edit, since these texts are what the saved document is compared
  // with.
  for (ULONG i = 0; i < count; ++i) before.push_back(GetPlain(f.Import(), i));
  Coded coded = GetCoded(f.Edit(), changed);
  std::u16string text = u"Neu " + coded.target;
  // Four zero words for the four characters of "Neu ", which are ordinary text.
  std::vector<DWORD> attributes{0, 0, 0, 0};
  // The last four words are left off, so with the four new ones the number of words stays that of
  // the array that was read. This needs at least four words in it.
  attributes.insert(attributes.end(), coded.targetAttributes.begin(), coded.targetAttributes.end() - 4);
  EXPECT_EQ(RewriteTarget(f.filter, changed, text, attributes), S_OK);
  std::string saved = Saved(f.filter);
  // The bytes differ in one stretch, inside one unit.
  size_t head = 0;
  while (head < saved.size() && head < original.size() && saved[head] == original[head]) ++head;
  // Counts equal bytes from the end, but only in what the common start left over. For "aab"
  // against "aaab" the start takes 2, so at most 1 byte is left for the end. Without that limit
  // the end would take 3, and the length computed below would wrap around.
  size_t tail = 0;
  while (tail < saved.size() - head && tail < original.size() - head &&
         saved[saved.size() - 1 - tail] == original[original.size() - 1 - tail])
    ++tail;
  // The bytes of the original that were replaced. The stretch is empty when text was only
  // inserted, and a unit tag in it would mean that the change reached beyond one unit.
  std::string stretch = original.substr(head, original.size() - head - tail);
  EXPECT_EQ(stretch.find("trans-unit"), std::string::npos) << stretch;
  FilterHolder reread;
  ASSERT_EQ(OpenBytes(reread, std::string("changed_") + std::filesystem::path(GetParam()).filename().string(), saved),
            S_OK);
  ULONG again = 0;
  reread.Import()->GetSegmentCount(&again);
  // Stops the test on a different count, because the loop uses the same index for both documents.
  ASSERT_EQ(again, count);
  for (ULONG i = 0; i < count; ++i) {
    Plain p = GetPlain(reread.Import(), i);
    EXPECT_EQ(Narrow(p.source), Narrow(before[i].source)) << i;
    // The changed segment must read as its old plain text with "Neu " in front, tag codes
    // included. Every other target must be as it was before the edit.
    EXPECT_EQ(Narrow(p.target), i == changed ? "Neu " + Narrow(before[i].target) : Narrow(before[i].target)) << i;
  }
}

// The same six documents whose segment counts are fixed in walk_test.cpp. Each one runs through
// all three round trips, with a newly opened filter every time.
INSTANTIATE_TEST_SUITE_P(Samples, RoundTrip,
                         ::testing::Values("xliff/JMP-11-Test01.xlf", "xliff/OnTramTest01.xlf", "xliff/SF-12-Test01.xlf",
                                           "xliff/TS09-12-Test01.xlf", "sdlxliff/DLG_createEstimate.html.sdlxliff",
                                           "sdlxliff/test1.docx.sdlxliff"),
                         qvtest::ByPath);

}  // namespace
