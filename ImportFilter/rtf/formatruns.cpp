// The formatting side of the reader: formats at segment starts, per-character formatting
// tables of a segment's sides, and font and style names for the formatting check.
#include <algorithm>
#include <cstring>
#include <win32/nls.h>
#include "reader.h"

namespace rtfreader {
namespace {

// An 8-bit name from the ANSI code page into the caller's buffer, the closing zero included.
HRESULT CopyName(const char *name, WCHAR *buffer, UINT capacity) {
  if (!buffer) return E_POINTER;
  if (capacity < 32) return E_FAIL;
  int n = static_cast<int>(std::strlen(name));
  int written = MultiByteToWideChar(CP_ACP, 0, name, n + 1, buffer, static_cast<int>(capacity));
  if (written <= 0) buffer[0] = 0;  // a name that does not fit is handed out empty
  return S_OK;
}

}  // namespace

void CTradosReader::SetupFormatList() {
  std::vector<UINT> positions;
  positions.reserve(segments.size() * 2);
  for (const SEGMENTLIST &s : segments) {
    positions.push_back(s.sourceStart);
    positions.push_back(s.targetStart);
  }
  UINT content = document.GetContentOffset();
  formatList.BeginRuns(content, positions.data(), static_cast<UINT>(positions.size()));
  // The document's chunks already hold its braces and control words; a scan of the bytes is
  // needed only where the chunks cannot give the scan's results.
  if (!formatList.RunChunks(document.Data(), document.Length(), document.Chunks())) {
    formatList.BeginRuns(content, positions.data(), static_cast<UINT>(positions.size()));
    if (content < document.Length())
      scanner.Scan(document.Data() + content, document.Length() - content, formatList, 0, 0);
  }
  formatList.Finish();
}

void CTradosReader::CollectRuns(UINT index, uint32_t kind) {
  scratch.clear();
  for (const SASF *r = FirstRun(index); r && r < runs.data() + runs.size() && r->segment == index; ++r)
    if (r->kind == kind) {
      if (scratch.size() == scratch.capacity()) scratch.reserve(scratch.size() + 256);
      scratch.push_back(*r);
    }
}

HRESULT CTradosReader::NewFormatRuns(IMalloc *allocator, UINT bytes, FORMATRUNS **out) {
  size_t n = bytes ? bytes : 1;
  // The flag bytes are padded to a multiple of 4 so that the 32-bit arrays after them are
  // aligned (at most 3 bytes beyond 56 + 21 n).
  size_t flagBytes = (n + 3) / 4 * 4;
  size_t total = sizeof(FORMATRUNS) + flagBytes + 20 * n;
  auto *block = static_cast<BYTE *>(allocator->Alloc(total));
  if (!block) return E_OUTOFMEMORY;
  std::memset(block, 0, total);
  auto *t = reinterpret_cast<FORMATRUNS *>(block);
  t->count = bytes;
  t->flags = block + sizeof(FORMATRUNS);
  auto *words = reinterpret_cast<uint32_t *>(block + sizeof(FORMATRUNS) + flagBytes);
  t->style = words;
  t->size = words + n;
  t->font = words + 2 * n;
  t->colour = words + 3 * n;
  t->marks = words + 4 * n;
  *out = t;
  return S_OK;
}

void CTradosReader::FillFormatRuns(UINT start, UINT end, FORMATRUNS &table) {
  if (end < start) return;
  UINT capacity = table.count;  // the arrays come zeroed from NewFormatRuns
  // Mark 3 on the bytes of the side's runs.
  for (const SASF &r : scratch) {
    uint64_t from = std::max<uint64_t>(r.start, start), to = std::min<uint64_t>(uint64_t{r.start} + r.length, uint64_t{start} + capacity);
    if (from < to) std::fill(table.marks + (from - start), table.marks + (to - start), 3u);
  }
  rtfkit::POSFORMAT d = formatList.GetFormatAt(start);
  format.SetDefaults(static_cast<uint8_t>(d.flags), d.style, d.size, d.font, d.colour);
  format.BeginRuns(table.flags, table.style, table.size, table.font, table.colour, table.marks, 1, end - start,
                   capacity);
  UINT length = document.Length();
  UINT to = std::min(end, length);
  if (start < to) scanner.Scan(document.Data() + start, to - start, format, 0, 0);
  table.count = format.Written();
  format.EndRuns();
}

HRESULT CTradosReader::GetFormatRuns(UINT index, IMalloc *allocator, FORMATRUNS **source, FORMATRUNS **target) {
  if (source) *source = nullptr;
  if (target) *target = nullptr;
  if (!allocator || !source || !target || index >= segments.size()) return E_INVALIDARG;
  const SEGMENTLIST &s = segments[index];
  CollectRuns(index, kRunSource);
  UINT n = s.sourceEnd > s.sourceStart ? s.sourceEnd - s.sourceStart : 0;
  if (FAILED(NewFormatRuns(allocator, n, source))) return E_OUTOFMEMORY;
  FillFormatRuns(s.sourceStart, s.sourceEnd, **source);
  CollectRuns(index, kRunTarget);
  n = s.targetEnd > s.targetStart ? s.targetEnd - s.targetStart : 0;
  if (FAILED(NewFormatRuns(allocator, n, target))) {
    allocator->Free(*source);
    *source = nullptr;
    return E_OUTOFMEMORY;
  }
  FillFormatRuns(s.targetStart, s.targetEnd, **target);
  return S_OK;
}

HRESULT CTradosReader::GetFontName(int font, WCHAR *buffer, UINT capacity) const {
  return CopyName(fonts.GetFontName(font), buffer, capacity);
}

HRESULT CTradosReader::GetStyleName(UINT style, WCHAR *buffer, UINT capacity) const {
  return CopyName(styles.GetStyleName(style), buffer, capacity);
}

}  // namespace rtfreader
