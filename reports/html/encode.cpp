// HTML text encoders and their entity table.
#include "encode.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <type_traits>

void pArr::Append(const void *data, UINT n) {
  if (!n) return;
  UINT at = bytes.Count();
  // Growing may move the array, so Items() is read again after it and not kept from before.
  bytes.SetSize(at + n);
  std::memcpy(bytes.Items() + at, data, n);
}

namespace {

// The rows of the HTML selection: the markup characters, the doubled space, the "TM"
// sign and the Latin-1 range; the apostrophe as a numeric reference (single-quoted
// attributes).
const S2SI kEntities[] = {
    {" ", "nbsp", 0x73},
    {"&", "amp", 0x71},
    {"<", "lt", 0x71},
    {">", "gt", 0x71},
    {"\"", "quot", 0x71},
    {"'", "#39", 0x71},
    {"TM", "trade", 0x35},
    {"\xA0", "nbsp", 0x71},   {"\xA1", "iexcl", 0x31},  {"\xA2", "cent", 0x31},   {"\xA3", "pound", 0x31},
    {"\xA4", "curren", 0x31}, {"\xA5", "yen", 0x31},    {"\xA6", "brvbar", 0x31}, {"\xA7", "sect", 0x31},
    {"\xA8", "uml", 0x31},    {"\xA9", "copy", 0x31},   {"\xAA", "ordf", 0x31},   {"\xAB", "laquo", 0x31},
    {"\xAC", "not", 0x31},    {"\xAD", "shy", 0x31},    {"\xAE", "reg", 0x31},    {"\xAF", "macr", 0x31},
    {"\xB0", "deg", 0x31},    {"\xB1", "plusmn", 0x31}, {"\xB2", "sup2", 0x31},   {"\xB3", "sup3", 0x31},
    {"\xB4", "acute", 0x31},  {"\xB5", "micro", 0x31},  {"\xB6", "para", 0x31},   {"\xB7", "middot", 0x31},
    {"\xB8", "cedil", 0x31},  {"\xB9", "sup1", 0x31},   {"\xBA", "ordm", 0x31},   {"\xBB", "raquo", 0x31},
    {"\xBC", "frac14", 0x31}, {"\xBD", "frac12", 0x31}, {"\xBE", "frac34", 0x31}, {"\xBF", "iquest", 0x31},
    {"\xC0", "Agrave", 0x31}, {"\xC1", "Aacute", 0x31}, {"\xC2", "Acirc", 0x31},  {"\xC3", "Atilde", 0x31},
    {"\xC4", "Auml", 0x31},   {"\xC5", "Aring", 0x31},  {"\xC6", "AElig", 0x31},  {"\xC7", "Ccedil", 0x31},
    {"\xC8", "Egrave", 0x31}, {"\xC9", "Eacute", 0x31}, {"\xCA", "Ecirc", 0x31},  {"\xCB", "Euml", 0x31},
    {"\xCC", "Igrave", 0x31}, {"\xCD", "Iacute", 0x31}, {"\xCE", "Icirc", 0x31},  {"\xCF", "Iuml", 0x31},
    {"\xD0", "ETH", 0x31},    {"\xD1", "Ntilde", 0x31}, {"\xD2", "Ograve", 0x31}, {"\xD3", "Oacute", 0x31},
    {"\xD4", "Ocirc", 0x31},  {"\xD5", "Otilde", 0x31}, {"\xD6", "Ouml", 0x31},   {"\xD7", "times", 0x31},
    {"\xD8", "Oslash", 0x31}, {"\xD9", "Ugrave", 0x31}, {"\xDA", "Uacute", 0x31}, {"\xDB", "Ucirc", 0x31},
    {"\xDC", "Uuml", 0x31},   {"\xDD", "Yacute", 0x31}, {"\xDE", "THORN", 0x31},  {"\xDF", "szlig", 0x31},
    {"\xE0", "agrave", 0x31}, {"\xE1", "aacute", 0x31}, {"\xE2", "acirc", 0x31},  {"\xE3", "atilde", 0x31},
    {"\xE4", "auml", 0x31},   {"\xE5", "aring", 0x31},  {"\xE6", "aelig", 0x31},  {"\xE7", "ccedil", 0x31},
    {"\xE8", "egrave", 0x31}, {"\xE9", "eacute", 0x31}, {"\xEA", "ecirc", 0x31},  {"\xEB", "euml", 0x31},
    {"\xEC", "igrave", 0x31}, {"\xED", "iacute", 0x31}, {"\xEE", "icirc", 0x31},  {"\xEF", "iuml", 0x31},
    {"\xF0", "eth", 0x31},    {"\xF1", "ntilde", 0x31}, {"\xF2", "ograve", 0x31}, {"\xF3", "oacute", 0x31},
    {"\xF4", "ocirc", 0x31},  {"\xF5", "otilde", 0x31}, {"\xF6", "ouml", 0x31},   {"\xF7", "divide", 0x31},
    {"\xF8", "oslash", 0x31}, {"\xF9", "ugrave", 0x31}, {"\xFA", "uacute", 0x31}, {"\xFB", "ucirc", 0x31},
    {"\xFC", "uuml", 0x31},   {"\xFD", "yacute", 0x31}, {"\xFE", "thorn", 0x31},  {"\xFF", "yuml", 0x31},
};

// Picks the rows having every bit of the mask, sorts them and indexes them by first byte. A row
// with flags 0x35 passes mask 0x31 but not mask 0x40.
ENTITY_TABLE MakeTable(BYTE mask) {
  ENTITY_TABLE table{};
  for (const S2SI &row : kEntities)
    if ((row.flags & mask) == mask && table.count < std::size(table.rows)) table.rows[table.count++] = &row;
  // Sorting by unsigned bytes puts rows with the same first byte side by side; Narrow stops at the
  // first row with another one.
  std::stable_sort(table.rows, table.rows + table.count,
                   [](const S2SI *a, const S2SI *b) { return CompareEntityText(a->text, b->text) < 0; });
  // Walking backwards leaves the lowest row number in first[b]. The number fits a BYTE because
  // rows holds at most 160 entries.
  for (UINT i = table.count; i-- > 0;) {
    BYTE b = static_cast<BYTE>(table.rows[i]->text[0]);
    table.index[b] |= table.rows[i]->flags;
    table.first[b] = static_cast<BYTE>(i);
  }
  return table;
}

inline bool IsAsciiLetter(UINT u) { return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'); }

// No unit writes more than this many bytes (a reference of a code point, an entity, a
// paragraph change), nor do the closing paragraph and the zero.
constexpr size_t kBytesPerUnit = 10;
constexpr size_t kClosingRoom = 16;

// The encoders' scratch: room for the longest output of a text, taken once per thread and
// grown only for longer texts, written through a plain pointer.
class CScratch {
 public:
  // Grows to at least double the old room, so slowly longer texts do not allocate each time. Old
  // contents are not carried over, and an earlier pointer is invalid once the block is replaced.
  BYTE *Reserve(size_t units) {
    size_t need = units * kBytesPerUnit + kClosingRoom;
    if (need > room) {
      size_t grown = room * 2 > need ? room * 2 : need;
      block.reset(new BYTE[grown]);
      // Set after the allocation: if new throws, room still matches the block that is held.
      room = grown;
    }
    return block.get();
  }

 private:
  std::unique_ptr<BYTE[]> block;
  size_t room = 0;
};

// One scratch per thread, so encoders need no lock. The encoded bytes must be used up before the
// same thread encodes again.
CScratch &ThreadScratch() {
  thread_local CScratch scratch;
  return scratch;
}

// Units below 256 that are written as they are (no entity row starts with them, no
// reference, no line break).
struct PLAIN_UNITS {
  bool plain[256];
};
const PLAIN_UNITS &PlainUnits() {
  static const PLAIN_UNITS units = [] {
    PLAIN_UNITS p{};
    const ENTITY_TABLE &table = BuildEntityTable();
    // A space and the T of "TM" start entity rows, so they are not plain and go through Narrow, as
    // do control characters.
    for (UINT u = 32; u < 0xA1; ++u) p.plain[u] = !table.index[u];
    return p;
  }();
  return units;
}

inline BYTE *PutBytes(BYTE *w, const char *text, size_t n) {
  std::memcpy(w, text, n);
  return w + n;
}

// Writes "&#<value>;".
inline BYTE *PutReference(BYTE *w, UINT value) {
  char digits[12];
  int n = 0;
  // Digits come out lowest first and are written back in reverse; the do loop makes the value 0
  // give one digit.
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value);
  *w++ = '&';
  *w++ = '#';
  while (n) *w++ = static_cast<BYTE>(digits[--n]);
  *w++ = ';';
  return w;
}

// The common walk of both encoders over room the caller reserved (kBytesPerUnit a unit);
// Unit reads one unit (as an unsigned value).
template <class T>
class CEncoder {
 public:
  CEncoder(const T *text, UINT length, BYTE *room) : text(text), length(length), w(room), begin(room) {}

