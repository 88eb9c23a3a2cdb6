// iMultitermSource: the source object of one connection text: its connection (the text
// without the password, which stays in memory) and the database provider it was made with. The term table, the selection page and the editor are not part of this build:
// members for them answer E_NOTIMPL.
#pragma once
#include <interfaces/exchange.h>

#include "objects/unk.h"
#include "sourceurl.h"

class iMultitermSource : public bUnk, public IExchangeDataInfo, public IExchangeDataCommand {
 public:
  iMultitermSource(IExchangeData *provider, const WCHAR *connection, IUnknown *host);
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // ---- IExchangeDataInfo: the connection text (no "pwd" in it) ----
  HRESULT GetConnection(IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT SetConnection(const WCHAR *text) override;
  // ---- IExchangeDataCommand: nothing offered yet ----
  HRESULT SetValue(DWORD, const void *, ULONG) override { return E_NOTIMPL; }
  HRESULT GetValue(DWORD, void *, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetObject(DWORD, REFIID, void **out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT Execute(DWORD, DWORD_PTR, DWORD_PTR) override { return E_NOTIMPL; }

  CSourceURL &Url() { return url; }
  IExchangeData *Provider() const { return provider; }

 protected:
  ~iMultitermSource() override;

 private:
  IExchangeData *provider;
  CSourceURL url;
};

// The text as a zero-ended copy from the allocator with its length.
HRESULT HandOut(const std::u16string &text, IMalloc *allocator, WCHAR **out, ULONG *length);
