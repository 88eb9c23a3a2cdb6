// Words of a text as a reader sees them: Unicode word boundaries (letters of every script,
// with dictionaries for Thai, Japanese and Chinese), and letter tests that do not depend on
// the C library's locale.
#pragma once
#include <vector>
#include <win32/com.h>

// The word marks of a text (WORDBREAK_START / WORDBREAK_END for each of length + 1
// positions); all zero when the text cannot be split.
std::vector<BYTE> WordMarksOf(const WCHAR *text, UINT length);

// The start of the next word after pos (length when none follows).
UINT NextWordStartOf(const WCHAR *text, UINT length, UINT pos);
// The start of the last word before pos (0 when none precedes).
UINT PrevWordStartOf(const WCHAR *text, UINT length, UINT pos);
// The start of the word that holds the character before pos, or pos itself when that
// character is in no word or pos starts a word.
UINT WordStartOf(const WCHAR *text, UINT length, UINT pos);
// The end of the word that holds the character at pos, or pos itself when it is in none.
UINT WordEndOf(const WCHAR *text, UINT length, UINT pos);

// Whether the character belongs to a script written without spaces between words (Thai,
// Lao, Myanmar, Khmer, Chinese, Japanese kana): its words come from the word boundaries'
// dictionaries, not from the spaces around them. Asked of every character of every word, so
// the scripts before the first such block answer here.
bool IsDictionaryScriptAbove(WCHAR c);
inline bool IsDictionaryScript(WCHAR c) { return c >= 0x0E00 && IsDictionaryScriptAbove(c); }

// Letter and digit tests by the character's Unicode category.
bool IsLetterOrDigit(WCHAR c);
bool IsLetter(WCHAR c);
bool IsUpperLetter(WCHAR c);
bool IsLowerLetter(WCHAR c);
WCHAR ToUpperChar(WCHAR c);
WCHAR ToLowerChar(WCHAR c);
