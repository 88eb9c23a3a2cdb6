// Fakes of the settings-framework tests: pages that count what the framework does with
// them, a node that is no page, a host with a profile, a frame client, a translator and a
// help system, and a settings dialog of the language module's build with its own button bar.
#pragma once
#include <algorithm>
#include <string>
#include <vector>
#include <interfaces/helpsystem.h>
#include <interfaces/plugin.h>
#include <interfaces/translate.h>
#include <win32/win32.h>
#include "automation/dispargs.h"
#include "automation/dispatch.h"
#include "lang/multilang.h"
#include "objects/node.h"
#include "objects/unk.h"
#include "settings/dlgsettings.h"
#include "support/fakeprofile.h"

namespace settingstest {

// Binding to the running executable and registering the window class happen on the first call
// only; later calls just return the same object. A test calls this before it creates a dialog,
// since the templates are loaded through this object.
inline bMultiLangModule &ModuleTexts() {
  static bMultiLangModule texts;
  static bool bound = false;
  if (!bound) {
    texts.Bind(GetModuleHandleW(nullptr));
    bWnd::RegisterWindowClass(GetModuleHandleW(nullptr));
    bound = true;
  }
  return texts;
}

// Takes messages until the queue is empty and never waits for one. A message posted while another
// is dispatched is still handled in the same call, because the loop peeks again.
inline void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// The buffer comes from the COM task allocator, so whoever receives it frees it with
// CoTaskMemFree. The extra character is the terminating null: "A" takes two WCHARs.
inline WCHAR *Copy(const std::u16string &text) {
  auto *out = static_cast<WCHAR *>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
  std::copy_n(text.c_str(), text.size() + 1, out);
  return out;
}

// A control that keeps Tab for itself.
inline LRESULT CALLBACK TabKeeperProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The dialog manager asks a control this before it moves the focus; with this answer Tab goes to
  // the control as a key instead of moving on to the next tab stop.
  if (message == WM_GETDLGCODE) return DLGC_WANTTAB;
  return DefWindowProcW(window, message, wParam, lParam);
}

inline void RegisterTabKeeper() {
  // The class name can be registered only once per process, so the flag turns later calls from
  // further pages into no-ops.
  static bool done = false;
  if (done) return;
  WNDCLASSW cls{};
  cls.lpfnWndProc = TabKeeperProc;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.lpszClassName = u"QvTestTabKeeper";
  RegisterClassW(&cls);
  done = true;
}

