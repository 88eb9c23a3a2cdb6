// The delimited-text writer and the byte offsets of text positions in the bytes read.
#include "delimwriter.h"

#include <win32/nls.h>

#include "streams/textfile.h"

namespace plaintext {

std::string EncodeText(int kind, std::u16string_view text) {
  std::string out;
  if (text.empty()) return out;
  if (kind == kWriteUtf16) {
    out.resize(text.size() * 2);
    for (size_t i = 0; i < text.size(); ++i) {
      out[2 * i] = static_cast<char>(text[i] & 0xFF);
      out[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    return out;
  }
  const UINT codePage = kind == kWriteUtf8 ? CP_UTF8 : CP_ACP;
  // Long texts are converted in pieces that fit an int; a piece never ends inside a pair.
  for (size_t at = 0; at < text.size();) {
    size_t piece = std::min<size_t>(text.size() - at, 1u << 28);
    if (at + piece < text.size() && text[at + piece - 1] >= 0xD800 && text[at + piece - 1] <= 0xDBFF) --piece;
    const int n = static_cast<int>(piece);
    const int needed = WideCharToMultiByte(codePage, 0, text.data() + at, n, nullptr, 0, nullptr, nullptr);
    if (needed > 0) {
      const size_t before = out.size();
      out.resize(before + static_cast<size_t>(needed));
      const int written =
          WideCharToMultiByte(codePage, 0, text.data() + at, n, out.data() + before, needed, nullptr, nullptr);
      out.resize(before + static_cast<size_t>(written > 0 ? written : 0));
    }
    at += piece;
  }
  return out;
}

CDelimitedWriter::CDelimitedWriter(int kind, std::u16string_view fieldText, std::u16string_view recordText,
                                   std::u16string_view quoteText)
    : kind(kind),
      field(EncodeText(kind, fieldText)),
      record(EncodeText(kind, recordText)),
      quote(EncodeText(kind, quoteText)) {}

HRESULT CDelimitedWriter::WriteBytes(IStream *stream, std::string_view bytes) {
  if (!stream) return E_POINTER;
  // Written in pieces that fit a ULONG; every piece must go whole.
  for (size_t at = 0; at < bytes.size();) {
    const ULONG piece = static_cast<ULONG>(std::min<size_t>(bytes.size() - at, 1u << 30));
    ULONG written = 0;
    HRESULT hr = stream->Write(bytes.data() + at, piece, &written);
    if (FAILED(hr)) return hr;
    if (written != piece) return STG_E_MEDIUMFULL;
    at += piece;
  }
  return S_OK;
}

HRESULT CDelimitedWriter::WriteMark(IStream *stream) {
  if (kind == kWriteUtf8) return WriteBytes(stream, "\xEF\xBB\xBF");
  if (kind == kWriteUtf16) return WriteBytes(stream, "\xFF\xFE");
  return stream ? S_OK : E_POINTER;
}

HRESULT CDelimitedWriter::WriteField(IStream *stream, std::u16string_view text) {
  // Fields go unchanged: the reading neither removes enclosing quotes nor undoubles.
  buffer = EncodeText(kind, text);
  return WriteBytes(stream, buffer);
}

HRESULT CDelimitedWriter::WriteRecord(IStream *stream, const char16_t *const *texts, const uint32_t *lengths,
                                      uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    HRESULT hr = WriteField(stream, std::u16string_view(texts[i], lengths[i]));
    if (FAILED(hr)) return hr;
    hr = WriteBytes(stream, i + 1 < count ? field : record);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CDelimitedWriter::Truncate(IStream *stream) {
  if (!stream) return E_POINTER;
  IStream *seekable = nullptr;
  if (FAILED(stream->QueryInterface(IID_IStream, reinterpret_cast<void **>(&seekable))) || !seekable) return S_OK;
  ULARGE_INTEGER here{};
  LARGE_INTEGER zero{};
  HRESULT hr = seekable->Seek(zero, STREAM_SEEK_CUR, &here);
  if (SUCCEEDED(hr)) hr = seekable->SetSize(here);
  seekable->Release();
  return hr;
}

namespace {
// Length and the allowed range of the second byte of a UTF-8 lead byte, as the system's
// decoder reads it; 0 for no lead.
struct Lead {
  int length;
  BYTE low, high;
};
Lead LeadOf(BYTE b) {
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// The bytes and characters of the UTF-8 sequence at i: a valid sequence, or the ill-formed
// part that the decoder turns into one U+FFFD.
void Utf8Step(const BYTE *data, size_t n, size_t i, size_t &bytes, uint32_t &units) {
  if (data[i] < 0x80) {
    bytes = 1;
    units = 1;
    return;
  }
  const Lead lead = LeadOf(data[i]);
  size_t j = 1;
  for (; lead.length && j < static_cast<size_t>(lead.length) && i + j < n; ++j) {
    const BYTE b = data[i + j];
    const BYTE low = j == 1 ? lead.low : 0x80, high = j == 1 ? lead.high : 0xBF;
    if (b < low || b > high) break;
  }
  bytes = j;
  units = lead.length == 4 && j == 4 ? 2 : 1;
}
}  // namespace

bool ByteOffsetsOf(const std::vector<BYTE> &bytes, int encoding, int mark, uint32_t length,
                   const std::vector<uint32_t> &positions, std::vector<uint64_t> &offsets) {
  offsets.clear();
  const size_t n = bytes.size();
  if (encoding == CTextFile::kUtf16) {
    if (n < 2 || (n - 2) / 2 != length) return false;
    for (uint32_t p : positions) offsets.push_back(2 + 2ull * p);
    return true;
  }
  if (encoding == CTextFile::kAnsi) {
    // The system code page has one byte per character.
    if (n != length) return false;
    for (uint32_t p : positions) offsets.push_back(p);
    return true;
  }
  size_t at = mark == CTextFile::kUtf8Mark ? 3 : 0;
  uint64_t unit = 0;
  size_t next = 0;
  while (true) {
    while (next < positions.size() && positions[next] <= unit) {
      // A position inside a surrogate pair has no byte of its own.
      if (positions[next] != unit) return false;
      offsets.push_back(at);
      ++next;
    }
    if (at >= n) break;
    size_t step = 0;
    uint32_t units = 0;
    Utf8Step(bytes.data(), n, at, step, units);
    at += step;
    unit += units;
  }
  return unit == length && next == positions.size();
}

}  // namespace plaintext
