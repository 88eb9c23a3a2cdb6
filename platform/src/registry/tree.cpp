// Keys and values of the in-memory registry tree.
#include "registry/tree.h"

#include <algorithm>
#include <ctime>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

namespace qv::registry {

// Upper-cases one code point at a time, so a surrogate pair is mapped as a whole and an unpaired
// surrogate passes through unchanged. `Software` becomes `SOFTWARE`.
std::u16string FoldName(std::u16string_view name) {
  std::u16string out;
  out.reserve(name.size());
  const int32_t length = static_cast<int32_t>(name.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U16_NEXT(name.data(), i, length, c);
    c = u_toupper(c);
    if (U_IS_BMP(c)) {
      out += static_cast<char16_t>(c);
    } else {
      out += static_cast<char16_t>(U16_LEAD(c));
      out += static_cast<char16_t>(U16_TRAIL(c));
    }
  }
  return out;
}

uint64_t FileTimeNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  constexpr uint64_t kEpochDelta = 116444736000000000ull;  // 1601-01-01 to 1970-01-01
  // Ticks are 100 ns: one second after the 1970 epoch gives 116444736010000000.
  return kEpochDelta + static_cast<uint64_t>(now.tv_sec) * 10000000ull + static_cast<uint64_t>(now.tv_nsec) / 100;
}

namespace {
bool Before(const std::unique_ptr<Key> &key, std::u16string_view folded) { return key->folded < folded; }
}  // namespace

// The binary search relies on children being sorted by folded name, and `name` must be folded
// already: `Software` would miss the key that `SOFTWARE` finds.
Key *Key::Child(std::u16string_view name) const {
  auto it = std::lower_bound(children.begin(), children.end(), name, Before);
  return it != children.end() && (*it)->folded == name ? it->get() : nullptr;
}

// Inserts at the sorted position Child depends on. Duplicates are not checked, so callers look the
// name up first.
Key &Key::AddChild(std::unique_ptr<Key> child) {
  auto it = std::lower_bound(children.begin(), children.end(), child->folded, Before);
  return **children.insert(it, std::move(child));
}

// Matches by address and destroys the child with its whole subtree; a key that is not a direct
// child is ignored.
void Key::RemoveChild(const Key *child) {
  auto it = std::find_if(children.begin(), children.end(), [&](const auto &k) { return k.get() == child; });
  if (it != children.end()) children.erase(it);
}

Value *Key::FindValue(std::u16string_view name) {
  auto it = std::find_if(values.begin(), values.end(), [&](const Value &v) { return v.folded == name; });
  return it == values.end() ? nullptr : &*it;
}

// The cast is sound because the other overload only searches, and the result is const again.
const Value *Key::FindValue(std::u16string_view name) const { return const_cast<Key *>(this)->FindValue(name); }

bool Key::RemoveValue(std::u16string_view name) {
  auto it = std::find_if(values.begin(), values.end(), [&](const Value &v) { return v.folded == name; });
  if (it == values.end()) return false;
  values.erase(it);
  return true;
}

std::unique_ptr<Key> NewKey(std::u16string_view name, uint64_t id) {
  auto key = std::make_unique<Key>();
  key->name = name;
  key->folded = FoldName(name);
  key->id = id;
  key->lastWrite = FileTimeNow();
  return key;
}

// Runs on each tree loaded and before each commit, so the path behind HKEY_CLASSES_ROOT exists.
// The fixed ids let handles opened on these two keys still match when the keys have to be made
// anew.
void EnsureCurrentUserKeys(Tree &tree) {
  Key *software = tree.root->Child(u"SOFTWARE");
  if (!software) software = &tree.root->AddChild(NewKey(u"Software", kSoftwareId));
  if (!software->Child(u"CLASSES")) software->AddChild(NewKey(u"Classes", kClassesId));
}

}  // namespace qv::registry
