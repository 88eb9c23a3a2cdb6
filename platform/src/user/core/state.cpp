// The window table, the desktop window and the tree and coordinate helpers.
#include "user/core/state.h"
#include "user/sys/display.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <win32/error.h>

#include "kernel/handle_table.h"

namespace qv::user {
namespace {

// Guarded by Lock().
struct Table {
  // The table does no locking of its own, so lookups and changes rely on the caller holding
  // Lock().
  kernel::HandleTable<Window, kernel::NoLock> windows{0x10010, 2, 0x7FFFFFF0};
  HWND desktop = nullptr;
};

Table &Windows() {
  static auto *table = new Table;  // windows may be touched during static destruction
  return *table;
}

WindowPtr MakeDesktop() {
  auto w = std::make_shared<Window>();
  w->style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  // The desktop's parent stays null, which is where the walks up the tree end.
  w->window = VirtualScreen();
  w->client = w->window;
  return w;
}

}  // namespace

std::recursive_mutex &Lock() {
  // Recursive because Desktop() locks again while callers such as IsTopLevel already hold the
  // lock.
  static auto *lock = new std::recursive_mutex;
  return *lock;
}

DWORD CurrentThread() {
  // The system call runs once per thread; later calls read the stored id.
  thread_local DWORD id = static_cast<DWORD>(syscall(SYS_gettid));
  return id;
}

HWND Desktop() {
  Guard g(Lock());
  auto &t = Windows();
  if (!t.desktop) {
    auto w = MakeDesktop();
    t.desktop = NewHandle(w);
  }
  return t.desktop;
}

HWND NewHandle(WindowPtr window) {
  // Taken before the move leaves `window` null; the object lives on in the table.
  Window &w = *window;
  HWND handle = reinterpret_cast<HWND>(Windows().windows.Insert(std::move(window)));
  w.handle = handle;
  return handle;
}

void DropHandle(HWND handle) { Windows().windows.Remove(reinterpret_cast<uintptr_t>(handle)); }

std::vector<HWND> AllWindows() {
  std::vector<HWND> out;
  Windows().windows.ForEach([&](uintptr_t, const WindowPtr &w) { out.push_back(w->handle); });
  return out;
}

WindowPtr Share(HWND handle) {
  WindowPtr w = Windows().windows.Find(reinterpret_cast<uintptr_t>(handle));
  // The shared pointer keeps the window's memory alive even if its handle is dropped meanwhile.
  return w && !w->dead ? w : nullptr;
}

Window *Get(HWND handle) {
  if (!handle) return nullptr;
  if (handle == Desktop()) return Windows().windows.Find(reinterpret_cast<uintptr_t>(handle)).get();
  // The temporary reference ends here, so the raw pointer lasts only as long as the table or
  // another owner keeps the window. Hold the lock while using it.
  return Share(handle).get();
}

Window *GetChecked(HWND handle) {
  Window *w = Get(handle);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

bool IsTopLevel(const Window *w) { return w->parent == Desktop(); }

bool IsDescendant(HWND ancestor, HWND window) {
  // A window is not its own descendant, but everything below the desktop is a descendant of it.
  for (Window *w = Get(window); w && w->parent; w = Get(w->parent)) {
    if (w->parent == ancestor) return true;
  }
  return false;
}

POINT ClientOrigin(const Window *w) {
  POINT p{w->client.left, w->client.top};
  // Stops before the desktop, as top-level rectangles are already in screen coordinates. A child's
  // client area at (10, 20) in a top-level client area at (100, 200) gives (110, 220).
  for (Window *up = Get(w->parent); up && up->parent; up = Get(up->parent)) {
    p.x += up->client.left;
    p.y += up->client.top;
  }
  return p;
}

POINT WindowOrigin(const Window *w) {
  POINT c = ClientOrigin(w);
  // Takes off the frame: with client origin 110, client.left 10 and window.left 7, the window
  // starts at 107.
  return {c.x - (w->client.left - w->window.left), c.y - (w->client.top - w->window.top)};
}

RECT ScreenWindowRect(const Window *w) {
  POINT o = WindowOrigin(w);
  return {o.x, o.y, o.x + (w->window.right - w->window.left), o.y + (w->window.bottom - w->window.top)};
}

RECT ScreenClientRect(const Window *w) {
  POINT o = ClientOrigin(w);
  return {o.x, o.y, o.x + (w->client.right - w->client.left), o.y + (w->client.bottom - w->client.top)};
}

bool ReallyVisible(const Window *w) {
  for (const Window *up = w; up && up->parent; up = Get(up->parent)) {
    if (!(up->style & WS_VISIBLE)) return false;
  }
  return true;
}

bool IsEnabledWindow(const Window *w) { return !(w->style & WS_DISABLED); }

void CollectTree(HWND root, std::vector<HWND> &out) {
  Window *w = Get(root);
  if (!w) return;
  out.push_back(root);
  // Walks a copy of the child list, so the loop does not depend on the original staying unchanged.
  for (HWND child : std::vector<HWND>(w->children)) CollectTree(child, out);
}

std::u16string NameText(LPCWSTR name) {
  if (!name) return {};
  // Builds the digits from the last to the first, so the number 123 becomes "#123".
  if (IS_INTRESOURCE(name)) return u"#" + [] (unsigned v) {
      std::u16string s;
      do s.insert(s.begin(), static_cast<char16_t>(u'0' + v % 10)); while (v /= 10);
      return s;
    }(static_cast<unsigned>(reinterpret_cast<uintptr_t>(name)));
  return std::u16string(name);
}

}  // namespace qv::user
