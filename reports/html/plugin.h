// iQVPlugIn: the HTML report plug-in. It fills a template (a file named in the settings or
// the built-in one) with the findings of the error list, the report summary and the common
// report settings, writing an evaluation report and an error report (or one combined
// file), and opens the result.
#pragma once
#include <string>
#include <vector>
#include "engine.h"
#include "objects/arr.h"
#include "reports/reportplugin.h"
#include "template.h"
#include "windows/blindgroup.h"

class CFileOpen;

QV_DEFINE_GUID(CLSID_QVHtmlReport, 0x98450E73, 0x5365, 0x49A5, 0xAD, 0x61, 0xD2, 0x95, 0x57, 0xCB, 0x2C, 0x0A);

class iQVPlugIn : public biReportPlugIn {
 public:
  // The page's dialogs and controls.
  enum : UINT {
    kPageDialog = 100, kSettingsPanel = 101, kEmptyDialog = 102, kAdminPanel = 103, kTemplate = 201,
    kChooseTemplate = 202, kOpenAfter = 203, kConsolidate = 211, kOverwrite = 212, kOpenWith = 301,
    kOpenParam = 302, kSaveLabel = 314, kSaveDir = 315, kChooseFolder = 316,
  };
  static const WCHAR kMemberList[];
  static constexpr int kTextRoom = 516;

  iQVPlugIn();
  ~iQVPlugIn() override;

  // ---- IPlugIn (SetHost is IHostDepends::SetHost too) ----
  HRESULT SetHost(IUnknown *host) override;
  // ---- IReport, IReport2 ----
  HRESULT GetFileExtension(WCHAR *buffer, ULONG *capacity) override;
  HRESULT GetOutputFile(WCHAR *buffer, ULONG *capacity) override;
  HRESULT CreateReport(IUnknown *host, const WCHAR *projectName) override;
  HRESULT ShowReport(HRESULT result, const WCHAR *path) override;
  HRESULT CreateReportEx(IUnknown *host, DWORD flags, const WCHAR *projectName, const WCHAR *outputFile) override;

  // ---- biReportExchange ----
  int IsLocalKey(int key) override;
  HRESULT GetSummaryCallback(IReportSummaryCallback **out, IUnknown *over) override;

  // ---- the page base: dialog 100 with its panels, or the empty dialog 102 in user mode 0 ----
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void ReadControls(HWND window) override;
  void OnInitDialog() override;

  // ---- the page's controls ----
  void ExchangeKey(WPARAM *wParam, LPARAM *lParam);
  void ExchangeText(WPARAM *wParam, LPARAM *lParam);
  void FolderControls(WPARAM *wParam, LPARAM *lParam);
  void OnChooseTemplate(WPARAM *wParam, LPARAM *lParam);
  void OnChooseFolder(WPARAM *wParam, LPARAM *lParam);
  // The file dialog of the template (1 when a file was chosen); tests answer it themselves.
  virtual int RunTemplateDialog(CFileOpen &dialog);
  // The folder picker starting at the folder; false when cancelled.
  virtual bool PickFolder(HWND owner, std::u16string &folder);

  // ---- the run's parts ----
  // Names the files for CreateReport; S_FALSE when the user declined to overwrite.
  HRESULT PrepareReportFiles(IUnknown *host, DWORD flags, const WCHAR *projectName);
  void PrepareReportFilesEx(DWORD flags, const WCHAR *outputFile);
  HRESULT CreateHtmlReport(IUnknown *host, DWORD flags);
  void BuildRowLists(IErrorListReport *list, IReportSummary *summary);
  HRESULT WriteReports(IUnknown *host, IErrorListReport *list, IReportSummary *summary, DWORD flags);
  HRESULT WriteReportFile(const WCHAR *path, DWORD parts, IErrorListReport *list, IReportSummary *summary);
  // Reads the template and its fonts and splits it: the named file when it is there, else
  // the built-in one. A failure when the named file cannot be read whole or gives no items.
  HRESULT LoadTemplate(IUnknown *host);
  HRESULT OpenReport(const WCHAR *path);
  bool IsCombined(DWORD flags);

  // ---- settings of this report ----
  const WCHAR *TemplatePath() const { return templatePath.Text(); }
  const WCHAR *OpenWith() const { return openWith.Text(); }
  const WCHAR *OpenParam() const { return openParam.Text(); }
  void SetTemplatePath(const WCHAR *path) { templatePath.WriteText(0, path ? path : u"", -1); }
  void SetOpener(const WCHAR *program, const WCHAR *parameters);
  const WCHAR *ErrorReportPath() const { return errorPath.Text(); }
  const WCHAR *EvaluationReportPath() const { return evaluationPath.Text(); }
  const tArr<ULONG> &Rows(int list) const { return rows[list]; }
  const BYTE *TemplateBytes() const { return templateBuffer.Items(); }
  UINT TemplateLength() const { return templateLength; }

  // The clock, locale texts and names a run reads (the plug-in's own by default); the
  // module whose built-in template is used (this module by default).
  void SetEnvironment(CReportEnvironment *environment) { this->environment = environment; }
  void SetResourceModule(HMODULE module) { resources = module; }


 private:
  void ReleaseRunObjects();
  void ApplyLanguage(LANGID language) override;
  biReportPlugIn *MakeAnother() override;

  String templatePath, openWith, openParam;
  String errorPath, evaluationPath;
  tArr<BYTE> templateBuffer;
  UINT templateLength = 0;
  tArr<SASF> items;
  DWORD parts = 3;
  tArr<ULONG> rows[3];
  DWORD runFlag = 0;
  IReportSummaryCallback *summaryCallback = nullptr;
  CReportEnvironment *environment = nullptr;
  HMODULE resources = nullptr;

  static MessageMap map_;
  static MessageMapEntry entries_[12];
};

// The plug-in's environment: the interface language's locale texts and state names.
class CHtmlEnvironment : public CReportEnvironment {
 public:
  int LocaleText(LCTYPE type, WCHAR *buffer, int capacity) override;
  int LanguageName(LCID language, WCHAR *buffer, int capacity) override;
  const WCHAR *StateName(LONG state) override;
  int AppVersion(char *buffer, int capacity) override;
};
