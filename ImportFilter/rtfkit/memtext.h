// Reading translation-memory text exports: the whole file decoded as text, its tag records
// (one per tag line), the segment pairs of its translation units and the UT styles its style
// sheet declares.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include <win32/types.h>
#include "rtfparser.h"

namespace rtfkit {

// Record types; kClosing is added for a closing tag.
enum : uint32_t {
  kRecNone = 0,
  kRecRtf = 1,
  kRecFontTable = 2,
  kRecStyleSheet = 3,
  kRecTrU = 4,
  kRecCrD = 5,
  kRecCrU = 6,
  kRecTxt = 7,
  kRecSeg = 8,
  kRecClosing = 0x80000000u,
};

struct TAG_RECORD {
  uint32_t contentStart, contentLength, type, languageStart, languageLength;
};
static_assert(sizeof(TAG_RECORD) == 20);

// The encoding markers of a decoded file.
enum : DWORD { kMarkerUtf16 = 0xFEFF, kMarkerUtf8 = 0xBFBBEF };

// Decodes bytes: after FF FE as UTF-16LE, after EF BB BF as UTF-8, without a mark as UTF-8
// when the bytes are valid UTF-8, else through the ANSI code page. The marker tells the mark.
std::u16string DecodeText(const std::string &bytes, DWORD *marker);
// The whole file decoded; false when it cannot be read. *utf8, when given, tells a file
// without a mark that was decoded as UTF-8.
bool LoadTextFile(const WCHAR *path, std::u16string &text, DWORD *marker, bool *utf8 = nullptr);
// Up to `count` bytes from the start of the file; false when it cannot be read.
bool ReadFileStart(const WCHAR *path, size_t count, std::string &bytes);

// A line that is a tag line: its type (with kRecClosing), the offset after its '>' and the
// value of "L=" (start and length; 0 and 0 without one). 0 when it is no tag line.
uint32_t ReadTagLine(const WCHAR *line, uint32_t length, uint32_t *afterTag, uint32_t *languageStart,
                     uint32_t *languageLength);
// The tag records of the text, in order; the content of the last tag line is not taken.
std::vector<TAG_RECORD> SplitUnits(const WCHAR *text, uint32_t length);

// A segment pair: the indices of its source and target Seg records (-1: none).
struct SEG_PAIR {
  int32_t source = -1, target = -1;
};
// Pairs inside each translation unit: its first Seg record is the source, its second the
// target, later ones are left out. Seg records outside any unit pair up in file order.
std::vector<SEG_PAIR> PairSegments(const std::vector<TAG_RECORD> &records);

// Adds the cs word of every style of the style sheet text whose name is one of the UT
// styles to the converter, with the tag bit.
void ParseStyleSheet(CRTFParser &converter, const std::vector<std::u16string> &utStyles, const WCHAR *text,
                     uint32_t length);

}  // namespace rtfkit
