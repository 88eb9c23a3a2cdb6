// The terminology page over a real profile with a fake term-source module: the module's
// own page inside its group, the aliases and what the page stores.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <interfaces/exchange.h>
#include <interfaces/plugin.h>
#include <win32/qvtest.h>
#include "profilepagesfixture.h"
#include "settings/profileterms.h"
#include "user/golden.h"
#include "windows/waitcursor.h"
#include "objects/connsecrets.h"
#include "../../../support/secretsweep.h"

namespace {

// Runs the terminology page against a fake term module and checks its controls, its alias list and
// what it saves. The host offers a FakeShareData enumerator, which yields one FakeModule; the
// module's OpenSource makes FakeConnection objects that supply the connection text and, unless
// pageless, a small page window. Tests store a default source or an alias list in the document
// before Open, because the page reads them while loading. They then act through window messages
// and compare the page, the records kept by the module and the saved document. Further tests cover
// layout, the wait window and how passwords are masked on screen and left out of saved data.
QV_DEFINE_GUID(CLSID_FakeTerms, 0x6B1C7E10, 0x1111, 0x4222, 0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66);
// No module answers with this id: FakeModule reports CLSID_FakeTerms, which differs in the second
// field. An alias that carries it therefore cannot be matched to a module.
QV_DEFINE_GUID(CLSID_MissingTerms, 0x6B1C7E10, 0x9999, 0x4222, 0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66);

// The module's connection object: its page is one static text showing the connection.
class FakeConnection final : public bUnk, public IExchangeDataInfo, public IPropertyPage {
 public:
  // The live pointer leads to a counter inside the module, raised here and lowered in the
  // destructor, so the module has to outlive its connections.
  FakeConnection(std::u16string text, int *live, bool pageless)
      : text(std::move(text)), live(live), pageless(pageless) {
    ++*live;
  }
  ~FakeConnection() override { --*live; }
  // A pageless connection passes the page interface on to bUnk like an unknown id, which is how
  // the page host learns that there is no page to show. The two ids answered here return a counted
  // pointer.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_IExchangeDataInfo)) {
      *ppv = static_cast<IExchangeDataInfo *>(this);
    } else if (IsEqualGuid(riid, IID_IPropertyPage) && !pageless) {
      *ppv = static_cast<IPropertyPage *>(this);
    } else {
      return bUnk::QueryInterface(riid, ppv);
    }
    AddRef();
    return S_OK;
  }
  // Several bases declare the counting methods; these overrides lead them all to the single count
  // in bUnk.
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }
  // The text is returned in memory from the caller's allocator. The copy includes the terminator
  // but the reported length does not: "db=one" takes 14 bytes and reports 6.
  HRESULT GetConnection(IMalloc *allocator, WCHAR **out, ULONG *length) override {
    *out = static_cast<WCHAR *>(allocator->Alloc((text.size() + 1) * 2));
    std::char_traits<char16_t>::copy(*out, text.c_str(), text.size() + 1);
    *length = static_cast<ULONG>(text.size());
    return S_OK;
  }
  // Replaces the stored text alone; a window that is already up keeps the caption it was created
  // with.
  HRESULT SetConnection(const WCHAR *given) override { return text = given, S_OK; }
  HRESULT SetPageSite(IPropertyPageSite *) override { return S_OK; }
  // The text becomes the caption at this moment. A null rectangle places the window at 0,0, and
  // the size stays 200 by 20 whatever rectangle is given.
  HRESULT Activate(HWND parent, LPCRECT rect, BOOL) override {
    window = CreateWindowExW(0, u"STATIC", text.c_str(), WS_CHILD | WS_VISIBLE, rect ? rect->left : 0,
                             rect ? rect->top : 0, 200, 20, parent, nullptr, nullptr, nullptr);
    return window ? S_OK : E_FAIL;
  }
  HRESULT Deactivate() override {
    // Clearing the handle makes a second call harmless and lets the tests tell an active page from
    // a closed one.
    if (window) DestroyWindow(window);
    window = nullptr;
    return S_OK;
  }
  HRESULT GetPageInfo(PROPPAGEINFO *info) override {
    info->size = SIZE{200, 20};
    return S_OK;
  }
  HRESULT SetObjects(ULONG, IUnknown **) override { return S_OK; }
  HRESULT Show(UINT command) override { return ShowWindow(window, static_cast<int>(command)), S_OK; }
  HRESULT Move(LPCRECT rect) override {
    return MoveWindow(window, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE), S_OK;
  }
  HRESULT IsPageDirty() override { return S_FALSE; }
  HRESULT Apply() override { return S_OK; }
  HRESULT Help(LPCOLESTR) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG *) override { return S_FALSE; }

  std::u16string text;
  HWND window = nullptr;
  int *live;
  bool pageless;  // no page of its own: the page host shows its fallback dialog
};

