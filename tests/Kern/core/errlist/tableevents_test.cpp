// The error table's drawing and events: state colours and cell tints, the group font, the
// selection with its state code and segment displays, double clicks, grid mouse messages,
// expand and collapse reports, the status panes and the language change.
#include <memory>
#include <string>
#include <vector>
#include <win32/gdi.h>
#include <win32/winmsg.h>
#include "coretexts.h"
#include "fakeframe.h"
#include "testfilter.h"
#include "listfixture.h"
#include "treelist/treelistview.h"

using namespace errtest;


namespace {

// Each test feeds findings to the list through its report interface, turns them into table rows
// with Build(), and then calls the list the way a grid or tree view would. Results are read back
// from three places: the list itself, the fake frame that records panes and segment texts, and the
// device context drawn on. Findings must be built before a test draws or selects, because rows and
// entry numbers are addressed by index.
class TableEvents : public FrameListTest {
 protected:
  // A finding of a type with a state; more fields through `fill`.
  void AddFinding(const WCHAR *type, int32_t state, uint32_t extra = 0, void (*fill)(ERROR_INFO &) = nullptr) {
    // The flags are fixed before `fill` runs, so `extra` is to name the flag of each field that
    // `fill` sets, as the blending test does with ERRINFO_MATCHFLAGS.
    ERROR_INFO info = Info(ERRINFO_SEGMENT | ERRINFO_ERRORTYPE | ERRINFO_MESSAGE | ERRINFO_STATE | extra);
    // Numbering by the pending count spares the callers a segment argument; none of these segments
    // belongs to a document.
    info.segment = static_cast<int32_t>(list->PendingCount());
    info.errorType = type;
    info.message = u"m";
    info.state = state;
    if (fill) fill(info);
    // ASSERT in a helper leaves only the helper, so after a failure here the calling test still
    // goes on.
    ASSERT_EQ(report->AddError(&info), S_OK);
  }
  void Build() {
    // Commit comes first: the rebuild makes rows for the committed findings.
    list->Commit();
    list->RebuildTable();
  }
  // Choosing the interface matters, since OnSelectionChanged exists with different parameters here
  // and in ITableDataNotify.
  ITreeListEvents *Events() { return list; }
};

// ---- drawing ----

struct ColourCase {
  const char *name;
  int32_t state;
  // A COLORREF is laid out as 0x00BBGGRR, so 0x0000FF is pure red and 0x00C000 a green of 192.
  COLORREF colour;
};

class StateColour : public TableEvents, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(StateColour, PreDrawSetsTheTextColourAndPostDrawRestoresIt) {
  AddFinding(u"T", GetParam().state);
  Build();
  HDC dc = CreateCompatibleDC(nullptr);
  // This start colour differs from every expected state colour, so both the change by PreDrawCell
  // and the return by PostDrawCell show up.
  SetTextColor(dc, 0x123456);
  ITreeListDataDraw *draw = list;
  ASSERT_EQ(draw->PreDrawCell(dc, 2, 0, nullptr), S_OK);
  EXPECT_EQ(GetTextColor(dc), GetParam().colour);
  ASSERT_EQ(draw->PostDrawCell(dc, 2, 0, nullptr), S_OK);
  EXPECT_EQ(GetTextColor(dc), 0x123456u);
  DeleteDC(dc);
}

const ColourCase kColourCases[] = {
    {"IsErrorRed", ErrorState::IsError, 0x0000FF},      {"NoErrorGreen", ErrorState::NoError, 0x00C000},
    {"LockedLikeNoError", ErrorState::Locked, 0x00C000}, {"KOErrorDarkRed", ErrorState::KOError, 0x0000C0},
    {"PotentiallyPurple", ErrorState::Potentially, 0x8B008B},
};

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, StateColour, ::testing::ValuesIn(kColourCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(TableEvents, UndecidedRowsAndGroupHeadersTakeTheWindowTextColour) {
  AddFinding(u"T", ErrorState::Undefined);
  AddFinding(u"T", ErrorState::IsError);
  Build();
  list->GroupBy(ECI_ERRORTYPE);
  HDC dc = CreateCompatibleDC(nullptr);
  ITreeListDataDraw *draw = list;
  // RowEntry gives -1 for a group header; this makes sure the colour checked below is a header's
  // and not a finding's.
  ASSERT_EQ(list->RowEntry(0), -1);
  draw->PreDrawCell(dc, 1, 0, nullptr);
  EXPECT_EQ(GetTextColor(dc), GetSysColor(COLOR_WINDOWTEXT));
  draw->PostDrawCell(dc, 1, 0, nullptr);
  DeleteDC(dc);
}

struct TintCase {
  const char *name;
  int column;
  uint32_t flags;
  // These are colours themselves: the source column is tinted with aux1 and the target column with
  // aux2, with 0 meaning none.
  int32_t aux1, aux2;
  uint32_t matchFlags;
  int replacementKey4;  // -1: no replacement; 0: one without a fourth key
  COLORREF tint;
};

class CellTint : public TableEvents, public ::testing::WithParamInterface<TintCase> {};

// The finding and the optional replacement share segment 4, which is what ties them together. The
// replacement is added after its finding and before the rebuild, and the tint is then asked for
// row 0.
TEST_P(CellTint, ChosenByReplacementColourAndMatchFlags) {
  const TintCase &c = GetParam();
  ERROR_INFO info = Info(ERRINFO_SEGMENT | ERRINFO_ERRORTYPE | ERRINFO_AUX1 | ERRINFO_AUX2 | ERRINFO_MATCHFLAGS);
  info.segment = 4;
  info.errorType = u"T";
  info.aux1 = c.aux1;
  info.aux2 = c.aux2;
  info.matchFlags = c.matchFlags;
  ASSERT_EQ(report->AddError(&info), S_OK);
  if (c.replacementKey4 >= 0) {
    REPLACEMENT r{};
    // The full size takes in key4, the field that decides between the two replacement tints.
    r.size = sizeof(r);
    r.kind = 1;
    r.segment = 4;
    r.text = u"new";
    r.key4 = c.replacementKey4;
    ASSERT_EQ(report->AddReplacement(&r), S_OK);
  }
  Build();
  EXPECT_EQ(list->CellTint(c.column, 0), c.tint);
}

// The cases fix an order of precedence. A replacement wins over aux1 and the match flags: aux1
// 0x112233 with flag 1 still gives 0x65CD82, and an odd key4 such as 3 turns that into 0x65CDFF.
// Source and target columns look only at their own colour, so a source cell without aux1 stays
// untinted even with match flag 1. Elsewhere flag 4 gives gold and flag 8 nothing.
const TintCase kTintCases[] = {
    {"NothingGivesNoTint", ECI_ERRORTYPE, 0, 0, 0, 0, -1, 0},
    {"MatchFlagsGiveGold", ECI_ERRORTYPE, 0, 0, 0, 0x4, -1, 0x00D7FF},
    {"HigherMatchFlagsGiveNoTint", ECI_ERRORTYPE, 0, 0, 0, 0x8, -1, 0},
    {"SourceColumnTakesAux1", ECI_SOURCE, 0, 0x112233, 0x445566, 0x1, -1, 0x112233},
    {"TargetColumnTakesAux2", ECI_TARGET, 0, 0x112233, 0x445566, 0, -1, 0x445566},
    {"SourceColumnWithoutAux1HasNoTint", ECI_SOURCE, 0, 0, 0x445566, 0x1, -1, 0},
    {"ReplacementGivesLightGreen", ECI_SOURCE, 0, 0x112233, 0, 0x1, 2, 0x65CD82},
    {"ReplacementWithOddFourthKeyGivesOrange", ECI_ERRORTYPE, 0, 0, 0, 0, 3, 0x65CDFF},
};

INSTANTIATE_TEST_SUITE_P(Cases, CellTint, ::testing::ValuesIn(kTintCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(TableEvents, TintIsBlendedIntoTheCellWithWeight192) {
  AddFinding(u"T", ErrorState::Undefined, ERRINFO_MATCHFLAGS, [](ERROR_INFO &i) { i.matchFlags = 1; });
  Build();
  WhiteCanvas canvas(8, 8);
  HDC dc = canvas.dc;
  // The cell covers only the left half of the canvas, so the pixel at x = 6 can prove that the
  // tint stays inside the rectangle.
  RECT cell{0, 0, 4, 8};
  ITreeListDataDraw *draw = list;
  draw->PreDrawCell(dc, 2, 0, &cell);
  draw->PostDrawCell(dc, 2, 0, &cell);
  // Gold (0, 215, 255 as red, green, blue) over white with weight 192 of 255.
  const COLORREF tinted = GetPixel(dc, 1, 1);
  EXPECT_NEAR(GetRValue(tinted), 255, 1);
  // Green comes to (16065 + 41280) / 255, about 224, and blue to 63; the tolerance of 1 leaves
  // room for rounding in the blend.
  EXPECT_NEAR(GetGValue(tinted), (255 * 63 + 215 * 192) / 255, 1);
  EXPECT_NEAR(GetBValue(tinted), 255 * 63 / 255, 1);
  EXPECT_EQ(GetPixel(dc, 6, 1), 0xFFFFFFu);
}

TEST_F(TableEvents, GroupFontIsABoldCopyOfTheTableFontForHeaderCells) {
  LOGFONTW font{};
  font.lfHeight = -13;
  font.lfWeight = 400;
  std::u16string face = u"DejaVu Sans";
  // The copy brings no terminator; the zeroed structure supplies it, as the name is shorter than
  // the field.
  std::copy(face.begin(), face.end(), font.lfFaceName);
  auto &record = profile->records[QVPROF_TABLEFONT];
  // The profile keeps the font as the raw bytes of a LOGFONTW, so the record must be exactly as
  // long as the structure.
  record.assign(reinterpret_cast<BYTE *>(&font), reinterpret_cast<BYTE *>(&font) + sizeof(font));
  AddFinding(u"A", 0);
  AddFinding(u"A", 0);
  Build();
  list->GroupBy(ECI_ERRORTYPE);
  auto *view = new iTreeListView;
  // The group font is made at this point, from the profile record, and not when the list is built
  // or grouped.
  ASSERT_EQ(Events()->OnBeforeLayout(view, list), S_OK);
  HFONT bold = list->GroupFont();
  ASSERT_NE(bold, nullptr);
  LOGFONTW made{};
  GetObjectW(bold, sizeof(made), &made);
  EXPECT_EQ(made.lfWeight, 700);
  EXPECT_EQ(made.lfHeight, -13);

  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ before = GetCurrentObject(dc, OBJ_FONT);
  ITreeListDataDraw *draw = list;
  const unsigned groupColumn = 2;  // "#", "Segment", then the group column
  draw->PreDrawCell(dc, groupColumn, 0, nullptr);
  // The handle itself is compared, so drawing must select the list's own font and not another bold
  // one. PostDrawCell must put the earlier font back, because GDI cannot properly delete a font
  // that is still selected into a device context.
  EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), bold);
  draw->PostDrawCell(dc, groupColumn, 0, nullptr);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), before);
  const unsigned findingRow = list->RowCount() - 1;  // a finding under the headers
  ASSERT_GE(list->RowEntry(findingRow), 0);
  draw->PreDrawCell(dc, groupColumn, findingRow, nullptr);
  // Being in the group column is not enough: a finding's row keeps the font that was selected
  // before.
  EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), before);
  draw->PostDrawCell(dc, groupColumn, findingRow, nullptr);
  DeleteDC(dc);

  // Without data the font goes; without a profile value none is made.
  Events()->OnBeforeLayout(view, nullptr);
  EXPECT_EQ(list->GroupFont(), nullptr);
  profile->records.clear();
  Events()->OnBeforeLayout(view, list);
  EXPECT_EQ(list->GroupFont(), nullptr);
  view->Release();
}

