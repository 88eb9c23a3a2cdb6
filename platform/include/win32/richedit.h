// The rich edit control (class "RichEdit20W"; the module names "RICHED20.DLL" and
// "RICHED32.DLL" load as built in): multi-line text with character formats per run and
// paragraph alignment and indents, streamed in and out as plain text or RTF.
#pragma once

#include "types.h"
#include "winmsg.h"

// Defines the messages, flags and records a program exchanges with the rich edit control. Commands
// are sent as window messages numbered from WM_USER, with a record such as CHARRANGE or
// CHARFORMATW carrying the details. Text moves through an EDITSTREAM, whose callback supplies or
// takes it in chunks, and selection changes come back in a SELCHANGE record.
#define RICHEDIT_CLASSW u"RichEdit20W"

#define EM_EXGETSEL (WM_USER + 52)
#define EM_EXSETSEL (WM_USER + 55)
#define EM_GETCHARFORMAT (WM_USER + 58)
#define EM_GETEVENTMASK (WM_USER + 59)
#define EM_SETBKGNDCOLOR (WM_USER + 67)
#define EM_SETCHARFORMAT (WM_USER + 68)
#define EM_SETEVENTMASK (WM_USER + 69)
#define EM_STREAMIN (WM_USER + 73)
#define EM_STREAMOUT (WM_USER + 74)
#define EM_SETOPTIONS (WM_USER + 77)
#define EM_GETOPTIONS (WM_USER + 78)

// EDITSTREAM formats (wParam of EM_STREAMIN / EM_STREAMOUT)
#define SF_TEXT 0x0001
#define SF_RTF 0x0002
// Modifies SF_TEXT rather than standing alone: SF_TEXT | SF_UNICODE (0x11) streams UTF-16 text.
#define SF_UNICODE 0x0010
#define SFF_SELECTION 0x8000

// A nonzero return stops the transfer and ends up in dwError; `done` receives the bytes actually
// handled, which may be fewer than count.
typedef DWORD(CALLBACK *EDITSTREAMCALLBACK)(DWORD_PTR cookie, LPBYTE buffer, LONG count, LONG *done);
typedef struct _editstream {
  DWORD_PTR dwCookie;
  DWORD dwError;
  EDITSTREAMCALLBACK pfnCallback;
} EDITSTREAM;

// cpMax is the position after the last selected character, so 2 and 5 select three characters; 0
// and -1 select everything.
typedef struct _charrange {
  LONG cpMin;
  LONG cpMax;
} CHARRANGE;

// EM_SETOPTIONS
#define ECOOP_SET 0x0001
#define ECOOP_OR 0x0002
// Keeps only the options given, so clearing one takes its complement: 0x8C0 AND ~ECO_READONLY
// leaves 0xC0.
#define ECOOP_AND 0x0003
#define ECOOP_XOR 0x0004
#define ECO_AUTOWORDSELECTION 0x00000001
#define ECO_AUTOVSCROLL 0x00000040
#define ECO_AUTOHSCROLL 0x00000080
#define ECO_NOHIDESEL 0x00000100
#define ECO_READONLY 0x00000800
#define ECO_WANTRETURN 0x00001000

// EM_SETEVENTMASK
#define ENM_NONE 0x00000000
#define ENM_CHANGE 0x00000001
#define ENM_UPDATE 0x00000002
#define ENM_SELCHANGE 0x00080000
#define EN_SELCHANGE 0x0702
#define SEL_EMPTY 0x0000
#define SEL_TEXT 0x0001
typedef struct _selchange {
  NMHDR nmhdr;
  CHARRANGE chrg;
  WORD seltyp;
} SELCHANGE;

// Character formats (EM_SETCHARFORMAT / EM_GETCHARFORMAT)
#define SCF_DEFAULT 0x0000
#define SCF_SELECTION 0x0001
#define SCF_WORD 0x0002
#define SCF_ALL 0x0004
#define CFM_BOLD 0x00000001
#define CFM_ITALIC 0x00000002
#define CFM_UNDERLINE 0x00000004
#define CFM_STRIKEOUT 0x00000008
#define CFM_PROTECTED 0x00000010
#define CFM_SUPERSCRIPT 0x00030000
// Both names cover the same two effect bits (0x10000 | 0x20000), so setting one position also
// settles the other.
#define CFM_SUBSCRIPT CFM_SUPERSCRIPT
#define CFM_WEIGHT 0x00400000
#define CFM_UNDERLINETYPE 0x00800000
#define CFM_BACKCOLOR 0x04000000
#define CFM_CHARSET 0x08000000
#define CFM_FACE 0x20000000
#define CFM_COLOR 0x40000000
#define CFM_SIZE 0x80000000
#define CFE_BOLD 0x00000001
#define CFE_ITALIC 0x00000002
#define CFE_UNDERLINE 0x00000004
#define CFE_STRIKEOUT 0x00000008
#define CFE_PROTECTED 0x00000010
#define CFE_SUBSCRIPT 0x00010000
#define CFE_SUPERSCRIPT 0x00020000
#define CFE_AUTOBACKCOLOR 0x04000000
#define CFE_AUTOCOLOR 0x40000000
#define CFU_UNDERLINE 1
#define CFU_UNDERLINEWAVE 8

typedef struct _charformatw {
  UINT cbSize;
  DWORD dwMask;
  DWORD dwEffects;
  LONG yHeight;   // twips
  LONG yOffset;
  COLORREF crTextColor;
  BYTE bCharSet;
  BYTE bPitchAndFamily;
  WCHAR szFaceName[32];
} CHARFORMATW;

// Begins with the fields of CHARFORMATW; cbSize tells the two apart and must be set before
// sending. Weight, background colour and underline type need this longer form.
typedef struct _charformat2w {
  UINT cbSize;
  DWORD dwMask;
  DWORD dwEffects;
  LONG yHeight;
  LONG yOffset;
  COLORREF crTextColor;
  BYTE bCharSet;
  BYTE bPitchAndFamily;
  WCHAR szFaceName[32];
  WORD wWeight;
  SHORT sSpacing;
  COLORREF crBackColor;
  LCID lcid;
  DWORD dwReserved;
  SHORT sStyle;
  WORD wKerning;
  BYTE bUnderlineType;
  BYTE bAnimation;
  BYTE bRevAuthor;
  BYTE bUnderlineColor;
} CHARFORMAT2W;
