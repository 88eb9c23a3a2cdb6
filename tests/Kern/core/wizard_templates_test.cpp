// QVCore.dll loaded by name with a profile that names a plug-in folder (the module of run
// checks), user mode 1 (the check page as a list) and a templates folder with "default.qvconfig" and a second template: the
// project wizard ("NewWizard") opens on the templates page; "New project" and Next apply
// the default template (its check is checked on the check page, the second template would
// clear it), Finish saves the project through the queued "Save project" answer, and the
// applied template is remembered in the profile ("Templates"/"Last").
#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <interfaces/frame.h>
#include <interfaces/plugin.h>
#include <interfaces/profile.h>
#include <win32/commctrl.h>
#include <win32/controls.h>
#include <win32/module.h>
#include <win32/qvtest.h>
#include <win32/shfolder.h>
#include <win32/user.h>
#include <win32/wstring.h>
#include "automation/dispcall.h"
#include "objects/hostdepends.h"
#include "objects/module.h"
#include "coreapp.h"
#include "support/test_env.h"

namespace {
namespace fs = std::filesystem;
using coreapp::BarButton;
using coreapp::ChildById;

constexpr const char *kDocumentsPage = "{39BF2675-1A37-4846-A22A-BBDF62831CC3}";
constexpr const char *kCheckPage = "{4CCF6975-4DBE-4AE1-BA5F-711E423787DB}";
constexpr const char *kRunCheck = "{3F0A6C21-8E54-4B1D-9A70-112C5D8E4001}";
constexpr int kLastProjectRadio = 1002, kNewProjectRadio = 1006, kNext = 107, kFinish = 1;

std::string Configuration(const char *active) {
  return std::string("<page Name=\"Wizard\" clsid=\"") + kDocumentsPage +
         "\"><page Name=\"Settings\" config=\"1\"/><page Name=\"Checks\" clsid=\"" + kCheckPage +
         "\"><Active><File Active=\"" + active + "\" clsid=\"" + kRunCheck + "\">QVTestRunChecks.dll</File></Active>"
         "</page></page>";
}

BOOL CALLBACK FindList(HWND child, LPARAM found) {
  WCHAR name[32] = {};
  GetClassNameW(child, name, 32);
  if (std::u16string(name) != u"SysListView32" || !IsWindowVisible(child)) return TRUE;
  *reinterpret_cast<HWND *>(found) = child;
  return FALSE;
}

struct WizardRun {
  int step = 0;
  bool templatesPageFirst = false;
  bool nextEnabledOnTemplates = false;
  bool checkListed = false;
  bool checkChecked = false;
  int ticks = 0;
  std::u16string leftOpen;
  IDispatch *dispatch = nullptr;
  std::u16string document;
  bool added = false;
  bool finishEnabled = false;
};
WizardRun *g_run = nullptr;

void CALLBACK DriveTheWizard(HWND, UINT, UINT_PTR timer, DWORD) {
  WizardRun &run = *g_run;
  HWND frame = GetActiveWindow();
  if (++run.ticks > 500) {  // ten seconds: give up rather than hang
    KillTimer(nullptr, timer);
    if (frame) PostMessageW(frame, WM_COMMAND, IDCANCEL, 0);
    return;
  }
  if (!frame || !BarButton(frame, kNext)) return;
  if (run.step == 0) {
    HWND radio = ChildById(frame, kLastProjectRadio);
    if (!radio || !IsWindowVisible(radio)) return;
    run.templatesPageFirst = true;
    run.nextEnabledOnTemplates = IsWindowEnabled(BarButton(frame, kNext)) != FALSE;
    // The new project's document (a configuration names none of its own).
    CDispCall add(run.dispatch, u"AddFile");
    add.AddString(run.document.c_str()).AddInt(1033).AddInt(1031);
    run.added = add.Call() == S_OK;
    SendMessageW(ChildById(frame, kNewProjectRadio), BM_CLICK, 0, 0);
    SendMessageW(BarButton(frame, kNext), BM_CLICK, 0, 0);
    run.step = 1;
    return;
  }
  if (run.step == 1) {
    // Next again over the pages in between (the segment filters) up to the check page.
    WCHAR caption[128] = {};
    GetWindowTextW(frame, caption, 128);
    std::u16string title = caption;
    const std::u16string checks = u"Checks";
    if (title.size() < checks.size() || title.compare(title.size() - checks.size(), checks.size(), checks) != 0) {
      if (IsWindowEnabled(BarButton(frame, kNext))) SendMessageW(BarButton(frame, kNext), BM_CLICK, 0, 0);
      return;
    }
    HWND list = nullptr;
    EnumChildWindows(frame, FindList, reinterpret_cast<LPARAM>(&list));
    if (!list) return;
    int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    run.checkListed = rows > 0;
    for (int i = 0; i < rows; ++i)
      if ((SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(i), LVIS_STATEIMAGEMASK) >> 12) == 2)
        run.checkChecked = true;
    run.step = 2;
    run.finishEnabled = IsWindowEnabled(BarButton(frame, kFinish)) != FALSE;
    SendMessageW(BarButton(frame, kFinish), BM_CLICK, 0, 0);
    return;
  }
  // Anything still open after Finish (a question nobody answers) is recorded and closed.
  WCHAR caption[128] = {};
  GetWindowTextW(frame, caption, 128);
  run.leftOpen = caption;
  KillTimer(nullptr, timer);
  PostMessageW(frame, WM_COMMAND, IDCANCEL, 0);
}

