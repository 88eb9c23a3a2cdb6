// The editor window's segment filter: its group list, the filter tree's rows, the tests
// over the active groups and the text search over the matcher groups.
#include "document/segfilter.h"

#include <algorithm>
#include <interfaces/editdocument.h>
#include "objects/guarded.h"
#include "objects/ask.h"

namespace {
bool IsContainer(IUnknown *group) {
  IFilterGroupContainer *container = Ask<IFilterGroupContainer>(group, IID_IFilterGroupContainer);
  if (!container) return false;
  container->Release();
  return true;
}

UINT CountOf(IFilterGroup *group) {
  int n = 0;
  return SUCCEEDED(group->GetCount(&n)) && n > 0 ? static_cast<UINT>(n) : 0;
}

// Where the last find of this thread stopped: the interface thread's paint and search
// and the layout worker each go on from their own previous find.
struct FindPlace {
  // Only compared with this, never called through, so it may outlive the filter it names. matcher
  // is an index into a list that may have changed since; FindNext checks both before using them.
  const void *filter = nullptr;
  size_t matcher = 0;
};
thread_local FindPlace t_lastFind;
}  // namespace

HRESULT CreateSegmentFilter(iSegmentFilter **out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) iSegmentFilter;
  return *out ? S_OK : E_OUTOFMEMORY;
}

iSegmentFilter::~iSegmentFilter() {
  ClearActive();
  for (ENTRY &entry : groups) ReleaseEntry(entry);
  groups.clear();
  if (host) host->Release();
}

HRESULT iSegmentFilter::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_ISegmentFilter))
    *ppv = static_cast<ISegmentFilter *>(this);
  else if (IsEqualGuid(riid, IID_IFilterCommand))
    *ppv = static_cast<IFilterCommand *>(this);
  else if (IsEqualGuid(riid, IID_IHostDepends))
    *ppv = static_cast<IHostDepends *>(this);
  else
    return bUnk::QueryInterface(riid, ppv);
  AddRef();
  return S_OK;
}

void iSegmentFilter::ReleaseEntry(ENTRY &entry) {
  if (entry.matcher) entry.matcher->Release();
  if (entry.group) entry.group->Release();
  entry.matcher = nullptr;
  entry.group = nullptr;
}

void iSegmentFilter::ReleaseAll(std::vector<ENTRY> &entries) {
  for (ENTRY &entry : entries) ReleaseEntry(entry);
  entries.clear();
}

// Puts a finished list in place in one step under guard and hands the old one back in fresh. The
// references move with the entries, and the caller releases what is no longer listed after the
// guard is dropped: a Release may run a group's code that comes back into this filter, and the
// mutex cannot be taken twice.
void iSegmentFilter::Publish(std::vector<ENTRY> &list, std::vector<ENTRY> &fresh) {
  std::lock_guard<std::mutex> hold(guard);
  list.swap(fresh);
}

// Copies a list with one reference per pointer, taken under guard, so another thread can go on
// calling groups that have meanwhile been removed here. The caller ends with ReleaseAll.
std::vector<iSegmentFilter::ENTRY> iSegmentFilter::Snapshot(bool whole) const {
  std::vector<ENTRY> copy;
  std::lock_guard<std::mutex> hold(guard);
  const std::vector<ENTRY> &list = whole ? groups : Matchers();
  copy.reserve(list.size());  // the only allocation: nothing is referenced before it
  for (const ENTRY &entry : list) {
    copy.push_back(entry);
    if (entry.group) entry.group->AddRef();
    if (entry.matcher) entry.matcher->AddRef();
  }
  return copy;
}

void iSegmentFilter::ClearActive() {
  std::vector<ENTRY> gone;
  Publish(active, gone);
  ReleaseAll(gone);
}

// ---- host ----

HRESULT iSegmentFilter::SetHost(IUnknown *fresh) {
  if (fresh) fresh->AddRef();
  if (host) host->Release();
  host = fresh;
  return S_OK;
}

HRESULT iSegmentFilter::QueryHostInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!host) return E_NOINTERFACE;
  // The host's own QueryHostInterface is tried first, so the question can travel further up. A
  // success with a null pointer does not count, and then the host itself is asked.
  if (IHostDepends *depends = Ask<IHostDepends>(host, IID_IHostDepends)) {
    HRESULT hr = depends->QueryHostInterface(riid, ppv);
    depends->Release();
    if (SUCCEEDED(hr) && *ppv) return S_OK;
    *ppv = nullptr;
  }
  return host->QueryInterface(riid, ppv);
}

