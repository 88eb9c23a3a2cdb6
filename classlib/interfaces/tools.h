// Tool plug-ins: the commands of the "Extra tools" menu, their command states, and the
// core's run of one plug-in over the whole project.
#pragma once
#include <win32/com.h>

QV_DEFINE_GUID(IID_IToolPlugin, 0x2CDFF24A, 0x0E25, 0x4CD2, 0xB6, 0xFB, 0x5A, 0xB2, 0x7C, 0x6E, 0x95, 0x40);
QV_DEFINE_GUID(IID_ICommandStateHandler2, 0x4912A811, 0x6E3A, 0x590C, 0xBF, 0xE2, 0x65, 0xA3, 0xBF, 0x46, 0x4D, 0x6E);
QV_DEFINE_GUID(IID_IProcessProject, 0x94332770, 0x15D5, 0x4515, 0x88, 0x6E, 0x81, 0x9A, 0xBB, 0x8C, 0xB5, 0x7D);

// What a command looks like in a menu, toolbar or ribbon.
struct ICommandState2 : IUnknown {
  virtual HRESULT Reserved1() = 0;
  virtual HRESULT Enable(BOOL on) = 0;
  virtual HRESULT Show(BOOL on) = 0;
  virtual HRESULT SetCheck(BOOL on) = 0;
  virtual HRESULT SetRadio(BOOL on) = 0;
  virtual HRESULT SetToolTip(const WCHAR *text) = 0;
  virtual HRESULT SetText(const WCHAR *text) = 0;
  virtual HRESULT Reserved2() = 0;
};

// With a state object the command is only described; without one it is carried out.
struct ICommandStateHandler2 : IUnknown {
  virtual HRESULT HandleCommand(UINT command, ICommandState2 *state) = 0;
};

// Query 1: the tool offers its command (1).
struct IToolPlugin : IUnknown {
  virtual HRESULT GetCapability(DWORD query, DWORD *value) = 0;
  virtual HRESULT Reserved1() = 0;
  virtual HRESULT Reserved2() = 0;
  virtual HRESULT Reserved3() = 0;
};

// The core runs the plug-in (an IProcessSegments) as the only check over every segment of
// the project's active documents, synchronously on the caller's thread.
struct IProcessProject : IUnknown {
  virtual HRESULT ProcessProject(IUnknown *plugIn) = 0;
};
