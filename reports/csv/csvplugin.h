// iQVCSVSimplePlugIn: the CSV report. It writes every finding of the error list as one
// record of a CSV file, with the columns, encoding and record style of its own settings
// (it does not read the common report settings), and is its own settings page.
#pragma once
#include <string>
#include <interfaces/language.h>
#include <interfaces/plugin.h>
#include <interfaces/report.h>
#include "csvwriter.h"
#include "objects/arr.h"
#include "objects/unk.h"
#include "windows/cmdui.h"
#include "windows/proppage.h"

QV_DEFINE_GUID(CLSID_QVCsvReport, 0xCC4A6AB0, 0x4BF5, 0x4C52, 0x8A, 0x67, 0x83, 0xF3, 0xCB, 0xE9, 0xA7, 0x31);

// Column kinds of the report.
enum : LONG {
  CSVCOL_SEGMENT = 0,
  CSVCOL_SOURCE = 1,
  CSVCOL_TARGET = 2,
  CSVCOL_FILE = 3,
  CSVCOL_ERROR = 4,
  CSVCOL_MESSAGE = 5,
  CSVCOL_VALUE = 6,
  CSVCOL_COMMENT = 7,
  CSVCOL_STATE = 8,
  CSVCOL_COUNT = 9,
};

// Settings switches.
enum : DWORD { CSVF_OPEN = 1, CSVF_OVERWRITE = 2, CSVF_FORMATID = 4, CSVF_APPENDDATE = 8 };

// The record-style edits: control characters as "\t", "\n", "\r" (others below U+0020
// left out), and back again ("\\" one backslash; any other backslash stays).
std::u16string EscapeRecordStyle(const WCHAR *text);
std::u16string UnescapeRecordStyle(const WCHAR *text);

