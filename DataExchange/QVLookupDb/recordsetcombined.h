// iRecordSetCombined: the term list of one look-up connection as the terminology check reads it:
// one row per pair of a source term and a target term of the same entry, with the preferred-pair
// flag and up to eight extra text columns (attribute columns and the prohibit and
// case-sensitivity marks). Built once by the worker's term-list job, then only read; rows are
// handed out as iLookUpRecord, and the whole set as a grid table.
#pragma once
#include <vector>

#include <interfaces/exchange.h>
#include <interfaces/tabledata.h>

#include "automation/dispatch.h"
#include "lookupquery.h"
#include "lookuptables.h"
#include "objects/alloc.h"
#include "objects/unk.h"
#include "grid/tableview.h"

// Character by character; a null text sorts before any other (two nulls are equal).
int CompareStringsNull(const WCHAR *a, const WCHAR *b);

struct _RECORD_TERMINOLOGIE {
  LONG entryId;
  LONG sourceTermId;
  LONG targetTermId;
  const WCHAR *sourceText;  // pooled
  const WCHAR *targetText;  // pooled
  LONG preferred;           // 0 or 1
};

// One row of the term-link list: the preferred pairs.
struct _RECORD_PREFERRED {
  LONG entryId;             // column 0
  const WCHAR *sourceText;  // column 3
  const WCHAR *targetText;  // column 6
};

class CPreferredItems : public vtSQLTable<_RECORD_PREFERRED> {
 public:
  explicit CPreferredItems(CStringPool *pool) : vtSQLTable(pool) {}

 protected:
  bool BeginRows(ULONG n) override;
  HRESULT AddRow(IRecordQV *record) override;
};

class iRecordSetCombined;

// A row handed out: bound to a record set and a place of its order, or unbound.
class iLookUpRecord final : public bUnk, public IRecordQV {
 public:
  explicit iLookUpRecord(CStringPool *pool);
  ~iLookUpRecord() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  HRESULT GetValue(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT SetValue(LONG, const WCHAR *, ULONG) override { return E_NOTIMPL; }

  void Bind(iRecordSetCombined *set, LONG position) {
    bound = set;
    row = position;
  }
  void Unbind() { Bind(nullptr, -1); }
  // Whether anybody but the record set holds the record.
  bool HeldElsewhere() const { return refcount.load() > 1; }

 private:
  CStringPool *pool;
  iRecordSetCombined *bound = nullptr;
  LONG row = -1;
};

class iRecordSetCombined final : public bDispatch,
                                 public IRecordSetQV,
                                 public vTableView,
                                 public vtSQL_JOIN<RECORD_TERMLIST, RECORD_TERMLIST>,
                                 public CErrorInfos {
 public:
  static constexpr UINT kMaxExtraColumns = 8;
  enum MarkIndex { kProhibitTarget = 0, kProhibitSource = 1, kCaseSensitiveSource = 2, kCaseSensitiveTarget = 3 };

  iRecordSetCombined(CStringPool *pool, iTableFactory *factory);
  ~iRecordSetCombined() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bDispatch)

  // Fetches both term lists (filtered by a condition that is not empty) and joins them: S_OK,
  // or E_FAIL with the fetch's error kept.
  HRESULT Load(LONG sourceLcid, LONG targetLcid, const WCHAR *sourceCondition, const WCHAR *targetCondition);
  // The pairs of the two term lists' rows with equal entry ids.
  void Build(IRecordSetQV *sourceSet, IRecordSetQV *targetSet);
  // Shows every row in storage order.
  void ResetOrder();
  // An extra column with each row's attribute text for its target term.
  HRESULT AddAttribute(IRecordSetQV *set, const WCHAR *name);
  // An extra column with the marking text for every row whose (entry id, term id) the set
  // lists, the default text for the others.
  HRESULT MarkColumn(int index, IRecordSetQV *set, const WCHAR *marking, const WCHAR *defaultText);
  // Sets the preferred flag of the rows the term-link list names.
  HRESULT MarkPreferred(LONG sourceLcid, LONG targetLcid);

  UINT RowCount() const { return UINT(rows.size()); }
  const _RECORD_TERMINOLOGIE &Row(UINT i) const { return rows[i]; }
  UINT ExtraColumns() const { return UINT(extraNames.size()); }
  LONG SourceLcid() const { return sourceLcid; }
  LONG TargetLcid() const { return targetLcid; }

  // ---- IRecordSetQV ----
  HRESULT GetFieldName(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT FindRecord(LONG, const WCHAR *, PFN_RECORD_MATCH, void *, IRecordSetQV **) override { return E_NOTIMPL; }
  HRESULT NewRecord(IRecordQV **record) override;
  HRESULT UpdateRecord(IRecordQV *) override { return E_NOTIMPL; }
  HRESULT AddRecord(IRecordQV *) override { return E_NOTIMPL; }
  HRESULT GetRecordCount(ULONG *count) override;
  HRESULT MoveTo(ULONG position) override;
  HRESULT GetRecord(IRecordQV **record) override;
  HRESULT GetNextRecord(IRecordQV **record) override;

  // ---- ITableDataW ----
  HRESULT GetSize(int *columns, int *rowCount) override;
  const WCHAR *GetText(int column, int row) override;
  HRESULT GetCellFlags(int column, int row, int *flags) override;
  const WCHAR *GetColumnTitle(int column) override;

  // ---- the join of the two term lists ----
  void Add(const RECORD_TERMLIST &source, const RECORD_TERMLIST &target) override;
  void Begin(const tTable<RECORD_TERMLIST> &, vThreadHost *) override {}
  int End() override { return int(rows.size()); }

 private:
  // A new extra column (E_FAIL when full) with every value the default text.
  HRESULT AddColumn(const WCHAR *name, const WCHAR *defaultText);
  const WCHAR *Pooled(const WCHAR *text);
  HRESULT HandOut(IRecordQV **record);

  iTableFactory *factory;
  CStringPool *pool;
  iMallocHeap *heap;
  std::vector<_RECORD_TERMINOLOGIE> rows;
  std::vector<UINT> order;
  UINT shown = 0;
  LONG position = -1;
  iLookUpRecord *cached = nullptr;
  LONG sourceLcid = 0, targetLcid = 0;
  std::vector<const WCHAR *> extraNames;
  // Column after column, each as long as the row count.
  std::vector<const WCHAR *> values;
};
