// A segment-text source found through the host's plug-in finder: its prepared texts and
// position maps are used, its records are given back, and a source that reports a
// failed state is not used.
#include <gtest/gtest.h>

#include <interfaces/plugin.h>
#include "support.h"

using namespace typotest;

namespace {

// Stands in for a real text source: Prepare hands out fixed texts, and the counters and the stored
// mode mask let the tests see which calls the check made.
class CSource final : public bUnk, public IPlugIn, public ISegmentTextSource {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Each interface needs its own cast, because the bases lie at different addresses within the
    // object.
    if (IsEqualGuid(riid, IID_IPlugIn))
      *ppv = static_cast<IPlugIn *>(this);
    else if (IsEqualGuid(riid, IID_ISegmentTextSource))
      *ppv = static_cast<ISegmentTextSource *>(this);
    else
      return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  HRESULT SetLanguage(LANGID) override { return S_OK; }
  HRESULT GetOrder(LONG *) override { return E_NOTIMPL; }
  // The state value and the result are set separately, so a test can deliver a state together with
  // a failing result.
  HRESULT GetState(DWORD *value) override {
    *value = state;
    return stateResult;
  }
  // Of the four arguments just the mask is kept; the tests compare it after BeginRun.
  HRESULT SetMode(DWORD, DWORD, DWORD mask, DWORD) override {
    modeMask = mask;
    return S_OK;
  }
  HRESULT Prepare(IUnknown *, const SEGMENT_DATA *, SEGMENT_TEXT_RECORD *record) override {
    // Counted before the record is examined, so a refused call shows up in the count as well.
    ++prepared;
    if (record->size != 144 || record->wanted != 3) return E_INVALIDARG;
    // Source "A b" as it is; target "x  y" taken from positions 0, 4, 5, 9 of the full text.
    record->sourceText = source.c_str();
    // The record receives pointers to this object's own members. Nothing is allocated, and the
    // members must stay unchanged while a record is in use.
    record->sourceClasses = sourceClasses;
    // The length leaves out the closing zero. The class arrays have one entry more than the text
    // has characters, the maps exactly one for each character.
    record->sourceLength = 3;
    record->sourceMap = sourceMap;
    record->targetText = target.c_str();
    record->targetClasses = targetClasses;
    record->targetLength = 4;
    record->targetMap = targetMap;
    record->provided = 3;
    return S_OK;
  }
  HRESULT ReleaseRecord(IUnknown *, SEGMENT_TEXT_RECORD *record) override {
    // Compares addresses, not contents: the count rises when the record comes back with the very
    // pointer that Prepare put in.
    released += record->sourceText == source.c_str();
    return S_OK;
  }
  HRESULT EndRun() override {
    ++ended;
    return S_OK;
  }
  std::u16string source = u"A b", target = u"x  y";
  DWORD sourceClasses[4] = {0x44, 0x800, 0x44, 0};
  DWORD targetClasses[5] = {0x44, 0x800, 0x800, 0x44, 0};
  DWORD sourceMap[3] = {0, 1, 2};
  // Entry i is the place of character i in the full text. The two spaces at 1 and 2 lie at 4 and 5
  // there, and the final "y" at 3 lies at 9.
  DWORD targetMap[4] = {0, 4, 5, 9};
  DWORD state = 0;
  HRESULT stateResult = S_OK;
  DWORD modeMask = 0;
  int prepared = 0, released = 0, ended = 0;
};

class CFinderHost final : public bUnk, public IFindPlugin {
 public:
  // The host keeps its own reference to the source until its destructor runs, so test and host can
  // be released in either order.
  explicit CFinderHost(CSource *source) : source(source) { source->AddRef(); }
  ~CFinderHost() override { source->Release(); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IFindPlugin)) {
      *ppv = static_cast<IFindPlugin *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Find(const IID *const *iids, ULONG count, const CLSID *, IUnknown **out) override {
    *out = nullptr;
    // A request that names an interface the source lacks fails as a whole, with *out already set
    // to null.
    for (ULONG i = 0; i < count; ++i)
      if (!IsEqualGuid(*iids[i], IID_IPlugIn) && !IsEqualGuid(*iids[i], IID_ISegmentTextSource)) return E_FAIL;
    *out = static_cast<IPlugIn *>(source);
    // This reference is for the caller and comes on top of the one the host holds.
    source->AddRef();
    return S_OK;
  }
  HRESULT FindActive(const IID *const *, ULONG, const CLSID *, IUnknown **out) override {
    *out = nullptr;
    return E_NOTIMPL;
  }
  CSource *source;
};

TEST(TypographyTextSource, PreparedTextsAndTheirMapsAreUsed) {
  CSource *source = new CSource;
  CFinderHost *host = new CFinderHost(source);
  iQVPlugIn *check = NewCheck();
  check->SetHost(static_cast<IFindPlugin *>(host));
  AllOff(check->Settings());
  // With everything else switched off, the expected string can hold findings of these two checks
  // alone.
  check->Settings().multipleSpaces = 1;
  check->Settings().capitalization = 1;
  CList *list = new CList;
  check->BeginRun(list, nullptr);
  // The mask must have reached the source by the end of BeginRun, before a file or a segment is
  // seen.
  EXPECT_EQ(source->modeMask, 0x20000u);
  check->BeginFile(list, nullptr);
  // These texts contain no double space, so the findings below can come from the prepared texts
  // alone.
  CSegment segment(u"ignored", u"ignored");
  check->ProcessSegment(&segment.data);
  // Ranges are given in positions of the full text. The spaces cover 1 to 3 in "x  y", which the
  // map turns into 4-9; the first letter covers 0 to 1, which becomes 0-4.
  EXPECT_EQ(Findings(*list), "1.9.1.3|2|t:4-9;1.9.1.10|x|t:0-4");
  EXPECT_EQ(source->prepared, 1);
  // One release for the one preparation: the record was given back, with its text pointer intact.
  EXPECT_EQ(source->released, 1);
  check->EndRun(nullptr);
  EXPECT_EQ(source->ended, 1);
  check->SetHost(nullptr);
  check->Release();
  list->Release();
  host->Release();
  source->Release();
}

TEST(TypographyTextSource, SourceWithAFailedStateIsNotUsed) {
  CSource *source = new CSource;
  // Both are set before the host is attached, so the check cannot meet the source in a good state
  // first.
  source->state = 5;
  source->stateResult = E_FAIL;
  CFinderHost *host = new CFinderHost(source);
  iQVPlugIn *check = NewCheck();
  check->SetHost(static_cast<IFindPlugin *>(host));
  check->BeginRun(nullptr, nullptr);
  CSegment segment(u"a", u"b");
  check->ProcessSegment(&segment.data);
  EXPECT_EQ(source->prepared, 0);
  check->SetModeWord(0);
  check->BeginRun(nullptr, nullptr);
  // Nothing resets modeMask between the runs, so the 0 also shows that the first run, with the
  // failed state, set no mask.
  EXPECT_EQ(source->modeMask, 0u) << "without the mode word no source is looked for";
  check->EndRun(nullptr);
  check->SetHost(nullptr);
  check->Release();
  host->Release();
  source->Release();
}

}  // namespace
