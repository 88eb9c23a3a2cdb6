/*
 * Backs a settings page that chooses which error-list columns are shown, in what order, and with
 * which two options. The columns vector stays in storage order, where the index is the column's
 * id; a move changes only the order field. The listed vector maps each row of the list view to
 * such an index, and row numbers must go through it. FillList carries data to the view and
 * ReadList brings the ticks back, so ReadList has to run before a refill that should keep them.
 */
#include "settings/profiletable.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <interfaces/drawframe.h>
#include <interfaces/errorlist.h>
#include "coretexts.h"
#include "errlist/tablelayout.h"
#include "profile.h"
#include "windows/checklist.h"

namespace {
const ProfilePageKind kTableKind{iProfile_Table::kTemplate, u"Table", 1206, &CLSID_iProfile_Table};

// Copies the bytes because a record in the buffer need not be aligned for a direct 32-bit read.
int32_t ReadInt32(const BYTE *bytes) {
  int32_t value = 0;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}
}  // namespace

MessageMap iProfile_Table::map_{};
MessageMapEntry iProfile_Table::entries_[2] = {
    MapEntry(WM_SIZE, &iProfile_Table::OnPageSize),
    MapEntry(MessageKey(kList, WM_NOTIFY), &iProfile_Table::OnListNotify),
};

iProfile_Table::iProfile_Table() : bProfilePage(kTableKind) { LinkMessageMap(map_, entries_); }

iProfile_Table::~iProfile_Table() {
  // The icons belong to the page object, not the window: FillControls loads each once and reuses
  // it if the window is created again.
  for (HICON icon : icons)
    if (icon) DestroyIcon(icon);
}

void iProfile_Table::ReadListColumns(bool reset) {
  columns.clear();
  IErrorList *errorList = nullptr;
  if (FAILED(QueryHostInterface(IID_IErrorList, reinterpret_cast<void **>(&errorList))) || !errorList) return;
  viErrorList *list = nullptr;
  if (SUCCEEDED(errorList->QueryInterface(IID_viErrorList, reinterpret_cast<void **>(&list))) && list) {
    auto info = std::make_unique<ERRLIST_COLINFO>();
    // Ids are asked for from 0 until the first failure, so the vector index equals the id; 1024
    // bounds the loop.
    for (unsigned id = 0; id < 1024; ++id) {
      *info = ERRLIST_COLINFO{};
      if (FAILED(list->GetColumnInfo(id, info.get()))) break;
      info->title[255] = 0;
      int index = static_cast<int>(id);
      // On a reset, ids 0 to 8 are visible and the rest hidden, each with its id as order and
      // width 0.
      columns.push_back(reset ? _COLUMN{info->title, index < 9 ? 1 : 0, index, 0}
                              : _COLUMN{info->title, info->visible, info->position, info->width});
    }
    list->Release();
  }
  errorList->Release();
}

void iProfile_Table::OnLoadValues(IQVXmlDocument *document, IQVXmlNode *) try {
  tArr<BYTE> bytes;
  // A missing value or one shorter than four bytes gives 3, which means both options on.
  flags = ProfileGetSectionBinary(document, kTableViewSection, kAutoWidthValue, bytes) == S_OK && bytes.Count() >= 4
              ? static_cast<DWORD>(ReadInt32(bytes.Items()))
              : 3;
  RefreshUserMode(&userMode, host);
  ReadListColumns(false);
  // With no saved order the columns keep the state the error list just reported.
  if (ProfileGetSectionBinary(document, kTableViewSection, kOrderValue, bytes) != S_OK) return;
  // Saved data may cover fewer or more columns than exist now. With 14 columns and 130 bytes there
  // are 10 whole records: columns 0 to 9 take them, and 10 to 13 become visible at their own index
  // with width 0. Surplus records and trailing bytes are ignored.
  size_t records = std::min<size_t>(columns.size(), bytes.Count() / 12);
  for (size_t i = 0; i < columns.size(); ++i) {
    _COLUMN &column = columns[i];
    if (i < records) {
      const BYTE *record = bytes.Items() + i * 12;
      column.visible = ReadInt32(record);
      column.order = ReadInt32(record + 4);
      column.width = ReadInt32(record + 8);
    } else {
      column.visible = 1;
      column.order = static_cast<int32_t>(i);
      column.width = 0;
    }
  }
} catch (...) {
  // out of memory: the values stay as they were
}

