// Segment pages as HTML: a text with marked ranges (CSpanText) and the emitter that turns
// it into properly nested markup (CEmitContext), with the two encoders of the characters
// between the markup: plain ASCII with character references (the context itself) and UTF-8
// (tEncoder<65001>). The text escaping of the segment displays' WriteText lives here too.
//
//   CSpanText page;  page.SetSpaceText("&ensp;", 6);
//   int at = page.AppendText(text, n);
//   page.AddSpan(0, at, u"<P class=\"segment\">", u"</P>\r\n");
//   page.Emit(stream, 0);   // ASCII bytes; 65001 gives UTF-8
#pragma once
#include <string>
#include <vector>
#include <win32/com.h>
#include "objects/arr.h"
#include "objects/htmltext.h"
#include "objects/strpool.h"

// One marked range. Kind 1 writes its open text before and its close text after the range;
// kind 0 writes nothing.
struct _SPAN {
  int kind;
  int order;  // number in the order of adding
  int start;
  int length;
  const WCHAR *open;
  const WCHAR *close;
};

class vHTMLEncoder {
 public:
  // Appends the encoded characters to the bytes.
  virtual void Encode(const WCHAR *text, int count, std::string &bytes) = 0;
  // Nonzero when the characters of the entity table are written as named references.
  virtual int UsesNamedReferences() = 0;
  // The bytes written instead of each space (length 0: spaces stay spaces).
  virtual void SetSpaceText(const char *bytes, int length) = 0;
  virtual ~vHTMLEncoder() = default;
};

// UTF-8 output; no named references. A lone surrogate becomes U+FFFD.
template <UINT CodePage>
class tEncoder;
template <>
class tEncoder<65001> : public vHTMLEncoder {
 public:
  void Encode(const WCHAR *text, int count, std::string &bytes) override;
  int UsesNamedReferences() override { return 0; }
  void SetSpaceText(const char *bytes, int length) override { space.assign(bytes ? bytes : "", length > 0 ? length : 0); }

 private:
  void EncodePiece(const WCHAR *text, int count, std::string &bytes);
  std::string space;
};

// The emitter: its own encoding writes ASCII as it is and every other character as a
// decimal reference; another encoder may be put in its place.
class CEmitContext : public vHTMLEncoder {
 public:
  // With an owned encoder the context destroys it.
  explicit CEmitContext(vHTMLEncoder *encoder = nullptr, bool owned = false);
  ~CEmitContext() override;
  CEmitContext(const CEmitContext &) = delete;
  CEmitContext &operator=(const CEmitContext &) = delete;

  void Encode(const WCHAR *text, int count, std::string &bytes) override;
  int UsesNamedReferences() override { return encoder == this ? 1 : encoder->UsesNamedReferences(); }
  void SetSpaceText(const char *bytes, int length) override { space.assign(bytes ? bytes : "", length > 0 ? length : 0); }

  // Writes the text with the spans, nested, to the stream (one write per run and per markup
  // piece). False when a write failed.
  bool Emit(const WCHAR *text, int length, const _SPAN *spans, UINT count, ISequentialStream *stream);

 private:
  void EscapeRun(const WCHAR *text, int count, std::string &bytes);
  bool Write(const std::string &bytes, ISequentialStream *stream);

  vHTMLEncoder *encoder;
  bool ownsEncoder;
  std::string space;
};

// A text with marked ranges. The text has no closing zero; open and close texts are kept
// once each in the text's own pool.
class CSpanText {
 public:
  CSpanText() = default;
  CSpanText(const CSpanText &) = delete;
  CSpanText &operator=(const CSpanText &) = delete;

  // Answers the new length (the position after the characters).
  int AppendText(const WCHAR *text, int count);
  // A span from start for length characters: not added when start is not inside the text
  // (or either value is negative); cut at the text's end.
  void AddSpan(int start, int length, const WCHAR *open, const WCHAR *close);
  void SetSpaceText(const char *bytes, int length) { space.assign(bytes ? bytes : "", length > 0 ? length : 0); }
  const WCHAR *GetText(int *count) const {
    if (count) *count = static_cast<int>(text.size());
    return text.data();
  }
  UINT SpanCount() const { return spans.Count(); }
  const _SPAN &Span(UINT i) const { return spans[i]; }
  // The HTML of the text to the stream: code page 65001 in UTF-8, any other value in ASCII
  // with references. An empty text writes nothing. Answers 0.
  int Emit(ISequentialStream *stream, UINT codePage);

 private:
  std::u16string text;
  tArr<_SPAN> spans;
  tStrPool<WCHAR> pool;
  std::string space;
};
