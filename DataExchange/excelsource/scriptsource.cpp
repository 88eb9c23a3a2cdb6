// iDataSourceFactory: the scripting members of a script's Excel source.
#include "scriptsource.h"

#include <new>
#include "automation/dispargs.h"
#include "objects/guarded.h"
#include "plugin.h"
#include "windows/pagedispatch.h"

namespace {

bool IsWrite(WORD flags) { return flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF); }

}  // namespace

iDataSourceFactory::iDataSourceFactory(iExchangeXLSPlugIn *plugin) : plugin(plugin) {
  // The reference is held until the destructor because Connect and Construct use the plug-in long
  // after this call. A null plug-in is accepted: Connect then answers E_FAIL.
  if (plugin) static_cast<IPlugIn *>(plugin)->AddRef();
}

iDataSourceFactory::~iDataSourceFactory() {
  // A script may hold the page object longer than this source lives, so it is detached first;
  // Release alone need not end it.
  if (pageDispatch) {
    pageDispatch->Detach();
    pageDispatch->Release();
  }
  if (plugin) static_cast<IPlugIn *>(plugin)->Release();
}

HRESULT iDataSourceFactory::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  // The ids follow the order of the names in kMembers, and InvokeEx turns them back into an index
  // that it compares with the Member enum. A new member must therefore take the same place in
  // both.
  return FindDispIDInList(name, grfdex, id, 0, kMembers);
}

// A write stores the number as text in the connection, and the answer is then read back through
// the connection's getter, so the script sees what the connection makes of it. Writing 3 to Sheet
// stores "3" under ss.
HRESULT iDataSourceFactory::NumberPart(const WCHAR *part, int fallback, WORD flags, DISPPARAMS *params,
                                       VARIANT *result) {
  CConnectXLS &connection = EditedConnection();
  CXlsLock lock(this);
  if (IsWrite(flags)) {
    LONG number = 0;
    if (!GetDispArgLong(0, params, number)) number = fallback;
    std::string digits = std::to_string(number);
    connection.SetValue(part, std::u16string(digits.begin(), digits.end()).c_str());
  }
  if (!result) return S_OK;
  std::u16string_view name(part);
  // Every part other than ss and nr is answered with the first row, so a further part would need
  // its own case here.
  return VariantSetInt(result, name == u"ss"   ? connection.GetSheet()
                               : name == u"nr" ? connection.GetHeaderRow()
                                               : connection.GetFirstRow());
}

HRESULT iDataSourceFactory::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                     EXCEPINFO *excep, IServiceProvider *caller) {
  const int member = IndexFromDispId(id);
  if (member < kPropertyPage || member > kFilterFactory)
    return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  return Guarded([&]() -> HRESULT {
    switch (member) {
      case kPropertyPage:
        return PageDispatchMember(static_cast<biPropertyPage *>(this), pageDispatch, flags, result);
      case kConnect:
        // Without a result variant nobody could take over the opened table's reference, so the
        // call is refused before anything is opened.
        if (!(flags & DISPATCH_METHOD) || !result) return DISP_E_BADCALLEE;
        return Connect(result);
      case kError:
        return result ? VariantSetString(result, error.c_str()) : S_OK;
      case kFileName: {
        std::u16string path;
        // The argument is converted before the lock is taken, and one that is no text is refused
        // with the connection unchanged.
        if (IsWrite(flags) && !GetDispArgString(0, params, path)) return DISP_E_TYPEMISMATCH;
        {
          CXlsLock lock(this);
          if (IsWrite(flags)) EditedConnection().SetMainText(path.c_str());
          path = EditedConnection().GetMainText();
        }
        return result ? VariantSetString(result, path.c_str()) : S_OK;
      }
      case kSheet: return NumberPart(u"ss", 0, flags, params, result);
      case kHeaderRow: return NumberPart(u"nr", -1, flags, params, result);
      case kSkipRows: return NumberPart(u"sr", 0, flags, params, result);
      case kSortColumn: {
        LONG number = 0;
        // Unlike NumberPart, an argument that does not convert leaves the old value. Writing -1
        // becomes ULONG(-1), which Connect reads as "do not sort".
        if (IsWrite(flags) && GetDispArgLong(0, params, number)) sortColumn = ULONG(number);
        return result ? VariantSetUInt(result, UINT(sortColumn)) : S_OK;
      }
      default: {  // kFilterFactory
        if (IsWrite(flags)) {
          IQVScriptFilterFactory *given = nullptr;
          DISPARG_HOLDER holder;
          VARIANT *v = GetDispArgAs(0, params, &holder, VT_UNKNOWN);
          // An object without the wanted interface counts as null. On success QueryInterface gives
          // `given` its own reference, so the variant can be cleared before the factory is handed
          // on.
          if (v && v->punkVal &&
              FAILED(v->punkVal->QueryInterface(IID_IQVScriptFilterFactory, reinterpret_cast<void **>(&given))))
            given = nullptr;
          if (v) ClearConvertedVariant(&holder);
          SetFilterFactory(given, false);
          if (given) given->Release();
        }
        if (!result) return S_OK;
        IQVScriptFilterFactory *held = FilterFactory();
        result->vt = held ? VT_UNKNOWN : VT_NULL;
        if (held) {
          // The result variant needs a reference of its own, since this object keeps the one it
          // holds.
          held->AddRef();
          result->punkVal = held;
        }
        return S_OK;
      }
    }
  });
}

HRESULT iDataSourceFactory::Connect(VARIANT *result) {
  error.clear();
  if (!plugin) return E_FAIL;
  std::u16string connection;
  {
    CXlsLock lock(this);
    connection = EditedConnection().Format();
  }
  // The result is null until a table is really open. A failed open still returns S_OK, so the
  // script has to test for null instead of catching an error.
  result->vt = VT_NULL;
  ITableDataW *table = nullptr;
  if (FAILED(plugin->OpenSource(connection.c_str(), IID_ITableDataW, reinterpret_cast<void **>(&table))) || !table)
    return S_OK;
  if (sortColumn != ULONG(-1)) table->Sort(int(sortColumn));
  result->vt = VT_UNKNOWN;
  result->punkVal = table;  // the reference OpenSource gave
  return S_OK;
}

HRESULT iDataSourceFactory::Construct(DISPPARAMS *params, VARIANT *result) {
  auto *made = new (std::nothrow) iDataSourceFactory(plugin);
  if (!made) return E_OUTOFMEMORY;
  std::u16string text;
  if (GetDispArgString(0, params, text)) made->EditedConnection().Parse(text.c_str(), int(text.size()));
  if (!result) {
    // Nobody takes the new factory, so its first reference is dropped here.
    made->Release();
    return S_OK;
  }
  result->vt = VT_DISPATCH;
  result->pdispVal = made->AsDispatch();
  return S_OK;
}

HRESULT iDataSourceFactory::ToString(DISPPARAMS *, VARIANT *result) {
  if (!result) return S_OK;
  return Guarded([&]() -> HRESULT {
    std::u16string text;
    {
      CXlsLock lock(this);
      text = EditedConnection().Format();
    }
    return VariantSetString(result, text.c_str());
  });
}
