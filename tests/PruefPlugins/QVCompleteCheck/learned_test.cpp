// The learned selections read from UTF-16 and UTF-8 files, entities decoded once, no
// external entities, two reads; the list file of words not to be translated.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include "streams/textfile.h"
#include "support.h"
#include "support/test_names.h"
#include "xml/learneddata.h"

using namespace comptest;

namespace {
namespace fs = std::filesystem;

// Turns each byte into one UTF-16 unit without decoding, so it is right for ASCII only. The file
// paths passed through it must be ASCII as well.
std::u16string Widen(const std::string &ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Binary mode keeps line ends and byte order marks exactly as given. The temporary stream closes
// at the end of its statement, so the file is complete before its path is returned.
fs::path WriteBytes(const std::string &name, const std::string &bytes) {
  fs::path p = qvtest::HomeFolder("learned") / name;
  std::ofstream(p, std::ios::binary) << bytes;
  return p;
}

// Writes the low byte of each unit first, so U+00E4 becomes E4 00, after the mark FF FE. With mark
// set to false the same bytes come without their only sign of encoding.
std::string Utf16(const std::u16string &text, bool mark = true) {
  std::string out = mark ? std::string("\xFF\xFE") : std::string();
  for (char16_t c : text) out += static_cast<char>(c & 0xFF), out += static_cast<char>(c >> 8);
  return out;
}

// The first entry shows how often entities are decoded: &amp;lt; decoded once gives &lt;, while a
// second decoding would give a bare <.
const char kSelection[] =
    "<omitted_translation_selection>"
    "<omitted_translation_selection_project_noterm>a &amp;lt; b</omitted_translation_selection_project_noterm>"
    "<omitted_translation_selection_global_noterm>Global one</omitted_translation_selection_global_noterm>"
    "<omitted_translation_selection_project_case>Case entry</omitted_translation_selection_project_case>"
    "<omitted_translation_selection_global_term>Term</omitted_translation_selection_global_term>"
    "</omitted_translation_selection>";

// Prints every list with its number, even an empty one, so an entry that lands in the wrong list
// changes the text. Entries end in a comma and lists in a space: "0:Term, 1: ".
std::string Lists(const CLearningData &data) {
  std::string out;
  for (int list = 0; list < CLearningData::ListCount; ++list) {
    out += std::to_string(list) + ":";
    for (const auto &entry : data.Entries(static_cast<CLearningData::List>(list))) out += Narrow(entry) + ",";
    out += " ";
  }
  return out;
}

// The text in lists is compared after failed reads too, so a case with read set to false also
// states what a broken file leaves behind.
struct FileCase {
  const char *name;
  std::string bytes;
  bool read;
  const char *lists;
};

class LearnedFiles : public ::testing::TestWithParam<FileCase> {};

TEST_P(LearnedFiles, FillTheLists) {
  const FileCase &c = GetParam();
  fs::path p = WriteBytes(std::string(c.name) + ".xml", c.bytes);
  CLearningData data;
  EXPECT_EQ(data.ReadFile(Widen(p.string()).c_str()), c.read);
  EXPECT_EQ(Lists(data), c.lists);
}

// Shows which element fills which list: global_term goes to 0, global_noterm to 1, project_noterm
// to 5 and project_case to 6.
const char kAllLists[] = "0:Term, 1:Global one, 2: 3: 4: 5:a &lt; b, 6:Case entry, 7: ";

// The same selection must give the same lists in all three encodings. An entry under a foreign
// root is passed over while the read still succeeds, whereas malformed input fails and leaves all
// lists empty. A reference to an external entity stays in the entry as the text &e; and does not
// fail the read.
INSTANTIATE_TEST_SUITE_P(
    Encodings, LearnedFiles,
    ::testing::Values(
        FileCase{"utf16_with_mark", Utf16(Widen(kSelection)), true, kAllLists},
        FileCase{"utf8_second_parse", std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>") + kSelection, true,
                 kAllLists},
        FileCase{"utf8_with_mark", std::string("\xEF\xBB\xBF") + kSelection, true, kAllLists},
        FileCase{"entry_outside_the_root_ignored",
                 "<other><omitted_translation_selection_global_noterm>x</omitted_translation_selection_global_noterm>"
                 "</other>",
                 true, "0: 1: 2: 3: 4: 5: 6: 7: "},
        FileCase{"mismatched_end_tag_fails", "<omitted_translation_selection><a></b></omitted_translation_selection>",
                 false, "0: 1: 2: 3: 4: 5: 6: 7: "},
        FileCase{"two_roots_fail", "<a/><b/>", false, "0: 1: 2: 3: 4: 5: 6: 7: "},
        FileCase{"no_markup_fails", "just text", false, "0: 1: 2: 3: 4: 5: 6: 7: "},
        FileCase{"external_entity_not_loaded",
                 "<!DOCTYPE omitted_translation_selection [<!ENTITY e SYSTEM \"file:///etc/hostname\">]>"
                 "<omitted_translation_selection><omitted_translation_selection_project_noterm>&e;"
                 "</omitted_translation_selection_project_noterm></omitted_translation_selection>",
                 true, "0: 1: 2: 3: 4: 5:&e;, 6: 7: "}),
    qvtest::ByName);

// Reads through one object into another. Lists 0 and 1 grow with each read, so their entries
// appear twice, while 5 and 6 are replaced and hold theirs once. The reader's own lists stay
// empty.
TEST(LearnedData, ProjectListsOnceGlobalListsTwiceAfterTwoReads) {
  fs::path p = WriteBytes("twice.xml", Utf16(Widen(kSelection)));
  CLearningData data, reader;
  ASSERT_TRUE(reader.ReadFile(Widen(p.string()).c_str(), &data));
  ASSERT_TRUE(reader.ReadFile(Widen(p.string()).c_str(), &data));
  EXPECT_EQ(Lists(data), "0:Term,Term, 1:Global one,Global one, 2: 3: 4: 5:a &lt; b, 6:Case entry, 7: ");
  EXPECT_EQ(Lists(reader), "0: 1: 2: 3: 4: 5: 6: 7: ");
}

TEST(LearnedData, MissingFileKeepsTheGlobalLists) {
  fs::path p = WriteBytes("once.xml", Utf16(Widen(kSelection)));
  CLearningData data;
  ASSERT_TRUE(data.ReadFile(Widen(p.string()).c_str()));
  // A failed read still has an effect: it empties the project lists 5 and 6 that the first read
  // filled, and leaves the global lists 0 and 1 alone.
  EXPECT_FALSE(data.ReadFile(u"/nonexistent/selection.xml"));
  EXPECT_EQ(Lists(data), "0:Term, 1:Global one, 2: 3: 4: 5: 6: 7: ");
}

struct ListCase {
  const char *name;
  std::string bytes;
  const char *words;
};

class WordListFiles : public ::testing::TestWithParam<ListCase> {};

TEST_P(WordListFiles, GiveTheirWords) {
  const ListCase &c = GetParam();
  fs::path p = WriteBytes(std::string(c.name) + ".txt", c.bytes);
  std::vector<std::u16string> words;
  iQVCompletenessPlugin::ReadWordListFile(Widen(p.string()).c_str(), words);
  // Each word is followed by a bar, so an empty word would show up as a bar of its own.
  std::string out;
  for (const auto &w : words) out += Narrow(w) + "|";
  EXPECT_EQ(out, c.words);
}

// The first line is dropped as a title, and of each other line only the text before the first tab
// counts, trimmed, with blank lines skipped. Enclosing quotes go and doubled ones become single,
// so "Say ""hi""" gives Say "hi". Without a byte order mark the UTF-16 file yields no words.
INSTANTIATE_TEST_SUITE_P(
    Files, WordListFiles,
    ::testing::Values(
        ListCase{"title_dropped_fields_trimmed", Utf16(u"Title\tx\r\n  Alpha \tnote\r\n\r\nBeta\n"), "Alpha|Beta|"},
        ListCase{"quotes_removed_and_doubled", Utf16(u"T\r\n\"Say \"\"hi\"\"\"\t1\r\n\"Gamma\"\r\n"),
                 "Say \"hi\"|Gamma|"},
        ListCase{"without_mark_no_words", Utf16(u"Title\r\nAlpha\r\n", false), ""},
        ListCase{"only_title", Utf16(u"Title"), ""}),
    qvtest::ByName);

TEST(TextFile, ReadsByByteOrderMarkAndSplitsLines) {
  // The big-endian case states its length of 6 because its bytes include zeros, at which a string
  // built from a plain char pointer would end. Bytes without a mark are expected to be read as
  // UTF-8.
  struct Case {
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {Utf16(u"a\u00E4"), u"a\u00E4"},
      {std::string("\xFE\xFF\x00\x61\x00\xE4", 6), u"a\u00E4"},
      {"\xEF\xBB\xBF" "a\xC3\xA4", u"a\u00E4"},
      {"a\xC3\xA4", u"a\u00E4"},
      {"", u""},
  };
  int n = 0;
  for (const Case &c : cases) {
    fs::path p = WriteBytes("text" + std::to_string(++n) + ".txt", c.bytes);
    String text;
    // An empty file also returns 1 and gives empty text. Only the missing file below returns 0.
    ASSERT_EQ(ReadTextFile(text, Widen(p.string()).c_str()), 1);
    EXPECT_EQ(std::u16string(text.Text()), c.text) << n;
  }
  String none;
  EXPECT_EQ(ReadTextFile(none, u"/nonexistent/file.txt"), 0);
  // The pair \r\n counts as one break, and a lone \r or \n as one each. The text ends in a break,
  // so a fourth, empty part follows the three words.
  std::u16string lines = u"one\r\ntwo\rthree\n";
  tArr<WCHAR *> parts;
  ASSERT_EQ(SplitTextLines(lines.data(), static_cast<UINT>(lines.size()), parts, LineBreakAt, nullptr), 4u);
  EXPECT_EQ(std::u16string(parts[0]), u"one");
  EXPECT_EQ(std::u16string(parts[1]), u"two");
  EXPECT_EQ(std::u16string(parts[2]), u"three");
  EXPECT_EQ(std::u16string(parts[3]), u"");
}

}  // namespace
