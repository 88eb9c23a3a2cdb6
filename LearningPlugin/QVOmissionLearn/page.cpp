// The omission learner's page: the handed-over error texts with their frequencies, the
// two learned lists of the half in effect, the minimal occurrence, the project file and
// the switch between the global and the project half.
#include <algorithm>
#include <win32/commdlg.h>
#include <win32/listview.h>
#include "dialogs/filedialog.h"
#include "lang/multilang.h"
#include "objects/profile.h"
#include "objects/strings.h"
#include "plugin.h"
#include "tldata.h"

namespace {
enum : UINT { IDS_TITLE = 1, IDS_ERROR_VALUE = 2 };

// A text shorter than the limit comes back whole, an empty one empty, since position 0 is valid in
// every string. The cut keeps what is shown within the room RowText has for reading it back.
std::u16string Cut(const std::u16string &text) { return text.substr(0, iQVPlugIn::kTextRoom); }

// The buffer has one unit more than the longest shown text, for the terminator, so a text cut by
// Cut is read back whole. It starts zeroed: a cell that cannot be read gives an empty string.
std::u16string RowText(HWND list, int row, int column) {
  WCHAR text[iQVPlugIn::kTextRoom + 1] = {};
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = static_cast<int>(iQVPlugIn::kTextRoom + 1);
  SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  return text;
}

void SetRowText(HWND list, int row, int column, const std::u16string &text) {
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = const_cast<WCHAR *>(text.c_str());
  SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

// The row goes in at the present count, that is after the last one. The frequency is a sub-item
// and can only be set once the row exists, so a failed insertion skips it.
void AddRow(HWND list, const std::u16string &text, int count) {
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.iItem = ListView_GetItemCount(list);
  const std::u16string shown = Cut(text);
  item.pszText = const_cast<WCHAR *>(shown.c_str());
  const int row = ListView_InsertItem(list, &item);
  if (row >= 0) SetRowText(list, row, 1, DecimalText(count));
}

// Item data above `from` moved by `by` (the list box keeps each entry's index there).
void ShiftItemData(HWND box, LRESULT from, int by) {
  const LRESULT n = SendMessageW(box, LB_GETCOUNT, 0, 0);
  // Example for a removal with from 4 and by -1: the indexes 5 and 6 become 4 and 5, while 0 to 4
  // stay. The whole box is walked because its order need not be that of the indexes.
  for (LRESULT i = 0; i < n; ++i) {
    const LRESULT data = SendMessageW(box, LB_GETITEMDATA, static_cast<WPARAM>(i), 0);
    if (data > from) SendMessageW(box, LB_SETITEMDATA, static_cast<WPARAM>(i), data + by);
  }
}

// A sorted list box puts the string where it belongs, so the position says nothing about the place
// in the store. That place is kept as item data, and Unlearn finds the entry by it. A negative
// answer means nothing was added.
void AddItem(HWND box, const std::u16string &text, size_t index) {
  const LRESULT at = SendMessageW(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Cut(text).c_str()));
  if (at >= 0) SendMessageW(box, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(index));
}
}  // namespace

MessageMap iQVPlugIn::map_{};
// The two radio buttons stand here twice: once for the exchange of their state with mode, once for
// the click that switches the half. A new button needs its entry here as well as a case in
// OnCommand, and the array size must follow.
MessageMapEntry iQVPlugIn::entries_[12] = {
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
    MapEntry(MessageKey(kIdGlobal, kCmdUIPlaceholder), &iQVPlugIn::ExchangeRadio),
    MapEntry(MessageKey(kIdProject, kCmdUIPlaceholder), &iQVPlugIn::ExchangeRadio),
    MapEntry(MessageKey(kIdLearnNoError, WM_COMMAND), &iQVPlugIn::OnCommand),
    MapEntry(MessageKey(kIdUnlearnNoError, WM_COMMAND), &iQVPlugIn::OnCommand),
    MapEntry(MessageKey(kIdLearnCase, WM_COMMAND), &iQVPlugIn::OnCommand),
    MapEntry(MessageKey(kIdUnlearnCase, WM_COMMAND), &iQVPlugIn::OnCommand),
    MapEntry(MessageKey(kIdApply, WM_COMMAND), &iQVPlugIn::OnCommand),
    MapEntry(MessageKey(kIdBrowse, WM_COMMAND), &iQVPlugIn::OnCommand),
    MapEntry(MessageKey(kIdGlobal, WM_COMMAND), &iQVPlugIn::OnCommand),
    MapEntry(MessageKey(kIdProject, WM_COMMAND), &iQVPlugIn::OnCommand),
    MapEntry(MessageKey(kIdErrors, WM_NOTIFY), &iQVPlugIn::OnErrorsNotify),
};

