// The program end to end on the sample project, headless, in the test's $QUORVIX_HOME: the
// caption names the project, the menu bar shows the core's menu joined with the frame's (a
// golden capture with View open), "Check" chosen through the menu bar by keyboard fills the
// core's error list with the findings the sample's README lists, closing through the menu
// asks the core and saves the frame's state, and the next start opens at the same place; the
// "Error list" tab shows the findings in the error table (a golden capture), Ctrl+A selects
// them all, and the tab's arrangement comes back at the next start (Caps Lock: the default).
// The state the desktop test reaches on an X server, reached the same way, is captured as its
// surface holds it: the desktop's screen equals it within the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>
#include <win32/listview.h>
#include <win32/qvtest.h>
#include <win32/sysmetrics.h>
#include <win32/toolbar.h>
#include <win32/webbrowser.h>
#include <interfaces/edithost.h>
#include <interfaces/treelist.h>
#include <interfaces/profile.h>
#include <interfaces/xmldom.h>
#include "desktop/desktop_state.h"
#include "bars/statusbar.h"
#include "bars/toolbar2.h"
#include "checksbar.h"
#include "display.h"
#include "frame.h"
#include "framehost.h"
#include "fronttexts.h"
#include "lang/multilang.h"
#include "support/test_env.h"
#include "testbars.h"
#include "user/golden.h"
#include "versions.h"

namespace fs = std::filesystem;

// The core's writer of a profile value (its settings document).
HRESULT ProfileSetValue(IQVXmlDocument *document, DWORD id, const void *data, ULONG bytes);

namespace {

std::u16string Wide(const std::string &text) { return std::u16string(text.begin(), text.end()); }
std::string Narrow(const std::u16string &text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// Steps run one per WM_ENTERIDLE while a menu of the menu bar waits (with the open popup).
std::deque<std::function<void(HWND popup)>> &Steps() {
  static std::deque<std::function<void(HWND)>> steps;
  return steps;
}

LRESULT CALLBACK WatchIdle(int code, WPARAM w, LPARAM l) {
  auto *call = reinterpret_cast<CWPSTRUCT *>(l);
  if (code == HC_ACTION && call && call->message == WM_ENTERIDLE && call->wParam == MSGF_MENU) {
    PostMessageW(call->hwnd, WM_NULL, 0, 0);
    if (Steps().empty()) {
      EndMenu();
    } else {
      auto step = Steps().front();
      Steps().pop_front();
      step(reinterpret_cast<HWND>(call->lParam));
    }
  }
  return CallNextHookEx(nullptr, code, w, l);
}

// The frame's own loop for a while: every message through its pre-translation. False once
// the quit message came.
bool Drive(CFrame &frame, int rounds = 20) {
  for (int i = 0; i < rounds; ++i) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return false;
      frame.ProcessMessage(&msg);
    }
    Sleep(5);
  }
  return true;
}

// The owner with the open popup drawn over it, as on the screen.
HBITMAP Compose(HWND owner, HWND popup) {
  RECT o, p;
  GetWindowRect(owner, &o);
  GetWindowRect(popup, &p);
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), o.right - o.left, -(o.bottom - o.top), 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void *bits = nullptr;
  HBITMAP image = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, image);
  // The frame as its surface shows it, every pane painted.
  RedrawWindow(owner, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  HDC screen = GetWindowDC(owner);
  BitBlt(dc, 0, 0, o.right - o.left, o.bottom - o.top, screen, 0, 0, SRCCOPY);
  ReleaseDC(owner, screen);
  SetViewportOrgEx(dc, p.left - o.left, p.top - o.top, nullptr);
  PrintWindow(popup, dc, 0);
  SelectObject(dc, old);
  DeleteDC(dc);
  return image;
}

// The frames of every window below `window`, parents before children: a parent that paints
// over its children (no WS_CLIPCHILDREN) leaves them their borders and scroll bars, as the
// X server's exposures do.
BOOL CALLBACK RedrawFrame(HWND child, LPARAM) {
  RedrawWindow(child, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW | RDW_NOCHILDREN);
  return TRUE;
}
void RedrawFrames(HWND window) { EnumChildWindows(window, RedrawFrame, 0); }

// The window as its surface holds it now, nothing painted again: the pixels the X11 backend
// puts on the screen.
HBITMAP Surface(HWND window) {
  RECT w;
  GetWindowRect(window, &w);
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w.right - w.left, -(w.bottom - w.top), 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void *bits = nullptr;
  HBITMAP image = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, image);
  HDC screen = GetWindowDC(window);
  BitBlt(dc, 0, 0, w.right - w.left, w.bottom - w.top, screen, 0, 0, SRCCOPY);
  ReleaseDC(window, screen);
  SelectObject(dc, old);
  DeleteDC(dc);
  return image;
}

// The window as its surface shows it, every pane painted.
HBITMAP Capture(HWND window) {
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  RedrawFrames(window);
  return Surface(window);
}

// The status bar as it is once a flashed message has given way to the page text (after its
// six seconds): the core's messages carry times that differ from run to run.
void QuietStatus(CFrame &frame) {
  if (CSTBpriv *bar = frame.Client().StatusBar().Window()) bar->EndFlash();
}

std::vector<std::string> TopLevelTexts(HMENU menu) {
  std::vector<std::string> texts;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    WCHAR text[128] = {};
    GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
    texts.push_back(Narrow(text));
  }
  return texts;
}

// The error identifiers of the README's findings table, sorted.
std::vector<std::string> ReadmeErrorIds() {
  std::ifstream in(std::string(QV_SOURCE_DIR) + "/examples/demo/README.md");
  std::vector<std::string> ids;
  std::string line;
  bool inside = false;
  int row = 0;
  while (std::getline(in, line)) {
    if (line.find("<!-- findings -->") != std::string::npos) inside = true;
    if (line.find("<!-- /findings -->") != std::string::npos) break;
    if (!inside || line.empty() || line[0] != '|') continue;
    if (row++ < 2) continue;  // the head and its rule
    std::vector<std::string> cells;
    std::stringstream cellsIn(line);
    std::string cell;
    while (std::getline(cellsIn, cell, '|')) cells.push_back(cell);
    if (cells.size() > 3) {
      std::string id = cells[3];
      id.erase(0, id.find_first_not_of(' '));
      id.erase(id.find_last_not_of(' ') + 1);
      ids.push_back(id);
    }
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

// A property read as scripts read it (DISPATCH_PROPERTYGET alone).
bool Get(IDispatch *object, const std::u16string &name, VARIANT *out) {
  VariantInit(out);
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[1] = {const_cast<LPOLESTR>(name.c_str())};
  if (!object || FAILED(object->GetIDsOfNames(IID_NULL, names, 1, 0, &id))) return false;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  return object->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, out, nullptr, nullptr) == S_OK;
}

// The error identifiers in the core's error list, sorted.
std::vector<std::string> ListErrorIds(CFrame &frame) {
  std::vector<std::string> ids;
  IDispatch *module = nullptr;
  if (!frame.CoreObject() || FAILED(frame.CoreObject()->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&module))))
    return ids;
  VARIANT application, list, rows, length;
  if (Get(module, u"Application", &application) && application.vt == VT_DISPATCH &&
      Get(application.pdispVal, u"ErrorList", &list) && list.vt == VT_DISPATCH &&
      Get(list.pdispVal, u"Rows", &rows) && rows.vt == VT_DISPATCH && Get(rows.pdispVal, u"length", &length) &&
      SUCCEEDED(VariantChangeType(&length, &length, 0, VT_I4))) {
    for (LONG i = 0; i < length.lVal; ++i) {
      VARIANT row, id;
      if (!Get(rows.pdispVal, Wide(std::to_string(i)), &row) || row.vt != VT_DISPATCH) continue;
      if (Get(row.pdispVal, u"ErrorID", &id) && id.vt == VT_BSTR) ids.push_back(Narrow(id.bstrVal));
      VariantClear(&id);
      VariantClear(&row);
    }
    VariantClear(&length);
    VariantClear(&rows);
    VariantClear(&list);
    VariantClear(&application);
  }
  module->Release();
  std::sort(ids.begin(), ids.end());
  return ids;
}

// The owner of the comment dialog once it showed; the dialog is cancelled. The comment is the
// list's own dialog (its comment edit) or, with the comments module present, the module's
// comment pane in its modal frame (a Cancel button).
HWND &CommentDialogOwner() {
  static HWND owner = nullptr;
  return owner;
}
HWND &CommentDialogMainWindow() {
  static HWND main = nullptr;
  return main;
}
void CALLBACK AnswerCommentDialog(HWND, UINT, UINT_PTR, DWORD) {
  HWND dialog = GetActiveWindow();
  if (!dialog || dialog == CommentDialogMainWindow()) return;
  if (!GetDlgItem(dialog, 101) && !GetDlgItem(dialog, IDCANCEL)) return;
  CommentDialogOwner() = GetWindow(dialog, GW_OWNER);
  PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
}

// What the module versions dialog showed while it ran modally over the frame: its module
// rows, its pages, and whether "Save..." wrote the list; then it is closed with OK.
struct VersionsSeen {
  bool done = false;
  std::vector<std::u16string> modules;
  int pages = 0;
  std::u16string firstLanguageRow;
  bool saved = false;
  HWND owner = nullptr;
};
VersionsSeen &SeenVersions() {
  static VersionsSeen seen;
  return seen;
}
fs::path &VersionsListFile() {
  static fs::path file;
  return file;
}
void CALLBACK LookAtVersionsDialog(HWND, UINT, UINT_PTR, DWORD) {
  VersionsSeen &seen = SeenVersions();
  HWND dialog = GetActiveWindow();
  if (seen.done || !dialog || !GetDlgItem(dialog, IDC_VERSIONS_SHELF) || !GetDlgItem(dialog, IDC_VERSIONS_SAVE)) return;
  auto *versions = dynamic_cast<CDlgVersionen *>(reinterpret_cast<bDlg *>(GetWindowLongPtrW(dialog, DWLP_USER)));
  // Its initialisation may let the timer in (the wait window): only once it has finished.
  if (!versions || !(versions->Flags() & DLGR_READY)) return;
  seen.done = true;  // the save dialog's loop runs this timer too
  seen.owner = GetWindow(dialog, GW_OWNER);
  for (UINT r = 0; r < versions->Table().RowCount(); ++r) seen.modules.push_back(versions->Table().Cell(r, 1));
  seen.pages = versions->PageCount();
  if (HWND list = versions->Page(1) ? GetDlgItem(versions->Page(1)->GetHwnd(), IDC_VERSIONS_LANGUAGE) : nullptr) {
    WCHAR text[256] = {};
    LVITEMW item{};
    item.iSubItem = 4;  // the string table's column
    item.pszText = text;
    item.cchTextMax = 256;
    for (UINT r = 0; r < versions->Table().RowCount(); ++r)
      if (std::u16string(versions->Table().Cell(r, 1)) == u"QVTestVersMain.dll")
        SendMessageW(list, LVM_GETITEMTEXTW, r, reinterpret_cast<LPARAM>(&item));
    seen.firstLanguageRow = text;
  }
  qvtest::ui::QueueFileDialogAnswer(Wide(VersionsListFile().string()));
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_VERSIONS_SAVE, BN_CLICKED), 0);
  seen.saved = fs::exists(VersionsListFile());
  PostMessageW(dialog, WM_COMMAND, IDOK, 0);
}

