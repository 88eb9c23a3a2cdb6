// iEditView, the editor window's segment grid: the class whose parts the other files hold.
// iEditView: the segment grid of the editor window (pane 10100): one row per segment with
// its source, target and extra column, drawn with the text view through the segment
// source; its script object with the grid's 17 properties, its window part and message map,
// its host connection (colours, scale and fonts of the look, options and profile) and its
// life from construction to destruction. iEditSelection is its Selection script object and
// keeper of the caret record.
// Its parts: core (editview.cpp), row layout (layout.cpp), painting (paint.cpp), mouse
// (mouse.cpp), navigation (navigate.cpp), events (events.cpp), commands (commands.cpp),
// editing (editing.cpp), drag and drop (dragdrop.cpp), appearance and scrolling (scroll.cpp),
// status (status.cpp), correction compare (compare.cpp), host questions (viewmore.cpp). Its
// helpers: rowtable, worker, segsource, clipdata, spacing, viewobjects, viewops, viewmore.h.
// Its two locks and their order: the members `lock` and `rangeLock` below.
#pragma once
#include <atomic>
#include <string>
#include <vector>
#include <win32/oledrag.h>
#include <interfaces/drawframe.h>
#include <interfaces/language.h>
#include <interfaces/editgrid.h>
#include <interfaces/logfile.h>
#include <interfaces/markup.h>
#include <interfaces/tools.h>
#include "document/doclock.h"
#include "grid/rowtable.h"
#include "grid/segsource.h"
#include "grid/viewobjects.h"
#include "grid/viewmore.h"
#include "grid/viewops.h"
#include "grid/worker.h"
#include "mainwnd/panes.h"
#include "objects/alloc.h"
#include "objects/arr.h"
#include "textview/textview.h"

class iEditView;

QV_DEFINE_GUID(CLSID_EditView, 0x186063BF, 0x732F, 0xFF23, 0xC0, 0xA0, 0x34, 0x1A, 0x8C, 0xE3, 0x38, 0xF9);

// The grid's Selection object: "Segment", "Text", "TextColor", "BackColor", "Source",
// "Target".
class iEditSelection final : public bDispatch, public ITextPosition {
 public:
  explicit iEditSelection(iEditView *view);
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bDispatch)
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  void Detach() { view = nullptr; }
  TEXT_POSITION &Caret() { return caret; }

  // ---- position interface ----
  // A copy of the caret record that fills what the caller's flags ask for: file position,
  // row, import filter (held), language (commands.cpp).
  HRESULT GetPosition(TEXT_POSITION *position) override;
  // The record becomes the caret record; with a view its row becomes the only selected row,
  // is kept visible and the position's follow-up runs (navigate.cpp).
  HRESULT SetPosition(const TEXT_POSITION *position) override;

 private:
  HRESULT ColorMember(bool text, WORD flags, DISPPARAMS *params, VARIANT *result);
  // Source(start, end) and Target(start, end): end defaults to start.
  HRESULT RangeMember(int kind, DISPPARAMS *params, VARIANT *result);
  // Text: the caret range's visible characters; a put replaces the range (commands.cpp).
  HRESULT TextMember(WORD flags, DISPPARAMS *params, VARIANT *result);
  iEditView *view;
  TEXT_POSITION caret;
};

// The grid's window: the scroll pane's window part whose messages go to the view.
class CEditViewWindow final : public CScrollPane {
 public:
  explicit CEditViewWindow(iEditView *view);
  const MessageMap *GetMessageMap() override { return &map_; }
  void OnCommand(WPARAM *wParam, LPARAM *lParam) override;

  void OnEraseBackground(WPARAM *, LPARAM *);
  void OnPaint(WPARAM *, LPARAM *);
  void OnGetMinMaxInfo(WPARAM *, LPARAM *lParam);
  void OnCreate(WPARAM *, LPARAM *);
  void OnDestroy(WPARAM *, LPARAM *);
  void OnNcDestroy(WPARAM *, LPARAM *);
  void OnSize(WPARAM *, LPARAM *lParam);
  void OnScrollToY(WPARAM *wParam, LPARAM *);
  void OnMouse(WPARAM *, LPARAM *);
  void OnFocus(WPARAM *, LPARAM *);
  void OnSetCursor(WPARAM *, LPARAM *lParam);
  void OnShowWindow(WPARAM *, LPARAM *);
  void OnChar(WPARAM *, LPARAM *);
  void OnRemeasure(WPARAM *, LPARAM *);
  void OnScrollRange(WPARAM *, LPARAM *);
  void OnTimerMessage(WPARAM *, LPARAM *);
  void OnContextMenu(WPARAM *, LPARAM *);
  void OnWindowPosChanged(WPARAM *, LPARAM *lParam);
  void OnForward(WPARAM *, LPARAM *);
  void OnObjectIdentity(WPARAM *wParam, LPARAM *lParam);
  void OnCmdUI(WPARAM *, LPARAM *lParam);

