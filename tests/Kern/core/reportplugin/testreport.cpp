// A test report plug-in module: one plug-in that answers IReport alone, with the file
// extension "html", and writes the number of findings of its host's error list through the
// stream it is given. It cannot create a report by itself.
#include <cstdio>
#include <cstring>
#include <interfaces/errorlist.h>
#include <interfaces/plugin.h>
#include <interfaces/report.h>
#include <win32/module.h>
#include "objects/unk.h"

namespace {
// Offers neither IReport2 nor a way to create its own file, so a host gets output from it only
// through WriteReport.
class CTestReport final : public bUnk, public IPlugIn, public IReport {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IPlugIn)) *ppv = static_cast<IPlugIn *>(this);
    else if (IsEqualGuid(riid, IID_IReport)) *ppv = static_cast<IReport *>(this);
    else return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  HRESULT SetLanguage(LANGID) override { return S_OK; }
  HRESULT GetOrder(LONG *order) override { return order ? (*order = 0, S_OK) : E_POINTER; }

  HRESULT GetFileExtension(WCHAR *buffer, ULONG *capacity) override {
    static const WCHAR kExtension[] = u"html";
    if (!buffer || !capacity) return E_POINTER;
    // Capacity counts characters: four letters and the terminator make 5. The copy below takes the
    // array's size in bytes, terminator included, and the capacity is then set to 4.
    if (*capacity < 5) return TYPE_E_BUFFERTOOSMALL;
    std::memcpy(buffer, kExtension, sizeof(kExtension));
    *capacity = 4;
    return S_OK;
  }
  HRESULT GetOutputFile(WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT WriteReport(IUnknown *host, IStream *stream) override {
    if (!host || !stream) return E_POINTER;
    IErrorListReport *list = nullptr;
    if (FAILED(host->QueryInterface(IID_IErrorListReport, reinterpret_cast<void **>(&list))) || !list) return E_FAIL;
    ULONG count = 0;
    HRESULT hr = list->GetErrorCount(&count);
    // Released before the result is looked at, so the failure return below does not leak the
    // interface.
    list->Release();
    if (FAILED(hr)) return hr;
    char page[128];
    // The fixed text is 36 characters long, so even a count of 20 digits fits the buffer, and n is
    // the exact number of bytes to write.
    int n = std::snprintf(page, sizeof(page), "<html><body>%lu findings</body></html>\n",
                          static_cast<unsigned long>(count));
    ULONG written = 0;
    hr = stream->Write(page, static_cast<ULONG>(n), &written);
    // A stream may report success and still take fewer bytes; that counts as a failure here, so a
    // cut-off page is not passed off as a report.
    return SUCCEEDED(hr) && written == static_cast<ULONG>(n) ? S_OK : E_FAIL;
  }
  HRESULT CreateReport(IUnknown *, const WCHAR *) override { return E_NOTIMPL; }
  // Shows nothing and passes the run's result back unchanged.
  HRESULT ShowReport(HRESULT result, const WCHAR *) override { return result; }
};
}  // namespace

// Hands out the plug-in itself and no class factory, and only for the null class together with
// IPlugIn. The new object's first reference goes to the caller.
QV_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID *ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualGuid(clsid, GUID_NULL) || !IsEqualGuid(riid, IID_IPlugIn)) return E_NOINTERFACE;
  *ppv = static_cast<IPlugIn *>(new CTestReport);
  return S_OK;
}

// S_FALSE asks the host to keep the module loaded while locks are still held.
QV_EXPORT HRESULT DllCanUnloadNow() { return GetModuleLockCount() == 0 ? S_OK : S_FALSE; }
