// iXlsPropertyEnum: the columns of the Excel source beside the source and target column, and
// their values in the row that holds a given term pair.
#pragma once
#include <string>
#include <vector>
#include <interfaces/exchange.h>
#include "objects/unk.h"

class iExchangeXLS;

class iXlsPropertyEnum : public bUnk, public IPropertyENUM, public IPropertiesOfItem {
 public:
  // Without terms (null) the enumerator stays empty; with both, it finds the property
  // columns and, when neither term is empty, the data positions holding the pair.
  iXlsPropertyEnum(iExchangeXLS *source, const WCHAR *sourceName, const WCHAR *targetName,
                   const WCHAR *sourceTerm = nullptr, const WCHAR *targetTerm = nullptr);
  ~iXlsPropertyEnum() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  HRESULT Reset() override;
  HRESULT Next() override;
  HRESULT GetCurrent(IMalloc *allocator, WCHAR **name, ULONG *length) override;
  HRESULT GetByName(const WCHAR *name, IMalloc *allocator, WCHAR **value, ULONG *length) override;
  // An empty enumerator and one with the pair's row, over the same source and names.
  HRESULT GetTermProperties(const WCHAR *sourceTerm, const WCHAR *targetTerm, IPropertyENUM **first,
                            IPropertyENUM **second) override;

  const std::vector<int> &PropertyColumns() const { return properties; }
  const std::vector<int> &MatchedRows() const { return matched; }

 private:
  iExchangeXLS *source;
  std::u16string sourceName, targetName;
  std::vector<int> properties;
  std::vector<int> matched;  // data positions
  size_t position = 0;
};
