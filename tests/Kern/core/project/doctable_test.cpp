// The documents table's data: columns by user mode, row texts, cell flags, partners as
// children, and the active check box between a source and its partners.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <interfaces/treelist.h>
#include "project/doctable.h"
#include "support/test_env.h"
#include "support/test_names.h"

namespace {
// Checks the documents table in two layers: a ProjectDocuments list holds path, link and flags,
// and a DocumentTable built over it answers column, row and cell queries. Column and parent
// queries need only the list, while the row text and cell flag tests first choose a layout with
// SetupColumns and then call AddRow. ToggleActive and OpenableDocumentFolder are free functions
// tested without a table. Link holds the index of the source row, with -1 for none, and bit 0 of
// flags is the active state.
ProjectDocuments::Document Doc(const char16_t *path, LONG link, DWORD flags) {
  ProjectDocuments::Document d;
  d.path = path;
  d.link = link;
  d.flags = flags;
  return d;
}

std::u16string Title(DocumentTable &table, unsigned column) {
  const WCHAR *text = nullptr;
  return table.GetColumnTitle(column, &text) == S_OK ? text : u"<none>";
}

TEST(DocumentTable, ColumnsFollowTheUserMode) {
  ProjectDocuments docs;
  DocumentTable table(docs);
  ASSERT_EQ(table.ColumnCount(), 5);
  std::vector<std::u16string> titles;
  // Index 5 is deliberately one past the last of the five columns a new table has before
  // SetupColumns is called.
  for (unsigned c = 0; c < 6; ++c) titles.push_back(Title(table, c));
  EXPECT_EQ(titles, (std::vector<std::u16string>{u"\u2116", u"Files", u"Source language", u"Target language",
                                                  u"Format", u"<none>"}));
  table.SetupColumns(1);
  ASSERT_EQ(table.ColumnCount(), 8);
  EXPECT_EQ(Title(table, 1), u"<none>") << "the icon column has no title";
  EXPECT_EQ(Title(table, 6), u"File size");
  EXPECT_EQ(Title(table, 7), u"Directory");
  EXPECT_EQ(table.FindColumn(DocumentTable::kFolder), 7);
  table.SetupColumns(0);
  EXPECT_EQ(table.FindColumn(DocumentTable::kFolder), -1);
}

TEST(DocumentTable, RowTextsTakeEitherSeparatorAndShowMissingFilesInRed) {
  auto folder = qvtest::HomeFolder("doctable");
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // file has its full 3000 bytes before the table reads its size.
  std::ofstream(folder / "there.txt") << std::string(3000, 'x');
  std::string there = (folder / "there.txt").string();
  ProjectDocuments docs;
  // Widening char by char is right only while the path is plain ASCII.
  docs.AddDocument(std::u16string(there.begin(), there.end()).c_str(), -1, -1);
  docs.AddDocument(u"C:\\gone\\missing.ttx", -1, -1);
  DocumentTable table(docs);
  table.SetupColumns(2);
  table.AddRow(0, docs.At(0).path, u"Text", DocumentTable::kDocumentIcon, u"English", u"German");
  table.AddRow(1, docs.At(1).path, u"", DocumentTable::kDocumentIcon, u"", u"");
  const WCHAR *text = nullptr;
  ASSERT_EQ(table.GetText(2, 0, &text), S_OK);
  EXPECT_EQ(std::u16string(text), u"there.txt");
  ASSERT_EQ(table.GetText(6, 0, &text), S_OK);
  // 3000 / 1024 is about 2.93, so the size is not cut down to 2 KB.
  EXPECT_EQ(std::u16string(text), u"3 KB");
  ASSERT_EQ(table.GetText(2, 1, &text), S_OK);
  EXPECT_EQ(std::u16string(text), u"missing.ttx");
  ASSERT_EQ(table.GetText(7, 1, &text), S_OK);
  EXPECT_EQ(std::u16string(text), u"C:\\gone");
  ASSERT_EQ(table.GetText(6, 1, &text), S_OK);
  EXPECT_EQ(std::u16string(text), u"File not found");
  ASSERT_EQ(table.GetText(0, 1, &text), S_OK);
  // Row numbers are shown from 1 while the index counts from 0, so row 1 reads "2".
  EXPECT_EQ(std::u16string(text), u"2");
  EXPECT_EQ(table.GetText(1, 0, &text), E_INVALIDARG) << "the icon is drawn, not written";
  EXPECT_EQ(table.GetText(2, 2, &text), E_INVALIDARG);
  COLORREF color = 0;
  // S_FALSE means the cell has no colour of its own, as for the file that exists.
  EXPECT_EQ(table.GetTextColor(2, 0, &color), S_FALSE);
  EXPECT_EQ(table.GetTextColor(2, 1, &color), S_OK);
  // COLORREF is laid out as 0x00BBGGRR, so this is red 192 with no green or blue.
  EXPECT_EQ(color, 0x0000C0u);
}

struct FlagCase {
  std::string name;
  // A column kind, not a position; the test maps it through FindColumn because GetItemInfo takes
  // an index that depends on the layout.
  int kind;
  DWORD flags;
  int icon;
  int expected;
};

class CellFlags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(CellFlags, FollowTheEntrysState) {
  const FlagCase &c = GetParam();
  ProjectDocuments docs;
  docs.Insert(0, Doc(u"/a", -1, c.flags));
  DocumentTable table(docs);
  table.SetupColumns(1);
  table.AddRow(0, u"/a", u"", c.icon, u"", u"");
  int flags = -1;
  ASSERT_EQ(table.GetItemInfo(static_cast<unsigned>(table.FindColumn(c.kind)), 0, &flags), S_OK);
  // The row was added for a path that does not exist: the missing icon whatever was given.
  EXPECT_EQ(flags, c.expected);
}

// The two kFiles cases differ in one bit: entry flags 1 give 0x800, entry flags 2 give 0x80. The
// names become part of the test names, so gtest needs them unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CellFlags,
    ::testing::Values(FlagCase{"FilesActive", DocumentTable::kFiles, 1, 1, 0x20000000 | 0x20 | 0x400 | 0x800 | 0x200},
                      FlagCase{"FilesInactiveReference", DocumentTable::kFiles, 2, 1, 0x20000000 | 0x20 | 0x400 | 0x80 | 0x200},
                      FlagCase{"IconColumn", DocumentTable::kIcon, 1, 1, 0x10000000 | 0x200},
                      FlagCase{"SourceColumn", DocumentTable::kSource, 1, 1, 0x200}),
    [](const ::testing::TestParamInfo<FlagCase> &info) { return info.param.name; });

