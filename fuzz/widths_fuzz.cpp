// Fuzz target: arbitrary text as stored column widths, as consumer modules keep them: the
// tree-list view's "TableState" (hexadecimal widths) and the table view's "ColumnWidths"
// (compact numbers), each on views of 0 to 5 columns in a window, then read back. The
// first byte chooses the column count; the rest is the text (two bytes a character).
#include <cstddef>
#include <cstdint>
#include <string>
#include <win32/oleauto.h>
#include <win32/user.h>

#include "dispview.h"
#include "tableview.h"

namespace {

// One static instance backs both views for every input, and only its column count changes between
// runs. It always reports three rows with fixed texts, so the stored widths text and the column
// count are what vary.
class Table final : public ITableDataW {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Answers for IUnknown and the table interface alone; no reference is added because the counts
    // below are constants.
    if (!IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_ITableDataW)) return E_NOINTERFACE;
    *ppv = static_cast<ITableDataW *>(this);
    return S_OK;
  }
  // Constant counts mean that no number of releases by a view can destroy the static object.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }  // static
  HRESULT GetSize(int *c, int *r) override {
    *c = columns;
    *r = 3;
    return S_OK;
  }
  HRESULT SetSize(int, int) override { return E_NOTIMPL; }
  HRESULT SetText(int, int, const WCHAR *) override { return E_NOTIMPL; }
  const WCHAR *GetText(int, int) override { return u"cell"; }
  HRESULT PasteCell(int, int, IDataObject *) override { return E_NOTIMPL; }
  HRESULT Reserved2(void **) override { return E_NOTIMPL; }
  HRESULT SetCellState(int, int, int) override { return E_NOTIMPL; }
  HRESULT GetCellFlags(int, int, int *flags) override {
    *flags = 0;
    return S_OK;
  }
  const WCHAR *GetColumnTitle(int) override { return u"title"; }
  const WCHAR *GetRowTitle(int) override { return u""; }
  HRESULT GetColumnInfo(int, int, int *) override { return E_NOTIMPL; }
  HRESULT DrawCell(HDC, const RECT *, int, int, DWORD) override { return E_NOTIMPL; }
  HRESULT Sort(int) override { return E_NOTIMPL; }
  HRESULT DeleteRow(int) override { return E_NOTIMPL; }
  HRESULT BeginEdit(int, int, const RECT *) override { return E_NOTIMPL; }
  HRESULT PreDrawCell(HDC, int, int, const RECT *) override { return E_NOTIMPL; }
  HRESULT PostDrawCell(HDC, int, int, const RECT *) override { return E_NOTIMPL; }
  HRESULT ResetView() override { return E_NOTIMPL; }
  HRESULT SaveView() override { return E_NOTIMPL; }
  int columns = 0;
};

// Created on the first call and kept for the life of the process, so every view is activated
// inside the same window.
HWND Host() {
  static HWND host = CreateWindowExW(0, u"Static", u"host", WS_POPUP, 0, 0, 400, 200, nullptr, nullptr, nullptr, nullptr);
  return host;
}

// Passes the text as the argument of a named member and takes the text returned, then passes that
// reply in again. The second reply must equal the first reply, not the fuzzed text, because
// arbitrary input may come back in another form. An unknown name, a failed first call or a reply
// that is not a string aborts.
void CallMember(IDispatch *object, const WCHAR *member, const std::u16string &text) {
  DISPID id = 0;
  LPOLESTR name = const_cast<LPOLESTR>(member);
  if (FAILED(object->GetIDsOfNames(IID_NULL, &name, 1, 0, &id))) abort();
  VARIANT arg;
  arg.vt = VT_BSTR;
  arg.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  // Holds the address of arg, so refilling arg further down is enough for the second call.
  DISPPARAMS params{&arg, nullptr, 1, 0};
  VARIANT result;
  VariantInit(&result);
  if (FAILED(object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params, &result, nullptr,
                            nullptr)) ||
      result.vt != VT_BSTR)
    abort();
  // Read back: the text is the same again when set once more.
  std::u16string back(result.bstrVal ? result.bstrVal : u"");
  // Both strings are freed before their variants are filled again; back is a separate copy and
  // survives this.
  VariantClear(&result);
  VariantClear(&arg);
  arg.vt = VT_BSTR;
  arg.bstrVal = SysAllocStringLen(back.data(), static_cast<UINT>(back.size()));
  VariantInit(&result);
  object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params, &result, nullptr, nullptr);
  // The second call's result code is not looked at: VariantInit left the type empty, so a call
  // that sets no string is caught here.
  if (result.vt != VT_BSTR || back != std::u16string(result.bstrVal ? result.bstrVal : u"")) abort();
  VariantClear(&result);
  VariantClear(&arg);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // At least the column byte is needed. The upper limit of 4096 bytes gives at most 2047
  // characters.
  if (size < 1 || size > 4096) return 0;
  static Table table;
  table.columns = data[0] % 6;
  std::u16string text;
  // Low byte first: 41 00 becomes 'A'. A last byte without a partner is dropped.
  for (size_t i = 1; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
  VARIANT source;
  source.vt = VT_UNKNOWN;
  source.punkVal = &table;
  DISPPARAMS bind{&source, nullptr, 1, 0};
  DISPID dataSource = 4;

  iDispatchTreeListView *tree = new iDispatchTreeListView;
  // The table is bound before activation, so the view already has its data source when its window
  // is made.
  tree->InvokeEx(dataSource, 0, DISPATCH_PROPERTYPUT, &bind, nullptr, nullptr, nullptr);
  RECT r{0, 0, 380, 180};
  tree->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, Host(), &r);
  CallMember(tree->AsDispatch(), u"TableState", text);
  // The window is destroyed while the view object still exists; the reference from new is given up
  // only afterwards.
  DestroyWindow(tree->Window());
  tree->Release();

  iDispatchTableView *grid = new iDispatchTableView;
  grid->InvokeEx(dataSource, 0, DISPATCH_PROPERTYPUT, &bind, nullptr, nullptr, nullptr);
  grid->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, Host(), &r);
  CallMember(grid->AsDispatch(), u"ColumnWidths", text);
  DestroyWindow(grid->Window());
  grid->Release();
  return 0;
}