// A settings page: invalid while it has a hint, optionally an optional element; its window
// holds a button and a control that keeps Tab. Counts what the framework does with it.
class Page : public bUnk, public IPropertyPage, public IPropertyValidate, public IOptionalElement, public biNode {
 public:
  explicit Page(std::u16string title) : title(std::move(title)) {}
  // A page may die while still active, so its window goes here too, and takes the button and the
  // keeper with it as children.
  ~Page() override {
    if (window) DestroyWindow(window);
    if (site) site->Release();
  }
  // IOptionalElement is answered only while the optional flag is set, so a test must set the flag
  // before the dialog asks. Both node interfaces get the same INodeEx pointer; the casts matter
  // because each base has its own address within the object.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IPropertyPage)) *ppv = static_cast<IPropertyPage *>(this);
    else if (IsEqualGuid(riid, IID_IPropertyValidate)) *ppv = static_cast<IPropertyValidate *>(this);
    else if (IsEqualGuid(riid, IID_IOptionalElement) && optional) *ppv = static_cast<IOptionalElement *>(this);
    else if (IsEqualGuid(riid, IID_INode) || IsEqualGuid(riid, IID_INodeEx)) *ppv = static_cast<INodeEx *>(this);
    else return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)

  // ---- IPropertyValidate ----
  HRESULT Validate() override {
    // The hint alone decides: with "Enter a name" the answer is S_FALSE, and once the hint is
    // cleared it is S_OK. S_FALSE passes SUCCEEDED, so a caller has to compare with S_OK.
    ++validated;
    return hint.empty() ? S_OK : S_FALSE;
  }
  HRESULT GetHint(WCHAR **out) override {
    // A valid page has no hint to give; it fails and leaves the out pointer untouched.
    if (hint.empty()) return E_FAIL;
    *out = Copy(hint);
    return S_OK;
  }
  HRESULT LoadValues() override { return S_OK; }
  // Shares its counter with Apply, so the count tells that a page was saved but not by which of
  // the two ways.
  HRESULT SaveValues() override {
    ++saved;
    return S_OK;
  }

  // ---- IPropertyPage ----
  HRESULT SetPageSite(IPropertyPageSite *s) override {
    // Only real sites are counted; a null site detaches the page and leaves the count as it is.
    if (s) ++siteSets;
    // The new site is referenced before the old one is released, so setting the same site again
    // can't drop its last reference in between.
    if (s) s->AddRef();
    if (site) site->Release();
    site = s;
    return S_OK;
  }
  HRESULT Activate(HWND parent, LPCRECT, BOOL) override {
    // Checked before anything is created, so a page told to fail leaves no window behind.
    if (activateFails) return E_FAIL;
    // A second Activate without a Deactivate keeps the existing window and its controls.
    if (!window) {
      RegisterTabKeeper();
      // Created without WS_VISIBLE, so the page stays hidden until Show is called.
      // WS_EX_CONTROLPARENT lets Tab navigation of the dialog reach the two controls inside.
      window = CreateWindowExW(WS_EX_CONTROLPARENT, u"STATIC", u"", WS_CHILD, 0, 0, 200, 120, parent, nullptr,
                               nullptr, nullptr);
      button = CreateWindowExW(0, u"BUTTON", title.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, 4, 4, 80, 20, window,
                               reinterpret_cast<HMENU>(static_cast<UINT_PTR>(4242)), nullptr, nullptr);
      keeper = CreateWindowExW(0, u"QvTestTabKeeper", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 4, 30, 80, 20, window,
                               reinterpret_cast<HMENU>(static_cast<UINT_PTR>(4243)), nullptr, nullptr);
    }
    return window ? S_OK : E_FAIL;
  }
  HRESULT Deactivate() override {
    if (window) DestroyWindow(window);
    // Destroying the page window destroyed its children too, so all three handles are cleared; the
    // next Activate then builds new ones.
    window = button = keeper = nullptr;
    return S_OK;
  }
  HRESULT GetPageInfo(PROPPAGEINFO *info) override {
    // Both strings are fresh copies that the caller frees; a page without a help file reports null
    // rather than an empty string.
    info->pszTitle = Copy(title);
    info->pszHelpFile = helpFile.empty() ? nullptr : Copy(helpFile);
    info->size = SIZE{200, 120};
    return S_OK;
  }
  HRESULT SetObjects(ULONG, IUnknown **) override { return S_OK; }
  HRESULT Show(UINT command) override {
    if (window) ShowWindow(window, command);
    return S_OK;
  }
  HRESULT Move(LPCRECT) override { return S_OK; }
  HRESULT IsPageDirty() override { return S_FALSE; }
  HRESULT Apply() override {
    ++saved;
    return S_OK;
  }
  HRESULT Help(LPCOLESTR folder) override {
    // A null folder is recorded as an empty string, so each call leaves one entry. The failure
    // code tells the caller that the page showed no help of its own.
    helpFolders.push_back(folder ? folder : u"");
    return E_NOTIMPL;
  }
  HRESULT TranslateAccelerator(MSG *msg) override {
    // Records the message but reports it as not handled, which leaves the key to the caller.
    if (msg) keys.push_back(msg->message);
    return S_FALSE;
  }

  // ---- IOptionalElement ----
  HRESULT GetName(IMalloc *, WCHAR **) override { return E_NOTIMPL; }
  HRESULT GetFileName(IMalloc *, WCHAR **) override { return E_NOTIMPL; }
  HRESULT IsEnabled() override { return enabled ? S_OK : S_FALSE; }
  HRESULT Enable(BOOL on) override {
    enabled = on != FALSE;
    // Counts the calls that disable, including one on a page that is disabled already.
    if (!on) ++disabled;
    return S_OK;
  }
  HRESULT IsChecked() override { return checked ? S_OK : S_FALSE; }
  HRESULT Check(BOOL on) override {
    checked = on != FALSE;
    return S_OK;
  }
  HRESULT IsAvailable() override { return S_OK; }
  HRESULT SetAvailable(BOOL) override { return S_OK; }

  void Add(INodeEx *child) { AddChild(child); }

  std::u16string title, hint, helpFile;
  bool optional = false, checked = true, enabled = true, activateFails = false;
  int validated = 0, saved = 0, disabled = 0, siteSets = 0;
  std::vector<UINT> keys;
  std::vector<std::u16string> helpFolders;
  // A counted reference, held from SetPageSite until another site replaces it or the page dies.
  IPropertyPageSite *site = nullptr;
  HWND window = nullptr, button = nullptr, keeper = nullptr;
};

// A tree node that is no page.
class Folder : public bUnk, public biNode {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // A request for IPropertyPage ends up in the base class here, which is what makes this node
    // differ from Page in the tree.
    if (!IsEqualGuid(riid, IID_INode) && !IsEqualGuid(riid, IID_INodeEx)) return bUnk::QueryInterface(riid, ppv);
    *ppv = static_cast<INodeEx *>(this);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  void Add(INodeEx *child) { AddChild(child); }
};