TEST(DocumentTable, TheColumnItselfAndPartnersAsChildren) {
  ProjectDocuments docs;
  docs.Insert(0, Doc(u"/s", -1, 1));
  docs.Insert(1, Doc(u"/p", 0, 1));
  // Sits at index 2 and links to 2, so it points at itself.
  docs.Insert(2, Doc(u"/self", 2, 1));
  DocumentTable table(docs);
  int flags = 0;
  // Passing kTreeListColumnItem in place of a row asks for the flags of the column as a whole; no
  // row has been added here.
  ASSERT_EQ(table.GetItemInfo(1, kTreeListColumnItem, &flags), S_OK);
  EXPECT_EQ(flags, 0x20000020);
  // Starts at a value that is no valid row, so the 0 checked below must have been written by
  // GetParent.
  unsigned parent = 99;
  EXPECT_EQ(table.GetParent(1, &parent), S_OK);
  EXPECT_EQ(parent, 0u);
  EXPECT_EQ(table.GetParent(0, &parent), S_FALSE);
  EXPECT_EQ(table.GetParent(2, &parent), S_FALSE) << "a link to itself is no partner";
  EXPECT_EQ(table.GetItemInfo(1, 0, nullptr), E_POINTER);
}

// The check box: rows are "s" (source), "p", "q" (its partners), "x" (single).
struct ToggleCase {
  std::string name;
  std::vector<DWORD> before;  // flags of s, p, q, x
  UINT clicked;
  std::vector<DWORD> after;
};

