// The selection object of the list's "Selection" and the state change of several entries:
// which entries change, the decided count, the status texts, the row chosen afterwards and
// the call kinds of the object's members.
#include <algorithm>
#include <climits>
#include <string>
#include <vector>
#include <win32/oleauto.h>
#include "coretexts.h"
#include "fakeframe.h"
#include "listfixture.h"
#include "scriptcall.h"
#include "windows/filehelpers.h"

using namespace errtest;

namespace {

// Checks how findings change state, how the current row moves and what scripts may call on the
// list and its selection object. A test fills the list through the report interface, then acts on
// the list directly or by member name through IDispatch, and reads back states, the decided count
// or the row held by the fake frame. Entry indices follow the order of adding and table rows the
// order shown, so the two can differ once the table is sorted or grouped. Fill has to run before
// rows are selected, and objects handed out by the helpers must be released by the test.
class StateChange : public FrameListTest {
 protected:
  // Findings with an error type and a state each (message and value are shared).
  void Fill(const std::vector<std::pair<const WCHAR *, int32_t>> &findings) {
    for (const auto &[type, state] : findings) {
      ERROR_INFO info = Info(ERRINFO_SEGMENT | ERRINFO_ERRORTYPE | ERRINFO_MESSAGE | ERRINFO_VALUE | ERRINFO_STATE);
      // The segments differ within one call, while equality goes by type, message and value, so
      // findings of one type stay equal.
      info.segment = static_cast<int32_t>(list->PendingCount());
      info.errorType = type;
      info.message = u"m";
      info.value = u"v";
      info.state = state;
      // A failed ASSERT leaves Fill alone, not the calling test, which then goes on with findings
      // that were not committed.
      ASSERT_EQ(report->AddError(&info), S_OK);
    }
    list->Commit();
    list->RebuildTable();
  }
  std::vector<int32_t> States() const {
    std::vector<int32_t> states;
    // Entry answers null past the last index, which ends the loop; the result is in entry order
    // whatever the table shows.
    for (ULONG v = 0; list->Entry(v); ++v) states.push_back(list->Entry(v)->state);
    return states;
  }
  ULONG DecidedIn(const std::vector<int32_t> &states) const {
    ULONG n = 0;
    for (int32_t s : states) n += IsDecidedState(s) ? 1 : 0;
    return n;
  }
  // The selection object of the rows selected in the table.
  IDispatch *SelectionOf(const std::vector<unsigned> &rows) {
    // The selection has to be reported first, because the Selection property hands out an object
    // for the rows selected at that moment.
    static_cast<ITreeListEvents *>(list)->OnSelectionChanged(nullptr, rows.data(), static_cast<unsigned>(rows.size()));
    IDispatch *me = nullptr;
    EXPECT_EQ(static_cast<IDataContainer *>(list)->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&me)), S_OK);
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(CallMember(me, u"Selection", DISPATCH_PROPERTYGET, &v), S_OK);
    me->Release();
    EXPECT_EQ(v.vt, VT_DISPATCH);
    // The reference inside the VARIANT passes to the caller, so there is no VariantClear here and
    // the test releases the object; another result type gives null.
    return v.vt == VT_DISPATCH ? v.pdispVal : nullptr;
  }
};

constexpr int32_t U = ErrorState::Undefined, I = ErrorState::IsError, N = ErrorState::NoError,
                  K = ErrorState::KOError, P = ErrorState::Potentially, L = ErrorState::Locked;

struct SetCase {
  const char *name;
  std::vector<LONG> indices;
  int32_t state;
  // Extends the change to findings equal to the given ones; which of them follow depends on the
  // state the given entry had before.
  bool withEqual;
  std::vector<int32_t> after;
};

class SetEntryStates : public StateChange, public ::testing::WithParamInterface<SetCase> {};

