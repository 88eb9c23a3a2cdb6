// The comment pane of QVNotes loaded by name: made for a caller through CreateObject and as the
// store's script pane, shown in a headless host window, moved from segment to segment, filtered
// by category, adding comments, telling the editor and the script which comment was picked, and
// read whole by the reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>
#include <interfaces/comments.h>
#include <interfaces/componentname.h>
#include <interfaces/plugin.h>
#include <interfaces/proppage.h>
#include <win32/gdi.h>
#include <win32/module.h>
#include <win32/oleauto.h>
#include <win32/qvtest.h>
#include <win32/user.h>
#include "automation/dispatch.h"
#include "gdi/surface_dc.h"
#include "notesfixture.h"
#include "objects/alloc.h"
#include "objects/unk.h"
#include "windows/fakedrawframe.h"
#include "windows/proppage.h"
#include "support/test_env.h"
#include "win32/wstring.h"

namespace qvnotes_pane {
using namespace qvnotes_test;
namespace fs = std::filesystem;

// Must match, character for character, the category text of the last item in kFourComments:
// CPaneHost compares the whole string before it gives out the shown name.
const WCHAR kChangeLog[] = u"{EE8788B9-8AEE-4AD8-94A0-93B1D43513FD}";

// Segment 3 has two comments, segment 5 one of the review; segment 7 one in the change log.
const char kFourComments[] =
    "<item><c>check the term</c><i>3</i></item>"
    "<item><c>term confirmed</c><i>3</i><y>review</y></item>"
    "<item><c>spelling</c><i>5</i><y>review</y></item>"
    "<item><c>segment changed</c><i>7</i><y>{EE8788B9-8AEE-4AD8-94A0-93B1D43513FD}</y><o>Old text</o></item>";

// The handle is a function static, so the module is loaded on the first call and stays loaded for
// all later tests. A failed load or a missing export comes back as null, which SetUp turns into a
// failure.
PFN_DLLGETCLASSOBJECT PaneModule() {
  static HMODULE module = LoadLibraryW((qv::FromUtf8(QV_BIN_DIR) + u"/QVNotes.dll").c_str());
  return module ? reinterpret_cast<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject")) : nullptr;
}

// The pointer returned carries a reference that the caller must release. A null object and a
// refused interface both give null, so one check covers the two.
template <class I>
I *Ask(IUnknown *object, REFIID riid) {
  I *out = nullptr;
  return object && SUCCEEDED(object->QueryInterface(riid, reinterpret_cast<void **>(&out))) ? out : nullptr;
}

// A script member called with arguments in script order.
HRESULT Member(IUnknown *object, const WCHAR *name, std::vector<VARIANT> args, VARIANT *result,
               WORD flags = DISPATCH_METHOD) {
  IDispatchEx *ex = Ask<IDispatchEx>(object, IID_IDispatchEx);
  if (!ex) return E_NOINTERFACE;
  BSTR member = SysAllocString(name);
  DISPID id = 0;
  HRESULT hr = ex->GetDispID(member, 0, &id);
  SysFreeString(member);
  if (SUCCEEDED(hr)) {
    // DISPPARAMS hold the last argument first, so Add(text, 6) travels as {6, text}. The reversed
    // variants are shallow copies that share their strings and objects with args, so only args is
    // cleared below. A property put passes its value the same way, as a plain unnamed argument.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    // This resets the result without freeing what it held, so a caller that owns a string or
    // object there has to clear it first. If the name lookup fails, the result stays untouched and
    // must not be read.
    VariantInit(result);
    hr = ex->InvokeEx(id, 0, flags, &params, result, nullptr, nullptr);
  }
  // The vector is a copy, but its variants hold the caller's own strings and references. They are
  // used up here: a caller must neither clear them nor pass them a second time.
  for (VARIANT &v : args) VariantClear(&v);
  ex->Release();
  return hr;
}

VARIANT Int(LONG n) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = n;
  return v;
}

// The variant owns the new string. Member frees it when the value is passed as an argument.
VARIANT Text(const WCHAR *text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(text);
  return v;
}

// The added reference balances the VariantClear in Member, so the caller's own reference to the
// object is still good after the call.
VARIANT Object(IDispatch *object) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_DISPATCH;
  v.pdispVal = object;
  object->AddRef();
  return v;
}

// "(none)" stands for a failed call or a value that is no string, while a null BSTR counts as the
// empty text. A test can thus tell an empty field from an absent one.
std::u16string TextOf(IUnknown *object, const WCHAR *name) {
  VARIANT result;
  if (FAILED(Member(object, name, {}, &result, DISPATCH_PROPERTYGET)) || result.vt != VT_BSTR) return u"(none)";
  std::u16string text = result.bstrVal ? result.bstrVal : u"";
  VariantClear(&result);
  return text;
}