TEST_F(TableEvents, CommentMarkIsDrawnForFindingsWithAComment) {
  AddFinding(u"A", 1);
  AddFinding(u"A", 1);
  // SetComment addresses a finding by its entry number, so the findings must be committed before
  // it is called.
  list->Commit();
  ASSERT_EQ(report->SetComment(0, u"note"), S_OK);
  ITableDataW *grid = list;
  ASSERT_EQ(grid->ResetView(), S_OK);
  list->SetVisibleColumns({ECI_NUMBER, ECI_COMMENT});
  list->SetDisplayFlags(1);  // comments as icons
  WhiteCanvas canvas(40, 20);
  HDC dc = canvas.dc;
  // Counts the pixels that are no longer white in the 20 by 20 square starting at x0, which is one
  // drawn cell.
  const auto marked = [&](int x0) {
    int coloured = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = x0; x < x0 + 20; ++x) coloured += GetPixel(dc, x, y) != 0xFFFFFFu;
    return coloured;
  };
  RECT first{0, 0, 20, 20}, second{20, 0, 40, 20};
  EXPECT_EQ(grid->DrawCell(dc, &first, 1, 0, 0), S_OK);
  EXPECT_EQ(grid->DrawCell(dc, &second, 1, 1, 0), S_OK);
  // More than 40 of 400 pixels must be coloured, which shows that a mark is there without tying
  // the test to its exact shape; the cell without a comment must stay wholly white.
  EXPECT_GT(marked(0), 40);
  EXPECT_EQ(marked(20), 0);
  // Column 0 is the number column, and DrawCell refuses it; only the comment column at index 1 is
  // drawn here.
  EXPECT_EQ(grid->DrawCell(dc, &second, 0, 0, 0), E_INVALIDARG);
}

