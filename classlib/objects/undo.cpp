// The undo stack.
#include "objects/undo.h"

#include <new>

iUndo::~iUndo() {
  // The items go before the target, so the stack's reference keeps the target alive while they are
  // released.
  DropFrom(0);
  if (target) target->Release();
}

HRESULT iUndo::QueryInterface(REFIID riid, void **ppv) {
  if (ppv && IsEqualGuid(riid, IID_IUndo)) {
    *ppv = static_cast<IUndo *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

// Each item leaves the vector before its Release, so the stack no longer lists an item that may be
// destroyed.
void iUndo::DropFrom(size_t from) {
  while (items.size() > from) {
    IUndoItem *item = items.back();
    items.pop_back();
    item->Release();
  }
  if (position > items.size()) position = static_cast<UINT>(items.size());
}

HRESULT iUndo::SetTarget(IUnknown *newTarget) {
  // The new target is referenced before the old one is released, so setting the same object again
  // cannot destroy it.
  if (newTarget) newTarget->AddRef();
  if (target) target->Release();
  target = newTarget;
  return S_OK;
}

HRESULT iUndo::Add(IUndoItem *item) {
  if (!item) return E_POINTER;
  // An item already on top is not recorded twice, and the redo branch stays as well.
  if (position > 0 && items[position - 1] == item) return S_OK;
  try {
    // Room is made before anything is dropped: a failure leaves the stack unchanged, and the later
    // push_back needs no memory.
    items.reserve(position + 1);
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  }
  DropFrom(position);
  item->AddRef();
  items.push_back(item);
  position = static_cast<UINT>(items.size());
  return S_OK;
}

// With A, B, C and position 1, doing X sets B and C aside and leaves A, X at position 2. If X
// fails, A, B, C and position 1 return.
HRESULT iUndo::Do(IUndoItem *item) {
  if (!item) return E_POINTER;
  std::vector<IUndoItem *> redo;
  try {
    redo.assign(items.begin() + position, items.end());
    items.reserve(position + 1);
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  }
  // The redo branch is set aside with its references; it comes back when the action fails.
  UINT kept = position;
  // Only shortens the vector, without a Release: the references now belong to redo.
  items.resize(position);
  item->AddRef();
  items.push_back(item);
  position = static_cast<UINT>(items.size());
  HRESULT hr = item->Execute(target);
  if (SUCCEEDED(hr)) {
    for (IUndoItem *dropped : redo) dropped->Release();
    return S_OK;
  }
  items.pop_back();  // the entry this call added, and only that
  item->Release();
  items.insert(items.end(), redo.begin(), redo.end());  // room was there before
  position = kept;
  return hr;
}

HRESULT iUndo::Clear() {
  DropFrom(0);
  position = 0;
  return S_OK;
}

HRESULT iUndo::Undo() {
  if (position == 0) return E_FAIL;
  --position;
  // Undo and Redo make the same Execute call, so the item itself has to switch between its two
  // states.
  HRESULT hr = items[position]->Execute(target);
  if (FAILED(hr)) ++position;
  return hr;
}

HRESULT iUndo::Redo() {
  if (position >= items.size()) return E_FAIL;
  HRESULT hr = items[position]->Execute(target);
  // A failed redo leaves the position, so the same item is next again.
  if (SUCCEEDED(hr)) ++position;
  return hr;
}

HRESULT iUndo::CanUndo() { return position > 0 ? S_OK : S_FALSE; }
HRESULT iUndo::CanRedo() { return position < items.size() ? S_OK : S_FALSE; }

HRESULT iUndoItem::QueryInterface(REFIID riid, void **ppv) {
  if (ppv && IsEqualGuid(riid, IID_IUndoItem)) {
    *ppv = static_cast<IUndoItem *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT iUndoItem::Execute(IUnknown *) { return E_NOTIMPL; }
