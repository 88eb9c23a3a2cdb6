// The look-up term editing page in a window of the test over the look-up server: the request's
// texts and entry, the term lists, the keys and buttons of both halves with the server's rights,
// the status line and its timer through the message loop, the changed-properties message and
// the page's numbered values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <win32/controls.h>
#include <win32/user.h>
#include <win32/userinput.h>

#include "automation/dispcall.h"
#include "editserver.h"
#include "logsink.h"
#include "termeditpage.h"

namespace {

using editserver::Bound;
using editserver::Server;
using editserver::Unbind;

// The page of a factory, its window open in a parent of the test's.
struct OpenPage {
  // The user level is put by name through automation, before the request is set and before any
  // window exists; 0 skips this and leaves the page's own level. The page is made without an
  // owner, which matters when a source text is looked up. The request holds source text, target
  // text, source language, target language and entry, in that order.
  OpenPage(iTableFactory *factory, const TERM_EDIT_REQUEST &request, int userLevel = 0) {
    page = new iExchangeDataEdit(nullptr, factory);
    if (userLevel) {
      CDispCall call(static_cast<IDispatch *>(static_cast<IDispatchEx *>(page)), u"UserLevel");
      call.AddInt(userLevel);
      call.Put();
    }
    page->SetRequest(request);
    parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 1000, 500, nullptr, nullptr, nullptr, nullptr);
  }
  // Must succeed before Item, Text or Key are used, as they all work on the window fetched here.
  // The numbered values are tested without it.
  bool Open() {
    RECT area{0, 0, 960, 320};
    if (static_cast<IPropertyPage *>(page)->Activate(parent, &area, FALSE) != S_OK) return false;
    static_cast<IOleWindow *>(page)->GetWindow(&window);
    return window != nullptr;
  }
  // Deactivate comes first so that the page takes down its own window while the parent still
  // exists. It runs even in a test that never opened the page.
  ~OpenPage() {
    static_cast<IPropertyPage *>(page)->Deactivate();
    DestroyWindow(parent);
    page->Release();
  }
  HWND Item(UINT id) const { return GetDlgItem(window, int(id)); }
  std::u16string Text(UINT id) const {
    // Holds 299 characters and the closing null; a longer text is cut.
    WCHAR text[300] = {};
    GetWindowTextW(Item(id), text, 300);
    return text;
  }
  // A key as the frame hands it to the page; true when the page took it.
  bool Key(WPARAM key) {
    // The message is built by hand and goes straight to the page, so its effect is there when the
    // call returns, with no need to pump.
    MSG msg{window, WM_KEYDOWN, key, 0, 0, {0, 0}};
    return static_cast<IPropertyPage *>(page)->TranslateAccelerator(&msg) == S_OK;
  }
  // Runs what waits for the page's windows.
  void Pump() {
    MSG msg;
    // Stops after 100 messages, so a window that keeps producing them cannot hang the test. The
    // null window takes messages for every window of this thread.
    for (int i = 0; i < 100 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) DispatchMessageW(&msg);
  }

  iExchangeDataEdit *page = nullptr;
  HWND parent = nullptr, window = nullptr;
};


class LookUpTermPage : public Server {};

