// The core's common report settings page: its identity as a page and a plug-in node, the
// small page's choice both ways, advanced weighting held off, the weights table with the
// "EID" column in the advanced modes, and "Reset" keeping the weights and "Overwrite".
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>
#include <interfaces/checkrun.h>
#include <interfaces/plugin.h>
#include <win32/oledrag.h>
#include <win32/wstring.h>
#include "coretexts.h"
#include "document.h"
#include "grid/tableedit.h"
#include "lang/multilang.h"
#include "objects/guid.h"
#include "settings/commonreport.h"
#include "settings/fakeplugins.h"
#include "windows/blindgroup.h"
#include "support/fakeprofile.h"
#include "support/test_env.h"

namespace {

// The shared-data enumerator over a list of plug-ins.
class Plugins final : public bUnk, public IEnumShareDataActive {
 public:
  QV_UNK_FORWARD(bUnk)
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Both identifiers get the same pointer, since the active enumerator extends the plain one.
    if (IsEqualGuid(riid, IID_IEnumShareData) || IsEqualGuid(riid, IID_IEnumShareDataActive)) {
      *ppv = static_cast<IEnumShareDataActive *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  // Hands out at most one object per call, whatever count is asked for. Items that do not offer
  // the wanted interface are passed over for good, because the position moves before the query. At
  // the end the caller gets S_FALSE, a null pointer and a count of 0. The count pointer must not
  // be null.
  HRESULT Next(ULONG, REFIID riid, void **out, ULONG *fetched) override {
    *fetched = 0;
    *out = nullptr;
    while (at < items.size()) {
      IUnknown *item = items[at++];
      // The reference taken by this query passes to the caller.
      if (SUCCEEDED(item->QueryInterface(riid, out)) && *out) {
        *fetched = 1;
        return S_OK;
      }
    }
    return S_FALSE;
  }
  // The list has no inactive items, so this is the same walk as Next and shares its position.
  HRESULT NextActive(ULONG count, REFIID riid, void **out, ULONG *fetched) override {
    return Next(count, riid, out, fetched);
  }
  HRESULT Skip(ULONG) override { return E_NOTIMPL; }
  HRESULT Reset() override { return at = 0, S_OK; }
  HRESULT Clone(IEnumShareData **) override { return E_NOTIMPL; }
  // Plain pointers without references: a test has to keep each item alive for as long as the page
  // may enumerate.
  std::vector<IUnknown *> items;
  size_t at = 0;
};

// The page's host: the profile (user mode), the table factory and the plug-ins.
class Host final : public bUnk, public IClassFactory {
 public:
  // The mode goes into profile value 1 before any page sees the host. The tests use 0 for the
  // small page, 1 for the full page and 4 for the full page with the "EID" column.
  explicit Host(DWORD mode) {
    profile->values[1] = mode;
  }
  ~Host() override {
    profile->Release();
    plugins->Release();
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The profile and the enumerator are separate objects, so these two requests are passed on and
    // the references are counted there, not on the host.
    if (IsEqualGuid(riid, IID_IProfileW)) return profile->QueryInterface(riid, ppv);
    if (IsEqualGuid(riid, IID_IEnumShareData)) return plugins->QueryInterface(riid, ppv);
    if (IsEqualGuid(riid, IID_IClassFactory)) {
      *ppv = static_cast<IClassFactory *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  // Whatever the page asks this factory for, a table editor is made, as it is the only class the
  // host provides.
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    return CreateTableEdit(outer, riid, ppv);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
  qvtest::FakeProfile *profile = new qvtest::FakeProfile;
  Plugins *plugins = new Plugins;
};

// A page joined to its host and a parent window. The page is not activated yet, so a test can set
// values first and then see how the controls take them.
struct Shown {
  Shown(DWORD mode) : host(new Host(mode)), page(new iPageCommonReport) {
    CoreTexts().Bind(GetModuleHandleW(nullptr));
    top = CreateWindowExW(0, u"Static", u"host", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
    // The host has more than one interface base, so the cast names the one whose IUnknown is
    // passed.
    page->SetHost(static_cast<IClassFactory *>(host));
  }
  // Takes things down in reverse dependence: the page's window goes while its parent exists, the
  // page forgets the host before the host is released, and the parent window goes last.
  ~Shown() {
    page->Deactivate();
    page->SetHost(nullptr);
    page->Release();
    host->Release();
    DestroyWindow(top);
  }
  HWND Activate() {
    RECT rect{0, 0, 620, 420};
    EXPECT_EQ(page->Activate(top, &rect, FALSE), S_OK);
    HWND window = nullptr;
    page->GetWindow(&window);
    return window;
  }
  // A control of the page or of one of its panels.
  HWND Control(UINT id) {
    HWND window = nullptr;
    page->GetWindow(&window);
    // GetDlgItem sees direct children only, so controls inside a panel need the second search.
    // Without panels the result is simply null.
    HWND found = GetDlgItem(window, static_cast<int>(id));
    if (!found && page->Panels()) found = page->Panels()->FindPanelItem(id);
    return found;
  }
  Host *host;
  iPageCommonReport *page;
  HWND top = nullptr;
};

// Starts from -1, a value no test expects, so a read that stores nothing fails the comparison.
LONG Value(iPageCommonReport *page, int key) {
  LONG value = -1;
  page->GetValue(key, &value);
  return value;
}

TEST(CommonReportPage, IsAPageAndAPlugInNodeWithTheRecordsValues) {
  CoreTexts().Bind(GetModuleHandleW(nullptr));
  INode *node = nullptr;
  ASSERT_EQ(CreateCommonReportPage(IID_INode, reinterpret_cast<void **>(&node)), S_OK);
  IPersist *persist = nullptr;
  ASSERT_EQ(node->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist)), S_OK);
  CLSID clsid{};
  EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
  // A GUID in braces takes 38 characters and a terminator, so 40 is enough.
  WCHAR text[40];
  EXPECT_EQ(qv::ToUtf8(GuidToString(clsid, text, 40)), "{42E5CCA0-B5F7-433E-8585-3C9F5E2EC32E}");
  persist->Release();
  IPlugIn *plugIn = nullptr;
  ASSERT_EQ(node->QueryInterface(IID_IPlugIn, reinterpret_cast<void **>(&plugIn)), S_OK);
  LONG order = 0;
  EXPECT_EQ(plugIn->GetOrder(&order), S_OK);
  EXPECT_EQ(order, 1);
  plugIn->Release();
  IOptionalElement *element = nullptr;
  ASSERT_EQ(node->QueryInterface(IID_IOptionalElement, reinterpret_cast<void **>(&element)), S_OK);
  // These answers are HRESULTs used as yes and no. S_FALSE also counts as success, so the exact
  // codes are compared.
  EXPECT_EQ(element->IsEnabled(), S_FALSE);
  EXPECT_EQ(element->IsChecked(), S_OK);
  EXPECT_EQ(element->IsAvailable(), S_FALSE);
  element->SetAvailable(TRUE);
  EXPECT_EQ(element->IsAvailable(), S_FALSE);  // no host with a report that takes the values
  element->Release();
  IUnknown *info = nullptr;
  EXPECT_EQ(node->QueryInterface(IID_IOptionalElementInfo, reinterpret_cast<void **>(&info)), E_NOINTERFACE);
  IReportExchange *exchange = nullptr;
  ASSERT_EQ(node->QueryInterface(IID_IReportExchange, reinterpret_cast<void **>(&exchange)), S_OK);
  LONG value = 0;
  EXPECT_EQ(exchange->GetValue(ReportKey::ShowSource, &value), S_OK);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(exchange->GetValue(ReportKey::LevelAccept, &value), S_OK);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(exchange->SetText(ReportKey::Translator, u"Ann"), S_OK);
  WCHAR name[8];
  EXPECT_EQ(exchange->GetText(ReportKey::Translator, name, 8), S_OK);
  EXPECT_EQ(std::u16string(name), u"Ann");
  exchange->Release();
  node->Release();
}

TEST(CommonReportPage, TheSmallPageChoiceGoesBothWays) {
  struct Case {
    LONG undefined;   // values 12 and 13 before the page is shown
    int shownChoice;  // 0 all messages, 1 errors only
    UINT clicked;     // the radio button the user takes
    LONG undefinedAfter, noErrorAfter;
  };
  // Going from all messages to errors only (702) clears values 12 and 13, and going back (701)
  // sets both. ShowKOError starts at 0 and must be 1 after either choice.
  for (const Case &c : {Case{1, 0, 702, 0, 0}, Case{0, 1, 701, 1, 1}}) {
    Shown s(0);
    s.page->SetValue(ReportKey::ShowUndefined, c.undefined);
    s.page->SetValue(ReportKey::ShowNoError, c.undefined);
    s.page->SetValue(ReportKey::ShowKOError, 0);
    HWND window = s.Activate();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(s.page->TemplateId(), iPageCommonReport::kSmallTemplate);
    EXPECT_EQ(s.page->ErrorsOnly(), c.shownChoice);
    EXPECT_EQ(SendMessageW(s.Control(iPageCommonReport::kOnlyErrors), BM_GETCHECK, 0, 0),
              c.shownChoice ? BST_CHECKED : BST_UNCHECKED);
    // BM_SETCHECK does not clear the other button of a group as a click would, so both radio
    // buttons are set explicitly.
    for (UINT radio : {701u, 702u})
      SendMessageW(s.Control(radio), BM_SETCHECK, radio == c.clicked ? BST_CHECKED : BST_UNCHECKED, 0);
    // Hiding the page is the step that carries the choice from the controls into the values.
    // Before it the values are still the old ones.
    s.page->Show(SW_HIDE);
    EXPECT_EQ(Value(s.page, ReportKey::ShowUndefined), c.undefinedAfter) << c.clicked;
    EXPECT_EQ(Value(s.page, ReportKey::ShowNoError), c.noErrorAfter);
    EXPECT_EQ(Value(s.page, ReportKey::ShowIsError), 1);
    EXPECT_EQ(Value(s.page, ReportKey::ShowKOError), 1);
  }
}

TEST(CommonReportPage, AdvancedWeightingIsHeldOffAndItsBoxHidden) {
  Shown s(1);
  IQVXmlDocument *document = new iQVXmlDocument(nullptr);
  IQVXmlNode *root = nullptr;
  ASSERT_EQ(document->GetRoot(&root), S_OK);
  IQVXmlNode *options = nullptr, *advanced = nullptr;
  ASSERT_EQ(document->CreateElement(u"Options", root, &options), S_OK);
  ASSERT_EQ(document->CreateElement(u"AdvancedWeight", options, &advanced), S_OK);
  advanced->SetText(u"1", -1);
  // The document asks for advanced weighting with "1", yet the value reads 0 straight after
  // loading, before there is a window.
  s.page->InitValues(document, root);
  EXPECT_EQ(Value(s.page, ReportKey::AdvancedWeight), 0);
  HWND window = s.Activate();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(s.page->TemplateId(), iPageCommonReport::kFullTemplate);
  HWND box = s.Control(610);
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(IsWindowEnabled(box));
  // The style bit is tested because the host window is never shown, so IsWindowVisible would be
  // false for any control.
  EXPECT_FALSE(GetWindowLongW(box, GWL_STYLE) & WS_VISIBLE);
  // The full page's other controls show the values.
  EXPECT_EQ(SendMessageW(s.Control(401), BM_GETCHECK, 0, 0), BST_CHECKED);
  advanced->Release();
  options->Release();
  root->Release();
  document->Release();
}

// The undefined-is-error switch as text: while advanced weighting is on its value reads
// S_FALSE and 0, which the page's text gives as "0" (not a failure); a short buffer is
// still too small.
TEST(CommonReportPage, TheUndefinedSwitchAsTextUnderAdvancedWeighting) {
  // The needed capacity is fixed and does not depend on the text: 32 works, while 31 fails even
  // though "0" would need only two characters.
  struct Case {
    const char *name;
    LONG undefinedIsError, advanced;
    ULONG capacity;
    HRESULT hr;
    const char *text;
  } cases[] = {
      {"switch on, advanced off", 1, 0, 32, S_OK, "1"},
      {"switch off, advanced off", 0, 0, 32, S_OK, "0"},
      {"switch on, advanced on", 1, 1, 32, S_OK, "0"},
      {"advanced on, short buffer", 1, 1, 31, TYPE_E_BUFFERTOOSMALL, ""},
  };
  Shown s(1);
  // All cases share one page, so each sets both values and does not rely on what the case before
  // left.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(s.page->SetValue(ReportKey::UndefinedIsError, c.undefinedIsError), S_OK);
    ASSERT_EQ(s.page->SetValue(ReportKey::AdvancedWeight, c.advanced), S_OK);
    WCHAR text[64];
    // The filler shows that the call itself writes the text, or the empty text on failure. The
    // zero in the last place keeps the conversion inside the buffer.
    std::fill(std::begin(text), std::end(text), u'x');
    text[63] = 0;
    EXPECT_EQ(s.page->GetText(ReportKey::UndefinedIsError, text, c.capacity), c.hr);
    EXPECT_EQ(qv::ToUtf8(text), c.text);
  }
  s.page->SetValue(ReportKey::AdvancedWeight, 0);
}

// Saves the table to a stream in memory and returns its content as a plain string for searching.
std::string TableText(ITableEdit *table) {
  IStream *memory = nullptr;
  // TRUE makes the stream free its memory block with the last Release.
  CreateStreamOnHGlobal(nullptr, TRUE, &memory);
  table->Save(memory, 0, 0, u'\t');
  STATSTG stat{};
  memory->Stat(&stat, 0);
  std::string bytes(static_cast<size_t>(stat.cbSize.QuadPart), '\0');
  LARGE_INTEGER zero{};
  // Saving leaves the position at the end, so without this step the read would return nothing.
  memory->Seek(zero, STREAM_SEEK_SET, nullptr);
  ULONG got = 0;
  memory->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &got);
  memory->Release();
  std::string narrow;
  // Dropping the zero bytes turns two-byte characters into one-byte ones: 'E' 0 'I' 0 'D' 0
  // becomes "EID". This works for ASCII text only, which is all the tests look for.
  for (char c : bytes)
    if (c) narrow.push_back(c);
  return narrow;
}

TEST(CommonReportPage, TheWeightsTableShowsTheChecksAndEidInAdvancedModes) {
  static const CLSID kCheck = {0x0C0FFEE0, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
  for (DWORD mode : {1u, 4u}) {
    Shown s(mode);
    auto *check = new qvtest::FakePlugIn(u"C", u"/p/c.dll", &kCheck, qvtest::kPlugIn | qvtest::kSegments | qvtest::kWithPage);
    // Differs from the plug-in's name "C", so finding "Spelling" proves that the table uses the
    // page title.
    check->pageTitle = u"Spelling";
    s.host->plugins->items.push_back(static_cast<IPlugIn *>(check));
    s.page->SetWeight(kCheck, 40);
    ASSERT_NE(s.Activate(), nullptr);
    ASSERT_NE(s.page->Table(), nullptr);
    const std::string text = TableText(s.page->Table());
    EXPECT_NE(text.find("Spelling"), std::string::npos) << text;
    EXPECT_NE(text.find("40"), std::string::npos) << text;
    EXPECT_EQ(text.find("EID") != std::string::npos, mode == 4) << mode << " " << text;
    // The page is shut down before the plug-in is released, because the host's list holds no
    // reference to it.
    s.page->Deactivate();
    check->Release();
  }
}

TEST(CommonReportPage, ResetKeepsTheWeightsAndOverwrite) {
  static const CLSID kCheck = {0x0C0FFEE1, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
  Shown s(1);
  s.page->SetWeight(kCheck, 40);
  s.page->SetValue(ReportKey::Overwrite, 1);
  s.page->SetText(ReportKey::Translator, u"Ann");
  s.page->SetValue(ReportKey::LevelGood, 9);
  HWND window = s.Activate();
  ASSERT_NE(window, nullptr);
  // The same message a click on the button would send, with the control's handle in lParam. It is
  // sent, not posted, so the reset is done when the call returns.
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(iPageCommonReport::kReset, BN_CLICKED),
               reinterpret_cast<LPARAM>(s.Control(iPageCommonReport::kReset)));
  LONG weight = 0;
  EXPECT_EQ(s.page->GetWeight(kCheck, &weight), S_OK);
  EXPECT_EQ(weight, 40);
  EXPECT_EQ(Value(s.page, ReportKey::Overwrite), 1);
  // Reset puts the 9 set above back to the default of 2, while the weight and "Overwrite" keep
  // what the test gave them.
  EXPECT_EQ(Value(s.page, ReportKey::LevelGood), 2);
  // The '?' makes sure that an empty result was written by the call and was not there before.
  WCHAR name[8] = {u'?'};
  EXPECT_EQ(s.page->GetText(ReportKey::Translator, name, 8), S_OK);
  EXPECT_EQ(std::u16string(name), u"");
  WCHAR shown[8] = {u'?'};
  GetWindowTextW(s.Control(316), shown, 8);
  EXPECT_EQ(std::u16string(shown), u"");
  // S_OK means changed: after a reset the page still has something to apply.
  EXPECT_EQ(s.page->IsPageDirty(), S_OK);
}
}  // namespace
