// The documents page end to end: test import filters (two claiming .txt files with scores 2
// and 3, a pair filter whose files name their languages and find one partner, a filter that
// converts its files), the page in a host window, files added through the add dialog and
// dropped on the table, the active check box of a pair, and the page's look as a golden
// capture. Then the project object shows the page modally: Cancel restores, OK keeps.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include <win32/qvtest.h>
#include <win32/win32.h>
#include <win32/wstring.h>
#include "automation/dispcall.h"
#include "coretexts.h"
#include "fakefilters.h"
#include "project/docpage.h"
#include "project/projsettings.h"
#include "support/dropobject.h"
#include "support/test_env.h"
#include "user/golden.h"
#include "windows/wnd.h"

namespace {
using namespace std::string_literals;
namespace fs = std::filesystem;

const GUID kLowText{0x51, 0, 0, {1}}, kHighText{0x52, 0, 0, {2}}, kPair{0x53, 0, 0, {3}}, kConvert{0x54, 0, 0, {4}};

class DocumentsPageEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool bound = false;
    if (!bound) {
      CoreTexts().Bind(GetModuleHandleW(nullptr));
      bWnd::RegisterWindowClass(GetModuleHandleW(nullptr));  // the settings dialog's split view
    }
    bound = true;
    folder = qvtest::HomeFolder("docpage-endtoend");
    for (const char *name : {"one.txt", "two.txt", "book.src", "book.trg", "memo.doc", "memo.conv"})
      std::ofstream(folder / name) << "text";
    qvtest::FilterSetup low, high, pair, convert;
    low.title = u"Plain text (simple)";
    low.classId = kLowText;
    low.scores = {{u"txt", 2}};
    low.fileFilter = u"Plain text\0*.txt\0"s;
    low.order = 20;
    high.title = u"Plain text";
    high.classId = kHighText;
    high.scores = {{u"txt", 3}};
    high.fileFilter = u"Text files\0*.TXT\0"s;
    high.order = 10;
    pair.title = u"Bilingual pair";
    pair.classId = kPair;
    pair.scores = {{u"src", 2}, {u"trg", 2}};
    pair.prefetch = true;
    pair.headerSource = 0x407;
    pair.headerTarget = 0x409;
    pair.partners = {Path("book.trg")};
    pair.fileFilter = u"Pairs\0*.src\0"s;
    convert.title = u"Word document";
    convert.classId = kConvert;
    convert.scores = {{u"doc", 2}};
    convert.convertTo = Path("memo.conv");
    for (auto *setup : {&low, &high, &pair, &convert}) {
      filters.push_back(std::make_unique<qvtest::FakeFilter>(*setup));
      host.filters.push_back(filters.back().get());
    }
    top = CreateWindowExW(0, u"Static", u"host", WS_OVERLAPPEDWINDOW, 0, 0, 700, 500, nullptr, nullptr, nullptr,
                          nullptr);
    ASSERT_NE(top, nullptr);
  }
  void TearDown() override {
    if (top) DestroyWindow(top);
    for (auto &filter : filters) EXPECT_EQ(filter->refs, 1) << "every filter released";
  }

  std::u16string Path(const char *name) const { return qv::FromUtf8((folder / name).string()); }

  fs::path folder;
  qvtest::FakeHost host;
  std::vector<std::unique_ptr<qvtest::FakeFilter>> filters;
  HWND top = nullptr;
};

