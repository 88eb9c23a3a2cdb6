// bDlg: the dialog procedure, the modal loop and how a dialog ends; CenterWindowOver.
#include "windows/dlg.h"

#include "windows/winhelpers.h"

namespace {

// Runs dialogs built from in-memory templates, modeless or in a modal loop of its own. DialogProc
// ties the window to its object through DWLP_USER at WM_INITDIALOG and hands later messages to
// RunMessage. A modal dialog ends in two steps: EndModal sets DLGF_ENDED and posts WM_QV_ENDMODAL,
// then SetResult records the code when that message is dispatched. RunModalLoop notices this,
// re-enables the owner and destroys the window. A handler may delete the object, so the loop and
// the message records keep what they need on the stack.
BOOL DefaultGetMessage(MSG *msg, HWND window, UINT first, UINT last) { return GetMessageW(msg, window, first, last); }

bDlg::PFN_GETMESSAGE g_getMessage = &DefaultGetMessage;

}  // namespace

// What the modal loop keeps on its own stack: the object may go while it runs.
struct bDlg::ModalState {
  bool objectGone = false;
};

MessageMap bDlg::map_{};
MessageMapEntry bDlg::entries_[3] = {
    MapEntry(WM_QV_ENDMODAL, static_cast<void (bDlg::*)(WPARAM *, LPARAM *)>(&bDlg::SetResult)),
    MapEntry(WM_CLOSE, &bDlg::OnClose),
    MapEntry(WM_COMMAND, &bDlg::OnCommand),
};

bDlg::bDlg() { LinkMessageMap(map_, entries_); }

bDlg::~bDlg() {
  if (hwnd && IsWindow(hwnd)) {
    SetWindowLongPtrW(hwnd, DWLP_USER, 0);  // no message reaches the object any more
    if (dialogFlags & DLGF_MODAL)
      EndModal(hwnd, 0);
    else
      DestroyWindow(hwnd);
  }
  // ModalState lives in RunModalLoop's frame, so the loop can still read this flag after the
  // object is freed.
  if (modal) modal->objectGone = true;
}

void bDlg::SetModalMessageSource(PFN_GETMESSAGE source) { g_getMessage = source ? source : &DefaultGetMessage; }

int bDlg::PreTranslateMessage(MSG *msg) { return (dialogFlags & DLGF_MODAL) ? IsDialogMessageW(hwnd, msg) : 0; }

void bDlg::OnCommand(WPARAM *wParam, LPARAM *lParam) {
  // Cleared first, so that after the base call the flag speaks for this command and not for an
  // earlier one.
  current.flags &= ~MR_FOUND;
  UINT id = LOWORD(*wParam);
  // The record of the running message loses its owner when a handler ends the object.
  MessageRecord *running = current.saved;
  bWnd::OnCommand(wParam, lParam);
  if (running && !running->owner) return;
  // An unhandled id from 0 to 8 becomes the modal result: a plain IDCANCEL button ends the dialog
  // with 2, while id 9 leaves it open.
  if (!(current.flags & MR_FOUND) && id < 9 && (dialogFlags & DLGF_MODAL)) Close(static_cast<int>(id));
}

// Empty because a dialog procedure leaves default handling to the dialog manager.
void bDlg::DefaultProcessing() {}

void bDlg::OnInitDialog() {
  if (dialogFlags & DLGF_MODAL) {
    HWND parent = GetParent(hwnd);
    // A minimized parent has no useful rectangle, so the dialog is then centred on the work area.
    CenterWindowOver(hwnd, parent && !IsIconic(parent) ? parent : nullptr);
  }
  // The default answer to WM_INITDIALOG, letting the dialog manager set the focus; a handler
  // routed afterwards can change it.
  current.result = 1;
}

void bDlg::OnNcDestroy() {}

void bDlg::Close(int code) {
  if (dialogFlags & DLGF_MODAL)
    EndModal(hwnd, code);
  else if (hwnd)
    DestroyWindow(hwnd);
}

