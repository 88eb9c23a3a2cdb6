// GDI: device contexts, bitmaps and DIBs, pens, brushes, fonts, regions, drawing and text.
#pragma once
#include "types.h"
#include "nls.h"

// ---- colours ---------------------------------------------------------------
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
// The top byte is a tag outside the three colour bytes: PALETTERGB(0x11, 0x22, 0x33) gives
// 0x02332211. Code that compares colours must expect this tag, because the same red, green and
// blue from RGB() give 0x00332211.
#define PALETTERGB(r, g, b) (0x02000000 | RGB(r, g, b))
// The WORD cast cuts the index to 16 bits so it cannot spill into the 0x01 tag: index 5 becomes
// 0x01000005. The low bytes are a palette slot here, so the Get*Value macros return no real colour
// for it.
#define PALETTEINDEX(i) ((COLORREF)(0x01000000 | (DWORD)(WORD)(i)))
#define GetRValue(rgb) (LOBYTE(rgb))
// The WORD cast drops blue before the shift: for 0x00332211 it leaves 0x2211, and shifting by 8
// gives 0x22.
#define GetGValue(rgb) (LOBYTE(((WORD)(rgb)) >> 8))
// LOBYTE cuts off the tag byte that the shift brings down, so a PALETTERGB value of 0x02332211
// still yields 0x33.
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))
// RGB() leaves the top byte zero, so no colour it builds can equal this failure value.
#define CLR_INVALID 0xFFFFFFFF
// This has the same bits as CLR_INVALID, so a stored value cannot tell "no colour" from "failed";
// the meaning depends on where the value came from.
#define CLR_NONE 0xFFFFFFFFL
#define CLR_DEFAULT 0xFF000000L
#define GDI_ERROR (0xFFFFFFFFL)
// The cast through LONG_PTR sign-extends -1 to the full pointer width. GDI_ERROR is a 32-bit
// pattern, so the two are not interchangeable where handles are 64 bits wide.
#define HGDI_ERROR ((HANDLE)(LONG_PTR)-1)

// ---- object types and stock objects ----------------------------------------
#define OBJ_PEN 1
// Type numbers begin at 1, which leaves 0 free for GetObjectType to report failure. Memory DCs and
// extended pens have their own numbers, so a test for OBJ_DC or OBJ_PEN alone misses OBJ_MEMDC and
// OBJ_EXTPEN.
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_METADC 4
#define OBJ_PAL 5
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_METAFILE 9
#define OBJ_MEMDC 10
#define OBJ_EXTPEN 11
#define OBJ_ENHMETADC 12
#define OBJ_ENHMETAFILE 13
#define OBJ_COLORSPACE 14

// These are indexes for GetStockObject, not handles. The numbering skips 9, so a loop from 0 to
// STOCK_LAST has to cope with an index that has no name here.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17
// The colours of these two stock objects belong to the DC: SetDCBrushColor and SetDCPenColor
// change them, which avoids creating a brush or pen for each colour.
#define DC_BRUSH 18
#define DC_PEN 19
#define STOCK_LAST 19

// ---- raster operations -------------------------------------------------------
#define SRCCOPY (DWORD)0x00CC0020
// Bits 16 to 23 are a truth table over pattern 0xF0, source 0xCC and destination 0xAA. SRCPAINT is
// source OR destination, 0xCC | 0xAA = 0xEE, and SRCAND is 0xCC & 0xAA = 0x88. The low word is
// part of the standard code, so keep the whole value intact.
#define SRCPAINT (DWORD)0x00EE0086
#define SRCAND (DWORD)0x008800C6
#define SRCINVERT (DWORD)0x00660046
#define SRCERASE (DWORD)0x00440328
#define NOTSRCCOPY (DWORD)0x00330008
#define NOTSRCERASE (DWORD)0x001100A6
#define MERGECOPY (DWORD)0x00C000CA
#define MERGEPAINT (DWORD)0x00BB0226
// The table byte 0xF0 is the pattern itself and does not depend on the source, which is why this
// code suits PatBlt, a call with no source DC. PATINVERT is likewise 0xF0 ^ 0xAA = 0x5A.
#define PATCOPY (DWORD)0x00F00021
#define PATPAINT (DWORD)0x00FB0A09
#define PATINVERT (DWORD)0x005A0049
#define DSTINVERT (DWORD)0x00550009
#define BLACKNESS (DWORD)0x00000042
#define WHITENESS (DWORD)0x00FF0062
// This and CAPTUREBLT are flags to OR onto a raster operation. They sit in the top byte, the same
// byte MAKEROP4 fills with the background operation, so the two uses collide.
#define NOMIRRORBITMAP (DWORD)0x80000000
#define CAPTUREBLT (DWORD)0x40000000
// The background's table byte moves from bits 16-23 up to bits 24-31, and the mask drops the rest
// of its code. With fore SRCCOPY and back PATCOPY the result is 0xF0000000 | 0x00CC0020 =
// 0xF0CC0020, the form MaskBlt takes as rop4.
#define MAKEROP4(fore, back) (DWORD)((((back) << 8) & 0xFF000000) | (fore))

// Each code minus one is a four-bit truth table with pen 1100 and destination 1010. R2_XORPEN is
// 7, and 6 is 0110, the XOR of the two; R2_COPYPEN is 13, and 12 is 1100, the pen itself. Starting
// at 1 keeps 0 free as an error result for SetROP2.
#define R2_BLACK 1
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16

// ---- modes -------------------------------------------------------------------
#define TRANSPARENT 1
// The mode families below reuse the same small numbers, and their setters mostly take a plain int.
// Passing WINDING to SetBkMode therefore compiles and acts as OPAQUE.
#define OPAQUE 2
// ALTERNATE fills by the even-odd rule and WINDING fills where the winding number is not zero, so
// they differ only for outlines that overlap or cross themselves, such as a five-pointed star's
// centre.
#define ALTERNATE 1
#define WINDING 2
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
// By the Win32 contract the brush origin has to be set again with SetBrushOrgEx after this mode is
// chosen, or the halftone pattern can be misaligned.
#define HALFTONE 4
#define STRETCH_ANDSCANS BLACKONWHITE
#define STRETCH_ORSCANS WHITEONBLACK
#define STRETCH_DELETESCANS COLORONCOLOR
#define STRETCH_HALFTONE HALFTONE
// One logical unit is one pixel and y grows downwards. In the fixed metric, English and twips
// modes y grows upwards, so code moved between modes must flip its vertical signs.
#define MM_TEXT 1
#define MM_LOMETRIC 2
#define MM_HIMETRIC 3
#define MM_LOENGLISH 4
#define MM_HIENGLISH 5
#define MM_TWIPS 6
// Window and viewport extents can be set by the caller only in this mode and the next. Isotropic
// mode adjusts them to keep both axes at the same scale, so set the window extent before the
// viewport extent.
#define MM_ISOTROPIC 7
#define MM_ANISOTROPIC 8
#define GM_COMPATIBLE 1
// World transforms need this mode first: SetWorldTransform and ModifyWorldTransform fail on a DC
// that is still in GM_COMPATIBLE.
#define GM_ADVANCED 2
#define MWT_IDENTITY 1
// Matrix order matters: a left multiply applies the new transform before the current one, and a
// right multiply applies it after. Scaling by 2 on the left of a shift by 10 takes x = 3 to 16; on
// the right it takes it to 26.
#define MWT_LEFTMULTIPLY 2
#define MWT_RIGHTMULTIPLY 3
#define LAYOUT_RTL 0x00000001
#define LAYOUT_BITMAPORIENTATIONPRESERVED 0x00000008

