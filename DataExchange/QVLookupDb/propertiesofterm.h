// iPropertiesOfTerm: the properties of one term of one entry as the term editing page shows them
// in a table control: grid data (ITableDataW) with the context menus of the name and the value
// column, and a record set (IRecordSetQV) of iPropertiesOfTermRecord records. The rows are a
// CTermPropertyRows over the language's field definitions, read when the object is made; edits
// stay in memory until SaveChanges writes them.
#pragma once
#include <interfaces/exchange.h>
#include <interfaces/tabledata.h>
#include <win32/menu.h>

#include "automation/dispatch.h"
#include "lookupquery.h"
#include "lookuptables.h"
#include "objects/unk.h"
#include "termproperties.h"
#include "grid/tableview.h"

class iPropertiesOfTerm;

// Who is told when the rows of a properties object changed their number or their fields.
class vPropertiesOfTermOwner {
 public:
  virtual void OnPropertiesChanged(iPropertiesOfTerm *properties) = 0;

 protected:
  ~vPropertiesOfTermOwner() = default;
};

enum : UINT {
  IDM_LOOKUP_PROPERTIES = 1001,  // first popup: the name column's menu
  IDM_LOOKUP_DELETE_VALUE = 101, // "Delete individual value"
  IDM_LOOKUP_FIRST_ITEM = 120,   // + the field's (or the catalog item's) index
  IDS_LOOKUP_COLUMN_ID = 105,
  IDS_LOOKUP_COLUMN_NAME = 106,
  IDS_LOOKUP_COLUMN_VALUE = 107,
};

// One row of a properties object as a record; detached (no owner) once the object let it go.
class iPropertiesOfTermRecord final : public bUnk, public IRecordQV {
 public:
  iPropertiesOfTermRecord(iPropertiesOfTerm *owner, UINT row) : owner(owner), row(row) {}
  HRESULT QueryInterface(REFIID, void **ppv) override {
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetValue(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT SetValue(LONG field, const WCHAR *text, ULONG length) override;

  iPropertiesOfTerm *owner;
  UINT row;
  LONG References() const { return refcount.load(); }
};

class iPropertiesOfTerm final : public bDispatch, public IRecordSetQV, public vTableView, public ITableDataNotify {
 public:
  static constexpr const WCHAR *kMembers = u"Value,TermID,ItemID";
  // Column indexes of a row.
  enum : int { kFieldId = 0, kName = 1, kValue = 2, kTermId = 3, kValueId = 4 };

  // Reads the language's field definitions and the entry's stored values (Merge); with the
  // write right one empty row follows. The factory may be null: no rows, no definitions.
  iPropertiesOfTerm(vPropertiesOfTermOwner *owner, CStringPool *pool, iTableFactory *factory, LONG lcid,
                    const LONG rights[7], LONG entryId, LONG termId);

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;

  // ---- ITableDataW ----
  HRESULT GetSize(int *columns, int *rows) override;
  HRESULT SetSize(int columns, int rows) override;
  HRESULT SetText(int column, int row, const WCHAR *text) override;
  const WCHAR *GetText(int column, int row) override;
  HRESULT GetCellFlags(int column, int row, int *flags) override;
  const WCHAR *GetColumnTitle(int column) override;
  HRESULT GetColumnInfo(int column, int kind, int *value) override;
  HRESULT BeginEdit(int column, int row, const RECT *rect) override;
  // ---- ITableDataNotify: none ----
  HRESULT OnSelectCell(int, int) override { return E_NOTIMPL; }
  HRESULT OnUnselect(int, int) override { return E_NOTIMPL; }
  HRESULT OnSelectionChanged(const unsigned *, const unsigned *, unsigned) override { return E_NOTIMPL; }
  HRESULT OnMouse(int, int, unsigned) override { return E_NOTIMPL; }
  HRESULT OnDoubleClick(int, int) override { return E_NOTIMPL; }
  HRESULT ReservedNotify() override { return E_NOTIMPL; }
  // ---- IRecordSetQV ----
  HRESULT GetFieldName(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT FindRecord(LONG, const WCHAR *, PFN_RECORD_MATCH, void *, IRecordSetQV **) override { return E_NOTIMPL; }
  HRESULT NewRecord(IRecordQV **) override { return E_NOTIMPL; }
  HRESULT UpdateRecord(IRecordQV *) override { return E_NOTIMPL; }
  HRESULT AddRecord(IRecordQV *) override { return E_NOTIMPL; }
  HRESULT GetRecordCount(ULONG *count) override;
  HRESULT MoveTo(ULONG position) override;
  HRESULT GetRecord(IRecordQV **record) override;
  HRESULT GetNextRecord(IRecordQV **record) override;

  // The column index of a table column (0 name, 1 value), -1 for none.
  static int IndexOfColumn(LONG column) { return column == 0 ? kName : column == 1 ? kValue : -1; }
  // The text of a row's column index: the name or value, or an id as decimal text (in `number`).
  const WCHAR *TextOf(int index, UINT row, WCHAR *number, size_t room) const;
  // Sets the name or the value of a visible row (CTermPropertyRows::SetField).
  HRESULT SetField(int index, UINT row, const WCHAR *text, int length) { return rows.SetField(index, row, text, length); }

  // The name column's menu of a row (the first popup of menu 1001, filled for the row); the
  // menu to destroy is put into *owner. Null when the menu cannot be loaded.
  HMENU NameMenu(UINT row, HMENU *owner);
  // What a command of the name menu does to the row: 101 deletes it, 120 + i gives it field i.
  bool RunNameCommand(UINT row, UINT command);
  // The value column's menu of a row: the field's catalog items (loaded into `items`), the
  // current value checked; null when the row's field has no definition or no items.
  HMENU ValueMenu(UINT row, CCatalogItems &items);
  // Command 120 + j of the value menu: the row takes item j's value.
  bool RunValueCommand(UINT row, UINT command, const CCatalogItems &items);

  // Writes the deleted and changed rows; the number of successful writes. The last call's
  // error is this object's.
  int SaveChanges() { return rows.SaveChanges(query); }
  const CErrorInfos &Error() const { return rows; }
  CTermPropertyRows &Rows() { return rows; }
  const CIndividualFields *Fields() const { return fields; }
  LONG TermId() const { return termId; }
  void SetOwner(vPropertiesOfTermOwner *to) { owner = to; }
  vPropertiesOfTermOwner *Owner() const { return owner; }
  void SetTableWindow(HWND window) { tableWindow = window; }
  IRecordSetQV *RecordSet() { return this; }

 private:
  ~iPropertiesOfTerm() override;
  HRESULT RecordAt(UINT row, IRecordQV **out);
  void Changed();

  vPropertiesOfTermOwner *owner;
  CStringPool *pool;
  CLookUpQuery query;
  CIndividualFields *fields;
  CTermPropertyRows rows;
  HWND tableWindow = nullptr;
  LONG lcid, entryId, termId;
  iPropertiesOfTermRecord *record = nullptr;
  ULONG cursor = ULONG(-1);
  WCHAR number[128] = {};
};
