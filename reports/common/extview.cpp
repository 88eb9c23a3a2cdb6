// The extended report items in tree-list views: the table as the views' data, the mouse
// and keys that set weights and types, and the "Advanced weighting" page (dialog 301).
#include "extended.h"

#include <algorithm>
#include "lang/multilang.h"
#include "objects/depmod.h"
#include "objects/guid.h"
#include "objects/strings.h"
#include "texts.h"
#include "windows/cmdui.h"
#include "windows/colors.h"

namespace {

// Text colour, bold and editing flags of the cells.
constexpr int kWeightCell = TLIF_OWNERDRAW | 0x6;
constexpr int kTypeCell = TLIF_OWNERDRAW;  // drawn: an inherited type shows greyed

// The buffer always suffices: the longest LONG, -2147483648, takes 11 characters and the
// terminator, 12 of the 16 places.
std::u16string Decimal(LONG value) {
  WCHAR buffer[16];
  WcsFormat(buffer, 16, u"%ld", static_cast<long>(value));
  return buffer;
}

// An integer of an edit: the empty text gives the fallback; false when it is no number.
bool ParseCellNumber(const WCHAR *text, LONG fallback, LONG *value) {
  while (text && (*text == ' ' || *text == '\t')) ++text;
  // A null pointer, an empty text and one of blanks only all count as empty and succeed with the
  // fallback.
  if (!text || !*text) {
    *value = fallback;
    return true;
  }
  const WCHAR *p = text;
  if (*p == '-' || *p == '+') ++p;
  // Only an optional sign and the first digit are checked here, so "+7" passes while "-" and "x1"
  // fail and leave the value untouched; the rest of the text is left to WStrToInt.
  if (*p < '0' || *p > '9') return false;
  *value = WStrToInt(text);
  return true;
}

}  // namespace

// ---- the data sub-object ----

HRESULT iExtendedData::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_ITreeListData)) {
    *ppv = static_cast<ITreeListDataW *>(this);
    AddRef();
    return S_OK;
  }
  // Everything but the data interface, IUnknown included, is answered by the owner, so this
  // sub-object shares the owner's COM identity.
  return owner->QueryInterface(riid, ppv);
}
// The sub-object has no count of its own: a view that holds the data keeps the whole owner alive.
ULONG iExtendedData::AddRef() { return owner->AddRef(); }
ULONG iExtendedData::Release() { return owner->Release(); }

HRESULT iExtendedData::GetSize(int *columns, int *items) {
  if (!columns || !items) return E_POINTER;
  // Outside the full view, column 2 exists only while the identifier column is on, so probing
  // DataColumn(2) tells whether the grid has two or three columns.
  int plugInColumns = owner->DataColumn(2) >= 0 ? 3 : 2;
  *columns = owner->FullView() ? static_cast<int>(iQVComReportExtended::kColumnCount) : plugInColumns;
  *items = static_cast<int>(owner->ItemCount());
  return S_OK;
}

HRESULT iExtendedData::GetColumnTitle(unsigned column, const WCHAR **out) {
  if (!out) return E_POINTER;
  // Indexed by data column, not by view column, so the order must follow the kColumn constants. In
  // the weights grid view column 0 maps to kColumnName and thus reads the second entry.
  static const UINT titles[] = {IDS_COLUMN_EID, IDS_COLUMN_PLUGIN, IDS_COLUMN_MESSAGE, IDS_COLUMN_WEIGHT,
                                IDS_COLUMN_TYPE};
  int data = owner->DataColumn(column);
  if (data < 0) return QV_S_INVALIDINDEX;
  *out = ReportText(titles[data]);
  // The weights grid of the common page names its columns its own way.
  if (!owner->FullView() && data == iQVComReportExtended::kColumnName) *out = ReportText(IDS_COLUMN_MODULE);
  if (!owner->FullView() && data == iQVComReportExtended::kColumnWeight) *out = ReportText(IDS_COLUMN_WEIGHTING);
  return S_OK;
}

