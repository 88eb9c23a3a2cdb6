// Filling the Excel report's tables from the error list, the counters and the summary.
#include "sheettables.h"

#include <win32/systime.h>
#include "objects/alloc.h"
#include "objects/strings.h"
#include "reports/summarynode.h"
#include "sheettexts.h"

namespace {

// A switch of the settings: on unless the settings answer 0.
bool On(IReportExchange *settings, int key) {
  LONG value = 0;
  return !settings || settings->GetValue(key, &value) != S_OK || value != 0;
}

// True when the settings give the key's value as 0 (a counter reset).
bool AnswersZero(IReportExchange *settings, int key) {
  // Starts at 1 and wants a definite answer: without settings this gives false while On gives
  // true, so a missing answer neither hides a column nor resets a counter.
  LONG value = 1;
  return settings && settings->GetValue(key, &value) == S_OK && value == 0;
}

LONG ValueOf(IReportExchange *settings, int key) {
  LONG value = 0;
  // Set back to 0 because a failing call may have changed it.
  if (!settings || settings->GetValue(key, &value) != S_OK) value = 0;
  return value;
}

void SetNumber(CReportTable &table, int row, int column, long long value) {
  // The longest 64-bit number has 20 characters with its sign, so 32 leaves room for the zero.
  WCHAR text[32];
  WcsFormat(text, 32, u"%lld", value);
  table.SetCell(row, column, text);
}

// "%i (%i %%)": a count with its share of the total (a total of 0 taken as 1).
void SetShare(CReportTable &table, int row, int column, LONG count, LONG total) {
  WCHAR text[48];
  // MulDiv rounds to the nearest whole number and multiplies in 64 bits: 2 of 3 gives "2 (67 %)".
  // Rounded shares need not add up to 100. With a total of 0 and a count of 0 the cell reads "0 (0
  // %)".
  WcsFormat(text, 48, u"%i (%i %%)", static_cast<int>(count),
            MulDiv(static_cast<int>(count), 100, total ? static_cast<int>(total) : 1));
  table.SetCell(row, column, text);
}

// Returns the row so that the caller can put the value into column 1.
int AddLabelled(CReportTable &table, UINT label) {
  int row = table.AddRow();
  table.SetCell(row, 0, SheetText(label));
  return row;
}

}  // namespace

void CSheetTables::Clear() {
  checks.Clear();
  report.Clear();
  status.Clear();
  quality.Clear();
  summary.Clear();
  groups.Clear();
  counters.Clear();
  // The indexes refer to columns of the report table, which has just been emptied, so they must
  // not outlive it.
  columns = COLUMN_INDEX{};
}

void CSheetTables::DefineReportColumns(IReportExchange *settings) {
  // A column switched off keeps its default index, and later code takes a negative index as "not
  // shown". The order of the calls is the order in the sheet: without the error name, each later
  // column moves one place to the left. File name and segment number do not depend on a switch.
  columns = COLUMN_INDEX{};
  const auto text = CReportTable::TYPE_TEXT;
  columns.fileName = report.AddColumn(SheetText(IDS_XLS_FILENAME), text);
  columns.segment = report.AddColumn(SheetText(IDS_XLS_SEGMENTNO), CReportTable::TYPE_NUMBER);
  if (On(settings, ReportKey::ShowErrorName)) columns.errorName = report.AddColumn(SheetText(IDS_XLS_TYPE), text);
  if (On(settings, ReportKey::ShowErrorMessage))
    columns.message = report.AddColumn(SheetText(IDS_XLS_MESSAGE), text);
  if (On(settings, ReportKey::ShowErrorValue))
    columns.errorValue = report.AddColumn(SheetText(IDS_XLS_DESCRIPTION), text);
  if (On(settings, ReportKey::ShowCategory))
    columns.category = report.AddColumn(SheetText(IDS_XLS_CATEGORY), text);
  if (On(settings, ReportKey::ShowSource)) columns.source = report.AddColumn(SheetText(IDS_XLS_SOURCE), text);
  if (On(settings, ReportKey::ShowTarget)) columns.target = report.AddColumn(SheetText(IDS_XLS_TARGET), text);
  if (On(settings, ReportKey::ShowComments)) columns.comment = report.AddColumn(SheetText(IDS_XLS_COMMENT), text);
  if (On(settings, ReportKey::ShowErrorState)) columns.status = report.AddColumn(SheetText(IDS_XLS_STATUS), text);
}

