// The HTML report's settings page: the template, the output folder and three report
// switches in the panel "Settings", the opener in the panel "Admin" for administrator
// user modes, and nothing at all in user mode 0.
#include <algorithm>
#include <interfaces/profile.h>
#include "dialogs/filedialog.h"
#include "lang/multilang.h"
#include "format/printparam.h"
#include "objects/strings.h"
#include "plugin.h"
#include "texts.h"
#include "windows/fitdialog.h"
#include "windows/pickers.h"

namespace {

constexpr int kPanelIndent = 12;
constexpr DWORD kStretch = 7;  // panel anchors: the width follows the panel
constexpr DWORD kFollow = 6;   // the right edge follows the panel
constexpr UINT IDS_TEMPLATEFILTER = 1023;

// The record key behind a control. Just the three switches and the output folder have one; every
// other control id gives -1.
int KeyOf(UINT control) {
  switch (control) {
    case iQVPlugIn::kOpenAfter: return ReportKey::OpenAfterCreate;
    case iQVPlugIn::kConsolidate: return ReportKey::Consolidate;
    case iQVPlugIn::kOverwrite: return ReportKey::Overwrite;
    case iQVPlugIn::kSaveDir: return ReportKey::SaveDir;
    default: return -1;
  }
}

}  // namespace

MessageMap iQVPlugIn::map_{};
// The size 12 is declared in plugin.h as well, so a new entry means changing both places.
// kChooseFolder stands here twice: once for its enabled state, handled with the folder label, and
// once for the click.
MessageMapEntry iQVPlugIn::entries_[12] = {
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
    MapEntry(MessageKey(iQVPlugIn::kOpenAfter, kCmdUIPlaceholder), &iQVPlugIn::ExchangeKey),
    MapEntry(MessageKey(iQVPlugIn::kConsolidate, kCmdUIPlaceholder), &iQVPlugIn::ExchangeKey),
    MapEntry(MessageKey(iQVPlugIn::kOverwrite, kCmdUIPlaceholder), &iQVPlugIn::ExchangeKey),
    MapEntry(MessageKey(iQVPlugIn::kSaveDir, kCmdUIPlaceholder), &iQVPlugIn::ExchangeKey),
    MapEntry(MessageKey(iQVPlugIn::kSaveLabel, kCmdUIPlaceholder), &iQVPlugIn::FolderControls),
    MapEntry(MessageKey(iQVPlugIn::kChooseFolder, kCmdUIPlaceholder), &iQVPlugIn::FolderControls),
    MapEntry(MessageKey(iQVPlugIn::kTemplate, kCmdUIPlaceholder), &iQVPlugIn::ExchangeText),
    MapEntry(MessageKey(iQVPlugIn::kOpenWith, kCmdUIPlaceholder), &iQVPlugIn::ExchangeText),
    MapEntry(MessageKey(iQVPlugIn::kOpenParam, kCmdUIPlaceholder), &iQVPlugIn::ExchangeText),
    MapEntry(MessageKey(iQVPlugIn::kChooseTemplate, WM_COMMAND), &iQVPlugIn::OnChooseTemplate),
    MapEntry(MessageKey(iQVPlugIn::kChooseFolder, WM_COMMAND), &iQVPlugIn::OnChooseFolder),
};

