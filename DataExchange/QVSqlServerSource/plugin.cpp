// iQVSqlServerSourcePlugin: identity, the source cache and the last failure's text.
#include "plugin.h"

#include <cstring>
#include <new>

#include "automation/dispargs.h"
#include "datasource.h"
#include "objects/guarded.h"
#include "lang/multilang.h"
#include "objects/profile.h"
#include "passwords.h"
#include "scriptsource.h"
#include "texts.h"
#include "grid/chart.h"
#include "windows/pagedispatch.h"
#include "windows/resize.h"
#include "windows/connfields.h"

// The page's texts are translated in the group of the CSV source's page.
iQVSqlServerSourcePlugin::iQVSqlServerSourcePlugin()
    : biTextsPage(u"qvcsvex", SqlServerTexts(), IDD_SQL_PAGE), notifier(new iCommitNotifier(this)) {}

// Data objects opened here were given the notifier and may outlive the plug-in object, so it is
// detached from this object before the reference is dropped.
iQVSqlServerSourcePlugin::~iQVSqlServerSourcePlugin() {
  FlushSources();
  if (defaultSource) defaultSource->Release();
  notifier->Detach();
  notifier->Release();
  if (pageDispatch) {
    pageDispatch->Detach();
    pageDispatch->Release();
    pageDispatch = nullptr;
  }
  if (grid) {
    if (grid->hwnd && IsWindow(grid->hwnd)) DestroyWindow(grid->hwnd);
    grid->SetDataHandler(nullptr);
    delete grid;
  }
}

void iQVSqlServerSourcePlugin::GetSize(int *columns, int *rows) {
  *columns = int(testRunner.ColumnCount());
  *rows = int(testRunner.RowCount());
}

// IUnknown is kept from the page base and left to bDispatch, so that the object shows one identity
// whichever interface it is asked through.
HRESULT iQVSqlServerSourcePlugin::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IPropertyPage)) {
    *ppv = static_cast<IPropertyPage *>(this);
  } else if (IsEqualGuid(riid, IID_IExtractIconW)) {
    *ppv = static_cast<IExtractIconW *>(this);
  } else if (!IsEqualGuid(riid, IID_IUnknown) && SUCCEEDED(biPropertyPage::QueryInterface(riid, ppv)) && *ppv) {
    // The page base has counted its own reference; going on to the AddRef below would count a
    // second one that nobody releases.
    return S_OK;
  } else if (IsEqualGuid(riid, IID_IPlugIn)) {
    *ppv = static_cast<IPlugIn *>(this);
  } else if (IsEqualGuid(riid, IID_IExchangeData)) {
    *ppv = static_cast<IExchangeData *>(this);
  } else if (IsEqualGuid(riid, IID_IPersist)) {
    *ppv = static_cast<IPersist *>(this);
  } else if (IsEqualGuid(riid, IID_IExchangeDataCommand)) {
    *ppv = static_cast<IExchangeDataCommand *>(this);
  } else {
    return bDispatch::QueryInterface(riid, ppv);
  }
  AddRef();
  return S_OK;
}

HRESULT iQVSqlServerSourcePlugin::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  return FindDispIDInList(name, grfdex, id, 0, kMembers);
}

HRESULT iQVSqlServerSourcePlugin::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                           EXCEPINFO *excep, IServiceProvider *caller) {
  // The index is the position in kMembers, so the cases must follow that list: Name 0,
  // PropertyPage 1, DataSource 2.
  switch (IndexFromDispId(id)) {
    case 0:
      return result ? VariantSetString(result, u"ExchangeMSSQL") : S_OK;
    case 1:
      return PageDispatchMember(this, pageDispatch, flags, result);
    case 2: {
      auto *made = new (std::nothrow) iDataSourceFactory(this);
      if (!made) return E_OUTOFMEMORY;
      HRESULT hr = result ? VariantSetDispatch(result, made->AsDispatch()) : S_OK;
      made->Release();
      return hr;
    }
    default:
      return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  }
}