// ---- text alignment and ExtTextOut options -------------------------------------
#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
// Centre contains the bit of TA_RIGHT (6 is 2 | 4), and TA_BASELINE contains TA_BOTTOM (24 is 8 |
// 16). Mask the whole group and compare for equality, as a test for a single bit confuses the two.
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24
#define TA_RTLREADING 256
// Adding works like OR because the four terms share no bits: 24 + 6 + 1 + 256 = 287, or 0x11F.
// TA_RIGHT and TA_BOTTOM are covered through the larger values that contain them.
#define TA_MASK (TA_BASELINE + TA_CENTER + TA_UPDATECP + TA_RTLREADING)
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004
// The string then holds glyph indexes of the selected font rather than characters, so the same
// buffer means something else under another font.
#define ETO_GLYPH_INDEX 0x0010
#define ETO_RTLREADING 0x0080
#define ETO_NUMERICSLOCAL 0x0400
#define ETO_NUMERICSLATIN 0x0800
#define ETO_IGNORELANGUAGE 0x1000
// The dx array then holds an x and y step for each character, so it needs 2 * count entries: 10
// characters need 20.
#define ETO_PDY 0x2000

// ---- GetDeviceCaps ---------------------------------------------------------------
#define DRIVERVERSION 0
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
// Colour depth is this value multiplied by PLANES, so reading one without the other can give too
// small a figure on a planar device.
#define BITSPIXEL 12
#define PLANES 14
#define NUMBRUSHES 16
#define NUMPENS 18
#define NUMFONTS 22
#define NUMCOLORS 24
#define CURVECAPS 28
#define LINECAPS 30
#define POLYGONALCAPS 32
#define TEXTCAPS 34
#define CLIPCAPS 36
#define RASTERCAPS 38
#define ASPECTX 40
#define ASPECTY 42
#define ASPECTXY 44
// Font heights in points are scaled by the vertical twin, LOGPIXELSY. At 96 dots per inch a
// 10-point font needs 10 * 96 / 72, about 13, passed as lfHeight -13.
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define NUMRESERVED 106
#define COLORRES 108
#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
#define PHYSICALOFFSETX 112
#define PHYSICALOFFSETY 113
#define VREFRESH 116
#define DESKTOPVERTRES 117
#define DESKTOPHORZRES 118
#define BLTALIGNMENT 119
#define SHADEBLENDCAPS 120
// This is an answer to TECHNOLOGY and has nothing to do with the DrawText flags that share its
// prefix; DT_CENTER is also 1.
#define DT_RASDISPLAY 1
// The RC_ values are bits to test in the RASTERCAPS answer, and the SB_ values are bits in the
// SHADEBLENDCAPS answer.
#define RC_BITBLT 1
#define RC_BITMAP64 8
#define RC_DI_BITMAP 0x0080
#define RC_DIBTODEV 0x0200
#define RC_STRETCHBLT 0x0800
#define RC_STRETCHDIB 0x2000
#define SB_PIXEL_ALPHA 0x00000002
#define SB_CONST_ALPHA 0x00000001

// ---- bitmaps and DIBs ------------------------------------------------------------
#define BI_RGB 0L
#define BI_RLE8 1L
#define BI_RLE4 2L
// With a 40-byte BITMAPINFOHEADER, three DWORD channel masks follow the header, so a reader must
// step over 12 more bytes to reach the pixels.
#define BI_BITFIELDS 3L
#define BI_JPEG 4L
#define BI_PNG 5L
#define DIB_RGB_COLORS 0
// The colour table then holds 16-bit indexes into the DC's logical palette instead of RGBQUAD
// entries, so it takes half the space and means nothing without that palette.
#define DIB_PAL_COLORS 1
// CreateDIBitmap reads its pixel and info arguments only when this flag is given; without it the
// new bitmap's contents are not initialised.
#define CBM_INIT 0x04L

#pragma pack(push, 2)
// This is the layout of the header in a .bmp file, so it must not gain padding. Two-byte packing
// keeps bfSize at offset 2; natural alignment would move it to offset 4 and grow the struct from
// 14 to 16 bytes.
typedef struct tagBITMAPFILEHEADER {
  WORD bfType;
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  // The offset counts from the start of the file, not from the end of the headers. A plain 24-bit
  // file has 14 + 40 = 54; an 8-bit one with 256 colours has 54 + 1024 = 1078.
  DWORD bfOffBits;
} BITMAPFILEHEADER, *LPBITMAPFILEHEADER, *PBITMAPFILEHEADER;
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);

// Blue comes first in memory, while a COLORREF has red in its lowest byte. Copying one onto the
// other as a 32-bit value swaps red and blue.
typedef struct tagRGBQUAD {
  BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
} RGBQUAD, *LPRGBQUAD;
typedef struct tagBITMAPINFOHEADER {
  // The size also identifies the header version: 12 is the core header, 40 this one and 124 the V5
  // one. Read it before trusting the position of the other fields, and fill it in before passing
  // the struct on.
  DWORD biSize;
  LONG biWidth;
  // The sign gives the row order: positive means the first row in memory is the bottom one,
  // negative means it is the top one. Take the absolute value before computing sizes.
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  // It may be 0 for BI_RGB, so compute the size from the stride. Rows are padded to 4 bytes:
  // ((width * bits + 31) / 32) * 4. For 5 pixels at 24 bits that is (151 / 32) * 4 = 16, not 15.
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  // At 8 bits or fewer, 0 means a full table of 2 to the power of the bit count, so 8 bits with 0
  // here means 256 entries, not none.
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER, *LPBITMAPINFOHEADER, *PBITMAPINFOHEADER;
static_assert(sizeof(BITMAPINFOHEADER) == 40);
typedef struct tagBITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  // This is the first entry of a table that runs on past the struct, so sizeof(BITMAPINFO) has
  // room for one colour only. A 256-colour table needs 40 + 256 * 4 = 1064 bytes.
  RGBQUAD bmiColors[1];
} BITMAPINFO, *LPBITMAPINFO, *PBITMAPINFO;
// The dimensions are unsigned 16-bit here, so this form cannot mark a top-down image with a
// negative height, and its fields do not line up with BITMAPINFOHEADER after the size.
typedef struct tagBITMAPCOREHEADER {
  DWORD bcSize;
  WORD bcWidth;
  WORD bcHeight;
  WORD bcPlanes;
  WORD bcBitCount;
} BITMAPCOREHEADER;
typedef struct {
  // The values are fixed-point with 30 fraction bits, so 1.0 is stored as 0x40000000.
  LONG ciexyzX, ciexyzY, ciexyzZ;
} CIEXYZ;
typedef struct {
  CIEXYZ ciexyzRed, ciexyzGreen, ciexyzBlue;
} CIEXYZTRIPLE;
// The first 40 bytes match BITMAPINFOHEADER field for field, which lets a pointer to this struct
// be passed where that header or a BITMAPINFO is expected, with bV5Size telling the reader which
// it is. Keep that prefix unchanged.
typedef struct {
  DWORD bV5Size;
  LONG bV5Width;
  LONG bV5Height;
  WORD bV5Planes;
  WORD bV5BitCount;
  DWORD bV5Compression;
  DWORD bV5SizeImage;
  LONG bV5XPelsPerMeter;
  LONG bV5YPelsPerMeter;
  DWORD bV5ClrUsed;
  DWORD bV5ClrImportant;
  // The masks say which bits of a pixel hold each channel and count when bV5Compression is
  // BI_BITFIELDS. For 32-bit pixels stored as blue, green, red, alpha they are 0x00FF0000,
  // 0x0000FF00, 0x000000FF and 0xFF000000.
  DWORD bV5RedMask;
  DWORD bV5GreenMask;
  DWORD bV5BlueMask;
  DWORD bV5AlphaMask;
  DWORD bV5CSType;
  CIEXYZTRIPLE bV5Endpoints;
  DWORD bV5GammaRed;
  DWORD bV5GammaGreen;
  DWORD bV5GammaBlue;
  DWORD bV5Intent;
  // This is a byte offset from the start of the header to the profile data, not a pointer.
  DWORD bV5ProfileData;
  DWORD bV5ProfileSize;
  DWORD bV5Reserved;
} BITMAPV5HEADER, *PBITMAPV5HEADER;
static_assert(sizeof(BITMAPV5HEADER) == 124);

