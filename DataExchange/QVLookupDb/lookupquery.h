// CLookUpQuery: the look-up server's stored procedures, one call each, sent through a table
// factory. Reads hand out the procedure's result; writes answer only success or failure. A
// failed call keeps its code and the provider's error text, in the object itself or in an
// external holder.
#pragma once
#include <string>

#include <interfaces/exchange.h>

#include "tablefactory.h"


// The last error of a query: the code (0 when none) and the provider's text.
class CErrorInfos {
 public:
  HRESULT errorCode = 0;
  std::u16string errorText;
};

class CLookUpQuery : public CErrorInfos {
 public:
  explicit CLookUpQuery(iTableFactory *factory = nullptr, CErrorInfos *holder = nullptr);
  ~CLookUpQuery();
  CLookUpQuery(const CLookUpQuery &) = delete;
  CLookUpQuery &operator=(const CLookUpQuery &) = delete;

  void SetFactory(iTableFactory *factory);
  iTableFactory *Factory() const { return factory; }

  HRESULT GetUserTermBases(LONG sourceLcid, LONG targetLcid, IRecordSetQV **out, bool refresh);
  HRESULT GetIndividualValuesEntry(LONG lcid, LONG entryId, IRecordSetQV **out, bool refresh);
  HRESULT GetTermsByEntryId(LONG lcid, LONG entryId, IRecordSetQV **out, bool refresh);
  HRESULT GetIndividualFields(LONG lcid, IRecordSetQV **out, bool refresh);
  HRESULT GetUserRights(LONG lcid, IRecordSetQV **out, bool refresh);
  HRESULT GetCatalogItems(LONG lcid, LONG fieldId, IRecordSetQV **out, bool refresh);
  HRESULT TermList(LONG sourceLcid, LONG targetLcid, IRecordSetQV **out, bool refresh);
  HRESULT TermListOneLanguage(LONG lcid, IRecordSetQV **out, bool refresh);
  HRESULT FilteredTermList(LONG lcid, const WCHAR *condition, IRecordSetQV **out, bool refresh);
  HRESULT GetIndividualValues(LONG lcid, IRecordSetQV **out, bool refresh);
  HRESULT WriteNewTerm(LONG lcid, LONG entryId, const WCHAR *term, LONG *out);
  HRESULT WriteTerm(LONG lcid, LONG entryId, LONG termId, const WCHAR *term);
  HRESULT WriteValue(LONG lcid, LONG entryId, LONG termId, LONG fieldId, LONG valueId, const WCHAR *value);
  HRESULT WriteNewValue(LONG lcid, LONG entryId, LONG termId, LONG fieldId, LONG *out, const WCHAR *value);
  HRESULT DeleteIndividualValue(LONG lcid, LONG valueId);
  HRESULT DeleteTerm(LONG lcid, LONG termId);
  HRESULT AttributeList(LONG lcid, LONG fieldId, IRecordSetQV **out, bool refresh);
  HRESULT TermLinkList(LONG source, LONG target, IRecordSetQV **out, bool refresh);
  HRESULT GetRelations(IRecordSetQV **out, bool refresh);
  // A term that is not found leaves *entryId as it was (and answers S_OK).
  HRESULT GetEntryIdByTerm(LONG lcid, const WCHAR *term, LONG *entryId);

 private:
  enum Capture { kNoCapture, kIntoHolder, kIntoSelf };
  // The checks before anything is sent: the factory (missingFactory when there is none) and,
  // when asked, a term base.
  HRESULT Check(HRESULT missingFactory, bool termBase) const;
  HRESULT Read(const WCHAR *sql, const LookupValues &values, IRecordSetQV **out, bool refresh,
               Capture capture);
  HRESULT Write(const WCHAR *sql, const LookupValues &values, Capture capture);
  void Keep(HRESULT hr, Capture capture);

  iTableFactory *factory = nullptr;
  CErrorInfos *holder = nullptr;
};