TEST_F(LookUpTermPage, NullTextsAndEntryZeroGiveEmptyHalvesWithoutATermQuery) {
  iTableFactory *factory = Factory(0);
  auto *log = new CLogSink(true);
  factory->SetLog(UnkOf(log));
  {
    // The page sits in a scope of its own, so it is closed before the log and the factory are
    // released.
    OpenPage page(factory, {nullptr, nullptr, 1033, 1031, 0});
    ASSERT_TRUE(page.Open());
    EXPECT_EQ(std::u16string(page.page->Half(iExchangeDataEdit::kSource).Text()), u"");
    EXPECT_EQ(std::u16string(page.page->Half(iExchangeDataEdit::kTarget).Text()), u"");
    EXPECT_EQ(SendMessageW(page.Item(104), CB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessageW(page.Item(114), CB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(page.page->Half(iExchangeDataEdit::kTarget).Properties(), nullptr);
    // The log records the queries by name. Entry 0 means there is no entry, so the term query must
    // not reach the server at all.
    EXPECT_EQ(log->Count(u"QV_GetTermsByEntryID"), 0u) << qv::ToUtf8(log->All());
    // The first 24 characters run up to and including the colon; what follows them is left open.
    EXPECT_EQ(page.Text(101).substr(0, 24), u"&Source language (1033):");
    EXPECT_EQ(page.Text(111).substr(0, 24), u"&Target language (1031):");
    EXPECT_NE(page.page->Half(iExchangeDataEdit::kSource).Grid(), nullptr) << "the tables are made";
    EXPECT_EQ(page.Item(105), nullptr) << "in the placeholders' place";
  }
  log->Release();
  factory->Release();
}

TEST_F(LookUpTermPage, ARequestedTermNotInTheEntryIsReplacedByTheFirst) {
  iTableFactory *factory = Factory(0);
  OpenPage page(factory, {u"thrombus", u"Koagel", 1033, 1031, 7});
  ASSERT_TRUE(page.Open());
  auto &english = page.page->Half(iExchangeDataEdit::kSource);
  ASSERT_NE(english.Terms(), nullptr);
  ASSERT_EQ(english.Terms()->RecordCount(), 2u);
  // Compared with the first record and not with a fixed word, so the test does not depend on the
  // order in which the server lists the two English terms.
  EXPECT_EQ(std::u16string(english.Text()), std::u16string(english.Terms()->Record(0).text));
  EXPECT_EQ(english.Current(), 0);
  EXPECT_NE(english.Properties(), nullptr);
  auto &german = page.page->Half(iExchangeDataEdit::kTarget);
  // This text is one of the entry's terms, so it stays as requested, wherever it stands among the
  // three in the list.
  EXPECT_EQ(std::u16string(german.Text()), u"Koagel");
  EXPECT_EQ(page.Text(114), u"Koagel");
  EXPECT_EQ(SendMessageW(page.Item(114), CB_GETCOUNT, 0, 0), 3);
  factory->Release();
}

// Entry 8 in German: "Größe" is the only term.
TEST_F(LookUpTermPage, F6WithACaseDifferentTextWritesItOverTheCurrentTermAsF5Does) {
  iTableFactory *factory = Factory(0);
  // Read from the server's own data, past the page, so the checks see what was really written.
  const std::string terms = "SELECT text FROM term WHERE entry_id=8 AND lcid=1031";
  {
    OpenPage page(factory, {u"size", u"Größe", 1033, 1031, 8});
    ASSERT_TRUE(page.Open());
    // Differs from the current term only in case. F10 must therefore change the existing row, not
    // add one: the query still gives a single row, now "GRÖßE".
    SetWindowTextW(page.Item(114), u"GRÖßE");
    ASSERT_TRUE(page.Key(VK_F10));
    EXPECT_EQ(editserver::ServerRows(folder_, terms), std::vector<std::string>{"GRÖßE"}) << "no second term";
    EXPECT_EQ(page.page->Status(), u"");
    // Puts the old spelling back through F9, which also leaves the server's data as the other
    // tests expect them.
    SetWindowTextW(page.Item(114), u"Größe");
    ASSERT_TRUE(page.Key(VK_F9));
    EXPECT_EQ(editserver::ServerRows(folder_, terms), std::vector<std::string>{"Größe"});
    // Nothing changed: the save shows text 302.
    ASSERT_TRUE(page.Key(VK_F9));
    EXPECT_EQ(page.page->Status(), u"no changes to existing term");
  }
  factory->Release();
}

TEST_F(LookUpTermPage, F3FindsTheEntryOfTheSourceTermOnlyFromUserLevelFour) {
  iTableFactory *factory = Factory(0);
  // At level 1 the key is refused and the entry stays 0; at level 4 it is taken and "size" leads
  // to entry 8.
  struct Case {
    int level;
    bool taken;
    LONG entry;
  } cases[] = {{1, false, 0}, {4, true, 8}};
  for (const Case &c : cases) {
    // Neither a target text nor an entry is given, so entry 8 can come only from looking up the
    // source text. The level is set while the page is made, so each case needs a page of its own.
    OpenPage page(factory, {u"size", nullptr, 1033, 1031, 0}, c.level);
    ASSERT_TRUE(page.Open());
    EXPECT_EQ(page.Key(VK_F3), c.taken) << c.level;
    EXPECT_EQ(page.page->EntryId(), c.entry) << c.level;
    if (c.taken) {
      EXPECT_EQ(page.page->Status(), u"found");
      EXPECT_EQ(SendMessageW(page.Item(114), CB_GETCOUNT, 0, 0), 1) << "both lists read again";
    }
  }
  factory->Release();
}

TEST_F(LookUpTermPage, TheStatusTextIsClearedByItsTimerThroughTheMessageLoop) {
  iTableFactory *factory = Factory(0);
  OpenPage page(factory, {nullptr, nullptr, 1033, 1031, 0});
  ASSERT_TRUE(page.Open());
  page.page->SetStatus(u"written elsewhere");
  EXPECT_EQ(page.Text(121), u"written elsewhere");
  // Posting WM_TIMER by hand spares the wait for a real timer. The number 99 belongs to no status
  // timer, so the text has to survive it.
  PostMessageW(page.window, WM_TIMER, 99, 0);
  page.Pump();
  EXPECT_EQ(page.Text(121), u"written elsewhere") << "another timer";
  PostMessageW(page.window, WM_TIMER, LOOKUP_STATUS_TIMER, 0);
  page.Pump();
  EXPECT_EQ(page.Text(121), u"");
  // The control and the text the page keeps are cleared together.
  EXPECT_EQ(page.page->Status(), u"");
  factory->Release();
}

TEST_F(LookUpTermPage, AChangeForALanguageBothHalvesShareRebindsBothTables) {
  iTableFactory *factory = Factory(0);
  OpenPage page(factory, {u"Größe", u"Größe", 1031, 1031, 8});
  ASSERT_TRUE(page.Open());
  ITableEdit *grids[2] = {page.page->Half(iExchangeDataEdit::kSource).Grid(),
                          page.page->Half(iExchangeDataEdit::kTarget).Grid()};
  for (ITableEdit *grid : grids) {
    ASSERT_TRUE(Bound(grid));
    // Both tables are unbound by hand first; otherwise they would be bound before the message came
    // and the last check would prove nothing.
    Unbind(grid);
  }
  // The message carries the language in its first parameter. Neither half shows 1033, so neither
  // may react, while 1031 must reach both and not stop at the first match.
  PostMessageW(page.window, WM_LOOKUP_PROPERTIES_CHANGED, 1033, 0);
  page.Pump();
  for (ITableEdit *grid : grids) EXPECT_FALSE(Bound(grid)) << "another language";
  PostMessageW(page.window, WM_LOOKUP_PROPERTIES_CHANGED, 1031, 0);
  page.Pump();
  for (ITableEdit *grid : grids) EXPECT_TRUE(Bound(grid));
  factory->Release();
}

// Anna may write English only: the German half's buttons are disabled and its keys do nothing.
TEST_F(LookUpTermPage, WithoutTheWriteRightNothingOfTheLanguageIsWrittenFromButtonsOrKeys) {
  iTableFactory *factory = Factory(1);
  const std::string terms = "SELECT text FROM term WHERE entry_id=8 AND lcid=1031";
  OpenPage page(factory, {u"size", u"Größe", 1033, 1031, 8});
  ASSERT_TRUE(page.Open());
  // The target half's controls have the source half's numbers plus 10: 102 and 112, 103 and 113,
  // 106 and 116.
  for (UINT id : {102u, 103u, 106u}) EXPECT_TRUE(IsWindowEnabled(page.Item(id))) << id;
  for (UINT id : {112u, 113u, 116u}) EXPECT_FALSE(IsWindowEnabled(page.Item(id))) << id;
  // A text that differs from the stored term, so that there is something to write if a key got
  // through.
  SetWindowTextW(page.Item(114), u"Maß");
  for (WPARAM key : {VK_F9, VK_F10, VK_F11}) page.Key(key);
  // A disabled button sends no click itself. The command is sent in its place to show that the
  // page checks the right too and does not lean on the button's state.
  SendMessageW(page.window, WM_COMMAND, MAKEWPARAM(112, BN_CLICKED), LPARAM(page.Item(112)));
  EXPECT_EQ(editserver::ServerRows(folder_, terms), std::vector<std::string>{"Größe"});
  factory->Release();
}

// A delete the server refuses shows the server's message, as a failed save does.
TEST_F(LookUpTermPage, AFailedDeleteShowsTheServersMessage) {
  iTableFactory *factory = Factory(0);
  // The same server with a login it does not know.
  iTableFactory *stranger =
      new iTableFactory(provider_, editserver::Wide(project_["LOOKUP_HOST"]).c_str(), u"1", u"nobody", u"0", u"1");
  {
    OpenPage page(factory, {u"size", u"Größe", 1033, 1031, 8});
    ASSERT_TRUE(page.Open());
    // Changed only after opening, so the terms are read with the good login and the delete alone
    // meets the refusal.
    page.page->Rebind(nullptr, stranger);
    // The key counts as taken although the delete fails; the failure is told through the status
    // line.
    ASSERT_TRUE(page.Key(VK_F11));
    EXPECT_NE(page.page->Status().find(u"Login failed"), std::u16string::npos) << qv::ToUtf8(page.page->Status());
    EXPECT_EQ(page.Text(121), page.page->Status());
  }
  EXPECT_EQ(editserver::ServerRows(folder_, "SELECT text FROM term WHERE id=82"), std::vector<std::string>{"Größe"});
  stranger->Release();
  factory->Release();
}

// Entry 7 has three German terms: choosing one in the list makes it the current term; F7 with an
// empty text deletes nothing and empties the status line.
TEST_F(LookUpTermPage, ChoosingATermInTheListAndDeletingAnEmptyText) {
  iTableFactory *factory = Factory(0);
  OpenPage page(factory, {u"clot", u"Gerinnsel", 1033, 1031, 7});
  ASSERT_TRUE(page.Open());
  auto &german = page.page->Half(iExchangeDataEdit::kTarget);
  HWND combo = page.Item(114);
  // The item is looked up by its text, since its place in the list is not fixed; -1 starts the
  // search at the top.
  const LRESULT item = SendMessageW(combo, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(u"Koagel"));
  ASSERT_GE(item, 0);
  // Setting the selection from code sends the parent no notification, so the one a user's choice
  // would cause is sent by hand next.
  SendMessageW(combo, CB_SETCURSEL, WPARAM(item), 0);
  SendMessageW(page.window, WM_COMMAND, MAKEWPARAM(114, CBN_SELENDOK), LPARAM(combo));
  EXPECT_EQ(std::u16string(german.Text()), u"Koagel");
  ASSERT_GE(german.Current(), 0);
  EXPECT_EQ(std::u16string(german.Terms()->Record(UINT(german.Current())).text), u"Koagel");
  ASSERT_NE(german.Properties(), nullptr);
  EXPECT_EQ(german.Properties()->TermId(), 74);

  // Gives the status line something to lose: without it, an empty status at the end would not show
  // that the key cleared it.
  page.page->SetStatus(u"before");
  SetWindowTextW(combo, u"");
  ASSERT_TRUE(page.Key(VK_F11));
  EXPECT_EQ(page.page->Status(), u"");
  EXPECT_EQ(editserver::ServerRows(folder_, "SELECT COUNT(*) FROM term WHERE entry_id=7 AND lcid=1031"),
            std::vector<std::string>{"3"});
  factory->Release();
}

TEST_F(LookUpTermPage, TheNumberedValues) {
  iTableFactory *factory = Factory(0);
  OpenPage page(factory, {nullptr, nullptr, 1033, 1031, 0});
  IExchangeDataCommand *command = page.page;
  const LONG entry = 8;
  ASSERT_EQ(command->SetValue(7, &entry, 4), S_OK);
  // Sizes are in bytes without a closing null: "Zahnrad" has 7 characters, so 14. The entry set
  // just before must survive this value.
  EXPECT_EQ(command->SetValue(6, u"Zahnrad", 14), S_OK);
  EXPECT_EQ(page.page->EntryId(), 8) << "the target text looks nothing up";
  EXPECT_EQ(command->SetValue(5, u"gear", 8), S_OK);
  EXPECT_EQ(page.page->EntryId(), 0) << "the source text looks its entry up (none without an owner)";
  LOGFONTW font{};
  struct Case {
    DWORD what;
    const void *data;
    ULONG size;
    HRESULT hr;
  } sets[] = {{7, &entry, 3, TYPE_E_BUFFERTOOSMALL}, {8, &entry, 4, S_OK},
              {9, &font, 91, TYPE_E_BUFFERTOOSMALL}, {10, &font, sizeof font, S_OK},
              {11, &entry, 4, E_NOTIMPL}};
  for (const Case &c : sets) EXPECT_EQ(command->SetValue(c.what, c.data, c.size), c.hr) << c.what;
  WCHAR text[8] = {};
  struct Get {
    DWORD what;
    ULONG size;
    HRESULT hr;
    ULONG out;
  } gets[] = {{5, 9, TYPE_E_BUFFERTOOSMALL, 9}, {5, 10, S_OK, 8}, {6, 16, S_OK, 14},
              {7, 3, TYPE_E_BUFFERTOOSMALL, 3}, {8, 4, S_OK, 4},  {1, 16, E_NOTIMPL, 16}};
  // Reading a text needs room for its closing null but reports the size without it. "gear" takes 8
  // + 2 = 10 bytes: 9 fails, 10 succeeds and gives 8. "Zahnrad" needs 14 + 2 = 16, exactly the
  // buffer here. On failure the size passed in is left alone.
  for (const Get &g : gets) {
    ULONG size = g.size;
    EXPECT_EQ(command->GetValue(g.what, text, &size), g.hr) << g.what << " " << g.size;
    EXPECT_EQ(size, g.out) << g.what << " " << g.size;
  }
  void *object = nullptr;
  EXPECT_EQ(command->GetObject(1, IID_IUnknown, &object), E_NOTIMPL);
  EXPECT_EQ(command->Execute(1, 0, 0), S_OK);
  EXPECT_EQ(command->Execute(2, 0, 0), E_NOTIMPL);
  factory->Release();
}

}  // namespace
