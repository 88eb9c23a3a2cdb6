// The memory text filter beyond reading: its settings (Flags, the UT styles) in the settings
// XML and on the page window, the single node it is, the display fonts from the languages,
// its result page and the corrected copy of an open memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <interfaces/language.h>
#include <win32/user.h>
#include "automation/dispargs.h"
#include "objects/alloc.h"
#include "objects/unk.h"
#include "resultpage.h"
#include "settings/settingstext.h"
#include "support.h"
#include "support/errorlistbase.h"
#include "xml/xmldocument.h"

using namespace memtest;

namespace {

// The list that loading gives when no styles are stored, and that Reset brings back. The order
// matters: the filter keeps this one, while the combo box shows the names sorted.
const std::vector<std::u16string> kDefaults = {u"tw4winMark",     u"tw4winError",    u"tw4winPopup", u"tw4winJump",
                                               u"tw4winExternal", u"tw4winInternal", u"tw4winTerm",  u"tw4winNone"};

// A settings document with the filter's section, optionally loaded from XML text.
struct SettingsXml {
  // Without inner text the document gets a new, empty section to save into. With it, the text is
  // wrapped in the section element and loaded through a stream.
  explicit SettingsXml(const std::string &inner = "") {
    NewXmlDocument(&doc);
    IQVXmlNode *root = nullptr;
    doc->GetRoot(&root);
    if (!inner.empty()) {
      std::string text = "<?xml version=\"1.0\"?><qvtradmem>" + inner + "</qvtradmem>";
      IStream *stream = nullptr;
      CreateStreamOnHGlobal(nullptr, TRUE, &stream);
      ULONG written = 0;
      stream->Write(text.data(), static_cast<ULONG>(text.size()), &written);
      LARGE_INTEGER zero{};
      // Writing left the position at the end, so it has to go back to the start before Load reads
      // the stream.
      stream->Seek(zero, STREAM_SEEK_SET, nullptr);
      doc->Load(stream, 0);
      stream->Release();
      // The root is fetched again after Load, so that the search below runs in the loaded tree.
      root->Release();
      doc->GetRoot(&root);
      auto *heap = new iMallocHeap;
      element = FindChildElement(root, nullptr, u"qvtradmem", nullptr, nullptr, heap);
      heap->Release();
    } else {
      doc->CreateElement(u"qvtradmem", root, &element);
    }
    root->Release();
  }
  ~SettingsXml() {
    // element stays null if the loaded text has no such section, which the load test checks before
    // using it.
    if (element) element->Release();
    doc->Release();
  }
  // Gives the saved document as raw bytes, not as characters, which is enough to compare two
  // saves. A search for ASCII text has to drop the zero bytes first.
  std::string Text() const {
    auto *heap = new iMallocHeap;
    IStream *stream = nullptr;
    CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    doc->Save(stream);
    STATSTG stat{};
    stream->Stat(&stat, 0);
    // The buffer gets its size from Stat. Then the position goes back to the start, since Save has
    // moved it behind the written data.
    std::string out(static_cast<size_t>(stat.cbSize.QuadPart), '\0');
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    stream->Read(out.data(), static_cast<ULONG>(out.size()), &read);
    stream->Release();
    heap->Release();
    return out;
  }
  IQVXmlDocument *doc = nullptr;
  // Both pointers are references owned by this struct and released in its destructor, so an
  // element must not be used after its SettingsXml is gone.
  IQVXmlNode *element = nullptr;
};

struct LoadCase {
  const char *name;
  std::string xml;  // inside the section element
  DWORD flags;
  std::vector<std::u16string> styles;
};
void PrintTo(const LoadCase &c, std::ostream *os) { *os << c.name; }

class MemorySettingsLoad : public testing::TestWithParam<LoadCase> {};

TEST_P(MemorySettingsLoad, GivesFlagsAndStyles) {
  const LoadCase &c = GetParam();
  SettingsXml xml(c.xml);
  ASSERT_NE(xml.element, nullptr);
  Holder h;
  // 6 differs from the 1 that each case expects, so the test shows that loading puts the default
  // in place when no flags are stored, instead of keeping the old value.
  h.filter->SetFlags(6);
  h.filter->OnLoadValues(xml.doc, xml.element);
  EXPECT_EQ(h.filter->Flags(), c.flags);
  EXPECT_EQ(h.filter->UtStyles(), c.styles);
}

// A section without utstyles gives the default list, but an empty utstyles element gives an empty
// list. Inside it only the style elements count, and they keep their order: Zeta stays before
// alpha.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemorySettingsLoad,
    testing::Values(LoadCase{"NothingStored", "<other/>", 1, kDefaults},
                    LoadCase{"EmptyStyleListEmptiesIt", "<utstyles/>", 1, {}},
                    LoadCase{"StylesInDocumentOrder",
                             "<utstyles><style>Zeta</style><style>alpha</style><other>x</other></utstyles>",
                             1,
                             {u"Zeta", u"alpha"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MemorySettings, FlagsAndStylesSaveAndLoadBack) {
  SettingsXml xml("<utstyles><style>One</style><style>Two</style></utstyles>");
  Holder h;
  h.filter->OnLoadValues(xml.doc, xml.element);
  // 5 is not the default of 1, so the second filter can only have it from the saved section.
  h.filter->SetFlags(5);
  SettingsXml saved;
  h.filter->OnSaveValues(saved.doc, saved.element);
  Holder again;
  again.filter->OnLoadValues(saved.doc, saved.element);
  EXPECT_EQ(again.filter->Flags(), 5u);
  EXPECT_EQ(again.filter->UtStyles(), (std::vector<std::u16string>{u"One", u"Two"}));
  // Saving over the same section replaces the list instead of adding to it.
  std::string once = saved.Text();
  // If the two styles were added again, the section would hold four and the text would differ from
  // the first save.
  again.filter->OnSaveValues(saved.doc, saved.element);
  EXPECT_EQ(saved.Text(), once);
  once.erase(std::remove(once.begin(), once.end(), '\0'), once.end());  // the document is UTF-16
  // The match also fixes the layout: the flags come before the styles, with no white space between
  // the elements.
  EXPECT_NE(once.find("<val Name=\"Flags\">5</val><utstyles><style>One</style><style>Two</style></utstyles>"),
            std::string::npos)
      << once;
}

// The UT styles decide what the following Open reads as tag text.
TEST(MemorySettings, EmptyStyleListReadsNoTagText) {
  SettingsXml xml("<utstyles/>");
  Holder h;
  h.filter->OnLoadValues(xml.doc, xml.element);
  // The styles have to be loaded before this call, because the texts are converted while the
  // memory is opened.
  ASSERT_EQ(h.Import()->Open(Fixture("memory_1252.txt").c_str(), nullptr), S_OK);
  iMallocHeap heap;
  WCHAR *s = nullptr, *t = nullptr;
  DWORD *sw = nullptr, *tw = nullptr;
  // Pair 1 is the one with <b> and </b>, which are marked as tag text under the default styles.
  ASSERT_EQ(h.Import()->GetSegment(1, &heap, &s, &sw, &t, &tw), S_OK);
  bool tagged = false;
  // 0x20000 is the tag text bit; one marked character is enough to fail the test.
  for (size_t k = 0; s[k]; ++k) tagged = tagged || (sw[k] & 0x20000);
  EXPECT_FALSE(tagged) << Narrow(s);
  // GetSegment allocates the two texts and their format arrays from the heap passed to it and
  // leaves them to the caller, so they go back to the same heap. The casts give the list a single
  // element type.
  for (void *block : {static_cast<void *>(s), static_cast<void *>(t), static_cast<void *>(sw), static_cast<void *>(tw)})
    heap.Free(block);
}

// The page window over a hidden parent.
class MemoryPage : public testing::Test {
 protected:
  void SetUp() override {
    // The parent lacks WS_VISIBLE, so nothing appears on the screen while the tests run.
    parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
  }
  void TearDown() override {
    // page is still null in a test that never opened it. Both windows are destroyed here, before
    // the filter, since the members of the fixture live until after TearDown.
    if (page && IsWindow(page)) DestroyWindow(page);
    DestroyWindow(parent);
  }
  // Creates the page and then shows the current settings in its controls. Flags set before this
  // call are therefore visible at once, while later changes need another FillControls.
  void Open() {
    ASSERT_TRUE(h.filter->Create(parent));
    ASSERT_EQ(h.filter->GetWindow(&page), S_OK);
    h.filter->FillControls(page);
  }
  // Gives the entries in the order in which the combo box shows them, which is sorted and not the
  // order of UtStyles.
  std::vector<std::u16string> Listed() {
    HWND combo = GetDlgItem(page, 105);
    std::vector<std::u16string> out;
    // On failure the count is CB_ERR, which is -1, so the loop does not run and the list is empty.
    LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      WCHAR text[256] = {};
      // CB_GETLBTEXT copies without knowing the size of the buffer, so a style name used here has
      // to stay below 256 characters.
      SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      out.push_back(text);
    }
    return out;
  }
  void Click(int id) {
    // The message that a button sends to its parent when it is clicked. SendMessage returns after
    // the page has handled it, so a test can check the result right away.
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(page, id)));
  }
  // Takes a copy, so kDefaults keeps its order. The comparison ignores letter case, as the sorted
  // list of the combo box does.
  static std::vector<std::u16string> Sorted(std::vector<std::u16string> v) {
    std::sort(v.begin(), v.end(), [](const std::u16string &a, const std::u16string &b) {
      return lstrcmpiW(a.c_str(), b.c_str()) < 0;
    });
    return v;
  }
  Holder h;
  HWND parent = nullptr, page = nullptr;
};

