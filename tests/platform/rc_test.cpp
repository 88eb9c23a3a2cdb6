// The resource compiler: binary formats against hand-written golden files, the
// preprocessor, string literals and code pages, data resources, and error reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "rc.h"
#include "support/test_env.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The include directory lets the test sources name headers such as win32/winres.h; the other
// options keep their defaults.
qv::rc::Options DefaultOptions() {
  qv::rc::Options options;
  options.includeDirs.push_back(QV_SOURCE_DIR "/platform/include");
  return options;
}

// Golden files: hex bytes, '#' starts a comment.
Bytes Golden(const std::string &name) {
  std::ifstream in(std::string(QV_TEST_DATA) + "/rc/" + name);
  // This check does not stop the function: a file that cannot be opened is reported and then read
  // as no bytes, so the caller's comparison fails as well.
  EXPECT_TRUE(in) << name;
  Bytes bytes;
  std::string line;
  while (std::getline(in, line)) {
    // Without a '#', find returns npos and substr keeps the whole line. A line that holds only a
    // comment yields no words.
    std::istringstream words(line.substr(0, line.find('#')));
    std::string word;
    while (words >> word) bytes.push_back(static_cast<uint8_t>(std::stoul(word, nullptr, 16)));
  }
  return bytes;
}

// Looks up a resource whose type and name are both numbers. Language is not compared, so the first
// match wins. The pointer leads into r.resources, so the Result must be kept in a variable while
// it is used.
const qv::rc::Resource *Find(const qv::rc::Result &r, uint16_t type, uint16_t name) {
  for (const auto &res : r.resources) {
    if (!res.type.isName && res.type.id == type && !res.name.isName && res.name.id == name) return &res;
  }
  return nullptr;
}

// The counterpart of Find for string types and names. The comparison is exact, so callers pass the
// upper-case form in which the compiler stores them.
const qv::rc::Resource *FindNamed(const qv::rc::Result &r, const std::u16string &type, const std::u16string &name) {
  for (const auto &res : r.resources) {
    if (res.type.isName && res.type.name == type && res.name.isName && res.name.name == name) return &res;
  }
  return nullptr;
}

// Files go into an rc directory under the test home. Writing the same name again replaces the
// earlier content.
std::string WriteSource(const std::string &name, const std::string &bytes) {
  auto dir = std::filesystem::path(qvtest::Home()) / "rc";
  std::filesystem::create_directories(dir);
  auto path = (dir / name).string();
  // The temporary stream is closed at the end of this statement, so the file is complete before a
  // caller compiles it.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// Calls without a name share one test.rc, each overwriting the last. The source is passed as a
// std::string, so zero bytes in UTF-16 text survive.
qv::rc::Result CompileText(const std::string &text, const std::string &name = "test.rc") {
  return qv::rc::Compile(WriteSource(name, text), DefaultOptions());
}

// The text of string 1 of a source.
std::u16string StringOne(const std::string &source) {
  auto result = CompileText(source);
  // Type 6 is a string table block. A block holds 16 strings and its number is id / 16 + 1, so
  // string 1 lives in block 1.
  const auto *block = Find(result, 6, 1);
  if (!block || block->data.size() < 4) return u"<none>";
  // Each entry is a 16-bit length, low byte first, followed by that many UTF-16 units. String 0 is
  // not defined by the sources, so its zero length takes bytes 0 and 1, string 1 has its length in
  // bytes 2 and 3, and its text starts at byte 4.
  uint16_t len = static_cast<uint16_t>(block->data[2] | block->data[3] << 8);
  std::u16string text;
  for (uint16_t i = 0; i < len; ++i) text.push_back(static_cast<char16_t>(block->data[4 + 2 * i] | block->data[5 + 2 * i] << 8));
  return text;
}

// Writes each word low byte first, so 241 becomes the bytes 241, 0 and 0x0409 becomes 9, 4.
Bytes Le16(std::initializer_list<uint16_t> words) {
  Bytes b;
  for (uint16_t w : words) {
    b.push_back(static_cast<uint8_t>(w));
    b.push_back(static_cast<uint8_t>(w >> 8));
  }
  return b;
}

}  // namespace