// A term-exchange module: its name comes from its page information.
class FakeModule final : public bUnk, public IExchangeData, public IPersist, public IPropertyPage {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_IExchangeData)) {
      *ppv = static_cast<IExchangeData *>(this);
    } else if (IsEqualGuid(riid, IID_IPersist)) {
      *ppv = static_cast<IPersist *>(this);
    } else if (IsEqualGuid(riid, IID_IPropertyPage)) {
      *ppv = static_cast<IPropertyPage *>(this);
    } else {
      return bUnk::QueryInterface(riid, ppv);
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }
  // Records the text of the request, with null stored as empty text, so opened.back() is the
  // latest request. The pageless flag is copied into the connection here; changing it later
  // affects connections made afterwards, not existing ones.
  HRESULT OpenSource(const WCHAR *connection, REFIID riid, void **out) override {
    Probe("OpenSource");
    opened.push_back(connection ? connection : u"");
    auto *made = new FakeConnection(connection ? connection : u"", &liveConnections, pageless);
    last = made;
    HRESULT hr = made->QueryInterface(riid, out);
    // Drops the creation reference, leaving the one obtained through QueryInterface. The
    // connection thus lives exactly as long as its users hold it, which is what liveConnections
    // measures.
    made->Release();
    return hr;
  }
  HRESULT ChooseSource(HWND, IMalloc *, const WCHAR *, WCHAR **, ULONG *) override { return S_FALSE; }
  HRESULT GetClassID(CLSID *clsid) override { return *clsid = CLSID_FakeTerms, S_OK; }
  HRESULT SetPageSite(IPropertyPageSite *) override { return S_OK; }
  // The module's own page is never shown; it serves to supply the title for the list of sources.
  HRESULT Activate(HWND, LPCRECT, BOOL) override { return E_NOTIMPL; }
  HRESULT Deactivate() override { return S_OK; }
  HRESULT GetPageInfo(PROPPAGEINFO *info) override {
    Probe("GetPageInfo");
    const char16_t title[] = u"Fake terms";
    // The caller frees the title, so it must come from the COM task allocator. The array has 11
    // units with its terminator, which makes 22 bytes to allocate and 22 / 2 = 11 units to copy.
    info->pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc(sizeof title));
    std::char_traits<char16_t>::copy(info->pszTitle, title, sizeof title / 2);
    return S_OK;
  }
  HRESULT SetObjects(ULONG, IUnknown **) override { return S_OK; }
  HRESULT Show(UINT) override { return S_OK; }
  HRESULT Move(LPCRECT) override { return S_OK; }
  HRESULT IsPageDirty() override { return S_FALSE; }
  HRESULT Apply() override { return S_OK; }
  HRESULT Help(LPCOLESTR) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG *) override { return S_FALSE; }

  // While probing, each call notes whether the one wait window is up (a wait window of its
  // own then cannot start).
  void Probe(const char *call) {
    if (!probing) return;
    // If this wait cursor gets the mutex, no wait window was up and nothing is noted. It lasts
    // until the end of the call, so it does not stay in the way of a later one.
    CWaitCursorC probe(nullptr);
    if (!probe.Spinner().HasMutex()) waitedIn.push_back(call);
  }

  std::vector<std::u16string> opened;
  bool probing = false;
  bool pageless = false;
  std::vector<std::string> waitedIn;
  // Valid while the page still holds the connection; tests use it to look at the window or to
  // change the text.
  FakeConnection *last = nullptr;  // not counted
  int liveConnections = 0;
};

