// Fuzz target: the bytes as an RTF document read by the Word/RTF reader: loaded, its font and
// style tables built, its segments found with the default UT styles, every segment's texts and
// formatting tables read, bookmarks and replacements of fuzzed ranges added, written with its
// edits, and the bookmarks taken out again by the patch buffer; the formats at the segment
// starts checked against a scan of the body.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include "objects/alloc.h"
#include "patch.h"
#include "reader.h"
#include "tables.h"

namespace {

// A memory stream for the reader's input and the written documents.
class CFuzzStream final : public IStream {
 public:
  std::vector<BYTE> bytes;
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
  HRESULT Write(const void *pv, ULONG cb, ULONG *written) override {
    const BYTE *p = static_cast<const BYTE *>(pv);
    bytes.insert(bytes.end(), p, p + cb);
    if (written) *written = cb;
    return S_OK;
  }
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

class CNoFindings final : public rtfreader::vTradosFindings {
 public:
  void AddFinding(const rtfreader::TRADOS_FINDING &) override {}
};

// Fuzzed values for the ranges, taken from the input's last bytes.
struct CValues {
  const uint8_t *data;
  size_t size, next = 0;
  uint32_t Take() {
    uint32_t v = 0;
    for (int k = 0; k < 2 && size; ++k, ++next) v = v * 256 + data[size - 1 - next % size];
    return v;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  CFuzzStream in;
  in.bytes.assign(data, data + size);
  rtfreader::CTradosReader reader;
  CNoFindings findings;
  reader.SetFindings(&findings);
  CValues values{data, size};
  reader.SetThreshold(size && (data[0] & 1) ? 95 : 1000);
  const WCHAR ignore[] = {u' ', u'\u00A0'};
  reader.SetIgnoreCharacters(ignore, 2);
  if (reader.ParseDocument(&in, nullptr) != S_OK) {
    // The document parser and its tables on whatever loaded.
    rtfkit::CRTFParser parser;
    in.position = 0;
    if (parser.Load(&in) == S_OK) {
      rtfkit::CRTFFontTable fonts;
      rtfkit::CRTFStyleTable styles;
      fonts.Build(parser);
      styles.Build(parser);
      fonts.CompareFontNames(0, 1);
    }
    return 0;
  }
  // The formats at the segment starts are those a scan of the body into a format list gives.
  {
    const rtfkit::CRTFParser &document = reader.Document();
    std::vector<UINT> positions;
    for (const rtfreader::SEGMENTLIST &s : reader.Segments()) {
      positions.push_back(s.sourceStart);
      positions.push_back(s.targetStart);
    }
    UINT content = document.GetContentOffset();
    rtfkit::CRTFFormatList scanned;
    scanned.BeginRuns(content, positions.data(), static_cast<UINT>(positions.size()));
    rtfkit::CRTFScanner scanner;
    scanner.SetShowHidden(true);
    if (content < document.Length())
      scanner.Scan(document.Data() + content, document.Length() - content, scanned, 0, 0);
    scanned.Finish();
    for (UINT p : positions) {
      rtfkit::POSFORMAT a = reader.GetFormatAt(p), b = scanned.GetFormatAt(p);
      if (a.flags != b.flags || a.style != b.style || a.size != b.size || a.font != b.font || a.colour != b.colour)
        __builtin_trap();
    }
  }
  iMallocHeap heap;
  UINT count = reader.SegmentCount();
  for (UINT i = 0; i <= count; ++i) {
    WCHAR *s = nullptr, *t = nullptr;
    DWORD *sa = nullptr, *ta = nullptr;
    if (reader.GetSegment(i, &heap, &s, &sa, &t, &ta) == S_OK) {
      heap.Free(s);
      heap.Free(t);
      heap.Free(sa);
      heap.Free(ta);
    }
    rtfreader::FORMATRUNS *fs = nullptr, *ft = nullptr;
    if (reader.GetFormatRuns(i, &heap, &fs, &ft) == S_OK) {
      heap.Free(fs);
      heap.Free(ft);
    }
  }
  WCHAR name[64];
  reader.GetFontName(static_cast<int>(values.Take() % 64), name, 64);
  reader.GetStyleName(values.Take() % 64, name, 64);
  UINT length = reader.Document().Length();
  for (UINT i = 0; i < count && i < 64; ++i) {
    UINT a = values.Take() % (length + 1), b = values.Take() % (length + 1);
    reader.InsertBookmark(("qv" + std::to_string(i)).c_str(), a < b ? a : b, a < b ? b : a);
    int from = static_cast<int>(values.Take() % 40), to = from + static_cast<int>(values.Take() % 40);
    reader.AddReplacement(i, 1 + static_cast<int>(i % 2), from, to, "x\\'e4{\\b y}");
  }
  CFuzzStream out;
  if (reader.WriteWithEdits(&out) != S_OK) return 0;
  out.position = 0;
  rtfkit::CRTFPatchBuffer patch;
  if (patch.Load(&out) != S_OK) return 0;
  auto remove = [&](const BYTE *bytes, UINT position, UINT, UINT total) -> UINT {
    UINT end = rtfkit::CRTFParser::FindGroupEnd(bytes, total, position + 1);
    patch.AddDeletion(position, end - position);
    return 0;
  };
  patch.FindAll("{\\*\\bkmkstart ", remove);
  patch.FindAll("{\\*\\bkmkend ", remove);
  CFuzzStream clean;
  patch.WriteWithEdits(&clean);
  return 0;
}
