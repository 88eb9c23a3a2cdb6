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
#include <functional>
#include "automation/dispcall.h"
#include "objects/node.h"
#include "objects/unk.h"
#include "coretexts.h"
#include "fakefilters.h"
#include "project/docpage.h"
#include "project/projsettings.h"
#include "settings/templatespage.h"
#include "support/dropobject.h"
#include "support/fakeprofile.h"
#include "support/test_env.h"
#include "user/golden.h"
#include "windows/wnd.h"

namespace {
using namespace std::string_literals;
namespace fs = std::filesystem;

// Each id differs in its first field and its first trailing byte, so the filter id stored with a
// document shows which of the four fake filters claimed it.
const GUID kLowText{0x51, 0, 0, {1}}, kHighText{0x52, 0, 0, {2}}, kPair{0x53, 0, 0, {3}}, kConvert{0x54, 0, 0, {4}};

// Gives each test a folder of small files, four fake filters, a host that lists them and a hidden
// window to open dialogs on. The host keeps raw pointers to objects that the filters vector owns.
// A test therefore has to detach and release its page or project before it ends, because TearDown
// then counts the references left on each filter.
class DocumentsPageEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetUp runs for each test, but the texts and the window class belong to the whole process, so
    // they are bound and registered on the first run only.
    static bool bound = false;
    if (!bound) {
      CoreTexts().Bind(GetModuleHandleW(nullptr));
      bWnd::RegisterWindowClass(GetModuleHandleW(nullptr));  // the settings dialog's split view
    }
    bound = true;
    folder = qvtest::HomeFolder("docpage-endtoend");
    // The files all hold the same word, so the name is what sets one apart from another. They have
    // to exist on disk before a test adds or drops them.
    for (const char *name : {"one.txt", "two.txt", "book.src", "book.trg", "memo.doc", "memo.conv"})
      std::ofstream(folder / name) << "text";
    qvtest::FilterSetup low, high, pair, convert;
    // Both text filters claim "txt", this one with 2 and the next with 3. The weaker one is pushed
    // to the host first, so a choice that simply took the first claimant would give kLowText and
    // fail the expected rows.
    low.title = u"Plain text (simple)";
    low.classId = kLowText;
    low.scores = {{u"txt", 2}};
    // The s suffix builds the string with its full length. From a plain literal the string would
    // end at the first embedded null and lose the "*.txt" part.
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
    // Both header languages differ from the 0x40C that the first test picks on the page, so a
    // language taken from the header can be told from one taken from the combo boxes.
    pair.headerSource = 0x407;
    pair.headerTarget = 0x409;
    // The partner is not picked in the add dialog by the test. It gets into the list only because
    // the filter reports it for book.src.
    pair.partners = {Path("book.trg")};
    pair.fileFilter = u"Pairs\0*.src\0"s;
    convert.title = u"Word document";
    convert.classId = kConvert;
    convert.scores = {{u"doc", 2}};
    // No filter here has a score for "conv", so the converted document can only get kConvert from
    // the claim made on memo.doc before the conversion.
    convert.convertTo = Path("memo.conv");
    for (auto *setup : {&low, &high, &pair, &convert}) {
      // Each filter lives in its own allocation, so the raw pointer handed to the host stays valid
      // while the vector grows.
      filters.push_back(std::make_unique<qvtest::FakeFilter>(*setup));
      host.filters.push_back(filters.back().get());
    }
    // The window is created without WS_VISIBLE. Tests that need visible children show it
    // themselves, since IsWindowVisible is false for a child as long as one of its parents is
    // hidden.
    top = CreateWindowExW(0, u"Static", u"host", WS_OVERLAPPEDWINDOW, 0, 0, 700, 500, nullptr, nullptr, nullptr,
                          nullptr);
    ASSERT_NE(top, nullptr);
  }
  // The window goes first, then the counts are compared. A count of 1 is the one each filter
  // started with; a higher one means that a page or project still holds a filter.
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