// The user mode is refreshed first because it picks the dialog here, and OnInitDialog later
// decides by the same field whether there are panels. A resource that cannot be loaded gives null
// and a size of 0.
const DLGTEMPLATE *iQVPlugIn::GetTemplate(DWORD *size) {
  RefreshUserMode(&userMode, host);
  DWORD n = 0;
  const void *resource = HtmlTexts().LoadDialogTemplate(userMode == 0 ? kEmptyDialog : kPageDialog, &n);
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

// Panels of an earlier initialisation are dropped before new ones are made. In user mode 0, or
// when MakePanels fails, the panel steps are skipped, but FinishInit still runs.
void iQVPlugIn::OnInitDialog() {
  InitPage();
  DropPanels();
  // User mode 0 has the empty dialog and no panels.
  if (userMode != 0 && MakePanels(kPageDialog, kPanelIndent)) {
    SendMessageW(panels->GetHwnd(), WM_SETFONT, SendMessageW(hwnd, WM_GETFONT, 0, 0), FALSE);
    for (UINT number : {kSettingsPanel, kAdminPanel}) {
      // A mode without administrator level never gets the opener panel. OnLoadValues and
      // OnSaveValues test the same level, so that opener is neither kept nor stored there.
      if (number == kAdminPanel && !UserModeLevel(&userMode)) continue;
      DWORD size = 0;
      HWND panel = panels->AddPanelFromTemplate(bWnd::Instance(), HtmlTexts().LoadDialogTemplate(number, &size));
      // Each panel only as large as its visible controls, 8 pixels beyond them.
      if (panel) FitDialogToVisibleControls(panel, 8);
    }
    for (UINT id : {kTemplate, kOpenAfter, kConsolidate, kSaveDir, kOpenWith, kOpenParam})
      panels->SetPanelItemState(id, kStretch);
    for (UINT id : {kChooseTemplate, kChooseFolder}) panels->SetPanelItemState(id, kFollow);
    ShowPanels();
  }
  FinishInit();
}

// The order matters: UpdateCmdUI with 0 runs the exchange handlers in the reading direction, so
// the fields hold what the controls show before SaveToProvider stores them. Saving first would
// store the previous values.
void iQVPlugIn::ReadControls(HWND window) {
  UpdateCmdUI(window, 0);
  SaveToProvider();
  KeepPanelState();
}

void iQVPlugIn::ExchangeKey(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  BindKeyControl(ui, KeyOf(ui->GetId()));
}

// The output folder's label and button can be used only while the settings do not come from a
// provider.
void iQVPlugIn::FolderControls(WPARAM *, LPARAM *lParam) {
  reinterpret_cast<CmdUI *>(*lParam)->Enable(!FromProvider());
}

// One handler for both directions. With CMDUI_WRITE the field goes into the control; without it
// the control's text goes into the field.
void iQVPlugIn::ExchangeText(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  // The last branch takes any id that is not kTemplate or kOpenWith. The message map sends only
  // kOpenParam there, so a further text control needs its own case.
  String *value = ui->GetId() == kTemplate ? &templatePath : ui->GetId() == kOpenWith ? &openWith : &openParam;
  if (ui->flags & CMDUI_WRITE) {
    ui->SetText(value->Text());
    return;
  }
  const WCHAR *typed = ui->GetText();
  // Only a real difference marks the page as changed. The exchange also runs when nothing was
  // typed, and would otherwise make an untouched page dirty.
  if (typed && std::u16string(typed) != value->Text()) {
    value->WriteText(0, typed, -1);
    SetDirty(true);
  }
}

int iQVPlugIn::RunTemplateDialog(CFileOpen &dialog) { return dialog.DoModal(); }

// The dialog is given the host's folder for report templates, then the file now in the edit
// control if there is one. Cancelling, or an empty file name, leaves the setting and the page as
// they were.
void iQVPlugIn::OnChooseTemplate(WPARAM *, LPARAM *) {
  CFileOpen dialog(host);
  dialog.SetOwner(hwnd);
  IProfileW *profile = nullptr;
  if (host && SUCCEEDED(biPropertyPage::QueryHostInterface(IID_IProfileW, reinterpret_cast<void **>(&profile))) &&
      profile) {
    WCHAR folder[kTextRoom] = {};
    ULONG room = kTextRoom;
    if (profile->GetPath(u"TemplateReports", folder, &room) == S_OK && folder[0]) dialog.SetInitialFolder(folder);
    profile->Release();
  }
  WCHAR current[kTextRoom] = {};
  // The text is read from the control and not from templatePath, because it may have been typed
  // since the last exchange.
  if (HWND edit = FindControl(kTemplate)) GetWindowTextW(edit, current, kTextRoom);
  if (current[0]) dialog.SetInitialPath(current);
  CPrintParam parameters;
  parameters.AddString(u"htt");
  dialog.SetFilter(HtmlTexts().FormatString(IDS_TEMPLATEFILTER, parameters));
  dialog.SetDefaultExtension(u"htt");
  if (RunTemplateDialog(dialog) != 1 || !dialog.FileName()[0]) return;
  SetTemplatePath(dialog.FileName());
  // The page is marked here because the field already holds the new path: when ExchangeText next
  // compares it with the control, it finds no difference and would not mark anything.
  SetDirty(true);
  if (HWND edit = FindControl(kTemplate)) SetWindowTextW(edit, TemplatePath());
  NotifyDirty();
}

bool iQVPlugIn::PickFolder(HWND owner, std::u16string &folder) { return ::PickFolder(owner, folder); }

void iQVPlugIn::OnChooseFolder(WPARAM *, LPARAM *) {
  // Reads the controls into the settings first, so that GetText returns a folder the user has just
  // typed and the picker starts there.
  UpdateCmdUI(hwnd, 0);
  WCHAR current[kTextRoom] = {};
  GetText(ReportKey::SaveDir, current, kTextRoom);
  std::u16string folder = current;
  if (!PickFolder(hwnd, folder)) return;
  // Only the control is changed here. The setting follows at the next reading exchange, when
  // ExchangeKey handles kSaveDir.
  if (HWND edit = FindControl(kSaveDir)) SetWindowTextW(edit, folder.c_str());
}
