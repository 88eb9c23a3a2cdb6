// The progress window's state and thread, the window, and the two progress objects.
#include "progress.h"
#include <cstdio>
#include <interfaces/frame.h>
#include <win32/commctrl.h>
#include "coretexts.h"
#include "processfiles.h"
#include "windows/sendwait.h"

namespace {

LONGLONG PerformanceNow() {
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

double PerformanceMicros() {
  LARGE_INTEGER frequency{};
  if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) return 1.0;
  return 1000000.0 / static_cast<double>(frequency.QuadPart);
}

// While this is null the performance counter is used; SetClock puts another clock and its scale in
// place for all progress states.
std::atomic<CProgressState::PFN_CLOCK> clockNow{nullptr};
std::atomic<double> clockMicros{0.0};

LONGLONG ClockNow() {
  // Loaded once into a local, so that a change by another thread between the test and the call
  // cannot lead to a call through null.
  CProgressState::PFN_CLOCK clock = clockNow.load();
  return clock ? clock() : PerformanceNow();
}

double ClockMicros() {
  return clockNow.load() ? clockMicros.load() : PerformanceMicros();
}

std::u16string Widen(const char *text) {
  std::u16string out;
  // The cast to unsigned char keeps bytes from 0x80 up from being sign-extended: 0xE9 becomes
  // 0x00E9 and not 0xFFE9.
  for (; *text; ++text) out += static_cast<char16_t>(static_cast<unsigned char>(*text));
  return out;
}

class MutexLock {
 public:
  explicit MutexLock(HANDLE mutex) : mutex(mutex) { WaitForSingleObject(mutex, INFINITE); }
  ~MutexLock() { ReleaseMutex(mutex); }
  MutexLock(const MutexLock &) = delete;
  MutexLock &operator=(const MutexLock &) = delete;

 private:
  HANDLE mutex;
};

// Shortens a long path in its middle so that it fits the control.
void SetPathText(HWND control, const std::u16string &text) {
  // DT_MODIFYSTRING lets DrawTextW write into the buffer and even lengthen the text a little,
  // hence the spare room: 10 characters get 52 units. The zero fill keeps the string terminated.
  std::u16string buffer(text.size() * 2 + 32, u'\0');
  buffer.replace(0, text.size(), text);
  RECT rect{};
  GetClientRect(control, &rect);
  HDC dc = GetDC(control);
  if (dc) {
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    // The text has to be measured in the control's own font, or the shortened path would not match
    // the width it is shown in. Because of DT_CALCRECT nothing is drawn here.
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    DrawTextW(dc, buffer.data(), -1, &rect,
              DT_MODIFYSTRING | DT_PATH_ELLIPSIS | DT_NOPREFIX | DT_CALCRECT | DT_EXPANDTABS | DT_WORDBREAK);
    if (old) SelectObject(dc, old);
    ReleaseDC(control, dc);
  }
  SetWindowTextW(control, buffer.c_str());
}

}  // namespace

// ---- CProgressState ----------------------------------------------------------------

void CProgressState::SetClock(PFN_CLOCK clock, double microsecondsPerCount) {
  // The scale is stored before the clock, so a thread that finds a first clock set also finds its
  // scale.
  clockMicros.store(microsecondsPerCount);
  clockNow.store(clock);
}

CProgressState::CProgressState() { mutex = CreateMutexW(nullptr, FALSE, nullptr); }

CProgressState::~CProgressState() {
  // Must come before the handle is closed: Stop waits for the window thread, which locks the
  // mutex, and then locks it itself.
  Stop();
  if (mutex) CloseHandle(mutex);
}

void CProgressState::Start(HWND ownerWindow, DWORD flag, HANDLE cancelEvent, IUnknown *frameHost) {
  // Ends an earlier run first, so that a state has at most one window thread and the old events
  // and frame status are released.
  Stop();
  {
    MutexLock hold(mutex);
    total = 1;
    // Position 0 keeps the bar and the percentage hidden in ApplyChanges until a first real
    // position arrives.
    position = 0;
    segmentPosition.store(kNoSegment, std::memory_order_relaxed);
    owner = ownerWindow;
    ownerFlag = flag;
    cancel = cancelEvent;
    // Marks everything as changed, so that a new window takes over the whole state in its first
    // rounds, including a cancel button setting made before Start.
    changes |= kChangedText | kChangedPosition | kChangedTotal | kChangedCancel;
  }
  startCount = ClockNow();
  microsPerCount = ClockMicros();
  startThread = GetCurrentThreadId();
  lastAnswer = GetTickCount();
  IFrameHost *host = nullptr;
  if (frameHost && SUCCEEDED(frameHost->QueryInterface(IID_IFrameHost, reinterpret_cast<void **>(&host))) && host) {
    host->GetStatus(IID_IFrameStatus, reinterpret_cast<void **>(&frameStatus));
    host->Release();
  }
  stopEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!stopEvent) return;
  thread = CreateThread(nullptr, 0, ThreadMain, this, 0, &threadId);
  // Without the event or the thread the run goes on with no window; the setters still work and
  // Stop skips the wait.
  if (!thread) {
    CloseHandle(stopEvent);
    stopEvent = nullptr;
  }
}

