// The frame parts: the two bases, the status part and the error table with its adapters.
#include "frameparts.h"

#include <new>
#include <vector>
#include "bars/statusbar.h"
#include "objects/guid.h"

namespace {
// Implements the reference-counted parts of the frame: a base whose holder keeps it in a field, a
// base for window parts with a host, a status part over a status bar and a table part over a
// tree-list view. Table data and sinks that already speak the tree-list interfaces go straight to
// the view; others are wrapped, CCDH translating the view's questions for a source and CCNH the
// view's events for a sink. Parts and adapters can outlive what they stand on, so detaching nulls
// their pointers and most later calls then fail or do nothing.
template <class I>
HRESULT Hand(I *object, void **ppv) {
  object->AddRef();
  *ppv = object;
  return S_OK;
}
}  // namespace

// ---- biFrameObject ----

biFrameObject::~biFrameObject() {
  // Still set only when the object dies without Detach; clearing the holder's field keeps it from
  // pointing at freed memory.
  if (backRef) *backRef = nullptr;
}

// Counts the holder's field as one reference. With the field and one caller the count is 2; the
// caller's release makes it 1, Detach empties the field and releases again, and that nested call
// reaches 0 and deletes the object. Nothing may touch a member after Detach returns here.
ULONG biFrameObject::Release() {
  LONG left = --refcount;
  if (left == 0) {
    delete this;
    return 0;
  }
  // After an explicit Detach backRef is null, so a count of 1 then belongs to an outside caller,
  // whose own release deletes the object.
  if (left == 1) {
    // The holder's field owns the last reference: it lets it go.
    if (backRef) Detach();
    return 0;
  }
  return static_cast<ULONG>(left);
}

// Lets go of the holder's reference at most once. backRef and the field are both cleared before
// the release, because that release may delete this object and its destructor would otherwise
// write to the field again.
void biFrameObject::Detach() {
  IUnknown **field = backRef;
  backRef = nullptr;
  if (!field) return;
  IUnknown *held = *field;
  *field = nullptr;
  if (held) held->Release();
}

// ---- biFrameObject2 ----

biFrameObject2::~biFrameObject2() { ReleaseAndNull(host); }

HRESULT biFrameObject2::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IOleWindow)) return Hand(static_cast<IOleWindow *>(this), ppv);
  if (IsEqualGuid(riid, IID_IWindow)) return Hand(static_cast<IWindow *>(this), ppv);
  if (IsEqualGuid(riid, IID_IOleObject)) return Hand(static_cast<IOleObject *>(this), ppv);
  if (IsEqualGuid(riid, IID_IHostDepends)) return Hand(static_cast<IHostDepends *>(this), ppv);
  if (IsEqualGuid(riid, IID_IFrameObject)) return Hand(static_cast<IFrameObject *>(this), ppv);
  // The cast to bUnk picks one fixed base, so every query for IUnknown yields the same pointer, as
  // COM identity requires.
  if (IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_biFrameObject2))
    return Hand(static_cast<bUnk *>(this), ppv);
  return E_NOINTERFACE;
}

HRESULT biFrameObject2::GetWindowRect(RECT *rect) {
  if (!rect) return E_POINTER;
  HWND window = nullptr;
  // The cast chooses between the GetWindow of IOleWindow and that of IWindow.
  if (FAILED(static_cast<IOleWindow *>(this)->GetWindow(&window)) || !window) return E_FAIL;
  // A failing Win32 call gives 1, which is S_FALSE: SUCCEEDED accepts it, so a caller that needs
  // the rectangle has to compare with S_OK.
  return ::GetWindowRect(window, rect) ? S_OK : 1;
}

