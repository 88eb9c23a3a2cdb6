// Fuzz target: arbitrary bytes as a chosen document through CTextFile::Load with the
// language guess's limit of 65,536 bytes, through the stream loader without a limit, and
// through ReadStream over a stream that cannot seek, with a limit and read sizes taken
// from the input.
// The text must be terminated, hold exactly what the bytes give for the encoding found,
// never more characters than bytes, and read UTF-8 as the platform reads it.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <win32/nls.h>
#include <win32/wstring.h>
#include "objects/strings.h"
#include "streams/streamfile.h"
#include "streams/textfile.h"

namespace {
namespace fs = std::filesystem;
std::u16string g_file;
std::string g_path;

// A stream that cannot seek or tell its size and hands its bytes out at most `piece` at a time.
class PipeStream final : public IStream {
 public:
  PipeStream(const uint8_t *data, size_t size, ULONG piece) : data(data), size(size), piece(piece) {}
  HRESULT QueryInterface(REFIID, void **ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT Read(void *buffer, ULONG count, ULONG *read) override {
    size_t n = std::min<size_t>({count, piece, size - at});
    if (n) std::memcpy(buffer, data + at, n);
    at += n;
    if (read) *read = static_cast<ULONG>(n);
    return n < count ? S_FALSE : S_OK;
  }
  HRESULT Write(const void *, ULONG, ULONG *) override { return E_NOTIMPL; }
  HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER *) override { return E_NOTIMPL; }
  HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  HRESULT CopyTo(IStream *, ULARGE_INTEGER, ULARGE_INTEGER *, ULARGE_INTEGER *) override { return E_NOTIMPL; }
  HRESULT Commit(DWORD) override { return E_NOTIMPL; }
  HRESULT Revert() override { return E_NOTIMPL; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT Stat(STATSTG *, DWORD) override { return E_NOTIMPL; }
  HRESULT Clone(IStream **) override { return E_NOTIMPL; }

 private:
  const uint8_t *data;
  size_t size;
  ULONG piece;
  size_t at = 0;
};

// The first six bytes choose the limit (a high bit set: none) and the read size; the rest
// is the stream. Length, encoding and the closing zero agree with the bytes kept.
void CheckPipe(const uint8_t *data, size_t size) {
  if (size < 6) return;
  uint32_t raw = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
  const ULONG piece = 1 + (ULONG(data[4]) | ULONG(data[5]) << 8) % 8192;
  const uint8_t *bytes = data + 6;
  const size_t n = size - 6;
  const UINT limit = (raw & 0x80000000u) ? 0xFFFFFFFFu : UINT(raw % (n + 16));
  PipeStream pipe(bytes, n, piece);
  CTextFile file;
  if (file.ReadStream(&pipe, limit) != 1) std::abort();
  const size_t kept = limit == 0xFFFFFFFFu ? n : std::min<size_t>(n, limit);
  if (file.Bytes().size() != kept || (kept && std::memcmp(file.Bytes().data(), bytes, kept) != 0)) std::abort();
  const ULONG length = file.Length();
  if (file.Text()[length] != 0 || length > kept) std::abort();
  if (file.GetEncoding() == CTextFile::kUtf16 && (file.GetMark() != CTextFile::kUtf16Mark || length != (kept - 2) / 2))
    std::abort();
  if (file.GetEncoding() == CTextFile::kAnsi && (file.GetMark() != CTextFile::kNoMark || length != kept)) std::abort();
  CTextFile decoded;
  decoded.Decode(bytes, kept);
  if (decoded.GetEncoding() != file.GetEncoding() || decoded.GetMark() != file.GetMark()) std::abort();
  if (std::u16string(decoded.Text(), decoded.Length()) != std::u16string(file.Text(), length)) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  std::string pattern = (fs::temp_directory_path() / "qvfuzz-textfile-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  setenv("QUORVIX_HOME", pattern.c_str(), 1);
  g_path = pattern + "/document.txt";
  g_file = qv::FromUtf8(g_path);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  {
    std::ofstream out(g_path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
  }
  constexpr long long kLimit = 65536;
  CTextFile file;
  if (file.Load(g_file.c_str(), kLimit) != 1) std::abort();
  size_t read = file.Bytes().size();
  if (read != std::min<size_t>(size, kLimit)) std::abort();
  const WCHAR *text = file.Text();
  ULONG length = file.Length();
  if (!text || text[length] != 0) std::abort();
  if (length > read) std::abort();
  switch (file.GetEncoding()) {
    case CTextFile::kUtf16:
      if (file.GetMark() != CTextFile::kUtf16Mark || length != (read - 2) / 2) std::abort();
      break;
    case CTextFile::kUtf8:
      if (file.GetMark() == CTextFile::kUtf8Mark && length > read - 3) std::abort();
      break;
    case CTextFile::kAnsi:
      if (file.GetMark() != CTextFile::kNoMark || length != read) std::abort();
      break;
    default:
      std::abort();
  }
  // UTF-8 reads as the platform's CP_UTF8 conversion reads it (each ill-formed part one
  // U+FFFD), and a file taken as UTF-8 without a mark holds a well-formed multi-byte sequence.
  if (file.GetEncoding() == CTextFile::kUtf8) {
    const BYTE *bytes = file.Bytes().data();
    const size_t start = file.GetMark() == CTextFile::kUtf8Mark ? 3 : 0;
    std::u16string expected(read - start, u'\0');
    const int n = read > start ? MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char *>(bytes + start),
                                                     static_cast<int>(read - start), expected.data(),
                                                     static_cast<int>(expected.size()))
                               : 0;
    expected.resize(n > 0 ? static_cast<size_t>(n) : 0);
    if (expected != std::u16string(text, length)) std::abort();
    if (start == 0 && CountUtf8Sequences(bytes, static_cast<int>(read)) == 0) std::abort();
  }
  // The same bytes decoded in memory give the same text.
  CTextFile again;
  again.Decode(file.Bytes().data(), read);
  if (std::u16string(again.Text(), again.Length()) != std::u16string(text, length)) std::abort();

  // The whole file through a stream: every byte, and the text its bytes decode to.
  iStreamFile *stream = new iStreamFile(nullptr, false);
  if (stream->Open(g_file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE) != 0) std::abort();
  CTextFile whole;
  if (whole.Read(static_cast<IStream *>(stream), -1) != 1) std::abort();
  stream->Release();
  if (whole.Bytes().size() != size) std::abort();
  if (whole.Text()[whole.Length()] != 0 || whole.Length() > size) std::abort();
  CTextFile decoded;
  decoded.Decode(data, size);
  if (decoded.GetEncoding() != whole.GetEncoding() || decoded.GetMark() != whole.GetMark()) std::abort();
  if (std::u16string(decoded.Text(), decoded.Length()) != std::u16string(whole.Text(), whole.Length())) std::abort();
  if (size <= kLimit && whole.GetEncoding() != file.GetEncoding()) std::abort();
  CheckPipe(data, size);
  return 0;
}
