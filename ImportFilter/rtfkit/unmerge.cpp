// The un-merge walk: a mode, style, font and Unicode-skip stack per group; text goes to the
// receiver only inside the segment styles' visible text, the hidden number of a QUOTE field's
// instruction becomes a tag.
#include "unmerge.h"

#include <algorithm>
#include <cstring>
#include <win32/nls.h>
#include "rtfout.h"
#include "rtfparser.h"
#include "tables.h"
#include "progress.h"
#include <win32/userinput.h>
#include <win32/user.h>

namespace rtfkit {

// Chunks are offsets into d and copy nothing, so the data must outlive them. For example, "\cs15
// Hi{" gives a word at 0 of length 5, text at 6 of length 2 and an open brace at 8.
void CutUnMergeChunks(const BYTE *d, size_t length, std::vector<UNMERGE_CHUNK> &chunks) {
  chunks.clear();
  auto add = [&](size_t offset, size_t n, uint32_t kind) {
    chunks.push_back({static_cast<uint32_t>(offset), static_cast<uint32_t>(n), kind});
  };
  auto letter = [](BYTE c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  auto digit = [](BYTE c) { return c >= '0' && c <= '9'; };
  size_t i = 0;
  while (i < length) {
    BYTE c = d[i];
    if (c == '\\') {
      // A lone backslash at the end of the data still becomes a chunk; its name is empty, so the
      // walk finds no action for it.
      if (i + 1 >= length) {
        add(i, 1, kChunkWord);
        ++i;
      } else if (d[i + 1] == '\'') {
        // An escape cut off by the end of the data gets a shorter chunk, which the walk drops.
        size_t n = std::min<size_t>(4, length - i);
        add(i, n, kChunkHex);
        i += n;
      } else if (letter(d[i + 1])) {
        size_t j = i + 1;
        while (j < length && letter(d[j])) ++j;
        if (j < length && d[j] == '-') ++j;
        while (j < length && digit(d[j])) ++j;
        add(i, j - i, kChunkWord);
        // One space belongs to the word as its delimiter and is left out of the chunk; a second
        // space is text.
        if (j < length && d[j] == ' ') ++j;
        i = j;
      } else {
        // Taking both bytes together keeps \{ and \} from being read as group braces.
        add(i, 2, kChunkWord);  // a control symbol
        i += 2;
      }
    } else if (c == '{') {
      add(i++, 1, kChunkOpen);
    } else if (c == '}') {
      add(i++, 1, kChunkClose);
    } else if (c == '\r' || c == '\n') {
      // Line breaks in the source are not text, but they split it: one run may arrive as several
      // chunks.
      ++i;
    } else {
      size_t j = i;
      while (j < length && d[j] != '\\' && d[j] != '{' && d[j] != '}' && d[j] != '\r' && d[j] != '\n') ++j;
      add(i, j - i, kChunkText);
      i = j;
    }
  }
}

namespace {

// These bits combine into a group's mode, and SinkOf matches whole combinations, so text under
// kSkipped goes nowhere whatever else is set.
enum : uint32_t { kInSegment = 0x01, kVisible = 0x02, kSkipped = 0x04, kInstruction = 0x08 };

enum class Action {
  Rtf, Hidden, FieldInstruction, FieldResult, IndexEntry, Skip, Style, Font, LineBreak, Tab, EnSpace,
  Character, Unicode, UnicodeSkip
};

// The character is used by Action::Character alone and is 0 in the other entries.
struct KEYWORD {
  const char *name;
  Action action;
  WCHAR character;
};

// Sorted by name (byte order); words not listed have no action.
constexpr KEYWORD kKeywords[] = {
    {"*", Action::Skip, 0},
    {"-", Action::Character, 0x00AD},
    {"\\", Action::Character, '\\'},
    {"_", Action::Character, 0x2011},
    {"bullet", Action::Character, 0x2022},
    {"colortbl", Action::Skip, 0},
    {"column", Action::Tab, 0},
    {"cs", Action::Style, 0},
    {"emdash", Action::Character, 0x2014},
    {"endash", Action::Character, 0x2013},
    {"enspace", Action::EnSpace, 0},
    {"f", Action::Font, 0},
    {"fldinst", Action::FieldInstruction, 0},
    {"fldrslt", Action::FieldResult, 0},
    {"fonttbl", Action::Skip, 0},
    {"info", Action::Skip, 0},
    {"ldblquote", Action::Character, 0x201C},
    {"line", Action::LineBreak, 0},
    {"lquote", Action::Character, 0x2018},
    {"object", Action::Skip, 0},
    {"par", Action::LineBreak, 0},
    {"rdblquote", Action::Character, 0x201D},
    {"row", Action::LineBreak, 0},
    {"rquote", Action::Character, 0x2019},
    {"rsltbmp", Action::Skip, 0},
    {"rsltmerge", Action::Skip, 0},
    {"rsltpict", Action::Skip, 0},
    {"rsltrtf", Action::Skip, 0},
    {"rslttxt", Action::Skip, 0},
    {"rtf", Action::Rtf, 0},
    {"s", Action::Style, 0},
    {"shpgrp", Action::Skip, 0},
    {"stylesheet", Action::Skip, 0},
    {"tab", Action::Tab, 0},
    {"u", Action::Unicode, 0},
    {"uc", Action::UnicodeSkip, 0},
    {"v", Action::Hidden, 0},
    {"wbitmap", Action::Skip, 0},
    {"wbmbitspixel", Action::Skip, 0},
    {"wmetafile", Action::Skip, 0},
    {"xe", Action::IndexEntry, 0},
    {"{", Action::Character, '{'},
    {"}", Action::Character, '}'},
    {"~", Action::Character, 0x00A0},
};

const KEYWORD *FindKeyword(const std::string &name) {
  auto end = std::end(kKeywords);
  auto it = std::lower_bound(std::begin(kKeywords), end, name,
                             [](const KEYWORD &k, const std::string &n) { return std::strcmp(k.name, n.c_str()) < 0; });
  return it != end && name == it->name ? it : nullptr;
}

// The style number of a control word such as \cs15: the decimal number from its first digit.
uint32_t StyleNumber(const char *word) {
  if (word[0] != '\\' || !word[1]) return 0;
  const char *p = word;
  while (*p && (*p < '0' || *p > '9')) ++p;
  uint32_t n = 0;
  // The bound stops after nine significant digits, so n cannot overflow: \cs15 gives 15, and a
  // word without digits gives 0.
  for (; *p >= '0' && *p <= '9' && n < 100000000u; ++p) n = n * 10 + static_cast<uint32_t>(*p - '0');
  return n;
}

// Keeps references to the receiver and the font table, so both must outlive the walker. After each
// chunk currentStyle equals the style of the top group, which is why ChangeStyle can compare
// against it alone.
class CWalkUnMerge {
 public:
  CWalkUnMerge(vRTFUnMerge &receiver, uint32_t source, uint32_t target, const CRTFFontTable &fonts,
               bMultiLangModule *texts)
      : receiver(receiver), source(source), target(target), fonts(fonts), progress(texts) {}

  void Walk(const BYTE *data, const std::vector<UNMERGE_CHUNK> &chunks) {
    // Starting as if a target had just ended makes the first source run open segment 0, and a
    // target run before it opens nothing.
    lastSegmentStyle = target;
    // This bottom entry is never popped, so groups.back() is valid throughout the walk.
    groups.assign(1, GROUP{});
    // A long document shows its progress; the window goes with the walker.
    total = static_cast<uint32_t>(std::min<size_t>(chunks.size(), 0xFFFFFFFFu));
    showing = chunks.size() > kProgressAbove && progress.Start(GetActiveWindow());
    for (size_t index = 0; index < chunks.size(); ++index) {
      const UNMERGE_CHUNK &chunk = chunks[index];
      if (showing && chunk.kind == kChunkOpen) progress.Set(static_cast<uint32_t>(index), total);
      Chunk(data, chunk);
      // The document ends with the brace that closes its group.
      if (chunk.kind == kChunkClose && groups.size() == 1) break;
    }
  }

 private:
  struct GROUP {
    uint32_t mode = 0;
    uint32_t style = 0;
    int32_t font = 0;
    int32_t unicodeSkip = 1;
  };
  enum class Sink { None, Receiver, Id, Instruction };

  void Chunk(const BYTE *data, const UNMERGE_CHUNK &chunk) {
    const char *text = reinterpret_cast<const char *>(data + chunk.offset);
    switch (chunk.kind) {
      case kChunkText: {
        size_t n = chunk.length;
        if (pendingLead && n) {
          // A trail byte written as itself after a lead byte's escape.
          DecodeBytes(static_cast<BYTE>(text[0]));
          ++text;
          --n;
        }
        // Fallback characters of a \u are skipped one byte each.
        size_t skip = std::min<size_t>(n, static_cast<size_t>(toSkip));
        toSkip -= static_cast<int32_t>(skip);
        if (n > skip) TextBytes(text + skip, n - skip);
        break;
      }
      case kChunkHex: {
        // A whole escape counts as one fallback character.
        if (toSkip > 0) {
          --toSkip;
          break;
        }
        if (chunk.length < 4) break;
        int value = 0;
        for (int k = 2; k < 4; ++k) {
          char h = text[k];
          int digit = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10
                      : h >= 'A' && h <= 'F'   ? h - 'A' + 10
                                               : -1;
          // An escape with a bad digit is ignored altogether and leaves a waiting lead byte as it
          // is.
          if (digit < 0) return;
          value = value * 16 + digit;
        }
        DecodeBytes(static_cast<BYTE>(value));
        break;
      }
      case kChunkWord:
        FlushLead();
        // A control word also counts as one fallback character and then has no effect, even if it
        // would change the mode.
        if (toSkip > 0) {
          --toSkip;
          break;
        }
        Word(text, chunk.length);
        break;
      case kChunkOpen:
        FlushLead();
        toSkip = 0;
        groups.push_back(groups.back());
        break;
      case kChunkClose: {
        FlushLead();
        toSkip = 0;
        if (groups.size() < 2) break;  // an unbalanced brace
        uint32_t oldMode = groups.back().mode;
        // The pop comes first because ModeChanged and ChangeStyle must act on the outer group. A
        // tag from a closing field instruction is thus sent before the outer style can begin or
        // end a segment.
        groups.pop_back();
        ModeChanged(oldMode, groups.back().mode);
        ChangeStyle(groups.back().style);
        break;
      }
      default:
        break;
    }
  }

  // The text starts at the backslash, and any delimiting space is already cut off, so whatever
  // follows the name and sign is the parameter. Any non-letter is a one-character name.
  void Word(const char *text, size_t length) {
    std::string name;
    size_t i = 1;
    if (length >= 2 && !((text[1] >= 'a' && text[1] <= 'z') || (text[1] >= 'A' && text[1] <= 'Z'))) {
      name.assign(1, text[1]);
      i = 2;
    } else {
      while (i < length && ((text[i] >= 'a' && text[i] <= 'z') || (text[i] >= 'A' && text[i] <= 'Z'))) name += text[i++];
    }
    bool negative = i < length && text[i] == '-';
    if (negative) ++i;
    // Tells \v from \v0, which would both have the value 0.
    bool hasParameter = i < length;
    int64_t value = 0;
    // Stopping at the limit keeps the 64-bit value from overflowing on long digit strings; the
    // next line clamps it to 31 bits.
    for (; i < length && value < 0x7FFFFFFF; ++i) value = value * 10 + (text[i] - '0');
    int32_t parameter = static_cast<int32_t>(std::min<int64_t>(value, 0x7FFFFFFF)) * (negative ? -1 : 1);
    const KEYWORD *k = FindKeyword(name);
    if (!k) return;
    switch (k->action) {
      case Action::Rtf:
        // Only \rtf1 makes text visible, so nothing reaches the receiver before it; another
        // version marks the group as skipped.
        if (parameter == 1)
          SetBits(kVisible, 0);
        else
          SetBits(kSkipped, kVisible);
        break;
      case Action::Hidden:
        // \v0 ends hidden text: what follows it in the group is visible again.
        if (hasParameter && parameter == 0)
          SetBits(kVisible, 0);
        else
          SetBits(0, kVisible);
        break;
      // Clearing kSkipped undoes the \* that usually stands before \fldinst and would otherwise
      // discard the instruction.
      case Action::FieldInstruction: SetBits(kInstruction, kSkipped); break;
      case Action::FieldResult: SetBits(kSkipped, kVisible); break;
      case Action::IndexEntry: SetBits(kInstruction, 0); break;
      case Action::Skip: SetBits(kSkipped, 0); break;
      case Action::Style: {
        uint32_t s = static_cast<uint32_t>(parameter);
        // A style other than the two sides counts as 0, so its text is outside the segment.
        ChangeStyle(s == source || s == target ? s : 0);
        break;
      }
      case Action::Font: groups.back().font = parameter; break;
      case Action::LineBreak: TextBytes("\r\n", 2); break;
      case Action::Tab: TextBytes("\t", 1); break;
      case Action::EnSpace: TextBytes("\xA0", 1); break;
      case Action::Character:
        // Below 0x80 the keyword's name is the character itself, so it can go out as a byte
        // without conversion.
        if (k->character < 0x80)
          TextBytes(k->name, 1);
        else
          Character(k->character);
        break;
      case Action::Unicode:
        Character(static_cast<WCHAR>(parameter < 0 ? parameter + 65536 : parameter));
        toSkip = groups.back().unicodeSkip;
        break;
      case Action::UnicodeSkip: groups.back().unicodeSkip = std::clamp(parameter, 0, 16); break;
    }
  }

  // Bits in both arguments end up cleared. Changes made here pass through ModeChanged, so a field
  // instruction's start and end are noticed.
  void SetBits(uint32_t set, uint32_t clear) {
    uint32_t old = groups.back().mode;
    groups.back().mode = (old | set) & ~clear;
    ModeChanged(old, groups.back().mode);
  }

  // Hidden text of an instruction inside a segment has kInstruction without kVisible and so goes
  // to the id; visible instruction text is kept apart from it.
  Sink SinkOf(uint32_t mode) const {
    switch (mode) {
      case kInSegment | kVisible: return Sink::Receiver;
      case kInSegment | kInstruction: return Sink::Id;
      case kInSegment | kVisible | kInstruction: return Sink::Instruction;
      default: return Sink::None;
    }
  }

  // Groups nested in an instruction inherit the bit, so the tag is sent only when the outermost
  // one ends. Without hidden text there is no tag.
  void ModeChanged(uint32_t oldMode, uint32_t newMode) {
    if ((oldMode ^ newMode) & kInstruction) {
      if (newMode & kInstruction) {
        instruction.clear();
        id.clear();
      } else if (!id.empty()) {
        receiver.InsertTag(ParseId());
        id.clear();
      }
    }
  }

  // Reads "0x1F" as 31 and " 42" as 42, stopping at the first character that is no digit. Larger
  // numbers keep their low 32 bits, and an id without digits gives 0.
  uint32_t ParseId() const {
    size_t i = 0;
    while (i < id.size() && id[i] == ' ') ++i;
    uint64_t value = 0;
    if (i + 1 < id.size() && id[i] == '0' && (id[i + 1] == 'x' || id[i + 1] == 'X')) {
      for (i += 2; i < id.size(); ++i) {
        char h = id[i];
        int digit = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10
                    : h >= 'A' && h <= 'F'   ? h - 'A' + 10
                                             : -1;
        if (digit < 0) break;
        value = (value << 4 | static_cast<uint64_t>(digit)) & 0xFFFFFFFFu;
      }
    } else {
      for (; i < id.size() && id[i] >= '0' && id[i] <= '9'; ++i) value = (value * 10 + static_cast<uint64_t>(id[i] - '0')) & 0xFFFFFFFFu;
    }
    return static_cast<uint32_t>(value);
  }

  void TextBytes(const char *bytes, size_t n) {
    switch (SinkOf(groups.back().mode)) {
      case Sink::Receiver: receiver.TextA(bytes, n); break;
      case Sink::Id: Grow(id, n).append(bytes, n); break;
      case Sink::Instruction: Grow(instruction, n).append(bytes, n); break;
      case Sink::None: break;
    }
  }

  void Character(WCHAR c) {
    switch (SinkOf(groups.back().mode)) {
      case Sink::Receiver: receiver.TextW(&c, 1); break;
      case Sink::Id:
      case Sink::Instruction: {
        char b = '?';
        // The id and instruction buffers hold bytes. A character that needs two bytes does not fit
        // into b, so the call fails and '?' stands in for it.
        if (WideCharToMultiByte(CP_ACP, 0, &c, 1, &b, 1, nullptr, nullptr) != 1) b = '?';
        TextBytes(&b, 1);
        break;
      }
      case Sink::None: break;
    }
  }

  static std::string &Grow(std::string &buffer, size_t n) {
    if (buffer.capacity() < buffer.size() + n) buffer.reserve(buffer.size() + n + 256);
    return buffer;
  }

  UINT CodePage() const {
    UINT cp = fonts.GetCodePage(groups.back().font);
    // An entry in the font table may have code page 0, and so may the document; the system's ANSI
    // code page then decides.
    return cp ? cp : GetACP();
  }

  // A byte of a hex escape: a lead byte of a double-byte code page waits for its trail byte.
  void DecodeBytes(BYTE b) {
    // Dropping the lead byte here keeps it from pairing with a later byte once text is wanted
    // again.
    if (SinkOf(groups.back().mode) == Sink::None) {
      pendingLead = false;
      return;
    }
    UINT cp = CodePage();
    char bytes[2];
    int n = 0;
    if (pendingLead) {
      bytes[n++] = static_cast<char>(lead);
      pendingLead = false;
    } else if (IsDBCSLeadByteEx(cp, b)) {
      lead = b;
      pendingLead = true;
      return;
    }
    bytes[n++] = static_cast<char>(b);
    WCHAR out[2] = {};
    int got = MultiByteToWideChar(cp, 0, bytes, n, out, 2);
    if (got <= 0) {
      out[0] = 0xFFFD;
      got = 1;
    }
    for (int k = 0; k < got; ++k) Character(out[k]);
  }

  // A lead byte without its trail byte stands for no character.
  void FlushLead() {
    // Called before each control word and brace is handled, so the replacement character still
    // goes out under the mode in which the lead byte was read.
    if (pendingLead) {
      pendingLead = false;
      Character(0xFFFD);
    }
  }

  // Turns style changes into segment events. With source 15 and target 16, the runs 15, 16, 15
  // give BeginSource(0), then EndSource(0) and BeginTarget(0), then EndTarget(0) and
  // BeginSource(1).
  void ChangeStyle(uint32_t s) {
    GROUP &top = groups.back();
    if (s == currentStyle) return;
    // In a skipped group, such as the style sheet with its own \cs15 entries, the style is
    // recorded but no segment starts or ends.
    if (!(top.mode & kSkipped)) {
      // Style 0 leaves lastSegmentStyle alone, so a source run interrupted by unstyled text goes
      // on as the same segment.
      if (s != 0 && s != lastSegmentStyle) {
        if (lastSegmentStyle == source) {
          receiver.EndSource(count - 1);
          receiver.BeginTarget(count - 1);
        } else if (lastSegmentStyle == target) {
          if (count > 0) receiver.EndTarget(count - 1);
          receiver.BeginSource(count);
          ++count;
        }
        lastSegmentStyle = s;
      }
      // Text of a side counts from the first segment's start: a target run before it is no side.
      if (s != 0 && (s == source || s == target) && count > 0)
        SetBits(kInSegment, 0);
      else
        SetBits(0, kInSegment);
    }
    currentStyle = s;
    groups.back().style = s;
  }

  static constexpr size_t kProgressAbove = 30000;
  vRTFUnMerge &receiver;
  uint32_t source, target;
  const CRTFFontTable &fonts;
  CProgressThread progress;
  uint32_t total = 0;
  bool showing = false;
  std::vector<GROUP> groups;
  uint32_t currentStyle = 0, lastSegmentStyle = 0;
  // Counts the source segments begun, so the current segment's index is count - 1.
  int count = 0;
  int32_t toSkip = 0;
  bool pendingLead = false;
  BYTE lead = 0;
  std::string instruction, id;
};

}  // namespace

HRESULT UnMerge(const char *sourceStyle, const char *targetStyle, IStream *stream, vRTFUnMerge &receiver,
                bMultiLangModule *texts) {
  CRTFParser parser;
  HRESULT hr = parser.Load(stream);
  if (FAILED(hr)) return hr;
  char word[64];
  // The review document's segment styles are character or paragraph styles.
  if (!parser.FindStyleControlWord(sourceStyle, word, sizeof word, true)) return S_FALSE;
  // The number is taken out at once because the next look-up reuses the buffer.
  uint32_t source = StyleNumber(word);
  if (!parser.FindStyleControlWord(targetStyle, word, sizeof word, true)) return S_FALSE;
  uint32_t target = StyleNumber(word);
  CRTFFontTable fonts;
  // The font table must be complete before the walk, which asks it for the code page of each hex
  // escape it decodes.
  fonts.Build(parser);
  std::vector<UNMERGE_CHUNK> chunks;
  // The chunks point into the parser's data, so the parser has to stay alive until Walk returns.
  CutUnMergeChunks(parser.Data(), parser.Length(), chunks);
  CWalkUnMerge walker(receiver, source, target, fonts, texts);
  walker.Walk(parser.Data(), chunks);
  return S_OK;
}

// Takes the style names from the writer, so reading back looks for the same names that the writer
// holds.
HRESULT UnMerge(const CRTFSegmentOut &writer, IStream *stream, vRTFUnMerge &receiver, bMultiLangModule *texts) {
  return UnMerge(writer.SourceStyleName(), writer.TargetStyleName(), stream, receiver, texts);
}

}  // namespace rtfkit
