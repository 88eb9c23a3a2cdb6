// The user-defined errors: their list as tree-list data, the page that edits their
// weightings and the "UserPlugins" element the weightings are kept in.
#include <gtest/gtest.h>

#include <string>
#include <interfaces/xmldom.h>
#include <win32/qvtest.h>
#include "plugins.h"
#include "profilepagesfixture.h"
#include "user/golden.h"

namespace {

QV_DEFINE_GUID(kErrorClsid, 0x1A2B3C4D, 0x1111, 0x2222, 0x33, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66);

// A page site that counts what it is told.
class CountingSite final : public bUnk, public IPropertyPageSite {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    // Ids other than the page site's own go to the base class, so identity and counting stay with
    // the one object.
    if (!IsEqualGuid(riid, IID_IPropertyPageSite)) return bUnk::QueryInterface(riid, ppv);
    *ppv = static_cast<IPropertyPageSite *>(this);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT OnStatusChange(DWORD) override { return ++changes, S_OK; }
  HRESULT GetLocaleID(LCID *) override { return E_NOTIMPL; }
  HRESULT GetPageContainer(IUnknown **) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG *) override { return S_FALSE; }
  int changes = 0;
};

class UserErrors : public qvtest::ProfilePagesFixture {
 protected:
  // The base fixture goes first because PageElement works on what it sets up. The tests store and
  // look for "UserPlugins" under this "Plugins" element.
  void SetUp() override {
    ProfilePagesFixture::SetUp();
    users = new iUserPlugIn;
    element = PageElement(u"Plugins");
  }
  void TearDown() override {
    // The page is deactivated before anything is released, so a test that showed it, or stopped
    // early at a failed assertion, leaves no page window behind for the base teardown.
    static_cast<IPropertyPage *>(users)->Deactivate();
    element->Release();
    users->Release();
    ProfilePagesFixture::TearDown();
  }
  // "UserPlugins" with the given Plugin elements {name, weight} (a null name: none).
  void StorePlugins(const std::vector<std::pair<const WCHAR *, const WCHAR *>> &plugins) {
    IQVXmlNode *list = nullptr;
    ASSERT_EQ(document->CreateElement(u"UserPlugins", element, &list), S_OK);
    for (const auto &[name, weight] : plugins) {
      IQVXmlNode *plugin = nullptr;
      ASSERT_EQ(document->CreateElement(u"Plugin", list, &plugin), S_OK);
      // All entries share one class id, so the name is the one thing that can tell them apart when
      // they are loaded.
      plugin->SetAttribute(u"clsid", u"{1A2B3C4D-1111-2222-3333-444455556666}", -1);
      // A null name leaves the attribute out altogether, which is different from storing an empty
      // one.
      if (name) plugin->SetAttribute(u"name", name, -1);
      plugin->SetAttribute(u"weight", weight, -1);
      plugin->Release();
    }
    list->Release();
  }
  // A refused call and a null text both read as "(none)", so a test can ask for a row past the end
  // without a special case.
  std::u16string Cell(unsigned column, unsigned item) {
    const WCHAR *text = nullptr;
    return users->GetText(column, item, &text) == S_OK && text ? text : u"(none)";
  }
  // The saved Plugin elements as "name=weight" in order.
  std::vector<std::string> Saved() {
    // Reads the document and not the list object, so it shows what was really written. A missing
    // "UserPlugins" element gives an empty result.
    std::vector<std::string> out;
    IQVXmlNode *list = FindChildElement(element, nullptr, u"UserPlugins", nullptr, nullptr, qvtest::TaskHeap());
    if (!list) return out;
    INode *node = nullptr;
    if (FAILED(list->GetFirstChild(&node))) node = nullptr;
    while (node) {
      IQVXmlNode *plugin = nullptr;
      // The return value is not needed: for a node that is not an element the pointer stays null
      // and the node is passed over.
      node->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&plugin));
      if (plugin) {
        WCHAR name[64] = {};
        ULONG size = 64;
        plugin->GetName(name, &size);
        // A missing attribute gives an empty string. The text is copied before the buffer goes
        // back to the same heap that was passed in to allocate it.
        auto attribute = [&](const WCHAR *which) {
          WCHAR *value = nullptr;
          ULONG length = 0;
          std::u16string text;
          if (plugin->GetAttribute(which, qvtest::TaskHeap(), &value, &length) == S_OK && value)
            text.assign(value, length);
          if (value) qvtest::TaskHeap()->Free(value);
          return text;
        };
        // The element's tag stands in front, as in "Plugin:Terms=12", so a foreign element among
        // the saved ones would show up too.
        out.push_back(qv::ToUtf8(std::u16string(name) + u":" + attribute(u"name") + u"=" + attribute(u"weight")));
        // A lost or changed class id marks the entry, which makes the comparison with the expected
        // strings fail.
        if (attribute(u"clsid") != u"{1A2B3C4D-1111-2222-3333-444455556666}") out.back() += " (clsid)";
        plugin->Release();
      }
      // The next node is fetched while the current one is still held; releasing first would leave
      // nothing to ask. Any answer but S_OK ends the walk.
      INode *next = nullptr;
      if (node->GetNext(&next) != S_OK) next = nullptr;
      node->Release();
      node = next;
    }
    list->Release();
    return out;
  }

  iUserPlugIn *users = nullptr;
  IQVXmlNode *element = nullptr;
};

