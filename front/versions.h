// The module versions dialog: the program and every module of its bin folder with
// description, versions and plug-in kinds, sortable, saved as a tab-separated list; one page
// per installed interface language compares each module with its language module.
#pragma once
#include <string>
#include <vector>
#include <win32/win32.h>
#include <win32/commctrl.h>
#include "csv/csvio.h"
#include "objects/strpool.h"
#include "segdialog.h"
#include "toolkit/shelf.h"
#include "versionmodules.h"
#include "windows/dlg.h"
#include "windows/resize.h"

// Numbers of the dialog's templates, controls, bitmap and texts.
constexpr UINT IDD_VERSIONS = 201;
constexpr UINT IDD_VERSIONS_MODULES = 2011;
constexpr UINT IDD_VERSIONS_LANGUAGE = 2012;
constexpr UINT IDB_VERSIONS = 201;
constexpr UINT IDC_VERSIONS_SHELF = 101;
constexpr UINT IDC_VERSIONS_SAVE = 102;
constexpr UINT IDC_VERSIONS_HELP = 9;
constexpr UINT IDC_VERSIONS_MODULES = 1101;
constexpr UINT IDC_VERSIONS_LANGUAGE = 1201;

// The page of the versions dialog: a child dialog with its own anchoring. Its commands and
// notifications go to its parent unchanged.
class CDlgBlindPages : public bDlg, public dlgResize {
 public:
  CDlgBlindPages();
  ~CDlgBlindPages() override;

  // The page from template `number` of the interface texts, as a child of `parent`.
  bool CreatePage(UINT number, HWND parent);
  void OnInitDialog() override;
  void OnCommand(WPARAM *wParam, LPARAM *lParam) override;

  void WmSize(WPARAM *wParam, LPARAM *lParam);
  void WmGetMinMaxInfo(WPARAM *wParam, LPARAM *lParam);
  void WmNotify(WPARAM *wParam, LPARAM *lParam);

 private:
  static MessageMap map_;
  static MessageMapEntry entries_[4];
};

class CDlgVersionen : public bDlgResize {
 public:
  // Where the local time comes from (tests give a fixed one).
  typedef void (*PFN_LOCALTIME)(SYSTEMTIME *time);

  CDlgVersionen();
  ~CDlgVersionen() override;

  // Runs the dialog modally from template 201 of the interface texts; its end code.
  int DoModal(HWND parent);

  // The folder of the modules and of the "mls" language folders, with its closing
  // separator: the bin folder beside the program unless set.
  void SetBinFolder(const WCHAR *folder);
  const std::u16string &BinFolder() const { return binFolder; }
  // The folder every new dialog starts with (null: the bin folder beside the program again).
  static void SetDefaultBinFolder(const WCHAR *folder);
  static void SetLocalTimeSource(PFN_LOCALTIME source);
  // "%04i-%02i-%02i_%02i%02i.csv" of the time.
  static std::u16string ProposedFileName(const SYSTEMTIME &time);

  void OnInitDialog() override;
  void OnDestroy() override;

  const dbcsvIO &Table() const { return table; }
  CShelf &Shelf() { return shelf; }
  int PageCount() const { return static_cast<int>(pages.size()); }
  CDlgBlindPages *Page(int index) const;
  int CurrentPage() const { return current; }
  // Whether the module of a table row holds its history page.
  bool RowHasHistory(UINT row) const { return row < history.size() && history[row]; }

  void SaveList();
  void ShowHistory();
  void ShowPage(int index);

  // ---- handlers ----
  void CmdSave(WPARAM *wParam, LPARAM *lParam);
  void CmdHelp(WPARAM *wParam, LPARAM *lParam);
  void StateHelp(WPARAM *wParam, LPARAM *lParam);
  void WmListNotify(WPARAM *wParam, LPARAM *lParam);
  void WmShelfNotify(WPARAM *wParam, LPARAM *lParam);
  void WmSizeDialog(WPARAM *wParam, LPARAM *lParam);

 private:
  void AddShelfPage(CDlgBlindPages *page);
  void FillModuleTable();
  void AddModuleRow(const WCHAR *path);
  void AddLanguagePage(DWORD language);
  void FillList(HWND list, const dbcsvIO &rows, const std::vector<int> &results, const std::vector<bool> &histories);
  void PlaceCurrentPage();
  // The table row of the selected item of the module list; -1 for none.
  int SelectedRow() const;
  HWND ModuleList() const;
  const WCHAR *Text(UINT number);

  tStrPool<WCHAR> pool;
  dbcsvIO table;
  CShelf shelf;
  std::vector<CDlgBlindPages *> pages;
  std::vector<bool> history;
  HIMAGELIST images = nullptr;
  int current = -1;
  std::u16string binFolder;

  static MessageMap map_;
  static MessageMapEntry entries_[7];
};
