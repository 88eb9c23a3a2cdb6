// Transit language files read into runs: the segment markers (U+F8FF opens the first
// segment, U+EFFF every later one, U+EF00 closes one), the text and markup runs inside each
// segment, the quick test of scoring, and the checks' text of one segment.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include <win32/com.h>

namespace transit {

inline constexpr char16_t kFirstOpen = 0xF8FF;
inline constexpr char16_t kOpen = 0xEFFF;
inline constexpr char16_t kClose = 0xEF00;

// One run: its segment (0 for the one U+F8FF opens), start and length in units, and its
// kind (1 text, 0 markup).
struct SSAS {
  uint32_t segment;
  uint32_t start;
  uint32_t length;
  uint32_t kind;
};
static_assert(sizeof(SSAS) == 16);
enum : uint32_t { kMarkupRun = 0, kTextRun = 1 };

// The full parse: the runs of every segment in position order; the count of closed
// segments (runs of a last, unclosed segment stay under the next number).
// With bodies, the position behind each segment's opening marker, by segment number.
uint32_t ParseTransitRuns(const char16_t *text, uint32_t length, std::vector<SSAS> &table,
                          std::vector<uint32_t> *bodies = nullptr);

// The quick test: within the first 65,536 bytes a U+F8FF followed later by a U+EF00.
bool ProbeTransitFile(const WCHAR *path);

// The segment's text runs joined, a new string from the allocator (length + 1 units, a
// closing zero); empty for a segment without text runs. Null when the allocation fails.
WCHAR *GetTransitSegmentText(uint32_t segment, const std::vector<SSAS> &table, const char16_t *text,
                             IMalloc *allocator);

// One side of an open pair: the decoded file and its runs.
struct TRANSIT_SIDE {
  std::u16string text;
  std::vector<SSAS> runs;
  uint32_t segments = 0;
  // The file as read: its bytes, encoding and mark (CTextFile's kinds), and where each
  // segment's body begins in the text.
  std::vector<BYTE> bytes;
  int encoding = 0, mark = 0;
  std::vector<uint32_t> bodies;
  void Clear() {
    text.clear();
    runs.clear();
    segments = 0;
    bytes.clear();
    bodies.clear();
    encoding = mark = 0;
  }
  // Reads the file whole and parses it; false when it cannot be read.
  bool Load(const WCHAR *path);
  // Drops the runs of segments from count on.
  void CutAt(uint32_t count);
};

}  // namespace transit
