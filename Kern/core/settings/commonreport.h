// iPageCommonReport: the core's page of the settings every report shares (names, quality
// levels, what a report shows, where it goes, a weight per check). In user mode 0 a small
// page (all messages or errors only, the translator); otherwise the full page with five
// collapsible panels and the weights table. Report plug-ins read the values through its
// IReportExchange; in the settings tree it is a plug-in node of its own.
#pragma once
#include <interfaces/report.h>
#include <interfaces/tabledata.h>
#include "objects/node.h"
#include "objects/unk.h"
#include "project/pageplugins.h"
#include "reports/reportexchange.h"
#include "windows/blind.h"
#include "windows/cmdui.h"

class CBlindGroupBox;

// {42E5CCA0-B5F7-433E-8585-3C9F5E2EC32E}: the page's class, also that of QVReportCommon's.
QV_DEFINE_GUID(CLSID_PageCommonReport, 0x42E5CCA0, 0xB5F7, 0x433E, 0x85, 0x85, 0x3C, 0x9F, 0x5E, 0x2E, 0xC3, 0x2E);

class iPageCommonReport final : public bUnk,
                                public biPagePlugins,
                                public IReportExchange,
                                public biOptional,
                                public IPlugIn,
                                public vBlindDelegate,
                                public vUIwnd {
 public:
  enum : UINT {
    kFullTemplate = 11008,
    kSmallTemplate = 11013,
    kGeneralPanel = 11081,
    kLevelPanel = 11082,
    kWeightPanel = 11084,
    kConfigurePanel = 11085,
    kSavePanel = 11087,
    kIcon = 11005,
    kPlace = 101,
    kReset = 313,
    kBrowse = 603,
    kTable = 305,
    kAllMessages = 701,
    kOnlyErrors = 702,
    kTitleText = 1468,
  };

  iPageCommonReport();

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }

  // ---- the page ----
  HRESULT GetClassID(CLSID *clsid) override;
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *, int) override { return 0; }
  HRESULT TranslateAccelerator(MSG *msg) override;
  void FillControls(HWND page) override;
  void ReadControls(HWND page) override;
  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override { InitValues(document, element); }
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override { StoreValues(document, element); }
  void InitValues(IQVXmlDocument *document, IQVXmlNode *node);
  void StoreValues(IQVXmlDocument *document, IQVXmlNode *node);
  const MessageMap *GetMessageMap() override { return &map_; }
  void OnInitDialog() override;
  void OnNcDestroy() override;
  HRESULT GetPageInfo(PROPPAGEINFO *info) override;
  HRESULT Show(UINT command) override;
  HRESULT IsPageDirty() override;
  HRESULT SetHost(IUnknown *host) override;
  HRESULT Extract(LPCWSTR file, UINT index, HICON *large, HICON *small, UINT size) override;
  HRESULT GetIconLocation(UINT, LPWSTR, UINT, int *, UINT *) override { return E_NOTIMPL; }

  // ---- IOptionalElement: available only while a report takes the common settings ----
  HRESULT IsAvailable() override;

  // ---- IReportExchange: the embedded record ----
  HRESULT GetValue(int key, LONG *value) override { return record.GetValue(key, value); }
  HRESULT SetValue(int key, LONG value) override { return record.SetValue(key, value); }
  // The record's texts, except that the undefined-is-error switch, which GetValue answers
  // with S_FALSE and 0 while advanced weighting is on, is then given as "0".
  HRESULT GetText(int key, WCHAR *buffer, ULONG capacity) override;
  HRESULT SetText(int key, const WCHAR *text) override { return record.SetText(key, text); }
  HRESULT GetWeightId(ULONG index, GUID *clsid) override { return record.GetWeightId(index, clsid); }
  HRESULT GetWeight(REFGUID clsid, LONG *weight) override { return record.GetWeight(clsid, weight); }
  HRESULT SetWeight(REFGUID clsid, LONG weight) override { return record.SetWeight(clsid, weight); }

  // ---- IPlugIn ----
  HRESULT SetLanguage(LANGID) override { return S_OK; }
  HRESULT GetOrder(LONG *order) override;

  // ---- vBlindDelegate ----
  void PaintPanel(HWND panel) override;
  void PanelHidden(HWND panel) override;
  void PanelShown(HWND panel, BOOL firstTime) override;

  // ---- the handlers ----
  void OnReset(WPARAM *wParam, LPARAM *lParam);
  void OnBrowseFolder(WPARAM *wParam, LPARAM *lParam);
  void ExchangeValue(WPARAM *wParam, LPARAM *lParam);
  void ExchangeChoice(WPARAM *wParam, LPARAM *lParam);
  void ExchangeWeightsTable(WPARAM *wParam, LPARAM *lParam);

  CReportExchange &Record() { return record; }
  UINT TemplateId() const { return templateId; }
  int ErrorsOnly() const { return errorsOnly; }
  ITableEdit *Table() const { return table; }
  CBlindGroupBox *Panels() const { return panels; }
  // The folder picker of "..."; tests replace it.
  bool (*pickFolder)(HWND owner, std::u16string &folder) = nullptr;

 private:
  ~iPageCommonReport() override;
  void BuildFullPage();
  void ReadErrorsOnly();
  void ApplyErrorsOnly();
  // The column titles of the weights table: "Modul", "Weighting" and, in user modes 4 to
  // 99, "EID".
  UINT ColumnTitles(const WCHAR **titles);

  CReportExchange record;
  UINT templateId = 0;
  int errorsOnly = 0;
  CBlindGroupBox *panels = nullptr;
  BlindStateRecord panelState;
  ITableEdit *table = nullptr;
  int busy = 0;

  static MessageMap map_;
  static MessageMapEntry entries_[32];
};

// A new common report page answering riid (the settings tree asks for INode).
HRESULT CreateCommonReportPage(REFIID riid, void **out);
