// QVReportCommon's class factory.
#include "factory.h"

#include "lang/multilang.h"
#include "plugin.h"
#include "summary.h"
#include "texts.h"

HRESULT CReportCommonFactory::CreateInstance(IUnknown *outer, REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  bool plugIn = IsEqualGuid(riid, IID_IPlugIn), summary = IsEqualGuid(riid, IID_IReportSummary);
  // Neither object can be part of an aggregate, so an outer object is refused for them; requests
  // for other interfaces go on to the base factory with their outer object.
  if ((plugIn || summary) && outer) return CLASS_E_NOAGGREGATION;
  if (plugIn) return CreateObject<iQVComReportPlugIn>(riid, ppv);
  if (summary) return CreateObject<iReportSummary>(riid, ppv);
  return bClassFactory::CreateInstance(outer, riid, ppv);
}

BOOL CReportCommonFactory::ProcessAttach(HINSTANCE instance) {
  // Binds the texts to this module first, before the base class attaches.
  ReportTexts().Bind(instance);
  return bClassFactory::ProcessAttach(instance);
}
