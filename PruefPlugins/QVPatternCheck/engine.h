// bRegexPlugin: the pattern-check engine that both pattern-check plug-ins share. For
// every segment pair it runs each pattern row over the source and the target text (UT
// elements removed when the option asks), pairs source matches with target matches of
// the same row and reports the matches and pairs that the row's error condition and
// match type make findings (1.11.x).
//
// The run works on its own copy of the rows, taken when the languages of a file arrive:
// the page may change the rows on the user-interface thread while a run reads them on
// the check worker, and the copy keeps the rows and their compiled expressions together.
#pragma once
#include <string>
#include <vector>
#include <interfaces/checkrun.h>
#include <interfaces/errorlist.h>
#include <interfaces/language.h>
#include <interfaces/logfile.h>
#include <interfaces/tabledata.h>
#include "format/printparam.h"
#include "objects/filteredtext.h"
#include "objects/strpool.h"
#include "files.h"
#include "rows.h"
#include "settings/xmlprops.h"
#include "tableview.h"

// The language tables of the affix lists.
constexpr DWORD kPrefixTable = 0x10007, kSuffixTable = 0x10008;
// Class bits the engine tests: word characters and UT elements.
constexpr DWORD kWordBit = 0x4, kWordBit2 = 0x40000, kUtBit = 0x20000;

// A language's prefixes or suffixes (texts in the plug-in's pool).
class CPrefixSuffix {
 public:
  struct ENTRY {
    const WCHAR *text;
    UINT length;
  };
  // From column 0 of a language table; empty texts skipped. A table that cannot be read
  // leaves the list empty.
  void Load(ITableDataW *table, tStrPool<WCHAR> &pool);
  int Contains(const WCHAR *text, UINT length) const;
  void Clear() { entries.clear(); }
  UINT Count() const { return static_cast<UINT>(entries.size()); }

 private:
  std::vector<ENTRY> entries;
};

// One match of a row on one side (offsets in the reduced text).
struct _REX_ITEM {
  UINT row;
  UINT start;
  UINT end;
  DWORD flags;
  UINT pairCount;
  UINT pairIndex;
  const WCHAR *exclude;
  UINT handled;
};

struct _PAIR {
  UINT source;
  UINT target;
  UINT candidate;
  UINT score;
  UINT content;
};

// A row as the run uses it: the texts copied out of the table.
struct RUN_ROW {
  std::u16string src, dst, name, exclude;
  std::u16string srcUpper, dstUpper;  // the plain expressions upper-cased once
  DWORD flag = 0, srcflg = 1, dstflg = 1;
};

class CmdUI;

// Whether a page may show a control at all (its availability walk asks it).
class vCanShowCallBack {
 public:
  virtual bool CanShow(UINT id) const = 0;

 protected:
  ~vCanShowCallBack() = default;
};

// Hides each direct child of the panel that the page refuses; the number of visible ones.
int HideRefusedControls(HWND panel, const vCanShowCallBack &page);

class bRegexPlugin : public IProcessSegments {
 public:
  bRegexPlugin();
  virtual ~bRegexPlugin();
  bRegexPlugin(const bRegexPlugin &) = delete;
  bRegexPlugin &operator=(const bRegexPlugin &) = delete;

  // ---- IProcessSegments ----
  HRESULT SetLanguages(IParseTable *source, IParseTable *target) override;
  HRESULT ProcessSegment(SEGMENT_DATA *data) override;
  HRESULT CheckSegment(SEGMENT_DATA *data, IUnknown *sink, IUnknown **result) override;
  HRESULT BeginFile(IErrorList *list, IProgress *progress) override;
  HRESULT EndFile(IProgress *progress) override;
  HRESULT BeginRun(IErrorList *list, IProgress *progress) override;
  HRESULT EndRun(IProgress *progress) override;
  // The plug-in's host services (the base has none).
  virtual HRESULT QueryHostService(REFIID riid, void **ppv);
  // Copies the page table's current row into the edit row (the base has no page).
  virtual void LoadEditRow(int) {}
  // ---- the page's table view (QVWidgets' tree-list view, created once per page window) ----
  // The tree-list view (ITreeListView) or the table edit (ITableEdit) of QVWidgets;
  // E_NOINTERFACE for any other interface.
  static HRESULT GetWidgetInterface(REFIID riid, void **ppv);
  // Creates the view in the parent with the control id, the parent's font, the data and the
  // events; the view's window, or null.
  HWND CreateTableView(HWND parent, const RECT *rect, UINT id, IUnknown *data, IUnknown *events);
  // The table view with the placeholder's id in its place (the placeholder destroyed).
  HWND ReplaceTablePlaceholder(HWND panel, UINT id);
  ITreeListView *TableView() const { return treeView; }
  // The rows as the view's data, and the view's event sink.
  TreeData *TableData() const { return treeData; }
  ITreeListEvents *TableEvents() { return &notify; }
  void GetTableCursor(int *column, int *row);
  // The row of the table view's current cell; -1 without a view or a current row.
  virtual int GetSelectedRow();
  void SelectTableRow(int column, int row);
  void SetTableData(IUnknown *data);
  // 1 when the table has a row with the edit row's source and target texts.
  int EditRowInTable() const;
  static void CopyWindowFont(HWND from, HWND to);