int bDlg::EndModal(HWND window, int code) {
  if (!(dialogFlags & DLGF_MODAL)) return 1;
  SetWindowLongPtrW(window, DWLP_MSGRESULT, static_cast<LONG_PTR>(code));
  dialogFlags |= DLGF_ENDED;
  // Posted, not sent, so the calling handler finishes before the window goes. Widening through
  // INT_PTR keeps the sign: -1 comes back as -1 in SetResult.
  PostMessageW(window, WM_QV_ENDMODAL, static_cast<WPARAM>(static_cast<INT_PTR>(code)), -1);
  return 1;
}

void bDlg::SetResult(WPARAM *wParam, LPARAM *) {
  // The first end message of an ended dialog decides its result, whichever message loop
  // dispatched it: a loop inside a handler (a check run, a message box) may take it.
  if ((dialogFlags & DLGF_ENDED) && !endHandled) {
    endHandled = true;
    endResult = static_cast<int>(static_cast<INT_PTR>(*wParam));
  }
  if (!*wParam) return;
  SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, static_cast<LONG_PTR>(*wParam));
  // DialogProc overwrites DWLP_MSGRESULT with the dispatch result, so the code has to be in
  // current.result as well.
  current.result = static_cast<LRESULT>(*wParam);
}

namespace {
bool g_modelessCloseDestroys = false;
}  // namespace

void bDlg::SetModelessCloseDestroys(bool destroys) { g_modelessCloseDestroys = destroys; }
bool bDlg::ModelessCloseDestroys() { return g_modelessCloseDestroys; }

void bDlg::OnClose(WPARAM *, LPARAM *) {
  if ((dialogFlags & DLGF_MODAL) || g_modelessCloseDestroys) Close(0);
}

bool bDlg::CreateIndirect(const DLGTEMPLATE *dialogTemplate, HWND parent) {
  dialogFlags &= ~DLGF_MODAL;
  if (!dialogTemplate) return false;
  HWND made = CreateDialogIndirectParamW(Instance(), dialogTemplate, parent, &bDlg::DialogProc,
                                         reinterpret_cast<LPARAM>(this));
  // The window may already have been destroyed while WM_INITDIALOG was handled, so a non-null
  // handle is not enough.
  return made && IsWindow(made);
}

int bDlg::DoModalIndirect(const DLGTEMPLATE *dialogTemplate, HWND owner) {
  if (!dialogTemplate || (hwnd && IsWindow(hwnd))) return 0;
  dialogFlags = (dialogFlags | DLGF_MODAL) & ~DLGF_ENDED;
  // Reset before creation because OnInitDialog can already call Close; resetting afterwards would
  // lose that ending and leave the loop waiting.
  endHandled = false;
  HWND dialog = CreateDialogIndirectParamW(Instance(), dialogTemplate, owner, &bDlg::DialogProc,
                                           reinterpret_cast<LPARAM>(this));
  if (!dialog) {
    dialogFlags &= ~(DLGF_MODAL | DLGF_ENDED);
    return 0;
  }
  return RunModalLoop(dialog, owner);
}

int bDlg::RunModalLoop(HWND dialog, HWND owner) {
  if (owner) EnableWindow(owner, FALSE);
  ShowWindow(dialog, SW_SHOW);
  ModalState state;
  modal = &state;
  int result = 0;
  bool quitKept = false;
  WPARAM quitCode = 0;
  for (;;) {
    // The end message went through a loop inside a handler (or during creation): the
    // dialog ends without waiting for a message that has already come.
    if ((dialogFlags & DLGF_ENDED) && endHandled) {
      result = endResult;
      break;
    }
    MSG msg{};
    BOOL got = g_getMessage(&msg, nullptr, 0, 0);
    if (got == -1) break;  // nothing was fetched: end rather than act on an empty record
    if (got == 0) {
      if (msg.hwnd == dialog) break;
      // A quit for the whole thread does not end the dialog, but is handed on afterwards.
      quitKept = true;
      quitCode = msg.wParam;
    }
    ProcessMessage(&msg);
    // Must come before the next test, which reads a member of the object.
    if (state.objectGone) break;
    if (msg.message == WM_QV_ENDMODAL && (dialogFlags & DLGF_ENDED)) {
      result = static_cast<int>(GetWindowLongPtrW(dialog, DWLP_MSGRESULT));
      break;
    }
  }
  // Enabled before the dialog is destroyed, so that Windows can give the activation back to the
  // owner.
  if (owner) EnableWindow(owner, TRUE);
  if (!state.objectGone) {
    modal = nullptr;
    if (IsWindow(dialog)) DestroyWindow(dialog);
    dialogFlags &= ~(DLGF_MODAL | DLGF_ENDED);
    endHandled = false;
  }
  // Posted only once the loop is over; posted earlier, this same loop would fetch it again.
  if (quitKept) PostQuitMessage(static_cast<int>(quitCode));
  return result;
}

