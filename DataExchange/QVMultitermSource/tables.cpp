// iTableFactory and the typed tables of the termbase's small tables.
#include "tables.h"

#include <new>

#include "objects/guarded.h"
#include "resources.h"
#include "objects/decimaltext.h"

namespace {

std::u16string Text(const WCHAR *text) { return text ? std::u16string(text) : std::u16string(); }

// E_POINTER for a null text, E_INVALIDARG for an empty one, else S_OK.
HRESULT CheckTexts(std::initializer_list<const WCHAR *> texts) {
  // The first bad text in the list decides: an empty text followed by a null one gives
  // E_INVALIDARG, not E_POINTER.
  for (const WCHAR *text : texts) {
    if (!text) return E_POINTER;
    if (!*text) return E_INVALIDARG;
  }
  return S_OK;
}

}  // namespace

// Doubles each single quote, so that the text can stand inside an SQL literal: it's becomes it''s.
// The enclosing quotes are the caller's to write.
std::u16string QuoteSql(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (WCHAR c : text) {
    out += c;
    if (c == u'\'') out += c;
  }
  return out;
}

// Doubles only the closing bracket, the one character that would end a bracketed name: a]b becomes
// a]]b. The caller writes the brackets around it.
std::u16string BracketName(std::u16string_view name) {
  std::u16string out;
  for (WCHAR c : name) {
    out += c;
    if (c == u']') out += c;
  }
  return out;
}