TEST_F(TableEvents, ContextMenuOfTheCoreListsTheStateCommands) {
  HMENU menu = CoreTexts().LoadMenu(101);
  ASSERT_NE(menu, nullptr);
  HMENU first = GetSubMenu(menu, 0);
  ASSERT_NE(first, nullptr);
  std::vector<UINT> ids;
  for (int k = 0; k < GetMenuItemCount(first); ++k) ids.push_back(GetMenuItemID(first, k));
  // GetMenuItemID gives 0 for a separator, so the zeros fix where the groups of commands are
  // divided.
  EXPECT_EQ(ids, (std::vector<UINT>{102, 104, 103, 105, 0, 110, 0, 107, 108, 109, 0, 111, 0, 112}));
  WCHAR text[64] = {};
  GetMenuStringW(first, 111, text, 64, MF_BYCOMMAND);
  EXPECT_EQ(std::u16string(text), u"Edit or change comment...");
  // Destroying the menu takes its submenu along, so `first` must not be used or destroyed after
  // this.
  DestroyMenu(menu);
}

// ---- selection ----

struct SelectCase {
  const char *name;
  std::vector<int32_t> states;  // one finding of type "A" per state, rows in entry order
  bool grouped;
  // These are table rows, not entries; the two differ as soon as group headers take up rows.
  std::vector<unsigned> rows;
  LONG current;
  // -1 stands for no selected finding and 10 for findings whose codes differ.
  int code;
  HRESULT result;
};

