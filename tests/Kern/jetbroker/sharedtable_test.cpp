// The shared result table: the bytes the broker writes and the checked reader over them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sharedtable.h"

namespace {

using jet::CSharedTable;
using jet::CSharedTableReader;

// The sixteen bytes that open each block. They are all different and none is zero, so a missing or
// shifted copy shows up in the memcmp below.
const uint8_t kBlock[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Puts the number together byte by byte, lowest first, so `at` may have any alignment. Each byte
// is widened before its shift because a promoted int could overflow at 24. Nothing checks the
// range: at + 3 must lie inside the block.
uint32_t U32(const std::vector<uint8_t> &b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Overwrites four bytes in place, lowest first, and never grows the block: 36 is stored as 36, 0,
// 0, 0.
void SetU32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

TEST(SharedTable, WithoutColumnInformationIsA34ByteBlockWithNoColumnsAndNoRows) {
  CSharedTable table;
  std::vector<uint8_t> bytes = table.Bytes(kBlock);
  // Must stop the test on a mismatch, since U32 reads without a bounds check. The 34 bytes are a
  // 32-byte header and the single zero unit of the empty text; the row table then starts at 34,
  // the very end.
  ASSERT_EQ(bytes.size(), 34u);
  EXPECT_EQ(0, std::memcmp(bytes.data(), kBlock, 16));
  EXPECT_EQ(U32(bytes, 16), 0u);
  EXPECT_EQ(U32(bytes, 20), 0u);
  EXPECT_EQ(U32(bytes, 24), 32u);
  EXPECT_EQ(U32(bytes, 28), 34u);
  CSharedTableReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open(bytes.data(), bytes.size(), &error)) << error;
  EXPECT_EQ(reader.Columns(), 0u);
  EXPECT_EQ(reader.RecordCount(), 0u);
  EXPECT_TRUE(reader.ColumnName(0).empty());
  EXPECT_TRUE(reader.Cell(0, 0).empty());
}

TEST(SharedTable, StatementWithoutRowsGivesTheHeaderRowOnly) {
  CSharedTable table;
  table.AppendRow({u"name", u"locale"});
  std::vector<uint8_t> bytes = table.Bytes(kBlock);
  CSharedTableReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open(bytes.data(), bytes.size(), &error)) << error;
  EXPECT_EQ(reader.Columns(), 2u);
  // The header row counts in Rows() but not in RecordCount(), which is how an empty result differs
  // from a block without columns.
  EXPECT_EQ(reader.Rows(), 1u);
  EXPECT_EQ(reader.RecordCount(), 0u);
  EXPECT_EQ(reader.ColumnName(0), u"name");
  EXPECT_EQ(reader.ColumnName(1), u"locale");
  EXPECT_TRUE(reader.Cell(0, 0).empty());
}

TEST(SharedTable, PoolAndRowTableFollowTheLayoutExactly) {
  CSharedTable table;
  table.AppendRow({u"ab", u""});
  table.AppendRow({u"c", u"de"});
  std::vector<uint8_t> bytes = table.Bytes(kBlock);
  // Pool: "" at 0, "ab" at 1, "" at 4, "c" at 5, "de" at 7; 10 units in all.
  ASSERT_EQ(U32(bytes, 28), 32u + 20u);
  ASSERT_EQ(bytes.size(), 52u + 4u * 4u);
  // Entries count UTF-16 units from the start of the pool, not bytes, and run row by row. The
  // empty cell given explicitly has its own place, 4, and does not share the one at 0.
  const uint32_t expected[] = {1, 4, 5, 7};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(U32(bytes, 52 + 4 * i), expected[i]) << i;
  EXPECT_EQ(bytes[32 + 2 * 1], 'a');
  EXPECT_EQ(bytes[32 + 2 * 7 + 2], 'e');
}

TEST(SharedTable, RowTableAtAnOffsetThatIsTwoModuloFourIsRead) {
  CSharedTable table;
  table.AppendRow({u"abc"});  // pool: 1 + 4 units: the row table starts at 42
  table.AppendRow({u"x"});
  std::vector<uint8_t> bytes = table.Bytes(kBlock);
  // Checks the premise first: 32 + 10 = 42 is no multiple of 4, so the entries cannot be read as
  // aligned 32-bit numbers.
  ASSERT_EQ(U32(bytes, 28) % 4, 2u);
  CSharedTableReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open(bytes.data(), bytes.size(), &error)) << error;
  EXPECT_EQ(reader.ColumnName(0), u"abc");
  EXPECT_EQ(reader.Cell(0, 0), u"x");
}

