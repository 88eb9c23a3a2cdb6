// The editor window's panes (IEditorPane) and the host services a pane asks of the window:
// the keyboard focus (IEditFocus) and the editor's options (IEditOptions).
#pragma once
#include <win32/com.h>
#include <win32/winmsg.h>

QV_DEFINE_GUID(IID_IEditorPane, 0xBAE77426, 0xCF74, 0x442F, 0x89, 0xFD, 0x2A, 0x35, 0x62, 0xEC, 0xB8, 0x1C);
QV_DEFINE_GUID(IID_IEditFocus, 0xA1BC546B, 0x40FE, 0x4FB1, 0xB1, 0x5B, 0x62, 0x0A, 0xFC, 0x29, 0x3A, 0x30);
QV_DEFINE_GUID(IID_IEditOptions, 0xE6F5D3BC, 0xAC7F, 0x4D0A, 0x8C, 0x2B, 0x59, 0xCC, 0xF2, 0xB5, 0x48, 0x08);

// The pane numbers of the editor window's slots.
constexpr UINT kEditorGridPane = 10100;

// A pane of the editor window: its window made as a child of the frame's pane slot.
struct IEditorPane : IUnknown {
  virtual HRESULT CreatePane(HWND parent, const RECT *rect) = 0;
  virtual HRESULT Reserved() = 0;
  // S_OK when the pane took the key message as one of its commands.
  virtual HRESULT TranslateAccelerator(MSG *message) = 0;
};

// Which pane has the keyboard focus (the argument is the pane's IWindow part).
struct IEditFocus : IUnknown {
  virtual HRESULT Reserved1() = 0;
  virtual HRESULT Reserved2() = 0;
  virtual HRESULT Reserved3() = 0;
  virtual HRESULT Reserved4() = 0;
  virtual HRESULT Reserved5() = 0;
  virtual HRESULT GotFocus(IUnknown *pane) = 0;
  virtual HRESULT LostFocus(IUnknown *pane) = 0;
};

enum : UINT {
  EDITOPTION_BACKUPS = 5,
  EDITOPTION_TAGMODE = 8,
  EDITOPTION_ERRORMARKER = 17,
};

struct IEditOptions : IUnknown {
  virtual HRESULT Reserved() = 0;
  // E_INVALIDARG for an option the editor does not know.
  virtual HRESULT GetOption(UINT option, int *value) = 0;
};
