// End to end: a script gets a scriptable dialog from its host and runs it modally. The stored
// position lies partly off the work area; Alt+F opens the bar's first popup and the chosen
// command reaches the dialog, whose state handler shows the new value; two dragged files
// reach the drop hook; a message box appears centred over the dialog; "Close"(1) runs the
// OK hook and stores the position; "Visible" then answers false.
#include <cstring>
#include <fstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <win32/win32.h>
#include <win32/qvtest.h>
#include <win32/wstring.h>

#include "menubar/testdialog.h"
#include "support/script_env.h"
#include "support/test_env.h"
#include "automation/dispargs.h"
#include "windows/dropdata.h"

namespace {

using mbtest::CTestDialog;
using mbtest::CTestHost;
using mbtest::Steps;

// A drop source that drops when the left button is released.
class CSource : public IDropSource {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_IDropSource)) return E_NOINTERFACE;
    *ppv = this;
    return S_OK;
  }
  // The counts are fixed because the source lives on the stack of the step that drags. Nothing may
  // delete it, and it must outlast DoDragDrop.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  // Escape wins over the button. With the left button still in the key state the drag goes on;
  // without it the answer is drop, so a drag that begins after the release drops at the first
  // query.
  HRESULT QueryContinueDrag(BOOL escape, DWORD keys) override {
    if (escape) return DRAGDROP_S_CANCEL;
    return keys & MK_LBUTTON ? S_OK : DRAGDROP_S_DROP;
  }
  HRESULT GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

void Button(bool down) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
  SendInput(1, &in, sizeof in);
}

// Builds the block that a file drag carries: a DROPFILES header, the wide names each with its
// closing zero, then one more zero. The caller owns the returned reference.
IDataObject *FilesObject(const std::vector<std::u16string> &names) {
  std::vector<BYTE> bytes(sizeof(DROPFILES));
  DROPFILES head{};
  // The offset from the start of the block to the first name, which follows the header directly.
  head.pFiles = sizeof(DROPFILES);
  head.fWide = TRUE;
  std::memcpy(bytes.data(), &head, sizeof head);
  for (const auto &name : names) {
    auto *p = reinterpret_cast<const BYTE *>(name.c_str());
    // The size plus one takes in the closing zero: a name of 9 characters adds 20 bytes.
    bytes.insert(bytes.end(), p, p + (name.size() + 1) * sizeof(WCHAR));
  }
  // Two zero bytes form one wide zero, an empty name that ends the list. Without it a reader would
  // run on past the block.
  bytes.insert(bytes.end(), {0, 0});
  IDataObject *data = nullptr;
  SHCreateDataObject(nullptr, 0, nullptr, nullptr, IID_IDataObject, reinterpret_cast<void **>(&data));
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
  GlobalUnlock(block);
  FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  medium.tymed = TYMED_HGLOBAL;
  medium.hGlobal = block;
  // TRUE hands the block to the data object, so it is not freed here.
  data->SetData(&format, &medium, TRUE);
  return data;
}

