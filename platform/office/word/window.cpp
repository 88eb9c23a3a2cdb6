// The document window: a frame and an edit control on a thread of their own.
#include "window.h"

#include <algorithm>
#include <mutex>
#include <win32/win32.h>

#include "state.h"

namespace qv::word {
namespace {

constexpr UINT kTakeIn = WM_APP + 1;  // take in the application's state
constexpr UINT kEnd = WM_APP + 2;     // destroy the window: the thread ends
constexpr int kEditId = 1;
constexpr DWORD kWait = 10000;        // at most this long for the window's thread
constexpr char16_t kTitle[] = u"Word processor (office stand-in)";

bool IsBreak(char16_t c) { return c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }

std::u16string ControlText(HWND edit) {
  int n = GetWindowTextLengthW(edit);
  std::u16string text(size_t(n > 0 ? n : 0) + 1, u'\0');
  int got = GetWindowTextW(edit, text.data(), int(text.size()));
  text.resize(size_t(got > 0 ? got : 0));
  return text;
}

// Every lone CR, LF, line or section break as CR LF, as the control shows the story's breaks.
std::u16string NormalBreaks(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
      out += u"\r\n";
      ++i;
    } else if (IsBreak(text[i])) {
      out += u"\r\n";
    } else {
      out += text[i];
    }
  }
  return out;
}

// Where `now` differs from `before`: [from, to) of `now` between their common start and end.
void ChangedPart(std::u16string_view now, std::u16string_view before, size_t *from, size_t *to) {
  size_t limit = std::min(now.size(), before.size());
  size_t prefix = 0;
  while (prefix < limit && now[prefix] == before[prefix]) ++prefix;
  size_t suffix = 0;
  while (suffix < limit - prefix && now[now.size() - 1 - suffix] == before[before.size() - 1 - suffix]) ++suffix;
  *from = prefix;
  *to = now.size() - suffix;
}

std::u16string_view StoryOf(const Doc &doc) {
  std::u16string_view story = doc.model.story;
  return story.substr(0, story.empty() ? 0 : story.size() - 1);  // without the final mark
}

}  // namespace

std::u16string DisplayText(std::u16string_view story, std::vector<int32_t> *storyAt) {
  std::u16string out;
  out.reserve(story.size());
  storyAt->clear();
  storyAt->reserve(story.size() + 1);
  for (size_t i = 0; i < story.size(); ++i) {
    char16_t c = story[i];
    storyAt->push_back(int32_t(i));
    if (c == u'\r' && i + 1 < story.size() && story[i + 1] == u'\n') {  // a CR LF of a text file stays
      out += u"\r\n";
      storyAt->push_back(int32_t(i + 1));
      ++i;
    } else if (IsBreak(c)) {
      out += u"\r\n";
      storyAt->push_back(-1);
    } else {
      out += c;
    }
  }
  storyAt->push_back(int32_t(story.size()));
  return out;
}

bool FindTypedChange(std::u16string_view shown, const std::vector<int32_t> &storyAt, std::u16string_view now,
                     TypedChange *out) {
  if (shown == now || storyAt.size() != shown.size() + 1) return false;
  size_t limit = std::min(shown.size(), now.size());
  size_t prefix = 0;
  while (prefix < limit && shown[prefix] == now[prefix]) ++prefix;
  size_t suffix = 0;
  while (suffix < limit - prefix && shown[shown.size() - 1 - suffix] == now[now.size() - 1 - suffix]) ++suffix;
  size_t from = prefix, to = shown.size() - suffix;  // the changed part of `shown`
  // Never split a CR LF the control shows for one story unit.
  while (from > 0 && storyAt[from] < 0) --from;
  while (to < shown.size() && storyAt[to] < 0) ++to;
  size_t nowFrom = from, nowTo = now.size() - (shown.size() - to);
  out->start = storyAt[from];
  out->end = storyAt[to];
  out->text.assign(now.substr(nowFrom, nowTo - nowFrom));
  return true;
}

DocumentWindow::DocumentWindow(AppState &app) : app_(app) {}