// Runs the page directly in the host window, without the project dialog around it, and follows
// five documents through the add dialog, the drop and the check box.
TEST_F(DocumentsPageEndToEnd, FilesAddedAndDroppedGetTheirFiltersPartnersAndLanguages) {
  // The page works on this very list, as the counts read from it below show, so it is declared
  // before the page and has to outlive it.
  ProjectDocuments docs;
  auto *page = new iPageAppSettings(docs);
  page->SetHost(static_cast<IHostDepends *>(&host));
  page->SetNoUserInterface(true);
  page->SetProjectPath(u"C:\\Projects\\Manual.qvproject");
  ASSERT_TRUE(page->Create(top));
  HWND window = page->GetHwnd();
  ShowWindow(top, SW_SHOWNA);
  ShowWindow(window, SW_SHOWNA);
  // The languages are chosen before any file is added because a new document takes the current
  // choice: one.txt ends with 0x40C for both. Choosing the same value twice makes each later
  // change by an import visible.
  qvtest::ChooseInCombo(window, iPageAppSettings::kSourceCombo, 0x40C);
  qvtest::ChooseInCombo(window, iPageAppSettings::kTargetCombo, 0x40C);

  // The add dialog: one file by its full path, then two by name in the first one's folder.
  qvtest::ui::QueueFileDialogAnswer(Path("one.txt"));
  // The answer is queued before the click because SendMessageW returns only after the page has
  // handled the command, and by then the file dialog has already come and gone.
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(iPageAppSettings::kAdd, BN_CLICKED), 0);
  qvtest::ui::QueueFileDialogAnswer(u"\"book.src\" \"memo.doc\"");
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(iPageAppSettings::kAdd, BN_CLICKED), 0);

  // Two files dropped on the table; one of them is listed already.
  IDropTarget *target = nullptr;
  // The drop target is fetched and called through its COM interface, in the order that OLE itself
  // uses: DragEnter with the data object, then Drop.
  ASSERT_EQ(page->QueryInterface(IID_IDropTarget, reinterpret_cast<void **>(&target)), S_OK);
  IDataObject *data = qvtest::MakeObject({{CF_HDROP, qvtest::Hdrop({Path("two.txt"), Path("one.txt")})}});
  RECT table{};
  GetWindowRect(GetDlgItem(window, iPageAppSettings::kTable), &table);
  // IDropTarget takes screen coordinates, which is what GetWindowRect delivers, so the middle of
  // the table needs no conversion.
  POINTL middle{(table.left + table.right) / 2, (table.top + table.bottom) / 2};
  // The effect is passed in as the allowed one and comes back as the accepted one. It must still
  // be a copy after DragEnter, and the same variable then goes into Drop.
  DWORD effect = DROPEFFECT_COPY;
  ASSERT_EQ(target->DragEnter(data, 0, middle, &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
  ASSERT_EQ(target->Drop(data, 0, middle, &effect), S_OK);
  data->Release();
  target->Release();

  struct Row {
    std::u16string path;
    // Index of the document that this one belongs to, or -1 for none. book.trg stands at index 2
    // and links to 1, the place of book.src.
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
  // The dialog names one.txt, book.src and memo.doc, the filter adds book.trg and the drop brings
  // two.txt and one.txt: six entries, of which the repeated one.txt is refused, leaving five. The
  // check is an ASSERT because the loop below indexes expected with the document's number.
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
  // Starts at a value that is no row here, so a call that returns S_OK without writing the parent
  // is noticed.
  unsigned parent = 99;
  EXPECT_EQ(page->GetParent(2, &parent), S_OK);
  EXPECT_EQ(parent, 1u) << "the partner's row stands under its source";
  // Two documents give three entries: book.src changes both languages, from 0x40C to 0x407 and to
  // 0x409, while book.trg keeps its source and changes only the target. The other documents must
  // add nothing to the log.
  EXPECT_EQ(host.log, (std::vector<std::u16string>{u"W source language changed by import 0x040C to 0x0407",
                                                   u"W target language changed by import 0x040C to 0x0409",
                                                   u"W target language changed by import 0x040C to 0x0409"}));

  // The check box of the source switches its partner with it.
  ITreeListEvents *events = nullptr;
  ASSERT_EQ(page->QueryInterface(IID_ITreeListEvents, reinterpret_cast<void **>(&events)), S_OK);
  unsigned files = static_cast<unsigned>(page->Table().FindColumn(DocumentTable::kFiles));
  // The click is played as a cell event on row 1, which is book.src. The flag must then be clear
  // in document 1 and also in document 2, which was not clicked.
  events->CellEvent(page->View(), files, 1);
  EXPECT_EQ(docs.At(1).flags & ProjectDocuments::kActive, 0u);
  EXPECT_EQ(docs.At(2).flags & ProjectDocuments::kActive, 0u) << "the partner follows its source";
  events->Release();
  // For a property page S_OK means that there are changes to apply and S_FALSE that there are
  // none.
  EXPECT_EQ(page->IsPageDirty(), S_OK);
  // Waiting messages are handled first so that the window has painted its final state when it is
  // captured.
  qvtest::ui::Pump();
  usertest::ExpectMatchesGolden(window, "docpage_documents");

  // The window is destroyed while the page still has its host, then the host is detached and the
  // page released. After this no filter may be held, which TearDown checks.
  DestroyWindow(window);
  page->SetHost(nullptr);
  page->Release();
}

// Runs once the modal frame is up: adds one file through the add dialog and ends the frame.
struct ModalScript {
  std::u16string file;
  // Command id posted to the frame once the file has been added: IDOK keeps the page's changes,
  // IDCANCEL drops them.
  UINT ending = IDOK;
};
// A timer procedure gets no pointer of its own, so the script is handed over here. It points to a
// local of the running test and is set back to null after the modal call; a tick that finds null
// does nothing.
ModalScript *g_script = nullptr;

// EnumChildWindows visits children at every depth, so the button is found although it sits on a
// page inside the frame. Returning FALSE ends the search; without a match the caller's handle
// stays null.
BOOL CALLBACK FindAddButton(HWND child, LPARAM found) {
  if (GetDlgCtrlID(child) == iPageAppSettings::kAdd) {
    *reinterpret_cast<HWND *>(found) = child;
    return FALSE;
  }
  return TRUE;
}

// The modal loop dispatches the timer, which is how test code gets to run while DoModal or
// ShowModal has not returned. Early ticks, before the documents page with its add button exists,
// return and leave the timer running for another try.
void CALLBACK DriveFrame(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND frame = GetActiveWindow();
  HWND add = nullptr;
  if (frame) EnumChildWindows(frame, FindAddButton, reinterpret_cast<LPARAM>(&add));
  if (!add || !g_script) return;
  // The timer is stopped before the click because the add command opens a dialog with its own
  // message loop, in which a further tick would run this function again.
  KillTimer(nullptr, timer);
  qvtest::ui::QueueFileDialogAnswer(g_script->file);
  // The click is sent to the button's parent, the page that handles the command, and is finished
  // when the call returns. The frame itself is the target only of the closing command.
  SendMessageW(GetParent(add), WM_COMMAND, MAKEWPARAM(iPageAppSettings::kAdd, BN_CLICKED), 0);
  // Posted rather than sent, so the dialog ends from its own message loop after this callback has
  // returned.
  PostMessageW(frame, WM_COMMAND, g_script->ending, 0);
}

// One project goes through both endings. Cancel comes first and must leave the list empty; OK then
// adds the same file again and must leave one document.
TEST_F(DocumentsPageEndToEnd, TheProjectShowsThePageModallyAndCancelRestoresItsDocuments) {
  IDispatch *dispatch = nullptr;
  ASSERT_EQ(CreateProjectSettings(nullptr, IID_IDispatch, reinterpret_cast<void **>(&dispatch)), S_OK);
  // The pointer is cast down in two steps because the object is reached through its IDispatchEx
  // base. This works only because CreateProjectSettings makes the object in this process, so the
  // interface pointer is the object itself and not a proxy.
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
    // What DoModal returns through its result variant: 0 for Cancel and 1 for OK.
    int result;
    UINT count;
  } cases[] = {{"cancel", IDCANCEL, 0, 0}, {"ok", IDOK, 1, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ModalScript script{Path("one.txt"), c.ending};
    g_script = &script;
    // A timer without a window belongs to the thread and fires only while messages are pumped. It
    // can therefore be started before DoModal and first runs inside the dialog's loop.
    SetTimer(nullptr, 0, 20, DriveFrame);
    CDispCall show(dispatch, u"DoModal");
    // The window handle travels as a 32-bit integer argument. Windows keeps handles within 32
    // significant bits in 64-bit processes too, so the cast loses nothing.
    show.AddInt(static_cast<INT>(reinterpret_cast<INT_PTR>(top)));
    EXPECT_EQ(show.Call(), S_OK);
    // A result of another type becomes -1, which matches neither expected value and so fails in
    // both cases.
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

// What the timer callback saw in the open dialog. Each field starts at the opposite of what the
// dialog test expects, so the test fails if the callback does not get to look.
struct TreeSeen {
  bool tree = false;
  int topItems = 0;
  bool pageShown = false;
  bool loadShown = true;
  bool saveShown = true;
};
TreeSeen *g_seen = nullptr;

// Waits like DriveFrame until the add button exists. Finding that button is also the proof that
// the documents page is the one shown.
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
    // Both buttons are picked up in one pass, so the enumeration goes on to the end instead of
    // stopping at a match.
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
  // Starts at the first root entry and follows its siblings. Entries below a root are not visited,
  // so topItems counts the top level only.
  if (tree)
    for (LPARAM item = SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0); item;
         item = SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, item))
      ++g_seen->topItems;
  PostMessageW(frame, WM_COMMAND, IDCANCEL, 0);
}

// The callback closes the dialog with Cancel, hence the 0 from ShowModal. All that the test judges
// is what was recorded in between.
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
// Index of the next command and at the same time the number handled so far. If the dialog closes
// early the later commands stay unused, and the count shows it.
int g_posted = 0;
// In the command list: Ctrl goes down (and stays down until the test lets it go).
constexpr WPARAM kHoldCtrl = 0xFFFF0001;

// Takes one command from the list per tick, but only while the active window contains the page
// tree. While a file dialog or a message box is in front, no command is used up, so the list stays
// in step with the project dialog.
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
  // Reached only if the dialog is still open after the last command. Otherwise the timer goes on
  // after the dialog has closed, which is why the tests kill it themselves after ShowModal.
  if (g_posted >= static_cast<int>(g_commands.size())) {
    KillTimer(nullptr, timer);
    return;
  }
  WPARAM command = g_commands[g_posted++];
  // The marker is dealt with here and is not posted. Pressing the key uses a tick of its own, so
  // Ctrl is already down when the next tick posts its command.
  if (command == kHoldCtrl) {
    qvtest::ui::KeyDown(VK_CONTROL);
    return;
  }
  PostMessageW(frame, WM_COMMAND, command, 0);
}

