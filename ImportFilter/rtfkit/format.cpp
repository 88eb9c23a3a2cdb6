// The formatting emitters: the control words they follow and what they record.
#include "format.h"

#include <algorithm>
#include <cstring>
#include "rtfclass.h"
#include "scanimpl.h"

namespace rtfkit {
namespace {

// Follows character formatting (bold, italic, underline, size, colour, font and style) through an
// RTF scan. Both emitters keep a stack of formats: an opening brace copies the top, a closing one
// drops it, and control words change the top through ApplyFormatWord. CRTFFormat stores an entry
// for each emitted unit in the caller's arrays, while CRTFFormatList records the format at listed
// byte offsets, from a scan or straight from chunks in RunChunks. BeginRuns must come first, as it
// sets the stack and counters; after a scan into the list, Finish settles a position still
// waiting, and GetFormatAt then reads the results.
enum Handler { kBold, kItalic, kUnderline, kNoUnderline, kSize, kColour, kFont, kStyle };
// A bare word sets the bit and a parameter of exactly 0 clears it; with other parameters the bit
// stays as it was.
void Flag(uint32_t &flags, uint32_t bit, const BYTE *param, UINT n) {
  if (n == 0)
    flags |= bit;
  else if (n == 1 && param[0] == '0')
    flags &= ~bit;
}

// A word without a number leaves the old value: fs24 sets 24, fs alone changes nothing.
void Value(uint32_t &target, const BYTE *param, UINT n) {
  bool found = false;
  int32_t v = ParseRtfNumber(param, n, &found);
  if (found) target = static_cast<uint32_t>(v);
}

}  // namespace

// A word matches a row when its run of letters is the row's name.
void ApplyFormatWord(const BYTE *word, UINT length, POSFORMAT &format) {
  UINT n = 0;
  while (n < length && IsRtfLetter(word[n])) ++n;
  // A word without letters is passed on with a count of 1; its first byte then fails the letter
  // test there, so nothing changes.
  ApplyFormatWord(word, length, n ? n : 1, format);
}

// The word comes without its backslash, and n is the number of its leading letters. The name must
// match in full, so that bkmkstart, for instance, is not taken for b.
void ApplyFormatWord(const BYTE *word, UINT length, UINT n, POSFORMAT &format) {
  if (!length) return;
  BYTE c = word[0];
  if (c != 'b' && c != 'c' && c != 'f' && c != 'i' && c != 's' && c != 'u') return;
  Handler handler;
  if (n == 1) {
    if (c == 'b')
      handler = kBold;
    else if (c == 'f')
      handler = kFont;
    else if (c == 'i')
      handler = kItalic;
    else if (c == 's')
      handler = kStyle;
    else
      return;
  } else if (n == 2) {
    BYTE d = word[1];
    // The cs word shares its target with s, so whichever comes later in a group sets the style.
    if (c == 'c' && d == 'f')
      handler = kColour;
    else if (c == 'c' && d == 's')
      handler = kStyle;
    else if (c == 'f' && d == 's')
      handler = kSize;
    else if (c == 'u' && d == 'l')
      handler = kUnderline;
    else
      return;
  } else if (n == 6 && std::memcmp(word, "ulnone", 6) == 0) {
    handler = kNoUnderline;
  } else {
    return;
  }
  // What follows the letters is the parameter: for fs24, n is 2, param points at 24 and pn is 2.
  const BYTE *param = word + n;
  UINT pn = length - n;
  switch (handler) {
    case kBold:
      Flag(format.flags, kFmtBold, param, pn);
      break;
    case kItalic:
      Flag(format.flags, kFmtItalic, param, pn);
      break;
    case kUnderline:
      if (!pn) format.flags |= kFmtUnderline;
      break;
    case kNoUnderline:
      if (!pn) format.flags &= ~static_cast<uint32_t>(kFmtUnderline);
      break;
    case kSize:
      Value(format.size, param, pn);
      break;
    case kColour:
      Value(format.colour, param, pn);
      break;
    case kFont:
      Value(format.font, param, pn);
      break;
    case kStyle:
      Value(format.style, param, pn);
      break;
  }
}

// ---- CRTFFormat ----

CRTFFormat::CRTFFormat() { stack.reserve(256); }

// The defaults reach the stack at the next BeginRuns, or when unmatched closing braces empty it;
// formats already on the stack stay as they are.
void CRTFFormat::SetDefaults(uint8_t flags, uint32_t style, uint32_t size, uint32_t font, uint32_t colour) {
  defaults = {flags, style, size, font, colour};
}

void CRTFFormat::SetSpecialChars(const WCHAR *units, UINT count) {
  special.clear();
  if (!units || !count) return;
  WCHAR largest = *std::max_element(units, units + count);
  // The table is indexed by the unit itself and ends at the largest one: for units 0x20 and 0x2D
  // it has 46 entries. Store must therefore check the size before looking a unit up.
  special.assign(static_cast<size_t>(largest) + 1, 0);
  for (UINT i = 0; i < count; ++i) special[units[i]] = 1;
}

// The arrays stay the caller's and must live until EndRuns or the next BeginRuns. Each may be
// null; one that is given needs room for cap entries, and marks is also read by source byte.
void CRTFFormat::BeginRuns(uint8_t *f, uint32_t *st, uint32_t *sz, uint32_t *fo, uint32_t *co, uint32_t *m,
                           uint32_t mask, UINT lim, UINT cap) {
  flagsOut = f;
  styleOut = st;
  sizeOut = sz;
  fontOut = fo;
  colourOut = co;
  marks = m;
  markMask = mask;
  limit = lim;
  capacity = cap;
  index = position = visible = 0;
  stack.assign(1, defaults);
}

void CRTFFormat::EndRuns() {
  flagsOut = nullptr;
  styleOut = sizeOut = fontOut = colourOut = marks = nullptr;
  markMask = 1;
  limit = capacity = index = position = visible = 0;
  stack.clear();
}

void CRTFFormat::Store(WCHAR unit, UINT sourceByte, bool fromSource) {
  // The capacity bounds every array: the scan's closing NUL and any text past it are dropped.
  if (index >= capacity) return;
  const POSFORMAT &top = stack.back();
  if (flagsOut) flagsOut[index] = static_cast<uint8_t>(top.flags);
  if (styleOut) styleOut[index] = top.style;
  if (sizeOut) sizeOut[index] = top.size;
  if (fontOut) fontOut[index] = top.font;
  if (colourOut) colourOut[index] = top.colour;
  // marks is input and output at once: read at the unit's source byte, written at its index. This
  // works as long as the index is not ahead of the source byte. After a two-byte character at 0,
  // the next one reads entry 2 and writes entry 1.
  if (marks && fromSource) {
    uint32_t mark = marks[sourceByte];
    // A marked unit from the special table loses the mask's bits, and another marked unit gets the
    // whole mask, even if just one of its bits was set. Bits outside the mask are kept.
    if (mark & markMask) {
      if (unit < special.size() && special[unit])
        mark &= ~markMask;
      else
        mark |= markMask;
    }
    marks[index] = mark;
  }
  ++index;
}

int CRTFFormat::EmitChar(WCHAR unit, DWORD, UINT bytes) {
  if (unit == 0 && bytes == 0) return 1;  // the scan's closing NUL is no character of the table
  // Store has to run before position moves on, since it needs the byte at which the character
  // starts.
  Store(unit, position, bytes != 0);
  visible += bytes;
  position += bytes;
  return 1;
}

int CRTFFormat::EmitRun(const WCHAR *units, DWORD, UINT count, UINT bytes) {
  if (count == bytes) {  // one byte per unit: as many single characters, up to the limit
    for (UINT k = 0; k < count && Continue(); ++k) {
      Store(units[k], position, true);
      ++visible;
      ++position;
    }
    return 1;
  }
  // No limit is checked inside such a run; the capacity test in Store is what bounds the writing.
  for (UINT k = 0; k < count; ++k) Store(units[k], position + k, bytes != 0);
  visible += bytes;
  position += bytes;
  return 1;
}

void CRTFFormat::GroupOpen() {
  // A full stack of 256 grows to 768, so deep nesting seldom moves the entries.
  if (stack.size() == stack.capacity()) stack.reserve((stack.size() + 512) / 256 * 256);
  stack.push_back(stack.empty() ? defaults : stack.back());
}

void CRTFFormat::GroupClose() {
  if (!stack.empty()) stack.pop_back();
  // A closing brace without a partner would leave the stack empty, and Store reads its top without
  // a test.
  if (stack.empty()) stack.push_back(defaults);
}

void CRTFFormat::ControlWord(const BYTE *word, UINT length, RTF_SCANSTATE &) {
  if (stack.empty()) stack.push_back(defaults);
  ApplyFormatWord(word, length, stack.back());
}

void CRTFFormat::FormatWord(const BYTE *word, UINT length, UINT letters) {
  if (stack.empty()) stack.push_back(defaults);
  ApplyFormatWord(word, length, letters, stack.back());
}

// ---- CRTFFormatList ----

void CRTFFormatList::BeginRuns(UINT startOffset, const UINT *list, UINT count) {
  counter = startOffset;
  // The offsets must be ascending: the scan works through them with one forward index, and
  // GetFormatAt uses a binary search.
  positions.assign(list, list + count);
  results.assign(count, POSFORMAT{});
  next = 0;
  stack.assign(1, defaults);
}

int CRTFFormatList::EmitRun(const WCHAR *, DWORD, UINT count, UINT bytes) {
  if (count != bytes) return Advance(bytes);
  // One byte per unit: as many single characters; a position is never passed unseen.
  if (next >= positions.size() || counter + bytes <= positions[next]) {
    counter += bytes;
    return Continue();
  }
  for (UINT k = 0; k < count; ++k) Advance(1);
  return Continue();
}

int CRTFFormatList::Advance(UINT bytes) {
  counter += bytes;
  // A position counts as passed once its own byte has been consumed, hence the strict comparison.
  // One step records at most one position, even if it passes several.
  if (next < positions.size() && counter > positions[next]) results[next++] = stack.back();
  return Continue();
}

// Gives the scan's results from the chunks alone, which must be sorted by offset, or returns false
// where they can't settle them. After a false from inside the walk the stack has changed, so a
// scan needs a new BeginRuns.
bool CRTFFormatList::RunChunks(const BYTE *data, UINT length, const std::vector<RTF_CHUNK> &chunks) {
  const UINT start = counter;
  for (size_t k = 0; k < positions.size(); ++k)
    if (positions[k] >= length || positions[k] < start || (k && positions[k] <= positions[k - 1])) return false;
  // A scan records a position at the first of its steps that passes it: the format after the
  // braces and control words before it, and after a brace on it, but before a word on it.
  size_t done = 0;
  int64_t lastBrace = -1;
  UINT waiting = positions.empty() ? ~0u : positions[0];  // the next position to record
  auto record = [&](UINT below) {  // the positions before `below`
    for (; done < positions.size() && positions[done] < below; ++done) {
      // Without a brace since the previous position, one step of a scan might pass both and record
      // the second late, so the walk gives up. Positions 10 and 12 need a brace at 11 or 12.
      if (done && lastBrace <= static_cast<int64_t>(positions[done - 1])) return false;
      results[done] = stack.back();
    }
    waiting = done < positions.size() ? positions[done] : ~0u;
    return true;
  };
  auto first = std::lower_bound(chunks.begin(), chunks.end(), start,
                                [](const RTF_CHUNK &c, UINT offset) { return c.offset < offset; });
  for (auto it = first; it != chunks.end() && waiting != ~0u; ++it) {
    uint32_t kind = it->kind;
    if (kind == kChunkText || kind == kChunkHex) continue;
    UINT o = it->offset;
    if (o >= length) break;
    if (kind == kChunkOpen || kind == kChunkClose) {
      if (waiting < o && !record(o)) return false;
      if (kind == kChunkOpen)
        GroupOpen();
      else
        GroupClose();
      // This must be set before the next record call, so that a position on this very brace passes
      // the test there.
      lastBrace = o;
      if (waiting <= o && !record(o + 1)) return false;
    } else if (kind == kChunkWord && o + 1 < length && IsRtfLetter(data[o + 1])) {
      // Recording comes before FormatWord, so a position on the backslash gets the format without
      // this word.
      if (waiting <= o && !record(o + 1)) return false;
      BYTE c = data[o + 1];
      if (c != 'b' && c != 'c' && c != 'f' && c != 'i' && c != 's' && c != 'u') continue;  // no formatting word
      // The word as the scan reads it: its letters, then any digits, signs and letters.
      UINT j = o + 1;
      while (j < length && IsRtfLetter(data[j])) ++j;
      UINT letters = j - o - 1;
      while (j < length && (kRtfClass[data[j]] & kClsWord)) ++j;
      // For \fs24 at offset 10 this passes the bytes from 11, a length of 4 and 2 letters.
      FormatWord(data + o + 1, j - o - 1, letters);
    }
  }
  if (!record(length)) return false;
  next = done;
  return true;
}

void CRTFFormatList::Finish() {
  // This serves a position at the very end of the data, which the counter reaches but never
  // exceeds. One waiting position is filled in.
  if (next < positions.size()) results[next++] = stack.empty() ? defaults : stack.back();
}

POSFORMAT CRTFFormatList::GetFormatAt(UINT position) const {
  auto it = std::lower_bound(positions.begin(), positions.end(), position);
  // An offset that was not in the list gets the defaults, not the format of its nearest neighbour.
  if (it == positions.end() || *it != position) return defaults;
  return results[static_cast<size_t>(it - positions.begin())];
}

void CRTFFormatList::GroupOpen() {
  if (stack.size() == stack.capacity()) stack.reserve((stack.size() + 512) / 256 * 256);
  stack.push_back(stack.empty() ? defaults : stack.back());
}

void CRTFFormatList::GroupClose() {
  if (!stack.empty()) stack.pop_back();
  if (stack.empty()) stack.push_back(defaults);
}

void CRTFFormatList::ControlWord(const BYTE *word, UINT length, RTF_SCANSTATE &) {
  if (stack.empty()) stack.push_back(defaults);
  ApplyFormatWord(word, length, stack.back());
}

// The caller has already counted the letters, which saves the recount that ControlWord needs.
void CRTFFormatList::FormatWord(const BYTE *word, UINT length, UINT letters) {
  if (stack.empty()) stack.push_back(defaults);
  ApplyFormatWord(word, length, letters, stack.back());
}

// ---- the scans into these emitters ----

DWORD CRTFScanner::Scan(const BYTE *p, UINT length, CRTFFormat &e, UINT codePage, DWORD language) {
  return ScanWith(p, length, e, codePage, language);
}

DWORD CRTFScanner::Scan(const BYTE *p, UINT length, CRTFFormatList &e, UINT codePage, DWORD language) {
  return ScanWith(p, length, e, codePage, language);
}

}  // namespace rtfkit
