// iQVComReportPlugIn: the provider of the common report settings. It holds the one
// authoritative settings record, offers it to the report plug-ins (IReportExchange,
// ICommonReportExchange), owns the extended report items as its child page and stores
// both in the settings. It writes no report itself.
#pragma once
#include <interfaces/report.h>
#include "extended.h"
#include "objects/node.h"
#include "objects/unk.h"
#include "reports/reportexchange.h"
#include "windows/proppage.h"

QV_DEFINE_GUID(CLSID_QVComReportPlugIn, 0x42E5CCA0, 0xB5F7, 0x433E, 0x85, 0x85, 0x3C, 0x9F, 0x5E, 0x2E, 0xC3, 0x2E);

class iQVComReportPlugIn : public bUnk,
                           public biPropertyPage,
                           public biOptional,
                           public biNode,
                           public IPlugIn,
                           public IReport,
                           public IPersist,
                           public ICommonReportExchange,
                           public IPropertyValidateStore {
 public:
  iQVComReportPlugIn();
  ~iQVComReportPlugIn() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // ---- IPlugIn ----
  HRESULT SetHost(IUnknown *host) override;
  HRESULT SetLanguage(LANGID language) override;
  HRESULT GetOrder(LONG *order) override;
  // ---- IReport: the provider writes no report ----
  HRESULT GetFileExtension(WCHAR *buffer, ULONG *capacity) override;
  HRESULT GetOutputFile(WCHAR *buffer, ULONG *capacity) override;
  HRESULT WriteReport(IUnknown *host, IStream *stream) override;
  HRESULT CreateReport(IUnknown *host, const WCHAR *projectName) override;
  HRESULT ShowReport(HRESULT result, const WCHAR *path) override;
  // ---- IPersist ----
  HRESULT GetClassID(CLSID *clsid) override;
  // ---- IReportExchange ----
  HRESULT GetValue(int key, LONG *value) override;
  HRESULT SetValue(int key, LONG value) override;
  HRESULT GetText(int key, WCHAR *buffer, ULONG capacity) override;
  HRESULT SetText(int key, const WCHAR *text) override;
  HRESULT GetWeightId(ULONG index, GUID *clsid) override;
  HRESULT GetWeight(REFGUID clsid, LONG *weight) override;
  HRESULT SetWeight(REFGUID clsid, LONG weight) override;
  // ---- IPropertyValidateStore ----
  HRESULT LoadStore(IQVXmlDocument *document, IQVXmlNode *node, DWORD flags) override;
  HRESULT SaveStore(IQVXmlDocument *document, IQVXmlNode *node, DWORD flags) override;
  // ---- IHostDepends: the module's class factory for report plug-ins ----
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;
  // ---- IOptionalElement ----
  HRESULT IsAvailable() override;
  // ---- IPropertyPage: dirty exactly while the record is modified ----
  HRESULT IsPageDirty() override;

  // ---- the page base ----
  bool Create(HWND) override { return false; }
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void FillControls(HWND) override {}
  void ReadControls(HWND) override {}

  // ---- the page's commands as record operations ----
  void ResetValues() { record.Reset(); }
  void ServerDefaults();

  CReportExchange &Record() { return record; }
  iQVComReportExtended *Extended() { return extended; }

 private:
  bool HasCommentService();
  void ApplyLanguage(LANGID language);

  CReportExchange record;
  iQVComReportExtended *extended = nullptr;
};
