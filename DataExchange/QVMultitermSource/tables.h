// The termbase as this module reads and writes it: the typed tables of its small tables and
// iTableFactory, the statement runner of one connection. Every statement goes as text through
// the database provider (the MDB module); every result comes back as a record set of texts.
#pragma once
#include <string>
#include <vector>

#include <interfaces/exchange.h>

#include "objects/unk.h"
#include "sqltable.h"

using multiterm::CSharedStrPool;
using multiterm::vSQLTable;
using multiterm::vtSQLTable;

struct MTFIELDS {
  const WCHAR *name;
  LONG type;
};
struct MTINDEXES {
  const WCHAR *name;
  const WCHAR *locale;
};
struct LANGUAGEFULL {
  const WCHAR *name;
  const WCHAR *locale;
};
struct LANGUAGE {
  const WCHAR *name;
};
struct TERMIDS {
  LONG id;
};
struct RECORD_TERMITEM {
  LONG TermID;
  const WCHAR *Word;
};
struct RECORD_CONCEPTXML {
  LONG TermID;
  const WCHAR *ConceptXML;
};

class iTableFactory;

class mtFields : public vtSQLTable<MTFIELDS> {
 public:
  mtFields(iTableFactory *factory, CSharedStrPool *pool);
  // The row of exactly that name, or null.
  const MTFIELDS *Find(const WCHAR *name) const;

 protected:
  bool ReadRow(IRecordQV *record, MTFIELDS &row) override;
};

class mtIndexes : public vtSQLTable<MTINDEXES> {
 public:
  mtIndexes(iTableFactory *factory, CSharedStrPool *pool);
  // The row of exactly that name (case-sensitive), or null.
  const MTINDEXES *Find(const WCHAR *name) const;

 protected:
  explicit mtIndexes(CSharedStrPool *pool) : vtSQLTable(pool) {}
  void LoadFrom(iTableFactory *factory);
  bool ReadRow(IRecordQV *record, MTINDEXES &row) override;
};

// The index table of a provider and connection, over a pool and a statement runner of its own.
class mtIndexesFactory : public mtIndexes {
 public:
  mtIndexesFactory(IExchangeData *provider, IExchangeDataInfo *connection);
  ~mtIndexesFactory() override;
  // The locale of the index of exactly that name into `out`; its length, 0 (out emptied) for none.
  int LocaleOfIndex(const WCHAR *name, std::u16string &out) const;

 private:
  iTableFactory *factory;
};

class CTermIDs : public vtSQLTable<TERMIDS> {
 protected:
  bool ReadRow(IRecordQV *record, TERMIDS &row) override { return ReadInt(record, 0, &row.id) == S_OK; }
};
class CLanguages : public vtSQLTable<LANGUAGE> {
 protected:
  bool ReadRow(IRecordQV *record, LANGUAGE &row) override { return ReadText(record, 0, &row.name) == S_OK; }
};
class CLangFull : public vtSQLTable<LANGUAGEFULL> {
 protected:
  bool ReadRow(IRecordQV *record, LANGUAGEFULL &row) override {
    return ReadText(record, 0, &row.name) == S_OK && ReadText(record, 1, &row.locale) == S_OK;
  }
};
class CTermIDItems : public vtSQLTable<RECORD_TERMITEM> {
 public:
  using vtSQLTable::vtSQLTable;

 protected:
  bool ReadRow(IRecordQV *record, RECORD_TERMITEM &row) override {
    return ReadInt(record, 0, &row.TermID) == S_OK && ReadText(record, 1, &row.Word) == S_OK;
  }
};
class CTermIDConcept : public vtSQLTable<RECORD_CONCEPTXML> {
 public:
  using vtSQLTable::vtSQLTable;

 protected:
  bool ReadRow(IRecordQV *record, RECORD_CONCEPTXML &row) override {
    return ReadInt(record, 0, &row.TermID) == S_OK && ReadText(record, 1, &row.ConceptXML) == S_OK;
  }
};

