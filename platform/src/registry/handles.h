// Registry key handles: what an HKEY names, the table of open ones, and the frame in
// which every registry function reaches its key.
#pragma once
#include <functional>
#include <memory>
#include <new>
#include <vector>
#include <win32/error.h>
#include "registry/store.h"

namespace qv::registry {

// A predefined key is whatever key is at its path; an opened one is that very key,
// so a key deleted and created again under the same name is not it.
inline constexpr uint64_t kAnyId = 0;

struct KeyRef {
  Hive hive = Hive::CurrentUser;
  std::vector<std::u16string> path;  // folded names below the hive's root
  uint64_t id = kAnyId;
  REGSAM access = 0;
  // The key as last found; valid while `generation` equals the tree's. Guarded by the store.
  Key *node = nullptr;
  uint64_t generation = 0;
};

// The rights a requested access mask grants (generic rights mapped, other flags dropped).
REGSAM MapAccess(REGSAM sam);

// Names of a sub-key path: null and "" give none, one trailing '\' is allowed. A leading
// '\' or an empty name inside is ERROR_BAD_PATHNAME, a name over 255 units
// ERROR_INVALID_PARAMETER. The names come back folded.
LSTATUS SplitPath(LPCWSTR subKey, std::vector<std::u16string> &folded, std::vector<std::u16string> *spelled = nullptr);

// The key `folded` names below `from`, or null.
Key *Walk(Key &from, const std::vector<std::u16string> &folded);

// A reference to a key below `base` (reached by `folded` from it) with the given rights.
std::shared_ptr<KeyRef> RefBelow(const KeyRef &base, const std::vector<std::u16string> &folded, const Key &key,
                                 REGSAM access);

bool IsPredefined(HKEY key);
std::shared_ptr<KeyRef> LookupHandle(HKEY key);
HKEY InsertHandle(std::shared_ptr<KeyRef> ref);
bool RemoveHandle(HKEY key);

// Runs `action` on the key a handle names, in a tree current with its store; an invalid
// handle or a deleted key fails first.
using ReadKeyAction = std::function<LSTATUS(const Tree &, KeyRef &, Key &)>;
using WriteKeyAction = std::function<LSTATUS(Tree &, KeyRef &, Key &, bool &changed)>;
LSTATUS ReadKey(HKEY key, const ReadKeyAction &action);
LSTATUS WriteKey(HKEY key, const WriteKeyAction &action);

// Runs a look-up of `path` below `key`; under HKEY_CLASSES_ROOT the keys of the platform's
// built-in classes are registered when the look-up misses them, and hidden while the office
// switch turns their program off (classes.cpp).
LSTATUS ClassesLookup(HKEY key, const std::vector<std::u16string> &path, const std::function<LSTATUS()> &lookup);

// The edge of every exported function: nothing thrown gets out.
template <class F>
LSTATUS Guarded(F &&body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc &) {
    return ERROR_NOT_ENOUGH_MEMORY;
  } catch (...) {
    return ERROR_GEN_FAILURE;
  }
}

}  // namespace qv::registry
