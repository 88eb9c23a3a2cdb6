// iQVXliffFilter: the XLIFF import filter of the module QVXliffFilter, on the XLIFF
// filter base, with the module's identity, texts, error-id table, settings values, result
// page and the XLIFF 1.2 export.
#pragma once
#include <map>
#include <mutex>
#include <string>
#include "automation/dispatch.h"
#include "errorid/erroridtable.h"
#include "windows/cmdui.h"
#include "windows/proppage.h"
#include "xliffplugin.h"

QV_DEFINE_GUID(CLSID_QVXliffFilter, 0xA53142BB, 0x48B0, 0x4A99, 0x82, 0x8F, 0xA7, 0x68, 0x96, 0x2B, 0x44, 0x01);
inline constexpr WCHAR kXliffProgId[] = u"Quorvix.QVXliffFilter";

// The module's interface texts.
bMultiLangModule &XliffTexts();

class iQVXliffFilter;

// The result page: a property page over dialog 102 that shows the open file and the two
// languages (text and number), with a button that opens the file in its default program.
// Its texts are set from any thread; a shown page refills its controls on its own thread.
class CResultPage final : public bDispatch, public biPropertyPage {
 public:
  explicit CResultPage(iQVXliffFilter *owner);
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;

  void SetFileText(const WCHAR *path);
  std::u16string FileText() const;
  // side 0 source, 1 target: the language's name in the file and its number.
  void SetLanguage(int side, const WCHAR *text, LCID number);
  // Empties the language texts and their numbers.
  void ClearTexts();
  void Detach() { owner = nullptr; }
  // Opens the shown file in the program the desktop associates with it; a file that is
  // itself a program is refused (E_ACCESSDENIED), nothing to open gives S_FALSE.
  HRESULT OpenInDefaultProgram();

  // ---- the page ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void OnSaveValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void FillControls(HWND window) override;
  void ReadControls(HWND) override {}
  void OnInitDialog() override;
  void OnOpenButton(WPARAM *wParam, LPARAM *lParam);
  void OnRefresh(WPARAM *wParam, LPARAM *lParam);

 private:
  void Refresh();

  iQVXliffFilter *owner;
  mutable std::mutex lock;
  std::u16string fileText;
  std::u16string languageTexts[2];
  LCID languageNumbers[2] = {};

  static MessageMap map_;
  static MessageMapEntry entries_[2];
};

class iQVXliffFilter final : public bXLIFFImportPlugin, public IImportCapabilities, public IExportFilter, public vUIwnd {
 public:
  iQVXliffFilter();
  ~iQVXliffFilter() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bXLIFFImportPlugin::AddRef(); }
  ULONG Release() override { return bXLIFFImportPlugin::Release(); }

  // ---- IImportFilter ----
  HRESULT CanOpen(const WCHAR *path, LONG *score) override;
  HRESULT Open(const WCHAR *path, IProgress *progress) override;
  HRESULT Close() override;
  using bDlg::Close;
  HRESULT BeginProcessing(IUnknown *list, IProgress *progress) override;
  HRESULT GetLanguages(IUnknown *resolver, LCID *source, LCID *target) override;
  HRESULT GetSettingsPage(IPropertyPage **page) override;
  HRESULT Prefetch(DWORD flags, const WCHAR *path) override;
  // ---- IPersist, IPlugIn ----
  HRESULT GetClassID(CLSID *clsid) override;
  HRESULT GetOrder(LONG *order) override;
  // ---- IPluginInfo, IPluginInfoEx ----
  // ---- IImportCapabilities ----
  HRESULT Supports(REFIID riid) override;
  HRESULT HasCapability(ULONG) override { return E_NOTIMPL; }
  // ---- IExportFilter ----
  HRESULT BeginExport() override;
  HRESULT EndExport() override;
  HRESULT SaveExport(IStream *stream, DWORD options) override;
  HRESULT SetExportLanguage(ULONG side, const WCHAR *text, LONG value) override;
  HRESULT ExportReserved1() override { return ReservedAnswer(); }
  HRESULT ExportReserved2() override { return ReservedAnswer(); }
  HRESULT ExportReserved3() override { return ReservedAnswer(); }
  HRESULT AddExportText(ULONG side, LONG key, const WCHAR *text, LONG length) override;
  HRESULT ExportReserved4() override { return ReservedAnswer(); }

  // ---- the base's texts ----
  const WCHAR *GetFindingText(int kind) override;
  const WCHAR *GetDisplayName() override { return Text(1001); }

  // ---- script members ----
  HRESULT MemberResultPage(WORD flags, DISPPARAMS *params, VARIANT *result) override;
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;

  // ---- the settings page ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void ValidateState(WPARAM *wParam, LPARAM *lParam);
  void OneErrorState(WPARAM *wParam, LPARAM *lParam);
  void SdlxliffState(WPARAM *wParam, LPARAM *lParam);
  void SkipState(WPARAM *wParam, LPARAM *lParam);

  bool SdlxliffOpened() const { return sdlxliff; }
  bool Exporting() const { return exporting; }
  CResultPage *ResultPage() const { return resultPage; }

 private:
  HRESULT ReservedAnswer() const { return exporting && Document() ? E_NOTIMPL : E_FAIL; }
  HRESULT BuildExportFrame();
  // Puts the open file's languages and the numbers held for them into the result page.
  void ShowLanguages();
  void ResetExport();

  ErrorIdTable errorIds;
  CResultPage *resultPage;
  bool sdlxliff = false;
  bool exporting = false;
  std::map<ULONG, std::u16string> exportLanguages;
  LONG currentKey = -1;
  IQVXmlNode *currentUnit = nullptr;

  static MessageMap map_;
  static MessageMapEntry entries_[5];
};