void iQVPlugIn::OnCommand(WPARAM *wParam, LPARAM *) {
  if (HIWORD(*wParam) != BN_CLICKED) return;
  const UINT id = LOWORD(*wParam);
  switch (id) {
    case kIdLearnNoError: Learn(false); break;
    case kIdUnlearnNoError: Unlearn(false); break;
    case kIdLearnCase: Learn(true); break;
    case kIdUnlearnCase: Unlearn(true); break;
    case kIdApply: ApplyMinimalOccurrence(); break;
    case kIdBrowse: BrowseProjectFile(); break;
    case kIdGlobal: SwitchToGlobal(); break;
    // This case reads the radio buttons back instead of writing them. If the save failed,
    // SwitchToProject has already set them back to the global half, so the reading keeps the mode
    // in effect.
    case kIdProject:
      SwitchToProject();
      if (hwnd) UpdateCmdUI(hwnd, 0);
      return;
    default: return;
  }
  if (hwnd) UpdateCmdUI(hwnd, CMDUI_WRITE);
}

// The clicked column is not looked at: a click on either header sorts by frequency.
void iQVPlugIn::OnErrorsNotify(WPARAM *, LPARAM *lParam) {
  const auto *header = reinterpret_cast<const NMHDR *>(*lParam);
  if (header && header->code == LVN_COLUMNCLICK) SortByFrequency();
}

void iQVPlugIn::ExchangeRadio(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  const UINT id = ui->GetId();
  if (id != kIdGlobal && id != kIdProject) return;
  const bool global = id == kIdGlobal;
  // Writing, exactly one button gets the check: with the global half in effect the global button
  // compares true with true and gets 1, the project button false with true and gets 0. Reading,
  // only a checked button sets mode, so the order in which the two are asked does not matter.
  if (ui->flags & CMDUI_WRITE)
    ui->SetCheck(global == IsGlobal() ? 1 : 0);
  else if (ui->GetCheck())
    mode = global ? 1 : 0;
}

// ---- the window ----

const DLGTEMPLATE *iQVPlugIn::GetTemplate(DWORD *size) {
  DWORD n = 0;
  const void *resource = OmissionLearnTexts().LoadDialogTemplate(101, &n);
  // The size is answered as 0 without a resource, so that it agrees with the null pointer
  // returned.
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

bool iQVPlugIn::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

int iQVPlugIn::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  const WCHAR *title = OmissionLearnTexts().GetString(IDS_TITLE, u"Missing translations");
  // Without a buffer the answer is the length of the title, not counting the terminator.
  if (!buffer || capacity <= 0) return lstrlenW(title);
  return WcsCopyLimit(buffer, title, capacity);
}

