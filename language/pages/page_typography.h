// The typography page: six panels in a collapsible-panel container, four over character
// tables of the language (character, partner, type, spaces) and two over character lists.
// Every edit goes straight into the language's table; the language writes it when stored.
#pragma once
#include <win32/win32.h>
#include "parsetable_page.h"
#include "typography_rows.h"
#include "windows/blind.h"
#include "windows/dlg.h"
#include "windows/resize.h"

class iParseTable;
class iParseTable_TableData;

// One table of the language with its columns; empty without a table.
class CharTableBinding {
 public:
  CharTableBinding() = default;
  CharTableBinding(const CharTableBinding &) = delete;
  CharTableBinding &operator=(const CharTableBinding &) = delete;
  ~CharTableBinding() { Bind(nullptr, 0); }
  // The table of the key (a reference kept), the previous one released.
  void Bind(iParseTable *language, DWORD key);
  iParseTable_TableData *Table() const { return table; }
  int Rows() const;
  // The list without a selection (row -1) or with the row selected; with the flag an item
  // "none" (data -1) first. Rows are listed only when the table has a "C" column.
  void FillList(HWND list, int selection, bool withEmpty) const;
  void FillPartnerCombo(HWND combo, int selection, bool withEmpty) const;
  int WriteRow(const CharRow &row, int index);

  int character = -1, type = -1, spaces = -1, partner = -1;

 private:
  iParseTable_TableData *table = nullptr;
};

// One list of characters (column "Q").
class CharListBinding {
 public:
  CharListBinding() = default;
  CharListBinding(const CharListBinding &) = delete;
  CharListBinding &operator=(const CharListBinding &) = delete;
  ~CharListBinding() { Bind(nullptr, 0); }
  void Bind(iParseTable *language, DWORD key);
  iParseTable_TableData *Table() const { return table; }
  int Rows() const;
  void FillCombo(HWND combo, int selection) const;

  int text = -1;

 private:
  iParseTable_TableData *table = nullptr;
};

// A panel: a dialog from a panel template whose commands go to its owner unchanged.
class CPage : public bDlg, public dlgResize {
 public:
  CPage(int base, HWND owner);
  ~CPage() override;
  void OnCommand(WPARAM *wParam, LPARAM *lParam) override;
  void OnInitDialog() override;
  void OnSize(WPARAM *wParam, LPARAM *lParam);
  void OnCtlColor(WPARAM *wParam, LPARAM *lParam);
  // -1 for none; the brush is made again on next use.
  void SetBackground(COLORREF colour);
  COLORREF Background() const { return background; }
  CLogFont &PreviewFont() { return previewFont; }
  int Base() const { return base; }

 private:
  int base;
  HWND owner;
  COLORREF background = COLORREF(-1);
  HBRUSH brush = nullptr;
  CLogFont previewFont;
  static MessageMap map_;
  static MessageMapEntry entries_[3];
};

class iParseTable_PageTypography : public iParseTable_Page {
 public:
  static constexpr int kPanelCount = 6, kTablePanels = 4;
  // Control identifiers of a panel before its base is added.
  enum : int {
    kEdit = 101, kTypeLabel = 102, kType = 103, kSpacesLabel = 104, kSpaces = 105, kAdd = 106, kRemove = 107,
    kCode = 108, kPreview = 109, kPartner = 110, kCodeLabel = 111, kList = 112
  };
  // The base of panel 1 to 6.
  static constexpr int Base(int panel) { return panel * 1000; }

  explicit iParseTable_PageTypography(iParseTable *language);
  ~iParseTable_PageTypography() override;
  HRESULT SaveSettings(IParseTable *given) override;
  HRESULT LoadSettings(IParseTable *given) override;
  HRESULT SetHost(IUnknown *newHost) override;
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void OnNcDestroy() override;

  // Destroys and builds again the container and its six panels.
  void BuildPanels();
  CBlind *Container() const { return container; }
  CPage *Panel(int panel) const { return panel >= 1 && panel <= kPanelCount ? panels[panel - 1] : nullptr; }
  const CharTableBinding &TableBinding(int panel) const { return tables[panel - 1]; }
  const CharListBinding &ListBinding(int panel) const { return lists[panel - kTablePanels - 1]; }
  // A control of a panel by its identifier with the base added; null without it.
  HWND PanelControl(int id) const;

  // ---- handlers: the panel is the identifier's thousands ----
  void OnAdd(WPARAM *wParam, LPARAM *lParam);
  void OnRemove(WPARAM *wParam, LPARAM *lParam);
  void OnListNotify(WPARAM *wParam, LPARAM *lParam);
  void OnChoiceNotify(WPARAM *wParam, LPARAM *lParam);
  void Ignore(WPARAM *, LPARAM *) {}

 private:
  void DestroyPanels();
  void ApplyBackground();
  CharRow ReadPanel(int panel, int *row);
  void ShowRow(int panel);
  void UpdatePreview(int panel);
  void AddTableRows(int panel);
  void AddListText(int panel);

  CBlind *container = nullptr;
  CPage *panels[kPanelCount] = {};
  CharTableBinding tables[kTablePanels];
  CharListBinding lists[kPanelCount - kTablePanels];
  static MessageMap map_;
  static MessageMapEntry entries_[34];
};
