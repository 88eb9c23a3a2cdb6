// Files dragged over the main frame: over the caption they reach the core's drop target, over
// the client area and its panes nothing is dropped.
#include <gtest/gtest.h>

#include <win32/dataobject.h>
#include <win32/qvtest.h>
#include "fakes.h"
#include "frame.h"
#include "fronttexts.h"
#include "lang/multilang.h"

namespace {

// Data that is dragged; what it holds does not matter to the frame.
class DataStandIn final : public bUnk, public IDataObject {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The output is already null here, so a refused identifier never leaves the caller with a
    // stale pointer.
    if (!IsEqualGuid(riid, IID_IDataObject) && !IsEqualGuid(riid, IID_IUnknown)) return E_NOINTERFACE;
    *ppv = static_cast<IDataObject *>(this);
    AddRef();
    return S_OK;
  }
  // The count is kept in bUnk; these two overrides route calls made through IDataObject to it.
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }
  // Reports that no format is on offer, in agreement with QueryGetData.
  HRESULT GetData(FORMATETC *, STGMEDIUM *) override { return DV_E_FORMATETC; }
  HRESULT GetDataHere(FORMATETC *, STGMEDIUM *) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC *) override { return DV_E_FORMATETC; }
  HRESULT GetCanonicalFormatEtc(FORMATETC *, FORMATETC *) override { return E_NOTIMPL; }
  HRESULT SetData(FORMATETC *, STGMEDIUM *, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC **) override { return E_NOTIMPL; }
  HRESULT DAdvise(FORMATETC *, DWORD, IAdviseSink *, DWORD *) override { return E_NOTIMPL; }
  HRESULT DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT EnumDAdvise(IEnumSTATDATA **) override { return E_NOTIMPL; }
};

// Builds a visible frame on a fake core and drives the frame's drop target directly, without a
// real drag. The core records the calls that reach it in drops.
class DragDrop : public ::testing::Test {
 protected:
  void SetUp() override {
    FrontTexts().Bind(GetModuleHandleW(nullptr));
    core = new FakeCore;
    frame = new CFrame(GetModuleHandleW(nullptr), core);
    ASSERT_TRUE(frame->CreateFrameWindow(SW_SHOWNORMAL));
    // A fixed place and size keep the two probe points below in the caption and in the client
    // area.
    SetWindowPos(frame->GetHwnd(), nullptr, 100, 100, 600, 400, SWP_NOZORDER);
    qvtest::ui::Pump();
    data = static_cast<IDataObject *>(new DataStandIn);
  }
  void TearDown() override {
    data->Release();
    // The frame was given the core, so it goes before the test's reference to the core is
    // released.
    delete frame;
    core->Release();
  }
  // Drop targets take screen coordinates. With the window at 100, 100 this gives 200, 112, just
  // below the top edge.
  POINTL Caption() {
    RECT r;
    GetWindowRect(frame->GetHwnd(), &r);
    return POINTL{r.left + 100, r.top + 12};
  }
  POINTL ClientPoint() {
    POINT p{200, 150};
    ClientToScreen(frame->GetHwnd(), &p);
    return POINTL{p.x, p.y};
  }
  FakeCore *core = nullptr;
  CFrame *frame = nullptr;
  IDataObject *data = nullptr;
};

TEST_F(DragDrop, OverTheCaptionTheCoreTakesIt) {
  IDropTarget *target = frame->DropTarget();
  // On entry the effect lists what the source allows; on return it holds what the target chose,
  // here copy alone.
  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  EXPECT_EQ(target->DragEnter(data, 0, Caption(), &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
  EXPECT_EQ(target->DragOver(0, Caption(), &effect), S_OK);
  EXPECT_EQ(target->Drop(data, 0, Caption(), &effect), S_OK);
  // The test never calls DragLeave, so the closing "leave" comes from the drop itself.
  EXPECT_EQ(core->drops, (std::vector<std::string>{"enter", "over", "drop", "leave"}));
}

TEST_F(DragDrop, OverThePanesNothingIsDropped) {
  IDropTarget *target = frame->DropTarget();
  DWORD effect = DROPEFFECT_COPY;
  // Refusal shows in the effect, not in the result, which stays S_OK.
  EXPECT_EQ(target->DragEnter(data, 0, ClientPoint(), &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
  // DragEnter left the effect at none, so it is set again; otherwise the check after Drop would
  // pass even if Drop wrote nothing.
  effect = DROPEFFECT_COPY;
  EXPECT_EQ(target->Drop(data, 0, ClientPoint(), &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
  EXPECT_TRUE(core->drops.empty());
}

TEST_F(DragDrop, ACoreWithoutADropTargetTakesNothingAndMissingArgumentsAreRefused) {
  // Switched off after the frame was built, and still honoured by the drag that follows.
  core->takesDrops = false;
  IDropTarget *target = frame->DropTarget();
  DWORD effect = DROPEFFECT_COPY;
  EXPECT_EQ(target->DragEnter(data, 0, Caption(), &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
  // The caption point is used for the bad calls as well, so the missing argument decides the
  // result and not the place.
  EXPECT_EQ(target->DragEnter(nullptr, 0, Caption(), &effect), E_POINTER);
  EXPECT_EQ(target->DragEnter(data, 0, Caption(), nullptr), E_POINTER);
  EXPECT_EQ(target->DragOver(0, Caption(), nullptr), E_POINTER);
  EXPECT_EQ(target->Drop(nullptr, 0, Caption(), &effect), E_POINTER);
}

}  // namespace
