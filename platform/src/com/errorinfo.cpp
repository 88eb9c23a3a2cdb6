// Error information: CreateErrorInfo and the per-thread error object of SetErrorInfo/GetErrorInfo.
#include <atomic>
#include <new>
#include <optional>
#include <string>
#include <win32/oleauto.h>

#include "com/internal.h"
#include "qvcom/unknown.h"

namespace {

// Holds the details of an error and hands them between callers on one thread. A caller fills an
// ErrorInfo through ICreateErrorInfo, and SetErrorInfo stores its IErrorInfo in the thread's slot,
// t_error, with a reference of its own. GetErrorInfo moves that reference out and leaves the slot
// empty, so an error is delivered once.
class ErrorInfo final : public qv::com::Object<qv::com::Answers<IErrorInfo, IID_IErrorInfo>,
                                              qv::com::Answers<ICreateErrorInfo, IID_ICreateErrorInfo>> {
 public:

  HRESULT GetGUID(GUID *guid) override {
    if (!guid) return E_INVALIDARG;
    *guid = guid_;
    return S_OK;
  }
  HRESULT GetSource(BSTR *source) override { return Get(source_, source); }
  HRESULT GetDescription(BSTR *description) override { return Get(description_, description); }
  HRESULT GetHelpFile(BSTR *helpFile) override { return Get(helpFile_, helpFile); }
  HRESULT GetHelpContext(DWORD *helpContext) override {
    if (!helpContext) return E_INVALIDARG;
    *helpContext = helpContext_;
    return S_OK;
  }

  HRESULT SetGUID(REFGUID guid) override {
    guid_ = guid;
    return S_OK;
  }
  HRESULT SetSource(LPOLESTR source) override { return Set(source, &source_); }
  HRESULT SetDescription(LPOLESTR description) override { return Set(description, &description_); }
  HRESULT SetHelpFile(LPOLESTR helpFile) override { return Set(helpFile, &helpFile_); }
  HRESULT SetHelpContext(DWORD helpContext) override {
    helpContext_ = helpContext;
    return S_OK;
  }

 private:
  using Text = std::optional<std::u16string>;  // unset texts come back as null BSTRs

  // Each call allocates a new BSTR that the caller frees. An unset text succeeds with null, while
  // a text set to "" gives an allocated empty BSTR.
  static HRESULT Get(const Text &text, BSTR *out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (!text) return S_OK;
    *out = SysAllocStringLen(text->data(), UINT(text->size()));
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  // The new string is built before it is assigned, so running out of memory leaves the old text in
  // place. The exception is caught here because it must not cross the COM interface.
  static HRESULT Set(LPOLESTR value, Text *text) {
    try {
      if (value) {
        *text = std::u16string(value);
      } else {
        text->reset();
      }
      return S_OK;
    } catch (const std::bad_alloc &) {
      return E_OUTOFMEMORY;
    }
  }

  GUID guid_ = GUID_NULL;
  Text source_, description_, helpFile_;
  DWORD helpContext_ = 0;
};

// The thread's current error object; released when the thread ends.
struct ErrorSlot {
  // Owns one reference while not null.
  IErrorInfo *info = nullptr;
  ~ErrorSlot() {
    if (info) info->Release();
  }
};
thread_local ErrorSlot t_error;

}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo **info) {
  if (!info) return E_INVALIDARG;
  *info = new (std::nothrow) ErrorInfo;
  return *info ? S_OK : E_OUTOFMEMORY;
}

// A null info clears the slot.
HRESULT SetErrorInfo(ULONG reserved, IErrorInfo *info) {
  if (reserved) return E_INVALIDARG;
  // Taken before the old reference is dropped: if the same object is set again, releasing first
  // could destroy it.
  if (info) info->AddRef();
  IErrorInfo *previous = t_error.info;
  t_error.info = info;
  // Released last, when the slot already holds the new object, since a destructor may run code
  // that uses the slot.
  if (previous) previous->Release();
  return S_OK;
}

HRESULT GetErrorInfo(ULONG reserved, IErrorInfo **info) {
  if (reserved || !info) return E_INVALIDARG;
  *info = t_error.info;  // the caller takes over the reference
  // Cleared without Release, because the reference now belongs to the caller; a second call gets
  // null and S_FALSE.
  t_error.info = nullptr;
  return *info ? S_OK : S_FALSE;
}
