// The folder picker (SHBrowseForFolderW): a dialog with a list of the current folder's
// subfolders, an optional edit box, a status line and the caller's callback.
#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <optional>

#include <win32/controls.h>
#include <win32/dialog.h>
#include <win32/gdi.h>
#include <win32/qvtest_shell.h>
#include <win32/user.h>
#include <win32/userinput.h>
#include <win32/winmsg.h>
#include <win32/winstyle.h>
#include <win32/wstring.h>

#include "kernel/home.h"
#include "shell/idlist.h"
#include "user/backend/backend.h"

namespace qv::shell {
namespace {

constexpr UINT kApplyAnswer = WM_APP + 0x3F00;  // private to the picker's dialog procedure
constexpr char16_t kUp[] = u"..";

std::mutex &AnswerLock() {
  static std::mutex m;
  return m;
}
std::deque<std::u16string> &Answers() {
  static auto *answers = new std::deque<std::u16string>;
  return *answers;
}
std::optional<std::u16string> TakeAnswer() {
  std::lock_guard g(AnswerLock());
  if (Answers().empty()) return std::nullopt;
  std::u16string a = Answers().front();
  Answers().pop_front();
  return a;
}

struct Picker {
  BROWSEINFOW *info = nullptr;
  std::u16string top;       // the root: nothing above it is shown
  std::u16string current;   // the folder whose subfolders are listed
  std::u16string selected;  // the chosen folder
  bool initialized = false;
  bool changedDuringInit = false;
  std::optional<std::u16string> answer;
  bool automatic = false;  // the headless run's Cancel, not a queued answer
};

bool Within(const Picker &p, const std::u16string &path) {
  if (p.top == u"/") return true;
  return path == p.top || (path.size() > p.top.size() && path.compare(0, p.top.size(), p.top) == 0 &&
                           path[p.top.size()] == u'/');
}

std::u16string Join(const std::u16string &folder, const std::u16string &name) {
  return folder == u"/" ? u"/" + name : folder + u"/" + name;
}

std::vector<std::u16string> Subfolders(const std::u16string &folder) {
  std::vector<std::u16string> names;
  WIN32_FIND_DATAW fd;
  HANDLE find = FindFirstFileW((Join(folder, u"*")).c_str(), &fd);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    std::u16string name = fd.cFileName;
    if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !name.empty() && name[0] != u'.') names.push_back(name);
  } while (FindNextFileW(find, &fd));
  FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

int Callback(HWND dialog, const Picker &p, UINT message, LPARAM lParam) {
  if (!p.info->lpfn) return 0;
  return p.info->lpfn(dialog, message, lParam, p.info->lParam);
}

void Fill(HWND dialog, Picker &p) {
  HWND list = GetDlgItem(dialog, IDC_BROWSE_FOLDERS);
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  if (p.current != p.top) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kUp));
  for (const std::u16string &name : Subfolders(p.current))
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
}

// The list shows the folder holding the selection, with the selection marked.
void ShowSelection(HWND dialog, Picker &p) {
  HWND list = GetDlgItem(dialog, IDC_BROWSE_FOLDERS);
  LRESULT index = LB_ERR;
  if (p.selected != p.current && Parent(p.selected) == p.current) {
    std::u16string name = LastName(p.selected);
    index = SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name.c_str()));
  }
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  SetDlgItemTextW(dialog, IDC_BROWSE_EDIT, LastName(p.selected).c_str());
}

void NotifySelection(HWND dialog, Picker &p) {
  PIDLIST_ABSOLUTE idl = MakeList(Components(p.selected));
  Callback(dialog, p, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(idl));
  ILFree(idl);
}

void Select(HWND dialog, Picker &p, const std::u16string &path) {
  p.selected = path;
  ShowSelection(dialog, p);
  if (!p.initialized) p.changedDuringInit = true;
  NotifySelection(dialog, p);
}

void Open(HWND dialog, Picker &p, const std::u16string &folder) {
  p.current = folder;
  Fill(dialog, p);
  ShowSelection(dialog, p);
}

// A folder of the caller (path or ID list): shown in its parent and selected.
BOOL SetSelection(HWND dialog, Picker &p, bool isPath, LPARAM lParam) {
  std::u16string path;
  if (isPath) {
    if (!lParam) return FALSE;
    path = Normalize(reinterpret_cast<const char16_t *>(lParam));
  } else if (!PathOf(reinterpret_cast<PCIDLIST_ABSOLUTE>(lParam), path)) {
    return FALSE;
  }
  if (path.empty() || !IsFolder(path) || !Within(p, path)) return FALSE;
  Open(dialog, p, path == p.top ? path : Parent(path));
  Select(dialog, p, path);
  return TRUE;
}

