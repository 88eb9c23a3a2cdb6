/*
 * Moves the settings of three small dialog pages between the profile document, a page's members
 * and its controls. OnLoadValues fills the members from the document, FillControls shows them, and
 * OnSaveValues writes the members back. The way back from the controls differs: the replacement
 * page reads its boxes when storing or saving, the log page in ReadControls, and the editor page
 * at the moment of the click. User changes are reported through NotifyDirty, and commands a page
 * does not handle go on to bProfilePage.
 */
#include "settings/profileoptions.h"

#include <interfaces/profile.h>
#include <win32/controls.h>
#include "coretexts.h"
#include "dialogs/filedialog.h"
#include "profile.h"
#include "windows/pagehelpers.h"

namespace {
// The pages keep a reference to their kind, not a copy, so these three objects must live as long
// as any page does.
const ProfilePageKind kReplaceKind{iProfile_ReplaceOptions::kTemplate, u"ReplaceOptions", 1557,
                                   &CLSID_iProfile_ReplaceOptions};
const ProfilePageKind kLogKind{iProfile_LogFile::kTemplate, u"Logging", 1611, &CLSID_iProfile_LogFile};
const ProfilePageKind kEditorKind{iProfile_Editor::kTemplate, u"Editors", 1627, &CLSID_iProfile_Editor};

struct LevelRow {
  int level;
  UINT text;
  DWORD fromMode;  // offered from this user mode on
};
// The level travels as item data, so leaving out a row does not shift the others. The last row
// appears only when UserMode() is 4 or more.
const LevelRow kLevels[] = {{0, 1612, 0}, {10, 1613, 0}, {20, 1614, 0}, {30, 1615, 0}, {40, 1616, 0}, {100, 1617, 4}};

// A null window counts as unchecked.
bool Checked(HWND window, UINT id) { return window && IsDlgButtonChecked(window, static_cast<int>(id)) == BST_CHECKED; }
void SetCheck(HWND window, UINT id, bool on) {
  CheckDlgButton(window, static_cast<int>(id), on ? BST_CHECKED : BST_UNCHECKED);
}
bool HasWindow(HWND window) { return window && IsWindow(window); }
}  // namespace

// ---- replacement options ----

iProfile_ReplaceOptions::iProfile_ReplaceOptions() : bProfilePage(kReplaceKind) {}

// Both bits start set (3), and they stay so unless the read returns S_OK. A dialog that is already
// open is brought up to date at once.
void iProfile_ReplaceOptions::OnLoadValues(IQVXmlDocument *document, IQVXmlNode *) {
  flags = kDefault;
  DWORD stored = 0;
  if (document && ProfileGetValue(document, QVPROF_STATEOPTIONS, &stored, 4) == S_OK) flags = stored;
  if (HasWindow(hwnd)) ShowChecks(hwnd);
}

void iProfile_ReplaceOptions::OnSaveValues(IQVXmlDocument *document, IQVXmlNode *) {
  // An open dialog holds newer state than the member, so it is read first.
  if (HasWindow(hwnd)) ReadChecks(hwnd);
  if (document) ProfileSetValue(document, QVPROF_STATEOPTIONS, &flags, 4);
}

void iProfile_ReplaceOptions::FillControls(HWND window) {
  if (!window) return;
  ClearResizeItems();
  AddResizeItem(GetDlgItem(window, kAllErrors), 7);
  AddResizeItem(GetDlgItem(window, kOnlyUndefined), 7);
  ShowChecks(window);
}

// ReadControls is empty for this page, so the boxes are read here, before the base class goes on
// storing.
void iProfile_ReplaceOptions::StoreValues(HWND window) {
  if (HasWindow(window)) ReadChecks(window);
  bProfilePage::StoreValues(window);
}

void iProfile_ReplaceOptions::ReadChecks(HWND window) {
  // Only the two low bits come from the boxes; higher stored bits survive. With flags 0x0B, the
  // first box off and the second on, the result is 8 | 0 | 2 = 0x0A.
  flags = (flags & ~3u) | (Checked(window, kAllErrors) ? 1u : 0u) | (Checked(window, kOnlyUndefined) ? 2u : 0u);
}

