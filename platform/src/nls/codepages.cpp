// The table of code pages: numbers, ICU converter names, titles; GetCPInfo and friends.
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include <win32/error.h>
#include "nls/codec.h"

namespace qv::nls {
namespace {

// Maps code page numbers to converters and answers the Win32 queries about them from one constant
// table. FindCodec looks a number up, builds its codec through the factory for its kind on first
// use and keeps it in a cache guarded by a mutex. Symbolic values such as CP_ACP have to go
// through ResolveCodePage first, since the table holds real numbers alone. GetCPInfo is the shared
// path under GetCPInfoExW and IsDBCSLeadByteEx, while EnumSystemCodePagesW walks the known numbers
// and filters them through IsValidCodePage.
enum class Kind { kSingle, kMulti, kUtf8, kLatin1, kSymbol, kAscii, kJohab };

// Rows must stay in ascending order of number, because Lookup searches them by halves and
// KnownCodePages passes their order on. Several numbers may share a converter name, as 50220 to
// 50222 do, so the factories are given the number as well.
struct CodePage {
  UINT number;
  Kind kind;
  const char *icu;  // ICU converter name (single and multi kinds)
  const char16_t *title;
};

// Converter names are chosen so that ICU's tables match the Windows ones.
constexpr CodePage kCodePages[] = {
    {37, Kind::kSingle, "ibm-37", u"IBM EBCDIC - U.S./Canada"},
    {42, Kind::kSymbol, nullptr, u"Symbol"},
    {437, Kind::kSingle, "ibm-437", u"OEM - United States"},
    {500, Kind::kSingle, "ibm-500", u"IBM EBCDIC - International"},
    {708, Kind::kSingle, "ASMO-708", u"Arabic - ASMO"},
    {720, Kind::kSingle, "ibm-720", u"Arabic - Transparent ASMO"},
    {737, Kind::kSingle, "ibm-737", u"OEM - Greek 437G"},
    {775, Kind::kSingle, "ibm-775", u"OEM - Baltic"},
    {850, Kind::kSingle, "ibm-850", u"OEM - Multilingual Latin I"},
    {852, Kind::kSingle, "ibm-852", u"OEM - Latin II"},
    {855, Kind::kSingle, "ibm-855", u"OEM - Cyrillic"},
    {857, Kind::kSingle, "ibm-857", u"OEM - Turkish"},
    {858, Kind::kSingle, "ibm-858", u"OEM - Multilingual Latin I + Euro"},
    {860, Kind::kSingle, "ibm-860", u"OEM - Portuguese"},
    {861, Kind::kSingle, "ibm-861", u"OEM - Icelandic"},
    {862, Kind::kSingle, "ibm-862", u"OEM - Hebrew"},
    {863, Kind::kSingle, "ibm-863", u"OEM - Canadian French"},
    {864, Kind::kSingle, "ibm-864", u"OEM - Arabic"},
    {865, Kind::kSingle, "ibm-865", u"OEM - Nordic"},
    {866, Kind::kSingle, "ibm-866", u"OEM - Russian"},
    {869, Kind::kSingle, "ibm-869", u"OEM - Modern Greek"},
    {870, Kind::kSingle, "ibm-870", u"IBM EBCDIC - Multilingual/ROECE (Latin-2)"},
    {874, Kind::kSingle, "windows-874-2000", u"ANSI/OEM - Thai"},
    {875, Kind::kSingle, "ibm-875", u"IBM EBCDIC - Modern Greek"},
    {932, Kind::kMulti, "ibm-943_P15A-2003", u"ANSI/OEM - Japanese Shift-JIS"},
    {936, Kind::kMulti, "windows-936-2000", u"ANSI/OEM - Simplified Chinese GBK"},
    {949, Kind::kMulti, "windows-949-2000", u"ANSI/OEM - Korean"},
    {950, Kind::kMulti, "windows-950-2000", u"ANSI/OEM - Traditional Chinese Big5"},
    {1026, Kind::kSingle, "ibm-1026", u"IBM EBCDIC - Turkish (Latin-5)"},
    {1047, Kind::kSingle, "ibm-1047", u"IBM EBCDIC - Latin-1/Open System"},
    {1140, Kind::kSingle, "ibm-1140", u"IBM EBCDIC - U.S./Canada (37 + Euro)"},
    {1141, Kind::kSingle, "ibm-1141", u"IBM EBCDIC - Germany (20273 + Euro)"},
    {1142, Kind::kSingle, "ibm-1142", u"IBM EBCDIC - Denmark/Norway (20277 + Euro)"},
    {1143, Kind::kSingle, "ibm-1143", u"IBM EBCDIC - Finland/Sweden (20278 + Euro)"},
    {1144, Kind::kSingle, "ibm-1144", u"IBM EBCDIC - Italy (20280 + Euro)"},
    {1145, Kind::kSingle, "ibm-1145", u"IBM EBCDIC - Latin America/Spain (20284 + Euro)"},
    {1146, Kind::kSingle, "ibm-1146", u"IBM EBCDIC - United Kingdom (20285 + Euro)"},
    {1147, Kind::kSingle, "ibm-1147", u"IBM EBCDIC - France (20297 + Euro)"},
    {1148, Kind::kSingle, "ibm-1148", u"IBM EBCDIC - International (500 + Euro)"},
    {1149, Kind::kSingle, "ibm-1149", u"IBM EBCDIC - Icelandic (20871 + Euro)"},
    {1250, Kind::kSingle, "windows-1250", u"ANSI - Central Europe"},
    {1251, Kind::kSingle, "windows-1251", u"ANSI - Cyrillic"},
    {1252, Kind::kSingle, "windows-1252", u"ANSI - Latin I"},
    {1253, Kind::kSingle, "windows-1253", u"ANSI - Greek"},
    {1254, Kind::kSingle, "windows-1254", u"ANSI - Turkish"},
    {1255, Kind::kSingle, "windows-1255", u"ANSI - Hebrew"},
    {1256, Kind::kSingle, "windows-1256", u"ANSI - Arabic"},
    {1257, Kind::kSingle, "windows-1257", u"ANSI - Baltic"},
    {1258, Kind::kSingle, "windows-1258", u"ANSI/OEM - Viet Nam"},
    {1361, Kind::kJohab, nullptr, u"Korean - Johab"},
    {10000, Kind::kSingle, "macintosh", u"MAC - Roman"},
    {10006, Kind::kSingle, "x-mac-greek", u"MAC - Greek I"},
    {10007, Kind::kSingle, "x-mac-cyrillic", u"MAC - Cyrillic"},
    {10029, Kind::kSingle, "x-mac-ce", u"MAC - Latin II"},
    {10081, Kind::kSingle, "x-mac-turkish", u"MAC - Turkish"},
    {20127, Kind::kAscii, nullptr, u"US-ASCII"},
    {20273, Kind::kSingle, "ibm-273", u"IBM EBCDIC - Germany"},
    {20277, Kind::kSingle, "ibm-277", u"IBM EBCDIC - Denmark/Norway"},
    {20278, Kind::kSingle, "ibm-278", u"IBM EBCDIC - Finland/Sweden"},
    {20280, Kind::kSingle, "ibm-280", u"IBM EBCDIC - Italy"},
    {20284, Kind::kSingle, "ibm-284", u"IBM EBCDIC - Latin America/Spain"},
    {20285, Kind::kSingle, "ibm-285", u"IBM EBCDIC - United Kingdom"},
    {20290, Kind::kSingle, "ibm-290", u"IBM EBCDIC - Japanese Katakana Extended"},
    {20297, Kind::kSingle, "ibm-297", u"IBM EBCDIC - France"},
    {20420, Kind::kSingle, "ibm-420", u"IBM EBCDIC - Arabic"},
    {20424, Kind::kSingle, "ibm-424", u"IBM EBCDIC - Hebrew"},
    {20838, Kind::kSingle, "ibm-838", u"IBM EBCDIC - Thai"},
    {20866, Kind::kSingle, "koi8-r", u"Russian - KOI8"},
    {20871, Kind::kSingle, "ibm-871", u"IBM EBCDIC - Icelandic"},
    {20932, Kind::kMulti, "euc-jp-2007", u"JIS X 0208-1990 & 0212-1990"},
    {20936, Kind::kMulti, "ibm-1383_P110-1999", u"Simplified Chinese GB2312"},
    {20949, Kind::kMulti, "windows-51949", u"Korean Wansung"},
    {21025, Kind::kSingle, "ibm-1025", u"IBM EBCDIC - Cyrillic (Serbian, Bulgarian)"},
    {21866, Kind::kSingle, "koi8-u", u"Ukrainian - KOI8-U"},
    {28591, Kind::kLatin1, nullptr, u"ISO 8859-1 Latin I"},
    {28592, Kind::kSingle, "ISO-8859-2", u"ISO 8859-2 Central Europe"},
    {28593, Kind::kSingle, "ISO-8859-3", u"ISO 8859-3 Latin 3"},
    {28594, Kind::kSingle, "ISO-8859-4", u"ISO 8859-4 Baltic"},
    {28595, Kind::kSingle, "ISO-8859-5", u"ISO 8859-5 Cyrillic"},
    {28596, Kind::kSingle, "ISO-8859-6", u"ISO 8859-6 Arabic"},
    {28597, Kind::kSingle, "ISO-8859-7", u"ISO 8859-7 Greek"},
    {28598, Kind::kSingle, "ISO-8859-8", u"ISO 8859-8 Hebrew: Visual Ordering"},
    {28599, Kind::kSingle, "ISO-8859-9", u"ISO 8859-9 Latin 5"},
    {28600, Kind::kSingle, "ISO-8859-10", u"ISO 8859-10 Latin 6"},
    {28603, Kind::kSingle, "ISO-8859-13", u"ISO 8859-13 Latin 7"},
    {28604, Kind::kSingle, "ISO-8859-14", u"ISO 8859-14 Latin 8"},
    {28605, Kind::kSingle, "ISO-8859-15", u"ISO 8859-15 Latin 9"},
    {38598, Kind::kSingle, "ISO-8859-8-I", u"ISO 8859-8 Hebrew: Logical Ordering"},
    {50220, Kind::kMulti, "ISO-2022-JP", u"ISO-2022 Japanese with no halfwidth Katakana"},
    {50221, Kind::kMulti, "ISO-2022-JP", u"ISO-2022 Japanese with halfwidth Katakana"},
    {50222, Kind::kMulti, "ISO-2022-JP", u"ISO-2022 Japanese JIS X 0201-1989"},
    {50225, Kind::kMulti, "ISO-2022-KR", u"ISO-2022 Korean"},
    {50227, Kind::kMulti, "ISO-2022-CN", u"ISO-2022 Simplified Chinese"},
    {51932, Kind::kMulti, "euc-jp-2007", u"EUC - Japanese"},
    {51936, Kind::kMulti, "windows-936-2000", u"EUC - Simplified Chinese"},
    {51949, Kind::kMulti, "windows-51949", u"EUC - Korean"},
    {51950, Kind::kMulti, "windows-950-2000", u"EUC - Traditional Chinese"},
    {52936, Kind::kMulti, "HZ", u"HZ-GB2312 Simplified Chinese"},
    {54936, Kind::kMulti, "gb18030", u"GB18030 Simplified Chinese (4 Byte)"},
    {57002, Kind::kMulti, "ISCII,version=0", u"ISCII - Devanagari"},
    {57003, Kind::kMulti, "ISCII,version=1", u"ISCII - Bengali"},
    {57004, Kind::kMulti, "ISCII,version=5", u"ISCII - Tamil"},
    {57005, Kind::kMulti, "ISCII,version=6", u"ISCII - Telugu"},
    {57006, Kind::kMulti, "ISCII,version=1", u"ISCII - Assamese"},
    {57007, Kind::kMulti, "ISCII,version=4", u"ISCII - Oriya"},
    {57008, Kind::kMulti, "ISCII,version=7", u"ISCII - Kannada"},
    {57009, Kind::kMulti, "ISCII,version=8", u"ISCII - Malayalam"},
    {57010, Kind::kMulti, "ISCII,version=3", u"ISCII - Gujarati"},
    {57011, Kind::kMulti, "ISCII,version=2", u"ISCII - Punjabi (Gurmukhi)"},
    {65000, Kind::kMulti, "UTF-7", u"UTF-7"},
    {65001, Kind::kUtf8, nullptr, u"UTF-8"},
};

const CodePage *Lookup(UINT number) {
  auto it = std::lower_bound(std::begin(kCodePages), std::end(kCodePages), number,
                             [](const CodePage &cp, UINT n) { return cp.number < n; });
  // lower_bound stops at the first number not below the wanted one, so equality still has to be
  // tested: 1000 stops at 1026 and gives null.
  return it != std::end(kCodePages) && it->number == number ? it : nullptr;
}

// The result passes into the cache's ownership. The single-byte and ICU factories return null when
// ICU has no such converter, and that null is handed on.
const Codec *Create(const CodePage &cp) {
  switch (cp.kind) {
    case Kind::kSingle: return MakeSingleByteCodec(cp.number, cp.icu);
    case Kind::kMulti: return MakeIcuCodec(cp.number, cp.icu);
    case Kind::kUtf8: return MakeUtf8Codec();
    case Kind::kLatin1: return MakeLatin1Codec();
    case Kind::kSymbol: return MakeSymbolCodec();
    case Kind::kAscii: return MakeAsciiCodec();
    case Kind::kJohab: return MakeJohabCodec();
  }
  // Reached only for a value outside the enum, as the switch returns for every kind; a new kind
  // needs its own case above.
  return nullptr;
}

// Null entries matter: they remember a failed creation, so ICU is not asked again for a converter
// it lacks. Entries are not erased, which is what keeps the pointers given out by FindCodec valid.
struct Cache {
  std::mutex lock;
  std::map<UINT, std::unique_ptr<const Codec>> codecs;  // null entries: ICU lacks it
};

Cache &TheCache() {
  static Cache *cache = new Cache;  // lives to the end of the process, used by late callers
  return *cache;
}

}  // namespace

// Does not check that the number exists: an unknown one comes back unchanged and fails later in
// FindCodec. The values for CP_ACP and CP_OEMCP have to agree with GetACP and GetOEMCP, which
// repeat them.
UINT ResolveCodePage(UINT code_page) {
  switch (code_page) {
    case CP_ACP:
    case CP_THREAD_ACP: return 1252;
    case CP_OEMCP: return 437;
    case CP_MACCP: return 10000;
    default: return code_page;
  }
}

const Codec *FindCodec(UINT code_page) {
  const CodePage *cp = Lookup(code_page);
  // Unknown numbers leave before the cache is touched, so it can hold no more entries than the
  // table has rows. An unresolved CP_ACP also ends here, because 0 is not in the table.
  if (!cp) return nullptr;
  Cache &cache = TheCache();
  // Held while the codec is created too, so two threads asking for the same new page cannot both
  // build it. The price is that other lookups wait meanwhile.
  std::lock_guard<std::mutex> hold(cache.lock);
  auto it = cache.codecs.find(code_page);
  // If Create throws, no entry is stored and the next call tries again; a null result, by
  // contrast, is stored for good.
  if (it == cache.codecs.end()) it = cache.codecs.emplace(code_page, Create(*cp)).first;
  return it->second.get();
}

// Null for a number outside the table, including symbolic values that were not resolved first.
const char16_t *CodePageTitle(UINT code_page) {
  const CodePage *cp = Lookup(code_page);
  return cp ? cp->title : nullptr;
}

const UINT *KnownCodePages(size_t *n) {
  // Built once, on the first call; later calls return the same array, so callers must neither
  // change nor free it.
  static const auto numbers = [] {
    std::vector<UINT> all;
    for (const CodePage &cp : kCodePages) all.push_back(cp.number);
    return all;
  }();
  *n = numbers.size();
  return numbers.data();
}

}  // namespace qv::nls

