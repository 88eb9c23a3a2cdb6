// The module-wide mutex that serialises every write of this module to a log sink. The module's
// class factory makes it when the module starts and closes it when it goes; null before and
// after (a writer then writes without it).
#pragma once
#include <win32/types.h>

namespace lookup {

// Makes the mutex (unnamed, inheritable handle) once; true when it exists afterwards.
bool OpenLogMutex();
void CloseLogMutex();
HANDLE LogMutex();

// Holds the log mutex for a scope (nothing when there is none).
class CLogLock {
 public:
  CLogLock();
  ~CLogLock();
  CLogLock(const CLogLock &) = delete;
  CLogLock &operator=(const CLogLock &) = delete;

 private:
  HANDLE held_;
};

}  // namespace lookup
