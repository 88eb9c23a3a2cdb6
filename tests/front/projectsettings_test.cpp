// The project settings dialog as the program runs it over its frame, headless, in the test's
// $QUORVIX_HOME: opened on a project and closed with OK or Cancel without a change, it leaves
// the project as it was. The check finds what it found before, the report tab and "Generate
// report" stay, Cancel leaves the file untouched and OK writes it with one top element, the
// documents named as the file named them and the checks that ran listed. Once for the sample
// and once for a project the script job makes (New, AddFile, Save: no list of checks).
// The learning functions: the user mode "Normal" brings their page into the project
// settings, and the ribbon carries their commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>
#include <win32/qvtest.h>
#include <win32/toolbar.h>
#include <win32/uiribbon.h>
#include <interfaces/edithost.h>
#include "frame.h"
#include "framehost.h"
#include "fronttexts.h"
#include "lang/multilang.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace {

std::u16string Wide(const std::string &text) { return std::u16string(text.begin(), text.end()); }
std::string Narrow(const std::u16string &text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

std::string FileText(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The file's text with UTF-16 (the program writes its projects so) narrowed to ASCII.
std::string XmlText(const fs::path &path) {
  const std::string bytes = FileText(path);
  if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF || static_cast<unsigned char>(bytes[1]) != 0xFE)
    return bytes;
  std::string out;
  for (size_t at = 2; at + 1 < bytes.size(); at += 2)
    out += bytes[at + 1] || static_cast<unsigned char>(bytes[at]) >= 0x80 ? '?' : bytes[at];
  return out;
}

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

HWND FindControl(HWND root, int id, const char16_t *className) {
  for (HWND child = GetWindow(root, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    WCHAR name[64] = {};
    GetClassNameW(child, name, 64);
    if (GetDlgCtrlID(child) == id && lstrcmpiW(name, className) == 0) return child;
    if (HWND found = FindControl(child, id, className)) return found;
  }
  return nullptr;
}

std::u16string Caption(HWND window) {
  WCHAR text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

bool Get(IDispatch *object, const std::u16string &name, VARIANT *out) {
  VariantInit(out);
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[1] = {const_cast<LPOLESTR>(name.c_str())};
  if (!object || FAILED(object->GetIDsOfNames(IID_NULL, names, 1, 0, &id))) return false;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  return object->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, out, nullptr, nullptr) == S_OK;
}

// The error identifiers of the core's error list (the run's own entries as ""), sorted.
std::vector<std::string> Findings(CFrame &frame) {
  std::vector<std::string> ids;
  IDispatch *module = nullptr;
  if (!frame.CoreObject() || FAILED(frame.CoreObject()->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&module))))
    return ids;
  VARIANT application, list, rows, length;
  if (Get(module, u"Application", &application) && application.vt == VT_DISPATCH &&
      Get(application.pdispVal, u"ErrorList", &list) && list.vt == VT_DISPATCH &&
      Get(list.pdispVal, u"Rows", &rows) && rows.vt == VT_DISPATCH && Get(rows.pdispVal, u"length", &length) &&
      SUCCEEDED(VariantChangeType(&length, &length, 0, VT_I4))) {
    for (LONG i = 0; i < length.lVal && i < 10000; ++i) {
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

// The elements at the top of an XML text (declarations, comments and processing
// instructions aside): a well-formed document has exactly one.
int TopElements(const std::string &text) {
  int depth = 0, top = 0;
  for (size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
    if (text.compare(at, 2, "<?") == 0 || text.compare(at, 2, "<!") == 0) continue;
    size_t end = at + 1;
    char quote = 0;
    for (; end < text.size() && (quote || text[end] != '>'); ++end)
      if (text[end] == '"' || text[end] == '\'') quote = quote == text[end] ? 0 : quote ? quote : text[end];
    if (end >= text.size()) break;
    if (text[at + 1] == '/') {
      --depth;
    } else {
      if (depth == 0) ++top;
      if (text[end - 1] != '/') ++depth;
    }
    at = end;
  }
  return top;
}

// The texts of the File elements below ImportFiles.
std::vector<std::string> DocumentPaths(const std::string &text) {
  std::vector<std::string> paths;
  size_t files = text.find("<ImportFiles");
  size_t end = text.find("</ImportFiles>");
  for (size_t at = text.find("<File", files); files != std::string::npos && at < end; at = text.find("<File", at + 1)) {
    size_t open = text.find('>', at), close = text.find("</File>", at);
    if (open == std::string::npos || close == std::string::npos) break;
    paths.push_back(text.substr(open + 1, close - open - 1));
  }
  return paths;
}

// The dialog is closed with the button as soon as it shows.
struct Closing {
  int button = IDCANCEL;
  HWND dialog = nullptr;
};
Closing &Closed() {
  static Closing closing;
  return closing;
}
void CALLBACK CloseProjectSettings(HWND, UINT, UINT_PTR, DWORD) {
  HWND dialog = GetActiveWindow();
  if (!dialog || Caption(dialog).rfind(u"Project settings", 0) != 0 || !IsWindowVisible(dialog)) return;
  if (Closed().dialog == dialog) return;
  Closed().dialog = dialog;
  if (HWND button = FindControl(dialog, Closed().button, u"Button")) {
    RECT r{};
    GetWindowRect(button, &r);
    qvtest::ui::Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
}

struct DialogCase {
  const char *name;
  bool scriptProject;  // made by the script job, else the sample
  int button;
};

// The checks that found something: the first two parts of the error identifiers. A project
// without the settings of a check gives the check's page the values the check reads for
// settings it does not find, which may find less than the check's own start values.
std::vector<std::string> Checks(const std::vector<std::string> &ids) {
  std::vector<std::string> checks;
  for (const std::string &id : ids) {
    const size_t second = id.find('.', id.find('.') + 1);
    checks.push_back(id.substr(0, second));
  }
  std::sort(checks.begin(), checks.end());
  checks.erase(std::unique(checks.begin(), checks.end()), checks.end());
  return checks;
}

class ProjectSettingsDialog : public ::testing::TestWithParam<DialogCase> {
 protected:
  void SetUp() override {
    std::error_code ignored;
    workingFolder = fs::current_path(ignored);
    FrontTexts().Bind(GetModuleHandleW(nullptr));
    folder = qvtest::FreshFolder("projectsettings");
    fs::copy(fs::path(QV_SOURCE_DIR) / "examples/demo", folder / "demo", fs::copy_options::recursive);
    project = folder / "demo" / "demo.qvproject";
    qvtest::ui::ClearMessageBoxAnswers();
    qvtest::ui::SetRibbonFrameworkAvailable(false);
  }
  void TearDown() override {
    qvtest::ui::ClearMessageBoxAnswers();
    qvtest::ui::SetRibbonFrameworkAvailable(true);
    std::error_code ignored;
    if (!workingFolder.empty()) fs::current_path(workingFolder, ignored);
  }
  // A project of the sample's documents as a script job makes it: New, AddFile, Save.
  void MakeScriptProject() {
    project = folder / "demo" / "script.qvproject";
    const fs::path script = folder / "make.js";
    std::ofstream out(script);
    out << "var app = new ActiveXObject(\"Quorvix\").Application;\napp.NoUI = 1;\n"
        << "var s = app.DlgProjectSettings;\ns.New();\n";
    for (const char *name : {"manual.xlf", "quickstart.html.ttx", "memory.tmx", "terms.txt", "notes.rtf"})
      out << "s.AddFile(\"" << (folder / "demo" / name).string() << "\", 1033, 1031);\n";
    out << "if (!s.Save(\"" << project.string() << "\")) WScript.Quit(5);\n";
    out.close();
    const std::string command = "\"" + std::string(QV_BIN_DIR) + "/cscript\" //nologo \"" + script.string() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    ASSERT_TRUE(fs::exists(project));
  }
  void Open(CFrame &frame) {
    ASSERT_NE(frame.Core(), nullptr) << "the core is not in " << QV_BIN_DIR;
    std::u16string line = u"\"" + Wide(project.string()) + u"\"";
    ASSERT_TRUE(frame.HandOver(line.c_str()));
    ASSERT_TRUE(frame.CreateFrameWindow(SW_SHOWNORMAL));
    ASSERT_EQ(frame.Core()->Start(), S_OK);
    SetForegroundWindow(frame.GetHwnd());
    Drive(frame);
  }
  std::vector<std::string> Check(CFrame &frame) {
    PostMessageW(frame.GetHwnd(), WM_COMMAND, 1201, 0);
    Drive(frame);
    for (int i = 0; i < 400 && frame.Core()->IsBusy() != S_OK; ++i) Drive(frame, 1);
    Drive(frame);
    return Findings(frame);
  }
  bool ReportTabShown(CFrame &frame) {
    IUnknown *tabView = nullptr;
    if (frame.Host()->GetView(228, &tabView) != S_OK || !tabView) return false;
    ITabControl *tabs = nullptr;
    int hidden = 1;
    if (SUCCEEDED(tabView->QueryInterface(IID_ITabControl, reinterpret_cast<void **>(&tabs))) && tabs) {
      for (int i = 0; i < 100 && (tabs->IsTabHidden(25, &hidden) != S_OK || hidden); ++i) Drive(frame, 1);
      tabs->Release();
    }
    tabView->Release();
    return hidden == 0;
  }
  bool Enabled(CFrame &frame, UINT id) {
    CmdUI state(CMDUI_MENUITEM, nullptr, frame.GetHwnd(), CMDUI_WRITE);
    frame.QueryState(id, &state);
    return !(state.menuState & MFS_GRAYED);
  }
  fs::path folder, project, workingFolder;
};

TEST_P(ProjectSettingsDialog, ClosedWithoutAChangeLeavesTheProjectAsItWas) {
  const DialogCase &c = GetParam();
  if (c.scriptProject) MakeScriptProject();
  if (HasFatalFailure()) return;
  const std::string before = FileText(project);
  const std::vector<std::string> pathsBefore = DocumentPaths(XmlText(project));
  CFrame frame(GetModuleHandleW(nullptr));
  Open(frame);
  const std::vector<std::string> found = Check(frame);
  ASSERT_GT(found.size(), 5u) << "the checks do not run";
  EXPECT_TRUE(ReportTabShown(frame)) << "no report tab after the check";

  // Project > Project settings..., closed with the button.
  Closed() = Closing{c.button, nullptr};
  UINT_PTR timer = SetTimer(nullptr, 0, 40, &CloseProjectSettings);
  PostMessageW(frame.GetHwnd(), WM_COMMAND, 1102, 0);
  for (int i = 0; i < 300 && (!Closed().dialog || IsWindow(Closed().dialog)); ++i) Drive(frame, 1);
  KillTimer(nullptr, timer);
  Drive(frame);
  ASSERT_NE(Closed().dialog, nullptr) << "the project settings dialog did not show";
  EXPECT_FALSE(IsWindow(Closed().dialog));

  auto same = [&](const std::vector<std::string> &now) {
    if (c.scriptProject) EXPECT_EQ(Checks(now), Checks(found)) << "the checks that run changed";
    else EXPECT_EQ(now, found) << "the findings changed";
  };
  same(Check(frame));
  EXPECT_TRUE(ReportTabShown(frame)) << "the report tab went";
  EXPECT_TRUE(Enabled(frame, 1202)) << "\"Generate report\" is greyed";
  if (c.button == IDCANCEL) {
    EXPECT_EQ(FileText(project), before) << "Cancel wrote the project";
  } else {
    const std::string after = XmlText(project);
    EXPECT_EQ(TopElements(after), 1) << after;
    EXPECT_EQ(DocumentPaths(after), pathsBefore) << "the documents are named otherwise";
    EXPECT_NE(after.find("Active=\"1\""), std::string::npos) << "no check listed active:\n" << after;
  }
  frame.EndRun();

  // The project as it is now: the program started again checks what it checked.
  CFrame again(GetModuleHandleW(nullptr));
  Open(again);
  same(Check(again));
  again.EndRun();
}

// A step run once on the first visible window whose caption starts with the text.
struct WindowStep {
  std::u16string caption;
  std::function<void(HWND)> run;
  HWND window = nullptr;
};
WindowStep &Step() {
  static WindowStep step;
  return step;
}
void CALLBACK RunStep(HWND, UINT, UINT_PTR, DWORD) {
  HWND window = GetActiveWindow();
  WindowStep &step = Step();
  if (step.window || !window || !IsWindowVisible(window) || Caption(window).rfind(step.caption, 0) != 0) return;
  step.window = window;
  step.run(window);
}

// The texts of the tree's items, depth first.
void TreeTexts(HWND tree, HTREEITEM item, std::vector<std::string> &out) {
  for (int guard = 0; item && guard < 1000; ++guard) {
    WCHAR text[128] = {};
    TVITEMW info{};
    info.mask = TVIF_TEXT;
    info.hItem = item;
    info.pszText = text;
    info.cchTextMax = 128;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&info));
    out.push_back(Narrow(text));
    TreeTexts(tree, reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item))), out);
    item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)));
  }
}