void ReplaceAll(std::u16string &text, std::u16string_view what, std::u16string_view with) {
  if (what.empty()) return;
  // The search goes on behind the inserted text, so a replacement that itself holds the searched
  // text is not replaced again and the loop ends.
  for (size_t at = text.find(what); at != std::u16string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

// ---- typed tables ----

mtFields::mtFields(iTableFactory *factory, CSharedStrPool *pool) : vtSQLTable(pool) {
  // The load has to run in this body: Load calls ReadRow through the virtual table, which reaches
  // this class's version only once the base constructor is done. When the statement fails, the
  // table stays empty.
  IRecordSetQV *records = nullptr;
  if (factory && factory->RunSQL(u"SELECT [name],[type] FROM mtFields", &records, false) == S_OK) Load(records);
  if (records) records->Release();
}

// The columns are read by position, so 0 and 1 must keep the order of the SELECT list in the
// constructor. A row with an unreadable cell is left out.
bool mtFields::ReadRow(IRecordQV *record, MTFIELDS &row) {
  return ReadText(record, 0, &row.name) == S_OK && ReadInt(record, 1, &row.type) == S_OK;
}

// Compares exactly, case included; a null name finds nothing. The pointer leads into the table's
// own rows and is good only while the table lives and is not loaded again.
const MTFIELDS *mtFields::Find(const WCHAR *name) const {
  for (ULONG i = 0; name && i < GetRowCount(); ++i)
    if (std::u16string_view(Row(i).name) == name) return &Row(i);
  return nullptr;
}

mtIndexes::mtIndexes(iTableFactory *factory, CSharedStrPool *pool) : vtSQLTable(pool) { LoadFrom(factory); }

// Kept apart from the constructor so that mtIndexesFactory can load after its own factory has been
// made.
void mtIndexes::LoadFrom(iTableFactory *factory) {
  IRecordSetQV *records = nullptr;
  if (factory && factory->RunSQL(u"SELECT [name],[locale] FROM mtIndexes", &records, false) == S_OK) Load(records);
  if (records) records->Release();
}

bool mtIndexes::ReadRow(IRecordQV *record, MTINDEXES &row) {
  return ReadText(record, 0, &row.name) == S_OK && ReadText(record, 1, &row.locale) == S_OK;
}

const MTINDEXES *mtIndexes::Find(const WCHAR *name) const {
  for (ULONG i = 0; name && i < GetRowCount(); ++i)
    if (std::u16string_view(Row(i).name) == name) return &Row(i);
  return nullptr;
}

// The base is built before the factory member, so it gets a null factory and stays empty; the rows
// are loaded in the body. The factory made here belongs to this object and is released in its
// destructor.
mtIndexesFactory::mtIndexesFactory(IExchangeData *provider, IExchangeDataInfo *connection)
    : mtIndexes(nullptr), factory(new iTableFactory(provider, connection)) {
  LoadFrom(factory);
}

mtIndexesFactory::~mtIndexesFactory() { factory->Release(); }

// Returns the length of the locale; an unknown name gives 0 and an empty text, the same as an
// index whose locale is empty.
int mtIndexesFactory::LocaleOfIndex(const WCHAR *name, std::u16string &out) const {
  const MTINDEXES *row = Find(name);
  out = row ? row->locale : u"";
  return int(out.size());
}

// ---- iTableFactory ----

iTableFactory::iTableFactory(IExchangeData *provider, IExchangeDataInfo *connection)
    : provider(provider), connection(connection), heap(new iMallocHeap) {
  // Both references are kept until the destructor. Null arguments are accepted here, and RunSQL
  // then answers E_FAIL.
  if (provider) provider->AddRef();
  if (connection) connection->AddRef();
}

iTableFactory::~iTableFactory() {
  if (provider) provider->Release();
  if (connection) connection->Release();
  heap->Release();
}

// Puts the statement into the connection, asks the connection for its text and has the provider
// open a record set from that text. Without execute, the result is that of opening alone; with it,
// the statement is also made to run and its outcome is checked. On S_OK the caller owns the record
// set and must release it.
HRESULT iTableFactory::RunSQL(const WCHAR *sql, IRecordSetQV **out, bool execute) {
  if (!provider || !connection) return E_FAIL;
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!sql || !*sql) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    IExchangeDataDB *db = nullptr;
    if (connection->QueryInterface(IID_IExchangeDataDB, reinterpret_cast<void **>(&db)) != S_OK || !db)
      return E_NOINTERFACE;
    WCHAR *text = nullptr;
    ULONG length = 0;
    HRESULT hr = db->SetSQL(sql, LONG(std::char_traits<WCHAR>::length(sql)));
    if (hr == S_OK) hr = connection->GetConnection(heap, &text, &length);
    db->Release();
    // A failure of SetSQL or GetConnection, or a missing text, ends as E_NOINTERFACE; a text
    // handed out along with a failure code is still freed.
    if (hr != S_OK || !text) {
      if (text) heap->Free(text);
      return E_NOINTERFACE;
    }
    std::u16string connectionText(text, length);
    heap->Free(text);
    hr = provider->OpenSource(connectionText.c_str(), IID_IRecordSetQV, reinterpret_cast<void **>(out));
    if (hr != S_OK || !*out || !execute) return hr;
    IExchangeDataCommand *command = nullptr;
    // The command interface is optional and the result of Execute is not looked at: whether the
    // statement worked is judged from the record set below.
    if (provider->QueryInterface(IID_IExchangeDataCommand, reinterpret_cast<void **>(&command)) == S_OK && command) {
      command->Execute(1, 0, 0);
      command->Release();
    }
    // A provider that runs a statement only when its result is first asked for runs it here;
    // a statement without a result afterwards (refused or failed) is a failure.
    ULONG count = 0;
    WCHAR *name = nullptr;
    ULONG nameLength = 0;
    HRESULT counted = (*out)->GetRecordCount(&count);
    // Only E_FAIL from GetFieldName counts as a failed statement; other codes pass, so a statement
    // need not have a named first column to succeed.
    HRESULT ran = counted == S_OK ? (*out)->GetFieldName(0, heap, &name, &nameLength) : E_FAIL;
    if (name) heap->Free(name);
    if (counted != S_OK || ran == E_FAIL) {
      (*out)->Release();
      *out = nullptr;
      return E_FAIL;
    }
    return S_OK;
  });
}

// The record set can be released at once because the rows keep pooled copies of their texts. A
// result of 0 means either a failed statement or no rows; callers here do not tell the two apart.
ULONG iTableFactory::LoadInto(vSQLTable &table, const std::u16string &sql) {
  IRecordSetQV *records = nullptr;
  ULONG rows = RunSQL(sql.c_str(), &records, false) == S_OK ? table.Load(records) : 0;
  if (records) records->Release();
  return rows;
}