TEST(ResourceCompiler, BinaryFormatsMatchGoldenFiles) {
  auto result = qv::rc::Compile(std::string(QV_TEST_DATA) + "/rc/golden.rc", DefaultOptions());
  struct Case {
    // These are the Windows resource type numbers: 4 menu, 5 dialog, 6 string block, 9
    // accelerators, 16 version. For strings the name is the block number, so block 13 covers ids
    // 192 to 207.
    uint16_t type, name;
    const char *golden;
  } cases[] = {
      {5, 100, "dialog.golden"}, {4, 200, "menu.golden"},     {4, 201, "menuex.golden"},
      {9, 300, "accel.golden"},  {6, 1, "strings1.golden"},   {6, 2, "strings2.golden"},
      {6, 13, "strings13.golden"}, {16, 1, "version.golden"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.golden);
    const auto *res = Find(result, c.type, c.name);
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(res->language, 0x0409);
    EXPECT_EQ(res->data, Golden(c.golden));
  }
  // The lookups above cannot notice a resource that should not be there; the count does.
  EXPECT_EQ(result.resources.size(), std::size(cases));
}

TEST(ResourceCompiler, PreprocessorAndLiterals) {
  struct Case {
    const char *source;
    // In the escape case \x41 and the octal \101 both give A, while the unknown \q keeps its
    // backslash. In the expression case the minus binds tighter than the bar: 6 - 5 is 1, and 1 |
    // 0 stays 1.
    std::u16string expected;
  } cases[] = {
      {"#define A 1\n#define B A + 0\nSTRINGTABLE BEGIN B \"x\" END", u"x"},
      {"#define T(a, b) a b\nSTRINGTABLE BEGIN 1 T(\"p\", \"q\") END", u"pq"},
      {"#if 0\nSTRINGTABLE BEGIN 1 \"no\" END\n#elif defined(RC_INVOKED) && 2 > 1\n"
       "STRINGTABLE BEGIN 1 \"yes\" END\n#else\nSTRINGTABLE BEGIN 1 \"else\" END\n#endif",
       u"yes"},
      {"#define X\n#undef X\n#ifdef X\nSTRINGTABLE BEGIN 1 \"set\" END\n#else\nSTRINGTABLE BEGIN 1 \"unset\" END\n#endif",
       u"unset"},
      {"#ifndef Y\n#if !(0x10 >> 4 == 1)\n#error no\n#endif\nSTRINGTABLE BEGIN 1 \"ok\" END\n#endif", u"ok"},
      {"/* a\n#error not a directive\n*/ STRINGTABLE // c\nBEGIN 1 \"c\" END", u"c"},
      {"STRINGTABLE BEGIN 1, \"a\\\\b\\x41\\101\\q\" END", u"a\\bAA\\q"},
      {"STRINGTABLE BEGIN 1 L\"\\x263A\" \"!\" END", u"\u263A!"},
      {"STRINGTABLE BEGIN (2 * 3) - 5 | 0 \"expr\" END", u"expr"},
      {"STRINGTABLE BEGIN NOT ~1 \"not\" END", u"not"},
      {"#include <win32/winstyle.h>\n#if IDOK == 1 && WS_CHILD == 0x40000000L\n"
       "STRINGTABLE BEGIN 1 \"hdr\" END\n#endif",
       u"hdr"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(StringOne(c.source), c.expected);
  }
}

TEST(ResourceCompiler, CodePagesAndByteOrderMarks) {
  // UTF-8 by default, Windows-1252 after the pragma, UTF-16LE with a byte order mark.
  EXPECT_EQ(StringOne("STRINGTABLE BEGIN 1 \"Gr\xC3\xBC\xC3\x9F\xE2\x82\xAC\" END"), u"Gr\u00fc\u00df\u20ac");
  // In code page 1252 the bytes FC, DF and 80 are the same three characters that the UTF-8 case
  // spells with two, two and three bytes.
  EXPECT_EQ(StringOne("#pragma code_page(1252)\nSTRINGTABLE BEGIN 1 \"Gr\xFC\xDF\x80\" END"), u"Gr\u00fc\u00df\u20ac");
  // The UTF-8 mark has to be skipped; read as text it would stick to the word STRINGTABLE.
  EXPECT_EQ(StringOne("\xEF\xBB\xBFSTRINGTABLE BEGIN 1 \"\xC3\xA9\" END"), u"é");
  // FF FE marks little-endian UTF-16, so the loop appends the low byte of each unit before the
  // high one.
  std::string utf16 = "\xFF\xFE";
  for (char16_t c : std::u16string(u"STRINGTABLE BEGIN 1 \"\u2620\" END")) {
    utf16 += static_cast<char>(c & 0xFF);
    utf16 += static_cast<char>(c >> 8);
  }
  EXPECT_EQ(StringOne(utf16), u"\u2620");
}

TEST(ResourceCompiler, DataResources) {
  auto result = CompileText(
      "#include <win32/winres.h>\n"
      "7 RCDATA { \"ab\", 1, 2L, L\"c\" }\n"
      "q xsl BEGIN 0x4142 END\n"
      "8 TOOLBAR 16, 15 BEGIN BUTTON 5 SEPARATOR BUTTON 6 END\n"
      "9 ICON \"" QV_SOURCE_DIR "/tests/platform/rcmodule/app.ico\"\n"
      "10 CURSOR \"" QV_SOURCE_DIR "/tests/platform/rcmodule/arrow.cur\"\n"
      "11 BITMAP \"" QV_SOURCE_DIR "/tests/platform/rcmodule/tiny.bmp\"\n"
      "12 HTML \"" QV_SOURCE_DIR "/tests/platform/rcmodule/page.html\"\n");
  const auto *rcdata = Find(result, 10, 7);
  ASSERT_NE(rcdata, nullptr);
  // Narrow text gives one byte per character and no terminator, a plain number 16 bits, a number
  // with an L suffix 32 bits, and wide text 16 bits per character: 2 + 2 + 4 + 2 = 10 bytes.
  EXPECT_EQ(rcdata->data, (Bytes{'a', 'b', 1, 0, 2, 0, 0, 0, 'c', 0}));
  // The source says q xsl in lower case; both names are stored in upper case.
  const auto *xsl = FindNamed(result, u"XSL", u"Q");
  ASSERT_NE(xsl, nullptr);
  EXPECT_EQ(xsl->data, (Bytes{0x42, 0x41}));
  const auto *toolbar = Find(result, 241, 8);
  ASSERT_NE(toolbar, nullptr);
  // The words are version 1, button width 16 and height 15, three items, then the item ids, where
  // 0 stands for the separator.
  EXPECT_EQ(toolbar->data, Le16({1, 16, 15, 3, 5, 0, 6}));

  // The icon file's one image becomes RT_ICON 1; the group names it with the
  // directory entry's fields and the image size.
  const auto *icon = Find(result, 3, 1);
  const auto *group = Find(result, 14, 9);
  ASSERT_TRUE(icon && group);
  EXPECT_EQ(icon->data.size(), 48u);
  // The header is reserved 0, type 1 for icons, count 1. The entry is width 1, height 1, no color
  // count, a reserved byte, 1 plane, 32 bits, 48 bytes of image and id 1.
  EXPECT_EQ(group->data, (Bytes{0, 0, 1, 0, 1, 0, 1, 1, 0, 0, 1, 0, 32, 0, 48, 0, 0, 0, 1, 0}));
  // The cursor image (RT_CURSOR 2) starts with its hot spot; the group entry takes the
  // size from the bitmap header (height covers both masks).
  const auto *cursor = Find(result, 1, 2);
  const auto *cursorGroup = Find(result, 12, 10);
  ASSERT_TRUE(cursor && cursorGroup);
  EXPECT_EQ(Bytes(cursor->data.begin(), cursor->data.begin() + 4), (Bytes{0, 0, 0, 0}));
  // Type 2 marks cursors, whose entries hold width and height as 16-bit words: 1 and 2. The size
  // of 52 includes the 4 bytes of the hot spot, and id 2 continues the numbering after the icon
  // image.
  EXPECT_EQ(cursorGroup->data, (Bytes{0, 0, 2, 0, 1, 0, 1, 0, 2, 0, 1, 0, 32, 0, 52, 0, 0, 0, 2, 0}));
  const auto *bitmap = Find(result, 2, 11);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->data.size(), 44u);  // the file without its 14-byte header
  EXPECT_EQ(bitmap->data[0], 40);
  const auto *html = Find(result, 23, 12);
  ASSERT_NE(html, nullptr);
  EXPECT_EQ(std::string(html->data.begin(), html->data.end()), "<html><body>Test</body></html>\n");
  EXPECT_EQ(result.dependencies.size(), 10u);  // the source, winres.h, its 3 headers and langid.h, 4 data files
}

