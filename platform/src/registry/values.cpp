// Setting, querying and deleting registry values.
#include <cstring>
#include <win32/registry.h>
#include <win32/wstring.h>
#include "registry/handles.h"
#include "registry/writescope.h"

namespace qv::registry {
namespace {
// Implements setting, querying and deleting a key's values. Each call folds the value name, then
// works in a callback that ReadKey or WriteKey runs on the key behind the handle, all inside
// Guarded. The callback checks the handle's access rights before it looks the value up by folded
// name. Writers set `changed` once they have altered the key. The counter here is how
// KeepExistingValues scopes reach RegSetValueExW on the same thread.
thread_local int t_keepExisting = 0;
}  // namespace

KeepExistingValues::KeepExistingValues() { ++t_keepExisting; }
KeepExistingValues::~KeepExistingValues() { --t_keepExisting; }

DeferredWrites::DeferredWrites() { Store::BeginBatch(); }
DeferredWrites::~DeferredWrites() { Store::EndBatch(); }

}  // namespace qv::registry

using namespace qv::registry;

LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE *data, DWORD cbData) {
  return Guarded([&]() -> LSTATUS {
    // A null pointer passes only with a zero length, which gives a value without data.
    if (!data && cbData) return ERROR_NOACCESS;
    std::u16string_view name = valueName ? valueName : u"";
    if (name.size() > kMaxValueName) return ERROR_INVALID_PARAMETER;
    std::u16string folded = FoldName(name);
    return WriteKey(key, [&](Tree &, KeyRef &ref, Key &k, bool &changed) -> LSTATUS {
      if (!(ref.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
      Value *value = k.FindValue(folded);
      // Comes after the access check, so a keep scope does not turn a denied write into success.
      // `changed` and lastWrite stay untouched.
      if (value && t_keepExisting > 0) return ERROR_SUCCESS;
      if (!value) {
        // A value keeps the spelling it was created with.
        value = &k.values.emplace_back();
        value->name = name;
        value->folded = folded;
      }
      value->type = type;
      value->data.assign(reinterpret_cast<const char *>(data), cbData);
      k.lastWrite = FileTimeNow();
      changed = true;
      return ERROR_SUCCESS;
    });
  });
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD cbData) {
  return Guarded([&]() -> LSTATUS {
    if (data && !cbData) return ERROR_INVALID_PARAMETER;
    std::u16string folded = FoldName(valueName ? valueName : u"");
    return ReadKey(key, [&](const Tree &, KeyRef &ref, Key &k) -> LSTATUS {
      if (!(ref.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
      const Value *value = k.FindValue(folded);
      if (!value) return ERROR_FILE_NOT_FOUND;
      if (type) *type = value->type;
      const DWORD size = static_cast<DWORD>(value->data.size());
      // Returned as stored: string data gets no terminator it was not given with.
      if (data && *cbData < size) {
        *cbData = size;
        // The type and the needed size are already filled in, but no data is copied: 10 stored
        // bytes and a 4-byte buffer give *cbData = 10.
        return ERROR_MORE_DATA;
      }
      if (data) std::memcpy(data, value->data.data(), size);
      if (cbData) *cbData = size;
      return ERROR_SUCCESS;
    });
  });
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName) {
  return Guarded([&]() -> LSTATUS {
    std::u16string folded = FoldName(valueName ? valueName : u"");
    return WriteKey(key, [&](Tree &, KeyRef &ref, Key &k, bool &changed) -> LSTATUS {
      if (!(ref.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
      // Returns before lastWrite is touched, so deleting an absent value leaves the key's time as
      // it was.
      if (!k.RemoveValue(folded)) return ERROR_FILE_NOT_FOUND;
      k.lastWrite = FileTimeNow();
      changed = true;
      return ERROR_SUCCESS;
    });
  });
}
