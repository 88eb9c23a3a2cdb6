// Grid helper (small operations): progress bar, word positions, position records, icons.
// Small operations of the segment grid: the progress bar of the extra column, word and
// character positions in a cell's text, and the position records of the caret and drags.
#pragma once
#include <string>
#include <vector>
#include <win32/gdi.h>
#include "image/dib.h"
#include <interfaces/editgrid.h>

// The bar over rect: the done part in a gradient of `done`, the rest in one of `rest`, a
// rounded outline and the percentage, at the left from 50 % on and at the right below.
void DrawProgressBar(HDC dc, const RECT &rect, int percent, COLORREF done, COLORREF rest);

// The pictures a paint pass of the grid draws with: the brush of the grid lines and of the
// line under the progress bar, and the six status icons of the extra column, each with its
// greyed copy (shown while the status does not hold): comments, the segment's property 14,
// 20, 12 and 18 flags, and findings; two pens and a brush (0xC0C0C0, 0x4040DE, 0xDEDEDE);
// the pieces of the tag pictures, made from the module's bitmaps 114, 112, 116, 115 and 113 in
// that order (right cap, middle, pointed right cap, pointed left cap, left cap), and the caps
// of a diamond tag, which are the pointed caps (115 and 116).
enum { kIconComments, kIconProperty14, kIconProperty20, kIconProperty12, kIconProperty18, kIconFindings, kIconCount };
enum { kTagRightPlain, kTagMiddle, kTagRightPointed, kTagLeftPointed, kTagLeftPlain, kTagPictureCount };
struct GRID_PAINT_RESOURCES {
  GRID_PAINT_RESOURCES() = default;
  GRID_PAINT_RESOURCES(const GRID_PAINT_RESOURCES &) = delete;
  GRID_PAINT_RESOURCES &operator=(const GRID_PAINT_RESOURCES &) = delete;

  HBRUSH line = nullptr;
  HICON icons[kIconCount][2] = {};
  HPEN framePen = nullptr;     // solid, width 0, 0xC0C0C0
  HBRUSH tagBrush = nullptr;   // solid, 0xDEDEDE
  HPEN markPen = nullptr;      // solid, width 0, 0x4040DE
  CDib tagPictures[kTagPictureCount];
  const CDib *diamondLeft = nullptr;   // tagPictures[kTagLeftPointed]
  const CDib *diamondRight = nullptr;  // tagPictures[kTagRightPointed]
};
// The module's bitmaps of the tag pictures, in the order of tagPictures.
inline constexpr WORD kTagPictureBitmaps[kTagPictureCount] = {114, 112, 116, 115, 113};
// The icons come from the module's images 204, 205, 207, 206, 1 and 208 (24 x 24); an image
// the module lacks leaves its pair empty. withIcons false: no icons. A bitmap the module lacks
// leaves its picture empty.
void CreatePaintResources(HINSTANCE module, bool withIcons, GRID_PAINT_RESOURCES *resources);
void ReleasePaintResources(GRID_PAINT_RESOURCES *resources);
// A copy of a GDI bitmap's pixels; a 32-bit copy has the alpha of every pixel inverted. false
// when the bitmap cannot be read (the picture is then empty).
bool TagPictureFromBitmap(HBITMAP bitmap, CDib *picture);
// A new icon whose colour pixels (24 or 32 bits) went through the callback; null for other
// depths or when the icon cannot be read.
HICON RecolorIcon(HICON icon, void (*pixel)(BYTE, BYTE, BYTE, BYTE *, BYTE *, BYTE *, void *), void *data);
// The greyed copy's pixel: all three channels from the ramp (256 bytes) at (r + g + b) / 3.
void GreyPixel(BYTE red, BYTE green, BYTE blue, BYTE *outRed, BYTE *outGreen, BYTE *outBlue, void *ramp);
// Icon `index` (0 or 1) of the pair centred in the cell, at most 24 x 24; nothing for
// another index or an empty icon.
void DrawCellIcon(HDC dc, UINT index, HICON const pair[2], const RECT &cell);

// Positions between characters a and b where a test holds.
typedef bool (*PFN_CHAR_TEST)(WCHAR a, WCHAR b);
// a is no letter or digit and b is one (by Unicode category).
bool IsWordStart(WCHAR a, WCHAR b);
// The largest j <= pos (j >= 1) with test(text[j - 1], text[j]); 0 when none or pos is at
// or past the length; pos for no text.
UINT FindBackward(UINT pos, const WCHAR *text, UINT length, PFN_CHAR_TEST test);
// The smallest j > pos with test(text[j - 1], text[j]), or the length; the length when pos
// is at or past it; pos for no text.
UINT FindForward(UINT pos, const WCHAR *text, UINT length, PFN_CHAR_TEST test);

// pos when length < pos; else the end of the word (Unicode word boundaries) that holds the
// character at pos, or pos when that character is in no word.
UINT WordEnd(const WCHAR *text, UINT length, UINT pos);
// pos when pos > length or pos = 0; else the start of the word that holds the character
// before pos (pos when it starts a word or that character is in none).
UINT WordStart(const WCHAR *text, UINT length, UINT pos);
// Appends count characters (-1: up to the zero) through the copy function, which answers
// the next index, to the array from index on, and closes the text with a zero; the final
// index.
typedef UINT (*PFN_COPY_CHAR)(WCHAR *buffer, UINT index, const WCHAR *text, UINT i, const void *context);
UINT AppendFiltered(std::vector<WCHAR> &array, UINT index, const WCHAR *text, int count, PFN_COPY_CHAR copy,
                    const void *context);
// The copy function that leaves out hidden (tag) characters; context: the attributes.
UINT CopyVisible(WCHAR *buffer, UINT index, const WCHAR *text, UINT i, const void *attributes);
// The texts joined with ", ".
std::u16string JoinWithCommas(const WCHAR *const *texts, UINT count);

// {size 64, flags row | column | range, file, index in file and row -1, no column}.
void InitPosition(TEXT_POSITION *position);
void SwapPositions(TEXT_POSITION *a, TEXT_POSITION *b);