int iQVPlugIn::GetHelpFile(WCHAR *buffer, int capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

HRESULT iQVPlugIn::Extract(LPCWSTR, UINT, HICON *large, HICON *small, UINT) {
  if (large) *large = nullptr;
  if (small) *small = nullptr;
  return S_OK;
}

void iQVPlugIn::OnInitDialog() {
  InitPage();
  FinishInit();
}

// Puts the path of the half in effect into the box, over whatever was typed there. Only the
// project path can be edited or browsed for; the global one is just shown. Mode must therefore be
// set before this is called.
void iQVPlugIn::ShowPathBox() {
  if (!hwnd) return;
  CheckDlgButton(hwnd, static_cast<int>(kIdGlobal), IsGlobal() ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(hwnd, static_cast<int>(kIdProject), IsGlobal() ? BST_UNCHECKED : BST_CHECKED);
  SetDlgItemTextW(hwnd, static_cast<int>(kIdPath), IsGlobal() ? globalPath : projectPath);
  EnableWindow(Item(kIdPath), !IsGlobal());
  EnableWindow(Item(kIdBrowse), !IsGlobal());
}

void iQVPlugIn::FillControls(HWND) {
  if (!hwnd) return;
  SetDlgItemTextW(hwnd, static_cast<int>(kIdMinimum), minimalText);
  ShowPathBox();
  // The columns come before the rows, since setting them up deletes every row. A problem met while
  // there was no window is shown last, when the page is filled.
  SetupErrorColumns();
  FillLearnedLists();
  FillErrorList();
  UpdateCmdUI(hwnd, CMDUI_WRITE);
  ShowPendingProblem();
}

void iQVPlugIn::ReadControls(HWND) {
  // The lists are saved under the mode in effect before the radio buttons are read into it.
  SaveCurrent(mode);  // a failed save keeps the lists and says so
  if (hwnd) UpdateCmdUI(hwnd, 0);
}

// ---- the lists ----

void iQVPlugIn::SetupErrorColumns() {
  HWND list = Item(kIdErrors);
  if (!list) return;
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  // Column 0 is deleted again and again because the others move down. With two columns the third
  // call fails and ends the loop; 64 is only an upper bound.
  for (int i = 0; i < 64 && ListView_DeleteColumn(list, 0); ++i) {
  }
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH;
  column.cx = 240;
  column.pszText = const_cast<WCHAR *>(OmissionLearnTexts().GetString(IDS_ERROR_VALUE, u"Error value"));
  SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
  column.cx = 40;
  column.pszText = const_cast<WCHAR *>(u"Frq.");
  SendMessageW(list, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&column));
  // A mask of 0 makes the control take the whole style value, not just single bits. Dragged
  // headers change the order on the screen only: sub-item 0 stays the text and 1 the frequency.
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP | LVS_EX_GRIDLINES);
}

void iQVPlugIn::FillLearnedLists() {
  HWND noError = Item(kIdNoErrorList), caseBox = Item(kIdCaseList);
  if (!noError || !caseBox) return;
  SendMessageW(noError, LB_RESETCONTENT, 0, 0);
  SendMessageW(caseBox, LB_RESETCONTENT, 0, 0);
  const bool global = IsGlobal();
  // The index in the store goes along with each text; it must be that of the same half and kind,
  // or Unlearn would remove another entry.
  for (size_t i = 0; i < CTLData::Count(CTLData::Case, global); ++i)
    AddItem(caseBox, CTLData::Text(CTLData::Case, i, global), i);
  for (size_t i = 0; i < CTLData::Count(CTLData::NoTerm, global); ++i)
    AddItem(noError, CTLData::Text(CTLData::NoTerm, i, global), i);
}

void iQVPlugIn::FillErrorList() {
  HWND list = Item(kIdErrors);
  if (list) SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  frequencies.clear();
  // Equal texts are counted together: "a", "b", "a" gives 2 for "a" and 1 for "b". With a minimal
  // occurrence of 2 only "a" gets a row; with 0 or less both do. The counting is done even without
  // the list control.
  for (const std::u16string &text : CTLData::ErrorTexts()) ++frequencies[text];
  if (!list) return;
  // A learned text is left out as it is stored (whole, case-sensitive).
  const bool global = IsGlobal();
  std::vector<std::u16string> learned;
  for (CTLData::Kind kind : {CTLData::Case, CTLData::NoTerm})
    for (size_t i = 0; i < CTLData::Count(kind, global); ++i) learned.push_back(CTLData::Text(kind, i, global));
  for (const auto &[text, count] : frequencies) {
    if (std::find(learned.begin(), learned.end(), text) != learned.end()) continue;
    if (count >= minimalOccurrence) AddRow(list, text, count);
  }
}

