// Visual styles and desktop composition: no theme and no composition, unless a test
// switched on the test theme (qvtest.h).
#include <cstdint>
#include <mutex>
#include <win32/error.h>
#include <win32/qvtest.h>
#include <win32/user.h>
#include <win32/uxtheme.h>
#include <win32/wstring.h>

namespace {

// The order matters: position plus one is the class number in handles, in recorded draws and in
// TestThemeColor, so SCROLLBAR is 1 and TAB is 6. Change kClassCount along with the list.
constexpr const char16_t *kClasses[] = {u"SCROLLBAR", u"WINDOW", u"GLOBALS", u"HEADER", u"BUTTON", u"TAB"};
constexpr int kClassCount = 6;
// Handles carry a tag above the class index, so that stray values are told apart.
constexpr uintptr_t kHandleTag = 0x7E3A0000;

// The test theme's whole state, one per process. The lock guards every other field, and the
// functions below hold it while they read or change them.
struct State {
  std::mutex lock;
  bool on = false;
  qvtest::ui::TestTheme theme;
  std::vector<qvtest::ui::TestThemeDraw> draws;
  int opens = 0;
};

State &Current() {
  static State state;
  return state;
}

// 1-based class index of a handle of the test theme, 0 for anything else.
int ClassOf(HTHEME theme) {
  auto value = reinterpret_cast<uintptr_t>(theme);
  // All bits above the low byte must equal the tag. 0x7E3A0005 gives class 5; 0x7E3A0007 passes
  // this test but is out of range below and gives 0.
  if ((value & ~uintptr_t{0xFF}) != kHandleTag) return 0;
  int index = static_cast<int>(value & 0xFF);
  return index >= 1 && index <= kClassCount ? index : 0;
}

// The first class of a ";"-separated list that the test theme knows.
int ClassFromList(LPCWSTR list) {
  if (!list) return 0;
  std::u16string all(list);
  size_t start = 0;
  // An empty last piece is still looked at when start equals the size; after it start is one past
  // the size and the loop ends. "Foo;button" skips the unknown name and returns 5. Spaces around a
  // name are not trimmed.
  while (start <= all.size()) {
    size_t end = all.find(u';', start);
    if (end == std::u16string::npos) end = all.size();
    std::u16string name = all.substr(start, end - start);
    for (int k = 0; k < kClassCount; ++k)
      if (_wcsicmp(name.c_str(), kClasses[k]) == 0) return k + 1;
    start = end + 1;
  }
  return 0;
}

}  // namespace

