// Workbooks written and read back through the office stand-in, for the Excel source's tests.
#pragma once
#include <filesystem>
#include <string>
#include <vector>
#include <win32/oleauto.h>

class CDispCall;

namespace xlstest {

using Grid = std::vector<std::vector<std::u16string>>;

std::u16string U16(const std::filesystem::path &path);
// The tests do not depend on a converter the machine may have.
void NoConverter();
IDispatch *Object(CDispCall &call);
IDispatch *Get(IDispatch *object, const char16_t *member);
// A workbook written through the stand-in: sheets of cells, the first sheet's cell grid at
// (row0, column0) 1-based; the active sheet is the last one given.
void WriteWorkbook(const std::filesystem::path &path, const std::vector<Grid> &sheets, int row0 = 1, int column0 = 1);
// The first sheet's used range read back through the stand-in.
Grid ReadWorkbook(const std::filesystem::path &path);

}  // namespace xlstest