DocumentWindow::~DocumentWindow() {
  if (thread_) {
    if (frame_) PostMessageW(frame_, kEnd, 0, 0);
    WaitForSingleObject(thread_, kWait);
    CloseHandle(thread_);
  }
  if (ready_) CloseHandle(ready_);
}

bool DocumentWindow::Start() {
  ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!ready_) return false;
  thread_ = CreateThread(nullptr, 0, &DocumentWindow::ThreadMain, this, 0, nullptr);
  if (!thread_) return false;
  WaitForSingleObject(ready_, kWait);
  return frame_ != nullptr;
}

void DocumentWindow::Update() {
  if (!frame_) return;
  DWORD_PTR answer = 0;
  SendMessageTimeoutW(frame_, kTakeIn, 0, 0, SMTO_NORMAL, kWait, &answer);
}

DWORD WINAPI DocumentWindow::ThreadMain(void *object) {
  auto *self = static_cast<DocumentWindow *>(object);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &DocumentWindow::FrameProc;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kWindowClass;
  {
    // Registered once for the process; again when it names the procedure of a module loaded
    // before (this one was unloaded and loaded anew).
    static std::mutex registration;
    std::lock_guard lock(registration);
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof(existing);
    if (!GetClassInfoExW(nullptr, kWindowClass, &existing)) {
      RegisterClassExW(&wc);
    } else if (existing.lpfnWndProc != wc.lpfnWndProc) {
      UnregisterClassW(kWindowClass, nullptr);
      RegisterClassExW(&wc);
    }
  }
  HWND frame = CreateWindowExW(0, kWindowClass, kTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 800, 600,
                               nullptr, nullptr, nullptr, self);
  self->frame_ = frame;
  self->created_ = true;
  SetEvent(self->ready_);
  if (frame) {
    MSG msg{};
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return 0;
}

LRESULT CALLBACK DocumentWindow::FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto *create = reinterpret_cast<CREATESTRUCTW *>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto *self = reinterpret_cast<DocumentWindow *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
  try {
    if (message == WM_NCCREATE) self->frame_ = hwnd;
    return self->Handle(message, wParam, lParam);
  } catch (...) {
    return 0;  // nothing leaves the window procedure
  }
}

LRESULT DocumentWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      edit_ = CreateWindowExW(WS_EX_CLIENTEDGE, u"EDIT", u"",
                              WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN |
                                  ES_NOHIDESEL | ES_READONLY,
                              0, 0, 0, 0, frame_, reinterpret_cast<HMENU>(kEditId), nullptr, nullptr);
      if (!edit_) return -1;
      SendMessageW(edit_, EM_LIMITTEXT, 0, 0);
      return 0;
    case WM_SIZE:
      if (edit_) MoveWindow(edit_, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
      if (created_ && (wParam == SIZE_RESTORED || wParam == SIZE_MAXIMIZED || wParam == SIZE_MINIMIZED)) {
        std::lock_guard lock(app_.mutex);  // the user's (or our) change of the window's state
        app_.windowState = wParam == SIZE_MINIMIZED ? 2 : wParam == SIZE_MAXIMIZED ? 1 : 0;
      }
      return 0;
    case WM_SETFOCUS:
      if (edit_) SetFocus(edit_);
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == kEditId && HIWORD(wParam) == EN_CHANGE && !settingText_) Typed();
      return 0;
    case WM_CLOSE: {  // the user closes the window: the application goes on, unseen
      {
        std::lock_guard lock(app_.mutex);
        app_.visible = false;
      }
      ShowWindow(frame_, SW_HIDE);
      return 0;
    }
    case kTakeIn: TakeIn(); return 0;
    case kEnd: DestroyWindow(frame_); return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default: return DefWindowProcW(frame_, message, wParam, lParam);
  }
}

