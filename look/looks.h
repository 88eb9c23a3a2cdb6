// The looks of QVLook on top of the class library's iDrawFrameDefault: the default look
// (iDrawFrameLook), classic (system colours and frame controls), themed (visual styles) and
// themed with composition, and the object the module hands out.
#pragma once
#include <atomic>
#include <mutex>
#include <win32/systime.h>
#include <win32/uxtheme.h>
#include "automation/dispatch.h"
#include "look/drawdefault.h"

// Makes a look and runs its Initialize once it is complete, so that every virtual
// operation of the look takes part. Null when it cannot be made.
template <class T>
T *MakeLook() {
  T *look = nullptr;
  try {
    look = new T();
  } catch (...) {
    return nullptr;
  }
  look->Initialize();
  return look;
}

// QVLook's default look: the shared object in its look form, with a scripting face
// (IDispatch and IDispatchEx with the built-in members) beside IDrawFrame.
class iDrawFrameLook : public iDrawFrameDefault {
 public:
  iDrawFrameLook() : iDrawFrameDefault(true), face(this) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  IDispatch *AsDispatch() { return face.AsDispatch(); }

 private:
  // The scripting part: its IUnknown is the look's.
  class Face : public bDispatch {
   public:
    explicit Face(iDrawFrameLook *owner) : owner(owner) {}
    ~Face() override { ModuleUnlock(); }  // the lock bDispatch took, which its Release never gives back here
    HRESULT QueryInterface(REFIID riid, void **ppv) override { return owner->QueryInterface(riid, ppv); }
    ULONG AddRef() override { return owner->AddRef(); }
    ULONG Release() override { return owner->Release(); }

   private:
    iDrawFrameLook *owner;
  };
  Face face;
};

class iDrawFrameW95 : public iDrawFrameLook {
 public:
  HRESULT GetFrameMetrics(DWORD kind, const void *key, void *out, DWORD size) override;
  HRESULT DrawHorzScrollBar(const RECT *rect, const SCROLLINFO *info, int pressed) override;
  HRESULT DrawVertScrollBar(const RECT *rect, const SCROLLINFO *info, int pressed) override;
  HRESULT DrawControl(const RECT *rect, UINT kind, UINT state) override;
  COLORREF GetColor(DWORD id) override;
  COLORREF GetSystemColor(int index) override;
};

// The theme part: UxTheme.dll, its functions and the handles of six classes.
class iDrawFrameTheme {
 public:
  enum Class { kScrollBar, kWindow, kGlobals, kHeader, kButton, kTab, kClassCount };
  iDrawFrameTheme();
  ~iDrawFrameTheme();
  iDrawFrameTheme(const iDrawFrameTheme &) = delete;
  iDrawFrameTheme &operator=(const iDrawFrameTheme &) = delete;

  void Open();
  // DrawThemeBackground; reopens the handles and tries once more on E_HANDLE.
  HRESULT DrawPart(Class cls, HDC dc, int part, int state, const RECT *rect, const RECT *clip);
  HRESULT ThemeColor(Class cls, int part, int state, int property, COLORREF *out);
  COLORREF ThemeSysColor(int index);

 private:
  void Close();
  HMODULE library = nullptr;
  HTHEME handles[kClassCount] = {};
  PFN_DrawThemeBackground drawBackground = nullptr;
  PFN_GetThemeSysColor getSysColor = nullptr;
  PFN_GetThemeColor getColor = nullptr;
  PFN_GetThemeMetric getMetric = nullptr;
};

class iDrawFrameWXP : public iDrawFrameLook, public iDrawFrameTheme {
 public:
  HRESULT DrawHorzScrollBar(const RECT *rect, const SCROLLINFO *info, int pressed) override;
  HRESULT DrawVertScrollBar(const RECT *rect, const SCROLLINFO *info, int pressed) override;
  HRESULT DrawControl(const RECT *rect, UINT kind, UINT state) override;
  HRESULT GetFrameWidths(DWORD style, DWORD exStyle, int *left, int *top, int *right, int *bottom) override;
  HRESULT DrawNonClientFrame(NC_FRAME *frame) override;
  COLORREF GetSystemColor(int index) override;

 protected:
  HRESULT DrawThemedScrollBar(const RECT *rect, const SCROLLINFO *info, int pressed, bool vertical);
  // The look file's system colour or the built-in ones of the default look.
  bool FixedSystemColor(int index, COLORREF *out);
};

class iDrawFrameW7 : public iDrawFrameWXP {
 public:
  iDrawFrameW7();
  ~iDrawFrameW7() override;
  COLORREF GetColor(DWORD id) override;
  COLORREF GetSystemColor(int index) override;

 private:
  HMODULE dwm = nullptr;
};

// The look number for a version record (null when GetVersionExW failed), the visual-styles
// state and composition: 0 and 1 classic, 2 themed, 3 themed with composition.
int ChooseLookNumber(const OSVERSIONINFOW *version, bool themeActive, bool compositionEnabled);
bool IsThemeActiveByName();
bool IsCompositionEnabledByName();

// The object handed out: forwards every call to the chosen look.
class iDrawFrame : public iDrawFrameLook {
 public:
  iDrawFrame();
  ~iDrawFrame() override;

  static int ChooseLook();

  HRESULT Initialize() override;
  HRESULT BeginDraw(const DRAW_CONTEXT *context) override;
  HRESULT EndDraw() override;
  HRESULT GetFrameMetrics(DWORD kind, const void *key, void *out, DWORD size) override;
  HRESULT GetFont(UINT index, HGDIOBJ *out) override;
  HRESULT GetFixedFont(UINT index, HGDIOBJ *out) override;
  HRESULT DrawBorder(RECT *rect, UINT edges, UINT flags) override;
  HRESULT DrawHorzScrollBar(const RECT *rect, const SCROLLINFO *info, int pressed) override;
  HRESULT DrawVertScrollBar(const RECT *rect, const SCROLLINFO *info, int pressed) override;
  HRESULT DrawControl(const RECT *rect, UINT kind, UINT state) override;
  HRESULT GetFrameWidths(DWORD style, DWORD exStyle, int *left, int *top, int *right, int *bottom) override;
  HRESULT DrawNonClientFrame(NC_FRAME *frame) override;
  HRESULT FillRect(const RECT *rect, COLORREF color, BYTE alpha) override;
  HRESULT FillArea(int x, int y, int width, int height, COLORREF color, BYTE alpha) override;
  HRESULT DrawGradient(const RECT *rect, COLORREF first, COLORREF second, BYTE alpha) override;
  HRESULT DrawGradientVert(const RECT *rect, COLORREF first, COLORREF second, BYTE alpha) override;
  HRESULT DrawGradientStops(const RECT *rect, const int *positions, const COLORREF *colors, UINT count,
                            BYTE alpha) override;
  HRESULT DrawGradientStopsVert(const RECT *rect, const int *positions, const COLORREF *colors, UINT count,
                                BYTE alpha) override;
  HRESULT ShadeColor(COLORREF color, COLORREF *out, int percent) override;
  HRESULT SaturateColor(COLORREF color, COLORREF *out, int saturation, int lightness) override;
  HRESULT BlendColors(COLORREF first, COLORREF second, COLORREF *out, int percent) override;

  // The chosen look (made now when no call has made it yet).
  IDrawFrame *Delegate();

 private:
  // Measures and chooses the look once, on the first call that needs them.
  void Ready();
  void ChooseDelegate();
  IDrawFrame *delegate = nullptr;
  std::atomic<bool> ready{false};
  bool measuring = false;  // the measuring thread is inside Ready
  std::recursive_mutex readying;
};
