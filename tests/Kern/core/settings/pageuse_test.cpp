// The active plug-ins page: the rows it collects, the client bar's buffer, its commands and
// their states, the flags written back into the plug-ins, and its script member.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include <interfaces/frame.h>
#include <interfaces/tools.h>
#include <win32/win32.h>
#include <win32/wstring.h>
#include "automation/dispcall.h"
#include "coretexts.h"
#include "fakeplugins.h"
#include "settings/pageuse.h"

namespace {
using qvtest::FakePlugIn;
using qvtest::FakeRoot;
using qvtest::kImport;
using qvtest::kPlugIn;
using qvtest::kSegments;
using qvtest::kSingle;
using qvtest::kWithPage;

// The kinds of a plug-in that gets a row here. With kSingle added, or kSegments taken away, it
// gets none; without kWithPage it still gets one, listed under its name.
constexpr unsigned kCheck = kPlugIn | kSegments | kWithPage;

// Loads the texts once per process, however many fixtures are built. The tests compare against
// literal strings such as "All checks", so this has to run before a page builds its buttons.
void BindCoreTexts() {
  static bool bound = false;
  if (bound) return;
  CoreTexts().Bind(GetModuleHandleW(nullptr));
  bound = true;
}

// A bar that records what the page sends.
class RecordingBar final : public bUnk, public IClientToolBar {
 public:
  QV_UNK_FORWARD(bUnk)
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    // Only the bar's own interface is answered here. The rest goes to bUnk, which also deals with
    // a null ppv, since the test above lets that case fall through.
    if (ppv && IsEqualGuid(riid, IID_IClientToolBar)) {
      *ppv = static_cast<IClientToolBar *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  // The interface passes a record count but no byte length, so the length is worked out from the
  // contents. With the rows "Terms" and "Numbers" there are 7 records, 224 bytes. The largest text
  // offset is 314, the scan moves 14 bytes to the zero at 328, and 330 bytes are copied, closing
  // zero included.
  HRESULT SetButtons(const BYTE *records, int count, HBITMAP, int imageCount) override {
    size_t bytes = static_cast<size_t>(count) * 32;
    // The texts follow the records: the buffer ends after the last record's text.
    size_t end = bytes;
    for (int i = 0; i < count; ++i) {
      UINT64 offset = 0;
      // The text offset is the last 8 bytes of the 32-byte record. It is copied out because a byte
      // buffer promises no alignment for a 64-bit read.
      std::memcpy(&offset, records + i * 32 + 24, 8);
      end = std::max<size_t>(end, offset);
    }
    while (reinterpret_cast<const WCHAR *>(records + end)[0]) end += 2;
    buffer.assign(records, records + end + 2);
    recordCount = count;
    images = imageCount;
    ++setButtons;
    return S_OK;
  }
  // Keeps the bare pointer without a reference. The tests only compare it, so the bar must not
  // call through it.
  HRESULT SetClient(IUnknown *newClient) override {
    client = newClient;
    return S_OK;
  }
  HRESULT Refresh() override {
    ++refreshes;
    return S_OK;
  }
  std::vector<BYTE> buffer;
  int recordCount = 0, images = 0, setButtons = 0, refreshes = 0;
  IUnknown *client = nullptr;
};

// The host: the plug-in tree as its collection, a frame host with the bar, and a frame
// client that takes "Next error" and "Previous error".
class FakeHost final : public bUnk, public IFrameHost, public IFrameClient {
 public:
  // Both pointers are borrowed. The owner has to release the host before the tree and the bar, as
  // UsePage does.
  FakeHost(INode *tree, RecordingBar *bar) : tree(tree), bar(bar) {}
  QV_UNK_FORWARD(bUnk)
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The root node stands in for the plug-in collection: the caller gets its INode pointer. That
    // call takes the reference itself, so this path leaves before the AddRef below.
    if (IsEqualGuid(riid, IID_IPlugInCollection)) return tree->QueryInterface(IID_INode, ppv);
    // With a null bar the host denies being a frame host. A page that asks for the interface then
    // finds no toolbar to fill, which is how the test without a bar works.
    if (IsEqualGuid(riid, IID_IFrameHost) && bar) *ppv = static_cast<IFrameHost *>(this);
    else if (IsEqualGuid(riid, IID_IFrameClient)) *ppv = static_cast<IFrameClient *>(this);
    else return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  HRESULT SetTitle(const WCHAR *) override { return S_OK; }
  HRESULT SetBusy(BOOL) override { return S_OK; }
  // The comma expression clears the caller's pointer before the error is returned, so a failed
  // query leaves nothing stale behind.
  HRESULT QueryTableView(REFIID, void **ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
  HRESULT GetStatus(REFIID, void **ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
  HRESULT QuerySourceDisplay(REFIID, void **ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
  HRESULT QueryTargetDisplay(REFIID, void **ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
  HRESULT QueryBar(REFIID, void **ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
  HRESULT QueryPluginToolbar(REFIID riid, void **ppv) override { return bar->QueryInterface(riid, ppv); }
  HRESULT EnableFrame(BOOL) override { return S_OK; }
  HRESULT RebuildMenu() override { return S_OK; }
  HRESULT UpdateCommands() override { return S_OK; }
  HRESULT SetUILanguage(LANGID) override { return S_OK; }
  HRESULT SetFrameHost(IUnknown *) override { return S_OK; }
  HRESULT GetMenu(HMENU *) override { return E_NOTIMPL; }
  // Keeps the ids in order of arrival, so a test can see both which commands the page passed on
  // and their sequence.
  HRESULT OnCommand(IUnknown *, UINT id) override {
    commands.push_back(id);
    return S_OK;
  }
  HRESULT GetCommandState(IUnknown *, UINT, ICommandState2 *state) override { return state->Enable(TRUE); }
  HRESULT QueryClose() override { return S_OK; }
  HRESULT IsBusy() override { return S_OK; }
  HRESULT Start() override { return S_OK; }
  HRESULT ApplySettings() override { return S_OK; }
  HRESULT ProcessCommandLine(const WCHAR *) override { return E_NOTIMPL; }
  std::vector<UINT> commands;

 private:
  INode *tree;
  RecordingBar *bar;
};

// Stands in for the menu or button whose state the page sets, and keeps only the two values that
// the tests look at.
class RecordingState final : public bUnk, public ICommandState2 {
 public:
  QV_UNK_FORWARD(bUnk)
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return bUnk::QueryInterface(riid, ppv); }
  HRESULT Reserved1() override { return S_OK; }
  HRESULT Enable(BOOL on) override { return enabled = on, S_OK; }
  HRESULT Show(BOOL) override { return S_OK; }
  HRESULT SetCheck(BOOL on) override { return checked = on, S_OK; }
  HRESULT SetRadio(BOOL) override { return S_OK; }
  HRESULT SetToolTip(const WCHAR *) override { return S_OK; }
  HRESULT SetText(const WCHAR *) override { return S_OK; }
  HRESULT Reserved2() override { return S_OK; }
  // -1 means that the page never set the value. EXPECT_FALSE fails on it, so a forgotten call is
  // not taken for FALSE.
  BOOL enabled = -1, checked = -1;
};

// A page with everything around it. Members are initialised in the order of their declaration, so
// root and bar must stay above host, whose constructor takes both.
struct UsePage {
  FakeRoot *root = new FakeRoot;
  RecordingBar *bar = new RecordingBar;
  FakeHost *host;
  std::vector<FakePlugIn *> all;
  iPageUsePlugins *page = new iPageUsePlugins;

  // Without a bar the host gets a null pointer, but the bar object still exists. A test can then
  // check that nothing was sent to it.
  explicit UsePage(bool withBar = true) : host(new FakeHost(root->AsNode(), withBar ? bar : nullptr)) { BindCoreTexts(); }
  // The page lets go of its window and host first. The host follows, before the bar and the root
  // that it points to without references. The plug-ins and the root lose the fixture's references
  // last.
  ~UsePage() {
    page->Deactivate();
    page->SetHost(nullptr);
    page->Release();
    host->Release();
    bar->Release();
    for (FakePlugIn *p : all) p->Release();
    root->Release();
  }
  // The title serves as both name and page title. The fixture keeps the creating reference in all,
  // so a plug-in stays usable for checks even after it has been taken out of the tree. The order
  // of all is the order of the calls, and includes plug-ins that get no row.
  FakePlugIn *Add(const char16_t *title, unsigned kinds, INode *parent = nullptr) {
    auto *p = new FakePlugIn(title, u"C:\\bin\\x.dll", nullptr, kinds);
    p->pageTitle = title;
    all.push_back(p);
    (parent ? parent : root->AsNode())->AddChild(p->AsNode());
    return p;
  }
  // Call it after the plug-ins are added. A later change to the tree needs another ApplySettings
  // before the rows follow, as the refill test shows.
  void Start() {
    page->SetHost(static_cast<IFrameHost *>(host));
    page->ApplySettings();
  }
  // Turns flags into digits, so {1, 0} becomes "10" and a failed comparison prints the whole row
  // at once.
  std::string Flags(const std::vector<int> &flags) {
    std::string s;
    for (int f : flags) s += static_cast<char>('0' + f);
    return s;
  }
  // Asks the plug-ins themselves, not the page's flags, and so shows what was really written back.
  // One digit for each added plug-in, with or without a row.
  std::string States() {
    std::string s;
    for (FakePlugIn *p : all) s += p->Checked() ? '1' : '0';
    return s;
  }
};

// The offset counts from the start of the buffer, not from the record. Reading stops at the
// closing zero, which is why SetButtons copies two bytes beyond the last character.
std::u16string TextAt(const std::vector<BYTE> &buffer, UINT64 offset) {
  return std::u16string(reinterpret_cast<const char16_t *>(buffer.data() + offset));
}

// Copies the record out whole, so the fields can be read without relying on the alignment of the
// byte buffer.
ClientBarRecord RecordAt(const std::vector<BYTE> &buffer, int i) {
  ClientBarRecord r{};
  std::memcpy(&r, buffer.data() + i * 32, 32);
  return r;
}

// "Single" drops out through kSingle and "Report" through the missing kSegments, which leaves rows
// 0 and 1 for "Terms" and "Fixed".
TEST(PageUsePlugins, ListsSegmentChecksButNoSingleChecks) {
  UsePage s;
  s.Add(u"Terms", kCheck);
  s.Add(u"Single", kCheck | kSingle);
  s.Add(u"Report", kPlugIn | kWithPage);
  FakePlugIn *fixed = s.Add(u"Fixed", kCheck);
  // The first argument says whether the plug-in runs, the second whether it may be switched.
  fixed->Set(true, false);
  s.Start();
  ASSERT_EQ(s.page->Titles().size(), 2u);
  EXPECT_EQ(std::u16string(s.page->Titles()[0]), u"Terms");
  EXPECT_EQ(std::u16string(s.page->Titles()[1]), u"Fixed");
  // A plug-in that may not be switched shows unchecked and fixed.
  EXPECT_EQ(s.Flags(s.page->CheckedFlags()), "10");
  EXPECT_EQ(s.Flags(s.page->EnabledFlags()), "10");
}

TEST(PageUsePlugins, TheBarBufferHoldsTheRecordsAndThenTheirTexts) {
  UsePage s;
  s.Add(u"Terms", kCheck);
  s.Add(u"Numbers", kCheck);
  s.Start();
  // The fixed part alone: five records, their texts from offset 160.
  std::vector<BYTE> fixed = s.page->BuildFixedButtons();
  // Five records of 32 bytes make 160, so the first text starts directly behind them.
  EXPECT_EQ(RecordAt(fixed, 0).text, 160u);
  EXPECT_EQ(TextAt(fixed, RecordAt(fixed, 0).text), u"Previous error");
  EXPECT_EQ(TextAt(fixed, RecordAt(fixed, 1).text), u"Next error");
  EXPECT_EQ(TextAt(fixed, RecordAt(fixed, 3).text), u"All checks");

  ASSERT_EQ(s.bar->setButtons, 1);
  // Five fixed records and one for each of the two plug-ins.
  ASSERT_EQ(s.bar->recordCount, 7);
  EXPECT_EQ(s.bar->images, 7);
  const std::vector<BYTE> &b = s.bar->buffer;
  struct Expected {
    INT32 command;
    BYTE style;
    const char16_t *text;
  };
  // Row commands count up from 300. The two entries with command -1 and style 1 have an empty
  // text, yet each still takes a full record and a closing zero of its own.
  const Expected expected[] = {{213, 0, u"Previous error"}, {212, 0, u"Next error"}, {-1, 1, u""},
                               {100, 0, u"All checks"},      {-1, 1, u""},         {300, 0, u"Terms"},
                               {301, 0, u"Numbers"}};
  // Each text moves the offset by its length plus the zero, times two bytes: 224 for "Previous
  // error", then 254, 276, 278, 300, 302 and 314 for "Numbers". A gap or a shared empty text would
  // break this chain.
  UINT64 offset = 7 * 32;  // right after the last record
  for (int i = 0; i < 7; ++i) {
    ClientBarRecord r = RecordAt(b, i);
    EXPECT_EQ(r.command, expected[i].command) << i;
    EXPECT_EQ(r.state, 4) << i;
    EXPECT_EQ(r.style, expected[i].style) << i;
    EXPECT_EQ(r.data, 0u) << i;
    EXPECT_EQ(r.text, offset) << i;
    EXPECT_EQ(TextAt(b, r.text), expected[i].text) << i;
    offset += (std::u16string(expected[i].text).size() + 1) * 2;
  }
  // The plug-ins' cells come first in the strip, then the fixed buttons'.
  EXPECT_EQ(RecordAt(b, 5).image, 0);
  EXPECT_EQ(RecordAt(b, 6).image, 1);
  EXPECT_EQ(RecordAt(b, 0).image, 2);
  // COM promises the same IUnknown pointer for each such query on one object, so the two addresses
  // can be compared. The query took a reference, which is given back below.
  IUnknown *identity = nullptr;
  s.page->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&identity));
  EXPECT_EQ(s.bar->client, identity);
  identity->Release();
}

TEST(PageUsePlugins, AllChecksBothWays) {
  UsePage s;
  FakePlugIn *a = s.Add(u"A", kCheck);
  FakePlugIn *b = s.Add(u"B", kCheck);
  FakePlugIn *fixed = s.Add(u"Fixed", kCheck);
  fixed->Set(false, false);
  // Only the running flag is cleared. B may still be switched, unlike "Fixed", so the command can
  // turn it on.
  b->Set(false);
  s.Start();
  RecordingState state;
  s.page->GetCommandState(nullptr, 100, &state);
  EXPECT_TRUE(state.enabled);
  EXPECT_FALSE(state.checked);
  s.page->OnCommand(nullptr, 100);  // one enabled check is off: all on
  // A and B run now, while "Fixed" stays off because it may not be switched.
  EXPECT_EQ(s.States(), "110");
  s.page->GetCommandState(nullptr, 100, &state);
  // Checked although "Fixed" is off: only the plug-ins that may be switched count.
  EXPECT_TRUE(state.checked);
  s.page->OnCommand(nullptr, 100);  // all enabled ones on: all off
  EXPECT_EQ(s.States(), "000");
  EXPECT_FALSE(a->Checked());
  // One refresh for each of the two commands is the least; more are allowed.
  EXPECT_GE(s.bar->refreshes, 2);
}

// The page shows "Fixed" as unchecked while the plug-in runs. Writing the page's flags back
// without regard to the enabled flag would therefore stop it.
TEST(PageUsePlugins, AGreyedPlugInIsNeverToggled) {
  UsePage s;
  s.Add(u"A", kCheck);
  FakePlugIn *fixed = s.Add(u"Fixed", kCheck);
  fixed->Set(true, false);  // a fixed check that runs
  s.Start();
  RecordingState state;
  s.page->GetCommandState(nullptr, 301, &state);
  EXPECT_FALSE(state.enabled);
  // Three ways to reach it: its own command does nothing, 300 turns A off, and 100 then turns A on
  // again but must pass over "Fixed".
  s.page->OnCommand(nullptr, 301);
  s.page->OnCommand(nullptr, 300);
  s.page->OnCommand(nullptr, 100);
  EXPECT_TRUE(fixed->Checked());
  EXPECT_EQ(s.Flags(s.page->EnabledFlags()), "10");
}

// The filter has no row, but its child has one. The rows are "Terms" 0, "Format" 1 and "Numbers"
// 2, so command 301 must reach "Format"; an index into the root's direct children would hit the
// filter instead.
TEST(PageUsePlugins, CommandTogglesThePlugInOfItsRowBelowAnImportFilterToo) {
  UsePage s;
  s.Add(u"Terms", kCheck);
  FakePlugIn *filter = s.Add(u"Word filter", kPlugIn | kImport);
  FakePlugIn *format = s.Add(u"Format", kCheck, filter->AsNode());
  FakePlugIn *numbers = s.Add(u"Numbers", kCheck);
  s.Start();
  ASSERT_EQ(s.page->Titles().size(), 3u);
  EXPECT_EQ(std::u16string(s.page->Titles()[1]), u"Format");
  s.page->OnCommand(nullptr, 301);
  EXPECT_FALSE(format->Checked());
  EXPECT_TRUE(numbers->Checked());
  s.page->OnCommand(nullptr, 302);
  EXPECT_FALSE(numbers->Checked());
  EXPECT_FALSE(format->Checked());
}

TEST(PageUsePlugins, APlugInWithoutPageKeepsItsRowUnderItsName) {
  UsePage s;
  s.Add(u"Terms", kCheck);
  FakePlugIn *plain = s.Add(u"Plain", kPlugIn | kSegments);
  FakePlugIn *numbers = s.Add(u"Numbers", kCheck);
  s.Start();
  ASSERT_EQ(s.page->Titles().size(), 3u);
  EXPECT_EQ(std::u16string(s.page->Titles()[1]), u"Plain");
  // 302 is "Numbers" only because "Plain" holds row 1. Without that row, the command would point
  // past the end.
  s.page->OnCommand(nullptr, 302);
  EXPECT_FALSE(numbers->Checked());
  EXPECT_TRUE(plain->Checked());
}

TEST(PageUsePlugins, RefillWithFewerPlugIns) {
  UsePage s;
  s.Add(u"A", kCheck);
  s.Add(u"B", kCheck);
  FakePlugIn *c = s.Add(u"C", kCheck);
  c->Set(false, false);
  s.Start();
  EXPECT_EQ(s.page->CheckedFlags().size(), 3u);
  // Only A stays below the root.
  INode *chain = nullptr;
  // Takes all three children out as one chain. Cutting it behind A and releasing the rest drops B
  // and C from the tree, while the fixture's own references keep the objects alive.
  ASSERT_EQ(s.root->RemoveChildren(&chain), S_OK);
  INode *rest = nullptr;
  chain->RemoveNext(&rest);
  if (rest) rest->Release();
  s.root->AddChild(chain);
  // Gives back the reference that RemoveChildren handed over; the tree holds A from here on.
  chain->Release();
  s.page->ApplySettings();
  EXPECT_EQ(s.page->Titles().size(), 1u);
  EXPECT_EQ(s.page->CheckedFlags().size(), 1u);
  EXPECT_EQ(s.page->EnabledFlags().size(), 3u);  // the surplus entries stay, unread
  RecordingState state;
  // The old enabled entry of B is still in the array and says 1, so the answer has to come from
  // the number of rows and not from the size of that array.
  s.page->GetCommandState(nullptr, 301, &state);
  EXPECT_FALSE(state.enabled);  // no row 1 any more
  s.page->OnCommand(nullptr, 300);
  EXPECT_FALSE(s.all[0]->Checked());
}

// No plug-in is added, so the error commands are shown to work without any row.
TEST(PageUsePlugins, ErrorCommandsGoToTheHost) {
  UsePage s;
  s.Start();
  s.page->OnCommand(nullptr, 212);
  s.page->OnCommand(nullptr, 213);
  EXPECT_EQ(s.host->commands, (std::vector<UINT>{212, 213}));
  RecordingState state;
  s.page->GetCommandState(nullptr, 100, &state);
  EXPECT_FALSE(state.enabled);  // no checks: "All checks" is off
  EXPECT_FALSE(state.checked);
  EXPECT_EQ(s.page->GetCommandState(nullptr, 100, nullptr), E_INVALIDARG);
}

TEST(PageUsePlugins, WithoutBarTheRowsStillWork) {
  UsePage s(false);
  FakePlugIn *a = s.Add(u"A", kCheck);
  s.Start();
  // The fixture's bar was never handed to the host, so it must have received nothing.
  EXPECT_EQ(s.bar->setButtons, 0);
  s.page->OnCommand(nullptr, 300);
  EXPECT_FALSE(a->Checked());
}

TEST(PageUsePlugins, NoUIIsAPropertyNotAMethod) {
  UsePage s;
  IDispatch *script = nullptr;
  ASSERT_EQ(s.page->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&script)), S_OK);
  {
    CDispCall call(script, u"NoUI");
    ASSERT_TRUE(call.IsValid());
    // Calling the name as a method is refused; the blocks below read and write the same name as a
    // property.
    EXPECT_EQ(call.Call(), DISP_E_BADCALLEE);
  }
  {
    CDispCall get(script, u"NoUI");
    INT value = -1;
    EXPECT_EQ(get.CallInt(&value), S_OK);
    EXPECT_EQ(value, 0);
  }
  {
    CDispCall put(script, u"NoUI");
    // 5 goes in and 1 comes back: the member keeps a yes or no, which is also bit 0 of
    // ScriptFlags.
    put.AddInt(5);
    INT value = -1;
    EXPECT_EQ(put.CallInt(&value), S_OK);
    EXPECT_EQ(value, 1);
  }
  EXPECT_EQ(s.page->ScriptFlags() & 1, 1u);
  script->Release();
}

// The identity is an object with its own count. While the page lives it finds the page's
// interfaces; afterwards it answers E_NOINTERFACE rather than reaching into a deleted page. The
// client reference is released first, since it would otherwise keep the page alive.
TEST(PageUsePlugins, TheIdentityLinkOutlivesThePage) {
  iPageUsePlugins *page = new iPageUsePlugins;
  IUnknown *identity = nullptr;
  ASSERT_EQ(page->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&identity)), S_OK);
  IUnknown *client = nullptr;
  ASSERT_EQ(identity->QueryInterface(IID_IFrameClient, reinterpret_cast<void **>(&client)), S_OK);
  client->Release();
  page->Release();
  EXPECT_EQ(identity->QueryInterface(IID_IFrameClient, reinterpret_cast<void **>(&client)), E_NOINTERFACE);
  identity->Release();
}

