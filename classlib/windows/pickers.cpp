// The folder picker, the window-creation hook and the help look-up of settings pages.
#include "windows/pickers.h"

#include <algorithm>
#include "interfaces/helpsystem.h"
#include "interfaces/profile.h"
#include "lang/multilang.h"
#include "objects/profile.h"
#include "windows/dlg.h"

// ---- bBrowseFolder ------------------------------------------------------------------------------

namespace {

// Longest root text, in characters, handed to the shell: a root of 300 characters is cut to its
// first 259.
constexpr size_t kRootRoom = 259;

// The root's item list: the root text when it names a folder, else the desktop's; null when
// not even that can be had. Freed with CoTaskMemFree.
PIDLIST_ABSOLUTE RootList(HWND owner, const std::u16string &root) {
  if (!root.empty()) {
    IShellFolder *desktop = nullptr;
    if (SUCCEEDED(SHGetDesktopFolder(&desktop)) && desktop != nullptr) {
      // ParseDisplayName takes a writable buffer, so it is given a copy and root stays unchanged.
      std::u16string text = root.substr(0, std::min(root.size(), kRootRoom));
      PIDLIST_RELATIVE list = nullptr;
      // The mask is both question and answer: it goes in asking about SFGAO_FOLDER, and the bit
      // comes back set only when the item has that attribute. A root that names a plain text file
      // therefore ends at the desktop's list below.
      ULONG attributes = SFGAO_FOLDER;
      HRESULT hr = desktop->ParseDisplayName(owner, nullptr, text.data(), nullptr, &list, &attributes);
      desktop->Release();
      if (SUCCEEDED(hr) && list != nullptr && (attributes & SFGAO_FOLDER)) return list;
      // Reached with a list when the item parsed but is no folder; after a failed parse the
      // pointer is null, which CoTaskMemFree ignores.
      CoTaskMemFree(list);
    }
  }
  PIDLIST_ABSOLUTE desktopList = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(owner, CSIDL_DESKTOP, &desktopList))) return nullptr;
  return desktopList;
}

}  // namespace

bBrowseFolder::bBrowseFolder(HWND owner) : owner_(owner) {}

// Answers 1 only when the chosen item also has a file system path. In the other cases folder_
// keeps the start folder, so a caller must look at the result before using Folder().
int bBrowseFolder::DoModal(HWND owner) {
  if (owner == nullptr) owner = (owner_ != nullptr && IsWindow(owner_)) ? owner_ : GetDesktopWindow();
  WCHAR displayName[MAX_PATH] = {};
  BROWSEINFOW browse{};
  browse.hwndOwner = owner;
  browse.pszDisplayName = displayName;
  browse.lpszTitle = title_.empty() ? nullptr : title_.c_str();
  browse.ulFlags = extraFlags_ | BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS | BIF_VALIDATE;
  browse.lpfn = &bBrowseFolder::BrowseCallback;
  browse.lParam = reinterpret_cast<LPARAM>(this);
  PIDLIST_ABSOLUTE root = RootList(owner, root_);
  if (root == nullptr) return 2;
  browse.pidlRoot = root;
  // browse_ points at a local structure and is set only while the picker runs. BrowseCallback
  // reads the flags and the owner through it and answers 0 at once when it is null.
  browse_ = &browse;
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&browse);
  browse_ = nullptr;
  int result = 2;
  if (chosen != nullptr) {
    WCHAR path[MAX_PATH] = {};
    if (SHGetPathFromIDListW(chosen, path)) {
      folder_ = path;
      result = 1;
    }
    CoTaskMemFree(chosen);
  }
  // The picker uses the root list until it closes, so the list is freed only after the call,
  // whether or not a folder was chosen.
  CoTaskMemFree(root);
  return result;
}

