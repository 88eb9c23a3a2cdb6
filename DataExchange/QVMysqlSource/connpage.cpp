// iExchangeDataInfo (the connection page with its live check and server scan) and
// iDataSourceFactory (the scripts' data source).
#include "connpage.h"

#include <cstring>
#include <new>

#include "automation/dispargs.h"
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "passwords.h"
#include "plugin.h"
#include "texts.h"
#include "windows/connfields.h"
#include "windows/pagedispatch.h"
#include "windows/resize.h"

namespace {

// Identifies the timer that polls the host scan. OnTimer passes every other timer id on to
// biTextsPage.
constexpr UINT_PTR kScanTimer = 200;
constexpr CONNECTION_FIELDS kFields{IDC_MY_HOST, IDC_MY_DATABASE, IDC_MY_USER, IDC_MY_PASSWORD, IDC_MY_QUERY};

// A zero-ended copy from the allocator with `spare` characters of room beyond the text.
HRESULT HandOut(const std::u16string &text, size_t spare, IMalloc *allocator, WCHAR **out, ULONG *length) {
  // The spare room must be at least 1, since the zeros after the text end it. With spare 8, "abc"
  // gets 11 zeroed characters and a reported length of 3. The caller owns the block and frees it
  // through the same allocator. When the allocation fails, both outputs stay as they were.
  auto *copy = static_cast<WCHAR *>(allocator->Alloc((text.size() + spare) * sizeof(WCHAR)));
  if (!copy) return E_OUTOFMEMORY;
  std::memset(copy, 0, (text.size() + spare) * sizeof(WCHAR));
  if (!text.empty()) std::memcpy(copy, text.data(), text.size() * sizeof(WCHAR));
  *out = copy;
  *length = ULONG(text.size());
  return S_OK;
}

// The form callers store: every part but the password.
std::u16string StoredForm(CConnectText parts) {
  // The parts come in by value, so clearing the password changes this copy and not the connection
  // object's own parts.
  parts.Set(CConnectText::kPassword, u"");
  return parts.BuildMySQL();
}

}  // namespace

// DISP_E_EXCEPTION tells the script host to read the reason from excep, and the description string
// then belongs to whoever receives it. Without an excep there is nowhere to put the text, so plain
// E_FAIL is returned.
HRESULT MissingClientLibrary(EXCEPINFO *excep) {
  if (!excep) return E_FAIL;
  std::memset(excep, 0, sizeof *excep);
  excep->bstrDescription = SysAllocString(u"cannot load 'libmySQL.dll'");
  excep->scode = E_FAIL;
  return DISP_E_EXCEPTION;
}

// ---- iExchangeDataInfo ----

iExchangeDataInfo::iExchangeDataInfo(const WCHAR *connection)
    : biTextsPage(u"exmysql", MysqlTexts(), IDD_MYSQL_SOURCE) {
  if (connection && *connection) values.ParseMySQL(connection);
}

iExchangeDataInfo::~iExchangeDataInfo() {
  // The scan is stopped before the lock is taken, and the connection is closed under the lock like
  // every other use of it.
  scan.StopServerScan();
  std::lock_guard<std::mutex> held(lock);
  connection.Close();
}

HRESULT iExchangeDataInfo::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IPropertyPage)) {
    *ppv = static_cast<IPropertyPage *>(this);
  } else if (IsEqualGuid(riid, IID_IPropertyValidate)) {
    *ppv = static_cast<IPropertyValidate *>(this);
  } else if (IsEqualGuid(riid, IID_IExchangeDataInfo)) {
    *ppv = static_cast<IExchangeDataInfo *>(this);
  } else if (!IsEqualGuid(riid, IID_IUnknown) && SUCCEEDED(biPropertyPage::QueryInterface(riid, ppv)) && *ppv) {
    // The base's successful QueryInterface has already counted the reference, so this path must
    // skip the AddRef below. IID_IUnknown is kept away from that base, so the object's identity
    // comes from bUnk alone.
    return S_OK;
  } else {
    return bUnk::QueryInterface(riid, ppv);
  }
  AddRef();
  return S_OK;
}

const WCHAR *iExchangeDataInfo::Title() { return MysqlText(IDS_MYSQL_SOURCE_TITLE); }

