// The main program's frame host and the parts of the main window the core drives
// through it: table view, status, bars and the chain of host windows.
#pragma once
#include <win32/com.h>

QV_DEFINE_GUID(IID_IFrameHost, 0x8D697237, 0x5E61, 0x4A6E, 0xBC, 0xCD, 0xA2, 0xB9, 0x39, 0x60, 0x77, 0xB1);
QV_DEFINE_GUID(IID_IFrameHostWindow, 0x3CE77476, 0xF05D, 0x431D, 0x84, 0xF4, 0x05, 0x4E, 0x3A, 0x3D, 0x2C, 0xC9);
QV_DEFINE_GUID(IID_IFrameTable, 0xF48A332F, 0xE396, 0x49C7, 0x93, 0x66, 0x4A, 0x08, 0x44, 0xA0, 0x64, 0xF9);
QV_DEFINE_GUID(IID_IFrameStatus, 0xB97FDA0F, 0x8B29, 0x4B98, 0xAF, 0x9B, 0xA8, 0xA8, 0x5E, 0x14, 0xB0, 0x59);
QV_DEFINE_GUID(IID_IFrameOptionsBar, 0x678D964A, 0xA1F8, 0x4DE0, 0xA1, 0x68, 0x74, 0x6B, 0xFC, 0x1E, 0x2D, 0x7C);
QV_DEFINE_GUID(IID_IPluginBar, 0xBB882B12, 0xBBB2, 0x47F7, 0xB4, 0xC3, 0x0A, 0x18, 0x14, 0x54, 0x50, 0x08);
QV_DEFINE_GUID(IID_IFilterTreeBar, 0xFFD3408C, 0x6453, 0x48CA, 0x84, 0x84, 0x11, 0xB3, 0x33, 0xC6, 0x31, 0x52);

#include <win32/winmsg.h>
#include <win32/gdi.h>

struct IFrameHost : IUnknown {
  virtual HRESULT SetTitle(const WCHAR *text) = 0;
  virtual HRESULT SetBusy(BOOL busy) = 0;
  virtual HRESULT QueryTableView(REFIID riid, void **ppv) = 0;
  virtual HRESULT GetStatus(REFIID riid, void **ppv) = 0;
  virtual HRESULT QuerySourceDisplay(REFIID riid, void **ppv) = 0;
  virtual HRESULT QueryTargetDisplay(REFIID riid, void **ppv) = 0;
  virtual HRESULT QueryBar(REFIID riid, void **ppv) = 0;
  virtual HRESULT QueryPluginToolbar(REFIID riid, void **ppv) = 0;
  virtual HRESULT EnableFrame(BOOL enable) = 0;
  virtual HRESULT RebuildMenu() = 0;
  virtual HRESULT UpdateCommands() = 0;
  virtual HRESULT SetUILanguage(LANGID language) = 0;
};

// A tool bar of the frame that shows the buttons of one client: the records (64-bit
// TBBUTTON layout, 32 bytes each, followed by their texts; a record's text field is the
// byte offset of its text from the start of the buffer) with their image strip; the client
// answers the commands and their states through its IFrameClient.
QV_DEFINE_GUID(IID_IClientToolBar, 0x8328E73C, 0x6FA3, 0x45DE, 0xAE, 0xD0, 0x52, 0xEB, 0xA9, 0xFF, 0x30, 0xF4);
struct IClientToolBar : IUnknown {
  virtual HRESULT SetButtons(const BYTE *records, int recordCount, HBITMAP images, int imageCount) = 0;
  // The client whose commands the buttons send (null detaches).
  virtual HRESULT SetClient(IUnknown *client) = 0;
  // Asks the client for the buttons' states again.
  virtual HRESULT Refresh() = 0;
};

