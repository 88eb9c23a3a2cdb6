// BIFF workbooks (.xls) through freexl: sheet names and values, no formats.
#include <cstdio>
#include <freexl.h>
#include <win32/wstring.h>

#include "files.h"

namespace qv::excel {
namespace {

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" or "HH:MM:SS" as days since 1899-12-30.
bool DateSerial(const char *text, double *serial) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  double days = 0;
  if (std::sscanf(text, "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) >= 3) {
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > 31) return false;
    // Days from civil (Howard Hinnant's algorithm), then from 1899-12-30.
    int yy = mo <= 2 ? y - 1 : y;
    int era = (yy >= 0 ? yy : yy - 399) / 400;
    int yoe = yy - era * 400;
    int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    long epoch = long(era) * 146097 + doe - 719468;  // days since 1970-01-01
    days = double(epoch + 25569);
  } else if (std::sscanf(text, "%d:%d:%d", &h, &mi, &s) == 3) {
    days = 0;
  } else {
    return false;
  }
  *serial = days + (h * 3600 + mi * 60 + s) / 86400.0;
  return true;
}

}  // namespace

bool ReadXls(const std::string &path, Workbook *book, std::u16string *error) {
  const void *handle = nullptr;
  int rc = freexl_open(path.c_str(), &handle);
  struct Closer {
    const void *&h;
    ~Closer() {
      if (h) freexl_close(h);
    }
  } closer{handle};
  if (rc != FREEXL_OK) {
    *error = u"The .xls file cannot be read.";
    return false;
  }
  unsigned int count = 0;
  if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK || count == 0) {
    *error = u"The .xls file has no sheets.";
    return false;
  }
  size_t cells = 0;
  for (unsigned short i = 0; i < count; ++i) {
    const char *name = nullptr;
    auto sheet = std::make_shared<Sheet>();
    if (freexl_get_worksheet_name(handle, i, &name) != FREEXL_OK || !name) {
      *error = u"A sheet of the .xls file cannot be read.";
      return false;
    }
    sheet->name = qv::FromUtf8(name);
    if (!ValidSheetName(sheet->name) || book->FindSheet(sheet->name)) {
      *error = u"The workbook has a sheet name that is not valid or not unique.";
      return false;
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(handle, i) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK) {
      *error = u"A sheet of the .xls file cannot be read.";
      return false;
    }
    if (rows > unsigned(kMaxRows) || columns > kMaxColumns || uint64_t(rows) * columns > uint64_t(kMaxRangeCells)) {
      *error = u"A sheet of the .xls file is too large.";
      return false;
    }
    for (unsigned int r = 0; r < rows; ++r) {
      for (unsigned short c = 0; c < columns; ++c) {
        FreeXL_CellValue value{};
        if (freexl_get_cell_value(handle, r, c, &value) != FREEXL_OK) continue;
        Cell cell;
        switch (value.type) {
          case FREEXL_CELL_INT:
            cell.kind = Kind::Number;
            cell.number = value.value.int_value;
            break;
          case FREEXL_CELL_DOUBLE:
            cell.kind = Kind::Number;
            cell.number = value.value.double_value;
            break;
          case FREEXL_CELL_TEXT:
          case FREEXL_CELL_SST_TEXT:
            cell.kind = Kind::Text;
            cell.text = qv::FromUtf8(value.value.text_value ? value.value.text_value : "");
            break;
          case FREEXL_CELL_DATE:
          case FREEXL_CELL_DATETIME:
          case FREEXL_CELL_TIME:
            if (value.value.text_value && DateSerial(value.value.text_value, &cell.number)) cell.kind = Kind::Date;
            break;
          default: break;
        }
        if (cell.kind == Kind::Empty) continue;
        if (++cells > kMaxWorkbookCells) {
          *error = u"The workbook has too many cells.";
          return false;
        }
        sheet->cells[CellKey(int32_t(r + 1), int32_t(c + 1))] = std::move(cell);
      }
    }
    book->sheets.push_back(std::move(sheet));
  }
  book->nextSheet = int(book->sheets.size()) + 1;
  return true;
}

}  // namespace qv::excel
