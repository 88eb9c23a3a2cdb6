// The template engine, the column values and the function getters.
#include "engine.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <cstring>
#include <iterator>
#include <memory>
#include <interfaces/language.h>
#include <interfaces/plugin.h>
#include <interfaces/proppage.h>
#include <win32/nls.h>
#include "objects/alloc.h"
#include "windows/pagetitle.h"
#include "windows/proppage.h"

// ---- environment defaults ----

void CReportEnvironment::Now(SYSTEMTIME *time) { GetLocalTime(time); }
// The system's count includes the closing zero, which is left out here; a failed call gives 0.
int CReportEnvironment::LocaleText(LCTYPE type, WCHAR *buffer, int capacity) {
  int n = GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buffer, capacity);
  return n > 0 ? n - 1 : 0;
}
int CReportEnvironment::LanguageName(LCID language, WCHAR *buffer, int capacity) {
  int n = GetLocaleInfoW(language, LOCALE_SLANGUAGE, buffer, capacity);
  return n > 0 ? n - 1 : 0;
}
// State 0 and any number not listed share the last name.
const WCHAR *CReportEnvironment::StateName(LONG state) {
  switch (state) {
    case 1: return u"Error";
    case 2: return u"No error";
    case 3: return u"KO error";
    case 6: return u"Potentially error";
    default: return u"Undefined";
  }
}
// The default knows no version: the text is empty, and the AppVersion field then writes nothing.
int CReportEnvironment::AppVersion(char *buffer, int capacity) {
  if (capacity > 0) buffer[0] = 0;
  return 0;
}