void OnListChange(HWND dialog, Picker &p, bool open) {
  HWND list = GetDlgItem(dialog, IDC_BROWSE_FOLDERS);
  LRESULT index = SendMessageW(list, LB_GETCURSEL, 0, 0);
  if (index == LB_ERR) return;
  LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length < 0) return;
  std::u16string name(static_cast<size_t>(length), u'\0');
  SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(name.data()));
  std::u16string path = name == kUp ? Parent(p.current) : Join(p.current, name);
  if (open) Open(dialog, p, path);
  if (path != p.selected) Select(dialog, p, path);
}

std::u16string EditText(HWND dialog) {
  HWND edit = GetDlgItem(dialog, IDC_BROWSE_EDIT);
  if (!edit) return {};
  std::u16string text(static_cast<size_t>(GetWindowTextLengthW(edit)), u'\0');
  GetWindowTextW(edit, text.data(), static_cast<int>(text.size() + 1));
  return text;
}

// OK: a name typed into the edit box wins when it names a folder; one that does not is
// the callback's to judge with BIF_VALIDATE.
void OnOk(HWND dialog, Picker &p) {
  std::u16string typed = EditText(dialog);
  if (!typed.empty() && typed != LastName(p.selected)) {
    std::u16string path = Normalize(typed);
    if (path.empty()) path = Normalize(Join(p.current, typed));
    if (IsFolder(path) && Within(p, path)) {
      p.selected = path;
    } else if (p.info->ulFlags & BIF_VALIDATE) {
      if (Callback(dialog, p, BFFM_VALIDATEFAILEDW, reinterpret_cast<LPARAM>(typed.c_str())) == 0)
        EndDialog(dialog, IDCANCEL);
      return;
    }
  }
  if (!p.selected.empty()) EndDialog(dialog, IDOK);
}

void Initialize(HWND dialog, Picker &p) {
  Open(dialog, p, p.top);
  p.selected = p.top;
  ShowSelection(dialog, p);
  Callback(dialog, p, BFFM_INITIALIZED, 0);
  p.initialized = true;
  // The first selection is told after the callback's start, which may have set the edit box.
  if (!p.changedDuringInit) NotifySelection(dialog, p);
  p.answer = TakeAnswer();
  if (!p.answer && std::string(user::backend::Current().Name()) == "headless") {
    p.answer = std::u16string();
    p.automatic = true;
  }
  if (p.answer) PostMessageW(dialog, kApplyAnswer, 0, 0);
}

void ApplyAnswer(HWND dialog, Picker &p) {
  if (!p.answer || p.answer->empty()) {
    if (p.automatic) platform::LogMessage("shell", "folder picker cancelled: no answer queued in a headless run");
    EndDialog(dialog, IDCANCEL);
    return;
  }
  if (!SetSelection(dialog, p, true, reinterpret_cast<LPARAM>(p.answer->c_str())))
    platform::LogMessage("shell", "folder picker answer is no folder it can show: " + ToUtf8(*p.answer));
  SetDlgItemTextW(dialog, IDC_BROWSE_EDIT, LastName(p.selected).c_str());
  OnOk(dialog, p);
}

INT_PTR OnMessage(HWND dialog, Picker &p, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) OnOk(dialog, p);
      else if (LOWORD(wParam) == IDCANCEL) EndDialog(dialog, IDCANCEL);
      else if (LOWORD(wParam) == IDC_BROWSE_FOLDERS && HIWORD(wParam) == LBN_SELCHANGE) OnListChange(dialog, p, false);
      else if (LOWORD(wParam) == IDC_BROWSE_FOLDERS && HIWORD(wParam) == LBN_DBLCLK) OnListChange(dialog, p, true);
      return TRUE;
    case BFFM_SETSELECTIONW:
      return SetSelection(dialog, p, wParam != 0, lParam);
    case BFFM_SETEXPANDED: {
      std::u16string path;
      if (wParam && lParam) path = Normalize(reinterpret_cast<const char16_t *>(lParam));
      else if (!wParam) PathOf(reinterpret_cast<PCIDLIST_ABSOLUTE>(lParam), path);
      if (path.empty() || !IsFolder(path) || !Within(p, path)) return FALSE;
      Open(dialog, p, path);
      return TRUE;
    }
    case BFFM_ENABLEOK:
      EnableWindow(GetDlgItem(dialog, IDOK), lParam != 0);
      return TRUE;
    case BFFM_SETSTATUSTEXTW:
      SetDlgItemTextW(dialog, IDC_BROWSE_STATUS, lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"");
      return TRUE;
    case BFFM_SETOKTEXT:
      SetDlgItemTextW(dialog, IDOK, lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"OK");
      return TRUE;
    case kApplyAnswer:
      ApplyAnswer(dialog, p);
      return TRUE;
  }
  return FALSE;
}