// A segment display of the main window: its text and its selection, in characters of
// the shown text.
QV_DEFINE_GUID(IID_IFrameSourceDisplay, 0xFACE00BC, 0xA78C, 0x4176, 0x99, 0xDD, 0x78, 0xD9, 0x58, 0xF9, 0x96, 0xE3);
QV_DEFINE_GUID(IID_IFrameTargetDisplay, 0x13470F4D, 0x191D, 0x4DB8, 0x9F, 0x93, 0xBD, 0x33, 0x80, 0x49, 0xC7, 0x5D);
struct IFrameSegmentDisplay : IUnknown {
  virtual HRESULT SetText(const WCHAR *text) = 0;
  virtual HRESULT SetRtf(const char *rtf) = 0;
  virtual HRESULT GetSelection(LONG *start, LONG *end) = 0;
  virtual HRESULT SetSelection(LONG start, LONG end) = 0;
};

// Chains host windows: the frame forwards to the window object kept here.
struct IFrameHostWindow : IUnknown {
  virtual HRESULT SetHostWindow(IUnknown *window) = 0;
  virtual HRESULT TranslateAccelerator(MSG *message) = 0;
};

// The error table: style bits 1 and 2, data (ITableDataW or tree-list data), events
// (ITableDataNotify or tree-list events), selection and font.
struct IFrameTable : IUnknown {
  virtual HRESULT SetStyle(DWORD flags) = 0;
  virtual HRESULT GetStyle(DWORD *flags) = 0;
  virtual HRESULT SetData(IUnknown *data) = 0;
  virtual HRESULT SetEvents(IUnknown *events) = 0;
  virtual HRESULT GetSelection(LONG *row, LONG *column) = 0;
  virtual HRESULT SetSelection(LONG row, LONG column) = 0;
  virtual HRESULT SetFont(const LOGFONTW *font) = 0;
};

struct IFrameStatus : IUnknown {
  virtual HRESULT SetPaneText(const WCHAR *pane, const WCHAR *text) = 0;
  virtual HRESULT SetProgress(DWORD done, DWORD total, const WCHAR *text) = 0;
  virtual HRESULT SetText(int column, const WCHAR *text) = 0;
};

// ---- the panes of the main window ----------------------------------------------------------
QV_DEFINE_GUID(IID_ISplitView, 0x2679B8CF, 0xA557, 0x8CB5, 0xAA, 0xBB, 0x5A, 0xB4, 0x51, 0x59, 0x07, 0xEF);
QV_DEFINE_GUID(IID_ISplitItem, 0x640F8AB6, 0x04A3, 0xF389, 0x95, 0x51, 0x69, 0x7E, 0x21, 0xD2, 0xC4, 0xDB);
QV_DEFINE_GUID(IID_IWindowUI, 0xC4EF382F, 0x091E, 0x6309, 0x91, 0x8E, 0x5F, 0xB4, 0x53, 0xD2, 0x56, 0x0A);
QV_DEFINE_GUID(IID_IFrameObject, 0xC03D3407, 0x3C2A, 0x4DF8, 0xA8, 0xCD, 0x50, 0xC3, 0xE6, 0x32, 0xFE, 0x3E);

// A pane of a split view, named by its pane id; handed out by the add operations and taken
// back as the relative pane.
struct ISplitItem : IUnknown {};

// A window arranged as a tree of panes, each made by the host's view of the same id. The
// arrangement as bytes: per node in pre-order its 32-bit flags, then for a pane its id, for
// a split its bar position and a byte of the parts that follow (bit 0 first, bit 1 second).
struct ISplitView : IUnknown {
  virtual HRESULT SetLayout(const BYTE *bytes, ULONG count) = 0;
  // The bytes behind `reserved` leading bytes the caller fills, allocated with `allocator`.
  virtual HRESULT GetLayout(IMalloc *allocator, ULONG reserved, BYTE **bytes, ULONG *count) = 0;
  virtual HRESULT Clear() = 0;
  virtual HRESULT Relayout() = 0;
  virtual HRESULT AddPaneLeft(UINT id, IUnknown *relative, IUnknown **item) = 0;
  virtual HRESULT AddPaneAbove(UINT id, IUnknown *relative, IUnknown **item) = 0;
  virtual HRESULT AddPaneRight(UINT id, IUnknown *relative, IUnknown **item) = 0;
  virtual HRESULT AddPaneBelow(UINT id, IUnknown *relative, IUnknown **item) = 0;
  virtual HRESULT AnchorStart(IUnknown *relative) = 0;
  virtual HRESULT AnchorEnd(IUnknown *relative) = 0;
  virtual HRESULT ShowPane(IUnknown *object, BOOL show, BOOL update) = 0;
  virtual HRESULT GetItem(IUnknown *object, IUnknown **item) = 0;
};

