// The segment panes of the main window (panes 300 and 400): modeless child dialogs that show
// a caption label and a segment display in place of their template's edit control; and the
// resizable dialog base they are made on.
#pragma once
#include <interfaces/drawframe.h>
#include <interfaces/frame.h>
#include <win32/win32.h>
#include "windows/cmdui.h"
#include "windows/dlg.h"
#include "windows/resize.h"

class bDisplaySourceTarget;

QV_DEFINE_GUID(CLSID_CDlgSourceSegment, 0x3AE044EF, 0xC24D, 0xA523, 0xB4, 0xD0, 0x11, 0x44, 0xB3, 0xD4, 0x60, 0xC8);
QV_DEFINE_GUID(CLSID_CDlgDestSegment, 0xE2B751FD, 0x6E64, 0xBA60, 0x89, 0x70, 0xE7, 0x85, 0xB8, 0xA9, 0xDC, 0x17);

// The class of an object that is no COM object of its own, for the object-identity query.
class biObjectInfoStatic final : public IPersist {
 public:
  explicit biObjectInfoStatic(REFCLSID id) : clsid(id) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return 1; }  // lives as long as its owner
  ULONG Release() override { return 1; }
  HRESULT GetClassID(CLSID *out) override;

 private:
  const CLSID &clsid;
};

// The private message a resizable dialog posts to itself to finish its initialisation.
constexpr UINT WM_QV_DLGREADY = WM_APP + 0x16;

// The host of a dialog: kept with a reference and asked for interfaces.
class bIHostDepends {
 public:
  bIHostDepends() = default;
  bIHostDepends(const bIHostDepends &) = delete;
  bIHostDepends &operator=(const bIHostDepends &) = delete;
  virtual ~bIHostDepends();
  // E_NOINTERFACE without a host.
  HRESULT QueryHost(REFIID riid, void **ppv);
  HRESULT SetHost(IUnknown *value);
  IUnknown *Host() const { return host; }

 protected:
  IUnknown *host = nullptr;
};

// Dialog flag: the initialisation has finished (the posted message arrived).
constexpr DWORD DLGR_READY = 0x4;

class bDlgResize : public bDlg, public dlgResize, public vUIwnd, public bIHostDepends {
 public:
  bDlgResize();
  ~bDlgResize() override;

  int PreTranslateMessage(MSG *msg) override;
  void OnInitDialog() override;
  virtual void OnDestroy();
  void Close(int code) override;
  virtual void OnOK() {}
  virtual void OnCancel() {}
  // 1 when the dialog's accelerator table translated the message.
  virtual int TranslateAccelerator(MSG *msg);

  void SetAccelerators(HACCEL table) { accelerators = table; }
  DWORD Flags() const { return flags; }

  // ---- handlers ----
  void WmSize(WPARAM *wParam, LPARAM *lParam);
  void WmGetMinMaxInfo(WPARAM *wParam, LPARAM *lParam);
  void WmInitMenuPopup(WPARAM *wParam, LPARAM *lParam);
  void WmWindowPosChanging(WPARAM *wParam, LPARAM *lParam);
  void WmDestroy(WPARAM *wParam, LPARAM *lParam);
  void WmReady(WPARAM *wParam, LPARAM *lParam);

 protected:
  DWORD flags = 0;
  HACCEL accelerators = nullptr;

 private:
  static MessageMap map_;
  static MessageMapEntry entries_[7];
};

// A text range of an edit-like window.
class CEditSelRange {
 public:
  virtual ~CEditSelRange() = default;
  // 0: there is no edit selection (the outputs are left alone).
  virtual int GetSelection(LONG *start, LONG *end) = 0;
  virtual int SetSelection(LONG start, LONG end) = 0;
  DWORD RangeStart() const { return rangeStart; }
  DWORD RangeEnd() const { return rangeEnd; }

 protected:
  DWORD rangeStart = 0;
  DWORD rangeEnd = 0;
};

// A segment pane: the display object (owned) replaces the template's edit control each time
// the window is made; the display stretches with the pane.
class bDlgSegment : public bDlgResize, public CEditSelRange {
 public:
  // Takes over the display's reference (null: the pane shows nothing).
  explicit bDlgSegment(bDisplaySourceTarget *display);
  ~bDlgSegment() override;

  virtual UINT GetDisplayId() const = 0;
  virtual UINT GetButtonId() const = 0;
  virtual UINT GetLabelId() const = 0;
  virtual UINT TemplateNumber() const = 0;

  void OnInitDialog() override;
  void OnDestroy() override;

  // The frame drawing of the next window (reference taken; null for none).
  void SetDrawFrame(IDrawFrame *frame);
  IDrawFrame *DrawFrame() const { return drawFrame; }
  // The window from the template, modeless, child of the parent; true when it exists.
  bool CreatePane(HWND parent);

  // The display's set-text operation, when there is a display.
  void SetText(const WCHAR *text);
  // Start and end become the smaller and the larger value.
  void SetRange(DWORD a, DWORD b);
  int GetSelection(LONG *start, LONG *end) override;
  int SetSelection(LONG start, LONG end) override;
  bDisplaySourceTarget *Display() const { return display; }
  HFONT SegmentFont() const { return font; }

  // The new window takes the old control's parent, id, rectangle and place in the z-order;
  // the old control is destroyed.
  static void ReplaceControl(HWND old, HWND replacement);

  // ---- handlers ----
  void WmCtlColor(WPARAM *wParam, LPARAM *lParam);
  // The object-identity query: the concrete pane's class.
  void WmObjectInfo(WPARAM *wParam, LPARAM *lParam);

 protected:
  virtual IPersist *Identity() = 0;

 private:
  IDrawFrame *drawFrame = nullptr;
  bDisplaySourceTarget *display;
  LOGFONTW logFont{};
  HFONT font = nullptr;
  bool ownsFont = false;

  static MessageMap map_;
  static MessageMapEntry entries_[3];
};

class CDlgSourceSegment final : public bDlgSegment {
 public:
  CDlgSourceSegment();
  ~CDlgSourceSegment() override;
  UINT GetDisplayId() const override { return 301; }
  UINT GetButtonId() const override { return 303; }
  UINT GetLabelId() const override { return 302; }
  UINT TemplateNumber() const override { return 101; }

 protected:
  IPersist *Identity() override { return &identity; }

 private:
  biObjectInfoStatic identity{CLSID_CDlgSourceSegment};
  static MessageMap map_;
  static MessageMapEntry entries_[5];
};

class CDlgDestSegment final : public bDlgSegment {
 public:
  CDlgDestSegment();
  ~CDlgDestSegment() override;
  UINT GetDisplayId() const override { return 401; }
  UINT GetButtonId() const override { return 403; }
  UINT GetLabelId() const override { return 402; }
  UINT TemplateNumber() const override { return 102; }

 protected:
  IPersist *Identity() override { return &identity; }

 private:
  biObjectInfoStatic identity{CLSID_CDlgDestSegment};
  static MessageMap map_;
  static MessageMapEntry entries_[5];
};
