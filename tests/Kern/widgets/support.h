// What the widgets tests share: a member call helper, a table with cell flags that may also
// hear selection notices, and a host window that hands out a draw frame.
#pragma once
#include <atomic>
#include <string>
#include <vector>
#include <win32/oleauto.h>
#include <win32/win32.h>

#include "interfaces/drawframe.h"
#include "interfaces/proppage.h"
#include "interfaces/tabledata.h"
#include "objects/unk.h"

namespace widgetstest {

// One argument of a call, first argument first.
struct Arg {
  Arg(int n) {  // NOLINT: a table of calls reads best with bare numbers
    v.vt = VT_I4;
    v.lVal = n;
  }
  Arg(const char16_t *text) {  // NOLINT
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(text);
  }
  Arg(IUnknown *object) {  // NOLINT
    v.vt = VT_UNKNOWN;
    v.punkVal = object;
    if (object) object->AddRef();
  }
  VARIANT v{};
};

// Calls a member by name (a property put when put is set); the result is left in *result
// when given (the caller clears it).
HRESULT Call(IDispatch *object, const char16_t *member, std::vector<Arg> args = {}, VARIANT *result = nullptr,
             bool put = false);
// The member's result as text or number ("" / -1 when the call fails).
std::u16string Text(IDispatch *object, const char16_t *member, std::vector<Arg> args = {});
int Number(IDispatch *object, const char16_t *member, std::vector<Arg> args = {});

// A table of fixed size; each cell's text is "c<column>r<row>", its flags from the list.
// With scriptable set it also answers IDispatch (with no members), so that a script can
// hand it on.
class FakeTable final : public ITableDataW, public ITableDataNotify, public IDispatch {
 public:
  FakeTable(int columns, int rows, bool notify = false) : columns(columns), rows(rows), notify(notify) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    ULONG left = --refs;
    if (!left) delete this;
    return left;
  }
  HRESULT GetSize(int *c, int *r) override {
    if (c) *c = columns;
    if (r) *r = rows;
    return S_OK;
  }
  HRESULT SetSize(int, int) override { return E_NOTIMPL; }
  HRESULT SetText(int column, int row, const WCHAR *text) override;
  const WCHAR *GetText(int column, int row) override;
  HRESULT PasteCell(int, int, IDataObject *) override { return E_NOTIMPL; }
  HRESULT Reserved2(void **) override { return E_NOTIMPL; }
  HRESULT SetCellState(int, int, int) override { return E_NOTIMPL; }
  HRESULT GetCellFlags(int column, int row, int *flags) override;
  const WCHAR *GetColumnTitle(int column) override;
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

  HRESULT OnSelectCell(int column, int row) override;
  HRESULT OnUnselect(int column, int row) override;
  HRESULT OnSelectionChanged(const unsigned *, const unsigned *, unsigned count) override;
  HRESULT OnMouse(int column, int row, unsigned message) override;
  HRESULT OnDoubleClick(int column, int row) override;
  HRESULT ReservedNotify() override { return E_NOTIMPL; }

  HRESULT GetTypeInfoCount(UINT *count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  bool scriptable = false;

  int columns, rows;
  bool notify;
  int cellFlags = 0;        // every cell's flags
  bool flagsFail = false;   // GetCellFlags answers E_FAIL
  std::vector<std::string> heard;  // notices, in order
  ULONG Refs() const { return refs; }

 private:
  std::atomic<ULONG> refs{1};
  std::u16string buffer;
};

// A top-level window that is the host object: IWindow for its handle, IDrawFrame from the
// frame given (none when null).
class HostWindow final : public IWindow {
 public:
  HostWindow(IDrawFrame *frame, int width = 360, int height = 200);
  ~HostWindow();
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }  // lives on the test's stack
  HRESULT GetWindow(HWND *out) override {
    *out = window;
    return S_OK;
  }
  HRESULT Create() override { return E_NOTIMPL; }
  HRESULT GetWindowRect(RECT *) override { return E_NOTIMPL; }
  HRESULT Move(RECT *) override { return E_NOTIMPL; }
  HWND window = nullptr;
  IDrawFrame *frame;
};

// Runs the pending messages.
void Pump();

}  // namespace widgetstest
