// The script mark of East Asian characters in character-class tables.
#pragma once
#include <win32/win32.h>

// Sets bit 0x100000 (a word of its own per character) in the entries of the kana
// (U+3040-U+30FF), the unified ideographs (U+4E00-U+9FCB) and the Hangul syllables
// (U+AC00-U+D7A3) that lie within the table's length.
void MarkEastAsianScripts(DWORD *table, UINT length);