// A profile whose values can be written back, as the core's through IInternalDataChange,
// and that calls its hook after a value was read.
class WritableProfile final : public qvtest::FakeProfile, public IInternalDataChange, public IInterfaceHookeable {
 public:
  // Answers for the two added interfaces and leaves the rest to FakeProfile. Each pointer handed
  // out is counted, and the cast picks the base that belongs to the requested interface.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IInternalDataChange)) {
      *ppv = static_cast<IInternalDataChange *>(this);
      AddRef();
      return S_OK;
    }
    if (ppv && IsEqualGuid(riid, IID_IInterfaceHookeable)) {
      *ppv = static_cast<IInterfaceHookeable *>(this);
      AddRef();
      return S_OK;
    }
    return FakeProfile::QueryInterface(riid, ppv);
  }
  // The hook is called only after a successful read and may change the caller's buffer, while the
  // stored value stays as it is. In the wizard test this makes a stored mode of 4 read as 1.
  HRESULT GetValue(DWORD id, void *buffer, ULONG bytes) override {
    HRESULT hr = FakeProfile::GetValue(id, buffer, bytes);
    if (hr == S_OK && hook && hook->IsSuspended() == S_OK) hook->AfterGetValue(id, buffer, bytes);
    return hr;
  }
  // An earlier hook is released before the new one is taken, so there is one at most.
  // QueryInterface leaves a counted reference in hook, which RemoveHook gives back; an object
  // without the interface leaves the profile with no hook.
  HRESULT SetHook(IUnknown *object) override {
    RemoveHook(nullptr);
    if (object && SUCCEEDED(object->QueryInterface(IID_IProfileHookW, reinterpret_cast<void **>(&hook)))) return S_OK;
    hook = nullptr;
    return E_NOINTERFACE;
  }
  // Ignores which object asks and may be called with no hook set, as SetHook does on first use.
  HRESULT RemoveHook(IUnknown *) override {
    if (hook) hook->Release();
    hook = nullptr;
    return S_OK;
  }
  // A counted reference, or null. The hook test compares it with the dialog's own interface
  // pointer.
  IProfileHookW *hook = nullptr;
  // The added interfaces each bring their own AddRef and Release. These two overrides send them
  // all to the one count that FakeProfile keeps.
  ULONG AddRef() override { return FakeProfile::AddRef(); }
  ULONG Release() override { return FakeProfile::Release(); }
  HRESULT Reload(IUnknown *, IUnknown *) override { return E_NOTIMPL; }
  // Stores the first DWORD of the data and refuses anything shorter. Further bytes are ignored.
  HRESULT SetValue(DWORD id, const void *data, ULONG bytes) override {
    if (!data || bytes < sizeof(DWORD)) return E_INVALIDARG;
    values[id] = *static_cast<const DWORD *>(data);
    return S_OK;
  }
  HRESULT SetPath(const WCHAR *, const WCHAR *) override { return E_NOTIMPL; }
};
}  // namespace

// The steps build on one another with a single project: new and cancelled, saved under a chosen
// name, saved again, failing to save, and closed without saving.
TEST_F(DocumentsPageEndToEnd, ClosingSavesTheProjectOrAsksForANameAndCancelDropsANewOne) {
  IDispatch *dispatch = nullptr;
  ASSERT_EQ(CreateProjectSettings(nullptr, IID_IDispatch, reinterpret_cast<void **>(&dispatch)), S_OK);
  auto *project = static_cast<iDlgProjectSettings *>(static_cast<IDispatchEx *>(dispatch));
  project->SetHost(static_cast<IHostDepends *>(&host));
  ShowWindow(top, SW_SHOWNA);
  // Runs the dialog with a list of commands and returns its result with the number of commands
  // used. With {IDOK, IDCANCEL} the pair (1, 1) means that OK closed the dialog, and (0, 2) that
  // OK left it open and Cancel had to close it. Queued answers are cleared afterwards so that none
  // reaches the next run.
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
  // The queued answer carries IDCANCEL, so the file dialog ends without a name even though a path
  // is given.
  qvtest::ui::QueueFileDialogAnswer(chosen, IDCANCEL);
  EXPECT_EQ(run({IDOK, IDCANCEL}), std::make_pair(0, 2));
  EXPECT_FALSE(fs::exists(folder / "chosen.qvproject"));
  EXPECT_EQ(project->Documents().Count(), 0u) << "the cancelled new project is reset";
  // The flag must be set again after the reset, so the next OK asks for a name once more.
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
  // No file dialog answer is queued here, and the file was removed just before. Finding it again
  // shows that OK wrote to the path the project already had.
  EXPECT_EQ(run({IDOK, IDCANCEL}), std::make_pair(1, 1));
  EXPECT_TRUE(fs::exists(folder / "chosen.qvproject"));
  EXPECT_EQ(run({IDCANCEL}), std::make_pair(0, 1));
  EXPECT_EQ(project->ProjectPath(), chosen);
  EXPECT_EQ(project->Documents().Count(), 1u);

  // A save that fails asks whether to go on: No keeps the dialog open, Yes closes it.
  fs::remove(folder / "chosen.qvproject");
  // A directory at the project's path makes the save fail, and the folder inside keeps it from
  // being an empty directory. That it is still there at the end shows that the failed saves did
  // not touch it.
  fs::create_directories(folder / "chosen.qvproject" / "inside");
  qvtest::ui::QueueMessageBoxAnswer(IDNO);
  EXPECT_EQ(run({IDOK, IDCANCEL}), std::make_pair(0, 2));
  qvtest::ui::QueueMessageBoxAnswer(IDYES);
  EXPECT_EQ(run({IDOK, IDCANCEL}), std::make_pair(1, 1));
  EXPECT_TRUE(fs::is_directory(folder / "chosen.qvproject" / "inside"));
  // The directory has to go, or the last check of this test would find something at the path
  // without any save.
  fs::remove_all(folder / "chosen.qvproject");

  // Without save on close OK writes nothing.
  CDispCall(dispatch, u"SaveOnClose").AddInt(0).CallGet();
  EXPECT_EQ(run({IDOK, IDCANCEL}), std::make_pair(1, 1));
  EXPECT_FALSE(fs::exists(folder / "chosen.qvproject"));

  project->SetHost(nullptr);
  dispatch->Release();
}

