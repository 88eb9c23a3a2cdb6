/*
 * Maps an ODBC type code to ADO's data type number through one stateless switch, so callers may
 * use it at any time and in any order. The older and newer codes for date, time and timestamp lead
 * to the same number.
 */
#include "ado/types.h"

#include <sql.h>
#include <sqlext.h>

namespace qv::ado {

int32_t AdoTypeOf(int16_t sqlType) {
  switch (sqlType) {
    case SQL_CHAR: return adChar;
    case SQL_VARCHAR: return adVarChar;
    case SQL_LONGVARCHAR: return adLongVarChar;
    case SQL_WCHAR: return adWChar;
    case SQL_WVARCHAR: return adVarWChar;
    case SQL_WLONGVARCHAR: return adLongVarWChar;
    case SQL_NUMERIC: return adNumeric;
    case SQL_DECIMAL: return adDecimal;
    case SQL_SMALLINT: return adSmallInt;
    case SQL_INTEGER: return adInteger;
    case SQL_TINYINT: return adTinyInt;
    case SQL_BIGINT: return adBigInt;
    case SQL_REAL: return adSingle;
    // ODBC's FLOAT is double precision, so just SQL_REAL becomes adSingle.
    case SQL_FLOAT:
    case SQL_DOUBLE: return adDouble;
    case SQL_BIT: return adBoolean;
    case SQL_TYPE_DATE:
    case SQL_DATE: return adDBDate;
    case SQL_TYPE_TIME:
    case SQL_TIME: return adDBTime;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: return adDBTimeStamp;
    case SQL_BINARY: return adBinary;
    case SQL_VARBINARY: return adVarBinary;
    case SQL_LONGVARBINARY: return adLongVarBinary;
    case SQL_GUID: return adGUID;
    // An unlisted code is reported as variable-length wide text, not as an error.
    default: return adVarWChar;
  }
}

}  // namespace qv::ado
