// The 8-bit RTF text reader of the memory segments and the chopper into text and code pieces.
#include "chop.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <win32/nls.h>
#include "corrections.h"
#include "rtfclass.h"
#include "rtfout.h"

namespace rtfkit::segment {
namespace {

// Turns RTF-coded segment text into bytes and splits these into text and code pieces.
// MakeSegmentBytes makes the bytes, CRTFTextReader::Read walks them and reports each token to an
// emitter with the number of source bytes it covers, and CChopRTF joins neighbours of one kind and
// writes them out in Finish. Piece offsets are sums of those byte counts, so a branch of Read that
// reports a wrong length shifts the pieces after it. The order is Reset, Attach, Read, Finish, as
// in ChopSegment and WriteSegmentSide.
struct READER_WORD {
  std::string_view word;
  const char16_t *replacement;  // null: a code word
  uint32_t flags;
};
// Names are compared whole, so the order of entries does not matter. A non-empty replacement
// becomes text, an empty one leaves the word as code without effect, and a null one changes the
// reader's state through its flags.
constexpr READER_WORD kWords[] = {
    {"line", u"\n", 0},
    {"enspace", u"\u00A0", 0},
    {"qmspace", u"", 0},
    {"bullet", u"\u2022", 0},
    {"emdash", u"\u2014", 0},
    {"endash", u"\u2013", 0},
    {"ldblquote", u"\u201C", 0},
    {"rdblquote", u"\u201D", 0},
    {"lquote", u"\u2018", 0},
    {"rquote", u"\u2019", 0},
    {"tab", u"\t", 0},
    {"column", u"\t", 0},
    {"row", u"\r\n", 0},
    {"par", u"\r\n", 0},
    {"pict", nullptr, CRTFTextReader::kPicture},
    {"sect", u"\r\n", 0},
    {"v", nullptr, CRTFTextReader::kHiddenText},
    {"xe", nullptr, CRTFTextReader::kIndexEntry},
    {"field", u"", 0},
    {"fldrslt", nullptr, CRTFTextReader::kFieldResult},
    {"lang", nullptr, CRTFTextReader::kLanguage},
    {"shpgrp", nullptr, CRTFTextReader::kObject},
    {"wbitmap", nullptr, CRTFTextReader::kPicture},
    {"wbmbitspixel", nullptr, CRTFTextReader::kPicture},
    {"wmetafile", nullptr, CRTFTextReader::kPicture},
    {"rsltbmp", nullptr, CRTFTextReader::kObject},
    {"rsltmerge", nullptr, CRTFTextReader::kObject},
    {"rsltpict", nullptr, CRTFTextReader::kObject},
    {"rsltrtf", nullptr, CRTFTextReader::kObject},
    {"rslttxt", nullptr, CRTFTextReader::kObject},
    {"object", nullptr, CRTFTextReader::kObject},
    {"f", nullptr, CRTFTextReader::kFont},
};

int HexDigit(BYTE c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes from `at` that the fallback of a \uN takes: `count` characters, each a byte, an
// escape or a control word (with its parameter and delimiter); a brace ends it early.
size_t FallbackLength(const BYTE *bytes, size_t length, size_t at, uint32_t count) {
  size_t i = at;
  for (; count && i < length && bytes[i] != '{' && bytes[i] != '}'; --count) {
    if (bytes[i] != '\\' || i + 1 >= length) {
      ++i;
    } else if (bytes[i + 1] == '\'') {
      // An escape cut off by the end of the bytes must not carry the index past them, since the
      // caller adds this length to its own position.
      i = std::min(i + 4, length);
    } else if (IsRtfLetter(bytes[i + 1])) {
      // Passes the backslash and the first letter; the rest of the name, its parameter and one
      // delimiter follow, and the whole counts as a single fallback character.
      i += 2;
      while (i < length && (kRtfClass[bytes[i]] & kClsWord)) ++i;
      if (i < length && (kRtfClass[bytes[i]] & kClsDelimiter)) ++i;
    } else {
      i += 2;
    }
  }
  return i - at;
}

WCHAR ByteToChar(BYTE b, UINT codePage) {
  if (b < 0x80) return b;
  char in = static_cast<char>(b);
  WCHAR out = 0;
  // Code page 0 is the system's ANSI page. With 1252 the byte 0x93 becomes U+201C; a byte that
  // does not convert keeps its own value.
  if (MultiByteToWideChar(codePage, 0, &in, 1, &out, 1) != 1) return b;
  return out;
}

}  // namespace

size_t MakeSegmentBytes(const WCHAR *text, size_t length, std::string &bytes) {
  bytes.clear();
  char buffer[16];
  for (size_t i = 0; i < length; ++i) {
    char16_t c = text[i];
    if (c < 128) {
      bytes += static_cast<char>(c);
    } else if (c < 256) {
      std::snprintf(buffer, sizeof buffer, "\\'%02x", static_cast<unsigned>(c));
      bytes += buffer;
    } else {
      std::snprintf(buffer, sizeof buffer, "\\u%d?", static_cast<int>(c));
      bytes += buffer;
    }
  }
  return bytes.size();
}

UINT AnsiCodePageOf(int32_t language) {
  WCHAR buffer[16] = {};
  if (language <= 0 || GetLocaleInfoW(static_cast<LCID>(language), LOCALE_IDEFAULTANSICODEPAGE, buffer, 16) <= 0)
    return 0;
  UINT value = 0;
  // The locale answers with decimal digits: 1252 builds up as 1, 12, 125, 1252. An answer without
  // digits gives 0.
  for (const WCHAR *p = buffer; *p >= '0' && *p <= '9'; ++p) value = value * 10 + static_cast<UINT>(*p - '0');
  return value;
}

bool CRTFTextReader::Hiding() const {
  // A field result counts as visible even inside a hidden or starred group, so the text a field
  // shows stays editable; only a picture or object within it is still hidden.
  if (state & kFieldResult) return (state & (kPicture | kObject)) != 0;
  return (state & (kHiddenText | kIndexEntry | kDestination | kPicture | kObject)) != 0;
}

uint32_t CRTFTextReader::Read(const BYTE *bytes, size_t length, vEmitText &emitter) {
  struct SAVED {
    uint32_t state;
    UINT codePage;
    uint32_t fallback;
  };
  // Flags, code page and fallback count belong to a group: each opening brace saves them and the
  // matching closing brace brings them back.
  std::vector<SAVED> stack;
  state = 0;
  codePage = 0;
  uint32_t fallback = 1;  // \ucN of the current group
  size_t i = 0;
  auto n32 = [](size_t n) { return static_cast<uint32_t>(n); };
  if (emitter.Continue()) {
    while (i < length) {
      const BYTE b = bytes[i];
      if (b == '{') {
        stack.push_back({state, codePage, fallback});
        emitter.GroupOpen();
        emitter.EmitCode(1);
        ++i;
      } else if (b == '}') {
        if (stack.empty()) {
          // A closing brace without an opening one returns to the starting values instead of
          // reading an empty stack.
          state = 0;
          codePage = 0;
          fallback = 1;
        } else {
          state = stack.back().state;
          codePage = stack.back().codePage;
          fallback = stack.back().fallback;
          stack.pop_back();
        }
        emitter.GroupClose();
        emitter.EmitCode(1);
        ++i;
      } else if (b == '\\') {
        if (i + 1 >= length) {  // a backslash at the end: nothing follows
          emitter.EmitCode(1);
          ++i;
        } else {
          const BYTE next = bytes[i + 1];
          if (next == '\'') {
            int high = i + 2 < length ? HexDigit(bytes[i + 2]) : -1;
            int low = i + 3 < length ? HexDigit(bytes[i + 3]) : -1;
            if (high < 0 || low < 0) {
              emitter.EmitCode(2);  // no two digits: nothing past the bytes is read
              i += 2;
            } else {
              if (Hiding())
                emitter.EmitCode(4);
              else
                emitter.EmitChar(ByteToChar(static_cast<BYTE>(high * 16 + low), codePage), 4);
              i += 4;
            }
          } else if (next == '\\' || next == '{' || next == '}') {
            if (Hiding())
              emitter.EmitCode(2);
            else
              emitter.EmitChar(next, 2);
            i += 2;
          } else if (next == 'u' && i + 2 < length && bytes[i + 2] >= '0' && bytes[i + 2] <= '9') {
            size_t end = i + 2;
            while (end < length && (kRtfClass[bytes[end]] & kClsWord)) ++end;
            const int32_t number = ParseRtfNumber(bytes + i + 2, n32(end - i - 2));
            // The escape with its delimiter and its fallback is the one character.
            if (end < length && (kRtfClass[bytes[end]] & kClsDelimiter)) ++end;
            const size_t source = end - i + FallbackLength(bytes, length, end, fallback);
            if (Hiding())
              emitter.EmitCode(n32(source));
            else
              emitter.EmitChar(static_cast<uint16_t>(number), n32(source));
            i += source;
          } else if (IsRtfLetter(next)) {
            size_t nameEnd = i + 1;
            while (nameEnd < length && IsRtfLetter(bytes[nameEnd])) ++nameEnd;
            size_t end = nameEnd;
            while (end < length && (kRtfClass[bytes[end]] & kClsWord)) ++end;
            std::string_view name(reinterpret_cast<const char *>(bytes + i + 1), nameEnd - i - 1);
            if (name == "uc" && end > nameEnd) {
              const int32_t count = ParseRtfNumber(bytes + nameEnd, n32(end - nameEnd));
              fallback = static_cast<uint32_t>(count < 0 ? 0 : count > 16 ? 16 : count);
            }
            // Passes a pointer into the bytes with no NUL behind the word; the length covers the
            // name and its parameter.
            emitter.ControlWord(name.data(), n32(end - i - 1));
            const READER_WORD *found = nullptr;
            for (const auto &w : kWords)
              if (w.word == name) {
                found = &w;
                break;
              }
            const bool space = end < length && (kRtfClass[bytes[end]] & kClsDelimiter);
            // The delimiter belongs to the word: "\tab " is 5 source bytes for one tab character.
            // While hiding, the same word is code, so it cannot bring text into a hidden part.
            if (found && found->replacement && *found->replacement && !found->flags && !Hiding()) {
              const auto *r = reinterpret_cast<const WCHAR *>(found->replacement);
              emitter.EmitText(r, n32(std::char_traits<char16_t>::length(found->replacement)),
                               n32(end - i + (space ? 1 : 0)));
              i = end + (space ? 1 : 0);
            } else {
              emitter.EmitCode(n32(end - i));
              if (found) {
                // Flags are only ever added here; they go when a closing brace restores the saved
                // state.
                state |= found->flags;
                const int32_t number = ParseRtfNumber(bytes + nameEnd, n32(end - nameEnd));
                if (found->flags & kLanguage) codePage = emitter.SetLanguage(number);
                // The function is optional, and calling an empty std::function would throw.
                if ((found->flags & kFont) && fontCodePage) codePage = fontCodePage(number);
              }
              i = end;
              if (space) {
                emitter.EmitCode(1);
                ++i;
              }
            }
          } else if (next == '*') {
            // Hides what follows up to the end of the group, except in a field result.
            state |= kDestination;
            emitter.EmitCode(2);
            i += 2;
          } else if ((next == '-' || next == '_' || next == '~') && !Hiding()) {
            // Soft hyphen, non-breaking hyphen and non-breaking space; while hiding, these three
            // fall through to the code branch.
            emitter.EmitChar(next == '-' ? 0x00AD : next == '_' ? 0x2011 : 0x00A0, 2);
            i += 2;
          } else {
            emitter.EmitCode(2);
            i += 2;
          }
        }
      } else if ((kRtfClass[b] & kClsIgnored) || Hiding()) {
        emitter.EmitCode(1);
        ++i;
      } else {
        // The byte is passed on without a code page. MakeSegmentBytes writes anything from 128 up
        // as an escape, so its output has only ASCII here.
        emitter.EmitChar(b, 1);
        ++i;
      }
      if (!emitter.Continue()) break;
    }
  }
  // Sent even when the emitter stopped early. It covers no source bytes, so the chopper's pieces
  // do not change.
  emitter.EmitChar(0, 0);
  return emitter.End();
}

// ---- the chopper ----

void CChopRTF::Reset(const char *keptCode, size_t keptLength, const REPLACEMENT *records, size_t count) {
  // One empty code piece is there from the start, so pieces[current] is valid before anything is
  // emitted. textIndex runs parallel to pieces and must grow with it.
  pieces.assign(1, SASF{0, 0, kPieceCode});
  texts.clear();
  textIndex.assign(1, -1);
  current = 0;
  pending.clear();
  keepCode = keptCode != nullptr;
  kept.assign(keptCode ? keptCode : "", keptCode ? keptLength : 0);
  replacements.clear();
  replacementTexts.clear();
  for (size_t i = 0; records && i < count; ++i) {
    REPLACEMENT r = records[i];
    if (r.text) {
      replacementTexts.emplace_back(r.text);
      // The text is copied and the record pointed at the copy. A deque leaves its elements in
      // place when it grows at the end; in a vector, short strings would move and the stored
      // pointers would dangle.
      r.text = replacementTexts.back().c_str();
    }
    replacements.push_back(r);
  }
}

// Extends the current piece or begins the next one where it ends, so the pieces cover the bytes
// without gaps. The bytes ab{c} give text 0 to 1, code at 2, text at 3 and code at 4.
void CChopRTF::Grow(uint32_t kind, uint32_t sourceLength) {
  if (!sourceLength) return;
  if (pieces.empty()) Reset(nullptr, 0, nullptr, 0);
  SASF &piece = pieces[current];
  if (piece.kind == kind) {
    piece.length += sourceLength;
    return;
  }
  // Only the initial piece can be empty, as later ones are made with a length above zero.
  if (piece.length == 0) {  // an empty piece takes the other kind
    piece.kind = kind;
    piece.length = sourceLength;
  } else {
    pieces.push_back(SASF{piece.start + piece.length, sourceLength, kind});
    textIndex.push_back(-1);
    ++current;
  }
  if (kind == kPieceText && textIndex[current] < 0) {
    textIndex[current] = static_cast<int>(texts.size());
    texts.emplace_back();
  }
}

void CChopRTF::EmitChar(uint32_t character, uint32_t sourceLength) {
  Grow(kPieceText, sourceLength);
  // A zero character still lengthens the piece but adds no text. The index is checked because a
  // call with source length 0 leaves the current piece as it was, possibly code.
  if (character && !texts.empty() && textIndex[current] >= 0)
    texts[static_cast<size_t>(textIndex[current])].push_back(static_cast<char16_t>(character));
}

void CChopRTF::EmitText(const WCHAR *text, uint32_t length, uint32_t sourceLength) {
  Grow(kPieceText, sourceLength);
  if (length && !texts.empty() && textIndex[current] >= 0)
    texts[static_cast<size_t>(textIndex[current])].append(text, length);
}

void CChopRTF::EmitCode(uint32_t sourceLength) { Grow(kPieceCode, sourceLength); }

void CChopRTF::Finish() {
  if (pieces.empty()) Reset(nullptr, 0, nullptr, 0);
  // The last piece may be an empty code piece (a segment without bytes): it writes nothing.
  if (!writer) return;
  // Corrections go into a copy, so Texts() still gives the uncorrected text afterwards.
  std::vector<std::u16string> runs = texts;
  if (!replacements.empty()) {
    if (runs.empty()) {  // a text of tags only: a correction goes after them
      runs.emplace_back();
    }
    ApplyCorrectionsToRuns(runs, segment, side, replacements.data(), replacements.size());
  }
  bool runsWritten = false;
  for (size_t p = 0; p < pieces.size(); ++p) {
    const SASF &piece = pieces[p];
    if (piece.kind == kPieceText) {
      const std::u16string &run = runs[static_cast<size_t>(textIndex[p])];
      writer->WriteText(run.data(), run.size());
      runsWritten = true;
    } else if (piece.length) {
      // Segment 3, piece 2 gives 3 x 65536 + 2 = 196610. The index counts text pieces too, so tag
      // numbers within a segment have gaps.
      const uint32_t id = static_cast<uint32_t>(segment) * 65536u + static_cast<uint32_t>(p);
      if (keepCode) {
        // Both limits are needed: with start held to the size of kept, the subtraction on the next
        // line cannot wrap around.
        size_t start = std::min<size_t>(piece.start, kept.size());
        size_t n = std::min<size_t>(piece.length, kept.size() - start);
        writer->WriteTagField(id, kept.data() + start, n);
      } else {
        writer->WriteTagField(id, nullptr, 0);
      }
    }
  }
  // With no text piece the loop has written tags only; a correction put into the run added above
  // is written here, after them.
  if (!runsWritten && !runs.empty()) writer->WriteText(runs[0].data(), runs[0].size());
}

// The pieces afterwards are offsets into bytes, so the caller must keep that string unchanged as
// long as it uses them.
void ChopSegment(CRTFTextReader &reader, CChopRTF &chopper, const WCHAR *text, size_t length, std::string &bytes) {
  MakeSegmentBytes(text, length, bytes);
  chopper.Reset(nullptr, 0, nullptr, 0);
  chopper.Attach(nullptr, 0, 0);
  reader.Read(reinterpret_cast<const BYTE *>(bytes.data()), bytes.size(), chopper);
  chopper.Finish();
}

void WriteSegmentSide(CRTFOut &writer, CRTFTextReader &reader, CChopRTF &chopper, const WCHAR *text,
                      size_t length, int segmentNumber, int side, std::string &bytes, bool showCode,
                      const REPLACEMENT *records, size_t count) {
  MakeSegmentBytes(text, length, bytes);
  // The chopper copies the bytes as kept code, so they must be complete before this call; a null
  // pointer makes it write tag fields without their code.
  chopper.Reset(showCode ? bytes.data() : nullptr, bytes.size(), records, count);
  chopper.Attach(&writer, segmentNumber, side);
  reader.Read(reinterpret_cast<const BYTE *>(bytes.data()), bytes.size(), chopper);
  chopper.Finish();
  // The chopper outlives this call, so it must not hold on to the caller's writer.
  chopper.Attach(nullptr, 0, 0);
}

}  // namespace rtfkit::segment
