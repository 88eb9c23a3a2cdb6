// The message path of bWnd: keyed routes, chained maps, nested records, objects that end
// themselves while a message runs, subclassing and the registered-message placeholders.
#include <string>
#include <gtest/gtest.h>
#include <win32/win32.h>

#include "windows/support.h"
#include "windows/wnd.h"

namespace {

constexpr UINT kPlain = WM_USER + 1, kNoOpMessage = WM_USER + 2, kNested = WM_USER + 3, kSuicide = WM_USER + 4;

// The handlers append their name to log, so a test can compare one string to see which ran and in
// what order. Those that do not call SetResult leave the answer at 0.
class CProbeWnd : public bWnd {
 public:
  // The map is static and shared by all probes; the first object gets it prepared and later ones
  // find it ready.
  CProbeWnd() { LinkMessageMap(map_, entries_); }
  bool Make() { return Create(WS_OVERLAPPED, nullptr, 0, u"probe", 0, 0, 200, 100, 0, nullptr); }

  void Plain(WPARAM *, LPARAM *) {
    log += "plain;";
    SetResult(11);
  }
  void Command(WPARAM *, LPARAM *) { log += "command;"; }
  // Also reached for a WM_COMMAND sent by a control, in which case the routing supplies an NMHDR
  // with the command's notification code.
  void Notify(WPARAM *, LPARAM *lParam) {
    log += "notify:" + std::to_string(static_cast<int>(reinterpret_cast<NMHDR *>(*lParam)->code)) + ";";
  }
  void Timer(WPARAM *, LPARAM *) { log += "timer;"; }
  void Key(WPARAM *, LPARAM *) { log += "key;"; }
  void SysCommand(WPARAM *, LPARAM *) { log += "sys;"; }
  // Bound to SC_CLOSE but expected not to run; its text in the log would show that the close
  // command had been routed by id.
  void SysClose(WPARAM *, LPARAM *) { log += "sysclose;"; }
  // Does not destroy the window, so the probe outlives a close request.
  void Close(WPARAM *, LPARAM *) { log += "close;"; }
  void State(WPARAM *, LPARAM *) { log += "state5;"; }
  void Identity(WPARAM *, LPARAM *) { log += "identity;"; }
  void Nested(WPARAM *wParam, LPARAM *) {
    // Set before the inner message, whose handler sets 11, so that a shared record would show up
    // as a lost 33.
    SetResult(33);
    LRESULT inner = SendMessageW(hwnd, kPlain, 7, 8);
    // Both the pointer passed in and Current() must again show the outer message, with 99 and not
    // the inner 7.
    nestedSeen = Current().message == kNested && *wParam == 99 && Current().wParam == 99 && Current().result == 33 &&
                 inner == 11;
  }
  void Suicide(WPARAM *, LPARAM *) {
    // The result has to be stored while the object still exists; nothing may touch a member after
    // the delete. Tests that reach this handler must create the probe with new.
    SetResult(44);
    delete this;
  }

  std::string log;
  bool nestedSeen = false;

 private:
  static MessageMap map_;
  static MessageMapEntry entries_[16];
};

MessageMap CProbeWnd::map_{};
// The order is free, since linking sorts the entries by key. The placeholder keys are first
// swapped for the registered message numbers. The plain kCmdUIPlaceholder entry goes to
// DispatchById, which looks for a second entry keyed with the id, such as 5. The array size must
// match the count checked in the MessageMaps test.
MessageMapEntry CProbeWnd::entries_[16] = {
    MapEntry(MessageKey(1007, WM_NOTIFY), &CProbeWnd::Suicide),
    MapEntry(kPlain, &CProbeWnd::Plain),
    MapEntry(MessageKey(100, WM_COMMAND), &CProbeWnd::Command),
    MapEntry(MessageKey(1005, WM_NOTIFY), &CProbeWnd::Notify),
    MapEntry(MessageKey(7, WM_TIMER), &CProbeWnd::Timer),
    MapEntry(MessageKey(VK_F5, WM_KEYDOWN), &CProbeWnd::Key),
    MapEntry(MessageKey(0x42, WM_SYSCOMMAND), &CProbeWnd::SysCommand),
    MapEntry(MessageKey(SC_CLOSE, WM_SYSCOMMAND), &CProbeWnd::SysClose),
    MapEntry(WM_CLOSE, &CProbeWnd::Close),
    MapEntry(WM_SETTEXT, &bWnd::NoOp),
    MapEntry(kNoOpMessage, &bWnd::NoOp),
    MapEntry(kNested, &CProbeWnd::Nested),
    MapEntry(kSuicide, &CProbeWnd::Suicide),
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
    MapEntry(MessageKey(5, kCmdUIPlaceholder), &CProbeWnd::State),
    MapEntry(kObjectIdentityPlaceholder, &CProbeWnd::Identity),
};

// A derived class whose entries hide the base's for the same keys.
class CDerivedProbe : public CProbeWnd {
 public:
  // Runs after the base constructor, which puts this map ahead of CProbeWnd's in the search.
  CDerivedProbe() { LinkMessageMap(map_, entries_); }
  void DerivedPlain(WPARAM *, LPARAM *) {
    log += "derived;";
    SetResult(22);
  }
  void SwallowTimer(WPARAM *, LPARAM *) { log += "swallowed;"; }

