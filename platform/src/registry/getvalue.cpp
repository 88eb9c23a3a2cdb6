// RegGetValueW: typed reads with restrictions, expansion and guaranteed terminators.
#include <cstring>
#include <win32/registry.h>
#include <win32/wstring.h>
#include "registry/expand.h"
#include "registry/handles.h"

using namespace qv::registry;

namespace {

DWORD RestrictionBit(DWORD type) {
  switch (type) {
    case REG_NONE: return RRF_RT_REG_NONE;
    case REG_SZ: return RRF_RT_REG_SZ;
    case REG_EXPAND_SZ: return RRF_RT_REG_EXPAND_SZ;
    case REG_BINARY: return RRF_RT_REG_BINARY;
    case REG_DWORD: return RRF_RT_REG_DWORD;
    case REG_MULTI_SZ: return RRF_RT_REG_MULTI_SZ;
    case REG_QWORD: return RRF_RT_REG_QWORD;
    default: return 0;  // only RRF_RT_ANY takes the other types
  }
}

// A caller asking for just a DWORD (or QWORD) gets a value of exactly that size or an
// error, so that its 4-byte variable is never left half filled.
LSTATUS CheckType(DWORD type, size_t size, DWORD allowed) {
  const DWORD bit = RestrictionBit(type);
  if (bit ? !(allowed & bit) : allowed != RRF_RT_ANY) return ERROR_UNSUPPORTED_TYPE;
  const bool asDword = allowed == RRF_RT_DWORD || allowed == RRF_RT_REG_DWORD;
  const bool asQword = allowed == RRF_RT_QWORD || allowed == RRF_RT_REG_QWORD;
  if (asDword && size != 4) return ERROR_DATATYPE_MISMATCH;
  if (asQword && size != 8) return ERROR_DATATYPE_MISMATCH;
  return ERROR_SUCCESS;
}

std::u16string AsText(const std::string &bytes) {
  std::u16string text(bytes.size() / 2, u'\0');
  std::memcpy(text.data(), bytes.data(), text.size() * 2);
  return text;
}

// The text up to its first terminator, expanded, terminated.
std::string Expanded(const std::string &bytes) {
  std::u16string text = AsText(bytes);
  if (size_t end = text.find(u'\0'); end != std::u16string::npos) text.resize(end);
  std::u16string expanded = ExpandEnvironment(text);
  expanded += u'\0';
  return std::string(reinterpret_cast<const char *>(expanded.data()), expanded.size() * 2);
}

// Strings end in one terminator, lists in two, whatever was stored.
void Terminate(std::string &bytes, DWORD type) {
  if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) return;
  if (bytes.size() % 2) bytes += '\0';
  const size_t wanted = type == REG_MULTI_SZ ? 2 : 1;
  std::u16string text = AsText(bytes);
  size_t zeros = 0;
  while (zeros < wanted && zeros < text.size() && text[text.size() - 1 - zeros] == u'\0') ++zeros;
  bytes.append((wanted - zeros) * 2, '\0');
}

struct Found {
  DWORD type = REG_NONE;
  std::string data;
};

LSTATUS FindValue(HKEY key, LPCWSTR subKey, LPCWSTR valueName, Found &found) {
  std::vector<std::u16string> path;
  if (LSTATUS status = SplitPath(subKey, path); status != ERROR_SUCCESS) return status;
  std::u16string folded = FoldName(valueName ? valueName : u"");
  return ClassesLookup(key, path, [&] {
    return ReadKey(key, [&](const Tree &, KeyRef &ref, Key &base) -> LSTATUS {
      // A sub-key is opened for querying on the caller's behalf; the handle itself must allow it.
      if (path.empty() && !(ref.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
      const Key *k = Walk(base, path);
      if (!k) return ERROR_FILE_NOT_FOUND;
      const Value *value = k->FindValue(folded);
      if (!value) return ERROR_FILE_NOT_FOUND;
      found.type = value->type;
      found.data = value->data;
      return ERROR_SUCCESS;
    });
  });
}

LSTATUS GetValue(HKEY key, LPCWSTR subKey, LPCWSTR valueName, DWORD flags, LPDWORD type, PVOID data,
                 LPDWORD cbData) {
  const DWORD allowed = flags & RRF_RT_ANY;
  if (!allowed || (data && !cbData)) return ERROR_INVALID_PARAMETER;
  // Expanded text is REG_SZ, so asking for REG_EXPAND_SZ alone only makes sense unexpanded.
  if ((allowed & RRF_RT_REG_EXPAND_SZ) && !(flags & RRF_NOEXPAND) && allowed != RRF_RT_ANY)
    return ERROR_INVALID_PARAMETER;
  Found found;
  if (LSTATUS status = FindValue(key, subKey, valueName, found); status != ERROR_SUCCESS) return status;
  if (found.type == REG_EXPAND_SZ && !(flags & RRF_NOEXPAND)) {
    found.data = Expanded(found.data);
    found.type = REG_SZ;
  }
  if (LSTATUS status = CheckType(found.type, found.data.size(), allowed); status != ERROR_SUCCESS) return status;
  Terminate(found.data, found.type);
  if (type) *type = found.type;
  if (!cbData) return ERROR_SUCCESS;
  const DWORD size = static_cast<DWORD>(found.data.size());
  if (data && *cbData < size) {
    *cbData = size;
    return ERROR_MORE_DATA;
  }
  if (data) std::memcpy(data, found.data.data(), size);
  *cbData = size;
  return ERROR_SUCCESS;
}

}  // namespace

LSTATUS RegGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR valueName, DWORD flags, LPDWORD type, PVOID data,
                     LPDWORD cbData) {
  return Guarded([&]() -> LSTATUS {
    const DWORD capacity = data && cbData ? *cbData : 0;
    LSTATUS status = GetValue(key, subKey, valueName, flags, type, data, cbData);
    if (status != ERROR_SUCCESS && (flags & RRF_ZEROONFAILURE) && data) std::memset(data, 0, capacity);
    return status;
  });
}