// The editor window as the pane sees it: it hears the picked comment and names the change log.
class CPaneHost final : public bUnk, public ICommentSelection, public IComponentName {
 public:
  // IComponentName is granted only while names is true, which lets one class play a host with or
  // without category names. Everything not answered here goes on to bUnk.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_ICommentSelection))
      *ppv = static_cast<ICommentSelection *>(this);
    else if (IsEqualGuid(riid, IID_IComponentName) && names)
      *ppv = static_cast<IComponentName *>(this);
    else
      return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT OnCommentSelected(ICommentArray *pane, ULONG index) override {
    picks.push_back({pane, index});
    return S_OK;
  }
  // Any text but the change log's fails, null included, which is how "review" comes to be shown as
  // it is written. The name is allocated with the caller's allocator, because the caller is the
  // one to free it, and has room for the terminator: 10 characters plus 1.
  HRESULT GetNameByText(const WCHAR *identifier, BOOL, IMalloc *allocator, WCHAR **name) override {
    if (!identifier || std::u16string(identifier) != kChangeLog) return E_FAIL;
    const std::u16string shown = u"Change log";
    *name = static_cast<WCHAR *>(allocator->Alloc((shown.size() + 1) * sizeof(WCHAR)));
    std::copy(shown.c_str(), shown.c_str() + shown.size() + 1, *name);
    return S_OK;
  }
  HRESULT GetName(REFCLSID, BOOL, IMalloc *, WCHAR **) override { return E_NOTIMPL; }

  // To have an effect on the pane, set this before Show, which is where the pane gets its host.
  bool names = true;
  // The pane pointers are kept without a reference, for comparison only.
  std::vector<std::pair<ICommentArray *, ULONG>> picks;
};

// A script's event sink: records each OnSelect call with its three arguments.
class CSelectSink final : public bDispatch {
 public:
  // The number itself has no meaning. A caller learns it from GetDispID and hands it back to
  // InvokeEx, so the two need only agree.
  static constexpr DISPID kOnSelect = 77;
  HRESULT GetDispID(BSTR name, DWORD, DISPID *id) override {
    if (!name || std::u16string(name) != u"OnSelect") return DISP_E_UNKNOWNNAME;
    *id = kOnSelect;
    return S_OK;
  }
  HRESULT InvokeEx(DISPID id, LCID, WORD flags, DISPPARAMS *params, VARIANT *, EXCEPINFO *,
                   IServiceProvider *) override {
    if (id != kOnSelect || flags != DISPATCH_METHOD || !params) return DISP_E_MEMBERNOTFOUND;
    // The call and its argument count are recorded before the count is checked, so a call with the
    // wrong number of arguments still shows up in the test instead of looking like no call.
    ++calls;
    arguments = params->cArgs;
    if (params->cArgs != 3) return S_OK;
    // Script order (pane, element, index): DISPPARAMS keep the last first.
    pane = params->rgvarg[2].vt == VT_DISPATCH ? params->rgvarg[2].pdispVal : nullptr;
    // The element belongs to the caller, so its text is read during the call and kept as a copy.
    // Nothing here holds the element afterwards.
    element = params->rgvarg[1].vt == VT_DISPATCH ? TextOf(params->rgvarg[1].pdispVal, u"Comment") : u"(empty)";
    // The index has to arrive as VT_UI4. Another type leaves -99, which no test expects as an
    // index.
    index = params->rgvarg[0].vt == VT_UI4 ? static_cast<LONG>(params->rgvarg[0].ulVal) : -99;
    return S_OK;
  }

  int calls = 0;
  UINT arguments = 0;
  // No reference is taken: the pointer serves only to check which object was passed.
  IDispatch *pane = nullptr;
  std::u16string element;
  LONG index = -99;
};

