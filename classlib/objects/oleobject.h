// bIOleObject: the base of IOleObject implementations. It keeps the client site (with a
// reference); Update and IsUpToDate succeed, GetExtent is not implemented, and so is
// everything else. QueryInterface, AddRef and Release are the derived class's.
#pragma once
#include <win32/oleinplace.h>

class bIOleObject : public IOleObject {
 public:
  bIOleObject() = default;
  bIOleObject(const bIOleObject &) = delete;
  bIOleObject &operator=(const bIOleObject &) = delete;
  virtual ~bIOleObject();

  HRESULT SetClientSite(IOleClientSite *site) override;
  // The site with a new reference; E_NOINTERFACE when there is none.
  HRESULT GetClientSite(IOleClientSite **site) override;
  HRESULT SetHostNames(LPCOLESTR, LPCOLESTR) override { return E_NOTIMPL; }
  HRESULT Close(DWORD) override { return E_NOTIMPL; }
  HRESULT SetMoniker(DWORD, IMoniker *) override { return E_NOTIMPL; }
  HRESULT GetMoniker(DWORD, DWORD, IMoniker **) override { return E_NOTIMPL; }
  HRESULT InitFromData(IDataObject *, BOOL, DWORD) override { return E_NOTIMPL; }
  HRESULT GetClipboardData(DWORD, IDataObject **) override { return E_NOTIMPL; }
  HRESULT DoVerb(LONG, MSG *, IOleClientSite *, LONG, HWND, LPCRECT) override { return E_NOTIMPL; }
  HRESULT EnumVerbs(IEnumOLEVERB **) override { return E_NOTIMPL; }
  HRESULT Update() override { return S_OK; }
  HRESULT IsUpToDate() override { return S_OK; }
  HRESULT GetUserClassID(CLSID *) override { return E_NOTIMPL; }
  HRESULT GetUserType(DWORD, LPOLESTR *) override { return E_NOTIMPL; }
  HRESULT SetExtent(DWORD, SIZE *) override { return E_NOTIMPL; }
  HRESULT GetExtent(DWORD, SIZE *size) override { return size ? E_NOTIMPL : E_POINTER; }
  HRESULT Advise(IAdviseSink *, DWORD *) override { return E_NOTIMPL; }
  HRESULT Unadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT EnumAdvise(IEnumSTATDATA **) override { return E_NOTIMPL; }
  HRESULT GetMiscStatus(DWORD, DWORD *) override { return E_NOTIMPL; }
  HRESULT SetColorScheme(tagLOGPALETTE *) override { return E_NOTIMPL; }

  IOleClientSite *ClientSite() const { return site; }

 protected:
  IOleClientSite *site = nullptr;
};
