// The tab list and the tab layout: texts and their buffer, pushing into a tab control,
// hidden tabs, update brackets, removal, views bound to tabs, and the tab font's changes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>
#include "fronttexts.h"
#include "lang/multilang.h"
#include "layouttab.h"
#include "tabcontainer.h"
#include "windows/objinfo.h"

namespace {

// Drives the tab list first against a bare tab control and then inside a tab layout, which pushes
// the list into a control of its own. The list is the source: it holds hidden tabs as well, and
// the control shows just the shown ones. A control item whose id is already in place can keep an
// older text until a refresh, so texts are read from either side as the test needs. The fake host
// and the bound views record what the layout does to them. Hand supports their QueryInterface
// methods by adding the reference before the caller gets the pointer.
template <class I>
HRESULT Hand(I *object, void **ppv) {
  object->AddRef();
  *ppv = object;
  return S_OK;
}

// The id travels in lParam, which is how an item in the control is matched to its tab later. The
// text is only pointed to, so it must outlive the item; the callers pass literals.
TCITEMW Item(uint64_t id, const WCHAR *text) {
  TCITEMW item{};
  item.mask = TCIF_PARAM | TCIF_TEXT;
  item.lParam = static_cast<LPARAM>(id);
  item.pszText = const_cast<LPWSTR>(text);
  return item;
}

// Reads the texts back from the control itself, so it shows what was pushed, not what the list
// holds. The buffer takes 63 characters and the terminator; longer texts would be cut.
std::vector<std::u16string> ControlTexts(HWND control) {
  std::vector<std::u16string> texts;
  int count = static_cast<int>(SendMessageW(control, TCM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    WCHAR buffer[64] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = buffer;
    item.cchTextMax = 64;
    SendMessageW(control, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    texts.emplace_back(buffer);
  }
  return texts;
}

class TabControl : public ::testing::Test {
 protected:
  void SetUp() override {
    FrontTexts().Bind(GetModuleHandleW(nullptr));
    bWnd::RegisterWindowClass(GetModuleHandleW(nullptr));
    owner = CreateWindowExW(0, u"Static", u"owner", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr,
                            nullptr, nullptr);
    control = CreateWindowExW(0, u"SysTabControl32", u"", WS_CHILD | WS_VISIBLE, 0, 0, 400, 30, owner, nullptr,
                              nullptr, nullptr);
  }
  // Destroying the owner also destroys its child windows, so the tab control needs no call of its
  // own.
  void TearDown() override { DestroyWindow(owner); }
  HWND owner = nullptr, control = nullptr;
};

TEST_F(TabControl, TheTabListsTexts) {
  CTabContainer tabs;
  size_t at = 5;
  EXPECT_EQ(tabs.Find(1, &at), 0);  // empty
  tabs.Add(Item(1, u"one"));
  tabs.Add(Item(2, u"two"));
  size_t length = tabs.TextLength();
  tabs.SetText(1, u"one");
  EXPECT_EQ(tabs.TextLength(), length);  // the same text: no growth
  tabs.SetText(1, u"first");
  // The growth is the five characters of "first" and a terminator. It is 6 and not 2, so the space
  // of the replaced "one" still counts in the length.
  EXPECT_EQ(tabs.TextLength(), length + 6);
  EXPECT_EQ(std::u16string(tabs.Text(0)), u"first");
  // A text number follows the interface texts; a tab without one keeps its text.
  tabs.SetTextNumber(2, 1040);
  tabs.ReadTexts();
  EXPECT_EQ(std::u16string(tabs.Text(0)), u"first");
  EXPECT_EQ(std::u16string(tabs.Text(1)), u"Error list");
  EXPECT_EQ(tabs.Remove(7), 0);
  EXPECT_EQ(tabs.Remove(1), 1);
  EXPECT_EQ(tabs.Count(), 1u);
  // One tab is left after the removal, so position 9 is brought down to index 1.
  EXPECT_EQ(tabs.Insert(9, Item(3, u"three")), 1u);  // past the end: appended
}

TEST_F(TabControl, PushingShowsExactlyTheShownTabsInOrder) {
  // Five foreign items with id 99 match no tab in the list, so the first push has to replace three
  // of them and delete the other two.
  for (const WCHAR *text : {u"a", u"b", u"c", u"d", u"e"}) {
    TCITEMW item = Item(99, text);
    SendMessageW(control, TCM_INSERTITEMW, 9, reinterpret_cast<LPARAM>(&item));
  }
  CTabContainer tabs;
  tabs.Add(Item(1, u"one"));
  tabs.Add(Item(2, u"two"));
  tabs.Add(Item(3, u"three"));
  const struct {
    const char *name;
    std::vector<uint64_t> hidden;
    std::vector<std::u16string> shown;
  } cases[] = {
      {"the surplus deleted", {}, {u"one", u"two", u"three"}},
      {"a hidden tab leaves no gap", {2}, {u"one", u"three"}},
      {"shown again in its place", {}, {u"one", u"two", u"three"}},
      {"all hidden", {1, 2, 3}, {}},
  };
  for (const auto &c : cases) {
    // The list is shared by all the cases, so what an earlier case hid is shown again before this
    // case hides its own tabs.
    for (uint64_t id : {1, 2, 3}) tabs.SetShown(id, true);
    for (uint64_t id : c.hidden) tabs.SetShown(id, false);
    EXPECT_EQ(tabs.PushToControl(control), static_cast<int>(c.shown.size())) << c.name;
    // Tabs whose id already stands at a position keep that position's text: texts are
    // compared after a fresh push into an empty control.
    SendMessageW(control, TCM_DELETEALLITEMS, 0, 0);
    tabs.PushToControl(control);
    EXPECT_EQ(ControlTexts(control), c.shown) << c.name;
  }
  // The last case left all tabs hidden. With only tab 1 shown again the control holds one item,
  // and reading it back must give its id and text.
  tabs.SetShown(1, true);
  tabs.PushToControl(control);
  CTabContainer back;
  EXPECT_EQ(back.ReadFromControl(control), 1u);
  EXPECT_EQ(back.Item(0).id, 1u);
  EXPECT_EQ(std::u16string(back.Text(0)), u"one");
}

// The host chain of a tab layout: its view host records the tabs selected.
class Host final : public bUnk, public IViewHost, public IFrameHostWindow {
 public:
  // IUnknown is answered through IViewHost every time, as COM identity asks for one fixed pointer.
  // The class has more than one interface base, so the cast must name which one is handed out.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IViewHost) || IsEqualGuid(riid, IID_IUnknown))
      return Hand(static_cast<IViewHost *>(this), ppv);
    if (IsEqualGuid(riid, IID_IFrameHostWindow)) return Hand(static_cast<IFrameHostWindow *>(this), ppv);
    return E_NOINTERFACE;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT CreateView(UINT, IUnknown *, HWND, const RECT *, IUnknown **view) override {
    *view = nullptr;
    return E_FAIL;
  }
  HRESULT RemoveView(IUnknown *) override { return S_OK; }
  HRESULT GetView(UINT, IUnknown **view) override {
    *view = nullptr;
    return E_NOINTERFACE;
  }
  // Keeps the ids in order of arrival: the tests read the last one as the tab now selected, and
  // the number of entries as the number of tab changes.
  HRESULT SetLayout(UINT id) override {
    selected.push_back(id);
    return S_OK;
  }
  HRESULT SetHostWindow(IUnknown *window) override {
    active = window;
    // Only a real window takes a reading, so a call that clears the host window does not overwrite
    // the cursor seen during the last activation.
    if (window) cursorAtActivation = GetCursor();
    return S_OK;
  }
  HRESULT TranslateAccelerator(MSG *) override { return S_FALSE; }
  std::vector<UINT> selected;
  IUnknown *active = nullptr;
  HCURSOR cursorAtActivation = nullptr;
};

// A view object bound to a tab: a window of its own.
class BoundView final : public bUnk, public IOleWindow {
 public:
  explicit BoundView(HWND parent) {
    // Created without WS_VISIBLE: when a test finds this window visible, the layout has shown it.
    window = CreateWindowExW(0, u"Static", u"bound", WS_CHILD, 0, 0, 10, 10, parent, nullptr, nullptr, nullptr);
  }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IOleWindow) || IsEqualGuid(riid, IID_IUnknown))
      return Hand(static_cast<IOleWindow *>(this), ppv);
    return E_NOINTERFACE;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetWindow(HWND *out) override {
    *out = window;
    return S_OK;
  }
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  HWND window;
};

class TabLayout : public TabControl {
 public:
  // The base fixture comes first, because the layout needs its owner window as parent. The host is
  // set before Create so that the layout has it from the start.
  void SetUp() override {
    TabControl::SetUp();
    host = new Host;
    layout = new iLayoutTab();
    layout->SetHost(static_cast<IViewHost *>(host));
    RECT area{0, 0, 600, 400};
    ASSERT_EQ(layout->Create(nullptr, owner, &area), S_OK);
    ShowWindow(layout->GetHwnd(), SW_SHOW);
  }
  // Takes things down in the reverse order: tabs first, then the link to the host, then the
  // layout. The host's own reference goes after that, and the owner window last.
  void TearDown() override {
    layout->RemoveAll();
    layout->SetHost(nullptr);
    layout->Release();
    host->Release();
    TabControl::TearDown();
  }
  HRESULT Tab(UINT mask, UINT id, const WCHAR *text, int position = 0, DWORD state = 0) {
    // The id bit is added to each mask, since SetTab does nothing without it. The case that tests
    // this builds its TAB_ITEM by hand.
    TAB_ITEM item{mask | TABITEM_ID, position, id, state, text, 0};
    return layout->SetTab(&item);
  }
  std::vector<std::u16string> Shown() { return ControlTexts(layout->TabControl()); }
  // The shown tabs' texts in the tab list (a control item with the right id keeps its text
  // until the texts are refreshed).
  std::vector<std::u16string> Listed() {
    std::vector<std::u16string> texts;
    const CTabContainer &tabs = layout->Tabs();
    // Bit 0 of the flags marks a shown tab; hidden ones stay in the list and are passed over here.
    for (size_t i = 0; i < tabs.Count(); ++i)
      if (tabs.Item(i).flags & 1) texts.emplace_back(tabs.Text(i));
    return texts;
  }
  // Gives the selected tab's id, not its position, so the answer stays comparable when tabs are
  // inserted or removed before it. Without a selection it is -1.
  int Selected() {
    int at = static_cast<int>(SendMessageW(layout->TabControl(), TCM_GETCURSEL, 0, 0));
    if (at < 0) return -1;
    TCITEMW item{};
    item.mask = TCIF_PARAM;
    SendMessageW(layout->TabControl(), TCM_GETITEMW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&item));
    return static_cast<int>(item.lParam);
  }
  Host *host = nullptr;
  iLayoutTab *layout = nullptr;
};

