// The connection-text builder's interfaces.
#include "builder.h"

HRESULT iExchangeDataDB::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Each cast selects the base whose interface the caller asked for; IUnknown is answered through
  // bUnk. The reference added below belongs to the caller.
  if (IsEqualGuid(riid, IID_IExchangeDataDB))
    *ppv = static_cast<IExchangeDataDB *>(this);
  else if (IsEqualGuid(riid, IID_IExchangeDataInfo))
    *ppv = static_cast<IExchangeDataInfo *>(this);
  else if (IsEqualGuid(riid, IID_IUnknown))
    *ppv = static_cast<bUnk *>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}