TEST_F(DocumentsPageEndToEnd, FilesAddedAndDroppedGetTheirFiltersPartnersAndLanguages) {
  ProjectDocuments docs;
  auto *page = new iPageAppSettings(docs);
  page->SetHost(static_cast<IHostDepends *>(&host));
  page->SetNoUserInterface(true);
  page->SetProjectPath(u"C:\\Projects\\Manual.qvproject");
  ASSERT_TRUE(page->Create(top));
  HWND window = page->GetHwnd();
  ShowWindow(top, SW_SHOWNA);
  ShowWindow(window, SW_SHOWNA);
  qvtest::ChooseInCombo(window, iPageAppSettings::kSourceCombo, 0x40C);
  qvtest::ChooseInCombo(window, iPageAppSettings::kTargetCombo, 0x40C);

  // The add dialog: one file by its full path, then two by name in the first one's folder.
  qvtest::ui::QueueFileDialogAnswer(Path("one.txt"));
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(iPageAppSettings::kAdd, BN_CLICKED), 0);
  qvtest::ui::QueueFileDialogAnswer(u"\"book.src\" \"memo.doc\"");
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(iPageAppSettings::kAdd, BN_CLICKED), 0);

  // Two files dropped on the table; one of them is listed already.
  IDropTarget *target = nullptr;
  ASSERT_EQ(page->QueryInterface(IID_IDropTarget, reinterpret_cast<void **>(&target)), S_OK);
  IDataObject *data = qvtest::MakeObject({{CF_HDROP, qvtest::Hdrop({Path("two.txt"), Path("one.txt")})}});
  RECT table{};
  GetWindowRect(GetDlgItem(window, iPageAppSettings::kTable), &table);
  POINTL middle{(table.left + table.right) / 2, (table.top + table.bottom) / 2};
  DWORD effect = DROPEFFECT_COPY;
  ASSERT_EQ(target->DragEnter(data, 0, middle, &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
  ASSERT_EQ(target->Drop(data, 0, middle, &effect), S_OK);
  data->Release();
  target->Release();

  struct Row {
    std::u16string path;
    LONG link;
    GUID filter;
    LONG source, target;
  };
  const std::vector<Row> expected{
      {Path("one.txt"), -1, kHighText, 0x40C, 0x40C},  // the higher of two claims
      {Path("book.src"), -1, kPair, 0x407, 0x409},     // the header's languages
      {Path("book.trg"), 1, kPair, 0x40C, 0x409},      // the partner: only its target changes
      {Path("memo.conv"), -1, kConvert, 0x40C, 0x40C}, // converted; the filter found before
      {Path("two.txt"), -1, kHighText, 0x40C, 0x40C},  // dropped
  };
  ASSERT_EQ(docs.Count(), expected.size()) << "one.txt dropped again is refused";
  for (UINT i = 0; i < docs.Count(); ++i) {
    SCOPED_TRACE(qv::ToUtf8(expected[i].path));
    const ProjectDocuments::Document &d = docs.At(i);
    EXPECT_EQ(d.path, expected[i].path);
    EXPECT_EQ(d.link, expected[i].link);
    EXPECT_TRUE(IsEqualGuid(d.filter, expected[i].filter));
    EXPECT_EQ(d.source, expected[i].source);
    EXPECT_EQ(d.target, expected[i].target);
  }
  unsigned parent = 99;
  EXPECT_EQ(page->GetParent(2, &parent), S_OK);
  EXPECT_EQ(parent, 1u) << "the partner's row stands under its source";
  EXPECT_EQ(host.log, (std::vector<std::u16string>{u"W source language changed by import 0x040C to 0x0407",
                                                   u"W target language changed by import 0x040C to 0x0409",
                                                   u"W target language changed by import 0x040C to 0x0409"}));

  // The check box of the source switches its partner with it.
  ITreeListEvents *events = nullptr;
  ASSERT_EQ(page->QueryInterface(IID_ITreeListEvents, reinterpret_cast<void **>(&events)), S_OK);
  unsigned files = static_cast<unsigned>(page->Table().FindColumn(DocumentTable::kFiles));
  events->CellEvent(page->View(), files, 1);
  EXPECT_EQ(docs.At(1).flags & ProjectDocuments::kActive, 0u);
  EXPECT_EQ(docs.At(2).flags & ProjectDocuments::kActive, 0u) << "the partner follows its source";
  events->Release();
  EXPECT_EQ(page->IsPageDirty(), S_OK);
  qvtest::ui::Pump();
  usertest::ExpectMatchesGolden(window, "docpage_documents");

  DestroyWindow(window);
  page->SetHost(nullptr);
  page->Release();
}

// Runs once the modal frame is up: adds one file through the add dialog and ends the frame.
struct ModalScript {
  std::u16string file;
  UINT ending = IDOK;
};
ModalScript *g_script = nullptr;

BOOL CALLBACK FindAddButton(HWND child, LPARAM found) {
  if (GetDlgCtrlID(child) == iPageAppSettings::kAdd) {
    *reinterpret_cast<HWND *>(found) = child;
    return FALSE;
  }
  return TRUE;
}

void CALLBACK DriveFrame(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND frame = GetActiveWindow();
  HWND add = nullptr;
  if (frame) EnumChildWindows(frame, FindAddButton, reinterpret_cast<LPARAM>(&add));
  if (!add || !g_script) return;
  KillTimer(nullptr, timer);
  qvtest::ui::QueueFileDialogAnswer(g_script->file);
  SendMessageW(GetParent(add), WM_COMMAND, MAKEWPARAM(iPageAppSettings::kAdd, BN_CLICKED), 0);
  PostMessageW(frame, WM_COMMAND, g_script->ending, 0);
}

TEST_F(DocumentsPageEndToEnd, TheProjectShowsThePageModallyAndCancelRestoresItsDocuments) {
  IDispatch *dispatch = nullptr;
  ASSERT_EQ(CreateProjectSettings(nullptr, IID_IDispatch, reinterpret_cast<void **>(&dispatch)), S_OK);
  auto *project = static_cast<iDlgProjectSettings *>(static_cast<IDispatchEx *>(dispatch));
  project->SetHost(static_cast<IHostDepends *>(&host));
  CDispCall noUI(dispatch, u"NoUI");
  noUI.AddInt(1);
  noUI.CallGet();
  // OK here only keeps the pages' changes: the project is not saved on close.
  CDispCall(dispatch, u"SaveOnClose").AddInt(0).CallGet();
  ShowWindow(top, SW_SHOWNA);
  struct Case {
    const char *name;
    UINT ending;
    int result;
    UINT count;
  } cases[] = {{"cancel", IDCANCEL, 0, 0}, {"ok", IDOK, 1, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ModalScript script{Path("one.txt"), c.ending};
    g_script = &script;
    SetTimer(nullptr, 0, 20, DriveFrame);
    CDispCall show(dispatch, u"DoModal");
    show.AddInt(static_cast<INT>(reinterpret_cast<INT_PTR>(top)));
    EXPECT_EQ(show.Call(), S_OK);
    EXPECT_EQ(show.Result().vt == VT_I4 ? show.Result().lVal : -1, c.result);
    g_script = nullptr;
    EXPECT_EQ(project->Documents().Count(), c.count);
  }
  EXPECT_TRUE(project->IsChanged()) << "OK keeps the added document";
  project->SetHost(nullptr);
  dispatch->Release();
}

}  // namespace

namespace {

struct TreeSeen {
  bool tree = false;
  int topItems = 0;
  bool pageShown = false;
  bool loadShown = true;
  bool saveShown = true;
};
TreeSeen *g_seen = nullptr;

void CALLBACK LookAtTheDialog(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND frame = GetActiveWindow();
  HWND add = nullptr;
  if (frame) EnumChildWindows(frame, FindAddButton, reinterpret_cast<LPARAM>(&add));
  if (!add || !g_seen) return;
  KillTimer(nullptr, timer);
  g_seen->pageShown = true;
  struct Find {
    static BOOL CALLBACK Tree(HWND child, LPARAM out) {
      if (GetDlgCtrlID(child) == 101) {
        *reinterpret_cast<HWND *>(out) = child;
        return FALSE;
      }
      return TRUE;
    }
    static BOOL CALLBACK Buttons(HWND child, LPARAM out) {
      auto *seen = reinterpret_cast<TreeSeen *>(out);
      if (GetDlgCtrlID(child) == 104) seen->loadShown = IsWindowVisible(child) != FALSE;
      if (GetDlgCtrlID(child) == 105) seen->saveShown = IsWindowVisible(child) != FALSE;
      return TRUE;
    }
  };
  EnumChildWindows(frame, Find::Buttons, reinterpret_cast<LPARAM>(g_seen));
  HWND tree = nullptr;
  EnumChildWindows(frame, Find::Tree, reinterpret_cast<LPARAM>(&tree));
  g_seen->tree = tree != nullptr;
  if (tree)
    for (LPARAM item = SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0); item;
         item = SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, item))
      ++g_seen->topItems;
  PostMessageW(frame, WM_COMMAND, IDCANCEL, 0);
}

