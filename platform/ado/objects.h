// The ADO stand-in's automation objects: Connection, Recordset and Command with their Fields,
// Parameters and Errors collections, late-bound by member name over the ODBC layer.
#pragma once
#include <win32/oleauto.h>

namespace qv::ado {

// New objects with one reference, or null when memory runs out.
IDispatch *NewConnection();
IDispatch *NewRecordset();
IDispatch *NewCommand();

}  // namespace qv::ado
