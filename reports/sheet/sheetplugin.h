// iQVExcelReportPlugIn: the Excel report. It is the plug-in the host loads, the report
// writer the core's report command calls, a client of the common report settings and a
// small settings page; a run fills the report tables and writes them into a workbook.
#pragma once
#include <string>
#include <interfaces/plugin.h>
#include <interfaces/report.h>
#include "objects/arr.h"
#include "objects/unk.h"
#include "reports/reportclient.h"
#include "sheettables.h"
#include "windows/cmdui.h"
#include "windows/proppage.h"

QV_DEFINE_GUID(CLSID_QVSheetReport, 0xECE51319, 0xD211, 0x4B9A, 0x84, 0x3A, 0xDF, 0x2A, 0x7E, 0xD1, 0x31, 0x74);

class iQVExcelReportPlugIn : public bUnk,
                             public IPlugIn,
                             public biPropertyPage,
                             public IReport2,
                             public biReportExchange,
                             public IPersist,
                             public vUIwnd {
 public:
  // The page's dialogs and controls.
  enum : UINT {
    kPage = 101, kMissingPage = 102, kOpenAfter = 201, kConsolidate = 202, kOverwrite = 203, kSaveLabel = 314,
    kSaveDir = 315, kBrowse = 316,
  };
  // Bit of the page's flags word: Excel could not be started when the page was asked for.
  static constexpr DWORD kExcelMissing = 2;

  iQVExcelReportPlugIn();
  ~iQVExcelReportPlugIn() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // ---- IPlugIn (SetHost is IHostDepends::SetHost too) ----
  HRESULT SetHost(IUnknown *host) override;
  HRESULT SetLanguage(LANGID language) override;
  HRESULT GetOrder(LONG *order) override;
  // ---- IReport, IReport2 ----
  HRESULT GetFileExtension(WCHAR *buffer, ULONG *capacity) override;
  HRESULT GetOutputFile(WCHAR *buffer, ULONG *capacity) override;
  HRESULT WriteReport(IUnknown *host, IStream *stream) override;
  HRESULT CreateReport(IUnknown *host, const WCHAR *projectName) override;
  HRESULT ShowReport(HRESULT result, const WCHAR *path) override;
  HRESULT CreateReportEx(IUnknown *host, DWORD flags, const WCHAR *projectName, const WCHAR *outputFile) override;
  // ---- IPersist ----
  HRESULT GetClassID(CLSID *clsid) override;
  // ---- IPropertyValidate ----
  HRESULT Validate() override { return S_OK; }
  // ---- IExtractIconW (the page base's) ----
  HRESULT GetIconLocation(UINT flags, LPWSTR iconFile, UINT capacity, int *index, UINT *outFlags) override {
    return biPropertyPage::GetIconLocation(flags, iconFile, capacity, index, outFlags);
  }

  // ---- biReportExchange ----
  HRESULT QueryPageObjects(REFIID riid, void **ppv) override { return QueryObjects(riid, ppv); }
  HRESULT QueryHostService(REFIID riid, void **ppv) override { return biPropertyPage::QueryHostInterface(riid, ppv); }
  void SetModified(int on) override { SetDirty(on != 0); }
  int IsLocalKey(int key) override;
  // A new callback on every call; only state 0 is mapped (1 when undefined findings count
  // as errors).
  HRESULT GetSummaryCallback(IReportSummaryCallback **out, IUnknown *over) override;

  // ---- the page base ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnInitDialog() override;
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  // The folder picker of button 316 (the shell's when none is set): true when a folder was
  // chosen, then in `folder`.
  void SetFolderPicker(bool (*picker)(HWND owner, std::u16string &folder)) { pickFolder = picker; }

  // ---- the run ----
  // The report file: the project's folder combined with SaveDir (made when missing), a
  // stamp of the time as name and the extension "xls".
  void MakeOutputFileName(const WCHAR *projectName, const SYSTEMTIME &now, String &out) const;
  // Fills the tables from the host object and writes the workbook to the output path:
  // E_FAIL without an error list or when the tables cannot be built, else the writer's
  // answer; every step guarded.
  HRESULT CreateReportCore(IUnknown *host);
  const WCHAR *OutputPath() const { return outputPath.Text(); }
  bool ExcelMissing() const { return (pageFlags & kExcelMissing) != 0; }
  void SetExcelMissing(bool on) { pageFlags = on ? pageFlags | kExcelMissing : pageFlags & ~kExcelMissing; }
  // The clock of the output names (the local time when none is set).
  void SetClock(void (*clock)(SYSTEMTIME *)) { this->clock = clock; }
  CSheetTables &Tables() { return tables; }

 private:
  HRESULT RunCore(IUnknown *host);
  void ExchangeControl(WPARAM *wParam, LPARAM *lParam);
  void OnBrowse(WPARAM *wParam, LPARAM *lParam);

  String outputPath;
  CSheetTables tables;
  void (*clock)(SYSTEMTIME *) = nullptr;
  bool (*pickFolder)(HWND owner, std::u16string &folder) = nullptr;

  static MessageMap map_;
  static MessageMapEntry entries_[6];
};