// In each case OK must close the dialog with 1. The cases differ in whether the profile's options
// change and whether the project file is written.
TEST_F(DocumentsPageEndToEnd, OkClearsTheWizardStartOptionAndSavesUnlessAnAdministratorHoldsCtrl) {
  struct Case {
    const char *name;
    DWORD userMode;
    bool ctrl;
    // The options start at 0xFF. OK clears the bit 0x80, which gives 0x7F; for the administrator
    // holding Ctrl the value stays 0xFF.
    DWORD options;  // the profile's options value after OK
    bool saved;
  } cases[] = {
      {"plain user", 0, false, 0x7F, true},
      {"plain user holding Ctrl", 2, true, 0x7F, true},
      {"administrator", 4, false, 0x7F, true},
      {"administrator holding Ctrl: closed as it is", 4, true, 0xFF, false},
  };
  ShowWindow(top, SW_SHOWNA);
  std::u16string file = Path("kept.qvproject");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto *profile = new WritableProfile;
    profile->values[1] = c.userMode;
    profile->values[3] = 0xFF;
    host.profile = profile;
    IDispatch *dispatch = nullptr;
    ASSERT_EQ(CreateProjectSettings(nullptr, IID_IDispatch, reinterpret_cast<void **>(&dispatch)), S_OK);
    auto *project = static_cast<iDlgProjectSettings *>(static_cast<IDispatchEx *>(dispatch));
    project->SetHost(static_cast<IHostDepends *>(&host));
    ASSERT_EQ(project->AddFile(Path("one.txt").c_str(), 1031, 1033), S_OK);
    // Saving first gives the project a path, so OK does not have to ask for a name. The file is
    // removed right after, and its existence later tells whether OK wrote it.
    ASSERT_EQ(project->SaveProject(file.c_str()), S_OK);
    fs::remove(folder / "kept.qvproject");

    // Ctrl goes down one tick before OK is posted. The trailing IDCANCEL ends the dialog if OK
    // should leave it open, and the expected 1 would then fail instead of the test hanging.
    g_commands = c.ctrl ? std::vector<WPARAM>{kHoldCtrl, IDOK, IDCANCEL} : std::vector<WPARAM>{IDOK, IDCANCEL};
    g_posted = 0;
    UINT_PTR timer = SetTimer(nullptr, 0, 20, PressNext);
    EXPECT_EQ(project->ShowModal(top), 1);
    KillTimer(nullptr, timer);
    // The key is let go after each case and the messages are handled, so that the next case starts
    // without Ctrl.
    qvtest::ui::KeyUp(VK_CONTROL);
    qvtest::ui::Pump();
    EXPECT_EQ(profile->values[3], c.options);
    EXPECT_EQ(fs::exists(folder / "kept.qvproject"), c.saved);

    project->SetHost(nullptr);
    dispatch->Release();
    // The profile is released last: the project has let go of the host and its hook by then, and
    // the host's pointer is cleared before the object can go away.
    host.profile = nullptr;
    profile->Release();
  }
}

// Checks the changed state of a project over three runs: an addition that OK saves, a run without
// changes, and an addition that is kept but not saved.
TEST_F(DocumentsPageEndToEnd, ADocumentAddedInTheDialogAndSavedByOkLeavesTheProjectUnchanged) {
  IDispatch *dispatch = nullptr;
  ASSERT_EQ(CreateProjectSettings(nullptr, IID_IDispatch, reinterpret_cast<void **>(&dispatch)), S_OK);
  auto *project = static_cast<iDlgProjectSettings *>(static_cast<IDispatchEx *>(dispatch));
  project->SetHost(static_cast<IHostDepends *>(&host));
  CDispCall(dispatch, u"NoUI").AddInt(1).CallGet();
  std::u16string file = Path("added.qvproject");
  // The project is still empty here. The save gives it a path, so OK in the first run can write
  // without asking.
  ASSERT_EQ(project->SaveProject(file.c_str()), S_OK);
  ShowWindow(top, SW_SHOWNA);
  // Adds one file in the open dialog through DriveFrame. No timer has to be stopped afterwards,
  // because DriveFrame ends its own once it has found the add button.
  auto run = [&](const char *name, UINT ending) {
    ModalScript script{Path(name), ending};
    g_script = &script;
    SetTimer(nullptr, 0, 20, DriveFrame);
    int result = project->ShowModal(top);
    g_script = nullptr;
    return result;
  };
  // The page's addition goes into the file that OK writes: nothing is left unsaved.
  EXPECT_EQ(run("one.txt", IDOK), 1);
  EXPECT_EQ(project->Documents().Count(), 1u);
  EXPECT_FALSE(project->IsChanged()) << "OK saved the added document";
  // A later run that changes nothing keeps it so, though the page changed documents before.
  CDispCall(dispatch, u"SaveOnClose").AddInt(0).CallGet();
  g_commands = {IDOK};
  g_posted = 0;
  // This run uses PressNext, which only posts OK and adds nothing. Since saving on close is off by
  // now, the unchanged state cannot come from a save at the end of this run.
  UINT_PTR timer = SetTimer(nullptr, 0, 20, PressNext);
  EXPECT_EQ(project->ShowModal(top), 1);
  KillTimer(nullptr, timer);
  EXPECT_FALSE(project->IsChanged());
  // Without saving on close, an addition leaves the project changed.
  EXPECT_EQ(run("two.txt", IDOK), 1);
  EXPECT_TRUE(project->IsChanged());
  project->SetHost(nullptr);
  dispatch->Release();
}

// The hook is installed with the host and must be gone as soon as the host is, before the project
// itself is released.
TEST_F(DocumentsPageEndToEnd, TheDialogHooksItsHostsProfileWhileItHasThatHost) {
  auto *profile = new WritableProfile;
  profile->values[1] = 4;
  host.profile = profile;
  IDispatch *dispatch = nullptr;
  ASSERT_EQ(CreateProjectSettings(nullptr, IID_IDispatch, reinterpret_cast<void **>(&dispatch)), S_OK);
  auto *project = static_cast<iDlgProjectSettings *>(static_cast<IDispatchEx *>(dispatch));
  project->SetHost(static_cast<IHostDepends *>(&host));
  IProfileHookW *own = nullptr;
  ASSERT_EQ(dispatch->QueryInterface(IID_IProfileHookW, reinterpret_cast<void **>(&own)), S_OK);
  // The profile got its pointer by asking the dialog for the same interface, so the two pointers
  // can be compared directly.
  EXPECT_EQ(profile->hook, own);
  own->Release();
  DWORD mode = 0;
  EXPECT_EQ(profile->GetValue(1, &mode, sizeof mode), S_OK);
  EXPECT_EQ(mode, 4u) << "outside the wizard the mode is read as it is";
  project->SetHost(nullptr);
  EXPECT_EQ(profile->hook, nullptr);
  dispatch->Release();
  host.profile = nullptr;
  profile->Release();
}