TEST_F(TabLayout, SettingAndAddingTabs) {
  // The steps build on each other: each works on the tabs the one before left, so their order
  // matters and a new step changes what the later ones must expect.
  const struct {
    const char *name;
    std::function<void(TabLayout *)> step;
    std::vector<std::u16string> shown;
  } cases[] = {
      {"appended", [](TabLayout *t) { t->Tab(TABITEM_TEXT, 1, u"one"); }, {u"one"}},
      {"a position past the end appends",
       [](TabLayout *t) { t->Tab(TABITEM_TEXT | TABITEM_POSITION, 2, u"two", 9); }, {u"one", u"two"}},
      {"inserted at its position", [](TabLayout *t) { t->Tab(TABITEM_TEXT | TABITEM_POSITION, 3, u"three", 0); },
       {u"three", u"one", u"two"}},
      {"AddTab ignores the position",
       [](TabLayout *t) {
         // Position 0 would put the tab in front if it were used; the expected list has it last.
         TAB_ITEM item{TABITEM_ID | TABITEM_TEXT | TABITEM_POSITION, 0, 4, 0, u"four", 0};
         t->layout->AddTab(&item);
       },
       {u"three", u"one", u"two", u"four"}},
      {"the same id again: one tab with the second text",
       [](TabLayout *t) { t->Tab(TABITEM_TEXT, 1, u"ONE"); }, {u"three", u"ONE", u"two", u"four"}},
      {"hidden by its state", [](TabLayout *t) { t->Tab(TABITEM_STATE, 2, nullptr, 0, 1); },
       {u"three", u"ONE", u"four"}},
      {"without the id bit nothing happens",
       [](TabLayout *t) {
         TAB_ITEM item{TABITEM_TEXT, 0, 5, 0, u"five", 0};
         t->layout->SetTab(&item);
       },
       {u"three", u"ONE", u"four"}},
      {"a text by number", [](TabLayout *t) {
         // The mask has the text number's bit and not the text's, so the null text is not used and
         // 1040 is looked up in the interface texts.
         TAB_ITEM item{TABITEM_ID | TABITEM_TEXTID, 0, 23, 0, nullptr, 1040};
         t->layout->AddTab(&item);
       },
       {u"three", u"ONE", u"four", u"Error list"}},
  };
  for (const auto &c : cases) {
    c.step(this);
    EXPECT_EQ(Listed(), c.shown) << c.name;
    // Only the number of items is compared with the control, because tab 1 may still stand there
    // as "one" after its text became "ONE". The texts are compared after the Refresh below.
    EXPECT_EQ(Shown().size(), c.shown.size()) << c.name;
  }
  layout->Refresh();
  EXPECT_EQ(Shown(), Listed());
  int hidden = -1;
  EXPECT_EQ(layout->IsTabHidden(2, &hidden), S_OK);
  EXPECT_EQ(hidden, 1);
  EXPECT_EQ(layout->IsTabHidden(77, &hidden), S_OK);  // not in the list: hidden
  EXPECT_EQ(hidden, 1);
  EXPECT_EQ(layout->IsTabHidden(1, &hidden), S_OK);
  EXPECT_EQ(hidden, 0);
  EXPECT_EQ(layout->IsTabHidden(1, nullptr), E_POINTER);
  EXPECT_EQ(layout->SetTab(nullptr), E_POINTER);
  IUnknown *out = reinterpret_cast<IUnknown *>(1);
  EXPECT_EQ(layout->Reserved(1, &out), E_FAIL);
  EXPECT_EQ(layout->Reserved(1, nullptr), E_POINTER);
}

