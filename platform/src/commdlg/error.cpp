// CommDlgExtendedError and the per-thread error it reports.
#include "commdlg/error.h"

#include <win32/commdlg.h>

namespace qv::commdlg {

namespace {
thread_local DWORD lastError = 0;
}

void SetError(DWORD code) { lastError = code; }
DWORD GetError() { return lastError; }

}  // namespace qv::commdlg

DWORD CommDlgExtendedError() { return qv::commdlg::GetError(); }
