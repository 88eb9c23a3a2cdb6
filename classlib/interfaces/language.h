// Interfaces of the language module (QVLanguage): the language database, the parse
// table (character classes, locale values, word lists) and the class bits of text.
// A database is made by loading the module by name and asking its
// DllGetClassObject(GUID_NULL, IID_IResolveLanguage).
#pragma once
#include <cstddef>
#include <interfaces/logfile.h>
#include <interfaces/node.h>

inline constexpr WCHAR kLanguageModule[] = u"QVLanguage.dll";

QV_DEFINE_GUID(IID_IResolveLanguage, 0x0810CEBE, 0xF37D, 0x4C63, 0x97, 0x2E, 0xE4, 0xE1, 0x94, 0x7F, 0x09, 0x33);
QV_DEFINE_GUID(IID_IResolveEnumLanguages, 0x57D9094A, 0x9B25, 0x43DE, 0xBD, 0x7C, 0xE7, 0x8F, 0xB8, 0xDD, 0x9D, 0x34);
QV_DEFINE_GUID(IID_IInitParser, 0x0E221A9A, 0x3F78, 0x4BB7, 0x80, 0x15, 0xE4, 0x6B, 0xB2, 0x8E, 0x22, 0x37);
QV_DEFINE_GUID(IID_ILangChangeNotify, 0x8E67FDA7, 0x6417, 0x46AC, 0x84, 0x09, 0x44, 0x4B, 0x9F, 0x65, 0xC4, 0x8A);
QV_DEFINE_GUID(IID_ILanguageDatabase, 0x4D624D62, 0xDF96, 0x4D77, 0xA6, 0xC7, 0xA7, 0x6A, 0x03, 0x36, 0xE4, 0xEA);
QV_DEFINE_GUID(IID_IParseTable, 0x69552B33, 0x4DB2, 0x4E39, 0x9D, 0xE7, 0x3F, 0x76, 0x02, 0x77, 0x9F, 0x96);
QV_DEFINE_GUID(IID_IParseTableExtraData, 0xF1A8812E, 0xC2B5, 0x4DB3, 0xB1, 0x44, 0xF4, 0x18, 0x73, 0x29, 0x57, 0xF5);
QV_DEFINE_GUID(IID_IParserTransform, 0xBBFDA02F, 0x114A, 0x461B, 0xB9, 0x2D, 0x74, 0xBA, 0x4A, 0x26, 0xB5, 0x14);
QV_DEFINE_GUID(IID_IParserCharacterInfo, 0xD16020BC, 0x4611, 0xF8B0, 0xB6, 0x75, 0x93, 0xF0, 0x59, 0x1B, 0x3B, 0x8B);
QV_DEFINE_GUID(IID_IParserStatistic, 0x5DA753DB, 0x142C, 0x9A60, 0x86, 0x1F, 0x0B, 0xDB, 0xC8, 0x13, 0xAB, 0xD2);
QV_DEFINE_GUID(IID_IRegexParser, 0xDC073E8C, 0x99B7, 0x4480, 0x8A, 0x9C, 0x58, 0x01, 0x0B, 0x9D, 0x4A, 0x18);
QV_DEFINE_GUID(IID_IRegexCode, 0x330904BE, 0xCB70, 0x4EE2, 0x93, 0x8B, 0x50, 0x09, 0x97, 0x3C, 0x08, 0xEB);
QV_DEFINE_GUID(IID_IParserDelta, 0xD7E81CC3, 0xDF4E, 0x4D99, 0x97, 0x9C, 0x8C, 0x1F, 0xBB, 0x2D, 0x9B, 0xC5);
QV_DEFINE_GUID(IID_ITextLanguage, 0x74366222, 0x824B, 0x410F, 0x87, 0xC0, 0x8B, 0x3A, 0xA8, 0x64, 0x81, 0xFE);
QV_DEFINE_GUID(IID_IDataChangeHost, 0x749A2C99, 0x32C4, 0x477D, 0xB4, 0x8E, 0x3A, 0xF7, 0x4E, 0x64, 0x4C, 0x95);
QV_DEFINE_GUID(IID_IDataChangeClient, 0x87F8A65F, 0x65AE, 0x48FA, 0x8D, 0x70, 0x2F, 0x48, 0x4B, 0x47, 0x09, 0x0B);
// Notices of the language database: the list was replaced or saved (no data); a
// language was added (data: its LCID, 4 bytes).
QV_DEFINE_GUID(QVDC_LANGLISTCHANGED, 0x91279C05, 0xB88A, 0x404F, 0xAE, 0xBD, 0x1A, 0x7A, 0x21, 0x40, 0x64, 0xF3);
QV_DEFINE_GUID(QVDC_LANGUAGEADDED, 0xF41DAE88, 0xE401, 0x4C4E, 0xBB, 0xD6, 0x41, 0x38, 0x52, 0x98, 0xA3, 0x09);

