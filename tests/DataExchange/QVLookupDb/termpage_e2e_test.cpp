// The term editing page end to end: a JScript takes Edit of a look-up source, sets the source
// term "printer" and the target term "Drucker" and runs the page modally. The test drives the
// page by posted messages whenever the modal loop has nothing left to do: "Druckgerät" typed into
// the target combo and F10 add the term; in the new term's fresh property row the name menu
// picks "Status", "approved" is typed and F9 writes it. The server's tables then hold both, and
// a picture of the page is kept in the test's output folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <win32/controls.h>
#include <win32/menu.h>
#include <win32/qvtest.h>
#include <win32/user.h>
#include <win32/userinput.h>

#include "editserver.h"
#include "recordset.h"
#include "support/script_env.h"
#include "termeditpage.h"
#include "windows/dlg.h"

namespace {

namespace fs = std::filesystem;
using editserver::Server;
using editserver::ServerRows;

// The steps, one each time the modal loop is idle.
struct Driver {
  iExchangeData *source = nullptr;
  int step = 0;
  int idle = 0;
  bool listHeldIt = false, written = false, captured = false;
  std::string picture;
  HWND frame = nullptr, page = nullptr;
};
Driver *g_driver = nullptr;

BOOL CALLBACK FindPage(HWND window, LPARAM data) {
  auto *driver = reinterpret_cast<Driver *>(data);
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (GetDlgItem(child, IDC_LOOKUP_TARGET_TERMS)) {
      driver->frame = window;
      driver->page = child;
      return FALSE;
    }
  return TRUE;
}

// The row of the name menu's item "Status" for the row, 0 when none.
UINT StatusCommand(iPropertiesOfTerm *properties, UINT row) {
  HMENU owner = nullptr;
  HMENU menu = properties->NameMenu(row, &owner);
  UINT command = 0;
  for (int i = 0; menu && i < GetMenuItemCount(menu) && !command; ++i) {
    WCHAR text[64] = {};
    if (GetMenuStringW(menu, UINT(i), text, 64, MF_BYPOSITION) > 0 && std::u16string(text) == u"Status")
      command = GetMenuItemID(menu, i);
  }
  if (owner) DestroyMenu(owner);
  return command;
}

void Step(Driver &d) {
  if (!d.page) EnumThreadWindows(GetCurrentThreadId(), FindPage, reinterpret_cast<LPARAM>(&d));
  if (!d.page) return;
  HWND combo = GetDlgItem(d.page, IDC_LOOKUP_TARGET_TERMS);
  iExchangeDataEdit *page = d.source->TermEditor();
  auto close = [&] {
    PostMessageW(d.frame, WM_COMMAND, IDOK, 0);
    d.step = 9;
  };
  switch (d.step) {
    case 0:
      SetWindowTextW(combo, u"Druckgerät");
      PostMessageW(combo, WM_KEYDOWN, VK_F10, 0);
      d.step = 1;
      return;
    case 1: {
      d.listHeldIt = SendMessageW(combo, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(u"Druckgerät")) >= 0;
      iPropertiesOfTerm *properties = page ? page->Half(iExchangeDataEdit::kTarget).Properties() : nullptr;
      if (!d.listHeldIt || !properties || properties->Rows().VisibleCount() != 1) return close();
      const UINT command = StatusCommand(properties, 0);
      if (!command || !properties->RunNameCommand(0, command)) return close();
      if (properties->SetText(1, 0, u"approved") != S_OK) return close();
      PostMessageW(combo, WM_KEYDOWN, VK_F9, 0);
      d.step = 2;
      return;
    }
    case 2: {
      iPropertiesOfTerm *properties = page ? page->Half(iExchangeDataEdit::kTarget).Properties() : nullptr;
      d.written = properties && properties->Rows().VisibleCount() == 2 &&
                  std::u16string(properties->GetText(0, 0)) == u"Status" &&
                  std::u16string(properties->GetText(1, 0)) == u"approved" && properties->Rows().Record(0).valueId != 0;
      UpdateWindow(d.frame);
      d.captured = qvtest::ui::CaptureWindow(d.page, d.picture);
      return close();
    }
    default:
      if (++d.idle % 100 == 0) close();  // the page should have ended
      return;
  }
}

// The modal loop's message source: the queue, and the next step whenever it is empty.
BOOL DrivenGetMessage(MSG *msg, HWND window, UINT first, UINT last) {
  for (int i = 0; i < 1000; ++i) {
    if (PeekMessageW(msg, window, first, last, PM_REMOVE)) return msg->message != WM_QUIT;
    if (g_driver) Step(*g_driver);
  }
  return GetMessageW(msg, window, first, last);
}

class LookUpTermPageEndToEnd : public Server {};

TEST_F(LookUpTermPageEndToEnd, AScriptEditsAnEntryAndTheServerKeepsTheTermAndItsProperty) {
  // The entry of the run, as it was before any earlier run.
  ServerRows(folder_,
             "DELETE fv FROM field_value fv JOIN term t ON t.id = fv.term_id WHERE t.text = 'Druckgerät';"
             "DELETE FROM term WHERE text = 'Druckgerät';"
             "INSERT IGNORE INTO entry (id, termbase_id) VALUES (20, 1);"
             "INSERT IGNORE INTO term (id, entry_id, lcid, text) VALUES (201, 20, 1033, 'printer'),"
             " (202, 20, 1031, 'Drucker');");
  ASSERT_EQ(ServerRows(folder_, "SELECT text FROM term WHERE entry_id = 20 ORDER BY id"),
            (std::vector<std::string>{"printer", "Drucker"}));
  CLookUpConnection c;
  c.flags = CLookUpConnection::kPlain;
  c.SetText(CLookUpConnection::kHost, editserver::Wide(project_["LOOKUP_HOST"]).c_str());
  c.SetText(CLookUpConnection::kTermBaseId, u"1");
  c.SetText(CLookUpConnection::kUser, editserver::Wide(project_["LOOKUP_USER_FORM0"]).c_str());
  c.SetText(CLookUpConnection::kPassword, editserver::Wide(project_["LOOKUP_PASSWORD_FORM0"]).c_str());
  c.SetInt(CLookUpConnection::kSourceLcid, 1033);
  c.SetInt(CLookUpConnection::kTargetLcid, 1031);
  LOOKUP_CREATE record;
  record.provider = provider_;
  record.connection = c.Format();
  iExchangeData *source = iExchangeData::Create(record);
  ASSERT_NE(source, nullptr);

  const fs::path folder = qvtest::HomeFolder("lookup_termpage");
  fs::create_directories(folder);
  const fs::path picture = folder / "termpage.png";
  fs::remove(picture);
  Driver driver;
  driver.source = source;
  driver.picture = picture.string();
  g_driver = &driver;
  bDlg::SetModalMessageSource(DrivenGetMessage);
  {
    qvtest::Script script;
    ASSERT_NE(script.engine, nullptr);
    script.site->AddItem(u"Source", source->AsDispatch());
    ASSERT_EQ(script.engine->AddNamedItem(u"Source", SCRIPTITEM_ISVISIBLE), S_OK);
    EXPECT_EQ(script.EvalText(u"var page = Source.Edit;"
                              u"page.SourceTerm = 'printer';"
                              u"page.TargetTerm = 'Drucker';"
                              u"page.DoModal(0);"
                              u"page.SourceTerm + '/' + page.TargetTerm"),
              u"printer/Druckgerät");
  }
  bDlg::SetModalMessageSource(nullptr);
  g_driver = nullptr;
  EXPECT_TRUE(driver.listHeldIt) << "the new term in the target list";
  EXPECT_TRUE(driver.written) << "the property row read back from the server";
  EXPECT_TRUE(driver.captured);
  EXPECT_TRUE(fs::exists(picture));
  EXPECT_EQ(ServerRows(folder_, "SELECT text FROM term WHERE text = 'Druckgerät'"),
            std::vector<std::string>{"Druckgerät"});
  EXPECT_EQ(ServerRows(folder_, "SELECT t.entry_id, f.name, fv.value FROM field_value fv JOIN term t ON t.id = "
                                "fv.term_id JOIN field f ON f.id = fv.field_id WHERE t.text = 'Druckgerät'"),
            std::vector<std::string>{"20\tStatus\tapproved"});
  source->Release();
}

}  // namespace
