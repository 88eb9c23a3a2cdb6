// Term properties of the Excel source.
#include "propenum.h"

#include <new>
#include "objects/strings.h"
#include "source.h"

// Walks the columns of an Excel source that are neither its source nor its target column, and
// reads their values for one term pair. The constructor does the searching once: it stores
// property column numbers and matching rows, which later changes to the source do not update.
// Reset, Next and GetCurrent move over the columns, while GetByName reads from the first matching
// row. The source is held by a reference from construction to destruction.
iXlsPropertyEnum::iXlsPropertyEnum(iExchangeXLS *source, const WCHAR *sourceNameText, const WCHAR *targetNameText,
                                   const WCHAR *sourceTerm, const WCHAR *targetTerm)
    : source(source) {
  source->AddRef();
  if (sourceNameText) sourceName = sourceNameText;
  if (targetNameText) targetName = targetNameText;
  if (!sourceNameText || !targetNameText || !sourceTerm || !targetTerm) return;
  int columns = 0, rows = 0;
  if (FAILED(source->GetSize(&columns, &rows))) return;
  int sourceColumn = -1, targetColumn = -1;
  for (int i = 0; i < columns; ++i) {
    std::u16string_view title(source->GetColumnTitle(i));
    // Titles must match exactly. With titles EN, DE and Note, source EN and target DE, the columns
    // become 0 and 1 and properties holds 2. If both names are equal, the target takes the column
    // and no row can match.
    if (title == targetName) targetColumn = i;
    else if (title == sourceName) sourceColumn = i;
    else properties.push_back(i);
  }
  // The property columns stay listed even when the pair cannot be searched for; only the values
  // are then unavailable.
  if (!sourceTerm[0] || !targetTerm[0] || sourceColumn < 0 || targetColumn < 0) return;
  for (int r = 0; r < rows; ++r)
    if (std::u16string_view(source->GetText(targetColumn, r)) == targetTerm &&
        std::u16string_view(source->GetText(sourceColumn, r)) == sourceTerm)
      matched.push_back(r);
}

iXlsPropertyEnum::~iXlsPropertyEnum() { source->Release(); }

HRESULT iXlsPropertyEnum::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IPropertyENUM)) *ppv = static_cast<IPropertyENUM *>(this);
  else if (IsEqualGuid(riid, IID_IPropertiesOfItem)) *ppv = static_cast<IPropertiesOfItem *>(this);
  else return bUnk::QueryInterface(riid, ppv);
  AddRef();
  return S_OK;
}

HRESULT iXlsPropertyEnum::Reset() {
  position = 0;
  return properties.empty() ? S_FALSE : S_OK;
}

HRESULT iXlsPropertyEnum::Next() {
  // The cursor starts on the first property, so GetCurrent works before any Next. With one
  // property the first Next already returns S_FALSE, and only Reset brings the cursor back.
  ++position;
  return position >= properties.size() ? S_FALSE : S_OK;
}

HRESULT iXlsPropertyEnum::GetCurrent(IMalloc *allocator, WCHAR **name, ULONG *length) {
  if (!source || position >= properties.size()) return E_FAIL;
  // The entry is a column number of the source, not a running count: with properties holding 2,
  // position 0 asks for field 2.
  return source->GetFieldName(properties[position], allocator, name, length);
}

HRESULT iXlsPropertyEnum::GetByName(const WCHAR *name, IMalloc *allocator, WCHAR **value, ULONG *length) {
  if (!value) return E_POINTER;
  *value = nullptr;
  if (!source || matched.empty() || !name) return E_FAIL;
  int columns = 0, rows = 0;
  if (FAILED(source->GetSize(&columns, &rows)) || columns <= 0) return E_FAIL;
  for (int c = 0; c < columns; ++c) {
    // The search covers all columns, so the source and target titles are answered too; of equal
    // titles the first wins.
    if (std::u16string_view(source->GetColumnTitle(c)) != name) continue;
    int n = 0;
    HRESULT hr = AllocStringCopy(value, &n, allocator, source->GetText(c, matched[0]), -1);
    if (SUCCEEDED(hr) && length) *length = ULONG(n);
    return hr;
  }
  return E_FAIL;
}

HRESULT iXlsPropertyEnum::GetTermProperties(const WCHAR *sourceTerm, const WCHAR *targetTerm, IPropertyENUM **first,
                                            IPropertyENUM **second) {
  if (!sourceTerm || !targetTerm || !first || !second) return E_POINTER;
  *first = *second = nullptr;
  // Built without terms, so it lists no columns and its Reset returns S_FALSE.
  auto *empty = new (std::nothrow) iXlsPropertyEnum(source, sourceName.c_str(), targetName.c_str());
  auto *withTerms =
      new (std::nothrow) iXlsPropertyEnum(source, sourceName.c_str(), targetName.c_str(), sourceTerm, targetTerm);
  // Either allocation can fail alone, so the other object is released and both outputs stay null.
  if (!empty || !withTerms) {
    if (empty) empty->Release();
    if (withTerms) withTerms->Release();
    return E_OUTOFMEMORY;
  }
  *first = empty;
  *second = withTerms;
  return S_OK;
}
