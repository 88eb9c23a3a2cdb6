// The untranslatables list's settings page: the grid of the words, the Open and Save
// dialogs, the reset and the file name shown.
#include <win32/commdlg.h>
#include "dialogs/filedialog.h"
#include "lang/multilang.h"
#include "learning/learnmodules.h"
#include "objects/profile.h"
#include "objects/strings.h"
#include "objects/unk.h"
#include "plugin.h"

namespace {
// Connects the page's controls to the plug-in's list. Button commands arrive in OnButton through
// the message map, run Load, Save or Reset, and then refresh the controls, where ExchangeControl
// puts the current file name on show. When the window opens, OnInitDialog has MakeListView obtain
// the grid and load the file, and then places the grid where the dialog template has a
// placeholder. OnNcDestroy gives the grid up again, while the table stays with the plug-in for the
// next opening.
enum : UINT { kIdGridPlace = 200, kIdGrid = 201, kIdOpen = 202, kIdSave = 203, kIdFile = 204, kIdReset = 205 };
enum : UINT { IDS_TITLE = 1, IDS_FILTER = 3, IDS_OPEN_TITLE = 4, IDS_SAVE_TITLE = 5 };

// The dialog set up as the page's two dialogs share it: the profile's word-list folder,
// the filter, the current file name and the extension "csv".
void Prepare(bFileOpenSave &dialog, iQVPlugIn &page, HWND owner, UINT title) {
  WCHAR folder[260] = {};
  GetProfilePath(static_cast<IHostDepends *>(&page), u"WordLists", folder, 260);
  dialog.SetOwner(owner);
  dialog.SetInitialFolder(folder);
  dialog.SetFilter(KeepCheckTexts().GetString(IDS_FILTER, u"csv files|*.csv||"));
  dialog.SetInitialPath(page.FileName());
  dialog.SetDefaultExtension(u"csv");
  dialog.SetTitle(KeepCheckTexts().GetString(title, u""));
  dialog.SetMultiSelect(false);
  dialog.Record().Flags |= OFN_HIDEREADONLY;
}
}  // namespace

MessageMap iQVPlugIn::map_{};
// Keys join a control's id with a message. A further button needs two entries, one for its update
// and one for WM_COMMAND, and the array size raised to match.
MessageMapEntry iQVPlugIn::entries_[8] = {
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
    MapEntry(MessageKey(kIdFile, kCmdUIPlaceholder), &iQVPlugIn::ExchangeControl),
    MapEntry(MessageKey(kIdOpen, kCmdUIPlaceholder), &iQVPlugIn::ExchangeControl),
    MapEntry(MessageKey(kIdSave, kCmdUIPlaceholder), &iQVPlugIn::ExchangeControl),
    MapEntry(MessageKey(kIdReset, kCmdUIPlaceholder), &iQVPlugIn::ExchangeControl),
    MapEntry(MessageKey(kIdOpen, WM_COMMAND), &iQVPlugIn::OnButton),
    MapEntry(MessageKey(kIdSave, WM_COMMAND), &iQVPlugIn::OnButton),
    MapEntry(MessageKey(kIdReset, WM_COMMAND), &iQVPlugIn::OnButton),
};

void iQVPlugIn::ExchangeControl(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  if (ui->GetId() == kIdFile) {
    // The name is written only when the refresh asks for it; the refresh in OnNcDestroy passes 0
    // and leaves the text alone.
    if (ui->flags & CMDUI_WRITE) ui->SetText(fileName);
    return;
  }
  ui->Enable(1);
}

void iQVPlugIn::OnButton(WPARAM *wParam, LPARAM *) {
  switch (LOWORD(*wParam)) {
    case kIdOpen: OpenDialog(); break;
    case kIdSave: SaveDialog(); break;
    // false drops the file name along with the words. Were it kept, the next saving of the
    // settings would write the empty list over the user's file.
    case kIdReset: Reset(false); break;
    default: return;
  }
  if (hwnd) UpdateCmdUI(hwnd, CMDUI_WRITE);
}

void iQVPlugIn::OpenDialog() {
  if (!listView) return;
  CFileOpen dialog(static_cast<IUnknown *>(static_cast<IPlugIn *>(this)));
  Prepare(dialog, *this, hwnd, IDS_OPEN_TITLE);
  // A typed name of a file that is not there is offered to the Save dialog.
  dialog.Record().Flags &= ~static_cast<DWORD>(OFN_FILEMUSTEXIST);
  // A failed Load leaves the table in use as it was, so the Save dialog then offers that list
  // under a file name.
  if (dialog.DoModal() == 1 && FAILED(Load(dialog.FileName(), true))) SaveDialog();
  if (hwnd) UpdateCmdUI(hwnd, CMDUI_WRITE);
}

