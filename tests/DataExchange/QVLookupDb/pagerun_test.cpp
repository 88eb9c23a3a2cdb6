// The look-up source's settings pages end to end against the private look-up server: page 1 of
// a source in the modal page frame lists the user's term bases once the term-base list is in,
// the builder puts "Status"="approved" into the source filter, OK keeps it, and the source's
// connection string and term list follow it. Both pages are captured as PNG files under the
// test's home ("settings-pages"; QV_TEST_KEEP_HOME keeps them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <win32/com.h>
#include <win32/commctrl.h>
#include <win32/module.h>
#include <win32/qvtest.h>
#include <win32/registry.h>
#include <win32/treetab.h>
#include <win32/user.h>
#include <win32/wstring.h>

#include "connection.h"
#include "exdatapage.h"
#include "lang/multilang.h"
#include "logsink.h"
#include "loginpassword.h"
#include "minidb.h"
#include "recordset.h"
#include "support/test_env.h"
#include "support/testdb.h"
#include "texts.h"

namespace {

// Runs a modal settings dialog without a user by hooking its message fetch. The suite first finds
// or starts a server through the shell script and reads its project file into a shared map, from
// which each test takes host and accounts. The test then points a global at its PAGE_RUN and
// installs PageRunFetch, so each fetch in the modal loop gives Step a chance to act. Step fills in
// the page once its data has arrived and posts OK, which ends the loop and lets the test check the
// results.
int PageRunServer(const std::vector<std::string> &args) {
  std::string command = "'" + std::string(QV_LOOKUP_SERVER_SCRIPT) + "'";
  for (const std::string &a : args) command += " '" + a + "'";
  command += " >/dev/null 2>&1";
  return std::system(command.c_str());
}

// Sets the per-user "Driver" value, or removes it when the name is empty, which is how TearDown
// undoes SetUp. The stored size counts the terminator: "MariaDB" is 7 characters, so 16 bytes are
// written.
void PageRunDriver(const char16_t *name) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvix\\ADO\\SQLOLEDB", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return;
  if (*name)
    RegSetValueExW(key, u"Driver", 0, REG_SZ, reinterpret_cast<const BYTE *>(name),
                   DWORD((std::char_traits<char16_t>::length(name) + 1) * sizeof(char16_t)));
  else
    RegDeleteValueW(key, u"Driver");
  RegCloseKey(key);
}

// What the modal loop does between its messages, one step when the page is ready for it.
struct PAGE_RUN {
  // Borrowed from the test, which keeps its own reference until after the loop has ended.
  iExchangeData *object = nullptr;
  std::filesystem::path shots;
  // 0 while waiting for the page, 1 once OK has been posted, so the input is played a single time.
  int step = 0;
  int fetches = 0;
  std::vector<std::u16string> termBases;
  std::u16string built;
  bool gaveUp = false;
  bool frameIcon = false;

  // Runs on the thread of the dialog, between two messages. It must return at once when something
  // is not ready, because waiting here would stop the messages that bring the data in.
  void Step() {
    using namespace lookuppage;
    // About ten minutes of idle ticks: the run gives up with Cancel rather than hang.
    if (++fetches > 6000 && !gaveUp) {
      // Set before the post so that later fetches do not post Cancel again; the test reads it
      // afterwards to tell a timeout from a wrong result.
      gaveUp = true;
      if (HWND page = object->Page1()->Window()) PostMessageW(GetParent(page), WM_COMMAND, IDCANCEL, 0);
      return;
    }
    HWND page = object->Page1()->Window();
    if (step != 0 || !page) return;
    CLookUpWorker &worker = object->Worker();
    HWND box = GetDlgItem(page, int(kTermBase)), fields = GetDlgItem(page, int(kFields));
    if (!worker.IsDone(CLookUpWorker::kTermBases) || !worker.IsDone(CLookUpWorker::kFieldValues)) return;
    // Finished worker jobs are not taken as proof that the controls are filled, so the combo box
    // and the "Status" entry are checked too. Until both are there, the next fetch tries again.
    if (SendMessageW(box, CB_GETCOUNT, 0, 0) < 2) return;
    const LRESULT status = SendMessageW(fields, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(u"Status"));
    if (status < 0) return;
    for (LRESULT i = 0; i < SendMessageW(box, CB_GETCOUNT, 0, 0); ++i) {
      WCHAR name[128] = {};
      SendMessageW(box, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(name));
      termBases.emplace_back(name);
    }
    // The "Source filter" tab, the field, the operator and the value, then "Set expression".
    HWND tabs = GetDlgItem(page, int(kTabs));
    SendMessageW(tabs, TCM_SETCURSEL, 0, 0);
    // Selecting a tab or a list entry by message does not notify the parent, unlike a click by the
    // user. The page would miss the change, so the notification is sent by hand here and after
    // both list selections below.
    NMHDR header{tabs, kTabs, UINT(TCN_SELCHANGE)};
    SendMessageW(page, WM_NOTIFY, kTabs, reinterpret_cast<LPARAM>(&header));
    SendMessageW(fields, LB_SETCURSEL, WPARAM(status), 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(kFields, LBN_SELCHANGE), reinterpret_cast<LPARAM>(fields));
    HWND operators = GetDlgItem(page, int(kOperators));
    SendMessageW(operators, LB_SETCURSEL,
                 WPARAM(SendMessageW(operators, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(u"="))), 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(kOperators, LBN_SELCHANGE), reinterpret_cast<LPARAM>(operators));
    SetWindowTextW(GetDlgItem(page, int(kValue)), u"approved");
    SendMessageW(GetDlgItem(page, int(kSetExpression)), BM_CLICK, 0, 0);
    // SendMessageW returned only after the click was handled, so the condition can be read
    // straight away.
    built = ControlText(GetDlgItem(page, int(kCondition)));
    HWND frame = GetParent(page);
    frameIcon = SendMessageW(frame, WM_GETICON, ICON_BIG, 0) != 0;
    qvtest::ui::CaptureWindow(frame, (shots / "page1.png").string());
    // Posted rather than sent, so that the frame handles OK from its own loop after Step has
    // returned, with the picture already taken.
    PostMessageW(frame, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(frame, IDOK)));
    step = 1;
  }
};
PAGE_RUN *g_pageRun = nullptr;