TEST_F(MemoryPage, TitleTextsAndSwitches) {
  WCHAR title[64] = {};
  DWORD help = 1;
  h.filter->GetTitle(title, 64, &help);
  EXPECT_EQ(std::u16string(title), u"Trados memory import");
  // 7 is 1 + 2 + 4, the bits of all three switches, so each box must be checked once the page is
  // open.
  h.filter->SetFlags(7);
  Open();
  WCHAR text[64] = {};
  GetDlgItemTextW(page, 103, text, 64);
  EXPECT_EQ(std::u16string(text), u"Show escape sequences (e.g. \"\\n\")");
  for (int id : {101, 102, 103}) EXPECT_EQ(IsDlgButtonChecked(page, id), BST_CHECKED) << id;
  // Clearing the hidden-characters box: 7 becomes 5.
  CheckDlgButton(page, 102, BST_UNCHECKED);
  // Clearing box 102 takes away 2, so that box belongs to the second bit.
  h.filter->ReadControls(page);
  EXPECT_EQ(h.filter->Flags(), 5u);
  // Bits beyond the three switches are dropped.
  h.filter->SetFlags(0x41);
  // 0x41 is 0x40 plus the first switch. The boxes can show only the switch, and ReadControls
  // builds the flags from the boxes, so 1 is left.
  h.filter->FillControls(page);
  h.filter->ReadControls(page);
  EXPECT_EQ(h.filter->Flags(), 1u);
}

