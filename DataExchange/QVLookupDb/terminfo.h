// The term information objects: the properties the look-up database keeps about a term entry
// (iExchangeTermInfo) and about one term of it (iExchangeLangTermInfo). Each enumerates the names
// of the language's fields of its level and gives a property's value by its name.
#pragma once
#include <vector>

#include <interfaces/exchange.h>

#include "lookuptables.h"
#include "objects/unk.h"
#include "stringpool.h"
#include "tablefactory.h"

class iExchangeData;

// What both objects share: the property rows, the enumeration over the language's fields and
// the loading.
class bTermInfo : public IPropertyENUM, public tTable<RECORD_FIELDVALUES_EXT> {
 public:
  ~bTermInfo() override;

  HRESULT Reset() override;
  HRESULT Next() override;
  HRESULT GetCurrent(IMalloc *allocator, WCHAR **name, ULONG *length) override;
  HRESULT GetByName(const WCHAR *name, IMalloc *allocator, WCHAR **value, ULONG *length) override;

  // A value row belongs to a field.
  virtual bool Accept(const RECORD_INDIVIDUALVALUES &value, const RECORD_INDIVIDUALFIELDS &field) = 0;
  // The fields the enumeration shows.
  virtual bool KeepField(const RECORD_INDIVIDUALFIELDS &field) = 0;

  // The property rows from the value rows and the fields (owned from now on), then the fields
  // the enumeration shows.
  void Build(CIndividualFields *fieldList, const tTable<RECORD_INDIVIDUALVALUES> *values);
  // Reads the language's fields and, for an entry id other than 0 and -1, the entry's values.
  void Load(CStringPool *sharedPool, iTableFactory *factory, LONG lcid, LONG entryId);
  UINT FieldCount() const { return UINT(shown.size()); }

 protected:
  UINT position = 0;
  CIndividualFields *fields = nullptr;
  CStringPool *pool = nullptr;
  std::vector<const WCHAR *> shown;  // the names of the fields that passed the filter
};

// The properties of one term: its fields of level 3.
class iExchangeLangTermInfo final : public bUnk, public bTermInfo {
 public:
  iExchangeLangTermInfo(LONG lcid, LONG entryId, LONG termId, CStringPool *pool, iTableFactory *factory);
  // Without loading (the caller builds it).
  iExchangeLangTermInfo(LONG entryId, LONG termId) : entryId(entryId), termId(termId) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  bool Accept(const RECORD_INDIVIDUALVALUES &value, const RECORD_INDIVIDUALFIELDS &field) override;
  bool KeepField(const RECORD_INDIVIDUALFIELDS &field) override;

 private:
  LONG entryId, termId, lcid = 0;
};

// The properties of an entry (its fields of level 1), and the two terms' own properties.
class iExchangeTermInfo final : public bUnk, public IPropertiesOfItem, public bTermInfo {
 public:
  struct REQUEST {
    LONG sourceLcid, targetLcid, entryId;
    iTableFactory *factory;
    CStringPool *pool;
  };
  iExchangeTermInfo(iExchangeData *owner, const REQUEST &request);
  // Without loading (the caller builds it).
  iExchangeTermInfo() = default;
  ~iExchangeTermInfo() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  HRESULT GetTermProperties(const WCHAR *sourceTerm, const WCHAR *targetTerm, IPropertyENUM **source,
                            IPropertyENUM **target) override;
  bool Accept(const RECORD_INDIVIDUALVALUES &value, const RECORD_INDIVIDUALFIELDS &field) override;
  bool KeepField(const RECORD_INDIVIDUALFIELDS &field) override;
  void Detach();

 private:
  // The id of the first term of the entry in the language whose text equals the text without
  // case; -1 when none.
  LONG TermIdOf(int language, LONG entry, const WCHAR *text);

  iExchangeData *owner = nullptr;
  CEntryIDItems *terms[2] = {nullptr, nullptr};
  LONG termsEntry[2] = {-1, -1};
  LONG lcids[2] = {0, 0};
  LONG entryId = 0;
  iTableFactory *factory = nullptr;
  CStringPool *requestPool = nullptr;
};
