// Scopes that change how registry writes are made: how a blanket registration of the
// installed modules writes (see com/installed.cpp).
#pragma once

namespace qv::registry {

// While one lives on a thread, RegSetValueExW on that thread leaves a value that already
// exists as it is and answers success; new values are written as usual. Scopes nest.
class KeepExistingValues {
 public:
  KeepExistingValues();
  ~KeepExistingValues();
  KeepExistingValues(const KeepExistingValues &) = delete;
  KeepExistingValues &operator=(const KeepExistingValues &) = delete;
};

// While one lives on a thread, that thread's changes are kept in memory and each changed
// store file is written once, when the last scope ends; such a store stays locked against
// other processes until then, so that nothing they write is lost or lost over. A change
// from another thread meanwhile is written at once (with the kept ones). For many small
// writes in a row: each write alone is a durable save of the whole file. Scopes nest; one
// thread at a time has them (another thread's scope then keeps nothing back).
class DeferredWrites {
 public:
  DeferredWrites();
  ~DeferredWrites();
  DeferredWrites(const DeferredWrites &) = delete;
  DeferredWrites &operator=(const DeferredWrites &) = delete;
};

}  // namespace qv::registry