TEST_F(TabLayout, AnUpdateBracketPushesOnceAtItsEnd) {
  Tab(TABITEM_TEXT, 1, u"one");
  layout->BeginUpdate();
  Tab(TABITEM_TEXT, 2, u"two");
  Tab(TABITEM_TEXT, 3, u"three");
  layout->SetTabHidden(1, 1);
  // Three changes are pending by now, two new tabs and one hidden, yet the control still shows the
  // state from before the bracket.
  EXPECT_EQ(Shown(), std::vector<std::u16string>{u"one"});
  layout->EndUpdate();
  EXPECT_EQ(Shown(), (std::vector<std::u16string>{u"two", u"three"}));
}

TEST_F(TabLayout, RemovingATabSelectsTheFirst) {
  for (UINT id : {1u, 2u, 3u}) Tab(TABITEM_TEXT, id, id == 1 ? u"one" : id == 2 ? u"two" : u"three");
  // Starting from 1, 2, 3 with 2 selected: removing 2 selects 1, the first left; removing 1
  // selects 3; removing 3 leaves no selection.
  const struct {
    UINT removed;
    int selected;
  } cases[] = {{2, 1}, {1, 3}, {3, -1}};
  layout->SelectTab(2);
  for (const auto &c : cases) {
    layout->RemoveTab(c.removed);
    EXPECT_EQ(Selected(), c.selected) << c.removed;
  }
  EXPECT_TRUE(Shown().empty());
}

