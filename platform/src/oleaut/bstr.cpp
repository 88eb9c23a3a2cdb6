// BSTR: a UTF-16 buffer preceded by its 32-bit byte length and followed by a 2-byte terminator.
#include <cstdlib>
#include <cstring>
#include <win32/oleauto.h>

namespace {

// The largest byte length we hand out. Keeping it below 2^31 means the length prefix,
// the terminator and any size arithmetic in callers can never wrap.
constexpr uint64_t kMaxBytes = 0x7FFFFFF0u;
constexpr size_t kPrefix = sizeof(DWORD);
// Room for a whole UTF-16 terminator even after an odd byte length.
constexpr size_t kTail = 3;

DWORD *Header(BSTR bstr) { return reinterpret_cast<DWORD *>(reinterpret_cast<char *>(bstr) - kPrefix); }

// A new string of `bytes` bytes: copied from `source` when given, zeroed otherwise.
BSTR Allocate(const void *source, uint64_t bytes) {
  if (bytes > kMaxBytes) return nullptr;
  auto *block = static_cast<char *>(std::malloc(kPrefix + bytes + kTail));
  if (!block) return nullptr;
  const DWORD length = static_cast<DWORD>(bytes);
  std::memcpy(block, &length, sizeof length);
  char *text = block + kPrefix;
  if (source) {
    std::memcpy(text, source, bytes);
  } else {
    std::memset(text, 0, bytes);
  }
  std::memset(text + bytes, 0, kTail);
  return reinterpret_cast<BSTR>(text);
}

size_t UnitsOf(const OLECHAR *text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

}  // namespace

BSTR SysAllocString(const OLECHAR *text) {
  if (!text) return nullptr;
  return Allocate(text, static_cast<uint64_t>(UnitsOf(text)) * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR *text, UINT length) {
  return Allocate(text, static_cast<uint64_t>(length) * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(LPCSTR bytes, UINT length) { return Allocate(bytes, length); }

void SysFreeString(BSTR bstr) {
  if (bstr) std::free(Header(bstr));
}

UINT SysStringByteLen(BSTR bstr) { return bstr ? *Header(bstr) : 0; }

UINT SysStringLen(BSTR bstr) { return SysStringByteLen(bstr) / sizeof(OLECHAR); }

INT SysReAllocStringLen(BSTR *bstr, const OLECHAR *text, UINT length) {
  if (!bstr) return FALSE;
  const uint64_t bytes = static_cast<uint64_t>(length) * sizeof(OLECHAR);
  // The new string is built before the old one goes: `text` may point into it.
  BSTR fresh = Allocate(text, bytes);
  if (!fresh) return FALSE;
  if (!text && *bstr) {
    // Without new text the old contents are kept as far as they reach.
    const uint64_t keep = SysStringByteLen(*bstr);
    std::memcpy(fresh, *bstr, keep < bytes ? keep : bytes);
  }
  SysFreeString(*bstr);
  *bstr = fresh;
  return TRUE;
}

INT SysReAllocString(BSTR *bstr, const OLECHAR *text) {
  if (!bstr) return FALSE;
  if (!text) {
    SysFreeString(*bstr);
    *bstr = nullptr;
    return TRUE;
  }
  const size_t units = UnitsOf(text);
  if (units > kMaxBytes / sizeof(OLECHAR)) return FALSE;
  return SysReAllocStringLen(bstr, text, static_cast<UINT>(units));
}
