// CTradosReader: the reading side of the Word/RTF filter. It loads an RTF document, finds its
// Trados-tagged segments, hands out their source and target texts with per-character
// attributes and their formatting tables, and writes edits back; the filter object owns one
// and reports its findings through a sink it implements.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include <win32/com.h>
#include "format.h"
#include "markers.h"
#include "rtfparser.h"
#include "scanner.h"
#include "tables.h"

struct ERROR_INFO;

namespace rtfreader {

// The finding of a malformed marker: texts by number from the module's string table.
struct TRADOS_FINDING {
  UINT typeText;     // "Import error"
  UINT messageText;  // "TRADOS tag error"
  const WCHAR *errorId;
  const WCHAR *value;
  int segment;
  int weight;
  int number;
};
enum : UINT { kTextImportError = 1042, kTextTagError = 1041 };

// Where the reader's findings go: the filter adds them to the error list.
class vTradosFindings {
 public:
  virtual ~vTradosFindings() = default;
  virtual void AddFinding(const TRADOS_FINDING &finding) = 0;
};

// The cancel question of the check run's progress.
class vCancelTest {
 public:
  virtual ~vCancelTest() = default;
  virtual bool Cancelled() = 0;
};

// Fills a 192-byte ERROR_INFO for a finding: the flags of the fields given, weight clamped to
// 0..100. The texts must outlive the record.
void FillFindingInfo(ERROR_INFO &info, const WCHAR *typeText, const WCHAR *message, const TRADOS_FINDING &finding,
                     const WCHAR *fileName);

// One side of a segment's formatting table, one block from the caller's allocator: this
// header, then the flag bytes and the style, size, font, colour and mark arrays.
struct FORMATRUNS {
  uint32_t count;
  uint32_t reserved;
  uint8_t *flags;
  uint32_t *style;
  uint32_t *size;
  uint32_t *font;
  uint32_t *colour;
  uint32_t *marks;
};
static_assert(sizeof(FORMATRUNS) == 56);

struct TAG_ERROR {
  bool pending = false;
  std::u16string text;  // at most 256 characters
  int segment = -1;
  UINT offset = 0;
};

class CTradosReader {
 public:
  CTradosReader();
  CTradosReader(const CTradosReader &) = delete;
  CTradosReader &operator=(const CTradosReader &) = delete;

  // The whole reading of one RTF stream; E_FAIL without the marker style (NoSegmentMarks()
  // then tells it) or for a document cut short (CutShort()).
  HRESULT ParseDocument(IStream *stream, vCancelTest *progress);
  // The last ParseDocument failed because the document defines no segment marks: a style
  // sheet without the tw4winMark style.
  bool NoSegmentMarks() const { return noSegmentMarks; }
  // The last ParseDocument failed because the data ends before the document's group is
  // closed: what is missing may hold segments.
  bool CutShort() const { return cutShort; }
  HRESULT FindSegments(const char *markerWord, vCancelTest *progress);
  // Texts from the allocator; attribute arrays only when asked for. E_FAIL without a
  // document, S_FALSE for a segment without runs, E_OUTOFMEMORY with all outputs null.
  HRESULT GetSegment(UINT index, IMalloc *allocator, WCHAR **source, DWORD **sourceAttributes, WCHAR **target,
                     DWORD **targetAttributes);
  void ReportTagError(const std::u16string &text, int segment, int weight, UINT errorOffset);
  void ClearTagError();
  void Close();

  // The formatting check's questions.
  HRESULT GetFormatRuns(UINT index, IMalloc *allocator, FORMATRUNS **source, FORMATRUNS **target);
  int CompareFonts(int fontA, int fontB) const { return fonts.CompareFontNames(fontA, fontB); }
  HRESULT GetFontName(int font, WCHAR *buffer, UINT capacity) const;
  HRESULT GetStyleName(UINT style, WCHAR *buffer, UINT capacity) const;
  void SetIgnoreCharacters(const WCHAR *characters, UINT count) { format.SetSpecialChars(characters, count); }
  rtfkit::POSFORMAT GetFormatAt(UINT position) const { return formatList.GetFormatAt(position); }

  // Edits: characters of a side (1 source, 2 target) counted as GetSegment counts them.
  HRESULT AddReplacement(UINT index, int side, int fromChar, int toChar, const char *rtfText);
  HRESULT InsertBookmark(const char *name, UINT startOffset, UINT endOffset);
  HRESULT WriteWithEdits(IStream *stream) const { return document.WriteWithEdits(stream); }
  void ClearEdits() { document.ClearEdits(); }

  UINT SegmentCount() const { return static_cast<UINT>(segments.size()); }
  const std::vector<SEGMENTLIST> &Segments() const { return segments; }
  const std::vector<SASF> &Runs() const { return runs; }
  const TAG_ERROR &TagError() const { return tagError; }
  const rtfkit::CRTFParser &Document() const { return document; }
  const rtfkit::CRTFFontTable &Fonts() const { return fonts; }
  const rtfkit::CRTFStyleTable &Styles() const { return styles; }

  void SetFindings(vTradosFindings *sink) { findings = sink; }
  std::vector<std::u16string> &UtStyles() { return utStyles; }
  void ResetUtStyles();
  void SetThreshold(int value) { threshold = value; }
  int Threshold() const { return threshold; }
  // The segment last read by GetSegment: its number, start 0 and the target's length.
  struct LAST_READ {
    int segment = -1;
    UINT start = 0;
    UINT length = 0;
  };
  const LAST_READ &LastRead() const { return lastRead; }

 private:
  HRESULT ReadDocument(IStream *stream, vCancelTest *progress);
  void SetupFormatList();
  void SetUtStyleFlags();
  void RemoveSegmentRuns();
  const SASF *FirstRun(UINT index) const;
  UINT SideCodePage(UINT index, uint32_t kind) const;
  HRESULT SideText(UINT index, uint32_t kind, IMalloc *allocator, WCHAR **text, DWORD **attributes);
  void CollectRuns(UINT index, uint32_t kind);
  HRESULT NewFormatRuns(IMalloc *allocator, UINT bytes, FORMATRUNS **out);
  void FillFormatRuns(UINT start, UINT end, FORMATRUNS &table);

  rtfkit::CRTFParser document;
  rtfkit::CRTFScanner scanner;  // hidden text shown
  rtfkit::CRTFFontTable fonts;
  rtfkit::CRTFStyleTable styles;
  rtfkit::CRTFFormat format;
  rtfkit::CRTFFormatList formatList;
  std::vector<SEGMENTLIST> segments;
  std::vector<SASF> runs;
  std::vector<SASF> scratch;     // CollectRuns
  std::vector<BYTE> sideBytes;   // SideText: the runs of a side of several runs
  TAG_ERROR tagError;
  bool noSegmentMarks = false;
  bool cutShort = false;
  std::vector<std::u16string> utStyles;
  int threshold = 1000;
  vTradosFindings *findings = nullptr;
  LAST_READ lastRead;
};

}  // namespace rtfreader
