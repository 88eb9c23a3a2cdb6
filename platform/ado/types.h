// ADO's data type numbers (what Field.Type answers) for the ODBC column types. Kept apart
// from the automation objects: the driver manager's headers declare Windows-like types of
// their own.
#pragma once
#include <cstdint>

namespace qv::ado {

enum : int32_t {
  adEmpty = 0, adSmallInt = 2, adInteger = 3, adSingle = 4, adDouble = 5, adDate = 7, adBSTR = 8, adBoolean = 11,
  adDecimal = 14, adTinyInt = 16, adBigInt = 20, adGUID = 72, adBinary = 128, adChar = 129, adWChar = 130,
  adNumeric = 131, adDBDate = 133, adDBTime = 134, adDBTimeStamp = 135, adVarChar = 200, adLongVarChar = 201,
  adVarWChar = 202, adLongVarWChar = 203, adVarBinary = 204, adLongVarBinary = 205,
};

int32_t AdoTypeOf(int16_t sqlType);

}  // namespace qv::ado
