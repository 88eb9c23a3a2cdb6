// The calling thread's last common-dialog error (what CommDlgExtendedError answers).
#pragma once
#include <win32/types.h>

namespace qv::commdlg {

void SetError(DWORD code);
DWORD GetError();

}  // namespace qv::commdlg
