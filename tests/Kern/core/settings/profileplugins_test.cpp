// The check settings page: rows of the running check plug-ins sorted by name, dropped
// plug-ins, the colour boxes and the colour dialog, the stored form and scrolling.
#include <gtest/gtest.h>

#include <interfaces/profile.h>
#include "fakeplugins.h"
#include "profilepagesfixture.h"
#include "settings/profileplugins.h"

namespace {

// Builds ids that differ in the first field and in the last byte: Id(9) has 0x1009 and 9, with
// zeros between. The byte limits n to 255; the tests stay below 30.
CLSID Id(int n) {
  CLSID id{};
  id.Data1 = 0x1000u + static_cast<unsigned>(n);
  id.Data4[7] = static_cast<unsigned char>(n);
  return id;
}

// The host's plug-in register: a root whose children are the plug-ins.
class FakeCollection final : public bUnk, public biNode, public IPlugInCollection {
 public:
  QV_UNK_FORWARD(bUnk)
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // INode and INodeEx share one pointer, as INodeEx extends INode. The casts are needed because
    // the class has several bases and each interface has its own address.
    if (IsEqualGuid(riid, IID_INode) || IsEqualGuid(riid, IID_INodeEx)) *ppv = static_cast<INodeEx *>(this);
    else if (IsEqualGuid(riid, IID_IPlugInCollection)) *ppv = static_cast<IPlugInCollection *>(this);
    else return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  // The interface's own ways of loading and listing are refused; tests fill the register through
  // Add.
  HRESULT LoadPlugIns(const WCHAR *, IUnknown *) override { return E_NOTIMPL; }
  HRESULT RemoveAll() override { return E_NOTIMPL; }
  HRESULT EnumShareData(IEnumShareData **) override { return E_NOTIMPL; }
  HRESULT EnumProcessSegments(IEnumProcessSegments **) override { return E_NOTIMPL; }
  HRESULT AddPlugIn(IUnknown *, IUnknown *) override { return E_NOTIMPL; }
  void Add(const std::u16string &title, const CLSID &id, unsigned kinds = qvtest::kSegments | qvtest::kWithPage) {
    // kPlugIn is added whatever the caller passes, so a test names just the kinds that matter to
    // it.
    auto *plugIn = new qvtest::FakePlugIn(title.c_str(), u"", &id, kinds | qvtest::kPlugIn);
    plugIn->pageTitle = title;
    AddChild(plugIn->AsNode());
    // Gives up the reference from new; from here the plug-in belongs to the node tree, until
    // TearDown removes the children.
    plugIn->Release();
  }
};

class PluginsPage : public qvtest::ProfilePagesFixture {
 protected:
  void SetUp() override {
    ProfilePagesFixture::SetUp();
    collection = new FakeCollection;
    // The page finds the register by asking its host for this interface. The host holds a
    // reference of its own besides the fixture's.
    host->Add(IID_IPlugInCollection, static_cast<IPlugInCollection *>(collection));
    page = new iProfile_PluginSettings;
    page->SetHost(host);
    element = PageElement(u"PluginSettings");
  }
  void TearDown() override {
    page->Deactivate();
    page->SetHost(nullptr);
    page->Release();
    element->Release();
    // The plug-ins are taken out and released as a chain before the collection itself. The page is
    // gone by then, so nothing uses them any more.
    INode *removed = nullptr;
    if (SUCCEEDED(collection->RemoveChildren(&removed)) && removed) ReleaseNodeChain(removed);
    collection->Release();
    ProfilePagesFixture::TearDown();
  }
  // A null colour or check leaves that attribute out, so a test can store an incomplete entry.
  void AddStored(const CLSID &id, const WCHAR *color, const WCHAR *check) {
    IQVXmlNode *plugin = nullptr;
    ASSERT_EQ(document->CreateElement(u"Plugin", element, &plugin), S_OK);
    // The text of an id has 38 characters and a terminator, so 48 is enough.
    WCHAR text[48];
    StringFromGUID2(id, text, 48);
    plugin->SetAttribute(u"clsid", text, -1);
    if (color) plugin->SetAttribute(u"color", color, -1);
    if (check) plugin->SetAttribute(u"check", check, -1);
    plugin->Release();
  }
  std::u16string Attribute(const CLSID &id, const WCHAR *name) {
    WCHAR text[48];
    StringFromGUID2(id, text, 48);
    // The search compares the text, so the id must be in the saved form with capital digits:
    // subtracting 32 turns a into A. The braces and hyphens stay as they are.
    for (WCHAR &c : text)
      if (c >= u'a' && c <= u'f') c = static_cast<WCHAR>(c - 32);
    IQVXmlNode *plugin = FindChildElement(element, nullptr, u"Plugin", u"clsid", text, qvtest::TaskHeap());
    // Tells a plug-in without an element from an element without the attribute, which gives an
    // empty text.
    if (!plugin) return u"(missing)";
    WCHAR *value = nullptr;
    ULONG length = 0;
    std::u16string out;
    if (plugin->GetAttribute(name, qvtest::TaskHeap(), &value, &length) == S_OK && value) out.assign(value, length);
    if (value) qvtest::TaskHeap()->Free(value);
    plugin->Release();
    return out;
  }
  // Plug-ins and stored entries must be added before this call: LoadFrom reads the entries, and
  // the rows for the running plug-ins come with the window.
  HWND Open() {
    page->LoadFrom(document, element);
    return Show(static_cast<IPropertyPage *>(page));
  }
  // Every row repeats the template's controls with ids 203 higher than the row before: check box
  // 201 is 201 in row 0, 404 in row 1 and 5276 in row 25.
  static UINT RowId(int row, UINT templateId) { return templateId + static_cast<UINT>(row) * 203; }

