// The rich edit control: the Edit control's text, caret, keys, mouse, scrolling and undo,
// with a document of character and paragraph formats kept beside the text, plain-text and
// RTF streaming through the caller's callback, the extended selection, options and event mask.
#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <unordered_map>

#include "user/controls/edit.h"
#include "user/controls/register.h"
#include "user/controls/richtext.h"
#include "user/window/classes.h"

namespace qv::user::rich {
namespace {

using edit::EditState;

// Builds a rich edit control on the Edit control. The Edit owns the text, caret and undo, while a
// RichState in the window's second slot holds a Document with the same text plus its formats. Once
// the window exists, messages go through Handle, which first syncs the document to the Edit's
// text; those it does not treat itself go on to the Edit and are synced again afterwards.
// Streaming changes the document and pushes the text back through Install; format changes need
// only Restyle, which renews the line metrics and layout. The Edit asks RichState for fonts and
// colors through the Styler interface.
constexpr LONG kPortion = 4096;            // bytes asked of or handed to the callback at a time
constexpr size_t kMaxStream = 64u << 20;   // bytes read by one EM_STREAMIN at most
constexpr int kStateSlot = sizeof(void *);  // the Edit's state is in slot 0

// Colors are not part of the key, so runs that differ only in color share one font.
std::string FontKey(const CharFormat &f) {
  std::string key(f.face.begin(), f.face.end());
  key += '/' + std::to_string(f.height) + '/' + std::to_string(f.effects) + '/' + std::to_string(f.charset);
  return key;
}

// Owns the fonts in its cache and deletes them on destruction, hence no copying. `insert` counts
// only while `insertSet` is true and the change starts at `insertAt`.
struct RichState final : edit::Styler {
  Document doc;
  CharFormat insert;      // what typing at the caret gets
  bool insertSet = false;  // EM_SETCHARFORMAT gave it for an empty selection
  size_t insertAt = 0;
  mutable std::unordered_map<std::string, HFONT> fonts;

  RichState() = default;
  RichState(const RichState &) = delete;
  RichState &operator=(const RichState &) = delete;
  ~RichState() {
    for (auto &entry : fonts) DeleteObject(entry.second);
  }

  HFONT Font(const CharFormat &f) const {
    // The entry is made before the font, so each key leads to one creation attempt; a null from
    // CreateFontIndirectW stays cached too.
    auto [it, added] = fonts.try_emplace(FontKey(f), nullptr);
    if (!added) return it->second;
    LOGFONTW lf{};
    int height = f.height;
    if (f.effects & (CFE_SUPERSCRIPT | CFE_SUBSCRIPT)) height = height * 2 / 3;
    // Heights are in twips, 1440 to the inch, and are drawn at 96 pixels per inch: 240 gives -16,
    // while a superscript first drops to 160 and gives -11. A negative value asks for character
    // height rather than cell height.
    lf.lfHeight = -std::max(1, MulDiv(height, 96, 1440));
    lf.lfWeight = (f.effects & CFE_BOLD) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (f.effects & CFE_ITALIC) ? 1 : 0;
    lf.lfUnderline = (f.effects & CFE_UNDERLINE) ? 1 : 0;
    lf.lfStrikeOut = (f.effects & CFE_STRIKEOUT) ? 1 : 0;
    lf.lfCharSet = f.charset;
    size_t n = std::min<size_t>(f.face.size(), LF_FACESIZE - 1);
    std::memcpy(lf.lfFaceName, f.face.data(), n * sizeof(WCHAR));
    it->second = CreateFontIndirectW(&lf);
    return it->second;
  }

