// The single check through the application: QVCore.dll loaded by name with a plug-in folder
// of the XLIFF filter and the two check modules that bring a single check with its own page
// (the pattern check's single-file check and the consistency module's entire-text check),
// a project of two English-to-German documents, and the dialog driven by queued input on a
// thread timer. Command 112 shows the chooser, the chosen check's own page and the result
// page with its filter bar, and "Accept all errors" hands the findings to the application's
// error list; command 115 and the script's "SingleConsistency" run the entire-text check
// alone, without the chooser; the filter bar's edit follows the user mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include <interfaces/errorlist.h>
#include <interfaces/frame.h>
#include <interfaces/profile.h>
#include <win32/commctrl.h>
#include <win32/qvtest.h>
#include <win32/user.h>
#include <win32/wstring.h>
#include "automation/dispcall.h"
#include "coreapp.h"
#include "objects/hostdepends.h"
#include "support/test_env.h"
#include "user/golden.h"

namespace {
namespace fs = std::filesystem;
using coreapp::BarButton;

// The dialog's bars and pages.
constexpr int kBack = 106, kNext = 107, kAcceptAll = 108, kFilterList = 111, kFilterEdit = 112;
constexpr int kChooserList = 102;
// The entire-text check's own page (its first box) and the pattern check's error name.
constexpr int kListTargetBox = 401, kPatternNameEdit = 105;
const std::u16string kConsistency = u"Consistency (single)";
constexpr const char *kConsistencyUtf8 = "Consistency (single)";

// The error identifiers of `count` findings of the entire-text check's listing (with the
// settings the consistency module starts with).
std::vector<std::u16string> ConsistencyListing(size_t count) { return std::vector<std::u16string>(count, u"1.5.1.2"); }

std::u16string ItemText(HWND list, int row) {
  WCHAR buffer[256] = {};
  LVITEMW item{};
  item.iSubItem = 0;
  item.pszText = buffer;
  item.cchTextMax = 256;
  SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  return buffer;
}

bool Shown(HWND window) { return window && IsWindowVisible(window); }

// The middle of a window on the screen: where a click on it goes.
POINT Middle(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}
void ClickOn(HWND window) {
  POINT at = Middle(window);
  qvtest::ui::Click(at.x, at.y);
}

// A step of a run: it acts once `ready` holds for the shown dialog.
struct Step {
  std::function<bool(HWND)> ready;
  std::function<void(HWND)> act;
};
std::vector<Step> g_steps;
size_t g_next = 0;
int g_ticks = 0;
bool g_forced = false;
bool g_inStep = false;
std::string g_leftOpen;  // the window tree a run gave up on

// The single check dialog: the active window whose bar has "Accept all errors".
HWND SingleDialog() {
  HWND active = GetActiveWindow();
  return active && BarButton(active, kAcceptAll) ? active : nullptr;
}

void CALLBACK RunStep(HWND, UINT, UINT_PTR timer, DWORD) {
  if (g_inStep) return;
  HWND dialog = SingleDialog();
  if (++g_ticks > 750) {  // fifteen seconds: give up rather than hang
    KillTimer(nullptr, timer);
    g_forced = true;
    if (HWND active = GetActiveWindow()) {
      g_leftOpen = qvtest::ui::DumpTree(active);
      PostMessageW(active, WM_COMMAND, IDCANCEL, 0);
    }
    return;
  }
  if (!dialog || !IsWindowVisible(dialog) || g_next >= g_steps.size()) return;
  if (!g_steps[g_next].ready(dialog)) return;
  g_inStep = true;
  g_steps[g_next++].act(dialog);
  g_inStep = false;
}

// The first shown window below the root with the identifier (and the class when given).
HWND ShownControl(HWND root, int id, const char16_t *className = nullptr) {
  for (HWND child = GetWindow(root, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsWindowVisible(child)) continue;
    WCHAR name[64] = {};
    GetClassNameW(child, name, 64);
    if (GetDlgCtrlID(child) == id && (!className || std::u16string(name) == className)) return child;
    if (HWND found = ShownControl(child, id, className)) return found;
  }
  return nullptr;
}

// Which page the dialog shows, told by its controls.
HWND ChooserList(HWND dialog) { return ShownControl(dialog, kChooserList, u"SysListView32"); }
bool OnCheckPage(HWND dialog) { return ShownControl(dialog, kListTargetBox, u"Button") != nullptr; }
HWND FilterList(HWND dialog) { return ShownControl(dialog, kFilterList, u"ComboBox"); }
// The rows of the chooser's list (0 when it is not shown).
int ChooserRows(HWND dialog) {
  HWND list = ChooserList(dialog);
  return list ? static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)) : 0;
}
// A row's radio is on (state image 2).
bool Chosen(HWND list, int row) {
  return list && (SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_STATEIMAGEMASK) >> 12) == 2;
}
int RowOf(HWND list, const std::u16string &text) {
  int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  for (int row = 0; row < rows; ++row)
    if (ItemText(list, row) == text) return row;
  ADD_FAILURE() << "no row " << qv::ToUtf8(text);
  return 0;
}
// A click on the radio of the row (its state image).
void ClickOnChoice(HWND list, int row) {
  RECT bounds{};
  bounds.left = LVIR_BOUNDS;
  SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&bounds));
  const int y = (bounds.top + bounds.bottom) / 2;
  int first = -1, last = -1;
  for (int x = bounds.left; x < bounds.right && (first < 0 || last == x - 1); ++x) {
    LVHITTESTINFO hit{};
    hit.pt = POINT{x, y};
    if (SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)) == row && (hit.flags & LVHT_ONITEMSTATEICON)) {
      if (first < 0) first = x;
      last = x;
    }
  }
  ASSERT_GE(first, 0) << "no radio in row " << row;
  POINT at{(first + last) / 2, y};
  ClientToScreen(list, &at);
  qvtest::ui::Click(at.x, at.y);
}
// Every button of the bar lies inside the dialog's window, where a user can reach it.
void ExpectBarInside(HWND dialog) {
  RECT frame{};
  GetWindowRect(dialog, &frame);
  for (int id : {kBack, kNext, kAcceptAll, IDOK, IDCANCEL}) {
    HWND button = BarButton(dialog, id);
    if (!Shown(button)) continue;
    RECT rect{};
    GetWindowRect(button, &rect);
    EXPECT_TRUE(rect.left >= frame.left && rect.right <= frame.right && rect.top >= frame.top &&
                rect.bottom <= frame.bottom)
        << "button " << id << " at " << rect.left << "," << rect.top << " outside the dialog (" << frame.left << ","
        << frame.top << ")-(" << frame.right << "," << frame.bottom << ")";
  }
}

