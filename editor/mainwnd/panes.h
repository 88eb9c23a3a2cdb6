// The editor window's panes: the list the broadcaster delivers events to, the pane base of
// the editor's panes, their window part with its scroll bars, and a control's state record
// as a pane's command state.
#pragma once
#include <vector>
#include <win32/user.h>
#include <interfaces/editdocument.h>
#include <interfaces/editorwindow.h>
#include <interfaces/proppage.h>
#include <interfaces/tools.h>
#include "automation/dispatch.h"
#include "windows/cmdui.h"
#include "windows/wheelscroll.h"
#include "windows/wnd.h"
#include "objects/unk.h"

// The panes of one window by slot, each held with a reference. Broadcast: OnEvent to every
// pane, then OnAfterEvent to those whose OnEvent answered S_OK. Each pane is held while it
// is called; a pane taken out of the list during a broadcast is not called any more.
class CEditorPanes {
 public:
  CEditorPanes() = default;
  CEditorPanes(const CEditorPanes &) = delete;
  CEditorPanes &operator=(const CEditorPanes &) = delete;
  ~CEditorPanes() { Clear(); }

  // The pane's IEditorEvents is asked for once; E_NOINTERFACE without one.
  HRESULT Add(UINT slot, IUnknown *pane);
  // The pane of a slot taken out (released); false when the slot had none.
  bool Remove(UINT slot);
  bool RemovePane(IUnknown *pane);
  void Clear();
  // The pane of a slot with a reference, else null.
  IUnknown *Pane(UINT slot) const;
  UINT Count() const { return static_cast<UINT>(entries.size()); }
  HRESULT Broadcast(IUnknown *sender, UINT code, void *data);

 private:
  struct ENTRY {
    UINT slot;
    IUnknown *pane;
    IEditorEvents *events;
    UINT serial;
  };
  bool Holds(UINT serial) const;
  std::vector<ENTRY> entries;
  UINT nextSerial = 1;
};

// The rectangle of scroll bar 0 (horizontal) or 1 (vertical) inside a window rectangle
// whose style has WS_HSCROLL / WS_VSCROLL; false (rect empty) for a bar the style lacks.
bool ScrollBarRect(const RECT &window, DWORD style, int bar, RECT *rect);

struct NC_FRAME;
struct IDrawFrame;

// The window part of the editor's panes: a window object whose procedure hands the scroll
// bars' messages to the scroll-bar handling before the message maps see them.
//  - WM_MOUSEACTIVATE gives the window the focus when it does not have it;
//  - non-client size, hit test and paint, the non-client and client button messages,
//    WM_VSCROLL, WM_MOUSEMOVE and WM_MOUSEWHEEL go to HandleScrollMessage; what it does
//    not take goes on through the message maps (and default processing).
// The base's handling: a hit test on a bar answers HTHSCROLL / HTVSCROLL; with a look, the
// non-client frame is drawn by the look's DrawNonClientFrame from the frame record (the
// system's frame when the look declines); WM_VSCROLL and the wheel move the vertical bar
// and call the scroll hooks.
class CScrollPane : public bWnd, protected bWndWheelScroll {
 public:
  // Which bars a content rectangle shows: the window's WS_VSCROLL and WS_HSCROLL bits masked
  // by the caller's mask, with each present bar's SCROLLINFO (SIF_ALL).
  struct SCROLL_STATE {
    DWORD bars = 0;  // WS_HSCROLL | WS_VSCROLL
    SCROLLINFO horizontal{};
    SCROLLINFO vertical{};
  };
  static constexpr DWORD kFrameWantsVertical = 0x200000;

  CScrollPane() = default;
  ~CScrollPane() override;

  static void GetScrollState(HWND window, DWORD mask, SCROLL_STATE *state);
  // HTHSCROLL or HTVSCROLL for a screen point on a bar, else HTNOWHERE.
  static int HitTestBars(HWND window, POINT screen);
  // Has the frame computed again (the bars shown or hidden).
  static void RecalcFrame(HWND window);
  // The window's frame record for the look's non-client drawing: its size, the flags, the
  // window's styles and rectangle (window coordinates), the vertical bar's SCROLLINFO when
  // kFrameWantsVertical is asked.
  static void BuildFrameRecord(HWND window, DWORD flags, NC_FRAME *record);

