// The comment side file: its path beside the document, its time stamps, and the reader's and
// writer's edge cases over small files.
#include <gtest/gtest.h>

#include "notesfixture.h"
#include <win32/file.h>
#include "sidefile.h"

namespace {
using namespace qvnotes_test;
namespace fs = std::filesystem;

// Checks the rules of the comment side file with tables of cases and with small files written to
// disk. The path and time tables call SideFilePathOf and ParseCommentTime directly. The file cases
// go through the store instead: Open reads a hand-written file, the test looks at the comments,
// Save writes back over the same file, and the new XML is searched for what must and must not be
// there. The fixed clock of CFixedClockStore stands in for times a file leaves out, so the
// expected XML can name them exactly.
struct PATH_CASE {
  const char *name;
  const WCHAR *document;
  const WCHAR *sideFile;
};

class SideFilePath : public ::testing::TestWithParam<PATH_CASE> {};

TEST_P(SideFilePath, LiesBesideTheDocument) {
  EXPECT_EQ(SideFilePathOf(GetParam().document), GetParam().sideFile);
}

// The extension is what follows the last dot of the last path part, unless that dot leads the
// name. So a.b.ttx loses just .ttx, while .hidden and a name below jobs.v2 lose nothing and get
// .qvcomment appended. An empty path stays empty and does not become a bare .qvcomment.
const PATH_CASE kPathCases[] = {
    {"WindowsFolder", u"D:\\jobs\\guide.ttx", u"D:\\jobs\\guide.qvcomment"},
    {"LastExtensionOnly", u"D:\\jobs\\a.b.ttx", u"D:\\jobs\\a.b.qvcomment"},
    {"SlashFolder", u"/work/jobs/guide.ttx", u"/work/jobs/guide.qvcomment"},
    {"NoExtension", u"/work/jobs/guide", u"/work/jobs/guide.qvcomment"},
    {"LeadingDotIsNoExtension", u"/work/jobs/.hidden", u"/work/jobs/.hidden.qvcomment"},
    {"DotInTheFolderOnly", u"/work/jobs.v2/guide", u"/work/jobs.v2/guide.qvcomment"},
    {"Empty", u"", u""},
};
// The row name becomes part of the test name, so it must be unique in its table and hold nothing
// but letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Documents, SideFilePath, ::testing::ValuesIn(kPathCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A bare file name lies in the current folder, not in the root folder.
TEST(SideFilePathBare, IsInTheCurrentFolder) {
  WCHAR current[1024];
  // On success the return value is the length without the ending zero, so it can size the string
  // below; 0 means the call failed.
  const DWORD n = GetCurrentDirectoryW(1024, current);
  ASSERT_GT(n, 0u);
  std::u16string folder(current, n);
  // A current folder that is the root already ends in a slash, and a second one would spoil the
  // comparison.
  if (folder.back() != u'/') folder += u'/';
  EXPECT_EQ(SideFilePathOf(u"guide.ttx"), folder + u"guide.qvcomment");
  EXPECT_NE(SideFilePathOf(u"guide.ttx"), u"\\guide.qvcomment");
}

TEST(CommentTime, IsWrittenAsDateAndOneGroupOfTime) {
  SYSTEMTIME t{};
  t.wYear = 2018;
  t.wMonth = 3;
  t.wDay = 7;
  t.wHour = 9;
  t.wMinute = 45;
  t.wSecond = 12;
  // 999 ms shows that milliseconds are dropped and not rounded: the text ends in 12, not 13.
  t.wMilliseconds = 999;
  EXPECT_EQ(FormatCommentTime(t), u"2018-03-07 094512");
}

struct TIME_CASE {
  const char *name;
  const WCHAR *text;
  WORD year, month, day, hour, minute, second;
};

class CommentTimeParse : public ::testing::TestWithParam<TIME_CASE> {};

// Fields the text does not reach keep the time they had (here 2020-01-02 03:04:05).
TEST_P(CommentTimeParse, TakesWhatTheTextHas) {
  // Starting from a known time makes a field that the text did not set recognisable by its old
  // value.
  SYSTEMTIME t = FixedTime();
  ParseCommentTime(GetParam().text, t);
  const TIME_CASE &c = GetParam();
  EXPECT_EQ(t.wYear, c.year);
  EXPECT_EQ(t.wMonth, c.month);
  EXPECT_EQ(t.wDay, c.day);
  EXPECT_EQ(t.wHour, c.hour);
  EXPECT_EQ(t.wMinute, c.minute);
  EXPECT_EQ(t.wSecond, c.second);
  // These two hold for each row, the empty text included, so they are no columns of the table.
  EXPECT_EQ(t.wDayOfWeek, 0);
  EXPECT_EQ(t.wMilliseconds, 0);
}

// The time group reads as one number: 94512 / 10000 = 9, 94512 / 100 % 100 = 45 and 94512 % 100 =
// 12. Taking pairs from the left would give 94:51:2, so this row guards the lost leading zero.
const TIME_CASE kTimeCases[] = {
    {"Written", u"2018-03-07 094512", 2018, 3, 7, 9, 45, 12},
    {"Lenient", u"2018-3-7 94512", 2018, 3, 7, 9, 45, 12},
    {"DateOnly", u"2018-03-07", 2018, 3, 7, 3, 4, 5},
    {"YearOnly", u"2018", 2018, 1, 2, 3, 4, 5},
    {"Empty", u"", 2020, 1, 2, 3, 4, 5},
};
INSTANTIATE_TEST_SUITE_P(Texts, CommentTimeParse, ::testing::ValuesIn(kTimeCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- reading and writing through the store ----

struct FILE_CASE {
  // Also names the folder of the case, so two rows with one name would share their files.
  const char *name;
  const char *items;  // what stands inside qvcomment
  ULONG count;        // comments read
  DWORD flags;        // of the first comment
  const WCHAR *text;  // of the first comment, when it has one
  LONG segment;
  const char *written;  // must be in the file written back
  const char *absent;   // must not be in it
};

class SideFileRead : public ::testing::TestWithParam<FILE_CASE> {};

TEST_P(SideFileRead, KeepsWhatStandsInItsPlace) {
  const FILE_CASE &c = GetParam();
  const fs::path folder = qvtest::FreshFolder(std::string("sidefile_") + c.name);
  const fs::path side = folder / "guide.qvcomment";
  // No info element is written, so the document path can come from nowhere but the second argument
  // of Open.
  WriteText(side, std::string("<?xml version=\"1.0\"?>\n<qvcomment>") + c.items + "</qvcomment>\n");
  CFixedClockStore store;
  // Starts at 9 so that the 0 expected below proves Open stored the index.
  ULONG file = 9;
  ASSERT_EQ(store.Open(Wide(side).c_str(), Wide(folder / "guide.ttx").c_str(), &file), S_OK);
  EXPECT_EQ(file, 0u);
  ASSERT_EQ(store.CommentCount(), c.count);
  if (c.count) {
    const CCommentStore::_COMMENT &first = store.Comment(0);
    EXPECT_EQ(first.flags, c.flags);
    if (c.text) {
      EXPECT_EQ(std::u16string(first.text), c.text);
    }
    // The segment column means something just when the flag is set; ItemWithOnlyTime has neither
    // text nor segment.
    if (first.flags & COMMENT_HAS_SEGMENT) {
      EXPECT_EQ(first.segment, c.segment);
    }
  }
  // Nothing was inserted, yet Save must still write the file: the date-only row expects a time of
  // 030405 that was not in the text read.
  ASSERT_EQ(store.Save(0), S_OK);
  const std::string written = ReadXml(side);
  EXPECT_NE(written.find(c.written), std::string::npos) << written;
  if (c.absent) {
    EXPECT_EQ(written.find(c.absent), std::string::npos) << written;
  }
}

// A flag tells that an element was there, not that it held something: EmptyCategory sets the
// category flag, yet no y element is written back. Numbers end at the first character that does
// not fit, so 12x3 gives 12, and white space around numbers and times is skipped. Whatever the
// order read, the fields are written as c, i, y, o, t.
const FILE_CASE kFileCases[] = {
    {"ItemOutsideComments", "<item><c>lost</c><i>1</i></item><comments><item><c>kept</c><i>2</i></item></comments>",
     1, COMMENT_HAS_TEXT | COMMENT_HAS_SEGMENT, u"kept", 2, "<c>kept</c>", "lost"},
    {"UnknownElementInItem", "<comments><item><c>kept</c><z><c>inner</c></z><i>5</i></item></comments>", 1,
     COMMENT_HAS_TEXT | COMMENT_HAS_SEGMENT, u"kept", 5, "<i>5</i>", "inner"},
    {"ItemWithOnlyTime", "<comments><item><t>2018-03-07 094512</t></item></comments>", 1, 0, nullptr, 0,
     "<item><t>2018-03-07 094512</t></item>", "<c>"},
    {"EmptyCategory", "<comments><item><c>a</c><i>1</i><y></y></item></comments>", 1,
     COMMENT_HAS_TEXT | COMMENT_HAS_SEGMENT | COMMENT_HAS_CATEGORY, u"a", 1, "<i>1</i>", "<y"},
    {"LenientTime", "<comments><item><c>a</c><i>-4</i><t>2018-3-7 94512</t></item></comments>", 1,
     COMMENT_HAS_TEXT | COMMENT_HAS_SEGMENT, u"a", -4, "<t>2018-03-07 094512</t>", nullptr},
    {"DateOnlyKeepsTheTimeOfLoading", "<comments><item><c>a</c><i>1</i><t>2018-03-07</t></item></comments>", 1,
     COMMENT_HAS_TEXT | COMMENT_HAS_SEGMENT, u"a", 1, "<t>2018-03-07 030405</t>", nullptr},
    {"NumberStopsAtTheFirstOther", "<comments><item><c>a</c><i>12x3</i></item></comments>", 1,
     COMMENT_HAS_TEXT | COMMENT_HAS_SEGMENT, u"a", 12, "<i>12</i>", nullptr},
    {"FieldsInAnyOrder", "<comments><item><t>2019-01-01 000000</t><o>orig</o><y>cat</y><i>7</i><c>txt</c></item>"
     "</comments>", 1, COMMENT_FIELDS, u"txt", 7, "<c>txt</c><i>7</i><y>cat</y><o>orig</o><t>2019-01-01 000000</t>",
     nullptr},
    {"LaidOutOverLines", "\n  <comments>\n    <item>\n      <c>a</c>\n      <i> 6 </i>\n"
     "      <t>\n 2018-03-07 094512\n</t>\n    </item>\n  </comments>\n", 1,
     COMMENT_HAS_TEXT | COMMENT_HAS_SEGMENT, u"a", 6, "<c>a</c><i>6</i><t>2018-03-07 094512</t>", nullptr},
};
INSTANTIATE_TEST_SUITE_P(Files, SideFileRead, ::testing::ValuesIn(kFileCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The info element: the document path read from the file replaces the one given.
TEST(SideFileInfo, FileElementNamesTheDocument) {
  const fs::path folder = qvtest::FreshFolder("sidefile_info");
  const fs::path side = folder / "guide.qvcomment";
  WriteText(side, "<qvcomment><info><t>2017-05-06 070809</t><file>/elsewhere/guide.ttx</file></info></qvcomment>");
  CFixedClockStore store;
  // The index is optional: a null pointer is accepted and Open still succeeds.
  ASSERT_EQ(store.Open(Wide(side).c_str(), u"/here/guide.ttx", nullptr), S_OK);
  EXPECT_EQ(std::u16string(store.File(0).document), u"/elsewhere/guide.ttx");
  EXPECT_EQ(store.File(0).saveTime.wYear, 2017);
  EXPECT_EQ(store.File(0).saveTime.wSecond, 9);
}

// Saving a file whose comments all belong to other files writes info and an empty comments.
TEST(SideFileWrite, CommentsOfOtherFilesAreNotWritten) {
  const fs::path folder = qvtest::FreshFolder("sidefile_others");
  CFixedClockStore store;
  ULONG a = 0, b = 0;
  ASSERT_EQ(store.Open(Wide(folder / "a.qvcomment").c_str(), u"/x/a.ttx", &a), S_OK);
  ASSERT_EQ(store.Open(Wide(folder / "b.qvcomment").c_str(), u"/x/b.ttx", &b), S_OK);
  auto param = Param(3, u"only in a");
  // The comment goes to the file named by its index, even though b was opened later.
  ASSERT_EQ(store.Insert(a, &param, nullptr), S_OK);
  ASSERT_EQ(store.Save(b), S_OK);
  const std::string written = ReadXml(folder / "b.qvcomment");
  EXPECT_NE(written.find("<info><t>2020-01-02 030405</t><file>/x/b.ttx</file></info>"), std::string::npos) << written;
  // The tag is searched without its closing bracket, so both spellings of an empty element match.
  EXPECT_NE(written.find("<comments"), std::string::npos) << written;
  EXPECT_EQ(written.find("<item"), std::string::npos) << written;
}

}  // namespace
