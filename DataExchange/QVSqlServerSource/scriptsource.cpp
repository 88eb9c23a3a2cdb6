// iDataSourceFactory and iErrorTable.
#include "scriptsource.h"

#include <new>
#include <win32/gdi.h>

#include "automation/dispargs.h"
#include "objects/guarded.h"
#include "plugin.h"
#include "windows/pagedispatch.h"

// O'Brien becomes O''Brien; the apostrophes around the literal are left to the caller.
std::u16string EncodeSqlValue(const std::u16string &text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    out += c;
    if (c == u'\'') out += u'\'';
  }
  return out;
}

// A data object without a connection text (nothing runs yet) that tells the plug-in object of
// a commit like the objects it opens.
iDataSourceFactory::iDataSourceFactory(iQVSqlServerSourcePlugin *owner)
    : iExchangeData(nullptr, owner ? owner->Notifier() : nullptr), plugin(owner) {
  // Counted, because a script may keep the data source longer than the plug-in object that made
  // it.
  if (plugin) plugin->AddRef();
}

iDataSourceFactory::~iDataSourceFactory() {
  if (pageDispatch) {
    pageDispatch->Detach();
    pageDispatch->Release();
  }
  if (plugin) plugin->Release();
}

HRESULT iDataSourceFactory::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IPropertyPage)) {
    *ppv = static_cast<IPropertyPage *>(this);
    AddRef();
    return S_OK;
  }
  // Asks bDispatch directly, past iExchangeData, so that this object does not pass itself off as a
  // table; a table comes from Connect.
  return bDispatch::QueryInterface(riid, ppv);
}

std::u16string iDataSourceFactory::ConnectionText() const {
  // Works on a copy: the time-out lives in the runner, the other parts in values, and the two meet
  // only in the written text.
  CConnectText written = values;
  written.timeOut = runner.TimeOut();
  return written.Build(true);
}

HRESULT iDataSourceFactory::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  return FindDispIDInList(name, grfdex, id, 0, kMembers);
}

HRESULT iDataSourceFactory::Construct(DISPPARAMS *, VARIANT *result) {
  // The new data source shares the plug-in object, and with it the source cache, but starts with
  // none of the parts set here.
  auto *made = new (std::nothrow) iDataSourceFactory(plugin);
  if (!made) return E_OUTOFMEMORY;
  HRESULT hr = result ? VariantSetDispatch(result, made->AsDispatch()) : S_OK;
  made->Release();
  return hr;
}

// One reader and writer for the five text parts. A put converts the value first, so the number 7
// is stored as the text 7; one that does not convert leaves the part as it was.
HRESULT iDataSourceFactory::PartMember(CConnectText::Part part, WORD flags, DISPPARAMS *params, VARIANT *result) {
  if (flags & DISPATCH_PROPERTYPUT) {
    if (!params || params->cArgs < 1) return DISP_E_PARAMNOTOPTIONAL;
    VARIANT text;
    VariantInit(&text);
    if (FAILED(VariantChangeType(&text, &params->rgvarg[0], 0, VT_BSTR))) return DISP_E_TYPEMISMATCH;
    // A null BSTR is an empty string by convention; the length is taken from the BSTR, so zeros
    // inside the text do not cut it.
    values.Set(part, std::u16string(text.bstrVal ? text.bstrVal : u"", text.bstrVal ? SysStringLen(text.bstrVal) : 0));
    VariantClear(&text);
    return S_OK;
  }
  return result ? VariantSetString(result, values.Get(part).c_str()) : S_OK;
}

namespace {
bool IsMethodCall(WORD flags) { return (flags & DISPATCH_METHOD) != 0; }
bool IsPropertyCall(WORD flags) { return (flags & (DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT)) != 0; }
}  // namespace

