// The tokeniser: text runs, tags with their attributes, end tags, declarations,
// "<!" constructs (comments counted by their keys, others by their brackets) and CDATA.
#include "tokens.h"

#include <array>
#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qvxml {
namespace {
enum : DWORD {
  cSpace = 0x8,
  cTagSeparator = 0x40000,
  cNameStart = 0x200000,
  cNameChar = 0x400000,
};

constexpr std::array<DWORD, 128> MakeClasses() {
  std::array<DWORD, 128> t{};
  for (int c = 'a'; c <= 'z'; ++c) t[c] |= cNameStart;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] |= cNameStart;
  t['_'] |= cNameStart;
  for (int c = '0'; c <= '9'; ++c) t[c] |= cNameChar;
  for (int c : {'.', '-', ':'}) t[c] |= cNameChar;
  for (int c : {' ', '\t', '\r', '\n'}) t[c] |= cSpace | cTagSeparator;
  for (int c : {'=', '/'}) t[c] |= cTagSeparator;
  return t;
}
constexpr std::array<DWORD, 128> kClasses = MakeClasses();

// Characters from 0x80 up (UTF-8 bytes and all non-ASCII characters) belong to names.
inline bool IsNameStart(WCHAR c) { return c >= 0x80 || (kClasses[c] & cNameStart); }
inline bool IsNameChar(WCHAR c) { return c >= 0x80 || (kClasses[c] & (cNameStart | cNameChar)); }
inline bool IsTagSeparator(WCHAR c) { return c < 0x80 && (kClasses[c] & cTagSeparator); }

class CTokeniser {
 public:
  // Room for the records of a tag with a few attributes, so that most documents take one
  // allocation for them.
  CTokeniser(WCHAR *text, UINT n, vTokenSink &sink) : t(text), n(n), sink(sink) { records.reserve(16); }

  // True when the input ended inside the last construct read (a file cut off in a tag,
  // comment, CDATA section or declaration).
  bool Run(IProgress *progress, DWORD base, DWORD total) {
    UINT i = 0;
    while (i < n && (IsXmlSpace(t[i]) || t[i] > 0xFF)) ++i;
    while (i < n && !sink.Stopped()) {
      if (t[i] == '<') {
        if (progress) {
          progress->SetPosition(base + i, total);
          if (progress->QueryCancel() == S_FALSE) break;
        }
        i = Construct(i);
        ++constructs;
        Flush();
        continue;
      }
      UINT start = i;
      i = Find(i, '<');
      // Text behind the last construct is kept too (a document's closing line end),
      // but text alone makes no document.
      if (i < n || constructs) {
        Emit(start, i - start, kText);
        Flush();
      }
    }
    return cut;
  }

 private:
  void Emit(UINT start, UINT length, UINT kind) { records.push_back(SASF{start, length, kind}); }
  void Flush() {
    sink.Feed(records.data(), records.size());
    records.clear();
  }
  bool At(UINT i, const char *word) const {
    for (; *word; ++word, ++i)
      if (i >= n || t[i] != static_cast<unsigned char>(*word)) return false;
    return true;
  }
  UINT AfterGreater(UINT i) {
    i = Find(i, '>');
    if (i < n) return i + 1;
    cut = true;
    return n;
  }
  // The index of the first c at or after i, or n; eight units at a time where it can.
  UINT Find(UINT i, WCHAR c) const {
#if defined(__SSE2__)
    const __m128i sought = _mm_set1_epi16(static_cast<short>(c));
    for (; i + 8 <= n; i += 8) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t + i));
      if (int hits = _mm_movemask_epi8(_mm_cmpeq_epi16(v, sought)))
        return i + std::countr_zero(static_cast<unsigned>(hits)) / 2;
    }
