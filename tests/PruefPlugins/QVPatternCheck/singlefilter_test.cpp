// The display-mode filters of the single-file page over a table of rows: kept or removed,
// the regular-expression flag forced, the case flag cleared on regular-expression sides,
// and the same judgement for predefined option sets.
#include <gtest/gtest.h>

#include "rows.h"
#include "singlefilter.h"

namespace {

constexpr DWORD R = REXSIDE_REGEX, C = REXSIDE_CASE, W = REXSIDE_WORDS;

struct Case {
  const char *name;
  int mode;
  bool admin;
  DWORD source, target;  // the row's side flags
  bool kept;
  DWORD wantSource, wantTarget;  // after the adjustment
};

const Case kCases[] = {
    // Text modes: no regular-expression side; forced to text.
    {"simple text keeps text", 0, false, C | W, C, true, C | W, C},
    {"simple text drops a regex side", 0, false, R | C, C, false, 0, 0},
    {"multiple text drops two regex sides", 3, false, R, R, false, 0, 0},
    {"admin multiple text keeps and clears regex", 3, true, R | C, R | W, true, C, W},
    // Regular-expression modes: both sides; forced to expressions without case flag.
    {"simple regex keeps two regex sides", 1, false, R | C, R, true, R, R},
    {"simple regex drops a text side", 1, false, R, C, false, 0, 0},
    {"multiple regex drops text", 4, false, C, C, false, 0, 0},
    {"admin multiple regex forces regex", 4, true, C | W, W, true, R | W, R | W},
    // Both: everything kept; only regex sides lose the case flag.
    {"simple both keeps mixed", 2, false, R | C, C, true, R, C},
    {"multiple both keeps regex flags", 5, false, R | C, R | C, true, R, R},
    {"multiple both keeps text case", 5, false, C, C | W, true, C, C | W},
    {"admin both keeps mixed", 5, true, C, R | C, true, C, R},
};

TEST(SingleDisplayModeFilter, RowsKeptAndFlagsForcedPerMode) {
  for (const Case &c : kCases) {
    CExpressionData rows;
    CExpressionEdit edit;
    edit.SetSource(u"colour");
    edit.SetTarget(u"color");
    edit.SetFlag(REXDIR_SOURCE | REXMATCH_NOMATCH);
    edit.SetSourceFlags(c.source);
    edit.SetTargetFlags(c.target);
    rows.AddRow(edit);
    CFilterSingleNormal normal(c.mode);
    CFilterSingleAdmin admin(c.mode);
    bFilterSingle &filter = c.admin ? static_cast<bFilterSingle &>(admin) : static_cast<bFilterSingle &>(normal);

    EXPECT_EQ(filter.Accept(edit.Data().flag, c.source, c.target) != 0, c.kept) << c.name;
    EXPECT_EQ(rows.FilterRows(filter), c.kept ? 1u : 0u) << c.name;
    if (c.kept) {
      _EXPRESSION_DATA row{};
      ASSERT_EQ(rows.Count(), 1u);
      row = rows.Row(0);
      EXPECT_EQ(row.srcflg, c.wantSource) << c.name;
      EXPECT_EQ(row.dstflg, c.wantTarget) << c.name;
      EXPECT_EQ(row.flag, DWORD(REXDIR_SOURCE | REXMATCH_NOMATCH)) << c.name;
      EXPECT_EQ(filter.Changes(), UINT(row.srcflg != c.source) + UINT(row.dstflg != c.target)) << c.name;
    }

    // The edit row: reset when refused, then forced the same way.
    CExpressionEdit copy;
    copy.SetSource(u"colour");
    copy.SetSourceFlags(c.source);
    copy.SetTargetFlags(c.target);
    copy.ApplyFilter(filter, nullptr);
    if (c.kept) {
      EXPECT_EQ(copy.Data().srcflg, c.wantSource) << c.name;
      EXPECT_EQ(copy.Data().dstflg, c.wantTarget) << c.name;
    } else {
      EXPECT_EQ(copy.Data().src[0], 0) << c.name << ": a refused edit row is reset";
    }
  }
}

TEST(SingleDisplayModeFilter, AdministratorFilterOffersEveryOptionSet) {
  for (int mode = 0; mode <= 5; ++mode) {
    CFilterSingleAdmin admin(mode);
    for (DWORD source : {DWORD(0), R})
      for (DWORD target : {DWORD(0), R}) EXPECT_TRUE(admin.Accept(0, source, target)) << mode;
  }
}

}  // namespace
