// The shell's folder picker, the hook that catches the creation of windows on this thread
// (used to centre message boxes over their owner) and the look-up of a settings page's help.
#pragma once
#include <string>
#include <win32/win32.h>

struct IPropertyPage;

// The folder picker with a title, a root folder (the desktop when empty or not a folder) and
// a start folder, centred over its owner.
class bBrowseFolder {
 public:
  explicit bBrowseFolder(HWND owner);
  bBrowseFolder(const bBrowseFolder &) = delete;
  bBrowseFolder &operator=(const bBrowseFolder &) = delete;
  virtual ~bBrowseFolder() = default;

  // 1 when a folder was chosen (then Folder() holds it), 2 when cancelled or failed. The
  // owner is the argument, else the stored owner while it exists, else the desktop.
  virtual int DoModal(HWND owner = nullptr);

  // The start folder before the dialog, the chosen one after it.
  void SetFolder(const WCHAR *text) { folder_ = text ? text : u""; }
  void SetTitle(const WCHAR *text) { title_ = text ? text : u""; }
  void SetRoot(const WCHAR *text) { root_ = text ? text : u""; }
  // BIF_ flags beside BIF_RETURNONLYFSDIRS, BIF_RETURNFSANCESTORS and BIF_VALIDATE.
  void SetExtraFlags(UINT flags) { extraFlags_ = flags; }
  const std::u16string &Folder() const { return folder_; }

 private:
  static int CALLBACK BrowseCallback(HWND picker, UINT message, LPARAM lParam, LPARAM data);

  HWND owner_;
  std::u16string folder_;
  std::u16string title_;
  std::u16string root_;
  BROWSEINFOW *browse_ = nullptr;  // while the dialog runs
  UINT extraFlags_ = 0;
};

// The folder picker over the owner starting at `folder`; true (and the choice in `folder`)
// when the user chose one.
bool PickFolder(HWND owner, std::u16string &folder);

// A thread hook on returned messages: while the object lives, every window of this thread
// that returns from the message given is handed to OnWindow. Objects nest; the newest one
// catches, and they are destroyed in reverse order of creation.
class hkCatchWnd {
 public:
  struct CAUGHT {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };

  explicit hkCatchWnd(UINT message);
  hkCatchWnd(const hkCatchWnd &) = delete;
  hkCatchWnd &operator=(const hkCatchWnd &) = delete;
  virtual ~hkCatchWnd();

  virtual LRESULT OnWindow(const CAUGHT &caught) = 0;

 private:
  static LRESULT CALLBACK HookProc(int code, WPARAM wParam, LPARAM lParam);

  hkCatchWnd *previous_;
  HHOOK hook_;
  UINT message_;
};

// Centres captioned windows created while it lives over the reference window:
//   hkcCenterOnCreate centre(WM_CREATE, owner); MessageBoxIndirectW(&params);
class hkcCenterOnCreate : public hkCatchWnd {
 public:
  hkcCenterOnCreate(UINT message, HWND reference) : hkCatchWnd(message), reference_(reference) {}
  LRESULT OnWindow(const CAUGHT &caught) override;

 private:
  HWND reference_;
};

// The help of a settings page: the profile's help folder when the page takes it, else the
// page's own help file, else the help system's topic for the page's class. The host
// operations answer E_NOTIMPL unless the derived class supplies them.
class bDlgWithHelp : public IPersist {
 public:
  static constexpr ULONG kTopicRoom = 1540;

  virtual HRESULT SetHost(IUnknown *host);
  virtual HRESULT QueryHostInterface(REFIID riid, void **ppv);
  // The help system's topic for the page's class identifier; its length, else 0.
  virtual int GetHelpTopic(IPropertyPage *page, std::u16string &text);

  // The help file or folder of the page; its length, 0 when there is none.
  int GetHelpFile(IPropertyPage *page, std::u16string &text);

 protected:
  virtual ~bDlgWithHelp() = default;
};
