// The word processor's automation objects.
#pragma once
#include <win32/oleauto.h>

namespace qv::word {

// A new Application with one reference.
IDispatch *NewApplication();

}  // namespace qv::word