// Runs a statement whose record set nobody needs. It passes execute, so a refused statement is
// noticed, and folds every failure code into E_FAIL.
HRESULT iTableFactory::Change(const std::u16string &sql) {
  IRecordSetQV *records = nullptr;
  HRESULT hr = RunSQL(sql.c_str(), &records, true);
  if (records) records->Release();
  return hr == S_OK ? S_OK : E_FAIL;
}

// Unlike Change, this leaves the record set of the statement with the caller, who has to release
// it. On failure the caller gets null and E_FAIL.
HRESULT iTableFactory::BeginTransaction(IRecordSetQV **held) {
  if (!held) return E_POINTER;
  *held = nullptr;
  const HRESULT hr = RunSQL(u"BEGIN TRANSACTION;", held, true);
  if (hr != S_OK && *held) {
    (*held)->Release();
    *held = nullptr;
  }
  return hr == S_OK ? S_OK : E_FAIL;
}

HRESULT iTableFactory::CommitTransaction() {
  return Guarded([&]() -> HRESULT { return Change(u"COMMIT;"); });
}

HRESULT iTableFactory::RollbackTransaction() {
  return Guarded([&]() -> HRESULT { return Change(u"ROLLBACK;"); });
}

// Table names cannot be passed as quoted values, so a name goes into a statement only when
// mtIndexes lists it exactly. The result is escaped for use between "[I_" and "]": a]b gives
// [I_a]]b]. The index table is read anew on each call.
bool iTableFactory::IndexName(const WCHAR *name, std::u16string &out) {
  out.clear();
  if (!name || !*name) return false;
  mtIndexes indexes(this, nullptr);
  if (!indexes.Find(name)) return false;
  out = BracketName(name);
  return true;
}

HRESULT iTableFactory::SelectTermItems(const WCHAR *index, LONG conceptId, IRecordSetQV **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return Guarded([&]() -> HRESULT {
    std::u16string name;
    if (!IndexName(index, name)) return E_INVALIDARG;
    return RunSQL((u"SELECT conceptid AS TermID, origterm AS Word FROM [I_" + name + u"] WHERE conceptid = " +
                   DecimalText(conceptId) + u";").c_str(),
                  out, false);
  });
}

HRESULT iTableFactory::SelectConceptXml(LONG conceptId, IRecordSetQV **out) {
  return Guarded([&]() -> HRESULT {
    return RunSQL((u"SELECT conceptid AS TermID, [text] AS ConceptXML FROM [mtConcepts] WHERE conceptid = " +
                   DecimalText(conceptId) + u";").c_str(),
                  out, false);
  });
}

HRESULT iTableFactory::SelectConceptXmlByTerm(const WCHAR *term, IRecordSetQV **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return Guarded([&]() -> HRESULT {
    std::u16string name, unused;
    // The index is the factory's own source, not an argument; it must name a listed index before
    // this call can work.
    if (!IndexName(source.c_str(), name)) return E_INVALIDARG;
    // The index name first: the quoted term may hold the placeholder's name.
    std::u16string sql =
        u"SELECT mtConcepts.conceptid AS TermID, mtConcepts.[text] AS ConceptXML FROM [I_$SOURCE] LEFT JOIN "
        u"mtConcepts ON ([I_$SOURCE].conceptid=mtConcepts.conceptid) WHERE [I_$SOURCE].origterm='";
    ReplaceAll(sql, u"$SOURCE", name);
    // A null term is searched as an empty one, since Text turns it into an empty string.
    sql += QuoteSql(Text(term)) + u"'";
    return RunSQL(sql.c_str(), out, false);
  });
}

HRESULT iTableFactory::DeleteFieldValues(LONG conceptId) {
  // NextConceptId returns -1 when it finds no number; such a result is refused here before it
  // reaches the DELETE.
  if (conceptId == -1) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    return Change(u"DELETE FROM mtFieldsValues WHERE (entryid=" + DecimalText(conceptId) + u");");
  });
}

