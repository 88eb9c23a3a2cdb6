// The span emitter and its encoders.
#include "spantext.h"

#include <algorithm>
#include <cstdio>
#include <win32/win32.h>

namespace {

// Turns a text with marked ranges into nested markup bytes on a stream. CSpanText gathers the
// characters and the spans cut to them, then its Emit builds a context that sorts the spans and
// walks the text from one boundary to the next. Runs between boundaries go through EscapeRun,
// which writes the references for markup characters itself and hands the stretches between them to
// the encoder in use, either UTF-8 or the context's own ASCII. Text has to be appended before the
// spans that mark it, and the space text set before Emit, which copies it into the encoders.
bool IsHigh(WCHAR c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(WCHAR c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

// ---- UTF-8 ----------------------------------------------------------------------------------------

void tEncoder<65001>::EncodePiece(const WCHAR *text, int count, std::string &bytes) {
  // Encode passes empty pieces for neighbouring spaces and for a space at either end; they add
  // nothing.
  if (count <= 0) return;
  // Lone surrogates would not survive the conversion: U+FFFD in their place.
  std::u16string clean(text, static_cast<size_t>(count));
  for (size_t i = 0; i < clean.size(); ++i) {
    // The extra step skips the low half of a good pair, so it is not tested alone. D83D DE00 stays
    // as it is, while D83D 0041 becomes FFFD 0041.
    if (IsHigh(clean[i]) && i + 1 < clean.size() && IsLow(clean[i + 1]))
      ++i;
    else if (IsHigh(clean[i]) || IsLow(clean[i]))
      clean[i] = 0xFFFD;
  }
  const int n = static_cast<int>(clean.size());
  // The first call only measures. The count is given explicitly, so no closing zero is converted
  // or counted.
  int need = WideCharToMultiByte(CP_UTF8, 0, clean.data(), n, nullptr, 0, nullptr, nullptr);
  if (need <= 0) return;
  const size_t at = bytes.size();
  bytes.resize(at + static_cast<size_t>(need));
  int got = WideCharToMultiByte(CP_UTF8, 0, clean.data(), n, bytes.data() + at, need, nullptr, nullptr);
  // Cuts the bytes back to what was really written; after a failed conversion the earlier content
  // is left as it was.
  bytes.resize(at + static_cast<size_t>(got > 0 ? got : 0));
}

void tEncoder<65001>::Encode(const WCHAR *text, int count, std::string &bytes) {
  if (space.empty()) return EncodePiece(text, count, bytes);
  int from = 0;
  for (int i = 0; i < count; ++i) {
    // The space text goes in raw between separately converted pieces: "a b" with "&ensp;" gives
    // "a", "&ensp;", "b". A cut at a space cannot split a surrogate pair.
    if (text[i] != u' ') continue;
    EncodePiece(text + from, i - from, bytes);
    bytes += space;
    from = i + 1;
  }
  EncodePiece(text + from, count - from, bytes);
}

// ---- the emitter ------------------------------------------------------------------------------------

CEmitContext::CEmitContext(vHTMLEncoder *use, bool owned) : encoder(use ? use : this), ownsEncoder(use && owned) {}

CEmitContext::~CEmitContext() {
  // A context that encodes for itself has ownsEncoder false even if owned was passed, because the
  // constructor also asks for a given encoder. So it does not delete itself here.
  if (ownsEncoder) delete encoder;
}

void CEmitContext::Encode(const WCHAR *text, int count, std::string &bytes) {
  for (int i = 0; i < count;) {
    const WCHAR c = text[i];
    if (c >= 128) {
      // The answer of AppendCharReference moves the index, so that helper decides how many units
      // one reference uses up.
      i += AppendCharReference(text, i, count, bytes);
      continue;
    }
    if (c == u' ' && !space.empty())
      bytes += space;
    else
      bytes += static_cast<char>(c);
    ++i;
  }
}

void CEmitContext::EscapeRun(const WCHAR *text, int count, std::string &bytes) {
  // The context as its own encoder answers 1 and gets the whole entity table; UTF-8 answers 0 and
  // only the four markup characters are replaced. There "a<b" becomes Encode("a"), "&lt;",
  // Encode("b").
  const bool named = UsesNamedReferences() != 0;
  int from = 0;
  for (int i = 0; i < count; ++i) {
    const char *name = nullptr;
    if (named) {
      name = HtmlEntityName(text[i]);
    } else {
      switch (text[i]) {
        case u'"': name = "quot"; break;
        case u'&': name = "amp"; break;
        case u'<': name = "lt"; break;
        case u'>': name = "gt"; break;
        default: break;
      }
    }
    if (!name) continue;
    encoder->Encode(text + from, i - from, bytes);
    bytes += '&';
    bytes += name;
    bytes += ';';
    from = i + 1;
  }
  encoder->Encode(text + from, count - from, bytes);
}

bool CEmitContext::Write(const std::string &bytes, ISequentialStream *stream) {
  // Emit calls this after its opening step even when nothing opened, so an empty buffer must count
  // as success without touching the stream.
  if (bytes.empty()) return true;
  ULONG written = 0;
  return SUCCEEDED(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written));
}

bool CEmitContext::Emit(const WCHAR *text, int length, const _SPAN *given, UINT count, ISequentialStream *stream) {
  if (!stream || length <= 0) return true;
  // The walk needs starts of 0 or more, lengths that are not negative and ends within the text, as
  // AddSpan ensures. Otherwise position could stop advancing or a span stay open.
  std::vector<_SPAN> sorted(given, given + count);
  std::stable_sort(sorted.begin(), sorted.end(), [](const _SPAN &a, const _SPAN &b) {
    // Of spans with the same start, the one added first becomes the outer one, even if it is
    // shorter. Length decides only between equal orders.
    if (a.start != b.start) return a.start < b.start;
    if (a.order != b.order) return a.order < b.order;
    return a.length > b.length;
  });
  auto endOf = [](const _SPAN &s) { return s.start + s.length; };
  auto markup = [](const WCHAR *s, std::string &out) {
    if (s && s[0]) AppendMarkupBytes(s, static_cast<int>(std::char_traits<char16_t>::length(s)), out);
  };
  std::vector<const _SPAN *> stack;
  size_t next = 0;
  int position = 0;
  bool ok = true;
  std::string bytes;
  while (position < length) {
    // The next place where something opens or closes.
    int boundary = length;
    if (next < sorted.size()) boundary = std::min(boundary, sorted[next].start);
    for (const _SPAN *s : stack) boundary = std::min(boundary, endOf(*s));
    if (boundary > position) {
      bytes.clear();
      EscapeRun(text + position, boundary - position, bytes);
      // Write stands before ok, so later runs are still tried after a failure while the answer
      // stays false.
      ok = Write(bytes, stream) && ok;
      position = boundary;
    }
    // Closing: from the lowest span that ends here up to the top; those that go on are
    // opened again in their order, so that the output nests as the stack does.
    size_t lowest = stack.size();
    for (size_t k = 0; k < stack.size(); ++k) {
      if (endOf(*stack[k]) == position) {
        lowest = k;
        break;
      }
    }
    // With A over 0 to 4 and B over 2 to 6 of "abcdef", position 4 closes B and A and opens B
    // again: A(ab B(cd)) B(ef). This also runs at the text's end, so the last spans close before
    // the loop ends.
    if (lowest < stack.size()) {
      bytes.clear();
      for (size_t k = stack.size(); k-- > lowest;)
        if (stack[k]->kind == 1) markup(stack[k]->close, bytes);
      std::vector<const _SPAN *> kept;
      for (size_t k = lowest; k < stack.size(); ++k)
        if (endOf(*stack[k]) != position) kept.push_back(stack[k]);
      stack.resize(lowest);
      for (const _SPAN *s : kept) {
        if (s->kind == 1) markup(s->open, bytes);
        stack.push_back(s);
      }
      ok = Write(bytes, stream) && ok;
    }
    // Opening.
    bytes.clear();
    // Opening follows closing, so ranges that only touch, such as 0 to 3 and 3 to 6, do not nest.
    // A span of length 0 opens here and closes in the next round.
    while (next < sorted.size() && sorted[next].start == position) {
      const _SPAN &s = sorted[next++];
      if (s.kind == 1) markup(s.open, bytes);
      stack.push_back(&s);
    }
    ok = Write(bytes, stream) && ok;
  }
  return ok;
}

// ---- the text ---------------------------------------------------------------------------------------

int CSpanText::AppendText(const WCHAR *add, int count) {
  if (add && count > 0) text.append(add, static_cast<size_t>(count));
  return static_cast<int>(text.size());
}

void CSpanText::AddSpan(int start, int length, const WCHAR *open, const WCHAR *close) {
  const int size = static_cast<int>(text.size());
  if (start < 0 || length < 0 || start >= size) return;
  // Comparing with size - start avoids an overflow of start + length. In a text of 10, start 7
  // with length 5 is cut to 3.
  if (length > size - start) length = size - start;
  _SPAN s{1, static_cast<int>(spans.Count()), start, length, pool.Add(open ? open : u""),
          pool.Add(close ? close : u"")};
  spans.Add(s);
}

int CSpanText::Emit(ISequentialStream *stream, UINT codePage) {
  if (text.empty() || !stream) return 0;
  vHTMLEncoder *utf8 = nullptr;
  if (codePage == 65001) {
    utf8 = new tEncoder<65001>;
    utf8->SetSpaceText(space.data(), static_cast<int>(space.size()));
  }
  // The context takes over the UTF-8 encoder and deletes it. For other code pages the pointer is
  // null and the context encodes for itself.
  CEmitContext context(utf8, true);
  context.SetSpaceText(space.data(), static_cast<int>(space.size()));
  context.Emit(text.data(), static_cast<int>(text.size()), spans.Items(), spans.Count(), stream);
  return 0;
}