void ClickButton(HWND dialog, int id) {
  if (HWND button = FindControl(dialog, id, u"Button")) {
    RECT r{};
    GetWindowRect(button, &r);
    qvtest::ui::Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  } else {
    PostMessageW(dialog, WM_COMMAND, id, 0);
  }
}

class LearningPlugins : public ProjectSettingsDialog {
 protected:
  // Runs the command and, in the dialog it opens, the step; true when the dialog showed and went.
  bool InDialog(CFrame &frame, UINT command, const char16_t *caption, std::function<void(HWND)> run) {
    Step() = WindowStep{caption, std::move(run), nullptr};
    UINT_PTR timer = SetTimer(nullptr, 0, 40, &RunStep);
    PostMessageW(frame.GetHwnd(), WM_COMMAND, command, 0);
    for (int i = 0; i < 300 && (!Step().window || IsWindow(Step().window)); ++i) Drive(frame, 1);
    KillTimer(nullptr, timer);
    Drive(frame);
    return Step().window && !IsWindow(Step().window);
  }
};

// Program settings > General > User mode offers the modes above "Default" in a list that
// shows them; with "Normal" the project settings show the learning functions' page.
TEST_F(LearningPlugins, TheUserModeListOffersNormalAndTheLearningPageFollowsIt) {
  CFrame frame(GetModuleHandleW(nullptr));
  Open(frame);
  std::vector<std::string> modes;
  int listHeight = 0, itemHeight = 0;
  ASSERT_TRUE(InDialog(frame, 1301, u"Program settings", [&](HWND dialog) {
    HWND tree = FindControl(dialog, 101, u"SysTreeView32");
    if (tree) SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    HWND box = FindControl(dialog, 101, u"ComboBox");
    if (box) {
      const int count = static_cast<int>(SendMessageW(box, CB_GETCOUNT, 0, 0));
      for (int i = 0; i < count && i < 10; ++i) {
        WCHAR text[64] = {};
        SendMessageW(box, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        modes.push_back(Narrow(text));
      }
      RECT dropped{};
      SendMessageW(box, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
      RECT shown{};
      GetWindowRect(box, &shown);
      listHeight = (dropped.bottom - dropped.top) - (shown.bottom - shown.top);
      itemHeight = static_cast<int>(SendMessageW(box, CB_GETITEMHEIGHT, 0, 0));
      const auto normal = SendMessageW(box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"Normal"));
      SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(normal), 0);
      SendMessageW(GetParent(box), WM_COMMAND, MAKEWPARAM(101, CBN_SELENDOK), reinterpret_cast<LPARAM>(box));
    }
    ClickButton(dialog, IDOK);
  })) << "the program settings did not show";
  EXPECT_EQ(modes, (std::vector<std::string>{"Default", "Normal"}));
  EXPECT_GE(listHeight, itemHeight * static_cast<int>(modes.size())) << "the open list does not show every mode";

  std::vector<std::string> pages;
  ASSERT_TRUE(InDialog(frame, 1102, u"Project settings", [&](HWND dialog) {
    if (HWND tree = FindControl(dialog, 101, u"SysTreeView32"))
      TreeTexts(tree, reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)), pages);
    ClickButton(dialog, IDCANCEL);
  })) << "the project settings did not show";
  EXPECT_NE(std::find(pages.begin(), pages.end(), "Learning functions"), pages.end()) << ::testing::PrintToString(pages);
  frame.EndRun();
}

