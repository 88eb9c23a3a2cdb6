// A host double for the review copies of the import filters: it answers the host chain's
// question for the error list's report interface, and its list hands out the corrections it
// was given.
#pragma once
#include <string>
#include <vector>
#include "objects/unk.h"
#include "support/errorlistbase.h"

namespace filtertest {

struct CORRECTION {
  int side;  // 1 source, 2 target
  int segment;
  int first, end;
  std::u16string text;
};

class CCorrectionHost final : public bUnk, public IHostDepends, public qvtest::vRefusingListReport {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualGuid(riid, IID_IHostDepends))
      *ppv = static_cast<IHostDepends *>(this);
    else if (IsEqualGuid(riid, IID_IErrorListReport) || IsEqualGuid(riid, IID_IErrorList))
      *ppv = static_cast<IErrorListReport *>(this);
    else
      return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGuid(riid, IID_IErrorListReport)) return E_NOINTERFACE;
    return QueryInterface(riid, ppv);
  }
  HRESULT GetReplacement(ULONG n, REPLACEMENT *record) override {
    if (!record || n >= corrections.size()) return E_INVALIDARG;
    asked.emplace_back(record->size >= 72 && record->sourceFile ? record->sourceFile : u"-");
    const CORRECTION &c = corrections[n];
    record->kind = c.side;
    record->segment = c.segment;
    record->key1 = c.first;
    record->key2 = c.end;
    record->text = c.text.c_str();
    return S_OK;
  }
  std::vector<CORRECTION> corrections;
  // The source file each request named.
  std::vector<std::u16string> asked;
};

}  // namespace filtertest