void iProfile_ReplaceOptions::ShowChecks(HWND window) {
  SetCheck(window, kAllErrors, flags & 1);
  SetCheck(window, kOnlyUndefined, flags & 2);
  // Greying the second box leaves its check mark alone, so bit 1 is read back unchanged while bit
  // 0 is off.
  EnableWindow(GetDlgItem(window, kOnlyUndefined), (flags & 1) != 0);
}

void iProfile_ReplaceOptions::OnCommand(WPARAM *wParam, LPARAM *lParam) {
  UINT id = LOWORD(*wParam);
  if (HIWORD(*wParam) == BN_CLICKED && (id == kAllErrors || id == kOnlyUndefined)) {
    // Only the enabled state follows the click; flags wait for ReadChecks.
    if (id == kAllErrors) EnableWindow(GetDlgItem(hwnd, kOnlyUndefined), Checked(hwnd, kAllErrors));
    NotifyDirty();
    return;
  }
  bProfilePage::OnCommand(wParam, lParam);
}

// ---- log file ----

iProfile_LogFile::iProfile_LogFile() : bProfilePage(kLogKind) {}

// Both members are reset first, so loading without a document gives level 0 and no file.
void iProfile_LogFile::OnLoadValues(IQVXmlDocument *document, IQVXmlNode *) {
  level = 0;
  fileName.clear();
  if (!document) return;
  if (ProfileGetValue(document, QVPROF_LOGLEVEL, &level, 4) != S_OK) level = 0;
  // The buffer starts zeroed and its room is passed in bytes; c_str() then cuts the name at the
  // first zero.
  std::u16string buffer(kNameRoom, u'\0');
  if (ProfileGetValue(document, QVPROF_LOGFILE, buffer.data(), static_cast<ULONG>(kNameRoom * sizeof(WCHAR))) == S_OK)
    fileName = buffer.c_str();
}

void iProfile_LogFile::OnSaveValues(IQVXmlDocument *document, IQVXmlNode *) {
  if (!document) return;
  ProfileSetValue(document, QVPROF_LOGLEVEL, &level, 4);
  // The size is in bytes without the closing zero: "a.log" is written with size 10.
  ProfileSetValue(document, QVPROF_LOGFILE, fileName.c_str(), static_cast<ULONG>(fileName.size() * sizeof(WCHAR)));
}

void iProfile_LogFile::FillControls(HWND window) {
  if (!window) return;
  ClearResizeItems();
  AddResizeItem(GetDlgItem(window, kFileName), 7);
  AddResizeItem(GetDlgItem(window, kBrowse), 6);
  HWND combo = GetDlgItem(window, kContent);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (const LevelRow &row : kLevels) {
    if (UserMode() < row.fromMode) continue;
    // The returned position is used from here on, as a sorting combo box may insert the row
    // elsewhere. A negative one means that the row was not added.
    auto at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(CoreTexts().GetString(row.text)));
    if (at < 0) continue;
    SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(row.level));
    if (row.level == level) SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
  }
  SetDlgItemTextW(window, kFileName, fileName.c_str());
  // The box has no stored value of its own: it is on exactly when there is a file name.
  SetCheck(window, kLogErrors, !fileName.empty());
}

void iProfile_LogFile::ReadControls(HWND window) {
  if (!HasWindow(window)) return;
  HWND combo = GetDlgItem(window, kContent);
  auto selected = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  // Without a selection CB_GETCURSEL returns a negative value, and the level becomes 0.
  level = selected >= 0 ? static_cast<int>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0)) : 0;
  fileName = ControlText(window, kFileName);
  // Cut to 515 characters, so that the name and its closing zero fit the buffer used for loading.
  if (fileName.size() >= kNameRoom) fileName.resize(kNameRoom - 1);
  // Switching logging off is expressed by an empty name, so this must follow the reading of the
  // text.
  if (!Checked(window, kLogErrors)) fileName.clear();
}