  // Reads `*end` as well as writing it when pos is inside the text, so the caller must set it
  // first; past the text it becomes pos + 1.
  HFONT FontAt(size_t pos, size_t *end) const override {
    if (pos >= doc.Size()) {
      *end = pos + 1;
      return Font(doc.Base());
    }
    *end = doc.RunEnd(pos, *end);
    return Font(doc.CharAt(pos));
  }
  bool TextColorAt(size_t pos, COLORREF *color) const override {
    if (pos >= doc.Size() || (doc.CharAt(pos).effects & CFE_AUTOCOLOR)) return false;
    *color = doc.CharAt(pos).color;
    return true;
  }
  bool BackColorAt(size_t pos, COLORREF *color) const override {
    if (pos >= doc.Size() || (doc.CharAt(pos).effects & CFE_AUTOBACKCOLOR)) return false;
    *color = doc.CharAt(pos).back;
    return true;
  }
  int AlignAt(size_t pos) const override { return pos < doc.Size() ? doc.ParaAt(pos).align : 0; }
};

// Line height and baseline from the fonts in use; the layout follows.
void Restyle(EditState &e, const RichState &r, bool relayout = true) {
  // One line height serves the whole text. Ascent and descent are maximized separately so that
  // mixed fonts can share a baseline: 12 + 3 and 10 + 5 give a height of 17, more than either font
  // needs alone.
  HDC dc = e.measure;
  int ascent = 0, descent = 0;
  auto measure = [&](HFONT font) {
    SelectObject(dc, font);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    ascent = std::max<int>(ascent, tm.tmAscent);
    descent = std::max<int>(descent, tm.tmDescent);
  };
  if (r.doc.Size() == 0) measure(r.Font(r.doc.Base()));
  for (size_t i = 0; i < r.doc.Size(); i = r.doc.RunEnd(i)) measure(r.Font(r.doc.CharAt(i)));
  // Takes the cached font out of the DC again; GDI does not delete a font that is still selected.
  SelectObject(dc, e.font);
  e.ascent = ascent;
  e.lineHeight = std::max(1, ascent + descent);
  if (!relayout) return;
  edit::Layout(e);
  edit::ScrollToCaret(e);
  edit::UpdateScrollBars(e);
  InvalidateRect(e.hwnd, nullptr, FALSE);
  edit::PlaceCaret(e);
}

RichState *RichOf(HWND h) { return reinterpret_cast<RichState *>(GetWindowLongPtrW(h, kStateSlot)); }

// The control's font as the format of unformatted text.
CharFormat BaseFormat(const EditState &e) {
  CharFormat f;
  LOGFONTW lf{};
  if (e.font && GetObjectW(e.font, sizeof lf, &lf)) {
    f.face = lf.lfFaceName;
    int pixels = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
    // 13 pixels are MulDiv(13, 1440, 96) = 195 twips, cut to 190, since half a point is 10 twips.
    if (pixels) f.height = MulDiv(pixels, 1440, 96) / 10 * 10;  // whole half points, as RTF keeps them
    if (lf.lfWeight >= FW_BOLD) f.effects |= CFE_BOLD;
    if (lf.lfItalic) f.effects |= CFE_ITALIC;
    f.charset = lf.lfCharSet;
  }
  return f;
}

// The Edit's text changed by typing, pasting, undo or WM_SETTEXT: the formats follow. The
// changed stretch is what lies between the common start and the common end.
void Sync(EditState &e, RichState &r) {
  const std::u16string &now = e.text, &was = r.doc.Text();
  if (now == was) return;
  size_t prefix = 0, limit = std::min(now.size(), was.size());
  while (prefix < limit && now[prefix] == was[prefix]) ++prefix;
  // The suffix may not reach into the prefix: going from "aa" to "aaa" gives prefix 2 and limit 2,
  // so the suffix stays 0 and one character is inserted at 2.
  size_t suffix = 0;
  while (suffix < limit - prefix && now[now.size() - 1 - suffix] == was[was.size() - 1 - suffix]) ++suffix;
  // New text takes the pending format if that was set for this very place, else the format of the
  // character before it, else of the first old character, else the base.
  CharFormat f = r.insertSet && r.insertAt == prefix ? r.insert
                 : prefix > 0                         ? r.doc.CharAt(prefix - 1)
                 : was.size() > 0                     ? r.doc.CharAt(0)
                                                      : r.doc.Base();
  r.doc.ReplaceText(prefix, was.size() - suffix - prefix, std::u16string_view(now).substr(prefix, now.size() - suffix - prefix), f);
  // The pending format is used once; the next typed character gets it from the one before.
  r.insertSet = false;
  Restyle(e, r);
}

// The content changed under the Edit: its caret and undo follow, the parent hears EN_CHANGE.
void Install(EditState &e, RichState &r, size_t caret) {
  // Copying the text back makes both sides equal again, so the next Sync finds nothing to do. The
  // old undo step describes text that has been replaced, so it is dropped.
  e.text = r.doc.Text();
  e.anchor = e.caret = std::min(caret, e.text.size());
  e.undo = edit::UndoStep{};
  Restyle(e, r);
  edit::TextChanged(e);
}

// ---- streaming --------------------------------------------------------------------------

LRESULT StreamIn(EditState &e, RichState &r, WPARAM format, EDITSTREAM *stream) {
  if (!stream || !stream->pfnCallback) return 0;
  std::string bytes;
  stream->dwError = 0;
  // A callback error or the size limit ends the reading but not the load: what arrived so far is
  // still parsed and installed, with the reason left in dwError.
  for (;;) {
    size_t at = bytes.size();
    if (at >= kMaxStream) {
      stream->dwError = static_cast<DWORD>(E_OUTOFMEMORY);
      break;
    }
    bytes.resize(at + kPortion);
    LONG got = 0;
    DWORD error = stream->pfnCallback(stream->dwCookie, reinterpret_cast<LPBYTE>(bytes.data() + at), kPortion, &got);
    // The count comes from the caller's code, so it is clamped to keep the resize below within the
    // portion asked for.
    got = std::clamp<LONG>(got, 0, kPortion);
    bytes.resize(at + static_cast<size_t>(got));
    if (error) {
      stream->dwError = error;
      break;
    }
    if (got == 0) break;
  }
  Document in(r.doc.Base());
  if ((format & 3) == SF_RTF) {
    ReadRtf(bytes, r.doc.Base(), in);
  } else {
    std::u16string wide;
    if (format & SF_UNICODE) {
      // An odd last byte is dropped: 7 bytes make 3 characters.
      wide.resize(bytes.size() / 2);
      std::memcpy(wide.data(), bytes.data(), wide.size() * 2);
    } else if (!bytes.empty()) {
      wide.resize(bytes.size());
      // The byte count serves as room for the result, which is then cut to the length written; a
      // failed conversion leaves the text empty.
      int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), static_cast<int>(wide.size()));
      wide.resize(n > 0 ? size_t(n) : 0);
    }
    CharFormat f = (format & SFF_SELECTION) && edit::SelStart(e) > 0 ? r.doc.CharAt(edit::SelStart(e) - 1) : r.doc.Base();
    in.Append(ParagraphBreaks(wide), f, ParaFormat{});
  }
  if (format & SFF_SELECTION) {
    // Read before the replacement because Install moves the caret, here to the end of the inserted
    // text.
    size_t start = edit::SelStart(e);
    r.doc.Replace(start, edit::SelEnd(e) - start, in);
    Install(e, r, start + in.Size());
  } else {
    r.doc = in;
    Install(e, r, 0);
    e.modified = false;
  }
  return static_cast<LRESULT>(in.Size());
}