  // The look that draws the non-client frame (a reference is kept); none: the system's.
  void SetLook(IDrawFrame *look);

  void RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) override;
  // The scroll-bar handling: true when it took the message (its result in *result).
  virtual bool HandleScrollMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result);

  // Hooks a pane overrides (calling these first): the contents scrolled by (dx, dy) pixels
  // or bar units (the base scrolls the client area), the bars' state to update (the base
  // repaints the frame).
  virtual void OnScrollContents(int dx, int dy);
  virtual void OnUpdateScrollState();

 private:
  // The wheel's move of the bar.
  void ScrollContent(HWND window, int dx, int dy, SCROLLINFO *horizontal, SCROLLINFO *vertical) override;
  bool OnVScroll(WPARAM wParam);
  bool PaintFrame();

  IDrawFrame *look = nullptr;
};

// A control's state record (CmdUI) as the ICommandState2 a pane's command handler fills:
// each call goes to the record while it is attached. Detach forgets the record; calls
// through a reference kept later answer E_UNEXPECTED.
class iCmdUIState final : public bUnk, public ICommandState2 {
 public:
  explicit iCmdUIState(vEx *ui) : ui(ui) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Enable(BOOL on) override;
  HRESULT Show(BOOL on) override;
  HRESULT SetCheck(BOOL on) override;
  HRESULT SetRadio(BOOL on) override;
  // The record's tip text (what a toolbar button's tip record keeps).
  HRESULT SetToolTip(const WCHAR *text) override;
  HRESULT SetText(const WCHAR *text) override;
  HRESULT Reserved2() override { return E_NOTIMPL; }
  void Detach() { ui = nullptr; }

 private:
  vEx *ui;
};

// The pane base: IWindow, IEditorPane, IEditorEvents and IHostDepends over a child window,
// IPersist with the pane's class and the script object (IDispatch, IDispatchEx: the
// built-in members; a pane adds its own). Event 117 stores data[0] as the display mode
// (answer 1); every other code E_INVALIDARG. Commands go to the pane's
// ICommandStateHandler2 when it has one.
class bEditorPane : public bDispatch,
                    public IWindow,
                    public IEditorPane,
                    public IEditorEvents,
                    public IHostDepends,
                    public IPersist {
 public:
  // classId: the pane's class (IPersist); none: GetClassID answers E_NOTIMPL.
  explicit bEditorPane(const CLSID *classId = nullptr) : classId(classId) {}
  ~bEditorPane() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bDispatch)

  // IPersist
  HRESULT GetClassID(CLSID *clsid) override;
  // IDispatchEx: the built-in members "valueOf" and "toString"; a pane with members of its
  // own looks them up first.
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;

  // IWindow
  HRESULT GetWindow(HWND *window) override;
  HRESULT Create() override { return E_FAIL; }
  HRESULT GetWindowRect(RECT *rect) override;
  HRESULT Move(RECT *rect) override;
  // IEditorPane: a plain child window of the editor's window class.
  HRESULT CreatePane(HWND parent, const RECT *rect) override;
  HRESULT Reserved() override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG *) override { return S_FALSE; }
  // IEditorEvents
  HRESULT OnEvent(IUnknown *sender, UINT code, void *data) override;
  HRESULT OnAfterEvent(IUnknown *, UINT, void *) override { return S_OK; }
  // IHostDepends: the host is kept with a reference; look-ups go to it.
  HRESULT SetHost(IUnknown *host) override;
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;

  HWND GetHwnd() const { return hwnd; }
  HWND GetParentWindow() const;
  int DisplayMode() const { return displayMode; }
  // A command (state: describe it only) through the pane's ICommandStateHandler2; E_NOTIMPL
  // without one.
  HRESULT RouteCommand(UINT id, ICommandState2 *state);
  // A control's state query: its CmdUI wrapped as an ICommandState2 for the record's
  // command; the wrapper lets go of the record when the handler returns.
  HRESULT RouteCmdUI(vEx *ui);
  void DestroyPaneWindow();

 protected:
  HWND hwnd = nullptr;
  IUnknown *host = nullptr;
  int displayMode = 0;

 private:
  const CLSID *classId;
};
