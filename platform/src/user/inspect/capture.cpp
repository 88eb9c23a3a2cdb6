// Window capture for tests: needs GDI's window surfaces; until then it reports that it cannot.
#include <win32/error.h>
#include <win32/qvtest.h>

namespace qvtest::ui {

BOOL CaptureWindow(HWND, const std::string &) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

}  // namespace qvtest::ui
