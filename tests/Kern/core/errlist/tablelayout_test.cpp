// The error table's column layout: placing column states, the column-information record,
// the layout in the user profile, the built-in list forms and their switch, and filtering
// the entries through a post-processor.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include <interfaces/checkrun.h>
#include "fakeframe.h"
#include "listfixture.h"
#include "objects/unk.h"
#include "tablelayout.h"
#include "treelist/treelistview.h"

using namespace errtest;


namespace {

// A copy of the built-in column order as a vector, to compare with VisibleColumns().
std::vector<int> Defaults() { return {std::begin(kDefaultErrorColumns), std::end(kDefaultErrorColumns)}; }

// ---- placing column states ----

struct PlaceCase {
  const char *name;
  // The index of a record is the column's identifier; its fields are visible, position and width.
  // {1, 0, 40} at index 2 thus shows column 2 in first place, 40 wide.
  std::vector<_ERRLIST_COLSTATE> states;
  std::vector<std::vector<int>> shown;  // the visible columns; any of these orders
  std::vector<int32_t> widths;          // the width table at positions 0, 1, ...
};

class ApplyColumnStates : public ListTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(ApplyColumnStates, ShowsColumnsAtTheirPlaces) {
  const PlaceCase &c = GetParam();
  viErrorList *internal = list;
  // The call takes a pointer to changeable records, and the test parameter is const, so a copy is
  // passed.
  std::vector<_ERRLIST_COLSTATE> states = c.states;
  ASSERT_EQ(internal->ApplyColumnStates(states.data(), static_cast<unsigned>(states.size()), nullptr), S_OK);
  // Columns that share a position may come out in either order, so matching one of the listed
  // orders is enough.
  EXPECT_NE(std::find(c.shown.begin(), c.shown.end(), list->VisibleColumns()), c.shown.end())
      << "shown: " << ::testing::PrintToString(list->VisibleColumns());
  for (size_t p = 0; p < c.widths.size(); ++p) EXPECT_EQ(list->ColumnWidths()[p], c.widths[p]) << "position " << p;
}

// Records are sorted by position, and widths follow the sorted order: with {1, 1, 40}, {1, 15,
// 50}, {1, 0, 60} column 2 leads, column 0 follows, and the widths are {60, 40}. Positions 15 and
// 20 hide a column despite its visible flag, while -7 simply sorts before 2. Index 15 is the group
// column and index 16 lies beyond the records read, so neither is shown. When nothing visible
// remains, the defaults apply.
const PlaceCase kPlaceCases[] = {
    {"TwoColumnsOnOnePositionShowSideBySide",
     {{1, 0, 40}, {0, 3, 50}, {1, 1, 60}, {1, 1, 70}},
     {{0, 2, 3}, {0, 3, 2}},
     {40}},
    {"PositionFifteenIsHidden", {{1, 1, 40}, {1, 15, 50}, {1, 0, 60}}, {{2, 0}}, {60, 40}},
    {"CountZeroGivesTheDefaults", {}, {Defaults()}, {}},
    {"NoVisibleRecordGivesTheDefaults", {{0, 0, 40}, {1, 20, 50}}, {Defaults()}, {}},
    {"WidthsBelow32And0AreStoredAs32And128", {{1, 0, 10}, {1, 1, 0}, {1, 2, 300}}, {{0, 1, 2}}, {32, 128, 300}},
    {"RecordsBeyondSixteenAreIgnored",
     {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
      {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 0, 90}, {0, 0, 0}, {1, 1, 80}},
     {{14}},
     {90}},
    {"NegativePositionsComeFirst", {{1, 2, 40}, {1, -7, 50}}, {{1, 0}}, {50, 40}},
    {"GroupColumnIsNeverShown",
     {{1, 1, 40}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
      {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 0, 90}},
     {{0}},
     {40}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ApplyColumnStates, ::testing::ValuesIn(kPlaceCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PlaceColumns, RenumbersShownFirstAndHidesTheRest) {
  std::vector<_ERRLIST_COLSTATE> states = {{1, 4, 40}, {1, 15, 50}, {0, 0, 60}, {1, 2, 70}};
  std::vector<int> shown;
  int32_t widths[16] = {};
  // The function rewrites the records in place. Positions 2 and 4 of columns 3 and 0 close up to 0
  // and 1; column 1 loses its visible flag because of position 15 and is numbered after them, with
  // column 2 last.
  PlaceColumns(states, shown, widths);
  EXPECT_EQ(shown, (std::vector<int>{3, 0}));
  EXPECT_EQ(states[3].position, 0);
  EXPECT_EQ(states[0].position, 1);
  EXPECT_EQ(states[1].visible, 0);
  EXPECT_EQ(states[1].position, 2);  // hidden: after the shown ones, in identifier order
  EXPECT_EQ(states[2].position, 3);
}

// ---- the column-information record ----

TEST_F(ListTest, ColumnInfoGivesPlaceWidthTitleAndKeyName) {
  // The titles come from the core's texts, so these must be bound before a title is asked for.
  BindCoreTexts();
  viErrorList *internal = list;
  // ECI_ERRORTYPE is index 2 here, so the record {1, 0, 200} is what the first query must report.
  std::vector<_ERRLIST_COLSTATE> states = {{1, 1, 100}, {0, 0, 0}, {1, 0, 200}};
  internal->ApplyColumnStates(states.data(), 3, nullptr);
  ERRLIST_COLINFO info{};
  ASSERT_EQ(internal->GetColumnInfo(ECI_ERRORTYPE, &info), S_OK);
  EXPECT_EQ(info.visible, 1);
  EXPECT_EQ(info.position, 0);
  EXPECT_EQ(info.width, 200);
  EXPECT_EQ(std::u16string(info.title), u"Error type");
  EXPECT_EQ(std::u16string(info.name), u"ErrorType");
  ASSERT_EQ(internal->GetColumnInfo(ECI_WEIGHT, &info), S_OK);
  EXPECT_EQ(info.visible, 0);
  // A hidden column reports its identifier plus 2, with two columns shown, and so lies behind the
  // visible ones.
  EXPECT_EQ(info.position, ECI_WEIGHT + 2);
  EXPECT_EQ(std::u16string(info.name), u"WeightPercent");
  ASSERT_EQ(internal->GetColumnInfo(ECI_EID, &info), S_OK);
  EXPECT_EQ(info.position, 16);
  // Only three records were applied; a column without one reports the width 128.
  EXPECT_EQ(info.width, 128);
  // Identifier 15 is the group column, for which no information is given.
  EXPECT_EQ(internal->GetColumnInfo(15, &info), E_INVALIDARG);
  EXPECT_EQ(internal->GetColumnInfo(0, nullptr), E_POINTER);
}

TEST_F(ListTest, TableStyleFollowsAutomaticWidthsAndCurrentEntryIsChecked) {
  viErrorList *internal = list;
  int style = 0;
  list->SetDisplayFlags(3);
  ASSERT_EQ(internal->GetTableStyle(1, &style), S_OK);
  // Only the bit of value 4 depends on the display flags: with 3 it is added, turning 1 into 5,
  // and with 2 it is taken away, turning 7 into 3. The other bits pass through.
  EXPECT_EQ(style, 5);
  list->SetDisplayFlags(2);
  internal->GetTableStyle(7, &style);
  EXPECT_EQ(style, 3);
  EXPECT_EQ(internal->GetTableStyle(0, nullptr), E_POINTER);
  unsigned entry = 0;
  EXPECT_EQ(internal->GetCurrentEntry(&entry), E_FAIL);
  // The output is written on failure too, so a caller that ignores the result does not go on with
  // entry 0.
  EXPECT_EQ(entry, 0xFFFFFFFFu);
  Add(1);
  list->Commit();
  list->SetSelection(0, 1);
  EXPECT_EQ(internal->GetCurrentEntry(&entry), S_OK);
  EXPECT_EQ(entry, 0u);
  EXPECT_EQ(internal->GetCurrentEntry(nullptr), E_POINTER);
  // Starts as a valid pointer so that the reset to null on failure can be seen.
  void *page = &entry;
  EXPECT_EQ(internal->GetResultPage(&page), E_NOINTERFACE);
  EXPECT_EQ(page, nullptr);
}

// ---- the layout in the profile ----

class ProfileLayout : public FrameListTest {
 protected:
  std::vector<_ERRLIST_COLSTATE> Stored() {
    // Reading through operator[] creates an empty value when none was stored, so a missing layout
    // and an empty one both come back as no records.
    const auto &bytes = profile->binaries[{u"TableView", u"Order"}];
    // The division drops an incomplete record at the end, and the copy below uses the rounded
    // count to stay inside both buffers.
    std::vector<_ERRLIST_COLSTATE> states(bytes.size() / sizeof(_ERRLIST_COLSTATE));
    if (!states.empty()) std::memcpy(states.data(), bytes.data(), states.size() * sizeof(_ERRLIST_COLSTATE));
    return states;
  }
  void Store(const std::vector<_ERRLIST_COLSTATE> &states) {
    auto &bytes = profile->binaries[{u"TableView", u"Order"}];
    bytes.resize(states.size() * sizeof(_ERRLIST_COLSTATE));
    std::memcpy(bytes.data(), states.data(), bytes.size());
  }
};

TEST_F(ProfileLayout, SavedOrderLoadsAgainWithItsAutoWidthWord) {
  viErrorList *internal = list;
  std::vector<_ERRLIST_COLSTATE> states = {{1, 2, 60}, {1, 0, 70}, {0, 0, 0}, {1, 1, 80}};
  internal->ApplyColumnStates(states.data(), 4, nullptr);
  ASSERT_EQ(internal->SaveLayout(nullptr), S_OK);
  const auto stored = Stored();
  // Four records were applied but fifteen are saved, one for each identifier from 0 to 14; the
  // group column is not among them.
  ASSERT_EQ(stored.size(), 15u);
  EXPECT_EQ(stored[0].visible, 1);
  EXPECT_EQ(stored[0].position, 2);
  EXPECT_EQ(stored[0].width, 60);
  EXPECT_EQ(stored[1].position, 0);
  EXPECT_EQ(stored[3].position, 1);
  EXPECT_EQ(stored[2].visible, 0);

  // Moves the list away from the saved order, so that {1, 3, 0} below can only come from the
  // profile.
  list->SetVisibleColumns(Defaults());
  // The word is stored as four bytes, lowest first, and reads as 2.
  profile->binaries[{u"TableView", u"ColAutoWidth"}] = {2, 0, 0, 0};
  ASSERT_EQ(internal->LoadLayout(static_cast<IFrameTable *>(frame.get())), S_OK);
  EXPECT_EQ(list->VisibleColumns(), (std::vector<int>{1, 3, 0}));
  EXPECT_EQ(list->DisplayWord(), 2u);
  // The table refresh hands the list over and selects the first row.
  EXPECT_GT(frame->dataSets, 0);
  EXPECT_EQ(frame->selectedRow, 0);
}

TEST_F(ProfileLayout, MissingOrShortValuesGiveTheDefaults) {
  viErrorList *internal = list;
  list->SetVisibleColumns({2, 3});
  internal->LoadLayout(nullptr);
  EXPECT_EQ(list->VisibleColumns(), Defaults());
  list->SetVisibleColumns({2, 3});
  // Both values exist but are too short to be used: the layout falls back to the default columns
  // and the word to 3, just as if they were missing.
  profile->binaries[{u"TableView", u"Order"}] = {1, 0, 0, 0, 5};
  profile->binaries[{u"TableView", u"ColAutoWidth"}] = {0, 0};
  internal->LoadLayout(nullptr);
  EXPECT_EQ(list->VisibleColumns(), Defaults());
  EXPECT_EQ(list->DisplayWord(), 3u);
}

TEST_F(ProfileLayout, NothingIsSavedWhileGroupedOrForATemporaryList) {
  viErrorList *internal = list;
  Add(1);
  list->Commit();
  list->RebuildTable();
  list->GroupBy(ECI_ERRORTYPE);
  ASSERT_TRUE(list->Grouped());
  // Grouping changes the columns shown, and saving at this point would put that into the profile
  // as the user's layout.
  internal->SaveLayout(nullptr);
  EXPECT_TRUE(Stored().empty());

  ERRORLIST_CREATE create{0, 0};
  IErrorListReport *other = nullptr;
  ASSERT_EQ(CreateErrorList(nullptr, &create, IID_IErrorListReport, reinterpret_cast<void **>(&other)), S_OK);
  iErrorList *temporary = ErrorListOf(other);
  // The second list gets the same frame and thereby the same profile, so only its being temporary
  // can keep it from loading and saving.
  temporary->SetHost(static_cast<IFrameHost *>(frame.get()));
  // A usable layout that would show column 0 alone; the columns staying {2, 3} proves that it was
  // not loaded.
  Store({{1, 0, 50}});
  temporary->SetVisibleColumns({2, 3});
  static_cast<viErrorList *>(temporary)->LoadLayout(nullptr);
  EXPECT_EQ(temporary->VisibleColumns(), (std::vector<int>{2, 3}));
  // Removes what the test itself stored, as it would otherwise look like a layout saved by the
  // temporary list.
  profile->binaries.clear();
  static_cast<viErrorList *>(temporary)->SaveLayout(nullptr);
  EXPECT_TRUE(Stored().empty());
  temporary->SetHost(nullptr);
  other->Release();
}

TEST_F(ProfileLayout, SaveViewWaitsUntilTheLayoutWasApplied) {
  ITableDataW *grid = list;
  Add(1);
  ASSERT_EQ(grid->ResetView(), S_OK);
  ASSERT_TRUE(list->LayoutPending());
  // Saving succeeds but writes nothing while the layout is pending; otherwise the columns of a
  // table not yet laid out would replace the stored ones.
  ASSERT_EQ(grid->SaveView(), S_OK);
  EXPECT_TRUE(Stored().empty());
  // Applying states to a table with a view puts the layout on it.
  auto *view = new iTreeListView;
  frame->view = view;
  std::vector<_ERRLIST_COLSTATE> states = {{1, 0, 60}};
  // The frame is passed here, unlike in the tests that give null, because the layout counts as
  // applied only once it reaches a view.
  static_cast<viErrorList *>(list)->ApplyColumnStates(states.data(), 1, static_cast<IFrameTable *>(frame.get()));
  EXPECT_FALSE(list->LayoutPending());
  ASSERT_EQ(grid->SaveView(), S_OK);
  EXPECT_EQ(Stored().size(), 15u);
  // The frame and the list let go of the view and the host before the view's reference is given
  // up.
  frame->view = nullptr;
  list->SetHost(nullptr);
  view->Release();
}

// ---- the built-in list forms ----

TEST_F(ProfileLayout, SourceAndTargetFormAndBackRestoresTheUsersColumns) {
  Add(1);
  list->Commit();
  list->RebuildTable();
  // Gives the visible order {1, 0, 4}, which matches neither built-in form, so a restored layout
  // cannot be mistaken for one of them.
  std::vector<_ERRLIST_COLSTATE> user = {{1, 1, 90}, {1, 0, 80}, {0, 0, 0}, {0, 0, 0}, {1, 2, 70}};
  static_cast<viErrorList *>(list)->ApplyColumnStates(user.data(), 5, nullptr);
  const std::vector<int> before = list->VisibleColumns();
  // A style other than 0, so that the switch to 0 and the return to 4 can both be seen.
  frame->style = 4;
  // Both objects have several interfaces, so the cast goes through one of them to pick a single
  // IUnknown.
  IUnknown *listUnknown = static_cast<IErrorListReport *>(report);
  IUnknown *table = static_cast<IFrameTable *>(frame.get());

  // The pointer is passed by reference and owned by the switch: it is filled on the first call,
  // replaced on the second and set to null on the last.
  vListLayout *layout = nullptr;
  SwitchListLayout(layout, listUnknown, table, true);
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(list->VisibleColumns(), (std::vector<int>{ECI_SEGMENT, ECI_ERRORTYPE, ECI_SOURCE, ECI_TARGET, ECI_IMPORTFILE}));
  const int32_t *widths = list->ColumnWidths();
  EXPECT_EQ(std::vector<int32_t>(widths, widths + 5), (std::vector<int32_t>{51, 158, 316, 316, 158}));
  EXPECT_EQ(frame->style, 0u);
  EXPECT_EQ(layout->Style(), 4);

  // Switching back first gives up the old layout object and then applies the other built-in form.
  // The new object must hold the user's columns and not the source-and-target ones that were
  // showing until then.
  SwitchListLayout(layout, listUnknown, table, false);
  ASSERT_NE(layout, nullptr);
  // The new layout keeps what the user had before the source-and-target form.
  ASSERT_GE(layout->States().Count(), 15u);
  EXPECT_EQ(layout->States()[1].visible, 1);
  EXPECT_EQ(layout->States()[1].position, 0);
  EXPECT_EQ(layout->States()[0].position, 1);
  EXPECT_EQ(layout->States()[ECI_SOURCE].visible, 0);
  EXPECT_EQ(list->VisibleColumns(), (std::vector<int>{ECI_SEGMENT, ECI_ERRORTYPE, ECI_ERRORMESSAGE, ECI_ERRORVALUE,
                                                       ECI_STATE, ECI_IMPORTFILE}));
  EXPECT_EQ(list->ColumnWidths()[0], 32);
  EXPECT_EQ(frame->style, 4u);

  // Restoring the layout object gives the user's columns back; without a list it only goes.
  layout->Restore(list, table);
  EXPECT_EQ(list->VisibleColumns(), before);
  // Without a list there is nothing to restore to, so the columns stay as they are and only the
  // object is released.
  SwitchListLayout(layout, nullptr, table, true);
  EXPECT_EQ(layout, nullptr);
  EXPECT_EQ(list->VisibleColumns(), before);
}

TEST(ListForm, SourceAndTargetOnlyWhenEveryAnsweringCheckWantsIt) {
  // The number is the form a check answers with, 2 being source and target; -1 makes it give no
  // answer.
  PreferredForm both(2), other(1), silent(-1);
  IUnknown *all[] = {static_cast<IPreferredLayout *>(&both), static_cast<IPreferredLayout *>(&silent)};
  EXPECT_TRUE(WantsSourceTarget(all, 2));
  IUnknown *mixed[] = {static_cast<IPreferredLayout *>(&both), static_cast<IPreferredLayout *>(&other)};
  // One differing answer is enough to refuse the form, whereas the silent check above did not
  // count against it.
  EXPECT_FALSE(WantsSourceTarget(mixed, 2));
  IUnknown *none[] = {static_cast<IPreferredLayout *>(&silent)};
  // At least one check must answer: with only silent ones, or none, the result is false.
  EXPECT_FALSE(WantsSourceTarget(none, 1));
  EXPECT_FALSE(WantsSourceTarget(nullptr, 0));
}

// ---- filtering entries through a post-processor ----

// Answers each finding by its segment: the table of answers, and a state to answer with.
class TestPostProcess final : public bUnk, public IPostProcess {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IPostProcess)) {
      *ppv = static_cast<IPostProcess *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT BeginPostProcess(IErrorList *, IProgress *) override { return S_OK; }
  HRESULT FilterEntry(const ERROR_INFO *entry, ERROR_INFO *change, DWORD reserved) override {
    // The list must hand over a fresh change record for each entry, with its size set and no
    // flags, so nothing carries over from the finding before.
    EXPECT_EQ(change->size, sizeof(ERROR_INFO));
    EXPECT_EQ(change->flags, 0u);
    EXPECT_EQ(reserved, 0u);
    // The segment serves as index into the answers; at() throws if a test supplies too few.
    const auto &a = answers.at(static_cast<size_t>(entry->segment));
    if (a.state >= 0) {
      change->flags = ERRINFO_STATE;
      change->state = a.state;
    }
    // The throw comes after the state was written, which lets the test check that a change left
    // behind by a failing call is not taken over.
    if (a.fault) throw 1;
    return a.result;
  }
  struct Answer {
    HRESULT result;
    int32_t state;
    bool fault = false;
  };
  std::vector<Answer> answers;
};

// A plug-in whose references the list holds.
class CountedPlugIn final : public bUnk {
 public:
  QV_UNK_FORWARD(bUnk)
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return bUnk::QueryInterface(riid, ppv); }
  // Release returns the count that is left, so the pair reads the current number of references
  // without changing it.
  ULONG References() {
    AddRef();
    return Release();
  }
};

TEST_F(ListTest, FilterEntriesKeepsDropsAndRestatesByTheAnswer) {
  auto *plugIn = new CountedPlugIn;
  auto *post = new TestPostProcess;
  // Corrections of the findings of segments 1 (dropped) and 2.
  REPLACEMENT corrections[2]{};
  for (int32_t k = 0; k < 2; ++k) {
    // This size ends the record after key3, so key4 is not part of it.
    corrections[k].size = REPLACEMENT_SIZE_KEY3;
    corrections[k].kind = REPLACE_TARGET;
    corrections[k].segment = k + 1;
    corrections[k].key1 = -1;
    corrections[k].text = u"fixed";
    corrections[k].key3 = -1;
  }
  // One answer per segment. Segment 1 is dropped by S_FALSE and segment 2 becomes NoError. The
  // others stay with their state unchanged: segment 0 offers none, 3 fails, 4 answers with another
  // success code and 5 throws.
  post->answers = {{S_OK, -1},  {S_FALSE, -1},     {S_OK, ErrorState::NoError},
                   {E_FAIL, 2}, {2, ErrorState::KOError}, {S_OK, 1, true}};
  for (int32_t s = 0; s < 6; ++s) {
    ERROR_INFO info = Info(ERRINFO_SEGMENT | ERRINFO_ERRORTYPE | ERRINFO_PLUGIN);
    info.segment = s;
    info.errorType = u"T";
    info.plugIn = static_cast<IUnknown *>(plugIn);
    report->AddError(&info);
    // Each correction is added right after the finding of its segment, while that is the latest
    // one.
    if (s == 1 || s == 2) report->AddReplacement(&corrections[s - 1]);
  }
  // One reference belongs to the test and one to each of the six findings.
  EXPECT_EQ(plugIn->References(), 7u);
  viErrorList *internal = list;
  ASSERT_EQ(internal->FilterEntries(static_cast<IPostProcess *>(post), nullptr), S_OK);
  ULONG count = 0;
  report->GetErrorCount(&count);
  ASSERT_EQ(count, 5u);
  std::vector<int32_t> segments, states;
  for (ULONG k = 0; k < count; ++k) {
    segments.push_back(list->Entry(k)->segment);
    states.push_back(list->Entry(k)->state);
  }
  // Only the plain 1 drops; the state is taken only with 0.
  EXPECT_EQ(segments, (std::vector<int32_t>{0, 2, 3, 4, 5}));
  EXPECT_EQ(states, (std::vector<int32_t>{0, ErrorState::NoError, 0, 0, 0}));
  // The count must follow the new states: only the finding of segment 2 was given a decision.
  EXPECT_EQ(list->DecidedCount(), 1u);
  // The dropped finding's correction went with it; the other follows its finding.
  static_cast<IReplacementEnum *>(list)->GetCount(&count);
  EXPECT_EQ(count, 1u);
  LONG entry = -1;
  ASSERT_EQ(static_cast<IReplacementIndex *>(list)->FindEntry(&corrections[1], &entry), S_OK);
  // Dropping segment 1 moves the finding of segment 2 from entry 2 to entry 1, and the index of
  // corrections must move with it.
  EXPECT_EQ(entry, 1);
  // The dropped finding gave its plug-in reference back, leaving five findings and the test.
  EXPECT_EQ(plugIn->References(), 6u);
  EXPECT_EQ(internal->FilterEntries(nullptr, nullptr), E_POINTER);
  post->Release();
  list->Clear(0);
  EXPECT_EQ(plugIn->References(), 1u);
  plugIn->Release();
}

}  // namespace