void CSheetTables::AddErrorRow(IErrorListReport *list, ULONG listIndex, const ERROR_INFO &info, LONG state) {
  int row = report.AddRow();
  if ((info.flags & ERRINFO_SOURCEFILE) && info.sourceFile) report.SetCell(row, columns.fileName, info.sourceFile);
  // Segments count from 0 in the list and from 1 in the report, so 0 is shown as 1. Widening
  // before the addition keeps the largest value from wrapping.
  if (info.flags & ERRINFO_SEGMENT) SetNumber(report, row, columns.segment, static_cast<long long>(info.segment) + 1);
  if ((info.flags & ERRINFO_ERRORTYPE) && info.errorType) report.SetCell(row, columns.errorName, info.errorType);
  if ((info.flags & ERRINFO_MESSAGE) && info.message) report.SetCell(row, columns.message, info.message);
  if ((info.flags & ERRINFO_VALUE) && info.value) report.SetCell(row, columns.errorValue, info.value);
  if ((info.flags & ERRINFO_DISPLAYVALUE) && info.displayValue)
    report.SetCell(row, columns.category, info.displayValue);
  // The segment texts are fetched from the list one by one, so this is skipped when none of the
  // three columns is shown.
  if ((info.flags & ERRINFO_SEGMENT) && list && (columns.source >= 0 || columns.target >= 0 || columns.comment >= 0)) {
    iMallocHeap *heap = new iMallocHeap;
    // Reads one text through the given method of the list. The list allocates it from the heap
    // passed in, so it goes back to that same heap, even when the call failed but left a pointer.
    auto copy = [&](int column, HRESULT (IErrorListReport::*read)(ULONG, IMalloc *, WCHAR **)) {
      if (column < 0) return;
      WCHAR *text = nullptr;
      if (SUCCEEDED((list->*read)(listIndex, heap, &text)) && text) report.SetCell(row, column, text);
      if (text) heap->Free(text);
    };
    copy(columns.source, &IErrorListReport::GetSourceSegment);
    copy(columns.target, &IErrorListReport::GetTargetSegment);
    copy(columns.comment, &IErrorListReport::GetComment);
    // Gives back the reference that came with new, after the last text has been freed.
    heap->Release();
  }
  // A state other than the four tested is named undefined, matching the choice of switch in
  // BuildTables.
  UINT name = state == ErrorState::IsError       ? IDS_XLS_ERROR
              : state == ErrorState::NoError     ? IDS_XLS_NOERROR
              : state == ErrorState::KOError     ? IDS_XLS_KOERROR
              : state == ErrorState::Potentially ? IDS_XLS_POTENTIALLY
                                                 : IDS_XLS_UNDEFINED;
  report.SetCell(row, columns.status, SheetText(name));
}

