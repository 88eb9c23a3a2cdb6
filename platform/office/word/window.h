// The word processor's window: a frame with an edit control showing the active document, on
// a thread of its own with its own message loop. The objects change what it should show (under
// the application's mutex) and then, with the mutex released, have it take that in (Update).
// What the user types at one place is taken into the story as one replacement: when the next
// call of an object begins, or when the user goes on typing at another place.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include <win32/types.h>

namespace qv::word {

struct AppState;
struct Doc;

// The window class of the document window.
inline constexpr char16_t kWindowClass[] = u"QvWordDocumentWindow";

// The story (without its final mark) as the edit control shows it: a lone CR, LF, a line break
// (U+000B) or a section break (U+000C) becomes CR LF; `storyAt` gets the story position of each
// place in the result and of its end, -1 inside such a CR LF.
std::u16string DisplayText(std::u16string_view story, std::vector<int32_t> *storyAt);

// What changed between the text shown and the text the control holds now, as one replacement
// of the story units [start, end); a CR LF the control holds goes in as it is (RTF takes it as
// one paragraph mark). False when nothing changed.
struct TypedChange {
  int32_t start = 0, end = 0;
  std::u16string text;
};
bool FindTypedChange(std::u16string_view shown, const std::vector<int32_t> &storyAt, std::u16string_view now,
                     TypedChange *out);

class DocumentWindow {
 public:
  explicit DocumentWindow(AppState &app);
  ~DocumentWindow();  // destroys the window and waits for its thread
  DocumentWindow(const DocumentWindow &) = delete;
  DocumentWindow &operator=(const DocumentWindow &) = delete;

  // Starts the thread and makes the window (hidden); false when that failed.
  bool Start();
  // Has the window take in the application's state (visibility, state, activation, the
  // active document); waits until it did. Call without the application's mutex.
  void Update();
  // Takes what was typed into the document. Call with the application's mutex.
  void TakeTyping();
  HWND Frame() const { return frame_; }

 private:
  static DWORD WINAPI ThreadMain(void *self);
  static LRESULT CALLBACK FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void TakeIn();
  void Typed();
  void TakeTypingAt(Doc &doc);

  AppState &app_;
  HANDLE thread_ = nullptr;
  HANDLE ready_ = nullptr;
  HWND frame_ = nullptr, edit_ = nullptr;
  bool created_ = false, settingText_ = false;
  // The window's thread's own, read and written under the application's mutex:
  std::weak_ptr<Doc> shownDoc_;  // the document shown
  uint64_t shownRevision_ = 0;
  bool shownAny_ = false;
  std::u16string shownText_;
  std::vector<int32_t> storyAt_;
  bool reshow_ = false;         // the control is to show the story again
  bool typedPending_ = false;   // typed text not taken in yet
  std::u16string typedText_;    // what the control holds
  size_t typedFrom_ = 0, typedTo_ = 0;  // where it differs from the text shown
  uint64_t seenStates_ = 0, seenActivations_ = 0;
};

}  // namespace qv::word