// Hands out a copy, so callers can build texts or fill controls without holding the lock. The
// mutex is not recursive: calling this, SetPart or LiveCheck with the lock already held would
// deadlock.
CConnectText iExchangeDataInfo::Parts() {
  std::lock_guard<std::mutex> held(lock);
  return values;
}

void iExchangeDataInfo::SetPart(CConnectText::Part part, const std::u16string &text) {
  std::lock_guard<std::mutex> held(lock);
  values.Set(part, text);
}

HRESULT iExchangeDataInfo::GetConnection(IMalloc *allocator, WCHAR **text, ULONG *length) {
  if (!allocator) return E_INVALIDARG;
  if (!text || !length) return E_POINTER;
  *text = nullptr;
  *length = 0;
  return Guarded([&]() { return HandOut(StoredForm(Parts()), 8, allocator, text, length); });
}

HRESULT iExchangeDataInfo::SetConnection(const WCHAR *text) {
  if (!text) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    // Parsing goes into a fresh object and replaces the parts as a whole, so nothing of the former
    // parts carries over. If parsing throws, the old parts are still intact.
    CConnectText parsed;
    parsed.ParseMySQL(text);
    std::lock_guard<std::mutex> held(lock);
    values = parsed;
    return S_OK;
  });
}

bool iExchangeDataInfo::LiveCheck(std::u16string *error) {
  // The lock stays held for the whole connection attempt, so Parts and SetPart on another thread
  // wait until it ends. In return the error text read below belongs to this attempt.
  std::lock_guard<std::mutex> held(lock);
  const bool ran =
      connection.Open(values.Host(), values.User(), values.Password(), values.DataBase(), values.SQL()) != 0;
  if (error) *error = ran ? std::u16string() : connection.ErrorText();
  return ran;
}

HRESULT iExchangeDataInfo::Validate() {
  // A query that does not run gives S_FALSE, which SUCCEEDED also accepts, so callers have to
  // compare with S_OK.
  return Guarded([&]() -> HRESULT { return LiveCheck(nullptr) ? S_OK : S_FALSE; });
}

HRESULT iExchangeDataInfo::IsPageDirty() {
  return Guarded([&]() -> HRESULT {
    if (PageWindow()) UpdateControls(0);
    return S_OK;
  });
}

void iExchangeDataInfo::UpdateControls(int direction) {
  HWND window = PageWindow();
  if (!window) return;
  if (direction == 0) {
    // Reading starts from a copy of the current parts, and the lock is taken again only to store
    // the result. It is not held while the controls are being read.
    CConnectText read = Parts();
    ReadConnectionFields(window, kFields, read);
    std::lock_guard<std::mutex> held(lock);
    values = read;
    return;
  }
  ShowConnectionFields(window, kFields, Parts());
}

// Checks the stored parts, not the controls, so a caller that wants the typed text checked runs
// UpdateControls(0) first, as OnCommand does. It blocks the page's thread until the attempt ends.
// After a success the empty text clears the error box.
void iExchangeDataInfo::ShowCheck() {
  HWND window = PageWindow();
  if (!window) return;
  std::u16string error;
  LiveCheck(&error);
  SetDlgItemTextW(window, IDC_MY_ERROR, error.c_str());
  NotifyValidate();  // "OK" of the modal frame follows the check
}

void iExchangeDataInfo::FillControls(HWND window) {
  // The fields follow the page's width, the SQL text every edge, the error box and its label
  // the bottom.
  static const struct {
    UINT id;
    DWORD anchors;
  } kAnchors[] = {
      {IDC_MY_HOST, RESIZE_LEFT | RESIZE_TOP | RESIZE_RIGHT},
      {IDC_MY_DATABASE, RESIZE_LEFT | RESIZE_TOP | RESIZE_RIGHT},
      {IDC_MY_USER, RESIZE_LEFT | RESIZE_TOP | RESIZE_RIGHT},
      {IDC_MY_PASSWORD, RESIZE_LEFT | RESIZE_TOP | RESIZE_RIGHT},
      {IDC_MY_QUERY, RESIZE_LEFT | RESIZE_TOP | RESIZE_RIGHT | RESIZE_BOTTOM},
      {IDC_MY_ERROR_LABEL, RESIZE_LEFT | RESIZE_RIGHT | RESIZE_BOTTOM},
      {IDC_MY_ERROR, RESIZE_LEFT | RESIZE_RIGHT | RESIZE_BOTTOM},
  };
  for (const auto &anchor : kAnchors)
    if (HWND control = GetDlgItem(window, int(anchor.id))) AddResizeItem(control, anchor.anchors);
  // The icon is optional: a failure to load it must not keep the page from being filled.
  try {
    if (HICON icon = MysqlTexts().LoadIconImage(IDI_MYSQL_MODULE, 32, 32, 0))
      SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  } catch (...) {
  }
  UpdateControls(1);
  // The scan runs while the page is already usable, and the timer looks every 100 ms whether it
  // has ended. The host box stays disabled until then, because OnTimer empties and refills its
  // list.
  scan.StartServerScan();
  SetTimer(window, kScanTimer, 100, nullptr);
  EnableWindow(GetDlgItem(window, IDC_MY_HOST), FALSE);
  ShowCheck();
}

