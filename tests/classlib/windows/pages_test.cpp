// Settings pages: the page interfaces' identifiers and layouts; the page's value flow
// between the settings element, its fields and its controls; anchoring and captions.
#include <ostream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <win32/win32.h>

#include "interfaces/helpsystem.h"
#include "interfaces/proppage.h"
#include "interfaces/translate.h"
#include "objects/unk.h"
#include "support/testdoc.h"
#include "windows/proppage.h"
#include "windows/pagedispatch.h"
#include "windows/pageframe.h"
#include "windows/pagetitle.h"
#include "windows/testpage.h"
#include "windows/windows_rc.h"
#include "windows/xmlfind.h"

namespace {

// Checks identifiers and structure layout first, then drives a page mostly without its modal
// frame. The fixture hands the page a document and an element but loads nothing, so each test
// chooses the order of LoadValues, Activate, Show and SaveValues. Values travel from the element
// to the fields on loading, from the fields to the controls on filling, and back the same way on
// saving. The page logs a letter for each hook it runs, and its flags tell which stage it has
// reached; the table of life cases compares both after every step. Later tests cover titles,
// scripting, keys, fonts, anchoring and tab order.
TEST(PageInterfaces, IdentifiersAndLayout) {
  const struct {
    const GUID *id;
    const char16_t *text;
  } cases[] = {
      {&IID_IPropertyValidate, u"{76C6D419-6ADF-4D5C-BFF9-2C7AA91328C0}"},
      {&IID_IPropertyValidateStore, u"{FC35A4DA-F7F4-43CF-AD84-CD446B1B998F}"},
      {&IID_IPropertyValidateWizard, u"{001CF15D-1CE7-1793-9101-9005C99B59FB}"},
      {&IID_IWindow, u"{D80219D8-A742-4CB9-95EF-BE23E3462F93}"},
      {&IID_ITranslateStringW, u"{84EB6877-A9F2-4C1F-8253-E68C646C23AB}"},
      {&IID_IHelpSystem, u"{18FCA3D1-B1FD-4B66-8FD7-34A66155B112}"},
      {&IID_IPropertyPage, u"{B196B28D-BAB4-101A-B69C-00AA00341D07}"},
      {&IID_IPropertyPageSite, u"{B196B28C-BAB4-101A-B69C-00AA00341D07}"},
      {&IID_IOleWindow, u"{00000114-0000-0000-C000-000000000046}"},
      {&IID_IExtractIconW, u"{000214FA-0000-0000-C000-000000000046}"},
  };
  for (const auto &c : cases) {
    WCHAR text[40] = {};
    // The text form has 38 characters, and the count returned includes the terminating null.
    ASSERT_EQ(StringFromGUID2(*c.id, text, 40), 39);
    EXPECT_EQ(std::u16string(text), c.text);
  }
  // This is the 64-bit layout: cb is padded to 8 bytes, the title pointer follows, size starts at
  // 16, two more pointers at 24 and 32, and the help context at 40 is padded up to 48.
  EXPECT_EQ(sizeof(PROPPAGEINFO), 48u);
  EXPECT_EQ(offsetof(PROPPAGEINFO, size), 16u);
  EXPECT_EQ(offsetof(PROPPAGEINFO, dwHelpContext), 40u);
}

using wintest::CTestPage;

// In the short form used by the life cases these values read "42/1".
const char kPageSettings[] = "<settings><page><val Name=\"count\">42</val><val Name=\"check\">1</val></page></settings>";

// Owns one reference each on the page and the element. Tests that need a window call Activate with
// the fixture's parent.
class PageLife : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(doc.loaded, S_OK);
    const WCHAR *path[] = {u"settings", nullptr, nullptr, u"page", nullptr, nullptr};
    ASSERT_EQ(XmlFindNode(doc.doc, doc.root, path, 6, &element, FALSE), S_OK);
    // Created without WS_VISIBLE, so it stays off the screen and only serves as a parent.
    parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    page = new CTestPage;
    IUnknown *objects[] = {static_cast<IQVXmlDocument *>(doc.doc), element};
    ASSERT_EQ(page->SetObjects(2, objects), S_OK);
  }
  void TearDown() override {
    // A test may have destroyed the window already or never created one. Where it still exists it
    // goes first, while the page object is alive to handle its messages.
    if (page->GetHwnd() && IsWindow(page->GetHwnd())) DestroyWindow(page->GetHwnd());
    static_cast<IPropertyPage *>(page)->Release();
    element->Release();
    DestroyWindow(parent);
  }
  HWND Item(int id) { return GetDlgItem(page->GetHwnd(), id); }

  qvtest::Doc doc{kPageSettings};
  IQVXmlNode *element = nullptr;
  HWND parent = nullptr;
  CTestPage *page = nullptr;
};