TEST_F(TabLayout, ATabsBoundViewIsShownInsteadOfTheSplitView) {
  Tab(TABITEM_TEXT, 23, u"list");
  Tab(TABITEM_TEXT, 24, u"view");
  auto *first = new BoundView(layout->TabControl());
  auto *second = new BoundView(layout->TabControl());
  EXPECT_EQ(layout->SetView(24, static_cast<IOleWindow *>(first)), S_OK);
  layout->SelectTab(24);
  EXPECT_EQ(host->selected.back(), 24u);
  // The double cast gives the same IUnknown pointer that BoundView's QueryInterface hands out, so
  // the comparison is between equal identities.
  EXPECT_EQ(layout->ActiveView(), static_cast<IUnknown *>(static_cast<IOleWindow *>(first)));
  EXPECT_TRUE(IsWindowVisible(first->window));
  EXPECT_FALSE(IsWindowVisible(layout->SplitView()->GetHwnd()));
  // A new object for the active tab: swapped without a tab change.
  size_t switches = host->selected.size();
  EXPECT_EQ(layout->SetView(24, static_cast<IOleWindow *>(second)), S_OK);
  EXPECT_EQ(layout->ActiveView(), static_cast<IUnknown *>(static_cast<IOleWindow *>(second)));
  EXPECT_FALSE(IsWindowVisible(first->window));
  EXPECT_TRUE(IsWindowVisible(second->window));
  // An unchanged count shows that the host was not told of a tab change, although the view in the
  // active tab was replaced.
  EXPECT_EQ(host->selected.size(), switches);
  // Back to a tab without a bound view: the split view again.
  layout->SelectTab(23);
  EXPECT_EQ(layout->ActiveView(), nullptr);
  EXPECT_FALSE(IsWindowVisible(second->window));
  EXPECT_TRUE(IsWindowVisible(layout->SplitView()->GetHwnd()));
  EXPECT_EQ(host->selected.back(), 23u);
  // The tabs are cleared before the test gives up its own references, so no tab is still bound to
  // a view at that point.
  layout->RemoveAll();
  first->Release();
  second->Release();
}