  // Writes the line breaks collected so far. One or two give a single <br>, so CR LF counts as one
  // line end; 3 or 4 open one paragraph, 5 or 6 open two.
  void Breaks() {
    if (pending == 0) return;
    if (pending < 3) {
      w = PutBytes(w, "<br>", 4);
    } else {
      for (UINT k = (pending - 3) / 2 + 1; k > 0; --k) {
        // The first paragraph has none before it to close; text ahead of it stays outside any
        // paragraph.
        if (paragraphs) w = PutBytes(w, "</p>\r\n", 6);
        w = PutBytes(w, "<p>", 3);
        ++paragraphs;
      }
    }
    pending = 0;
  }

  // Goes through the unsigned type because a signed char such as 0xE4 would otherwise become a
  // huge value instead of 228.
  UINT Unit(UINT i) const { return static_cast<UINT>(static_cast<std::make_unsigned_t<T>>(text[i])); }

  // Copies the run of plain units from i; the units copied.
  UINT Plain(UINT i) {
    const PLAIN_UNITS &units = PlainUnits();
    UINT k = i;
    while (k < length) {
      UINT u = Unit(k);
      // Returning 0 for a unit that is not plain is what sends the callers on to Narrow.
      if (u >= 256 || !units.plain[u]) break;
      *w++ = static_cast<BYTE>(u);
      ++k;
    }
    return k - i;
  }

