// The terminology learner's settings page in its window: the panels over the grid, the file
// button's caption and dialog, the expression rows, the edits and the spin control.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <win32/commctrl.h>
#include <win32/module.h>
#include <win32/qvtest.h>
#include "automation/dispcall.h"
#include "lang/multilang.h"
#include "plugin.h"
#include "support/test_env.h"
#include "windows/blindgroup.h"

namespace {
namespace fs = std::filesystem;

// A learner with the module's texts and templates, its page open in a shown parent.
struct OpenPage {
  OpenPage() {
    static bool bound = [] {
      TermLearnerTexts().Bind(LoadLibraryW(u"QVTermLearner.dll"));
      return true;
    }();
    (void)bound;
    learner = new iQVPlugIn;
    parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPEDWINDOW, 0, 0, 760, 560, nullptr, nullptr, nullptr, nullptr);
  }
  bool Open() {
    RECT area{0, 0, 474, 372};
    if (static_cast<IPropertyPage *>(learner)->Activate(parent, &area, FALSE) != S_OK) return false;
    static_cast<IOleWindow *>(learner)->GetWindow(&window);
    return window && learner->Panels();
  }
  ~OpenPage() {
    qvtest::ui::ClearCommonDialogAnswers();
    static_cast<IPropertyPage *>(learner)->Deactivate();
    DestroyWindow(parent);
    static_cast<IPlugIn *>(learner)->Release();
  }
  HWND Item(UINT id) const { return learner->Panels() ? learner->Panels()->FindPanelItem(id) : nullptr; }
  std::u16string Text(UINT id) const {
    WCHAR text[600] = {};
    GetWindowTextW(Item(id), text, 600);
    return text;
  }
  // As the user presses it: the button sends its command through its panel.
  void Click(UINT id) const { SendMessageW(Item(id), BM_CLICK, 0, 0); }
  bool Enabled(UINT id) const { return IsWindowEnabled(Item(id)) != FALSE; }

  iQVPlugIn *learner = nullptr;
  HWND parent = nullptr, window = nullptr;
};

