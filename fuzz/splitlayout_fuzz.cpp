// Fuzz target: arbitrary bytes as stored splitter layout bytes, read into a fresh tree by a
// creator that makes pane windows (ids 1 to 7, with size limits by id; other ids none),
// written out again and read into a second tree, which must write the same bytes. Reading
// must stay within the bytes given and within the depth and node bounds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "windows/splitter.h"

namespace {

LRESULT CALLBACK PaneProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_GETMINMAXINFO) {
    auto *info = reinterpret_cast<MINMAXINFO *>(lParam);
    int id = GetDlgCtrlID(window);
    info->ptMinTrackSize = POINT{id * 10, (id & 3) * 40};
    info->ptMaxTrackSize = POINT{id == 5 ? 30 : kSplitterUnlimited, id == 6 ? 80 : kSplitterUnlimited};
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

class Creator : public vSplitterViewHost {
 public:
  Creator() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = PaneProc;
    wc.lpszClassName = u"QvFuzzPane";
    RegisterClassW(&wc);
    parent = CreateWindowExW(0, u"Static", u"owner", WS_OVERLAPPED, 0, 0, 600, 400, nullptr, nullptr, nullptr,
                             nullptr);
  }
  HWND CreateView(UINT id, const RECT *rect) override {
    if (id < 1 || id > 7) return nullptr;
    RECT r = rect ? *rect : RECT{};
    return CreateWindowExW(0, u"QvFuzzPane", u"pane", WS_CHILD | WS_VISIBLE, r.left, r.top, r.right - r.left,
                           r.bottom - r.top, parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr,
                           nullptr);
  }
  void ViewDestroyed(UINT) override {}
  void LayoutChanged(HWND) override {}
  void Reserved() override {}
  HWND parent = nullptr;
};

int Depth(CSplitter *node) {
  if (!node) return 0;
  int a = Depth(node->First()), b = Depth(node->Second());
  return 1 + (a > b ? a : b);
}

int Count(CSplitter *node) { return node ? 1 + Count(node->First()) + Count(node->Second()) : 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Creator creator;
  // An exact-size heap copy, so that the sanitizer sees every read past the end.
  auto *bytes = static_cast<uint8_t *>(std::malloc(size ? size : 1));
  if (size) std::memcpy(bytes, data, size);
  std::vector<uint8_t> first, second;
  {
    CSplitter root;
    size_t used = root.LoadLayout(&creator, bytes, size);
    if (used > size) std::abort();
    if (Depth(&root) > CSplitter::kMaxLayoutDepth || Count(&root) > CSplitter::kMaxLayoutNodes) std::abort();
    RECT area{0, 0, 600, 400};
    root.Layout(&area);
    root.SaveLayout(first, 4);
  }
  std::free(bytes);
  {
    CSplitter root;
    size_t used = root.LoadLayout(&creator, first.data() + 4, first.size() - 4);
    if (used != first.size() - 4) std::abort();
    RECT area{0, 0, 600, 400};
    root.Layout(&area);
    root.SaveLayout(second, 4);
  }
  // Whatever the window system queued for the windows made and destroyed (nothing runs a
  // message loop here).
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  if (first != second) {
    for (uint8_t b : first) fprintf(stderr, "%02x ", b);
    fprintf(stderr, "\n");
    for (uint8_t b : second) fprintf(stderr, "%02x ", b);
    fprintf(stderr, "\n");
    std::abort();
  }
  return 0;
}
