// The single-check result page: its own error list and run, the table over the list with a
// row order, the segment displays, the frame host the list and the checks talk to, and the
// embedded result page.
#include "singleresult.h"

#include <algorithm>
#include <string_view>
#include <interfaces/drawframe.h>
#include <interfaces/plugin.h>
#include "corepage.h"
#include "coretexts.h"
#include "display.h"
#include "errlist.h"
#include "objects/guarded.h"
#include "processfiles.h"
#include "tablelayout.h"
#include "treelist/treelistview.h"

namespace {

// Shows the findings of a run through a view whose rows are indirect. The view asks the data
// adapter, which turns a table row into a list row through the row order and reads that cell from
// the list; events take the same mapping on their way to the list, and selections the list sets
// come back through the frame table in the opposite direction. The adapters own no rows and look
// up the page's current list at each call, so Run can replace the list while the view keeps the
// same pointers. Run depends on its sequence: undo the layout, drop the old list, connect the new
// one, run the checks, choose the layout, and only then build the row order.
constexpr UINT kTitle = 1202;
constexpr int kViewStyle = 11;

// Gives back the one reference each entry holds and empties the vector, so a second call finds
// nothing to release. Entries must not be null; the code that fills these vectors filters null out
// beforehand.
template <class T>
void ReleaseAll(std::vector<T *> &items) {
  for (T *item : items) item->Release();
  items.clear();
}

}  // namespace

// ---- the row order ----

void CRowOrder::All(ULONG rows) {
  // The result is the identity: 3 rows give {0, 1, 2}, and 0 rows give an empty order that shows
  // nothing.
  order.resize(rows);
  for (ULONG r = 0; r < rows; ++r) order[r] = r;
}

// A row stays only when it meets all criteria together, and kept rows stay in list order. The old
// order is dropped first, so a null table or a failed size query leaves an empty table, not stale
// rows.
void CRowOrder::Narrow(ITableDataW *data, const CRITERION *criteria, ULONG count) {
  order.clear();
  int columns = 0, rows = 0;
  if (!data || FAILED(data->GetSize(&columns, &rows))) return;
  for (int r = 0; r < rows; ++r) {
    bool keep = true;
    // The test on keep ends the loop at the first miss, so no further cells are fetched for a
    // rejected row. With count 0 the loop never runs and the row is kept.
    for (ULONG k = 0; k < count && keep; ++k) {
      const CRITERION &c = criteria[k];
      // Skips the criterion, not the row: with 3 columns, a criterion on column 5 or on column -1
      // excludes nothing. The check must come before GetText, which then gets only columns in
      // range.
      if (c.column < 0 || c.column >= columns) continue;
      const WCHAR *cell = data->GetText(c.column, r);
      // The fallbacks keep null pointers out of the string_view constructor, which would read
      // through them to find the length.
      const std::u16string_view text(cell ? cell : u""), wanted(c.text ? c.text : u"");
      keep = c.exact ? text == wanted : text.find(wanted) != std::u16string_view::npos;
    }
    if (keep) order.push_back(static_cast<ULONG>(r));
  }
}

// Searches the order for the position of a list row: with order {2, 5, 7}, list row 5 gives 1 and
// list row 3 gives -1. The search is linear, so its cost grows with the rows shown.
LONG CRowOrder::TableRow(ULONG listRow) const {
  const auto at = std::find(order.begin(), order.end(), listRow);
  return at == order.end() ? -1 : static_cast<LONG>(at - order.begin());
}

// ---- the inner faces; their counts are the page's ----