bool CSheetTables::BuildTables(IReportExchange *settings, IErrorListReport *list, IEnumProcessSegments *plugIns,
                               IReportSummary *summaryObject) {
  // Runs before the test of the list, so a refused call leaves empty tables and not those of an
  // earlier report.
  Clear();
  if (!list) return false;
  counters.Build(list, plugIns);
  for (int i = 0; i < counters.GetCheckCount(); ++i) {
    GUID clsid{};
    LONG weight = 0;
    counters.GetClassId(i, &clsid);
    // A check whose weight the settings do not give weighs 0: it is still counted but adds no
    // points when FillFigures works without a summary.
    if (!settings || settings->GetWeight(clsid, &weight) != S_OK) weight = 0;
    counters.SetWeight(clsid, weight);
  }
  // Counter 0 is undefined, 1 no error, 2 error and 3 KO error, as in FillStatus. The resets must
  // precede FillStatus and FillFigures, which read the totals; the rows below are filtered
  // separately, by On.
  if (AnswersZero(settings, ReportKey::UndefinedIsError)) counters.ResetCounter(0);
  if (AnswersZero(settings, ReportKey::ShowNoError)) counters.ResetCounter(1);
  if (AnswersZero(settings, ReportKey::ShowIsError)) counters.ResetCounter(2);
  if (AnswersZero(settings, ReportKey::ShowKOError)) counters.ResetCounter(3);

  DefineReportColumns(settings);
  for (int i = 0; i < counters.GetIndexCount(); ++i) {
    ERROR_INFO info{};
    if (!counters.GetError(list, i, &info)) continue;
    // i is a position in the counters' own index, while the list wants its own numbering; state,
    // segment texts and comment must be read with the translated number.
    ULONG listIndex = static_cast<ULONG>(counters.GetErrorIndex(i));
    LONG state = 0;
    if (FAILED(list->GetState(listIndex, &state))) state = 0;
    // Each state has its own switch, and a state that is not recognised follows ShowUndefined.
    int key = state == ErrorState::IsError       ? ReportKey::ShowIsError
              : state == ErrorState::NoError     ? ReportKey::ShowNoError
              : state == ErrorState::KOError     ? ReportKey::ShowKOError
              : state == ErrorState::Potentially ? ReportKey::ShowPossibly
                                                 : ReportKey::ShowUndefined;
    if (On(settings, key)) AddErrorRow(list, listIndex, info, state);
  }
  // Needs all rows in place and the error name column to group by; if that column is hidden, the
  // groups stay empty.
  if (On(settings, ReportKey::GroupErrors) && columns.errorName >= 0)
    report.Group(columns.errorName, groups, false, columns.message, columns.segment);

  checks.AddColumn(SheetText(IDS_XLS_CHECK), CReportTable::TYPE_TEXT);
  checks.AddColumn(SheetText(IDS_XLS_CHECKCOUNT), CReportTable::TYPE_TEXT);
  for (int i = 0; i < counters.GetCheckCount(); ++i) {
    int row = checks.AddRow();
    checks.SetCell(row, 0, counters.GetName(i));
    // The same figure, number 5, serves as the count of a check in FillFigures when there is no
    // summary.
    SetNumber(checks, row, 1, counters.GetCount(i, 5));
  }
  FillStatus(summaryObject);
  FillFigures(settings, list, summaryObject);
  return true;
}

// The by-state totals of the counters, with a summary as without one.
void CSheetTables::FillStatus(IReportSummary *) {
  status.AddColumn(SheetText(IDS_XLS_CHECK), CReportTable::TYPE_TEXT);
  status.AddColumn(SheetText(IDS_XLS_CHECKCOUNT), CReportTable::TYPE_TEXT);
  // The rows stand in display order, which differs from the counter numbers: error (2) comes
  // before no error (1).
  const struct {
    UINT label;
    int counter;
  } rows[] = {{IDS_XLS_UNDEFINED, 0}, {IDS_XLS_ERROR, 2}, {IDS_XLS_NOERROR, 1}, {IDS_XLS_KOERROR, 3}};
  for (const auto &r : rows) {
    int row = AddLabelled(status, r.label);
    SetNumber(status, row, 1, counters.GetTotal(r.counter));
  }
}

