// The settings tree fill walk.
#include "settings/settingstree.h"

#include <new>
#include <interfaces/checkrun.h>
#include "lang/multilang.h"
#include "windows/proppage.h"
#include "objects/ask.h"

namespace {

// A 4-byte value of the node's optional-element information; false when there is none.
bool InfoValue(IUnknown *node, int kind, DWORD *value) {
  auto *info = Ask<IOptionalElementInfo>(node, IID_IOptionalElementInfo);
  if (!info) return false;
  ULONG size = sizeof *value;
  // A value of another size counts as missing, so callers see either a full DWORD or false.
  bool got = info->GetValue(kind, value, &size) == S_OK && size == sizeof *value;
  info->Release();
  return got;
}

}  // namespace

// Only the dialog and the placeholder are referenced here. The lists and the size are borrowed and
// must outlive the walk.
CINWFillSettingsTree::CINWFillSettingsTree(const Params &p)
    : dialog(p.dialog),
      placeholder(p.placeholder),
      newList(p.newList),
      oldList(p.oldList),
      size(p.size),
      tree(p.tree),
      pageArea(p.pageArea),
      advanced(p.advanced),
      cursor(p.tree) {
  if (dialog) dialog->AddRef();
  if (placeholder) placeholder->AddRef();
  if (!p.icons) return;
  images = ImageList_Create(iconSize, iconSize, ILC_COLOR24 | ILC_MASK, 32, 256);
  if (images && dialog && dialog->Texts()) {
    // Added to the still empty list, this icon takes index 0 when it loads; icons of nodes come
    // after it.
    if (HICON icon = dialog->Texts()->LoadIconImage(kFirstIcon, iconSize, iconSize, 0)) {
      ImageList_AddIcon(images, icon);
      DestroyIcon(icon);
    }
  }
}

CINWFillSettingsTree::~CINWFillSettingsTree() {
  if (dialog) dialog->Release();
  if (translator) translator->Release();
  if (placeholder) placeholder->Release();
  // TakeImageList sets the member to null, so a list already handed over is not destroyed here.
  if (images) ImageList_Destroy(images);
}

