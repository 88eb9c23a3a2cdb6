// The program settings dialog of QVCore.dll loaded by name, run modally and driven by
// queued input in user mode 2: the page tree, a first run closed untouched, a second run
// that changes a value on every page, the profile file afterwards, and the interface
// language set by script. Each page is compared with its golden capture.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include <interfaces/frame.h>
#include <interfaces/plugin.h>
#include <interfaces/profile.h>
#include <interfaces/treelist.h>
#include <win32/module.h>
#include <win32/qvtest.h>
#include <win32/shfolder.h>
#include <win32/win32.h>
#include <win32/wstring.h>
#include "automation/dispcall.h"
#include "objects/module.h"
#include "objects/unk.h"
#include "support/test_env.h"
#include "user/golden.h"

namespace {
namespace fs = std::filesystem;

constexpr CLSID kSettingsCheck = {0x5E7B2D10, 0x3A4C, 0x4F6E, {0x8B, 0x21, 0x90, 0x5A, 0x6C, 0x7D, 0x8E, 0x01}};
const char16_t kPathsClsid[] = u"{2E7CE76E-EA36-4784-B9A4-2674B7A46E9F}";
const char16_t kFontsClsid[] = u"{1B08EA54-59BB-4598-967E-0D8CADA6BA91}";
const char16_t kTableClsid[] = u"{10FA53CB-7A07-47E4-824A-03EF717B1779}";
const char16_t kPluginsClsid[] = u"{6D28D8EF-E991-4CE7-80AA-C9926CD932B2}";
const char16_t kHelpClsid[] = u"{5368C8ED-BDC2-4D36-8DE9-191613DD01D6}";
const char16_t kGeneralClsid[] = u"{51A109ED-30A2-4D2F-9F70-079A3C3EB67B}";

fs::path AppData() {
  WCHAR path[MAX_PATH] = u"";
  SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, path);
  return qv::ToUtf8(path);
}
fs::path ProfileFile() { return AppData() / "Quorvix" / "QVFront.xml"; }

std::string ReadText(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  if (bytes.size() < 2 || bytes[0] != '\xFF' || bytes[1] != '\xFE') return bytes;
  return qv::ToUtf8(std::u16string(reinterpret_cast<const char16_t *>(bytes.data() + 2), (bytes.size() - 2) / 2));
}

// The frame of the main program as far as the settings need it: the language it is told.
class FakeFrameHost final : public bUnk, public IFrameHost {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGuid(riid, IID_IFrameHost)) return bUnk::QueryInterface(riid, ppv);
    *ppv = static_cast<IFrameHost *>(this);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetTitle(const WCHAR *) override { return S_OK; }
  HRESULT SetBusy(BOOL) override { return S_OK; }
  HRESULT QueryTableView(REFIID, void **ppv) override {
    ++tableQueries;
    return ppv ? (*ppv = nullptr, E_NOINTERFACE) : E_POINTER;
  }
  HRESULT GetStatus(REFIID, void **ppv) override { return ppv ? (*ppv = nullptr, E_NOINTERFACE) : E_POINTER; }
  HRESULT QuerySourceDisplay(REFIID, void **ppv) override { return ppv ? (*ppv = nullptr, E_NOINTERFACE) : E_POINTER; }
  HRESULT QueryTargetDisplay(REFIID, void **ppv) override { return ppv ? (*ppv = nullptr, E_NOINTERFACE) : E_POINTER; }
  HRESULT QueryBar(REFIID, void **ppv) override { return ppv ? (*ppv = nullptr, E_NOINTERFACE) : E_POINTER; }
  HRESULT QueryPluginToolbar(REFIID, void **ppv) override { return ppv ? (*ppv = nullptr, E_NOINTERFACE) : E_POINTER; }
  HRESULT EnableFrame(BOOL) override { return S_OK; }
  HRESULT RebuildMenu() override { return ++rebuilt, S_OK; }
  HRESULT UpdateCommands() override { return S_OK; }
  HRESULT SetUILanguage(LANGID language) override {
    languages.push_back(language);
    return S_OK;
  }
  std::vector<LANGID> languages;
  int rebuilt = 0;
  int tableQueries = 0;
};

