// The delimited-text writer and the byte offsets of text positions in the bytes read.
#include "delimwriter.h"

#include <win32/nls.h>

#include "streams/textfile.h"

namespace plaintext {

// Any kind other than kWriteUtf16 and kWriteUtf8 is encoded as ANSI, so an unknown number is not
// refused here.
HRESULT EncodeText(int kind, std::u16string_view text, std::string &out, std::u16string *missing) {
  const int encoding = kind == kWriteUtf16 ? CTextFile::kUtf16 : kind == kWriteUtf8 ? CTextFile::kUtf8 : CTextFile::kAnsi;
  return EncodeTextAs(encoding, text, out, missing);
}

// The quote is not written: the reading neither removes enclosing quotes nor doubles them.
CDelimitedWriter::CDelimitedWriter(int kind, std::u16string_view field, std::u16string_view record,
                                   std::u16string_view)
    : kind(kind), fieldText(field), recordText(record) {}

// The trial encoding overwrites buffer. That does no harm between writes, because WriteField and
// Separator fill it anew before they send it.
bool CDelimitedWriter::Holds(std::u16string_view text) {
  std::u16string lacking;
  if (SUCCEEDED(EncodeText(kind, text, buffer, &lacking))) return true;
  AddCharacters(missing, lacking);
  return false;
}

HRESULT CDelimitedWriter::Separator(IStream *stream, const std::u16string &text) {
  const HRESULT hr = EncodeText(kind, text, buffer);
  return FAILED(hr) ? hr : WriteBytes(stream, buffer);
}

HRESULT CDelimitedWriter::WriteFieldSeparator(IStream *stream) { return Separator(stream, fieldText); }

HRESULT CDelimitedWriter::WriteBytes(IStream *stream, std::string_view bytes) {
  // Tested ahead of the loop, so a null stream fails even when there are no bytes to write.
  if (!stream) return E_POINTER;
  // Written in pieces that fit a ULONG; every piece must go whole.
  for (size_t at = 0; at < bytes.size();) {
    // A text of 2.5 GiB goes as two pieces of 1 GiB and one of 0.5 GiB.
    const ULONG piece = static_cast<ULONG>(std::min<size_t>(bytes.size() - at, 1u << 30));
    ULONG written = 0;
    HRESULT hr = stream->Write(bytes.data() + at, piece, &written);
    if (FAILED(hr)) return hr;
    if (written != piece) return STG_E_MEDIUMFULL;
    at += piece;
  }
  return S_OK;
}

// ANSI has no mark: nothing is written, but a null stream is still reported as in the other two
// kinds.
HRESULT CDelimitedWriter::WriteMark(IStream *stream) {
  if (kind == kWriteUtf8) return WriteBytes(stream, "\xEF\xBB\xBF");
  if (kind == kWriteUtf16) return WriteBytes(stream, "\xFF\xFE");
  return stream ? S_OK : E_POINTER;
}

HRESULT CDelimitedWriter::WriteField(IStream *stream, std::u16string_view text) {
  // Fields go unchanged: the reading neither removes enclosing quotes nor undoubles.
  const HRESULT hr = EncodeText(kind, text, buffer);
  return FAILED(hr) ? hr : WriteBytes(stream, buffer);
}

// Two texts give text, field separator, text, record separator; a count of 0 writes nothing, not
// even the record separator. A failure midway leaves the parts already written in the stream.
HRESULT CDelimitedWriter::WriteRecord(IStream *stream, const char16_t *const *texts, const uint32_t *lengths,
                                      uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    HRESULT hr = WriteField(stream, std::u16string_view(texts[i], lengths[i]));
    if (FAILED(hr)) return hr;
    hr = Separator(stream, i + 1 < count ? fieldText : recordText);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CDelimitedWriter::Truncate(IStream *stream) {
  if (!stream) return E_POINTER;
  IStream *seekable = nullptr;
  // A stream that does not answer for IStream keeps its length, and this counts as success.
  if (FAILED(stream->QueryInterface(IID_IStream, reinterpret_cast<void **>(&seekable))) || !seekable) return S_OK;
  ULARGE_INTEGER here{};
  LARGE_INTEGER zero{};
  // Moving by zero from the current position just reports it. Setting the size to it drops what an
  // earlier, longer content left behind that point.
  HRESULT hr = seekable->Seek(zero, STREAM_SEEK_CUR, &here);
  if (SUCCEEDED(hr)) hr = seekable->SetSize(here);
  seekable->Release();
  return hr;
}

}  // namespace plaintext