HRESULT iExtendedData::GetText(unsigned column, unsigned item, const WCHAR **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  int data = owner->DataColumn(column);
  LONG row = owner->RowOfItem(item);
  if (data < 0 || row < 0) return QV_S_INVALIDINDEX;
  const WEIGHT_ITEM &r = owner->Row(static_cast<UINT>(row));
  switch (data) {
    case iQVComReportExtended::kColumnId: *out = r.id; break;
    case iQVComReportExtended::kColumnName: *out = r.name; break;
    case iQVComReportExtended::kColumnMessage: *out = r.message; break;
    case iQVComReportExtended::kColumnWeight:
      // An inherited weight (-1) gives an empty text here, and DrawCell paints the effective
      // number instead. The returned pointer goes into the member string, so it holds only until
      // the next weight text is asked for.
      text = r.weight == -1 ? std::u16string() : Decimal(r.weight);
      *out = text.c_str();
      break;
    default: {
      // Unlike the weight, the type is given as its effective value, so a row that inherits still
      // has a text; a type other than 1 or 2 gives the empty one.
      LONG type = owner->EffectiveType(static_cast<UINT>(row));
      *out = type == 1 ? ReportText(IDS_WARNING) : type == 2 ? ReportText(IDS_ERROR) : u"";
      break;
    }
  }
  return S_OK;
}

HRESULT iExtendedData::SetText(unsigned column, unsigned item, const WCHAR *value) {
  int data = owner->DataColumn(column);
  LONG row = owner->RowOfItem(item);
  // Only the weight and type cells can be edited; identifier, name and message are refused.
  if (row < 0 || (data != iQVComReportExtended::kColumnWeight && data != iQVComReportExtended::kColumnType))
    return QV_S_INVALIDINDEX;
  const WEIGHT_ITEM &r = owner->Row(static_cast<UINT>(row));
  LONG number = 0;
  if (data == iQVComReportExtended::kColumnWeight) {
    // Clearing the cell makes the row inherit again, since the empty text parses to -1. Lower
    // numbers end there too: "-5" is stored as -1, "12" as 12.
    if (!ParseCellNumber(value, -1, &number)) return E_INVALIDARG;
    owner->ChangeRow(row, std::max<LONG>(number, -1), r.type);
  } else {
    // The type is entered as a number, and an empty text means 0, which is inherit. The row's own
    // weight is passed along unchanged because ChangeRow sets both values.
    if (!ParseCellNumber(value, 0, &number)) return E_INVALIDARG;
    owner->ChangeRow(row, r.weight, number);
  }
  return S_OK;
}

HRESULT iExtendedData::GetItemInfo(unsigned column, unsigned item, int *flags) {
  if (!flags) return E_POINTER;
  *flags = 0;
  int data = owner->DataColumn(column);
  if (data < 0) return QV_S_INVALIDINDEX;
  bool full = owner->FullView();
  // The view also asks about the column as a whole, with the item kTreeListColumnItem. There is no
  // row then, r stays null and only the flags common to the column are returned.
  LONG row = item == kTreeListColumnItem ? -1 : owner->RowOfItem(item);
  if (item != kTreeListColumnItem && row < 0) return QV_S_INVALIDINDEX;
  const WEIGHT_ITEM *r = row >= 0 ? &owner->Row(static_cast<UINT>(row)) : nullptr;
  int f = 0;
  switch (data) {
    case iQVComReportExtended::kColumnId: f = full ? TLIF_TREE : 0; break;
    case iQVComReportExtended::kColumnName:
      // The tree belongs to the first view column: that is the identifier in the full view and the
      // name in the weights grid.
      f = full ? 0 : TLIF_TREE;
      if (r && r->level == 1) f |= TLIF_BOLD;
      if (r && r->level == 0) f |= TLIF_BOLD | TLIF_LIGHTITALIC;
      break;
    case iQVComReportExtended::kColumnMessage: break;
    case iQVComReportExtended::kColumnWeight:
      f = kWeightCell;
      // A value set on the row itself is bold, an inherited one coloured. The conditions that set
      // TLIF_COLOR here and below match the grey ones of GetTextColor; change both together.
      if (r) f |= r->weight == -1 ? TLIF_OWNERDRAW | TLIF_COLOR : TLIF_BOLD;
      break;
    default:
      f = kTypeCell;
      if (r) f |= r->type != 0 ? TLIF_BOLD : TLIF_COLOR;
      break;
  }
  if (r && !(r->flags & WITEM_ACTIVE)) f |= TLIF_COLOR;
  *flags = f;
  return S_OK;
}

