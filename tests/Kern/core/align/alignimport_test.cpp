// "Alignment import..." on the documents page end to end: the alignment dialog over the page,
// the stand-in aligner run with awkward file names, and the aligned TMX file added to the
// project with the dialog's languages; a failing aligner adds nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include <win32/qvtest.h>
#include <win32/win32.h>
#include <win32/wstring.h>
#include "align/aligndlg.h"
#include "coretexts.h"
#include "lang/multilang.h"
#include "project/docpage.h"
#include "project/fakefilters.h"
#include "support/fakeprofile.h"
#include "support/test_env.h"
#include "alignsandbox.h"

namespace {
namespace fs = std::filesystem;

using aligntest::Touch;
using aligntest::U16;

// The alignment dialog is the active window while its modal loop runs; each step runs on it
// when the loop has nothing to do and answers true when done.
using Step = std::function<bool(HWND)>;
// The message source is a plain function without a context argument, so the steps pass through
// this global queue: a test fills it before it opens the dialog, StepThenGet empties it, and
// TearDown clears what a failed test left behind.
std::deque<Step> g_steps;

// The dialog is recognised by two of its own controls. With another window active, or none, the
// result is null and no step runs, so a step cannot type into the wrong window.
HWND AlignmentWindow() {
  HWND active = GetActiveWindow();
  return active && GetDlgItem(active, CDlgAlignment::kSourceEdit) && GetDlgItem(active, CDlgAlignment::kErrorText)
             ? active
             : nullptr;
}

// A step runs only when the queue holds no message, so what the step before it posted has been
// handled by then. PM_NOREMOVE leaves a found message for GetMessageW below. A step that answers
// false stays at the front and is tried again after the next message; until one arrives,
// GetMessageW blocks.
BOOL StepThenGet(MSG *msg, HWND window, UINT first, UINT last) {
  while (!g_steps.empty() && !PeekMessageW(msg, nullptr, 0, 0, PM_NOREMOVE)) {
    HWND dialog = AlignmentWindow();
    if (!dialog || !g_steps.front()(dialog)) break;
    g_steps.pop_front();
  }
  return GetMessageW(msg, window, first, last);
}

// The click is posted, not sent: the step returns and leaves the queue before the button's handler
// runs. A sent click would run the handler inside the step, and a modal loop opened there could
// start the same step again.
void Press(HWND dialog, int id) { PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

std::u16string Text(HWND dialog, int id) {
  WCHAR text[1024] = {};
  GetDlgItemTextW(dialog, id, text, 1024);
  return text;
}

class AlignmentImport : public ::testing::Test {
 protected:
  void SetUp() override {
    host.profile = sandbox.profile;
    bDlg::SetModalMessageSource(&StepThenGet);
    top = CreateWindowExW(0, u"Static", u"settings", WS_POPUP | WS_VISIBLE, 0, 0, 700, 500, nullptr, nullptr,
                          nullptr, nullptr);
    ASSERT_NE(top, nullptr);
    page = new iPageAppSettings(docs);
    page->SetHost(static_cast<IHostDepends *>(&host));
    page->SetNoUserInterface(true);
    ASSERT_TRUE(page->Create(top));
  }
  // This runs even when an ASSERT in SetUp failed, hence the null checks on the page and the top
  // window.
  void TearDown() override {
    bDlg::SetModalMessageSource(nullptr);
    g_steps.clear();
    qvtest::ui::ClearCommonDialogAnswers();
    if (page) {
      if (page->GetHwnd()) DestroyWindow(page->GetHwnd());
      // The host is a member of the fixture, so the page has to let go of it before its last
      // release here.
      page->SetHost(nullptr);
      page->Release();
    }
    if (top) DestroyWindow(top);
    host.profile = nullptr;
  }
  // Items are matched by their item data, not by their text. A language that is not in the list
  // leaves the selection as it was, and CB_SETCURSEL sends the parent no change notification.
  void SelectPageLanguage(UINT combo, LPARAM lcid) {
    HWND box = GetDlgItem(page->GetHwnd(), combo);
    LRESULT count = SendMessageW(box, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i)
      if (SendMessageW(box, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == lcid)
        SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
  }
  // Source typed into edit 102, target chosen through "Open..." (its language guessed from its
  // text), then OK.
  void PickAndAlign(const fs::path &source, const fs::path &target) {
    // The answer must be queued before the dialog runs, because the first step's click on
    // "Open..." uses it up.
    qvtest::ui::QueueFileDialogAnswer(U16(target));
    g_steps.push_back([source](HWND dialog) {
      SetDlgItemTextW(dialog, CDlgAlignment::kSourceEdit, U16(source).c_str());
      Press(dialog, CDlgAlignment::kTargetOpen);
      return true;
    });
    // Reading the target edit needs a step of its own: the click on "Open..." was only posted, and
    // its result is there once the queue is empty again.
    g_steps.push_back([this](HWND dialog) {
      targetEdit = Text(dialog, CDlgAlignment::kTargetEdit);
      okEnabled = IsWindowEnabled(GetDlgItem(dialog, IDOK)) != FALSE;
      Press(dialog, IDOK);
      return true;
    });
  }

  // Declared first, because the references root and record below bind to its members, and so that
  // it is destroyed last.
  aligntest::Sandbox sandbox{"alignimport"};
  qvtest::FakeHost host;
  ProjectDocuments docs;
  iPageAppSettings *page = nullptr;
  HWND top = nullptr;
  const fs::path &root = sandbox.root;
  const fs::path &record = sandbox.record;
  std::u16string targetEdit;
  bool okEnabled = false;
};

TEST_F(AlignmentImport, TheAlignedFileIsAddedWithTheDialogsLanguages) {
  fs::path source = root / "docs" / "a b \"c\" & $(x) %PATH%.txt";
  fs::path target = root / "docs" / "ziel.txt";
  Touch(source, "english text");
  Touch(target, "deutscher Text");
  SelectPageLanguage(iPageAppSettings::kSourceCombo, 0x0409);
  PickAndAlign(source, target);
  // The call returns only after the modal dialog has closed, so all the queued steps run inside it
  // and the results can be checked right after it.
  SendMessageW(page->GetHwnd(), WM_COMMAND, MAKEWPARAM(iPageAppSettings::kAlignment, BN_CLICKED), 0);
  EXPECT_TRUE(g_steps.empty()) << "every step ran";
  EXPECT_EQ(targetEdit, U16(target));
  EXPECT_TRUE(okEnabled);
  // The stand-in ran in the aligner folder with the awkward name as one argument.
  std::vector<std::string> parts = sandbox.Record();
  // Entry 0 is the working folder and entry n is argument n. Entry 11 is the highest one read, so
  // fewer than 12 entries must stop the test here.
  ASSERT_GE(parts.size(), 12u);
  EXPECT_EQ(fs::path(parts[0]), root / "external" / "Alignment");
  EXPECT_EQ(parts[7], source.string());
  EXPECT_EQ(parts[11], source.string() + ".TMX");
  ASSERT_EQ(docs.Count(), 1u);
  EXPECT_EQ(docs.At(0).path, U16(source) + u".TMX");
  EXPECT_EQ(docs.At(0).source, 0x0409) << "the page's source language, kept by the dialog";
  EXPECT_EQ(docs.At(0).target, 0x0407) << "guessed from the target's text";
  int rows = 0, columns = 0;
  page->GetSize(&columns, &rows);
  EXPECT_EQ(rows, 1);
}

TEST_F(AlignmentImport, AFailingAlignerAddsNothing) {
  setenv("QV_STANDIN_EXIT", "1", 1);
  fs::path source = root / "docs" / "s.txt";
  fs::path target = root / "docs" / "t.txt";
  Touch(source, "english text");
  Touch(target, "deutscher Text");
  PickAndAlign(source, target);
  std::u16string shown;
  // The error text is empty until the aligner has failed, so answering false makes the step wait
  // for it. Capturing by reference works because the step runs within the SendMessageW call below,
  // while shown still exists.
  g_steps.push_back([&](HWND dialog) {
    shown = Text(dialog, CDlgAlignment::kErrorText);
    if (shown.empty()) return false;
    Press(dialog, IDCANCEL);
    return true;
  });
  SendMessageW(page->GetHwnd(), WM_COMMAND, MAKEWPARAM(iPageAppSettings::kAlignment, BN_CLICKED), 0);
  EXPECT_TRUE(g_steps.empty());
  EXPECT_NE(shown.find(u"exit code 1"), std::u16string::npos);
  EXPECT_EQ(docs.Count(), 0u);
  EXPECT_FALSE(fs::exists(root / "docs" / "s.txt.TMX"));
}

TEST_F(AlignmentImport, CancelAddsNothing) {
  g_steps.push_back([](HWND dialog) {
    Press(dialog, IDCANCEL);
    return true;
  });
  SendMessageW(page->GetHwnd(), WM_COMMAND, MAKEWPARAM(iPageAppSettings::kAlignment, BN_CLICKED), 0);
  EXPECT_TRUE(g_steps.empty());
  EXPECT_EQ(docs.Count(), 0u);
  EXPECT_FALSE(fs::exists(record)) << "no aligner ran";
}

}  // namespace
