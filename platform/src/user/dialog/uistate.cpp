// Keyboard cues (focus rectangles, mnemonic underlines): a top-level window decides, its
// children follow.
#include "user/dialog/uistate.h"

#include "user/core/state.h"

namespace qv::user::dialog {
namespace {

constexpr WORD kAllFlags = UISF_HIDEFOCUS | UISF_HIDEACCEL | UISF_ACTIVE;

bool Valid(WPARAM wParam) {
  WORD action = LOWORD(wParam), flags = HIWORD(wParam);
  return action >= UIS_SET && action <= UIS_INITIALIZE && !(flags & ~kAllFlags);
}

WORD Apply(WORD state, WPARAM wParam) {
  WORD action = LOWORD(wParam), flags = HIWORD(wParam);
  // Without a record of the last input, initialising hides the cues as a mouse user sees them.
  return action == UIS_CLEAR ? static_cast<WORD>(state & ~flags) : static_cast<WORD>(state | flags);
}

}  // namespace

LRESULT OnChangeUIState(HWND window, WPARAM wParam, LPARAM) {
  if (!Valid(wParam)) return 0;
  HWND parent = nullptr;
  WORD state = 0;
  {
    Guard g(Lock());
    Window *w = Get(window);
    if (!w) return 0;
    if (w->style & WS_CHILD) parent = w->parent;
    state = w->uiState;
  }
  if (parent) return SendMessageW(parent, WM_CHANGEUISTATE, wParam, 0);
  if (Apply(state, wParam) != state || LOWORD(wParam) == UIS_INITIALIZE)
    SendMessageW(window, WM_UPDATEUISTATE, wParam, 0);
  return 0;
}

LRESULT OnUpdateUIState(HWND window, WPARAM wParam, LPARAM) {
  if (!Valid(wParam)) return 0;
  std::vector<HWND> children;
  {
    Guard g(Lock());
    Window *w = Get(window);
    if (!w) return 0;
    w->uiState = Apply(w->uiState, wParam);
    children = w->children;
  }
  for (HWND c : children) SendMessageW(c, WM_UPDATEUISTATE, wParam, 0);
  return 0;
}

LRESULT OnQueryUIState(HWND window, WPARAM, LPARAM) {
  Guard g(Lock());
  Window *w = Get(window);
  return w ? w->uiState : 0;
}

}  // namespace qv::user::dialog
