// The delimited-text writer and the byte offsets of text positions in the bytes read.
#include "delimwriter.h"

#include <win32/nls.h>

#include "streams/textfile.h"

namespace plaintext {

std::string EncodeText(int kind, std::u16string_view text) {
  const int encoding = kind == kWriteUtf16 ? CTextFile::kUtf16 : kind == kWriteUtf8 ? CTextFile::kUtf8 : CTextFile::kAnsi;
  return EncodeTextAs(encoding, text);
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

}  // namespace plaintext
