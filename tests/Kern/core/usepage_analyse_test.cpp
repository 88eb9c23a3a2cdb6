// QVCore.dll loaded by name with a plug-in folder of the XLIFF filter and the module of run
// checks, under a frame host whose plug-in bar records what the active plug-ins page hands
// it: a check switched off on the page (its bar command, or its box in the page's list) is
// not run by "Analyse" over a small XLIFF document and leaves no findings; switched on
// again, it runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <interfaces/errorlist.h>
#include <interfaces/frame.h>
#include <interfaces/plugin.h>
#include <interfaces/proppage.h>
#include <win32/commctrl.h>
#include <win32/module.h>
#include <win32/proppage.h>
#include <win32/shfolder.h>
#include <win32/user.h>
#include <win32/wstring.h>
#include "automation/dispcall.h"
#include "objects/guid.h"
#include "objects/module.h"
#include "objects/unk.h"
#include "support/test_env.h"

namespace {
namespace fs = std::filesystem;

fs::path AppData() {
  WCHAR path[MAX_PATH] = u"";
  SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, path);
  return qv::ToUtf8(path);
}

// The bar of the plug-ins: the buttons' commands and texts, and the client they go to.
class RecordingBar final : public bUnk, public IClientToolBar {
 public:
  QV_UNK_FORWARD(bUnk)
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IClientToolBar)) {
      *ppv = static_cast<IClientToolBar *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  HRESULT SetButtons(const BYTE *records, int count, HBITMAP, int) override {
    buttons.clear();
    for (int i = 0; i < count; ++i) {
      int32_t command = 0;
      UINT64 offset = 0;
      std::memcpy(&command, records + i * 32 + 4, 4);
      std::memcpy(&offset, records + i * 32 + 24, 8);
      buttons.emplace_back(command, std::u16string(reinterpret_cast<const WCHAR *>(records + offset)));
    }
    return S_OK;
  }
  HRESULT SetClient(IUnknown *given) override {
    if (given) given->AddRef();
    if (client) client->Release();
    client = given;
    return S_OK;
  }
  HRESULT Refresh() override { return S_OK; }
  // The commands of the plug-in buttons (300 + row).
  std::vector<UINT> PlugInCommands() const {
    std::vector<UINT> out;
    for (const auto &[command, text] : buttons)
      if (command >= 300) out.push_back(static_cast<UINT>(command));
    return out;
  }
  // What a click on the button sends.
  HRESULT Click(UINT command) {
    IFrameClient *target = nullptr;
    if (!client || FAILED(client->QueryInterface(IID_IFrameClient, reinterpret_cast<void **>(&target)))) return E_FAIL;
    HRESULT hr = target->OnCommand(nullptr, command);
    target->Release();
    return hr;
  }
  std::string Titles() const {
    std::string out;
    for (const auto &[command, text] : buttons) out += std::to_string(command) + "=" + qv::ToUtf8(text) + ";";
    return out;
  }

  std::vector<std::pair<int32_t, std::u16string>> buttons;
  IUnknown *client = nullptr;

 private:
  ~RecordingBar() override {
    if (client) client->Release();
  }
};