// The result page once its run is over and the dialog settled on it: the filter bar comes
// after the run (and goes when another page is shown), and Next is off on the last page (the
// pages are rebuilt once after the dialog is shown, and a result page shown again runs again
// before its state is set).
bool ResultShown(HWND dialog) {
  HWND next = BarButton(dialog, kNext);
  return FilterList(dialog) && !(Shown(next) && IsWindowEnabled(next));
}
bool OnPatternPage(HWND dialog) { return ShownControl(dialog, kPatternNameEdit, u"Edit") != nullptr; }

// One core for the whole suite, started in user mode 3 over a project of the two documents;
// each test sets the user mode it needs in the running application.
class SingleCheckThroughTheApplication : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const fs::path home = qvtest::Home();
    plugins = home / "single-plugins";
    coreapp::LinkModules(plugins, {fs::path(QV_BIN_DIR) / "QVXliffFilter.dll", fs::path(QV_BIN_DIR) / "QVPatternCheck.dll",
                                   fs::path(QV_BIN_DIR) / "QVUniformCheck.dll"});
    coreapp::WriteProfile(3, {{"Binaries64", plugins}});
    core.Load();
    if (!core.app) return;
    CDispCall project(core.app, u"DlgProjectSettings");
    if (project.CallGet() != S_OK || project.Result().vt != VT_DISPATCH) return;
    for (const char *name : {"single-one", "single-two"}) {
      std::string units;
      for (int i = 1; i <= 3; ++i)
        units += "<trans-unit id=\"" + std::to_string(i) + "\"><source>Source " + std::to_string(i) +
                 " words</source><target>Ziel " + std::to_string(i) + " Woerter</target></trans-unit>";
      const fs::path document = home / (std::string(name) + ".xlf");
      std::ofstream(document) << "<?xml version=\"1.0\" encoding=\"utf-8\"?><xliff version=\"1.2\"><file original=\""
                              << name << ".txt\" source-language=\"en-US\" target-language=\"de-DE\" "
                              << "datatype=\"plaintext\"><body>" << units << "</body></file></xliff>";
      CDispCall add(project.Result().pdispVal, u"AddFile");
      add.AddString(qv::FromUtf8(document.string()).c_str()).AddInt(1033).AddInt(1031);
      if (add.Call() != S_OK) return;
    }
    started = true;
  }
  static void TearDownTestSuite() { core.Unload(); }
  void SetUp() override {
    ASSERT_TRUE(started) << "the core with the plug-ins and the project";
    ASSERT_EQ(ProfileFolder(), plugins) << "the core reads this suite's profile";
    before = ErrorIds();
  }
  void TearDown() override { g_steps.clear(); }

  static IProfileW *Profile() {
    IHostDepends *services = nullptr;
    IProfileW *profile = nullptr;
    if (SUCCEEDED(core.app->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&services))) && services) {
      if (FAILED(services->QueryHostInterface(IID_IProfileW, reinterpret_cast<void **>(&profile)))) profile = nullptr;
      services->Release();
    }
    return profile;
  }
  static fs::path ProfileFolder() {
    IProfileW *profile = Profile();
    if (!profile) return {};
    WCHAR folder[520] = {};
    ULONG size = 520;
    profile->GetPath(u"Binaries64", folder, &size);
    profile->Release();
    return qv::ToUtf8(folder);
  }
  // The dialog opens at its own size again, not where an earlier run left it (the golden
  // capture is of a fresh dialog).
  void ForgetPlacement() {
    IProfileW *profile = Profile();
    ASSERT_NE(profile, nullptr);
    for (const WCHAR *entry : {u"wpos", u"split00000004"}) {
      const BYTE nothing = 0;
      ULONG size = 1;  // a stored value of no use: not a placement
      EXPECT_EQ(profile->SetBinary(u"iDlgSingleProcess", entry, &nothing, &size), S_OK);
    }
    profile->Release();
  }
  // The user mode of the running application, as its settings dialogs change it.
  void SetUserMode(DWORD mode) {
    IProfileW *profile = Profile();
    ASSERT_NE(profile, nullptr);
    IInternalDataChange *change = nullptr;
    ASSERT_EQ(profile->QueryInterface(IID_IInternalDataChange, reinterpret_cast<void **>(&change)), S_OK);
    EXPECT_EQ(change->SetValue(QVPROF_USERMODE, &mode, sizeof mode), S_OK);
    change->Release();
    DWORD now = ~0u;
    profile->GetValue(QVPROF_USERMODE, &now, sizeof now);
    profile->Release();
    ASSERT_EQ(now, mode);
  }
  // Runs what opens the dialog with the steps driving it; what it answered.
  HRESULT Drive(std::vector<Step> steps, const std::function<HRESULT()> &open) {
    g_steps = std::move(steps);
    g_next = 0;
    g_ticks = 0;
    g_forced = false;
    g_leftOpen.clear();
    UINT_PTR timer = SetTimer(nullptr, 0, 20, RunStep);
    HRESULT hr = open();
    KillTimer(nullptr, timer);
    EXPECT_EQ(g_next, g_steps.size()) << "not every step ran";
    EXPECT_FALSE(g_forced) << "the steps did not end the dialog; step " << g_next << " waited on\n" << g_leftOpen;
    return hr;
  }
  HRESULT Command(UINT id) { return core.client->OnCommand(nullptr, id); }
  // The findings in the application's error list, by their error identifiers (sorted).
  static std::vector<std::u16string> ErrorIds() {
    std::vector<std::u16string> ids;
    CDispCall list(core.app, u"ErrorList");
    if (list.CallGet() != S_OK || list.Result().vt != VT_DISPATCH || !list.Result().pdispVal) return ids;
    IErrorListReport *report = nullptr;
    if (FAILED(list.Result().pdispVal->QueryInterface(IID_IErrorListReport, reinterpret_cast<void **>(&report))))
      return ids;
    ULONG count = 0;
    report->GetErrorCount(&count);
    for (ULONG i = 0; i < count; ++i) {
      ERROR_INFO info{};
      info.size = sizeof(info);
      if (report->GetError(i, &info) == S_OK)
        ids.push_back((info.flags & ERRINFO_ERRORID) && info.errorId ? info.errorId : u"");
    }
    report->Release();
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  static fs::path plugins;
  static coreapp::LoadedCore core;
  static bool started;
  std::vector<std::u16string> before;
};
fs::path SingleCheckThroughTheApplication::plugins;
coreapp::LoadedCore SingleCheckThroughTheApplication::core;
bool SingleCheckThroughTheApplication::started = false;