  // ---- the editor controls' state handlers (the record's CMDUI_WRITE bit: controls from
  // the edit row and the option word, else read back) ----
  void StateName(CmdUI *ui);
  void StateSource(CmdUI *ui);
  void StateTarget(CmdUI *ui);
  void StateExcludeChars(CmdUI *ui);
  void StateCondition0(CmdUI *ui) { ExchangeCondition(ui, REXDIR_SOURCE); }
  void StateCondition1(CmdUI *ui) { ExchangeCondition(ui, REXDIR_TARGET); }
  void StateCondition2(CmdUI *ui) { ExchangeCondition(ui, REXDIR_EITHER); }
  void StateCondition3(CmdUI *ui) { ExchangeCondition(ui, REXDIR_NONE); }
  void StateCondition4(CmdUI *ui) { ExchangeCondition(ui, REXDIR_BOTH); }
  void StateShowFound(CmdUI *ui);
  void StateValueWithMatch(CmdUI *ui) { ExchangeOption(ui, REXOPT_VALUE_MATCH); }
  void StateRemoveUT(CmdUI *ui) { ExchangeOption(ui, REXOPT_REMOVE_UT); }
  void StateNameInMessage(CmdUI *ui) { ExchangeOption(ui, REXOPT_NAME_MESSAGE); }
  void ExchangeSourceCase(CmdUI *ui) { ExchangeSideBit(ui, 0, REXSIDE_CASE); }
  void ExchangeSourceWords(CmdUI *ui) { ExchangeSideBit(ui, 0, REXSIDE_WORDS); }
  void ExchangeTargetCase(CmdUI *ui) { ExchangeSideBit(ui, 1, REXSIDE_CASE); }
  void ExchangeTargetWords(CmdUI *ui) { ExchangeSideBit(ui, 1, REXSIDE_WORDS); }
  void ExchangeCommonRegex(CmdUI *ui);
  void ExchangeCommonCase(CmdUI *ui);
  // The row flags' check boxes 113, 115, 127, the match types 128 to 131 and the side
  // flags 1003 to 1007 and 2003 to 2007.
  void StateRowBit(CmdUI *ui);
  void StateMatchType(CmdUI *ui);
  void StateSideFlag(CmdUI *ui);
  // Combo box 114: the predefined set equal to the edit row's flag words.
  void StatePredefined(CmdUI *ui);
  void StateAddToList(CmdUI *ui);
  void StateUpdateItem(CmdUI *ui);
  void StateDeleteSelected(CmdUI *ui);
  // Fills the combo box with the predefined option sets the filter accepts (item data: the
  // set's index in PredefinedSets()), up to the first set without a text, and selects the
  // set equal to the given flag words (none when no set is). Nothing when there is no box.
  void FillPredefinedCombo(HWND combo, const _EXPRESSION_DATA &current, vExDataFilter *filter);
  const CPredefinedList &PredefinedSets() const { return predefined; }
  // The user mode of the page being shown ("Show found " only in mode 4).
  int PageUserMode() const { return pageUserMode; }
  void SetPageUserMode(int mode) { pageUserMode = mode; }

  // ---- rows, options, settings ----
  CExpressionData &Rows() { return rows; }
  CExpressionEdit &EditRow() { return editRow; }
  DWORD Options() const { return options; }
  void SetOptions(DWORD word) { options = word; }
  void LoadOptions(IQVXmlDocument *document, IQVXmlNode *node);
  void SaveOptions(IQVXmlDocument *document, IQVXmlNode *node);
  // The rows of the table node (empty without one); a refused table keeps the rows and
  // writes an error line.
  void LoadRows(IQVXmlDocument *document, IQVXmlNode *table);
  void SaveRows(IQVXmlDocument *document, IQVXmlNode *table);
  void ClearShowFound(DWORD userMode);

  // ---- compilation and the log ----
  void ReleaseCodes();
  void CompileExpressions();
  void EnsureLog();
  void ReleaseLog();
  IUnknown *Log() const { return log; }
  void LogCheckError(const WCHAR *format, const CPrintParam &parameters);
  void LogCheckInfo(const WCHAR *format, const CPrintParam &parameters = CPrintParam());
  void LogCheckDebug(const WCHAR *format, const CPrintParam &parameters);