void DocumentWindow::TakeIn() {
  bool visible = false, stateAsked = false, activate = false, newText = false, editable = false;
  int32_t state = 0;
  std::u16string caption, text;
  {
    std::lock_guard lock(app_.mutex);
    visible = app_.visible;
    state = app_.windowState;
    stateAsked = app_.stateRequests != seenStates_;
    activate = app_.activations != seenActivations_;
    seenStates_ = app_.stateRequests;
    seenActivations_ = app_.activations;
    std::shared_ptr<Doc> doc = app_.active && !app_.active->closed ? app_.active : nullptr;
    if (!shownAny_ || reshow_ || doc != shownDoc_.lock() || (doc && doc->revision != shownRevision_)) {
      text = doc ? DisplayText(StoryOf(*doc), &storyAt_) : DisplayText(u"", &storyAt_);
      caption = doc ? doc->name + u" - " + kTitle : std::u16string(kTitle);
      shownDoc_ = doc;
      shownRevision_ = doc ? doc->revision : 0;
      shownText_ = text;
      shownAny_ = true;
      reshow_ = false;
      typedPending_ = false;  // what was typed into an older text is not taken in
      newText = true;
      editable = doc != nullptr;
    }
  }
  if (newText) {
    if (ControlText(edit_) != text) {
      settingText_ = true;
      SetWindowTextW(edit_, text.c_str());
      settingText_ = false;
    }
    SendMessageW(edit_, EM_SETREADONLY, !editable, 0);
    SetWindowTextW(frame_, caption.c_str());
  }
  auto current = [&] { return IsIconic(frame_) ? 2 : IsZoomed(frame_) ? 1 : 0; };
  bool shown = IsWindowVisible(frame_);
  if (visible && !shown) {
    ShowWindow(frame_, state == 2 ? SW_SHOWMINIMIZED : state == 1 ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  } else if (!visible && shown) {
    ShowWindow(frame_, SW_HIDE);
  } else if (visible && stateAsked) {
    // A restore from minimised may go back to maximised first.
    for (int i = 0; i < 2 && current() != state; ++i)
      ShowWindow(frame_, state == 2 ? SW_MINIMIZE : state == 1 ? SW_MAXIMIZE : SW_RESTORE);
  }
  if (visible && activate) {
    SetForegroundWindow(frame_);
    SetFocus(edit_);
  }
}

// Typing at one place stays pending; a change elsewhere takes the pending one in first, so that
// the text between the two places keeps its bytes.
void DocumentWindow::Typed() {
  std::u16string now = ControlText(edit_);
  std::u16string normal = NormalBreaks(now);
  if (normal != now) {  // a break pasted alone: the control shows it as the story will
    DWORD from = 0, to = 0;
    SendMessageW(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    settingText_ = true;
    SetWindowTextW(edit_, normal.c_str());
    settingText_ = false;
    SendMessageW(edit_, EM_SETSEL, from, to);
    now = std::move(normal);
  }
  std::lock_guard lock(app_.mutex);
  std::shared_ptr<Doc> doc = shownDoc_.lock();
  if (!doc) return;
  if (typedPending_) {
    size_t from = 0, to = 0;
    ChangedPart(typedText_, now, &from, &to);
    if (from > typedTo_ || to < typedFrom_) TakeTypingAt(*doc);
  }
  typedText_ = std::move(now);
  typedPending_ = typedText_ != shownText_;
  if (typedPending_) {
    size_t from = 0, to = 0;
    ChangedPart(typedText_, shownText_, &from, &to);
    typedFrom_ = from;
    typedTo_ = to;
  }
}

void DocumentWindow::TakeTyping() {
  if (std::shared_ptr<Doc> doc = shownDoc_.lock()) TakeTypingAt(*doc);
}

void DocumentWindow::TakeTypingAt(Doc &doc) {
  if (!typedPending_) return;
  typedPending_ = false;
  // The document changed or another one became active since it was shown: what was typed
  // into the old text is not taken in; the next take-in shows the document as it is.
  if (doc.closed || app_.active.get() != &doc || doc.revision != shownRevision_) return;
  TypedChange change;
  if (!FindTypedChange(shownText_, storyAt_, typedText_, &change)) return;
  try {
    Span span{change.start, change.end};
    doc.Edit(span, change.text);
  } catch (...) {
    reshow_ = true;  // refused: the control shows the document's text again
    return;
  }
  shownText_ = DisplayText(StoryOf(doc), &storyAt_);
  shownRevision_ = doc.revision;
  if (shownText_ != typedText_) reshow_ = true;
}

}  // namespace qv::word