TEST(ResourceCompiler, DirectoryOrdersNamesBeforeNumbers) {
  auto result = CompileText("2 RCDATA { 1 }\nb RCDATA { 2 }\na RCDATA { 3 }\n1 RCDATA { 4 }\n");
  Bytes dir = qv::rc::BuildDirectory(result.resources);
  ASSERT_GE(dir.size(), 32u);
  EXPECT_EQ(Bytes(dir.begin(), dir.begin() + 4), (Bytes{'Q', 'V', 'R', 'S'}));
  // Root: one numbered type (RT_RCDATA); its name directory: two named, two numbered.
  EXPECT_EQ(Bytes(dir.begin() + 32, dir.begin() + 44), (Bytes{0, 0, 1, 0, 10, 0, 0, 0, 44, 0, 0, 0}));
  // The offset 44 in the root entry counts from the start of the directory: 32 header bytes, 12
  // for the root's counts and its single entry.
  EXPECT_EQ(Bytes(dir.begin() + 44, dir.begin() + 48), (Bytes{2, 0, 2, 0}));
  // Entries take 8 bytes each from offset 48. The named a and b fill the first two, so the
  // numbered ones start at 48 + 16, in ascending order although the source defines 2 before 1.
  EXPECT_EQ(dir[48 + 16], 1);  // first numbered name: 1
  EXPECT_EQ(dir[48 + 24], 2);
  // Two resources with the same type and name must be refused. Compiling and building both run
  // inside the macro, so an Error from either step satisfies it.
  EXPECT_THROW(qv::rc::BuildDirectory(CompileText("1 RCDATA { 1 }\n1 RCDATA { 2 }\n").resources), qv::rc::Error);
}