// Plain text as callers read it: each paragraph end as CR LF.
std::u16string PlainText(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size() + text.size() / 32);
  for (char16_t c : text) {
    out.push_back(c);
    if (c == u'\r') out.push_back(u'\n');
  }
  return out;
}

LRESULT StreamOut(EditState &e, RichState &r, WPARAM format, EDITSTREAM *stream) {
  if (!stream || !stream->pfnCallback) return 0;
  size_t from = 0, to = r.doc.Size();
  if (format & SFF_SELECTION) from = edit::SelStart(e), to = edit::SelEnd(e);
  std::string bytes;
  // Bytes for RTF, but characters for plain text, counted after the line ends are expanded: "a",
  // CR, "b" gives 4, though it is 8 bytes as Unicode. The count covers the whole output even if
  // the callback stops early.
  LRESULT count = 0;
  if ((format & 3) == SF_RTF) {
    bytes = WriteRtf(r.doc, from, to);
    count = static_cast<LRESULT>(bytes.size());
  } else {
    std::u16string text = PlainText(std::u16string_view(r.doc.Text()).substr(from, to - from));
    count = static_cast<LRESULT>(text.size());
    if (format & SF_UNICODE) {
      bytes.assign(reinterpret_cast<const char *>(text.data()), text.size() * 2);
    } else if (!text.empty()) {
      int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
      bytes.resize(n > 0 ? size_t(n) : 0);
      if (n > 0) WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), bytes.data(), n, nullptr, nullptr);
    }
  }
  stream->dwError = 0;
  size_t at = 0;
  // Advances by what the callback took, so after a short count it is offered the rest again. 10000
  // bytes, each portion fully taken, go as 4096, 4096 and 1808.
  while (at < bytes.size()) {
    LONG portion = static_cast<LONG>(std::min<size_t>(kPortion, bytes.size() - at));
    LONG done = 0;
    DWORD error = stream->pfnCallback(stream->dwCookie, reinterpret_cast<LPBYTE>(bytes.data() + at), portion, &done);
    if (error) {
      stream->dwError = error;
      break;
    }
    if (done <= 0) break;  // the callback takes nothing more
    at += static_cast<size_t>(std::min(done, portion));
  }
  return count;
}

