// A page of the language module's build, end to end: QVLanguage loaded by name with QVLook
// beside it, the module's build of the class library applied in-process, and a test page
// (a bold "#Options" heading, a label, an edit and a combo) run alone through
// biPropertyPage::DoModal over a host that offers a translation and QVLook's frame-drawing
// object. Then the same page hosted by a static page area, whose capture shows the look's
// button-face fill.
#include <algorithm>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <win32/qvtest.h>
#include <win32/win32.h>

#include <interfaces/drawframe.h>
#include "broker.h"
#include "classbuild.h"
#include "interfaces/translate.h"
#include "langpage_rc.h"
#include "objects/unk.h"
#include "user/golden.h"
#include "windows/dlgstatic.h"
#include "windows/pageframe.h"
#include "windows/proppage.h"
#include "windows/wnd.h"

namespace {

// Finds a dialog template in the test program's own resources. The result points into the loaded
// module, so it is not freed and lives as long as the program; it is null when the number is
// unknown.
const DLGTEMPLATE *Template(UINT id, DWORD *size = nullptr) {
  HMODULE self = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(id), RT_DIALOG);
  if (!found) return nullptr;
  if (size) *size = SizeofResource(self, found);
  return static_cast<const DLGTEMPLATE *>(LockResource(LoadResource(self, found)));
}

std::u16string TextOf(HWND window) {
  WCHAR text[128] = {};
  GetWindowTextW(window, text, 128);
  return text;
}

// The face name of the font the window reports. A window that reports none leaves the zeroed
// structure as it is, and the name comes back empty.
std::u16string FaceOf(HWND window) {
  LOGFONTW font{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)), sizeof font, &font);
  return font.lfFaceName;
}

// Lives on the test's stack. Hands out QVLook's frame-drawing object and translates every
// text it is asked for.
class CLanguageHost final : public IHostDepends, public ITranslateStringW {
 public:
  // Translate hands out pointers to strings kept in this vector. Growing it would move the
  // strings, and short ones hold their characters inside the object, so the room for 64 keeps
  // those pointers valid up to that many texts.
  explicit CLanguageHost(IDrawFrame *frame) : frame(frame) { texts.reserve(64); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_IHostDepends))
      *ppv = static_cast<IHostDepends *>(this);
    else if (IsEqualGuid(riid, IID_ITranslateStringW))
      *ppv = static_cast<ITranslateStringW *>(this);
    else
      return E_NOINTERFACE;
    return S_OK;
  }
  // The count is fixed because the object belongs to a stack frame. Whoever was given the host has
  // to let go of it before that frame ends, which is why the tests call SetHost(nullptr) on the
  // page.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!frame || !IsEqualGuid(riid, IID_IDrawFrame)) return E_NOINTERFACE;
    // The frame object does count references, so the caller gets one of its own to release.
    frame->AddRef();
    *ppv = frame;
    return S_OK;
  }
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT Translate(const WCHAR *text, const WCHAR *, const WCHAR **translation) override {
    // The "T:" makes a translated text recognisable on a control, and the list itself records
    // whether a translation was asked for at all.
    texts.push_back(u"T:" + std::u16string(text));
    *translation = texts.back().c_str();
    return S_OK;
  }

  // Borrowed from the fixture without a reference; the fixture releases it in TearDown, after the
  // host on the test's stack is gone.
  IDrawFrame *frame;
  std::vector<std::u16string> texts;
};