HRESULT iQVSqlServerSourcePlugin::Construct(DISPPARAMS *, VARIANT *result) {
  auto *made = new (std::nothrow) iQVSqlServerSourcePlugin;
  if (!made) return E_OUTOFMEMORY;
  HRESULT hr = result ? VariantSetDispatch(result, made->AsDispatch()) : S_OK;
  made->Release();
  return hr;
}

HRESULT iQVSqlServerSourcePlugin::SetHost(IUnknown *host) {
  return Guarded([&]() -> HRESULT {
    if (biPropertyPage::SetHost(host) == S_FALSE) return S_OK;  // the host it already keeps
    if (LANGID language = QueryHostLanguage(host)) SetLanguage(language);
    return S_OK;
  });
}

HRESULT iQVSqlServerSourcePlugin::SetLanguage(LANGID language) {
  return Guarded([&]() -> HRESULT {
    // The texts are shared by the module, so this changes the language for every plug-in object in
    // it.
    SqlServerTexts().SetLanguageBesideModule(language);
    return S_OK;
  });
}

const WCHAR *iQVSqlServerSourcePlugin::Title() { return SqlServerText(IDS_SQL_PAGE_TITLE); }

namespace {
constexpr ULONG kStoredTextRoom = 65536;
constexpr CONNECTION_FIELDS kFields{IDC_SQL_HOST, IDC_SQL_DATABASE, IDC_SQL_USER, IDC_SQL_PASSWORD, IDC_SQL_QUERY};

}  // namespace

void iQVSqlServerSourcePlugin::OnLoadValues(IQVXmlDocument *, IQVXmlNode *element) {
  std::u16string text(kStoredTextRoom, u'\0');
  if (ReadString(element, u"connect", text.data(), kStoredTextRoom) != S_OK) return;
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  // A text of 65535 characters fills the buffer with its zero and cannot be told from a cut one;
  // the longest accepted has 65534.
  if (text.size() + 1 >= kStoredTextRoom) return;  // not read whole: the page keeps its values
  // Parsed into a local first, so that a text that does not parse leaves pageValues untouched.
  CConnectText read;
  if (!read.Parse(text)) return;
  read.Set(CConnectText::kPassword, u"");  // never kept; asked for on the page
  pageValues = read;
}

void iQVSqlServerSourcePlugin::OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) {
  WriteString(document, element, u"connect", pageValues.Build(false, false).c_str());
}

void iQVSqlServerSourcePlugin::FillControls(HWND window) {
  // The result grid takes the placeholder's place (and its number) once.
  HWND placeholder = GetDlgItem(window, IDC_SQL_GRID);
  // Once swapped, the number leads to the grid's own window and nothing is done. A page window
  // created anew brings a new placeholder, and the same grid object then makes its window there.
  if (placeholder && !(grid && grid->hwnd == placeholder)) {
    RECT area{};
    ::GetWindowRect(placeholder, &area);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT *>(&area), 2);
    if (!grid) grid = new CChartControl;
    // The placeholder goes only after the grid's window exists; if that fails it stays, and the
    // next call tries again.
    if (grid->Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, &area, window)) {
      SetWindowLongPtrW(grid->hwnd, GWLP_ID, IDC_SQL_GRID);
      grid->SetDataHandler(this);
      DestroyWindow(placeholder);
    }
  }
  // The fields follow the page's width, the button its right edge, the grid every edge.
  static const struct {
    UINT id;
    DWORD anchors;
  } kAnchors[] = {
      {IDC_SQL_HOST, RESIZE_LEFT | RESIZE_TOP | RESIZE_RIGHT},
      {IDC_SQL_USER, RESIZE_LEFT | RESIZE_TOP | RESIZE_RIGHT},
      {IDC_SQL_PASSWORD, RESIZE_LEFT | RESIZE_TOP | RESIZE_RIGHT},
      {IDC_SQL_DATABASE, RESIZE_LEFT | RESIZE_TOP | RESIZE_RIGHT},
      {IDC_SQL_QUERY, RESIZE_LEFT | RESIZE_TOP | RESIZE_RIGHT},
      {IDC_SQL_ERROR, RESIZE_LEFT | RESIZE_TOP | RESIZE_RIGHT},
      {IDC_SQL_TEST, RESIZE_TOP | RESIZE_RIGHT},
      {IDC_SQL_GRID, RESIZE_LEFT | RESIZE_TOP | RESIZE_RIGHT | RESIZE_BOTTOM},
  };
  for (const auto &anchor : kAnchors)
    if (HWND control = GetDlgItem(window, int(anchor.id))) AddResizeItem(control, anchor.anchors);
  SetFixedPitch(GetDlgItem(window, IDC_SQL_QUERY), GetStockFont(ANSI_FIXED_FONT), true);
  SetFixedPitch(GetDlgItem(window, IDC_SQL_ERROR), GetStockFont(ANSI_FIXED_FONT), false);
  ShowConnectionFields(window, kFields, pageValues);
}

