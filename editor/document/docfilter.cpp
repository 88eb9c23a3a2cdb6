// Filtering a document: its groups in the host's segment filter, the rows the active
// groups let through, a plain row predicate, and the reset.
#include <interfaces/markup.h>
#include "document/docgroups.h"
#include "document/document.h"
#include "document/segrecord.h"

// Removes the groups that OfferGroups added. A host without a segment filter has nothing to undo,
// and the markup group is skipped when it was never made or was dropped because the host had no
// error markup.
void iDocument::WithdrawGroups() {
  ISegmentFilter *filter = HostService<ISegmentFilter>(IID_ISegmentFilter);
  if (!filter) return;
  if (markupGroup) filter->RemoveGroup(markupGroup);
  filter->RemoveGroup(filesGroup);
  filter->RemoveGroup(statusGroup);
  filter->Release();
}

void iDocument::OfferGroups() {
  // The markup group lives while the host has error markup.
  IBilingualMarkupHost *markup = HostService<IBilingualMarkupHost>(IID_IBilingualMarkupHost);
  if (markup && !markupGroup) {
    try {
      // A failed allocation leaves markupGroup null, and the files and status groups are still
      // offered. A later call tries again, because only a null markupGroup is created.
      markupGroup = new CMarkupGroup;
    } catch (...) {
      markupGroup = nullptr;
    }
  }
  if (!markup && markupGroup) {
    markupGroup->Release();
    markupGroup = nullptr;
  }
  if (markup) markup->Release();
  ISegmentFilter *filter = HostService<ISegmentFilter>(IID_ISegmentFilter);
  if (!filter) return;
  filter->AddGroup(filesGroup);
  filter->AddGroup(statusGroup);
  if (markupGroup) filter->AddGroup(markupGroup);
  filter->Release();
}

void iDocument::ResetFilter() {
  lock.Lock();
  try {
    // Under the lock, either all rows come back or, when memory fails, the list becomes empty
    // rather than half built.
    ResetRows();
  } catch (...) {
    rows.clear();
  }
  for (DOCUMENT_FILE &file : files) file.flags |= DOCFILE_CHECKED;
  statusGroup->UncheckAll();
  MarkHitRows();
  lock.Unlock();
}

// Narrows the rows in two stages: whole files are dropped by path first, then the remaining
// segments are tested one by one. Rows always start from the files' full ranges, so a new filter
// replaces the previous result instead of narrowing it further.
void iDocument::ApplyFilter(ISegmentFilter *filter) {
  UINT kinds = 0;
  if (!filter || filter->Prepare(&kinds) != S_OK) {
    if (filter) filter->Finish();
    ResetFilter();
    return;
  }
  std::vector<UINT> kept;
  lock.Lock();
  try {
    std::vector<UINT> candidates;
    for (const DOCUMENT_FILE &file : files) {
      // Only an answer of exactly 1 excludes; error codes such as E_NOTIMPL let the file or
      // segment through.
      if ((kinds & FILTERKIND_FILE) &&
          filter->TestFile(1, file.source.c_str(), static_cast<int>(file.source.size())) == 1)
        continue;
      for (UINT n = file.first; n < file.end; ++n) candidates.push_back(n);
    }
    if (kinds & (FILTERKIND_SEGMENT | FILTERKIND_INFO)) {
      // One pooled allocator: its blocks are taken again by every next segment.
      iMallocHeapCache<8> pool;
      for (UINT n : candidates) {
        UINT file = 0, index = 0;
        if (!ResolveNumber(n, &file, &index)) continue;
        bool excluded = false;
        if (kinds & FILTERKIND_SEGMENT) {
          SEGMENT_FULL full{};
          if (ReadSegmentAt(file, index, &pool, &full) == S_OK) {
            excluded = filter->TestSegment(n, &full) == 1;
            FreeSegmentRecord(&pool, &full);
          } else {
            // A segment that can't be read is still put to the filter, so the filter and not the
            // read error decides about its row.
            excluded = filter->TestSegment(n, &full) == 1;
          }
        }
        if (!excluded && (kinds & FILTERKIND_INFO)) {
          SEGMENT_INFO info{};
          info.size = sizeof(info);
          info.flags = 0x7EE01;
          // The flags were preset for the request. Clearing them on failure keeps those bits from
          // being taken for properties of the segment when the groups test them.
          if (SegmentInfoAt(file, index, &pool, &info) != S_OK) info.flags = 0;
          excluded = filter->TestSegmentInfo(n, &info) == 1;
        }
        if (!excluded) kept.push_back(n);
      }
    } else {
      kept.swap(candidates);
    }
    rows.swap(kept);
  } catch (...) {
    // Without memory for the new rows the old ones stay.
  }
  MarkHitRows();
  lock.Unlock();
  filter->Finish();
}

// An object that offers both interfaces is used as a row predicate, since that is asked first.
// Anything else, null included, resets the filter.
HRESULT iDocument::SetFilter(IUnknown *object) {
  IRowFilter *predicate = nullptr;
  ISegmentFilter *filter = nullptr;
  if (object && SUCCEEDED(object->QueryInterface(IID_IRowFilter, reinterpret_cast<void **>(&predicate))) &&
      predicate) {
    lock.Lock();
    try {
      std::vector<UINT> kept;
      // The predicate runs over every segment number of the document, not over the current rows,
      // and only S_OK keeps a number.
      for (UINT n = 0; n < SegmentTotal(); ++n)
        if (predicate->Test(n) == S_OK) kept.push_back(n);
      rows.swap(kept);
    } catch (...) {
    }
    MarkHitRows();
    lock.Unlock();
    predicate->Release();
    return S_OK;
  }
  if (object && SUCCEEDED(object->QueryInterface(IID_ISegmentFilter, reinterpret_cast<void **>(&filter))) && filter) {
    ApplyFilter(filter);
    filter->Release();
    return S_OK;
  }
  ResetFilter();
  return S_OK;
}