void iSegmentFilter::BroadcastChange() {
  void *p = nullptr;
  if (FAILED(QueryHostInterface(IID_IEditorBroadcast, &p)) || !p) return;
  auto *broadcast = static_cast<IEditorBroadcast *>(p);
  BYTE zero = 0;
  broadcast->Broadcast(nullptr, EDITEVENT_GROUPSCHANGED, &zero);
  // The rows follow this filter with the groups as they are now, so the user's choice in
  // the groups that stay is kept (a removed group no longer narrows the rows); the hits
  // are then found over those rows.
  IUnknown *self = static_cast<ISegmentFilter *>(this);
  AddRef();  // a document may let the window's filter go while the rows are rebuilt
  broadcast->Broadcast(nullptr, EDITEVENT_APPLYFILTER, &self);
  FILTER_RECORD cleared = record;
  cleared.flags = 0;
  cleared.text = u"";
  broadcast->Broadcast(nullptr, EDITEVENT_FILTERRECORD, &cleared);
  broadcast->Release();
  Release();
}

// ---- the group list ----

HRESULT iSegmentFilter::AddGroup(IFilterGroup *group) {
  if (!group) return E_POINTER;
  for (const ENTRY &entry : groups)
    if (entry.group == group) return E_FAIL;
  ENTRY entry;
  entry.count = CountOf(group);
  entry.group = group;
  group->AddRef();
  entry.matcher = Ask<IFilterMatcher>(group, IID_IFilterMatcher);
  try {
    // The new list is built aside and swapped in whole; if memory runs out, the old list stands
    // and only the references taken for entry are given back.
    std::vector<ENTRY> next;
    next.reserve(groups.size() + 1);
    next = groups;
    next.push_back(entry);
    Publish(groups, next);
  } catch (...) {
    ReleaseEntry(entry);
    return E_OUTOFMEMORY;
  }
  try {
    SortContainersLast();
  } catch (...) {
    // Without memory the list keeps its order.
  }
  ClearActive();
  BroadcastChange();
  return S_OK;
}

