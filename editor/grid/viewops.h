// Small operations of the segment grid: the progress bar of the extra column, word and
// character positions in a cell's text, and the position records of the caret and drags.
#pragma once
#include <win32/gdi.h>
#include <interfaces/editgrid.h>

// The bar over rect: the done part in a gradient of `done`, the rest in one of `rest`, a
// rounded outline and the percentage, at the left from 50 % on and at the right below.
void DrawProgressBar(HDC dc, const RECT &rect, int percent, COLORREF done, COLORREF rest);

// Positions between characters a and b where a test holds.
typedef bool (*PFN_CHAR_TEST)(WCHAR a, WCHAR b);
// a is not alphanumeric and b is.
bool IsWordStart(WCHAR a, WCHAR b);
// The largest j <= pos (j >= 1) with test(text[j - 1], text[j]); 0 when none or pos is at
// or past the length; pos for no text.
UINT FindBackward(UINT pos, const WCHAR *text, UINT length, PFN_CHAR_TEST test);
// The smallest j > pos with test(text[j - 1], text[j]), or the length; the length when pos
// is at or past it; pos for no text.
UINT FindForward(UINT pos, const WCHAR *text, UINT length, PFN_CHAR_TEST test);

// {size 64, flags row | column | range, file, index in file and row -1, no column}.
void InitPosition(TEXT_POSITION *position);
void SwapPositions(TEXT_POSITION *a, TEXT_POSITION *b);
