// Opening, creating, closing and deleting registry keys.
#include <win32/registry.h>
#include <win32/wstring.h>
#include "registry/handles.h"

using namespace qv::registry;

namespace {

// Creates what is missing of `spelled` below `base`; the key reached ends in `at`.
LSTATUS CreatePath(Tree &tree, const KeyRef &ref, Key &base, const std::vector<std::u16string> &folded,
                   const std::vector<std::u16string> &spelled, LPCWSTR className, Key *&at, bool &created) {
  // Goes down as far as keys exist. For `A\B\C` with only A present, `i` stops at 1 and the second
  // loop creates B and C.
  at = &base;
  size_t i = 0;
  for (; i < folded.size(); ++i) {
    Key *next = at->Child(folded[i]);
    if (!next) break;
    at = next;
  }
  created = i < folded.size();
  if (!created) return ERROR_SUCCESS;
  // The right is needed only when something is missing, so opening an existing key works without
  // it. This check and the depth check come before the first AddChild, so a refusal leaves the
  // tree untouched.
  if (!(ref.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
  // Depth counts from the hive's root, not from the handle's key: a handle 3 levels down and a
  // path of 2 names make 5.
  if (ref.path.size() + folded.size() > kMaxDepth) return ERROR_INVALID_PARAMETER;
  for (; i < folded.size(); ++i) {
    at->lastWrite = FileTimeNow();
    // The id comes from the tree's counter, which is saved with the store, so a key created again
    // under an old name gets a different id and old handles do not match it. The generation need
    // not change: children are held by pointer, so cached nodes stay valid when one is inserted.
    at = &at->AddChild(NewKey(spelled[i], tree.nextId++));
  }
  // Only the last key created gets the class; keys made on the way have none, and an existing key
  // keeps its own.
  if (className) at->className = className;
  return ERROR_SUCCESS;
}

// The parent of the key a handle names, for deleting it; null for the roots.
Key *ParentOf(const Tree &tree, const KeyRef &ref) {
  // The id test also stops HKEY_CLASSES_ROOT, whose path is not empty. The path test catches a
  // root opened through an ordinary handle, which has a real id.
  if (ref.id == kAnyId || ref.path.empty()) return nullptr;
  std::vector<std::u16string> up(ref.path.begin(), ref.path.end() - 1);
  return Walk(*tree.root, up);
}

// Destroys the key with everything below it, so `key` must not be used after the call.
void RemoveKey(Tree &tree, Key &parent, const Key &key) {
  parent.RemoveChild(&key);
  parent.lastWrite = FileTimeNow();
  ++tree.generation;  // handles on the removed keys notice at their next use
}

}  // namespace

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR className, DWORD, REGSAM sam,
                        const SECURITY_ATTRIBUTES *, PHKEY result, LPDWORD disposition) {
  return Guarded([&]() -> LSTATUS {
    if (!result) return ERROR_INVALID_PARAMETER;
    std::vector<std::u16string> folded, spelled;
    if (LSTATUS status = SplitPath(subKey, folded, &spelled); status != ERROR_SUCCESS) return status;
    std::shared_ptr<KeyRef> opened;
    bool created = false;
    LSTATUS status = WriteKey(key, [&](Tree &tree, KeyRef &ref, Key &base, bool &changed) -> LSTATUS {
      Key *at = nullptr;
      LSTATUS s = CreatePath(tree, ref, base, folded, spelled, className, at, created);
      if (s != ERROR_SUCCESS) return s;
      // Opening a key that already exists leaves the file unwritten.
      changed = created;
      opened = RefBelow(ref, folded, *at, sam);
      return ERROR_SUCCESS;
    });
    // `opened` may be set although writing the store failed afterwards, so the handle is made only
    // once WriteKey has succeeded.
    if (status != ERROR_SUCCESS) return status;
    *result = InsertHandle(std::move(opened));
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
  });
}

LSTATUS RegCreateKeyW(HKEY key, LPCWSTR subKey, PHKEY result) {
  // As on Windows, no sub-key gives back the handle passed in.
  if (result && (!subKey || !*subKey)) {
    // The result is the same handle, not a second one: closing it closes the caller's key too. A
    // null `result` skips this branch and is refused by RegCreateKeyExW.
    if (!LookupHandle(key)) return ERROR_INVALID_HANDLE;
    *result = key;
    return ERROR_SUCCESS;
  }
  return RegCreateKeyExW(key, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, MAXIMUM_ALLOWED, nullptr, result, nullptr);
}

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM sam, PHKEY result) {
  return Guarded([&]() -> LSTATUS {
    if (!result) return ERROR_INVALID_PARAMETER;
    std::vector<std::u16string> folded;
    if (LSTATUS status = SplitPath(subKey, folded); status != ERROR_SUCCESS) return status;
    std::shared_ptr<KeyRef> opened;
    // The look-up goes through ClassesLookup so that a built-in class not yet registered can still
    // be found under HKEY_CLASSES_ROOT.
    LSTATUS status = ClassesLookup(key, folded, [&] {
      return ReadKey(key, [&](const Tree &, KeyRef &ref, Key &base) -> LSTATUS {
        Key *at = Walk(base, folded);
        if (!at) return ERROR_FILE_NOT_FOUND;
        // With no sub-key this makes a separate handle on the same key, with its own rights and
        // its own close.
        opened = RefBelow(ref, folded, *at, sam);
        return ERROR_SUCCESS;
      });
    });
    if (status != ERROR_SUCCESS) return status;
    *result = InsertHandle(std::move(opened));
    return ERROR_SUCCESS;
  });
}

