// A dialog from the program's resources, rewritten with the look's font, run modally: typed
// text reaches the edit's notification handler, the command state enables OK, the anchored
// button follows a resize, the colours are the look's, and Enter ends it with IDOK.
#include <cstring>
#include <string>
#include <gtest/gtest.h>
#include <win32/qvtest.h>
#include <win32/win32.h>

#include "user/golden.h"
#include "windows/cmdui.h"
#include "windows/colors.h"
#include "windows/dlg.h"
#include "windows/dlgtemplate.h"
#include "windows/resize.h"
#include "windows/support.h"
#include "windows/windows_rc.h"

namespace {

class CCheckSettings : public bDlg, public vUIwnd, public bColoredDialog {
 public:
  explicit CCheckSettings(IUnknown *host) {
    LinkMessageMap(map_, entries_);
    QueryDrawFrame(host);
  }
  void OnInitDialog() override {
    bDlg::OnInitDialog();
    RECT client{};
    GetClientRect(hwnd, &client);
    resize.Init(hwnd, &client);
    resize.AddItem(GetDlgItem(hwnd, IDC_ANCHORED), 12);
    resize.AddItem(GetDlgItem(hwnd, IDOK), 12);
    resize.AddItem(GetDlgItem(hwnd, IDC_EDIT), 7);
    UpdateCmdUI(hwnd, CMDUI_WRITE);
    okInitiallyEnabled = IsWindowEnabled(GetDlgItem(hwnd, IDOK));
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)), sizeof font, &font);
    SetTimer(hwnd, 1, 5, nullptr);
  }
  void EditNotify(WPARAM *, LPARAM *lParam) {
    if (reinterpret_cast<NMHDR *>(*lParam)->code == EN_CHANGE) {
      ++changes;
      UpdateCmdUI(hwnd, CMDUI_WRITE);
    }
  }
  void OkState(WPARAM *, LPARAM *lParam) {
    auto *ui = reinterpret_cast<CmdUI *>(*lParam);
    ui->Enable(GetWindowTextLengthW(GetDlgItem(hwnd, IDC_EDIT)) > 0);
  }
  void Size(WPARAM *, LPARAM *lParam) { resize.ResizeItems(LOWORD(*lParam), HIWORD(*lParam), 0, 0); }
  void Colors(WPARAM *wParam, LPARAM *lParam) {
    LRESULT result = 0;
    if (HandleMessage(hwnd, current.message, *wParam, *lParam, &result)) current.result = result;
  }
  RECT Place(int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(hwnd, id), &r);
    MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT *>(&r), 2);
    return r;
  }
  // One step of the script per timer tick: input typed in one step is taken before the next.
  void Step(WPARAM *, LPARAM *) {
    switch (step++) {
      case 0:
        SetFocus(GetDlgItem(hwnd, IDC_EDIT));
        qvtest::ui::Type(u"Quorvix");
        break;
      case 1: {
        okAfterTyping = IsWindowEnabled(GetDlgItem(hwnd, IDOK));
        buttonBefore = Place(IDC_ANCHORED);
        RECT frame{};
        GetWindowRect(hwnd, &frame);
        SetWindowPos(hwnd, nullptr, 0, 0, frame.right - frame.left + 40, frame.bottom - frame.top + 20,
                     SWP_NOMOVE | SWP_NOZORDER);
        break;
      }
      case 2:
        buttonAfter = Place(IDC_ANCHORED);
        usertest::ExpectMatchesGolden(hwnd, "classlib_check_settings");
        SetFocus(GetDlgItem(hwnd, IDC_EDIT));
        qvtest::ui::Press(VK_RETURN);
        break;
      default:
        break;
    }
  }

  dlgResize resize;
  int step = 0, changes = 0;
  bool okInitiallyEnabled = true, okAfterTyping = false;
  RECT buttonBefore{}, buttonAfter{};
  LOGFONTW font{};

 private:
  static MessageMap map_;
  static MessageMapEntry entries_[7];
};

MessageMap CCheckSettings::map_{};
MessageMapEntry CCheckSettings::entries_[7] = {
    MapEntry(MessageKey(IDC_EDIT, WM_NOTIFY), &CCheckSettings::EditNotify),
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
    MapEntry(MessageKey(IDOK, kCmdUIPlaceholder), &CCheckSettings::OkState),
    MapEntry(WM_SIZE, &CCheckSettings::Size),
    MapEntry(WM_CTLCOLORDLG, &CCheckSettings::Colors),
    MapEntry(WM_CTLCOLORSTATIC, &CCheckSettings::Colors),
    MapEntry(MessageKey(1, WM_TIMER), &CCheckSettings::Step),
};

TEST(EndToEnd, CheckSettingsDialog) {
  auto *frame = new wintest::FakeDrawFrame;
  std::memcpy(frame->font.lfFaceName, u"DejaVu Sans", sizeof(u"DejaVu Sans"));
  frame->font.lfWeight = FW_NORMAL;
  frame->font.lfItalic = 0;
  frame->font.lfCharSet = DEFAULT_CHARSET;
  wintest::FrameHost host(frame);
  CCheckSettings dialog(&host);
  ASSERT_EQ(dialog.DrawFrame(), frame);

  DWORD size = 0;
  const void *resource = wintest::TestTemplate(IDD_ENDTOEND, &size);
  ASSERT_NE(resource, nullptr);
  tArr<BYTE> copy;
  const DLGTEMPLATE *rewritten = ApplyHostFontToTemplate(&dialog, resource, size, copy);
  ASSERT_NE(rewritten, nullptr);
  ASSERT_NE(static_cast<const void *>(rewritten), resource);

  EXPECT_EQ(dialog.DoModalIndirect(rewritten, nullptr), IDOK);

  EXPECT_FALSE(dialog.okInitiallyEnabled);
  EXPECT_GE(dialog.changes, 1);
  EXPECT_TRUE(dialog.okAfterTyping);
  EXPECT_EQ(dialog.buttonAfter.left - dialog.buttonBefore.left, 40);
  EXPECT_EQ(dialog.buttonAfter.top - dialog.buttonBefore.top, 20);
  EXPECT_EQ(dialog.buttonAfter.right - dialog.buttonAfter.left, dialog.buttonBefore.right - dialog.buttonBefore.left);
  // The dialog was made in the look's font: 9 points at 96 DPI are 12 pixels.
  EXPECT_EQ(dialog.font.lfHeight, -12);
  EXPECT_EQ(std::u16string(dialog.font.lfFaceName), u"DejaVu Sans");
  dialog.Reset();
  frame->Release();
}

}  // namespace
