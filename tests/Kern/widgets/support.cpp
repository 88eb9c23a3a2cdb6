// What the widgets tests share.
#include "support.h"

#include <win32/message.h>
#include <win32/user.h>

namespace widgetstest {

// Looks the name up first and returns that error without invoking if it is unknown. Otherwise the
// arguments are packed for Invoke and freed afterwards, whether or not the call succeeded.
HRESULT Call(IDispatch *object, const char16_t *member, std::vector<Arg> args, VARIANT *result, bool put) {
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR name = const_cast<LPOLESTR>(member);
  HRESULT hr = object->GetIDsOfNames(IID_NULL, &name, 1, 0, &id);
  if (FAILED(hr)) return hr;
  std::vector<VARIANT> slots;
  // IDispatch takes arguments last first, so each one goes in at the front: {2, 0} is passed as 0,
  // 2. The slots are plain copies sharing the strings and objects in args, so only args may be
  // cleared.
  for (Arg &a : args) slots.insert(slots.begin(), a.v);
  DISPID putId = DISPID_PROPERTYPUT;
  // A property put must name its value with DISPID_PROPERTYPUT. Named arguments come first in the
  // array, so the last argument given by the caller becomes the new value.
  DISPPARAMS params{slots.empty() ? nullptr : slots.data(), put ? &putId : nullptr, UINT(slots.size()),
                    put ? 1u : 0u};
  if (result) VariantInit(result);
  // Method and property-get are offered together, so a caller need not know which kind the member
  // is.
  hr = object->Invoke(id, IID_NULL, 0, put ? DISPATCH_PROPERTYPUT : DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params,
                      result, nullptr, nullptr);
  // Arg has no destructor; its string or object reference is given back here, once Invoke is done
  // with it.
  for (Arg &a : args) VariantClear(&a.v);
  return hr;
}

// A failed call and a result that is not a string both give "<failed>", which keeps them apart
// from a genuine empty string. A null BSTR counts as empty.
std::u16string Text(IDispatch *object, const char16_t *member, std::vector<Arg> args) {
  VARIANT r;
  if (FAILED(Call(object, member, std::move(args), &r)) || r.vt != VT_BSTR) {
    VariantClear(&r);
    return u"<failed>";
  }
  std::u16string text(r.bstrVal ? r.bstrVal : u"");
  VariantClear(&r);
  return text;
}

// Only VT_I4 and VT_UI4 count as numbers; anything else gives -1, the same as a failed call. An
// unsigned value is read through the signed field, so 0x80000000 and above come out negative.
int Number(IDispatch *object, const char16_t *member, std::vector<Arg> args) {
  VARIANT r;
  HRESULT hr = Call(object, member, std::move(args), &r);
  int n = SUCCEEDED(hr) && (r.vt == VT_I4 || r.vt == VT_UI4) ? r.lVal : -1;
  VariantClear(&r);
  return n;
}

// The notify and dispatch interfaces are answered only when their flags are set, so one class can
// play a table with or without them.
HRESULT FakeTable::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_ITableDataW))
    *ppv = static_cast<ITableDataW *>(this);
  else if (notify && IsEqualGuid(riid, IID_ITableDataNotify))
    *ppv = static_cast<ITableDataNotify *>(this);
  else if (scriptable && IsEqualGuid(riid, IID_IDispatch))
    *ppv = static_cast<IDispatch *>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

// Only the position is recorded; the text is dropped, and GetText goes on giving the generated
// one.
HRESULT FakeTable::SetText(int column, int row, const WCHAR *) {
  heard.push_back("set " + std::to_string(column) + "," + std::to_string(row));
  return S_OK;
}

// The pointer leads into the buffer shared with GetColumnTitle, so it holds only until the next
// call of either.
const WCHAR *FakeTable::GetText(int column, int row) {
  std::string t = "c" + std::to_string(column) + "r" + std::to_string(row);
  buffer.assign(t.begin(), t.end());
  return buffer.c_str();
}

const WCHAR *FakeTable::GetColumnTitle(int column) {
  std::string t = "Column " + std::to_string(column);
  buffer.assign(t.begin(), t.end());
  return buffer.c_str();
}

// The request is recorded before the failure check, so refused calls appear in the list too. On
// failure *flags is left untouched.
HRESULT FakeTable::GetCellFlags(int column, int row, int *flags) {
  heard.push_back("flags " + std::to_string(column) + "," + std::to_string(row));
  if (flagsFail) return E_FAIL;
  *flags = cellFlags;
  return S_OK;
}

HRESULT FakeTable::OnSelectCell(int column, int row) {
  heard.push_back("select " + std::to_string(column) + "," + std::to_string(row));
  return S_OK;
}
HRESULT FakeTable::OnUnselect(int column, int row) {
  heard.push_back("left " + std::to_string(column) + "," + std::to_string(row));
  return S_OK;
}
// Only the number of cells is kept; the two coordinate arrays are ignored.
HRESULT FakeTable::OnSelectionChanged(const unsigned *, const unsigned *, unsigned count) {
  heard.push_back("cells " + std::to_string(count));
  return S_OK;
}
HRESULT FakeTable::OnMouse(int column, int row, unsigned message) {
  heard.push_back("mouse " + std::to_string(column) + "," + std::to_string(row) + " " + std::to_string(message));
  return S_OK;
}
HRESULT FakeTable::OnDoubleClick(int column, int row) {
  heard.push_back("double " + std::to_string(column) + "," + std::to_string(row));
  return S_OK;
}

// The frame is borrowed: no reference is taken, so the caller must keep it alive as long as this
// window object.
HostWindow::HostWindow(IDrawFrame *frame, int width, int height) : frame(frame) {
  window = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 30, 30, width, height, nullptr, nullptr,
                           nullptr, nullptr);
}

HostWindow::~HostWindow() {
  if (window) DestroyWindow(window);
}

// The object's own counts are fixed, so handing itself out needs no AddRef. The frame is a
// separate counted object and gets one for the caller.
HRESULT HostWindow::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_IWindow)) {
    *ppv = static_cast<IWindow *>(this);
    return S_OK;
  }
  if (IsEqualGuid(riid, IID_IDrawFrame) && frame) {
    frame->AddRef();
    *ppv = frame;
    return S_OK;
  }
  return E_NOINTERFACE;
}

// Returns as soon as the queue is empty and does not wait for later messages.
void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace widgetstest
