// The single check dialog's node, walker and column texts.
#include "settings/singleparts.h"

#include <algorithm>
#include <interfaces/tabledata.h>
#include <vector>
#include "objects/guid.h"
#include "objects/profile.h"
#include <interfaces/profile.h>
#include <new>
#include "coretexts.h"

// Supplies the parts of a dialog in which one check is picked from a plug-in tree. The node
// answers a few interfaces itself and passes the rest to target first, then to second. The walker
// is handed to the tree's Walk and adds up checked entries, and the page's Validate turns that
// count into its answer. DistinctColumnValues stands apart and reduces a table column to sorted,
// unique texts.
iSinglePlugInsNode::iSinglePlugInsNode(IUnknown *targetObject, IUnknown *secondObject) {
  if (targetObject) targetObject->AddRef();
  if (secondObject) secondObject->AddRef();
  target = targetObject;
  second = secondObject;
}

iSinglePlugInsNode::~iSinglePlugInsNode() {
  ReleaseAndNull(second);
  ReleaseAndNull(target);
}

HRESULT iSinglePlugInsNode::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_INode) || IsEqualGuid(riid, IID_INodeEx))
    *ppv = static_cast<INodeEx *>(this);
  else if (IsEqualGuid(riid, IID_IOptionalElement))
    *ppv = static_cast<IOptionalElement *>(this);
  else if (IsEqualGuid(riid, IID_IUnknown))
    *ppv = static_cast<bUnk *>(this);
  if (*ppv) {
    AddRef();
    return S_OK;
  }
  // An interface found here belongs to target or second, so its references count on that object
  // and not on this node. *ppv is cleared after a failed try so that nothing left behind reaches
  // the caller.
  if (target && SUCCEEDED(target->QueryInterface(riid, ppv)) && *ppv) return S_OK;
  *ppv = nullptr;
  if (second && SUCCEEDED(second->QueryInterface(riid, ppv)) && *ppv) return S_OK;
  *ppv = nullptr;
  return E_NOINTERFACE;
}

HRESULT CWalkAnythingChecked::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualGuid(riid, IID_INodeWalk)) return bUnk::QueryInterface(riid, ppv);
  *ppv = static_cast<INodeWalk *>(this);
  AddRef();
  return S_OK;
}

HRESULT CWalkAnythingChecked::Enter(INode *node) {
  IOptionalElement *element = nullptr;
  if (!node || FAILED(node->QueryInterface(IID_IOptionalElement, reinterpret_cast<void **>(&element))) || !element)
    return S_OK;
  ++optional;
  // An explicit S_FALSE is what counts as no; any other result of the two calls leaves the node
  // counted.
  if (element->IsEnabled() != S_FALSE && element->IsChecked() != S_FALSE) ++checked;
  element->Release();
  return S_OK;
}

UINT DistinctColumnValues(IUnknown *table, int column, tStrPool<WCHAR> &pool, tArr<const WCHAR *> &out) {
  out.SetSize(0);
  ITableDataW *data = nullptr;
  if (!table || FAILED(table->QueryInterface(IID_ITableDataW, reinterpret_cast<void **>(&data))) || !data) return 0;
  int columns = 0, rows = 0;
  std::vector<const WCHAR *> texts;
  if (SUCCEEDED(data->GetSize(&columns, &rows)) && column >= 0 && column < columns) {
    for (int row = 0; row < rows; ++row) {
      const WCHAR *text = data->GetText(column, row);
      // Texts go into the pool before data is released, so out does not depend on the table's
      // lifetime. A null cell becomes the empty text.
      texts.push_back(pool.Add(text ? text : u""));
    }
  }
  data->Release();
  auto less = [](const WCHAR *a, const WCHAR *b) { return std::u16string_view(a) < std::u16string_view(b); };
  std::sort(texts.begin(), texts.end(), less);
  // unique drops neighbouring duplicates only, hence the sort before it: b, a, b is sorted to a,
  // b, b and leaves a, b, so the function returns 2.
  texts.erase(std::unique(texts.begin(), texts.end(),
                          [](const WCHAR *a, const WCHAR *b) { return std::u16string_view(a) == std::u16string_view(b); }),
              texts.end());
  for (const WCHAR *text : texts) out.Add(text);
  return out.Count();
}

// ---- iPageCheckSingle ----

HRESULT iPageCheckSingle::QueryInterface(REFIID riid, void **ppv) {
  if (ppv && IsEqualGuid(riid, IID_IUnknown)) {
    *ppv = static_cast<IPropertyPage *>(this);
    AddRef();
    return S_OK;
  }
  return biPageCheckPlugins::QueryInterface(riid, ppv);
}

HRESULT iPageCheckSingle::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_PageCheckSingle;
  return S_OK;
}

int iPageCheckSingle::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = kTitle;
  if (!buffer || capacity <= 0) return 0;
  // lstrcpynW cuts to capacity - 1 characters and terminates: with capacity 7, "Single check"
  // becomes "Single" and the method returns 6.
  lstrcpynW(buffer, CoreTexts().GetString(kTitle), capacity);
  return lstrlenW(buffer);
}

HRESULT iPageCheckSingle::GetPageInfo(PROPPAGEINFO *info) {
  if (!info) return E_POINTER;
  if (info->cb < 48) return E_INVALIDARG;
  HRESULT hr = biPageCheckPlugins::GetPageInfo(info);
  if (FAILED(hr)) return hr;
  // The base's title is task memory held by info, so it is freed before the pointer is replaced.
  if (info->pszTitle) CoTaskMemFree(info->pszTitle);
  info->pszTitle = TaskCopy(CoreTexts().GetString(kTitle));
  info->dwHelpContext = kTitle;
  return info->pszTitle ? S_OK : E_OUTOFMEMORY;
}

HRESULT iPageCheckSingle::Validate() {
  if (!pluginRoot) return S_FALSE;
  auto *walk = new (std::nothrow) CWalkAnythingChecked;
  if (!walk) return E_OUTOFMEMORY;
  pluginRoot->Walk(walk);
  // The count is read before Release, which may destroy the walker. With the root alone checked it
  // is 1 and the answer S_FALSE; the root plus one check gives 2 and S_OK.
  DWORD checkedNodes = walk->Checked();
  walk->Release();
  return checkedNodes == 1 ? S_FALSE : S_OK;
}

const DLGTEMPLATE *iPageCheckSingle::GetTemplate(DWORD *size) {
  return static_cast<const DLGTEMPLATE *>(CoreTexts().LoadDialogTemplate(kTemplate, size));
}

bool iPageCheckSingle::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return CreatePageWindow(dialogTemplate, size, parent);
}

void iPageCheckSingle::FillControls(HWND) {
  if (!hwnd) return;
  FillList(GetDlgItem(hwnd, kList), singleUserMode > 0, nullptr);
}

void iPageCheckSingle::OnInitDialog() {
  biPageCheckPlugins::OnInitDialog();
  if (HWND list = GetDlgItem(hwnd, kList)) AddResizeItem(list, 15);
  singleUserMode = 0;
  IProfileW *profile = nullptr;
  if (host && QueryHostProfile(host, &profile) == S_OK && profile) {
    DWORD value = 0;
    // The mode stays 0, a list without details, when the host, the profile or the value is
    // missing.
    if (profile->GetValue(QVPROF_USERMODE, &value, sizeof value) == S_OK) singleUserMode = value;
    profile->Release();
  }
  FillControls(hwnd);
}
