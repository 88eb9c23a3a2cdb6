// Error identifier tables: order of dotted identifiers, ordered walk and exact look-up.
#include <gtest/gtest.h>

#include <string>
#include <win32/wstring.h>
#include "errorid/erroridtable.h"

namespace {
// The first row is the head and is neither counted nor searched: eight rows give a Count of 7, and
// looking up "1.6" finds 106, not 100.
const ERRORID_ROW kRows[] = {
    {u"1.6", 100},       {u"2.2.2.1", 201}, {u"1.6.1.8", 108}, {u"1.6.1.10", 110},
    {u"1.6.1.9", 109},   {u"1.6", 106},     {u"1.6.1.8.1", 181}, {u"\u00e41", 900},
};

TEST(ErrorIdTable, GetNthWalksTheIdentifiersInOrder) {
  ErrorIdTable table(kRows);
  ASSERT_EQ(table.Count(), 7u);
  const char16_t *expected[] = {u"1.6", u"1.6.1.10", u"1.6.1.8", u"1.6.1.8.1", u"1.6.1.9", u"2.2.2.1", u"\u00e41"};
  for (UINT n = 0; n < 7; ++n) EXPECT_EQ(std::u16string(table.GetNth(n)), expected[n]) << n;
  EXPECT_EQ(std::u16string(table.GetNth(7)), u"");
  EXPECT_EQ(table.Head(), &kRows[0]);
}

TEST(ErrorIdTable, GetNthCountsOnlyAcceptedRows) {
  ErrorIdTable table(kRows);
  auto aboveOneFifty = [](const ERRORID_ROW *row, void *) { return row->number > 150 ? 1 : 0; };
  // The rows numbered 181, 201 and 900 pass the filter, and n counts only these, in identifier
  // order: 0 is 1.6.1.8.1 and 2 is the last.
  EXPECT_EQ(std::u16string(table.GetNth(0, aboveOneFifty)), u"1.6.1.8.1");
  EXPECT_EQ(std::u16string(table.GetNth(2, aboveOneFifty)), u"\u00e41");
  auto none = [](const ERRORID_ROW *, void *) { return 0; };
  const WCHAR *nothing = table.GetNth(0, none);
  ASSERT_NE(nothing, nullptr);
  EXPECT_EQ(nothing[0], 0);
  int seen = 0;
  // Asking far past the end makes the walk visit all seven rows; the comma expression counts each
  // one and then accepts it.
  table.GetNth(100, [](const ERRORID_ROW *, void *count) { return ++*static_cast<int *>(count), 1; }, &seen);
  EXPECT_EQ(seen, 7);
}

TEST(ErrorIdTable, LookupFindsExactIdentifiersOnly) {
  ErrorIdTable table(kRows);
  const struct {
    const char16_t *id;
    UINT number;
  } cases[] = {
      {u"1.6.1.8", 108}, {u"1.6.1.10", 110}, {u"1.6.1.9", 109}, {u"2.2.2.1", 201}, {u"1.6.1.8.1", 181},
      {u"\u00e41", 900}, {u"1.6", 106},      // the head row is not searched
      {u"1.6.1", 0},     {u"1.6.1.80", 0},    {u"9", 0},          {u"", 0},       {u"0", 0},
      {u"1.6.1.8 ", 0},  {u"\uffff", 0},
  };
  for (const auto &c : cases) EXPECT_EQ(table.Lookup(c.id), c.number) << qv::ToUtf8(c.id);
  EXPECT_EQ(table.Lookup(nullptr), 0u);
}

TEST(ErrorIdTable, EmptyTables) {
  const ERRORID_ROW headOnly[] = {{u"", 0}};
  ErrorIdTable table(headOnly);
  EXPECT_EQ(table.Count(), 0u);
  EXPECT_EQ(table.Lookup(u"1.6"), 0u);
  EXPECT_EQ(std::u16string(table.GetNth(0)), u"");
  // A null row pointer makes an empty table, even with a length of 5.
  ErrorIdTable none(nullptr, 5);
  EXPECT_EQ(none.Count(), 0u);
  EXPECT_EQ(none.Lookup(u"1"), 0u);
}
}  // namespace
