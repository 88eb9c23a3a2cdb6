// The word processor's document model: the shared RTF lexer's bounds, story positions as the
// import filters' scanner counts them, byte-keeping edits, text files in their encodings, and
// saving through the automation objects.
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>
#include <win32/nls.h>
#include <win32/oleauto.h>
#include <win32/registry.h>
#include <win32/wstring.h>

#include "document.h"
#include "objects.h"
#include "office_support.h"
#include "word_support.h"
#include "rtf/lexer.h"
#include "scanner.h"
#include "support/test_env.h"

namespace {

using namespace wordtest;
using qv::word::Document;
using qv::word::Kind;
using qv::word::TextEncoding;

std::string Fixture(const std::string &name) { return officetest::ReadFile(std::string(QV_TEST_DATA) + "/" + name); }

Document Rtf(const std::string &bytes) {
  Document doc;
  std::u16string why;
  EXPECT_TRUE(qv::word::ReadRtfDocument(bytes, &doc, &why)) << qv::ToUtf8(why);
  return doc;
}

// ---- the lexer ----

TEST(RtfLexer, BoundsGroupsWordsNumbersAndBinaryData) {
  std::string deep(200, '{');
  deep += "x";
  deep += std::string(200, '}');
  qv::rtf::Lexer lexer(deep);
  size_t deepTokens = 0, tokens = 0;
  for (auto t = lexer.Next(); t.kind != qv::rtf::TokenKind::End; t = lexer.Next()) {
    ++tokens;
    if (t.deep) ++deepTokens;
  }
  EXPECT_EQ(tokens, 401u);
  EXPECT_EQ(deepTokens, 2u * (200 - qv::rtf::kMaxDepth) + 1);
  EXPECT_EQ(lexer.Depth(), 0);

  qv::rtf::Lexer words("\\abcdefghijklmnopqrstuvwxyzabcdefghij1 \\fs99999999999999 \\bin5 a{}\\\\b \\bin999999 xy");
  auto t = words.Next();
  EXPECT_TRUE(t.tooLong);
  t = words.Next();
  EXPECT_EQ(t.word, "fs");
  EXPECT_EQ(t.number, qv::rtf::kMaxNumber);
  t = words.Next();
  EXPECT_EQ(t.kind, qv::rtf::TokenKind::Binary);  // the braces and backslashes in it are data
  EXPECT_EQ(t.end - t.begin, 11u);
  for (char c : {'b', ' '}) {
    t = words.Next();
    EXPECT_EQ(t.kind, qv::rtf::TokenKind::Text);
    EXPECT_EQ(t.byte, c);
  }
  t = words.Next();
  EXPECT_EQ(t.kind, qv::rtf::TokenKind::Binary);  // as much as there is
  EXPECT_EQ(words.Next().kind, qv::rtf::TokenKind::End);
}

// ---- the story ----

TEST(WordStory, WorkingCopyPositionsBookmarksStylesAndSections) {
  Document doc = Rtf(Fixture("office/word/working_copy.rtf"));
  EXPECT_EQ(doc.Length(), 84);
  EXPECT_EQ(doc.story.substr(0, 12), u"Title\rTitel\r");
  EXPECT_EQ(doc.story.substr(12, 19), u"Caf\u00e9 hidden 7 end.\r");
  EXPECT_EQ(doc.story.substr(31, 13), u"Kaf\u00e9 \u0105\tEnde.\r");  // \'b9 in the Central European font
  EXPECT_EQ(doc.story.substr(44, 1), u"\f");
  EXPECT_EQ(doc.story.substr(45, 12), u"Second\vpart\r");
  ASSERT_EQ(doc.sections, std::vector<int32_t>{45});
  std::vector<std::u16string> names;
  for (const auto &b : doc.bookmarks) names.push_back(b.name);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"QV_AS_0000", u"QV_ZS_0000", u"QV_AS_0001", u"QV_ZS_0001",
                                                u"QV_REP_0000", u"QV_AS_0002", u"QV_ZS_0002", u"QV_ZS_0003",
                                                u"_Hidden"}));
  const auto *zs = doc.FindBookmark(u"qv_zs_0003");
  ASSERT_NE(zs, nullptr);
  EXPECT_EQ(zs->start, 65);
  EXPECT_EQ(zs->end, 81);
  ASSERT_GE(doc.paragraphs.size(), 3u);
  EXPECT_EQ(doc.paragraphs[0].style, u"heading 1");
  EXPECT_EQ(doc.paragraphs[1].style, u"translation");
  EXPECT_EQ(doc.paragraphs[2].style, u"Normal");
}