// The host: a profile, a frame client counting ApplySettings, a translator for the page
// titles (it knows "B") and a help system; records what it was asked.
class Host : public bUnk, public IHostDepends, public IFrameClient, public ITranslateStringW, public IHelpSystem {
 public:
  // The profile's first reference belongs to the host and is released with it, so a test reads the
  // stored values before it lets go of the host.
  Host() : profile(new qvtest::FakeProfile) {}
  ~Host() override { profile->Release(); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The translator it hands out answers for itself, as a COM object does.
    if (IsEqualGuid(riid, IID_ITranslateStringW)) *ppv = static_cast<ITranslateStringW *>(this);
    else if (IsEqualGuid(riid, IID_IHostDepends)) *ppv = static_cast<IHostDepends *>(this);
    else return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetHost(IUnknown *) override { return E_NOTIMPL; }
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The profile is an object with its own reference count, so it answers for itself and the
    // AddRef below, which counts the host, is skipped.
    if (IsEqualGuid(riid, IID_IProfileW)) return profile->QueryInterface(riid, ppv);
    if (IsEqualGuid(riid, IID_IFrameClient)) *ppv = static_cast<IFrameClient *>(this);
    else if (IsEqualGuid(riid, IID_ITranslateStringW)) *ppv = static_cast<ITranslateStringW *>(this);
    else if (IsEqualGuid(riid, IID_IHelpSystem)) *ppv = static_cast<IHelpSystem *>(this);
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  // ---- IFrameClient ----
  HRESULT SetFrameHost(IUnknown *) override { return E_NOTIMPL; }
  HRESULT GetMenu(HMENU *) override { return E_NOTIMPL; }
  HRESULT OnCommand(IUnknown *, UINT) override { return E_NOTIMPL; }
  HRESULT GetCommandState(IUnknown *, UINT, ICommandState2 *) override { return E_NOTIMPL; }
  HRESULT QueryClose() override { return S_OK; }
  HRESULT IsBusy() override { return S_FALSE; }
  HRESULT Start() override { return S_OK; }
  HRESULT ApplySettings() override {
    ++applied;
    return S_OK;
  }
  HRESULT ProcessCommandLine(const WCHAR *) override { return E_NOTIMPL; }
  // ---- ITranslateStringW ----
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT Translate(const WCHAR *text, const WCHAR *group, const WCHAR **translation) override {
    // The group is noted before the text is looked at, so requests for unknown titles are recorded
    // as well. "C" then gives S_FALSE with the out pointer untouched, while "B" gives a literal
    // that the caller must not free.
    groups.push_back(group ? group : u"");
    if (!text || std::u16string(text) != u"B") return S_FALSE;
    *translation = u"Bee";
    return S_OK;
  }
  // ---- IHelpSystem ----
  HRESULT GetHelpURL(DWORD, const WCHAR *, WCHAR *, ULONG *) override { return E_INVALIDARG; }
  HRESULT CheckURL(const WCHAR *) override { return S_OK; }
  HRESULT ShowURL(HWND, const WCHAR *url) override {
    // Only notes the address; no browser or help window opens.
    shown.push_back(url);
    return S_OK;
  }

  qvtest::FakeProfile *profile;
  int applied = 0;
  std::vector<std::u16string> groups, shown;
};

// What the fallback look-up of the tests answers.
QV_DEFINE_GUID(kFallbackIid, 0x5E7713A0, 0x1A2B, 0x4C3D, 0x9E, 0x8F, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB);
class FallbackObject : public bUnk {};

// Answers one interface id with a new object on each call, whose first reference passes to the
// caller; for other ids the out pointer is not written.
inline HRESULT TestFallback(REFIID riid, void **ppv) {
  if (!IsEqualGuid(riid, kFallbackIid)) return E_NOINTERFACE;
  *ppv = static_cast<IUnknown *>(new FallbackObject);
  return S_OK;
}

inline SettingsDialogBuild LanguageBuildForTests() {
  // Works on a copy, so the shared constant keeps its own fallback for other users.
  SettingsDialogBuild build = kLanguageSettingsBuild;
  build.hostFallback = TestFallback;
  return build;
}

// The tree on the left of the page area, the hint line above, the dialog's own button bar
// (template 301) below when the base makes none.
class TestDialog : public bDlgSettings {
 public:
  // The dialog takes its own reference to the root and drops it in the destructor; the test still
  // releases the one it holds. A null root is allowed and makes BuildSettingsTree fail.
  TestDialog(INode *root, const SettingsDialogBuild &build) : bDlgSettings(&ModuleTexts(), build), treeRoot(root) {
    if (treeRoot) treeRoot->AddRef();
  }
  ~TestDialog() override {
    if (treeRoot) treeRoot->Release();
  }
  HRESULT BuildSettingsTree(INode **out, int) override {
    if (!treeRoot) return E_NOINTERFACE;
    // This reference is for the caller, apart from the one the dialog keeps, so the tree can be
    // built again for a second run.
    treeRoot->AddRef();
    *out = treeRoot;
    AttachPages(treeRoot);
    return S_OK;
  }
  int LayoutPanes() override {
    // The panes are added before the base lays them out. Pane 51 depends on withNaviBar, so a test
    // sets that flag before the dialog runs.
    split.AddPaneRight(this, 50);
    split.AddPaneRight(this, 52);
    if (withNaviBar) split.AddPaneAbove(this, 51);
    split.AddPaneBelow(this, 54);
    split.AddPaneAbove(this, 55);
    return bDlgSettings::LayoutPanes();
  }
  HWND CreatePane(UINT id, HWND parent, const RECT *rect) override {
    HWND window = bDlgSettings::CreatePane(id, parent, rect);
    // The base has the first say; only pane 54, and only when the base made no window for it, gets
    // the bar below.
    if (window || id != 54) return window;
    // A bar that still has its window is handed out again instead of being created twice.
    if (buttons.GetHwnd()) return buttons.GetHwnd();
    // Set before the template is loaded, so it records that the base made no bar even if creating
    // this one fails.
    ownBar = true;
    DWORD size = 0;
    auto *bar = static_cast<const DLGTEMPLATE *>(ModuleTexts().LoadDialogTemplate(301, &size));
    if (!bar || !buttons.CreateIndirect(bar, parent)) return nullptr;
    return buttons.GetHwnd();
  }
  void OnUserModeChanged(DWORD, DWORD) override { ++modeChanges; }
  int DoModal(HWND owner) override {
    DWORD size = 0;
    auto *dialog = static_cast<const DLGTEMPLATE *>(ModuleTexts().LoadDialogTemplate(300, &size));
    // Without the template no dialog runs and the answer is -1.
    return dialog ? DoModalIndirect(dialog, owner) : -1;
  }
  // Scripting: the preset edges "Left", "Top", "Right" and "Bottom" after the shared members.
  int GetMemberCount() override { return 7; }
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override {
    // A name counts as an edge only if its id is 6 or higher, the range InvokeEx handles itself;
    // other names are looked up by the base.
    if (id && name && FindDispIDInList(name, grfdex, id, 3, u"Left,Top,Right,Bottom") == S_OK && *id >= 6) return S_OK;
    return bDlgSettings::GetDispID(name, grfdex, id);
  }
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override {
    // Ids 6 to 9 become edges 0 to 3: putting 70 to id 6 calls SetPresetEdge(0, 70).
    if (id < 6 || id > 9) return bDlgSettings::InvokeEx(id, lcid, flags, params, result, excep, caller);
    if (flags & DISPATCH_PROPERTYPUT) {
      SetPresetEdge(id - 6, GetDispArgInt(0, params, -1));
      return S_OK;
    }
    // A script may discard the value, and then there is no result to fill.
    if (result) {
      VariantInit(result);
      result->vt = VT_I4;
      result->lVal = PresetEdge(id - 6);
    }
    return S_OK;
  }
  // Opens the dialog modeless, without an owner. The show message is sent, not posted, and the
  // queue is emptied afterwards, so a test can look at the dialog as soon as this returns true.
  bool Open() {
    DWORD size = 0;
    auto *dialog = static_cast<const DLGTEMPLATE *>(ModuleTexts().LoadDialogTemplate(300, &size));
    if (!dialog || !CreateIndirect(dialog, nullptr)) return false;
    SendMessageW(GetHwnd(), WM_QV_SHOWDIALOG, 0, 0);
    Pump();
    return true;
  }
  HWND Control(UINT id) { return FindControl(GetHwnd(), id); }
  // A control that doesn't exist counts as disabled, so a false answer alone doesn't prove that it
  // is there.
  bool Enabled(UINT id) { return Control(id) && IsWindowEnabled(Control(id)); }
  // Reads the control's own style bit, unlike IsWindowVisible, so a control counts as visible even
  // while a parent is hidden.
  bool Visible(UINT id) { return Control(id) && (GetWindowLongPtrW(Control(id), GWL_STYLE) & WS_VISIBLE); }

  INode *treeRoot;
  bool ownBar = false, withNaviBar = false;
  int modeChanges = 0;
};

}  // namespace settingstest