// The shared-data plug-ins of the host: the one module, active.
class FakeShareData final : public bUnk, public IEnumShareDataActive {
 public:
  // The enumerator holds its own reference to the module, so the test and the host may let go in
  // either order.
  explicit FakeShareData(FakeModule *module) : module(module) { module->AddRef(); }
  ~FakeShareData() override { module->Release(); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    // One pointer serves both ids, since the active interface extends the plain one.
    if (IsEqualGuid(riid, IID_IEnumShareData) || IsEqualGuid(riid, IID_IEnumShareDataActive)) {
      *ppv = static_cast<IEnumShareDataActive *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }
  // Hands out one module per pass, whatever count is asked for. The fetched pointer is written
  // unconditionally and must not be null. The flag is set before the query, so a refused interface
  // also uses up the pass until Reset.
  HRESULT Next(ULONG, REFIID riid, void **out, ULONG *fetched) override {
    *fetched = 0;
    if (given) return S_FALSE;
    given = true;
    if (FAILED(module->QueryInterface(riid, out))) return S_FALSE;
    *fetched = 1;
    return S_OK;
  }
  HRESULT NextActive(ULONG count, REFIID riid, void **out, ULONG *fetched) override {
    // Shares the given flag with Next: a module already fetched through one method is not returned
    // by the other until Reset.
    return Next(count, riid, out, fetched);
  }
  HRESULT Skip(ULONG) override { return E_NOTIMPL; }
  HRESULT Reset() override { return given = false, S_OK; }
  HRESULT Clone(IEnumShareData **) override { return E_NOTIMPL; }

 private:
  FakeModule *module;
  bool given = false;
};

class Terminology : public qvtest::ProfilePagesFixture {
 protected:
  void SetUp() override {
    ProfilePagesFixture::SetUp();
    SetValue<DWORD>(QVPROF_USERMODE, 4);
    module = new FakeModule;
    auto *share = new FakeShareData(module);
    host->Add(IID_IEnumShareData, static_cast<IEnumShareDataActive *>(share));
    // The host's reference keeps the enumerator alive from here on.
    share->Release();
  }
  void TearDown() override {
    // The page stays null in a test that never calls Open, such as the password test, which makes
    // its own page objects.
    if (page) {
      page->Deactivate();
      page->SetHost(nullptr);
      page->Release();
    }
    ProfilePagesFixture::TearDown();
    // The module goes last, because a connection that is still alive would write to the module's
    // counter when destroyed.
    module->Release();
  }
  // Has to run before the page loads the document. The length is given in bytes without the
  // terminator, so "db=one" is stored with 12.
  void StoreDefault(REFCLSID clsid, const std::u16string &connection) {
    SetValue(QVPROF_DEFAULTCLSID, clsid);
    ASSERT_EQ(ProfileSetValue(document, QVPROF_OPENCOMMAND, connection.c_str(),
                              static_cast<ULONG>(connection.size() * 2)),
              S_OK);
  }
  // The host is attached before loading so the modules can be found, and the window is made last
  // from the loaded state. A failed assertion in here ends this helper but not the calling test,
  // which goes on with a null window.
  void Open() {
    page = new iProfile_Terminologie;
    page->SetHost(static_cast<IUnknown *>(host));
    page->LoadFrom(document, nullptr);
    window = Show(static_cast<IPropertyPage *>(page));
    ASSERT_TRUE(window);
  }
  void Click(UINT id) { SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
  std::vector<std::u16string> AliasNames() { return qvtest::ComboTexts(page->Control(iProfile_Terminologie::kAliases)); }
  void ChooseAlias(int item) {
    HWND list = page->Control(iProfile_Terminologie::kAliases);
    // Setting the selection by message does not notify the parent, so the notification a user's
    // choice would cause is sent separately. Without it the page would not apply the alias.
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(iProfile_Terminologie::kAliases, CBN_SELENDOK),
                 reinterpret_cast<LPARAM>(list));
  }
  // A missing section gives an empty list. The result of Read is not checked, so a damaged record
  // shows up as a smaller count.
  PredefinedAliases StoredAliases() {
    tArr<BYTE> bytes;
    PredefinedAliases read;
    if (ProfileGetSectionBinary(document, u"Predefined", u"DataSource", bytes) == S_OK)
      read.Read(bytes.Items(), bytes.Count());
    return read;
  }