typedef struct tagBITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  // This is the row stride and can exceed the bytes the pixels need, so step between rows with it
  // rather than with width times pixel size.
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  // GetObjectW gives the pixel address here for a DIB section; for an ordinary device bitmap it is
  // null and the pixels must be fetched with GetDIBits.
  LPVOID bmBits;
} BITMAP, *PBITMAP, *LPBITMAP;
typedef struct tagDIBSECTION {
  // With the BITMAP first, GetObjectW can fill either struct by the size asked for. Asking for
  // sizeof(DIBSECTION) and getting that size back shows that the bitmap is a DIB section.
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;
  DWORD dsBitfields[3];
  HANDLE dshSection;
  DWORD dsOffset;
} DIBSECTION, *LPDIBSECTION, *PDIBSECTION;
// These sizes hold for 8-byte pointers. BITMAP has 20 bytes of numbers, 4 of padding and the
// pointer; DIBSECTION pads 84 to 88 before the handle and 100 to 104 at its end.
static_assert(sizeof(BITMAP) == 32 && sizeof(DIBSECTION) == 104);

// Red comes first, the reverse of RGBQUAD, so moving a palette into a DIB colour table needs a
// swap for each entry and not a block copy.
typedef struct tagPALETTEENTRY {
  BYTE peRed, peGreen, peBlue, peFlags;
} PALETTEENTRY, *LPPALETTEENTRY;
typedef struct tagLOGPALETTE {
  WORD palVersion;
  WORD palNumEntries;
  // The array runs on past the struct: allocate sizeof(LOGPALETTE) plus (n - 1) * 4 bytes. For 256
  // entries that is 8 + 1020 = 1028.
  PALETTEENTRY palPalEntry[1];
} LOGPALETTE, *LPLOGPALETTE;

// ---- pens and brushes -------------------------------------------------------------
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6
#define PS_USERSTYLE 7
#define PS_ALTERNATE 8
// The style is a number inside these four bits, not a set of flags: PS_DASHDOT is 3, the same bits
// as PS_DASH | PS_DOT. Mask first, then compare.
#define PS_STYLE_MASK 0x0000000F
// Round caps, round joins and the cosmetic type are all zero, so they cannot be found with a bit
// test. PS_GEOMETRIC | PS_JOIN_MITER | PS_ENDCAP_FLAT | PS_DASH is 0x12201, and masking it with
// PS_ENDCAP_MASK gives 0x200, a flat cap.
#define PS_ENDCAP_ROUND 0x00000000
#define PS_ENDCAP_SQUARE 0x00000100
#define PS_ENDCAP_FLAT 0x00000200
#define PS_ENDCAP_MASK 0x00000F00
#define PS_JOIN_ROUND 0x00000000
#define PS_JOIN_BEVEL 0x00001000
#define PS_JOIN_MITER 0x00002000
#define PS_JOIN_MASK 0x0000F000
#define PS_COSMETIC 0x00000000
#define PS_GEOMETRIC 0x00010000
#define PS_TYPE_MASK 0x000F0000

#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_HATCHED 2
#define BS_PATTERN 3
#define BS_INDEXED 4
#define BS_DIBPATTERN 5
#define BS_DIBPATTERNPT 6
#define BS_PATTERN8X8 7
#define BS_DIBPATTERN8X8 8
#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5

typedef struct tagLOGPEN {
  UINT lopnStyle;
  // Only the x member carries the width; y is ignored. The POINT type stays because it fixes the
  // struct at 4 + 8 + 4 = 16 bytes.
  POINT lopnWidth;
  COLORREF lopnColor;
} LOGPEN, *PLOGPEN, *LPLOGPEN;
typedef struct tagLOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  // The meaning follows lbStyle: an HS_ number for a hatched brush, a bitmap handle for a pattern,
  // a DIB handle or pointer for the DIB styles. It is pointer-sized for that reason and must not
  // be narrowed to 32 bits.
  ULONG_PTR lbHatch;
} LOGBRUSH, *PLOGBRUSH, *LPLOGBRUSH;
typedef struct tagEXTLOGPEN {
  DWORD elpPenStyle;
  DWORD elpWidth;
  UINT elpBrushStyle;
  COLORREF elpColor;
  ULONG_PTR elpHatch;
  DWORD elpNumEntries;
  // The dash lengths run on past the struct, elpNumEntries of them, so ask GetObjectW for the size
  // first instead of relying on sizeof(EXTLOGPEN).
  DWORD elpStyleEntry[1];
} EXTLOGPEN, *PEXTLOGPEN;
static_assert(sizeof(LOGPEN) == 16);

// ---- fonts -------------------------------------------------------------------------
#define LF_FACESIZE 32
#define LF_FULLFACESIZE 64
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_EXTRALIGHT 200
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_REGULAR 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_DEMIBOLD 600
#define FW_BOLD 700
#define FW_EXTRABOLD 800
#define FW_HEAVY 900
// Character sets (*_CHARSET) come from nls.h.
#define OUT_DEFAULT_PRECIS 0
#define OUT_TT_PRECIS 4
#define OUT_TT_ONLY_PRECIS 7
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5
#define DEFAULT_PITCH 0
// Pitch uses the low two bits and the FF_ family the high four, so one of each is combined with OR
// in a single byte: VARIABLE_PITCH | FF_SWISS is 0x22.
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE (0 << 4)
#define FF_ROMAN (1 << 4)
#define FF_SWISS (2 << 4)
#define FF_MODERN (3 << 4)
#define FF_SCRIPT (4 << 4)
#define FF_DECORATIVE (5 << 4)
// The sense is the opposite of the name: in tmPitchAndFamily this bit is set for a variable-pitch
// font and clear for a fixed-pitch one.
#define TMPF_FIXED_PITCH 0x01
#define TMPF_VECTOR 0x02
#define TMPF_TRUETYPE 0x04
#define TMPF_DEVICE 0x08
#define RASTER_FONTTYPE 0x0001
#define DEVICE_FONTTYPE 0x0002
#define TRUETYPE_FONTTYPE 0x0004

