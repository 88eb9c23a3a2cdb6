// iReportSummaryCallback: what a report tells the summary about each finding: its weight
// and type (from the extended report items, else from the settings' weight rows) and
// which error states the report counts and lists.
#pragma once
#include <interfaces/report.h>
#include "objects/unk.h"

class CReportExchange;

class iReportSummaryCallback : public bUnk, public IReportSummaryCallback {
 public:
  // kFull: every state by the settings; kSmall: states 0 and 6 only; kUndefinedOnly: state 0
  // only.
  enum Variant { kFull, kSmall, kUndefinedOnly };
  // over: the provider or the extended items object (or null); own: the report's own
  // settings, read for the shown states and, without a settings source, for key 10.
  iReportSummaryCallback(IUnknown *over, const CReportExchange &own, Variant variant);
  ~iReportSummaryCallback() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  HRESULT ClassifyItem(const GUID *plugIn, const WCHAR *id, REPORT_ITEM *item) override;
  HRESULT MapState(LONG state, LONG *mapped) override;
  HRESULT GetStateShown(LONG state, LONG *shown) override;

 private:
  static constexpr int kStates = 7;
  Variant variant;
  IReportExchangeAdvanced *advanced = nullptr;
  IReportExchange *settings = nullptr;
  LONG stateMap[kStates];
  LONG shownStates[kStates] = {};
  bool undefinedIsError = false;
};

// A new callback (one reference) over the object.
HRESULT CreateSummaryCallback(IUnknown *over, const CReportExchange &own, iReportSummaryCallback::Variant variant,
                              IReportSummaryCallback **out);
