// Parts of the single check dialog: the node that answers through its target and then its
// second object, the walker that counts checked entries, and the distinct column texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <interfaces/tabledata.h>
#include "coretexts.h"
#include "objects/guid.h"
#include "settings/singleparts.h"

namespace {

// An object that answers one interface, counted by the test.
QV_DEFINE_GUID(IID_ITestOne, 0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x01);
// Differs from IID_ITestOne in the last byte only.
QV_DEFINE_GUID(IID_ITestTwo, 0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x02);

// Answers exactly one chosen interface id and leaves the rest to bUnk. It always hands out its own
// bUnk pointer, so a test can tell by comparing addresses which object replied.
class CAnswers final : public bUnk {
 public:
  explicit CAnswers(const GUID &answered) : answered(answered) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGuid(riid, answered)) return bUnk::QueryInterface(riid, ppv);
    *ppv = static_cast<bUnk *>(this);
    AddRef();
    return S_OK;
  }
  GUID answered;
};

// A read-only table held in memory. Only the size and the cell texts are real; the editing,
// sorting and drawing methods refuse, so code that relies on them fails visibly.
class CTable final : public bUnk, public ITableDataW {
 public:
  CTable(int columns, std::vector<std::vector<std::u16string>> rows) : columns(columns), rows(std::move(rows)) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (!IsEqualGuid(riid, IID_ITableDataW)) return bUnk::QueryInterface(riid, ppv);
    *ppv = static_cast<ITableDataW *>(this);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetSize(int *c, int *r) override {
    *c = columns;
    *r = static_cast<int>(rows.size());
    return S_OK;
  }
  // Column and row must lie within what GetSize reports. The pointer refers to the string stored
  // in the table and stays valid as long as the table does, since the rows do not change.
  const WCHAR *GetText(int column, int row) override { return rows[UINT(row)][UINT(column)].c_str(); }
  HRESULT SetSize(int, int) override { return E_NOTIMPL; }
  HRESULT SetText(int, int, const WCHAR *) override { return E_NOTIMPL; }
  HRESULT PasteCell(int, int, IDataObject *) override { return E_NOTIMPL; }
  HRESULT Reserved2(void **) override { return E_NOTIMPL; }
  HRESULT SetCellState(int, int, int) override { return E_NOTIMPL; }
  HRESULT GetCellFlags(int, int, int *) override { return E_NOTIMPL; }
  const WCHAR *GetColumnTitle(int) override { return u""; }
  const WCHAR *GetRowTitle(int) override { return u""; }
  HRESULT GetColumnInfo(int, int, int *) override { return E_NOTIMPL; }
  HRESULT DrawCell(HDC, const RECT *, int, int, DWORD) override { return E_NOTIMPL; }
  HRESULT Sort(int) override { return E_NOTIMPL; }
  HRESULT DeleteRow(int) override { return E_NOTIMPL; }
  HRESULT BeginEdit(int, int, const RECT *) override { return E_NOTIMPL; }
  HRESULT PreDrawCell(HDC, int, int, const RECT *) override { return E_NOTIMPL; }
  HRESULT PostDrawCell(HDC, int, int, const RECT *) override { return E_NOTIMPL; }
  HRESULT ResetView() override { return E_NOTIMPL; }
  HRESULT SaveView() override { return E_NOTIMPL; }

 private:
  int columns;
  std::vector<std::vector<std::u16string>> rows;
};

template <class I, class O>
I *Ask(O *object, REFIID riid) {
  void *out = nullptr;
  return SUCCEEDED(object->QueryInterface(riid, &out)) ? static_cast<I *>(out) : nullptr;
}

