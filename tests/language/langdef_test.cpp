// Language definition files: locale values over the platform's, day and month tables,
// binary blocks and extra values, word-list names, and writing a definition back.
#include <gtest/gtest.h>

#include <filesystem>
#include <win32/nls.h>
#include <win32/wstring.h>
#include "support.h"
#include "tabledata.h"
#include "support/test_env.h"

using langtest::LocaleText;
using langtest::ParserFor;
using langtest::Ptr;

namespace {

// Wraps the body in a definition file with the LCID in decimal. The body goes in unescaped, so
// callers pass finished markup. The line ends, CRLF after the declaration and LF at the end,
// matter where a saved definition is compared byte for byte with this text.
std::string Definition(const std::string &body, LCID lcid = 1033) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<iParseTable LCID=\"" + std::to_string(lcid) + "\">" + body +
         "</iParseTable>\n";
}

std::string Shipped(const char *name) { return langtest::ReadFile(std::string(QV_SOURCE_DIR "/language/data/") + name); }

// The platform's own answer, used as the expected value so that no test fixes a string which may
// differ between systems. A failed query gives an empty string.
std::u16string Platform(LCID lcid, LCTYPE type) {
  WCHAR buffer[256] = {};
  return GetLocaleInfoW(lcid, type, buffer, 256) > 0 ? std::u16string(buffer) : std::u16string();
}

TEST(LocaleValues, DefinitionAnswersBeforeThePlatform) {
  // An English language whose definition says the decimal separator is a comma.
  Ptr<iParseTable> parser(ParserFor(Definition("<Locale LCType=\"0x0000000E\">,</Locale>"
                                               "<Locale LCType=\"15\">'</Locale>")));
  EXPECT_EQ(1033u, parser->Lcid());
  EXPECT_EQ(u",", LocaleText(parser, LOCALE_SDECIMAL));
  // The element gives its type as decimal 15, the one before as 0x0000000E. Both spellings are
  // read: 15 is 0x0F, LOCALE_STHOUSAND.
  EXPECT_EQ(u"'", LocaleText(parser, LOCALE_STHOUSAND));
  // Values the definition does not hold come from the platform.
  EXPECT_EQ(Platform(1033, LOCALE_SSHORTDATE), LocaleText(parser, LOCALE_SSHORTDATE));
  // Guards the comparison above, which would also hold if both sides were empty.
  EXPECT_FALSE(LocaleText(parser, LOCALE_SSHORTDATE).empty());
  // The separator reaches the character table as well: the comma of this English definition gets
  // the same class as the comma in German text.
  EXPECT_EQ(0x240u, parser->CharTable().ClassOf(u','));
}

TEST(LocaleValues, SystemValuesLimitsAndBuffers) {
  Ptr<iParseTable> parser(ParserFor(Definition("<Locale LCType=\"0x0001000F\">1</Locale>"
                                               "<Locale LCType=\"0x0000000F\">.</Locale>"
                                               "<Locale LCType=\"0x00000014\">EUR</Locale>",
                                               0x0407)));
  // Starts as a failure so that S_OK must come from the call. A system value that is not set is
  // empty with S_OK, while QVLT_FONT, a binary block, is refused as text.
  HRESULT hr = E_FAIL;
  EXPECT_EQ(u"", LocaleText(parser, 0x10030, &hr));
  EXPECT_EQ(S_OK, hr);
  LocaleText(parser, QVLT_FONT, &hr);
  EXPECT_EQ(E_INVALIDARG, hr);
  // The definition says "." here, but with element 0x0001000F set to 1 the answer is a string of
  // 17 characters, starting with the plain space and ending with the ideographic one.
  std::u16string spaces = LocaleText(parser, LOCALE_STHOUSAND);
  ASSERT_EQ(17u, spaces.size());
  EXPECT_EQ(u' ', spaces[0]);
  EXPECT_EQ(0x3000, spaces[16]);
  // The text is hexadecimal without a leading zero. The number form has to read it as hexadecimal
  // too: 0x407 is 1031, not 407.
  EXPECT_EQ(u"407", LocaleText(parser, LOCALE_ILANGUAGE));
  DWORD value = 0;
  ASSERT_EQ(S_OK, parser->GetLocaleInt(LOCALE_ILANGUAGE, &value));
  EXPECT_EQ(0x407u, value);
  WCHAR buffer[4];
  // The size goes in as room in characters, terminator included, and comes out as length without
  // it. "EUR" needs 4, so 3 is refused, and the successful call reports 3.
  ULONG size = 3;
  EXPECT_EQ(TYPE_E_BUFFERTOOSMALL, parser->GetLocaleInfo(LOCALE_SCURRENCY, buffer, &size));
  // Set again because the size is both input and output; each call needs its own starting value.
  size = 4;
  EXPECT_EQ(S_OK, parser->GetLocaleInfo(LOCALE_SCURRENCY, buffer, &size));
  EXPECT_EQ(3u, size);
  EXPECT_EQ(E_POINTER, parser->GetLocaleInfo(LOCALE_SCURRENCY, nullptr, &size));
}

