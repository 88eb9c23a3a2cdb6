// The text store: pooled texts and the conversions at the interface.
#include "textstore.h"

#include <cstdlib>
#include <cstring>
#include "convert.h"

namespace {
// A negative length means the text ends at its zero; a null text measures 0 whatever length is
// given.
size_t Measure(const WCHAR *text, int length) {
  if (!text) return 0;
  if (length >= 0) return static_cast<size_t>(length);
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

bool Ascii(const WCHAR *text, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (text[i] >= 0x80) return false;
  return true;
}
}  // namespace

const WCHAR kRawNodeName[] = u"$Raw";

iStringHolder::iStringHolder(DWORD index) : encoding(index <= 4 ? index : 4) {
  // The fixed references, in their order.
  for (const WCHAR *constant : {u"", kRawNodeName, u"CDATA", u"$"}) RefOf(constant);
}

// Texts are told apart by address, not content, so equal strings at two addresses get two
// references. In the loaded text the first unit gives 1 and the sixth gives 6; table references
// start at 0x80000000, and the constructor's constants take the first four. The table holds bare
// pointers, so a string must live as long as its reference is used.
TextRef iStringHolder::RefOf(const WCHAR *p) {
  if (!p) return 0;
  if (InText(p)) return RefInText(p);
  auto found = known.find(p);
  if (found != known.end()) return found->second;
  TextRef ref = kTableRef + table.Count();
  known.emplace(p, ref);
  try {
    table.Add(p);
  } catch (...) {
    // Without this the map would go on answering a reference whose table slot was never filled.
    known.erase(p);
    throw;
  }
  return ref;
}

iStringHolder::~iStringHolder() { Empty(); }

HRESULT iStringHolder::QueryInterface(REFIID riid, void **ppv) {
  if (ppv && IsEqualGuid(riid, IID_IStringHolder)) {
    *ppv = static_cast<IStringHolder *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

// Pointers and references into the loaded text are dead after this, since At adds the offset to
// text. The table, its references and the encoding are left alone.
void iStringHolder::Empty() {
  std::free(text);
  text = nullptr;
  length = 0;
  wide = false;
  error = S_OK;
}

// A pointer into the loaded text comes back as it is and n is ignored, so what is read from it may
// run on past n units.
const WCHAR *iStringHolder::Keep(const WCHAR *t, int n) {
  if (t && InText(t)) return t;
  size_t len = Measure(t, n);
  return pool.AddN(t, static_cast<int>(len));
}

// Runs EncodeInto twice: without an output it only counts the units, then it fills a block of that
// size plus the closing zero. The caller owns the block and frees it through the same heap.
WCHAR *iStringHolder::EncodeTo(IMalloc *heap, const WCHAR *t, int n, ULONG *outLength) {
  if (outLength) *outLength = 0;
  if (!heap) return nullptr;
  size_t len = Measure(t, n);
  size_t need = qvxml::EncodeInto(encoding, t, len, nullptr);
  auto *out = static_cast<WCHAR *>(heap->Alloc((need + 1) * sizeof(WCHAR)));
  if (!out) return nullptr;
  qvxml::EncodeInto(encoding, t, len, out);
  out[need] = 0;
  if (outLength) *outLength = static_cast<ULONG>(need);
  return out;
}

WCHAR *iStringHolder::DecodeTo(IMalloc *heap, const WCHAR *t, int n, ULONG *outLength) {
  if (outLength) *outLength = 0;
  if (!heap) return nullptr;
  size_t len = Measure(t, n);
  // The block is sized by the stored form, which relies on decoding never making a text longer.
  auto *out = static_cast<WCHAR *>(heap->Alloc((len + 1) * sizeof(WCHAR)));
  if (!out) return nullptr;
  if (len) std::memcpy(out, t, len * sizeof(WCHAR));
  if (qvxml::NeedsDecoding(encoding, out, len)) len = qvxml::DecodeInPlace(encoding, out, len);
  out[len] = 0;
  if (outLength) *outLength = static_cast<ULONG>(len);
  return out;
}

namespace {
// A temporary from the C heap, pooled and freed.
class CTemp {
 public:
  // The extra unit keeps the request above zero, as malloc(0) may answer null, which the callers
  // take for failure.
  explicit CTemp(size_t units) : p(static_cast<WCHAR *>(std::malloc((units + 1) * sizeof(WCHAR)))) {}
  ~CTemp() { std::free(p); }
  CTemp(const CTemp &) = delete;
  CTemp &operator=(const CTemp &) = delete;
  WCHAR *p;
};
}  // namespace

const WCHAR *iStringHolder::Encode(const WCHAR *t, int n, ULONG *outLength) {
  size_t len = Measure(t, n);
  size_t need = qvxml::EncodeInto(encoding, t, len, nullptr);
  CTemp temp(need);
  if (!temp.p) ContainerOutOfMemory();
  qvxml::EncodeInto(encoding, t, len, temp.p);
  if (outLength) *outLength = static_cast<ULONG>(need);
  return pool.AddN(temp.p, static_cast<int>(need));
}

const WCHAR *iStringHolder::Decode(const WCHAR *t, int n, ULONG *outLength) {
  size_t len = Measure(t, n);
  CTemp temp(len);
  if (!temp.p) ContainerOutOfMemory();
  if (len) std::memcpy(temp.p, t, len * sizeof(WCHAR));
  len = qvxml::DecodeInPlace(encoding, temp.p, len);
  if (outLength) *outLength = static_cast<ULONG>(len);
  return pool.AddN(temp.p, static_cast<int>(len));
}

const WCHAR *iStringHolder::EncodeName(const WCHAR *name) {
  size_t len = Measure(name, -1);
  if (Ascii(name, len)) return pool.AddN(name, static_cast<int>(len));
  size_t need = qvxml::EncodeNameInto(encoding, name, len, nullptr);
  CTemp temp(need);
  if (!temp.p) ContainerOutOfMemory();
  qvxml::EncodeNameInto(encoding, name, len, temp.p);
  return pool.AddN(temp.p, static_cast<int>(need));
}

// Under encoding 0 a name is held as UTF-8 bytes, one to a unit: é is 0xC3 0xA9, so a unit from
// 0x80 up needs joining.
bool iStringHolder::NameIsPlain(const WCHAR *name, size_t len) const { return encoding != 0 || Ascii(name, len); }

size_t iStringHolder::DecodeName(const WCHAR *name, size_t len, WCHAR *buffer) const {
  if (len) std::memcpy(buffer, name, len * sizeof(WCHAR));
  if (!NameIsPlain(name, len)) len = qvxml::DecodeNameInPlace(encoding, buffer, len);
  buffer[len] = 0;
  return len;
}

WCHAR *iStringHolder::DecodeNameTo(IMalloc *heap, const WCHAR *name, ULONG *outLength) const {
  size_t len = Measure(name, -1);
  auto *out = static_cast<WCHAR *>(heap->Alloc((len + 1) * sizeof(WCHAR)));
  if (!out) return nullptr;
  len = DecodeName(name, len, out);
  if (outLength) *outLength = static_cast<ULONG>(len);
  return out;
}