LSTATUS RegOpenKeyW(HKEY key, LPCWSTR subKey, PHKEY result) {
  if (result && (!subKey || !*subKey)) {
    if (!LookupHandle(key)) return ERROR_INVALID_HANDLE;
    *result = key;
    return ERROR_SUCCESS;
  }
  return RegOpenKeyExW(key, subKey, 0, MAXIMUM_ALLOWED, result);
}

LSTATUS RegCloseKey(HKEY key) {
  // Predefined handles are not in the table, so closing one succeeds and leaves it usable.
  if (IsPredefined(key)) return ERROR_SUCCESS;
  return RemoveHandle(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM, DWORD) {
  return Guarded([&]() -> LSTATUS {
    // Null is refused, but "" is accepted and deletes the key the handle itself names.
    if (!subKey) return ERROR_INVALID_PARAMETER;
    std::vector<std::u16string> folded;
    if (LSTATUS status = SplitPath(subKey, folded); status != ERROR_SUCCESS) return status;
    return WriteKey(key, [&](Tree &tree, KeyRef &ref, Key &base, bool &changed) -> LSTATUS {
      Key *target = Walk(base, folded);
      if (!target) return ERROR_FILE_NOT_FOUND;
      // With no names the parent lies above `base` and must be found from the hive's root. With
      // one name the shortened path is empty and Walk returns `base`.
      Key *parent = folded.empty() ? ParentOf(tree, ref) : Walk(base, {folded.begin(), folded.end() - 1});
      // Only a key without sub-keys can go; its values go with it.
      if (!parent || !target->children.empty()) return ERROR_ACCESS_DENIED;
      RemoveKey(tree, *parent, *target);
      changed = true;
      return ERROR_SUCCESS;
    });
  });
}

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey) { return RegDeleteKeyExW(key, subKey, 0, 0); }

// Unlike RegDeleteKeyExW, this takes null as well as "", and both empty the handle's own key
// instead of removing it.
LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey) {
  return Guarded([&]() -> LSTATUS {
    std::vector<std::u16string> folded;
    if (LSTATUS status = SplitPath(subKey, folded); status != ERROR_SUCCESS) return status;
    return WriteKey(key, [&](Tree &tree, KeyRef &ref, Key &base, bool &changed) -> LSTATUS {
      Key *target = Walk(base, folded);
      if (!target) return ERROR_FILE_NOT_FOUND;
      if (!folded.empty()) {
        // The parent cannot be null here, since the walk to `target` has just passed through it.
        RemoveKey(tree, *Walk(base, {folded.begin(), folded.end() - 1}), *target);
        changed = true;
        return ERROR_SUCCESS;
      }
      // The key itself stays: only what is in it goes, which its handle must allow.
      const REGSAM needed = DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE;
      if ((ref.access & needed) != needed) return ERROR_ACCESS_DENIED;
      // Nothing to remove means no new write time and no file write.
      if (target->children.empty() && target->values.empty()) return ERROR_SUCCESS;
      target->children.clear();
      target->values.clear();
      target->lastWrite = FileTimeNow();
      // Handles on the removed sub-keys may cache freed nodes; the new generation makes them walk
      // again and fail. The emptied key keeps its id, so its own handles still resolve.
      ++tree.generation;
      changed = true;
      return ERROR_SUCCESS;
    });
  });
}

// The empty action is there for the checks in ReadKey: a bad handle or a deleted key still gives
// an error.
LSTATUS RegFlushKey(HKEY key) {
  // Every change is on disk before the function that made it returns.
  return Guarded([&]() -> LSTATUS { return ReadKey(key, [](const Tree &, KeyRef &, Key &) -> LSTATUS { return ERROR_SUCCESS; }); });
}