// Reorders the list and keeps the parent indexes true. order[k] is the old place of the entry that
// goes to k, and where is its inverse. With a container at 0 and plain groups at 1 and 2, order is
// 1, 2, 0 and where is 2, 0, 1, so a child whose parent was 0 now has parent 2. No reference
// changes, as each entry moves exactly once.
void iSegmentFilter::SortContainersLast() {
  // Containers after the plain groups; the parents of children follow their entries.
  std::vector<size_t> order(groups.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::vector<char> container(groups.size());
  for (size_t i = 0; i < groups.size(); ++i) container[i] = IsContainer(groups[i].group);
  std::stable_partition(order.begin(), order.end(), [&](size_t i) { return !container[i]; });
  std::vector<int> where(groups.size());
  for (size_t k = 0; k < order.size(); ++k) where[order[k]] = static_cast<int>(k);
  std::vector<ENTRY> sorted(groups.size());
  for (size_t k = 0; k < order.size(); ++k) {
    sorted[k] = groups[order[k]];
    if (sorted[k].parent >= 0) sorted[k].parent = where[static_cast<size_t>(sorted[k].parent)];
  }
  Publish(groups, sorted);
}

// The active list is dropped even if the group turns out not to be listed. The entry's references
// are released only after the list without it is in place, so a Snapshot on another thread never
// meets a released group.
HRESULT iSegmentFilter::RemoveGroup(IFilterGroup *group) {
  ClearActive();
  auto it = std::find_if(groups.begin(), groups.end(), [group](const ENTRY &e) { return e.group == group; });
  if (!group || it == groups.end()) return E_INVALIDARG;
  const size_t removed = static_cast<size_t>(it - groups.begin());
  ENTRY gone = *it;
  try {
    std::vector<ENTRY> next;
    next.reserve(groups.size());
    for (size_t i = 0; i < groups.size(); ++i) {
      if (i == removed) continue;
      ENTRY entry = groups[i];
      // Parents are indexes, so they shift with the list: when entry 1 goes, its children become
      // top entries with -1 and a parent of 3 becomes 2.
      if (entry.parent == static_cast<int>(removed)) entry.parent = -1;
      else if (entry.parent > static_cast<int>(removed)) --entry.parent;
      next.push_back(entry);
    }
    Publish(groups, next);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  ReleaseEntry(gone);
  BroadcastChange();
  return S_OK;
}

// Drops the children and keeps the top entries. The indexes need no correction, because no entry
// that stays has a parent. If memory runs out, nothing has been swapped or released yet.
void iSegmentFilter::ResetTree() {
  ClearActive();
  std::vector<ENTRY> next, gone;
  try {
    for (const ENTRY &entry : groups) {
      if (entry.parent >= 0) {
        gone.push_back(entry);
        continue;
      }
      next.push_back(entry);
      next.back().children = 0;
    }
  } catch (...) {
    return;  // without memory the children stay
  }
  Publish(groups, next);
  ReleaseAll(gone);
}

void iSegmentFilter::SetFilterRecord(const FILTER_RECORD &fresh) {
  record = fresh;
  try {
    // The text is copied and record.text is pointed at the copy, because the caller's buffer need
    // not outlive the call.
    recordText = fresh.text ? fresh.text : u"";
  } catch (...) {
    recordText.clear();
  }
  record.text = recordText.c_str();
  if (fresh.flags & 0x2) textColor.store(fresh.textColor, std::memory_order_relaxed);
  if (fresh.flags & 0x4) backColor.store(fresh.backColor, std::memory_order_relaxed);
}

// ---- the filter tree ----

void iSegmentFilter::ExpandContainers() {
  // Worked on a copy (the groups are asked as it goes) and put in place at the end.
  std::vector<ENTRY> next = groups, gone;
  gone.reserve(next.size());
  // An empty child that follows an empty child goes; the children end with an empty one.
  bool flag = true;
  // flag is true at the start and after a child in use. Children used, empty, empty: the first two
  // stay, the third goes, and flag ends false, so nothing is added. With only a used child, or
  // none, flag ends true and each top container is asked for a fresh child below. The children
  // counts are rebuilt on the way, which needs parents to stand before their children.
  for (size_t i = 0; i < next.size();) {
    next[i].children = 0;
    const int parent = next[i].parent;
    IFilterGroupContainer *child =
        parent >= 0 ? Ask<IFilterGroupContainer>(next[i].group, IID_IFilterGroupContainer) : nullptr;
    if (!child) {
      ++i;
      continue;
    }
    const bool inUse = child->IsEmpty() == 0;
    child->Release();
    if (flag || inUse) {
      ++next[static_cast<size_t>(parent)].children;
      ++i;
    } else {
      gone.push_back(next[i]);
      next.erase(next.begin() + static_cast<ptrdiff_t>(i));
      for (ENTRY &entry : next)
        if (entry.parent > static_cast<int>(i)) --entry.parent;
    }
    flag = inUse;
  }
  if (flag) {
    // Fixed before the loop, so the children appended at the end are not visited. next is indexed
    // afresh each time, as push_back may move the entries.
    const size_t tops = next.size();
    for (size_t i = 0; i < tops; ++i) {
      if (next[i].parent >= 0) continue;
      IFilterGroupContainer *container = Ask<IFilterGroupContainer>(next[i].group, IID_IFilterGroupContainer);
      if (!container) continue;
      IUnknown *made = nullptr;
      if (SUCCEEDED(container->GetChild(&made)) && made) {
        if (IFilterGroup *group = Ask<IFilterGroup>(made, IID_IFilterGroup)) {
          ENTRY entry;
          entry.group = group;
          entry.matcher = Ask<IFilterMatcher>(group, IID_IFilterMatcher);
          entry.count = CountOf(group);
          entry.parent = static_cast<int>(i);
          try {
            next.push_back(entry);
            ++next[i].children;
          } catch (...) {
            ReleaseEntry(entry);
          }
        }
        made->Release();
      }
      container->Release();
    }
  }
  Publish(groups, next);
  ReleaseAll(gone);
}

// Counts the item down through the groups: with stored counts 3, 0 and 2, item 3 lands on entry 2
// with within = 0. When -1 is returned, within is untouched.
int iSegmentFilter::EntryOfItem(UINT item, UINT *within) const {
  for (size_t i = 0; i < groups.size(); ++i) {
    if (item < groups[i].count) {
      *within = item;
      return static_cast<int>(i);
    }
    item -= groups[i].count;
  }
  return -1;
}

HRESULT iSegmentFilter::GetRowTexts(UINT item, const WCHAR *const **texts, int *count) {
  if (!texts || !count) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    // Asking for item 0 rebuilds the tree, so rows are to be read from 0 up. It has to happen
    // before the loop, because it swaps the list the loop walks through.
    if (item == 0) ExpandContainers();
    for (ENTRY &entry : groups) {
      const UINT n = CountOf(entry.group);
      if (item >= n) {
        item -= n;
        continue;
      }
      // The buffers are shared by all rows, so the pointers handed out hold only until the next
      // call. Clearing them keeps columns a row lacks from showing those of the previous one.
      for (std::u16string &text : rowTexts) text.clear();
      const WCHAR *title = nullptr;
      int length = 0;
      if (SUCCEEDED(entry.group->GetTitle(&title, &length)) && title)
        rowTexts[0].assign(title, length >= 0 ? static_cast<size_t>(length) : std::char_traits<char16_t>::length(title));
      const WCHAR *const *columns = nullptr;
      int columnCount = 0, checked = 0;
      if (SUCCEEDED(entry.group->GetItem(static_cast<int>(item), &columns, &columnCount, &checked)) && columns)
        for (int c = 0; c < columnCount && c < 3; ++c)
          if (columns[c]) rowTexts[c + 1] = columns[c];
      for (int k = 0; k < 4; ++k) rowTextPointers[k] = rowTexts[k].c_str();
      *texts = rowTextPointers;
      *count = 4;
      return S_OK;
    }
    return E_INVALIDARG;
  });
}

