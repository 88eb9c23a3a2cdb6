// Waiting for a thread that may send messages to windows of the waiting thread: what it sends
// meanwhile is answered, so neither waits for the other; posted messages and input stay queued
// for the waiting thread's own loop (which knows its dialog keys and how its dialog ends).
#pragma once
#include <win32/win32.h>

// Waits until `thread` (a thread handle) has ended, answering the messages sent to this thread.
void WaitForThreadAnsweringSends(HANDLE thread);