  // Step 4 and 5 for a unit below 256 at i; returns the units consumed.
  UINT Narrow(UINT i) {
    // The unit must be below 256, since it indexes the table's arrays directly.
    UINT u = Unit(i);
    const ENTITY_TABLE &table = BuildEntityTable();
    if (table.index[u]) {
      // Rows of this first byte are tried in table order; the first one whose whole text matches
      // decides.
      for (UINT r = table.first[u]; r < table.count; ++r) {
        const S2SI *row = table.rows[r];
        if (static_cast<BYTE>(row->text[0]) != u) break;
        UINT n = 0;
        while (row->text[n] && i + n < length && Unit(i + n) == static_cast<BYTE>(row->text[n])) ++n;
        if (row->text[n]) continue;  // not a prefix here
        bool replace = true;
        // Keeps "TM" inside a word: in "HTML" the H before it blocks the sign, while in "Name TM"
        // it becomes &trade;.
        if (row->flags & ENTITY_NOTBYLETTER)
          replace = !(i > 0 && IsAsciiLetter(Unit(i - 1))) && !(i + n < length && IsAsciiLetter(Unit(i + n)));
        // Looks back in the source text, not the output: of two spaces the first stays and the
        // second becomes &nbsp;, which keeps the gap visible in HTML.
        if (replace && (row->flags & ENTITY_AFTERSAME)) {
          replace = i >= n;
          for (UINT k = 0; replace && k < n; ++k) replace = Unit(i - n + k) == static_cast<BYTE>(row->text[k]);
        }
        if (!replace) {
          *w++ = static_cast<BYTE>(u);
          // Consumes one unit even if the row's text is longer, so the M of a refused "TM" is
          // looked at by itself.
          return 1;
        }
        *w++ = '&';
        w = PutBytes(w, row->name, std::strlen(row->name));
        *w++ = ';';
        return n;
      }
    }
    // Reached when no row matched: a tab, for example, becomes &#9;.
    if (u >= 0xA1 || u < 32)
      w = PutReference(w, u);
    else
      *w++ = static_cast<BYTE>(u);
    return 1;
  }