typedef struct tagLOGFONTW {
  // A negative value asks for a character height, a positive one for a cell height that includes
  // internal leading, and 0 for the default. So 13 and -13 select different sizes of the same
  // face.
  LONG lfHeight;
  LONG lfWidth;
  // Angles are in tenths of a degree, so 900 is a quarter turn. In GM_COMPATIBLE mode
  // lfOrientation should hold the same value.
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  // The length includes the terminating null, so a face name has at most 31 characters and a
  // longer one must be cut before it is copied in.
  WCHAR lfFaceName[LF_FACESIZE];
} LOGFONTW, *PLOGFONTW, *LPLOGFONTW;
// Five LONGs, eight bytes and 32 characters make 20 + 8 + 64 = 92, which holds only while WCHAR is
// 2 bytes wide.
static_assert(sizeof(LOGFONTW) == 92);
typedef LOGFONTW LOGFONT;

typedef struct tagTEXTMETRICW {
  // The height is tmAscent plus tmDescent. External leading is not included, so the step from one
  // line to the next is tmHeight + tmExternalLeading; the em height is tmHeight -
  // tmInternalLeading.
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
} TEXTMETRICW, *PTEXTMETRICW, *LPTEXTMETRICW;
typedef TEXTMETRICW TEXTMETRIC;
static_assert(sizeof(TEXTMETRICW) == 60);

// The fields up to tmCharSet repeat TEXTMETRICW in the same order and types, so the start of this
// struct can be read as one. Font enumeration relies on it, and a change to one prefix must be
// made in both.
typedef struct tagNEWTEXTMETRICW {
  LONG tmHeight, tmAscent, tmDescent, tmInternalLeading, tmExternalLeading, tmAveCharWidth, tmMaxCharWidth,
      tmWeight, tmOverhang, tmDigitizedAspectX, tmDigitizedAspectY;
  WCHAR tmFirstChar, tmLastChar, tmDefaultChar, tmBreakChar;
  BYTE tmItalic, tmUnderlined, tmStruckOut, tmPitchAndFamily, tmCharSet;
  DWORD ntmFlags;
  UINT ntmSizeEM;
  UINT ntmCellHeight;
  UINT ntmAvgWidth;
} NEWTEXTMETRICW, *PNEWTEXTMETRICW, *LPNEWTEXTMETRICW;
typedef struct tagNEWTEXTMETRICEXW {
  NEWTEXTMETRICW ntmTm;
  FONTSIGNATURE ntmFontSig;
} NEWTEXTMETRICEXW, *LPNEWTEXTMETRICEXW;
typedef struct tagENUMLOGFONTW {
  LOGFONTW elfLogFont;
  WCHAR elfFullName[LF_FULLFACESIZE];
  WCHAR elfStyle[LF_FACESIZE];
} ENUMLOGFONTW, *LPENUMLOGFONTW;
// It begins with the same members as ENUMLOGFONTW, and both begin with a LOGFONTW, so one pointer
// serves a callback that knows just the shorter form.
typedef struct tagENUMLOGFONTEXW {
  LOGFONTW elfLogFont;
  WCHAR elfFullName[LF_FULLFACESIZE];
  WCHAR elfStyle[LF_FACESIZE];
  WCHAR elfScript[LF_FACESIZE];
} ENUMLOGFONTEXW, *LPENUMLOGFONTEXW;
// Returning 0 stops the enumeration. The DWORD holds the *_FONTTYPE bits; for TRUETYPE_FONTTYPE
// the metrics pointer addresses one of the larger NEWTEXTMETRIC structs, so check the bit before
// casting.
typedef int(CALLBACK *FONTENUMPROCW)(const LOGFONTW *, const TEXTMETRICW *, DWORD, LPARAM);

// The advance is A + B + C, where A and C may be negative when a glyph overhangs its cell. B is
// unsigned, so cast it to int before adding: -1 + 8 - 1 is 6, but a negative partial sum would
// wrap to a huge number.
typedef struct tagABC {
  int abcA;
  UINT abcB;
  int abcC;
} ABC, *LPABC;
typedef struct tagPANOSE {
  BYTE bFamilyType, bSerifStyle, bWeight, bProportion, bContrast, bStrokeVariation, bArmStyle, bLetterform,
      bMidline, bXHeight;
} PANOSE;
typedef struct _OUTLINETEXTMETRICW {
  UINT otmSize;
  TEXTMETRICW otmTextMetrics;
  BYTE otmFiller;
  PANOSE otmPanoseNumber;
  UINT otmfsSelection;
  UINT otmfsType;
  int otmsCharSlopeRise;
  int otmsCharSlopeRun;
  int otmItalicAngle;
  UINT otmEMSquare;
  int otmAscent;
  int otmDescent;
  UINT otmLineGap;
  UINT otmsCapEmHeight;
  UINT otmsXHeight;
  RECT otmrcFontBox;
  int otmMacAscent;
  int otmMacDescent;
  UINT otmMacLineGap;
  UINT otmusMinimumPPEM;
  POINT otmptSubscriptSize;
  POINT otmptSubscriptOffset;
  POINT otmptSuperscriptSize;
  POINT otmptSuperscriptOffset;
  UINT otmsStrikeoutSize;
  int otmsStrikeoutPosition;
  int otmsUnderscoreSize;
  int otmsUnderscorePosition;
  // These four hold byte offsets from the start of the struct despite their pointer type. Add each
  // to the struct's address as a byte pointer, then read the result as wide characters.
  PSTR otmpFamilyName;
  PSTR otmpFaceName;
  PSTR otmpStyleName;
  PSTR otmpFullName;
} OUTLINETEXTMETRICW, *LPOUTLINETEXTMETRICW;

// ---- regions --------------------------------------------------------------------------
#define ERROR 0
// An empty region is a successful result and is not zero; only ERROR, 0, means failure. A plain
// truth test therefore treats NULLREGION as success, so compare with it to find out whether
// anything is left to paint.
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_ERROR ERROR
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5
#define RDH_RECTANGLES 1
typedef struct _RGNDATAHEADER {
  DWORD dwSize;
  DWORD iType;
  DWORD nCount;
  DWORD nRgnSize;
  RECT rcBound;
} RGNDATAHEADER;
typedef struct _RGNDATA {
  RGNDATAHEADER rdh;
  // The bytes hold nCount RECTs of 16 bytes each after the 32-byte header, so three rectangles
  // need 32 + 48 = 80 bytes in all.
  char Buffer[1];
} RGNDATA, *LPRGNDATA;

