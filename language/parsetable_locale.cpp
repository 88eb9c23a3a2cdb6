// Locale values of the parse table: the settings loader of the definition document,
// GetLocaleInfo over the word lists, stored values and the platform, binary blocks and
// the named extra values.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <win32/nls.h>
#include "parsetable.h"
#include "tabledata.h"
#include "xmlnode.h"
#include "windows/filehelpers.h"

using langxml::Ref;

namespace {
// Every space character, the thousands separator of languages that allow any.
constexpr WCHAR kSpaces[] = {0x0020, 0x00A0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005,
                             0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x202F, 0x205F, 0x3000};

// Gives -1 for anything but a hexadecimal digit, the terminating zero included, which is what ends
// the loop in ReadHex.
int HexDigit(WCHAR c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Stops at the first character that is no digit and gives 0 if there is none. More than eight
// significant digits overflow, and only the low 32 bits remain.
DWORD ReadHex(const WCHAR *p) {
  DWORD v = 0;
  for (int d; (d = HexDigit(*p)) >= 0; ++p) v = v * 16 + static_cast<DWORD>(d);
  return v;
}

// Leading blanks and a sign allowed; stops at the first other character.
DWORD ReadDecimal(const WCHAR *p) {
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  DWORD v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) v = v * 10 + static_cast<DWORD>(*p - '0');
  // A negative number comes back as its two's complement in the unsigned type: "-2" gives
  // 0xFFFFFFFE.
  return negative ? 0u - v : v;
}

// Accepts both spellings of a type number: "0x1F" and "31" both give 31. Without the prefix the
// digits are read as decimal, so "1F" gives 1.
DWORD ReadLcType(const std::u16string &text) {
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return ReadHex(text.c_str() + 2);
  return ReadDecimal(text.c_str());
}

// The fixed form is the key of Locale elements, 0x1F becoming "0x0000001F"; the short form is
// lower case without prefix or padding, 0x0409 becoming "409".
std::u16string HexText(DWORD value, bool upperFixed) {
  char digits[16];
  std::snprintf(digits, sizeof digits, upperFixed ? "0x%08X" : "%x", static_cast<unsigned>(value));
  std::u16string text;
  for (const char *p = digits; *p; ++p) text += static_cast<WCHAR>(*p);
  return text;
}

// Where day and month names stand in the word lists: table, column, row.
bool NameCell(DWORD lctype, DWORD *table, int *column, int *row) {
  struct Range {
    DWORD first, last, table;
    int column;
  };
  // Each range is consecutive, so the row is the distance from its first type: 0x33 lies in the
  // second range and gives table 0x1000A, column 1, row 2.
  static constexpr Range kRanges[] = {
      {0x2A, 0x30, 0x1000A, 0}, {0x31, 0x37, 0x1000A, 1}, {0x60, 0x66, 0x1000A, 2},
      {0x38, 0x43, 0x1000B, 0}, {0x44, 0x4F, 0x1000B, 1}};
  for (const Range &r : kRanges) {
    if (lctype < r.first || lctype > r.last) continue;
    *table = r.table;
    *column = r.column;
    *row = static_cast<int>(lctype - r.first);
    return true;
  }
  // The thirteenth month's types lie apart from the other twelve, so they are mapped by hand to
  // row 12, the row after the twelfth month.
  if (lctype == 0x100E || lctype == 0x100F) {
    *table = 0x1000B;
    *column = lctype == 0x100E ? 0 : 1;
    *row = 12;
    return true;
  }
  return false;
}
}  // namespace

// The class library's one hexadecimal reader, over a whole stored text.
ULONG HexToBytesOf(const std::u16string &text, BYTE *bytes, ULONG capacity) {
  // HexToBytes counts in int, so both the text length and the room are capped at INT_MAX before
  // the casts, which could otherwise turn negative.
  int count = text.size() > INT_MAX ? INT_MAX : static_cast<int>(text.size());
  int room = capacity > INT_MAX ? INT_MAX : static_cast<int>(capacity);
  return static_cast<ULONG>(HexToBytes(text.data(), count, bytes, room));
}

// On entry size is the capacity in code units including the terminator, on success the length
// without it. When the text does not fit, size and buffer stay untouched; callers that retry must
// therefore choose the larger size themselves.
HRESULT CopyOutText(const WCHAR *text, size_t length, WCHAR *buffer, ULONG *size) {
  // Equality fails too, because the terminator needs one more unit: a text of 5 needs a size of 6.
  if (length >= *size) return TYPE_E_BUFFERTOOSMALL;
  std::memcpy(buffer, text, length * sizeof(WCHAR));
  buffer[length] = 0;
  *size = static_cast<ULONG>(length);
  return S_OK;
}

