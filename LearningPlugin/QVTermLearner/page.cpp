// The terminology learner's settings page: the panel group (file, options, expressions) over
// the grid of the learned table, the commands of its buttons and the states of its controls.
#include <cstring>
#include <win32/commctrl.h>
#include <win32/commdlg.h>
#include <win32/file.h>
#include <interfaces/drawframe.h>
#include "dialogs/filedialog.h"
#include "lang/multilang.h"
#include "learning/learnmodules.h"
#include "objects/unk.h"
#include "plugin.h"
#include "windows/blindgroup.h"

namespace {
enum : UINT {
  kIdOccurrences = 102, kIdSpin = 103, kIdExternal = 104, kIdChoose = 105, kIdClear = 106, kIdTerm = 107,
  kIdBefore = 108, kIdAfter = 109, kIdNew = 110, kIdRemove = 111, kIdUpdate = 112, kIdPanels = 1000,
};
enum : UINT { IDS_FILTER = 107, IDS_DEFAULT_NAME = 108, IDS_SELECT = 113, IDS_SAVE_TO = 114, IDS_REGEX_CUE = 119 };
constexpr DWORD kPanelTag = 25;
constexpr int kPanelIndent = 8;

// Answers true only when the path names something that exists and is no directory. ChooseTableFile
// uses it after a cancelled save to decide whether the table still counts as external.
bool NamesFile(const std::u16string &path) {
  if (path.empty()) return false;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Text 107 with its placeholder filled with the extension.
std::u16string Filter() {
  std::u16string text = TermLearnerTexts().GetString(IDS_FILTER, u"Terminology tutora files|*.{1}||");
  // With the fallback text, "*.{1}" becomes "*.tlearn". A text without the placeholder is handed
  // on unchanged, since find then gives npos and replace must not run.
  const size_t at = text.find(u"{1}");
  if (at != std::u16string::npos) text.replace(at, 3, u"tlearn");
  return text;
}

void Prepare(bFileOpenSave &dialog, HWND owner, const std::u16string &current) {
  dialog.SetOwner(owner);
  dialog.SetFilter(Filter().c_str());
  dialog.SetInitialPath(current.empty() ? TermLearnerTexts().GetString(IDS_DEFAULT_NAME, u"TerminologyTutora")
                                        : current.c_str());
  dialog.SetDefaultExtension(u"tlearn");
  dialog.SetMultiSelect(false);
}
}  // namespace

MessageMap iQVPlugIn::map_{};
// Eighteen entries fill nineteen places, so the last one stays value-initialised. An added entry
// needs the array size raised with it if that empty place is to remain.
MessageMapEntry iQVPlugIn::entries_[19] = {
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
#define QV_STATE(id) MapEntry(MessageKey(id, kCmdUIPlaceholder), &iQVPlugIn::ExchangeControl)
    QV_STATE(kIdOccurrences), QV_STATE(kIdExternal), QV_STATE(kIdChoose), QV_STATE(kIdTerm), QV_STATE(kIdBefore),
    QV_STATE(kIdAfter), QV_STATE(kIdNew), QV_STATE(kIdRemove), QV_STATE(kIdUpdate),
#undef QV_STATE
#define QV_COMMAND(id) MapEntry(MessageKey(id, WM_COMMAND), &iQVPlugIn::OnCommand)
    QV_COMMAND(kIdExternal), QV_COMMAND(kIdChoose), QV_COMMAND(kIdClear), QV_COMMAND(kIdNew), QV_COMMAND(kIdRemove),
    QV_COMMAND(kIdUpdate),
#undef QV_COMMAND
    MapEntry(MessageKey(kIdClear, kCmdUIPlaceholder), &iQVPlugIn::ExchangeControl),
    MapEntry(MessageKey(kIdSpin, kCmdUIPlaceholder), &iQVPlugIn::ExchangeControl),
};

// One handler serves both directions: with CMDUI_WRITE set the members go to the controls,
// otherwise the controls are read into the members. The enabled state is worked out again on
// either pass.
void iQVPlugIn::ExchangeControl(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  const bool write = (ui->flags & CMDUI_WRITE) != 0;
  // The row is checked against the present table, because the table may have been replaced or have
  // lost rows since the row was selected.
  const bool selected = selectedRow >= 0 && table && static_cast<UINT>(selectedRow) < table->RowCount();
  auto text = [&](std::u16string &value) {
    if (write)
      ui->SetText(value.c_str());
    else
      value = ui->GetText() ? ui->GetText() : u"";
  };
  switch (ui->GetId()) {
    case kIdOccurrences: {
      int value = static_cast<int>(minimalOccurrences);
      ui->ExchangeValue(&value);
      if (!write) minimalOccurrences = value;
      return;
    }
    case kIdExternal:
      // Only bit 0 of externalFile belongs to the check box; the other bits survive. A value of 3
      // with the box unchecked becomes 2.
      if (write)
        ui->SetCheck(IsExternal() ? 1 : 0);
      else
        externalFile = ui->GetCheck() ? externalFile | 1u : externalFile & ~1u;
      return;
    case kIdChoose:
      ui->Enable(IsExternal() ? 1 : 0);
      if (write) ui->SetText(TermLearnerTexts().GetString(ChoosesSave() ? IDS_SAVE_TO : IDS_SELECT,
                                                          ChoosesSave() ? u"save to ..." : u"select ..."));
      return;
    case kIdTerm:
      ui->Enable(selected ? 1 : 0);
      return text(termText);
    case kIdBefore:
    case kIdAfter:
      // Prefix and suffix count for plain rows alone; Emit does not look at them for expression
      // rows. "selected" has to stand first, as it keeps IsTrue from being called with row -1 or
      // without a table.
      ui->Enable(selected && !table->IsTrue(static_cast<UINT>(selectedRow), LC_USEREGEX) ? 1 : 0);
      return text(ui->GetId() == kIdBefore ? prefixText : suffixText);
    case kIdRemove:
    case kIdUpdate: ui->Enable(selected ? 1 : 0); return;
    default: ui->Enable(1); return;
  }
}

void iQVPlugIn::OnCommand(WPARAM *wParam, LPARAM *) {
  switch (LOWORD(*wParam)) {
    // The check box is read at once so that externalFile follows it; the FillControls below then
    // brings the file button's state and caption into line.
    case kIdExternal:
      if (hwnd) ReadControls(hwnd);
      break;
    case kIdChoose: ChooseTableFile(); break;
    case kIdClear: ClearTable(); break;
    case kIdNew: NewExpressionRow(); break;
    case kIdRemove: RemoveSelectedRow(); break;
    case kIdUpdate: UpdateSelectedRow(); break;
    default: return;
  }
  if (hwnd) FillControls(hwnd);
}

// ---- rows ----

void iQVPlugIn::SelectRow(int row) {
  // Every row outside the table turns into -1, so callers may pass the result of a search or -1 to
  // drop the selection.
  selectedRow = table && row >= 0 && static_cast<UINT>(row) < table->RowCount() ? row : -1;
  if (selectedRow >= 0) {
    const UINT r = static_cast<UINT>(selectedRow);
    termText = table->Named(r, LC_WORD);
    prefixText = table->Named(r, LC_PREFIX);
    suffixText = table->Named(r, LC_SUFFIX);
    // selectText is not cleared in the other branch. It remembers the last selected word, by which
    // CommandRow and OnInitDialog find the row again after the selection itself is gone.
    selectText = termText;
  } else {
    termText.clear();
    prefixText.clear();
    suffixText.clear();
  }
  if (hwnd) FillControls(hwnd);
}

// Finds the row a button works on, in falling order of preference: the selected row, the row whose
// word is selectText, and the first row selected in the grid. The result is -1 or a valid row
// number, and -1 whenever there is no table.
int iQVPlugIn::CommandRow() {
  if (!table) return -1;
  if (selectedRow >= 0 && static_cast<UINT>(selectedRow) < table->RowCount()) return selectedRow;
  int row = selectText.empty() ? -1 : table->FindWord(selectText.c_str());
  if (row < 0 && grid) {
    int count = 0, column = 0, item = -1;
    if (SUCCEEDED(grid->GetSelectedCount(&count)) && count > 0 && SUCCEEDED(grid->GetSelectedItem(0, &column, &item)))
      row = item;
  }
  return row >= 0 && static_cast<UINT>(row) < table->RowCount() ? row : -1;
}

void iQVPlugIn::NewExpressionRow() {
  if (!table) NewTable();
  if (!table) return;
  // The controls are read before the selection moves, because SelectRow ends in FillControls,
  // which would overwrite what was typed but not yet taken over, such as the occurrence count.
  if (selectedRow >= 0) {
    if (hwnd) ReadControls(hwnd);
    selectedRow = -1;
  }
  const int row = table->AddRow();
  if (row < 0) return;
  // With "remove" set the new row drops the terms its expression finds. The expression mark also
  // decides that Prune keeps the row and that the prefix and suffix fields are disabled.
  table->SetCheck(static_cast<UINT>(row), LC_REMOVE, true);
  table->SetCheck(static_cast<UINT>(row), LC_USEREGEX, true);
  ShowTable();
  SelectRow(row);
}

void iQVPlugIn::RemoveSelectedRow() {
  // The row has to be found before SelectRow(-1), which forgets the selected row. A missing table
  // gives -1 here, so the test below never reaches RemoveRow through a null pointer.
  const int row = CommandRow();
  SelectRow(-1);
  if (row < 0 || !table->RemoveRow(row)) return;
  ShowTable();
  // The row that moved up into the gap is selected next. Removing row 2 of five selects the new
  // row 2; after removing row 4, the last one, four rows are left and nothing is selected.
  if (grid && static_cast<UINT>(row) < table->RowCount()) {
    const int columns[] = {0};
    const unsigned items[] = {static_cast<unsigned>(row)};
    grid->SetSelection(columns, items, 1);
  }
}

void iQVPlugIn::UpdateSelectedRow() {
  // Reading the controls fills termText, prefixText and suffixText, which are stored below. The
  // row is still found by selectText, the word it had before the edit, so a changed word does not
  // lose it.
  if (hwnd) ReadControls(hwnd);
  const int row = CommandRow();
  if (row < 0) return;
  const UINT r = static_cast<UINT>(row);
  table->SetNamed(r, LC_WORD, termText.c_str());
  table->SetNamed(r, LC_PREFIX, prefixText.c_str());
  table->SetNamed(r, LC_SUFFIX, suffixText.c_str());
  if (grid)
    for (UINT named : {LC_WORD, LC_PREFIX, LC_SUFFIX}) grid->UpdateCell(named, r);
}

void iQVPlugIn::ClearTable() {
  // The selection goes first, while its row numbers still belong to the old table. With the name
  // and the flag cleared afterwards, the empty table lives in the settings and the former file is
  // not touched.
  SelectRow(-1);
  NewTable();
  fileName.clear();
  externalFile = 0;
}

void iQVPlugIn::ChooseTableFile() {
  IUnknown *owner = static_cast<IPlugIn *>(this);
  if (ChoosesSave()) {
    CFileSave dialog(owner);
    Prepare(dialog, hwnd, fileName);
    if (dialog.DoModal() == 1) {
      // The flag stays with the file the table lives in: only a table written there moves.
      const std::u16string chosen = dialog.FileName();
      if (table && table->WriteFile(chosen.c_str()) == S_OK) {
        table->SetUnchanged();
        fileName = chosen;
        externalFile = 1;
      }
    } else {
      // After a cancelled save the table stays external only if its present name already leads to
      // an existing file; otherwise its rows go into the settings.
      externalFile = NamesFile(fileName) ? 1 : 0;
    }
  } else {
    CFileOpen dialog(owner);
    Prepare(dialog, hwnd, fileName);
    // The load is forced, so choosing the current file again reads it anew. Cancelling takes the
    // table back to the settings.
    if (dialog.DoModal() == 1)
      LoadTableFile(dialog.FileName(), true);
    else
      externalFile = 0;
  }
  if (hwnd) FillControls(hwnd);
}

// Has to follow every replacement of the table, since the grid draws from the table and reports
// its events to it. Without a table both connections are cut.
void iQVPlugIn::ShowTable() {
  if (!grid) return;
  if (table) {
    grid->SetStyle(3);
    grid->SetData(static_cast<ITreeListDataW *>(table));
    grid->SetEvents(static_cast<ITreeListEvents *>(table));
  } else {
    grid->SetData(nullptr);
    grid->SetEvents(nullptr);
  }
}

// ---- panel state ----

void iQVPlugIn::KeepPanelState() {
  if (!panels || !panels->GetHwnd()) return;
  // The first call only asks for the size. The stored block is the four-byte tag followed by the
  // panels' own bytes, so a state of 20 bytes takes 24.
  const ULONG size = panels->GetState(nullptr, 0);
  panelState.SetSize(size + 4);
  std::memcpy(panelState.Items(), &kPanelTag, 4);
  if (size) panels->GetState(panelState.Items() + 4, size);
}

void iQVPlugIn::ApplyPanelState() {
  DWORD tag = 0;
  // Fewer than five bytes hold at most the tag and nothing to apply. A block with another tag is
  // ignored and the panels keep their present layout.
  if (!panels || panelState.Count() < 5) return;
  std::memcpy(&tag, panelState.Items(), 4);
  if (tag == kPanelTag) panels->SetState(panelState.Items() + 4, panelState.Count() - 4);
}

// ---- the page's window ----

const DLGTEMPLATE *iQVPlugIn::GetTemplate(DWORD *size) {
  DWORD n = 0;
  const void *resource = TermLearnerTexts().LoadDialogTemplate(100, &n);
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

bool iQVPlugIn::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

void iQVPlugIn::OnInitDialog() {
  InitPage();
  selectedRow = -1;
  RECT area{};
  GetClientRect(hwnd, &area);
  HINSTANCE instance = bWnd::Instance();
  panels = new (std::nothrow) CBlindGroupBox(instance, kPanelIndent);
  // A group without a window is deleted and nulled at once, so the code after this needs to test
  // only the pointer.
  if (panels && !panels->Create(hwnd, &area, kIdPanels, kPanelIndent)) {
    delete panels;
    panels = nullptr;
  }
  if (panels) {
    SendMessageW(panels->GetHwnd(), WM_SETFONT, SendMessageW(hwnd, WM_GETFONT, 0, 0), FALSE);
    AddResizeItem(panels->GetHwnd(), 1 | 2 | 4 | 8);
    // A grid that already exists is kept. Otherwise the host's class factory is asked first and
    // the learning modules second; a failure of both leaves the page with its panels but no grid.
    if (!grid) {
      IClassFactory *factory = nullptr;
      if (SUCCEEDED(QueryHostInterface(IID_IClassFactory, reinterpret_cast<void **>(&factory))) && factory) {
        if (FAILED(factory->CreateInstance(nullptr, IID_ITreeListView, reinterpret_cast<void **>(&grid)))) grid = nullptr;
        factory->Release();
      }
      if (!grid && FAILED(GetLearnModuleService(IID_ITreeListView, reinterpret_cast<void **>(&grid)))) grid = nullptr;
    }
    for (UINT number : {101u, 102u, 103u}) {
      DWORD size = 0;
      auto *panelTemplate = static_cast<const DLGTEMPLATE *>(TermLearnerTexts().LoadDialogTemplate(number, &size));
      HWND panel = panelTemplate ? panels->CreatePanelDialog(instance, panelTemplate) : nullptr;
      if (panel) panels->AddPanelWindow(panel, 1, FALSE);
    }
    RECT gridArea{};
    GetClientRect(panels->GetHwnd(), &gridArea);
    // Leaves 32 pixels free at the bottom where there is room: a height of 200 becomes 168, while
    // one of 30 stays as it is.
    gridArea.bottom = gridArea.bottom > 32 ? gridArea.bottom - 32 : gridArea.bottom;
    HWND view = nullptr;
    if (grid && SUCCEEDED(grid->Create(static_cast<IWindow *>(this), &gridArea)) &&
        SUCCEEDED(grid->GetWindow(&view)) && view) {
      SendMessageW(view, WM_SETFONT, SendMessageW(hwnd, WM_GETFONT, 0, 0), TRUE);
      ShowTable();
      const int index = panels->AddPanelWindow(view, 0, FALSE);
      panels->SetPanelState(index, BLIND_NOCAPTION | BLIND_STRETCH, 0);
    }
    for (UINT id : {kIdTerm, kIdBefore, kIdAfter}) panels->SetPanelItemState(id, 1 | 2 | 4);
    panels->QueryDrawFrame(host);
    // Comes after the panels and the grid have been added, so that the stored state meets the
    // complete group.
    ApplyPanelState();
  }
  const WCHAR *cue = TermLearnerTexts().GetString(IDS_REGEX_CUE, u"Regular expression required");
  // With 0 as the second argument the cue disappears as soon as the empty field gets the focus.
  for (UINT id : {kIdBefore, kIdAfter})
    if (HWND edit = panels ? panels->FindPanelItem(id) : nullptr)
      SendMessageW(edit, EM_SETCUEBANNER, 0, reinterpret_cast<LPARAM>(cue));
  // 1 to 100, the up arrow raising the value.
  if (HWND spin = panels ? panels->FindPanelItem(kIdSpin) : nullptr) SendMessageW(spin, UDM_SETRANGE32, 1, 100);
  // The selection is restored by word and not by number, because sorting or loading may have moved
  // the row since the page was last open.
  if (!selectText.empty() && table) {
    const int row = table->FindWord(selectText.c_str());
    if (row >= 0) SelectRow(row);
  }
  FinishInit();
}

void iQVPlugIn::OnNcDestroy() {
  if (hwnd) {
    KeepPanelState();
    ReadControls(hwnd);
  }
  // The grid is detached from the table before its reference is given up, so a grid that someone
  // else still holds cannot call into a table released later. selectText stays for the next
  // opening.
  if (grid) {
    grid->SetData(nullptr);
    grid->SetEvents(nullptr);
    ReleaseAndNull(grid);
  }
  selectedRow = -1;
  delete panels;
  panels = nullptr;
  biPropertyPage::OnNcDestroy();
}