// Takes edges and passes on a size: left 10 and right 110 give a width of 100. For a child window
// SetWindowPos counts from the parent's client area, whereas GetWindowRect above reports screen
// coordinates, so its result cannot be handed back unchanged.
HRESULT biFrameObject2::Move(RECT *rect) {
  if (!rect) return E_POINTER;
  HWND window = nullptr;
  if (FAILED(static_cast<IOleWindow *>(this)->GetWindow(&window)) || !window) return E_FAIL;
  return SetWindowPos(window, nullptr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
                      SWP_NOSENDCHANGING | SWP_NOOWNERZORDER | SWP_NOACTIVATE | SWP_NOZORDER)
             ? S_OK
             : 1;
}

HRESULT biFrameObject2::SetHost(IUnknown *value) {
  // The new host is referenced before the old one is released, so setting the same host again
  // cannot destroy it in between. Null just clears the host.
  if (value) value->AddRef();
  ReleaseAndNull(host);
  host = value;
  return S_OK;
}

// Asks the host's own chain first and falls back to a plain QueryInterface on the host when the
// chain fails or succeeds with a null pointer.
HRESULT biFrameObject2::QueryHostInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!host) return E_NOINTERFACE;
  IHostDepends *chain = nullptr;
  if (SUCCEEDED(host->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&chain))) && chain) {
    HRESULT hr = chain->QueryHostInterface(riid, ppv);
    chain->Release();
    if (SUCCEEDED(hr) && *ppv) return hr;
    *ppv = nullptr;
  }
  return host->QueryInterface(riid, ppv);
}

// ---- iFrameStatus ----

HRESULT iFrameStatus::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IFrameStatus)) return Hand(static_cast<IFrameStatus *>(this), ppv);
  if (IsEqualGuid(riid, IID_IUnknown)) return Hand(static_cast<bUnk *>(this), ppv);
  return E_NOINTERFACE;
}

HRESULT iFrameStatus::SetPaneText(const WCHAR *pane, const WCHAR *text) {
  if (!bar) return E_FAIL;
  if (!pane || !*pane) {
    // Pane 0 shows it as a message in front of the page's text (the counts stay in view),
    // which then has the bar alone again.
    bar->SetText(0, text, 1, STATUS_BESIDE_PAGE);
    return S_OK;
  }
  // A named pane is a page of its own, addressed by the index that AddPage returns.
  const int index = bar->AddPage(INT_MAX, pane);
  bar->SetText(index, text, 0, 0);
  return S_OK;
}

HRESULT iFrameStatus::SetProgress(DWORD done, DWORD total, const WCHAR *text) {
  if (!bar) return E_FAIL;
  // Zero, zero and no text together end the display; the page is removed by the same name under
  // which it is added below.
  if (done == 0 && total == 0 && !text) {
    bar->RemovePage(u"Progress");
    return S_OK;
  }
  // A zero total with a text shows 0.0 % instead of dividing by zero. The product is formed in
  // double, so large counts do not wrap: 50 of 200 gives "25.0 %". A done above total is not
  // capped and shows more than 100.
  const double percent = total ? double(done) * 100.0 / double(total) : 0.0;
  WCHAR figure[64];
  swprintf(figure, 64, u"%.01lf %%", percent);
  const int index = bar->AddPage(INT_MAX, u"Progress");
  bar->SetTextItem(index, 0, figure, 0, 0);
  bar->SetTextItem(index, 1, text ? text : u"", 0, 0);
  bar->SelectPage(index);
  return S_OK;
}

HRESULT iFrameStatus::SetText(int column, const WCHAR *text) {
  if (!bar) return E_FAIL;
  bar->SetTextItem(0, column, text, 0, 0);
  return S_OK;
}

// Cuts the bar first, so callers that still hold the part get E_FAIL. The base call comes last
// because it may delete this object.
void iFrameStatus::Detach() {
  bar = nullptr;
  biFrameObject::Detach();
}

// ---- CCDH ----

CCDH::CCDH(ITableDataW *source) : source(source) {
  if (source) source->AddRef();
}

CCDH::~CCDH() { DropSource(); }

// Releases the source while the adapter itself may still be held; from then on the data queries
// return E_FAIL and the two hooks around drawing do nothing.
void CCDH::DropSource() { ReleaseAndNull(source); }

