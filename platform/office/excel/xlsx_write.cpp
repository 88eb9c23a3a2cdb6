// New workbooks as OOXML through libxlsxwriter.
#include <map>
#include <xlsxwriter.h>
#include <win32/wstring.h>

#include "files.h"

namespace qv::excel {
namespace {

// Turns a border's line style and weight into one libxlsxwriter border number. Weight picks among
// the hairline, thin, medium and thick solid lines and between the plain and medium form of the
// dashed ones; dotted, double and slanted lines ignore it. A continuous line of weight 2 matches
// no listed weight and so becomes thin. Unknown styles give LXW_BORDER_NONE, which Formats::For
// takes as no border.
uint8_t BorderStyle(const Border &b) {
  switch (b.lineStyle) {
    case xlContinuous:
      return b.weight == 1 ? LXW_BORDER_HAIR : b.weight == -4138 ? LXW_BORDER_MEDIUM : b.weight == 4 ? LXW_BORDER_THICK
                                                                                               : LXW_BORDER_THIN;
    case -4115: return b.weight == -4138 || b.weight == 4 ? LXW_BORDER_MEDIUM_DASHED : LXW_BORDER_DASHED;
    case -4118: return LXW_BORDER_DOTTED;
    case -4119: return LXW_BORDER_DOUBLE;
    case 4: return b.weight == -4138 || b.weight == 4 ? LXW_BORDER_MEDIUM_DASH_DOT : LXW_BORDER_DASH_DOT;
    case 5: return b.weight == -4138 || b.weight == 4 ? LXW_BORDER_MEDIUM_DASH_DOT_DOT : LXW_BORDER_DASH_DOT_DOT;
    case 13: return LXW_BORDER_SLANT_DASH_DOT;
    default: return LXW_BORDER_NONE;
  }
}

// Palette indexes count from 1: index 1 reads kPalette[0] and 56 reads kPalette[55]. Anything else
// returns false and leaves `colour` unset, so callers must use it only after true.
bool PaletteColour(int32_t index, lxw_color_t *colour) {
  if (index < 1 || index > 56) return false;
  *colour = kPalette[size_t(index - 1)];
  return true;
}

// Makes libxlsxwriter formats on first use and keeps them by style index, so cells and columns
// sharing a style share one format. The formats belong to the workbook and go with it at
// workbook_close; the book is held by reference and must outlive this object.
class Formats {
 public:
  Formats(lxw_workbook *wb, const Workbook &book) : wb_(wb), book_(book) {}
  // Null for the default format.
  lxw_format *For(uint32_t styleIndex) {
    // An index past the style table falls back to the default format instead of failing the write.
    if (styleIndex == 0 || styleIndex >= book_.styles.size()) return nullptr;
    auto found = made_.find(styleIndex);
    if (found != made_.end()) return found->second;
    const Style &s = book_.styles[styleIndex];
    // Default values to compare with: only what differs is set, and the rest keeps libxlsxwriter's
    // own defaults.
    const Style plain;
    lxw_format *f = workbook_add_format(wb_);
    if (s.fontName != plain.fontName) format_set_font_name(f, qv::ToUtf8(s.fontName).c_str());
    if (s.fontSize != plain.fontSize) format_set_font_size(f, s.fontSize);
    if (s.bold) format_set_bold(f);
    if (s.italic) format_set_italic(f);
    lxw_color_t colour;
    if (PaletteColour(s.fontColor, &colour)) format_set_font_color(f, colour);
    if (PaletteColour(s.fill, &colour)) {
      format_set_pattern(f, LXW_PATTERN_SOLID);
      format_set_bg_color(f, colour);
    }
    if (s.numberFormat != plain.numberFormat) format_set_num_format(f, qv::ToUtf8(s.numberFormat).c_str());
    if (s.wrap) format_set_text_wrap(f);
    switch (s.verticalAlignment) {
      case -4160: format_set_align(f, LXW_ALIGN_VERTICAL_TOP); break;
      case -4108: format_set_align(f, LXW_ALIGN_VERTICAL_CENTER); break;
      case -4130: format_set_align(f, LXW_ALIGN_VERTICAL_JUSTIFY); break;
      case -4117: format_set_align(f, LXW_ALIGN_VERTICAL_DISTRIBUTED); break;
      default: break;
    }
    using SetStyle = void (*)(lxw_format *, uint8_t);
    using SetColour = void (*)(lxw_format *, lxw_color_t);
    // The order left, top, bottom, right is that of Style::borders; both tables must keep it, or
    // lines land on the wrong side of the cell.
    const SetStyle styles[4] = {format_set_left, format_set_top, format_set_bottom, format_set_right};
    const SetColour colours[4] = {format_set_left_color, format_set_top_color, format_set_bottom_color,
                                  format_set_right_color};
    for (size_t i = 0; i < 4; ++i) {
      uint8_t style = BorderStyle(s.borders[i]);
      if (style == LXW_BORDER_NONE) continue;
      styles[i](f, style);
      if (PaletteColour(s.borders[i].colorIndex, &colour)) colours[i](f, colour);
    }
    made_[styleIndex] = f;
    return f;
  }

