// The numbered values of the Excel source: its column choice, separator and flag columns.
#include <cstring>
#include "source.h"
#include <new>
#include "propenum.h"
#include <interfaces/exchange.h>
#include "objects/strings.h"

// Exchanges values with a caller by number and answers questions about connection, records and
// column titles. SetValue stores into the loaded connection and GetValue reads it back through the
// two result helpers, while GetConnection and SetConnection work on the edited connection, the
// latter also starting a load. Texts measure their buffers in bytes: "abc" needs 8 bytes with its
// zero but reports 6, so a reported size is too small to pass back as the capacity.
HRESULT PutTextResult(const WCHAR *text, void *buffer, ULONG *size) {
  if (!size) return E_POINTER;
  std::u16string_view value(text ? text : u"");
  ULONGLONG needed = ULONGLONG(value.size()) * 2 + 2;
  if (!buffer || *size < needed) return TYPE_E_BUFFERTOOSMALL;  // the size stays as it was
  std::memcpy(buffer, value.data(), value.size() * 2);
  static_cast<WCHAR *>(buffer)[value.size()] = 0;
  *size = ULONG(value.size() * 2);
  return S_OK;
}

HRESULT PutUInt32Result(DWORD value, void *buffer, ULONG *size) {
  if (!size) return E_POINTER;
  if (!buffer || *size < 4) return TYPE_E_BUFFERTOOSMALL;
  std::memcpy(buffer, &value, 4);
  *size = 4;
  return S_OK;
}

namespace {
// The size counts bytes, so an odd last byte is dropped: 7 bytes give 3 characters. The text need
// not end with a zero, but one inside the data cuts it there.
std::u16string TextOf(const void *data, ULONG size) {
  const auto *text = static_cast<const WCHAR *>(data);
  std::u16string out(text, size / 2);
  if (size_t zero = out.find(u'\0'); zero != std::u16string::npos) out.resize(zero);
  return out;
}
}  // namespace

// The comparison is exact, including case. With duplicate titles the lowest index wins, and a null
// name is looked up as the empty text.
int iExchangeXLS::FindColumnByTitle(const WCHAR *name) {
  for (UINT c = 0; c < ColumnCount(); ++c)
    if (std::u16string_view(GetColumnTitle(c)) == std::u16string_view(name ? name : u"")) return int(c);
  return -1;
}

HRESULT iExchangeXLS::SetValue(DWORD code, const void *data, ULONG size) {
  CLock lock(this);
  switch (code) {
    case 5:
    case 6:
    case 15:
    case 16: {
      // Null data goes on as an empty text, so the stored value is replaced before E_POINTER is
      // returned.
      std::u16string text = data ? TextOf(data, size) : std::u16string();
      if (code == 5) loaded.value5 = text;
      else if (code == 6) loaded.value6 = text;
      else if (code == 15) {
        loaded.SetSourceColumnName(text.c_str());
        // The name is stored even when no column bears it; the index is then -1.
        loaded.SetSourceColumn(FindColumnByTitle(text.c_str()));
      } else {
        loaded.SetTargetColumnName(text.c_str());
        loaded.SetTargetColumn(FindColumnByTitle(text.c_str()));
      }
      return data ? S_OK : E_POINTER;
    }
    case 11:
    case 12:
    case 13:
    case 14: {
      if (!data) return E_POINTER;
      if (size < 4) return E_INVALIDARG;
      LONG n = 0;
      // Copying the bytes puts no alignment demand on the caller's data. Bytes after the fourth
      // are ignored.
      std::memcpy(&n, data, 4);
      if (code == 11) loaded.value11 = n;
      else if (code == 12) loaded.value12 = n;
      else if (code == 13) loaded.SetSourceColumn(int(n));
      else loaded.SetTargetColumn(int(n));
      return S_OK;
    }
    default:
      return E_INVALIDARG;
  }
}

