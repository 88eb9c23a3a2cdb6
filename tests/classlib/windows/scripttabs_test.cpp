// The scriptable dialog over the tab dialog: "Visible" before, while hidden and once shown,
// a modal run that stays hidden until its show message, and the rows of the shared map that
// the tab dialog's own map also has (colours) or that place the window.
#include <functional>
#include <gtest/gtest.h>
#include <win32/win32.h>
#include <win32/qvtest.h>

#include "lang/multilang.h"
#include "windows/fakedrawframe.h"
#include "windows/scriptdlg.h"
#include "windows/support.h"
#include "windows/windows_rc.h"

namespace {

class CTabbedScriptDialog : public tbiDlg<CTabDialog> {
 public:
  explicit CTabbedScriptDialog(bMultiLangModule *moduleTexts) : tbiDlg<CTabDialog>(moduleTexts) {
    AddPage(IDD_TABPAGE1);
    AddPage(IDD_TABPAGE2);
  }
  int DoModal(HWND owner) override { return RunModal(IDD_TABS, IDC_TABS, owner); }
  HWND Create(HWND parent) override { return CTabDialog::Create(IDD_TABS, IDC_TABS, parent) ? hwnd : nullptr; }
  void OnInitDialog() override {
    tbiDlg<CTabDialog>::OnInitDialog();
    visibleAfterInit = IsWindowVisible(hwnd) != FALSE;
  }
  // Runs in the show step before the window is shown (a placement key is set).
  void RestorePlacement(const WCHAR *section) override {
    ++restores;
    visibleAtShowStep = IsWindowVisible(hwnd) != FALSE;
    tbiDlg<CTabDialog>::RestorePlacement(section);
  }

  bool visibleAfterInit = true;
  bool visibleAtShowStep = true;
  int restores = 0;
};

HRESULT GetVisible(IDispatchEx *dispatch, VARIANT *result) {
  BSTR name = SysAllocString(u"Visible");
  DISPID id = 0;
  HRESULT hr = dispatch->GetDispID(name, fdexNameCaseSensitive, &id);
  SysFreeString(name);
  if (FAILED(hr)) return hr;
  DISPPARAMS none{};
  VariantInit(result);
  return dispatch->InvokeEx(id, 0, DISPATCH_PROPERTYGET, &none, result, nullptr, nullptr);
}

class TabbedScriptDialog : public ::testing::Test {
 protected:
  TabbedScriptDialog() : texts(GetModuleHandleW(nullptr)) {}
  void SetUp() override {
    parent = CreateWindowExW(0, u"bWnd", u"parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500, 400, nullptr,
                             nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    dialog->Release();
    DestroyWindow(parent);
    qvtest::ui::Pump();
  }
  bool Visible() {
    VARIANT result;
    EXPECT_EQ(GetVisible(static_cast<IDispatchEx *>(dialog), &result), S_OK);
    EXPECT_EQ(result.vt, VT_BOOL);
    return result.vt == VT_BOOL && result.boolVal == VARIANT_TRUE;
  }

  bMultiLangModule texts;
  CTabbedScriptDialog *dialog = new CTabbedScriptDialog(&texts);
  HWND parent = nullptr;
};

TEST_F(TabbedScriptDialog, VisibleFollowsTheWindowAndTheShowStep) {
  EXPECT_FALSE(Visible());  // no window yet
  HWND window = dialog->Create(parent);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(dialog->PageCount(), 2u);
  EXPECT_NE(dialog->Page(0).window, nullptr);  // the tab pages came with the window
  EXPECT_FALSE(Visible());
  // Before the show step a request to show the window is dropped.
  ShowWindow(window, SW_SHOW);
  EXPECT_FALSE(Visible());
  SendMessageW(window, WM_QV_SHOWDIALOG, 0, 0);
  EXPECT_TRUE(Visible());
  ShowWindow(window, SW_HIDE);
  EXPECT_FALSE(Visible());
  DestroyWindow(window);
  EXPECT_FALSE(Visible());
}

TEST_F(TabbedScriptDialog, AModalRunStaysHiddenUntilItsShowMessage) {
  dialog->SetPlacementKey(u"Tabs");
  bool visibleLater = false;
  HWND window = nullptr;
  static std::function<void()> tick;
  tick = [&] {
    dialog->GetWindow(&window);
    if (!window || !IsWindowVisible(window)) return;
    visibleLater = true;
    dialog->Close(IDOK);
  };
  UINT_PTR timer = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) { tick(); });
  EXPECT_EQ(dialog->DoModal(parent), IDOK);
  KillTimer(nullptr, timer);
  tick = nullptr;
  EXPECT_FALSE(dialog->visibleAfterInit);
  EXPECT_EQ(dialog->restores, 1);
  EXPECT_FALSE(dialog->visibleAtShowStep);
  EXPECT_TRUE(visibleLater);
}

TEST_F(TabbedScriptDialog, ColoursComeFromTheLookAndPlacementRowsWork) {
  HWND window = dialog->Create(parent);
  ASSERT_NE(window, nullptr);
  wintest::FakeDrawFrame frame;
  frame.answersFills = true;
  wintest::FrameHost host(&frame);
  dialog->SetHost(static_cast<IHostDepends *>(&host));
  HDC dc = GetDC(window);
  for (UINT message : {WM_CTLCOLORDLG, WM_CTLCOLORSTATIC}) {
    SetBkMode(dc, OPAQUE);
    LRESULT brush = SendMessageW(window, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(window));
    EXPECT_EQ(brush, reinterpret_cast<LRESULT>(frame.brush)) << message;
    EXPECT_EQ(GetTextColor(dc), wintest::FakeDrawFrame::FillColour(1)) << message;
    EXPECT_EQ(GetBkMode(dc), TRANSPARENT) << message;
  }
  ReleaseDC(window, dc);
  // The size row: fixed width and height answer the minimum as the maximum.
  dialog->SetSizeFlags(SDF_FIXEDWIDTH | SDF_FIXEDHEIGHT);
  MINMAXINFO info{};
  info.ptMaxTrackSize = POINT{5000, 5000};
  SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMaxTrackSize.x, info.ptMinTrackSize.x);
  EXPECT_EQ(info.ptMaxTrackSize.y, info.ptMinTrackSize.y);
  dialog->SetHost(nullptr);
  DestroyWindow(window);
}

}  // namespace