class iQVCSVSimplePlugIn : public bUnk,
                           public IPlugIn,
                           public biPropertyPage,
                           public IReport2,
                           public IPersist,
                           public vUIwnd {
 public:
  // The page's controls.
  enum : UINT {
    kOpenAfter = 201, kPath = 202, kColumns = 203, kUp = 204, kDown = 205, kOverwrite = 206, kRemove = 207,
    kQuote = 208, kSeparator = 209, kRecord = 210, kAnsi = 211, kUtf8 = 212, kUtf16 = 213, kFormatId = 214,
    kAutoQuote = 215, kRemoveCr = 216, kAppendDate = 217, kOpenWith = 218, kStyleGroup = 319,
  };
  static constexpr int kPathRoom = 516;   // PathName, OpenWith: 515 characters
  static constexpr int kPatternRoom = 256;

  iQVCSVSimplePlugIn();
  ~iQVCSVSimplePlugIn() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // ---- IPlugIn (SetHost is IHostDepends::SetHost too) ----
  HRESULT SetHost(IUnknown *host) override;
  HRESULT SetLanguage(LANGID language) override;
  HRESULT GetOrder(LONG *order) override;
  // ---- IReport, IReport2 ----
  HRESULT GetFileExtension(WCHAR *buffer, ULONG *capacity) override;
  HRESULT GetOutputFile(WCHAR *buffer, ULONG *capacity) override;
  HRESULT WriteReport(IUnknown *host, IStream *stream) override;
  HRESULT CreateReport(IUnknown *host, const WCHAR *projectName) override;
  HRESULT ShowReport(HRESULT result, const WCHAR *path) override;
  HRESULT CreateReportEx(IUnknown *host, DWORD flags, const WCHAR *projectName, const WCHAR *outputFile) override;
  // ---- IPersist ----
  HRESULT GetClassID(CLSID *clsid) override;
  // ---- IPropertyValidate ----
  HRESULT Validate() override;
  // ---- IExtractIconW (the page base's) ----
  HRESULT GetIconLocation(UINT flags, LPWSTR iconFile, UINT capacity, int *index, UINT *outFlags) override {
    return biPropertyPage::GetIconLocation(flags, iconFile, capacity, index, outFlags);
  }

  // ---- the page base: dialog 101 ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void OnInitDialog() override;

  // ---- the page's controls ----
  void ExchangeControl(WPARAM *wParam, LPARAM *lParam);
  void OnStyleChange(WPARAM *wParam, LPARAM *lParam);
  void OnEncoding(WPARAM *wParam, LPARAM *lParam);
  void OnColumnsNotify(WPARAM *wParam, LPARAM *lParam);
  void OnMove(WPARAM *wParam, LPARAM *lParam);
  // Moves the selected column one place up (-1) or down (1) with its switch.
  void MoveColumn(int step);
  void FillColumnList();
  void ReadColumnChecks();
  int SelectedColumn() const;

  // ---- the report's parts ----
  // The report file beside the project (or in PathName): the project's name with the
  // extension "csv", the date appended when asked; the empty text for a name that is not
  // absolute ("X:" drive or "/" root).
  void MakeOutputFileName(const WCHAR *projectName, const SYSTEMTIME &now, String &out) const;
  // The save dialog over the host object's window; true when the user chose a path.
  bool AskSavePath(IUnknown *hostObject, String &path);
  // Writes the report of the host object's error list to `path` through the safe save:
  // E_FAIL without an error list, the save's failure when the file could not be written.
  HRESULT WriteCsv(IUnknown *hostObject, const WCHAR *path);
  // The text with every match of the removal pattern taken out.
  void RemoveMatches(IRegexCode *code, const WCHAR *text, String &out);

  // ---- settings ----
  DWORD Flags() const { return flags; }
  void SetFlags(DWORD value) { flags = value; }
  int Encoding() const { return encoding; }
  void SetEncoding(int value) { encoding = value; }
  const WCHAR *PathName() const { return pathName.Text(); }
  const WCHAR *OpenWith() const { return openWith.Text(); }
  const WCHAR *RemovePattern() const { return removePattern.Text(); }
  void SetPathName(const WCHAR *text) { pathName.WriteText(0, text ? text : u"", -1); }
  void SetOpenWith(const WCHAR *text) { openWith.WriteText(0, text ? text : u"", -1); }
  void SetRemovePattern(const WCHAR *text) { removePattern.WriteText(0, text ? text : u"", -1); }
  CsvWriter &Writer() { return writer; }
  LONG *ColumnOrder() { return columnOrder; }
  LONG *ColumnCheck() { return columnCheck; }
  const WCHAR *OutputPath() const { return outputPath.Text(); }
  // The clock of the "AppendDate" names (the local time when none is set).
  void SetClock(void (*clock)(SYSTEMTIME *)) { this->clock = clock; }

  // The title of a column kind; the empty text for kinds outside the table.
  static const WCHAR *ColumnTitle(LONG kind);
  static const WCHAR *StateText(LONG state);

 private:
  struct RUN;
  static HRESULT WriteRun(ISequentialStream *stream, void *context);
  void WriteRecord(RUN &run, ULONG index);
  HRESULT WriteTo(IUnknown *hostObject, const WCHAR *path);
  void SetUpLanguageServices(IUnknown *host);
  void ReleaseLanguageServices();
  void Now(SYSTEMTIME *now) const;

  DWORD flags = 0;
  int encoding = CSV_ANSI;
  String pathName, openWith, removePattern;
  LONG columnOrder[CSVCOL_COUNT];
  LONG columnCheck[CSVCOL_COUNT];
  CsvWriter writer;
  IRegexParser *regex = nullptr;
  IParseTable *parseTable = nullptr;
  IMalloc *heap = nullptr;
  String outputPath;
  String progressText;
  void (*clock)(SYSTEMTIME *) = nullptr;
  int exchanging = 0;

  static MessageMap map_;
  static MessageMapEntry entries_[27];
};