  // Closes the text and ends it with a zero; the length without the zero.
  UINT Finish() {
    // Breaks at the very end of the text are still pending here, and they may open the paragraph
    // closed next.
    Breaks();
    if (paragraphs) w = PutBytes(w, "</p>", 4);
    *w = 0;
    return static_cast<UINT>(w - begin);
  }

  const T *text;
  UINT length;
  BYTE *w;
  BYTE *begin;
  UINT pending = 0;
  UINT paragraphs = 0;
};

// Null counts as empty. The maximum is tested before the unit is read, so a text without a zero is
// not read past it.
UINT TextLength(const WCHAR *text, UINT maximum) {
  UINT length = 0;
  if (text)
    while (length < maximum && text[length]) ++length;
  return length;
}

// Breaks are only counted when met and written before the next other unit, because their number
// decides between <br> and paragraphs.
UINT EncodeText(const WCHAR *text, UINT length, BYTE *room) {
  CEncoder<WCHAR> e(text, length, room);
  for (UINT i = 0; i < length;) {
    UINT u = text[i];
    if (u == '\r' || u == '\n') {
      ++e.pending;
      ++i;
      continue;
    }
    e.Breaks();
    if (u >= 256) {
      UINT value = u;
      if (u >= 0xD800 && u <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written as &#128512;. The
        // extra step here and the common one below consume both halves.
        value = 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        ++i;
      } else if (u >= 0xD800 && u <= 0xDFFF) {
        // A surrogate without its partner is no character, so the replacement character is
        // written.
        value = 0xFFFD;
      }
      e.w = PutReference(e.w, value);
      ++i;
    } else if (UINT n = e.Plain(i)) {
      i += n;
    } else {
      i += e.Narrow(i);
    }
  }
  return e.Finish();
}

// Reads two- and three-byte UTF-8 sequences as one character and handles a byte that starts none
// by its own value, so 0xE4 before a letter becomes &auml;.
UINT EncodeBytes(const char *text, UINT length, BYTE *room) {
  CEncoder<char> e(text, length, room);
  // The bound comes first: a sequence cut off by the end of the text is not read beyond it.
  auto cont = [&](UINT k) { return k < length && (e.Unit(k) & 0xC0) == 0x80; };
  for (UINT i = 0; i < length;) {
    UINT u = e.Unit(i);
    if (u == '\r' || u == '\n') {
      ++e.pending;
      ++i;
      continue;
    }
    e.Breaks();
    if (u >= 0xC0 && u <= 0xDF && cont(i + 1)) {
      // C3 A4 gives 3 * 64 + 36 = 228, written as &#228;.
      e.w = PutReference(e.w, ((u & 0x1F) << 6) | (e.Unit(i + 1) & 0x3F));
      i += 2;
    } else if (u >= 0xE0 && u <= 0xEF && cont(i + 1) && cont(i + 2)) {
      UINT value = ((u & 0x0F) << 12) | ((e.Unit(i + 1) & 0x3F) << 6) | (e.Unit(i + 2) & 0x3F);
      // Three bytes can spell a surrogate value, which is not allowed as a character reference.
      if (value >= 0xD800 && value <= 0xDFFF) value = 0xFFFD;
      e.w = PutReference(e.w, value);
      i += 3;
    } else if (UINT n = e.Plain(i)) {
      i += n;
    } else {
      i += e.Narrow(i);
    }
  }
  return e.Finish();
}

// Copies an encoded text and its zero into a sink.
UINT ToSink(const BYTE *bytes, UINT n, vArr &sink) {
  sink.Clear();
  // The zero is copied too, so the sink's Count() is one more than the returned length.
  sink.Append(bytes, n + 1);
  return n;
}

}  // namespace