// The table's data: the list's ITableDataW with the rows mapped through the row order.
class iPageSingleResult::TLD final : public ITreeListDataW, public ITreeListDataDraw {
 public:
  // Keeps a plain pointer without a reference. Counting is forwarded to the page and the page
  // deletes this object in its destructor, so a reference held here would keep the page alive for
  // good.
  explicit TLD(iPageSingleResult *page) : page(page) {}
  // The page answers for its faces, so a caller gets the same set of interfaces whichever face it
  // asks; for the table data interfaces the page hands this object back.
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return page->QueryInterface(riid, ppv); }
  ULONG AddRef() override { return page->AddRef(); }
  ULONG Release() override { return page->Release(); }

  // Fetches the list's table anew for each call, because Run replaces the list. The reference is
  // held until the call has finished, and without a list the result is E_NOTIMPL.
  template <class Use>
  HRESULT With(Use use) {
    ITableDataW *data = page->ListData();
    if (!data) return E_NOTIMPL;
    const HRESULT hr = Guarded([&] { return use(data); });
    data->Release();
    return hr;
  }
  // Table row to list row: with order {2, 5}, item 1 gives 5. An item past the end, such as 4,
  // comes back unchanged.
  int Row(unsigned item) const { return static_cast<int>(page->order.ListRow(item)); }

  // Columns come from the list, but the row count is the length of the row order: a list of 10
  // rows with 3 kept reports 3. The list's own count goes into a local and is dropped.
  HRESULT GetSize(int *columns, int *items) override {
    return With([&](ITableDataW *data) {
      // The pointer check sits inside the call, so without a list even null pointers get
      // E_NOTIMPL.
      if (!columns || !items) return E_POINTER;
      int rows = 0;
      const HRESULT hr = data->GetSize(columns, &rows);
      *items = static_cast<int>(page->order.Used());
      return hr;
    });
  }
  HRESULT GetColumnTitle(unsigned column, const WCHAR **text) override {
    return With([&](ITableDataW *data) {
      if (!text) return E_POINTER;
      *text = data->GetColumnTitle(static_cast<int>(column));
      return S_OK;
    });
  }
  HRESULT GetText(unsigned column, unsigned item, const WCHAR **text) override {
    return With([&](ITableDataW *data) {
      if (!text) return E_POINTER;
      *text = data->GetText(static_cast<int>(column), Row(item));
      return S_OK;
    });
  }
  HRESULT SetText(unsigned column, unsigned item, const WCHAR *text) override {
    return With([&](ITableDataW *data) { return data->SetText(static_cast<int>(column), Row(item), text); });
  }
  HRESULT GetItemInfo(unsigned column, unsigned item, int *flags) override {
    return With([&](ITableDataW *data) {
      if (!flags) return E_POINTER;
      int cell = 0;
      // Translates two cell bits into the view's flags. Bit 4 adds 0x10000000, and a missing bit 8
      // adds 6: 0 gives 6, 4 gives 0x10000006, 8 gives 0 and 12 gives 0x10000000.
      const HRESULT hr = data->GetCellFlags(static_cast<int>(column), Row(item), &cell);
      *flags = ((cell & 4) ? 0x10000000 : 0) | ((cell & 8) ? 0 : 6);
      return hr;
    });
  }
  // Gives E_NOTIMPL with or without a list and leaves the output untouched, as do the colour and
  // extent queries below.
  HRESULT GetParent(unsigned, unsigned *) override {
    return With([](ITableDataW *) { return E_NOTIMPL; });
  }
  HRESULT GetTextColor(unsigned, unsigned, COLORREF *) override {
    return With([](ITableDataW *) { return E_NOTIMPL; });
  }
  HRESULT GetExtent(unsigned, unsigned, int[2]) override {
    return With([](ITableDataW *) { return E_NOTIMPL; });
  }
  HRESULT DrawCell(HDC dc, unsigned column, unsigned item, const RECT *cell) override {
    // The list's DrawCell takes the rectangle before the column and row, while its PreDrawCell and
    // PostDrawCell take it last.
    return With([&](ITableDataW *data) { return data->DrawCell(dc, cell, static_cast<int>(column), Row(item), 0); });
  }
  HRESULT PreDrawCell(HDC dc, unsigned column, unsigned item, const RECT *cell) override {
    return With([&](ITableDataW *data) { return data->PreDrawCell(dc, static_cast<int>(column), Row(item), cell); });
  }
  HRESULT PostDrawCell(HDC dc, unsigned column, unsigned item, const RECT *cell) override {
    return With([&](ITableDataW *data) { return data->PostDrawCell(dc, static_cast<int>(column), Row(item), cell); });
  }

 private:
  iPageSingleResult *page;
};

