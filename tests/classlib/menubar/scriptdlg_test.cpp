// The scriptable dialog: its members, the show that waits for the restored position, the
// stored placement (shifted inside, ignored when damaged), controls of other modules while
// showing, the host look-up and its map with both registered messages.
#include <climits>
#include <gtest/gtest.h>
#include <win32/win32.h>
#include <win32/qvtest.h>

#include "menubar/testdialog.h"
#include "windows/winhelpers.h"

namespace {

using mbtest::CTestDialog;
using mbtest::CTestHost;
using mbtest::Steps;

class ScriptDialog : public ::testing::Test {
 protected:
  // The modal source is installed before a test can call DoModal, and the host before the dialog
  // looks up its stored position.
  void SetUp() override {
    Steps().clear();
    bDlg::SetModalMessageSource(&mbtest::SteppedGetMessage);
    dialog->SetHost(static_cast<IProfileW *>(host));
  }
  // Steps hold references to locals of the finished test, so leftovers are dropped. The message
  // source is global to bDlg and has to be reset as well.
  void TearDown() override {
    bDlg::SetModalMessageSource(nullptr);
    Steps().clear();
    dialog->Release();
    host->Release();
    qvtest::ui::Pump();
  }
  // Calls a member the way a script does: the name is turned into an id, then the id is invoked. A
  // failed look-up is returned as it is. DISPPARAMS expects arguments last to first, which makes
  // no difference for the single argument used here.
  HRESULT Invoke(const char16_t *name, std::vector<VARIANT> args, VARIANT *result) {
    DISPID id = 0;
    BSTR text = SysAllocString(name);
    HRESULT hr = dialog->GetDispID(text, 0, &id);
    SysFreeString(text);
    if (FAILED(hr)) return hr;
    DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    return dialog->InvokeEx(id, 0, DISPATCH_METHOD, &params, result, nullptr, nullptr);
  }
  // Accepts nothing but a real boolean holding VARIANT_TRUE, so a number or an empty result counts
  // as not visible.
  bool Visible() {
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(Invoke(u"Visible", {}, &v), S_OK);
    return v.vt == VT_BOOL && v.boolVal == VARIANT_TRUE;
  }
  // The point 0,0 lies on the primary monitor, whose work area leaves out the taskbar.
  RECT WorkArea() {
    MONITORINFO mi{sizeof mi, {}, {}, 0};
    GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &mi);
    return mi.rcWork;
  }

  CTestHost *host = new CTestHost;
  CTestDialog *dialog = new CTestDialog;
};

TEST_F(ScriptDialog, CloseWithoutArgumentCancelsAndWithOneRunsTheOkHook) {
  // The one argument is an empty VARIANT here; the loop below turns it into the integer 1. Closing
  // with 1 gives IDOK, closing with nothing gives IDCANCEL.
  const struct {
    const char *name;
    std::vector<VARIANT> args;
    int result, oks, cancels;
  } cases[] = {
      {"no argument", {}, IDCANCEL, 0, 1},
      {"argument 1", {VARIANT{}}, IDOK, 1, 0},
  };
  for (const auto &c : cases) {
    std::vector<VARIANT> args = c.args;
    for (VARIANT &v : args) {
      v.vt = VT_I4;
      v.lVal = 1;
    }
    // The same dialog object runs twice, so the counters start again from zero.
    dialog->oks = dialog->cancels = 0;
    // The step must be queued before DoModal, which does not return until a step has closed the
    // dialog.
    Steps().push_back([&] { EXPECT_EQ(Invoke(u"Close", args, nullptr), S_OK); });
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(Invoke(u"DoModal", {}, &result), S_OK) << c.name;
    EXPECT_EQ(result.vt, VT_I4) << c.name;
    EXPECT_EQ(result.lVal, c.result) << c.name;
    EXPECT_EQ(dialog->oks, c.oks) << c.name;
    EXPECT_EQ(dialog->cancels, c.cancels) << c.name;
    EXPECT_FALSE(Visible()) << c.name;
  }
  // Without a window "Close" does nothing.
  EXPECT_EQ(Invoke(u"Close", {}, nullptr), S_OK);
  // The last round left this counter at 0, so a cancel hook run without a window would show up as
  // 1.
  EXPECT_EQ(dialog->cancels, 0);
  DISPID id = 0;
  BSTR name = SysAllocString(u"Nope");
  // A name the dialog does not know must fail rather than be added as a new member.
  EXPECT_TRUE(FAILED(dialog->GetDispID(name, 0, &id)));
  SysFreeString(name);
}

