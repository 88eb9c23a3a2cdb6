// The input step of a load: the whole stream read into one buffer, the byte-order mark
// recognised and the loaded text made in place (8-bit units widened, UTF-16 aligned).
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <win32/nls.h>
#include "textstore.h"

namespace {
constexpr ULONG kStep = 4096;
// Bytes widened at a time when an 8-bit text is made.
constexpr ULONG kWidenBlock = 32;
// The loaded text is indexed with 32-bit units; twice the input must fit a buffer.
constexpr ULONGLONG kMaxInput = 0x7FFFFF00ull;

// Large buffers are asked for in huge pages, which are far quicker to fill than the
// many small pages such a buffer would take.
void PreferHugePages(void *p, size_t bytes) {
  constexpr size_t kHuge = size_t{2} << 20;
  if (!p || bytes < 4 * kHuge) return;
  auto start = (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
  auto end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kHuge - 1);
  if (end > start) madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
}

// The buffer is twice the input and 32 bytes: the bytes are read into its upper part
// at `offset` and the text is made from its start.
BYTE *NewInputBuffer(ULONG size, ULONG &offset) {
  offset = size + 32;
  size_t bytes = static_cast<size_t>(size) * 2 + 32;
  auto *buffer = static_cast<BYTE *>(std::malloc(bytes));
  PreferHugePages(buffer, bytes);
  return buffer;
}
}  // namespace

HRESULT iStringHolder::ReadSeekable(IStream *stream, ULONG size, IProgress *progress, BYTE *&buffer,
                                    ULONG &offset, ULONG &got) {
  LARGE_INTEGER zero{};
  if (FAILED(stream->Seek(zero, STREAM_SEEK_SET, nullptr))) return E_FAIL;
  buffer = NewInputBuffer(size, offset);
  if (!buffer) return E_OUTOFMEMORY;
  got = 0;
  // A stream that fails, or delivers less than its size, was not read whole: nothing of
  // it is taken (the reading ends at its first empty read).
  while (got < size) {
    ULONG want = size - got;
    if (progress) {
      progress->SetPosition(got, size * 2);
      if (want > kStep) want = kStep;
    }
    ULONG n = 0;
    HRESULT hr = stream->Read(buffer + offset + got, want, &n);
    if (FAILED(hr)) return hr;
    if (n > want) n = want;
    got += n;
    if (n == 0) return STG_E_READFAULT;
  }
  return S_OK;
}

HRESULT iStringHolder::ReadSequential(IStream *stream, BYTE *&buffer, ULONG &offset, ULONG &got) {
  got = 0;
  size_t capacity = kStep;
  BYTE *bytes = static_cast<BYTE *>(std::malloc(capacity));
  if (!bytes) return E_OUTOFMEMORY;
  for (;;) {
    ULONG n = 0;
    HRESULT hr = stream->Read(bytes + got, kStep, &n);
    if (FAILED(hr)) {  // not read whole
      std::free(bytes);
      return hr;
    }
    if (n > kStep) n = kStep;
    got += n;
    if (n < kStep) break;
    if (got >= kMaxInput) {
      std::free(bytes);
      return E_OUTOFMEMORY;
    }
    BYTE *grown = static_cast<BYTE *>(std::realloc(bytes, capacity + kStep));
    if (!grown) {
      std::free(bytes);
      return E_OUTOFMEMORY;
    }
    bytes = grown;
    capacity += kStep;
  }
  BYTE *grown = static_cast<BYTE *>(std::realloc(bytes, static_cast<size_t>(got) * 2 + 32));
  if (!grown) {
    std::free(bytes);
    return E_OUTOFMEMORY;
  }
  offset = got + 32;
  std::memmove(grown + offset, grown, got);
  buffer = grown;
  return S_OK;
}

HRESULT iStringHolder::ReadInput(IStream *stream, IProgress *progress, DWORD *base, DWORD *total) {
  Empty();
  BYTE *buffer = nullptr;
  ULONG offset = 0, got = 0;
  LARGE_INTEGER zero{};
  ULARGE_INTEGER end{};
  HRESULT hr;
  if (SUCCEEDED(stream->Seek(zero, STREAM_SEEK_END, &end))) {
    if (end.QuadPart >= kMaxInput) return error = E_OUTOFMEMORY;
    hr = ReadSeekable(stream, static_cast<ULONG>(end.QuadPart), progress, buffer, offset, got);
    *total = static_cast<DWORD>(end.QuadPart) * 2;
  } else {
    hr = ReadSequential(stream, buffer, offset, got);
    *total = got;
  }
  *base = got;
  if (FAILED(hr)) {
    std::free(buffer);
    return error = hr;
  }
  return error = MakeText(buffer, offset, got);
}

