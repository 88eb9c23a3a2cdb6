// The editor's application object (what the core drives: "CanOpen", "AppWindow", "Quit",
// IOleObject::Close, IHostDepends) and its window object: one frame window with the pane
// slot 10100 and a status bar, the commands Save, Undo and Redo on one undo stack, and the
// host services the document and the panes ask of the window.
#pragma once
#include <string>
#include <vector>
#include <interfaces/editdocument.h>
#include <interfaces/comments.h>
#include <interfaces/editorwindow.h>
#include <interfaces/frame.h>
#include <interfaces/markup.h>
#include <interfaces/plugin.h>
#include <interfaces/tools.h>
#include <interfaces/proppage.h>
#include "automation/tabledispatch.h"
#include "mainwnd/errorpanes.h"
#include "mainwnd/panes.h"
#include "objects/oleobject.h"
#include "objects/undo.h"

class iDocument;
class iSegmentFilter;
class CEditorFrame;
class CSearchBar;
class CReplaceBar;
class CFilterPane;

// Command numbers of the window.
enum : UINT { kCmdSave = 0xE103, kCmdUndo = 0xE12B, kCmdRedo = 0xE12C };
// The search commands: the search bar (Ctrl+F), the replace bar (Ctrl+H), the next and the
// previous hit (F3, Shift+F3) and the filter pane shown or hidden.
enum : UINT { kCmdFind = 0xE123, kCmdReplace = 0xE124, kCmdFindNext = 0xE128, kCmdFindPrevious = 0xE129,
              kCmdFilterPane = 0xE12D };
// Shows or hides the comment pane beside the grid (also Ctrl+Shift+M and the grid's menu).
constexpr UINT kCmdComments = 0x8120;
// Shows the comment pane (a row's comment mark clicked).
constexpr UINT kCmdShowComments = 0x8121;
// The grid's Pass corrections (Ctrl+D): the changed segments' corrections to the error list.
constexpr UINT kCmdPassCorrections = 209;
// Shows or hides the segment-error panes under the grid (also Ctrl+Shift+E).
constexpr UINT kCmdErrorPanes = 0x8122;
// The frame's own interface texts.
constexpr UINT IDS_SAVE_QUESTION = 330;
constexpr UINT IDS_EDITOR_TITLE = 331;
constexpr UINT IDS_SAVE_FAILED = 332;
constexpr UINT IDS_SAVED_FILES = 345;  // "Saved: {1}", the names of the files written