TEST_F(UserErrors, ThePageIsAvailableOnlyWithErrors) {
  // An empty list makes the page unavailable, yet it still counts as checked and enabled; those
  // two answers do not depend on the entries.
  EXPECT_EQ(users->IsAvailable(), S_FALSE);
  EXPECT_EQ(users->IsChecked(), S_OK);
  EXPECT_EQ(users->IsEnabled(), S_OK);
  StorePlugins({{u"Style", u"3"}});
  users->LoadFrom(document, element);
  EXPECT_EQ(users->IsAvailable(), S_OK);
  // Empties the list in memory. The stored element is still in the document, so availability
  // follows the loaded entries and not the file.
  users->ReleaseAll();
  EXPECT_EQ(users->IsAvailable(), S_FALSE);
  CLSID clsid{};
  EXPECT_EQ(users->GetClassID(&clsid), S_OK);
  EXPECT_TRUE(IsEqualGuid(clsid, CLSID_iUserPlugIn));
  EXPECT_EQ(users->GetClassID(nullptr), E_POINTER);
}

// The list takes part in a run's reports: creating its report succeeds doing nothing, what
// it cannot give is refused honestly.
TEST_F(UserErrors, TheReportPartCreatesNothingAndRefusesTheRest) {
  IReport *report = nullptr;
  ASSERT_EQ(users->QueryInterface(IID_IReport, reinterpret_cast<void **>(&report)), S_OK);
  ASSERT_NE(report, nullptr);
  WCHAR buffer[16] = {};
  ULONG capacity = 16;
  EXPECT_EQ(report->CreateReport(nullptr, u"project"), S_OK);
  EXPECT_EQ(report->GetFileExtension(buffer, &capacity), E_NOTIMPL);
  EXPECT_EQ(report->GetOutputFile(buffer, &capacity), E_NOTIMPL);
  EXPECT_EQ(report->WriteReport(nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(report->ShowReport(S_OK, u"x"), E_NOTIMPL);
  // the part belongs to the one object
  IUnknown *unknown = nullptr;
  // COM requires one IUnknown pointer per object whichever interface is asked. Equal pointers show
  // that the report is a face of the list and not a separate object with its own lifetime.
  ASSERT_EQ(report->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unknown)), S_OK);
  IUnknown *direct = nullptr;
  ASSERT_EQ(users->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&direct)), S_OK);
  EXPECT_EQ(unknown, direct);
  direct->Release();
  unknown->Release();
  report->Release();
}

