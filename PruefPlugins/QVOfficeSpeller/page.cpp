// The office speller's settings page: the two Word options, the dictionary list with its
// buttons, the layout by user mode and the stored form of the settings.
#include <algorithm>
#include <new>
#include <win32/commdlg.h>
#include <win32/file.h>
#include "dialogs/ofn.h"
#include "lang/multilang.h"
#include "objects/alloc.h"
#include "objects/profile.h"
#include "objects/strings.h"
#include "plugin.h"
#include "settings/settingstext.h"
#include "texts.h"

namespace {
// Keeps the two check box options and the list of dictionary paths, and moves them between the
// controls, the stored element and the tree list view. The list changes through AddDictionary and
// RemoveDictionary, which call RefreshList; the view fetches its rows through GetSize and GetText.
// OnInitDialog hides controls by user mode, shrinks the window to what is left and puts the view
// where the frame control stands. Check boxes and buttons share one handler, ExchangeControl, for
// both directions.
enum : UINT {
  kNoSettings = 100, kShowWordBox = 101, kKeepWordBox = 102, kListLabel = 110, kListFrame = 111, kInsert = 112,
  kRemove = 113, kCreate = 114,
};

// Equality ignoring the case of A to Z only.
bool SamePathAsciiCase(const std::u16string &a, const WCHAR *b) {
  size_t i = 0;
  for (; i < a.size(); ++i) {
    WCHAR x = a[i], y = b[i];
    // b may be shorter than a, so its end is tested before the index moves on; the test after the
    // loop catches a longer b.
    if (!y) return false;
    if (x >= u'a' && x <= u'z') x = WCHAR(x - 32);
    if (y >= u'a' && y <= u'z') y = WCHAR(y - 32);
    if (x != y) return false;
  }
  return b[i] == 0;
}

// Moves the visible children together so that their box starts `left`, `top` pixels into
// the client area and sizes the window to that box plus `right`, `bottom`.
void FitToVisibleChildren(HWND window, int left, int top, int right, int bottom) {
  RECT box{};
  bool any = false;
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    // The style bit is read because IsWindowVisible would also be false for a shown child while
    // the dialog itself is still hidden.
    if (!(GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE)) continue;
    RECT r{};
    ::GetWindowRect(child, &r);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT *>(&r), 2);
    // The first visible child sets the box. Starting from the zero rectangle would stretch it to
    // the client area's corner.
    if (!any) box = r;
    box.left = std::min(box.left, r.left);
    box.top = std::min(box.top, r.top);
    box.right = std::max(box.right, r.right);
    box.bottom = std::max(box.bottom, r.bottom);
    any = true;
  }
  if (!any) return;
  int dx = left - box.left, dy = top - box.top;
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!(GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE)) continue;
    RECT r{};
    ::GetWindowRect(child, &r);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT *>(&r), 2);
    // A child's position is given in its parent's client coordinates, hence the mapping above.
    // SWP_NOZORDER also keeps the order that GW_HWNDNEXT is walking.
    SetWindowPos(child, nullptr, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  RECT outer{}, client{};
  ::GetWindowRect(window, &outer);
  GetClientRect(window, &client);
  // Outer minus client size is the share of the borders: children 200 wide, margins of 4 and 4,
  // and a window of 216 outside and 210 inside give 200 + 4 + 4 + 6 = 214.
  int width = (box.right - box.left) + left + right + (outer.right - outer.left) - (client.right - client.left);
  int height = (box.bottom - box.top) + top + bottom + (outer.bottom - outer.top) - (client.bottom - client.top);
  SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool IsOneOf(UINT id, std::initializer_list<UINT> ids) {
  for (UINT one : ids)
    if (one == id) return true;
  return false;
}
}  // namespace

MessageMap iQVOfficeSpeller::map_{};
// A control is listed under its id with kCmdUIPlaceholder for the exchange of its state; the three
// buttons are listed again with WM_COMMAND for the click. A new control needs its entries here,
// and the array bound in the class must grow with them.
MessageMapEntry iQVOfficeSpeller::entries_[9] = {
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
    MapEntry(MessageKey(kShowWordBox, kCmdUIPlaceholder), &iQVOfficeSpeller::ExchangeControl),
    MapEntry(MessageKey(kKeepWordBox, kCmdUIPlaceholder), &iQVOfficeSpeller::ExchangeControl),
    MapEntry(MessageKey(kInsert, kCmdUIPlaceholder), &iQVOfficeSpeller::ExchangeControl),
    MapEntry(MessageKey(kRemove, kCmdUIPlaceholder), &iQVOfficeSpeller::ExchangeControl),
    MapEntry(MessageKey(kCreate, kCmdUIPlaceholder), &iQVOfficeSpeller::ExchangeControl),
    MapEntry(MessageKey(kInsert, WM_COMMAND), &iQVOfficeSpeller::OnButton),
    MapEntry(MessageKey(kRemove, WM_COMMAND), &iQVOfficeSpeller::OnButton),
    MapEntry(MessageKey(kCreate, WM_COMMAND), &iQVOfficeSpeller::OnButton),
};

