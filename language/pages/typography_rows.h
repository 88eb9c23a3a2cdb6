// The rows of the typography page's character tables: type and spaces names, decoding and
// writing a row, and the spacing preview of a row.
#pragma once
#include <string>
#include <win32/win32.h>

class iParseTable_TableData;

// One decoded row: character and partner (0 for none) as one UTF-16 unit each.
struct CharRow {
  WCHAR character = 0;
  WCHAR partner = 0;
  int type = 0;
  int spaces = 0;
};

// Type names "both" (0) to "segright" (5): a missing or unknown name reads as 0, an
// unknown value is written as "both".
int TypographyTypeValue(const WCHAR *name);
const WCHAR *TypographyTypeName(int value);
// Spaces names "none" (0) to "ignore" (4), the same way.
int TypographySpacesValue(const WCHAR *name);
const WCHAR *TypographySpacesName(int value);

// The table's columns a character table panel uses; -1 for one the table lacks.
struct CharColumns {
  int character = -1, partner = -1, type = -1, spaces = -1;
  explicit CharColumns(const iParseTable_TableData &table);
};

// Row `row` decoded; false (and an empty row) when there is no such row or no "C" column.
bool ReadTypographyRow(const iParseTable_TableData &table, int row, CharRow *out);
// Writes the row at `index`, appending one when the index is not below the row count; the
// row written, -1 when the table cannot grow.
int WriteTypographyRow(iParseTable_TableData &table, const CharRow &row, int index);
// U+2017 marks the neighbouring text: the character with the spaces the value asks for;
// empty for character 0.
std::u16string BuildSpacingPreview(WCHAR character, int spaces);
// The preview of a row with its partner (the partner's own row when one of a matching
// type exists); empty when there is no such row.
std::u16string TypographyRowPreview(const iParseTable_TableData &table, int row);
