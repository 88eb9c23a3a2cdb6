// The shared result table: writer and checked reader.
#include "sharedtable.h"

#include <cstring>

namespace jet {
namespace {

// Lowest byte first whatever the machine's order, and with no need for alignment: 0x00010203 is
// stored as 03 02 01 00.
void PutU32(uint8_t *at, uint32_t value) {
  at[0] = uint8_t(value);
  at[1] = uint8_t(value >> 8);
  at[2] = uint8_t(value >> 16);
  at[3] = uint8_t(value >> 24);
}

uint32_t GetU32(const uint8_t *at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

char16_t GetUnit(const uint8_t *at) { return char16_t(at[0] | at[1] << 8); }

}  // namespace

// The zero at position 0 is the empty text, so an entry of 0 reads as empty.
CSharedTable::CSharedTable() { pool_.push_back(0); }

// Appending "ID", "Name" and then a row with only "7" gives the entries 1, 4, 9, 0 and a pool of
// 11 units.
void CSharedTable::AppendRow(const std::vector<std::u16string> &texts) {
  if (rows_ == 0) columns_ = uint32_t(texts.size());
  size_t used = texts.size() < columns_ ? texts.size() : columns_;
  size_t first = entries_.size();
  // New entries start at 0, so cells without a text need no further step; texts beyond the column
  // count are ignored.
  entries_.resize(first + columns_, 0);
  for (size_t c = 0; c < used; ++c) {
    entries_[first + c] = uint32_t(pool_.size());
    pool_.insert(pool_.end(), texts[c].begin(), texts[c].end());
    pool_.push_back(0);
  }
  ++rows_;
}

// For the two rows above, the pool takes 22 bytes, the row table starts at 32 + 22 = 54 and the
// block is 54 + 4 * 4 = 70 bytes long.
std::vector<uint8_t> CSharedTable::Bytes(const uint8_t blockId[16]) const {
  size_t poolBytes = pool_.size() * 2;
  size_t rowTable = kTableHeaderBytes + poolBytes;
  std::vector<uint8_t> out(rowTable + entries_.size() * 4);
  std::memcpy(out.data(), blockId, 16);
  PutU32(&out[kTableColumnsAt], columns_);
  PutU32(&out[kTableRowsAt], rows_);
  PutU32(&out[kTablePoolAt], uint32_t(kTableHeaderBytes));
  PutU32(&out[kTableRowTableAt], uint32_t(rowTable));
  uint8_t *at = &out[kTableHeaderBytes];
  for (char16_t unit : pool_) {
    *at++ = uint8_t(unit);
    *at++ = uint8_t(unit >> 8);
  }
  for (uint32_t entry : entries_) {
    PutU32(at, entry);
    at += 4;
  }
  return out;
}

// Reads only the 32 header bytes and believes their counts; whether the block really holds a table
// is decided by Open.
uint64_t CSharedTableReader::ClaimedSize(const void *header32) {
  auto *h = static_cast<const uint8_t *>(header32);
  uint64_t columns = GetU32(h + kTableColumnsAt), rows = GetU32(h + kTableRowsAt);
  uint64_t rowTable = GetU32(h + kTableRowTableAt);
  if (GetU32(h + kTablePoolAt) != kTableHeaderBytes || rowTable < kTableHeaderBytes + 2) return 0;
  return rowTable + columns * rows * 4;
}

// Keeps a pointer into `data` and copies nothing, so the block must stay mapped and unchanged
// while the reader or a view from it is used.
bool CSharedTableReader::Open(const void *data, size_t size, std::string *error) {
  *this = CSharedTableReader();
  auto fail = [&](const char *why) {
    if (error) *error = why;
    return false;
  };
  // The smallest block is 34 bytes: the header and the single zero of the empty text.
  if (!data || size < kTableHeaderBytes + 2) return fail("shorter than a table's header and empty text");
  auto *bytes = static_cast<const uint8_t *>(data);
  uint32_t columns = GetU32(bytes + kTableColumnsAt), rows = GetU32(bytes + kTableRowsAt);
  uint32_t pool = GetU32(bytes + kTablePoolAt), rowTable = GetU32(bytes + kTableRowTableAt);
  if (pool != kTableHeaderBytes) return fail("the string pool does not start at byte 32");
  if (rowTable < kTableHeaderBytes + 2 || rowTable > size || (rowTable - kTableHeaderBytes) % 2)
    return fail("the row table offset lies outside the block or inside a text");
  uint64_t cells = uint64_t(columns) * rows;
  if (cells * 4 != size - rowTable) return fail("the row table's size does not match rows × columns");
  if (GetUnit(bytes + kTableHeaderBytes) != 0) return fail("the pool does not start with the empty text");
  // This zero stops the scan of the last text, so no text runs on into the row table.
  if (GetUnit(bytes + rowTable - 2) != 0) return fail("the last text of the pool has no closing zero");
  // A row table at 54 gives (54 - 32) / 2 = 11 units, so entries 0 to 10 are accepted.
  size_t units = (rowTable - kTableHeaderBytes) / 2;
  for (uint64_t i = 0; i < cells; ++i)
    if (GetU32(bytes + rowTable + i * 4) >= units) return fail("a cell points outside the string pool");
  // The fields are set only after every check has passed; a refused block leaves the reader empty.
  data_ = bytes;
  poolUnits_ = units;
  rowTable_ = rowTable;
  columns_ = columns;
  rows_ = rows;
  return true;
}

// `cellIndex` counts from the header row and is not checked here; the two callers do that. The
// view ends at the first zero unit, so a text holding a zero inside reads back shortened.
std::u16string_view CSharedTableReader::TextAt(uint64_t cellIndex) const {
  uint32_t entry = GetU32(data_ + rowTable_ + cellIndex * 4);
  // Texts are UTF-16LE: on this (little-endian) platform the pool is read in place; the row
  // table may start on a 2-byte boundary, so entries are read bytewise above.
  auto *text = reinterpret_cast<const char16_t *>(data_ + kTableHeaderBytes) + entry;
  size_t length = 0;
  while (entry + length < poolUnits_ && text[length]) ++length;
  return {text, length};
}

std::u16string_view CSharedTableReader::ColumnName(uint32_t column) const {
  if (!data_ || column >= columns_ || rows_ < 1) return {};
  return TextAt(column);
}

std::u16string_view CSharedTableReader::Cell(uint32_t row, uint32_t column) const {
  // The sum is made in 64 bits, so the largest row number does not wrap round to the header row.
  if (!data_ || column >= columns_ || uint64_t(row) + 1 >= rows_) return {};
  // One row is added to pass over the names: with 2 columns, row 0, column 1 is entry (0 + 1) * 2
  // + 1 = 3.
  return TextAt((uint64_t(row) + 1) * columns_ + column);
}

}  // namespace jet
