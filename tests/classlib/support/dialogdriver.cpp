// The owner window that drives common dialogs from its WM_ENTERIDLE.
#include "support/dialogdriver.h"

#include <win32/dlgs.h>
#include <win32/qvtest.h>

namespace qvtest {
namespace {
constexpr const WCHAR *kClass = u"QvTestDialogDriver";
}  // namespace

DialogDriver::DialogDriver() {
  // The window class is registered once for the process. A failed registration leaves the flag
  // false, so the next driver tries again.
  static bool registered = false;
  if (!registered) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &DialogDriver::Proc;
    wc.lpszClassName = kClass;
    registered = RegisterClassW(&wc) != 0;
  }
  owner = CreateWindowExW(0, kClass, u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 400, 300, nullptr, nullptr,
                          nullptr, nullptr);
  // Set only after creation, so Proc finds no driver during the creation messages and passes them
  // to DefWindowProcW.
  SetWindowLongPtrW(owner, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

DialogDriver::~DialogDriver() {
  // A step or a test may already have destroyed the owner. Answers left in the queues are cleared
  // so that they do not reach the next test.
  if (IsWindow(owner)) DestroyWindow(owner);
  qvtest::ui::ClearCommonDialogAnswers();
  qvtest::ui::ClearMessageBoxAnswers();
  qvtest::ui::Pump();
}

LRESULT CALLBACK DialogDriver::Proc(HWND window, UINT message, WPARAM w, LPARAM l) {
  auto *self = reinterpret_cast<DialogDriver *>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message != WM_ENTERIDLE || !self) return DefWindowProcW(window, message, w, l);
  // The index moves on before the step runs, so an idle message arriving inside a step takes the
  // next step and not the same one again.
  if (self->next < self->steps.size()) self->steps[self->next++](reinterpret_cast<HWND>(l));
  return 0;
}

std::u16string DialogDriver::Text(HWND dialog, int id) {
  // Room for 1023 characters and the closing zero; longer text is cut.
  WCHAR buffer[1024] = {};
  GetDlgItemTextW(dialog, id, buffer, 1024);
  return buffer;
}

std::vector<std::u16string> DialogDriver::ComboEntries(HWND dialog, int id) {
  std::vector<std::u16string> entries;
  LRESULT count = SendDlgItemMessageW(dialog, id, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    WCHAR buffer[256] = {};
    // CB_GETLBTEXT takes no buffer size, so the length is asked for first. 255 characters and the
    // zero just fit; longer entries are left out.
    if (SendDlgItemMessageW(dialog, id, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0) >= 256) continue;
    SendDlgItemMessageW(dialog, id, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
    entries.emplace_back(buffer);
  }
  return entries;
}

void DialogDriver::TypeName(HWND dialog, const std::u16string &text) {
  HWND edit = GetDlgItem(dialog, edt1);
  SetFocus(edit);
  // Selects the whole name, so that the Delete key clears it before typing.
  SendMessageW(edit, EM_SETSEL, 0, -1);
  qvtest::ui::Press(VK_DELETE);
  qvtest::ui::Type(text);
}

void DialogDriver::ClickEntry(HWND dialog, int listId, const std::u16string &text, bool extend) {
  HWND list = GetDlgItem(dialog, listId);
  LRESULT index =
      SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
  if (index < 0) return;
  RECT r{};
  SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
  // The point lies 5 pixels in and at half height: for a row from 16 to 32 it is y = 24. The
  // rectangle is in list coordinates, the click in screen coordinates.
  POINT p{r.left + 5, (r.top + r.bottom) / 2};
  ClientToScreen(list, &p);
  if (extend) qvtest::ui::KeyDown(VK_CONTROL);
  qvtest::ui::Click(p.x, p.y);
  if (extend) qvtest::ui::KeyUp(VK_CONTROL);
}

}  // namespace qvtest
