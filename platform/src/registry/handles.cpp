// The table of open registry keys and how a handle finds its key.
#include "registry/handles.h"

#include <win32/wstring.h>

#include "kernel/handle_table.h"

namespace qv::registry {
namespace {

kernel::HandleTable<KeyRef> &Table() {
  // Lives until exit: keys may close during static destruction.
  static auto *table = new kernel::HandleTable<KeyRef>(0x1000, 4);
  return *table;
}

// The path must already be folded, since Walk compares it with folded names. The id stays kAnyId,
// so Resolve accepts whichever key is at that path, even one deleted and created again.
std::shared_ptr<KeyRef> Predefined(Hive hive, std::vector<std::u16string> path) {
  auto ref = std::make_shared<KeyRef>();
  ref->hive = hive;
  ref->path = std::move(path);
  ref->access = KEY_ALL_ACCESS;
  return ref;
}

// HKEY_CLASSES_ROOT .. HKEY_USERS, by their low bits.
const std::shared_ptr<KeyRef> *PredefinedRefs() {
  // LookupHandle indexes this array by the distance from HKEY_CLASSES_ROOT, so the order must
  // follow the handle values: HKEY_USERS, three above it, takes entry 3.
  static auto *refs = new std::shared_ptr<KeyRef>[4]{
      Predefined(Hive::CurrentUser, {u"SOFTWARE", u"CLASSES"}),
      Predefined(Hive::CurrentUser, {}),
      Predefined(Hive::LocalMachine, {}),
      Predefined(Hive::Users, {}),
  };
  return refs;
}

// Takes the cached node while the generation matches, otherwise walks the path again from the
// root. It writes to the shared KeyRef, so it must run inside a Store::Read or Store::Write
// action.
LSTATUS Resolve(const Tree &tree, KeyRef &ref, Key *&key) {
  if (ref.node && ref.generation == tree.generation) {
    key = ref.node;
    return ERROR_SUCCESS;
  }
  Key *found = Walk(*tree.root, ref.path);
  // A path match is not enough: a handle on the key with id 7 must fail when the name now belongs
  // to a new key with id 9.
  if (!found || (ref.id != kAnyId && found->id != ref.id)) return ERROR_KEY_DELETED;
  ref.node = key = found;
  ref.generation = tree.generation;
  return ERROR_SUCCESS;
}

}  // namespace

// Generic rights are turned into registry rights before the last mask strips them; masking first
// would lose them. GENERIC_READ alone ends as KEY_READ.
REGSAM MapAccess(REGSAM sam) {
  if (sam & (static_cast<REGSAM>(GENERIC_ALL) | MAXIMUM_ALLOWED)) sam |= KEY_ALL_ACCESS;
  if (sam & static_cast<REGSAM>(GENERIC_READ)) sam |= KEY_READ;
  if (sam & GENERIC_WRITE) sam |= KEY_WRITE;
  if (sam & GENERIC_EXECUTE) sam |= KEY_EXECUTE;
  return sam & KEY_ALL_ACCESS;
}

// `Foo\Bar` gives FOO and BAR, with the names as typed in `spelled` at the same indexes. `spelled`
// is not cleared here, so it has to come in empty.
LSTATUS SplitPath(LPCWSTR subKey, std::vector<std::u16string> &folded, std::vector<std::u16string> *spelled) {
  folded.clear();
  if (!subKey || !*subKey) return ERROR_SUCCESS;
  if (*subKey == u'\\') return ERROR_BAD_PATHNAME;
  std::u16string_view rest(subKey);
  while (!rest.empty()) {
    size_t end = rest.find(u'\\');
    std::u16string_view name = rest.substr(0, end);
    if (name.empty()) return ERROR_BAD_PATHNAME;
    if (name.size() > kMaxKeyName) return ERROR_INVALID_PARAMETER;
    folded.push_back(FoldName(name));
    if (spelled) spelled->emplace_back(name);
    // After a trailing '\' the remainder is empty and the loop ends, so no empty name is seen; in
    // `a\\b` the second pass finds one and fails.
    rest = end == std::u16string_view::npos ? std::u16string_view() : rest.substr(end + 1);
  }
  return ERROR_SUCCESS;
}

Key *Walk(Key &from, const std::vector<std::u16string> &folded) {
  Key *at = &from;
  for (const auto &name : folded) {
    at = at->Child(name);
    if (!at) return nullptr;
  }
  return at;
}

// The node is left null, so the first use of the new handle goes through the walk and id check in
// Resolve.
std::shared_ptr<KeyRef> RefBelow(const KeyRef &base, const std::vector<std::u16string> &folded, const Key &key,
                                 REGSAM access) {
  auto ref = std::make_shared<KeyRef>();
  ref->hive = base.hive;
  ref->path = base.path;
  ref->path.insert(ref->path.end(), folded.begin(), folded.end());
  ref->id = key.id;
  ref->access = MapAccess(access);
  return ref;
}

bool IsPredefined(HKEY key) {
  auto value = reinterpret_cast<uintptr_t>(key);
  return value >= reinterpret_cast<uintptr_t>(HKEY_CLASSES_ROOT) && value <= reinterpret_cast<uintptr_t>(HKEY_USERS);
}

// The shared pointer keeps the KeyRef alive for a running operation even if another thread closes
// the handle meanwhile.
std::shared_ptr<KeyRef> LookupHandle(HKEY key) {
  if (IsPredefined(key)) {
    return PredefinedRefs()[reinterpret_cast<uintptr_t>(key) - reinterpret_cast<uintptr_t>(HKEY_CLASSES_ROOT)];
  }
  return Table().Find(reinterpret_cast<uintptr_t>(key));
}

HKEY InsertHandle(std::shared_ptr<KeyRef> ref) { return reinterpret_cast<HKEY>(Table().Insert(std::move(ref))); }

bool RemoveHandle(HKEY key) { return Table().Remove(reinterpret_cast<uintptr_t>(key)); }

LSTATUS ReadKey(HKEY handle, const ReadKeyAction &action) {
  auto ref = LookupHandle(handle);
  if (!ref) return ERROR_INVALID_HANDLE;
  // Resolving waits until the store is current, because a refresh may replace the tree and free
  // its nodes. The Key passed on is only good until the action returns.
  return Store::Of(ref->hive).Read([&](const Tree &tree) -> LSTATUS {
    Key *key = nullptr;
    if (LSTATUS status = Resolve(tree, *ref, key); status != ERROR_SUCCESS) return status;
    return action(tree, *ref, *key);
  });
}

LSTATUS WriteKey(HKEY handle, const WriteKeyAction &action) {
  auto ref = LookupHandle(handle);
  if (!ref) return ERROR_INVALID_HANDLE;
  // The action's `changed` alone decides whether the store writes, even when the action returns an
  // error, so it should be set only for a finished change.
  return Store::Of(ref->hive).Write([&](Tree &tree, bool &changed) -> LSTATUS {
    Key *key = nullptr;
    if (LSTATUS status = Resolve(tree, *ref, key); status != ERROR_SUCCESS) return status;
    return action(tree, *ref, *key, changed);
  });
}

}  // namespace qv::registry