// One action and what it must leave behind. An empty hook text means that no hook may run. In the
// flags 0x1 is dirty, 0x8 loaded, 0x10 filled and 0x20 activated, so 0x38 is a loaded page that
// has been filled and shown.
struct LifeStep {
  const char *step;     // load, create, show, hide, save, apply, dirty, markonload, destroy, type
  const char *hooks;    // the hooks it runs
  DWORD flags;          // page flags afterwards (dirty, loaded, filled, activated)
};

struct LifeCase {
  const char *name;
  std::vector<LifeStep> steps;
  // Written as count/check, so "7/0" means that both typed values arrived.
  const char *saved;  // what the element holds at the end
};

// Hiding reads the controls (R) and drops filled and activated, 0x38 to 0x8, so the next showing
// fills again (FA) while a repeated one runs nothing. Without a load, saving reads the controls
// but has no S, and the element keeps 42/1. Apply on a clean page logs P alone; once the page is
// dirty it logs PRRS and leaves 0x8.
const LifeCase kLifeCases[] = {
    {"LoadBeforeCreationFillsOncePerShowing",
     {{"load", "L", 0x8},
      {"create", "F", 0x18},
      {"show", "A", 0x38},
      {"show", "", 0x38},
      {"hide", "R", 0x8},
      {"show", "FA", 0x38},
      {"destroy", "R", 0x8}},
     "42/1"},
    {"NothingWrittenWithoutALoad",
     {{"create", "F", 0x10}, {"type", "", 0x10}, {"save", "R", 0x0}, {"save", "", 0x0}},
     "42/1"},
    {"LoadWithAWindowFillsTheControls", {{"create", "F", 0x10}, {"load", "LF", 0x18}, {"save", "RS", 0x8}}, "42/1"},
    {"TypedValueReachesTheElement", {{"load", "L", 0x8}, {"create", "F", 0x18}, {"type", "", 0x18}, {"save", "RS", 0x8}},
     "7/0"},
    {"ApplyStoresOnlyADirtyPage",
     {{"load", "L", 0x8},
      {"create", "F", 0x18},
      {"type", "", 0x18},
      {"apply", "P", 0x18},
      {"dirty", "", 0x19},
      {"apply", "PRRS", 0x8}},
     "7/0"},
    {"LoadClearsTheDirtyFlag", {{"dirty", "", 0x1}, {"load", "L", 0x8}}, "42/1"},
    {"ALoadHookMayMarkThePageDirty", {{"markonload", "", 0x0}, {"load", "L", 0x9}, {"create", "F", 0x19}}, "42/1"},
    {"DestructionReadsTheControlsBack",
     {{"load", "L", 0x8}, {"create", "F", 0x18}, {"type", "", 0x18}, {"destroy", "R", 0x8}, {"save", "S", 0x8}},
     "7/0"},
};

class PageLifeTable : public PageLife, public ::testing::WithParamInterface<LifeCase> {};

// Reads the element and not the page's fields, so it shows what was really stored. Both numbers
// start at -1, which no case expects.
std::string Saved(IQVXmlNode *element) {
  CXmlProps values;
  LONG count = -1, check = -1;
  values.ReadInt(element, u"count", &count);
  values.ReadInt(element, u"check", &check);
  return std::to_string(count) + "/" + std::to_string(check);
}

