// Fuzz target: the bytes as Word's saved review document of a memory (the review document's
// header in front, so that the style sheet names the segment styles), merged into a fixed
// memory: a merge keeps the memory's tag lines (text from Word enters a segment escaped, its
// line ends as control words); and the bytes as a segment's coded text, chopped into pieces
// that cover it without gaps, rebuilt unchanged to itself, and corrected at positions taken
// from the bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "memreview.h"
#include "memsegment.h"
#include "memtext.h"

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

const std::u16string &Memory() {
  static const std::u16string text =
      u"<RTF Preamble>\r\n<StyleSheet>\r\n{\\stylesheet{\\St \\cs6\\additive\\v {\\StN tw4winMark}}}\r\n"
      u"</RTF Preamble>\r\n<TrU>\r\n<Seg L=EN-US>Open {\\cs6\\v <b>}the{\\cs6\\v </b>} file.\r\n"
      u"<Seg L=DE-DE>Gr\\'fc\\'dfe \\u8364?{\\field{\\*\\fldinst X}{\\fldrslt Y}}\r\n</TrU>\r\n<TrU>\r\n"
      u"<Seg L=EN-US>{\\cs6\\v <x/>}\r\n<Seg L=DE-DE>\r\n</TrU>\r\n";
  return text;
}

size_t SegCount(const std::u16string &text) {
  size_t n = 0;
  for (const auto &r : rtfkit::SplitUnits(text.data(), static_cast<uint32_t>(text.size()))) n += r.type == rtfkit::kRecSeg;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 16) return 0;
  static const std::u16string &memory = Memory();
  static const std::vector<rtfkit::TAG_RECORD> segs = [] {
    std::vector<rtfkit::TAG_RECORD> out;
    for (const auto &r : rtfkit::SplitUnits(memory.data(), static_cast<uint32_t>(memory.size())))
      if (r.type == rtfkit::kRecSeg) out.push_back(r);
    return out;
  }();
  static const std::vector<rtfkit::SEG_PAIR> pairs = [] {
    std::vector<rtfkit::TAG_RECORD> pairing;
    for (const auto &r : rtfkit::SplitUnits(memory.data(), static_cast<uint32_t>(memory.size())))
      if (r.type == rtfkit::kRecSeg || (r.type & ~rtfkit::kRecClosing) == rtfkit::kRecTrU) pairing.push_back(r);
    std::vector<rtfkit::SEG_PAIR> out;
    int32_t s = -1;
    std::vector<int32_t> index;
    for (const auto &r : pairing) index.push_back(r.type == rtfkit::kRecSeg ? ++s : -1);
    for (const auto &p : rtfkit::PairSegments(pairing))
      out.push_back({index[static_cast<size_t>(p.source)], p.target >= 0 ? index[static_cast<size_t>(p.target)] : -1});
    return out;
  }();
  {
    CFuzzStream stream;
    stream.bytes =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset128 MS Mincho;}}"
        "{\\stylesheet{\\ql \\s0 Normal;}{\\s10 SegmentSource;}{\\s11 SegmentTarget;}}";
    stream.bytes.append(reinterpret_cast<const char *>(data), size);
    stream.bytes += "}";
    std::u16string out;
    const HRESULT hr = tmtext::MergeMemoryDocument(&stream, memory, segs, pairs, out);
    if (hr != S_OK && !out.empty()) std::abort();
    if (hr == S_OK && SegCount(out) != segs.size()) {
      if (std::getenv("QV_FUZZ_SHOW"))
        for (char16_t c : out) std::fprintf(stderr, c < 128 && c >= 32 ? "%c" : "<%x>", static_cast<unsigned>(c));
      std::abort();
    }
  }
  {
    std::u16string coded;
    for (size_t i = 0; i + 1 < size; i += 2) coded += static_cast<char16_t>(data[i] | data[i + 1] << 8);
    const tmtext::CHOPPED_SEGMENT chopped = tmtext::ChopMemorySegment(coded);
    uint32_t at = 0;
    for (const auto &piece : chopped.pieces) {
      if (piece.start != at) std::abort();
      at += piece.length;
    }
    if (!chopped.pieces.empty() && at != coded.size()) std::abort();
    if (tmtext::RebuildSegment(coded, chopped, chopped.texts) != coded) std::abort();
    REPLACEMENT r{};
    r.size = sizeof r;
    r.kind = 2;
    r.segment = 0;
    r.key1 = size > 0 ? data[0] % 16 : 0;
    r.key2 = size > 1 ? data[1] % 24 : 0;
    r.text = u"X{\\}\r\n";
    std::u16string corrected = coded;
    tmtext::CorrectSegment(corrected, 0, 2, &r, 1);
  }
  return 0;
}
