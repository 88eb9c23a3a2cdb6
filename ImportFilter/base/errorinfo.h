// bErrorInfo: the error information an import filter hands out after a failed open
// (IErrorInfo with setters for the filter that fills it).
#pragma once
#include <atomic>
#include <win32/oleauto.h>

class bErrorInfo : public IErrorInfo {
 public:
  bErrorInfo();
  bErrorInfo(const bErrorInfo &) = delete;
  bErrorInfo &operator=(const bErrorInfo &) = delete;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;
  // Texts: a new BSTR, E_FAIL when missing or empty. GetHelpContext: S_FALSE for 0.
  HRESULT GetGUID(GUID *guid) override;
  HRESULT GetSource(BSTR *source) override;
  HRESULT GetDescription(BSTR *description) override;
  HRESULT GetHelpFile(BSTR *helpFile) override;
  HRESULT GetHelpContext(DWORD *helpContext) override;

  // Text setters keep a copy; E_FAIL for a null text or a failed copy.
  virtual HRESULT SetGUID(REFGUID value);
  virtual HRESULT SetSource(const WCHAR *text);
  virtual HRESULT SetDescription(const WCHAR *text);
  virtual HRESULT SetHelpFile(const WCHAR *text);
  virtual HRESULT SetHelpContext(DWORD value);

 protected:
  virtual ~bErrorInfo();

 private:
  std::atomic<LONG> refs{1};
  GUID guid{};
  DWORD helpContext = 0;
  WCHAR *source = nullptr;
  WCHAR *description = nullptr;
  WCHAR *helpFile = nullptr;
};