TEST_F(TabLayout, ABoundViewComesUpUnderTheWaitCursor) {
  Tab(TABITEM_TEXT, 23, u"list");
  Tab(TABITEM_TEXT, 24, u"view");
  auto *view = new BoundView(layout->TabControl());
  layout->SetView(24, static_cast<IOleWindow *>(view));
  HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW), wait = LoadCursorW(nullptr, IDC_WAIT);
  // SetCursor returns the cursor it replaces; it is kept so that the test can put it back at the
  // end.
  HCURSOR before = SetCursor(arrow);
  // One wait cursor runs per desktop and test programs beside this one show theirs: the
  // switch is tried again until this one's is the desktop's.
  bool waited = false;
  // With 10 ms after each failed try, 500 tries bound the wait to about five seconds of sleeping.
  for (int tries = 0; tries < 500 && !waited; ++tries) {
    // Tab 24 may still be active from the last try, and selecting it again would be no change. The
    // reading is cleared after this step, so only the activation of tab 24 can fill it.
    layout->SelectTab(23);
    host->cursorAtActivation = nullptr;
    layout->SelectTab(24);
    waited = host->cursorAtActivation == wait;
    if (!waited) Sleep(10);
  }
  EXPECT_TRUE(waited);
  // The wait cursor must last only for the switch: afterwards the arrow set before the loop is
  // back.
  EXPECT_EQ(GetCursor(), arrow);
  SetCursor(before);
  layout->RemoveAll();
  view->Release();
}

// The asking tool of the object-information query: a running object that records the
// class named to it.
QV_DEFINE_GUID(kAskerClass, 0x5A0C3E71, 0x8D24, 0x4B96, 0xA3, 0x1F, 0x6E, 0x02, 0x9B, 0x57, 0xC4, 0x18);
class Asker final : public bUnk, public IDispatch {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IDispatch) || IsEqualGuid(riid, IID_IUnknown))
      return Hand(static_cast<IDispatch *>(this), ppv);
    return E_NOINTERFACE;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetTypeInfoCount(UINT *count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  // Only "PersistID" gets the id that Invoke records; any other name gets 2, which Invoke accepts
  // without doing anything.
  HRESULT GetIDsOfNames(REFIID, LPOLESTR *names, UINT, LCID, DISPID *ids) override {
    *ids = std::u16string(names[0]) == u"PersistID" ? 1 : 2;
    return S_OK;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *, EXCEPINFO *, UINT *) override {
    // Automation passes arguments in reverse order, so rgvarg[0] is the last one, the class as a
    // string, and rgvarg[1] the first, the key. Count, type and a non-null string are checked
    // before use.
    if (id == 1 && params->cArgs == 2 && params->rgvarg[0].vt == VT_BSTR && params->rgvarg[0].bstrVal) {
      persistId = params->rgvarg[0].bstrVal;
      key = params->rgvarg[1].ullVal;
    }
    return S_OK;
  }
  std::u16string persistId;
  ULONGLONG key = 0;
};