// ---- formats ----------------------------------------------------------------------------

// A new format for text without one of its own (the control's font, or SCF_DEFAULT).
void Rebase(RichState &r, const CharFormat &base) {
  Document fresh(base);
  CharFormat old = r.doc.Base();
  fresh.Replace(0, 0, r.doc);
  size_t run = 0;
  // Stretches whose format equals the old base get the new one, even where that format was set
  // explicitly. The pass at i = Size closes the last stretch: old, old, other, old sets [0, 2) and
  // then [3, 4).
  for (size_t i = 0; i <= fresh.Size(); ++i) {
    bool plain = i < fresh.Size() && fresh.CharAt(i) == old;
    if (plain) continue;
    if (i > run) fresh.SetChars(run, i, base);
    run = i + 1;
  }
  r.doc = std::move(fresh);
}

bool ValidSize(UINT size) { return size == sizeof(CHARFORMATW) || size == sizeof(CHARFORMAT2W); }

void ToStruct(const CharFormat &f, CHARFORMAT2W &out) {
  out.dwEffects = f.effects & (CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE | CFE_STRIKEOUT | CFE_PROTECTED | CFE_SUBSCRIPT |
                               CFE_SUPERSCRIPT | CFE_AUTOCOLOR | CFE_AUTOBACKCOLOR);
  out.yHeight = f.height;
  out.crTextColor = f.color;
  out.bCharSet = f.charset;
  size_t n = std::min<size_t>(f.face.size(), 31);
  std::memcpy(out.szFaceName, f.face.data(), n * sizeof(WCHAR));
  out.szFaceName[n] = 0;
  out.wWeight = (f.effects & CFE_BOLD) ? FW_BOLD : FW_NORMAL;
  out.crBackColor = f.back;
  out.bUnderlineType = (f.effects & CFE_UNDERLINE) ? f.underline : 0;
}