TEST(LocaleValues, NoLanguageHasEmptySystemValues) {
  Ptr<iParseTable> parser(ParserFor(""));
  // A step of 0x11 samples the range, changing both last digits each time. The samples 0x10055 and
  // 0x10066 lie on either side of 0x10064, so the binary block QVLT_FONT, which refuses to be read
  // as text, is not among them.
  for (DWORD type = 0x10000; type < QVLT_LIMIT; type += 0x11) {
    HRESULT hr = E_FAIL;
    EXPECT_EQ(u"", LocaleText(parser, type, &hr)) << std::hex << type;
    EXPECT_EQ(S_OK, hr);
  }
}

TEST(LocaleValues, BlocksAndExtras) {
  Ptr<iParseTable> parser(ParserFor(Definition("<Locale LCType=\"0x00010064\">0aFf1</Locale>"
                                               "<Extra name=\"bin\" type=\"binary\">0aff</Extra>"
                                               "<Extra name=\"str\" type=\"string\">hello</Extra>")));
  BYTE bytes[8] = {};
  // Exactly the three bytes needed: a block has no terminator to make room for.
  ULONG size = 3;
  ASSERT_EQ(S_OK, parser->GetTableBlob(QVLT_FONT, bytes, &size));
  ASSERT_EQ(3u, size);
  EXPECT_EQ(0x0A, bytes[0]);
  EXPECT_EQ(0xFF, bytes[1]);
  // Five digits give three bytes: "0a" and "Ff" are pairs in either case, and the lone "1" becomes
  // the high half of a last byte, 0x10.
  EXPECT_EQ(0x10, bytes[2]);
  size = 8;
  // A block that the definition does not hold is an error, unlike a text value, which would be
  // empty with S_OK.
  EXPECT_EQ(E_FAIL, parser->GetTableBlob(0x10063, bytes, &size));

  WCHAR text[16];
  size = 16;
  // The name exists but has the wrong type, hence E_INVALIDARG; a name that does not exist gives
  // E_FAIL further down. The refused call also sets the size to 0, so it is set afresh before the
  // next one.
  EXPECT_EQ(E_INVALIDARG, parser->GetExtraText(u"bin", text, &size));
  EXPECT_EQ(0u, size);
  size = 16;
  ASSERT_EQ(S_OK, parser->GetExtraText(u"str", text, &size));
  EXPECT_EQ(u"hello", std::u16string(text, size));
  size = 8;
  ASSERT_EQ(S_OK, parser->GetExtraData(u"bin", bytes, &size));
  EXPECT_EQ(2u, size);
  EXPECT_EQ(0xFF, bytes[1]);
  size = 16;
  EXPECT_EQ(E_FAIL, parser->GetExtraText(u"none", text, &size));
}

TEST(WeekdaysAndMonths, NamesComeFromTheTables) {
  Ptr<iParseTable> parser(ParserFor(Shipped("1031.langdef")));
  struct Case {
    LCTYPE type;
    std::u16string expected;
  } cases[] = {
      {LOCALE_SDAYNAME1, u"Montag"},       {LOCALE_SDAYNAME7, u"Sonntag"},
      {LOCALE_SABBREVDAYNAME3, u"Mi"},     {0x60, u"Mo"},
      {LOCALE_SMONTHNAME3, u"M\u00E4rz"}, {LOCALE_SABBREVMONTHNAME10, u"Okt"},
      {LOCALE_SMONTHNAME12, u"Dezember"},  {LOCALE_SDECIMAL, u","},
  };
  // Day 1 is Monday and day 7 Sunday, as in the platform's numbering. The decimal separator is a
  // plain value, asked for through the same call as the table cells.
  for (const Case &c : cases) EXPECT_EQ(c.expected, LocaleText(parser, c.type)) << std::hex << c.type;

  Ptr<ITableEdit> months;
  ASSERT_EQ(S_OK, parser->QueryTable(QVLT_MONTHS, IID_ITableEdit, reinterpret_cast<void **>(&months)));
  int rows = 0;
  months->GetRowCount(&rows);
  // Thirteen rather than twelve, since the platform's locale values also allow for a thirteenth
  // month.
  EXPECT_EQ(13, rows);
  // Sorting comes first so that the search has to work on a table whose rows may have moved.
  ASSERT_EQ(S_OK, months->SortByColumn(1));
  const WCHAR *full = nullptr;
  ASSERT_EQ(S_OK, months->FindRow(u"Mai", 0, 0, &full));
  EXPECT_EQ(u"Mai", std::u16string(full));
  EXPECT_EQ(E_FAIL, months->FindRow(u"Mai", 1, 0, &full));
  void *none = nullptr;
  EXPECT_EQ(E_NOINTERFACE, parser->QueryTable(QVLT_MARKS2, IID_ITableEdit, &none));
}

