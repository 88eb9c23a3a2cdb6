// tbiDlg / biDlg: dialogs that scripts and other modules drive. One object is at once a
// class-library dialog with anchoring and command state, a scriptable object ("DoModal",
// "Close", "Visible"), a host-dependent object, a window object and a drop target that hands
// drags to the child control under the mouse. Its position is kept in the user's profile
// under "wpos"; it stays hidden until the position has been restored.
#pragma once
#include <functional>
#include <type_traits>
#include "automation/dispatch.h"
#include "interfaces/proppage.h"
#include "objects/arr.h"
#include "objects/unk.h"
#include "windows/cmdui.h"
#include "windows/dlg.h"
#include "windows/objinfo.h"
#include "windows/resize.h"
#include "windows/tabdialog.h"

class bMultiLangModule;
struct ITranslateStringW;

// Posted after creation to a dialog in the library's modal loop: restore, show, focus.
constexpr UINT WM_QV_SHOWDIALOG = 0x8016;

// Flags of a scriptable dialog.
constexpr DWORD SDF_FIXEDWIDTH = 0x1;
constexpr DWORD SDF_FIXEDHEIGHT = 0x2;
constexpr DWORD SDF_SHOWN = 0x4;    // shown by the show-and-activate step
constexpr DWORD SDF_SHOWING = 0x8;  // the show notification runs

// Scripting members, numbered from 3.
enum : DISPID { SDDISPID_DOMODAL = 3, SDDISPID_CLOSE = 4, SDDISPID_VISIBLE = 5 };

// The scripting members every scriptable dialog shares.
inline constexpr const WCHAR *kDialogMembers = u"DoModal,Close,Visible";

// The window of the host's frame (IFrameHost answering IWindow); null without one.
HWND HostFrameWindow(IUnknown *host);

// The shared members for a dialog whose window is window: "DoModal" runs doModal with
// argument 0 as the owner (defaultOwner() when it names none) and answers its result;
// "Close" runs close with argument 0 (IDCANCEL when missing) while the window exists;
// "Visible" answers whether the window is shown. DISP_E_MEMBERNOTFOUND for other members.
HRESULT InvokeDialogMember(DISPID id, DISPPARAMS *params, VARIANT *result, HWND window,
                           const std::function<HWND()> &defaultOwner, const std::function<int(HWND)> &doModal,
                           const std::function<void(int)> &close);

// The value name of the stored placement.
inline constexpr const WCHAR *kPlacementValue = u"wpos";

// Where a stored placement goes: the rectangle (relative to origin) shifted, never resized,
// into the work area of the monitor at its centre. False for an empty or inverted rectangle
// and for one that cannot be placed in screen coordinates.
bool PlaceStoredRect(const RECT &stored, POINT origin, RECT *placed);