void iQVSqlServerSourcePlugin::ReadControls(HWND window) {
  ReadConnectionFields(window, kFields, pageValues);
}

void iQVSqlServerSourcePlugin::OnCommand(WPARAM *wParam, LPARAM *lParam) {
  if (LOWORD(*wParam) == IDC_SQL_TEST && HIWORD(*wParam) == BN_CLICKED && PageWindow()) {
    Guarded([&]() -> HRESULT {
      TestConnection(PageWindow());
      return S_OK;
    });
    return;
  }
  biTextsPage::OnCommand(wParam, lParam);
}

// Takes the fields as they stand on the page into pageValues and runs the query while the caller
// waits. The grid draws from testRunner through GetSize and GetText, so it is set up again only
// when the query is done.
void iQVSqlServerSourcePlugin::TestConnection(HWND window) {
  HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  ReadControls(window);
  testRunner.Query(pageValues.Host().c_str(), pageValues.DataBase().c_str(), pageValues.SQL().c_str(),
                   pageValues.User().c_str(), pageValues.Password().c_str());
  SetDlgItemTextW(window, IDC_SQL_ERROR, testRunner.ErrorText().c_str());
  if (grid && grid->hwnd) grid->SetDataHandler(this);  // shows the new result
  SetCursor(previous);
}

HRESULT iQVSqlServerSourcePlugin::Extract(LPCWSTR, UINT, HICON *large, HICON *small, UINT sizes) {
  HICON icons[2] = {};
  try {
    // For sizes 0x00100020 the low word asks for a large icon of 32 pixels and the high word for a
    // small one of 16.
    if (large) icons[0] = SqlServerTexts().LoadIconImage(IDI_SQL_MODULE, LOWORD(sizes), LOWORD(sizes), 0);
    if (small) icons[1] = SqlServerTexts().LoadIconImage(IDI_SQL_MODULE, HIWORD(sizes), HIWORD(sizes), 0);
  } catch (...) {
  }
  // An icon not asked for counts as loaded. If one of two fails, the other is destroyed, so the
  // caller gets nothing to free with E_FAIL.
  const bool whole = (!large || icons[0]) && (!small || icons[1]);
  for (HICON &icon : icons)
    if (!whole && icon) DestroyIcon(icon), icon = nullptr;
  if (large) *large = icons[0];
  if (small) *small = icons[1];
  return whole ? S_OK : E_FAIL;
}

HRESULT iQVSqlServerSourcePlugin::GetOrder(LONG *order) {
  if (!order) return E_POINTER;
  *order = 1000;
  return S_OK;
}

HRESULT iQVSqlServerSourcePlugin::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_QVSqlServerSource;
  return S_OK;
}