// The place of the ribbon's command with the label, in the ribbon's client coordinates (empty
// when the ribbon shows no such command).
RECT RibbonCommandRect(HWND ribbon, const std::u16string &text) {
  HWND tips = nullptr;
  while ((tips = FindWindowExW(nullptr, tips, TOOLTIPS_CLASSW, nullptr))) {
    for (UINT i = 0; i < 1000; ++i) {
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

// The learning plug-ins' commands on the ribbon's "Errors" tab, each named after its plug-in
// as the classic menu names them.
TEST_F(LearningPlugins, TheRibbonCarriesTheLearningCommands) {
  // The learning functions' names as the classic menu lists them.
  std::vector<std::u16string> names;
  {
    CFrame classic(GetModuleHandleW(nullptr));
    Open(classic);
    HMENU bar = classic.Client().MenuBar().Menu();
    for (int i = 0; bar && i < GetMenuItemCount(bar); ++i) {
      HMENU popup = GetSubMenu(bar, i);
      for (int j = 0; popup && j < GetMenuItemCount(popup); ++j) {
        HMENU learning = GetSubMenu(popup, j);
        if (!learning) continue;
        for (UINT id = 1250; id < 1260; ++id) {
          WCHAR text[128] = {};
          if (GetMenuStringW(learning, id, text, 128, MF_BYCOMMAND) <= 0) continue;
          std::u16string name(text);  // without the mnemonics the frame gave the menu
          name.erase(std::remove(name.begin(), name.end(), u'&'), name.end());
          names.push_back(name);
        }
      }
    }
    classic.EndRun();
  }
  ASSERT_FALSE(names.empty()) << "no learning functions in the classic menu";

  qvtest::ui::SetRibbonFrameworkAvailable(true);
  CFrame frame(GetModuleHandleW(nullptr));
  Open(frame);
  HWND window = frame.GetHwnd();
  SetWindowPos(window, nullptr, 0, 0, 1900, 700, SWP_NOZORDER);
  Drive(frame);
  ASSERT_TRUE(frame.RibbonActive());
  HWND ribbon = FindWindowExW(window, nullptr, u"UIRibbonWorkPane", nullptr);
  ASSERT_NE(ribbon, nullptr);
  POINT tab{265, 13};  // the "Errors" tab
  ClientToScreen(ribbon, &tab);
  // A ribbon an earlier run left minimised (a double click on a tab) opens again first.
  if (frame.RibbonApp()->Height() < 80) {
    qvtest::ui::DoubleClick(tab.x, tab.y);
    Drive(frame, 2);
  }
  ASSERT_GE(frame.RibbonApp()->Height(), 80u) << "the ribbon stays minimised";
  qvtest::ui::Click(tab.x, tab.y);
  Drive(frame);
  for (const std::u16string &name : names) {
    RECT command = RibbonCommandRect(ribbon, name);
    EXPECT_LT(command.left, command.right) << "no \"" << Narrow(name) << "\" on the ribbon";
  }
  frame.EndRun();
}

// The texts of the visible items of the tree that reach past its client area.
void CutTreeTexts(HWND tree, std::vector<std::string> &out) {
  RECT client{};
  GetClientRect(tree, &client);
  auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  for (int guard = 0; item && guard < 1000; ++guard) {
    RECT text{};
    *reinterpret_cast<HTREEITEM *>(&text) = item;
    if (SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&text)) && text.right > client.right) {
      WCHAR name[128] = {};
      TVITEMW info{};
      info.mask = TVIF_TEXT;
      info.hItem = item;
      info.pszText = name;
      info.cchTextMax = 128;
      SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&info));
      out.push_back(Narrow(name) + " (" + std::to_string(text.right) + " > " + std::to_string(client.right) + ")");
    }
    item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXTVISIBLE, reinterpret_cast<LPARAM>(item)));
  }
}