// ---- transforms, blending, gradients -----------------------------------------------------
typedef struct tagXFORM {
  // A point maps to x * eM11 + y * eM21 + eDx and x * eM12 + y * eM22 + eDy. With eM11 and eM22 at
  // 2, eDx at 10 and the rest 0, (3, 4) becomes (16, 8).
  FLOAT eM11, eM12, eM21, eM22, eDx, eDy;
} XFORM, *LPXFORM;
#define AC_SRC_OVER 0x00
// The source colours must already be multiplied by their alpha: red 200 at alpha 128 is stored as
// 100. Unmultiplied pixels come out too bright.
#define AC_SRC_ALPHA 0x01
typedef struct _BLENDFUNCTION {
  BYTE BlendOp;
  BYTE BlendFlags;
  // This scales the whole source on top of any per-pixel alpha, so 255 leaves the per-pixel alpha
  // alone and 0 makes the source invisible.
  BYTE SourceConstantAlpha;
  BYTE AlphaFormat;
} BLENDFUNCTION, *PBLENDFUNCTION;
typedef USHORT COLOR16;
typedef struct _TRIVERTEX {
  LONG x;
  LONG y;
  // Channels are 16 bits wide, so an 8-bit value goes into the high byte: 0x80 becomes 0x8000.
  // Stored unshifted it would be almost black.
  COLOR16 Red;
  COLOR16 Green;
  COLOR16 Blue;
  COLOR16 Alpha;
} TRIVERTEX, *PTRIVERTEX;
typedef struct _GRADIENT_RECT {
  // These are indexes into the vertex array given to GradientFill, not coordinates, so they must
  // be below vertex_count.
  ULONG UpperLeft;
  ULONG LowerRight;
} GRADIENT_RECT;
typedef struct _GRADIENT_TRIANGLE {
  ULONG Vertex1, Vertex2, Vertex3;
} GRADIENT_TRIANGLE;
// The mode decides how GradientFill reads its untyped mesh pointer: GRADIENT_RECT for the two
// rectangle modes and GRADIENT_TRIANGLE for the last. The compiler cannot catch a mismatch.
#define GRADIENT_FILL_RECT_H 0x00000000
#define GRADIENT_FILL_RECT_V 0x00000001
#define GRADIENT_FILL_TRIANGLE 0x00000002
static_assert(sizeof(TRIVERTEX) == 16);

// ---- DrawText, DrawEdge, DrawFrameControl, DrawState, DrawCaption ---------------------------
#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
// Vertical centring and DT_BOTTOM take effect only together with DT_SINGLELINE; wrapped text has
// to be measured and moved by the caller.
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
// With this flag bits 8 to 15 of the format carry the tab width, so DT_NOCLIP, DT_EXTERNALLEADING,
// DT_CALCRECT and DT_NOPREFIX cannot be combined with it.
#define DT_TABSTOP 0x00000080
#define DT_NOCLIP 0x00000100
#define DT_EXTERNALLEADING 0x00000200
// This measures and draws nothing: the rectangle is changed to fit the text. Lay out with it
// first, then draw with the flag removed.
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_INTERNAL 0x00001000
#define DT_EDITCONTROL 0x00002000
#define DT_PATH_ELLIPSIS 0x00004000
#define DT_END_ELLIPSIS 0x00008000
// The shortened text is written back to the caller's string, so it needs a writable buffer with
// spare room for the ellipsis and never a literal.
#define DT_MODIFYSTRING 0x00010000
#define DT_RTLREADING 0x00020000
#define DT_WORD_ELLIPSIS 0x00040000
#define DT_NOFULLWIDTHCHARBREAK 0x00080000
#define DT_HIDEPREFIX 0x00100000
#define DT_PREFIXONLY 0x00200000
typedef struct tagDRAWTEXTPARAMS {
  UINT cbSize;
  int iTabLength;
  int iLeftMargin;
  int iRightMargin;
  UINT uiLengthDrawn;
} DRAWTEXTPARAMS, *LPDRAWTEXTPARAMS;

#define BDR_RAISEDOUTER 0x0001
#define BDR_SUNKENOUTER 0x0002
#define BDR_RAISEDINNER 0x0004
#define BDR_SUNKENINNER 0x0008
// BDR_OUTER and BDR_INNER are masks for picking out one ring of the border; a drawable edge takes
// at most one bit from each, as EDGE_ETCHED does with sunken outer 2 and raised inner 4, giving 6.
#define BDR_OUTER (BDR_RAISEDOUTER | BDR_SUNKENOUTER)
#define BDR_INNER (BDR_RAISEDINNER | BDR_SUNKENINNER)
#define BDR_RAISED (BDR_RAISEDOUTER | BDR_RAISEDINNER)
#define BDR_SUNKEN (BDR_SUNKENOUTER | BDR_SUNKENINNER)
#define EDGE_RAISED (BDR_RAISEDOUTER | BDR_RAISEDINNER)
#define EDGE_SUNKEN (BDR_SUNKENOUTER | BDR_SUNKENINNER)
#define EDGE_ETCHED (BDR_SUNKENOUTER | BDR_RAISEDINNER)
#define EDGE_BUMP (BDR_RAISEDOUTER | BDR_SUNKENINNER)
#define BF_LEFT 0x0001
#define BF_TOP 0x0002
#define BF_RIGHT 0x0004
#define BF_BOTTOM 0x0008
#define BF_TOPLEFT (BF_TOP | BF_LEFT)
#define BF_TOPRIGHT (BF_TOP | BF_RIGHT)
#define BF_BOTTOMLEFT (BF_BOTTOM | BF_LEFT)
#define BF_BOTTOMRIGHT (BF_BOTTOM | BF_RIGHT)
#define BF_RECT (BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM)
#define BF_DIAGONAL 0x0010
#define BF_MIDDLE 0x0800
#define BF_SOFT 0x1000
// This makes DrawEdge shrink the caller's rectangle to the area inside the edge, which is why that
// function takes a non-const rectangle.
#define BF_ADJUST 0x2000
#define BF_FLAT 0x4000
#define BF_MONO 0x8000

#define DFC_CAPTION 1
#define DFC_MENU 2
#define DFC_SCROLL 3
#define DFC_BUTTON 4
#define DFC_POPUPMENU 5
// The low bits are reused by each DFC_ type: 0x0001 is minimise for a caption, a check mark for a
// menu, down for a scroll bar and a radio image for a button. The state flags from 0x0100 up are
// shared by the types.
#define DFCS_CAPTIONCLOSE 0x0000
#define DFCS_CAPTIONMIN 0x0001
#define DFCS_CAPTIONMAX 0x0002
#define DFCS_CAPTIONRESTORE 0x0003
#define DFCS_CAPTIONHELP 0x0004
#define DFCS_MENUARROW 0x0000
#define DFCS_MENUCHECK 0x0001
#define DFCS_MENUBULLET 0x0002
#define DFCS_MENUARROWRIGHT 0x0004
#define DFCS_SCROLLUP 0x0000
#define DFCS_SCROLLDOWN 0x0001
#define DFCS_SCROLLLEFT 0x0002
#define DFCS_SCROLLRIGHT 0x0003
#define DFCS_SCROLLCOMBOBOX 0x0005
#define DFCS_SCROLLSIZEGRIP 0x0008
#define DFCS_SCROLLSIZEGRIPRIGHT 0x0010
#define DFCS_BUTTONCHECK 0x0000
#define DFCS_BUTTONRADIOIMAGE 0x0001
#define DFCS_BUTTONRADIOMASK 0x0002
#define DFCS_BUTTONRADIO 0x0004
#define DFCS_BUTTON3STATE 0x0008
#define DFCS_BUTTONPUSH 0x0010
#define DFCS_INACTIVE 0x0100
#define DFCS_PUSHED 0x0200
#define DFCS_CHECKED 0x0400
#define DFCS_TRANSPARENT 0x0800
#define DFCS_HOT 0x1000
#define DFCS_ADJUSTRECT 0x2000
#define DFCS_FLAT 0x4000
#define DFCS_MONO 0x8000

