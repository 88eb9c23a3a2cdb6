// The page "tbook": the check's one child node and optional element, switched over by
// "Single configuration" (its click and a settings load), and the page itself with the
// blocks that follow the book chosen in its list.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <win32/controls.h>
#include <win32/user.h>
#include "bookpage.h"
#include "checktest.h"
#include "plugin.h"
#include "pluginshell/settingsstring.h"
#include "support/fakeprofile.h"
#include "termhost.h"
#include "texts.h"
#include "windows/blindgroup.h"

namespace {

void BindTexts() {
  // The initializer of a static runs once, so the texts are bound a single time however many Check
  // objects the tests create.
  static bool bound = [] {
    TermTexts().Bind(LoadLibraryW(u"QVTermCheck.dll"));
    return true;
  }();
  (void)bound;
}

// Records the nodes a walk enters and leaves.
class CRecordingWalk final : public bUnk, public INodeWalk {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return bUnk::QueryInterface(riid, ppv); }
  QV_UNK_FORWARD(bUnk)
  HRESULT Enter(INode *node) override {
    // The node is recorded without a reference, since the test only compares addresses. The flag
    // is true on entering and false on leaving.
    visits.push_back({node, true});
    return S_OK;
  }
  HRESULT Leave(INode *node) override {
    visits.push_back({node, false});
    return S_OK;
  }
  std::vector<std::pair<INode *, bool>> visits;
};

// Sets up one check with its host and profile. The members are initialized in the order of their
// declaration, so the texts are bound and the profile and host exist before the check is created;
// the constructor body then connects the three.
struct Check {
  explicit Check(DWORD userMode) {
    // The user mode is put into the profile before SetHost, so that it is there from the moment
    // the check has a host.
    profile->values[QVPROF_USERMODE] = userMode;
    host->profile = profile;
    static_cast<IPlugIn *>(check)->SetHost(static_cast<ILogFile *>(host));
  }
  ~Check() {
    // The check is detached from its host first, then each of the three references from new is
    // released, from the user down to what it uses.
    static_cast<IPlugIn *>(check)->SetHost(nullptr);
    check->Release();
    host->Release();
    profile->Release();
  }
  iDataSource *Book(const char16_t *connection) {
    // The order of the calls gives the books their index, 0 for the first. The returned pointer is
    // for use only; nothing here releases it.
    auto *e = new iDataSource;
    e->SetConnection(connection);
    check->DataSources().Add(e);
    return e;
  }
  bool bound = (BindTexts(), true);  // before the check: its texts at construction
  qvtest::FakeProfile *profile = new qvtest::FakeProfile;
  termtest::CTermHost *host = new termtest::CTermHost;
  iQVP_Term3 *check = new iQVP_Term3(true);
};

