// GUID text, new GUIDs and ProgIDs: StringFromGUID2, CLSIDFromString, CoCreateGuid, CLSIDFromProgID ...
#include <cerrno>
#include <cstdio>
#include <new>
#include <sys/random.h>
#include <win32/error.h>
#include <win32/registry.h>

#include "com/internal.h"

namespace qv::com {
namespace {

// Converts GUIDs to and from their braced text, creates random ones and maps ProgIDs to CLSIDs
// through the registry. GuidText and ParseGuid do the text work and ReadClassesString the registry
// reads; the public functions add argument checks, task memory and HRESULTs. CLSIDFromString
// passes unbraced text on to CLSIDFromProgID, which may register modules before it gives up. Those
// that build strings turn bad_alloc into E_OUTOFMEMORY, so it does not reach COM callers.
constexpr size_t kGuidLength = 38;  // {8-4-4-4-12}

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Reads exactly the given number of digits, at most 12 here, so 48 bits fit the result. A
// terminator is no hex digit and ends the read with false.
bool ParseHex(const char16_t *text, int digits, uint64_t *value) {
  *value = 0;
  for (int i = 0; i < digits; ++i) {
    int digit = HexDigit(text[i]);
    if (digit < 0) return false;
    *value = *value << 4 | uint64_t(digit);
  }
  return true;
}

// Copies the terminator too; the caller frees the result with CoTaskMemFree.
HRESULT CopyToTaskMem(const std::u16string &text, LPOLESTR *out) {
  auto *copy = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
  if (!copy) return E_OUTOFMEMORY;
  std::char_traits<char16_t>::copy(copy, text.c_str(), text.size() + 1);
  *out = copy;
  return S_OK;
}

}  // namespace

// Upper-case digits with braces. The output is pure ASCII, so each char widens directly to one
// UTF-16 unit.
std::u16string GuidText(REFGUID guid) {
  char text[kGuidLength + 1];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(guid.Data1),
                unsigned(guid.Data2), unsigned(guid.Data3), guid.Data4[0], guid.Data4[1], guid.Data4[2],
                guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return std::u16string(text, text + kGuidLength);
}

bool ParseGuid(const char16_t *text, GUID *guid) {
  // Counting stops at 39, enough to tell that a text is too long without scanning the rest.
  size_t length = 0;
  while (length <= kGuidLength && text[length]) ++length;
  if (length != kGuidLength || text[0] != u'{' || text[37] != u'}') return false;
  if (text[9] != u'-' || text[14] != u'-' || text[19] != u'-' || text[24] != u'-') return false;
  uint64_t data1, data2, data3, high, low;
  // Nothing is written to guid until all five groups have parsed, so a failure leaves it as it
  // was.
  if (!ParseHex(text + 1, 8, &data1) || !ParseHex(text + 10, 4, &data2) || !ParseHex(text + 15, 4, &data3) ||
      !ParseHex(text + 20, 4, &high) || !ParseHex(text + 25, 12, &low)) {
    return false;
  }
  guid->Data1 = uint32_t(data1);
  guid->Data2 = uint16_t(data2);
  guid->Data3 = uint16_t(data3);
  guid->Data4[0] = uint8_t(high >> 8);
  guid->Data4[1] = uint8_t(high);
  // Takes the 48 bits from the top byte down: i = 0 shifts by 40, i = 5 by 0.
  for (int i = 0; i < 6; ++i) guid->Data4[2 + i] = uint8_t(low >> (8 * (5 - i)));
  return true;
}

// Asks for the size, then reads, and starts over if the value grew in between, at most four times.
// Returns false for a missing value and for an empty one.
bool ReadClassesString(const std::u16string &subKey, std::u16string *value) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD size = 0;
    if (RegGetValueW(HKEY_CLASSES_ROOT, subKey.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
        ERROR_SUCCESS) {
      return false;
    }
    // One unit more than reported: 20 bytes give 11 units, so the buffer is never empty and has
    // room for a terminator.
    std::u16string buffer(size / sizeof(char16_t) + 1, u'\0');
    size = DWORD(buffer.size() * sizeof(char16_t));
    LSTATUS status = RegGetValueW(HKEY_CLASSES_ROOT, subKey.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, buffer.data(),
                                  &size);
    if (status == ERROR_MORE_DATA) continue;  // the value grew between the two calls
    if (status != ERROR_SUCCESS) return false;
    // Cuts the spare units and anything after the first null.
    buffer.resize(std::char_traits<char16_t>::length(buffer.c_str()));
    *value = std::move(buffer);
    return !value->empty();
  }
  return false;
}

}  // namespace qv::com