HRESULT CCDH::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_ITreeListData)) return Hand(static_cast<ITreeListDataW *>(this), ppv);
  if (IsEqualGuid(riid, IID_ITreeListDataDraw)) return Hand(static_cast<ITreeListDataDraw *>(this), ppv);
  if (IsEqualGuid(riid, IID_IUnknown)) return Hand(static_cast<bUnk *>(this), ppv);
  return E_NOINTERFACE;
}

HRESULT CCDH::GetSize(int *columns, int *items) { return source ? source->GetSize(columns, items) : E_FAIL; }

// Passes on the source's own pointer without copying the text, and reports S_OK even if that
// pointer is null. GetText does the same.
HRESULT CCDH::GetColumnTitle(unsigned column, const WCHAR **text) {
  if (!source) return E_FAIL;
  if (!text) return E_POINTER;
  *text = source->GetColumnTitle(static_cast<int>(column));
  return S_OK;
}

HRESULT CCDH::GetText(unsigned column, unsigned item, const WCHAR **text) {
  if (!source) return E_FAIL;
  if (!text) return E_POINTER;
  *text = source->GetText(static_cast<int>(column), static_cast<int>(item));
  return S_OK;
}

HRESULT CCDH::GetItemInfo(unsigned column, unsigned item, int *flags) {
  if (!source) return E_FAIL;
  if (!flags) return E_POINTER;
  int cell = 0;
  // Translates the source's cell bits one by one: 1 becomes TLIF_READONLY, 2 becomes 0x10 and 4
  // becomes TLIF_OWNERDRAW. A cell value of 5 thus gives TLIF_READONLY with TLIF_OWNERDRAW.
  if (FAILED(source->GetCellFlags(static_cast<int>(column), static_cast<int>(item), &cell))) return E_FAIL;
  *flags = ((cell & 1) ? TLIF_READONLY : 0) | ((cell & 2) ? 0x10 : 0) | ((cell & 4) ? TLIF_OWNERDRAW : 0);
  return S_OK;
}

// Fills the two sizes from separate column queries, each for its own column. A query that fails
// leaves its size at 0, and S_FALSE tells the view that neither gave a value.
HRESULT CCDH::GetExtent(unsigned first, unsigned second, int size[2]) {
  if (!source) return E_FAIL;
  if (!size) return E_POINTER;
  size[0] = size[1] = 0;
  int value = 0;
  if (SUCCEEDED(source->GetColumnInfo(static_cast<int>(first), 3, &value))) size[0] = value;
  value = 0;
  if (SUCCEEDED(source->GetColumnInfo(static_cast<int>(second), 2, &value))) size[1] = value;
  return size[0] == 0 && size[1] == 0 ? S_FALSE : S_OK;
}

HRESULT CCDH::DrawCell(HDC dc, unsigned column, unsigned item, const RECT *cell) {
  // The source takes the rectangle before the column and item, unlike PreDrawCell and
  // PostDrawCell, where it comes last.
  return source ? source->DrawCell(dc, cell, static_cast<int>(column), static_cast<int>(item), 0) : E_FAIL;
}

HRESULT CCDH::PreDrawCell(HDC dc, unsigned column, unsigned item, const RECT *cell) {
  // The source's result is dropped, so the hook cannot stop the view from drawing.
  if (source) source->PreDrawCell(dc, static_cast<int>(column), static_cast<int>(item), cell);
  return S_OK;
}

HRESULT CCDH::PostDrawCell(HDC dc, unsigned column, unsigned item, const RECT *cell) {
  if (source) source->PostDrawCell(dc, static_cast<int>(column), static_cast<int>(item), cell);
  return S_OK;
}

// ---- CCNH ----

CCNH::CCNH(ITableDataNotify *sink, iFrameTable *table) : sink(sink), table(table) {
  if (sink) sink->AddRef();
}

CCNH::~CCNH() { Unhook(); }