// Entries 0, 1, 3, 4 and 5 are equal findings (type "A"); entry 2 differs.
TEST_P(SetEntryStates, ChangesTheTargetSetKeepsTheDecidedCountAndWritesStatusTexts) {
  const SetCase &c = GetParam();
  Fill({{u"A", U}, {u"A", I}, {u"B", U}, {u"A", U}, {u"A", L}, {u"A", N}});
  const std::vector<int32_t> before = States();
  ASSERT_EQ(list->DecidedCount(), DecidedIn(before));
  list->SetModified(false);
  list->SetEntryStates(c.indices.data(), static_cast<ULONG>(c.indices.size()), c.state, c.withEqual);
  EXPECT_EQ(States(), c.after);
  EXPECT_EQ(list->DecidedCount(), DecidedIn(c.after));
  EXPECT_EQ(list->Modified(), before != c.after);
  // Indexed by state value, with 0 for states without a text. Only changed entries reach the
  // lookup below, and the cases change them to U, I, N, K or P, so the value of a locked entry
  // does not index the array.
  const UINT texts[] = {0, IDS_STATE_ERROR, IDS_STATE_NOERROR, IDS_STATE_KOERROR, 0, 0, IDS_STATE_POTENTIALLY};
  for (ULONG v = 0; v < c.after.size(); ++v) {
    if (before[v] == c.after[v]) continue;
    const UINT id = texts[c.after[v]];
    EXPECT_EQ(std::u16string(list->RowText(ECI_STATE, v)), std::u16string(id ? CoreTexts().GetString(id) : u""))
        << "entry " << v;
  }
}

