// Texts and the bytes they were decoded from: a text encoded as a file of one of CTextFile's
// encodings holds it, the byte offsets of text positions in the bytes as read (so that a
// writer copies the file's own bytes around what it changes), and a file replaced by new
// bytes with the old one kept under its backup name.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include <win32/systime.h>
#include <win32/types.h>

// The text in a CTextFile encoding (kAnsi: the system code page; kUtf8; kUtf16: little-endian
// units as they are), no mark: S_OK. A character the encoding cannot hold (one the ANSI code
// page lacks, a lone surrogate in UTF-8) is never replaced by another:
// HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION), out empty, and those characters (each
// once, in the order met) in *missing.
HRESULT EncodeTextAs(int encoding, std::u16string_view text, std::string &out, std::u16string *missing = nullptr);
// Adds to the list each character of `characters` (a surrogate pair one character) that it
// does not hold yet.
void AddCharacters(std::u16string &list, std::u16string_view characters);
// Characters as a message names them: "U+0141 Ł, U+4E2D 中" (a lone surrogate by
// its number only).
std::u16string NameCharacters(std::u16string_view characters);
// The mark of a CTextFile mark kind as bytes (none for kNoMark).
std::string_view MarkBytes(int mark);

// Byte offsets (into the bytes as read, marks included) of ascending text positions of a
// text that CTextFile decoded with that encoding and mark. False when the bytes do not
// decode to exactly `length` characters, so no offset can be trusted.
bool ByteOffsetsOf(const std::vector<BYTE> &bytes, int encoding, int mark, uint32_t length,
                   const std::vector<uint32_t> &positions, std::vector<uint64_t> &offsets);

// Writes the bytes as the new file at path: first beside it under a temporary name, then
// (with backup) the old file moved to its backup name (BackupFile; now stands in for the
// clock), then the new file renamed into place. S_OK only when the file was replaced; any
// failure before the rename leaves the old file where it was.
HRESULT ReplaceFileBytes(const WCHAR *path, std::string_view bytes, bool backup, const SYSTEMTIME *now = nullptr,
                         std::u16string *backupName = nullptr);
