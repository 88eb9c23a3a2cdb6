// The file dialog's hook: the child dialog that hosts an explorer-style hook, its CDN_*
// notifications and the CDM_* messages it sends; the older hook of the dialog itself.
#include <algorithm>
#include <cstring>

#include <win32/shellapi.h>

#include "commdlg/filedlg.h"
#include "user/dialog/create.h"

namespace qv::commdlg {
namespace {

constexpr const char16_t *kProp = u"qv.commdlg.file";

bool HasHook(const FileDialog &d) { return (d.ofn->Flags & OFN_ENABLEHOOK) && d.ofn->lpfnHook; }

// The hook's dialog procedure: the hook sees WM_INITDIALOG with the caller's record.
INT_PTR CALLBACK HookHost(HWND child, UINT message, WPARAM w, LPARAM l) {
  auto *d = static_cast<FileDialog *>(GetPropW(child, kProp));
  if (message == WM_INITDIALOG) {
    d = reinterpret_cast<FileDialog *>(l);
    SetPropW(child, kProp, d);
    d->hook = child;
    l = reinterpret_cast<LPARAM>(d->ofn);
  }
  if (!d) return FALSE;
  INT_PTR answer = HasHook(*d) ? static_cast<INT_PTR>(d->ofn->lpfnHook(child, message, w, l)) : FALSE;
  if (message == WM_NCDESTROY) {
    RemovePropW(child, kProp);
    d->hook = nullptr;
  }
  return answer;
}

HWND MakeChild(FileDialog &d) {
  const OPENFILENAMEW &o = *d.ofn;
  LPARAM param = reinterpret_cast<LPARAM>(&d);
  if (o.Flags & OFN_ENABLETEMPLATEHANDLE)
    return CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATE>(o.hInstance), d.dialog, HookHost,
                                      param);
  if (o.Flags & OFN_ENABLETEMPLATE) return CreateDialogParamW(o.hInstance, o.lpTemplateName, d.dialog, HookHost, param);
  Template t;
  t.style = WS_CHILD | WS_VISIBLE | DS_CONTROL | DS_3DLOOK;
  return user::dialog::CreateFromTemplate(nullptr, t, d.dialog, HookHost, param, false);
}

}  // namespace

// The child lies below the dialog's own controls, which grows by its height.
bool CreateHookChild(FileDialog &d) {
  HWND child = MakeChild(d);
  if (!child) {
    d.error =
        (d.ofn->Flags & (OFN_ENABLETEMPLATE | OFN_ENABLETEMPLATEHANDLE)) ? CDERR_FINDRESFAILURE : CDERR_DIALOGFAILURE;
    return false;
  }
  RECT childRect, client, frame;
  GetWindowRect(child, &childRect);
  GetClientRect(d.dialog, &client);
  GetWindowRect(d.dialog, &frame);
  int height = childRect.bottom - childRect.top;
  int width = std::max<int>(childRect.right - childRect.left, client.right);
  SetWindowPos(child, HWND_BOTTOM, 0, client.bottom, width, height, SWP_NOACTIVATE);
  int grow = std::max<int>(0, width - client.right);
  SetWindowPos(d.dialog, nullptr, 0, 0, frame.right - frame.left + grow, frame.bottom - frame.top + height,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(child, SW_SHOWNA);
  return true;
}

LRESULT Notify(FileDialog &d, UINT code, LPWSTR file) {
  if (!d.hook || !HasHook(d)) return 0;
  OFNOTIFYW n{};
  n.hdr.hwndFrom = d.dialog;
  n.hdr.idFrom = 0;
  n.hdr.code = code;
  n.lpOFN = d.ofn;
  n.pszFile = file;
  return SendMessageW(d.hook, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

UINT_PTR CallOldHook(FileDialog &d, HWND dialog, UINT message, WPARAM w, LPARAM l) {
  if (!d.oldHook || !HasHook(d)) return 0;
  return d.ofn->lpfnHook(dialog, message, w, l);
}

namespace {

// The size the text needs with its NUL; the text goes into the buffer as far as it fits.
LRESULT AnswerText(const std::u16string &text, WPARAM size, LPARAM buffer) {
  CopyOut(text, reinterpret_cast<LPWSTR>(buffer), size);
  return static_cast<LRESULT>(text.size() + 1);
}

// The current folder's ID list, copied only when the whole list fits (a cut list would
// name another folder); the answer is its size in bytes either way, -1 when none is made.
LRESULT AnswerFolderList(const std::u16string &folder, WPARAM size, LPARAM buffer) {
  PIDLIST_ABSOLUTE idl = ILCreateFromPathW(folder.c_str());
  if (!idl) return -1;
  UINT bytes = ILGetSize(idl);
  if (buffer && size >= bytes) std::memcpy(reinterpret_cast<void *>(buffer), idl, bytes);
  ILFree(idl);
  return static_cast<LRESULT>(bytes);
}

std::u16string FilePath(const FileDialog &d) {
  std::u16string text = ItemText(d.dialog, kNameEdit);
  std::vector<std::u16string> names = SplitNames(text);
  if (names.size() == 1) return AbsolutePath(names[0], d.folder);
  return JoinPath(d.folder, text);
}

}  // namespace

namespace {

// A CDM_* message's answer goes back through DWLP_MSGRESULT.
INT_PTR Reply(HWND dialog, LRESULT result) {
  SetWindowLongPtrW(dialog, DWLP_MSGRESULT, result);
  return TRUE;
}

}  // namespace

INT_PTR OnGetSpec(HWND dialog, FileDialog &d, WPARAM w, LPARAM l) {
  return Reply(dialog, AnswerText(ItemText(d.dialog, kNameEdit), w, l));
}

INT_PTR OnGetFilePath(HWND dialog, FileDialog &d, WPARAM w, LPARAM l) {
  return Reply(dialog, AnswerText(FilePath(d), w, l));
}

INT_PTR OnGetFolderPath(HWND dialog, FileDialog &d, WPARAM w, LPARAM l) {
  return Reply(dialog, AnswerText(d.folder, w, l));
}

// Folders are paths here, never item ID lists.
INT_PTR OnGetFolderIdList(HWND dialog, FileDialog &d, WPARAM w, LPARAM l) {
  return Reply(dialog, AnswerFolderList(d.folder, w, l));
}

INT_PTR OnSetControlText(HWND dialog, FileDialog &d, WPARAM w, LPARAM l) {
  return Reply(dialog, SetDlgItemTextW(d.dialog, static_cast<int>(w), reinterpret_cast<LPCWSTR>(l)));
}

INT_PTR OnHideControl(HWND dialog, FileDialog &d, WPARAM w, LPARAM) {
  ShowWindow(GetDlgItem(d.dialog, static_cast<int>(w)), SW_HIDE);
  return Reply(dialog, 0);
}

INT_PTR OnSetDefExt(HWND dialog, FileDialog &d, WPARAM, LPARAM l) {
  d.hasDefExt = l != 0;
  d.defExt = l ? reinterpret_cast<LPCWSTR>(l) : u"";
  return Reply(dialog, 0);
}

std::u16string ItemText(HWND dialog, int id) {
  HWND item = GetDlgItem(dialog, id);
  std::u16string text(static_cast<size_t>(std::max(0, GetWindowTextLengthW(item))) + 1, u'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(item, text.data(), static_cast<int>(text.size()))));
  return text;
}

int Ask(FileDialog &d, const std::u16string &text, UINT type) {
  WCHAR caption[256] = {};
  GetWindowTextW(d.dialog, caption, 256);
  return MessageBoxW(d.dialog, text.c_str(), caption, type);
}

}  // namespace qv::commdlg
