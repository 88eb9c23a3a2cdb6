// Progress of long operations: the state a progress window shows (CProgressState) with
// the window's own thread, the window (CdlgP), the run's progress object (iProgProcess)
// and a stand-alone progress object with a window of its own (iProgress).
#pragma once
#include <atomic>
#include <string>
#include <interfaces/progress.h>
#include "objects/unk.h"
#include "windows/dlg.h"

struct IFrameStatus;
class CProcessFiles;

enum : UINT {
  IDD_PROGRESS = 115,
  IDC_PROGRESS_TEXT = 101,
  IDC_PROGRESS_BAR = 102,
  IDC_PROGRESS_PERCENT = 103,
  IDC_PROGRESS_TIME = 104,
};

// What a progress window shows; the window runs on a thread of its own and reads the
// state under the mutex. Texts are copied, so a caller's buffer may go at once.
class CProgressState {
 public:
  static constexpr DWORD kDefaultDelay = 222;
  enum : DWORD { kChangedText = 0x1, kChangedPosition = 0x2, kChangedTotal = 0x4, kChangedCancel = 0x8 };
  enum : DWORD { kShowCancel = 0x1 };

  // The clock of the time line: a count and the microseconds of one count.
  typedef LONGLONG (*PFN_CLOCK)();
  static void SetClock(PFN_CLOCK clock, double microsecondsPerCount);

  CProgressState();
  ~CProgressState();
  CProgressState(const CProgressState &) = delete;
  CProgressState &operator=(const CProgressState &) = delete;

  // Stops a running window first; the window appears after the delay unless the stop or
  // the cancel event comes before. ownerFlag: the window is owned by the owner window.
  void Start(HWND owner, DWORD ownerFlag, HANDLE cancel, IUnknown *frameHost);
  // Ends the window thread (dispatching messages meanwhile when called on the owner
  // window's thread), clears the frame's status progress and the text.
  void Stop();
  void SetText(const WCHAR *text);
  void SetPosition(DWORD position, DWORD total);
  void SetSegmentPosition(DWORD position);
  void ShowCancel(bool show);
  // For the thread that started the window (its owner's thread) while it works on: answers
  // what the window's thread sent it meanwhile (the window waits for those answers while it
  // appears), at most every kAnswerEvery ms; input, posted messages and paints stay queued.
  static constexpr DWORD kAnswerEvery = 40;
  // The window moves its bar every this many rounds of its 10 ms loop.
  static constexpr unsigned kPositionRounds = 10;
  void AnswerWindow();
  void SetDelay(DWORD milliseconds) { delay = milliseconds; }
  bool WindowThreadRunning() const { return thread != nullptr; }
  // The window while it is shown (null before the delay and after it ended).
  HWND Window() const { return window.load(); }

  // The texts the window shows: "12.5 %" and "1:23.2" (minutes, seconds, tenths).
  static std::u16string PercentText(DWORD position, DWORD total);
  static std::u16string ElapsedText(LONGLONG counts, double microsecondsPerCount);

 private:
  static DWORD WINAPI ThreadMain(void *self);
  void RunWindow();
  void ApplyChanges(HWND dialog, unsigned round);

  DWORD position = 0;
  DWORD total = 0;
  std::u16string text;
  HANDLE mutex = nullptr;
  IFrameStatus *frameStatus = nullptr;
  HANDLE stopEvent = nullptr;
  HANDLE thread = nullptr;
  DWORD threadId = 0;
  HWND owner = nullptr;
  HANDLE cancel = nullptr;
  DWORD changes = 0;
  DWORD delay = kDefaultDelay;
  DWORD options = 0;
  LONGLONG startCount = 0;
  double microsPerCount = 1.0;
  DWORD ownerFlag = 0;
  std::atomic<HWND> window{nullptr};
  // The last segment position given (kNoSegment: none since the window took it).
  static constexpr DWORD kNoSegment = 0xFFFFFFFF;
  std::atomic<DWORD> segmentPosition{kNoSegment};
  DWORD startThread = 0;
  DWORD lastAnswer = 0;
};

// The progress window: its Cancel button (and Esc) signals the cancel event.
class CdlgP : public bDlg {
 public:
  explicit CdlgP(HANDLE cancel) : cancel(cancel) {}
  void OnCommand(WPARAM *wParam, LPARAM *lParam) override;

 private:
  HANDLE cancel;
};

// The run's IProgress: writes into the driver's progress state, reads its cancel event.
class iProgProcess final : public bUnk, public IProgress {
 public:
  explicit iProgProcess(CProcessFiles *owner) : owner(owner) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT QueryCancel() override;
  HRESULT SetPosition(DWORD position, DWORD total) override;
  HRESULT SetText(const WCHAR *text) override;
  // The driver lets go of the object (its destruction); E_FAIL from then on.
  void Detach() { owner.store(nullptr); }

 private:
  std::atomic<CProcessFiles *> owner;
};

// A stand-alone IProgress with its own window thread; Cancel ends it for good.
class iProgress final : public bUnk, public IProgress {
 public:
  explicit iProgress(HWND owner);
  ~iProgress() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT QueryCancel() override;
  HRESULT SetPosition(DWORD position, DWORD total) override;
  HRESULT SetText(const WCHAR *text) override;
  // Whether a window state is published, and its window while it is shown.
  bool HasWindowState();
  HWND Window();

 private:
  static DWORD WINAPI ThreadMain(void *self);

  CRITICAL_SECTION lock;
  CProgressState *state = nullptr;
  HWND owner;
  HANDLE endEvent = nullptr;
  HANDLE thread = nullptr;
  DWORD threadId = 0;
};