// Command 112 in user mode 3 offers both single checks. Choosing the entire-text check
// unchecks the other one and leaves its page out: Next shows the chosen check's own page, Back
// returns across it to the chooser; then the result page with its filter bar over the
// findings of both documents, and "Accept all errors" (result code 15: findings in every
// state) hands all of them to the application's error list.
TEST_F(SingleCheckThroughTheApplication, TheChooserTheChosenChecksPageAndTheResultReachTheErrorList) {
  ASSERT_NO_FATAL_FAILURE(SetUserMode(3));
  ASSERT_NO_FATAL_FAILURE(ForgetPlacement());
  std::vector<std::u16string> offered;
  bool chosenOnly = false, backOnChooser = false, otherPageLeftOut = false;
  LRESULT filterEntries = 0;
  bool editShown = false;
  HRESULT hr = Drive(
      {{[](HWND dialog) { return ChooserRows(dialog) == 2; },
        [&](HWND dialog) {
          HWND list = ChooserList(dialog);
          for (int row = 0; row < 2; ++row) offered.push_back(ItemText(list, row));
          EXPECT_TRUE(Chosen(list, 0)) << "the first check is chosen at the start";
          EXPECT_FALSE(Chosen(list, 1));
          ExpectBarInside(dialog);
          ClickOnChoice(list, RowOf(list, kConsistency));
        }},
       {[](HWND dialog) { return ChooserRows(dialog) == 2 && Chosen(ChooserList(dialog), 1); },
        [&](HWND dialog) {
          chosenOnly = !Chosen(ChooserList(dialog), 0);
          ClickOn(BarButton(dialog, kNext));
        }},
       {[](HWND dialog) { return OnCheckPage(dialog); },
        [&](HWND dialog) {
          otherPageLeftOut = !OnPatternPage(dialog);
          EXPECT_TRUE(IsWindowEnabled(BarButton(dialog, kBack)));
          ExpectBarInside(dialog);
          usertest::ExpectMatchesGolden(dialog, "single_dialog_check_page");
          ClickOn(BarButton(dialog, kBack));
        }},
       {[](HWND dialog) { return ChooserRows(dialog) == 2; },
        [&](HWND dialog) {
          backOnChooser = Chosen(ChooserList(dialog), 1) && !Chosen(ChooserList(dialog), 0);
          ClickOn(BarButton(dialog, kNext));
        }},
       {[](HWND dialog) { return OnCheckPage(dialog); }, [&](HWND dialog) { ClickOn(BarButton(dialog, kNext)); }},
       {[](HWND dialog) { return ResultShown(dialog); },
        [&](HWND dialog) {
          filterEntries = SendMessageW(FilterList(dialog), CB_GETCOUNT, 0, 0);
          editShown = ShownControl(dialog, kFilterEdit, u"Edit") != nullptr;
          EXPECT_FALSE(OnCheckPage(dialog));
          ExpectBarInside(dialog);
          ClickOn(BarButton(dialog, kAcceptAll));
        }}},
      [&] { return Command(112); });
  EXPECT_EQ(hr, S_OK);
  ASSERT_EQ(offered.size(), 2u);
  EXPECT_EQ(qv::ToUtf8(offered[0]), "Customized checks (single)");
  EXPECT_EQ(qv::ToUtf8(offered[1]), kConsistencyUtf8);
  EXPECT_TRUE(chosenOnly) << "a single choice: choosing one unchecks the other";
  EXPECT_TRUE(otherPageLeftOut) << "the unchosen check's page is not in the sequence";
  EXPECT_TRUE(backOnChooser) << "Back from the check's page returns to the chooser with the choice kept";
  EXPECT_GT(filterEntries, 1) << "the filter list holds the findings' texts besides the empty entry";
  EXPECT_TRUE(editShown) << "user mode 3 shows the filter edit";
  // Three segments of each document in the check's listing, undecided (the findings of an
  // earlier run of the same check are replaced).
  EXPECT_EQ(ErrorIds(), ConsistencyListing(6));
}