// Takes the dialog through its life as a property page: no window before Activate, a child window
// at the given place afterwards, hidden and shown, and no window again once it is destroyed.
TEST_F(DocumentsPageEndToEnd, AsAPageTheDialogIsAChildWindowOfItsParent) {
  IDispatch *dispatch = nullptr;
  ASSERT_EQ(CreateProjectSettings(nullptr, IID_IDispatch, reinterpret_cast<void **>(&dispatch)), S_OK);
  auto *project = static_cast<iDlgProjectSettings *>(static_cast<IDispatchEx *>(dispatch));
  project->SetHost(static_cast<IHostDepends *>(&host));
  IPropertyPage *page = nullptr;
  ASSERT_EQ(dispatch->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page)), S_OK);
  IOleWindow *ole = nullptr;
  ASSERT_EQ(dispatch->QueryInterface(IID_IOleWindow, reinterpret_cast<void **>(&ole)), S_OK);
  // Starts as a value that is neither null nor a real window, so the check below sees whether
  // GetWindow clears it when it has none to give.
  HWND window = reinterpret_cast<HWND>(1);
  EXPECT_EQ(ole->GetWindow(&window), S_FALSE) << "no window before it is activated";
  EXPECT_EQ(window, nullptr);
  EXPECT_EQ(page->SetPageSite(nullptr), S_OK);
  PROPPAGEINFO info{};
  EXPECT_EQ(page->GetPageInfo(&info), E_NOTIMPL);
  EXPECT_EQ(page->IsPageDirty(), E_NOTIMPL);
  EXPECT_EQ(page->Apply(), E_NOTIMPL);

  ShowWindow(top, SW_SHOWNA);
  // The place is given in the client coordinates of the parent: from 10 to 610 is a width of 600.
  RECT place{10, 20, 610, 420};
  ASSERT_EQ(page->Activate(top, &place, FALSE), S_OK);
  ASSERT_EQ(ole->GetWindow(&window), S_OK);
  ASSERT_TRUE(IsWindow(window));
  EXPECT_EQ(GetParent(window), top);
  LONG style = GetWindowLongW(window, GWL_STYLE);
  EXPECT_TRUE(style & WS_CHILD);
  // None of these bits may be left. WS_DLGFRAME is also one half of WS_CAPTION, so the check rules
  // out a title bar as well.
  EXPECT_FALSE(style & (WS_POPUP | WS_THICKFRAME | WS_DLGFRAME));
  RECT inTop{};
  GetWindowRect(window, &inTop);
  // GetWindowRect gives screen coordinates. Mapping the rectangle as two points turns both corners
  // into client coordinates of the host window, where they can be compared with the place passed
  // to Activate.
  MapWindowPoints(nullptr, top, reinterpret_cast<POINT *>(&inTop), 2);
  EXPECT_EQ(inTop.left, 10);
  EXPECT_EQ(inTop.top, 20);
  EXPECT_EQ(inTop.right - inTop.left, 600);
  EXPECT_EQ(page->Show(SW_HIDE), S_OK);
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_EQ(page->Show(SW_SHOW), S_OK);
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_EQ(page->Deactivate(), S_OK);
  DestroyWindow(window);
  // The window was destroyed from outside, and the dialog must have noticed it instead of handing
  // out a dead handle.
  EXPECT_EQ(ole->GetWindow(&window), S_FALSE);

  ole->Release();
  page->Release();
  project->SetHost(nullptr);
  dispatch->Release();
}

namespace {
// The first two members are borrowed from the test and used by the callback; the others are its
// findings. Their starting values differ from the expected ones, so a wizard that did not open
// shows up in the checks.
struct WizardSeen {
  IDispatch *dispatch = nullptr;
  IProfileW *profile = nullptr;
  bool shown = false;
  bool tree = true;
  bool finish = false;
  bool alwaysShown = true;
  bool loadShown = true;
  DWORD modeRead = 99;
  VARTYPE currentPage = VT_EMPTY;
  std::u16string activePage;
};
WizardSeen *g_wizard = nullptr;

// The pair carries the wanted id in and the found window out, since the enumeration passes on just
// one pointer-sized value.
BOOL CALLBACK FindById(HWND child, LPARAM found) {
  auto *want = reinterpret_cast<std::pair<int, HWND> *>(found);
  if (GetDlgCtrlID(child) != want->first) return TRUE;
  want->second = child;
  return FALSE;
}

// Finds the first match at any depth below the frame, or null. Where a page may have a control
// with the same number, BarButton is the one to use.
HWND ChildById(HWND frame, int id) {
  std::pair<int, HWND> want{id, nullptr};
  EnumChildWindows(frame, FindById, reinterpret_cast<LPARAM>(&want));
  return want.second;
}

// A button of the dialog's bar (the pages have controls of the same numbers).
HWND BarButton(HWND frame, int id) {
  // The bar is found as the parent of the Cancel button. GetDlgItem then looks only at the direct
  // children of the bar, so controls inside a page are passed over.
  HWND cancel = ChildById(frame, IDCANCEL);
  return cancel ? GetDlgItem(GetParent(cancel), id) : nullptr;
}

// Goes by the window class and not by the id 101, so a page control of another kind with that
// number is not taken for the page tree.
BOOL CALLBACK FindTree(HWND child, LPARAM found) {
  WCHAR name[32] = {};
  GetClassNameW(child, name, 32);
  if (std::u16string(name) != u"SysTreeView32") return TRUE;
  *reinterpret_cast<HWND *>(found) = child;
  return FALSE;
}

HWND PageTree(HWND frame) {
  HWND tree = nullptr;
  EnumChildWindows(frame, FindTree, reinterpret_cast<LPARAM>(&tree));
  return tree;
}

// Waits until a control of the templates page exists, records what the wizard shows and cancels
// it. All readings happen while the wizard runs, because the mode and the current page are
// different afterwards.
void CALLBACK LookAtTheWizard(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND frame = GetActiveWindow();
  // The wizard opens on the templates page.
  if (!frame || !g_wizard || !ChildById(frame, iPageTemplates::kLastProject)) return;
  KillTimer(nullptr, timer);
  WizardSeen &seen = *g_wizard;
  seen.shown = true;
  seen.tree = PageTree(frame) != nullptr;
  WCHAR text[32] = {};
  // The text stays empty if there is no such button, and finish is then false.
  if (HWND finish = BarButton(frame, 1)) GetWindowTextW(finish, text, 32);
  seen.finish = std::u16string(text) == u"Finish";
  HWND always = BarButton(frame, 108);
  seen.alwaysShown = always && IsWindowVisible(always);
  HWND load = BarButton(frame, 104);
  seen.loadShown = load && IsWindowVisible(load);
  // Read through the profile's interface, so the dialog's hook takes part. The stored value is 4,
  // and the pages get 1 to see.
  seen.profile->GetValue(1, &seen.modeRead, sizeof seen.modeRead);
  CDispCall page(seen.dispatch, u"CurrPage");
  if (page.CallGet() == S_OK) seen.currentPage = page.Result().vt;
  CDispCall active(seen.dispatch, u"ActivePage");
  if (active.CallGet() == S_OK && active.Result().vt == VT_BSTR) seen.activePage = active.Result().bstrVal;
  PostMessageW(frame, WM_COMMAND, IDCANCEL, 0);
}
}  // namespace

// Compares the state during the wizard with the state after it: the user mode, the current page
// and the tree must all be back to normal once the wizard has closed.
TEST_F(DocumentsPageEndToEnd, TheWizardStartsANewProjectWithoutTreeAndCapsTheUserMode) {
  auto *profile = new WritableProfile;
  profile->values[1] = 4;
  host.profile = profile;
  IDispatch *dispatch = nullptr;
  ASSERT_EQ(CreateProjectSettings(nullptr, IID_IDispatch, reinterpret_cast<void **>(&dispatch)), S_OK);
  auto *project = static_cast<iDlgProjectSettings *>(static_cast<IDispatchEx *>(dispatch));
  project->SetHost(static_cast<IHostDepends *>(&host));
  // The project gets a path first, so the empty path checked after the wizard shows that a new
  // project was started.
  ASSERT_EQ(project->SaveProject(Path("before.qvproject").c_str()), S_OK);
  ShowWindow(top, SW_SHOWNA);
  WizardSeen seen;
  seen.dispatch = dispatch;
  seen.profile = profile;
  g_wizard = &seen;
  SetTimer(nullptr, 0, 20, LookAtTheWizard);
  CDispCall wizard(dispatch, u"NewWizard");
  wizard.AddInt(static_cast<INT>(reinterpret_cast<INT_PTR>(top)));
  EXPECT_EQ(wizard.Call(), S_OK);
  g_wizard = nullptr;
  EXPECT_EQ(wizard.Result().vt == VT_I4 ? wizard.Result().lVal : -1, 0) << "cancelled";
  EXPECT_TRUE(seen.shown) << "the wizard opens on the templates page";
  EXPECT_FALSE(seen.tree) << "no page tree in the wizard";
  EXPECT_TRUE(seen.finish) << "the wizard's own bar";
  EXPECT_FALSE(seen.alwaysShown);
  EXPECT_FALSE(seen.loadShown) << "no configuration buttons in the wizard";
  EXPECT_EQ(seen.modeRead, 1u) << "the pages read at most user mode 1";
  EXPECT_EQ(seen.currentPage, VT_DISPATCH);
  WCHAR clsid[40];
  // A GUID in text form has 38 characters and a closing null, so 40 is enough.
  StringFromGUID2(CLSID_PageTemplates, clsid, 40);
  EXPECT_EQ(seen.activePage, std::u16string(clsid));
  EXPECT_TRUE(project->ProjectPath().empty()) << "a new project";
  EXPECT_TRUE(project->Flags() & iDlgProjectSettings::kNewProject);
  DWORD mode = 0;
  profile->GetValue(1, &mode, sizeof mode);
  EXPECT_EQ(mode, 4u) << "after the wizard the mode is read as it is";

  // Outside a run there is no current page.
  CDispCall page(dispatch, u"CurrPage");
  EXPECT_EQ(page.CallGet(), S_OK);
  // The call itself succeeds outside a run; only its value is null. In the wizard the same
  // property gave an object.
  EXPECT_EQ(page.Result().vt, VT_NULL);

  // The dialog afterwards has its tree again.
  TreeSeen tree;
  // The same project object is shown once more as the normal dialog, to see that the wizard's look
  // was not kept.
  g_seen = &tree;
  SetTimer(nullptr, 0, 20, LookAtTheDialog);
  EXPECT_EQ(project->ShowModal(top), 0);
  g_seen = nullptr;
  EXPECT_TRUE(tree.tree);

  project->SetHost(nullptr);
  dispatch->Release();
  host.profile = nullptr;
  profile->Release();
}