// The first window below `root` (depth first) with the identifier and, when given, the class.
HWND FindControl(HWND root, int id, const char16_t *className = nullptr) {
  for (HWND child = GetWindow(root, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    WCHAR name[64] = {};
    GetClassNameW(child, name, 64);
    if (GetDlgCtrlID(child) == id && (!className || lstrcmpiW(name, className) == 0)) return child;
    if (HWND found = FindControl(child, id, className)) return found;
  }
  return nullptr;
}

std::vector<std::u16string> TreeTexts(HWND tree, HTREEITEM item, int depth) {
  std::vector<std::u16string> texts;
  for (; item; item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT,
                                                                reinterpret_cast<LPARAM>(item)))) {
    WCHAR buffer[128] = {};
    TVITEMW info{};
    info.mask = TVIF_TEXT;
    info.hItem = item;
    info.pszText = buffer;
    info.cchTextMax = 128;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&info));
    texts.push_back(std::u16string(static_cast<size_t>(depth) * 2, u' ') + buffer);
    auto child = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD,
                                                          reinterpret_cast<LPARAM>(item)));
    for (auto &text : TreeTexts(tree, child, depth + 1)) texts.push_back(text);
  }
  return texts;
}

// Steps run one per tick of a thread timer inside the dialog's modal loop.
// The dialog is the active window when the first step runs; a run whose steps did not end
// it is cancelled, so that a failing step never leaves the test waiting.
std::vector<std::function<void()>> g_steps;
size_t g_next = 0;
HWND g_dialog = nullptr;
bool g_forced = false;
void CALLBACK RunStep(HWND, UINT, UINT_PTR id, DWORD) {
  if (!g_dialog) g_dialog = GetActiveWindow();
  if (g_next >= g_steps.size()) {
    KillTimer(nullptr, id);
    if (g_dialog && IsWindow(g_dialog)) {
      g_forced = true;
      PostMessageW(g_dialog, WM_COMMAND, IDCANCEL, 0);
    }
    return;
  }
  g_steps[g_next++]();
}

class AppSettingsRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The profile the core finds: the settings check's folder and user mode 2.
    fs::create_directories(AppData() / "Quorvix");
    std::ofstream(ProfileFile()) << "<config><Common><page Name=\"General\"><UserMode>02000000</UserMode>"
                                    "<page Name=\"Paths\"><Path name=\"Binaries64\">" QV_TEST_SETTINGS_PLUGIN_DIR
                                    "</Path></page></page></Common></config>";
    module = LoadLibraryW(u"QVCore.dll");
    get = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  }
  static void TearDownTestSuite() { FreeLibrary(module); }

  void SetUp() override {
    ASSERT_NE(get, nullptr);
    ASSERT_EQ(get(GUID_NULL, IID_IDispatchEx, reinterpret_cast<void **>(&core)), S_OK);
    CDispCall application(core, u"Application");
    ASSERT_EQ(application.CallGet(), S_OK);
    ASSERT_EQ(application.Result().vt, VT_DISPATCH);
    app = application.Result().pdispVal;
    app->AddRef();
    ASSERT_EQ(app->QueryInterface(IID_IFrameClient, reinterpret_cast<void **>(&client)), S_OK);
    frame = new FakeFrameHost;
    client->SetFrameHost(static_cast<IFrameHost *>(frame));
    ASSERT_EQ(get(GUID_NULL, IID_IProfileW, reinterpret_cast<void **>(&profile)), S_OK);
    ForgetDialogLayout();
    CDispCall settings(app, u"DlgAppSettings");
    ASSERT_EQ(settings.CallGet(), S_OK);
    ASSERT_EQ(settings.Result().vt, VT_DISPATCH);
    dialog = settings.Result().pdispVal;
    dialog->AddRef();
  }
  void TearDown() override {
    if (dialog) dialog->Release();
    if (profile) profile->Release();
    if (client) {
      client->SetFrameHost(nullptr);
      client->Release();
    }
    if (frame) frame->Release();
    if (app) app->Release();
    if (core) core->Release();
    qvtest::ui::ClearCommonDialogAnswers();
  }

  // The core stays loaded from case to case, and with it the profile: the tree width, page and
  // place a run of the dialog stored would give the next case's dialog another layout than a
  // fresh process gives it. Emptied, they read as never stored.
  void ForgetDialogLayout() {
    for (const char16_t *entry : {u"cxtree", u"lastsel", u"wpos"}) {
      ULONG size = 0;
      const BYTE nothing = 0;
      ASSERT_EQ(profile->SetBinary(u"iDlgAppSettings", entry, &nothing, &size), S_OK) << qv::ToUtf8(entry);
    }
  }

  // The dialog run modally over no owner with the steps; its end code.
  int Run(std::vector<std::function<void()>> steps) {
    INT code = -1;
    RunWith(std::move(steps), [&] {
      CDispCall run(dialog, u"DoModal");
      run.AddInt(0);
      EXPECT_EQ(run.CallInt(&code), S_OK);
    });
    return code;
  }
  // The dialog run by the main menu's command 301 ("Program settings..."); its answer.
  HRESULT RunCommand(std::vector<std::function<void()>> steps) {
    HRESULT hr = E_FAIL;
    RunWith(std::move(steps), [&] { hr = client->OnCommand(nullptr, 301); });
    return hr;
  }
  void RunWith(std::vector<std::function<void()>> steps, const std::function<void()> &start) {
    g_steps = std::move(steps);
    g_next = 0;
    g_dialog = nullptr;
    g_forced = false;
    UINT_PTR timer = SetTimer(nullptr, 0, 20, RunStep);
    start();
    KillTimer(nullptr, timer);
    EXPECT_EQ(g_next, g_steps.size()) << "not every step ran";
    EXPECT_FALSE(g_forced) << "the steps did not end the dialog";
  }
  HWND Dialog() { return g_dialog; }
  void Select(const char16_t *clsid) {
    CDispCall active(dialog, u"ActivePage");
    active.AddString(clsid);
    EXPECT_EQ(active.Put(), S_OK);
    String now;
    CDispCall(dialog, u"ActivePage").CallString(now);
    EXPECT_EQ(std::u16string(now.Text()), std::u16string(clsid));
  }
  // The page of a title as the dialog hands it out, with its window.
  HWND PageWindow(const char16_t *title) {
    CDispCall page(dialog, title);
    if (page.CallGet() != S_OK || page.Result().vt != VT_UNKNOWN || !page.Result().punkVal) return nullptr;
    IOleWindow *window = nullptr;
    HWND out = nullptr;
    if (SUCCEEDED(page.Result().punkVal->QueryInterface(IID_IWindow, reinterpret_cast<void **>(&window)))) {
      window->GetWindow(&out);
      window->Release();
    }
    return out;
  }
  IUnknown *PageObject(const char16_t *title) {
    CDispCall page(dialog, title);
    if (page.CallGet() != S_OK || page.Result().vt != VT_UNKNOWN || !page.Result().punkVal) return nullptr;
    page.Result().punkVal->AddRef();
    return page.Result().punkVal;
  }
  void Command(HWND window, int id, int code) {
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
  }
  template <class T>
  T Value(DWORD id, T fallback = T{}) {
    T value{};
    return profile->GetValue(id, &value, sizeof value) == S_OK ? value : fallback;
  }

  static HMODULE module;
  static PFN_DLLGETCLASSOBJECT get;
  IDispatchEx *core = nullptr;
  IDispatch *app = nullptr;
  IFrameClient *client = nullptr;
  FakeFrameHost *frame = nullptr;
  IProfileW *profile = nullptr;
  IDispatch *dialog = nullptr;
};
HMODULE AppSettingsRun::module = nullptr;
PFN_DLLGETCLASSOBJECT AppSettingsRun::get = nullptr;

// Command 301 keeps the list's layout over the dialog, runs it, and afterwards rebuilds the
// menu: after OK and after Cancel alike, since the dialog's run answers S_OK for both. It runs
// in a process of its own: the dialog keeps its size in the profile, which the other case's
// pictures must not see.
TEST_F(AppSettingsRun, TheProgramSettingsCommandRebuildsTheMenuAfterTheDialog) {
  for (int button : {IDOK, IDCANCEL}) {
    const int rebuilt = frame->rebuilt, tables = frame->tableQueries;
    EXPECT_EQ(RunCommand({
                  [&] {
                    // While the dialog runs the menu is still the old one.
                    EXPECT_EQ(frame->rebuilt, rebuilt);
                    PostMessageW(Dialog(), WM_COMMAND, static_cast<WPARAM>(button), 0);
                  },
              }),
              S_OK)
        << button;
    EXPECT_EQ(frame->rebuilt, rebuilt + 1) << button;
    EXPECT_GE(frame->tableQueries, tables + 1) << button;  // the table view for the list's layout
  }
  EXPECT_EQ(Value<int>(QVPROF_USERMODE, -1), 2);  // nothing changed, nothing stored
}