HRESULT iExtendedData::GetParent(unsigned item, unsigned *parent) {
  if (!parent) return E_POINTER;
  LONG row = owner->RowOfItem(item);
  if (row < 0) return QV_S_INVALIDINDEX;
  LONG up = owner->Row(static_cast<UINT>(row)).parent;
  // S_FALSE means that the item stands at the top level, either because its row has no parent or,
  // at the end of the method, because the parent is not among the items shown.
  if (up < 0) return S_FALSE;
  // The parent's place among the visible items of the mode.
  for (unsigned i = 0; i < owner->ItemCount(); ++i)
    if (owner->RowOfItem(i) == up) {
      *parent = i;
      return S_OK;
    }
  return S_FALSE;
}

HRESULT iExtendedData::GetTextColor(unsigned column, unsigned item, COLORREF *color) {
  if (!color) return E_POINTER;
  int data = owner->DataColumn(column);
  LONG row = owner->RowOfItem(item);
  if (data < 0 || row < 0) return QV_S_INVALIDINDEX;
  const WEIGHT_ITEM &r = owner->Row(static_cast<UINT>(row));
  // Grey marks a row that is not active, in whatever column, and otherwise just the weight or type
  // cell that inherits its value.
  bool grey = !(r.flags & WITEM_ACTIVE) || (data == iQVComReportExtended::kColumnWeight && r.weight == -1) ||
              (data == iQVComReportExtended::kColumnType && r.type == 0);
  if (!grey) return S_FALSE;
  *color = GetSysColor(COLOR_GRAYTEXT);
  return S_OK;
}

