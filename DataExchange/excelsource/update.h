// IRecordSetQVUpdate: what the Excel source offers besides its record sets.
#pragma once
#include <win32/com.h>

// The source's update interface: the record count, columns of a new workbook, the save.
QV_DEFINE_GUID(IID_IRecordSetQVUpdate, 0x0F8E22D0, 0xE6A8, 0x4277, 0x8C, 0x02, 0x02, 0x66, 0x90, 0x1D, 0x9D, 0xC4);
struct IRecordSetQVUpdate : IUnknown {
  virtual HRESULT Reserved1() = 0;  // S_OK, nothing
  virtual HRESULT Reserved2() = 0;  // S_OK, nothing
  // Writes the changed rows into the workbook of the loaded connection.
  virtual HRESULT Save() = 0;
  virtual HRESULT Reserved4() = 0;  // S_OK, nothing
  // A column by name (new workbooks only); its index, -1 with E_FAIL.
  virtual HRESULT AddColumn(const WCHAR *name, LONG *index) = 0;
  // The records of the table ("sr" rows precede them).
  virtual HRESULT SetRecordCount(ULONG n) = 0;
};