  FakeModule *module = nullptr;
  iProfile_Terminologie *page = nullptr;
  HWND window = nullptr;
};

TEST_F(Terminology, TheModulesOwnPageShowsInsideItsGroup) {
  StoreDefault(CLSID_FakeTerms, u"db=one");
  Open();
  EXPECT_EQ(qvtest::ComboTexts(page->Control(iProfile_Terminologie::kSources)), std::vector<std::u16string>{u"Fake terms"});
  EXPECT_EQ(SendMessageW(page->Control(iProfile_Terminologie::kSources), CB_GETCURSEL, 0, 0), 0);
  ASSERT_TRUE(page->HostedPage());
  ASSERT_TRUE(module->last && module->last->window);
  // The connection's window must be a descendant of the page window, not merely exist.
  EXPECT_TRUE(IsChild(window, module->last->window));
  EXPECT_EQ(module->opened.back(), u"db=one");
  // The field of the fallback dialog may be absent or disabled while the module's page is shown,
  // but not usable.
  EXPECT_FALSE(page->Control(iProfile_Terminologie::kConnection) &&
               IsWindowEnabled(page->Control(iProfile_Terminologie::kConnection)));
}

TEST_F(Terminology, NewAliasIsAddedUpdatedAppliedAndDeleted) {
  StoreDefault(CLSID_FakeTerms, u"db=one");
  Open();
  SetWindowTextW(page->Control(iProfile_Terminologie::kAliasName), u"Mine");
  Click(iProfile_Terminologie::kNewAlias);
  EXPECT_EQ(AliasNames(), std::vector<std::u16string>{u"Mine"});
  // The same name again with another connection: the alias is updated, not added.
  module->last->text = u"db=two";
  // The page asks the live connection for its text, so changing the fake's text stands in for an
  // edit on the module's page. The name field still holds "Mine", which makes this an update.
  Click(iProfile_Terminologie::kNewAlias);
  ASSERT_EQ(page->Aliases().Count(), 1);
  GUID clsid{};
  const WCHAR *connection = nullptr;
  const WCHAR *name = nullptr;
  ASSERT_TRUE(page->Aliases().Get(0, &clsid, &connection, &name));
  EXPECT_EQ(std::u16string(connection), u"db=two");
  // A second alias, then the first applied again.
  SetWindowTextW(page->Control(iProfile_Terminologie::kAliasName), u"Other");
  module->last->text = u"db=three";
  Click(iProfile_Terminologie::kNewAlias);
  EXPECT_EQ(AliasNames(), (std::vector<std::u16string>{u"Mine", u"Other"}));
  // The live connection holds "db=three" by now. Choosing the first alias must open a new
  // connection with the alias's own text, "db=two".
  ChooseAlias(0);
  EXPECT_EQ(page->Connection(), u"db=two");
  EXPECT_EQ(module->opened.back(), u"db=two");
  HWND applied = page->Control(iProfile_Terminologie::kAliasConnection);
  ASSERT_TRUE(applied);
  EXPECT_EQ(qvtest::ItemText(GetParent(applied), iProfile_Terminologie::kAliasConnection), u"db=two");
  // Deleting the selected alias leaves the other.
  ChooseAlias(1);
  // Choosing the second alias has already made "db=three" the current connection; deleting the
  // alias removes the list entry and leaves that connection in place.
  Click(iProfile_Terminologie::kDeleteAlias);
  EXPECT_EQ(AliasNames(), std::vector<std::u16string>{u"Mine"});
  EXPECT_EQ(SendMessageW(page->Control(iProfile_Terminologie::kAliases), CB_GETCURSEL, 0, 0), CB_ERR);

  page->OnSaveValues(document, nullptr);
  EXPECT_TRUE(IsEqualGuid(Value<GUID>(QVPROF_DEFAULTCLSID), CLSID_FakeTerms));
  // The buffer holds 64 units, or 128 bytes. It starts as zeros, so the text read through c_str
  // ends at its terminator and the unused rest does not disturb the comparison.
  std::u16string stored(64, u'\0');
  ASSERT_EQ(ProfileGetValue(document, QVPROF_OPENCOMMAND, stored.data(), 128), S_OK);
  // The default is the connection applied last, from the deleted alias "Other", whereas the saved
  // list below holds just "Mine" with "db=two".
  EXPECT_EQ(std::u16string(stored.c_str()), u"db=three");
  PredefinedAliases read = StoredAliases();
  ASSERT_EQ(read.Count(), 1);
  ASSERT_TRUE(read.Get(0, &clsid, &connection, &name));
  EXPECT_EQ(std::u16string(name), u"Mine");
  EXPECT_EQ(std::u16string(connection), u"db=two");
  EXPECT_TRUE(IsEqualGuid(clsid, CLSID_FakeTerms));
}

TEST_F(Terminology, NewAliasWithoutADefaultModuleDoesNothing) {
  // Nothing was stored as the default, so there is no module whose id and connection a new alias
  // could take. The name alone must not create an entry.
  Open();
  SetWindowTextW(page->Control(iProfile_Terminologie::kAliasName), u"Mine");
  Click(iProfile_Terminologie::kNewAlias);
  EXPECT_EQ(page->Aliases().Count(), 0);
  EXPECT_TRUE(AliasNames().empty());
}

TEST_F(Terminology, AnAliasWhoseModuleIsMissingSelectsNoModuleAndIsSavedAsItsOwn) {
  PredefinedAliases stored;
  stored.Add(u"Gone", CLSID_MissingTerms, u"server=x");
  std::vector<BYTE> bytes;
  stored.Write(bytes);
  ASSERT_EQ(ProfileSetSectionBinary(document, u"Predefined", u"DataSource", bytes.data(), static_cast<ULONG>(bytes.size())),
            S_OK);
  StoreDefault(CLSID_FakeTerms, u"db=one");
  Open();
  ChooseAlias(0);
  // The default module was found on opening, so -1 shows that choosing the alias cleared the
  // earlier selection along with its hosted page.
  EXPECT_EQ(page->Current(), -1);
  EXPECT_EQ(page->HostedPage(), nullptr);
  EXPECT_EQ(SendMessageW(page->Control(iProfile_Terminologie::kSources), CB_GETCURSEL, 0, 0), CB_ERR);
  page->OnSaveValues(document, nullptr);
  // The id saved is the alias's own, although no module matches it. Keeping the earlier
  // CLSID_FakeTerms would pair the alias's text with the wrong module.
  EXPECT_TRUE(IsEqualGuid(Value<GUID>(QVPROF_DEFAULTCLSID), CLSID_MissingTerms));
}

TEST_F(Terminology, AStoredListCutShortKeepsItsWholeRecords) {
  PredefinedAliases stored;
  stored.Add(u"One", CLSID_FakeTerms, u"a");
  stored.Add(u"Two", CLSID_FakeTerms, u"b");
  std::vector<BYTE> bytes;
  stored.Write(bytes);
  // Three bytes less cuts into the second record, so "Two" is dropped as a whole and "One", which
  // lies before the cut, is kept.
  bytes.resize(bytes.size() - 3);
  ASSERT_EQ(ProfileSetSectionBinary(document, u"Predefined", u"DataSource", bytes.data(), static_cast<ULONG>(bytes.size())),
            S_OK);
  Open();
  EXPECT_EQ(AliasNames(), std::vector<std::u16string>{u"One"});
}

TEST_F(Terminology, HidingThePageReleasesTheHostedPageAndKeepsTheLists) {
  StoreDefault(CLSID_FakeTerms, u"db=one");
  Open();
  SetWindowTextW(page->Control(iProfile_Terminologie::kAliasName), u"Mine");
  Click(iProfile_Terminologie::kNewAlias);
  ASSERT_TRUE(page->HostedPage());
  page->Show(SW_HIDE);
  EXPECT_EQ(page->HostedPage(), nullptr);
  // A count of zero proves that the page gave up all its references to the connection, not just
  // its pointer to the hosted page.
  EXPECT_EQ(module->liveConnections, 0);
  EXPECT_EQ(AliasNames(), std::vector<std::u16string>{u"Mine"});
  EXPECT_EQ(qvtest::ComboTexts(page->Control(iProfile_Terminologie::kSources)), std::vector<std::u16string>{u"Fake terms"});
}

// One wait window runs per desktop, and test programs beside this one show theirs: before a
// step that should wait, this one waits until the desktop's is free (bounded).
void UntilTheDesktopsSpinnerIsFree() {
  for (int tries = 0; tries < 1000; ++tries) {
    {
      // The inner scope destroys the probe before the sleep; otherwise this loop could itself keep
      // the wait window from others.
      CWaitCursorC probe(nullptr);
      if (probe.Spinner().HasMutex()) return;
    }
    Sleep(10);
  }
}

// Refreshing (also asked by the page's private message) and applying an alias run under
// the wait window.
TEST_F(Terminology, RefreshAndApplyingAnAliasWaitOverThePage) {
  StoreDefault(CLSID_FakeTerms, u"db=one");
  Open();
  // Added to the list object behind the combo box, so the name appears there only if the refresh
  // fills the box again.
  page->Aliases().Add(u"Later", CLSID_FakeTerms, u"db=later");
  // Switched on after Open, so the calls made while opening are not noted.
  module->probing = true;
  UntilTheDesktopsSpinnerIsFree();
  EXPECT_EQ(SendMessageW(window, iProfile_Terminologie::kRefreshMessage, 0, 0), 0);
  EXPECT_EQ(AliasNames(), std::vector<std::u16string>{u"Later"});
  // Exactly one call is noted: the refresh asks the single module for its title under the wait
  // window.
  EXPECT_EQ(module->waitedIn, std::vector<std::string>{"GetPageInfo"});
  // Cleared so the next comparison covers the applied alias alone, which must open its source
  // under the wait window.
  module->waitedIn.clear();
  UntilTheDesktopsSpinnerIsFree();
  ChooseAlias(0);
  EXPECT_EQ(module->opened.back(), u"db=later");
  EXPECT_EQ(module->waitedIn, std::vector<std::string>{"OpenSource"});
  module->probing = false;
}

// A wider page: the lists and fields in the groups grow with it, the buttons move along.
TEST_F(Terminology, TheControlsInTheGroupsFollowThePagesWidth) {
  Open();
  const UINT ids[] = {iProfile_Terminologie::kSources, iProfile_Terminologie::kAliases,
                      iProfile_Terminologie::kAliasName, iProfile_Terminologie::kAliasConnection,
                      iProfile_Terminologie::kNewAlias, iProfile_Terminologie::kDeleteAlias,
                      iProfile_Terminologie::kUpdateAlias};
  // Screen coordinates are enough here, because the page's left edge stays put and differences are
  // compared.
  auto rectOf = [&](UINT id) {
    RECT r{};
    GetWindowRect(page->Control(id), &r);
    return r;
  };
  std::vector<RECT> before;
  for (UINT id : ids) {
    ASSERT_TRUE(page->Control(id)) << id;
    before.push_back(rectOf(id));
  }
  RECT page_{};
  GetWindowRect(window, &page_);
  // MoveWindow takes a child's position relative to its parent, so the screen rectangle is
  // converted first; the 2 stands for its two corners.
  MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT *>(&page_), 2);
  MoveWindow(window, page_.left, page_.top, page_.right - page_.left + 120, page_.bottom - page_.top, TRUE);
  qvtest::ui::Pump();
  for (size_t i = 0; i < std::size(ids); ++i) {
    RECT after = rectOf(ids[i]);
    // Tells buttons from fields by id range, so a new control with an id between these two would
    // be treated as a button.
    bool button = ids[i] >= iProfile_Terminologie::kNewAlias && ids[i] <= iProfile_Terminologie::kUpdateAlias;
    // Every right edge moves by 120. A button's left edge moves as well and keeps its width, while
    // a field's left edge stays and the field grows.
    EXPECT_EQ(after.right - before[i].right, 120) << ids[i];
    EXPECT_EQ(after.left - before[i].left, button ? 120 : 0) << ids[i];
  }
}

