// A parent window that records the grid's notifications and can answer them, a recording
// notification handler and a table data handler for grid tests.
#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>
#include <win32/win32.h>

#include "grid/chart.h"

namespace gridtest {

struct Notice {
  int code;
  std::vector<tagCELL> oldCells, newCells;
};

class Parent {
 public:
  Parent(int width, int height, DWORD style = WS_POPUP | WS_VISIBLE);
  ~Parent();
  HWND window = nullptr;
  std::vector<Notice> notices;
  std::map<int, LRESULT> answers;  // by notification code
  std::vector<UINT> commands;
  int Count(int code) const;
};

class Listener : public vChartNotifyHandler {
 public:
  void OnFocus(int) override {}
  void OnMouse(const tagCELL cell, UINT message) override { mouse.emplace_back(cell, message); }
  void OnDblClick(const tagCELL) override {}
  void OnSelChange(const tagCELL *, int, const tagCELL *, int) override { ++selChanges; }
  int OnContextMenu(const tagCELL, int) override { return 0; }
  void OnCellChanged(const tagCELL cell, const WCHAR *text) override { changed.emplace_back(cell, text); }
  const WCHAR *Complete(const tagCELL, const WCHAR *, int *, int *) override { return nullptr; }
  void OnCreate(HWND) override {}
  void OnDestroy(HWND) override {}
  void OnChar(WCHAR) override {}
  std::vector<std::pair<tagCELL, UINT>> mouse;
  std::vector<std::pair<tagCELL, std::u16string>> changed;
  int selChanges = 0;
};

// Columns x rows of texts "c<column>r<row>"; column 0 holds the row titles "R<row>" when
// asked; a drop-button column and read-only cells; stored texts override the pattern.
class Table : public vChartDataDefaults {
 public:
  Table(int columns, int rows) : columnCount(columns), rowCount(rows) {}
  void GetSize(int *c, int *r) override {
    *c = columnCount;
    *r = rowCount;
  }
  int SetSize(unsigned c, unsigned r) override {
    ++sizeRequests;
    if (!growable || int(c) != columnCount) return 0;
    rowCount = int(r);
    return 1;
  }
  int SetText(unsigned column, unsigned row, const WCHAR *text) override;
  const WCHAR *GetText(unsigned column, unsigned row) override;
  const WCHAR *GetColumnTitle(unsigned column) override;
  const WCHAR *GetRowTitle(unsigned row) override;
  int GetCellFlags(unsigned column, unsigned row) override;
  int GetColumnInfo(unsigned index, int kind) override;
  int Sort(unsigned column, unsigned *rows, unsigned count, int one, int command) override;
  int BeginEdit(unsigned, unsigned, const RECT *) override { return 0; }

  int columnCount, rowCount;
  bool rowTitles = false, growable = false, sortable = true;
  int dropColumn = -1, readOnlyColumn = -1, noEditColumn = -1;
  int sizeRequests = 0, sorts = 0;
  std::vector<std::u16string> setTexts;
  std::map<std::pair<unsigned, unsigned>, std::u16string> texts;
  std::map<int, int> info;  // kind -> answer for every index
  std::u16string scratch;
};

}  // namespace gridtest