namespace {

// Stands for "no row" in CurrentRow and in the row cache.
constexpr ULONG kNoRow = ~ULONG(0);
constexpr int kTextRoom = 516;

// A missing store, a missing value and a value of 0 all read as 0, so an option that is not set
// counts as off.
LONG Setting(const HTML_RUN &run, int key) {
  LONG value = 0;
  if (!run.settings || run.settings->GetValue(key, &value) != S_OK) return 0;
  return value;
}

// Accepts both separators. A path ending in one gives an empty name, and null comes back as null.
const WCHAR *FileNamePart(const WCHAR *path) {
  const WCHAR *name = path;
  for (const WCHAR *p = path; p && *p; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;
  return name;
}

// 8-bit text of a wide text in the ANSI code page, cut to the getter's room.
int NarrowInto(const WCHAR *text, char *buffer, int capacity) {
  if (!text || !*text || capacity <= 1) return 0;
  // Plain ASCII is the same in every ANSI code page: copied without the code page's tables.
  int ascii = 0;
  while (text[ascii] && text[ascii] < 0x80) ++ascii;
  // The scan stopped at the closing zero, so the whole text is ASCII; a text with a later
  // non-ASCII character takes the code page route from its start.
  if (!text[ascii]) {
    int n = ascii < capacity - 1 ? ascii : capacity - 1;
    for (int i = 0; i < n; ++i) buffer[i] = static_cast<char>(text[i]);
    buffer[n] = 0;
    return n;
  }
  // The needed size includes the zero, so 1 means an empty result and 0 a failure.
  int need = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (need <= 1) return 0;
  std::string narrow(static_cast<size_t>(need), '\0');
  if (WideCharToMultiByte(CP_ACP, 0, text, -1, narrow.data(), need, nullptr, nullptr) <= 0) return 0;
  // Cut so that the closing zero still fits.
  int n = need - 1 < capacity - 1 ? need - 1 : capacity - 1;
  std::memcpy(buffer, narrow.data(), static_cast<size_t>(n));
  buffer[n] = 0;
  return n;
}

// The entry's count (0 when not set).
unsigned long long EntryCount(const SUMMARY_ENTRY &e) {
  // The first count wins when both are set.
  if (e.flags & SENTRY_COUNT) return e.count;
  return (e.flags & SENTRY_COUNT2) ? e.count2 : 0;
}

int Print(GETVALUE_PARAM *p, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Formats into the getter buffer. A result that does not fit is dropped whole instead of cut, so a
// report shows no number with missing digits.
int Print(GETVALUE_PARAM *p, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(p->buffer, p->size, format, args);
  va_end(args);
  // vsnprintf returns the length it would have needed, so a value equal to the size already means
  // the zero did not fit.
  if (n < 0 || static_cast<ULONG>(n) >= p->size) {
    p->buffer[0] = 0;
    return 0;
  }
  return n;
}

// ---- the function getters ----

int GetDateYMD(GETVALUE_PARAM *p) {
  SYSTEMTIME t{};
  p->run->environment->Now(&t);
  // No padding: 5 March 2024 gives 2024/3/5.
  return Print(p, "%i/%i/%i", t.wYear, t.wMonth, t.wDay);
}
int GetDateMDY(GETVALUE_PARAM *p) {
  SYSTEMTIME t{};
  p->run->environment->Now(&t);
  return Print(p, "%i/%i/%i", t.wMonth, t.wDay, t.wYear);
}
int GetDateYMDN(GETVALUE_PARAM *p) {
  SYSTEMTIME t{};
  p->run->environment->Now(&t);
  return Print(p, "%i-%i-%i", t.wYear, t.wMonth, t.wDay);
}
int GetDateL(GETVALUE_PARAM *p) {
  SYSTEMTIME t{};
  p->run->environment->Now(&t);
  WCHAR format[80];
  if (p->run->environment->LocaleText(LOCALE_SSHORTDATE, format, 80) <= 0) return 0;
  // No parts are asked for, so the whole short date pattern is written.
  int n = FormatLocaleTime(format, t, t.wHour, "", p->buffer, static_cast<int>(p->size));
  if (n <= 0) {
    p->buffer[0] = 0;
    return 0;
  }
  return n;
}
// Follows the user's time pattern but ends after the last wanted part; without a pattern it writes
// a fixed 24-hour form.
int GetTime(GETVALUE_PARAM *p, bool seconds) {
  SYSTEMTIME t{};
  p->run->environment->Now(&t);
  CReportEnvironment *env = p->run->environment;
  WCHAR format[80];
  if (env->LocaleText(LOCALE_STIMEFORMAT, format, 80) <= 0) {
    return seconds ? Print(p, "%02i:%02i:%02i", t.wHour, t.wMinute, t.wSecond) : Print(p, "%02i:%02i", t.wHour, t.wMinute);
  }
  WCHAR designator[40];
  int hour = t.wHour;
  bool half = env->LocaleText(t.wHour < 12 ? LOCALE_S1159 : LOCALE_S2359, designator, 40) > 0;
  // A locale with a designator for this half of the day gets a 12-hour value: 15 becomes 3.
  if (half) hour %= 12;
  int n = FormatLocaleTime(format, t, hour, seconds ? "Hms" : "Hm", p->buffer, static_cast<int>(p->size));
  if (n < 0) {
    p->buffer[0] = 0;
    return 0;
  }
  // The designator goes last wherever the pattern has it, because FormatLocaleTime leaves out its
  // letters.
  if (half) {
    char narrow[80];
    int d = NarrowInto(designator, narrow, 80);
    // Room is needed for the space, the designator and the zero; otherwise the whole time is
    // dropped.
    if (n + 1 + d >= static_cast<int>(p->size)) {
      p->buffer[0] = 0;
      return 0;
    }
    p->buffer[n++] = ' ';
    std::memcpy(p->buffer + n, narrow, d);
    n += d;
    p->buffer[n] = 0;
  }
  return n;
}
int GetTimeHMS(GETVALUE_PARAM *p) { return GetTime(p, true); }
int GetTimeHM(GETVALUE_PARAM *p) { return GetTime(p, false); }
// Every finding of the list, as the counts by state below it add up: the summary's root
// leaves out the findings marked "No error" and counts by category.
int GetErrorCount(GETVALUE_PARAM *p) {
  ULONG n = 0;
  if (!p->list || FAILED(p->list->GetErrorCount(&n))) n = 0;
  return Print(p, "%u", n);
}
int GetFileName(GETVALUE_PARAM *p, const WCHAR *path) {
  if (!path || !*path) return 0;
  return NarrowInto(FileNamePart(path), p->buffer, static_cast<int>(p->size));
}
int GetFehlerDocument(GETVALUE_PARAM *p) { return GetFileName(p, p->run->errorReportPath); }
int GetBewertungDocument(GETVALUE_PARAM *p) { return GetFileName(p, p->run->evaluationReportPath); }
int GetCountUndefined(GETVALUE_PARAM *p) { return Print(p, "%u", p->undefinedRows); }
int GetCountNoError(GETVALUE_PARAM *p) { return Print(p, "%u", p->noErrorRows); }
int GetCountIsError(GETVALUE_PARAM *p) { return Print(p, "%u", p->errorRows); }
int GetCountKOError(GETVALUE_PARAM *p) { return Print(p, "%u", p->koRows); }
int GetCountPotentially(GETVALUE_PARAM *p) { return Print(p, "%u", p->potentialRows); }
int GetSettingText(GETVALUE_PARAM *p, int key) {
  WCHAR text[kTextRoom];
  if (!p->run->settings || p->run->settings->GetText(key, text, kTextRoom) != S_OK) return 0;
  // Closed here so that the conversion ends inside the array whatever the store wrote.
  text[kTextRoom - 1] = 0;
  return NarrowInto(text, p->buffer, static_cast<int>(p->size));
}
int GetClient(GETVALUE_PARAM *p) { return GetSettingText(p, ReportKey::Customer); }
int GetTranslator(GETVALUE_PARAM *p) { return GetSettingText(p, ReportKey::Translator); }
int GetTester(GETVALUE_PARAM *p) { return GetSettingText(p, ReportKey::Tester); }
int GetAppVersion(GETVALUE_PARAM *p) {
  int n = p->run->environment->AppVersion(p->buffer, static_cast<int>(p->size));
  return n > 0 ? n : 0;
}
int GetSegmentCount(GETVALUE_PARAM *p) {
  ULONG n = 0;
  // Writes nothing when the total cannot be read, unlike the error count, which then shows 0.
  if (!p->list || FAILED(p->list->GetSegmentTotal(&n))) return 0;
  return Print(p, "%u", n);
}
int GetWords(GETVALUE_PARAM *p, LONG kind) {
  ULONG n = 0;
  if (!p->list || FAILED(p->list->GetWordCount(&n, kind))) return 0;
  // The list marks an unknown word count with all bits set.
  if (n == ~ULONG(0)) return Print(p, "?");
  return Print(p, "%u", n);
}
int GetWordCountSource(GETVALUE_PARAM *p) { return GetWords(p, 1); }
int GetWordCountTarget(GETVALUE_PARAM *p) { return GetWords(p, 2); }
// Asks the store directly instead of through Setting, so a level that is not set leaves the field
// empty rather than showing 0.
int GetLevel(GETVALUE_PARAM *p, int key) {
  LONG value = 0;
  if (!p->run->settings || p->run->settings->GetValue(key, &value) != S_OK) return 0;
  return Print(p, "%ld", static_cast<long>(value));
}
int GetLevelGood(GETVALUE_PARAM *p) { return GetLevel(p, ReportKey::LevelGood); }
int GetLevelAccept(GETVALUE_PARAM *p) { return GetLevel(p, ReportKey::LevelAccept); }
int GetTotalRate(GETVALUE_PARAM *p) {
  const SUMMARY_ENTRY &e = p->root->Entry();
  return Print(p, "%d", (e.flags & SENTRY_ERRORPOINTS) ? e.errorPoints : 0);
}
int GetTotalPercent(GETVALUE_PARAM *p) { return Print(p, "%.1lf", p->root->ComputeSummaryRate(p->words)); }
// A lower rate is better, and the stricter level is tested first. With levels 5 and 10, a rate of
// 7.5 gives "Accept" and 12 gives "Not Accepted".
int GetSummaryResult(GETVALUE_PARAM *p) {
  double rate = p->root->ComputeSummaryRate(p->words);
  if (rate <= Setting(*p->run, ReportKey::LevelGood)) return Print(p, "Good");
  if (rate <= Setting(*p->run, ReportKey::LevelAccept)) return Print(p, "Accept");
  return Print(p, "Not Accepted");
}
// Every use moves the marker on: the first gives "lo", the second "hi". The X_BEGINROWS directive
// starts again at "lo", so the field belongs once in each table row.
int GetAlterRow(GETVALUE_PARAM *p) { return Print(p, "%s", (p->rowMarker++ & 1) ? "hi" : "lo"); }
int GetRowListCount(GETVALUE_PARAM *p, int list) {
  const tArr<ULONG> *rows = p->run->rows[list];
  return Print(p, "%u", rows ? rows->Count() : 0u);
}
int GetCountOfErrors(GETVALUE_PARAM *p) { return GetRowListCount(p, ROWS_ERRORS); }
int GetCountOfWarnings(GETVALUE_PARAM *p) { return GetRowListCount(p, ROWS_WARNINGS); }
int GetCountOfNoErrors(GETVALUE_PARAM *p) { return GetRowListCount(p, ROWS_NOERRORS); }
int GetFileCount(GETVALUE_PARAM *p) {
  ULONG n = 0;
  IErrorSummary *files = nullptr;
  // The file count comes from the list's own summary interface, not from the summary of the run;
  // without that interface the field shows 0.
  if (p->list && SUCCEEDED(p->list->QueryInterface(IID_IErrorSummary, reinterpret_cast<void **>(&files))) && files) {
    if (FAILED(files->GetCount(1, &n))) n = 0;
    files->Release();
  }
  return Print(p, "%u", n);
}

}  // namespace

// Built at the first call and shared afterwards. "Date" and "DateL" lead to the same getter.
const tKeywordMap<PFN_GETVALUE> &FunctionKeywords() {
  static const tKeywordMap<PFN_GETVALUE>::Entry entries[] = {
      {"Date", GetDateL},
      {"DateYMD", GetDateYMD},
      {"DateMDY", GetDateMDY},
      {"DateYMDN", GetDateYMDN},
      {"DateL", GetDateL},
      {"TimeHMS", GetTimeHMS},
      {"TimeHM", GetTimeHM},
      {"ErrorCount", GetErrorCount},
      {"FehlerDocument", GetFehlerDocument},
      {"BewertungDocument", GetBewertungDocument},
      {"ErrorCountUndefined", GetCountUndefined},
      {"ErrorCountNoError", GetCountNoError},
      {"ErrorCountIsError", GetCountIsError},
      {"ErrorCountKOError", GetCountKOError},
      {"ErrorCountPotentially", GetCountPotentially},
      {"Client", GetClient},
      {"Translator", GetTranslator},
      {"Tester", GetTester},
      {"AppVersion", GetAppVersion},
      {"SegmentCount", GetSegmentCount},
      {"WordCountSource", GetWordCountSource},
      {"WordCountTarget", GetWordCountTarget},
      {"LevelGood", GetLevelGood},
      {"LevelAccept", GetLevelAccept},
      {"TotalSummaryRate", GetTotalRate},
      {"TotalSummaryRateSegmentsPercent", GetTotalPercent},
      {"SummaryResult", GetSummaryResult},
      {"AlterRow", GetAlterRow},
      {"CountOfErrors", GetCountOfErrors},
      {"CountOfWarnings", GetCountOfWarnings},
      {"CountOfNoErrors", GetCountOfNoErrors},
      {"FileCount", GetFileCount},
  };
  static const tKeywordMap<PFN_GETVALUE> map(entries, static_cast<UINT>(std::size(entries)), nullptr);
  return map;
}

// Writes a date or time by a locale pattern and returns its length, or -1 when it does not fit. A
// run of one letter is one field, and its length is the least number of digits: dd.MM.yyyy gives
// 05.03.2024. After -1 the buffer may hold an unclosed piece, so callers empty it.
int FormatLocaleTime(const WCHAR *format, const SYSTEMTIME &time, int hour, const char *parts, char *buffer,
                     int capacity) {
  if (!format || !buffer || capacity <= 0) return -1;
  int n = 0;
  std::string done;
  size_t wanted = parts ? std::strlen(parts) : 0;
  // Without wanted parts this stays false and the pattern is used to its end.
  auto allDone = [&] {
    if (!wanted) return false;
    for (size_t k = 0; k < wanted; ++k)
      if (done.find(parts[k]) == std::string::npos) return false;
    return true;
  };
  // Stops right after the last wanted part, so no separator trails. With "Hm" and h:mm:ss tt, 9:05
  // is written as 9, the colon and 05, and the seconds and the space are not reached.
  for (const WCHAR *f = format; *f && !allDone();) {
    WCHAR c = *f;
    int value = -1;
    char part = 0;
    switch (c) {
      // Both hour letters count as part H; the caller has already brought the hour to 12 or 24
      // hours.
      case 'H': case 'h': value = hour; part = 'H'; break;
      case 'M': value = time.wMonth; part = 'M'; break;
      case 'd': value = time.wDay; part = 'd'; break;
      case 'm': value = time.wMinute; part = 'm'; break;
      case 's': value = time.wSecond; part = 's'; break;
      case 'y': value = time.wYear; part = 'y'; break;
      default: break;
    }
    // GetTime adds the designator itself.
    if (c == 't') {
      ++f;
      continue;
    }
    if (part) {
      int run = 0;
      while (*f == c) ++f, ++run;
      char digits[24];
      // The width is capped at 12, which keeps the digits within their array for any pattern.
      int d = std::snprintf(digits, sizeof digits, "%0*d", run > 12 ? 12 : run, value);
      if (d <= 0 || n + d >= capacity) return -1;
      std::memcpy(buffer + n, digits, d);
      n += d;
      done.push_back(part);
      continue;
    }
    if (n + 1 >= capacity) return -1;
    buffer[n++] = static_cast<char>(c & 0xFF);
    ++f;
  }
  buffer[n] = 0;
  return n;
}

namespace {

// One open "While". X_LOOP pops it and decides from pushed and passive whether to go back to
// start.
struct LOOP_FRAME {
  UINT start;     // item of the "While"
  UINT kind;      // 1..5
  UINT depth;     // output stack size before the "While" pushed
  BYTE pushed;    // what the "While" pushed
  BYTE passive;   // an outer open loop walks the same position
};

// Runs the items of a template. The top of the output stack says whether texts and fields are
// written; "If" and "While" push onto it, "EndIf" and "Loop" take off again. Directives run in
// hidden parts as well, since the stack and the loop frames would lose their balance otherwise.
class CEngine {
 public:
  CEngine(const BYTE *text, const HTML_RUN &run, CHtmlOut &out)
      : text(text), run(run), out(out), root(run.summary, u"", 0), changes(run.list) {}
  ~CEngine() {
    // The heap is made in Run, so it is null if Run was never called.
    if (heap) heap->Release();
  }

  ULONG Run(const SASF *items, UINT count);

 private:
  // ---- positions and lists ----
  static bool IsRowKind(UINT kind) { return kind >= 1 && kind <= 3; }
  // The kind must be a row kind, as kind - 1 picks the list. The first list is cut to the number
  // of findings in the error list.
  ULONG RowListCount(UINT kind) const {
    const tArr<ULONG> *rows = run.rows[kind - 1];
    ULONG n = rows ? rows->Count() : 0;
    return kind == 1 && n > rowCount ? rowCount : n;
  }
  // The three row loops share rowPosition; past the end of the list, or for another kind, there is
  // no current row.
  ULONG CurrentRow(UINT kind) const {
    if (!IsRowKind(kind) || rowPosition >= RowListCount(kind)) return kNoRow;
    return (*run.rows[kind - 1])[rowPosition];
  }
  // Any open row loop blocks any other row loop, because both would move the same rowPosition.
  bool SharesOpenPosition(UINT kind) const {
    for (UINT i = 0; i < frames.Count(); ++i) {
      UINT other = frames[i].kind;
      if (other == kind || (IsRowKind(other) && IsRowKind(kind))) return true;
    }
    return false;
  }
  // Loads the children of the current category. Past the last category sub stays null, which keeps
  // a sub loop hidden.
  void BuildSubList() {
    sub.reset();
    if (categories && summaryPosition < categories->ChildCount())
      sub = std::make_unique<SummaryNode>(run.summary, categories->ChildId(summaryPosition), 1);
  }
  UINT InnermostKind() { return frames.Count() ? frames.Top()->kind : 0; }
  void Push(bool on) { output.Push(on ? 1 : 0); }
  // The settings do not change during a run: each is read once.
  LONG SettingOf(int key) {
    // A key outside the cache arrays is read from the store each time.
    if (key < 0 || key >= ReportKey::Count) return Setting(run, key);
    if (!settingRead[key]) {
      settings[key] = Setting(run, key);
      settingRead[key] = true;
    }
    return settings[key];
  }
  // Maps a finding's state to the option that shows it; a state without an option is hidden.
  bool StateShown(LONG state) {
    switch (state) {
      case 0: return SettingOf(ReportKey::ShowUndefined) != 0;
      case 1: return SettingOf(ReportKey::ShowIsError) != 0;
      case 2: return SettingOf(ReportKey::ShowNoError) != 0;
      case 3: return SettingOf(ReportKey::ShowKOError) != 0;
      case 6: return SettingOf(ReportKey::ShowPossibly) != 0;
      default: return false;
    }
  }
  bool On() { return *output.Top() != 0; }

  // ---- directives ----
  void Directive(X_CODE code, UINT &i);
  bool Condition(X_CODE code);
  // ---- fields ----
  void ValueField(FI_COL column);
  void FunctionField(PFN_GETVALUE getter);
  const ERROR_INFO *ReadRow(ULONG row);
  void RowValue(FI_COL column, ULONG row);
  void SummaryValue(FI_COL column, const WCHAR *id);
  void ListValue(FI_COL column);
  void LanguageValue(FI_COL column, ULONG row);
  void WriteNumber(long long value);

  const BYTE *text;
  // A reference, not a copy: the run must outlive the engine.
  const HTML_RUN &run;
  CHtmlOut &out;
  SummaryNode root;
  std::unique_ptr<SummaryNode> categories;
  std::unique_ptr<SummaryNode> sub;
  IMalloc *heap = nullptr;
  CChangeMarking changes;
  tStack<BYTE> output{0};
  tStack<LOOP_FRAME> frames{LOOP_FRAME{}};
  // Kept outside the frames because a loop's frame is popped and pushed anew for each pass.
  ULONG rowPosition = 0, summaryPosition = 0, subPosition = 0;
  ULONG rowCount = 0;
  // Shared by all getters of the run, which lets the row marker carry over from one call to the
  // next.
  GETVALUE_PARAM param{};
  char valueBuffer[256];
  ULONG cachedRow = kNoRow;
  ERROR_INFO cached{};
  LONG settings[ReportKey::Count] = {};
  bool settingRead[ReportKey::Count] = {};
  // Each item's keyword, looked up once: the directive or column code, or the getter.
  tArr<int> codes;
  tArr<PFN_GETVALUE> getters;
};

ULONG CEngine::Run(const SASF *items, UINT count) {
  // The categories are the children of the root's first child, not of the root itself.
  if (root.ChildCount()) categories = std::make_unique<SummaryNode>(run.summary, root.ChildId(0), 0);
  heap = new iMallocHeap();
  if (!run.list || FAILED(run.list->GetErrorCount(&rowCount))) rowCount = 0;
  param.buffer = valueBuffer;
  param.size = sizeof valueBuffer;
  if (!run.list || FAILED(run.list->GetWordCount(&param.words, 1))) param.words = 0;
  param.list = run.list;
  param.summary = run.summary;
  param.root = &root;
  param.run = &run;
  // States are counted once up front, so count fields and the KO condition work even ahead of the
  // first row loop. A state that cannot be read counts as undefined.
  for (ULONG r = 0; r < rowCount; ++r) {
    LONG state = 0;
    if (FAILED(run.list->GetState(r, &state))) state = 0;
    switch (state) {
      case 0: ++param.undefinedRows; break;
      case 1: ++param.errorRows; break;
      case 2: ++param.noErrorRows; break;
      case 3: ++param.koRows; break;
      case 6: ++param.potentialRows; break;
      default: break;
    }
  }
  // Names are looked up before the walk, so a loop over many rows does not search the keyword maps
  // again at each pass.
  codes.SetSize(count);
  getters.SetSize(count);
  for (UINT i = 0; i < count; ++i) {
    const SASF &item = items[i];
    const char *name = reinterpret_cast<const char *>(text + item.start);
    codes[i] = 0;
    getters[i] = nullptr;
    switch (item.kind) {
      case SASF_TEXT: break;
      case SASF_VALUE: codes[i] = ColumnKeywords().Find(name, item.length); break;
      case SASF_FUNCTION: getters[i] = FunctionKeywords().Find(name, item.length); break;
      default: codes[i] = DirectiveKeywords().Find(name, item.length); break;
    }
  }
  // The bottom entry: output is on outside all conditions and loops.
  Push(true);
  ULONG processed = 0;
  for (UINT i = 0; i < count;) {
    const SASF &item = items[i];
    // Counts visits, not items: hidden items and every repeat of a loop body are included.
    ++processed;
    switch (item.kind) {
      case SASF_TEXT:
        if (On()) out.Write(text + item.start, item.length);
        ++i;
        break;
      case SASF_VALUE:
        if (On()) ValueField(static_cast<FI_COL>(codes[i]));
        ++i;
        break;
      case SASF_FUNCTION:
        if (On()) FunctionField(getters[i]);
        ++i;
        break;
      default:
        // Called whether output is on or off. It also moves i itself, as a "Loop" may jump back.
        Directive(static_cast<X_CODE>(codes[i]), i);
        break;
    }
  }
  return processed;
}

void CEngine::Directive(X_CODE code, UINT &i) {
  // Steps past the directive first; only X_LOOP changes i again.
  UINT at = i++;
  switch (code) {
    case X_WHILEERRORS:
    case X_WHILEWARNINGS:
    case X_WHILENOERRORS:
    case X_WHILESUMMARY:
    case X_WHILESUBSUMMARY: {
      UINT kind = static_cast<UINT>(code);
      // The stack size is noted before the push, so "Loop" can return to exactly this level.
      LOOP_FRAME frame{at, kind, output.Count(), 0, 0};
      if (SharesOpenPosition(kind)) {
        // The position is walked by an open loop already: one pass with the output off.
        frame.passive = 1;
      } else if (IsRowKind(kind)) {
        // With no row left, or inside a hidden part, the body is still walked once with output
        // off, which is how its "Loop" is reached.
        frame.pushed = On() && rowPosition < RowListCount(kind);
      } else if (kind == X_WHILESUMMARY) {
        frame.pushed = On() && categories && summaryPosition < categories->ChildCount();
        // Done on every pass, so the sub list always belongs to the category just reached.
        BuildSubList();
      } else {
        frame.pushed = sub && On() && subPosition < sub->ChildCount();
      }
      frames.Push(frame);
      Push(frame.pushed);
      break;
    }
    case X_LOOP: {
      LOOP_FRAME frame{};
      // After the pop, the stack is cut back to the depth before the "While", which also drops any
      // "If" left open in the body.
      if (!frames.Pop(&frame)) break;  // no open loop: ignored
      while (output.Count() > frame.depth) output.Pop();
      // The position belongs to the outer loop, so it is neither moved nor reset.
      if (frame.passive) break;
      // A shown pass moves on and returns to the "While", which tests again. With two rows the
      // body is shown at positions 0 and 1, then walked hidden at 2, and the position goes back to
      // 0 for the next loop over the list.
      if (frame.pushed) {
        if (IsRowKind(frame.kind)) {
          ++rowPosition;
        } else if (frame.kind == X_WHILESUMMARY) {
          ++summaryPosition;
          sub.reset();
        } else {
          ++subPosition;
        }
        i = frame.start;
      } else {
        if (IsRowKind(frame.kind))
          rowPosition = 0;
        else if (frame.kind == X_WHILESUMMARY)
          summaryPosition = 0;
        else
          subPosition = 0;
      }
      break;
    }
    case X_ENDIF:
      output.Pop();
      break;
    // Turns the "If" around, but only where the surrounding part is shown; an else branch inside a
    // hidden part stays hidden.
    case X_ELSEIF: {
      BYTE x = 0;
      output.Pop(&x);
      bool around = On();
      Push(!x && around);
      break;
    }
    case X_BEGINROWS:
      param.rowMarker = 0;
      break;
    case X_NONE:
      break;
    default:
      // The remaining codes are conditions. One is pushed even in a hidden part, where it is not
      // evaluated, so that its "EndIf" finds an entry to take off.
      Push(On() && Condition(code));
      break;
  }
}

bool CEngine::Condition(X_CODE code) {
  switch (code) {
    case X_IFERRORISACTIVE: {
      // Only the innermost loop counts, and outside the two summary loops the answer is false.
      UINT kind = InnermostKind();
      if (kind == X_WHILESUMMARY && categories && summaryPosition < categories->ChildCount())
        return SummaryNode(run.summary, categories->ChildId(summaryPosition), 0).IsActive();
      if (kind == X_WHILESUBSUMMARY && sub && subPosition < sub->ChildCount())
        return SummaryNode(run.summary, sub->ChildId(subPosition), 0).IsActive();
      return false;
    }
    case X_IFHASCOUNT: {
      const WCHAR *id = nullptr;
      // A loaded sub list goes first: its entry at subPosition is tested, and past its end the
      // answer is false rather than the category's.
      if (sub) {
        if (subPosition < sub->ChildCount()) id = sub->ChildId(subPosition);
      } else if (categories && summaryPosition < categories->ChildCount()) {
        id = categories->ChildId(summaryPosition);
      }
      if (!id) return false;
      SummaryNode node(run.summary, id, 0);
      return EntryCount(node.Entry()) != 0;
    }
    case X_IFISRESULTGOOD: return root.ComputeSummaryRate(param.words) <= Setting(run, ReportKey::LevelGood);
    // Not exclusive with the test for good: with levels 5 and 10, a rate of 3 meets both.
    case X_IFISRESULTACCEPT: return root.ComputeSummaryRate(param.words) <= Setting(run, ReportKey::LevelAccept);
    case X_IFOPTSOURCE: return SettingOf(ReportKey::ShowSource) != 0;
    case X_IFOPTTARGET: return SettingOf(ReportKey::ShowTarget) != 0;
    case X_IFOPTERRORNAME: return SettingOf(ReportKey::ShowErrorName) != 0;
    case X_IFOPTERRORVALUE: return SettingOf(ReportKey::ShowErrorValue) != 0;
    case X_IFOPTCHANGES: return SettingOf(ReportKey::ShowChanges) != 0;
    case X_IFOPTGROUP: return SettingOf(ReportKey::GroupErrors) != 0;
    case X_IFOPTSTATE: return SettingOf(ReportKey::ShowErrorState) != 0;
    case X_IFOPTCOMMENT: return SettingOf(ReportKey::ShowComments) != 0;
    case X_IFHASKOERRORS: return param.koRows != 0;
    case X_IFSHOWERROR: {
      // Needs a row loop as the innermost loop; elsewhere there is no row and nothing is shown.
      ULONG row = CurrentRow(InnermostKind());
      LONG state = 0;
      if (row == kNoRow || !run.list || FAILED(run.list->GetState(row, &state))) return false;
      return StateShown(state);
    }
    case X_IFSHOWEVALUATION: return (run.parts & PART_EVALUATION) != 0;
    case X_IFSHOWERRORREPORT: return (run.parts & PART_ERRORREPORT) != 0;
    default: return false;
  }
}

// The innermost open loop decides where a column is read from: the current row, the current
// category, the current sub entry, or the list as a whole.
void CEngine::ValueField(FI_COL column) {
  if (column == FI_NONE) return;
  UINT kind = InnermostKind();
  if (IsRowKind(kind)) {
    RowValue(column, CurrentRow(kind));
  } else if (kind == X_WHILESUMMARY) {
    const WCHAR *id = categories && summaryPosition < categories->ChildCount() ? categories->ChildId(summaryPosition) : u"";
    SummaryValue(column, id);
  } else if (kind == X_WHILESUBSUMMARY) {
    if (sub) SummaryValue(column, subPosition < sub->ChildCount() ? sub->ChildId(subPosition) : u"");
  } else {
    ListValue(column);
  }
}

void CEngine::FunctionField(PFN_GETVALUE getter) {
  if (!getter) return;
  // Emptied first, so a getter that leaves the buffer alone cannot repeat the previous field.
  valueBuffer[0] = 0;
  int n = getter(&param);
  if (n <= 0) return;
  valueBuffer[sizeof valueBuffer - 1] = 0;
  // The getter's result only tells that there is a text; its length is measured again up to the
  // zero.
  WriteHtmlBytes(out, valueBuffer, static_cast<UINT>(std::strlen(valueBuffer)));
}

void CEngine::WriteNumber(long long value) {
  char digits[32];
  int n = std::snprintf(digits, sizeof digits, "%lld", value);
  if (n > 0) WriteHtmlBytes(out, digits, static_cast<UINT>(n));
}

// Keeps the last row read, so several columns of one row cost one call. The pointer holds until
// another row is read.
const ERROR_INFO *CEngine::ReadRow(ULONG row) {
  if (row == kNoRow || !run.list) return nullptr;
  if (row != cachedRow) {
    // Cleared before each read, so nothing of the previous row remains; a failed read also forgets
    // the row number and is tried again next time.
    cached = ERROR_INFO{};
    cached.size = sizeof(ERROR_INFO);
    if (FAILED(run.list->GetError(row, &cached))) {
      cachedRow = kNoRow;
      return nullptr;
    }
    cachedRow = row;
  }
  return &cached;
}

void CEngine::LanguageValue(FI_COL column, ULONG row) {
  LCID source = 0, target = 0;
  if (!run.list) return;
  if (row == kNoRow || FAILED(run.list->GetFileLanguages(row, &source, &target))) {
    // Outside a row, or when the row has no answer, the languages of the first row stand for the
    // list.
    if (FAILED(run.list->GetFileLanguages(0, &source, &target))) return;
  }
  LCID language = column == FI_SOURCELANG ? source : target;
  if (!language) return;
  WCHAR name[kTextRoom];
  if (run.environment->LanguageName(language, name, kTextRoom) > 0) WriteHtmlText(out, name);
}

void CEngine::ListValue(FI_COL column) {
  if (column == FI_SOURCELANG || column == FI_TARGETLANG) LanguageValue(column, kNoRow);
}

void CEngine::RowValue(FI_COL column, ULONG row) {
  if (column == FI_SOURCELANG || column == FI_TARGETLANG) {
    LanguageValue(column, row);
    return;
  }
  // Writes a text that the list allocates from the engine's heap, and frees it even if the call
  // failed after setting it.
  auto heapText = [&](HRESULT (IErrorListReport::*read)(ULONG, IMalloc *, WCHAR **)) {
    WCHAR *text = nullptr;
    if (row != kNoRow && SUCCEEDED((run.list->*read)(row, heap, &text)) && text) WriteHtmlText(out, text);
    if (text) heap->Free(text);
  };
  switch (column) {
    case FI_SOURCESEGMENT: heapText(&IErrorListReport::GetSourceSegment); return;
    case FI_TARGETSEGMENT: heapText(&IErrorListReport::GetTargetSegment); return;
    case FI_COMMENT: heapText(&IErrorListReport::GetComment); return;
    case FI_ERRORSTATE: {
      LONG state = 0;
      if (row != kNoRow && SUCCEEDED(run.list->GetState(row, &state))) WriteHtmlText(out, run.environment->StateName(state));
      return;
    }
    default: break;
  }
  // The columns below come from the row's record, where a flag tells whether a member is set; an
  // unset one writes nothing.
  const ERROR_INFO *read = ReadRow(row);
  if (!read) return;
  const ERROR_INFO &info = *read;
  switch (column) {
    case FI_IMPORTFILE: {
      WCHAR path[kTextRoom];
      ULONG length = kTextRoom;
      if (SUCCEEDED(run.list->GetSourceFileName(row, path, &length))) {
        path[kTextRoom - 1] = 0;
        WriteHtmlText(out, FileNamePart(path));
      }
      break;
    }
    case FI_SEGMENTNUMBER:
      // Segments are numbered from 0 in the list and from 1 in the report.
      if (info.flags & ERRINFO_SEGMENT) WriteNumber(static_cast<long long>(info.segment) + 1);
      break;
    case FI_SOURCESTART:
      if (info.flags & ERRINFO_SOURCERANGE) WriteNumber(info.sourceStart);
      break;
    case FI_SOURCEEND:
      if (info.flags & ERRINFO_SOURCERANGE) WriteNumber(info.sourceEnd);
      break;
    case FI_TARGETSTART:
      if (info.flags & ERRINFO_TARGETRANGE) WriteNumber(info.targetStart);
      break;
    case FI_TARGETEND:
      if (info.flags & ERRINFO_TARGETRANGE) WriteNumber(info.targetEnd);
      break;
    case FI_ERRORTYPE:
      if (info.flags & ERRINFO_ERRORTYPE) WriteHtmlText(out, info.errorType);
      break;
    case FI_ERRORMESSAGE:
      if (info.flags & ERRINFO_MESSAGE) WriteHtmlText(out, info.message);
      break;
    case FI_ERRORVALUE:
      if (info.flags & ERRINFO_VALUE) WriteHtmlText(out, info.value);
      break;
    case FI_ERRORWEIGHT:
      if (info.flags & ERRINFO_WEIGHT) WriteNumber(info.weight);
      break;
    case FI_PLUGINNAME: {
      if (!(info.flags & ERRINFO_PLUGIN) || !info.plugIn) break;
      IPlugIn *plugIn = nullptr;
      std::u16string title;
      if (SUCCEEDED(info.plugIn->QueryInterface(IID_IPlugIn, reinterpret_cast<void **>(&plugIn))) && plugIn &&
          QueryPageTitle(plugIn, title))
        WriteHtmlText(out, title.c_str());
      // Released whether or not a title was found; the title is a copy of its own.
      if (plugIn) plugIn->Release();
      break;
    }
    case FI_SEGMENTCHANGES:
      changes.Write(out, row, info, heap);
      break;
    default:
      break;
  }
}

void CEngine::SummaryValue(FI_COL column, const WCHAR *id) {
  if (column == FI_SOURCELANG || column == FI_TARGETLANG) {
    // Languages do not depend on the summary entry, so they are read as outside a loop.
    ListValue(column);
    return;
  }
  SummaryNode node(run.summary, id, 0);
  const SUMMARY_ENTRY &e = node.Entry();
  switch (column) {
    case FI_SUMMARYVALUE: WriteHtmlText(out, node.DisplayName()); break;
    case FI_SUMMARYEID: WriteHtmlText(out, node.Id()); break;
    case FI_SUMMARYCOUNT: WriteNumber(static_cast<long long>(EntryCount(e))); break;
    case FI_SUMMARYPERCENT: {
      const SUMMARY_ENTRY &r = root.Entry();
      unsigned long long all = EntryCount(r);
      unsigned long long count = EntryCount(e);
      // An empty summary would divide by zero; with 1 instead, an entry without findings shows 0.
      if (all == 0) all = 1;
      // Adding half the divisor rounds to the nearest whole number: 2 of 3 gives (200 + 1) / 3 =
      // 67, and 1 of 3 gives 33.
      WriteNumber(static_cast<long long>((count * 100 + all / 2) / all));
      break;
    }
    // -1 marks an entry without a weight, as 0 can be a real one.
    case FI_SUMMARYWEIGHT: WriteNumber((e.flags & SENTRY_WEIGHT) ? e.weight : -1); break;
    case FI_SUMMARYRATE:
      // Added as long long, so two large point values do not overflow; an unset part counts as 0.
      WriteNumber(static_cast<long long>((e.flags & SENTRY_ERRORPOINTS) ? e.errorPoints : 0) +
                  ((e.flags & SENTRY_WARNINGPOINTS) ? e.warningPoints : 0));
      break;
    case FI_SUMMARYDISPLAYCOUNT:
      WriteNumber(static_cast<long long>((e.flags & SENTRY_LISTEDERRORS) ? e.listedErrors : 0) +
                  ((e.flags & SENTRY_LISTEDWARNINGS) ? e.listedWarnings : 0));
      break;
    case FI_ERRORISACTIVE: WriteHtmlBytes(out, node.IsActive() ? "active" : "inactive", node.IsActive() ? 6 : 8); break;
    default: break;
  }
}

}  // namespace

// Returns the number of items visited, 0 for an empty template. Write errors do not show in it;
// the caller asks the output stream for them and flushes it.
ULONG RunTemplate(const BYTE *text, const SASF *items, UINT count, const HTML_RUN &run, CHtmlOut &out) {
  if (!text || !items || !count) return 0;
  CReportEnvironment fallback;
  // The caller's run is left unchanged. The copy and the default environment are declared before
  // the engine, so they outlive its references to them.
  HTML_RUN own = run;
  if (!own.environment) own.environment = &fallback;
  CEngine engine(text, own, out);
  return engine.Run(items, count);
}