// Each test gets its own comments object, of which plugIn, files and maker are three interfaces,
// each holding a reference. The pane, page and windows stay null until a test calls NewPane or
// Show, and TearDown cleans up whatever it finds set. A test that releases one of these itself
// must also set the pointer to null.
class PaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    get = PaneModule();
    ASSERT_NE(get, nullptr);
    // The module's entry point is asked directly for the plug-in interface with a null class id,
    // with no class factory in between.
    ASSERT_EQ(get(GUID_NULL, IID_IPlugIn, reinterpret_cast<void **>(&plugIn)), S_OK);
    files = Ask<ICommentFiles>(plugIn, IID_ICommentFiles);
    maker = Ask<IObjectCapabilites>(plugIn, IID_IObjectCapabilites);
    ASSERT_TRUE(files && maker);
    // The folder carries the name of the running test, so side files of different tests do not
    // meet.
    folder = qvtest::FreshFolder(std::string("pane_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    heap = new iMallocHeap;
  }
  // The order matters: the page is deactivated while its parent window still exists, and the pane
  // is told to drop its host before the fixture gives up its own reference to that host. The
  // comments object goes after the pane.
  void TearDown() override {
    if (page) {
      page->Deactivate();
      page->Release();
    }
    if (parent) DestroyWindow(parent);
    if (pane) {
      if (IHostDepends *depends = Ask<IHostDepends>(pane, IID_IHostDepends)) {
        depends->SetHost(nullptr);
        depends->Release();
      }
      pane->Release();
    }
    host->Release();
    for (IUnknown *part : std::initializer_list<IUnknown *>{maker, files, plugIn})
      if (part) part->Release();
    heap->Release();
  }

  // The document's side file with the items, opened; its file index.
  ULONG Open(const std::string &items, const char *stem = "guide") {
    // Only the side file is written. The store is then asked for guide.ttx, a document that is not
    // on disk, and has to find guide.qvcomment beside it.
    WriteText(folder / (std::string(stem) + ".qvcomment"), "<qvcomment><comments>" + items + "</comments></qvcomment>");
    // 99 is no index these tests produce, so an open that sets nothing cannot pass for file 0. The
    // check below is an EXPECT because an ASSERT cannot be used in a function that returns a
    // value.
    ULONG file = 99;
    EXPECT_EQ(files->OpenFile(Document(stem).c_str(), &file), S_OK);
    return file;
  }
  std::u16string Document(const char *stem = "guide") { return Wide(folder / (std::string(stem) + ".ttx")); }

  // The caller owns the reference. Tests store it in the pane member, which TearDown releases.
  ICommentArray *NewPane() {
    ICommentArray *made = nullptr;
    EXPECT_EQ(maker->CreateObject(nullptr, IID_ICommentArray, reinterpret_cast<void **>(&made)), S_OK);
    return made;
  }
  // The pane's page in a host window, with the host set.
  void Show() {
    pane = NewPane();
    ASSERT_NE(pane, nullptr);
    IHostDepends *depends = Ask<IHostDepends>(pane, IID_IHostDepends);
    ASSERT_NE(depends, nullptr);
    // The cast picks one of the host's several IUnknown bases, which would otherwise be ambiguous.
    // The host is set before the page is activated, so the first fill of the category box can
    // already use its names.
    EXPECT_EQ(depends->SetHost(static_cast<ICommentSelection *>(host)), S_OK);
    depends->Release();
    parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPEDWINDOW, 0, 0, 420, 360, nullptr, nullptr, nullptr, nullptr);
    page = Ask<IPropertyPage>(pane, IID_IPropertyPage);
    ASSERT_NE(page, nullptr);
    RECT area{0, 0, 346, 270};
    ASSERT_EQ(page->Activate(parent, &area, FALSE), S_OK);
    IOleWindow *window = Ask<IOleWindow>(pane, IID_IOleWindow);
    // This is the page's own window inside parent. The controls are its children, so Item and the
    // hand-sent WM_COMMAND messages go through it.
    window->GetWindow(&shown);
    window->Release();
    ASSERT_NE(shown, nullptr);
    page->Show(SW_SHOW);
    ShowWindow(parent, SW_SHOWNOACTIVATE);
    UpdateWindow(parent);
  }
  // The ids used by the tests: 101 the list, 102 the text field, 103 the add button, 104 the
  // show-all check box, 105 the file index, 106 the segment, 107 the category box.
  HWND Item(UINT id) const { return GetDlgItem(shown, static_cast<int>(id)); }
  // A leading asterisk means the entry is selected, which is how the pane marks the comments of
  // its segment. LB_GETTEXT takes no buffer length, so test comments must stay below 128
  // characters.
  std::vector<std::u16string> Listed() const {
    std::vector<std::u16string> texts;
    HWND list = Item(101);
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT k = 0; k < count; ++k) {
      WCHAR text[128] = {};
      SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(text));
      const bool marked = SendMessageW(list, LB_GETSEL, static_cast<WPARAM>(k), 0) > 0;
      texts.push_back((marked ? u"*" : u"") + std::u16string(text));
    }
    return texts;
  }
  // The chosen entry gets a leading ">". With no choice CB_GETCURSEL gives -1 and nothing is
  // marked. The limit of 127 characters holds here too, since CB_GETLBTEXT takes no length either.
  std::vector<std::u16string> Categories() const {
    std::vector<std::u16string> texts;
    HWND box = Item(107);
    const LRESULT count = SendMessageW(box, CB_GETCOUNT, 0, 0);
    const LRESULT chosen = SendMessageW(box, CB_GETCURSEL, 0, 0);
    for (LRESULT k = 0; k < count; ++k) {
      WCHAR text[128] = {};
      SendMessageW(box, CB_GETLBTEXT, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(text));
      texts.push_back((k == chosen ? u">" : u"") + std::u16string(text));
    }
    return texts;
  }
  std::u16string WindowTextOf(UINT id) const {
    WCHAR text[128] = {};
    GetWindowTextW(Item(id), text, 128);
    return text;
  }
  // The user picks an entry of the category box.
  void PickCategory(int entry) {
    // Setting the selection by message sends no notification to the parent, so the one a user's
    // choice would cause is sent by hand. Entries count from 0, which is "All comments".
    SendMessageW(Item(107), CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
    SendMessageW(shown, WM_COMMAND, MAKEWPARAM(107, CBN_SELENDOK), reinterpret_cast<LPARAM>(Item(107)));
  }
  void Type(const WCHAR *text) {
    // The characters go straight to the text field, so it needs no keyboard focus, and each is
    // handled before the next is sent.
    for (const WCHAR *c = text; *c; ++c) SendMessageW(Item(102), WM_CHAR, *c, 1);
  }
  // The user clicks list entry k.
  void ClickEntry(int k) {
    // The entry's rectangle is in the list's client coordinates, the same that mouse messages use,
    // so no conversion is needed. A failed ASSERT leaves only this helper, not the test that
    // called it.
    HWND list = Item(101);
    RECT item{};
    ASSERT_NE(SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(&item)), LB_ERR);
    const LPARAM at = MAKELPARAM(item.left + 4, (item.top + item.bottom) / 2);
    SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(list, WM_LBUTTONUP, 0, at);
  }
  // The result code is left out because a segment without comments answers S_FALSE, which is no
  // error. A call that writes nothing leaves 99, so it cannot look like a count of 0.
  ULONG SegmentCount(ULONG file, ULONG segment) {
    ULONG count = 99;
    pane->GetSegmentCommentCount(file, segment, &count);
    return count;
  }

  PFN_DLLGETCLASSOBJECT get = nullptr;
  IPlugIn *plugIn = nullptr;
  ICommentFiles *files = nullptr;
  IObjectCapabilites *maker = nullptr;
  // Made with the fixture, ahead of SetUp, so a test can change it before the pane sees it.
  // TearDown gives up this reference.
  CPaneHost *host = new CPaneHost;
  ICommentArray *pane = nullptr;
  IPropertyPage *page = nullptr;
  HWND parent = nullptr, shown = nullptr;
  fs::path folder;
  iMallocHeap *heap = nullptr;
};

