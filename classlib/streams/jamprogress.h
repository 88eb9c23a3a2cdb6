// The progress sink of the block-copying loops (vJamProgress), its default that shows
// nothing and never stops, and the loop that drives a sink.
#pragma once
#include <win32/types.h>

class vJamProgress {
 public:
  virtual ~vJamProgress() = default;
  virtual void Reserved0() {}
  // The start position of the receiving store, then the bytes of each moved block.
  virtual void AddBytes(ULONGLONG bytes) { (void)bytes; }
  virtual void Reserved2() {}
  // Asked before each block: 0 stops the loop.
  virtual int Continue() { return 1; }
  virtual void Reserved4() {}
  // 1 before the first block, 2 when the loop has ended.
  virtual void SetPhase(int phase) { (void)phase; }
  // Called with 1 for a block that could not be moved.
  virtual void SetError(int flag) { (void)flag; }
  virtual const WCHAR *Text7() { return EmptyText(); }
  virtual const WCHAR *Text8() { return EmptyText(); }

 protected:
  static const WCHAR *EmptyText();
};

// What the loop moves: one block per call.
class vBlockMover {
 public:
  // The bytes of the block moved (> 0), 0 when there are no more, -1 when the block
  // could not be moved.
  virtual LONGLONG MoveBlock() = 0;
  // Called once after the last block: false when the moving cannot be finished.
  virtual bool Finish() { return true; }

 protected:
  ~vBlockMover() = default;
};

// Runs the blocks of the mover with the sink (a default sink when null) in the order
// the sink expects. A failed block does not end the loop but is reported: the answer
// is STG_E_WRITEFAULT when any block (or the finish) failed, E_ABORT when the sink
// stopped the loop, S_OK otherwise.
HRESULT RunBlockLoop(vBlockMover &mover, ULONGLONG startPosition, vJamProgress *sink);
