// iUndo: the undo stack; iUndoItem: the base of its actions.
#pragma once
#include <vector>
#include "interfaces/undo.h"
#include "objects/unk.h"

// Items 0 .. position-1 are done (undone last first), position .. count-1 are undone
// (redone first first). Every item and the target are held with a reference.
class iUndo : public bUnk, public IUndo {
 public:
  iUndo() = default;
  ~iUndo() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  HRESULT SetTarget(IUnknown *target) override;
  // Each call records one entry, also for the item that is already on top: every entry
  // stands for one execution. On failure only that entry is taken off again and the
  // redo branch comes back.
  HRESULT Do(IUndoItem *item) override;
  HRESULT Add(IUndoItem *item) override;
  HRESULT Clear() override;
  HRESULT Undo() override;
  HRESULT Redo() override;
  HRESULT CanUndo() override;
  HRESULT CanRedo() override;

  UINT Count() const { return static_cast<UINT>(items.size()); }
  UINT Position() const { return position; }

 private:
  void DropFrom(size_t from);

  IUnknown *target = nullptr;
  std::vector<IUndoItem *> items;
  UINT position = 0;
};

// An action: Execute answers E_NOTIMPL until a derived class overrides it.
class iUndoItem : public bUnk, public IUndoItem {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT Execute(IUnknown *target) override;
};
