// The editor's one document lock: every document and grid holds a member, all members
// share one process-wide recursive mutex.
#pragma once
#include <win32/types.h>

class CDocumentLock {
 public:
  CDocumentLock() = default;
  CDocumentLock(const CDocumentLock &) = delete;
  CDocumentLock &operator=(const CDocumentLock &) = delete;
  ~CDocumentLock() { Close(); }

  // The first open member makes the mutex, the last closed one closes it. Open and Close
  // pair per member; a second Open or Close of one member does nothing.
  void Open();
  void Close();
  // Waits without time-out. A mutex left by a thread that ended while holding it counts
  // as taken: the caller holds it now.
  void Lock();
  void Unlock();
  // Takes the lock only when no other thread holds it; true when taken.
  bool TryLock();

  // The number of open members in the process (for the tests).
  static LONG OpenCount();

 private:
  bool open = false;
};