// Without a page of the module the host's fallback field grows with the page and its
// button moves along, also in the fallback dialog made again after the module's page.
TEST_F(Terminology, TheFallbackFieldFollowsThePagesWidthAlsoAfterTheModulesPage) {
  StoreDefault(CLSID_FakeTerms, u"db=one");
  // Set before Open, because a connection takes over the flag when it is made.
  module->pageless = true;
  Open();
  ASSERT_EQ(page->HostedPage(), nullptr);
  auto rectOf = [&](UINT id) {
    RECT r{};
    GetWindowRect(page->Control(id), &r);
    // Measured relative to the page, so the values stay comparable after the page is moved, hidden
    // or shown again.
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT *>(&r), 2);
    return r;
  };
  ASSERT_TRUE(page->Control(iProfile_Terminologie::kConnection));
  ASSERT_TRUE(page->Control(iProfile_Terminologie::kChoose));
  // Measured once at the original width; both later checks compare with these rectangles.
  const RECT field = rectOf(iProfile_Terminologie::kConnection), button = rectOf(iProfile_Terminologie::kChoose);
  auto expectWiderBy = [&](int dx, const char *step) {
    RECT f = rectOf(iProfile_Terminologie::kConnection), b = rectOf(iProfile_Terminologie::kChoose);
    EXPECT_EQ(f.left, field.left) << step;
    EXPECT_EQ(f.right, field.right + dx) << step;
    EXPECT_EQ(b.left, button.left + dx) << step;
    EXPECT_EQ(b.right, button.right + dx) << step;
  };
  RECT outer{};
  GetWindowRect(window, &outer);
  MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT *>(&outer), 2);
  MoveWindow(window, outer.left, outer.top, outer.right - outer.left + 120, outer.bottom - outer.top, TRUE);
  qvtest::ui::Pump();
  expectWiderBy(120, "wider");

  // The module's page replaces the fallback dialog, hiding the page makes it again.
  page->Show(SW_HIDE);
  // Hiding released the old connection, so showing the page opens a new one that picks up the
  // changed flag and has a page again.
  module->pageless = false;
  page->Show(SW_SHOW);
  ASSERT_TRUE(page->HostedPage());
  page->Show(SW_HIDE);
  module->pageless = true;
  page->Show(SW_SHOW);
  qvtest::ui::Pump();
  ASSERT_EQ(page->HostedPage(), nullptr);
  // The page is still 120 wider than when the rectangles were taken. A new fallback dialog left at
  // its initial size would differ by 0 and fail here.
  expectWiderBy(120, "made again");
}

