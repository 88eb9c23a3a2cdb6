// The omission learner in the real core, in-process: the sample project with the learner's
// page set to the global selection file is checked; the completeness check hands the learner
// the source text of the identical segment 13 of quickstart.html.ttx; on the page "No error >>"
// learns it and hiding the page writes the global file; the next check no longer reports it.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <interfaces/errorlist.h>
#include <interfaces/frame.h>
#include <interfaces/learning.h>
#include <interfaces/plugin.h>
#include <interfaces/proppage.h>
#include <win32/listview.h>
#include <win32/module.h>
#include <win32/shfolder.h>
#include <win32/wstring.h>
#include "automation/dispcall.h"
#include "objects/module.h"
#include "support/test_env.h"

namespace {
namespace fs = std::filesystem;

// Serves two lookups: the row in the learner's error list and the bytes of the entry in the global
// file. It holds no character that the file writer escapes (&, <, >, quotes), so the same text
// matches in both places.
const char16_t kSegment13[] = u"You can add more folders later.";

fs::path RoamingFolder() {
  WCHAR path[MAX_PATH] = u"";
  SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, path);
  return qv::ToUtf8(path);
}

std::string WholeFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The completeness findings of identical segments (1.6.1.1) in quickstart.html.ttx.
int IdenticalInQuickstart(IDispatch *app) {
  // A result of -1 means the error list could not be fetched at all, which keeps that failure
  // apart from 0, a list without such findings.
  CDispCall list(app, u"ErrorList");
  if (list.CallGet() != S_OK || list.Result().vt != VT_DISPATCH || !list.Result().pdispVal) return -1;
  IErrorListReport *report = nullptr;
  if (FAILED(list.Result().pdispVal->QueryInterface(IID_IErrorListReport, reinterpret_cast<void **>(&report))))
    return -1;
  ULONG count = 0;
  report->GetErrorCount(&count);
  int found = 0;
  for (ULONG i = 0; i < count; ++i) {
    ERROR_INFO info{};
    info.size = sizeof(info);
    // The flag and the pointer are both checked first, because building a u16string from a null
    // errorId is undefined. A record without an error id is skipped, not counted.
    if (report->GetError(i, &info) != S_OK || !(info.flags & ERRINFO_ERRORID) || !info.errorId) continue;
    const std::u16string file = info.sourceFile ? info.sourceFile : u"";
    if (std::u16string(info.errorId) == u"1.6.1.1" && file.find(u"quickstart.html.ttx") != std::u16string::npos)
      ++found;
  }
  report->Release();
  return found;
}

