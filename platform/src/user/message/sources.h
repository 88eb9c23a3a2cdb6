// What the message loop asks the other parts for when the posted messages are done:
// input turned into messages, windows to paint and timers that are due.
#pragma once
#include <cstdint>

#include "user/message/queue.h"

namespace qv::user {

bool MatchWindow(HWND filter, HWND hwnd);
bool MatchRange(UINT first, UINT last, UINT message);

// Input (input/route.cpp): turns a raw event into the message the thread sees. False when
// the event is eaten (a hook refused it, a click only activated); `out` is then unset.
bool TranslateInput(const InputEvent &event, MSG &out, bool remove);
// The event last translated for taking has left the queue: a press in it now counts toward
// the next double click.
void InputEventTaken();
// Keeps the thread's key state in step with the key and mouse messages it takes.
void NoteInputTaken(const MSG &msg);

POINT CursorPosition();
bool IsInputMessage(UINT message);

// Painting (paint/update.cpp): a window of the calling thread that needs WM_PAINT.
HWND PaintCandidate(HWND filter);
void PaintDelivered(HWND hwnd);

// Timers (message/timer.cpp).
bool TakeTimer(HWND filter, UINT first, UINT last, bool remove, MSG &out);
uint64_t NextTimerDue();  // UINT64_MAX when the thread has no timer
bool IsTimerProc(HWND hwnd, UINT_PTR id, LPARAM proc);
void KillWindowTimers(HWND hwnd);

}  // namespace qv::user
