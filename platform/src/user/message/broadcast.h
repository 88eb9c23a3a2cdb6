// HWND_BROADCAST: top-level windows of this process, and through a per-user channel
// the top-level windows of the user's other processes.
#pragma once
#include <win32/user.h>

namespace qv::user {

enum class BroadcastMode { Send, Notify, Post };

// Delivers to every top-level window of this process; messages from WM_USER up (plain
// values) also go to the user's other processes, which post them to their windows.
bool Broadcast(UINT message, WPARAM wParam, LPARAM lParam, BroadcastMode mode);

// Opens this process's end of the channel (once; the first top-level window calls it).
void ListenForBroadcasts();

// Notices between the window systems of the user's processes that are not window
// messages. A handler runs on the channel's listening thread.
enum class Notice : uint32_t { ClipboardChanged = 1, DropOffered = 2, DropAnswered = 3 };
using NoticeHandler = void (*)(uint64_t value);
void SetNoticeHandler(Notice kind, NoticeHandler handler);
void NotifyOthers(Notice kind, uint64_t value);

}  // namespace qv::user