// A connection text with a password, in each form the modules know, as the default source
// and as an alias: what the page saves leaves it out, and the saved profile holds it nowhere,
// in the clear or scrambled.
TEST_F(Terminology, TheSavedProfileHoldsNoPassword) {
  const std::u16string password = u"Qx7-profile-secret";
  for (const std::u16string &connection : secrettest::ConnectionTexts(password)) {
    SCOPED_TRACE(qv::ToUtf8(connection));
    StoreDefault(CLSID_FakeTerms, connection);
    PredefinedAliases given;
    given.Add(u"Project terms", CLSID_FakeTerms, connection.c_str());
    std::vector<BYTE> bytes;
    given.Write(bytes);
    ASSERT_EQ(ProfileSetSectionBinary(document, u"Predefined", u"DataSource", bytes.data(),
                                      static_cast<ULONG>(bytes.size())),
              S_OK);
    // This page is loaded and saved without ever having a window, so removing the password cannot
    // depend on the controls. It is a local object and is released here, not in TearDown.
    auto *terms = new iProfile_Terminologie;
    terms->SetHost(static_cast<IUnknown *>(host));
    terms->LoadFrom(document, nullptr);
    EXPECT_EQ(terms->Connection(), connection) << "in memory the text keeps its password";
    terms->OnSaveValues(document, nullptr);
    terms->SetHost(nullptr);
    terms->Release();
    const std::u16string without = ConnectionWithoutPasswords(connection);
    // 4096 units match the 8192 bytes passed below; the zero fill ends the text.
    std::u16string stored(4096, u'\0');
    ASSERT_EQ(ProfileGetValue(document, QVPROF_OPENCOMMAND, stored.data(), 8192), S_OK);
    EXPECT_EQ(qv::ToUtf8(stored.c_str()), qv::ToUtf8(without));
    PredefinedAliases read = StoredAliases();
    GUID clsid{};
    const WCHAR *text = nullptr;
    const WCHAR *name = nullptr;
    ASSERT_TRUE(read.Get(0, &clsid, &text, &name));
    EXPECT_EQ(qv::ToUtf8(text), qv::ToUtf8(without));
    // The document has to be written before the search, which goes through the files under the
    // test's home folder, this one included.
    ASSERT_TRUE(secrettest::SaveDocumentTo(document, qvtest::HomeFolder("profiles") / "terms.xml"));
    EXPECT_EQ(secrettest::FilesHoldingSecret(qvtest::Home(), password), std::vector<std::string>{});
  }
}