// The fonts' code pages for the scanner, as the filters' font table hands them.
class FontPages final : public rtfkit::vCodePage {
 public:
  UINT GetCodePage(int font) const override { return font == 1 ? 1250 : 1252; }
  UINT GetLanguage(int) const override { return 0; }
};

// Within each paragraph the story's characters are the import filters' scanner's (hidden text
// shown), so that positions from Word and from the filter agree; a character of the file's
// bytes starts where the scanner puts it (one a control word makes sits after the word there).
// Footnotes are a story of their own: the scanner counts their text, the document's text does not.
void ExpectScannerPositions(const std::string &bytes) {
  Document doc = Rtf(bytes);
  ASSERT_GT(doc.paragraphs.size(), 1u);
  size_t compared = 0;
  for (const auto &p : doc.paragraphs) {
    int32_t last = p.end - 1;  // the mark is counted differently (\par is CR LF there)
    if (last <= p.start || size_t(last) > doc.charBegin.size()) continue;
    size_t from = doc.charBegin[size_t(p.start)], to = doc.charEnd[size_t(last - 1)];
    std::u16string mine = doc.story.substr(size_t(p.start), size_t(last - p.start));
    if (mine.find_first_of(u"\v\a\f") != std::u16string::npos) continue;
    if (bytes.substr(from, to - from).find("\\footnote") != std::string::npos) continue;
    rtfkit::CRTFScanner scanner;
    FontPages pages;
    scanner.SetCodePageSource(&pages);
    scanner.SetShowHidden(true);
    const BYTE *range = reinterpret_cast<const BYTE *>(bytes.data()) + from;
    std::vector<WCHAR> units(mine.size() + 64);
    UINT n = scanner.ExtractText(range, UINT(to - from), units.data(), nullptr, UINT(units.size()), 1252, 0);
    std::u16string theirs(units.data(), n > 0 ? n - 1 : 0);
    EXPECT_EQ(qv::ToUtf8(theirs), qv::ToUtf8(mine)) << "paragraph at " << p.start;
    for (int32_t k = 0; k < last - p.start; ++k) {
      size_t at = doc.charBegin[size_t(p.start + k)];
      bool word = bytes[at] == '\\' && at + 1 < bytes.size() && std::isalpha(static_cast<unsigned char>(bytes[at + 1]));
      if (word) continue;
      EXPECT_EQ(scanner.CharToByteOffset(range, UINT(to - from), UINT(k)) + from, doc.charBegin[size_t(p.start + k)])
          << "character " << p.start + k;
    }
    ++compared;
  }
  EXPECT_GT(compared, 0u);
}

TEST(WordStory, PositionsAgreeWithTheFiltersScanner) {
  ExpectScannerPositions(Fixture("corpus/rtf/Test01.rtf"));
  ExpectScannerPositions(Fixture("office/word/working_copy.rtf"));
}