TEST_F(UserErrors, LoadingSkipsNamelessEntriesAndUpdatesByName) {
  // Four elements become two rows: Style makes row 0 with 3, the nameless 9 is skipped, Terms
  // makes row 1 with 2, and the second Style changes row 0 to 5 without adding a row.
  StorePlugins({{u"Style", u"3"}, {nullptr, u"9"}, {u"Terms", u"2"}, {u"Style", u"5"}});
  users->LoadFrom(document, element);
  int columns = 0, items = 0;
  ASSERT_EQ(users->GetSize(&columns, &items), S_OK);
  EXPECT_EQ(columns, 2);
  EXPECT_EQ(items, 2);
  EXPECT_EQ(Cell(0, 0), u"Style");
  EXPECT_EQ(Cell(1, 0), u"5");  // the later weighting wins
  EXPECT_EQ(Cell(0, 1), u"Terms");
  EXPECT_EQ(Cell(1, 1), u"2");
  // The rows are 0 and 1, so row 2 is the first one past the end.
  EXPECT_EQ(Cell(0, 2), u"(none)");
  IUnknown *found = nullptr;
  EXPECT_EQ(users->FindByName(u"Terms", &found), S_OK);
  if (found) found->Release();
  // The pointer starts as a non-null dummy so that the null check below proves the failed search
  // cleared it. It must not be released.
  found = reinterpret_cast<IUnknown *>(1);
  EXPECT_EQ(users->FindByName(u"Missing", &found), E_NOINTERFACE);
  EXPECT_EQ(found, nullptr);
}

TEST_F(UserErrors, OnlyTheWeightingIsEditableAndEditingMarksThePageDirtyQuietly) {
  StorePlugins({{u"Style", u"3"}});
  users->LoadFrom(document, element);
  auto *site = new CountingSite;
  static_cast<IPropertyPage *>(users)->SetPageSite(site);
  // Starts at -1, so the 0 expected for the name column must have been written by the call.
  int flags = -1;
  EXPECT_EQ(users->GetItemInfo(0, 0, &flags), S_OK);
  EXPECT_EQ(flags, 0);
  EXPECT_EQ(users->GetItemInfo(1, 0, &flags), S_OK);
  EXPECT_EQ(flags, 6);
  // The special item number for a column heading is refused even in the editable column: the call
  // takes real rows only.
  EXPECT_EQ(users->GetItemInfo(1, kTreeListColumnItem, &flags), E_INVALIDARG);
  EXPECT_EQ(users->GetItemInfo(2, 0, &flags), E_INVALIDARG);
  EXPECT_EQ(users->GetItemInfo(1, 0, nullptr), E_POINTER);
  // The refused edit must also leave the name and the clean state of the page alone, which the
  // next two checks confirm.
  EXPECT_EQ(users->SetText(0, 0, u"Other"), E_INVALIDARG);
  EXPECT_EQ(Cell(0, 0), u"Style");
  EXPECT_EQ(static_cast<IPropertyPage *>(users)->IsPageDirty(), S_FALSE);
  EXPECT_EQ(users->SetText(1, 0, u"7"), S_OK);
  EXPECT_EQ(Cell(1, 0), u"7");
  EXPECT_EQ(static_cast<IPropertyPage *>(users)->IsPageDirty(), S_OK);
  // The edit made the page dirty without telling the site, so whoever needs to know has to ask
  // IsPageDirty.
  EXPECT_EQ(site->changes, 0);
  EXPECT_EQ(users->SetText(1, 1, u"7"), E_INVALIDARG);
  // The page gives up the site before the test drops its own reference to it.
  static_cast<IPropertyPage *>(users)->SetPageSite(nullptr);
  site->Release();
}