  HWND Handle() const { return hwnd; }
  SIZE cell{16, 16};  // "X" in the window's font
  // The frame around the rows: the header and the gutter are non-client; the size, hit test
  // and paint of the frame are taken here, the rest goes to the scroll pane.
  bool HandleScrollMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) override;
  // The bar moved (its arrows, track or thumb): the rows follow its position.
  void OnScrollContents(int dx, int dy) override;
  // WM_GESTURE goes to the touch part first; what it leaves, and every other message, to
  // the scroll pane.
  void RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) override;
  bTouch &Touch() { return touch; }

 private:
  iEditView *view;
  bTouch touch;
  static MessageMap map_;
  static MessageMapEntry entries_[24];
};

// A colour of the grid with its set-by-a-script flag.
struct GRID_COLOR {
  COLORREF value;
  DWORD flags;  // bit 0: set explicitly
};

class iEditView final : public bEditorPane,
                        public ICommandStateHandler2,
                        public IDropSource,
                        public IDropTarget,
                        public IBilingualMarkupSite {
 public:
  // Script members in order: member i has DISPID i + 3.
  enum : DISPID {
    kSmoothScrolling = 3, kFontFace, kFontSize, kSelection, kTableColor, kTableAltColor, kTableSelColor,
    kTableRowSelColor, kProgressDoneColor, kRowLines, kColLines, kSourceWidth, kTargetWidth, kExtraWidth, kTagMode,
    kRowSelect, kErrorMarker
  };
  enum : DWORD { kApplying = 0x1, kScrolling = 0x2, kAttaching = 0x4, kRangeUpdate = 0x8 };
  enum : DWORD { kRowSelectMode = 0x1 };
  static constexpr int kEstimatedRowHeight = 50;

  iEditView();

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bEditorPane)

  // IDispatchEx: the 17 properties, then the pane base's built-in members.
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;

  // IHostDepends: colours, scale and theme font height from the look, tag mode and error
  // marks from the editor's options, the view font from the profile, the host's log.
  HRESULT SetHost(IUnknown *host) override;
  // IEditorPane
  HRESULT CreatePane(HWND parent, const RECT *rect) override;
  HRESULT TranslateAccelerator(MSG *message) override;
  // IEditorEvents (events.cpp): the events of the document, its rows, the caret segment's
  // comment and findings, the current search hit (115) and select requests (119);
  // OnAfterEvent always answers E_INVALIDARG.
  HRESULT OnEvent(IUnknown *sender, UINT code, void *data) override;
  HRESULT OnAfterEvent(IUnknown *sender, UINT code, void *data) override;
  // ICommandStateHandler2 (commands.cpp): with a state object only whether the command can
  // run; without one it runs when it can. E_INVALIDARG for an unknown command, else 0.
  HRESULT HandleCommand(UINT command, ICommandState2 *state) override;
  // IDropSource
  HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) override;
  HRESULT GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
  // IDropTarget: a drag is accepted by its formats (DragEnter); the drop point follows the
  // mouse in the target column and a drop runs an undo item (dragdrop.cpp).
  HRESULT DragEnter(IDataObject *data, DWORD keyState, POINTL point, DWORD *effect) override;
  HRESULT DragOver(DWORD keyState, POINTL point, DWORD *effect) override;
  HRESULT DragLeave() override;
  HRESULT Drop(IDataObject *data, DWORD keyState, POINTL point, DWORD *effect) override;
  // IEditFinding (the markup site's face): E_FAIL without a markup host, else E_NOTIMPL.
  HRESULT Reserved() override;
  // The finding's row, then its range located by the markup host (the whole target when it
  // cannot be located) (navigate.cpp). E_FAIL without markup host or for a segment the
  // document cannot find, E_POINTER without a finding.
  HRESULT ShowFinding(const MARKUP_KEY *key) override;

  // ---- the window's life ----
  void WmCreate();
  void WmDestroy();
  void WmNcDestroy();
  // The rows that meet clip into dc (client coordinates): background, alternate rows,
  // selection bands, grid lines, then each row's cells and extra column.
  void Paint(HDC dc, const RECT &clip);
  // A visible window's new client width: when it or the row count differs from the last full
  // layout, every row counts as unmeasured and the rows shown are measured again; else only
  // the scroll range and the frame follow.
  void WmSize(int width);
  // 1 when the view window exists, is visible and has a client area.
  int HasClientArea() const;
  void InvalidateView(const RECT *rect);

  // ---- state the other parts and the tests read ----
  HWND Window() const { return hwnd; }
  int CanDropFormat(IDataObject *data);
  // Allowed unless the editor host's settings say no (kind 2: pasting or dropping).
  bool IsEditAllowed(LONG what);
  int ExtraWidth() const;
  double Scale() const { return scale; }
  LONG ThemeFontHeight() const { return themeFontHeight; }
  const LOGFONTW &ViewFont() const { return viewFont; }
  // The font of the segment text, handed to the text view.
  void SetViewFont(const LOGFONTW &font);
  GRID_COLOR Color(DISPID member) const;
  UINT DropRegistrations() const { return dropRegistered; }
  const CRowTable &Rows() const { return rows; }
  iSegmentSource *Source() const { return source; }
  iEditSelection *SelectionObject() const { return selection; }
  IEditDocument *Document() const { return document; }
  // The first row selected in row selection mode, -1 when none is.
  int FirstSelectedRow() const { return selectedRows.empty() ? -1 : static_cast<int>(selectedRows.front()); }
  int PixelsPerInch() const { return pixelsPerInch; }
  SIZE GutterSize() const { return gutter; }
  // The rows' area of a window rectangle: right of the gutter, below the header, 2 pixels in
  // at the right and the bottom (the scroll bar comes off it then).
  void ContentArea(RECT *rect) const;
  // The header's border, column titles and gutter in the window's frame (window
  // coordinates), the scroll bar through the look in the rows' area.
  void DrawFrame(IDrawFrame *frame, const RECT &window, HDC dc);
  // The segments' numbers in their files beside the rows the gutter shows.
  void DrawRowNumbers(IDrawFrame *frame, const RECT &gutterRect, HDC dc);
  // The column titles the status update keeps (title 0 is the first); the header shows
  // title 1 over the source once two are held and title 2 over the target once three are.
  void SetColumnTitles(std::vector<std::u16string> titles);
  // The text over column slot 1 or 2 (the module's texts 206 and 207 without titles).
  std::u16string HeaderTitle(int slot) const;
  bool Shown() const { return shown != 0; }
  void SetShown(bool on) { shown = on ? 1 : 0; }
  HCURSOR CurrentCursor() const { return cursor; }
  // A null cursor: the window class's.
  void SetViewCursor(HCURSOR given);
  int TagMode() const { return source ? static_cast<int>(source->TagMode()) : 0; }
  void SetTagMode(int mode);
  void SetErrorMarker(int on);
  int SetRowSelect(int on);
  // Rows at their estimated heights for the document's row count; the gutter for it; the
  // visible rows requested from the layout worker, which is started when it does not run.
  void InitRows();

  // ---- row layout (layout.cpp) ----
  // Rows [first, end) and the 20 after them measured by the layout worker at the width of
  // rect (the client rectangle when none; an empty one requests nothing); the requested
  // rows count as unmeasured until then. 0.
  int RequestLayout(UINT first, UINT end, const RECT *rect);
  // The rows that meet rect (the client rectangle when none) requested.
  void RequestVisibleRows(const RECT *rect);
  // 1 when rows [first, end) meet the rows the client rectangle shows.
  int AnyRowVisible(UINT first, UINT end);
  // The pixels a line scroll (page scroll) of the scroll bar moves: whole rows.
  int LineScroll(int amount, bool up);
  int PageScroll(int page, bool up);
  // The row's height: 50, or its taller column's text height + 10 + RowLines. A row that
  // cannot be read is 50 high (row 0's failure is logged). edges: E0 to E3.
  int CalcSegment(HDC dc, UINT row, iMallocPool *allocator, const int edges[4], int lines);
  // The column edges E0 to E3 of a client width.
  void ColumnEdges(int clientWidth, int edges[4]) const;
  // The worker's batch stored (under the range lock) unless the rows were reset since it
  // was taken; repaints when a visible row changed; message 0x403 follows a change of the
  // total height or of the rows above the window's top.
  void ApplyRowHeights(UINT first, UINT end, const int *heights, UINT generation);
  // The layout worker's body (argument: the view).
  static DWORD CalcRows(void *view);
  bool LayoutRunning() const { return worker.Running(); }
  // The pending range as the worker will take it.
  void PendingRange(UINT *first, UINT *end);
  // What the layout worker did so far (for the tests and the benchmark).
  struct LAYOUT_COUNTS {
    std::atomic<UINT> taken{0};         // batches taken
    std::atomic<UINT> lastFirst{0};     // first row of the batch taken last
    std::atomic<UINT> applied{0};       // batches stored
    std::atomic<UINT> dropped{0};       // batches measured for rows reset meanwhile
    std::atomic<UINT> measured{0};      // rows measured
    std::atomic<UINT> rangeUpdates{0};  // scroll-range updates (0x403 handled)
  };
  const LAYOUT_COUNTS &LayoutCounts() const { return layoutCounts; }
  // The row table's count and total height, read consistently with the worker's writes.
  UINT RowCount();
  int TotalHeight();
  void CopyRows(CRowTable *out);
  int OriginY() const { return originY; }

  // Column layout of a row in client coordinates (the gutter lies in the frame).
  struct COLUMNS {
    int sourceLeft, sourceRight, targetLeft, targetRight, extraLeft, extraRight;
  };
  COLUMNS ColumnsFor(int clientWidth) const;
  // The row's progress bar and status icons; the number of icon places drawn (5, or 6 with
  // the findings icon when the segment's file is known).
  int DrawExtraColumn(HDC dc, const GRID_PAINT_RESOURCES &resources, UINT row, const RECT &rect);
  // The tops (bottoms) of `count` rows from `first` in window coordinates, moved by offset;
  // rows past the table get the table's total height.
  void RowTops(UINT first, int *out, UINT count, int offset);
  void RowBottoms(UINT first, int *out, UINT count, int offset);
  // The source and target lengths of a row's segment; false when it cannot be read.
  bool GetSegmentLengths(UINT row, UINT *sourceLength, UINT *targetLength);
  // Operation 7 of the editor's segment-error list pane, -1 without it or on failure.
  int GetHostValue();
  // The original text of the segment's newest comment (the comments module's), its length
  // (0 without one).
  UINT GetAutoComment(const SEGMENT_INFO &info, std::u16string *text);
  // Whether the markup host has a finding of the segment.
  bool HasMarkupFor(UINT indexInFile, const WCHAR *fileName);

  // ---- host questions and small operations (viewmore.cpp) ----
  static constexpr UINT kLexiconEvent = 127;   // the user lexicon changed
  static constexpr UINT kPositionEvent = 128;  // the caret moved (data: its TEXT_POSITION)
  // IParserDelta of the object; without one, of a parser the host's language services
  // create. E_NOINTERFACE when the host has none.
  HRESULT QueryParserDelta(IUnknown *object, IParserDelta **out);
  // The caret's record to every pane of the editor window (event 128, the view sending).
  void BroadcastPosition();
  // Once per content: the user lexicon's IBilingualMarkupHost as its second mark provider
  // (a reference the content's owner releases), none without a lexicon; the content is
  // marked as looked up either way.
  void GetMarkupHost(SEGMENT_CONTENT *content);
  // The user lexicon asked of the host again (only while a document is attached).
  void RefreshLexicon();
  IUnknown *UserLexicon() const { return userLexicon; }
  // The range rule of a cell's selection (viewmore.h) in the view's selection mode.
  int SetRange(TEXT_POSITION *range, int anchor, int caret, bool keep) const;
  // Whether a drop at the target must be refused against the drag under way.
  int DropOverlapsSource(TEXT_POSITION *target) const;
  TEXT_POSITION &DragPosition() { return dragPosition; }
  CClickCounter &Clicks() { return clicks; }
  int DragStarted(int x, int y) { return clicks.DragStarted(x, y); }
  void StartClick(int x, int y, DWORD time) { clicks.Start(x, y, time); }
  // The room the content has in a client rectangle: kind 0 its width, kind 1 its height,
  // beside the scroll bars, the gutter and the header; 0 for other kinds.
  int VisibleExtent(int kind, const RECT &client) const;
  // The host's look (the view's own default look without one) ready to draw on dc within
  // rect; the look with a reference.
  HRESULT BeginFramePaint(HDC dc, const RECT *rect, IDrawFrame **out);
  CEditViewWindow &WindowPart() { return window; }

  // ---- hit test, caret and mouse selection (mouse.cpp) ----
  // Hit results and the hit record: column slot 0 left of the grid, 1 source, 2 target,
  // 3 extra column, 4 right of the grid; the row; the character range hit.
  enum : int { kHitNone = 0, kHitRow = 1, kHitCharacter = 4, kHitTag = 5 };
  struct HIT {
    int slot = 0;
    int row = -1;
    int start = 0;
    int end = 0;
    bool unreadable = false;  // the row's segment could not be read
  };
  // Modes of a position change: the row changes, the column within the row, the selection.
  enum : int { kRowChange = 1, kColumnChange = 2, kSelectionChange = 3 };
  static constexpr UINT kCaretEvent = 108;   // the caret or selection moved (GRID_CARET_EVENT)
  static constexpr UINT kSelectEvent = 119;  // select a row, column or range (GRID_SELECT_EVENT)
  // What the point (client coordinates) hits: kHitNone, kHitRow, kHitCharacter or kHitTag.
  int Hittest(int x, int y, HIT *hit);
  // The cell of a column slot in a row (client coordinates), inset as the caret and the cell
  // repaints use it; 1 when it meets the reference (the client rectangle when none)
  // vertically, 0 also for slot 4 and over or a row past the rows.
  int GetCellRect(const RECT *reference, int slot, int row, RECT *out, bool inset);
  // Places and shows the caret in the current cell, or hides it; without force only while
  // the view has the focus.
  void ShowCaret(int show, int force);
  void OnMouseDown(DWORD keys, POINT point);
  // The window's command (sent to the parent) that shows the comment pane; a click on a
  // row's comment mark sends it.
  static constexpr UINT kShowCommentsCommand = 0x8121;
  // True when the point (client coordinates) is on the comment mark of a row.
  bool IsOnCommentMark(POINT point);
  void OnMouseMove(DWORD keys, POINT point);
  void OnMouseUp(DWORD keys, POINT point);
  void ClickAt(int x, int y, int moving, DWORD keys);
  void ClickRows(const HIT &hit, int moving, DWORD keys);
  void ApplyPosition(const TEXT_POSITION &next, int mode, const HIT &hit);
  // The selection within the current cell, limited to its text; 1 when it changed.
  int SelectRange(int anchor, int caret);
  // The current row moves to `row` (stored in field), the selected rows follow, both bands
  // are repainted.
  void SetCurrentRow(int row, int32_t *field);
  void EnsureVisible(int row, int noRelayout);
  // The follow-up of every position change: caret, annotations of the caret segment, status
  // and the caret event to the editor's panes.
  void PositionChanged(int mode, const TEXT_POSITION &position);
  int LastVisibleTop() const { return lastVisibleTop; }
  const std::vector<UINT> &SelectedRows() const { return selectedRows; }
  // The worker's source takes the settings of the view's (under the editor lock).
  void SyncLayoutSource();
  // The colours the selected text is drawn in (text or back colour, 0xBBGGRR); a change
  // repaints the view.
  COLORREF SelectionColor(bool text) const;
  void SetSelectionColor(bool text, COLORREF color);

  // ---- navigation commands and position interface (navigate.cpp) ----
  // Up, Down, Shift+Up, Shift+Down, Page Up, Page Down: true when the id is one of them
  // (with a state object only whether it can run is told, else it runs when it can).
  bool NavigationCommand(UINT command, ICommandState2 *state);
  // The row Page Up (up) or Page Down lands on, -1 when there is none to go to.
  int PageCandidate(bool up);
  // 1 go to row a; 2 select [a, b] in the current source; 3 in the current target; 4 in the
  // target, a and b given in the plain target text. 0, 1413 for a row past the rows, E_FAIL
  // for another kind.
  HRESULT GoTo(int kind, int a, int b);
  void OnSelectEvent(const GRID_SELECT_EVENT *request);
  void OnSelectRangeEvent(const HIT_RECORD *hit);

  // ---- the segment-error panes (events.cpp) ----
  // The caret row's findings into the host's list pane (check, message, value, range).
  void FillErrorPanes();

  // ---- events, document changes and the caret segment's annotations (events.cpp) ----
  // Drops the markup host (and takes the host's again while a document is attached, with
  // this view as its site), the user lexicon asked again, the rows rebuilt from the origin
  // with the caret's row as the one selected row.
  void DocumentDataChanged();
  // The rows rebuilt; keep: the caret and the scroll position come back, else the caret is
  // at row 0 of the target.
  void ReinitRows(bool keep);
  // The scroll range over the rows at the current origin, the frame and a full repaint.
  void ShowRows();
  // The comment pane's edited text written as the caret row's comment.
  void RetrieveComment();
  // The caret row's comment to the comment text pane, its segment to the comment array.
  void UpdateComments();
  // The suggestions of the caret row's finding `number` to the host's suggestion lists;
  // nothing for -1.
  void ShowSegmentErrors(int number);
  // Empties the host's suggestion list (its Clear).
  void ClearSuggestionPane();
  // One finding of the caret row as the panes show it: text "?" and colour red 225 when
  // the markup host gives none, and red 225 for a colour too dark to read.
  struct CARET_FINDING {
    int number = 0;
    std::u16string text, detail, extra;
    COLORREF color = 225;
    bool positioned = false;
    int start = 0, end = 0;
  };
  // The caret row's findings with the fields `wanted` (MARKUP_*) asks for.
  std::vector<CARET_FINDING> CaretFindings(uint32_t wanted);
  static COLORREF FindingColor(uint32_t filled, COLORREF color);

  // ---- commands, selection and text changes (commands.cpp) ----
  // Row selection off, the caret row a row and its column source or target.
  bool IsEditable();
  // The caret column's text and attributes; false when the row cannot be read.
  bool ReadCaretColumn(std::u16string *text, std::vector<DWORD> *marks);
  // Caret steps in the caret column: a CR LF pair is one step; words start where a letter or
  // digit follows something else.
  int PrevCharPos(int p);
  int NextCharPos(int p);
  int PrevWordPos(int p);
  int NextWordPos(int p);
  // The caret's range replaced by the text through an undo item on the host's undo stack
  // (nothing without one, or in row selection mode); the caret position announced.
  void TextChange(const WCHAR *text, int length);
  void InsertText(const WCHAR *text, int length) { TextChange(text, length); }
  // The undo items' replacement: range's anchor..caret of change's row (ordered and clamped
  // to the target) replaced by text; what stood there goes to displaced and range then
  // covers the new text. S_OK, 1 when only hidden characters would change (nothing done),
  // E_FAIL when the row is no row, not a target, cannot be read or written.
  HRESULT SetText(const TEXT_POSITION &change, const UNDO_TEXT &text, TEXT_POSITION *range, UNDO_TEXT *displaced);
  // Moves the target range of `from` to `to`'s anchor within one segment (both with file
  // position and column, both in the target); the moved text keeps its tags. Afterwards
  // `to` covers the moved text and `from` what moved into its place's neighbourhood (the
  // ranges shift by the moved length). S_OK; E_FAIL for positions that do not qualify, a
  // destination inside the range, or a row that cannot be read or written.
  HRESULT SetText(TEXT_POSITION *from, TEXT_POSITION *to);
  // The visible characters around a target range (position with its range): before the
  // anchor and at the caret, each 0 when hidden or outside the text; how many exist.
  int GetCharsAroundCaret(const TEXT_POSITION &position, WCHAR out[2]);
  // A separator and one string item per text with the ids firstId, firstId + 1, … up to
  // lastId; nothing for no texts.
  static void AppendMenuItems(HMENU menu, const std::vector<std::u16string> &texts, UINT firstId, UINT lastId);
  // A message with its {n} placeholders filled into the frame's status bar (pane: interface
  // text 246); nothing without a frame.
  void ShowStatusMessage(const WCHAR *format, const CPrintParam &parameters);
  // The visible characters of [a, b) of a row's column (both clamped); empty when the row
  // is no row or cannot be read.
  std::u16string GetRangeText(UINT row, bool sourceColumn, int a, int b);
  // Whether [a, b) of a row's target (both clamped) holds a tag character; false when the row
  // is no row or cannot be read. Such a range cannot move as text: its tags would be lost.
  bool TargetRangeHoldsTags(UINT row, int a, int b);
  // Selected rows: the old list without `remove` and `add`, then `add`, sorted; 0 exactly
  // when both counts are 0.
  int SetSelection(const UINT *add, UINT addCount, const UINT *remove, UINT removeCount);
  int FindSelectedAtOrBefore(int row) const;
  // Whether a point (column slot = column + 1, row, character position) lies in the
  // selection: its row is selected (row selection mode), or it lies in the caret cell's
  // non-empty range.
  int IsInSelection(int slot, int row, int position) const;
  // The range [a, b] (visible character numbers; negative ones count as past the end)
  // ordered, within the column's text and made stored positions off hidden characters; both
  // 0 when the row is no row or cannot be read.
  void ClampToVisible(int row, bool sourceColumn, UINT *a, UINT *b);
  // Plain-text target positions to coded-text ones through the row's import filter; 1 when
  // converted.
  int ConvertPositions(int row, UINT *positions, UINT count);
  // The callback over the selected rows, or the caret row alone when none is selected.
  void ProcessSelected(void (*callback)(iEditView *view, UINT *rows, UINT count, void *data), void *data);
  bool RowSelectMode() const { return (modeFlags & kRowSelectMode) != 0; }
  // ---- editing commands, typing, the edit checks and the context menu (editing.cpp) ----
  // Cut (203), copy (204) and paste (205): with a state object whether they can run and their
  // menu texts (217 to 219), else they run when they can. S_OK.
  HRESULT ClipboardCommand(UINT command, ICommandState2 *state);
  // 1 when the record's segment may change: always without the host's run filter, else when
  // its SkipSegmentRecord for the segment's check record answers 0 or less.
  int CanEditSegment(const TEXT_POSITION &record);
  // The item (its reference taken over) executed on the host's undo stack outside row mode;
  // when that does not answer S_OK the view tells the editor of event 104 itself (a change
  // made has told it through the stack's context). Then the position is announced.
  void RunUndoItem(IUndoItem *item);
  // WM_CHAR: Backspace runs command 207, Enter puts CR LF, other control characters are
  // ignored, every other character replaces the selection; nothing in row mode.
  void OnChar(WCHAR character, LPARAM keyData);
  void InsertChar(WCHAR character);
  // WM_CONTEXTMENU at a screen point: the grid's menu with the learned translations of an
  // empty target; a chosen translation is put in, any other choice posted as WM_COMMAND.
  void OnContextMenu(POINT point);
  // The learned translations of the current row's source while its target is empty (none
  // without the user lexicon); the number added to the list.
  int GetSuggestions(std::vector<std::u16string> *list);
  // ---- appearance, row-selection mode, scrolling and relayout (scroll.cpp) ----
  // The visible rows requested, the layout worker restarted, the visible rows requested
  // again, the caret shown; the whole window invalidated first. Nothing without a window.
  void RelayoutAll();
  // Only for a visible window: every row counts as unmeasured, the rows shown now and then
  // those shown after that are requested, the scroll range follows and all is repainted.
  void RelayoutFull();
  // The rows the client rectangle shows requested from the layout worker.
  void RequestClientRows();
  // The scroll position that shows `row` at `offset` (window coordinates of its top; row -1:
  // the top), held in the scroll range; the y origin follows, an existing caret moves with
  // it; with repaint a view that should be shown is shown and repainted.
  void KeepAnchor(int row, int offset, bool repaint);
  // The range {0, height of all rows} given to the scroll helper (the origins brought into
  // it), then the frame recomputed. Ignored while an update runs.
  void SetScrollRange();
  // A scroll code of the vertical bar (WM_VSCROLL): lines and pages by whole rows, the thumb
  // to its tracked position.
  void VScroll(int code);
  // A wheel turn (WM_MOUSEWHEEL's delta and keys): each notch the system's wheel lines as
  // row scrolls, with Ctrl a page.
  void WheelScroll(int delta, WORD keys);
  // The scroll helper's vertical move by `distance` pixels (held in the range); the new y
  // origin.
  int ScrollByPixels(int distance);
  // Scroll hooks: the contents moved by (dx, dy) (the rows then shown are requested and the
  // caret follows), the window updated.
  void OnScrollHook(int dx, int dy);
  void OnUpdateHook();
  void WmSetFocus(bool gained);
  void WmShowWindow(bool showing);
  // The 0x402 handler: further 0x402 messages dropped, the worker restarted, the client
  // rows requested.
  void Remeasure();
  bool ExtraWidthIsSet() const { return extraWidthSet; }
  const TEXT_POSITION &CaretRecord() const { return selection->Caret(); }
  // Row mode's steps: the one row selected, the row kept in the window (EnsureVisible), the
  // caret shown or hidden (ShowCaret) and moved with the rows.
  void SelectOnlyRow(int row);
  void KeepRowShown(int row);
  void ShowViewCaret();
  void HideViewCaret();
  void MoveViewCaret(int dx, int dy);

  // ---- status bar texts and the similar-finding search (status.cpp) ----
  static constexpr UINT kSimilarEvent = 120;      // the segments found (GRID_SIMILAR_EVENT)
  static constexpr UINT kFindSimilarEvent = 125;  // find them (GRID_FINDSIMILAR_EVENT)
  // The frame's status panes (0 the row count, 1 the segment and the selected rows, 2 the
  // current column's language, 3 the caret range, 4 and 5 the segment's file) and the
  // column titles over source and target; nothing without the frame's status.
  void UpdateStatus();
  // Event 125: the rows whose findings equal the request's finding and whose targets hold
  // the text selected in the current target, sent as event 120 when there are any.
  void OnFindSimilarEvent(const GRID_FINDSIMILAR_EVENT *request);
  // Appends {row, position, length} for every finding equal to the reference (type,
  // message and value) in a row whose target holds the text; the number appended.
  UINT FindSimilar(const MARKUP_TARGET_INFO &reference, const WCHAR *text, UINT length,
                   std::vector<GRID_SIMILAR_ITEM> *list);

  // ---- the correction compare display (compare.cpp) ----
  // The current row's target in row-selection mode compared with the original the comments
  // module recorded for the segment, drawn into cell through the compare document; 0 (and
  // nothing drawn) without an original, a difference service or a comparison: the caller
  // draws the plain target then.
  int DrawCompareText(HDC dc, UINT row, const WCHAR *target, UINT targetLength, const RECT &cell,
                      const TEXT_POSITION *selected);

 private:
  ~iEditView() override;
  friend class CEditViewWindow;
  HRESULT PropertyColor(DISPID member, WORD flags, DISPPARAMS *params, VARIANT *result);
  HRESULT PropertyInt(int *value, WORD flags, DISPPARAMS *params, VARIANT *result);
  void ApplyTextViewFont();
  // settings: applied from the host's options, past the re-entry guard of SetHost.
  void ApplyErrorMarker(int on, bool settings);
  void AttachDocument(IUnknown *site);
  void ReleaseDocument();
  // One row (paint.cpp): its source and target texts through the text view, with the
  // selection in the current row, and its extra column; a row that cannot be read shows
  // its extra column only.
  void DrawSegment(HDC dc, const GRID_PAINT_RESOURCES &resources, UINT row, int top, int height,
                   const int edges[4]);
  void DrawCell(HDC dc, UINT row, UINT column, const WCHAR *text, const DWORD *marks, const DWORD *styles,
                UINT length, const RECT &cell, const SEGMENT_INFO &info, const TEXT_POSITION *selected);
  bool IsRowSelected(UINT row) const;
  IDrawFrame *Frame();

  CEditViewWindow window;
  int originX = 0;
  std::atomic<int> originY{0};  // the layout worker reads it as its anchor
  DWORD smoothScrolling = 0;
  UINT dropRegistered = 0;
  double scale = 1.0;
  SIZE cell{16, 16};
  SIZE gutter{16, 16};
  LOGFONTW viewFont{};
  // The selection's colours the Selection object set (each text view takes them); -1: unset.
  int64_t selectionColors[2] = {-1, -1};  // text, back
  HCURSOR cursor = nullptr;
  HACCEL accelerators = nullptr;
  std::vector<UINT> selectedRows;
  std::vector<std::u16string> columnTitles;
  CRowTable rows;
  int layoutWidth = 0;
  UINT layoutRows = 0;  // the row count of the last full layout
  int pixelsPerInch = 72;
  GRID_COLOR colors[6];  // table, alternate, selection, row selection, progress done, grid
  LONG themeFontHeight = 0;
  int sourceWidth = 50, targetWidth = 50;
  int extraWidth = 128;
  bool extraWidthSet = false;
  int colLines = 1, rowLines = 1;
  DWORD modeFlags = 0;
  CClickCounter clicks;
  TEXT_POSITION dragPosition;
  DWORD viewFlags = 0;
  std::atomic<UINT> rowGeneration{0};
  // The range lock (an auto-reset event as a binary lock) guards the row table, the pending
  // range and the row generation between this thread and the layout worker. Innermost of the
  // editor's locks (editor/document/doclock.h): it may be taken with or without the editor
  // lock, and while it is held nothing else is taken, called or waited for (not the editor
  // lock, not itself again: it is not recursive). Debug builds check that order.
  void LockRange();
  void UnlockRange();
  // Runs the worker's loop; 0.
  DWORD RunLayout();
  // Takes the editor lock unless the stop event comes first (false then).
  bool LockUnlessStopped();
  int AnyRowVisibleLocked(HWND view, UINT first, UINT end);
  // The 0x403 handler: the queue's further 0x403 messages drained, the rows above the top
  // kept in place, the scroll range set once.
  void UpdateScrollRange();
  struct PENDING {
    UINT first = 0, end = 0;
    HWND window = nullptr;
    int edges[4] = {};
    int rowLines = 1;
  };
  HANDLE rangeLock = nullptr;  // LockRange/UnlockRange: rows, pending, rowGeneration
  PENDING pending;
  CWorkerThread worker;
  std::atomic<int> anchorShift{0};  // content moved above the top, not yet compensated
  LAYOUT_COUNTS layoutCounts;
  // The editor lock (the process-wide one the documents share): taken outside the range lock,
  // never inside it. Guards what the layout worker reads too: document, log, markupHost,
  // textView and both segment sources' settings.
  CDocumentLock lock;
  iEditSelection *selection;
  iMallocHeap *records;
  iMallocPool *pool;
  IEditDocument *document = nullptr;
  iTextView *textView;
  iSegmentSource *source;
  // The layout worker's own source: a paint sets the filter and paint resources of `source`
  // for all its rows, and a batch measured between two of them must not take them away.
  iSegmentSource *layoutSource;
  IBilingualMarkupHost *markupHost = nullptr;
  IUnknown *userLexicon = nullptr;
  ILogFile *log = nullptr;
  int shown = 0;
  IDrawFrame *ownFrame = nullptr;  // the default look, made when the host has none
  bool windowGoing = false;    // the window's WM_DESTROY has run
  bool heldUntilGone = false;  // a reference kept from WM_DESTROY to WM_NCDESTROY

  // ---- hit test, caret and mouse selection ----
  // Reads the row's segment; false (nothing to free) when it cannot be read.
  bool ReadSegment(UINT row, SEGMENT_FULL *segment);
  // The hit widened to whole words (to the whole text) of its cell.
  void WidenToWords(HIT *hit);
  void WidenToCell(HIT *hit);
  void InvalidateCell(int slot, int row);
  // Scrolls the rows by `amount` pixels (down for a positive amount) within the rows.
  void ScrollRowsBy(int amount);
  int pressKind = 0;         // the hit of a pending press
  bool releasing = false;    // a pending press applied at the button's release
  int lastVisibleTop = 0;    // the top of the row last made visible
  // ---- scrolling (scroll.cpp) ----
  // The scroll helper of the view's window: the bar's state, kept track position, frame
  // repainted on redraw; its content moves are the view's scroll hook.
  class CGridScroll final : public vScrollWnd {
   public:
    explicit CGridScroll(iEditView *view) : view(view) { scrollFlags = kNoHorizontal; }
    BOOL ScrollContent(HWND window, int dx, int dy, const RECT *scroll, const RECT *clip) override;
    int SetScrollInfo(HWND window, int bar, const SCROLLINFO *info, BOOL redraw) override;
    DWORD GetShownBars() override;
    int trackPosition = 0;

   private:
    iEditView *view;
  };
  CGridScroll scroller{this};
  HCURSOR savedClassCursor = nullptr;

  // ---- drag and drop of text and tags (dragdrop.cpp) ----
 public:
  // A drag of the pressed selection (kind: the press's hit): a tag as the private record
  // (moved only), else the cell's selected text (the source's copied, the target's copied
  // or moved). When it ends the position from before it comes back unless a drop set one.
  void StartDrag(int kind);
  // Whether a drag that started in this view is under way; the tests and the fuzz target
  // stand for one with SetDragRunning.
  bool DragRunning() const { return dragRunning; }
  void SetDragRunning(bool on) { dragRunning = on; }
  // The drop point under a screen point: the target cell's row and range (the text's end
  // below it); false when the point takes no drop (the source column, outside the rows,
  // the dragged range, a tag outside its row or its neighbours).
  bool LocateDrop(POINTL point, TEXT_POSITION *at);
  // The effect of a drop from the allowed effects and the keys (Ctrl copies, Shift moves).
  DWORD DropEffect(DWORD keyState, DWORD allowed) const;
  // Whether this view's own text drag comes from a target range holding tags: it may be
  // copied but not moved (the dragged text is plain text).
  bool OwnDragHoldsTags();
  // The range a tag at `anchor` of the row's target may move in: after the tag before it
  // (0 without one) up to the tag after it (the text's end without one); both at the anchor
  // when no tag starts there.
  void TagMoveRange(int row, int anchor, int32_t *start, int32_t *end);

 private:
  // An undo item of a drop through the host's undo stack (nothing in row selection mode);
  // a refused one is told with event 104. True when the item did its change.
  bool RunDropItem(IUndoItem *item);
  bool dragRunning = false;
};

// The grid's keyboard table: the 24 accelerators of its moves and clipboard commands.
HACCEL CreateGridAccelerators();