HRESULT iQVSqlServerSourcePlugin::OpenSource(const WCHAR *connection, REFIID riid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return Guarded([&]() -> HRESULT {
    if (!connection || !*connection) {
      // Made on first use and kept until the plug-in object ends; FlushSources does not touch it.
      if (!defaultSource) defaultSource = new (std::nothrow) iExchangeData(nullptr, notifier);
      if (!defaultSource) return E_OUTOFMEMORY;
      return defaultSource->QueryInterface(riid, out);
    }
    // The cache's key: the parts without the option section (a text with a time-out, as
    // GetConnection writes it, finds the object it came from).
    // A text without a password (as the data objects hand it out) opens with the one kept
    // for its host and user.
    CConnectText given;
    given.Parse(connection);
    qvsqlserver::KeptPasswords().Fill(given);
    // Built after the kept password is filled in. As the time-out is no part of it, a text with
    // time-out 60 gets the object opened earlier with 30, if the rest agrees.
    const std::u16string key = given.Build(false);
    // A match that does not answer the interface is passed over; if no other fits, a new object is
    // opened.
    for (iExchangeData *source : sources)
      if (source->CacheKey() == key && source->QueryInterface(riid, out) == S_OK) return S_OK;
    sources.reserve(sources.size() + 1);  // room before the new one is made
    auto *made = new (std::nothrow) iExchangeData(given.Build(given.timeOutGiven).c_str(), notifier);
    if (!made) return E_OUTOFMEMORY;
    // No columns means that the query gave no result. QueryInterface is then not reached, and out
    // is still null.
    if (made->Runner().ColumnCount() == 0 || made->QueryInterface(riid, out) != S_OK) {
      if (IsEqualGuid(riid, IID_IExchangeDataInfo) || IsEqualGuid(riid, IID_IPropertyPage)) {
        HRESULT hr = made->QueryInterface(riid, out);  // to mend the connection with; not cached
        made->Release();
        return hr;
      }
      // A QueryInterface that answered something other than S_OK may still have set out; that
      // reference has to go too.
      if (*out) {
        static_cast<IUnknown *>(*out)->Release();
        *out = nullptr;
      }
      // Copied before the Release, which ends the object and its runner.
      error = made->Runner().ErrorText();
      made->Release();
      return E_NOINTERFACE;
    }
    error.clear();
    // The cache takes over the maker's reference, so no Release follows. With the room reserved
    // above, push_back cannot throw and lose the object.
    sources.push_back(made);
    // Only now that the connection has given a result, so a password the server turned down is not
    // kept.
    qvsqlserver::KeptPasswords().Keep(given);
    return S_OK;
  });
}

// The list is emptied before the first Release, so anything run by an object's end finds an empty
// cache and cannot disturb the loop. An object that a caller still holds lives on.
void iQVSqlServerSourcePlugin::FlushSources() {
  std::vector<iExchangeData *> gone;
  gone.swap(sources);
  for (iExchangeData *source : gone) source->Release();
}

HRESULT iQVSqlServerSourcePlugin::GetValue(DWORD code, void *buffer, ULONG *size) {
  if (code != 2) return E_INVALIDARG;
  if (!buffer || !size) return E_POINTER;
  // For an error text of 9 characters the buffer needs 20 bytes: room is 10, and size comes back
  // as 9, without the zero.
  const ULONG room = *size / sizeof(WCHAR);
  if (room < error.size() + 1) return TYPE_E_BUFFERTOOSMALL;
  auto *text = static_cast<WCHAR *>(buffer);
  if (!error.empty()) std::memcpy(text, error.data(), error.size() * sizeof(WCHAR));
  text[error.size()] = 0;
  *size = ULONG(error.size());
  return S_OK;
}

HRESULT iQVSqlServerSourcePlugin::Execute(DWORD command, DWORD_PTR, DWORD_PTR) {
  if (command != 1) return E_INVALIDARG;
  FlushSources();
  return S_OK;
}
