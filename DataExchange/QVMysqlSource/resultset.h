// iExchangeMySQL: one MySQL connection text's SQL run through its own connection object, the
// stored result offered as a record set (IRecordSetQV) and as a table (ITableDataW); records
// are iRecordMySQL. Everything is read-only and every operation takes the object's lock.
#pragma once
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <interfaces/exchange.h>
#include <interfaces/tabledata.h>

#include "mysqlconnection.h"
#include "objects/unk.h"

class iRecordMySQL;

class iExchangeMySQL : public bUnk, public IRecordSetQV, public ITableDataW {
 public:
  iExchangeMySQL() = default;
  ~iExchangeMySQL() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // Parses the MySQL form and opens it: S_OK with the result in hand, else E_FAIL.
  HRESULT Open(const WCHAR *connection);
  std::u16string ErrorText();

  // ---- IRecordSetQV ----
  HRESULT GetFieldName(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT FindRecord(LONG, const WCHAR *, PFN_RECORD_MATCH, void *, IRecordSetQV **records) override;
  HRESULT NewRecord(IRecordQV **record) override;
  HRESULT UpdateRecord(IRecordQV *record) override;
  HRESULT AddRecord(IRecordQV *) override { return E_NOTIMPL; }
  HRESULT GetRecordCount(ULONG *count) override;
  HRESULT MoveTo(ULONG position) override;
  HRESULT GetRecord(IRecordQV **record) override;
  HRESULT GetNextRecord(IRecordQV **record) override;

  // ---- ITableDataW ----
  HRESULT GetSize(int *columns, int *rows) override;
  HRESULT SetSize(int, int) override { return E_NOTIMPL; }
  HRESULT SetText(int column, int row, const WCHAR *text) override;
  const WCHAR *GetText(int column, int row) override;
  HRESULT PasteCell(int, int, IDataObject *) override { return E_NOTIMPL; }
  HRESULT Reserved2(void **) override { return E_NOTIMPL; }
  HRESULT SetCellState(int, int, int) override { return E_NOTIMPL; }
  HRESULT GetCellFlags(int, int, int *) override { return E_NOTIMPL; }
  const WCHAR *GetColumnTitle(int column) override;
  const WCHAR *GetRowTitle(int) override { return u""; }
  HRESULT GetColumnInfo(int, int, int *) override { return E_NOTIMPL; }
  HRESULT DrawCell(HDC, const RECT *, int, int, DWORD) override { return E_NOTIMPL; }
  HRESULT Sort(int) override { return E_NOTIMPL; }
  HRESULT DeleteRow(int) override { return E_NOTIMPL; }
  HRESULT BeginEdit(int, int, const RECT *) override { return E_NOTIMPL; }
  HRESULT PreDrawCell(HDC, int, int, const RECT *) override { return E_NOTIMPL; }
  HRESULT PostDrawCell(HDC, int, int, const RECT *) override { return E_NOTIMPL; }
  HRESULT ResetView() override { return E_NOTIMPL; }
  HRESULT SaveView() override { return E_NOTIMPL; }

 private:
  HRESULT GetRecordLocked(IRecordQV **record);
  void DropCachedRecord();
  // The pooled copy of `text`, alive as long as the object.
  const WCHAR *Pooled(std::u16string text);

  // Shared with every record it makes: a record reads its values under it, also once the
  // object has gone.
  std::shared_ptr<std::recursive_mutex> lock = std::make_shared<std::recursive_mutex>();
  std::set<std::u16string> pool;
  std::vector<const WCHAR *> columns;
  LONG currentRow = -1;
  ULONG rowCount = 0;
  iRecordMySQL *cached = nullptr;
  CMySQLConnection connection;
};

class iRecordMySQL final : public bUnk, public IRecordQV {
 public:
  iRecordMySQL(iExchangeMySQL *owner, LONG row, std::shared_ptr<std::recursive_mutex> lock)
      : owner(owner), row(row), lock(std::move(lock)) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT GetValue(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT SetValue(LONG field, const WCHAR *text, ULONG length) override;

  bool Shared() const { return refcount.load() > 1; }
  // These three under the owner's lock. Another owner or row: the values go.
  void PointAt(iExchangeMySQL *to, LONG r);
  void Empty() { values.clear(); }
  std::vector<std::u16string> values;

 private:
  iExchangeMySQL *owner;  // not counted; compared, never called
  LONG row;
  std::shared_ptr<std::recursive_mutex> lock;  // the owner's
};
