// bDlg: the dialog base with its dialog procedure and the library's own modal loop, and the
// centring that dialogs use.
#pragma once
#include "windows/wnd.h"

// Dialog flags.
constexpr DWORD DLGF_MODAL = 1;  // running in the library's modal loop
constexpr DWORD DLGF_ENDED = 2;  // EndModal has ended it

class bDlg : public bWnd {
 public:
  bDlg();
  ~bDlg() override;

  // ---- virtual operations (after bWnd's) ----
  int PreTranslateMessage(MSG *msg) override;
  void OnCommand(WPARAM *wParam, LPARAM *lParam) override;
  void DefaultProcessing() override;
  virtual void OnInitDialog();
  virtual void OnNcDestroy();
  virtual void Close(int code);

  // Runs the dialog modally; the code it was ended with. 0 without running for a null
  // template or while the object's window is alive.
  int DoModalIndirect(const DLGTEMPLATE *dialogTemplate, HWND owner);
  // Creates the dialog modeless; IsWindow of it.
  bool CreateIndirect(const DLGTEMPLATE *dialogTemplate, HWND parent);
  // Ends a modal dialog with the code (nothing without the modal flag); 1.
  int EndModal(HWND window, int code);
  DWORD DialogFlags() const { return dialogFlags; }

  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  // ---- handlers of bDlg's map ----
  using bWnd::SetResult;
  void SetResult(WPARAM *wParam, LPARAM *lParam);
  void OnClose(WPARAM *wParam, LPARAM *lParam);

  // The module's setting for WM_CLOSE on a modeless dialog: destroyed through Close (as the
  // editor module's dialogs are) or left open (the default). A modal dialog always ends.
  static void SetModelessCloseDestroys(bool destroys);
  static bool ModelessCloseDestroys();

  // For tests: the message source of the modal loop (GetMessageW unless replaced; null restores it).
  typedef BOOL (*PFN_GETMESSAGE)(MSG *msg, HWND window, UINT first, UINT last);
  static void SetModalMessageSource(PFN_GETMESSAGE source);

 protected:
  DWORD dialogFlags = 0;

 private:
  struct ModalState;
  int RunModalLoop(HWND dialog, HWND owner);

  ModalState *modal = nullptr;
  // The end message of the ended dialog has been dispatched, with this result.
  bool endHandled = false;
  int endResult = 0;
  static MessageMap map_;
  static MessageMapEntry entries_[3];
};

// Centres the window over the reference window (the primary work area when null), kept
// inside the work area of the monitor nearest to its new centre.
void CenterWindowOver(HWND window, HWND reference);
