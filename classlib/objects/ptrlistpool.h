// tPtrListPool: one stored copy of each distinct sequence of pointers, closed by a null
// entry (tSeqPool over pointers). The entries are compared as pointers, so sequences of
// pooled strings compare in constant time per entry.
#pragma once
#include "objects/seqpool.h"

template <class T>
using tPtrListPool = tSeqPool<const T *>;