// The table's events: the list's own, with the rows mapped.
class iPageSingleResult::TLE final : public ITreeListEvents, public ITreeListReflectCommand {
 public:
  explicit TLE(iPageSingleResult *page) : page(page) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    // The reflect interface is answered here because the page's own QueryInterface does not name
    // it; all other requests go to the page.
    if (ppv && IsEqualGuid(riid, IID_ITreeListReflectCommand)) {
      *ppv = static_cast<ITreeListReflectCommand *>(this);
      AddRef();
      return S_OK;
    }
    return page->QueryInterface(riid, ppv);
  }
  ULONG AddRef() override { return page->AddRef(); }
  ULONG Release() override { return page->Release(); }

  // Asks the current list for its event face at each call, since the list changes with every run.
  // Without a list or without that face the result is E_FAIL, where the data adapter gives
  // E_NOTIMPL.
  template <class Use>
  HRESULT With(Use use) {
    ITreeListEvents *events = nullptr;
    if (!page->list || FAILED(page->list->QueryInterface(IID_ITreeListEvents, reinterpret_cast<void **>(&events))) ||
        !events)
      return E_FAIL;
    const HRESULT hr = Guarded([&] { return use(events); });
    events->Release();
    return hr;
  }
  // A number past the row order passes through unchanged, so an all-ones "no item" value would
  // reach the list as it is.
  unsigned Row(unsigned item) const { return static_cast<unsigned>(page->order.ListRow(item)); }

  HRESULT OnUnselect(ITreeListView *view, unsigned item) override {
    return With([&](ITreeListEvents *e) { return e->OnUnselect(view, Row(item)); });
  }
  HRESULT OnSelectItem(ITreeListView *view, unsigned item) override {
    return With([&](ITreeListEvents *e) { return e->OnSelectItem(view, Row(item)); });
  }
  HRESULT OnSelectionChanged(ITreeListView *view, const unsigned *items, unsigned count) override {
    return With([&](ITreeListEvents *e) {
      // A null items pointer gives an empty selection whatever count says. With order {2, 5, 7},
      // items {0, 2} become rows {2, 7}; the vector lives only for this call.
      std::vector<unsigned> rows(items ? count : 0);
      for (size_t k = 0; k < rows.size(); ++k) rows[k] = Row(items[k]);
      return e->OnSelectionChanged(view, rows.data(), static_cast<unsigned>(rows.size()));
    });
  }
  HRESULT OnMouse(ITreeListView *view, unsigned message, unsigned column, unsigned item) override {
    return With([&](ITreeListEvents *e) { return e->OnMouse(view, message, column, Row(item)); });
  }
  HRESULT OnCollapsed(ITreeListView *view, unsigned item) override {
    return With([&](ITreeListEvents *e) { return e->OnCollapsed(view, Row(item)); });
  }
  HRESULT OnExpanded(ITreeListView *view, unsigned item) override {
    return With([&](ITreeListEvents *e) { return e->OnExpanded(view, Row(item)); });
  }
  HRESULT CellEvent(ITreeListView *view, unsigned column, unsigned item) override {
    return With([&](ITreeListEvents *e) { return e->CellEvent(view, column, Row(item)); });
  }
  HRESULT OnHeaderClick(ITreeListView *view, unsigned column) override {
    return With([&](ITreeListEvents *e) { return e->OnHeaderClick(view, column); });
  }
  HRESULT OnCreated(HWND window) override {
    return With([&](ITreeListEvents *e) { return e->OnCreated(window); });
  }
  HRESULT OnDestroyed(HWND window) override {
    return With([&](ITreeListEvents *e) { return e->OnDestroyed(window); });
  }
  HRESULT OnBeforeLayout(ITreeListView *view, ITreeListDataW *data) override {
    return With([&](ITreeListEvents *e) { return e->OnBeforeLayout(view, data); });
  }
  HRESULT OnAfterLayout(ITreeListView *view, ITreeListDataW *data) override {
    return With([&](ITreeListEvents *e) { return e->OnAfterLayout(view, data); });
  }
  // Only "select all" stays with the view's owner.
  HRESULT IsReflected(unsigned command) override { return command == 106 ? S_OK : S_FALSE; }

 private:
  iPageSingleResult *page;
};