// Modes 0, 1 and 100 clear both options; other modes keep the two lowest bits. State 7 becomes 3
// in mode 4 and 0 in mode 1.
DWORD iQVOfficeSpeller::MaskCheckState(DWORD state, DWORD mode) {
  if (mode == 0 || mode == 1 || mode == 100) return 0;
  return state & 3;
}

// ---- the stored form ----

void iQVOfficeSpeller::LoadValues(IQVXmlDocument *, IQVXmlNode *element) {
  if (!element) return;
  RefreshUserMode(&userMode, host);
  LONG state = 0;
  if (FAILED(ReadInt(element, u"CheckState", &state))) state = 0;
  checkState = MaskCheckState(static_cast<DWORD>(state), userMode);
  IQVXmlNode *list = FindChildElement(element, nullptr, u"dictionaries", nullptr, nullptr, nullptr);
  if (!list) return;
  iMallocHeap *heap = new iMallocHeap();
  IQVXmlNode *after = nullptr;
  while (IQVXmlNode *entry = FindChildElement(list, after, u"dict", nullptr, nullptr, heap)) {
    // The previous entry is where the search goes on from, so its reference is given back only
    // after the next one has been found.
    if (after) after->Release();
    after = entry;
    WCHAR *text = nullptr;
    ULONG length = 0;
    // An entry without readable text is skipped; "after" already points to it, so the loop still
    // moves on.
    if (FAILED(entry->GetText(heap, &text, &length)) || !text) continue;
    if (text[0]) AddDictionary(text);
    heap->Free(text);
  }
  if (after) after->Release();
  heap->Release();
  list->Release();
}

void iQVOfficeSpeller::SaveValues(IQVXmlDocument *document, IQVXmlNode *element) {
  if (!element) return;
  RefreshUserMode(&userMode, host);
  // The mask is applied to the member itself: saving in mode 0, 1 or 100 also clears the options
  // of the running object.
  checkState = MaskCheckState(checkState, userMode);
  WriteInt(document, element, u"CheckState", static_cast<LONG>(checkState));
  IQVXmlNode *list = FindChildElement(element, nullptr, u"dictionaries", nullptr, nullptr, nullptr);
  if (!list && document) document->CreateElement(u"dictionaries", element, &list);
  if (!list) return;
  // An existing list element is used again and emptied first, so the paths written below replace
  // the stored ones. The children handed back are released here.
  INode *removed = nullptr;
  if (SUCCEEDED(list->RemoveChildren(&removed)) && removed) removed->Release();
  for (const std::u16string &path : dictionaries) {
    IQVXmlNode *child = nullptr;
    if (!document || FAILED(document->CreateElement(u"dict", list, &child)) || !child) break;
    child->SetText(path.c_str(), static_cast<int>(path.size()));
    child->Release();
  }
  list->Release();
}

// ---- the dictionary list ----

size_t iQVOfficeSpeller::AddDictionary(const WCHAR *path) {
  for (size_t i = 0; i < dictionaries.size(); ++i)
    if (SamePathAsciiCase(dictionaries[i], path)) return i;
  dictionaries.emplace_back(path);
  RefreshList();
  return dictionaries.size() - 1;
}

void iQVOfficeSpeller::RemoveDictionary(size_t index) {
  if (index >= dictionaries.size()) return;
  dictionaries.erase(dictionaries.begin() + static_cast<std::ptrdiff_t>(index));
  RefreshList();
}

void iQVOfficeSpeller::RemoveSelectedDictionary() {
  if (!listView) return;
  int count = 0;
  if (FAILED(listView->GetSelectedCount(&count)) || count < 1) return;
  int column = 0, item = -1;
  // Takes the first selected row. Its number is also the index in dictionaries, because GetText
  // serves the rows in that order.
  if (FAILED(listView->GetSelectedItem(0, &column, &item)) || item < 0) return;
  RemoveDictionary(static_cast<size_t>(item));
}

void iQVOfficeSpeller::RefreshList() {
  // Settings can be loaded without a page window; the list then changes without any display to
  // update.
  if (!hwnd) return;
  if (listView) listView->SetData(static_cast<ITreeListDataW *>(this));
  // Writing the state again lets the Remove button follow the new number of rows.
  UpdateCmdUI(hwnd, CMDUI_WRITE);
}

