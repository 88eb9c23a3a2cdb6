// CSharedTable: the broker's result table as one block of bytes, built once by the broker and
// read in place by its clients (header, string pool of zero-ended UTF-16 texts, row-offset table).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace jet {

// Header fields, byte offsets from the start of the section (all unsigned 32-bit little-endian).
constexpr size_t kTableColumnsAt = 16;
constexpr size_t kTableRowsAt = 20;
constexpr size_t kTablePoolAt = 24;
constexpr size_t kTableRowTableAt = 28;
constexpr size_t kTableHeaderBytes = 32;

// The writer: rows are appended (the first fixes the column count), Bytes() gives the section's
// contents. Row 0 is the header row (the column names).
class CSharedTable {
 public:
  CSharedTable();
  // The first row sets the column count; later rows use their first min(k, columns) texts and
  // point the missing cells at the empty text.
  void AppendRow(const std::vector<std::u16string> &texts);
  uint32_t Columns() const { return columns_; }
  uint32_t Rows() const { return rows_; }
  // Header + pool + row-offset table, no padding: exactly the section's size and contents.
  // `blockId` is the 16-byte identifier written at offset 0.
  std::vector<uint8_t> Bytes(const uint8_t blockId[16]) const;

 private:
  std::vector<char16_t> pool_;    // position 0 is the empty text
  std::vector<uint32_t> entries_; // row-major pool positions
  uint32_t columns_ = 0;
  uint32_t rows_ = 0;
};

// The reader over a section's bytes. Open checks the whole layout once (sizes, offsets, every
// entry inside the pool, the pool ending in a zero unit) and refuses a block that does not read
// whole; afterwards cells are read without further checks beyond the row and column bounds.
class CSharedTableReader {
 public:
  // False with the reason in `error` (and nothing readable) when the bytes are not a table.
  bool Open(const void *data, size_t size, std::string *error);
  // The size a block claims from its first 32 bytes (header + pool + rows × columns × 4), or 0
  // when those bytes cannot be a table's header. A client maps exactly this much.
  static uint64_t ClaimedSize(const void *header32);

  uint32_t Columns() const { return columns_; }
  uint32_t Rows() const { return rows_; }
  // Data rows: rows − 1, or 0 for a table without rows.
  uint32_t RecordCount() const { return rows_ ? rows_ - 1 : 0; }
  // Column name c; the empty text outside the table.
  std::u16string_view ColumnName(uint32_t column) const;
  // Cell of data row r (0-based, the header row not counted); the empty text outside.
  std::u16string_view Cell(uint32_t row, uint32_t column) const;

 private:
  std::u16string_view TextAt(uint64_t cellIndex) const;
  const uint8_t *data_ = nullptr;
  size_t poolUnits_ = 0;
  size_t rowTable_ = 0;
  uint32_t columns_ = 0;
  uint32_t rows_ = 0;
};

}  // namespace jet
