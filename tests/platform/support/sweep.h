// Fault sweeps (every allocation, write or step made to fail in turn) and stress loops, bounded in
// the test command: a sweep tries every number of a first stretch, then a stride, then every
// number of the last stretch before its end; a stress loop runs a smaller count. QV_FULL_SWEEPS=1
// in the environment makes each sweep try every number and each stress loop run its full count.
#pragma once
#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qvtest {

// True when QV_FULL_SWEEPS is set to anything but "" or "0": the full runs.
inline bool FullSweeps() {
  const char *value = std::getenv("QV_FULL_SWEEPS");
  return value && *value && std::strcmp(value, "0") != 0;
}

struct SweepBound {
  long first = 200;  // every number below this
  long stride = 23;  // then every stride-th (a prime, so that it meets every phase of a repeated pattern)
  long last = 128;   // and every number of the last ones before the end
};

// The number after n in a sweep over 0 .. end (end: the first number that no longer fails, as
// counted by a run without failures; it is always tried). With full every number is tried.
inline long NextInSweep(long n, long end, bool full, SweepBound bound = {}) {
  if (full || n + 1 < bound.first) return n + 1;
  long tail = end - bound.last;
  if (n + 1 >= tail) return n + 1;
  return std::min(n + bound.stride, tail);
}

// The count of a stress loop: bounded in the test command, full when asked for.
inline int StressCount(int bounded, int full) { return FullSweeps() ? full : bounded; }

}  // namespace qvtest