 private:
  lxw_workbook *wb_;
  const Workbook &book_;
  std::map<uint32_t, lxw_format *> made_;
};

// libxlsxwriter writes control characters as "_xHHHH_" itself (after its check of the length,
// so a text of the longest length with controls stays within it); U+FFFE, U+FFFF and lone
// surrogates, which it would write as they are and leave the part no XML, are escaped before,
// as is the '_' of a text that reads like an escape.
std::string CellText(const std::u16string &text) { return qv::ToUtf8(EncodeEscapes(text, false)); }

}  // namespace

bool WriteXlsx(const Workbook &book, const std::string &path, std::u16string *error) {
  lxw_workbook_options options{};
  // Whole sheets stay in memory until the close, so cells may be written in any order;
  // constant-memory mode would need them row by row.
  options.constant_memory = LXW_FALSE;
  lxw_workbook *wb = workbook_new_opt(path.c_str(), &options);
  if (!wb) {
    *error = u"The workbook file cannot be created.";
    return false;
  }
  Formats formats(wb, book);
  bool ok = true;
  for (size_t i = 0; i < book.sheets.size() && ok; ++i) {
    const Sheet &sheet = *book.sheets[i];
    lxw_worksheet *ws = workbook_add_worksheet(wb, qv::ToUtf8(sheet.name).c_str());
    // Null when libxlsxwriter refuses the name, for instance a duplicate or one that is too long.
    if (!ws) {
      ok = false;
      break;
    }
    if (i == book.active) worksheet_activate(ws);
    // Columns: widths and column formats (the sheet's format as every column's).
    std::map<int32_t, std::pair<double, uint32_t>> columns;
    if (sheet.sheetStyle) worksheet_set_column(ws, 0, kMaxColumns - 1, LXW_DEF_COL_WIDTH, formats.For(*sheet.sheetStyle));
    // A column with a width of its own carries the sheet's style along, since the call for that
    // single column below would otherwise pass the default format.
    for (const auto &[c, w] : sheet.widths) columns[c] = {w, sheet.sheetStyle.value_or(0)};
    for (const auto &[c, s] : sheet.columnStyles) {
      // Keeps a width entered above and adds the default width if there is none; the column's own
      // style then replaces the sheet's. With sheet style 2, width 20 and column style 7, the
      // entry ends as {20, 7}.
      auto &entry = columns.try_emplace(c, LXW_DEF_COL_WIDTH, 0).first->second;
      entry.second = s;
    }
    for (const auto &[c, entry] : columns) {
      double width = sheet.widths.count(c) ? sheet.widths.at(c) : LXW_DEF_COL_WIDTH;
      if (worksheet_set_column(ws, lxw_col_t(c - 1), lxw_col_t(c - 1), width, formats.For(entry.second)) !=
          LXW_NO_ERROR)
        ok = false;
    }
    for (const auto &[key, cell] : sheet.cells) {
      // Keys count rows and columns from 1, libxlsxwriter from 0: row 1, column 3 is written at
      // (0, 2), which is C1.
      lxw_row_t r = lxw_row_t(KeyRow(key) - 1);
      lxw_col_t c = lxw_col_t(KeyColumn(key) - 1);
      lxw_format *f = formats.For(cell.style);
      lxw_error rc = LXW_NO_ERROR;
      switch (cell.kind) {
        case Kind::Empty: rc = worksheet_write_blank(ws, r, c, f); break;
        case Kind::Text:
        // An error value is stored as a string cell holding its text.
        case Kind::Error:
          rc = cell.text.empty() ? worksheet_write_blank(ws, r, c, f)
                                 : worksheet_write_string(ws, r, c, CellText(cell.text).c_str(), f);
          break;
        case Kind::Number:
        // A date goes out as its bare number; it shows as a date only through the number format of
        // its style.
        case Kind::Date: rc = worksheet_write_number(ws, r, c, cell.number, f); break;
        case Kind::Boolean: rc = worksheet_write_boolean(ws, r, c, cell.number != 0, f); break;
      }
      // A blank without a format is no cell: libxlsxwriter leaves it out and says so.
      if (rc != LXW_NO_ERROR && !(cell.kind != Kind::Number && !f && rc == LXW_ERROR_PARAMETER_VALIDATION)) ok = false;
    }
    if (sheet.autoFilter) {
      // The four values are first row, first column, last row and last column, counted from 1: {1,
      // 1, 10, 4} filters A1:D10.
      const auto &a = *sheet.autoFilter;
      if (worksheet_autofilter(ws, lxw_row_t(a[0] - 1), lxw_col_t(a[1] - 1), lxw_row_t(a[2] - 1),
                               lxw_col_t(a[3] - 1)) != LXW_NO_ERROR)
        ok = false;
    }
  }
  // Called after a failure too, because the close also frees the workbook and its formats. It is
  // the step that writes the file, so its result counts as much as `ok`.
  lxw_error closed = workbook_close(wb);
  if (!ok || closed != LXW_NO_ERROR) {
    *error = u"The workbook could not be written.";
    return false;
  }
  return true;
}

}  // namespace qv::excel
