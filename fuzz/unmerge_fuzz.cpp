// Fuzz target: the bytes as Word's saved review copy, un-merged into a receiver that records
// the events and checks them: segment numbers only in the order begin source, end source,
// begin target, end target with each number one above the last, text only inside a side, and
// every text read whole (the sanitizers catch reads outside the buffers). The same bytes with
// the review copy's header in front, so that the style sheet names the segment styles; and
// that document into the Transit filter's receiver over a fixed pair, both language files
// rebuilt from what came back (tag and segment numbers bounded by the pair's tables).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <win32/error.h>
#include "rtfout.h"
#include "unmerge.h"
#include "streams/textfile.h"
#include "transitreview.h"

namespace {

class CFuzzStream final : public IStream {
 public:
  std::string bytes;
  size_t position = 0;
  HRESULT QueryInterface(REFIID, void **ppv) override {
    *ppv = this;
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT Read(void *pv, ULONG cb, ULONG *read) override {
    size_t n = position >= bytes.size() ? 0 : std::min<size_t>(cb, bytes.size() - position);
    if (n) std::memcpy(pv, bytes.data() + position, n);
    position += n;
    if (read) *read = static_cast<ULONG>(n);
    return S_OK;
  }
  HRESULT Write(const void *, ULONG, ULONG *) override { return E_NOTIMPL; }
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *now) override {
    size_t base = origin == STREAM_SEEK_END ? bytes.size() : origin == STREAM_SEEK_CUR ? position : 0;
    position = base + static_cast<size_t>(move.QuadPart);
    if (now) now->QuadPart = position;
    return S_OK;
  }
  HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  HRESULT CopyTo(IStream *, ULARGE_INTEGER, ULARGE_INTEGER *, ULARGE_INTEGER *) override { return E_NOTIMPL; }
  HRESULT Commit(DWORD) override { return E_NOTIMPL; }
  HRESULT Revert() override { return E_NOTIMPL; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT Stat(STATSTG *, DWORD) override { return E_NOTIMPL; }
  HRESULT Clone(IStream **) override { return E_NOTIMPL; }
};

class CCheckingReceiver final : public rtfkit::vRTFUnMerge {
 public:
  // 0 before any segment, then 1 in a source, 2 between the sides, 3 in a target, 4 after it.
  int state = 0;
  int segment = -1;
  size_t sum = 0;
  void Expect(bool ok) {
    if (!ok) std::abort();
  }
  void BeginSource(int n) override {
    Expect((state == 0 || state == 4 || state == 3) && n == segment + 1);
    segment = n;
    state = 1;
  }
  void EndSource(int n) override {
    Expect(state == 1 && n == segment);
    state = 2;
  }
  void BeginTarget(int n) override {
    Expect(state == 2 && n == segment);
    state = 3;
  }
  void EndTarget(int n) override {
    Expect(state == 3 && n == segment);
    state = 4;
  }
  void InsertTag(uint32_t id) override { sum += id; }
  void TextW(const WCHAR *units, size_t count) override {
    Expect(state == 1 || state == 3);
    for (size_t i = 0; i < count; ++i) sum += units[i];
  }
  void TextA(const char *bytes, size_t count) override {
    Expect(state == 1 || state == 3);
    for (size_t i = 0; i < count; ++i) sum += static_cast<unsigned char>(bytes[i]);
  }
};

// The fixed pair: markup around and inside text, an empty segment, a last one with a break.
transit::TRANSIT_SIDE Side(const std::u16string &text) {
  transit::TRANSIT_SIDE side;
  side.text = text;
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) bytes += static_cast<char>(c & 0xFF), bytes += static_cast<char>(c >> 8);
  side.bytes.assign(bytes.begin(), bytes.end());
  side.encoding = CTextFile::kUtf16;
  side.mark = CTextFile::kUtf16Mark;
  side.segments = transit::ParseTransitRuns(side.text.data(), static_cast<uint32_t>(side.text.size()), side.runs,
                                            &side.bodies);
  return side;
}

const transit::TRANSIT_SIDE &Source() {
  static const transit::TRANSIT_SIDE side =
      Side(u"<Header>\r\n\xF8FF<p>Hallo <b>Welt</b></p>\xEF00\r\n\xEFFF\xEF00\r\n\xEFFFZwei<br>\r\n\xEF00\r\n");
  return side;
}
const transit::TRANSIT_SIDE &Target() {
  static const transit::TRANSIT_SIDE side =
      Side(u"<Header>\r\n\xF8FF<p>Hello <b>World</b></p>\xEF00\r\n\xEFFF<x>\xEF00\r\n\xEFFFTwo\xEF00\r\n");
  return side;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 16) return 0;
  rtfkit::CRTFSegmentOut styles;
  {
    CFuzzStream stream;
    stream.bytes.assign(reinterpret_cast<const char *>(data), size);
    CCheckingReceiver receiver;
    rtfkit::UnMerge(styles, &stream, receiver);
  }
  {
    CFuzzStream stream;
    stream.bytes =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset128 MS Mincho;}{\\f2\\fcharset134 SimSun;}}"
        "{\\stylesheet{\\ql \\s0 Normal;}{\\*\\cs10 SegmentSource;}{\\*\\cs11 Normal;}{\\*\\cs12 SegmentTarget;}}";
    stream.bytes.append(reinterpret_cast<const char *>(data), size);
    stream.bytes += "}";
    CCheckingReceiver receiver;
    rtfkit::UnMerge(styles, &stream, receiver);
    stream.position = 0;
    transit::CRTFUnMerge pair(Source(), Target());
    rtfkit::UnMerge(styles, &stream, pair);
    pair.Finish();
    std::string source, target;
    const HRESULT builtSource = pair.Rebuild(0, source), builtTarget = pair.Rebuild(1, target);
    // Nothing came back: both files as read. A rebuild fails only for a text the file cannot hold.
    if (pair.Found() == 0 && (builtSource != S_OK || builtTarget != S_OK || source.size() != Source().bytes.size() ||
                              target.size() != Target().bytes.size()))
      std::abort();
    for (HRESULT built : {builtSource, builtTarget})
      if (FAILED(built) && built != HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION)) std::abort();
  }
  return 0;
}