constexpr unsigned kLastRow = 1000;  // the table's last row, a finding under its group headers

class Selection : public TableEvents, public ::testing::WithParamInterface<SelectCase> {};

TEST_P(Selection, SetsCurrentEntryStateCodeAndDisplays) {
  const SelectCase &c = GetParam();
  for (int32_t state : c.states) AddFinding(u"A", state);
  Build();
  if (c.grouped) list->GroupBy(ECI_ERRORTYPE);
  std::vector<unsigned> rows = c.rows;
  // The number of rows is known only after grouping, so the marker is replaced here. Other numbers
  // stay as they are, since row 7 of a one-row table is meant to be outside.
  for (unsigned &r : rows)
    if (r == kLastRow) r = list->RowCount() - 1;
  EXPECT_EQ(Events()->OnSelectionChanged(nullptr, rows.data(), static_cast<unsigned>(rows.size())), c.result);
  EXPECT_EQ(CurrentOf(list), c.current);
  EXPECT_EQ(list->SelectionStateCode(), c.code);
  // A selection shows its findings' segments (these have no document: empty views); no
  // selection empties both views.
  EXPECT_EQ(frame->source.text, u"");
  EXPECT_EQ(frame->target.text, u"");
  EXPECT_GT(frame->commandUpdates, 0);
}

