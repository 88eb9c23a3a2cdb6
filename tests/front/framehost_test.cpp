// The frame host: busy nesting, the caption, views by identifier, bars, the host window chain,
// scripting, and the answers of a host whose frame has gone.
#include <gtest/gtest.h>

#include <interfaces/drawframe.h>
#include <win32/qvtest.h>
#include "automation/dispatch.h"
#include "fakes.h"
#include "frame.h"
#include "framehost.h"
#include "fronttexts.h"
#include "lang/multilang.h"
#include "toolkit/modules.h"

namespace {

// A view that scripts can reach.
class FakeView final : public bDispatch {};

// Reads a property the way a script engine does: the name becomes an identifier, then the
// identifier is invoked as a property get without arguments. When the name is unknown the function
// returns early and the result is left uninitialised, so callers assert S_OK before looking at it.
HRESULT Member(iFrameHost *host, const WCHAR *name, VARIANT *result) {
  DISPID id = DISPID_UNKNOWN;
  BSTR text = SysAllocString(name);
  HRESULT hr = host->GetDispID(text, 0, &id);
  // Freed before the result is examined, so the early return does not leak the string.
  SysFreeString(text);
  if (FAILED(hr)) return hr;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  VariantInit(result);
  return host->InvokeEx(id, 0, DISPATCH_PROPERTYGET, &none, result, nullptr, nullptr);
}

class FrameHost : public ::testing::Test {
 protected:
  // The frame is created before the assertion on its window, so TearDown, which runs even after a
  // fatal failure here, still has a frame to delete. The host pointer is only borrowed from the
  // frame and is not released by the fixture.
  void SetUp() override {
    FrontTexts().Bind(GetModuleHandleW(nullptr));
    core = new FakeCore;
    frame = new CFrame(GetModuleHandleW(nullptr), core);
    ASSERT_TRUE(frame->CreateFrameWindow(SW_SHOWNORMAL));
    host = frame->Host();
  }
  // The frame goes first: the fixture's own reference keeps the core alive while the frame is
  // being destroyed.
  void TearDown() override {
    delete frame;
    core->Release();
  }
  FakeCore *core = nullptr;
  CFrame *frame = nullptr;
  iFrameHost *host = nullptr;
};

// The count runs 1, 2, 1, 0. The wait cursor comes with the step from 0 to 1 and the earlier
// cursor returns with the step from 1 to 0; the steps between leave the cursor alone.
TEST_F(FrameHost, BusyCallsNestAndOnlyTheOutermostPairChangesTheCursor) {
  // SetCursor returns the cursor it replaces, which is put back at the end so that other tests do
  // not inherit this one's arrow.
  HCURSOR before = SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  HCURSOR arrow = GetCursor();
  EXPECT_EQ(host->SetBusy(TRUE), S_OK);
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_WAIT));
  EXPECT_EQ(host->SetBusy(TRUE), S_OK);
  EXPECT_EQ(host->SetBusy(FALSE), S_OK);
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_WAIT));  // still busy
  EXPECT_EQ(host->SetBusy(FALSE), S_OK);
  EXPECT_EQ(GetCursor(), arrow);
  EXPECT_EQ(host->BusyCount(), 0);
  SetCursor(before);
}

// Empty and null text both give the bare product name; the separator appears only together with a
// text.
TEST_F(FrameHost, TheCaptionIsTheProductNameAndTheText) {
  const struct {
    const char16_t *text, *caption;
  } cases[] = {{u"", u"Quorvix"}, {nullptr, u"Quorvix"}, {u"abc", u"Quorvix - abc"}};
  for (const auto &c : cases) {
    EXPECT_EQ(host->SetTitle(c.text), S_OK);
    WCHAR text[64] = {};
    GetWindowTextW(frame->GetHwnd(), text, 64);
    EXPECT_EQ(std::u16string(text), c.caption);
  }
}