// Runs the steps of one case on one page, so each step starts from the state the previous one
// left.
TEST_P(PageLifeTable, HooksAndFlags) {
  for (const LifeStep &s : GetParam().steps) {
    SCOPED_TRACE(s.step);
    std::string step = s.step;
    if (step == "load") {
      EXPECT_EQ(page->LoadValues(), S_OK);
    } else if (step == "create") {
      ASSERT_EQ(page->Activate(parent, nullptr, FALSE), S_OK);
      // Checked here on its own, because the flags column does not include this bit.
      EXPECT_EQ(page->PageFlags() & PPF_DESIGNSIZE, PPF_DESIGNSIZE);
    } else if (step == "show") {
      EXPECT_EQ(page->Show(SW_SHOW), S_OK);
    } else if (step == "hide") {
      EXPECT_EQ(page->Show(SW_HIDE), S_OK);
    } else if (step == "save") {
      EXPECT_EQ(page->SaveValues(), S_OK);
    } else if (step == "apply") {
      EXPECT_EQ(page->Apply(), S_OK);
    } else if (step == "dirty") {
      // Set by hand: this fixture does not track edits, and typing alone leaves the page clean.
      page->SetDirty(true);
    } else if (step == "markonload") {
      // Only arms the load hook; the flags stay 0x0 until the next load gives 0x9.
      page->markDirtyOnLoad = true;
    } else if (step == "destroy") {
      EXPECT_EQ(page->Deactivate(), S_OK);
      EXPECT_FALSE(IsWindow(page->GetHwnd()));
    } else if (step == "type") {
      // Changes both values, so a store that misses one of them shows up in the saved text.
      SetDlgItemTextW(page->GetHwnd(), IDC_PAGEEDIT, u"7");
      CheckDlgButton(page->GetHwnd(), IDC_PAGECHECK, BST_UNCHECKED);
    }
    // Taking the log also empties it, so each step is compared with its own hooks only.
    EXPECT_EQ(page->TakeLog(), s.hooks);
    EXPECT_EQ(page->PageFlags() & (PPF_DIRTY | PPF_LOADED | PPF_FILLED | PPF_ACTIVATED), s.flags);
  }
  EXPECT_EQ(Saved(element), GetParam().saved);
}

// GoogleTest finds this overload by the argument's type and prints the case name instead of the
// raw bytes.
void PrintTo(const LifeCase &c, std::ostream *out) { *out << c.name; }

INSTANTIATE_TEST_SUITE_P(Page, PageLifeTable, ::testing::ValuesIn(kLifeCases),
                         [](const ::testing::TestParamInfo<LifeCase> &info) { return std::string(info.param.name); });

// Loading comes before the window here, so creating the page has to bring the values into the
// controls.
TEST_F(PageLife, ControlsShowTheLoadedValues) {
  ASSERT_EQ(page->LoadValues(), S_OK);
  ASSERT_EQ(page->Activate(parent, nullptr, FALSE), S_OK);
  EXPECT_EQ(GetDlgItemInt(page->GetHwnd(), IDC_PAGEEDIT, nullptr, TRUE), 42u);
  EXPECT_EQ(IsDlgButtonChecked(page->GetHwnd(), IDC_PAGECHECK), static_cast<UINT>(BST_CHECKED));
}

TEST_F(PageLife, SetObjectsAgainKeepsThemAndNoneReleasesAll) {
  IUnknown *objects[] = {static_cast<IQVXmlDocument *>(doc.doc), element};
  // Release returns the remaining count, so this pair reads it without changing it: 3 goes to 4
  // and back to 3.
  doc.doc->AddRef();
  ULONG before = doc.doc->Release();
  EXPECT_EQ(page->SetObjects(2, objects), S_OK);  // the same again: still alive, one reference
  doc.doc->AddRef();
  EXPECT_EQ(doc.doc->Release(), before);
  EXPECT_EQ(page->LoadValues(), S_OK);
  // No objects means that the page gives up the ones it holds, which lowers the document's count
  // by one.
  EXPECT_EQ(page->SetObjects(0, nullptr), S_OK);
  doc.doc->AddRef();
  EXPECT_EQ(doc.doc->Release(), before - 1);
  // Without objects there is nothing to load from or save to, and both calls report failure.
  EXPECT_EQ(page->LoadValues(), E_FAIL);
  EXPECT_EQ(page->SaveValues(), E_FAIL);
}

