// One page under the core's and under the language module's build of the page family:
// control texts translated by the host or left as the template gives them, WM_UNICHAR
// handed to the page in the modal frame or not, and the window class the pages use.
#include <algorithm>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <win32/win32.h>

#include "interfaces/translate.h"
#include "objects/unk.h"
#include "windows/proppage.h"
#include "windows/testpage.h"
#include "windows/windows_rc.h"
#include "windows/wnd.h"

namespace {

using wintest::CTestPage;

// A host whose translation marks every text it is asked for.
class CTranslatingHost : public bUnk, public ITranslateStringW {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_ITranslateStringW)) {
      *ppv = static_cast<ITranslateStringW *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT Translate(const WCHAR *text, const WCHAR *, const WCHAR **translation) override {
    texts.push_back(u"T:" + std::u16string(text));
    *translation = texts.back().c_str();
    return S_OK;
  }
  // Reserved so that the translations handed out stay where they are.
  CTranslatingHost() { texts.reserve(64); }
  std::vector<std::u16string> texts;
};

// Records the messages that reach the page's accelerator translation.
class CKeyPage : public CTestPage {
 public:
  HRESULT TranslateAccelerator(MSG *msg) override {
    if (msg) keys.push_back(msg->message);
    return CTestPage::TranslateAccelerator(msg);
  }
  std::vector<UINT> keys;
};

struct Build {
  const char *name;
  PageBuildSettings settings;
  const char16_t *checkText;
  bool unicharTaken;
};

class PageBuild : public ::testing::TestWithParam<Build> {
 protected:
  void TearDown() override { PageSettings() = PageBuildSettings{}; }
};

TEST_P(PageBuild, TextsKeysAndClassName) {
  const Build &b = GetParam();
  PageSettings() = b.settings;
  HWND owner = CreateWindowExW(0, u"bWnd", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 600, 400, nullptr,
                               nullptr, nullptr, nullptr);
  auto *host = new CTranslatingHost;
  auto *page = new CKeyPage;
  page->SetHost(static_cast<ITranslateStringW *>(host));
  std::u16string checkText;
  page->script = [&](CTestPage &p) {
    WCHAR text[64] = {};
    GetDlgItemTextW(p.GetHwnd(), IDC_PAGECHECK, text, 64);
    checkText = text;
    HWND edit = GetDlgItem(p.GetHwnd(), IDC_PAGEEDIT);
    SetFocus(edit);
    PostMessageW(edit, WM_KEYDOWN, 'A', 0);
    PostMessageW(edit, WM_UNICHAR, 'a', 0);
    PostMessageW(p.Frame(), WM_COMMAND, IDCANCEL, 0);
  };
  EXPECT_EQ(page->DoModal(owner), IDCANCEL);
  EXPECT_EQ(checkText, b.checkText);
  bool keyDown = std::count(page->keys.begin(), page->keys.end(), UINT(WM_KEYDOWN)) > 0;
  bool unichar = std::count(page->keys.begin(), page->keys.end(), UINT(WM_UNICHAR)) > 0;
  EXPECT_TRUE(keyDown) << "every build hands WM_KEYDOWN to the page";
  EXPECT_EQ(unichar, b.unicharTaken);
  EXPECT_EQ(std::u16string(bWnd::WindowClassName()), u"bWnd") << "neither build renames the class";
  page->SetHost(nullptr);
  static_cast<IPropertyPage *>(page)->Release();
  host->Release();
  DestroyWindow(owner);
}

const Build kBuilds[] = {
    {"Core", PageBuildSettings{true, 0x108}, u"T:Check", false},
    {"LanguageModule", PageBuildSettings{false, WM_UNICHAR}, u"Check", true},
};
INSTANTIATE_TEST_SUITE_P(Builds, PageBuild, ::testing::ValuesIn(kBuilds),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