TEST_F(AppSettingsRun, TheProgramSettingsEndToEnd) {
  ASSERT_EQ(Value<int>(QVPROF_USERMODE, -1), 2);

  // ---- first run: the tree and every page as drawn; OK without a change ----
  std::vector<std::u16string> tree;
  int code = Run({
      [&] {
        HWND treeWindow = FindControl(Dialog(), 101, u"SysTreeView32");
        ASSERT_TRUE(treeWindow);
        tree = TreeTexts(treeWindow,
                         reinterpret_cast<HTREEITEM>(SendMessageW(treeWindow, TVM_GETNEXTITEM, TVGN_ROOT, 0)), 0);
      },
      [&] {
        // Room for the largest page, as the user would make it.
        SetWindowPos(Dialog(), nullptr, 0, 0, 900, 620, SWP_NOMOVE | SWP_NOZORDER);
        Select(kGeneralClsid);
      },
      [&] {
        usertest::ExpectMatchesGolden(Dialog(), "appsettings-general");
      },
      [&] { Select(kFontsClsid); },
      [&] { usertest::ExpectMatchesGolden(Dialog(), "appsettings-fonts"); },
      [&] { Select(kTableClsid); },
      [&] { usertest::ExpectMatchesGolden(Dialog(), "appsettings-table"); },
      [&] { Select(kPluginsClsid); },
      [&] { usertest::ExpectMatchesGolden(Dialog(), "appsettings-plugins"); },
      [&] { Select(kHelpClsid); },
      [&] { usertest::ExpectMatchesGolden(Dialog(), "appsettings-help"); },
      [&] { PostMessageW(Dialog(), WM_COMMAND, IDOK, 0); },
  });
  EXPECT_EQ(code, IDOK);
  // The tree shows the pages' titles as the user reads them, not their internal names.
  EXPECT_EQ(tree, (std::vector<std::u16string>{u"General", u"  Paths", u"  Fonts and colors", u"  Table",
                                                u"  Check settings", u"  Replacement settings", u"  Logging",
                                                u"  Terminology", u"  Editors", u"  Help system", u"  Extra tools"}));
  EXPECT_EQ(Value<int>(QVPROF_USERMODE, -1), 2);  // kept although the list does not offer it
  // A page is found by its exact title only.
  {
    CDispCall exact(dialog, u"Table");
    EXPECT_TRUE(exact.IsValid());
    CDispCall otherCase(dialog, u"table");
    EXPECT_FALSE(otherCase.IsValid());
    INT noUI = 7;
    CDispCall setNoUI(dialog, u"NoUI");
    setNoUI.AddInt(1);
    EXPECT_EQ(setNoUI.Put(), S_OK);
    EXPECT_EQ(CDispCall(dialog, u"NoUI").CallInt(&noUI), S_OK);
    EXPECT_EQ(noUI, 1);
    CDispCall wrong(dialog, u"ActivePage");
    wrong.AddString(u"{00000000-0000-0000-0000-000000000001}");
    EXPECT_EQ(wrong.Put(), S_OK);  // no page of that class: nothing changes
  }

  // ---- second run: a change on every page ----
  LOGFONTW chosen{};
  chosen.lfHeight = -21;
  std::char_traits<char16_t>::copy(chosen.lfFaceName, u"DejaVu Serif", 13);
  const fs::path projectsFolder = fs::path(qvtest::Home()) / "my-projects";
  fs::create_directories(projectsFolder);
  const std::u16string projects = qv::FromUtf8(projectsFolder.string());
  size_t optionRows = 0;
  std::vector<std::u16string> columnsBefore;
  code = Run({
      [&] { Select(kGeneralClsid); },
      [&] {
        HWND general = PageWindow(u"General");
        ASSERT_TRUE(general);
        SetFocus(GetDlgItem(general, 103));
        qvtest::ui::Press(VK_F2, true, true, true);
      },
      [&] {
        HWND general = PageWindow(u"General");
        HWND modes = GetDlgItem(general, 101);
        ASSERT_EQ(SendMessageW(modes, CB_GETCOUNT, 0, 0), 5);
        SendMessageW(modes, CB_SETCURSEL, 4, 0);  // "Administrator"
        Command(general, 101, CBN_SELENDOK);
        optionRows = static_cast<size_t>(SendDlgItemMessageW(general, 102, LVM_GETITEMCOUNT, 0, 0));
      },
      [&] { Select(kPathsClsid); },
      [&] {
        // The folder goes in as the view's editor hands it over.
        IUnknown *page = PageObject(u"Paths");
        ASSERT_TRUE(page);
        ITreeListDataW *data = nullptr;
        ASSERT_EQ(page->QueryInterface(IID_ITreeListData, reinterpret_cast<void **>(&data)), S_OK);
        int columns = 0, items = 0;
        data->GetSize(&columns, &items);
        for (int i = 0; i < items; ++i) {
          const WCHAR *kind = nullptr;
          if (SUCCEEDED(data->GetText(0, static_cast<unsigned>(i), &kind)) && kind &&
              std::u16string(kind) == u"Projects") {
            EXPECT_EQ(data->SetText(1, static_cast<unsigned>(i), projects.c_str()), S_OK);
          }
        }
        data->Release();
        page->Release();
      },
      [&] { Select(kPluginsClsid); },
      [&] {
        HWND plugins = PageWindow(u"PluginSettings");
        HWND colours = GetDlgItem(plugins, 202);
        ASSERT_TRUE(colours);
        EXPECT_EQ(qvtest::ui::Pump() >= 0, true);
        SendMessageW(colours, CB_SETCURSEL, 13, 0);  // 0x0000FF, red
        Command(plugins, 202, CBN_SELENDOK);
      },
      [&] { Select(kTableClsid); },
      [&] {
        HWND table = PageWindow(u"Table");
        HWND list = GetDlgItem(table, 101);
        LVITEMW item{};
        item.stateMask = LVIS_SELECTED;
        item.state = LVIS_SELECTED;
        SendMessageW(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&item));
        Command(table, 104, BN_CLICKED);  // row 1 up
      },
      [&] { Select(kFontsClsid); },
      [&] {
        qvtest::ui::QueueFontDialogAnswer(chosen);
        Command(PageWindow(u"FontsAndColors"), 102, BN_CLICKED);
      },
      [&] { PostMessageW(Dialog(), WM_COMMAND, IDOK, 0); },
  });
  EXPECT_EQ(code, IDOK);
  EXPECT_EQ(optionRows, 15u);
  EXPECT_EQ(Value<int>(QVPROF_USERMODE, -1), 4);
  WCHAR folder[512] = {};
  ULONG size = 512;
  ASSERT_EQ(profile->GetPath(u"Projects", folder, &size), S_OK);
  EXPECT_EQ(std::u16string(folder), projects);
  DWORD colour = 0;
  size = 4;
  ASSERT_EQ(profile->GetPluginValue(kSettingsCheck, 0, &colour, &size), S_OK);
  EXPECT_EQ(colour, 0x0000FFu);
  LOGFONTW stored = Value<LOGFONTW>(QVPROF_TABLEFONT);
  EXPECT_EQ(std::u16string(stored.lfFaceName), u"DejaVu Serif");
  // The table's order: every place from 0 on taken once, the first two columns exchanged.
  BYTE order[15 * 12] = {};
  size = sizeof order;
  ASSERT_EQ(profile->GetBinary(u"TableView", u"Order", order, &size), S_OK);
  ASSERT_EQ(size, sizeof order);
  std::vector<int> places(15, 0);
  for (int i = 0; i < 15; ++i) {
    int32_t place = 0;
    std::memcpy(&place, order + i * 12 + 4, 4);
    ASSERT_GE(place, 0);
    ASSERT_LT(place, 15);
    ++places[static_cast<size_t>(place)];
  }
  EXPECT_EQ(places, std::vector<int>(15, 1));
  EXPECT_EQ(frame->rebuilt, 0);  // the dialog's own run leaves the menu: command 301 rebuilds it

  // ---- a third run, cancelled: the folders page with folders that read the same on every
  // machine ----
  code = Run({
      [&] {
        SetWindowPos(Dialog(), nullptr, 0, 0, 900, 620, SWP_NOMOVE | SWP_NOZORDER);
        Select(kPathsClsid);
      },
      [&] {
        IUnknown *page = PageObject(u"Paths");
        ASSERT_TRUE(page);
        ITreeListDataW *data = nullptr;
        ASSERT_EQ(page->QueryInterface(IID_ITreeListData, reinterpret_cast<void **>(&data)), S_OK);
        int columns = 0, items = 0;
        data->GetSize(&columns, &items);
        for (int i = 0; i < items; ++i) {
          std::u16string fixed = u"/data/folder" + qv::FromUtf8(std::to_string(i));
          data->SetText(1, static_cast<unsigned>(i), fixed.c_str());
        }
        data->Release();
        page->Release();
        InvalidateRect(Dialog(), nullptr, TRUE);
      },
      [&] { usertest::ExpectMatchesGolden(Dialog(), "appsettings-paths"); },
      [&] { PostMessageW(Dialog(), WM_COMMAND, IDCANCEL, 0); },
  });
  EXPECT_EQ(code, IDCANCEL);
  size = 512;
  ASSERT_EQ(profile->GetPath(u"Projects", folder, &size), S_OK);
  EXPECT_EQ(std::u16string(folder), projects);  // cancelled: nothing stored

  // ---- the interface language by script ----
  auto languageOf = reinterpret_cast<int (*)(int *)>(
      GetProcAddress(GetModuleHandleW(u"QVTestSettingsCheck.dll"), "QvSettingsCheckLanguage"));
  ASSERT_NE(languageOf, nullptr);
  CDispCall language(dialog, u"AppLanguage");
  language.AddInt(1031);
  EXPECT_EQ(language.Put(), S_OK);
  EXPECT_EQ(Value<int>(QVPROF_APPLANGUAGE), 1031);
  int calls = 0;
  EXPECT_EQ(languageOf(&calls), 1031);
  EXPECT_GE(calls, 1);
  ASSERT_FALSE(frame->languages.empty());
  EXPECT_EQ(frame->languages.back(), 1031);
  INT read = 0;
  EXPECT_EQ(CDispCall(dialog, u"AppLanguage").CallInt(&read), S_OK);
  EXPECT_EQ(read, 1031);
  // 0 stores 0 and switches to the language of the core's own version resource (English).
  CDispCall builtIn(dialog, u"AppLanguage");
  builtIn.AddInt(0);
  EXPECT_EQ(builtIn.Put(), S_OK);
  EXPECT_EQ(Value<int>(QVPROF_APPLANGUAGE, -1), 0);
  EXPECT_EQ(frame->languages.back(), 1033);
  EXPECT_EQ(languageOf(nullptr), 1033);
  language.SetIntArg(0, 1031);
  EXPECT_EQ(language.Put(), S_OK);

  // ---- the profile file once the profile has closed ----
  dialog->Release();
  dialog = nullptr;
  profile->Release();
  profile = nullptr;
  client->SetFrameHost(nullptr);
  client->Release();
  client = nullptr;
  app->Release();
  app = nullptr;
  core->Release();
  core = nullptr;
  EXPECT_EQ(ProcAs<HRESULT (*)()>(GetProcAddress(module, "DllCleanUp"))(), S_OK);
  std::string text = ReadText(ProfileFile());
  EXPECT_NE(text.find("<UserMode>04000000</UserMode>"), std::string::npos) << text;
  EXPECT_NE(text.find("<AppLanguage>07040000</AppLanguage>"), std::string::npos);
  EXPECT_NE(text.find("<Font name=\"TableFont\">"), std::string::npos);
  EXPECT_NE(text.find("<Font name=\"TextboxFont\">"), std::string::npos);
  EXPECT_NE(text.find(qv::ToUtf8(projects) + "</Path>"), std::string::npos);
  EXPECT_NE(text.find("color=\"#0000FF\""), std::string::npos);
  EXPECT_NE(text.find("<Section name=\"TableView\">"), std::string::npos);
  EXPECT_NE(text.find("<Entry name=\"Order\">"), std::string::npos);
  EXPECT_NE(text.find("<UseBrowser>"), std::string::npos);
}
}  // namespace
