// The report's summary callback: classification of findings and the states it counts.
#include "reports/summarycallback.h"

#include "reports/reportexchange.h"

// Answers the summary's questions about findings: what weight and type an item has, which state an
// error state is counted as, and whether that state is shown. The constructor fills the two state
// tables and asks the given object for up to two interfaces, advanced and settings, each of which
// may stay null. Later calls read that data without changing it, so the tables hold the settings
// as they were at construction.
iReportSummaryCallback::iReportSummaryCallback(IUnknown *over, const CReportExchange &own, Variant variant)
    : variant(variant) {
  for (int i = 0; i < kStates; ++i) stateMap[i] = i;
  // Indexed by error state. The -1 at states 4 and 5 means there is no settings key, so their
  // shownStates stay 0.
  const int shownKeys[kStates] = {ReportKey::ShowUndefined, ReportKey::ShowIsError, ReportKey::ShowNoError,
                                  ReportKey::ShowKOError,   -1,                      -1,
                                  ReportKey::ShowPossibly};
  for (int i = 0; i < kStates; ++i) {
    LONG on = 0;
    if (shownKeys[i] >= 0 && own.GetValue(shownKeys[i], &on) == S_OK) shownStates[i] = on ? 1 : 0;
  }
  if (over) {
    over->QueryInterface(IID_IReportExchangeAdvanced, reinterpret_cast<void **>(&advanced));
    over->QueryInterface(IID_IReportExchange, reinterpret_cast<void **>(&settings));
  }
  LONG undefined = 0;
  HRESULT hr = settings ? settings->GetValue(ReportKey::UndefinedIsError, &undefined)
                        : own.GetValue(ReportKey::UndefinedIsError, &undefined);
  // Any result but S_OK leaves Undefined mapped to itself and undefinedIsError false.
  if (hr == S_OK) {
    undefinedIsError = undefined != 0;
    stateMap[ErrorState::Undefined] = undefinedIsError ? ErrorState::IsError : ErrorState::Undefined;
  }
}

iReportSummaryCallback::~iReportSummaryCallback() {
  ReleaseAndNull(advanced);
  ReleaseAndNull(settings);
}

HRESULT iReportSummaryCallback::QueryInterface(REFIID riid, void **ppv) {
  if (ppv && IsEqualGuid(riid, IID_IReportSummaryCallback)) {
    *ppv = static_cast<IReportSummaryCallback *>(this);
    AddRef();
    return S_OK;
  }
  // The summary preloads its entries from the extended items the callback was made over.
  if (ppv && advanced && IsEqualGuid(riid, IID_IReportExchangeAdvanced)) return advanced->QueryInterface(riid, ppv);
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT iReportSummaryCallback::ClassifyItem(const GUID *plugIn, const WCHAR *id, REPORT_ITEM *item) {
  if (!item) return E_POINTER;
  if (advanced && advanced->FindItem(plugIn, id, item) == S_OK) return S_OK;
  if (!settings) return E_FAIL;
  // The incoming mask is the caller's wish list; from here on the mask names only the fields
  // really filled, so it starts empty.
  DWORD wanted = item->mask;
  item->mask = 0;
  if ((wanted & RITEM_SELECTED) && !(wanted & RITEM_WEIGHT)) return S_OK;
  LONG weight = 0;
  if (plugIn && settings->GetWeight(*plugIn, &weight) == S_OK) {
    item->weight = weight;
    // Asked for RITEM_SELECTED, RITEM_WEIGHT and RITEM_ACTIVE, the caller gets back RITEM_WEIGHT
    // and RITEM_ACTIVE; without RITEM_SELECTED it gets RITEM_WEIGHT alone.
    item->mask = RITEM_WEIGHT | ((wanted & RITEM_SELECTED) ? wanted & (RITEM_PLUGIN | RITEM_ACTIVE) : 0);
  }
  return S_OK;
}

HRESULT iReportSummaryCallback::MapState(LONG state, LONG *mapped) {
  if (!mapped) return E_POINTER;
  // The reduced variants ignore stateMap: state 1 gives E_INVALIDARG here, but its own entry under
  // kFull.
  if (variant != kFull) {
    if (state == ErrorState::Undefined) {
      *mapped = undefinedIsError ? ErrorState::IsError : ErrorState::Undefined;
      return S_OK;
    }
    if (state == ErrorState::Potentially && variant == kSmall) {
      *mapped = ErrorState::Potentially;
      return S_OK;
    }
    return E_INVALIDARG;
  }
  if (state < 0 || state >= kStates) return E_INVALIDARG;
  *mapped = stateMap[state];
  return S_OK;
}

HRESULT iReportSummaryCallback::GetStateShown(LONG state, LONG *shown) {
  if (!shown) return E_POINTER;
  if (state < 0 || state >= kStates) return E_INVALIDARG;
  *shown = variant != kFull ? 1 : shownStates[state];
  return S_OK;
}

HRESULT CreateSummaryCallback(IUnknown *over, const CReportExchange &own, iReportSummaryCallback::Variant variant,
                              IReportSummaryCallback **out) {
  if (!out) return E_POINTER;
  return CreateObject<iReportSummaryCallback>(IID_IReportSummaryCallback, reinterpret_cast<void **>(out), over,
                                              own, variant);
}