TEST_F(DocumentsPageEndToEnd, TheDialogShowsThePageTreeWithTheDocumentsPageOnTopAndOpenOnIt) {
  IDispatch *dispatch = nullptr;
  ASSERT_EQ(CreateProjectSettings(nullptr, IID_IDispatch, reinterpret_cast<void **>(&dispatch)), S_OK);
  auto *project = static_cast<iDlgProjectSettings *>(static_cast<IDispatchEx *>(dispatch));
  project->SetHost(static_cast<IHostDepends *>(&host));
  ShowWindow(top, SW_SHOWNA);
  TreeSeen seen;
  g_seen = &seen;
  SetTimer(nullptr, 0, 20, LookAtTheDialog);
  EXPECT_EQ(project->ShowModal(top), 0);
  g_seen = nullptr;
  EXPECT_TRUE(seen.pageShown) << "the dialog opens on its first page, the documents page";
  EXPECT_TRUE(seen.tree);
  EXPECT_EQ(seen.topItems, 1) << "the documents page is the tree's one top entry";
  EXPECT_FALSE(seen.loadShown) << "no configuration buttons on the documents page";
  EXPECT_FALSE(seen.saveShown);
  project->SetHost(nullptr);
  dispatch->Release();
}

}  // namespace

// ---- closing the dialog: OK saves the project or asks for a name, Cancel drops a new one ----