namespace {
// A plug-in collection without plug-ins: the tree gets its list pages.
class EmptyCollection final : public bUnk, public biNode, public IPlugInCollection {
 public:
  QV_UNK_FORWARD(bUnk)
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    // The result is cleared first, and AddRef runs only for the interfaces answered here, since
    // the base class counts for its own.
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_INode) || IsEqualGuid(riid, IID_INodeEx)) *ppv = static_cast<INodeEx *>(this);
    else if (IsEqualGuid(riid, IID_IPlugInCollection)) *ppv = static_cast<IPlugInCollection *>(this);
    else return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  // Loading succeeds and adds nothing, so the dialog sees a collection that works but is empty.
  HRESULT LoadPlugIns(const WCHAR *, IUnknown *) override { return S_OK; }
  HRESULT RemoveAll() override { return E_NOTIMPL; }
  HRESULT EnumShareData(IEnumShareData **) override { return E_NOTIMPL; }
  HRESULT EnumProcessSegments(IEnumProcessSegments **) override { return E_NOTIMPL; }
  HRESULT AddPlugIn(IUnknown *, IUnknown *) override { return E_NOTIMPL; }
};

// Steps run in the open dialog, one a tick; the last one ends it.
std::vector<std::function<void(HWND)>> g_steps;
// Index of the next step. A test sets it to 0 after filling the list and before starting the
// timer.
size_t g_step = 0;

// Calls one step per tick once the frame has a control with the id 101. Between two steps the
// dialog's loop runs, so what one step posts has been handled when a later one looks at the
// result.
void CALLBACK RunSteps(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND frame = GetActiveWindow();
  if (!frame || !ChildById(frame, 101)) return;
  if (g_step >= g_steps.size()) {
    KillTimer(nullptr, timer);
    return;
  }
  // The index has moved on before the step runs. A step that opens a dialog pumps messages, and a
  // tick arriving meanwhile does not start the same step again.
  g_steps[g_step++](frame);
}

// Binary mode leaves line ends as they are in the file. A file that cannot be opened gives an
// empty string, so a search in it fails without a crash.
std::string ReadAll(const fs::path &file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
}  // namespace

// The steps run inside the open dialog and only record their findings; the checks come after
// ShowModal has returned. The last step posts OK, which closes the dialog.
TEST_F(DocumentsPageEndToEnd, PageAndProjectConfigurationsAreSavedAndLoadedFromTheOpenDialog) {
  auto *plugIns = new EmptyCollection;
  host.plugIns = static_cast<IPlugInCollection *>(plugIns);
  IDispatch *dispatch = nullptr;
  ASSERT_EQ(CreateProjectSettings(nullptr, IID_IDispatch, reinterpret_cast<void **>(&dispatch)), S_OK);
  auto *project = static_cast<iDlgProjectSettings *>(static_cast<IDispatchEx *>(dispatch));
  project->SetHost(static_cast<IHostDepends *>(&host));
  CDispCall(dispatch, u"SaveOnClose").AddInt(0).CallGet();
  ASSERT_EQ(project->AddFile(Path("one.txt").c_str(), 1031, 1033), S_OK);
  ShowWindow(top, SW_SHOWNA);
  std::u16string page = Path("check.qvconfig"), whole = Path("whole.qvconfig");
  bool loadShownOnDocuments = true;
  std::u16string failure;
  // The calls that should succeed start as failed and those that should be refused start as S_OK,
  // so a step that is skipped cannot pass.
  HRESULT saved = E_FAIL, loaded = E_FAIL, cut = S_OK, empty = S_OK, otherFormat = S_OK;
  int selected = -1, afterLoad = -1;
  bool loadShownOnCheck = false;
  std::u16string pathAfterLoad;
  g_steps = {
      [&](HWND frame) {
        HWND load = BarButton(frame, 104);
        loadShownOnDocuments = load && IsWindowVisible(load);
      },
      [&](HWND frame) { PostMessageW(frame, WM_COMMAND, kSettingsNext, 0); },
      [&](HWND frame) {
        // Next was posted in the step before, so the page has changed by now. Reading the index in
        // that same step would still give the documents page.
        selected = project->CurrentIndex();
        HWND load = BarButton(frame, 104);
        loadShownOnCheck = load && IsWindowVisible(load);
        saved = project->SavePageConfig(page.c_str());
        std::string text = ReadAll(folder / "check.qvconfig");
        // Half of a valid file starts correctly and breaks off. The stream is a temporary that
        // closes at the end of the statement, so the file is complete on disk before it is loaded.
        std::ofstream(folder / "cut.qvconfig", std::ios::binary) << text.substr(0, text.size() / 2);
        std::ofstream(folder / "empty.qvconfig", std::ios::binary) << "";
        std::ofstream(folder / "other.qvconfig", std::ios::binary) << "just text";
        cut = project->LoadPageConfig(Path("cut.qvconfig").c_str());
        empty = project->LoadPageConfig(Path("empty.qvconfig").c_str());
        otherFormat = project->LoadPageConfig(Path("other.qvconfig").c_str());
        // The good file comes last, after three refused ones, so it also shows that a refusal does
        // not stop a later load.
        loaded = project->LoadPageConfig(page.c_str());
      },
      // "Save configuration...", then "Load configuration..." of that file.
      [&](HWND frame) {
        // The same path is queued twice, once per click. Each click is sent and not posted, so the
        // save has finished before the load reads the file.
        qvtest::ui::QueueFileDialogAnswer(whole);
        SendMessageW(frame, WM_COMMAND, MAKEWPARAM(105, BN_CLICKED), 0);
        qvtest::ui::QueueFileDialogAnswer(whole);
        SendMessageW(frame, WM_COMMAND, MAKEWPARAM(104, BN_CLICKED), 0);
        afterLoad = project->CurrentIndex();
        pathAfterLoad = project->ProjectPath();
        // A configuration that cannot be written is reported.
        qvtest::ui::QueueFileDialogAnswer(Path("no/such/x.qvconfig"));
        // The folder of the chosen path does not exist, so the write fails and the dialog reports
        // it. The answer has to be waiting, because the message box would otherwise hold up the
        // step.
        qvtest::ui::QueueMessageBoxAnswer(IDOK);
        SendMessageW(frame, WM_COMMAND, MAKEWPARAM(105, BN_CLICKED), 0);
        failure = project->Message();
        PostMessageW(frame, WM_COMMAND, IDOK, 0);
      },
  };
  g_step = 0;
  UINT_PTR timer = SetTimer(nullptr, 0, 20, RunSteps);
  EXPECT_EQ(project->ShowModal(top), 1);
  KillTimer(nullptr, timer);
  qvtest::ui::ClearCommonDialogAnswers();
  EXPECT_FALSE(loadShownOnDocuments) << "the documents page takes no configuration files";
  EXPECT_EQ(selected, 1) << "Next selects the check page";
  EXPECT_TRUE(loadShownOnCheck) << "the check page takes configuration files";
  EXPECT_EQ(saved, S_OK);
  std::string text = ReadAll(folder / "check.qvconfig");
  EXPECT_NE(text.find("4CCF6975-4DBE-4AE1-BA5F-711E423787DB"), std::string::npos) << text;
  EXPECT_TRUE(FAILED(cut)) << "a file cut short is refused";
  EXPECT_TRUE(FAILED(empty));
  EXPECT_TRUE(FAILED(otherFormat));
  EXPECT_EQ(loaded, S_OK);
  std::string configuration = ReadAll(folder / "whole.qvconfig");
  EXPECT_NE(configuration.find("config=\"1\""), std::string::npos) << configuration;
  EXPECT_EQ(afterLoad, 1) << "the loaded configuration shows the same page";
  EXPECT_TRUE(pathAfterLoad.empty()) << "a configuration does not become the project";
  // The document was added before the dialog opened, and loading the configuration must neither
  // drop it nor add another.
  EXPECT_EQ(project->Documents().Count(), 1u) << "a configuration keeps the documents";
  EXPECT_EQ(failure, u"Cannot write to file.\r\n\r\n" + Path("no/such/x.qvconfig"));
  EXPECT_FALSE(fs::exists(folder / "no"));
  qvtest::ui::ClearMessageBoxAnswers();
  project->SetHost(nullptr);
  dispatch->Release();
  host.plugIns = nullptr;
  plugIns->Release();
}

