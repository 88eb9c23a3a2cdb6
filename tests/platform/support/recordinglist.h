// An error list for tests that records every finding handed to it: identifier, texts,
// segment, flags and ranges.
#pragma once
#include <string>
#include <vector>
#include <interfaces/errorlist.h>
#include "objects/unk.h"

namespace qvtest {

class CRecordingList final : public bUnk, public IErrorList {
 public:
  struct Entry {
    std::u16string type, message, value, id, display;
    int32_t segment;  // -2 without a segment
    uint32_t flags;
    int32_t sourceStart, sourceEnd, targetStart, targetEnd;
  };
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IErrorList)) {
      *ppv = static_cast<IErrorList *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT BeginFile(const WCHAR *, const WCHAR *, IUnknown *) override { return S_OK; }
  HRESULT GetSourceFile(WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetTargetFile(WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetImportFilter(IUnknown **) override { return E_NOTIMPL; }
  HRESULT AddError(const ERROR_INFO *info) override {
    auto text = [&](uint32_t flag, const WCHAR *t) { return std::u16string((info->flags & flag) && t ? t : u""); };
    entries.push_back(Entry{text(ERRINFO_ERRORTYPE, info->errorType), text(ERRINFO_MESSAGE, info->message),
                            text(ERRINFO_VALUE, info->value),
                            info->size >= ERRINFO_SIZE_EXTENDED ? text(ERRINFO_ERRORID, info->errorId) : u"",
                            info->size >= ERRINFO_SIZE_EXTENDED ? text(ERRINFO_DISPLAYVALUE, info->displayValue) : u"",
                            (info->flags & ERRINFO_SEGMENT) ? info->segment : -2, info->flags, info->sourceStart,
                            info->sourceEnd, info->targetStart, info->targetEnd});
    return S_OK;
  }
  HRESULT Reserved() override { return E_NOTIMPL; }
  HRESULT AddReplacement(const REPLACEMENT *) override { return E_NOTIMPL; }
  HRESULT FindReplacement(REPLACEMENT *) override { return E_NOTIMPL; }
  std::vector<Entry> entries;
};

}  // namespace qvtest
