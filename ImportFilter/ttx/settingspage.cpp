// The TTX filter's settings page: its values in the settings XML, the page window
// (dialog 101) with the size field and its hint, the SRX file, the options and the
// grid of DTD assignments.
#include <win32/commctrl.h>
#include <win32/user.h>
#include "dialogs/filedialog.h"
#include "lang/multilang.h"
#include "objects/profile.h"
#include "objects/strings.h"
#include "settings/settingstext.h"
#include "ttxplugin.h"

namespace {
// Moves the filter's settings between the settings XML, the filter's members and the dialog
// controls. OnLoadValues and OnSaveValues work on the XML, FillControls and ReadControls on the
// window, and the members lie between them, so what is typed reaches the XML only after
// ReadControls has run. The DTD assignments go through dtdList, which loads and saves them and has
// its own grid; a button sets the settings file for the grid's current row.
enum : int {
  kIncludeBefore = 201,
  kNoMissingErrors = 202,
  kLine = 200,
  kWarnSize = 101,
  kSpin = 102,
  kSrxFile = 105,
  kAssignDtd = 104,
  kGrid = 103,
};
// Longest path in characters; the buffers add one element for the terminator.
constexpr int kPathRoom = 516;
}  // namespace

std::u16string CEdWarnSize::HintText() {
  WCHAR text[33] = {};
  // The hint follows what stands in the field at the moment, not the stored warnSize. At most 32
  // characters are read.
  if (hwnd) GetWindowTextW(hwnd, text, 33);
  return TtxTexts().GetString(WcsToInt(text) == 0 ? 1006 : 1005);
}

bool iQVTTXPlugIn::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

const DLGTEMPLATE *iQVTTXPlugIn::GetTemplate(DWORD *size) {
  if (size) *size = 0;
  return static_cast<const DLGTEMPLATE *>(texts->LoadDialogTemplate(101, size));
}

int iQVTTXPlugIn::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  if (!buffer || capacity <= 0) return 0;
  // The answer is the length after cutting to the buffer, not that of the full title.
  return lstrlenW(lstrcpynW(buffer, texts->GetString(1001), capacity));
}

int iQVTTXPlugIn::GetHelpFile(WCHAR *buffer, int capacity) {
  if (buffer && capacity) buffer[0] = 0;
  return 0;
}

void iQVTTXPlugIn::OnLoadValues(IQVXmlDocument *, IQVXmlNode *element) {
  LONG value = 0;
  // A value that cannot be read becomes 0, so nothing from an earlier load stays behind.
  warnSize = ReadInt(element, u"OpenFileWarnSize", &value) == S_OK ? value : 0;
  value = 0;
  options = ReadInt(element, u"options", &value) == S_OK ? value : 0;
  WCHAR path[kPathRoom + 1] = {};
  ReadString(element, u"SRXFile", path, kPathRoom + 1);
  srxFile = path;
  IQVXmlNode *dtd = element ? FindChildElement(element, nullptr, u"DTD", nullptr, nullptr, heap) : nullptr;
  // Also called with null when there is no DTD element, so Load has to accept that.
  dtdList.Load(dtd);
  if (dtd) dtd->Release();
}

void iQVTTXPlugIn::OnSaveValues(IQVXmlDocument *doc, IQVXmlNode *element) {
  WriteInt(doc, element, u"OpenFileWarnSize", warnSize);
  WriteInt(doc, element, u"options", options);
  WriteString(doc, element, u"SRXFile", srxFile.c_str());
  // The DTD part calls into both objects and is skipped when either is null.
  if (!doc || !element) return;
  // An existing DTD element is used again, so repeated saving does not add a second one.
  IQVXmlNode *dtd = FindChildElement(element, nullptr, u"DTD", nullptr, nullptr, heap);
  if (!dtd && FAILED(doc->CreateElement(u"DTD", element, &dtd))) dtd = nullptr;
  if (dtd) {
    dtdList.Save(doc, dtd);
    dtd->Release();
  }
}