TEST(PageUsePlugins, TheListWindowFollowsTheFlags) {
  UsePage s;
  s.Add(u"A", kCheck);
  FakePlugIn *b = s.Add(u"B", kCheck);
  // SetHost alone is enough here: the list gets its two rows without a call to ApplySettings.
  s.page->SetHost(static_cast<IFrameHost *>(s.host));
  HWND top = CreateWindowExW(0, u"Static", u"host", WS_OVERLAPPEDWINDOW, 0, 0, 300, 300, nullptr, nullptr, nullptr,
                             nullptr);
  RECT rect{0, 0, 200, 200};
  ASSERT_EQ(s.page->Activate(top, &rect, FALSE), S_OK);
  HWND window = nullptr;
  s.page->GetWindow(&window);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD);
  HWND list = GetDlgItem(window, iPageUsePlugins::kList);
  ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 2);
  PROPPAGEINFO info{};
  // 48 is the size of PROPPAGEINFO in a 64-bit build, so 47 tests the largest size that is still
  // too small.
  info.cb = 47;
  EXPECT_EQ(s.page->GetPageInfo(&info), E_INVALIDARG);
  info.cb = 48;
  EXPECT_EQ(s.page->GetPageInfo(&info), S_OK);
  EXPECT_EQ(std::u16string(info.pszTitle), u"Checks");
  // The title was allocated for the caller, who has to free it.
  CoTaskMemFree(info.pszTitle);
  // Unchecking row 1 in the list reaches B on Apply.
  LVITEMW item{};
  item.stateMask = LVIS_STATEIMAGEMASK;
  // State image 1 is the empty check box and 2 the ticked one. The row number travels in the
  // message's WPARAM, not in the item.
  item.state = INDEXTOSTATEIMAGEMASK(1);
  SendMessageW(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&item));
  EXPECT_EQ(s.page->IsPageDirty(), S_OK);
  s.page->Apply();
  EXPECT_FALSE(b->Checked());
  EXPECT_EQ(s.page->Deactivate(), S_OK);
  // A second call reports that there was nothing to do. The fixture's destructor relies on this,
  // as it calls Deactivate once more.
  EXPECT_EQ(s.page->Deactivate(), S_FALSE);
  DestroyWindow(top);
}

}  // namespace
