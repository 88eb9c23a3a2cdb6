// Settings-page helpers: a linear look-up over a page list by IPersist class identifier, and
// the core's names for the class library's header and tree-refill steps.
#include "project/pagelookup.h"

#include "objects/unk.h"
#include "windows/mmlstatic.h"
#include "windows/treefill.h"

UINT FindPageByClassId(IUnknown *const *pages, UINT count, REFCLSID classId) {
  if (!pages) return 0;
  for (UINT i = 0; i < count; ++i) {
    if (!pages[i]) continue;
    IPersist *persist = nullptr;
    if (FAILED(pages[i]->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist))) || !persist) continue;
    CLSID id = GUID_NULL;
    const bool same = SUCCEEDED(persist->GetClassID(&id)) && IsEqualGuid(id, classId);
    persist->Release();
    if (same) return i;
  }
  return count;
}

int LoadMarkupText(CMMLStatic &label, UINT id) {
  label.SetTextId(static_cast<WORD>(id));
  return 1;
}

int PutTreeItem(CTreeFillCursor &cursor) {
  cursor.Put();
  return 0;
}
