// iExchangeDataEdit: the term-entry editor of a CSV source (dialog 102): one source and one
// target term with their spellings, the pair's other columns in a grid, and the commands that
// update, add and delete the source or the target term.
#pragma once
#include <string>
#include <interfaces/exchange.h>
#include <interfaces/tabledata.h>
#include "recorddata.h"
#include "windows/pagedispatch.h"
#include "windows/proppage.h"

class iExchangeCSV;
class iFont;

class iExchangeDataEdit : public iPropertyPageDispatch, public biPropertyPage, public IExchangeDataCommand {
 public:
  enum : UINT {
    kSourceLabel = 101,
    kSourceUpdate = 106,
    kSourceAdd = 102,
    kSourceDelete = 103,
    kSourceCombo = 104,
    kTargetLabel = 111,
    kTargetUpdate = 116,
    kTargetAdd = 112,
    kTargetDelete = 113,
    kTargetCombo = 114,
    kGridPlace = 115,
    kStatus = 121,
    kRefresh = 122,
    kStatusTimer = 100,
  };
  static constexpr const WCHAR *kOwnMembers = u"SourceLanguage,TargetLanguage,SourceTerm,TargetTerm";
  static constexpr DISPID kOwnBase = 23;

  iExchangeDataEdit();

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  // The source is not owned; it binds and unbinds the editor itself.
  void SetDataSource(iExchangeCSV *given) { source = given; }
  iExchangeCSV *DataSource() const { return source; }

  // ---- scripting: the page's members, then "SourceLanguage,TargetLanguage,SourceTerm,TargetTerm" ----
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;

  // ---- IExchangeDataCommand: the terms, fonts and the source's languages and columns ----
  HRESULT SetValue(DWORD code, const void *data, ULONG size) override;
  HRESULT GetValue(DWORD, void *, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetObject(DWORD, REFIID, void **out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT Execute(DWORD, DWORD_PTR, DWORD_PTR) override { return E_NOTIMPL; }

  // ---- IHostDepends: the host's services, else the module's components (the grid) ----
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;
  // A focused grid takes the keys first.
  HRESULT TranslateAccelerator(MSG *msg) override;

  // ---- the page ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void OnSaveValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void OnCommand(WPARAM *wParam, LPARAM *lParam) override;
  void OnTimer(WPARAM *wParam, LPARAM *lParam) override;
  void OnNcDestroy() override;

  // ---- the editing (usable without a window) ----
  // Fills the record data for the two terms; the flags take the first spelling of a side.
  void Refresh(bool firstSource, bool firstTarget);
  // A button's work, after the terms were read from the controls.
  void RunCommand(UINT id);
  void SetTerms(const std::u16string &source, const std::u16string &target);
  const std::u16string &SourceTerm() const { return terms[0]; }
  const std::u16string &TargetTerm() const { return terms[1]; }
  iRecordData *Data() const { return data; }
  // The last status text shown (empty after the timer cleared it).
  const std::u16string &Status() const { return status; }
  ITableEdit *Grid() const { return grid; }
  // A pane's font object (0 source, 1 target).
  const iFont *PaneFontObject(int side) const { return paneFonts[side]; }

 protected:
  ~iExchangeDataEdit() override;

 private:
  HRESULT WriteRecord(LONG record, bool allSlots, bool keepTarget, bool add);
  HRESULT UpdatePair();
  HRESULT UpdateSourceTerm();
  HRESULT AddSourceTerm();
  HRESULT AddTargetTerm();
  HRESULT DeletePair();
  void ShowStatus(const std::u16string &text);
  void BuildPage(HWND window);
  void ShowData(HWND window);
  HFONT PaneFont(int side);

  iExchangeCSV *source = nullptr;
  iRecordData *data = nullptr;
  std::u16string terms[2];
  iFont *paneFonts[2] = {};  // owned; the default font at 125 % until the caller gives one
  HFONT madeFonts[2] = {};
  HFONT tableFont = nullptr;
  ITableEdit *grid = nullptr;
  bool built = false;
  std::u16string status;
};
