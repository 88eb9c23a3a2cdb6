// The settings store of the language pages: values read at any length, written into their
// Locale elements and the sorted value cache, binary values, setting tables, the language
// list and the short code.
#include <algorithm>
#include <new>
#include <string>
#include <win32/nls.h>
#include "langdb.h"
#include "parsetable.h"
#include "tabledata.h"
#include "xmlnode.h"
#include "windows/filehelpers.h"

using langxml::Ref;

// Fetches a value of any length by retrying with a larger buffer: 256 units, then 768, then 1792.
// On failure the text is left empty.
HRESULT iParseTable::GetValueText(DWORD lctype, std::u16string &text) try {
  text.clear();
  std::u16string buffer(256, u'\0');
  for (;;) {
    ULONG size = static_cast<ULONG>(buffer.size());
    HRESULT hr = GetLocaleInfo(lctype, buffer.data(), &size);
    if (hr == TYPE_E_BUFFERTOOSMALL) {
      // The look-up keeps the size it was given: grow by at least as much again.
      if (buffer.size() >= 0x40000000u) return E_OUTOFMEMORY;
      buffer.resize(buffer.size() * 2 + 256);
      continue;
    }
    if (FAILED(hr)) return hr;
    // The length comes from the terminator and not from size, because GetLocaleInfo leaves size at
    // the capacity for the language number.
    buffer.resize(std::min<size_t>(std::char_traits<char16_t>::length(buffer.c_str()), buffer.size()));
    text.swap(buffer);
    return S_OK;
  }
} catch (const std::bad_alloc &) {
  text.clear();
  return E_OUTOFMEMORY;
}

// Keeps the sorted types and their texts in step. The text is copied into the pool first, so the
// caller's buffer need not outlive the call; a negative length means zero-terminated text.
void iParseTable::CacheValue(DWORD lctype, const WCHAR *text, int length) {
  if (!text) text = u"";
  if (length < 0) length = static_cast<int>(std::char_traits<char16_t>::length(text));
  const WCHAR *copy = pool.AddN(text, length);
  auto at = std::lower_bound(localeTypes.begin(), localeTypes.end(), lctype);
  // The index is taken before the insertion, which makes the iterator invalid.
  size_t index = static_cast<size_t>(at - localeTypes.begin());
  if (at != localeTypes.end() && *at == lctype) {
    localeTexts[index] = copy;
    return;
  }
  localeTypes.insert(at, lctype);
  localeTexts.insert(localeTexts.begin() + static_cast<std::ptrdiff_t>(index), copy);
}

HRESULT iParseTable::SetValueText(DWORD lctype, const WCHAR *text, int length) try {
  // Null text stores an empty value, whatever length was passed with it.
  if (!text) {
    text = u"";
    length = 0;
  }
  if (length < 0) length = static_cast<int>(std::char_traits<char16_t>::length(text));
  // The short name lives in a member of its own; neither the document nor the cache is touched.
  if (lctype == QVLT_SHORTNAME) {
    shortName = pool.AddN(text, length);
    return S_OK;
  }
  Ref<IQVXmlNode> element;
  if (FAILED(FindLocaleElement(lctype, &element, true)) || !element) return E_FAIL;
  HRESULT hr = element->SetText(text, length);
  // The cache follows only after the document has accepted the text, so a failed write leaves both
  // look-ups on the old value.
  if (SUCCEEDED(hr)) CacheValue(lctype, text, length);
  return hr;
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

// Stores the bytes as hexadecimal text, two digits to a byte. Only the document is written and not
// the value cache; GetTableBlob reads it back from there.
HRESULT iParseTable::SetValueBinary(DWORD lctype, const BYTE *bytes, ULONG length) try {
  if (!bytes && length) return E_POINTER;
  // The bound keeps both the length and twice the length within int: 0x10000000 bytes make
  // 0x20000000 digits.
  if (length > 0x10000000u) return E_INVALIDARG;
  Ref<IQVXmlNode> element;
  if (FAILED(FindLocaleElement(lctype, &element, true)) || !element) return E_FAIL;
  tArr<WCHAR> hex;
  int digits = BytesToHex(bytes, static_cast<int>(length), hex);
  return element->SetText(hex.Items(), digits);
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

HRESULT iParseTable::LoadSettingTable(DWORD lctype, iParseTable_TableData *table) try {
  if (!table) return E_POINTER;
  Ref<IQVXmlNode> element;
  // A missing element is created, so asking for a table that was not stored still adds an empty
  // Locale element to the document.
  if (FAILED(FindLocaleElement(lctype, &element, true)) || !element) return E_FAIL;
  return table->LoadTableXml(doc, element, false);
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

HRESULT iParseTable::LoadLanguageDatabase(const WCHAR *path) {
  if (!path) return E_POINTER;
  Ref<IResolveLanguage> resolve;
  if (!database ||
      FAILED(database->QueryInterface(IID_ILanguageDatabase, reinterpret_cast<void **>(&resolve))) || !resolve)
    return E_FAIL;
  // The database's own identity answers the object itself.
  return static_cast<iLangDB *>(resolve.p)->LoadListFile(path);
}

// Returns the length without the terminator; 0 means no code, and the buffer then holds an empty
// string if it has any room. An own short name is copied whole or not at all.
int iParseTable::GetShortCode(WCHAR *buffer, int capacity) {
  if (!buffer || capacity <= 0) return 0;
  buffer[0] = 0;
  if (*shortName) {
    size_t n = std::char_traits<char16_t>::length(shortName);
    if (n >= static_cast<size_t>(capacity)) return 0;
    std::copy(shortName, shortName + n + 1, buffer);
    return static_cast<int>(n);
  }
  // The built code takes two letters, a dash, two letters and the terminator, so 6 units are
  // required up front.
  if (capacity < 6) return 0;
  WCHAR language[64] = {}, country[64] = {};
  ULONG size = 64;
  if (FAILED(GetLocaleInfo(LOCALE_SABBREVLANGNAME, language, &size)) || !language[0] || !language[1]) return 0;
  size = 64;
  if (FAILED(GetLocaleInfo(LOCALE_SABBREVCTRYNAME, country, &size))) country[0] = 0;
  // Takes the first two letters of each abbreviation: "ENU" and "USA" give "EN-US". Without a
  // country the zero after the dash ends the text, giving a length of 3.
  WCHAR code[6] = {language[0], language[1], u'-', country[0], country[0] ? country[1] : u'\0', 0};
  std::copy(code, code + 6, buffer);
  return static_cast<int>(std::char_traits<char16_t>::length(buffer));
}