// The settings dialogs open with a page tree wide enough for its names (the look's fonts on
// a large screen are larger than the tree's default width was made for), and their buttons
// at the bottom right of the dialog: no empty band below them, OK and Cancel at the right edge.
TEST_F(LearningPlugins, TheSettingsDialogsShowTheirTreeNamesWholeAndTheirButtonsAtTheBottom) {
  CFrame frame(GetModuleHandleW(nullptr));
  Open(frame);
  for (const auto &[command, caption] : {std::pair<UINT, const char16_t *>{1301, u"Program settings"},
                                         {1102, u"Project settings"}}) {
    std::vector<std::string> cut;
    bool tree = false;
    RECT client{}, ok{}, cancel{}, pages{};
    ASSERT_TRUE(InDialog(frame, command, caption, [&](HWND dialog) {
      if (HWND window = FindControl(dialog, 101, u"SysTreeView32")) {
        tree = true;
        CutTreeTexts(window, cut);
        GetWindowRect(window, &pages);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&pages), 2);
      }
      GetClientRect(dialog, &client);
      for (auto [id, rect] : {std::pair<int, RECT *>{IDOK, &ok}, {IDCANCEL, &cancel}})
        if (HWND button = FindControl(dialog, id, u"Button")) {
          GetWindowRect(button, rect);
          MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(rect), 2);
        }
      ClickButton(dialog, IDCANCEL);
    })) << Narrow(caption) << " did not show";
    EXPECT_TRUE(tree) << Narrow(caption);
    EXPECT_TRUE(cut.empty()) << Narrow(caption) << ": " << ::testing::PrintToString(cut);
    const int buttonHeight = ok.bottom - ok.top;
    ASSERT_GT(buttonHeight, 0) << Narrow(caption) << ": no OK button";
    // The bar's margin below its buttons is half a button's height.
    EXPECT_LE(client.bottom - ok.bottom, buttonHeight) << Narrow(caption) << ": a band below OK";
    EXPECT_LE(ok.top - pages.bottom, buttonHeight) << Narrow(caption) << ": a band between the pages and OK";
    EXPECT_LE(client.right - cancel.right, buttonHeight) << Narrow(caption) << ": Cancel is not at the right edge";
    EXPECT_LT(ok.right, cancel.left) << Narrow(caption);
  }
  frame.EndRun();
}