// Class bits of a class word (one 32-bit word per UTF-16 code unit of a classified text).
enum : DWORD {
  QVCLS_END = 0x1,            // end of text, U+0000
  QVCLS_LISTED = 0x2,         // listed by the language (valid characters, Roman numerals, native digits)
  QVCLS_WORD = 0x4,           // letters Lu Lt Lo Ll, digits Nd, U+005F
  QVCLS_LOWER = 0x10,         // Ll
  QVCLS_PUNCT = 0x40,         // P*
  QVCLS_DIGIT = 0x100,        // Nd and the language's native digits
  QVCLS_NUMSEP = 0x200,       // decimal and thousands separators of the language
  QVCLS_CURRENCY = 0x400,     // characters of the language's currency symbol
  QVCLS_SPACE = 0x800,        // Zs, U+0009 to U+000D
  QVCLS_MARK = 0x1000,        // language marks (0x10004, 0x10005, 0x10006)
  QVCLS_MARK1 = 0x2000,       // language marks of 0x10004
  QVCLS_MARK2 = 0x4000,       // language marks of 0x10005
  QVCLS_IDEOGRAPH = 0x100000, // kana, unified ideographs, Hangul syllables: a word each
  QVCLS_CONTROL = 0x400000,   // U+0000 to U+001F, U+007F
};

// The system's own locale values (LCTYPEs from 0x10000) and table identifiers.
enum : DWORD {
  QVLT_ALTNAMES = 0x10000,
  QVLT_VALIDCHARS = 0x10001,
  QVLT_ROMANLETTERS = 0x10002,
  QVLT_TYPO1 = 0x10003,
  QVLT_TYPO2 = 0x10004,
  QVLT_MARKS2 = 0x10005,
  QVLT_TYPO3 = 0x10006,
  QVLT_PREFIXES = 0x10007,
  QVLT_SUFFIXES = 0x10008,
  QVLT_NUMBERWORDS = 0x10009,
  QVLT_WEEKDAYS = 0x1000A,
  QVLT_MONTHS = 0x1000B,
  QVLT_UNTRANSLATABLES = 0x1000C,
  QVLT_SPACEISTHOUSAND = 0x1000F,
  QVLT_ALTTHOUSAND = 0x10014,
  QVLT_SPACEISALTTHOUSAND = 0x10015,
  QVLT_INTLPREFIX = 0x10016,
  QVLT_DIALPREFIX = 0x10017,
  QVLT_INTLMINDIGITS = 0x10018,
  QVLT_ACCESSCODE = 0x10019,
  QVLT_ACCESSMINDIGITS = 0x1001A,
  QVLT_LOCALMINDIGITS = 0x1001B,
  QVLT_CAPTIONS = 0x1001C,
  QVLT_MOSTWORDS = 0x1001F,
  QVLT_MORPHOLOGY = 0x10020,
  QVLT_TYPO4 = 0x10021,
  QVLT_TYPO5 = 0x10022,
  QVLT_TYPO6 = 0x10023,
  QVLT_ABBREVIATIONS = 0x10024,
  QVLT_FONT = 0x10064,        // the display font, a LOGFONTW of 92 bytes, through GetTableBlob
  QVLT_LIMIT = 0x10064,       // locale values at and above are not stored
  QVLT_SHORTNAME = 0x20004,   // not stored: the language's short name
};

// "No more items" of enumerators (ERROR_NO_MORE_ITEMS as a positive code); callers
// stop on it and never take it as an item.
#define QV_S_NOMOREITEMS ((HRESULT)1413L)

struct IParseTable : IUnknown {
  // length -1: up to U+0000. A null *classWords is allocated (length + 4 words) and
  // *count set; a caller's array holds length + 2 words. Entry length is 1, entry
  // length + 1 the OR of all class words.
  virtual HRESULT ClassifyText(const WCHAR *text, int length, IMalloc *allocator, DWORD **classWords,
                               ULONG *count) = 0;
  // size: capacity in code units on entry, length of the text on success.
  virtual HRESULT GetLocaleInfo(DWORD lctype, WCHAR *buffer, ULONG *size) = 0;
  virtual HRESULT GetLocaleInt(DWORD lctype, DWORD *value) = 0;
  virtual HRESULT GetTableBlob(DWORD lctype, BYTE *bytes, ULONG *size) = 0;
  virtual HRESULT QueryTable(DWORD tableId, REFIID riid, void **object) = 0;
  virtual HRESULT ToUpper(WCHAR *text, ULONG count) = 0;
  virtual HRESULT ToLower(WCHAR *text, ULONG count) = 0;
  virtual HRESULT GetWordCount(ULONG *count) = 0;
};

struct IParseTableExtraData : IUnknown {
  virtual HRESULT GetExtraText(const WCHAR *name, WCHAR *buffer, ULONG *size) = 0;
  virtual HRESULT GetExtraData(const WCHAR *name, BYTE *bytes, ULONG *size) = 0;
};

// Request of IParserTransform::Transform; flags bit 0 lower case, bit 1 upper case.
struct PARSER_TRANSFORM {
  DWORD size;
  DWORD flags;
  const WCHAR *text;
  int length;
  BYTE reserved[52];
};
static_assert(sizeof(PARSER_TRANSFORM) == 72 && offsetof(PARSER_TRANSFORM, length) == 16);