// Applies the fields of `in` that its mask names.
void FromStruct(const CHARFORMAT2W &in, bool two, CharFormat &f) {
  DWORD mask = in.dwMask;
  // Replaces the bits in `e` only when the mask names `m`; a bit that is masked but absent from
  // dwEffects turns the effect off.
  auto effect = [&](DWORD m, DWORD e) {
    if (mask & m) f.effects = (f.effects & ~e) | (in.dwEffects & e);
  };
  effect(CFM_BOLD, CFE_BOLD);
  effect(CFM_ITALIC, CFE_ITALIC);
  effect(CFM_UNDERLINE, CFE_UNDERLINE);
  effect(CFM_STRIKEOUT, CFE_STRIKEOUT);
  effect(CFM_PROTECTED, CFE_PROTECTED);
  // Both bits are replaced together, so setting one clears the other; if the caller sets both,
  // superscript wins.
  effect(CFM_SUPERSCRIPT, CFE_SUPERSCRIPT | CFE_SUBSCRIPT);
  if ((f.effects & CFE_SUPERSCRIPT) && (f.effects & CFE_SUBSCRIPT)) f.effects &= ~DWORD(CFE_SUBSCRIPT);
  if (mask & CFM_SIZE) f.height = std::clamp<LONG>(in.yHeight, 20, 32760);
  if (mask & CFM_COLOR) {
    f.effects = (f.effects & ~DWORD(CFE_AUTOCOLOR)) | (in.dwEffects & CFE_AUTOCOLOR);
    f.color = in.crTextColor;
  }
  if (mask & CFM_FACE) f.face.assign(in.szFaceName, std::find(in.szFaceName, in.szFaceName + 31, u'\0'));
  if (mask & CFM_CHARSET) f.charset = in.bCharSet;
  // CHARFORMATW ends before the fields below, so their mask bits are ignored for it.
  if (!two) {
    f = Canonical(std::move(f));
    return;
  }
  // Comes after CFM_BOLD and overrides it when both are given; 600 is below FW_BOLD (700) and so
  // means not bold.
  if (mask & CFM_WEIGHT) f.effects = in.wWeight >= FW_BOLD ? f.effects | CFE_BOLD : f.effects & ~DWORD(CFE_BOLD);
  if (mask & CFM_BACKCOLOR) {
    f.effects = (f.effects & ~DWORD(CFE_AUTOBACKCOLOR)) | (in.dwEffects & CFE_AUTOBACKCOLOR);
    f.back = in.crBackColor;
  }
  // Type 0 removes the underline; a wave is kept, and other types become a plain line.
  if (mask & CFM_UNDERLINETYPE) {
    f.underline = in.bUnderlineType == CFU_UNDERLINEWAVE ? CFU_UNDERLINEWAVE : CFU_UNDERLINE;
    f.effects = in.bUnderlineType ? f.effects | CFE_UNDERLINE : f.effects & ~DWORD(CFE_UNDERLINE);
  }
  f = Canonical(std::move(f));
}

constexpr DWORD kFormatMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_PROTECTED | CFM_SUPERSCRIPT |
                              CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_CHARSET | CFM_WEIGHT | CFM_BACKCOLOR | CFM_UNDERLINETYPE;

// The mask of what is the same over [from, to), which is not empty.
DWORD Agreement(const Document &doc, size_t from, size_t to) {
  // Comparing with the first character is enough, since a field that equals it everywhere is
  // uniform. Characters that share its format object are skipped without comparing fields.
  DWORD mask = kFormatMask;
  const CharFormat &a = doc.CharAt(from);
  for (size_t i = from + 1; i < to; ++i) {
    const CharFormat &b = doc.CharAt(i);
    if (&a == &b) continue;
    DWORD differ = a.effects ^ b.effects;
    if (differ & CFE_BOLD) mask &= ~DWORD(CFM_BOLD | CFM_WEIGHT);
    if (differ & CFE_ITALIC) mask &= ~DWORD(CFM_ITALIC);
    if ((differ & CFE_UNDERLINE) || a.underline != b.underline) mask &= ~DWORD(CFM_UNDERLINE | CFM_UNDERLINETYPE);
    if (differ & CFE_STRIKEOUT) mask &= ~DWORD(CFM_STRIKEOUT);
    if (differ & CFE_PROTECTED) mask &= ~DWORD(CFM_PROTECTED);
    if (differ & (CFE_SUPERSCRIPT | CFE_SUBSCRIPT)) mask &= ~DWORD(CFM_SUPERSCRIPT);
    if (a.height != b.height) mask &= ~DWORD(CFM_SIZE);
    if ((differ & CFE_AUTOCOLOR) || a.color != b.color) mask &= ~DWORD(CFM_COLOR);
    if ((differ & CFE_AUTOBACKCOLOR) || a.back != b.back) mask &= ~DWORD(CFM_BACKCOLOR);
    if (a.face != b.face) mask &= ~DWORD(CFM_FACE);
    if (a.charset != b.charset) mask &= ~DWORD(CFM_CHARSET);
  }
  return mask;
}