// ---- settings loader -------------------------------------------------------------------

void iParseTable::ReadSettings() {
  // Earlier state goes first, even when there is no document to read.
  Reset();
  if (!doc) return;
  Ref<IQVXmlNode> top;
  // A document without the expected top element is emptied and given a new one, so later writes
  // have a place to go. There are no values to load from it, hence the early return.
  if (FAILED(langxml::FindTop(doc, u"iParseTable", false, &top))) {
    doc->Clear();
    langxml::FindTop(doc, u"iParseTable", true, &top);
    return;
  }
  std::u16string text;
  if (langxml::Attribute(top, u"LCID", text)) lcid = ReadDecimal(text.c_str());
  for (IQVXmlNode *child = langxml::FirstChild(top); child;) {
    std::u16string type;
    if (langxml::Name(child) == u"Locale" && langxml::Attribute(child, u"LCType", type)) {
      DWORD lctype = ReadLcType(type);
      // Elements with an empty text or a type at or above the limit are passed over, so for them
      // the look-up goes on to its later sources.
      if (lctype < QVLT_LIMIT && langxml::Text(child, text) && !text.empty())
        AddLocaleValue(lctype, text.c_str(), static_cast<int>(text.size()));
    }
    // The sibling is fetched before the child is released, since afterwards the child may no
    // longer exist.
    IQVXmlNode *next = langxml::NextSibling(child);
    child->Release();
    child = next;
  }
  // FindLocaleValue searches by halves, so the values, which arrive in document order, must be
  // sorted before the first look-up.
  SortLocaleValues();
}

// With create false a missing element is a failure; with create true both the top element and the
// Locale element are made as needed. The caller owns the returned reference.
HRESULT iParseTable::FindLocaleElement(DWORD lctype, IQVXmlNode **element, bool create) {
  if (!element) return E_POINTER;
  *element = nullptr;
  if (!doc) return E_FAIL;
  Ref<IQVXmlNode> top;
  HRESULT hr = langxml::FindTop(doc, u"iParseTable", create, &top);
  if (FAILED(hr)) return hr;
  // The search uses the fixed eight-digit form, for example "0x0001000A", so elements made here
  // carry that spelling.
  std::u16string key = HexText(lctype, true);
  return langxml::FindChild(doc, top, u"Locale", u"LCType", key.c_str(), create, element);
}

// ---- look-up ---------------------------------------------------------------------------

const WCHAR *iParseTable::FindLocaleValue(DWORD lctype) const {
  // Types and texts are parallel arrays, so the position found among the sorted types is also that
  // of the text. A null result means no stored value.
  auto at = std::lower_bound(localeTypes.begin(), localeTypes.end(), lctype);
  if (at == localeTypes.end() || *at != lctype) return nullptr;
  return localeTexts[static_cast<size_t>(at - localeTypes.begin())];
}

// S_FALSE means that the word lists have no answer and GetLocaleInfo should go on to its next
// source; a real error such as a buffer that is too small ends the look-up there.
HRESULT iParseTable::NameFromTables(DWORD lctype, WCHAR *buffer, ULONG *size) {
  DWORD tableId = 0;
  int column = 0, row = 0;
  if (!NameCell(lctype, &tableId, &column, &row)) return S_FALSE;
  iParseTable_TableData *table = GetTable(tableId);
  // A table can be shorter than the platform's list, for instance without a thirteenth month, so
  // the cell is checked before it is read.
  if (!table || column >= table->Columns() || row >= table->Rows()) return S_FALSE;
  const WCHAR *cell = table->Cell(column, row);
  return CopyOutText(cell, std::char_traits<char16_t>::length(cell), buffer, size);
}

