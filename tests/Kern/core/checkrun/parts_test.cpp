// The run's parts on their own: the segment heap, the filter chains, the segment
// filter's rules and settings, and the progress state with its window.
#include <atomic>
#include <cstring>
#include <interfaces/xmldom.h>
#include "chains.h"
#include "fakes.h"
#include "objects/alloc.h"
#include "processfiles.h"
#include "procfilter.h"
#include "progress.h"
#include "runfixture.h"
#include "settings/xmlexchange.h"
#include "support/testdoc.h"

using namespace runtest;

namespace {

// ---- segment heap ------------------------------------------------------------------

TEST(SegmentHeap, ASmallBlockGrowsALargeOneIsReusedAsItIs) {
  auto *heap = new iMallocHeapCache<8>;
  void *small = heap->Alloc(40);
  // The 40-byte block now waits in the heap. It is too small for the next request, and since
  // growing may move it, the test compares the size and not the address.
  heap->Free(small);
  void *grown = heap->Alloc(100);
  ASSERT_NE(grown, nullptr);
  EXPECT_GE(heap->GetSize(grown), 100u);
  heap->Free(grown);
  void *large = heap->Alloc(400);
  heap->Free(large);
  // The waiting 400-byte block is large enough for 100 bytes and comes back at the same address.
  EXPECT_EQ(heap->Alloc(100), large);
  heap->Free(large);
  heap->Release();
}

TEST(SegmentHeap, EightWaitTheNinthGoesBackTheLowestSlotComesFirst) {
  auto *heap = new iMallocHeapCache<8>;
  void *blocks[9];
  // All nine are taken before the first is freed; otherwise a freed block could come back and the
  // addresses would not be distinct.
  for (void *&b : blocks) b = heap->Alloc(16);
  // A null pointer must not take one of the eight slots, or one of the blocks expected back below
  // would be missing.
  heap->Free(nullptr);
  for (void *b : blocks) heap->Free(b);  // the ninth goes to the run-time heap
  // The blocks were put into the slots in the order 0 to 7 and come back in that order. The
  // smaller request of 8 bytes fits each of the 16-byte blocks.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(heap->Alloc(8), blocks[i]) << i;
  void *fresh = heap->Alloc(8);
  // The address must differ from the eight blocks in use. The ninth is left out by comparing with
  // null instead: it was given back, so the run-time heap may hand out its address again.
  for (void *b : blocks) EXPECT_NE(fresh, b == blocks[8] ? nullptr : b);
  // Frees the eight blocks taken a second time; the ninth entry was freed before and must not be
  // freed again.
  for (int i = 0; i < 8; ++i) heap->Free(blocks[i]);
  heap->Free(fresh);
  heap->Release();
}

// ---- chains ------------------------------------------------------------------------

class Chains : public ::testing::Test {
 protected:
  void SetUp() override {
    inner = new CFakeFilter;
    // The target is one character longer than the source, so a length or mark count taken from the
    // wrong side changes the result.
    inner->segments = {{u"src", u"tgt!"}};
    heap = new iMallocHeapCache<8>;
  }
  void TearDown() override {
    inner->Release();
    heap->Release();
  }
  std::u16string segment(iProcessFilterChain *chain, std::vector<DWORD> *sourceMarks = nullptr) {
    WCHAR *s = nullptr, *t = nullptr;
    DWORD *sm = nullptr, *tm = nullptr;
    // EXPECT is needed here because the fatal form can't be used in a function that returns a
    // value.
    EXPECT_EQ(chain->GetSegment(0, heap, &s, &sm, &t, &tm), S_OK);
    std::u16string out = std::u16string(s) + u"|" + t;
    // Reads three entries past the text, so every chain must give at least that many marks.
    if (sourceMarks) sourceMarks->assign(sm, sm + std::char_traits<char16_t>::length(s) + 3);
    // The four blocks are freed one by one. A chain that shows one side twice must therefore make
    // a second block, or the same one would be freed twice.
    heap->Free(s);
    heap->Free(t);
    heap->Free(sm);
    heap->Free(tm);
    return out;
  }
  CFakeFilter *inner = nullptr;
  iMallocHeapCache<8> *heap = nullptr;
};

TEST_F(Chains, SourceOnBothSidesOverAFailingGetLanguages) {
  iProcessFilterChain *chain = nullptr;
  ASSERT_EQ(MakeSourceSourceChain(nullptr, &chain), S_OK);
  chain->SetInner(inner);
  // The inner filter's GetLanguages fails by default, so the answer must come from the languages
  // set here. The source language 0x409 is then given for both sides, as both show the source
  // text.
  chain->SetLanguages(0x409, 0x407);
  LCID s = 0, t = 0;
  EXPECT_EQ(chain->GetLanguages(nullptr, &s, &t), S_OK);
  EXPECT_EQ(s, 0x409u);
  EXPECT_EQ(t, 0x409u);
  std::vector<DWORD> marks;
  EXPECT_EQ(segment(chain), u"src|src");
  chain->Release();
}

TEST_F(Chains, TargetOnBothSidesCopiesTheTargetAndItsMarks) {
  iProcessFilterChain *chain = nullptr;
  ASSERT_EQ(MakeTargetTargetChain(nullptr, &chain), S_OK);
  chain->SetInner(inner);
  std::vector<DWORD> marks;
  // Four characters give 4 + 1 + 2 = 7 marks on the source side, and the 0x20000 in front is the
  // mark the inner filter put on its target.
  EXPECT_EQ(segment(chain, &marks), u"tgt!|tgt!");
  // One entry more than the text, then two zero entries.
  EXPECT_EQ(marks, (std::vector<DWORD>{0x20000, 0, 0, 0, 0, 0, 0}));
  chain->Release();
}

TEST_F(Chains, SwappedChainSwapsTextsLanguagesAndParsers) {
  iProcessFilterChain *chain = nullptr;
  ASSERT_EQ(MakeTargetSourceChain(nullptr, &chain), S_OK);
  chain->SetInner(inner);
  EXPECT_EQ(segment(chain), u"tgt!|src");
  inner->languagesResult = S_OK;
  // The inner filter says source 1 and target 2; the chain must answer 2 and 1.
  inner->languages[0] = 1;
  inner->languages[1] = 2;
  LCID s = 0, t = 0;
  EXPECT_EQ(chain->GetLanguages(nullptr, &s, &t), S_OK);
  EXPECT_EQ(s, 2u);
  EXPECT_EQ(t, 1u);
  auto *a = new CFakeLanguage(1), *b = new CFakeLanguage(2);
  // The parsers go the other way, from the chain to the inner filter, and are swapped on that path
  // too.
  chain->SetParsers(a, b);
  EXPECT_EQ(inner->parsers[0], b);
  EXPECT_EQ(inner->parsers[1], a);
  a->Release();
  b->Release();
  chain->Release();
}

TEST_F(Chains, OtherInterfacesComeFromTheWrappedFilterAndItselfIsRefused) {
  iProcessFilterChain *chain = nullptr;
  ASSERT_EQ(MakeSourceSourceChain(nullptr, &chain), S_OK);
  IImportSegmentInfo *info = nullptr;
  // Without an inner filter there is nobody to ask, so the interface is refused and the segment
  // count fails.
  EXPECT_EQ(chain->QueryInterface(IID_IImportSegmentInfo, reinterpret_cast<void **>(&info)), E_NOINTERFACE);
  ULONG count = 0;
  EXPECT_EQ(chain->GetSegmentCount(&count), E_FAIL);
  ASSERT_EQ(chain->SetInner(inner), S_OK);
  ASSERT_EQ(chain->QueryInterface(IID_IImportSegmentInfo, reinterpret_cast<void **>(&info)), S_OK);
  // The pointer is the inner filter's own interface, so calls through it go past the chain.
  EXPECT_EQ(info, static_cast<IImportSegmentInfo *>(inner));
  info->Release();
  // A chain wrapped around itself would pass its calls to itself without end. The refusal must
  // leave the earlier inner filter in place.
  EXPECT_EQ(chain->SetInner(chain), E_FAIL);
  EXPECT_EQ(chain->Inner(), static_cast<IImportFilter *>(inner));
  EXPECT_EQ(chain->SetInner(inner), S_OK);
  // A held chain of the wanted kind is handed out again; another kind replaces it.
  iProcessFilterChain *again = chain;
  // `again` and `chain` name the same object and each needs its own reference. After the
  // replacement `chain` must still be alive for the comparison, and both names are released at the
  // end.
  chain->AddRef();
  ASSERT_EQ(MakeSourceSourceChain(again, &again), S_OK);
  EXPECT_EQ(again, chain);
  ASSERT_EQ(MakeTargetTargetChain(again, &again), S_OK);
  EXPECT_NE(again, chain);
  EXPECT_EQ(again->IsTargetTarget(), S_OK);
  again->Release();
  chain->Release();
}

// ---- the segment filter ------------------------------------------------------------

struct SkipCase {
  // Becomes part of the test's name, so it must be unique and made of letters and digits.
  const char *name;
  LONG options;
  LONG admin;
  std::vector<std::pair<DWORD, LONG>> properties;  // answered properties
  // Counts from 0, while the range in the settings counts from 1.
  ULONG index;
  const char16_t *source;
  // S_OK lets the segment through to the checks, S_FALSE holds it back.
  HRESULT expected;
  bool reported;
};

// The test library finds this through the type's namespace and prints the case name; without it a
// failure would show the bytes of the struct.
void PrintTo(const SkipCase &c, std::ostream *os) { *os << c.name; }

class SegmentFilterRules : public ::testing::TestWithParam<SkipCase> {};

TEST_P(SegmentFilterRules, SkipSegment) {
  BindCoreTexts();
  const SkipCase &c = GetParam();
  auto *languages = new CFakeLanguages;
  ListHolder holder(static_cast<IResolveLanguage *>(languages));
  auto *f = new iProcessFilter;
  f->SetHost(holder.List());
  f->BeginRun(nullptr, nullptr);
  // Written after SetHost and BeginRun, so nothing these two do to the settings can replace the
  // values of the case.
  f->Values().options = c.options;
  f->Values().admin = c.admin;
  // Segments 5 to 7 counted from 1 are the indexes 4 to 6. Index 3 is therefore before the range
  // and index 7 after it, and the range counts only in the cases with `admin` at 1.
  f->Values().firstIndex = 5;
  f->Values().lastIndex = 7;
  auto *source = new CFakeFilter;
  // A property the case doesn't list fails in the fake filter, so "no answer" and "answered 0" are
  // different inputs.
  for (auto [property, value] : c.properties) source->properties[{c.index, property}] = value;
  SEGMENT_PROPERTIES p;
  ReadSegmentProperties(c.index, source, &p);
  SEGMENT_DATA data{};
  data.size = sizeof(data);
  data.index = c.index;
  data.source = c.source;
  data.sourceLength = static_cast<uint32_t>(std::char_traits<char16_t>::length(c.source));
  EXPECT_EQ(f->SkipSegment(&p, &data), c.expected);
  std::vector<std::string> entries = holder.Entries();
  if (c.reported) {
    // Fatal, because the next line reads the first entry.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], "Process filter|Target segment missing|" + std::to_string(c.index));
  } else {
    EXPECT_TRUE(entries.empty());
  }
  f->EndRun(nullptr);
  // The filter lets go of the list before its own last reference is released and before the holder
  // ends.
  f->SetHost(nullptr);
  f->Release();
  source->Release();
  languages->Release();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SegmentFilterRules,
    ::testing::Values(SkipCase{"Match101HeldBack", 27, 0, {{2, 101}}, 0, u"x", S_FALSE, false},
                      SkipCase{"Match100Checked", 27, 0, {{2, 100}}, 0, u"x", S_OK, false},
                      SkipCase{"NoMatchChecked", 27, 0, {}, 0, u"x", S_OK, false},
                      SkipCase{"PerfectMatchHeldBack", 27 | 0x100, 0, {{12, 1}}, 0, u"x", S_FALSE, false},
                      SkipCase{"PerfectMatchInvertedChecked", 27 | 0x180, 0, {{12, 1}}, 0, u"x", S_OK, false},
                      SkipCase{"NoCategoryInvertedHeldBack", 27 | 0x180, 0, {{12, 0}}, 0, u"x", S_FALSE, false},
                      SkipCase{"IndexBeforeRange", 27, 1, {}, 3, u"x", S_FALSE, false},
                      SkipCase{"IndexFirstInRange", 27, 1, {}, 4, u"x", S_OK, false},
                      SkipCase{"IndexLastInRange", 27, 1, {}, 6, u"x", S_OK, false},
                      SkipCase{"IndexAfterRange", 27, 1, {}, 7, u"x", S_FALSE, false},
                      SkipCase{"UnsegmentedDigitsNotReported", 27, 0, {{3, 1}}, 2, u"12, 3.", S_FALSE, false},
                      SkipCase{"UnsegmentedLetterReported", 27, 0, {{3, 1}}, 2, u"12 \u00e9", S_FALSE, true},
                      SkipCase{"UnsegmentedRuleOff", 26, 0, {{3, 1}}, 2, u"abc", S_OK, false}),
    [](const ::testing::TestParamInfo<SkipCase> &info) { return std::string(info.param.name); });

// The range is tested before the record is touched. Index 2 is segment 3, outside 5 to 7, and is
// held back without a record; index 5 is segment 6, passes the range and then needs the record.
TEST(SegmentFilter, WithoutRecordTheRangeStillHoldsBack) {
  auto *f = new iProcessFilter;
  f->Values().admin = 1;
  f->Values().firstIndex = 5;
  f->Values().lastIndex = 7;
  SEGMENT_DATA data{};
  data.index = 2;
  EXPECT_EQ(f->SkipSegment(nullptr, &data), S_FALSE);
  data.index = 5;
  EXPECT_EQ(f->SkipSegment(nullptr, &data), E_POINTER);
  f->Release();
}

TEST(SegmentFilter, LockedSegmentsAndTheUnlockBits) {
  auto *f = new iProcessFilter;
  auto *doc = new CFakeFilter;
  doc->properties[{0, 20}] = 1;  // locked
  SEGMENT_DATA data{};
  data.filter = static_cast<IImportFilter *>(doc);
  f->Values().options = 27 | 0x10000;
  EXPECT_EQ(f->SkipSegmentRecord(&data), 1);
  // The same bit in `unlock` lifts the lock, though the segment's property still says locked.
  f->Values().unlock = 0x10000;
  EXPECT_EQ(f->SkipSegmentRecord(&data), 0);
  f->Values().unlock = 0;
  doc->properties[{0, 20}] = 0;
  // The segment is now unlocked and the invert bit is on. Turning the answer round would lock it,
  // but the result has to stay 0.
  f->Values().options = 27 | 0x10000 | 0x80;
  EXPECT_EQ(f->SkipSegmentRecord(&data), 0);  // the invert bit never locks
  // Without a filter the property can't be read, and the segment counts as locked.
  data.filter = nullptr;
  EXPECT_EQ(f->SkipSegmentRecord(&data), 1);
  f->Release();
  doc->Release();
}

TEST(SegmentFilter, ErrorIdentifiersAndTheirTexts) {
  BindCoreTexts();
  auto *f = new iProcessFilter;
  WCHAR buffer[64];
  ULONG size = 64;
  ASSERT_EQ(f->GetErrorId(0, buffer, &size), S_OK);
  EXPECT_EQ(std::u16string(buffer), u"1.6.1.8");
  // The size is both input and output, so it is set to the buffer's length again before each call.
  size = 64;
  ASSERT_EQ(f->GetErrorId(1, buffer, &size), S_OK);
  EXPECT_EQ(std::u16string(buffer), u"2.2.2.1");
  size = 64;
  EXPECT_EQ(f->GetErrorId(2, buffer, &size), E_INVALIDARG);
  // Seven units hold six characters and the terminator: "Target segment missing" is cut to
  // "Target", and the size comes back as 6, without the terminator.
  size = 7;
  ASSERT_EQ(f->GetErrorText(u"1.6.1.8", buffer, &size), S_OK);
  EXPECT_EQ(std::u16string(buffer), u"Target");
  EXPECT_EQ(size, 6u);
  int enabled = 0;
  f->Values().options = 0;
  f->IsErrorEnabled(u"1.6.1.8", &enabled);
  EXPECT_EQ(enabled, 0);
  // An identifier the filter doesn't know counts as enabled, even with all options off.
  f->IsErrorEnabled(u"9.9", &enabled);
  EXPECT_EQ(enabled, 1);
  CLSID id{};
  f->GetClassID(&id);
  EXPECT_TRUE(IsEqualGuid(id, CLSID{0x45B82791, 0xA828, 0x483E, {0xA1, 0x3E, 0x7B, 0xD6, 0x1B, 0xBF, 0x12, 0x0C}}));
  f->Release();
}

TEST(SegmentFilter, ChainsFollowTheSwapBits) {
  auto *f = new iProcessFilter;
  IImportFilterChain *chain = nullptr;
  // With the default options no side is swapped, so the filter offers no chain at all.
  EXPECT_EQ(f->QueryInterface(IID_IImportFilterChain, reinterpret_cast<void **>(&chain)), E_NOINTERFACE);
  f->Values().options = 0x20;
  ASSERT_EQ(f->QueryInterface(IID_IImportFilterChain, reinterpret_cast<void **>(&chain)), S_OK);
  EXPECT_EQ(static_cast<iProcessFilterChain *>(chain)->IsTargetTarget(), S_OK);
  IImportFilterChain *same = nullptr;
  ASSERT_EQ(f->QueryInterface(IID_IImportFilterChain, reinterpret_cast<void **>(&same)), S_OK);
  // A second request with unchanged options gives the same chain with one more reference, hence
  // the two Release calls.
  EXPECT_EQ(same, chain);
  same->Release();
  chain->Release();
  f->Release();
}

TEST(SegmentFilter, SetOptionPresetsSurviveTheLoad) {
  auto *f = new iProcessFilter;
  EXPECT_EQ(f->SetOption(12, 1, 0), S_OK);
  // This call with 0 answers S_FALSE and doesn't take back the bit set before: after the load
  // without a settings node the options are the default 27 with 0x100 added.
  EXPECT_EQ(f->SetOption(12, 0, 0), S_FALSE);
  EXPECT_EQ(f->SetOption(2, 1, 0), E_FAIL);
  f->LoadValues(nullptr, false);
  EXPECT_EQ(f->Values().options, 27 | 0x100);
  f->Release();
}

// ---- progress ----------------------------------------------------------------------

TEST(ProgressTexts, PercentAndTimeLine) {
  EXPECT_EQ(CProgressState::PercentText(1, 8), u"12.5 %");
  // The second argument turns ticks into microseconds: 83270000 * 1 and 83270 * 1000 are both
  // 83.27 s. The tenths are cut and not rounded, so the text ends in .2.
  EXPECT_EQ(CProgressState::ElapsedText(83270000, 1.0), u"1:23.2");
  EXPECT_EQ(CProgressState::ElapsedText(83270, 1000.0), u"1:23.2");
  EXPECT_EQ(CProgressState::ElapsedText(0, 1.0), u"0:00.0");
}

// Atomic because the test's thread sets it while the window's thread may be reading it.
std::atomic<LONGLONG> clockValue{0};
LONGLONG TestClock() { return clockValue.load(); }

// Waits (bounded) until the window shows the text in the control.
std::u16string ControlText(CProgressState &state, int id, const std::u16string &wanted) {
  WCHAR buffer[256] = {};
  // At most 2000 rounds of 5 ms, about ten seconds. When the time is up the last text seen is
  // returned, so the caller's comparison fails and shows it.
  for (int i = 0; i < 2000; ++i) {
    HWND window = state.Window();
    if (window) {
      GetDlgItemTextW(window, id, buffer, 256);
      if (wanted == buffer) break;
    }
    Sleep(5);
  }
  return buffer;
}

TEST(ProgressWindow, ShowsTextPercentAndTimeFromTheClock) {
  BindCoreTexts();
  clockValue = 1000;
  // The clock is shared by all progress states, so it is set before this one starts and reset at
  // the end of the test. With a factor of 1000 the test clock counts milliseconds.
  CProgressState::SetClock(TestClock, 1000.0);
  CProgressState state;
  state.SetDelay(0);
  HANDLE cancel = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  state.Start(nullptr, 0, cancel, nullptr);
  {
    std::u16string text = u"Import file";
    state.SetText(text.c_str());
  }  // the caller's buffer is gone: the state keeps its own copy
  state.SetPosition(1, 8);
  EXPECT_EQ(ControlText(state, IDC_PROGRESS_PERCENT, u"12.5 %"), u"12.5 %");
  EXPECT_EQ(ControlText(state, IDC_PROGRESS_TEXT, u"Import file"), u"Import file");
  clockValue = 1000 + 83270;  // 83.27 s after the start
  EXPECT_EQ(ControlText(state, IDC_PROGRESS_TIME, u"1:23.2"), u"1:23.2");
  state.Stop();
  EXPECT_EQ(state.Window(), nullptr);
  CloseHandle(cancel);
  CProgressState::SetClock(nullptr, 0);
}

TEST(ProgressWindow, StopOnTheOwnersThreadEndsTheOwnedWindow) {
  BindCoreTexts();
  // The owner belongs to this thread. Closing a window it owns can send messages here, so a Stop
  // that waited without answering them would leave both threads waiting for each other.
  HWND owner = CreateWindowExW(0, u"STATIC", u"owner", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                               nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  CProgressState state;
  state.SetDelay(0);
  state.Start(owner, 1, nullptr, nullptr);
  HWND shown = nullptr;
  for (int i = 0; i < 2000 && !shown; ++i) {
    shown = state.Window();
    if (!shown) Sleep(5);
  }

  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(GetWindow(shown, GW_OWNER), owner);
  state.Stop();  // answers the window thread's messages while it waits
  // Asks about the handle taken earlier, since a null from Window() alone would not show that the
  // window is gone.
  EXPECT_FALSE(IsWindow(shown));
  DestroyWindow(owner);
}

// What the owner's thread has queued meanwhile (a click, a key, a dialog's end) is left for
// the loop it belongs to; Stop answers only what the window thread sends.
TEST(ProgressWindow, StopOnTheOwnersThreadLeavesItsQueuedMessages) {
  BindCoreTexts();
  HWND owner = CreateWindowExW(0, u"STATIC", u"owner", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                               nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  CProgressState state;
  state.SetDelay(0);
  state.Start(owner, 1, nullptr, nullptr);
  HWND shown = nullptr;
  for (int i = 0; i < 2000 && !shown; ++i) {
    shown = state.Window();
    if (!shown) Sleep(5);
  }
  ASSERT_NE(shown, nullptr);
  constexpr UINT kQueued = WM_USER + 7;
  // Posted, not sent: it stays in this thread's queue until a loop takes it out, so a Stop that
  // ran an ordinary message loop would swallow it.
  PostMessageW(owner, kQueued, 3, 4);
  state.Stop();
  EXPECT_FALSE(IsWindow(shown));
  MSG msg{};
  // Must come before the owner is destroyed, because its posted messages go with it. The two
  // parameters show that this is the message posted above.
  ASSERT_TRUE(PeekMessageW(&msg, owner, kQueued, kQueued, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_EQ(msg.lParam, 4);
  DestroyWindow(owner);
}

TEST(ProgressWindow, AnOperationEndingWithinTheDelayShowsNoWindow) {
  CProgressState state;
  // A delay of a minute, far longer than the time between Start and Stop. Stop must also end the
  // thread that is waiting for the delay to pass.
  state.SetDelay(60000);
  state.Start(nullptr, 0, nullptr, nullptr);
  state.Stop();
  EXPECT_EQ(state.Window(), nullptr);
  EXPECT_FALSE(state.WindowThreadRunning());
}

TEST(ProgressWindow, StandAloneProgressAfterCancelDropsEverything) {
  BindCoreTexts();
  auto *progress = new iProgress(nullptr);
  EXPECT_EQ(progress->QueryCancel(), S_OK);
  progress->SetText(u"x");
  HWND window = nullptr;
  for (int i = 0; i < 2000 && !window; ++i) {
    window = progress->Window();
    if (!window) Sleep(5);
  }
  ASSERT_NE(window, nullptr);
  // The same command a click on Cancel gives. It is posted because the window belongs to another
  // thread, so the loop below waits until the cancel has been handled.
  PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
  for (int i = 0; i < 2000 && progress->HasWindowState(); ++i) Sleep(5);
  EXPECT_FALSE(progress->HasWindowState());
  // The cancel is remembered after the window's state is gone. S_FALSE means cancelled, and later
  // text and position calls still succeed, so a caller needs no special case.
  EXPECT_EQ(progress->QueryCancel(), S_FALSE);
  EXPECT_EQ(progress->SetText(u"dropped"), S_OK);
  EXPECT_EQ(progress->SetPosition(1, 2), S_OK);
  progress->Release();
}

}  // namespace

namespace {

// ---- the segment filter's settings --------------------------------------------------

TEST(SegmentFilterSettings, LoadPutsInOrderAndSaveWritesTheKeysInOrder) {
  qvtest::Doc d(
      "<page><val Name=\"skiplevel\">90</val><val Name=\"skiplevello\">-5</val>"
      "<val Name=\"options\">11999</val><val Name=\"edit_unlock\">-1</val>"
      "<val Name=\"admin_options\">1</val><val Name=\"segment_anf\">4294967295</val>"
      "<val Name=\"segment_end\">7</val></page>");
  ASSERT_EQ(d.loaded, S_OK);
  CXMLExchange top(d.doc, d.root);
  top.SelectChild(u"page", nullptr, FALSE);
  IQVXmlNode *page = top.Selected();
  auto *f = new iProcessFilter;
  ASSERT_EQ(f->LoadValues(page, false), S_OK);
  // 11999 = 0x2EDF: the never-holding categories and the advanced bits 0xE0 are gone.
  EXPECT_EQ(f->Values().options, 0x2EDF & ~0x2A00 & ~0xE0);
  EXPECT_EQ(f->Values().highMatch, 90);
  EXPECT_EQ(f->Values().lowMatch, -5);
  // The saved -1 has every bit set; only the bits in 0x1FF10 are kept.
  EXPECT_EQ(f->Values().unlock, 0x1FF10);
  EXPECT_EQ(f->Values().admin, 0);                  // not read outside the advanced modes
  // The file says 7, but outside the advanced modes the range isn't read and the end stays at the
  // highest value.
  EXPECT_EQ(f->Values().lastIndex, 0xFFFFFFFFu);
  // The same object and node again with only the mode changed: now 0x2EDF becomes 0x04DF, where
  // the first load gave 0x041F.
  ASSERT_EQ(f->LoadValues(page, true), S_OK);
  EXPECT_EQ(f->Values().options, 0x2EDF & ~0x2A00);  // the swap and invert bits stay
  EXPECT_EQ(f->Values().admin, 1);
  EXPECT_EQ(f->Values().firstIndex, 0xFFFFFFFFu);   // unsigned
  EXPECT_EQ(f->Values().lastIndex, 7u);

  qvtest::Doc out("<page/>");
  CXMLExchange outTop(out.doc, out.root);
  outTop.SelectChild(u"page", nullptr, FALSE);
  ASSERT_EQ(f->SaveValues(out.doc, outTop.Selected(), true), S_OK);
  std::string saved = out.Save();
  // The closing quote keeps the first key from matching "skiplevello", which begins with the same
  // letters.
  const char *keys[] = {"skiplevel\"", "skiplevello", "options", "edit_unlock", "admin_options", "segment_anf",
                        "segment_end"};
  size_t at = 0;
  for (const char *key : keys) {
    // Each search starts where the last key was found, so a key written too early is not found and
    // the test fails.
    size_t next = saved.find(key, at);
    ASSERT_NE(next, std::string::npos) << key << " in " << saved;
    at = next;
  }
  // The start of the range must be written as an unsigned number; as a signed one it would read
  // -1.
  EXPECT_NE(saved.find(">4294967295<"), std::string::npos) << saved;
  f->Release();
}

}  // namespace
