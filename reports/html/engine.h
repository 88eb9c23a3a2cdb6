// The template engine of the HTML report: walks the items of a split template, keeps the
// state of conditions and loops, and writes text items and HTML-encoded values of the
// error list, the report summary and the settings.
#pragma once
#include <string>
#include <unordered_map>
#include <interfaces/errorlist.h>
#include <interfaces/report.h>
#include <win32/kernel.h>
#include "encode.h"
#include "objects/arr.h"
#include "reports/summarynode.h"
#include "template.h"

// What a run needs from outside the list and the summary: the clock, the interface
// language's locale texts, language names, state names and the module's version.
class CReportEnvironment {
 public:
  virtual ~CReportEnvironment() = default;
  virtual void Now(SYSTEMTIME *time);
  // The locale text of the interface language; its length, 0 when it cannot be had.
  virtual int LocaleText(LCTYPE type, WCHAR *buffer, int capacity);
  // The name of a language (LOCALE_SLANGUAGE in the interface language); 0 when none.
  virtual int LanguageName(LCID language, WCHAR *buffer, int capacity);
  // The interface text of a row state.
  virtual const WCHAR *StateName(LONG state);
  // InternalName (FileVersion) of the module, as 8-bit text; its length.
  virtual int AppVersion(char *buffer, int capacity);
};

// The row lists of a run.
enum : int { ROWS_ERRORS = 0, ROWS_WARNINGS = 1, ROWS_NOERRORS = 2 };
// Part bits of the file being written.
enum : DWORD { PART_ERRORREPORT = 1, PART_EVALUATION = 2 };

// One run's inputs, filled by the plug-in.
struct HTML_RUN {
  IErrorListReport *list = nullptr;
  IReportSummary *summary = nullptr;
  IReportExchange *settings = nullptr;
  const tArr<ULONG> *rows[3] = {};
  DWORD parts = PART_ERRORREPORT | PART_EVALUATION;
  const WCHAR *errorReportPath = nullptr;
  const WCHAR *evaluationReportPath = nullptr;
  CReportEnvironment *environment = nullptr;
};

// The record every function getter receives.
struct GETVALUE_PARAM {
  char *buffer;
  ULONG size;  // 256
  ULONG words;
  ULONG rowMarker;
  ULONG noErrorRows;
  ULONG errorRows;
  ULONG koRows;
  ULONG undefinedRows;
  ULONG potentialRows;
  IErrorListReport *list;
  IReportSummary *summary;
  SummaryNode *root;
  const HTML_RUN *run;
};

// Runs the template into the stream; the number of items processed.
ULONG RunTemplate(const BYTE *text, const SASF *items, UINT count, const HTML_RUN &run, CHtmlOut &out);

// Date and time in a locale format: runs of H h M d m s y are numbers (padded to the run's
// length), t is skipped, anything else is copied as one byte. parts: the letters that end
// the walk once all were written (empty: the whole format). The length, -1 on overflow.
int FormatLocaleTime(const WCHAR *format, const SYSTEMTIME &time, int hour, const char *parts, char *buffer,
                     int capacity);

// The change marking of a run's rows: a row's target text against the text of the
// segment's last automatic entry in the comments module's change log, by the language
// services' word difference, written as plain runs and "insert" and "delete" spans. The
// difference and the change log are found on the first row marked.
struct IParserDelta;
struct ICommentFiles;
struct ICommentAutoInsert;
class CChangeMarking {
 public:
  explicit CChangeMarking(IErrorListReport *list) : list(list) {}
  ~CChangeMarking();
  CChangeMarking(const CChangeMarking &) = delete;
  CChangeMarking &operator=(const CChangeMarking &) = delete;
  // Bytes written.
  ULONG Write(CHtmlOut &out, ULONG row, const ERROR_INFO &info, IMalloc *heap);

 private:
  void Find();
  bool OpenLog(const WCHAR *document);
  // The earlier text of the row's segment (heap), or null.
  WCHAR *EarlierText(const ERROR_INFO &info, IMalloc *heap);
  void Mark(ULONG row, const ERROR_INFO &info, IMalloc *heap, std::string &bytes);

  IErrorListReport *list;
  bool found = false;
  IParserDelta *delta = nullptr;
  ICommentFiles *comments = nullptr;
  ICommentAutoInsert *log = nullptr;
  bool openFile = false;
  std::u16string openName;
  ULONG file = 0;
  std::unordered_map<std::u16string, ULONG> documents;  // the documents met, numbered
  ULONG openDocument = 0;
  // The markings written so far by document and segment, up to a bounded size.
  static constexpr size_t kKeptRoom = 16u << 20;
  std::unordered_map<unsigned long long, std::string> marked;
  size_t keptBytes = 0;
};