struct IParserTransform : IUnknown {
  virtual HRESULT Transform(PARSER_TRANSFORM *request, IMalloc *allocator, WCHAR **text, DWORD **positions,
                            ULONG *count) = 0;
};

// GetCharInfo kinds: 1 category letters, 6 block name, 7 class word.
struct IParserCharacterInfo : IUnknown {
  virtual HRESULT GetStringType(DWORD infoType, const WCHAR *text, int count, WORD *types) = 0;
  virtual HRESULT GetCharInfo(DWORD character, DWORD kind, void *buffer, ULONG *size) = 0;
  virtual HRESULT GetJoinSeparator(DWORD first, DWORD second, WCHAR *buffer, ULONG *size) = 0;
};

struct IParserStatistic : IUnknown {
  virtual HRESULT ResetWordCount(DWORD flag) = 0;
  virtual HRESULT GetWordCount(ULONG *count) = 0;
  virtual HRESULT Reserved() = 0;
};

// Filled by IRegexParser::Compile when it fails.
struct REGEX_ERROR {
  LONG code;
  WCHAR message[128];
  DWORD position;
  DWORD length;
};

// A compiled pattern; it carries the state of the search running on it, so one search
// at a time uses it.
struct IRegexCode : IUnknown {
  virtual HRESULT Reserved() = 0;
};

// The regular-expression engine, answered by every language object.
struct IRegexParser : IUnknown {
  // pattern ends in U+0000; syntax errors never fail the compile (the compiler recovers).
  virtual HRESULT Compile(const WCHAR *pattern, IRegexCode **code, REGEX_ERROR *error) = 0;
  // S_OK with the match, S_FALSE without (results untouched). classWords: one class word
  // per code unit, from the ClassifyText of the text's language. Find-all: go on from
  // matchEnd, or matchStart + 1 after an empty match.
  virtual HRESULT Find(IRegexCode *code, const WCHAR *text, const DWORD *classWords, ULONG length, ULONG start,
                       ULONG *matchStart, ULONG *matchEnd) = 0;
};

struct IResolveLanguage : IUnknown {
  // S_OK with the LCID; S_FALSE with 0 for an unknown name.
  virtual HRESULT ResolveLanguage(const WCHAR *name, LCID *lcid) = 0;
};

struct IResolveEnumLanguages : IUnknown {
  virtual HRESULT GetLanguageCount(ULONG *count) = 0;
  virtual HRESULT GetLanguageLcid(ULONG index, LCID *lcid) = 0;
};

struct IInitParser : IUnknown {
  virtual HRESULT GetLanguageData(LCID lcid, IStream **stream, ILogFile *log) = 0;
  virtual HRESULT CreateParser(LCID lcid, IUnknown *context, IParseTable **parser) = 0;
};

struct ILangChangeNotify : IUnknown {
  virtual HRESULT LanguageChanged(LANGID language) = 0;
};

struct IDataChangeHost;

struct IDataChangeClient : IUnknown {
  // The host's result is not looked at.
  virtual HRESULT OnDataChange(IDataChangeHost *host, const GUID *kind, const void *data, ULONG size) = 0;
};

// A client advised twice is told twice; Unadvise removes every occurrence.
struct IDataChangeHost : IUnknown {
  virtual HRESULT Advise(IDataChangeClient *client) = 0;
  virtual HRESULT Unadvise(IDataChangeClient *client) = 0;
  virtual HRESULT Reserved() = 0;
};

// One change of IParserDelta::Compare: a range of the first text that the second lacks
// (kind 1) or a range of the second text that the first lacks (kind 2).
enum : DWORD { QVDELTA_CHARS = 0, QVDELTA_WORDS = 1 };
enum : DWORD { QVDELTA_DELETED = 1, QVDELTA_INSERTED = 2 };
struct DELTA_ITEM {
  DWORD kind;
  DWORD reserved1;
  ULONGLONG reserved2;
  DWORD start;   // code unit of its text
  DWORD length;  // in code units
};
static_assert(sizeof(DELTA_ITEM) == 24 && offsetof(DELTA_ITEM, start) == 16);

// Where two texts differ, ignoring letter case. Lengths are code units (no end-marker
// form; negative lengths answer E_INVALIDARG). *items is allocated with the allocator
// (null when the texts are equal) and freed by the caller with it.
struct IParserDelta : IUnknown {
  virtual HRESULT Compare(DWORD mode, const WCHAR *text1, int length1, const WCHAR *text2, int length2,
                          IMalloc *allocator, DELTA_ITEM **items, ULONG *count) = 0;
};

// Which known languages a text is written in, best first. *lcids: null or candidates
// (allocated with the allocator, *count of them); on return the result or null.
struct ITextLanguage : IUnknown {
  virtual HRESULT TextToLCID(const WCHAR *text, ULONG length, IMalloc *allocator, LCID **lcids, ULONG *count) = 0;
};
