// The scan itself, as templates over the emitter so that the library's own emitters (all
// final) are called directly; included by the files that instantiate it.
#pragma once
#include <cstdint>
#include "rtfclass.h"
#include "scanner.h"

namespace rtfkit {
namespace scan_detail {

struct RTF_KEYWORD {
  const char *name;
  const char16_t *text;
  uint32_t flags;
};

enum : uint32_t { kRowLang = 21, kRowFont = 32, kRowUnicode = 33, kRowUc = 34 };

inline constexpr RTF_KEYWORD kKeywords[] = {
    {"line", u"\n", 0},        {"enspace", u"\u00A0", 0},    {"qmspace", u"", 0},
    {"bullet", u"\u2022", 0},  {"emdash", u"\u2014", 0},     {"endash", u"\u2013", 0},
    {"ldblquote", u"\u201C", 0}, {"rdblquote", u"\u201D", 0}, {"lquote", u"\u2018", 0},
    {"rquote", u"\u2019", 0},  {"tab", u"\t", 0},            {"column", u"\t", 0},
    {"row", u"\r\n", 0},       {"par", u"\r\n", 0},          {"pict", u"", kStPicture},
    {"sect", u"\r\n", 0},      {"v", u"", kStHidden},        {"xe", u"", kStIndex},
    {"field", u"", 0},         {"*", u"", kStIgnorable},     {"fldrslt", u"", kStFieldResult},
    {"lang", u"", 0x20},       {"shpgrp", u"", kStObjectResult}, {"wbitmap", u"", kStPicture},
    {"wbmbitspixel", u"", kStPicture}, {"wmetafile", u"", kStPicture}, {"rsltbmp", u"", kStObjectResult},
    {"rsltmerge", u"", kStObjectResult}, {"rsltpict", u"", kStObjectResult}, {"rsltrtf", u"", kStObjectResult},
    {"rslttxt", u"", kStObjectResult}, {"object", u"", kStObjectResult}, {"f", u"", 0x80},
    {"u", u"", kStFallback | 0x100}, {"uc", u"", kStUcSeen},
};
static_assert(sizeof(kKeywords) / sizeof(kKeywords[0]) == 35);

// The rows by the first byte of their name, in table order, so that a control word is only
// compared with the rows it can match; and the names' lengths.
struct KEYWORD_INDEX {
  uint8_t length[35];
  uint8_t first[256];  // first row of the byte's list, 0xFF none
  uint8_t next[35];    // next row with the same first byte, 0xFF none
  uint32_t lengths[256];  // bit n: a row of the byte's list has a name of n bytes
};
constexpr KEYWORD_INDEX MakeKeywordIndex() {
  KEYWORD_INDEX k{};
  for (int c = 0; c < 256; ++c) k.first[c] = 0xFF;
  for (int r = 34; r >= 0; --r) {
    uint8_t n = 0;
    while (kKeywords[r].name[n]) ++n;
    k.length[r] = n;
    auto c = static_cast<uint8_t>(kKeywords[r].name[0]);
    k.lengths[c] |= 1u << n;
    k.next[r] = k.first[c];
    k.first[c] = static_cast<uint8_t>(r);
  }
  return k;
}
inline constexpr KEYWORD_INDEX kKeywordIndex = MakeKeywordIndex();

inline bool Visible(const RTF_SCANSTATE &s) {
  if (s.flags & kStFieldResult) return !(s.flags & (kStPicture | kStObjectResult));
  return !(s.flags & (kStHidden | kStIndex | kStIgnorable | kStPicture | kStObjectResult));
}

// After \uN the next N text characters are the fallback and are skipped.
inline bool FallbackEmits(RTF_SCANSTATE &s) {
  if (!(s.flags & kStFallback)) return true;
  if (s.fallbackPending > 0) {
    if (--s.fallbackPending == 0) s.flags &= ~kStFallback;
    return false;
  }
  s.flags &= ~kStFallback;
  return true;
}

}  // namespace scan_detail

using namespace scan_detail;

template <class E>
DWORD CRTFScanner::ScanWith(const BYTE *p, UINT length, E &e, UINT codePage, DWORD language) {
  if (!length) return 0;
  stack.clear();
  for (HEX_CACHE &c : hexCache) c.used = false;
  RTF_SCANSTATE s{};
  s.codePage = codePage;
  s.language = language;
  if (e.Continue()) {
    UINT i = 0;
    while (i < length) {
      BYTE c = p[i];
      uint32_t cls = kRtfClass[c];
      if (cls & kClsOpen) {
        if (stack.size() == stack.capacity()) stack.reserve(stack.size() + 256);
        stack.push_back(s);
        e.GroupOpen();
        e.Skip(1);
        ++i;
      } else if (cls & kClsClose) {
        if (!stack.empty()) {
          s = stack.back();
          stack.pop_back();
        } else {
          s.flags = s.codePage = s.fallbackCount = s.fallbackPending = 0;
        }
        e.GroupClose();
        e.Skip(1);
        ++i;
      } else if (cls & kClsBackslash) {
        i = ControlRun(p, length, i, e, s);
      } else if (cls & kClsIgnored) {
        e.Skip(1);
        ++i;
      } else if (!(s.flags & kStFallback)) {
        i = TextRun(p, length, i, e, s);
      } else {
        bool emit = FallbackEmits(s);
        if (!emit || !Visible(s))
          e.Skip(1);
        else
          e.EmitChar(c, s.attribute, 1);
        ++i;
      }
      if (!e.Continue()) break;
    }
  }
  e.EmitChar(0, 1, 0);
  return e.GetResult();
}

// A run of plain text bytes (no fallback pending): one EmitRun of one unit per byte when
// visible, else one Skip. The emitters take such a run unit by unit where it matters.
template <class E>
UINT CRTFScanner::TextRun(const BYTE *p, UINT length, UINT i, E &e, RTF_SCANSTATE &s) {
  UINT j = i;
  while (j < length && !(kRtfClass[p[j]] & (kClsOpen | kClsClose | kClsBackslash | kClsIgnored))) ++j;
  if (!Visible(s)) {
    e.Skip(j - i);
    return j;
  }
  WCHAR units[256];
  for (UINT k = i; k < j;) {
    UINT n = j - k < 256 ? j - k : 256;
    for (UINT m = 0; m < n; ++m) units[m] = p[k + m];
    e.EmitRun(units, s.attribute, n, n);
    k += n;
    if (k < j && !e.Continue()) return k;
  }
  return j;
}

template <class E>
UINT CRTFScanner::ControlRun(const BYTE *p, UINT length, UINT i, E &e, RTF_SCANSTATE &s) {
  bool lastWasWord = false;
  while (i < length && p[i] == '\\') {
    lastWasWord = false;
    // A sequence cut by the end of the range reads nothing past it.
    if (i + 1 >= length) {
      e.Skip(1);
      return length;
    }
    BYTE next = p[i + 1];
    if (next == '\'') {
      if (length - i < 4) {
        e.Skip(length - i);
        return length;
      }
      WCHAR r = DecodeHex(p[i + 2], p[i + 3], s);
      if (r && Visible(s) && FallbackEmits(s))
        e.EmitChar(r, s.attribute, 4);
      else
        e.Skip(4);
      i += 4;
    } else if (next == '\\' || next == '{' || next == '}') {
      if (Visible(s))
        e.EmitChar(next, s.attribute, 2);
      else
        e.Skip(2);
      i += 2;
    } else if (kRtfClass[next] & kClsLetter) {
      UINT j = i + 1;
      while (j < length && (kRtfClass[p[j]] & kClsLetter)) ++j;
      UINT letters = j - i - 1;
      while (j < length && (kRtfClass[p[j]] & kClsWord)) ++j;
      e.Skip(1);
      // The formatting emitters take the run of letters counted here.
      if constexpr (requires { e.FormatWord(p, length, letters); })
        e.FormatWord(p + i + 1, j - i - 1, letters);
      else
        e.ControlWord(p + i + 1, j - i - 1, s);
      Keyword(p + i + 1, j - i - 1, letters, e, s);
      i = j;
      lastWasWord = true;
    } else if (next == '*') {
      e.Skip(1);
      Keyword(p + i + 1, 1, 1, e, s);
      i += 2;
    } else if (next == '-' || next == '_' || next == '~') {
      e.EmitChar(next == '-' ? 0x00AD : next == '_' ? 0x2011 : 0x00A0, s.attribute, 2);
      i += 2;
    } else {
      e.Skip(2);
      i += 2;
    }
  }
  if (lastWasWord && i < length && (kRtfClass[p[i]] & kClsDelimiter)) {
    e.Skip(1);
    ++i;
  }
  return i;
}

template <class E>
void CRTFScanner::Keyword(const BYTE *word, UINT length, UINT letters, E &e, RTF_SCANSTATE &s) {
  e.Skip(length);
  if (!length) return;
  // Only a row whose name is the word's whole run of letters (`letters`; 1 for "*") can match.
  if (letters >= 32 || !(kKeywordIndex.lengths[word[0]] & (1u << letters))) return;
  uint32_t row = kKeywordIndex.first[word[0]];
  UINT nameLength = 0;
  for (; row != 0xFF; row = kKeywordIndex.next[row]) {
    nameLength = kKeywordIndex.length[row];
    if (nameLength != letters) continue;
    const char *name = kKeywords[row].name;
    UINT k = 1;  // the first byte chose the row
    while (k < nameLength && word[k] == static_cast<BYTE>(name[k])) ++k;
    if (k == nameLength) break;
  }
  if (row == 0xFF) return;
  const RTF_KEYWORD &k = kKeywords[row];
  for (const char16_t *t = k.text; *t; ++t) e.EmitChar(*t, s.attribute, 0);
  s.flags |= k.flags & flagMask;
  int32_t n = ParseRtfNumber(word + nameLength, length - nameLength);
  if (row == kRowLang) {
    s.language = static_cast<uint32_t>(n);
    e.SetLanguage(static_cast<DWORD>(n));
  }
  if (row == kRowFont && codePages) {
    s.codePage = codePages->GetCodePage(n);
    s.language = codePages->GetLanguage(n);
  } else if (row == kRowUnicode) {
    e.EmitChar(static_cast<WCHAR>(static_cast<uint32_t>(n) & 0xFFFF), s.attribute, 0);
  } else if (row == kRowUc) {
    s.fallbackCount = static_cast<uint32_t>(n);
  }
  if (s.flags & kStFallback) s.fallbackPending = (s.flags & kStUcSeen) ? s.fallbackCount : 1;
}

}  // namespace rtfkit