TEST_F(ScriptDialog, StaysHiddenUntilItsPositionIsRestored) {
  bool hiddenAtFirst = true, shownLater = false;
  // The modal loop's own show came before the posted show-and-activate.
  dialog->SetPlacementKey(nullptr);
  // The source runs a step when no message is waiting, so the posted show has been handled by
  // then.
  Steps().push_back([&] { shownLater = Visible(); });
  Steps().push_back([&] { dialog->Close(IDCANCEL); });
  // Before the posted message runs, a show request is refused.
  auto *probe = new CTestDialog;
  probe->SetHost(static_cast<IProfileW *>(host));
  ASSERT_TRUE(probe->CreateIndirect(mbtest::Template(IDD_SCRIPTED), nullptr));
  HWND window = nullptr;
  probe->GetWindow(&window);
  // No message is fetched here between creation and this request, so whatever creation posted is
  // still waiting and the window must stay hidden.
  ShowWindow(window, SW_SHOW);
  hiddenAtFirst = !IsWindowVisible(window);
  DestroyWindow(window);
  probe->Release();
  VARIANT result;
  VariantInit(&result);
  Invoke(u"DoModal", {}, &result);
  EXPECT_TRUE(hiddenAtFirst);
  EXPECT_TRUE(shownLater);
}

// Both templates get the same stored rectangle. The resizable one takes its position and size, the
// fixed one its position alone.
TEST_F(ScriptDialog, PartlyOffTheWorkAreaOpensShiftedInside) {
  const RECT work = WorkArea();
  const struct {
    const char *name;
    UINT templateId;
    bool keepsStoredSize;
  } cases[] = {{"resizable", IDD_SCRIPTED, true}, {"fixed", IDD_SCRIPTED_FIXED, false}};
  for (const auto &c : cases) {
    auto *d = new CTestDialog(c.templateId);
    d->SetHost(static_cast<IProfileW *>(host));
    // This is 400 wide and 300 past the right edge. Shifted left by 300 it begins at work.right -
    // 400.
    const RECT stored{work.right - 100, 200, work.right + 300, 500};
    // Stored afresh in each round, because a closing dialog saves its own rectangle in the same
    // section.
    host->SetRect(u"TestDialog", stored);
    RECT seen{};
    Steps().push_back([&] {
      HWND w = nullptr;
      d->GetWindow(&w);
      GetWindowRect(w, &seen);
      d->Close(IDOK);
    });
    d->DoModal(nullptr);
    d->Release();
    // Shifted left by the stored rectangle's overshoot.
    EXPECT_EQ(seen.left, work.right - 400) << c.name;
    EXPECT_EQ(seen.top, 200) << c.name;
    // The fixed dialog keeps the width of its template, yet its left edge was still computed from
    // the stored width of 400.
    if (c.keepsStoredSize)
      EXPECT_EQ(seen.right - seen.left, 400) << c.name;
    else
      EXPECT_NE(seen.right - seen.left, 400) << c.name;
  }
}

TEST(StoredPlacement, DamagedOrHugeRectanglesAreIgnoredAndNothingOverflows) {
  // The extreme rows aim at integer overflow. A left edge of INT_MAX - 10 leaves no room for an
  // origin of 1000, INT_MIN none for -500, and the width from INT_MIN to INT_MAX does not fit in
  // an int.
  const struct {
    const char *name;
    RECT stored;
    POINT origin;
    bool placed;
  } cases[] = {
      {"inside", {100, 100, 500, 400}, {0, 0}, true},
      {"empty", {100, 100, 100, 400}, {0, 0}, false},
      {"inverted", {500, 400, 100, 100}, {0, 0}, false},
      {"beyond the integers", {INT_MAX - 10, INT_MAX - 10, INT_MAX, INT_MAX}, {1000, 1000}, true},
      {"wider than any screen", {INT_MIN, 0, INT_MAX, 10}, {0, 0}, false},
      {"far left", {INT_MIN, INT_MIN, INT_MIN + 300, INT_MIN + 200}, {-500, -500}, true},
  };
  for (const auto &c : cases) {
    RECT placed{};
    EXPECT_EQ(PlaceStoredRect(c.stored, c.origin, &placed), c.placed) << c.name;
    // A refused rectangle yields no placement, so there is nothing more to check.
    if (!c.placed) continue;
    RECT work{};
    // The centre is the left edge plus half the width. Adding both edges first could overflow for
    // large coordinates.
    GetMonitorWorkArea(&work, placed.left + (placed.right - placed.left) / 2, placed.top + (placed.bottom - placed.top) / 2);
    RECT common{};
    // Some part of the result must lie on a work area, otherwise the user could not reach the
    // dialog.
    EXPECT_TRUE(IntersectRect(&common, &placed, &work)) << c.name;
    // Placing may move a rectangle but not resize it. The widths are taken in 64 bits so that the
    // subtraction itself cannot overflow.
    EXPECT_EQ(int64_t{placed.right} - placed.left, int64_t{c.stored.right} - c.stored.left) << c.name;
  }
}

TEST_F(ScriptDialog, AMaximisedDialogSavesItsRestoredRectangle) {
  RECT restored{};
  Steps().push_back([&] {
    HWND w = nullptr;
    dialog->GetWindow(&w);
    // Measured before maximising, since this is the rectangle that must be stored, not the one
    // that fills the screen.
    GetWindowRect(w, &restored);
    ShowWindow(w, SW_SHOWMAXIMIZED);
  });
  // Closing is a step of its own, so messages caused by maximising are handled before the position
  // is saved.
  Steps().push_back([&] { dialog->Close(IDOK); });
  dialog->DoModal(nullptr);
  RECT saved{};
  ASSERT_TRUE(host->GetRect(u"TestDialog", &saved));
  EXPECT_TRUE(EqualRect(&saved, &restored)) << saved.left << "," << saved.top << "," << saved.right << ","
                                            << saved.bottom;
}