// Drops the sink and forgets the table. The table pointer carries no reference, so the table calls
// this before it goes away, and an adapter still held elsewhere no longer reaches it.
void CCNH::Unhook() {
  ReleaseAndNull(sink);
  table = nullptr;
}

HRESULT CCNH::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_ITreeListEvents)) return Hand(static_cast<ITreeListEvents *>(this), ppv);
  if (IsEqualGuid(riid, IID_IUnknown)) return Hand(static_cast<bUnk *>(this), ppv);
  return E_NOINTERFACE;
}

HRESULT CCNH::OnUnselect(ITreeListView *, unsigned item) {
  if (sink) sink->OnUnselect(0, static_cast<int>(item));
  return S_OK;
}

// The view reports a whole item here, so the sink is told column 0.
HRESULT CCNH::OnSelectItem(ITreeListView *, unsigned item) {
  if (sink) sink->OnSelectCell(0, static_cast<int>(item));
  return S_OK;
}

HRESULT CCNH::OnSelectionChanged(ITreeListView *, const unsigned *items, unsigned count) {
  // Only the first item of a multiple selection is passed on; an empty selection reports nothing.
  if (sink && count && items) sink->OnSelectCell(0, static_cast<int>(items[0]));
  return S_OK;
}

HRESULT CCNH::OnMouse(ITreeListView *, unsigned message, unsigned column, unsigned item) {
  if (!sink) return S_OK;
  if (message == WM_LBUTTONDBLCLK)
    sink->OnDoubleClick(static_cast<int>(column), static_cast<int>(item));
  else
    sink->OnMouse(static_cast<int>(column), static_cast<int>(item), message);
  return S_OK;
}

// Reports a header click to the sink as a left button press on row -1, and returns the sink's
// answer. Without a sink the answer is S_FALSE.
HRESULT CCNH::OnHeaderClick(ITreeListView *, unsigned column) {
  if (!sink) return S_FALSE;
  return sink->OnMouse(static_cast<int>(column), -1, WM_LBUTTONDOWN);
}

// Gives a newly created view window the font that was set before the window existed.
HRESULT CCNH::OnCreated(HWND window) {
  if (table && table->Font() && window) SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(table->Font()), TRUE);
  return S_OK;
}

// ---- iFrameTable ----

iFrameTable::iFrameTable(ITreeListView *view, bool ownsView, IUnknown **backRef)
    : biFrameObject(backRef), ownsView(ownsView), view(view) {
  // The view hears of no events until the core gives a sink; its windows get the font.
  events = new (std::nothrow) CCNH(nullptr, this);
  if (view && events) view->SetEvents(static_cast<ITreeListEvents *>(events));
}

// Unhook runs before the font is deleted, so the event adapter can no longer ask this table for
// it. After an earlier Detach it finds only null pointers and does nothing.
iFrameTable::~iFrameTable() {
  Unhook();
  if (font) DeleteObject(font);
  font = nullptr;
}

// The view is told to drop data and events before the adapters behind them are emptied and
// released. A view that is not owned is merely forgotten, as no reference to it was counted here.
void iFrameTable::Unhook() {
  if (view) {
    view->SetData(nullptr);
    view->SetEvents(nullptr);
    if (ownsView)
      ReleaseAndNull(view);
    else
      view = nullptr;
  }
  if (events) events->Unhook();
  ReleaseAndNull(events);
  if (data) data->DropSource();
  ReleaseAndNull(data);
  ReleaseAndNull(treeData);
}

void iFrameTable::Detach() {
  Unhook();
  biFrameObject::Detach();
}

HRESULT iFrameTable::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IFrameTable) || IsEqualGuid(riid, IID_iFrameTable))
    return Hand(static_cast<IFrameTable *>(this), ppv);
  if (IsEqualGuid(riid, IID_IFrameObject)) return Hand(static_cast<IFrameObject *>(this), ppv);
  if (IsEqualGuid(riid, IID_IOleObject)) return Hand(static_cast<IOleObject *>(this), ppv);
  if (IsEqualGuid(riid, IID_IUnknown)) return Hand(static_cast<bUnk *>(this), ppv);
  // Other interfaces come from the view, so the pointer returned belongs to the view's identity
  // and not to this table's. After Unhook there is no view and the query fails.
  return view ? view->QueryInterface(riid, ppv) : E_NOINTERFACE;
}