  // ---- what the run holds (tests read it) ----
  const std::vector<RUN_ROW> &RunRows() const { return runRows; }
  IRegexCode *SourceCode(UINT row) const { return row < sourceCodes.size() ? sourceCodes[row] : nullptr; }
  IRegexCode *TargetCode(UINT row) const { return row < targetCodes.size() ? targetCodes[row] : nullptr; }
  const CPrefixSuffix &Affixes(int side, bool suffix) const { return affixes[side * 2 + (suffix ? 1 : 0)]; }
  const CFilteredText &Reducer(int side) const { return side ? targetReducer : sourceReducer; }
  // Sets the services by hand (tests); references are added.
  void SetParsers(IRegexParser *source, IRegexParser *target);
  // The next match of row on a side (0 source, 1 target) from start in the segment that
  // ProcessSegment prepared; false when there is none.
  bool FindMatch(int side, UINT row, UINT start, UINT *matchStart, UINT *matchEnd);
  // Prepares the side texts of a segment the way ProcessSegment does (tests, benchmarks).
  void PrepareSegment(const SEGMENT_DATA &segment);

  // A finding to report (positions in the texts as received; -1 none).
  struct FindingDesc {
    const SEGMENT_DATA *segment;
    const RUN_ROW *row;
    int sourceStart, sourceEnd, targetStart, targetEnd;
    UINT probability;
  };

 protected:
  IUnknown *log = nullptr;  // ILogFile of the host
  IErrorList *errorList = nullptr;
  DWORD options = REXOPT_DEFAULT;
  int pageUserMode = 0;
  CExpressionData rows;
  CExpressionEdit editRow;
  CXmlProps props;
  CPredefinedList predefined;
  ChartData chart{rows};
  TreeData *treeData = nullptr;
  ITreeListView *treeView = nullptr;

  // The view's event sink, a part of the plug-in (its references are the plug-in's).
  class notify final : public ITreeListEvents {
   public:
    explicit notify(bRegexPlugin &owner) : owner(owner) {}
    HRESULT QueryInterface(REFIID riid, void **ppv) override;
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT OnUnselect(ITreeListView *, unsigned) override { return E_NOTIMPL; }
    HRESULT OnSelectItem(ITreeListView *view, unsigned item) override;
    HRESULT OnSelectionChanged(ITreeListView *view, const unsigned *items, unsigned count) override;
    HRESULT OnMouse(ITreeListView *, unsigned, unsigned, unsigned) override { return E_NOTIMPL; }
    HRESULT OnCollapsed(ITreeListView *, unsigned) override { return E_NOTIMPL; }
    HRESULT OnExpanded(ITreeListView *, unsigned) override { return E_NOTIMPL; }
    HRESULT CellEvent(ITreeListView *, unsigned, unsigned) override { return E_NOTIMPL; }
    HRESULT OnHeaderClick(ITreeListView *, unsigned) override { return E_NOTIMPL; }
    HRESULT OnCreated(HWND) override { return E_NOTIMPL; }
    HRESULT OnDestroyed(HWND) override { return E_NOTIMPL; }
    HRESULT OnBeforeLayout(ITreeListView *, ITreeListDataW *) override { return E_NOTIMPL; }
    HRESULT OnAfterLayout(ITreeListView *, ITreeListDataW *) override { return E_NOTIMPL; }

   private:
    bRegexPlugin &owner;
  } notify{*this};

 private:
  struct SIDE {
    const WCHAR *text = u"";
    const DWORD *classes = nullptr;
    UINT length = 0;
    std::u16string upper;     // the reduced text upper-cased (plain case-insensitive search)
    std::vector<DWORD> zeros;  // class words when the segment brings none
  };

  void ExchangeCondition(CmdUI *ui, DWORD condition);
  void ExchangeOption(CmdUI *ui, DWORD bit);
  void ExchangeSideBit(CmdUI *ui, int side, DWORD bit);
  void ReleaseParsers();
  bool FindPlain(int side, const RUN_ROW &row, UINT start, UINT *matchStart, UINT *matchEnd);
  void BuildArrays();
  void BuildPairs();
  UINT CompareMatchContent(const _REX_ITEM &source, const _REX_ITEM &target, UINT *result);
  void Evaluate(const SEGMENT_DATA &segment);
  void ReportMissingRows(const SEGMENT_DATA &segment);
  // kind: the identifier; sides: 1 source positions, 2 target positions.
  void Report(const SEGMENT_DATA &segment, const WCHAR *id, UINT message, const RUN_ROW *row, const _REX_ITEM *source,
              const _REX_ITEM *target, DWORD sides, UINT probability, bool found = false);
  const RUN_ROW *RowOf(UINT row) const { return row < runRows.size() ? &runRows[row] : nullptr; }

  CFilteredText sourceReducer, targetReducer;
  CPrefixSuffix affixes[4];  // source prefixes, source suffixes, target prefixes, target suffixes
  IRegexParser *sourceParser = nullptr, *targetParser = nullptr;
  std::vector<IRegexCode *> sourceCodes, targetCodes;
  tStrPool<WCHAR> affixPool;
  std::vector<RUN_ROW> runRows;
  SIDE sides[2];
  // Working records of one segment.
  std::vector<_REX_ITEM> items[2];
  std::vector<_PAIR> pairs;
  std::vector<UINT> rowCounts;
  std::u16string scratchA, scratchB, message, value;
};