TEST(SinglePlugInsNode, OtherInterfacesComeFromTheTargetThenFromTheSecond) {
  // two and both answer the same id, which is what makes the precedence between target and second
  // object visible further down.
  auto *one = new CAnswers(IID_ITestOne), *two = new CAnswers(IID_ITestTwo), *both = new CAnswers(IID_ITestTwo);
  auto *node = new iSinglePlugInsNode(one, two);
  IUnknown *got = Ask<IUnknown>(node, IID_ITestOne);
  EXPECT_EQ(got, static_cast<IUnknown *>(one));
  if (got) got->Release();
  got = Ask<IUnknown>(node, IID_ITestTwo);
  EXPECT_EQ(got, static_cast<IUnknown *>(two));
  if (got) got->Release();
  // Starts as a non-null value so that the check after the failed call proves the pointer was
  // cleared.
  void *none = reinterpret_cast<void *>(1);
  EXPECT_EQ(node->QueryInterface(IID_ITableDataW, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  // The node and its element are its own, never the target's.
  INode *asNode = Ask<INode>(node, IID_INode);
  EXPECT_EQ(asNode, static_cast<INode *>(static_cast<INodeEx *>(node)));
  IOptionalElement *element = Ask<IOptionalElement>(node, IID_IOptionalElement);
  ASSERT_NE(element, nullptr);
  // A new node reports itself enabled, checked and available without any setup; the counting test
  // below builds on these defaults.
  EXPECT_EQ(element->IsEnabled(), S_OK);
  EXPECT_EQ(element->IsChecked(), S_OK);
  EXPECT_EQ(element->IsAvailable(), S_OK);
  element->Release();
  asNode->Release();
  node->Release();
  // Without a target the second answers; with a target that answers too, the target.
  auto *secondOnly = new iSinglePlugInsNode(nullptr, two);
  got = Ask<IUnknown>(secondOnly, IID_ITestTwo);
  EXPECT_EQ(got, static_cast<IUnknown *>(two));
  if (got) got->Release();
  secondOnly->Release();
  // Both objects can answer here, and only the address of the result shows that the target was
  // asked first.
  auto *targetFirst = new iSinglePlugInsNode(both, two);
  got = Ask<IUnknown>(targetFirst, IID_ITestTwo);
  EXPECT_EQ(got, static_cast<IUnknown *>(both));
  if (got) got->Release();
  targetFirst->Release();
  for (CAnswers *a : {one, two, both}) a->Release();
}

TEST(WalkAnythingChecked, CountsEntriesAndThoseEnabledAndChecked) {
  auto *root = new iSinglePlugInsNode(nullptr, nullptr);
  auto *on = new iSinglePlugInsNode(nullptr, nullptr), *off = new iSinglePlugInsNode(nullptr, nullptr),
       *disabled = new iSinglePlugInsNode(nullptr, nullptr);
  // off is enabled but unchecked, while disabled is still checked by default. Each fails just one
  // of the two conditions, so both must be tested for the count to come out right.
  off->Check(FALSE);
  disabled->Enable(FALSE);
  for (iSinglePlugInsNode *child : {on, off, disabled}) {
    EXPECT_EQ(root->AddChild(static_cast<INodeEx *>(child)), S_OK);
    // The root keeps its children alive after this, so the walk below can still visit them.
    child->Release();
  }
  auto *walk = new CWalkAnythingChecked;
  EXPECT_EQ(root->Walk(walk), S_OK);
  EXPECT_EQ(walk->Optional(), 4u);  // the root counts
  EXPECT_EQ(walk->Checked(), 2u);   // the root and "on"
  walk->Release();
  root->Release();
}

TEST(DistinctColumnValues, SortedTextsOfTheColumnWithoutRepeats) {
  // Column 1 holds Spelling, Numbers, Spelling, an empty text and numbers. Dropping the one repeat
  // leaves 4 values; the empty text counts, and Numbers and numbers differ by case.
  auto *table = new CTable(3, {{u"1", u"Spelling", u"a"}, {u"2", u"Numbers", u"b"}, {u"3", u"Spelling", u"c"},
                               {u"4", u"", u"d"}, {u"5", u"numbers", u"e"}});
  tStrPool<WCHAR> pool;
  tArr<const WCHAR *> texts;
  ASSERT_EQ(DistinctColumnValues(static_cast<ITableDataW *>(table), 1, pool, texts), 4u);
  std::vector<std::u16string> got;
  // Copied into strings of their own because the calls below reuse texts and leave it empty.
  for (UINT i = 0; i < texts.Count(); ++i) got.emplace_back(texts[i]);
  // The order is by character code: the empty text first, then capitals before small letters, so
  // "numbers" comes after "Spelling".
  EXPECT_EQ(got, (std::vector<std::u16string>{u"", u"Numbers", u"Spelling", u"numbers"}));
  // Columns count from 0, so 3 is one past the last of the three. The call also empties texts,
  // which still held the four earlier values.
  EXPECT_EQ(DistinctColumnValues(static_cast<ITableDataW *>(table), 3, pool, texts), 0u);  // no such column
  EXPECT_EQ(texts.Count(), 0u);
  EXPECT_EQ(DistinctColumnValues(static_cast<ITableDataW *>(table), -1, pool, texts), 0u);
  auto *plain = new CAnswers(IID_ITestOne);
  // An object without ITableDataW is treated like a null one: no values and no error.
  EXPECT_EQ(DistinctColumnValues(plain, 1, pool, texts), 0u);
  EXPECT_EQ(DistinctColumnValues(nullptr, 1, pool, texts), 0u);
  plain->Release();
  table->Release();
}

// The walk counts the root as a checked entry, so a single checked entry is not enough for the
// page to be valid; it takes at least two.
TEST(PageCheckSingle, ValidOnlyWithACheckedEntryBesidesTheRoot) {
  auto *page = new iPageCheckSingle;
  EXPECT_EQ(page->Validate(), S_FALSE);  // no plug-in root
  auto *root = new iSinglePlugInsNode(nullptr, nullptr);
  auto *first = new iSinglePlugInsNode(nullptr, nullptr), *second = new iSinglePlugInsNode(nullptr, nullptr);
  first->Check(FALSE);
  second->Check(FALSE);
  root->AddChild(static_cast<INodeEx *>(first));
  root->AddChild(static_cast<INodeEx *>(second));
  page->SetPluginRoot(static_cast<INodeEx *>(root));
  EXPECT_EQ(page->Validate(), S_FALSE);  // only the root counts as checked
  second->Check(TRUE);
  EXPECT_EQ(page->Validate(), S_OK);
  // second stays checked here, so the result turns on the enabled state alone.
  second->Enable(FALSE);  // checked but disabled does not count
  EXPECT_EQ(page->Validate(), S_FALSE);
  EXPECT_EQ(page->UsesSingleChoice(), 1);
  // Detaches the page from the tree before the nodes are released.
  page->SetPluginRoot(nullptr);
  first->Release();
  second->Release();
  root->Release();
  page->Release();
}

TEST(PageCheckSingle, PageInfoAndClass) {
  // Points the core texts at the test's own module before the page is asked for its title.
  CoreTexts().Bind(GetModuleHandleW(nullptr));
  auto *page = new iPageCheckSingle;
  PROPPAGEINFO info{};
  EXPECT_EQ(page->GetPageInfo(nullptr), E_POINTER);
  // Probes the size check at its edge: 47 is one byte short, and 48 is the full size of
  // PROPPAGEINFO in a 64-bit build.
  info.cb = 47;
  EXPECT_EQ(page->GetPageInfo(&info), E_INVALIDARG);
  info.cb = 48;
  ASSERT_EQ(page->GetPageInfo(&info), S_OK);
  EXPECT_EQ(std::u16string(info.pszTitle), u"Single check");
  EXPECT_EQ(info.dwHelpContext, 1201u);
  // Comes after the title has been compared, since the strings in info must not be read once they
  // are freed.
  FreePropPageInfo(&info);
  CLSID clsid{};
  EXPECT_EQ(page->GetClassID(nullptr), E_POINTER);
  ASSERT_EQ(page->GetClassID(&clsid), S_OK);
  EXPECT_TRUE(IsEqualGuid(clsid, CLSID_PageCheckSingle));
  // The page window from its template, with the list.
  HWND parent = CreateWindowExW(0, u"Static", u"host", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
  // Stops the test on failure, as the lines below need a real window handle.
  ASSERT_TRUE(page->Create(parent));
  EXPECT_NE(GetDlgItem(page->GetHwnd(), biPageCheckPlugins::kList), nullptr);
  // The handle is obtained from the page, so the window is destroyed before the page is released.
  DestroyWindow(page->GetHwnd());
  DestroyWindow(parent);
  page->Release();
}

}  // namespace