#define DC_ACTIVE 0x0001
#define DC_SMALLCAP 0x0002
#define DC_ICON 0x0004
#define DC_TEXT 0x0008
#define DC_INBUTTON 0x0010
#define DC_GRADIENT 0x0020
#define DC_BUTTONS 0x1000

// The DST_ kind is a number in the low four bits and the DSS_ flags start at 0x0010, so both fit
// in one argument. DST_ICON is 3, the same bits as DST_TEXT | DST_PREFIXTEXT, so compare the
// masked value.
#define DST_COMPLEX 0x0000
#define DST_TEXT 0x0001
#define DST_PREFIXTEXT 0x0002
#define DST_ICON 0x0003
#define DST_BITMAP 0x0004
#define DSS_NORMAL 0x0000
#define DSS_UNION 0x0010
#define DSS_DISABLED 0x0020
#define DSS_MONO 0x0080
#define DSS_HIDEPREFIX 0x0200
#define DSS_PREFIXONLY 0x0400
#define DSS_RIGHT 0x8000
typedef BOOL(CALLBACK *DRAWSTATEPROC)(HDC, LPARAM, WPARAM, int, int);
typedef BOOL(CALLBACK *GRAYSTRINGPROC)(HDC, LPARAM, int);

// ---- system colours (the classic scheme) ----------------------------------------------------
#define COLOR_SCROLLBAR 0
// Index 0 is a real colour, so where a window class takes an index in place of a brush handle, 1
// is added to keep it apart from null: COLOR_WINDOW is passed as 6.
#define COLOR_BACKGROUND 1
#define COLOR_DESKTOP COLOR_BACKGROUND
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_BTNSHADOW 16
#define COLOR_3DSHADOW COLOR_BTNSHADOW
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DHIGHLIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DHILIGHT COLOR_BTNHIGHLIGHT
#define COLOR_BTNHILIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24
// The list jumps from 24 to 26, so code that walks the indexes must allow for the gap.
#define COLOR_HOTLIGHT 26
#define COLOR_GRADIENTACTIVECAPTION 27
#define COLOR_GRADIENTINACTIVECAPTION 28
#define COLOR_MENUHILIGHT 29
#define COLOR_MENUBAR 30

QV_BEGIN_EXTERN_C
// ---- objects ----
QV_PLATFORM_API HGDIOBJ GetStockObject(int index);
// The return value is the object that was selected before. Keep it and select it back before
// deleting the new one, since an object must not be deleted while a DC still uses it. For regions
// the result is a region code instead.
QV_PLATFORM_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
QV_PLATFORM_API BOOL DeleteObject(HGDIOBJ object);
QV_PLATFORM_API HGDIOBJ GetCurrentObject(HDC dc, UINT type);
QV_PLATFORM_API int GetObjectW(HGDIOBJ object, int size, LPVOID buffer);
QV_PLATFORM_API DWORD GetObjectType(HGDIOBJ object);
// Drawing calls may be batched, so call this before reading or writing the pixels of a DIB section
// directly.
QV_PLATFORM_API BOOL GdiFlush(void);

// ---- device contexts ----
QV_PLATFORM_API HDC CreateCompatibleDC(HDC dc);
QV_PLATFORM_API HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const void *devmode);
QV_PLATFORM_API BOOL DeleteDC(HDC dc);
QV_PLATFORM_API int SaveDC(HDC dc);
// A positive value names a level returned by SaveDC and a negative one counts back from the
// latest, so -1 undoes the last save. Restoring an older level also discards the ones saved after
// it.
QV_PLATFORM_API BOOL RestoreDC(HDC dc, int saved);
QV_PLATFORM_API int GetDeviceCaps(HDC dc, int index);
QV_PLATFORM_API BOOL GetDCOrgEx(HDC dc, LPPOINT origin);
QV_PLATFORM_API int SetMapMode(HDC dc, int mode);
QV_PLATFORM_API int GetMapMode(HDC dc);
QV_PLATFORM_API BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT old);
QV_PLATFORM_API BOOL GetViewportOrgEx(HDC dc, LPPOINT origin);
QV_PLATFORM_API BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, LPPOINT old);
// The device position is (logical - window origin) * viewport extent / window extent + viewport
// origin. With window origin 10, viewport origin 5 and equal extents, logical 30 lands at 25.
QV_PLATFORM_API BOOL SetWindowOrgEx(HDC dc, int x, int y, LPPOINT old);
QV_PLATFORM_API BOOL GetWindowOrgEx(HDC dc, LPPOINT origin);
QV_PLATFORM_API BOOL OffsetWindowOrgEx(HDC dc, int dx, int dy, LPPOINT old);
QV_PLATFORM_API BOOL SetViewportExtEx(HDC dc, int x, int y, LPSIZE old);
QV_PLATFORM_API BOOL SetWindowExtEx(HDC dc, int x, int y, LPSIZE old);
QV_PLATFORM_API BOOL GetViewportExtEx(HDC dc, LPSIZE size);
QV_PLATFORM_API BOOL GetWindowExtEx(HDC dc, LPSIZE size);
QV_PLATFORM_API int SetGraphicsMode(HDC dc, int mode);
QV_PLATFORM_API int GetGraphicsMode(HDC dc);
QV_PLATFORM_API BOOL SetWorldTransform(HDC dc, const XFORM *xform);
QV_PLATFORM_API BOOL GetWorldTransform(HDC dc, LPXFORM xform);
QV_PLATFORM_API BOOL ModifyWorldTransform(HDC dc, const XFORM *xform, DWORD mode);
// The points are converted in place, so copy them first if the logical values are still needed.
QV_PLATFORM_API BOOL LPtoDP(HDC dc, LPPOINT points, int count);
QV_PLATFORM_API BOOL DPtoLP(HDC dc, LPPOINT points, int count);
QV_PLATFORM_API DWORD SetLayout(HDC dc, DWORD layout);
QV_PLATFORM_API DWORD GetLayout(HDC dc);
QV_PLATFORM_API COLORREF SetTextColor(HDC dc, COLORREF color);
QV_PLATFORM_API COLORREF GetTextColor(HDC dc);
QV_PLATFORM_API COLORREF SetBkColor(HDC dc, COLORREF color);
QV_PLATFORM_API COLORREF GetBkColor(HDC dc);
QV_PLATFORM_API int SetBkMode(HDC dc, int mode);
QV_PLATFORM_API int GetBkMode(HDC dc);
QV_PLATFORM_API int SetROP2(HDC dc, int rop2);
QV_PLATFORM_API int GetROP2(HDC dc);
QV_PLATFORM_API int SetStretchBltMode(HDC dc, int mode);
QV_PLATFORM_API int GetStretchBltMode(HDC dc);
QV_PLATFORM_API int SetPolyFillMode(HDC dc, int mode);
QV_PLATFORM_API int GetPolyFillMode(HDC dc);
QV_PLATFORM_API UINT SetTextAlign(HDC dc, UINT align);
QV_PLATFORM_API UINT GetTextAlign(HDC dc);
QV_PLATFORM_API int SetTextCharacterExtra(HDC dc, int extra);
QV_PLATFORM_API int GetTextCharacterExtra(HDC dc);
QV_PLATFORM_API BOOL SetBrushOrgEx(HDC dc, int x, int y, LPPOINT old);
QV_PLATFORM_API BOOL GetBrushOrgEx(HDC dc, LPPOINT origin);
QV_PLATFORM_API COLORREF SetDCBrushColor(HDC dc, COLORREF color);
QV_PLATFORM_API COLORREF GetDCBrushColor(HDC dc);
QV_PLATFORM_API COLORREF SetDCPenColor(HDC dc, COLORREF color);
QV_PLATFORM_API COLORREF GetDCPenColor(HDC dc);
QV_PLATFORM_API BOOL GetCurrentPositionEx(HDC dc, LPPOINT point);
QV_PLATFORM_API COLORREF GetNearestColor(HDC dc, COLORREF color);

