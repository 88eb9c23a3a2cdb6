// Typography rows: names, decoding, writing and the spacing preview.
#include "typography_rows.h"

#include "tabledata.h"

namespace {
// A name's index is the number CharRow holds, and the name is what the table stores. Reordering
// would change the meaning of existing code: TypographyRowPreview tests 1 for left and 2 for
// right.
const WCHAR *const kTypeNames[] = {u"both", u"left", u"right", u"ignore", u"segleft", u"segright"};
// BuildSpacingPreview depends on these positions: 1, 2 and 3 put a space before, after or on both
// sides. "ignore" draws no space, just as "none" does.
const WCHAR *const kSpacesNames[] = {u"none", u"left", u"right", u"both", u"ignore"};
constexpr WCHAR kMark = 0x2017;

template <size_t N>
int ValueOf(const WCHAR *const (&names)[N], const WCHAR *name) {
  if (!name) return 0;
  for (size_t i = 0; i < N; ++i)
    if (lstrcmpW(names[i], name) == 0) return static_cast<int>(i);
  return 0;
}

template <size_t N>
const WCHAR *NameOf(const WCHAR *const (&names)[N], int value) {
  return value >= 0 && static_cast<size_t>(value) < N ? names[value] : names[0];
}

// A missing column, a null cell and an empty cell all read as 0, the value for "no character".
WCHAR FirstOf(const iParseTable_TableData &table, int column, int row) {
  if (column < 0) return 0;
  const WCHAR *cell = table.Cell(column, row);
  return cell ? cell[0] : 0;
}
}  // namespace

int TypographyTypeValue(const WCHAR *name) { return ValueOf(kTypeNames, name); }
const WCHAR *TypographyTypeName(int value) { return NameOf(kTypeNames, value); }
int TypographySpacesValue(const WCHAR *name) { return ValueOf(kSpacesNames, name); }
const WCHAR *TypographySpacesName(int value) { return NameOf(kSpacesNames, value); }

CharColumns::CharColumns(const iParseTable_TableData &table)
    : character(table.ColumnNamed(u"C")),
      partner(table.ColumnNamed(u"O")),
      type(table.ColumnNamed(u"T")),
      spaces(table.ColumnNamed(u"S")) {}

bool ReadTypographyRow(const iParseTable_TableData &table, int row, CharRow *out) {
  if (!out) return false;
  *out = CharRow{};
  CharColumns columns(table);
  // Only the "C" column is required. When one of the others is missing, its field keeps the 0 set
  // above, so such a table still yields usable rows.
  if (columns.character < 0 || row < 0 || row >= table.Rows()) return false;
  out->character = FirstOf(table, columns.character, row);
  out->partner = FirstOf(table, columns.partner, row);
  if (columns.type >= 0) out->type = TypographyTypeValue(table.Cell(columns.type, row));
  if (columns.spaces >= 0) out->spaces = TypographySpacesValue(table.Cell(columns.spaces, row));
  return true;
}

int WriteTypographyRow(iParseTable_TableData &table, const CharRow &row, int index) {
  CharColumns columns(table);
  if (index < 0 || index >= table.Rows()) {
    int added = -1;
    if (FAILED(table.AddRow(&added)) || added < 0) return -1;
    // The new row is taken to be the last one; the index AddRow reports serves just to detect
    // failure.
    index = table.Rows() - 1;
    if (index < 0) return -1;  // a table without columns has no rows
  }
  // Character 0 becomes an empty string here, which FirstOf reads back as 0, so "no partner"
  // survives a write and a read.
  const WCHAR character[2] = {row.character, 0}, partner[2] = {row.partner, 0};
  if (columns.character >= 0) table.SetText(columns.character, index, character);
  if (columns.partner >= 0) table.SetText(columns.partner, index, partner);
  if (columns.type >= 0) table.SetText(columns.type, index, TypographyTypeName(row.type));
  if (columns.spaces >= 0) table.SetText(columns.spaces, index, TypographySpacesName(row.spaces));
  return index;
}

// For "a" with spaces 3 the result is mark, space, "a", space, mark; with spaces 0 the character
// touches both marks.
std::u16string BuildSpacingPreview(WCHAR character, int spaces) {
  if (!character) return {};
  std::u16string text(1, kMark);
  if (spaces == 1 || spaces == 3) text += u' ';
  text += character;
  if (spaces == 2 || spaces == 3) text += u' ';
  text += kMark;
  return text;
}

std::u16string TypographyRowPreview(const iParseTable_TableData &table, int row) {
  CharRow own;
  if (!ReadTypographyRow(table, row, &own)) return {};
  std::u16string text;
  // A left-type row goes before its partner and other types after it. Take "(" with type 1, spaces
  // 2 and partner ")", whose row has type 2 and spaces 1: the preview is mark, "(", space, mark,
  // then mark, space, ")", mark.
  if (own.type == 1) text += BuildSpacingPreview(own.character, own.spaces);
  if (own.partner) {
    bool shown = false;
    for (int other = 0; other < table.Rows() && !shown; ++other) {
      CharRow candidate;
      if (!ReadTypographyRow(table, other, &candidate) || candidate.character != own.partner) continue;
      // A left row wants a partner that is not left, a right row one that is not right, and other
      // types accept whatever carries the partner's character. The first match from the top wins,
      // and the scan does not skip the row itself.
      bool matches = own.type == 1 ? candidate.type != 1 : own.type == 2 ? candidate.type != 2 : true;
      if (!matches) continue;
      text += BuildSpacingPreview(candidate.character, candidate.spaces);
      shown = true;
    }
    // Without a matching row the partner's spacing is unknown, so it appears bare, without marks.
    if (!shown) text += own.partner;
  }
  if (own.type != 1) text += BuildSpacingPreview(own.character, own.spaces);
  return text;
}
