// The "Spelling and Grammar" dialog on a thread of its own.
#include "dialog.h"

#include <mutex>
#include <win32/win32.h>
#include <win32/wstring.h>

#include "kernel/home.h"
#include "speller.h"
#include "user/backend/backend.h"

namespace qv::word {
namespace {

constexpr UINT_PTR kUndrivenTimer = 1;
constexpr UINT kTimerStep = 250;

// Lives on the stack of RunSpellingDialog and is used by both threads without a lock: the caller
// fills it before the thread starts and reads it after the thread has ended, and in between it
// belongs to the dialog's thread.
struct DialogState {
  std::vector<DialogWord> words;
  HWND dialog = nullptr, wordList = nullptr, suggestions = nullptr;
  bool headless = false;
  // Tick count of the last message that counts as someone using the dialog; the headless timer
  // measures from it.
  DWORD lastActivity = 0;
  long answer = 0;
  bool failed = false;
};

void ShowSuggestions(DialogState &state) {
  // Cleared first, so that the early returns below leave an empty list and not the suggestions of
  // the word selected before.
  SendMessageW(state.suggestions, LB_RESETCONTENT, 0, 0);
  LRESULT selected = SendMessageW(state.wordList, LB_GETCURSEL, 0, 0);
  // LB_GETCURSEL gives -1 when nothing is selected, as with an empty word list.
  if (selected < 0 || size_t(selected) >= state.words.size()) return;
  const DialogWord &word = state.words[size_t(selected)];
  if (!word.dictionary) return;
  for (const std::u16string &s : word.dictionary->Suggest(word.text))
    SendMessageW(state.suggestions, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
  SendMessageW(state.suggestions, LB_SETCURSEL, 0, 0);
}

LRESULT Handle(DialogState &state, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
      auto child = [&](const char16_t *cls, const char16_t *text, DWORD style, int x, int y, int w, int h, int id) {
        HWND c = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, hwnd,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
        if (c) SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
        return c;
      };
      child(u"STATIC", u"Not in dictionary:", 0, 10, 10, 200, 16, -1);
      state.wordList = child(u"LISTBOX", u"", WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY, 10, 28, 300, 110,
                             kWordList);
      child(u"STATIC", u"Suggestions:", 0, 10, 146, 200, 16, -1);
      state.suggestions = child(u"LISTBOX", u"", WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY, 10, 164, 300, 110,
                                kSuggestionList);
      HWND close = child(u"BUTTON", u"Close", WS_TABSTOP | BS_DEFPUSHBUTTON, 320, 28, 90, 24, IDCANCEL);
      // Returning -1 from WM_CREATE makes CreateWindowExW return null, which DialogThread records
      // as `failed`.
      if (!state.wordList || !state.suggestions || !close) return -1;
      for (const DialogWord &w : state.words)
        SendMessageW(state.wordList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(w.text.c_str()));
      SendMessageW(state.wordList, LB_SETCURSEL, 0, 0);
      // Called directly because LB_SETCURSEL sends no LBN_SELCHANGE to the parent.
      ShowSuggestions(state);
      if (state.headless) SetTimer(hwnd, kUndrivenTimer, kTimerStep, nullptr);
      state.lastActivity = GetTickCount();
      return 0;
    }
    case WM_COMMAND:
      state.lastActivity = GetTickCount();
      if (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK) {
        // Close and the Escape key arrive as IDCANCEL and give 0. No button here has the id IDOK,
        // but a program can send that command, and it gives -1.
        state.answer = LOWORD(wParam) == IDOK ? -1 : 0;
        DestroyWindow(hwnd);
      } else if (LOWORD(wParam) == kWordList && HIWORD(wParam) == LBN_SELCHANGE) {
        ShowSuggestions(state);
      }
      return 0;
    case WM_WINDOWPOSCHANGED:
    case WM_ACTIVATE:
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
      state.lastActivity = GetTickCount();
      // These messages are only watched as signs of use; DefWindowProcW still handles them.
      break;
    case WM_TIMER:
      // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to
      // 0x00000100 it is 512. With a check every 250 ms, an idle dialog closes at the first tick
      // after 3000 ms or more without activity.
      if (wParam == kUndrivenTimer && GetTickCount() - state.lastActivity >= kUndrivenMilliseconds) {
        qv::platform::LogMessage("office", "the dialog \"Spelling and Grammar\" was closed: nothing drives it in a "
                                           "headless run");
        state.answer = 0;
        DestroyWindow(hwnd);
      }
      return 0;
    case WM_CLOSE:
      state.answer = 0;
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      KillTimer(hwnd, kUndrivenTimer);
      // Ends the message loop of DialogThread, and with it the thread RunSpellingDialog waits for.
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto *create = reinterpret_cast<CREATESTRUCTW *>(lParam);
    // Window messages find the state through this pointer. Those sent before WM_NCCREATE, such as
    // WM_GETMINMAXINFO, have none yet and go to the default procedure.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto *state = reinterpret_cast<DialogState *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!state) return DefWindowProcW(hwnd, message, wParam, lParam);
  try {
    return Handle(*state, hwnd, message, wParam, lParam);
  } catch (...) {
    return 0;  // nothing leaves the window procedure
  }
}

DWORD WINAPI DialogThread(void *context) {
  auto *state = static_cast<DialogState *>(context);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &DialogProc;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kSpellingDialogClass;
  {
    // Once per process; again when it names the procedure of a module loaded before.
    static std::mutex registration;
    // Two dialogs may start at once on different threads; the lock makes the look-up and the
    // registration one step.
    std::lock_guard lock(registration);
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof(existing);
    if (!GetClassInfoExW(nullptr, kSpellingDialogClass, &existing)) {
      RegisterClassExW(&wc);
    } else if (existing.lpfnWndProc != wc.lpfnWndProc) {
      UnregisterClassW(kSpellingDialogClass, nullptr);
      RegisterClassExW(&wc);
    }
  }
  const int width = 430, height = 320;
  // Centres the window: on a 1920 by 1080 screen it lies at (745, 380).
  int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  // WM_CREATE runs inside this call, before state->dialog is assigned, so Handle works with its
  // `hwnd` parameter instead.
  state->dialog = CreateWindowExW(WS_EX_DLGMODALFRAME, kSpellingDialogClass, kSpellingDialogTitle,
                                  WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, x, y, width, height, nullptr,
                                  nullptr, nullptr, state);
  if (!state->dialog) {
    state->failed = true;
    return 0;
  }
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // Provides the Tab, Enter and Escape keys of a dialog; a message it has handled must not be
    // dispatched again.
    if (IsDialogMessageW(state->dialog, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

}  // namespace

bool RunSpellingDialog(std::vector<DialogWord> words, long *answer) {
  DialogState state;
  state.words = std::move(words);
  state.headless = std::string(qv::user::backend::Current().Name()) == "headless";
  HANDLE thread = CreateThread(nullptr, 0, &DialogThread, &state, 0, nullptr);
  if (!thread) return false;
  bool quit = false;
  int quitCode = 0;
  for (;;) {
    // Wakes for the thread's end or for input to the calling thread, whose windows would otherwise
    // freeze while the dialog is open.
    DWORD r = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT);
    if (r != WAIT_OBJECT_0 + 1) break;  // the thread ended (or the wait failed)
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // Held back so the wait can go on until the dialog closes, then posted again below for the
      // caller's own message loop to see.
      if (msg.message == WM_QUIT) {
        quit = true;
        quitCode = int(msg.wParam);
        continue;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  // Needed when the wait above failed: `state` must not go out of scope while the dialog's thread
  // still uses it.
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  if (quit) PostQuitMessage(quitCode);
  *answer = state.answer;
  return !state.failed;
}

}  // namespace qv::word
