// A row object over a small table, as a term source hands the script filter: every column is
// a readable field of the current row; the host services a term source offers the filter.
#pragma once
#include <string>
#include <vector>
#include <interfaces/exchange.h>
#include <interfaces/scriptfilter.h>
#include <interfaces/tabledata.h>
#include "automation/dispargs.h"
#include "automation/dispatch.h"

namespace sftest {

struct Table {
  std::vector<std::u16string> columns;
  std::vector<std::vector<std::u16string>> rows;
};

class CTestRow : public bDispatch {
 public:
  static constexpr DISPID kFirst = 100;
  explicit CTestRow(Table table) : data(std::move(table)) {}
  ~CTestRow() override {
    if (view) view->Release();
  }
  Table data;
  size_t row = 0;
  int reads = 0;
  IUnknown *view = nullptr;  // answers ITableDataW or IRecordSetQV for the row object when set

  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (view && ppv && (IsEqualGuid(riid, IID_ITableDataW) || IsEqualGuid(riid, IID_IRecordSetQV)))
      return view->QueryInterface(riid, ppv);
    return bDispatch::QueryInterface(riid, ppv);
  }

  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override {
    if (!id) return E_POINTER;
    for (size_t i = 0; i < data.columns.size(); ++i)
      if (name && data.columns[i] == name) return *id = kFirst + DISPID(i), S_OK;
    return bDispatch::GetDispID(name, grfdex, id);
  }
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override {
    size_t column = size_t(id - kFirst);
    if (id >= kFirst && column < data.columns.size()) {
      ++reads;
      const std::u16string &text = row < data.rows.size() ? data.rows[row][column] : empty;
      return VariantSetStringLen(result, text.data(), UINT(text.size()));
    }
    return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  }
  HRESULT GetNextDispID(DWORD, DISPID id, DISPID *next) override {
    if (!next) return E_POINTER;
    DISPID candidate = (id == DISPID_STARTENUM || id == 0) ? kFirst : id + 1;
    if (candidate < kFirst || size_t(candidate - kFirst) >= data.columns.size()) return S_FALSE;
    *next = candidate;
    return S_OK;
  }
  HRESULT GetMemberProperties(DISPID id, DWORD, DWORD *props) override {
    if (!props) return E_POINTER;
    *props = fdexPropCanGet | 0x200 | 0x800;  // readable, cannot be called or constructed
    return id >= kFirst ? S_OK : DISP_E_UNKNOWNNAME;
  }
  HRESULT GetMemberName(DISPID id, BSTR *name) override {
    if (!name) return E_POINTER;
    size_t column = size_t(id - kFirst);
    if (id < kFirst || column >= data.columns.size()) return DISP_E_UNKNOWNNAME;
    *name = SysAllocString(data.columns[column].c_str());
    return S_OK;
  }

 private:
  std::u16string empty;
};

}  // namespace sftest
