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

// The page list of a bar; the plug-in bar and the filter-tree bar have the same four.
struct IFrameOptionsBar : IUnknown {
  virtual HRESULT SetPages(IUnknown *const *pages, ULONG count) = 0;
  virtual HRESULT GetPage(ULONG index, IUnknown **page) = 0;
  virtual HRESULT RemovePage(ULONG index) = 0;
  virtual HRESULT InsertPage(ULONG index, IUnknown *page) = 0;
};
struct IPluginBar : IFrameOptionsBar {};
struct IFilterTreeBar : IFrameOptionsBar {};