LRESULT GetCharFormat(EditState &e, RichState &r, WPARAM which, LPARAM l) {
  auto *out = reinterpret_cast<CHARFORMAT2W *>(l);
  if (!out || !ValidSize(out->cbSize)) return 0;
  bool two = out->cbSize == sizeof(CHARFORMAT2W);
  CHARFORMAT2W full{};
  full.cbSize = out->cbSize;
  size_t start = edit::SelStart(e), end = edit::SelEnd(e);
  DWORD mask = 0;
  if (which == SCF_DEFAULT || r.doc.Size() == 0) {
    ToStruct(r.doc.Base(), full);
    mask = kFormatMask;
  } else if (start == end) {
    ToStruct(r.insertSet && r.insertAt == start ? r.insert : r.doc.CharAt(start > 0 ? start - 1 : 0), full);
    mask = ~DWORD(0);
  } else {
    ToStruct(r.doc.CharAt(start), full);
    mask = Agreement(r.doc, start, end);
  }
  if (!two) mask &= ~DWORD(CFM_WEIGHT | CFM_BACKCOLOR | CFM_UNDERLINETYPE);
  mask &= kFormatMask;
  full.dwMask = mask;
  // Copies only cbSize bytes, so a caller that passed the shorter CHARFORMATW is not written past
  // its end.
  std::memcpy(out, &full, out->cbSize);
  return static_cast<LRESULT>(mask);
}

LRESULT SetCharFormat(EditState &e, RichState &r, WPARAM which, LPARAM l) {
  const auto *given = reinterpret_cast<const CHARFORMAT2W *>(l);
  if (!given || !ValidSize(given->cbSize)) return 0;
  CHARFORMAT2W in{};
  std::memcpy(&in, given, given->cbSize);
  bool two = given->cbSize == sizeof(CHARFORMAT2W);
  size_t from = 0, to = r.doc.Size();
  if (which & SCF_ALL) {
  } else if (which & SCF_SELECTION) {
    from = edit::SelStart(e), to = edit::SelEnd(e);
    // With SCF_WORD an empty selection may widen to a word; if the range is still empty, the
    // format is kept for typing instead.
    if (from == to && (which & SCF_WORD)) edit::WordAt(e.text, from, from, to);
    if (from == to) {  // the format of what is typed next
      // Builds on a format already pending at this place, so bold followed by italic at the same
      // caret gives both.
      CharFormat f = r.insertSet && r.insertAt == from ? r.insert : from > 0 ? r.doc.CharAt(from - 1) : r.doc.Base();
      FromStruct(in, two, f);
      r.insert = f;
      r.insertSet = true;
      r.insertAt = from;
      return TRUE;
    }
  } else {  // SCF_DEFAULT: the format of text without one of its own
    CharFormat base = r.doc.Base();
    FromStruct(in, two, base);
    Rebase(r, base);
    Restyle(e, r);
    return TRUE;
  }
  // Formats change run by run; runs are found from the interned formats.
  size_t run = from;
  // Each run is changed on its own, because fields outside the mask may differ between runs. The
  // pass at i = to closes the last run: formats A, A, B give SetChars over [0, 2) and then [2, 3).
  // `run` moves past the changed text, so comparisons see only old formats.
  for (size_t i = from; i <= to; ++i) {
    if (i < to && r.doc.CharAt(i) == r.doc.CharAt(run)) continue;
    if (i > run) {
      CharFormat f = r.doc.CharAt(run);
      FromStruct(in, two, f);
      r.doc.SetChars(run, i, f);
    }
    run = i;
  }
  Restyle(e, r);
  return TRUE;
}

