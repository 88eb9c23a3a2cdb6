// Segment chopping of the translation-memory filters: an RTF-coded segment text turned into
// its 8-bit byte form, read by the 8-bit RTF text reader, and cut into text pieces (which the
// user may edit in Word) and code pieces (tags, hidden text, fields, pictures), which must
// come back unchanged. With a review writer attached, the chopper writes each text piece as
// RTF text and each code piece as a tag field numbered segment x 65536 + piece index.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>
#include <interfaces/errorlist.h>
#include <win32/types.h>

namespace rtfkit {
class CRTFOut;

// The reader and its emitters here are those of the memory segments; the RTF scanner of the
// Word/RTF filter has emitters of its own (scanner.h).
namespace segment {

// Characters below 128 as themselves, 128 to 255 as \'hh, the others as \uN? (a negative N
// never: the decimal code of the UTF-16 unit). The length of the byte form.
size_t MakeSegmentBytes(const WCHAR *text, size_t length, std::string &bytes);

class vEmitText {
 public:
  virtual ~vEmitText() = default;
  virtual void EmitChar(uint32_t character, uint32_t sourceLength) = 0;
  virtual void EmitText(const WCHAR *text, uint32_t length, uint32_t sourceLength) = 0;
  virtual void EmitCode(uint32_t sourceLength) = 0;
  virtual uint32_t End() = 0;
  virtual int Continue() { return 1; }
  // The code page of the language number of a \lang word.
  virtual UINT SetLanguage(int32_t language) = 0;
  virtual void GroupOpen() {}
  virtual void GroupClose() {}
  virtual void ControlWord(const char *, uint32_t) {}
};

// The ANSI code page of a locale (0, the system's, when the locale names none).
UINT AnsiCodePageOf(int32_t language);

class CRTFTextReader {
 public:
  enum : uint32_t {
    kHiddenText = 0x01,
    kIndexEntry = 0x02,
    kDestination = 0x04,
    kPicture = 0x08,
    kFieldResult = 0x10,
    kLanguage = 0x20,
    kObject = 0x40,
    kFont = 0x80,
  };
  // Reads the bytes into the emitter; the emitter's End result.
  uint32_t Read(const BYTE *bytes, size_t length, vEmitText &emitter);
  // Font number to code page; none by default.
  std::function<UINT(int32_t)> fontCodePage;

 private:
  bool Hiding() const;
  uint32_t state = 0;
  UINT codePage = 0;
};

// Collects the text a reader emits (the NUL at the end left out); code is ignored.
class CEmitText final : public vEmitText {
 public:
  void EmitChar(uint32_t character, uint32_t) override {
    if (character) text.push_back(static_cast<char16_t>(character));
  }
  void EmitText(const WCHAR *units, uint32_t length, uint32_t) override { text.append(units, length); }
  void EmitCode(uint32_t) override {}
  uint32_t End() override { return static_cast<uint32_t>(text.size()); }
  UINT SetLanguage(int32_t language) override { return AnsiCodePageOf(language); }
  std::u16string text;
};

// A piece of the byte form: kind 0 code, 1 text.
struct SASF {
  uint32_t start, length, kind;
};
enum : uint32_t { kPieceCode = 0, kPieceText = 1 };

class CChopRTF final : public vEmitText {
 public:
  // keptCode: the byte form, when the tag fields are to show their code (else ×).
  // records: the corrections of this side (every one of them is applied), sorted by segment.
  void Reset(const char *keptCode, size_t keptLength, const REPLACEMENT *records, size_t count);
  // The writer the pieces go to at Finish; segment and side select the corrections.
  void Attach(CRTFOut *out, int segmentNumber, int sideNumber) {
    writer = out;
    segment = segmentNumber;
    side = sideNumber;
  }
  // Closes the last piece; with a writer, writes the pieces with the corrections applied.
  void Finish();

  void EmitChar(uint32_t character, uint32_t sourceLength) override;
  void EmitText(const WCHAR *text, uint32_t length, uint32_t sourceLength) override;
  void EmitCode(uint32_t sourceLength) override;
  uint32_t End() override { return pieces.empty() ? 0 : pieces[current].start; }
  UINT SetLanguage(int32_t language) override { return AnsiCodePageOf(language); }

  const std::vector<SASF> &Pieces() const { return pieces; }
  // The plain text of each text piece, in piece order.
  const std::vector<std::u16string> &Texts() const { return texts; }
  // For each piece, the index of its text in Texts() (-1 for code).
  const std::vector<int> &TextIndex() const { return textIndex; }

 private:
  void Grow(uint32_t kind, uint32_t sourceLength);
  std::vector<SASF> pieces;
  std::vector<std::u16string> texts;
  std::vector<int> textIndex;
  size_t current = 0;
  std::u16string pending;
  std::string kept;
  bool keepCode = false;
  std::vector<REPLACEMENT> replacements;
  std::deque<std::u16string> replacementTexts;
  CRTFOut *writer = nullptr;
  int segment = 0, side = 0;
};

// One side of a segment pair written into the review document: the text in its byte form
// (bytes), chopped with the corrections of the segment and side, written with tag fields
// that show the code when showCode is set. The chopper keeps the pieces for the caller.
void WriteSegmentSide(CRTFOut &writer, CRTFTextReader &reader, CChopRTF &chopper, const WCHAR *text,
                      size_t length, int segmentNumber, int side, std::string &bytes, bool showCode,
                      const REPLACEMENT *records, size_t count);
inline void WriteSourceSegment(CRTFOut &writer, CRTFTextReader &reader, CChopRTF &chopper, const WCHAR *text,
                               size_t length, int segmentNumber, std::string &bytes, bool showCode,
                               const REPLACEMENT *records = nullptr, size_t count = 0) {
  WriteSegmentSide(writer, reader, chopper, text, length, segmentNumber, 1, bytes, showCode, records, count);
}
inline void WriteTargetSegment(CRTFOut &writer, CRTFTextReader &reader, CChopRTF &chopper, const WCHAR *text,
                               size_t length, int segmentNumber, std::string &bytes, bool showCode,
                               const REPLACEMENT *records = nullptr, size_t count = 0) {
  WriteSegmentSide(writer, reader, chopper, text, length, segmentNumber, 2, bytes, showCode, records, count);
}

// Chops a segment's text without writing: the pieces of its byte form.
void ChopSegment(CRTFTextReader &reader, CChopRTF &chopper, const WCHAR *text, size_t length, std::string &bytes);

}  // namespace segment
}  // namespace rtfkit
