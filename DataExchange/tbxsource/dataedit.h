// iExchangeTBXDataEdit: the data edit page of a TBX source (dialog 203). Given a source
// term, it finds the term entries that hold it, offers their source and target terms in two
// combo boxes, shows the fields of the chosen target term of the first entry in an editable
// table and writes the changes back into the document and the file.
#pragma once
#include <string>
#include <vector>
#include <interfaces/exchange.h>
#include <interfaces/xmldom.h>
#include "proptable.h"
#include "windows/cmdui.h"
#include "windows/pagedispatch.h"
#include "windows/proppage.h"

class iExchangeTBX;

class iExchangeTBXDataEdit : public iPropertyPageDispatch,
                             public biPropertyPage,
                             public vUIwnd,
                             public IExchangeDataCommand,
                             public vLanguageDataNotify {
 public:
  enum : UINT {
    kSourceLabel = 101,
    kSourceCombo = 104,
    kF5 = 106,
    kF6 = 102,
    kF7 = 103,
    kSourceTable = 105,
    kTargetLabel = 111,
    kTargetCombo = 114,
    kF9 = 116,
    kF10 = 112,
    kF11 = 113,
    kTargetTable = 115,
    kStatus = 121,
    kRefresh = 122,
    kStatusTimer = 100,
  };
  static constexpr const WCHAR *kOwnMembers = u"SourceLanguage,TargetLanguage,SourceTerm,TargetTerm";
  static constexpr DISPID kOwnBase = 23;

  // The exchange object's object 1: `existing` is reused while only the exchange object
  // holds it, else detached and a new page made. `out` gets the page the exchange object
  // keeps (no extra reference).
  static HRESULT CreateDataEditPage(iExchangeTBX *exchange, iExchangeTBXDataEdit *existing,
                                    iExchangeTBXDataEdit **out);

  iExchangeTBXDataEdit();

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  // Binds the exchange object (not owned) and takes its document; the page is clean after.
  HRESULT SetExchange(iExchangeTBX *exchange);
  // Forgets the exchange object and drops the reference it held on the page.
  void ClearExchange();

  // ---- scripting: "SourceLanguage,TargetLanguage,SourceTerm,TargetTerm", then the page's ----
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;

  // ---- IExchangeDataCommand ----
  HRESULT SetValue(DWORD code, const void *data, ULONG size) override;
  HRESULT GetValue(DWORD code, void *buffer, ULONG *size) override;
  HRESULT GetObject(DWORD kind, REFIID riid, void **out) override;
  HRESULT Execute(DWORD command, DWORD_PTR first, DWORD_PTR second) override;

  // ---- the page ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  const DLGTEMPLATE *GetFrameTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void OnSaveValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void OnInitDialog() override;
  void OnNcDestroy() override;
  HRESULT TranslateAccelerator(MSG *msg) override;
  HRESULT SaveValues() override;
  // Saving keeps the page dirty and open when the file could not be written.
  HRESULT Apply() override;

  // ---- vLanguageDataNotify ----
  void OnDataChanged(void *pane, int code) override;
  int GetPropertyNames(void *pane, std::vector<std::u16string> &names) override;

  // ---- the page's messages ----
  void OnControlState(WPARAM *wParam, LPARAM *lParam);
  void OnButton(WPARAM *wParam, LPARAM *lParam);
  void OnTermCombo(WPARAM *wParam, LPARAM *lParam);
  void OnStatusTimer(WPARAM *wParam, LPARAM *lParam);

  // ---- usable without a window ----
  // Finds the entries, fills the combo boxes and rebuilds the panes.
  void Fill();
  // F9: the target pane's fields into the first found entry.
  HRESULT WriteTargetFields();
  CTermPropertyTable &SourcePane() { return source; }
  CTermPropertyTable &TargetPane() { return target; }
  const std::vector<IQVXmlNode *> &Entries() const { return entries; }
  IQVXmlDocument *Document() const { return document; }
  iExchangeTBX *Exchange() const { return exchange; }
  const std::u16string &Status() const { return status; }
  // The label text of a side (0 source, 1 target) as Fill writes it.
  std::u16string LanguageText(int side) const;

 protected:
  ~iExchangeTBXDataEdit() override;

 private:
  void ReleaseEntries();
  std::u16string Language(int side) const;
  void ShowStatus(const std::u16string &text);
  // A command-state pass over the page (and the modal frame's buttons).
  void Pass(DWORD direction);
  void ChooseTerm(int side, HWND combo);
  bool TargetHasChanges() const;

  iExchangeTBX *exchange = nullptr;
  IQVXmlDocument *document = nullptr;
  CTermPropertyTable source{this}, target{this};
  std::vector<IQVXmlNode *> entries;
  std::u16string status;
  bool built = false;
  static MessageMap map_;
  static MessageMapEntry entries_[21];
};
