// Helpers of the terminology relations tests: text tables a script would hand over, a
// script array, and the demo term base (terms, relations and the joined rows).
#pragma once
#include <string>
#include <vector>
#include <interfaces/learning.h>
#include "automation/dispatch.h"
#include "objects/unk.h"
#include "relations.h"

namespace linkstest {

using Rows = std::vector<std::vector<std::u16string>>;

// A text table: row 0 the titles. Every other text comes back in an allocation of the
// caller's allocator, so that the receiver's freeing is exercised.
class CTextTable final : public bUnk, public ITableTextSource {
 public:
  explicit CTextTable(Rows rows) : rows(std::move(rows)) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    // Only the text source interface is answered here, with a reference added for the caller;
    // other identifiers go to the base class.
    if (IsEqualGuid(riid, IID_ITableTextSource)) {
      *ppv = static_cast<ITableTextSource *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetSize(ULONG *columns, ULONG *count) override {
    *columns = rows.empty() ? 0 : ULONG(rows[0].size());
    *count = rows.empty() ? 0 : ULONG(rows.size() - 1);
    // The title row is not counted: DemoTerms, with its six rows, reports 4 columns and 5 rows. An
    // empty table reports 0 and 0 instead of reading a first row that is not there.
    return S_OK;
  }
  HRESULT GetColumnTitle(ULONG column, const WCHAR **text, IMalloc *heap, void **allocation) override {
    return Give(0, column, text, heap, allocation);
  }
  HRESULT GetCellText(ULONG column, ULONG row, const WCHAR **text, IMalloc *heap, void **allocation) override {
    // Data rows start after the titles, so cell row 0 is stored at index 1.
    return Give(row + 1, column, text, heap, allocation);
  }

 private:
  // The parity of row plus column picks the form. Title 0 is a copy from the caller's heap, which
  // the caller must free through the returned allocation; title 1 is a pointer into this table
  // with a null allocation, valid only as long as the table lives.
  HRESULT Give(size_t row, ULONG column, const WCHAR **text, IMalloc *heap, void **allocation) {
    *allocation = nullptr;
    // The column is checked against the length of its own row, so a short row answers E_INVALIDARG
    // for its missing cells. The allocation is already null by then, and the caller has nothing to
    // free.
    if (row >= rows.size() || column >= rows[row].size()) return E_INVALIDARG;
    const std::u16string &cell = rows[row][column];
    if ((row + column) % 2) {
      *text = cell.c_str();
      return S_OK;
    }
    // One more character is allocated and copied for the terminating zero.
    auto *copy = static_cast<WCHAR *>(heap->Alloc((cell.size() + 1) * sizeof(WCHAR)));
    std::copy(cell.c_str(), cell.c_str() + cell.size() + 1, copy);
    *text = copy;
    *allocation = copy;
    return S_OK;
  }
  // Borrowed texts point into these strings, so they must not change after construction.
  Rows rows;
};

// A script array of texts ("length", "0", "1", ...).
class CScriptArray final : public bDispatch {
 public:
  explicit CScriptArray(std::vector<std::u16string> items) : items(std::move(items)) {}
  // Names become numbers: "length" is 1000, and an index n is 2000 + n, so "1" gives 2001. An
  // index at or past the end is an unknown name, as is a name holding anything but digits.
  HRESULT GetDispID(BSTR name, DWORD, DISPID *id) override {
    if (std::u16string(name) == u"length") {
      *id = 1000;
      return S_OK;
    }
    DISPID n = 0;
    for (const WCHAR *c = name; *c; ++c) {
      if (*c < u'0' || *c > u'9') return DISP_E_UNKNOWNNAME;
      n = n * 10 + (*c - u'0');
    }
    if (size_t(n) >= items.size()) return DISP_E_UNKNOWNNAME;
    *id = 2000 + n;
    return S_OK;
  }
  // The identifier must come from GetDispID, which has checked the index; it is not checked again
  // here. A text is returned as a new BSTR that the caller must free.
  HRESULT InvokeEx(DISPID id, LCID, WORD, DISPPARAMS *, VARIANT *result, EXCEPINFO *, IServiceProvider *) override {
    if (id == 1000) {
      result->vt = VT_I4;
      result->lVal = LONG(items.size());
      return S_OK;
    }
    result->vt = VT_BSTR;
    result->bstrVal = SysAllocString(items[size_t(id - 2000)].c_str());
    return S_OK;
  }

 private:
  std::vector<std::u16string> items;
};

// Entries 1 and 2 have a term in both languages, while entry 3 holds only the German
// "Backup-Dateien". The two German renderings of "backup files" thus belong to different entries,
// which lets the relations tell them apart.
inline const Rows &DemoTerms() {
  static const Rows rows = {{u"EntryID", u"ID", u"LanguageLCID", u"Value"},
                            {u"1", u"1", u"1033", u"drive"},
                            {u"1", u"2", u"1031", u"Laufwerk"},
                            {u"2", u"3", u"1033", u"backup files"},
                            {u"2", u"4", u"1031", u"Sicherungsdateien"},
                            {u"3", u"5", u"1031", u"Backup-Dateien"}};
  return rows;
}

// Fills the eleven columns in the order of RelationTitles; what the caller does not give is "0".
// The object is named by entry and language alone, its term being "0".
inline std::vector<std::u16string> Relation(const std::u16string &subjectEntry, const std::u16string &subjectLanguage,
                                            const std::u16string &subjectTerm, const std::u16string &objectEntry,
                                            const std::u16string &objectLanguage) {
  return {u"0", subjectEntry, subjectLanguage, subjectTerm, u"0", u"0", objectEntry, objectLanguage, u"0", u"0", u"0"};
}

inline const std::vector<std::u16string> &RelationTitles() {
  static const std::vector<std::u16string> titles = {
      u"ID",           u"SubjectEntryID", u"SubjectLCID",  u"SubjectTermID", u"SubjectLevelID", u"RelationDefID",
      u"ObjectEntryID", u"ObjectLCID",    u"ObjectTermID", u"ObjectLevelID", u"Constraints"};
  return titles;
}

// drive relates to the backup files concept; Sicherungsdateien to the drive concept.
inline Rows DemoRelations() {
  // In the first row term 1 of entry 1, "drive", points at entry 2 in 1033, "backup files". In the
  // second, term 4, "Sicherungsdateien", points at entry 1 in 1031, "Laufwerk".
  return {RelationTitles(), Relation(u"1", u"1033", u"1", u"2", u"1033"), Relation(u"2", u"1031", u"4", u"1", u"1031")};
}

// The creator's references are dropped right after the load, so the tables cannot rely on the
// sources staying alive through them.
inline void LoadText(CRelations &tables, const Rows &terms, const Rows &relations) {
  auto *t = new CTextTable(terms);
  auto *r = new CTextTable(relations);
  tables.LoadFromTextTables(t, r);
  t->Release();
  r->Release();
}

inline void LoadFull(CRelations &tables, const Rows &full) {
  auto *f = new CTextTable(full);
  tables.LoadFullFromTextTable(f);
  f->Release();
}

// The cells are copied into strings of their own, so the result can still be compared after the
// table is reloaded.
inline std::vector<std::u16string> FullRow(const CRelationTable &table, uint32_t row) {
  std::vector<std::u16string> cells;
  for (uint32_t c = 0; c < table.Width(); ++c) cells.emplace_back(table.Cell(row, c));
  return cells;
}

}  // namespace linkstest