TEST_F(ScriptDialog, OtherModulesControlsAreQueriedOnlyWhileShowing) {
  // Must be set before DoModal, because OnInitDialog reads it to decide whether to create the
  // foreign controls.
  dialog->foreign = true;
  int whileShowing = 0;
  Steps().push_back([&] {
    // Read before Close, so that queries made by the show can be told apart from queries made
    // while closing.
    whileShowing = dialog->foreignQueries;
    dialog->Close(IDOK);
  });
  dialog->DoModal(nullptr);
  EXPECT_EQ(whileShowing, 1);          // the show only
  EXPECT_EQ(dialog->foreignQueries, 1);  // not at creation, not when closing
  EXPECT_GE(dialog->valueQueries, 3);    // own controls: creation, show, closing
}

// A host that answers IDrawFrame only as itself, not through a service look-up.
TEST_F(ScriptDialog, HostLookUpFallsBackToTheHostsOwnInterfaces) {
  IProfileW *profile = nullptr;
  EXPECT_EQ(dialog->QueryHostInterface(IID_IProfileW, reinterpret_cast<void **>(&profile)), S_OK);
  EXPECT_EQ(profile, static_cast<IProfileW *>(host));
  // A successful look-up hands out a counted reference, which the test has to give back.
  if (profile) profile->Release();
  EXPECT_EQ(dialog->QueryHostInterface(IID_IProfileW, nullptr), E_POINTER);
  IUnknown *none = nullptr;
  EXPECT_EQ(dialog->QueryHostInterface(IID_IDispatch, reinterpret_cast<void **>(&none)), E_NOINTERFACE);
  IHostDepends *depends = nullptr;
  ASSERT_EQ(dialog->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends)), S_OK);
  // Taking the host away through the interface ends the look-up; the same request that succeeded
  // above now finds nothing.
  depends->SetHost(nullptr);
  EXPECT_EQ(dialog->QueryHostInterface(IID_IProfileW, reinterpret_cast<void **>(&profile)), E_NOINTERFACE);
  depends->Release();
  RECT rect{};
  // There is no window yet, which is reported as S_FALSE and not as a failure, whereas a null
  // rectangle is an error.
  EXPECT_EQ(dialog->GetWindowRect(&rect), S_FALSE);
  EXPECT_EQ(dialog->GetWindowRect(nullptr), E_POINTER);
}

TEST(ScriptDialogMap, HoldsBothRegisteredMessagesSortedWhicheverIsLarger) {
  auto *dialog = new CTestDialog;
  // The first map is CTestDialog's own; its base is the one examined here.
  const MessageMap *map = dialog->GetMessageMap()->base;  // the template's own map
  ASSERT_NE(map, nullptr);
  ASSERT_EQ(map->count, 15u);
  // Registered message numbers are known only at run time, so both entries must have been patched
  // from their placeholders before a look-up can find them.
  EXPECT_NE(MessageMap::Find(map, CmdUIMessage()), nullptr);
  EXPECT_NE(MessageMap::Find(map, ObjectIdentityMessage()), nullptr);
  // Keys are compared as signed numbers, and strictly ascending order also rules out duplicates.
  for (UINT i = 1; i < map->count; ++i)
    EXPECT_LT(static_cast<int32_t>(map->entries[i - 1].key), static_cast<int32_t>(map->entries[i].key));
  // The same table patched with the two numbers the other way round.
  for (bool swapped : {false, true}) {
    std::vector<MessageMapEntry> copy;
    for (UINT i = 0; i < map->count; ++i) {
      MessageMapEntry e = map->entries[i];
      // Puts the placeholders back into the copy, so that patching can be repeated with chosen
      // numbers while the real map stays untouched.
      if (e.key == CmdUIMessage()) e.key = kCmdUIPlaceholder;
      if (e.key == ObjectIdentityMessage()) e.key = kObjectIdentityPlaceholder;
      copy.push_back(e);
    }
    // The first round gives state 0xC100 and identity 0xC200, the second exchanges them. The two
    // entries therefore need a different order in each round.
    UINT low = 0xC100, high = 0xC200;
    UINT state = swapped ? high : low, identity = swapped ? low : high;
    MessageMap::PatchMessageId(copy.data(), 15, sizeof(MessageMapEntry), kCmdUIPlaceholder, state);
    MessageMap::PatchMessageId(copy.data(), 15, sizeof(MessageMapEntry), kObjectIdentityPlaceholder, identity);
    // Patching changes keys where they stand and may break the order, so the sort has to follow
    // both patches and precede the look-up.
    MessageMap::Sort(copy.data(), 15);
    MessageMap probe{15, copy.data(), nullptr, sizeof(MessageMapEntry)};
    EXPECT_NE(MessageMap::Find(&probe, state), nullptr) << swapped;
    EXPECT_NE(MessageMap::Find(&probe, identity), nullptr) << swapped;
  }
  dialog->Release();
}

}  // namespace
