// iSegmentFilter: the editor window's segment filter. A list of filter groups (each a
// titled list of checkable items) shown as the filter tree; the active groups' tests,
// the text search over its matcher groups and the colours of filter hits.
#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <vector>
#include <interfaces/segmentfilter.h>
#include "objects/unk.h"

class iSegmentFilter final : public bUnk, public ISegmentFilter, public IFilterCommand, public IHostDepends {
 public:
  iSegmentFilter() = default;
  ~iSegmentFilter() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // ISegmentFilter
  HRESULT Reserved() override { return E_NOTIMPL; }
  HRESULT FindNext(int cont, const WCHAR *text, int length, int *position, int *found, int *kind) override;
  HRESULT GetOption(DWORD reserved, int type, int *value, UINT *size) override;
  HRESULT AddGroup(IFilterGroup *group) override;
  HRESULT RemoveGroup(IFilterGroup *group) override;
  HRESULT GetRowTexts(UINT item, const WCHAR *const **texts, int *count) override;
  HRESULT SetItemState(UINT item, int state, int value) override;
  HRESULT TestFile(int one, const WCHAR *path, int length) override;
  HRESULT TestSegment(UINT segment, SEGMENT_FULL *record) override;
  HRESULT TestSegmentInfo(UINT segment, SEGMENT_INFO *record) override;
  HRESULT Prepare(UINT *kinds) override;
  HRESULT Finish() override;

  // IFilterCommand
  HRESULT Command(UINT item, INT_PTR argument, INT_PTR value) override;

  // IHostDepends: the host is kept (reference added).
  HRESULT SetHost(IUnknown *host) override;
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;

  // The editor window's filter record (event 109): flags 0x2 and 0x4 take its colours.
  void SetFilterRecord(const FILTER_RECORD &record);
  // Drops the container children and the active list.
  void ResetTree();

  UINT GroupCount() const { return static_cast<UINT>(groups.size()); }
  // Whether the group is in the list (top-level or a container's child).
  bool Holds(IFilterGroup *group) const;
  // The check state of a global item of the filter tree (as its group reports it).
  HRESULT GetItemChecked(UINT item, int *checked);
  COLORREF MatchTextColor() const { return textColor.load(std::memory_order_relaxed); }
  COLORREF MatchBackColor() const { return backColor.load(std::memory_order_relaxed); }

 private:
  struct ENTRY {
    IFilterGroup *group = nullptr;
    IFilterMatcher *matcher = nullptr;
    UINT count = 0;   // items when added
    int parent = -1;  // the container entry that contributed it
    UINT children = 0;
    UINT kind = 0;    // in the active list
  };
  static void ReleaseEntry(ENTRY &entry);
  static void ReleaseAll(std::vector<ENTRY> &entries);
  // Puts a new group or active list in place; the old one is handed back for release.
  void Publish(std::vector<ENTRY> &list, std::vector<ENTRY> &fresh);
  // A copy of the whole group list, or of the groups a text search walks (Matchers), each
  // entry with its references, taken under the guard.
  std::vector<ENTRY> Snapshot(bool whole) const;
  void ClearActive();
  void BroadcastChange();
  void ExpandContainers();
  void SortContainersLast();
  // The entry that holds a global item by the counts stored when the groups were added.
  int EntryOfItem(UINT item, UINT *within) const;
  const std::vector<ENTRY> &Matchers() const { return active.empty() ? groups : active; }

  // The interface thread alone changes the lists; the layout worker only searches
  // (FindNext) and asks the colours and columns (GetOption). A change is made on a copy
  // and put in place under the guard; a search copies what it needs under the guard and
  // calls the groups outside it, so no group is ever called with the guard held.
  mutable std::mutex guard;
  IUnknown *host = nullptr;
  std::atomic<COLORREF> backColor{0x1F008D};
  std::atomic<COLORREF> textColor{0xFFFFFF};
  FILTER_RECORD record{};
  std::u16string recordText;
  std::vector<ENTRY> groups;
  std::u16string rowTexts[4];
  const WCHAR *rowTextPointers[4] = {};
  std::vector<ENTRY> active;
};

// A new filter; E_OUTOFMEMORY.
HRESULT CreateSegmentFilter(iSegmentFilter **out);