// The effective weight or type, so that inherited values show too.
HRESULT iExtendedData::DrawCell(HDC dc, unsigned column, unsigned item, const RECT *cell) {
  if (!dc || !cell) return E_POINTER;
  int data = owner->DataColumn(column);
  LONG row = owner->RowOfItem(item);
  if (row < 0 || (data != iQVComReportExtended::kColumnWeight && data != iQVComReportExtended::kColumnType))
    return S_FALSE;
  std::u16string shown;
  if (data == iQVComReportExtended::kColumnWeight) {
    shown = Decimal(owner->EffectiveWeight(static_cast<UINT>(row)));
  } else {
    LONG type = owner->EffectiveType(static_cast<UINT>(row));
    shown = ReportText(type == 1 ? IDS_WARNING : IDS_ERROR);
  }
  RECT box = *cell;
  // The cell rectangle is const, so the 4 pixel margin is applied to a copy.
  box.left += 4;
  // DT_VCENTER works only together with DT_SINGLELINE.
  DrawTextW(dc, shown.c_str(), static_cast<int>(shown.size()), &box, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  return S_OK;
}

// ---- the event sink ----

HRESULT tiTLE::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_ITreeListEvents)) {
    *ppv = static_cast<ITreeListEvents *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT tiTLE::OnMouse(ITreeListView *view, unsigned message, unsigned column, unsigned item) {
  // S_OK tells the view that the click was used, S_FALSE that it was not. Exceptions are turned
  // into an error code because they must not cross the COM call.
  if (!owner) return E_FAIL;
  try {
    return owner->CellMouse(view, message, column, item) ? S_OK : S_FALSE;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

// ---- the views' rows ----

unsigned iQVComReportExtended::ItemCount() const {
  return static_cast<unsigned>(fullView ? rows.size() : plugInRows.size());
}

LONG iQVComReportExtended::RowOfItem(unsigned item) const {
  // In the full view item and row numbers are the same. Otherwise plugInRows holds the row number
  // of each item: with {0, 4} item 1 is row 4, and item 2 gives -1. Callers must go through this
  // mapping before they index rows.
  if (fullView) return item < rows.size() ? static_cast<LONG>(item) : -1;
  return item < plugInRows.size() ? static_cast<LONG>(plugInRows[item]) : -1;
}

int iQVComReportExtended::DataColumn(unsigned column) const {
  // Maps a view column to a kColumn constant, or to -1 if the mode doesn't show it. The weights
  // grid has name, weight and, if switched on, the identifier.
  if (fullView) return column < kColumnCount ? static_cast<int>(column) : -1;
  if (column == 0) return kColumnName;
  if (column == 1) return kColumnWeight;
  if (column == 2 && idColumn) return kColumnId;
  return -1;
}

void iQVComReportExtended::AttachView(ITreeListView *view) {
  // The extended items serve one view at a time. The new view is referenced before the old one is
  // let go, and the old one loses its data before its release, so it cannot ask for rows
  // afterwards. A null view just detaches.
  if (view == attached) return;
  ITreeListView *old = attached;
  attached = view;
  if (view) view->AddRef();
  if (old) {
    old->SetData(nullptr);
    old->Release();
  }
  if (view) view->SetData(static_cast<ITreeListDataW *>(&data));
}

void iQVComReportExtended::ChangeRow(LONG row, LONG weight, LONG type) {
  // Single point through which edits, mouse and commands change a row. It sets weight and type
  // together, so a caller that changes one passes the row's present value for the other.
  if (row < 0 || row >= static_cast<LONG>(rows.size())) return;
  SetRowWeight(static_cast<UINT>(row), weight);
  SetRowType(static_cast<UINT>(row), type);
  SetDirty(true);
  NotifyDirty();
  // The row and the rows below it that inherit show new values.
  for (ITreeListView *view : {attached, ownView}) {
    HWND window = nullptr;
    // The whole window is repainted, not just the row, because the rows that inherit may stand
    // anywhere. Both the attached view and the own page's view are covered; they can be the same
    // one.
    if (view && SUCCEEDED(view->GetWindow(&window)) && window) InvalidateRect(window, nullptr, FALSE);
  }
}

bool iQVComReportExtended::CellMouse(ITreeListView *view, unsigned message, unsigned column, unsigned item) {
  int data = DataColumn(column);
  LONG row = RowOfItem(item);
  if (row < 0) return false;
  const WEIGHT_ITEM &r = rows[static_cast<size_t>(row)];
  if (data == kColumnWeight && (message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDBLCLK)) {
    // Counting starts at the effective weight, so a row that inherits 5 gets its own 6 on a left
    // double click and 4 on a right one. The floor of 0 means that the mouse never brings back -1,
    // inherit; clearing the cell text does.
    LONG weight = EffectiveWeight(static_cast<UINT>(row)) + (message == WM_LBUTTONDBLCLK ? 1 : -1);
    ChangeRow(row, std::max<LONG>(weight, 0), r.type);
    return true;
  }
  if (data != kColumnType) return false;
  if (message == WM_LBUTTONDBLCLK) {
    // The left double click cycles through inherit 0, warning 1, error 2 and back to 0; the right
    // one below steps down and stops at 0.
    ChangeRow(row, r.weight, (r.type + 1) % 3);
    return true;
  }
  if (message == WM_RBUTTONDBLCLK) {
    ChangeRow(row, r.weight, std::max<LONG>(r.type - 1, 0));
    return true;
  }
  if (message == WM_RBUTTONUP || message == WM_RBUTTONDOWN) {
    if (message == WM_RBUTTONDOWN) return false;  // the menu opens when the button comes up
    HWND owner = nullptr;
    if (view) view->GetWindow(&owner);
    UINT command = TrackTypeMenu(owner);
    // A menu closed without a choice returns 0 and changes nothing, yet the click still counts as
    // handled.
    if (command == kInherit) ChangeRow(row, r.weight, 0);
    if (command == kError) ChangeRow(row, r.weight, 2);
    if (command == kWarning) ChangeRow(row, r.weight, 1);
    return true;
  }
  return false;
}

UINT iQVComReportExtended::TrackTypeMenu(HWND owner) {
  HMODULE module = ReportTexts().MenuModule(kTypeMenu);
  HMENU bar = module ? LoadMenuW(module, MAKEINTRESOURCEW(kTypeMenu)) : nullptr;
  if (!bar) return 0;
  POINT at{};
  GetCursorPos(&at);
  // Only a popup can be tracked, hence the first submenu of the loaded bar. TPM_RETURNCMD hands
  // the chosen id back as the result, and TPM_NONOTIFY keeps the owner window from getting menu
  // messages, so the caller must carry out the command. Destroying the bar frees the submenu too.
  UINT command = static_cast<UINT>(TrackPopupMenu(GetSubMenu(bar, 0), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY,
                                                  at.x, at.y, 0, owner, nullptr));
  DestroyMenu(bar);
  return command;
}

// ---- the own page ----

MessageMap iQVComReportExtended::map_{};
// Four command entries, the placeholder entry and four state entries make up the 9; the array size
// must follow when a command is added, and each command needs both its WM_COMMAND and its state
// entry.
MessageMapEntry iQVComReportExtended::entries_[9] = {
    MapEntry(MessageKey(kInherit, WM_COMMAND), &iQVComReportExtended::OnTypeCommand),
    MapEntry(MessageKey(kWarning, WM_COMMAND), &iQVComReportExtended::OnTypeCommand),
    MapEntry(MessageKey(kError, WM_COMMAND), &iQVComReportExtended::OnTypeCommand),
    MapEntry(MessageKey(kNextType, WM_COMMAND), &iQVComReportExtended::OnTypeCommand),
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
    MapEntry(MessageKey(kInherit, kCmdUIPlaceholder), &iQVComReportExtended::TypeCommandState),
    MapEntry(MessageKey(kWarning, kCmdUIPlaceholder), &iQVComReportExtended::TypeCommandState),
    MapEntry(MessageKey(kError, kCmdUIPlaceholder), &iQVComReportExtended::TypeCommandState),
    MapEntry(MessageKey(kNextType, kCmdUIPlaceholder), &iQVComReportExtended::TypeCommandState),
};

LONG iQVComReportExtended::SelectedRow() const {
  int count = 0, column = 0, item = -1;
  // Works on the own page's view only, and of several selected items takes the first. Returns -1
  // without a view or selection, which the commands and their states treat as nothing to act on.
  if (!ownView || FAILED(ownView->GetSelectedCount(&count)) || count < 1) return -1;
  if (FAILED(ownView->GetSelectedItem(0, &column, &item)) || item < 0) return -1;
  return RowOfItem(static_cast<unsigned>(item));
}

void iQVComReportExtended::TypeCommand(UINT command) {
  LONG row = SelectedRow();
  if (row < 0) return;
  const WEIGHT_ITEM &r = rows[static_cast<size_t>(row)];
  switch (command) {
    case kInherit: return ChangeRow(row, r.weight, 0);
    case kWarning: return ChangeRow(row, r.weight, 1);
    case kError: return ChangeRow(row, r.weight, 2);
    case kNextType: return ChangeRow(row, r.weight, (r.type + 1) % 3);
    default: return;
  }
}

void iQVComReportExtended::OnTypeCommand(WPARAM *wParam, LPARAM *) { TypeCommand(LOWORD(*wParam)); }

void iQVComReportExtended::TypeCommandState(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<vEx *>(*lParam);
  LONG row = SelectedRow();
  ui->Enable(row >= 0);
  UINT id = ui->GetId();
  // The check mark compares the type with the distance from kInherit, so the ids must run inherit,
  // warning, error without a gap, giving 0, 1 and 2 as in TypeCommand. kNextType is an action and
  // not a state, so it gets no mark.
  if (row >= 0 && id != kNextType) ui->SetCheck(rows[static_cast<size_t>(row)].type == static_cast<LONG>(id - kInherit));
}

ITreeListView *iQVComReportExtended::CreateView(IUnknown *host) {
  // The host's class factory is asked first and QVWidgets.dll only if that gives no view. The
  // result is null or a reference that the caller must release.
  ITreeListView *view = nullptr;
  IClassFactory *factory = nullptr;
  if (host && SUCCEEDED(::QueryHostInterface(host, IID_IClassFactory, reinterpret_cast<void **>(&factory))) && factory) {
    if (FAILED(factory->CreateInstance(nullptr, IID_ITreeListView, reinterpret_cast<void **>(&view)))) view = nullptr;
    factory->Release();
  }
  if (!view && FAILED(LoadSiblingModule(u"QVWidgets.dll", IID_ITreeListView, reinterpret_cast<void **>(&view))))
    view = nullptr;
  return view;
}

const DLGTEMPLATE *iQVComReportExtended::GetTemplate(DWORD *size) {
  DWORD n = 0;
  const void *resource = ReportTexts().LoadDialogTemplate(301, &n);
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

bool iQVComReportExtended::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

void iQVComReportExtended::OnInitDialog() {
  InitPage();
  HWND frame = GetDlgItem(hwnd, static_cast<int>(kViewId));
  // The dialog's placeholder frame only marks the place of the view. If no view can be created it
  // stays, and neither events nor accelerators are set up.
  ownView = frame ? CreateView(host) : nullptr;
  if (ownView) {
    if (!ownFrame) QueryHostInterface(IID_IDrawFrame, reinterpret_cast<void **>(&ownFrame));
    RECT area{};
    ::GetWindowRect(frame, &area);
    // Both corners of the rectangle are converted from screen to dialog coordinates, as the view
    // is created as a child at that place.
    MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT *>(&area), 2);
    DestroyWindow(frame);
    HWND window = nullptr;
    if (SUCCEEDED(ownView->Create(static_cast<IWindow *>(this), &area)) && SUCCEEDED(ownView->GetWindow(&window)) &&
        window) {
      // The view takes over the frame's id, tab stop and font, so that it behaves like a control
      // of the dialog.
      SetWindowLongPtrW(window, GWLP_ID, kViewId);
      SetWindowLongPtrW(window, GWL_STYLE, GetWindowLongPtrW(window, GWL_STYLE) | WS_TABSTOP);
      SendMessageW(window, WM_SETFONT, SendMessageW(hwnd, WM_GETFONT, 0, 0), FALSE);
      AddResizeItem(window, 15);
      if (!events) events = new tiTLE(this);
      ownView->SetEvents(static_cast<ITreeListEvents *>(events));
    }
    // Without a modifier flag these are the bare keys U, W, E and the space bar; they lead to the
    // same commands as the type menu.
    static const ACCEL keys[] = {{FVIRTKEY, 'U', kInherit}, {FVIRTKEY, 'W', kWarning}, {FVIRTKEY, 'E', kError},
                                 {FVIRTKEY, VK_SPACE, kNextType}};
    SetAccelerators(keys, 4);
  }
  FinishInit();
}

void iQVComReportExtended::FillControls(HWND) {
  Rebuild();
  if (!ownView) return;
  // The mode must be set before the view is attached, since the row and column counts that the
  // view reads from the data depend on it.
  fullView = true;
  AttachView(ownView);
  HWND window = nullptr;
  RECT client{};
  if (SUCCEEDED(ownView->GetWindow(&window)) && window && GetClientRect(window, &client)) {
    // The other four columns take 110 + 110 + 60 + 80 = 360 pixels and the message gets the rest,
    // but at least 80: a client width of 800 gives it 440, one of 400 gives it 80.
    int widths[kColumnCount] = {110, 110, std::max<int>(client.right - 360, 80), 60, 80};
    ownView->SetColumnWidths(widths, kColumnCount);
  }
  // The first four bytes are the head written by ReadControls and are not part of the view's own
  // state.
  if (expandState.size() >= 4) ownView->SetExpandState(expandState.data() + 4, static_cast<unsigned>(expandState.size() - 4));
}

void iQVComReportExtended::ReadControls(HWND) {
  if (!ownView) return;
  unsigned char bits[kExpandStateRoom] = {};
  unsigned size = kExpandStateRoom;
  // Cleared before the view is asked, so a failed or empty answer leaves no state and FillControls
  // then skips restoring it. The reported size is limited to the buffer when the bits are copied.
  expandState.clear();
  if (FAILED(ownView->GetExpandState(bits, &size)) || !size) return;
  BYTE head[4] = {100, 0, 0, 0};
  expandState.assign(head, head + 4);
  expandState.insert(expandState.end(), bits, bits + std::min<unsigned>(size, kExpandStateRoom));
}

void iQVComReportExtended::OnNcDestroy() {
  biPropertyPage::OnNcDestroy();
  if (ownView) {
    // The view is detached only if it is the attached one, because the weights grid of the common
    // page may have taken its place. Data and events are cut before the release, as others may
    // still hold the view.
    if (attached == ownView) AttachView(nullptr);
    ownView->SetEvents(nullptr);
    ownView->Release();
    ownView = nullptr;
  }
}
