// The editor lock: one process-wide recursive lock behind every document's and grid's
// member, and (debug builds) the per-thread check of the order the editor's locks are taken in.
//
// The editor's locks, outermost first:
//   1. The editor lock (CDocumentLock; the process-wide one behind `iDocument::lock`,
//      `iEditView::lock`, IEditDocument::Lock and the tests' members). It guards the
//      documents (their files' segments, the row list and filter, the hits and the
//      replacements run over them, read and written through IEditDocument) and what
//      a grid shares with its layout worker: the grid's document pointer, log, markup host,
//      text view and both segment sources with their settings. Recursive: a holder may take
//      it again (a grid holding it calls the document, which takes it too).
//   2. A grid's range lock (iEditView::LockRange/UnlockRange, an auto-reset event). It
//      guards that grid's row table, pending layout request and row generation between the
//      user-interface thread and the layout worker. Not recursive, and innermost: while it is
//      held only the row table, the pending request and the window's client rectangle are
//      read or written (no editor lock, no other grid's range lock, no document or host
//      call, no wait for the layout worker).
// The range lock may be taken with or without the editor lock; the editor lock is never
// asked for while a range lock is held. The layout worker first takes the editor lock only by
// TryLock between looks at its stop event (iEditView::LockUnlessStopped; inside it takes it
// again per row, recursively) and holds no range lock while it measures, so the
// user-interface thread may hold the editor lock while it stops the worker (never a range
// lock: the worker waits for that one without a time-out).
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

#ifndef NDEBUG
// Debug builds: each thread records the range locks it holds, and every take of an editor
// lock (and every wait for a layout worker) is checked against the order above before it
// can block. A breach goes to the handler; the default one names it on standard error and
// aborts, since the same order on a second thread deadlocks.
namespace editorlockorder {
enum class Breach {
  kEditorInsideRange,  // the editor lock asked for while this thread holds a range lock
  kRangeInsideRange,   // a range lock asked for while this thread holds one
  kWaitInsideRange,    // a layout worker waited for while this thread holds a range lock
};
using Handler = void (*)(Breach breach, const void *held);
// Installs a handler (null: the default); the previous one. For the tests.
Handler SetBreachHandler(Handler handler);
// A grid's range lock (owner: the grid) about to be taken, and given back.
void RangeTaking(const void *owner);
void RangeReleased(const void *owner);
// A layout worker about to be waited for.
void WorkerWaiting();
// The range locks this thread holds.
int RangesHeld();
}  // namespace editorlockorder
#endif