void iProfile_LogFile::OnCommand(WPARAM *wParam, LPARAM *lParam) {
  UINT id = LOWORD(*wParam);
  UINT code = HIWORD(*wParam);
  if (code == BN_CLICKED && id == kBrowse) {
    Browse();
    return;
  }
  if ((code == BN_CLICKED && id == kLogErrors) || (code == EN_CHANGE && id == kFileName) ||
      (code == CBN_SELCHANGE && id == kContent)) {
    NotifyDirty();
    return;
  }
  bProfilePage::OnCommand(wParam, lParam);
}

// Works on the controls alone: fileName changes only when ReadControls runs later. A missing host
// profile is no obstacle, the dialog is then made with null.
void iProfile_LogFile::Browse() {
  std::u16string current = ControlText(hwnd, kFileName);
  IProfileW *profile = nullptr;
  if (FAILED(QueryHostInterface(IID_IProfileW, reinterpret_cast<void **>(&profile)))) profile = nullptr;
  CFileSave save(profile);
  if (profile) profile->Release();
  save.SetOwner(hwnd);
  save.SetFilter(CoreTexts().GetString(kFilterText));
  size_t cut = current.find_last_of(u"\\/");
  // The folder is the part before the last separator: "C:\logs\a.log" gives "C:\logs". A bare name
  // sets no folder.
  if (cut != std::u16string::npos) save.SetInitialFolder(current.substr(0, cut).c_str());
  save.SetInitialPath(current.empty() ? CoreTexts().GetString(kDefaultNameText) : current.c_str());
  if (save.DoModal() != 1) return;
  std::u16string chosen = save.FileName();
  if (chosen.size() >= kNameRoom) chosen.resize(kNameRoom - 1);
  SetDlgItemTextW(hwnd, kFileName, chosen.c_str());
  // Without the check mark ReadControls would clear the name just chosen.
  if (!chosen.empty()) SetCheck(hwnd, kLogErrors, true);
  NotifyDirty();
}

// ---- editor ----

iProfile_Editor::iProfile_Editor() : bProfilePage(kEditorKind) {}

void iProfile_Editor::OnLoadValues(IQVXmlDocument *document, IQVXmlNode *) {
  choice = 0;
  if (document && ProfileGetValue(document, QVPROF_ENUMEDITOR, &choice, 4) != S_OK) choice = 0;
}

void iProfile_Editor::OnSaveValues(IQVXmlDocument *document, IQVXmlNode *) {
  if (document) ProfileSetValue(document, QVPROF_ENUMEDITOR, &choice, 4);
}

void iProfile_Editor::FillControls(HWND window) {
  if (!window) return;
  ClearResizeItems();
  for (UINT id : {kWindow, kTabPage, kImportEditor}) AddResizeItem(GetDlgItem(window, id), 7);
  // Any value but 1 and 2 shows as the import editor, while choice itself keeps the stored number.
  UINT checked = choice == 1 ? kWindow : choice == 2 ? kTabPage : kImportEditor;
  // The range 101 to 103 covers all three buttons, so their ids must stay consecutive for the
  // others to be cleared.
  CheckRadioButton(window, kWindow, kTabPage, static_cast<int>(checked));
}

void iProfile_Editor::OnCommand(WPARAM *wParam, LPARAM *lParam) {
  UINT id = LOWORD(*wParam);
  if (HIWORD(*wParam) == BN_CLICKED && (id == kWindow || id == kImportEditor || id == kTabPage)) {
    if (Checked(hwnd, id)) {
      // Set right here because this page's ReadControls reads no buttons. A click that leaves its
      // button unchecked changes nothing.
      choice = id == kWindow ? 1 : id == kTabPage ? 2 : 0;
      NotifyDirty();
    }
    return;
  }
  bProfilePage::OnCommand(wParam, lParam);
}

HRESULT CreateReplaceOptionsPage(IPropertyPage **page) { return MakeProfilePage<iProfile_ReplaceOptions>(page); }
HRESULT CreateLoggingPage(IPropertyPage **page) { return MakeProfilePage<iProfile_LogFile>(page); }
HRESULT CreateEditorPage(IPropertyPage **page) { return MakeProfilePage<iProfile_Editor>(page); }