// The page's table as the list sees the main window's: selections in list rows.
class iPageSingleResult::iFrameTable final : public bUnk, public IFrameTable {
 public:
  explicit iFrameTable(iPageSingleResult *page) : page(page) {}
  // Unlike the adapters this object has its own reference count and can outlive the page. Once
  // detached, View returns null and the methods that need the view answer E_NOTIMPL.
  void Detach() { page = nullptr; }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Its own IFrameTable must be tested before the view is asked, otherwise a caller could bypass
    // the row mapping.
    if (IsEqualGuid(riid, IID_IFrameTable)) {
      *ppv = static_cast<IFrameTable *>(this);
      AddRef();
      return S_OK;
    }
    // Other interfaces come straight from the view and therefore speak in table rows, without
    // mapping. Only what the view declines reaches the base.
    if (ITreeListView *view = View(); view && SUCCEEDED(view->QueryInterface(riid, ppv))) return S_OK;
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)

  ITreeListView *View() const { return page ? page->View() : nullptr; }
  HRESULT SetStyle(DWORD flags) override {
    ITreeListView *view = View();
    return view ? view->SetStyle(static_cast<int>(flags)) : E_NOTIMPL;
  }
  HRESULT GetStyle(DWORD *flags) override {
    ITreeListView *view = View();
    if (!view) return E_NOTIMPL;
    if (!flags) return E_POINTER;
    int style = 0;
    const HRESULT hr = view->GetStyle(&style);
    *flags = static_cast<DWORD>(style);
    return hr;
  }
  // The list hands its rows again after a filter change or a new order: the page's own
  // narrowing follows them.
  HRESULT SetData(IUnknown *) override {
    // While Run fills the list, ordered is false, so hand-overs made then leave the empty order
    // alone.
    if (page && page->ordered) page->ApplyNarrowing();
    ITreeListView *view = View();
    // The argument is ignored and the view gets the page's adapter again, because the list's own
    // table would show rows without the row order. A detached page cannot get here, as View is
    // null then.
    return view ? view->SetData(static_cast<ITreeListDataW *>(page->data)) : E_NOTIMPL;
  }
  HRESULT SetEvents(IUnknown *) override { return E_NOTIMPL; }
  HRESULT SetFont(const LOGFONTW *) override { return E_NOTIMPL; }
  HRESULT GetSelection(LONG *row, LONG *column) override {
    ITreeListView *view = View();
    if (!view) return E_NOTIMPL;
    if (!row || !column) return E_POINTER;
    int count = 0, c = -1, item = -1;
    *row = *column = -1;
    // Only the first selected item is reported, as a list row: with order {2, 5, 7}, item 1 gives
    // row 5. No selection is not an error: both outputs stay -1 and the result is S_OK.
    if (SUCCEEDED(view->GetSelectedCount(&count)) && count > 0 && SUCCEEDED(view->GetSelectedItem(0, &c, &item)) &&
        item >= 0) {
      *row = static_cast<LONG>(page->order.ListRow(static_cast<unsigned>(item)));
      *column = c;
    }
    return S_OK;
  }
  HRESULT SetSelection(LONG row, LONG column) override {
    ITreeListView *view = View();
    if (!view) return E_NOTIMPL;
    // With order {2, 5, 7}, list row 5 selects item 1. A negative row, a row the narrowing hides,
    // or column -1 passes a count of 0 instead.
    const LONG tableRow = row < 0 ? -1 : page->order.TableRow(static_cast<ULONG>(row));
    const bool valid = tableRow != -1 && column != -1;
    const int columns[1] = {static_cast<int>(column)};
    const unsigned items[1] = {static_cast<unsigned>(tableRow)};
    return view->SetSelection(columns, items, valid ? 1 : 0);
  }

 private:
  ~iFrameTable() override = default;
  iPageSingleResult *page;
};

// The frame host the list and the checks talk to.
class iPageSingleResult::FrameHost final : public IFrameHost {
 public:
  // Answers the queries for the table view and the two displays and refuses the other frame calls
  // with E_NOTIMPL. It is counted and deleted by the page like the data and event adapters.
  explicit FrameHost(iPageSingleResult *page) : page(page) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return page->QueryInterface(riid, ppv); }
  ULONG AddRef() override { return page->AddRef(); }
  ULONG Release() override { return page->Release(); }
  HRESULT SetTitle(const WCHAR *) override { return E_NOTIMPL; }
  HRESULT SetBusy(BOOL) override { return E_NOTIMPL; }
  HRESULT QueryTableView(REFIID riid, void **ppv) override {
    return page->frameTable ? page->frameTable->QueryInterface(riid, ppv) : E_NOTIMPL;
  }
  HRESULT GetStatus(REFIID, void **) override { return E_NOTIMPL; }
  HRESULT QuerySourceDisplay(REFIID riid, void **ppv) override {
    return page->source ? page->source->QueryInterface(riid, ppv) : E_NOTIMPL;
  }
  HRESULT QueryTargetDisplay(REFIID riid, void **ppv) override {
    return page->target ? page->target->QueryInterface(riid, ppv) : E_NOTIMPL;
  }
  HRESULT QueryBar(REFIID, void **) override { return E_NOTIMPL; }
  HRESULT QueryPluginToolbar(REFIID, void **) override { return E_NOTIMPL; }
  HRESULT EnableFrame(BOOL) override { return E_NOTIMPL; }
  HRESULT RebuildMenu() override { return E_NOTIMPL; }
  HRESULT UpdateCommands() override { return E_NOTIMPL; }
  HRESULT SetUILanguage(LANGID) override { return E_NOTIMPL; }

 private:
  iPageSingleResult *page;
};

// ---- the page ----

iPageSingleResult::iPageSingleResult()
    : biPropertyPage(u"kern.single"), data(new TLD(this)), events(new TLE(this)), frameHost(new FrameHost(this)) {
  // The adapters and the frame table receive a page still under construction; their constructors
  // only store the pointer.
  connector = new CHostConn::iHostConnector(static_cast<IPropertyPage *>(this));
  frameTable = new iFrameTable(this);
  source = new iSrcDisplay(this);
  target = new iDstDisplay(this);
  // The platform's own rich-edit module: the loader never looks for it in the current folder.
  richEdit = LoadLibraryW(u"RICHED32.DLL");
}

