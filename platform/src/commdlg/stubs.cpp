// Entry points of the common dialogs that are not built yet: they fail with CDERR_DIALOGFAILURE.
#include "commdlg/error.h"

#include <win32/commdlg.h>

BOOL GetOpenFileNameW(LPOPENFILENAMEW) {
  qv::commdlg::SetError(CDERR_DIALOGFAILURE);
  return FALSE;
}

BOOL GetSaveFileNameW(LPOPENFILENAMEW) {
  qv::commdlg::SetError(CDERR_DIALOGFAILURE);
  return FALSE;
}

BOOL ChooseFontW(LPCHOOSEFONTW) {
  qv::commdlg::SetError(CDERR_DIALOGFAILURE);
  return FALSE;
}

BOOL ChooseColorW(LPCHOOSECOLORW) {
  qv::commdlg::SetError(CDERR_DIALOGFAILURE);
  return FALSE;
}

short GetFileTitleW(LPCWSTR, LPWSTR, WORD) { return -1; }
