// biReportExchange: the settings part of a report plug-in. It keeps the report's own copy
// of the common report settings, finds the settings provider (among the objects of the
// report's page, else among the host's shared-data plug-ins), refreshes the copy from it
// and gives values back, and creates and builds the report summary through the
// provider's module.
#pragma once
#include <interfaces/report.h>
#include <interfaces/xmldom.h>
#include "reports/reportexchange.h"
#include "reports/summarycallback.h"

class CmdUI;

class biReportExchange : public IReportExchange {
 public:
  biReportExchange() = default;
  virtual ~biReportExchange() = default;

  // ---- IReportExchange, on the settings record ----
  HRESULT GetValue(int key, LONG *value) override;
  HRESULT SetValue(int key, LONG value) override;
  HRESULT GetText(int key, WCHAR *buffer, ULONG capacity) override;
  HRESULT SetText(int key, const WCHAR *text) override;
  HRESULT GetWeightId(ULONG index, GUID *clsid) override;
  HRESULT GetWeight(REFGUID clsid, LONG *weight) override;
  HRESULT SetWeight(REFGUID clsid, LONG weight) override;

  // ---- what the report decides ----
  virtual void SetModified(int) {}
  virtual int IsLocalKey(int) { return 0; }
  virtual int UseOwnSettings() { return 0; }
  // The objects the host handed to the report's page, asked in order.
  virtual HRESULT QueryPageObjects(REFIID riid, void **ppv) = 0;
  // The host's service look-up.
  virtual HRESULT QueryHostService(REFIID riid, void **ppv) = 0;
  // A callback over the object (the provider or the extended items); a new one per call.
  virtual HRESULT GetSummaryCallback(IReportSummaryCallback **out, IUnknown *over);

  // ---- the frame ----
  // The provider's IReportExchange (one reference); E_NOINTERFACE without one.
  HRESULT FindProvider(IReportExchange **out);
  // Copies the provider's values in; 1 when they were taken, else 0.
  int LoadFromProvider();
  // Copies the values out to the first page object holding settings, when they came from
  // a provider.
  void SaveToProvider();
  HRESULT CreateSummary(IReportSummary **out);
  // The scripting member "OutputDir": reads the setting "SaveDir", or sets it (marked as
  // kept) from the value as text and gives the settings back to the provider; a value
  // that cannot be read as text changes nothing.
  HRESULT OutputDirMember(WORD flags, DISPPARAMS *params, VARIANT *result);
  HRESULT GetAdvancedItems(IReportExchangeAdvanced **out);
  // The command state of a page control bound to a key: shown and enabled (or disabled
  // when it cannot be read) while the page edits the key itself and no provider is in
  // charge, else disabled; read back only when it changed, which marks the page modified.
  void BindKeyControl(CmdUI *ui, int key);
  // A summary of the list, built with the report's callback; handed out (S_OK) also when
  // the build failed and it holds only the root.
  HRESULT BuildSummary(IUnknown *host, IUnknown *errorList, IReportSummary **out);
  // The report's own stored copy (the format of the common settings), then a refresh.
  void Save(IQVXmlDocument *document, IQVXmlNode *node) { record.Write(document, node); }
  void Load(IQVXmlDocument *document, IQVXmlNode *node);

  CReportExchange &Record() { return record; }
  const CReportExchange &Record() const { return record; }
  bool FromProvider() const { return fromProvider; }

 protected:
  CReportExchange record;
  bool fromProvider = false;

 private:
  bool IsSelf(IUnknown *object);
};

// The object's own QueryInterface, else its host chain's; E_NOINTERFACE when both fail.
HRESULT QueryInterfaceOrHost(IUnknown *object, REFIID riid, void **ppv);