// May be called again at any time, since each handle is nulled after use. The mutex is not held
// during the wait: the window thread takes it in ApplyChanges, and the two would block each other
// for good.
void CProgressState::Stop() {
  if (stopEvent) {
    SetEvent(stopEvent);
    if (thread) {
      DWORD ownerThread = owner ? GetWindowThreadProcessId(owner, nullptr) : 0;
      if (ownerThread && ownerThread == GetCurrentThreadId()) {
        // The owned window is destroyed by the window thread, which may need this thread
        // to answer the messages it sends meanwhile.
        WaitForThreadAnsweringSends(thread);
      } else {
        WaitForSingleObject(thread, INFINITE);
      }
      CloseHandle(thread);
      thread = nullptr;
      threadId = 0;
    }
    CloseHandle(stopEvent);
    stopEvent = nullptr;
  }
  if (frameStatus) {
    frameStatus->SetProgress(0, 0, nullptr);
    frameStatus->Release();
    frameStatus = nullptr;
  }
  MutexLock hold(mutex);
  owner = nullptr;
  cancel = nullptr;
  text.clear();
}

void CProgressState::AnswerWindow() {
  if (!thread || startThread != GetCurrentThreadId()) return;
  const DWORD now = GetTickCount();
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it
  // gives 32.
  if (now - lastAnswer < kAnswerEvery) return;
  MSG msg;
  // The call is made for its side effect: PeekMessageW delivers messages sent by other threads,
  // while PM_NOREMOVE leaves posted ones in the queue. This keeps the progress window from hanging
  // on a busy owner thread.
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  lastAnswer = GetTickCount();
}

void CProgressState::SetText(const WCHAR *newText) {
  std::u16string_view next = newText ? std::u16string_view(newText) : std::u16string_view();
  MutexLock hold(mutex);
  // The same text again marks no change, so the window does not measure and set the line anew.
  if (text == next) return;
  try {
    text.assign(next);
  } catch (...) {
    text.clear();  // out of memory: the line stays empty rather than stale
  }
  changes |= kChangedText;
}

void CProgressState::SetPosition(DWORD newPosition, DWORD newTotal) {
  MutexLock hold(mutex);
  // Drops a segment position not yet fetched, which would otherwise overwrite this newer position
  // in the next round.
  segmentPosition.store(kNoSegment, std::memory_order_relaxed);
  if (newPosition != position) {
    position = newPosition;
    changes |= kChangedPosition;
  }
  if (newTotal != total) {
    total = newTotal;
    changes |= kChangedTotal;
  }
}

// Only the latest value counts: positions stored between two rounds replace each other. The total
// is not touched, so it has to be set through SetPosition.
void CProgressState::SetSegmentPosition(DWORD newPosition) {
  // Called for every segment: no lock (each lock and release of the mutex wakes the window's
  // thread); the window takes the position on its next round.
  segmentPosition.store(newPosition, std::memory_order_relaxed);
}

void CProgressState::ShowCancel(bool show) {
  MutexLock hold(mutex);
  options = show ? (options | kShowCancel) : (options & ~kShowCancel);
  changes |= kChangedCancel;
}

std::u16string CProgressState::PercentText(DWORD pos, DWORD all) {
  char buffer[64];
  // The factor is a double, so large positions do not overflow a DWORD; 1 of 3 gives "33.3 %", and
  // a total of 0 gives "0.0 %".
  std::snprintf(buffer, sizeof(buffer), "%.1lf %%", all ? pos * 100.0 / all : 0.0);
  return Widen(buffer);
}

std::u16string CProgressState::ElapsedText(LONGLONG counts, double microsecondsPerCount) {
  // Example: 754,560,000 counts of 0.1 microseconds are 75.456 seconds, or 1.2576 minutes, shown
  // as "1:15.4". Each part is cut off and not rounded, so the seconds do not reach 60.
  double minutes = static_cast<double>(counts) * microsecondsPerCount * 0.000001 / 60.0;
  int whole = static_cast<int>(minutes);
  double seconds = (minutes - whole) * 60.0;
  int wholeSeconds = static_cast<int>(seconds);
  int tenths = static_cast<int>((seconds - wholeSeconds) * 10.0);
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "%i:%02i.%i", whole, wholeSeconds, tenths);
  return Widen(buffer);
}