TEST_F(FrameHost, ViewsByIdentifier) {
  // A pointer that is not null to begin with, so the null check below proves that a failed GetView
  // clears its output.
  IUnknown *view = reinterpret_cast<IUnknown *>(1);
  EXPECT_EQ(host->GetView(229, &view), E_NOINTERFACE);  // the report tab's view, not made yet
  EXPECT_EQ(view, nullptr);
  EXPECT_EQ(host->GetView(225, &view), E_NOINTERFACE);  // not a view
  EXPECT_EQ(host->GetView(224, nullptr), E_POINTER);
  EXPECT_EQ(host->CreateView(225, nullptr, nullptr, nullptr, &view), E_FAIL);
  EXPECT_EQ(host->CreateView(224, nullptr, nullptr, nullptr, nullptr), E_POINTER);
  // The error table was made for the first tab's panes; asked again, it is the same one.
  IUnknown *table = nullptr;
  ASSERT_EQ(host->GetView(224, &table), S_OK);
  // CreateView hands back the existing view with a reference of its own, which is why the same
  // object is released twice below.
  EXPECT_EQ(host->CreateView(224, nullptr, nullptr, nullptr, &view), S_OK);
  EXPECT_EQ(view, table);
  view->Release();
  table->Release();
  // A view without a window and without a frame object cannot be brought back.
  auto *bar = new FakeView;
  ASSERT_TRUE(host->PlaceView(226, bar->AsDispatch()));
  EXPECT_EQ(host->CreateView(226, nullptr, nullptr, nullptr, &view), E_FAIL);
  // Removal empties the place, so the next lookup under 226 finds nothing. Removing null is
  // accepted as having nothing to do.
  EXPECT_EQ(host->RemoveView(bar->AsDispatch()), S_OK);
  EXPECT_EQ(host->GetView(226, &view), E_NOINTERFACE);
  EXPECT_EQ(host->RemoveView(nullptr), S_OK);
  bar->Release();
}

