// The run's list of documents (IErrorSummarySet, IErrorSummary) and the walk over the
// entries of one error group with their segment texts (IErrorGroupEnum).
#include <cstring>
#include "errlist.h"
#include "objects/strings.h"

// Keeps the documents of a run as two parallel arrays, source and target, which AddFile fills
// without repeating a pair and GetCount and GetItem read by kind and index. Apart from that, it
// walks the entries of one error group with a cursor held in the list. A walk starts with
// ResetGroupCursor and calls Next until QV_S_NOMOREENTRIES, with FreeGroupRecords releasing the
// segment blocks handed out. The cursor is shared by all groups, so changing the group without a
// reset skips the entries already passed.
HRESULT iErrorList::ResetSummary() {
  summarySources.clear();
  summaryTargets.clear();
  return S_OK;
}

HRESULT iErrorList::AddFile(const WCHAR *source, const WCHAR *target, LCID, LCID) {
  if (!source) return E_POINTER;
  try {
    // A target equal to the source is kept as an empty text, so (a, a) and (a, null) count as the
    // same pair.
    const WCHAR *targetText = !target || EqualText(target, source) ? u"" : target;
    for (size_t i = 0; i < summarySources.size(); ++i)
      if (EqualText(summarySources[i], source) && EqualText(summaryTargets[i], targetText)) return S_OK;
    if (summarySources.size() == summarySources.capacity()) {
      summarySources.reserve(summarySources.size() + 32);
      summaryTargets.reserve(summaryTargets.size() + 32);
    }
    summarySources.push_back(Intern(source));
    summaryTargets.push_back(Intern(targetText));
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT iErrorList::GetCount(LONG kind, ULONG *count) {
  if (!count) return E_POINTER;
  // Kind 0 has three fixed items, kind 1 counts sources and kind 2 targets. Another kind leaves
  // count untouched.
  if (kind == 0)
    *count = 3;
  else if (kind == 1 || kind == 2)
    *count = static_cast<ULONG>(summarySources.size());
  else
    return E_INVALIDARG;
  return S_OK;
}

HRESULT iErrorList::GetItem(LONG kind, ULONG index, void *buffer, ULONG *length) {
  if (!buffer || !length) return E_POINTER;
  if (kind == 0) {
    if (index > 2 || *length < 4) return E_INVALIDARG;
    DWORD value = index;
    std::memcpy(buffer, &value, 4);
    *length = 4;
    return S_OK;
  }
  if (kind != 1 && kind != 2) return E_INVALIDARG;
  if (index >= summarySources.size()) return E_INVALIDARG;
  const WCHAR *text = kind == 1 ? summarySources[index] : summaryTargets[index];
  ULONG n = static_cast<ULONG>(StrLenW(text));
  // Lengths are in bytes, and an odd one is rounded down. A text of 5 characters needs 12 bytes:
  // 11 is refused and length becomes 12, while on success length becomes 10, without the closing
  // zero.
  if (n + 1 > *length / sizeof(WCHAR)) {
    // The buffer is left alone; length gives the bytes needed, closing zero included.
    *length = (n + 1) * static_cast<ULONG>(sizeof(WCHAR));
    return TYPE_E_BUFFERTOOSMALL;
  }
  std::memcpy(buffer, text, (n + 1) * sizeof(WCHAR));
  *length = n * static_cast<ULONG>(sizeof(WCHAR));
  return S_OK;
}

// ---- error groups ----

HRESULT iErrorList::ResetGroupCursor() {
  groupCursor = 0;
  return S_OK;
}

void iErrorList::FillGroupInfo(const ERROR_ITEM &e, ERROR_INFO &info) const {
  // The caller's wishes must be read before flags is overwritten with what the record holds. The
  // two file names are given only when asked for.
  const uint32_t asked = info.flags;
  info.size = ERRINFO_SIZE_FULL;
  info.flags = 0x30FF;
  info.segment = e.segment;
  info.sourceStart = e.sourceStart;
  info.sourceEnd = e.sourceEnd;
  info.targetStart = e.targetStart;
  info.targetEnd = e.targetEnd;
  info.errorType = e.errorType;
  info.message = e.message;
  info.value = e.value;
  info.param = e.param;
  info.weight = e.weight;
  info.externalMatch = e.externalMatch;
  info.errorGroup = e.errorGroup;
  info.plugIn = nullptr;
  if (asked & ERRINFO_SOURCEFILE) {
    info.sourceFile = e.sourceFile;
    info.flags |= ERRINFO_SOURCEFILE;
  }
  if (asked & ERRINFO_TARGETFILE) {
    info.targetFile = e.targetFile;
    info.flags |= ERRINFO_TARGETFILE;
  }
}

HRESULT iErrorList::Next(LONG group, SEGMENT_DATA *segment, ERROR_INFO *info) {
  try {
    while (groupCursor < entries.size() && entries[groupCursor].errorGroup != group) ++groupCursor;
    if (groupCursor >= entries.size()) return QV_S_NOMOREENTRIES;
    // The cursor moves on before anything is read, so an entry whose segment cannot be read does
    // not hold up the walk. S_FALSE then means that an entry matched but neither record was
    // filled.
    const ERROR_ITEM &e = entries[groupCursor++];
    bool filled = false;
    if (segment && ReadGroupSegment(e, *segment) == S_OK) filled = true;
    if (info && info->size >= ERRINFO_SIZE_FULL) {
      FillGroupInfo(e, *info);
      filled = true;
    }
    return filled ? S_OK : S_FALSE;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT iErrorList::FreeGroupRecords(SEGMENT_DATA *segment, ERROR_INFO *info) {
  if (segment && segment->size >= sizeof(SEGMENT_DATA)) {
    // Goes through the addresses of the four pointers so that each can be set to null after
    // freeing; a second call then frees nothing twice.
    for (const void **block : {reinterpret_cast<const void **>(&segment->source),
                               reinterpret_cast<const void **>(&segment->sourceClasses),
                               reinterpret_cast<const void **>(&segment->target),
                               reinterpret_cast<const void **>(&segment->targetClasses)}) {
      if (*block) allocator->Free(const_cast<void *>(*block));
      *block = nullptr;
    }
  }
  if (info) info->flags = 0;
  return S_OK;
}
