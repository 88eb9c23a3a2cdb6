// The folder picker (a root that is no folder, cancelling), the hook that centres windows
// created while it lives, and the order in which a settings page's help is looked up.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <win32/qvtest.h>
#include <win32/qvtest_shell.h>
#include <win32/wstring.h>
#include "interfaces/helpsystem.h"
#include "interfaces/proppage.h"
#include "objects/unk.h"
#include "support/fakeprofile.h"
#include "support/test_env.h"
#include "windows/pickers.h"
#include "windows/wnd.h"

namespace {

namespace fs = std::filesystem;

std::u16string Under(const char *name, bool folder) {
  fs::path path = fs::path(qvtest::Home()) / name;
  if (folder)
    fs::create_directories(path);
  else
    std::ofstream(path) << "x";
  return qv::FromUtf8(path.string());
}

class BrowseFolder : public ::testing::Test {
 protected:
  void TearDown() override { qvtest::ui::ClearFolderPickerAnswers(); }
};

TEST_F(BrowseFolder, RootThatIsNoFolderOpensAtTheDesktop) {
  std::u16string wanted = Under("picked", true);
  const std::u16string roots[] = {Under("plain.txt", false), u"/no/such/folder", u""};
  for (const std::u16string &root : roots) {
    SCOPED_TRACE(qv::ToUtf8(root));
    bBrowseFolder picker(nullptr);
    picker.SetRoot(root.c_str());
    picker.SetTitle(u"Choose a folder");
    // Outside the root the answer could not be selected.
    qvtest::ui::QueueFolderPickerAnswer(wanted);
    EXPECT_EQ(picker.DoModal(), 1);
    EXPECT_EQ(picker.Folder(), wanted);
  }
}

// The texts written into the picker's status line.
class CStatusWatch : public hkCatchWnd {
 public:
  CStatusWatch() : hkCatchWnd(WM_SETTEXT) {}
  LRESULT OnWindow(const CAUGHT &caught) override {
    if (GetDlgCtrlID(caught.window) == IDC_BROWSE_STATUS && caught.lParam != 0)
      texts.emplace_back(reinterpret_cast<const WCHAR *>(caught.lParam));
    return TRUE;
  }
  std::vector<std::u16string> texts;
};

TEST_F(BrowseFolder, StartFolderIsSelectedAndShownEvenWithARootThatIsAFile) {
  std::u16string start = Under("start", true);
  bBrowseFolder picker(nullptr);
  picker.SetRoot(Under("root.txt", false).c_str());  // a file: the desktop is the root
  picker.SetFolder(start.c_str());
  CStatusWatch watch;
  EXPECT_EQ(picker.DoModal(), 2);  // nothing queued: cancelled
  EXPECT_EQ(watch.texts, std::vector<std::u16string>{start});
  EXPECT_EQ(picker.Folder(), start);
}

TEST_F(BrowseFolder, ChoiceBelowARootFolder) {
  std::u16string root = Under("root", true);
  std::u16string inside = Under("root/inner", true);
  bBrowseFolder picker(nullptr);
  picker.SetRoot(root.c_str());
  picker.SetFolder(root.c_str());
  qvtest::ui::QueueFolderPickerAnswer(inside);
  EXPECT_EQ(picker.DoModal(), 1);
  EXPECT_EQ(picker.Folder(), inside);
}

TEST_F(BrowseFolder, CancellingKeepsThePreviousFolder) {
  bBrowseFolder picker(nullptr);
  picker.SetFolder(u"/kept/as/is");
  qvtest::ui::QueueFolderPickerAnswer(u"");
  EXPECT_EQ(picker.DoModal(), 2);
  EXPECT_EQ(picker.Folder(), u"/kept/as/is");
  // With nothing queued a headless picker is cancelled too.
  EXPECT_EQ(picker.DoModal(), 2);
  EXPECT_EQ(picker.Folder(), u"/kept/as/is");
}

// ---- centring windows on creation -----------------------------------------------------------------

class CenterOnCreate : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW cls{};
    cls.lpfnWndProc = DefWindowProcW;
    cls.lpszClassName = u"QvPickerTop";
    RegisterClassW(&cls);
    reference = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 200, 600, 400);
  }
  void TearDown() override {
    DestroyWindow(reference);
    qvtest::ui::ClearMessageBoxAnswers();
  }
  static HWND Make(DWORD style, int x, int y, int width, int height) {
    return CreateWindowExW(0, u"QvPickerTop", u"w", style, x, y, width, height, nullptr, nullptr, nullptr, nullptr);
  }
  static RECT Rect(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
  }
  HWND reference = nullptr;
};

