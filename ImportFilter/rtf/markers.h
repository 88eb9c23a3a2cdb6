// Trados segment markers: the opening {0>, middle <}NN{> and closing <0} markers found in the
// marker-style runs of a document, turned into a table of segments and a table of text runs.
#pragma once
#include <cstdint>
#include <vector>
#include <win32/types.h>

namespace rtfreader {

// One segment: byte ranges of its source and target in the RTF, and its match value.
struct SEGMENTLIST {
  uint32_t sourceStart, sourceEnd, targetStart, targetEnd, matchValue;
};
static_assert(sizeof(SEGMENTLIST) == 20);

enum : uint32_t { kRunSource = 1, kRunTarget = 2, kRunMarkInSource = 3, kRunMarkInTarget = 4 };

// One text run of a segment.
struct SASF {
  uint32_t segment, start, length, kind;
};
static_assert(sizeof(SASF) == 16);

enum : int { kMarkerNone = 0, kMarkerOpen = 1, kMarkerClose = 2, kMarkerBracket = 3 };

// The state of one pass over the marker runs of a document.
class CMarkerScanner {
 public:
  enum : uint32_t { kError = 1, kProvisional = 2 };

  // The next marker event in text from index: the index after it, the event and the number
  // read on the way.
  UINT NextMarker(const WCHAR *text, UINT length, UINT index, int &event, int32_t &number);
  // The marker run of the RTF bytes a..b with its text, from the character `from`.
  void ScanRun(UINT a, UINT b, const WCHAR *text, UINT length, UINT from);

  uint32_t Flags() const { return flags; }
  UINT FirstErrorOffset() const { return firstError; }
  UINT SegmentCount() const { return segmentCount; }
  int State() const { return state; }
  std::vector<SEGMENTLIST> &Segments() { return segments; }
  std::vector<SASF> &Runs() { return runs; }

 private:
  void SetKind(UINT offset, uint32_t kind);
  void SetError(UINT offset);
  void CheckDepth(UINT offset);
  void MarkPlain(UINT a, UINT b);
  void ClearProvisional();
  void OpenSource(UINT a, UINT b);
  void CloseSource(UINT a, UINT b);
  void OpenTarget(UINT a, UINT b);
  void CloseTarget(UINT a, UINT b);

  int state = 0;  // 0 outside, 1 source, 2 between, 3 target
  int depth = 0;
  WCHAR pending = 0;
  SEGMENTLIST current{};
  uint32_t kind = 0;
  UINT kindStart = 0;
  uint32_t flags = 0;
  UINT firstError = 0;
  UINT segmentCount = 0;
  std::vector<SEGMENTLIST> segments;
  std::vector<SASF> runs;
};

}  // namespace rtfreader
