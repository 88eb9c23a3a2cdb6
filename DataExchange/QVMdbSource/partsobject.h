// bConnectionPartsObject: IExchangeDataDB and IExchangeDataInfo over one CConnectionParts, as
// the connection builder and the data source both answer them, each through its own base
// (their slot 3 means different things).
#pragma once
#include <interfaces/exchange.h>
#include <interfaces/exchangeslots.h>

#include "connect.h"

class bConnectionPartsObject : public bPartsDB, public bPartsInfo {
 public:
  // ---- IExchangeDataDB: the parts one by one (a set runs nothing) ----
  HRESULT GetDatabasePart(IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT SetConnection(const WCHAR *text, LONG length) override;
  HRESULT GetSQL(IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT SetSQL(const WCHAR *text, LONG length) override;
  HRESULT GetUser(IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT SetUser(const WCHAR *text, LONG length) override;
  HRESULT GetPassword(IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT SetPassword(const WCHAR *text, LONG length) override;
  HRESULT GetPart(ULONG, IMalloc *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  HRESULT SetPart(ULONG, const WCHAR *, LONG) override { return E_NOTIMPL; }
  HRESULT Reserved13() override { return E_NOTIMPL; }
  HRESULT Reserved14() override { return E_NOTIMPL; }
  // ---- IExchangeDataInfo: the connection text of the parts ----
  HRESULT GetConnectionText(IMalloc *allocator, WCHAR **text, ULONG *length) override;
  using bPartsDB::SetConnection;
  HRESULT SetConnection(const WCHAR *text) override;

  const CConnectionParts &Parts() const { return parts; }

 protected:
  ~bConnectionPartsObject() = default;
  // After a part was set through the interface.
  virtual void OnPartChanged() {}
  // After SetConnection(text) read the text; `withSql`: it held the statement part.
  virtual HRESULT OnConnectionRead(bool withSql) {
    (void)withSql;
    return S_OK;
  }
  CConnectionParts parts;
};

// The part as a zero-ended copy from the allocator with its length; E_POINTER for a null argument.
HRESULT HandOutText(const std::u16string &part, IMalloc *allocator, WCHAR **text, ULONG *length);
