// The single check dialog's node, walker and column texts.
#include "settings/singleparts.h"

#include <algorithm>
#include <interfaces/tabledata.h>
#include <vector>
#include "objects/guid.h"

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
      texts.push_back(pool.Add(text ? text : u""));
    }
  }
  data->Release();
  auto less = [](const WCHAR *a, const WCHAR *b) { return std::u16string_view(a) < std::u16string_view(b); };
  std::sort(texts.begin(), texts.end(), less);
  texts.erase(std::unique(texts.begin(), texts.end(),
                          [](const WCHAR *a, const WCHAR *b) { return std::u16string_view(a) == std::u16string_view(b); }),
              texts.end());
  for (const WCHAR *text : texts) out.Add(text);
  return out.Count();
}