HRESULT iQVOfficeSpeller::GetSize(int *columns, int *items) {
  if (!columns || !items) return E_POINTER;
  *columns = 1;
  *items = static_cast<int>(dictionaries.size());
  return S_OK;
}

HRESULT iQVOfficeSpeller::GetColumnTitle(unsigned column, const WCHAR **text) {
  if (!text) return E_POINTER;
  if (column != 0) return E_FAIL;
  *text = OfficeSpellText(IDS_COLUMN);
  return S_OK;
}

// The pointer handed out belongs to a string in dictionaries and is good only until the list
// changes, which is why RefreshList hands the data to the view again after a change.
HRESULT iQVOfficeSpeller::GetText(unsigned column, unsigned item, const WCHAR **text) {
  if (!text) return E_POINTER;
  // The special item number asks for the column's title and must be caught before item is used as
  // an index.
  if (item == kTreeListColumnItem) return GetColumnTitle(column, text);
  if (column != 0 || item >= dictionaries.size()) return E_FAIL;
  *text = dictionaries[item].c_str();
  return S_OK;
}

// Returns an empty string without a host, a profile or an entry; the two file dialogs then set no
// initial folder.
std::u16string iQVOfficeSpeller::WordListsFolder() {
  IProfileW *profile = nullptr;
  if (!host || QueryHostProfile(host, &profile) != S_OK || !profile) return std::u16string();
  std::u16string folder = ReadProfilePath(profile, u"WordLists", 772);
  profile->Release();
  return folder;
}

void iQVOfficeSpeller::InsertDictionary() {
  bOFN dialog;
  dialog.SetFilter(OfficeSpellText(IDS_FILTER));
  std::u16string folder = WordListsFolder();
  if (!folder.empty()) dialog.SetInitialFolder(folder.c_str());
  dialog.Record().hwndOwner = hwnd;
  dialog.Record().Flags |= OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
  if (!GetOpenFileNameW(&dialog.Record())) return;
  const WCHAR *path = dialog.GetFileName(0);
  if (path && path[0]) AddDictionary(path);
}

bool iQVOfficeSpeller::CreateDictionaryFile(const WCHAR *path) {
  if (!path || !path[0]) return false;
  // CREATE_ALWAYS empties a file that already exists. CreateDictionary asks the user about that
  // beforehand through OFN_OVERWRITEPROMPT; another caller has to do so itself.
  HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  // Only a file that now exists enters the list.
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  AddDictionary(path);
  return true;
}

void iQVOfficeSpeller::CreateDictionary() {
  bOFN dialog;
  dialog.SetFilter(OfficeSpellText(IDS_FILTER));
  dialog.SetDefaultExtension(u"dic");
  std::u16string folder = WordListsFolder();
  if (!folder.empty()) dialog.SetInitialFolder(folder.c_str());
  dialog.Record().hwndOwner = hwnd;
  dialog.Record().Flags |= OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
  if (!GetSaveFileNameW(&dialog.Record())) return;
  CreateDictionaryFile(dialog.GetFileName(0));
}

// ---- the page ----

const DLGTEMPLATE *iQVOfficeSpeller::GetTemplate(DWORD *size) {
  // The mode picks the template here and the visible controls in OnInitDialog, so it is brought up
  // to date before the window is made. Mode 100 takes dialog 101, other modes take 102.
  RefreshUserMode(&userMode, host);
  DWORD n = 0;
  const void *resource = OfficeSpellTexts().LoadDialogTemplate(userMode == 100 ? 101 : 102, &n);
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

bool iQVOfficeSpeller::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

int iQVOfficeSpeller::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  if (!buffer || capacity <= 0) return 0;
  return WcsCopyLimit(buffer, OfficeSpellText(IDS_TITLE), capacity);
}