// A text value for single quotes: each single quote doubled.
std::u16string QuoteSql(std::u16string_view text);
// A name for brackets: each "]" doubled.
std::u16string BracketName(std::u16string_view name);
// Every occurrence of `what` in `text` replaced by `with`.
void ReplaceAll(std::u16string &text, std::u16string_view what, std::u16string_view with);

class iTableFactory : public bUnk {
 public:
  // References are added on both (either may be null: every statement then fails).
  iTableFactory(IExchangeData *provider, IExchangeDataInfo *connection);

  // One statement through the provider; with `execute` (a changing statement) it is run at
  // once, and a statement the provider refused or that failed is the result.
  HRESULT RunSQL(const WCHAR *sql, IRecordSetQV **out, bool execute);
  void SetSourceIndex(const WCHAR *name) { source = name ? name : u""; }
  void SetTargetIndex(const WCHAR *name) { target = name ? name : u""; }

  HRESULT SelectTermItems(const WCHAR *index, LONG conceptId, IRecordSetQV **out);
  HRESULT SelectConceptXml(LONG conceptId, IRecordSetQV **out);
  HRESULT SelectConceptXmlByTerm(const WCHAR *term, IRecordSetQV **out);
  HRESULT DeleteFieldValues(LONG conceptId);
  int FindConceptsByTerm(const WCHAR *index, const WCHAR *term, std::vector<LONG> &ids);
  int FindConceptsByTerms(const WCHAR *sourceIndex, const WCHAR *sourceTerm, const WCHAR *targetIndex,
                          const WCHAR *targetTerm, std::vector<LONG> &ids);
  // One more than the highest concept id of the index tables; -1 when there is none.
  LONG NextConceptId();
  HRESULT WriteConceptXml(LONG conceptId, const WCHAR *xml, int length);
  HRESULT UpdateConceptXml(LONG conceptId, const WCHAR *xml, int length);
  HRESULT InsertIndexTerm(const WCHAR *index, const WCHAR *term, LONG conceptId);
  HRESULT DeleteIndexTerm(const WCHAR *index, const WCHAR *term, LONG conceptId);
  HRESULT RenameIndexTerm(const WCHAR *index, const WCHAR *oldTerm, const WCHAR *newTerm, LONG conceptId);
  HRESULT InsertFieldValue(LONG conceptId, const WCHAR *index, const WCHAR *field, const WCHAR *value, LONG level);
  // One transaction over the statements that follow, where the store offers it: S_OK when it
  // began; then Commit or Rollback ends it. The provider keeps the connection open while the
  // result of the beginning is held: the caller holds `held` until the end and releases it.
  HRESULT BeginTransaction(IRecordSetQV **held);
  HRESULT CommitTransaction();
  HRESULT RollbackTransaction();
  int IndexNameOfLocale(const WCHAR *code, std::u16string &out);
  int LocaleOfIndexName(const WCHAR *name, std::u16string &out);
  // The values of a field for the value filter (SQL template 207); E_INVALIDARG for a name that
  // is no field of the termbase.
  HRESULT FieldValuesStatement(const WCHAR *field, std::u16string &out);

  // The bracketed-name form of an index name when the termbase has that index, else false.
  bool IndexName(const WCHAR *name, std::u16string &out);

 private:
  ~iTableFactory() override;
  // Loads the rows of a statement into the table; the rows stored (0 when it failed).
  ULONG LoadInto(vSQLTable &table, const std::u16string &sql);
  int LookUp(const WCHAR *statement, const WCHAR *value, bool wantName, std::u16string &out);
  HRESULT Change(const std::u16string &sql);
  HRESULT ConceptRows(LONG conceptId, bool &exists);

  IExchangeData *provider;
  IExchangeDataInfo *connection;
  iMallocHeap *heap;
  std::u16string source, target;
};
