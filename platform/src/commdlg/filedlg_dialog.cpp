// The file open/save dialog: its template, set-up from the caller's record, the dialog
// procedure with its layout when sized, and GetOpenFileNameW / GetSaveFileNameW.
#include <algorithm>
#include <filesystem>
#include <new>
#include <system_error>

#include <win32/wstring.h>

#include "commdlg/error.h"
#include "commdlg/filedlg.h"

namespace qv::commdlg {
namespace {

// How each control follows a change of the dialog's size.
struct Anchor {
  int id;
  // A move flag shifts the control by the change in client size on that axis, a grow flag adds the
  // change to its extent, and with neither it stays where the template put it.
  bool moveX, moveY, growX, growY;
};
// The order is shared state: RememberLayout stores the rectangles in this order and Relayout reads
// them back by position, with the hook's child dialog as one extra entry at the end.
constexpr Anchor kAnchors[] = {
    {kFolderCombo, false, false, true, false},   {kFileList, false, false, true, true},
    {kNameLabel, false, true, false, false},     {kNameEdit, false, true, true, false},
    {kTypeLabel, false, true, false, false},     {kTypeCombo, false, true, true, false},
    {kReadOnlyCheck, false, true, false, false}, {IDOK, true, true, false, false},
    {IDCANCEL, true, true, false, false},
};

// The order of the items is also the tab order, and a label's mnemonic moves the focus to the next
// control that can take it, so a label has to stay directly before its field.
Template BuildTemplate(const FileDialog &d) {
  const OPENFILENAMEW &o = *d.ofn;
  std::u16string title = o.lpstrTitle && *o.lpstrTitle ? o.lpstrTitle : d.save ? u"Save As" : u"Open";
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_CLIPCHILDREN;
  if (o.Flags & OFN_ENABLESIZING) style |= WS_THICKFRAME;
  Template t = NewTemplate(title, style, 280, 186);
  DWORD listStyle = LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP;
  if (d.multi) listStyle |= LBS_EXTENDEDSEL;
  AddItem(t, kStatic, kFolderLabel, u"Look &in:", SS_LEFT, 7, 8, 40, 8);
  AddItem(t, kComboBox, kFolderCombo, u"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 50, 6, 223, 120);
  AddItem(t, kListBox, kFileList, u"", listStyle, 7, 24, 266, 106);
  AddItem(t, kStatic, kNameLabel, u"File &name:", SS_LEFT, 7, 138, 50, 8);
  AddItem(t, kEdit, kNameEdit, u"", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 60, 136, 155, 12);
  AddItem(t, kButton, IDOK, d.save ? u"&Save" : u"&Open", BS_DEFPUSHBUTTON | WS_TABSTOP, 223, 135, 50, 14);
  AddItem(t, kStatic, kTypeLabel, d.save ? u"Save as &type:" : u"Files of &type:", SS_LEFT, 7, 155, 50, 8);
  AddItem(t, kComboBox, kTypeCombo, u"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 60, 153, 155, 100);
  AddItem(t, kButton, IDCANCEL, u"Cancel", BS_PUSHBUTTON | WS_TABSTOP, 223, 152, 50, 14);
  AddItem(t, kButton, kReadOnlyCheck, u"Open as &read-only", BS_AUTOCHECKBOX | WS_TABSTOP, 60, 170, 120, 10);
  return t;
}

// Falls back to the root when the current directory cannot be read, so the dialog still has a
// folder to start in.
std::u16string CurrentFolder() {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::current_path(ec);
  return ec ? u"/" : qv::FromUtf8(p.string());
}

// The folder to open and the name to show: from a path in lpstrFile, else lpstrInitialDir,
// else the current folder.
void PlaceStart(FileDialog &d) {
  const OPENFILENAMEW &o = *d.ofn;
  std::u16string base = CurrentFolder();
  if (o.lpstrInitialDir && *o.lpstrInitialDir) {
    std::u16string initial = AbsolutePath(o.lpstrInitialDir, base);
    // An initial directory that is not an existing folder is ignored and the current folder stays
    // the base.
    if (IsFolder(initial)) base = initial;
  }
  d.folder = base;
  if (!o.lpstrFile || o.nMaxFile == 0) return;
  // The search for the NUL stops at nMaxFile, so a buffer without a terminator is not read past
  // its end.
  std::u16string text(o.lpstrFile, std::find(o.lpstrFile, o.lpstrFile + o.nMaxFile, u'\0'));
  if (text.find_first_of(u"/\\") == std::u16string::npos) {
    d.initialName = text;
    // A wildcard as the initial name filters the list from the start.
    if (text.find_first_of(u"*?") != std::u16string::npos) d.typedPattern = text;
    return;
  }
  // With base "/data", the text "sub/a.txt" becomes "/data/sub/a.txt". If "/data/sub" is a folder,
  // the dialog opens there and shows "a.txt"; if the whole path is a folder, it opens with no
  // name.
  std::u16string full = AbsolutePath(text, base);
  if (IsFolder(full)) {
    d.folder = full;
  } else if (IsFolder(ParentPath(full))) {
    d.folder = ParentPath(full);
    d.initialName = LeafName(full);
  } else {
    // Neither the path nor its parent is a folder, so the text is shown as it was given and the
    // folder remains the base.
    d.initialName = text;
  }
}

// Has to run after CreateHookChild, which enlarges the dialog; the sizes taken here are the zero
// point of later layouts.
void RememberLayout(FileDialog &d) {
  RECT client;
  GetClientRect(d.dialog, &client);
  d.baseClient = {client.right, client.bottom};
  d.baseRects.clear();
  std::vector<HWND> items;
  for (const Anchor &a : kAnchors) items.push_back(GetDlgItem(d.dialog, a.id));
  items.push_back(d.hook);
  for (HWND item : items) {
    // A missing control, or no hook child, still stores an empty rectangle so that the later
    // positions keep matching kAnchors.
    RECT r{};
    if (item) {
      GetWindowRect(item, &r);
      MapWindowPoints(nullptr, d.dialog, reinterpret_cast<POINT *>(&r), 2);
    }
    d.baseRects.push_back(r);
  }
}

// Works from the remembered rectangles and not from the present ones, so clamping at a small size
// is undone when the dialog grows again. From a base client of 400 by 300 to 450 by 280, dx is 50
// and dy is -20: OK moves 50 right and 20 up, the file list gets 50 wider and 20 lower. Sizes that
// arrive before RememberLayout has run are ignored.
void Relayout(FileDialog &d, int width, int height) {
  if (d.baseRects.empty()) return;
  int dx = width - d.baseClient.cx, dy = height - d.baseClient.cy;
  HDWP batch = BeginDeferWindowPos(static_cast<int>(d.baseRects.size()));
  auto place = [&](HWND item, const RECT &r, const Anchor &a) {
    if (!item || !batch) return;
    int x = r.left + (a.moveX ? dx : 0), y = r.top + (a.moveY ? dy : 0);
    int cx = r.right - r.left + (a.growX ? dx : 0), cy = r.bottom - r.top + (a.growY ? dy : 0);
    // DeferWindowPos may return a new handle, or null on failure; after a null the remaining
    // controls are skipped and the batch is not ended.
    batch = DeferWindowPos(batch, item, nullptr, x, y, std::max(cx, 0), std::max(cy, 0), SWP_NOZORDER | SWP_NOACTIVATE);
  };
  size_t i = 0;
  for (const Anchor &a : kAnchors) place(GetDlgItem(d.dialog, a.id), d.baseRects[i++], a);
  // The loop has left i at the hook child's entry, the last one. The child follows the bottom edge
  // and takes up the change in width.
  place(d.hook, d.baseRects[i], Anchor{0, false, true, true, false});
  if (batch) EndDeferWindowPos(batch);
}

// The combo box is not sorted, so a position in it equals an index into d.filters; OnTypeChange
// depends on that.
void FillTypes(FileDialog &d) {
  HWND combo = GetDlgItem(d.dialog, kTypeCombo);
  for (const Filter &f : d.filters) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.label.c_str()));
  SendMessageW(combo, CB_SETCURSEL, d.filter, 0);
}

BOOL Init(HWND dialog, FileDialog &d) {
  d.dialog = dialog;
  // Stored before anything else is done, because the calls below can send messages back to this
  // dialog and Dispatch finds the record only through DWLP_USER.
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(&d));
  const OPENFILENAMEW &o = *d.ofn;
  if (o.Flags & OFN_HIDEREADONLY) ShowWindow(GetDlgItem(dialog, kReadOnlyCheck), SW_HIDE);
  CheckDlgButton(dialog, kReadOnlyCheck, (o.Flags & OFN_READONLY) ? BST_CHECKED : BST_UNCHECKED);
  FillTypes(d);
  SetDlgItemTextW(dialog, kNameEdit, d.initialName.c_str());
  // No notification yet: the hook child does not exist at this point, and CDN_FOLDERCHANGE is sent
  // below once it does.
  ShowFolder(d, d.folder, false);
  if (d.oldHook) CallOldHook(d, dialog, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(d.ofn));
  if (d.explorerHook && !CreateHookChild(d)) {
    EndDialog(dialog, IDABORT);
    return FALSE;
  }
  RememberLayout(d);
  Notify(d, CDN_FOLDERCHANGE);
  Notify(d, CDN_INITDONE);
  if (TakeFileAnswer(d.answer)) {
    d.answered = true;
    // Posted rather than applied here, so that the answer is handled by the modal loop after the
    // set-up has finished.
    PostMessageW(dialog, kApplyAnswer, 0, 0);
  }
  SetFocus(GetDlgItem(dialog, kNameEdit));
  SendDlgItemMessageW(dialog, kNameEdit, EM_SETSEL, 0, -1);
  // FALSE tells the dialog manager to leave the focus where SetFocus put it.
  return FALSE;
}

void OnTypeChange(FileDialog &d);

void ApplyAnswer(FileDialog &d) {
  if (!d.answered) return;
  // Cleared first, so a repeated kApplyAnswer message does nothing.
  d.answered = false;
  if (d.answer.answer != IDOK) {
    EndDialog(d.dialog, IDCANCEL);
    return;
  }
  // The type counts from 1, so 3 selects position 2. CB_SETCURSEL sends no CBN_SELCHANGE, hence
  // the direct call of OnTypeChange; a type beyond the list leaves the filter alone.
  if (d.answer.type > 0 &&
      SendDlgItemMessageW(d.dialog, kTypeCombo, CB_SETCURSEL, static_cast<WPARAM>(d.answer.type - 1), 0) != CB_ERR)
    OnTypeChange(d);
  SetDlgItemTextW(d.dialog, kNameEdit, d.answer.names.c_str());
  // Takes the same way as a click on OK, so the checks and prompts apply and can keep the dialog
  // open.
  OnOk(d);
}

void OnTypeChange(FileDialog &d) {
  LRESULT i = SendDlgItemMessageW(d.dialog, kTypeCombo, CB_GETCURSEL, 0, 0);
  if (i < 0) return;
  d.filter = static_cast<size_t>(i);
  // A typed wildcard overrides the filter, so it must go before FillList or the picked type would
  // have no effect.
  d.typedPattern.clear();
  // Written before the notification so that a hook handling CDN_TYPECHANGE reads the new index,
  // which counts from 1.
  d.ofn->nFilterIndex = static_cast<DWORD>(i + 1);
  FillList(d);
  Notify(d, CDN_TYPECHANGE);
}

BOOL OnCommand(FileDialog &d, int id, int code) {
  switch (id) {
    case IDOK: OnOk(d); return TRUE;
    case IDCANCEL: EndDialog(d.dialog, IDCANCEL); return TRUE;
    case kFileList:
      if (code == LBN_SELCHANGE) {
        TakeSelection(d);
        Notify(d, CDN_SELCHANGE);
      } else if (code == LBN_DBLCLK) {
        OpenListEntry(d);
      }
      return TRUE;
    case kTypeCombo:
      if (code == CBN_SELCHANGE) OnTypeChange(d);
      return TRUE;
    case kFolderCombo:
      if (code == CBN_SELCHANGE) OnFolderCombo(d);
      return TRUE;
  }
  return FALSE;
}

INT_PTR OnCommandMessage(HWND, FileDialog &d, WPARAM w, LPARAM) { return OnCommand(d, LOWORD(w), HIWORD(w)); }

INT_PTR OnSize(HWND, FileDialog &d, WPARAM w, LPARAM l) {
  // A minimized window reports no useful client size, so the layout is left as it is.
  if (w != SIZE_MINIMIZED) Relayout(d, LOWORD(l), HIWORD(l));
  return TRUE;
}

INT_PTR OnApplyAnswer(HWND, FileDialog &d, WPARAM, LPARAM) {
  ApplyAnswer(d);
  return TRUE;
}

constexpr auto kHandlers = MakeMessageMap<DialogHandler<FileDialog>>({
    // Sent by the hook (filedlg_hook.cpp).
    {CDM_GETSPEC, OnGetSpec},
    {CDM_GETFILEPATH, OnGetFilePath},
    {CDM_GETFOLDERPATH, OnGetFolderPath},
    {CDM_GETFOLDERIDLIST, OnGetFolderIdList},
    {CDM_SETCONTROLTEXT, OnSetControlText},
    {CDM_HIDECONTROL, OnHideControl},
    {CDM_SETDEFEXT, OnSetDefExt},
    {WM_COMMAND, OnCommandMessage},
    {WM_SIZE, OnSize},
    {kApplyAnswer, OnApplyAnswer},
});

INT_PTR Dispatch(HWND dialog, UINT message, WPARAM w, LPARAM l) {
  auto *d = reinterpret_cast<FileDialog *>(GetWindowLongPtrW(dialog, DWLP_USER));
  // Init calls the old hook itself once the controls are filled, so this message returns before
  // the general hook call below.
  if (message == WM_INITDIALOG) return Init(dialog, *reinterpret_cast<FileDialog *>(l));
  if (!d) return FALSE;
  // A nonzero answer from the old hook ends the handling; the handlers and the dialog manager's
  // default are skipped.
  if (CallOldHook(*d, dialog, message, w, l)) return TRUE;
  return user::DispatchDialog<FileDialog, kHandlers>(dialog, *d, message, w, l);
}

INT_PTR CALLBACK FileProc(HWND dialog, UINT message, WPARAM w, LPARAM l) {
  try {
    return Dispatch(dialog, message, w, l);
  } catch (const std::bad_alloc &) {
    // The record is missing here if the failure came before Init stored it.
    if (auto *d = reinterpret_cast<FileDialog *>(GetWindowLongPtrW(dialog, DWLP_USER)))
      d->error = CDERR_MEMALLOCFAILURE;
    EndDialog(dialog, IDABORT);
    return TRUE;
  }
}

// Returns 0 for a usable record, otherwise the error code that Run reports without opening a
// dialog.
DWORD Check(const OPENFILENAMEW *o) {
  if (!o) return CDERR_INITIALIZATION;
  if (o->lStructSize != sizeof(OPENFILENAMEW) && o->lStructSize != OPENFILENAME_SIZE_VERSION_400W)
    return CDERR_STRUCTSIZE;
  if ((o->Flags & OFN_ENABLEHOOK) && !o->lpfnHook) return CDERR_NOHOOK;
  // With both template flags set the handle wins, as in MakeChild, so the name is not required.
  if ((o->Flags & OFN_ENABLETEMPLATE) && !(o->Flags & OFN_ENABLETEMPLATEHANDLE) && !o->lpTemplateName)
    return CDERR_NOTEMPLATE;
  // With this flag hInstance carries the template itself, not a module.
  if ((o->Flags & OFN_ENABLETEMPLATEHANDLE) && !o->hInstance) return CDERR_NOHINSTANCE;
  return 0;
}

BOOL Run(LPOPENFILENAMEW ofn, bool save) {
  // Clears the result of an earlier call, so a plain cancel reports 0.
  SetError(0);
  if (DWORD error = Check(ofn)) {
    SetError(error);
    return FALSE;
  }
  try {
    // Lives on this stack frame for the whole modal run; the dialog keeps only a pointer to it.
    FileDialog d;
    d.ofn = ofn;
    d.save = save;
    d.multi = !save && (ofn->Flags & OFN_ALLOWMULTISELECT);
    bool child = ofn->Flags & (OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_ENABLETEMPLATEHANDLE);
    // The two hook styles exclude each other: with OFN_EXPLORER the hook lives in a child dialog,
    // without it the hook sees the main dialog's own messages.
    d.explorerHook = (ofn->Flags & OFN_EXPLORER) && child;
    d.oldHook = !(ofn->Flags & OFN_EXPLORER) && (ofn->Flags & OFN_ENABLEHOOK);
    d.filters = ParseFilters(ofn->lpstrFilter);
    // nFilterIndex counts from 1, so 2 gives index 1; 0 or a number past the list keeps the first
    // filter.
    if (ofn->nFilterIndex >= 1 && ofn->nFilterIndex <= d.filters.size()) d.filter = ofn->nFilterIndex - 1;
    // Null and empty differ: null turns the adding of an extension off, while an empty string
    // still lets the current filter supply one.
    d.hasDefExt = ofn->lpstrDefExt != nullptr;
    if (d.hasDefExt) d.defExt = ofn->lpstrDefExt;
    PlaceStart(d);
    INT_PTR r = RunDialog(BuildTemplate(d), ofn->hwndOwner, FileProc, reinterpret_cast<LPARAM>(&d));
    if (r == IDOK) return TRUE;
    // A recorded error comes first, then a dialog that could not be made; what remains is a
    // cancel, reported as 0.
    SetError(d.error ? d.error : r == -1 ? CDERR_DIALOGFAILURE : 0);
  } catch (const std::bad_alloc &) {
    SetError(CDERR_MEMALLOCFAILURE);
  }
  return FALSE;
}

}  // namespace
}  // namespace qv::commdlg

BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn) { return qv::commdlg::Run(ofn, false); }
BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn) { return qv::commdlg::Run(ofn, true); }

short GetFileTitleW(LPCWSTR path, LPWSTR buffer, WORD size) {
  if (!path || !*path) return -1;
  std::u16string leaf = qv::commdlg::LeafName(path);
  if (leaf.empty() || leaf.find_first_of(u"*?|<>\"") != std::u16string::npos) return -1;
  // The return value is the size needed with the NUL: "a.txt" in a buffer of 5 answers 6. The cap
  // keeps a very long name from turning into a negative short, which would mean an invalid name.
  if (!buffer || size < leaf.size() + 1) return static_cast<short>(std::min<size_t>(leaf.size() + 1, 0x7FFF));
  qv::commdlg::CopyOut(leaf, buffer, size);
  return 0;
}
