// CRTFOut: an RTF document built in memory and written to a stream at once; the header (fonts,
// colours, style sheet) is made at save time from what the body used. CRTFSegmentOut writes the
// merged review layout: source and target runs in two named character styles, inline tags as
// QUOTE fields carrying the tag's number in hidden text, a paragraph between the sides and a
// section break after each segment.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include <win32/com.h>
#include <win32/gdi.h>
#include <win32/types.h>

namespace rtfkit {

struct RTF_CS {
  std::string name;
  int32_t font;
  int32_t size;  // half-points
  int32_t colour;
  uint32_t flags;  // bit 0 bold, bit 1 italic, bit 2 underline
};

// A style as the caller describes it: name, font and colour.
struct RTF_STYLE_RECORD {
  const char *name;
  LOGFONTW font;
  COLORREF colour;
};

class CRTFOut {
 public:
  static constexpr uint32_t kBold = 1, kItalic = 2, kUnderline = 4;

  CRTFOut();
  virtual ~CRTFOut() = default;

  void Reset();
  void WriteText(const WCHAR *units, size_t count);
  static void WriteTextA(const char *bytes, size_t count, std::string &out);
  void WriteToken(const char *rtf, size_t length);
  void WriteToken(const char *rtf) { WriteToken(rtf, std::char_traits<char>::length(rtf)); }
  void SetColor(COLORREF colour);
  int FontIndex(const char *name);
  int ColorIndex(COLORREF colour);
  void ApplyStyle(const RTF_STYLE_RECORD *record);
  void WriteTagField(uint32_t id, const char *text, size_t length);

  // Writes the document in blocks of at most 4096 bytes: S_OK with the size in *written, or
  // the failure of the first write that failed or wrote short.
  HRESULT Save(IStream *stream, ULONGLONG *written = nullptr);
  HRESULT Save(const std::wstring &path, IStream *stream, ULONGLONG *written = nullptr) {
    this->path = path;
    return Save(stream, written);
  }
  const std::wstring &Path() const { return path; }

  // The logical pixels per inch used to turn a style's height into points; the screen's at
  // construction.
  void SetPixelsPerInch(int value) { pixelsPerInch = value > 0 ? value : 96; }
  const std::string &Body() const { return body; }
  // Styles as paragraph styles (\sN, the style sheet's {\sN ...}) instead of character styles.
  void SetParagraphStyles(bool on) { paragraphStyles = on; }
  bool ParagraphStyles() const { return paragraphStyles; }
  const std::vector<RTF_CS> &Styles() const { return styles; }

 private:
  std::string body;
  std::vector<COLORREF> colours;
  std::vector<std::string> fonts;
  std::vector<RTF_CS> styles;
  int32_t defaultFont = 0, defaultSize = 22, defaultColour = 0;
  uint32_t defaultFlags = 0;
  bool pendingSpace = false;
  bool paragraphStyles = false;
  int pixelsPerInch = 96;
  std::wstring path;
};

class CRTFSegmentOut : public CRTFOut {
 public:
  CRTFSegmentOut();
  void BeginSource() { ApplyStyle(&source); }
  void EndSourcePar();
  void BeginTarget() { ApplyStyle(&target); }
  void SectionBreak();
  const char *SourceStyleName() const { return source.name; }
  const char *TargetStyleName() const { return target.name; }
  // The segment style of a side (0 source, 1 target) takes the font.
  void SetSideFont(int side, const LOGFONTW &font) { (side == 0 ? source : target).font = font; }

 private:
  RTF_STYLE_RECORD source{}, target{}, normal{};
};

}  // namespace rtfkit
