// Segment text, tag texts and target writing of Transit NXT segments.
#include "segwalk.h"

#include <cstring>
#include <new>

// Reads and writes the text of single segments, in which each inline element is shown as one
// marker character. Each class walks from the segment node itself, so its Begin sets kInBody and
// the hooks then gather or replace text in document order. The reader and the tag reader count
// positions alike, so a marker's place in the text finds its element's text. For writing, the new
// text is split here at its markers: n markers give n + 1 chunks, empty ones included, and an
// empty text gives one empty chunk. The chunks are then dealt out to the runs between the inline
// elements.
void SplitAtMarkers(const WCHAR *text, ULONG length, std::vector<SAS> &chunks) {
  chunks.clear();
  if (chunks.capacity() < 32) chunks.reserve(32);
  ULONG start = 0;
  for (ULONG i = 0; i < length; ++i) {
    if (text[i] != kTagMarker) continue;
    chunks.push_back(SAS{start, i - start});
    start = i + 1;
  }
  chunks.push_back(SAS{start, length - start});
}

namespace {
// A block of n + extra elements from the allocator: the n given ones (zeros without
// data), then zeros.
template <class T>
T *CopyOut(IMalloc *allocator, const T *data, size_t n, size_t extra) {
  auto *out = static_cast<T *>(allocator->Alloc((n + extra) * sizeof(T)));
  if (!out) return nullptr;
  // An empty vector may have a null data pointer, which must not reach memcpy.
  if (data && n)
    std::memcpy(out, data, n * sizeof(T));
  else
    std::memset(out, 0, n * sizeof(T));
  std::memset(out + n, 0, extra * sizeof(T));
  return out;
}

template <class T>
void FreeAndNull(IMalloc *allocator, T *&block) {
  if (block) allocator->Free(block);
  block = nullptr;
}
}  // namespace

// ---- reading ---------------------------------------------------------------------------

void iWalkSegmentData::Begin() {
  // Run has just set kOutside, in which Step would turn the segment node away; from kInBody it is
  // entered as kSeg.
  state = kInBody;
  text.clear();
  attributes.clear();
}

// Keeps text and attributes equally long, one word per character. The run "ab", a Tab and the run
// "c" give four characters with the words 0, 0, marker, 0.
void iWalkSegmentData::Append(std::u16string_view part, DWORD attribute) {
  const size_t needed = text.size() + part.size();
  if (needed > text.capacity()) {
    text.reserve(needed * 2 + 256);
    attributes.reserve(needed * 2 + 256);
  }
  text.append(part);
  attributes.insert(attributes.end(), part.size(), attribute);
}

void iWalkSegmentData::OnSegText(IQVXmlNode *node) { Append(FetchText(node), 0); }

void iWalkSegmentData::OnInline(IQVXmlNode *) { Append(std::u16string_view(&kTagMarker, 1), kTagMarkerAttribute); }

