// Fuzz target: arbitrary bytes read as a CSV table, written back (the first byte picks
// the separator of the save) and read again; the second table must equal the first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "csv/csvio.h"
#include "streams/streammem.h"

namespace {
// The caller owns the returned stream and must release it. The local heap reference is dropped at
// once, so from then on the heap lives only through the stream.
iStreamMem *StreamOf(const void *data, size_t size) {
  iMallocHeap *heap = new iMallocHeap;
  iStreamMem *stream = new iStreamMem(heap, nullptr);
  heap->Release();
  ULONG written = 0;
  if (size) stream->Write(data, static_cast<ULONG>(size), &written);
  LARGE_INTEGER zero{};
  // Writing leaves the position behind the last byte; without the rewind a reader would start at
  // the end.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  return stream;
}

// A null text equals an empty one. The loop stops at the first difference or at the end of a, so
// "ab" against "abc" ends by comparing 0 with 'c' and gives false.
bool Same(const WCHAR *a, const WCHAR *b) {
  if (!a) a = u"";
  if (!b) b = u"";
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

void Compare(const dbcsvIO &a, const dbcsvIO &b) {
  // The counts come first because the loops below index both tables by the counts of a alone.
  if (a.ColumnCount() != b.ColumnCount() || a.RowCount() != b.RowCount()) std::abort();
  for (UINT c = 0; c < a.ColumnCount(); ++c) {
    if (!Same(a.Name(c), b.Name(c))) std::abort();
    for (UINT r = 0; r < a.RowCount(); ++r)
      if (!Same(a.Cell(r, c), b.Cell(r, c))) std::abort();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  static const WCHAR kSeparators[] = {0, ';', ',', '\t', ':'};
  // A first byte of 7 gives 7 % 5 = 2, the comma.
  WCHAR separator = kSeparators[data[0] % 5];
  dbcsvIO first(nullptr, nullptr);
  iStreamMem *in = StreamOf(data + 1, size - 1);
  HRESULT hr = first.Load(in);
  in->Release();
  // Input that does not load ends the run quietly; once it has loaded, a failing save or second
  // load aborts.
  if (hr != S_OK) return 0;
  iStreamMem *out = StreamOf(nullptr, 0);
  if (first.Save(out, separator) != S_OK) std::abort();
  LARGE_INTEGER zero{};
  out->Seek(zero, STREAM_SEEK_SET, nullptr);
  dbcsvIO second(nullptr, nullptr);
  if (second.Load(out) != S_OK) std::abort();
  out->Release();
  Compare(first, second);
  return 0;
}
