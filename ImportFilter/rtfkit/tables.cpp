// The font and style table walkers and their look-ups.
#include "tables.h"

#include <algorithm>
#include <cstring>
#include <win32/nls.h>

namespace rtfkit {
namespace {

// Compares the whole name, with its backslash but without the parameter, so "\\s" matches \s15 and
// not \sbasedon. A null word gives false, which lets callers pass the result of a failed look-up
// straight in.
bool WordIs(const CRTFParser &parser, const RTF_CHUNK *word, const char *name) {
  if (!word) return false;
  char buffer[64];
  parser.ControlWordName(*word, buffer, sizeof(buffer));
  return std::strcmp(buffer, name) == 0;
}

// Works on the raw bytes, so longer names match too: the prefix \f fits \fonttbl and \fs. The
// length test comes first and keeps memcmp inside the chunk.
bool WordBegins(const BYTE *data, const RTF_CHUNK *word, const char *prefix) {
  size_t n = std::strlen(prefix);
  return word && word->length >= n && std::memcmp(data + word->offset, prefix, n) == 0;
}

// A word that begins with the prefix and goes on with a digit.
bool WordBeginsWithNumber(const BYTE *data, const RTF_CHUNK *word, const char *prefix) {
  size_t n = std::strlen(prefix);
  // The digit is what tells \f0 from \fonttbl; a negative number such as \f-1 does not match.
  return WordBegins(data, word, prefix) && word->length > n && data[word->offset + n] >= '0' &&
         data[word->offset + n] <= '9';
}

// Only the end is trimmed: "Arial; " becomes "Arial", while leading blanks and inner semicolons
// stay.
void TrimName(std::string &name) {
  while (!name.empty()) {
    char c = name.back();
    if (c != '\t' && c != '\r' && c != '\n' && c != ' ' && c != ';') break;
    name.pop_back();
  }
}

std::string TextOf(const CRTFParser &parser, const RTF_CHUNK &chunk) {
  std::vector<char> buffer(chunk.length + 1);
  UINT n = parser.ChunkText(chunk, buffer.data(), static_cast<UINT>(buffer.size()));
  return std::string(buffer.data(), n);
}

// A font's name in a node: the last text chunk before the first one that begins with ';'.
bool FontNameOf(const CRTFParser &parser, const RTF_NODE &node, std::string &name) {
  bool found = false;
  for (UINT k = 0;; ++k) {
    const RTF_CHUNK *text = parser.TextChunkOf(node, k);
    if (!text) break;
    std::string t = TextOf(parser, *text);
    if (!t.empty() && t[0] == ';') break;
    name = t;
    found = true;
  }
  // Without a usable chunk the name is left as it was; a chunk that trims down to nothing still
  // counts as found.
  if (!found) return false;
  TrimName(name);
  return true;
}

// A style's name: the node's text chunks joined until one that begins with ';'.
std::string JoinedName(const CRTFParser &parser, const RTF_NODE &node, bool stopAtSemicolon) {
  std::string name;
  for (UINT k = 0;; ++k) {
    const RTF_CHUNK *text = parser.TextChunkOf(node, k);
    if (!text) break;
    std::string t = TextOf(parser, *text);
    // With stopAtSemicolon false, only a first chunk that begins with ';' ends the name; later
    // ones are joined in.
    if (!t.empty() && t[0] == ';' && (stopAtSemicolon || k == 0)) break;
    name += t;
    // The cap cuts before the trimming below, so a name has at most 256 bytes.
    if (name.size() >= 256) {
      name.resize(256);
      break;
    }
  }
  TrimName(name);
  return name;
}

// Tells a group that holds plain text from one that opens with a control word; the walkers look
// for a missing name only in children of the first kind.
bool BeginsWithText(const CRTFParser &parser, const RTF_NODE &node) {
  const RTF_CHUNK *first = parser.ChunkOf(node, 0);
  return first && (first->kind == kChunkText || first->kind == kChunkHex);
}

}  // namespace

UINT AnsiCodePageOf(LCID lcid) {
  WCHAR buffer[16] = {};
  if (GetLocaleInfoW(lcid, LOCALE_IDEFAULTANSICODEPAGE, buffer, 16) <= 0) return 0;
  UINT value = 0;
  // The locale answers in decimal digits, so "1252" is read as 1252.
  for (int i = 0; buffer[i] >= '0' && buffer[i] <= '9'; ++i) value = value * 10 + (buffer[i] - '0');
  return value;
}

// ---- fonts ----

UINT CRTFFontTable::Build(const CRTFParser &parser) {
  depth = tableDepth = 0;
  defaultLanguage = codePage = 0;
  fonts.clear();
  parser.WalkFromRoot(*this);
  bool ansiFound = codePage != 0;
  // Find uses a binary search and needs this order. The sort is stable, so fonts sharing a number
  // stay in document order and the first of them is the one found.
  std::stable_sort(fonts.begin(), fonts.end(),
                   [](const FONTITEM &a, const FONTITEM &b) { return a.number < b.number; });
  // Without a non-zero \ansicpg the code page follows from \deflang, so this has to wait until the
  // walk is over.
  if (!ansiFound) codePage = AnsiCodePageOf(defaultLanguage);
  // This runs after the sort, so the font before is the neighbour by number, not by place in the
  // document; the first font falls back to 0.
  UINT previous = 0;
  for (FONTITEM &f : fonts) {
    f.language = defaultLanguage;
    CHARSETINFO info{};
    // With TCI_SRCCHARSET the function expects the charset value itself in the pointer argument,
    // not an address: 204 gives code page 1251.
    DWORD charset = static_cast<DWORD>(f.charset);
    // A charset the table does not know takes the code page of the font before it.
    if (TranslateCharsetInfo(reinterpret_cast<DWORD *>(static_cast<uintptr_t>(charset)), &info, TCI_SRCCHARSET))
      f.codePage = info.ciACP;
    else
      f.codePage = previous;
    previous = f.codePage;
  }
  return static_cast<UINT>(fonts.size());
}

int CRTFFontTable::Enter(const CRTFParser &parser, const RTF_NODE &node, const BYTE *data) {
  // With the table at depth 2, a font group arrives while depth is 2 and its child while it is 3;
  // a group inside that child finds 4 and is turned away before it is counted.
  if (tableDepth && depth > tableDepth + 1) return 0;
  ++depth;
  const RTF_CHUNK *first = parser.ControlWordOf(node, 0);
  if (!tableDepth) {
    if (WordIs(parser, first, "\\fonttbl")) {
      tableDepth = depth;
    } else if (WordBegins(data, first, "\\rtf")) {
      // Word 0 is \rtf itself. When a setting is repeated, the last one holds.
      for (UINT k = 1;; ++k) {
        const RTF_CHUNK *w = parser.ControlWordOf(node, k);
        if (!w) break;
        int32_t n = 0;
        if (WordBeginsWithNumber(data, w, "\\deflang") && WordIs(parser, w, "\\deflang")) {
          parser.ControlWordParameter(*w, &n);
          defaultLanguage = static_cast<UINT>(n);
        } else if (WordBeginsWithNumber(data, w, "\\ansicpg")) {
          parser.ControlWordParameter(*w, &n);
          codePage = static_cast<UINT>(n);
        }
      }
    }
  } else if (WordBeginsWithNumber(data, first, "\\f")) {
    // A font without \fcharset keeps charset 0. Language and code page stay 0 here and are filled
    // in by Build after the walk.
    FONTITEM font{0, 0, 0, 0, {}};
    int32_t n = 0;
    parser.ControlWordParameter(*first, &n);
    font.number = n;
    for (UINT k = 1;; ++k) {
      const RTF_CHUNK *w = parser.ControlWordOf(node, k);
      if (!w) break;
      if (WordBegins(data, w, "\\fcharset") && parser.ControlWordParameter(*w, &n)) font.charset = n;
    }
    if (!FontNameOf(parser, node, font.name)) {
      // The name may sit in a group of its own inside the font's group; the first such child that
      // yields one is taken. A negative index ends the sibling list.
      for (int32_t c = node.child; c >= 0; c = parser.Nodes()[static_cast<size_t>(c)].next) {
        const RTF_NODE &child = parser.Nodes()[static_cast<size_t>(c)];
        if (BeginsWithText(parser, child) && FontNameOf(parser, child, font.name)) break;
      }
    }
    fonts.push_back(std::move(font));
  }
  return !tableDepth || depth >= tableDepth;
}

int CRTFFontTable::Leave(const CRTFParser &, const RTF_NODE &, const BYTE *) {
  --depth;
  // Becomes 0 when the table's own group is left, as depth is then tableDepth - 1.
  return !tableDepth || depth >= tableDepth;
}

const FONTITEM *CRTFFontTable::Find(int font) const {
  auto it = std::lower_bound(fonts.begin(), fonts.end(), font,
                             [](const FONTITEM &f, int n) { return f.number < n; });
  return it != fonts.end() && it->number == font ? &*it : nullptr;
}

UINT CRTFFontTable::GetCodePage(int font) const {
  const FONTITEM *f = Find(font);
  // A listed font answers with its own code page even if that is 0; the document's is for unknown
  // numbers.
  return f ? f->codePage : codePage;
}

UINT CRTFFontTable::GetLanguage(int font) const {
  const FONTITEM *f = Find(font);
  return f ? f->language : defaultLanguage;
}

const char *CRTFFontTable::GetFontName(int font) const {
  const FONTITEM *f = Find(font);
  // The pointer leads into the table, so it must not be kept across another Build.
  return f ? f->name.c_str() : "";
}

int CRTFFontTable::CompareFontNames(int fontA, int fontB) const {
  const FONTITEM *a = Find(fontA), *b = Find(fontB);
  if (!a || !b || a->name.empty() || b->name.empty()) {
    // Taken in 64 bits because the difference of two ints can overflow, then clamped to the int
    // range.
    int64_t d = static_cast<int64_t>(fontA) - fontB;
    return d > INT32_MAX ? INT32_MAX : d < INT32_MIN ? INT32_MIN : static_cast<int>(d);
  }
  const std::string &x = a->name, &y = b->name;
  // Bytes are compared as unsigned values, so case matters and bytes above 0x7F come after ASCII.
  for (size_t i = 0; i < x.size() && i < y.size(); ++i)
    if (x[i] != y[i]) return static_cast<BYTE>(x[i]) - static_cast<BYTE>(y[i]);
  return 0;
}

// ---- styles ----

UINT CRTFStyleTable::Build(const CRTFParser &parser) {
  depth = sheetDepth = 0;
  styles.clear();
  parser.WalkFromRoot(*this);
  // GetStyleName's binary search needs this order; among equal numbers it returns the first in the
  // document.
  std::stable_sort(styles.begin(), styles.end(),
                   [](const STYLEITEM &a, const STYLEITEM &b) { return a.number < b.number; });
  return static_cast<UINT>(styles.size());
}

int CRTFStyleTable::Enter(const CRTFParser &parser, const RTF_NODE &node, const BYTE *) {
  if (sheetDepth && depth > sheetDepth + 1) return 0;
  ++depth;
  if (!sheetDepth) {
    if (WordIs(parser, parser.ControlWordOf(node, 0), "\\stylesheet")) sheetDepth = depth;
    return 1;
  }
  std::string name = JoinedName(parser, node, true);
  if (name.empty()) {
    for (int32_t c = node.child; c >= 0 && name.empty(); c = parser.Nodes()[static_cast<size_t>(c)].next) {
      const RTF_NODE &child = parser.Nodes()[static_cast<size_t>(c)];
      if (BeginsWithText(parser, child)) name = JoinedName(parser, child, false);
    }
  }
  for (UINT k = 0;; ++k) {
    const RTF_CHUNK *w = parser.ControlWordOf(node, k);
    if (!w) break;
    int32_t n = 0;
    // An entry is recorded under its first \s or \cs that has a parameter; one with neither adds
    // nothing to the table.
    if (!(WordIs(parser, w, "\\cs") || WordIs(parser, w, "\\s")) || !parser.ControlWordParameter(*w, &n)) continue;
    if (name.empty()) {
      name = JoinedName(parser, node, false);
      // The last resort is the text of the groups that follow this one, up to the first that gives
      // a name.
      for (int32_t s = node.next; s >= 0 && name.empty(); s = parser.Nodes()[static_cast<size_t>(s)].next)
        name = JoinedName(parser, parser.Nodes()[static_cast<size_t>(s)], false);
    }
    styles.push_back({static_cast<uint32_t>(n), 0, name});
    break;
  }
  return depth >= sheetDepth;
}

int CRTFStyleTable::Leave(const CRTFParser &, const RTF_NODE &, const BYTE *) {
  --depth;
  return !sheetDepth || depth >= sheetDepth;
}

const char *CRTFStyleTable::GetStyleName(UINT number) const {
  auto it = std::lower_bound(styles.begin(), styles.end(), number,
                             [](const STYLEITEM &s, UINT n) { return s.number < n; });
  return it != styles.end() && it->number == number ? it->name.c_str() : "";
}

}  // namespace rtfkit
