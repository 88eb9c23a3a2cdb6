// iProfile_Table: the error table's columns in the program settings: which columns the
// table shows and in which order, automatic column width and the display of notes. The
// columns come from the error list; the choice is kept in the profile's section
// "TableView" ("Order": one 12-byte record per column, "ColAutoWidth": the flags).
#pragma once
#include <string>
#include <vector>
#include "settings/profilepage.h"

class iProfile_Table final : public bProfilePage {
 public:
  enum : UINT {
    kTemplate = 11704,
    kList = 101,
    kAutoWidth = 102,
    kNotes = 103,
    kUp = 104,
    kDown = 105,
    kReset = 106,
    kUpIcon = 701,
    kDownIcon = 702,
    kColumnsText = 1301,
  };
  // The fifteenth column of the error list, listed from user mode 2 ("Advanced") on.
  static constexpr int kAdvancedColumn = 14;

  struct _COLUMN {
    std::u16string name;
    int32_t visible;
    int32_t order;
    int32_t width;
  };

  iProfile_Table();
  ~iProfile_Table() override;

  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void OnCommand(WPARAM *wParam, LPARAM *lParam) override;

  // Moves the selected row up (-1) or down (+1) by exchanging the two columns' orders.
  void MoveSelected(int step);
  // Every column back to the error list's first nine shown in storage order; flags 3.
  void Reset();

  const std::vector<_COLUMN> &Columns() const { return columns; }
  // The storage indexes of the listed rows, in row order.
  const std::vector<int> &Listed() const { return listed; }
  DWORD Flags() const { return flags; }

  void OnListNotify(WPARAM *wParam, LPARAM *lParam);
  void OnPageSize(WPARAM *wParam, LPARAM *lParam);

 private:
  bool Passes(int index) const { return index != kAdvancedColumn || userMode >= 2; }
  // The error list's columns (empty without one).
  void ReadListColumns(bool reset);
  // The storage indexes sorted by order (ties in storage order).
  std::vector<int> SortedByOrder() const;
  void FillList();
  void ReadList();
  void UpdateButtons();
  int SelectedRow() const;

  std::vector<_COLUMN> columns;
  std::vector<int> listed;
  DWORD flags = 3;
  HICON icons[2] = {};

  static MessageMap map_;
  static MessageMapEntry entries_[2];
};

HRESULT CreateTablePage(IPropertyPage **page);
