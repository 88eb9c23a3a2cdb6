// iMultitermSource: the connection of one source.
#include "source.h"

#include <cstring>

#include "objects/guarded.h"

HRESULT HandOut(const std::u16string &text, IMalloc *allocator, WCHAR **out, ULONG *length) {
  if (!allocator || !out || !length) return E_POINTER;
  *out = static_cast<WCHAR *>(allocator->Alloc((text.size() + 1) * sizeof(WCHAR)));
  if (!*out) return E_OUTOFMEMORY;
  std::memcpy(*out, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  *length = ULONG(text.size());
  return S_OK;
}

iMultitermSource::iMultitermSource(IExchangeData *provider, const WCHAR *connection, IUnknown *host)
    : provider(provider) {
  // The host is not kept: the host holds the plug-in, which holds its sources.
  (void)host;
  if (provider) provider->AddRef();
  if (connection && *connection) url.Read(connection);
}

iMultitermSource::~iMultitermSource() {
  if (provider) provider->Release();
}

HRESULT iMultitermSource::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_IExchangeDataInfo))
    *ppv = static_cast<IExchangeDataInfo *>(this);
  else if (IsEqualGuid(riid, IID_IExchangeDataCommand))
    *ppv = static_cast<IExchangeDataCommand *>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

HRESULT iMultitermSource::GetConnection(IMalloc *allocator, WCHAR **text, ULONG *length) {
  return Guarded([&]() -> HRESULT { return HandOut(url.Format(), allocator, text, length); });
}

HRESULT iMultitermSource::SetConnection(const WCHAR *text) {
  return Guarded([&]() -> HRESULT {
    url.Read(text ? text : u"");
    return S_OK;
  });
}
