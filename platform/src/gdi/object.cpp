// The GDI handle table.
#include "gdi/object.h"

#include <mutex>
#include <unordered_map>

namespace qv::gdi {
namespace {

// Each entry owns a reference to its object, and the mutex guards both the map and the counter.
struct Table {
  std::mutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<GdiObject>> objects;
  uintptr_t next = 0x40000000;
};

Table &TheTable() {
  static Table *table = new Table;  // outlives every static destructor that might free objects
  return *table;
}

}  // namespace

// Hands out 0x40000000, 0x40000004 and so on. The counter only moves forward, so a removed
// handle's value isn't given to the next object.
HANDLE Insert(std::shared_ptr<GdiObject> object) {
  if (!object) return nullptr;
  Table &t = TheTable();
  std::lock_guard<std::mutex> hold(t.lock);
  uintptr_t value = t.next;
  t.next += 4;
  object->handle = reinterpret_cast<HANDLE>(value);
  t.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

// The returned reference keeps the object alive even if another thread removes its handle
// meanwhile.
std::shared_ptr<GdiObject> Lookup(HANDLE handle) {
  Table &t = TheTable();
  std::lock_guard<std::mutex> hold(t.lock);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  return it == t.objects.end() ? nullptr : it->second;
}

bool Remove(HANDLE handle) {
  // Must be declared before the lock guard: locals are destroyed in reverse order, so the mutex is
  // released first.
  std::shared_ptr<GdiObject> doomed;  // released outside the lock: destructors may look up others
  Table &t = TheTable();
  std::lock_guard<std::mutex> hold(t.lock);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  if (it == t.objects.end()) return false;
  doomed = std::move(it->second);
  t.objects.erase(it);
  return true;
}

}  // namespace qv::gdi
