// Helpers the core's settings pages share with the settings dialogs: where a page of a page
// list stands by its class, a header's markup from the core's texts, and one step of the
// settings tree's refill.
#pragma once
#include <win32/com.h>

class CMMLStatic;
class CTreeFillCursor;

// The index of the first page whose IPersist class identifier is the wanted one; count when
// none is (a page that is null, has no IPersist or cannot tell its class is passed over).
UINT FindPageByClassId(IUnknown *const *pages, UINT count, REFCLSID classId);

// The label's markup becomes UI text `id` of the label's texts (an empty header when the
// number has none), laid out with the label's text variables; the label shows it when it
// next paints. Always 1.
int LoadMarkupText(CMMLStatic &label, UINT id);

// One step of a tree refill: the item at the cursor is rewritten, or a new one inserted after
// the one written last; the cursor moves on to the next existing sibling. Always 0 (a cursor
// without a tree does nothing).
int PutTreeItem(CTreeFillCursor &cursor);