// The current entry is the first finding in the order the rows are passed, not the lowest: rows
// {2, 0} give entry 2. The code is not the state number either, as state 6 gives 4, state 7 gives
// 5 and state 4 gives 0. Headers and rows outside the table are skipped, and E_INVALIDARG is the
// answer only when no finding remains.
const SelectCase kSelectCases[] = {
    {"OneIsError", {1, 2}, false, {0}, 0, 1, S_OK},
    {"IsErrorAndNoErrorAreMixed", {1, 2}, false, {0, 1}, 0, 10, S_OK},
    {"TwoNoErrorsShareTheCode", {2, 0, 2}, false, {2, 0}, 2, 2, S_OK},
    {"PotentiallyIsFour", {6}, false, {0}, 0, 4, S_OK},
    {"LockedIsFive", {7}, false, {0}, 0, 5, S_OK},
    {"EditedCountsAsZero", {4}, false, {0}, 0, 0, S_OK},
    {"GroupHeaderAloneEmptiesTheSelection", {1, 2}, true, {0}, -1, -1, E_INVALIDARG},
    {"HeaderAndFindingSelectTheFinding", {1, 2}, true, {0, kLastRow}, 1, 2, S_OK},
    {"RowsOutsideTheTableAreLeftOut", {1}, false, {7}, -1, -1, E_INVALIDARG},
};

INSTANTIATE_TEST_SUITE_P(Cases, Selection, ::testing::ValuesIn(kSelectCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(TableEvents, GridNotificationsReachTheSameHandlers) {
  AddFinding(u"B", 1);
  AddFinding(u"A", 2);
  Build();
  ITableDataNotify *grid = list;
  EXPECT_EQ(grid->OnSelectCell(3, 1), S_OK);
  EXPECT_EQ(CurrentOf(list), 1);
  // The two arrays run in parallel, one column and one row for each selected cell; states 1 and 2
  // together give the mixed code.
  const unsigned rows[] = {0, 1}, columns[] = {0, 0};
  EXPECT_EQ(grid->OnSelectionChanged(columns, rows, 2), S_OK);
  EXPECT_EQ(list->SelectionStateCode(), 10);
  // A right click on the header does nothing; a left click there sorts by the column.
  EXPECT_EQ(grid->OnMouse(2, -1, WM_RBUTTONUP), S_OK);
  EXPECT_EQ(list->SortColumn(), -1);
  // Row -1 is the header. Sorting by column 2 puts type "A", which was entered second, in front,
  // so row 0 now holds entry 1 and the double click below opens that one.
  EXPECT_EQ(grid->OnMouse(2, -1, WM_LBUTTONDOWN), S_OK);
  EXPECT_EQ(list->SortColumn(), ECI_ERRORTYPE);
  EXPECT_EQ(list->RowEntry(0), 1);
  EXPECT_EQ(grid->OnDoubleClick(0, 0), S_OK);
  EXPECT_EQ(list->OpenedEntry(), 1);
  EXPECT_EQ(grid->OnDoubleClick(0, 9), S_FALSE);
}

TEST_F(TableEvents, DoubleClickOpensFindingsAndLetsHeadersToggle) {
  AddFinding(u"A", 1);
  AddFinding(u"A", 1);
  Build();
  list->GroupBy(ECI_ERRORTYPE);
  // S_FALSE leaves the double click on a header to the view, and no entry may be opened by it.
  EXPECT_EQ(Events()->OnMouse(nullptr, WM_LBUTTONDBLCLK, 1, 0), S_FALSE);
  EXPECT_EQ(list->OpenedEntry(), -1);
  // Skips the header rows instead of assuming how many there are, and stops at the end if no
  // finding is shown.
  unsigned row = 0;
  while (row < list->RowCount() && list->RowEntry(row) < 0) ++row;
  ASSERT_LT(row, list->RowCount());
  EXPECT_EQ(Events()->OnMouse(nullptr, WM_LBUTTONDBLCLK, 1, row), S_OK);
  EXPECT_EQ(list->OpenedEntry(), list->RowEntry(row));
  EXPECT_EQ(Events()->OnMouse(nullptr, WM_LBUTTONDOWN, 1, row), S_OK);
}

// A filter's script object: "ResultPage" gives itself; "OpenFile" and "SetSelection" are
// written down with their numbers.
class ResultPageScript final : public IDispatch {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_IDispatch)) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch *>(this);
    return S_OK;
  }
  // The counts are fixed because the object lives on the test's stack; a Release must never delete
  // it. For the same reason QueryInterface and Invoke hand out `this` without counting.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetTypeInfoCount(UINT *) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR *names, UINT, LCID, DISPID *id) override {
    const std::u16string name = names[0];
    *id = name == u"ResultPage" ? 1 : name == u"OpenFile" ? 2 : name == u"SetSelection" ? 3 : DISPID_UNKNOWN;
    return *id == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *result, EXCEPINFO *, UINT *) override {
    if (id == 1) {
      result->vt = VT_DISPATCH;
      result->pdispVal = this;
      return S_OK;
    }
    std::string call = id == 2 ? "OpenFile" : "SetSelection";
    // DISPPARAMS holds the arguments last to first, so walking down from cArgs writes them in call
    // order: stored as 4, 2, 7, 1 they read "1 7 2 4".
    for (UINT k = params->cArgs; k-- > 0;) call += " " + std::to_string(params->rgvarg[k].lVal);
    calls.push_back(call);
    return S_OK;
  }
  std::vector<std::string> calls;
};

