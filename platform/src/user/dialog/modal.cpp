// Modal dialogs: the owner disabled while the loop runs, WM_ENTERIDLE, EndDialog.
#include "user/dialog/create.h"
#include "user/dialog/state.h"
#include <win32/error.h>
#include <win32/userinput.h>

namespace qv::user::dialog {
namespace {

// A dialog with no state left counts as ended, so the loop also stops when the window is destroyed
// without EndDialog.
bool Ended(HWND dialog) {
  Info info;
  return !GetInfo(dialog, info) || info.ended;
}

// The owner of a modal dialog is the top-level window of the window given.
HWND OwnerOf(HWND parent) { return parent && IsWindow(parent) ? GetAncestor(parent, GA_ROOT) : nullptr; }

}  // namespace

INT_PTR RunModal(HWND dialog, HWND owner, void (*idle)(HWND dialog)) {
  // An owner that is already disabled is left alone and not recorded, so it is still disabled
  // after this dialog closes.
  if (owner && IsWindowEnabled(owner)) {
    EnableWindow(owner, FALSE);
    ChangeInfo(dialog, [&](Info &i) { i.disabledOwner = owner; });
  }
  // The dialog procedure may have shown the window during WM_INITDIALOG, as the message box does.
  bool shown = IsWindowVisible(dialog);
  bool idleMessages = !(GetWindowLongW(dialog, GWL_STYLE) & DS_NOIDLEMSG);
  while (!Ended(dialog)) {
    MSG msg;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // Shown once everything queued before it has been handled, as Windows does.
      if (!shown) {
        shown = true;
        ShowWindow(dialog, SW_SHOWNORMAL);
        UpdateWindow(dialog);
        // Showing the window can queue new messages, so they are handled before the loop counts as
        // idle.
        continue;
      }
      if (owner && idleMessages) SendMessageW(owner, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(dialog));
      if (idle && !Ended(dialog)) idle(dialog);
      // Both the owner's WM_ENTERIDLE handler and `idle` can end the dialog. Without this test
      // GetMessageW could wait for a message that never comes.
      if (Ended(dialog)) break;
      if (!GetMessageW(&msg, nullptr, 0, 0)) {
        // The quit message is posted again so that the loop outside this one sees it too.
        PostQuitMessage(static_cast<int>(msg.wParam));
        break;
      }
    }
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (!IsDialogMessageW(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  // Read before the window is destroyed, because the state is dropped with it.
  Info info;
  bool known = GetInfo(dialog, info);
  // EndDialog clears `disabledOwner`, so this applies when the loop stopped in another way, or
  // when the dialog ended before the owner was disabled. Enabling before the destruction lets
  // activation return to the owner.
  if (known && info.disabledOwner && IsWindow(info.disabledOwner)) EnableWindow(info.disabledOwner, TRUE);
  if (IsWindow(dialog)) DestroyWindow(dialog);
  // -1 marks a loop that stopped without EndDialog, for example on WM_QUIT.
  return known && info.ended ? info.result : -1;
}

}  // namespace qv::user::dialog

using namespace qv::user::dialog;

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATE dialogTemplate, HWND parent, DLGPROC proc,
                                LPARAM param) {
  try {
    Template t;
    if (!Parse(dialogTemplate, SIZE_MAX, t)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return -1;
    }
    // The same top-level window serves as parent for the creation and as the window that RunModal
    // disables.
    HWND owner = OwnerOf(parent);
    HWND dialog = CreateFromTemplate(instance, t, owner, proc, param, true);
    return dialog ? RunModal(dialog, owner) : -1;
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return -1;
  }
}

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param) {
  try {
    Template t;
    if (!LoadTemplate(instance, name, t)) return -1;
    HWND owner = OwnerOf(parent);
    HWND dialog = CreateFromTemplate(instance, t, owner, proc, param, true);
    return dialog ? RunModal(dialog, owner) : -1;
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return -1;
  }
}

// Marks the dialog as ended, stores the result and hides the window; the destruction is left to
// RunModal, once its loop notices the mark. A call during WM_INITDIALOG works too, because
// RunModal tests the mark before it reads any message.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  HWND owner = nullptr;
  bool modal = false;
  bool known = ChangeInfo(dialog, [&](Info &i) {
    i.ended = true;
    i.result = result;
    modal = i.modal;
    owner = i.disabledOwner;
    // Cleared so that RunModal does not enable the owner a second time.
    i.disabledOwner = nullptr;
  });
  if (!known) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The owner comes back before the dialog hides, so activation returns to it.
  if (owner && IsWindow(owner)) EnableWindow(owner, TRUE);
  SetWindowPos(dialog, nullptr, 0, 0, 0, 0,
               SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (modal) PostMessageW(dialog, WM_NULL, 0, 0);  // wakes a loop waiting for messages
  return TRUE;
}