void iQVPlugIn::SaveDialog() {
  if (!listView) return;
  CFileSave dialog(static_cast<IUnknown *>(static_cast<IPlugIn *>(this)));
  Prepare(dialog, *this, hwnd, IDS_SAVE_TITLE);
  // The new name is taken only after the list was written; a cancelled or failed save leaves the
  // old name in place.
  if (dialog.DoModal() == 1 && Save(dialog.FileName()) == S_OK) SetFileName(dialog.FileName());
  if (hwnd) UpdateCmdUI(hwnd, CMDUI_WRITE);
}

// ---- the page's window ----

const DLGTEMPLATE *iQVPlugIn::GetTemplate(DWORD *size) {
  DWORD n = 0;
  const void *resource = KeepCheckTexts().LoadDialogTemplate(101, &n);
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
  const WCHAR *title = KeepCheckTexts().GetString(IDS_TITLE, u"List of words not to be translated");
  // Without a buffer the call answers with the title's length, not counting the closing zero.
  if (!buffer || capacity <= 0) return lstrlenW(title);
  return WcsCopyLimit(buffer, title, capacity);
}

int iQVPlugIn::GetHelpFile(WCHAR *buffer, int capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

bool iQVPlugIn::MakeListView() {
  if (listView) return true;
  IClassFactory *factory = nullptr;
  // The host's class factory is asked first; the learn module service is the second choice when
  // there is no factory or it cannot make the view.
  if (SUCCEEDED(QueryHostInterface(IID_IClassFactory, reinterpret_cast<void **>(&factory))) && factory) {
    if (FAILED(factory->CreateInstance(nullptr, IID_ITreeListView, reinterpret_cast<void **>(&listView))))
      listView = nullptr;
    factory->Release();
  }
  if (!listView && FAILED(GetLearnModuleService(IID_ITreeListView, reinterpret_cast<void **>(&listView))))
    listView = nullptr;
  if (!listView) return false;
  // true keeps the file name, which the Load below needs. If that Load fails, the table already
  // there stays in use.
  if (!table) Reset(true);
  Load(fileName, true);
  return true;
}

void iQVPlugIn::OnInitDialog() {
  InitPage();
  if (MakeListView()) {
    HWND place = GetDlgItem(hwnd, static_cast<int>(kIdGrid));
    // The template's placeholder hides and gives up its id, so that the real view can carry
    // kIdGrid without two children sharing it. A placeholder already renumbered is found under
    // kIdGridPlace.
    if (place) {
      ShowWindow(place, SW_HIDE);
      SetWindowLongPtrW(place, GWLP_ID, kIdGridPlace);
    } else {
      place = GetDlgItem(hwnd, static_cast<int>(kIdGridPlace));
    }
    RECT area{};
    if (place) {
      ::GetWindowRect(place, &area);
      // GetWindowRect answers in screen coordinates, but a child is placed in its parent's; the
      // rectangle is converted as its two corner points.
      MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT *>(&area), 2);
    }
    if (SUCCEEDED(listView->Create(static_cast<IWindow *>(this), &area))) {
      HWND view = nullptr;
      if (SUCCEEDED(listView->GetWindow(&view)) && view) {
        SetWindowLongPtrW(view, GWLP_ID, kIdGrid);
        // The grid is no part of the template, so it has to be given the dialog's font by hand.
        SendMessageW(view, WM_SETFONT, SendMessageW(hwnd, WM_GETFONT, 0, 0), TRUE);
        AddResizeItem(view, 1 | 2 | 4 | 8);
      }
    }
    ShowTable();
  }
  SetDlgItemTextW(hwnd, static_cast<int>(kIdFile), fileName);
  if (HWND file = GetDlgItem(hwnd, static_cast<int>(kIdFile))) AddResizeItem(file, 1 | 2 | 4);
  for (UINT id : {kIdOpen, kIdSave, kIdReset})
    if (HWND button = GetDlgItem(hwnd, static_cast<int>(id))) AddResizeItem(button, 1 | 8);
  FinishInit();
}

void iQVPlugIn::OnNcDestroy() {
  // Done first, while hwnd still names the window.
  if (hwnd) UpdateCmdUI(hwnd, 0);
  if (listView) {
    // Data and events are detached before the release, as others may still hold the view.
    // MakeListView gets a new one for the next window.
    listView->SetData(nullptr);
    listView->SetEvents(nullptr);
    ReleaseAndNull(listView);
  }
  biPropertyPage::OnNcDestroy();
}
