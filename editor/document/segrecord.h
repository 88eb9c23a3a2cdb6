// Freeing the buffers of a segment record the document filled.
#pragma once
#include <interfaces/editdocument.h>

// Frees each non-null one of the six text, attribute and style arrays through the
// allocator; nothing when either is null. The pointers are not cleared.
void FreeSegmentRecord(IMalloc *allocator, SEGMENT_FULL *record);
