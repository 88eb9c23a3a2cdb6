// Thread-local storage by index: TlsAlloc and friends.
#include <mutex>
#include <vector>
#include <win32/error.h>
#include <win32/sync.h>

namespace {

// Enough for the modules (Windows guarantees 64 and offers 1088).
constexpr DWORD kSlots = 1088;

// A slot's generation grows when it is freed, so values stored under an older
// generation read as NULL everywhere without visiting every thread.
struct Slots {
  std::mutex lock;
  bool used[kSlots] = {};
  uint64_t generation[kSlots] = {};
};
Slots &Table() {
  static auto *slots = new Slots;
  return *slots;
}

struct Value {
  uint64_t generation = 0;
  void *value = nullptr;
};
thread_local std::vector<Value> tValues;

bool Current(DWORD index, uint64_t *generation) {
  if (index >= kSlots) return false;
  auto &t = Table();
  std::lock_guard guard(t.lock);
  *generation = t.generation[index];
  return t.used[index];
}

}  // namespace

DWORD TlsAlloc(void) {
  auto &t = Table();
  std::lock_guard guard(t.lock);
  for (DWORD i = 0; i < kSlots; ++i) {
    if (!t.used[i]) {
      t.used[i] = true;
      return i;
    }
  }
  SetLastError(ERROR_NO_MORE_ITEMS);
  return TLS_OUT_OF_INDEXES;
}

BOOL TlsFree(DWORD index) {
  auto &t = Table();
  std::lock_guard guard(t.lock);
  if (index >= kSlots || !t.used[index]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  t.used[index] = false;
  ++t.generation[index];
  return TRUE;
}

LPVOID TlsGetValue(DWORD index) {
  uint64_t generation;
  if (!Current(index, &generation)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  if (index >= tValues.size() || tValues[index].generation != generation) return nullptr;
  return tValues[index].value;
}

BOOL TlsSetValue(DWORD index, LPVOID value) {
  uint64_t generation;
  if (!Current(index, &generation)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  try {
    if (index >= tValues.size()) tValues.resize(index + 1);
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  tValues[index] = {generation, value};
  return TRUE;
}