// The shell calls a plain function, so the object comes back through data, which is the pointer
// DoModal stored in lParam.
int CALLBACK bBrowseFolder::BrowseCallback(HWND picker, UINT message, LPARAM lParam, LPARAM data) {
  auto *self = reinterpret_cast<bBrowseFolder *>(data);
  if (self == nullptr || self->browse_ == nullptr) return 0;
  if (message == BFFM_INITIALIZED) {
    // Only the old dialog style is centred here. The desktop window, which DoModal puts in when
    // there is no owner, is passed on as null instead of as a reference window.
    if (!(self->browse_->ulFlags & BIF_NEWDIALOGSTYLE)) {
      HWND owner = self->browse_->hwndOwner;
      CenterWindowOver(picker, owner != nullptr && IsWindow(owner) && owner != GetDesktopWindow() ? owner : nullptr);
    }
    if (!self->folder_.empty()) {
      // TRUE says that lParam is a path string and not an item list. The messages need an existing
      // dialog, hence the wait for BFFM_INITIALIZED.
      SendMessageW(picker, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(self->folder_.c_str()));
      SendMessageW(picker, BFFM_SETEXPANDED, TRUE, reinterpret_cast<LPARAM>(self->folder_.c_str()));
    }
  } else if (message == BFFM_SELCHANGED) {
    WCHAR path[MAX_PATH] = {};
    // An item without a file system path blanks the status text, so the path of the previous
    // selection does not stay on show.
    if (lParam == 0 || !SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(lParam), path)) path[0] = 0;
    SetDlgItemTextW(picker, IDC_BROWSE_STATUS, path);
  }
  return 0;
}

// ---- hkCatchWnd ----------------------------------------------------------------------------------

namespace {
// The newest hook object of the module; used by the thread that made the hooks.
hkCatchWnd *g_catchTop = nullptr;
// The object whose hook is passing the current message on to the next hook.
hkCatchWnd *g_catchPassing = nullptr;
}  // namespace

// The object goes on top of the list before its hook is installed, so HookProc can find it from
// the first message on. The hook covers the creating thread only.
hkCatchWnd::hkCatchWnd(UINT message) : previous_(g_catchTop), hook_(nullptr), message_(message) {
  g_catchTop = this;
  hook_ = SetWindowsHookExW(WH_CALLWNDPROCRET, &hkCatchWnd::HookProc, GetModuleHandleW(nullptr), GetCurrentThreadId());
}

// The hook is removed before the object leaves the list, so its hook is no longer installed when
// the links change.
hkCatchWnd::~hkCatchWnd() {
  if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
  // Objects go in reverse order of creation; one destroyed out of order is unlinked.
  for (hkCatchWnd **link = &g_catchTop; *link != nullptr; link = &(*link)->previous_) {
    if (*link == this) {
      *link = previous_;
      break;
    }
  }
}

LRESULT CALLBACK hkCatchWnd::HookProc(int code, WPARAM wParam, LPARAM lParam) {
  // Every object's hook runs this procedure, newest first: while one of them passes a
  // message on, the call that follows belongs to the object below it.
  hkCatchWnd *self = g_catchPassing != nullptr ? g_catchPassing->previous_ : g_catchTop;
  if (self == nullptr) return CallNextHookEx(nullptr, code, wParam, lParam);
  // Only the newest object compares messages, and only for HC_ACTION, since a hook must pass
  // negative codes on. A caught message ends here: CallNextHookEx is not called, so the hooks of
  // older objects do not see it.
  if (self == g_catchTop && code == HC_ACTION && lParam != 0) {
    auto *returned = reinterpret_cast<CWPRETSTRUCT *>(lParam);
    if (returned->message == self->message_) {
      returned->lResult = self->OnWindow(CAUGHT{returned->hwnd, returned->message, returned->wParam, returned->lParam});
      return 0;
    }
  }
  // With A created before B, the first call finds g_catchPassing null and takes B. B is stored
  // here, so the nested call takes B's previous_, which is A. Restoring the old value lets the
  // next message start at the newest object again.
  hkCatchWnd *outer = g_catchPassing;
  g_catchPassing = self;
  LRESULT result = CallNextHookEx(self->hook_, code, wParam, lParam);
  g_catchPassing = outer;
  return result;
}

LRESULT hkcCenterOnCreate::OnWindow(const CAUGHT &caught) {
  if (caught.window == nullptr || reference_ == nullptr || !IsWindow(reference_)) return 0;
  // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME. Comparing with the whole value
  // keeps out windows that have just one of them, such as a control with a plain border.
  if ((static_cast<DWORD>(GetWindowLongW(caught.window, GWL_STYLE)) & WS_CAPTION) != WS_CAPTION) return 0;
  CenterWindowOver(caught.window, reference_);
  return 0;
}