// The outputs are nulled first and set only when all blocks exist, so a caller never gets part of
// a result. For 3 characters the blocks hold 5 characters, 7 words and, when asked for, 5 zero
// words.
HRESULT iWalkSegmentData::Read(IQVXmlNode *segment, IMalloc *allocator, WCHAR **textOut, DWORD **attributesOut,
                               DWORD **secondOut, ULONG *lengthOut) {
  *textOut = nullptr;
  *attributesOut = nullptr;
  if (secondOut) *secondOut = nullptr;
  HRESULT hr = Run(segment);
  if (hr == E_OUTOFMEMORY) return hr;
  // This hook call runs outside EnterElement, so an exception from it has to be caught here.
  try {
    // A segment without text runs and inline elements holds its text itself.
    if (text.empty()) OnSegText(segment);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  const size_t n = text.size();
  WCHAR *t = CopyOut(allocator, text.data(), n, 2);
  DWORD *a = CopyOut(allocator, attributes.data(), n, 4);
  DWORD *s = secondOut ? CopyOut<DWORD>(allocator, nullptr, n, 2) : nullptr;
  if (!t || !a || (secondOut && !s)) {
    FreeAndNull(allocator, t);
    FreeAndNull(allocator, a);
    FreeAndNull(allocator, s);
    return E_OUTOFMEMORY;
  }
  *textOut = t;
  *attributesOut = a;
  if (secondOut) *secondOut = s;
  if (lengthOut) *lengthOut = static_cast<ULONG>(n);
  return S_OK;
}

// ---- tag texts -------------------------------------------------------------------------

void iWalkSegmentTaginfo::Begin() {
  state = kInBody;
  position = 0;
  collected.clear();
}

void iWalkSegmentTaginfo::OnSegText(IQVXmlNode *node) {
  position += static_cast<ULONG>(FetchText(node).size());
}

void iWalkSegmentTaginfo::OnInline(IQVXmlNode *node) {
  // With the run "ab", a Tag, the run "c" and a Tab, the markers lie at 2 and 4. Asking for 1
  // position from 2 gives only the Tag's text; asking for 3 gives both, joined without a
  // separator.
  if (position >= first && position < end) collected.append(FetchText(node));
  ++position;
}

HRESULT iWalkSegmentTaginfo::Read(IQVXmlNode *segment, ULONG from, ULONG count, IMalloc *allocator, WCHAR **text,
                                  ULONG *length) {
  *text = nullptr;
  first = from;
  // Caps the end at the largest ULONG, so a huge count means "to the end" instead of wrapping
  // round to a small number.
  end = count > ~0u - from ? ~0u : from + count;
  HRESULT hr = Run(segment);
  if (hr == E_OUTOFMEMORY) return hr;
  WCHAR *out = CopyOut(allocator, collected.data(), collected.size(), 2);
  if (!out) return E_OUTOFMEMORY;
  *text = out;
  *length = static_cast<ULONG>(collected.size());
  return S_OK;
}

// ---- writing ---------------------------------------------------------------------------

iWalkSegmentDataSet::~iWalkSegmentDataSet() { Reset(); }

// newText belongs to the caller of SetText, so it is only forgotten, while the three interfaces
// are released.
void iWalkSegmentDataSet::Reset() {
  ReleaseAndNull(last);
  ReleaseAndNull(segment);
  ReleaseAndNull(create);
  newText = nullptr;
}

void iWalkSegmentDataSet::Begin() { state = kInBody; }

std::u16string_view iWalkSegmentDataSet::Chunk(size_t index) const {
  return std::u16string_view(newText + chunks[index].start, chunks[index].length);
}

// The new reference is taken before the old one is released, so passing the node already held is
// harmless.
void iWalkSegmentDataSet::SetLast(IQVXmlNode *node) {
  if (node) node->AddRef();
  ReleaseAndNull(last);
  last = node;
}

namespace {
// Only a changed text is stored, so an unchanged run keeps its stored form.
void SetIfChanged(IQVXmlNode *node, std::u16string_view now, std::u16string_view text) {
  // An empty view may have no data pointer, so an empty literal stands in for it.
  if (now != text) node->SetText(text.empty() ? u"" : text.data(), static_cast<int>(text.size()));
}
}  // namespace

// Each run takes the next chunk. Once the chunks are used up, further runs are emptied: with the
// runs "x" and "y" around a Tag, the new text "AB" without a marker goes into "x", and "y" becomes
// empty.
void iWalkSegmentDataSet::OnSegText(IQVXmlNode *node) {
  if (next >= chunks.size()) {
    SetIfChanged(node, FetchText(node), {});
    return;
  }
  SetIfChanged(node, FetchText(node), Chunk(next++));
  SetLast(node);
}

// Two markers may have text between them where the segment has no run yet. The chunk is used up
// even when it is empty, which keeps the following chunks in step with their elements.
void iWalkSegmentDataSet::OnInlineWithoutText(IQVXmlNode *) {
  if (next < chunks.size()) PlaceAfterLast(Chunk(next++));
}

void iWalkSegmentDataSet::OnInline(IQVXmlNode *node) { SetLast(node); }

// The new run becomes last, so whatever is placed next goes behind it. SetLast holds its own
// reference, which is why run is released here.
void iWalkSegmentDataSet::PlaceAfterLast(std::u16string_view chunk) {
  if (chunk.empty() || !create) return;
  IQVXmlNode *run = nullptr;
  if (FAILED(create->CreateRawNode(segment, last, &run)) || !run) return;
  run->SetText(chunk.data(), static_cast<int>(chunk.size()));
  SetLast(run);
  run->Release();
}

HRESULT iWalkSegmentDataSet::SetText(IQVXmlDocument *document, IQVXmlNode *seg, const WCHAR *text, ULONG length) {
  if (!document || !seg || !text) return E_POINTER;
  Reset();
  try {
    SplitAtMarkers(text, length, chunks);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  // Creating nodes is a separate interface; without it the existing runs are still rewritten.
  if (FAILED(document->QueryInterface(IID_IQVXmlDocumentCreate, reinterpret_cast<void **>(&create))))
    create = nullptr;
  segment = seg;
  segment->AddRef();
  newText = text;
  next = 0;
  HRESULT hr = Run(segment);
  if (hr != E_OUTOFMEMORY) {
    hr = S_OK;
    // The surplus runs (more markers than inline elements) are joined, without their
    // markers, so that no text of the correction is lost.
    std::u16string rest;
    try {
      // With "x", a Tag and "y" in the segment and three chunks A, B and C, A replaces "x", B
      // replaces "y", and C is left over and goes behind B.
      for (size_t i = next; i < chunks.size(); ++i) rest.append(Chunk(i));
    } catch (...) {
      hr = E_OUTOFMEMORY;
    }
    if (hr == S_OK && next == 0 && !last) {
      // Neither text runs nor inline elements: the segment holds its text itself.
      SetIfChanged(segment, FetchText(segment), rest);
    } else if (hr == S_OK) {
      PlaceAfterLast(rest);
    }
  }
  Reset();
  return hr;
}