TEST_F(TableEvents, DoubleClickOpensTheFindingAtItsPlace) {
  auto *filter = new CTestFilter;
  ResultPageScript script;
  filter->script = &script;
  list->SetFileLanguages(1031, 1036);
  for (bool targetRange : {false, true}) {
    ERROR_INFO info = Info(ERRINFO_SEGMENT | ERRINFO_ERRORTYPE | ERRINFO_IMPORTFILTER | ERRINFO_SOURCERANGE |
                           ERRINFO_TARGETRANGE | ERRINFO_STATE);
    info.segment = 7;
    info.errorType = u"T";
    info.importFilter = filter->Unknown();
    // The first finding has the source range 2 to 4. In the second it is empty, 4 to 4, so the
    // target range 5 to 9 is selected and the first number of SetSelection changes from 1 to 2.
    info.sourceStart = targetRange ? 4 : 2;
    info.sourceEnd = 4;
    info.targetStart = 5;
    info.targetEnd = 9;
    ASSERT_EQ(report->AddError(&info), S_OK);
  }
  Build();
  // Building may already have caused updates, so only the increase is checked: one for each double
  // click.
  const int updates = frame->commandUpdates;
  EXPECT_EQ(Events()->OnMouse(nullptr, WM_LBUTTONDBLCLK, 0, 0), S_OK);
  EXPECT_EQ(Events()->OnMouse(nullptr, WM_LBUTTONDBLCLK, 0, 1), S_OK);
  EXPECT_EQ(script.calls, (std::vector<std::string>{"OpenFile 1031 1036", "SetSelection 1 7 2 4", "OpenFile 1031 1036",
                                                    "SetSelection 2 7 5 9"}));
  EXPECT_EQ(frame->commandUpdates, updates + 2);
  // The findings refer to the filter, so the list is emptied first; the filter then lets go of the
  // script object, which ends with this scope.
  list->Clear(0);
  filter->script = nullptr;
  filter->Release();
}