std::vector<int> iProfile_Table::SortedByOrder() const {
  std::vector<int> order(columns.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  // Orders need not be unique after loading, since a column without a record takes its index,
  // which a saved record may also hold. The stable sort puts the lower index first.
  std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
    return columns[static_cast<size_t>(a)].order < columns[static_cast<size_t>(b)].order;
  });
  return order;
}

void iProfile_Table::OnSaveValues(IQVXmlDocument *document, IQVXmlNode *) try {
  // Renumbers the orders to 0, 1, 2 and so on without gaps or ties: orders 5, 2, 2 become 2, 0, 1.
  // Columns kept from the list by the user mode are included.
  std::vector<int> sorted = SortedByOrder();
  for (size_t place = 0; place < sorted.size(); ++place)
    columns[static_cast<size_t>(sorted[place])].order = static_cast<int32_t>(place);
  std::vector<BYTE> bytes(columns.size() * 12);
  for (size_t i = 0; i < columns.size(); ++i) {
    // The record layout must stay visible, order, width, four bytes each, because OnLoadValues
    // reads offsets 0, 4 and 8.
    _ERRLIST_COLSTATE state{columns[i].visible, columns[i].order, columns[i].width};
    std::memcpy(bytes.data() + i * 12, &state, 12);
  }
  ProfileSetSectionBinary(document, kTableViewSection, kOrderValue, bytes.data(), static_cast<ULONG>(bytes.size()));
  int32_t word = static_cast<int32_t>(flags);
  ProfileSetSectionBinary(document, kTableViewSection, kAutoWidthValue, reinterpret_cast<const BYTE *>(&word), 4);
} catch (...) {
  // out of memory: the values stay as they were
}

void iProfile_Table::FillControls(HWND window) try {
  if (!window) return;
  // Must come before FillList, whose Passes test depends on the user mode.
  RefreshUserMode(&userMode, host);
  HWND list = GetDlgItem(window, kList);
  IDrawFrame *frame = nullptr;
  if (FAILED(QueryHostInterface(IID_IDrawFrame, reinterpret_cast<void **>(&frame)))) frame = nullptr;
  ListViewPrepareChecks(list, frame, FALSE);
  if (frame) frame->Release();
  // Starts the resize list afresh, so filling the controls a second time does not register them
  // twice.
  ClearResizeItems();
  AddResizeItem(list, 15);
  AddResizeItem(GetDlgItem(window, kAutoWidth), 7);
  AddResizeItem(GetDlgItem(window, kNotes), 7);
  AddResizeItem(GetDlgItem(window, kReset), 12);
  AddResizeItem(GetDlgItem(window, kUp), 6);
  AddResizeItem(GetDlgItem(window, kDown), 6);
  UINT ids[2] = {kUp, kDown};
  UINT iconIds[2] = {kUpIcon, kDownIcon};
  for (int i = 0; i < 2; ++i) {
    if (!icons[i]) icons[i] = CoreTexts().LoadIconImage(iconIds[i], 16, 16, 0);
    if (icons[i]) SendDlgItemMessageW(window, ids[i], BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icons[i]));
  }
  FillList();
  UpdateButtons();
  CheckDlgButton(window, kAutoWidth, (flags & 1) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(window, kNotes, (flags & 2) ? BST_CHECKED : BST_UNCHECKED);
} catch (...) {
  // out of memory: the values stay as they were
}

void iProfile_Table::FillList() {
  listed.clear();
  std::vector<const WCHAR *> texts;
  std::vector<DWORD> states;
  for (int index : SortedByOrder()) {
    if (!Passes(index)) continue;
    listed.push_back(index);
    // These pointers refer to the strings inside columns, which must not change until the list
    // view has been filled.
    texts.push_back(columns[static_cast<size_t>(index)].name.c_str());
    states.push_back(columns[static_cast<size_t>(index)].visible ? 1 : 0);
  }
  HWND list = GetDlgItem(hwnd, kList);
  ListViewFillChecks(list, texts.data(), states.data(), static_cast<int>(listed.size()),
                     CoreTexts().GetString(kColumnsText, u"Columns"));
  ListViewFitColumn(list);
}

void iProfile_Table::ReadList() {
  if (listed.empty()) return;
  std::vector<DWORD> states(listed.size());
  ListViewGetCheckStates(GetDlgItem(hwnd, kList), states.data(), static_cast<int>(states.size()), nullptr);
  // Only listed columns are updated; one left out by the user mode keeps its visibility.
  for (size_t r = 0; r < listed.size(); ++r)
    columns[static_cast<size_t>(listed[r])].visible = states[r] ? 1 : 0;
}