// The split view's layout bytes.
std::vector<BYTE> Layout(ISplitView *split) {
  IMalloc *allocator = nullptr;
  CoGetMalloc(MEMCTX_TASK, &allocator);
  BYTE *bytes = nullptr;
  ULONG size = 0;
  std::vector<BYTE> out;
  if (allocator && split->GetLayout(allocator, 0, &bytes, &size) == S_OK) out.assign(bytes, bytes + size);
  if (bytes) allocator->Free(bytes);
  if (allocator) allocator->Release();
  return out;
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // A run can leave the working folder inside the test's folder, which the next test removes:
    // every test gives back the working folder it found.
    std::error_code ignored;
    workingFolder = fs::current_path(ignored);
    FrontTexts().Bind(GetModuleHandleW(nullptr));
    folder = qvtest::FreshFolder("endtoend");
    fs::copy(fs::path(QV_SOURCE_DIR) / "examples/demo", folder / "demo", fs::copy_options::recursive);
    project = folder / "demo" / "demo.qvproject";
    hook = SetWindowsHookExW(WH_CALLWNDPROC, WatchIdle, nullptr, GetCurrentThreadId());
    Steps().clear();
    qvtest::ui::ClearMessageBoxAnswers();
    // The classic menu and toolbars: the framework is switched off unless a test wants the ribbon.
    qvtest::ui::SetRibbonFrameworkAvailable(false);
  }
  void TearDown() override {
    UnhookWindowsHookEx(hook);
    Steps().clear();
    qvtest::ui::ClearMessageBoxAnswers();
    qvtest::ui::SetRibbonFrameworkAvailable(true);
    std::error_code ignored;
    if (!workingFolder.empty()) fs::current_path(workingFolder, ignored);
  }
  fs::path folder, project, workingFolder;
  HHOOK hook = nullptr;
};