// ---- options and notifications ------------------------------------------------------------

constexpr DWORD kStyleOptions = ECO_AUTOVSCROLL | ECO_AUTOHSCROLL | ECO_NOHIDESEL | ECO_READONLY | ECO_WANTRETURN;

LRESULT SetOptions(EditState &e, WPARAM op, LPARAM l) {
  DWORD style = edit::Style(e), now = style & kStyleOptions, value = static_cast<DWORD>(l) & kStyleOptions;
  switch (op) {
    case ECOOP_SET: now = value; break;
    case ECOOP_OR: now |= value; break;
    case ECOOP_AND: now &= static_cast<DWORD>(l); break;
    case ECOOP_XOR: now ^= value; break;
    default: return static_cast<LRESULT>(now);
  }
  if ((now ^ style) & ECO_READONLY) edit::EditWindowProc(e.hwnd, EM_SETREADONLY, (now & ECO_READONLY) != 0, 0);
  // EM_SETREADONLY may just have changed the window style, so it is read afresh here and the
  // read-only bit is left as the Edit set it.
  style = (static_cast<DWORD>(GetWindowLongW(e.hwnd, GWL_STYLE)) & ~(kStyleOptions & ~DWORD(ECO_READONLY))) |
          (now & ~DWORD(ECO_READONLY));
  SetWindowLongW(e.hwnd, GWL_STYLE, static_cast<LONG>(style));
  InvalidateRect(e.hwnd, nullptr, FALSE);
  return static_cast<LRESULT>(edit::Style(e) & kStyleOptions);
}

void SelectionNotice(EditState &e, size_t start, size_t end) {
  if (!(e.events & ENM_SELCHANGE)) return;
  if (start == edit::SelStart(e) && end == edit::SelEnd(e)) return;
  HWND parent = GetParent(e.hwnd);
  if (!parent) return;
  SELCHANGE n{};
  n.nmhdr.hwndFrom = e.hwnd;
  n.nmhdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(e.hwnd));
  n.nmhdr.code = EN_SELCHANGE;
  n.chrg = {static_cast<LONG>(edit::SelStart(e)), static_cast<LONG>(edit::SelEnd(e))};
  n.seltyp = n.chrg.cpMin == n.chrg.cpMax ? SEL_EMPTY : SEL_TEXT;
  SendMessageW(parent, WM_NOTIFY, n.nmhdr.idFrom, reinterpret_cast<LPARAM>(&n));
}

LRESULT ExSetSel(EditState &e, LPARAM l) {
  const auto *range = reinterpret_cast<const CHARRANGE *>(l);
  if (!range) return static_cast<LRESULT>(edit::SelEnd(e));
  size_t size = e.text.size();
  // A negative cpMin drops the selection and leaves the caret in place; a negative cpMax means the
  // end of the text, so {0, -1} selects everything.
  if (range->cpMin < 0) {
    e.anchor = e.caret;
  } else {
    e.anchor = std::min(static_cast<size_t>(range->cpMin), size);
    e.caret = range->cpMax < 0 ? size : std::min(static_cast<size_t>(range->cpMax), size);
  }
  edit::MoveCaret(e, e.caret, true);
  return static_cast<LRESULT>(edit::SelEnd(e));
}