TEST(TermBookPage, OneChildNodeWalkedAndSwitchedBySingleConfiguration) {
  Check c(4);
  INode *child = nullptr;
  ASSERT_EQ(static_cast<INode *>(c.check)->GetFirstChild(&child), S_OK);
  ASSERT_NE(child, nullptr);
  iBookConfiguration *page = c.check->BookConfigurationPage();
  // With several base classes the INode part has an address of its own, so both sides must be
  // converted to INode before they are compared. The page reaches it by way of INodeEx.
  EXPECT_EQ(child, static_cast<INode *>(static_cast<INodeEx *>(page)));
  IOptionalElement *element = nullptr;
  ASSERT_EQ(child->QueryInterface(IID_IOptionalElement, reinterpret_cast<void **>(&element)), S_OK);
  // The element got its own reference from QueryInterface, so the one from GetFirstChild can go.
  child->Release();
  EXPECT_EQ(element->IsEnabled(), S_FALSE);
  EXPECT_EQ(element->IsChecked(), S_FALSE);
  EXPECT_EQ(element->IsAvailable(), S_FALSE);
  WCHAR *name = nullptr;
  // The caller supplies the allocator for the name and must free the name with the same one,
  // before releasing it.
  iMallocHeap *heap = new iMallocHeap;
  ASSERT_EQ(element->GetName(heap, &name), S_OK);
  EXPECT_EQ(checktest::Narrow(name), "Dictionary configuration");
  heap->Free(name);
  heap->Release();
  IPropertyPage *asPage = nullptr;
  // The optional element and the property page are two interfaces of the same object.
  EXPECT_EQ(element->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&asPage)), S_OK);
  if (asPage) asPage->Release();

  auto *walk = new CRecordingWalk;
  EXPECT_EQ(static_cast<INode *>(c.check)->Walk(walk), S_OK);
  // Four visits are nested like brackets: check in, child in, child out, check out.
  ASSERT_EQ(walk->visits.size(), 4u) << "the check, its child, then out again";
  EXPECT_EQ(walk->visits[0].first, static_cast<INode *>(c.check));
  EXPECT_EQ(walk->visits[1].first, static_cast<INode *>(static_cast<INodeEx *>(page)));
  EXPECT_EQ(walk->visits[3].first, static_cast<INode *>(c.check));
  EXPECT_FALSE(walk->visits[3].second);
  walk->Release();
  EXPECT_EQ(static_cast<INode *>(c.check)->Walk(nullptr), E_POINTER);

  // The element was fetched before the switch and is not fetched again: its three answers must
  // follow the check's current state.
  c.check->SwitchSingleConfiguration(true);
  EXPECT_EQ(element->IsEnabled(), S_OK);
  EXPECT_EQ(element->IsChecked(), S_OK);
  EXPECT_EQ(element->IsAvailable(), S_OK);
  IOptionalElementInfo *info = nullptr;
  ASSERT_EQ(element->QueryInterface(IID_IOptionalElementInfo, reinterpret_cast<void **>(&info)), S_OK);
  LONG value = 0;
  // The size goes in as the room available, here that of a LONG. The value starts at 0, so a
  // result other than 0 shows that it was written.
  ULONG size = sizeof value;
  EXPECT_EQ(info->GetValue(3, &value, &size), S_OK);
  EXPECT_NE(value, 0);
  info->Release();
  c.check->SwitchSingleConfiguration(false);
  EXPECT_EQ(element->IsEnabled(), S_FALSE);
  EXPECT_EQ(element->IsChecked(), S_FALSE);
  EXPECT_EQ(element->IsAvailable(), S_FALSE);
  element->Release();
}

TEST(TermBookPage, SettingsLoadThatSwitchesSingleConfigurationSwitchesTheElement) {
  Check c(4);
  IQVXmlDocument *document = nullptr;
  IQVXmlNode *node = nullptr;
  ASSERT_EQ(checktest::SettingsNode("<qvterm3/>", &document, &node), S_OK);
  ASSERT_EQ(WriteSettingString(*c.check, document, node, u"singleconfigbooks", u"1"), S_OK);
  // Nothing calls SwitchSingleConfiguration here; the load alone has to set the option and bring
  // the element along with it.
  c.check->LoadSettings(document, node);
  EXPECT_TRUE(c.check->Options() & TO_SINGLECONFIG);
  iBookConfiguration *page = c.check->BookConfigurationPage();
  EXPECT_EQ(static_cast<IOptionalElement *>(page)->IsEnabled(), S_OK);
  EXPECT_EQ(static_cast<IOptionalElement *>(page)->IsAvailable(), S_OK);
  node->Release();
  document->Release();
}

