// The RTF reader: one pass over a byte range of an RTF document that hands UTF-16 text with
// per-character attributes and byte counts to an emitter, and every other byte as skipped.
#pragma once
#include <cstdint>
#include <vector>
#include <win32/types.h>

namespace rtfkit {

// Keyword flags of a group's state.
enum : uint32_t {
  kStHidden = 0x01,
  kStIndex = 0x02,
  kStIgnorable = 0x04,
  kStPicture = 0x08,
  kStFieldResult = 0x10,
  kStObjectResult = 0x40,
  kStFallback = 0x200,
  kStUcSeen = 0x400,
};

struct RTF_SCANSTATE {
  uint32_t flags;
  uint32_t codePage;
  uint32_t language;
  uint32_t fallbackCount;
  uint32_t fallbackPending;
  uint8_t pending[8];  // lead bytes of a multi-byte character under decoding
  uint32_t pendingLength;
  uint32_t attribute;
};

// Where \fN takes its code page and language from (the font table).
class vCodePage {
 public:
  virtual UINT GetCodePage(int font) const = 0;
  virtual UINT GetLanguage(int font) const = 0;

 virtual ~vCodePage() = default;
};

// The receiver of one scan's events.
class vEmitText {
 public:
  // One unit standing for `bytes` source bytes (0 for text a control word produces).
  virtual int EmitChar(WCHAR unit, DWORD attribute, UINT bytes) = 0;
  virtual int EmitRun(const WCHAR *units, DWORD attribute, UINT count, UINT bytes) = 0;
  virtual int Skip(UINT bytes) = 0;
  virtual DWORD GetResult() = 0;
  virtual bool Continue() = 0;  // false stops the scan
  virtual void SetLanguage(DWORD lcid) = 0;
  virtual void GroupOpen() = 0;   // before the brace's Skip(1)
  virtual void GroupClose() = 0;  // before the brace's Skip(1)
  // A control word, name and parameter without the backslash; may change the attribute.
  virtual void ControlWord(const BYTE *word, UINT length, RTF_SCANSTATE &state) = 0;

 virtual ~vEmitText() = default;
};

class CEmitText;
class CEmitGetPos;
class CRTFFormat;
class CRTFFormatList;

class CRTFScanner {
 public:
  CRTFScanner() = default;

  // Scans bytes[0..length) into the emitter: its GetResult, or 0 without any call for length 0.
  DWORD Scan(const BYTE *bytes, UINT length, vEmitText &emitter, UINT codePage, DWORD language);
  // The same scan into the library's own emitters, their calls bound when compiled.
  DWORD Scan(const BYTE *bytes, UINT length, CEmitText &emitter, UINT codePage, DWORD language);
  DWORD Scan(const BYTE *bytes, UINT length, CEmitGetPos &emitter, UINT codePage, DWORD language);
  DWORD Scan(const BYTE *bytes, UINT length, CRTFFormat &emitter, UINT codePage, DWORD language);
  DWORD Scan(const BYTE *bytes, UINT length, CRTFFormatList &emitter, UINT codePage, DWORD language);
  // The text of the range into units (and attributes when given), at most `capacity` entries
  // each, the closing NUL included in the answer.
  UINT ExtractText(const BYTE *bytes, UINT length, WCHAR *units, DWORD *attributes, UINT capacity, UINT codePage,
                   DWORD language);
  // The offset of the first byte of character `index` (the bytes scanned when there is none).
  UINT CharToByteOffset(const BYTE *bytes, UINT length, UINT index);
  // The bytes of the first `count` characters, with the group that holds the last of them.
  UINT CharCountToByteLength(const BYTE *bytes, UINT length, UINT count);

  void SetShowHidden(bool on);
  // ORs `flag` into the style mask; count 0 empties the map, else the listed styles get it.
  void SetStyleFlags(const UINT *styles, UINT count, DWORD flag);
  void SetCodePageSource(const vCodePage *source) { codePages = source; }
  const vCodePage *CodePageSource() const { return codePages; }
  const std::vector<DWORD> &StyleMap() const { return styleMap; }
  DWORD StyleMask() const { return styleMask; }

 private:
  template <class E>
  DWORD ScanWith(const BYTE *bytes, UINT length, E &e, UINT codePage, DWORD language);
  template <class E>
  UINT TextRun(const BYTE *p, UINT length, UINT i, E &e, RTF_SCANSTATE &s);
  template <class E>
  UINT ControlRun(const BYTE *p, UINT length, UINT i, E &e, RTF_SCANSTATE &s);
  template <class E>
  void Keyword(const BYTE *word, UINT length, UINT letters, E &e, RTF_SCANSTATE &s);
  WCHAR DecodeHex(BYTE high, BYTE low, RTF_SCANSTATE &s);

  std::vector<RTF_SCANSTATE> stack;
  // What single \'hh bytes decode to in the code pages met during one scan (emptied when a
  // scan starts): 0 not asked yet, 1 a lead byte, 2 the unit in `unit`.
  struct HEX_CACHE {
    UINT codePage;
    bool used;
    uint8_t known[256];
    WCHAR unit[256];
  };
  HEX_CACHE hexCache[2] = {};
  UINT hexNext = 0;
  uint32_t flagMask = 0xFFFFFFFFu;
  const vCodePage *codePages = nullptr;
  std::vector<DWORD> styleMap;
  DWORD styleMask = 0;
};

// Collects the text and its attributes into caller buffers of `capacity` entries; what does
// not fit is dropped, so nothing is written past them.
class CEmitText final : public vEmitText {
 public:
  CEmitText(WCHAR *units, DWORD *attributes, UINT capacity, const std::vector<DWORD> *styleMap, DWORD styleMask)
      : units(units), attributes(attributes), capacity(capacity), styleMap(styleMap), notMask(~styleMask) {}
  int EmitChar(WCHAR unit, DWORD attribute, UINT bytes) override;
  int EmitRun(const WCHAR *text, DWORD attribute, UINT n, UINT bytes) override;
  int Skip(UINT) override { return 1; }
  DWORD GetResult() override { return count; }
  bool Continue() override { return true; }
  void SetLanguage(DWORD) override {}
  void GroupOpen() override {}
  void GroupClose() override {}
  void ControlWord(const BYTE *word, UINT length, RTF_SCANSTATE &state) override;

 private:
  WCHAR *units;
  DWORD *attributes;
  UINT capacity;
  UINT count = 0;
  const std::vector<DWORD> *styleMap;
  DWORD notMask;
};

// Converts character counts into byte offsets (position mode) or byte lengths (length mode).
class CEmitGetPos final : public vEmitText {
 public:
  enum Mode { kPosition, kLength };
  CEmitGetPos(Mode mode, UINT target) : mode(mode), target(target) {}
  int EmitChar(WCHAR, DWORD, UINT bytes) override { return Count(1, bytes); }
  int EmitRun(const WCHAR *, DWORD, UINT n, UINT bytes) override;
  int Skip(UINT bytes) override;
  DWORD GetResult() override { return chars; }
  bool Continue() override;
  void SetLanguage(DWORD) override {}
  void GroupOpen() override { ++depth; }
  void GroupClose() override;
  void ControlWord(const BYTE *, UINT, RTF_SCANSTATE &) override {}
  UINT Result() const { return result; }

 private:
  int Count(UINT n, UINT bytes);
  void Settle();
  Mode mode;
  UINT target;
  UINT chars = 0;
  UINT bytesSeen = 0;
  int depth = 0;
  bool done = false;  // length mode: the range is complete
  UINT result = 0;
};

}  // namespace rtfkit