// Each case starts from {U, I, U, U, L, N}. With equals, entry 1 is decided and takes 0, 3 and 5
// along whatever their state, but entry 0 is undefined and takes just entry 3, so 5 keeps N. With
// 0 and 3 given together, entry 3 is already changed by entry 0; were it then expanded as a
// decided entry, entry 1 would turn to N too, and it keeps I.
const SetCase kSetCases[] = {
    {"OneEntryAlone", {0}, N, false, {N, I, U, U, L, N}},
    {"UndefinedClearsDecidedEntries", {1, 5, 3}, U, false, {U, U, U, U, L, U}},
    {"AnyOtherStateMeansUndefined", {1}, ErrorState::SegmentEdited, false, {U, U, U, U, L, N}},
    {"PotentiallyWritesTheTextOfSeveral", {0, 2}, P, false, {P, I, P, U, L, N}},
    {"EqualsFromADecidedEntryTakesEveryState", {1}, K, true, {K, K, U, K, L, K}},
    {"EqualsFromAnUndefinedEntryTakesOnlyUndefined", {0}, I, true, {I, I, U, I, L, N}},
    {"EqualEntriesSelectedTogetherChangeOnce", {0, 3}, N, true, {N, I, U, N, L, N}},
    {"LockedEntryNeverChanges", {4}, N, false, {U, I, U, U, L, N}},
    {"EqualsFromALockedEntryChangesItsEquals", {4}, N, true, {N, N, U, N, L, N}},
    {"IndicesBeyondTheCountAreSkipped", {99, -1, 2}, K, false, {U, I, K, U, L, N}},
    {"EmptySetChangesNothing", {}, I, true, {U, I, U, U, L, N}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SetEntryStates, ::testing::ValuesIn(kSetCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct NextRowCase {
  const char *name;
  std::vector<int32_t> states;
  LONG currentRow;
  std::vector<LONG> indices;
  LONG rowAfter;
};

class NextRow : public StateChange, public ::testing::WithParamInterface<NextRowCase> {};

TEST_P(NextRow, TheTableMovesToTheNextUndefinedRowAtOrAfterTheCurrentOne) {
  const NextRowCase &c = GetParam();
  std::vector<std::pair<const WCHAR *, int32_t>> findings;
  for (int32_t s : c.states) findings.push_back({u"T", s});
  Fill(findings);
  frame->selectedRow = c.currentRow;
  frame->selectedColumn = 2;
  list->SetEntryStates(c.indices.data(), static_cast<ULONG>(c.indices.size()), N, false);
  EXPECT_EQ(frame->selectedRow, c.rowAfter);
  EXPECT_EQ(frame->selectedColumn, 2);  // the other selection value is kept
  // A row equal to the row count shows no entry, so there is nothing to compare for the case that
  // ends past the table.
  if (c.rowAfter >= 0 && c.rowAfter < static_cast<LONG>(c.states.size())) {
    EXPECT_EQ(CurrentOf(list), list->RowEntry(static_cast<ULONG>(c.rowAfter)));
  }
}

const NextRowCase kNextRowCases[] = {
    {"SkipsDecidedRowsBelow", {U, U, I, U}, 1, {1}, 3},
    {"StaysWhenNoUndefinedRowFollows", {U, U, I}, 1, {1}, 1},
    {"CurrentRowStillUndefinedStays", {U, U, U}, 0, {2}, 0},
    {"NoCurrentRowSelectsPastTheEnd", {U, U}, -1, {0}, 2},
};

INSTANTIATE_TEST_SUITE_P(Cases, NextRow, ::testing::ValuesIn(kNextRowCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(StateChange, TheNextUndefinedRowFollowsTheTableOrderNotTheEntryOrder) {
  Fill({{u"C", U}, {u"A", U}, {u"B", U}});
  list->SortBy(ECI_ERRORTYPE, 0, false);  // rows: A (1), B (2), C (0)
  ASSERT_EQ(list->RowEntry(0), 1);
  frame->selectedRow = 0;
  const LONG first = 1;
  // Entry 1 stands in row 0 and becomes decided, so row 1 with entry 2 is next. Taking the row
  // number for an entry index would test entry 0, still undefined, and stay on row 0.
  list->SetEntryStates(&first, 1, N, false);
  EXPECT_EQ(frame->selectedRow, 1);
  EXPECT_EQ(CurrentOf(list), 2);
}

// ---- the selection object ----

TEST_F(StateChange, AnEmptySelectionAnswersNothingAndChangesNothing) {
  Fill({{u"A", U}, {u"A", I}});
  IDispatch *selection = SelectionOf({});
  ASSERT_NE(selection, nullptr);
  VARIANT v;
  VariantInit(&v);
  ASSERT_EQ(CallMember(selection, u"Row", DISPATCH_PROPERTYGET, &v), S_OK);
  EXPECT_EQ(v.vt, VT_UI4);
  EXPECT_EQ(v.ulVal, 0xFFFFFFFFu);
  VariantInit(&v);
  ASSERT_EQ(CallMember(selection, u"Valid", DISPATCH_METHOD, &v), S_OK);
  EXPECT_EQ(v.ulVal, 0u);
  // With no entries selected the state members read false, not true for a condition that nothing
  // breaks.
  for (const WCHAR *name : {u"Undefined", u"NoError", u"IsError", u"KOError", u"Potentially"}) {
    VariantInit(&v);
    ASSERT_EQ(CallMember(selection, name, DISPATCH_PROPERTYGET, &v), S_OK);
    EXPECT_EQ(v.vt, VT_BOOL);
    EXPECT_EQ(v.boolVal, VARIANT_FALSE);
  }
  VariantInit(&v);
  ASSERT_EQ(CallMember(selection, u"EqualsNoError", DISPATCH_PROPERTYPUT, &v, 1), S_OK);
  EXPECT_EQ(States(), (std::vector<int32_t>{U, I}));
  selection->Release();
}

struct KindCase {
  const char *name;
  const WCHAR *member;
  WORD kind;
  HRESULT result;
};

class SelectionCallKind : public StateChange, public ::testing::WithParamInterface<KindCase> {};

TEST_P(SelectionCallKind, AnswersOrRefuses) {
  Fill({{u"A", U}});
  IDispatch *selection = SelectionOf({0});
  ASSERT_NE(selection, nullptr);
  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ(CallMember(selection, GetParam().member, GetParam().kind, &v), GetParam().result);
  VariantClear(&v);
  selection->Release();
}

// Valid is a method, the state members are properties, and the Equals members refuse both reading
// and calling. Row refuses a plain method call but accepts the method and get flags together, the
// form for a call with parentheses. Refresh answers even a put, here without an argument.
const KindCase kKindCases[] = {
    {"ValidAsMethod", u"Valid", DISPATCH_METHOD, S_OK},
    {"ValidAsProperty", u"Valid", DISPATCH_PROPERTYGET, DISP_E_BADCALLEE},
    {"StateRead", u"IsError", DISPATCH_PROPERTYGET, S_OK},
    {"StateAsMethod", u"IsError", DISPATCH_METHOD, DISP_E_BADCALLEE},
    {"EqualsRead", u"EqualsIsError", DISPATCH_PROPERTYGET, DISP_E_BADCALLEE},
    {"EqualsAsMethod", u"EqualsIsError", DISPATCH_METHOD, DISP_E_BADCALLEE},
    {"RowAsMethod", u"Row", DISPATCH_METHOD, DISP_E_BADCALLEE},
    {"RowAsCallWithParentheses", u"Row", DISPATCH_METHOD | DISPATCH_PROPERTYGET, S_OK},
    {"LanguageRead", u"TargetLangID", DISPATCH_PROPERTYGET, S_OK},
    {"RefreshAnyKind", u"Refresh", DISPATCH_PROPERTYPUT, S_OK},
};

INSTANTIATE_TEST_SUITE_P(Cases, SelectionCallKind, ::testing::ValuesIn(kKindCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(StateChange, TheSnapshotKeepsTheSelectionOfItsMomentAndTheStateMembersSetIt) {
  Fill({{u"A", I}, {u"A", I}, {u"A", K}, {u"B", U}});
  IDispatch *selection = SelectionOf({0, 1, 2});
  ASSERT_NE(selection, nullptr);
  static_cast<ITreeListEvents *>(list)->OnSelectionChanged(nullptr, std::vector<unsigned>{3}.data(), 1);
  VARIANT v;
  VariantInit(&v);
  ASSERT_EQ(CallMember(selection, u"Row", DISPATCH_PROPERTYGET, &v), S_OK);
  EXPECT_EQ(v.ulVal, 0u);
  VariantInit(&v);
  // A put of 0 on IsError resets the whole snapshot to undefined, including entry 2, which was a
  // KOError and not an IsError.
  ASSERT_EQ(CallMember(selection, u"IsError", DISPATCH_PROPERTYPUT, &v, 0), S_OK);
  EXPECT_EQ(States(), (std::vector<int32_t>{U, U, U, U}));
  for (ULONG e = 0; e < 3; ++e) EXPECT_EQ(std::u16string(list->RowText(ECI_STATE, e)), u"");
  VariantInit(&v);
  ASSERT_EQ(CallMember(selection, u"KOError", DISPATCH_PROPERTYPUT, &v, 1), S_OK);
  EXPECT_EQ(v.boolVal, VARIANT_TRUE);
  VariantInit(&v);
  ASSERT_EQ(CallMember(selection, u"KOError", DISPATCH_PROPERTYGET, &v), S_OK);
  EXPECT_EQ(v.boolVal, VARIANT_TRUE);
  // Entry 3 is the selected row by now but stays undefined, because the put works on the rows held
  // since the object was made.
  EXPECT_EQ(States(), (std::vector<int32_t>{K, K, K, U}));
  EXPECT_EQ(list->DecidedCount(), 3u);
  selection->Release();
}

TEST_F(StateChange, ValidSkipsLockedEntriesAndTheFirstEntryGivesTheLanguages) {
  // Findings take the languages that are set when they are added, so this comes before Fill.
  list->SetFileLanguages(0x409, 0x407);
  Fill({{u"A", L}, {u"A", U}});
  IDispatch *selection = SelectionOf({0, 1});
  ASSERT_NE(selection, nullptr);
  VARIANT v;
  VariantInit(&v);
  ASSERT_EQ(CallMember(selection, u"Valid", DISPATCH_METHOD, &v), S_OK);
  EXPECT_EQ(v.ulVal, 1u);
  VariantInit(&v);
  ASSERT_EQ(CallMember(selection, u"SourceLangID", DISPATCH_PROPERTYGET, &v), S_OK);
  EXPECT_EQ(v.lVal, 0x409);
  VariantInit(&v);
  ASSERT_EQ(CallMember(selection, u"TargetLangID", DISPATCH_PROPERTYGET, &v), S_OK);
  EXPECT_EQ(v.lVal, 0x407);
  selection->Release();
}

// ---- moving the current row ----

IDispatch *ListDispatch(iErrorList *list) {
  IDispatch *me = nullptr;
  static_cast<IDataContainer *>(list)->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&me));
  return me;
}

struct StepCase {
  const char *name;
  bool grouped;
  LONG fromEntry;  // -1: no current row
  int step;
  LONG toEntry;    // the entry whose row is current afterwards; -1: no row
};

class NextError : public StateChange, public ::testing::WithParamInterface<StepCase> {};

// Entries 0 and 1 share type "A", entry 2 has "B"; grouped, a header row stands before each group.
TEST_P(NextError, StepsOverRowsThatShowEntries) {
  const StepCase &c = GetParam();
  Fill({{u"A", U}, {u"A", U}, {u"B", U}});
  if (c.grouped) list->GroupBy(ECI_ERRORTYPE);
  // TablePosition turns an entry into its row, which header rows shift: grouped, entries 0, 1 and
  // 2 stand in rows 1, 2 and 4. One step from entry 1 therefore goes from row 2 over the header in
  // row 3 to row 4.
  frame->selectedRow = c.fromEntry < 0 ? -1 : list->TablePosition(c.fromEntry);
  frame->selectedColumn = 1;
  IDispatch *me = ListDispatch(list);
  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ(CallMember(me, u"NextError", DISPATCH_METHOD, &v, c.step), S_OK);
  me->Release();
  EXPECT_EQ(frame->selectedRow, c.toEntry < 0 ? -1 : list->TablePosition(c.toEntry));
  EXPECT_EQ(frame->selectedColumn, 1);
}

// A step that leaves the table is dropped, not shortened: 3 steps from entry 0 stay at entry 0 and
// do not go to entry 2.
const StepCase kStepCases[] = {
    {"StepZeroReselectsTheRow", false, 1, 0, 1},
    {"StepOneMovesDown", false, 0, 1, 1},
    {"StepTwoSkipsOne", false, 0, 2, 2},
    {"StepBackMovesUp", false, 2, -1, 1},
    {"StepOneOnTheLastRowStays", false, 2, 1, 2},
    {"StepPastTheEndStays", false, 0, 3, 0},
    {"StepBackOnTheFirstRowStays", false, 0, -1, 0},
    {"NoCurrentRowMovesNothing", false, -1, 1, -1},
    {"GroupHeadersAreNotCounted", true, 1, 1, 2},
    {"GroupHeadersAreNotCountedBackwards", true, 2, -1, 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, NextError, ::testing::ValuesIn(kStepCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(StateChange, FromAGroupHeaderTheFirstEntryRowAfterItIsStepOne) {
  Fill({{u"A", U}, {u"B", U}});
  list->GroupBy(ECI_ERRORTYPE);
  ASSERT_EQ(list->RowEntry(0), -1);
  // Row 0 is the header of group A, so one step leads to row 1, and the header itself does not
  // count as a step.
  frame->selectedRow = 0;
  list->NextError(1);
  EXPECT_EQ(frame->selectedRow, list->TablePosition(0));
  EXPECT_EQ(CurrentOf(list), 0);
}

// ---- opening an entry ----

struct OpenCase {
  const char *name;
  int argument;       // INT_MIN: none
  bool bySelection;   // the selection object of the current row as the argument
  LONG opened;
};

class EditError : public StateChange, public ::testing::WithParamInterface<OpenCase> {};

// A sorted table (rows show entries 1, 2, 0): arguments are entry indices, not rows.
TEST_P(EditError, TakesEntryIndicesWhateverTheTableOrder) {
  const OpenCase &c = GetParam();
  Fill({{u"C", U}, {u"A", U}, {u"B", U}});
  list->SortBy(ECI_ERRORTYPE, 0, false);
  ASSERT_EQ(list->RowEntry(0), 1);
  IDispatch *selection = SelectionOf({2});  // the row of entry 0 is current
  ASSERT_EQ(CurrentOf(list), 0);
  IDispatch *me = ListDispatch(list);
  // DISPPARAMS holds arguments last to first, so args[1] is the first parameter, the owner window,
  // and args[0] the entry to open.
  VARIANT args[2];
  VariantInit(&args[0]);
  VariantInit(&args[1]);
  args[1].vt = VT_I4;  // the owner window comes first
  DISPPARAMS params{args, nullptr, 1, 0};
  if (c.bySelection) {
    args[0].vt = VT_DISPATCH;
    // The object is lent without AddRef and args are not cleared, so the Release at the end is the
    // one that matches SelectionOf.
    args[0].pdispVal = selection;
    params.cArgs = 2;
  } else if (c.argument != INT_MIN) {
    args[0].vt = VT_I4;
    args[0].lVal = c.argument;
    params.cArgs = 2;
  } else {
    // With one argument the array has to begin at the owner window; starting at args[0] would pass
    // the empty slot in its place.
    params.rgvarg = &args[1];
  }
  LPOLESTR name[] = {const_cast<LPOLESTR>(u"EditError")};
  DISPID id = DISPID_UNKNOWN;
  ASSERT_EQ(me->GetIDsOfNames(IID_NULL, name, 1, 0, &id), S_OK);
  EXPECT_EQ(me->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(list->OpenedEntry(), c.opened);
  me->Release();
  selection->Release();
}

// The sort tells index and row apart: 2 opens entry 2, whereas row 2 shows entry 0. The selection
// object holds row 2 and so opens entry 0. An index of 7 still answers S_OK and opens nothing.
const OpenCase kOpenCases[] = {
    {"NumberIsAnEntry", 2, false, 2},
    {"WithoutArgumentTheCurrentEntry", INT_MIN, false, 0},
    {"SelectionObjectGivesItsRow", INT_MIN, true, 0},
    {"BeyondTheCountNothing", 7, false, -1},
};

INSTANTIATE_TEST_SUITE_P(Cases, EditError, ::testing::ValuesIn(kOpenCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- the language panes ----

struct PaneCase {
  const char *name;
  std::vector<unsigned> rows;
  bool sourceShown, targetShown;
};

class LanguagePanes : public StateChange, public ::testing::WithParamInterface<PaneCase> {};

// Entry 0: English to German; entry 1: French to German; entry 2: no languages.
TEST_P(LanguagePanes, ShowWhatTheSelectedEntriesShare) {
  const PaneCase &c = GetParam();
  list->SetFileLanguages(0x409, 0x407);
  Fill({{u"A", U}});
  list->SetFileLanguages(0x40C, 0x407);
  Fill({{u"A", U}});
  list->SetFileLanguages(0, 0);
  Fill({{u"A", U}});
  frame->panes.clear();
  static_cast<ITreeListEvents *>(list)->OnSelectionChanged(nullptr, c.rows.data(), static_cast<unsigned>(c.rows.size()));
  WCHAR english[256], german[256];
  ASSERT_GT(GetLanguageName(&CoreTexts(), 0x409, nullptr, english, 256), 0);
  ASSERT_GT(GetLanguageName(&CoreTexts(), 0x407, nullptr, german, 256), 0);
  EXPECT_EQ(frame->panes[4], c.sourceShown ? std::u16string(english) : u"");
  EXPECT_EQ(frame->panes[5], c.targetShown ? std::u16string(german) : u"");
}

// Entries 0 and 1 have sources 0x409 and 0x40C, so the source pane is empty, while both targets
// are 0x407 and German is shown. Entry 2 has 0 for both languages and shares nothing with entry 0.
const PaneCase kPaneCases[] = {
    {"OneEntryShowsBoth", {0}, true, true},
    {"DifferentSourcesSharedTarget", {0, 1}, false, true},
    {"NoLanguageGivesEmptyPanes", {2}, false, false},
    {"MixedWithoutLanguage", {0, 2}, false, false},
    {"EmptySelection", {}, false, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, LanguagePanes, ::testing::ValuesIn(kPaneCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- the scripting class's own slots ----

TEST_F(StateChange, ANewListIsEmptyAndSeparate) {
  Fill({{u"A", U}});
  EXPECT_EQ(list->NewEmptyList(nullptr), E_POINTER);
  VARIANT v;
  ASSERT_EQ(list->NewEmptyList(&v), S_OK);
  ASSERT_EQ(v.vt, VT_DISPATCH);
  // Borrowed from the VARIANT: made is usable until the VariantClear at the end drops that
  // reference.
  iErrorList *made = ErrorListOf(v.pdispVal);
  ASSERT_NE(made, nullptr);
  EXPECT_NE(made, list);
  ULONG count = 9;
  static_cast<IErrorListReport *>(made)->GetErrorCount(&count);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(made->CreateOptions()[0], list->CreateOptions()[0]);
  EXPECT_EQ(made->CreateOptions()[1], list->CreateOptions()[1]);
  VariantClear(&v);
}

TEST_F(StateChange, AColumnStateBlockCountsWholeRecords) {
  Fill({{u"A", U}});
  // Column 2 hidden; the trailing bytes of a partial record are not read.
  std::vector<int32_t> block(3 * 16 + 1, 0);
  // A record is three numbers: shown or not, the column, and a third value, 40 here. The block has
  // 49 numbers, 196 bytes, which makes 16 records of 12 bytes and 4 bytes left over.
  for (int c = 0; c < 16; ++c) {
    block[3 * c] = c == 2 ? 0 : 1;
    block[3 * c + 1] = c;
    block[3 * c + 2] = 40;
  }
  ASSERT_EQ(list->SetColumnStateBlock(block.data(), static_cast<ULONG>(block.size() * sizeof(int32_t))), S_OK);
  const auto &shown = list->VisibleColumns();
  EXPECT_EQ(std::count(shown.begin(), shown.end(), 2), 0);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), 3), 1);
}

// ---- the list's members and their call kinds ----

struct ListKindCase {
  const char *name;
  const WCHAR *member;
  WORD kind;
  int argument;  // INT_MIN: none
  HRESULT result;
};

class ListCallKind : public StateChange, public ::testing::WithParamInterface<ListKindCase> {};

TEST_P(ListCallKind, AnswersOrRefuses) {
  const ListKindCase &c = GetParam();
  Fill({{u"A", U}});
  IDispatch *me = ListDispatch(list);
  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ(CallMember(me, c.member, c.kind, &v, c.argument), c.result);
  VariantClear(&v);
  me->Release();
}

// A wrong call kind gives DISP_E_BADCALLEE, but a put of ActiveImport is answered with E_FAIL
// instead. Rows refuses the method and get flags together, unlike Row of the selection object.
const ListKindCase kListKindCases[] = {
    {"ClearAsProperty", u"Clear", DISPATCH_PROPERTYGET, INT_MIN, DISP_E_BADCALLEE},
    {"CountAsMethod", u"Count", DISPATCH_METHOD, INT_MIN, S_OK},
    {"CountAsProperty", u"Count", DISPATCH_PROPERTYGET, INT_MIN, DISP_E_BADCALLEE},
    {"EditErrorAsProperty", u"EditError", DISPATCH_PROPERTYGET, INT_MIN, DISP_E_BADCALLEE},
    {"NextErrorAsMethod", u"NextError", DISPATCH_METHOD, 1, S_OK},
    {"NextErrorAsPut", u"NextError", DISPATCH_PROPERTYPUT, 1, DISP_E_BADCALLEE},
    {"ActiveImportRead", u"ActiveImport", DISPATCH_PROPERTYGET, INT_MIN, S_OK},
    {"ActiveImportPut", u"ActiveImport", DISPATCH_PROPERTYPUT, 1, E_FAIL},
    {"SelectionRead", u"Selection", DISPATCH_PROPERTYGET, INT_MIN, S_OK},
    {"SelectionAsMethod", u"Selection", DISPATCH_METHOD, INT_MIN, DISP_E_BADCALLEE},
    {"NoUIRead", u"NoUI", DISPATCH_PROPERTYGET, INT_MIN, S_OK},
    {"NoUIPut", u"NoUI", DISPATCH_PROPERTYPUT, 1, S_OK},
    {"NoUIAsMethod", u"NoUI", DISPATCH_METHOD, INT_MIN, DISP_E_BADCALLEE},
    {"RowsRead", u"Rows", DISPATCH_PROPERTYGET, INT_MIN, S_OK},
    {"RowsWithMethodAndGet", u"Rows", DISPATCH_METHOD | DISPATCH_PROPERTYGET, INT_MIN, DISP_E_BADCALLEE},
};

INSTANTIATE_TEST_SUITE_P(Cases, ListCallKind, ::testing::ValuesIn(kListKindCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