class ActiveBox : public ::testing::TestWithParam<ToggleCase> {};

// Rows are inserted in order, so link 0 in "p" and "q" names "s". The single row "x" shows whether
// a click spills over to unrelated documents.
TEST_P(ActiveBox, CarriesBetweenSourceAndPartners) {
  const ToggleCase &c = GetParam();
  ProjectDocuments docs;
  docs.Insert(0, Doc(u"/s", -1, c.before[0]));
  docs.Insert(1, Doc(u"/p", 0, c.before[1]));
  docs.Insert(2, Doc(u"/q", 0, c.before[2]));
  docs.Insert(3, Doc(u"/x", -1, c.before[3]));
  std::vector<UINT> changed = ToggleActive(docs, c.clicked);
  std::vector<DWORD> after;
  for (UINT i = 0; i < 4; ++i) after.push_back(docs.At(i).flags);
  EXPECT_EQ(after, c.after);
  for (UINT i = 0; i < 4; ++i) {
    bool reported = std::find(changed.begin(), changed.end(), i) != changed.end();
    // The returned list must name exactly the rows whose bit 0 changed. Checking "p" with
    // everything in its group clear reports rows 0 and 1, but not "q", which stays 0.
    EXPECT_EQ(reported, (c.before[i] & 1) != (c.after[i] & 1)) << "row " << i;
  }
}

// In the reference case the source goes from 3 to 2: bit 0 clears and bit 1 stays. The partners go
// from 1 to 0, so they take over only the active bit.
INSTANTIATE_TEST_SUITE_P(
    Clicks, ActiveBox,
    ::testing::Values(ToggleCase{"UncheckingTheSourceUnchecksItsPartners", {1, 1, 1, 1}, 0, {0, 0, 0, 1}},
                      ToggleCase{"CheckingOnePartnerChecksTheSource", {0, 0, 0, 1}, 1, {1, 1, 0, 1}},
                      ToggleCase{"UncheckingTheLastPartnerUnchecksTheSource", {1, 1, 0, 1}, 1, {0, 0, 0, 1}},
                      ToggleCase{"UncheckingOneOfTwoPartnersKeepsTheSource", {1, 1, 1, 1}, 2, {1, 1, 0, 1}},
                      ToggleCase{"AReferenceSourcePassesItsClearedState", {3, 1, 1, 1}, 0, {2, 0, 0, 1}},
                      ToggleCase{"ASingleDocumentFlipsAlone", {1, 1, 1, 1}, 3, {1, 1, 1, 0}}),
    [](const ::testing::TestParamInfo<ToggleCase> &info) { return info.param.name; });

TEST(DocumentTable, OnlyAnExistingFolderIsOpened) {
  auto base = qvtest::HomeFolder("openfolder");
  std::filesystem::create_directories(base / "docs");
  std::ofstream(base / "program") << "#!/bin/sh";
  auto u16 = [](const std::filesystem::path &p) {
    std::string s = p.string();
    return std::u16string(s.begin(), s.end());
  };
  std::u16string folder;
  // Only the folder has to exist; a.txt itself was never created.
  EXPECT_TRUE(OpenableDocumentFolder(u16(base / "docs" / "a.txt"), folder));
  EXPECT_EQ(folder, u16(base / "docs"));
  // Here the parent part of the path exists but is a regular file, so existence alone is not
  // enough.
  EXPECT_FALSE(OpenableDocumentFolder(u16(base / "program" / "a.txt"), folder)) << "a file is never handed on";
  EXPECT_FALSE(OpenableDocumentFolder(u16(base / "nowhere" / "a.txt"), folder));
  // A bare name has no folder part to open.
  EXPECT_FALSE(OpenableDocumentFolder(u"a.txt", folder));
}

TEST(DocumentTable, CandidateCommandsStopAt78) {
  // Both ends of the command range are usable, hence the + 1.
  EXPECT_EQ(DocumentTable::kLastCandidateCommand - DocumentTable::kFirstCandidateCommand + 1, 78u);
}
}  // namespace