TEST_F(EndToEnd, TheSampleProjectIsCheckedThroughTheMenuAndTheFrameComesBackWhereItWas) {
  RECT placed{};
  std::vector<BYTE> defaults, arranged;
  {
    CFrame frame(GetModuleHandleW(nullptr));
    ASSERT_NE(frame.Core(), nullptr) << "the core is not in " << QV_BIN_DIR;
    std::u16string line = u"\"" + Wide(project.string()) + u"\"";
    ASSERT_TRUE(frame.HandOver(line.c_str()));
    ASSERT_TRUE(frame.CreateFrameWindow(SW_SHOWNORMAL));
    ASSERT_EQ(frame.Core()->Start(), S_OK);
    HWND window = frame.GetHwnd();
    SetWindowPos(window, nullptr, 60, 40, 720, 420, SWP_NOZORDER);
    SetForegroundWindow(window);
    Drive(frame);

    WCHAR caption[128] = {};
    GetWindowTextW(window, caption, 128);
    EXPECT_EQ(std::u16string(caption), u"Quorvix - demo");

    HMENU bar = frame.Client().MenuBar().Menu();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(TopLevelTexts(bar), (std::vector<std::string>{"&Project", "&Check", "&Errors", "&Settings", "&View",
                                                            "&Tools", "&Help"}));

    // View open through the menu bar, captured over the frame.
    HBITMAP shot = nullptr;
    QuietStatus(frame);
    Steps().push_back([&](HWND popup) { shot = Compose(window, popup); });
    Steps().push_back([&](HWND) { qvtest::ui::Press(VK_ESCAPE), qvtest::ui::Press(VK_ESCAPE); });
    qvtest::ui::Press('V', false, false, true);
    Drive(frame);
    ASSERT_NE(shot, nullptr);
    usertest::ExpectMatchesGolden(shot, "front_main_frame_view");
    DeleteObject(shot);

    // "Check" by keyboard: its popup, its first item.
    Steps().push_back([&](HWND) { qvtest::ui::Press(VK_HOME), qvtest::ui::Press(VK_RETURN); });
    qvtest::ui::Press('C', false, false, true);
    Drive(frame);
    for (int i = 0; i < 400 && frame.Core()->IsBusy() != S_OK; ++i) Drive(frame, 1);
    Drive(frame);
    EXPECT_EQ(ListErrorIds(frame), ReadmeErrorIds());

    // The "Error list" tab shows the findings in the error table.
    IUnknown *tableView = nullptr;
    ASSERT_EQ(frame.Host()->GetView(224, &tableView), S_OK);
    ITreeListView *table = nullptr;
    ASSERT_EQ(tableView->QueryInterface(IID_ITreeListView, reinterpret_cast<void **>(&table)), S_OK);
    HWND tableWindow = nullptr;
    ASSERT_EQ(table->GetWindow(&tableWindow), S_OK);
    EXPECT_TRUE(IsWindowVisible(tableWindow));
    Drive(frame);
    {
      // As the X server shows it: every pane drawn with its frame (the test on a server
      // compares with the same capture).
      QuietStatus(frame);
      HBITMAP shot = Capture(window);
      usertest::ExpectMatchesGolden(shot, "front_error_list");
      DeleteObject(shot);
    }

    // Ctrl+A selects every row.
    SetFocus(tableWindow);
    qvtest::ui::Press('A', false, true);
    Drive(frame);
    int selected = 0;
    EXPECT_EQ(table->GetSelectedCount(&selected), S_OK);
    EXPECT_EQ(selected, static_cast<int>(ReadmeErrorIds().size()));
    // The comment of a finding (the core's command 204) in a dialog owned by the frame.
    table->SetSelection(nullptr, nullptr, 0);
    int column = 0;
    unsigned first = 0;
    table->SetSelection(&column, &first, 1);
    Drive(frame);
    CommentDialogOwner() = nullptr;
    CommentDialogMainWindow() = window;
    UINT_PTR timer = SetTimer(nullptr, 0, 30, &AnswerCommentDialog);
    PostMessageW(window, WM_COMMAND, 1204, 0);
    for (int i = 0; i < 100 && !CommentDialogOwner(); ++i) Drive(frame, 1);
    KillTimer(nullptr, timer);
    EXPECT_EQ(CommentDialogOwner(), window);

    // The first finding's source and target segments stand in their panes, with their marks.
    table->SetSelection(nullptr, nullptr, 0);
    table->SetSelection(&column, &first, 1);
    Drive(frame);
    for (bDlgSegment *pane : {static_cast<bDlgSegment *>(&frame.Client().SourcePane()),
                              static_cast<bDlgSegment *>(&frame.Client().TargetPane())}) {
      ASSERT_NE(pane->Display(), nullptr);
      EXPECT_TRUE(IsWindowVisible(pane->GetHwnd()));
      EXPECT_FALSE(pane->Display()->PagePath().empty());
    }
    // The filter tree's page is the bar's only page and fills it.
    CFilterTreeBar &filters = frame.Client().FilterTreeBar();
    EXPECT_EQ(filters.Pages().Count(), 1u);
    EXPECT_EQ(filters.ActiveIndex(), 0);
    {
      QuietStatus(frame);
      HBITMAP shot = Capture(window);
      usertest::ExpectMatchesGolden(shot, "front_finding_segments");
      DeleteObject(shot);
    }

    // The report tab once a report can be written: the HTML report in view 229.
    IUnknown *tabView = nullptr;
    ASSERT_EQ(frame.Host()->GetView(228, &tabView), S_OK);
    ITabControl *tabs = nullptr;
    ASSERT_EQ(tabView->QueryInterface(IID_ITabControl, reinterpret_cast<void **>(&tabs)), S_OK);
    int hidden = 1;
    EXPECT_EQ(tabs->IsTabHidden(25, &hidden), S_OK);
    EXPECT_EQ(hidden, 0);
    tabs->SelectTab(25);
    Drive(frame);
    EXPECT_EQ(frame.CurrentTab(), 25);
    EXPECT_FALSE(IsWindow(tableWindow) && IsWindowVisible(tableWindow));
    {
      IUnknown *reportView = nullptr;
      ASSERT_EQ(frame.Host()->GetView(229, &reportView), S_OK);
      IWebBrowser *web = nullptr;
      ASSERT_EQ(reportView->QueryInterface(IID_IWebBrowser, reinterpret_cast<void **>(&web)), S_OK);
      BSTR url = nullptr;
      web->get_LocationURL(&url);
      std::string location = Narrow(url ? url : u"");
      SysFreeString(url);
      // The report plug-in names the page it wrote into the temporary folder.
      EXPECT_EQ(location.rfind("file:///", 0), 0u) << location;
      EXPECT_NE(location.find("/temp/"), std::string::npos) << location;
      EXPECT_TRUE(fs::exists(location.substr(7))) << location;
      web->Release();
      reportView->Release();
      Drive(frame);
      // The report's date row changes with every run, and the evaluation table's text is now
      // and then laid out with one glyph more: both are blanked before the comparison.
      QuietStatus(frame);
      HBITMAP shot = Capture(window);
      HDC dc = CreateCompatibleDC(nullptr);
      HGDIOBJ old = SelectObject(dc, shot);
      RECT date{212, 243, 358, 264}, evaluation{16, 350, 707, 530};
      FillRect(dc, &date, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      FillRect(dc, &evaluation, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      SelectObject(dc, old);
      DeleteDC(dc);
      usertest::ExpectMatchesGolden(shot, "front_error_report");
      DeleteObject(shot);
    }
    tabs->SelectTab(23);
    Drive(frame);
    EXPECT_EQ(frame.CurrentTab(), 23);
    ASSERT_EQ(table->GetWindow(&tableWindow), S_OK);
    EXPECT_TRUE(IsWindowVisible(tableWindow));
    frame.SelectAll();
    EXPECT_EQ(table->GetSelectedCount(&selected), S_OK);
    EXPECT_EQ(selected, static_cast<int>(ReadmeErrorIds().size()));
    tabs->Release();
    tabView->Release();
    table->Release();
    tableView->Release();

    // An arrangement of the user's: the root with a caller state bit the default lacks.
    ISplitView *split = frame.Host()->SplitView();
    ASSERT_NE(split, nullptr);
    defaults = Layout(split);
    ASSERT_GE(defaults.size(), 8u);
    arranged = defaults;
    arranged[3] = 0x01;
    EXPECT_EQ(split->SetLayout(arranged.data(), static_cast<ULONG>(arranged.size())), S_OK);
    EXPECT_EQ(Layout(split), arranged);
    split->Release();

    // Closing through the menu: Project, its last item (Exit); the core may ask about saving.
    qvtest::ui::QueueMessageBoxAnswer(IDNO);
    Steps().push_back([&](HWND) { qvtest::ui::Press(VK_END), qvtest::ui::Press(VK_RETURN); });
    qvtest::ui::Press('P', false, false, true);
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    GetWindowPlacement(window, &wp);
    placed = wp.rcNormalPosition;
    bool running = true;
    for (int i = 0; i < 100 && running; ++i) running = Drive(frame, 1);
    EXPECT_FALSE(running) << "the frame did not close";
    EXPECT_FALSE(IsWindow(window));
    BYTE data[32];
    ULONG size = sizeof data;
    ASSERT_NE(frame.Profile(), nullptr);
    EXPECT_EQ(frame.Profile()->GetBinary(u"frame", u"wpos", data, &size), S_OK);
    EXPECT_EQ(size, 16u);
    size = sizeof data;
    EXPECT_EQ(frame.Profile()->GetBinary(u"frame", u"show", data, &size), S_OK);
    EXPECT_EQ(size, 4u);
    size = sizeof data;
    EXPECT_EQ(frame.Profile()->GetBinary(u"frame", u"layout", data, &size), S_OK);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(data[0], 1);
    // The tab's arrangement, stored at closing behind its version word.
    BYTE stored[512];
    size = sizeof stored;
    ASSERT_EQ(frame.Profile()->GetBinary(u"{F3B5CC52-9A61-1C99-EBB0-2E7B5309DEAD}", u"split", stored, &size), S_OK);
    ASSERT_GT(size, 4u);
    EXPECT_EQ(std::vector<BYTE>(stored, stored + 4), (std::vector<BYTE>{103, 0, 0, 0}));
    EXPECT_EQ(std::vector<BYTE>(stored + 4, stored + size), arranged);
    frame.EndRun();
  }
  {
    CFrame again(GetModuleHandleW(nullptr));
    ASSERT_TRUE(again.HandOver(u""));
    ASSERT_TRUE(again.CreateFrameWindow(SW_SHOWNORMAL));
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    GetWindowPlacement(again.GetHwnd(), &wp);
    EXPECT_EQ(wp.rcNormalPosition.left, placed.left);
    EXPECT_EQ(wp.rcNormalPosition.top, placed.top);
    EXPECT_EQ(wp.rcNormalPosition.right, placed.right);
    EXPECT_EQ(wp.rcNormalPosition.bottom, placed.bottom);
    // The same panes as when the last run closed.
    ISplitView *split = again.Host()->SplitView();
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(Layout(split), arranged);
    // Caps Lock held while switching: the default arrangement.
    qvtest::ui::KeyDown(VK_CAPITAL);
    Drive(again, 2);
    ASSERT_TRUE(GetKeyState(VK_CAPITAL) & 0x8000);
    again.SwitchTab(23);
    qvtest::ui::KeyUp(VK_CAPITAL);
    Drive(again, 2);
    EXPECT_EQ(Layout(split), defaults);
    split->Release();
    again.EndRun();
  }
}

// The state the desktop test shows on its X server, reached the same way headless: the frame
// placed through the profile, Check through the menu bar, a click on the first finding.
TEST_F(EndToEnd, TheFirstFindingClickedLooksAsTheDesktopShowsIt) {
  CFrame frame(GetModuleHandleW(nullptr));
  ASSERT_NE(frame.Core(), nullptr) << "the core is not in " << QV_BIN_DIR;
  ASSERT_NE(frame.Profile(), nullptr);
  BYTE placement[16];
  desktopstate::PlacementBytes(placement);
  ULONG size = sizeof placement;
  ASSERT_EQ(frame.Profile()->SetBinary(u"frame", u"wpos", placement, &size), S_OK);
  ASSERT_EQ(GetSystemMetrics(SM_CXSCREEN), desktopstate::kScreenWidth);
  ASSERT_EQ(GetSystemMetrics(SM_CYSCREEN), desktopstate::kScreenHeight);
  std::u16string line = u"\"" + Wide(project.string()) + u"\"";
  ASSERT_TRUE(frame.HandOver(line.c_str()));
  ASSERT_TRUE(frame.CreateFrameWindow(SW_SHOWNORMAL));
  ASSERT_EQ(frame.Core()->Start(), S_OK);
  HWND window = frame.GetHwnd();
  SetForegroundWindow(window);
  Drive(frame);
  RECT placed{};
  GetWindowRect(window, &placed);
  EXPECT_EQ(placed.left, desktopstate::kPlacement[0]);
  EXPECT_EQ(placed.top, desktopstate::kPlacement[1]);
  EXPECT_EQ(placed.right, desktopstate::kPlacement[2]);
  EXPECT_EQ(placed.bottom, desktopstate::kPlacement[3]);

  // Check > Check...
  Steps().push_back([&](HWND) { qvtest::ui::Press(VK_HOME), qvtest::ui::Press(VK_RETURN); });
  qvtest::ui::Press('C', false, false, true);
  Drive(frame);
  for (int i = 0; i < 400 && frame.Core()->IsBusy() != S_OK; ++i) Drive(frame, 1);
  Drive(frame);
  ASSERT_EQ(ListErrorIds(frame), ReadmeErrorIds());

  qvtest::ui::Click(placed.left + desktopstate::kFirstFindingX, placed.top + desktopstate::kFirstFindingY);
  Drive(frame);
  Drive(frame);
  // The desktop's screen is read until it matches, for longer than a message stays.
  QuietStatus(frame);
  Drive(frame);
  HBITMAP shot = Surface(window);
  usertest::ExpectMatchesGolden(shot, desktopstate::kGolden);
  DeleteObject(shot);
  frame.EndRun();
}

// A visible top-level window of this process whose title starts with the text; null when none.
HWND TopLevelTitled(const std::u16string &start) {
  struct Search {
    std::u16string start;
    HWND found = nullptr;
  } search{start};
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto *s = reinterpret_cast<Search *>(data);
        WCHAR title[256] = {};
        GetWindowTextW(window, title, 256);
        if (IsWindowVisible(window) && std::u16string(title).rfind(s->start, 0) == 0) {
          s->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The editor placed in a window of its own: a double click on the first finding of the
// sample's TTX file opens the editor's window with the project's files loaded.
TEST_F(EndToEnd, ADoubleClickOnAFindingOpensTheEditorWindowWithTheProjectsFiles) {
  CFrame frame(GetModuleHandleW(nullptr));
  ASSERT_NE(frame.Core(), nullptr) << "the core is not in " << QV_BIN_DIR;
  IQVXmlDocument *settings = nullptr;
  ASSERT_EQ(frame.Profile()->QueryInterface(IID_IQVXmlDocument, reinterpret_cast<void **>(&settings)), S_OK);
  const DWORD ownWindow = 1;
  ASSERT_EQ(ProfileSetValue(settings, QVPROF_ENUMEDITOR, &ownWindow, 4), S_OK);
  settings->Release();
  BYTE placement[16];
  desktopstate::PlacementBytes(placement);
  ULONG size = sizeof placement;
  ASSERT_EQ(frame.Profile()->SetBinary(u"frame", u"wpos", placement, &size), S_OK);
  std::u16string line = u"\"" + Wide(project.string()) + u"\"";
  ASSERT_TRUE(frame.HandOver(line.c_str()));
  ASSERT_TRUE(frame.CreateFrameWindow(SW_SHOWNORMAL));
  ASSERT_EQ(frame.Core()->Start(), S_OK);
  HWND window = frame.GetHwnd();
  SetForegroundWindow(window);
  Drive(frame);
  RECT placed{};
  GetWindowRect(window, &placed);
  Steps().push_back([&](HWND) { qvtest::ui::Press(VK_HOME), qvtest::ui::Press(VK_RETURN); });
  qvtest::ui::Press('C', false, false, true);
  Drive(frame);
  for (int i = 0; i < 400 && frame.Core()->IsBusy() != S_OK; ++i) Drive(frame, 1);
  Drive(frame);
  ASSERT_FALSE(ListErrorIds(frame).empty());

  qvtest::ui::DoubleClick(placed.left + desktopstate::kFirstFindingX, placed.top + desktopstate::kFirstFindingY);
  Drive(frame);
  HWND editor = nullptr;
  for (int i = 0; i < 50 && !editor; ++i) {
    Drive(frame, 2);
    editor = TopLevelTitled(u"QVEdit");
  }
  ASSERT_NE(editor, nullptr) << "the editor's window opened";
  WCHAR title[256] = {};
  GetWindowTextW(editor, title, 256);
  EXPECT_NE(std::u16string(title).find(u"quickstart.html.ttx"), std::u16string::npos) << Narrow(title);
  EXPECT_NE(std::u16string(title).find(u"manual.xlf"), std::u16string::npos) << Narrow(title);
  // The load's status text (270): as many files as the title names (the project's active ones).
  const std::u16string names = std::u16string(title).substr(std::u16string(title).rfind(u" - ") + 3);
  const size_t files = static_cast<size_t>(std::count(names.begin(), names.end(), u',')) + 1;
  EXPECT_GE(files, 2u);
  std::u16string status;
  for (HWND child = GetWindow(editor, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    WCHAR text[256] = {};
    GetWindowTextW(child, text, 256);
    if (std::u16string(text).find(u"file(s)") != std::u16string::npos) status = text;
  }
  EXPECT_EQ(status.rfind(Wide(std::to_string(files)) + u" file(s) in ", 0), 0u) << Narrow(status);
  // The segment grid (pane 10100): its first row holds the first segment's source and target.
  HWND grid = nullptr;
  for (HWND child = GetWindow(editor, GW_CHILD); child && !grid; child = GetWindow(child, GW_HWNDNEXT)) {
    WCHAR text[32] = {};
    GetWindowTextW(child, text, 32);
    if (std::u16string(text) == u"EditView") grid = child;
  }
  ASSERT_NE(grid, nullptr) << "the grid in the editor's window";
  EXPECT_TRUE(IsWindowVisible(grid));
  Drive(frame);
  {
    // The grid's layout worker measures the rows shown in the background: the capture is
    // taken again until they show their measured heights.
    HBITMAP shot = Capture(grid);
    for (int i = 0; i < 100 && !usertest::MatchesGolden(shot, "front_editor_grid"); ++i) {
      DeleteObject(shot);
      Drive(frame, 2);
      shot = Capture(grid);
    }
    usertest::ExpectMatchesGolden(shot, "front_editor_grid");
    DeleteObject(shot);
  }
  frame.EndRun();
  Drive(frame);
  EXPECT_FALSE(IsWindow(editor)) << "the end of the run closes the editor";
}

// The target texts of the findings in the core's error list.
std::vector<std::u16string> ListFindingTargets(CFrame &frame) {
  std::vector<std::u16string> targets;
  IDispatch *module = nullptr;
  if (!frame.CoreObject() || FAILED(frame.CoreObject()->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&module))))
    return targets;
  VARIANT application, list, rows, length;
  if (Get(module, u"Application", &application) && application.vt == VT_DISPATCH &&
      Get(application.pdispVal, u"ErrorList", &list) && list.vt == VT_DISPATCH &&
      Get(list.pdispVal, u"Rows", &rows) && rows.vt == VT_DISPATCH && Get(rows.pdispVal, u"length", &length) &&
      SUCCEEDED(VariantChangeType(&length, &length, 0, VT_I4))) {
    for (LONG i = 0; i < length.lVal; ++i) {
      VARIANT row, target;
      if (!Get(rows.pdispVal, Wide(std::to_string(i)), &row) || row.vt != VT_DISPATCH) continue;
      if (Get(row.pdispVal, u"TargetSegment", &target) && target.vt == VT_BSTR && target.bstrVal)
        targets.push_back(target.bstrVal);
      VariantClear(&target);
      VariantClear(&row);
    }
    VariantClear(&length);
    VariantClear(&rows);
    VariantClear(&list);
    VariantClear(&application);
  }
  module->Release();
  return targets;
}

// The first window below `root` (depth first) with the text.
HWND FindTitled(HWND root, const std::u16string &text) {
  for (HWND child = GetWindow(root, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    WCHAR title[64] = {};
    GetWindowTextW(child, title, 64);
    if (text == title) return child;
    if (HWND found = FindTitled(child, text)) return found;
  }
  return nullptr;
}

// Characters typed as the characters themselves (Unicode input), whatever the state of the
// Caps Lock an earlier test left.
void TypeCharacters(const std::u16string &text) {
  for (char16_t c : text) {
    INPUT key[2] = {};
    for (INPUT &k : key) {
      k.type = INPUT_KEYBOARD;
      k.ki.wScan = c;
      k.ki.dwFlags = KEYEVENTF_UNICODE;
    }
    key[1].ki.dwFlags |= KEYEVENTF_KEYUP;
    SendInput(2, key, sizeof(INPUT));
  }
}

std::string FileBytes(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The texts of the message boxes that come up while watched.
std::vector<std::u16string> &QuestionBoxes() {
  static std::vector<std::u16string> texts;
  return texts;
}
LRESULT CALLBACK WatchQuestionBoxes(int code, WPARAM w, LPARAM l) {
  HWND box = reinterpret_cast<HWND>(w);
  WCHAR name[16] = {};
  if (code == HCBT_ACTIVATE && GetClassNameW(box, name, 16) && std::u16string(name) == u"#32770") {
    WCHAR text[256] = {};
    GetWindowTextW(box, text, 256);
    QuestionBoxes().push_back(text);
  }
  return CallNextHookEx(nullptr, code, w, l);
}

// The road of one correction: a double click on the first finding opens the sample's TTX
// file in the editor's grid (the editor in a window of its own); a click into the row's
// target, Home, "abc" typed, each letter undone by Ctrl+Z and redone by Ctrl+Y, Ctrl+S: the
// file holds "abc", its backup folder the file as it was, and the next check run sees the
// changed target without asking about unsaved changes (the project's term lists, which no
// filter writes, leave none). A letter typed after that save is a change: the next check
// run asks about it.
TEST_F(EndToEnd, ACorrectionTypedIntoTheEditorsGridIsUndoneRedoneSavedAndCheckedAgain) {
  const fs::path file = folder / "demo" / "quickstart.html.ttx";
  const std::string original = FileBytes(file);
  const std::string abc("a\0b\0c\0", 6);  // the file's UTF-16 LE
  ASSERT_EQ(original.find(abc), std::string::npos);
  // The project of the TTX file alone: its findings come first in the list.
  {
    std::string text = FileBytes(project);
    const size_t at = text.find("<File link=\"-1\" srclang=\"1033\" dstlang=\"1031\" flags=\"1\">manual.xlf</File>");
    ASSERT_NE(at, std::string::npos);
    text.erase(at, text.find("</File>", at) + 7 - at);
    std::ofstream(project, std::ios::binary) << text;
  }
  CFrame frame(GetModuleHandleW(nullptr));
  ASSERT_NE(frame.Core(), nullptr) << "the core is not in " << QV_BIN_DIR;
  IQVXmlDocument *settings = nullptr;
  ASSERT_EQ(frame.Profile()->QueryInterface(IID_IQVXmlDocument, reinterpret_cast<void **>(&settings)), S_OK);
  const DWORD ownWindow = 1;
  ASSERT_EQ(ProfileSetValue(settings, QVPROF_ENUMEDITOR, &ownWindow, 4), S_OK);
  settings->Release();
  BYTE placement[16];
  desktopstate::PlacementBytes(placement);
  ULONG size = sizeof placement;
  ASSERT_EQ(frame.Profile()->SetBinary(u"frame", u"wpos", placement, &size), S_OK);
  std::u16string line = u"\"" + Wide(project.string()) + u"\"";
  ASSERT_TRUE(frame.HandOver(line.c_str()));
  ASSERT_TRUE(frame.CreateFrameWindow(SW_SHOWNORMAL));
  ASSERT_EQ(frame.Core()->Start(), S_OK);
  HWND window = frame.GetHwnd();
  SetForegroundWindow(window);
  Drive(frame);
  RECT placed{};
  GetWindowRect(window, &placed);
  auto check = [&] {
    Steps().push_back([&](HWND) { qvtest::ui::Press(VK_HOME), qvtest::ui::Press(VK_RETURN); });
    qvtest::ui::Press('C', false, false, true);
    Drive(frame);
    for (int i = 0; i < 400 && frame.Core()->IsBusy() != S_OK; ++i) Drive(frame, 1);
    Drive(frame);
  };
  // A check run with the message boxes it brings up watched.
  auto watchedCheck = [&] {
    QuestionBoxes().clear();
    HHOOK boxes = SetWindowsHookExW(WH_CBT, WatchQuestionBoxes, nullptr, GetCurrentThreadId());
    check();
    UnhookWindowsHookEx(boxes);
  };
  check();
  ASSERT_FALSE(ListErrorIds(frame).empty());

  // The first finding opened in the editor's window, the caret put into its row's target.
  HWND editor = nullptr, grid = nullptr;
  auto openFirstFinding = [&] {
    qvtest::ui::DoubleClick(placed.left + desktopstate::kFirstFindingX, placed.top + desktopstate::kFirstFindingY);
    editor = grid = nullptr;
    for (int i = 0; i < 50 && !(grid && IsWindowVisible(grid)); ++i) {
      Drive(frame, 2);
      editor = TopLevelTitled(u"QVEdit");
      grid = editor ? FindTitled(editor, u"EditView") : nullptr;
    }
    if (!grid) return;
    Drive(frame);
    RECT editorRect{};
    GetWindowRect(editor, &editorRect);
    const POINT target{editorRect.left + desktopstate::kEditorTargetX, editorRect.top + desktopstate::kEditorTargetY};
    EXPECT_EQ(WindowFromPoint(target), grid) << "the desktop test clicks the grid there too";
    qvtest::ui::Click(target.x, target.y);
    Drive(frame);
    EXPECT_EQ(GetFocus(), grid);
  };
  openFirstFinding();
  ASSERT_NE(grid, nullptr) << "the grid in the editor's window";
  qvtest::ui::Press(VK_HOME);
  TypeCharacters(u"abc");
  Drive(frame);
  for (int i = 0; i < 3; ++i) qvtest::ui::Press('Z', false, true);
  Drive(frame);
  for (int i = 0; i < 3; ++i) qvtest::ui::Press('Y', false, true);
  Drive(frame);
  qvtest::ui::Press('S', false, true);
  Drive(frame);
  const std::string saved = FileBytes(file);
  EXPECT_NE(saved.find(abc), std::string::npos) << "the typed letters in the saved file";
  EXPECT_EQ(saved.find(std::string("a\0b\0c\0a\0b\0c\0", 12)), std::string::npos) << "once";
  const fs::path backups = file.parent_path() / "backup.quickstart.html.ttx";
  ASSERT_TRUE(fs::is_directory(backups));
  int copies = 0;
  for (const auto &entry : fs::directory_iterator(backups)) copies += FileBytes(entry.path()) == original ? 1 : 0;
  EXPECT_EQ(copies, 1) << "the file as it was";

  // Back in the main window, the project checked again; the list fills while the run goes
  // on: it is read again until the target shows, for a while.
  SetForegroundWindow(window);
  SetFocus(window);
  Drive(frame);
  watchedCheck();
  EXPECT_EQ(QuestionBoxes(), std::vector<std::u16string>{}) << "the save left nothing unsaved";
  bool seen = false;
  for (int i = 0; i < 400 && !seen; ++i) {
    for (const std::u16string &text : ListFindingTargets(frame)) seen = seen || text.rfind(u"abc", 0) == 0;
    if (!seen) Drive(frame, 2);
  }
  EXPECT_TRUE(seen) << "the check run sees the changed target";

  // A letter typed after the save: the next check run asks, and "No" keeps the saved file.
  openFirstFinding();
  ASSERT_NE(grid, nullptr) << "the grid in the editor's window again";
  qvtest::ui::Press(VK_HOME);
  TypeCharacters(u"d");
  Drive(frame);
  SetForegroundWindow(window);
  SetFocus(window);
  Drive(frame);
  qvtest::ui::QueueMessageBoxAnswer(IDNO);
  watchedCheck();
  qvtest::ui::ClearMessageBoxAnswers();
  EXPECT_EQ(QuestionBoxes(), std::vector<std::u16string>{u"QVEdit"}) << "the change after the save is asked about";
  EXPECT_EQ(FileBytes(file), saved) << "not saved again";
  frame.EndRun();
  Drive(frame);
}

// The editor choice of the program settings forgotten (an earlier test of the process may
// have made one): the program's default holds.
void ForgetEditorChoice(CFrame &frame) {
  IQVXmlDocument *settings = nullptr;
  ASSERT_EQ(frame.Profile()->QueryInterface(IID_IQVXmlDocument, reinterpret_cast<void **>(&settings)), S_OK);
  const BYTE none = 0;
  ASSERT_EQ(ProfileSetValue(settings, QVPROF_ENUMEDITOR, &none, 0), S_OK);
  settings->Release();
}

// The text of the first window below `root` (depth first) whose text begins with `start`.
std::u16string TextStarting(HWND root, const std::u16string &start) {
  for (HWND child = GetWindow(root, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    WCHAR text[512] = {};
    GetWindowTextW(child, text, 512);
    if (std::u16string(text).rfind(start, 0) == 0) return text;
    std::u16string found = TextStarting(child, start);
    if (!found.empty()) return found;
  }
  return {};
}

// With the program's defaults (no editor chosen in the program settings) a double click on
// a finding opens the editor on its tab page of the main window, at the finding's segment:
// the grid has the keys, so letters typed at once go into the finding's target; Ctrl+S
// writes the file, the status bar says so and names it, and no empty comments file stays
// beside it (the one an earlier save left goes). The main window keeps its size throughout.
TEST_F(EndToEnd, WithTheDefaultsADoubleClickOpensTheEditorTabAndTheFirstKeysGoIntoTheTarget) {
  const fs::path file = folder / "demo" / "quickstart.html.ttx";
  const std::string abc("a\0b\0c\0", 6);  // the file's UTF-16 LE
  ASSERT_EQ(FileBytes(file).find(abc), std::string::npos);
  // The project of the TTX file alone: its findings come first in the list.
  {
    std::string text = FileBytes(project);
    const size_t at = text.find("<File link=\"-1\" srclang=\"1033\" dstlang=\"1031\" flags=\"1\">manual.xlf</File>");
    ASSERT_NE(at, std::string::npos);
    text.erase(at, text.find("</File>", at) + 7 - at);
    std::ofstream(project, std::ios::binary) << text;
  }
  // The empty side file an earlier save wrote.
  const fs::path side = folder / "demo" / "quickstart.html.ttx.comments";
  std::ofstream(side, std::ios::binary) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                           "<File><Comments/><Segments/></File>\n";
  CFrame frame(GetModuleHandleW(nullptr));
  ASSERT_NE(frame.Core(), nullptr) << "the core is not in " << QV_BIN_DIR;
  ForgetEditorChoice(frame);
  BYTE placement[16];
  desktopstate::PlacementBytes(placement);
  ULONG size = sizeof placement;
  ASSERT_EQ(frame.Profile()->SetBinary(u"frame", u"wpos", placement, &size), S_OK);
  std::u16string line = u"\"" + Wide(project.string()) + u"\"";
  ASSERT_TRUE(frame.HandOver(line.c_str()));
  ASSERT_TRUE(frame.CreateFrameWindow(SW_SHOWNORMAL));
  ASSERT_EQ(frame.Core()->Start(), S_OK);
  HWND window = frame.GetHwnd();
  SetForegroundWindow(window);
  Drive(frame);
  RECT placed{};
  GetWindowRect(window, &placed);
  Steps().push_back([&](HWND) { qvtest::ui::Press(VK_HOME), qvtest::ui::Press(VK_RETURN); });
  qvtest::ui::Press('C', false, false, true);
  Drive(frame);
  for (int i = 0; i < 400 && frame.Core()->IsBusy() != S_OK; ++i) Drive(frame, 1);
  Drive(frame);
  ASSERT_FALSE(ListErrorIds(frame).empty());

  qvtest::ui::DoubleClick(placed.left + desktopstate::kFirstFindingX, placed.top + desktopstate::kFirstFindingY);
  HWND grid = nullptr;
  for (int i = 0; i < 50 && !(grid && IsWindowVisible(grid)); ++i) {
    Drive(frame, 2);
    grid = FindTitled(window, u"EditView");
  }
  ASSERT_NE(grid, nullptr) << "the editor's grid on its tab page of the main window";
  EXPECT_TRUE(IsWindowVisible(grid));
  EXPECT_EQ(TopLevelTitled(u"QVEdit"), nullptr) << "no window of its own";
  Drive(frame);
  {
    WCHAR name[64] = {}, text[64] = {};
    GetClassNameW(GetFocus(), name, 64);
    GetWindowTextW(GetFocus(), text, 64);
    EXPECT_EQ(GetFocus(), grid) << "the grid has the keys, not " << Narrow(name) << " '" << Narrow(text) << "'";
  }
  TypeCharacters(u"abc");
  Drive(frame);
  qvtest::ui::Press('S', false, true);
  Drive(frame);
  EXPECT_NE(FileBytes(file).find(abc), std::string::npos) << "the letters typed first are in the saved file";
  const std::u16string said = TextStarting(window, u"Saved");
  EXPECT_NE(said.find(u"quickstart.html.ttx"), std::u16string::npos) << "the status bar: " << Narrow(said);
  EXPECT_FALSE(fs::exists(side)) << "no comments, no side file";
  RECT now{};
  GetWindowRect(window, &now);
  EXPECT_EQ(now.right - now.left, placed.right - placed.left);
  EXPECT_EQ(now.bottom - now.top, placed.bottom - placed.top);
  frame.EndRun();
  Drive(frame);
}

// The main window keeps the size the user gave it while findings are judged and opened:
// a finding marked "No error" through the Errors menu (the next one's result page comes up),
// findings opened in the editor's tab page one after the other from the "Error list" tab.
TEST_F(EndToEnd, TheMainWindowKeepsItsSizeWhileFindingsAreJudgedAndOpened) {
  CFrame frame(GetModuleHandleW(nullptr));
  ASSERT_NE(frame.Core(), nullptr) << "the core is not in " << QV_BIN_DIR;
  ForgetEditorChoice(frame);
  std::u16string line = u"\"" + Wide(project.string()) + u"\"";
  ASSERT_TRUE(frame.HandOver(line.c_str()));
  ASSERT_TRUE(frame.CreateFrameWindow(SW_SHOWNORMAL));
  ASSERT_EQ(frame.Core()->Start(), S_OK);
  HWND window = frame.GetHwnd();
  SetWindowPos(window, nullptr, 0, 0, 960, 600, SWP_NOZORDER);
  SetForegroundWindow(window);
  Drive(frame);
  Steps().push_back([&](HWND) { qvtest::ui::Press(VK_HOME), qvtest::ui::Press(VK_RETURN); });
  qvtest::ui::Press('C', false, false, true);
  Drive(frame);
  for (int i = 0; i < 400 && frame.Core()->IsBusy() != S_OK; ++i) Drive(frame, 1);
  Drive(frame);
  ASSERT_FALSE(ListErrorIds(frame).empty());
  RECT placed{};
  GetWindowRect(window, &placed);
  ASSERT_EQ(placed.bottom - placed.top, 600);
  struct Step {
    const char *what;
    std::function<void()> act;
  };
  // The rows of the error table and its tab, in window coordinates.
  constexpr int kRowX = 60, kSecondRowY = 156, kRowPitch = 17;
  constexpr POINT kErrorListTab{40, 98};
  auto at = [&](int x, int y) { return POINT{placed.left + x, placed.top + y}; };
  const Step steps[] = {
      {"the second finding marked \"No error\"",
       [&] {
         qvtest::ui::Click(at(kRowX, kSecondRowY).x, at(kRowX, kSecondRowY).y);
         Drive(frame);
         Steps().push_back([&](HWND) {
           qvtest::ui::Press(VK_HOME);
           for (int i = 0; i < 3; ++i) qvtest::ui::Press(VK_DOWN);
           qvtest::ui::Press(VK_RETURN);
         });
         qvtest::ui::Press('E', false, false, true);
       }},
      {"the third finding opened", [&] { qvtest::ui::DoubleClick(at(kRowX, kSecondRowY + kRowPitch).x, at(kRowX, kSecondRowY + kRowPitch).y); }},
      {"the fourth finding opened from the error list",
       [&] {
         qvtest::ui::Click(at(kErrorListTab.x, kErrorListTab.y).x, at(kErrorListTab.x, kErrorListTab.y).y);
         Drive(frame);
         qvtest::ui::DoubleClick(at(kRowX, kSecondRowY + 2 * kRowPitch).x, at(kRowX, kSecondRowY + 2 * kRowPitch).y);
       }},
      {"the fifth finding opened from the error list",
       [&] {
         qvtest::ui::Click(at(kErrorListTab.x, kErrorListTab.y).x, at(kErrorListTab.x, kErrorListTab.y).y);
         Drive(frame);
         qvtest::ui::DoubleClick(at(kRowX, kSecondRowY + 3 * kRowPitch).x, at(kRowX, kSecondRowY + 3 * kRowPitch).y);
       }},
  };
  for (const Step &step : steps) {
    step.act();
    Drive(frame, 60);
    RECT now{};
    GetWindowRect(window, &now);
    EXPECT_EQ(now.bottom - now.top, 600) << "after " << step.what;
    EXPECT_EQ(now.right - now.left, 960) << "after " << step.what;
  }
  EXPECT_NE(FindTitled(window, u"EditView"), nullptr) << "the findings opened in the editor's tab page";
  frame.EndRun();
  Drive(frame);
}

// The editor's tab page that a check run closes opens again after the run, on the segment
// of the finding it showed: the grid is there, its status names the same file and segment.
TEST_F(EndToEnd, ACheckRunOpensTheEditorTabAgainOnTheSameSegment) {
  CFrame frame(GetModuleHandleW(nullptr));
  ASSERT_NE(frame.Core(), nullptr) << "the core is not in " << QV_BIN_DIR;
  ForgetEditorChoice(frame);
  BYTE placement[16];
  desktopstate::PlacementBytes(placement);
  ULONG size = sizeof placement;
  ASSERT_EQ(frame.Profile()->SetBinary(u"frame", u"wpos", placement, &size), S_OK);
  std::u16string line = u"\"" + Wide(project.string()) + u"\"";
  ASSERT_TRUE(frame.HandOver(line.c_str()));
  ASSERT_TRUE(frame.CreateFrameWindow(SW_SHOWNORMAL));
  ASSERT_EQ(frame.Core()->Start(), S_OK);
  HWND window = frame.GetHwnd();
  SetForegroundWindow(window);
  Drive(frame);
  RECT placed{};
  GetWindowRect(window, &placed);
  auto check = [&] {
    Steps().push_back([&](HWND) { qvtest::ui::Press(VK_HOME), qvtest::ui::Press(VK_RETURN); });
    qvtest::ui::Press('C', false, false, true);
    Drive(frame);
    for (int i = 0; i < 400 && frame.Core()->IsBusy() != S_OK; ++i) Drive(frame, 1);
    Drive(frame);
  };
  // The status bar's texts of the editor: the segment ("9 (1)") and the file.
  auto status = [&] {
    std::vector<std::u16string> lines = frame.Client().StatusBar().Window()->Lines();
    std::u16string all;
    for (const std::u16string &text : lines) all += text + u"|";
    return all;
  };
  auto grid = [&] {
    HWND found = nullptr;
    for (int i = 0; i < 50 && !(found && IsWindowVisible(found)); ++i) {
      Drive(frame, 2);
      found = FindTitled(window, u"EditView");
    }
    return found && IsWindowVisible(found) ? found : nullptr;
  };
  check();
  ASSERT_FALSE(ListErrorIds(frame).empty());
  // The list's second finding: segment 9 of manual.xlf.
  qvtest::ui::DoubleClick(placed.left + desktopstate::kFirstFindingX,
                          placed.top + desktopstate::kFirstFindingY + 17);
  ASSERT_NE(grid(), nullptr) << "the editor's tab page";
  Drive(frame);
  const std::u16string before = status();
  ASSERT_NE(before.find(u"manual.xlf"), std::u16string::npos) << Narrow(before);
  ASSERT_NE(before.find(u"|9 ("), std::u16string::npos) << Narrow(before);

  SetForegroundWindow(window);
  check();
  ASSERT_NE(grid(), nullptr) << "the editor's tab page again after the run";
  Drive(frame);
  const std::u16string after = status();
  EXPECT_NE(after.find(u"manual.xlf"), std::u16string::npos) << Narrow(after);
  EXPECT_NE(after.find(u"|9 ("), std::u16string::npos) << Narrow(after);
  frame.EndRun();
  Drive(frame);
}

// OK on the next dialog that comes up (its default button), once.
LRESULT CALLBACK AcceptDialog(int code, WPARAM w, LPARAM l) {
  HWND box = reinterpret_cast<HWND>(w);
  WCHAR name[16] = {};
  if (code == HCBT_ACTIVATE && GetClassNameW(box, name, 16) && std::u16string(name) == u"#32770")
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
  return CallNextHookEx(nullptr, code, w, l);
}

// OK in the program settings leaves the error table on the finding the user was on.
TEST_F(EndToEnd, OkInTheProgramSettingsKeepsTheCurrentFinding) {
  CFrame frame(GetModuleHandleW(nullptr));
  ASSERT_NE(frame.Core(), nullptr) << "the core is not in " << QV_BIN_DIR;
  BYTE placement[16];
  desktopstate::PlacementBytes(placement);
  ULONG size = sizeof placement;
  ASSERT_EQ(frame.Profile()->SetBinary(u"frame", u"wpos", placement, &size), S_OK);
  std::u16string line = u"\"" + Wide(project.string()) + u"\"";
  ASSERT_TRUE(frame.HandOver(line.c_str()));
  ASSERT_TRUE(frame.CreateFrameWindow(SW_SHOWNORMAL));
  ASSERT_EQ(frame.Core()->Start(), S_OK);
  HWND window = frame.GetHwnd();
  SetForegroundWindow(window);
  Drive(frame);
  RECT placed{};
  GetWindowRect(window, &placed);
  Steps().push_back([&](HWND) { qvtest::ui::Press(VK_HOME), qvtest::ui::Press(VK_RETURN); });
  qvtest::ui::Press('C', false, false, true);
  Drive(frame);
  for (int i = 0; i < 400 && frame.Core()->IsBusy() != S_OK; ++i) Drive(frame, 1);
  Drive(frame);
  ASSERT_FALSE(ListErrorIds(frame).empty());
  IFrameTable *table = nullptr;
  ASSERT_EQ(frame.Host()->QueryTableView(IID_IFrameTable, reinterpret_cast<void **>(&table)), S_OK);
  auto selected = [&] {
    LONG row = -1, column = -1;
    table->GetSelection(&row, &column);
    return row;
  };
  // A finding further down the list.
  qvtest::ui::Click(placed.left + desktopstate::kFirstFindingX, placed.top + desktopstate::kFirstFindingY + 90);
  Drive(frame);
  const LONG chosen = selected();
  ASSERT_GT(chosen, 2);
  // Settings > Program settings dialog, OK.
  HHOOK accept = SetWindowsHookExW(WH_CBT, AcceptDialog, nullptr, GetCurrentThreadId());
  Steps().push_back([&](HWND) { qvtest::ui::Press(VK_HOME), qvtest::ui::Press(VK_RETURN); });
  qvtest::ui::Press('S', false, false, true);
  Drive(frame, 60);
  UnhookWindowsHookEx(accept);
  EXPECT_EQ(selected(), chosen) << "the finding the user was on";
  table->Release();
  frame.EndRun();
  Drive(frame);
}

// The terminology pane of a "Term not found" finding: its three buttons side by side each
// show their whole text and do not cover each other.
TEST_F(EndToEnd, TheTerminologyPanesButtonsShowTheirWholeTexts) {
  CFrame frame(GetModuleHandleW(nullptr));
  ASSERT_NE(frame.Core(), nullptr) << "the core is not in " << QV_BIN_DIR;
  std::u16string line = u"\"" + Wide(project.string()) + u"\"";
  ASSERT_TRUE(frame.HandOver(line.c_str()));
  ASSERT_TRUE(frame.CreateFrameWindow(SW_SHOWNORMAL));
  ASSERT_EQ(frame.Core()->Start(), S_OK);
  HWND window = frame.GetHwnd();
  SetWindowPos(window, nullptr, 0, 0, 960, 600, SWP_NOZORDER);
  SetForegroundWindow(window);
  Drive(frame);
  Steps().push_back([&](HWND) { qvtest::ui::Press(VK_HOME), qvtest::ui::Press(VK_RETURN); });
  qvtest::ui::Press('C', false, false, true);
  Drive(frame);
  for (int i = 0; i < 400 && frame.Core()->IsBusy() != S_OK; ++i) Drive(frame, 1);
  Drive(frame);
  const std::vector<std::string> ids = ListErrorIds(frame);
  ASSERT_FALSE(ids.empty());
  // The first finding clicked, then Down to the first terminology finding "Term not found".
  std::vector<std::u16string> messages;
  {
    IDispatch *module = nullptr;
    ASSERT_EQ(frame.CoreObject()->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&module)), S_OK);
    VARIANT application, list, rows, length;
    ASSERT_TRUE(Get(module, u"Application", &application) && Get(application.pdispVal, u"ErrorList", &list) &&
                Get(list.pdispVal, u"Rows", &rows) && Get(rows.pdispVal, u"length", &length) &&
                SUCCEEDED(VariantChangeType(&length, &length, 0, VT_I4)));
    for (LONG i = 0; i < length.lVal; ++i) {
      VARIANT row, message;
      std::u16string text;
      if (Get(rows.pdispVal, Wide(std::to_string(i)), &row) && row.vt == VT_DISPATCH &&
          Get(row.pdispVal, u"ErrorMessage", &message) && message.vt == VT_BSTR && message.bstrVal)
        text = message.bstrVal;
      messages.push_back(text);
      VariantClear(&message);
      VariantClear(&row);
    }
    VariantClear(&rows);
    VariantClear(&list);
    VariantClear(&application);
    module->Release();
  }
  const auto term = std::find(messages.begin(), messages.end(), u"Term not found");
  ASSERT_NE(term, messages.end()) << "a \"Term not found\" finding in the list";
  RECT placed{};
  GetWindowRect(window, &placed);
  qvtest::ui::Click(placed.left + desktopstate::kFirstFindingX, placed.top + desktopstate::kFirstFindingY);
  Drive(frame);
  for (auto k = messages.begin(); k != term; ++k) qvtest::ui::Press(VK_DOWN);
  Drive(frame, 40);
  RECT previous{};
  bool first = true;
  for (const char16_t *name : {u"Edit tutora", u"Refresh terminology", u"Edit terminology"}) {
    const std::u16string text = name;
    HWND button = FindTitled(window, text);
    ASSERT_NE(button, nullptr) << Narrow(text);
    EXPECT_TRUE(IsWindowVisible(button)) << Narrow(text);
    RECT r{};
    GetWindowRect(button, &r);
    HDC dc = GetDC(button);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(button, WM_GETFONT, 0, 0)));
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    SelectObject(dc, old);
    ReleaseDC(button, dc);
    EXPECT_GT(r.right - r.left, extent.cx) << Narrow(text) << " is cut";
    if (!first) {
      EXPECT_GE(r.left, previous.right) << Narrow(text) << " covers the button before it";
    }
    previous = r;
    first = false;
  }
  frame.EndRun();
  Drive(frame);
}

// ---- the bars of the main window ----

// The WM_COMMAND ids the frame window receives.
HWND &WatchedFrame() {
  static HWND frame = nullptr;
  return frame;
}
std::vector<UINT> &FrameCommands() {
  static std::vector<UINT> ids;
  return ids;
}
LRESULT CALLBACK WatchCommands(int code, WPARAM w, LPARAM l) {
  auto *call = reinterpret_cast<CWPSTRUCT *>(l);
  if (code == HC_ACTION && call && call->hwnd == WatchedFrame() && call->message == WM_COMMAND)
    FrameCommands().push_back(LOWORD(call->wParam));
  return CallNextHookEx(nullptr, code, w, l);
}

// The status bar's clock for its messages, moved on by the test only.
DWORD &StatusClock() {
  static DWORD now = 1000000;
  return now;
}
DWORD StatusTicks() { return StatusClock(); }

// What answers the checks toolbar: every test button enabled, the commands recorded.
class ChecksTarget : public IChecksTarget {
 public:
  HRESULT QueryInterface(REFIID, void **ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++count; }
  ULONG Release() override { return --count; }
  HRESULT OnCommand(UINT id, WPARAM, LPARAM) override {
    commands.push_back(id);
    return S_OK;
  }
  HRESULT OnCommandState(UINT, vEx *state) override {
    state->Enable(1);
    return S_OK;
  }
  ULONG count = 1;
  std::vector<UINT> commands;
};

// The frame window's rectangle of the panes (window coordinates), side by side.
RECT RowOf(HWND frame, std::initializer_list<HWND> panes) {
  RECT frameRect, row{};
  GetWindowRect(frame, &frameRect);
  for (HWND pane : panes) {
    RECT r;
    GetWindowRect(pane, &r);
    OffsetRect(&r, -frameRect.left, -frameRect.top);
    UnionRect(&row, &row, &r);
  }
  return row;
}

// A part of a 32-bit capture.
HBITMAP Crop(HBITMAP whole, const RECT &part) {
  const int width = part.right - part.left, height = part.bottom - part.top;
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void *bits = nullptr;
  HBITMAP image = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC from = CreateCompatibleDC(nullptr), to = CreateCompatibleDC(nullptr);
  HGDIOBJ oldFrom = SelectObject(from, whole), oldTo = SelectObject(to, image);
  BitBlt(to, 0, 0, width, height, from, part.left, part.top, SRCCOPY);
  SelectObject(from, oldFrom);
  SelectObject(to, oldTo);
  DeleteDC(from);
  DeleteDC(to);
  return image;
}

POINT CentreOnScreen(HWND window, const RECT &r) {
  POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ClientToScreen(window, &p);
  return p;
}

bool Inside(const RECT &inner, const RECT &outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// A drag run by a thread timer from inside the bar's mouse capture: the press is queued
// first, then every tick moves the pointer down by 10 pixels, and the fifth releases it.
struct TimedDrag {
  POINT from{};
  int step = 0;
  UINT_PTR timer = 0;
};
TimedDrag &Dragging() {
  static TimedDrag drag;
  return drag;
}
void CALLBACK DragStep(HWND, UINT, UINT_PTR, DWORD) {
  TimedDrag &drag = Dragging();
  if (++drag.step <= 4) {
    qvtest::ui::MoveTo(drag.from.x, drag.from.y + 10 * drag.step);
    return;
  }
  INPUT up{};
  up.type = INPUT_MOUSE;
  up.mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(1, &up, sizeof up);
  KillTimer(nullptr, drag.timer);
  drag.timer = 0;
}

TEST_F(EndToEnd, TheStatusBarFollowsTheCheckAndTheBarsTakeTheirButtons) {
  CFrame frame(GetModuleHandleW(nullptr));
  ASSERT_NE(frame.Core(), nullptr) << "the core is not in " << QV_BIN_DIR;
  std::u16string line = u"\"" + Wide(project.string()) + u"\"";
  ASSERT_TRUE(frame.HandOver(line.c_str()));
  ASSERT_TRUE(frame.CreateFrameWindow(SW_SHOWNORMAL));
  ASSERT_EQ(frame.Core()->Start(), S_OK);
  HWND window = frame.GetHwnd();
  SetWindowPos(window, nullptr, 60, 40, 720, 420, SWP_NOZORDER);
  SetForegroundWindow(window);
  Drive(frame, 20);

  CClient &client = frame.Client();
  CSTBpriv &bar = *client.StatusBar().Window();
  bar.ticks = &StatusTicks;
  // The test toolbar on both toolbars (the program gives them no buttons).
  ChecksTarget target;
  CToolBarEx &checks = client.ChecksBar();
  checks.SetCommandTarget(&target);
  ASSERT_EQ(checks.AddToolbar(IDR_TESTBAR, false), 1);
  ASSERT_EQ(checks.windows.size(), 1u);
  static const TOOLBUTTON2 buttons[] = {
      {0, ID_TEST_NEW, TBSTATE_ENABLED, 0, {}, u"New"},
      {1, ID_TEST_OPEN, TBSTATE_ENABLED, 0, {}, u"Open"},
      {0, 0, 0, TOOLBUTTON2_SEPARATOR, {}, nullptr},
      {2, ID_TEST_SAVE, TBSTATE_ENABLED, 0, {}, u"Save"},
  };
  CToolBar2 &toolbar = client.Toolbar();
  // As a section the strip keeps its alpha (a device bitmap has none).
  toolbar.SetButtons(buttons, 4,
                     static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDB_TESTSTRIP),
                                                     IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)),
                     8, false);
  EXPECT_EQ(toolbar.images.Width(), 8 * 16);
  EXPECT_EQ(toolbar.imageCount, 8);
  EXPECT_EQ(toolbar.cell.cx, 16);
  client.Relayout();
  Drive(frame, 5);

  // A progress reported through the frame's status (as a plug-in reports it) shows on its own
  // pane, made current; the core's end of the run takes the pane away.
  IFrameStatus *status = nullptr;
  ASSERT_EQ(frame.Host()->GetStatus(IID_IFrameStatus, reinterpret_cast<void **>(&status)), S_OK);
  ASSERT_EQ(status->SetProgress(1, 4, u"manual.xlf"), S_OK);
  ASSERT_EQ(bar.names.back(), u"Progress");
  EXPECT_EQ(bar.currentPage, static_cast<int>(bar.names.size()) - 1);
  EXPECT_EQ(bar.texts.back(), u"25.0 %\nmanual.xlf");
  EXPECT_EQ(bar.shown, u"25.0 %\nmanual.xlf");
  Steps().push_back([&](HWND) { qvtest::ui::Press(VK_HOME), qvtest::ui::Press(VK_RETURN); });
  qvtest::ui::Press('C', false, false, true);
  Drive(frame, 20);
  for (int i = 0; i < 400 && frame.Core()->IsBusy() != S_OK; ++i) Drive(frame, 1);
  Drive(frame);
  ASSERT_EQ(ListErrorIds(frame), ReadmeErrorIds());
  EXPECT_EQ(std::count(bar.names.begin(), bar.names.end(), u"Progress"), 0);

  // The core's message on pane 0 in front of the page text (the error list's counts in their
  // columns are there with it), then after six seconds the page text alone.
  ASSERT_EQ(bar.currentPage, 0);
  EXPECT_EQ(bar.message.rfind(u"Ready (", 0), 0u) << Narrow(bar.message);
  EXPECT_EQ(bar.shown, bar.message + u"\n" + bar.texts[0]);
  EXPECT_EQ(static_cast<int>(bar.endTick - StatusTicks()), 6000);
  // The message timer ticks every 200 ms of the window system's clock.
  StatusClock() += 5800;
  Drive(frame, 60);
  EXPECT_EQ(bar.shown, bar.message + u"\n" + bar.texts[0]);
  StatusClock() += 300;
  Drive(frame, 60);
  const std::string all = std::to_string(ReadmeErrorIds().size());
  EXPECT_EQ(bar.shown, bar.texts[0]);
  const std::vector<std::u16string> columns = bar.Lines();
  ASSERT_EQ(columns.size(), 6u) << Narrow(bar.texts[0]);
  EXPECT_EQ(Narrow(columns[0]).rfind("Changed: ", 0), 0u);
  EXPECT_EQ(Narrow(columns[1]).rfind("Remains: ", 0), 0u);
  EXPECT_EQ(Narrow(columns[2]), "All: " + all);
  EXPECT_EQ(Narrow(columns[3]), "Shown: " + all);

  // The bottom row: the logo beside the status bar in the frame colours.
  HWND logo = client.Logo().GetHwnd(), statusWindow = client.StatusBar().GetHwnd();
  ASSERT_TRUE(IsWindowVisible(logo));
  EXPECT_EQ(client.Logo().FirstColor(), bar.light);
  EXPECT_EQ(client.Logo().SecondColor(), bar.dark);
  {
    HBITMAP shot = Capture(window);
    HBITMAP row = Crop(shot, RowOf(window, {logo, statusWindow}));
    usertest::ExpectMatchesGolden(row, "front_bottom_row");
    DeleteObject(row);
    HBITMAP bars = Crop(shot, RowOf(window, {toolbar.GetHwnd(), checks.GetHwnd()}));
    usertest::ExpectMatchesGolden(bars, "front_toolbar_row");
    DeleteObject(bars);
    DeleteObject(shot);
  }

  // A second page brings the round page button; its menu switches the pages.
  EXPECT_TRUE(IsRectEmpty(&bar.pageButton) || bar.names.size() == 1);
  ASSERT_EQ(status->SetPaneText(u"Plugin", u"A plug-in's page"), S_OK);
  ASSERT_EQ(bar.names.size(), 2u);
  Drive(frame, 2);
  ASSERT_FALSE(IsRectEmpty(&bar.pageButton));
  const POINT pageButton = CentreOnScreen(statusWindow, bar.pageButton);
  Steps().push_back([&](HWND) {
    qvtest::ui::Press(VK_DOWN), qvtest::ui::Press(VK_DOWN), qvtest::ui::Press(VK_RETURN);
  });
  qvtest::ui::Click(pageButton.x, pageButton.y);
  Drive(frame, 5);
  EXPECT_EQ(bar.currentPage, 1);
  EXPECT_EQ(bar.shown, u"A plug-in's page");
  StatusClock() += 1000;  // past the double-click time
  Steps().push_back([&](HWND) { qvtest::ui::Press(VK_DOWN), qvtest::ui::Press(VK_RETURN); });
  qvtest::ui::Click(pageButton.x, pageButton.y);
  Drive(frame, 5);
  EXPECT_EQ(bar.currentPage, 0);

  // Clicks on both toolbars' buttons reach their commands.
  WatchedFrame() = window;
  FrameCommands().clear();
  HHOOK commandHook = SetWindowsHookExW(WH_CALLWNDPROC, WatchCommands, nullptr, GetCurrentThreadId());
  HWND band = checks.windows[0];
  RECT item{};
  ASSERT_TRUE(SendMessageW(band, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item)));
  const POINT bandButton = CentreOnScreen(band, item);
  qvtest::ui::Click(bandButton.x, bandButton.y);
  Drive(frame, 5);
  EXPECT_EQ(target.commands, std::vector<UINT>{ID_TEST_NEW});
  const POINT ownButton = CentreOnScreen(toolbar.GetHwnd(), toolbar.GetButtonRect(0));
  qvtest::ui::Click(ownButton.x, ownButton.y);
  Drive(frame, 5);
  EXPECT_EQ(std::count(FrameCommands().begin(), FrameCommands().end(), UINT(ID_TEST_NEW)), 1);

  // Hovering a button near the bottom of the work area: its tip stays inside the work area,
  // with its drop shadow.
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  RECT toolbarRect;
  GetWindowRect(toolbar.GetHwnd(), &toolbarRect);
  RECT frameRect;
  GetWindowRect(window, &frameRect);
  SetWindowPos(window, nullptr, frameRect.left, work.bottom - (toolbarRect.bottom - frameRect.top) - 2, 0, 0,
               SWP_NOZORDER | SWP_NOSIZE);
  Drive(frame, 3);
  const POINT hover = CentreOnScreen(toolbar.GetHwnd(), toolbar.GetButtonRect(1));
  qvtest::ui::MoveTo(hover.x - 1, hover.y);
  qvtest::ui::MoveTo(hover.x, hover.y);
  for (int i = 0; i < 100 && !(toolbar.tip.GetHwnd() && IsWindowVisible(toolbar.tip.GetHwnd())); ++i) Drive(frame, 1);
  HWND tip = toolbar.tip.GetHwnd();
  ASSERT_NE(tip, nullptr);
  EXPECT_TRUE(IsWindowVisible(tip));
  EXPECT_EQ(toolbar.tip.text, u"Open");
  RECT tipRect;
  GetWindowRect(tip, &tipRect);
  EXPECT_TRUE(Inside(tipRect, work));
  HWND shadow = toolbar.tip.shadow.GetHwnd();
  ASSERT_NE(shadow, nullptr);
  EXPECT_TRUE(IsWindowVisible(shadow));
  RECT shadowRect;
  GetWindowRect(shadow, &shadowRect);
  // The tip was moved up onto the work area's edge; its shadow falls to the right and below.
  EXPECT_EQ(tipRect.bottom, work.bottom);
  EXPECT_GT(shadowRect.right, tipRect.right);
  EXPECT_GT(shadowRect.bottom, tipRect.bottom);
  toolbar.HideTip();
  SetWindowPos(window, nullptr, 60, 40, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
  Drive(frame, 3);

  // Dragging on the size grip makes the main window taller by as much: the grip's lower
  // right half is the window's corner, the rest of its square the bar's own, where vertical
  // dragging sizes the main window.
  StatusClock() += 1000;
  RECT before;
  GetWindowRect(window, &before);
  ASSERT_FALSE(IsRectEmpty(&bar.grip));
  POINT corner{bar.grip.right - 3, bar.grip.bottom - 3}, grip{bar.grip.left + 3, bar.grip.top + 3};
  ClientToScreen(statusWindow, &corner);
  ClientToScreen(statusWindow, &grip);
  EXPECT_EQ(SendMessageW(statusWindow, WM_NCHITTEST, 0, MAKELPARAM(corner.x, corner.y)), HTBOTTOMRIGHT);
  EXPECT_EQ(SendMessageW(statusWindow, WM_NCHITTEST, 0, MAKELPARAM(grip.x, grip.y)), HTCLIENT);
  Dragging() = TimedDrag{grip, 0, 0};
  qvtest::ui::MoveTo(grip.x, grip.y);
  INPUT down{};
  down.type = INPUT_MOUSE;
  down.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  SendInput(1, &down, sizeof down);
  Dragging().timer = SetTimer(nullptr, 0, 30, &DragStep);
  for (int i = 0; i < 200 && Dragging().timer; ++i) Drive(frame, 1);
  Drive(frame, 5);
  RECT after;
  GetWindowRect(window, &after);
  EXPECT_EQ(after.bottom - after.top, before.bottom - before.top + 40);
  EXPECT_EQ(after.right - after.left, before.right - before.left);
  EXPECT_EQ(after.top, before.top);

  UnhookWindowsHookEx(commandHook);
  WatchedFrame() = nullptr;
  status->Release();
  checks.SetCommandTarget(nullptr);
  frame.EndRun();
}