void iQVTTXPlugIn::FillControls(HWND window) {
  if (!window) return;
  // The first filling of a page window places the grid and sets the anchors.
  if (HWND placeholder = GetDlgItem(window, kGrid); placeholder && placeholder != dtdList.GridWindow()) {
    // Once the grid's own window is the one found under kGrid, later fillings skip this block; a
    // new page window brings a new placeholder and runs it again.
    dtdList.PlaceGrid(placeholder);
    static const struct {
      int id;
      DWORD flags;
    } kAnchors[] = {{kLine, 7}, {kWarnSize, 7}, {kSrxFile, 7}, {kSpin, 6}, {kAssignDtd, 3}, {kGrid, 15}};
    for (const auto &anchor : kAnchors)
      if (HWND control = GetDlgItem(window, anchor.id)) AddResizeItem(control, anchor.flags);
  }
  // Attached again only when the field is a different window, since the page can be filled several
  // times.
  if (HWND field = GetDlgItem(window, kWarnSize); field && warnHint.GetHwnd() != field) warnHint.Attach(field);
  SetDlgItemInt(window, kWarnSize, static_cast<UINT>(warnSize), TRUE);
  SetDlgItemTextW(window, kSrxFile, srxFile.c_str());
  // Limits the arrows to 0 to 1000; a number typed by hand is not held to this range.
  if (HWND spin = GetDlgItem(window, kSpin)) SendMessageW(spin, UDM_SETRANGE32, 0, 1000);
  CheckDlgButton(window, kIncludeBefore, (options & kAppendExtra) ? BST_CHECKED : BST_UNCHECKED);
  // This box works the other way round: it is checked while kReportExtra is clear, and
  // ReadControls inverts it again. Options with only kAppendExtra set therefore check both boxes.
  CheckDlgButton(window, kNoMissingErrors, (options & kReportExtra) ? BST_UNCHECKED : BST_CHECKED);
}

void iQVTTXPlugIn::ReadControls(HWND window) {
  // With the window gone the members keep their last values.
  if (!window || !IsWindow(window)) return;
  // Each control is looked up first, so a setting whose control is absent keeps its value instead
  // of being read as 0 or unchecked.
  if (GetDlgItem(window, kWarnSize)) {
    BOOL ok = FALSE;
    // Empty or non-numeric text gives 0.
    warnSize = static_cast<LONG>(GetDlgItemInt(window, kWarnSize, &ok, TRUE));
  }
  if (HWND field = GetDlgItem(window, kSrxFile)) {
    WCHAR path[kPathRoom + 1] = {};
    GetWindowTextW(field, path, kPathRoom + 1);
    srxFile = path;
  }
  // Changes only its own bit, so bits of options that have no control here survive a round through
  // the page.
  if (GetDlgItem(window, kIncludeBefore))
    options = IsDlgButtonChecked(window, kIncludeBefore) == BST_CHECKED ? options | kAppendExtra
                                                                          : options & ~kAppendExtra;
  if (GetDlgItem(window, kNoMissingErrors))
    options = IsDlgButtonChecked(window, kNoMissingErrors) == BST_CHECKED ? options & ~kReportExtra
                                                                            : options | kReportExtra;
}

void iQVTTXPlugIn::OnCommand(WPARAM *wParam, LPARAM *lParam) {
  if (LOWORD(*wParam) == kAssignDtd && HIWORD(*wParam) == BN_CLICKED) {
    try {
      AssignDtd();
    } catch (...) {
    }
    // Also reached after an exception, so the button's click always ends here.
    SetResult(0);
    return;
  }
  bQVImportPlugin::OnCommand(wParam, lParam);
}

void iQVTTXPlugIn::AssignDtd() {
  int row = dtdList.CurrentRow();
  // A negative row means that none is current, so there is nothing to assign a file to.
  if (row < 0) return;
  std::u16string chosen;
  // Cancelling the dialog leaves the row's assignment as it was.
  if (AskSettingsFile(nullptr, nullptr, &chosen)) dtdList.SetIni(row, chosen.c_str());
}

bool iQVTTXPlugIn::AskSettingsFile(const WCHAR *folder, const WCHAR *initialName, std::u16string *chosen) {
  WCHAR start[MAX_PATH + 1] = {};
  // A folder given by the caller wins; otherwise the profile's "WordLists" entry supplies the
  // start.
  if (folder && *folder)
    lstrcpynW(start, folder, MAX_PATH);
  else
    GetProfilePath(static_cast<IHostDepends *>(static_cast<biPropertyPage *>(this)), u"WordLists", start, MAX_PATH);
  CFileOpen dialog(static_cast<IProfileW *>(nullptr));
  dialog.SetOwner(OwnerWindow(hwnd));
  dialog.SetTitle(texts->GetString(1012));
  dialog.SetFilter(texts->GetString(1011));
  dialog.SetInitialFolder(start);
  if (initialName && *initialName) dialog.SetInitialPath(initialName);
  // Cancelling and an empty name are treated alike, and *chosen then keeps its old content.
  if (dialog.DoModal() != 1 || !dialog.FileName()[0]) return false;
  *chosen = dialog.FileName();
  return true;
}
