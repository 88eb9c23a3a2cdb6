// CLookUpQuery: the seventeen stored procedures of the look-up server.
#include "lookupquery.h"

#include <win32/wstring.h>

#include "lookuptables.h"
#include "objects/guarded.h"
#include "objects/decimaltext.h"

namespace {

// The methods below pass values for the language, id and text placeholders only; __USERNAME__,
// __PASSWORD__ and __TERMBASE__ are not among them and are left to the factory. A placeholder's
// spelling here must match the key in the method's value list exactly.
constexpr const WCHAR *kUserTermBases = u"EXEC QV_GetUserTermBases N'__USERNAME__', N'__PASSWORD__',__SRCID__,__DSTID__;";
constexpr const WCHAR *kIndividualValuesEntry =
    u"EXEC QV_GetIndividualValues_Entry N'__USERNAME__', N'__PASSWORD__', __TERMBASE__, __LANGID__, __ENTRYID__;";
constexpr const WCHAR *kTermsByEntryId =
    u"EXEC QV_GetTermsByEntryID N'__USERNAME__', N'__PASSWORD__', __TERMBASE__, __LANGID__, __ENTRYID__;";
// __LANGID__ stands here twice, while GetIndividualFields passes one value for it.
constexpr const WCHAR *kIndividualFields =
    u"EXEC QV_GetIndividualFields N'__USERNAME__', N'__PASSWORD__', __LANGID__, __LANGID__, __TERMBASE__;";
constexpr const WCHAR *kUserRights = u"EXEC QV_GetUserRights N'__USERNAME__', N'__PASSWORD__', __LANGID__, __TERMBASE__;";
constexpr const WCHAR *kCatalogItems = u"EXEC QV_GetCatalogItems N'__USERNAME__', N'__PASSWORD__', __TERMBASE__, "
                                       u"__LANGID__, __LANGID__, __INDIVIDUALFIELDID__;";
constexpr const WCHAR *kTermList =
    u"EXEC QV_TermList N'__USERNAME__', N'__PASSWORD__', __TERMBASE__, __SRCID__, __DSTID__;";
constexpr const WCHAR *kFilteredTermList =
    u"EXEC QV_FilteredTermList N'__USERNAME__', N'__PASSWORD__', __TERMBASE__, __LANGID__, N'__CONDITION__';";
constexpr const WCHAR *kIndividualValues =
    u"EXEC QV_GetIndividualValues N'__USERNAME__', N'__PASSWORD__', __TERMBASE__, __LANGID__;";
// Shared by WriteNewTerm and WriteTerm, which differ in what they put into __ENTRYID__: the text 0
// or an existing term id.
constexpr const WCHAR *kWriteTerm = u"EXEC QV_WriteTerm N'__USERNAME__', N'__PASSWORD__', __TERMBASE__, __TERMID__, "
                                    u"__LANGID__, __ENTRYID__, N'__TERM__';";
constexpr const WCHAR *kWriteValue =
    u"EXEC QV_WriteValue N'__USERNAME__', N'__PASSWORD__', __TERMBASE__, __TERMID__, __LANGID__, __ENTRYID__, "
    u"__INDIVIDUALFIELDID__, __INDIVIDUALVALUEID__, N'__VALUE__';";
constexpr const WCHAR *kDeleteIndividualValue =
    u"EXEC QV_DeleteIndividualValue N'__USERNAME__', N'__PASSWORD__', __TERMBASE__, __LANGID__, "
    u"__INDIVIDUALVALUEID__;";
constexpr const WCHAR *kDeleteTerm =
    u"EXEC QV_DeleteTerm N'__USERNAME__', N'__PASSWORD__', __TERMBASE__, __LANGID__, __ENTRYID__;";
constexpr const WCHAR *kAttributeList =
    u"EXEC QV_AttributeList N'__USERNAME__', N'__PASSWORD__', __TERMBASE__, __LANGID__, __FIELDID__;";
constexpr const WCHAR *kTermLinkList =
    u"EXEC QV_TermLinkList N'__USERNAME__', N'__PASSWORD__', __TERMBASE__, __SOURCE__, __TARGET__;";
constexpr const WCHAR *kRelations = u"EXEC QV_GetRelations N'__USERNAME__', N'__PASSWORD__', __TERMBASE__";
constexpr const WCHAR *kEntryIdByTerm =
    u"EXEC QV_GetEntryId_LanguageTerm N'__USERNAME__', N'__PASSWORD__', __TERMBASE__, __LANGID__, N'__TERM__';";

// Building a string from a null pointer is undefined, so null becomes an empty text first.
std::u16string Text(const WCHAR *value) { return value ? value : u""; }

}  // namespace

