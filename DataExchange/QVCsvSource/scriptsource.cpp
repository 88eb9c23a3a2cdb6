// iDataSourceFactory: the scripting members of a script's CSV source.
#include "scriptsource.h"

#include <new>
#include "automation/dispargs.h"
#include "objects/guarded.h"
#include "plugin.h"
#include "windows/pagedispatch.h"

namespace {

// Script engines use PROPERTYPUTREF for assigning by reference, so both put forms count as a
// write.
bool IsWrite(WORD flags) { return flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF); }

}  // namespace

iDataSourceFactory::iDataSourceFactory(iExchangeCSVPlugIn *plugin) : plugin(plugin) {
  // Without a plug-in no separator is set, and Connect and PropertyPage answer E_FAIL later.
  if (!plugin) return;
  plugin->AddRef();
  LONG separator = LONG(plugin->Separator());
  SetValue(EXCHANGE_VALUE_SEPARATOR, &separator, sizeof separator);
}

iDataSourceFactory::~iDataSourceFactory() {
  // A script may hold the page object longer than this source, so it is detached before the
  // reference is dropped.
  if (pageDispatch) {
    pageDispatch->Detach();
    pageDispatch->Release();
  }
  if (plugin) static_cast<IPlugIn *>(plugin)->Release();
}

HRESULT iDataSourceFactory::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  // The ids follow the order of the names in kMembers, so that text and the Member enum must
  // change together.
  return FindDispIDInList(name, grfdex, id, 0, kMembers);
}

HRESULT iDataSourceFactory::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                     EXCEPINFO *excep, IServiceProvider *caller) {
  const int member = IndexFromDispId(id);
  // Goes to bDispatch and passes over iExchangeCSV::InvokeEx, where index 0 means "Edit"; here
  // index 0 is PropertyPage.
  if (member < kPropertyPage || member > kUserLevel)
    return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  return Guarded([&]() -> HRESULT {
    switch (member) {
      case kPropertyPage:
        // Can be read only; a call or an assignment is refused.
        if ((flags & DISPATCH_METHOD) || IsWrite(flags)) return DISP_E_BADCALLEE;
        if (!plugin) return E_FAIL;
        return PageDispatchMember(static_cast<biPropertyPage *>(this), pageDispatch, flags, result);
      case kConnect:
        if (!(flags & DISPATCH_METHOD) || !result) return DISP_E_BADCALLEE;
        return Connect(result);
      case kError:
        return result ? VariantSetString(result, error.c_str()) : S_OK;
      case kFileName:
        // A write falls through to the read below, so a caller that asks for a result gets the new
        // path back.
        if (IsWrite(flags)) {
          HRESULT hr = PutFileName(params);
          if (FAILED(hr)) return hr;
        }
        {
          std::u16string path;
          {
            CCsvLock lock(this);
            path = current.GetMainText();
          }
          return result ? VariantSetString(result, path.c_str()) : S_OK;
        }
      case kSortColumn: {
        LONG number = 0;
        // A value that is not a number leaves the sort column as it was, whereas UserLevel below
        // falls back to 0.
        if (IsWrite(flags) && GetDispArgLong(0, params, number)) sortColumn = ULONG(number);
        return result ? VariantSetUInt(result, UINT(sortColumn)) : S_OK;
      }
      default: {  // kUserLevel
        LONG number = 0;
        if (IsWrite(flags)) SetPageUserLevel(GetDispArgLong(0, params, number) ? int(number) : 0);
        return result ? VariantSetInt(result, PageUserLevel()) : S_OK;
      }
    }
  });
}

HRESULT iDataSourceFactory::PutFileName(DISPPARAMS *params) {
  std::u16string path;
  if (!GetDispArgString(0, params, path)) return DISP_E_TYPEMISMATCH;
  {
    CCsvLock lock(this);
    current.SetMainText(path.c_str());
  }
  // Parsed into the edited connection and opened at once; the current one follows on success.
  SetConnection(path.c_str());
  return S_OK;
}

HRESULT iDataSourceFactory::Connect(VARIANT *result) {
  error.clear();
  if (!plugin) return E_FAIL;
  // The text is copied out under the lock, which is released before the plug-in opens the source.
  std::u16string connection;
  {
    CCsvLock lock(this);
    connection = edited.Format();
  }
  // Set before the first return with S_OK, so a script sees null, and not an error, when there is
  // no connection or the file cannot be opened.
  result->vt = VT_NULL;
  if (connection.empty()) return S_OK;
  ITableDataW *table = nullptr;
  if (FAILED(plugin->OpenSource(connection.c_str(), IID_ITableDataW, reinterpret_cast<void **>(&table))) || !table)
    return S_OK;
  {
    // Only now that the source is open does the edited connection become the current one.
    CCsvLock lock(this);
    current.Copy(edited);
  }
  // ULONG(-1) stands for no sort column; the table then keeps its order.
  if (sortColumn != ULONG(-1)) table->Sort(int(sortColumn));
  result->vt = VT_UNKNOWN;
  result->punkVal = table;  // the reference OpenSource gave
  return S_OK;
}

HRESULT iDataSourceFactory::Construct(DISPPARAMS *params, VARIANT *result) {
  auto *made = new (std::nothrow) iDataSourceFactory(plugin);
  if (!made) return E_OUTOFMEMORY;
  std::u16string text;
  // The argument is only parsed into the new object's current connection; no file is opened here.
  if (GetDispArgString(0, params, text)) made->current.Parse(text.c_str(), int(text.size()));
  // Without a place for the result nobody would own the new object, so it is released at once.
  if (!result) {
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
      CCsvLock lock(this);
      text = current.Format();
    }
    return VariantSetString(result, text.c_str());
  });
}
