// Templates built in code, the modal run of the common dialogs and their queued test answers.
#include "commdlg/common.h"

#include <deque>
#include <mutex>

#include <win32/qvtest.h>

#include "kernel/home.h"
#include "user/backend/backend.h"
#include "user/dialog/create.h"

namespace qv::commdlg {
namespace {

// Builds dialog templates in code, runs them modally and holds queues of prepared answers for
// tests. The qvtest::ui functions add answers, and a dialog takes the oldest of its kind through
// one of the Take functions. One lock guards all three queues, so tests and dialogs may use them
// from different threads. In a headless run, a dialog with no waiting message is cancelled instead
// of blocking for good.
struct Queues {
  std::mutex lock;
  std::deque<FileAnswer> files;
  std::deque<FontAnswer> fonts;
  std::deque<ColorAnswer> colors;
};
Queues &Answers() {
  // The object is never deleted, so no destructor at process exit can pull the queues away from a
  // late caller.
  static auto *q = new Queues;
  return *q;
}

template <class T>
bool Take(std::deque<T> &queue, T &out) {
  // The lock covers both the empty test and the removal, so two dialogs can't take the same
  // answer.
  std::lock_guard g(Answers().lock);
  if (queue.empty()) return false;
  out = queue.front();
  queue.pop_front();
  return true;
}

void CancelWhenUndriven(HWND dialog) {
  if (std::string(user::backend::Current().Name()) != "headless") return;
  MSG msg;
  // PM_NOREMOVE leaves the message for the modal loop; its presence is enough to show that
  // something drives the dialog.
  if (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) return;
  WCHAR title[128] = {};
  GetWindowTextW(dialog, title, 128);
  qv::platform::LogMessage("user", "common dialog \"" + qv::ToUtf8(title) +
                                       "\" was cancelled: nothing drives it in a headless run and no answer is queued");
  EndDialog(dialog, IDCANCEL);
}

}  // namespace

Template NewTemplate(const std::u16string &title, DWORD style, short cx, short cy) {
  Template t;
  // DS_SETFONT belongs with the font fields filled in below.
  t.style = style | DS_SETFONT | DS_3DLOOK;
  t.cx = cx;
  t.cy = cy;
  t.title = title;
  t.hasFont = true;
  t.pointSize = 8;
  t.weight = FW_NORMAL;
  t.charset = DEFAULT_CHARSET;
  t.face = u"MS Shell Dlg";
  return t;
}

void AddItem(Template &t, WORD cls, DWORD id, const std::u16string &text, DWORD style, short x, short y, short cx,
             short cy, DWORD exStyle) {
  user::dialog::Item item;
  item.style = style | WS_CHILD | WS_VISIBLE;
  item.exStyle = exStyle;
  item.x = x;
  item.y = y;
  item.cx = cx;
  item.cy = cy;
  item.id = id;
  item.cls.present = item.cls.isOrdinal = true;
  item.cls.ordinal = cls;
  item.title.present = true;
  item.title.name = text;
  t.items.push_back(std::move(item));
}

INT_PTR RunDialog(const Template &t, HWND owner, DLGPROC proc, LPARAM param) {
  // The owner passed in may be a child control; the modal run works with its top-level window. A
  // missing or dead owner gives a dialog without one.
  HWND top = owner && IsWindow(owner) ? GetAncestor(owner, GA_ROOT) : nullptr;
  HWND dialog = user::dialog::CreateFromTemplate(nullptr, t, top, proc, param, true);
  return dialog ? user::dialog::RunModal(dialog, top, CancelWhenUndriven) : -1;
}

bool TakeFileAnswer(FileAnswer &out) { return Take(Answers().files, out); }
bool TakeFontAnswer(FontAnswer &out) { return Take(Answers().fonts, out); }
bool TakeColorAnswer(ColorAnswer &out) { return Take(Answers().colors, out); }

size_t CopyOut(const std::u16string &text, LPWSTR buffer, size_t size) {
  if (!buffer || size == 0) return 0;
  // One place is kept for the terminator: with size 4, abcdef becomes abc and 3 is returned. A
  // null buffer or size 0 must return earlier, or size - 1 would wrap round.
  size_t n = std::min(text.size(), size - 1);
  text.copy(buffer, n);
  buffer[n] = 0;
  return n;
}

}  // namespace qv::commdlg

namespace qvtest::ui {

void QueueFileDialogAnswer(const std::u16string &names, int answer, int type) {
  auto &q = qv::commdlg::Answers();
  std::lock_guard g(q.lock);
  q.files.push_back({names, answer, type});
}

void QueueFontDialogAnswer(const LOGFONTW &font, COLORREF color, int answer) {
  auto &q = qv::commdlg::Answers();
  std::lock_guard g(q.lock);
  q.fonts.push_back({font, color, answer});
}

void QueueColorDialogAnswer(COLORREF color, int answer) {
  auto &q = qv::commdlg::Answers();
  std::lock_guard g(q.lock);
  q.colors.push_back({color, answer});
}

void ClearCommonDialogAnswers() {
  auto &q = qv::commdlg::Answers();
  std::lock_guard g(q.lock);
  q.files.clear();
  q.fonts.clear();
  q.colors.clear();
}

}  // namespace qvtest::ui
