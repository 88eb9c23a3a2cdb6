// The core's common report settings page.
#include <win32/com.h>

// The page comes with the common report settings; until then the tree has no built-in node.
HRESULT CreateCommonReportPage(REFIID, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return E_NOTIMPL;
}
