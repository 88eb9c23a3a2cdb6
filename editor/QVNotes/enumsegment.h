// iQVCommentEnumSegment: the comments of one segment of one side file, one by one (the error
// list puts a segment's last comment into its reports this way). It follows the store: every
// change there selects the same segment anew.
#pragma once
#include <vector>
#include <interfaces/comments.h>
#include "objects/unk.h"
#include "store.h"

// Replaces the store's text, document path and side-file path in a filled record by copies
// in the caller's allocator (the original stays the store's); E_OUTOFMEMORY, with none of
// them left, when a copy cannot be made.
HRESULT CopyCommentTexts(COMMENT_INFO *info, IMalloc *allocator);

class iQVCommentEnumSegment final : public bUnk, public ICommentEnumSegment, public bNotifyChain {
 public:
  // Holds the owner (which holds the store) while it lives.
  iQVCommentEnumSegment(IUnknown *owner, CCommentStore *store);
  ~iQVCommentEnumSegment() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  HRESULT Select(ULONG fileIndex, ULONG segment) override;
  HRESULT GetCount(ULONG *count) override;
  HRESULT GetComment(ULONG position, DWORD wanted, IMalloc *allocator, COMMENT_INFO *info) override;

  void Notify(int code) override;

 private:
  void Rebuild();

  IUnknown *owner;
  CCommentStore *store;
  std::vector<ULONG> selected;
  ULONG file = 0xFFFFFFFFu;
  ULONG segment = 0xFFFFFFFFu;
};