using Strings = std::vector<std::u16string>;

TEST_F(PaneTest, ThePaneIsAPageOfItsOwn) {
  pane = NewPane();
  ASSERT_NE(pane, nullptr);
  IPersist *persist = Ask<IPersist>(pane, IID_IPersist);
  ASSERT_NE(persist, nullptr);
  CLSID clsid{};
  ASSERT_EQ(persist->GetClassID(&clsid), S_OK);
  const CLSID kPane = {0x3C59E102, 0xF7AC, 0x4F4A, {0x77, 0x86, 0xED, 0xED, 0x4D, 0x46, 0x66, 0xDD}};
  EXPECT_TRUE(IsEqualGuid(clsid, kPane));
  persist->Release();
  page = Ask<IPropertyPage>(pane, IID_IPropertyPage);
  ASSERT_NE(page, nullptr);
  PROPPAGEINFO info{};
  info.cb = sizeof(info);
  ASSERT_EQ(page->GetPageInfo(&info), S_OK);
  EXPECT_EQ(std::u16string(info.pszTitle), u"Comments");
  FreePropPageInfo(&info);
  // The list font outlives the pane in a script that kept it; its changes tell nobody.
  VARIANT font;
  ASSERT_EQ(Member(pane, u"ListFont", {}, &font, DISPATCH_PROPERTYGET), S_OK);
  ASSERT_EQ(font.vt, VT_DISPATCH);
  // The pane has to be gone before the font is changed below. Clearing both pointers keeps
  // TearDown from releasing them again.
  page->Release();
  page = nullptr;
  pane->Release();
  pane = nullptr;
  VARIANT result;
  EXPECT_EQ(Member(font.pdispVal, u"Size", {Int(20)}, &result, DISPATCH_PROPERTYPUT), S_OK);
  VariantClear(&result);
  VariantClear(&font);
}

