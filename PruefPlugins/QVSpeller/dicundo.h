// The dictionary editor's undo steps: iDo_AddDelWord adds a word to an iDictionaryData and
// takes it out again (one object for undo and redo, each application flips what the next
// one does); iUndoHost, the undo stack's target, tells the editor before and after each
// application so that it can restore its view and reload its word list.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "dicdata.h"
#include "objects/undo.h"

QV_DEFINE_GUID(IID_iUndoHost, 0x15D1FF4E, 0xA98E, 0x4B44, 0xB2, 0xDD, 0x5D, 0x50, 0x48, 0xF3, 0xD7, 0xC1);

// What the undo host forwards to (the editor).
struct vUndoHostTarget {
  virtual HRESULT BeforeChange(int kind, std::vector<uint8_t> &block) = 0;
  virtual HRESULT AfterChange(int kind, std::vector<uint8_t> &block) = 0;

 protected:
  ~vUndoHostTarget() = default;
};

class iUndoHost : public bUnk, public vUndoHostTarget {
 public:
  explicit iUndoHost(vUndoHostTarget *target) : target(target) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  // E_FAIL once the editor is gone.
  HRESULT BeforeChange(int kind, std::vector<uint8_t> &block) override;
  HRESULT AfterChange(int kind, std::vector<uint8_t> &block) override;
  void SetTarget(vUndoHostTarget *t) { target = t; }

 private:
  vUndoHostTarget *target;
};

// A step of the dictionary: its kind and the view block its host's target fills.
class iUndoItemModule : public iUndoItem {
 public:
  explicit iUndoItemModule(int kind) : kind(kind) {}
  // Before, the change, after: called by the undo stack for do, undo and redo.
  HRESULT Execute(IUnknown *host) override;
  virtual HRESULT Apply() = 0;
  const std::vector<uint8_t> &Block() const { return block; }

 private:
  int kind;
  std::vector<uint8_t> block;
};

class iDo_AddDelWord : public iUndoItemModule {
 public:
  enum : int { kFailed = 0, kAdds = 1, kRemoves = 2 };
  iDo_AddDelWord(iDictionaryData *dictionary, const std::u16string &word);
  ~iDo_AddDelWord() override;
  HRESULT Apply() override;
  int State() const { return state; }
  int Index() const { return index; }
  const std::u16string &Text() const { return word; }

 private:
  iDictionaryData *dictionary;
  int state = kAdds;
  std::u16string word;
  int index = -1;
};

// Adds the word through the undo stack (E_FAIL without one); the result of the stack's Do.
HRESULT AddWordWithUndo(iDictionaryData *dictionary, IUndo *undo, const std::u16string &word);
