// CTabDialog: a modeless dialog with a tab control and one child page per tab, each made
// from a dialog template with the look's font; only the selected page is visible.
#pragma once
#include "windows/colors.h"
#include "windows/dlg.h"
#include "windows/resize.h"

class bMultiLangModule;

// What the pages' dialog procedure asks of the tab dialog.
class vTabDlgParent {
 public:
  virtual void OnPageSize(HWND page, WPARAM wParam, LPARAM lParam) = 0;
  // True: handled, *result is the dialog procedure's answer.
  virtual bool OnPageMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) = 0;

 protected:
  ~vTabDlgParent() = default;
};

// Told when a page is shown (twice: before its style changes and after its frame was
// recomputed) and when it is hidden.
class vTabPageObserver {
 public:
  virtual void OnPageShowing(HWND page, UINT templateNumber) = 0;
  virtual void OnPageHidden(HWND page, UINT templateNumber) = 0;

 protected:
  ~vTabPageObserver() = default;
};

// Told when a tab's page window has been made (before it is shown).
class vTabNotify {
 public:
  virtual void OnTabCreated(HWND page, UINT templateNumber) = 0;

 protected:
  ~vTabNotify() = default;
};

class CTabDialog : public bDlg, public vTabDlgParent, public bColoredDialog {
 public:
  struct PAGE {
    UINT templateNumber;
    HWND window;
  };

  // Templates come from the module's interface-text resources.
  explicit CTabDialog(bMultiLangModule *texts);
  ~CTabDialog() override;

  bool Create(UINT templateNumber, UINT tabControlId, HWND parent);
  // The same dialog run modally over owner; -1 when the template is missing.
  int RunModal(UINT templateNumber, UINT tabControlId, HWND owner);
  void AddPage(UINT templateNumber);
  void RemoveAllPages();
  void SelectPage(int index);
  void SetObserver(vTabPageObserver *pageObserver) { observer = pageObserver; }
  void SetNotify(vTabNotify *sink) { notify = sink; }
  // Called with each page window as soon as it is made, before its caption becomes the
  // tab's label (the page base translates the page's texts there).
  using PageMadeHook = void (*)(void *context, HWND page);
  void SetPageMadeHook(PageMadeHook hook, void *context) {
    pageMade = hook;
    pageMadeContext = context;
  }
  void SetOuterAnchoring(dlgResize *anchoring);
  dlgResize *GetPageAnchoring();
  HWND FindControl(UINT id) const;
  HWND GetCurrentPageWindow() const;
  UINT GetCurrentPageTemplate() const;
  void GetPageArea(RECT *area) const;
  int CurrentPage() const { return currentPage; }
  UINT PageCount() const { return pages.Count(); }
  const PAGE &Page(UINT i) const { return pages[i]; }

  // ---- bDlg ----
  void OnNotify(WPARAM *wParam, LPARAM *lParam) override;
  void OnInitDialog() override;
  void OnNcDestroy() override;
  const MessageMap *GetMessageMap() override { return &map_; }

  // ---- vTabDlgParent ----
  void OnPageSize(HWND page, WPARAM wParam, LPARAM lParam) override;
  bool OnPageMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) override;

  static INT_PTR CALLBACK TabPageDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

  // ---- handlers ----
  void WmCtlColor(WPARAM *wParam, LPARAM *lParam);
  void WmPrintClient(WPARAM *wParam, LPARAM *lParam);

 private:
  HWND TabControl() const { return hwnd ? GetDlgItem(hwnd, static_cast<int>(tabControlId)) : nullptr; }
  // A template of the module rewritten with the look's font into `copy`; null when missing.
  const DLGTEMPLATE *LoadTemplate(UINT number, tArr<BYTE> &copy);
  void CreatePage(HWND tab, UINT index);
  void ShowPage(UINT index);
  void HidePage(UINT index);
  // The tab that shows the page (its item data), -1 when none does.
  int TabOfPage(UINT index) const;
  bool IsValid(int index) const { return index >= 0 && static_cast<UINT>(index) < pages.Count(); }

  bMultiLangModule *texts;
  UINT templateNumber = 0;
  UINT tabControlId = 0;
  vTabPageObserver *observer = nullptr;
  vTabNotify *notify = nullptr;
  PageMadeHook pageMade = nullptr;
  void *pageMadeContext = nullptr;
  tArr<PAGE> pages;
  int currentPage = -1;
  dlgResize *outer = nullptr;
  dlgResize pageAnchoring;
  int lastSelection = 0;

  static MessageMap map_;
  static MessageMapEntry entries_[4];
};
