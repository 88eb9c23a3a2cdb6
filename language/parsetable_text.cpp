// Text operations of the parse table: classification, case, transformation, character
// information and the separator between two joined texts.
#include <cstring>
#include <new>
#include <win32/nls.h>
#include "parsetable.h"
#include "tabledata.h"

namespace {
// Answers questions about UTF-16 text and copies or recases it for callers, working on single
// 16-bit code units. Classification writes one DWORD per unit plus two trailing words, and adds to
// a word count that runs on until it is reset. Transform copies its input through the caller's
// allocator and recases the copy with the same ToLower and ToUpper that callers can use directly.
// The join separator weighs system character types against the spacing entries of four typographic
// tables.
size_t LengthOf(const WCHAR *text, int length) {
  return length < 0 ? std::char_traits<char16_t>::length(text) : static_cast<size_t>(length);
}

// Copies length code units into allocator memory with room for two more, zero-filled.
HRESULT DupStringAlloc(WCHAR **result, ULONG *resultLength, IMalloc *allocator, const WCHAR *text, int length) {
  if (!allocator || !text || !result || !resultLength) return E_POINTER;
  size_t n = LengthOf(text, length);
  auto *copy = static_cast<WCHAR *>(allocator->Alloc((n + 2) * sizeof(WCHAR)));
  *result = copy;
  *resultLength = 0;
  if (!copy) return E_OUTOFMEMORY;
  std::memcpy(copy, text, n * sizeof(WCHAR));
  copy[n] = copy[n + 1] = 0;
  *resultLength = static_cast<ULONG>(n);
  return S_OK;
}

// Changes a unit only when its category equals from, one unit for one, so the length and every
// index stay valid. Titlecase letters have a category of their own and pass through unchanged.
void ConvertCase(WCHAR *text, ULONG count, BYTE from) {
  for (ULONG i = 0; i < count; ++i)
    if (unicode::Category(text[i]) == from) text[i] = unicode::Partner(text[i]);
}
}  // namespace

HRESULT iParseTable::ClassifyText(const WCHAR *text, int length, IMalloc *allocator, DWORD **classWords,
                                  ULONG *count) {
  if (!text || length < -1) return E_INVALIDARG;
  if (!allocator || !classWords || !count) return E_POINTER;
  DWORD all = 0;
  // A caller's array needs room for the text and two more words. In both paths *count is written
  // only when the array is allocated here.
  if (length == -1 && *classWords) {
    // The caller's array holds the text: measured while it is classified.
    ULONG measured = 0;
    wordCount += chars.ClassifyToEnd(text, *classWords, &all, &measured);
    (*classWords)[measured] = QVCLS_END;
    (*classWords)[measured + 1] = all;
    return S_OK;
  }
  size_t n = LengthOf(text, length);
  // Keeps the allocation below within 32 bits: (0x3FFFFFF0 + 4) * 4 is 0xFFFFFFD0.
  if (n > 0x3FFFFFF0u) return E_INVALIDARG;
  if (!*classWords) {
    auto *made = static_cast<DWORD *>(allocator->Alloc((n + 4) * sizeof(DWORD)));
    if (!made) return E_OUTOFMEMORY;
    *classWords = made;
    *count = static_cast<ULONG>(n);
  }
  DWORD *out = *classWords;
  wordCount += chars.Classify(text, static_cast<ULONG>(n), out, &all);
  // For five units the class words fill out[0] to out[4], the end mark is out[5] and the summary
  // word out[6].
  out[n] = QVCLS_END;
  out[n + 1] = all;
  return S_OK;
}

HRESULT iParseTable::GetWordCount(ULONG *count) {
  if (!count) return E_POINTER;
  *count = wordCount;
  return S_OK;
}

HRESULT iParseTable::ResetWordCount(DWORD flag) {
  if (flag != 0) return E_FAIL;
  wordCount = 0;
  return S_OK;
}

HRESULT iParseTable::ToUpper(WCHAR *text, ULONG count) {
  if (text) ConvertCase(text, count, unicode::kLl);
  return S_OK;
}

HRESULT iParseTable::ToLower(WCHAR *text, ULONG count) {
  if (text) ConvertCase(text, count, unicode::kLu);
  return S_OK;
}

HRESULT iParseTable::Transform(PARSER_TRANSFORM *request, IMalloc *allocator, WCHAR **text, DWORD **positions,
                               ULONG *count) {
  if (!request || !allocator || !text || !positions || !count) return E_POINTER;
  if (request->size < sizeof(PARSER_TRANSFORM)) return TYPE_E_BUFFERTOOSMALL;
  if (!request->text || request->length == 0) return E_FAIL;
  // Unsupported bits fail the call, but the supported ones are written back first: flags 5 comes
  // back as 1 with E_INVALIDARG.
  if (request->flags & ~3u) {
    request->flags &= 3u;
    return E_INVALIDARG;
  }
  ULONG n = 0;
  HRESULT hr = DupStringAlloc(text, &n, allocator, request->text, request->length);
  if (FAILED(hr)) {
    *count = 0;
    return hr;
  }
  DWORD applied = 0;
  // Lowercase wins when both bits are set, so flags 3 is reported back as 1.
  if (request->flags & 1) {
    ToLower(*text, n);
    applied = 1;
  } else if (request->flags & 2) {
    ToUpper(*text, n);
    applied = 2;
  }
  request->flags = applied;
  auto *map = static_cast<DWORD *>(allocator->Alloc((static_cast<size_t>(n) + 2) * sizeof(DWORD)));
  if (!map) {
    // The caller gets both arrays or neither, so the copy made above must go back to the
    // allocator.
    allocator->Free(*text);
    *text = nullptr;
    return E_OUTOFMEMORY;
  }
  // Recasing never moves a unit, so each position maps to itself.
  for (ULONG i = 0; i < n; ++i) map[i] = i;
  map[n] = map[n + 1] = 0;
  *positions = map;
  *count = n;
  return S_OK;
}