DWORD WINAPI CProgressState::ThreadMain(void *self) {
  static_cast<CProgressState *>(self)->RunWindow();
  return 0;
}

void CProgressState::ApplyChanges(HWND dialog, unsigned round) {
  MutexLock hold(mutex);
  // Fetches the position and empties the slot in one step, so that a value stored meanwhile is
  // kept for the next round.
  const DWORD segment = segmentPosition.exchange(kNoSegment, std::memory_order_relaxed);
  if (segment != kNoSegment && segment != position) {
    position = segment;
    changes |= kChangedPosition;
  }
  if (changes & kChangedCancel) {
    HWND button = GetDlgItem(dialog, IDCANCEL);
    bool show = (options & kShowCancel) != 0;
    ShowWindow(button, show ? SW_SHOW : SW_HIDE);
    EnableWindow(button, show);
    changes &= ~kChangedCancel;
  }
  if (changes & kChangedText) {
    SetPathText(GetDlgItem(dialog, IDC_PROGRESS_TEXT), text);
    changes &= ~kChangedText;
  }
  HWND bar = GetDlgItem(dialog, IDC_PROGRESS_BAR);
  HWND percent = GetDlgItem(dialog, IDC_PROGRESS_PERCENT);
  // The bar and the percentage move every kPositionRounds rounds: a run that moves them at
  // every segment would otherwise have the window repaint them a hundred times a second,
  // and the work it shows would wait for the window system meanwhile.
  if (position && total) {
    if (round % kPositionRounds == 0 && (changes & (kChangedPosition | kChangedTotal))) {
      // The range goes first because the bar limits a position to its current range. Change marks
      // stay set through the skipped rounds, so no update is lost.
      if (changes & kChangedTotal) SendMessageW(bar, PBM_SETRANGE32, 0, static_cast<LPARAM>(total));
      if (changes & kChangedPosition) SendMessageW(bar, PBM_SETPOS, position, 0);
      ShowWindow(bar, SW_SHOW);
      SetWindowTextW(percent, PercentText(position, total).c_str());
      ShowWindow(percent, SW_SHOW);
      changes &= ~(kChangedPosition | kChangedTotal);
    }
  } else {
    ShowWindow(bar, SW_HIDE);
    ShowWindow(percent, SW_HIDE);
  }
  // RunWindow waits 10 ms in each round, so the time is renewed about every 160 ms at the
  // earliest.
  if (round % 16 == 0)
    SetDlgItemTextW(dialog, IDC_PROGRESS_TIME, ElapsedText(ClockNow() - startCount, microsPerCount).c_str());
}