HRESULT iExchangeXLS::GetValue(DWORD code, void *buffer, ULONG *size) {
  if (!size) return E_POINTER;
  CLock lock(this);
  // The column choice and the separator as the page shows them.
  if ((code >= 13 && code <= 16) || code == 25) TakePageValues();
  switch (code) {
    case 1:
    case 4:
    case 19:
      return PutUInt32Result(0, buffer, size);
    case 5:
      return PutTextResult(loaded.value5.c_str(), buffer, size);
    case 6:
      return PutTextResult(loaded.value6.c_str(), buffer, size);
    case 13:
      // A column of -1 goes out as 0xFFFFFFFF, so the reader must take the number as signed.
      return PutUInt32Result(DWORD(loaded.SourceColumn()), buffer, size);
    case 14:
      return PutUInt32Result(DWORD(loaded.TargetColumn()), buffer, size);
    case 15:
      return PutTextResult(loaded.SourceColumnName().c_str(), buffer, size);
    case 16:
      return PutTextResult(loaded.TargetColumnName().c_str(), buffer, size);
    case 18:
    case 20:
      return PutUInt32Result(1, buffer, size);
    case 25:
      // Only the first character of the separator is reported, widened to 32 bits.
      return PutUInt32Result(DWORD(loaded.Separator()[0]), buffer, size);
    case 21:
    case 22:
    case 23:
    case 24:
    case 26:
    case 27:
    case 28:
    case 29: {
      // This check can itself create the filter factory, so reading one of these values may change
      // the source.
      if (!FilterAvailable()) return E_FAIL;
      // Codes 23, 24, 28 and 29 fall through to "true".
      const WCHAR *text = code == 21   ? u"SourceProhibited"
                          : code == 22 ? u"TargetProhibited"
                          : code == 26 ? u"SourceCase"
                          : code == 27 ? u"TargetCase"
                                       : u"true";
      return PutTextResult(text, buffer, size);
    }
    default:
      return E_INVALIDARG;
  }
}

HRESULT iExchangeXLS::GetObject(DWORD kind, REFIID riid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (kind == 1) return E_NOINTERFACE;
  if (kind != 18 && kind != 20) return E_INVALIDARG;
  if (!IsEqualGuid(riid, IID_IPropertyENUM)) return E_NOINTERFACE;
  CLock lock(this);
  const WCHAR *sourceName = loaded.SourceColumnName().c_str(), *targetName = loaded.TargetColumnName().c_str();
  // The two extra empty texts select the other constructor, the one for kind 20. The non-throwing
  // new turns a failed allocation into a result code.
  auto *properties = kind == 18 ? new (std::nothrow) iXlsPropertyEnum(this, sourceName, targetName)
                                : new (std::nothrow) iXlsPropertyEnum(this, sourceName, targetName, u"", u"");
  if (!properties) return E_OUTOFMEMORY;
  *out = static_cast<IPropertyENUM *>(properties);
  return S_OK;
}

HRESULT iExchangeXLS::GetConnection(IMalloc *allocator, WCHAR **text, ULONG *length) {
  if (!allocator || !text) return E_POINTER;
  *text = nullptr;
  CLock lock(this);
  std::u16string whole = edited.Format();
  int n = 0;
  HRESULT hr = AllocStringCopy(text, &n, allocator, whole.c_str(), int(whole.size()));
  // The length is optional and is written only after a successful copy.
  if (SUCCEEDED(hr) && length) *length = ULONG(n);
  return hr;
}

HRESULT iExchangeXLS::SetConnection(const WCHAR *text) {
  if (!text || !text[0]) return S_OK;
  CLock lock(this);
  edited.Parse(text);
  // Load takes its connection by reference, and ClearTable empties the edited member, so a
  // separate copy is handed over.
  CConnectXLS copy(static_cast<CConnectURI &>(edited));
  HRESULT hr = Load(copy);
  // The site is told even when the load failed, because the edited connection has changed by then.
  TellSiteChanged();
  return hr;
}

HRESULT iExchangeXLS::GetRecordCount(ULONG *count) {
  if (!count) return E_POINTER;
  // Records still in the pending store are not counted; they join the table only when committed.
  CLock lock(this);
  *count = DataRowCount();
  return S_OK;
}

HRESULT iExchangeXLS::MoveTo(ULONG position) {
  recordPosition = position;
  // With 1 row before the records and 4 table rows, positions 0 to 2 give S_OK and 3 gives
  // S_FALSE. The sum is 64-bit because position 0xFFFFFFFF plus 1 would wrap to 0 and pass as
  // valid.
  return columns.empty() || ULONGLONG(position) + FirstRow() >= RowCount() ? S_FALSE : S_OK;
}

HRESULT iExchangeXLS::GetFieldName(LONG column, IMalloc *allocator, WCHAR **text, ULONG *length) {
  if (!allocator || !text || !length) return E_POINTER;
  *text = nullptr;
  if (column < 0 || ULONG(column) >= ColumnCount()) return E_INVALIDARG;
  const WCHAR *title = GetColumnTitle(UINT(column));
  size_t n = std::u16string_view(title).size();
  // Room for the title, four spare characters and the zero: "Name" takes 9 characters, yet the
  // reported length is 4. The caller frees the block through the same allocator.
  auto *block = static_cast<WCHAR *>(allocator->Alloc((n + 4 + 1) * sizeof(WCHAR)));
  if (!block) return E_OUTOFMEMORY;
  // Clearing the whole block supplies the terminating zero, since the copy below leaves it out.
  std::memset(block, 0, (n + 5) * sizeof(WCHAR));
  std::memcpy(block, title, n * sizeof(WCHAR));
  *text = block;
  *length = ULONG(n);
  return S_OK;
}
