// Formatted text and its RTF: CTextFormatter keeps a text with format runs, fonts and
// colours and replays itself through any vTextFormatEmitter; CRTFEmitter writes RTF bytes
// for a rich-edit control; CRTFTransform sits between the two and, when asked, shows
// spaces, tabs and control characters as grey glyphs of the Symbol font.
//
//   CTextFormatter formatter;  tArr<char> rtf;  CRTFEmitter emitter(&rtf);
//   CRTFTransform transform(&emitter, showSpecials);
//   formatter.SetText(text, length);  formatter.SetHighlight(yellow, 4, 9);
//   formatter.Emit(&transform);       // rtf holds NUL-ended RTF of emitter.Length() bytes
#pragma once
#include <win32/win32.h>

#include "objects/arr.h"

struct RTFFONT {
  LOGFONTW font;
  DWORD underlineKind;      // 1 wavy, anything else single
  COLORREF underlineColor;
};

struct LOGFONTX : RTFFONT {
  DWORD base;  // the font it was derived from; a font added on its own is its own base
  // Height, face, weight, italic, underline, underline kind and colour.
  int Compare(const LOGFONTX &other) const;
};

struct FORMAT_INDEX {
  DWORD position;   // first character the run applies to
  DWORD font;       // index into the fonts
  DWORD color;      // text colour (index into the colours)
  DWORD highlight;  // background (index into the colours)
  DWORD align;      // 0 left, 1 centre, 2 right, 3 justified
  DWORD script;     // 0 normal, 1 superscript, 2 subscript
};

class CTextFormatter;

// The first non-zero difference of the five format values of two runs, 0 for the same format.
int CompareRunFormat(const FORMAT_INDEX *a, const FORMAT_INDEX *b);
// Tidies the runs from start + 1 on: a run repeating the format of the run kept before it is
// dropped, a run starting where the kept one starts replaces it. The number of runs kept.
UINT NormalizeRuns(CTextFormatter *formatter, UINT start, FORMAT_INDEX *runs, UINT count);

class vTextFormatter {
 public:
  virtual UINT GetFontCount() = 0;
  virtual int GetFont(UINT index, RTFFONT *out) = 0;  // 1, or 0 out of range
  virtual UINT GetColorCount() = 0;
  virtual int GetColor(UINT index, COLORREF *out) = 0;

 protected:
  ~vTextFormatter() = default;
};

class vTextFormatEmitter {
 public:
  virtual int Begin(vTextFormatter *formatter) = 0;
  virtual int End(vTextFormatter *formatter) = 0;
  virtual void Text(const WCHAR *characters, int count) = 0;
  virtual void Break(int kind) = 0;  // 0 tab, 1 line feed, 2 carriage return
  virtual void SetColor(COLORREF color) = 0;
  virtual void SetHighlight(COLORREF color) = 0;
  virtual void SetFont(const RTFFONT *font) = 0;
  virtual void SetAlign(int align) = 0;
  virtual void SetScript(int script) = 0;

 protected:
  ~vTextFormatEmitter() = default;
};

class CTextFormatter : public vTextFormatter {
 public:
  typedef int (*PFN_FORTEXT)(void *user, const WCHAR *text, UINT length, CTextFormatter *formatter);

  CTextFormatter();
  virtual ~CTextFormatter() = default;

  // The text replaces the formatter's (a count of -1: up to its zero); the runs stay as
  // they are. The new length.
  UINT SetText(const WCHAR *characters, int count);
  void SetDefaultFont(const RTFFONT &font) { UpdateFont(defaultRun.font, font); }
  // The default font's description becomes this one; fonts derived from it follow in every
  // field they had not changed on their own. Without a default font this one becomes it.
  void SetDefaultFont(const LOGFONTW &font);
  // With from >= to only the colour is added to the table.
  void SetColor(COLORREF color, DWORD from, DWORD to);
  void SetTextColor(COLORREF color, DWORD from, DWORD to) { SetColor(color, from, to); }
  void SetHighlight(COLORREF color, DWORD from, DWORD to);
  void SetUnderline(DWORD kind, COLORREF color, DWORD from, DWORD to);
  // Range changes of the runs' fonts: the low byte of the flag for underline (kind and
  // colour reset), italic and strike-out; weight, face name (31 characters at most), height.
  void SetUnderline(DWORD flag, DWORD from, DWORD to);
  void SetItalic(DWORD flag, DWORD from, DWORD to);
  void SetStrikeOut(DWORD flag, DWORD from, DWORD to);
  void SetWeight(LONG weight, DWORD from, DWORD to);
  void SetFaceName(const WCHAR *name, DWORD from, DWORD to);
  void SetHeight(LONG height, DWORD from, DWORD to);
  // 0 normal, 1 superscript, 2 subscript; other values change nothing.
  void SetVertAlign(DWORD value, DWORD from, DWORD to);
  // 0 left, 1 centre, 2 right, 3 justified; other values change nothing.
  void SetAlign(DWORD value, DWORD from, DWORD to);
  int ForText(PFN_FORTEXT function, void *user) { return function(user, text.Items(), length, this); }
  void Emit(vTextFormatEmitter *emitter);