// The project settings made taller than they open: the documents page's table takes the
// room, and the buttons and languages below it stay below it, uncovered.
TEST_F(LearningPlugins, ATallerProjectSettingsDialogKeepsTheDocumentsButtonsBelowTheTable) {
  CFrame frame(GetModuleHandleW(nullptr));
  Open(frame);
  RECT table{};
  std::vector<std::pair<int, RECT>> below;
  ASSERT_TRUE(InDialog(frame, 1102, u"Project settings", [&](HWND dialog) {
    RECT window{};
    GetWindowRect(dialog, &window);
    SetWindowPos(dialog, nullptr, 0, 0, window.right - window.left, window.bottom - window.top + 200,
                 SWP_NOMOVE | SWP_NOZORDER);
    HWND page = nullptr;
    for (HWND list : {FindControl(dialog, 102, u"SysListView32"), FindControl(dialog, 102, u"TreeListView")})
      if (list && !page) page = GetParent(list);
    if (HWND add = FindControl(dialog, 103, u"Button")) page = GetParent(add);
    if (page) {
      for (HWND child = GetWindow(page, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT r{};
        GetWindowRect(child, &r);
        const int id = GetDlgCtrlID(child);
        if (id == 102) table = r;
        else if (id >= 103 && id <= 114 && IsWindowVisible(child)) below.emplace_back(id, r);
      }
    }
    ClickButton(dialog, IDCANCEL);
  })) << "the project settings did not show";
  ASSERT_GT(table.bottom, table.top) << "no document table";
  ASSERT_FALSE(below.empty()) << "no buttons on the documents page";
  for (const auto &[id, r] : below)
    EXPECT_GE(r.top, table.bottom) << "control " << id << " lies under the table (" << r.top << " < " << table.bottom
                                   << ")";
  frame.EndRun();
}

const DialogCase kDialogCases[] = {
    {"SampleCancel", false, IDCANCEL},
    {"SampleOk", false, IDOK},
    {"ScriptProjectCancel", true, IDCANCEL},
    {"ScriptProjectOk", true, IDOK},
};
INSTANTIATE_TEST_SUITE_P(Closing, ProjectSettingsDialog, ::testing::ValuesIn(kDialogCases),
                         [](const ::testing::TestParamInfo<DialogCase> &info) { return std::string(info.param.name); });

}  // namespace
