// Segment records: freeing the buffers of a segment record the document filled, and the
// check record of one segment built from a grid position through its import filter.
#pragma once
#include <interfaces/checkrun.h>
#include <interfaces/editdocument.h>
#include <interfaces/editgrid.h>

// Frees each non-null one of the six text, attribute and style arrays through the
// allocator; nothing when either is null. The pointers are not cleared.
void FreeSegmentRecord(IMalloc *allocator, SEGMENT_FULL *record);

// The check record of the position's segment: its texts and attributes from the position's
// import filter (flag 0x20; E_FAIL without one), the segment taken from the index in file
// when the position has it (flag 1), else 0. The record holds a reference to the filter.
// The filter's failure (or S_FALSE past the last segment) is the answer, the record then
// empty.
HRESULT BuildSegmentData(const TEXT_POSITION &position, IMalloc *allocator, SEGMENT_DATA *record);
// Gives the four texts back to the allocator and releases the filter; the record is empty.
void FreeSegmentData(IMalloc *allocator, SEGMENT_DATA *record);

// Whether the run's segment filter lets a segment change, by its SkipSegmentRecord answer:
// 0 or below lets it change, above 0 keeps it as it is. The document's write and the grid's
// edit checks decide by this one rule, so that the grid never starts a change the document
// then refuses.
inline bool SegmentMayChange(HRESULT answer) { return answer <= 0; }