TEST_F(EndToEnd, TheVersionsDialogListsEveryModuleAndTheCheckRunsAfterIt) {
  // The program's modules in a bin folder of the test's (links to the build's, so that those
  // the program loads are the same files) with a German language folder beside them.
  fs::path bin = folder / "bin";
  fs::create_directories(bin / "mls" / "1031");
  std::vector<std::u16string> expected = {u"front_tests"};
  for (const auto &entry : fs::directory_iterator(QV_BIN_DIR)) {
    if (entry.path().extension() != ".dll" || !entry.is_regular_file()) continue;
    fs::create_symlink(entry.path(), bin / entry.path().filename());
    expected.push_back(Wide(entry.path().filename().string()));
  }
  fs::copy_file(fs::path(QV_BIN_DIR) / "QVTestVersDe.dll", bin / "mls" / "1031" / "QVTestVersDe.dll");
  CDlgVersionen::SetDefaultBinFolder(Wide(bin.string()).c_str());
  VersionsListFile() = folder / "modules.csv";
  SeenVersions() = VersionsSeen{};

  CFrame frame(GetModuleHandleW(nullptr));
  ASSERT_NE(frame.Core(), nullptr) << "the core is not in " << QV_BIN_DIR;
  std::u16string line = u"\"" + Wide(project.string()) + u"\"";
  ASSERT_TRUE(frame.HandOver(line.c_str()));
  ASSERT_TRUE(frame.CreateFrameWindow(SW_SHOWNORMAL));
  ASSERT_EQ(frame.Core()->Start(), S_OK);
  HWND window = frame.GetHwnd();
  SetForegroundWindow(window);
  Drive(frame);

  // Ctrl+Alt+F2 runs the dialog over the frame.
  UINT_PTR timer = SetTimer(nullptr, 0, 30, &LookAtVersionsDialog);
  qvtest::ui::Press(VK_F2, false, true, true);
  for (int i = 0; i < 200 && !SeenVersions().done; ++i) Drive(frame, 1);
  KillTimer(nullptr, timer);
  Drive(frame);
  CDlgVersionen::SetDefaultBinFolder(nullptr);
  const VersionsSeen &seen = SeenVersions();
  ASSERT_TRUE(seen.done);
  EXPECT_EQ(seen.owner, window);
  ASSERT_FALSE(seen.modules.empty());
  EXPECT_EQ(seen.modules.front(), u"front_tests");
  std::vector<std::u16string> listed = seen.modules;
  std::sort(listed.begin() + 1, listed.end());
  std::sort(expected.begin() + 1, expected.end());
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(seen.pages, 2);
  EXPECT_EQ(Narrow(seen.firstLanguageRow), "not identical (2002; 2005)");
  EXPECT_TRUE(seen.saved);
  // The saved list: the mark, then the header.
  std::ifstream in(VersionsListFile(), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.substr(0, 6), std::string("\xFF\xFE\"\0F\0", 6));
  EXPECT_FALSE(IsWindowEnabled(window) == FALSE);  // the frame is the active owner again

  // Check > Check... after the dialog: the core and its plug-ins are all there still.
  Steps().push_back([&](HWND) { qvtest::ui::Press(VK_HOME), qvtest::ui::Press(VK_RETURN); });
  qvtest::ui::Press('C', false, false, true);
  Drive(frame);
  for (int i = 0; i < 400 && frame.Core()->IsBusy() != S_OK; ++i) Drive(frame, 1);
  Drive(frame);
  EXPECT_EQ(ListErrorIds(frame), ReadmeErrorIds());
  frame.EndRun();
}

}  // namespace