TEST_F(CenterOnCreate, CaptionedWindowsAreCentredOthersLeftAlone) {
  HWND captioned = nullptr, bare = nullptr, later = nullptr;
  {
    hkcCenterOnCreate centre(WM_CREATE, reference);
    captioned = Make(WS_OVERLAPPED | WS_CAPTION, 0, 0, 200, 100);
    bare = Make(WS_POPUP | WS_BORDER, 0, 0, 200, 100);
  }
  later = Make(WS_OVERLAPPED | WS_CAPTION, 0, 0, 200, 100);  // the hook is gone
  RECT r = Rect(captioned);
  EXPECT_EQ(r.left, 300 + (600 - 200) / 2);
  EXPECT_EQ(r.top, 200 + (400 - 100) / 2);
  EXPECT_EQ(r.right - r.left, 200);
  r = Rect(bare);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  r = Rect(later);
  EXPECT_EQ(r.left, 0);
  for (HWND w : {captioned, bare, later}) DestroyWindow(w);
}

// Records what it catches, then centres.
class CRecordingCentre : public hkcCenterOnCreate {
 public:
  CRecordingCentre(UINT message, HWND reference) : hkcCenterOnCreate(message, reference) {}
  LRESULT OnWindow(const CAUGHT &caught) override {
    seen.push_back(caught.window);
    LRESULT result = hkcCenterOnCreate::OnWindow(caught);
    RECT r{};
    GetWindowRect(caught.window, &r);
    placed.push_back(r);
    return result;
  }
  std::vector<HWND> seen;
  std::vector<RECT> placed;
};

TEST_F(CenterOnCreate, NewestHookCatchesAndTheOlderOneTakesOverAgain) {
  RECT before{};
  {
    CRecordingCentre outer(WM_CREATE, reference);
    {
      CRecordingCentre inner(WM_SHOWWINDOW, nullptr);  // no reference: nothing moves
      HWND shown = Make(WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 10, 10, 200, 100);
      before = Rect(shown);
      EXPECT_TRUE(outer.seen.empty());
      EXPECT_EQ(inner.seen, std::vector<HWND>{shown});
      DestroyWindow(shown);
    }
    HWND made = Make(WS_OVERLAPPED | WS_CAPTION, 10, 10, 200, 100);
    EXPECT_EQ(outer.seen, std::vector<HWND>{made});
    EXPECT_EQ(Rect(made).left, 300 + 200);
    DestroyWindow(made);
  }
  EXPECT_EQ(before.left, 10);
}

TEST_F(CenterOnCreate, MessageBoxOpensCentredOverTheReference) {
  CRecordingCentre centre(WM_CREATE, reference);
  qvtest::ui::QueueMessageBoxAnswer(IDOK);
  MSGBOXPARAMSW params{};
  params.cbSize = sizeof params;
  params.hwndOwner = reference;
  params.lpszText = u"Saved.";
  params.lpszCaption = u"Note";
  params.dwStyle = MB_OK;
  EXPECT_EQ(MessageBoxIndirectW(&params), IDOK);
  // The box came first (then its controls) and was centred when it was made.
  ASSERT_GE(centre.seen.size(), 3u);
  const RECT &box = centre.placed.front();
  EXPECT_NEAR(box.left + box.right, 300 + 900, 1);
  EXPECT_NEAR(box.top + box.bottom, 200 + 600, 1);
}

TEST_F(CenterOnCreate, WindowObjectsMessageBox) {
  ASSERT_NE(bWnd::RegisterWindowClass(GetModuleHandleW(nullptr)), 0);
  bWnd object;
  ASSERT_TRUE(object.Create(WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 0, u"owner", 40, 50, 500, 300, 0, nullptr));
  qvtest::ui::QueueMessageBoxAnswer(IDNO);
  EXPECT_EQ(object.MessageBoxCentered(u"Replace the file?", u"Question", MB_YESNO | MB_ICONQUESTION), IDNO);
  // A hook made before the box is not the newest while the box is made: the box's own
  // centring hook catches its windows.
  CRecordingCentre before(WM_CREATE, nullptr);
  qvtest::ui::QueueMessageBoxAnswer(IDOK);
  EXPECT_EQ(object.MessageBoxCentered(u"Done.", u"Note", MB_OK), IDOK);
  EXPECT_TRUE(before.seen.empty());
  DestroyWindow(object.GetHwnd());
  bWnd::UnregisterWindowClass();
}

// ---- help of settings pages -------------------------------------------------------------------------

QV_DEFINE_GUID(kPageClass, 0x0A1B2C3D, 0x4E5F, 0x4061, 0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9);