// Covers the masking used for display, which keeps the text's shape; saving removes passwords
// through a different function. Key names match regardless of case and may follow another word
// after a space, as in "Database Password", but "MyPWD" is not taken for a password key.
TEST(ConnectionSecrets, PasswordValuesAreMasked) {
  struct Case {
    const char16_t *text, *masked;
  };
  // A value gets as many asterisks as it has characters: "secret" gives six and "a b" three.
  // Braces and quotes count too, and a semicolon inside them does not end the value, so "{s;t}"
  // becomes five.
  const Case cases[] = {
      {u"DSN=terms;UID=me;PWD=secret;", u"DSN=terms;UID=me;PWD=******;"},
      {u"password=abc", u"password=***"},
      {u"Server=x; Password=a b;Pwd=c", u"Server=x; Password=***;Pwd=*"},
      {u"MyPWD=x", u"MyPWD=x"},
      {u"C:\\terms\\file.mdb", u"C:\\terms\\file.mdb"},
      {u"DSN=t;Database Password=ab;User Password=cd", u"DSN=t;Database Password=**;User Password=**"},
      {u"PWD={s;t};UID=me", u"PWD=*****;UID=me"},
      {u"Password=\"a;b\";UID=me", u"Password=*****;UID=me"},
      {u"Password='a;b'", u"Password=*****"},
  };
  for (const Case &c : cases) EXPECT_EQ(MaskConnectionSecrets(c.text), c.masked) << qv::ToUtf8(c.text);
}

}  // namespace

