// iQVPlugIn: the XML report plug-in. It writes the findings of the error list, the report
// summary and the common report settings as one XML file (UTF-16, UTF-8 or ANSI), with
// its own style sheet beside it when asked to, and opens the result.
#pragma once
#include <string>
#include <vector>
#include "report.h"
#include "reports/reportplugin.h"
#include "windows/blindgroup.h"

QV_DEFINE_GUID(CLSID_QVXmlReport, 0xE65DE8BD, 0xD2F4, 0x4611, 0x87, 0x80, 0xE0, 0x53, 0xCD, 0x62, 0x65, 0x6C);

// Option bits of the report.
enum : DWORD {
  XMLOPT_LUMORA = 1,
  XMLOPT_NOHEADER = 2,
  XMLOPT_NOFILEID = 4,
  XMLOPT_DEFAULTXSL = 8,
  XMLOPT_HIDEINACTIVE = 16,
  XMLOPT_WORDCOUNT = 32,
  XMLOPT_RELATIVEXSL = 64,
};

class iQVPlugIn : public biReportPlugIn {
 public:
  enum Member : DISPID { kOutputFile = kOutputDir + 1, kPowerLevel, kProjectName, kConfigFile };
  // The page's dialogs (the page and its sections) and controls.
  enum : UINT {
    kPage = 101, kGeneral = 10101, kLevels = 10104, kOpener = 10105, kSaveFolder = 10106, kOutput = 10107,
    kStyleSheet = 102, kDefaultXsl = 103, kRelativeXsl = 104, kGood = 308, kAccept = 310, kOpenWith = 501,
    kOpenParam = 502, kSaveLabel = 601, kSaveDir = 602, kOpenAfter = 603, kLumora = 701, kNoHeader = 702,
    kNoFileId = 703, kUnicode = 705, kUtf8 = 706, kAnsi = 707, kHideInactive = 708, kWordCount = 709,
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

  // ---- the page base: dialog 101 with its sections ----
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void ReadControls(HWND window) override;
  void OnInitDialog() override;
  HRESULT Validate() override { return S_OK; }

  // ---- the page's controls ----
  void ExchangeControl(WPARAM *wParam, LPARAM *lParam);

  // ---- the run's parts ----
  // Writes the report to the path; S_OK only when the whole file was written.
  HRESULT RunReport(IUnknown *host, const WCHAR *outputPath, const WCHAR *styleSheetPath);
  HRESULT PrepareSummary(IUnknown *host, IErrorListReport *list, IReportSummary **summary,
                         IReportSummaryCallback **callback);
  HRESULT WriteDefaultStyleSheet(IUnknown *host, const WCHAR *path);
  std::u16string MakeUniqueReportName(const WCHAR *projectName);
  HRESULT OpenReport(const WCHAR *path);

  // ---- settings of this report ----
  int Format() const { return format; }
  DWORD Options() const { return options; }
  void SetFormat(int value) { format = value >= 0 && value <= 2 ? value : 0; }
  void SetOptions(DWORD bits) { options = bits; }
  const std::u16string &StyleSheet() const { return styleSheet; }
  void SetStyleSheet(const WCHAR *path) { styleSheet = path ? path : u""; }
  const std::u16string &OpenWith() const { return openWith; }
  const std::u16string &OpenParam() const { return openParam; }
  const std::u16string &ProjectName() const { return projectName; }
  const std::u16string &ConfigFile() const { return configFile; }
  const std::u16string &OutputPath() const { return outputPath; }

  // The clock, GUIDs, language names and version a run reads (the plug-in's own by
  // default); the module whose built-in style sheet is used (this module by default).
  void SetEnvironment(CXmlEnvironment *environment) { this->environment = environment; }
  void SetResourceModule(HMODULE module) { resources = module; }

 private:
  void ApplyLanguage(LANGID language) override;
  biReportPlugIn *MakeAnother() override;
  HRESULT InvokeMember(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                       IServiceProvider *caller) override;
  HRESULT Request(IUnknown *host, const WCHAR *projectName, const std::u16string &output,
                  const std::u16string &sheet);
  HRESULT MemberText(WORD flags, DISPPARAMS *params, VARIANT *result, std::u16string &text);
  IUnknown *FindLog(IUnknown *host, IErrorListReport *list);
  void LogInfo(const WCHAR *format, const WCHAR *parameter);
  void LogError(const WCHAR *format, const WCHAR *parameter);

  int format = 0;
  DWORD options = XMLOPT_LUMORA;
  std::u16string styleSheet, openWith, openParam;
  std::u16string projectName, configFile, outputPath;
  IUnknown *log = nullptr;
  CXmlEnvironment ownEnvironment;
  CXmlEnvironment *environment = nullptr;
  HMODULE resources = nullptr;

  static MessageMap map_;
  static MessageMapEntry entries_[19];
};

// A path relative to the base folder when both share their first part (letter case of
// ASCII letters aside); the path unchanged otherwise. Both separators are read; the
// result is written with "/".
std::u16string MakeRelativePath(const WCHAR *path, const WCHAR *baseFolder);