int iTableFactory::FindConceptsByTerm(const WCHAR *index, const WCHAR *term, std::vector<LONG> &ids) {
  ids.clear();
  HRESULT hr = Guarded([&]() -> HRESULT {
    std::u16string name;
    if (!term || !IndexName(index, name)) return E_INVALIDARG;
    CTermIDs found;
    LoadInto(found, u"SELECT conceptid FROM [I_" + name + u"] WHERE (origterm='" + QuoteSql(term) + u"');");
    // The statement has no DISTINCT: a concept that holds the term in two rows of the index
    // appears twice in the list.
    for (ULONG i = 0; i < found.GetRowCount(); ++i) ids.push_back(found.Row(i).id);
    return S_OK;
  });
  // A failure gives an empty list and 0, which the caller cannot tell from a term without
  // concepts.
  if (hr != S_OK) ids.clear();
  return int(ids.size());
}

int iTableFactory::FindConceptsByTerms(const WCHAR *sourceIndex, const WCHAR *sourceTerm, const WCHAR *targetIndex,
                                       const WCHAR *targetTerm, std::vector<LONG> &ids) {
  ids.clear();
  HRESULT hr = Guarded([&]() -> HRESULT {
    std::u16string from, to, sql;
    if (!sourceTerm || !targetTerm || !IndexName(sourceIndex, from) || !IndexName(targetIndex, to))
      return E_INVALIDARG;
    if (!LoadSqlText(SQL_CONCEPTS_BY_TERMS, sql)) return E_FAIL;
    // The terms first: the quoted terms may hold the names of the other placeholders.
    ReplaceAll(sql, u"$SOURCE", from);
    ReplaceAll(sql, u"$TARGET", to);
    size_t at = sql.find(u"$WORDSOURCE");
    // The 11 is the length of the placeholder. Both word placeholders become single control
    // characters before any term goes in, so a source term that contains the text $WORDTARGET is
    // not mistaken for the placeholder. Only the first occurrence of each is exchanged; index
    // names are already in place by then.
    if (at != std::u16string::npos) sql.replace(at, 11, u"\x1");
    at = sql.find(u"$WORDTARGET");
    if (at != std::u16string::npos) sql.replace(at, 11, u"\x2");
    ReplaceAll(sql, u"\x1", QuoteSql(sourceTerm));
    ReplaceAll(sql, u"\x2", QuoteSql(targetTerm));
    CTermIDs found;
    LoadInto(found, sql);
    for (ULONG i = 0; i < found.GetRowCount(); ++i) ids.push_back(found.Row(i).id);
    return S_OK;
  });
  if (hr != S_OK) ids.clear();
  return int(ids.size());
}

// Takes the greatest concept number found in the index tables and adds one; -1 means that none
// could be determined. Nothing is reserved: the answer moves on only when a listed index table
// gets a row with the new number, as InsertIndexTerm writes it, not through WriteConceptXml alone.
LONG iTableFactory::NextConceptId() {
  LONG next = -1;
  Guarded([&]() -> HRESULT {
    std::u16string sql;
    if (!LoadSqlText(SQL_INDEXES_OF_FIELDS, sql)) return E_FAIL;
    CLanguages names;
    if (LoadInto(names, sql) == 0) return E_FAIL;
    mtIndexes known(this, nullptr);
    std::u16string union_ = u"SELECT TOP 1 conceptid\r\nFROM\r\n(\r\n";
    int parts = 0;
    for (ULONG i = 0; i < names.GetRowCount(); ++i) {
      // Only names of the termbase's indexes become table names.
      if (!known.Find(names.Row(i).name)) continue;
      // The separator goes before each part but the first, counted over accepted names only, so a
      // skipped name leaves no stray UNION ALL. Two indexes A and B give SELECT conceptid FROM
      // [I_A] UNION ALL SELECT conceptid FROM [I_B].
      if (parts++) union_ += u"UNION ALL\r\n";
      union_ += u"SELECT conceptid FROM [I_" + BracketName(names.Row(i).name) + u"]\r\n";
    }
    if (parts == 0) return E_FAIL;
    union_ += u")\r\nORDER BY conceptid DESC\r\n";
    // Each call runs the statement anew (a new record set of the provider): concepts added
    // since the last call count.
    CTermIDs ids;
    if (LoadInto(ids, union_) == 0) return E_FAIL;
    // The statement sorts downwards, so row 0 holds the greatest number: 41 gives 42. Index tables
    // without rows leave the result at -1.
    next = ids.Row(0).id + 1;
    return S_OK;
  });
  return next;
}