// A table that owns its view lives by an ordinary count down to 0. Otherwise the base applies,
// where a count of 1 means that only the holder's field is left.
ULONG iFrameTable::Release() {
  if (!ownsView) return biFrameObject::Release();
  LONG left = --refcount;
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

HWND iFrameTable::ViewWindow() {
  HWND window = nullptr;
  if (!view || view->GetWindow(&window) != S_OK) return nullptr;
  return window;
}

// Returns -1 when there is no data or the size cannot be read, which keeps that case apart from an
// empty table with 0 rows.
int iFrameTable::RowCount() {
  ITreeListDataW *shown = data ? static_cast<ITreeListDataW *>(data) : treeData;
  int columns = 0, rows = 0;
  if (!shown || FAILED(shown->GetSize(&columns, &rows)) || rows < 0) return -1;
  return rows;
}

HRESULT iFrameTable::SetStyle(DWORD flags) {
  if (!view) return E_FAIL;
  int style = 0;
  view->GetStyle(&style);
  // Only the two lowest bits of flags are used, and they are added to the present style; passing 0
  // changes nothing.
  view->SetStyle(style | static_cast<int>(flags & 3));
  return S_OK;
}

HRESULT iFrameTable::GetStyle(DWORD *flags) {
  if (!view) return E_FAIL;
  if (!flags) return E_POINTER;
  int style = 0;
  // Style bit 0x10 is reported as 2 and 0x20 as 1, so a style of 0x30 reads as 3.
  view->GetStyle(&style);
  *flags = ((style & 0x10) ? 2u : 0u) + ((style & 0x20) ? 1u : 0u);
  return S_OK;
}

// At most one of data and treeData is set afterwards. Tree-list data is preferred and used
// directly; an ITableDataW is wrapped in a CCDH; null or an unsuitable source leaves the view
// empty, still with S_OK.
HRESULT iFrameTable::SetData(IUnknown *source) {
  if (!view) return E_FAIL;
  if (data) data->DropSource();
  ReleaseAndNull(data);
  ReleaseAndNull(treeData);
  ITreeListDataW *direct = nullptr;
  ITableDataW *table = nullptr;
  if (source && SUCCEEDED(source->QueryInterface(IID_ITreeListData, reinterpret_cast<void **>(&direct))) && direct) {
    // The reference from QueryInterface is kept in treeData and released by the next SetData or by
    // Unhook.
    treeData = direct;
    view->SetData(direct);
  } else if (source && SUCCEEDED(source->QueryInterface(IID_ITableDataW, reinterpret_cast<void **>(&table))) &&
             table) {
    data = new (std::nothrow) CCDH(table);
    // The adapter took its own reference, so the one from the query is given back, also when the
    // allocation failed.
    table->Release();
    view->SetData(data ? static_cast<ITreeListDataW *>(data) : nullptr);
  } else {
    view->SetData(nullptr);
  }
  // Row numbers selected in the old data mean nothing in the new, so the selection is emptied.
  if (source) view->SetSelection(nullptr, nullptr, 0);
  return S_OK;
}

HRESULT iFrameTable::SetEvents(IUnknown *sink) {
  if (!view) return E_FAIL;
  if (events) events->Unhook();
  ReleaseAndNull(events);
  ITreeListEvents *direct = nullptr;
  if (sink && SUCCEEDED(sink->QueryInterface(IID_ITreeListEvents, reinterpret_cast<void **>(&direct))) && direct) {
    // The sink hears the view directly and no CCNH exists, so the font is not sent on creation;
    // SetFont and Activate still send it.
    view->SetEvents(direct);
    direct->Release();
    return S_OK;
  }
  ITableDataNotify *notify = nullptr;
  if (!sink || FAILED(sink->QueryInterface(IID_ITableDataNotify, reinterpret_cast<void **>(&notify)))) notify = nullptr;
  // An adapter is installed even without a sink, because its OnCreated passes the font to the
  // view's window.
  events = new (std::nothrow) CCNH(notify, this);
  if (notify) notify->Release();
  view->SetEvents(events ? static_cast<ITreeListEvents *>(events) : nullptr);
  return S_OK;
}

HRESULT iFrameTable::GetSelection(LONG *row, LONG *column) {
  if (!view) return E_FAIL;
  if (!row || !column) return E_POINTER;
  // Both start at -1, which the caller receives if the view writes nothing. The view takes column
  // before row, the reverse of this method's order.
  int c = -1, r = -1;
  view->GetSelectedItem(0, &c, &r);
  *row = r;
  *column = c;
  return S_OK;
}

HRESULT iFrameTable::SetSelection(LONG row, LONG column) {
  if (!view) return E_FAIL;
  int c = static_cast<int>(column);
  unsigned r = static_cast<unsigned>(row);
  view->SetSelection(&c, &r, 1);
  return S_OK;
}

// Keeps the font for later even when the view has no window yet. A null description leaves the
// present font alone.
HRESULT iFrameTable::SetFont(const LOGFONTW *description) {
  if (!view) return E_FAIL;
  if (!description) return S_OK;
  HFONT made = CreateFontIndirectW(description);
  // The window gets the new font before the old one is deleted, so it is not left drawing with a
  // dead handle.
  if (HWND window = ViewWindow()) SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(made), TRUE);
  if (font) DeleteObject(font);
  font = made;
  return S_OK;
}

