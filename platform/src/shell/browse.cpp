// The folder picker (SHBrowseForFolderW): a dialog with a tree of folders, an optional edit
// box, a status line, "Make New Folder" and the caller's callback.
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <new>

#include <win32/controls.h>
#include <win32/dialog.h>
#include <win32/file.h>
#include <win32/qvtest_shell.h>
#include <win32/sysmetrics.h>
#include <win32/user.h>
#include <win32/userinput.h>
#include <win32/winmsg.h>
#include <win32/wstring.h>

#include "kernel/home.h"
#include "shell/browse.h"
#include "shell/idlist.h"
#include "user/backend/backend.h"

namespace qv::shell {
namespace {

// Posted by Initialize to apply a queued answer once the dialog has started.
constexpr UINT kApplyAnswer = WM_APP + 0x3F00;  // private to the picker's dialog procedure

std::mutex &AnswerLock() {
  static std::mutex m;
  return m;
}
// Allocated and not freed, so no destructor runs at exit while something may still use it. Callers
// hold AnswerLock.
std::deque<std::u16string> &Answers() {
  static auto *answers = new std::deque<std::u16string>;
  return *answers;
}
// No value means nothing was queued. A queued empty string is a real answer: it cancels the
// picker.
std::optional<std::u16string> TakeAnswer() {
  std::lock_guard g(AnswerLock());
  if (Answers().empty()) return std::nullopt;
  std::u16string a = Answers().front();
  Answers().pop_front();
  return a;
}

HWND Tree(HWND dialog) { return GetDlgItem(dialog, IDC_BROWSE_FOLDERS); }

// Gives 0 when the caller supplied no callback, the same as a callback that answers 0.
int Callback(HWND dialog, const Picker &p, UINT message, LPARAM lParam) {
  if (!p.info->lpfn) return 0;
  return p.info->lpfn(dialog, message, lParam, p.info->lParam);
}

void NotifySelection(HWND dialog, Picker &p) {
  PIDLIST_ABSOLUTE idl = MakeList(Components(p.selected));
  Callback(dialog, p, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(idl));
  // The list is freed as soon as the callback returns, so a callback that wants to keep it must
  // make a copy.
  ILFree(idl);
}

// Every change of the tree's selection, by the user, the callback or the picker.
void OnSelChanged(HWND dialog, Picker &p, const NMTREEVIEWW &nm) {
  // Each tree item's lParam points to its path; it is null when the change leaves no item
  // selected.
  const auto *path = reinterpret_cast<const std::u16string *>(nm.itemNew.lParam);
  if (!path) return;
  p.selected = *path;
  SetDlgItemTextW(dialog, IDC_BROWSE_EDIT, LastName(p.selected).c_str());
  // Quiet silences only the callback. The selected path and the edit box have already followed the
  // tree.
  if (p.quiet) return;
  // Tells Initialize that the callback has already heard of a selection, so that it is not told
  // again.
  if (!p.initialized) p.changedDuringInit = true;
  NotifySelection(dialog, p);
}

// Brings both forms of the argument, a path string or an item list, to one path. Null,
// unconvertible or non-folder arguments give false.
bool PathArgument(bool isPath, LPARAM lParam, std::u16string &path) {
  if (!lParam) return false;
  if (isPath) path = Normalize(reinterpret_cast<const char16_t *>(lParam));
  else if (!PathOf(reinterpret_cast<PCIDLIST_ABSOLUTE>(lParam), path)) return false;
  return !path.empty() && IsFolder(path);
}

// BFFM_SETSELECTIONW / BFFM_SETEXPANDED: the tree opens down to the folder, which is then
// selected or opened itself.
BOOL ShowFolder(HWND dialog, Picker &p, bool isPath, LPARAM lParam, bool expand) {
  std::u16string path;
  if (!PathArgument(isPath, lParam, path)) return FALSE;
  HWND tree = Tree(dialog);
  HTREEITEM item = Reveal(tree, p, path);
  if (!item) return FALSE;
  if (expand) {
    // The same step that answers the tree's expanding notification, run here before the item is
    // told to open.
    OnExpanding(tree, p, item);
    SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
  } else {
    // Selecting the item raises TVN_SELCHANGEDW, so OnSelChanged updates p.selected; nothing needs
    // to set it here.
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
  }
  SendMessageW(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
  return TRUE;
}

std::u16string EditText(HWND dialog) {
  HWND edit = GetDlgItem(dialog, IDC_BROWSE_EDIT);
  // A dialog without the edit box yields an empty text, which OnOk takes as nothing typed.
  if (!edit) return {};
  std::u16string text(static_cast<size_t>(GetWindowTextLengthW(edit)), u'\0');
  // The count includes the terminator, which lands in the string's own closing null.
  GetWindowTextW(edit, text.data(), static_cast<int>(text.size() + 1));
  return text;
}

// A typed name: absolute, below the selected folder, or beside it.
std::u16string TypedFolder(const Picker &p, const std::u16string &typed) {
  std::u16string path = Normalize(typed);
  // A name that normalizes by itself is final: if it is no folder or lies outside the picker's
  // range, the relative readings are not tried.
  if (!path.empty()) return IsFolder(path) && Within(p, path) ? path : std::u16string();
  // With /home/a selected, "b" is tried as /home/a/b first and then as /home/b.
  for (const std::u16string &base : {p.selected, Parent(p.selected)}) {
    path = Normalize(Join(base, typed));
    if (!path.empty() && IsFolder(path) && Within(p, path)) return path;
  }
  return {};
}

// OK: a name typed into the edit box wins when it names a folder; one that does not is
// the callback's to judge with BIF_VALIDATE.
void OnOk(HWND dialog, Picker &p) {
  std::u16string typed = EditText(dialog);
  // Each selection change puts the folder's last name into the edit box, so equal text means that
  // the user typed nothing new.
  if (!typed.empty() && typed != LastName(p.selected)) {
    std::u16string path = TypedFolder(p, typed);
    if (!path.empty()) {
      p.selected = path;
    } else if (p.info->ulFlags & BIF_VALIDATE) {
      // Zero from the callback closes the picker without a result, and so does a missing callback;
      // any other value keeps it open. Without BIF_VALIDATE an unknown name is ignored and the
      // tree's selection is taken.
      if (Callback(dialog, p, BFFM_VALIDATEFAILEDW, reinterpret_cast<LPARAM>(typed.c_str())) == 0)
        EndDialog(dialog, IDCANCEL);
      return;
    }
  }
  // With nothing selected, OK leaves the dialog open.
  if (!p.selected.empty()) EndDialog(dialog, IDOK);
}

// "Make New Folder": a new folder in the selected one, selected, its name open for editing.
void MakeNewFolder(HWND dialog, Picker &p) {
  if (p.selected.empty()) return;
  std::u16string path;
  // Tries "New Folder", then "New Folder (2)" up to "New Folder (99)". A failed creation moves on
  // to the next number just as a taken name does.
  for (int n = 1; n < 100 && path.empty(); ++n) {
    std::u16string name = n == 1 ? u"New Folder" : u"New Folder (" + FromUtf8(std::to_string(n)) + u")";
    std::u16string candidate = Join(p.selected, name);
    if (!Exists(candidate) && CreateDirectoryW(candidate.c_str(), nullptr)) path = candidate;
  }
  if (path.empty()) {
    MessageBeep(MB_ICONEXCLAMATION);
    return;
  }
  HWND tree = Tree(dialog);
  HTREEITEM item = Reveal(tree, p, path);
  if (!item) return;
  SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
  // The tree must have the focus before TVM_EDITLABELW can open the label.
  SetFocus(tree);
  // Set before the edit message, because that raises TVN_BEGINLABELEDITW, and OnNotify refuses any
  // item other than this one.
  p.renaming = item;
  SendMessageW(tree, TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(item));
}

// The new folder's edited name renames it; anything with a separator is refused.
BOOL OnEndRename(HWND dialog, Picker &p, const NMTVDISPINFOW &nm) {
  HTREEITEM item = nm.item.hItem;
  // Cleared whatever the outcome, so the new folder's label can be edited only once.
  p.renaming = nullptr;
  auto *path = const_cast<std::u16string *>(ItemPath(Tree(dialog), item));
  // The text is null when the edit was cancelled; the folder then keeps the name it was created
  // with. FALSE leaves the old label in the tree.
  if (!path || !nm.item.pszText) return FALSE;
  std::u16string name = nm.item.pszText;
  if (name.empty() || name == u"." || name == u".." || name.find_first_of(u"/\\") != std::u16string::npos)
    return FALSE;
  std::u16string target = Join(Parent(*path), name);
  if (target == *path) return FALSE;
  // The folder on disk is renamed first; the item's stored path changes only after that has
  // worked.
  if (Exists(target) || !MoveFileW(path->c_str(), target.c_str())) {
    MessageBeep(MB_ICONEXCLAMATION);
    return FALSE;
  }
  *path = target;
  // A rename is no selection change, so the selected path, the edit box and the callback are
  // brought up to date by hand, if the item is still selected.
  if (SendMessageW(Tree(dialog), TVM_GETNEXTITEM, TVGN_CARET, 0) == reinterpret_cast<LRESULT>(item)) {
    p.selected = target;
    SetDlgItemTextW(dialog, IDC_BROWSE_EDIT, name.c_str());
    NotifySelection(dialog, p);
  }
  return TRUE;
}

LRESULT OnNotify(HWND dialog, Picker &p, NMHDR &hdr) {
  if (hdr.idFrom != IDC_BROWSE_FOLDERS) return 0;
  switch (hdr.code) {
    case TVN_ITEMEXPANDINGW: {
      auto &nm = reinterpret_cast<NMTREEVIEWW &>(hdr);
      // Only opening needs this work; the same notification also comes when an item is closed.
      if (nm.action & TVE_EXPAND) OnExpanding(hdr.hwndFrom, p, nm.itemNew.hItem);
      return FALSE;
    }
    case TVN_GETDISPINFOW: OnDispInfo(reinterpret_cast<NMTVDISPINFOW &>(hdr)); return 0;
    case TVN_SELCHANGEDW: OnSelChanged(dialog, p, reinterpret_cast<NMTREEVIEWW &>(hdr)); return 0;
    case TVN_BEGINLABELEDITW:  // only the folder just made is renamed here
      // A nonzero result cancels the edit. While renaming is null no item passes.
      return reinterpret_cast<NMTVDISPINFOW &>(hdr).item.hItem != p.renaming;
    case TVN_ENDLABELEDITW: return OnEndRename(dialog, p, reinterpret_cast<NMTVDISPINFOW &>(hdr));
  }
  return 0;
}

// The order matters: the tree is filled and its first item selected in silence, then the callback
// hears BFFM_INITIALIZED and may choose a folder itself, and only then is the first selection
// reported.
void Initialize(HWND dialog, Picker &p) {
  if (p.info->lpszTitle) SetDlgItemTextW(dialog, IDC_BROWSE_TITLE, p.info->lpszTitle);
  RECT frame;
  GetWindowRect(dialog, &frame);
  // The size the dialog starts with becomes the smallest the user can drag it to.
  p.minimum = {frame.right - frame.left, frame.bottom - frame.top};
  Layout(dialog);
  HWND tree = Tree(dialog);
  p.quiet = true;
  FillTop(tree, p);
  SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  p.quiet = false;
  Callback(dialog, p, BFFM_INITIALIZED, 0);
  p.initialized = true;
  // The first selection is told after the callback's start, which may have set the edit box.
  if (!p.changedDuringInit) NotifySelection(dialog, p);
  // Taken after the callback has run, so a queued answer overrides a folder the callback chose.
  p.answer = TakeAnswer();
  if (!p.answer && std::string(user::backend::Current().Name()) == "headless") {
    // In a headless run nobody can close the dialog, so an empty answer cancels it. The automatic
    // flag only makes ApplyAnswer log this.
    p.answer = std::u16string();
    p.automatic = true;
  }
  // Posted, not sent, so the answer is applied after WM_INITDIALOG has been handled.
  if (p.answer) PostMessageW(dialog, kApplyAnswer, 0, 0);
}

void ApplyAnswer(HWND dialog, Picker &p) {
  if (!p.answer || p.answer->empty()) {
    if (p.automatic) platform::LogMessage("shell", "folder picker cancelled: no answer queued in a headless run");
    EndDialog(dialog, IDCANCEL);
    return;
  }
  // A folder that cannot be shown is only logged; OnOk then goes on with the current selection.
  if (!ShowFolder(dialog, p, true, reinterpret_cast<LPARAM>(p.answer->c_str()), false))
    platform::LogMessage("shell", "folder picker answer is no folder it can show: " + ToUtf8(*p.answer));
  // Puts the edit box back in step with the selection, in case the callback wrote to it; otherwise
  // OnOk would take that text for a typed name.
  SetDlgItemTextW(dialog, IDC_BROWSE_EDIT, LastName(p.selected).c_str());
  OnOk(dialog, p);
}

INT_PTR OnCommand(HWND dialog, Picker &p, WORD id) {
  if (id == IDOK) OnOk(dialog, p);
  else if (id == IDCANCEL) EndDialog(dialog, IDCANCEL);
  else if (id == IDC_BROWSE_NEWFOLDER) MakeNewFolder(dialog, p);
  return TRUE;
}

INT_PTR OnMessage(HWND dialog, Picker &p, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND: return OnCommand(dialog, p, LOWORD(wParam));
    case WM_NOTIFY:
      // A dialog procedure hands its notification results back through DWLP_MSGRESULT; without
      // this the tree would not see that a label edit was refused.
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, OnNotify(dialog, p, *reinterpret_cast<NMHDR *>(lParam)));
      return TRUE;
    case WM_SIZE: Layout(dialog); return TRUE;
    case WM_GETMINMAXINFO: {
      auto *info = reinterpret_cast<MINMAXINFO *>(lParam);
      // The size is still zero until Initialize has measured the dialog, and then the default
      // limits stay.
      if (p.minimum.cx) info->ptMinTrackSize = {p.minimum.cx, p.minimum.cy};
      return TRUE;
    }
    // A nonzero wParam means that lParam is a path string; zero means an item list.
    case BFFM_SETSELECTIONW: return ShowFolder(dialog, p, wParam != 0, lParam, false);
    case BFFM_SETEXPANDED: return ShowFolder(dialog, p, wParam != 0, lParam, true);
    case BFFM_ENABLEOK: EnableWindow(GetDlgItem(dialog, IDOK), lParam != 0); return TRUE;
    case BFFM_SETSTATUSTEXTW:
      SetDlgItemTextW(dialog, IDC_BROWSE_STATUS, lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"");
      return TRUE;
    case BFFM_SETOKTEXT:
      SetDlgItemTextW(dialog, IDOK, lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"OK");
      return TRUE;
    case kApplyAnswer: ApplyAnswer(dialog, p); return TRUE;
  }
  return FALSE;
}

// Relies on the BFFM_ requests being numbered in one run. Requests in it that OnMessage does not
// handle are answered with 0.
bool IsPickerMessage(UINT message) { return message >= BFFM_SETSTATUSTEXTA && message <= BFFM_SETEXPANDED; }

INT_PTR CALLBACK PickerProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto *p = reinterpret_cast<Picker *>(GetWindowLongPtrW(dialog, DWLP_USER));
  try {
    if (message == WM_INITDIALOG) {
      p = reinterpret_cast<Picker *>(lParam);
      // Stored before Initialize runs, because filling the tree and calling the callback send
      // messages that need the picker.
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      Initialize(dialog, *p);
      return TRUE;
    }
    // Messages that arrive before WM_INITDIALOG have no picker yet and get the default handling.
    if (!p) return FALSE;
    INT_PTR r = OnMessage(dialog, *p, message, wParam, lParam);
    // Answers to the BFFM_ messages go back through the dialog's result.
    if (!IsPickerMessage(message)) return r;
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, r);
    return TRUE;
  } catch (const std::bad_alloc &) {
    // An exception must not leave a window procedure, so running out of memory cancels the dialog.
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
}

