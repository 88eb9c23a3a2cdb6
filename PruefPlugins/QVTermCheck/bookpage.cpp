/*
 * Shows and edits the term behaviour of one book at a time: a combo box picks the book, and two
 * panels hold the controls of its source and target side. Values travel through UpdateCmdUI, which
 * reaches ExchangeBookControl once per control; CMDUI_WRITE fills the controls from the selected
 * configuration, 0 stores them back. The index in selected ties the combo box, the book list and
 * the configurations together, so edits must be stored before it changes and the controls filled
 * after. The page borrows the configurations and the book list, and Detach lets go of them.
 */
#include "bookpage.h"
#include <win32/controls.h>
#include <win32/user.h>
#include "datasources.h"
#include "pageexchange.h"
#include "pagerules.h"
#include "texts.h"
#include "windows/blindgroup.h"

namespace {
enum : UINT { kPanelArea = 6001, kBookList = 6003 };

MessageMap g_bookMap{};
// Keys a control's entry by its id and the placeholder message, so filling and storing share one
// handler. Ids from 3001 belong to the source side, those from 7001 to the target side.
#define QV_STATE(id) MapEntry(MessageKey(id, kCmdUIPlaceholder), &iBookConfiguration::ExchangeBookControl)
MessageMapEntry g_bookEntries[] = {
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
    QV_STATE(3001), QV_STATE(3002), QV_STATE(3003), QV_STATE(3004), QV_STATE(3005), QV_STATE(3006), QV_STATE(3007),
    QV_STATE(3008), QV_STATE(7001), QV_STATE(7002), QV_STATE(7003), QV_STATE(7004), QV_STATE(7005), QV_STATE(7006),
    QV_STATE(7007), QV_STATE(7008),
    MapEntry(MessageKey(kBookList, WM_NOTIFY), &iBookConfiguration::OnBookNotify),
};
#undef QV_STATE

// The display name of a book: the file name of its connection text.
std::u16string BookName(const iDataSource *entry) {
  std::u16string text = entry ? entry->Connection() : u"";
  // The query goes first because it may contain slashes itself: "C:\books\terms.db?m=a/b" gives
  // "terms.db", while cutting at the last slash first would give "b".
  const size_t query = text.find(u'?');
  if (query != std::u16string::npos) text.resize(query);
  const size_t slash = text.find_last_of(u"/\\");
  return slash == std::u16string::npos ? text : text.substr(slash + 1);
}
}  // namespace

iBookConfiguration::iBookConfiguration(CBookConfigurations *configs, CDataSources *books)
    : biPropertyPage(u"tbook"), configs(configs), books(books) {
  SetElementName(TermText(314));
  SetText(1, TermText(314), -1);
  // The page starts disabled, unchecked and unavailable until something else switches it on.
  Enable(FALSE);
  Check(FALSE);
  SetAvailable(FALSE);
  LinkMessageMap(g_bookMap, g_bookEntries);
}

