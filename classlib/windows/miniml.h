// Mini markup: the small HTML-like markup of dialog headings and explanations, with
// paragraphs, line breaks, styled elements and text places whose texts a data provider
// supplies when the text is drawn.
//
//   <p style="font-family: Arial; font-size: 10pt; color: #000000; font-weight: bold">Import files</p>
//   <p>Project: <textplace style="font-size: 8pt" id="ProjectName" /></p>
//
// CMiniMLContext holds the styles, fonts and character classes that every layout bound to
// it shares; CMiniML lays out one text. Both run on the user-interface thread.
#pragma once
#include <win32/win32.h>

#include "objects/arr.h"
#include "objects/strpool.h"

enum : DWORD {
  MMLS_ITALIC = 0x01,
  MMLS_BOLD = 0x02,
  MMLS_UNDERLINE = 0x04,
  MMLS_LINETHROUGH = 0x08,
  MMLS_OVERLINE = 0x10,
};

struct MMLSTYLE {
  const WCHAR *name;  // tag of the element that opened the style; empty for the base style
  const WCHAR *face;  // pooled face name
  LONG size;          // points
  COLORREF color;
  DWORD flags;        // MMLS_*

  void Init(const WCHAR *tag, const WCHAR *faceName, COLORREF textColor);
  // Face (code units), size, then the flags one by one, then the colour; not the name.
  static int Compare(const MMLSTYLE &a, const MMLSTYLE &b);
};

struct MMLRSTYLE {
  HFONT font;  // owned by the font cache
  COLORREF color;
};

// Fonts shared by styles with equal LOGFONTW; owns them.
struct MMLFONTCACHE {
  tArr<LOGFONTW> records;  // sorted bytewise
  tArr<HFONT> fonts;       // parallel
  ~MMLFONTCACHE() { Clear(); }
  HFONT GetFont(const LOGFONTW &record);
  void Clear();
};

struct MMLITEM {
  UINT style;   // style number
  UINT offset;  // first character in the layout's text copy
  UINT length;  // characters; 0 for a text place and for a run that carries only line breaks
  LONG x;
  LONG y;
  UINT breaks;  // line breaks before the run
};

struct MMLTEXTPLACE {
  const WCHAR *id;  // the place's "id" inside the text copy; empty when it has none
  UINT item;        // index of the empty item that marks the place
};

struct MMLDRAWPLACE {
  UINT item;
};

// The data provider of text places.
class vMMLData {
 public:
  virtual ~vMMLData() = default;
  // Nonzero with the text (not owned) and its length when the provider has a text for the id.
  virtual int GetData(const WCHAR *id, const WCHAR **text, int *length, void *value) = 0;
  virtual int GetDrawData(const WCHAR *, void *) { return 0; }
  virtual int DrawPlace(HDC, const RECT *, const WCHAR *, void *) { return 0; }
};

class CMiniMLContext {
 public:
  CMiniMLContext();
  CMiniMLContext(const CMiniMLContext &) = delete;
  CMiniMLContext &operator=(const CMiniMLContext &) = delete;
  ~CMiniMLContext();

  DWORD CharClass(WCHAR c) const { return c < 256 ? classes[c] : 0; }

  // Empties the stack of open styles down to one copy of the base style.
  void ResetStack();
  // The stack top with the declarations applied, pushed under the name; its style number.
  UINT PushStyle(const WCHAR *name, const WCHAR *declarations, int length);
  // Removes the topmost stacked style of that name; nothing when none has it.
  void PopStyle(const WCHAR *name);
  UINT AddStyle(const MMLSTYLE &style);
  // The number of the style on top of the stack; 0 when it has none.
  UINT FindStyleIndex();

  void ResolveStyles(HDC dc);
  void MakeLogFont(HDC dc, const MMLSTYLE &style, LOGFONTW *out) const;
  void MeasureRun(HDC dc, UINT style, const WCHAR *text, int length, SIZE *extent, TEXTMETRICW *metrics);
  void SelectStyle(HDC dc, UINT style);

  double Zoom() const { return zoom; }
  void SetZoom(double value) { zoom = value; }
  UINT StyleCount() const { return styles.Count(); }
  const MMLSTYLE &Style(UINT n) const { return styles[n]; }
  UINT StackDepth() const { return stack.Count(); }
  const MMLRSTYLE *Resolved(UINT n) const { return n < resolved.Count() ? &resolved[n] : nullptr; }

 protected:
  tStrPool<WCHAR> pool;
  DWORD classes[256];
  tArr<MMLSTYLE> stack;
  MMLSTYLE base;
  tArr<MMLSTYLE> styles;
  tArr<UINT> index;
  tArr<MMLRSTYLE> resolved;
  MMLFONTCACHE *fontCache;
  double zoom = 1.0;

 private:
  const MMLSTYLE &Top() const { return stack.Count() ? stack[stack.Count() - 1] : base; }
  bool FindStyle(const MMLSTYLE &style, UINT *position) const;
};

class CMiniML {
 public:
  CMiniML() = default;
  CMiniML(const CMiniML &) = delete;
  CMiniML &operator=(const CMiniML &) = delete;

  CMiniMLContext *SetContext(CMiniMLContext *newContext) {
    CMiniMLContext *old = context;
    context = newContext;
    return old;
  }
  // Parses the text, resolves its styles and lays out its lines; the number of items.
  UINT Parse(const WCHAR *text);
  void PlaceTexts(SIZE *size, vMMLData *provider, void *value);
  void Draw(HDC dc, POINT origin, vMMLData *provider, void *value);

  UINT ItemCount() const { return items.Count(); }
  const MMLITEM &Item(UINT i) const { return items[i]; }
  const WCHAR *ItemText(UINT i) const { return text.Items() + items[i].offset; }
  UINT PlaceCount() const { return places.Count(); }
  const MMLTEXTPLACE &Place(UINT i) const { return places[i]; }
  LONG Width() const { return width; }
  LONG Height() const { return height; }

 private:
  void Layout(HDC dc);
  // The provider's text for place p (with the caller's value), or null.
  const WCHAR *PlaceText(vMMLData *provider, UINT p, void *value, int *length);
  // Where the shift of a text place ends: the first item of the next line.
  UINT LineEnd(UINT from) const;

  CMiniMLContext *context = nullptr;
  tArr<WCHAR> text;
  tArr<MMLITEM> items;
  LONG width = 0;
  LONG height = 0;
  tArr<MMLTEXTPLACE> places;
  tArr<MMLDRAWPLACE> drawPlaces;
};