INT_PTR CALLBACK PickerProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto *p = reinterpret_cast<Picker *>(GetWindowLongPtrW(dialog, DWLP_USER));
  try {
    if (message == WM_INITDIALOG) {
      p = reinterpret_cast<Picker *>(lParam);
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      if (p->info->lpszTitle) SetDlgItemTextW(dialog, IDC_BROWSE_TITLE, p->info->lpszTitle);
      Initialize(dialog, *p);
      return TRUE;
    }
    if (!p) return FALSE;
    INT_PTR r = OnMessage(dialog, *p, message, wParam, lParam);
    // Answers to the BFFM_ messages go back through the dialog's result.
    if (message >= BFFM_SETSTATUSTEXTA && message <= BFFM_SETEXPANDED) SetWindowLongPtrW(dialog, DWLP_MSGRESULT, r);
    return message >= BFFM_SETSTATUSTEXTA && message <= BFFM_SETEXPANDED ? TRUE : r;
  } catch (const std::bad_alloc &) {
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
}

}  // namespace
}  // namespace qv::shell

namespace qv::shell {
namespace {

class TemplateWriter {
 public:
  void U16(WORD v) {
    bytes_.push_back(static_cast<BYTE>(v));
    bytes_.push_back(static_cast<BYTE>(v >> 8));
  }
  void U32(DWORD v) {
    U16(static_cast<WORD>(v));
    U16(static_cast<WORD>(v >> 16));
  }
  void Sz(const std::u16string &s) {
    for (char16_t c : s) U16(c);
    U16(0);
  }
  void Head(DWORD style, WORD count, short cx, short cy, const std::u16string &caption) {
    U32(style);
    U32(0);
    U16(count);
    for (short v : {short{0}, short{0}, cx, cy}) U16(static_cast<WORD>(v));
    U16(0);  // no menu
    U16(0);  // the standard class
    Sz(caption);
    U16(8);
    Sz(u"MS Shell Dlg");
  }
  void Item(DWORD style, WORD id, WORD atom, RECT r, const std::u16string &text) {
    while (bytes_.size() % 4) bytes_.push_back(0);
    U32(style | WS_CHILD | WS_VISIBLE);
    U32(0);
    for (LONG v : {r.left, r.top, r.right, r.bottom}) U16(static_cast<WORD>(v));
    U16(id);
    U16(0xFFFF);
    U16(atom);
    Sz(text);
    U16(0);
  }
  std::vector<BYTE> Take() {
    while (bytes_.size() % 4) bytes_.push_back(0);
    return std::move(bytes_);
  }

 private:
  std::vector<BYTE> bytes_;
};

constexpr WORD kButton = 0x80, kEdit = 0x81, kStatic = 0x82, kListBox = 0x83;

// Sizes in dialog units: x, y, width, height.
std::vector<BYTE> PickerTemplate(bool editBox) {
  TemplateWriter w;
  w.Head(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER, editBox ? 6 : 5, 240, 200,
         u"Browse For Folder");
  w.Item(SS_LEFT | SS_NOPREFIX, IDC_BROWSE_TITLE, kStatic, {8, 6, 224, 20}, u"");
  w.Item(SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS, IDC_BROWSE_STATUS, kStatic, {8, 28, 224, 10}, u"");
  w.Item(LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP, IDC_BROWSE_FOLDERS, kListBox,
         {8, 40, 224, 110}, u"");
  if (editBox) w.Item(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, IDC_BROWSE_EDIT, kEdit, {8, 156, 224, 12}, u"");
  w.Item(BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, kButton, {124, 178, 54, 14}, u"OK");
  w.Item(BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, kButton, {182, 178, 54, 14}, u"Cancel");
  return w.Take();
}

}  // namespace
}  // namespace qv::shell

using namespace qv::shell;

PIDLIST_ABSOLUTE SHBrowseForFolderW(LPBROWSEINFOW info) {
  if (!info) return nullptr;
  try {
    Picker p;
    p.info = info;
    p.top = u"/";
    if (info->pidlRoot) {
      std::u16string root;
      // The desktop (the empty list) shows the whole file system.
      if (PathOf(info->pidlRoot, root) && reinterpret_cast<const BYTE *>(info->pidlRoot)[0] && IsFolder(root))
        p.top = root;
    }
    std::vector<BYTE> bytes = PickerTemplate(info->ulFlags & BIF_EDITBOX);
    HWND owner = info->hwndOwner && IsWindow(info->hwndOwner) ? info->hwndOwner : nullptr;
    INT_PTR result = DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATE>(bytes.data()), owner,
                                             PickerProc, reinterpret_cast<LPARAM>(&p));
    if (result != IDOK || p.selected.empty()) return nullptr;
    if (info->pszDisplayName) {
      std::u16string name = LastName(p.selected).substr(0, MAX_PATH - 1);
      std::copy(name.begin(), name.end(), info->pszDisplayName);
      info->pszDisplayName[name.size()] = 0;
    }
    return MakeList(Components(p.selected));
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

void qvtest::ui::QueueFolderPickerAnswer(const std::u16string &path) {
  std::lock_guard g(AnswerLock());
  Answers().push_back(path);
}

void qvtest::ui::ClearFolderPickerAnswers() {
  std::lock_guard g(AnswerLock());
  Answers().clear();
}