// ---- the ribbon instead of the menu bar and the toolbars ----

namespace {

// The ribbon's saved state as the framework writes it: minimised or not.
bool StoredMinimised(IProfileW *profile, bool *found) {
  BYTE data[64];
  ULONG size = sizeof data;
  *found = profile && profile->GetBinary(u"frame", u"ribbon", data, &size) == S_OK && size >= 12;
  return *found && (data[8] & 1);
}

// The rectangle (ribbon client coordinates) of the ribbon command whose tip or label is the
// text: a tool of the ribbon's tip window.
RECT RibbonCommandRect(HWND ribbon, const std::u16string &text) {
  HWND tips = nullptr;
  while ((tips = FindWindowExW(nullptr, tips, TOOLTIPS_CLASSW, nullptr))) {
    for (UINT i = 0;; ++i) {
      TTTOOLINFOW tool{};
      tool.cbSize = sizeof tool;
      WCHAR buffer[128] = {};
      tool.lpszText = buffer;
      if (!SendMessageW(tips, TTM_ENUMTOOLSW, i, reinterpret_cast<LPARAM>(&tool))) break;
      if (tool.hwnd == ribbon && text == buffer) return tool.rect;
    }
  }
  return RECT{};
}

void ClickRibbon(HWND ribbon, int x, int y) {
  POINT p{x, y};
  ClientToScreen(ribbon, &p);
  qvtest::ui::Click(p.x, p.y);
}

// The labels of the ribbon's recent items.
std::vector<std::u16string> RecentDescriptions(CFrame &frame) {
  std::vector<std::u16string> out;
  PROPVARIANT items{};
  if (frame.RibbonApp()->UpdateProperty(1150, UI_PKEY_RecentItems, nullptr, &items) != S_OK) return out;
  if (items.vt == (VT_ARRAY | VT_UNKNOWN) && items.parray) {
    LONG low = 0, high = -1;
    SafeArrayGetLBound(items.parray, 1, &low);
    SafeArrayGetUBound(items.parray, 1, &high);
    for (LONG i = low; i <= high; ++i) {
      IUnknown *item = nullptr;
      if (SafeArrayGetElement(items.parray, &i, &item) != S_OK || !item) continue;
      IUISimplePropertySet *set = nullptr;
      if (SUCCEEDED(item->QueryInterface(IID_IUISimplePropertySet, reinterpret_cast<void **>(&set))) && set) {
        PROPVARIANT text{};
        if (set->GetValue(UI_PKEY_LabelDescription, &text) == S_OK && text.vt == VT_LPWSTR) out.push_back(text.pwszVal);
        PropVariantClear(&text);
        set->Release();
      }
      item->Release();
    }
  }
  PropVariantClear(&items);
  return out;
}

}  // namespace