class WizardWithTemplates : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path home = qvtest::Home();
    const fs::path plugins = home / "wizard-plugins";
    templates = home / "wizard-templates";
    coreapp::LinkModules(plugins, {QV_TEST_RUN_MODULE});
    fs::create_directories(templates);
    std::ofstream(templates / "default.qvconfig") << Configuration("1");
    std::ofstream(templates / "clearing.qvconfig") << Configuration("0");
    coreapp::WriteProfile(1, {{"Binaries64", plugins}, {"ProjectTemplates", templates}});
    core.Load();
    client = core.client;
    app = core.app;
  }
  void TearDown() override { core.Unload(); }
  fs::path templates;
  coreapp::LoadedCore core;
  IFrameClient *client = nullptr;
  IDispatch *app = nullptr;
};

TEST_F(WizardWithTemplates, NewProjectAppliesTheDefaultTemplateAndFinishSavesTheProject) {
  CDispCall project(app, u"DlgProjectSettings");
  ASSERT_EQ(project.CallGet(), S_OK);
  ASSERT_EQ(project.Result().vt, VT_DISPATCH);
  IDispatch *dialog = project.Result().pdispVal;
  const fs::path saved = fs::path(qvtest::Home()) / "from-template.qvproject";
  fs::remove(saved);
  qvtest::ui::QueueFileDialogAnswer(qv::FromUtf8(saved.string()));
  WizardRun run;
  run.dispatch = dialog;
  const fs::path document = fs::path(qvtest::Home()) / "wizard-document.xlf";
  std::ofstream(document) << "<?xml version=\"1.0\"?><xliff version=\"1.2\"/>";
  run.document = qv::FromUtf8(document.string());
  g_run = &run;
  // The timer goes with the run: a later test of the process must not be driven by it.
  UINT_PTR timer = SetTimer(nullptr, 0, 20, DriveTheWizard);
  CDispCall wizard(dialog, u"NewWizard");
  wizard.AddInt(0);
  EXPECT_EQ(wizard.Call(), S_OK);
  KillTimer(nullptr, timer);
  g_run = nullptr;
  qvtest::ui::ClearCommonDialogAnswers();
  EXPECT_TRUE(run.templatesPageFirst) << "the wizard opens on the templates page";
  EXPECT_TRUE(run.nextEnabledOnTemplates) << "the shown page was filled";
  EXPECT_EQ(qv::ToUtf8(run.leftOpen), "") << "nothing left open after Finish";
  EXPECT_TRUE(run.added);
  EXPECT_TRUE(run.finishEnabled);
  EXPECT_TRUE(run.checkListed);
  EXPECT_TRUE(run.checkChecked) << "the default template's check";
  EXPECT_EQ(wizard.Result().vt == VT_I4 ? wizard.Result().lVal : -1, 1) << "finished";
  ASSERT_TRUE(fs::exists(saved)) << "saved through the queued answer";
  std::ifstream in(saved, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string narrow = text.str();  // UTF-16: the ASCII text without its zero bytes
  narrow.erase(std::remove(narrow.begin(), narrow.end(), '\0'), narrow.end());
  EXPECT_NE(narrow.find(std::string("<File Active=\"1\" clsid=\"") + kRunCheck), std::string::npos) << narrow;

  IHostDepends *services = nullptr;
  ASSERT_EQ(app->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&services)), S_OK);
  IProfileW *profile = nullptr;
  ASSERT_EQ(services->QueryHostInterface(IID_IProfileW, reinterpret_cast<void **>(&profile)), S_OK);
  WCHAR last[520] = {};
  ULONG size = 520;
  EXPECT_EQ(profile->GetString(u"Templates", u"Last", last, &size), S_OK);
  EXPECT_EQ(fs::path(qv::ToUtf8(last)), templates / "default.qvconfig");
  profile->Release();
  services->Release();
}

}  // namespace