#endif
    while (i < n && t[i] != c) ++i;
    return i;
  }

  // A construct at p (the '<'); answers the index behind it.
  UINT Construct(UINT p) {
    cut = false;
    UINT q = p + 1;
    WCHAR emptyMark = 0;
    if (q < n && t[q] == '?') return Tag(q, q + 1, '?');
    // Characters that can start nothing are passed over, as far as a name, '/' or '!'.
    while (q < n && !IsNameStart(t[q]) && t[q] != '/' && t[q] != '!') {
      if (t[q] == '<') return q;
      if (t[q] == '>') return q + 1;
      if (!emptyMark) emptyMark = t[q];
      ++q;
    }
    if (q >= n) {
      cut = true;
      return n;
    }
    if (t[q] == '!') return Bang(p, q);
    if (t[q] == '/') {
      UINT i = q + 1;
      while (i < n && IsNameChar(t[i])) ++i;
      Emit(q + 1, i - q - 1, kElementEnd);
      UINT after = AfterGreater(i);
      Emit(i, after - i, kTagRest);
      return after;
    }
    return Tag(q, q + 1, emptyMark);
  }

  UINT Bang(UINT p, UINT q) {
    if (q + 7 < n && t[q + 1] == '[' && t[q + 7] == '[' && At(q + 2, "CDATA")) {
      UINT start = p + 9;
      for (UINT i = start; i + 2 < n; ++i) {
        if (t[i] == ']' && t[i + 1] == ']' && t[i + 2] == '>') {
          t[i] = 0;
          Emit(start, i - start, kCData);
          return i + 3;
        }
      }
      Emit(start, 0, kCData);  // unterminated: the section takes the rest
      cut = true;
      return n;
    }
    UINT end = At(q, "!--") ? CommentEnd(q + 3, true) : BracketEnd(q, true);
    if (end >= n) end = At(q, "!--") ? CommentEnd(q + 3, false) : BracketEnd(q, false);
    UINT length = (end < n ? end : n) - q;
    Emit(q, length, kTag);
    Emit(q, length, kBangEnd);
    if (end < n) return end + 1;
    cut = true;
    return n;
  }

  // Index of the '>' of the first "-->" (outside double quotes when asked), or n.
  UINT CommentEnd(UINT i, bool quotes) const {
    for (; i < n; ++i) {
      if (quotes && t[i] == '"') {
        ++i;
        while (i < n && t[i] != '"') ++i;
        if (i >= n) return n;
        continue;
      }
      if (t[i] == '-' && i + 2 < n && t[i + 1] == '-' && t[i + 2] == '>') return i + 2;
    }
    return n;
  }

  // Index of the '>' that balances the construct's '<' (brackets counted), or n.
  UINT BracketEnd(UINT i, bool quotes) const {
    int depth = 1;
    for (; i < n; ++i) {
      WCHAR c = t[i];
      if (quotes && c == '"') {
        ++i;
        while (i < n && t[i] != '"') ++i;
        if (i >= n) return n;
      } else if (c == '<') {
        ++depth;
      } else if (c == '>' && --depth == 0) {
        return i;
      }
    }
    return n;
  }

  // A start tag or declaration whose name starts at nameStart; names continue from
  // scanFrom. emptyMark ends the tag like '/' when it stands before the '>'.
  UINT Tag(UINT nameStart, UINT scanFrom, WCHAR emptyMark) {
    UINT i = scanFrom;
    while (i < n && IsNameChar(t[i])) ++i;
    UINT nameLength = i - nameStart;
    Emit(nameStart, nameLength, kTag);
    bool empty = false;
    i = Attributes(i, emptyMark, empty);
    if (empty) Emit(nameStart, nameLength, kElementEnd);
    if (i >= n) cut = true;
    UINT after = i < n ? i + 1 : n;
    Emit(nameStart + nameLength, after - nameStart - nameLength, kTagRest);
    return after;
  }

  // Reads attributes up to the tag's '>'; answers the index of that '>' (or n).
  UINT Attributes(UINT i, WCHAR emptyMark, bool &empty) {
    while (i < n && t[i] != '>') {
      while (i < n && IsXmlSpace(t[i])) ++i;
      if (i < n && IsNameStart(t[i])) {
        UINT start = i;
        while (i < n && IsNameChar(t[i])) ++i;
        Emit(start, i - start, kAttrName);
        while (i < n && IsXmlSpace(t[i])) ++i;
        if (i < n && t[i] == '=') i = Value(i + 1);
      }
      if (i >= n) break;
      WCHAR c = t[i];
      if (c == '>') break;
      if ((IsTagSeparator(c) || (emptyMark && c == emptyMark)) && i + 1 < n && t[i + 1] == '>') {
        empty = c == '/' || (emptyMark && c == emptyMark);
        return i + 1;
      }
      ++i;
    }
    return i;
  }

  UINT Value(UINT i) {
    while (i < n && IsXmlSpace(t[i])) ++i;
    if (i < n && (t[i] == '"' || t[i] == '\'')) {
      WCHAR quote = t[i];
      UINT start = ++i;
      i = Find(i, quote);
      Emit(start, i - start, kQuotedValue);
      return i < n ? i + 1 : n;
    }
    UINT start = i;
    while (i < n) {
      WCHAR c = t[i];
      if (IsXmlSpace(c) || c == '<' || c == '>' || c == '"' || (c == '/' && i + 1 < n && t[i + 1] == '>')) break;
      ++i;
    }
    Emit(start, i - start, kAttrValue);
    return i;
  }

  WCHAR *t;
  UINT n;
  vTokenSink &sink;
  std::vector<SASF> records;
  UINT constructs = 0;
  bool cut = false;
};
}  // namespace

bool IsXmlSpace(WCHAR c) { return c < 0x80 && (kClasses[c] & cSpace); }

bool Tokenise(WCHAR *text, UINT n, vTokenSink &sink, IProgress *progress, DWORD base, DWORD total) {
  return CTokeniser(text, n, sink).Run(progress, base, total);
}

}  // namespace qvxml