HRESULT iSegmentFilter::SetItemState(UINT item, int state, int value) {
  UINT within = 0;
  int entry = EntryOfItem(item, &within);
  if (entry < 0) return E_INVALIDARG;
  return groups[static_cast<size_t>(entry)].group->SetChecked(static_cast<int>(within), state, value);
}

bool iSegmentFilter::Holds(IFilterGroup *group) const {
  return std::any_of(groups.begin(), groups.end(), [group](const ENTRY &e) { return e.group == group; });
}

HRESULT iSegmentFilter::GetItemChecked(UINT item, int *checked) {
  if (!checked) return E_POINTER;
  *checked = 0;
  // Counted as the rows are (the groups' current counts).
  for (ENTRY &entry : groups) {
    const UINT n = CountOf(entry.group);
    if (item >= n) {
      item -= n;
      continue;
    }
    const WCHAR *const *texts = nullptr;
    int count = 0;
    return entry.group->GetItem(static_cast<int>(item), &texts, &count, checked);
  }
  return E_INVALIDARG;
}

HRESULT iSegmentFilter::Command(UINT item, INT_PTR argument, INT_PTR value) {
  UINT within = 0;
  int entry = EntryOfItem(item, &within);
  if (entry < 0) return E_FAIL;
  IFilterGroup *group = groups[static_cast<size_t>(entry)].group;
  if (IFilterGroupCommand *command = Ask<IFilterGroupCommand>(group, IID_IFilterGroupCommand)) {
    command->Command(argument, value);
    command->Release();
  }
  return S_OK;
}

// ---- options and search ----

HRESULT iSegmentFilter::GetOption(DWORD, int type, int *value, UINT *size) {
  if (!value || !size) return E_POINTER;
  if (*size < sizeof(int)) {
    *size = sizeof(int);
    return TYPE_E_BUFFERTOOSMALL;
  }
  switch (type) {
    case 1: *value = static_cast<int>(MatchTextColor()); return S_OK;
    case 2: *value = static_cast<int>(MatchBackColor()); return S_OK;
    case 3:
    case 4: {
      // The matcher groups of the whole list (the active list aside).
      std::vector<ENTRY> list;
      try {
        list = Snapshot(true);
      } catch (...) {
        return E_OUTOFMEMORY;
      }
      int on = 0;
      // The option number is itself the item number: for 3, item 3 of each matcher group is read,
      // for 4, item 4, and one checked item turns the option on.
      for (const ENTRY &entry : list) {
        if (!entry.matcher) continue;
        const WCHAR *const *texts = nullptr;
        int n = 0, checked = 0;
        if (SUCCEEDED(entry.group->GetItem(type, &texts, &n, &checked)) && checked) on = 1;
      }
      ReleaseAll(list);
      *value = on;
      return S_OK;
    }
    default: return E_INVALIDARG;
  }
}