TEST(WeekdaysAndMonths, MissingColumnsAndCellsFilledFromThePlatform) {
  Ptr<iParseTable> parser(ParserFor(Definition(
      "<Locale LCType=\"0x0001000A\"><table><tr><td name=\"Full\">Moonday</td></tr></table></Locale>")));
  Ptr<ITableDataW> days;
  ASSERT_EQ(S_OK, parser->QueryTable(QVLT_WEEKDAYS, IID_ITableDataW, reinterpret_cast<void **>(&days)));
  int columns = 0, rows = 0;
  // The definition gives one cell only; the table is filled up to three name forms by seven days.
  days->GetSize(&columns, &rows);
  EXPECT_EQ(3, columns);
  EXPECT_EQ(7, rows);
  EXPECT_EQ(u"Shortest", std::u16string(days->GetColumnTitle(2)));
  // GetText takes the column first, then the row: (0, 1) is the full name of the second day, (1,
  // 0) the abbreviated name of the first. The cell from the definition must survive the filling.
  EXPECT_EQ(u"Moonday", std::u16string(days->GetText(0, 0)));
  EXPECT_EQ(Platform(1033, LOCALE_SDAYNAME2), std::u16string(days->GetText(0, 1)));
  EXPECT_EQ(Platform(1033, LOCALE_SABBREVDAYNAME1), std::u16string(days->GetText(1, 0)));
  EXPECT_EQ(u"Moonday", LocaleText(parser, LOCALE_SDAYNAME1));
}

TEST(DefinitionFile, ReadAndWrittenBackUnchanged) {
  for (const char *name : {"1031.langdef", "1036.langdef", "1041.langdef"}) {
    std::string original = Shipped(name);
    Ptr<iParseTable> parser(ParserFor(original));
    // Tables that were read are written back into their elements the same way.
    parser->GetTable(QVLT_WEEKDAYS);
    parser->GetTable(QVLT_TYPO1);
    // The stream starts 100 bytes longer than the file and full of "x", so a Save that did not cut
    // the stream to its new length would leave a tail and fail the comparison.
    Ptr<IStream> out(langtest::StreamOf(std::string(original.size() + 100, 'x')));
    ASSERT_EQ(0, parser->Save(out)) << name;
    EXPECT_EQ(original, langtest::BytesOf(out)) << name;
  }
}

TEST(DefinitionFile, TypographyRowsAndJoinSeparator) {
  Ptr<iParseTable> french(ParserFor(Shipped("1036.langdef")));
  _CHAR_TYPE_SPACE row{};
  ASSERT_TRUE(french->GetTable(QVLT_TYPO2)->FindCharTypeSpace(0x00AB, &row));
  EXPECT_EQ(0x00BBu, row.other);
  EXPECT_EQ(1u, row.type);
  EXPECT_EQ(3u, row.spacing) << "the word space before, the no-break space inside";
  WCHAR buffer[2];
  ULONG size = 2;
  // The size of 2 is room for one character and its terminator. It comes back as 1, so it has to
  // be set to 2 again before each further call.
  EXPECT_EQ(S_OK, french->GetJoinSeparator(u'a', u'?', buffer, &size));
  EXPECT_EQ(1u, size);
  size = 2;
  EXPECT_EQ(S_OK, french->GetJoinSeparator(0x00AB, u'a', buffer, &size));
  size = 2;
  EXPECT_EQ(S_OK, french->GetJoinSeparator(u'a', 0x00AB, buffer, &size));
  EXPECT_EQ(1u, size);
}