// Takes the fields over, then undoes what FillControls started. The host box is enabled here too,
// since the page may be left before the scan has ended and OnTimer has done it.
void iExchangeDataInfo::ReadControls(HWND window) {
  UpdateControls(0);
  scan.StopServerScan();
  KillTimer(window, kScanTimer);
  EnableWindow(GetDlgItem(window, IDC_MY_HOST), TRUE);
}

void iExchangeDataInfo::OnCommand(WPARAM *wParam, LPARAM *lParam) {
  // A field is checked when it loses focus, not at every keystroke: each change of a part
  // would start a connection attempt.
  const UINT id = LOWORD(*wParam), code = HIWORD(*wParam);
  const bool field = id == IDC_MY_USER || id == IDC_MY_PASSWORD || id == IDC_MY_QUERY || id == IDC_MY_DATABASE;
  // The host is a combo box and reports the loss of focus with its own code, so it is tested apart
  // from the edit fields.
  if ((field && code == EN_KILLFOCUS) || (id == IDC_MY_HOST && code == CBN_KILLFOCUS)) {
    Guarded([&]() -> HRESULT {
      UpdateControls(0);
      ShowCheck();
      return S_OK;
    });
    return;
  }
  biTextsPage::OnCommand(wParam, lParam);
}

void iExchangeDataInfo::OnTimer(WPARAM *wParam, LPARAM *lParam) {
  if (*wParam != kScanTimer) {
    biTextsPage::OnTimer(wParam, lParam);
    return;
  }
  // Ticks during the scan do nothing. The first tick after its end stops the timer, so the list is
  // filled once per scan.
  if (scan.Running()) return;
  HWND window = PageWindow();
  Guarded([&]() -> HRESULT {
    scan.StopServerScan();
    KillTimer(window, kScanTimer);
    // The host has to be read before the list is emptied, because CB_RESETCONTENT also clears the
    // combo box's edit text. With "db1" in the field and "srv1" and "srv2" found, "db1" is saved
    // here and written back after both names are added. The hosts are read after StopServerScan,
    // so that call must keep them.
    UpdateControls(0);
    HWND hosts = GetDlgItem(window, IDC_MY_HOST);
    SendMessageW(hosts, CB_RESETCONTENT, 0, 0);
    for (const std::u16string &host : scan.Hosts())
      SendMessageW(hosts, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(host.c_str()));
    UpdateControls(1);  // a host the user typed stays
    EnableWindow(hosts, TRUE);
    return S_OK;
  });
}

void iExchangeDataInfo::OnNcDestroy() {
  scan.StopServerScan();
  {
    // The object can outlive its window, so the connection is closed here already; a later
    // LiveCheck opens it again. The inner block frees the lock before the base handler runs.
    std::lock_guard<std::mutex> held(lock);
    connection.Close();
  }
  biTextsPage::OnNcDestroy();
}

// ---- iDataSourceFactory ----

iDataSourceFactory::iDataSourceFactory(iExchangeMySQLPlugIn *owner, const WCHAR *connection)
    : plugin(owner), info(new iExchangeDataInfo(nullptr)) {
  if (plugin) plugin->AddRef();
  if (connection) info->SetConnection(connection);
}

iDataSourceFactory::~iDataSourceFactory() {
  if (pageDispatch) {
    // A script may still hold its own reference to the page object, so it is detached from this
    // connection object before the reference is dropped.
    pageDispatch->Detach();
    pageDispatch->Release();
  }
  info->Release();
  if (plugin) plugin->Release();
}

