// OOXML workbooks: workbook, relationships, shared strings, styles, worksheets.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <win32/wstring.h>

#include "files.h"
#include "xml.h"
#include "zipfile.h"

namespace qv::excel {
namespace {

// Turns the XML parts of a zipped OOXML package into a Workbook. ReadXlsx resolves relationship
// ids to part names, lists the sheets, and loads shared strings and styles before any worksheet,
// because cells refer to both by index. Each part is parsed by callbacks that keep their place in
// captured local variables. Styles are interned in the workbook, and cells and columns carry the
// resulting ids. A failure returns false with a message, and the book may by then hold some of the
// sheets.
std::u16string Utf16(std::string_view text) { return qv::FromUtf8(text); }

// The whole text has to be a number: "", "12a" and " 12" all fail. *value may have been written
// even so, as with "12a", so it counts only when the result is true.
bool ToInt(std::string_view text, int64_t *value) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return ec == std::errc() && end == text.data() + text.size();
}

// strtod needs a terminated string, which a view does not promise, hence the copy. The finite test
// refuses "inf", "nan" and overflows such as "1e999", which strtod itself accepts.
bool ToReal(std::string_view text, double *value) {
  if (text.empty() || text.size() > 64) return false;
  std::string copy(text);
  char *end = nullptr;
  *value = std::strtod(copy.c_str(), &end);
  return end == copy.c_str() + copy.size() && std::isfinite(*value);
}

// A colour element: rgb="FFRRGGBB" or indexed="n" as a palette index (0: none or unknown).
int32_t ColourIndex(const std::vector<XmlAttribute> &attributes) {
  std::string_view rgb = Attribute(attributes, "rgb");
  // Only the last six digits are read, so the alpha pair is dropped: "FF00FF00" gives 0x00FF00.
  // Digits that do not parse fall through to the indexed attribute.
  if (rgb.size() == 8 || rgb.size() == 6) {
    uint32_t value = 0;
    auto [end, ec] = std::from_chars(rgb.data() + (rgb.size() - 6), rgb.data() + rgb.size(), value, 16);
    if (ec == std::errc() && end == rgb.data() + rgb.size()) return PaletteIndexOf(value);
  }
  int64_t indexed = 0;
  if (ToInt(Attribute(attributes, "indexed"), &indexed)) {
    // 8 to 63 become 1 to 56, and 0 to 7 become 1 to 8, so indexed 0 and indexed 8 both give 1.
    // The result 0 stays free to mean no colour.
    if (indexed >= 8 && indexed <= 63) return int32_t(indexed - 7);
    if (indexed >= 0 && indexed < 8) return int32_t(indexed + 1);
  }
  return 0;
}

// Border style names and the (LineStyle, Weight) they read back as.
void BorderFromName(std::string_view name, Border *border) {
  struct Entry {
    std::string_view name;
    int32_t lineStyle, weight;
  };
  static const Entry kEntries[] = {
      {"thin", 1, 2},          {"medium", 1, -4138},         {"thick", 1, 4},        {"hair", 1, 1},
      {"double", -4119, 4},    {"dashed", -4115, 2},         {"mediumDashed", -4115, -4138},
      {"dotted", -4118, 2},    {"dashDot", 4, 2},            {"mediumDashDot", 4, -4138},
      {"dashDotDot", 5, 2},    {"mediumDashDotDot", 5, -4138}, {"slantDashDot", 13, -4138}};
  // A name that is not in the table, an empty one included, leaves the border as it was.
  for (const auto &e : kEntries) {
    if (e.name == name) {
      border->lineStyle = e.lineStyle;
      border->weight = e.weight;
      return;
    }
  }
}

// Serves format ids for which the file gives no numFmt of its own. Ids without a case here read as
// General.
std::u16string BuiltinNumberFormat(int64_t id) {
  switch (id) {
    case 0: return u"General";
    case 1: return u"0";
    case 2: return u"0.00";
    case 3: return u"#,##0";
    case 4: return u"#,##0.00";
    case 9: return u"0%";
    case 10: return u"0.00%";
    case 11: return u"0.00E+00";
    case 12: return u"# ?/?";
    case 13: return u"# ?\?/??";
    case 14: return u"m/d/yyyy";
    case 15: return u"d-mmm-yy";
    case 16: return u"d-mmm";
    case 17: return u"mmm-yy";
    case 18: return u"h:mm AM/PM";
    case 19: return u"h:mm:ss AM/PM";
    case 20: return u"h:mm";
    case 21: return u"h:mm:ss";
    case 22: return u"m/d/yyyy h:mm";
    case 37: return u"#,##0 ;(#,##0)";
    case 38: return u"#,##0 ;[Red](#,##0)";
    case 39: return u"#,##0.00;(#,##0.00)";
    case 40: return u"#,##0.00;[Red](#,##0.00)";
    case 45: return u"mm:ss";
    case 46: return u"[h]:mm:ss";
    case 47: return u"mmss.0";
    case 48: return u"##0.0E+0";
    case 49: return u"@";
    default: return u"General";
  }
}

// The initial values stand for whatever a font element leaves out.
struct FontRecord {
  std::u16string name = u"Calibri";
  double size = 11;
  bool bold = false, italic = false;
  int32_t colour = xlAutomatic;
};

// The vectors keep the file's order, because fontId, fillId and borderId are positions in them. A
// fill is a palette index, xlNone, or xlNone - 1 as a private mark for a pattern that is not
// solid.
struct StyleTables {
  std::map<int64_t, std::u16string> numberFormats;
  std::vector<FontRecord> fonts;
  std::vector<int32_t> fills;
  std::vector<std::array<Border, 4>> borders;
  std::vector<Style> xfs;  // cellXfs
};

// An empty value counts as absent, and the caller chooses what that means: `<b/>` turns bold on,
// while a missing wrapText means no wrapping.
bool BoolAttribute(const std::vector<XmlAttribute> &attributes, std::string_view name, bool absent) {
  std::string_view v = Attribute(attributes, name);
  if (v.empty()) return absent;
  return v == "1" || v == "true";
}

// Each xf is resolved to plain values as soon as it is met, so number formats, fonts, fills and
// borders take effect only if they come before cellXfs in the part.
bool ReadStyles(std::string_view xml, StyleTables *tables, std::u16string *error) {
  enum class Section { None, Fonts, Fills, Borders, CellXfs, Other };
  // The section decides what an element name means. An xf inside cellStyleXfs, for example, must
  // not be added to xfs, or the indexes used by cells would shift.
  Section section = Section::None;
  int32_t borderSide = -1;
  XmlHandler h;
  h.start = [&](std::string_view name, const std::vector<XmlAttribute> &a) {
    if (name == "numFmt") {
      int64_t id = 0;
      if (ToInt(Attribute(a, "numFmtId"), &id)) tables->numberFormats[id] = Utf16(Attribute(a, "formatCode"));
    } else if (name == "fonts") section = Section::Fonts;
    else if (name == "fills") section = Section::Fills;
    else if (name == "borders") section = Section::Borders;
    else if (name == "cellXfs") section = Section::CellXfs;
    else if (name == "cellStyleXfs" || name == "dxfs" || name == "cellStyles") section = Section::Other;
    else if (section == Section::Fonts) {
      // Each font opens a new record and its child elements fill in the last one; a child that
      // comes before any font is ignored.
      if (name == "font") tables->fonts.emplace_back();
      else if (tables->fonts.empty()) return;
      else if (name == "b") tables->fonts.back().bold = BoolAttribute(a, "val", true);
      else if (name == "i") tables->fonts.back().italic = BoolAttribute(a, "val", true);
      else if (name == "sz") ToReal(Attribute(a, "val"), &tables->fonts.back().size);
      else if (name == "name") tables->fonts.back().name = Utf16(Attribute(a, "val"));
      else if (name == "color") {
        int32_t index = ColourIndex(a);
        if (index) tables->fonts.back().colour = index;
      }
    } else if (section == Section::Fills) {
      // A fill starts as xlNone. A pattern other than solid changes it to xlNone - 1, which makes
      // the later fgColor be ignored, and the xf step turns that mark back into xlNone.
      if (name == "fill") tables->fills.push_back(xlNone);
      else if (tables->fills.empty()) return;
      else if (name == "patternFill" && Attribute(a, "patternType") != "solid") tables->fills.back() = xlNone - 1;
      else if (name == "fgColor" && tables->fills.back() != xlNone - 1) {
        int32_t index = ColourIndex(a);
        if (index) tables->fills.back() = index;
      }
    } else if (section == Section::Borders) {
      if (name == "border") {
        tables->borders.emplace_back();
        borderSide = -1;
      } else if (tables->borders.empty()) return;
      else {
        // The four slots are ordered left, top, bottom, right; "start" and "end" share the slots
        // of left and right.
        int32_t side = name == "left" || name == "start" ? 0 : name == "top" ? 1 : name == "bottom" ? 2
                     : name == "right" || name == "end" ? 3 : -1;
        if (side >= 0) {
          borderSide = side;
          BorderFromName(Attribute(a, "style"), &tables->borders.back()[size_t(side)]);
        } else if (name == "color" && borderSide >= 0) {
          int32_t index = ColourIndex(a);
          if (index) tables->borders.back()[size_t(borderSide)].colorIndex = index;
        }
      }
    } else if (section == Section::CellXfs) {
      if (name == "xf") {
        Style style;
        int64_t id = 0;
        if (ToInt(Attribute(a, "numFmtId"), &id)) {
          // The file's own format wins over the built-in one with the same id.
          auto custom = tables->numberFormats.find(id);
          style.numberFormat = custom != tables->numberFormats.end() ? custom->second : BuiltinNumberFormat(id);
        }
        // An id past the table is not an error: the style keeps its defaults for that aspect.
        // Fills and borders below are treated the same way.
        if (ToInt(Attribute(a, "fontId"), &id) && id >= 0 && size_t(id) < tables->fonts.size()) {
          const FontRecord &f = tables->fonts[size_t(id)];
          style.fontName = f.name;
          style.fontSize = f.size;
          style.bold = f.bold;
          style.italic = f.italic;
          style.fontColor = f.colour;
        }
        if (ToInt(Attribute(a, "fillId"), &id) && id >= 0 && size_t(id) < tables->fills.size())
          style.fill = tables->fills[size_t(id)] == xlNone - 1 ? xlNone : tables->fills[size_t(id)];
        if (ToInt(Attribute(a, "borderId"), &id) && id >= 0 && size_t(id) < tables->borders.size())
          style.borders = tables->borders[size_t(id)];
        // Pushed when the element opens, so that a nested alignment can still change it through
        // back().
        tables->xfs.push_back(style);
      } else if (name == "alignment" && !tables->xfs.empty()) {
        Style &style = tables->xfs.back();
        style.wrap = BoolAttribute(a, "wrapText", false);
        std::string_view v = Attribute(a, "vertical");
        style.verticalAlignment = v == "top" ? -4160 : v == "center" ? -4108 : v == "justify" ? -4130
                                : v == "distributed" ? -4117 : xlBottom;
      }
    }
  };
  h.end = [&](std::string_view name) {
    if (name == "fonts" || name == "fills" || name == "borders" || name == "cellXfs" || name == "cellStyleXfs" ||
        name == "dxfs" || name == "cellStyles")
      section = Section::None;
  };
  return ParseXml(xml, h, error);
}

// Joins all text runs of an item into one string: runs "Hel" and "lo" give "Hello". Text inside
// rPh, the phonetic guide, is left out. Escapes are decoded once, after the runs have been joined.
bool ReadSharedStrings(std::string_view xml, std::vector<std::u16string> *strings, std::u16string *error) {
  bool inItem = false, inText = false;
  int phonetic = 0;
  std::string current;
  XmlHandler h;
  h.start = [&](std::string_view name, const std::vector<XmlAttribute> &) {
    if (name == "si") {
      inItem = true;
      current.clear();
    } else if (name == "rPh") ++phonetic;
    else if (name == "t" && inItem && !phonetic) inText = true;
  };
  h.end = [&](std::string_view name) {
    if (name == "si") {
      // An item without text is added too, because cells refer to strings by position and a gap
      // would shift the ones that follow.
      strings->push_back(DecodeEscapes(Utf16(current)));
      inItem = false;
    } else if (name == "rPh") --phonetic;
    else if (name == "t") inText = false;
  };
  h.text = [&](std::string_view text) {
    // Appends rather than assigns, since an item's text can arrive in several calls.
    if (inText) current.append(text);
  };
  return ParseXml(xml, h, error);
}

struct ErrorCode {
  std::u16string_view text;
};

// The part a relationship target names, from the folder of the part that refers to it.
std::string PartName(std::string_view target) {
  // A leading slash counts from the root of the package; any other target counts from the xl
  // folder.
  if (!target.empty() && target.front() == '/') return std::string(target.substr(1));
  std::string path = "xl/" + std::string(target);
  // Fold "a/../b" steps.
  std::vector<std::string> parts;
  size_t start = 0;
  // "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml", and "../custom/a.xml" becomes
  // "custom/a.xml". Empty pieces and "." are dropped, and a ".." with nothing left to remove is
  // ignored.
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string piece = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (piece == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!piece.empty() && piece != ".") parts.push_back(piece);
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::string out;
  for (const auto &p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

bool ReadSheet(std::string_view xml, const std::vector<std::u16string> &strings, const StyleTables &styles,
               const std::vector<uint32_t> &xfStyles, Workbook *book, Sheet *sheet, size_t *cellCount,
               std::u16string *error) {
  // The callbacks return nothing to the parser, so a refusal is noted here, the start and end
  // handlers do nothing from then on, and the message is passed on after parsing.
  const char16_t *refusal = nullptr;
  int32_t row = 0, column = 0;
  bool inCell = false, inValue = false, inInline = false;
  int phonetic = 0;
  std::string type, value;
  int32_t xf = -1;
  // Sums the widths of all col ranges in the sheet, which bounds the work even when many records
  // overlap.
  int64_t columnsSet = 0;
  XmlHandler h;
  h.start = [&](std::string_view name, const std::vector<XmlAttribute> &a) {
    if (refusal) return;
    if (name == "row") {
      int64_t r = 0;
      // A row without a number follows the previous one. The limit is tested again below because
      // the increment can also pass it.
      if (ToInt(Attribute(a, "r"), &r)) {
        if (r < 1 || r > kMaxRows) refusal = u"The workbook refers to a row past the grid.";
        else row = int32_t(r);
      } else {
        ++row;
      }
      column = 0;
      if (row > kMaxRows) refusal = u"The workbook refers to a row past the grid.";
    } else if (name == "c") {
      std::string_view ref = Attribute(a, "r");
      // A written reference sets both row and column, overriding the row element. A cell without
      // one takes the next column: after C5 comes D5.
      if (!ref.empty()) {
        int32_t r = 0, c = 0;
        if (!ParseCellReference(Utf16(ref), &r, &c)) {
          refusal = u"The workbook refers to a cell past the grid.";
          return;
        }
        row = r;
        column = c;
      } else {
        // Rows count from 1, so a cell met before any row is placed in the first.
        if (row == 0) row = 1;
        ++column;
        if (column > kMaxColumns) {
          refusal = u"The workbook refers to a cell past the grid.";
          return;
        }
      }
      type = std::string(Attribute(a, "t"));
      int64_t s = -1;
      // -1 stands for a missing or unusable style index; the upper bound keeps the conversion to
      // 32 bits exact.
      xf = ToInt(Attribute(a, "s"), &s) && s >= 0 && s < INT32_MAX ? int32_t(s) : -1;
      value.clear();
      inCell = true;
    } else if (inCell && name == "v") inValue = true;
    else if (inCell && name == "is") inInline = true;
    else if (inInline && name == "rPh") ++phonetic;
    else if (inInline && name == "t" && !phonetic) inValue = true;
    else if (name == "col") {
      int64_t min = 0, max = 0;
      // A record with missing or reversed bounds is skipped and does not refuse the workbook.
      if (!ToInt(Attribute(a, "min"), &min) || !ToInt(Attribute(a, "max"), &max) || min < 1 || max < min) return;
      if (max > kMaxColumns) max = kMaxColumns;  // Excel itself writes max="16384" for "all the rest"
      double width = 0;
      bool hasWidth = ToReal(Attribute(a, "width"), &width) && width >= 0 && width <= 255;
      int64_t s = -1;
      bool hasStyle = ToInt(Attribute(a, "style"), &s) && s >= 0 && size_t(s) < xfStyles.size();
      // Each record covers up to the whole row of columns: their number is bounded, not their size.
      if ((hasWidth || hasStyle) && (columnsSet += max - min + 1) > 4 * int64_t(kMaxColumns)) {
        refusal = u"The workbook has too many column records.";
        return;
      }
      // A stored width of 10 becomes (70 - 5) / 7 = 9.2857, rounded to 9.29. Widths below 1 are
      // kept as they are.
      for (int64_t c = min; c <= max && (hasWidth || hasStyle); ++c) {
        // The file holds the width with the cell padding (5 pixels of a 7-pixel digit).
        if (hasWidth) sheet->widths[int32_t(c)] = width >= 1 ? std::round((width * 7 - 5) / 7 * 100) / 100 : width;
        // Style id 0 is not stored, in line with the cell rule below that treats it as no style of
        // its own.
        if (hasStyle && xfStyles[size_t(s)] != 0) sheet->columnStyles[int32_t(c)] = xfStyles[size_t(s)];
      }
    } else if (name == "autoFilter") {
      std::u16string ref = Utf16(Attribute(a, "ref"));
      size_t colon = ref.find(u':');
      int32_t r1, c1, r2, c2;
      // The four numbers have no initial value and are used only once both corners have parsed.
      // "A1:D10" gives rows 1 to 10 and columns 1 to 4, while a reference without a colon sets no
      // filter.
      if (colon != std::u16string::npos && ParseCellReference(std::u16string_view(ref).substr(0, colon), &r1, &c1) &&
          ParseCellReference(std::u16string_view(ref).substr(colon + 1), &r2, &c2))
        sheet->autoFilter = std::array<int32_t, 4>{r1, c1, r2, c2};
    }
  };
  h.text = [&](std::string_view text) {
    if (inValue) {
      // The limit is in UTF-8 bytes, at most four per character, so 131068. Testing before the
      // append keeps `value` from growing past it.
      if (value.size() + text.size() > 32767 * 4) refusal = u"A cell of the workbook holds too much text.";
      else value.append(text);
    }
  };
  h.end = [&](std::string_view name) {
    if (refusal) return;
    if (name == "v" || (name == "t" && inInline && !phonetic)) inValue = false;
    else if (name == "rPh") --phonetic;
    else if (name == "is") inInline = false;
    else if (name == "c" && inCell) {
      inCell = false;
      Cell cell;
      cell.xf = xf;
      // The raw index is kept in cell.xf even when it names no known style; cell.style changes
      // only when it does.
      if (xf >= 0 && size_t(xf) < xfStyles.size()) cell.style = xfStyles[size_t(xf)];
      const Style &style = book->styles[cell.style];
      if (type == "s") {
        int64_t index = -1;
        // An empty value fails ToInt, so a shared-text cell without an index is refused as well.
        if (!ToInt(value, &index) || index < 0 || size_t(index) >= strings.size()) {
          refusal = u"The workbook refers to a shared text it does not have.";
          return;
        }
        cell.kind = Kind::Text;
        cell.text = strings[size_t(index)];
      } else if (type == "inlineStr" || type == "str") {
        cell.kind = Kind::Text;
        cell.text = DecodeEscapes(Utf16(value));
      } else if (type == "b") {
        cell.kind = Kind::Boolean;
        cell.number = value == "1" ? 1 : 0;
      } else if (type == "e") {
        cell.kind = Kind::Error;
        cell.text = Utf16(value);
      } else if (!value.empty()) {
        double number = 0;
        if (!ToReal(value, &number)) {
          refusal = u"A number of the workbook cannot be read.";
          return;
        }
        cell.number = number;
        // A number is a date only if its format is one and it lies from -657434 up to, but not
        // including, 2958466. With a date format 45000 becomes a Date, while 3000000 stays a
        // Number.
        cell.kind = IsDateFormat(style.numberFormat) && number >= -657434 && number < 2958466 ? Kind::Date : Kind::Number;
        // Applied after the range test and to dates only; plain numbers are the same in both date
        // systems. date1904 must therefore be known before any sheet is read.
        if (cell.kind == Kind::Date && book->date1904) cell.number += kDate1904Offset;
      }
      // An empty cell is kept when it has a style of its own; one with neither value nor style is
      // dropped and not counted.
      if (cell.kind == Kind::Empty && cell.style == 0) return;
      // The count belongs to the caller and runs on across sheets, so the limit applies to the
      // whole workbook.
      if (++*cellCount > kMaxWorkbookCells) {
        refusal = u"The workbook has too many cells.";
        return;
      }
      // A later cell with the same reference replaces the earlier one, though both were counted.
      sheet->cells[CellKey(row, column)] = std::move(cell);
    }
  };
  (void)styles;
  if (!ParseXml(xml, h, error)) return false;
  if (refusal) {
    *error = refusal;
    return false;
  }
  return true;
}

}  // namespace

// Compares only the first four bytes, so true says nothing about the rest of the archive. Shorter
// input gives false.
bool LooksLikeZip(std::string_view bytes) { return bytes.size() >= 4 && bytes.substr(0, 4) == std::string_view("PK\3\4", 4); }
// The length is given explicitly, so exactly the eight signature bytes are compared; anything
// shorter gives false.
bool LooksLikeOle2(std::string_view bytes) {
  return bytes.size() >= 8 && bytes.substr(0, 8) == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
}

bool ReadXlsx(std::string_view bytes, Workbook *book, std::u16string *error) {
  ZipReader zip;
  if (!zip.Open(bytes, error)) return false;
  if (!zip.Has("xl/workbook.xml")) {
    *error = u"The file is no workbook: it has no xl/workbook.xml.";
    return false;
  }
  std::string text;
  // Relationships of the workbook part.
  std::map<std::string, std::string> targets;
  // The part is optional: without it no id resolves, and the sheets are listed without cells.
  if (zip.Has("xl/_rels/workbook.xml.rels")) {
    if (!zip.Read("xl/_rels/workbook.xml.rels", &text, error)) return false;
    XmlHandler h;
    h.start = [&](std::string_view name, const std::vector<XmlAttribute> &a) {
      if (name == "Relationship") targets[std::string(Attribute(a, "Id"))] = PartName(Attribute(a, "Target"));
    };
    if (!ParseXml(text, h, error)) return false;
  }
  struct SheetEntry {
    std::u16string name;
    std::string part;
  };
  std::vector<SheetEntry> entries;
  int64_t activeTab = 0;
  if (!zip.Read("xl/workbook.xml", &text, error)) return false;
  {
    XmlHandler h;
    h.start = [&](std::string_view name, const std::vector<XmlAttribute> &a) {
      if (name == "sheet") {
        // An id with no relationship gives an empty part name, and the loop below then adds the
        // sheet by name only.
        auto target = targets.find(std::string(Attribute(a, "id")));
        entries.push_back({Utf16(Attribute(a, "name")), target == targets.end() ? std::string() : target->second});
      } else if (name == "workbookView") {
        // A missing or unreadable attribute leaves the first tab active.
        ToInt(Attribute(a, "activeTab"), &activeTab);
      } else if (name == "workbookPr") {
        book->date1904 = BoolAttribute(a, "date1904", false);
      }
    };
    if (!ParseXml(text, h, error)) return false;
  }
  if (entries.empty()) {
    *error = u"The workbook has no sheets.";
    return false;
  }
  std::vector<std::u16string> strings;
  if (zip.Has("xl/sharedStrings.xml")) {
    if (!zip.Read("xl/sharedStrings.xml", &text, error) || !ReadSharedStrings(text, &strings, error)) return false;
  }
  StyleTables styles;
  if (zip.Has("xl/styles.xml")) {
    if (!zip.Read("xl/styles.xml", &text, error) || !ReadStyles(text, &styles, error)) return false;
  }
  // Maps a position in cellXfs to the workbook's own style id. There must be one entry per xf, in
  // order, because the s attribute of a cell is used as the index.
  std::vector<uint32_t> xfStyles;
  for (const Style &style : styles.xfs) xfStyles.push_back(book->Intern(style));
  size_t cellCount = 0;
  for (const SheetEntry &entry : entries) {
    auto sheet = std::make_shared<Sheet>();
    sheet->name = entry.name;
    sheet->part = entry.part;
    // FindSheet sees only the sheets already added, so a repeated name is caught at its second
    // use.
    if (!ValidSheetName(sheet->name) || book->FindSheet(sheet->name)) {
      *error = u"The workbook has a sheet name that is not valid or not unique.";
      return false;
    }
    // A chart sheet or a missing part: the sheet is there, without cells.
    if (!entry.part.empty() && zip.Has(entry.part) && entry.part.find("worksheets/") != std::string::npos) {
      if (!zip.Read(entry.part, &text, error) ||
          !ReadSheet(text, strings, styles, xfStyles, book, sheet.get(), &cellCount, error))
        return false;
    }
    book->sheets.push_back(std::move(sheet));
  }
  // Each entry adds exactly one sheet, even one without cells, so the tab number from the file
  // still matches the position here. A number out of range falls back to the first sheet.
  book->active = activeTab >= 0 && size_t(activeTab) < book->sheets.size() ? size_t(activeTab) : 0;
  book->nextSheet = int(book->sheets.size()) + 1;
  return true;
}

}  // namespace qv::excel