TEST(DefinitionFile, MarkTablesGiveClassBitsToTheirCharactersOnly) {
  // Quotation marks (0x10004) and apostrophes (0x10006) are tables in the shipped files:
  // the characters of column C are marked, the words of the other columns are not.
  Ptr<iParseTable> german(ParserFor(Shipped("1031.langdef")));
  const CCharTable &chars = german->CharTable();
  // The mask 0x7000 leaves only the mark bits, since a character carries other class bits too. A
  // quotation mark has 0x3000 and an apostrophe 0x1000, so testing the 0x1000 bit alone would not
  // tell them apart.
  EXPECT_EQ(0x3000u, chars.ClassOf(0x201E) & 0x7000);  // „
  EXPECT_EQ(0x3000u, chars.ClassOf(0x201C) & 0x7000);  // “
  EXPECT_EQ(0x3000u, chars.ClassOf(0x201A) & 0x7000);  // ‚, a single quotation mark
  EXPECT_EQ(0x1000u, chars.ClassOf(u'\'') & 0x7000);  // ', an apostrophe only
  // These are the letters of the words in the other columns; marking the text of whole rows would
  // turn ordinary letters into quotation marks.
  for (char16_t c : std::u16string(u"leftrightnoneboth"))
    EXPECT_EQ(0u, chars.ClassOf(c) & 0x7000) << static_cast<char>(c);
  EXPECT_EQ(0u, chars.ClassOf(u';') & 0x7000);  // punctuation table 0x10003 gives no mark

  // A value written as text still marks its characters, and a table there adds nothing
  // over it; a language without these elements gets none and no element is made.
  Ptr<iParseTable> text(ParserFor(Definition("<Locale LCType=\"0x00010004\">*+</Locale>"
                                             "<Locale LCType=\"0x00010006\">~</Locale>")));
  EXPECT_EQ(0x3000u, text->CharTable().ClassOf(u'*') & 0x7000);
  EXPECT_EQ(0x1000u, text->CharTable().ClassOf(u'~') & 0x7000);
  std::string bare = Definition("<Locale LCType=\"0x0000000E\">,</Locale>");
  Ptr<iParseTable> none(ParserFor(bare));
  EXPECT_EQ(0u, none->CharTable().ClassOf(0x201E) & 0x7000);
  Ptr<IStream> out(langtest::StreamOf(std::string(bare.size() + 100, 'x')));
  // Saved after the character table was asked for, so an element made by that lookup would show as
  // a difference from the original text.
  ASSERT_EQ(0, none->Save(out));
  EXPECT_EQ(bare, langtest::BytesOf(out));
}

TEST(WordLists, NamesThatLeaveTheFolderAreRefused) {
  Ptr<iParseTable> parser(ParserFor(""));
  std::u16string path;
  // Without a folder even a harmless name is refused, as there is nothing to join it to.
  EXPECT_FALSE(parser->WordListPath(u"words.csv", path));  // no folder yet
  parser->SetWordListFolder(u"/data/lists");
  struct Case {
    std::u16string name;
    bool allowed;
  } cases[] = {
      {u"words.csv", true},   {u"sub/words.csv", true}, {u"..", false},       {u"../x.csv", false},
      {u"a/../../x", false},  {u"..\\x.csv", false},    {u"/etc/x", false},   {u"\\\\server\\x", false},
      {u"C:\\x.csv", false},  {u"", false},             {u"a..b.csv", true},
  };
  // A ".." counts only as a whole part of the path: "a..b.csv" passes, "a/../../x" does not, as it
  // starts inside but ends above the folder. Backslashes separate parts like slashes, and rooted,
  // drive and server names are refused.
  for (const Case &c : cases) {
    EXPECT_EQ(c.allowed, parser->WordListPath(c.name, path)) << langtest::Utf8(c.name);
    if (c.allowed) {
      EXPECT_EQ(u"/data/lists/" + c.name, path);
    }
  }
}

TEST(WordLists, EscapingNameLoadsTheElementInstead) {
  std::string folder = qvtest::Home() + "/lists";
  std::filesystem::create_directories(folder);
  // The file really exists one level above the list folder, so its absence cannot be the reason
  // why the element's own table is used.
  langtest::WriteFile(qvtest::Home() + "/outside.csv", "\xFF\xFE\"\0W\0o\0r\0d\0\"\0\r\0\n\0x\0\r\0\n\0");
  Ptr<iParseTable> parser(ParserFor(Definition(
      "<Locale LCType=\"0x00010007\">../outside.csv<table><tr><td name=\"Word\">un</td></tr></table></Locale>")));
  // Needed for the test to mean something: with no folder set the name would be refused for that
  // reason and not for where it leads.
  parser->SetWordListFolder(qv::FromUtf8(folder).c_str());
  iParseTable_TableData *prefixes = parser->GetTable(QVLT_PREFIXES);
  ASSERT_NE(nullptr, prefixes);
  EXPECT_EQ(u"un", std::u16string(prefixes->Cell(0, 0)));
}

}  // namespace
