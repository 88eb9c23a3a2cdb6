// Fuzz target: arbitrary bytes as a stored "tree-state" text, loaded into a keeper and
// applied to a tree of fixed shape, then written back. Applying must stay within the
// records read, and what is written back must read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <win32/win32.h>

#include "objects/treestate.h"

namespace {
HWND g_tree = nullptr;

HTREEITEM Insert(HTREEITEM parent, LPARAM value) {
  TVINSERTSTRUCTW ins{};
  ins.hParent = parent;
  ins.hInsertAfter = TVI_LAST;
  ins.item.mask = TVIF_TEXT | TVIF_PARAM;
  ins.item.pszText = const_cast<WCHAR *>(u"x");
  ins.item.lParam = value;
  return reinterpret_cast<HTREEITEM>(SendMessageW(g_tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
}

// Three top items, the first two with children, one grandchild level.
void Fill() {
  SendMessageW(g_tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  LPARAM n = 0;
  for (int top = 0; top < 3; ++top) {
    HTREEITEM item = Insert(TVI_ROOT, n++);
    for (int child = 0; top < 2 && child < 3; ++child) {
      HTREEITEM below = Insert(item, n++);
      if (child == 1) Insert(below, n++);
    }
  }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  setenv("QUORVIX_HEADLESS", "1", 1);
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_TREEVIEW_CLASSES};
  InitCommonControlsEx(&controls);
  HWND top = CreateWindowExW(0, u"Static", u"owner", WS_OVERLAPPED, 0, 0, 300, 300, nullptr, nullptr, nullptr, nullptr);
  g_tree = CreateWindowExW(0, WC_TREEVIEWW, u"", WS_CHILD | WS_VISIBLE, 0, 0, 200, 200, top, nullptr, nullptr, nullptr);
  if (!g_tree) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The bytes as UTF-16 text, zero-closed.
  String text;
  text.SetSize(static_cast<UINT>(size / 2 + 1));
  for (size_t i = 0; i + 1 < size; i += 2) text[static_cast<UINT>(i / 2)] = static_cast<WCHAR>(data[i] | data[i + 1] << 8);
  text[static_cast<UINT>(size / 2)] = 0;
  Fill();
  String saved;
  {
    CTreeStateKeeper keeper(g_tree);
    keeper.LoadText(text.Text());
    TreeExpandState *record = keeper.Record();
    if (ApplyTreeExpandState(record, g_tree) > static_cast<int>(record->items.Count())) std::abort();
    keeper.SaveText(saved);
  }
  if (saved.Count() && saved.Text()[0]) {
    tArr<BYTE> block;
    if (!StateFromText(saved.Text(), block)) std::abort();
  }
  return 0;
}