TEST_F(EndToEnd, TheRibbonRunsTheChecksAndComesBackMinimised) {
  qvtest::ui::SetRibbonFrameworkAvailable(true);
  UINT32 fullHeight = 0;
  {
    CFrame frame(GetModuleHandleW(nullptr));
    ASSERT_NE(frame.Core(), nullptr) << "the core is not in " << QV_BIN_DIR;
    std::u16string line = u"\"" + Wide(project.string()) + u"\"";
    ASSERT_TRUE(frame.HandOver(line.c_str()));
    ASSERT_TRUE(frame.CreateFrameWindow(SW_SHOWNORMAL));
    ASSERT_EQ(frame.Core()->Start(), S_OK);
    HWND window = frame.GetHwnd();
    SetWindowPos(window, nullptr, 60, 40, 720, 420, SWP_NOZORDER);
    Drive(frame);
    ASSERT_TRUE(frame.RibbonActive());
    ASSERT_NE(frame.GetRibbon(), nullptr);
    fullHeight = frame.RibbonApp()->Height();
    EXPECT_GT(fullHeight, 0u);
    // Menu bar and toolbar give way; the client area starts below the ribbon.
    EXPECT_FALSE(frame.Client().PaneVisible(PANE_MENUBAR));
    EXPECT_FALSE(frame.Client().PaneVisible(PANE_TOOLBAR));
    RECT area;
    frame.GetClientArea(&area);
    EXPECT_EQ(area.top, LONG(fullHeight));
    EXPECT_EQ(frame.RibbonApp()->ImageCount(), 69) << "the program's image strip, bitmap 202";
    // The core and the plug-ins reach the ribbon application through the frame host.
    IUIApplication *application = nullptr;
    ASSERT_EQ(frame.Host()->QueryHostInterface(IID_IUIApplication, reinterpret_cast<void **>(&application)), S_OK);
    EXPECT_EQ(static_cast<IUIApplication *>(frame.RibbonApp()), application);
    application->Release();

    // "Check for errors" clicked on the ribbon's "Errors" tab.
    HWND ribbon = FindWindowExW(window, nullptr, u"UIRibbonWorkPane", nullptr);
    ASSERT_NE(ribbon, nullptr);
    ClickRibbon(ribbon, 265, 13);
    Drive(frame, 2);
    RECT command = RibbonCommandRect(ribbon, u"Check for errors");
    ASSERT_LT(command.left, command.right) << "no \"Check for errors\" on the ribbon";
    ClickRibbon(ribbon, (command.left + command.right) / 2, (command.top + command.bottom) / 2);
    Drive(frame);
    for (int i = 0; i < 400 && frame.Core()->IsBusy() != S_OK; ++i) Drive(frame, 1);
    Drive(frame);
    EXPECT_EQ(ListErrorIds(frame), ReadmeErrorIds());
    // Tab "Error list" with a project: the ribbon in modes 15 (general, project, errors, views).
    QuietStatus(frame);
    HBITMAP shot = Capture(window);
    usertest::ExpectMatchesGolden(shot, "front_ribbon_error_list");
    DeleteObject(shot);

    // The application menu lists the sample project.
    std::vector<std::u16string> recent = RecentDescriptions(frame);
    EXPECT_TRUE(std::any_of(recent.begin(), recent.end(),
                            [](const std::u16string &path) { return path.find(u"demo.qvproject") != std::u16string::npos; }))
        << recent.size() << " recent items";

    // Minimised by a double click on a tab, then closed: the state goes into the profile.
    POINT tab{145, 13};
    ClientToScreen(ribbon, &tab);
    qvtest::ui::DoubleClick(tab.x, tab.y);
    Drive(frame, 2);
    EXPECT_LT(frame.RibbonApp()->Height(), fullHeight);
    qvtest::ui::QueueMessageBoxAnswer(IDNO);
    PostMessageW(window, WM_CLOSE, 0, 0);
    bool running = true;
    for (int i = 0; i < 100 && running; ++i) running = Drive(frame, 1);
    EXPECT_FALSE(running) << "the frame did not close";
    bool found = false;
    EXPECT_TRUE(StoredMinimised(frame.Profile(), &found));
    EXPECT_TRUE(found);
    frame.EndRun();
  }
  {
    CFrame again(GetModuleHandleW(nullptr));
    ASSERT_TRUE(again.HandOver(u""));
    ASSERT_TRUE(again.CreateFrameWindow(SW_SHOWNORMAL));
    Drive(again, 2);
    ASSERT_TRUE(again.RibbonActive());
    EXPECT_LT(again.RibbonApp()->Height(), fullHeight) << "the ribbon is not minimised after the restart";
    // The first recent item chosen in the application menu opens the sample again.
    ASSERT_EQ(again.Core()->Start(), S_OK);
    Drive(again);
    ASSERT_FALSE(RecentDescriptions(again).empty());
    // The start opened the last project again: closed first ("Close project"), then chosen.
    qvtest::ui::QueueMessageBoxAnswer(IDNO);
    EXPECT_EQ(again.RibbonApp()->Execute(1110, UI_EXECUTIONVERB_EXECUTE, nullptr, nullptr, nullptr), S_OK);
    Drive(again);
    WCHAR before[128] = {};
    GetWindowTextW(again.GetHwnd(), before, 128);
    EXPECT_NE(std::u16string(before), u"Quorvix - demo") << "the sample is still open";
    const PROPVARIANT first = [] {
      PROPVARIANT v{};
      v.vt = VT_UI4;
      v.ulVal = 0;
      return v;
    }();
    EXPECT_EQ(again.RibbonApp()->Execute(1150, UI_EXECUTIONVERB_EXECUTE, &UI_PKEY_SelectedItem, &first, nullptr), S_OK);
    Drive(again);
    for (int i = 0; i < 200 && again.Core()->IsBusy() != S_OK; ++i) Drive(again, 1);
    WCHAR caption[128] = {};
    GetWindowTextW(again.GetHwnd(), caption, 128);
    EXPECT_EQ(std::u16string(caption), u"Quorvix - demo");
    again.EndRun();
  }
}

TEST_F(EndToEnd, WithoutTheFrameworkTheClassicMenuRuns) {
  CFrame frame(GetModuleHandleW(nullptr));
  ASSERT_TRUE(frame.HandOver(u""));
  ASSERT_TRUE(frame.CreateFrameWindow(SW_SHOWNORMAL));
  Drive(frame, 2);
  EXPECT_FALSE(frame.RibbonActive());
  EXPECT_EQ(frame.GetRibbon(), nullptr);
  EXPECT_NE(frame.Client().MenuBar().Menu(), nullptr);
  RECT area, whole;
  frame.GetClientArea(&area);
  GetClientRect(frame.GetHwnd(), &whole);
  EXPECT_EQ(area.top, whole.top);
  void *application = reinterpret_cast<void *>(1);
  EXPECT_EQ(frame.Host()->QueryHostInterface(IID_IUIApplication, &application), E_NOINTERFACE);
  EXPECT_EQ(application, nullptr);
  frame.EndRun();
}
