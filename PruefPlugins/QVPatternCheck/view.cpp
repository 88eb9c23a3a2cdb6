// The page's table view: QVWidgets' tree-list view made in the page, its parent window
// object (iWindow), its event sink and the operations on its selection.
#include <interfaces/drawframe.h>
#include <interfaces/proppage.h>
#include "engine.h"
#include "objects/depmod.h"

namespace {

DependentModules &Modules() {
  static DependentModules modules;
  return modules;
}

// The pointer is stored exactly as passed, so the caller must first cast to the base that matches
// the requested id. The reference added here belongs to whoever receives the pointer.
template <class I>
HRESULT Hand(I *object, void **ppv) {
  object->AddRef();
  *ppv = object;
  return S_OK;
}

// The parent window of the tree-list view, with the plug-in as host.
class iWindow final : public bUnk, public IWindow, public IHostDepends {
 public:
  // Holds a counted reference on the host until the destructor gives it back; a null host is
  // allowed. The parent handle is only borrowed and is not destroyed here.
  iWindow(HWND parent, IUnknown *host) : parent(parent), host(host) {
    if (host) host->AddRef();
  }
  ~iWindow() override {
    if (host) host->Release();
  }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IWindow)) return Hand(static_cast<IWindow *>(this), ppv);
    if (IsEqualGuid(riid, IID_IHostDepends)) return Hand(static_cast<IHostDepends *>(this), ppv);
    // A request for the draw frame is passed to the host, so the object handed out is the host's
    // and not this window.
    if (IsEqualGuid(riid, IID_IDrawFrame)) return host ? host->QueryInterface(riid, ppv) : E_NOINTERFACE;
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetWindow(HWND *window) override {
    if (!window) return E_POINTER;
    *window = parent;
    // The handle is written even when the window no longer exists; S_FALSE is then the only sign
    // of it.
    return parent && IsWindow(parent) ? S_OK : S_FALSE;
  }
  HRESULT Create() override { return E_FAIL; }
  HRESULT GetWindowRect(RECT *rect) override {
    if (!rect) return E_POINTER;
    return parent && ::GetWindowRect(parent, rect) ? S_OK : S_FALSE;
  }
  HRESULT Move(RECT *) override { return E_FAIL; }
  HRESULT SetHost(IUnknown *) override { return E_FAIL; }
  // Takes the host's IHostDepends just for this call and lets it answer. The temporary reference
  // is released before returning, while the one in ppv stays with the caller.
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    IHostDepends *depends = nullptr;
    if (!host || FAILED(host->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends))) || !depends)
      return E_NOINTERFACE;
    const HRESULT hr = depends->QueryHostInterface(riid, ppv);
    depends->Release();
    return hr;
  }

 private:
  HWND parent;
  IUnknown *host;
};

}  // namespace

HRESULT bRegexPlugin::GetWidgetInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualGuid(riid, IID_ITableEdit) && !IsEqualGuid(riid, IID_ITreeListView)) return E_NOINTERFACE;
  PFN_DLLGETCLASSOBJECT get = Modules().LoadDependentModule(u"QVWidgets.dll");
  return get ? get(GUID_NULL, riid, ppv) : E_NOINTERFACE;
}

HWND bRegexPlugin::CreateTableView(HWND parent, const RECT *rect, UINT id, IUnknown *data, IUnknown *events) {
  // The view object is fetched once and kept in treeView, so later calls create their window with
  // the same object.
  if (!treeView && (FAILED(GetWidgetInterface(IID_ITreeListView, reinterpret_cast<void **>(&treeView))) || !treeView)) {
    treeView = nullptr;
    return nullptr;
  }
  auto *window = new iWindow(parent, static_cast<IProcessSegments *>(this));
  HWND created = nullptr;
  if (SUCCEEDED(treeView->Create(static_cast<IWindow *>(window), rect)) &&
      SUCCEEDED(treeView->GetWindow(&created)) && created) {
    // The window gets the id only after its creation, so that GetDlgItem on the parent finds it
    // under that number.
    SetWindowLongPtrW(created, GWLP_ID, static_cast<LONG_PTR>(id));
    CopyWindowFont(parent, created);
    treeView->SetData(data);
    treeView->SetEvents(events);
  } else {
    created = nullptr;
  }
  // Drops the reference from new. From here on the object lives only as long as others hold it.
  window->Release();
  LoadEditRow(0);
  return created;
}