// The factory is counted, but the error holder is only borrowed and must outlive the query.
// Without a holder, errors are recorded in the query itself.
CLookUpQuery::CLookUpQuery(iTableFactory *given, CErrorInfos *errors) : factory(given), holder(errors) {
  if (factory) factory->AddRef();
}

CLookUpQuery::~CLookUpQuery() {
  if (factory) factory->Release();
}

// Clears this query's own error, since it belonged to the previous factory; an error already
// written to the holder stays. The new factory is counted before the old one is released, so
// setting the same one again can't destroy it in between.
void CLookUpQuery::SetFactory(iTableFactory *given) {
  errorCode = 0;
  errorText.clear();
  if (given) given->AddRef();
  if (factory) factory->Release();
  factory = given;
}

// The caller picks the code for a missing factory, while a missing term base gives E_FAIL. With
// E_NOINTERFACE the two can be told apart, with E_FAIL they can't. A failure found here is not
// recorded as an error text.
HRESULT CLookUpQuery::Check(HRESULT missingFactory, bool termBase) const {
  if (!factory) return missingFactory;
  if (termBase && factory->TermBase().empty()) return E_FAIL;
  return S_OK;
}

// Success does not clear an earlier error, so the recorded one is meaningful only after a failed
// call. The text comes from the factory's last error and must be fetched before another query
// replaces it.
void CLookUpQuery::Keep(HRESULT hr, Capture capture) {
  if (SUCCEEDED(hr) || capture == kNoCapture) return;
  CErrorInfos *into = capture == kIntoHolder && holder ? holder : this;
  into->errorCode = hr;
  into->errorText = factory ? factory->LastError() : u"";
}

// Uses the factory without testing it, so each caller runs Check first. The same holds for Write.
HRESULT CLookUpQuery::Read(const WCHAR *sql, const LookupValues &values, IRecordSetQV **out, bool refresh,
                           Capture capture) {
  HRESULT hr = factory->Query(sql, values, out, false, refresh);
  Keep(hr, capture);
  return hr;
}

HRESULT CLookUpQuery::Write(const WCHAR *sql, const LookupValues &values, Capture capture) {
  IRecordSetQV *result = nullptr;
  HRESULT hr = factory->Query(sql, values, &result, true, false);
  // A write has no rows to hand on, so a result set that comes back is dropped here.
  if (result) result->Release();
  // Runs after a failed write as well, with the same statement and values that were sent.
  factory->Invalidate(sql, values);
  Keep(hr, capture);
  return hr;
}

HRESULT CLookUpQuery::GetUserTermBases(LONG sourceLcid, LONG targetLcid, IRecordSetQV **out, bool refresh) {
  if (!out) return E_POINTER;
  *out = nullptr;
  HRESULT hr = Check(E_NOINTERFACE, false);
  if (FAILED(hr)) return hr;
  // The number texts and the value list are built inside Guarded, as in the other methods, so that
  // their allocations are covered by it too.
  return Guarded([&]() -> HRESULT {
    const LookupValues values = {{u"__SRCID__", DecimalText(sourceLcid)}, {u"__DSTID__", DecimalText(targetLcid)}};
    HRESULT result = Read(kUserTermBases, values, out, refresh, kIntoHolder);
    ULONG count = 1;
    // Only a set that reports zero records leads to the second attempt. A failed query, a null set
    // or a failed count is returned as it is.
    if (SUCCEEDED(result) && *out && SUCCEEDED((*out)->GetRecordCount(&count)) && count == 0) {
      // No term base with this password form: the other form once more.
      (*out)->Release();
      *out = nullptr;
      factory->alternatePassword = true;
      // This method does not toggle back afterwards, so another call that finds no records toggles
      // once more.
      factory->TogglePassword();
      // Goes to the factory directly because Read passes false for the fourth argument; the error
      // therefore has to be kept by hand on the next line.
      result = factory->Query(kUserTermBases, values, out, true, false);
      Keep(result, kIntoHolder);
    }
    return result;
  });
}

