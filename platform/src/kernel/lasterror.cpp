// The per-thread last-error value.
#include <win32/error.h>

namespace {
// Keeps one error value per thread, starting as ERROR_SUCCESS.
thread_local DWORD t_last_error = ERROR_SUCCESS;
}

DWORD GetLastError(void) { return t_last_error; }
void SetLastError(DWORD code) { t_last_error = code; }