TEST_F(PaneTest, SetSegmentMarksTheSegmentsCommentsAndShowAllListsTheOthers) {
  const ULONG file = Open(kFourComments);
  Show();
  // No segment yet: nothing listed, nothing to add to.
  EXPECT_EQ(Listed(), Strings{});
  EXPECT_FALSE(IsWindowEnabled(Item(102)));
  EXPECT_FALSE(IsWindowEnabled(Item(103)));
  EXPECT_EQ(WindowTextOf(105), u"-1");
  ASSERT_EQ(pane->SetSegment(static_cast<LONG>(file), 3), S_OK);
  EXPECT_EQ(Listed(), (Strings{u"*check the term", u"*term confirmed"}));
  EXPECT_EQ(WindowTextOf(105), u"0");
  EXPECT_EQ(WindowTextOf(106), u"3");
  EXPECT_TRUE(IsWindowEnabled(Item(102)));
  EXPECT_FALSE(IsWindowEnabled(Item(103)));  // no text yet
  EXPECT_EQ(SegmentCount(file, 3), 2u);
  EXPECT_EQ(pane->GetSegmentCommentCount(file, 4, nullptr), E_POINTER);
  // Starting at 9 shows that the 0 is written by the call. A segment with no comments and a file
  // that was never opened both give S_FALSE.
  ULONG count = 9;
  EXPECT_EQ(pane->GetSegmentCommentCount(file, 4, &count), S_FALSE);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(pane->GetSegmentCommentCount(file + 1, 3, &count), S_FALSE);
  // The check box lists the comments of the other segments too, unmarked.
  SendMessageW(Item(104), BM_CLICK, 0, 0);
  EXPECT_EQ(Listed(), (Strings{u"*check the term", u"*term confirmed", u"spelling", u"segment changed"}));
  VARIANT result;
  ASSERT_EQ(Member(pane, u"ShowAll", {}, &result, DISPATCH_PROPERTYGET), S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, 1);
  ASSERT_EQ(Member(pane, u"ShowAll", {Int(0)}, &result, DISPATCH_PROPERTYPUT), S_OK);
  // The property and the check box are one state: a script that turns ShowAll off also clears the
  // tick.
  EXPECT_EQ(SendMessageW(Item(104), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  ASSERT_EQ(Member(pane, u"SegmentIndex", {Int(5)}, &result, DISPATCH_PROPERTYPUT), S_OK);
  // The put hands back the new value, as VT_UI4 although it was given as VT_I4. Only the segment
  // changes; the pane stays on the same file.
  EXPECT_EQ(result.vt, VT_UI4);
  EXPECT_EQ(result.ulVal, 5u);
  EXPECT_EQ(Listed(), Strings{u"*spelling"});
  EXPECT_EQ(WindowTextOf(106), u"5");
}

// The box lists every category with its shown name; picking one leaves only its comments,
// in the list and in the count; the default category holds the comments that name none.
TEST_F(PaneTest, TheCategoryBoxFiltersListAndCount) {
  const ULONG file = Open(kFourComments);
  Show();
  ASSERT_EQ(pane->SetSegment(static_cast<LONG>(file), 3), S_OK);
  // With all segments listed, the filter's effect can be seen beyond segment 3.
  SendMessageW(Item(104), BM_CLICK, 0, 0);
  EXPECT_EQ(Categories(), (Strings{u">All comments", u"User comments", u"review", u"Change log"}));
  // Each row gives the entry picked, the list it must leave and the counts for segments 3 and 7.
  // Entry 2, review, keeps the second and third comments, of which one is on segment 3 and none on
  // 7. The last row returns to entry 0 to show that the filter can be lifted.
  const struct {
    int entry;
    Strings listed;
    ULONG onSegment3, onSegment7;
  } cases[] = {
      {1, {u"*check the term"}, 1, 0},
      {2, {u"*term confirmed", u"spelling"}, 1, 0},
      {3, {u"segment changed"}, 0, 1},
      {0, {u"*check the term", u"*term confirmed", u"spelling", u"segment changed"}, 2, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.entry);
    PickCategory(c.entry);
    EXPECT_EQ(Listed(), c.listed);
    EXPECT_EQ(SendMessageW(Item(107), CB_GETCURSEL, 0, 0), c.entry);
    EXPECT_EQ(SegmentCount(file, 3), c.onSegment3);
    EXPECT_EQ(SegmentCount(file, 7), c.onSegment7);
  }
}

// A host with a look: its interface font becomes the list font.
TEST_F(PaneTest, TheLooksInterfaceFontBecomesTheListFont) {
  wintest::FakeDrawFrame look;
  look.answersInterfaceFont = true;
  const std::u16string face = u"Look Sans";
  std::copy(face.c_str(), face.c_str() + face.size() + 1, look.font.lfFaceName);
  look.font.lfHeight = -15;
  wintest::FrameHost frameHost(&look);
  pane = NewPane();
  VARIANT font;
  ASSERT_EQ(Member(pane, u"ListFont", {}, &font, DISPATCH_PROPERTYGET), S_OK);
  ASSERT_EQ(font.vt, VT_DISPATCH);
  // The font object is fetched before the host is set, and must not have the look's face yet, or
  // the check after SetHost would prove nothing.
  EXPECT_NE(TextOf(font.pdispVal, u"Name"), face);
  IHostDepends *depends = Ask<IHostDepends>(pane, IID_IHostDepends);
  ASSERT_EQ(depends->SetHost(&frameHost), S_OK);
  // The name is read through the object fetched earlier, so the pane must change that font in
  // place. Replacing it would leave scripts holding an outdated one.
  EXPECT_EQ(TextOf(font.pdispVal, u"Name"), face);
  // frameHost and look live on this function's stack and end before TearDown runs, so the pane
  // must let go of them here.
  depends->SetHost(nullptr);
  depends->Release();
  VariantClear(&font);
}

// Without the editor's category names the box shows the raw category.
TEST_F(PaneTest, WithoutTheCategoryNamesTheBoxShowsTheRawCategory) {
  host->names = false;
  Open(kFourComments);
  Show();
  EXPECT_EQ(Categories(), (Strings{u">All comments", u"User comments", u"review", kChangeLog}));
}

// The first click is sent to the page as a WM_COMMAND because a disabled button ignores a real
// one. That way the page's own check for an empty text is tested, not just the button's state.
TEST_F(PaneTest, AddingFromThePageCountsAtOnceAndRefusesAnEmptyText) {
  const ULONG file = Open(kFourComments);
  Show();
  ASSERT_EQ(pane->SetSegment(static_cast<LONG>(file), 3), S_OK);
  // Nothing typed: the button is off, and a click anyway adds nothing.
  SendMessageW(shown, WM_COMMAND, MAKEWPARAM(103, BN_CLICKED), reinterpret_cast<LPARAM>(Item(103)));
  ULONG count = 0;
  EXPECT_EQ(pane->GetCount(&count), S_OK);
  EXPECT_EQ(count, 4u);
  Type(u"ask the client");
  EXPECT_TRUE(IsWindowEnabled(Item(103)));
  SendMessageW(Item(103), BM_CLICK, 0, 0);
  EXPECT_EQ(pane->GetCount(&count), S_OK);
  EXPECT_EQ(count, 5u);
  // The new comment is the fifth in the store but third in the list, since those of segments 5 and
  // 7 are not shown. The caret moves to it, at index 2.
  EXPECT_EQ(Listed(), (Strings{u"*check the term", u"*term confirmed", u"*ask the client"}));
  EXPECT_EQ(SendMessageW(Item(101), LB_GETCARETINDEX, 0, 0), 2);
  EXPECT_EQ(WindowTextOf(102), u"");
  EXPECT_FALSE(IsWindowEnabled(Item(103)));
  // The new comment lies outside the file's loaded range and counts all the same.
  EXPECT_EQ(SegmentCount(file, 3), 3u);
  EXPECT_EQ(files->IsModified(), S_OK);
}

TEST_F(PaneTest, ScriptAddUsesThePanesSegmentUnlessGivenOne) {
  const ULONG file = Open(kFourComments);
  pane = NewPane();
  VARIANT result;
  // No segment yet (file -1): nothing added.
  ASSERT_EQ(Member(pane, u"Add", {Text(u"too early")}, &result), S_OK);
  EXPECT_EQ(result.lVal, 0);
  ASSERT_EQ(pane->SetSegment(static_cast<LONG>(file), 5), S_OK);
  // The pane stands on segment 5. One argument adds there, a second names another segment and a
  // third another file; an empty text or an unknown file adds nothing and still succeeds with 0.
  // Member uses up the strings of a row, so each row can be passed only once.
  const struct {
    std::vector<VARIANT> args;
    LONG added;
  } cases[] = {
      {{Text(u"on five")}, 1},
      {{Text(u"on six"), Int(6)}, 1},
      {{Text(u"on six of the file"), Int(6), Int(static_cast<LONG>(file))}, 1},
      {{Text(u"")}, 0},
      {{Text(u"no such file"), Int(6), Int(4)}, 0},
  };
  for (const auto &c : cases) {
    ASSERT_EQ(Member(pane, u"Add", c.args, &result), S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, c.added);
  }
  EXPECT_EQ(Member(pane, u"Add", {}, &result), DISP_E_BADCALLEE);
  // Segment 5 has its loaded comment and "on five"; segment 6 has the two added above.
  EXPECT_EQ(SegmentCount(file, 5), 2u);
  EXPECT_EQ(SegmentCount(file, 6), 2u);
}

TEST_F(PaneTest, PickingACommentTellsTheEditorAndTheScript) {
  const ULONG file = Open(kFourComments);
  Show();
  auto *sink = new CSelectSink;
  VARIANT result;
  // The put returns the sink as its value, with a reference that the VariantClear below gives
  // back.
  ASSERT_EQ(Member(pane, u"Events", {Object(sink->AsDispatch())}, &result, DISPATCH_PROPERTYPUT), S_OK);
  EXPECT_EQ(result.vt, VT_DISPATCH);
  VariantClear(&result);
  ASSERT_EQ(pane->SetSegment(static_cast<LONG>(file), 3), S_OK);
  ClickEntry(1);
  ASSERT_EQ(host->picks.size(), 1u);
  EXPECT_EQ(host->picks[0].first, pane);
  // The editor is told the comment's index in the store. For segment 3 it equals the list
  // position, because its comments come first.
  EXPECT_EQ(host->picks[0].second, 1u);
  ASSERT_EQ(sink->calls, 1);
  EXPECT_EQ(sink->arguments, 3u);
  // The sink received an IDispatch pointer, which may differ from the ICommentArray pointer of the
  // same object, so the pane is asked for the same interface before comparing.
  IDispatch *asDispatch = Ask<IDispatch>(pane, IID_IDispatch);
  EXPECT_EQ(sink->pane, asDispatch);
  asDispatch->Release();
  EXPECT_EQ(sink->element, u"term confirmed");
  EXPECT_EQ(sink->index, 1);
  // Without a sink the editor still hears of it.
  ASSERT_EQ(Member(pane, u"Events", {Int(0)}, &result, DISPATCH_PROPERTYPUT), S_OK);
  EXPECT_EQ(result.vt, VT_EMPTY);
  ClickEntry(0);
  EXPECT_EQ(host->picks.size(), 2u);
  EXPECT_EQ(sink->calls, 1);
  sink->Release();
}

// The comment elements by index: every field read from the store when asked.
TEST_F(PaneTest, TheIndexMembersGiveCommentElements) {
  Open(kFourComments);
  pane = NewPane();
  VARIANT result;
  ASSERT_EQ(Member(pane, u"length", {}, &result, DISPATCH_PROPERTYGET), S_OK);
  EXPECT_EQ(result.vt, VT_UI4);
  EXPECT_EQ(result.ulVal, 4u);
  // The member's name is the index, counted from 0, so "3" is the last of the four.
  ASSERT_EQ(Member(pane, u"3", {}, &result, DISPATCH_PROPERTYGET), S_OK);
  ASSERT_EQ(result.vt, VT_DISPATCH);
  // The element takes over the reference held in result, so result is not cleared; the Release
  // further down gives it back.
  IDispatch *element = result.pdispVal;
  EXPECT_EQ(TextOf(element, u"Comment"), u"segment changed");
  EXPECT_EQ(TextOf(element, u"Original"), u"Old text");
  EXPECT_EQ(TextOf(element, u"FileName"), Document());
  EXPECT_EQ(TextOf(element, u"CommentFile"), Wide(folder / "guide.qvcomment"));
  VARIANT field;
  ASSERT_EQ(Member(element, u"SegmentIndex", {}, &field, DISPATCH_PROPERTYGET), S_OK);
  EXPECT_EQ(field.vt, VT_UI4);
  EXPECT_EQ(field.ulVal, 7u);
  // Gone with the store's comments: no segment, no texts, the same index.
  ASSERT_EQ(files->CloseAll(), S_OK);
  ASSERT_EQ(Member(element, u"SegmentIndex", {}, &field, DISPATCH_PROPERTYGET), S_OK);
  // The type changes with the value: VT_UI4 for a real segment, VT_I4 for the -1 of a comment that
  // is gone.
  EXPECT_EQ(field.vt, VT_I4);
  EXPECT_EQ(field.lVal, -1);
  EXPECT_EQ(TextOf(element, u"Comment"), u"");
  ASSERT_EQ(Member(element, u"Index", {}, &field, DISPATCH_PROPERTYGET), S_OK);
  EXPECT_EQ(field.ulVal, 3u);
  element->Release();
  ASSERT_EQ(Member(pane, u"3", {}, &result, DISPATCH_PROPERTYGET), S_OK);
  // An index that no longer exists is not an error for the script: the call succeeds with an empty
  // value.
  EXPECT_EQ(result.vt, VT_EMPTY);
}

// The reports' path: every comment of every open file, the texts as copies of the caller.
TEST_F(PaneTest, ReportsReadEveryCommentThroughTheArray) {
  Open(kFourComments);
  const ULONG other = Open("<item><c>other file</c><i>0</i></item>", "manual");
  Show();
  ULONG count = 0;
  ASSERT_EQ(pane->GetCount(&count), S_OK);
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(pane->GetCount(nullptr), E_POINTER);
  COMMENT_INFO info{};
  info.size = sizeof(info);
  const DWORD all = COMMENTINFO_TEXT | COMMENTINFO_FILEINDEX | COMMENTINFO_SEGMENT | COMMENTINFO_DOCUMENT |
                    COMMENTINFO_SIDEFILE | COMMENTINFO_ORIGINAL;
  // Index 4 is the comment of the second file, after the four of the first. Texts that are copied
  // out need an allocator, so a null one is refused.
  EXPECT_EQ(pane->GetComment(4, all, nullptr, &info), E_POINTER);
  ASSERT_EQ(pane->GetComment(4, all & ~COMMENTINFO_ORIGINAL, heap, &info), S_OK);
  EXPECT_EQ(std::u16string(info.text), u"other file");
  EXPECT_EQ(info.fileIndex, other);
  EXPECT_EQ(std::u16string(info.documentPath), Document("manual"));
  EXPECT_EQ(std::u16string(info.sideFilePath), Wide(folder / "manual.qvcomment"));
  for (WCHAR *text : {info.text, info.documentPath, info.sideFilePath}) heap->Free(text);
  info = COMMENT_INFO{};
  info.size = sizeof(info);
  ASSERT_EQ(pane->GetComment(0, all, heap, &info), S_FALSE);  // it has no original
  // S_FALSE means that some of the requested fields were not filled, and the flags then name those
  // that were. Only those may be read or freed.
  EXPECT_EQ(info.flags, all & ~COMMENTINFO_ORIGINAL);
  for (WCHAR *text : {info.text, info.documentPath, info.sideFilePath}) heap->Free(text);
  // The original is given without an allocator and is not freed here, unlike the other three
  // texts.
  EXPECT_EQ(pane->GetComment(3, COMMENTINFO_ORIGINAL, nullptr, &info), S_OK);
  EXPECT_EQ(std::u16string(info.original), u"Old text");
  EXPECT_EQ(pane->GetComment(5, COMMENTINFO_SEGMENT, nullptr, &info), E_FAIL);
  info.size = 40;
  EXPECT_EQ(pane->GetComment(0, COMMENTINFO_SEGMENT, nullptr, &info), E_INVALIDARG);
  EXPECT_EQ(pane->GetComment(0, COMMENTINFO_SEGMENT, nullptr, nullptr), E_POINTER);
  // A comment the category filter hides fills nothing, whatever the record held.
  info.size = sizeof(info);
  // The record is filled with every flag and a bad pointer first, so the flags of 0 can only come
  // from the call. The text must then be neither read nor freed.
  info.flags = all;
  info.text = reinterpret_cast<WCHAR *>(1);
  PickCategory(2);  // review
  EXPECT_EQ(pane->GetComment(0, COMMENTINFO_TEXT, heap, &info), S_FALSE);
  EXPECT_EQ(info.flags, 0u);
}

// The store's own pane for scripts: the same one every time, with no segment after Empty; let
// go by the store, it answers nothing and never touches the store again.
TEST_F(PaneTest, TheScriptPaneIsDetachedWhenTheStoreGoes) {
  const ULONG file = Open(kFourComments);
  IDispatch *script = Ask<IDispatch>(plugIn, IID_IDispatch);
  VARIANT first, second;
  ASSERT_EQ(Member(script, u"Array", {}, &first, DISPATCH_PROPERTYGET), S_OK);
  ASSERT_EQ(Member(script, u"Array", {}, &second, DISPATCH_PROPERTYGET), S_OK);
  ASSERT_EQ(first.vt, VT_DISPATCH);
  EXPECT_EQ(first.pdispVal, second.pdispVal);
  VariantClear(&second);
  // Borrowed from first, whose reference keeps the script pane alive until the end of the test.
  IDispatch *scriptPane = first.pdispVal;
  ICommentArray *array = Ask<ICommentArray>(scriptPane, IID_ICommentArray);
  ASSERT_NE(array, nullptr);
  ASSERT_EQ(array->SetSegment(static_cast<LONG>(file), 3), S_OK);
  VARIANT result;
  ASSERT_EQ(Member(script, u"Empty", {}, &result), S_OK);
  ASSERT_EQ(Member(scriptPane, u"FileIndex", {}, &result, DISPATCH_PROPERTYGET), S_OK);
  // This is -1 read as unsigned: the pane has no file.
  EXPECT_EQ(result.ulVal, 0xFFFFFFFFu);
  Open(kFourComments);
  ASSERT_EQ(Member(scriptPane, u"length", {}, &result, DISPATCH_PROPERTYGET), S_OK);
  // Empty takes the segment away but leaves the pane attached, so it sees the file opened again.
  EXPECT_EQ(result.ulVal, 4u);
  // Every reference to the comments object goes: the store with it.
  script->Release();
  // These are the last references to the comments object, so the store ends here while array and
  // first still hold the pane. The pointers are cleared for TearDown.
  for (IUnknown **part : {reinterpret_cast<IUnknown **>(&maker), reinterpret_cast<IUnknown **>(&files),
                          reinterpret_cast<IUnknown **>(&plugIn)}) {
    (*part)->Release();
    *part = nullptr;
  }
  ULONG count = 0;
  COMMENT_INFO info{};
  info.size = sizeof(info);
  EXPECT_EQ(array->GetCount(&count), E_FAIL);
  EXPECT_EQ(array->GetComment(0, COMMENTINFO_SEGMENT, heap, &info), E_FAIL);
  EXPECT_EQ(array->SetSegment(0, 3), E_FAIL);
  EXPECT_EQ(array->GetSegmentCommentCount(0, 3, &count), E_FAIL);
  IHostDepends *depends = Ask<IHostDepends>(array, IID_IHostDepends);
  ASSERT_NE(depends, nullptr);
  EXPECT_EQ(depends->SetHost(static_cast<ICommentSelection *>(host)), E_FAIL);
  depends->Release();
  IDispatchEx *ex = Ask<IDispatchEx>(scriptPane, IID_IDispatchEx);
  BSTR name = SysAllocString(u"length");
  DISPID id = 0;
  EXPECT_EQ(ex->GetDispID(name, 0, &id), E_FAIL);
  SysFreeString(name);
  // Names can no longer be looked up, so the members are called by number, to show that the calls
  // themselves fail as well.
  for (DISPID member : {3, 4, 10, 0x1000}) {
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VariantInit(&result);
    EXPECT_EQ(ex->InvokeEx(member, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), E_FAIL) << member;
  }
  ex->Release();
  array->Release();
  VariantClear(&first);
}

// ---- end to end ----

// A headless host makes a pane for an open side file, moves it to segment 3 and sees its two
// comments marked, types a comment and adds it (counted, and saved as a third item), then
// picks a category and sees only its comments.
TEST_F(PaneTest, AHeadlessHostAddsAndFiltersTheCommentsOfASegment) {
  const ULONG file = Open(
      "<item><c>check the term</c><i>3</i></item>"
      "<item><c>term confirmed</c><i>3</i><y>review</y></item>");
  Show();
  ASSERT_EQ(pane->SetSegment(static_cast<LONG>(file), 3), S_OK);
  ASSERT_EQ(Listed(), (Strings{u"*check the term", u"*term confirmed"}));
  UpdateWindow(parent);
  const std::string shot = qvtest::Home() + "/comment_pane.png";
  ASSERT_TRUE(qvtest::ui::CaptureWindow(shown, shot));
  // Both entries are drawn marked: the highlight colour behind their text.
  HBITMAP image = qv::gdi::ReadPng(shot);
  ASSERT_NE(image, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, image);
  HWND list = Item(101);
  for (int k = 0; k < 2; ++k) {
    RECT item{};
    SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(&item));
    // A RECT is handled as two points, its corners, and moved from the list's coordinates to those
    // of the page window, which is what the picture shows.
    MapWindowPoints(list, shown, reinterpret_cast<POINT *>(&item), 2);
    // The sample lies 3 pixels from the right edge, beyond the short texts, so it reads the
    // background and not a letter.
    EXPECT_EQ(GetPixel(dc, item.right - 3, (item.top + item.bottom) / 2), GetSysColor(COLOR_HIGHLIGHT)) << k;
  }
  RECT below{};
  SendMessageW(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&below));
  MapWindowPoints(list, shown, reinterpret_cast<POINT *>(&below), 2);
  // A point 6 pixels under the second entry must be plain, or a list painted wholly in the
  // highlight colour would pass.
  EXPECT_NE(GetPixel(dc, below.right - 3, below.bottom + 6), GetSysColor(COLOR_HIGHLIGHT));
  // The bitmap has to be taken out of the device context before it can be deleted.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(image);

  Type(u"ask the client");
  SendMessageW(Item(103), BM_CLICK, 0, 0);
  EXPECT_EQ(Listed(), (Strings{u"*check the term", u"*term confirmed", u"*ask the client"}));
  EXPECT_EQ(SegmentCount(file, 3), 3u);
  ASSERT_EQ(files->SaveFile(Document().c_str()), S_OK);
  const std::string saved = ReadXml(folder / "guide.qvcomment");
  // The two loaded items and the new one: saving rewrites the side file without losing or doubling
  // any.
  EXPECT_EQ(CountOf(saved, "<item>"), 3u) << saved;
  EXPECT_NE(saved.find("<c>ask the client</c><i>3</i>"), std::string::npos) << saved;

  // The added comment names no category, so it falls under "User comments" and the box gains no
  // entry. Picking review therefore leaves one comment out of three.
  EXPECT_EQ(Categories(), (Strings{u">All comments", u"User comments", u"review"}));
  PickCategory(2);
  EXPECT_EQ(Listed(), Strings{u"*term confirmed"});
  EXPECT_EQ(SegmentCount(file, 3), 1u);
}

}  // namespace qvnotes_pane
