// Fuzz target: the bytes as Word's saved review document of a TMX file, read by its
// bookmarks and merged into a copy of a fixed TMX document (unchanged segs keep their bytes:
// a merge that writes nothing gives the document back byte for byte); the bytes as Word's
// saved review document of a memory (the review document's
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
#include "tmxfilter.h"
#include "tmxreview.h"
#include <unistd.h>

namespace {

// Kept on the stack by the fuzz target, so the reference counts are constants and Release destroys
// nothing. The stream is read-only: Read and Seek share one position over the byte string, and the
// remaining methods beyond IUnknown answer E_NOTIMPL.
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
    // The position may lie past the end after a Seek. Testing for that first keeps the subtraction
    // from wrapping, and such a read gives zero bytes with S_OK, so the reader learns of the end
    // from the count.
    size_t n = position >= bytes.size() ? 0 : std::min<size_t>(cb, bytes.size() - position);
    if (n) std::memcpy(pv, bytes.data() + position, n);
    position += n;
    if (read) *read = static_cast<ULONG>(n);
    return S_OK;
  }
  HRESULT Write(const void *, ULONG, ULONG *) override { return E_NOTIMPL; }
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *now) override {
    size_t base = origin == STREAM_SEEK_END ? bytes.size() : origin == STREAM_SEEK_CUR ? position : 0;
    // The position is not clamped. A negative move relies on unsigned wrap-around: base 10 with a
    // move of -4 gives 6, while a move to before the start becomes a huge position, which Read
    // treats as the end.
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

// Two units of a source and a target each. The first mixes hidden tags, escaped characters and a
// field; the second has a source that is just a tag, and an empty target.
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
  // The comparison adds 1 for a segment record and 0 for any other.
  for (const auto &r : rtfkit::SplitUnits(text.data(), static_cast<uint32_t>(text.size()))) n += r.type == rtfkit::kRecSeg;
  return n;
}

std::string Folder() {
  // The initialiser runs once per process, so all inputs reuse one folder. mkdtemp fills in the X
  // characters in place, which is why the name is a writable array and not a literal.
  static std::string folder = [] {
    char name[] = "/tmp/qv_tm_merge_fuzz_XXXXXX";
    const char *made = mkdtemp(name);
    return std::string(made ? made : "/tmp");
  }();
  return folder;
}