LRESULT Handle(EditState &e, RichState &r, UINT m, WPARAM w, LPARAM l) {
  // The cases below use the same positions in the Edit's text and in the document, so the two have
  // to match first.
  Sync(e, r);
  size_t start = edit::SelStart(e), end = edit::SelEnd(e);
  LRESULT result = 0;
  switch (m) {
    case EM_STREAMIN: result = StreamIn(e, r, w, reinterpret_cast<EDITSTREAM *>(l)); break;
    case EM_STREAMOUT: return StreamOut(e, r, w, reinterpret_cast<EDITSTREAM *>(l));
    case EM_EXGETSEL:
      if (auto *range = reinterpret_cast<CHARRANGE *>(l)) *range = {LONG(start), LONG(end)};
      return 0;
    case EM_EXSETSEL: result = ExSetSel(e, l); break;
    case EM_GETCHARFORMAT: return GetCharFormat(e, r, w, l);
    case EM_SETCHARFORMAT: return SetCharFormat(e, r, w, l);
    case EM_SETEVENTMASK: {
      DWORD old = e.events;
      e.events = static_cast<DWORD>(l);
      return static_cast<LRESULT>(old);
    }
    case EM_GETEVENTMASK: return static_cast<LRESULT>(e.events);
    case EM_SETOPTIONS: return SetOptions(e, w, l);
    case EM_GETOPTIONS: return static_cast<LRESULT>(edit::Style(e) & kStyleOptions);
    case WM_SETFONT: {
      // The Edit has to take the font first, since BaseFormat reads it from e.font.
      result = edit::EditWindowProc(e.hwnd, m, w, l);
      Rebase(r, BaseFormat(e));
      Restyle(e, r);
      return result;
    }
    default:
      result = edit::EditWindowProc(e.hwnd, m, w, l);
      Sync(e, r);
      break;
  }
  SelectionNotice(e, start, end);
  return result;
}

LRESULT CALLBACK RichEditProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_NCCREATE) {
    auto *r = new (std::nothrow) RichState;
    if (!r) return FALSE;
    SetWindowLongPtrW(h, kStateSlot, reinterpret_cast<LONG_PTR>(r));
    if (!edit::EditWindowProc(h, m, w, l)) return FALSE;
    if (EditState *e = edit::StateOf(h)) {
      e->rich = true;
      e->limit = 0x7FFFFFFE;
      // Until WM_SETFONT the control writes in the dialog font, not the bold system font.
      edit::SetFont(*e, static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
      r->doc = Document(BaseFormat(*e));
      e->styler = r;
      r->doc.Append(ParagraphBreaks(e->text), r->doc.Base(), ParaFormat{});  // the window's name
      // ParagraphBreaks may have changed the name's line ends, so the document's text is copied
      // back to keep both sides equal.
      e->text = r->doc.Text();
      // Only the metrics are set here; Layout follows on its own, without the scrolling and caret
      // steps.
      Restyle(*e, *r, false);
      edit::Layout(*e);
    }
    return TRUE;
  }
  if (m == WM_NCDESTROY) {
    // The order matters: the Edit lets go of the styler before it is deleted, the slot is cleared
    // so that later messages bypass Handle, and the Edit's own handling comes last.
    if (EditState *e = edit::StateOf(h)) e->styler = nullptr;
    delete RichOf(h);
    SetWindowLongPtrW(h, kStateSlot, 0);
    return edit::EditWindowProc(h, m, w, l);
  }
  EditState *e = edit::StateOf(h);
  RichState *r = RichOf(h);
  if (!e || !r) return edit::EditWindowProc(h, m, w, l);
  // An exception must not leave a window procedure, so running out of memory becomes an
  // EN_ERRSPACE notification and a result of 0.
  try {
    return Handle(*e, *r, m, w, l);
  } catch (const std::bad_alloc &) {
    edit::Notify(*e, EN_ERRSPACE);
    return 0;
  }
}

}  // namespace
}  // namespace qv::user::rich

namespace qv::user {

void RegisterRichEditClass() {
  // The window keeps two pointers of extra bytes: slot 0 for the Edit's state and the next for
  // RichState.
  RegisterSystemClass(RICHEDIT_CLASSW, rich::RichEditProc, CS_DBLCLKS, 2 * sizeof(void *));
}

}  // namespace qv::user