// Where message boxes owned by the dialog appeared.
HWND g_boxOwner = nullptr;
std::vector<RECT> g_boxes;
// Runs after a window has handled its message. A WM_SHOWWINDOW with a nonzero wParam means the
// window is being shown, and the owner test keeps out windows that do not belong to the dialog.
LRESULT CALLBACK WatchBoxes(int code, WPARAM wParam, LPARAM lParam) {
  auto *ret = reinterpret_cast<CWPRETSTRUCT *>(lParam);
  if (code >= 0 && ret && ret->message == WM_SHOWWINDOW && ret->wParam &&
      GetWindow(ret->hwnd, GW_OWNER) == g_boxOwner) {
    RECT r{};
    GetWindowRect(ret->hwnd, &r);
    g_boxes.push_back(r);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

POINT Centre(const RECT &r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

TEST(ScriptedDialogEndToEnd, ScriptRunsTheDialogThroughMenuDropBoxAndClose) {
  ASSERT_EQ(OleInitialize(nullptr), S_OK);
  MONITORINFO mi{sizeof mi, {}, {}, 0};
  GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &mi);
  const RECT work = mi.rcWork;

  auto *host = new CTestHost;
  // This is 400 wide and reaches 250 past the right edge. Moved left by 250 it spans work.right -
  // 400 to work.right, as checked at the end.
  host->SetRect(u"TestDialog", RECT{work.right - 150, 150, work.right + 250, 450});
  auto *dialog = new CTestDialog;
  dialog->SetHost(static_cast<IProfileW *>(host));

  std::vector<std::u16string> files;
  for (const char *name : {"first.txt", "second.txt"}) {
    auto path = qvtest::HomeFolder("dropped") / name;
    std::ofstream(path) << "x";
    files.push_back(qv::FromUtf8(path.string()));
  }
  // Starts at -1 so that a drop that never arrived differs from one with no files.
  int droppedCount = -1;
  std::u16string droppedSecond;
  dialog->drop = [&](HWND, IDataObject *data) {
    DropData drop(data);
    // Index -1 asks for the number of files; index 1 below asks for the second name.
    droppedCount = GetDroppedFile(&drop, -1, nullptr, 0);
    WCHAR name[MAX_PATH] = {};
    if (GetDroppedFile(&drop, 1, name, MAX_PATH)) droppedSecond = name;
  };

  // The steps run inside the modal loop, so they write their findings to these locals, which are
  // compared once the script has returned.
  HWND window = nullptr;
  RECT shown{}, beforeClose{};
  bool visibleAtFirst = false, firstPopupOpen = false;
  std::u16string valueShown;
  int boxAnswer = 0;
  Steps().clear();
  // A step starts when the message queue is empty, so what was posted while the dialog was created
  // has been handled by now.
  Steps().push_back([&] {
    dialog->GetWindow(&window);
    visibleAtFirst = IsWindowVisible(window);
    GetWindowRect(window, &shown);
    // This step must be queued before Alt+F is pressed. The open menu runs its own loop, in which
    // Steps() is not consulted, and the bar ends the menu at its first idle turn if it has no
    // step.
    dialog->bar.steps.push_back([&] {
      firstPopupOpen = (dialog->bar.State() & MBS_TRACKING) && dialog->bar.SelectedItem() == 0;
      // The popup holds one item, so these keys choose kOpenCommand, which leads to OnOpen and the
      // text "Opened".
      qvtest::ui::Press(VK_DOWN);
      qvtest::ui::Press(VK_RETURN);
    });
    qvtest::ui::Press('F', false, false, true);
  });
  Steps().push_back([&] {
    WCHAR text[64] = {};
    GetDlgItemTextW(window, IDC_VALUE, text, 64);
    valueShown = text;
    RECT r{};
    GetWindowRect(window, &r);
    // A point near the lower left corner of the dialog, well away from the bar along its top.
    qvtest::ui::MoveTo(r.left + 20, r.bottom - 20);
    Button(true);
    qvtest::ui::Pump();
    qvtest::ui::MoveTo(r.left + 60, r.bottom - 30);
    qvtest::ui::MoveTo(r.left + 80, r.bottom - 25);
    // The release is sent before the drag starts because DoDragDrop blocks in a loop of its own
    // until the source answers drop or cancel.
    Button(false);
    IDataObject *data = FilesObject(files);
    CSource source;
    DWORD effect = 0;
    DoDragDrop(data, &source, DROPEFFECT_COPY, &effect);
    data->Release();
  });
  Steps().push_back([&] {
    g_boxOwner = window;
    g_boxes.clear();
    // The hook covers this thread alone and is removed right after the box, so g_boxes gets no
    // windows from later steps.
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROCRET, &WatchBoxes, nullptr, GetCurrentThreadId());
    // The answer has to be queued first, since MessageBox does not return until the box is closed.
    qvtest::ui::QueueMessageBoxAnswer(IDOK);
    boxAnswer = dialog->MessageBox(u"Text", u"Caption", MB_OK, 0);
    UnhookWindowsHookEx(hook);
  });
  // Filled in once the script object exists. The step below captures the variable by reference and
  // so sees the later value.
  qvtest::Script *running = nullptr;
  Steps().push_back([&] {
    // Taken just before closing, while there is still a window to measure; the stored rectangle
    // must equal it.
    GetWindowRect(window, &beforeClose);
    // The script closes its dialog while DoModal waits in it.
    ASSERT_NE(running, nullptr);
    // This is a nested run: the outer script is still inside d.DoModal(), but it has already
    // assigned d, so the name resolves.
    EXPECT_EQ(running->Run(u"d.Close(1)"), S_OK);
  });
  bDlg::SetModalMessageSource(&mbtest::SteppedGetMessage);

  {
    // The script lives in a block of its own, so it is gone before the dialog and the host are
    // released below.
    qvtest::Script script;
    ASSERT_NE(script.engine, nullptr);
    running = &script;
    auto *factory = new qvtest::TestObject;
    factory->Add(u"Dialog", [&](WORD, std::vector<VARIANT *> &, VARIANT *result, EXCEPINFO *) {
      return VariantSetDispatch(result, dialog->AsDispatch());
    });
    script.site->AddItem(u"host", static_cast<IDispatchEx *>(factory));
    ASSERT_EQ(script.engine->AddNamedItem(u"host", SCRIPTITEM_ISVISIBLE), S_OK);
    factory->Release();
    // The four steps all run within this call. Close(1) makes DoModal return 1, and with the
    // window gone Visible is false, hence "1,false".
    EXPECT_EQ(script.EvalText(u"var d = host.Dialog(); var r = d.DoModal(); r + ',' + d.Visible"), u"1,false");
  }
  bDlg::SetModalMessageSource(nullptr);

  // Shown only after the position was restored, shifted left by the overshoot, stored size.
  EXPECT_FALSE(visibleAtFirst && shown.right > work.right);
  EXPECT_TRUE(visibleAtFirst);
  EXPECT_EQ(shown.left, work.right - 400);
  EXPECT_EQ(shown.right, work.right);
  EXPECT_EQ(shown.top, 150);
  EXPECT_TRUE(firstPopupOpen);
  EXPECT_EQ(valueShown, u"Opened");
  EXPECT_EQ(droppedCount, 2);
  EXPECT_EQ(droppedSecond, files[1]);
  EXPECT_EQ(boxAnswer, IDOK);
  ASSERT_EQ(g_boxes.size(), 1u);
  POINT boxCentre = Centre(g_boxes[0]), dialogCentre = Centre(beforeClose);
  // One pixel of tolerance, because halving whole numbers drops a half: edges 0 and 5 give the
  // centre 2.
  EXPECT_LE(std::abs(boxCentre.x - dialogCentre.x), 1);
  EXPECT_LE(std::abs(boxCentre.y - dialogCentre.y), 1);
  EXPECT_EQ(dialog->oks, 1);
  EXPECT_EQ(dialog->cancels, 0);
  RECT saved{};
  ASSERT_TRUE(host->GetRect(u"TestDialog", &saved));
  EXPECT_TRUE(EqualRect(&saved, &beforeClose));

  Steps().clear();
  dialog->Release();
  host->Release();
  // Takes out messages still waiting before OLE is shut down.
  qvtest::ui::Pump();
  OleUninitialize();
}

}  // namespace
