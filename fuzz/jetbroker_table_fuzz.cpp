// Fuzz target of the database broker. First byte even: the rest is a result set (UTF-16 units;
// 0xFFFF ends a cell, 0xFFFE a row; the first row is the header) built into a shared table and
// read back with the clients' reader, every cell inside and past the bounds, which must give the
// texts put in; then the same bytes with one byte changed and cut at every length, and the
// input itself, as sections the reader must take or refuse whole. First byte odd: the rest is a
// statement (UTF-16) through the Jet-to-SQLite rewrite, the table-name scan and the kinds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "jetsql.h"
#include "sharedtable.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Reads everything a client can ask of a table that opened.
size_t ReadAll(const jet::CSharedTableReader &reader) {
  size_t total = 0;
  uint32_t columns = reader.Columns() < 64 ? reader.Columns() + 1 : 64;
  uint32_t rows = reader.RecordCount() < 256 ? reader.RecordCount() + 1 : 256;
  for (uint32_t c = 0; c < columns; ++c) total += reader.ColumnName(c).size();
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < columns; ++c) total += reader.Cell(r, c).size();
  return total;
}

void TryBlock(const uint8_t *data, size_t size) {
  // Aligned as a mapped view is.
  std::vector<uint16_t> aligned((size + 1) / 2);
  if (size) std::memcpy(aligned.data(), data, size);
  jet::CSharedTableReader reader;
  std::string error;
  if (reader.Open(aligned.data(), size, &error)) {
    ReadAll(reader);
  } else {
    Check(!error.empty() && reader.Columns() == 0 && reader.Rows() == 0);
  }
}

void Table(const uint8_t *data, size_t size) {
  std::vector<std::vector<std::u16string>> rows(1);
  std::u16string cell;
  bool open = false;
  for (size_t i = 0; i + 1 < size; i += 2) {
    char16_t unit = char16_t(data[i] | data[i + 1] << 8);
    if (unit == 0xFFFF || unit == 0xFFFE) {
      rows.back().push_back(cell);
      cell.clear();
      open = false;
      if (unit == 0xFFFE) rows.emplace_back();
    } else if (unit != 0) {
      cell += unit;
      open = true;
    }
  }
  if (open) rows.back().push_back(cell);
  if (rows.back().empty() && rows.size() > 1) rows.pop_back();
  jet::CSharedTable table;
  for (const auto &row : rows) table.AppendRow(row);
  const uint8_t block[16] = {};
  std::vector<uint8_t> bytes = table.Bytes(block);
  jet::CSharedTableReader reader;
  std::string error;
  Check(reader.Open(bytes.data(), bytes.size(), &error));
  Check(jet::CSharedTableReader::ClaimedSize(bytes.data()) == bytes.size());
  Check(reader.Rows() == rows.size() && reader.Columns() == rows[0].size());
  for (uint32_t c = 0; c < reader.Columns(); ++c) Check(reader.ColumnName(c) == rows[0][c]);
  for (uint32_t r = 0; r + 1 < rows.size(); ++r)
    for (uint32_t c = 0; c < reader.Columns(); ++c) {
      const auto &given = rows[r + 1];
      Check(reader.Cell(r, c) == (c < given.size() ? std::u16string_view(given[c]) : std::u16string_view()));
    }
  Check(reader.Cell(reader.RecordCount(), 0).empty() && reader.ColumnName(reader.Columns()).empty());
  // Damaged and cut sections.
  if (!bytes.empty() && size >= 2) {
    std::vector<uint8_t> damaged = bytes;
    damaged[data[0] % damaged.size()] ^= data[1] | 1;
    TryBlock(damaged.data(), damaged.size());
  }
  if (bytes.size() <= 512)
    for (size_t cut = 0; cut < bytes.size(); ++cut) TryBlock(bytes.data(), cut);
  TryBlock(data, size);
}

void Statement(const uint8_t *data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) text += char16_t(data[i] | data[i + 1] << 8);
  std::u16string sqlite = jet::RewriteForSqlite(text);
  // Only what the rewrite names is changed: a text without double quotes, "+", "top" and
  // "index" comes back as it is.
  std::u16string lower = text;
  for (char16_t &c : lower)
    if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
  bool plain = lower.find_first_of(u"\"+") == std::u16string::npos && lower.find(u"top") == std::u16string::npos &&
               lower.find(u"index") == std::u16string::npos;
  if (plain) Check(sqlite == text);
  for (const std::u16string &name : jet::TablesInStatement(text)) Check(!name.empty() && name.size() <= text.size());
  int kind = jet::ClassifyStatement(text);
  Check(kind >= 0 && kind <= 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  if (data[0] & 1) {
    Statement(data + 1, size - 1);
  } else {
    Table(data + 1, size - 1);
  }
  return 0;
}