iPageSingleResult::~iPageSingleResult() {
  ReleaseHostConnector(connector);
  ReleaseAll(plugins);
  ReleaseAll(documents);
  // The layout is restored while the list and the frame table still exist, since Restore works on
  // both.
  if (layout) {
    viErrorList *internal = nullptr;
    if (list && SUCCEEDED(list->QueryInterface(IID_viErrorList, reinterpret_cast<void **>(&internal))) && internal) {
      layout->Restore(internal, static_cast<IFrameTable *>(frameTable));
      internal->Release();
    }
    delete layout;
  }
  // The pointer is cleared before the list goes, so any call the list makes back through the frame
  // table finds no view.
  if (view) view->Release();
  view = nullptr;
  ReleaseList();
  for (bDisplaySourceTarget *display : {static_cast<bDisplaySourceTarget *>(source), static_cast<bDisplaySourceTarget *>(target)}) {
    display->Close();
    display->Release();
  }
  // Detach must precede Release: someone else may still hold the frame table, and it would
  // otherwise keep a pointer to a dead page.
  frameTable->Detach();
  frameTable->Release();
  if (project) project->Release();
  if (embedded) embedded->Release();
  if (richEdit) FreeLibrary(richEdit);
  // The adapters go last. They have no count of their own, and the view and the list released
  // above may still call through them until then.
  delete data;
  delete events;
  delete frameHost;
}

HRESULT iPageSingleResult::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // IUnknown is given out through IPropertyPage each time, because the class has several interface
  // bases and COM needs one constant identity pointer.
  if (IsEqualGuid(riid, IID_IUnknown)) {
    *ppv = static_cast<IPropertyPage *>(this);
  } else if (IsEqualGuid(riid, IID_IPersist)) {
    *ppv = static_cast<IPersist *>(this);
  } else if (IsEqualGuid(riid, IID_INode) || IsEqualGuid(riid, IID_INodeEx)) {
    *ppv = static_cast<INodeEx *>(this);
  } else if (IsEqualGuid(riid, IID_ITreeListData)) {
    *ppv = static_cast<ITreeListDataW *>(data);
  } else if (IsEqualGuid(riid, IID_ITreeListDataDraw)) {
    *ppv = static_cast<ITreeListDataDraw *>(data);
  } else if (IsEqualGuid(riid, IID_ITreeListEvents)) {
    *ppv = static_cast<ITreeListEvents *>(events);
  } else if (IsEqualGuid(riid, IID_IFrameHost)) {
    *ppv = static_cast<IFrameHost *>(frameHost);
  } else if (IsEqualGuid(riid, IID_IDrawFrame)) {
    // Returns at once, as does the base query below: both count the reference themselves, and
    // falling through to AddRef would count it twice.
    return biPropertyPage::QueryHostInterface(riid, ppv);
  } else {
    return biPropertyPage::QueryInterface(riid, ppv);
  }
  AddRef();
  return S_OK;
}

HRESULT iPageSingleResult::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_PageSingleResult;
  return S_OK;
}

// S_OK needs a list, its report face, a successful count and at least one error; in any other case
// the page reports S_FALSE.
HRESULT iPageSingleResult::Validate() {
  IErrorListReport *report = nullptr;
  if (!list || FAILED(list->QueryInterface(IID_IErrorListReport, reinterpret_cast<void **>(&report))) || !report)
    return S_FALSE;
  ULONG count = 0;
  const HRESULT hr = report->GetErrorCount(&count);
  report->Release();
  return SUCCEEDED(hr) && count != 0 ? S_OK : S_FALSE;
}

HRESULT iPageSingleResult::TranslateAccelerator(MSG *msg) {
  if (!msg) return E_POINTER;
  HWND table = nullptr;
  // The view gets the key only when its own window has the focus. Keys it does not use, and keys
  // for other controls, go on to the page's normal handling.
  if (view && SUCCEEDED(view->GetWindow(&table)) && table && GetFocus() == table && view->TranslateAccelerator(msg))
    return S_OK;
  return biPropertyPage::TranslateAccelerator(msg);
}

// The list and the view answer for themselves here. When one of them is missing the answer is
// E_NOINTERFACE, without asking the base.
HRESULT iPageSingleResult::QueryHostInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IErrorList)) return list ? list->QueryInterface(riid, ppv) : E_NOINTERFACE;
  if (IsEqualGuid(riid, IID_ITreeListView)) return view ? view->QueryInterface(riid, ppv) : E_NOINTERFACE;
  return biPropertyPage::QueryHostInterface(riid, ppv);
}