TEST_F(PageLife, PageInfo) {
  PROPPAGEINFO info{};
  // Too small for the structure: 40 bytes end just where the help context begins.
  info.cb = 40;
  EXPECT_EQ(page->GetPageInfo(&info), E_INVALIDARG);
  // The refused call must return before it measures the dialog.
  EXPECT_EQ(page->PageFlags() & PPF_DESIGNSIZE, 0u);  // not measured
  EXPECT_EQ(page->GetPageInfo(nullptr), E_POINTER);
  info.cb = sizeof info;
  ASSERT_EQ(page->GetPageInfo(&info), S_OK);
  EXPECT_EQ(std::u16string(info.pszTitle), u"Page");
  EXPECT_EQ(info.dwHelpContext, 77u);
  EXPECT_EQ(info.pszHelpFile, nullptr);
  EXPECT_GT(info.size.cx, 0);
  EXPECT_GT(info.size.cy, 0);
  ASSERT_EQ(page->Activate(parent, nullptr, FALSE), S_OK);  // the window agrees with the measure
  RECT client{};
  GetClientRect(page->GetHwnd(), &client);
  // A client rectangle starts at 0, so right and bottom are the width and height.
  EXPECT_EQ(client.right, info.size.cx);
  EXPECT_EQ(client.bottom, info.size.cy);
  FreePropPageInfo(&info);
  // Freeing clears the title pointer but leaves the structure's size in place, at 48.
  EXPECT_EQ(info.cb, 48u);
  EXPECT_EQ(info.pszTitle, nullptr);
}

// Naming a page does not measure its dialog; the title is the one GetPageInfo gives.
TEST_F(PageLife, TitleAloneLeavesTheDialogUnmeasured) {
  IUnknown *unknown = static_cast<IPropertyPage *>(page);
  // The count includes this extra reference. If it was 1 it is now 2, and the last Release of the
  // test must return 1 again.
  ULONG references = unknown->AddRef();
  std::u16string title;
  ASSERT_TRUE(QueryPageTitle(unknown, title));
  EXPECT_EQ(title, u"Page");
  EXPECT_EQ(page->PageFlags() & PPF_DESIGNSIZE, 0u);

  IPageTitle *named = nullptr;
  ASSERT_EQ(unknown->QueryInterface(IID_IPageTitle, reinterpret_cast<void **>(&named)), S_OK);
  // Every other interface is the page's own.
  IPropertyPage *back = nullptr;
  ASSERT_EQ(named->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&back)), S_OK);
  // The same pointer, so the title object passes the request on to the page instead of answering
  // with a wrapper.
  EXPECT_EQ(back, static_cast<IPropertyPage *>(page));
  back->Release();
  // Filled with x to prove that the terminator is written: three places hold "Pa" and the null.
  WCHAR cut[3] = {u'x', u'x', u'x'};
  EXPECT_EQ(named->GetPageTitle(cut, 3), S_OK);
  EXPECT_EQ(std::u16string(cut), u"Pa");
  EXPECT_EQ(named->GetPageTitle(nullptr, 3), E_POINTER);
  // A buffer without room even for the terminator is refused like a null one.
  EXPECT_EQ(named->GetPageTitle(cut, 0), E_POINTER);
  named->Release();
  EXPECT_EQ(page->PageFlags() & PPF_DESIGNSIZE, 0u);

  PROPPAGEINFO info{};
  info.cb = sizeof info;
  ASSERT_EQ(page->GetPageInfo(&info), S_OK);
  // Unlike the title alone, the full page information needs the dialog's size and so measures it.
  EXPECT_NE(page->PageFlags() & PPF_DESIGNSIZE, 0u);
  EXPECT_EQ(std::u16string(info.pszTitle), title);
  FreePropPageInfo(&info);
  // Every reference taken was given back.
  EXPECT_EQ(unknown->Release(), references - 1);
}

// A failed query must also empty the caller's string, so an old title cannot pass for the answer.
TEST(PageTitle, NoObjectNoPage) {
  std::u16string title = u"left over";
  EXPECT_FALSE(QueryPageTitle(nullptr, title));
  EXPECT_TRUE(title.empty());
  EXPECT_EQ(CreatePageTitle(nullptr, nullptr), E_POINTER);
}