HRESULT iTableFactory::ConceptRows(LONG conceptId, bool &exists) {
  exists = false;
  IRecordSetQV *records = nullptr;
  // Runs with execute so that a failed query is reported as such. Taken for "no rows", it would
  // make WriteConceptXml insert a concept that may already exist.
  HRESULT hr = RunSQL((u"SELECT conceptid FROM [mtConcepts] WHERE conceptid = " + DecimalText(conceptId) + u";").c_str(),
                      &records, true);
  ULONG count = 0;
  if (hr == S_OK && records->GetRecordCount(&count) == S_OK) exists = count != 0;
  if (records) records->Release();
  return hr;
}

// Updates the concept's row when there is one and inserts it otherwise. A negative length means
// that the text ends at its zero character.
HRESULT iTableFactory::WriteConceptXml(LONG conceptId, const WCHAR *xml, int length) {
  if (!xml) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    bool exists = false;
    if (ConceptRows(conceptId, exists) != S_OK) return E_FAIL;
    if (exists) return UpdateConceptXml(conceptId, xml, length);
    std::u16string text = length < 0 ? std::u16string(xml) : std::u16string(xml, size_t(length));
    return Change(u"INSERT INTO [mtConcepts] (conceptid,[text]) VALUES (" + DecimalText(conceptId) + u",'" + QuoteSql(text) +
                  u"');");
  });
}

// Does not check that the concept has a row; WriteConceptXml does so before it calls this.
HRESULT iTableFactory::UpdateConceptXml(LONG conceptId, const WCHAR *xml, int length) {
  if (!xml) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    std::u16string text = length < 0 ? std::u16string(xml) : std::u16string(xml, size_t(length));
    return Change(u"UPDATE [mtConcepts] SET [text]='" + QuoteSql(text) + u"' WHERE ([conceptid] = " + DecimalText(conceptId) +
                  u");");
  });
}

HRESULT iTableFactory::InsertIndexTerm(const WCHAR *index, const WCHAR *term, LONG conceptId) {
  if (HRESULT hr = CheckTexts({index, term}); hr != S_OK) return hr;
  return Guarded([&]() -> HRESULT {
    std::u16string name;
    if (!IndexName(index, name)) return E_INVALIDARG;
    // Only the term and the concept number carry data; the other three columns are set to 0.
    // Whether the pair is already in the index is not checked here.
    return Change(u"INSERT INTO [I_" + name + u"] (origterm,conceptid,topterm,sortterm,termid) VALUES ('" +
                  QuoteSql(term) + u"'," + DecimalText(conceptId) + u",0,0,0);");
  });
}

HRESULT iTableFactory::DeleteIndexTerm(const WCHAR *index, const WCHAR *term, LONG conceptId) {
  if (HRESULT hr = CheckTexts({index, term}); hr != S_OK) return hr;
  return Guarded([&]() -> HRESULT {
    std::u16string name;
    if (!IndexName(index, name)) return E_INVALIDARG;
    // Both conditions are needed: the concept's other terms in this index stay, and so does the
    // same term under other concepts.
    return Change(u"DELETE FROM [I_" + name + u"] WHERE (conceptid=" + DecimalText(conceptId) + u")AND(origterm='" +
                  QuoteSql(term) + u"');");
  });
}

HRESULT iTableFactory::RenameIndexTerm(const WCHAR *index, const WCHAR *oldTerm, const WCHAR *newTerm,
                                       LONG conceptId) {
  if (HRESULT hr = CheckTexts({index, oldTerm, newTerm}); hr != S_OK) return hr;
  return Guarded([&]() -> HRESULT {
    std::u16string name;
    if (!IndexName(index, name)) return E_INVALIDARG;
    // The old term selects the row, so a rename touches one concept only: colour to color for
    // concept 7 sets origterm='color' where conceptid=7 and origterm='colour'.
    return Change(u"UPDATE [I_" + name + u"] SET origterm='" + QuoteSql(newTerm) + u"' WHERE (conceptid=" +
                  DecimalText(conceptId) + u")AND(origterm='" + QuoteSql(oldTerm) + u"');");
  });
}

