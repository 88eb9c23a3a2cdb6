// The spreadsheet application's automation objects.
#pragma once
#include <win32/oleauto.h>

namespace qv::excel {

// A new Application with one reference.
IDispatch *NewApplication();

}  // namespace qv::excel