namespace {
// The encoding name of the XML declaration at the start of 8-bit input ("" for none).
// White space in front of it is passed over, as the tokeniser passes over it.
std::u16string DeclaredEncoding(const BYTE *in, ULONG size) {
  ULONG lead = 0;
  while (lead < size && (in[lead] == ' ' || in[lead] == '\t' || in[lead] == '\r' || in[lead] == '\n')) ++lead;
  in += lead;
  size -= lead;
  std::string_view text(reinterpret_cast<const char *>(in), size < 1024 ? size : 1024);
  if (text.substr(0, 5) != "<?xml") return {};
  text = text.substr(0, text.find("?>"));
  size_t at = text.find("encoding");
  if (at == std::string_view::npos) return {};
  at = text.find_first_not_of(" \t\r\n", at + 8);
  if (at == std::string_view::npos || text[at] != '=') return {};
  at = text.find_first_not_of(" \t\r\n", at + 1);
  if (at == std::string_view::npos || (text[at] != '"' && text[at] != '\'')) return {};
  size_t end = text.find(text[at], at + 1);
  if (end == std::string_view::npos) return {};
  std::u16string name;
  for (char c : text.substr(at + 1, end - at - 1)) name += static_cast<char16_t>(static_cast<unsigned char>(c));
  return name;
}

bool SameName(std::u16string_view a, const char *b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    char16_t x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char16_t>(a[i] - 32) : a[i];
    char16_t y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char16_t>(b[i] - 32) : static_cast<char16_t>(b[i]);
    if (x != y) return false;
  }
  return i == a.size() && !b[i];
}

// The encodings the store holds as 8-bit units itself (the UTF-16 names in 8-bit input are
// read as UTF-8, as before).
bool HeldAsBytes(std::u16string_view name) {
  for (const char *own : {"UTF-8", "ISO-8859-1", "Windows-1252", "UTF-16", "unicode"})
    if (SameName(name, own)) return true;
  return name.empty();
}
}  // namespace

HRESULT iStringHolder::MakeCharsetText(BYTE *buffer, ULONG offset, ULONG size, const std::u16string &name) {
  const auto *in = reinterpret_cast<const char *>(buffer + offset);
  const int n = EncodingToWideChar(name.c_str(), in, static_cast<int>(size), nullptr, 0);
  if (n <= 0) {
    std::free(buffer);
    return QVXML_E_ENCODING;
  }
  auto *units = static_cast<WCHAR *>(std::malloc((static_cast<size_t>(n) + 1) * sizeof(WCHAR)));
  if (!units) {
    std::free(buffer);
    return E_OUTOFMEMORY;
  }
  const int made = EncodingToWideChar(name.c_str(), in, static_cast<int>(size), units, n);
  std::free(buffer);
  if (made != n) {
    std::free(units);
    return QVXML_E_ENCODING;
  }
  units[n] = 0;
  text = units;
  length = static_cast<UINT>(n);
  wide = true;
  encoding = QVXML_CHARSET;
  charset = name;
  return S_OK;
}

HRESULT iStringHolder::MakeText(BYTE *buffer, ULONG offset, ULONG size) {
  const BYTE *in = buffer + offset;
  utf8Mark = false;
  charset.clear();
  if (size <= 2) {  // too short to hold an element: an empty document
    std::free(buffer);
    return S_OK;
  }
  auto *units = reinterpret_cast<WCHAR *>(buffer);
  ULONG n;
  if ((in[0] == 0xFF && in[1] == 0xFE) || (in[0] == 0xFE && in[1] == 0xFF)) {
    bool swap = in[0] == 0xFE;
    n = (size - 2) / 2;
    std::memmove(buffer, in + 2, static_cast<size_t>(n) * 2);
    if (swap)
      for (ULONG i = 0; i < n; ++i) units[i] = static_cast<WCHAR>((units[i] >> 8) | (units[i] << 8));
    wide = true;
    encoding = 4;
  } else {
    ULONG skip = (in[0] == 0xEF && in[1] == 0xBB) ? 3 : 0;
    utf8Mark = skip != 0;
    // Another encoding the declaration names: the text is made through the platform's
    // converter of that name, or not at all.
    if (!skip) {
      std::u16string name = DeclaredEncoding(in, size);
      if (!HeldAsBytes(name)) return MakeCharsetText(buffer, offset, size, name);
    }
    n = size - skip;
    // Forward widening in place: unit i is written below byte skip + i of the input. A block
    // is copied out before its units are written, so the loop over it has no overlap and
    // runs on whole vectors; the units of a block end below the input of the next one.
    ULONG i = 0;
    for (; i + kWidenBlock <= n; i += kWidenBlock) {
      BYTE block[kWidenBlock];
      WCHAR wide[kWidenBlock];
      std::memcpy(block, in + skip + i, kWidenBlock);
      for (ULONG k = 0; k < kWidenBlock; ++k) wide[k] = block[k];
      std::memcpy(units + i, wide, sizeof wide);
    }
    for (; i < n; ++i) units[i] = in[skip + i];
    encoding = 0;
  }
  units[n] = 0;
  auto *fitted = static_cast<WCHAR *>(std::realloc(buffer, (static_cast<size_t>(n) + 1) * sizeof(WCHAR)));
  text = fitted ? fitted : units;
  length = n;
  return S_OK;
}