HRESULT iTableFactory::InsertFieldValue(LONG conceptId, const WCHAR *index, const WCHAR *field, const WCHAR *value,
                                        LONG level) {
  // Level 2 is the only one supported, and the statement below writes it as a constant.
  if (level != 2) return E_FAIL;
  return Guarded([&]() -> HRESULT {
    // The field name goes in before the whole path is quoted, because the path has single quotes
    // of its own. Field Status gives dG[d/@type='Status']/d, which stands in the statement as
    // dG[d/@type=''Status'']/d.
    std::u16string path = u"dG[d/@type='__PROPNAME__']/d";
    ReplaceAll(path, u"__PROPNAME__", Text(field));
    const std::u16string quoted = QuoteSql(Text(value));
    IRecordSetQV *records = nullptr;
    HRESULT hr = RunSQL((u"INSERT INTO mtFieldsValues ([index],[level],[path],[entryid],[value],[complete_value]) "
                         u"VALUES ('" +
                         QuoteSql(Text(index)) + u"',2,'" + QuoteSql(path) + u"'," + DecimalText(conceptId) + u",'" + quoted +
                         u"','" + quoted + u"')")
                            .c_str(),
                        &records, true);
    if (records) records->Release();
    return hr == S_OK ? S_OK : E_FAIL;
  });
}

// Fills the quoted value in for %s and takes the first row's name or locale. Returns the length of
// the text; an empty value, no match and a failed statement all give 0 and an empty text.
int iTableFactory::LookUp(const WCHAR *statement, const WCHAR *value, bool wantName, std::u16string &out) {
  out.clear();
  if (!value || !*value) return 0;
  Guarded([&]() -> HRESULT {
    std::u16string sql = statement;
    ReplaceAll(sql, u"%s", QuoteSql(value));
    CLangFull rows;
    if (LoadInto(rows, sql) == 0) return E_FAIL;
    out = wantName ? rows.Row(0).name : rows.Row(0).locale;
    return S_OK;
  });
  return int(out.size());
}

// Several indexes may share a locale. The statement sets no order, so the database decides which
// name comes first.
int iTableFactory::IndexNameOfLocale(const WCHAR *code, std::u16string &out) {
  return LookUp(u"SELECT [name],[locale] FROM mtIndexes WHERE ([locale]='%s');", code, true, out);
}

int iTableFactory::LocaleOfIndexName(const WCHAR *name, std::u16string &out) {
  return LookUp(u"SELECT [name],[locale] FROM mtIndexes WHERE ([name]='%s');", name, false, out);
}

// Only builds the statement; running it is left to the caller. A field that mtFields does not list
// gives E_INVALIDARG and an empty text.
HRESULT iTableFactory::FieldValuesStatement(const WCHAR *field, std::u16string &out) {
  out.clear();
  return Guarded([&]() -> HRESULT {
    mtFields fields(this, nullptr);
    if (!field || !fields.Find(field)) return E_INVALIDARG;
    std::u16string sql;
    if (!LoadSqlText(SQL_FIELD_VALUES, sql)) return E_FAIL;
    // The alias in brackets, the name within the double-quoted LIKE text.
    std::u16string inLike;
    for (WCHAR c : std::u16string_view(field)) {
      inLike += c;
      if (c == u'"') inLike += c;
    }
    // The bracketed form has to go first, since the plain placeholder is part of it; otherwise the
    // alias would get the name with doubled double quotes. Field a"b becomes [a"b] as the alias
    // and a""b within the LIKE text.
    ReplaceAll(sql, u"[$FIELD]", u"[" + BracketName(field) + u"]");
    ReplaceAll(sql, u"$FIELD", inLike);
    out = sql;
    return S_OK;
  });
}
