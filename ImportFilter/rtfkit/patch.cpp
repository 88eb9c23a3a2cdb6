// The patch buffer.
#include "patch.h"

#include <algorithm>
#include <cstring>
#include "rtfparser.h"

namespace rtfkit {

// Keeps a stream's bytes unchanged and collects edits against them, which take effect only in
// WriteWithEdits. Positions count in the loaded bytes, so one edit does not shift another, and a
// FindAll callback may add edits while the search runs. Load and Clear drop the edits along with
// the data.
HRESULT CRTFPatchBuffer::Load(IStream *stream) {
  Clear();
  if (!stream || !ReadWholeStream(stream, data, length)) {
    Clear();
    return E_FAIL;
  }
  return S_OK;
}

void CRTFPatchBuffer::FindAll(const char *text, const std::function<UINT(const BYTE *, UINT, UINT, UINT)> &callback) {
  if (!data || !text || !*text) return;
  UINT n = static_cast<UINT>(std::strlen(text));
  if (n >= length) return;
  for (UINT i = 0; i + n < length;) {
    if (std::memcmp(data.get() + i, text, n) == 0) {
      // The ++i below comes on top: an answer of 2 at position 10 goes on at 13. The cap keeps the
      // sum from wrapping.
      UINT skip = callback(data.get(), i, n, length);
      i = skip > length - i ? length : i + skip;
    }
    ++i;
  }
}

void CRTFPatchBuffer::AddDeletion(UINT position, UINT count) { records.push_back({position, count, false, {}}); }

void CRTFPatchBuffer::AddInsertion(UINT position, const char *text) {
  records.push_back({position, 0, true, text ? text : ""});
}

HRESULT CRTFPatchBuffer::WriteWithEdits(IStream *stream) const {
  if (!data || !stream) return E_FAIL;
  std::vector<const RECORD *> order;
  for (const RECORD &r : records) order.push_back(&r);
  std::stable_sort(order.begin(), order.end(),
                   [](const RECORD *a, const RECORD *b) { return a->position < b->position; });
  UINT written = 0;
  for (const RECORD *r : order) {
    UINT position = r->position > length ? length : r->position;
    // After a deletion of 4 bytes at 5, an edit at 7 is dropped whole and one at 9 applies. An
    // insertion at 5 survives only if added before that deletion, as the stable sort keeps their
    // order.
    if (position < written) continue;  // inside a range already deleted
    HRESULT hr = WriteAll(stream, data.get() + written, position - written);
    if (FAILED(hr)) return hr;
    if (r->insertion) {
      hr = WriteAll(stream, r->text.data(), r->text.size());
      if (FAILED(hr)) return hr;
      written = position;
    } else {
      written = position + (r->length > length - position ? length - position : r->length);
    }
  }
  return WriteAll(stream, data.get() + written, length - written);
}

void CRTFPatchBuffer::Clear() {
  data.reset();
  length = 0;
  records.clear();
}

}  // namespace rtfkit
