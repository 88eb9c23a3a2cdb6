// iCsvPropertyEnum: the extra columns (properties) of a CSV word list, and their values in the
// first record of a term pair.
#pragma once
#include <vector>
#include <interfaces/exchange.h>
#include "objects/unk.h"

class iExchangeCSV;

class iCsvPropertyEnum : public bUnk, public IPropertyENUM, public IPropertiesOfItem {
 public:
  // Without terms (null) nothing is enumerated. With terms: every column but the source and
  // target column; the records matching the pair when both terms are non-empty.
  iCsvPropertyEnum(iExchangeCSV *source, int sourceColumn, int targetColumn, const WCHAR *sourceTerm,
                   const WCHAR *targetTerm);
  ~iCsvPropertyEnum() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // ---- IPropertyENUM ----
  HRESULT Reset() override;
  HRESULT Next() override;
  HRESULT GetCurrent(IMalloc *allocator, WCHAR **name, ULONG *length) override;
  HRESULT GetByName(const WCHAR *name, IMalloc *allocator, WCHAR **value, ULONG *length) override;
  // ---- IPropertiesOfItem: an empty entry enumerator and one for the pair ----
  HRESULT GetTermProperties(const WCHAR *sourceTerm, const WCHAR *targetTerm, IPropertyENUM **entry,
                            IPropertyENUM **term) override;

  size_t MatchCount() const { return rows.size(); }

 private:
  iExchangeCSV *source;
  int sourceColumn, targetColumn;
  std::vector<ULONG> columns;  // the property columns, ascending
  size_t position = 0;
  std::vector<ULONG> rows;  // record numbers of the pair, ascending
};
