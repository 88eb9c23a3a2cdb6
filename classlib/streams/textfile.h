// Whole text files read into one wide text, and texts cut into lines.
#pragma once
#include "objects/arr.h"

// Reads the whole file into bytes (share: the sharing mode it is opened with). 0 when
// it cannot be opened or read, else 1.
int ReadFileBytes(const WCHAR *path, DWORD share, tArr<BYTE> &bytes, size_t *size);
// Decodes bytes as ReadTextFile does.
void DecodeText(const BYTE *bytes, size_t n, String &text);

// Reads the file (shared for reading and writing) whole into text, closed by a zero:
// UTF-16 little or big endian or UTF-8 after their byte-order marks, otherwise UTF-8
// when the bytes are valid UTF-8 and the ANSI code page when not. The byte-order mark
// is not part of the text. 0 when the file cannot be opened or read, else 1.
int ReadTextFile(String &text, const WCHAR *path);

// The length of the separator that stands at text[at] (0 for none).
typedef UINT (*PFN_LINE_SEPARATOR)(const WCHAR *text, UINT at, UINT length, void *user);
// CR LF, CR or LF.
UINT LineBreakAt(const WCHAR *text, UINT at, UINT length, void *user);

// Cuts the text in place: the first character of each separator becomes a zero and the
// next line starts behind the separator. The start of every line, the last one (text
// behind the last separator, possibly empty) included, goes into lines; their number.
UINT SplitTextLines(WCHAR *text, UINT length, tArr<WCHAR *> &lines, PFN_LINE_SEPARATOR separator, void *user);
