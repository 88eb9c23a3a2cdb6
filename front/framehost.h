// The frame host: the one object through which the core, and through the core's host chain
// every plug-in, drives the main window; and the frame's window object handed to the core.
#pragma once
#include <atomic>
#include <interfaces/edithost.h>
#include <interfaces/frame.h>
#include <interfaces/proppage.h>
#include <interfaces/tools.h>
#include <interfaces/translate.h>
#include "automation/dispatch.h"
#include "objects/unk.h"

class CFrame;
class biFrameObject2;

// The host's own identity: a caller asks for it to recognise the frame host.
QV_DEFINE_GUID(IID_iFrameHost, 0x4726C923, 0x603F, 0x4373, 0x87, 0x8F, 0x23, 0x45, 0x32, 0xEC, 0x5C, 0x7E);

// The view identifiers, closed set.
enum : UINT {
  VIEW_ERRORTABLE = 224,
  VIEW_PLUGINBAR = 226,
  VIEW_FILTERTREE = 227,
  VIEW_TABLAYOUT = 228,
  VIEW_HTML1 = 229,
  VIEW_HTML2 = 230,
  VIEW_SOURCE = 300,
  VIEW_TARGET = 400,
  VIEW_OPTIONSBAR = 500,
};
// The slot of a view identifier, -1 for any other.
int ViewSlot(UINT id);

// The frame's IWindow: the frame window between WM_NCCREATE and WM_NCDESTROY; every other
// interface comes from the outer object (the host's IFrameHost).
class iWindow final : public bUnk, public IWindow {
 public:
  explicit iWindow(IUnknown *outer);
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }
  HRESULT GetWindow(HWND *window) override;
  // The second slot closes the window (posts WM_CLOSE).
  HRESULT Create() override;
  HRESULT GetWindowRect(RECT *rect) override;
  HRESULT Move(RECT *rect) override;

  void SetHandle(HWND window) { hwnd = window; }
  void DropOuter();
  HWND Handle() const { return hwnd; }

 private:
  HWND hwnd = nullptr;
  IUnknown *outer;
};

class iFrameHost final : public bDispatch,
                         public IFrameHost,
                         public IFrameHostWindow,
                         public IViewHost,
                         public IHostDepends,
                         public ICommandStateHandler2 {
 public:
  static constexpr int kViews = 9;

  explicit iFrameHost(CFrame *frame);
  ~iFrameHost() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  // IDispatchEx
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;

  // IFrameHost
  HRESULT SetTitle(const WCHAR *text) override;
  HRESULT SetBusy(BOOL busy) override;
  HRESULT QueryTableView(REFIID riid, void **ppv) override;
  HRESULT GetStatus(REFIID riid, void **ppv) override;
  HRESULT QuerySourceDisplay(REFIID riid, void **ppv) override;
  HRESULT QueryTargetDisplay(REFIID riid, void **ppv) override;
  HRESULT QueryBar(REFIID riid, void **ppv) override;
  HRESULT QueryPluginToolbar(REFIID riid, void **ppv) override;
  HRESULT EnableFrame(BOOL enable) override;
  HRESULT RebuildMenu() override;
  HRESULT UpdateCommands() override;
  HRESULT SetUILanguage(LANGID language) override;

  // IFrameHostWindow
  HRESULT SetHostWindow(IUnknown *window) override;
  HRESULT TranslateAccelerator(MSG *message) override;

  // IViewHost
  HRESULT CreateView(UINT id, IUnknown *parent, HWND parentWindow, const RECT *rect, IUnknown **view) override;
  HRESULT RemoveView(IUnknown *view) override;
  HRESULT GetView(UINT id, IUnknown **view) override;
  HRESULT SetLayout(UINT layout) override;

  // IHostDepends
  HRESULT SetHost(IUnknown *host) override;
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;

  // ICommandStateHandler2
  HRESULT HandleCommand(UINT command, ICommandState2 *state) override;

  // ---- what the frame calls ----
  HRESULT RouteCommand(IUnknown *window, UINT id);
  HRESULT RouteCommandState(IUnknown *window, UINT id, ICommandState2 *state);
  bool IsViewPane(UINT id);
  // Whether the view has a window and it is shown.
  bool IsViewVisible(UINT id);
  bool ShowViewPane(UINT id, bool show, bool update);
  bool RelayoutPanes();
  void SetTranslator(ITranslateStringW *translator);
  void RefreshViews();
  void ReleaseViews();
  // The tab layout's split view with a new reference, or null.
  ISplitView *SplitView();
  // The status part while somebody holds it (the field's reference), else null.
  IUnknown *StatusPart() const { return status; }
  // Puts a view object into its slot (the slot takes a reference); the views' own classes
  // hand theirs in through CreateView.
  bool PlaceView(UINT id, IUnknown *view);
  LONG BusyCount() const { return busy.load(); }
  CFrame *Frame() const { return frame; }
  IFrameHost *AsFrameHost() { return static_cast<IFrameHost *>(this); }

 private:
  HRESULT ViewFace(UINT id, REFIID riid, void **ppv);
  // A new view part for one of the ids made over the frame's windows or the HTML views.
  biFrameObject2 *MakePart(UINT id);
  HRESULT Revive(IUnknown *existing, IUnknown *parent, HWND parentWindow, const RECT *rect, IUnknown **view);
  void DetachStatus();

  CFrame *frame;
  IFrameHostWindow *attached = nullptr;
  IUnknown *status = nullptr;
  IUnknown *views[kViews] = {};
  ITranslateStringW *translator = nullptr;
  HCURSOR savedCursor = nullptr;
  std::atomic<LONG> busy{0};
};
