// FindPageByClassId: where a page of a settings dialog's page list stands, by its class.
#pragma once
#include <win32/com.h>

// The index of the first page whose IPersist class identifier is the wanted one; count when
// none is (a page that is null, has no IPersist or cannot tell its class is passed over).
UINT FindPageByClassId(IUnknown *const *pages, UINT count, REFCLSID classId);