using qv::nls::FindCodec;
using qv::nls::ResolveCodePage;

// The system code pages are fixed and do not depend on the user's locale settings.
UINT GetACP(void) { return 1252; }
UINT GetOEMCP(void) { return 437; }

BOOL IsValidCodePage(UINT code_page) {
  // The symbolic values are not code pages of their own.
  if (code_page == CP_ACP || code_page == CP_OEMCP || code_page == CP_MACCP || code_page == CP_THREAD_ACP)
    return FALSE;
  try {
    // Being in the table is not enough: the converter must be obtainable, so a listed page that
    // ICU lacks is reported as invalid. The first query for a page also creates its codec.
    return FindCodec(code_page) != nullptr;
  } catch (...) {
    return FALSE;
  }
}

BOOL GetCPInfo(UINT code_page, LPCPINFO info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Starts as null so that an exception during creation and an unknown page take the same error
  // path below, and no exception reaches the Win32 caller.
  const qv::nls::Codec *codec = nullptr;
  try {
    codec = FindCodec(ResolveCodePage(code_page));
  } catch (...) {
  }
  if (!codec) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Clearing first makes any field that Describe does not set read as zero. In LeadByte a zero
  // marks the end of the ranges.
  std::memset(info, 0, sizeof(*info));
  codec->Describe(*info);
  return TRUE;
}