// Each bar answers to its own interface identifier. A general one such as IDispatch is refused,
// because it would not say which bar is meant.
TEST_F(FrameHost, BarsOnlyByTheirOwnInterfaces) {
  void *out = reinterpret_cast<void *>(1);
  EXPECT_EQ(host->QueryBar(IID_IDispatch, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  // The first tab's panes made the bars.
  const IID *bars[] = {&IID_IFrameOptionsBar, &IID_IPluginBar, &IID_IFilterTreeBar};
  for (const IID *bar : bars) {
    ASSERT_EQ(host->QueryBar(*bar, &out), S_OK);
    static_cast<IUnknown *>(out)->Release();
  }
  // The output still holds the address of the last bar, already released, so the null check shows
  // that a refusal overwrites it.
  EXPECT_EQ(host->QueryBar(IID_IFrameTable, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(host->QueryPluginToolbar(IID_IUnknown, &out), E_NOINTERFACE);
}

// A script reads VT_NULL, not an error, for a bar that is not there, and an object once a view is
// placed under the number that belongs to the member.
TEST_F(FrameHost, TheScriptsOptionsBarIsHandedOutAsTheOtherBarsAre) {
  VARIANT result;
  ASSERT_EQ(Member(host, u"OptionsBar", &result), S_OK);
  EXPECT_EQ(result.vt, VT_NULL);
  const struct {
    const char16_t *member;
    UINT view;
  } cases[] = {{u"OptionsBar", 500}, {u"FilterTree", 227}, {u"PluginBar", 226}};
  for (const auto &c : cases) {
    auto *bar = new FakeView;
    ASSERT_TRUE(host->PlaceView(c.view, bar->AsDispatch()));
    ASSERT_EQ(Member(host, c.member, &result), S_OK);
    // The message narrows the first three characters of the member's name, enough to tell the
    // cases apart.
    EXPECT_EQ(result.vt, VT_DISPATCH) << std::string(c.member, c.member + 3);
    // The variant carries its own reference to the bar; clearing it gives that back before the
    // test releases its own.
    VariantClear(&result);
    bar->Release();
  }
  ASSERT_EQ(Member(host, u"PluginToolbar", &result), S_OK);
  EXPECT_EQ(result.vt, VT_NULL);
}

// S_FALSE says the message was not consumed, so the caller goes on handling it. The two routing
// calls fail outright, while setting a null host window is allowed.
TEST_F(FrameHost, NothingAttachedMeansTheFramesOwnKeysAndNoHostCommands) {
  MSG msg{};
  EXPECT_EQ(host->TranslateAccelerator(&msg), S_FALSE);
  EXPECT_EQ(host->RouteCommand(nullptr, 5), E_FAIL);
  EXPECT_EQ(host->RouteCommandState(nullptr, 5, nullptr), E_FAIL);
  EXPECT_EQ(host->SetHostWindow(nullptr), S_OK);
}

TEST_F(FrameHost, TheHostChainEndsHere) {
  void *out = nullptr;
  EXPECT_EQ(host->SetHost(nullptr), E_NOTIMPL);
  // The frame has no profile and no frame drawing with a given core: the core is asked.
  EXPECT_EQ(host->QueryHostInterface(IID_IProfileW, &out), E_NOINTERFACE);
  // FakeCore knows IFrameClient but not IProfileW, which is why the query above fails and this one
  // succeeds. The pointer comes with a reference.
  EXPECT_EQ(host->QueryHostInterface(IID_IFrameClient, &out), S_OK);
  static_cast<IUnknown *>(out)->Release();
  IWindow *window = nullptr;
  ASSERT_EQ(host->QueryInterface(IID_IWindow, reinterpret_cast<void **>(&window)), S_OK);
  HWND handle = nullptr;
  EXPECT_EQ(window->GetWindow(&handle), S_OK);
  EXPECT_EQ(handle, frame->GetHwnd());
  window->Release();
}

// A host built without a frame must answer each call instead of reaching through a null pointer.
// The codes differ by method: S_FALSE for the title, E_NOINTERFACE or E_FAIL for the others. Busy
// calls succeed and balance, since their count does not depend on a frame.
TEST(DetachedFrameHost, AnswersWithoutItsFrame) {
  auto *host = new iFrameHost(nullptr);
  void *out = reinterpret_cast<void *>(1);
  EXPECT_EQ(host->SetTitle(u"abc"), S_FALSE);
  EXPECT_EQ(host->EnableFrame(TRUE), E_NOINTERFACE);
  EXPECT_EQ(host->RebuildMenu(), E_NOINTERFACE);
  EXPECT_EQ(host->UpdateCommands(), E_NOINTERFACE);
  EXPECT_EQ(host->SetUILanguage(1031), E_NOINTERFACE);
  EXPECT_EQ(host->GetStatus(IID_IFrameStatus, &out), E_NOINTERFACE);
  EXPECT_EQ(host->QueryBar(IID_IFrameOptionsBar, &out), E_NOINTERFACE);
  EXPECT_EQ(host->SetLayout(23), E_FAIL);
  EXPECT_EQ(host->HandleCommand(1, nullptr), E_FAIL);
  EXPECT_EQ(host->QueryHostInterface(IID_IProfileW, &out), E_NOINTERFACE);
  // Busy still nests.
  EXPECT_EQ(host->SetBusy(TRUE), S_OK);
  EXPECT_EQ(host->SetBusy(FALSE), S_OK);
  EXPECT_EQ(host->BusyCount(), 0);
  host->Release();
}

TEST(InterfaceProviderUnload, AModuleThatRefusesKeepsItsPlace) {
  std::u16string core = u"" QV_BIN_DIR_U "/QVCore.dll";
  CInterfaceProvider holder(core.c_str(), IID_IDispatchEx);
  // Zero is success here, not false: IsLoaded returns a result code, as CreateObject and
  // ForceUnload do.
  ASSERT_EQ(holder.IsLoaded(), 0);
  IUnknown *kept = nullptr;
  ASSERT_EQ(holder.CreateObject(IID_IDispatchEx, reinterpret_cast<void **>(&kept)), 0);
  HMODULE module = holder.Module();
  // An object of the module is still alive: it cannot go, so another cannot come.
  std::u16string other = u"" QV_BIN_DIR_U "/QVXmlDom.dll";
  // Loading another module first needs the present one to go. As that is refused, the call fails
  // and the holder keeps the same module handle.
  EXPECT_EQ(holder.Load(other.c_str(), IID_IUnknown), E_FAIL);
  EXPECT_EQ(holder.Module(), module);
  EXPECT_EQ(holder.Unload(0), E_FAIL);
  // Released before the forced unload, because afterwards the object's code would no longer be in
  // memory.
  kept->Release();
  // Forced, it goes all the same (its clean-up export first).
  EXPECT_EQ(holder.ForceUnload(), 0);
  EXPECT_EQ(holder.Module(), nullptr);
}

}  // namespace