TEST(ResourceCompiler, BadInputNamesFileAndLine) {
  struct Case {
    const char *source;
    const char *message;  // after "file:line: error: "
    // Lines count from 1. An unclosed #if is reported where it was opened, a string defined twice
    // at its second definition.
    int line;
  } cases[] = {
      {"STRINGTABLE\nBEGIN\n  1 \"ok\"\n  2 missing\nEND\n", "string expected", 4},
      {"\n#bogus\n", "unknown directive #bogus", 2},
      {"#include \"nowhere.h\"\n", "cannot open include file 'nowhere.h'", 1},
      {"#if 1\n", "#if without #endif", 1},
      {"#endif\n", "#endif without #if", 1},
      {"1 DIALOGEX 0, 0, 1, 1\nBEGIN\n  LTEXT \"a\", UNKNOWN_ID, 1, 2, 3, 4\nEND\n", "undefined symbol 'UNKNOWN_ID'", 3},
      {"1 DIALOG 0, 0, 1, 1\nBEGIN\n  BOGUS 1\nEND\n", "control statement expected", 3},
      {"STRINGTABLE BEGIN 1 \"a\"\n1 \"b\" END\n", "string 1 defined twice", 2},
      {"1 MENU BEGIN\nPOPUP \"x\" BEGIN\n", "END expected", 2},
      {"1 RCDATA { \"abc }\n", "string literal not terminated", 1},
      {"1 ICON \"missing.ico\"\n", "file not found: missing.ico", 1},
      {"1 ICON \"" QV_SOURCE_DIR "/tests/platform/rcmodule/tiny.bmp\"\n", "not an icon file", 1},
      {"1 RCDATA { 1 / 0 }\n", "division by zero", 1},
      {"STRINGTABLE BEGIN 70000 \"x\" END\n", "string id out of range", 1},
      {"#pragma code_page(932)\n", "code page not supported", 1},
      {"STRINGTABLE BEGIN 1 \"\xFF\" END\n", "text is not UTF-8", 1},
      {"1 ACCELERATORS BEGIN \"^C\", 1, VIRTKEY END\n", "cannot be VIRTKEY", 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.source);
    std::string path = WriteSource("bad.rc", c.source);
    try {
      qv::rc::Compile(path, DefaultOptions());
      // Reached only when Compile returns normally, so a source that is wrongly accepted fails its
      // case.
      ADD_FAILURE() << "no error";
    } catch (const qv::rc::Error &e) {
      std::string prefix = path + ":" + std::to_string(c.line) + ": error: ";
      // Searching backwards from position 0 can match only at the start, so this tests that the
      // report begins with the path exactly as it was passed in.
      EXPECT_EQ(std::string(e.what()).rfind(prefix, 0), 0u) << e.what();
      // The message may stand anywhere in the report, which leaves room for further words around
      // it.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// The style a control statement gives its item: the statement's default joined with the given
// style, except for COMBOBOX, whose default holds only when no style is given (so a combo box
// written as CBS_DROPDOWN can be typed into instead of becoming a drop-down list).
TEST(ResourceCompiler, ControlStatementStyles) {
  constexpr uint32_t kChildVisible = 0x50000000, kTabStop = 0x00010000, kBorder = 0x00800000, kVScroll = 0x00200000;
  struct Case {
    const char *statement;
    // The low bits are 1 for CBS_SIMPLE, 2 for CBS_DROPDOWN and 3 for CBS_DROPDOWNLIST, so joining
    // the default with a given CBS_DROPDOWN would make 1 | 2 = 3. For the same reason the
    // CBS_DROPDOWNLIST case has no tab stop: it was part of the default that fell away.
    uint32_t style;
  } cases[] = {
      {"COMBOBOX 1, 1, 2, 3, 4", kChildVisible | 0x1 | kTabStop},
      {"COMBOBOX 1, 1, 2, 3, 4, CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP", kChildVisible | 0x2 | kVScroll | kTabStop},
      {"COMBOBOX 1, 1, 2, 3, 4, NOT CBS_SIMPLE | CBS_DROPDOWN | WS_TABSTOP", kChildVisible | 0x2 | kTabStop},
      {"COMBOBOX 1, 1, 2, 3, 4, CBS_DROPDOWNLIST", kChildVisible | 0x3},
      {"EDITTEXT 1, 1, 2, 3, 4, ES_AUTOHSCROLL", kChildVisible | 0x80 | kBorder | kTabStop},
      {"LTEXT \"a\", 1, 1, 2, 3, 4, SS_NOPREFIX", kChildVisible | 0x80 | 0x00020000},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.statement);
    auto result = CompileText(std::string("#include <win32/winres.h>\n1 DIALOG 0, 0, 10, 10\nSTYLE WS_POPUP\nBEGIN\n  ") +
                              c.statement + "\nEND\n");
    const auto *dialog = Find(result, 5, 1);
    ASSERT_TRUE(dialog);
    // Template header (18 bytes), no menu, class or caption (2 bytes each): the item at 24.
    ASSERT_GE(dialog->data.size(), 28u);
    // 18 + 3 * 2 = 24 is already a multiple of four, so no padding comes before the item, and the
    // item begins with its style.
    const uint8_t *item = dialog->data.data() + 24;
    // The top byte is widened to unsigned before the shift; as an int, a byte of 0x80 or more
    // would be shifted into the sign bit.
    const uint32_t style = item[0] | item[1] << 8 | item[2] << 16 | uint32_t(item[3]) << 24;
    EXPECT_EQ(style, c.style) << std::hex << style;
  }
}