void iProfile_Table::ReadControls(HWND window) try {
  if (!window) return;
  ReadList();
  flags = (IsDlgButtonChecked(window, kAutoWidth) == BST_CHECKED ? 1u : 0u) |
          (IsDlgButtonChecked(window, kNotes) == BST_CHECKED ? 2u : 0u);
} catch (...) {
  // out of memory: the values stay as they were
}

int iProfile_Table::SelectedRow() const {
  if (!hwnd) return -1;
  // Starting at -1 searches from the first row; the message returns -1 when nothing is selected.
  return static_cast<int>(
      SendDlgItemMessageW(hwnd, kList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void iProfile_Table::UpdateButtons() {
  int row = SelectedRow();
  // In a list of three, row 0 enables only Down, row 1 both and row 2 only Up; without a selection
  // both are disabled.
  EnableWindow(GetDlgItem(hwnd, kUp), row > 0);
  EnableWindow(GetDlgItem(hwnd, kDown), row >= 0 && row + 1 < static_cast<int>(listed.size()));
}

void iProfile_Table::MoveSelected(int step) try {
  int row = SelectedRow();
  if (row < 0) return;
  // Takes over the user's ticks first, because FillList below rebuilds the rows from columns and
  // would lose them.
  ReadList();
  int target = row + step;
  if (target < 0 || target >= static_cast<int>(listed.size())) return;
  // Swaps with the neighbour in the list, not in storage. If the rows hold orders 13 and 15 and an
  // unlisted column holds 14, they become 15 and 13 and the unlisted one keeps its place.
  std::swap(columns[static_cast<size_t>(listed[static_cast<size_t>(row)])].order,
            columns[static_cast<size_t>(listed[static_cast<size_t>(target)])].order);
  FillList();
  HWND list = GetDlgItem(hwnd, kList);
  // The refill loses the selection, so it is set again on the moved row, together with keyboard
  // focus; repeated clicks then keep moving the same column.
  SetFocus(list);
  ListViewSelectItem(list, target);
  LVITEMW item{};
  item.stateMask = LVIS_FOCUSED;
  item.state = LVIS_FOCUSED;
  SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(target), reinterpret_cast<LPARAM>(&item));
  UpdateButtons();
  NotifyDirty();
} catch (...) {
  // out of memory: the values stay as they were
}

void iProfile_Table::Reset() try {
  flags = 3;
  ReadListColumns(true);
  // Without a window only the stored values change; FillControls shows them later.
  if (hwnd) {
    FillList();
    UpdateButtons();
    CheckDlgButton(hwnd, kAutoWidth, BST_CHECKED);
    CheckDlgButton(hwnd, kNotes, BST_CHECKED);
  }
  NotifyDirty();
} catch (...) {
  // out of memory: the values stay as they were
}

void iProfile_Table::OnCommand(WPARAM *wParam, LPARAM *lParam) {
  UINT id = LOWORD(*wParam);
  // The three buttons are handled completely here, and their methods report the change themselves;
  // other commands go to the base class.
  if (HIWORD(*wParam) == BN_CLICKED) {
    switch (id) {
      case kUp:
        return MoveSelected(-1);
      case kDown:
        return MoveSelected(1);
      case kReset:
        return Reset();
      default:
        break;
    }
  }
  bProfilePage::OnCommand(wParam, lParam);
}

void iProfile_Table::OnListNotify(WPARAM *, LPARAM *lParam) {
  auto *header = reinterpret_cast<NMHDR *>(*lParam);
  SetResult(ListViewOnNotifyChecks(GetDlgItem(hwnd, kList), header, nullptr));
  // A selection change arrives as this notification, so Up and Down follow the selected row.
  if (header && header->code == LVN_ITEMCHANGED) UpdateButtons();
}

void iProfile_Table::OnPageSize(WPARAM *wParam, LPARAM *lParam) {
  OnSize(wParam, lParam);
  // The column is fitted after the layout step, once the list has its new width.
  ListViewFitColumn(GetDlgItem(hwnd, kList));
  InvalidateRect(hwnd, nullptr, TRUE);
}

HRESULT CreateTablePage(IPropertyPage **page) { return MakeProfilePage<iProfile_Table>(page); }