HWND bRegexPlugin::ReplaceTablePlaceholder(HWND panel, UINT id) {
  HWND placeholder = panel ? GetDlgItem(panel, static_cast<int>(id)) : nullptr;
  if (!placeholder) return nullptr;
  RECT rect{};
  ::GetWindowRect(placeholder, &rect);
  // Turns both corners from screen into panel coordinates. With the panel's client area starting
  // at 200,300, a corner at 210,320 becomes 10,20. The rectangle has to be taken before the
  // placeholder is destroyed.
  MapWindowPoints(nullptr, panel, reinterpret_cast<POINT *>(&rect), 2);
  DestroyWindow(placeholder);
  return CreateTableView(panel, &rect, id, static_cast<ITreeListDataW *>(TableData()), TableEvents());
}

// Hides the children the page refuses and returns how many remain. Children without a positive id
// are not put to the page. The style bit is tested as well because IsWindowVisible reports false
// for each child while the panel itself is still hidden.
int HideRefusedControls(HWND panel, const vCanShowCallBack &page) {
  int visible = 0;
  for (HWND child = GetWindow(panel, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    const int id = GetDlgCtrlID(child);
    if (id > 0 && !page.CanShow(static_cast<UINT>(id)))
      ShowWindow(child, SW_HIDE);
    else if (IsWindowVisible(child) || (GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE))
      ++visible;
  }
  return visible;
}

// Without a view the outputs stay untouched, so callers set them to -1 beforehand, as
// GetSelectedRow does. A failed query gives -1 for both.
void bRegexPlugin::GetTableCursor(int *column, int *row) {
  if (!treeView) return;
  int c = -1, r = -1;
  if (FAILED(treeView->GetSelectedItem(0, &c, &r))) c = r = -1;
  if (column) *column = c;
  if (row) *row = r;
}

int bRegexPlugin::GetSelectedRow() {
  int column = -1, row = -1;
  GetTableCursor(&column, &row);
  return row < 0 ? -1 : row;
}

void bRegexPlugin::SelectTableRow(int column, int row) {
  if (!treeView) return;
  // Row -1 stands for no row and clears the selection.
  if (row == -1) {
    treeView->SetSelection(nullptr, nullptr, 0);
    return;
  }
  const unsigned item = static_cast<unsigned>(row);
  treeView->SetSelection(&column, &item, 1);
}

void bRegexPlugin::SetTableData(IUnknown *data) {
  if (treeView) treeView->SetData(data);
}

int bRegexPlugin::EditRowInTable() const {
  return rows.FindRow(editRow.Data().src, editRow.Data().dst) >= 0 ? 1 : 0;
}

void bRegexPlugin::CopyWindowFont(HWND from, HWND to) {
  if (!from || !to || !IsWindow(from) || !IsWindow(to)) return;
  SendMessageW(to, WM_SETFONT, static_cast<WPARAM>(SendMessageW(from, WM_GETFONT, 0, 0)), TRUE);
}

// ---- the view's events ----

HRESULT bRegexPlugin::notify::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_ITreeListEvents) || IsEqualGuid(riid, IID_IUnknown)) {
    *ppv = static_cast<ITreeListEvents *>(this);
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT bRegexPlugin::notify::OnSelectItem(ITreeListView *, unsigned item) {
  owner.LoadEditRow(static_cast<int>(item));
  return S_OK;
}

// With several rows selected, the first one reported goes into the edit row; an empty selection
// passes -1.
HRESULT bRegexPlugin::notify::OnSelectionChanged(ITreeListView *, const unsigned *items, unsigned count) {
  owner.LoadEditRow(count && items ? static_cast<int>(items[0]) : -1);
  return S_OK;
}