// The home folder is a top item beside "/" unless it is "/" itself.
std::u16string HomeFolder() {
  const char *home = std::getenv("HOME");
  if (!home) return {};
  std::u16string path = Normalize(FromUtf8(home));
  // The length test drops both "/" and an empty path.
  return path.size() > 1 && IsFolder(path) ? path : std::u16string();
}

}  // namespace
}  // namespace qv::shell

using namespace qv::shell;

PIDLIST_ABSOLUTE SHBrowseForFolderW(LPBROWSEINFOW info) {
  if (!info) return nullptr;
  try {
    // Lives on this stack frame for the whole dialog, which is modal; the window keeps just a
    // pointer to it.
    Picker p;
    p.info = info;
    p.top = u"/";
    std::u16string root;
    // The desktop (the empty list) shows the whole file system.
    if (info->pidlRoot && reinterpret_cast<const BYTE *>(info->pidlRoot)[0] && PathOf(info->pidlRoot, root) &&
        IsFolder(root))
      p.top = root;
    // The home folder is offered only when the whole file system is shown, not below a root the
    // caller chose.
    if (p.top == u"/") p.home = HomeFolder();
    std::vector<BYTE> bytes = PickerTemplate(info->ulFlags);
    // An owner window that no longer exists is replaced by none, so the picker can still open.
    HWND owner = info->hwndOwner && IsWindow(info->hwndOwner) ? info->hwndOwner : nullptr;
    INT_PTR result = DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATE>(bytes.data()), owner,
                                             PickerProc, reinterpret_cast<LPARAM>(&p));
    if (result != IDOK || p.selected.empty()) return nullptr;
    if (info->pszDisplayName) {
      // The caller's buffer must hold MAX_PATH characters: a longer name is cut to 259 to leave
      // room for the terminator.
      std::u16string name = LastName(p.selected).substr(0, MAX_PATH - 1);
      std::copy(name.begin(), name.end(), info->pszDisplayName);
      info->pszDisplayName[name.size()] = 0;
    }
    // The new list belongs to the caller, who has to free it.
    return MakeList(Components(p.selected));
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

// Answers are used in the order queued, one for each picker opened. A path selects that folder and
// presses OK; an empty string cancels.
void qvtest::ui::QueueFolderPickerAnswer(const std::u16string &path) {
  std::lock_guard g(AnswerLock());
  Answers().push_back(path);
}

// Drops answers that no picker has taken, so they cannot reach a later one.
void qvtest::ui::ClearFolderPickerAnswers() {
  std::lock_guard g(AnswerLock());
  Answers().clear();
}