BOOL GetCPInfoExW(UINT code_page, DWORD flags, LPCPINFOEXW info) {
  if (!info || flags != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  CPINFO basic;
  // GetCPInfo has already set the last error when it fails, so nothing is added here.
  if (!GetCPInfo(code_page, &basic)) return FALSE;
  std::memset(info, 0, sizeof(*info));
  info->MaxCharSize = basic.MaxCharSize;
  std::memcpy(info->DefaultChar, basic.DefaultChar, sizeof(basic.DefaultChar));
  std::memcpy(info->LeadByte, basic.LeadByte, sizeof(basic.LeadByte));
  const UINT number = ResolveCodePage(code_page);
  info->CodePage = number;
  // Cannot be null at this point: GetCPInfo succeeded for the same resolved number, so the codec
  // is already in the cache.
  info->UnicodeDefaultChar = FindCodec(number)->UnicodeDefaultChar();
  // "1252  (ANSI - Latin I)": the number in a field of six, then the title in parentheses.
  std::u16string name;
  for (char c : std::to_string(number)) name += static_cast<char16_t>(c);
  // Pads to six units but keeps at least one space: 1252 gets two spaces, 65001 gets one and 37
  // gets four.
  name.resize(std::max<size_t>(name.size() + 1, 6), u' ');
  name += u'(';
  // The title is not null here, since a page with a codec has a row in the table.
  name += qv::nls::CodePageTitle(number);
  name += u')';
  // Leaves the last unit of the name field free; the memset above zeroed it, so it serves as the
  // terminator.
  name.resize(std::min<size_t>(name.size(), MAX_PATH - 1));
  std::copy(name.begin(), name.end(), info->CodePageName);
  return TRUE;
}

BOOL IsDBCSLeadByteEx(UINT code_page, BYTE c) {
  CPINFO info;
  if (!GetCPInfo(code_page, &info)) return FALSE;
  // LeadByte holds inclusive pairs of first and last byte, ended by a zero. With the pairs
  // 0x81-0x9F and 0xE0-0xFC, byte 0x90 is a lead byte and 0xA0 is not.
  for (int i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i]; i += 2)
    if (c >= info.LeadByte[i] && c <= info.LeadByte[i + 1]) return TRUE;
  return FALSE;
}

// CP_ACP resolves to 1252, so the answer comes from that page's ranges.
BOOL IsDBCSLeadByte(BYTE c) { return IsDBCSLeadByteEx(CP_ACP, c); }

BOOL EnumSystemCodePagesW(CODEPAGE_ENUMPROCW proc, DWORD flags) {
  // Both accepted flags produce the same list.
  if (!proc || (flags != CP_INSTALLED && flags != CP_SUPPORTED)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  size_t n = 0;
  const UINT *numbers = qv::nls::KnownCodePages(&n);
  for (size_t i = 0; i < n; ++i) {
    // Skips pages that ICU lacks. This creates the codec of each page visited, so a first full
    // enumeration costs much more than later ones.
    if (!IsValidCodePage(numbers[i])) continue;
    // A 32-bit number has at most ten digits, so sixteen units also hold the terminator. The
    // buffer lives for one pass of the loop, so a callback that wants to keep the text must copy
    // it.
    char16_t text[16];
    std::string digits = std::to_string(numbers[i]);
    std::copy(digits.begin(), digits.end(), text);
    text[digits.size()] = 0;
    // A callback that returns false ends the enumeration early; that is not an error, and the
    // function still returns TRUE.
    if (!proc(text)) break;
  }
  return TRUE;
}
