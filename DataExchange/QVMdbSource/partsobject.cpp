// The connection parts as IExchangeDataDB and IExchangeDataInfo answer them.
#include "partsobject.h"

#include <cstring>
#include <new>

#include "objects/guarded.h"

namespace {

// Copies connection parts in and out of one shared CConnectionParts. The setters go through
// CopyPart and call OnPartChanged after a copy that worked, so a derived class learns of the
// change; the getters go through HandOutText, whose buffer comes from the caller's allocator. The
// connection text is built from the same parts and, when set, read back into them, after which
// OnConnectionRead gives the answer.
HRESULT CopyPart(std::u16string &part, const WCHAR *text, LONG length) {
  if (!text) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    // A negative length means a zero-ended text; any other is taken as given.
    size_t n = length < 0 ? std::char_traits<char16_t>::length(text) : size_t(length);
    part.assign(text, n);
    return S_OK;
  });
}

}  // namespace

HRESULT HandOutText(const std::u16string &part, IMalloc *allocator, WCHAR **text, ULONG *length) {
  if (!allocator || !text || !length) return E_POINTER;
  *text = nullptr;
  *length = 0;
  // Room for two ending zeros: "abc" takes (3 + 2) * 2 = 10 bytes, while the length handed out is
  // 3.
  auto *copy = static_cast<WCHAR *>(allocator->Alloc((part.size() + 2) * sizeof(WCHAR)));
  if (!copy) return E_OUTOFMEMORY;
  if (!part.empty()) std::memcpy(copy, part.data(), part.size() * sizeof(WCHAR));
  copy[part.size()] = 0;
  copy[part.size() + 1] = 0;
  *text = copy;
  *length = ULONG(part.size());
  return S_OK;
}

HRESULT bConnectionPartsObject::GetDatabasePart(IMalloc *allocator, WCHAR **text, ULONG *length) {
  return HandOutText(parts.database, allocator, text, length);
}
HRESULT bConnectionPartsObject::GetSQL(IMalloc *allocator, WCHAR **text, ULONG *length) {
  return HandOutText(parts.sql, allocator, text, length);
}
HRESULT bConnectionPartsObject::GetUser(IMalloc *allocator, WCHAR **text, ULONG *length) {
  return HandOutText(parts.user, allocator, text, length);
}
HRESULT bConnectionPartsObject::GetPassword(IMalloc *allocator, WCHAR **text, ULONG *length) {
  return HandOutText(parts.password, allocator, text, length);
}

HRESULT bConnectionPartsObject::SetConnection(const WCHAR *text, LONG length) {
  HRESULT hr = CopyPart(parts.database, text, length);
  if (hr == S_OK) OnPartChanged();
  return hr;
}
HRESULT bConnectionPartsObject::SetSQL(const WCHAR *text, LONG length) {
  HRESULT hr = CopyPart(parts.sql, text, length);
  if (hr == S_OK) OnPartChanged();
  return hr;
}
HRESULT bConnectionPartsObject::SetUser(const WCHAR *text, LONG length) {
  HRESULT hr = CopyPart(parts.user, text, length);
  if (hr == S_OK) OnPartChanged();
  return hr;
}
HRESULT bConnectionPartsObject::SetPassword(const WCHAR *text, LONG length) {
  HRESULT hr = CopyPart(parts.password, text, length);
  if (hr == S_OK) OnPartChanged();
  return hr;
}

HRESULT bConnectionPartsObject::GetConnectionText(IMalloc *allocator, WCHAR **text, ULONG *length) {
  if (!allocator || !text || !length) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    std::u16string built = BuildConnectionText(parts);
    // Parts that build no text are a failure, not an empty connection text.
    if (built.empty()) return E_FAIL;
    return HandOutText(built, allocator, text, length);
  });
}

HRESULT bConnectionPartsObject::SetConnection(const WCHAR *text) {
  if (!text) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    bool withSql = ParseConnectionText(text, &parts);
    // Must come before OnConnectionRead: the data source clears its failure mark here, and the
    // query it may run next sets the mark anew. The other way round a failure would be forgotten.
    OnPartChanged();
    return OnConnectionRead(withSql);
  });
}
