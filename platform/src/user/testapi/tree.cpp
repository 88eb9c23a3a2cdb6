// The window-tree dump of the test API.
#include <cstdio>

#include "user/core/state.h"
#include <win32/qvtest.h>
#include <win32/wstring.h>

namespace qvtest::ui {
namespace {

// Writes one line per window, parents before children, indented two spaces a level. A window's
// fields and child list are copied under the lock, then formatted and followed after it is
// released. A child destroyed in between is no longer found and is skipped. DumpTree starts from
// one window or, given null, from each child of the desktop.
void Dump(HWND h, int depth, std::string &out) {
  using namespace qv::user;
  char line[512];
  std::string cls, text;
  DWORD style, exStyle;
  RECT r;
  std::vector<HWND> children;
  {
    Guard g(Lock());
    Window *w = Get(h);
    if (!w) return;
    cls = w->cls ? qv::ToUtf8(w->cls->name) : "";
    text = qv::ToUtf8(w->text);
    style = w->style;
    exStyle = w->exStyle;
    r = ScreenWindowRect(w);
    children = w->children;
  }
  std::snprintf(line, sizeof line, "%*s%p \"%s\" \"%s\" style=%08X ex=%08X (%d,%d)-(%d,%d)%s\n", depth * 2, "",
                static_cast<void *>(h), cls.c_str(), text.c_str(), style, exStyle, r.left, r.top, r.right, r.bottom,
                (style & WS_VISIBLE) ? "" : " hidden");
  out += line;
  for (HWND c : children) Dump(c, depth + 1, out);
}

}  // namespace

std::string DumpTree(HWND root) {
  std::string out;
  // An exception ends the dump early, and the lines gathered so far are still returned.
  try {
    if (root) {
      Dump(root, 0, out);
    } else {
      std::vector<HWND> tops;
      {
        qv::user::Guard g(qv::user::Lock());
        tops = qv::user::Get(qv::user::Desktop())->children;
      }
      for (HWND h : tops) Dump(h, 0, out);
    }
  } catch (...) {
  }
  return out;
}

}  // namespace qvtest::ui
