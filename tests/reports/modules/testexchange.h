// QVTestExchange: a data-exchange module for the export tests. Its plug-in object answers
// IExchangeData and IExchangeDataCommand; its table-save object (object 17) reads a whole
// table as an exchange module's writer does and records what it read.
#pragma once
#include <win32/com.h>

QV_DEFINE_GUID(CLSID_QVTestExchange, 0x6E1D1A52, 0x3B7C, 0x4F0E, 0x9A, 0x11, 0x2C, 0x5D, 0x7E, 0x90, 0x41, 0x3A);

// GetValue numbers of the table-save object beside the ordinary ones: the record of the
// last save, "title<TAB>title\n" then one line per row with the cells separated by tabs;
// and the number of saves. SetValue numbers: the answer of the next saves (an HRESULT, 4
// bytes; a failing save reads nothing), and whether the module offers a table-save object
// at all (4 bytes, 0 or 1).
enum : DWORD {
  TESTEXCHANGE_RECORD = 100,
  TESTEXCHANGE_SAVES = 101,
  TESTEXCHANGE_SAVERESULT = 102,
  TESTEXCHANGE_OFFERSAVE = 103
};
