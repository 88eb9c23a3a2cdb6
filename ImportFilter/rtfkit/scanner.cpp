// The RTF reader's scan, its keyword table and the text and position emitters.
#include "scanner.h"

#include <cstring>
#include <win32/nls.h>
#include "rtfclass.h"
#include "scanimpl.h"

namespace rtfkit {
namespace {

uint32_t HexDigit(BYTE c) {
  if (c >= '0' && c <= '9') return c - '0';
  return static_cast<uint32_t>((c & 0xDF) - 55);  // not validated
}

}  // namespace

// A lead byte of a double-byte code page waits for the bytes after it (the platform converts
// a lone lead byte to a substitute rather than to the zero character, so it is asked first).
WCHAR CRTFScanner::DecodeHex(BYTE high, BYTE low, RTF_SCANSTATE &s) {
  BYTE byte = static_cast<BYTE>(HexDigit(high) * 16u + HexDigit(low));
  WCHAR out[8] = {};
  if (s.pendingLength) {
    if (s.pendingLength >= 7) s.pendingLength = 0;
    s.pending[s.pendingLength++] = byte;
    int n = MultiByteToWideChar(s.codePage, 0, reinterpret_cast<const char *>(s.pending),
                                static_cast<int>(s.pendingLength), out, 8);
    s.pendingLength = 0;
    if (n > 0 && out[0]) return out[0];
  }
  HEX_CACHE *cache = nullptr;
  for (HEX_CACHE &c : hexCache)
    if (c.used && c.codePage == s.codePage) cache = &c;
  if (!cache) {
    cache = &hexCache[hexNext];
    hexNext = (hexNext + 1) % 2;
    cache->codePage = s.codePage;
    cache->used = true;
    std::memset(cache->known, 0, sizeof(cache->known));
  }
  if (!cache->known[byte]) {
    if (s.codePage != CP_UTF8 && IsDBCSLeadByteEx(s.codePage, byte)) {
      cache->known[byte] = 1;
    } else {
      char in = static_cast<char>(byte);
      cache->known[byte] = 2;
      if (MultiByteToWideChar(s.codePage, MB_PRECOMPOSED, &in, 1, out, 1) <= 0)
        cache->unit[byte] = byte;
      else
        cache->unit[byte] = out[0] ? out[0] : byte;
    }
  }
  if (cache->known[byte] == 1) {
    s.pending[0] = byte;
    s.pendingLength = 1;
    return 0;
  }
  return cache->unit[byte];
}

DWORD CRTFScanner::Scan(const BYTE *p, UINT length, vEmitText &e, UINT codePage, DWORD language) {
  return ScanWith(p, length, e, codePage, language);
}

DWORD CRTFScanner::Scan(const BYTE *p, UINT length, CEmitText &e, UINT codePage, DWORD language) {
  return ScanWith(p, length, e, codePage, language);
}

DWORD CRTFScanner::Scan(const BYTE *p, UINT length, CEmitGetPos &e, UINT codePage, DWORD language) {
  return ScanWith(p, length, e, codePage, language);
}

UINT CRTFScanner::ExtractText(const BYTE *bytes, UINT length, WCHAR *units, DWORD *attributes, UINT capacity,
                              UINT codePage, DWORD language) {
  CEmitText emitter(units, attributes, capacity, &styleMap, styleMask);
  return Scan(bytes, length, emitter, codePage, language);
}

UINT CRTFScanner::CharToByteOffset(const BYTE *bytes, UINT length, UINT index) {
  CEmitGetPos emitter(CEmitGetPos::kPosition, index);
  Scan(bytes, length, emitter, 0, 0);
  return emitter.Result();
}

UINT CRTFScanner::CharCountToByteLength(const BYTE *bytes, UINT length, UINT count) {
  CEmitGetPos emitter(CEmitGetPos::kLength, count);
  Scan(bytes, length, emitter, 0, 0);
  return emitter.Result();
}

void CRTFScanner::SetShowHidden(bool on) {
  if (on)
    flagMask &= ~kStHidden;
  else
    flagMask |= kStHidden;
}

void CRTFScanner::SetStyleFlags(const UINT *styles, UINT count, DWORD flag) {
  styleMask |= flag;
  styleMap.clear();
  if (!count || !styles) return;
  UINT largest = 0;
  for (UINT i = 0; i < count; ++i) largest = styles[i] > largest ? styles[i] : largest;
  if (largest >= 0x10000) largest = 0xFFFF;  // style numbers of Word stay far below
  styleMap.assign(largest + 1, 0);
  for (UINT i = 0; i < count; ++i)
    if (styles[i] <= largest) styleMap[styles[i]] = flag;
}

// ---- CEmitText ----

int CEmitText::EmitChar(WCHAR unit, DWORD attribute, UINT) {
  if (count >= capacity) return 1;
  units[count] = unit;
  if (attributes) attributes[count] = attribute;
  ++count;
  return 1;
}

int CEmitText::EmitRun(const WCHAR *text, DWORD attribute, UINT n, UINT) {
  for (UINT k = 0; k < n && count < capacity; ++k) {
    units[count] = text[k];
    if (attributes) attributes[count] = attribute;
    ++count;
  }
  return 1;
}

void CEmitText::ControlWord(const BYTE *word, UINT length, RTF_SCANSTATE &state) {
  if (length < 2 || word[0] != 'c' || word[1] != 's') return;
  if (length > 2 && IsRtfLetter(word[2])) return;
  int32_t n = ParseRtfNumber(word + 2, length - 2);
  if (n < 0 || !styleMap || static_cast<size_t>(n) >= styleMap->size()) return;
  state.attribute = (*styleMap)[static_cast<size_t>(n)] | (state.attribute & notMask);
}

// ---- CEmitGetPos ----

bool CEmitGetPos::Continue() {
  if (mode == kPosition) return chars <= target;
  return !done && (depth != 0 || chars < target);
}

// Length mode: once the count is reached outside any group of the range, nothing more is
// added, so control words after the last character stay out.
void CEmitGetPos::Settle() {
  if (mode == kPosition) {
    if (chars <= target) result = bytesSeen;
    return;
  }
  if (done) return;
  result = bytesSeen;
  if (depth == 0 && chars >= target) done = true;
}

int CEmitGetPos::Count(UINT n, UINT bytes) {
  if (Continue()) {
    chars += n;
    bytesSeen += bytes;
    Settle();
  } else if (mode == kPosition) {
    bytesSeen += bytes;
  }
  return Continue();
}

// A run of one byte per unit counts as that many single characters.
int CEmitGetPos::EmitRun(const WCHAR *, DWORD, UINT n, UINT bytes) {
  if (n != bytes) return Count(n, bytes);
  for (UINT k = 0; k < n; ++k)
    if (!Count(1, 1)) return 0;
  return Continue();
}

int CEmitGetPos::Skip(UINT bytes) {
  if (mode == kLength && done) return 0;
  bytesSeen += bytes;
  Settle();
  return Continue();
}

void CEmitGetPos::GroupClose() {
  --depth;
  // In length mode a brace that closes a group opened before the range ends the range before
  // it; otherwise the range would run on to the end of the data.
  if (mode == kLength && depth < 0) done = true;
}

}  // namespace rtfkit