void CSheetTables::FillFigures(IReportExchange *settings, IErrorListReport *list, IReportSummary *summaryObject) {
  ULONG words = 0, segments = 0;
  // A failed word count becomes 0, which later shows the relation as "?" and leaves the verdict
  // open.
  if (FAILED(list->GetWordCount(&words, 1))) words = 0;
  if (FAILED(list->GetSegmentTotal(&segments))) segments = 0;
  quality.AddColumn(SheetText(IDS_XLS_ERRORTYPE), CReportTable::TYPE_TEXT);
  quality.AddColumn(SheetText(IDS_XLS_ERRORCOUNT), CReportTable::TYPE_TEXT);
  quality.AddColumn(SheetText(IDS_XLS_ERRORWEIGHT), CReportTable::TYPE_TEXT);
  quality.AddColumn(SheetText(IDS_XLS_ERRORPOINTS), CReportTable::TYPE_TEXT);

  long long errors = 0, ko = 0, points = 0;
  double relation = 0;
  if (summaryObject) {
    SummaryNode total(summaryObject, u"");
    const SUMMARY_ENTRY &t = total.Entry();
    // An entry's field counts just when its flag is set; otherwise 0 is used, here and in the
    // lines below.
    errors = (t.flags & SENTRY_COUNT) ? t.count : 0;
    // The two-part categories: the entries two levels below the total entry.
    SummaryNode listed(summaryObject, u"", 1);
    for (UINT i = 0; i < listed.ChildCount(); ++i) {
      SummaryNode node(summaryObject, listed.ChildId(i));
      const SUMMARY_ENTRY &e = node.Entry();
      LONG count = (e.flags & SENTRY_COUNT) ? static_cast<LONG>(e.count) : 0;
      int row = quality.AddRow();
      quality.SetCell(row, 0, node.DisplayName());
      SetShare(quality, row, 1, count, static_cast<LONG>(errors));
      // An inactive category shows "n.a."; an active one without a weight keeps an empty cell.
      if (!node.IsActive())
        quality.SetCell(row, 2, u"n.a.");
      else if (e.flags & SENTRY_WEIGHT)
        SetNumber(quality, row, 2, e.weight);
      // Error and warning points share one cell: 6 and 2 give 8.
      long long entryPoints = ((e.flags & SENTRY_ERRORPOINTS) ? e.errorPoints : 0) +
                              ((e.flags & SENTRY_WARNINGPOINTS) ? e.warningPoints : 0);
      SetNumber(quality, row, 3, entryPoints);
    }
    ko = (t.flags & SENTRY_KOCOUNT) ? t.koCount : 0;
    points = (t.flags & SENTRY_ERRORPOINTS) ? t.errorPoints : 0;
    relation = total.ComputeSummaryRate(words);
  } else {
    errors = counters.ErrorTotal();
    for (int i = 0; i < counters.GetCheckCount(); ++i) {
      LONG n = counters.GetCount(i, 5);
      LONG weight = counters.GetWeight(i);
      int row = quality.AddRow();
      quality.SetCell(row, 0, counters.GetName(i));
      SetShare(quality, row, 1, n, static_cast<LONG>(errors));
      SetNumber(quality, row, 2, weight);
      // Widened before multiplying, so a large weight times a large count does not overflow 32
      // bits.
      SetNumber(quality, row, 3, static_cast<long long>(weight) * n);
      points += static_cast<long long>(weight) * n;
    }
    ko = counters.GetTotal(3);
    // Points per hundred words: weight 3 and 4 findings make 12 points, which in 500 words is 2.4.
    // Without words the points divide themselves, which avoids a division by zero, and the result
    // is not shown.
    double divisor = words ? static_cast<double>(words) : static_cast<double>(points);
    relation = divisor != 0 ? static_cast<double>(points) * 100.0 / divisor : 0;
  }

  LONG good = ValueOf(settings, ReportKey::LevelGood);
  LONG accept = ValueOf(settings, ReportKey::LevelAccept);
  summary.AddColumn(SheetText(IDS_XLS_ERRORTYPE), CReportTable::TYPE_TEXT);
  summary.AddColumn(SheetText(IDS_XLS_ERRORCOUNT), CReportTable::TYPE_TEXT);
  // One buffer serves several cells in turn, so each text must be in its cell before the next one
  // is formatted.
  WCHAR text[64];
  // AddLabelled runs first, as an argument, and appends the row; the order of these statements is
  // therefore the order of the lines in the summary.
  SetNumber(summary, AddLabelled(summary, IDS_XLS_SEGMENTS), 1, segments);
  SetNumber(summary, AddLabelled(summary, IDS_XLS_WORDS), 1, words);
  SetNumber(summary, AddLabelled(summary, IDS_XLS_ERRORS), 1, errors);
  WcsFormat(text, 64, u"%i %%", static_cast<int>(good));
  summary.SetCell(AddLabelled(summary, IDS_XLS_LEVELGOOD), 1, text);
  WcsFormat(text, 64, u"%i %%", static_cast<int>(accept));
  summary.SetCell(AddLabelled(summary, IDS_XLS_LEVELACCEPT), 1, text);
  SetNumber(summary, AddLabelled(summary, IDS_XLS_WEIGHTEDSUM), 1, points);
  if (words)
    WcsFormat(text, 64, u"%.1f %%", relation);
  else
    WcsFormat(text, 64, u"?");
  summary.SetCell(AddLabelled(summary, IDS_XLS_RELATION), 1, text);
  SetNumber(summary, AddLabelled(summary, IDS_XLS_KOERRORS), 1, ko);
  // The row is added in any case. A KO error decides alone, whatever the relation; with neither KO
  // errors nor words the verdict cell stays empty.
  int result = AddLabelled(summary, IDS_XLS_RESULT);
  if (ko)
    summary.SetCell(result, 1, SheetText(IDS_XLS_KOREJECTED));
  else if (words)
    summary.SetCell(result, 1,
                    SheetText(relation > accept  ? IDS_XLS_REJECTED
                              : relation > good ? IDS_XLS_ACCEPTED
                                                : IDS_XLS_GOOD));
}
