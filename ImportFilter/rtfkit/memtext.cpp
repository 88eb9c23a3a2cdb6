// The reader of translation-memory text exports.
#include "memtext.h"

#include "streams/textfile.h"

namespace rtfkit {
namespace {

// Turns an export's bytes into UTF-16 text and then into records that hold offsets into that text,
// not copies of it. SplitUnits runs ReadTagLine on each line to build the records, and
// PairSegments goes by their types alone and answers with indices into the record list. So the
// text must outlive the use of the records, and the list must keep its order while pairs are in
// use. ParseStyleSheet stands apart: it reads style sheet text and hands matching style words to
// the converter it is given.
bool IsAsciiLetter(WCHAR c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsAsciiDigit(WCHAR c) { return c >= '0' && c <= '9'; }
bool IsBreak(WCHAR c) { return c == '\r' || c == '\n'; }

// The export's marker value for the byte-order mark the text file found.
DWORD MarkerOf(const CTextFile &file) {
  switch (file.GetMark()) {
    case CTextFile::kUtf16Mark:
      return kMarkerUtf16;
    case CTextFile::kUtf8Mark:
      return kMarkerUtf8;
    default:
      return 0;
  }
}

}  // namespace

// Decoding and reading go through the class library's text file, the one decoder of the
// system's text files.
std::u16string DecodeText(const std::string &bytes, DWORD *marker) {
  CTextFile file;
  file.Decode(reinterpret_cast<const BYTE *>(bytes.data()), bytes.size());
  if (marker) *marker = MarkerOf(file);
  // The length is passed along, so NUL characters stay in the result; SplitUnits stops at the
  // first one.
  return std::u16string(file.Text(), file.Length());
}

bool ReadFileStart(const WCHAR *path, size_t count, std::string &bytes) {
  bytes.clear();
  if (!path || !*path) return false;
  CTextFile file;
  if (!file.Load(path, static_cast<long long>(count))) return false;
  bytes.assign(file.Bytes().begin(), file.Bytes().end());
  return true;
}

bool LoadTextFile(const WCHAR *path, std::u16string &text, DWORD *marker, bool *utf8) {
  // The outputs are reset before the path is checked, so a failure leaves empty text and zero
  // flags.
  text.clear();
  if (marker) *marker = 0;
  if (utf8) *utf8 = false;
  if (!path || !*path) return false;
  CTextFile file;
  if (!file.Load(path, -1)) return false;
  text.assign(file.Text(), file.Length());
  if (marker) *marker = MarkerOf(file);
  // A file with a UTF-8 mark leaves this false; its mark shows only in *marker.
  if (utf8) *utf8 = file.GetMark() == CTextFile::kNoMark && file.GetEncoding() == CTextFile::kUtf8;
  return true;
}

// For "<Seg L=EN-US>Hello" the name ends at 4, the value starts at 7 and is 5 long, *afterTag is
// 13 and the result is 8.
uint32_t ReadTagLine(const WCHAR *line, uint32_t length, uint32_t *afterTag, uint32_t *languageStart,
                     uint32_t *languageLength) {
  *afterTag = *languageStart = *languageLength = 0;
  if (!length || line[0] != '<') return 0;
  uint32_t i = 1;
  bool closing = false;
  if (i < length && line[i] == '/') {
    closing = true;
    ++i;
  }
  if (i >= length || !IsAsciiLetter(line[i])) return 0;
  uint32_t nameStart = i;
  while (i < length && (IsAsciiLetter(line[i]) || IsAsciiDigit(line[i]) || line[i] > 0xFF)) ++i;
  uint32_t nameLength = i - nameStart;
  static const char *const kNames[] = {"RTF", "FontTable", "StyleSheet", "TrU", "CrD", "CrU", "Txt", "Seg"};
  uint32_t type = 0;
  for (uint32_t k = 0; k < 8 && !type; ++k) {
    const char *entry = kNames[k];
    uint32_t m = 0;
    while (m < nameLength && entry[m] && line[nameStart + m] == static_cast<WCHAR>(entry[m])) ++m;
    // The tag's name only has to be used up, so a shortened name takes the first entry it begins:
    // Cr gives CrD, type 5.
    if (m == nameLength) type = k + 1;
  }
  uint32_t gt = i;
  while (gt < length && line[gt] != '>') ++gt;
  if (gt >= length) return 0;
  if (type == kRecSeg) {
    for (uint32_t k = i; k + 1 < gt; ++k) {
      if (line[k] != 'L' || line[k + 1] != '=') continue;
      uint32_t start = k + 2, end = start;
      while (end < gt && line[end] != ' ' && line[end] != '\t') ++end;
      *languageStart = start;
      *languageLength = end - start;
      // The search goes on behind the value, so the last L= before the '>' wins.
      k = end > k ? end - 1 : k;
    }
  }
  *afterTag = gt + 1;
  return type | (closing ? static_cast<uint32_t>(kRecClosing) : 0u);
}

std::vector<TAG_RECORD> SplitUnits(const WCHAR *text, uint32_t length) {
  std::vector<TAG_RECORD> records;
  if (!length || IsBreak(text[0])) return records;
  // Becomes the first record when a tag line is found: type 0, covering whatever stands before
  // that line, often nothing.
  TAG_RECORD pending{0, 0, 0, 0, 0};
  uint32_t pos = 0, breakLength = 0;
  while (pos < length && text[pos] != 0) {
    uint32_t lineStart = pos, end = pos;
    while (end < length && text[end] != 0 && !IsBreak(text[end])) ++end;
    uint32_t after = 0, languageStart = 0, languageLength = 0;
    uint32_t type = ReadTagLine(text + lineStart, end - lineStart, &after, &languageStart, &languageLength);
    if (type) {
      // Breaks before the tag line, blank lines included, are cut from the content: in
      // "<TrU>\n<Seg L=EN>Hi\n\n</TrU>" the Seg content starts at 16 and is 2 long.
      uint32_t contentEnd = lineStart - breakLength;
      pending.contentLength = contentEnd > pending.contentStart ? contentEnd - pending.contentStart : 0;
      records.push_back(pending);
      pending = {lineStart + after, 0, type, languageLength ? lineStart + languageStart : lineStart, languageLength};
    }
    uint32_t next = end;
    while (next < length && IsBreak(text[next])) ++next;
    breakLength = next - end;
    pos = next;
  }
  return records;
}

std::vector<SEG_PAIR> PairSegments(const std::vector<TAG_RECORD> &records) {
  std::vector<SEG_PAIR> pairs;
  bool inUnit = false;    // a TrU is open
  bool implicit = false;  // the last pair stands outside any unit
  int filled = 2;         // Seg records taken by the current unit (2: none can join it)
  for (size_t i = 0; i < records.size(); ++i) {
    uint32_t type = records[i].type;
    if (type == kRecTrU) {
      inUnit = true;
      filled = 0;
    } else if (type == (kRecTrU | kRecClosing)) {
      inUnit = false;
      filled = 2;
    } else if (type == kRecSeg) {
      // Inside a unit filled stays at 2 after the target, so a third Seg is passed over.
      if (!inUnit && filled >= 2) filled = 0;  // outside units: pairs in file order
      if (filled == 0) {
        pairs.push_back({static_cast<int32_t>(i), -1});
        implicit = !inUnit;
        filled = 1;
      } else if (filled == 1) {
        pairs.back().target = static_cast<int32_t>(i);
        filled = 2;
      }
    }
  }
  // Outside units a last Seg without a partner makes no pair.
  if (!pairs.empty() && implicit && pairs.back().target < 0) pairs.pop_back();
  return pairs;
}

// In "{\St \cs1 {\StN Mark}}" the word cs1 is noted at depth 1, Mark is gathered as the name, and
// the last brace drops the depth to 0, below that level. Only then is the name compared, because
// it follows the word.
void ParseStyleSheet(CRTFParser &converter, const std::vector<std::u16string> &utStyles, const WCHAR *text,
                     uint32_t length) {
  int depth = 0, level = 0;
  std::u16string name;
  std::string styleWord;
  uint32_t i = 0;
  while (i < length) {
    WCHAR c = text[i];
    if (c == '\n') {
      // Each line starts afresh, so text and unbalanced braces of one line do not spoil the name
      // and depth of the next.
      depth = 0;
      name.clear();
      ++i;
    } else if (c == '{') {
      ++depth;
      uint32_t k = i + 1;
      while (k < length && text[k] != '{' && text[k] != '}' && text[k] != '\\') ++k;
      if (k < length && text[k] != '\\') {
        i = k;  // the brace is read next
      } else if (k + 2 < length && text[k + 1] == 'S' && text[k + 2] == 't') {
        uint32_t m = k + 1;
        while (m < length && IsAsciiLetter(text[m])) ++m;
        i = m + 1;
      } else {
        i += 2;
      }
    } else if (c == '\\') {
      uint32_t m = i + 1;
      std::string word;
      while (m < length && (IsAsciiLetter(text[m]) || IsAsciiDigit(text[m])) && word.size() < 255)
        word += static_cast<char>(text[m++]);
      if (word.compare(0, 2, "cs") == 0) {
        styleWord = word;
        level = depth;
      }
      // A backslash without a word behind it still moves on by one, or the loop would not end.
      i = m > i + 1 ? m : i + 1;
    } else if (c == '}') {
      --depth;
      if (depth < level && !styleWord.empty()) {
        for (const auto &style : utStyles) {
          if (style == name) {
            converter.AddControlWord(styleWord, 0x20000);
            break;
          }
        }
        styleWord.clear();
      }
      ++i;
    } else {
      if (!(c == ' ' && name.empty()) && name.size() < 256 && c != '\r') name += c;
      ++i;
    }
  }
}

}  // namespace rtfkit