  UINT AddColor(COLORREF color);
  UINT AddFont(const RTFFONT &font);
  // A font of its own (its origin is itself), found again when one is equal.
  UINT AddFontBase(const LOGFONTW &font, DWORD underlineKind, COLORREF underlineColor);
  UINT AddFontRecord(const LOGFONTX &record);
  LOGFONTX GetFontRecord(UINT index) const;
  void UpdateFont(UINT index, const RTFFONT &font);

  UINT GetFontCount() override { return fonts.Count(); }
  int GetFont(UINT index, RTFFONT *out) override;
  UINT GetColorCount() override { return colors.Count(); }
  int GetColor(UINT index, COLORREF *out) override;

  UINT RunCount() const { return runs.Count(); }
  const FORMAT_INDEX &Run(UINT i) const { return runs[i]; }
  const FORMAT_INDEX &DefaultRun() const { return defaultRun; }
  UINT TextLength() const { return length; }

 protected:
  template <class F>
  void ApplyRange(DWORD from, DWORD to, F change);
  // The run's font copied, changed and entered as the run's new font.
  template <class F>
  void ChangeFont(DWORD from, DWORD to, F change);
  void MergeRuns(UINT from);
  COLORREF ColorAt(UINT index) const { return index < colors.Count() ? colors[index] : 0; }

  tArr<WCHAR> text;
  UINT length = 0;
  FORMAT_INDEX defaultRun{0, 0, 0, 1, 0, 0};
  tArr<FORMAT_INDEX> runs;
  tArr<LOGFONTX> fonts;
  tArr<COLORREF> colors;
};

class CRTFEmitter : public vTextFormatEmitter {
 public:
  explicit CRTFEmitter(tArr<char> *output) : out(output) {}
  virtual ~CRTFEmitter() = default;

  int Begin(vTextFormatter *formatter) override;
  int End(vTextFormatter *formatter) override;
  void Text(const WCHAR *characters, int count) override;
  void Break(int kind) override;
  void SetColor(COLORREF color) override;
  void SetHighlight(COLORREF color) override;
  void SetFont(const RTFFONT *font) override;
  void SetAlign(int align) override;
  void SetScript(int script) override;

  // Bytes written so far (the output is NUL-ended behind them).
  int Length() const { return position; }
  int FontSize(const RTFFONT &font) const;

 private:
  void WriteControl(const char *format, ...);
  void WriteBytes(const char *bytes, int n);
  void WriteText(const char *text);
  void Room(int n);
  void End0();
  // One UTF-16 code unit as RTF text; a face name also escapes ';'.
  void WriteChar(WCHAR c, bool face);
  int ColorIndex(COLORREF color) const;

  int kind = 1;  // 0 after a control word, 1 after text or a delimiter
  int position = 0;
  tArr<char> *out;
  char scratch[128]{};
  tArr<RTFFONT> fonts;
  UINT fontCount = 0;
  tArr<COLORREF> colors;
  UINT colorCount = 0;
  int pointsPerInch = 72;
  int pixelsPerInch = -96;  // negated
  int font = -1, size = -1, color = -1, highlight = -1, italic = -1, bold = -1, align = 0, script = 0;
  RTFFONT underline{};
};

class CRTFTransform : public vTextFormatEmitter, public vTextFormatter {
 public:
  CRTFTransform(vTextFormatEmitter *downstream, bool showSpecials);
  virtual ~CRTFTransform() = default;

  int Begin(vTextFormatter *formatter) override;
  int End(vTextFormatter *formatter) override;
  void Text(const WCHAR *characters, int count) override;
  void Break(int kind) override;
  void SetColor(COLORREF color) override;
  void SetHighlight(COLORREF color) override;
  void SetFont(const RTFFONT *font) override;
  void SetAlign(int align) override;
  void SetScript(int script) override;

  virtual int IsOrdinary(WCHAR c) { return MapSpecialChar(c) == 0; }
  virtual int EmitSpecials(const WCHAR *characters, int count);
  virtual WCHAR MapSpecialChar(WCHAR c);
  virtual int ShowsSpecials() { return show ? 1 : 0; }

  UINT GetFontCount() override;
  int GetFont(UINT index, RTFFONT *out) override;
  UINT GetColorCount() override;
  int GetColor(UINT index, COLORREF *out) override;

 private:
  void EmitSymbols(const WCHAR *glyphs, int n);

  vTextFormatEmitter *emitter;
  bool show;
  vTextFormatter *formatter = nullptr;
  UINT upstreamFonts = 0;
  UINT upstreamColors = 0;
  RTFFONT symbol{};
  COLORREF grey = RGB(128, 128, 128);
  COLORREF lastColor = 0;
  COLORREF lastHighlight = 0;
  RTFFONT lastFont{};
  int lastAlign = 0;
  int lastScript = 0;
};