iBookConfiguration::~iBookConfiguration() {
  if (hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
}

void iBookConfiguration::Detach() {
  // The window goes before the pointers are cleared, because handlers running during its
  // destruction may still store edits through them. Afterwards Selected() returns null.
  if (hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
  configs = nullptr;
  books = nullptr;
}

HRESULT iBookConfiguration::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Both ids get the INodeEx pointer, which also serves as INode. The base classes count their own
  // reference, so their branches return before the AddRef below.
  if (IsEqualGuid(riid, IID_INode) || IsEqualGuid(riid, IID_INodeEx)) *ppv = static_cast<INodeEx *>(this);
  else if (IsEqualGuid(riid, IID_IOptionalElement)) *ppv = static_cast<IOptionalElement *>(this);
  else if (IsEqualGuid(riid, IID_IOptionalElementInfo)) *ppv = static_cast<IOptionalElementInfo *>(this);
  else if (biPropertyPage::QueryInterface(riid, ppv) == S_OK) return S_OK;
  else return bUnk::QueryInterface(riid, ppv);
  AddRef();
  return S_OK;
}

// ---- the page ----

const DLGTEMPLATE *iBookConfiguration::GetTemplate(DWORD *size) {
  DWORD n = 0;
  const void *resource = TermTexts().LoadDialogTemplate(106, &n);
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

int iBookConfiguration::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  if (!buffer || capacity <= 0) return 0;
  const WCHAR *title = TermText(314);
  int n = 0;
  // Leaves room for the closing zero: a capacity of 8 takes at most 7 characters. The returned
  // length excludes the zero.
  for (; title[n] && n < capacity - 1; ++n) buffer[n] = title[n];
  buffer[n] = 0;
  return n;
}

bool iBookConfiguration::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

HWND iBookConfiguration::Item(UINT id) const {
  // The behaviour controls are children of the panel dialogs, where GetDlgItem on the page would
  // not find them.
  if (blind)
    if (HWND item = blind->FindPanelItem(id)) return item;
  return hwnd ? GetDlgItem(hwnd, static_cast<int>(id)) : nullptr;
}

void iBookConfiguration::OnInitDialog() {
  InitPage();
  FinishInit();
}

void iBookConfiguration::FillControls(HWND window) {
  if (!window) return;
  // The panels are built once per window; later calls just refresh the controls. OnNcDestroy
  // resets the flag for the next window.
  if (!built) {
    built = true;
    RECT area{};
    if (HWND placeholder = GetDlgItem(window, kPanelArea)) {
      ::GetWindowRect(placeholder, &area);
      // The rectangle is converted from screen to page coordinates as two points, its top left and
      // bottom right corners.
      MapWindowPoints(nullptr, window, reinterpret_cast<POINT *>(&area), 2);
      ShowWindow(placeholder, SW_HIDE);
    } else {
      ::GetClientRect(window, &area);
    }
    HINSTANCE instance = bWnd::Instance();
    blind = new CBlindGroupBox(instance, 0);
    if (!blind->Create(window, &area, 1, 0)) {
      delete blind;
      blind = nullptr;
    } else {
      blind->SetDelegate(this);
      // panels[0] is the source side and panels[1] the target side. A panel that can't be created
      // leaves -1 in its slot, so the other keeps its place.
      int *slot = panels;
      for (UINT dialog : {1003u, 1007u}) {
        DWORD size = 0;
        auto *t = static_cast<const DLGTEMPLATE *>(TermTexts().LoadDialogTemplate(dialog, &size));
        HWND panel = t ? blind->CreatePanelDialog(instance, t) : nullptr;
        *slot++ = panel ? blind->AddPanelWindow(panel, 1, FALSE) : -1;
      }
      blind->QueryDrawFrame(host);
      // The saved state is a four-byte version followed by the group box's own data, so fewer than
      // five bytes hold nothing to restore. Data with another version is ignored.
      if (panelState.size() >= 5) {
        DWORD version = 0;
        std::copy(panelState.begin(), panelState.begin() + 4, reinterpret_cast<BYTE *>(&version));
        if (version == 101) blind->SetState(panelState.data() + 4, static_cast<ULONG>(panelState.size() - 4));
      }
      AddResizeItem(blind->GetHwnd(), 15);
    }
    // Must come before FollowSelection and the fill below, which depend on selected.
    FillBookList();
  }
  FollowSelection();
  UpdateCmdUI(window, CMDUI_WRITE);
}

void iBookConfiguration::ReadControls(HWND window) {
  if (!window) return;
  UpdateCmdUI(window, 0);
  // Leaving the page (hidden, or its window going while the panels still exist): the
  // panel state, marked with 101.
  if (blind && blind->GetHwnd()) {
    // The first call asks for the size, the second fills the buffer and returns the size that
    // counts.
    ULONG size = blind->GetState(nullptr, 0);
    std::vector<BYTE> bytes(size);
    if (size) size = blind->GetState(bytes.data(), size);
    const DWORD version = 101;
    panelState.assign(reinterpret_cast<const BYTE *>(&version), reinterpret_cast<const BYTE *>(&version) + 4);
    panelState.insert(panelState.end(), bytes.begin(), bytes.begin() + size);
  }
}

void iBookConfiguration::OnNcDestroy() {
  if (blind) {
    // The delegate is cleared first, so removing the panels doesn't call back into a page that is
    // being taken down. panelState is kept, and the next window starts from it.
    blind->SetDelegate(nullptr);
    blind->RemoveAllPanels();
  }
  biPropertyPage::OnNcDestroy();
  delete blind;
  blind = nullptr;
  panels[0] = panels[1] = -1;
  built = false;
}

void iBookConfiguration::FillBookList() {
  HWND list = hwnd ? GetDlgItem(hwnd, kBookList) : nullptr;
  if (!list) return;
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  const UINT count = books ? books->Count() : 0;
  for (UINT i = 0; i < count; ++i) {
    const std::u16string name = BookName((*books)[i]);
    const LRESULT at = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    // The book index is stored with the entry, as its position may differ from the book's. It is
    // kept one higher, so 0 stands for no book: book 2 is stored as 3 and read back as 3 - 1.
    if (at >= 0) SendMessageW(list, CB_SETITEMDATA, WPARAM(at), LPARAM(i + 1));
  }
  if (count) {
    // Keeps the former selection if it is still in range, else falls back to the first entry.
    const int keep = selected >= 0 && static_cast<UINT>(selected) < count ? selected : 0;
    SendMessageW(list, CB_SETCURSEL, WPARAM(keep), 0);
    // Read back from the entry, so selected names the book that the combo box shows.
    selected = static_cast<int>(SendMessageW(list, CB_GETITEMDATA, WPARAM(keep), 0)) - 1;
  } else {
    selected = -1;
  }
  EnableWindow(list, count ? TRUE : FALSE);
}

// Never creates a configuration. Null is a normal answer, for instance for books from index 32 on,
// and callers must handle it.
CBookConfiguration *iBookConfiguration::Selected() const {
  if (!configs || !books || selected < 0 || static_cast<UINT>(selected) >= books->Count()) return nullptr;
  return configs->GetConfig(static_cast<UINT>(selected), false);
}

void iBookConfiguration::FollowSelection() {
  if (!blind) return;
  // A null entry in the book list counts as no book, so its panels are disabled.
  const bool on = books && selected >= 0 && static_cast<UINT>(selected) < books->Count() && (*books)[selected];
  for (int panel : panels)
    if (panel >= 0) blind->EnablePanel(panel, on ? TRUE : FALSE);
}

void iBookConfiguration::Refresh() {
  // Runs even without a window, so the configurations exist before the page is opened. It also has
  // to precede the fill below, which looks them up.
  if (configs && books) {
    std::vector<const void *> list(books->Count());
    for (UINT i = 0; i < books->Count(); ++i) list[i] = (*books)[i];
    configs->Sync(list.data(), static_cast<UINT>(list.size()));
  }
  if (!hwnd || !built) return;
  FillBookList();
  FollowSelection();
  UpdateCmdUI(hwnd, CMDUI_WRITE);
}

// Draws nothing, but the BeginPaint and EndPaint pair marks the area as painted; without it
// Windows would keep sending WM_PAINT.
void iBookConfiguration::PaintPanel(HWND panel) {
  PAINTSTRUCT paint;
  BeginPaint(panel, &paint);
  EndPaint(panel, &paint);
}

// Stores the edits of this one panel as it is folded away.
void iBookConfiguration::PanelHidden(HWND panel) { UpdateCmdUIChildren(hwnd, panel, 0); }

void iBookConfiguration::PanelShown(HWND panel, BOOL firstTime) {
  // Later showings need no fill: the controls still hold their values, and a change of book
  // refills them.
  if (firstTime) UpdateCmdUIChildren(hwnd, panel, CMDUI_WRITE);
}

void iBookConfiguration::ExchangeBookControl(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  if (!ui) return;
  const UINT id = ui->GetId();
  CBookConfiguration *config = Selected();
  const bool shown = termpage::ControlShown(static_cast<int>(userMode), id);
  // Without a configuration there is nothing to exchange, so the control just gets its visibility
  // for the user mode.
  if (!config) {
    ui->Show(shown ? 1 : 0);
    return;
  }
  const bool source = id < 7000;
  // Both sides share one numbering after the offset is taken off: 3005 and 7005 both become 5,
  // with the source or target behaviour.
  ExchangeBehaviourControl(ui, source ? config->source : config->target, id - (source ? 3000 : 7000), shown);
}

void iBookConfiguration::OnBookNotify(WPARAM *, LPARAM *lParam) {
  const auto *header = reinterpret_cast<const NMHDR *>(*lParam);
  if (!header || header->code != CBN_SELENDOK) return;
  // Stores the edits while selected still names the old book; after the change below they would
  // land in the new one's configuration.
  if (hwnd) UpdateCmdUI(hwnd, 0);
  const LRESULT at = SendMessageW(header->hwndFrom, CB_GETCURSEL, 0, 0);
  selected = at < 0 ? -1 : static_cast<int>(SendMessageW(header->hwndFrom, CB_GETITEMDATA, WPARAM(at), 0)) - 1;
  FollowSelection();
  if (hwnd) UpdateCmdUI(hwnd, CMDUI_WRITE);
}