void iQVPlugIn::ApplyMinimalOccurrence() {
  if (hwnd) GetDlgItemTextW(hwnd, static_cast<int>(kIdMinimum), minimalText, 256);
  minimalText[255] = 0;
  // An empty or non-numeric text gives 0, so every text not yet learned is shown.
  minimalOccurrence = ParseDecimalText(minimalText);
  FillErrorList();
}

void iQVPlugIn::Learn(bool caseList) {
  HWND list = Item(kIdErrors), box = Item(caseList ? kIdCaseList : kIdNoErrorList);
  if (!list || !box) return;
  const CTLData::Kind kind = caseList ? CTLData::Case : CTLData::NoTerm;
  // The learned rows stay in the list during the loop, so the row numbers the search goes on from
  // remain valid. FillErrorList takes them out afterwards.
  for (int row = ListView_GetNextItem(list, -1, LVNI_SELECTED); row >= 0;
       row = ListView_GetNextItem(list, row, LVNI_SELECTED)) {
    const std::u16string text = RowText(list, row, 0), frequency = RowText(list, row, 1);
    const int index = CTLData::Add(kind, IsGlobal(), u"", text, frequency);
    ShiftItemData(box, index, 1);
    AddItem(box, text, static_cast<size_t>(index));
    MarkEdited();
  }
  FillErrorList();
}

void iQVPlugIn::Unlearn(bool caseList) {
  HWND box = Item(caseList ? kIdCaseList : kIdNoErrorList);
  if (!box) return;
  const CTLData::Kind kind = caseList ? CTLData::Case : CTLData::NoTerm;
  const LRESULT total = SendMessageW(box, LB_GETCOUNT, 0, 0);
  // Each step deletes one line of the box or ends the loop, so the count at the start is enough.
  // The first selected line is asked for anew each time, because a deletion moves the lines below
  // it.
  for (LRESULT step = 0; step < total; ++step) {
    int selected = -1;
    if (SendMessageW(box, LB_GETSELITEMS, 1, reinterpret_cast<LPARAM>(&selected)) != 1 || selected < 0) break;
    // The index has to be read before the line is deleted, as the item data goes with it.
    const LRESULT d = SendMessageW(box, LB_GETITEMDATA, static_cast<WPARAM>(selected), 0);
    SendMessageW(box, LB_DELETESTRING, static_cast<WPARAM>(selected), 0);
    ShiftItemData(box, d, -1);
    std::u16string lead, text, frequency;
    // A negative index becomes the largest size and fails the range check below: the line leaves
    // the box, but no stored entry is touched.
    const size_t index = d < 0 ? SIZE_MAX : static_cast<size_t>(d);
    if (index >= CTLData::Count(kind, IsGlobal())) continue;
    // The entry is copied out before its removal; its text and frequency are needed to hand the
    // error text back, which must happen before FillErrorList counts again.
    CTLData::Entry(kind, index, IsGlobal(), lead, text, frequency);
    CTLData::RemoveAt(kind, index, IsGlobal());
    MarkEdited();
    CTLData::RestoreErrorText(index, text, ParseDecimalText(frequency.c_str()));
  }
  FillErrorList();
}