TEST_F(UserErrors, WeightingsEditedOnThePageAreSavedUnderUserPlugins) {
  StorePlugins({{u"Style", u"3"}, {u"Terms", u"2"}});
  IQVXmlNode *list = FindChildElement(element, nullptr, u"UserPlugins", nullptr, nullptr, qvtest::TaskHeap());
  // A foreign child is put among the stored entries. Saving has to clear it away; if it stayed,
  // Saved would list it as "Other:= (clsid)".
  IQVXmlNode *stray = nullptr;
  document->CreateElement(u"Other", list, &stray);
  stray->Release();
  list->Release();
  users->LoadFrom(document, element);
  HWND window = Show(static_cast<IPropertyPage *>(users));
  ASSERT_TRUE(window);
  // The view exists only while the page is shown: it is there after Show and null again after
  // SW_HIDE at the end.
  ASSERT_TRUE(users->View());
  HWND view = GetDlgItem(window, iUserPlugIn::kView);
  ASSERT_TRUE(view);
  int widths[2] = {};
  unsigned count = 2;
  ASSERT_EQ(users->View()->GetColumnWidths(widths, &count), S_OK);
  EXPECT_GE(widths[0], 128);
  EXPECT_GE(widths[1], 128);
  // The edit goes in through the list's data interface, as row 1, Terms, from 2 to 12. Style is
  // left alone and must still be saved with its 3.
  ASSERT_EQ(users->SetText(1, 1, u"12"), S_OK);
  users->OnSaveValues(document, element);
  EXPECT_EQ(Saved(), (std::vector<std::string>{"Plugin:Style=3", "Plugin:Terms=12"}));
  static_cast<IPropertyPage *>(users)->Show(SW_HIDE);
  EXPECT_EQ(users->View(), nullptr);
}

TEST_F(UserErrors, TheTitleAndTemplateComeFromTheTexts) {
  WCHAR title[64] = {};
  DWORD help = 0;
  // The result is the title's length without the closing null: 4 + 1 + 7 + 1 + 6 = 19.
  EXPECT_EQ(users->GetTitle(title, 64, &help), 19);
  EXPECT_EQ(std::u16string(title), u"User defined errors");
  EXPECT_EQ(help, 1336u);
  DWORD size = 0;
  EXPECT_TRUE(users->GetTemplate(&size));
  const WCHAR *column = nullptr;
  EXPECT_EQ(users->GetColumnTitle(1, &column), S_OK);
  EXPECT_EQ(std::u16string(column), u"Weighting");
  // With two columns, 0 and 1, the index 2 is the first invalid one.
  EXPECT_EQ(users->GetColumnTitle(2, &column), E_INVALIDARG);
}

}  // namespace

namespace {
TEST_F(UserErrors, ThePageLooksAsBefore) {
  StorePlugins({{u"Style", u"3"}, {u"Terms", u"2"}});
  users->LoadFrom(document, element);
  // The parent has to be visible before the page is shown and the messages are pumped, so that the
  // page is really painted when its picture is compared.
  ShowWindow(parent, SW_SHOW);
  HWND window = Show(static_cast<IPropertyPage *>(users));
  ASSERT_TRUE(window);
  qvtest::ui::Pump();
  usertest::ExpectMatchesGolden(window, "profile_usererrors_page");
}
}  // namespace

namespace {
// A user plug-in carries a page base it never shows: it validates, its title is its name.
TEST(UserPlugInPage, ValidatesAndIsTitledWithItsNameButShowsNoPage) {
  auto *user = new iPlugInUser;
  const CLSID id = {0x1234, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
  // The name given here is the one GetTitle returns below; the class id just has to be some valid
  // value.
  ASSERT_EQ(user->Init(u"Client terms", &id), S_OK);
  IPropertyValidate *validate = nullptr;
  ASSERT_EQ(user->QueryInterface(IID_IPropertyValidate, reinterpret_cast<void **>(&validate)), S_OK);
  EXPECT_EQ(validate->Validate(), S_OK);
  validate->Release();
  void *page = nullptr;
  // The page base is there for validation and the title, but the page interface is refused, so a
  // caller cannot take the plug-in for a page to show.
  EXPECT_EQ(user->QueryInterface(IID_IPropertyPage, &page), E_NOINTERFACE);
  WCHAR title[64] = {};
  // Twelve characters without the closing null. The help argument may be null for a caller that
  // wants the title alone.
  EXPECT_EQ(user->GetTitle(title, 64, nullptr), 12);
  EXPECT_EQ(std::u16string(title), u"Client terms");
  EXPECT_FALSE(user->Create(nullptr));
  user->Release();
}
}  // namespace
