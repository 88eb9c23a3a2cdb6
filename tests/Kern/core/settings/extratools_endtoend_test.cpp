// An extra tool from its page to its start: added and filled in on the page of the
// profile, stored, loaded again with the application as host, and started as command 500
// through the core's frame client; a stand-in program records what it was given.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#include <interfaces/plugin.h>
#include <win32/qvtest.h>
#include <win32/wstring.h>
#include "application.h"
#include "automation/dispcall.h"
#include "cmdstate.h"
#include "profilepagesfixture.h"
#include "settings/profiletools.h"
#include "settings/settingswalks.h"

namespace {
namespace fs = std::filesystem;

// What the stand-in recorded: its start folder, then its arguments; empty when it did not
// run within ten seconds.
std::vector<std::string> WaitForRecord(const fs::path &record) {
  for (int i = 0; i < 1000 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(record, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::vector<std::string> parts;
  size_t at = 0;
  for (size_t end; (end = bytes.find('\0', at)) != std::string::npos; at = end + 1) parts.push_back(bytes.substr(at, end - at));
  return parts;
}

class ExtraToolsEndToEnd : public qvtest::ProfilePagesFixture {
 protected:
  void SetUp() override {
    ProfilePagesFixture::SetUp();
    SetValue<DWORD>(QVPROF_USERMODE, 2);
    ASSERT_EQ(CreateApplication(nullptr, IID_IFrameClient, reinterpret_cast<void **>(&client)), S_OK);
    app()->UseProfile(static_cast<IProfileW *>(profile));
  }
  void TearDown() override {
    app()->UseProfile(nullptr);
    if (client) client->Release();
    unsetenv("QV_STANDIN_RECORD");
    ProfilePagesFixture::TearDown();
  }
  iApplication *app() { return static_cast<iApplication *>(client); }
  // The profile's own extra-tools page.
  iProfile_ExtraTools *ToolsPage() {
    IToolCommands *commands = nullptr;
    if (FAILED(profile->QueryInterface(IID_IToolCommands, reinterpret_cast<void **>(&commands))) || !commands)
      return nullptr;
    commands->Release();  // the profile keeps it
    return static_cast<iProfile_ExtraTools *>(commands);
  }
  // The page's element as the settings dialog keeps it: "page" with the page's class.
  IQVXmlNode *ToolsElement() {
    IQVXmlNode *general = PageElement();
    IQVXmlNode *element = nullptr;
    document->CreateElement(u"page", general, &element);
    WCHAR clsid[40];
    StringFromGUID2(CLSID_iProfile_ExtraTools, clsid, 40);
    element->SetAttribute(u"clsid", clsid, -1);
    element->SetAttribute(u"Name", u"ExtraTools", -1);
    general->Release();
    return element;
  }

  IFrameClient *client = nullptr;
};

TEST_F(ExtraToolsEndToEnd, AToolAddedOnThePageStartsWithItsArgumentsKeptWhole) {
  const fs::path folder = base / "with blanks";
  fs::create_directories(folder);
  const fs::path record = base / "record";
  setenv("QV_STANDIN_RECORD", record.string().c_str(), 1);
  ASSERT_EQ(profile->SetString(u"S", u"E", u"a \"b\" c"), S_OK);
  fs::create_directories(Path(profile, u"Documents"));

  // The project, saved under a path with blanks.
  std::u16string projectPath = qv::FromUtf8((folder / "my project.qvp").string());
  CDispCall save(app()->ProjectDispatch(), u"Save");
  save.AddString(projectPath.c_str());
  ASSERT_EQ(save.Call(), S_OK);

  // On the page: "Add", then the fields.
  iProfile_ExtraTools *page = ToolsPage();
  ASSERT_TRUE(page);
  page->SetHost(static_cast<IUnknown *>(host));
  HWND window = Show(static_cast<IPropertyPage *>(page));
  ASSERT_TRUE(window);
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(iProfile_ExtraTools::kAdd, BN_CLICKED), 0);
  SetDlgItemTextW(window, iProfile_ExtraTools::kTitle, u"Stand-in");
  SetDlgItemTextW(window, iProfile_ExtraTools::kProgram, qv::FromUtf8(QV_ARGV_STANDIN).c_str());
  SetDlgItemTextW(window, iProfile_ExtraTools::kArguments,
                  u"-p \"$(Path.Projects)/x\" $(S.E) $(DlgProjectSettings.ProjectName)");
  SetDlgItemTextW(window, iProfile_ExtraTools::kFolder, u"$(Path.Documents)");
  IQVXmlNode *element = ToolsElement();
  page->OnSaveValues(document, element);
  element->Release();
  page->Deactivate();

  // The profile loads its pages again with the application as their host.
  IInternalDataChange *change = nullptr;
  ASSERT_EQ(profile->QueryInterface(IID_IInternalDataChange, reinterpret_cast<void **>(&change)), S_OK);
  change->Reload(nullptr, client);
  change->Release();
  iProfile_ExtraTools *loaded = ToolsPage();
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->Tools().Count(), 1u);

  iCmdStateHere *state = new iCmdStateHere;
  state->Reset();
  EXPECT_EQ(client->GetCommandState(nullptr, 500, state), S_OK);
  EXPECT_TRUE(state->Has(iCmdStateHere::kShown));
  EXPECT_TRUE(state->Has(iCmdStateHere::kEnabled));
  EXPECT_EQ(state->Text(), u"Stand-in");
  state->Reset();
  state->Enable(FALSE);
  client->GetCommandState(nullptr, 501, state);  // no second tool: the table's default
  EXPECT_FALSE(state->Has(iCmdStateHere::kShown));
  state->Release();

  EXPECT_EQ(client->OnCommand(nullptr, 500), S_OK);
  std::vector<std::string> recorded = WaitForRecord(record);
  ASSERT_EQ(recorded.size(), 5u);
  EXPECT_TRUE(fs::equivalent(fs::path(recorded[0]), fs::path(Path(profile, u"Documents")))) << recorded[0];
  EXPECT_EQ(recorded[1], "-p");
  EXPECT_EQ(recorded[2], Path(profile, u"Projects") + "/x");
  EXPECT_EQ(recorded[3], "a \"b\" c");
  EXPECT_EQ(recorded[4], qv::ToUtf8(projectPath));

  // The main menu: the tools placeholder gives way to the tool.
  HMENU menu = nullptr;
  ASSERT_EQ(client->GetMenu(&menu), S_OK);
  ASSERT_TRUE(menu);
  WCHAR text[64] = {};
  EXPECT_GT(GetMenuStringW(menu, 500, text, 64, MF_BYCOMMAND), 0);
  EXPECT_EQ(std::u16string(text), u"Stand-in");
  EXPECT_EQ(GetMenuStringW(menu, 501, text, 64, MF_BYCOMMAND), 0);
  DestroyMenu(menu);

  // The Tools pop-up offers it too: chosen there by keys, it starts again.
  fs::remove(record);
  ASSERT_TRUE(Show(static_cast<IPropertyPage *>(loaded)));
  ShowWindow(parent, SW_SHOW);
  SetForegroundWindow(parent);
  qvtest::ui::Press(VK_DOWN);
  qvtest::ui::Press(VK_RETURN);
  EXPECT_EQ(client->OnCommand(static_cast<IPropertyPage *>(loaded), 399), S_OK);
  EXPECT_EQ(WaitForRecord(record).size(), 5u);
  loaded->Deactivate();

  // The page lets the application go when the profile drops its pages.
  change = nullptr;
  ASSERT_EQ(profile->QueryInterface(IID_IInternalDataChange, reinterpret_cast<void **>(&change)), S_OK);
  change->Reload(nullptr, nullptr);
  change->Release();
}

TEST_F(ExtraToolsEndToEnd, WithoutToolsTheCommandsFallThroughToTheTable) {
  iCmdStateHere *state = new iCmdStateHere;
  state->Enable(FALSE);
  client->GetCommandState(nullptr, 500, state);
  EXPECT_FALSE(state->Has(iCmdStateHere::kShown));
  EXPECT_FALSE(state->Has(iCmdStateHere::kEnabled));
  state->Release();
}

}  // namespace
