// Search hits of a document (CHitList) and the undoable replacement (iDo_Replace) that the
// host's undo stack runs: running it a second time takes it back.
#pragma once
#include <string>
#include <vector>
#include <interfaces/editdocument.h>
#include <interfaces/undo.h>
#include "codedtext.h"
#include "objects/unk.h"

class iDocument;

// A list of hits with a current index; past the end the spare record (flags 1) stands in.
// Positions are segment numbers.
class CHitList {
 public:
  void Init();
  void Destroy();
  // Flags 8, or 14 (shown, navigable, replaceable) when kind is 1.
  void Push(UINT position, UINT file, UINT index, UINT column, int start, int length, int kind);
  void Clear() { count = 0, current = 0; }
  void Swap(CHitList &other);
  // The first six fields of the spare record; the seventh 1 when flag is 0, else 0.
  void CopyHit(HIT_RECORD *out, int flag) const;
  // Flag 8 for every hit whose position is in the ascending list of segment numbers.
  void MarkRows(const UINT *rows, UINT n);

  UINT Count() const { return count; }
  HIT_RECORD &At(UINT i) { return items[i]; }
  // The current hit, the spare record past the end.
  HIT_RECORD &Current() { return current < count ? items[current] : spare; }
  UINT current = 0;

 private:
  HIT_RECORD spare{0, 0, 0, 0, 0, 0, HIT_REPLACED};
  std::vector<HIT_RECORD> items;
  UINT count = 0;
};

// One undoable replacement of ranges of target texts. Entries are kept by position and
// start; an entry overlapping the previous one of its segment is dropped.
class iDo_Replace final : public bUnk, public IUndoItem {
 public:
  iDo_Replace(iDocument *document, const REPLACE_ENTRY *entries, UINT count);
  ~iDo_Replace() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // Writes every entry (the context's IEditorBroadcast hears of it); S_OK when one was
  // written, else E_FAIL.
  HRESULT Execute(IUnknown *context) override;

  UINT Count() const { return static_cast<UINT>(entries.size()); }

 private:
  struct ENTRY {
    REPLACE_ENTRY range;
    CODED_TEXT text;
    bool coded = false;  // the text is put back as it is (a range taken out before)
  };
  iDocument *document;  // reference held
  std::vector<ENTRY> entries;
};

// A new replacement; null without memory.
iDo_Replace *CreateReplacement(iDocument *document, const REPLACE_ENTRY *entries, UINT count);
