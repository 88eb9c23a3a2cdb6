// iMultitermSourcePage: the selection page of a source object ("mtexdata", dialog 102): the
// termbase, the user name and password, the source and target index and the field filter. It
// is a part of the source object made when a page interface is asked for: it keeps the source
// (and, while it lives, the host), the source keeps only a pointer back to it, so that the
// sources the plug-in caches never hold the host.
#pragma once
#include "source.h"
#include "windows/textspage.h"

enum : UINT {
  IDS_MT_SOURCE_PAGE_TITLE = 102,  // "MultiTerm data source"
  IDS_MT_FIELD = 104,              // "Field"
  IDS_MT_VALUE = 105,              // "Value"
  IDD_MT_SOURCE_PAGE = 102,
  IDC_MT_DATABASE = 101,
  IDC_MT_OPEN = 102,
  IDC_MT_SOURCE_INDEX = 103,
  IDC_MT_TARGET_INDEX = 104,
  IDC_MT_USER = 105,
  IDC_MT_PASSWORD = 106,
  IDC_MT_FIELDS = 107,
  IDC_MT_VALUES = 108,
  IDC_MT_CONDITIONS = 109,
  IDC_MT_ADD = 110,
  IDC_MT_REMOVE = 111,
  IDC_MT_SHOW_SQL = 112,
  IDC_MT_EXTRA_FIELD = 113,
  IDC_MT_CASE_FIELDS = 114,
  IDC_MT_EXTRA_LABEL = 115,
};

class iMultitermSourcePage final : public bUnk, public biTextsPage {
 public:
  explicit iMultitermSourcePage(iMultitermSource *source);
  // Page interfaces from the page; everything else (IUnknown too) from the source.
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT PageInterface(REFIID riid, void **ppv);

  // ---- IPropertyPage, IPropertyValidate ----
  HRESULT Apply() override;
  HRESULT Validate() override;
  HRESULT GetIconLocation(UINT, LPWSTR, UINT, int *, UINT *) override { return E_NOTIMPL; }
  HRESULT Extract(LPCWSTR, UINT, HICON *, HICON *, UINT) override { return E_NOTIMPL; }
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  // ---- IHostDepends: the page's host; the term table's row objects ----
  HRESULT SetHost(IUnknown *host) override;
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;

  // ---- the page ----
  void OnInitDialog() override;
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void OnSaveValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void OnCommand(WPARAM *wParam, LPARAM *lParam) override;
  void OnNcDestroy() override;

  // Opens the connection again and, with the page's window, fills the index and field lists
  // and takes the chosen indexes as the source and target language.
  void Reload();
  bool ControlsReady() const { return controlsReady; }

 private:
  ~iMultitermSourcePage() override;
  const WCHAR *Title() override;
  void ApplyVisibility();
  void FillIndexes();
  void FillFields();
  void FillValues();
  // Takes the login box's text; when it changed, the table goes and the connection is opened
  // again.
  void TakeLogin(UINT id);
  void Changed();

  iMultitermSource *source;
  bool controlsReady = false;
};
