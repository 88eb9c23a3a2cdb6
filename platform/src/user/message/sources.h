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
// A look for taking (`remove`) also sends what taking the event sends (WM_MOUSEACTIVATE,
// WM_SETCURSOR, mouse leave) and calls the hooks with HC_ACTION, a look without with
// HC_NOREMOVE. A probe only tells the message the event would become, with nothing sent but
// the hit test and no hook called: what a look whose filter may pass the event over asks first.
enum class InputLook { Probe, Peek, Take };
bool TranslateInput(const InputEvent &event, MSG &out, InputLook look);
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