void CProgressState::RunWindow() {
  HANDLE cancelEvent, ownerWindow;
  DWORD owned;
  {
    MutexLock hold(mutex);
    // Copies taken under the mutex. The owner is needed even if it is not to be the parent,
    // because the dialog is centred over it.
    cancelEvent = cancel;
    ownerWindow = owner;
    owned = ownerFlag;
  }
  CdlgP dialog(cancelEvent);
  HANDLE handles[2];
  DWORD count = 0;
  if (cancelEvent) handles[count++] = cancelEvent;
  handles[count++] = stopEvent;
  // A run that is stopped or cancelled within the delay returns here and never shows a window.
  if (WaitForMultipleObjects(count, handles, FALSE, delay) != WAIT_TIMEOUT) return;

  DWORD size = 0;
  const void *resource = CoreTexts().LoadDialogTemplate(IDD_PROGRESS, &size);
  HWND parent = owned ? static_cast<HWND>(ownerWindow) : nullptr;
  if (!resource || !dialog.CreateIndirect(static_cast<const DLGTEMPLATE *>(resource), parent)) return;
  HWND hwnd = dialog.GetHwnd();
  HWND over = static_cast<HWND>(ownerWindow);
  CenterWindowOver(hwnd, over && !IsIconic(over) ? over : nullptr);
  ShowWindow(hwnd, SW_SHOW);
  window.store(hwnd);
  unsigned round = 0;
  // Cancel, stop and a failed wait all end the loop. Each round applies the changes and handles at
  // most one message.
  while (WaitForMultipleObjects(count, handles, FALSE, 10) == WAIT_TIMEOUT) {
    ApplyChanges(hwnd, round++);
    MSG msg;
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) && !dialog.PreTranslateMessage(&msg) &&
        !IsDialogMessageW(hwnd, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  // Cleared before the window is destroyed, so that Window() no longer hands out a handle about to
  // become invalid. DestroyWindow works only on the thread that created the window, which is this
  // one.
  window.store(nullptr);
  DestroyWindow(hwnd);
}

// ---- CdlgP ------------------------------------------------------------------------

void CdlgP::OnCommand(WPARAM *wParam, LPARAM *lParam) {
  if (LOWORD(*wParam) == IDCANCEL) {
    // The button only signals the event and does not close the dialog; RunWindow waits on the same
    // event and then takes the window down.
    if (cancel) SetEvent(cancel);
    return;
  }
  bDlg::OnCommand(wParam, lParam);
}

// ---- iProgProcess -----------------------------------------------------------------

HRESULT iProgProcess::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGuid(riid, IID_IProgress)) {
    *ppv = static_cast<IProgress *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT iProgProcess::QueryCancel() {
  CProcessFiles *files = owner.load();
  if (!files) return E_FAIL;
  // S_FALSE is a success code, so callers must compare with it; a SUCCEEDED test cannot tell a
  // cancelled run from a running one.
  return files->IsCancelled() ? S_FALSE : S_OK;
}

HRESULT iProgProcess::SetPosition(DWORD position, DWORD total) {
  CProcessFiles *files = owner.load();
  if (!files) return E_FAIL;
  files->Progress().SetPosition(position, total);
  return S_OK;
}

HRESULT iProgProcess::SetText(const WCHAR *text) {
  CProcessFiles *files = owner.load();
  if (!files) return E_FAIL;
  files->Progress().SetText(text);
  return S_OK;
}

// ---- iProgress --------------------------------------------------------------------

iProgress::iProgress(HWND ownerWindow) : owner(ownerWindow) {
  InitializeCriticalSection(&lock);
  // Manual reset, because several waits depend on it: the window thread, ThreadMain and each later
  // QueryCancel must all see it signalled.
  endEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Comes last because the new thread uses the lock and the event at once. If either creation
  // fails, the object works without a window.
  if (endEvent) thread = CreateThread(nullptr, 0, ThreadMain, this, 0, &threadId);
}

iProgress::~iProgress() {
  if (thread) {
    SetEvent(endEvent);
    DWORD ownerThread = owner ? GetWindowThreadProcessId(owner, nullptr) : 0;
    if (ownerThread && ownerThread == GetCurrentThreadId()) {
      // The window owned by ours goes on its own thread, which may need this one to answer
      // what it sends meanwhile.
      WaitForThreadAnsweringSends(thread);
    } else {
      // The wait has to be over before the event is closed and the lock deleted, since ThreadMain
      // uses both to its end.
      WaitForSingleObject(thread, INFINITE);
    }
    CloseHandle(thread);
  }
  if (endEvent) CloseHandle(endEvent);
  DeleteCriticalSection(&lock);
}

HRESULT iProgress::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGuid(riid, IID_IProgress)) {
    *ppv = static_cast<IProgress *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

DWORD WINAPI iProgress::ThreadMain(void *self) {
  auto *object = static_cast<iProgress *>(self);
  auto *state = new CProgressState;
  // endEvent serves as the cancel event too, so the cancel button and the destructor end the
  // window in the same way.
  state->Start(object->owner, 1, object->endEvent, nullptr);
  EnterCriticalSection(&object->lock);
  object->state = state;
  LeaveCriticalSection(&object->lock);
  WaitForSingleObject(object->endEvent, INFINITE);
  EnterCriticalSection(&object->lock);
  // Withdrawn under the lock before it is stopped and deleted: a setter either finishes with the
  // live state or finds null. Texts and positions set before the state is published or after this
  // point are dropped.
  object->state = nullptr;
  LeaveCriticalSection(&object->lock);
  state->Stop();
  delete state;
  return 0;
}

HRESULT iProgress::QueryCancel() {
  // A zero timeout only looks at the event, so this can be called often without blocking.
  return endEvent && WaitForSingleObject(endEvent, 0) == WAIT_OBJECT_0 ? S_FALSE : S_OK;
}

HRESULT iProgress::SetPosition(DWORD position, DWORD total) {
  EnterCriticalSection(&lock);
  if (state) state->SetPosition(position, total);
  LeaveCriticalSection(&lock);
  return S_OK;
}

HRESULT iProgress::SetText(const WCHAR *text) {
  EnterCriticalSection(&lock);
  if (state) state->SetText(text);
  LeaveCriticalSection(&lock);
  return S_OK;
}

bool iProgress::HasWindowState() {
  EnterCriticalSection(&lock);
  // True does not mean that a window is visible, as the state exists during the delay before the
  // window is created.
  bool has = state != nullptr;
  LeaveCriticalSection(&lock);
  return has;
}

HWND iProgress::Window() {
  EnterCriticalSection(&lock);
  // Null also while the state exists but its window is not up yet. The window may close as soon as
  // the lock is released, so callers must allow for a stale handle.
  HWND window = state ? state->Window() : nullptr;
  LeaveCriticalSection(&lock);
  return window;
}