// A byte of the code page is read in the code page in effect where it stands, and before what
// follows it, so that an edit elsewhere (which adds a group) does not change it.
TEST(WordStory, BytesTakeTheCodePageWhereTheyStand) {
  const std::string fonts = "{\\rtf1\\ansi{\\fonttbl{\\f0 A;}{\\f1\\fcharset238 B;}}";
  struct Case {
    const char *name;
    std::string rtf;
    std::u16string story;
  } cases[] = {
      {"a font change between two bytes", fonts + "\\f0\\'b9\\f1\\'b9}", u"\u00b9\u0105\r"},
      {"a code page change between two bytes", "{\\rtf1\\ansi \\'91\\pc \\'91}", u"\u2018\u00e6\r"},
      {"a Unicode character after a byte", "{\\rtf1\\ansi \\'e9\\u8364?x}", u"\u00e9\u20acx\r"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Document doc = Rtf(c.rtf);
    EXPECT_EQ(qv::ToUtf8(doc.story), qv::ToUtf8(c.story));
    ASSERT_TRUE(qv::word::Replace(doc, 1, 1, u"y"));
    std::u16string edited = c.story;
    edited.insert(1, u"y");
    EXPECT_EQ(qv::ToUtf8(doc.story), qv::ToUtf8(edited)) << doc.bytes;
  }
}

// A double-byte character is one character with both its bytes, also when its trail byte
// lies below 0x80 (本 is 96 7B in Shift-JIS), so that positions after it land on the
// characters they name.
TEST(WordStory, DoubleByteCharactersWithLowTrailBytesStayWhole) {
  struct Case {
    const char *name;
    std::string rtf;
    UINT codePage;
    std::string bytes;     // of the character at `character`
    std::string escaped;   // those bytes as the document writes them
    size_t character;
  } cases[] = {
      {"Shift-JIS, trail 7B escaped", "{\\rtf1\\ansi\\ansicpg932 a\\'96\\'7bx}", 932, "\x96\x7B", "\\'96\\'7b", 1},
      {"Shift-JIS, trail 40 as text", "{\\rtf1\\ansi\\ansicpg932 \\'83@x}", 932, "\x83@", "\\'83@", 0},
      {"Shift-JIS in a font, second of two", "{\\rtf1\\ansi{\\fonttbl{\\f1\\fcharset128 M;}}\\f1 \\'96\\'7b\\'93\\'fax}",
       932, "\x93\xFA", "\\'93\\'fa", 1},
      {"GBK, trail 5C escaped", "{\\rtf1\\ansi\\ansicpg936 \\'81\\'5cy}", 936, "\x81\x5C", "\\'81\\'5c", 0},
      {"Big5, trail 40", "{\\rtf1\\ansi\\ansicpg950 \\'a4\\'40z}", 950, "\xA4\x40", "\\'a4\\'40", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    WCHAR wide[4] = {};
    ASSERT_EQ(MultiByteToWideChar(c.codePage, 0, c.bytes.data(), 2, wide, 4), 1);
    Document doc = Rtf(c.rtf);
    ASSERT_LT(c.character + 1, doc.story.size());
    EXPECT_EQ(doc.story[c.character], wide[0]);
    // The character behind it is the document's next one, at its own place.
    const size_t at = c.rtf.find(c.escaped);
    EXPECT_EQ(doc.charBegin[c.character], at);
    EXPECT_EQ(doc.charEnd[c.character], at + c.escaped.size());
    EXPECT_EQ(doc.story[c.character + 1], static_cast<char16_t>(c.rtf[at + c.escaped.size()]));
    EXPECT_EQ(doc.charBegin[c.character + 1], at + c.escaped.size());
  }
}

TEST(WordStory, HostileInputIsRead) {
  struct Case {
    const char *name;
    std::string rtf;
  } cases[] = {
      {"unclosed groups", "{\\rtf1 {\\b text {\\i more"},
      {"deep groups", "{\\rtf1 " + std::string(5000, '{') + "x" + std::string(5000, '}') + "y}"},
      {"huge numbers", "{\\rtf1 \\uc99999999999 \\u99999999999 a\\u-99999999999 b}"},
      {"binary past the end", "{\\rtf1 a\\bin99999999 zz"},
      {"unmatched bookmark end", "{\\rtf1 {\\*\\bkmkend x}a{\\*\\bkmkstart y}b}"},
      {"lone backslash", "{\\rtf1 a\\"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Document doc = Rtf(c.rtf);
    EXPECT_EQ(doc.story.back(), u'\r');
    EXPECT_EQ(doc.charBegin.size() + 1, doc.story.size());
    qv::word::Replace(doc, 0, 1, u"new");
    EXPECT_EQ(doc.story.substr(0, 3), u"new");
  }
  EXPECT_EQ(Rtf("{\\rtf1 {\\*\\bkmkend x}a{\\*\\bkmkstart y}b}").bookmarks.size(), 0u);
  EXPECT_EQ(Rtf("{\\rtf1 " + std::string(5000, '{') + "x" + std::string(5000, '}') + "y}").story, u"y\r");
}

// ---- edits ----

TEST(WordEdit, SplicesBytesKeepingControlWordsAndBookmarks) {
  struct Case {
    const char *name;
    std::string rtf;
    int32_t start, end;
    std::u16string text;
    std::string expected;
  } cases[] = {
      {"a word", "{\\rtf1 one two three}", 8, 11, u"2", "{\\rtf1 one two {2}ee}"},
      {"across a format", "{\\rtf1 a{\\b bc}d}", 1, 3, u"X", "{\\rtf1 a{\\b {X}}d}"},
      {"bookmark marks stay", "{\\rtf1 a{\\*\\bkmkstart m}bc{\\*\\bkmkend m}d}", 0, 4, u"", "{\\rtf1 {\\*\\bkmkstart m}{\\*\\bkmkend m}}"},
      {"insert at the end", "{\\rtf1 ab\\par }", 3, 3, u"c", "{\\rtf1 ab\\par {c}}"},
      {"escapes and Unicode", "{\\rtf1 x}", 0, 1, u"{\\}\u00e9\r", "{\\rtf1 {\\uc1 \\{\\\\\\}\\u233?\\par }}"},
      {"a Unicode character with its fallback", "{\\rtf1 a\\u233\\'e9 b}", 1, 2, u"e", "{\\rtf1 a{e} b}"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Document doc = Rtf(c.rtf);
    qv::word::Replace(doc, c.start, c.end, c.text);
    EXPECT_EQ(doc.bytes, c.expected);
  }
  // Text after the document's body went into a destination is no part of the story: such an
  // edit is refused and the document stays as it was.
  Document lost = Rtf("{\\rtf1 {a}\\info b}");
  std::string before = lost.bytes;
  int32_t inserted = -1;
  EXPECT_FALSE(qv::word::Replace(lost, 1, 1, u"c", &inserted));
  EXPECT_EQ(lost.bytes, before);
  // A paragraph break CR LF becomes one position.
  Document breaks = Rtf("{\\rtf1 ab}");
  EXPECT_TRUE(qv::word::Replace(breaks, 1, 1, u"\r\n", &inserted));
  EXPECT_EQ(inserted, 1);
  EXPECT_EQ(breaks.story, u"a\rb\r");

  Document marked = Rtf("{\\rtf1 a{\\*\\bkmkstart m}bc{\\*\\bkmkend m}d}");
  qv::word::Replace(marked, 1, 3, u"wxyz");
  ASSERT_EQ(marked.bookmarks.size(), 1u);
  EXPECT_EQ(marked.bookmarks[0].start, 1);
  EXPECT_EQ(marked.bookmarks[0].end, 5);
}

// A document whose whole text is replaced is what reading its new bytes makes of them, units,
// their bytes, paragraphs and the end included: the scratch document of the office speller
// and files of the user's with formatting, code pages, styles and destinations, one text
// after another (plain, spaces, escapes, characters outside ASCII and the basic plane).
TEST(WordEdit, WholeReplacementIsWhatItsBytesRead) {
  const std::string files[] = {
      "",  // a new document
      "{\\rtf1 {\\b bold} plain}",
      "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset2 Symbol;}{\\f1\\fcharset128 MS Mincho;}}\\f0 abc {\\f1 x}}",
      "{\\rtf1\\uc2 x\\u233??y}",
      "{\\rtf1 {\\*\\generator g;}text{\\info{\\title t}} more}",
      "{\\rtf1{\\stylesheet{\\s0 Normal;}{\\s1 Heading;}}\\s1 styled}",
      "{\\rtf1 a\\line b\\tab c\\cell d}",
      "{\\rtf1\\deflang1031 x}\r\n",
      "{\\rtf1 \\pard\\plain x}",
      "{\\rtf1 one\\par two}",
      "{\\rtf1 a{\\*\\bkmkstart m}b{\\*\\bkmkend m}c}",
  };
  const std::u16string texts[] = {u"plain",       u" leading and trailing ", u"Stra\u00dfe", u"{\\}",
                                  u"?x",          u"\u20ac 5",                u"\U0001F600 and \u00e9",
                                  u"\u7f16\u8f91",  u"a",                      u"Kennwort?  ",
                                  u"\u00e9"};
  for (const std::string &file : files) {
    SCOPED_TRACE(file);
    Document doc;
    if (file.empty()) qv::word::NewRtfDocument(&doc);
    else doc = Rtf(file);
    for (const std::u16string &text : texts) {
      SCOPED_TRACE(qv::ToUtf8(text));
      int32_t inserted = -1;
      ASSERT_TRUE(qv::word::Replace(doc, 0, doc.Length() - 1, text, &inserted)) << doc.bytes;
      EXPECT_EQ(inserted, int32_t(text.size()));
      EXPECT_EQ(qv::ToUtf8(doc.story), qv::ToUtf8(text + u"\r"));
      Document read = Rtf(doc.bytes);
      EXPECT_EQ(doc.story, read.story) << doc.bytes;
      EXPECT_EQ(doc.charBegin, read.charBegin) << doc.bytes;
      EXPECT_EQ(doc.charEnd, read.charEnd) << doc.bytes;
      EXPECT_EQ(doc.endInsert, read.endInsert) << doc.bytes;
      EXPECT_EQ(doc.sections, read.sections);
      EXPECT_EQ(doc.defaultLanguage, read.defaultLanguage);
      EXPECT_EQ(doc.codePage, read.codePage);
      EXPECT_EQ(doc.bookmarks.size(), read.bookmarks.size());
      ASSERT_EQ(doc.paragraphs.size(), read.paragraphs.size());
      for (size_t i = 0; i < doc.paragraphs.size(); ++i) {
        EXPECT_EQ(doc.paragraphs[i].start, read.paragraphs[i].start);
        EXPECT_EQ(doc.paragraphs[i].end, read.paragraphs[i].end);
        EXPECT_EQ(qv::ToUtf8(doc.paragraphs[i].style), qv::ToUtf8(read.paragraphs[i].style));
      }
    }
  }
}

// ---- text files ----

// A deletion right after a control word leaves the word as it was: the bytes after the cut
// neither run on into it nor lose a space to it as its delimiter.
TEST(WordEdit, DeletionAfterAControlWordKeepsTheWord) {
  struct Case {
    const char *name;
    std::string rtf;
    int32_t at;           // the character deleted: the #
    std::u16string left;  // the story then
  } cases[] = {
      {"letters after it", "{\\rtf1 \\pa#r}", 0, u"r\r"},
      {"a digit after it", "{\\rtf1 \\b#5}", 0, u"5\r"},
      {"a space after it", "{\\rtf1 \\b# x}", 0, u" x\r"},
      {"no word: an escaped backslash", "{\\rtf1 \\\\pa#r}", 3, u"\\par\r"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Document doc = Rtf(c.rtf);
    ASSERT_TRUE(qv::word::Replace(doc, c.at, c.at + 1, u"")) << doc.bytes;
    EXPECT_EQ(qv::ToUtf8(doc.story), qv::ToUtf8(c.left)) << doc.bytes;
  }
}

// A scratch document whose whole content is replaced once per segment, as the office speller
// does: every replacement succeeds and the file stays as small as after the first ones (the
// replaced text's own group goes with it instead of nesting the next one a level deeper).
TEST(WordEdit, RepeatedWholeReplacementsNeitherNestNorGrow) {
  Document doc;
  qv::word::NewRtfDocument(&doc);
  const std::u16string texts[] = {u"Stra\u00dfe und Haus", u"plain text", u"", u"gr\u00f6\u00dfer {x}\\", u"eins\rzwei"};
  size_t settled = 0;
  for (int round = 0; round < 300; ++round) {
    const std::u16string &text = texts[size_t(round) % 5];
    ASSERT_TRUE(qv::word::Replace(doc, 0, doc.Length() - 1, text)) << "round " << round << ": " << doc.bytes;
    std::u16string expected = text;
    ASSERT_EQ(qv::ToUtf8(doc.story.substr(0, doc.story.size() - 1)), qv::ToUtf8(expected)) << round;
    if (round == 9) settled = doc.bytes.size();
  }
  EXPECT_LE(doc.bytes.size(), settled + 64) << doc.bytes;
  // Groups of the file's own keep their control words.
  Document bold = Rtf("{\\rtf1 {\\b bold}x}");
  ASSERT_TRUE(qv::word::Replace(bold, 0, 4, u"new"));
  EXPECT_NE(bold.bytes.find("\\b "), std::string::npos) << bold.bytes;
  EXPECT_EQ(qv::ToUtf8(bold.story), "newx\r");
}

TEST(WordText, ThreeEncodingsReadAndSavedAsRead) {
  struct Case {
    const char *name;
    std::string bytes;
    TextEncoding encoding;
    std::u16string story;
  } cases[] = {
      {"UTF-8", "gr\xC3\xBC\xC3\x9F\r\n\xF0\x9F\x98\x80", TextEncoding::Utf8, u"gr\u00fc\u00df\r\n\U0001F600\r"},
      {"UTF-16 with BOM", std::string("\xFF\xFEh\0\xE9\0", 6), TextEncoding::Utf16Le, u"h\u00e9\r"},
      {"ANSI", "caf\xE9", TextEncoding::Ansi, u"caf\u00e9\r"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Document doc;
    qv::word::ReadTextDocument(c.bytes, &doc);
    EXPECT_EQ(doc.kind, Kind::Text);
    EXPECT_EQ(doc.encoding, c.encoding);
    EXPECT_EQ(qv::ToUtf8(doc.story), qv::ToUtf8(c.story));
    std::string out;
    ASSERT_TRUE(qv::word::DocumentBytes(doc, &out, nullptr));
    EXPECT_EQ(out, c.bytes);
  }
  // Bytes after a UTF-8 BOM that are no UTF-8 become U+FFFD (and stay that when saved).
  Document bom;
  qv::word::ReadTextDocument("\xEF\xBB\xBF\xFF\xFE" "a\xF4\x90\x80\x80", &bom);
  EXPECT_EQ(bom.encoding, TextEncoding::Utf8Bom);
  EXPECT_EQ(qv::ToUtf8(bom.story), qv::ToUtf8(u"\uFFFD\uFFFDa\uFFFD\uFFFD\uFFFD\uFFFD\r"));

  // An edit between the two halves of a surrogate pair leaves text UTF-8 cannot store.
  Document split;
  qv::word::ReadTextDocument("\r\xF3\x8B\x88\x94", &split);
  ASSERT_EQ(split.Length(), 4);
  qv::word::Replace(split, 0, 2, u"ab");
  std::string refused;
  std::u16string reason;
  EXPECT_FALSE(qv::word::DocumentBytes(split, &refused, &reason));
  EXPECT_FALSE(reason.empty());

  Document ansi;
  qv::word::ReadTextDocument("caf\xE9", &ansi);
  qv::word::Replace(ansi, 0, 1, u"\u4e2d");
  std::string out;
  std::u16string why;
  EXPECT_FALSE(qv::word::DocumentBytes(ansi, &out, &why));
  EXPECT_FALSE(why.empty());
}

// ---- registration ----

std::u16string ClassesDefault(const char16_t *key) {
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return u"(missing)";
  char16_t value[128] = {};
  DWORD size = sizeof(value) - 2, type = 0;
  LSTATUS rc = RegQueryValueExW(k, nullptr, nullptr, &type, reinterpret_cast<BYTE *>(value), &size);
  RegCloseKey(k);
  return rc == ERROR_SUCCESS ? std::u16string(value) : u"(no value)";
}

TEST(WordRegistration, DocumentTypesNameTheDocumentClassesUnlessSwitchedOff) {
  unsetenv("QUORVIX_OFFICE");
  EXPECT_EQ(qv::ToUtf8(ClassesDefault(u".doc")), "Word.Document.8");
  EXPECT_EQ(qv::ToUtf8(ClassesDefault(u".docx")), "Word.Document.12");
  EXPECT_EQ(qv::ToUtf8(ClassesDefault(u"Word.Application\\CLSID")), "{000209FF-0000-0000-C000-000000000046}");
  setenv("QUORVIX_OFFICE", "excel=fail,word=absent", 1);
  EXPECT_EQ(qv::ToUtf8(ClassesDefault(u".doc")), "(missing)");
  EXPECT_EQ(qv::ToUtf8(ClassesDefault(u"Word.Document.12")), "(missing)");
  unsetenv("QUORVIX_OFFICE");
}

// ---- saving through the objects ----

struct timespec ModifiedAt(const std::filesystem::path &path) {
  struct stat st{};
  stat(path.c_str(), &st);
  return st.st_mtim;
}

TEST(WordSave, UnchangedSaveKeepsTheFileAndAChangedOneGoesThroughTheSafeSave) {
  auto folder = qvtest::FreshFolder("word_save");
  auto path = folder / "doc.rtf";
  officetest::WriteFile(path, Fixture("office/word/working_copy.rtf"));
  struct timespec old{1000000, 0};
  struct timespec times[2] = {old, old};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

  Obj app(qv::word::NewApplication());
  Obj docs = Get(app.p, u"Documents");
  Obj doc = Get(docs.p, u"Open", {Text(path.string())});
  ASSERT_NE(doc.p, nullptr);
  EXPECT_EQ(Do(doc.p, u"Save"), S_OK);
  EXPECT_EQ(ModifiedAt(path).tv_sec, old.tv_sec);

  Obj range = Get(doc.p, u"Range", {Long(0), Long(5)});
  VARIANT out;
  EXPECT_EQ(Invoke(range.p, u"Text", DISPATCH_PROPERTYPUT, {Text("Heading")}, &out), S_OK);
  EXPECT_EQ(Do(doc.p, u"Save"), S_OK);
  EXPECT_NE(ModifiedAt(path).tv_sec, old.tv_sec);
  EXPECT_NE(officetest::ReadFile(path).find("{Heading}{\\*\\bkmkend QV_AS_0000}"), std::string::npos);

  // A save that cannot be written leaves the file and answers a failure.
  EXPECT_EQ(Invoke(range.p, u"Text", DISPATCH_PROPERTYPUT, {Text("Again")}, &out), S_OK);
  std::string before = officetest::ReadFile(path);
  chmod(folder.c_str(), 0500);
  HRESULT hr = Do(doc.p, u"Save");
  chmod(folder.c_str(), 0700);
  if (geteuid() != 0) {
    EXPECT_EQ(hr, DISP_E_EXCEPTION);
    EXPECT_EQ(officetest::ReadFile(path), before);
  }
  EXPECT_EQ(Do(app.p, u"Quit", {Long(0)}), S_OK);
}

// What the stand-in does not do is refused, never done otherwise and answered as done.
SCODE RefusalCode(IDispatch *d, const char16_t *name, std::vector<VARIANT> args) {
  LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
  DISPID id = DISPID_UNKNOWN;
  EXPECT_EQ(d->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPPARAMS params{reversed.data(), nullptr, UINT(reversed.size()), 0};
  EXCEPINFO excep{};
  VARIANT out;
  VariantInit(&out);
  HRESULT hr = d->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &out, &excep, nullptr);
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrSource);
  VariantClear(&out);
  for (auto &a : args) VariantClear(&a);
  return hr == DISP_E_EXCEPTION ? excep.scode : hr;
}

VARIANT Missing() {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ERROR;
  v.scode = DISP_E_PARAMNOTFOUND;
  return v;
}

TEST(WordRefusals, FindReplaceBackwardSearchAndPromptsAreRefused) {
  auto folder = qvtest::FreshFolder("word_refusals");
  auto path = folder / "doc.rtf";
  officetest::WriteFile(path, Fixture("office/word/working_copy.rtf"));
  Obj app(qv::word::NewApplication());
  Obj doc = Get(Get(app.p, u"Documents").p, u"Open", {Text(path.string())});
  ASSERT_NE(doc.p, nullptr);
  Obj selection = Get(app.p, u"Selection");
  Obj find = Get(selection.p, u"Find");
  VARIANT out;
  ASSERT_EQ(Invoke(find.p, u"Style", DISPATCH_PROPERTYPUT, {Text("translation")}, &out), S_OK);
  auto findArgs = [](int forward, int replace) {
    std::vector<VARIANT> args;
    for (int i = 0; i < 11; ++i) args.push_back(Missing());
    if (forward >= 0) args[6] = Long(forward ? -1 : 0);
    if (replace >= 0) {
      args[9] = Text("new");
      args[10] = Long(replace);
    }
    return args;
  };
  struct Case {
    const char *name;
    IDispatch *object;
    const char16_t *member;
    std::vector<VARIANT> args;
  };
  std::vector<Case> cases;
  cases.push_back({"find a text", find.p, u"Execute", {Text("Titel")}});
  cases.push_back({"find backwards", find.p, u"Execute", findArgs(0, -1)});
  cases.push_back({"replace one", find.p, u"Execute", findArgs(-1, 1)});
  cases.push_back({"replace all", find.p, u"Execute", findArgs(-1, 2)});
  cases.push_back({"close asking the user", doc.p, u"Close", {Long(-2)}});
  cases.push_back({"quit asking the user", app.p, u"Quit", {Long(-2)}});
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RefusalCode(c.object, c.member, std::move(c.args)), E_NOTIMPL);
  }
  VARIANT start;
  ASSERT_EQ(Invoke(selection.p, u"Start", DISPATCH_PROPERTYGET, {}, &start), S_OK);
  EXPECT_EQ(start.lVal, 0) << "nothing was found or selected";
  EXPECT_EQ(Invoke(doc.p, u"Saved", DISPATCH_PROPERTYGET, {}, &out), S_OK) << "the document is still open";
  // A forward find by style with a replacement text but no replacing is a find.
  VARIANT found;
  ASSERT_EQ(Invoke(find.p, u"Execute", DISPATCH_METHOD, findArgs(1, 0), &found), S_OK);
  EXPECT_EQ(found.vt, VT_BOOL);
  EXPECT_EQ(found.boolVal, VARIANT_TRUE);
  EXPECT_EQ(Do(app.p, u"Quit", {Long(0)}), S_OK);
}

void SetConverter(const std::u16string &program, DWORD timeout) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvix\\Office", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, u"Converter", 0, REG_SZ, reinterpret_cast<const BYTE *>(program.c_str()),
                 DWORD((program.size() + 1) * 2));
  RegSetValueExW(key, u"ConvertTimeout", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&timeout), sizeof(timeout));
  RegCloseKey(key);
}