ITreeListView *iPageSingleResult::View() const { return view; }

ITableDataW *iPageSingleResult::ListData() const {
  ITableDataW *table = nullptr;
  if (!list || FAILED(list->QueryInterface(IID_ITableDataW, reinterpret_cast<void **>(&table)))) return nullptr;
  return table;
}

// ---- the window ----

const DLGTEMPLATE *iPageSingleResult::GetTemplate(DWORD *size) { return CorePageTemplate(kTemplate, size); }

bool iPageSingleResult::Create(HWND parent) { return CreateCorePage(*this, parent); }

int iPageSingleResult::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  return CorePageTitle(kTitle, buffer, capacity, helpContext);
}

int iPageSingleResult::GetHelpFile(WCHAR *buffer, int capacity) { return NoPageHelpFile(buffer, capacity); }

void iPageSingleResult::OnInitDialog() {
  InitPage();
  RECT client{};
  GetClientRect(hwnd, &client);
  pageSize = SIZE{client.right - client.left, client.bottom - client.top};
  // The table is made first because CreateDisplays ends with a resize pass, which then covers the
  // table's window as well.
  CreateTable();
  CreateDisplays();
  FinishInit();
}

void iPageSingleResult::CreateTable() {
  HWND placeholder = GetDlgItem(hwnd, kTablePlace);
  if (!placeholder) return;
  RECT area{};
  ::GetWindowRect(placeholder, &area);
  // Turns the screen rectangle into page coordinates; the count of 2 stands for the two corner
  // points that make up a RECT.
  MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT *>(&area), 2);
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
  // The view object outlives its window, so a page window created again reuses it and sets the
  // style only once.
  if (!view) {
    view = new (std::nothrow) iTreeListView();
    if (!view) return;
    view->SetStyle(kViewStyle);
  }
  if (FAILED(view->Create(static_cast<IWindow *>(this), &area))) return;
  // The placeholder goes only after the view's window has been created; on failure the early
  // return above leaves it in place.
  DestroyWindow(placeholder);
  HWND window = nullptr;
  if (SUCCEEDED(view->GetWindow(&window)) && window) {
    // The new window takes over the placeholder's control id, so GetDlgItem with kTablePlace finds
    // it from now on.
    SetWindowLongPtrW(window, GWLP_ID, kTablePlace);
    SetWindowLongPtrW(window, GWL_STYLE, GetWindowLongPtrW(window, GWL_STYLE) | WS_TABSTOP);
    if (font) SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    AddResizeItem(window, 15);
  }
  // Needed at each creation and not only the first, because OnNcDestroy takes both away from the
  // view.
  view->SetData(static_cast<ITreeListDataW *>(data));
  view->SetEvents(static_cast<ITreeListEvents *>(events));
}

void iPageSingleResult::CreateDisplays() {
  const struct {
    bDisplaySourceTarget *display;
    UINT place, label;
    DWORD code;
  } sides[] = {{source, kSourcePlace, kSourceLabel, 73}, {target, kTargetPlace, kTargetLabel, 28}};
  for (const auto &side : sides) {
    HWND place = GetDlgItem(hwnd, static_cast<int>(side.place));
    // Follows whichever window ends up visible: the edit control, or the browser that replaces it.
    // Only that one is registered for resizing, since the other has been destroyed.
    HWND shown = place;
    if (place) {
      RECT area{};
      ::GetWindowRect(place, &area);
      MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT *>(&area), 2);
      if (HWND browser = side.display->Create(hwnd, WS_CHILD | WS_VISIBLE, area)) {
        DestroyWindow(place);
        shown = browser;
      } else {
        // Without a browser the edit shows the text (rich edit when the module is there).
        side.display->BindEditWindow(place);
      }
    }
    if (shown) AddResizeItem(shown, side.code);
    if (HWND label = GetDlgItem(hwnd, static_cast<int>(side.label))) AddResizeItem(label, side.code);
  }
  // Runs after both sides are registered, so one pass places all the items.
  ApplyResizing();
}

void iPageSingleResult::ApplyResizing() {
  RECT client{};
  if (hwnd && GetClientRect(hwnd, &client)) ResizeItems(client.right - client.left, client.bottom - client.top);
}

void iPageSingleResult::FillControls(HWND) { ApplyResizing(); }