// The main window as far as the run and the page turn to it: no table, the plug-in bar.
class BarFrame final : public bUnk, public IFrameHost {
 public:
  explicit BarFrame(RecordingBar *bar) : bar(bar) { bar->AddRef(); }
  QV_UNK_FORWARD(bUnk)
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IFrameHost)) {
      *ppv = static_cast<IFrameHost *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  HRESULT SetTitle(const WCHAR *) override { return S_OK; }
  HRESULT SetBusy(BOOL) override { return S_OK; }
  HRESULT QueryTableView(REFIID, void **ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
  HRESULT GetStatus(REFIID, void **ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
  HRESULT QuerySourceDisplay(REFIID, void **ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
  HRESULT QueryTargetDisplay(REFIID, void **ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
  HRESULT QueryBar(REFIID, void **ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
  HRESULT QueryPluginToolbar(REFIID riid, void **ppv) override { return bar->QueryInterface(riid, ppv); }
  HRESULT EnableFrame(BOOL) override { return S_OK; }
  HRESULT RebuildMenu() override { return S_OK; }
  HRESULT UpdateCommands() override { return S_OK; }
  HRESULT SetUILanguage(LANGID) override { return S_OK; }

 private:
  ~BarFrame() override { bar->Release(); }
  RecordingBar *bar;
};

class ActivePluginsAnalyse : public ::testing::Test {
 protected:
  void SetUp() override {
    // The plug-in folder the profile names: the XLIFF filter and the module of run checks,
    // whose plug-in reports one finding of type "First" per segment.
    const fs::path home = qvtest::Home();
    const fs::path plugins = home / "analyse-plugins";
    fs::create_directories(plugins);
    for (const fs::path &module : {fs::path(QV_BIN_DIR) / "QVXliffFilter.dll", fs::path(QV_TEST_RUN_MODULE)}) {
      fs::remove(plugins / module.filename());  // left by an earlier case of the same process
      fs::create_symlink(module, plugins / module.filename());
    }
    fs::create_directories(AppData() / "Quorvix");
    std::ofstream(AppData() / "Quorvix" / "QVFront.xml")
        << "<config><Common><page Name=\"General\"><page Name=\"Paths\"><Path name=\"Binaries64\">"
        << plugins.string() << "</Path></page></page></Common></config>";
    std::string units;
    for (int i = 1; i <= 3; ++i)
      units += "<trans-unit id=\"" + std::to_string(i) + "\"><source>Source " + std::to_string(i) +
               " words</source><target>Ziel " + std::to_string(i) + " Woerter</target></trans-unit>";
    document = home / "analyse.xlf";
    std::ofstream(document)
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?><xliff version=\"1.2\"><file original=\"a.txt\" "
           "source-language=\"en-US\" target-language=\"de-DE\" datatype=\"plaintext\"><body>"
        << units << "</body></file></xliff>";

    module = LoadLibraryW(u"QVCore.dll");
    ASSERT_NE(module, nullptr);
    auto get = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
    ASSERT_NE(get, nullptr);
    ASSERT_EQ(get(GUID_NULL, IID_IFrameClient, reinterpret_cast<void **>(&client)), S_OK);
    ASSERT_EQ(client->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&app)), S_OK);
    bar = new RecordingBar;
    frame = new BarFrame(bar);
    ASSERT_EQ(client->SetFrameHost(static_cast<IFrameHost *>(frame)), S_OK);
    ASSERT_EQ(client->Start(), S_OK);  // the page fills the bar and becomes its client
    CDispCall(app, u"NoUI").AddInt(1).CallGet();

    CDispCall project(app, u"DlgProjectSettings");
    ASSERT_EQ(project.CallGet(), S_OK);
    ASSERT_EQ(project.Result().vt, VT_DISPATCH);
    CDispCall add(project.Result().pdispVal, u"AddFile");
    add.AddString(qv::FromUtf8(document.string()).c_str()).AddInt(1031).AddInt(1033);
    ASSERT_EQ(add.Call(), S_OK);
  }
  void TearDown() override {
    if (client) client->SetFrameHost(nullptr);
    if (app) app->Release();
    if (client) client->Release();
    if (frame) frame->Release();
    if (bar) bar->Release();
    if (module) FreeLibrary(module);
  }

  // "Analyse", then the findings of the run check ("First") in the list.
  int AnalyseFindings() {
    CDispCall analyse(app, u"Analyse");
    analyse.AddInt(0);
    INT started = 0;
    EXPECT_EQ(analyse.CallInt(&started), S_OK);
    EXPECT_EQ(started, 1);
    CDispCall list(app, u"ErrorList");
    EXPECT_EQ(list.CallGet(), S_OK);
    if (list.Result().vt != VT_DISPATCH || !list.Result().pdispVal) return -1;
    IErrorListReport *report = nullptr;
    if (FAILED(list.Result().pdispVal->QueryInterface(IID_IErrorListReport, reinterpret_cast<void **>(&report))))
      return -1;
    ULONG count = 0;
    report->GetErrorCount(&count);
    int first = 0;
    for (ULONG i = 0; i < count; ++i) {
      ERROR_INFO info{};
      info.size = sizeof(info);
      if (report->GetError(i, &info) == S_OK && (info.flags & ERRINFO_ERRORTYPE) && info.errorType &&
          std::u16string(info.errorType) == u"First")
        ++first;
    }
    report->Release();
    return first;
  }

  fs::path document;
  HMODULE module = nullptr;
  IFrameClient *client = nullptr;
  IDispatch *app = nullptr;
  RecordingBar *bar = nullptr;
  BarFrame *frame = nullptr;
};

TEST_F(ActivePluginsAnalyse, ABarCommandSwitchesTheCheckOutOfTheRunAndBackIn) {
  // The run check is the folder's one segment check: its button follows the built-in
  // segment filter's.
  ASSERT_EQ(bar->PlugInCommands(), (std::vector<UINT>{300, 301})) << bar->Titles();
  const UINT command = 301;
  ASSERT_EQ(AnalyseFindings(), 3);

  ASSERT_EQ(bar->Click(command), S_OK);
  EXPECT_EQ(AnalyseFindings(), 0);
  EXPECT_EQ(AnalyseFindings(), 0);  // a run does not switch it on again

  ASSERT_EQ(bar->Click(command), S_OK);
  EXPECT_EQ(AnalyseFindings(), 3);
}

// The box of the check's row in the page's own list, applied as a page frame applies it.
TEST_F(ActivePluginsAnalyse, TheBoxInThePagesListSwitchesTheCheckOutOfTheRunAndBackIn) {
  // The run check is the folder's one segment check: its button follows the built-in
  // segment filter's.
  ASSERT_EQ(bar->PlugInCommands(), (std::vector<UINT>{300, 301})) << bar->Titles();
  const UINT command = 301;
  ASSERT_NE(bar->client, nullptr);
  IPropertyPage *page = nullptr;
  ASSERT_EQ(bar->client->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page)), S_OK);
  HWND top = CreateWindowExW(0, u"Static", u"host", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr, nullptr,
                             nullptr);
  RECT rect{0, 0, 400, 300};
  IWindow *part = nullptr;
  ASSERT_EQ(bar->client->QueryInterface(IID_IWindow, reinterpret_cast<void **>(&part)), S_OK);
  HWND window = nullptr;
  ASSERT_EQ(page->Activate(top, &rect, FALSE), S_OK);
  part->GetWindow(&window);
  part->Release();
  ASSERT_NE(window, nullptr);
  HWND list = GetDlgItem(window, 101);
  ASSERT_NE(list, nullptr);
  const int row = static_cast<int>(command - 300);
  auto setBox = [&](bool on) {
    LVITEMW item{};
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.state = INDEXTOSTATEIMAGEMASK(on ? 2 : 1);
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  };
  ASSERT_EQ(AnalyseFindings(), 3);

  setBox(false);
  EXPECT_EQ(page->IsPageDirty(), S_OK);
  ASSERT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(AnalyseFindings(), 0);

  setBox(true);
  ASSERT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(AnalyseFindings(), 3);

  page->Deactivate();
  page->Release();
  DestroyWindow(top);
}

}  // namespace