// The test page. In the modal frame it runs one step per timer tick, so that input given
// in one step is taken before the next looks at it.
class CLanguagePage : public bUnk, public biPropertyPage {
 public:
  // The static map starts empty, so the entries are linked here, before the page has a window that
  // could receive a message.
  CLanguagePage() : biPropertyPage(u"language.test") { LinkMessageMap(map_, entries_); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return biPropertyPage::QueryInterface(riid, ppv); }
  QV_UNK_FORWARD(bUnk)
  bool Create(HWND parent) override {
    DWORD size = 0;
    const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
    return CreateFromTemplate(dialogTemplate, size, parent);
  }
  const DLGTEMPLATE *GetTemplate(DWORD *size) override { return Template(IDD_LANGTESTPAGE, size); }
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override {
    *helpContext = 0;
    // lstrcpynW cuts the title to the capacity and returns the buffer, so the length is that of
    // the text actually stored.
    return lstrlenW(lstrcpynW(buffer, u"Language", capacity));
  }
  int GetHelpFile(WCHAR *buffer, int capacity) override { return lstrlenW(lstrcpynW(buffer, u"", capacity)); }
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void OnSaveValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void FillControls(HWND window) override {
    HWND combo = GetDlgItem(window, IDC_LANGCOMBO);
    // Emptied first so that filling the controls a second time does not double the items.
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (const WCHAR *item : {u"German", u"French"}) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
  }
  void ReadControls(HWND) override {}
  void OnActivated(HWND window) override {
    // Starts the script in the modal frame only; the page in the static area stays still for its
    // capture. Timer 1 is the identifier that the message map ties to Step.
    if (pageFlags & PPF_MODAL) SetTimer(window, 1, 10, nullptr);
  }
  HRESULT Apply() override {
    ++applied;
    return biPropertyPage::Apply();
  }
  // A change of the edit marks the page changed, so that OK applies it.
  void EditChanged(WPARAM *, LPARAM *) {
    // The flag is set before the notice goes out, so whoever reacts to it finds the page already
    // changed.
    SetDirty(true);
    NotifyDirty();
  }
  HRESULT TranslateAccelerator(MSG *msg) override {
    // Records the message and still passes it on, so the page handles its keys as it would without
    // the test.
    if (msg) keys.push_back(msg->message);
    return biPropertyPage::TranslateAccelerator(msg);
  }

  // One tick runs one step, and the counter goes up before the step's work. After the three steps
  // it stands at 3, the value the test checks. What the test wants to know is copied into members
  // here, since the windows no longer exist once DoModal has returned.
  void Step(WPARAM *, LPARAM *) {
    HWND frame = GetParent(hwnd);
    switch (step++) {
      case 0: {
        frameFace = FaceOf(frame);
        pageFace = FaceOf(hwnd);
        heading = TextOf(GetDlgItem(hwnd, IDC_LANGBOLD));
        label = TextOf(GetDlgItem(hwnd, IDC_LANGLABEL));
        RECT page{}, client{};
        ::GetWindowRect(hwnd, &page);
        // GetWindowRect answers in screen coordinates and GetClientRect in the frame's own, so the
        // page's two corners are mapped into the frame before they are compared.
        MapWindowPoints(nullptr, frame, reinterpret_cast<POINT *>(&page), 2);
        GetClientRect(frame, &client);
        pageInFrame = page.left >= 0 && page.top >= 0 && page.right <= client.right && page.bottom <= client.bottom;
        pageSize = SIZE{page.right - page.left, page.bottom - page.top};
        HWND edit = GetDlgItem(hwnd, IDC_LANGEDIT);
        // Typed input goes to the window with the focus, so this has to come before Type.
        SetFocus(edit);
        qvtest::ui::Type(u"'");
        PostMessageW(edit, WM_UNICHAR, 0x263A, 0);
        break;
      }
      case 1:
        firstTab = GetNextTabItem(frame, nullptr, false, false);
        lastTab = GetNextTabItem(frame, nullptr, true, false);
        // Starting from the last control, Tab has to wrap round. The result is looked at in the
        // next step, when the message loop has handled the key.
        SetFocus(lastTab);
        qvtest::ui::Press(VK_TAB);
        break;
      case 2:
        focusAfterTab = GetFocus();
        typed = TextOf(GetDlgItem(hwnd, IDC_LANGEDIT));
        // The timer stops before the frame closes, so no further tick can raise the counter past
        // 3.
        KillTimer(hwnd, 1);
        // Posted rather than sent, so that this handler returns before the click starts to close
        // the frame and destroy the page.
        PostMessageW(GetDlgItem(frame, IDOK), BM_CLICK, 0, 0);
        break;
      default:
        break;
    }
  }