// The third argument decides between storing and reading, and both return the value now held.
// Unset values read -1, so a stored -1 looks the same as none.
TEST_F(PageLife, ScriptValuesAreUnsetUntilGivenAndOnlyFourExist) {
  for (int i = 0; i < 4; ++i) EXPECT_EQ(page->UserValue(i, 0, false), -1) << i;
  EXPECT_EQ(page->UserValue(2, 250, true), 250);
  EXPECT_EQ(page->UserValue(2, 0, false), 250);
  EXPECT_EQ(page->UserValue(0, 0, false), -1);  // the others stay unset
  EXPECT_EQ(page->UserValue(0, -1, true), -1);   // -1 may be stored too
  EXPECT_EQ(page->UserValue(3, 0, true), 0);
  // When reading, the value passed in is ignored: 7 does not replace the stored 0.
  EXPECT_EQ(page->UserValue(3, 7, false), 0);
  // -1 and 4 lie just outside the valid range of 0 to 3. Storing there reports -1.
  for (int outside : {-1, 4, 100}) {
    EXPECT_EQ(page->UserValue(outside, 5, true), -1) << outside;
    EXPECT_EQ(page->UserValue(outside, 5, false), -1) << outside;
  }
  // Value 1 was never written, so it also shows that the rejected indexes did not spill into a
  // valid one.
  EXPECT_EQ(page->UserValue(1, 0, false), -1);
}

// Calls a member of the page's scripting object with the arguments (first argument first).
HRESULT CallPageMember(IDispatch *object, const WCHAR *name, WORD flags, std::vector<VARIANT> args, VARIANT *result) {
  // LPOLESTR is not const, although the name is only looked up.
  LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
  // An unknown name ends here and its error is returned without Invoke.
  if (FAILED(hr)) return hr;
  // IDispatch expects the arguments last first.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  // Automation requires the new value of a property put to be a named argument with this
  // identifier, so the count of named arguments is then 1.
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), (flags & DISPATCH_PROPERTYPUT) ? &put : nullptr,
                    UINT(reversed.size()), (flags & DISPATCH_PROPERTYPUT) ? 1u : 0u};
  return object->Invoke(id, IID_NULL, 0, flags, &params, result, nullptr, nullptr);
}

VARIANT IntArg(LONG n) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = n;
  return v;
}

TEST_F(PageLife, ScriptObjectShowsThePageAndReachesItsValues) {
  // The reference from new is given back through dispatch at the end of the test.
  auto *object = new iPropertyPageDispatch(page);
  IDispatch *dispatch = object->AsDispatch();
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(CallPageMember(dispatch, u"Top", DISPATCH_PROPERTYGET, {}, &result), S_OK);
  EXPECT_EQ(result.lVal, -1);  // not set yet
  // A put also returns the value now held, so the result is checked directly.
  EXPECT_EQ(CallPageMember(dispatch, u"Top", DISPATCH_PROPERTYPUT, {IntArg(40)}, &result), S_OK);
  EXPECT_EQ(result.lVal, 40);
  EXPECT_EQ(page->UserValue(1, 0, false), 40);  // Left, Top, Right, Bottom are values 0 to 3
  // A property get that carries an argument stores it too: 300 ends up in value 3.
  EXPECT_EQ(CallPageMember(dispatch, u"Bottom", DISPATCH_PROPERTYGET, {IntArg(300)}, &result), S_OK);
  EXPECT_EQ(page->UserValue(3, 0, false), 300);
  EXPECT_EQ(CallPageMember(dispatch, u"UserLevel", DISPATCH_PROPERTYPUT, {IntArg(2)}, &result), S_OK);
  EXPECT_EQ(result.lVal, 0);  // this object's level reads 0 and ignores writes

  // DoModal is a method only; asking for it as a property is refused before any frame opens.
  EXPECT_EQ(CallPageMember(dispatch, u"DoModal", DISPATCH_PROPERTYGET, {}, &result), DISP_E_BADCALLEE);
  HWND owner = nullptr;
  page->script = [&](CTestPage &p) {
    owner = GetWindow(p.Frame(), GW_OWNER);
    PostMessageW(p.Frame(), WM_COMMAND, IDCANCEL, 0);
  };
  // Window handles fit in 32 bits even on 64-bit Windows, so a VT_I4 can carry one.
  VARIANT window = IntArg(LONG(reinterpret_cast<LONG_PTR>(parent)));
  EXPECT_EQ(CallPageMember(dispatch, u"DoModal", DISPATCH_METHOD, {window}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, IDCANCEL);
  EXPECT_EQ(owner, parent);  // the first argument's window owns the page's frame
  // The script refers to the local variable owner, while the page lives on until TearDown.
  page->script = nullptr;

  IPropertyPage *viaScript = nullptr;  // the page's own interfaces through its scripting object
  ASSERT_EQ(object->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&viaScript)), S_OK);
  EXPECT_EQ(viaScript, static_cast<IPropertyPage *>(page));
  viaScript->Release();

  // From here on the scripting object exists without a page. It still answers IDispatch, so a
  // script that holds it gets errors instead of a dead pointer.
  object->Detach();  // the page goes: every member fails, no interface of it is answered
  // Both flags are passed so that methods and properties alike accept the call type and fail only
  // for the missing page.
  for (const WCHAR *member : {u"DoModal", u"Left", u"UserLevel"})
    EXPECT_EQ(CallPageMember(dispatch, member, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, &result), E_FAIL);
  void *none = reinterpret_cast<void *>(1);
  EXPECT_EQ(object->QueryInterface(IID_IPropertyPage, &none), E_NOINTERFACE);
  EXPECT_EQ(object->QueryInterface(IID_IDispatch, &none), S_OK);
  // The successful query took a reference of its own.
  static_cast<IDispatch *>(none)->Release();
  dispatch->Release();
}

