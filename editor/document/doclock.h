// The editor's one document lock: every document and grid holds a member, all members
// share one process-wide recursive lock.
#pragma once
#include <win32/types.h>

class CDocumentLock {
 public:
  CDocumentLock() = default;
  CDocumentLock(const CDocumentLock &) = delete;
  CDocumentLock &operator=(const CDocumentLock &) = delete;
  ~CDocumentLock() { Close(); }

  // Members count themselves open and closed (a second Open or Close of one member does
  // nothing); the lock itself lives as long as the process.
  void Open();
  void Close();
  // Waits without time-out; the holder takes it again at once and unlocks as often. A lock
  // left by a thread that ended while holding it is free again: the next caller takes it.
  void Lock();
  void Unlock();
  // Takes the lock only when no other thread holds it; true when taken.
  bool TryLock();

  // The number of open members in the process (for the tests).
  static LONG OpenCount();

 private:
  bool open = false;
};
