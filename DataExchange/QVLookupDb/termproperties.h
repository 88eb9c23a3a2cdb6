// CTermPropertyRows: the property rows of one term of one entry, as the term editing page edits
// them: each row a field name and a value, merged from the stored values and the language's field
// definitions. The first VisibleCount() rows are shown; the rows behind them are the rows the user
// deleted, kept until the write-back. Edits stay in memory, marked per row, until SaveChanges
// writes them through a CLookUpQuery. Without the write right (the sixth user right) every row is
// read-only and no empty row is offered.
#pragma once
#include "lookupquery.h"
#include "lookuptables.h"

class CTermPropertyRows : public tTable<RECORD_FIELDVALUES_EXT>, public CErrorInfos {
 public:
  enum : DWORD { kRowNew = 1, kRowChanged = 2, kRowDeleted = 4 };
  enum Kind { kName = 1, kValue = 2 };
  // Field types of the definitions.
  enum : LONG { kText = 1, kNumber = 2, kYesNo = 3, kDate = 4, kList = 5, kPicture = 6 };
  // Cell flags of the table control: not typed into, drop button, not shown as text.
  enum : DWORD { kCellReadOnly = 1, kCellNoText = 8, kCellDropButton = 0x20 };

  // The pool gets a reference; the field definitions are not owned and must outlive the rows.
  CTermPropertyRows(CStringPool *pool, const tTable<RECORD_INDIVIDUALFIELDS> *fields, const LONG rights[7],
                    LONG lcid, LONG entryId, LONG termId);
  virtual ~CTermPropertyRows();
  CTermPropertyRows(const CTermPropertyRows &) = delete;
  CTermPropertyRows &operator=(const CTermPropertyRows &) = delete;

  bool CanWrite() const { return rights[5] != 0; }
  UINT VisibleCount() const { return visible; }
  static bool IsEmpty(const RECORD_FIELDVALUES_EXT &row);

  // Appends a row for each stored value and, inside, each definition of its field id, when the
  // value is of this entry and term; the visible count becomes the number of rows. Then, with the
  // write right, one empty new row is added.
  void Merge(const tTable<RECORD_INDIVIDUALVALUES> &values);
  // Adds empty new rows up to n: 12 without the write right; 1 when the last visible row is
  // already empty; 0 otherwise (also when n is below the visible count, changing nothing).
  HRESULT AddEmptyRows(UINT n);
  // Sets the name (kName) or the value (kValue, only where CanEditValue holds) of a visible row:
  // 1 when the text is the current one, 0 when set (the row is then marked changed); E_INVALIDARG
  // for another kind, a row not shown or a value that cannot be edited; E_FAIL without a pool.
  // A negative length takes the text to its terminator.
  HRESULT SetField(int kind, UINT row, const WCHAR *text, int length);
  // A field can be edited when it has a definition of type text to list.
  bool CanEditValue(LONG fieldId) const;
  // The definition of the field id, or null.
  const RECORD_INDIVIDUALFIELDS *Definition(LONG fieldId) const;
  // The table control's flags of a cell: table column 0 is the name, 1 the value.
  HRESULT CellFlags(int column, UINT row, DWORD *flags) const;
  // Whether definition i is offered in the name menu of a new row.
  bool OffersField(UINT i) const;
  // Moves a visible row behind the visible ones, marked deleted; false for a row not shown.
  bool DeleteRow(UINT row);
  // Gives field i to the row; a deleted row of that field comes back instead. False when the
  // index has no definition or there is no pool.
  bool AddField(UINT row, UINT fieldIndex);
  // The choices of the row's field, loaded into the items (refreshed from the server): their
  // number; 0 when the row is not shown, its field has no definition or the call failed.
  int LoadCatalog(CLookUpQuery &query, UINT row, CCatalogItems &items) const;
  // Whether the menu checks the item for the row: its value equals the row's exactly.
  bool IsChosen(UINT row, const _RECORD_CATALOGITEM &item) const;
  // Writes the deleted and changed rows, visible or not; each call's error becomes this object's.
  // The number of successful writes.
  int SaveChanges(CLookUpQuery &query);

 protected:
  // Today's local date.
  virtual void Today(int *day, int *month, int *year) const;

 private:
  void Room(UINT n);
  const WCHAR *Pooled(const WCHAR *text, int length);
  void Keep(const CLookUpQuery &query);

  CStringPool *pool;
  const tTable<RECORD_INDIVIDUALFIELDS> *fields;
  LONG rights[7];
  LONG lcid, entryId, termId;
  UINT visible = 0;
};
