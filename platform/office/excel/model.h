// The spreadsheet stand-in's data: workbooks of sheets of cells, each with its format.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv::excel {

inline constexpr int32_t kMaxRows = 1048576;
inline constexpr int32_t kMaxColumns = 16384;
// UsedRange.Value and other whole-range reads stop short of this many cells.
inline constexpr int64_t kMaxRangeCells = 16 * 1024 * 1024;
// Cells one workbook may hold (read or put).
inline constexpr size_t kMaxWorkbookCells = 8 * 1024 * 1024;

// Excel's constants as callers pass them.
inline constexpr int32_t xlNone = -4142;
inline constexpr int32_t xlAutomatic = -4105;
inline constexpr int32_t xlContinuous = 1;
inline constexpr int32_t xlThin = 2;
inline constexpr int32_t xlBottom = -4107;

// Days from 1899-12-30 to 1904-01-01: a date serial of the 1904 date system plus this.
inline constexpr double kDate1904Offset = 1462;

struct Border {
  int32_t lineStyle = xlNone;
  int32_t weight = xlThin;
  int32_t colorIndex = xlAutomatic;
  bool operator==(const Border &) const = default;
};

// Borders(7) left, (8) top, (9) bottom, (10) right: borders[index - 7].
struct Style {
  std::u16string fontName = u"Calibri";
  double fontSize = 11;
  bool bold = false;
  bool italic = false;
  int32_t fontColor = xlAutomatic;
  int32_t fill = xlNone;
  std::u16string numberFormat = u"General";
  bool wrap = false;
  int32_t verticalAlignment = xlBottom;
  std::array<Border, 4> borders{};
  bool operator==(const Style &) const = default;
};

enum class Kind { Empty, Text, Number, Boolean, Date, Error };

struct Cell {
  Kind kind = Kind::Empty;
  std::u16string text;  // Text; for Error the error's text ("#N/A")
  double number = 0;    // Number, Date (days since 1899-12-30), Boolean (0/1)
  uint32_t style = 0;    // index into the workbook's styles
  int32_t xf = -1;       // the cell's format record in the file read (kept when the cell is patched)
  bool changed = false;  // put since the workbook was read
};

// Cells by (row, column), both 1-based, in row order.
inline uint64_t CellKey(int32_t row, int32_t column) { return (uint64_t(row) << 16) | uint64_t(column); }
inline int32_t KeyRow(uint64_t key) { return int32_t(key >> 16); }
inline int32_t KeyColumn(uint64_t key) { return int32_t(key & 0xFFFF); }

struct Sheet {
  std::u16string name;
  std::map<uint64_t, Cell> cells;
  std::map<int32_t, uint32_t> columnStyles;  // columns formatted as a whole
  std::map<int32_t, double> widths;
  std::optional<uint32_t> sheetStyle;        // the whole sheet formatted
  std::optional<std::array<int32_t, 4>> autoFilter;  // r1, c1, r2, c2
  std::string part;                       // the worksheet's part in the file read ("xl/worksheets/sheet1.xml")
  bool deleted = false;

  // The format a cell has (a style index): its own, else its column's, else the sheet's.
  uint32_t StyleAt(int32_t row, int32_t column) const;
};

struct Workbook {
  std::u16string name;  // "Book1" or the file's name
  std::string path;     // the file read or last saved (empty for a new workbook)
  bool opened = false;  // read from a file
  bool readOnly = false;
  bool xls = false;     // read from a .xls file (through freexl)
  bool saved = true;
  std::vector<std::shared_ptr<Sheet>> sheets;
  size_t active = 0;
  int nextSheet = 1;     // the number of the next "SheetN"
  bool structureChanged = false;  // sheets added, deleted or renamed since reading
  bool formatChanged = false;     // formats set since reading
  bool closed = false;
  std::vector<Style> styles{Style{}};  // [0] the default format
  std::string source;                  // the file's bytes as read (for saving over it)
  // The file counts its dates from 1904-01-01 (serial 0), not 1899-12-30: its date cells are held
  // as serials from 1899-12-30 all the same and written back in the file's own count.
  bool date1904 = false;

  uint32_t Intern(const Style &style);
  // The lowest unused "SheetN" from nextSheet on.
  std::u16string NewSheetName();
  std::shared_ptr<Sheet> FindSheet(const std::u16string &name) const;
};

// Excel's default palette of 56 colours (index 1-56) as 0xRRGGBB.
extern const std::array<uint32_t, 56> kPalette;
// The first palette index of a colour, or 0 when the palette has none.
int32_t PaletteIndexOf(uint32_t rgb);

// Sheet names: 1-31 characters, none of []:*?/\ .
bool ValidSheetName(const std::u16string &name);

// "A1" -> row 1, column 1 (also "$A$1"); false when it is no cell inside the grid.
bool ParseCellReference(std::u16string_view text, int32_t *row, int32_t *column);
std::string ColumnLetters(int32_t column);

// OOXML's escapes of characters XML cannot hold: "_x0001_" stands for U+0001, "_x005F_" for '_'.
bool IsEscapeAt(std::u16string_view text, size_t at);
std::u16string DecodeEscapes(std::u16string text);
// A cell text as a workbook part holds it: every character XML cannot hold or would not keep
// (controls but tab and line feed, U+FFFE, U+FFFF, lone surrogates) as "_xHHHH_", and the '_'
// of a text that reads like such an escape as "_x005F_". Without `controls` the controls stay
// as they are (for a writer that escapes them itself).
std::u16string EncodeEscapes(std::u16string_view text, bool controls = true);

// Whether a number format shows dates or times.
bool IsDateFormat(const std::u16string &format);

}  // namespace qv::excel
