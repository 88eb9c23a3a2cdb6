// The segment records' buffers.
#include "document/segrecord.h"

#include <cstring>
#include <initializer_list>
#include <interfaces/importfilter.h>

// Frees the text buffers of segment records and builds the check record of one segment.
// BuildSegmentData asks the position's import filter for the texts and their marks, measures the
// texts and takes a reference to the filter; FreeSegmentData undoes both. The buffers go back
// through the allocator the filter was given, so both calls need the same one.
void FreeSegmentRecord(IMalloc *allocator, SEGMENT_FULL *record) {
  if (!allocator || !record) return;
  void *blocks[] = {record->sourceText, record->sourceMarks, record->sourceStyles,
                    record->targetText, record->targetMarks, record->targetStyles};
  for (void *block : blocks)
    if (block) allocator->Free(block);
}

namespace {
uint32_t LengthOf(const WCHAR *text) {
  uint32_t n = 0;
  if (text)
    while (text[n]) ++n;
  return n;
}
}  // namespace

HRESULT BuildSegmentData(const TEXT_POSITION &position, IMalloc *allocator, SEGMENT_DATA *record) {
  if (!record || !allocator) return E_POINTER;
  std::memset(record, 0, sizeof *record);
  record->size = sizeof *record;
  // The record is already cleared and carries its size here, so a failure from this point on
  // leaves one that FreeSegmentData accepts.
  if (!(position.flags & TEXTPOS_FILTER) || !position.filter) return E_FAIL;
  const ULONG index = (position.flags & TEXTPOS_FILE) && position.indexInFile >= 0
                          ? static_cast<ULONG>(position.indexInFile)
                          : 0;
  WCHAR *source = nullptr, *target = nullptr;
  DWORD *sourceMarks = nullptr, *targetMarks = nullptr;
  const HRESULT hr = position.filter->GetSegment(index, allocator, &source, &sourceMarks, &target, &targetMarks);
  // The filter may have filled some of the four pointers before it gave up, so those are freed
  // first. Success codes other than S_OK come back as S_FALSE.
  if (hr != S_OK) {
    for (void *block : {static_cast<void *>(source), static_cast<void *>(sourceMarks), static_cast<void *>(target),
                        static_cast<void *>(targetMarks)})
      if (block) allocator->Free(block);
    return FAILED(hr) ? hr : S_FALSE;
  }
  record->index = index;
  record->source = source;
  record->sourceClasses = sourceMarks;
  record->sourceLength = LengthOf(source);
  record->target = target;
  record->targetClasses = targetMarks;
  record->targetLength = LengthOf(target);
  record->filter = position.filter;
  position.filter->AddRef();
  return S_OK;
}

void FreeSegmentData(IMalloc *allocator, SEGMENT_DATA *record) {
  if (!record) return;
  if (allocator) {
    const void *blocks[] = {record->source, record->sourceClasses, record->target, record->targetClasses};
    for (const void *block : blocks)
      if (block) allocator->Free(const_cast<void *>(block));
  }
  if (record->filter) record->filter->Release();
  // The size survives the clearing, and a second call then finds nothing to free.
  const uint32_t size = record->size;
  std::memset(record, 0, sizeof *record);
  record->size = size;
}