// Stands in for GetMessageW in the modal loop and passes its result on unchanged, so the loop
// still sees 0 for WM_QUIT and -1 for an error.
BOOL PageRunFetch(MSG *msg, HWND window, UINT first, UINT last) {
  if (g_pageRun) g_pageRun->Step();
  return GetMessageW(msg, window, first, last);
}

class LookUpSettingsPages : public ::testing::Test {
 protected:
  // A folder given in QV_LOOKUP_SERVER belongs to a server that is already running; started_ then
  // stays false and the teardown leaves that server up. If starting one fails, the project map
  // stays empty and the first assertion in SetUp reports it.
  static void SetUpTestSuite() {
    static HMODULE resources = LoadLibraryW(u"QVLookupDb.dll");
    LookupTexts().Bind(resources);
    const char *given = std::getenv("QV_LOOKUP_SERVER");
    if (given && *given) {
      folder_ = given;
    } else {
      folder_ = qvtest::FreshFolder("lookup-pages-server").string();
      if (PageRunServer({"start", folder_}) != 0) return;
      started_ = true;
    }
    std::ifstream project(folder_ + "/lookup.project");
    for (std::string line; std::getline(project, line);) {
      // Split at the first equals sign, so a value may hold more of them: "A=b=c" gives key "A"
      // and value "b=c".
      const size_t eq = line.find('=');
      if (eq != std::string::npos) project_[line.substr(0, eq)] = line.substr(eq + 1);
    }
  }
  static void TearDownTestSuite() {
    if (started_) PageRunServer({"stop", folder_});
    started_ = false;
    lookup::SetLoginPassword(u"");
  }
  void SetUp() override {
    ASSERT_FALSE(project_["LOOKUP_HOST"].empty()) << "no look-up server in " << folder_;
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    // TearDown also runs after a failed assertion in SetUp, and this flag keeps it from calling
    // CoUninitialize without a matching initialisation.
    initialised_ = true;
    qvtest::UsePrivateOdbcDrivers(qvtest::HomeFolder("odbc"));
    PageRunDriver(u"MariaDB");
    lookup::SetLoginPassword(qv::FromUtf8(project_["LOOKUP_LOGIN_PASSWORD"]));
    ASSERT_EQ(CoCreateInstance(CLSID_QVSqlServerSource, nullptr, CLSCTX_INPROC_SERVER, IID_IExchangeData,
                               reinterpret_cast<void **>(&provider_)),
              S_OK);
  }
  void TearDown() override {
    // The provider has to go before CoUninitialize, while COM is still up for its release.
    if (provider_) provider_->Release();
    PageRunDriver(u"");
    if (initialised_) CoUninitialize();
  }

  IExchangeData *provider_ = nullptr;
  bool initialised_ = false;
  static std::string folder_;
  static bool started_;
  static std::map<std::string, std::string> project_;
};
std::string LookUpSettingsPages::folder_;
bool LookUpSettingsPages::started_ = false;
std::map<std::string, std::string> LookUpSettingsPages::project_;