// A bubble sort, highest frequency first: 1, 3, 2 becomes 3, 2, 1 in the first pass, and the
// second finds nothing to change and stops. Only the cell texts are exchanged, so a selection
// stays at its row number and not with its text. The order lasts until FillErrorList builds the
// rows again.
void iQVPlugIn::SortByFrequency() {
  HWND list = Item(kIdErrors);
  if (!list) return;
  const int n = ListView_GetItemCount(list);
  for (int pass = 0; pass < n; ++pass) {
    bool changed = false;
    for (int row = 1; row < n; ++row) {
      const std::u16string above = RowText(list, row - 1, 1), here = RowText(list, row, 1);
      // The numbers are compared, not their texts, so 10 comes before 9. Equal frequencies are not
      // exchanged and keep their order.
      if (ParseDecimalText(here.c_str()) <= ParseDecimalText(above.c_str())) continue;
      const std::u16string aboveText = RowText(list, row - 1, 0), hereText = RowText(list, row, 0);
      SetRowText(list, row - 1, 0, hereText);
      SetRowText(list, row - 1, 1, here);
      SetRowText(list, row, 0, aboveText);
      SetRowText(list, row, 1, above);
      changed = true;
    }
    if (!changed) break;
  }
}

// ---- the project file and the halves ----

void iQVPlugIn::BrowseProjectFile() {
  WCHAR folder[kPathRoom] = {};
  GetProfilePath(static_cast<IHostDepends *>(this), u"WordLists", folder, kPathRoom);
  // The object has several IUnknown bases, so the cast must name one; this is the part
  // QueryInterface answers for IID_IUnknown too.
  CFileOpen dialog(static_cast<IUnknown *>(static_cast<IPlugIn *>(this)));
  dialog.SetOwner(hwnd);
  dialog.SetInitialFolder(folder);
  dialog.SetFilter(u"Text Files|*.dat||");
  dialog.SetInitialPath(projectPath);
  dialog.SetDefaultExtension(u"dat");
  dialog.SetMultiSelect(false);
  dialog.Record().Flags |= OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_LONGNAMES | OFN_EXPLORER;
  // The name of a file that does not exist yet is accepted, so a new project file can be named
  // here.
  dialog.Record().Flags &= ~static_cast<DWORD>(OFN_FILEMUSTEXIST);
  // A cancelled dialog leaves the project file as it was.
  if (dialog.DoModal() != 1) return;
  // Only the path changes. The chosen file is not read here and the lists shown stay.
  SetProjectPath(dialog.FileName());
  if (hwnd) SetDlgItemTextW(hwnd, static_cast<int>(kIdPath), projectPath);
}

void iQVPlugIn::SwitchToGlobal() {
  if (IsGlobal()) return;  // already in effect: its unsaved entries stay
  // Lists that could not be written stay in effect, so that nothing is dropped.
  if (!SaveCurrent(0)) {
    // The click has already moved the check mark; writing the state back shows the half still in
    // effect.
    if (hwnd) UpdateCmdUI(hwnd, CMDUI_WRITE);
    return;
  }
  mode = 1;
  if (hwnd) {
    WCHAR path[kPathRoom] = {};
    // A path typed into the box is taken over now, because ShowPathBox replaces it with the global
    // path.
    GetDlgItemTextW(hwnd, static_cast<int>(kIdPath), path, kPathRoom);
    SetProjectPath(path);
  }
  ShowPathBox();
  // The half is emptied before its file is read, so that entries from an earlier load do not
  // remain beside the new ones.
  CTLData::ClearHalf(true);
  LoadSelection(true);
  SetupErrorColumns();
  FillLearnedLists();
  FillErrorList();
  // The radio buttons are read into mode here, which is right only because ShowPathBox has set
  // them to the new half.
  if (hwnd) UpdateCmdUI(hwnd, 0);
}

void iQVPlugIn::SwitchToProject() {
  if (!IsGlobal()) return;
  if (!SaveCurrent(1)) {
    if (hwnd) UpdateCmdUI(hwnd, CMDUI_WRITE);
    return;
  }
  mode = 0;
  // The box showed the global path until now and was disabled, so nothing is read from it; the
  // project path kept in the object comes back.
  ShowPathBox();
  CTLData::ClearHalf(false);
  LoadSelection(false);
  SetupErrorColumns();
  FillLearnedLists();
  FillErrorList();
  if (hwnd) UpdateCmdUI(hwnd, 0);
}