HRESULT CINWFillSettingsTree::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGuid(riid, IID_INodeWalk)) {
    *ppv = static_cast<INodeWalk *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

void CINWFillSettingsTree::SetTranslator(ITranslateStringW *value) {
  // The new reference is taken before the old one is dropped, so setting the same translator again
  // cannot destroy it.
  if (value) value->AddRef();
  if (translator) translator->Release();
  translator = value;
}

int CINWFillSettingsTree::OldIndex(IPropertyPage *page) const {
  for (UINT i = 0; oldList && i < oldList->Count(); ++i)
    if ((*oldList)[i].page == page) return static_cast<int>(i);
  return -1;
}

bool CINWFillSettingsTree::ActivateAndTitle(IPropertyPage *page) {
  bool success;
  int old = OldIndex(page);
  // A page of the previous fill is still active: its old entry is dropped and the page is neither
  // activated again nor counted in `activated`.
  if (old >= 0) {
    ReleasePageEntry(*oldList, static_cast<UINT>(old));
    success = true;
  } else {
    page->Deactivate();
    success = SUCCEEDED(page->Activate(pageArea, &pageRect, FALSE));
    if (success) ++activated;
  }
  PROPPAGEINFO info{};
  info.cb = sizeof info;
  if (FAILED(page->GetPageInfo(&info))) return false;
  if (size) {
    // Width and height grow separately: pages of 200x300 and 250x100 give 250x300.
    if (info.size.cx > size->cx) size->cx = info.size.cx;
    if (info.size.cy > size->cy) size->cy = info.size.cy;
  }
  const WCHAR *title = nullptr;
  // The title comes first from the dialog's texts under the help context number. If that is 0 or
  // gives no text, the page's own title is used, translated when the translator knows it.
  if (info.dwHelpContext && dialog && dialog->Texts()) {
    title = dialog->Texts()->GetString(info.dwHelpContext, u"");
    if (title && !title[0]) title = nullptr;
  }
  if (!title) {
    title = info.pszTitle ? info.pszTitle : u"";
    const WCHAR *translated = nullptr;
    if (translator && translator->Translate(title, group, &translated) == S_OK && translated) title = translated;
  }
  cursor.SetText(title);
  // The title may point into info.pszTitle, so the strings are freed only after SetText.
  FreePropPageInfo(&info);
  return success;
}

HRESULT CINWFillSettingsTree::Enter(INode *node) {
  if (!node) return 1;
  if (dialog && dialog->FiltersSingleChecks()) {
    if (auto *single = Ask<ISingleProcessSegments>(node, IID_ISingleProcessSegments)) {
      LONG mode = 0;
      // Only the lowest bit decides: mode 3 skips the node, mode 2 does not.
      bool skip = SUCCEEDED(single->GetMode(&mode)) && (mode & 1);
      single->Release();
      if (skip) return 1;
    }
  }
  auto *optional = Ask<IOptionalElement>(node, IID_IOptionalElement);
  if (optional) {
    optional->IsEnabled();
    // Only S_FALSE hides a node; an error code leaves it shown.
    bool shown = optional->IsChecked() != S_FALSE && optional->IsAvailable() != S_FALSE;
    if (!shown) {
      optional->Release();
      return 1;
    }
  }
  auto *page = Ask<IPropertyPage>(node, IID_IPropertyPage);
  if (!page) {
    cursor.SetText(dialog && dialog->Texts() ? dialog->Texts()->GetString(kUnknownText, u"") : u"");
    // 0 marks an item without a page. Page items carry their list position plus one, so the first
    // page gets 1 and sits at index 0.
    cursor.SetParam(0);
  } else if (ActivateAndTitle(page)) {
    newList->Add(PP_SHOW{page, nullptr});  // the list takes the reference
    cursor.SetParam(static_cast<LONG>(newList->Count()));
  } else if (advanced && placeholder) {
    // The list entry needs a placeholder reference of its own, since the destructor releases the
    // walk's.
    placeholder->AddRef();
    placeholder->Activate(pageArea, &pageRect, FALSE);
    newList->Add(PP_SHOW{page, placeholder});
    cursor.SetParam(static_cast<LONG>(newList->Count()));
  } else {
    // The page did not enter the list, so the reference obtained above is released here.
    page->Release();
    if (optional) optional->Release();
    return 1;
  }
  DWORD value = 1;
  // Items open at depths below 3 unless the node answers kind 3 with 0; a node without that value
  // opens.
  bool expanded = cursor.GetDepth() < 3 && !(InfoValue(node, 3, &value) && value == 0);
  cursor.SetExpanded(expanded);
  bool bold = false;
  if (auto *validate = Ask<IPropertyValidate>(node, IID_IPropertyValidate)) {
    // Any result but S_OK, errors included, makes the item bold.
    bold = validate->Validate() != S_OK;
    validate->Release();
  }
  cursor.SetBold(bold);
  if (optional) {
    if (InfoValue(optional, 5, &value)) cursor.SetStateImage(value & 0xF);
    optional->Release();
  }
  if (images && tree) {
    if (auto *extract = Ask<IExtractIconW>(node, IID_IExtractIconW)) {
      HICON small = nullptr;
      // The low word asks for a large icon of 32, the high word for a small one of 16; only the
      // small one is fetched.
      if (SUCCEEDED(extract->Extract(u"", 0, nullptr, &small, MAKELONG(32, 16))) && small) {
        int index = ImageList_AddIcon(images, small);
        DestroyIcon(small);
        if (index >= 0) cursor.SetImages(index, index);
      }
      extract->Release();
    }
  }
  cursor.Put();
  DWORD noChildren = 0;
  if (InfoValue(node, 2, &noChildren) && noChildren) return 1;
  // Down runs only on the path that returns 0, and Leave undoes it with Up. A new early return
  // must keep that pairing, or later items land at the wrong level.
  cursor.Down();
  return 0;
}

HRESULT CINWFillSettingsTree::Leave(INode *) {
  cursor.Up();
  return 0;
}

void CINWFillSettingsTree::Finish() {
  // Must run after the walk, when the cursor is back at the top level.
  if (tree) DeleteTreeItemsAfter(tree, TVI_ROOT, cursor.After());
}