HRESULT iDataSourceFactory::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The page belongs to the inner connection object. Asking that pointer for IUnknown gives the
  // identity of info, not of this factory.
  if (IsEqualGuid(riid, IID_IPropertyPage)) return info->QueryInterface(riid, ppv);
  return bDispatch::QueryInterface(riid, ppv);
}

HRESULT iDataSourceFactory::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  // Ids follow the position of a name in kMembers, so that list and the Member enum must keep the
  // same order.
  return FindDispIDInList(name, grfdex, id, 0, kMembers);
}

HRESULT iDataSourceFactory::Construct(DISPPARAMS *params, VARIANT *result) {
  return Guarded([&]() -> HRESULT {
    std::u16string text;
    const bool given = params && params->cArgs >= 1 && GetDispArgString(0, params, text);
    // The new source shares the plug-in object but not the parts: without a text argument it
    // starts empty, whatever this one holds.
    auto *made = new iDataSourceFactory(plugin, given ? text.c_str() : nullptr);
    HRESULT hr = result ? VariantSetDispatch(result, made->AsDispatch()) : S_OK;
    // Gives up the creating reference. The one in result keeps the object alive; with no result it
    // ends here.
    made->Release();
    return hr;
  });
}

HRESULT iDataSourceFactory::ToString(DISPPARAMS *, VARIANT *result) {
  if (!result) return S_OK;
  return Guarded([&]() { return VariantSetString(result, StoredForm(info->Parts()).c_str()); });
}

HRESULT iDataSourceFactory::PartMember(CConnectText::Part part, WORD flags, DISPPARAMS *params, VARIANT *result) {
  if (flags & DISPATCH_PROPERTYPUT) {
    if (!params || params->cArgs < 1) return DISP_E_PARAMNOTOPTIONAL;
    VARIANT text;
    VariantInit(&text);
    // Values of other types are converted, so the number 5 becomes "5". What cannot become a
    // string is refused and the part stays unchanged. A null BSTR counts as an empty text.
    if (FAILED(VariantChangeType(&text, &params->rgvarg[0], 0, VT_BSTR))) return DISP_E_TYPEMISMATCH;
    info->SetPart(part, std::u16string(text.bstrVal ? text.bstrVal : u"", text.bstrVal ? SysStringLen(text.bstrVal) : 0));
    VariantClear(&text);
    return S_OK;
  }
  return result ? VariantSetString(result, info->Parts().Get(part).c_str()) : S_OK;
}

HRESULT iDataSourceFactory::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                     EXCEPINFO *excep, IServiceProvider *caller) {
  const int member = IndexFromDispId(id);
  // The test relies on kPropertyPage being the first and kErrorTable the last member. Index 2 is
  // Host, while 9 or a negative index goes to bDispatch. A new member has to lie between these two
  // or move the bound.
  if (member < kPropertyPage || member > kErrorTable)
    return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  return Guarded([&]() -> HRESULT {
    switch (member) {
      case kPropertyPage:
        if (!qvmysql::IsClientLibraryLoaded()) return MissingClientLibrary(excep);
        if (!plugin) return E_FAIL;
        return PageDispatchMember(info, pageDispatch, flags, result);
      case kConnect: {
        if (!plugin) return E_FAIL;
        // In memory between the objects of the module, the text keeps the password.
        IUnknown *table = nullptr;
        const std::u16string text = info->Parts().BuildMySQL();
        // Only S_OK counts as opened. Otherwise the table is null and the script gets an empty
        // object value, not an exception.
        if (plugin->OpenSource(text.c_str(), IID_ITableDataW, reinterpret_cast<void **>(&table)) != S_OK)
          table = nullptr;
        HRESULT hr = result ? VariantSetUnknown(result, table) : S_OK;
        if (table) table->Release();
        return hr;
      }
      case kHost: return PartMember(CConnectText::kHost, flags, params, result);
      case kUser: return PartMember(CConnectText::kUser, flags, params, result);
      case kPassword: return PartMember(CConnectText::kPassword, flags, params, result);
      case kDataBase: return PartMember(CConnectText::kDataBase, flags, params, result);
      case kSQL: return PartMember(CConnectText::kSQL, flags, params, result);
      case kError: return result ? VariantSetString(result, u"") : S_OK;
      default:  // kErrorTable
        if (result) {
          VariantInit(result);
          result->vt = VT_NULL;
        }
        return S_OK;
    }
  });
}
