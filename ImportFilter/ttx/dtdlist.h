// CDTDList: which local DTD settings file belongs to which TTX file and the settings
// path it names; kept in the filter's settings and shown in a two-column grid.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include <interfaces/treelist.h>
#include <interfaces/xmldom.h>
#include "grid/chart.h"

class bMultiLangModule;

class CDTDList final : public vChartDataDefaults {
 public:
  // State of a row: 1 assigned (the file existed), 0 assigned without the file, 2 the
  // user declined to assign one.
  enum : LONG { kMissing = 0, kAssigned = 1, kDeclined = 2 };

  explicit CDTDList(bMultiLangModule *texts = nullptr) : texts(texts) {}
  ~CDTDList() override;

  // The rows saved under the element (each of state 1).
  void Load(IQVXmlNode *element);
  // The rows of state 1, numbered from 0, replacing the element's children.
  void Save(IQVXmlDocument *document, IQVXmlNode *element);
  // The row's state with its INI path; 0 (path empty) when there is none. Without a
  // settings path only a file with a single row is found.
  LONG Lookup(const WCHAR *ttx, const WCHAR *settings, std::u16string &ini) const;
  // Updates the file's row of that settings path or inserts one after the file's rows;
  // the row's index. `inserted` tells whether the row is new.
  int Assign(const WCHAR *ttx, const WCHAR *settings, const WCHAR *ini, LONG state, bool *inserted = nullptr);
  // The row's INI path replaced (false when out of range); SetIni shows it in the grid.
  bool SetIni(int row, const WCHAR *ini);
  bool SetIniQuiet(int row, const WCHAR *ini);
  const WCHAR *GetIni(int row) const;
  int Count() const { return static_cast<int>(rows.size()); }
  // A minimal settings file in the private temporary folder, made once and kept until
  // Clear; empty when none could be made.
  std::u16string TemporaryIni();
  // Empties the list and deletes the temporary settings file.
  void Clear();

  // The grid in place of the placeholder control (same place and control number; the
  // placeholder is destroyed); null when the placeholder is not a window.
  HWND PlaceGrid(HWND placeholder);
  HWND GridWindow() const { return grid ? grid->hwnd : nullptr; }
  // The grid once placed; null before.
  CChartControl *Grid() { return grid.get(); }
  // The grid's current row; -1 without grid or outside the list.
  int CurrentRow() const;

  // ---- the grid's data ----
  void GetSize(int *columns, int *rowCount) override;
  const WCHAR *GetText(unsigned column, unsigned row) override;
  const WCHAR *GetColumnTitle(unsigned column) override;
  const WCHAR *GetRowTitle(unsigned row) override;
  int GetColumnInfo(unsigned column, int kind) override;

 private:
  struct ROW {
    std::u16string ttx, settings, ini;
    LONG state;
  };
  // The first row of the TTX file, or where it would go.
  size_t FirstOf(const std::u16string &ttx) const;
  // The grid reads sizes and texts again.
  void Refresh();

  std::vector<ROW> rows;  // sorted by TTX path
  std::u16string temporary;
  std::u16string title;
  bMultiLangModule *texts;
  std::unique_ptr<CChartControl> grid;  // made when the page places it
};