TEST_F(TabLayout, ItsWindowNamesItsClassWhenAsked) {
  CLSID clsid{};
  IPersist *persist = nullptr;
  ASSERT_EQ(layout->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist)), S_OK);
  EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
  EXPECT_TRUE(IsEqualGuid(clsid, CLSID_iLayoutTab));
  EXPECT_EQ(persist->GetClassID(nullptr), E_POINTER);
  persist->Release();
  auto *asker = new Asker;
  DWORD cookie = 0;
  // The strong registration holds a reference of its own, which is why the object is revoked below
  // before the test releases it.
  ASSERT_EQ(RegisterActiveObject(static_cast<IDispatch *>(asker), kAskerClass, ACTIVEOBJECT_STRONG, &cookie), S_OK);
  WCHAR name[40] = {};
  StringFromGUID2(kAskerClass, name, 40);
  ATOM atom = GlobalAddAtomW(name);
  // The atom carries the asker's class as a string, by which the running object is found.
  // SendMessageW returns only after the window has handled the message, so the answer can be
  // checked straight away.
  SendMessageW(layout->GetHwnd(), ObjectIdentityMessage(), 0, atom);
  WCHAR expected[40] = {};
  StringFromGUID2(CLSID_iLayoutTab, expected, 40);
  EXPECT_EQ(asker->persistId, std::u16string(expected));
  // The key is the handle of the window asked, which tells the asker whose class it was given.
  EXPECT_EQ(asker->key, reinterpret_cast<UINT_PTR>(layout->GetHwnd()));
  GlobalDeleteAtom(atom);
  RevokeActiveObject(cookie, nullptr);
  asker->Release();
}

// Counts WM_SETFONT reaching a window.
int &FontNotices() {
  static int count = 0;
  return count;
}
// The tab control's own window procedure, to which CountFonts passes each message. It must be set
// before a message reaches CountFonts, so the test stores it in the same statement that installs
// the hook.
WNDPROC &PreviousProc() {
  static WNDPROC proc = nullptr;
  return proc;
}
LRESULT CALLBACK CountFonts(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SETFONT) ++FontNotices();
  // Passing the message on lets the control really take the font; the WM_GETFONT check in the test
  // depends on it.
  return CallWindowProcW(PreviousProc(), window, message, wParam, lParam);
}

TEST_F(TabLayout, TheTabsFollowEachChangeOfTheirFontOnce) {
  HWND tabs = layout->TabControl();
  PreviousProc() = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(tabs, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountFonts)));
  // The counter is static and outlives a test, so it is set back before the first change.
  FontNotices() = 0;
  iFont *font = layout->TabFont();
  ASSERT_NE(font, nullptr);
  LOGFONTW description = font->Description();
  description.lfHeight = -20;
  font->SetDescription(description);
  // One change of the description must send exactly one WM_SETFONT: the new height brings the
  // count to 1, and the new face below brings it to 2.
  EXPECT_EQ(FontNotices(), 1);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(tabs, WM_GETFONT, 0, 0)), font->CurrentHFont());
  lstrcpynW(description.lfFaceName, u"Arial", LF_FACESIZE);
  font->SetDescription(description);
  EXPECT_EQ(FontNotices(), 2);
  // The control gets its own procedure back before the fixture destroys the window, so the
  // messages of its destruction no longer pass through CountFonts.
  SetWindowLongPtrW(tabs, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PreviousProc()));
}

TEST_F(TabLayout, TheLayoutsFaces) {
  void *out = nullptr;
  EXPECT_EQ(layout->QueryInterface(IID_ISplitView, &out), S_OK);
  // The layout answers for ISplitView with its split view's pointer and not with one of its own.
  // The reference taken by the query is given back on the next line.
  EXPECT_EQ(out, static_cast<ISplitView *>(layout->SplitView()));
  static_cast<IUnknown *>(out)->Release();
  EXPECT_EQ(layout->QueryInterface(IID_IOleObject, &out), E_NOINTERFACE);
  EXPECT_EQ(layout->QueryInterface(IID_IHostDepends, &out), E_NOINTERFACE);
  IWindowUI *ui = nullptr;
  ASSERT_EQ(layout->QueryInterface(IID_IWindowUI, reinterpret_cast<void **>(&ui)), S_OK);
  Tab(TABITEM_TEXT, 1, u"one");
  EXPECT_EQ(ui->Update(4, nullptr), S_OK);
  ui->Release();
  // Refreshed, a tab by number takes the interface texts again.
  TAB_ITEM item{TABITEM_ID | TABITEM_TEXTID, 0, 25, 0, nullptr, 1041};
  layout->AddTab(&item);
  EXPECT_EQ(layout->Refresh(), S_OK);
  // After the refresh the tab with number 1041 shows its interface text, while tab 1, which has no
  // number, keeps the text it was given.
  EXPECT_EQ(Shown(), (std::vector<std::u16string>{u"one", u"Error report"}));
}

}  // namespace