namespace {
// Beside the separator the platform formats with, those the texts of the locale's family are
// written with (the checks take decimal and group separators as sets of characters): text in
// Arabic-Indic digits has the Arabic decimal and thousands separators, Swiss and Liechtenstein
// text groups with the apostrophe in either form.
void AddWrittenSeparators(LCID lcid, DWORD lctype, std::u16string &value) {
  const bool decimal = lctype == LOCALE_SDECIMAL || lctype == LOCALE_SMONDECIMALSEP;
  const bool group = lctype == LOCALE_STHOUSAND || lctype == LOCALE_SMONTHOUSANDSEP;
  if (!decimal && !group) return;
  // A character already in the set is not added twice: a Swiss group separator of U+2019 gains
  // only the plain apostrophe.
  auto add = [&](char16_t c) {
    if (value.find(c) == std::u16string::npos) value += c;
  };
  WCHAR digits[16] = {};
  if (::GetLocaleInfoW(lcid, LOCALE_SNATIVEDIGITS, digits, 16) > 0 && (digits[0] == 0x0660 || digits[0] == 0x06F0))
    add(decimal ? 0x066B : 0x066C);
  WCHAR country[8] = {};
  if (group && ::GetLocaleInfoW(lcid, LOCALE_SISO3166CTRYNAME, country, 8) > 0 &&
      (std::u16string_view(country) == u"CH" || std::u16string_view(country) == u"LI")) {
    add(0x2019);
    add(u'\'');
  }
}
}  // namespace

