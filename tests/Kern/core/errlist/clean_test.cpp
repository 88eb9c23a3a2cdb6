// Corrections written into documents: the new text of a correction around tags, the
// comparison behind the change log, backup names, and CleanReplacements over documents on
// disk (two corrections of a segment, alternating documents, a failing save, documents
// outside the project, a missing plug-in collection or comments module).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include <win32/systime.h>
#include <win32/wstring.h>
#include "cleanfixture.h"
#include "correction.h"
#include "errlist.h"
#include "support/test_env.h"
#include "support/test_names.h"

using namespace errtest;

namespace {

// A coded text written as a reader sees it: "<...>" protected, "[...]" hidden, '|' the end mark.
struct CODED_HOLDER {
  std::u16string text;
  std::vector<DWORD> marks;
  // The result points into this holder, so the holder must outlive it and stay unchanged. Without
  // marks the pointer is null, which the functions under test take as plain text.
  CODED_TEXT Coded(bool withMarks = true) const { return {text.c_str(), withMarks ? marks.data() : nullptr, text.size()}; }
};
// The brackets carry the mark of what they enclose: in "a<t>b" the three characters "<t>" are
// protected, while a and b have mark 0.
CODED_HOLDER Coded(const char *written) {
  CODED_HOLDER c;
  DWORD inside = 0;
  for (const char *p = written; *p; ++p) {
    if (*p == '<') inside = kMarkProtected;
    if (*p == '[') inside = kMarkHidden;
    c.text += static_cast<WCHAR>(*p);
    // The end mark applies to the bar alone; the characters after it go on with the mark that was
    // in force.
    c.marks.push_back(*p == '|' ? kMarkTextEnd : inside);
    // Cleared only after the closing bracket has been stored, so that the bracket still has the
    // mark.
    if (*p == '>' || *p == ']') inside = 0;
  }
  return c;
}

// ---- the new text of one correction ----

struct NewTextCase {
  const char *name;
  const char *coded;
  bool withMarks;
  // Start and end of the span, the end exclusive. With marks, protected and hidden characters are
  // not counted; without them every character is.
  int32_t key1, key2;
  const char16_t *replacement;
  const char16_t *expected;  // null: the span does not fit
};

// In the first row the counted characters are "abcdef"; 2 to 5 takes out c, d and e, the new text
// stands where c was and the tag stays behind it. The same span without marks covers "c<t" and
// leaves "abXYZ>def". In the third row an end of 2 is accepted although only one character stands
// outside the tag.
const NewTextCase kNewText[] = {
    {"TagInsideTheSpanMovesBehindTheNewText", "abc<t>def", true, 2, 5, u"XYZ", u"abXYZ<t>f"},
    {"HiddenTextInsideTheSpanIsKept", "a[h]bc", true, 0, 2, u"X", u"X[h]c"},
    {"SpanRunsToTheEndPastTags", "a<tt>", true, 0, 2, u"X", u"X<tt>"},
    {"EmptySpanInsertsTheText", "abc", true, 1, 1, u"Z", u"aZbc"},
    {"EmptyNewTextRemovesTheSpan", "abcd", true, 1, 3, u"", u"ad"},
    {"WithoutMarksEveryCharacterCounts", "abc<t>def", false, 2, 5, u"XYZ", u"abXYZ>def"},
    {"SpanBeyondTheTextIsRefused", "abc", true, 1, 4, u"X", nullptr},
    {"EndBeforeStartIsRefused", "abc", true, 2, 1, u"X", nullptr},
    {"NegativeStartIsRefused", "abc", true, -1, 1, u"X", nullptr},
};

class NewText : public ::testing::TestWithParam<NewTextCase> {};

TEST_P(NewText, Built) {
  const NewTextCase &c = GetParam();
  const CODED_HOLDER coded = Coded(c.coded);
  std::u16string text;
  std::vector<DWORD> marks;
  const bool built = BuildCorrectedText(coded.Coded(c.withMarks), c.key1, c.key2, c.replacement, text, marks);
  // A refused span is a valid outcome, expected when the row has no text. The comparisons after it
  // would read that null pointer, hence the return.
  ASSERT_EQ(built, c.expected != nullptr);
  if (!built) return;
  EXPECT_EQ(qv::ToUtf8(text), qv::ToUtf8(c.expected));
  // Plain text in must give plain text out: no marks are made up.
  if (!c.withMarks) {
    EXPECT_TRUE(marks.empty());
    return;
  }
  // Every character keeps its mark; the new text's characters have none.
  ASSERT_EQ(marks.size(), text.size());
  // The expected text is written in the same notation, so coding it yields the marks that the kept
  // characters must have.
  const CODED_HOLDER expected = Coded(qv::ToUtf8(c.expected).c_str());
  // Using key1 directly as an index into the result works because no row has a tag or hidden text
  // before its span. A row that has one would need the start shifted by the length of that text.
  const size_t start = static_cast<size_t>(c.key1);
  for (size_t i = 0; i < text.size(); ++i) {
    const bool added = i >= start && i < start + std::char_traits<char16_t>::length(c.replacement);
    EXPECT_EQ(marks[i], added ? 0u : expected.marks[i]) << "at " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Corrections, NewText, ::testing::ValuesIn(kNewText), qvtest::ByName);

// ---- the comparison of the change log ----

struct DifferCase {
  const char *name;
  const char *a;
  const char *b;
  bool withMarks;
  bool differ;
};

// "a[x]bc" and "ab[yy]c" both read "abc" once hidden text is left out, so they are equal with
// marks and different without. Protected characters do count here, unlike in the spans of
// kNewText.
const DifferCase kDiffer[] = {
    {"SameTexts", "abc<t>", "abc<t>", true, false},
    {"OneCharacterChanged", "abc", "abd", true, true},
    {"OnlyHiddenTextDiffers", "a[x]bc", "ab[yy]c", true, false},
    {"OneTextLonger", "abc", "ab", true, true},
    {"TagsAreVisibleCharacters", "ab<t>", "ab<u>", true, true},
    {"TextAfterTheEndMarkIsIgnored", "ab|x", "ab|yy", true, false},
    {"OneEndsEarlierAtItsMark", "ab|", "abc", true, true},
    {"HiddenTextBeforeTheEndIsIgnored", "ab[h]|", "ab", true, false},
    {"WithoutMarksHiddenTextCounts", "a[x]bc", "ab[yy]c", false, true},
    {"WithoutMarksEqualTexts", "abc", "abc", false, false},
};

class Differ : public ::testing::TestWithParam<DifferCase> {};

// Compared in both orders because the answer must not depend on which text is longer or ends
// first.
TEST_P(Differ, BothWays) {
  const DifferCase &c = GetParam();
  const CODED_HOLDER a = Coded(c.a), b = Coded(c.b);
  EXPECT_EQ(CodedTargetsDiffer(a.Coded(c.withMarks), b.Coded(c.withMarks)), c.differ);
  EXPECT_EQ(CodedTargetsDiffer(b.Coded(c.withMarks), a.Coded(c.withMarks)), c.differ);
}

INSTANTIATE_TEST_SUITE_P(ChangeLog, Differ, ::testing::ValuesIn(kDiffer), qvtest::ByName);

TEST(ChangeLogText, LeavesHiddenTextOutAndEndsAtTheEndMark) {
  const CODED_HOLDER coded = Coded("a[h]b<t>c|rest");
  // With marks, "[h]" is dropped, the tag stays, and the bar ends the text. Without marks,
  // brackets and bar are ordinary characters and everything is returned.
  EXPECT_EQ(qv::ToUtf8(VisibleText(coded.Coded())), "ab<t>c");
  EXPECT_EQ(qv::ToUtf8(VisibleText(coded.Coded(false))), "a[h]b<t>c|rest");
}

// ---- backup names ----

struct BackupCase {
  const char *name;
  const char16_t *path;
  const char16_t *folder;  // null: no backup for this path
  const char16_t *copy;
};

// The folder is "backup." plus the file name, beside the document; the copy inside it is named by
// date, time, a blank and the file name. The separator added is the last one found in the path, or
// a slash when the path has none.
const BackupCase kBackups[] = {
    {"BackslashFolder", u"C:\\w\\a.ttx", u"C:\\w\\backup.a.ttx", u"C:\\w\\backup.a.ttx\\20240102-030405 a.ttx"},
    {"SlashFolder", u"/w/a.ttx", u"/w/backup.a.ttx", u"/w/backup.a.ttx/20240102-030405 a.ttx"},
    {"SplitAtTheLastSeparatorOfEitherKind", u"C:\\w/x\\a.ttx", u"C:\\w/x\\backup.a.ttx",
     u"C:\\w/x\\backup.a.ttx\\20240102-030405 a.ttx"},
    {"NameWithoutFolder", u"a.ttx", u"backup.a.ttx", u"backup.a.ttx/20240102-030405 a.ttx"},
    {"FolderWithoutName", u"/w/", nullptr, nullptr},
};

class BackupName : public ::testing::TestWithParam<BackupCase> {};

TEST_P(BackupName, WithTheClockOfTheTest) {
  const BackupCase &c = GetParam();
  // The one-digit parts have to come out padded: month 1 as "01", hour 3 as "03".
  SYSTEMTIME time{};
  time.wYear = 2024;
  time.wMonth = 1;
  time.wDay = 2;
  time.wHour = 3;
  time.wMinute = 4;
  time.wSecond = 5;
  std::u16string folder, copy;
  ASSERT_EQ(BackupPaths(c.path, time, folder, copy), c.folder != nullptr);
  // Such a row has no copy name either, so neither pointer may be used.
  if (!c.folder) return;
  EXPECT_EQ(qv::ToUtf8(folder), qv::ToUtf8(c.folder));
  EXPECT_EQ(qv::ToUtf8(copy), qv::ToUtf8(c.copy));
}

INSTANTIATE_TEST_SUITE_P(Backups, BackupName, ::testing::ValuesIn(kBackups), qvtest::ByName);

// ---- CleanReplacements over documents on disk ----

SYSTEMTIME g_clock{};
// Each reading of the clock is one second later than the one before.
void TestClock(SYSTEMTIME *time) {
  *time = g_clock;
  // Only the second advances, without a carry into the minute, so a test that starts at 0 has 60
  // readings before the value leaves its range.
  ++g_clock.wSecond;
}
// Sets the clock back to 2024-12-31 23:59 and the given second. The clock is a global shared by
// the tests, so without this the names and titles would depend on the tests run before.
void SetTestClock(int second) {
  g_clock = SYSTEMTIME{};
  g_clock.wYear = 2024;
  g_clock.wMonth = 12;
  g_clock.wDay = 31;
  g_clock.wHour = 23;
  g_clock.wMinute = 59;
  g_clock.wSecond = static_cast<WORD>(second);
}

class CleanTest : public ::testing::Test {
 protected:
  // Every test works in a folder named after it. The folder is emptied here, not in TearDown, so
  // backups of an earlier run cannot spoil the folder listings, and the files of a failed test
  // remain for inspection.
  void SetUp() override {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    folder = qvtest::HomeFolder("clean_" + name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    a = folder / "a.txt";
    b = folder / "b.txt";
    // A line is a segment, numbered from 0, with source and target parted by a tab. Segment 0 of
    // a.txt has the target "abc<t>def", segment 1 "zwei".
    WriteTextFile(a, "one\tabc<t>def\ntwo\tzwei\n");
    WriteTextFile(b, "three\tdrei\n");
    SetTestClock(0);
    made = std::make_unique<CLEAN_LIST>(std::vector<std::u16string>{Path(a), Path(b)}, TestClock);
    ASSERT_NE(made->list, nullptr);
    // These are borrowed from made, which keeps the objects; they are valid until TearDown resets
    // it.
    host = made->host;
    report = made->report;
    list = made->list;
    filter = made->filter;
  }
  void TearDown() override { made.reset(); }

  static std::u16string Path(const std::filesystem::path &p) { return qv::FromUtf8(p.string()); }

  // A finding of a segment of a document and its correction.
  void Correct(const std::filesystem::path &document, int32_t segment, int32_t key1, int32_t key2,
               const WCHAR *text, int32_t kind = REPLACE_TARGET) {
    const std::u16string path = Path(document);
    // Called for every correction, also when the document stays the same, so a test can switch
    // between documents just by the order of its calls.
    report->BeginFile(path.c_str(), nullptr, filter->Unknown());
    ERROR_INFO info{};
    info.size = sizeof(info);
    info.flags = ERRINFO_SEGMENT | ERRINFO_MESSAGE;
    info.segment = segment;
    info.message = u"finding";
    // A failing ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(report->AddError(&info), S_OK);
    // Comes after AddError, as the correction is meant for the finding just added. Each call adds
    // one of both, so the n-th call is finding n and correction n in the tests.
    ASSERT_EQ(made->Correct(segment, key1, key2, text, kind), S_OK);
  }
  // Commits before every run, so tests can add corrections and call this directly. The optional
  // argument is handed to CleanReplacements as it is.
  HRESULT Clean(IUnknown *passed = nullptr) {
    list->Commit();
    return static_cast<viErrorList *>(list)->CleanReplacements(passed);
  }
  // The size must be set before the call, as it tells how much of the record is asked for. The
  // kind is 0 if nothing is filled in.
  int32_t Kind(ULONG n) {
    REPLACEMENT r{};
    r.size = REPLACEMENT_SIZE_KEY3;
    report->GetReplacement(n, &r);
    return r.kind;
  }
  LONG State(ULONG index) {
    // Starts at -1 so that a call which writes nothing does not look like a state that was read.
    LONG state = -1;
    report->GetState(index, &state);
    return state;
  }

  std::filesystem::path folder, a, b;
  std::unique_ptr<CLEAN_LIST> made;
  CCleanHost *host = nullptr;
  IErrorListReport *report = nullptr;
  iErrorList *list = nullptr;
  CDiskFilter *filter = nullptr;
};

TEST_F(CleanTest, TwoCorrectionsOfOneSegmentAreWrittenWithBackupAndChangeLog) {
  // Takes c, d and e out of "abc<t>def" and gives "abXYZ<t>f"; the next correction then turns its
  // first character into Q, giving "QbXYZ<t>f".
  Correct(a, 0, 2, 5, u"XYZ");
  Correct(a, 0, 0, 1, u"Q");  // on the text the first one left
  list->Commit();
  // The table is built before the run and not again afterwards, so the cell read below must show
  // the new state through the run itself.
  list->RebuildTable();
  ASSERT_EQ(Clean(), S_OK);
  EXPECT_EQ(ReadTextFile(a), "one\tQbXYZ<t>f\ntwo\tzwei\n");
  EXPECT_EQ(FolderEntries(folder), (std::vector<std::string>{"a.txt", "b.txt", "backup.a.txt"}));
  // One second after the time in the comment's title below: the clock moves on with every reading,
  // so the title took the first reading and the backup name the second.
  EXPECT_EQ(FolderEntries(folder / "backup.a.txt"), std::vector<std::string>{"20241231-235901 a.txt"});
  // The backup holds the text from before both corrections, not the state between them.
  EXPECT_EQ(ReadTextFile(folder / "backup.a.txt" / "20241231-235901 a.txt"), "one\tabc<t>def\ntwo\tzwei\n");
  // The corrections are consumed and their findings cleaned.
  EXPECT_EQ(Kind(0), REPLACE_WRITTEN);
  EXPECT_EQ(Kind(1), REPLACE_WRITTEN);
  EXPECT_EQ(State(0), ErrorState::ReplacementCleared);
  EXPECT_EQ(State(1), ErrorState::ReplacementCleared);
  EXPECT_EQ(std::u16string(list->RowText(ECI_STATE, 1)), std::u16string(iErrorList::StateText(5)));  // the table's cell
  // S_OK means changed: the new states have still to be saved with the list.
  EXPECT_EQ(list->IsDirty(), S_OK);
  // One change-log comment for the one changed segment, saved.
  ASSERT_EQ(host->notes.size(), 1u);
  // A reference into the vector, used only up to the second run, which might add to the vector.
  const CCleanHost::NOTE &note = host->notes[0];
  EXPECT_EQ(note.document, Path(a));
  EXPECT_EQ(note.segment, 0);
  EXPECT_EQ(note.flags, 0xFu);
  EXPECT_EQ(qv::ToUtf8(note.category), "{EE8788B9-8AEE-4AD8-94A0-93B1D43513FD}");
  EXPECT_EQ(qv::ToUtf8(note.title), "modified (2024-12-31 23:59:00)");
  EXPECT_EQ(qv::ToUtf8(note.text), "QbXYZ<t>f");
  EXPECT_EQ(host->commentSaves, 1);
  EXPECT_EQ(host->filtersMade, 1);  // the fresh copy of the change log

  // A second run has nothing left to write.
  const int saves = filter->saves;
  // Both corrections are now of the kind REPLACE_WRITTEN. Having nothing to do is a success, and
  // the document is not saved again.
  EXPECT_EQ(Clean(), S_OK);
  EXPECT_EQ(filter->saves, saves);
  EXPECT_EQ(ReadTextFile(a), "one\tQbXYZ<t>f\ntwo\tzwei\n");
}

// The corrections run in the order a, b, a. A document is finished when the next correction
// belongs to another one, so a.txt is opened, backed up and saved twice, which makes three saves
// in all.
TEST_F(CleanTest, AlternatingDocumentsFinishTheFirstTwice) {
  Correct(a, 0, 0, 3, u"ABC");
  Correct(b, 0, 0, 4, u"DREI");
  Correct(a, 1, 0, 4, u"ZWEI");
  ASSERT_EQ(Clean(), S_OK);
  EXPECT_EQ(ReadTextFile(a), "one\tABC<t>def\ntwo\tZWEI\n");
  EXPECT_EQ(ReadTextFile(b), "three\tDREI\n");
  EXPECT_EQ(filter->saves, 3);
  // The first finishing of a.txt backs up the original, the second the once corrected file.
  const std::vector<std::string> backups = FolderEntries(folder / "backup.a.txt");
  // Index 0 below has to be the older copy. The names begin with date and time, so their order is
  // the order of the backups.
  ASSERT_EQ(backups.size(), 2u);
  EXPECT_EQ(ReadTextFile(folder / "backup.a.txt" / backups[0]), "one\tabc<t>def\ntwo\tzwei\n");
  EXPECT_EQ(ReadTextFile(folder / "backup.a.txt" / backups[1]), "one\tABC<t>def\ntwo\tzwei\n");
  EXPECT_EQ(FolderEntries(folder / "backup.b.txt").size(), 1u);
  // Each finishing logs only what it changed.
  ASSERT_EQ(host->notes.size(), 3u);
  EXPECT_EQ(qv::ToUtf8(host->notes[0].text), "ABC<t>def");
  EXPECT_EQ(qv::ToUtf8(host->notes[1].text), "DREI");
  // Segment 0 is not logged again: the second finishing of a.txt compares with a file that already
  // has "ABC".
  EXPECT_EQ(qv::ToUtf8(host->notes[2].text), "ZWEI");
  EXPECT_EQ(host->notes[2].segment, 1);
  for (ULONG i = 0; i < 3; ++i) EXPECT_EQ(State(i), ErrorState::ReplacementCleared) << i;
}

TEST_F(CleanTest, AFailedSaveLeavesDocumentCorrectionsAndStates) {
  // An empty span at 0 inserts the text, which makes a correction applied twice easy to see.
  Correct(a, 0, 0, 0, u"N");
  filter->failSave = true;
  EXPECT_EQ(Clean(), E_FAIL);
  EXPECT_EQ(ReadTextFile(a), "one\tabc<t>def\ntwo\tzwei\n");
  EXPECT_EQ(Kind(0), REPLACE_TARGET);
  EXPECT_NE(State(0), ErrorState::ReplacementCleared);
  // No temporary file is left beside the document.
  EXPECT_EQ(FolderEntries(folder), (std::vector<std::string>{"a.txt", "b.txt", "backup.a.txt"}));

  // Once saving works, the correction is written once, on the text from disk.
  filter->failSave = false;
  EXPECT_EQ(Clean(), S_OK);
  // One N, not two: the change made in memory by the failed run must not survive into this one.
  EXPECT_EQ(ReadTextFile(a), "one\tNabc<t>def\ntwo\tzwei\n");
  EXPECT_EQ(Kind(0), REPLACE_WRITTEN);
  EXPECT_EQ(State(0), ErrorState::ReplacementCleared);
}

// The comments are saved before the document is replaced. In the other order a failure here would
// leave a changed document without its log, and the correction still open.
TEST_F(CleanTest, AChangeLogThatCannotBeSavedLeavesTheDocumentUnwritten) {
  Correct(a, 0, 0, 0, u"N");
  host->failCommentSave = true;
  EXPECT_EQ(Clean(), E_FAIL);
  EXPECT_EQ(host->commentSaves, 1);
  EXPECT_EQ(ReadTextFile(a), "one\tabc<t>def\ntwo\tzwei\n");
  EXPECT_EQ(Kind(0), REPLACE_TARGET);
  EXPECT_NE(State(0), ErrorState::ReplacementCleared);
}

TEST_F(CleanTest, DocumentsOutsideTheProjectAreNotTouched) {
  // Only b.txt belongs to the project, so the correction of a.txt counts as failed rather than
  // skipped.
  host->projectDocuments = {Path(b)};
  Correct(a, 0, 0, 3, u"ABC");
  EXPECT_EQ(Clean(), E_FAIL);
  EXPECT_EQ(ReadTextFile(a), "one\tabc<t>def\ntwo\tzwei\n");
  EXPECT_EQ(FolderEntries(folder), (std::vector<std::string>{"a.txt", "b.txt"}));
  // The refusal comes before any text is set in the filter, and the listing above shows that no
  // backup was begun.
  EXPECT_TRUE(filter->setTargets.empty());
  EXPECT_EQ(Kind(0), REPLACE_TARGET);
  EXPECT_TRUE(host->notes.empty());
}

TEST_F(CleanTest, WithoutPlugInCollectionNothingChanges) {
  host->withCollection = false;
  Correct(a, 0, 0, 3, u"ABC");
  EXPECT_EQ(Clean(), E_FAIL);
  EXPECT_EQ(ReadTextFile(a), "one\tabc<t>def\ntwo\tzwei\n");
  EXPECT_EQ(Kind(0), REPLACE_TARGET);
  // The run gives up before it opens a document, so there is nothing to undo.
  EXPECT_EQ(filter->opens, 0);
}

TEST_F(CleanTest, AnObjectThatIsNoFilterSkipsEveryCorrection) {
  Correct(a, 0, 0, 3, u"ABC");
  // The profile is a valid object but no filter, so no correction matches it. That is a success
  // with nothing written, and the correction stays open for the call below.
  EXPECT_EQ(Clean(static_cast<IProfileW *>(made->profile)), S_OK);
  EXPECT_EQ(ReadTextFile(a), "one\tabc<t>def\ntwo\tzwei\n");
  EXPECT_EQ(Kind(0), REPLACE_TARGET);
  // The filter itself limits nothing.
  EXPECT_EQ(Clean(filter->Unknown()), S_OK);
  EXPECT_EQ(ReadTextFile(a), "one\tABC<t>def\ntwo\tzwei\n");
}

TEST_F(CleanTest, OtherKindsAndSpansBeyondTheTextAreNotWritten) {
  Correct(a, 0, 0, 3, u"ABC", 1);  // not a correction of the target: skipped, not counted
  EXPECT_EQ(Clean(), S_OK);
  EXPECT_TRUE(filter->setTargets.empty());
  // "zwei" has 4 characters, so an end of 40 cannot fit. Unlike the skipped kind above, this makes
  // the whole run fail.
  Correct(a, 1, 2, 40, u"X");  // counted and failing
  EXPECT_EQ(Clean(), E_FAIL);
  EXPECT_EQ(ReadTextFile(a), "one\tabc<t>def\ntwo\tzwei\n");
  // No text was changed, so there was no finishing and no backup, in contrast to a save that
  // fails.
  EXPECT_FALSE(std::filesystem::exists(folder / "backup.a.txt"));
}

// A missing comments module only drops the change log; the run still succeeds and backs up the
// document. A module that is there but fails to save stops the writing, as tested above.
TEST_F(CleanTest, WithoutCommentsModuleTheDocumentIsStillWritten) {
  host->withComments = false;
  Correct(a, 1, 0, 4, u"ZWEI");
  EXPECT_EQ(Clean(), S_OK);
  EXPECT_EQ(ReadTextFile(a), "one\tabc<t>def\ntwo\tZWEI\n");
  EXPECT_TRUE(host->notes.empty());
  EXPECT_TRUE(std::filesystem::exists(folder / "backup.a.txt"));
}

}  // namespace