TEST_F(PageLife, EnterAndEscapeAreLeftToTheFrame) {
  ASSERT_EQ(page->Activate(parent, nullptr, FALSE), S_OK);
  // Enter and Escape are in the table on purpose: their S_FALSE shows that the page leaves them
  // alone even when they have a command. F5 is translated, and F6 has no entry.
  ACCEL table[] = {{FVIRTKEY, VK_RETURN, 500}, {FVIRTKEY, VK_ESCAPE, 501}, {FVIRTKEY, VK_F5, 502}};
  ASSERT_NE(page->SetAccelerators(table, 3), nullptr);
  const struct {
    WPARAM key;
    HRESULT hr;
  } cases[] = {{VK_RETURN, S_FALSE}, {VK_ESCAPE, S_FALSE}, {VK_F5, S_OK}, {VK_F6, S_FALSE}};
  for (const auto &c : cases) {
    MSG msg{page->GetHwnd(), WM_KEYDOWN, c.key, 0, 0, {}};
    EXPECT_EQ(page->TranslateAccelerator(&msg), c.hr) << c.key;
  }
  EXPECT_EQ(page->TranslateAccelerator(nullptr), E_POINTER);
}

// A caption marked with a hash loses the mark and gets the bold font, while a lone "#" keeps both
// its text and its plain font.
TEST_F(PageLife, HashCaptionsBecomeBold) {
  ASSERT_EQ(page->Activate(parent, nullptr, FALSE), S_OK);
  WCHAR text[32] = {};
  GetWindowTextW(Item(IDC_PAGEBOLD), text, 32);
  EXPECT_EQ(std::u16string(text), u"Options");
  GetWindowTextW(Item(IDC_PAGEHASH), text, 32);
  EXPECT_EQ(std::u16string(text), u"#");
  HFONT bold = reinterpret_cast<HFONT>(SendMessageW(Item(IDC_PAGEBOLD), WM_GETFONT, 0, 0));
  HFONT plain = reinterpret_cast<HFONT>(SendMessageW(Item(IDC_PAGEHASH), WM_GETFONT, 0, 0));
  EXPECT_EQ(bold, page->GetBoldFont());
  LOGFONTW logFont{};
  // GetObject returns the number of bytes written, so a full LOGFONTW proves that the handle is a
  // valid font.
  ASSERT_EQ(GetObjectW(bold, sizeof logFont, &logFont), static_cast<int>(sizeof logFont));
  EXPECT_EQ(logFont.lfWeight, FW_BOLD);
  EXPECT_NE(plain, bold);
  // A hosted page takes no part in its host's Tab navigation.
  EXPECT_EQ(GetWindowLongPtrW(page->GetHwnd(), GWL_EXSTYLE) & WS_EX_CONTROLPARENT, 0);
}

