// The in-memory tree of one registry store: keys with their values and identities.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include <win32/registry.h>

namespace qv::registry {

inline constexpr size_t kMaxKeyName = 255;     // UTF-16 units
inline constexpr size_t kMaxValueName = 16383;  // UTF-16 units
inline constexpr size_t kMaxDepth = 512;        // levels below a store's root

// Key identities: the root and the keys every current-user store has get fixed ones, so
// that processes creating them independently agree; every other key gets a fresh one.
inline constexpr uint64_t kRootId = 1;
inline constexpr uint64_t kSoftwareId = 2;
inline constexpr uint64_t kClassesId = 3;
inline constexpr uint64_t kFirstFreeId = 16;

// The comparison form of a key or value name: full Unicode simple upper case.
std::u16string FoldName(std::u16string_view name);

// Windows FILETIME ticks (100 ns since 1601) of now.
uint64_t FileTimeNow();

struct Value {
  std::u16string name;    // as first written
  std::u16string folded;  // FoldName(name)
  DWORD type = REG_NONE;
  std::string data;  // the exact bytes given
};

struct Key {
  std::u16string name;
  std::u16string folded;
  std::u16string className;
  uint64_t id = 0;
  uint64_t lastWrite = 0;
  std::vector<Value> values;                   // in the order they were created
  std::vector<std::unique_ptr<Key>> children;  // sorted by folded name: the enumeration order

  Key *Child(std::u16string_view folded) const;
  // Inserts at its place in the order; the caller made sure the name is free.
  Key &AddChild(std::unique_ptr<Key> child);
  void RemoveChild(const Key *child);
  Value *FindValue(std::u16string_view folded);
  const Value *FindValue(std::u16string_view folded) const;
  bool RemoveValue(std::u16string_view folded);
};

std::unique_ptr<Key> NewKey(std::u16string_view name, uint64_t id);

struct Tree {
  std::unique_ptr<Key> root = NewKey(u"", kRootId);
  uint64_t nextId = kFirstFreeId;
  // Changes whenever keys may have gone away (deletion, reload): handles re-find their
  // key by path and identity when it differs from the one they saw.
  uint64_t generation = 1;
};

// Adds HKCU\Software\Classes (what HKEY_CLASSES_ROOT shows) where it is missing.
void EnsureCurrentUserKeys(Tree &tree);

}  // namespace qv::registry
