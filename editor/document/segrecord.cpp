// The segment record's buffers.
#include "document/segrecord.h"

void FreeSegmentRecord(IMalloc *allocator, SEGMENT_FULL *record) {
  if (!allocator || !record) return;
  void *blocks[] = {record->sourceText, record->sourceMarks, record->sourceStyles,
                    record->targetText, record->targetMarks, record->targetStyles};
  for (void *block : blocks)
    if (block) allocator->Free(block);
}
