// Starting automation servers and the small helpers around late-bound calls.
#include "automation/automate.h"

#include <win32/com.h>
#include "automation/dispcall.h"

// Turns late-bound results and program identifiers into counted IDispatch pointers, and balances
// one owner's COM initialisations. A cell lookup runs a property get and sends its VARIANT result
// through the same conversion as any other value. The functions that hand out an object null the
// out pointer before doing other work.
HRESULT VariantGetDispatch(const VARIANT *value, IDispatch **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!value) return E_FAIL;
  VARIANT copy;
  VariantInit(&copy);
  if (FAILED(VariantChangeType(&copy, value, 0, VT_DISPATCH)) || copy.vt != VT_DISPATCH || !copy.pdispVal) {
    VariantClear(&copy);
    return E_FAIL;
  }
  *out = copy.pdispVal;  // the copy's reference goes to the caller
  return S_OK;
}

HRESULT StartAutomationServer(const WCHAR *progId, IDispatch **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CLSID clsid{};
  HRESULT hr = CLSIDFromProgID(progId, &clsid);
  if (FAILED(hr)) return hr;
  IUnknown *unknown = nullptr;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void **>(&unknown));
  if (FAILED(hr)) return hr;
  if (!unknown) return E_FAIL;
  // The new object is put into its running state before it is asked for IDispatch.
  hr = OleRun(unknown);
  if (SUCCEEDED(hr)) hr = unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(out));
  // The IDispatch carries its own reference, so this one is dropped on success and failure alike.
  unknown->Release();
  if (FAILED(hr)) *out = nullptr;
  else if (!*out) hr = E_NOINTERFACE;
  return hr;
}

HRESULT GetSheetCells(IDispatch *sheet, INT row, INT column, IDispatch **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!sheet) return E_FAIL;
  CDispCall cells(sheet, u"Cells");
  cells.AddInt(row).AddInt(column);
  HRESULT hr = cells.CallGet();
  if (FAILED(hr)) return hr;
  return VariantGetDispatch(&cells.Result(), out);
}

HRESULT CComInitCount::Initialize(DWORD flags) {
  HRESULT hr = CoInitializeEx(nullptr, flags);
  if (hr == S_OK) ++count;
  return hr;
}

void CComInitCount::UndoAll() {
  for (; count > 0; --count) CoUninitialize();
}
