// The un-merge of a review document (CRTFSegmentOut's layout) after the user edited it in Word
// and saved it as RTF: the runs in the source and target segment styles, found by the styles'
// names in the edited style sheet, numbered in document order and reported to a receiver with
// their text and the numbers of the tags whose QUOTE fields stand in them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include <win32/com.h>
#include <win32/types.h>

class bMultiLangModule;

namespace rtfkit {

class CRTFParser;
class CRTFSegmentOut;

// Receives a document's segments; n counts from 0. The last segment's target is not ended.
class vRTFUnMerge {
 public:
  virtual ~vRTFUnMerge() = default;
  virtual void BeginSource(int n) = 0;
  virtual void EndSource(int n) = 0;
  virtual void BeginTarget(int n) = 0;
  virtual void EndTarget(int n) = 0;
  virtual void InsertTag(uint32_t id) = 0;
  virtual void TextW(const WCHAR *units, size_t count) = 0;
  // 8-bit text in the ANSI code page.
  virtual void TextA(const char *bytes, size_t count) = 0;
};

// The chunks of the un-merge's reading: control symbols \*, \-, \\, \_, \{, \}, \~ are 2-byte
// control chunks, \' a 4-byte hex chunk, and a text chunk ends at a backslash, a brace, CR or
// LF (line ends belong to no chunk).
struct UNMERGE_CHUNK {
  uint32_t offset;
  uint32_t length;
  uint32_t kind;  // kChunkText .. kChunkClose of rtfparser.h
};
void CutUnMergeChunks(const BYTE *data, size_t length, std::vector<UNMERGE_CHUNK> &chunks);

// Reads the document and reports to the receiver. S_OK after a walk; S_FALSE when either style
// is missing from the style sheet (the receiver gets no call); E_FAIL for a stream that could
// not be read whole or is no RTF. With the module's interface texts, a document of more than
// 30,000 chunks shows the progress window (their dialog 115) over the active window.
HRESULT UnMerge(const CRTFSegmentOut &writer, IStream *stream, vRTFUnMerge &receiver,
                bMultiLangModule *texts = nullptr);
HRESULT UnMerge(const char *sourceStyle, const char *targetStyle, IStream *stream, vRTFUnMerge &receiver,
                bMultiLangModule *texts = nullptr);

}  // namespace rtfkit
