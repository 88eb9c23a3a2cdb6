// The default progress sink and the block loop.
#include "streams/jamprogress.h"

const WCHAR *vJamProgress::EmptyText() {
  static const WCHAR empty[1] = {0};
  return empty;
}

HRESULT RunBlockLoop(vBlockMover &mover, ULONGLONG startPosition, vJamProgress *sink) {
  vJamProgress fallback;
  vJamProgress &s = sink ? *sink : fallback;
  bool failed = false, stopped = false;
  s.SetPhase(1);
  s.AddBytes(startPosition);
  for (;;) {
    // Asked again after a failed block too, so the sink can end a run of failures.
    if (!s.Continue()) {
      stopped = true;
      break;
    }
    LONGLONG moved = mover.MoveBlock();
    if (moved == 0) break;
    if (moved < 0) {
      s.SetError(1);
      failed = true;
      // The loop ends by itself only when MoveBlock returns 0, so a mover must get past a block
      // that failed.
      continue;
    }
    s.AddBytes(static_cast<ULONGLONG>(moved));
  }
  // A stopped run is not finished, so Finish is called only when the mover ran out of blocks.
  if (!stopped && !mover.Finish()) {
    s.SetError(1);
    failed = true;
  }
  s.SetPhase(2);
  // An earlier failure outranks a stop by the sink.
  if (failed) return STG_E_WRITEFAULT;
  return stopped ? E_ABORT : S_OK;
}