// The anchors: the list follows every edge (its field keeps its height), Add and Remove the
// right edge, Reset the bottom right corner, the switches the width.
TEST_F(MemoryPage, ControlsFollowThePageSize) {
  Open();
  auto rectOf = [&](int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(page, id), &r);
    // Turns screen coordinates into those of the page, so that rectangles from before and after
    // the resize can be compared. The 2 is there because a RECT is passed as two points.
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT *>(&r), 2);
    return r;
  };
  RECT client{};
  GetClientRect(page, &client);
  RECT list = rectOf(105), add = rectOf(106), reset = rectOf(108), box = rectOf(101);
  RECT outer{};
  GetWindowRect(page, &outer);
  // MoveWindow takes the outer size, so the frame is part of the sum: 100 wider and 50 higher than
  // before.
  MoveWindow(page, 0, 0, outer.right - outer.left + 100, outer.bottom - outer.top + 50, TRUE);
  RECT grown{};
  GetClientRect(page, &grown);
  // The controls follow the client area, so the growth is measured there instead of being taken as
  // 100 and 50.
  const LONG dx = grown.right - client.right, dy = grown.bottom - client.bottom;
  // With no growth the checks below would also pass for controls that never move.
  ASSERT_GT(dx, 0);
  ASSERT_GT(dy, 0);
  RECT list2 = rectOf(105), add2 = rectOf(106), reset2 = rectOf(108), box2 = rectOf(101);
  EXPECT_EQ(list2.left, list.left);
  // The left edge stays and the right one moves by dx, so the list gets wider instead of being
  // shifted.
  EXPECT_EQ(list2.right - list.right, dx);
  EXPECT_EQ(add2.left - add.left, dx);
  EXPECT_EQ(add2.top, add.top);
  EXPECT_EQ(reset2.left - reset.left, dx);
  EXPECT_EQ(reset2.top - reset.top, dy);
  EXPECT_EQ(box2.right - box.right, dx);
  EXPECT_EQ(box2.top, box.top);
}