// Opens the dialog twice with the same project, first as administrator with stored mode 4, then
// with mode 2, where the menu must be missing.
TEST_F(DocumentsPageEndToEnd, TheAdministratorHasTheSettingsMenuInsteadOfTheConfigurationButtons) {
  auto *plugIns = new EmptyCollection;
  host.plugIns = static_cast<IPlugInCollection *>(plugIns);
  auto *profile = new WritableProfile;
  profile->values[1] = 4;
  host.profile = profile;
  IDispatch *dispatch = nullptr;
  ASSERT_EQ(CreateProjectSettings(nullptr, IID_IDispatch, reinterpret_cast<void **>(&dispatch)), S_OK);
  auto *project = static_cast<iDlgProjectSettings *>(static_cast<IDispatchEx *>(dispatch));
  project->SetHost(static_cast<IHostDepends *>(&host));
  CDispCall(dispatch, u"SaveOnClose").AddInt(0).CallGet();
  ASSERT_EQ(project->SaveProject(Path("admin.qvproject").c_str()), S_OK);
  ShowWindow(top, SW_SHOWNA);
  UINT ids[4] = {};
  std::u16string caption;
  bool pageItemEnabled = false, loadShownOnCheck = true;
  g_steps = {
      [&](HWND frame) {
        // The ids are asked for while the dialog is open and judged later: entry 0 is to be 201
        // and entry 3 to be 204.
        for (int i = 0; i < 4; ++i) ids[i] = project->MenuCommand(i);
        WCHAR text[128] = {};
        GetWindowTextW(frame, text, 128);
        caption = text;
        // The popup's states as the menu opens: the documents page stores its values.
        HMENU popup = GetSubMenu(project->NaviMenu(), 0);
        // No menu is really opened, so the message that Windows sends before showing a popup is
        // sent by hand. It gives the dialog the chance to enable or grey the items before their
        // state is read.
        SendMessageW(frame, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
        pageItemEnabled = popup && !(GetMenuState(popup, ids[3], MF_BYCOMMAND) & MF_GRAYED);
        // "Save page configuration..." of the menu writes the page's file.
        qvtest::ui::QueueFileDialogAnswer(Path("documents.qvconfig"));
        // A menu choice arrives as WM_COMMAND with the plain id and no window handle, and that is
        // what is sent here. The file name is queued because this item asks for one.
        SendMessageW(frame, WM_COMMAND, ids[3], 0);
      },
      [&](HWND frame) { PostMessageW(frame, WM_COMMAND, kSettingsNext, 0); },
      [&](HWND frame) {
        HWND load = BarButton(frame, 104);
        loadShownOnCheck = load && IsWindowVisible(load);
        PostMessageW(frame, WM_COMMAND, IDCANCEL, 0);
      },
  };
  g_step = 0;
  UINT_PTR timer = SetTimer(nullptr, 0, 20, RunSteps);
  EXPECT_EQ(project->ShowModal(top), 0);
  KillTimer(nullptr, timer);
  qvtest::ui::ClearCommonDialogAnswers();
  EXPECT_EQ(ids[0], 201u) << "the \"Settings\" popup of the navigation menu";
  EXPECT_EQ(ids[3], 204u);
  EXPECT_EQ(caption, u"Project settings - admin.qvproject");
  EXPECT_TRUE(pageItemEnabled);
  WCHAR clsid[40];
  StringFromGUID2(CLSID_PageAppSettings, clsid, 40);
  EXPECT_NE(ReadAll(folder / "documents.qvconfig").find(qv::ToUtf8(clsid)), std::string::npos);
  EXPECT_FALSE(loadShownOnCheck) << "the administrator has the menu instead";

  // Other users have no such menu.
  profile->values[1] = 2;
  g_steps = {[&](HWND frame) {
    // Index 0 still holds 201 from the first run, so the 0 expected below has to come from this
    // call.
    ids[0] = project->MenuCommand(0);
    PostMessageW(frame, WM_COMMAND, IDCANCEL, 0);
  }};
  g_step = 0;
  timer = SetTimer(nullptr, 0, 20, RunSteps);
  EXPECT_EQ(project->ShowModal(top), 0);
  KillTimer(nullptr, timer);
  EXPECT_EQ(ids[0], 0u);

  project->SetHost(nullptr);
  dispatch->Release();
  host.profile = nullptr;
  profile->Release();
  host.plugIns = nullptr;
  plugIns->Release();
}

// The profile stores mode 1 throughout. Only both keys together raise the dialog's mode to 4, and
// in no case may the stored value change.
TEST_F(DocumentsPageEndToEnd, CtrlAndShiftHeldOpenTheDialogAsAdministratorWithoutStoringIt) {
  auto *profile = new WritableProfile;
  profile->values[1] = 1;
  host.profile = profile;
  IDispatch *dispatch = nullptr;
  ASSERT_EQ(CreateProjectSettings(nullptr, IID_IDispatch, reinterpret_cast<void **>(&dispatch)), S_OK);
  auto *project = static_cast<iDlgProjectSettings *>(static_cast<IDispatchEx *>(dispatch));
  project->SetHost(static_cast<IHostDepends *>(&host));
  ShowWindow(top, SW_SHOWNA);
  struct Case {
    const char *name;
    bool ctrl, shift;
    DWORD mode;
  } cases[] = {{"both", true, true, 4}, {"Ctrl alone", true, false, 1}, {"Shift alone", false, true, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SetFocus(top);
    if (c.ctrl) qvtest::ui::KeyDown(VK_CONTROL);
    if (c.shift) qvtest::ui::KeyDown(VK_SHIFT);
    // The key messages are handled before the dialog opens, so the keys already count as held when
    // ShowModal looks at them.
    qvtest::ui::Pump();
    DWORD seen = 99;
    std::u16string caption;
    g_steps = {[&](HWND frame) {
      seen = project->UserMode();
      WCHAR text[128] = {};
      GetWindowTextW(frame, text, 128);
      caption = text;
      PostMessageW(frame, WM_COMMAND, IDCANCEL, 0);
    }};
    g_step = 0;
    UINT_PTR timer = SetTimer(nullptr, 0, 20, RunSteps);
    EXPECT_EQ(project->ShowModal(top), 0);
    KillTimer(nullptr, timer);
    // Released only after the dialog has closed, and exactly the keys that this case pressed, so
    // the next one starts with none down.
    if (c.ctrl) qvtest::ui::KeyUp(VK_CONTROL);
    if (c.shift) qvtest::ui::KeyUp(VK_SHIFT);
    qvtest::ui::Pump();
    EXPECT_EQ(seen, c.mode);
    EXPECT_EQ(profile->values[1], 1u) << "the profile keeps its mode";
    EXPECT_EQ(caption, u"Project settings") << "a project without a file";
  }
  project->SetHost(nullptr);
  dispatch->Release();
  host.profile = nullptr;
  profile->Release();
}

namespace {
// The page tree's entries, each "  " deeper per level.
void TreeTexts(HWND tree, LPARAM item, int depth, std::vector<std::string> &out) {
  // Walks the siblings and goes down into each entry's children before moving on, so the list is
  // in the order of a fully opened tree. Collapsed branches are included, because the control's
  // items are asked for and not what is visible. An entry at depth 1, such as "Checks", gets two
  // spaces in front.
  for (; item; item = SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, item)) {
    WCHAR text[128] = {};
    TVITEMW entry{};
    entry.mask = TVIF_TEXT;
    entry.hItem = reinterpret_cast<HTREEITEM>(item);
    entry.pszText = text;
    // The control copies at most this many characters including the null; a longer text would be
    // cut.
    entry.cchTextMax = 128;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&entry));
    out.push_back(std::string(static_cast<size_t>(depth) * 2, ' ') + qv::ToUtf8(text));
    TreeTexts(tree, SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, item), depth + 1, out);
  }
}
}  // namespace

