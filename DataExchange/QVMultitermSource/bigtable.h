// The term table of a termbase: CBigTable spreads every concept text into rows (the cross
// product of the terms of its languages) and columns (concept id, one column per language,
// one per description field); iBigTable reads all concepts through the database provider and
// hands the rows out as a grid source, a record set and two language row objects for the
// script filters.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <interfaces/exchange.h>
#include <interfaces/scriptfilter.h>
#include <interfaces/tabledata.h>
#include <interfaces/xmldom.h>

#include "automation/dispatch.h"
#include "objects/alloc.h"
#include "objects/unk.h"
#include "grid/tableview.h"
#include "automation/filterdispatch.h"

// {BBC84810-8FC7-47F3-8BF9-B85E7402E210}: answered by a term table of this module with itself.
QV_DEFINE_GUID(IID_iBigTable, 0xBBC84810, 0x8FC7, 0x47F3, 0x8B, 0xF9, 0xB8, 0x5E, 0x74, 0x02, 0xE2, 0x10);

enum FIELD_LEVEL : int { FIELD_NONE = 0, FIELD_CONCEPT = 1, FIELD_LANGUAGE = 2, FIELD_TERM = 3 };

struct FIELDDEF {
  const WCHAR *name;  // pooled
  int level;          // 1 concept column, 2 language column, 3 language field column
  int ordinal;        // the language's place among the accepted languages of a concept
};

// One stored copy of each distinct text of a term table, zero-ended, in blocks that live until
// Clear: cells and column names point into it. Looked up by hash: a termbase's cells are
// mostly distinct, and a sorted pool would move its keys on nearly every insert.
class CTextPool {
 public:
  CTextPool() = default;
  CTextPool(const CTextPool &) = delete;
  CTextPool &operator=(const CTextPool &) = delete;
  const WCHAR *Add(std::u16string_view text) { return Add(text, HashOf(text)); }
  // The same with the text's HashOf.
  const WCHAR *Add(std::u16string_view text, size_t hash);
  static size_t HashOf(std::u16string_view text);
  // Asks for the look-up slot of a hash to be brought into the cache ahead of its Add.
  void Prefetch(size_t hash) const {
    if (!slots.empty()) __builtin_prefetch(&slots[hash & (slots.size() - 1)]);
  }
  // Room for about `texts` distinct texts without growing the look-up table.
  void Reserve(size_t texts);
  void Clear();

 private:
  // 16 bytes, so that a probe touches one line of a table half the size.
  struct SLOT {
    const WCHAR *text;  // null: free
    uint32_t length;    // texts of 2^32 units or more are not pooled (see Add)
    uint32_t hash;      // the lower half of the text's hash
  };
  static constexpr size_t kBlock = 32768;
  void Grow(size_t size);
  // Open addressing, linear probing; at most half full.
  std::vector<SLOT> slots;
  size_t used = 0;
  std::vector<std::unique_ptr<WCHAR[]>> blocks;
  size_t left = 0;  // characters still free in the last block
  WCHAR *next = nullptr;
};

// What the walk of one concept document asks of the table, in document order. The walk
// reads the document (on any thread); the table applies the steps (on its own).
struct CONCEPT_STEP {
  enum Kind : int {
    kConceptId,      // text: the value of "TermID"
    kStartLanguage,  // a language group begins
    kLanguage,       // name: the accepted language's code
    kRefused,        // the language group's language is not accepted
    kStartTerm,
    kTermText,       // text
    kField,          // level: where the field stands; name: its type; text: its value
    kEndLanguage,
    kEndTerm,
  };
  Kind kind;
  int level;
  size_t name, nameLength;  // in the texts of the steps
  size_t text, textLength;
};

// The steps of some concepts: per concept its first and end step, or no steps for a concept
// text that did not load whole.
struct CONCEPT_STEPS {
  std::vector<CONCEPT_STEP> steps;
  std::u16string texts;
  struct CONCEPT {
    size_t first, end;
    bool added;
  };
  std::vector<CONCEPT> concepts;
  void Clear() {
    steps.clear();
    texts.clear();
    concepts.clear();
  }
};

// Walks concept documents into steps: the walk's states of the term table, with the
// languages it accepts.
class CConceptReader {
 public:
  CConceptReader();
  ~CConceptReader() { heap->Release(); }
  CConceptReader(const CConceptReader &) = delete;
  CConceptReader &operator=(const CConceptReader &) = delete;
  void SetLanguages(const std::u16string &source, const std::u16string &target) {
    sourceCode = source;
    targetCode = target;
  }
  bool Accepts(std::u16string_view code) const;
  // One concept text into the document and its steps appended to `steps`; false when the
  // text does not load whole (the concept has no steps then).
  bool Read(IQVXmlDocument *document, const WCHAR *text, size_t length, CONCEPT_STEPS &steps);