TEST_F(MemoryPage, AddRemoveAndResetStyles) {
  Open();
  EXPECT_EQ(Listed(), Sorted(kDefaults));
  HWND combo = GetDlgItem(page, 105);
  // A listed name changes nothing; the same name in other letter case is another entry.
  SetWindowTextW(combo, u"tw4winMark");
  Click(106);

  // Still the eight defaults, so the click added nothing.
  EXPECT_EQ(h.filter->UtStyles().size(), 8u);
  // An empty name is ignored too.
  SetWindowTextW(combo, u"");
  Click(106);
  EXPECT_EQ(h.filter->UtStyles().size(), 8u);
  SetWindowTextW(combo, u"TW4WINMARK");
  Click(106);
  ASSERT_EQ(h.filter->UtStyles().size(), 9u);
  // A new name goes to the end of the filter's own list, wherever the combo box sorts it.
  EXPECT_EQ(h.filter->UtStyles().back(), u"TW4WINMARK");
  EXPECT_EQ(Listed().size(), 9u);
  // Remove: the selected entry, found through its item data; the same position stays selected.
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  // Position 0 in the combo box is the first name in sorted order, tw4winError, while entry 0 of
  // the filter's list is tw4winMark. Removing by position alone would take the wrong style.
  WCHAR first[64] = {};
  SendMessageW(combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(first));
  Click(107);
  EXPECT_EQ(h.filter->UtStyles().size(), 8u);
  EXPECT_EQ(std::count(h.filter->UtStyles().begin(), h.filter->UtStyles().end(), std::u16string(first)), 0)
      << Narrow(first);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
  // Without a selection nothing is removed.
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  Click(107);
  EXPECT_EQ(h.filter->UtStyles().size(), 8u);
  // By now one default is missing and TW4WINMARK has been added. Reset must undo both and restore
  // the original order as well.
  Click(108);
  EXPECT_EQ(h.filter->UtStyles(), kDefaults);
  EXPECT_EQ(Listed(), Sorted(kDefaults));
}

// ---- the single node ----

class CountingWalk final : public bUnk, public INodeWalk {
 public:
  explicit CountingWalk(HRESULT enter) : enter(enter) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return bUnk::QueryInterface(riid, ppv); }
  QV_UNK_FORWARD(bUnk)
  HRESULT Enter(INode *) override {
    ++entered;
    return enter;
  }
  HRESULT Leave(INode *) override {
    ++left;
    return S_OK;
  }
  // What Enter returns: S_OK lets the walk go on to Leave, and S_FALSE makes it skip Leave for
  // that node.
  HRESULT enter;
  int entered = 0, left = 0;
};

