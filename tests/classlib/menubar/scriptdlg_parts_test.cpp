// Parts of the scriptable dialog used by derived classes: colours from the look, drops handed
// to the child under the pointer, the owner of boxes and dialogs, and key texts written into
// the dialog's menu when its accelerators are loaded.
#include <string>
#include <gtest/gtest.h>
#include <win32/win32.h>
#include <win32/qvtest.h>

#include "lang/multilang.h"
#include "menubar/testdialog.h"
#include "windows/fakedrawframe.h"

namespace {

using mbtest::CTestDialog;

// The interface texts of the test program itself.
class COwnTexts : public bMultiLangModule {
 public:
  // Points own at the running program. The accelerator test declares this object before the dialog
  // that receives its address, so it outlives that dialog.
  COwnTexts() { own = GetModuleHandleW(nullptr); }
};

// A modeless test dialog, destroyed with the fixture.
class DialogParts : public ::testing::Test {
 protected:
  // The dialog is created without a host and stays hidden, so each test adds the host or the show
  // message it needs.
  void SetUp() override {
    ASSERT_TRUE(dialog->CreateIndirect(mbtest::Template(IDD_SCRIPTED), nullptr));
    dialog->GetWindow(&window);
  }
  void TearDown() override {
    // The window goes before the reference is released, because the dialog object still receives
    // the window's last messages.
    if (IsWindow(window)) DestroyWindow(window);
    dialog->Release();
    qvtest::ui::Pump();
  }
  CTestDialog *dialog = new CTestDialog;
  HWND window = nullptr;
};

TEST_F(DialogParts, ColoursComeFromTheLookWhenTheHostHasOne) {
  HDC dc = GetDC(window);
  // The answer without a host is kept, to prove at the end that the look's brush is a different
  // one.
  LRESULT plain = SendMessageW(window, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(window));
  wintest::FakeDrawFrame frame;
  frame.answersFills = true;
  wintest::FrameHost host(&frame);
  dialog->SetHost(static_cast<IHostDepends *>(&host));
  for (UINT message : {WM_CTLCOLORDLG, WM_CTLCOLORSTATIC}) {
    // Text colour and mode are set to other values in each round, so that a result left over from
    // the previous message cannot pass.
    SetTextColor(dc, RGB(1, 2, 3));
    SetBkMode(dc, OPAQUE);
    LRESULT brush = SendMessageW(window, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(window));
    EXPECT_EQ(brush, reinterpret_cast<LRESULT>(frame.brush)) << message;
    EXPECT_EQ(GetTextColor(dc), wintest::FakeDrawFrame::FillColour(1)) << message;
    EXPECT_EQ(GetBkMode(dc), TRANSPARENT) << message;
  }
  EXPECT_NE(plain, reinterpret_cast<LRESULT>(frame.brush));
  // The frame and the host are locals of this test, while the dialog lives on until TearDown. It
  // must let go of them here.
  dialog->SetHost(nullptr);
  ReleaseDC(window, dc);
}

TEST_F(DialogParts, DropsGoToTheChildUnderThePointer) {
  HWND edit = GetDlgItem(window, IDC_VALUE);
  RECT editRect{}, dialogRect{};
  GetWindowRect(edit, &editRect);
  GetWindowRect(window, &dialogRect);
  // Neither expected answer equals this value, so a hook that did not run is noticed even where
  // nullptr is expected.
  HWND seenChild = reinterpret_cast<HWND>(1);
  POINT seenPoint{};
  dialog->drop = [&](HWND child, IDataObject *) { seenChild = child; };
  IDataObject *data = nullptr;
  SHCreateDataObject(nullptr, 0, nullptr, nullptr, IID_IDataObject, reinterpret_cast<void **>(&data));
  DWORD effect = DROPEFFECT_COPY;
  // Each entry point refuses a null data object or a null effect before a hook is reached;
  // seenChild keeps its first value.
  EXPECT_EQ(dialog->DragEnter(nullptr, 0, POINTL{0, 0}, &effect), E_POINTER);
  EXPECT_EQ(dialog->DragEnter(data, 0, POINTL{0, 0}, nullptr), E_POINTER);
  EXPECT_EQ(dialog->DragOver(0, POINTL{0, 0}, nullptr), E_POINTER);
  EXPECT_EQ(dialog->Drop(data, 0, POINTL{0, 0}, nullptr), E_POINTER);

  // Three pixels right and two down from the edit's corner is inside the edit. Fifty pixels past
  // the dialog's lower right corner there is no child, so the hook gets nullptr.
  const struct {
    const char *name;
    POINTL at;
    HWND child;
  } cases[] = {
      {"over the edit", {editRect.left + 3, editRect.top + 2}, edit},
      {"outside the dialog", {dialogRect.right + 50, dialogRect.bottom + 50}, nullptr},
  };
  for (const auto &c : cases) {
    // The effect is passed both ways and the drop writes to it, so each round sets it again.
    effect = DROPEFFECT_COPY;
    EXPECT_EQ(dialog->Drop(data, 0, c.at, &effect), S_OK) << c.name;
    EXPECT_EQ(seenChild, c.child) << c.name;
  }
  (void)seenPoint;
  data->Release();
}

TEST_F(DialogParts, OwnerIsTheNearestVisiblePopup) {
  ShowWindow(window, SW_SHOWNA);  // refused before the show step: shown only once marked
  EXPECT_FALSE(IsWindowVisible(window));
  // This message marks the dialog as ready to be shown; the same window that refused the request
  // above now becomes visible.
  SendMessageW(window, WM_QV_SHOWDIALOG, 0, 0);
  ASSERT_TRUE(IsWindowVisible(window));
  // The search begins at the edit and climbs to the dialog, because a child window cannot own a
  // box.
  EXPECT_EQ(dialog->GetOwnerWindow(GetDlgItem(window, IDC_VALUE)), window);
  EXPECT_EQ(dialog->GetOwnerWindow(nullptr), nullptr);  // no host: no frame window
}

TEST_F(DialogParts, LoadedAcceleratorsAnnotateTheDialogsMenu) {
  COwnTexts texts;
  // A second dialog is needed because the texts are handed over in the constructor, and the
  // fixture's dialog has none.
  auto *keyed = new CTestDialog(IDD_SCRIPTED, &texts);
  ASSERT_TRUE(keyed->CreateIndirect(mbtest::Template(IDD_SCRIPTED), nullptr));
  HWND w = nullptr;
  keyed->GetWindow(&w);
  HMENU menu = CreateMenu(), file = CreatePopupMenu();
  // One item carries an outdated key text, the other a key text for a command that the table does
  // not serve. The first must be replaced and the second removed.
  AppendMenuW(file, MF_STRING, ID_SAVE, u"&Save\told");
  AppendMenuW(file, MF_STRING, ID_SAVE + 1, u"&Close\tCtrl+W");
  AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(file), u"&File");
  // From here the menu belongs to the window and is destroyed along with it.
  SetMenu(w, menu);
  HACCEL table = keyed->LoadAccelerators(IDR_DIALOG_KEYS);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(keyed->Accelerators(), table);
  WCHAR text[64] = {};
  GetMenuStringW(file, ID_SAVE, text, 64, MF_BYCOMMAND);
  // The part before the tab stays as it was, with its mnemonic; what follows the tab is written
  // anew.
  EXPECT_EQ(std::u16string(text), u"&Save\tKey.Ctrl+S");
  GetMenuStringW(file, ID_SAVE + 1, text, 64, MF_BYCOMMAND);
  EXPECT_EQ(std::u16string(text), u"&Close");
  // A popup title has no key of its own, so it must come through unchanged.
  GetMenuStringW(menu, 0, text, 64, MF_BYPOSITION);
  EXPECT_EQ(std::u16string(text), u"&File");
  EXPECT_EQ(keyed->LoadAccelerators(999), nullptr);
  DestroyWindow(w);
  keyed->Release();
}

}  // namespace