TEST(OmissionLearnerEndToEnd, LearnedOnThePageNotReportedAgain) {
  const fs::path work = qvtest::FreshFolder("omission_endtoend");
  const fs::path lists = work / "lists";
  fs::create_directories(lists);
  fs::create_directories(RoamingFolder() / "Quorvix");
  // This folder setting is what places the global selection file in "lists", as the path check
  // further down confirms. The temporary stream closes at the end of the statement, so the file is
  // complete before the core is loaded.
  std::ofstream(RoamingFolder() / "Quorvix" / "QVFront.xml")
      << "<config><Common><page Name=\"General\"><page Name=\"Paths\"><Path name=\"WordLists\">" << lists.string()
      << "</Path></page></page></Common></config>";
  // The test works on a copy, so the project written below and whatever the runs produce stay out
  // of the source tree.
  fs::copy(fs::path(QV_SOURCE_DIR) / "examples" / "demo", work / "demo", fs::copy_options::recursive);
  // The learner keeps the texts of the file checked last: the project checks quickstart.html.ttx only.
  std::string project = std::regex_replace(WholeFile(work / "demo" / "demo.qvproject"),
                                           std::regex("<File link=[^>]*>(?!quickstart)[^<]*</File>"), "");
  // The last closing tag ends the outermost page at the end of the text, so inserting in front of
  // it makes the new page that element's last child.
  const size_t end = project.rfind("</page>");
  ASSERT_NE(end, std::string::npos);
  project.insert(end,
                 "<page Name=\"Learning\" clsid=\"{C2992AAB-9DC8-43A2-8279-F6E5191DDB32}\"><page Name=\"Missing "
                 "translations\" clsid=\"{4BA8F073-D0DE-3888-894E-6C32C71846C0}\"><val "
                 "Name=\"omitted_translation_learning_global_project\">1</val></page></page>");
  const fs::path learnProject = work / "demo" / "learn.qvproject";
  std::ofstream(learnProject) << project;


  HMODULE core = LoadLibraryW(u"QVCore.dll");
  ASSERT_NE(core, nullptr);
  auto get = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(core, "DllGetClassObject"));
  ASSERT_NE(get, nullptr);
  IFrameClient *client = nullptr;
  // The entry point is asked for IFrameClient directly with a null class id, so no class factory
  // is involved here.
  ASSERT_EQ(get(GUID_NULL, IID_IFrameClient, reinterpret_cast<void **>(&client)), S_OK);
  IDispatch *app = nullptr;
  ASSERT_EQ(client->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&app)), S_OK);
  // Set ahead of the project load so that it is already in force for the load and both check runs.
  CDispCall(app, u"NoUI").AddInt(1).CallGet();
  CDispCall settings(app, u"DlgProjectSettings");
  ASSERT_EQ(settings.CallGet(), S_OK);
  ASSERT_EQ(settings.Result().vt, VT_DISPATCH);
  CDispCall load(settings.Result().pdispVal, u"Load");
  load.AddString(learnProject.u16string().c_str());
  // Starts at 0 so that a call returning S_OK without filling in an answer still fails the check
  // below.
  INT loaded = 0;
  ASSERT_EQ(load.CallInt(&loaded), S_OK);
  ASSERT_NE(loaded, 0);
  // Both runs go through the same app object and loaded project, so the only thing the test
  // changes between the two counts is what was learned on the page.
  auto analyse = [&] {
    CDispCall run(app, u"Analyse");
    run.AddInt(0);
    INT started = 0;
    EXPECT_EQ(run.CallInt(&started), S_OK);
    return IdenticalInQuickstart(app);
  };
  const int before = analyse();
  // Only a lower bound, since the file may hold other identical segments; the later check compares
  // the difference. A -1 from a failed fetch is caught here too.
  EXPECT_GE(before, 1) << "segment 13 is identical";

  // The learner as the completeness check finds it.
  IEnumShareData *plugins = nullptr;
  ASSERT_EQ(app->QueryInterface(IID_IEnumShareData, reinterpret_cast<void **>(&plugins)), S_OK);
  IOmittedTranslationLearning *learning = nullptr;
  ULONG fetched = 0;
  plugins->Reset();
  ASSERT_EQ(plugins->Next(1, IID_IOmittedTranslationLearning, reinterpret_cast<void **>(&learning), &fetched), S_OK);
  plugins->Release();
  ASSERT_NE(learning, nullptr);
  const WCHAR *path = nullptr;
  ASSERT_EQ(learning->GetSelectionFile(&path), S_OK);
  const fs::path global = lists / "OmittedTranslationSelectionGlobal.dat";
  // Only the end is compared: the learner joins folder and name with a backslash, while the test's
  // own path uses the separator of std::filesystem.
  EXPECT_TRUE(std::u16string(path).ends_with(u"lists\\OmittedTranslationSelectionGlobal.dat")) << qv::ToUtf8(path);
  IPropertyPage *page = nullptr;
  ASSERT_EQ(learning->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page)), S_OK);
  HWND parent =
      CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPEDWINDOW, 0, 0, 900, 520, nullptr, nullptr, nullptr, nullptr);
  RECT area{0, 0, 800, 420};
  // Activation has to follow the first run, because that run hands over the texts that fill the
  // error list. The page's window can be asked for only afterwards.
  ASSERT_EQ(page->Activate(parent, &area, FALSE), S_OK);
  HWND window = nullptr;
  IOleWindow *ole = nullptr;
  ASSERT_EQ(page->QueryInterface(IID_IOleWindow, reinterpret_cast<void **>(&ole)), S_OK);
  ole->GetWindow(&window);
  ole->Release();
  ASSERT_NE(window, nullptr);
  // The handed-over text is a row of the error list; "No error >>" learns it.
  HWND errors = GetDlgItem(window, 203);
  // Stays -1 when no row matches, which the assertion after the loop reports. The text buffer is
  // cleared for each row, so a read that yields nothing cannot match the previous row's text.
  int row = -1;
  for (int i = 0; i < ListView_GetItemCount(errors); ++i) {
    WCHAR text[300] = {};
    LVITEMW item{};
    item.pszText = text;
    item.cchTextMax = 300;
    SendMessageW(errors, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    if (std::u16string(text) == kSegment13) row = i;
  }
  ASSERT_GE(row, 0) << "the completeness check hands over segment 13's source text";
  LVITEMW selected{};
  // The mask limits the change to the selection bit; the learn button then acts on the selected
  // rows.
  selected.stateMask = LVIS_SELECTED;
  selected.state = LVIS_SELECTED;
  SendMessageW(errors, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&selected));
  // SendMessageW returns only after the click has been handled, so the text is already learned
  // when the page is hidden.
  SendMessageW(GetDlgItem(window, 207), BM_CLICK, 0, 0);
  page->Show(SW_HIDE);  // read back: the global file is written
  page->Deactivate();
  page->Release();
  DestroyWindow(parent);
  const std::string written = WholeFile(global);
  std::string expected;
  // The file is UTF-16 with the low byte first, so ">" becomes 3E 00 and "Y" becomes 59 00. The
  // enclosing brackets make the search match a whole entry, not a longer text that merely contains
  // the segment.
  for (char16_t c : std::u16string(u">") + kSegment13 + u"<") {
    expected.push_back(static_cast<char>(c & 0xFF));
    expected.push_back(static_cast<char>(c >> 8));
  }
  EXPECT_NE(written.find(expected), std::string::npos);

  // Exactly one finding must go: with 3 before, 2 are expected. A smaller count would mean that
  // learning this text also silenced other segments.
  EXPECT_EQ(analyse(), before - 1) << "the learned segment is no longer reported";
  learning->Release();
  app->Release();
  client->Release();
  FreeLibrary(core);
}
}  // namespace