 private:
  static MessageMap map_;
  static MessageMapEntry entries_[3];
};

MessageMap CDerivedProbe::map_{};
MessageMapEntry CDerivedProbe::entries_[3] = {
    MapEntry(kPlain, &CDerivedProbe::DerivedPlain),
    MapEntry(MessageKey(100, WM_COMMAND), &CDerivedProbe::DerivedPlain),
    MapEntry(WM_TIMER, &CDerivedProbe::SwallowTimer),
};

struct RouteCase {
  const char *name;
  UINT message;
  WPARAM wParam;
  bool controlWindow;  // lParam: the probe window itself, standing for a control
  std::string log;
  LRESULT result;
};

// Shared by the WM_NOTIFY rows. The row with wParam 1006 still points at this header with id 1005
// and expects no handler, so the route goes by wParam and not by the header's id.
NMHDR g_header{nullptr, 1005, static_cast<UINT>(-2)};

class RoutingTable : public ::testing::TestWithParam<RouteCase> {};

TEST_P(RoutingTable, ReachesTheBoundHandlerOnly) {
  const RouteCase &c = GetParam();
  // A new probe per row starts with an empty log.
  CProbeWnd probe;
  ASSERT_TRUE(probe.Make());
  LPARAM lParam = c.controlWindow ? reinterpret_cast<LPARAM>(probe.GetHwnd()) : 0;
  if (c.message == WM_NOTIFY) lParam = reinterpret_cast<LPARAM>(&g_header);
  // The table holds placeholders because registered message numbers are known at run time, not
  // when the rows are built.
  UINT message = c.message == kCmdUIPlaceholder ? CmdUIMessage() : c.message;
  if (c.message == kObjectIdentityPlaceholder) message = ObjectIdentityMessage();
  EXPECT_EQ(SendMessageW(probe.GetHwnd(), message, c.wParam, lParam), c.result);
  EXPECT_EQ(probe.log, c.log);
  // Matters for the SC_CLOSE row, where default processing sends WM_CLOSE and the bound handler
  // keeps the window alive.
  EXPECT_TRUE(IsWindow(probe.GetHwnd()));
}

// The low word of wParam selects the command, so MAKEWPARAM(100, 0) and MAKEWPARAM(100, 1) both
// reach handler 100 while lParam is null. With a control window in lParam, id 1005 and EN_CHANGE
// become a notification with code 768. State queries also use the low word: 0xFFFF0005 finds id 5.
// Rows with an empty log show that unknown ids and id 0 reach no handler.
INSTANTIATE_TEST_SUITE_P(
    Routes, RoutingTable,
    ::testing::Values(
        RouteCase{"Plain", kPlain, 0, false, "plain;", 11},
        RouteCase{"Command", WM_COMMAND, MAKEWPARAM(100, 0), false, "command;", 0},
        RouteCase{"AcceleratorCommand", WM_COMMAND, MAKEWPARAM(100, 1), false, "command;", 0},
        RouteCase{"UnboundCommand", WM_COMMAND, MAKEWPARAM(101, 0), false, "", 0},
        RouteCase{"CommandIdZeroWithCode", WM_COMMAND, MAKEWPARAM(0, 1), false, "", 0},
        RouteCase{"NotificationAsCommand", WM_COMMAND, MAKEWPARAM(1005, EN_CHANGE), true, "notify:768;", 0},
        RouteCase{"Notify", WM_NOTIFY, 1005, false, "notify:-2;", 0},
        RouteCase{"UnboundNotify", WM_NOTIFY, 1006, false, "", 0},
        RouteCase{"Timer", WM_TIMER, 7, false, "timer;", 0},
        RouteCase{"UnboundTimer", WM_TIMER, 8, false, "", 0},
        RouteCase{"KeyDown", WM_KEYDOWN, VK_F5, false, "key;", 0},
        RouteCase{"UnboundKeyUp", WM_KEYUP, VK_F5, false, "", 0},
        RouteCase{"SystemCommand", WM_SYSCOMMAND, 0x42, false, "sys;", 0},
        RouteCase{"UnboundSystemCommand", WM_SYSCOMMAND, 0x43, false, "", 0},
        RouteCase{"SystemCommandZero", WM_SYSCOMMAND, 0, false, "", 0},
        RouteCase{"CloseGoesToDefaultProcessing", WM_SYSCOMMAND, SC_CLOSE, false, "close;", 0},
        RouteCase{"NoOp", kNoOpMessage, 0, false, "", 0},
        RouteCase{"StateQueryById", kCmdUIPlaceholder, 0xFFFF0005u, false, "state5;", 0},
        RouteCase{"StateQueryUnknownId", kCmdUIPlaceholder, 0xFFFF0006u, false, "", 0},
        RouteCase{"StateQueryIdZero", kCmdUIPlaceholder, 0xFFFF0000u, false, "", 0},
        RouteCase{"ObjectIdentity", kObjectIdentityPlaceholder, 0, false, "identity;", 0}),
    [](const ::testing::TestParamInfo<RouteCase> &info) { return std::string(info.param.name); });

TEST(Routing, NoOpSwallowsWhatDefaultProcessingWouldDo) {
  CProbeWnd probe;
  ASSERT_TRUE(probe.Make());
  // Sends WM_SETTEXT, which the NoOp entry counts as handled, so the default procedure never
  // stores the new title.
  SetWindowTextW(probe.GetHwnd(), u"changed");
  WCHAR text[32] = {};
  GetWindowTextW(probe.GetHwnd(), text, 32);
  EXPECT_EQ(std::u16string(text), u"probe");
}

TEST(Routing, DerivedEntryHidesTheBaseEntry) {
  CDerivedProbe probe;
  ASSERT_TRUE(probe.Make());
  // 22 comes from the derived handler; the base one would give 11.
  EXPECT_EQ(SendMessageW(probe.GetHwnd(), kPlain, 0, 0), 22);
  SendMessageW(probe.GetHwnd(), WM_COMMAND, 100, 0);
  // The derived WM_TIMER entry takes the timer before bWnd's keyed route.
  SendMessageW(probe.GetHwnd(), WM_TIMER, 7, 0);
  EXPECT_EQ(probe.log, "derived;derived;swallowed;");
  // A base entry the derived map does not hide is still found.
  SendMessageW(probe.GetHwnd(), WM_COMMAND, MAKEWPARAM(1005, EN_CHANGE), reinterpret_cast<LPARAM>(probe.GetHwnd()));
  EXPECT_EQ(probe.log, "derived;derived;swallowed;notify:768;");
}

TEST(Routing, NestedMessageKeepsTheOuterRecord) {
  CProbeWnd probe;
  ASSERT_TRUE(probe.Make());
  // The inner message returned 11 to its sender, while the outer caller still gets 33.
  EXPECT_EQ(SendMessageW(probe.GetHwnd(), kNested, 99, 0), 33);
  EXPECT_TRUE(probe.nestedSeen);
  EXPECT_EQ(probe.log, "plain;");
}

TEST(Routing, HandlerThatDeletesItsObjectReturnsItsResult) {
  auto *probe = new CProbeWnd;
  ASSERT_TRUE(probe->Make());
  // Saved now because the object can no longer be asked once the handler has run.
  HWND window = probe->GetHwnd();
  // The 44 is returned after the object is gone, so the message path must not read it from the
  // object's members.
  EXPECT_EQ(SendMessageW(window, kSuicide, 0, 0), 44);
  EXPECT_FALSE(IsWindow(window));
}

TEST(Routing, ObjectDeletedInsideANestedRecordUnwindsSafely) {
  auto *probe = new CProbeWnd;
  // Two records are open when the handler runs, WM_COMMAND outside and WM_NOTIFY inside. Both must
  // unwind without the object, and the inner 44 must reach the outer caller.
  ASSERT_TRUE(probe->Make());
  HWND window = probe->GetHwnd();
  // The notification route makes a WM_NOTIFY record of its own; the handler ends the object there.
  EXPECT_EQ(SendMessageW(window, WM_COMMAND, MAKEWPARAM(1007, EN_CHANGE), reinterpret_cast<LPARAM>(window)), 44);
  EXPECT_FALSE(IsWindow(window));
}

TEST(Routing, WindowGoneFirstLeavesTheObjectUnbound) {
  CProbeWnd probe;
  ASSERT_TRUE(probe.Make());
  DestroyWindow(probe.GetHwnd());
  // Destroying the window clears the stored handle, so the object does not keep one that no longer
  // names its window.
  EXPECT_EQ(probe.GetHwnd(), nullptr);
  EXPECT_TRUE(probe.Make());  // the object can be bound again
}

// A subclassing object hands what it does not handle to the window's own procedure.
class CSubclassProbe : public CProbeWnd {
 public:
  // Reads the message from the current record, so a nested message is passed on with its own
  // values.
  void DefaultProcessing() override {
    SetResult(CallWindowProcW(previous, hwnd, Current().message, Current().wParam, Current().lParam));
  }
  // Filled by SubclassWindow through the pointer the test passes; it must be set before an
  // unhandled message arrives.
  WNDPROC previous = nullptr;
};

TEST(Subclassing, SecondObjectIsRefused) {
  HWND window = CreateWindowExW(0, u"Static", u"text", WS_OVERLAPPED, 0, 0, 50, 20, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  CSubclassProbe first;
  CProbeWnd second;
  // Starts at 1 so that the 0 checked below shows SubclassWindow wrote to it.
  LONG_PTR data = 1;
  ASSERT_TRUE(first.SubclassWindow(window, &first.previous, &data));
  EXPECT_NE(first.previous, nullptr);
  EXPECT_EQ(data, 0);
  EXPECT_FALSE(second.SubclassWindow(window, nullptr, nullptr));
  // The refused attempt must leave the first binding working.
  EXPECT_EQ(SendMessageW(window, kPlain, 0, 0), 11);
  EXPECT_EQ(first.log, "plain;");
  EXPECT_EQ(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0), 4);  // the control's own answer
  DestroyWindow(window);
  EXPECT_EQ(first.GetHwnd(), nullptr);
  EXPECT_FALSE(first.SubclassWindow(window, nullptr, nullptr));  // no such window any more
}

TEST(MessageMaps, PlaceholdersAreReplacedBeforeSortingAndOnlyOnce) {
  CProbeWnd first;
  const MessageMap *map = first.GetMessageMap();
  ASSERT_EQ(map->count, 16u);
  // Order is judged by the sign of the 32-bit difference, not by comparing the keys directly.
  // Strictly rising keys also rule out duplicates.
  for (UINT i = 1; i < map->count; ++i)
    EXPECT_LT(static_cast<int32_t>(map->entries[i - 1].key - map->entries[i].key), 0) << i;
  // Lookups succeed with the registered numbers and fail with the placeholder, so the swap reached
  // the keyed entries too.
  EXPECT_NE(MessageMap::Find(map, MessageKey(5, CmdUIMessage())), nullptr);
  EXPECT_NE(MessageMap::Find(map, ObjectIdentityMessage()), nullptr);
  EXPECT_EQ(MessageMap::Find(map, MessageKey(5, kCmdUIPlaceholder)), nullptr);
  UINT keys[16];
  // The keys are copied before a second object is built; replacing or sorting again would change
  // them.
  for (UINT i = 0; i < 16; ++i) keys[i] = map->entries[i].key;
  CProbeWnd second;
  EXPECT_EQ(second.GetMessageMap(), map);
  for (UINT i = 0; i < 16; ++i) EXPECT_EQ(map->entries[i].key, keys[i]);
  // The chain runs on to bWnd's map.
  EXPECT_NE(map->base, nullptr);
  // The probe has no WM_KEYUP entry, so this hit has to come from the base map.
  EXPECT_NE(MessageMap::Find(map, WM_KEYUP), nullptr);
}

// By signed difference these keys form a circle: WM_PAINT comes before command 20000, that before
// 40000, yet 40000 before WM_PAINT. Comparing neighbours would therefore prove little, so each key
// is looked up instead.
TEST(MessageMaps, SortKeepsAnyOrderOfKeys) {
  // Commands 20000 and 40000 beside plain messages: keys more than 2^31 apart.
  MessageMapEntry entries[] = {{WM_SIZE, nullptr},    {MessageKey(40000, WM_COMMAND), nullptr},
                               {WM_PAINT, nullptr},    {MessageKey(20000, WM_COMMAND), nullptr},
                               {WM_USER, nullptr},    {MessageKey(1, WM_COMMAND), nullptr}};
  MessageMap::Sort(entries, 6);
  // There is no base map, so a key missing from these six entries ends the search with null.
  MessageMap map{6, entries, nullptr, sizeof(MessageMapEntry)};
  // Comparing addresses shows that the search lands on the very entry and not on a neighbour.
  for (const auto &entry : entries) EXPECT_EQ(MessageMap::Find(&map, entry.key), &entry) << std::hex << entry.key;
  EXPECT_EQ(MessageMap::Find(&map, MessageKey(3, WM_COMMAND)), nullptr);
}

}  // namespace