class CEditorWindow final : public bUnk,
                            public bTableDispatch,
                            public bIOleObject,
                            public IWindow,
                            public IHostDepends,
                            public IEditorBroadcast,
                            public IEditOptions,
                            public IEditFocus,
                            public IBilingualMarkupSite,
                            public IFrameHostWindow,
                            public IFrameStatus,
                            public IFrameClient,
                            public ICommandStateHandler2,
                            public ICommentSelection {
 public:
  CEditorWindow();
  ~CEditorWindow() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // Script members: "hwnd" (0 or the frame window) and "Create"(integer).
  HRESULT GetHwndMember(DISPPARAMS *params, VARIANT *result);
  HRESULT CreateMember(DISPPARAMS *params, VARIANT *result);
  // "hwnd" is also read as a call with a result (method and property get together).
  HRESULT InvokeUnknownMethod(DISPID id, DISPPARAMS *params, VARIANT *result) override;

  // IHostDepends: the core's host connector; the look-up answers the window's services and
  // forwards every other one to the core.
  HRESULT SetHost(IUnknown *host) override;
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;
  // IEditorBroadcast: the window's own handling (filter events), then every pane.
  HRESULT Broadcast(IUnknown *sender, UINT code, void *data) override;
  // IEditOptions
  HRESULT Reserved() override { return E_NOTIMPL; }
  HRESULT GetOption(UINT option, int *value) override;
  // IEditFocus
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT Reserved3() override { return E_NOTIMPL; }
  HRESULT Reserved4() override { return E_NOTIMPL; }
  HRESULT Reserved5() override { return E_NOTIMPL; }
  HRESULT GotFocus(IUnknown *pane) override;
  HRESULT LostFocus(IUnknown *pane) override;
  // IBilingualMarkupSite: the finding's file loaded when the document lacks it, then event
  // 119 for the segment's row, and the finding handed to the grid pane when it shows
  // findings itself (its row and its located range).
  HRESULT ShowFinding(const MARKUP_KEY *key) override;
  // IFrameHostWindow (docked: the main program's frame passes its keys)
  HRESULT SetHostWindow(IUnknown *window) override;
  HRESULT TranslateAccelerator(MSG *message) override;
  // IFrameStatus over the status bar
  HRESULT SetPaneText(const WCHAR *pane, const WCHAR *text) override;
  HRESULT SetProgress(DWORD done, DWORD total, const WCHAR *text) override;
  HRESULT SetText(int column, const WCHAR *text) override;
  // ICommandStateHandler2: Save, Undo, Redo and the comment pane (with a state object only
  // described; the pane's command is checked while the pane is shown); any other command
  // goes to the grid pane (Pass corrections, Ctrl+D, among them)
  HRESULT HandleCommand(UINT command, ICommandState2 *state) override;
  // ICommentSelection: the comment picked in the comment pane selects its segment's row in
  // the panes (event 119), as a finding does; no comment, or one whose file the document
  // does not hold, selects nothing (S_FALSE).
  HRESULT OnCommentSelected(ICommentArray *pane, ULONG index) override;
  // IFrameClient (docked: the main program's frame routes its commands and their states;
  // QueryClose asks about unsaved edits). What the docked editor does not offer answers
  // E_NOTIMPL.
  HRESULT SetFrameHost(IUnknown *) override { return E_NOTIMPL; }
  HRESULT GetMenu(HMENU *) override { return E_NOTIMPL; }
  HRESULT OnCommand(IUnknown *window, UINT id) override;
  HRESULT GetCommandState(IUnknown *window, UINT id, ICommandState2 *state) override;
  HRESULT QueryClose() override;
  HRESULT IsBusy() override { return S_FALSE; }
  HRESULT Start() override { return E_NOTIMPL; }
  HRESULT ApplySettings() override { return E_NOTIMPL; }
  HRESULT ProcessCommandLine(const WCHAR *) override { return E_NOTIMPL; }
  // IOleObject (docked in a tab of the main window): in-place activation or showing makes
  // the frame as a child of the given window at the given place; hiding hides it.
  HRESULT DoVerb(LONG verb, MSG *message, IOleClientSite *site, LONG index, HWND parent, LPCRECT rect) override;
  // IWindow: the frame window
  HRESULT GetWindow(HWND *window) override;
  HRESULT Create() override { return CreateFrame(nullptr) ? S_OK : E_FAIL; }
  HRESULT GetWindowRect(RECT *rect) override;
  HRESULT Move(RECT *rect) override;

  // ---- for the application object ----
  // The frame window (top level, or a child of parent); its handle, null on failure.
  HWND CreateFrame(HWND parent);
  HWND Frame() const;
  // The save question for unsaved edits: S_OK when closing may go on (saved or
  // discarded), OLE_E_PROMPTSAVECANCELLED when the user cancelled or the save failed.
  HRESULT PrepareClose(DWORD option);
  // Saves every file of the document that has edits (backups as the options say), and the
  // comments when the comments object is the editor's own; a save that did not write them
  // all is told to the user. The save's result.
  HRESULT SaveDocuments();
  // Destroys the frame and lets go of the panes' windows.
  void CloseFrame();
  // After a close that saved or discarded: an empty document in place of the old one and
  // an empty undo stack.
  void CloseDocuments();
  // Lets go of the core's host, the panes and the document.
  void Shutdown();
  // A key message as one of the window's commands: S_OK when it was one.
  HRESULT TranslateKey(const MSG &message);
  // A key message of a pane's window (or a window inside it) offered to that pane's keys
  // (IEditorPane); S_OK when the pane took it, else S_FALSE.
  HRESULT TranslatePaneKey(MSG *message);

  // Shows (hides) the comment pane's page at the frame's right; false when there is no pane
  // or no frame to show it in.
  bool ShowCommentPane(bool show);
  // The comment pane's page window while it is shown, else null.
  HWND CommentPaneWindow() const;
  // Shows (hides) the segment-error panes under the grid; false without a frame.
  bool ShowErrorPanes(bool show);
  // The segment-error panes (their window while shown).
  CSegmentErrorPanes *ErrorPanes() const { return errorPanes; }
  HWND ErrorPanesWindow() const;

  // ---- state ----
  iDocument *Document() const { return document; }
  iUndo *UndoStack() const { return undo; }
  iSegmentFilter *SegmentFilter() const { return filter; }
  CEditorPanes &Panes() { return panes; }
  CSearchBar *SearchBar() const { return searchBar; }
  CReplaceBar *ReplaceBar() const { return replaceBar; }
  CFilterPane *FilterPane() const { return filterPane; }
  // Puts a pane into a slot (made in the frame when it exists); the pane gets the window
  // as its host.
  HRESULT SetPane(UINT slot, IUnknown *pane);
  // Loads the project's files when the document has none: the host's files, announced.
  bool LoadProjectFiles();
  // The keys go to the segment grid when it is shown (the frame passes its focus on).
  void FocusGrid();
  const std::u16string &StatusText() const { return statusText; }
  void SetOption(UINT option, int value);

 private:
  friend class CEditorFrame;
  IUnknown *HostObject() { return static_cast<IHostDepends *>(this); }
  void FitPanes();
  void CreatePaneWindow(IUnknown *pane);
  HRESULT TranslateKeyOfPane(UINT slot, MSG *message);
  // The search bar, the replace bar and the filter pane in their slots (made hidden).
  void MakeSearchPanes();
  // A search command carried out (Find, Replace, next or previous hit, filter pane).
  HRESULT SearchCommand(UINT command);
  bool Enabled(UINT command);
  void ShowTitle(const EDITEVENT_PROJECT &project);
  // Becomes (stops being) the site of the core's markup host.
  void JoinMarkupHost();
  void LeaveMarkupHost();
  HRESULT QueryComments(REFIID riid, void **ppv);
  // A service of the core (its host chain, else its connector); E_NOINTERFACE without.
  HRESULT CoreService(REFIID riid, void **ppv);
  // A command the window does not know, for the grid pane (E_NOTIMPL when it is none of
  // the grid's either).
  HRESULT GridCommand(UINT command, ICommandState2 *state);
  // The comments object is the editor's own (no core offers one) and holds unsaved comments.
  bool OwnCommentsModified();

  IUnknown *host = nullptr;     // the core's host connector (reference held)
  IUnknown *hostWindow = nullptr;  // the frame's host window while docked
  CEditorFrame *frame = nullptr;
  iDocument *document = nullptr;
  iUndo *undo = nullptr;
  iSegmentFilter *filter = nullptr;
  CEditorPanes panes;
  CSearchBar *searchBar = nullptr;    // the panes of their slots (references held)
  CReplaceBar *replaceBar = nullptr;
  CFilterPane *filterPane = nullptr;
  IUnknown *focusPane = nullptr;  // not held
  IUnknown *markupHost = nullptr;  // the core's markup host this window is the site of
  IUnknown *comments = nullptr;    // the comments module's object (loaded by name)
  ICommentArray *commentPane = nullptr;  // the window's one comment pane, made on first look-up
  bool commentsTried = false;
  IPropertyPage *commentPage = nullptr;  // the pane's page while it is active in the frame
  bool commentsShown = false;
  CSegmentErrorPanes *errorPanes = nullptr;
  bool errorPanesShown = false;
  // Finding `number` of a grid row shown as a finding of the error list is.
  void ShowRowFinding(int row, int number);
  bool ownComments = false;  // the editor loaded the comments module itself
  // backups, tag mode, error marks: the grid takes the marks' switch over from here, so marks
  // start shown as the grid's own switch does.
  int options[3] = {1, 0, 1};
  std::u16string statusText;
  static DISP_METHOD_ROW methods_[1];
  static DISP_PROPERTY_ROW properties_[1];
};

class CEditorApp final : public bUnk, public bTableDispatch, public bIOleObject, public IHostDepends {
 public:
  CEditorApp();
  ~CEditorApp() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  HRESULT CanOpenMember(DISPPARAMS *params, VARIANT *result);
  HRESULT QuitMember(DISPPARAMS *params, VARIANT *result);
  HRESULT GetAppWindowMember(DISPPARAMS *params, VARIANT *result);

  // Non-zero when a filter of the module list scores the path above 0.
  int CanOpen(const WCHAR *path);
  void Quit();

  // IOleObject: OLECLOSE_PROMPTSAVE asks about unsaved edits (cancel: refused),
  // OLECLOSE_SAVEIFDIRTY saves, OLECLOSE_NOSAVE discards; the window goes.
  HRESULT Close(DWORD option) override;
  // IHostDepends
  HRESULT SetHost(IUnknown *host) override;
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;

  CEditorWindow *Window() const { return window; }

 private:
  CEditorWindow *window;
  static DISP_METHOD_ROW methods_[2];
  static DISP_PROPERTY_ROW properties_[1];
};