using namespace qv::com;

// Returns the units written including the terminator, 39, or 0 when the buffer is null or shorter
// than that.
int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int cchMax) {
  if (!buffer || cchMax < int(kGuidLength + 1)) return 0;
  std::u16string text = GuidText(guid);
  std::char_traits<char16_t>::copy(buffer, text.c_str(), kGuidLength + 1);
  return int(kGuidLength + 1);
}

HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR *text) {
  if (!text) return E_INVALIDARG;
  *text = nullptr;
  try {
    return CopyToTaskMem(GuidText(clsid), text);
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  }
}

HRESULT StringFromIID(REFIID iid, LPOLESTR *text) { return StringFromCLSID(iid, text); }

// Null or empty text succeeds with GUID_NULL.
HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid) {
  if (!clsid) return E_INVALIDARG;
  *clsid = GUID_NULL;
  if (!text || !*text) return NOERROR;
  // Text with an opening brace is judged as a GUID only and is not retried as a ProgID.
  if (text[0] == u'{') return ParseGuid(text, clsid) ? NOERROR : CO_E_CLASSSTRING;
  // Anything else may be a ProgID.
  return SUCCEEDED(CLSIDFromProgID(text, clsid)) ? NOERROR : CO_E_CLASSSTRING;
}

// Takes only braced GUID text, with no ProgID lookup; null or empty text gives GUID_NULL and
// success.
HRESULT IIDFromString(LPCOLESTR text, LPIID iid) {
  if (!iid) return E_INVALIDARG;
  *iid = GUID_NULL;
  if (!text || !*text) return S_OK;
  if (!ParseGuid(text, iid)) {
    *iid = GUID_NULL;
    return E_INVALIDARG;
  }
  return S_OK;
}

HRESULT CoCreateGuid(GUID *guid) {
  if (!guid) return E_INVALIDARG;
  auto *bytes = reinterpret_cast<unsigned char *>(guid);
  size_t filled = 0;
  while (filled < sizeof(GUID)) {
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
    // continues from what is already filled.
    ssize_t n = getrandom(bytes + filled, sizeof(GUID) - filled, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return E_FAIL;
    filled += size_t(n);
  }
  // Only the top four bits change: 0xABCD becomes 0x4BCD. In the next line the top two bits become
  // 10, so 0xFF becomes 0xBF.
  guid->Data3 = uint16_t((guid->Data3 & 0x0FFF) | 0x4000);   // version 4: random
  guid->Data4[0] = uint8_t((guid->Data4[0] & 0x3F) | 0x80);  // the RFC 4122 variant
  return S_OK;
}

HRESULT CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid) {
  if (!progId || !clsid) return E_INVALIDARG;
  *clsid = GUID_NULL;
  try {
    std::u16string name(progId);
    // A ProgID is one key name; a backslash would reach into other keys.
    if (name.empty() || name.find(u'\\') != std::u16string::npos) return CO_E_CLASSSTRING;
    std::u16string text;
    std::u16string key = name + u"\\CLSID";
    // Each step runs only if the one before found nothing, and the key is read again after a
    // registration, since success there does not prove that this key now exists.
    bool found = ReadClassesString(key, &text) || (RegisterBuiltinProgId(name) && ReadClassesString(key, &text)) ||
                 (RegisterInstalledModules() && ReadClassesString(key, &text));
    if (!found || !ParseGuid(text.c_str(), clsid)) {
      *clsid = GUID_NULL;
      return CO_E_CLASSSTRING;
    }
    return S_OK;
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  }
}

// Reads the registry as it stands: unlike CLSIDFromProgID it registers nothing, so a class without
// a ProgID value gives REGDB_E_CLASSNOTREG.
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR *progId) {
  if (!progId) return E_INVALIDARG;
  *progId = nullptr;
  try {
    std::u16string text;
    if (!ReadClassesString(u"CLSID\\" + GuidText(clsid) + u"\\ProgID", &text)) return REGDB_E_CLASSNOTREG;
    return CopyToTaskMem(text, progId);
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  }
}
