// iDlgSingleProcess: the single check dialog. It runs one check that works alone over the
// project in a sequence of pages without a page tree: the chooser of the single checks (with
// two or more), the chosen check's pages, then the result page with a filter bar above it
// and a bar of Back, Next and the result commands below.
#pragma once
#include <interfaces/plugin.h>
#include "objects/arr.h"
#include "settings/dlgsettings.h"

class iPageCheckSingle;
class iPageSingleResult;

QV_DEFINE_GUID(CLSID_iDlgSingleProcess, 0x3FB6605E, 0xF73B, 0x168F, 0x0B, 0xAA, 0x4D, 0x19, 0x96, 0x88, 0xED, 0x3A);
QV_DEFINE_GUID(CLSID_SingleButtonBar, 0x40DA2540, 0x0098, 0x023D, 0x55, 0x8A, 0x7F, 0x80, 0xFE, 0xC5, 0x25, 0xF5);
QV_DEFINE_GUID(CLSID_SingleFilterBar, 0xFE8159AF, 0xF9D8, 0xEE7D, 0x30, 0x8E, 0x7C, 0x4C, 0x7B, 0xA8, 0x1B, 0x18);

class iDlgSingleProcess final : public bDlgSettings {
 public:
  enum : UINT {
    kTemplate = 120,
    kAccelerators = 120,
    kButtonBar = 12003,
    kFilterBar = 12004,
    kButtonPane = 56,
    kFilterPane = 57,
    kAcceptAll = 108,
    kNoError = 109,
    kIsError = 110,
    kFilterList = 111,
    kFilterEdit = 112,
  };
  enum : DWORD { kAcceptOne = 12, kAcceptEvery = 15 };

  iDlgSingleProcess();

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDlgSettings::AddRef(); }
  ULONG Release() override { return bDlgSettings::Release(); }
  HRESULT GetClassID(CLSID *clsid) override;

  // ---- the application's operations ----
  // Every single check of the collection kept, every import filter handed to the result page.
  HRESULT SetSinglePlugins(IUnknown *collection);
  // The project object (or null) for the result page.
  HRESULT SetProject(IDispatch *project);
  // The result page's table (one reference) and the result code.
  HRESULT GetResult(IUnknown **table, DWORD *code);
  int DoModal(HWND owner) override;

  // ---- the settings dialog ----
  int LayoutPanes() override;
  HWND CreatePane(UINT id, HWND parent, const RECT *rect) override;
  HRESULT BuildSettingsTree(INode **out, int forDisplay) override;
  int FiltersSingleChecks() override { return checks.Count() < 2 ? 1 : 0; }
  int EnableControl(UINT id, int enable) override;
  int UpdatePageState(IPropertyPage *page) override;
  const MessageMap *GetMessageMap() override { return &map_; }
  // Cancel, Escape or closing: a run of the result page still going stops.
  void OnCancel() override;

  // ---- handlers of the map ----
  void OnBack(WPARAM *wParam, LPARAM *lParam);
  void OnNext(WPARAM *wParam, LPARAM *lParam);
  void OnAcceptError(WPARAM *wParam, LPARAM *lParam);
  void OnAcceptAll(WPARAM *wParam, LPARAM *lParam);
  void OnNoError(WPARAM *wParam, LPARAM *lParam);
  void OnIsError(WPARAM *wParam, LPARAM *lParam);
  void OnFilterList(WPARAM *wParam, LPARAM *lParam);
  void OnFilterEdit(WPARAM *wParam, LPARAM *lParam);

  // The rows of the result page narrowed by the filter bar's texts.
  void ApplyFilter();
  void ShowFilterBar();
  void HideFilterBar();

  DWORD ResultCode() const { return resultCode; }
  UINT CheckCount() const { return checks.Count(); }
  ISingleProcessSegments *Check(UINT i) const { return checks[i]; }
  iPageCheckSingle *ChooserPage() const { return chooser; }
  iPageSingleResult *ResultPage() const { return result; }
  HWND ButtonBar() const { return buttonBar.GetHwnd(); }
  HWND FilterBar() const { return filterBar.GetHwnd(); }

 private:
  ~iDlgSingleProcess() override;
  void ReleaseChecks();
  // The error list's "Selection" gets the value 1 under name.
  void SetSelection(const WCHAR *name);
  HWND MakeBar(CDlgStatic &bar, UINT dialog, const GUID &identity, HWND parent);
  void RelayoutSplit();
  void FitPanes();

  CDlgStatic buttonBar;
  CDlgStatic filterBar;
  iPageCheckSingle *chooser = nullptr;
  iPageSingleResult *result = nullptr;
  tArr<ISingleProcessSegments *> checks;
  DWORD resultCode = 0;

  static MessageMap map_;
  static MessageMapEntry entries_[8];
};

// The settings dialog's advanced level of a user mode: mode - 3 for modes 4 to 99, else 0.
DWORD AdvancedLevel(DWORD mode);
// The filter bar's edit is shown for user modes 2 and 3 and the advanced modes with a level.
bool SingleFilterEditShown(DWORD mode);