// Sources are asked in a fixed order: the flags that allow any space, the short name, the word
// lists, stored values, and last the platform. An earlier source hides the later ones, so moving a
// step changes which value wins.
HRESULT iParseTable::GetLocaleInfo(DWORD lctype, WCHAR *buffer, ULONG *size) try {
  if (!buffer || !size) return E_POINTER;
  DWORD flag = 0;
  // GetLocaleInt comes back into this method with the flag's own type, which differs from the one
  // tested here, so the recursion ends. The set holds 17 characters and needs a size of 18.
  if (lctype == LOCALE_STHOUSAND && SUCCEEDED(GetLocaleInt(QVLT_SPACEISTHOUSAND, &flag)) && flag)
    return CopyOutText(kSpaces, std::size(kSpaces), buffer, size);
  if (lctype == QVLT_ALTTHOUSAND && SUCCEEDED(GetLocaleInt(QVLT_SPACEISALTTHOUSAND, &flag)) && flag)
    return CopyOutText(kSpaces, std::size(kSpaces), buffer, size);
  // This type is handled before the limit check. Without an own short name the platform writes
  // straight into the caller's buffer, and size then counts the terminator, unlike in the other
  // branches.
  if (lctype == QVLT_SHORTNAME) {
    if (*shortName) return CopyOutText(shortName, std::char_traits<char16_t>::length(shortName), buffer, size);
    int n = ::GetLocaleInfoW(lcid, lctype, buffer, static_cast<int>(*size));
    *size = static_cast<ULONG>(n);
    return n ? S_OK : S_FALSE;
  }
  if (lctype >= QVLT_LIMIT) return E_INVALIDARG;
  HRESULT named = NameFromTables(lctype, buffer, size);
  if (named != S_FALSE) return named;
  if (const WCHAR *value = FindLocaleValue(lctype))
    return CopyOutText(value, std::char_traits<char16_t>::length(value), buffer, size);
  // This range belongs to the table's own types, so a value that is not stored reads as empty text
  // with success and the platform is not asked.
  if (lctype >= 0x10000 && lctype <= 0x10066) return CopyOutText(u"", 0, buffer, size);
  // The language number is written in hexadecimal, 0x0409 as "409", and GetLocaleInt reads it back
  // the same way. Size keeps the capacity here, so callers must take the length from the
  // terminator.
  if (lctype == LOCALE_ILANGUAGE) {
    std::u16string hex = HexText(lcid, false);
    if (hex.size() >= *size) return TYPE_E_BUFFERTOOSMALL;
    std::memcpy(buffer, hex.c_str(), (hex.size() + 1) * sizeof(WCHAR));
    return S_OK;
  }
  if (lctype == LOCALE_SLANGUAGE)
    return CopyOutText(languageName, std::char_traits<char16_t>::length(languageName), buffer, size);
  WCHAR system[1024];
  int n = ::GetLocaleInfoW(lcid, lctype, system, 1024);
  if (n <= 0) return E_INVALIDARG;
  std::u16string value(system);
  // Only values that come from the platform are widened; a separator stored in the document is
  // returned exactly as written.
  AddWrittenSeparators(lcid, lctype, value);
  return CopyOutText(value.c_str(), value.size(), buffer, size);
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

// The text must fit 32 units with its terminator; a longer one is reported as E_INVALIDARG, as is
// any other failure. Text without leading digits gives 0 and still succeeds.
HRESULT iParseTable::GetLocaleInt(DWORD lctype, DWORD *value) {
  if (!value) return E_POINTER;
  WCHAR text[32];
  ULONG size = 32;
  if (FAILED(GetLocaleInfo(lctype, text, &size))) return E_INVALIDARG;
  *value = lctype == LOCALE_ILANGUAGE ? ReadHex(text) : ReadDecimal(text);
  return S_OK;
}

// Reads the element in the document and not the value cache, so it sees what SetValueBinary wrote
// at once. Size is the capacity in bytes on entry and the number of bytes converted on return.
HRESULT iParseTable::GetTableBlob(DWORD lctype, BYTE *bytes, ULONG *size) try {
  if (!bytes || !size) return E_POINTER;
  if (!doc) return E_FAIL;
  Ref<IQVXmlNode> element;
  if (FAILED(FindLocaleElement(lctype, &element, false))) return E_FAIL;
  std::u16string text;
  if (!langxml::Text(element, text)) return E_FAIL;
  *size = HexToBytesOf(text, bytes, *size);
  return S_OK;
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

// ---- extra values ----------------------------------------------------------------------

HRESULT iParseTable::ReadExtra(const WCHAR *name, int *type, std::u16string &text) {
  Ref<IQVXmlNode> top, element;
  if (!doc || !name || FAILED(langxml::FindTop(doc, u"iParseTable", false, &top))) return E_FAIL;
  if (FAILED(langxml::FindChild(doc, top, u"Extra", u"name", name, false, &element))) return E_FAIL;
  std::u16string kind;
  if (!langxml::Attribute(element, u"type", kind)) return E_FAIL;
  *type = kind == u"string" ? 1 : kind == u"binary" ? 2 : 0;
  // The result is not checked, so an element without text counts as an empty value and not as an
  // error.
  langxml::Text(element, text);
  return S_OK;
}

HRESULT iParseTable::GetExtraText(const WCHAR *name, WCHAR *buffer, ULONG *size) try {
  if (!size) return E_POINTER;
  int type = 0;
  std::u16string text;
  HRESULT hr = ReadExtra(name, &type, text);
  if (FAILED(hr)) return hr;
  if (type != 1) {
    *size = 0;
    return E_INVALIDARG;
  }
  // Without a buffer this is a size query. For a text of 5 units size becomes 6, and the result is
  // S_OK only if the size passed in was at least 6.
  if (!buffer) {
    bool fits = text.size() < *size;
    *size = static_cast<ULONG>(text.size() + 1);
    return fits ? S_OK : TYPE_E_BUFFERTOOSMALL;
  }
  ULONG capacity = *size;
  // A short buffer gets a cut text and S_OK. The terminator is written only if room is left:
  // "hello" into 3 units gives "hel" without one, so callers must go by size.
  ULONG n = std::min<ULONG>(capacity, static_cast<ULONG>(text.size()));
  std::memcpy(buffer, text.data(), n * sizeof(WCHAR));
  if (n < capacity) buffer[n] = 0;
  *size = n;
  return S_OK;
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

HRESULT iParseTable::GetExtraData(const WCHAR *name, BYTE *bytes, ULONG *size) try {
  if (!size) return E_POINTER;
  int type = 0;
  std::u16string text;
  HRESULT hr = ReadExtra(name, &type, text);
  if (FAILED(hr)) return hr;
  if (type != 2) {
    *size = 0;
    return E_INVALIDARG;
  }
  // Two digits make one byte, so a stored text of 8 digits asks for 4 bytes. Unlike the text
  // query, this one reports TYPE_E_BUFFERTOOSMALL whatever size was passed.
  if (!bytes) {
    *size = static_cast<ULONG>(text.size() / 2);
    return TYPE_E_BUFFERTOOSMALL;
  }
  *size = HexToBytesOf(text, bytes, *size);
  return S_OK;
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

// Creates the element or overwrites the one of that name, type included. Binary values must arrive
// as hexadecimal text, since the text is stored as given and GetExtraData decodes it; null text
// stores an empty value.
HRESULT iParseTable::SetExtra(int type, const WCHAR *name, const WCHAR *text, int length) try {
  if (type != 1 && type != 2) return E_INVALIDARG;
  Ref<IQVXmlNode> top, element;
  if (!doc || !name || FAILED(langxml::FindTop(doc, u"iParseTable", true, &top))) return E_FAIL;
  if (FAILED(langxml::FindChild(doc, top, u"Extra", u"name", name, true, &element))) return E_FAIL;
  if (FAILED(element->SetAttribute(u"type", type == 1 ? u"string" : u"binary", -1))) return E_FAIL;
  return element->SetText(text ? text : u"", text ? length : 0);
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}