// An empty term base is not refused here, nor in the next four methods; from TermList on it is.
HRESULT CLookUpQuery::GetIndividualValuesEntry(LONG lcid, LONG entryId, IRecordSetQV **out, bool refresh) {
  if (!out) return E_POINTER;
  *out = nullptr;
  HRESULT hr = Check(E_NOINTERFACE, false);
  if (FAILED(hr)) return hr;
  return Guarded([&] {
    return Read(kIndividualValuesEntry, {{u"__LANGID__", DecimalText(lcid)}, {u"__ENTRYID__", DecimalText(entryId)}}, out,
                refresh, kIntoHolder);
  });
}

HRESULT CLookUpQuery::GetTermsByEntryId(LONG lcid, LONG entryId, IRecordSetQV **out, bool refresh) {
  if (!out) return E_POINTER;
  *out = nullptr;
  HRESULT hr = Check(E_NOINTERFACE, false);
  if (FAILED(hr)) return hr;
  return Guarded([&] {
    return Read(kTermsByEntryId, {{u"__LANGID__", DecimalText(lcid)}, {u"__ENTRYID__", DecimalText(entryId)}}, out, refresh,
                kIntoHolder);
  });
}

HRESULT CLookUpQuery::GetIndividualFields(LONG lcid, IRecordSetQV **out, bool refresh) {
  if (!out) return E_POINTER;
  *out = nullptr;
  HRESULT hr = Check(E_NOINTERFACE, false);
  if (FAILED(hr)) return hr;
  return Guarded([&] { return Read(kIndividualFields, {{u"__LANGID__", DecimalText(lcid)}}, out, refresh, kIntoHolder); });
}

HRESULT CLookUpQuery::GetUserRights(LONG lcid, IRecordSetQV **out, bool refresh) {
  if (!out) return E_POINTER;
  *out = nullptr;
  HRESULT hr = Check(E_NOINTERFACE, false);
  if (FAILED(hr)) return hr;
  return Guarded([&] { return Read(kUserRights, {{u"__LANGID__", DecimalText(lcid)}}, out, refresh, kIntoHolder); });
}

HRESULT CLookUpQuery::GetCatalogItems(LONG lcid, LONG fieldId, IRecordSetQV **out, bool refresh) {
  if (!out) return E_POINTER;
  *out = nullptr;
  HRESULT hr = Check(E_NOINTERFACE, false);
  if (FAILED(hr)) return hr;
  return Guarded([&] {
    return Read(kCatalogItems, {{u"__LANGID__", DecimalText(lcid)}, {u"__INDIVIDUALFIELDID__", DecimalText(fieldId)}}, out,
                refresh, kIntoHolder);
  });
}

HRESULT CLookUpQuery::TermList(LONG sourceLcid, LONG targetLcid, IRecordSetQV **out, bool refresh) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // With no term base chosen this ends in E_FAIL before a statement is sent.
  HRESULT hr = Check(E_NOINTERFACE, true);
  if (FAILED(hr)) return hr;
  return Guarded([&] {
    return Read(kTermList, {{u"__SRCID__", DecimalText(sourceLcid)}, {u"__DSTID__", DecimalText(targetLcid)}}, out, refresh,
                kIntoHolder);
  });
}

// The one language serves as source and target: lcid 1033 puts 1033 into both __SRCID__ and
// __DSTID__.
HRESULT CLookUpQuery::TermListOneLanguage(LONG lcid, IRecordSetQV **out, bool refresh) {
  return TermList(lcid, lcid, out, refresh);
}

HRESULT CLookUpQuery::FilteredTermList(LONG lcid, const WCHAR *condition, IRecordSetQV **out, bool refresh) {
  if (!out) return E_POINTER;
  *out = nullptr;
  HRESULT hr = Check(E_NOINTERFACE, true);
  if (FAILED(hr)) return hr;
  return Guarded([&] {
    // A null condition is sent as an empty text and the call still runs.
    return Read(kFilteredTermList, {{u"__LANGID__", DecimalText(lcid)}, {u"__CONDITION__", Text(condition)}}, out, refresh,
                kIntoHolder);
  });
}