// Undoes the layout and forgets it. Run calls this before it releases the list, because Restore
// needs the list the layout was applied to. The layout is deleted even when there is no list to
// restore.
void iPageSingleResult::ReadControls(HWND) {
  if (!layout) return;
  viErrorList *internal = nullptr;
  if (list && SUCCEEDED(list->QueryInterface(IID_viErrorList, reinterpret_cast<void **>(&internal))) && internal) {
    layout->Restore(internal, static_cast<IFrameTable *>(frameTable));
    internal->Release();
  }
  RefreshView();
  delete layout;
  layout = nullptr;
}

void iPageSingleResult::OnActivated(HWND) { Run(); }

HRESULT iPageSingleResult::Deactivate() {
  // The embedded page is only deactivated here; its reference stays until a later run or the
  // destructor releases it.
  if (embedded) embedded->Deactivate();
  return biPropertyPage::Deactivate();
}

void iPageSingleResult::OnNcDestroy() {
  // The view holds the page's data and events (counted as the page): let them go with the window.
  if (view) {
    view->SetData(nullptr);
    view->SetEvents(nullptr);
  }
  // The destructor closes the displays again, so Close has to bear a second call.
  for (bDisplaySourceTarget *display : {static_cast<bDisplaySourceTarget *>(source), static_cast<bDisplaySourceTarget *>(target)})
    display->Close();
  biPropertyPage::OnNcDestroy();
}

void iPageSingleResult::RefreshView() {
  // The adapter pointer is the same as before; handing it over again tells the view that the rows
  // behind it have changed.
  if (view) view->SetData(static_cast<ITreeListDataW *>(data));
}

// ---- the owner's operations ----

void iPageSingleResult::AddPluginNode(INode *node) {
  if (!node) return;
  node->AddRef();
  plugins.push_back(node);
}

void iPageSingleResult::AddDocument(IImportFilter *filter) {
  if (!filter) return;
  filter->AddRef();
  documents.push_back(filter);
}

void iPageSingleResult::ClearPluginNodes() { ReleaseAll(plugins); }

void iPageSingleResult::ClearAll() {
  ReleaseAll(plugins);
  ReleaseAll(documents);
}

void iPageSingleResult::SetProject(IDispatch *value) {
  // The new reference is taken before the old one is released, so passing the current project
  // again cannot destroy it in between. Null simply clears the project.
  if (value) value->AddRef();
  if (project) project->Release();
  project = value;
}

void iPageSingleResult::NarrowRows(const CRowOrder::CRITERION *criteria, ULONG count) {
  // The texts are copied because the narrowing is applied again long after the caller's strings
  // may be gone. The copy is built aside, so criteria pointing into the present narrowing stay
  // readable until it is replaced.
  std::vector<KEPT_CRITERION> kept;
  for (ULONG k = 0; k < count; ++k) kept.push_back({criteria[k].column, criteria[k].text ? criteria[k].text : u"", criteria[k].exact});
  narrowing = std::move(kept);
  ApplyNarrowing();
  RefreshView();
}

void iPageSingleResult::ApplyNarrowing() {
  ITableDataW *table = ListData();
  if (narrowing.empty()) {
    int columns = 0, rows = 0;
    // A failed size query counts as no rows, the same as a missing list, so the table turns out
    // empty.
    if (table && FAILED(table->GetSize(&columns, &rows))) rows = 0;
    order.All(static_cast<ULONG>(std::max(rows, 0)));
  } else {
    std::vector<CRowOrder::CRITERION> criteria;
    // The criteria borrow their text pointers from the kept strings, which must not change until
    // Narrow has returned.
    for (const KEPT_CRITERION &c : narrowing) criteria.push_back({c.column, c.text.c_str(), c.exact});
    order.Narrow(table, criteria.data(), static_cast<ULONG>(criteria.size()));
  }
  if (table) table->Release();
  // From here on the list's hand-overs through the frame table rebuild the order themselves.
  ordered = true;
}

void iPageSingleResult::NarrowRows(const WCHAR *first, const WCHAR *second) {
  CRowOrder::CRITERION criteria[2];
  ULONG count = 0;
  // The shared counter packs the criteria without gaps: with only second given, its criterion
  // lands at index 0 and count is 1.
  if (first && *first) criteria[count++] = {1, first, true};
  if (second && *second) criteria[count++] = {2, second, false};
  if (count == 0) return AllRows();
  NarrowRows(criteria, count);
}

void iPageSingleResult::AllRows() {
  narrowing.clear();
  ApplyNarrowing();
  RefreshView();
}

// ---- the run ----

void iPageSingleResult::CancelRun() {
  // The pointer is set only while Run's driver exists on the stack, so outside a run this does
  // nothing.
  if (running) running->Cancel();
}