int bWnd::MessageBoxCentered(const WCHAR *text, const WCHAR *caption, UINT style, bMultiLangModule *texts, UINT icon) {
  MSGBOXPARAMSW params{};
  params.cbSize = sizeof params;
  params.hwndOwner = hwnd;
  params.lpszText = text;
  params.lpszCaption = caption;
  params.dwStyle = style;
  if (texts != nullptr && icon != 0) {
    // The interface texts' resources first, then the module's own, as their icons load.
    HMODULE module = texts->Resources();
    if (module == nullptr || LoadIconW(module, MAKEINTRESOURCEW(icon)) == nullptr) module = texts->OwnModule();
    params.hInstance = module;
    params.lpszIcon = MAKEINTRESOURCEW(icon);
    // MB_USERICON makes the box load lpszIcon from hInstance; the standard icon bits share its
    // field and have to be cleared first.
    params.dwStyle = (style & ~static_cast<UINT>(MB_ICONMASK)) | MB_USERICON;
  }
  // This must live across the next call, because the box is created inside it. With hwnd null the
  // reference is null and OnWindow leaves the box where the system put it.
  hkcCenterOnCreate centre(WM_CREATE, hwnd);
  return MessageBoxIndirectW(&params);
}

// ---- bDlgWithHelp --------------------------------------------------------------------------------

HRESULT bDlgWithHelp::SetHost(IUnknown *) { return E_NOTIMPL; }

HRESULT bDlgWithHelp::QueryHostInterface(REFIID, void **ppv) {
  if (ppv != nullptr) *ppv = nullptr;
  return E_NOTIMPL;
}

int bDlgWithHelp::GetHelpTopic(IPropertyPage *page, std::u16string &text) {
  text.clear();
  if (page == nullptr) return 0;
  IPersist *persist = nullptr;
  if (FAILED(page->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist))) || persist == nullptr) return 0;
  CLSID clsid{};
  HRESULT hr = persist->GetClassID(&clsid);
  persist->Release();
  if (FAILED(hr)) return 0;
  WCHAR clsidText[40] = {};
  if (StringFromGUID2(clsid, clsidText, 40) == 0) return 0;
  IHelpSystem *help = nullptr;
  if (FAILED(QueryHostInterface(IID_IHelpSystem, reinterpret_cast<void **>(&help))) || help == nullptr) return 0;
  std::u16string buffer(kTopicRoom, u'\0');
  ULONG size = kTopicRoom;
  hr = help->GetHelpURL(0, clsidText, buffer.data(), &size);
  help->Release();
  if (FAILED(hr)) return 0;
  // The buffer still has all 1540 characters, so it is cut at the first terminator to make
  // text.size() the real length.
  buffer.resize(std::char_traits<char16_t>::length(buffer.c_str()));
  text = buffer;
  return static_cast<int>(text.size());
}

int bDlgWithHelp::GetHelpFile(IPropertyPage *page, std::u16string &text) {
  text.clear();
  if (page == nullptr) return 0;
  // 1. The profile's help folder, when the page takes it.
  IProfileW *profile = nullptr;
  if (SUCCEEDED(QueryHostInterface(IID_IProfileW, reinterpret_cast<void **>(&profile))) && profile != nullptr) {
    std::u16string folder = ReadProfilePath(profile, u"Help", 516);
    profile->Release();
    // The page itself decides whether it takes the folder: tbiPropertyPage::Help answers
    // E_NOTIMPL, so a page that keeps that version goes on to step 2.
    if (!folder.empty() && SUCCEEDED(page->Help(folder.c_str()))) {
      text = folder;
      return static_cast<int>(text.size());
    }
  }
  // 2. The page's own help file.
  PROPPAGEINFO info{};
  info.cb = sizeof info;
  if (SUCCEEDED(page->GetPageInfo(&info))) {
    if (info.pszHelpFile != nullptr && info.pszHelpFile[0] != 0) text = info.pszHelpFile;
    // GetPageInfo hands its strings over to the caller, so all three are freed, including the two
    // not used here; the help file has been copied into text before that.
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszDocString);
    CoTaskMemFree(info.pszHelpFile);
    if (!text.empty()) return static_cast<int>(text.size());
  }
  // 3. The help system's topic for the page's class.
  return GetHelpTopic(page, text);
}

// On cancel or failure `folder` keeps the start folder it came in with.
bool PickFolder(HWND owner, std::u16string &folder) {
  bBrowseFolder picker(owner);
  picker.SetFolder(folder.c_str());
  if (picker.DoModal(owner) != 1) return false;
  folder = picker.Folder();
  return true;
}
