// Reading back a workbook the Excel report wrote, through a second instance of the
// spreadsheet stand-in: its sheet names, cell texts and (when asked) cell formats.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace stest {

// A workbook read back by a second application: its sheet names and cell texts.
struct ReadBack {
  std::vector<std::u16string> names;
  std::vector<std::vector<std::vector<std::u16string>>> cells;  // sheet, row, column (from 1)
  // With formats: "wrap" and the vertical alignment of each cell ("wrap -4160", "-4107").
  std::vector<std::vector<std::vector<std::u16string>>> formats;
  const std::u16string &At(size_t sheet, size_t row, size_t column) const {
    static const std::u16string none;
    if (sheet >= cells.size() || row >= cells[sheet].size() || column >= cells[sheet][row].size()) return none;
    return cells[sheet][row][column];
  }
  // The row whose first column holds the text; 0 when none does.
  size_t RowOf(size_t sheet, const std::u16string &text, size_t column = 1) const {
    for (size_t r = 1; sheet < cells.size() && r < cells[sheet].size(); ++r)
      if (At(sheet, r, column) == text) return r;
    return 0;
  }
};

// The first rows and columns of every sheet of the workbook at path.
ReadBack Read(const std::filesystem::path &path, int rows, int columns, bool withFormats = false);

}  // namespace stest