TEST_F(PageLife, AnchoredControlsFollowTheirRule) {
  ASSERT_EQ(page->Activate(parent, nullptr, FALSE), S_OK);
  // Only the width changes, by 100 or a factor of 1.5. For 0x40 the right edge goes from 60 to 60
  // * 300 / 200 = 90, for 0x10 the left edge from 20 to 30, and for 0x4 both edges move by 100.
  RECT o{0, 0, 200, 100}, n{0, 0, 300, 100};
  const struct {
    DWORD flags;
    RECT expected;
  } cases[] = {
      {0x40, {20, 10, 90, 30}},   // right edge scaled, left edge stays
      {0x10, {30, 10, 60, 30}},   // left edge scaled, right edge stays
      {0x5, {20, 10, 160, 30}},   // both edges follow their sides
      {0x4, {120, 10, 160, 30}},  // moved with the right side
      {0x1, {20, 10, 60, 30}},
  };
  for (const auto &c : cases) {
    biPropertyPage::RESIT item{nullptr, {20, 10, 60, 30}, c.flags};
    RECT out{};
    // The flags allow both moving and sizing in each case, even for 0x1, where the rectangle stays
    // as it was.
    EXPECT_EQ(biPropertyPage::CalcItemRect(&o, &n, &item, &out), static_cast<UINT>(SWP_NOZORDER | SWP_NOOWNERZORDER));
    EXPECT_EQ(out.left, c.expected.left) << c.flags;
    EXPECT_EQ(out.right, c.expected.right) << c.flags;
    EXPECT_EQ(out.top, c.expected.top) << c.flags;
    EXPECT_EQ(out.bottom, c.expected.bottom) << c.flags;
  }
  // Through the page: created at its design size, then made half as wide again.
  HWND edit = Item(IDC_PAGEEDIT);
  RECT before{};
  GetWindowRect(edit, &before);
  MapWindowPoints(nullptr, page->GetHwnd(), reinterpret_cast<POINT *>(&before), 2);
  EXPECT_EQ(page->AddResizeItem(edit, 0x40), 0);
  // The same index again shows that a second rule for a window does not add an entry. A null
  // window gets -1.
  EXPECT_EQ(page->AddResizeItem(edit, 0x40), 0);  // replaced in place
  EXPECT_EQ(page->AddResizeItem(nullptr, 0x40), -1);
  SIZE size = page->DesignSize();
  // The height stays at the design size, so only the horizontal rule comes into play.
  RECT wide{0, 0, size.cx * 3 / 2, size.cy};
  ASSERT_EQ(page->Move(&wide), S_OK);
  RECT after{};
  GetWindowRect(edit, &after);
  MapWindowPoints(nullptr, page->GetHwnd(), reinterpret_cast<POINT *>(&after), 2);
  EXPECT_EQ(after.left, before.left);
  // MulDiv rounds to the nearest pixel, as plain integer division would not: a right edge of 101
  // at 1.5 times the width gives 152 and not 151.
  EXPECT_EQ(after.right, MulDiv(before.right, size.cx * 3 / 2, size.cx));
}

}  // namespace

namespace {

TEST_F(PageLife, TabOrderWrapsAndSkipsDisabledSubtrees) {
  ASSERT_EQ(page->Activate(parent, nullptr, FALSE), S_OK);
  // The page must be visible first, because hidden controls are skipped unless the last argument
  // asks for them.
  ASSERT_EQ(page->Show(SW_SHOW), S_OK);
  HWND dialog = page->GetHwnd(), edit = Item(IDC_PAGEEDIT), check = Item(IDC_PAGECHECK);
  const struct {
    const char *name;
    HWND current;
    bool backwards;
    HWND expected;
  } cases[] = {
      {"forwards", edit, false, check},
      {"forwards from the last wraps", check, false, edit},
      {"backwards from the first wraps", edit, true, check},
      {"none current: first", nullptr, false, edit},
      {"none current backwards: last", nullptr, true, check},
  };
  // The page has two tab stops, edit and then check, so every step past an end comes back to the
  // other one.
  for (const auto &c : cases) EXPECT_EQ(GetNextTabItem(dialog, c.current, c.backwards, false), c.expected) << c.name;
  EnableWindow(check, FALSE);
  EXPECT_EQ(GetNextTabItem(dialog, edit, false, false), edit);  // the only tab stop left
  EnableWindow(dialog, FALSE);                                   // a disabled parent hides all
  // With no candidate left the search returns the control it started from.
  EXPECT_EQ(GetNextTabItem(dialog, edit, false, false), edit);
  EnableWindow(dialog, TRUE);
  // Enabled again before it is hidden, so the next check depends on visibility alone.
  EnableWindow(check, TRUE);
  ShowWindow(check, SW_HIDE);
  EXPECT_EQ(GetNextTabItem(dialog, edit, false, false), edit);
  EXPECT_EQ(GetNextTabItem(dialog, edit, false, true), check);  // hidden ones when asked
}

}  // namespace
