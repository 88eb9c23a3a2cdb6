// CFilteredText: the reduced text and its position map.
#include "objects/filteredtext.h"

void CFilteredText::Init() {
  options = 0;
  mask = 0;
  Clear();
}

// Dropping ranges along with the text makes Map answer each position unchanged until the next
// Build. The options and the mask stay as they are; only Init resets them.
void CFilteredText::Clear() {
  text.clear();
  classes.clear();
  ranges.clear();
  length = 0;
  built = false;
  source = nullptr;
  sourceClasses = nullptr;
  externalText = nullptr;
  externalClasses = nullptr;
  externalMap = nullptr;
  externalLength = 0;
}

// Finds the first hidden character, copies the part before it as one block, then goes on character
// by character, noting each hidden run in ranges for Map.
UINT CFilteredText::Build(const WCHAR *full, const DWORD *fullClasses, UINT n, const WCHAR **outText,
                          const DWORD **outClasses, PFN_KEPT kept, void *context) {
  ranges.clear();
  UINT first = 0;
  if (mask && fullClasses)
    while (first < n && !(fullClasses[first] & mask)) ++first;
  // The results here are the caller's own pointers, so they last only as long as the caller's
  // text. With ranges empty, positions map to themselves.
  if (!mask || !fullClasses || first == n) {
    if (kept) kept(0, 0, n, context);
    source = full;
    sourceClasses = fullClasses;
    built = false;
    length = n;
    if (outText) *outText = full;
    if (outClasses) *outClasses = fullClasses;
    return n;
  }
  source = nullptr;
  sourceClasses = nullptr;
  built = true;
  // Capacity only grows, so a run of segments reuses the buffers.
  if (text.size() < size_t(n) + 1) {
    // The vector's size serves as capacity and the reduced length is kept in length. Growing may
    // move the buffers, which ends pointers handed out by an earlier Build.
    text.resize(size_t(n) + 32);
    classes.resize(size_t(n) + 32);
  }
  UINT out = 0;
  for (; out < first; ++out) {
    text[out] = full[out];
    classes[out] = fullClasses[out];
  }
  if (kept && first) kept(0, 0, first, context);
  UINT i = first;
  while (i < n) {
    if (fullClasses[i] & mask) {
      // The whole run is taken at once, so the pairs are ascending and never touch, which Map
      // relies on.
      ranges.push_back(i);
      while (i < n && (fullClasses[i] & mask)) ++i;
      ranges.push_back(i);
      // A run that reaches the end has no following character to mark. With mask 0x1 and both
      // options on, a class word 0x4 becomes 0x40005.
      if (i < n && (options & 3)) {
        DWORD word = fullClasses[i];
        if (options & 1) word |= mask;
        if ((options & 2) && (fullClasses[i] & 0x4)) word |= 0x40000;
        text[out] = full[i];
        classes[out] = word;
        if (kept) kept(out, i, 1, context);
        ++out;
        ++i;
      }
      continue;
    }
    text[out] = full[i];
    classes[out] = fullClasses[i];
    if (kept) kept(out, i, 1, context);
    ++out;
    ++i;
  }
  text[out] = 0;
  classes[out] = 0;
  length = out;
  if (outText) *outText = text.data();
  if (outClasses) *outClasses = classes.data();
  return out;
}

void CFilteredText::SetPrepared(const WCHAR *preparedText, const DWORD *preparedClasses, const DWORD *map,
                                UINT preparedLength) {
  // One null pointer drops all of them, because Get and the position methods test externalMap
  // alone.
  if (!preparedText || !preparedClasses || !map) {
    externalText = nullptr;
    externalClasses = nullptr;
    externalMap = nullptr;
    externalLength = 0;
    return;
  }
  externalText = preparedText;
  externalClasses = preparedClasses;
  externalMap = map;
  externalLength = preparedLength;
}

void CFilteredText::Get(const WCHAR **outText, const DWORD **outClasses, UINT *outLength) const {
  if (externalMap) {
    if (outText) *outText = externalText;
    if (outClasses) *outClasses = externalClasses;
    if (outLength) *outLength = externalLength;
    return;
  }
  if (outText) *outText = built ? text.data() : source;
  if (outClasses) *outClasses = built ? classes.data() : sourceClasses;
  if (outLength) *outLength = length;
}

// Walks the runs in order, adding the length of each that lies before p. With "ab<b>cd" and run
// (2, 5) hidden, reduced 2 gives 5 when inclusive, the start of "cd", and 2 otherwise, the end of
// "ab".
UINT CFilteredText::Map(UINT p, bool inclusive) const {
  UINT added = 0;
  for (size_t r = 0; r + 1 < ranges.size(); r += 2) {
    UINT start = ranges[r], end = ranges[r + 1];
    // A run's start in full-text positions against p moved by the runs before it.
    UINT at = p + added;
    if (inclusive ? start <= at : start < at)
      added += end - start;
    else
      break;
  }
  return p + added;
}

UINT CFilteredText::ToSourceStart(UINT p) const {
  if (externalMap) {
    if (p < externalLength) return externalMap[p];
    // A position at or past the end maps to one behind the last kept character: a map of 0, 1, 5
    // gives 6 for p = 3.
    return externalLength ? externalMap[externalLength - 1] + 1 : 0;
  }
  return Map(p, true);
}

UINT CFilteredText::ToSourceEnd(UINT p) const {
  if (externalMap) {
    if (p + 1 < externalLength) return externalMap[p + 1] - 1;
    return externalLength ? externalMap[externalLength - 1] + 1 : 0;
  }
  return Map(p, false);
}