// Builds the dialog anew for each of three user modes and compares both the tree's texts and a
// captured picture of the frame.
TEST_F(DocumentsPageEndToEnd, TheTreeShowsTheBranchesOfTheUserMode) {
  struct Case {
    const char *golden;
    DWORD mode;
    std::vector<std::string> tree;
  } cases[] = {
      // The documents page on top; without report plug-ins the common report settings are
      // not available, and the empty unknown page is hidden.
      {"projsettings_mode0", 0, {"Wizard", "  Checks", "  Reports"}},
      {"projsettings_mode2",
       2,
       {"Wizard", "  Checks", "  Import filter", "  Data exchange", "  Learning functions", "  Reports"}},
      {"projsettings_mode100", 100, {"Wizard", "  Checks", "  Data exchange", "  Learning functions", "  Reports"}},
  };
  ShowWindow(top, SW_SHOWNA);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.golden);
    // Host, plug-ins and project are set up and taken down within the loop, so the tree of one
    // mode cannot carry over to the next.
    auto *plugIns = new EmptyCollection;
    host.plugIns = static_cast<IPlugInCollection *>(plugIns);
    auto *profile = new WritableProfile;
    profile->values[1] = c.mode;
    host.profile = profile;
    IDispatch *dispatch = nullptr;
    ASSERT_EQ(CreateProjectSettings(nullptr, IID_IDispatch, reinterpret_cast<void **>(&dispatch)), S_OK);
    auto *project = static_cast<iDlgProjectSettings *>(static_cast<IDispatchEx *>(dispatch));
    project->SetHost(static_cast<IHostDepends *>(&host));
    std::vector<std::string> seen;
    g_steps = {[&](HWND frame) {
      // The texts are read before the picture is compared, so a wrong tree is also reported as a
      // readable list.
      if (HWND tree = PageTree(frame)) TreeTexts(tree, SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0), 0, seen);
      qvtest::ui::Pump();
      usertest::ExpectMatchesGolden(frame, c.golden);
      PostMessageW(frame, WM_COMMAND, IDCANCEL, 0);
    }};
    g_step = 0;
    UINT_PTR timer = SetTimer(nullptr, 0, 20, RunSteps);
    EXPECT_EQ(project->ShowModal(top), 0);
    KillTimer(nullptr, timer);
    EXPECT_EQ(seen, c.tree);
    project->SetHost(nullptr);
    dispatch->Release();
    host.profile = nullptr;
    profile->Release();
    host.plugIns = nullptr;
    plugIns->Release();
  }
}

// Unlike the mode that Ctrl and Shift give, this one is written to the profile for the duration of
// the run, so other readers of the profile see it too.
TEST_F(DocumentsPageEndToEnd, AUserModeGivenToDoModalHoldsForTheRunOnly) {
  auto *profile = new WritableProfile;
  profile->values[1] = 1;
  host.profile = profile;
  IDispatch *dispatch = nullptr;
  ASSERT_EQ(CreateProjectSettings(nullptr, IID_IDispatch, reinterpret_cast<void **>(&dispatch)), S_OK);
  auto *project = static_cast<iDlgProjectSettings *>(static_cast<IDispatchEx *>(dispatch));
  project->SetHost(static_cast<IHostDepends *>(&host));
  ShowWindow(top, SW_SHOWNA);
  DWORD seen = 99, stored = 99;
  g_steps = {[&](HWND frame) {
    seen = project->UserMode();
    stored = profile->values[1];
    PostMessageW(frame, WM_COMMAND, IDCANCEL, 0);
  }};
  g_step = 0;
  UINT_PTR timer = SetTimer(nullptr, 0, 20, RunSteps);
  CDispCall show(dispatch, u"DoModal");
  // The first argument is the parent window and the second the user mode for this run.
  show.AddInt(static_cast<INT>(reinterpret_cast<INT_PTR>(top))).AddInt(3);
  EXPECT_EQ(show.Call(), S_OK);
  KillTimer(nullptr, timer);
  EXPECT_EQ(seen, 3u);
  EXPECT_EQ(stored, 3u) << "the run's mode is the profile's while it runs";
  EXPECT_EQ(profile->values[1], 1u) << "and the previous one afterwards";
  // With the dialog closed, the project must report the restored mode 1 and not the 3 it was
  // given.
  EXPECT_EQ(project->UserMode(), 1u);
  project->SetHost(nullptr);
  dispatch->Release();
  host.profile = nullptr;
  profile->Release();
}