INT_PTR CALLBACK bDlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(window, DWLP_USER, lParam);
    auto *object = reinterpret_cast<bDlg *>(lParam);
    if (!object) return -1;
    MessageRecord local;
    // The record is on the stack and its owner turns null when the object is deleted, which is how
    // the lines below know whether they may still use the object.
    PushMessage(&local, &object->current, message, wParam, lParam);
    object->hwnd = window;
    object->OnInitDialog();
    if (local.owner) object->RouteMessage(message, &wParam, &lParam);
    bool alive = local.owner != nullptr;
    LRESULT result = alive ? object->current.result : local.result;
    RestoreMessage(&local);
    return static_cast<INT_PTR>(static_cast<int>(result));
  }
  auto *object = reinterpret_cast<bDlg *>(GetWindowLongPtrW(window, DWLP_USER));
  if (!object) return 0;
  if (message == WM_NCDESTROY) {
    object->OnNcDestroy();
    LRESULT result = 0;
    // OnNcDestroy may have deleted the object, and the destructor zeroes DWLP_USER, so the pointer
    // is compared before it is used.
    if (reinterpret_cast<bDlg *>(GetWindowLongPtrW(window, DWLP_USER)) == object)
      RunMessage(object, message, wParam, lParam, &result);
    // Read again, since the dispatch too may have deleted the object.
    if (auto *still = reinterpret_cast<bDlg *>(GetWindowLongPtrW(window, DWLP_USER))) still->hwnd = nullptr;
    SetWindowLongPtrW(window, DWLP_USER, 0);
    return static_cast<INT_PTR>(static_cast<int>(result));
  }
  LRESULT result = 0;
  RunMessage(object, message, wParam, lParam, &result);
  SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
  // Returned at full width because the WM_CTLCOLOR messages answer with a brush handle.
  return static_cast<INT_PTR>(result);
}

void CenterWindowOver(HWND window, HWND reference) {
  RECT w{}, ref{};
  if (!GetWindowRect(window, &w)) return;
  if (!reference || !GetWindowRect(reference, &ref)) SystemParametersInfoW(SPI_GETWORKAREA, 0, &ref, 0);
  // Half the difference of the edge sums is the distance between the centres: a reference from 100
  // to 500 and a window from 0 to 200 give (600 - 200) / 2 = 200, so the window lands at 200 to
  // 400.
  int dx = (ref.left + ref.right - w.left - w.right) >> 1;
  int dy = (ref.top + ref.bottom - w.top - w.bottom) >> 1;
  OffsetRect(&w, dx, dy);
  RECT work{};
  GetMonitorWorkArea(&work, (w.left + w.right) / 2, (w.top + w.bottom) / 2);
  // Left and top are tested first, so a window overhanging the work area on both sides keeps its
  // left and top edges visible.
  if (w.left < work.left)
    OffsetRect(&w, work.left - w.left, 0);
  else if (w.right > work.right)
    OffsetRect(&w, work.right - w.right, 0);
  if (w.top < work.top)
    OffsetRect(&w, 0, work.top - w.top);
  else if (w.bottom > work.bottom)
    OffsetRect(&w, 0, work.bottom - w.bottom);
  MoveWindow(window, w.left, w.top, w.right - w.left, w.bottom - w.top, TRUE);
}