namespace {
// Commands posted to the open dialog, one a tick; "0" ends the list.
std::vector<WPARAM> g_commands;
int g_posted = 0;

void CALLBACK PressNext(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND frame = GetActiveWindow();
  HWND tree = frame ? GetDlgItem(frame, 101) : nullptr;
  if (!tree) {
    struct Find {
      static BOOL CALLBACK Tree(HWND child, LPARAM out) {
        if (GetDlgCtrlID(child) != 101) return TRUE;
        *reinterpret_cast<HWND *>(out) = child;
        return FALSE;
      }
    };
    if (frame) EnumChildWindows(frame, Find::Tree, reinterpret_cast<LPARAM>(&tree));
  }
  if (!tree) return;
  if (g_posted >= static_cast<int>(g_commands.size())) {
    KillTimer(nullptr, timer);
    return;
  }
  PostMessageW(frame, WM_COMMAND, g_commands[g_posted++], 0);
}
}  // namespace

TEST_F(DocumentsPageEndToEnd, ClosingSavesTheProjectOrAsksForANameAndCancelDropsANewOne) {
  IDispatch *dispatch = nullptr;
  ASSERT_EQ(CreateProjectSettings(nullptr, IID_IDispatch, reinterpret_cast<void **>(&dispatch)), S_OK);
  auto *project = static_cast<iDlgProjectSettings *>(static_cast<IDispatchEx *>(dispatch));
  project->SetHost(static_cast<IHostDepends *>(&host));
  ShowWindow(top, SW_SHOWNA);
  auto run = [&](std::vector<WPARAM> commands) {
    g_commands = std::move(commands);
    g_posted = 0;
    UINT_PTR timer = SetTimer(nullptr, 0, 20, PressNext);
    int result = project->ShowModal(top);
    KillTimer(nullptr, timer);
    qvtest::ui::ClearCommonDialogAnswers();
    qvtest::ui::ClearMessageBoxAnswers();
    return std::make_pair(result, g_posted);
  };
  std::u16string chosen = Path("chosen.qvproject");

  // A new project: OK asks for a name; cancelling that keeps the dialog open, and Cancel
  // then throws the new project away.
  ASSERT_EQ(project->NewProject(), S_OK);
  ASSERT_EQ(project->AddFile(Path("one.txt").c_str(), 1031, 1033), S_OK);
  qvtest::ui::QueueFileDialogAnswer(chosen, IDCANCEL);
  EXPECT_EQ(run({IDOK, IDCANCEL}), std::make_pair(0, 2));
  EXPECT_FALSE(fs::exists(folder / "chosen.qvproject"));
  EXPECT_EQ(project->Documents().Count(), 0u) << "the cancelled new project is reset";
  EXPECT_TRUE(project->Flags() & iDlgProjectSettings::kNewProject);

  // OK with a chosen name writes the project there and closes.
  ASSERT_EQ(project->AddFile(Path("one.txt").c_str(), 1031, 1033), S_OK);
  qvtest::ui::QueueFileDialogAnswer(chosen);
  EXPECT_EQ(run({IDOK, IDCANCEL}), std::make_pair(1, 1));
  EXPECT_TRUE(fs::exists(folder / "chosen.qvproject"));
  EXPECT_EQ(project->ProjectPath(), chosen);
  EXPECT_FALSE(project->Flags() & iDlgProjectSettings::kNewProject);

  // A saved project: OK writes it to its path without asking; Cancel keeps it.
  fs::remove(folder / "chosen.qvproject");
  EXPECT_EQ(run({IDOK, IDCANCEL}), std::make_pair(1, 1));
  EXPECT_TRUE(fs::exists(folder / "chosen.qvproject"));
  EXPECT_EQ(run({IDCANCEL}), std::make_pair(0, 1));
  EXPECT_EQ(project->ProjectPath(), chosen);
  EXPECT_EQ(project->Documents().Count(), 1u);

  // A save that fails asks whether to go on: No keeps the dialog open, Yes closes it.
  fs::remove(folder / "chosen.qvproject");
  fs::create_directories(folder / "chosen.qvproject" / "inside");
  qvtest::ui::QueueMessageBoxAnswer(IDNO);
  EXPECT_EQ(run({IDOK, IDCANCEL}), std::make_pair(0, 2));
  qvtest::ui::QueueMessageBoxAnswer(IDYES);
  EXPECT_EQ(run({IDOK, IDCANCEL}), std::make_pair(1, 1));
  EXPECT_TRUE(fs::is_directory(folder / "chosen.qvproject" / "inside"));
  fs::remove_all(folder / "chosen.qvproject");

  // Without save on close OK writes nothing.
  CDispCall(dispatch, u"SaveOnClose").AddInt(0).CallGet();
  EXPECT_EQ(run({IDOK, IDCANCEL}), std::make_pair(1, 1));
  EXPECT_FALSE(fs::exists(folder / "chosen.qvproject"));

  project->SetHost(nullptr);
  dispatch->Release();
}