// Searches matcher by matcher over a snapshot: the finds of one matcher come before those of the
// next, so positions can jump back. To continue, the caller hands in the last position and found
// unchanged: with 4 and 3 the search goes on at 7, with 4 and 0 at 5. S_FALSE leaves the outputs
// and the remembered place as they were.
HRESULT iSegmentFilter::FindNext(int cont, const WCHAR *text, int length, int *position, int *found, int *kind) {
  if (!text || !position || !found || !kind) return E_POINTER;
  if (length < 0) length = static_cast<int>(std::char_traits<char16_t>::length(text));
  std::vector<ENTRY> list;
  try {
    list = Snapshot(false);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  FindPlace &place = t_lastFind;
  size_t first = 0;
  int from = 0;
  if (cont) {
    // The remembered index is used only for this filter and while the list still reaches that far;
    // otherwise the search begins at the first entry.
    first = place.filter == this && place.matcher < list.size() ? place.matcher : 0;
    // After the previous find; past an empty find by one character, so no search repeats.
    from = *position + (*found > 0 ? *found : 1);
    if (*position < 0) from = 0;
  }
  HRESULT result = S_FALSE;
  for (size_t i = first; i < list.size(); ++i) {
    if (!list[i].matcher) continue;
    const int start = i == first ? from : 0;
    if (start > length) continue;
    int at = 0, n = 0, k = 0;
    if (list[i].matcher->Find(0, text, length, start, &at, &n, &k) != S_OK) continue;
    if (at < start || at > length || n < 0 || n > length - at) continue;  // a find outside the text
    *position = at;
    *found = n;
    *kind = k;
    place.filter = this;
    place.matcher = i;
    result = S_OK;
    break;
  }
  ReleaseAll(list);
  return result;
}

// ---- the tests over the active groups ----

HRESULT iSegmentFilter::Prepare(UINT *kinds) {
  ClearActive();
  UINT all = 0;
  std::vector<ENTRY> next;
  // A group that cannot tell its kind takes no part. The references are taken after push_back has
  // succeeded, so a failed one leaves none behind, and the tests then run with the groups gathered
  // so far.
  for (const ENTRY &entry : groups) {
    int kind = 0;
    if (FAILED(entry.group->GetKind(&kind))) continue;
    try {
      next.push_back(entry);
    } catch (...) {
      break;
    }
    ENTRY &added = next.back();
    added.kind = static_cast<UINT>(kind);
    added.group->AddRef();
    if (added.matcher) added.matcher->AddRef();
    all |= added.kind;
  }
  // Read before Publish, which swaps next with the old, already emptied list.
  const bool none = next.empty();
  Publish(active, next);
  if (kinds) *kinds = all;
  return none ? S_FALSE : S_OK;
}

HRESULT iSegmentFilter::Finish() {
  for (ENTRY &entry : active) entry.group->EndFilter();
  ClearActive();
  return S_OK;
}

// 1 excludes the file; the first group that says so ends the test. With no active group of this
// kind nothing is excluded.
HRESULT iSegmentFilter::TestFile(int one, const WCHAR *path, int length) {
  for (const ENTRY &entry : active)
    if ((entry.kind & FILTERKIND_FILE) && entry.group->TestFile(one, path, length) == 1) return 1;
  return S_OK;
}

// 1 excludes the segment. Groups that set orGroup to 1 are alternatives: one that keeps the
// segment is enough, and once there is an alternative, the alternatives alone decide. Two of them
// answering exclude and keep give S_OK; a lone plain group that excludes gives 1. There is no
// early return, because a later alternative can still change the outcome.
HRESULT iSegmentFilter::TestSegment(UINT segment, SEGMENT_FULL *full) {
  bool alternatives = false, keptByAlternative = false, excluded = false;
  for (const ENTRY &entry : active) {
    if (!(entry.kind & FILTERKIND_SEGMENT)) continue;
    int orGroup = 0;
    const bool excludes = entry.group->TestSegment(segment, full, &orGroup) == 1;
    if (orGroup == 1) {
      alternatives = true;
      if (!excludes) keptByAlternative = true;
    } else if (excludes) {
      excluded = true;
    }
  }
  if (alternatives) return keptByAlternative ? S_OK : 1;
  return excluded ? 1 : S_OK;
}

// As in TestFile, one exclusion is enough: these groups have no alternatives among them.
HRESULT iSegmentFilter::TestSegmentInfo(UINT segment, SEGMENT_INFO *info) {
  for (const ENTRY &entry : active)
    if ((entry.kind & FILTERKIND_INFO) && entry.group->TestSegmentInfo(segment, info, 0) == 1) return 1;
  return S_OK;
}
