/*
 * Alternates a wait on the thread handle with a non-removing peek, during which Windows delivers
 * pending sent messages.
 */
#include "windows/sendwait.h"

void WaitForThreadAnsweringSends(HANDLE thread) {
  if (!thread) return;
  MSG msg;
  // Sends that are already pending are answered first, since the wait wakes only for new ones.
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  for (;;) {
    DWORD r = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_SENDMESSAGE);
    if (r != WAIT_OBJECT_0 + 1) break;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}