namespace qv::theme {

BOOL IsThemeActive() {
  std::lock_guard guard(Current().lock);
  return Current().on ? TRUE : FALSE;
}

// The handle is just the tag and the class number, so nothing is allocated and opening a class
// twice gives equal handles.
HTHEME OpenThemeDataEx(HWND, LPCWSTR classList, DWORD) {
  State &state = Current();
  std::lock_guard guard(state.lock);
  int index = state.on ? ClassFromList(classList) : 0;
  if (!index) {
    SetLastError(ERROR_NOT_FOUND);
    return nullptr;
  }
  // Counts successful opens only. CloseThemeData does not lower it.
  ++state.opens;
  return reinterpret_cast<HTHEME>(kHandleTag | static_cast<uintptr_t>(index));
}

HTHEME OpenThemeData(HWND window, LPCWSTR classList) { return OpenThemeDataEx(window, classList, 0); }

// Looks only at the handle's bits, so it needs no lock, and a handle can still be closed after the
// theme is switched off. Null is accepted.
HRESULT CloseThemeData(HTHEME theme) { return theme && !ClassOf(theme) ? E_HANDLE : S_OK; }

HRESULT DrawThemeBackground(HTHEME theme, HDC dc, int part, int state, const RECT *rect, const RECT *clip) {
  State &current = Current();
  COLORREF color;
  RECT area;
  {
    std::lock_guard guard(current.lock);
    int cls = ClassOf(theme);
    if (!current.on || !cls) return E_HANDLE;
    if (!dc || !rect) return E_INVALIDARG;
    // Each call that got this far uses up one failure: with handleFailures at 2, two calls return
    // E_HANDLE and the third goes on.
    if (current.theme.handleFailures > 0) {
      --current.theme.handleFailures;
      return E_HANDLE;
    }
    // A failPart of 0 makes every part fail, another value just the part with that number. Failed
    // calls are not recorded.
    if (current.theme.failPart == 0 || current.theme.failPart == part) return E_FAIL;
    // Recorded with the full rectangle and before clipping, so a draw that is clipped away
    // entirely still shows up in TakeTestThemeDraws.
    current.draws.push_back({cls, part, state, *rect});
    color = qvtest::ui::TestThemeColor(cls, part, state);
    area = *rect;
    if (clip && !IntersectRect(&area, rect, clip)) return S_OK;
  }
  // Colour and area were copied out above, so the painting runs without the lock.
  HBRUSH brush = CreateSolidBrush(color);
  ::FillRect(dc, &area, brush);
  DeleteObject(brush);
  return S_OK;
}

HRESULT GetThemeColor(HTHEME theme, int part, int state, int property, COLORREF *color) {
  if (!color) return E_POINTER;
  std::lock_guard guard(Current().lock);
  int cls = ClassOf(theme);
  if (!Current().on || !cls) return E_HANDLE;
  // Both properties give the colour that DrawThemeBackground fills with for the same class, part
  // and state.
  if (property != TMT_BACKGROUND && property != TMT_FILLCOLORHINT) return E_PROP_ID_UNSUPPORTED;
  *color = qvtest::ui::TestThemeColor(cls, part, state);
  return S_OK;
}

COLORREF GetThemeSysColor(HTHEME theme, int index) {
  {
    std::lock_guard guard(Current().lock);
    if (Current().on && ClassOf(theme)) return qvtest::ui::TestThemeSysColor(index);
  }
  // Reached with no theme or a foreign handle, and after the lock has been released.
  return GetSysColor(index);
}

HRESULT GetThemeMetric(HTHEME theme, HDC, int, int, int, int *value) {
  if (!value) return E_POINTER;
  std::lock_guard guard(Current().lock);
  if (!Current().on || !ClassOf(theme)) return E_HANDLE;
  // Even a valid handle ends here, as the test theme has no metrics; value is left unwritten.
  return E_PROP_ID_UNSUPPORTED;
}

HRESULT DwmIsCompositionEnabled(BOOL *enabled) {
  if (!enabled) return E_POINTER;
  std::lock_guard guard(Current().lock);
  *enabled = Current().on && Current().theme.composition ? TRUE : FALSE;
  return S_OK;
}

HRESULT DwmGetColorizationColor(DWORD *color, BOOL *opaqueBlend) {
  if (!color || !opaqueBlend) return E_POINTER;
  std::lock_guard guard(Current().lock);
  // Neither output is written when composition is off.
  if (!Current().on || !Current().theme.composition) return DWM_E_COMPOSITIONDISABLED;
  *color = Current().theme.colorization;
  *opaqueBlend = Current().theme.opaqueBlend;
  return S_OK;
}

}  // namespace qv::theme

namespace qvtest::ui {

// Starts a clean recording: draws and opens from an earlier theme are dropped, so a test counts
// only its own.
void UseTestTheme(const TestTheme &theme) {
  std::lock_guard guard(Current().lock);
  Current().on = true;
  Current().theme = theme;
  Current().draws.clear();
  Current().opens = 0;
}

void UseNoTheme() {
  std::lock_guard guard(Current().lock);
  Current().on = false;
  Current().theme = TestTheme{};
  Current().draws.clear();
  Current().opens = 0;
}

COLORREF TestThemeColor(int themeClass, int part, int state) {
  // Distinct inputs give distinct colours while each product fits a byte: class 5, part 1, state 2
  // is RGB(200, 8, 16). Part or state numbers 32 apart look alike, since 32 * 8 wraps to 0.
  return RGB(themeClass * 40, part * 8, state * 8);
}

COLORREF TestThemeSysColor(int index) { return RGB(0x10 + index, 0x44, 0x88); }

std::vector<TestThemeDraw> TakeTestThemeDraws() {
  std::lock_guard guard(Current().lock);
  std::vector<TestThemeDraw> taken;
  // Swapping empties the record in the same locked step, so each draw is handed out once.
  taken.swap(Current().draws);
  return taken;
}

int TestThemeOpenCount() {
  std::lock_guard guard(Current().lock);
  return Current().opens;
}

}  // namespace qvtest::ui