TEST(SharedTable, TextsOutsideTheEightBitRangeSurvive) {
  CSharedTable table;
  table.AppendRow({u"Название", u"Όνομα"});
  table.AppendRow({u"Мир", u"ϰαὶ τότ' ἐγὼ Κύϰλωπα \U0001F600"});
  std::vector<uint8_t> bytes = table.Bytes(kBlock);
  CSharedTableReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open(bytes.data(), bytes.size(), &error)) << error;
  EXPECT_EQ(reader.ColumnName(0), u"Название");
  EXPECT_EQ(reader.ColumnName(1), u"Όνομα");
  EXPECT_EQ(reader.Cell(0, 0), u"Мир");
  EXPECT_EQ(reader.Cell(0, 1), u"ϰαὶ τότ' ἐγὼ Κύϰλωπα \U0001F600");
}

TEST(SharedTable, ShortRowsPointAtTheEmptyTextAndLongRowsAreCut) {
  CSharedTable table;
  table.AppendRow({u"a", u"b"});
  table.AppendRow({u"1"});
  table.AppendRow({u"2", u"3", u"4"});
  std::vector<uint8_t> bytes = table.Bytes(kBlock);
  CSharedTableReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open(bytes.data(), bytes.size(), &error)) << error;
  EXPECT_EQ(reader.Columns(), 2u);
  EXPECT_EQ(reader.RecordCount(), 2u);
  EXPECT_EQ(reader.Cell(0, 0), u"1");
  EXPECT_EQ(reader.Cell(0, 1), u"");
  // Entry 3 is row 1, column 1 of a two-column table (1 * 2 + 1). The cell that was not supplied
  // points at 0, the empty text at the start of the pool.
  EXPECT_EQ(U32(bytes, U32(bytes, 28) + 4 * 3), 0u);
  EXPECT_EQ(reader.Cell(1, 1), u"3");
  EXPECT_TRUE(reader.Cell(2, 0).empty());   // past the rows
  EXPECT_TRUE(reader.Cell(0, 2).empty());   // past the columns
  EXPECT_TRUE(reader.ColumnName(5).empty());
}

TEST(SharedTable, ClaimedSizeIsTheWholeBlock) {
  CSharedTable table;
  table.AppendRow({u"a", u"b"});
  table.AppendRow({u"c", u"d"});
  std::vector<uint8_t> bytes = table.Bytes(kBlock);
  // Only a pointer goes in, so the size has to come from the header. Here the pool has 9 units,
  // the row table starts at 50, and four entries end it at 66.
  EXPECT_EQ(CSharedTableReader::ClaimedSize(bytes.data()), bytes.size());
}

struct Damage {
  const char *name;
  void (*apply)(std::vector<uint8_t> &);
};

TEST(SharedTable, ReaderRefusesBlocksThatDoNotReadWhole) {
  // The intact block has 27 pool units, its row table at 86 and 102 bytes in all. Three rows would
  // need 24 bytes of entries where 16 exist. The huge column count is chosen for overflow:
  // 0x40000001 * 2 rows * 4 bytes wraps to 8 in 32 bits, which would seem to fit.
  const Damage cases[] = {
      {"cut short", [](std::vector<uint8_t> &b) { b.resize(b.size() - 2); }},
      {"shorter than a header", [](std::vector<uint8_t> &b) { b.resize(20); }},
      {"pool elsewhere", [](std::vector<uint8_t> &b) { SetU32(b, 24, 36); }},
      {"row table past the end", [](std::vector<uint8_t> &b) { SetU32(b, 28, uint32_t(b.size() + 4)); }},
      {"row table inside a text", [](std::vector<uint8_t> &b) { SetU32(b, 28, 35); }},
      {"more rows than entries", [](std::vector<uint8_t> &b) { SetU32(b, 20, 3); }},
      {"huge column count", [](std::vector<uint8_t> &b) { SetU32(b, 16, 0x40000001u); }},
      {"entry outside the pool", [](std::vector<uint8_t> &b) { SetU32(b, U32(b, 28), 1000); }},
      {"last text unterminated", [](std::vector<uint8_t> &b) { b[U32(b, 28) - 2] = 'z'; }},
  };
  for (const Damage &d : cases) {
    CSharedTable table;
    table.AppendRow({u"name", u"locale"});
    table.AppendRow({u"English", u"en-US"});
    // Built anew for each case, so one damage cannot hide behind another.
    std::vector<uint8_t> bytes = table.Bytes(kBlock);
    d.apply(bytes);
    CSharedTableReader reader;
    std::string error;
    EXPECT_FALSE(reader.Open(bytes.data(), bytes.size(), &error)) << d.name;
    EXPECT_FALSE(error.empty()) << d.name;
    // A refused block must leave the reader empty, so a caller who goes on regardless finds no
    // columns and empty cells.
    EXPECT_EQ(reader.Columns(), 0u) << d.name;
    EXPECT_TRUE(reader.Cell(0, 0).empty()) << d.name;
  }
}

}  // namespace