// Command 115 and the script's "SingleConsistency" hand the dialog the entire-text check
// alone (the pattern check's single check stays out): no chooser, and with one check its page
// is left out (the dialog then filters such single checks), so the result page is the only
// page; "Accept all errors" hands its findings to the error list.
TEST_F(SingleCheckThroughTheApplication, TheConsistencyCommandAndMemberRunOnlyTheEntireTextCheck) {
  struct Case {
    const char *name;
    std::function<HRESULT()> open;
  };
  const Case cases[] = {
      {"command 115", [this] { return Command(115); }},
      {"member SingleConsistency", [this] { return CDispCall(core.app, u"SingleConsistency").Call(); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Settled on the result page as the only page (Back and Next hidden).
    bool noChooser = false;
    HRESULT hr = Drive({{[](HWND dialog) {
                           return ResultShown(dialog) && !Shown(BarButton(dialog, kNext)) &&
                                  !Shown(BarButton(dialog, kBack));
                         },
                         [&](HWND dialog) {
                           noChooser = !ChooserList(dialog) && !OnCheckPage(dialog);
                           ExpectBarInside(dialog);
                           ClickOn(BarButton(dialog, kAcceptAll));
                         }}},
                       c.open);
    EXPECT_EQ(hr, S_OK);
    EXPECT_TRUE(noChooser) << "one check: no chooser, and its page is left out";
    // The check's findings; those of an earlier run of the same check are replaced.
    EXPECT_EQ(ErrorIds(), ConsistencyListing(6));
  }
}

// Through command 112 in every user mode up to 3: the consistency check is offered only from
// mode 3 (then with the chooser), the pattern check's own page comes before the result page,
// and the filter bar's edit is hidden in modes 0 and 1.
TEST_F(SingleCheckThroughTheApplication, TheFilterEditFollowsTheUserModeInTheRunningDialog) {
  const struct {
    DWORD mode;
    bool chooser;
    bool edit;
  } cases[] = {{0, false, false}, {1, false, false}, {2, false, true}, {3, true, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE("user mode " + std::to_string(c.mode));
    ASSERT_NO_FATAL_FAILURE(SetUserMode(c.mode));
    bool chooser = false, editShown = false, listShown = false;
    std::vector<Step> steps;
    if (c.chooser)
      steps.push_back({[](HWND dialog) { return ChooserRows(dialog) == 2; },
                       [&](HWND dialog) {
                         chooser = true;
                         ClickOn(BarButton(dialog, kNext));
                       }});
    steps.push_back({[](HWND dialog) { return OnPatternPage(dialog) || ChooserRows(dialog) > 0; },
                     [&](HWND dialog) {
                       EXPECT_TRUE(OnPatternPage(dialog)) << "the pattern check's own page";
                       ClickOn(BarButton(dialog, kNext));
                     }});
    steps.push_back({[](HWND dialog) { return ResultShown(dialog); },
                     [&](HWND dialog) {
                       listShown = FilterList(dialog) != nullptr;
                       editShown = ShownControl(dialog, kFilterEdit, u"Edit") != nullptr;
                       ClickOn(BarButton(dialog, IDCANCEL));
                     }});
    EXPECT_EQ(Drive(std::move(steps), [&] { return Command(112); }), S_OK);
    EXPECT_EQ(chooser, c.chooser);
    EXPECT_TRUE(listShown);
    EXPECT_EQ(editShown, c.edit);
    EXPECT_EQ(ErrorIds(), before) << "Cancel hands nothing over";
  }
}

}  // namespace