namespace {
// Compares the page with a stored picture after an alias with a password has been applied, so the
// picture covers the masked text as well.
TEST_F(Terminology, ThePageLooksAsBefore) {
  PredefinedAliases stored;
  stored.Add(u"Project terms", CLSID_FakeTerms, u"DSN=terms;PWD=secret");
  std::vector<BYTE> bytes;
  stored.Write(bytes);
  ASSERT_EQ(ProfileSetSectionBinary(document, u"Predefined", u"DataSource", bytes.data(), static_cast<ULONG>(bytes.size())),
            S_OK);
  StoreDefault(CLSID_FakeTerms, u"DSN=terms;PWD=secret");
  Open();
  ChooseAlias(0);
  // The parent must be visible and the pending messages handled before the comparison, so that the
  // controls are painted.
  ShowWindow(parent, SW_SHOW);
  qvtest::ui::Pump();
  HWND applied = page->Control(iProfile_Terminologie::kAliasConnection);
  ASSERT_TRUE(applied);
  // The page was given "PWD=secret", but the field shows six asterisks, one for each character.
  EXPECT_EQ(qvtest::ItemText(GetParent(applied), iProfile_Terminologie::kAliasConnection), u"DSN=terms;PWD=******");
  usertest::ExpectMatchesGolden(window, "profile_terminology_page");
}
}  // namespace