// ---- bitmaps ----
QV_PLATFORM_API HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void *bits);
QV_PLATFORM_API HBITMAP CreateBitmapIndirect(const BITMAP *bitmap);
QV_PLATFORM_API HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// With a null section the pixel memory belongs to the bitmap, so the address stored in bits is
// valid only until DeleteObject is called on it.
QV_PLATFORM_API HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO *info, UINT usage, void **bits, HANDLE section,
                                         DWORD offset);
QV_PLATFORM_API HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER *header, DWORD init, const void *bits,
                                       const BITMAPINFO *info, UINT usage);
// With null bits and a bit count of 0 this only fills in the header, so a first call can size the
// buffer for a second. The bitmap must not be selected into a DC at the time.
QV_PLATFORM_API int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info,
                              UINT usage);
QV_PLATFORM_API int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void *bits,
                              const BITMAPINFO *info, UINT usage);
QV_PLATFORM_API int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int src_x, int src_y,
                                      UINT start, UINT lines, const void *bits, const BITMAPINFO *info, UINT usage);
QV_PLATFORM_API int StretchDIBits(HDC dc, int x, int y, int width, int height, int src_x, int src_y, int src_width,
                                  int src_height, const void *bits, const BITMAPINFO *info, UINT usage, DWORD rop);
QV_PLATFORM_API LONG GetBitmapBits(HBITMAP bitmap, LONG size, LPVOID bits);
QV_PLATFORM_API LONG SetBitmapBits(HBITMAP bitmap, DWORD size, const void *bits);
// The table read is that of the DIB section currently selected into the DC, so select the bitmap
// first.
QV_PLATFORM_API UINT GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD *colors);
QV_PLATFORM_API UINT SetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD *colors);
QV_PLATFORM_API BOOL GetBitmapDimensionEx(HBITMAP bitmap, LPSIZE size);

// ---- blits ----
QV_PLATFORM_API BOOL BitBlt(HDC dc, int x, int y, int width, int height, HDC src, int src_x, int src_y, DWORD rop);
QV_PLATFORM_API BOOL StretchBlt(HDC dc, int x, int y, int width, int height, HDC src, int src_x, int src_y,
                                int src_width, int src_height, DWORD rop);
QV_PLATFORM_API BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
QV_PLATFORM_API BOOL MaskBlt(HDC dc, int x, int y, int width, int height, HDC src, int src_x, int src_y,
                             HBITMAP mask, int mask_x, int mask_y, DWORD rop4);
QV_PLATFORM_API BOOL AlphaBlend(HDC dc, int x, int y, int width, int height, HDC src, int src_x, int src_y,
                                int src_width, int src_height, BLENDFUNCTION blend);
QV_PLATFORM_API BOOL TransparentBlt(HDC dc, int x, int y, int width, int height, HDC src, int src_x, int src_y,
                                    int src_width, int src_height, UINT transparent);
QV_PLATFORM_API BOOL GradientFill(HDC dc, PTRIVERTEX vertices, ULONG vertex_count, PVOID mesh, ULONG mesh_count,
                                  ULONG mode);
QV_PLATFORM_API COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
QV_PLATFORM_API BOOL SetPixelV(HDC dc, int x, int y, COLORREF color);
QV_PLATFORM_API COLORREF GetPixel(HDC dc, int x, int y);

// ---- pens, brushes, palettes ----
QV_PLATFORM_API HPEN CreatePen(int style, int width, COLORREF color);
QV_PLATFORM_API HPEN CreatePenIndirect(const LOGPEN *pen);
QV_PLATFORM_API HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH *brush, DWORD style_count,
                                  const DWORD *styles);
QV_PLATFORM_API HBRUSH CreateSolidBrush(COLORREF color);
QV_PLATFORM_API HBRUSH CreateHatchBrush(int hatch, COLORREF color);
QV_PLATFORM_API HBRUSH CreatePatternBrush(HBITMAP bitmap);
QV_PLATFORM_API HBRUSH CreateDIBPatternBrushPt(const void *packed_dib, UINT usage);
QV_PLATFORM_API HBRUSH CreateBrushIndirect(const LOGBRUSH *brush);
QV_PLATFORM_API HPALETTE CreatePalette(const LOGPALETTE *palette);
QV_PLATFORM_API HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL background);
QV_PLATFORM_API UINT RealizePalette(HDC dc);
QV_PLATFORM_API UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, LPPALETTEENTRY entries);
// The display is true colour: it has no system palette, so this answers 0 entries.
QV_PLATFORM_API UINT GetSystemPaletteEntries(HDC dc, UINT start, UINT count, LPPALETTEENTRY entries);

// ---- regions and clipping ----
QV_PLATFORM_API HRGN CreateRectRgn(int left, int top, int right, int bottom);
QV_PLATFORM_API HRGN CreateRectRgnIndirect(const RECT *rect);
QV_PLATFORM_API HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height);
QV_PLATFORM_API HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
QV_PLATFORM_API HRGN CreateEllipticRgnIndirect(const RECT *rect);
QV_PLATFORM_API HRGN CreatePolygonRgn(const POINT *points, int count, int fill_mode);
QV_PLATFORM_API HRGN CreatePolyPolygonRgn(const POINT *points, const INT *counts, int polygons, int fill_mode);
QV_PLATFORM_API HRGN ExtCreateRegion(const XFORM *xform, DWORD size, const RGNDATA *data);
// The destination must be an existing region whose contents get replaced; it may also be one of
// the sources. Create an empty one with CreateRectRgn to receive a result.
QV_PLATFORM_API int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode);
QV_PLATFORM_API BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom);
QV_PLATFORM_API int OffsetRgn(HRGN region, int dx, int dy);
QV_PLATFORM_API BOOL PtInRegion(HRGN region, int x, int y);
QV_PLATFORM_API BOOL RectInRegion(HRGN region, const RECT *rect);
QV_PLATFORM_API BOOL EqualRgn(HRGN a, HRGN b);
QV_PLATFORM_API int GetRgnBox(HRGN region, LPRECT rect);
QV_PLATFORM_API DWORD GetRegionData(HRGN region, DWORD size, LPRGNDATA data);
QV_PLATFORM_API BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush);
QV_PLATFORM_API BOOL FrameRgn(HDC dc, HRGN region, HBRUSH brush, int width, int height);
QV_PLATFORM_API BOOL InvertRgn(HDC dc, HRGN region);
QV_PLATFORM_API BOOL PaintRgn(HDC dc, HRGN region);
// The DC works from a copy, so the caller still owns the region and must delete it. A null region
// removes the clipping.
QV_PLATFORM_API int SelectClipRgn(HDC dc, HRGN region);
QV_PLATFORM_API int ExtSelectClipRgn(HDC dc, HRGN region, int mode);
QV_PLATFORM_API int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
QV_PLATFORM_API int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
QV_PLATFORM_API int OffsetClipRgn(HDC dc, int dx, int dy);
QV_PLATFORM_API int GetClipBox(HDC dc, LPRECT rect);
// The result is 1 when a clip region was copied, 0 when the DC has none and -1 on failure, so a
// plain truth test mistakes an error for success.
QV_PLATFORM_API int GetClipRgn(HDC dc, HRGN region);
QV_PLATFORM_API BOOL PtVisible(HDC dc, int x, int y);
QV_PLATFORM_API BOOL RectVisible(HDC dc, const RECT *rect);

