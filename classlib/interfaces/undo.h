// The undo stack (IUndo) and its reversible actions (IUndoItem).
#pragma once
#include <win32/com.h>

QV_DEFINE_GUID(IID_IUndo, 0x7865AC7D, 0x6081, 0x4F52, 0x9C, 0x29, 0x98, 0xDE, 0x27, 0xFB, 0xF8, 0xBD);
QV_DEFINE_GUID(IID_IUndoItem, 0x2B2F1C38, 0xCA04, 0x4F0C, 0x8E, 0xD5, 0x64, 0xAA, 0x5E, 0xB4, 0x4E, 0x7D);

struct IUndoItem : IUnknown {
  // Performs the action when it is undone and reverses it when it is done: one call for
  // doing, undoing and redoing. S_OK on success.
  virtual HRESULT Execute(IUnknown *target) = 0;
};

struct IUndo : IUnknown {
  // The object handed to every action (kept with a reference; null allowed).
  virtual HRESULT SetTarget(IUnknown *target) = 0;
  // Records the action and executes it; a failing action leaves the stack as it was.
  virtual HRESULT Do(IUndoItem *item) = 0;
  // Records an action that was already performed (nothing when it is the last one done).
  virtual HRESULT Add(IUndoItem *item) = 0;
  virtual HRESULT Clear() = 0;
  // E_FAIL when there is nothing to undo (redo); else the action's result.
  virtual HRESULT Undo() = 0;
  virtual HRESULT Redo() = 0;
  // S_OK when there is something to undo (redo), else S_FALSE.
  virtual HRESULT CanUndo() = 0;
  virtual HRESULT CanRedo() = 0;
};
