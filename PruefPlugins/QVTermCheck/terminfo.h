// The term information view: the related terms of a found term (CTermViewLists), the
// term-information object that holds the open term source and its property enumerators,
// the enumerators that show only the properties the user chose, and the HTML writer of the
// view's document.
#pragma once
#include <set>
#include <string>
#include <vector>
#include <interfaces/exchange.h>
#include <interfaces/xmldom.h>
#include "datasources.h"
#include "objects/arr.h"
#include "objects/unk.h"
#include "termview.h"
#include "objects/nodenone.h"


// The terms of one request: every source term that shares a translation with the found
// term and every translation of those. Texts live in the lists' own pool.
class CTermViewLists {
 public:
  explicit CTermViewLists(int listDirection = 1) : direction(listDirection) {}
  CTermViewLists(const CTermViewLists &) = delete;
  CTermViewLists &operator=(const CTermViewLists &) = delete;
  // A copy of the other lists, texts pooled here.
  void Assign(const CTermViewLists &other);
  // The target terms of every pair sharing the pair's source text, into the target list;
  // the number appended.
  UINT AddTargetsOf(const CDataSources &sources, UINT pair);
  // The source terms of every pair sharing the pair's target text, into the source list.
  UINT AddSourcesOf(const CDataSources &sources, UINT pair);

  int direction;  // 1 source to target, 0 target to source
  tArr<_TERMITEM> sourceTerms, targetTerms;

 private:
  const WCHAR *Keep(const WCHAR *text);
  UINT Take(tArr<_TERMITEM> &list, const tArr<_TERMITEM> &found);
  std::set<std::u16string> pool;
};

// Sorts by text (UTF-16 units as unsigned numbers) and keeps the first of every run of
// equal texts; the new count.
UINT SortUniqueTerms(_TERMITEM *list, UINT count);
// The lists of the items on empty lists (direction as in CTermViewLists).
void BuildTermViewLists(CTermViewLists &lists, const CDataSources &sources, const _TERMITEM *items, UINT count,
                        int direction);

// The term-information object: a node named "cG" whose other node operations are not
// implemented.
class iTerminologyInfo : public bUnk, public tNodeNone<IQVXmlNode> {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT GetName(WCHAR *buffer, ULONG *size) override;
  HRESULT GetText(IMalloc *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  HRESULT SetText(const WCHAR *, int) override { return E_NOTIMPL; }
  HRESULT GetAttribute(const WCHAR *, IMalloc *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  HRESULT SetAttribute(const WCHAR *, const WCHAR *, int) override { return E_NOTIMPL; }
};

// The open term source, its three property enumerators (18 entry, 19 source side, 20
// target side; each may be missing), the source's term information settings and the
// request's lists.
class iTerminologyInfoFilter : public iTerminologyInfo {
 public:
  iTerminologyInfoFilter(const CTermViewConfig &config, const CTermViewLists &lists, IExchangeDataCommand *command);
  ~iTerminologyInfoFilter() override;

  virtual HRESULT GetCommonProperties(IPropertyENUM **out);
  virtual HRESULT GetSourceProperties(IPropertyENUM **out);
  virtual HRESULT GetTargetProperties(IPropertyENUM **out);
  virtual int RemindsUnusedCategories();
  // The i-th own-side term from the heap (room for 32 more characters); 1413 past the end.
  virtual HRESULT GetTerm(UINT i, IMalloc *heap, WCHAR **text, ULONG *length) = 0;
  // The names configured under the category title, in configuration order; their number.
  virtual UINT GetCategoryProperties(const WCHAR *title, std::vector<std::u16string> &names);

  const CTermViewLists &Lists() const { return lists; }

 protected:
  HRESULT CopyTerm(const tArr<_TERMITEM> &list, UINT i, IMalloc *heap, WCHAR **text, ULONG *length);

 private:
  IExchangeDataCommand *command;
  IPropertyENUM *enumerators[3] = {};
  CTermViewConfig config;
  CTermViewLists lists;
};

class iTerminologyInfoFilterA2Z : public iTerminologyInfoFilter {
 public:
  using iTerminologyInfoFilter::iTerminologyInfoFilter;
  HRESULT GetTerm(UINT i, IMalloc *heap, WCHAR **text, ULONG *length) override {
    return CopyTerm(Lists().sourceTerms, i, heap, text, length);
  }
};

class iTerminologyInfoFilterZ2A : public iTerminologyInfoFilter {
 public:
  using iTerminologyInfoFilter::iTerminologyInfoFilter;
  HRESULT GetTerm(UINT i, IMalloc *heap, WCHAR **text, ULONG *length) override {
    return CopyTerm(Lists().targetTerms, i, heap, text, length);
  }
};

// A name list over a source enumerator (held, may be missing): names from the list,
// values from the source.
class iPropertyEnumFilterArray : public bUnk, public IPropertyENUM {
 public:
  iPropertyEnumFilterArray(std::vector<std::u16string> names, IPropertyENUM *source);
  ~iPropertyEnumFilterArray() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT Reset() override;
  HRESULT Next() override;
  HRESULT GetCurrent(IMalloc *heap, WCHAR **name, ULONG *length) override;
  HRESULT GetByName(const WCHAR *name, IMalloc *heap, WCHAR **value, ULONG *length) override;

 protected:
  std::vector<std::u16string> names;
  IPropertyENUM *source;
  UINT index = 0;
};

// The entry properties the user chose ("Common properties") over the source's entry
// enumerator; its pairs' properties wrapped likewise.
class iPropertyEnumFilter : public iPropertyEnumFilterArray, public IPropertiesOfItem {
 public:
  iPropertyEnumFilter(IPropertyENUM *entryProperties, iTerminologyInfoFilter *info);
  ~iPropertyEnumFilter() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT Reset() override { return iPropertyEnumFilterArray::Reset(); }
  HRESULT Next() override { return iPropertyEnumFilterArray::Next(); }
  HRESULT GetCurrent(IMalloc *heap, WCHAR **name, ULONG *length) override {
    return iPropertyEnumFilterArray::GetCurrent(heap, name, length);
  }
  HRESULT GetByName(const WCHAR *name, IMalloc *heap, WCHAR **value, ULONG *length) override {
    return iPropertyEnumFilterArray::GetByName(name, heap, value, length);
  }
  // The source-language term always comes first.
  HRESULT GetTermProperties(const WCHAR *sourceTerm, const WCHAR *targetTerm, IPropertyENUM **sourceSide,
                            IPropertyENUM **targetSide) override;

 private:
  IPropertiesOfItem *items = nullptr;
  iTerminologyInfoFilter *info;
};

// What the page asks a document for.
struct TermViewRequest {
  const _TERMITEM *items = nullptr;  // the page passes one: its current term
  UINT itemCount = 0;
  const WCHAR *const *others = nullptr;  // the other-language terms
  UINT otherCount = 0;
  iTerminologyInfoFilter *info = nullptr;
  DWORD flags = 0;  // bit 0: the target-to-source page
};

// The document body into the template: the template split at its first comment, the
// content written between. S_OK, or E_FAIL when a write failed.
HRESULT WriteTermViewBody(const BYTE *bytes, UINT length, ISequentialStream *stream, const TermViewRequest &request);
// Template number 100 gets the body; any other is written as it is.
HRESULT WriteTermViewPage(int number, const BYTE *bytes, UINT length, ISequentialStream *stream,
                          const TermViewRequest &request);