// A window's list state: flag 2 reads it back from the control, flag 4 pushes it there.
struct IWindowUI : IUnknown {
  virtual HRESULT Update(DWORD flags, IUnknown *window) = 0;
};

// A part of the main window handed to the core as a view.
struct IFrameObject : IUnknown {
  // Texts and data again after the interface language changed.
  virtual HRESULT Refresh() = 0;
  virtual HRESULT Create(IUnknown *parent, HWND parentWindow, const RECT *rect) = 0;
  // The view is handed out again while its window still exists.
  virtual HRESULT Activate() = 0;
};

// The page list of a bar; the plug-in bar and the filter-tree bar have the same four.
struct IFrameOptionsBar : IUnknown {
  virtual HRESULT SetPages(IUnknown *const *pages, ULONG count) = 0;
  virtual HRESULT GetPage(ULONG index, IUnknown **page) = 0;
  virtual HRESULT RemovePage(ULONG index) = 0;
  virtual HRESULT InsertPage(ULONG index, IUnknown *page) = 0;
};
struct IPluginBar : IFrameOptionsBar {};
struct IFilterTreeBar : IFrameOptionsBar {};

// ---- segment displays as pages ---------------------------------------------------------------
// Any segment display answers these two; the source and target displays also answer the
// source and target identifiers above and below.
QV_DEFINE_GUID(IID_IFrameSegmentDisplay, 0xFD0945E7, 0x1FDB, 0xA932, 0xB8, 0x16, 0xC4, 0x64, 0xC6, 0x60, 0x63, 0x9C);
QV_DEFINE_GUID(IID_IFrameSegmentHTMLView, 0x1BF2EA1B, 0xD4BD, 0x54F1, 0xB2, 0xA2, 0xD2, 0xB9, 0x07, 0xCF, 0x54, 0x3C);
QV_DEFINE_GUID(IID_IFrameSourceHTMLView, 0x39B65D9E, 0xD020, 0xDD1E, 0x83, 0x11, 0x1C, 0x9F, 0x08, 0x36, 0x29, 0x1D);
QV_DEFINE_GUID(IID_IFrameTargetHTMLView, 0x7B78B18F, 0x9BC1, 0xCBF4, 0x8E, 0x6B, 0x75, 0x96, 0xA8, 0xFC, 0x9E, 0xDA);
QV_DEFINE_GUID(IID_IFrameDisplayEx, 0x1D5F4FDE, 0x2682, 0x4A4A, 0xA4, 0x1D, 0xA5, 0xBF, 0xD4, 0x7D, 0xC9, 0xF1);

// A segment display's page, written piece by piece: BeginDocument, WriteStyle, BeginBody,
// WriteText/WriteBytes/WriteMarkup, EndBody, EndDocument (which shows it). A call in the
// wrong state answers S_FALSE and writes nothing; a display that shows no pages E_FAIL.
struct IFrameSegmentHTMLView : IUnknown {
  virtual HRESULT BeginDocument() = 0;
  virtual HRESULT EndDocument() = 0;
  virtual HRESULT WriteStyle(const WCHAR *text) = 0;
  virtual HRESULT BeginBody() = 0;
  virtual HRESULT EndBody() = 0;
  // The text escaped for HTML (ASCII with character references).
  virtual HRESULT WriteText(const WCHAR *text, int count) = 0;
  virtual HRESULT WriteBytes(const BYTE *bytes, int count) = 0;
  // Markup: each unit as one byte, its low 8 bits.
  virtual HRESULT WriteMarkup(const WCHAR *text, int count) = 0;
};

// The main window's segment displays: the range to highlight (the first argument is not used).
struct IFrameDisplayEx : IUnknown {
  virtual HRESULT SetHighlight(const char *unused, LONG start, LONG end) = 0;
};