TEST(TermLearnerPage, PanelsGridAndSpin) {
  OpenPage page;
  ASSERT_TRUE(page.Open());
  CBlindGroupBox *panels = page.learner->Panels();
  ASSERT_EQ(panels->PanelCount(), 4);
  ASSERT_NE(page.learner->Grid(), nullptr);
  EXPECT_EQ(panels->GetPanelState(3) & (BLIND_NOCAPTION | BLIND_STRETCH), DWORD(BLIND_NOCAPTION | BLIND_STRETCH));
  for (UINT id : {104u, 105u, 106u, 102u, 103u, 107u, 108u, 109u, 110u, 111u, 112u}) EXPECT_NE(page.Item(id), nullptr) << id;
  // The spin control covers 1 to 100, and its up arrow raises the value.
  int low = 0, high = 0;
  SendMessageW(page.Item(103), UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
  EXPECT_EQ(low, 1);
  EXPECT_EQ(high, 100);
  EXPECT_EQ(page.Text(102), u"1");
  SendMessageW(page.Item(103), UDM_SETPOS32, 0, 1);
  SendMessageW(page.Item(103), WM_KEYDOWN, VK_UP, 0);
  SendMessageW(page.Item(103), WM_KEYUP, VK_UP, 0);
  EXPECT_EQ(SendMessageW(page.Item(103), UDM_GETPOS32, 0, 0), 2);
  // The panel state as scripts keep it: tag 25, the count and the panels' words.
  auto pageState = [&](const WCHAR *given) {
    CDispCall call(static_cast<IDispatch *>(page.learner), u"PageState");
    if (given) call.AddString(given);
    String text;
    EXPECT_EQ(call.CallString(text), S_OK);
    return std::u16string(text.Text());
  };
  const std::u16string open = pageState(nullptr);
  EXPECT_EQ(open.substr(0, 5), u"+P+4+") << "tag 25, four panels";
  panels->SetPanelOpen(0, FALSE);
  const std::u16string closed = pageState(nullptr);
  EXPECT_NE(closed, open);
  panels->SetPanelOpen(0, TRUE);
  EXPECT_EQ(pageState(closed.c_str()), closed);
  EXPECT_TRUE(panels->GetPanelState(0) & BLIND_CLOSED) << "the state given is applied";
  panels->SetPanelOpen(0, TRUE);
  {
    // The state at the page's end is the one kept.
    OpenPage other;
    ASSERT_TRUE(other.Open());
    other.learner->Panels()->SetPanelOpen(2, FALSE);
    static_cast<IPropertyPage *>(other.learner)->Deactivate();
    CDispCall call(static_cast<IDispatch *>(other.learner), u"PageState");
    String text;
    EXPECT_EQ(call.CallString(text), S_OK);
    EXPECT_NE(std::u16string(text.Text()), open) << "the closed third panel";
    EXPECT_EQ(std::u16string(text.Text()).substr(0, 5), u"+P+4+");
  }
  // One look at the page with its four panels.
  ShowWindow(page.parent, SW_SHOWNOACTIVATE);
  static_cast<IPropertyPage *>(page.learner)->Show(SW_SHOW);
  UpdateWindow(page.parent);
  const fs::path shot = qvtest::HomeFolder("termlearn_page") / "page.png";
  EXPECT_TRUE(qvtest::ui::CaptureWindow(page.window, shot.string()));
}

TEST(TermLearnerPage, TheFileButtonSelectsOrSaves) {
  const fs::path folder = qvtest::FreshFolder("termlearn_file");
  const fs::path existing = folder / "kept.tlearn";
  std::ofstream(existing, std::ios::binary) << "word;remove\r\nwizard;true\r\n";
  OpenPage page;
  ASSERT_TRUE(page.Open());
  // An empty, unchanged table: "select ..." and the open dialog (cancelled: no file).
  page.Click(104);
  EXPECT_TRUE(page.learner->IsExternal());
  EXPECT_TRUE(page.Enabled(105));
  EXPECT_EQ(page.Text(105), u"select ...");
  qvtest::ui::QueueFileDialogAnswer(u"", IDCANCEL);
  page.Click(105);
  EXPECT_FALSE(page.learner->IsExternal());
  EXPECT_FALSE(page.Enabled(105)) << "enabled only with the external file";
  // Opened: the file's table is read.
  page.Click(104);
  qvtest::ui::QueueFileDialogAnswer(existing.u16string());
  page.Click(105);
  EXPECT_EQ(page.learner->FileName(), existing.u16string());
  EXPECT_TRUE(page.learner->IsExternal());
  ASSERT_EQ(page.learner->Table()->RowCount(), 1u);
  // A table with rows: "save to ...", and the save dialog; cancelled while the file still
  // exists, the table stays external.
  EXPECT_EQ(page.Text(105), u"save to ...");
  qvtest::ui::QueueFileDialogAnswer(u"", IDCANCEL);
  page.Click(105);
  EXPECT_TRUE(page.learner->IsExternal());
  const fs::path other = folder / "other.tlearn";
  qvtest::ui::QueueFileDialogAnswer(other.u16string());
  page.Click(105);
  EXPECT_EQ(page.learner->FileName(), other.u16string());
  EXPECT_TRUE(fs::exists(other));
  // Cleared: an empty table without a file.
  page.Click(106);
  EXPECT_EQ(page.learner->FileName(), u"");
  EXPECT_FALSE(page.learner->IsExternal());
  EXPECT_EQ(page.learner->Table()->RowCount(), 0u);
  EXPECT_EQ(page.Text(105), u"select ...");
  // Cancelling the save dialog when the file is gone drops the flag.
  page.learner->Table()->AppendLearned(u"term", 1);
  page.Click(104);
  qvtest::ui::QueueFileDialogAnswer(u"", IDCANCEL);
  page.Click(105);
  EXPECT_FALSE(page.learner->IsExternal());
}

TEST(TermLearnerPage, ExpressionRowsAndTheEdits) {
  OpenPage page;
  ASSERT_TRUE(page.Open());
  iPlugInData *table = page.learner->Table();
  EXPECT_FALSE(page.Enabled(107)) << "no row selected";
  EXPECT_FALSE(page.Enabled(111));
  EXPECT_TRUE(page.Enabled(110));
  // "new": an expression row, so the before and after edits stay disabled.
  page.Click(110);
  ASSERT_EQ(table->RowCount(), 1u);
  EXPECT_TRUE(table->IsTrue(0, LC_USEREGEX));
  EXPECT_TRUE(table->IsTrue(0, LC_REMOVE));
  EXPECT_EQ(page.learner->SelectedRow(), 0);
  EXPECT_TRUE(page.Enabled(107));
  EXPECT_FALSE(page.Enabled(108));
  EXPECT_FALSE(page.Enabled(109));
  // update: the term edit goes into the row.
  SetWindowTextW(page.Item(107), u"colou?r");
  page.Click(112);
  EXPECT_EQ(std::u16string(table->Named(0, LC_WORD)), u"colou?r");
  // A plain row activated in the grid: its texts in the edits, all three enabled.
  const int plain = table->AppendLearned(u"wizard", 0);
  table->SetNamed(static_cast<UINT>(plain), LC_PREFIX, u"the ");
  page.learner->RowActivated(plain);
  EXPECT_EQ(page.Text(107), u"wizard");
  EXPECT_EQ(page.Text(108), u"the ");
  EXPECT_TRUE(page.Enabled(108));
  EXPECT_TRUE(page.Enabled(109));
  SetWindowTextW(page.Item(109), u"s?");
  page.Click(112);
  EXPECT_EQ(std::u16string(table->Named(static_cast<UINT>(plain), LC_SUFFIX)), u"s?");
  // remove: the selected row goes.
  page.Click(111);
  ASSERT_EQ(table->RowCount(), 1u);
  EXPECT_EQ(std::u16string(table->Named(0, LC_WORD)), u"colou?r");
  EXPECT_EQ(page.learner->SelectedRow(), -1);
  EXPECT_EQ(page.Text(107), u"");
}
}  // namespace
