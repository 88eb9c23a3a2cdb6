// iExchangeDataEdit: the look-up term editing page ("lupexdedit", dialog 301, run modally in
// frame dialog 1001): the terms of one entry in the source and the target language, each half
// with the property table of its chosen term, and the write-back to the look-up server. The
// record set object opens it (OpenTermEditor); scripts drive it through the term page members.
#pragma once
#include <interfaces/exchange.h>

#include "automation/dispatch.h"
#include "lookupquery.h"
#include "termhalf.h"
#include "windows/cmdui.h"
#include "windows/termpage.h"

class iExchangeData;

enum : UINT {
  IDD_LOOKUP_TERM_PAGE = 301,
  IDS_LOOKUP_TERM_TITLE = 301,      // "Edit terminology"
  IDS_LOOKUP_NO_CHANGES = 302,      // "no changes to existing term"
  IDS_LOOKUP_SOURCE_LABEL = 108,    // "&Source language (%i):\r\n%s"
  IDS_LOOKUP_TARGET_LABEL = 109,
  IDC_LOOKUP_SOURCE_LABEL = 101,
  IDC_LOOKUP_SOURCE_ADD = 102,      // F6
  IDC_LOOKUP_SOURCE_DELETE = 103,   // F7
  IDC_LOOKUP_SOURCE_TERMS = 104,
  IDC_LOOKUP_SOURCE_GRID = 105,
  IDC_LOOKUP_SOURCE_SAVE = 106,     // F5
  IDC_LOOKUP_FIND_ENTRY = 107,      // F3, no button
  IDC_LOOKUP_TARGET_LABEL = 111,
  IDC_LOOKUP_TARGET_ADD = 112,      // F10
  IDC_LOOKUP_TARGET_DELETE = 113,   // F11
  IDC_LOOKUP_TARGET_TERMS = 114,
  IDC_LOOKUP_TARGET_GRID = 115,
  IDC_LOOKUP_TARGET_SAVE = 116,     // F9
  IDC_LOOKUP_STATUS = 121,
  IDC_LOOKUP_REFRESH = 122,
  IDI_LOOKUP_DELETE = 101,
  IDI_LOOKUP_ADD = 102,
  IDI_LOOKUP_SAVE = 103,
  LOOKUP_STATUS_TIMER = 100,
  LOOKUP_STATUS_MS = 3000,
};

// What the record set asks for when it opens the page.
struct TERM_EDIT_REQUEST {
  const WCHAR *sourceTerm;
  const WCHAR *targetTerm;
  LONG sourceLcid;
  LONG targetLcid;
  LONG entryId;
};

class iExchangeDataEdit final : public bDispatch,
                                public biTermPage,
                                public IExchangeDataCommand,
                                public vUIwnd,
                                public vTermHalfPage {
 public:
  using CLanguageData = CLookUpLanguageHalf;
  enum Side { kSource = 0, kTarget = 1 };

  // The page of an owner: the kept one when only the owner holds it (bound to the owner and
  // its factory again), else a new one; the request is set. E_POINTER without an owner or a
  // factory, E_OUTOFMEMORY when no page could be made (the slot then holds null).
  static HRESULT OpenTermEditor(iExchangeData *owner, iTableFactory *factory, const TERM_EDIT_REQUEST &request,
                                iExchangeDataEdit **slot);

  iExchangeDataEdit(iExchangeData *owner, iTableFactory *factory);
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  // ---- scripting ----
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  // ---- IExchangeDataCommand ----
  HRESULT SetValue(DWORD what, const void *value, ULONG size) override;
  HRESULT GetValue(DWORD what, void *buffer, ULONG *size) override;
  HRESULT GetObject(DWORD, REFIID, void **out) override;
  HRESULT Execute(DWORD command, DWORD_PTR first, DWORD_PTR second) override;
  // ---- the page ----
  HRESULT Apply() override { return S_OK; }
  HRESULT Validate() override { return S_OK; }
  HRESULT GetHint(WCHAR **) override { return E_NOTIMPL; }
  HRESULT Help(LPCOLESTR) override { return E_NOTIMPL; }
  HRESULT GetIconLocation(UINT, LPWSTR, UINT, int *, UINT *) override { return E_NOTIMPL; }
  HRESULT Extract(LPCWSTR, UINT, HICON *, HICON *, UINT) override { return E_NOTIMPL; }
  HRESULT SaveValues() override;
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;
  HRESULT TranslateAccelerator(MSG *msg) override;
  void OnInitDialog() override;
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void OnSaveValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void OnNcDestroy() override;
  // ---- vTermHalfPage ----
  HWND HalfPageWindow() override { return hwnd && IsWindow(hwnd) ? hwnd : nullptr; }
  HRESULT HalfService(REFIID riid, void **ppv) override { return QueryHostInterface(riid, ppv); }

  // ---- the page's own ----
  void SetRequest(const TERM_EDIT_REQUEST &request);
  void Rebind(iExchangeData *owner, iTableFactory *factory);
  void Detach() { owner = nullptr; }
  // The owner's entry of a source term; 0 without an owner.
  LONG LookUpEntryId(const WCHAR *text);
  // Fills a half's term list from the server and selects its term (the half's text when it is
  // one of the terms, else the first).
  void FillTermList(Side side);
  void ReloadTerms(Side side);
  void RefreshTables();
  // The commands of the buttons and keys.
  void SaveTerm(Side side, bool add);
  void DeleteTerm(Side side);
  void FindEntry();
  void Refresh();
  // The status line; a text that is not empty is cleared by timer 100 after 3,000 ms.
  void SetStatus(const WCHAR *text);

  CLanguageData &Half(Side side) { return side == kSource ? source : target; }
  LONG EntryId() const { return entryId; }
  LONG Lcid(Side side) const { return side == kSource ? sourceLcid : targetLcid; }
  CLookUpQuery &Query() { return query; }
  const std::u16string &Status() const { return status; }
  CStringPool *Pool() const { return pool; }

 private:
  ~iExchangeDataEdit() override;
  const WCHAR *Title() override;
  void ReadPass();
  void WritePass();
  void BuildAccelerators();

  // ---- message map handlers ----
  void OnCmdUI(WPARAM *wParam, LPARAM *lParam);
  void OnPageCommand(WPARAM *wParam, LPARAM *lParam);
  void OnTermChosen(WPARAM *wParam, LPARAM *lParam);
  void OnStatusTimer(WPARAM *wParam, LPARAM *lParam);
  void OnPropertiesChanged(WPARAM *wParam, LPARAM *lParam);

  iExchangeData *owner;
  CStringPool *pool;
  CLookUpQuery query;
  LONG sourceLcid = 0, targetLcid = 0;
  LONG entryId = 0;
  HFONT pageFont = nullptr;
  CLanguageData source, target;
  DWORD comboFonts = 0;  // bit per side: the combo draws with the half's font
  std::u16string status;

  static MessageMap map_;
  static MessageMapEntry entries_[21];
};