int CompareEntityText(const char *a, const char *b) {
  const auto *x = reinterpret_cast<const unsigned char *>(a);
  const auto *y = reinterpret_cast<const unsigned char *>(b);
  while (*x && *x == *y) ++x, ++y;
  // A text that is the beginning of the other sorts first, as its zero is the smaller byte.
  return *x < *y ? -1 : *x > *y ? 1 : 0;
}

const ENTITY_TABLE &BuildEntityTable(BYTE mask) {
  // This table alone is kept for good. A table for another mask is rebuilt at every call in one
  // place per thread, so that reference holds only until the thread's next such call.
  static const ENTITY_TABLE html = MakeTable(ENTITY_HTMLMASK);
  if (mask == ENTITY_HTMLMASK) return html;
  thread_local ENTITY_TABLE other;
  other = MakeTable(mask);
  return other;
}

UINT EncodeHtmlText(const WCHAR *text, vArr &sink, UINT maximum) {
  UINT length = TextLength(text, maximum);
  BYTE *room = ThreadScratch().Reserve(length);
  return ToSink(room, EncodeText(text, length, room), sink);
}

UINT EncodeHtmlBytes(const char *text, vArr &sink, UINT maximum) {
  // Here the maximum is the exact length: zero bytes inside do not end the text.
  UINT length = text ? maximum : 0;
  BYTE *room = ThreadScratch().Reserve(length);
  return ToSink(room, EncodeBytes(text, length, room), sink);
}

// ---- the report stream ----

ULONG CHtmlOut::Write(const void *bytes, ULONG n) {
  // The first failure sticks: later writes take nothing.
  if (failed != S_OK || n == 0) return 0;
  if (used + n > kRoom) {
    if (FAILED(Flush())) return 0;
    // A block larger than the buffer goes straight to the stream, after the flush above has kept
    // the byte order.
    if (n > kRoom) {
      ULONG written = 0;
      HRESULT hr = stream ? stream->Write(bytes, n, &written) : E_POINTER;
      if (FAILED(hr) || written != n) {
        failed = FAILED(hr) ? hr : STG_E_MEDIUMFULL;
        return 0;
      }
      total += n;
      return n;
    }
  }
  std::memcpy(buffer + used, bytes, n);
  used += n;
  // Counts bytes taken into the buffer; whether they reached the stream is known only after Flush.
  total += n;
  return n;
}

HRESULT CHtmlOut::Flush() {
  if (failed != S_OK || used == 0) return failed;
  ULONG written = 0;
  HRESULT hr = stream ? stream->Write(buffer, used, &written) : E_POINTER;
  // A short write that reports success is still a failure. The buffer is emptied either way, so
  // failed bytes are not sent again.
  if (FAILED(hr) || written != used) failed = FAILED(hr) ? hr : STG_E_MEDIUMFULL;
  used = 0;
  return failed;
}

ULONG WriteHtmlTextN(CHtmlOut &out, const WCHAR *text, UINT length) {
  if (!text || !length || !*text) return 0;
  UINT units = TextLength(text, length);
  BYTE *room = ThreadScratch().Reserve(units);
  // Writes from the scratch without a sink in between; the stream has copied or passed on the
  // bytes when Write returns.
  UINT n = EncodeText(text, units, room);
  return n ? out.Write(room, n) : 0;
}

ULONG WriteHtmlText(CHtmlOut &out, const WCHAR *text) { return WriteHtmlTextN(out, text, ~0u); }

ULONG WriteHtmlBytes(CHtmlOut &out, const char *text, UINT length) {
  if (!text || !length) return 0;
  BYTE *room = ThreadScratch().Reserve(length);
  UINT n = EncodeBytes(text, length, room);
  return n ? out.Write(room, n) : 0;
}
