// The document's filter groups: its Files (one item per file, tests paths), the segment
// status (tests the segment information's flags) and the markup (tests the error list's
// state of a segment's finding).
#pragma once
#include <string>
#include <vector>
#include <interfaces/segmentfilter.h>
#include "objects/unk.h"

class iDocument;

// A group of checkable items with one text column each.
class CChoiceGroup : public bUnk, public IFilterGroup {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  HRESULT GetTitle(const WCHAR **text, int *length) override;
  HRESULT GetCount(int *items) override;
  HRESULT GetItem(int index, const WCHAR *const **texts, int *textCount, int *checked) override;
  // The state as 0 or 1; E_INVALIDARG past the last item.
  HRESULT SetChecked(int index, int state, int value) override;
  HRESULT TestFile(int, const WCHAR *, int) override { return E_NOTIMPL; }
  HRESULT TestSegment(UINT, SEGMENT_FULL *, int *) override { return E_NOTIMPL; }
  HRESULT GetKind(int *kinds) override;
  HRESULT EndFilter() override { return S_OK; }

  bool Checked(UINT i) const { return i < checked.size() && checked[i]; }
  void UncheckAll() { checked.assign(checked.size(), 0); }

 protected:
  CChoiceGroup(UINT title, std::vector<UINT> texts);
  UINT titleText;
  std::vector<UINT> itemTexts;
  std::vector<char> checked;
  const WCHAR *columns[1] = {};
};

// Segment status: item i keeps the segments whose information record has its bit.
class CStatusGroup final : public CChoiceGroup {
 public:
  CStatusGroup();
  // 1 when an item is checked and the record has none of the checked items' bits.
  HRESULT TestSegmentInfo(UINT segment, SEGMENT_INFO *info, int reserved) override;
};

// Markup: item i keeps the segments whose finding has its markup state.
class CMarkupGroup final : public CChoiceGroup {
 public:
  CMarkupGroup();
  // A record without a markup state passes; otherwise 1 when an item is checked and the
  // state matches none of the checked ones.
  HRESULT TestSegmentInfo(UINT segment, SEGMENT_INFO *info, int reserved) override;
};

// The document's files: one item per file (its name without the folder), checked while
// the file is checked in the document. The document detaches it before it goes.
class CFilesGroup final : public bUnk, public IFilterGroup {
 public:
  explicit CFilesGroup(iDocument *document) : document(document) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  HRESULT GetTitle(const WCHAR **text, int *length) override;
  HRESULT GetCount(int *items) override;
  HRESULT GetItem(int index, const WCHAR *const **texts, int *textCount, int *checked) override;
  HRESULT SetChecked(int index, int state, int value) override;
  // S_OK for a checked file with exactly this source path, 1 otherwise.
  HRESULT TestFile(int one, const WCHAR *path, int length) override;
  HRESULT TestSegment(UINT, SEGMENT_FULL *, int *) override { return S_OK; }
  HRESULT TestSegmentInfo(UINT, SEGMENT_INFO *, int) override { return S_OK; }
  HRESULT GetKind(int *kinds) override;
  HRESULT EndFilter() override { return S_OK; }

  void Detach() { document = nullptr; }

 private:
  iDocument *document;
  std::u16string name;
  const WCHAR *columns[1] = {};
};
