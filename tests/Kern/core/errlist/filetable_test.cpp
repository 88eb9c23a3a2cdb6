// The error list's table of documents: look-ups, counts, columns, compaction, growth.
#include <gtest/gtest.h>

#include <string>
#include "filetable.h"

namespace {
// Checks the error list's document table through its public calls: the index that AddPath or
// PlaceAt settles is used to read paths, counts and column values, and FindPath has to agree with
// it after every change. Each test starts with a table of its own, so indices begin at 0. Text
// turns a null pointer into "(null)", so a result that should be an empty string cannot pass as
// null.
std::u16string Text(const WCHAR *text) { return text ? std::u16string(text) : u"(null)"; }

TEST(ErrorFileTable, AnEmptyTableFindsNothing) {
  CErrorFileTable table;
  EXPECT_EQ(table.FindPath(u"/a.ttx"), CErrorFileTable::kNone);
  EXPECT_EQ(Text(table.GetPath(0)), u"");
  EXPECT_EQ(Text(table.GetValue(0, u"slcid")), u"");
  EXPECT_EQ(table.SetValue(0, u"slcid", u"1031"), CErrorFileTable::kNone);
}

TEST(ErrorFileTable, TheSamePathTwiceIsOneDocumentWithTwoReferences) {
  CErrorFileTable table;
  // Added against the alphabet: indices follow the order of arrival, while look-ups by path must
  // work all the same.
  DWORD b = table.AddPath(u"/b.ttx");
  DWORD a = table.AddPath(u"/a.ttx");
  EXPECT_EQ(table.AddPath(u"/b.ttx"), b);
  EXPECT_EQ(table.Count(), 2u);
  EXPECT_EQ(table.RefCount(b), 2u);
  EXPECT_EQ(table.RefCount(a), 1u);
  EXPECT_EQ(table.FindPath(u"/a.ttx"), a);
  EXPECT_EQ(table.FindPath(u"/b.ttx"), b);
  // Letter case makes another document.
  DWORD upper = table.AddPath(u"/A.ttx");
  EXPECT_NE(upper, a);
  EXPECT_EQ(table.Count(), 3u);
  EXPECT_TRUE(table.IsModified());
}

TEST(ErrorFileTable, ANewColumnGivesEveryOtherDocumentTheEmptyValue) {
  CErrorFileTable table;
  for (const WCHAR *path : {u"/c", u"/a", u"/b"}) table.AddPath(path);
  EXPECT_EQ(table.SetValue(1, u"tlcid", u"1033"), 1u);
  EXPECT_EQ(table.SetValue(2, u"slcid", u"1031"), 2u);  // sorts in before "tlcid"
  EXPECT_EQ(table.ColumnCount(), 2u);
  // The first column's value has to survive the second column being put in front of it.
  EXPECT_EQ(Text(table.GetValue(1, u"tlcid")), u"1033");
  EXPECT_EQ(Text(table.GetValue(2, u"slcid")), u"1031");
  for (DWORD i : {0u, 2u}) EXPECT_EQ(Text(table.GetValue(i, u"tlcid")), u"") << i;
  for (DWORD i : {0u, 1u}) EXPECT_EQ(Text(table.GetValue(i, u"slcid")), u"") << i;
  EXPECT_EQ(Text(table.GetValue(1, u"other")), u"");
}

TEST(ErrorFileTable, CompactAfterResetCountsKeepsOnlyDocumentsRegisteredAgain) {
  CErrorFileTable table;
  for (const WCHAR *path : {u"/z", u"/y", u"/x"}) table.AddPath(path);
  table.SetValue(2, u"slcid", u"7");
  // Resetting leaves paths and values in place and only sets the counts to zero. Adding "/x" again
  // lifts its count to 1, so Compact drops "/z" and "/y" and moves "/x" from index 2 to 0 together
  // with its value.
  table.ResetCounts();
  table.AddPath(u"/x");
  table.Compact();
  ASSERT_EQ(table.Count(), 1u);
  EXPECT_EQ(Text(table.GetPath(0)), u"/x");
  EXPECT_EQ(Text(table.GetValue(0, u"slcid")), u"7");
  EXPECT_EQ(table.FindPath(u"/x"), 0u);
  EXPECT_EQ(table.FindPath(u"/z"), CErrorFileTable::kNone);

  // This time nothing is registered again, so the table ends up empty.
  table.ResetCounts();
  table.Compact();
  EXPECT_EQ(table.Count(), 0u);
  EXPECT_EQ(table.FindPath(u"/x"), CErrorFileTable::kNone);
}

TEST(ErrorFileTable, The257thDocumentGrowsEveryArrayTo512Slots) {
  CErrorFileTable table;
  WCHAR path[16];
  for (int i = 0; i < 257; ++i) {
    std::u16string name = u"/doc";
    // Digits go in at position 4, each in front of the one before: 256 grows as 6, 56, 256. For 0
    // the loop does not run and the name stays "/doc".
    for (int v = i; v; v /= 10) name.insert(4, 1, static_cast<WCHAR>(u'0' + v % 10));
    std::copy(name.begin(), name.end(), path);
    path[name.size()] = 0;
    // The buffer is overwritten on each turn, so finding "/doc" at the end also shows that the
    // table keeps its own copy of a path.
    table.AddPath(path);
    if (i == 0 || i == 255) {
      EXPECT_EQ(table.Capacity(), 256u);
    }
  }
  EXPECT_EQ(table.Capacity(), 512u);
  EXPECT_EQ(table.Count(), 257u);
  EXPECT_EQ(table.FindPath(u"/doc256"), 256u);
  EXPECT_EQ(table.FindPath(u"/doc"), 0u);
}

TEST(ErrorFileTable, PlaceAtMovesLaterDocumentsUpAndRenameKeepsLookUpsRight) {
  CErrorFileTable table;
  table.PlaceAt(u"/b", 0);
  table.PlaceAt(u"/d", 2);  // a gap: slot 1 stays empty
  // Everything moves up by one: "/b" goes from 0 to 1, the empty slot from 1 to 2 and "/d" from 2
  // to 3, which makes four slots.
  table.PlaceAt(u"/a", 0);
  ASSERT_EQ(table.Count(), 4u);
  EXPECT_EQ(Text(table.GetPath(0)), u"/a");
  EXPECT_EQ(Text(table.GetPath(1)), u"/b");
  EXPECT_EQ(Text(table.GetPath(3)), u"/d");
  // The new name sorts after "/d" where the old one sorted before it, yet the document keeps index
  // 1.
  table.RenamePath(1, u"/zz");
  EXPECT_EQ(table.FindPath(u"/zz"), 1u);
  EXPECT_EQ(table.FindPath(u"/b"), CErrorFileTable::kNone);
  EXPECT_EQ(table.FindPath(u"/d"), 3u);
  table.ClearFiles();
  EXPECT_EQ(table.Count(), 0u);
  EXPECT_FALSE(table.IsModified());
  EXPECT_EQ(table.AddPath(u"/new"), 0u);
}
}  // namespace
