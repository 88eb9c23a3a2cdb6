// iDrawFrame, the object the module hands out: it chooses a look from the system's
// version, visual styles and composition and forwards every call to it.
#include <win32/module.h>
#include "looks.h"
#include "objects/module.h"

// Major 6 with styles active gives 3 with composition and 2 without. Composition counts for
// nothing in major 5, and a major version outside 5 to 7 gives 1 whatever the other arguments say.
int ChooseLookNumber(const OSVERSIONINFOW *version, bool themeActive, bool compositionEnabled) {
  if (!version) return 1;
  if (version->dwPlatformId == VER_PLATFORM_WIN32s) return 0;
  if (version->dwPlatformId != VER_PLATFORM_WIN32_WINDOWS && version->dwPlatformId != VER_PLATFORM_WIN32_NT) return 1;
  switch (version->dwMajorVersion) {
    case 5:
      return themeActive ? 2 : 1;
    case 6:
    case 7:
      if (!themeActive) return 1;
      return compositionEnabled ? 3 : 2;
    default:
      return 1;
  }
}

// The function is looked up at run time, so a system without the library or the export answers
// false instead of failing to load this module.
bool IsThemeActiveByName() {
  HMODULE library = LoadLibraryW(u"UxTheme.dll");
  if (!library) return false;
  auto active = ProcAs<PFN_IsThemeActive>(GetProcAddress(library, "IsThemeActive"));
  bool answer = active && active();
  FreeLibrary(library);
  return answer;
}

bool IsCompositionEnabledByName() {
  HMODULE library = LoadLibraryW(u"dwmapi.dll");
  if (!library) return false;
  auto enabled = ProcAs<PFN_DwmIsCompositionEnabled>(GetProcAddress(library, "DwmIsCompositionEnabled"));
  BOOL on = FALSE;
  // `on` counts only after a successful call; a missing export or a failure reads as no
  // composition.
  bool answer = enabled && SUCCEEDED(enabled(&on)) && on;
  FreeLibrary(library);
  return answer;
}

int iDrawFrame::ChooseLook() {
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  // GetVersionExW needs the size field filled in first. On failure the null record leads to look
  // 1.
  if (!GetVersionExW(&version)) return ChooseLookNumber(nullptr, false, false);
  bool modern = version.dwMajorVersion == 6 || version.dwMajorVersion == 7;
  bool theme = IsThemeActiveByName();
  // The && chain keeps dwmapi.dll unloaded unless the answer can matter: ChooseLookNumber reads
  // composition just for major 6 and 7 with styles active.
  return ChooseLookNumber(&version, theme, modern && theme && IsCompositionEnabledByName());
}

// Fonts, measurements and the look are made on the first call that needs them: a process
// that never draws (a check run from a script) never pays for them.
iDrawFrame::iDrawFrame() = default;

// Double-checked start: the acquire load pairs with the release store at the end, so a thread that
// sees `ready` also sees the measurements and the delegate. Other threads wait at the mutex until
// the first is done. The mutex is recursive because the measuring thread comes back here through
// the forwarding members; `measuring` then sends it straight out again.
void iDrawFrame::Ready() {
  if (ready.load(std::memory_order_acquire)) return;
  std::lock_guard<std::recursive_mutex> hold(readying);
  // Measuring calls this object's own members: on the measuring thread they answer from
  // the default part, as they did while the object was being made.
  if (ready.load(std::memory_order_relaxed) || measuring) return;
  measuring = true;
  // The qualified call is needed: the virtual Initialize is this class's own and would lead back
  // into Ready. While it runs the delegate is still null, so forwarded calls land in
  // iDrawFrameDefault.
  iDrawFrameDefault::Initialize();
  ChooseDelegate();
  measuring = false;
  ready.store(true, std::memory_order_release);
}

iDrawFrame::~iDrawFrame() {
  if (delegate) delegate->Release();
}

// The first call does the full start through Ready. Later calls choose the look again, for
// instance after visual styles were switched, but do not repeat this object's own measuring.
HRESULT iDrawFrame::Initialize() {
  if (!ready.load(std::memory_order_acquire)) {
    Ready();
    return S_OK;
  }
  std::lock_guard<std::recursive_mutex> hold(readying);
  ChooseDelegate();
  return S_OK;
}

