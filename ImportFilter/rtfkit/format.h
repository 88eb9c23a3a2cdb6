// Emitters that record character formatting: CRTFFormat per character of a range,
// CRTFFormatList at given byte positions of the document.
#pragma once
#include <cstdint>
#include <vector>
#include "rtfparser.h"
#include "scanner.h"

namespace rtfkit {

enum : uint8_t { kFmtBold = 1, kFmtItalic = 2, kFmtUnderline = 4 };

struct POSFORMAT {
  uint32_t flags, style, size, font, colour;
};

// The formatting control words both emitters act on.
void ApplyFormatWord(const BYTE *word, UINT length, POSFORMAT &format);
// The same for a word whose run of letters is known: word[0..letters) letters, then its
// parameter up to length.
void ApplyFormatWord(const BYTE *word, UINT length, UINT letters, POSFORMAT &format);

class CRTFFormat final : public vEmitText {
 public:
  CRTFFormat();
  void SetDefaults(uint8_t flags, uint32_t style, uint32_t size, uint32_t font, uint32_t colour);
  void SetSpecialChars(const WCHAR *units, UINT count);
  // The output arrays hold `capacity` entries each; marks is indexed by source byte on input
  // (at least as many entries as bytes scanned) and compacted to the characters.
  void BeginRuns(uint8_t *flagsOut, uint32_t *styleOut, uint32_t *sizeOut, uint32_t *fontOut, uint32_t *colourOut,
                 uint32_t *marks, uint32_t markMask, UINT limit, UINT capacity);
  void EndRuns();
  UINT Written() const { return index; }

  int EmitChar(WCHAR unit, DWORD attribute, UINT bytes) override;
  int EmitRun(const WCHAR *units, DWORD attribute, UINT count, UINT bytes) override;
  int Skip(UINT bytes) override {
    position += bytes;
    return 1;
  }
  DWORD GetResult() override { return visible; }
  bool Continue() override { return visible < limit; }
  void SetLanguage(DWORD) override {}
  void GroupOpen() override;
  void GroupClose() override;
  void ControlWord(const BYTE *word, UINT length, RTF_SCANSTATE &state) override;
  // The scan's call for a control word of `letters` letters (what ControlWord does).
  void FormatWord(const BYTE *word, UINT length, UINT letters);

 private:
  void Store(WCHAR unit, UINT sourceByte, bool fromSource);
  POSFORMAT defaults{};
  std::vector<POSFORMAT> stack;
  std::vector<uint8_t> special;  // by UTF-16 value
  uint8_t *flagsOut = nullptr;
  uint32_t *styleOut = nullptr, *sizeOut = nullptr, *fontOut = nullptr, *colourOut = nullptr, *marks = nullptr;
  uint32_t markMask = 1;
  UINT index = 0, position = 0, visible = 0, limit = 0, capacity = 0;
};

class CRTFFormatList final : public vEmitText {
 public:
  void SetDefaults(const POSFORMAT &format) { defaults = format; }
  // positions sorted ascending; the counter starts at startOffset.
  void BeginRuns(UINT startOffset, const UINT *positions, UINT count);
  // After BeginRuns: the same results as a scan of data[startOffset..length) into this list
  // followed by Finish, taken from the document's chunks (its braces and control words)
  // instead of its bytes. Only when every position lies before `length`, after the one before
  // it and with a group brace in between (so that no step of a scan passes two positions);
  // false, with nothing recorded, otherwise.
  bool RunChunks(const BYTE *data, UINT length, const std::vector<RTF_CHUNK> &chunks);
  void Finish();
  // The result for a position asked for; the default record for any other.
  POSFORMAT GetFormatAt(UINT position) const;

  int EmitChar(WCHAR, DWORD, UINT bytes) override { return Advance(bytes); }
  int EmitRun(const WCHAR *units, DWORD attribute, UINT count, UINT bytes) override;
  int Skip(UINT bytes) override { return Advance(bytes); }
  DWORD GetResult() override { return counter; }
  bool Continue() override { return next < positions.size(); }
  void SetLanguage(DWORD) override {}
  void GroupOpen() override;
  void GroupClose() override;
  void ControlWord(const BYTE *word, UINT length, RTF_SCANSTATE &state) override;
  // The scan's call for a control word of `letters` letters (what ControlWord does).
  void FormatWord(const BYTE *word, UINT length, UINT letters);

 private:
  int Advance(UINT bytes);
  POSFORMAT defaults{};
  std::vector<POSFORMAT> stack;
  std::vector<UINT> positions;
  std::vector<POSFORMAT> results;
  UINT counter = 0;
  size_t next = 0;
};

}  // namespace rtfkit