TEST(MemoryNode, IsASingleNode) {
  Holder h;
  INode *node = nullptr;
  ASSERT_EQ(h.Import()->QueryInterface(IID_INode, reinterpret_cast<void **>(&node)), S_OK);
  INode *root = nullptr;
  ASSERT_EQ(node->GetRoot(&root), S_OK);
  EXPECT_EQ(root, node);
  // GetRoot gives out a counted reference even though it is the node itself, so it has to be
  // released separately.
  root->Release();
  // The four getters have the same signature, so one loop over member pointers covers them.
  for (auto member : {&INode::GetParent, &INode::GetNext, &INode::GetPrevious, &INode::GetFirstChild}) {
    // Starts as a pointer that is not null, to show that a refused call still clears its output.
    INode *other = reinterpret_cast<INode *>(1);
    EXPECT_EQ((node->*member)(&other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
  }
  INode *out = nullptr;
  EXPECT_EQ(node->RemoveNext(&out), E_NOTIMPL);
  // A null pointer is reported as E_POINTER before the call is refused as not implemented; the
  // calls with a valid pointer give E_NOTIMPL.
  EXPECT_EQ(node->RemoveChildren(nullptr), E_POINTER);
  EXPECT_EQ(node->AddChild(node), E_NOTIMPL);
  EXPECT_EQ(node->AddNext(nullptr), E_POINTER);
  // Walk itself returns S_OK in both rounds; only the number of Leave calls differs.
  for (HRESULT enter : {S_OK, S_FALSE}) {
    CountingWalk walk(enter);
    EXPECT_EQ(node->Walk(&walk), S_OK);
    EXPECT_EQ(walk.entered, 1);
    EXPECT_EQ(walk.left, enter == S_OK ? 1 : 0);
  }
  node->Release();
}

// ---- the display fonts ----

class FontLanguage final : public bUnk, public IParseTable {
 public:
  // A null face makes a language that has no font to give, since GetTableBlob then fails.
  explicit FontLanguage(const char16_t *face) : face(face) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IParseTable)) {
      *ppv = static_cast<IParseTable *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT ClassifyText(const WCHAR *, int, IMalloc *, DWORD **, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetLocaleInfo(DWORD, WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetLocaleInt(DWORD, DWORD *) override { return E_NOTIMPL; }
  HRESULT GetTableBlob(DWORD id, BYTE *bytes, ULONG *size) override {
    // Answers one id only, and only when the caller's size is exactly that of a LOGFONTW, so the
    // cast below stays within the buffer.
    if (!face || id != 0x10064 || !size || *size != sizeof(LOGFONTW)) return E_FAIL;
    auto *font = reinterpret_cast<LOGFONTW *>(bytes);
    font->lfHeight = -13;
    // Copies at most 31 characters and the closing zero, which is the length of lfFaceName. Apart
    // from the height, the other members are left as the caller set them.
    lstrcpynW(font->lfFaceName, face, 32);
    return S_OK;
  }
  HRESULT QueryTable(DWORD, REFIID, void **) override { return E_NOTIMPL; }
  HRESULT ToUpper(WCHAR *, ULONG) override { return E_NOTIMPL; }
  HRESULT ToLower(WCHAR *, ULONG) override { return E_NOTIMPL; }
  HRESULT GetWordCount(ULONG *) override { return E_NOTIMPL; }
  const char16_t *face;
};

TEST(MemoryFonts, FromEachLanguageZeroedOnFailureKeptWithout) {
  Holder h;
  FontLanguage arial(u"Arial"), tahoma(u"Tahoma"), none(nullptr);
  EXPECT_EQ(h.Import()->SetParsers(&arial, &tahoma), S_OK);
  EXPECT_EQ(std::u16string(h.filter->Font(0).lfFaceName), u"Arial");
  EXPECT_EQ(std::u16string(h.filter->Font(1).lfFaceName), u"Tahoma");
  EXPECT_EQ(h.filter->Font(1).lfHeight, -13);
  // The source has no language now, so its font stays Arial. The target has one that fails, so its
  // font is cleared to height 0 and an empty name instead of staying Tahoma.
  EXPECT_EQ(h.Import()->SetParsers(nullptr, &none), S_OK);
  EXPECT_EQ(std::u16string(h.filter->Font(0).lfFaceName), u"Arial");
  EXPECT_EQ(std::u16string(h.filter->Font(1).lfFaceName), u"");
  EXPECT_EQ(h.filter->Font(1).lfHeight, 0);
}

// ---- the result page ----

TEST(MemoryResultPage, ScriptMemberGivesThePageWithTheOpenFile) {
  Holder h;
  ASSERT_EQ(h.Import()->Open(Fixture("memory_utf16.txt").c_str(), nullptr), S_OK);
  IDispatch *dispatch = nullptr;
  // Goes the way a script would: the name is turned into an id, and the id is read as a property
  // without arguments.
  ASSERT_EQ(h.filter->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch)), S_OK);
  BSTR name = SysAllocString(u"ResultPage");
  DISPID id = 0;
  ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
  SysFreeString(name);
  DISPPARAMS none{};
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(dispatch->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
  ASSERT_EQ(result.vt, VT_DISPATCH);
  EXPECT_NE(result.pdispVal, nullptr);
  // Releases the reference to the page that the result holds.
  VariantClear(&result);
  dispatch->Release();
  WCHAR title[32] = {};
  h.filter->ResultPage()->GetTitle(title, 32, nullptr);
  EXPECT_EQ(std::u16string(title), u"TestPlugIn");
  EXPECT_EQ(h.filter->ResultPage()->FileText(), Fixture("memory_utf16.txt"));
  h.Import()->Close();
  // The page follows the filter: once the memory is closed it has no file to show.
  EXPECT_EQ(h.filter->ResultPage()->FileText(), u"");
}

// ---- the corrected copy ----

class Corrections final : public bUnk, public qvtest::vRefusingListReport {
 public:
  struct Item {
    // kind 1 changes the source and 2 the target of the pair with index segment. end is the
    // position after the last character replaced: 0 to 7 covers the seven letters of "Klicken".
    int32_t kind, segment, start, end;
    std::u16string text;
  };
  explicit Corrections(std::vector<Item> items) : items(std::move(items)) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    // One pointer serves both interface ids, so the filter gets the replacements whichever of the
    // two it asks for.
    if (ppv && (IsEqualGuid(riid, IID_IErrorListReport) || IsEqualGuid(riid, IID_IErrorList))) {
      *ppv = static_cast<IErrorListReport *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetReplacement(ULONG n, REPLACEMENT *r) override {
    askedFor = r->sourceFile ? r->sourceFile : u"";
    // The first number past the end gives an error, which is how a caller learns that there are no
    // more corrections.
    if (n >= items.size()) return E_INVALIDARG;
    r->kind = items[n].kind;
    r->segment = items[n].segment;
    r->key1 = items[n].start;
    r->key2 = items[n].end;
    // The text is not copied but points into items, so it is valid only while this list lives and
    // items is not changed.
    r->text = items[n].text.c_str();
    return S_OK;
  }
  std::vector<Item> items;
  std::u16string askedFor;
};

std::string ReadAll(const std::u16string &path) {
  // Binary mode, so that line breaks and marks are compared byte for byte. A file that cannot be
  // read gives an empty string.
  std::ifstream in(Narrow(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the first match only and returns the text unchanged if there is none.
std::string Replaced(std::string text, const std::string &from, const std::string &to) {
  size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Gives the number the member returns, 1 after a written copy and 0 with nothing open, or -1 if
// the result is not an integer at all.
int CleanFile(Holder &h) {
  VARIANT result;
  VariantInit(&result);
  DISPPARAMS none{};
  h.filter->MemberCleanFile(DISPATCH_METHOD, &none, &result);
  return result.vt == VT_I4 ? result.lVal : -1;
}

TEST(MemoryCleanFile, NumberedCopiesWithTheCorrectionsApplied) {
  std::string original = ReadAll(Fixture("memory_1252.txt"));
  std::u16string path = WriteFile("clean.txt", original);
  // Copies from an earlier run would push the numbering on. Cutting three characters keeps the
  // dot, so clean.txt leads to clean.0001.txt.
  std::filesystem::remove(Narrow(path.substr(0, path.size() - 3)) + "0001.txt");
  std::filesystem::remove(Narrow(path.substr(0, path.size() - 3)) + "0002.txt");
  Holder h;
  // Pair 1: the target from its first character to 7 ("Klicken" becomes "Dr\xfccken"), the
  // source's coded text from 0 to 5; the later record of the same side is not applied;
  // another segment's record does not reach into this one.
  auto *list = new Corrections({{2, 1, 0, 7, u"Dr\u00fccken"},
                                {2, 1, 0, 1, u"X"},
                                {1, 1, 0, 5, u"Press"},
                                {1, 9, 0, 3, u"none"}});
  h.filter->SetHost(static_cast<IErrorList *>(list));
  ASSERT_EQ(h.Import()->Open(path.c_str(), nullptr), S_OK);
  EXPECT_EQ(CleanFile(h), 1);
  std::u16string first = path.substr(0, path.size() - 3) + u"0001.txt";
  // The file is in Windows-1252, where the u with two dots is the single byte FC. The literal is
  // split after it because "c" would be read as another hex digit.
  std::string expected = Replaced(Replaced(original, "<Seg L=DE-DE>Klicken", "<Seg L=DE-DE>Dr\xfc" "cken"),
                                  "<Seg L=EN-US>Click", "<Seg L=EN-US>Press");
  EXPECT_EQ(ReadAll(first), expected);
  // The filter has to name the open memory when it asks for corrections, so that the list can tell
  // which file is meant.
  EXPECT_EQ(list->askedFor, path);
  // A second run takes the next free number; the file itself is unchanged.
  EXPECT_EQ(CleanFile(h), 1);
  EXPECT_EQ(ReadAll(path.substr(0, path.size() - 3) + u"0002.txt"), expected);
  EXPECT_EQ(ReadAll(path), original);
  // The filter lets go of the list before the test gives up its own reference.
  h.filter->SetHost(nullptr);
  list->Release();
}

TEST(MemoryCleanFile, WithoutErrorListTheCopyEqualsTheFileInItsEncoding) {
  std::string original = ReadAll(Fixture("memory_utf16.txt"));
  // FF FE is the mark of UTF-16 with the low byte first. The check makes sure that the fixture
  // still covers this encoding.
  ASSERT_EQ(original.substr(0, 2), "\xFF\xFE");
  std::u16string path = WriteFile("clean16.txt", original);
  std::filesystem::remove(Narrow(path.substr(0, path.size() - 3)) + "0001.txt");
  Holder h;
  EXPECT_EQ(CleanFile(h), 0);  // nothing open
  ASSERT_EQ(h.Import()->Open(path.c_str(), nullptr), S_OK);
  EXPECT_EQ(CleanFile(h), 1);
  // Compares all bytes, so the mark has to be written again as well.
  EXPECT_EQ(ReadAll(path.substr(0, path.size() - 3) + u"0001.txt"), original);
}

}  // namespace

namespace {
// ---- files cut off ----

struct CutCase {
  // Serves as the test name and, with .txt added, as the file name, so it may hold only letters,
  // digits and underscores.
  const char *name;
  std::string tail;  // after a whole first unit
  HRESULT opened;
};
void PrintTo(const CutCase &c, std::ostream *os) { *os << c.name; }

class MemoryCut : public testing::TestWithParam<CutCase> {};

TEST_P(MemoryCut, InsideAUnitIsRefusedWithItsReason) {
  const CutCase &c = GetParam();
  // A whole unit comes first, so a refusal is due to the cut at the end and not to a memory
  // without any pairs.
  std::string text = "<RTF Preamble>\r\n<TrU>\r\n<Seg L=EN-US>a\r\n<Seg L=DE-DE>b\r\n</TrU>\r\n" + c.tail;
  Holder h;
  EXPECT_EQ(h.Import()->Open(WriteFile(std::string(c.name) + ".txt", text).c_str(), nullptr), c.opened);
  IErrorInfo *info = nullptr;
  HRESULT asked = h.Import()->QueryInterface(IID_IErrorInfo, reinterpret_cast<void **>(&info));
  if (c.opened == S_OK) {
    // A filter without an error does not offer the interface at all, so asking for it is also the
    // test for an error.
    EXPECT_NE(asked, S_OK);
    return;
  }
  ASSERT_EQ(asked, S_OK);
  BSTR source = nullptr, description = nullptr;
  info->GetSource(&source);
  info->GetDescription(&description);
  EXPECT_EQ(Narrow(source), "The document is incomplete");
  EXPECT_EQ(Narrow(description), "The file ends inside a translation unit");
  SysFreeString(source);
  SysFreeString(description);
  info->Release();
  // Must go from 9 to 0 although the first unit is whole: a memory that is cut off gives no pairs,
  // not just the ones before the cut.
  ULONG count = 9;
  h.Import()->GetSegmentCount(&count);
  EXPECT_EQ(count, 0u);
  h.Import()->Close();
  // Close also drops the stored reason, so a later caller does not see an old error.
  EXPECT_NE(h.Import()->QueryInterface(IID_IErrorInfo, reinterpret_cast<void **>(&info)), S_OK);
}

// What counts is whether the last unit has its </TrU>. The line break after it may be missing, but
// a unit without that line is refused, even if both of its texts seem to be there.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemoryCut,
    testing::Values(CutCase{"Whole", "<TrU>\r\n<Seg L=EN-US>c\r\n<Seg L=DE-DE>d\r\n</TrU>\r\n", S_OK},
                    CutCase{"ClosingLineWithoutBreak", "<TrU>\r\n<Seg L=EN-US>c\r\n<Seg L=DE-DE>d\r\n</TrU>", S_OK},
                    CutCase{"InTheTarget", "<TrU>\r\n<Seg L=EN-US>c\r\n<Seg L=DE-DE>d", E_FAIL},
                    CutCase{"AfterTheOpeningLine", "<TrU>\r\n", E_FAIL}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace

namespace {
// A memory without a mark read as UTF-8 whose text the ANSI code page cannot hold: its
// corrected copy reads back with the same texts (written in UTF-8, not with '?').
TEST(MemoryCleanFile, TextBeyondTheAnsiCodePageIsKept) {
  std::string text =
      "<RTF Preamble>\r\n<TrU>\r\n<Seg L=EN-US>Save the file.\r\n<Seg L=JA-JP>\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4"
      "\xE3\x83\xAB\xE3\x82\x92\xE4\xBF\x9D\xE5\xAD\x98\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x99\xE3\x80\x82\r\n</TrU>\r\n";
  std::u16string path = WriteFile("japanese.txt", text);
  std::u16string copy = path.substr(0, path.size() - 3) + u"0001.txt";
  std::filesystem::remove(Narrow(copy));
  Holder h;
  ASSERT_EQ(h.Import()->Open(path.c_str(), nullptr), S_OK);
  // 0 means that no mark was found, so the encoding of the copy cannot come from a mark.
  ASSERT_EQ(h.filter->EncodingMarker(), 0u);
  EXPECT_EQ(CleanFile(h), 1);
  EXPECT_EQ(ReadAll(copy), text);
  Holder again;
  ASSERT_EQ(again.Import()->Open(copy.c_str(), nullptr), S_OK);
  // Opens the copy with a fresh filter, so the check covers reading back and not only the bytes.
  EXPECT_EQ(GetPair(again.Import(), 0).target, GetPair(h.Import(), 0).target);
}
}  // namespace

namespace {
// A memory in UTF-8 without a mark whose text the ANSI code page could hold: the copy stays
// UTF-8, so that nothing outside the corrected texts changes its bytes.
TEST(MemoryCleanFile, Utf8WithoutAMarkStaysUtf8) {
  // The literal is split before the last "e", which would otherwise be read as a hex digit of
  // \x9F.
  std::string text = "<RTF Preamble>\r\n<TrU>\r\n<Seg L=EN-US>Greetings\r\n<Seg L=DE-DE>Gr\xC3\xBC\xC3\x9F" "e\r\n</TrU>\r\n";
  std::u16string path = WriteFile("utf8.txt", text);
  std::u16string copy = path.substr(0, path.size() - 3) + u"0001.txt";
  std::filesystem::remove(Narrow(copy));
  Holder h;
  ASSERT_EQ(h.Import()->Open(path.c_str(), nullptr), S_OK);
  // Makes sure that the file was read as UTF-8: taken as Windows-1252, the four bytes would give
  // four characters instead of two.
  ASSERT_EQ(GetPair(h.Import(), 0).target, "Gr\xC3\xBC\xC3\x9F" "e");
  EXPECT_EQ(CleanFile(h), 1);
  EXPECT_EQ(ReadAll(copy), text);
}

// A memory without a mark whose UTF-8 text in the ANSI code page would itself be valid UTF-8
// ("Ã¼" is C3 BC there, which reads back as "ü"): the copy keeps UTF-8 and the text.
TEST(MemoryCleanFile, AnsiBytesThatReadAsUtf8AreNotWritten) {
  std::string text = "<RTF Preamble>\r\n<TrU>\r\n<Seg L=EN-US>x\r\n<Seg L=DE-DE>\xC3\x83\xC2\xBC\r\n</TrU>\r\n";
  std::u16string path = WriteFile("mojibake.txt", text);
  std::u16string copy = path.substr(0, path.size() - 3) + u"0001.txt";
  std::filesystem::remove(Narrow(copy));
  Holder h;
  ASSERT_EQ(h.Import()->Open(path.c_str(), nullptr), S_OK);
  // C3 83 and C2 BC are two characters in UTF-8. This confirms that they were decoded once and not
  // a second time, which would leave a single one.
  ASSERT_EQ(GetPair(h.Import(), 0).target, "\xC3\x83\xC2\xBC");
  EXPECT_EQ(CleanFile(h), 1);
  // The bytes must match exactly; a copy in the ANSI code page would be two bytes shorter here.
  EXPECT_EQ(ReadAll(copy), text);
}
}  // namespace