void iDrawFrame::ChooseDelegate() {
  if (delegate) {
    // The field is cleared before the Release, so the member does not point at a look that is
    // going away.
    IDrawFrame *old = delegate;
    delegate = nullptr;
    old->Release();
  }
  iDrawFrameDefault *look = nullptr;
  // Numbers 0 and 1 share the classic look; 3 reaches the default branch.
  switch (ChooseLook()) {
    case 0:
    case 1:
      look = MakeLook<iDrawFrameW95>();
      break;
    case 2:
      look = MakeLook<iDrawFrameWXP>();
      break;
    default:
      look = MakeLook<iDrawFrameW7>();
      break;
  }
  // QueryInterface gives the delegate its own reference, and the Release drops the one from
  // creation. If either step fails the delegate stays null, and the forwarding members use
  // iDrawFrameDefault.
  if (look) {
    if (FAILED(look->QueryInterface(IID_IDrawFrame, reinterpret_cast<void **>(&delegate)))) delegate = nullptr;
    look->Release();
  }
}

// The pointer comes without an added reference and can be null when no look could be made.
IDrawFrame *iDrawFrame::Delegate() {
  Ready();
  return delegate;
}

// Expands to two statements, so it has to stand as a whole function body and not under an unbraced
// `if`. The qualified iDrawFrameDefault call is not virtual; a plain call would enter the same
// override again without end.
#define QV_FORWARD(call) \
  Ready();               \
  return delegate ? delegate->call : iDrawFrameDefault::call

HRESULT iDrawFrame::BeginDraw(const DRAW_CONTEXT *c) { QV_FORWARD(BeginDraw(c)); }
HRESULT iDrawFrame::EndDraw() { QV_FORWARD(EndDraw()); }
HRESULT iDrawFrame::GetFrameMetrics(DWORD k, const void *key, void *out, DWORD size) {
  QV_FORWARD(GetFrameMetrics(k, key, out, size));
}
HRESULT iDrawFrame::GetFont(UINT i, HGDIOBJ *out) { QV_FORWARD(GetFont(i, out)); }
HRESULT iDrawFrame::GetFixedFont(UINT i, HGDIOBJ *out) { QV_FORWARD(GetFixedFont(i, out)); }
HRESULT iDrawFrame::DrawBorder(RECT *r, UINT e, UINT f) { QV_FORWARD(DrawBorder(r, e, f)); }
HRESULT iDrawFrame::DrawHorzScrollBar(const RECT *r, const SCROLLINFO *i, int p) { QV_FORWARD(DrawHorzScrollBar(r, i, p)); }
HRESULT iDrawFrame::DrawVertScrollBar(const RECT *r, const SCROLLINFO *i, int p) { QV_FORWARD(DrawVertScrollBar(r, i, p)); }
HRESULT iDrawFrame::DrawControl(const RECT *r, UINT k, UINT s) { QV_FORWARD(DrawControl(r, k, s)); }
HRESULT iDrawFrame::GetFrameWidths(DWORD s, DWORD e, int *l, int *t, int *r, int *b) {
  QV_FORWARD(GetFrameWidths(s, e, l, t, r, b));
}
HRESULT iDrawFrame::DrawNonClientFrame(NC_FRAME *f) { QV_FORWARD(DrawNonClientFrame(f)); }
HRESULT iDrawFrame::FillRect(const RECT *r, COLORREF c, BYTE a) { QV_FORWARD(FillRect(r, c, a)); }
HRESULT iDrawFrame::FillArea(int x, int y, int w, int h, COLORREF c, BYTE a) { QV_FORWARD(FillArea(x, y, w, h, c, a)); }
HRESULT iDrawFrame::DrawGradient(const RECT *r, COLORREF a, COLORREF b, BYTE al) { QV_FORWARD(DrawGradient(r, a, b, al)); }
HRESULT iDrawFrame::DrawGradientVert(const RECT *r, COLORREF a, COLORREF b, BYTE al) {
  QV_FORWARD(DrawGradientVert(r, a, b, al));
}
HRESULT iDrawFrame::DrawGradientStops(const RECT *r, const int *p, const COLORREF *c, UINT n, BYTE a) {
  QV_FORWARD(DrawGradientStops(r, p, c, n, a));
}
HRESULT iDrawFrame::DrawGradientStopsVert(const RECT *r, const int *p, const COLORREF *c, UINT n, BYTE a) {
  QV_FORWARD(DrawGradientStopsVert(r, p, c, n, a));
}
HRESULT iDrawFrame::ShadeColor(COLORREF c, COLORREF *out, int p) { QV_FORWARD(ShadeColor(c, out, p)); }
HRESULT iDrawFrame::SaturateColor(COLORREF c, COLORREF *out, int s, int l) { QV_FORWARD(SaturateColor(c, out, s, l)); }
HRESULT iDrawFrame::BlendColors(COLORREF a, COLORREF b, COLORREF *out, int p) { QV_FORWARD(BlendColors(a, b, out, p)); }

#undef QV_FORWARD