// ---- lines and shapes ----
QV_PLATFORM_API BOOL MoveToEx(HDC dc, int x, int y, LPPOINT old);
// The end point itself is not drawn, but it becomes the current position, so chained calls do not
// paint a joint twice.
QV_PLATFORM_API BOOL LineTo(HDC dc, int x, int y);
QV_PLATFORM_API BOOL Polyline(HDC dc, const POINT *points, int count);
QV_PLATFORM_API BOOL PolylineTo(HDC dc, const POINT *points, DWORD count);
QV_PLATFORM_API BOOL Polygon(HDC dc, const POINT *points, int count);
QV_PLATFORM_API BOOL PolyPolygon(HDC dc, const POINT *points, const INT *counts, int polygons);
QV_PLATFORM_API BOOL PolyPolyline(HDC dc, const POINT *points, const DWORD *counts, DWORD polylines);
QV_PLATFORM_API BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
QV_PLATFORM_API BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height);
QV_PLATFORM_API BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
QV_PLATFORM_API BOOL Arc(HDC dc, int left, int top, int right, int bottom, int x1, int y1, int x2, int y2);
QV_PLATFORM_API BOOL ArcTo(HDC dc, int left, int top, int right, int bottom, int x1, int y1, int x2, int y2);
QV_PLATFORM_API BOOL Pie(HDC dc, int left, int top, int right, int bottom, int x1, int y1, int x2, int y2);
QV_PLATFORM_API BOOL Chord(HDC dc, int left, int top, int right, int bottom, int x1, int y1, int x2, int y2);
// The first curve takes four points and each later one three more, starting at the previous end,
// so count must be 3n + 1: two curves need 7.
QV_PLATFORM_API BOOL PolyBezier(HDC dc, const POINT *points, DWORD count);

// ---- text ----
QV_PLATFORM_API HFONT CreateFontIndirectW(const LOGFONTW *font);
QV_PLATFORM_API HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                                  DWORD underline, DWORD strikeout, DWORD charset, DWORD out_precision,
                                  DWORD clip_precision, DWORD quality, DWORD pitch_and_family, LPCWSTR face);
QV_PLATFORM_API BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count);
QV_PLATFORM_API BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT *rect, LPCWSTR text, UINT count,
                                 const INT *dx);
QV_PLATFORM_API LONG TabbedTextOutW(HDC dc, int x, int y, LPCWSTR text, int count, int tab_count,
                                    const INT *tab_stops, int tab_origin);
QV_PLATFORM_API DWORD GetTabbedTextExtentW(HDC dc, LPCWSTR text, int count, int tab_count, const INT *tab_stops);
QV_PLATFORM_API BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, LPSIZE size);
QV_PLATFORM_API BOOL GetTextExtentPointW(HDC dc, LPCWSTR text, int count, LPSIZE size);
QV_PLATFORM_API BOOL GetTextExtentExPointW(HDC dc, LPCWSTR text, int count, int max_extent, LPINT fit,
                                           LPINT dx, LPSIZE size);
QV_PLATFORM_API BOOL GetTextMetricsW(HDC dc, LPTEXTMETRICW metrics);
// Both ends of the range are included, so widths needs last - first + 1 entries: 'A' to 'Z' needs
// 26.
QV_PLATFORM_API BOOL GetCharWidth32W(HDC dc, UINT first, UINT last, LPINT widths);
QV_PLATFORM_API BOOL GetCharWidthW(HDC dc, UINT first, UINT last, LPINT widths);
QV_PLATFORM_API BOOL GetCharABCWidthsW(HDC dc, UINT first, UINT last, LPABC widths);
QV_PLATFORM_API int GetTextFaceW(HDC dc, int count, LPWSTR face);
// The names follow the struct, so its size varies by font. Call once with a null buffer to learn
// the size, then again with that much memory.
QV_PLATFORM_API UINT GetOutlineTextMetricsW(HDC dc, UINT size, LPOUTLINETEXTMETRICW metrics);
QV_PLATFORM_API int EnumFontsW(HDC dc, LPCWSTR face, FONTENUMPROCW proc, LPARAM param);
QV_PLATFORM_API int EnumFontFamiliesW(HDC dc, LPCWSTR family, FONTENUMPROCW proc, LPARAM param);
QV_PLATFORM_API int EnumFontFamiliesExW(HDC dc, LPLOGFONTW font, FONTENUMPROCW proc, LPARAM param, DWORD flags);
QV_PLATFORM_API int DrawTextW(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format);
QV_PLATFORM_API int DrawTextExW(HDC dc, LPWSTR text, int count, LPRECT rect, UINT format, LPDRAWTEXTPARAMS params);

// ---- user-interface drawing ----
QV_PLATFORM_API int FillRect(HDC dc, const RECT *rect, HBRUSH brush);
QV_PLATFORM_API int FrameRect(HDC dc, const RECT *rect, HBRUSH brush);
QV_PLATFORM_API BOOL InvertRect(HDC dc, const RECT *rect);
// The frame is drawn with XOR, so a second call with the same rectangle removes it; showing and
// hiding must stay paired.
QV_PLATFORM_API BOOL DrawFocusRect(HDC dc, const RECT *rect);
QV_PLATFORM_API BOOL DrawEdge(HDC dc, LPRECT rect, UINT edge, UINT flags);
QV_PLATFORM_API BOOL DrawFrameControl(HDC dc, LPRECT rect, UINT type, UINT state);
QV_PLATFORM_API BOOL DrawCaption(HWND window, HDC dc, const RECT *rect, UINT flags);
QV_PLATFORM_API BOOL DrawStateW(HDC dc, HBRUSH brush, DRAWSTATEPROC proc, LPARAM data, WPARAM wdata, int x, int y,
                                int cx, int cy, UINT flags);
QV_PLATFORM_API BOOL GrayStringW(HDC dc, HBRUSH brush, GRAYSTRINGPROC proc, LPARAM data, int count, int x, int y,
                                 int cx, int cy);
QV_PLATFORM_API DWORD GetSysColor(int index);
// The system owns these brushes, so callers do not delete them, unlike those from
// CreateSolidBrush.
QV_PLATFORM_API HBRUSH GetSysColorBrush(int index);
QV_END_EXTERN_C