TEST_F(TableEvents, CollapseAndExpandFollowTheViewUntilTheNextSort) {
  AddFinding(u"A", 1);
  AddFinding(u"A", 1);
  Build();
  list->GroupBy(ECI_ERRORTYPE);
  int flags = 0;
  ITreeListDataW *data = list;
  // The list only takes note of what the view reports; the flags asked for afterwards must show
  // the new state of the header in row 0.
  Events()->OnExpanded(nullptr, 0);
  data->GetItemInfo(2, 0, &flags);
  EXPECT_EQ(flags & TLIF_COLLAPSED, 0);
  Events()->OnCollapsed(nullptr, 0);
  data->GetItemInfo(2, 0, &flags);
  EXPECT_NE(flags & TLIF_COLLAPSED, 0);
  EXPECT_EQ(Events()->OnCollapsed(nullptr, 99), S_OK);
  EXPECT_EQ(Events()->CellEvent(nullptr, 0, 0), E_NOTIMPL);
}

TEST_F(TableEvents, UnselectEmptiesTheDisplaysOnlyWhenNothingIsLeft) {
  AddFinding(u"A", 1);
  Build();
  auto *view = new iTreeListView;
  view->SetData(static_cast<ITreeListDataW *>(list));
  const unsigned item = 0;
  const int column = 0;
  view->SetSelection(&column, &item, 1);
  // A text that the list would not write itself, so that an emptied display can be told from an
  // untouched one.
  frame->source.text = u"(untouched)";
  Events()->OnUnselect(view, 0);
  EXPECT_EQ(list->SelectionStateCode(), -1);
  int count = 0;
  view->GetSelectedCount(&count);
  // Whether the row still counts as selected is up to the view, so the expectation follows its
  // count. After the selection is taken away below, the display must be empty in either case.
  EXPECT_EQ(frame->source.text, count == 0 ? u"" : u"(untouched)");
  view->SetSelection(nullptr, nullptr, 0);
  Events()->OnUnselect(view, 0);
  EXPECT_EQ(frame->source.text, u"");
  view->SetData(nullptr);
  view->Release();
}

TEST_F(TableEvents, ResetViewForgetsTheDocumentsOfAnEmptyListOnly) {
  ITableDataW *grid = list;
  report->BeginFile(u"C:\\docs\\a.xlf", nullptr, nullptr);
  list->SetFileLanguages(1031, 1033);
  ASSERT_EQ(list->Files().Count(), 1u);
  ASSERT_EQ(grid->ResetView(), S_OK);
  EXPECT_EQ(list->Files().Count(), 0u);
  report->BeginFile(u"C:\\docs\\b.xlf", nullptr, nullptr);
  // The finding is not committed by the test before the reset, yet it is enough to keep the
  // document in the list.
  AddFinding(u"A", 1);
  ASSERT_EQ(grid->ResetView(), S_OK);
  EXPECT_EQ(list->Files().Count(), 1u);
}

// ---- status panes and language ----

TEST_F(TableEvents, StatusPanesCountDecidedRemainingAllAndShown) {
  // Of these five states three count as changed and two as remaining, so the first two panes add
  // up to the third.
  for (int32_t state : {1, 2, 0, 4, 7}) AddFinding(u"A", state);
  Build();
  EXPECT_EQ(frame->panes[0], u"Changed: 3");
  EXPECT_EQ(frame->panes[1], u"Remains: 2");
  EXPECT_EQ(frame->panes[2], u"All: 5");
  EXPECT_EQ(frame->panes[3], u"Shown: 5");
  // With the old texts gone, the checks below pass only if the language change writes the panes
  // again.
  frame->panes.clear();
  ILangChangeNotify *language = list;
  EXPECT_EQ(language->LanguageChanged(0x409), S_OK);
  EXPECT_EQ(frame->panes[2], u"All: 5");
  EXPECT_EQ(std::u16string(list->GridColumnTitle(2)), u"Error type");
}

TEST_F(TableEvents, ListAnswersItsTableFaces) {
  for (const GUID *iid : {&IID_ITreeListDataDraw, &IID_ITreeListEvents, &IID_ITableDataNotify, &IID_ILangChangeNotify,
                          &IID_viErrorList}) {
    IUnknown *face = nullptr;
    EXPECT_EQ(report->QueryInterface(*iid, reinterpret_cast<void **>(&face)), S_OK);
    // Each successful QueryInterface hands over a reference, which must be given back or the list
    // would outlive the test.
    if (face) face->Release();
  }
}

}  // namespace