  FakeCollection *collection = nullptr;
  iProfile_PluginSettings *page = nullptr;
  IQVXmlNode *element = nullptr;
};

TEST_F(PluginsPage, RowsAreSortedByNameWhateverTheirIds) {
  // Added in the order of their ids, which is the reverse of the order by name.
  collection->Add(u"Numbers", Id(1));
  collection->Add(u"Alpha", Id(2));
  collection->Add(u"Single", Id(3), qvtest::kSegments | qvtest::kSingle | qvtest::kWithPage);
  HWND window = Open();
  ASSERT_TRUE(window);
  // The third plug-in carries kSingle and gets no row.
  ASSERT_EQ(page->Rows().size(), 2u);
  EXPECT_EQ(page->Rows()[0].name, u"Alpha");
  EXPECT_EQ(page->Rows()[1].name, u"Numbers");
  EXPECT_EQ(qvtest::ItemText(window, static_cast<int>(RowId(0, 201))), u"Alpha");
  EXPECT_EQ(qvtest::ItemText(window, static_cast<int>(RowId(1, 201))), u"Numbers");
}

TEST_F(PluginsPage, APluginNoLongerInstalledIsDroppedOnSave) {
  collection->Add(u"Present", Id(1));
  AddStored(Id(1), u"#0000FF", u"1");
  // Id(9) is stored but not in the register. Its element must be gone after saving, while Id(1)
  // keeps both its attributes.
  AddStored(Id(9), u"#00FF00", u"1");
  Open();
  page->OnSaveValues(document, element);
  EXPECT_EQ(Attribute(Id(1), u"color"), u"#0000FF");
  EXPECT_EQ(Attribute(Id(1), u"check"), u"1");
  EXPECT_EQ(Attribute(Id(9), u"color"), u"(missing)");
}

TEST_F(PluginsPage, WithoutTheWindowTheLoadedEntriesAreKept) {
  AddStored(Id(9), u"255", u"0");
  // The page is loaded but not shown, so the entries haven't been matched with the running
  // plug-ins. Id(9) survives here, although the register is empty.
  page->LoadFrom(document, element);
  page->OnSaveValues(document, element);
  EXPECT_EQ(Attribute(Id(9), u"color"), u"#0000FF");  // decimal 255 is red
  EXPECT_EQ(Attribute(Id(9), u"check"), u"0");
}

TEST_F(PluginsPage, RedIsReadAndWrittenAsHashText) {
  AddStored(Id(1), u"#0000FF", nullptr);
  collection->Add(u"Red", Id(1));
  Open();
  ASSERT_EQ(page->Rows().size(), 1u);
  // The hash text has the digit order of a COLORREF, with blue first and red last: #0000FF is
  // 0x0000FF, which is red and not the blue of a web page.
  EXPECT_EQ(page->Rows()[0].colour, 0x0000FFu);
  // A missing check attribute counts as switched off.
  EXPECT_EQ(page->Rows()[0].check, 0u);
  page->OnSaveValues(document, element);
  EXPECT_EQ(Attribute(Id(1), u"color"), u"#0000FF");
}

TEST_F(PluginsPage, ANewPluginGetsAnExtraBlackItemBeforeUserDefined) {
  collection->Add(u"New", Id(1));
  HWND window = Open();
  HWND box = GetDlgItem(window, static_cast<int>(RowId(0, 202)));
  ASSERT_TRUE(box);
  // The usual 35 items and one more: the extra black at 34, just before the user-defined item,
  // which stays last at 35.
  EXPECT_EQ(SendMessageW(box, CB_GETCOUNT, 0, 0), 36);
  EXPECT_EQ(SendMessageW(box, CB_GETITEMDATA, 34, 0), 0);
  EXPECT_EQ(SendMessageW(box, CB_GETITEMDATA, 35, 0), 0xFFFFFF);
  EXPECT_EQ(SendMessageW(box, CB_GETCURSEL, 0, 0), 34);
  EXPECT_EQ(SendDlgItemMessageW(window, static_cast<int>(RowId(0, 201)), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  // A colour of the table has no extra item.
  iProfile_PluginSettings::FillColourBox(box, 0x008000);
  // Filling the same box again starts from nothing, so the extra item is gone and the colour is
  // found at its own place, 9.
  EXPECT_EQ(SendMessageW(box, CB_GETCOUNT, 0, 0), 35);
  EXPECT_EQ(SendMessageW(box, CB_GETCURSEL, 0, 0), 9);
}

TEST_F(PluginsPage, UserDefinedColoursComeFromTheColourDialog) {
  collection->Add(u"Check", Id(1));
  AddStored(Id(1), u"#008000", u"0");
  HWND window = Open();
  HWND box = GetDlgItem(window, static_cast<int>(RowId(0, 202)));
  auto chooseUserDefined = [&] {
    // The user-defined item is the last one whether or not there is an extra colour, so its index
    // is taken from the count. CB_SETCURSEL sends no notification; the next message supplies it.
    SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(SendMessageW(box, CB_GETCOUNT, 0, 0) - 1), 0);
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(RowId(0, 202), CBN_SELENDOK), reinterpret_cast<LPARAM>(box));
  };
  // After a cancelled dialog the row keeps its colour, and the box must go back from the
  // user-defined item to 0x008000.
  qvtest::ui::QueueColorDialogAnswer(0x123456, IDCANCEL);
  chooseUserDefined();
  EXPECT_EQ(page->Rows()[0].colour, 0x008000u);
  EXPECT_EQ(SendMessageW(box, CB_GETITEMDATA, static_cast<WPARAM>(SendMessageW(box, CB_GETCURSEL, 0, 0)), 0),
            0x008000);
  qvtest::ui::QueueColorDialogAnswer(0x123456);
  chooseUserDefined();
  // The accepted colour is stored in the row and also becomes the data of the selected item, so
  // the box no longer stands on the user-defined entry.
  EXPECT_EQ(page->Rows()[0].colour, 0x123456u);
  EXPECT_EQ(SendMessageW(box, CB_GETITEMDATA, static_cast<WPARAM>(SendMessageW(box, CB_GETCURSEL, 0, 0)), 0),
            0x123456);
  // The check box sets the flag.
  HWND check = GetDlgItem(window, static_cast<int>(RowId(0, 201)));
  // BM_SETCHECK only changes the mark; the page learns of it from the WM_COMMAND that follows.
  SendMessageW(check, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(RowId(0, 201), BN_CLICKED), reinterpret_cast<LPARAM>(check));
  EXPECT_EQ(page->Rows()[0].check, 1u);
}

TEST_F(PluginsPage, ThirtyRowsScrollAndFocusShowsTheRow) {
  for (int i = 0; i < 30; ++i) {
    WCHAR name[16];
    // Two digits make the order by name the same as the order by number, so row 25 is "Check 25".
    _snwprintf(name, 16, u"Check %02d", i);
    collection->Add(name, Id(i));
  }
  HWND window = Open();
  ASSERT_EQ(page->RowCount(), 30);
  EXPECT_TRUE(GetWindowLongPtrW(window, GWL_STYLE) & WS_VSCROLL);
  EXPECT_EQ(page->ScrollPosition().y, 0);
  // Shown without being activated, so that the focus goes to a visible control.
  ShowWindow(parent, SW_SHOWNA);
  SetFocus(GetDlgItem(window, static_cast<int>(RowId(25, 201))));
  qvtest::ui::Pump();
  // Row 25 lies below the visible part, so giving it the focus must have scrolled the page down
  // from 0.
  EXPECT_GT(page->ScrollPosition().y, 0);
  RECT client{}, row{};
  GetClientRect(window, &client);
  GetWindowRect(GetDlgItem(window, static_cast<int>(RowId(25, 201))), &row);
  // GetWindowRect gives screen positions; the rectangle is converted as two points into the page's
  // client area to compare it with client.
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT *>(&row), 2);
  // The control has to be visible as a whole, with neither its top nor its bottom cut off.
  EXPECT_GE(row.top, 0);
  EXPECT_LE(row.bottom, client.bottom);
}
}  // namespace