class CHelpPage : public IPropertyPage, public IPersist {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_IPropertyPage))
      *ppv = static_cast<IPropertyPage *>(this);
    else if (IsEqualGuid(riid, IID_IPersist))
      *ppv = static_cast<IPersist *>(this);
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetClassID(CLSID *clsid) override {
    *clsid = kPageClass;
    return S_OK;
  }
  HRESULT SetPageSite(IPropertyPageSite *) override { return E_NOTIMPL; }
  HRESULT Activate(HWND, LPCRECT, BOOL) override { return E_NOTIMPL; }
  HRESULT Deactivate() override { return E_NOTIMPL; }
  HRESULT GetPageInfo(PROPPAGEINFO *info) override {
    info->pszTitle = Copy(u"Page");
    info->pszDocString = nullptr;
    info->pszHelpFile = helpFile.empty() ? nullptr : Copy(helpFile);
    return S_OK;
  }
  HRESULT SetObjects(ULONG, IUnknown **) override { return E_NOTIMPL; }
  HRESULT Show(UINT) override { return E_NOTIMPL; }
  HRESULT Move(LPCRECT) override { return E_NOTIMPL; }
  HRESULT IsPageDirty() override { return S_FALSE; }
  HRESULT Apply() override { return E_NOTIMPL; }
  HRESULT Help(LPCOLESTR folder) override {
    helpFolder = folder ? folder : u"";
    return helpAnswer;
  }
  HRESULT TranslateAccelerator(MSG *) override { return E_NOTIMPL; }

  static LPOLESTR Copy(const std::u16string &text) {
    auto *copy = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
    std::copy_n(text.c_str(), text.size() + 1, copy);
    return copy;
  }
  HRESULT helpAnswer = E_NOTIMPL;
  std::u16string helpFile;
  std::u16string helpFolder;
};

class CHelpSystem : public IHelpSystem {
 public:
  HRESULT QueryInterface(REFIID, void **ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT GetHelpURL(DWORD kind, const WCHAR *clsid, WCHAR *buffer, ULONG *size) override {
    std::u16string topic = u"topic" + std::u16string(clsid);
    if (kind != 0 || *size < topic.size() + 1) return E_INVALIDARG;
    std::copy_n(topic.c_str(), topic.size() + 1, buffer);
    *size = static_cast<ULONG>(topic.size());
    return S_OK;
  }
  HRESULT CheckURL(const WCHAR *) override { return E_NOTIMPL; }
  HRESULT ShowURL(HWND, const WCHAR *) override { return E_NOTIMPL; }
};

// A settings dialog whose host hands out the profile and the help system when it has them.
class CHelpDialog : public bDlgWithHelp {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    *ppv = nullptr;
    if (!IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_IPersist)) return E_NOINTERFACE;
    *ppv = static_cast<IPersist *>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetClassID(CLSID *clsid) override {
    *clsid = GUID_NULL;
    return S_OK;
  }
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override {
    *ppv = nullptr;
    if (profile && IsEqualGuid(riid, IID_IProfileW)) return profile->QueryInterface(riid, ppv);
    if (help && IsEqualGuid(riid, IID_IHelpSystem)) {
      *ppv = help;
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  qvtest::FakeProfile *profile = nullptr;
  CHelpSystem *help = nullptr;
};

// Only the host operations are left to the derived class.
class CBareHelpDialog : public bDlgWithHelp {
 public:
  HRESULT QueryInterface(REFIID, void **ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetClassID(CLSID *) override { return E_NOTIMPL; }
};

struct HelpCase {
  const char *name;
  bool profile;          // a profile with the "Help" folder
  HRESULT pageTakesIt;   // the page's answer to Help
  const WCHAR *helpFile; // the page info's help file
  bool helpSystem;
  const WCHAR *expected;
};

TEST(HelpLookup, ProfileFolderThenPageInfoThenTopic) {
  const std::u16string topic = u"topic{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}";
  const HelpCase cases[] = {
      {"profile folder taken", true, S_OK, u"page.chm", true, u"/opt/help"},
      {"page refuses the folder", true, E_NOTIMPL, u"page.chm", true, u"page.chm"},
      {"no profile", false, S_OK, u"page.chm", true, u"page.chm"},
      {"no help file", true, E_NOTIMPL, u"", true, topic.c_str()},
      {"nothing at all", false, E_NOTIMPL, u"", false, u""},
  };
  for (const HelpCase &c : cases) {
    SCOPED_TRACE(c.name);
    auto *profile = new qvtest::FakeProfile();
    profile->paths[u"Help"] = u"/opt/help";
    CHelpSystem help;
    CHelpDialog dialog;
    dialog.profile = c.profile ? profile : nullptr;
    dialog.help = c.helpSystem ? &help : nullptr;
    CHelpPage page;
    page.helpAnswer = c.pageTakesIt;
    page.helpFile = c.helpFile;
    std::u16string text = u"stale";
    int length = dialog.GetHelpFile(&page, text);
    EXPECT_EQ(text, c.expected);
    EXPECT_EQ(length, static_cast<int>(text.size()));
    EXPECT_EQ(page.helpFolder, c.profile ? u"/opt/help" : u"");
    profile->Release();
  }
}

TEST(HelpLookup, NullPageAndHostOperationsLeftToTheDerivedClass) {
  CHelpDialog dialog;
  std::u16string text = u"stale";
  EXPECT_EQ(dialog.GetHelpFile(nullptr, text), 0);
  EXPECT_EQ(text, u"");
  CBareHelpDialog bare;
  EXPECT_EQ(bare.SetHost(nullptr), E_NOTIMPL);
  void *out = &bare;
  EXPECT_EQ(bare.QueryHostInterface(IID_IUnknown, &out), E_NOTIMPL);
  EXPECT_EQ(out, nullptr);
  CHelpPage page;
  page.helpFile = u"";
  EXPECT_EQ(bare.GetHelpFile(&page, text), 0);
}

}  // namespace
