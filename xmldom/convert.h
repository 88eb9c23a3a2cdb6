// Conversions between the plain form of a text (UTF-16, entities replaced) and its
// stored form under one of the document encodings (the form written to the file).
#pragma once
#include <cstddef>
#include <win32/types.h>

namespace qvxml {

// Code points of the stored form's 8-bit encodings that lie outside Latin-1 map to
// these Windows-1252 bytes 0x80-0x9F (0 where the byte is undefined).
extern const WCHAR kCp1252High[32];

// Units of the stored form of text[0..n): EncodeInto(..., nullptr) measures, with a
// buffer (of that size) it writes. No closing zero is counted or written.
size_t EncodeInto(DWORD encoding, const WCHAR *text, size_t n, WCHAR *out);
// Names are never escaped: under UTF-8 they are kept as UTF-8 bytes, one unit each.
size_t EncodeNameInto(DWORD encoding, const WCHAR *text, size_t n, WCHAR *out);

// Decodes a stored text in place (the plain form is never longer); the new length.
size_t DecodeInPlace(DWORD encoding, WCHAR *text, size_t n);
size_t DecodeNameInPlace(DWORD encoding, WCHAR *text, size_t n);
// The encoding undone in place, entities left as they are (the content of a CDATA section).
size_t DecodeCharactersInPlace(DWORD encoding, WCHAR *text, size_t n);

// Entity and character references replaced in place; the new length.
size_t ReplaceEntities(WCHAR *text, size_t n);

// Whether a stored text needs any decoding work (a quick scan for '&' and bytes >= 0x80).
bool NeedsDecoding(DWORD encoding, const WCHAR *text, size_t n);

}  // namespace qvxml
