// IExchangeDataDB and IExchangeDataInfo share the name and signature of slot 3
// (GetConnection) with different meanings, so an object answering both reaches each through
// a base of its own: bPartsDB's slot 3 gives the database part, bPartsInfo's the connection text.
#pragma once
#include <interfaces/exchange.h>

class bPartsDB : public IExchangeDataDB {
 public:
  HRESULT GetConnection(IMalloc *allocator, WCHAR **text, ULONG *length) final {
    return GetDatabasePart(allocator, text, length);
  }
  virtual HRESULT GetDatabasePart(IMalloc *allocator, WCHAR **text, ULONG *length) = 0;

 protected:
  ~bPartsDB() = default;
};

class bPartsInfo : public IExchangeDataInfo {
 public:
  HRESULT GetConnection(IMalloc *allocator, WCHAR **text, ULONG *length) final {
    return GetConnectionText(allocator, text, length);
  }
  virtual HRESULT GetConnectionText(IMalloc *allocator, WCHAR **text, ULONG *length) = 0;

 protected:
  ~bPartsInfo() = default;
};