TEST(WordConverter, WithoutOneWordFilesAreRefusedAndNothingIsWritten) {
  SetConverter(u"", 2000);
  auto folder = qvtest::FreshFolder("word_noconverter");
  officetest::WriteFile(folder / "a.doc", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0'));
  Obj app(qv::word::NewApplication());
  Obj docs = Get(app.p, u"Documents");
  VARIANT out;
  EXPECT_EQ(Invoke(docs.p, u"Open", DISPATCH_METHOD, {Text((folder / "a.doc").string())}, &out), DISP_E_EXCEPTION);
  Obj doc = Get(docs.p, u"Add");
  EXPECT_EQ(Do(doc.p, u"SaveAs", {Text((folder / "b.docx").string()), Long(16)}), DISP_E_EXCEPTION);
  EXPECT_FALSE(std::filesystem::exists(folder / "b.docx"));
  EXPECT_EQ(Do(app.p, u"Quit"), S_OK);
}

TEST(WordConverter, RealConverterRoundTripsDocAndDocx) {
  SetConverter(u"soffice", 120000);
  if (system("command -v soffice > /dev/null 2>&1") != 0) GTEST_SKIP() << "soffice is not installed";
  auto folder = qvtest::FreshFolder("word_converter");
  for (auto [name, format] : {std::pair<const char *, int32_t>{"r.docx", 16}, {"r.doc", 0}}) {
    SCOPED_TRACE(name);
    auto path = folder / name;
    {
      Obj app(qv::word::NewApplication());
      Obj docs = Get(app.p, u"Documents");
      Obj doc = Get(docs.p, u"Add");
      Obj range = Get(doc.p, u"Range", {Long(0), Long(0)});
      VARIANT out;
      EXPECT_EQ(Invoke(range.p, u"Text", DISPATCH_PROPERTYPUT, {Text("Converted text")}, &out), S_OK);
      ASSERT_EQ(Do(doc.p, u"SaveAs", {Text(path.string()), Long(format)}), S_OK);
      std::string bytes = officetest::ReadFile(path);
      EXPECT_EQ(bytes.substr(0, 2), format == 16 ? "PK" : "\xD0\xCF");
      EXPECT_EQ(Do(app.p, u"Quit"), S_OK);
    }
    Obj app(qv::word::NewApplication());
    Obj docs = Get(app.p, u"Documents");
    Obj doc = Get(docs.p, u"Open", {Text(path.string())});
    ASSERT_NE(doc.p, nullptr);
    Obj range = Get(doc.p, u"Range", {Long(0), Long(9)});
    EXPECT_EQ(qv::ToUtf8(TextOf(range.p)), "Converted");
    VARIANT out;
    EXPECT_EQ(Invoke(range.p, u"Text", DISPATCH_PROPERTYPUT, {Text("Saved")}, &out), S_OK);
    EXPECT_EQ(Do(doc.p, u"Save"), S_OK);  // back into the Word file
    EXPECT_EQ(officetest::ReadFile(path).substr(0, 2), format == 16 ? "PK" : "\xD0\xCF");
    EXPECT_EQ(Do(app.p, u"Quit"), S_OK);
    Obj again(qv::word::NewApplication());
    Obj reopened = Get(Get(again.p, u"Documents").p, u"Open", {Text(path.string())});
    ASSERT_NE(reopened.p, nullptr);
    EXPECT_EQ(qv::ToUtf8(TextOf(Get(reopened.p, u"Range", {Long(0), Long(11)}).p)), "Saved text\r");
    EXPECT_EQ(Do(again.p, u"Quit"), S_OK);
  }
}

}  // namespace