  int step = 0, applied = 0;
  std::vector<UINT> keys;
  std::u16string frameFace, pageFace, heading, label, typed;
  bool pageInFrame = false;
  SIZE pageSize{};
  HWND firstTab = nullptr, lastTab = nullptr, focusAfterTab = nullptr;

 private:
  static MessageMap map_;
  static MessageMapEntry entries_[2];
};

MessageMap CLanguagePage::map_{};
// The first entry matches the timer by its identifier, the second a notification by its control.
// The array's size is also written in the class, so a new entry means changing both.
MessageMapEntry CLanguagePage::entries_[2] = {
    MapEntry(MessageKey(1, WM_TIMER), &CLanguagePage::Step),
    MapEntry(MessageKey(IDC_LANGEDIT, WM_NOTIFY), &CLanguagePage::EditChanged),
};

class LanguageModulePage : public ::testing::Test {
 protected:
  void SetUp() override {
    module = LoadLibraryW(u"QVLanguage.dll");
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(S_OK, ModuleQueryInterface(IID_IDrawFrame, reinterpret_cast<void **>(&look)));
    ASSERT_NE(look, nullptr);
    // The build is switched before the window class is registered and any window made, so that all
    // of them are set up under the language module's settings.
    ApplyLanguageModuleBuild();
    bWnd::RegisterWindowClass(GetModuleHandleW(nullptr));
    owner = CreateWindowExW(0, u"bWnd", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 60, 700, 500, nullptr,
                            nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(owner, nullptr);
  }
  void TearDown() override {
    // TearDown also runs when an ASSERT in SetUp has failed, so each object is tested before it is
    // given up. The window goes before its class, which cannot be unregistered while a window uses
    // it; the core build is put back for the tests that follow, and the module is unloaded last.
    if (owner) DestroyWindow(owner);
    bWnd::UnregisterWindowClass();
    ApplyCoreBuild();
    if (look) look->Release();
    ReleaseBrokerObjects();
    if (module) FreeLibrary(module);
  }

  // The font face that the look names for dialogs, or "(none)", which no page or frame should
  // report, when it gives no font.
  std::u16string LookDialogFace() {
    LOGFONTW font{};
    DWORD key = DFM_DIALOGFONT_KEY;
    if (look->GetFrameMetrics(DFM_DIALOGFONT, &key, &font, sizeof font) != S_OK) return u"(none)";
    return font.lfFaceName;
  }

  HMODULE module = nullptr;
  IDrawFrame *look = nullptr;
  HWND owner = nullptr;
};

TEST_F(LanguageModulePage, RunsAloneInTheModalFrame) {
  // Declared before the page and outlasting its use: the page drops the host near the end of the
  // test, before the host goes out of scope.
  CLanguageHost host(look);
  auto *page = new CLanguagePage;
  page->SetHost(static_cast<IHostDepends *>(&host));
  EXPECT_EQ(page->DoModal(owner), IDOK);
  EXPECT_EQ(page->step, 3) << "the script ran to its end";
  const std::u16string face = LookDialogFace();
  // Makes the next two checks count: with the usual template face as the look's answer, windows
  // that had ignored the look could pass them.
  EXPECT_NE(face, u"MS Shell Dlg");
  EXPECT_EQ(page->frameFace, face) << "the frame carries the look's dialog font";
  EXPECT_EQ(page->pageFace, face) << "the page carries the look's dialog font";
  EXPECT_EQ(page->heading, u"Options") << "the heading loses its mark, not its text";
  EXPECT_EQ(page->label, u"Separator") << "the texts stay as the template gives them";
  EXPECT_TRUE(host.texts.empty()) << "no control text was offered for translation";
  EXPECT_TRUE(std::find(page->keys.begin(), page->keys.end(), UINT(WM_UNICHAR)) != page->keys.end())
      << "WM_UNICHAR reaches the page";
  // Null or equal results would let the wrap check below hold without any movement of the focus.
  ASSERT_NE(page->firstTab, nullptr);
  EXPECT_NE(page->firstTab, page->lastTab);
  EXPECT_EQ(page->focusAfterTab, page->firstTab) << "Tab on the last control wraps to the first";
  EXPECT_TRUE(page->pageInFrame) << "the frame grew to the page";
  SIZE design = page->DesignSize();
  EXPECT_GE(page->pageSize.cx, design.cx);
  EXPECT_GE(page->pageSize.cy, design.cy);
  // Only the typed apostrophe is in the edit; the posted WM_UNICHAR is seen by the page but adds
  // no character.
  EXPECT_EQ(page->typed, u"'");
  EXPECT_EQ(page->applied, 1) << "OK applies the changed page";
  // The module's windows and this process's copy of the window base use one class name.
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  EXPECT_TRUE(GetClassInfoExW(module, u"bWnd", &wc));
  EXPECT_EQ(std::u16string(bWnd::WindowClassName()), u"bWnd");
  // The host is detached first, then the reference held since the page was created is given up.
  // The cast picks one of the two bases for the Release call.
  page->SetHost(nullptr);
  static_cast<IPropertyPage *>(page)->Release();
}

TEST_F(LanguageModulePage, StaticPageAreaPaintsTheLooksButtonFace) {
  CLanguageHost host(look);
  // The key goes in as the system colour wanted and the look writes the colour to fill, which
  // starts as CLR_INVALID so that an unwritten value is not taken for a colour.
  DWORD key = COLOR_BTNFACE;
  COLORREF fill = CLR_INVALID;
  ASSERT_EQ(S_OK, look->GetFrameMetrics(DFM_FILLCOLOR, &key, &fill, sizeof fill));
  CDlgStaticPages area;
  ASSERT_TRUE(area.CreateIndirect(Template(IDD_LANGSTATICPAGES), owner));
  // A child counts as visible only when the windows above it are shown, so the later check of the
  // page needs this call and the owner's WS_VISIBLE.
  ShowWindow(area.GetHwnd(), SW_SHOW);
  area.TakeDialogColour(static_cast<IHostDepends *>(&host));
  HDC dc = GetDC(area.GetHwnd());
  // Asks the area for its background brush in the way a dialog is asked before it paints. The
  // brush stays the area's own, so it is examined but not deleted.
  auto brush = reinterpret_cast<HBRUSH>(SendMessageW(area.GetHwnd(), WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc),
                                                     reinterpret_cast<LPARAM>(area.GetHwnd())));
  ReleaseDC(area.GetHwnd(), dc);
  LOGBRUSH info{};
  ASSERT_EQ(GetObjectW(brush, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.lbColor, fill) << "the area's own colour is the look's button-face fill";
  auto *page = new CLanguagePage;
  page->SetHost(static_cast<IHostDepends *>(&host));
  // Handing over the page also creates its window, which is why the handle is checked only
  // afterwards. The host is set beforehand so that the page can reach the look while it is being
  // made.
  area.SetPage(page);
  ASSERT_EQ(area.Page(), page) << "the language build's area shows its page";
  ASSERT_NE(page->GetHwnd(), nullptr);
  EXPECT_TRUE(IsWindowVisible(page->GetHwnd()));
  EXPECT_EQ(TextOf(GetDlgItem(page->GetHwnd(), IDC_LANGLABEL)), u"Separator");
  usertest::ExpectMatchesGolden(area.GetHwnd(), "language_static_pages");
  // The area's window goes while the page still has its host; only then is the host detached and
  // the page released.
  DestroyWindow(area.GetHwnd());
  page->SetHost(nullptr);
  static_cast<IPropertyPage *>(page)->Release();
}

}  // namespace
