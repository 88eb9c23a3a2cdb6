// Small pieces for driving an automation server: starting it by program identifier, objects
// out of VARIANTs, a sheet's cell, a count of the thread's COM initialisations
// (a held mutex is released by UnlockMutex of trace/logwrite.h).
#pragma once
#include <win32/oleauto.h>

// The object in a VARIANT (converted to VT_DISPATCH), handed out with a reference;
// E_POINTER for a null out, E_FAIL when the value gives no object.
HRESULT VariantGetDispatch(const VARIANT *value, IDispatch **out);

// Starts the server of a program identifier: CLSIDFromProgID, CoCreateInstance for any
// context (CLSCTX_ALL) asking for IUnknown, OleRun, then its IDispatch (the IUnknown is
// released). A failing step leaves no object and answers that step's result.
HRESULT StartAutomationServer(const WCHAR *progId, IDispatch **out);

// The "Cells"(row, column) range of a sheet (1-based), with a reference; E_POINTER,
// E_FAIL when the sheet gives no object, else the call's failure.
HRESULT GetSheetCells(IDispatch *sheet, INT row, INT column, IDispatch **out);

// How often its owner initialised COM on the calling thread itself; UndoAll calls
// CoUninitialize as often and counts down to 0.
class CComInitCount {
 public:
  CComInitCount() = default;
  CComInitCount(const CComInitCount &) = delete;
  CComInitCount &operator=(const CComInitCount &) = delete;
  ~CComInitCount() { UndoAll(); }

  // CoInitializeEx (no reserved pointer) with the flags; counted when it answers S_OK.
  HRESULT Initialize(DWORD flags);
  void UndoAll();
  UINT Count() const { return count; }

 private:
  UINT count = 0;
};