int iQVOfficeSpeller::GetHelpFile(WCHAR *buffer, int capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

// CMDUI_WRITE sends the state to the controls; the call with 0 in ReadControls takes it from the
// check boxes.
void iQVOfficeSpeller::FillControls(HWND window) { UpdateCmdUI(window, CMDUI_WRITE); }

void iQVOfficeSpeller::ReadControls(HWND window) { UpdateCmdUI(window, 0); }

void iQVOfficeSpeller::ExchangeControl(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  bool write = ui->flags & CMDUI_WRITE;
  bool word = !(status & kWordUnavailable);
  // Reading changes just the bit of this one box: state 3 with the box of mask 1 cleared gives 3 &
  // ~1 = 2.
  auto bit = [&](DWORD mask) {
    if (write)
      ui->SetCheck(checkState & mask ? 1 : 0);
    else
      checkState = ui->GetCheck() ? checkState | mask : checkState & ~mask;
  };
  switch (ui->GetId()) {
    case kShowWordBox: return bit(kShowWord);
    case kKeepWordBox: return bit(kKeepWord);
    case kInsert:
    case kCreate: ui->Enable(word ? 1 : 0); return;
    // Remove needs Word, a selection and a row that still exists. Without a selection item stays
    // -1 and the button is disabled.
    case kRemove: {
      int item = -1, column = 0, count = 0;
      if (listView && SUCCEEDED(listView->GetSelectedCount(&count)) && count > 0)
        listView->GetSelectedItem(0, &column, &item);
      ui->Enable(word && item >= 0 && static_cast<size_t>(item) < dictionaries.size() ? 1 : 0);
      return;
    }
    default: return;
  }
}

void iQVOfficeSpeller::OnButton(WPARAM *wParam, LPARAM *) {
  switch (LOWORD(*wParam)) {
    case kInsert: return InsertDictionary();
    case kRemove: return RemoveSelectedDictionary();
    case kCreate: return CreateDictionary();
    default: return;
  }
}

void iQVOfficeSpeller::OnInitDialog() {
  InitPage();
  // Which controls the user mode shows.
  DWORD mode = userMode;
  // Modes 0 and 1 are basic, 4 to 99 advanced. Modes 2, 3 and those above 100 keep only the
  // kNoSettings control, and mode 100 hides nothing.
  bool basic = mode <= 1, advanced = mode >= 4 && mode <= 99;
  int hidden = 0, shown = 0;
  for (HWND child = ::GetWindow(hwnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    UINT id = static_cast<UINT>(GetDlgCtrlID(child));
    bool hide = false;
    if (mode == 100)
      hide = false;
    else if (basic)
      hide = IsOneOf(id, {kNoSettings, kShowWordBox, kKeepWordBox});
    else if (advanced)
      hide = id == kNoSettings;
    else
      hide = id != kNoSettings;
    ShowWindow(child, hide ? SW_HIDE : SW_SHOW);
    (hide ? hidden : shown) += 1;
  }
  // Runs after the loop because it measures the controls still visible. If nothing was hidden, the
  // template's own layout stands.
  if (hidden && shown) FitToVisibleChildren(hwnd, 4, 4, 4, 4);
  // Resize items are registered after the fit, which has moved the controls and changed the
  // window's size.
  for (UINT id : {kShowWordBox, kKeepWordBox, kListLabel, kListFrame})
    if (HWND control = GetDlgItem(hwnd, static_cast<int>(id))) AddResizeItem(control, 1 | 2 | 4);
  for (UINT id : {kInsert, kRemove, kCreate})
    if (HWND control = GetDlgItem(hwnd, static_cast<int>(id))) AddResizeItem(control, 2 | 4);
  if (basic || advanced) {
    HWND frame = GetDlgItem(hwnd, static_cast<int>(kListFrame));
    if (!listView && FAILED(GetOfficeSpellerService(IID_ITreeListView, reinterpret_cast<void **>(&listView))))
      listView = nullptr;
    if (listView && frame) {
      RECT area{};
      ::GetWindowRect(frame, &area);
      MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT *>(&area), 2);
      listView->SetStyle(2);
      if (SUCCEEDED(listView->Create(static_cast<IWindow *>(this), &area))) {
        // The frame control only marks the place of the view. It is hidden once the view exists,
        // so a failed creation leaves it in sight.
        ShowWindow(frame, SW_HIDE);
        HWND view = nullptr;
        if (SUCCEEDED(listView->GetWindow(&view)) && view) {
          AddResizeItem(view, 1 | 2 | 4);
          // The view is not part of the dialog template and so did not receive the dialog's font
          // with the other controls.
          SendMessageW(view, WM_SETFONT, SendMessageW(hwnd, WM_GETFONT, 0, 0), TRUE);
        }
        listView->SetData(static_cast<ITreeListDataW *>(this));
        listView->SetEvents(static_cast<ITreeListEvents *>(&events));
      }
    }
  }
  FinishInit();
}

void iQVOfficeSpeller::OnNcDestroy() {
  if (hwnd) UpdateCmdUI(hwnd, 0);
  if (listView) {
    // Data and events both point into this object. They are taken back before the release, since
    // another reference could keep the view alive longer.
    listView->SetData(nullptr);
    listView->SetEvents(nullptr);
    listView->Release();
    listView = nullptr;
  }
  biPropertyPage::OnNcDestroy();
}