template <class D>
class tbiDlg : public bDispatch,
               public IHostDepends,
               public IWindow,
               public IDropTarget,
               public D,
               public dlgResize,
               public vUIwnd,
               public biObjectInfo {
 public:
  // texts: the module's interface texts (accelerators, icon, message-box instance); may be null.
  // A dialog base made from the module's templates (the tab dialog) gets them too.
  explicit tbiDlg(bMultiLangModule *texts);
  ~tbiDlg() override;

  // ---- IUnknown (every part) ----
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  // ---- scripting ----
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;

  // ---- IHostDepends ----
  HRESULT SetHost(IUnknown *newHost) override;
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;

  // ---- IWindow ----
  HRESULT GetWindow(HWND *window) override;
  HRESULT Create() override { return E_NOTIMPL; }
  HRESULT GetWindowRect(RECT *rect) override;
  HRESULT Move(RECT *) override { return E_NOTIMPL; }

  // ---- IDropTarget ----
  HRESULT DragEnter(IDataObject *data, DWORD keyState, POINTL point, DWORD *effect) override;
  HRESULT DragOver(DWORD keyState, POINTL point, DWORD *effect) override;
  HRESULT DragLeave() override;
  HRESULT Drop(IDataObject *data, DWORD keyState, POINTL point, DWORD *effect) override;

  // ---- the dialog's virtual operations ----
  virtual HRESULT OnDragEnter(HWND child, IDataObject *data, DWORD keyState, POINT point, DWORD *effect);
  virtual HRESULT OnDragOver(HWND child, DWORD keyState, POINT point, DWORD *effect);
  virtual HRESULT OnDragLeave(HWND child);
  virtual HRESULT OnDrop(HWND child, IDataObject *data, DWORD keyState, POINT point, DWORD *effect);
  // The scripting members of this level; a derived class numbers its own from here.
  virtual int GetMemberCount() { return 3; }
  // Derived classes run their template modally and return the result.
  virtual int DoModal(HWND owner);
  // Derived classes create the dialog as a child window and return it.
  virtual HWND Create(HWND parent);
  virtual void RestorePlacement(const WCHAR *section);
  virtual void OnOK() {}
  virtual void OnCancel() {}
  // 1 when the accelerator table translated the message for the dialog.
  virtual int TranslateAccelerator(MSG *msg);
  virtual void SavePlacement(const WCHAR *section);
  virtual void UpdateControls(DWORD direction);

  // ---- the dialog part ----
  int PreTranslateMessage(MSG *msg) override;
  void DefaultProcessing() override {}
  const MessageMap *GetMessageMap() override { return &map_; }
  void OnInitDialog() override;
  void Close(int code) override;
  bool IsOwnControl(HWND window, DWORD direction) override;

  // ---- helpers for derived classes ----
  HACCEL LoadAccelerators(UINT id);
  int MessageBox(const WCHAR *text, const WCHAR *caption, UINT style, UINT iconId);
  HWND GetFrameWindow();
  HWND GetOwnerWindow(HWND window);
  HRESULT GetTranslator(ITranslateStringW **out);
  const WCHAR *TranslateText(const WCHAR *text, const WCHAR *group);
  void TranslateControls(HWND window, const WCHAR *group);
  int ReadProfileBinary(const WCHAR *section, const WCHAR *name, void *buffer, int size);
  int WriteProfileBinary(const WCHAR *section, const WCHAR *name, const void *data, int size);
  int ReadProfileText(const WCHAR *section, const WCHAR *name, tArr<WCHAR> &text);
  int WriteProfileText(const WCHAR *section, const WCHAR *name, const WCHAR *text);
  int ReadProfileBlob(const WCHAR *section, const WCHAR *name, tArr<BYTE> &bytes);

  void SetPlacementKey(const WCHAR *section);
  const WCHAR *PlacementKey() const { return placementKey ? placementKey : u""; }
  DWORD Flags() const { return flags; }
  void SetSizeFlags(DWORD fixed) { flags = (flags & ~(SDF_FIXEDWIDTH | SDF_FIXEDHEIGHT)) | (fixed & 3); }
  HACCEL Accelerators() const { return accelerators; }
  IUnknown *Host() const { return host; }

  // ---- handlers of the map ----
  void OnSize(WPARAM *wParam, LPARAM *lParam);
  void OnPaint(WPARAM *wParam, LPARAM *lParam);
  void OnGetMinMaxInfo(WPARAM *wParam, LPARAM *lParam);
  void OnInitMenuPopup(WPARAM *wParam, LPARAM *lParam);
  void OnShowDialog(WPARAM *wParam, LPARAM *lParam);
  void OnWindowPosChanging(WPARAM *wParam, LPARAM *lParam);
  void OnWindowPosChanged(WPARAM *wParam, LPARAM *lParam);
  void OnNcDestroyMessage(WPARAM *wParam, LPARAM *lParam);
  void OnKeyDown(WPARAM *wParam, LPARAM *lParam);
  void OnCtlColor(WPARAM *wParam, LPARAM *lParam);
  void OnObjectIdentity(WPARAM *wParam, LPARAM *lParam);

 protected:
  using D::hwnd;
  using D::current;
  using D::dialogFlags;

  HWND dropChild = nullptr;
  IUnknown *host = nullptr;
  HACCEL accelerators = nullptr;
  IUnknown *translator = nullptr;
  WCHAR *placementKey = nullptr;
  DWORD flags = 0;
  bMultiLangModule *texts = nullptr;

 private:
  HMODULE TextResources() const;
  struct IProfileW *Profile();

  static MessageMap map_;
  static MessageMapEntry entries_[15];
};

// One constructor per dialog base (the plain dialog is made without the texts). Written as
// specialisations, not as constrained overloads: clang 14 instantiates both overloads of an
// explicitly instantiated class, and the fuzz build compiles with it.
template <>
tbiDlg<bDlg>::tbiDlg(bMultiLangModule *texts);
template <>
tbiDlg<CTabDialog>::tbiDlg(bMultiLangModule *texts);

class biDlg : public tbiDlg<bDlg> {
 public:
  explicit biDlg(bMultiLangModule *texts = nullptr) : tbiDlg<bDlg>(texts) {}
};

// Implemented for these dialog bases.
extern template class tbiDlg<bDlg>;
extern template class tbiDlg<CTabDialog>;