  HRESULT Enter(INode *node);
  HRESULT Leave(INode *node);

 private:
  void Add(CONCEPT_STEP::Kind kind, int level = 0, std::u16string_view name = {}, std::u16string_view text = {});

  std::u16string sourceCode, targetCode;
  CONCEPT_STEPS *out = nullptr;
  int state = 0;
  bool accepted = false;
  // Texts of the walk are freed as soon as they are kept: their blocks are used again.
  iMallocHeapCache<4> *heap;
  // The concept text with the byte-order mark in front, kept for the next concept.
  std::unique_ptr<WCHAR[]> conceptBuffer;
  size_t conceptCapacity = 0;
};

class CBigTable {
 public:
  CBigTable();
  ~CBigTable() = default;
  CBigTable(const CBigTable &) = delete;
  CBigTable &operator=(const CBigTable &) = delete;

  // Languages accepted: both empty, every language; else the ones of exactly these codes.
  void SetLanguages(const std::u16string &source, const std::u16string &target) { reader.SetLanguages(source, target); }
  void Clear();
  // One concept text into the document and its rows into the table; false when the text does
  // not load whole (nothing is added then).
  bool AddConcept(IQVXmlDocument *document, const WCHAR *text, size_t length);
  // About `concepts` concepts follow.
  void Expect(ULONG concepts);

  int ColumnArrays() const { return int(columns.size()); }
  ULONG Rows() const { return rows; }
  // The cell, or the empty text outside the table.
  const WCHAR *Cell(int column, LONG row) const;
  // The column's name, or the empty text past the column arrays.
  const WCHAR *ColumnName(int column) const;
  int ColumnCount() const { return int(defs.size()); }
  const FIELDDEF &Def(int column) const { return defs[size_t(column)]; }
  // The columns a language's row object shows: every column below level 2 and those of the
  // language's ordinal.
  std::vector<int> LanguageColumns(const std::u16string &code);

  // The rows of the concepts of `steps` (as the walk gave them).
  void Apply(const CONCEPT_STEPS &steps);

 private:
  // The column of that name (up to its first zero), made with the level and ordinal when new.
  int AddColumn(std::u16string_view name, int level, int ordinal);
  // The column of a field: prefix, "/" and the field's type.
  int AddFieldColumn(std::u16string_view prefix, std::u16string_view type, int level, int ordinal);
  void Store(int column, const WCHAR *text, size_t length, int level);
  // Puts the values stored since the last call into the pool and the current values.
  void PoolStoredValues();
  void StartConcept();
  void StartLanguage();
  void StartLanguageColumn(std::u16string_view code);
  void StartTerm();
  void SetTermText(const WCHAR *text, size_t length);
  void EndLanguage();
  void EndTerm();
  void Grow(ULONG more);
  void GiveArrays();
  void Fill(ULONG first, ULONG end);
  void Apply(const CONCEPT_STEPS &steps, const CONCEPT_STEPS::CONCEPT &one);

  CConceptReader reader;
  CONCEPT_STEPS readSteps;
  CTextPool pool;
  const WCHAR *empty;
  // Column by name; the keys are the pooled names.
  std::unordered_map<std::u16string_view, int> byName;
  // The name of a field column is put together here.
  std::u16string fieldName;
  std::vector<FIELDDEF> defs;
  std::vector<const WCHAR *> currentValues;
  // Values stored but not pooled yet, in their order (a text in storedTexts): they are pooled
  // together before the rows are filled, so that their look-ups overlap.
  struct STORED {
    int column;
    size_t start, length, hash;
  };
  std::vector<STORED> stored;
  std::u16string storedTexts;
  std::vector<int> currentLevels;
  // Columns given a term's value in the current language group: the rows copied for a
  // further term of that language drop them first.
  std::vector<char> termColumns;
  std::vector<ULONG> languageEnds;
  std::vector<std::vector<const WCHAR *>> columns;
  int languageColumn = -1;
  std::u16string languageCode;
  int languageOrdinal = 0;
  ULONG conceptFirstRow = 0;
  int termCount = 0;
  bool accepted = false;
  ULONG rows = 0;
};

class iBigTableLang;

