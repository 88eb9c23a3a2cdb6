/*
 * Holds the rules of the workbook data: which style a cell shows, how sheets are named and found,
 * how references and escaped texts are read and written, and which number formats mean dates.
 * Cells, columns and sheets keep style indexes into one list per workbook, which Intern extends
 * and StyleAt resolves. The remaining functions work on their arguments alone.
 */
#include "model.h"

#include <win32/wstring.h>

namespace qv::excel {

const std::array<uint32_t, 56> kPalette = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000,
    0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF,
    0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000,
    0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966,
    0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

// Some colours occur twice in the palette and the first entry wins: 0x000080 is entry 11 and entry
// 25, and answers 11.
int32_t PaletteIndexOf(uint32_t rgb) {
  for (size_t i = 0; i < kPalette.size(); ++i)
    if (kPalette[i] == rgb) return int32_t(i + 1);
  return 0;
}

uint32_t Sheet::StyleAt(int32_t row, int32_t column) const {
  auto cell = cells.find(CellKey(row, column));
  if (cell != cells.end()) return cell->second.style;
  auto col = columnStyles.find(column);
  if (col != columnStyles.end()) return col->second;
  return sheetStyle ? *sheetStyle : 0;
}

// Equal styles share one index. New ones are appended and nothing is moved, so indexes already
// held by cells and columns stay valid.
uint32_t Workbook::Intern(const Style &style) {
  for (size_t i = 0; i < styles.size(); ++i)
    if (styles[i] == style) return uint32_t(i);
  styles.push_back(style);
  return uint32_t(styles.size() - 1);
}

std::u16string Workbook::NewSheetName() {
  for (;; ++nextSheet) {
    std::u16string name = u"Sheet" + qv::FromUtf8(std::to_string(nextSheet));
    if (!FindSheet(name)) {
      // Moves past the name handed out, so a sheet deleted later does not free its number.
      ++nextSheet;
      return name;
    }
  }
}

std::shared_ptr<Sheet> Workbook::FindSheet(const std::u16string &name) const {
  for (const auto &sheet : sheets)
    if (_wcsicmp(sheet->name.c_str(), name.c_str()) == 0) return sheet;
  return nullptr;
}

bool ValidSheetName(const std::u16string &name) {
  if (name.empty() || name.size() > 31) return false;
  for (char16_t c : name)
    if (c == u'[' || c == u']' || c == u':' || c == u'*' || c == u'?' || c == u'/' || c == u'\\') return false;
  return name.front() != u'\'' && name.back() != u'\'';
}

// Letters count in base 26 with A as 1: "AB12" gives column 1 * 26 + 2 = 28 and row 12. The limits
// of three letters and seven digits end long input early, and the outputs are written only on
// success.
bool ParseCellReference(std::u16string_view text, int32_t *row, int32_t *column) {
  size_t i = 0;
  if (i < text.size() && text[i] == u'$') ++i;
  int64_t col = 0;
  size_t letters = 0;
  while (i < text.size() && ((text[i] >= u'A' && text[i] <= u'Z') || (text[i] >= u'a' && text[i] <= u'z'))) {
    char16_t c = text[i] >= u'a' ? char16_t(text[i] - u'a' + u'A') : text[i];
    col = col * 26 + (c - u'A' + 1);
    if (++letters > 3) return false;
    ++i;
  }
  if (i < text.size() && text[i] == u'$') ++i;
  int64_t r = 0;
  size_t digits = 0;
  while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
    r = r * 10 + (text[i] - u'0');
    if (++digits > 7) return false;
    ++i;
  }
  if (i != text.size() || !letters || !digits || col < 1 || col > kMaxColumns || r < 1 || r > kMaxRows) return false;
  *row = int32_t(r);
  *column = int32_t(col);
  return true;
}

std::string ColumnLetters(int32_t column) {
  std::string out;
  while (column > 0) {
    // There is no zero digit, hence the minus 1: 28 gives rest 1, "B", then 27 / 26 = 1, "A", so
    // "AB". Zero or less gives an empty text.
    int32_t rest = (column - 1) % 26;
    out.insert(out.begin(), char('A' + rest));
    column = (column - 1) / 26;
  }
  return out;
}

bool IsEscapeAt(std::u16string_view text, size_t at) {
  if (at + 7 > text.size() || text[at] != u'_' || text[at + 1] != u'x' || text[at + 6] != u'_') return false;
  for (size_t i = at + 2; i < at + 6; ++i) {
    char16_t c = text[i];
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) return false;
  }
  return true;
}

std::u16string DecodeEscapes(std::u16string text) {
  if (text.find(u"_x") == std::u16string::npos) return text;
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (IsEscapeAt(text, i)) {
      char16_t value = 0;
      for (size_t j = i + 2; j < i + 6; ++j) {
        char16_t c = text[j];
        value = char16_t(value * 16 + (c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10));
      }
      out += value;
      // Continues behind the whole escape, so decoded characters are not read again:
      // "_x005F_x0001_" becomes the plain text "_x0001_".
      i += 7;
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::u16string EncodeEscapes(std::u16string_view text, bool controls) {
  static const char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    bool pairHigh = c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
    if (pairHigh) {
      out += c;
      out += text[++i];
    } else if ((controls && c < 0x20 && c != u'\t' && c != u'\n') || c == 0xFFFE || c == 0xFFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out += u"_x";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
      out += u'_';
    } else if (IsEscapeAt(text, i)) {
      // Only the underscore is replaced; the following rounds copy the rest, so "_x0001_" is
      // written as "_x005F_x0001_".
      out += u"_x005F_";
    } else {
      out += c;
    }
  }
  return out;
}

// Looks for a date or time letter outside quotes. The character after a backslash, '_' or '*' is
// skipped, so 0" days" is no date format while "[h]:mm" is one.
bool IsDateFormat(const std::u16string &format) {
  bool quoted = false;
  for (size_t i = 0; i < format.size(); ++i) {
    char16_t c = format[i];
    if (c == u'"') quoted = !quoted;
    else if (quoted) continue;
    else if (c == u'\\' || c == u'_' || c == u'*') ++i;
    else if (c == u'[') {  // [Red], [$-409]: skipped; [h] elapsed hours count
      size_t end = format.find(u']', i);
      if (end == std::u16string::npos) return false;
      if (end > i + 1 && (format[i + 1] == u'h' || format[i + 1] == u'H' || format[i + 1] == u'm' ||
                          format[i + 1] == u's'))
        return true;
      i = end;
    } else if (c == u'd' || c == u'D' || c == u'm' || c == u'M' || c == u'y' || c == u'Y' || c == u'h' ||
               c == u'H' || c == u's' || c == u'S')
      return true;
  }
  return false;
}

}  // namespace qv::excel