HRESULT iParseTable::GetStringType(DWORD infoType, const WCHAR *text, int count, WORD *types) {
  if (!text || !types) return E_POINTER;
  return ::GetStringTypeExW(LOCALE_SYSTEM_DEFAULT, infoType, text, count, types) ? S_OK : E_FAIL;
}

// Only the low 16 bits of character count. *size is in code units for kinds 1 and 6 but in bytes
// for kind 7; a null or short buffer gets the needed size back with TYPE_E_BUFFERTOOSMALL.
HRESULT iParseTable::GetCharInfo(DWORD character, DWORD kind, void *buffer, ULONG *size) {
  if (!size) return E_POINTER;
  WCHAR c = static_cast<WCHAR>(character & 0xFFFF);
  switch (kind) {
    case 1: {
      if (!buffer || *size < 2) {
        *size = 2;
        return TYPE_E_BUFFERTOOSMALL;
      }
      WCHAR letters[2];
      bool assigned = unicode::CategoryLetters(unicode::Category(c), letters);
      if (assigned) std::memcpy(buffer, letters, sizeof letters);
      *size = assigned ? 2 : 0;
      return S_OK;
    }
    case 6: {
      const UnicodeBlock *block = unicode::BlockOf(c);
      if (!block) return E_FAIL;
      ULONG length = static_cast<ULONG>(std::char_traits<char16_t>::length(block->name));
      if (!buffer || *size < length) {
        *size = length;
        return TYPE_E_BUFFERTOOSMALL;
      }
      auto *out = static_cast<WCHAR *>(buffer);
      std::memcpy(out, block->name, length * sizeof(WCHAR));
      // The terminator is optional: a buffer of exactly length units succeeds without one, and
      // *size leaves it out.
      if (*size > length) out[length] = 0;
      *size = length;
      return S_OK;
    }
    case 7: {
      if (!buffer || *size < 4) {
        *size = 4;
        return TYPE_E_BUFFERTOOSMALL;
      }
      DWORD word = chars.ClassOf(c);
      std::memcpy(buffer, &word, 4);
      return S_OK;
    }
    default:
      return E_FAIL;
  }
}

HRESULT iParseTable::GetJoinSeparator(DWORD first, DWORD second, WCHAR *buffer, ULONG *size) {
  if (!size) return E_POINTER;
  WCHAR a = static_cast<WCHAR>(first & 0xFFFF), b = static_cast<WCHAR>(second & 0xFFFF);
  // Leaves before *size is cleared, so the caller's value survives here, unlike in the later
  // S_FALSE returns.
  if (!a || !b) return S_FALSE;
  ULONG capacity = *size;
  *size = 0;
  WORD t1 = 0, t2 = 0;
  if (FAILED(GetStringType(CT_CTYPE1, &a, 1, &t1))) t1 = 0;
  if (FAILED(GetStringType(CT_CTYPE1, &b, 1, &t2))) t2 = 0;
  constexpr WORD kAlnum = C1_UPPER | C1_LOWER | C1_DIGIT;
  bool alnum1 = (t1 & kAlnum) != 0, alnum2 = (t2 & kAlnum) != 0;
  static constexpr DWORD kTables[] = {QVLT_TYPO1, QVLT_TYPO2, QVLT_TYPO3, QVLT_TYPO4};
  bool found1 = false, found2 = false;
  _CHAR_TYPE_SPACE r1{}, r2{};
  for (DWORD id : kTables) {
    iParseTable_TableData *table = GetTable(id);
    if (!table) continue;
    // The first table that lists a character decides for it; later tables are asked only for the
    // one still missing.
    if (!found1) found1 = table->FindCharTypeSpace(a, &r1);
    if (!found2) found2 = table->FindCharTypeSpace(b, &r2);
  }
  bool space;
  if (found1 || found2) {
    // Spacing 2 or 3 on the first character asks for a space after it, 1 or 3 on the second for
    // one before it, each only if the other character is alphanumeric.
    space = (found1 && (r1.spacing == 2 || r1.spacing == 3) && alnum2) ||
            (found2 && (r2.spacing == 1 || r2.spacing == 3) && alnum1);
    if (!space) return S_FALSE;
  } else {
    if ((t1 & C1_SPACE) || (t2 & C1_SPACE) || (t1 & C1_PUNCT) || (t2 & C1_PUNCT)) return S_FALSE;
    // S_OK with *size 0 is an answer too: the texts join with nothing between them.
    if (!(alnum1 && alnum2)) return S_OK;
  }
  if (capacity == 0 || !buffer) return TYPE_E_BUFFERTOOSMALL;
  buffer[0] = u' ';
  *size = 1;
  // With room for one unit the space is stored and counted, yet the call still reports the missing
  // terminator.
  if (capacity == 1) return TYPE_E_BUFFERTOOSMALL;
  buffer[1] = 0;
  return S_OK;
}