void WriteBytes(const std::string &path, const std::string &bytes) {
  if (FILE *file = std::fopen(path.c_str(), "wb")) {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
}

// The TMX filter over a fixed document: inline elements, an empty seg, an RTF-coded text.
iQVPlugInTMX *TmxFilter(std::string &original) {
  // Built on the first call and kept for the whole process, so each input merges against the same
  // opened document. The caller gets a copy of the original bytes to compare with.
  static iQVPlugInTMX *filter = nullptr;
  static std::string bytes;
  if (!filter) {
    bytes =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<tmx version=\"1.4\"><header srclang=\"en-US\" datatype=\"rtf\"/>"
        "<body><tu><tuv xml:lang=\"en-US\"><seg>Second <bpt i=\"1\">&lt;b&gt;</bpt>para<ept i=\"1\">&lt;/b&gt;</ept> tag"
        "</seg></tuv><tuv xml:lang=\"de-DE\"><seg>Zweites <bpt i=\"1\">&lt;b&gt;</bpt>Wort<ept i=\"1\">&lt;/b&gt;</ept>"
        "</seg></tuv></tu><tu><tuv xml:lang=\"en-US\"><seg>a <ph>&lt;br/&gt;</ph>{\\b b}</seg></tuv><tuv xml:lang=\"de-DE\">"
        "<seg></seg></tuv></tu></body></tmx>";
    const std::string path = Folder() + "/fixed.tmx";
    WriteBytes(path, bytes);
    filter = new iQVPlugInTMX;
    const std::u16string wide(path.begin(), path.end());
    static_cast<IImportFilter *>(filter)->Open(wide.c_str(), nullptr);
  }
  original = bytes;
  return filter;
}

class CTmxEvents final : public tmx::vTmxUnMerge {
 public:
  void StartSource(int) override {}
  void EndSource() override {}
  void StartTarget(int) override {}
  void EndTarget() override {}
  void Tag(int) override {}
  // Summing each code unit makes the target really read the whole range it is handed, so that a
  // wrong pointer or length can show up under a memory checker.
  void Text(const WCHAR *text, size_t length) override {
    for (size_t i = 0; i < length; ++i) sum += text[i];
  }
  size_t sum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // 65536 bytes are still accepted; anything longer is skipped.
  if (size > 1 << 16) return 0;
  static const std::u16string &memory = Memory();
  static const std::vector<rtfkit::TAG_RECORD> segs = [] {
    std::vector<rtfkit::TAG_RECORD> out;
    for (const auto &r : rtfkit::SplitUnits(memory.data(), static_cast<uint32_t>(memory.size())))
      if (r.type == rtfkit::kRecSeg) out.push_back(r);
    return out;
  }();
  // PairSegments needs the unit borders as well as the segments, but its answers index that mixed
  // list. They are translated here into indexes into segs, the list MergeMemoryDocument receives
  // beside them.
  static const std::vector<rtfkit::SEG_PAIR> pairs = [] {
    std::vector<rtfkit::TAG_RECORD> pairing;
    for (const auto &r : rtfkit::SplitUnits(memory.data(), static_cast<uint32_t>(memory.size())))
      if (r.type == rtfkit::kRecSeg || (r.type & ~rtfkit::kRecClosing) == rtfkit::kRecTrU) pairing.push_back(r);
    std::vector<rtfkit::SEG_PAIR> out;
    int32_t s = -1;
    std::vector<int32_t> index;
    // Segments are numbered in order and unit borders get -1. For border, segment, segment, border
    // the index is -1, 0, 1, -1, so a pair (1, 2) becomes (0, 1).
    for (const auto &r : pairing) index.push_back(r.type == rtfkit::kRecSeg ? ++s : -1);
    // A negative target means that the source has no partner, and it is kept as -1 instead of
    // being used as an index.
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
    // Closes the group opened by the header, unless the input's own braces have already unbalanced
    // it.
    stream.bytes += "}";
    std::u16string out;
    const HRESULT hr = tmtext::MergeMemoryDocument(&stream, memory, segs, pairs, out);
    // Any result other than S_OK must leave the output empty.
    if (hr != S_OK && !out.empty()) std::abort();
    // A successful merge may change the text of segments but must neither lose nor add one, even
    // when the input contains something that looks like a tag line.
    if (hr == S_OK && SegCount(out) != segs.size()) {
      if (std::getenv("QV_FUZZ_SHOW"))
        for (char16_t c : out) std::fprintf(stderr, c < 128 && c >= 32 ? "%c" : "<%x>", static_cast<unsigned>(c));
      std::abort();
    }
  }
  {
    // Here the bytes go in raw, without the header used above: first straight to the RTF reader,
    // then through a file to the filter's merge.
    const std::string rtf(reinterpret_cast<const char *>(data), size);
    CTmxEvents events;
    tmx::UnMergeRtf(rtf, events);
    std::string original;
    iQVPlugInTMX *filter = TmxFilter(original);
    // Without a document the fixed file did not open, and there is nothing to merge into.
    if (filter->Document()) {
      const std::string path = Folder() + "/word.rtf";
      WriteBytes(path, rtf);
      const std::u16string wide(path.begin(), path.end());
      std::string bytes;
      const HRESULT hr = filter->Review()->MergedBytes(wide.c_str(), bytes);
      // S_FALSE reports that nothing was merged, so the bytes must equal the original. Other
      // results are not compared.
      if (hr == S_FALSE && bytes != original) std::abort();
    }
  }
  {
    std::u16string coded;
    // Little-endian pairs: 41 00 becomes U+0041. An odd last byte is dropped.
    for (size_t i = 0; i + 1 < size; i += 2) coded += static_cast<char16_t>(data[i] | data[i + 1] << 8);
    const tmtext::CHOPPED_SEGMENT chopped = tmtext::ChopMemorySegment(coded);
    // The end of the pieces seen so far. Each piece must start exactly there: lengths 3 and 4 need
    // starts 0 and 3, and must end at a text length of 7.
    uint32_t at = 0;
    for (const auto &piece : chopped.pieces) {
      if (piece.start != at) std::abort();
      at += piece.length;
    }
    // A segment chopped into no pieces is exempt from the length check, but it must still rebuild
    // to itself below.
    if (!chopped.pieces.empty() && at != coded.size()) std::abort();
    if (tmtext::RebuildSegment(coded, chopped, chopped.texts) != coded) std::abort();
    REPLACEMENT r{};
    r.size = sizeof r;
    r.kind = 2;
    r.segment = 0;
    // The keys range over 0 to 15 and 0 to 23 and are not fitted to the text, so they can come in
    // reverse order or lie past its end: bytes 28 and 27 give 12 and 3.
    r.key1 = size > 0 ? data[0] % 16 : 0;
    r.key2 = size > 1 ? data[1] % 24 : 0;
    // Braces, a backslash and a line end are syntax in coded text, so the replacement exercises
    // their escaping.
    r.text = u"X{\\}\r\n";
    std::u16string corrected = coded;
    tmtext::CorrectSegment(corrected, 0, 2, &r, 1);
  }
  return 0;
}