void iPageSingleResult::ReleaseList() {
  if (!list) return;
  IHostDepends *depends = nullptr;
  if (SUCCEEDED(list->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends))) && depends) {
    // The host is taken away before the release, because another holder may keep the list alive
    // and it must not go on calling this page.
    depends->SetHost(nullptr);
    depends->Release();
  }
  list->Release();
  list = nullptr;
}

void iPageSingleResult::ChooseLayout(IUnknown *const *checks, size_t count) {
  sourceTarget = WantsSourceTarget(checks, count);
  // The view is refreshed only after the switch, so that it reads its rows under the new layout.
  SwitchListLayout(layout, list, static_cast<IFrameTable *>(frameTable), sourceTarget);
  RefreshView();
}

void iPageSingleResult::Run() {
  // Must come before ReleaseList: the layout can be undone only on the list it was applied to.
  if (layout) ReadControls(hwnd);
  ReleaseList();
  ERRORLIST_CREATE create{1, 1};
  if (FAILED(CreateErrorList(nullptr, &create, IID_IErrorList, reinterpret_cast<void **>(&list)))) list = nullptr;
  if (list) {
    IHostDepends *depends = nullptr;
    if (SUCCEEDED(list->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends))) && depends) {
      // The host is connected before the checks run, so the list can already reach the page's
      // table and displays while it is being filled.
      depends->SetHost(connector);
      depends->Release();
    }
  }
  source->SetText(u"");
  target->SetText(u"");
  if (view) view->SetSelection(nullptr, nullptr, 0);
  // The table shows no rows while the run goes on; clearing ordered keeps the list's hand-overs
  // from filling it early.
  ordered = false;
  order.All(0);
  RefreshView();
  // Without a project or a list the run ends here, with an empty table and cleared displays.
  if (!project || !list) return;
  if (embedded) embedded->Release();
  embedded = nullptr;
  std::vector<IProcessSegments *> checks;
  for (INode *node : plugins) {
    IOptionalElement *optional = nullptr;
    // A node without IOptionalElement has no checked state to read and is left out of the run.
    if (FAILED(node->QueryInterface(IID_IOptionalElement, reinterpret_cast<void **>(&optional))) || !optional) continue;
    // Compared with S_OK and not with SUCCEEDED, because S_FALSE is a success code too and would
    // count as yes.
    const bool on = optional->IsEnabled() == S_OK && optional->IsChecked() == S_OK;
    optional->Release();
    IProcessSegments *check = nullptr;
    if (on && SUCCEEDED(node->QueryInterface(IID_IProcessSegments, reinterpret_cast<void **>(&check))) && check)
      checks.push_back(check);
  }
  {
    // The driver lives only in this block, so it is gone before the table and the layout are
    // rebuilt.
    CProcessFiles run;
    run.SetImportFilters(documents.data(), static_cast<ULONG>(documents.size()));
    run.SetCheckPlugins(checks.data(), static_cast<ULONG>(checks.size()));
    run.StartProgress(hwnd, FALSE, nullptr);
    // Points at a local object, so it must be null again before the block ends; CancelRun and
    // Running rely on that.
    running = &run;
    run.Run(project, list, FALSE);
    running = nullptr;
    run.StopProgress();
  }
  if (ITableDataW *table = ListData()) {
    table->ResetView();
    table->Release();
  }
  if (view) {
    view->SetData(static_cast<ITreeListDataW *>(data));
    view->SetEvents(static_cast<ITreeListEvents *>(events));
  }
  // An array of IProcessSegments pointers cannot be passed as an array of IUnknown pointers, so
  // each one is converted. The copies hold no references, hence checks is released only after
  // ChooseLayout.
  std::vector<IUnknown *> unknowns(checks.begin(), checks.end());
  ChooseLayout(unknowns.data(), unknowns.size());
  ReleaseAll(checks);
  // Drops the narrowing of an earlier run and sets ordered, so the new findings all show until the
  // owner narrows them again.
  AllRows();
  viErrorList *internal = nullptr;
  if (SUCCEEDED(list->QueryInterface(IID_viErrorList, reinterpret_cast<void **>(&internal))) && internal) {
    // The reference received here belongs to the page and is released by the next run that gets
    // this far, or by the destructor.
    if (FAILED(internal->GetResultPage(reinterpret_cast<void **>(&embedded)))) embedded = nullptr;
    internal->Release();
  }
  if (embedded && hwnd) {
    RECT empty{};
    // The page is activated with an empty rectangle, so it takes no room when it appears; the
    // owner reaches it through EmbeddedPage.
    embedded->Activate(hwnd, &empty, FALSE);
  }
}
