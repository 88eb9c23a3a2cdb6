// RTF reader benchmark: a tagged Word document read as the check run reads it (the document
// parsed into segments, then every segment's texts and both formatting tables), against a
// loop over the same bytes that counts groups and control words; best of N, in the same run.
//   rtf_bench FILE [runs]
// Prints the best times in ms, the segments, segments per second of both and their ratio.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "objects/alloc.h"
#include "reader.h"
#include "support/timing.h"

namespace {

class CBenchStream final : public IStream {
 public:
  explicit CBenchStream(const std::string &bytes) : bytes(bytes) {}
  HRESULT QueryInterface(REFIID, void **ppv) override {
    *ppv = this;
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT Read(void *pv, ULONG cb, ULONG *read) override {
    size_t n = position >= bytes.size() ? 0 : std::min<size_t>(cb, bytes.size() - position);
    std::memcpy(pv, bytes.data() + position, n);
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

 private:
  const std::string &bytes;
  size_t position = 0;
};

// The reference: one pass that counts groups and control words.
size_t CountLoop(const std::string &bytes) {
  size_t groups = 0, words = 0;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes.data());
  size_t n = bytes.size();
  for (size_t i = 0; i < n; ++i) {
    if (p[i] == '{') {
      ++groups;
    } else if (p[i] == '\\' && i + 1 < n) {
      size_t j = i + 1;
      while (j < n && ((p[j] | 0x20) >= 'a' && (p[j] | 0x20) <= 'z')) ++j;
      if (j > i + 1) ++words;
      while (j < n && ((p[j] >= '0' && p[j] <= '9') || p[j] == '-')) ++j;
      i = j > i + 1 ? j - 1 : i + 1;
    }
  }
  return groups + words;
}

// The reader's work for one document; the characters handed out.
double parseMs = 0;     // of the last ReadAll
uint64_t checksum = 0;  // of everything the last ReadAll was handed, so that changes show
bool mixing = false;    // the checksum is taken in an extra run, outside the timed ones

void Mix(const void *bytes, size_t n) {
  if (!mixing) return;
  const auto *p = static_cast<const unsigned char *>(bytes);
  for (size_t i = 0; i < n; ++i) checksum = (checksum ^ p[i]) * 1099511628211ull;
}

size_t ReadAll(const std::string &bytes, UINT *segments) {
  rtfreader::CTradosReader reader;
  CBenchStream stream(bytes);
  parseMs = qvbench::TimeMs([&] {
    if (reader.ParseDocument(&stream, nullptr) != S_OK) std::exit(3);
  });
  iMallocHeap heap;
  size_t chars = 0;
  checksum = 14695981039346656037ull;
  *segments = reader.SegmentCount();
  for (UINT i = 0; i < reader.SegmentCount(); ++i) {
    WCHAR *s = nullptr, *t = nullptr;
    DWORD *sa = nullptr, *ta = nullptr;
    if (reader.GetSegment(i, &heap, &s, &sa, &t, &ta) == S_OK) {
      size_t ns = 0, nt = 0;
      while (s[ns]) ++ns;
      while (t[nt]) ++nt;
      chars += ns;
      Mix(s, ns * sizeof(WCHAR));
      Mix(sa, ns * sizeof(DWORD));
      Mix(t, nt * sizeof(WCHAR));
      Mix(ta, nt * sizeof(DWORD));
      heap.Free(s);
      heap.Free(t);
      heap.Free(sa);
      heap.Free(ta);
    }
    rtfreader::FORMATRUNS *fs = nullptr, *ft = nullptr;
    if (reader.GetFormatRuns(i, &heap, &fs, &ft) == S_OK) {
      chars += fs->count + ft->count;
      for (const rtfreader::FORMATRUNS *f : {fs, ft}) {
        Mix(&f->count, sizeof(f->count));
        Mix(f->flags, f->count);
        for (const uint32_t *a : {f->style, f->size, f->font, f->colour, f->marks}) Mix(a, f->count * sizeof(uint32_t));
      }
      heap.Free(fs);
      heap.Free(ft);
    }
  }
  return chars;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: rtf_bench FILE [runs]\n");
    return 2;
  }
  int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  std::ifstream in(argv[1], std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) return 2;
  double bestReader = 1e300, bestLoop = 1e300, bestParse = 0;
  UINT segments = 0;
  size_t chars = 0, counted = 0;
  for (int r = 0; r < runs; ++r) {
    double ms = qvbench::TimeMs([&] { chars = ReadAll(bytes, &segments); });
    if (ms < bestReader) {
      bestReader = ms;
      bestParse = parseMs;
    }
    bestLoop = std::min(bestLoop, qvbench::TimeMs([&] { counted = CountLoop(bytes); }));
  }
  mixing = true;
  ReadAll(bytes, &segments);
  double readerRate = segments / (bestReader / 1e3), loopRate = segments / (bestLoop / 1e3);
  std::printf("file: %zu bytes, %u segments, %zu characters handed out, %zu groups and control words\n",
              bytes.size(), segments, chars, counted);
  std::printf("reader (parse, texts, formatting tables): %.1f ms, %.0f segments/s (parse %.1f ms)\n", bestReader,
              readerRate, bestParse);
  std::printf("loop counting groups and control words:   %.1f ms, %.0f segments/s\n", bestLoop, loopRate);
  std::printf("ratio: %.2fx (goal: within 8x)\n", bestReader / bestLoop);
  std::printf("checksum of the texts, attributes and tables: %016llx\n", static_cast<unsigned long long>(checksum));
  return 0;
}