// The inputs of a term table, in their order.
struct BIGTABLE_INPUTS {
  IExchangeData *provider = nullptr;
  IUnknown *second = nullptr;
  const WCHAR *termbase = nullptr;
  const WCHAR *user = nullptr;
  const WCHAR *password = nullptr;
  const WCHAR *sql = nullptr;
  LONG xmlColumn = 0;
  const WCHAR *sourceLanguage = nullptr;
  const WCHAR *targetLanguage = nullptr;
};

class iBigTable final : public bFilterRowsDispatch, public vTableView, public IRecordSetQV {
 public:
  explicit iBigTable(const BIGTABLE_INPUTS &inputs);
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  // ---- ITableDataW ----
  HRESULT GetSize(int *columns, int *rows) override;
  const WCHAR *GetText(int column, int row) override;
  const WCHAR *GetColumnTitle(int column) override;

  // ---- IRecordSetQV ----
  HRESULT GetFieldName(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT FindRecord(LONG, const WCHAR *, PFN_RECORD_MATCH, void *, IRecordSetQV **) override { return E_NOTIMPL; }
  HRESULT NewRecord(IRecordQV **record) override { return record ? E_NOTIMPL : E_POINTER; }
  HRESULT UpdateRecord(IRecordQV *) override { return E_NOTIMPL; }
  HRESULT AddRecord(IRecordQV *) override { return E_NOTIMPL; }
  HRESULT GetRecordCount(ULONG *count) override;
  HRESULT MoveTo(ULONG position) override;
  HRESULT GetRecord(IRecordQV **record) override;
  HRESULT GetNextRecord(IRecordQV **record) override;

  // ---- scripting: "source,target"; IQVScriptFilterDispatch ----
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT GetRowObject(REFGUID kind, IDispatch **row) override;
  // Called from a script as the MDB module's data sources are: without arguments the row
  // count, with (column, row) the cell, with row -1 the column's name.
  HRESULT CallValue(DISPPARAMS *params, VARIANT *result) override;

  // Loads once (tried again while loading fails); true when loaded.
  bool Load();
  // The rows of a record set of concept texts (the XML in the given column). The texts are
  // read on this thread and their documents walked on two helper threads (here when they
  // cannot be had); the rows are made here in the records' order.
  void LoadRecords(IRecordSetQV *records, LONG column);
  // The language row object (made on first use; null when it cannot be made), not referenced.
  iBigTableLang *Language(bool target);
  const std::u16string &SourceCode() const { return sourceCode; }
  const std::u16string &TargetCode() const { return targetCode; }
  CBigTable &Data() { return data; }

 private:
  ~iBigTable() override;

  IExchangeData *provider;
  iMallocHeap *heap;
  std::u16string termbase, user, password, sql;
  LONG xmlColumn;
  std::u16string sourceCode, targetCode;
  iBigTableLang *languages[2] = {};
  CBigTable data;
  bool loaded = false;
  ULONG current = 0;
};

// A term table for the inputs: E_POINTER without provider, termbase path or out,
// E_INVALIDARG for an empty termbase path.
HRESULT MakeTermTable(IRecordSetQV **out, const BIGTABLE_INPUTS &inputs);

// One row of a table or view.
class iBigTableRecord final : public bUnk, public IRecordQV {
 public:
  iBigTableRecord(ITableDataW *owner, LONG row) : owner(owner), row(row) { owner->AddRef(); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT GetValue(LONG field, IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT SetValue(LONG, const WCHAR *, ULONG) override { return E_FAIL; }

 private:
  ~iBigTableRecord() override { owner->Release(); }
  ITableDataW *owner;
  LONG row;
};

// One language of the table's current row, for the filter scripts: one read-only member per
// column of its list, named by the column.
class iBigTableLang final : public bDispatch {
 public:
  iBigTableLang(ITableDataW *table, CBigTable &data, const std::u16string &code);
  void SetRow(LONG row) { current = row; }
  void Forget() { table = nullptr; }

  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT GetMemberProperties(DISPID id, DWORD fetch, DWORD *props) override;
  HRESULT GetMemberName(DISPID id, BSTR *name) override;
  HRESULT GetNextDispID(DWORD grfdex, DISPID id, DISPID *next) override;

 private:
  ITableDataW *table;  // not counted: the table clears it when it goes
  std::u16string code;
  std::vector<int> list;
  LONG current = -1;
};

// Column-name parts for the term information view: the field of a concept column
// ("Term/Note" gives "Note"; a name without "/" is itself), and the field of a language's column.
std::u16string ConceptFieldOfColumn(const std::u16string &name);
std::u16string LanguageFieldOfColumn(const std::u16string &name, const std::u16string &code);