TEST_F(LookUpSettingsPages, TheSourceFilterBuiltOnPageOneSelectsTheTermList) {
  // Bernd may use two term bases; English to German, no conditions yet.
  CLookUpConnection start;
  start.flags = CLookUpConnection::kPlain;
  start.SetText(CLookUpConnection::kHost, qv::FromUtf8(project_["LOOKUP_HOST"]).c_str());
  start.SetText(CLookUpConnection::kTermBaseId, u"1");
  start.SetText(CLookUpConnection::kUser, qv::FromUtf8(project_["LOOKUP_USER_FORM0"]).c_str());
  start.SetText(CLookUpConnection::kPassword, qv::FromUtf8(project_["LOOKUP_PASSWORD_FORM0"]).c_str());
  start.SetInt(CLookUpConnection::kSourceLcid, 1033);
  start.SetInt(CLookUpConnection::kTargetLcid, 1031);
  auto *log = new CLogSink(true);
  LOOKUP_CREATE record;
  record.provider = provider_;
  record.connection = start.Format();
  record.log = UnkOf(log);
  iExchangeData *object = iExchangeData::Create(record);
  ASSERT_NE(object, nullptr);
  object->PrepareConnection();
  ULONG unfiltered = 0;
  // Counted before any page is shown, as the baseline: 7 rows here against 3 at the end show that
  // the filter did the narrowing.
  ASSERT_EQ(object->GetRecordCount(&unfiltered), S_OK) << qv::ToUtf8(log->All());

  PAGE_RUN run;
  run.object = object;
  run.shots = qvtest::FreshFolder("settings-pages");
  // The global must point at the run before the loop starts, and is cleared right after it because
  // the run lives on this stack frame.
  g_pageRun = &run;
  bDlg::SetModalMessageSource(&PageRunFetch);
  IPropertyPage *page = nullptr;
  ASSERT_EQ(object->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page)), S_OK);
  const HRESULT shown = page->Activate(nullptr, nullptr, TRUE);
  bDlg::SetModalMessageSource(nullptr);
  g_pageRun = nullptr;
  page->Release();
  ASSERT_FALSE(run.gaveUp) << qv::ToUtf8(log->All());
  EXPECT_EQ(shown, S_OK) << "OK ended the frame";
  EXPECT_EQ(run.termBases, (std::vector<std::u16string>{u"Medizin", u"Technik"}));
  EXPECT_EQ(run.built, u"\"Status\"=\"approved\"");
  EXPECT_TRUE(run.frameIcon) << "the frame shows the module's icon";

  // The connection string carries the condition (the term-list conditions are its list fields).
  IMalloc *heap = nullptr;
  CoGetMalloc(1, &heap);
  WCHAR *text = nullptr;
  ULONG length = 0;
  ASSERT_EQ(object->GetConnection(heap, &text, &length), S_OK);
  // Copied by length before the buffer is freed, since the text is needed again below.
  const std::u16string connection(text, length);
  heap->Free(text);
  std::cout << "connection string: " << qv::ToUtf8(connection) << std::endl;
  CLookUpConnection read;
  read.flags = CLookUpConnection::kPlain;  // the source writes it plain, as it was given
  read.Parse(connection);
  EXPECT_EQ(read.Text(CLookUpConnection::kSourceCondition), u"\"Status\"=\"approved\"");

  // Only the approved source term's pairs are left: "clot" with its three German terms.
  ULONG count = 0;
  ASSERT_EQ(object->GetRecordCount(&count), S_OK) << qv::ToUtf8(log->All());
  EXPECT_EQ(unfiltered, 7u);
  EXPECT_EQ(count, 3u);
  // GetNextRecord moves the cursor on, so reading starts from an explicit first row.
  ASSERT_EQ(object->MoveTo(0), S_OK);
  for (ULONG i = 0; i < count; ++i) {
    IRecordQV *row = nullptr;
    ASSERT_EQ(object->GetNextRecord(&row), S_OK);
    ASSERT_EQ(row->GetValue(0, heap, &text, &length), S_OK);
    EXPECT_EQ(std::u16string(text, length), u"clot");
    heap->Free(text);
    row->Release();
  }

  // Page 2, shown in a window of its own for its picture.
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 900, 400, nullptr, nullptr, nullptr, nullptr);
  RECT area{0, 0, 880, 380};
  ASSERT_EQ(static_cast<IPropertyPage *>(object->Page2())->Activate(parent, &area, FALSE), S_OK);
  ASSERT_NE(object->Page2()->Window(), nullptr);
  // The parent was created hidden, so it is shown, without being activated, before the page is
  // captured.
  ShowWindow(parent, SW_SHOWNA);
  static_cast<IPropertyPage *>(object->Page2())->Show(SW_SHOW);
  qvtest::ui::Pump();
  EXPECT_TRUE(qvtest::ui::CaptureWindow(object->Page2()->Window(), (run.shots / "page2.png").string()));
  // Done while the parent still exists, because destroying a window takes its child windows with
  // it.
  static_cast<IPropertyPage *>(object->Page2())->Deactivate();
  DestroyWindow(parent);
  EXPECT_TRUE(std::filesystem::exists(run.shots / "page1.png"));
  EXPECT_TRUE(std::filesystem::exists(run.shots / "page2.png"));
  std::cout << "page pictures: " << run.shots.string() << std::endl;
  object->Release();
  log->Release();
}

}  // namespace