TEST(TermBookPage, BlocksFollowTheChosenBook) {
  Check c(4);
  iDataSource *first = c.Book(u"C:/books/first.csv");
  c.Book(u"/data/second.csv?hr=0");
  (void)first;
  iBookConfiguration *page = c.check->BookConfigurationPage();
  // Refresh creates the configurations for the books now in the list. The lookups below pass false
  // and would otherwise get null.
  page->Refresh();
  CBookConfigurations &configs = c.check->BookConfigurations();
  ASSERT_NE(configs.GetConfig(0, false), nullptr);
  ASSERT_NE(configs.GetConfig(1, false), nullptr);
  EXPECT_EQ(configs.GetConfig(1, false)->source.MinWordLen(), 3) << "a new configuration";
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 700, 700, nullptr, nullptr, nullptr, nullptr);
  RECT area{0, 0, 500, 500};
  ASSERT_EQ(page->Activate(parent, &area, FALSE), S_OK);
  page->Show(SW_SHOW);
  ASSERT_NE(page->Panels(), nullptr);
  EXPECT_EQ(page->Panels()->PanelCount(), 2);
  HWND list = page->Item(6003);
  ASSERT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 2);
  WCHAR text[64] = {};
  SendMessageW(list, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(text));
  // The list shows the bare file name: for "/data/second.csv?hr=0" both the folder and the part
  // from the question mark on are left out.
  EXPECT_EQ(checktest::Narrow(text), "second.csv");
  EXPECT_EQ(page->SelectedBook(), 0);

  // Prefixes for the first book's source side; fuzzy searches only with an affix list.
  EXPECT_FALSE(IsWindowEnabled(page->Item(3003)));
  // BM_SETCHECK sends no notification, so the page does not know of the new state yet. Hiding it
  // reads the controls back into the chosen book, which sets bit 1 for book 0 and leaves book 1
  // alone; showing it again fills the controls from there and enables 3003.
  SendMessageW(page->Item(3001), BM_SETCHECK, BST_CHECKED, 0);
  page->Show(SW_HIDE);
  EXPECT_EQ(configs.GetConfig(0, false)->source.Flags() & 1, 1u);
  EXPECT_EQ(configs.GetConfig(1, false)->source.Flags() & 1, 0u);
  page->Show(SW_SHOW);
  EXPECT_TRUE(IsWindowEnabled(page->Item(3003)));

  // The second book: its own values.
  SendMessageW(list, CB_SETCURSEL, 1, 0);
  // CB_SETCURSEL does not notify the parent either, so the test sends the message that a user's
  // choice would cause. Only this makes the page change books.
  SendMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(6003, CBN_SELENDOK), reinterpret_cast<LPARAM>(list));
  EXPECT_EQ(page->SelectedBook(), 1);
  EXPECT_EQ(SendMessageW(page->Item(3001), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  // The 5 is typed while book 1 is chosen. When the choice goes back to book 0, the page must
  // first store the controls under the old index and only then load the new book; in the other
  // order the 5 would be lost or end up in book 0.
  SetWindowTextW(page->Item(7008), u"5");
  SendMessageW(list, CB_SETCURSEL, 0, 0);
  SendMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(6003, CBN_SELENDOK), reinterpret_cast<LPARAM>(list));
  EXPECT_EQ(configs.GetConfig(1, false)->target.MinWordLen(), 5) << "read back before the other book is shown";
  EXPECT_EQ(SendMessageW(page->Item(3001), BM_GETCHECK, 0, 0), BST_CHECKED);
  // The page gives up its window before the parent is destroyed; the check itself is released
  // after that, when c goes out of scope.
  page->Deactivate();
  DestroyWindow(parent);
}

}  // namespace

namespace {

TEST(TermBookPage, PanelsComeBackAsLeft) {
  Check c(4);
  c.Book(u"first.csv");
  iBookConfiguration *page = c.check->BookConfigurationPage();
  page->Refresh();
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 700, 700, nullptr, nullptr, nullptr, nullptr);
  RECT area{0, 0, 500, 500};
  ASSERT_EQ(page->Activate(parent, &area, FALSE), S_OK);
  page->Show(SW_SHOW);
  ASSERT_NE(page->Panels(), nullptr);
  page->Panels()->OpenPanel(1, FALSE);
  // Makes sure that the panel really closed, since the comparison after the second activation
  // would mean nothing otherwise.
  ASSERT_TRUE(page->Panels()->GetPanelState(1) & BLIND_CLOSED);
  page->Deactivate();
  // The second activation uses the same page object, which has to remember the panel states while
  // it has no window.
  ASSERT_EQ(page->Activate(parent, &area, FALSE), S_OK);
  page->Show(SW_SHOW);
  // The panels are asked for again, because a pointer from before Deactivate must not be relied
  // on.
  ASSERT_NE(page->Panels(), nullptr);
  EXPECT_TRUE(page->Panels()->GetPanelState(1) & BLIND_CLOSED) << "the Target block closed as left";
  // The first panel was never closed and must come back open, which shows that the state is kept
  // for each panel separately.
  EXPECT_FALSE(page->Panels()->GetPanelState(0) & BLIND_CLOSED);
  page->Deactivate();
  DestroyWindow(parent);
}

}  // namespace