HRESULT iFrameTable::Refresh() {
  if (!view) return E_FAIL;
  // A source handed in as tree-list data has no adapter: it is handed again itself.
  if (data)
    view->SetData(static_cast<ITreeListDataW *>(data));
  else
    view->SetData(treeData);
  return S_OK;
}

// The plain window handle is ignored; the parent counts only if it offers IWindow, and otherwise
// the view is created with a null parent.
HRESULT iFrameTable::Create(IUnknown *parent, HWND, const RECT *rect) {
  if (!view) return E_FAIL;
  IWindow *window = nullptr;
  if (!parent || FAILED(parent->QueryInterface(IID_IWindow, reinterpret_cast<void **>(&window)))) window = nullptr;
  HRESULT hr = view->Create(window, rect);
  if (window) window->Release();
  return hr;
}

HRESULT iFrameTable::Activate() {
  if (!view) return E_FAIL;
  if (font)
    if (HWND window = ViewWindow()) SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  return S_OK;
}

// Show and hide are accepted without any action, even after the view is gone. In-place activation
// reads the whole selection and sets it again; other verbs fail.
HRESULT iFrameTable::DoVerb(LONG verb, MSG *, IOleClientSite *, LONG, HWND, LPCRECT) {
  if (verb == OLEIVERB_SHOW || verb == OLEIVERB_HIDE) return S_OK;
  if (verb != OLEIVERB_INPLACEACTIVATE || !view) return E_FAIL;
  int count = 0;
  view->GetSelectedCount(&count);
  if (count <= 0) return S_OK;
  try {
    // The selection is copied out completely before it is set, since SetSelection takes all
    // columns and rows as two parallel arrays. A failed allocation becomes E_OUTOFMEMORY, so no
    // exception leaves this COM method.
    std::vector<int> columns(static_cast<size_t>(count));
    std::vector<unsigned> rows(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      int c = -1, r = -1;
      view->GetSelectedItem(static_cast<unsigned>(i), &c, &r);
      columns[static_cast<size_t>(i)] = c;
      rows[static_cast<size_t>(i)] = static_cast<unsigned>(r);
    }
    view->SetSelection(columns.data(), rows.data(), static_cast<unsigned>(count));
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}