HRESULT iDataSourceFactory::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                     EXCEPINFO *excep, IServiceProvider *caller) {
  const int member = IndexFromDispId(id);
  // The comparison relies on the order of Member, which also has to match kMembers: the position
  // of a name there is its value here.
  if (member < kPropertyPage || member > kTimeOut)
    return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  const bool method = member == kConnect || member == kErrorTable || member == kCommand || member == kEncodeValue;
  // Tested as bits, since a script engine may set method and property-get together in one call;
  // that passes for either kind.
  if (method ? !IsMethodCall(flags) : !IsPropertyCall(flags)) return DISP_E_BADCALLEE;
  return Guarded([&]() -> HRESULT {
    switch (member) {
      case kPropertyPage:
        if (!plugin) return E_FAIL;
        return PageDispatchMember(this, pageDispatch, flags, result);
      case kConnect: {
        error.clear();
        if (!plugin) return E_FAIL;
        // Connect asks for a table, so that OpenSource refuses a query without a result. The
        // script then gets a null object and S_OK, not an exception, and finds the reason in Error
        // and ErrorTable.
        ITableDataW *table = nullptr;
        if (plugin->OpenSource(ConnectionText().c_str(), IID_ITableDataW, reinterpret_cast<void **>(&table)) != S_OK ||
            !table) {
          error = plugin->ErrorText();
          return result ? VariantSetDispatch(result, nullptr) : S_OK;
        }
        IDispatch *object = nullptr;
        table->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&object));
        table->Release();
        HRESULT hr = result ? VariantSetDispatch(result, object) : S_OK;
        if (object) object->Release();
        return hr;
      }
      case kHost: return PartMember(CConnectText::kHost, flags, params, result);
      case kUser: return PartMember(CConnectText::kUser, flags, params, result);
      case kPassword: return PartMember(CConnectText::kPassword, flags, params, result);
      case kDataBase: return PartMember(CConnectText::kDataBase, flags, params, result);
      case kSQL: return PartMember(CConnectText::kSQL, flags, params, result);
      case kError: return result ? VariantSetString(result, error.c_str()) : S_OK;
      case kErrorTable: {
        auto *table = new (std::nothrow) iErrorTable;
        if (!table) return E_OUTOFMEMORY;
        table->AddRow(u"message", error);
        table->AddRow(u"location", values.Host());
        table->AddRow(u"database", values.DataBase());
        table->AddRow(u"username", values.User());
        // Eight asterisks whatever the length: the row tells only whether a password is set.
        table->AddRow(u"password", values.Password().empty() ? u"" : u"********");
        HRESULT hr = result ? VariantSetUnknown(result, static_cast<ITableDataW *>(table)) : S_OK;
        table->Release();
        return hr;
      }
      case kCommand: {
        error.clear();
        std::u16string command;
        // Arguments arrive in reverse order, so the first one is at cArgs - 1. It must be a string
        // already; a number is refused, unlike in the part members.
        if (!params || params->cArgs < 1 || params->rgvarg[params->cArgs - 1].vt != VT_BSTR ||
            !GetDispArgString(0, params, command))
          return DISP_E_PARAMNOTOPTIONAL;
        // Held over both calls, so that no other holder of the lock gets between setting the
        // runner to the current parts and running the command.
        std::lock_guard<std::mutex> held(lock);
        runner.Query(values.Host().c_str(), values.DataBase().c_str(), values.SQL().c_str(), values.User().c_str(),
                     values.Password().c_str());
        return runner.ExecuteCommand(command.c_str(), command.size(), excep);
      }
      case kEncodeValue: {
        if (!params || params->cArgs < 1 || params->rgvarg[params->cArgs - 1].vt != VT_BSTR)
          return DISP_E_BADVARTYPE;
        std::u16string text;
        GetDispArgString(0, params, text);
        return result ? VariantSetString(result, EncodeSqlValue(text).c_str()) : S_OK;
      }
      default: {  // kTimeOut
        if (flags & DISPATCH_PROPERTYPUT) {
          VARIANT number;
          VariantInit(&number);
          // 3000000000 is cut to 2147483647, the largest int. A value that does not convert is
          // ignored and still answered with S_OK.
          if (params && params->cArgs >= 1 && SUCCEEDED(VariantChangeType(&number, &params->rgvarg[0], 0, VT_UI4)))
            runner.SetTimeOut(number.ulVal > 0x7fffffffu ? 0x7fffffff : int(number.ulVal));
          return S_OK;
        }
        return result ? VariantSetInt(result, runner.TimeOut()) : S_OK;
      }
    }
  });
}

// ---- iErrorTable ----

HRESULT iErrorTable::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_ITableDataW)) {
    *ppv = static_cast<ITableDataW *>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT iErrorTable::GetSize(int *columns, int *count) {
  if (!columns || !count) return E_POINTER;
  *columns = 2;
  *count = int(rows.size());
  return S_OK;
}

// Out-of-range cells read as empty text, not null. The pointers lead into rows, so they hold only
// until the next AddRow or the table's end.
const WCHAR *iErrorTable::GetText(int column, int row) {
  if (row < 0 || size_t(row) >= rows.size()) return u"";
  return column == 0 ? rows[row].title.c_str() : column == 1 ? rows[row].value.c_str() : u"";
}

HRESULT iErrorTable::GetCellFlags(int, int, int *flags) {
  if (!flags) return E_POINTER;
  *flags = 8;
  return S_OK;
}

const WCHAR *iErrorTable::GetColumnTitle(int column) { return column == 0 ? u"Title" : column == 1 ? u"Error" : u""; }

HRESULT iErrorTable::GetColumnInfo(int, int kind, int *value) {
  if (!value) return E_POINTER;
  if (kind != 9) return E_INVALIDARG;
  *value = 0;
  return S_OK;
}

HRESULT iErrorTable::PreDrawCell(HDC dc, int column, int, const RECT *) {
  if (column != 1) return E_INVALIDARG;
  SetTextColor(dc, RGB(255, 0, 0));
  return S_OK;
}
