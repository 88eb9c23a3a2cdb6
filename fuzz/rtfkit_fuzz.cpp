// Fuzz target: the bytes as an RTF document read by the Word/RTF reader: loaded, its font and
// style tables built, its segments found with the default UT styles, every segment's texts and
// formatting tables read, bookmarks and replacements of fuzzed ranges added, written with its
// edits, and the bookmarks taken out again by the patch buffer; the formats at the segment
// starts checked against a scan of the body. Then the font numbers of the bytes equalised
// (every \afN with N not 0 gains \fN, nothing else changes), and the Word/RTF filter's
// working copy built from the document as a file with fuzzed corrections, cleaned again and
// checked to hold none of the filter's bookmarks.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include "objects/alloc.h"
#include "objects/unk.h"
#include "rtfplugin.h"
#include "support/errorlistbase.h"
#include "wordconvert.h"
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

// A host whose error list hands out fuzzed corrections.
class CFuzzHost final : public bUnk, public IHostDepends, public qvtest::vRefusingListReport {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualGuid(riid, IID_IHostDepends))
      *ppv = static_cast<IHostDepends *>(this);
    else if (IsEqualGuid(riid, IID_IErrorListReport))
      *ppv = static_cast<IErrorListReport *>(this);
    else
      return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override { return QueryInterface(riid, ppv); }
  HRESULT GetReplacement(ULONG n, REPLACEMENT *record) override {
    if (n >= count) return E_INVALIDARG;
    record->kind = static_cast<int32_t>(values->Take() % 4);
    record->segment = static_cast<int32_t>(values->Take() % 8) - 1;
    record->key1 = static_cast<int32_t>(values->Take() % 48) - 2;
    record->key2 = record->key1 + static_cast<int32_t>(values->Take() % 24) - 2;
    record->text = texts[n % 3];
    return S_OK;
  }
  CValues *values = nullptr;
  ULONG count = 0;
  const WCHAR *texts[3] = {u"corrected", u"{\\}\u00E4\r\n", u""};
};

// \afN with N not 0 gains \fN and nothing else changes.
void CheckEqualized(const std::string &in) {
  std::string out;
  int insertions = rtffilter::EqualizeFontNumbersInText(in, out);
  std::string back;
  size_t i = 0;
  int removed = 0;
  while (i < out.size()) {
    back += out[i];
    if (out.compare(i, 3, "\\af") == 0) {
      size_t j = i + 3;
      while (j < out.size() && out[j] >= '0' && out[j] <= '9') ++j;
      std::string digits = out.substr(i + 3, j - i - 3);
      back += out.substr(i + 1, j - i - 1);
      i = j;
      if (!digits.empty() && std::strtol(digits.c_str(), nullptr, 10) != 0 && out.compare(i, 2 + digits.size(), "\\f" + digits) == 0) {
        i += 2 + digits.size();
        ++removed;
      }
      continue;
    }
    ++i;
  }
  if (back != in || removed < insertions) __builtin_trap();
}

// The filter's working copy of the bytes as a file, with fuzzed corrections, and its cleaning.
void CheckWorkingCopy(const uint8_t *data, size_t size, CValues &values) {
  // The platform's private temporary folder (under $QUORVIX_HOME when it is set).
  static const std::filesystem::path folder = [] {
    WCHAR temp[600] = {};
    GetTempPathW(516, temp);
    std::u16string text = temp;
    std::filesystem::path p = std::filesystem::path(std::string(text.begin(), text.end())) /
                              ("rtffuzz_" + std::to_string(getpid()));
    std::filesystem::create_directories(p);
    return p;
  }();
  const std::filesystem::path input = folder / "input.rtf", cleaned = folder / "cleaned.rtf";
  std::ofstream(input, std::ios::binary).write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
  std::filesystem::remove(cleaned);
  std::string in = input.string(), out = cleaned.string();
  std::u16string inputName(in.begin(), in.end()), cleanedName(out.begin(), out.end());
  auto *filter = new rtffilter::iQVPlugIn;
  auto *host = new CFuzzHost;
  host->values = &values;
  host->count = values.Take() % 6;
  filter->SetHost(static_cast<IHostDepends *>(host));
  if (static_cast<IImportFilter *>(filter)->Open(inputName.c_str(), nullptr) == S_OK) {
    std::u16string copy;
    if (filter->BuildWorkingCopy(inputName.c_str(), copy) == S_OK &&
        filter->WriteCleanedFile(cleanedName.c_str()) == S_OK) {
      std::ifstream read(cleaned, std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(read)), std::istreambuf_iterator<char>());
      std::string original(reinterpret_cast<const char *>(data), size);
      if (original.find("QV_") == std::string::npos &&
          (bytes.find("{\\*\\bkmkstart QV_") != std::string::npos || bytes.find("{\\*\\bkmkend QV_") != std::string::npos))
        __builtin_trap();
    }
  }
  static_cast<IImportFilter *>(filter)->Close();
  filter->SetHost(nullptr);
  filter->Release();
  host->Release();
}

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
  CheckEqualized(std::string(reinterpret_cast<const char *>(data), size));
  CheckWorkingCopy(data, size, values);
  return 0;
}