HRESULT CLookUpQuery::GetIndividualValues(LONG lcid, IRecordSetQV **out, bool refresh) {
  if (!out) return E_POINTER;
  *out = nullptr;
  HRESULT hr = Check(E_NOINTERFACE, true);
  if (FAILED(hr)) return hr;
  return Guarded([&] { return Read(kIndividualValues, {{u"__LANGID__", DecimalText(lcid)}}, out, refresh, kIntoHolder); });
}

// The checks run in the order factory, result pointer, term base. A null pointer together with an
// empty term base therefore gives E_POINTER, not E_FAIL.
HRESULT CLookUpQuery::WriteNewTerm(LONG lcid, LONG entryId, const WCHAR *term, LONG *out) {
  HRESULT hr = Check(E_NOINTERFACE, false);
  if (FAILED(hr)) return hr;
  if (!out) return E_POINTER;
  if (FAILED(hr = Check(E_NOINTERFACE, true))) return hr;
  return Guarded([&] {
    HRESULT result = Write(kWriteTerm,
                           {{u"__LANGID__", DecimalText(lcid)},
                            {u"__TERMID__", DecimalText(entryId)},
                            {u"__ENTRYID__", u"0"},
                            {u"__TERM__", Text(term)}},
                           kIntoSelf);
    // Write has already released the result set, so no id is read from it: success reports 0.
    // After a failure *out keeps the caller's value.
    if (SUCCEEDED(result)) *out = 0;
    return result;
  });
}

// The entry id travels in __TERMID__ and the term id in __ENTRYID__: entry 7 with term 12 sends 7
// first and 12 after the language. WriteValue and WriteNewValue use the same assignment, so change
// them together.
HRESULT CLookUpQuery::WriteTerm(LONG lcid, LONG entryId, LONG termId, const WCHAR *term) {
  HRESULT hr = Check(E_NOINTERFACE, true);
  if (FAILED(hr)) return hr;
  return Guarded([&] {
    return Write(kWriteTerm,
                 {{u"__LANGID__", DecimalText(lcid)},
                  {u"__TERMID__", DecimalText(entryId)},
                  {u"__ENTRYID__", DecimalText(termId)},
                  {u"__TERM__", Text(term)}},
                 kIntoSelf);
  });
}

// A failure shows only in the returned code: kNoCapture leaves the recorded error as it was, so
// the error text may belong to an earlier call.
HRESULT CLookUpQuery::WriteValue(LONG lcid, LONG entryId, LONG termId, LONG fieldId, LONG valueId,
                                 const WCHAR *value) {
  HRESULT hr = Check(E_NOINTERFACE, true);
  if (FAILED(hr)) return hr;
  return Guarded([&] {
    return Write(kWriteValue,
                 {{u"__LANGID__", DecimalText(lcid)},
                  {u"__TERMID__", DecimalText(entryId)},
                  {u"__ENTRYID__", DecimalText(termId)},
                  {u"__INDIVIDUALFIELDID__", DecimalText(fieldId)},
                  {u"__INDIVIDUALVALUEID__", DecimalText(valueId)},
                  {u"__VALUE__", Text(value)}},
                 kNoCapture);
  });
}

// Sends the same statement as WriteValue with 0 as the value id, but records its error in this
// query. A missing factory gives E_FAIL here, the same code as an empty term base.
HRESULT CLookUpQuery::WriteNewValue(LONG lcid, LONG entryId, LONG termId, LONG fieldId, LONG *out,
                                    const WCHAR *value) {
  HRESULT hr = Check(E_FAIL, true);
  if (FAILED(hr)) return hr;
  if (!out) return E_POINTER;
  return Guarded([&] {
    HRESULT result = Write(kWriteValue,
                           {{u"__LANGID__", DecimalText(lcid)},
                            {u"__TERMID__", DecimalText(entryId)},
                            {u"__ENTRYID__", DecimalText(termId)},
                            {u"__INDIVIDUALFIELDID__", DecimalText(fieldId)},
                            {u"__INDIVIDUALVALUEID__", u"0"},
                            {u"__VALUE__", Text(value)}},
                           kIntoSelf);
    if (SUCCEEDED(result)) *out = 0;
    return result;
  });
}

// Like WriteValue, it reports failure by the returned code alone.
HRESULT CLookUpQuery::DeleteIndividualValue(LONG lcid, LONG valueId) {
  HRESULT hr = Check(E_FAIL, true);
  if (FAILED(hr)) return hr;
  return Guarded([&] {
    return Write(kDeleteIndividualValue, {{u"__LANGID__", DecimalText(lcid)}, {u"__INDIVIDUALVALUEID__", DecimalText(valueId)}},
                 kNoCapture);
  });
}

// The term id goes into __ENTRYID__, as in WriteTerm. An error is kept in this query even when
// there is a holder.
HRESULT CLookUpQuery::DeleteTerm(LONG lcid, LONG termId) {
  HRESULT hr = Check(E_FAIL, true);
  if (FAILED(hr)) return hr;
  return Guarded([&] {
    return Write(kDeleteTerm, {{u"__LANGID__", DecimalText(lcid)}, {u"__ENTRYID__", DecimalText(termId)}}, kIntoSelf);
  });
}

// Without a factory this returns before *out is cleared, so callers should start with a null
// pointer; TermLinkList and GetRelations follow the same order.
HRESULT CLookUpQuery::AttributeList(LONG lcid, LONG fieldId, IRecordSetQV **out, bool refresh) {
  HRESULT hr = Check(E_FAIL, false);
  if (FAILED(hr)) return hr;
  if (!out) return E_POINTER;
  *out = nullptr;
  // Field id 0 is refused before the term base is looked at, so it gives E_INVALIDARG whether or
  // not one is set.
  if (fieldId == 0) return E_INVALIDARG;
  if (FAILED(hr = Check(E_FAIL, true))) return hr;
  return Guarded([&] {
    return Read(kAttributeList, {{u"__LANGID__", DecimalText(lcid)}, {u"__FIELDID__", DecimalText(fieldId)}}, out, refresh,
                kIntoSelf);
  });
}

HRESULT CLookUpQuery::TermLinkList(LONG source, LONG target, IRecordSetQV **out, bool refresh) {
  HRESULT hr = Check(E_FAIL, false);
  if (FAILED(hr)) return hr;
  if (!out) return E_POINTER;
  *out = nullptr;
  if (FAILED(hr = Check(E_FAIL, true))) return hr;
  return Guarded([&] {
    // Source and target have placeholders of their own here, not the __SRCID__ and __DSTID__ of
    // TermList.
    return Read(kTermLinkList, {{u"__SOURCE__", DecimalText(source)}, {u"__TARGET__", DecimalText(target)}}, out, refresh,
                kIntoSelf);
  });
}

HRESULT CLookUpQuery::GetRelations(IRecordSetQV **out, bool refresh) {
  HRESULT hr = Check(E_FAIL, false);
  if (FAILED(hr)) return hr;
  if (!out) return E_POINTER;
  *out = nullptr;
  if (FAILED(hr = Check(E_FAIL, true))) return hr;
  // The value list is empty because the statement has no placeholders beyond those left to the
  // factory.
  return Guarded([&] { return Read(kRelations, {}, out, refresh, kIntoSelf); });
}

// Writes *entryId only when a row is found. A term without a match still returns success and
// leaves the variable alone, so set it beforehand to a value that means not found.
HRESULT CLookUpQuery::GetEntryIdByTerm(LONG lcid, const WCHAR *term, LONG *entryId) {
  HRESULT hr = Check(E_FAIL, false);
  if (FAILED(hr)) return hr;
  if (!entryId) return E_POINTER;
  if (FAILED(hr = Check(E_FAIL, true))) return hr;
  return Guarded([&]() -> HRESULT {
    IRecordSetQV *result = nullptr;
    const LookupValues values = {{u"__LANGID__", DecimalText(lcid)}, {u"__TERM__", Text(term)}};
    HRESULT r = factory->Query(kEntryIdByTerm, values, &result, true, false);
    // Called with the same statement and values right after the query, as Write does, although
    // this is a look-up.
    factory->Invalidate(kEntryIdByTerm, values);
    Keep(r, kIntoSelf);
    if (FAILED(r)) return r;
    CStringPool *pool = new CStringPool;
    {
      // The inner block destroys the table before its string pool is released below; the order
      // must stay so.
      CEntryID table(pool);
      // Only the first row counts: if entries 5 and 9 come back in that order, the result is 5.
      if (table.Load(result) > 0) *entryId = table.Record(0).entryId;
    }
    pool->Release();
    if (result) result->Release();
    return r;
  });
}
